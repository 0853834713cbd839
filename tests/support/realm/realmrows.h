// Plays game-server script lines (the realm's script form) straight into a
// client's receive rows, as the message layer hands records over: each
// record at the size of the largest definition, to the first row of the
// tables with its message id. A line whose message no table has, or whose
// handler fails, fails the test.
#pragma once

#include "net/msg/msgchannel.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

struct RealmRows
{
    const MsgRecvRow* rows;
    unsigned count;
};

// One record (message id first).
inline void RealmRowsDispatch(const std::string& bytes, std::initializer_list<RealmRows> tables)
{
    ASSERT_GE(bytes.size(), 4u);
    uint32_t id;
    std::memcpy(&id, bytes.data(), 4);
    std::string record = bytes;
    record.resize(std::max<size_t>(record.size(), MSG_MAX_BUFFER_SIZE));
    for (const RealmRows& table : tables)
        for (unsigned i = 0; i < table.count; ++i)
            if (table.rows[i].cmds[0] == id) {
                EXPECT_EQ(table.rows[i].dispatch(record.data(), nullptr), 1) << "message " << id;
                return;
            }
    ADD_FAILURE() << "no row of message " << id;
}

// Each "send" line's record of a script, to dispatch(bytes).
template <typename Dispatch>
void RealmRowsEach(const std::string& lines, Dispatch dispatch)
{
    std::vector<RealmStep> steps;
    std::string error;
    ASSERT_TRUE(RealmScriptParse(lines, &steps, &error)) << error;
    for (const RealmStep& step : steps)
        if (step.kind == RealmStep::SEND)
            dispatch(step.bytes);
}

inline void RealmRowsPlay(const std::string& lines, std::initializer_list<RealmRows> tables)
{
    RealmRowsEach(lines, [tables](const std::string& bytes) { RealmRowsDispatch(bytes, tables); });
}
