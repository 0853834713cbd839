// The crafter page: the quantity limit from gold, skill points, materials
// and the stack limits; the material stacks a craft gives; the request, its
// answer and the refusal of a craft that needs more than 16 stacks.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "game/item/itemclinames.h"
#include "game/ui/game/vendor/vncraft.h"
#include "game/ui/game/vendor/vnitem.h"
#include "tests/game/ui/game/vendor/vnservicetest.h"

#include <functional>

namespace {

const uint8_t VNCRAFTTEST_MATERIAL = VN_ELEMENT_ITEM_TYPE_MATERIAL;
const uint32_t VNCRAFTTEST_STACKABLE = 0x80000;

// The first formula of one element that the predicate accepts.
uint32_t VncrafttestFormula(const std::function<bool(const ConstItemFormula&)>& pred)
{
    for (uint32_t f = 0; f < ITEM_FORMULAS; ++f) {
        const ConstItemFormula* row = ConstItemGetFormula(f);
        if (row->materialCount == 1 && pred(*row))
            return f;
    }
    return ITEM_FORMULAS;
}

} // namespace

class VnCraftTest : public VnServiceTest
{
  protected:
    void TearDown() override
    {
        if (VnElementCacheExists())
            VnElementCacheDestroy();
        VnServiceTest::TearDown();
    }
    void Material(uint32_t id, uint32_t element, uint32_t quantity)
    {
        Put({id, VNCRAFTTEST_MATERIAL, quantity, 0, {ItemCodeMake(592, element)}});
    }
    uint32_t OpenCrafter(std::vector<uint32_t> items)
    {
        m_items = std::move(items);
        VendorServiceOffer offer = {};
        offer.service = CHAR_TRANSACTION_CRAFT;
        offer.goods = {1.0f, uint32_t(m_items.size()), m_items.data()};
        return Open(offer);
    }
    static uint32_t Limit(uint32_t entry)
    {
        return FrameAsk<uint32_t>(entry, VN_CRAFT_ITEM_MSG_GET_LIMIT, 99);
    }
    static void SetQuantity(uint32_t page, uint32_t n)
    {
        const uint32_t spinner =
            FrameGetChild(FrameGetChild(page, VN_CRAFT_DETAIL), VN_CRAFT_ITEM_QUANTITY);
        FrameSendMessage(spinner, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t(n)),
                         nullptr);
    }
    static uint32_t List(uint32_t page)
    {
        return CtlViewGetPage(FrameGetChild(page, VN_CRAFT_LIST));
    }
    std::vector<uint32_t> m_items;
};

// The limit over a table of costs: gold, skill points and materials each
// bound it, flag 2 gives one whatever is missing, stackable goods stop at
// 250 and others at 10; element costs beyond 32 bits never wrap.
TEST_F(VnCraftTest, LimitFromGoldPointsAndMaterials)
{
    Material(100, 5, 60);
    Material(101, 5, 40);
    Define({200});
    Define({201, 0, 1, VNCRAFTTEST_STACKABLE});
    Define({202, 0, 1, 0x2});
    VnElementCacheCreate();
    ASSERT_EQ(VnElementCacheGetTotal(5), 100u);
    struct Case
    {
        uint32_t item, gold, points;
        uint64_t amount;
        uint32_t carried, unspent, expected;
    };
    const Case cases[] = {
        {200, 10, 0, 2, 35, 0, 3},              // gold
        {200, 0, 2, 1, 0, 5, 2},                // skill points
        {201, 0, 0, 3, 0, 0, 33},               // materials
        {201, 0, 0, 0, 0, 0, 0},                // (invalid: no cost) never craftable
        {201, 0, 0, 1, 0, 0, 100},              // materials below the stack limit
        {200, 0, 0, 1, 0, 0, 10},               // not stackable
        {202, 5, 1, 500, 0, 0, 1},              // flag 2: one, though nothing is there
        {200, 1, 0, (1ull << 32) + 1, 9, 0, 0}, // 64-bit element cost
    };
    for (const Case& c : cases) {
        VnCraftCosts costs;
        costs.gold = c.gold;
        costs.skillPoints = c.points;
        costs.elementCount = 1;
        costs.elements[0] = 5;
        costs.amounts[0] = c.amount;
        costs.valid = c.amount != 0;
        EXPECT_EQ(VnCraftLimit(c.item, costs, c.carried, c.unspent), c.expected)
            << c.item << " " << c.gold << " " << c.points << " " << c.amount;
    }
    // Above the stack limit of stackable goods.
    ItemCliSetQuantity(100, 400);
    ASSERT_EQ(VnElementCacheUpdate(100), 1);
    VnCraftCosts one;
    one.elementCount = 1;
    one.elements[0] = 5;
    one.amounts[0] = 1;
    one.valid = true;
    EXPECT_EQ(VnCraftLimit(201, one, 0, 0), 250u);
    // Elements 38 and 40 trade images; an element beyond the table has none.
    EXPECT_EQ(VnCraftElementImage(38), 40);
    EXPECT_EQ(VnCraftElementImage(40), 38);
    EXPECT_EQ(VnCraftElementImage(5), 5);
    EXPECT_EQ(VnCraftElementImage(41), -1);
}

// Stacks are given smallest first within each element, only as many as
// cover the cost; more than 16 are refused.
TEST_F(VnCraftTest, StacksChosenSmallestFirst)
{
    Material(100, 3, 8);
    Material(101, 3, 2);
    Material(102, 3, 5);
    Material(103, 7, 4);
    for (uint32_t i = 0; i < 17; ++i)
        Material(110 + i, 9, 1);
    VnElementCacheCreate();
    VnCraftCosts costs;
    costs.elementCount = 2;
    costs.elements[0] = 3;
    costs.amounts[0] = 3;
    costs.elements[1] = 7;
    costs.amounts[1] = 1;
    costs.valid = true;
    std::vector<uint32_t> items;
    ASSERT_TRUE(VnCraftChooseStacks(costs, 2, &items)); // 6 of element 3, 2 of element 7
    EXPECT_EQ(items, (std::vector<uint32_t>{101, 102, 103}));

    costs.elementCount = 1;
    costs.elements[0] = 9;
    costs.amounts[0] = 1;
    items.clear();
    EXPECT_TRUE(VnCraftChooseStacks(costs, 16, &items));
    EXPECT_EQ(items.size(), 16u);
    items.clear();
    EXPECT_FALSE(VnCraftChooseStacks(costs, 17, &items));
}

// The page: an item without a formula is listed as not craftable; the
// detail's limit follows materials picked up and skill points gained; a
// craft goes out once with n × gold, waits for its answer and shows the
// server's error; 17 stacks are refused with text 976 and nothing is sent.
TEST_F(VnCraftTest, CraftsAndWaitsForTheAnswer)
{
    const uint32_t f = VncrafttestFormula([](const ConstItemFormula& r) {
        return r.skillPoints > 0 && r.gold > 0 && r.materials[0].amount == 2;
    });
    ASSERT_LT(f, ITEM_FORMULAS);
    const ConstItemFormula& row = *ConstItemGetFormula(f);
    const uint32_t element = row.materials[0].element;
    const uint32_t a = row.materials[0].amount;
    Define({500, 0, 1, VNCRAFTTEST_STACKABLE, {}, 0, uint16_t(f + 1), 1});
    Define({501});                                       // no formula
    Define({502, 0, 1, 0x2, {}, 0, uint16_t(f + 1), 1}); // one always allowed
    SetGold(100000);
    SetStat(13, row.skillPoints * 2);
    const uint32_t page = OpenCrafter({500, 501, 502});
    ASSERT_TRUE(page);
    EXPECT_GE(Logged("has no formula"), 1u);
    const uint32_t list = List(page);
    EXPECT_EQ(Limit(CtlFrameListGetItemFrameId(list, 501)), 0u);
    EXPECT_FALSE(Enabled(page, VN_CRAFT_BTN_CRAFT));

    // Flag 2: Craft is enabled without materials; the server answers.
    CtlFrameListSelect(list, 502);
    EXPECT_TRUE(Enabled(page, VN_CRAFT_BTN_CRAFT));

    CtlFrameListSelect(list, 500);
    const uint32_t detail = FrameGetChild(page, VN_CRAFT_DETAIL);
    EXPECT_EQ(Limit(detail), 0u);
    EXPECT_FALSE(Enabled(page, VN_CRAFT_BTN_CRAFT));
    // Materials for 17 crafts in stacks of one arrive while the page is open.
    for (uint32_t i = 0; i < 17 * a; ++i)
        Material(600 + i, element, 1);
    EXPECT_EQ(Limit(detail), 2u); // the skill points bound it now
    SetStat(13, row.skillPoints * 17);
    EXPECT_EQ(Limit(detail), 17u);
    EXPECT_TRUE(Enabled(page, VN_CRAFT_BTN_CRAFT));
    EXPECT_TRUE(Sent().empty());

    // 17 × 2 stacks: refused in the client.
    SetQuantity(page, 17);
    Click(page, VN_CRAFT_BTN_CRAFT);
    EXPECT_TRUE(Sent().empty());
    const uint32_t box = FrameGetChild(page, VN_CRAFT_ERROR);
    ASSERT_TRUE(box);

    // Eight crafts of two stacks each go out with n × gold.
    const uint32_t n = 16 / a;
    SetQuantity(page, n);
    Click(page, VN_CRAFT_BTN_CRAFT);
    Click(page, VN_CRAFT_BTN_CRAFT); // no second request
    // {id, kind, gold given, items given, their quantities, gold received,
    // items received, their quantities}: the sixteen materials of one each
    // for n of item 500.
    std::vector<uint32_t> materials, ones;
    for (uint32_t i = 0; i < n * a; ++i) {
        materials.push_back(600 + i);
        ones.push_back(1);
    }
    using L = GmChanTest::List;
    EXPECT_EQ(Sent(), (Records{Rec(0x4b, CHAR_TRANSACTION_CRAFT, n * row.gold, L{materials},
                                   L{ones}, 0, L{500}, L{n})}));
    EXPECT_FALSE(Enabled(page, VN_CRAFT_BTN_CRAFT));
    Answer(CHAR_TRANSACTION_BUY, 3); // another kind's answer
    EXPECT_FALSE(Enabled(page, VN_CRAFT_BTN_CRAFT));
    Answer(CHAR_TRANSACTION_CRAFT, 6);
    EXPECT_TRUE(Enabled(page, VN_CRAFT_BTN_CRAFT));
    EXPECT_TRUE(FrameGetChild(page, VN_CRAFT_ERROR));

    // Gold one short of a single craft.
    SetGold(row.gold - 1);
    EXPECT_EQ(Limit(detail), 0u);
    EXPECT_FALSE(Enabled(page, VN_CRAFT_BTN_CRAFT));
    // The page keeps the element cache while it lives.
    FrameDestroy(Window());
    EXPECT_FALSE(VnElementCacheExists());
}

// A row and the detail show the good's name, and the element slots of its
// formula stand inside the row's formula area, packed against its right
// edge, once the page is laid out.
TEST_F(VnCraftTest, RowsShowNameAndElementSlots)
{
    const uint32_t f = VncrafttestFormula([](const ConstItemFormula& r) { return r.gold > 0; });
    ASSERT_LT(f, ITEM_FORMULAS);
    Define({510, 0, 1, 0, {}, 0, uint16_t(f + 1), 1});
    const uint32_t page = OpenCrafter({510});
    ASSERT_TRUE(page);
    const uint32_t list = List(page);
    CtlFrameListSelect(list, 510);
    for (int i = 0; i < 3; ++i)
        Step();
    const char16_t* name = nullptr;
    ItemCliGetDescriptionText(510, VN_ITEM_SHOW_FLAGS, 0, &name, nullptr);
    ASSERT_TRUE(name && name[0]);
    for (const uint32_t entry :
         {CtlFrameListGetItemFrameId(list, 510), FrameGetChild(page, VN_CRAFT_DETAIL)}) {
        SCOPED_TRACE(entry);
        TArray<char16_t> coded;
        CtlTextMlGetCoded(FrameGetChild(entry, VN_ITEM_CHILD_NAME), &coded);
        EXPECT_EQ(std::u16string(coded.Count() ? coded.Ptr() : u""), std::u16string(name));
        const uint32_t formula = FrameGetChild(entry, VN_CRAFT_ITEM_FORMULA);
        FramePoint area{};
        FrameGetGeometry(formula, nullptr, &area, nullptr, nullptr);
        ASSERT_GT(area.x, 0.0f);
        const uint32_t slot = FrameGetChild(formula, 0);
        ASSERT_TRUE(FrameIsShown(slot));
        FramePoint pos{}, size{};
        FrameGetGeometry(slot, &pos, &size, nullptr, nullptr);
        EXPECT_GE(pos.x, 0.0f);
        EXPECT_FLOAT_EQ(pos.x + size.x, area.x);
        EXPECT_FLOAT_EQ(size.y, area.y);
    }
    FrameDestroy(Window()); // the page gives its element cache back
}
