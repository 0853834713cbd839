// The guild's alliance page: the buttons by the player's position and the
// selected guild, a pending request blocking them until its answer, the
// groups by standing and the incoming alliance invitations.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcliint.h"
#include "game/ui/game/guild/guildalliance.h"
#include "game/ui/game/guild/guildcontext.h"
#include "game/ui/game/guild/guildinvite.h"
#include "game/ui/game/guild/guildtransaction.h"
#include "game/ui/game/guild/guildwindow.h"
#include "tests/game/ui/game/guild/guildtestobserve.h"
#include "tests/game/ui/game/guild/guildtest.h"

#include <utility>
#include <vector>

TEST(GuildAllianceButtonMatrix, ByPositionSelectionAndPending)
{
    const uint32_t R = GUILD_ALLIANCE_BTN_REMOVE, L = GUILD_ALLIANCE_BTN_LEAVE,
                   B = GUILD_ALLIANCE_BTN_RETURN, W = GUILD_ALLIANCE_BTN_WITHDRAW,
                   T = GUILD_ALLIANCE_BTN_TRAVEL;
    struct Case
    {
        GuildAllianceState state;
        std::vector<uint32_t> shown, enabled;
    } cases[] = {
        // The head's leader on its own guild: leave shown, not enabled.
        {{true, 5, true, 3, 40, true, false, false, true}, {L, T}, {T}},
        // ... on an allied guild: remove and travel.
        {{true, 5, false, 2, 40, true, false, false, true}, {R, T}, {R, T}},
        // ... on an invited guild: withdraw only, travel shown but not enabled.
        {{true, 5, false, 1, 40, true, false, false, true}, {W, T}, {W}},
        // A pending request blocks everything.
        {{true, 5, false, 2, 40, true, true, false, true}, {R, T}, {}},
        // A member guild's leader leaves; a guild without a hall is not a
        // travel target.
        {{false, 5, true, 2, 39, true, false, false, true}, {L, T}, {L}},
        // On a hall map without an own hall: return instead of travel.
        {{false, 5, true, 2, 40, true, false, true, true}, {L, B}, {L, B}},
        // An officer sees travel only; nothing selected enables nothing.
        {{false, 4, false, 3, 40, false, false, false, true}, {T}, {}},
    };
    for (const Case& c : cases) {
        const GuildAllianceButtons got = GuildAllianceGetButtons(c.state);
        std::vector<uint32_t> shown, enabled;
        for (uint32_t code = R; code <= T; ++code) {
            if (got.shown[code])
                shown.push_back(code);
            if (got.enabled[code])
                enabled.push_back(code);
        }
        EXPECT_EQ(shown, c.shown) << c.state.ownRank << " " << c.state.kind;
        EXPECT_EQ(enabled, c.enabled) << c.state.ownRank << " " << c.state.kind;
    }
    EXPECT_LT(GuildAllianceGroupOrder(3), GuildAllianceGroupOrder(2));
    EXPECT_LT(GuildAllianceGroupOrder(2), GuildAllianceGroupOrder(1));
}

class GuildAllianceTest : public GuildUiTest
{
  protected:
    void SetUp() override
    {
        GuildUiTest::SetUp();
        GuildContextCreate();
        GuildCliReset();
        *GuildCliGetContext() = GuildCliContext();
        GuildCliContext* context = GuildCliGetContext();
        for (uint32_t id : {5u, 6u}) {
            GuildCliGuild& guild = context->guilds[id];
            guild.id = id;
            guild.key.bytes[0] = uint8_t(id);
            guild.name = id == 5 ? u"Tallow Keepers" : u"Ember Wardens";
            guild.status = GUILD_STATUS_HALL;
            context->guildKeys[guild.key] = id;
        }
        context->playerGuildId = 5;
        context->playerRank = 5;
        context->loaded = 1;
        GuildCliAllianceSetOwn(5, context->guilds[5].key);
    }
    void TearDown() override
    {
        if (m_window)
            FrameDestroy(m_window);
        Step();
        GuildCliReset();
        GuildContextDestroy();
        GuildUiTest::TearDown();
    }
    void Open()
    {
        GuildContextGet()->selectedPage = GUILD_PAGE_ALLIANCE;
        m_window = FrameCreate(0, 0, 1, GuildProc, nullptr, u"Guild");
        FrameSetRect(m_window, FramePoint{100, 100}, FramePoint{600, 600});
        Step();
        const uint32_t pages =
            FrameGetChild(FrameGetChild(m_window, GUILD_CHILD_BODY), GUILD_NAV_CHILD_PAGES);
        m_page = CtlPageGetPageFrame(pages, GUILD_PAGE_ALLIANCE);
    }
    uint32_t Groups() const
    {
        return CtlViewGetPage(FrameGetChild(m_page, GUILD_ALLIANCE_CHILD_GROUPS));
    }
    bool Enabled(uint32_t code) const
    {
        const uint32_t button = FrameGetChild(m_page, code);
        return button && FrameIsShown(button) && FrameIsEnabled(button);
    }

    uint32_t m_window = 0;
    uint32_t m_page = 0;
};

TEST_F(GuildAllianceTest, AloneThenAnAllyRemovedThroughAPendingRequest)
{
    Open();
    ASSERT_TRUE(m_page);
    // Alone: the guild heads its own group; its leader cannot leave it.
    EXPECT_TRUE(CtlFrameListGetItemFrameId(Groups(), 3));
    EXPECT_FALSE(Enabled(GUILD_ALLIANCE_BTN_LEAVE));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_page, GUILD_ALLIANCE_BTN_LEAVE)));
    // An ally joins: selected, the leader may remove it.
    GuildCliAllianceAdd(6, GuildCliGetContext()->guilds[6].key, 2, 0);
    const uint32_t allies = CtlFrameListGetItemFrameId(Groups(), 2);
    ASSERT_TRUE(allies);
    CtlFrameListSelect(FrameGetChild(allies, GUILD_GROUP_CHILD_LIST), 6);
    ASSERT_TRUE(Enabled(GUILD_ALLIANCE_BTN_REMOVE));
    CtlBtnClick(FrameGetChild(m_page, GUILD_ALLIANCE_BTN_REMOVE));
    ASSERT_TRUE(FrameGetChild(m_page, GUILD_ALLIANCE_CHILD_CONFIRM));
    EXPECT_TRUE(Sent().empty()); // not before the confirmation
    FrameNotifyParent(FrameGetChild(m_page, GUILD_ALLIANCE_CHILD_CONFIRM), 11, 0, 0);
    EXPECT_EQ(Sent(), (Records{Rec(0xb7, 1, 6)})); // transaction 1 removes guild 6
    // Pending: every button waits for the answer, whatever it is.
    EXPECT_FALSE(Enabled(GUILD_ALLIANCE_BTN_REMOVE));
    EXPECT_FALSE(Enabled(GUILD_ALLIANCE_BTN_TRAVEL));
    GuildCliResultRec failed = {1, 13};
    GuildCliBroadcast(GUILD_UI_MSG_RESULT, &failed, {});
    EXPECT_TRUE(Enabled(GUILD_ALLIANCE_BTN_REMOVE));
    // The guild removed by the server: its group goes, nothing selected.
    GuildCliAllianceRemove(GuildCliGetContext()->guilds[6].key);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(Groups(), 2));
    EXPECT_FALSE(Enabled(GUILD_ALLIANCE_BTN_REMOVE));
}

// A guild's row: its faction and date lines in text style 2, its title in 7.
TEST_F(GuildAllianceTest, ARowsLinesHaveTheirTextStyles)
{
    const CUiTestTextStyles styles(10);
    Open();
    GuildCliAllianceAdd(6, GuildCliGetContext()->guilds[6].key, 2, 0);
    const uint32_t allies = CtlFrameListGetItemFrameId(Groups(), 2);
    ASSERT_TRUE(allies);
    const uint32_t row =
        CtlFrameListGetItemFrameId(FrameGetChild(allies, GUILD_GROUP_CHILD_LIST), 6);
    ASSERT_TRUE(row);
    for (const auto& [code, style] : {std::pair{2u, 2}, std::pair{3u, 7}, std::pair{4u, 2}})
        EXPECT_EQ(FrameGetFontHeight(FrameGetChild(row, code)), FrameTextStyleGetHeight(style))
            << code;
}

TEST_F(GuildAllianceTest, ObservingLeadsNothingAndTravelsFromTheOwnMap)
{
    CGuildTestObserving observing;
    GuildCliAllianceAdd(6, GuildCliGetContext()->guilds[6].key, 2, 0);
    Open();
    ASSERT_TRUE(m_page);
    // The head's leader, observing: no invited group with its explanation
    // and invite edit, no removal of the ally.
    EXPECT_FALSE(CtlFrameListGetItemFrameId(Groups(), 1));
    CtlFrameListSelect(
        FrameGetChild(CtlFrameListGetItemFrameId(Groups(), 2), GUILD_GROUP_CHILD_LIST), 6);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_page, GUILD_ALLIANCE_BTN_REMOVE)));
    // Travel to the ally's hall counts from the player's own map.
    EXPECT_TRUE(Enabled(GUILD_ALLIANCE_BTN_TRAVEL));
    // Back in the game: the leader again with the next rank report.
    observing.End();
    uint32_t rank = 5;
    GuildCliBroadcast(GUILD_UI_MSG_RANK, &rank, {rank});
    const uint32_t invited = CtlFrameListGetItemFrameId(Groups(), 1);
    ASSERT_TRUE(invited);
    EXPECT_TRUE(FrameGetChild(invited, GUILD_GROUP_CHILD_EXPLAIN));
    EXPECT_TRUE(Enabled(GUILD_ALLIANCE_BTN_REMOVE));
}

TEST_F(GuildAllianceTest, IncomingInvitationsComeAndGo)
{
    Open();
    EXPECT_FALSE(FrameGetChild(m_page, GUILD_ALLIANCE_CHILD_INCOMING));
    GuildCliKey key;
    key.bytes[0] = 9;
    GuildCliInviteAdd(key, u"Far Guild", u"FG", u"Erin", 0, 0, GUILD_INVITE_ALLIANCE);
    EXPECT_TRUE(FrameGetChild(m_page, GUILD_ALLIANCE_CHILD_INCOMING));
    GuildCliInviteRemove(key, GUILD_INVITE_ALLIANCE);
    EXPECT_FALSE(FrameGetChild(m_page, GUILD_ALLIANCE_CHILD_INCOMING));
}

// A folded group keeps what appears in it later folded: the explanation and
// the invite edit that coming back from observing brings show only once the
// player unfolds the group.
TEST_F(GuildAllianceTest, FoldedInvitedGroupHidesWhatAppearsInIt)
{
    GuildCliGetContext()->guilds[5].faction = 1;
    GuildCliAllianceAdd(6, GuildCliGetContext()->guilds[6].key, 1, 0);
    CGuildTestObserving observing;
    Open();
    const uint32_t invited = CtlFrameListGetItemFrameId(Groups(), 1);
    ASSERT_TRUE(invited);
    EXPECT_FALSE(FrameGetChild(invited, GUILD_GROUP_CHILD_EXPLAIN));
    EXPECT_FALSE(FrameGetChild(invited, GUILD_GROUP_CHILD_INVITE));
    FrameNotifyParent(FrameGetChild(invited, GUILD_GROUP_CHILD_HEADER), CTLBTN_NOTIFY_CLICKED, 0,
                      0);
    ASSERT_FALSE(FrameIsShown(FrameGetChild(invited, GUILD_GROUP_CHILD_LIST)));
    observing.End();
    uint32_t rank = 5;
    GuildCliBroadcast(GUILD_UI_MSG_RANK, &rank, {rank});
    Step();
    for (uint32_t code : {GUILD_GROUP_CHILD_EXPLAIN, GUILD_GROUP_CHILD_INVITE}) {
        const uint32_t child = FrameGetChild(invited, code);
        ASSERT_TRUE(child) << code;
        EXPECT_FALSE(FrameIsShown(child)) << code;
    }
    FrameNotifyParent(FrameGetChild(invited, GUILD_GROUP_CHILD_HEADER), CTLBTN_NOTIFY_CLICKED, 0,
                      0);
    for (uint32_t code : {GUILD_GROUP_CHILD_EXPLAIN, GUILD_GROUP_CHILD_INVITE})
        EXPECT_TRUE(FrameIsShown(FrameGetChild(invited, code))) << code;
}
