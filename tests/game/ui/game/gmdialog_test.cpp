// Floating dialogs of the game view: showing, toggling, hiding reasons,
// titles and hotkey texts through key remaps, saved placements and the
// dialogs saved as open coming back on the next map.
#include "game/char/charcliprof.h"
#include "game/char/cli/charclieventint.h"
#include "game/char/cli/charcliprofint.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/templates/tplwindows.h"
#include "engine/text/text.h"
#include "tests/game/ui/game/gmmsgtest.h"

class GmDialogTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        for (unsigned pref : {54u, 58u, 62u, 93u, 63u})
            PrefSetWindowVisible(pref, false);
        Create();
    }
};

TEST_F(GmDialogTest, ShowWithoutParameterKeepsTheDialogAndWithOneMakesItAnew)
{
    const uint32_t first = DialogShow(m_view, GM_DLG_ATTRIBUTES, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(FrameGetCode(first), GM_CONTROL_DIALOG_FIRST + uint32_t(GM_DLG_ATTRIBUTES));
    EXPECT_TRUE(PrefGetWindowVisible(54)); // saved as open
    EXPECT_EQ(DialogShow(m_view, GM_DLG_ATTRIBUTES, 1), first);

    uint32_t param = 5;
    const uint32_t second = DialogShow(m_view, GM_DLG_ATTRIBUTES, 1, &param);
    Step();
    EXPECT_NE(second, first);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(Dialog(GM_DLG_ATTRIBUTES), second);

    EXPECT_EQ(DialogToggle(m_view, GM_DLG_ATTRIBUTES), 0u);
    EXPECT_FALSE(Dialog(GM_DLG_ATTRIBUTES));
    EXPECT_FALSE(PrefGetWindowVisible(54));

    // A row without the saved-open flag leaves its preference alone.
    PrefSetWindowVisible(63, true);
    DialogShow(m_view, GM_DLG_INV_ACCOUNT, 1);
    DialogShow(m_view, GM_DLG_INV_ACCOUNT, 0);
    EXPECT_TRUE(PrefGetWindowVisible(63));
}

TEST_F(GmDialogTest, TitleAndHotkeyTextFollowTheKeyRemap)
{
    uint32_t table[FRAME_KEY_CODES];
    FrameGetKeyRemapTable(FRAME_KEY_CODES, table);
    for (uint32_t& entry : table) {
        if (entry == 138)
            entry = CONST_KEY_UNBOUND;
    }
    table[30] = 138;
    FrameSetKeyRemapTable(FRAME_KEY_CODES, table);

    const uint32_t dialog = DialogShow(m_view, GM_DLG_ATTRIBUTES, 1);
    ASSERT_TRUE(dialog);
    Step(); // the texts decode
    EXPECT_EQ(std::u16string(FrameGetTitleText(dialog)), std::u16string(TextEncodeId(706)));
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(dialog)), std::u16string(ConstKeyGetName(30)));

    table[30] = CONST_KEY_UNBOUND;
    table[31] = 138;
    FrameSetKeyRemapTable(FRAME_KEY_CODES, table);
    FrMsgBroadcast(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
    Step();
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(dialog)), std::u16string(ConstKeyGetName(31)));
}

TEST_F(GmDialogTest, ADialogOpenedWhileItsCodeIsHiddenShowsWhenTheReasonClears)
{
    const uint32_t code = GM_CONTROL_DIALOG_FIRST + uint32_t(GM_DLG_QUEST);
    GmViewHideAllChildren(m_view, SHOW_TYPE_WORLD_MAP, 0);
    const uint32_t dialog = DialogShow(m_view, GM_DLG_QUEST, 1);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsShown(dialog));
    GmViewHideAllChildren(m_view, SHOW_TYPE_WORLD_MAP, 1);
    EXPECT_TRUE(Shown(code));
}

TEST_F(GmDialogTest, DialogsSavedOpenComeBackOnTheNextMapAtTheirPlaces)
{
    const uint32_t attributes = DialogShow(m_view, GM_DLG_ATTRIBUTES, 1);
    DialogShow(m_view, GM_DLG_PARTY_MINIONS, 1); // flags 3: no start-menu item needed
    DialogShow(m_view, GM_DLG_SCORE_CHART, 1);
    DialogShow(m_view, GM_DLG_ANNOUNCEMENT, 1,
               const_cast<char16_t*>(TextEncodeId(823))); // not saved
    // The score chart's start-menu item is not available on the next map:
    // a game map (not PvP, kind 5) without scores.
    MissionCliGetContext()->mapId = FindMap([](const ConstMissionClientData& row) {
        return !(row.flags & 0x40000) && row.gameKind != 5;
    });

    const FramePosition placed{FRAME_PLACE_LEFT | FRAME_PLACE_TOP, 100, 0, 0, 600};
    FrameSetPosition(attributes, placed);
    Step();
    uint32_t moved = attributes;
    FrameBroadcastMessage(UI_CTL_DLG_MSG_MOVED, &moved, nullptr);
    PrefWindow saved;
    PrefGetWindow(54, &saved);
    EXPECT_TRUE(saved.flags & PREF_WINDOW_SHOWN);

    Recreate();
    ASSERT_TRUE(Dialog(GM_DLG_ATTRIBUTES));
    EXPECT_TRUE(Dialog(GM_DLG_PARTY_MINIONS));
    EXPECT_FALSE(Dialog(GM_DLG_SCORE_CHART));
    EXPECT_FALSE(Dialog(GM_DLG_ANNOUNCEMENT));
    FramePosition position;
    FrameGetPosition(Dialog(GM_DLG_ATTRIBUTES), &position);
    EXPECT_EQ(position.flags & (FRAME_PLACE_LEFT | FRAME_PLACE_TOP),
              FRAME_PLACE_LEFT | FRAME_PLACE_TOP);
    EXPECT_EQ(position.left, placed.left);
    EXPECT_EQ(position.top, placed.top);
}

TEST_F(GmDialogTest, CloseAllSparesTheTradeAndTransientDialogsGoWithTheirAgent)
{
    DialogShow(m_view, GM_DLG_QUEST, 1);
    GmMsgTradeStartRec trade{1, PLAYER + 1};
    DialogShow(m_view, GM_DLG_TRADE, 1, &trade);
    DialogShow(m_view, GM_DLG_NPC_INTERACT, 1);
    DialogShow(m_view, GM_DLG_VENDOR_NPC, 1);
    GmViewCloseTransientDialogs(m_view);
    EXPECT_FALSE(Dialog(GM_DLG_NPC_INTERACT));
    EXPECT_FALSE(Dialog(GM_DLG_VENDOR_NPC));
    EXPECT_TRUE(Dialog(GM_DLG_QUEST));

    Press(133);
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_QUEST));
    EXPECT_TRUE(Dialog(GM_DLG_TRADE));
}

TEST_F(GmDialogTest, TemplateAndHeroRecordsOutOfRangeAreDropped)
{
    // An index above 6 or a hero without a commander slot comes from the
    // server's data: logged, nothing opened, the program goes on.
    GmMsgTemplateRec bad{9, 0};
    FrameBroadcastMessage(UI_MSG_TEMPLATES_DIALOG_CLOSE, &bad, nullptr);
    const uint32_t open = FrameBroadcastAsk<uint32_t>(UI_MSG_TEMPLATES_DIALOG_IS_SHOWN, 7, &bad);
    EXPECT_EQ(open, 0u);
    uint32_t hero = 12;
    FrameBroadcastMessage(GM_MSG_HERO_SLOT_SHOW, &hero, nullptr);
    EXPECT_GE(Logged("(above 6)"), 1u);
    EXPECT_GE(Logged("no commander slot"), 1u);
    for (unsigned dialog = 0; dialog < GM_DLGS; ++dialog)
        EXPECT_FALSE(Dialog(dialog)) << dialog;

    // In range: the skill template windows open once and close on request.
    GmMsgTemplateRec skills{0, AGENT};
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    FrameBroadcastMessage(UI_MSG_TEMPLATES_LOAD_OPEN, &skills, nullptr);
    EXPECT_TRUE(Dialog(GmViewTemplatesDialog(3)));
    uint32_t index = 3;
    FrameBroadcastMessage(UI_MSG_TEMPLATES_DIALOG_CLOSE, &index, nullptr);
    EXPECT_FALSE(Dialog(GmViewTemplatesDialog(3)));
}

// The pet commander opens for a pet the character client knows, as the
// player's own when the controlled character owns it; an agent that is no
// pet opens nothing.
TEST_F(GmDialogTest, ThePetCommanderOpensForAPetTheCharacterClientKeeps)
{
    AddAgents();
    GmViewOpenPetCommander(m_view, AGENT + 5);
    EXPECT_FALSE(Dialog(GM_DLG_PET_COMMANDER_PLAYER));

    struct
    {
        uint32_t id, agent, owner;
        char16_t name[CHAR_PET_NAME_CHARS];
        uint32_t value1, value2, aiMode;
    } pet = {0xb1, AGENT + 5, AGENT, u"Rex", 0, 0, 1};
    CharCliOnPetAdd(&pet, nullptr);
    GmViewOpenPetCommander(m_view, AGENT + 5);
    EXPECT_TRUE(Dialog(GM_DLG_PET_COMMANDER_PLAYER));
    CharCliSatellitesReset();
}
