// The mercenary roster in the game view: one slot per logged-in character,
// the chatter option's wrap, and the dismissal behind the typed name.
#include "game/ui/game/appearance/gmmercenary.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliint.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/appearance/gmagentdoll.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/game/gmmsgtest.h"

TEST(GmMercenaryChatterTest, TheOptionWraps)
{
    const struct
    {
        uint32_t from;
        int32_t step;
        uint32_t to;
    } cases[] = {{0, -1, 13}, {13, 1, 0}, {5, 1, 6}, {5, -1, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(MercenaryChatterStep(c.from, c.step), c.to) << c.from << " " << c.step;
    EXPECT_EQ(MercenaryChatterText(0), 93735u);
    EXPECT_EQ(MercenaryChatterText(13), 93911u);
}

TEST(GmMercenaryNameTest, TheTypedNameIsTidiedBeforeTheCheck)
{
    const struct
    {
        const char16_t* typed;
        bool matches;
    } cases[] = {
        {u"Ann Tallow", true},       {u"  ann   TALLOW ", true}, {u"ann\ttallow", true},
        {u"Ann Tallox", false},      {u"AnnTallow", false},      {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameConfirmMatches(c.typed, u"Ann Tallow"), c.matches);
    EXPECT_FALSE(NameConfirmMatches(u"", u""));
}

class GmMercenaryTest : public GmMsgTest
{
  protected:
    // Slot n's hero.
    static constexpr uint32_t Hero(uint32_t slot) { return 28 + slot; }
    static constexpr unsigned SLOTS = 8;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContextGet()->playerControlledChar = m_controlled;
        CharCliPlayer* player = CharCliPlayerAt(CharCliContextGet(), PLAYER, 0);
        player->agent = AGENT;
        player->rawName = u"Ann Tallow";
        player->named = true;
        for (unsigned slot = 0; slot < SLOTS; ++slot) {
            const uint32_t add[9] = {0x72, Hero(slot), 20, 1, 2, 3, 4, 5, 0};
            CharCliOnHeroDataAdd(add, nullptr);
        }
        m_roster = FrameCreate(m_listener, 0, 1, MercenaryRosterProc, nullptr, u"Mercenaries");
        FrameSetRect(m_roster, FramePoint{0, 0}, FramePoint{400, 300});
    }
    void TearDown() override
    {
        if (FrameIsValid(m_roster))
            FrameDestroy(m_roster);
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        ItemCliReset();
        CharCliSatellitesReset();
        CharCliReset();
        GmMsgTest::TearDown();
    }
    MercenaryState State() { return FrameAsk<MercenaryState>(m_roster, MERCENARY_MSG_GET_STATE); }
    void Select(uint32_t slot)
    {
        FrameSendMessage(m_roster, MERCENARY_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(slot)),
                         nullptr);
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_roster, code); }
    // What the figure of an agent doll shows.
    static GmDollState Figure(uint32_t doll)
    {
        GmDollState state{};
        EXPECT_TRUE(GmDollGetState(FrameGetChild(doll, AGENT_DOLL_CHILD_RENDERER), &state));
        return state;
    }
    uint32_t PreviewDoll()
    {
        return FrameGetChild(Child(MERCENARY_CHILD_PREVIEW), MERCENARY_PREVIEW_CHILD_DOLL);
    }
    // The character's inventory with an item equipped in each slot named.
    static void Equip(std::initializer_list<std::pair<uint32_t, unsigned>> items)
    {
        if (!ItemCliFindInventory(1)) {
            ASSERT_TRUE(ItemCliInventoryCreate(1, false));
            ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
        }
        for (const auto& [id, slot] : items) {
            ItemCliDefinition def;
            def.itemId = id;
            def.fileId = 0x100 + id;
            ItemCliDetails details;
            details.quantity = 1;
            details.baseName = TextEncodeId(UI_TEXT_EMPTY);
            ASSERT_TRUE(ItemCliDefine(def, &details, false));
            ASSERT_TRUE(ItemCliItemPut(1, id, 9, slot));
        }
    }
    CharCliChar* m_controlled = nullptr;
    uint32_t m_roster = 0;
};

TEST_F(GmMercenaryTest, TheCharacterFillsOneSlotAndIsDismissedByName)
{
    EXPECT_EQ(State().infoText, 93734u);
    EXPECT_TRUE(FrameIsEnabled(Child(MERCENARY_CHILD_RANDOM)));
    EXPECT_FALSE(FrameIsEnabled(Child(MERCENARY_CHILD_APPLY)));
    // The spinner's arrows: previous (6) wraps from the first option to
    // the last, next (7) back again.
    FrameNotifyParent(Child(MERCENARY_CHILD_SPINNER), CTLSCROLL_NOTIFY_LINE_INC, 0, 0);
    EXPECT_EQ(State().chatter, 13u);
    FrameNotifyParent(Child(MERCENARY_CHILD_SPINNER), CTLSCROLL_NOTIFY_LINE_DEC, 0, 0);
    EXPECT_EQ(State().chatter, 0u);
    FrameNotifyParent(Child(MERCENARY_CHILD_SPINNER), CTLSCROLL_NOTIFY_LINE_INC, 0, 0);

    Select(2);
    CtlBtnClick(Child(MERCENARY_CHILD_RANDOM));
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x54, Hero(2), 14}}));
    EXPECT_EQ(State().infoText, 0u); // the hero's name
    EXPECT_TRUE(FrameIsEnabled(Child(MERCENARY_CHILD_APPLY)));
    EXPECT_FALSE(FrameIsEnabled(Child(MERCENARY_CHILD_RANDOM)));
    // Every other empty slot now refuses the same character.
    Select(5);
    EXPECT_EQ(State().infoText, 93733u);
    EXPECT_FALSE(FrameIsEnabled(Child(MERCENARY_CHILD_RANDOM)));
    EXPECT_FALSE(FrameIsShown(Child(MERCENARY_CHILD_SPINNER)));

    // Dismissing asks for the name: a wrong one keeps OK disabled.
    Select(2);
    CtlBtnClick(Child(MERCENARY_CHILD_APPLY));
    const uint32_t confirm = Child(MERCENARY_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    const uint32_t edit = FrameGetChild(confirm, NAME_CONFIRM_CHILD_EDIT);
    const uint32_t ok = FrameGetChild(confirm, NAME_CONFIRM_CHILD_OK);
    CtlEditSetText(edit, u"ann tallox");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(ok));
    CtlEditSetText(edit, u" ann  tallow");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(ok));
    CtlBtnClick(ok);
    EXPECT_FALSE(FrameIsValid(confirm));
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x54, Hero(2), 0}}));
    EXPECT_EQ(State().infoText, 93734u);
    EXPECT_EQ(CharCliHeroGetById(Hero(2))->customLook, 0u);
}

// The preview of an empty slot shows the character as it would become: its
// armour, never its weapons, and it follows the equipment while the window
// is open; a filled slot shows the hero's stored look without the
// character's items. It fades in.
TEST_F(GmMercenaryTest, ThePreviewShowsTheHeroOrTheCharacterItWouldBecome)
{
    FrameDestroy(m_roster);
    Equip({{40, 0}, {41, 2}, {42, 7}});
    m_roster = FrameCreate(m_listener, 0, 1, MercenaryRosterProc, nullptr, u"Mercenaries");
    const uint32_t doll = PreviewDoll();
    ASSERT_TRUE(doll);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(doll, AGENT_DOLL_CHILD_RENDERER)));
    GmDollState figure = Figure(doll);
    EXPECT_TRUE(figure.hasComposite);
    EXPECT_EQ(figure.items[2], 41u);
    EXPECT_EQ(figure.items[0], 0u); // the weapon
    EXPECT_EQ(figure.items[7], 0u); // the costume the character does not show
    EXPECT_EQ(figure.alpha, 0u);
    Step(0.5f);
    EXPECT_NEAR(Figure(doll).alpha, 128, 1);
    Step(0.5f);
    EXPECT_EQ(Figure(doll).alpha, 255u);

    Equip({{43, 3}});
    const uint32_t shown[4] = {1, 43, 3, 1};
    FrameBroadcastMessage(0x100000ed, const_cast<uint32_t*>(shown), nullptr);
    EXPECT_EQ(Figure(doll).items[3], 43u);

    CtlBtnClick(Child(MERCENARY_CHILD_RANDOM));
    figure = Figure(doll);
    EXPECT_TRUE(figure.hasComposite);
    for (unsigned slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        EXPECT_EQ(figure.items[slot], 0u) << slot;
}

// The picker: one doll per slot, the selected one bordered; a click on a
// doll selects its slot; a filled slot's hero fades in, empty slots stay
// clear.
TEST_F(GmMercenaryTest, ThePickerShowsEverySlotAndSelectsTheOneClicked)
{
    const uint32_t picker = Child(MERCENARY_CHILD_PICKER);
    for (uint32_t slot = 0; slot < SLOTS; ++slot)
        EXPECT_TRUE(FrameGetChild(picker, slot)) << slot;
    EXPECT_FALSE(FrameGetChild(picker, SLOTS));

    FrameNotifyParent(FrameGetChild(picker, 4), AGENT_DOLL_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(State().slot, 4u);
    CtlBtnClick(Child(MERCENARY_CHILD_RANDOM));
    Step(1.0f);
    for (uint32_t slot = 0; slot < SLOTS; ++slot)
        EXPECT_EQ(Figure(FrameGetChild(picker, slot)).alpha, slot == 4 ? 255u : 0u) << slot;
    GmDollState figure = Figure(FrameGetChild(picker, 4));
    EXPECT_EQ(figure.backColor[0], 0xf0) << "the selected slot's background";
}
