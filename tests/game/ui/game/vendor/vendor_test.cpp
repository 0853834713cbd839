// The vendor window in the game view: offers from the character client's
// broadcasts make its tabs; the trader pages' quotes and the merchant
// pages' prices go out on the game channel as the player uses them.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charclitextint.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnmerchant.h"
#include "game/ui/game/vendor/vnplayerinventory.h"
#include "game/ui/game/vendor/vntrade.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uitext.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tools/content/contentenglish.h"

#include <cmath>
#include <limits>

using Records = GmChanTest::Records;

class VendorTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        UiScreenRegister(u"VendorProc", VendorProc);
        Create();
        AddAgents();
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContextGet()->playerControlledChar = m_controlled;
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, 10, 24, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
        SetGold(1000);
        Sent();
    }
    void TearDown() override
    {
        if (m_view)
            FrameDestroy(m_view);
        m_view = 0;
        Step();
        AgentTimerCancel(m_controlled);
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        ItemCliReset();
        CharCliReset();
        CharCliTextReset();
        GmMsgTest::TearDown();
    }

    static void SetGold(uint32_t gold)
    {
        ItemCliAddGold(1, int32_t(gold) - int32_t(ItemCliGetGold()));
        const uint32_t rec[2] = {1, gold};
        FrameBroadcastMessage(ITEM_UI_MSG_GOLD, const_cast<uint32_t*>(rec), nullptr);
    }
    static void Define(uint32_t id, uint32_t value, uint32_t quantity = 1, uint32_t flags = 0,
                       uint32_t slot = ~0u)
    {
        ItemCliDefinition def;
        def.itemId = id;
        def.fileId = 0x100 + id;
        def.unitValue = value;
        def.flags = flags;
        ItemCliDetails details;
        details.quantity = quantity;
        details.baseName = TextEncodeId(UI_TEXT_EMPTY);
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
        if (slot != ~0u) {
            ASSERT_TRUE(ItemCliItemPut(1, id, 10, slot));
        }
    }

    uint32_t Window() { return Dialog(GM_DLG_VENDOR); }
    uint32_t Pages(uint32_t window) { return FrameGetChild(window, VENDOR_CHILD_PAGES); }
    uint32_t Page(unsigned code = 0) { return CtlPageGetPageFrame(Pages(Window()), code); }

    // Opens a new window with one offer.
    uint32_t Open(VendorServiceOffer offer)
    {
        offer.agent = AGENT;
        offer.newInteraction = 1;
        GmViewOpenVendor(m_view, offer);
        return Page();
    }
    static VendorServiceOffer Trader(uint32_t kind, uint32_t traderKind, uint32_t option)
    {
        VendorServiceOffer offer = {};
        offer.service = kind;
        offer.trader = {traderKind, option, 0};
        return offer;
    }
    static uint32_t State(uint32_t page)
    {
        return FrameAsk<uint32_t>(page, VN_TRADE_MSG_GET_STATE, 99);
    }
    static void Prices(uint32_t kind, std::vector<uint32_t> items, std::vector<uint32_t> values)
    {
        VendorPricesUi ui = {kind, uint32_t(items.size()), items.data(), uint32_t(values.size()),
                             values.data()};
        FrameBroadcastMessage(VENDOR_UI_MSG_PRICES, &ui, nullptr);
    }
    static void Quote(uint32_t item, uint32_t price)
    {
        VendorQuoteUi ui = {0xf6, item, price};
        FrameBroadcastMessage(VENDOR_UI_MSG_QUOTE, &ui, nullptr);
    }
    static void Answer(uint32_t kind, uint32_t error = 0)
    {
        if (error) {
            VendorErrorUi ui = {0xc5, kind, error};
            FrameBroadcastMessage(VENDOR_UI_MSG_ERROR, &ui, nullptr);
        } else {
            VendorDoneUi ui = {0xcb, kind};
            FrameBroadcastMessage(VENDOR_UI_MSG_DONE, &ui, nullptr);
        }
    }
    static void Click(uint32_t page, uint32_t button)
    {
        FrameNotifyParent(FrameGetChild(page, button), CTLBTN_NOTIFY_CLICKED, 0, 0);
    }
    static bool Enabled(uint32_t page, uint32_t child)
    {
        return FrameIsEnabled(FrameGetChild(page, child));
    }

    CharCliChar* m_controlled = nullptr;
};

TEST(VendorTables, ErrorTextsAndKinds)
{
    EXPECT_EQ(VnGetTransactionErrorText(CHAR_TRANSACTION_ACCOUNT_NAME, 2), 58770u);
    EXPECT_EQ(VnGetTransactionErrorText(CHAR_TRANSACTION_GUILD_REGISTER, 2), 1033u);
    EXPECT_EQ(VnGetTransactionErrorText(CHAR_TRANSACTION_TRADE_BUY, 2), 1084u);
    const uint32_t codes[][2] = {{1, 58771}, {10, 1055}, {19, 1093}, {0, 1084}, {4, 1084},
                                 {13, 1084}, {16, 1084}, {20, 1084}};
    for (const auto& c : codes)
        EXPECT_EQ(VnGetTransactionErrorText(CHAR_TRANSACTION_BUY, c[0]), c[1]) << c[0];
    EXPECT_FALSE(VendorKindHasPage(CHAR_TRANSACTION_NONE));
    EXPECT_FALSE(VendorKindHasPage(CHAR_TRANSACTIONS));
    EXPECT_TRUE(VendorKindHasPage(CHAR_TRANSACTION_UNLOCK_SKILL));
}

// Every tab a service shows and every error a request can meet reads as
// English, not as a bare string number.
TEST(VendorTables, TabsAndErrorsHaveEnglish)
{
    for (uint32_t kind = 0; kind < CHAR_TRANSACTIONS; ++kind) {
        if (VendorKindHasPage(kind)) {
            EXPECT_NE(ContentEnglishText(VendorKindCaption(kind)), nullptr) << "kind " << kind;
        }
        for (uint32_t code = 0; code <= 20; ++code)
            EXPECT_NE(ContentEnglishText(VnGetTransactionErrorText(kind, code)), nullptr)
                << "kind " << kind << ", error " << code;
    }
    // One character may offer both a trader's and a merchant's tabs.
    EXPECT_STRNE(ContentEnglishText(VendorKindCaption(CHAR_TRANSACTION_TRADE_BUY)),
                 ContentEnglishText(VendorKindCaption(CHAR_TRANSACTION_BUY)));
    EXPECT_STRNE(ContentEnglishText(VendorKindCaption(CHAR_TRANSACTION_TRADE_SELL)),
                 ContentEnglishText(VendorKindCaption(CHAR_TRANSACTION_SELL)));
}

// The client's own broadcasts: the speaker named, then offers of kinds 12,
// 13 and 1 flagged 1, 0, 0 make one window of three tabs; the faction
// offer opens its own window; a registration offer switches the window to
// its big layout and adds a tab; a new conversation starts a new window.
TEST_F(VendorTest, OffersOfOneConversationMakeOneWindow)
{
    CharCliTextReset();
    CharCliPlay("send 0xc3 21\n"
                "send 0xcc 12 1 0 0\n"
                "send 0xcc 13 14 3 0\n"
                "send 0x83 070000000800000009000000\n"
                "send 0xc9 1 1.5\n");
    Step();
    const uint32_t window = Window();
    ASSERT_TRUE(window);
    for (uint32_t code = 0; code < 3; ++code)
        EXPECT_TRUE(CtlPageGetPageFrame(Pages(window), code)) << code;
    EXPECT_FALSE(CtlPageGetPageFrame(Pages(window), 3));
    // The merchant page read the client's items while they were delivered.
    const uint32_t buy = CtlPageGetPageFrame(Pages(window), 2);
    const uint32_t list = CtlViewGetPage(FrameGetChild(buy, VN_BUY_LIST));
    for (uint32_t item : {7u, 8u, 9u})
        EXPECT_TRUE(CtlFrameListGetItemFrameId(list, item)) << item;
    EXPECT_EQ(FrameGetUserData(window), 0u);

    CharCliPlay("send 0xc8 6 1\n");
    EXPECT_TRUE(Dialog(GM_DLG_VENDOR_NPC));
    EXPECT_EQ(Window(), window);
    CharCliPlay("send 0xc2 8 100\n");
    EXPECT_EQ(Window(), window);
    EXPECT_EQ(FrameGetUserData(window), 1u);
    EXPECT_TRUE(CtlPageGetPageFrame(Pages(window), 3));

    // Kinds without a page open and add nothing.
    for (uint32_t kind : {CHAR_TRANSACTION_NONE, CHAR_TRANSACTIONS, 40u}) {
        VendorServiceOffer offer = {};
        offer.service = kind;
        offer.agent = AGENT;
        GmViewOpenVendor(m_view, offer);
    }
    EXPECT_FALSE(CtlPageGetPageFrame(Pages(window), 4));
    EXPECT_EQ(Logged("has no page"), 3u);

    CharCliPlay("send 0xc3 21\nsend 0xcc 12 1 0 0\n");
    Step();
    EXPECT_NE(Window(), window);
    EXPECT_FALSE(CtlPageGetPageFrame(Pages(Window()), 1));
}

// A character with more services than the window's tab row holds: the
// window grows until every tab shows its whole caption on one row.
TEST_F(VendorTest, EveryTabCaptionFitsItsTab)
{
    Open(Trader(CHAR_TRANSACTION_TRADE_BUY, 1, 0));
    const uint32_t window = Window();
    ASSERT_TRUE(window);
    Step();
    FramePoint lone{};
    FrameGetGeometry(window, nullptr, &lone, nullptr, nullptr);
    for (uint32_t kind : {CHAR_TRANSACTION_TRADE_SELL, CHAR_TRANSACTION_BUY, CHAR_TRANSACTION_SELL,
                          CHAR_TRANSACTION_CUSTOMIZE, CHAR_TRANSACTION_ACCOUNT_NAME,
                          CHAR_TRANSACTION_CRAFT, CHAR_TRANSACTION_COLLECT,
                          CHAR_TRANSACTION_LEARN_SKILL, CHAR_TRANSACTION_GUILD_ADD_SERVICE}) {
        VendorServiceOffer offer = {};
        offer.service = kind;
        offer.agent = AGENT;
        GmViewOpenVendor(m_view, offer);
    }
    ASSERT_EQ(Window(), window);
    Step();
    const uint32_t pages = Pages(window);
    unsigned tabs = 0;
    float right = 0;
    for (uint32_t c = FrameGetRelative(pages, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(pages, FRAME_REL_NEXT_SIBLING, c)) {
        if (int32_t(FrameGetCode(c)) >= 0)
            continue;
        ++tabs;
        FramePoint pos{}, size{};
        FrameGetGeometry(c, &pos, &size, nullptr, nullptr);
        const float wanted = FrameMeasure(c, FramePoint{0, 0}).x;
        EXPECT_GT(wanted, 0) << "tab " << tabs;
        EXPECT_GE(size.x + 0.5f, wanted) << "tab " << tabs;
        right = std::max(right, pos.x + size.x);
    }
    EXPECT_EQ(tabs, 10u);
    FramePoint grown{};
    FrameGetGeometry(pages, nullptr, &grown, nullptr, nullptr);
    EXPECT_LE(right, grown.x + 0.5f);
    FrameGetGeometry(window, nullptr, &grown, nullptr, nullptr);
    EXPECT_GT(grown.x, lone.x);
}

// The trader buy page's transitions: a quote asked, held and withdrawn
// once on a tab or selection change, bought at the quoted price; gold below
// the quote disables Buy; error 10 takes the item off the list.
TEST_F(VendorTest, TraderBuyQuotesAndPurchases)
{
    const uint32_t page = Open(Trader(CHAR_TRANSACTION_TRADE_BUY, 1, 0));
    ASSERT_TRUE(page);
    Prices(CHAR_TRANSACTION_TRADE_BUY, {31, 32, 33}, {100, 0, 50});
    const uint32_t list = CtlViewGetPage(FrameGetChild(page, VN_TRADE_BUY_LIST));
    const uint32_t unknown = CtlFrameListGetItemFrameId(list, 32);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(unknown, VN_TRADE_ITEM_GOLD_UNKNOWN)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(unknown, VN_TRADE_ITEM_GOLD)));

    CtlFrameListSelect(list, 31);
    EXPECT_TRUE(Enabled(page, VN_TRADE_BUY_BTN_QUOTE));
    Click(page, VN_TRADE_BUY_BTN_QUOTE);
    EXPECT_EQ(State(page), uint32_t(STATE_REQUESTING_QUOTE));
    Quote(32, 7); // another item's quote
    EXPECT_EQ(State(page), uint32_t(STATE_REQUESTING_QUOTE));
    Quote(31, 100);
    EXPECT_EQ(State(page), uint32_t(STATE_HAVE_QUOTE));
    EXPECT_TRUE(Enabled(page, VN_TRADE_BUY_BTN_BUY));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_TRADE_BUY_DETAIL)));
    SetGold(99);
    EXPECT_FALSE(Enabled(page, VN_TRADE_BUY_BTN_BUY));
    SetGold(100);
    EXPECT_TRUE(Enabled(page, VN_TRADE_BUY_BTN_BUY));
    // {id, kind, flag, gold given, items given, gold received, items received}
    const auto quote = [](uint32_t item) { return Rec(0x4a, 12, 0, 0, List{}, 0, List{item}); };
    const GmChanTest::Record withdraw = Rec(0x49, 12);
    EXPECT_EQ(Sent(), (Records{quote(31)}));

    // A tab change withdraws the quote once.
    FrameSendMessage(page, VENDOR_PAGE_MSG_TAB, nullptr, nullptr);
    FrameSendMessage(page, VENDOR_PAGE_MSG_TAB, nullptr, nullptr);
    EXPECT_EQ(State(page), uint32_t(STATE_IDLE));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_TRADE_BUY_DETAIL)));
    EXPECT_EQ(Sent(), (Records{withdraw}));

    // So does another selection.
    Click(page, VN_TRADE_BUY_BTN_QUOTE);
    Quote(31, 100);
    CtlFrameListSelect(list, 33);
    EXPECT_EQ(State(page), uint32_t(STATE_IDLE));
    EXPECT_EQ(Sent(), (Records{quote(31), withdraw}));

    // A purchase outstanding survives a selection change.
    Click(page, VN_TRADE_BUY_BTN_QUOTE);
    Quote(33, 50);
    Click(page, VN_TRADE_BUY_BTN_BUY);
    EXPECT_EQ(State(page), uint32_t(STATE_TRANSACTING));
    EXPECT_FALSE(Enabled(page, VN_TRADE_BUY_BTN_BUY));
    CtlFrameListSelect(list, 31);
    EXPECT_EQ(State(page), uint32_t(STATE_TRANSACTING));
    Answer(CHAR_TRANSACTION_TRADE_SELL); // another kind's completion
    EXPECT_EQ(State(page), uint32_t(STATE_TRANSACTING));
    Answer(CHAR_TRANSACTION_TRADE_BUY);
    EXPECT_EQ(State(page), uint32_t(STATE_IDLE));
    // Bought at the quote: 50 given for item 33.
    EXPECT_EQ(Sent(), (Records{quote(33), Rec(0x48, 12, 50, List{}, 0, List{33})}));

    // The trader no longer has the item.
    Click(page, VN_TRADE_BUY_BTN_QUOTE);
    Answer(CHAR_TRANSACTION_TRADE_BUY, 10);
    EXPECT_EQ(State(page), uint32_t(STATE_IDLE));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 31));
    EXPECT_TRUE(FrameGetChild(page, VN_TRADE_BUY_ERROR));
    EXPECT_EQ(Sent(), (Records{quote(31)}));

    // Closing the window withdraws a held quote.
    CtlFrameListSelect(list, 33);
    Click(page, VN_TRADE_BUY_BTN_QUOTE);
    FrameDestroy(Window());
    EXPECT_EQ(Sent(), (Records{quote(33), withdraw}));
}

// The sell page asks the prices of what it lists in batches of at most 16
// ids, the last first; its stack text counts the sales a stack makes.
TEST_F(VendorTest, TraderSellBatchesAndStacks)
{
    for (uint32_t i = 0; i < 20; ++i) {
        Define(100 + i, 1, i == 0 ? 12 : i == 1 ? 3 : 1, 0, i);
        ItemCliSetKind(100 + i, 14);
    }
    PrefSetFlag(61, 1);
    const uint32_t page = Open(Trader(CHAR_TRANSACTION_TRADE_SELL, 14, 5));
    ASSERT_TRUE(page);
    // Quotes of what the player gives: the last 16 items, then the first 4.
    std::vector<uint32_t> last, first;
    for (uint32_t i = 0; i < 20; ++i)
        (i < 4 ? first : last).push_back(100 + i);
    EXPECT_EQ(Sent(), (Records{Rec(0x4a, 13, 1, 0, List{last}, 0, List{}),
                               Rec(0x4a, 13, 1, 0, List{first}, 0, List{})}));
    const uint32_t panel = FrameGetChild(page, VN_TRADE_SELL_INVENTORY);
    const uint32_t twelve = VnPlayerInventoryGetEntry(panel, 100);
    const uint32_t three = VnPlayerInventoryGetEntry(panel, 101);
    TArray<char16_t> text;
    CtlTextGetCoded(FrameGetChild(twelve, VN_TRADE_ITEM_QUANTITY), &text);
    EXPECT_EQ(VnTradeStackCount(12, 5), 2u);
    EXPECT_EQ(VnTradeStackCount(3, 5), 0u);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(twelve, VN_TRADE_ITEM_QUANTITY)), 0xffffeab8u);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(three, VN_TRADE_ITEM_QUANTITY)), 0xfffc423bu);
    // The panel selected the first item: 12 of 5 can be quoted, 3 cannot.
    EXPECT_TRUE(Enabled(page, VN_TRADE_SELL_BTN_QUOTE));
    uint32_t item = 101;
    FrameNotifyParent(panel, VN_INV_NOTIFY_SELECTION, uintptr_t(&item), 0);
    EXPECT_FALSE(Enabled(page, VN_TRADE_SELL_BTN_QUOTE));

    // A quote asked is withdrawn when the item leaves the inventory.
    item = 100;
    FrameNotifyParent(panel, VN_INV_NOTIFY_SELECTION, uintptr_t(&item), 0);
    Click(page, VN_TRADE_SELL_BTN_QUOTE);
    EXPECT_EQ(State(page), uint32_t(STATE_REQUESTING_QUOTE));
    ASSERT_TRUE(ItemCliItemTake(1, 100));
    EXPECT_EQ(State(page), uint32_t(STATE_IDLE));
    EXPECT_EQ(Sent(), (Records{Rec(0x4a, 13, 0, 0, List{100}, 0, List{}), Rec(0x49, 13)}));
}

TEST(VendorPrices, MerchantPricesAndLimits)
{
    uint64_t unit = 0;
    ASSERT_TRUE(VnBuyUnitPrice(37, 1.5f, &unit));
    EXPECT_EQ(unit, 111u);
    EXPECT_EQ(unit * 4, 444u);
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(VnBuyUnitPrice(37, bad, &unit)) << bad;
    ASSERT_TRUE(VnBuyUnitPrice(UINT32_MAX, 1e9f, &unit)); // no 32-bit wrap
    EXPECT_FALSE(VnBuyAffordable(unit, UINT32_MAX));
    EXPECT_FALSE(VnBuyAffordable(100001, UINT32_MAX)); // above what a character carries
    EXPECT_TRUE(VnBuyAffordable(100000, 100000));
    EXPECT_EQ(VnBuyMaxQuantity(10, 300, false), 10u); // 30 affordable
    EXPECT_EQ(VnBuyMaxQuantity(10, 3000, true), 250u);
    EXPECT_EQ(VnBuyMaxQuantity(10, 5, true), 1u);
    EXPECT_EQ(VnBuyMaxQuantity(0, 0, false), 10u);
    EXPECT_EQ(VnSellUnitPrice(37), 37u);
}

// Buying: 37 at 1.5 is 111 a unit; four cost 444; Buy stays disabled
// until the answer; a factor that gives no price leaves Buy disabled.
TEST_F(VendorTest, MerchantBuyWaitsForItsAnswer)
{
    Define(41, 37, 1, 0x80000);
    VendorServiceOffer offer = {};
    offer.service = CHAR_TRANSACTION_BUY;
    uint32_t items[] = {41};
    offer.goods = {1.5f, 1, items};
    const uint32_t page = Open(offer);
    ASSERT_TRUE(page);
    const uint32_t list = CtlViewGetPage(FrameGetChild(page, VN_BUY_LIST));
    CtlFrameListSelect(list, 41);
    const uint32_t detail = FrameGetChild(page, VN_BUY_DETAIL);
    const uint32_t spinner = FrameGetChild(detail, VN_BUY_ITEM_QUANTITY);
    FrameSendMessage(spinner, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t(4)),
                     nullptr);
    EXPECT_EQ(VnQuantityGetValue(spinner), 4u);
    EXPECT_TRUE(Enabled(page, VN_BUY_BTN_BUY));
    Click(page, VN_BUY_BTN_BUY);
    Click(page, VN_BUY_BTN_BUY); // no second purchase
    EXPECT_FALSE(Enabled(page, VN_BUY_BTN_BUY));
    // {id, kind, gold given, items given, their quantities, gold received,
    // items received, their quantities}: four of 41 for 444.
    EXPECT_EQ(Sent(), (Records{Rec(0x4b, 1, 444, List{}, List{}, 0, List{41}, List{4})}));
    Answer(CHAR_TRANSACTION_SELL);
    EXPECT_FALSE(Enabled(page, VN_BUY_BTN_BUY));
    Answer(CHAR_TRANSACTION_BUY, 7);
    EXPECT_TRUE(Enabled(page, VN_BUY_BTN_BUY));
    EXPECT_TRUE(FrameGetChild(page, VN_BUY_ERROR));
    // Gold below one unit still offers one, and Buy is disabled.
    SetGold(100);
    EXPECT_EQ(VnQuantityGetValue(spinner), 1u);
    EXPECT_FALSE(Enabled(page, VN_BUY_BTN_BUY));

    offer.goods.priceFactor = -2.0f;
    const uint32_t bad = Open(offer);
    SetGold(1000);
    CtlFrameListSelect(CtlViewGetPage(FrameGetChild(bad, VN_BUY_LIST)), 41);
    EXPECT_FALSE(Enabled(bad, VN_BUY_BTN_BUY));
    Click(bad, VN_BUY_BTN_BUY);
    EXPECT_TRUE(Sent().empty());
    EXPECT_GE(Logged("no price"), 1u);
}

// Selling asks first for an equipped or customised item, not for an
// ordinary one; Sell waits for the answer.
TEST_F(VendorTest, MerchantSellConfirmsItemsInUse)
{
    PrefSetFlag(61, 1);
    Define(51, 20, 3, 0, 0);
    Define(52, 20, 1, 0, 1);
    ItemCliSetCustomName(52, u"Mine");
    VendorServiceOffer offer = {};
    offer.service = CHAR_TRANSACTION_SELL;
    const uint32_t page = Open(offer);
    ASSERT_TRUE(page);
    // The entries' texts decode and notify their entries: nothing loops.
    Step();
    const uint32_t panel = FrameGetChild(page, VN_SELL_INVENTORY);
    uint32_t item = 52;
    FrameNotifyParent(panel, VN_INV_NOTIFY_SELECTION, uintptr_t(&item), 0);
    Click(page, VN_SELL_BTN_SELL);
    EXPECT_TRUE(FrameGetChild(page, VN_SELL_CONFIRM));
    EXPECT_TRUE(Sent().empty());
    // Another selection closes the box; the ordinary item sells at once,
    // its whole stack of three without quantities.
    item = 51;
    FrameNotifyParent(panel, VN_INV_NOTIFY_SELECTION, uintptr_t(&item), 0);
    EXPECT_FALSE(FrameGetChild(page, VN_SELL_CONFIRM));
    Click(page, VN_SELL_BTN_SELL);
    Click(page, VN_SELL_BTN_SELL);
    // Item 51 given for its price, 3 x 20: not the customised 52, and the
    // whole stack.
    EXPECT_EQ(Sent(), (Records{Rec(0x48, 11, 0, List{51}, 60, List{})}));
    EXPECT_FALSE(Enabled(page, VN_SELL_BTN_SELL));
    Answer(CHAR_TRANSACTION_SELL);
    EXPECT_TRUE(Enabled(page, VN_SELL_BTN_SELL));
}

class VnTradeTest : public VendorTest
{
};

// The server answers every quote request in turn, a withdrawn one too: a
// quote that arrives while an earlier request's answer is still due is that
// earlier answer, and is not shown as the price of the request the page
// waits for.
TEST_F(VnTradeTest, ALateQuoteForAnEarlierRequestIsIgnored)
{
    const uint32_t page = Open(Trader(CHAR_TRANSACTION_TRADE_BUY, 1, 0));
    ASSERT_TRUE(page);
    Prices(CHAR_TRANSACTION_TRADE_BUY, {31, 32, 33}, {100, 0, 50});
    const uint32_t list = CtlViewGetPage(FrameGetChild(page, VN_TRADE_BUY_LIST));
    CtlFrameListSelect(list, 31);
    Click(page, VN_TRADE_BUY_BTN_QUOTE);
    CtlFrameListSelect(list, 33); // withdrawn before its answer
    CtlFrameListSelect(list, 31);
    Click(page, VN_TRADE_BUY_BTN_QUOTE);
    // Two quotes of item 31 with the withdrawal between.
    const GmChanTest::Record quote = Rec(0x4a, 12, 0, 0, List{}, 0, List{31});
    EXPECT_EQ(Sent(), (Records{quote, Rec(0x49, 12), quote}));

    Quote(31, 80); // the first request's answer
    EXPECT_EQ(State(page), uint32_t(STATE_REQUESTING_QUOTE));
    Quote(31, 120);
    ASSERT_EQ(State(page), uint32_t(STATE_HAVE_QUOTE));
    Click(page, VN_TRADE_BUY_BTN_BUY);
    // Item 31 bought at the quote that answered its request.
    EXPECT_EQ(Sent(), (Records{Rec(0x48, 12, 120, List{}, 0, List{31})}));
}
