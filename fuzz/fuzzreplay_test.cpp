// A target with one planted fault for fuzzreplay_test.sh: which fault comes
// from FUZZREPLAY_FAULT, and it happens only for an input that starts with
// the byte 0xF7 and has another after it, which only a mutation of the
// test's seed makes.
#include "base/os/win32/exe/errassert.h"
#include "fuzz/fuzzcommon.h"

#include <climits>
#include <cstring>

namespace {

void* volatile s_kept;
volatile bool s_stop;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const fault = getenv("FUZZREPLAY_FAULT");
    if (!fault || size < 2 || data[0] != 0xF7)
        return 0;
    if (!strcmp(fault, "check")) {
        FUZZ_CHECK(data[0] != 0xF7);
    } else if (!strcmp(fault, "assert")) {
        ASSERT(data[0] != 0xF7);
    } else if (!strcmp(fault, "overread")) {
        // One byte past the input's end.
        s_kept = reinterpret_cast<void*>(uintptr_t(data[size]));
    } else if (!strcmp(fault, "overflow")) {
        volatile int value = INT_MAX;
        value = value + (data[1] | 1);
    } else if (!strcmp(fault, "leak")) {
        char* lost = new char[64];
        s_kept = lost;
        s_kept = nullptr;
    } else if (!strcmp(fault, "hang")) {
        while (!s_stop) {
        }
    } else if (!strcmp(fault, "oom")) {
        s_kept = malloc(size_t(256) << 20);
        free(s_kept);
    }
    return 0;
}
