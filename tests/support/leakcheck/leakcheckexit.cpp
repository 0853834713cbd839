// Linked into the sanitizer builds of the tools that open a GL context: the
// leak check runs when the program exits, before the libraries' destructors
// unload the GL driver and tear down the window system's state (the check's
// tracer has crashed on what they leave). Registered while the program's
// constructors run, it runs before the libraries' destructors; the check at
// the very end is skipped once this one has run.
#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>

#include <cstdlib>

namespace {

void LeakCheckAtExit()
{
    __lsan_do_leak_check();
}

[[maybe_unused]] const int s_leakCheckAtExit = std::atexit(LeakCheckAtExit);

} // namespace
#endif
