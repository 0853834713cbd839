// The controlled character's player record for the inventory window's
// tests: the roster strip and the equipment panel read the player's agent
// from the character client.
#pragma once

#include "game/char/cli/charmsg.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The server's player record of player 7 as agent 21, dispatched to the
// character client as the game channel would.
inline void InvwindowtestPlayPlayer()
{
    std::vector<RealmStep> steps;
    std::string error;
    ASSERT_TRUE(RealmScriptParse("send 0x58 7 21 0x00300000 2 0 0 \"Alice\"\n", &steps, &error))
        << error;
    for (const MsgRecvRow& row : CHAR_RECV_ROWS) {
        if (row.cmds[0] != 0x58)
            continue;
        std::string record = steps.at(0).bytes;
        record.resize(std::max<size_t>(record.size(), 4096));
        ASSERT_EQ(row.dispatch(record.data(), nullptr), 1);
    }
}
