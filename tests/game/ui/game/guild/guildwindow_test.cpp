// The guild window over the guild client's state: the body rebuilt with the
// membership, the roster's groups and rows following the member messages,
// the member order and offline ages, the action menus, the tab and the
// collapsed groups kept in the window's context, the message of the day
// and the history.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcliint.h"
#include "game/ui/game/guild/guildcontext.h"
#include "game/ui/game/guild/guildroster.h"
#include "game/ui/game/guild/guildstatus.h"
#include "game/ui/game/guild/guildtransaction.h"
#include "game/ui/game/guild/guildwindow.h"
#include "tests/game/ui/game/guild/guildtestobserve.h"
#include "tests/game/ui/game/guild/guildtest.h"

#include <string>
#include <vector>

namespace {

const uint32_t GUILDWINTEST_GUILD = 5;

GuildCliMember GuildWinTestMember(const char16_t* name, uint32_t rank, uint32_t online,
                                  uint32_t minutes, uint32_t received = 0)
{
    GuildCliMember member = {};
    GuildCliCopyText(member.name, GUILD_PLAYER_NAME_CHARS, name);
    GuildCliCopyText(member.secondName, GUILD_PLAYER_NAME_CHARS, name);
    member.rank = rank;
    member.online = online;
    member.minutesOffline = minutes;
    member.received = received;
    return member;
}

std::u16string GuildWinTestCoded(uint32_t text)
{
    TArray<char16_t> coded;
    CtlTextGetCoded(text, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

} // namespace

class GuildWinTest : public GuildUiTest
{
  protected:
    void SetUp() override
    {
        GuildUiTest::SetUp();
        GuildContextCreate();
        GuildCliReset();
        *GuildCliGetContext() = GuildCliContext();
    }
    void TearDown() override
    {
        Close();
        GuildCliReset();
        GuildContextDestroy();
        GuildUiTest::TearDown();
    }

    // The own guild (status 40, so with a hall) with the player of the rank.
    static void Join(uint32_t rank)
    {
        GuildCliContext* context = GuildCliGetContext();
        GuildCliGuild& guild = context->guilds[GUILDWINTEST_GUILD];
        guild.id = GUILDWINTEST_GUILD;
        guild.name = u"Tallow Keepers";
        guild.tag = u"TK";
        guild.status = GUILD_STATUS_HALL;
        context->playerGuildId = GUILDWINTEST_GUILD;
        context->playerRank = rank;
        GuildCliCopyText(context->playerName, GUILD_PLAYER_NAME_CHARS, u"Ann Bell");
        context->loaded = 1;
    }
    static void SetRank(uint32_t rank)
    {
        GuildCliGetContext()->playerRank = rank;
        GuildCliBroadcast(GUILD_UI_MSG_RANK, &rank, {rank});
    }

    void Open()
    {
        m_window = FrameCreate(0, 0, 1, GuildProc, nullptr, u"Guild");
        ASSERT_TRUE(m_window);
        FrameSetRect(m_window, FramePoint{100, 100}, FramePoint{500, 600});
        Step();
        Step();
    }
    void Close()
    {
        if (m_window)
            FrameDestroy(m_window);
        m_window = 0;
        Step();
    }

    uint32_t Body() const { return FrameGetChild(m_window, GUILD_CHILD_BODY); }
    uint32_t Pages() const { return FrameGetChild(Body(), GUILD_NAV_CHILD_PAGES); }
    uint32_t Page(uint32_t page) const { return CtlPageGetPageFrame(Pages(), page); }
    uint32_t Roster() const { return GuildRosterGetList(Page(GUILD_PAGE_ROSTER)); }
    // The ranks of the roster's groups, top to bottom.
    std::vector<uint32_t> Groups() const
    {
        std::vector<uint32_t> ranks;
        for (uint32_t item = FrameGetRelative(Roster(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(Roster(), FRAME_REL_NEXT_SIBLING, item))
            ranks.push_back(FrameGetCode(item));
        return ranks;
    }
    // The names in a rank's group, top to bottom.
    std::vector<std::u16string> Names(uint32_t rank) const
    {
        std::vector<std::u16string> names;
        const uint32_t group = CtlFrameListGetItemFrameId(Roster(), rank);
        const uint32_t list = FrameGetChild(group, GUILD_GROUP_CHILD_LIST);
        for (uint32_t item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
            names.emplace_back(GuildCliGetMember(FrameGetCode(item))->secondName);
        return names;
    }

    uint32_t m_window = 0;
};

TEST_F(GuildWinTest, BodyFollowsTheMembership)
{
    // Before the guild data: empty.
    Open();
    EXPECT_FALSE(Body());
    EXPECT_TRUE(GuildTransactionExists());
    Join(3);
    GuildCliBroadcast(GUILD_UI_MSG_LOADED, nullptr, {});
    ASSERT_TRUE(Body());
    EXPECT_TRUE(FrameHasClass(Body(), GuildNavProc));
    EXPECT_EQ(GuildWinTestCoded(FrameGetChild(Body(), GUILD_NAV_CHILD_NAME)),
              std::u16string(TextEncode(510, TEXT_PARAM_LITERAL_1, u"Tallow Keepers",
                                        TEXT_PARAM_LITERAL_2, u"TK", TEXT_PARAM_END)));
    // Dropped from the guild: the invitations page at once; back with 0xc9.
    GuildCliGetContext()->playerGuildId = 0;
    GuildCliBroadcast(GUILD_UI_MSG_OWN_GUILD_CLEARED, nullptr, {});
    ASSERT_TRUE(Body());
    EXPECT_FALSE(FrameHasClass(Body(), GuildNavProc));
    GuildCliGetContext()->playerGuildId = GUILDWINTEST_GUILD;
    GuildCliBroadcast(GUILD_UI_MSG_OWN_GUILD, nullptr, {});
    EXPECT_TRUE(FrameHasClass(Body(), GuildNavProc));
    Close();
    EXPECT_FALSE(GuildTransactionExists());
}

TEST_F(GuildWinTest, TabAndCollapsedGroupsSurviveReopenUntilReset)
{
    Join(5);
    GuildCliMemberAdd(u"Ann Bell", u"", u"", u"", 0, 0, 1, 5);
    GuildCliMemberAdd(u"Cleo", u"", u"", u"", 0, 0, 1, 4);
    Open();
    // The player's click on the tab.
    CtlBtnClick(FrameGetChild(Pages(), ~GUILD_PAGE_STATUS));
    EXPECT_EQ(GuildContextGet()->selectedPage, GUILD_PAGE_STATUS);
    const uint32_t officers = CtlFrameListGetItemFrameId(Roster(), 4);
    FrameNotifyParent(FrameGetChild(officers, GUILD_GROUP_CHILD_HEADER), 6, 0, 0);
    EXPECT_TRUE(GuildContextIsCollapsed(GuildContextGet()->collapsedMembers, 4));
    Close();
    Open();
    EXPECT_EQ(CtlPageGetCurrent(Pages()), int32_t(GUILD_PAGE_STATUS));
    EXPECT_FALSE(FrameIsShown(
        FrameGetChild(CtlFrameListGetItemFrameId(Roster(), 4), GUILD_GROUP_CHILD_LIST)));
    Close();
    GuildContextReset();
    Open();
    EXPECT_EQ(CtlPageGetCurrent(Pages()), int32_t(GUILD_PAGE_ROSTER));
    EXPECT_TRUE(FrameIsShown(
        FrameGetChild(CtlFrameListGetItemFrameId(Roster(), 4), GUILD_GROUP_CHILD_LIST)));
}

TEST_F(GuildWinTest, GroupsFollowMembersAndRanks)
{
    Join(3);
    GuildCliMemberAdd(u"Ann Bell", u"", u"", u"", 0, 0, 1, 3);
    GuildCliMemberAdd(u"Zed", u"", u"", u"", 0, 0, 1, 5);
    GuildCliMemberAdd(u"Cleo", u"", u"", u"", 30, 0, 0, 3);
    GuildCliMemberAdd(u"Bo", u"", u"", u"", 0, 0, 1, 3);
    Open();
    // A member sees no invited or guest group while nobody is in them.
    EXPECT_EQ(Groups(), (std::vector<uint32_t>{5, 3}));
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Ann Bell", u"Bo", u"Cleo"}));
    // Promoted to officer: both groups appear, empty, in their places.
    SetRank(4);
    EXPECT_EQ(Groups(), (std::vector<uint32_t>{5, 3, 1, 2}));
    // A member added and one whose rank changes to officer.
    GuildCliMemberAdd(u"Dave", u"", u"", u"", 0, 0, 0, 1);
    GuildCliMemberStage()->flags = GUILD_UPDATE_RANK;
    GuildCliMemberStage()->rank = 4;
    GuildCliMemberApply(u"Cleo");
    EXPECT_EQ(Groups(), (std::vector<uint32_t>{5, 4, 3, 1, 2}));
    EXPECT_EQ(Names(4), (std::vector<std::u16string>{u"Cleo"}));
    // Going online moves a member up among the online ones.
    GuildCliMemberStage()->flags = GUILD_UPDATE_MINUTES;
    GuildCliMemberStage()->online = 1;
    GuildCliMemberApply(u"Cleo");
    // The last officer leaves: the group goes; the emptied invited group
    // stays while the player may invite, and goes when it may not.
    GuildCliMemberRemove(u"Cleo");
    GuildCliMemberRemove(u"Dave");
    EXPECT_EQ(Groups(), (std::vector<uint32_t>{5, 3, 1, 2}));
    SetRank(3);
    EXPECT_EQ(Groups(), (std::vector<uint32_t>{5, 3}));
    // A removal the roster does not know is logged and dropped.
    uint32_t unknown = 999;
    GuildCliBroadcast(GUILD_UI_MSG_MEMBER_REMOVED, &unknown, {unknown});
    GuildCliBroadcast(GUILD_UI_MSG_MEMBER_CHANGED, nullptr, {});
    EXPECT_EQ(Groups(), (std::vector<uint32_t>{5, 3}));
}

TEST_F(GuildWinTest, ObservingShowsTheRosterButInvitesNobody)
{
    ASSERT_LT(GuildTestMission(true), MISSIONS);
    ASSERT_LT(GuildTestMission(false), MISSIONS);
    Join(5);
    GuildCliMemberAdd(u"Dave", u"", u"", u"", 0, 0, 0, 1);
    CGuildTestObserving observing;
    Open();
    const auto child = [&](uint32_t rank, uint32_t code) {
        return FrameGetChild(CtlFrameListGetItemFrameId(Roster(), rank), code);
    };
    // The invited player is listed, but the leader gets neither the invite
    // edits nor their explanations, nor the empty guest group.
    EXPECT_EQ(Groups(), (std::vector<uint32_t>{1}));
    EXPECT_FALSE(child(1, GUILD_GROUP_CHILD_INVITE));
    EXPECT_FALSE(child(1, GUILD_GROUP_CHILD_EXPLAIN));
    // The hall is reachable from the player's own map, not the observed one.
    EXPECT_TRUE(GuildTravelShown());
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Body(), GUILD_NAV_CHILD_TRAVEL)));
    // Back in the game (on the map that has no halls): the edits and the
    // guest group come with the next rank report; no hall travel there.
    observing.End();
    SetRank(5);
    EXPECT_EQ(Groups(), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(child(1, GUILD_GROUP_CHILD_INVITE));
    EXPECT_TRUE(child(1, GUILD_GROUP_CHILD_EXPLAIN));
    EXPECT_TRUE(child(2, GUILD_GROUP_CHILD_INVITE));
    EXPECT_FALSE(GuildTravelShown());
}

TEST_F(GuildWinTest, MemberTipRefreshesEveryHalfMinuteAndOpensTowardsTheMiddle)
{
    Join(3);
    GuildCliMemberAdd(u"Ann Bell", u"", u"Third One", u"", 0, 0, 1, 3);
    Open();
    uint32_t index = 0;
    const GuildCliMember* member = GuildCliNextMember(&index);
    ASSERT_TRUE(member);
    auto* record = const_cast<GuildCliMember*>(member);
    const uint32_t list =
        FrameGetChild(CtlFrameListGetItemFrameId(Roster(), 3), GUILD_GROUP_CHILD_LIST);
    const uint32_t row = CtlFrameListGetItemFrameId(list, member->index);
    ASSERT_TRUE(row);
    const FramePoint screen = FrameGetScreenSize();
    const auto hover = [&] {
        const FrameRect r = FrameGetVisibleRect(row);
        FrameOnMouseMove(FrameMouseEvent{0, 0, (r.left + r.right) / 2 / screen.x,
                                         (r.bottom + r.top) / 2 / screen.y, 0, 0});
        return FrameGetChild(0, FRAME_CODE_TOOLTIP);
    };
    const auto shows = [&](const char16_t* name) {
        const uint32_t tip = FrameGetChild(0, FRAME_CODE_TOOLTIP);
        return tip && GuildWinTestCoded(tip).find(name) != std::u16string::npos;
    };
    const auto setThird = [&](const char16_t* name) {
        GuildCliCopyText(record->thirdName, GUILD_PLAYER_NAME_CHARS, name);
    };

    // A row in the left half of the screen opens its tip to its right.
    uint32_t tip = hover();
    ASSERT_TRUE(tip);
    Step();
    EXPECT_EQ(FrameGetVisibleRect(tip).left, FrameGetVisibleRect(row).right);
    EXPECT_TRUE(shows(u"Third One"));

    // A change without its message shows on the next half-minute tick.
    setThird(u"Third Two");
    Step(20);
    EXPECT_TRUE(shows(u"Third One"));
    Step(10.5f);
    EXPECT_TRUE(shows(u"Third Two"));

    // The member's change shows at once and restarts the period.
    Step(10);
    setThird(u"Third Six");
    GuildCliMemberChangeRec change = {};
    change.member = member;
    GuildCliBroadcast(GUILD_UI_MSG_MEMBER_CHANGED, &change, {});
    EXPECT_TRUE(shows(u"Third Six"));
    setThird(u"Third Ten");
    Step(25); // the old period would have ticked by now
    EXPECT_TRUE(shows(u"Third Six"));
    Step(5.5f);
    EXPECT_TRUE(shows(u"Third Ten"));

    // Moved into the right half: the tip opens to the row's left.
    FrameSetRect(m_window, FramePoint{600, 100}, FramePoint{400, 600});
    Step();
    Step();
    tip = hover();
    ASSERT_TRUE(tip);
    Step();
    EXPECT_EQ(FrameGetVisibleRect(tip).right, FrameGetVisibleRect(row).left);
    FrameOnMouseLeave();
}

TEST_F(GuildWinTest, StatusPageMotdEditingAndHistory)
{
    Join(4);
    GuildCliGetContext()->playerRank = 4;
    GuildCliCopyText(GuildCliGetContext()->motd, GUILD_MOTD_CHARS, u"Raid at eight");
    GuildCliCopyText(GuildCliGetContext()->motdAuthor, GUILD_PLAYER_NAME_CHARS, u"Ann Bell");
    GuildCliEventAdd(0x00010000 | 40000, TextEncodeId(100));
    GuildCliEventAdd(0x00020000 | 40001, TextEncodeId(101));
    GuildCliEventAdd(0x00030000 | 40002, TextEncodeId(102));
    Open();
    const uint32_t status = Page(GUILD_PAGE_STATUS);
    const uint32_t motd = FrameGetChild(status, GUILD_STATUS_CHILD_MOTD);
    const uint32_t edit = FrameGetChild(motd, GUILD_MOTD_CHILD_EDIT);
    const auto button = [&](uint32_t code) { return FrameGetChild(motd, code); };
    EXPECT_TRUE(CtlEditIsReadOnly(edit));
    EXPECT_TRUE(FrameIsEnabled(button(GUILD_MOTD_CHILD_EDIT_BUTTON)));
    EXPECT_FALSE(FrameIsEnabled(button(GUILD_MOTD_CHILD_SUBMIT)));
    // Editing: a new message does not overwrite the edit; cancel shows it.
    FrameNotifyParent(button(GUILD_MOTD_CHILD_EDIT_BUTTON), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(CtlEditIsReadOnly(edit));
    CtlEditSetText(edit, u"Mine");
    GuildCliMotdRec rec = {u"Theirs", u"Cleo"};
    FrameBroadcastMessage(GUILD_UI_MSG_MOTD, &rec, nullptr);
    char16_t text[GUILD_MOTD_CHARS] = {};
    CtlEditGetText(edit, GUILD_MOTD_CHARS, text);
    EXPECT_EQ(std::u16string(text), u"Mine");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ESCAPE, 0, 0);
    CtlEditGetText(edit, GUILD_MOTD_CHARS, text);
    EXPECT_EQ(std::u16string(text), u"Raid at eight");
    EXPECT_TRUE(CtlEditIsReadOnly(edit));
    EXPECT_TRUE(Sent().empty());
    // Submitted: the text typed goes to the server.
    FrameNotifyParent(button(GUILD_MOTD_CHILD_EDIT_BUTTON), CTLBTN_NOTIFY_CLICKED, 0, 0);
    CtlEditSetText(edit, u"Mine");
    FrameNotifyParent(button(GUILD_MOTD_CHILD_SUBMIT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Sent(), (Records{Rec(0xbc, 0, u"Mine")})); // no answer awaited: cookie 0
    // Demoted while editing: editing ends and the buttons go.
    FrameNotifyParent(button(GUILD_MOTD_CHILD_EDIT_BUTTON), CTLBTN_NOTIFY_CLICKED, 0, 0);
    SetRank(3);
    EXPECT_TRUE(CtlEditIsReadOnly(edit));
    EXPECT_FALSE(FrameIsShown(button(GUILD_MOTD_CHILD_EDIT_BUTTON)));
    EXPECT_FALSE(FrameIsEnabled(button(GUILD_MOTD_CHILD_CANCEL)));

    // History: newest first, and a new event at the top.
    GuildCliEventAdd(0x00040000 | 40003, TextEncodeId(103));
    const uint32_t history = FrameGetChild(status, GUILD_STATUS_CHILD_HISTORY);
    const uint32_t list = CtlViewGetPage(FrameGetChild(history, GUILD_HISTORY_CHILD_LIST));
    std::vector<uint32_t> codes;
    for (uint32_t item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
         item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
        codes.push_back(FrameGetCode(item));
    EXPECT_EQ(codes, (std::vector<uint32_t>{4, 3, 2, 1}));
}

TEST(GuildRosterOrder, OnlineByNameOfflineByAgeUnknownLast)
{
    const uint32_t now = 10'000'000;
    const GuildCliMember online_b = GuildWinTestMember(u"Bo", 3, 1, 0, now);
    const GuildCliMember online_a = GuildWinTestMember(u"Zed", 3, 2, 0, now);
    const GuildCliMember hours3 = GuildWinTestMember(u"Yan", 3, 0, 180, now);
    const GuildCliMember days2 = GuildWinTestMember(u"Al", 3, 0, 2 * 1440, now);
    const GuildCliMember unknown = GuildWinTestMember(u"Ab", 3, 0, 0, now);
    const GuildCliMember hours3b = GuildWinTestMember(u"Xi", 3, 0, 200, now);
    struct Case
    {
        const GuildCliMember* a;
        const GuildCliMember* b;
        bool after;
    } cases[] = {
        {&online_a, &online_b, true}, {&online_b, &online_a, false},
        {&hours3, &online_a, true},   {&online_b, &days2, false},
        {&days2, &hours3, true},      {&hours3, &days2, false},
        {&unknown, &days2, true},     {&days2, &unknown, false},
        {&hours3, &hours3b, true}, // both 3 hours: by name
        {&hours3b, &hours3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.a->secondName, c.a->secondName + 3));
        EXPECT_EQ(GuildMemberSortsAfter(*c.a, *c.b, now), c.after);
    }
}

TEST(GuildRosterOrder, OfflineAgeAcrossTheClockWrap)
{
    struct Case
    {
        uint32_t minutes, received, now, unit, count;
    } cases[] = {
        {0, 0, 5000, TIME_UNIT_MINUTES, 0},                               // not known
        {59, 0, 60'000, TIME_UNIT_HOURS, 1},                              // a minute later: an hour
        {30, 0xffff'0000u, 0x0000'ffffu + 60'000, TIME_UNIT_MINUTES, 33}, // 191 s across the wrap
        {30, 5000, 4000, TIME_UNIT_MINUTES, 30}, // a clock behind: no time added
        {2 * 1440, 0, 0, TIME_UNIT_DAYS, 2},
    };
    for (const Case& c : cases) {
        GuildCliMember member = GuildWinTestMember(u"A", 3, 0, c.minutes, c.received);
        const ConstElapsed got = GuildMemberOffline(member, c.now);
        EXPECT_EQ(got.timeUnit, c.unit) << c.minutes << " " << c.now;
        EXPECT_EQ(got.count, c.count) << c.minutes << " " << c.now;
    }
}

TEST(GuildRosterGroups, OrderAndHeaderCounts)
{
    EXPECT_LT(GuildGroupOrder(5), GuildGroupOrder(4));
    EXPECT_LT(GuildGroupOrder(4), GuildGroupOrder(3));
    EXPECT_LT(GuildGroupOrder(3), GuildGroupOrder(1));
    EXPECT_LT(GuildGroupOrder(1), GuildGroupOrder(2));
    EXPECT_LT(GuildGroupOrder(2), GuildGroupOrder(0));
    const std::u16string officers = TextEncodeId(36699), invited = TextEncodeId(35881);
    EXPECT_EQ(std::u16string(GuildGroupHeaderText(5, 1, 1)), TextEncodeId(36697));
    EXPECT_EQ(std::u16string(GuildGroupHeaderText(4, 0, 0)), officers);
    EXPECT_EQ(
        std::u16string(GuildGroupHeaderText(4, 1, 3)),
        std::u16string(TextEncode(35880, TEXT_PARAM_CODED_1, officers.c_str(), TEXT_PARAM_NUMBER_1,
                                  1, TEXT_PARAM_NUMBER_2, 3, TEXT_PARAM_END)));
    EXPECT_EQ(std::u16string(GuildGroupHeaderText(1, 0, 2)),
              std::u16string(TextEncode(33692, TEXT_PARAM_CODED_1, invited.c_str(),
                                        TEXT_PARAM_NUMBER_1, 2, TEXT_PARAM_END)));
}

TEST(GuildRosterMenu, ActionsByOwnRankMemberRankAndOwnRow)
{
    GuildCliReset();
    *GuildCliGetContext() = GuildCliContext();
    GuildCliContext* context = GuildCliGetContext();
    context->playerGuildId = GUILDWINTEST_GUILD;
    GuildCliCopyText(context->playerName, GUILD_PLAYER_NAME_CHARS, u"Ann Bell");
    struct Case
    {
        uint32_t own;
        const char16_t* name;
        uint32_t rank, online;
        std::vector<uint32_t> actions; // text ids of the entries
        bool enabled;                  // the first entry's, and the button's
    } cases[] = {
        // Own row: by own rank; a leader with another officer cannot leave.
        {2, u"Ann Bell", 2, 1, {}, true},
        {3, u"Ann Bell", 3, 1, {564}, true},
        {5, u"Ann Bell", 5, 1, {641}, false},
        // Other rows.
        {3, u"Cleo", 4, 1, {443}, true},
        {3, u"Cleo", 4, 0, {}, false},
        {4, u"Cleo", 5, 1, {443}, true}, // an officer on the leader's row
        {4, u"Cleo", 5, 0, {}, false},
        {4, u"Cleo", 1, 0, {548}, true}, // withdraw an invitation
        {4, u"Cleo", 2, 0, {563}, true}, // kick a guest
        {4, u"Cleo", 3, 1, {443, 568, 562}, true},
        {5, u"Cleo", 4, 0, {562, 561, 560}, true},
        {5, u"Cleo", 3, 0, {568, 562, 561}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.own << " " << c.rank << " " << c.online);
        context->playerRank = c.own;
        std::fill(std::begin(context->rankCounts), std::end(context->rankCounts), 0);
        context->rankCounts[5] = 1;
        context->rankCounts[4] = 1;
        const GuildCliMember member = GuildWinTestMember(c.name, c.rank, c.online, 0);
        std::vector<uint32_t> texts;
        const std::vector<GuildMenuEntry> entries = GuildMemberMenu(member);
        for (const GuildMenuEntry& entry : entries)
            texts.push_back(entry.textId);
        EXPECT_EQ(texts, c.actions);
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].enabled, c.enabled);
        }
        EXPECT_EQ(GuildMemberMenuEnabled(member), c.enabled || !entries.empty());
    }
    // The leader alone may leave (disband).
    context->playerRank = 5;
    std::fill(std::begin(context->rankCounts), std::end(context->rankCounts), 0);
    context->rankCounts[5] = 1;
    const std::vector<GuildMenuEntry> alone =
        GuildMemberMenu(GuildWinTestMember(u"Ann Bell", 5, 1, 0));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].textId, 567u);
    EXPECT_TRUE(alone[0].enabled);
    GuildCliReset();
}

TEST(GuildRosterTip, KeyNameLineOnlyWhenItDiffers)
{
    GuildCliMember member = GuildWinTestMember(u"Ann Bell", 3, 0, 90, 0);
    const std::u16string same = GuildMemberTipText(&member, 0);
    EXPECT_EQ(same.find(u"Ann Bell"), same.rfind(u"Ann Bell")); // the header only
    GuildCliCopyText(member.name, GUILD_PLAYER_NAME_CHARS, u"Ann Key");
    const std::u16string differs = GuildMemberTipText(&member, 0);
    EXPECT_NE(differs.find(u"Ann Key"), std::u16string::npos);
    // A member gone from the table: an empty tip, no crash.
    EXPECT_EQ(std::u16string(GuildMemberTipText(nullptr, 0)), std::u16string(TextEncodeId(0)));
}
