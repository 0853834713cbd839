// The store's browsing pages under a stand-in store frame that owns a cart:
// the start page's banner and columns, the browsing page's panels and item
// list, the details page's price, buttons and links, the skill list of the
// skill packs, the promotion lines and the confirmation page.
#include "game/ui/store/store.h"
#include "game/ui/store/storebrowse.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storedetails.h"
#include "game/ui/store/storeitemlist.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storepromo.h"
#include "game/ui/store/storeshopcart.h"
#include "game/ui/store/storeskilllist.h"
#include "game/ui/store/storestart.h"

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uiurl.h"
#include "base/services/url.h"
#include "tests/game/ui/uitest.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the stand-in store heard and answers.
struct StorebrowseHeard
{
    StoreCart cart;
    // The answer to STORE_MSG_GET_CATEGORY. Tests of the browsing page set it to 0 before they
    // create the page. STORE_MSG_SET_CATEGORY does not alter it.
    uint32_t category = 2;
    std::vector<uint32_t> setCategory;
    // Every STORE_MSG_SHOW_ROW the store receives, including those a test broadcasts itself, so
    // counts must allow for the test's own messages.
    std::vector<uint32_t> shownRows;
    std::vector<uint32_t> notified; // notifications 6 and 7
    std::vector<unsigned> urls;     // URL ids opened
    unsigned resets = 0;
};
// Points at the current test's record between SetUp and TearDown and is null otherwise. The frame
// procedure has no other way to its state.
StorebrowseHeard* s_storebrowse = nullptr;

// The cart button's rectangle the stand-in answers the browsing page.
const float STOREBROWSE_CART_RECT[4] = {900, 700, 980, 732};

// Plays the store for the pages under test: it answers the questions they ask (cart, category,
// cart button rectangle) and only records what they tell it, without acting on it. Messages it
// does not handle go to the base procedure.
int32_t StorebrowseStoreProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // With no test record to answer from, the frame behaves as a plain one.
    if (!s_storebrowse)
        return FrameCallBaseProc(hdr, msg, out);
    StorebrowseHeard& heard = *s_storebrowse;
    switch (hdr->msgId) {
        case STORE_MSG_GET_CART:
            if (out)
                *static_cast<StoreCart**>(out) = &heard.cart;
            return 0;
        case STORE_MSG_GET_CATEGORY:
            if (out)
                *static_cast<uint32_t*>(out) = heard.category;
            return 0;
        case STORE_MSG_SET_CATEGORY:
            // Recorded only. heard.category stays as the test set it, so a page that asks again
            // still gets the test's value.
            heard.setCategory.push_back(StoreMsgValue(msg));
            return 0;
        case STORE_MSG_SHOW_ROW:
            heard.shownRows.push_back(StoreMsgValue(msg));
            return 0;
        case STORE_MSG_BROWSE_RESET:
            ++heard.resets;
            return 0;
        case UI_MSG_OPEN_URL:
            if (msg)
                heard.urls.push_back(static_cast<const UiOpenUrlRec*>(msg)->urlId);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Only a request from child code 18, the code the tests give the browsing page, is
            // answered. The data field carries the address of four floats as an integer, hence the
            // cast back to a pointer.
            if (rec->notifyId == STORE_BROWSE_NOTIFY_CART_RECT && rec->data &&
                rec->childCode == 18) {
                // The browsing page asks where the cart button is, in its
                // own coordinates (it stands at the origin here).
                std::memcpy(reinterpret_cast<float*>(rec->data), STOREBROWSE_CART_RECT,
                            sizeof(STOREBROWSE_CART_RECT));
                return 0;
            }
            // Other notification ids are swallowed without a record, so an expectation on the
            // notified list says nothing about them.
            if (rec->notifyId == 6 || rec->notifyId == 7)
                heard.notified.push_back(rec->notifyId);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// Skill names by coded string: skill id n is named so that higher ids sort
// first ("Skill 9996" before "Skill 9997" for ids 3 and 2).
std::map<std::u16string, uint32_t> s_storebrowseSkillOf;

// One decode request still waiting for its answer. The coded text is copied into a string of its
// own, so the entry does not depend on how long the asker keeps its buffer.
struct StorebrowseDecode
{
    std::u16string coded;
    FrameTextResultFunc func;
    void* param;
};
std::vector<StorebrowseDecode> s_storebrowseDecodes;

// Queues the request instead of answering at once, which lets a test decide when names arrive and
// in what groups. AnswerNames does the answering.
void StorebrowseDecodeAsk(const char16_t* coded, FrameTextResultFunc func, void* param)
{
    s_storebrowseDecodes.push_back({coded, func, param});
}

// Removes the queued requests that match in both function and parameter. The function alone would
// not do, since several askers can share one callback and differ only in the parameter.
void StorebrowseDecodeCancel(FrameTextResultFunc func, void* param)
{
    std::erase_if(s_storebrowseDecodes, [&](const StorebrowseDecode& ask) {
        return ask.func == func && ask.param == param;
    });
}

// Subtracting from 9999 reverses the order: id 1 gives "Skill 9998" and id 10 gives "Skill 9989",
// which sorts before it. For ids from 1 to 8999 the number keeps four digits, so text order
// matches numeric order.
std::u16string StorebrowseSkillName(uint32_t skill)
{
    char16_t name[32];
    StrPrintf(name, 32, u"Skill %u", 9999 - skill);
    return name;
}

class StoreBrowseTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        m_heard = std::make_unique<StorebrowseHeard>();
        s_storebrowse = m_heard.get();
        StoreCartInit(&m_heard->cart);
        // The map from coded name to id is built once and kept for later tests, as it depends only
        // on the constant skill table. Id 0 is left out because AnswerNames uses 0 for text that
        // is no skill name.
        if (s_storebrowseSkillOf.empty())
            for (uint32_t id = 1; id < SKILLS; ++id)
                s_storebrowseSkillOf[TextEncodeId(ConstSkillGet(id)->name)] = id;
        s_storebrowseDecodes.clear();
        // Installed before any page exists, so that every name a page asks for lands in the queue.
        FrameSetTextDecoder(StorebrowseDecodeAsk, StorebrowseDecodeCancel);
        m_store = FrameCreate(0, 0, 904, StorebrowseStoreProc, nullptr, u"StandInStore");
        FrameSetRect(m_store, FramePoint{0, 0}, FramePoint{1024, 768});
        const uint32_t heardMessages[] = {STORE_MSG_GET_CART,     STORE_MSG_GET_CATEGORY,
                                          STORE_MSG_SET_CATEGORY, STORE_MSG_SHOW_ROW,
                                          STORE_MSG_BROWSE_RESET, UI_MSG_OPEN_URL};
        // Registers the store for the messages it has to hear. Tests rely on this when they
        // broadcast STORE_MSG_SHOW_ROW and then count it in shownRows.
        for (uint32_t id : heardMessages)
            FrameRegisterMessage(m_store, id);
        // Every catalogue row priced alike.
        StoreCatalogue catalogue{0, 1, 0, 0, nullptr};
        // The catalogue has currency 1 and no rows of its own. Tests that need a particular price
        // load another catalogue over this one.
        StoreCartSetPrices(&m_heard->cart, catalogue);
    }
    void TearDown() override
    {
        // The store frame goes first, while the cart and s_storebrowse still exist, so that
        // messages sent during its destruction can still be answered.
        FrameDestroy(m_store);
        FrameSetTextDecoder(nullptr, nullptr);
        s_storebrowseDecodes.clear();
        // The admitted rows are set without naming a cart, so they would outlive this one.
        // Clearing them brings back the default rule for the next test.
        StoreCartSetAdmittedRows(nullptr, 0);
        StoreCartFree(&m_heard->cart);
        s_storebrowse = nullptr;
        UiTest::TearDown();
    }
    // Runs n frames of a sixtieth of a second each, a render broadcast followed by a step.
    // Steps(30) is thus half a second and Steps(60) a full one, which is how the sliding tests
    // measure time.
    void Steps(unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            float seconds = 1.0f / 60;
            FrMsgBroadcast(FRAME_MSG_RENDER, &seconds, nullptr);
            Step(seconds);
        }
    }
    // Answers the skill names asked so far; `keep` leaves those asks whose
    // skill it names unanswered.
    void AnswerNames(const std::function<bool(uint32_t)>& keep = nullptr)
    {
        // The queue is moved out before any callback runs, because a callback may ask for more
        // names and so append to the queue during the loop. Such new requests wait for the next
        // call.
        std::vector<StorebrowseDecode> asked = std::move(s_storebrowseDecodes);
        s_storebrowseDecodes.clear();
        for (const StorebrowseDecode& ask : asked) {
            const auto found = s_storebrowseSkillOf.find(ask.coded);
            // Text that is no skill name gives 0. The filter sees that 0 too, and if it does not
            // hold the request back, the coded text itself is returned as the answer.
            const uint32_t skill = found == s_storebrowseSkillOf.end() ? 0 : found->second;
            if (keep && keep(skill)) {
                s_storebrowseDecodes.push_back(ask);
                continue;
            }
            const std::u16string name = skill ? StorebrowseSkillName(skill) : ask.coded;
            ask.func(ask.param, name.c_str());
        }
    }
    void Admit(std::initializer_list<uint32_t> rows)
    {
        const std::vector<uint32_t> list(rows);
        StoreCartSetAdmittedRows(list.data(), unsigned(list.size()));
    }
    // A left click at a point of a frame (its client coordinates).
    void Click(uint32_t frame, FramePoint at)
    {
        // Steps once first, so that the frame's position is up to date before the point is
        // converted.
        Step();
        const FramePoint screen = FrameGetScreenSize();
        const FramePoint p = FrameConvertPoint(frame, at, 0);
        // Mouse events take fractions of the screen, not pixels: on a screen 1024 wide, x = 512
        // becomes 0.5.
        const float x = p.x / screen.x, y = p.y / screen.y;
        // The pointer moves to the spot before the button goes down there, and the release comes
        // at the same point, which together make one full click. The fifth field is 1 only while
        // the button is pressed.
        FrameOnMouseMove(FrameMouseEvent{0, 0, x, y, 0, 0});
        FrameOnMouseDown(FrameMouseEvent{0, 0, x, y, 1, 0});
        FrameOnMouseUp(FrameMouseEvent{0, 0, x, y, 0, 0});
    }
    void ClickMiddle(uint32_t frame)
    {
        // The size is read below, so the layout has to be current before that and not only when
        // Click steps again.
        Step();
        FramePoint pos{}, size{};
        FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
        Click(frame, FramePoint{size.x / 2, size.y / 2});
    }
    // Creates a page as a child of the store under the given code, which the store sees as
    // childCode in notifications. The page covers the store from the origin, so page and store
    // coordinates agree and the cart rectangle needs no conversion.
    uint32_t Page(FrameProc proc, uint32_t code, void* param = nullptr)
    {
        const uint32_t page = FrameCreate(m_store, 0, code, proc, param, nullptr);
        FrameSetRect(page, FramePoint{0, 0}, FramePoint{1024, 768});
        return page;
    }

    std::unique_ptr<StorebrowseHeard> m_heard;
    uint32_t m_store = 0;
};

} // namespace

TEST_F(StoreBrowseTest, TheBannerKindAndItsClickTargetFollowThePromotionFlags)
{
    struct Case
    {
        // The promotion flags going in, and the banner kind and click target row expected from
        // them. STORE_ROW_NONE stands for a banner whose click leads nowhere.
        uint32_t flags, kind, row;
    } cases[] = {
        {0x20 | 8, 4, 73},      // the banner tests 8 first, the click 0x20
        {4, 1, STORE_ROW_NONE}, // no target
        {0, 12, STORE_ROW_NONE},
        {0x100, 10, STORE_ROW_NONE},
        {0x40000 | 0x80, 20, 95},
        {0x20000, 19, 92},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoreBannerKind(c.flags), c.kind) << c.flags;
        EXPECT_EQ(StoreBannerRow(c.flags), c.row) << c.flags;
    }
    StoreBannerLook look{};
    ASSERT_TRUE(StoreBannerGetLook(12, &look));
    EXPECT_EQ(look.art, 369093u);
    EXPECT_EQ(look.mainText, 94066u);
    ASSERT_TRUE(StoreBannerGetLook(16, &look));
    EXPECT_TRUE(look.gold);
    EXPECT_FALSE(StoreBannerGetLook(2, &look)) << "a kind the rule never chooses";

    // The page's banner: a click with 0x20 switches to row 73's category and
    // shows it; without a target nothing is broadcast.
    for (const Case& c : {cases[0], cases[1]}) {
        // The flags are set before the page is created, so each of the two cases, one with a
        // target and one without, builds its banner from its own flags.
        StoreCartSetPromoFlags(&m_heard->cart, c.flags);
        // Both lists only grow, so they are emptied here to keep the first case's click out of the
        // second case's expectations.
        m_heard->setCategory.clear();
        m_heard->shownRows.clear();
        const uint32_t start = Page(StoreStartPageProc, 17);
        Steps(2);
        const uint32_t banner = FrameGetChild(start, STORE_START_BANNER);
        EXPECT_EQ(StoreBannerGetKind(banner), c.kind);
        ClickMiddle(banner);
        if (c.row == STORE_ROW_NONE) {
            EXPECT_TRUE(m_heard->shownRows.empty());
        } else {
            EXPECT_EQ(m_heard->setCategory, std::vector<uint32_t>{ConstStoreGet(c.row)->category});
            EXPECT_EQ(m_heard->shownRows, std::vector<uint32_t>{c.row});
        }
        // Removed before the next round creates another page under the same code 17, so that just
        // one start page exists at a time.
        FrameDestroy(start);
    }
}

TEST_F(StoreBrowseTest, TheStartColumnsListOnlyAdmittedRowsAndTheirHeadersSwitchCategory)
{
    // Counts the tiles of one column by walking down from the start page: the columns view, its
    // page, the column's item, and the item's child 1, whose children are the tiles. Child 0 of
    // the item is the header that is clicked below.
    auto columnTiles = [&](uint32_t start, uint32_t column) {
        const uint32_t view = FrameGetChild(start, STORE_START_COLUMNS);
        const uint32_t item = CtlFrameListGetItemFrameId(CtlViewGetPage(view), column);
        const uint32_t list = FrameGetChild(item, 1);
        unsigned n = 0;
        for (uint32_t t = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); t;
             t = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, t))
            ++n;
        return n;
    };
    uint32_t start = Page(StoreStartPageProc, 17);
    Steps(2);
    EXPECT_EQ(columnTiles(start, 0), 0u) << "the default rule admits no row";
    EXPECT_EQ(columnTiles(start, 1), 0u);
    // Column 1's header switches to category 1.
    const uint32_t view = FrameGetChild(start, STORE_START_COLUMNS);
    const uint32_t column1 = CtlFrameListGetItemFrameId(CtlViewGetPage(view), 1);
    ClickMiddle(FrameGetChild(column1, 0));
    EXPECT_EQ(m_heard->setCategory, std::vector<uint32_t>{1});
    // The second half uses a new page, created after the rows have been admitted, so the counts do
    // not depend on whether an open page would notice the change.
    FrameDestroy(start);

    // Taking the first row of each category from the constant table ensures one admitted row per
    // column, so each column must show exactly one tile.
    const uint32_t row0 = (*ConstStoreGetCategory(0)->first)->entryId;
    const uint32_t row1 = (*ConstStoreGetCategory(1)->first)->entryId;
    Admit({row0, row1});
    start = Page(StoreStartPageProc, 17);
    Steps(2);
    EXPECT_EQ(columnTiles(start, 0), 1u);
    EXPECT_EQ(columnTiles(start, 1), 1u);
}

TEST_F(StoreBrowseTest, TheDetailsPriceHalvesRow63OnlyOnSaleAndShowsRegularPrices)
{
    StoreCart& cart = m_heard->cart;
    struct Case
    {
        // The flags, the row and the currency decide which rule applies. A regular price of 0
        // means there is none to show beside the price.
        uint32_t flags, row, currency;
        float price; // in the cart's currency
        // Worked example: row 63 at 9.99 with flag 0x10 is shown at 4.995 with 9.99 as its regular
        // price. Row 61 at 4.99 has a regular price only with flag 8, and at 5.55 it has none even
        // then.
        float shown, regular;
    } cases[] = {
        {0x10, 63, 1, 9.99f, 9.99f / 2, 9.99f}, // halved, the full price regular
        {0, 63, 1, 9.99f, 9.99f, 0},            // no sale
        {8, 61, 1, 4.99f, 4.99f, 9.99f},        // the sale price's regular price
        {8, 61, 3, 4.49f, 4.49f, 5.99f},
        {8, 61, 1, 5.55f, 5.55f, 0},            // a price with no regular price
        {0, 61, 1, 4.99f, 4.99f, 0},
    };
    for (const Case& c : cases) {
        // A catalogue reply pricing the row's product.
        GcStoreRow item{};
        item.value = StoreProductId(c.row);
        // The same price fills all four slots, so the case holds whichever slot its currency
        // selects.
        float prices[4] = {c.price, c.price, c.price, c.price};
        // The reply carries the prices as raw float bits in its ids field, so they are copied byte
        // by byte and not converted to integers.
        std::memcpy(item.ids[0], prices, sizeof(prices));
        StoreCatalogue catalogue{0, c.currency, 0, 1, &item};
        StoreCartSetPrices(&cart, catalogue);
        StoreCartSetPromoFlags(&cart, c.flags);
        const StorePriceRec rec = StoreDetailsPrice(&cart, c.row);
        EXPECT_EQ(rec.currency, c.currency);
        EXPECT_FLOAT_EQ(rec.price[c.currency], c.shown) << c.row << " " << c.flags;
        EXPECT_FLOAT_EQ(rec.regular, c.regular) << c.row << " " << c.flags;
    }
}

TEST_F(StoreBrowseTest, TheAddButtonAndNoticeFollowWhatTheCartMayTake)
{
    StoreCart& cart = m_heard->cart;
    // A row that takes one unit per order and an ordinary one.
    uint32_t single = STORE_ROW_NONE, plenty = STORE_ROW_NONE;
    // Looks the rows up by their limits instead of naming them. The cart is still empty here, so
    // StoreCartRemaining gives each row's full allowance: 1 for the single one and 250 for the
    // ordinary one. The first match of each is kept.
    for (uint32_t row = 0; row < STORE_ENTRIES; ++row) {
        if (StoreCartRemaining(&cart, row, false) == 1 && single == STORE_ROW_NONE)
            single = row;
        if (StoreCartRemaining(&cart, row, false) == 250 && plenty == STORE_ROW_NONE)
            plenty = row;
    }
    ASSERT_NE(single, STORE_ROW_NONE);
    ASSERT_NE(plenty, STORE_ROW_NONE);
    // Packs the three flags in the order add button enabled, price shown, notice shown, so that
    // one comparison covers them all.
    auto state = [&](uint32_t row) {
        const StoreDetailsState s = StoreDetailsButtons(&cart, row);
        return std::vector<bool>{s.addEnabled, s.priceShown, s.noticeShown};
    };
    using V = std::vector<bool>;
    EXPECT_EQ(state(single), (V{true, true, false}));
    for (uint32_t row : {20u, 26u, 30u, 84u, 86u})
        EXPECT_EQ(state(row), (V{false, false, true})) << "never sold alone: " << row;

    // The details page: adding the single row disables its button at once
    // and shows no notice (the row is in the cart).
    const uint32_t details = Page(StoreDetailsProc, 5);
    FrameSendMessage(details, STORE_DETAILS_MSG_SHOW, StoreMsgParam(single), nullptr);
    const uint32_t add = FrameGetChild(details, STORE_DETAILS_ADD);
    EXPECT_TRUE(FrameIsEnabled(add));
    // The click is sent straight to the page as the button's notification. It therefore arrives
    // even when the button is disabled, as in the second click below, which tests that the page
    // itself refuses to add more.
    FrameNotifyParent(add, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(StoreCartQuantityOf(&cart, single), 1u);
    EXPECT_FALSE(FrameIsEnabled(add));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_PRICE)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_NOTICE)));
    FrameNotifyParent(add, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(StoreCartQuantityOf(&cart, single), 1u) << "a second click adds nothing";

    // More than 127 units: every row not in the cart shows the notice.
    StoreCartAdd(&cart, plenty);
    // The single row's one unit is already in the cart, so 127 more make 128, just past the limit.
    StoreCartSetQuantity(&cart, plenty, 127);
    EXPECT_EQ(state(plenty), (V{false, false, false})) << "in the cart: no notice";
    uint32_t other = 0;
    // Skips rows already in the cart and rows that can never be added. The row found still has
    // units left by its own limit, so the notice expected for it must come from the cart's total.
    while (StoreCartQuantityOf(&cart, other) || StoreCartRemaining(&cart, other, false) == 0)
        ++other;
    EXPECT_EQ(state(other), (V{false, false, true}));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_PHONE)))
        << "the phone button follows the row check";
}

TEST_F(StoreBrowseTest, DescriptionLinksOpenTheRowsUrlIds)
{
    struct Case
    {
        uint32_t row;
        // The link is the number clicked in the description and url the id it should open, with 0
        // for none. The territory matters for link 1 of row 58: 2 gives 49 and 1 gives 48.
        unsigned link, territory, url;
    } cases[] = {
        {58, 1, 2, 49}, {58, 1, 1, 48}, {58, 2, 0, 41}, {58, 3, 0, 46}, {60, 3, 0, 45},
        {62, 2, 0, 44}, {62, 3, 0, 47}, {61, 2, 0, 40}, {61, 3, 0, 0},  {68, 2, 0, 50},
        {86, 2, 0, 50}, {87, 2, 0, 51}, {89, 2, 0, 51}, {90, 2, 0, 50}, {99, 2, 0, 50},
        {0, 2, 0, 0},   {58, 4, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreDetailsLinkUrl(c.row, c.link, c.territory), c.url)
            << "row " << c.row << " link " << c.link;

    // A link of the shown row's description opens its page through the URL
    // service; a link a row has none for opens nothing.
    UrlSetLanguage(0);
    const uint32_t details = Page(StoreDetailsProc, 5);
    const uint32_t description = FrameGetChild(details, STORE_DETAILS_DESCRIPTION);
    FrameSendMessage(details, STORE_DETAILS_MSG_SHOW, StoreMsgParam(58), nullptr);
    // Three clicks follow: links 2 and 1 of row 58, then link 3 of row 61, which has no URL. The
    // exact list of two ids at the end shows that the third opened nothing.
    FrameNotifyParent(description, CTLTEXTML_NOTIFY_CLICKED, 2, 0);
    FrameNotifyParent(description, CTLTEXTML_NOTIFY_CLICKED, 1, 0);
    FrameSendMessage(details, STORE_DETAILS_MSG_SHOW, StoreMsgParam(61), nullptr);
    FrameNotifyParent(description, CTLTEXTML_NOTIFY_CLICKED, 3, 0);
    // The page uses the territory of the running client, so the expected id is worked out from the
    // same source instead of being fixed.
    const unsigned territoryLink = GcApiGetTerritory() == 2 ? 49 : 48;
    EXPECT_EQ(m_heard->urls, (std::vector<unsigned>{41, territoryLink}));
}

TEST_F(StoreBrowseTest, SkillPacksListTheirChaptersSkillsSortedOnceEveryNameArrived)
{
    const uint32_t list = Page(StoreSkillListProc, 9);
    // Asks the list to fill itself for store row 27 and takes the two skill counts from the
    // answer. Their sum, 99 + 84 = 183, equals the seven section sizes named below added together.
    StoreSkillCounts counts =
        FrameAsk<StoreSkillCounts>(list, STORE_SKILLS_MSG_FILL, {}, StoreMsgParam(27));
    EXPECT_EQ(counts.core, 99u) << "chapter 0 of professions 0 to 6";
    EXPECT_EQ(counts.own, 84u) << "chapter 1 of professions 0 to 6";
    const CStoreSkillSet* set = StoreSkillListGetSet(list);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->Sections().Count(), 7u);
    // Profession 0: 16 core and 9 own skills in one section of 13 lines.
    const TArray<StoreSkillEntry>& first = set->Entries(1, 0);
    ASSERT_EQ(first.Count(), 25u);
    // An odd skill still needs a line of its own, so the halves round up: 25 skills take 13 lines,
    // 19 take 10 and 29 take 15. With the seven headers that makes 101 items.
    EXPECT_EQ(StoreSkillListGetItems(list), 7u + 13 + 11 + 15 + 10 + 15 + 15 + 15)
        << "a header per section and a line per two skills (25, 22, 30, 19, 29, 29, 29)";
    for (unsigned i = 0; i < first.Count(); ++i) {
        const ConstSkill* skill = ConstSkillGet(first[i].skillId);
        EXPECT_FALSE(skill->flags & 0x2080000) << "flagged skills are left out";
        EXPECT_EQ(skill->profession, 0u);
    }
    // Row 15 (chapter 0, profession 0, limited to three) is on offer but
    // left out; row 5 likewise in chapter 1 of profession 2.
    for (uint32_t excluded : {15u, 5u})
        for (uint32_t p = 0; p < 7; ++p)
            for (unsigned i = 0; i < set->Entries(1, p).Count(); ++i)
                EXPECT_NE(set->Entries(1, p)[i].skillId, excluded);

    // Until the last name of a section arrives its lines stay empty; then the
    // section is sorted by name and its lines are filled.
    const uint32_t lastOfFirst = first[first.Count() - 1].skillId;
    // Answers every name except this one, which leaves profession 0 a single name short of
    // complete.
    AnswerNames([&](uint32_t skill) { return skill == lastOfFirst; });
    const uint32_t body = CtlViewGetPage(FrameGetChild(list, 0));
    uint32_t skills[2] = {};
    // Item 0 is the section's header, so item 1 is the first line of profession 0 and item 13 its
    // last.
    ASSERT_TRUE(StoreSkillLineGetSkills(CtlFrameListGetItemFrameId(body, 1), skills));
    EXPECT_EQ(skills[0], 0u) << "profession 0 still waits for a name";
    AnswerNames();
    ASSERT_TRUE(StoreSkillLineGetSkills(CtlFrameListGetItemFrameId(body, 1), skills));
    uint32_t highest = 0;
    for (unsigned i = 0; i < first.Count(); ++i)
        highest = std::max(highest, first[i].skillId);
    EXPECT_EQ(skills[0], highest) << "the names sort the highest id first";
    ASSERT_TRUE(StoreSkillLineGetSkills(CtlFrameListGetItemFrameId(body, 13), skills));
    EXPECT_NE(skills[0], 0u);
    EXPECT_EQ(skills[1], 0u) << "25 skills: the last line's right slot is empty";
    // Elite skills read in gold: skill 3 is a core skill of profession 1.
    bool gold = false;
    // Walks all items of all sections. Headers are items too, and StoreSkillLineGetSkills returns
    // false for them, so they are skipped.
    for (uint32_t code = 0; code < StoreSkillListGetItems(list); ++code) {
        const uint32_t line = CtlFrameListGetItemFrameId(body, code);
        if (!StoreSkillLineGetSkills(line, skills))
            continue;
        for (uint32_t slot = 0; slot < 2; ++slot) {
            if (!skills[slot])
                continue;
            // Each slot's text is the line's child of the same number, so skill and colour are
            // read with one index.
            const uint32_t color = CtlTextGetColor(FrameGetChild(line, slot));
            gold = gold || (skills[slot] == 3 && color == 0xFFE6B932);
            EXPECT_EQ(color, ConstSkillGet(skills[slot])->flags & SKILL_FLAG_ELITE ? 0xFFE6B932u
                                                                                   : 0xFFF0F0F0u);
        }
    }
    EXPECT_TRUE(gold);

    // A chapter-only pack hides the header of a profession without skills.
    counts = FrameAsk<StoreSkillCounts>(list, STORE_SKILLS_MSG_FILL, counts, StoreMsgParam(53));
    EXPECT_EQ(counts.core, 0u);
    EXPECT_EQ(counts.own, 147u);
    unsigned hidden = 0;
    // Adds one for each section whose header is not shown. The set pointer taken before the refill
    // is used again, which requires the list to keep the same set object.
    for (unsigned s = 0; s < set->Sections().Count(); ++s)
        hidden += !set->Sections()[s].headerShown;
    EXPECT_EQ(hidden, 1u);
    EXPECT_EQ(set->Entries(4, 9).Count(), 0u);
    counts = FrameAsk<StoreSkillCounts>(list, STORE_SKILLS_MSG_FILL, counts, StoreMsgParam(0));
    EXPECT_EQ(counts.own + counts.core, 0u) << "not a pack";
}

TEST_F(StoreBrowseTest, ANameForAnEntryThatNoLongerExistsIsDropped)
{
    // Used on its own, without a list frame, so that names can be handed in one at a time and the
    // result of each call checked.
    CStoreSkillSet set;
    set.Fill(50);
    // Three names of chapter 1, profession 0 arrive after a refill for a
    // chapter-0 pack: the cookie names no current entry.
    const StoreSkillEntry stale = set.Entries(1, 0)[0];
    set.Fill(49);
    EXPECT_FALSE(set.Named(CStoreSkillSet::Cookie(stale), u"Stale"));
    EXPECT_FALSE(set.Named(0xFF000000u | 1, u"Nonsense")) << "a chapter out of range";
    // The current section completes with its own names and sorts.
    const TArray<StoreSkillEntry>& entries = set.Entries(0, 1);
    const unsigned n = entries.Count();
    ASSERT_GT(n, 1u);
    // The ids are copied before any name is handed in, since the last name sorts the entries and
    // would change what an index refers to.
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < n; ++i)
        ids.push_back(entries[i].skillId);
    for (unsigned i = 0; i < n; ++i) {
        // Borrows the chapter and profession from the first entry and swaps in the wanted id,
        // which gives that skill's cookie without searching for its entry.
        StoreSkillEntry e = entries[0];
        e.skillId = ids[i];
        const std::u16string name = StorebrowseSkillName(ids[i]);
        // Named returns true only for the name that completes the section. With three entries the
        // results would be false, false, true.
        EXPECT_EQ(set.Named(CStoreSkillSet::Cookie(e), name.c_str()), i + 1 == n);
    }
    // Strictly less, not less or equal, because the names are made from distinct ids and no two
    // can be the same.
    for (unsigned i = 1; i < n; ++i)
        EXPECT_LT(StrCmp(entries[i - 1].name, entries[i].name), 0);

    // A name that decodes to nothing does not hold its section back.
    set.Fill(49);
    const TArray<StoreSkillEntry>& again = set.Entries(0, 1);
    // As with the ids above, the cookies are collected first so that a sort cannot disturb the
    // loop that uses them.
    std::vector<uint32_t> cookies;
    for (unsigned i = 0; i < again.Count(); ++i)
        cookies.push_back(CStoreSkillSet::Cookie(again[i]));
    for (size_t i = 0; i < cookies.size(); ++i)
        EXPECT_EQ(set.Named(cookies[i], i == 0 ? u"" : u"Named"), i + 1 == cookies.size());
}

TEST_F(StoreBrowseTest, TheBrowsingPanelsAlternateAndTheListSlidesWithTheFeaturedPick)
{
    // The default rule: nothing is featured, the list stays off screen.
    m_heard->category = 0;
    uint32_t browse = Page(StoreBrowseProc, 18);
    Steps(30);
    StoreBrowseState state{};
    ASSERT_TRUE(StoreBrowseGetState(browse, &state));
    EXPECT_EQ(state.listTarget, 0.0f);
    FramePoint pos{}, size{};
    FrameGetGeometry(FrameGetChild(browse, STORE_BROWSE_LIST), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.x, -340.0f);
    EXPECT_TRUE(m_heard->shownRows.empty());
    FrameDestroy(browse);

    // Admitted rows: the first admitted featured row is shown in panel 1.
    Admit({66, 14, 7});
    // The state is checked without a single step, so the choice of row, panel and target has to be
    // made during creation. Only the sliding itself takes time.
    browse = Page(StoreBrowseProc, 18);
    ASSERT_TRUE(StoreBrowseGetState(browse, &state));
    EXPECT_EQ(state.row, 66u);
    EXPECT_EQ(state.front, 1u);
    EXPECT_EQ(state.listTarget, 1.0f);
    // Children 1 and 2 of the browsing page are the two panels, each a view whose page is a
    // details page. The state's front value uses the same numbers.
    EXPECT_EQ(StoreDetailsGetRow(CtlViewGetPage(FrameGetChild(browse, 1))), 66u);
    EXPECT_EQ(m_heard->shownRows, std::vector<uint32_t>{66});

    FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(14), nullptr);
    ASSERT_TRUE(StoreBrowseGetState(browse, &state));
    EXPECT_EQ(state.front, 2u);
    EXPECT_EQ(state.panelTarget[0], 0.0f);
    EXPECT_EQ(state.panelTarget[1], 1.0f);
    EXPECT_EQ(StoreDetailsGetRow(CtlViewGetPage(FrameGetChild(browse, 2))), 14u);
    FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(14), nullptr);
    ASSERT_TRUE(StoreBrowseGetState(browse, &state));
    EXPECT_EQ(state.front, 2u) << "the same row again changes nothing";

    // Noted beforehand so that the check below can tell the test's own broadcast, which adds one
    // entry, from a further announcement by the page.
    const size_t announced = m_heard->shownRows.size();
    FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(uint32_t(-1)), nullptr);
    ASSERT_TRUE(StoreBrowseGetState(browse, &state));
    EXPECT_EQ(state.front, 1u) << "-1 slides the front panel out";
    EXPECT_EQ(m_heard->shownRows.size(), announced + 1) << "only the broadcast itself";
    EXPECT_EQ(StoreDetailsGetRow(CtlViewGetPage(FrameGetChild(browse, 1))), 66u)
        << "nothing new is shown";
    // One second is enough for the list to slide from -340 to about -10. The -1 above dismissed a
    // panel and left the list's own target alone.
    Steps(60);
    FrameGetGeometry(FrameGetChild(browse, STORE_BROWSE_LIST), &pos, &size, nullptr, nullptr);
    EXPECT_NEAR(pos.x, -10.0f, 0.5f);

    // Reset (continue shopping): the list slides out and the bar hears it.
    FrameSendMessage(browse, STORE_PAGE_MSG_RESET, nullptr, nullptr);
    // Sent a second time on purpose: the list is already on its way out, so the store must have
    // heard one reset and not two.
    FrameSendMessage(browse, STORE_PAGE_MSG_RESET, nullptr, nullptr);
    EXPECT_EQ(m_heard->resets, 1u);
}

TEST_F(StoreBrowseTest, AnAddedItemFliesFromTheDescriptionToTheCartButton)
{
    Admit({66});
    m_heard->category = 0;
    const uint32_t browse = Page(StoreBrowseProc, 18);
    // Lets the panel with row 66 slide in first, so that the flight starts from a description that
    // is in place.
    Steps(30);
    const uint32_t details = CtlViewGetPage(FrameGetChild(browse, 1));
    FrameNotifyParent(FrameGetChild(details, STORE_DETAILS_ADD), CTLBTN_NOTIFY_CLICKED, 0, 0);
    const uint32_t fly = FrameGetChild(browse, STORE_BROWSE_FLY);
    ASSERT_TRUE(fly);
    EXPECT_EQ(StoreCartQuantityOf(&m_heard->cart, 66), 1u);
    // The end: the cart button's middle, on its lower edge, its height high.
    float progress = 0;
    // Stops just short of the end, because the flying frame may be gone once it arrives. Its
    // validity is tested before its progress is read for the same reason.
    while (FrameIsValid(fly) && StoreFlyGetProgress(fly, &progress) && progress < 0.98f)
        Steps(1);
    FramePoint pos{}, size{};
    FrameGetGeometry(fly, &pos, &size, nullptr, nullptr);
    // From the rectangle 900, 700, 980, 732 the target is x = (900 + 980) / 2 = 940, y = 700 and
    // height 732 - 700 = 32. The tolerances cover the last two hundredths of the flight.
    EXPECT_NEAR(pos.x, 940, 30);
    EXPECT_NEAR(pos.y, 700, 30);
    EXPECT_NEAR(size.y, 32, 6);
}

TEST_F(StoreBrowseTest, TheItemListRebuildsOnceWhenHiddenAndSortsByTheOrderTable)
{
    const uint32_t list = Page(StoreItemListProc, 0);
    Steps(2);
    float position = 0, target = 0;
    uint32_t rebuilds = 0;
    ASSERT_TRUE(StoreItemListGetSlide(list, &position, &target, &rebuilds));
    EXPECT_EQ(rebuilds, 0u) << "no category: nothing built";

    // Admitted in an order unlike the expected one, so a list that merely kept the order of
    // admission would fail the comparison.
    Admit({31, 18, 0, 63, 20, 2});
    FrameBroadcastMessage(STORE_MSG_CATEGORY, StoreMsgParam(0), nullptr);
    // Waits at most 120 frames, two seconds, and stops at the first rebuild, so a list that never
    // rebuilds fails the test instead of hanging it.
    for (unsigned frames = 0; frames < 120 && rebuilds == 0; ++frames) {
        Steps(1);
        ASSERT_TRUE(StoreItemListGetSlide(list, &position, &target, &rebuilds));
    }
    EXPECT_EQ(rebuilds, 1u);
    Steps(60);
    ASSERT_TRUE(StoreItemListGetSlide(list, &position, &target, &rebuilds));
    EXPECT_EQ(rebuilds, 1u) << "exactly once";
    EXPECT_GT(position, 0.99f);
    uint32_t rows[8] = {};
    // The call fills the array and returns how many rows it wrote. It runs while the arguments are
    // evaluated, before the vector copies the range, so the copy sees the filled rows.
    std::vector<uint32_t> shown(rows, rows + StoreItemListGetRows(list, rows, 8));
    std::vector<uint32_t> expect;
    // The order expected for these six rows. Those outside category 0 are dropped, so the test
    // does not depend on which of them belong to it.
    for (uint32_t row : {18u, 63u, 0u, 2u, 31u, 20u})
        if (ConstStoreGet(row)->category == 0)
            expect.push_back(row);
    EXPECT_EQ(shown, expect);

    // Switching to category 1 slides out; the rebuild waits for the slide
    // to fall below 0.01, then happens once.
    FrameBroadcastMessage(STORE_MSG_CATEGORY, StoreMsgParam(1), nullptr);
    // The same category is sent twice, and the two messages together may cause just one rebuild,
    // bringing the count from 1 to 2.
    FrameBroadcastMessage(STORE_MSG_CATEGORY, StoreMsgParam(1), nullptr);
    unsigned frames = 0;
    while (frames < 300) {
        Steps(1);
        ++frames;
        ASSERT_TRUE(StoreItemListGetSlide(list, &position, &target, &rebuilds));
        if (rebuilds != 1)
            break;
        // Reached only while the old rows are still listed, so it checks on every frame before the
        // rebuild that the list has not yet slid out.
        EXPECT_GE(position, 0.01f);
    }
    EXPECT_EQ(rebuilds, 2u);
    EXPECT_GT(frames, 5u) << "the list first slid out";

    // A tile's picture by row, and its click.
    struct Case
    {
        uint32_t row;
        float w, h;
    } sizes[] = {{54, 230, 230}, {56, 256, 256}, {37, 185, 256}, {42, 185, 256}};
    for (const Case& c : sizes) {
        const FramePoint size = StoreTilePictureSize(c.row);
        EXPECT_EQ(size.x, c.w) << c.row;
        EXPECT_EQ(size.y, c.h) << c.row;
    }
    for (uint32_t row = 0; row < STORE_ENTRIES; ++row) {
        const uint32_t kind = ConstStoreGet(row)->previewKind;
        // Rows 54, 56 and 37 to 42 have picture sizes of their own, sampled in the table above.
        // For the rest the width follows the preview kind: 185 for kinds 1 and 3, 256 otherwise.
        if (row == 54 || row == 56 || (row >= 37 && row <= 42))
            continue;
        EXPECT_EQ(StoreTilePictureSize(row).x, kind == 1 || kind == 3 ? 185.0f : 256.0f) << row;
    }
}

TEST_F(StoreBrowseTest, PromotionLinesFollowTheCurrencyAndTheConfirmationShowsTheOrder)
{
    for (uint32_t child = STORE_PROMO_FIRST_LINE; child < STORE_PROMO_FIRST_LINE + STORE_PROMO_LINES;
         ++child) {
        const bool priced = child == 7 || child == 13;
        EXPECT_EQ(StorePromoLineText(child, 0), StorePromoLineText(child, 1)) << child;
        EXPECT_EQ(StorePromoLineText(child, 1) != StorePromoLineText(child, 2), priced) << child;
        EXPECT_EQ(StorePromoLineText(child, 2) != StorePromoLineText(child, 3), priced) << child;
    }
    EXPECT_EQ(StorePromoLineText(13, 3), 63733u);
    // Set before the page is created, so that its lines are built for currency 3.
    m_heard->cart.currency = 3;
    const uint32_t promo = Page(StorePromoProc, 15);
    TArray<char16_t> coded;
    CtlTextGetCoded(FrameGetChild(promo, 7), &coded);
    // Both sides are wrapped in strings so that the characters are compared and not the two
    // pointers.
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(75242)));
    // A click outside line 5 only sounds; on it the store hears 6.
    Steps(2);
    Click(promo, FramePoint{400, 20});
    EXPECT_TRUE(m_heard->notified.empty());
    ClickMiddle(FrameGetChild(promo, 5));
    EXPECT_EQ(m_heard->notified, std::vector<uint32_t>{STORE_PROMO_NOTIFY_BACK});
    m_heard->notified.clear();

    const uint32_t confirm = Page(StoreConfirmProc, 7);
    // The fourth value, 4711, is the one the confirmation text must show. The FILL message passes
    // the array as a plain pointer, so the const has to be cast away.
    const uint32_t result[9] = {0, 0, 1, 4711, 0, 0, 0, 0, 0};
    FrameSendMessage(confirm, STORE_PAGE_MSG_FILL, const_cast<uint32_t*>(result), nullptr);
    CtlTextGetCoded(FrameGetChild(confirm, 2), &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()),
              std::u16string(TextEncode(34894, TEXT_PARAM_LITERAL_1, u"4711", TEXT_PARAM_END)));
    FrameNotifyParent(FrameGetChild(confirm, 0), CTLBTN_NOTIFY_CLICKED, 0, 0);
    FrameNotifyParent(FrameGetChild(confirm, 1), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(m_heard->notified,
              (std::vector<uint32_t>{STORE_CONFIRM_NOTIFY_CONTINUE, STORE_CONFIRM_NOTIFY_CLOSE}))
        << "continue, then close";
}
