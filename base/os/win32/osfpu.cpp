// x87 precision control: kept per thread, never applied (see osfpu.h).
#include "base/os/win32/osfpu.h"

namespace {

thread_local unsigned s_precision = OS_FPU_PRECISION_DOUBLE;

} // namespace

unsigned OsSetFpuControlWord(unsigned precisionBits)
{
    unsigned previous = s_precision;
    s_precision = precisionBits & 3;
    return previous;
}

unsigned OsGetFpuPrecision()
{
    return s_precision;
}
