// A seam for tests: the file operations of FileStream and of the file
// utilities ask FileFault() first, which in a test build counts them and can
// make a chosen one fail, so a test can walk a failure through every file
// operation of an install run. The installer itself is built without it
// (SCR_FILE_FAULTS undefined): there the question is a constant "no" and
// nothing of the seam is left in the program.
#pragma once

#include <windows.h>

// The error number of an injected failure: a device error, which the
// installer's own checks never give.
inline constexpr DWORD kInjectedFileError = ERROR_IO_DEVICE;

#ifdef SCR_FILE_FAULTS

// Counts one file operation (`what` names it for the test's messages); true
// when it is the one chosen to fail, with the last error set to
// kInjectedFileError. The operation is then not performed, except a close,
// which closes all the same, as the system's does.
bool FileFault(const char* what);

namespace file_faults {
// Starts counting from zero and makes operation `k` fail (1 is the first);
// with 0, none fails. Nothing is counted before the first Arm.
void Arm(int k);
// Stops counting and failing; what was counted stays readable.
void Disarm();
// The operations counted between Arm and Disarm.
int Count();
// The name of counted operation `k`; empty when there was none.
const char* Name(int k);
}  // namespace file_faults

#else

inline bool FileFault(const char*) { return false; }

#endif
