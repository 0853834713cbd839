// The controlled character's player record for the inventory window's
// tests: the roster strip and the equipment panel read the player's agent
// from the character client.
#pragma once

#include "game/char/cli/charmsg.h"
#include "tests/support/realm/realmrows.h"

// The server's player record of player 7 as agent 21, dispatched to the
// character client as the game channel would.
inline void InvwindowtestPlayPlayer()
{
    RealmRowsPlay("send 0x58 7 21 0x00300000 2 0 0 \"Alice\"\n",
                  {{CHAR_RECV_ROWS, CHAR_RECV_ROW_COUNT}});
}
