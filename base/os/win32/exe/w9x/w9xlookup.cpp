// Host-name resolution slot. Look-ups run on their own thread, which this
// build does not have yet: until then resolving ends the program with a text
// that names what is missing.
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/rtl/rtlcore.h"

unsigned W9xHostResolve(const char*, uint32_t*, unsigned)
{
    FATAL("Host-name look-ups are not available");
}
