// The friend client's start and stop with the game frame.
#include "game/friend/friendui.h"

#include "game/friend/friendtable.h"

void FriendCliStart()
{
    FriendInit();
}

void FriendCliStop()
{
    FriendShutdown();
}
