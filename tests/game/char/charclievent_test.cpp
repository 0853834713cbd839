// The character client's events and meters, equipment views, buffs, heroes,
// professions, pets, morale and the observer ranking, fed the realm's
// scripts through the client's receive tables.
#include "game/agentview/avrecord.h"
#include "game/char/cli/charcliint.h"
#include "game/char/charclibuff.h"
#include "game/const/programmer/constcostume.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "tools/realm/realmchar.h"
#include "tools/realm/realmscript.h"

#include "base/rtl/rtllog.h"
#include "engine/agent/agentmsg.h"
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CCharclieventUi
{
    uint32_t id;
    std::vector<uint32_t> words;
};

std::vector<CCharclieventUi> s_charclieventUi;

void CharclieventTestOnUi(uint32_t msgId, const void* data, unsigned bytes)
{
    std::vector<uint32_t> words(bytes / 4);
    if (data)
        std::memcpy(words.data(), data, words.size() * 4);
    // The ranking's tokens live only while the message is handled.
    if (msgId == 0x1000010c) {
        struct
        {
            uint32_t count;
            const uint32_t* tokens;
        } ranking;
        std::memcpy(&ranking, data, sizeof(ranking));
        words.assign(ranking.tokens, ranking.tokens + ranking.count);
    }
    s_charclieventUi.push_back({msgId, words});
}

class CharCliEvents : public testing::Test
{
  protected:
    void SetUp() override
    {
        AgentClearAll(false);
        CharCliInit();
        CharCliReset();
        CharCliSatellitesReset();
        AvRecordReset();
        AvRecordClear();
        AgentSetWorldRect(-3000, -3000, 3000, 3000);
        LogRepeatClear();
        m_reader = LogQueueOpen(0);
        s_charclieventUi.clear();
        CharCliSetUiObserver(CharclieventTestOnUi);
    }
    void TearDown() override
    {
        CharCliSetUiObserver(nullptr);
        CharCliSetClientFlags(0);
        LogQueueClose(m_reader);
        AgentClearAll(true);
        CharCliReset();
        CharCliSatellitesReset();
    }

    static void Step(const RealmStep& step)
    {
        uint32_t id;
        std::memcpy(&id, step.bytes.data(), 4);
        for (const MsgRecvRow& row : CHAR_RECV_ROWS)
            if (row.cmds[0] == id) {
                EXPECT_EQ(row.dispatch(step.bytes.data(), nullptr), 1);
                return;
            }
        for (const MsgRecvRow& row : AGENT_RECV_ROWS)
            if (row.cmds[0] == id) {
                EXPECT_EQ(row.dispatch(step.bytes.data(), nullptr), 1);
                AgentAdvanceTime(0);
                return;
            }
        FAIL() << "no handler of " << id;
    }

    static void Send(const std::string& lines)
    {
        std::vector<RealmStep> steps;
        std::string error;
        ASSERT_TRUE(RealmScriptParse(lines, &steps, &error)) << error;
        for (const RealmStep& step : steps)
            Step(step);
    }

    static void Play(const char* script)
    {
        std::vector<RealmStep> steps;
        std::string error;
        ASSERT_TRUE(RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/" + script, &steps, &error))
            << error;
        for (const RealmStep& step : steps)
            if (step.kind == RealmStep::SEND)
                Step(step);
    }

    bool Logged(const std::u16string& text)
    {
        int severity;
        while (const char16_t* line = LogQueueRead(m_reader, &severity))
            m_log.push_back(line);
        for (const std::u16string& line : m_log)
            if (line.find(text) != std::u16string::npos)
                return true;
        return false;
    }

    static bool Recorded(const std::string& call)
    {
        const std::vector<std::string>& calls = AvRecordGet();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    static const CCharclieventUi* Ui(uint32_t id)
    {
        for (const CCharclieventUi& ui : s_charclieventUi)
            if (ui.id == id)
                return &ui;
        return nullptr;
    }

    LogQueueReader* m_reader = nullptr;
    std::vector<std::u16string> m_log;
};

} // namespace

// 0xef with 0x10 zeroes every pool; float event 34 at 0.5 then fills half
// of health. Events 23 and 24 wait for 22's emote and are cleared by it;
// with 26 and 25 both pending, 22 plays sequence A. An agent far above the
// others still gets its meters.
TEST_F(CharCliEvents, MetersAndPendingArguments)
{
    Play("char-event-meters.txt");
    const CharPool* energy = CharCliMeterGetPool(2, CHAR_METER_ENERGY);
    const CharPool* cap = CharCliMeterGetPool(2, CHAR_METER_ENERGY_CAP);
    const CharPool* health = CharCliMeterGetPool(2, CHAR_METER_HEALTH);
    ASSERT_TRUE(energy && cap && health);
    EXPECT_EQ(energy->max, 300.0f);
    EXPECT_EQ(cap->max, 300.0f);
    EXPECT_EQ(health->max, 500.0f);
    EXPECT_EQ(energy->value, 0.0f);
    EXPECT_EQ(energy->rate, 0.0f);
    EXPECT_EQ(health->value, 250.0f);
    EXPECT_EQ(CharCliMeterGetFlags(2), CHAR_METER_FLAG_FROZEN);
    EXPECT_TRUE(Recorded("AvCharPlayEmote 2 100 9 7"));
    EXPECT_TRUE(Recorded("AvCharPlaySequenceA 2 101 3"));
    EXPECT_FALSE(Recorded("AvCharCelebrate 2 101 4"));
    uint32_t args[CHAR_VIEW_EVENT_ARGS];
    CharCliGetViewEventArgs(args);
    EXPECT_EQ(std::count(args, args + CHAR_VIEW_EVENT_ARGS, 0u), long(CHAR_VIEW_EVENT_ARGS));
    ASSERT_TRUE(CharCliMeterGetPool(40000, CHAR_METER_ENERGY));
    EXPECT_EQ(CharCliMeterGetPool(40000, CHAR_METER_ENERGY)->max, 80.0f);
}

// A changed maximum raises the value by the difference (never above it)
// unless the meter is frozen; float fractions above 1 fill the pool; health
// changes are capped and floored.
TEST_F(CharCliEvents, MaximaFractionsAndChanges)
{
    Send("send 0x9e 42 3 100\n"   // 1 -> 100: the value follows to 100
         "send 0xa1 16 3 -0.25\n" // 100 - 25
         "send 0x9e 42 3 200\n"   // + 100
         "send 0xa1 55 3 5.0\n"   // capped at 200
         "send 0xa1 16 3 -9.0\n"  // floored at 0
         "send 0xa1 34 3 1.5\n"); // clamped to the whole
    const CharPool* health = CharCliMeterGetPool(3, CHAR_METER_HEALTH);
    ASSERT_TRUE(health);
    EXPECT_EQ(health->max, 200.0f);
    EXPECT_EQ(health->value, 200.0f);
    EXPECT_TRUE(Recorded("AvCharSetStatValue 3 1 1.000"));
    Send("send 0xa1 16 3 -0.25");
    EXPECT_EQ(CharCliMeterGetValue(3, CHAR_METER_HEALTH), 150.0f);
}

// Without views an event keeps its meters and the event-10 value, and
// nothing else: no appearance word, no pending argument, no view call.
TEST_F(CharCliEvents, AClientWithoutViewsKeepsOnlyMeters)
{
    CharCliSetClientFlags(CHAR_CLIENT_FLAG_SYNTH);
    Send("send 0x9e 0 2 55\n"
         "send 0x9e 23 2 9\n"
         "send 0x9e 41 2 90\n"
         "send 0x9e 10 2 6\n");
    EXPECT_EQ(CharCliAgentGetCompositeData(2), 0u);
    uint32_t args[CHAR_VIEW_EVENT_ARGS];
    CharCliGetViewEventArgs(args);
    EXPECT_EQ(args[0], 0u);
    EXPECT_EQ(CharCliMeterGetPool(2, CHAR_METER_ENERGY)->max, 90.0f);
    EXPECT_EQ(CharCliGetEvent10Value(), 6u);
    EXPECT_TRUE(AvRecordGet().empty());
}

// The nine equipment slots go to their view slots; a bundle in slot 0 and
// its removal are announced; a costume body switches its set's aura on.
TEST_F(CharCliEvents, EquipmentGoesToViewSlots)
{
    ItemCliContext* items = ItemCliGetContext();
    items->items[11].data.type = 6;
    items->items[30].data.fileId = ConstCostumeGetBodyPart(1, 3, 0);
    Play("char-event-equip.txt");
    for (const char* call :
         {"AvCharQueueEquip 1 0 11", "AvCharQueueEquip 1 1 12", "AvCharQueueEquip 1 2 13",
          "AvCharQueueEquip 1 5 14", "AvCharQueueEquip 1 3 15", "AvCharQueueEquip 1 6 16",
          "AvCharQueueEquip 1 4 17", "AvCharQueueUnequip 1 8", "AvCharQueueUnequip 1 0",
          "AvCharSetAura 1 1 1", "AvCharQueueEquip 1 7 30"})
        EXPECT_TRUE(Recorded(call)) << call;
    EXPECT_EQ(CharCliAgentGetProp(1, 3), 14u);
    EXPECT_EQ(CharCliAgentGetProp(1, 7), 30u);
    ASSERT_TRUE(Ui(0x10000031));
    EXPECT_EQ(Ui(0x10000031)->words, (std::vector<uint32_t>{1, 11}));
    ASSERT_TRUE(Ui(0x10000032));
    EXPECT_EQ(Ui(0x10000032)->words, std::vector<uint32_t>{1});
    items->items.clear();
}

// Buffs with their log lines, a hero's activation, level and flag point, a
// pet kept at its first report, professions, and morale kept across the
// agent's removal until the reset.
TEST_F(CharCliEvents, BuffsHeroesPetsProfessionsAndMorale)
{
    Play("char-event-stores.txt");
    EXPECT_TRUE(Logged(u"BuffTargetAdd (agent 6, skill 100, buffId 10): BuffId exists on agent "
                       u"already"));
    unsigned cursor = 0;
    const CharCliBuffTarget* target = CharCliBuffEnumTargets(6, &cursor);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->buffId, 4u);
    EXPECT_EQ(target->duration, 20.0f);
    EXPECT_EQ(CharCliBuffEnumTargets(6, &cursor), nullptr);
    cursor = 0;
    EXPECT_EQ(CharCliBuffEnumSources(5, &cursor), nullptr); // gone with agent 5
    ASSERT_TRUE(Ui(CHAR_UI_MSG_BUFF_SOURCE_ADDED));
    EXPECT_EQ(Ui(CHAR_UI_MSG_BUFF_SOURCE_ADDED)->words[0], 5u);

    const CharCliHeroData* hero = CharCliHeroGetById(4);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->level, 21u);
    EXPECT_EQ(hero->agent, 0u);
    EXPECT_EQ(CharCliHeroGetCount(), 0u);
    // The deactivation announces the record as it was.
    const CCharclieventUi* gone = Ui(0x1000003b);
    ASSERT_TRUE(gone);
    CharCliHeroActive was;
    ASSERT_EQ(gone->words.size() * 4, sizeof(was));
    std::memcpy(&was, gone->words.data(), sizeof(was));
    EXPECT_EQ(was.agent, 7u);
    EXPECT_EQ(was.aiMode, 2u);
    EXPECT_EQ(was.flagX, 100.0f);

    CharCliPet pet;
    ASSERT_TRUE(CharCliAgentGetSummary(8, &pet));
    EXPECT_EQ(std::u16string(pet.name), u"Rex");
    EXPECT_EQ(pet.target, 6u);
    EXPECT_TRUE(Logged(u"PetAdd (agent 8, aiMode 0): Pet already added"));
    ASSERT_TRUE(Ui(0x1000004e));
    EXPECT_EQ(Ui(0x1000004e)->words, (std::vector<uint32_t>{5, 3, 4}));
    EXPECT_EQ(CharCliAgentGetProfPrimary(5), CHAR_PROFESSION_UNKNOWN); // removed with it
    EXPECT_EQ(CharCliMoraleGet(5), 110u);
    CharCliSatellitesReset();
    EXPECT_EQ(CharCliMoraleGet(5), 0u);
}

// Professions answer for an agent that has them, and 11, 11 and 0 without.
TEST_F(CharCliEvents, ProfessionsOfAnAgent)
{
    Send("send 0xb5 9 1\n"
         "send 0xb6 9 3 4 1\n"
         "send 0xb5 9 0x18\n");
    EXPECT_TRUE(Logged(u"OnProfessionSecondaryBits (agent 9, secondaryBits 1): Agent not found"));
    EXPECT_EQ(CharCliAgentGetProfPrimary(9), 3u);
    EXPECT_EQ(CharCliAgentGetProfSecondary(9), 4u);
    EXPECT_EQ(CharCliAgentGetProfUnlocked(9), 0x18u);
    EXPECT_EQ(CharCliProfGetFlag(9), 1u);
    EXPECT_TRUE(CharCliProfHas(9, 4));
    EXPECT_FALSE(CharCliProfHas(9, 5));
    EXPECT_EQ(CharCliAgentGetProfSecondary(10), CHAR_PROFESSION_UNKNOWN);
    EXPECT_EQ(CharCliAgentGetProfUnlocked(10), 0u);
}

// The copy of the player's look: equipment slots 2 to 6 into the hero's
// looks with the colour byte in bits 16 to 23; value 0 clears the looks and
// keeps the name.
TEST_F(CharCliEvents, AHeroCopiesThePlayersLook)
{
    Send("send 0x73 5 15 1 2 100 200 3 0 1 1 2 3 4 5 6 7 8 9 10 \"Koss\"\n"
         "send 0x57 7 \"Alice\"\n"
         "send 0x5a 7\n");
    // The player's own inventory 3 wears item 40 (a type of equipment slot
    // 4) in its equipment bag.
    ASSERT_TRUE(ItemCliInventoryCreate(3, false));
    ASSERT_TRUE(ItemCliBagCreate(3, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
    ItemCliDefinition def;
    def.itemId = 40;
    def.fileId = 0x1234;
    def.type = 16;
    def.byte1 = 0x56;
    def.word1 = 0x789a;
    ItemCliDetails details;
    details.baseName = TextEncodeId(5001);
    ASSERT_TRUE(ItemCliDefine(def, &details, false));
    ASSERT_TRUE(ItemCliItemPut(3, 40, 9, 4));
    CharCliHeroSetLook(5, 1);
    const CharCliHeroData* hero = CharCliHeroGetById(5);
    ASSERT_TRUE(hero);
    EXPECT_EQ(std::u16string(hero->name), u"Alice");
    const uint32_t lookA[5] = {0, 0, 0x561234, 0, 0};
    EXPECT_TRUE(std::equal(lookA, lookA + 5, hero->lookA));
    EXPECT_EQ(hero->lookB[2], 0x789au);
    CharCliHeroSetLook(5, 0);
    EXPECT_EQ(hero->lookA[2], 0u);
    EXPECT_EQ(hero->customLook, 0u);
    EXPECT_EQ(std::u16string(hero->name), u"Alice");
    ItemCliReset();
}

// The ranking: the focus weighs 100, a character within 1,250 units 1 and
// one 1,250.5 away 0.5; teams come most interesting first, are kept in token
// order, and the ranking is repeated every 5 seconds of the server's clock.
TEST_F(CharCliEvents, ObserverRanksTeamsAroundTheFocus)
{
    CharCliObserverRank();
    EXPECT_FALSE(CharCliObserverIsArmed(nullptr)); // no focus: nothing
    EXPECT_EQ(Ui(0x1000010c), nullptr);

    const uint32_t monster[5] = {0, 0, 0, 0, 0x10};
    Step(RealmStepCharMonsterClass(1, monster, 0, 1, u"Guard"));
    // Players of teams 4 (the focus), 3 (far), 2 (at 1,250) and 1 (at
    // 1,250.5), and 99 guards of team 3 beside the focus.
    const struct
    {
        uint32_t agent, team;
        float x;
    } players[] = {{1, 4, 0}, {2, 3, 2900}, {3, 2, 1250}, {4, 1, 1250.5f}};
    for (const auto& p : players) {
        Step(RealmStepCharPlayer(p.agent + 10, p.agent, 0, 0, 0, u"P"));
        Step(
            RealmStepCharCreate(p.agent, CHAR_CLASS_PLAYER_BASE + p.agent + 10, p.x, 0, p.team, 0));
    }
    for (uint32_t agent = 100; agent < 199; ++agent)
        Step(RealmStepCharCreate(agent, CHAR_CLASS_MONSTER_BASE + 1, 10, 0, 3, 0));
    Send("send 0xab 1 1");
    EXPECT_TRUE(Recorded("AvSetControlledAgent 1"));
    EXPECT_TRUE(Recorded("AvSetManualTarget 1"));
    const CCharclieventUi* ranked = Ui(0x1000010c);
    ASSERT_TRUE(ranked);
    EXPECT_EQ(ranked->words, (std::vector<uint32_t>{4, 3, 2, 1}));
    uint32_t teams[4];
    ASSERT_EQ(CharCliObserverGetTeams(teams, 4), 4u);
    EXPECT_EQ(std::vector<uint32_t>(teams, teams + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    uint32_t target = 0;
    ASSERT_TRUE(CharCliObserverIsArmed(&target));
    EXPECT_EQ(target, AgentGetTime() + CHAR_OBSERVER_PERIOD_MS);

    s_charclieventUi.clear();
    Send("send 30 4999");
    EXPECT_EQ(Ui(0x1000010c), nullptr);
    Send("send 30 1");
    EXPECT_NE(Ui(0x1000010c), nullptr);
    EXPECT_TRUE(CharCliObserverIsArmed(nullptr));
}

// Bad values are logged and dropped, and the client keeps what it had.
TEST_F(CharCliEvents, BadValuesAreDropped)
{
    Play("char-event-bad.txt");
    for (const char16_t* logged :
         {u"event 41 on agent 2 with maximum 0", u"event 14 on agent 2 for slot 5",
          u"0x6e: agent 2, equipment slot 9", u"agent id 70000 outside", u"value of no number",
          u"BuffTargetExtendTimed (agent 3, buffId 10): not a timed buff",
          u"HeroActivate (hero 9, agent 7, inventoryId 33, aiMode 1): Hero not in hero pool",
          u"observer focus on agent 77", u"observer focus on marker 5"})
        EXPECT_TRUE(Logged(logged)) << std::string(logged, logged + std::u16string(logged).size());
    EXPECT_EQ(CharCliMeterGetPool(2, CHAR_METER_ENERGY)->max, 1.0f);
    EXPECT_EQ(CharCliMeterGetPool(2, CHAR_METER_HEALTH)->max, 500.0f);
    EXPECT_EQ(CharCliAgentGetEquipItem(2, 0), 0u);
    EXPECT_EQ(CharCliHeroGetCount(), 0u);
    EXPECT_EQ(CharCliObserverGetFocusAgent(), 0u);
}

// 0xa7 starts a sound at the point; a stopped sound's handle is closed when
// the next one arrives, and the reset stops and closes the rest.
TEST_F(CharCliEvents, PositionedSoundsAreClosedOnceStopped)
{
    Send("send 0xa7 10.0 20.0 0 0x10101\n"
         "send 0xa7 10.0 20.0 0 0x10102\n");
    // Without a sound device a sound stops at once.
    EXPECT_EQ(CharCliSoundGetCount(), 1u);
    CharCliSatellitesReset();
    EXPECT_EQ(CharCliSoundGetCount(), 0u);
}
