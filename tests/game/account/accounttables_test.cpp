// The account and comm messages join the client's game channel next to the
// tables that GcGameChannelRegister adds, without an id registered twice,
// each with its own definition and handler; a second registration changes
// nothing.
#include "game/account/accountcli.h"
#include "game/comm/commcli.h"
#include "game/net/cli/gcsrv.h"

#include <gtest/gtest.h>

#include <set>

TEST(AccountTables, AccountAndCommRowsJoinTheGameChannelOnce)
{
    GcGameChannelRegister();
    for (int round = 0; round < 2; ++round) {
        AccountCliRegisterTables();
        CommCliRegisterTables();
    }
    CMsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, nullptr);
    ASSERT_TRUE(channel);
    std::set<unsigned> accountIds;
    for (const MsgRecvRow& row : ACCOUNT_RECV_ROWS) {
        accountIds.insert(row.cmds[0]);
        const MsgRecvRow* registered = MsgChannelGetRecvDef(channel, row.cmds[0]);
        ASSERT_TRUE(registered) << row.cmds[0];
        EXPECT_EQ(registered->cmds, row.cmds);
        EXPECT_EQ(registered->dispatch, row.dispatch);
    }
    EXPECT_EQ(accountIds, (std::set<unsigned>{0x0f, 0x10, 0x11, 0x12, 0x16, 0x17, 0x18, 0x19, 0x1a,
                                              0x1b, 0x1c, 0x1d}));
    for (unsigned id = 0x13; id <= 0x15; ++id)
        EXPECT_FALSE(MsgChannelGetRecvDef(channel, id)) << id;
    EXPECT_EQ(MsgChannelGetSendDef(channel, COMM_MSG_SEND_TEXT)->cmds, COMM_SEND_ROWS[0].cmds);
    const MsgRecvRow* forward = MsgChannelGetRecvDef(channel, COMM_MSG_FORWARD_LINE);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->cmds, COMM_RECV_ROWS[0].cmds);
    EXPECT_EQ(forward->dispatch, COMM_RECV_ROWS[0].dispatch);
    // The records fit the message layer's limits.
    EXPECT_EQ(
        MsgDefValidate(COMM_SEND_ROWS[0].cmds, COMM_SEND_ROWS[0].count, MSG_FIELD_LIMIT_LARGE),
        sizeof(CommMsgSendText));
    MsgChannelRelease(channel);
    GcGameChannelUnregister();
}
