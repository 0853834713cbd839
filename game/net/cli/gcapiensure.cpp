// Opening the log-in server connection on demand.
#include "base/os/win32/exe/exeaddr.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "game/net/cli/gcconn.h"

// Starts a new log-in connection towards the preferred address, unless the status is 0 (one is
// current) or -1 (a connect is pending).
void GcApiEnsureAuthConnection()
{
    uint32_t serial = 0;
    const int status = GcAuthGetStatus(&serial);
    if (status == 0 || status == -1)
        return;
    ExeAddr preferred;
    GcConnGetPreferredAddress(&preferred);
    GcConnSetAuthTarget(GC_AUTH_TARGET_NONE, &preferred);
}
