// The deck builder in the game view: which skills its list offers the
// character and a hero, the secondary professions offered (a hero's with its
// gender marker), the list position each agent keeps in the game-UI context,
// and the drag answer that takes a bar skill off the bar.
#include "game/ui/game/windows/gmdeckbuilder.h"

#include "base/rtl/bitarray.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/frame/frrecord.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/account/accountunlock.h"
#include "game/char/charclihero.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliprofint.h"
#include "game/char/cli/charcliskillint.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/templates/tplwindows.h"
#include "game/ui/uiskillenv.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uitext.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <string>
#include <vector>

namespace {

// The first skills of the table that match.
template <typename Pred>
std::vector<uint32_t> DeckTestSkills(unsigned count, Pred pred)
{
    std::vector<uint32_t> found;
    for (uint32_t id = 1; id < SKILLS && found.size() < count; ++id)
        if (const ConstSkill* row = ConstSkillGet(id); row && pred(*row))
            found.push_back(id);
    return found;
}

bool DeckTestPlain(const ConstSkill& row, uint32_t profession, bool elite)
{
    return row.profession == profession && ((row.flags & SKILL_FLAG_ELITE) != 0) == elite &&
           row.title == 48 && !(row.flags & (0x80000 | 0x2000000 | 0x400000));
}

} // namespace

TEST(GmDeckBuilderSealedTest, AFullPoolListsOnlyTheCharactersProfessions)
{
    const uint32_t common = DeckTestSkills(1, [](const ConstSkill& r) { return DeckTestPlain(r, 0, false); })[0];
    const uint32_t own = DeckTestSkills(1, [](const ConstSkill& r) { return DeckTestPlain(r, 1, true); })[0];
    const uint32_t second = DeckTestSkills(1, [](const ConstSkill& r) { return DeckTestPlain(r, 2, false); })[0];
    const uint32_t secondElite = DeckTestSkills(1, [](const ConstSkill& r) { return DeckTestPlain(r, 2, true); })[0];
    const uint32_t other = DeckTestSkills(1, [](const ConstSkill& r) { return DeckTestPlain(r, 5, false); })[0];
    const struct
    {
        uint32_t skill;
        unsigned pool;
        bool showAll;
        bool shown;
    } cases[] = {
        {other, 1000, true, true},   {other, 1001, true, false}, {other, 20, false, false},
        {common, 1001, true, true},  {own, 1001, false, true},   {second, 1001, true, true},
        {secondElite, 1001, true, false}, {secondElite, 1000, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeckBuilderSealedShows(c.skill, c.pool, c.showAll, 1, 2), c.shown)
            << c.skill << " in " << c.pool;
}

class GmDeckBuilderTest : public GmMsgTest
{
  protected:
    static constexpr uint32_t HERO_AGENT = 30, HERO = 4;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        UiSkillInstallClientEnv();
        AddAgents();
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContextGet()->playerControlledChar = m_controlled;
        CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->agent = AGENT;
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        MissionCliGetContext()->mapId = FindMap([](const ConstMissionClientData& row) {
            return row.gameKind != 5 && row.mapType != 4 && !(row.flags & 0x40000);
        });
        Create();
        AddAgent(HERO_AGENT, PLAYER, 50, 50);
        const uint32_t add[9] = {0x72, HERO, 20, 1, 2, 100, 200, 3, 0};
        CharCliOnHeroDataAdd(add, nullptr);
        const uint32_t activate[5] = {0x71, HERO, HERO_AGENT, 33, 1};
        CharCliOnHeroActivate(activate, nullptr);
        Professions(AGENT, 1, 0);
        Professions(HERO_AGENT, 2, 3);
    }
    void TearDown() override
    {
        if (m_view)
            FrameDestroy(m_view);
        m_view = 0;
        Step();
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        AccountCliGetUnlocks()->skills.Clear();
        CharCliSatellitesReset();
        CharCliReset();
        UiSkillSetEnv(nullptr);
        GmMsgTest::TearDown();
    }
    static void Professions(uint32_t agent, uint32_t primary, uint32_t secondary)
    {
        const uint32_t rec[5] = {0xb6, agent, primary, secondary, 0};
        CharCliOnProfessionSet(rec, nullptr);
    }
    static void Own(uint32_t skill, uint32_t copies)
    {
        const uint32_t rec[3] = {0xdb, skill, copies};
        CharCliOnSkillInvAdd(rec, nullptr);
    }
    uint32_t SkillList(uint32_t deck)
    {
        return FrameGetChild(FrameGetChild(deck, DECK_BUILDER_CHILD_DECK),
                             DECK_PANEL_CHILD_SKILL_LIST);
    }
    static uint32_t Selected(uint32_t list)
    {
        const GmCtlSkillEntry entry =
            FrameAsk<GmCtlSkillEntry>(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
        return entry.skillId;
    }
    CharCliChar* m_controlled = nullptr;
};

TEST_F(GmDeckBuilderTest, TheListOffersWhatTheAgentMayUse)
{
    const auto plain = [](uint32_t profession) {
        return DeckTestSkills(2, [=](const ConstSkill& r) { return DeckTestPlain(r, profession, false); });
    };
    const std::vector<uint32_t> mine = plain(1);
    Own(mine[0], 3);
    Own(mine[1], 1);
    EXPECT_EQ(DeckBuilderGetSkills(AGENT, {}),
              (std::vector<uint32_t>{mine[0], mine[0], mine[0], mine[1]}));

    // A hero: the account's unlocked skills of its professions, no title
    // skills and none of the hidden kinds.
    const uint32_t heroSkill = plain(2)[0], secondSkill = plain(3)[0], foreign = plain(4)[0];
    const std::vector<uint32_t> titled =
        DeckTestSkills(1, [](const ConstSkill& r) { return r.profession == 0 && r.title != 48; });
    const std::vector<uint32_t> hidden = DeckTestSkills(
        1, [](const ConstSkill& r) { return r.profession == 2 && (r.flags & 0x80000); });
    CBitArray& unlocked = AccountCliGetUnlocks()->skills;
    for (uint32_t skill : {heroSkill, secondSkill, foreign})
        unlocked.Set(skill);
    for (uint32_t skill : titled)
        unlocked.Set(skill);
    for (uint32_t skill : hidden)
        unlocked.Set(skill);
    std::vector<uint32_t> expected{heroSkill, secondSkill};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DeckBuilderGetSkills(HERO_AGENT, {}), expected);

    // Another player's character has no list.
    EXPECT_TRUE(DeckBuilderGetSkills(AGENT + 1, {}).empty());
    EXPECT_EQ(DeckBuilderGetStateSlot(AGENT + 1), nullptr);

    // In a PvP map only the bar's skills are listed: none here.
    MissionCliGetContext()->mapId =
        FindMap([](const ConstMissionClientData& row) { return row.gameKind == 5; });
    ASSERT_TRUE(MissionCliIsMapPvp());
    EXPECT_TRUE(DeckBuilderGetSkills(AGENT, {}).empty());
    EXPECT_TRUE(DeckBuilderGetSkills(HERO_AGENT, {}).empty());
}

TEST_F(GmDeckBuilderTest, SecondaryProfessionsOnceEach)
{
    const uint32_t bits[3] = {0xb5, AGENT, (1u << 2) | (1u << 5) | (1u << 1)};
    CharCliOnProfessionBits(bits, nullptr);
    EXPECT_EQ(DeckBuilderGetProfessions(AGENT), (std::vector<uint32_t>{0, 2, 5}));
    // A hero may take any profession but its primary.
    EXPECT_EQ(DeckBuilderGetProfessions(HERO_AGENT),
              (std::vector<uint32_t>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The server's equal pair lists the profession once.
    Professions(AGENT, 5, 5);
    EXPECT_EQ(DeckBuilderGetProfessions(AGENT), (std::vector<uint32_t>{1, 2, 5}));
}

TEST_F(GmDeckBuilderTest, EachAgentKeepsItsListPosition)
{
    const std::vector<uint32_t> mine =
        DeckTestSkills(2, [](const ConstSkill& r) { return DeckTestPlain(r, 1, false); });
    const std::vector<uint32_t> hers =
        DeckTestSkills(2, [](const ConstSkill& r) { return DeckTestPlain(r, 2, false); });
    Own(mine[0], 1);
    Own(mine[1], 1);
    for (uint32_t skill : hers)
        AccountCliGetUnlocks()->skills.Set(skill);

    uint32_t agent = AGENT;
    Listen(DECK_BUILDER_UI_MSG_AGENT);
    const uint32_t deck = DialogShow(m_view, GM_DLG_DECK_BUILDER, 1, &agent);
    ASSERT_TRUE(deck);
    EXPECT_GE(Heard(DECK_BUILDER_UI_MSG_AGENT), 1u);
    const uint32_t shown = FrameBroadcastAsk<uint32_t>(DECK_BUILDER_UI_MSG_QUERY_AGENT);
    EXPECT_EQ(shown, AGENT);
    const uint32_t list = SkillList(deck);
    ASSERT_TRUE(list);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(mine[1])),
                     nullptr);

    FrameSendMessage(deck, DECK_BUILDER_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(HERO_AGENT)),
                     nullptr);
    EXPECT_EQ(GmContextGet()->ownDeckState, mine[1]);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(hers[1])),
                     nullptr);
    FrameSendMessage(deck, DECK_BUILDER_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(AGENT)),
                     nullptr);
    EXPECT_EQ(Selected(list), mine[1]);
    EXPECT_EQ(GmContextGet()->heroDeckStates[0], hers[1]);
    FrameSendMessage(deck, DECK_BUILDER_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(HERO_AGENT)),
                     nullptr);
    EXPECT_EQ(Selected(list), hers[1]);

    // Picking a secondary profession asks the server.
    FrameSendMessage(deck, DECK_BUILDER_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(AGENT)),
                     nullptr);
    const uint32_t bits[3] = {0xb5, AGENT, 1u << 4};
    CharCliOnProfessionBits(bits, nullptr);
    FrameBroadcastMessage(CHAR_UI_MSG_PROF_UNLOCKED, &agent, nullptr);
    const uint32_t professions = FrameGetChild(deck, DECK_BUILDER_CHILD_PROFESSIONS);
    ASSERT_EQ(CtlDropListGetCount(professions), 2u);
    EXPECT_TRUE(FrameIsEnabled(professions));
    CtlDropListSetSelection(professions, 1);
    FrameNotifyParent(professions, CTL_DROPLIST_NOTIFY_SELECTION, 1, 0);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x3f, AGENT, 4}}));

    // Closing tells the skill bars.
    const unsigned before = Heard(DECK_BUILDER_UI_MSG_AGENT);
    DialogShow(m_view, GM_DLG_DECK_BUILDER, 0);
    EXPECT_EQ(Heard(DECK_BUILDER_UI_MSG_AGENT), before + 1);
}

// The open list follows the skill messages of the character and account
// clients, whose records begin with the skill: a skill the character learns
// joins the character's list and one it loses leaves it; a skill the account
// unlocks joins a hero's list.
TEST_F(GmDeckBuilderTest, LearnedLostAndUnlockedSkillsReachTheOpenList)
{
    const std::vector<uint32_t> mine =
        DeckTestSkills(2, [](const ConstSkill& r) { return DeckTestPlain(r, 1, false); });
    const uint32_t hers =
        DeckTestSkills(1, [](const ConstSkill& r) { return DeckTestPlain(r, 2, false); })[0];
    Own(mine[0], 1);
    uint32_t agent = AGENT;
    const uint32_t deck = DialogShow(m_view, GM_DLG_DECK_BUILDER, 1, &agent);
    ASSERT_TRUE(deck);
    const uint32_t list = SkillList(deck);
    ASSERT_TRUE(list);
    const auto copies = [list](uint32_t skill) {
        return FrameAsk<uint32_t>(list, GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT, 0,
                                  reinterpret_cast<void*>(uintptr_t(skill)));
    };
    ASSERT_EQ(copies(mine[0]), 1u);
    ASSERT_EQ(copies(mine[1]), 0u);

    Own(mine[1], 1);
    EXPECT_EQ(copies(mine[1]), 1u) << "learned";
    const uint32_t remove[2] = {0xdd, mine[0]};
    CharCliOnSkillInvRemove(remove, nullptr);
    EXPECT_EQ(copies(mine[0]), 0u) << "lost";

    FrameSendMessage(deck, DECK_BUILDER_MSG_SET_AGENT,
                     reinterpret_cast<void*>(uintptr_t(HERO_AGENT)), nullptr);
    ASSERT_EQ(copies(hers), 0u);
    const uint32_t unlock[3] = {0x1c, hers, 0};
    AccountCliRecvSkillSet(unlock, nullptr);
    EXPECT_EQ(copies(hers), 1u) << "unlocked for the heroes";
    DialogShow(m_view, GM_DLG_DECK_BUILDER, 0);
}

// The character's name is a coded text: the title and the list's owner nest
// it as one (as a literal its marks showed before the name), and the
// profession pairs nest the professions' texts, which show as they are.
TEST_F(GmDeckBuilderTest, NamesAndProfessionsNestAsCodedText)
{
    const uint32_t bits[3] = {0xb5, AGENT, 1u << 2};
    CharCliOnProfessionBits(bits, nullptr);
    const std::u16string name =
        TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"Ann Tallow", TEXT_PARAM_END);
    CharCliContextGet()->controlledName = name;
    uint32_t agent = AGENT;
    const uint32_t deck = DialogShow(m_view, GM_DLG_DECK_BUILDER, 1, &agent);
    ASSERT_TRUE(deck);
    Step();
    const std::u16string skills = TextEncodeId(35886);
    EXPECT_EQ(std::u16string(FrameGetTitleText(deck)),
              TextEncode(51772, TEXT_PARAM_CODED_1, skills.c_str(), TEXT_PARAM_CODED_2, name.c_str(),
                         TEXT_PARAM_END));
    const uint32_t professions = FrameGetChild(deck, DECK_BUILDER_CHILD_PROFESSIONS);
    ASSERT_EQ(CtlDropListGetCount(professions), 2u);
    // Item 0 is the primary profession alone; item 1 pairs it with the
    // second profession's name (text 2042).
    char16_t primary[64] = {}, pair[64] = {};
    CtlDropListGetItemText(professions, 0, 64, primary);
    CtlDropListGetItemText(professions, 1, 64, pair);
    EXPECT_EQ(std::u16string(pair), TextEncode(44162, TEXT_PARAM_CODED_1, primary, TEXT_PARAM_CODED_2,
                                               TextEncodeId(2042), TEXT_PARAM_END));

    // A hero's profession names carry the gender marker of its record
    // (the test hero's value after its appearance words is set: feminine):
    // the hero's first pair is the character's pair of the same two
    // professions with the marker.
    Professions(AGENT, 2, 0);
    const uint32_t second[3] = {0xb5, AGENT, 1u << 1};
    CharCliOnProfessionBits(second, nullptr);
    FrameBroadcastMessage(CHAR_UI_MSG_PROF_UNLOCKED, &agent, nullptr);
    Step();
    ASSERT_EQ(CtlDropListGetCount(professions), 2u);
    CtlDropListGetItemText(professions, 1, 64, pair);
    const std::u16string characterPair = pair;
    FrameSendMessage(deck, DECK_BUILDER_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(HERO_AGENT)),
                     nullptr);
    Step();
    ASSERT_GT(CtlDropListGetCount(professions), 1u);
    char16_t heroPair[128] = {};
    CtlDropListGetItemText(professions, 0, 128, heroPair);
    EXPECT_EQ(std::u16string(heroPair), TextEncodeAppendId(characterPair.c_str(), 10));
    DialogShow(m_view, GM_DLG_DECK_BUILDER, 0);
    CharCliContextGet()->controlledName.clear();
}

// A skill dragged off a skill bar onto the window leaves the bar (the drag
// answer 5) in an outpost; a skill from a list has no slot to leave.
TEST_F(GmDeckBuilderTest, TheWindowTakesBarSkillsOffTheBar)
{
    uint32_t agent = AGENT;
    const uint32_t deck = DialogShow(m_view, GM_DLG_DECK_BUILDER, 1, &agent);
    ASSERT_TRUE(deck);
    const struct
    {
        uint32_t kind, hotKey, map;
        int32_t answer;
    } cases[] = {
        {MOUSE_OP_DRAG_SKILL, 2, MISSION_MAP_OUTPOST, 5},
        {MOUSE_OP_DRAG_SKILL, GM_CTL_SKILL_DRAG_NO_SLOT, MISSION_MAP_OUTPOST, 0},
        {MOUSE_OP_DRAG_SKILL, 2, MISSION_MAP_GAME, 0},
        {MOUSE_OP_DRAG_SKILL + 1, 2, MISSION_MAP_OUTPOST, 0},
    };
    for (const auto& c : cases) {
        MissionCliGetContext()->map = c.map;
        const GmCtlSkillDragData data{1, AGENT, c.hotKey};
        int32_t answer = 0;
        FrameDragRec drag{0, 0, c.kind, &data, &answer, 0, 0, 0};
        FrameLookup(deck)->msg.Send(FRAME_MSG_DRAG_OVER, &drag, nullptr);
        EXPECT_EQ(answer, c.answer) << c.kind << "/" << c.hotKey << "/" << c.map;
    }
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    DialogShow(m_view, GM_DLG_DECK_BUILDER, 0);
}

namespace {

UiMsgTemplatesSave s_deckTestSaveAsked{};

int32_t DeckTestSaveProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == UI_MSG_TEMPLATES_SAVE_OPEN) {
        s_deckTestSaveAsked = *static_cast<const UiMsgTemplatesSave*>(msg);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

// The template menu of the window works on skill templates of the agent it
// shows: it offers loading and saving, and saving asks for the shown agent.
TEST_F(GmDeckBuilderTest, TheTemplateMenuSavesTheShownAgentsBar)
{
    uint32_t agent = AGENT;
    const uint32_t deck = DialogShow(m_view, GM_DLG_DECK_BUILDER, 1, &agent);
    ASSERT_TRUE(deck);
    FrameSendMessage(deck, DECK_BUILDER_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(HERO_AGENT)),
                     nullptr);
    const uint32_t storage = FrameGetChild(deck, DECK_BUILDER_CHILD_STORAGE);
    ASSERT_TRUE(storage);
    const uint32_t menu = FrameGetChild(storage, 0);
    FrameSendMessage(UiCtlDropMenuGetButton(menu), CTLBTN_MSG_CLICK, nullptr, nullptr);
    TemplatesStorageEntry got[8];
    ASSERT_EQ(TemplatesStorageMenuGetEntries(storage, got, 8), 4u);
    EXPECT_EQ(got[0].entry, TEMPLATES_STORAGE_ENTRY_LOAD);
    EXPECT_EQ(got[1].entry, TEMPLATES_STORAGE_ENTRY_SAVE);

    const uint32_t listener = FrameCreate(0, 0, 903, DeckTestSaveProc, nullptr, u"SaveAsked");
    FrameRegisterMessage(listener, UI_MSG_TEMPLATES_SAVE_OPEN);
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, TEMPLATES_STORAGE_ENTRY_SAVE, 0);
    EXPECT_EQ(s_deckTestSaveAsked.templateType, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(s_deckTestSaveAsked.agentId, HERO_AGENT);
    FrameDestroy(listener);
    AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
}
