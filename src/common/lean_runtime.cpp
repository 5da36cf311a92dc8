// The program image must fit in front of its package: the C++ runtime's
// verbose terminate handler would pull in the symbol demangler (about 50 KB)
// to print the name of an exception nobody would read. An uncaught exception
// ends the program without it.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
