// The upgrade window (confirm or cancel a pending upgrade, also as the game
// view drives it from the item client's messages) and the salvage window
// (the chance, the part choice, the materials and their confirmation).
#include "game/ui/game/inventory/invsalvage.h"
#include "game/ui/game/inventory/invupgrade.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/dialog/dlgmsg.h"
#include "tests/game/ui/game/inventory/invtest.h"

namespace {

const uint32_t INVSALVAGE_T_NO_CHANCE_KIT = 67; // tool kind 6

struct CInvsalvageChance
{
    uint32_t tool, rankA, rankB, percent;
};

} // namespace

class InvSalvageTest : public InvTest
{
  protected:
    uint32_t Open(FrameProc proc, void* rec)
    {
        const uint32_t window = FrameCreate(m_parent, 0, 1, proc, rec, u"Window");
        if (FrameIsValid(window))
            FrameSetRect(window, FramePoint{0, 0}, FramePoint{300, 300});
        Step();
        return window;
    }
    static void Click(uint32_t window, uint32_t code)
    {
        FrameNotifyParent(FrameGetChild(window, code), CTLBTN_NOTIFY_CLICKED, 0, 0);
    }
    static uint32_t Option(uint32_t window, uint32_t code)
    {
        return CtlFrameListGetItemFrameId(FrameGetChild(window, INV_SALVAGE_CHILD_OPTIONS), code);
    }
    // The ids of the requests sent, with the first field of the part
    // choice (the others have none).
    std::vector<std::pair<uint32_t, uint32_t>> Requests()
    {
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const auto& record : Sent())
            got.emplace_back(record[0], record[0] == 0x79 ? record[1] : 0);
        return got;
    }
    typedef std::vector<std::pair<uint32_t, uint32_t>> Reqs;
};

TEST_F(InvSalvageTest, UpgradeConfirmsOrCancelsOnce)
{
    const InvUpgradeRec rec = {INVSLOT_T_SWORD, 3, INVSLOT_T_RARE, INVSLOT_T_COMPONENT};
    const InvUpgradeRec* param = &rec;
    Sent();
    // Confirmed: only the confirmation goes out.
    uint32_t window = Open(InvUpgradeProc, const_cast<InvUpgradeRec*>(param));
    ASSERT_TRUE(FrameIsValid(window));
    Click(window, INV_UPGRADE_CHILD_CONFIRM);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(Requests(), (Reqs{{0x80, 0}}));
    // The cancel button and the close box cancel once each.
    window = Open(InvUpgradeProc, const_cast<InvUpgradeRec*>(param));
    Click(window, INV_UPGRADE_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(window));
    window = Open(InvUpgradeProc, const_cast<InvUpgradeRec*>(param));
    FrameClose(window);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(Requests(), (Reqs{{0x7f, 0}, {0x7f, 0}}));
    // Closed by the server's message: nothing to cancel. An item the
    // server names that the client does not know shows no name.
    const InvUpgradeRec unknown = {INVSLOT_T_SWORD, 3, 999, INVSLOT_T_COMPONENT};
    param = &unknown;
    window = Open(InvUpgradeProc, const_cast<InvUpgradeRec*>(param));
    ASSERT_TRUE(FrameIsValid(window));
    FrameDestroy(window);
    EXPECT_TRUE(Requests().empty());
}

// Both windows share their frame: the prompt across the top, the buttons
// on either side at the bottom, and their own children in the room between.
TEST_F(InvSalvageTest, WindowsShareTheirFrame)
{
    const InvUpgradeRec upgrade = {INVSLOT_T_SWORD, 3, INVSLOT_T_RARE, INVSLOT_T_COMPONENT};
    const InvSalvageRec salvage = {
        INVSLOT_T_CRAFTED, {INVSLOT_T_COMPONENT, 0, 0}, INVSLOT_T_CRAFTED, INVSLOT_T_SALVAGE};
    const struct
    {
        FrameProc proc;
        const void* rec;
        uint32_t prompt, left, right, lowest, highest; // the window's own children in the room
        float width, buttonW;                          // buttonW 0: half the width less a gap
    } cases[] = {
        {InvUpgradeProc, &upgrade, INV_UPGRADE_CHILD_PROMPT, INV_UPGRADE_CHILD_CANCEL,
         INV_UPGRADE_CHILD_CONFIRM, INV_UPGRADE_CHILD_DESCRIPTION, INV_UPGRADE_CHILD_IMAGE, 300, 0},
        {SalvageProc, &salvage, INV_SALVAGE_CHILD_PROMPT, INV_SALVAGE_CHILD_CANCEL,
         INV_SALVAGE_CHILD_SALVAGE, INV_SALVAGE_CHILD_CHANCE, INV_SALVAGE_CHILD_OPTIONS, 300, 0},
        // Narrow, the salvage buttons keep their least width and overlap.
        {SalvageProc, &salvage, INV_SALVAGE_CHILD_PROMPT, INV_SALVAGE_CHILD_CANCEL,
         INV_SALVAGE_CHILD_SALVAGE, INV_SALVAGE_CHILD_CHANCE, INV_SALVAGE_CHILD_OPTIONS, 150, 100},
    };
    for (const auto& c : cases) {
        const uint32_t window = Open(c.proc, const_cast<void*>(c.rec));
        ASSERT_TRUE(FrameIsValid(window));
        FrameSetRect(window, FramePoint{0, 0}, FramePoint{c.width, 300});
        Step();
        FramePoint at[5], size[5], client;
        const uint32_t codes[5] = {c.prompt, c.left, c.right, c.lowest, c.highest};
        for (unsigned i = 0; i < 5; ++i) {
            ASSERT_TRUE(FrameGetChild(window, codes[i])) << codes[i];
            FrameGetGeometry(FrameGetChild(window, codes[i]), &at[i], &size[i], &client, nullptr);
        }
        const float gap = std::max(FrameGetFontHeight(window), 1.0f) / 2;
        SCOPED_TRACE(c.width);
        // The prompt at the top, as wide as the window.
        EXPECT_FLOAT_EQ(at[0].x, 0);
        EXPECT_FLOAT_EQ(at[0].y + size[0].y, client.y);
        EXPECT_FLOAT_EQ(size[0].x, client.x);
        // The buttons alike, at the bottom corners.
        const float buttonW = c.buttonW ? c.buttonW : (client.x - gap) / 2;
        EXPECT_FLOAT_EQ(size[1].x, buttonW);
        EXPECT_EQ(size[1].x, size[2].x);
        EXPECT_EQ(size[1].y, size[2].y);
        EXPECT_GE(size[1].y, 4 * gap); // two lines
        EXPECT_FLOAT_EQ(at[1].x, 0);
        EXPECT_FLOAT_EQ(at[1].y, 0);
        EXPECT_FLOAT_EQ(at[2].x + size[2].x, client.x);
        EXPECT_FLOAT_EQ(at[2].y, 0);
        // The window's own children between them, a gap from each.
        EXPECT_FLOAT_EQ(at[3].y, size[1].y + gap);
        EXPECT_FLOAT_EQ(at[4].y + size[4].y, at[0].y - gap);
        FrameDestroy(window);
    }
}

TEST_F(InvSalvageTest, GameViewDrivesThePendingUpgrade)
{
    Create();
    Sent();
    // A component dropped on the sword: the game view starts the upgrade
    // of the sword in its inventory.
    const uint32_t pending[4] = {0, 2, INVSLOT_T_SWORD, INVSLOT_T_COMPONENT};
    FrameBroadcastMessage(INV_UI_MSG_UPGRADE, const_cast<uint32_t*>(pending), nullptr);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{0x7e, 1, INVSLOT_T_SWORD}));
    // The server names the result: the component goes with the kind.
    const uint32_t named[5] = {0, INVSLOT_T_RARE, 0, 0, 0};
    FrameBroadcastMessage(0x10000106, const_cast<uint32_t*>(named), nullptr);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{0x7d, 2, INVSLOT_T_COMPONENT}));
    // Then the window opens; its confirmation finishes the upgrade.
    const uint32_t ready[2] = {0, 0};
    FrameBroadcastMessage(0x10000107, const_cast<uint32_t*>(ready), nullptr);
    const uint32_t window = Dialog(GM_DLG_INV_UPGRADE);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, InvUpgradeProc));
    Click(window, INV_UPGRADE_CHILD_CONFIRM);
    EXPECT_EQ(Requests(), (Reqs{{0x80, 0}}));
    EXPECT_FALSE(Dialog(GM_DLG_INV_UPGRADE));
}

TEST_F(InvSalvageTest, ChanceInWholePercent)
{
    const CInvsalvageChance cases[] = {
        {2, 0, 0, 50},
        {2, 5, 5, 20},
        {2, 13, 0, 11},
        {3, 6, 4, 20},
        {2, 16, 0, 2},
        {2, 17, 0, 0},
        {2, 30, 30, 0},
        {2, 0xFFFFFFFF, 0xFFFFFFFF, 0},
        {INV_SALVAGE_TOOL_NO_CHANCE, 0, 0, 0},
    };
    for (const CInvsalvageChance& c : cases)
        EXPECT_EQ(InvSalvageChance(c.tool, c.rankA, c.rankB), c.percent)
            << c.tool << " " << c.rankA << " " << c.rankB;
    EXPECT_EQ(InvSalvageTitleRank(INV_SALVAGE_TITLE_A), 0u); // no such title
}

TEST_F(InvSalvageTest, PartChoiceSendsThePart)
{
    Listen(INV_UI_MSG_SALVAGE);
    const InvSalvageRec rec = {INVSLOT_T_CRAFTED,
                               {INVSLOT_T_COMPONENT, 0, INVSLOT_T_LIMITED},
                               INVSLOT_T_CRAFTED,
                               INVSLOT_T_SALVAGE};
    const InvSalvageRec* param = &rec;
    Sent();
    uint32_t window = Open(SalvageProc, const_cast<InvSalvageRec*>(param));
    ASSERT_TRUE(FrameIsValid(window));
    // Parts 0 and 2, and the materials of a crafted item.
    EXPECT_TRUE(Option(window, 0));
    EXPECT_FALSE(Option(window, 1));
    EXPECT_TRUE(Option(window, 2));
    EXPECT_TRUE(Option(window, INV_SALVAGE_OPTION_MATERIALS));
    // A press on the third part chooses it.
    FrameOnMouseDown(At(Option(window, 2), 1));
    FrameOnMouseUp(At(Option(window, 2), 0));
    Step();
    Click(window, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(Requests(), (Reqs{{0x79, 2}}));
    EXPECT_EQ(Heard(INV_UI_MSG_SALVAGE), 1u); // the game view forgets it

    // The first part is chosen from the start; cancel sends the cancel.
    window = Open(SalvageProc, const_cast<InvSalvageRec*>(param));
    Click(window, INV_SALVAGE_CHILD_SALVAGE);
    window = Open(SalvageProc, const_cast<InvSalvageRec*>(param));
    Click(window, INV_SALVAGE_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(Requests(), (Reqs{{0x79, 0}, {0x76, 0}}));
}

TEST_F(InvSalvageTest, MaterialsBesidePartsAskFirst)
{
    const InvSalvageRec rec = {
        INVSLOT_T_CRAFTED, {INVSLOT_T_COMPONENT, 0, 0}, INVSLOT_T_CRAFTED, INVSLOT_T_SALVAGE};
    const InvSalvageRec* param = &rec;
    const uint32_t window = Open(SalvageProc, const_cast<InvSalvageRec*>(param));
    Sent();
    FrameNotifyParent(Option(window, INV_SALVAGE_OPTION_MATERIALS), 7, 0, 0);
    Click(window, INV_SALVAGE_CHILD_SALVAGE);
    uint32_t box = FrameGetChild(window, INV_SALVAGE_CHILD_CONFIRM_BOX);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameIsEnabled(window));
    // Declined: the window takes input again and nothing was sent.
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_4, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(window));
    EXPECT_TRUE(Sent().empty());
    FrameDestroy(box);
    Click(window, INV_SALVAGE_CHILD_SALVAGE);
    box = FrameGetChild(window, INV_SALVAGE_CHILD_CONFIRM_BOX);
    ASSERT_TRUE(box);
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(Requests(), (Reqs{{0x78, 0}}));
}

TEST_F(InvSalvageTest, MaterialsOfAStackKeepTheWindow)
{
    Listen(INV_UI_MSG_SALVAGE);
    ItemCliSetQuantity(INVSLOT_T_ARROWS, 3);
    const InvSalvageRec rec = {INVSLOT_T_CRAFTED, {0, 0, 0}, INVSLOT_T_ARROWS, INVSLOT_T_SALVAGE};
    const InvSalvageRec* param = &rec;
    uint32_t window = Open(SalvageProc, const_cast<InvSalvageRec*>(param));
    Sent();
    Click(window, INV_SALVAGE_CHILD_SALVAGE); // materials: the only option
    EXPECT_TRUE(FrameIsValid(window));
    EXPECT_FALSE(FrameIsEnabled(window));
    EXPECT_EQ(Requests(), (Reqs{{0x78, 0}}));
    FrameDestroy(window);
    EXPECT_EQ(Heard(INV_UI_MSG_SALVAGE), 0u); // the stack's salvage goes on

    // A single item closes it.
    const InvSalvageRec single = {
        INVSLOT_T_CRAFTED, {0, 0, 0}, INVSLOT_T_CRAFTED, INVSLOT_T_SALVAGE};
    param = &single;
    window = Open(SalvageProc, const_cast<InvSalvageRec*>(param));
    Click(window, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(Requests(), (Reqs{{0x78, 0}}));
    EXPECT_EQ(Heard(INV_UI_MSG_SALVAGE), 1u);
}

TEST_F(InvSalvageTest, KitRulesAndAMissingKit)
{
    InvslotDefine(INVSALVAGE_T_NO_CHANCE_KIT, 29, 0, {ItemCodeMake(606, 6)});
    ASSERT_TRUE(ItemCliItemPut(1, INVSALVAGE_T_NO_CHANCE_KIT, 10, 19));
    // A kit of tool kind 6 offers no materials.
    InvSalvageRec rec = {INVSLOT_T_CRAFTED,
                         {INVSLOT_T_COMPONENT, 0, 0},
                         INVSLOT_T_CRAFTED,
                         INVSALVAGE_T_NO_CHANCE_KIT};
    const InvSalvageRec* param = &rec;
    uint32_t window = Open(SalvageProc, const_cast<InvSalvageRec*>(param));
    EXPECT_TRUE(Option(window, 0));
    EXPECT_FALSE(Option(window, INV_SALVAGE_OPTION_MATERIALS));
    // A tool kind out of range from the server counts as none: the
    // materials stay on offer.
    InvSalvageRec odd = rec;
    odd.kit = INVSLOT_T_BAD_TOOL;
    const uint32_t oddWindow = Open(SalvageProc, &odd);
    EXPECT_TRUE(Option(oddWindow, INV_SALVAGE_OPTION_MATERIALS));
    FrameDestroy(oddWindow);
    // The kit used up: the window goes.
    ASSERT_TRUE(ItemCliItemTake(1, INVSALVAGE_T_NO_CHANCE_KIT));
    EXPECT_FALSE(FrameIsValid(window));
    // A kit the client does not know: no window, and the server is told.
    Sent();
    rec.kit = 999;
    window = Open(SalvageProc, const_cast<InvSalvageRec*>(param));
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(Requests(), (Reqs{{0x76, 0}}));
}
