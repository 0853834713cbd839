// The game-UI context's lifetime and reset, the API's tables, and the hero
// commander registry over the party client's hero list.
#include "game/ui/game/gmapi.h"

#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/party/partycliint.h"
#include "game/party/partyclireset.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/agents/gmhero.h"
#include "game/ui/game/view/gmmsg.h"
#include "tests/game/ui/uitest.h"

// Checks the lookups of the game-UI API, the life of its context, and the hero commander registry
// kept in that context. A commander has a slot, which stays with the hero, and a roster index,
// which follows the order of the player's heroes in the party. GmHeroTest builds a party through
// the party client's handlers, adds, removes or refreshes commanders, and listens for the messages
// about them. Joining the party alone gives no slot; HeroCommanderAddHero or HeroCommanderRefresh
// does.
TEST(GmApiTest, TextsStayOnScreenByTheirLength)
{
    EXPECT_FLOAT_EQ(GmTextDisplaySeconds(u""), 1.0f);
    // Twenty characters add 1.5 seconds to the one second that an empty text gets.
    EXPECT_FLOAT_EQ(GmTextDisplaySeconds(u"twenty characters..."), 2.5f);
}

TEST(GmApiTest, ItemTypesAreNamedByTypeAndFlags)
{
    struct Case
    {
        uint32_t type, flags, text;
    };
    // The rows pin the order of the checks: the named flag wins over the type, then flag A, then
    // flag B. The two flags know different types, so type 12 has a text under B but gets the
    // fallback 100298 under A.
    const Case cases[] = {
        {2, GM_ITEM_FLAG_NAMED, 39906},
        {99, GM_ITEM_FLAG_NAMED, 39906}, // any type
        {0, 0, 8629},
        {19, GM_ITEM_FLAG_TYPE_A, 53717},
        {2, GM_ITEM_FLAG_TYPE_A, 8624},
        {2, GM_ITEM_FLAG_TYPE_B, 8636},
        {2, GM_ITEM_FLAG_TYPE_A | GM_ITEM_FLAG_TYPE_B, 8624}, // the first flag wins
        {12, GM_ITEM_FLAG_TYPE_A, 100298},
        {12, GM_ITEM_FLAG_TYPE_B, 39659},
        {36, GM_ITEM_FLAG_TYPE_B, 39540},
        {2, 0, 100298},
        {40, GM_ITEM_FLAG_TYPE_A, 100298},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmItemGetTypeTextId(c.type, c.flags), c.text) << c.type << " " << c.flags;
}

TEST(GmApiTest, MapsOfTheLastWorldsStayHiddenUntilVisited)
{
    // No challenge or marker bits: map 38 is hidden.
    EXPECT_EQ(GmMissionGetDisplayType(38), GM_MISSION_DISPLAY_HIDDEN);
    unsigned hidden = 0, shown = 0;
    const TConstView<ConstMissionClientData> table = ConstMissionGetClientTable();
    for (unsigned map = 0; map < table.count; ++map) {
        // Map 38 was checked above and is hidden by a rule of its own, which the condition below
        // does not cover.
        if (map == 38)
            continue;
        const ConstMissionClientData& row = table[map];
        // All three parts must hold for a map to be hidden. A map of world 4 without bit 0x100,
        // for example, keeps its own map type.
        const bool hides =
            (row.world == 4 || row.world == 5) && (row.flags & 0x100) && row.name != 1440;
        const uint32_t type = GmMissionGetDisplayType(map);
        EXPECT_EQ(type, hides ? GM_MISSION_DISPLAY_HIDDEN : row.mapType) << map;
        ++(hides ? hidden : shown);
    }
    // Guards against an empty table, with which the loop would check nothing.
    EXPECT_GT(shown, 0u);
}

TEST(GmApiTest, CameraSettingsAreKeptInRadians)
{
    GmSetCameraFov(90);
    EXPECT_FLOAT_EQ(GmCamGetFov(), 3.14159265f / 2);
    GmSetCameraRotationSpeed(0);
    // A speed of zero is raised to a small minimum.
    EXPECT_FLOAT_EQ(GmCamGetRotationSpeed(), 0.001f);
    // The camera settings are global, so later tests find 75 and 1 and not the extremes tried
    // here.
    GmSetCameraFov(75);
    GmSetCameraRotationSpeed(1);
}

TEST(GmContextTest, ResetForgetsWhatTheAccountKept)
{
    GmContextCreate();
    // The death test runs its statement in a child process, so the context made above stays intact
    // in this one.
    EXPECT_DEATH(GmContextCreate(), "!s_gmContext");
    GmContext* context = GmContextGet();
    EXPECT_FLOAT_EQ(context->mapZoom, 1.0f);
    EXPECT_EQ(context->battleType, 11u);
    // An empty name is stored as a lone terminator, so the count is 1 and not 0.
    ASSERT_EQ(context->guideNameType4.Count(), 1u);
    EXPECT_EQ(context->guideNameType4[0], 0);
    EXPECT_GE(context->commanders.Capacity(), GM_HERO_SLOTS);

    // Each field gets a value other than its default, or the reset would go unnoticed.
    context->mapZoom = 3.0f;
    context->battleType = 2;
    context->partySearchTab = 2;
    context->heroDeckStates[6] = 9;
    context->heroCommanderSlot[3] = 77;
    context->commanders.Push(GmHeroCommander{0, 3, 77});
    // The length of 5 includes the terminator after the four letters.
    context->guideNameType15.Assign(u"Name", 5);
    GmContextReset();
    // The reset works in place, so pointers to the context taken earlier stay good.
    EXPECT_EQ(GmContextGet(), context);
    EXPECT_FLOAT_EQ(context->mapZoom, 1.0f);
    EXPECT_EQ(context->battleType, 11u);
    EXPECT_EQ(context->partySearchTab, 0u);
    EXPECT_EQ(context->heroDeckStates[6], 0u);
    EXPECT_EQ(context->heroCommanderSlot[3], 0u);
    EXPECT_EQ(context->commanders.Count(), 0u);
    ASSERT_EQ(context->guideNameType15.Count(), 1u);
    EXPECT_EQ(context->guideNameType15[0], 0);

    GmContextDestroy();
    EXPECT_FALSE(GmContextExists());
    EXPECT_DEATH(GmContextReset(), "s_context");
}

// The registry on the frame system (its broadcasts) with the player's party.
class GmHeroTest : public UiTest
{
  protected:
    static const uint32_t PLAYER = 41;
    static const uint32_t PARTY = 3;

    void SetUp() override
    {
        UiTest::SetUp();
        GmContextCreate();
        MissionCliGetContext()->playerId = PLAYER;
        // The party is described first and only then named as the player's own. Heroes join it
        // later, through Join.
        PartyCliOnDescribeStart(PARTY);
        PartyCliOnPlayerAdd(PARTY, PLAYER, 0);
        PartyCliOnDescribeEnd(PARTY);
        PartyCliOnOwnParty(PARTY, 1);
        m_listener = FrameCreate(0, 0, 1, ListenerProc, nullptr, nullptr);
        FrameRegisterMessage(m_listener, GM_UI_MSG_HERO_ROSTER_MOVED);
        FrameRegisterMessage(m_listener, GM_MSG_HERO_SLOT_SHOW);
        // The list is static and outlives each test, so it is emptied here, together with anything
        // heard during the set-up.
        Heard().clear();
    }

    void TearDown() override
    {
        FrameDestroy(m_listener);
        // The party and mission clients are global; both are put back while the game-UI context
        // still exists.
        PartyCliReset();
        *MissionCliGetContext() = MissionCliContext();
        GmContextDestroy();
        UiTest::TearDown();
    }

    static std::vector<std::pair<uint32_t, uint32_t>>& Heard()
    {
        static std::vector<std::pair<uint32_t, uint32_t>> s_heard;
        return s_heard;
    }

    static int32_t ListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId == GM_UI_MSG_HERO_ROSTER_MOVED || hdr->msgId == GM_MSG_HERO_SLOT_SHOW) {
            // For both messages the first word behind msg is the hero's id, so one read serves the
            // two of them.
            Heard().push_back({hdr->msgId, *static_cast<const uint32_t*>(msg)});
            return 0;
        }
        if (hdr->msgId == FRAME_MSG_GET_BASE)
            return FrameAnswerBase(msg, FrameDefProc);
        return FrameCallBaseProc(hdr, msg, out);
    }

    static void Join(uint32_t hero, uint32_t owner = PLAYER)
    {
        PartyCliOnHeroAdd(PARTY, owner, hero, 0, 0);
    }

    static uint32_t SlotOf(uint32_t hero)
    {
        const GmHeroCommander* commander = HeroCommanderGetSlot(hero);
        // ~0u stands for no record; it cannot be mistaken for slot 0, which is a real one.
        return commander ? commander->slotIndex : ~0u;
    }

    static uint32_t RosterOf(uint32_t hero)
    {
        const GmHeroCommander* commander = HeroCommanderGetSlot(hero);
        return commander ? commander->rosterIndex : ~0u;
    }

    uint32_t m_listener = 0;
};

TEST_F(GmHeroTest, FreedSlotsGoToTheNextHeroAndLaterHeroesMoveUp)
{
    // The ids are out of order on purpose, so that sorting by hero id and walking by slot give
    // different results below.
    const uint32_t a = 500, b = 300, c = 400, d = 200;
    Join(a);
    Join(99, 7); // another player's hero takes no place in the roster
    Join(b);
    Join(c);
    for (uint32_t hero : {a, b, c})
        ASSERT_TRUE(HeroCommanderAddHero(hero));
    EXPECT_EQ(SlotOf(a), 0u);
    EXPECT_EQ(SlotOf(b), 1u);
    EXPECT_EQ(SlotOf(c), 2u);
    EXPECT_EQ(RosterOf(c), 2u);
    EXPECT_EQ(HeroCommanderAddHero(b), HeroCommanderGetSlot(b)); // one record a hero

    // The hero leaves the party's list before the registry is told, so that the roster indexes are
    // counted without it.
    PartyCliOnHeroRemove(PARTY, 0, b);
    HeroCommanderRemoveHero(b);
    EXPECT_EQ(SlotOf(b), ~0u);
    EXPECT_FALSE(HeroCommanderGetSlotRecord(1));
    EXPECT_EQ(RosterOf(c), 1u);
    EXPECT_EQ(RosterOf(a), 0u);
    // Only c stood behind b, so only c moves, from 2 to 1. a stays at 0 and is not announced.
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0], std::make_pair(GM_UI_MSG_HERO_ROSTER_MOVED, c));

    Join(d);
    ASSERT_TRUE(HeroCommanderAddHero(d));
    // d takes the lowest free slot, the one b left, yet it comes last in the roster because it
    // joined last.
    EXPECT_EQ(SlotOf(d), 1u);
    EXPECT_EQ(RosterOf(d), 2u);
    EXPECT_EQ(HeroCommanderGetSlotRecord(1)->heroId, d);
    // There are seven slots, 0 to 6, so 7 lies outside the range and gives null.
    EXPECT_FALSE(HeroCommanderGetSlotRecord(7));

    // The records stay sorted by hero id; the walk goes by slot.
    const GmContext* context = GmContextGet();
    for (unsigned i = 1; i < context->commanders.Count(); ++i)
        EXPECT_LT(context->commanders[i - 1].heroId, context->commanders[i].heroId);
    std::vector<uint32_t> walked;
    unsigned index = 0;
    // The call moves index forward by itself and returns null after the last commander.
    while (const GmHeroCommander* commander = HeroCommanderEnum(&index))
        walked.push_back(commander->heroId);
    EXPECT_EQ(walked, (std::vector<uint32_t>{a, d, c}));
}

TEST_F(GmHeroTest, HeroesTheServerDidNotListOrOneTooManyGetNoSlot)
{
    EXPECT_FALSE(HeroCommanderAddHero(123));
    EXPECT_EQ(Logged("is not among the player's heroes"), 1u);
    for (uint32_t hero = 1; hero <= 8; ++hero)
        Join(hero);
    // The heroes are in the party by now but have no commander record until the refresh.
    for (uint32_t hero = 1; hero <= 7; ++hero)
        EXPECT_EQ(SlotOf(hero), ~0u);
    HeroCommanderRefresh();
    for (uint32_t hero = 1; hero <= 7; ++hero)
        EXPECT_EQ(SlotOf(hero), hero - 1);
    EXPECT_EQ(SlotOf(8), ~0u);
    EXPECT_EQ(Logged("one more than the 7"), 1u);
    // Adding the eighth hero directly is refused as well, with a different log line from that of
    // the refresh.
    EXPECT_FALSE(HeroCommanderAddHero(8));
    EXPECT_EQ(Logged("every commander slot is taken"), 1u);
}

TEST_F(GmHeroTest, RefreshFollowsThePartyAndReopensSavedWindows)
{
    Join(10);
    Join(20);
    Join(30);
    HeroCommanderRefresh();
    EXPECT_EQ(SlotOf(30), 2u);
    // Windows of slots 0 and 2 were saved open (preferences 51 and 53);
    // slot 3's preference is 94.
    PrefSetWindowVisible(51, true);
    PrefSetWindowVisible(53, true);
    Heard().clear();
    // The second refresh announces windows saved open even for heroes who already had their slots.
    // Hero 20 is missing because the window of slot 1 was not saved open.
    HeroCommanderRefresh();
    EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, uint32_t>>{{GM_MSG_HERO_SLOT_SHOW, 10},
                                                                   {GM_MSG_HERO_SLOT_SHOW, 30}}));
    EXPECT_EQ(SlotOf(10), 0u);

    // Hero 20 left the party, 40 joined: 40 takes the freed slot, 30 moves up.
    PartyCliOnHeroRemove(PARTY, 0, 20);
    Join(40);
    Join(50);
    PrefSetWindowVisible(94, true);
    Heard().clear();
    HeroCommanderRefresh();
    // The heroes are now 10, 30, 40 and 50. So 30 has roster index 1 while keeping slot 2, and 50
    // gets index 3 and the next free slot, 3.
    EXPECT_EQ(SlotOf(20), ~0u);
    EXPECT_EQ(SlotOf(40), 1u);
    EXPECT_EQ(SlotOf(50), 3u);
    EXPECT_EQ(RosterOf(30), 1u);
    EXPECT_EQ(RosterOf(50), 3u);
    EXPECT_EQ(Heard().size(), 3u); // 10, 30 and 50
    // The fixture's TearDown does not touch these preferences, so the test closes the windows
    // again itself.
    PrefSetWindowVisible(51, false);
    PrefSetWindowVisible(53, false);
    PrefSetWindowVisible(94, false);
}
