// The socket slots. Sockets are served by their own thread, which this build
// does not have yet: until then every socket slot ends the program with a
// text that names what is missing.
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/rtl/rtlcore.h"

static const char s_noSockets[] = "Sockets are not available";

int W9xSocketConnect(unsigned*, const ExeAddr*, ExeSocketNotifyProc, unsigned, void*, const void*,
                     unsigned, unsigned, unsigned, unsigned, unsigned)
{
    FATAL(s_noSockets);
}

void W9xSocketCancel(ExeSocketNotifyProc, unsigned)
{
    FATAL(s_noSockets);
}

bool W9xSocketSend(ExeSocket*, const void*, unsigned)
{
    FATAL(s_noSockets);
}

bool W9xSocketSendCommand(ExeSocket*, const void*, unsigned, void*)
{
    FATAL(s_noSockets);
}

void W9xSocketShutdown(ExeSocket*, bool)
{
    FATAL(s_noSockets);
}

void W9xSocketRelease(ExeSocket*)
{
    FATAL(s_noSockets);
}

// Giving a socket another notification procedure is not supported.
void W9xSocketSetNotifyProc(ExeSocket*, ExeSocketNotifyProc)
{
    FATAL("SocketSetNotifyProc");
}

void W9xSocketSetNoDelay(ExeSocket*, bool)
{
    FATAL(s_noSockets);
}
