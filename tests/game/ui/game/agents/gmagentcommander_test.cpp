// The hero and pet commanders and the hero roster in the game view, with
// the player's party, heroes and pets as the character and party clients
// keep them; the commands go out on the game channel.
#include "game/ui/game/agents/gmagentcommander.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlprogress.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charclieventint.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliprofint.h"
#include "game/char/cli/charcliskillint.h"
#include "game/item/itemcli.h"
#include "game/party/partycli.h"
#include "game/party/partycliint.h"
#include "game/party/partyclireset.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/hud/gmbars.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/agents/gmhero.h"
#include "game/ui/game/agents/gmheroroster.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/party/party.h"
#include "tests/game/ui/game/gmmsgtest.h"

// The tests play the server by calling the clients' receive handlers with hand-built records whose
// first word is the message id. They then read what the buttons show through State and what was
// requested through Sent. Each Sent call returns just the records since the one before, so a test
// must collect them after each step it checks.
class GmCommanderTest : public GmMsgTest
{
  protected:
    static constexpr uint32_t PARTY = 3;
    static constexpr uint32_t HERO = 30, HERO_2 = 31, PET = 40;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->agent = AGENT;
        // The party is described between start and end and then named as the player's own. The
        // view is created next and the hero added last, since ActivateHero enters it in this
        // party, so the view learns of the hero while already running.
        PartyCliOnDescribeStart(PARTY);
        PartyCliOnPlayerAdd(PARTY, PLAYER, 0);
        PartyCliOnDescribeEnd(PARTY);
        PartyCliOnOwnParty(PARTY, 1);
        Create();
        AddHero(HERO, 4);
    }
    void TearDown() override
    {
        // The view goes first, while the party and character data that its frames show still
        // exist. The Step after it lets pending frame work finish before those clients are reset.
        if (m_view)
            FrameDestroy(m_view);
        m_view = 0;
        Step();
        PartyCliReset();
        CharCliSatellitesReset();
        CharCliReset();
        GmMsgTest::TearDown();
    }

    // A hero whose agent is one of the character client's characters (of
    // a class the server named), which can carry a bundle.
    void AddCharacterHero(uint32_t agent, uint32_t hero)
    {
        const uint32_t CLASS = 2;
        // The class is named before the create record arrives, because the record's creationKey
        // refers to it as CHAR_CLASS_MONSTER_BASE + CLASS.
        CharCliMonsterAt(CharCliContextGet(), CLASS, 0x55)->codedName = TextEncodeId(704);
        AgentMsgCreate m = {};
        m.id = AGENT_MSG_CREATE;
        m.agent = agent;
        m.creationKey = CHAR_CLASS_MONSTER_BASE + CLASS;
        m.agentDef = ZV_AGENTDEF_CHAR;
        m.x = m.y = 50;
        m.dx = m.facing = m.moveSpeed = 1;
        m.maxSpeed = 200;
        // These two fields carry the bits of a float in an integer. A plain assignment would store
        // the integer 20 instead of the pattern of 20.0f.
        m.boundingRadiusBits = m.teamRadiusBits = std::bit_cast<uint32_t>(20.0f);
        m.pointTime = AgentGetTime();
        m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
        // The record is handed to the receive table's own row for AGENT_MSG_CREATE, so it takes
        // the path of a received message rather than a shortcut into one client.
        for (unsigned i = 0; i < AGENT_RECV_ROW_COUNT; ++i)
            if (AGENT_RECV_ROWS[i].cmds[0] == AGENT_MSG_CREATE)
                AGENT_RECV_ROWS[i].dispatch(&m, nullptr);
        AvCreatePlayerChar(agent, 1, PLAYER);
        ActivateHero(agent, hero);
    }
    void AddHero(uint32_t agent, uint32_t hero)
    {
        AddAgent(agent, PLAYER, 50, 50);
        ActivateHero(agent, hero);
    }
    // The steps build on each other: the first record brings the hero's data, the second ties the
    // hero number to an agent, and the last call puts that agent into the party under PLAYER.
    void ActivateHero(uint32_t agent, uint32_t hero)
    {
        const uint32_t add[9] = {0x72, hero, 20, 1, 2, 100, 200, 3, 0};
        CharCliOnHeroDataAdd(add, nullptr);
        const uint32_t activate[5] = {0x71, hero, agent, 33, 1};
        CharCliOnHeroActivate(activate, nullptr);
        PartyCliOnHeroAdd(PARTY, PLAYER, agent, hero, 0);
    }
    static void AddPet(uint32_t pet, uint32_t owner, uint32_t aiMode)
    {
        // The struct mirrors the record's layout. The name has a fixed length, with zeros after
        // the text, so the three words behind it keep their places however short the name is.
        struct
        {
            uint32_t id, agent, owner;
            char16_t name[CHAR_PET_NAME_CHARS];
            uint32_t value1, value2, aiMode;
        } rec = {0xb1, pet, owner, u"Rex", 0, 0, aiMode};
        CharCliOnPetAdd(&rec, nullptr);
    }
    // Both reports have the same three words, but with mode set the last one is an AI mode and not
    // an agent. Report(HERO, 2, true) sends {0x61, 30, 2}, while Report(HERO, AGENT + 1) sends
    // 0x62 with the locked target.
    static void Report(uint32_t agent, uint32_t target, bool mode = false)
    {
        const uint32_t rec[3] = {mode ? 0x61u : 0x62u, agent, target};
        if (mode)
            CharCliOnAiMode(rec, nullptr);
        else
            CharCliOnAiTarget(rec, nullptr);
    }
    // The broadcast comes last, so that buttons which look again on hearing it find both the new
    // relation and the new selection. Relation 3 counts as a foe here, relation 1 does not.
    static void Target(uint32_t agent, uint32_t relation)
    {
        AvCharSetRelation(agent, relation);
        AvSetManualTarget(agent);
        FrameBroadcastMessage(0x10000020, nullptr, nullptr);
    }
    static AgentCommanderButtonState State(uint32_t button)
    {
        // The fallback of 99 lies outside the images and texts the tests expect, so a frame that
        // doesn't answer can't pass for one that does.
        return FrameAsk<AgentCommanderButtonState>(button, AGENT_COMMANDER_MSG_GET_STATE,
                                                   {99, 99, false});
    }
    // Goes straight to the button without any hit test, so the button need not be laid out or
    // uncovered. The mouse test below covers the way through the pointer.
    static void Click(uint32_t button)
    {
        FrameSendMessage(button, AGENT_COMMANDER_MSG_CLICK, nullptr, nullptr);
    }
    // The agent must be a hero that holds a commander slot, since the slot is read without a
    // check. Its index selects the dialog: slot 0 is GM_DLG_AGENT_COMMANDER_0 itself.
    uint32_t OpenHero(uint32_t agent)
    {
        FrameBroadcastMessage(GM_MSG_HERO_SLOT_SHOW, &agent, nullptr);
        return Dialog(GM_DLG_AGENT_COMMANDER_0 + HeroCommanderGetSlot(agent)->slotIndex);
    }
};

TEST_F(GmCommanderTest, TheTargetButtonLocksAndReleasesTheHero)
{
    Listen(AGENT_COMMANDER_UI_MSG_OPENED);
    const uint32_t window = OpenHero(HERO);
    ASSERT_TRUE(window);
    EXPECT_EQ(Heard(AGENT_COMMANDER_UI_MSG_OPENED), 1u);
    FrameSendMessage(window, AGENT_COMMANDER_MSG_SET_AGENT, const_cast<uint32_t*>(&HERO), nullptr);
    EXPECT_EQ(Heard(AGENT_COMMANDER_UI_MSG_OPENED), 1u); // the same agent again: nothing
    EXPECT_EQ(State(window).tipText, 50497u);

    const uint32_t button = FrameGetChild(window, AGENT_COMMANDER_CHILD_TARGET);
    EXPECT_FALSE(State(button).enabled);
    EXPECT_EQ(State(button).image, AGENT_COMMANDER_TARGET_DISABLED);
    EXPECT_EQ(State(button).tipText, 56287u);
    Target(AGENT + 1, 1); // not a foe
    EXPECT_FALSE(State(button).enabled);
    Target(AGENT + 1, 3);
    EXPECT_EQ(State(button).image, AGENT_COMMANDER_TARGET_NONE);
    EXPECT_EQ(State(button).tipText, 56285u);
    // The click only sends the request. The image turns to locked when the server's report
    // arrives, not before.
    Click(button);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x14, HERO, AGENT + 1}}));

    // Once the server reports the lock, a click releases it, whatever is
    // selected now.
    Report(HERO, AGENT + 1);
    EXPECT_EQ(State(button).image, AGENT_COMMANDER_TARGET_LOCKED);
    EXPECT_EQ(State(button).tipText, 56286u);
    Target(AGENT, 2);
    Click(button);
    // A release is the same record as a lock, with 0 as the target.
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x14, HERO, 0}}));

    // In an outpost the button rests.
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    // The map was changed directly in the context, which tells nobody. The broadcast makes the
    // button look again.
    FrameBroadcastMessage(0x10000020, nullptr, nullptr);
    EXPECT_FALSE(State(button).enabled);
    EXPECT_EQ(State(button).tipText, 56288u);
    Click(button);
    EXPECT_TRUE(Sent().empty());
}

// A hero with a bundle in hand: the target button drops it, whatever is
// targeted, and goes back to locking once the server reports it dropped.
TEST_F(GmCommanderTest, TheTargetButtonDropsTheHerosBundle)
{
    const uint32_t BUNDLE = 77, CARRIER = 33;
    // The item gets its type before the equip record names it, as the button has to tell a bundle
    // from other things in the hand.
    ItemCliGetContext()->items[BUNDLE].data.type = 6;
    AddCharacterHero(CARRIER, 6);
    // Makes sure that the create record really produced a character, which the equip records below
    // need.
    ASSERT_TRUE(CharCliCharGet(CARRIER));
    const uint32_t window = OpenHero(CARRIER);
    ASSERT_TRUE(window);
    const uint32_t button = FrameGetChild(window, AGENT_COMMANDER_CHILD_TARGET);
    const uint32_t pick[4] = {0x6e, CARRIER, 0, BUNDLE};
    CharCliOnEquip(pick, nullptr);
    EXPECT_TRUE(State(button).enabled);
    EXPECT_EQ(State(button).image, AGENT_COMMANDER_TARGET_BUNDLE);
    EXPECT_EQ(State(button).tipText, 57912u);
    Target(AGENT + 1, 3);
    EXPECT_EQ(State(button).image, AGENT_COMMANDER_TARGET_BUNDLE);
    Click(button);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x15, CARRIER}}));

    // The equip record again, with item 0 for an empty hand.
    const uint32_t drop[4] = {0x6e, CARRIER, 0, 0};
    CharCliOnEquip(drop, nullptr);
    // The foe selected while the bundle was held is still the target, so the button is ready to
    // lock at once and the next click names AGENT + 1.
    EXPECT_EQ(State(button).image, AGENT_COMMANDER_TARGET_NONE);
    EXPECT_EQ(State(button).tipText, 56285u);
    Click(button);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x14, CARRIER, AGENT + 1}}));
    ItemCliGetContext()->items.clear();
}

TEST_F(GmCommanderTest, AiButtonsFollowTheServersModeAndTitlesNameNonHeroes)
{
    const uint32_t window = OpenHero(HERO);
    ASSERT_TRUE(window);
    const uint32_t buttons[3] = {FrameGetChild(window, 0), FrameGetChild(window, 1),
                                 FrameGetChild(window, 2)};
    // The image is twice the mode, plus one while the mode is active: mode 1 shows 3 when active
    // and 2 otherwise, mode 2 shows 5 or 4.
    EXPECT_EQ(State(buttons[1]).image, 3u); // mode 1, active
    EXPECT_EQ(State(buttons[2]).image, 4u);
    EXPECT_EQ(State(buttons[0]).tipText, 44156u);
    Click(buttons[2]);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x13, HERO, 2}}));
    EXPECT_EQ(State(buttons[2]).image, 4u); // until the server says so
    Report(HERO, 2, true);
    EXPECT_EQ(State(buttons[2]).image, 5u);
    EXPECT_EQ(State(buttons[1]).image, 2u);

    // Another player's character, and a hero that holds no commander slot,
    // get the plain title.
    for (const uint32_t agent : {AGENT + 1, HERO_2}) {
        if (agent == HERO_2) {
            AddAgent(HERO_2, PLAYER, 60, 60);
            const uint32_t add[9] = {0x72, 5, 20, 1, 2, 100, 200, 3, 0};
            CharCliOnHeroDataAdd(add, nullptr);
            // Unlike ActivateHero, this record ends in 0 and no party entry follows. The hero is
            // the player's but gets no commander slot, so OpenHero can't be used for it and the
            // open window is switched over instead.
            const uint32_t activate[5] = {0x71, 5, HERO_2, 34, 0};
            CharCliOnHeroActivate(activate, nullptr);
        }
        uint32_t id = agent;
        FrameSendMessage(window, AGENT_COMMANDER_MSG_SET_AGENT, &id, nullptr);
        EXPECT_EQ(State(window).tipText, 44155u) << agent;
        Click(buttons[0]);
        // The plain title doesn't decide who may be commanded: the click still sends a mode for
        // the player's own hero without a slot, and nothing for another player's character.
        EXPECT_EQ(Sent().size(), agent == HERO_2 ? 1u : 0u);
    }
}

// The mouse presses the commanders' picture buttons as a click does; a pet
// button the player cannot use takes no press from it.
TEST_F(GmCommanderTest, AMouseClickPressesTheButtonsButNotADisabledPetButton)
{
    const auto clickOn = [this](uint32_t button) {
        // The layout has to be settled before the rectangle is read, or the pointer would be aimed
        // at an old place.
        Step();
        const FrameRect r = FrameGetVisibleRect(button);
        const FramePoint screen = FrameGetScreenSize();
        // Mouse events take positions as fractions of the screen. A button from 100 to 140 on a
        // screen 800 wide gives 240 / 2 / 800 = 0.15.
        const float x = (r.left + r.right) / 2 / screen.x, y = (r.bottom + r.top) / 2 / screen.y;
        FrameOnMouseMove(FrameMouseEvent{0, 0, x, y, 0, 0});
        FrameOnMouseDown(FrameMouseEvent{0, 0, x, y, 1, 0});
        FrameOnMouseUp(FrameMouseEvent{0, 0, x, y, 0, 0});
    };
    const uint32_t window = OpenHero(HERO);
    ASSERT_TRUE(window);
    clickOn(FrameGetChild(window, AGENT_COMMANDER_CHILD_AI_FIRST + 2));
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x13, HERO, 2}}));
    // A commander left open could lie over the pet's window and take the presses meant for it.
    FrameClose(window);

    AddPet(PET, AGENT, 2);
    FrameBroadcastMessage(0x100001ad, const_cast<uint32_t*>(&PET), nullptr);
    const uint32_t pet = Dialog(GM_DLG_PET_COMMANDER_PLAYER);
    ASSERT_TRUE(pet);
    const uint32_t attack = FrameGetChild(pet, PET_COMMANDER_CHILD_MODE_FIRST);
    ASSERT_FALSE(State(attack).enabled); // nothing to attack
    clickOn(attack);
    EXPECT_TRUE(Sent().empty());
    // The pet's mode buttons follow one another from mode 0, the attack, so this is mode 1.
    // Choosing it sends a release of the target before the mode, even though no target was locked.
    clickOn(FrameGetChild(pet, PET_COMMANDER_CHILD_MODE_FIRST + 1));
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x14, PET, 0}, {0x13, PET, 1}}));
}

// The commander's bars and effect rows show its hero: the health and energy
// bars filled from the hero's view, the skill bar holding the hero's skills
// as the server loaded them; the pet commander's bar shows the pet.
TEST_F(GmCommanderTest, TheBarsShowTheCommandedAgent)
{
    // {id, agent, count, 8 skills, count, 8 copies, flag}
    uint32_t load[21] = {0xd9, HERO, 2, 1, 21};
    // The words run 0 id, 1 agent, 2 count, 3 to 10 skills, 11 count, 12 to 19 copies, 20 flag.
    // The initializer fills two skills, 1 and 21, and leaves the other places zero.
    load[20] = 1;
    CharCliOnSkillBarLoad(load, nullptr);
    const uint32_t window = OpenHero(HERO);
    ASSERT_TRUE(window);
    Step();
    for (const auto& [code, bar] :
         {std::pair{uint32_t(AGENT_COMMANDER_CHILD_HEALTH), uint32_t(AGENT_STATUS_CHILD_HEALTH)},
          std::pair{uint32_t(AGENT_COMMANDER_CHILD_ENERGY), uint32_t(AGENT_STATUS_CHILD_ENERGY)}}) {
        const uint32_t fill = FrameGetChild(FrameGetChild(window, code), bar);
        ASSERT_TRUE(fill) << code;
        // A current value equal to the whole range means a full bar.
        EXPECT_EQ(CtlProgressGetCurrent(fill), AGENT_STATUS_BAR_RANGE) << code;
    }
    const uint32_t skills = FrameGetChild(window, AGENT_COMMANDER_CHILD_SKILL_BAR);
    // The third slot was not loaded and must answer 0. The fallback of 99 keeps an empty slot
    // apart from a frame that gives no answer.
    const uint32_t expected[3] = {1, 21, 0};
    for (uint32_t slot = 0; slot < 3; ++slot) {
        const uint32_t skill =
            FrameAsk<uint32_t>(FrameGetChild(FrameGetChild(skills, slot), SKILL_SLOT_CHILD_IMAGE),
                               GM_CTL_SKILL_IMAGE_MSG_GET_SKILL, 99);
        EXPECT_EQ(skill, expected[slot]) << slot;
    }

    // The other tests add a pet as a record only. Here it also needs an agent in the world,
    // because its health bar has to be filled from something.
    AddAgent(PET, PLAYER, 70, 70);
    AddPet(PET, AGENT, 1);
    FrameBroadcastMessage(0x100001ad, const_cast<uint32_t*>(&PET), nullptr);
    const uint32_t petWindow = Dialog(GM_DLG_PET_COMMANDER_PLAYER);
    ASSERT_TRUE(petWindow);
    Step();
    const uint32_t petHealth =
        FrameGetChild(FrameGetChild(petWindow, PET_COMMANDER_CHILD_BAR), AGENT_STATUS_CHILD_HEALTH);
    ASSERT_TRUE(petHealth);
    EXPECT_EQ(CtlProgressGetCurrent(petHealth), AGENT_STATUS_BAR_RANGE);
}

TEST_F(GmCommanderTest, ThePetsAttackButtonLocksReleasesAndRestoresTheMode)
{
    Listen(0x100001ae);
    AddPet(PET, AGENT, 2);
    // A pet belonging to the hero, which gets a window of its own beside that of the player's pet.
    AddPet(PET + 1, HERO, 1);
    FrameBroadcastMessage(0x100001ad, const_cast<uint32_t*>(&PET), nullptr);
    uint32_t heroPet = PET + 1;
    FrameBroadcastMessage(0x100001ad, &heroPet, nullptr);
    const uint32_t window = Dialog(GM_DLG_PET_COMMANDER_PLAYER);
    ASSERT_TRUE(window);
    EXPECT_TRUE(Dialog(GM_DLG_PET_COMMANDER_HERO_0));
    EXPECT_EQ(Heard(0x100001ae), 2u);
    // Asks whether a commander is open for this pet. The fallback is 0, so 1 can only come from a
    // frame that answered.
    const uint32_t open = FrameBroadcastAsk<uint32_t>(0x100001ac, 0, &heroPet);
    EXPECT_EQ(open, 1u);

    const uint32_t attack = FrameGetChild(window, PET_COMMANDER_CHILD_MODE_FIRST);
    const uint32_t stand = FrameGetChild(window, PET_COMMANDER_CHILD_MODE_FIRST + 2);
    EXPECT_EQ(State(stand).image, 5u);
    Target(AGENT + 1, 3);
    EXPECT_EQ(State(attack).tipText, 56285u);
    Click(attack);
    // The attack takes two records in this order, first the target and then mode 0.
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x14, PET, AGENT + 1}, {0x13, PET, 0}}));
    // No report was played in between: the pet's button shows the lock right after the click,
    // whereas the hero's target button waits for the server.
    EXPECT_EQ(State(attack).image, 1u);
    EXPECT_EQ(State(attack).tipText, 56286u);
    // A mode report while locked changes nothing shown.
    Report(PET, 1, true);
    EXPECT_EQ(State(attack).image, 1u);
    // The same target again releases it, back to the mode it had.
    Click(attack);
    // The mode restored is 2, which the pet had before the lock, and not the 1 that was reported
    // during it.
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x14, PET, 0}, {0x13, PET, 2}}));
    EXPECT_EQ(State(stand).image, 5u);
    EXPECT_EQ(State(attack).image, 0u);

    // A removed pet takes its window with it.
    const uint32_t remove[2] = {0xb2, PET};
    CharCliOnPetRemove(remove, nullptr);
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_PET_COMMANDER_PLAYER));
}

TEST_F(GmCommanderTest, RostersShareOneSelectionAndPadToEight)
{
    AddHero(HERO_2, 5);
    const uint32_t a = FrameCreate(m_view, 0, 500, PosseRosterProc, nullptr, u"RosterA");
    const uint32_t b = FrameCreate(m_view, 0, 501, PosseRosterProc, nullptr, u"RosterB");
    auto selected = [](uint32_t roster) {
        return FrameAsk<uint32_t>(roster, POSSE_ROSTER_MSG_GET_SELECTED);
    };
    auto color = [](uint32_t roster, uint32_t code) {
        // Packs the color as 0xAARRGGBB to match the POSSE_COLOR constants: alpha 255 with 1, 2, 3
        // gives 0xff010203.
        const GmDollColor c =
            FrameAsk<GmDollColor>(FrameGetChild(roster, code), AGENT_DOLL_MSG_GET_BACKGROUND);
        return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    };
    EXPECT_EQ(selected(a), AGENT);
    // Dolls of agents are found by agent id, the empty places by small codes from 0. Three agents
    // leave 8 - 3 = 5 empty places, codes 0 to 4, so 4 exists and 5 doesn't.
    for (uint32_t code : {CHILD_DOLL_AGENT_FIRST + AGENT, CHILD_DOLL_AGENT_FIRST + HERO,
                          CHILD_DOLL_AGENT_FIRST + HERO_2, 4u})
        EXPECT_TRUE(FrameGetChild(a, code)) << code;
    EXPECT_FALSE(FrameGetChild(a, 5));

    uint32_t hero = HERO;
    FrameSendMessage(a, POSSE_ROSTER_MSG_SELECT, &hero, nullptr);
    // The choice was sent to the first roster and is read from the second.
    EXPECT_EQ(selected(b), HERO);
    EXPECT_EQ(color(b, CHILD_DOLL_AGENT_FIRST + HERO), POSSE_COLOR_SELECTED);
    EXPECT_EQ(color(b, CHILD_DOLL_AGENT_FIRST + AGENT), POSSE_COLOR_AGENT);

    // The selected hero leaves: the player's character is selected.
    PartyCliOnHeroRemove(PARTY, PLAYER, HERO);
    EXPECT_FALSE(FrameGetChild(a, CHILD_DOLL_AGENT_FIRST + HERO));
    EXPECT_EQ(selected(a), AGENT);
    EXPECT_EQ(selected(b), AGENT);
    // With two agents left there are six empty places, so code 5 now exists.
    EXPECT_TRUE(FrameGetChild(a, 5));

    // The width is shared among eight dolls, with 45 as the limit and 0 as the floor: 300 / 8 =
    // 37.5, 500 / 8 = 62.5 is cut to 45, and -5 gives 0.
    for (const auto& [width, doll] :
         std::vector<std::pair<float, float>>{{300, 37.5f}, {500, 45}, {-5, 0}}) {
        const PosseRosterSize size = PosseRosterMeasure(width, 8);
        EXPECT_FLOAT_EQ(size.doll, doll) << width;
        EXPECT_FLOAT_EQ(size.doll * 1.5f, doll * 1.5f);
    }
    FrameSetRect(a, FramePoint{0, 0}, FramePoint{300, 100});
    Step();
    FramePoint size{0, 0};
    FrameGetGeometry(FrameGetChild(a, CHILD_DOLL_AGENT_FIRST + AGENT), nullptr, &size, nullptr,
                     nullptr);
    EXPECT_FLOAT_EQ(size.x, 37.5f);
    // The height is one and a half times the width, 37.5 * 1.5 = 56.25, and doesn't stretch to the
    // roster's 100.
    EXPECT_FLOAT_EQ(size.y, 56.25f);
    FrameDestroy(a);
    FrameDestroy(b);
}

TEST_F(GmCommanderTest, TheActionMenuListsTheMasksActionsAndReportsTheChosenOne)
{
    // The owner's procedure captures nothing, so its record and its switch are static. Both are
    // set anew because statics outlive a single run of the test.
    static std::vector<uint32_t> s_chosen;
    static bool s_dropChooser;
    s_chosen.clear();
    s_dropChooser = false;
    const uint32_t owner = FrameCreate(
        0, 0, 902,
        [](const FrameMsgHdr* hdr, void* msg, void* out) -> int32_t {
            if (hdr->msgId == FRAME_MSG_NOTIFY) {
                const auto* rec = static_cast<const FrameNotifyRec*>(msg);
                if (rec->notifyId == CHAR_ACTION_NOTIFY_CHOSEN) {
                    s_chosen.push_back(uint32_t(rec->param));
                    // Destroys the sender while it is still inside its own notification, the
                    // hardest moment for the button's code.
                    if (s_dropChooser)
                        FrameDestroy(rec->childId);
                }
                return 0;
            }
            return FrameCallBaseProc(hdr, msg, out);
        },
        nullptr, u"Owner");
    const FramePoint screen = FrameGetScreenSize();
    FrameSetRect(owner, FramePoint{0, 0}, screen);
    // A press and release in the middle of the screen, where the button lies.
    auto press = [this](uint32_t button) {
        FrameSetRect(button, FramePoint{0, 0}, FrameGetScreenSize());
        Step();
        FrameOnMouseMove(FrameMouseEvent{0, 0, 0.5f, 0.5f, 0, 0});
        FrameOnMouseDown(FrameMouseEvent{0, 0, 0.5f, 0.5f, 1, 0});
    };
    // An empty mask, so pressing opens no menu at all.
    CharActionCreate none{0, 0, u"Ann"};
    const uint32_t idle = FrameCreate(owner, 0, 1, CharActionProc, &none, nullptr);
    press(idle);
    FrameOnMouseUp(FrameMouseEvent{0, 0, 0.5f, 0.5f, 0, 0});
    EXPECT_FALSE(FrameGetChild(idle, CHAR_ACTION_CHILD_MENU));
    FrameDestroy(idle);

    // The mask has bits 0, 2 and 5 set, the same three actions the menu must list further down.
    CharActionCreate some{0, 0b100101, u"Ann"};
    const uint32_t button = FrameCreate(owner, 0, 2, CharActionProc, &some, nullptr);
    press(button);
    // A release without a move of four units chooses nothing.
    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.5f, 0.5f, 1, 0});
    FrameOnMouseUp(FrameMouseEvent{0, 0, 0.5f, 0.5f, 0, 0});
    EXPECT_TRUE(s_chosen.empty());
    // The menu has outlived the release that chose nothing, so an entry can still be chosen.
    const uint32_t menu = FrameGetChild(button, CHAR_ACTION_CHILD_MENU);
    ASSERT_TRUE(menu);
    std::vector<uint32_t> listed;
    for (uint32_t action = 0; action < CHAR_ACTIONS; ++action)
        if (CtlFrameListGetItemFrameId(menu, action))
            listed.push_back(action);
    EXPECT_EQ(listed, (std::vector<uint32_t>{0, 2, 5}));
    FrameSendMessage(CtlFrameListGetItemFrameId(menu, 2), CHAR_ACTION_ENTRY_MSG_CHOOSE, nullptr,
                     nullptr);
    EXPECT_EQ(s_chosen, (std::vector<uint32_t>{2}));
    // The menu is looked for only after a step, which gives its closing time to take effect.
    Step();
    EXPECT_FALSE(FrameGetChild(button, CHAR_ACTION_CHILD_MENU));

    // An owner may destroy the button in its answer to the choice.
    press(button);
    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.5f, 0.5f, 1, 0});
    FrameOnMouseUp(FrameMouseEvent{0, 0, 0.5f, 0.5f, 0, 0});
    // The first menu is gone, so its handle can't be reused and the new one is looked up.
    const uint32_t again = FrameGetChild(button, CHAR_ACTION_CHILD_MENU);
    ASSERT_TRUE(again);
    s_dropChooser = true;
    FrameSendMessage(CtlFrameListGetItemFrameId(again, 5), CHAR_ACTION_ENTRY_MSG_CHOOSE, nullptr,
                     nullptr);
    // The choice reached the owner before the button was destroyed, so 5 stands after the earlier
    // 2.
    EXPECT_EQ(s_chosen, (std::vector<uint32_t>{2, 5}));
    Step();
    EXPECT_FALSE(FrameIsValid(button));
    FrameDestroy(owner);
}

TEST_F(GmCommanderTest, ThePartyRosterAsksTheOpenCommandersAndChecksTheirButtons)
{
    AddPet(PET, AGENT, 2);
    // The pet must also be a minion of the party to get an entry in the roster's list of agents.
    PartyCliMinionAdd(PARTY, PET);
    // Both commanders are open before the roster exists. It can't have heard them open, so checked
    // buttons show that it asked for their state.
    ASSERT_TRUE(OpenHero(HERO));
    FrameBroadcastMessage(0x100001ad, const_cast<uint32_t*>(&PET), nullptr);
    ASSERT_TRUE(Dialog(GM_DLG_PET_COMMANDER_PLAYER));

    static uint32_t s_ownParty = 0;
    const uint32_t roster =
        FrameCreate(m_view, 0, 0x7001, PartyRosterProc, &s_ownParty, u"CommanderRoster");
    const uint32_t player =
        CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS), PLAYER);
    // A hero's entry is a child of its player's entry, found by agent id plus an offset, while the
    // pet stands in a separate list under its plain agent id.
    const uint32_t hero = FrameGetChild(player, HERO + PT_PLAYER_CHILD_HERO_FIRST);
    const uint32_t pet =
        CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS), PET);
    ASSERT_TRUE(hero && pet);
    EXPECT_TRUE(CtlBtnGetChecked(FrameGetChild(hero, PT_ENTRY_CHILD_COMMANDER)));
    EXPECT_TRUE(CtlBtnGetChecked(FrameGetChild(pet, PT_ENTRY_CHILD_COMMANDER)));

    // Closed, the hero's commander opens again from the entry's button.
    const unsigned dialog = GM_DLG_AGENT_COMMANDER_0 + HeroCommanderGetSlot(HERO)->slotIndex;
    FrameClose(Dialog(dialog));
    Step();
    ASSERT_FALSE(Dialog(dialog));
    EXPECT_FALSE(CtlBtnGetChecked(FrameGetChild(hero, PT_ENTRY_CHILD_COMMANDER)));
    FrameSendMessage(FrameGetChild(hero, PT_ENTRY_CHILD_COMMANDER), CTLBTN_MSG_CLICK, nullptr,
                     nullptr);
    Step();
    EXPECT_TRUE(Dialog(dialog));
    FrameDestroy(roster);
}
