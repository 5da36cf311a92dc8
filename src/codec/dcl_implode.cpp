// dcl_implode.cpp -- impborl.dll's "_implode". Programs written against the
// DCL interface pass a work area of PK_DCL_IMPLODE_WORK_SIZE bytes; the
// encoder's state is several times that (its tables are what make the output
// smaller than StormLib's), so the export takes the state from the heap for
// the length of the call and never writes to the caller's area. The static
// library's pk_implode keeps its caller-provided area and allocates nothing.
#include "codec/pklib.h"

#include <cstdlib>

extern "C" unsigned pk_implode_dcl(pk_read_fn read, pk_write_fn write, char* /*work*/, void* context,
                                   unsigned* literalMode, unsigned* dictionarySize) {
  char* state = static_cast<char*>(std::malloc(PK_IMPLODE_WORK_SIZE));
  if (state == nullptr) return PK_ABORTED;
  const unsigned result = pk_implode(read, write, state, context, literalMode, dictionarySize);
  std::free(state);
  return result;
}
