// The store's cart: entries and their messages, the campaign primary, limits,
// clearing, prices from a catalogue reply, sale rules, region remap, the row
// admission test and the price texts.
#include "game/ui/store/storectl.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storeshopcart.h"

#include "game/download/dnapi.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uidownloaded.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/uitest.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every store message the cart sends: {id, value}; records give their row
// and quantity (or old and new row) as value and second.
struct StoreCartTestMsg
{
    uint32_t id;
    uint32_t value;
    uint32_t second;
    // Compares all three members, so an expected message without a record must have 0 as its
    // second number.
    bool operator==(const StoreCartTestMsg&) const = default;
};
// Kept outside the fixture because the listener is a plain function with no pointer to the test.
// SetUp empties it, and tests empty it again to look at one step alone.
std::vector<StoreCartTestMsg> s_storeCartTestMsgs;

// Notes the store messages in the order they arrive and answers them itself; everything else goes
// to the base procedure.
int32_t StoreCartTestListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t id = hdr->msgId;
    if (id >= STORE_MSG_FIRST && id <= STORE_MSG_LAST) {
        // The id decides how msg is read: these two messages point to a record, the others carry
        // one value that StoreMsgValue takes out. Reading one kind as the other would give
        // garbage, so a new record message needs its own branch.
        if (id == STORE_MSG_CART_QUANTITY) {
            const auto* rec = static_cast<const StoreCartQuantityRec*>(msg);
            s_storeCartTestMsgs.push_back({id, rec->row, rec->quantity});
        } else if (id == STORE_MSG_CART_REMAPPED) {
            const auto* rec = static_cast<const StoreCartRemapRec*>(msg);
            s_storeCartTestMsgs.push_back({id, rec->oldRow, rec->newRow});
        } else {
            s_storeCartTestMsgs.push_back({id, StoreMsgValue(msg), 0});
        }
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// A catalogue reply as the network client posts it: the header, then one
// row per product with its three blocks of four amounts.
struct StoreCartTestProduct
{
    uint32_t product;
    // Amounts are indexed by currency, 0 to 3, in this block and in the two phone blocks.
    float price[4];
    float phone1[4];
    float phone2[4];
};

// Builds the bytes without checking anything, so that tests can also make replies the parser must
// refuse. Result 0 is a successful request.
std::vector<uint8_t> StoreCartTestCatalogue(uint32_t currency, uint32_t discount,
                                            const std::vector<StoreCartTestProduct>& products,
                                            uint32_t result = 0)
{
    // The order is part of the format: result, currency, discount, row count, 4 bytes each. The
    // first row starts at offset 16.
    const uint32_t head[4] = {result, currency, discount, uint32_t(products.size())};
    std::vector<uint8_t> bytes(sizeof(head) + products.size() * sizeof(GcStoreRow));
    std::memcpy(bytes.data(), head, sizeof(head));
    for (size_t i = 0; i < products.size(); ++i) {
        GcStoreRow row{};
        row.value = products[i].product;
        // Each block is 16 bytes, four floats, copied bit for bit so that the amounts aren't
        // converted on the way.
        std::memcpy(row.ids[0], products[i].price, 16);
        std::memcpy(row.ids[1], products[i].phone1, 16);
        std::memcpy(row.ids[2], products[i].phone2, 16);
        std::memcpy(bytes.data() + sizeof(head) + i * sizeof(GcStoreRow), &row, sizeof(row));
    }
    return bytes;
}

// Gives each test a fresh cart and a listener frame that records what the cart announces. No store
// window or server is needed; prices come in through SetPrices.
class StoreCartTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        m_listener = FrameCreate(0, 0, 902, StoreCartTestListenerProc, nullptr, u"StoreMsgs");
        // Covers the same inclusive range that the listener procedure records.
        for (uint32_t id = STORE_MSG_FIRST; id <= STORE_MSG_LAST; ++id)
            FrameRegisterMessage(m_listener, id);
        StoreCartInit(&m_cart);
        // Comes last, so messages left by an earlier test or by the set-up don't count.
        s_storeCartTestMsgs.clear();
    }
    void TearDown() override
    {
        StoreCartFree(&m_cart);
        // The admission list belongs to no cart and would otherwise last into the next test, where
        // the row check expects an empty one.
        StoreCartSetAdmittedRows(nullptr, 0);
        FrameDestroy(m_listener);
        UiTest::TearDown();
    }
    // Takes the path of a real reply: bytes, parser, cart. If the parser refuses them, the cart
    // keeps its old prices.
    void SetPrices(uint32_t currency, uint32_t discount,
                   const std::vector<StoreCartTestProduct>& products)
    {
        const std::vector<uint8_t> bytes = StoreCartTestCatalogue(currency, discount, products);
        StoreCatalogue catalogue;
        ASSERT_TRUE(StoreCatalogueParse(bytes.data(), unsigned(bytes.size()), &catalogue));
        StoreCartSetPrices(&m_cart, catalogue);
    }

    StoreCart m_cart;
    uint32_t m_listener = 0;
};

} // namespace

TEST_F(StoreCartTest, AddingARowTwiceRaisesItsQuantityAndRemovalMovesTheLastEntry)
{
    StoreCartAdd(&m_cart, 3);
    // The second add makes no new entry: it raises the quantity to 2 and is announced as a
    // quantity change.
    StoreCartAdd(&m_cart, 3);
    StoreCartAdd(&m_cart, 40);
    StoreCartAdd(&m_cart, 41);
    EXPECT_EQ(s_storeCartTestMsgs,
              (std::vector<StoreCartTestMsg>{{STORE_MSG_CART_ADDED, 3, 0},
                                             {STORE_MSG_CART_QUANTITY, 3, 2},
                                             {STORE_MSG_CART_ADDED, 40, 0},
                                             {STORE_MSG_CART_ADDED, 41, 0}}));
    EXPECT_EQ(m_cart.entries.Count(), 3u);
    EXPECT_EQ(StoreCartQuantityOf(&m_cart, 3), 2u);
    // Takes out the whole entry, both units. The entries 3, 40, 41 become 41, 40, so an index held
    // across a removal may point to another row.
    StoreCartRemove(&m_cart, 3);
    EXPECT_EQ(StoreCartIndexOf(&m_cart, 41), 0u) << "the last entry fills the gap";
    EXPECT_EQ(StoreCartIndexOf(&m_cart, 3), uint32_t(-1));
    EXPECT_EQ(StoreCartQuantityOf(&m_cart, 3), 0u);
    EXPECT_EQ(s_storeCartTestMsgs.back(), (StoreCartTestMsg{STORE_MSG_CART_REMOVED, 3, 0}));
}

TEST_F(StoreCartTest, TheCampaignPrimaryFollowsThePriorityList)
{
    // The order of the list is 14, 8, 31. Adding 14 displaces 31, adding 8 after it changes
    // nothing, and each removal hands over to the next best row still in the cart.
    StoreCartAdd(&m_cart, 31);
    EXPECT_EQ(m_cart.primary, 31u);
    StoreCartAdd(&m_cart, 14);
    EXPECT_EQ(m_cart.primary, 14u);
    StoreCartAdd(&m_cart, 8);
    EXPECT_EQ(m_cart.primary, 14u);
    StoreCartRemove(&m_cart, 14);
    EXPECT_EQ(m_cart.primary, 8u);
    StoreCartRemove(&m_cart, 8);
    EXPECT_EQ(m_cart.primary, 31u);
    StoreCartRemove(&m_cart, 31);
    EXPECT_EQ(m_cart.primary, STORE_ROW_NONE);
}

TEST_F(StoreCartTest, QuantitiesClampToTheRowsMaximumAndTheCartStopsPast127Units)
{
    // Guards the table value that the numbers below rest on.
    ASSERT_EQ(ConstStoreGet(3)->value, 250u);
    StoreCartAdd(&m_cart, 3);
    StoreCartSetQuantity(&m_cart, 3, 1000);
    EXPECT_EQ(StoreCartQuantityOf(&m_cart, 3), 250u) << "not limited by the 127 total";
    EXPECT_EQ(s_storeCartTestMsgs.back(), (StoreCartTestMsg{STORE_MSG_CART_QUANTITY, 3, 250}));
    // With 250 units in the cart, code 5 comes back for each of these rows, whether it is in the
    // cart or not.
    for (uint32_t row : {0u, 3u, 40u, 99u})
        EXPECT_EQ(StoreCartCanAdd(&m_cart, row), 5u) << row;
    // The total is tested before the new unit is counted: at 127 one more may still be added, and
    // from 128 on the answer is 5.
    StoreCartSetQuantity(&m_cart, 3, 127);
    EXPECT_EQ(StoreCartCanAdd(&m_cart, 3), 0u);
    StoreCartSetQuantity(&m_cart, 3, 128);
    EXPECT_EQ(StoreCartCanAdd(&m_cart, 3), 5u);

    // A quantity of 0 is kept: the entry stays, and the cart is not ready.
    StoreCartSetQuantity(&m_cart, 3, 0);
    EXPECT_EQ(StoreCartIndexOf(&m_cart, 3), 0u);
    EXPECT_FALSE(StoreCartReady(&m_cart));
    StoreCartSetQuantity(&m_cart, 3, 2);
    EXPECT_TRUE(StoreCartReady(&m_cart));

    // Rows with a maximum of 1 take one unit; rows 20-26, 30 and 84-86 none.
    ASSERT_EQ(ConstStoreGet(0)->value, 1u);
    // The result is a reason code, 0 meaning the row may be added. Once its single unit is in the
    // cart the code is 1, not the 5 of a full cart.
    EXPECT_EQ(StoreCartCanAdd(&m_cart, 0), 0u);
    StoreCartAdd(&m_cart, 0);
    EXPECT_EQ(StoreCartCanAdd(&m_cart, 0), 1u);
    for (uint32_t row : {20u, 26u, 30u, 84u, 86u})
        EXPECT_EQ(StoreCartRemaining(&m_cart, row, false), 0) << row;
    // Row 27 lies just past the 20-26 block, which shows where that block ends.
    EXPECT_GT(StoreCartRemaining(&m_cart, 27, false), 0);
}

TEST_F(StoreCartTest, ClearingAnnouncesEveryRowAndMayTurnOnTheDiscount)
{
    StoreCartAdd(&m_cart, 40);
    StoreCartAdd(&m_cart, 31);
    // Drops the two add messages, so only those of the clearing are compared.
    s_storeCartTestMsgs.clear();
    StoreCartClear(&m_cart);
    // Rows are announced in entry order, then once more with -1 for the cart as a whole.
    EXPECT_EQ(s_storeCartTestMsgs,
              (std::vector<StoreCartTestMsg>{{STORE_MSG_CART_REMOVED, 40, 0},
                                             {STORE_MSG_CART_REMOVED, 31, 0},
                                             {STORE_MSG_CART_REMOVED, uint32_t(-1), 0}}));
    EXPECT_EQ(m_cart.entries.Count(), 0u);
    EXPECT_EQ(m_cart.primary, STORE_ROW_NONE);
    // Campaign row 31 was in the cart and nothing had been bought, so clearing sets discount 2.
    EXPECT_EQ(m_cart.discount, 2u);

    // After a charged purchase, or without a campaign row, it stays.
    StoreCartInit(&m_cart);
    StoreCartAdd(&m_cart, 31);
    // Word 6 of the result holds the charged amount as float bits, hence the memcpy; assigning
    // 9.99 to the integer would store 9. With the charge present, the cart counts as purchased.
    uint32_t result[9] = {};
    const float charged = 9.99f;
    std::memcpy(&result[6], &charged, 4);
    StoreCartOnPurchaseResult(&m_cart, result, sizeof(result));
    EXPECT_EQ(m_cart.purchased, 1u);
    StoreCartClear(&m_cart);
    EXPECT_EQ(m_cart.discount, 0u);
    StoreCartInit(&m_cart);
    StoreCartAdd(&m_cart, 40);
    StoreCartClear(&m_cart);
    EXPECT_EQ(m_cart.discount, 0u);
}

TEST_F(StoreCartTest, ACatalogueFillsEveryRowOfAProductAndItsPhoneTables)
{
    SetPrices(1, 3,
              {{2, {9.99f, 8.99f, 7.99f, 5.99f}, {1, 2, 3, 4}, {5, 6, 7, 8}},
               {17, {4.95f, 0, 0, 0}, {}, {}}});
    EXPECT_EQ(m_cart.currency, 1u);
    EXPECT_EQ(m_cart.discount, 3u);
    // Rows 7 to 12 all sell product 2, so one product in the reply must price six rows.
    for (uint32_t row = 7; row <= 12; ++row) {
        float price[4];
        StoreCartGetPrices(row, price);
        EXPECT_EQ(price[1], 8.99f) << row;
    }
    float price[4];
    // Row 15 sells product 17, the second one in the reply.
    StoreCartGetPrices(15, price);
    EXPECT_EQ(price[0], 4.95f);
    StoreCartGetPrices(6, price);
    EXPECT_EQ(price[0], 0.0f) << "a product the reply does not name has no price";
    StoreCartGetHalfPrices(7, price);
    // Exact comparison works because the expected value is made by the same halving of the same
    // float.
    EXPECT_EQ(price[3], 5.99f / 2);

    // The phone prices have no row argument; they follow the row set here. Row 9 leads to product
    // 2, whose first table holds 3 at index 2 and whose second holds 8 at index 3.
    StoreCartSetPhoneRow(&m_cart, 9);
    EXPECT_EQ(s_storeCartTestMsgs.back(), (StoreCartTestMsg{STORE_MSG_PHONE_ROW, 9, 0}));
    EXPECT_EQ(StoreCartGetPhoneProduct(&m_cart), 2u);
    StoreCartGetPhonePricesFirst(&m_cart, price);
    EXPECT_EQ(price[2], 3.0f);
    StoreCartGetPhonePricesSecond(&m_cart, price);
    EXPECT_EQ(price[3], 8.0f);

    // A reply without items leaves every price 0.
    SetPrices(0, 0, {});
    StoreCartGetPrices(7, price);
    EXPECT_EQ(price[0], 0.0f);
}

TEST_F(StoreCartTest, ProductIdsOfTheRows)
{
    // The mapping follows no formula, so the pairs sit where it jumps: row 5 is product 1, row 6
    // is 15, row 12 is 2, and rows 96 and 97 give 75 and 74. Row 100 has a product although the
    // admission list refuses it.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 1},   {5, 1},   {6, 15},  {12, 2},  {13, 16}, {19, 3},  {28, 12}, {29, 14},
        {36, 18}, {42, 19}, {48, 20}, {49, 24}, {55, 30}, {63, 40}, {70, 48}, {72, 49},
        {79, 57}, {84, 58}, {87, 65}, {95, 73}, {96, 75}, {97, 74}, {99, 77}, {100, 31}};
    for (const auto& [row, product] : cases)
        EXPECT_EQ(StoreProductId(row), product) << row;
}

TEST_F(StoreCartTest, RepliesOutsideTheStoresTablesAreFailedRequests)
{
    struct
    {
        uint32_t currency, discount, count;
        // Added to the length of the reply: 1 makes it a byte too long, -1 a byte too short. Both
        // must fail, so the length has to match the row count exactly.
        int cut;
    } cases[] = {{4, 0, 1, 0}, {0, 4, 1, 0}, {0, 0, 79, 0}, {0, 0, 2, 1}, {0, 0, 2, -1}};
    for (const auto& c : cases) {
        // Names the failing case in the output: currency 4 with one row shows as 4001.
        SCOPED_TRACE(c.currency * 1000 + c.discount * 100 + c.count);
        std::vector<StoreCartTestProduct> products(c.count, StoreCartTestProduct{2, {}, {}, {}});
        std::vector<uint8_t> bytes = StoreCartTestCatalogue(c.currency, c.discount, products);
        // A cut of -1 is converted to a huge unsigned number, and the sum wraps round to one byte
        // less.
        bytes.resize(bytes.size() + c.cut);
        StoreCatalogue catalogue;
        LogRepeatClear();
        EXPECT_FALSE(StoreCatalogueParse(bytes.data(), unsigned(bytes.size()), &catalogue));
    }
    EXPECT_GE(Logged("Store catalogue refused"), 1u);
    StoreCatalogue catalogue;
    // Two bytes can't hold even the 16-byte header.
    EXPECT_FALSE(StoreCatalogueParse("ab", 2, &catalogue));
    // A failed request is read for its code alone.
    const std::vector<uint8_t> failed = StoreCartTestCatalogue(9, 9, {}, 7);
    ASSERT_TRUE(StoreCatalogueParse(failed.data(), unsigned(failed.size()), &catalogue));
    EXPECT_EQ(catalogue.result, 7u);
}

TEST_F(StoreCartTest, SaleRulesAndRegularPrices)
{
    struct
    {
        // One flag may cover several groups of rows, and a row may be covered by several flags:
        // row 61 is on sale under 0x2000 and under 8. Row 40 is under none, even with every bit
        // set.
        uint32_t flags, row;
        bool sale;
    } rules[] = {{0x10, 7, true},    {0, 7, false},      {0x10, 17, true},  {0x10, 63, true},
                 {0x2000, 19, true}, {0x2000, 61, true}, {8, 61, true},     {0x800, 52, true},
                 {0x800, 87, true},  {0x1000, 98, true}, {0x1000, 71, false}, {0xFFFFFFFF, 40, false}};
    for (const auto& r : rules) {
        m_cart.promoFlags = r.flags;
        // The last argument false asks about the row by itself; true asks about it as part of this
        // cart.
        EXPECT_EQ(StoreCartIsOnSale(&m_cart, r.row, false), r.sale) << r.flags << " " << r.row;
    }

    // Flag 4: the campaign rows are on sale by themselves; with the cart, the
    // one the priority list picks after the primary.
    m_cart.promoFlags = 4;
    EXPECT_TRUE(StoreCartIsOnSale(&m_cart, 8, false));
    EXPECT_FALSE(StoreCartIsOnSale(&m_cart, 8, true)) << "nothing in the cart";
    StoreCartAdd(&m_cart, 31);
    StoreCartAdd(&m_cart, 8);
    ASSERT_EQ(m_cart.primary, 8u);
    EXPECT_FALSE(StoreCartIsOnSale(&m_cart, 8, true));
    // The cart holds 31 and 8 with 8 as primary, so the next on the priority list is 31. Row 32
    // isn't in the cart.
    EXPECT_TRUE(StoreCartIsOnSale(&m_cart, 31, true));
    EXPECT_FALSE(StoreCartIsOnSale(&m_cart, 32, true));
    // Discount 2 turns this round: the primary itself is on sale and the second campaign row no
    // longer is.
    m_cart.discount = 2;
    EXPECT_TRUE(StoreCartIsOnSale(&m_cart, 8, true));
    EXPECT_FALSE(StoreCartIsOnSale(&m_cart, 31, true));

    struct
    {
        uint32_t currency;
        // The regular price is found from currency and sale price together: 4.49 means 8.99 in
        // currency 2 but 5.99 in currency 3. An amount unknown to the currency, or an unknown
        // currency, gives 0.
        float sale, regular;
    } prices[] = {{0, 4.95f, 9.95f}, {1, 4.99f, 9.99f}, {1, 7.49f, 9.99f}, {2, 4.49f, 8.99f},
                  {2, 6.74f, 8.99f}, {3, 2.99f, 5.99f}, {3, 4.49f, 5.99f}, {2, 4.99f, 0},
                  {1, 4.9500003f, 0},  {4, 4.95f, 0}};
    for (const auto& p : prices) {
        m_cart.currency = p.currency;
        EXPECT_EQ(StoreCartRegularPrice(&m_cart, p.sale), p.regular) << p.currency << " " << p.sale;
    }
}

TEST_F(StoreCartTest, AnEntrysPriceShowsItsSale)
{
    // Only index 1 is filled because the cart's currency is 1. Half of 9.98 is 4.99 exactly as a
    // float, so the comparison below needs no tolerance.
    SetPrices(1, 0, {{40, {0, 9.98f, 0, 0}, {}, {}}, {58, {0, 7.49f, 0, 0}, {}, {}}});
    StoreCartSetPromoFlags(&m_cart, 0x10 | 0x800);
    // Row 63 (product 40) is halved, its regular price the full one.
    StorePriceRec rec = StoreCartEntryPrice(&m_cart, 63);
    EXPECT_EQ(rec.currency, 1u);
    EXPECT_EQ(rec.price[1], 4.99f);
    EXPECT_EQ(rec.regular, 9.98f);
    // Row 84 (product 58) is not on sale under these flags.
    rec = StoreCartEntryPrice(&m_cart, 84);
    // 7.49 is a known sale price in currency 1, yet regular stays 0: the entry's sale comes from
    // the flags, not from the amount.
    EXPECT_EQ(rec.price[1], 7.49f);
    EXPECT_EQ(rec.regular, 0.0f);
    // The halving is worked out on each call and not stored, so without flags the full 9.98 comes
    // back.
    StoreCartSetPromoFlags(&m_cart, 0);
    rec = StoreCartEntryPrice(&m_cart, 63);
    EXPECT_EQ(rec.price[1], 9.98f);
    EXPECT_EQ(rec.regular, 0.0f);
}

TEST_F(StoreCartTest, ALanguageChangeSwapsRowsForTheirRegionalTwins)
{
    // The test account's territory is not 2: region kind 1.
    ASSERT_EQ(StoreRegionKind(), 1u);
    // These two table values make the rows twins for this test: row 1 carries the current region
    // kind, 1, and row 0 does not.
    ASSERT_EQ(ConstStoreGet(0)->value2, 4u);
    ASSERT_EQ(ConstStoreGet(1)->value2, 1u);
    StoreCartAdd(&m_cart, 0);
    StoreCartAdd(&m_cart, 40);
    s_storeCartTestMsgs.clear();
    StoreCartRemapRegion(&m_cart);
    // Only the first and last messages are fixed, so the test doesn't depend on what happens to
    // row 40 in between.
    ASSERT_GE(s_storeCartTestMsgs.size(), 2u);
    EXPECT_EQ(s_storeCartTestMsgs[0], (StoreCartTestMsg{STORE_MSG_CART_REMAPPED, 0, 1}));
    EXPECT_EQ(s_storeCartTestMsgs.back().id, STORE_MSG_REMAP_DONE);
    // The twin takes over the place of the old entry, index 0.
    EXPECT_EQ(StoreCartIndexOf(&m_cart, 1), 0u);
    // Already in the region: nothing happens.
    s_storeCartTestMsgs.clear();
    // With nothing to swap, even the closing message is left out.
    StoreCartRemapRegion(&m_cart);
    EXPECT_TRUE(s_storeCartTestMsgs.empty());
}

TEST_F(StoreCartTest, TheRowCheckRefusesEveryRowButTheAdmittedOnes)
{
    // Runs one past the last row on purpose, so an index outside the table is refused as well.
    for (uint32_t row = 0; row <= STORE_ENTRIES; ++row)
        EXPECT_FALSE(StoreCartIsRowAdmitted(row)) << row;
    // Commas and spaces both separate numbers, alone or together.
    EXPECT_TRUE(StoreCartSetAdmittedRowsText(u"56, 57 63"));
    EXPECT_TRUE(StoreCartIsRowAdmitted(56));
    EXPECT_TRUE(StoreCartIsRowAdmitted(63));
    EXPECT_FALSE(StoreCartIsRowAdmitted(58));
    // A row past the last one, a trailing letter, a sign, and a number far too large.
    for (const char16_t* bad : {u"56 100", u"5x", u"-1", u"99999"}) {
        EXPECT_FALSE(StoreCartSetAdmittedRowsText(bad));
        EXPECT_FALSE(StoreCartIsRowAdmitted(56)) << "a bad list admits nothing";
        // Admits 56 again before the next bad text; otherwise the check that the list was emptied
        // would pass without proving anything.
        StoreCartSetAdmittedRowsText(u"56");
    }
}

namespace {

// The decimal separator is the currency's, whatever the C locale says.
void StoreCartExpectSeparators()
{
    char16_t buffer[STORE_AMOUNT_CHARS];
    // Currencies 1 and 3 use a point and currency 2 a comma, with two decimals and no mark for
    // thousands. 19.999 rounds up through the whole part to 20.00.
    StoreFormatAmount(1, 4.99f, buffer);
    EXPECT_EQ(std::u16string(buffer), u"4.99");
    StoreFormatAmount(2, 1234.5f, buffer);
    EXPECT_EQ(std::u16string(buffer), u"1234,50");
    StoreFormatAmount(3, 19.999f, buffer);
    EXPECT_EQ(std::u16string(buffer), u"20.00");
}

} // namespace

TEST_F(StoreCartTest, AmountsKeepTheirSeparatorUnderAGermanLocale)
{
    // A null name only asks for the current locale. The answer is copied because a later setlocale
    // call may overwrite that string.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // The name is spelt differently from system to system. The first one accepted ends the search,
    // and a refused name leaves the locale as it was.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") ||
                        std::setlocale(LC_NUMERIC, "de_DE.utf8") ||
                        std::setlocale(LC_NUMERIC, "de_DE");
    if (german)
        StoreCartExpectSeparators();
    // Put back before any return. The checks above use EXPECT, which doesn't leave the test early,
    // so this line is reached even when they fail.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (german)
        return;
    // tools/setup-debian.sh installs the locale data and makes the locale.
    const char* ci = std::getenv("CI");
    // On the build server a missing locale is a failure, so the check can't drop out unnoticed;
    // elsewhere the test is skipped.
    if (ci && std::string(ci) == "true")
        FAIL() << "no de_DE.UTF-8 locale: run tools/setup-debian.sh";
    GTEST_SKIP() << "no de_DE.UTF-8 locale: run tools/setup-debian.sh";
}

TEST_F(StoreCartTest, PriceTextsPerCurrency)
{
    // The same checks under the locale the tests normally run with.
    StoreCartExpectSeparators();

    // Builds the expected text from its id and the finished amount, so a wrong id and a wrong
    // separator both show up as a difference.
    auto coded = [](uint32_t id, const char16_t* amount) {
        return UiTestCoded(TextEncode(id, TEXT_PARAM_LITERAL_1, amount, 0));
    };
    EXPECT_EQ(UiTestCoded(StoreAmountText(2, 6.74f)), coded(34889, u"6,74"));
    EXPECT_EQ(UiTestCoded(StoreAmountText(3, 2.99f)), coded(34891, u"2.99"));
    EXPECT_EQ(UiTestCoded(StoreAmountText(1, 9.99f)), coded(33142, u"9.99"));

    // A regular price of 0 means no sale, and the text is the plain amount of the record's
    // currency.
    StorePriceRec rec{{1.0f, 4.99f, 4.49f, 2.99f}, 1, 0};
    EXPECT_EQ(UiTestCoded(StorePriceText(&rec)), coded(33142, u"4.99"));
    rec.regular = 9.99f;
    // With a regular price set, text 78936 wraps two coded amounts: the regular one first, then
    // the sale price.
    EXPECT_EQ(UiTestCoded(StorePriceText(&rec)),
              UiTestCoded(TextEncode(78936, TEXT_PARAM_CODED_1,
                                     TextEncode(33142, TEXT_PARAM_LITERAL_1, u"9.99", 0),
                                     TEXT_PARAM_CODED_2,
                                     TextEncode(33142, TEXT_PARAM_LITERAL_1, u"4.99", 0), 0)));
    // Currency 0: the amounts of currencies 2 and 3, never a regular price.
    rec.currency = 0;
    // The record still holds the regular price 9.99 from above, and the expected text has no trace
    // of it.
    const std::u16string pair = UiTestCoded(TextEncodeAppend(
        TextEncodeAppendId(TextEncode(34889, TEXT_PARAM_LITERAL_1, u"4,49", 0), UI_TEXT_LINE_BREAK),
        34891, TEXT_PARAM_LITERAL_1, u"2.99", 0));
    EXPECT_EQ(UiTestCoded(StorePriceText(&rec)), pair);
}

TEST_F(StoreCartTest, ACatalogueFileIsAnnouncedOnceWhenItIsInTheArchive)
{
    const uint32_t present = 0x30101, missing = 0x30102;
    // Files another case's store pages asked for may still be held.
    const unsigned held = StoreFileCount();
    unsigned error = 0;
    // Writing the file by hand makes it present without a download.
    HFile file = FileOpenById(present, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, "picture", 7);
    HandleClose(file);

    EXPECT_FALSE(StoreFileRequestAndClose(0));
    EXPECT_FALSE(StoreFileRequest(missing, false));
    // Asking again for a missing file is still answered with false, and neither request is
    // announced.
    EXPECT_FALSE(StoreFileRequest(missing, false));
    EXPECT_TRUE(s_storeCartTestMsgs.empty());
    EXPECT_TRUE(StoreFileRequestAndClose(present));
    // Still true, but the message goes out only the first time the file is found.
    EXPECT_TRUE(StoreFileRequestAndClose(present));
    EXPECT_EQ(s_storeCartTestMsgs,
              (std::vector<StoreCartTestMsg>{{STORE_MSG_FILE_READY, present, 0}}));
    // The missing file has a record too, while id 0 leaves none; hence two more than before.
    EXPECT_EQ(StoreFileCount(), held + 2u);
    StoreFileReleaseAll();
    EXPECT_EQ(StoreFileCount(), 0u);
}

// The character creation doll keeps a table of its own beside the store's:
// each table asks for a file once, finds it once, and forgets only its own.
TEST_F(StoreCartTest, EachTableOfDownloadedFilesKeepsItsOwnRecords)
{
    // Not an id of the test above, whose file may still be in the archive.
    const uint32_t present = 0x30103;
    unsigned error = 0;
    HFile file = FileOpenById(present, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, "item", 4);
    HandleClose(file);

    CDownloadedFiles doll(DOWNLOAD_FLAG_CANCELABLE), other(DOWNLOAD_FLAG_HIGH_PRIORITY);
    // Starts as true, so the check after the refused request proves that Request writes the flag
    // even then.
    bool arrived = true;
    EXPECT_FALSE(doll.Request(0, true, &arrived));
    EXPECT_FALSE(arrived);
    EXPECT_EQ(doll.Count(), 0u);
    EXPECT_TRUE(doll.Request(present, true, &arrived));
    EXPECT_TRUE(arrived);
    // The return value says the file is there, the flag that it was found just now. The second
    // request therefore gives true with the flag false.
    EXPECT_TRUE(doll.Request(present, true, &arrived));
    EXPECT_FALSE(arrived);
    // The other table has no record of the file yet, so for it the file arrives anew although the
    // first table has already found it.
    EXPECT_TRUE(other.Request(present, false, &arrived));
    EXPECT_TRUE(arrived);
    other.ReleaseAll();
    EXPECT_EQ(other.Count(), 0u);
    EXPECT_EQ(doll.Count(), 1u);
    // These tables report an arrival only through the flag; the store's ready message isn't sent
    // for them.
    EXPECT_TRUE(s_storeCartTestMsgs.empty());
}
