// A fixture of the character client's store tests: records as the realm's
// scripts write them go to the client's handlers, and the UI broadcasts are
// kept as words.
#pragma once

#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "tools/realm/realmscript.h"

#include "engine/agent/agent.h"
#include "game/agentview/avrecord.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Parses script text into records, hands each one to the matching row of CHAR_RECV_ROWS, and lets
// a test compare the broadcasts that result. Send runs the handlers directly, with no connection;
// CharCliTestOnUi, installed by SetUp, appends what they broadcast to one list shared by the whole
// process. Saw, Count and Words read that list, and Clear separates one step of a test from the
// next.
inline std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& CharCliTestUi()
{
    static std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_ui;
    return s_ui;
}

inline void CharCliTestOnUi(uint32_t msgId, const void* data, unsigned bytes)
{
    // Only whole words are kept: a 10-byte message gives two words and its last 2 bytes are
    // dropped.
    std::vector<uint32_t> words(bytes / 4);
    if (!words.empty())
        std::memcpy(words.data(), data, words.size() * 4);
    CharCliTestUi().emplace_back(msgId, std::move(words));
}

// A counted area of 32-bit words as a script line writes it.
inline std::string CharCliTestHex(const std::vector<uint32_t>& words)
{
    if (words.empty())
        return "-";
    std::string out;
    char byte[3];
    for (uint32_t w : words)
        for (unsigned i = 0; i < 4; ++i) {
            // The lowest byte comes first, so 0x12345678 is written as 78563412; the buffer holds
            // two digits and the terminator.
            std::snprintf(byte, sizeof(byte), "%02x", (w >> (8 * i)) & 0xff);
            out += byte;
        }
    return out;
}

// The first skill (1 up) the test accepts, 0 when none.
inline uint32_t CharCliTestFindSkill(const std::function<bool(const ConstSkill&)>& test)
{
    for (uint32_t id = 1; id < SKILLS; ++id)
        if (test(*ConstSkillGet(id)))
            return id;
    return 0;
}

class CCharCliTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        AgentClearAll(false);
        CharCliInit();
        CharCliReset();
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        AvRecordReset();
        CharCliTestUi().clear();
        // Installed after the resets and the emptying of the list, so a test starts with no
        // broadcasts recorded.
        CharCliSetUiObserver(CharCliTestOnUi);
    }
    void TearDown() override
    {
        // Removed first, so that nothing the cleanup below broadcasts is recorded.
        CharCliSetUiObserver(nullptr);
        AgentClearAll(true);
        CharCliReset();
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        MissionCliGetContext()->playerId = 0;
    }

    // One script line's record handed to the client's handler.
    static void Send(const std::string& line)
    {
        std::vector<RealmStep> steps;
        std::string error;
        // A fatal failure here leaves Send only; the calling test goes on to its next statement.
        ASSERT_TRUE(RealmScriptParse(line, &steps, &error)) << line << ": " << error;
        for (const RealmStep& step : steps) {
            uint32_t id;
            // The message id is the first 4 bytes of the record.
            std::memcpy(&id, step.bytes.data(), 4);
            bool found = false;
            for (const MsgRecvRow& row : CHAR_RECV_ROWS)
                if (row.cmds[0] == id) {
                    // A result other than 1 fails the test, but the remaining rows and steps still
                    // run.
                    EXPECT_EQ(row.dispatch(step.bytes.data(), nullptr), 1) << line;
                    found = true;
                }
            ASSERT_TRUE(found) << line;
        }
    }
    // The payload must match in full, length included; the position in the list does not matter.
    static bool Saw(uint32_t id, const std::vector<uint32_t>& words)
    {
        for (const auto& [msg, w] : CharCliTestUi())
            if (msg == id && w == words)
                return true;
        return false;
    }
    static size_t Count(uint32_t id)
    {
        size_t n = 0;
        for (const auto& ui : CharCliTestUi())
            n += ui.first == id;
        return n;
    }
    // Payloads come back in the order they were broadcast, as copies that outlast Clear.
    static std::vector<std::vector<uint32_t>> Words(uint32_t id)
    {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& [msg, w] : CharCliTestUi())
            if (msg == id)
                out.push_back(w);
        return out;
    }
    static void Clear() { CharCliTestUi().clear(); }
};
