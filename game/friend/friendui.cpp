// The player's own friend status.
#include "game/friend/friendui.h"

#include "base/rtl/rtllog.h"

namespace {

uint32_t s_status;
bool s_started;

} // namespace

void FriendCliStart()
{
    s_started = true;
}

void FriendCliStop()
{
    s_started = false;
    s_status = 0;
}

void FriendSetPlayerStatus(uint32_t status)
{
    if (status > 3) {
        LogMsg(1, "Friend status %u is not one the server knows; sent as online", status);
        status = 1;
    }
    s_status = status;
}

uint32_t FriendGetPlayerStatus()
{
    return s_status;
}
