// Linked into every test binary: the leak check runs once the tests have
// ended, while every library is still loaded, instead of at exit.
//
// At exit the sanitizer's check runs last, after the libraries' destructors:
// by then the GL stack has unloaded its driver and the window system's
// libraries have torn down their state, and the tracer that stops the process
// and walks its modules and threads has crashed on what was left ("Tracer
// caught signal 11"), failing a test run whose every assertion passed. Checked
// here, nothing is lost: what the tests leaked is unreachable already, and the
// check at exit is skipped once this one has run.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>

namespace {

class CLeakCheckAtEnd final : public testing::Environment
{
  public:
    void TearDown() override { __lsan_do_leak_check(); }
};

[[maybe_unused]] testing::Environment* const s_leakCheckAtEnd =
    testing::AddGlobalTestEnvironment(new CLeakCheckAtEnd);

} // namespace
#endif
