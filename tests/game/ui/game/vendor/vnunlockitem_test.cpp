// The item unlock page: no list asked for on creation, the listed
// components grouped by profession (bad ones skipped), the cost against the
// reward points, an unlocked item, an item replaced in place and
// reselected, one unlock at a time, and the type buttons' tooltips.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnunlockitem.h"
#include "game/ui/game/vendor/vnunlockskill.h"
#include "engine/text/text.h"
#include "tests/game/ui/game/vendor/vnunlocktest.h"
#include "tools/content/contentenglish.h"

#include <algorithm>

class VnUnlockItemTest : public VnUnlockPages
{
  protected:
    static std::vector<uint32_t> Order(uint32_t list)
    {
        std::vector<uint32_t> codes;
        uint32_t code = 0;
        for (uint32_t f = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code); f;
             f = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code))
            codes.push_back(code);
        return codes;
    }
};

TEST_F(VnUnlockItemTest, ListsGroupsAndUnlocks)
{
    Component(700, 0, 1000, 1);
    Component(701, 0, 0, 1); // unlocked already
    Component(702, 2, 500, 4);
    Component(703, 0, 10, 1, 0); // no component
    Component(704, 7, 10, 1);    // an upgrade type unknown here
    Component(705, 0, 10, 11);   // no profession: the common group
    SetStat(VN_REWARD_POINTS_STAT, 999);
    const uint32_t page = OpenUnlocks(CHAR_TRANSACTION_UNLOCK_ITEM);
    ASSERT_TRUE(page);
    EXPECT_TRUE(Sent().empty());

    Components(CHAR_TRANSACTION_UNLOCK_SKILL, {700});
    EXPECT_FALSE(Group(page, 1));
    Components(CHAR_TRANSACTION_UNLOCK_ITEM, {700, 701, 702, 703, 704, 705});
    EXPECT_GE(Logged("no upgrade component"), 1u);
    EXPECT_GE(Logged("unknown here"), 1u);
    ASSERT_TRUE(Group(page, 1));
    ASSERT_TRUE(Group(page, 0));
    EXPECT_TRUE(FrameGetChild(Group(page, 1), VN_UNLOCK_GROUP_HEADER));
    // The upgrades' group came first with code 0 and no header; items of no
    // profession join it.
    EXPECT_FALSE(FrameGetChild(Group(page, 0), VN_UNLOCK_GROUP_HEADER));
    EXPECT_EQ(Order(GroupList(page, 1)), (std::vector<uint32_t>{700, 701}));
    EXPECT_EQ(Order(GroupList(page, 0)), (std::vector<uint32_t>{702, 705}));

    CtlFrameListSelect(GroupList(page, 1), 700);
    EXPECT_EQ(Get(page, VN_UNLOCK_ITEM_MSG_GET_SELECTED), 700u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_UNLOCK_ITEM_COST)));
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_ITEM_BTN_UNLOCK)); // one point short
    SetStat(VN_REWARD_POINTS_STAT, 1000);
    EXPECT_TRUE(Enabled(page, VN_UNLOCK_ITEM_BTN_UNLOCK));

    // Selecting in another group clears the first group's selection.
    CtlFrameListSelect(GroupList(page, 0), 702);
    uint32_t code = 0;
    EXPECT_FALSE(CtlFrameListGetSelection(GroupList(page, 1), &code));
    EXPECT_EQ(Get(page, VN_UNLOCK_ITEM_MSG_GET_SELECTED), 702u);

    CtlFrameListSelect(GroupList(page, 1), 701);
    const uint32_t detail = FrameGetChild(page, VN_UNLOCK_ITEM_DETAIL);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, VN_UNLOCK_ITEM_TAG)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_UNLOCK_ITEM_COST)));
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_ITEM_BTN_UNLOCK));

    // Unlocking 700: the server replaces it by 710 in place, and 710 is
    // selected and shown.
    CtlFrameListSelect(GroupList(page, 1), 700);
    Click(page, VN_UNLOCK_ITEM_BTN_UNLOCK);
    EXPECT_EQ(Sent().size(), 1u);
    Component(710, 0, 0, 1);
    VnItemReplacedUi replaced = {0xcd, 700, 710};
    FrameBroadcastMessage(VN_UI_MSG_ITEM_REPLACED, &replaced, nullptr);
    EXPECT_EQ(Order(GroupList(page, 1)), (std::vector<uint32_t>{710, 701}));
    EXPECT_EQ(Get(page, VN_UNLOCK_ITEM_MSG_GET_SELECTED), 710u);
    const uint32_t shown = FrameAsk<uint32_t>(detail, VN_ITEM_MSG_GET_ID);
    EXPECT_EQ(shown, 710u);
    Answer(CHAR_TRANSACTION_UNLOCK_ITEM);
    EXPECT_EQ(Get(page, VN_UNLOCK_ITEM_MSG_IS_PENDING), 0u);
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_ITEM_BTN_UNLOCK)); // 710 is unlocked

    // A type button asks for its list and empties the page.
    CtlBtnClick(FrameGetChild(page, VN_UNLOCK_ITEM_TYPE_FIRST + 1));
    EXPECT_EQ(Sent(),
              (Records{Rec(0x39, VnUnlockItemButtonType(VN_UNLOCK_ITEM_TYPE_FIRST + 1) |
                                     0x0F000000u)}));
    EXPECT_FALSE(Group(page, 1));
    EXPECT_EQ(Get(page, VN_UNLOCK_ITEM_MSG_GET_SELECTED), 0u);
}

// Each type button's tooltip names the type's kinds of upgrade, one a line
// (any weapon's second), and every text it uses reads as English.
TEST(VnUnlockItemTypes, TooltipsNameTheKindsOfUpgrade)
{
    const uint32_t upgrades = 54505, lines = 54506;
    const struct
    {
        uint32_t type;
        std::vector<uint32_t> kinds; // in order
    } cases[] = {
        {0, {8629, 53717}}, {2, {8624, 8636}},    {5, {8625, 8637}},   {12, {39659, 39661}},
        {15, {8626, 8638}}, {22, {39660}},        {26, {8627, 8639}},  {27, {8628, 8640}},
        {32, {21694, 21697}}, {35, {39535, 39539}}, {36, {39536, 39540}}, {40, {39906}},
    };
    std::vector<unsigned> images;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::u16string tip = VnUnlockItemTypeTip(c.type);
        const std::u16string head = TextEncodeId(c.kinds.size() == 2 ? lines : upgrades);
        EXPECT_EQ(tip.compare(0, head.size(), head), 0);
        size_t at = 0;
        for (uint32_t kind : c.kinds) {
            const std::u16string id = TextEncodeId(kind);
            const size_t found = tip.find(id, at);
            ASSERT_NE(found, std::u16string::npos) << kind;
            at = found + 1;
            EXPECT_NE(ContentEnglishText(kind), nullptr) << kind;
        }
        images.push_back(VnUnlockItemTypeImage(c.type));
        EXPECT_LT(images.back(), VN_UNLOCK_ITEM_TYPE_IMAGES);
        EXPECT_EQ(images.back() % 2, 0u); // the next picture is its pushed one
    }
    EXPECT_NE(ContentEnglishText(upgrades), nullptr);
    EXPECT_NE(ContentEnglishText(lines), nullptr);
    std::sort(images.begin(), images.end());
    EXPECT_EQ(std::adjacent_find(images.begin(), images.end()), images.end());
    EXPECT_EQ(VnUnlockItemTypeImage(1), VN_UNLOCK_ITEM_TYPE_IMAGES);
}
