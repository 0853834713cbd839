// The guild invitations: the guest countdown, the gold check of the invite
// edit, the lists' buttons through an accept that is refused, a guest
// invitation that travels instead of asking, and the invite edits of the
// roster's groups for officers.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcliint.h"
#include "game/ui/game/guild/guildcontext.h"
#include "game/ui/game/guild/guildinvite.h"
#include "game/ui/game/guild/guildroster.h"
#include "game/ui/game/guild/guildtransaction.h"
#include "game/ui/game/guild/guildwindow.h"
#include "game/ui/uigame.h"
#include "tests/game/ui/game/guild/guildtest.h"

#include <string>
#include <utility>

namespace {

unsigned s_guildInviteTravels;

int32_t GuildInviteTestListener(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == UI_MSG_TRAVEL_BY_KEY) {
        ++s_guildInviteTravels;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

TEST(GuildInviteTime, GuestCountdownAndClockWrap)
{
    struct Case
    {
        uint32_t minutes, received, now, textId, value;
    } cases[] = {
        {390, 0, 0, 519, 2},  // 90 minutes left: two hours
        {450, 0, 0, 520, 30}, // 30 minutes left
        {480, 0, 0, 520, 0},  // over, still listed
        {600, 0, 0, 520, 0},
        {0, 0, 0, 519, 8},
        {419, 0, 60'000, 519, 1},                  // a minute later: 60 left
        {390, 0xffff'0000u, 0x0000'ffffu, 519, 2}, // across the wrap: 2 s later
        {390, 1'000'000, 0, 519, 2},               // a clock behind: nothing added
    };
    for (const Case& c : cases) {
        GuildCliInvitation invite = {};
        invite.valueA = c.minutes;
        invite.received = c.received;
        invite.kind = GUILD_INVITE_GUEST;
        const GuildInviteLeft left = GuildInviteRemaining(invite, c.now);
        EXPECT_EQ(left.textId, c.textId) << c.minutes << " " << c.now;
        EXPECT_EQ(left.value, c.value) << c.minutes << " " << c.now;
    }
}

TEST(GuildInviteGold, CostCheckedBeforeSending)
{
    EXPECT_EQ(std::u16string(GuildInviteGoldShort(GUILD_INVITE_ALLIANCE, 999, u"Far Guild")),
              std::u16string(TextEncode(28231, TEXT_PARAM_NUMBER_1, 1, TEXT_PARAM_LITERAL_1,
                                        u"Far Guild", TEXT_PARAM_END)));
    EXPECT_EQ(GuildInviteGoldShort(GUILD_INVITE_ALLIANCE, 1000, u"Far Guild"), nullptr);
    EXPECT_NE(GuildInviteGoldShort(GUILD_INVITE_GUEST, 99, u"Kai"), nullptr);
    EXPECT_EQ(GuildInviteGoldShort(GUILD_INVITE_MEMBER, 100, u"Kai"), nullptr);
    // A type the table does not have is logged, not indexed.
    EXPECT_EQ(GuildInviteGetDef(3), nullptr);
    EXPECT_EQ(GuildInviteGoldShort(3, 0, u"Kai"), nullptr);
}

class GuildInviteTest : public GuildUiTest
{
  protected:
    void SetUp() override
    {
        GuildUiTest::SetUp();
        GuildContextCreate();
        GuildCliReset();
        *GuildCliGetContext() = GuildCliContext();
        GuildCliGetContext()->loaded = 1;
        s_guildInviteTravels = 0;
        m_listener = FrameCreate(0, 0, 2, GuildInviteTestListener, nullptr, u"Listener");
        FrameRegisterMessage(m_listener, UI_MSG_TRAVEL_BY_KEY);
    }
    void TearDown() override
    {
        if (m_window)
            FrameDestroy(m_window);
        FrameDestroy(m_listener);
        Step();
        GuildCliReset();
        GuildContextDestroy();
        GuildUiTest::TearDown();
    }
    void Open()
    {
        m_window = FrameCreate(0, 0, 1, GuildProc, nullptr, u"Guild");
        FrameSetRect(m_window, FramePoint{100, 100}, FramePoint{500, 600});
        Step();
    }
    static void Invite(uint8_t key, uint32_t kind, uint32_t minutes)
    {
        GuildCliKey k;
        k.bytes[0] = key;
        GuildCliInviteAdd(k, u"Far Guild", u"FG", u"Erin", minutes, 0, kind);
    }
    uint32_t List(uint32_t code) const
    {
        return FrameGetChild(FrameGetChild(m_window, GUILD_CHILD_BODY), code);
    }
    uint32_t Button(uint32_t list, uint32_t code) const { return FrameGetChild(list, code); }
    // The words of an invitation key whose first byte is `first`.
    static std::vector<uint32_t> Key(uint8_t first)
    {
        std::vector<uint32_t> bytes(GUILD_KEY_BYTES, 0);
        bytes[0] = first;
        return bytes;
    }

    uint32_t m_window = 0;
    uint32_t m_listener = 0;
};

TEST_F(GuildInviteTest, UnguildedPlayerAcceptsAndDeclines)
{
    Invite(1, GUILD_INVITE_GUEST, 10);
    Invite(2, GUILD_INVITE_MEMBER, 10);
    Open();
    // Without a guild: the creation texts, the membership and guest lists.
    ASSERT_TRUE(List(GUILD_INVITES_CHILD_MEMBER));
    ASSERT_TRUE(List(GUILD_INVITES_CHILD_GUEST));
    EXPECT_TRUE(List(GUILD_INVITES_CHILD_CREATE_TITLE));
    const uint32_t members = List(GUILD_INVITES_CHILD_MEMBER);
    const uint32_t guests = List(GUILD_INVITES_CHILD_GUEST);
    const uint32_t memberRows = FrameGetChild(members, GUILD_INVLIST_CHILD_LIST);
    const uint32_t guestRows = FrameGetChild(guests, GUILD_INVLIST_CHILD_LIST);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(memberRows, 2));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(memberRows, 1));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(guestRows, 1));
    // Nothing selected: nothing to press; the guest list offers no decline.
    EXPECT_FALSE(FrameIsEnabled(Button(members, GUILD_INVLIST_CHILD_ACCEPT)));
    EXPECT_FALSE(FrameIsShown(Button(guests, GUILD_INVLIST_CHILD_DECLINE)));

    // A guest invitation travels to the hall and asks nothing.
    CtlFrameListSelect(guestRows, 1);
    EXPECT_TRUE(FrameIsEnabled(Button(guests, GUILD_INVLIST_CHILD_ACCEPT)));
    CtlBtnClick(Button(guests, GUILD_INVLIST_CHILD_ACCEPT));
    EXPECT_EQ(s_guildInviteTravels, 1u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(FrameIsEnabled(Button(guests, GUILD_INVLIST_CHILD_ACCEPT)));

    // A membership accept blocks both buttons of its row until a refusal.
    CtlFrameListSelect(memberRows, 2);
    CtlBtnClick(Button(members, GUILD_INVLIST_CHILD_ACCEPT));
    // {0xb4, transaction, the invitation's key, its kind}
    EXPECT_EQ(Sent(), (Records{Rec(0xb4, 1, Key(2), GUILD_INVITE_MEMBER)}));
    EXPECT_FALSE(FrameIsEnabled(Button(members, GUILD_INVLIST_CHILD_ACCEPT)));
    EXPECT_FALSE(FrameIsEnabled(Button(members, GUILD_INVLIST_CHILD_DECLINE)));
    GuildCliResultRec refused = {1, GUILD_RESULT_NO_INVITE};
    GuildCliBroadcast(GUILD_UI_MSG_RESULT, &refused, {});
    EXPECT_TRUE(FrameIsEnabled(Button(members, GUILD_INVLIST_CHILD_ACCEPT)));
    EXPECT_TRUE(FrameIsEnabled(Button(members, GUILD_INVLIST_CHILD_DECLINE)));
    EXPECT_TRUE(FrameGetChild(m_window, GUILD_TRANSACTION_ERROR_CHILD));
    // Declined: the same invitation's decline, and the row waits again.
    CtlBtnClick(Button(members, GUILD_INVLIST_CHILD_DECLINE));
    EXPECT_EQ(Sent(), (Records{Rec(0xb5, 2, Key(2), GUILD_INVITE_MEMBER)}));
    EXPECT_FALSE(FrameIsEnabled(Button(members, GUILD_INVLIST_CHILD_DECLINE)));
    // The invitation withdrawn by the server: its row goes.
    GuildCliKey key;
    key.bytes[0] = 2;
    GuildCliInviteRemove(key, GUILD_INVITE_MEMBER);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(memberRows, 2));
    EXPECT_FALSE(FrameIsEnabled(Button(members, GUILD_INVLIST_CHILD_DECLINE)));
}

// A row's inviter and remaining-time lines draw in text style 2.
TEST_F(GuildInviteTest, ARowsLinesHaveTextStyle2)
{
    const CUiTestTextStyles styles(10);
    Invite(1, GUILD_INVITE_GUEST, 10);
    Invite(2, GUILD_INVITE_MEMBER, 10);
    Open();
    const uint32_t guest = CtlFrameListGetItemFrameId(
        FrameGetChild(List(GUILD_INVITES_CHILD_GUEST), GUILD_INVLIST_CHILD_LIST), 1);
    const uint32_t member = CtlFrameListGetItemFrameId(
        FrameGetChild(List(GUILD_INVITES_CHILD_MEMBER), GUILD_INVLIST_CHILD_LIST), 2);
    ASSERT_TRUE(guest && member);
    for (const auto& [row, code] :
         {std::pair{guest, GUILD_INVROW_CHILD_INVITER}, std::pair{guest, GUILD_INVROW_CHILD_TIME},
          std::pair{member, GUILD_INVROW_CHILD_INVITER}}) {
        const uint32_t text = FrameGetChild(row, code);
        ASSERT_TRUE(text) << row << " " << code;
        EXPECT_EQ(FrameGetFontHeight(text), FrameTextStyleGetHeight(2)) << row << " " << code;
    }
    EXPECT_FALSE(FrameGetChild(member, GUILD_INVROW_CHILD_TIME));
}

TEST_F(GuildInviteTest, OfficersGetTheRosterInviteEdits)
{
    GuildCliContext* context = GuildCliGetContext();
    GuildCliGuild& guild = context->guilds[5];
    guild.id = 5;
    guild.name = u"Tallow Keepers";
    guild.status = GUILD_STATUS_HALL - 1;
    context->playerGuildId = 5;
    context->playerRank = 4;
    Open();
    const uint32_t pages = List(GUILD_NAV_CHILD_PAGES);
    const uint32_t roster = GuildRosterGetList(CtlPageGetPageFrame(pages, GUILD_PAGE_ROSTER));
    const auto edit = [&](uint32_t rank) {
        return FrameGetChild(CtlFrameListGetItemFrameId(roster, rank), GUILD_GROUP_CHILD_INVITE);
    };
    // No hall: members may be invited, guests not yet.
    EXPECT_TRUE(edit(1));
    EXPECT_FALSE(edit(2));
    uint32_t status[2] = {5, GUILD_STATUS_HALL};
    guild.status = GUILD_STATUS_HALL;
    GuildCliBroadcast(GUILD_UI_MSG_STATUS, status, {});
    EXPECT_TRUE(edit(2));
    // The guild tab keeps its own guest list only.
    const uint32_t invites = CtlPageGetPageFrame(pages, GUILD_PAGE_INVITES);
    EXPECT_TRUE(FrameGetChild(invites, GUILD_INVITES_CHILD_GUEST));
    EXPECT_FALSE(FrameGetChild(invites, GUILD_INVITES_CHILD_MEMBER));
}
