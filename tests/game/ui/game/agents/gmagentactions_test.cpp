// Core actions: which world actions an agent offers and which one a click
// runs, the menu's order, and the requests the world actions make.
#include "game/ui/game/agents/gmagentactions.h"
#include "game/ui/game/view/gmwalk.h"
#include "tests/game/ui/game/gmmsgtest.h"

namespace {

// Only the four arguments are set. Outpost, statusBit4 and canUseOnAlly stay false from the empty
// initializer, so a case that depends on one of them must switch it on itself.
GmCoreAgentFacts Char(uint32_t relation, uint32_t flags = 0, uint32_t player = 0)
{
    GmCoreAgentFacts f = {};
    f.type = AV_TYPE_CHAR;
    f.relation = relation;
    f.flags = flags;
    f.playerId = player;
    return f;
}

// Builds the mask form in which GmCoreActionChoose reports its offer: Bits({1, 5}) is 2 | 32 = 34.
// An action must stay below 32, the width of the shifted word.
constexpr uint32_t Bits(std::initializer_list<uint32_t> actions)
{
    uint32_t bits = 0;
    for (uint32_t a : actions)
        bits |= 1u << a;
    return bits;
}

} // namespace

TEST(GmCoreChoose, OfferedAndDefaultByTypeRelationAndFlags)
{
    struct Case
    {
        const char* what;
        GmCoreAgentFacts facts;
        uint32_t offered;
        uint32_t chosen;
    };
    GmCoreAgentFacts gadget = {}, item = {}, other = {};
    gadget.type = AV_TYPE_GADGET;
    item.type = AV_TYPE_ITEM;
    other.type = 7;
    GmCoreAgentFacts ally = Char(3), allyWithTool = Char(2);
    allyWithTool.canUseOnAlly = ally.canUseOnAlly = true;
    GmCoreAgentFacts merchant = Char(1, 0, 0), merchantInTown = Char(4);
    merchantInTown.outpost = merchantInTown.statusBit4 = true;
    // A copy that differs in the outpost flag alone, so the two relation 4 rows show that this
    // flag decides whether action 2 is offered and chosen.
    GmCoreAgentFacts notInTown = merchantInTown;
    notInTown.outpost = false;
    // The same flags as the dead character plus a player id. A living player of relation 6 is
    // offered 1, 2 and 4, and here only 1 may remain.
    GmCoreAgentFacts deadPlayer = Char(6, 0x10, 9);
    const Case cases[] = {
        {"gadget", gadget, Bits({1, 5}), 5},
        {"item", item, Bits({1, 3}), 3},
        {"other kind", other, Bits({1}), GM_CORE_WORLD_NONE},
        {"dead character", Char(6, 0x10), Bits({1}), 1},
        {"dead player", deadPlayer, Bits({1}), 1},
        {"no relation", Char(7), Bits({1}), GM_CORE_WORLD_NONE},
        {"relation 3 unarmed", Char(3), Bits({1}), 1},
        {"relation 3 with an allied tool", ally, Bits({0, 1}), 0},
        {"relation 2 with an allied tool", allyWithTool, Bits({0, 1}), 0},
        {"relation 6", Char(6), Bits({1, 2}), 2},
        {"relation 1", merchant, Bits({1}), 1},
        {"relation 4 with bit 4 in an outpost", merchantInTown, Bits({1, 2}), 2},
        {"relation 4 with bit 4 in a game map", notInTown, Bits({1}), 1},
        // Trading: players of any relation but 3.
        {"player of relation 3", Char(3, 0, 9), Bits({1}), 1},
        {"non-player of relation 3", Char(3), Bits({1}), 1},
        {"player of relation 6", Char(6, 0, 9), Bits({1, 2, 4}), 2},
        {"player of relation 1", Char(1, 0, 9), Bits({1, 4}), 1},
    };
    // The checks are EXPECT, not ASSERT, so one failing row doesn't hide the rows after it; the
    // printed text tells which row failed.
    for (const Case& c : cases) {
        uint32_t offered = 0, chosen = 0;
        GmCoreActionChoose(c.facts, &offered, &chosen);
        EXPECT_EQ(offered, c.offered) << c.what;
        EXPECT_EQ(chosen, c.chosen) << c.what;
    }
}

TEST(GmCoreChoose, TheDefaultLeadsThenTheDisplayOrder)
{
    std::vector<uint32_t> list;
    GmCoreActionOrder(Bits({0, 1, 2, 3, 4, 5}), 2, &list);
    // Entries are action numbers plus 24. The default, 2, comes first as 26 and isn't repeated;
    // the others follow as 0, 3, 5, 1, 4.
    EXPECT_EQ(list, (std::vector<uint32_t>{26, 24, 27, 29, 25, 28}));
    list.clear();
    GmCoreActionOrder(Bits({1, 4}), GM_CORE_WORLD_NONE, &list);
    EXPECT_EQ(list, (std::vector<uint32_t>{25, 28}));
}

class GmCoreTest : public GmMsgTest
{
  protected:
    static constexpr uint32_t OTHER = AGENT + 1;
    static constexpr uint32_t GADGET = AGENT + 2;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        // A gadget: an agent of the world with a gadget's view.
        AddAgent(GADGET, 0, 200, 0);
        // AddAgent supplies the agent at x 200, which the walking test expects as its goal. The
        // character view must go before a gadget view takes the same id.
        AvRemoveChar(GADGET);
        AvCreateGadget(GADGET, 4);
        FrameRegisterMessage(m_listener, GM_MSG_TRADE_WITH);
        AvRecordClear();
    }
};

TEST_F(GmCoreTest, ListEndsWithTheAnnounceActionAndIsEmptyForObservers)
{
    std::vector<uint32_t> list;
    GmCoreActionList(GADGET, &list);
    EXPECT_EQ(list, (std::vector<uint32_t>{29, 25, CORE_ACTION_ANNOUNCE}));
    // Without a relation the character is only walked to.
    GmCoreActionList(OTHER, &list);
    EXPECT_EQ(list, (std::vector<uint32_t>{25, CORE_ACTION_ANNOUNCE}));
    // The controlled character itself: announcing only.
    GmCoreActionList(AGENT, &list);
    EXPECT_EQ(list, (std::vector<uint32_t>{CORE_ACTION_ANNOUNCE}));
    // No agent has this id. The list still holds the announce action from the call before, so the
    // check also shows that old entries are dropped.
    GmCoreActionList(AGENT + 50, &list);
    EXPECT_TRUE(list.empty());
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
    GmCoreActionList(GADGET, &list);
    EXPECT_TRUE(list.empty());
    // Observing empties the list but not the default: the gadget still answers action 5.
    EXPECT_EQ(GmCoreActionGetDefault(GADGET), 5u);
    EXPECT_EQ(GmCoreActionGetDefault(OTHER), GM_CORE_WORLD_NONE);
}

TEST_F(GmCoreTest, WorldActionsWalkToThingsAndTradeThroughTheView)
{
    // World action 1 walks to what is no living character, through the
    // walking input: its goal is the gadget's point.
    static std::vector<AgentPoint> s_goals;
    // The replaced service captures nothing and therefore records into a static vector, which has
    // to be emptied before use.
    s_goals.clear();
    // A copy of the current services with one entry replaced, so the rest of the walking input
    // keeps its own procedures.
    GmWalkServices walk = *GmWalkGetServices();
    walk.walkToPoint = [](const AgentPoint& goal) { s_goals.push_back(goal); };
    const GmWalkServices* previous = GmWalkSetServices(&walk);
    GmWalkBegin(PLAYER);
    GmCoreActionRunWorld(1, GADGET, false);
    GmWalkEnd();
    // The services point at a local variable, so they are put back before the ASSERT below, which
    // would leave the function early on failure.
    GmWalkSetServices(previous);
    ASSERT_EQ(s_goals.size(), 1u);
    EXPECT_EQ(s_goals[0].x, 200.0f);
    EXPECT_EQ(s_goals[0].y, 0.0f);
    // Trading is the game view's request.
    GmCoreActionRunWorld(4, OTHER, false);
    EXPECT_EQ(Heard(GM_MSG_TRADE_WITH), 1u);
}

TEST_F(GmCoreTest, AChosenActionOnAnAgentThatLeftIsDropped)
{
    // The trade action in its list form, for an agent that doesn't exist. The run must end in one
    // log line and no broadcast.
    GmCoreActionRun(CORE_ACTION_WORLD_FIRST + 4, AGENT + 50);
    EXPECT_EQ(Heard(GM_MSG_TRADE_WITH), 0u);
    EXPECT_EQ(Logged("which is gone"), 1u);
}
