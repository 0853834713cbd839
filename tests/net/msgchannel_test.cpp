// Message definitions and channels: validation rules, record sizes and the
// registry.
#include "net/msg/msgchannel.h"

#include <gtest/gtest.h>

namespace {

int Ok(const void*, void*)
{
    return 1;
}

const uint32_t S = MSG_FIELD(MSG_FIELD_STRING, 1, 0); // string descriptor, count added

// The character count sits from bit 8 up. S is built with a count of 0, so an OR fills those bits
// without clearing them first.
uint32_t Str(unsigned chars)
{
    return S | chars << 8;
}

} // namespace

TEST(MsgDefValidate, RecordSizes)
{
    struct Case
    {
        std::vector<uint32_t> cmds;
        // The size of the unpacked record, not of the bytes on the wire. A 2-byte INT still takes
        // 4 bytes, a string takes its full area at 2 bytes a character, and a variable array takes
        // a 4-byte count plus its maximum: 4 + 10 elements of 4 bytes = 44 after the id.
        unsigned bytes;
    } cases[] = {
        {{1}, 4},
        {{1, MSG_FIELD(MSG_FIELD_DWORD, 0, 0), MSG_FIELD(MSG_FIELD_DWORD2, 0, 0),
          MSG_FIELD(MSG_FIELD_DWORD3, 0, 0)},
         4 + 4 + 8 + 12},
        {{1, MSG_FIELD(MSG_FIELD_INT, 0, 2), MSG_FIELD(MSG_FIELD_BYTES, 0, 7)}, 4 + 4 + 7},
        {{1, Str(8)}, 4 + 16},
        {{1, MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, 10), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)},
         4 + 4 + 40},
        // struct start 8, element 12 bytes, maximum 10: one element more
        // than the maximum is counted.
        {{1, MSG_FIELD(MSG_FIELD_DWORD, 0, 0), MSG_FIELD(MSG_FIELD_STRUCT, 0, 10),
          MSG_FIELD(MSG_FIELD_DWORD, 0, 0), MSG_FIELD(MSG_FIELD_DWORD2, 0, 0)},
         4 + 4 + 4 + 12 + 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MsgDefValidate(c.cmds.data(), unsigned(c.cmds.size()), 4096), c.bytes);
}

TEST(MsgDefValidate, StringLimitsDependOnDirection)
{
    // 258 characters are 516 bytes. The definition stays the same in both calls; just the limit
    // passed as the last argument decides whether it is accepted.
    const uint32_t def[] = {1, Str(258)};
    EXPECT_EQ(MsgDefValidate(def, 2, MSG_FIELD_LIMIT_LARGE), 4u + 516u);
    EXPECT_DEATH(MsgDefValidate(def, 2, MSG_FIELD_LIMIT_SMALL),
                 "strChars && \\(strChars <= maxFieldBytes / sizeof\\(wchar\\)\\)");
}

TEST(MsgDefValidate, BadDefinitionsStopTheProgram)
{
    struct Case
    {
        std::vector<uint32_t> cmds;
        // A regular expression matched against what the dying child process prints, hence the
        // escaped parentheses. It ties a row to the check that must stop it, so a definition
        // refused for another reason fails the test.
        const char* text;
    } cases[] = {
        {{1, Str(7)}, "sizeof\\(dword\\) / sizeof\\(wchar\\) - 1"},
        {{1, MSG_FIELD(MSG_FIELD_STRING, 0, 8)}, "1 << MSG_FIELD_INDEX_GET"},
        {{1, MSG_FIELD(MSG_FIELD_VAR_COUNT, 0, 4), MSG_FIELD(MSG_FIELD_DWORD, 0, 0)},
         "!lastFieldMaxVarBytes"},
        {{1, MSG_FIELD(MSG_FIELD_VAR_COUNT, 0, 4)}, "!lastFieldMaxVarBytes"},
        {{1, MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 4)}, "lastFieldMaxVarBytes &&"},
        {{1, MSG_FIELD(MSG_FIELD_INT, 0, 5)}, "cmdBytes <= sizeof\\(dword\\)"},
        {{1, MSG_FIELD(MSG_FIELD_INT, 0, 0)}, "cmdBytes && \\(cmdBytes <= maxFieldBytes\\)"},
        {{1, MSG_FIELD(MSG_FIELD_STRUCT, 0, 129), 0}, "structMaxCount &&"},
        {{1, MSG_FIELD(MSG_FIELD_STRUCT, 0, 2)}, "structItemBytes"},
        {{1, MSG_FIELD(MSG_FIELD_STRUCT, 0, 2), 0, MSG_FIELD(MSG_FIELD_STRUCT, 0, 2), 0},
         "!structCmdStartBytes"},
        {{1, 13}, "No valid case for switch variable 'cmds\\[i\\]'"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(MsgDefValidate(c.cmds.data(), unsigned(c.cmds.size()), 4096), c.text)
            << c.text;
}

TEST(MsgChannel, ModulesShareAChannelAndLookUpRows)
{
    const uint32_t a[] = {2, MSG_FIELD(MSG_FIELD_DWORD, 0, 0)};
    const uint32_t b[] = {5};
    // The largest record of the two modules, 4 + 4,096 bytes. It comes with the second
    // registration, so the maximum read below has to cover both.
    const uint32_t big[] = {0, MSG_FIELD(MSG_FIELD_BYTES, 0, 4096)};
    const MsgRecvRow rowsA[] = {{a, 2, Ok}};
    const MsgRecvRow rowsB[] = {{b, 1, Ok}, {big, 2, Ok}};
    const MsgSendRow send[] = {{b, 1}};
    MsgChannelRegister(0x41, nullptr, nullptr, 0, rowsA, 1);
    MsgChannelRegister(0x41, nullptr, send, 1, rowsB, 2);

    unsigned maxRecv = 0;
    CMsgChannel* channel = MsgChannelAcquire(0x41, nullptr, &maxRecv);
    ASSERT_TRUE(channel);
    EXPECT_EQ(maxRecv, 4u + 4096u);
    // This compares addresses: the channel points at the caller's definition array, which
    // therefore has to outlive the registration.
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 2)->cmds, a);
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 5)->cmds, b);
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 3), nullptr); // empty row
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 6), nullptr); // beyond the table
    EXPECT_EQ(MsgChannelGetSendDef(channel, 5)->cmds, b);
    // The send lookup stops the program where the receive lookup returns null. Id 4 lies inside
    // the table, which reaches id 5, but its row is empty; id 9 lies beyond the end.
    EXPECT_DEATH(MsgChannelGetSendDef(channel, 4), "sendMsg->count");
    EXPECT_DEATH(MsgChannelGetSendDef(channel, 9), "messageId < channel->m_sendMsgs.Count");
    // No tables may be added while a connection holds the channel.
    EXPECT_DEATH(MsgChannelRegister(0x41, nullptr, send, 0, rowsA, 0),
                 "channel->GetRefCount\\(\\) == 1");
    // Gives back the reference of the acquire. Without this the next registration would stop on
    // the reference count and not on the duplicate id.
    MsgChannelRelease(channel);

    // The same id twice: two modules claimed it.
    EXPECT_DEATH(MsgChannelRegister(0x41, nullptr, nullptr, 0, rowsA, 1), "!dst->count");
    // Another owner is another channel.
    EXPECT_EQ(MsgChannelAcquire(0x41, &maxRecv, &maxRecv), nullptr);
    MsgChannelUnregister(0x41, nullptr);
    EXPECT_EQ(MsgChannelAcquire(0x41, nullptr, &maxRecv), nullptr);
    // A failed acquire leaves 0 here, not the 4,100 of the earlier successful one.
    EXPECT_EQ(maxRecv, 0u);
}

TEST(MsgChannel, RecordSizeLimit)
{
    // 4 (id) + 4 (count) + 2 elements of 4,092 bytes = 8,192: a maximum
    // count of 1 counts the element twice.
    const uint32_t exact[] = {0, MSG_FIELD(MSG_FIELD_STRUCT, 0, 1),
                              MSG_FIELD(MSG_FIELD_BYTES, 0, 4092)};
    // One byte more per element counts twice: 4 + 4 + 2 x 4,093 = 8,194, past the limit.
    const uint32_t over[] = {0, MSG_FIELD(MSG_FIELD_STRUCT, 0, 1),
                             MSG_FIELD(MSG_FIELD_BYTES, 0, 4093)};
    const MsgRecvRow exactRow[] = {{exact, 3, Ok}};
    const MsgRecvRow overRow[] = {{over, 3, Ok}};
    MsgChannelRegister(0x42, nullptr, nullptr, 0, exactRow, 1);
    unsigned maxRecv = 0;
    MsgChannelRelease(MsgChannelAcquire(0x42, nullptr, &maxRecv));
    EXPECT_EQ(maxRecv, 8192u);
    // Id 3 of the argument list is the command count; the message id is 0 in both tables, so the
    // first must be gone before the second is registered, or id 0 would already be taken.
    MsgChannelUnregister(0x42, nullptr);
    EXPECT_DEATH(MsgChannelRegister(0x42, nullptr, nullptr, 0, overRow, 1),
                 "bytes <= MSG_MAX_BUFFER_SIZE");
}
