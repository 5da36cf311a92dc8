/* pklib.h -- C callback interface of the implode/explode library ("impborl.dll").
 *
 * The interface follows the PKWARE Data Compression Library: the caller
 * supplies a read and a write callback, an opaque context pointer and a work
 * area; the library allocates nothing. impborl.dll exports these functions as
 * "_implode", "_explode" and "_crc32". Inside our own code they carry a "pk_"
 * prefix because StormLib, linked beside us by the interoperability tests,
 * exports "implode" and "explode" itself.
 *
 * Buffer limits: pk_explode asks the read callback for at most 2048 bytes at a
 * time and hands the write callback at most 8 KiB; pk_implode reads at most
 * 8 KiB and writes at most 2 KiB at a time. A read callback that reports more
 * bytes than it was asked for is believed only up to the size asked.
 */
#ifndef CODEC_PKLIB_H
#define CODEC_PKLIB_H

#ifdef __cplusplus
extern "C" {
#endif

#define PK_EXPLODE_WORK_SIZE 12596u /* explode keeps ALL its state in the caller's work area, no heap */
#define PK_IMPLODE_WORK_SIZE 270336u
#define PK_BINARY 0u
#define PK_ASCII 1u

enum { PK_OK = 0, PK_BAD_DICTIONARY_SIZE = 1, PK_BAD_LITERAL_MODE = 2, PK_BAD_DATA = 3, PK_ABORTED = 4 };

/* Fills buffer with up to *size bytes; returns the number delivered, 0 at the end of the input. */
typedef unsigned (*pk_read_fn)(char* buffer, unsigned* size, void* context);
/* Takes *size bytes from buffer. */
typedef void (*pk_write_fn)(char* buffer, unsigned* size, void* context);

/* Compresses everything read into one imploded stream. *literalMode is PK_BINARY
 * or PK_ASCII, *dictionarySize 1024, 2048 or 4096. work: PK_IMPLODE_WORK_SIZE bytes.
 * Returns PK_OK, PK_BAD_LITERAL_MODE or PK_BAD_DICTIONARY_SIZE. */
unsigned pk_implode(pk_read_fn read, pk_write_fn write, char* work, void* context,
                    unsigned* literalMode, unsigned* dictionarySize);

/* Decompresses one imploded stream up to its end code. work: PK_EXPLODE_WORK_SIZE
 * bytes. Returns PK_OK, PK_BAD_LITERAL_MODE or PK_BAD_DICTIONARY_SIZE for a bad
 * header, or PK_BAD_DATA for a damaged or truncated stream; the output decoded
 * before a fault has been written by then. */
unsigned pk_explode(pk_read_fn read, pk_write_fn write, char* work, void* context);

/* CRC-32 (reflected polynomial 0xEDB88320) of *size bytes, continuing from
 * *previousCrc. The function inverts nothing: the caller starts with 0xFFFFFFFF
 * and inverts the final value. The result is kept in the low 32 bits. */
unsigned long pk_crc32(char* buffer, unsigned* size, unsigned long* previousCrc);

#ifdef __cplusplus
}
#endif

#endif
