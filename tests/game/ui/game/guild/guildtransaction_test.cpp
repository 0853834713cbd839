// The guild window's transaction manager against the guild client: the
// requests each kind sends and the client's refusals by rank, the answer
// told as a chat line or an error box, ids that are never reused and
// answers matched by id; and the guild window's context.
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/ui/game/guild/guildcontext.h"
#include "game/ui/game/guild/guildtransaction.h"
#include "tests/game/ui/game/guild/guildtest.h"

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> s_guildTransChat;

void GuildTransTestOnChat(uint32_t, const void* data)
{
    s_guildTransChat.emplace_back(static_cast<const CommCliCodedTextRec*>(data)->codedText);
}

// Stands for the guild window: hands the guild client's answers to the
// manager.
int32_t GuildTransTestProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == GUILD_UI_MSG_RESULT) {
        GuildTransactionOnResult(static_cast<const GuildCliResultRec*>(msg));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class GuildTransTest : public GuildUiTest
{
  protected:
    void SetUp() override
    {
        GuildUiTest::SetUp();
        GuildCliReset();
        *GuildCliGetContext() = GuildCliContext();
        s_guildTransChat.clear();
        CommCliSetUiObserver(GuildTransTestOnChat);
        m_window = FrameCreate(0, 0, 1, GuildTransTestProc, nullptr, u"Guild");
        FrameRegisterMessage(m_window, GUILD_UI_MSG_RESULT);
        GuildTransactionCreate(m_window);
    }
    void TearDown() override
    {
        GuildTransactionDestroy();
        FrameDestroy(m_window);
        CommCliSetUiObserver(nullptr);
        GuildCliReset();
        GuildUiTest::TearDown();
    }
    static void Answer(uint32_t id, uint32_t code)
    {
        GuildCliResultRec rec = {id, code};
        GuildTransactionOnResult(&rec);
    }
    bool ErrorShown() const { return FrameGetChild(m_window, GUILD_TRANSACTION_ERROR_CHILD); }

    uint32_t m_window = 0;
};

TEST_F(GuildTransTest, RefusalsByRankAndUnknownInvitationAnswerAtOnce)
{
    const GuildTransactionArg name = {u"Cleo", 0};
    const GuildTransactionArg index = {nullptr, 9};
    const GuildTransactionArg guildId = {nullptr, 6};
    // The least rank of each kind: below it the guild client refuses and
    // TransactionStart returns 0; at it the request is pending.
    // The request each kind sends: its message, the transaction id as the
    // cookie, then the operand's words.
    struct Case
    {
        uint32_t kind;
        const GuildTransactionArg* operand;
        uint32_t least;
        uint32_t msg;
        GmChanTest::Record operandWords;
    } cases[] = {
        {TRANSACTION_PROMOTE, &name, 5, 0xb1, Rec(u"Cleo")},
        {TRANSACTION_DEMOTE, &name, 5, 0xb2, Rec(u"Cleo")},
        {TRANSACTION_INVITE_GUILD, &name, 5, 0xb3, Rec(u"Cleo", GUILD_INVITE_ALLIANCE)},
        {TRANSACTION_REMOVE_GUILD, &guildId, 5, 0xb7, Rec(6)},
        {TRANSACTION_INVITE_GUEST, &name, 4, 0xb3, Rec(u"Cleo", GUILD_INVITE_GUEST)},
        {TRANSACTION_INVITE_MEMBER, &name, 4, 0xb3, Rec(u"Cleo", GUILD_INVITE_MEMBER)},
        {TRANSACTION_KICK_GUEST, &name, 4, 0xb6, Rec(u"Cleo")},
        {TRANSACTION_KICK_MEMBER, &name, 4, 0xb8, Rec(u"Cleo")},
        {TRANSACTION_MAKE_OFFICER, &name, 4, 0xbb, Rec(u"Cleo")},
        {TRANSACTION_WITHDRAW_GUILD, &name, 4, 0xbd, Rec(0, u"Cleo")},
        {TRANSACTION_WITHDRAW_MEMBER, &name, 4, 0xbd, Rec(2, u"Cleo")},
        {TRANSACTION_LEAVE, nullptr, 0, 0xb9, Rec()},
        {TRANSACTION_DISBAND, nullptr, 0, 0xb9, Rec()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        if (c.least) {
            GuildCliGetContext()->playerRank = c.least - 1;
            EXPECT_EQ(TransactionStart(c.kind, c.operand, u"Cleo"), 0u);
            EXPECT_TRUE(ErrorShown());
            EXPECT_TRUE(Sent().empty());
            FrameDestroy(FrameGetChild(m_window, GUILD_TRANSACTION_ERROR_CHILD));
        }
        GuildCliGetContext()->playerRank = c.least;
        const uint32_t id = TransactionStart(c.kind, c.operand, u"Cleo");
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(GuildTransactionIsPending(id));
        EXPECT_FALSE(ErrorShown());
        EXPECT_EQ(Sent(), (Records{Rec(c.msg, id, c.operandWords)}));
    }
    // An invitation index the client does not hold: code 17 at once.
    GuildCliGetContext()->playerRank = 5;
    for (uint32_t kind : {TRANSACTION_ACCEPT_ALLIANCE, TRANSACTION_ACCEPT_MEMBER,
                          TRANSACTION_DECLINE_ALLIANCE, TRANSACTION_DECLINE_MEMBER}) {
        EXPECT_EQ(TransactionStart(kind, &index, u"Far Guild"), 0u);
        EXPECT_TRUE(ErrorShown());
        EXPECT_TRUE(Sent().empty());
        FrameDestroy(FrameGetChild(m_window, GUILD_TRANSACTION_ERROR_CHILD));
    }
    EXPECT_TRUE(s_guildTransChat.empty());
}

TEST_F(GuildTransTest, IdsAreNeverReusedAndAnswersMatchById)
{
    GuildCliGetContext()->playerRank = 5;
    const GuildTransactionArg ann = {u"Ann", 0}, bob = {u"Bob", 0};
    const uint32_t first = TransactionStart(TRANSACTION_KICK_MEMBER, &ann, u"Ann");
    const uint32_t second = TransactionStart(TRANSACTION_KICK_MEMBER, &bob, u"Bob");
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(Sent(), (Records{Rec(0xb8, 1, u"Ann"), Rec(0xb8, 2, u"Bob")}));
    // The second answered first: its name in the chat line; the first stays.
    Answer(second, 0);
    ASSERT_EQ(s_guildTransChat.size(), 1u);
    EXPECT_EQ(s_guildTransChat[0], GuildTransactionReportText(TRANSACTION_KICK_MEMBER, 0, u"Bob"));
    EXPECT_TRUE(GuildTransactionIsPending(first));
    EXPECT_FALSE(GuildTransactionIsPending(second));
    // An answer twice, or to an id never given, is ignored.
    Answer(second, 0);
    Answer(77, 0);
    EXPECT_EQ(s_guildTransChat.size(), 1u);
    // A failure opens the error box and says nothing in chat.
    Answer(first, 26);
    EXPECT_TRUE(ErrorShown());
    EXPECT_EQ(s_guildTransChat.size(), 1u);
    // Answered ids are not given again.
    EXPECT_EQ(TransactionStart(TRANSACTION_KICK_MEMBER, &ann, u"Ann"), 3u);
    // An empty name: the success text alone.
    const uint32_t leave = TransactionStart(TRANSACTION_LEAVE, nullptr, nullptr);
    Answer(leave, 0);
    ASSERT_EQ(s_guildTransChat.size(), 2u);
    EXPECT_EQ(s_guildTransChat[1], std::u16string(TextEncodeId(27937)));
}

TEST(GuildTransReport, TextByKindAndCode)
{
    struct Case
    {
        uint32_t kind, code, textId;
        bool generic;
    } cases[] = {
        // Successes.
        {TRANSACTION_PROMOTE, 0, 1836, false},
        {TRANSACTION_ACCEPT_MEMBER, 0, 1845, false},
        {TRANSACTION_WITHDRAW_MEMBER, 0, 27939, false},
        // Table rows, the rank refusal among them.
        {TRANSACTION_KICK_MEMBER, 25, 634, false},
        {TRANSACTION_INVITE_GUILD, 3, 1842, false},
        {TRANSACTION_INVITE_GUEST, 26, 633, false},
        {TRANSACTION_DECLINE_ALLIANCE, 17, 642, false},
        {TRANSACTION_DECLINE_MEMBER, 17, 1835, false},
        {TRANSACTION_REMOVE_GUILD, 13, 28239, false},
        // Kind 3: 10 and 19 have their texts, every other code 641.
        {TRANSACTION_DISBAND, 10, 1852, false},
        {TRANSACTION_DISBAND, 19, 643, false},
        {TRANSACTION_DISBAND, 11, 641, false},
        {TRANSACTION_DISBAND, 99, 641, false},
        // Outside the table: 11 its own text, others the generic one.
        {TRANSACTION_PROMOTE, 11, 71292, false},
        {TRANSACTION_PROMOTE, 3, 617, true},
        {TRANSACTION_LEAVE_ALLIANCE, 1234, 617, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.code);
        const GuildTransactionReport report = GuildTransactionGetReport(c.kind, c.code);
        EXPECT_EQ(report.textId, c.textId);
        EXPECT_EQ(report.generic, c.generic);
    }
}

TEST(GuildContext, ResetZeroesAndCollapseBits)
{
    GuildContextCreate();
    GuildContext* context = GuildContextGet();
    context->selectedPage = GUILD_PAGE_ALLIANCE;
    GuildContextSetCollapsed(&context->collapsedMembers, 4, true);
    GuildContextSetCollapsed(&context->collapsedMembers, 2, true);
    GuildContextSetCollapsed(&context->collapsedMembers, 2, false);
    GuildContextSetCollapsed(&context->collapsedMembers, 40, true); // past the mask
    EXPECT_EQ(context->collapsedMembers, 0x10u);
    EXPECT_TRUE(GuildContextIsCollapsed(context->collapsedMembers, 4));
    EXPECT_FALSE(GuildContextIsCollapsed(context->collapsedMembers, 40));
    GuildContextReset();
    EXPECT_EQ(GuildContextGet()->selectedPage, GUILD_PAGE_ROSTER);
    EXPECT_EQ(GuildContextGet()->collapsedMembers, 0u);
    GuildContextDestroy();
}
