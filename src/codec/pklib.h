/* pklib.h -- C callback interface of the implode/explode library ("impborl.dll").
 *
 * The interface follows the PKWARE Data Compression Library: the caller
 * supplies a read and a write callback, an opaque context pointer and a work
 * area. impborl.dll exports these functions as "_implode", "_explode" and
 * "_crc32", in the C calling convention (cdecl on 32-bit Windows), as are the
 * callbacks. Inside our own code they carry a "pk_" prefix because StormLib,
 * linked beside us by the interoperability tests, exports "implode" and
 * "explode" itself.
 *
 * What a caller passes as the work area:
 * - to impborl.dll's "_implode" (pk_implode_dcl): the interface's
 *   PK_DCL_IMPLODE_WORK_SIZE (36312) bytes, as every program written against
 *   the interface does. The encoder's state is larger; that function takes it
 *   from the heap for the length of the call and leaves the caller's area
 *   untouched.
 * - to pk_implode, the static library's encoder (scrpack, our tests):
 *   PK_IMPLODE_WORK_SIZE bytes, its whole state. It allocates nothing.
 * - to "_explode" and pk_explode: the interface's PK_EXPLODE_WORK_SIZE (12596)
 *   bytes, its whole state. It allocates nothing.
 * Work areas need no alignment.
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

#define PK_EXPLODE_WORK_SIZE 12596u      /* the interface's explode work size: explode's whole state */
#define PK_DCL_IMPLODE_WORK_SIZE 36312u  /* the interface's implode work size, what callers of the DLL pass */
#define PK_IMPLODE_WORK_SIZE 270336u     /* pk_implode's whole state */
#define PK_BINARY 0u
#define PK_ASCII 1u

/* Result codes, the interface's own values. PK_ABORTED: a C++ sink stopped the
 * run, or pk_implode_dcl found no memory. */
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

/* impborl.dll's "_implode": pk_implode for callers of the interface, whose
 * work area is PK_DCL_IMPLODE_WORK_SIZE bytes. That area is not touched; the
 * state (PK_IMPLODE_WORK_SIZE bytes) comes from the heap and is freed before
 * the function returns. The output is pk_implode's, byte for byte. Returns
 * what pk_implode returns, or PK_ABORTED, before any callback is called, when
 * the heap cannot give the state. */
unsigned pk_implode_dcl(pk_read_fn read, pk_write_fn write, char* work, void* context,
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
