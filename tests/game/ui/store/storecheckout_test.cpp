// The checkout page's rules (payment options, completeness, what is
// collected per payment type, the billing address) and the page itself in
// the store window: the purchase button, the record it fills, the clearing
// of what the player typed and the idle time-out.
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storenav.h"
#include "game/ui/store/storeshopcart.h"

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "game/const/constmisc.h"
#include "engine/event/evtint.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gctrans.h"
#include "game/ui/store/storectl.h"
#include "engine/controls/ctltextmlctl.h"
#include "game/ui/uierror.h"
#include "game/ui/uilang.h"
#include "base/rtl/rtlmem.h"
#include "engine/frame/frrecord.h"
#include "tests/game/const/codedread.h"
#include "tests/game/ui/uitest.h"
#include "tools/content/contentenglish.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Starts from a zeroed subtotal, so optionCount can serve as the write index: {{3, x}, {1, y}}
// lands in slots 0 and 1 and leaves the count at 2. The options keep the order of the list, and
// nothing here checks the list against the size of the arrays. Amounts 0 and 4 get the same price,
// the rest stay zero.
StoreSubtotal CheckoutTestSubtotal(std::initializer_list<std::pair<uint32_t, uint32_t>> options,
                                   uint32_t result = 0, uint32_t currency = 1)
{
    StoreSubtotal s{};
    s.result = result;
    s.currency = currency;
    s.amounts[0] = 4.99f;
    s.amounts[4] = 4.99f;
    for (const auto& [type, value] : options) {
        s.optionTypes[s.optionCount] = type;
        s.optionValues[s.optionCount] = value;
        ++s.optionCount;
    }
    return s;
}

// As an option's value, all ones means the option is offered without a value of its own, so it
// can't become the preselected one.
const uint32_t CHECKOUT_TEST_OFFERED = 0xFFFFFFFFu;

// Texts decode as themselves when the test answers: the lists sort then.
struct CheckoutTestAsk
{
    // The text is copied because the answer is given in a later call, after the decoder has
    // returned.
    std::u16string coded;
    // Together with param this identifies a request; a cancel removes the asks in which both
    // match.
    FrameTextResultFunc func;
    void* param;
};
// Filled by the decoder and emptied by Answer. It lives outside the fixture because the decoder
// lambdas capture nothing.
std::vector<CheckoutTestAsk> s_checkoutTestAsks;

// Replaces the text decoder with a queue, so texts stay undecoded until the test calls Answer.
// That lets a list be filled first and sorted later, when its texts arrive.
class StoreCheckoutListTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_checkoutTestAsks.clear();
        FrameSetTextDecoder(
            [](const char16_t* coded, FrameTextResultFunc func, void* param) {
                s_checkoutTestAsks.push_back({coded, func, param});
            },
            [](FrameTextResultFunc func, void* param) {
                // Drops the requests of a caller that no longer wants its answer; otherwise Answer
                // would call func with a param that may be gone.
                std::erase_if(s_checkoutTestAsks, [&](const CheckoutTestAsk& ask) {
                    return ask.func == func && ask.param == param;
                });
            });
    }
    void TearDown() override
    {
        // The decoder goes first, so no request can be queued after the clear below.
        FrameSetTextDecoder(nullptr, nullptr);
        s_checkoutTestAsks.clear();
        UiTest::TearDown();
    }
    // Hands each waiting text back to the one who asked, then steps the frames, and repeats while
    // that produces new requests. The limit of 1000 rounds keeps a caller that asks again on every
    // answer from hanging the test.
    void Answer()
    {
        for (unsigned round = 0; round < 1000 && !s_checkoutTestAsks.empty(); ++round) {
            // The batch is taken out of the shared queue before the callbacks run, since a
            // callback may ask for another text and grow that queue during the loop.
            const std::vector<CheckoutTestAsk> asks = std::move(s_checkoutTestAsks);
            // A moved-from vector is valid but its content is unspecified, so it is emptied
            // explicitly.
            s_checkoutTestAsks.clear();
            for (const CheckoutTestAsk& ask : asks)
                ask.func(ask.param, ask.coded.c_str());
            Step();
        }
    }
};

} // namespace

TEST(StoreCheckoutRules, OptionsMapListEntriesToTheOptionsTheyStandFor)
{
    // Types 3 and 5 keep their place but get no entry; 0 and 14 are skipped.
    const StoreSubtotal subtotal = CheckoutTestSubtotal({{3, CHECKOUT_TEST_OFFERED},
                                                         {1, CHECKOUT_TEST_OFFERED},
                                                         {0, 5},
                                                         {5, 7},
                                                         {12, 20},
                                                         {14, 1},
                                                         {13, 30},
                                                         {8, CHECKOUT_TEST_OFFERED}});
    StorePaymentOptions options;
    StorePaymentOptionsBuild(subtotal, &options);
    // Of the eight options, 0 and 14 are dropped, which leaves 3, 1, 5, 12, 13, 8 at places 0 to
    // 5. Without 3 and 5 the entries are 1, 12, 13, 8, so entryOption should read 1, 3, 4, 5.
    ASSERT_EQ(options.count, 6u);
    ASSERT_EQ(options.entries, 4u);
    // The preselected number counts entries, not options: type 13 with its value 30 is option 4
    // but entry 2. Type 8 comes later but has no value, so it doesn't take over.
    const uint32_t entryTypes[4] = {1, 12, 13, 8};
    for (unsigned e = 0; e < 4; ++e)
        EXPECT_EQ(options.types[options.entryOption[e]], entryTypes[e]) << e;
    // The last offered option with a value of its own is preselected.
    EXPECT_EQ(options.preselected, 2);
    // The same options object is built again, so the earlier preselection of 2 must be
    // overwritten. With no valued option the result is -1.
    StorePaymentOptionsBuild(CheckoutTestSubtotal({{1, CHECKOUT_TEST_OFFERED}}), &options);
    EXPECT_EQ(options.preselected, -1);
}

TEST(StoreCheckoutRules, ASubtotalOutsideTheTablesIsAFailedQuery)
{
    StoreSubtotal out;
    StoreSubtotal s = CheckoutTestSubtotal({{1, 0}});
    // The unchanged subtotal has to pass first, so that the refusals below can be put down to the
    // one thing changed in each.
    EXPECT_TRUE(StoreSubtotalParse(&s, sizeof(s), &out));
    // Four bytes short of the structure is refused, although the content is the same.
    EXPECT_FALSE(StoreSubtotalParse(&s, sizeof(s) - 4, &out));
    s.currency = 4;
    EXPECT_FALSE(StoreSubtotalParse(&s, sizeof(s), &out));
    // The currency is taken back from 4 before the option count is raised, so the next refusal is
    // about the count.
    s.currency = 0;
    s.optionCount = 14;
    EXPECT_FALSE(StoreSubtotalParse(&s, sizeof(s), &out));
    // A busy or failed answer only carries its code.
    s.result = 34;
    // The option count is still 14 here. With a result other than 0 the tables aren't looked at,
    // so the same content that was refused a moment ago now parses.
    EXPECT_TRUE(StoreSubtotalParse(&s, sizeof(s), &out));
    EXPECT_EQ(out.result, 34u);
}

TEST(StoreCheckoutRules, CompletenessByPaymentType)
{
    // A row holds just the fields that vary between the cases. The rows come in pairs around a
    // limit: for type 1 the code "123" is enough and "12" is not, and for type 12 the third bank
    // field decides.
    struct Case
    {
        uint32_t type;
        const char16_t* code;
        // Start and expiry are compared by year before month: 1/2031 against 12/2030 fails
        // although month 1 is below 12. Equal dates fail too, so the start has to lie before the
        // expiry.
        unsigned startMonth, expiryMonth;
        const char16_t *startYear, *expiryYear;
        // Lifts the start date check for type 8 but not for type 9, as the two rows with 1/2031
        // and 12/2030 show.
        bool noStart;
        const char16_t* bank3;
        bool complete;
    } cases[] = {
        {1, u"123", 1, 1, u"2020", u"2030", false, u"", true},
        {1, u"12", 1, 1, u"2020", u"2030", false, u"", false},
        {4, u"123", 1, 1, u"2020", u"2030", false, u"", false},
        {5, u"1234", 1, 1, u"2020", u"2030", false, u"", true},
        {8, u"123", 5, 5, u"2030", u"2030", false, u"", false},  // same month
        {8, u"123", 4, 5, u"2030", u"2030", false, u"", true},   // a month before
        {9, u"123", 1, 12, u"2031", u"2030", false, u"", false}, // a year after
        {8, u"123", 1, 12, u"2031", u"2030", true, u"", true},   // no start date
        {9, u"123", 1, 12, u"2031", u"2030", true, u"", false},  // no box for 9
        {12, u"123", 0, 0, u"", u"", false, u"", false},
        {12, u"123", 0, 0, u"", u"", false, u"77", true},
        {13, u"", 0, 0, u"", u"", false, u"", true},
        {0, u"123", 1, 1, u"2020", u"2030", false, u"1", false},
    };
    for (const Case& c : cases) {
        StorePaymentFields f{};
        f.chosen = true;
        f.cardType = c.type;
        // Name, number and the first two bank fields are filled the same way in all rows, so they
        // can't be the reason for an incomplete result.
        f.name = u"Fiona Fixture";
        f.cardNumber = u"4111111111111111";
        f.securityCode = c.code;
        f.bank1 = u"Example Bank";
        f.bank2 = u"Fiona Fixture";
        f.bank3 = c.bank3;
        f.startMonth = c.startMonth;
        f.expiryMonth = c.expiryMonth;
        f.startYear = c.startYear;
        f.expiryYear = c.expiryYear;
        f.noStartDate = c.noStart;
        EXPECT_EQ(StorePaymentComplete(f), c.complete)
            << "type " << c.type << " start " << c.startMonth << " expiry " << c.expiryMonth;
        // Without a chosen option nothing is complete, not even type 13, which passes with empty
        // code, dates and third bank field.
        f.chosen = false;
        EXPECT_FALSE(StorePaymentComplete(f));
    }
}

TEST(StoreCheckoutRules, OnlyTheChosenTypesFieldsAreCollected)
{
    // All texts and dates are filled once and stay filled for all rows. A blank in the record
    // therefore means the field was held back for that type, not that it was missing.
    StorePaymentFields f{};
    f.chosen = true;
    f.name = u"Fiona Fixture";
    f.cardNumber = u"4111111111111111";
    f.securityCode = u"737";
    f.bank1 = u"Example Bank";
    f.bank2 = u"Fiona Fixture";
    f.bank3 = u"12345678";
    f.issueNumber = u"3";
    f.expiryMonth = 3;
    f.expiryYear = u"2030";
    f.startMonth = 4;
    f.startYear = u"2021";
    // Type 12 sends name, number and code along with the bank field, while 13 sends neither group.
    // Issue number and start date go out for 8 and 9; the no-start flag blanks the start for 8,
    // but 9 still sends 4 and 21.
    struct Case
    {
        uint32_t type;
        bool noStart;
        bool card, bank;
        const char16_t* expiry;
        uint32_t issue, startMonth, startYear;
    } cases[] = {
        {1, false, true, false, u"03/2030", 0, 0, 0}, {8, false, true, false, u"03/2030", 3, 4, 21},
        {8, true, true, false, u"03/2030", 3, 0, 0},  {9, true, true, false, u"03/2030", 3, 4, 21},
        {12, false, true, true, u"", 0, 0, 0},        {13, false, false, false, u"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        f.cardType = c.type;
        f.noStartDate = c.noStart;
        // A fresh zeroed record for each row, so a value left by the previous type can't pass for
        // one collected now.
        StoreCheckoutRecord r{};
        StorePaymentCollect(f, &r);
        EXPECT_EQ(r.cardType, c.type);
        EXPECT_EQ(std::u16string(r.cardNumber), c.card ? u"4111111111111111" : u"") << c.type;
        EXPECT_EQ(std::u16string(r.securityCode), c.card ? u"737" : u"") << c.type;
        EXPECT_EQ(std::u16string(r.name), c.card ? u"Fiona Fixture" : u"") << c.type;
        EXPECT_EQ(std::u16string(r.bank3), c.bank ? u"12345678" : u"") << c.type;
        // The month is padded to two digits and the year kept whole: 3 and "2030" become
        // "03/2030". The start year is cut to two digits instead, so "2021" is sent as 21.
        EXPECT_EQ(std::u16string(r.expiry), c.expiry) << c.type;
        EXPECT_EQ(r.issueNumber, c.issue) << c.type;
        EXPECT_EQ(r.startMonth, c.startMonth) << c.type;
        EXPECT_EQ(r.startYear, c.startYear) << c.type;
    }
}

// Texts left in a field that isn't shown must neither block the purchase nor be sent. The rows
// keep such leftovers on purpose, for example state "CA" with country "GB".
TEST(StoreCheckoutRules, TheAddressFollowsItsCountryAndState)
{
    struct Case
    {
        const char16_t *country, *state, *otherState, *otherCountry;
        bool stateShown, otherStateShown, otherCountryShown, complete;
        // A state is sent as picked when its list is shown and as "Ot" otherwise: US with CA sends
        // CA, GB with CA sends Ot. The free texts are sent in the cases where their own field is
        // shown.
        const char16_t *sentState, *sentOtherState, *sentOtherCountry;
    } cases[] = {
        {u"GB", u"CA", u"x", u"y", false, false, false, true, u"Ot", u"", u""},
        {u"US", u"CA", u"x", u"y", true, false, false, true, u"CA", u"", u""},
        {u"US", u"Ot", u"", u"y", true, true, false, false, u"Ot", u"", u""},
        {u"US", u"Ot", u"Guam", u"y", true, true, false, true, u"Ot", u"Guam", u""},
        {u"Ot", u"CA", u"x", u"", false, false, true, false, u"Ot", u"", u""},
        {u"Ot", u"CA", u"x", u"Atlantis", false, false, true, true, u"Ot", u"", u"Atlantis"},
        {u"__", u"CA", u"x", u"y", false, false, false, false, u"Ot", u"", u""},
        {nullptr, nullptr, u"x", u"y", false, false, false, false, u"Ot", u"", u""},
    };
    for (const Case& c : cases) {
        StoreAddressFields f{u"1 Test Row", u"Flat 2",      u"Sampletown", u"ZZ1 1ZZ",
                             c.otherState,  c.otherCountry, c.country,     c.state};
        // The last row has no country at all, and a null pointer can't be turned into a string.
        // The codes are plain ASCII, so narrowing them for the trace loses nothing.
        const std::u16string label = c.country ? c.country : u"(none)";
        SCOPED_TRACE(std::string(label.begin(), label.end()));
        EXPECT_EQ(StoreAddressStateShown(c.country), c.stateShown);
        EXPECT_EQ(StoreAddressOtherStateShown(c.country, c.state), c.otherStateShown);
        EXPECT_EQ(StoreAddressOtherCountryShown(c.country), c.otherCountryShown);
        EXPECT_EQ(StoreAddressComplete(f), c.complete);
        StoreCheckoutRecord r{};
        // Collecting gets "__" where the country is null, while the state is passed on even when
        // it is null.
        StoreAddressCollect(f, c.country ? c.country : u"__", c.state, &r);
        // The two address lines travel as one text joined by a line break. When the second line is
        // empty no break is added, as the page test further down expects.
        EXPECT_EQ(std::u16string(r.address), u"1 Test Row\nFlat 2");
        EXPECT_EQ(std::u16string(r.stateCode), c.sentState);
        EXPECT_EQ(std::u16string(r.otherState), c.sentOtherState);
        EXPECT_EQ(std::u16string(r.otherCountry), c.sentOtherCountry);
    }
    // The postal code is needed everywhere.
    StoreAddressFields f{u"1 Test Row", u"", u"Sampletown", u"", u"", u"", u"GB", nullptr};
    // Apart from the postal code this is as complete as the GB row above, where the address
    // passes; the empty second line doesn't count against it.
    EXPECT_FALSE(StoreAddressComplete(f));
}

// Builds the expected head from the constant tables themselves, then compares it with the start of
// the filled list. A usual code that a table doesn't have is simply not expected there.
TEST_F(StoreCheckoutListTest, TheListsPutTheUsualCodesFirstInTheirOrder)
{
    const char16_t* usual[] = {u"__", u"CA", u"FR", u"DE", u"IT", u"ES", u"GB", u"US"};
    // The head each table gives: its usual codes in the shared order.
    const auto head = [&](bool country) {
        std::vector<std::u16string> codes;
        for (const char16_t* code : usual) {
            // For countries "__" is expected at the front without a lookup in the table; for
            // states it goes through the same search as the other codes.
            if (country && std::u16string(code) == u"__") {
                codes.push_back(code);
                continue;
            }
            // The table ends at its first null code; 512 is a ceiling for a table that doesn't
            // end.
            for (unsigned i = 0; i < 512; ++i) {
                const char16_t* c = country ? ConstCountryGetCode(i) : ConstStateGetCode(i);
                if (!c)
                    break;
                if (std::u16string(c) == code)
                    codes.push_back(code);
            }
        }
        return codes;
    };
    for (bool country : {true, false}) {
        const uint32_t list = FrameCreate(0, 0, 1, CtlDropListProc, nullptr, nullptr);
        if (country)
            StoreFillCountryList(list, true);
        else
            StoreFillStateList(list);
        // The lists sort once their texts are decoded, so the order means nothing before the
        // requests are answered.
        Answer();
        const std::vector<std::u16string> expected = head(country);
        // The list must be longer than the head. This also keeps the reads below within the list
        // and makes count - 1 a valid index.
        ASSERT_GT(CtlDropListGetCount(list), expected.size());
        for (unsigned i = 0; i < expected.size(); ++i) {
            // Item data holds a value that the two CodeOf functions turn back into a code, so the
            // comparison doesn't depend on the displayed text or language.
            const uint32_t value = CtlDropListGetItemData(list, i);
            EXPECT_EQ(std::u16string(country ? StoreCountryCodeOf(value) : StoreStateCodeOf(value)),
                      expected[i])
                << (country ? "country " : "state ") << i;
        }
        // The entry of a code is found again (a language change keeps it).
        const uint32_t last = CtlDropListGetCount(list) - 1;
        const uint32_t value = CtlDropListGetItemData(list, last);
        EXPECT_EQ(StoreFindCode(list, country,
                                country ? StoreCountryCodeOf(value) : StoreStateCodeOf(value), 0),
                  last);
        FrameDestroy(list);
    }
}

namespace {

// Holds card details after a purchase click, which is why the test wipes it as soon as its checks
// are done.
StoreCheckoutRecord s_checkoutTestRecord;
unsigned s_checkoutTestFills = 0;

// Keeps a copy of the record the page fills, for the test to read.
int32_t CheckoutTestCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The base proc runs first because it fills out; a copy made before that would hold an
    // unfilled record.
    const int32_t result = FrameCallBaseProc(hdr, msg, out);
    if (hdr->msgId == STORE_PAGE_MSG_FILL && out) {
        s_checkoutTestRecord = *static_cast<const StoreCheckoutRecord*>(out);
        ++s_checkoutTestFills;
    }
    return result;
}

// Swallows the notifications that reach the top, so whatever the store sends upwards ends here
// with the answer 0.
int32_t CheckoutTestParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY)
        return 0;
    return FrameCallBaseProc(hdr, msg, out);
}

// Puts the store window under a plain parent, feeds it one product row, and drives it by the
// notifications its controls would send. Server answers come in through Event.
class StoreCheckoutPageTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so going on has
        // to be prevented here.
        if (HasFatalFailure())
            return;
        UiLanguageEnv env = {};
        env.getUiState = [] { return 6u; };
        env.getInstallTerritory = [] { return 0; };
        env.getAccountTerritory = [] { return 0u; };
        UiLanguageSetEnv(env);
        m_parent = FrameCreate(0, 0, 903, CheckoutTestParentProc, nullptr, u"CheckoutParent");
        FrameSetRect(m_parent, FramePoint{0, 0}, FramePoint{1024, 768});
        StoreCreateRec create{7, 0, 0};
        m_store = FrameCreate(m_parent, 64, 4, StoreProc, &create, u"Store");
        FrameSetRect(m_store, FramePoint{0, 0}, FramePoint{1024, 768});
        Step();
        const uint32_t open = 0;
        Event(GC_NOTIFY_STORE_VALUE, &open, 4);
        uint32_t head[4] = {0, 1, 0, 1};
        // The message is a head of four words followed directly by one row, built by copying bytes
        // because the two parts have different types.
        std::vector<uint8_t> bytes(sizeof(head) + sizeof(GcStoreRow));
        GcStoreRow row{};
        // This 40 is what the purchase test later finds as productIds[0] in the filled record.
        row.value = 40;
        const float prices[4] = {4.99f, 4.99f, 4.49f, 2.99f};
        // The four floats are copied bit for bit, 16 bytes in all; an assignment would convert
        // 4.99 to the integer 4.
        std::memcpy(row.ids[0], prices, 16);
        std::memcpy(bytes.data(), head, sizeof(head));
        std::memcpy(bytes.data() + sizeof(head), &row, sizeof(row));
        Event(GC_NOTIFY_STORE, bytes.data(), uint32_t(bytes.size()));
    }
    void TearDown() override
    {
        // Requests still waiting are cancelled before the frames go, so none is left over for the
        // next test.
        GcApiCancelTransactions(0x80000020);
        GcApiCancelTransactions(0x80000023);
        FrameDestroy(m_parent);
        UiLanguageSetEnv(UiLanguageEnv{});
        UiTest::TearDown();
    }
    // Delivers a server message by broadcasting it to the frames, then steps once so its effect
    // can be checked on return. The record just points at data, so the caller has to keep it alive
    // during the call.
    void Event(uint32_t code, const void* data, uint32_t bytes)
    {
        FrameEventMessageRec rec{0, code, bytes, data};
        FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, &rec, nullptr);
        Step();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_store, code); }
    uint32_t Block(uint32_t code) const { return FrameGetChild(Child(STORE_CHILD_CHECKOUT), code); }
    // The typed text belongs to child 0 of the field, so the way down is checkout page, block,
    // field, edit.
    uint32_t Edit(uint32_t block, uint32_t code) const
    {
        return FrameGetChild(FrameGetChild(Block(block), code), 0);
    }
    // Sets the text first and then sends the change notification, so a handler that reads the
    // field finds the new text. The assertion for a missing edit leaves this helper alone; the
    // calling test goes on.
    void Type(uint32_t block, uint32_t code, const char16_t* text)
    {
        const uint32_t edit = Edit(block, code);
        ASSERT_TRUE(edit);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    std::u16string Text(uint32_t block, uint32_t code) const
    {
        char16_t text[80] = {};
        CtlEditGetText(Edit(block, code), 80, text);
        return text;
    }
    // Selects the entry and reports it with the same index, as the page acts on the notification.
    void Pick(uint32_t block, uint32_t code, uint32_t index)
    {
        const uint32_t list = FrameGetChild(Block(block), code);
        CtlDropListSetSelection(list, index);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, index, 0);
    }
    // A button that doesn't exist counts as not enabled.
    bool PurchaseEnabled() const
    {
        const uint32_t next = Child(STORE_CHILD_CHECKOUT_NEXT);
        return next && FrameIsEnabled(next);
    }

    uint32_t m_parent = 0;
    uint32_t m_store = 0;
};

} // namespace

// Follows one purchase from an empty page to a failed answer. The mask shows the progress: 0x8 is
// the cart list, 0x1 the address, 0x4 the prices and 0x2 the payment, so 0xF means all parts are
// ready.
TEST_F(StoreCheckoutPageTest, ThePurchaseWaitsForEveryPartAndSendsOnlyTheChosenTypesFields)
{
    StoreCartAdd(StoreGetCart(m_store), 63);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
    const uint32_t page = Child(STORE_CHILD_CHECKOUT);
    ASSERT_TRUE(page);
    Step(1.5f);
    EXPECT_EQ(StoreCheckoutGetMask(page), 0x8u) << "every entry has a quantity";

    // Everything typed, but no subtotal yet: no purchase.
    Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_LINE1, u"1 Test Row");
    Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_CITY, u"Sampletown");
    Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_POSTAL, u"ZZ1 1ZZ");
    Pick(STORE_CHECKOUT_ADDRESS, STORE_ADDR_COUNTRY, 1);
    // 0x8 for the list plus 0x1 for the address gives 0x9. Country entry 1 needs neither free
    // text, since none was typed.
    EXPECT_EQ(StoreCheckoutGetMask(page), 0x9u);
    EXPECT_FALSE(PurchaseEnabled());

    // Options: a type 3 before the card keeps its place without an entry;
    // the information option is preselected.
    StoreSubtotal subtotal =
        CheckoutTestSubtotal({{3, CHECKOUT_TEST_OFFERED}, {1, CHECKOUT_TEST_OFFERED}, {13, 30}});
    Event(GC_NOTIFY_PRICES, &subtotal, sizeof(subtotal));
    const uint32_t payment = Block(STORE_CHECKOUT_PAYMENT);
    // Entry 0 is option 1 of the answer, because the type 3 in front of it has no entry. An index
    // taken for the option's place would be off by one here.
    EXPECT_EQ(StorePaymentGetEntryType(payment, 0), 1);
    EXPECT_EQ(StorePaymentGetEntryType(payment, 1), 13);
    // An offered entry reads as its option's name; the preselected credit,
    // an option with a value, as text 34866 with its name as the parameter.
    const uint32_t options = FrameGetChild(payment, STORE_PAY_OPTIONS);
    ASSERT_EQ(CtlDropListGetCount(options), 2u);
    EXPECT_EQ(CtlDropListGetSelection(options), 1u);
    const char* names[] = {"Credit Card", "Account Credit"};
    for (uint32_t e = 0; e < 2; ++e) {
        char16_t coded[64] = {};
        CtlDropListGetItemText(options, e, 64, coded);
        const CodedRead read = CodedParse(coded);
        const char* english = ContentEnglishText(read.id);
        EXPECT_STREQ(english ? english : "", names[e]) << "entry " << e;
        EXPECT_TRUE(read.literals.empty()) << "entry " << e;
        const std::map<unsigned, uint32_t> params =
            e ? std::map<unsigned, uint32_t>{{10, 34866}} : std::map<unsigned, uint32_t>{};
        EXPECT_EQ(read.coded, params) << "entry " << e;
    }
    EXPECT_EQ(StoreCheckoutGetMask(page), 0xFu) << "type 13 needs nothing more";
    EXPECT_TRUE(PurchaseEnabled());

    // The card: incomplete until name, number and code are there.
    Pick(STORE_CHECKOUT_PAYMENT, STORE_PAY_OPTIONS, 0);
    EXPECT_FALSE(PurchaseEnabled());
    Type(STORE_CHECKOUT_PAYMENT, STORE_PAY_NAME, u"Fiona Fixture");
    Type(STORE_CHECKOUT_PAYMENT, STORE_PAY_NUMBER, u"4111111111111111");
    // Two digits are one short for type 1, so this is the last step before the page becomes
    // complete.
    Type(STORE_CHECKOUT_PAYMENT, STORE_PAY_CODE, u"73");
    EXPECT_FALSE(PurchaseEnabled());
    Type(STORE_CHECKOUT_PAYMENT, STORE_PAY_CODE, u"737");
    // The card doesn't use this field. It is filled so that the record can show it being left out.
    Type(STORE_CHECKOUT_PAYMENT, STORE_PAY_BANK1, u"Example Bank");
    EXPECT_TRUE(PurchaseEnabled());

    // The capture proc has to be in place before the click, since the record is filled while the
    // click is handled.
    FrameSubclass(page, CheckoutTestCaptureProc, 0);
    // The counter is static and would otherwise carry over fills from an earlier run.
    s_checkoutTestFills = 0;
    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT_NEXT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_EQ(s_checkoutTestFills, 1u);
    const StoreCheckoutRecord& r = s_checkoutTestRecord;
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.productIds[0], 40u);
    EXPECT_EQ(r.cardType, 1u);
    EXPECT_EQ(std::u16string(r.cardNumber), u"4111111111111111");
    EXPECT_EQ(std::u16string(r.securityCode), u"737");
    EXPECT_EQ(std::u16string(r.address), u"1 Test Row");
    // Nobody picked an expiry, so the lists' first month is sent. The year is left out of the
    // comparison because this test doesn't set it.
    EXPECT_EQ(std::u16string(r.expiry).substr(0, 3), u"01/");
    EXPECT_EQ(std::u16string(r.bank1), u"") << "a card sends no bank field";
    // While the purchase is under way the cart list is locked; the failed answer below has to
    // unlock it.
    EXPECT_FALSE(FrameIsEnabled(Block(STORE_CHECKOUT_LIST)));
    // The reference r points at this same record, so the wipe must come after the last check on
    // it.
    MemWipe(&s_checkoutTestRecord, sizeof(s_checkoutTestRecord));

    // A failed purchase: the typed details are gone and must be typed again.
    uint32_t failed[9] = {44, 0, 1};
    Event(GC_NOTIFY_PURCHASE, failed, sizeof(failed));
    for (uint32_t code : {STORE_PAY_NAME, STORE_PAY_NUMBER, STORE_PAY_CODE, STORE_PAY_BANK1})
        EXPECT_EQ(Text(STORE_CHECKOUT_PAYMENT, code), u"") << code;
    EXPECT_EQ(Text(STORE_CHECKOUT_ADDRESS, STORE_ADDR_LINE1), u"");
    EXPECT_TRUE(FrameIsEnabled(Block(STORE_CHECKOUT_LIST)));
    EXPECT_FALSE(PurchaseEnabled());
    // What the player typed must not turn up in the log; parts of the name and address are enough
    // to find it.
    for (const char* secret : {"4111111111111111", "Fiona", "Test Row"})
        EXPECT_EQ(Logged(secret), 0u) << secret;

    // Leaving for the browsing pages forgets the address too.
    Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_LINE1, u"1 Test Row");
    FrameNotifyParent(Child(STORE_CHILD_BTN_PREV), CTLBTN_NOTIFY_CLICKED, 0, 0);
    // The browsing states start at STORE_STATE_PROMO, and which of them comes up doesn't matter
    // here.
    EXPECT_GE(StoreGetState(m_store), uint32_t(STORE_STATE_PROMO));
    EXPECT_EQ(Text(STORE_CHECKOUT_ADDRESS, STORE_ADDR_LINE1), u"");
}

// The purchase test preselects a credit; here the valued option is a card, and it comes first.
// Selection 0 therefore has to follow from its value 2, as the bank transfer has none.
TEST_F(StoreCheckoutPageTest, APreselectedCardReadsAsTheValuedTextOfItsOwnName)
{
    StoreCartAdd(StoreGetCart(m_store), 63);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
    Step(1.5f); // the page asks for the prices
    // A debit card with a value of its own before a plain bank transfer.
    StoreSubtotal subtotal = CheckoutTestSubtotal({{6, 2}, {12, CHECKOUT_TEST_OFFERED}});
    Event(GC_NOTIFY_PRICES, &subtotal, sizeof(subtotal));
    const uint32_t payment = Block(STORE_CHECKOUT_PAYMENT);
    const uint32_t options = FrameGetChild(payment, STORE_PAY_OPTIONS);
    ASSERT_EQ(CtlDropListGetCount(options), 2u);
    EXPECT_EQ(CtlDropListGetSelection(options), 0u);
    const struct
    {
        uint32_t id;
        // Maps a parameter number to the text put in its place: entry 0 is text 34866 with text
        // 34859 as parameter 10, entry 1 is text 34865 without parameters.
        std::map<unsigned, uint32_t> coded;
    } expected[] = {{34866, {{10, 34859}}}, {34865, {}}};
    for (uint32_t e = 0; e < 2; ++e) {
        char16_t coded[64] = {};
        CtlDropListGetItemText(options, e, 64, coded);
        const CodedRead read = CodedParse(coded);
        EXPECT_EQ(read.id, expected[e].id) << "entry " << e;
        EXPECT_EQ(read.coded, expected[e].coded) << "entry " << e;
    }
    // The preselected card shows its card fields with the expiry.
    for (uint32_t code : {STORE_PAY_NAME, STORE_PAY_NUMBER, STORE_PAY_CODE, STORE_PAY_EXPIRY_MONTH})
        EXPECT_TRUE(FrameIsShown(FrameGetChild(payment, code))) << code;
    EXPECT_FALSE(FrameIsShown(FrameGetChild(payment, STORE_PAY_BANK1)));
}

TEST_F(StoreCheckoutPageTest, TenMinutesWithoutInputCloseTheStore)
{
    StoreCartAdd(StoreGetCart(m_store), 63);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
    Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_LINE1, u"1 Test Row");
    Step(599);
    EXPECT_FALSE(Child(STORE_CHILD_TIMEOUT));
    Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_CITY, u"Sampletown");
    // 1198 seconds have passed since the first input but 599 since the last, so the store stays
    // open. Two more make 601, just over the ten minutes.
    Step(599);
    EXPECT_FALSE(Child(STORE_CHILD_TIMEOUT)) << "input restarts the wait";
    Step(2);
    ASSERT_TRUE(Child(STORE_CHILD_TIMEOUT));
    EXPECT_EQ(Text(STORE_CHECKOUT_ADDRESS, STORE_ADDR_LINE1), u"");
    // A busy answer asks again a second later; an error offers a retry.
    StoreSubtotal busy = CheckoutTestSubtotal({}, 34);
    // Result 34 means busy and must not raise the error frame; result 7 below, with otherwise the
    // same content, must.
    Event(GC_NOTIFY_PRICES, &busy, sizeof(busy));
    EXPECT_FALSE(FrameGetChild(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_ERROR));
    StoreSubtotal failed = CheckoutTestSubtotal({}, 7);
    Event(GC_NOTIFY_PRICES, &failed, sizeof(failed));
    EXPECT_TRUE(FrameGetChild(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_ERROR));
}

namespace {

// The checkout page in the store window, the player's way: what the page
// asks the log-in server (the price queries waiting to go out), the answers
// it takes, and what it lets the player buy after its fields were wiped.
class StoreCheckoutTest : public StoreCheckoutPageTest
{
  protected:
    void SetUp() override
    {
        StoreCheckoutPageTest::SetUp();
        // The same guard as in the base fixture, this time for its own assertions: without a store
        // window the steps below would work on frame 0.
        if (HasFatalFailure())
            return;
        // The log-in connection is being made: requests wait in their
        // queue, where the test reads them.
        GcTransactionSetAuthStatusProc([](uint32_t* serial) {
            *serial = 0;
            return -1;
        });
        StoreCartAdd(StoreGetCart(m_store), 63);
        FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
        ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
        m_page = Child(STORE_CHILD_CHECKOUT);
        ASSERT_TRUE(m_page);
        // Queries already waiting are taken as the starting point, so ExpectAQuery sees just what
        // is added later.
        m_asked = PriceQueries();
    }
    void TearDown() override
    {
        // The waiting requests are cancelled while the status proc still holds them back, and only
        // then is the proc removed.
        GcApiCancelTransactions(GC_TRANS_CLASS_AUTH);
        GcTransactionSetAuthStatusProc(nullptr);
        StoreCheckoutPageTest::TearDown();
    }
    // The price queries waiting for the log-in server.
    static unsigned PriceQueries()
    {
        unsigned count = 0;
        // Walks the transaction list and adds one for each match. Answers in these tests come as
        // events and don't take a query off the list, so the count keeps growing.
        for (CGcTransaction* t = GcTransactionHead(); t; t = t->m_link.Next())
            count += t->m_code == 0x80000023;
        return count;
    }
    // Steps past the page's wait: it has asked for the prices once more
    // since the last look.
    void ExpectAQuery()
    {
        // The page waits about a second before it asks, so 1.5 seconds covers one query; a second
        // one in that time would fail the check.
        Step(1.5f);
        EXPECT_EQ(PriceQueries(), m_asked + 1) << "the page asks for the prices";
        // Read again instead of incremented, so one failed check doesn't make the following ones
        // fail as well.
        m_asked = PriceQueries();
    }
    void Prices(std::initializer_list<std::pair<uint32_t, uint32_t>> options, float total = 4.99f)
    {
        StoreSubtotal subtotal = CheckoutTestSubtotal(options);
        // Both amounts are replaced together, so the total shown identifies the answer it came
        // from.
        subtotal.amounts[0] = subtotal.amounts[4] = total;
        Event(GC_NOTIFY_PRICES, &subtotal, sizeof(subtotal));
    }
    void TypeAddress()
    {
        Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_LINE1, u"1 Test Row");
        Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_CITY, u"Sampletown");
        Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_POSTAL, u"ZZ1 1ZZ");
        Pick(STORE_CHECKOUT_ADDRESS, STORE_ADDR_COUNTRY, 1);
    }
    // Leaves the expiry as the page set it up, which is enough for the card to be complete.
    void TypeCard()
    {
        Type(STORE_CHECKOUT_PAYMENT, STORE_PAY_NAME, u"Fiona Fixture");
        Type(STORE_CHECKOUT_PAYMENT, STORE_PAY_NUMBER, u"4111111111111111");
        Type(STORE_CHECKOUT_PAYMENT, STORE_PAY_CODE, u"737");
    }
    // Goes through a full failed purchase: click, failure answer, error dialog and its dismissal.
    // The page must be complete on entry, and afterwards its typed fields are empty.
    void FailAPurchase()
    {
        ASSERT_TRUE(PurchaseEnabled());
        FrameNotifyParent(Child(STORE_CHILD_CHECKOUT_NEXT), CTLBTN_NOTIFY_CLICKED, 0, 0);
        const uint32_t failed[9] = {44, 0, 1};
        Event(GC_NOTIFY_PURCHASE, failed, sizeof(failed));
        ASSERT_TRUE(Child(STORE_CHILD_ERROR_PURCHASE));
        // The retry dialog's first button: try again.
        FrameNotifyParent(Child(STORE_CHILD_ERROR_PURCHASE), UI_ERROR_NOTIFY_CANCELLED, 0, 0);
        ASSERT_TRUE(FrameIsEnabled(m_store));
    }
    std::u16string Total() const
    {
        // An array without elements has no text to point at, so it is read as an empty string.
        TArray<char16_t> coded;
        CtlTextMlGetCoded(FrameGetChild(Block(STORE_CHECKOUT_TOTALS), 4), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    uint32_t m_page = 0;
    unsigned m_asked = 0;
};

} // namespace

TEST_F(StoreCheckoutTest, AClearedAddressMustBeTypedAgain)
{
    // The account credit needs no payment field: the address alone decides
    // whether the purchase may go.
    ExpectAQuery();
    // Type 13 sets the payment part without typing, so from here on the purchase button depends on
    // the address.
    Prices({{13, 30}});
    TypeAddress();
    ASSERT_TRUE(PurchaseEnabled());

    // Each way the page is wiped: a failed purchase, leaving for the
    // browsing pages and coming back, the idle time-out.
    FailAPurchase();
    EXPECT_EQ(Text(STORE_CHECKOUT_ADDRESS, STORE_ADDR_LINE1), u"");
    ExpectAQuery();
    Prices({{13, 30}});
    // 0x2, 0x4 and 0x8 without 0x1 make 0xE: payment, prices and list are back, and the wiped
    // address is what holds the purchase up.
    EXPECT_EQ(StoreCheckoutGetMask(m_page), 0xEu) << "all but the address";
    EXPECT_FALSE(PurchaseEnabled()) << "an empty billing address is never sent";
    TypeAddress();
    EXPECT_TRUE(PurchaseEnabled());

    FrameNotifyParent(Child(STORE_CHILD_BTN_PREV), CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_GE(StoreGetState(m_store), uint32_t(STORE_STATE_PROMO));
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
    // Prices from before the browsing don't carry over; coming back has to produce a new query.
    ExpectAQuery();
    Prices({{13, 30}});
    EXPECT_FALSE(PurchaseEnabled()) << "back from browsing";
    TypeAddress();
    EXPECT_TRUE(PurchaseEnabled());

    Step(STORE_CHECKOUT_IDLE_SECONDS + 1);
    ASSERT_TRUE(Child(STORE_CHILD_TIMEOUT));
    // Just the address bit is tested, since the time-out may clear other parts too.
    EXPECT_EQ(StoreCheckoutGetMask(m_page) & 0x1u, 0u) << "timed out";
    EXPECT_FALSE(PurchaseEnabled());
}

TEST_F(StoreCheckoutTest, TheStatePickedDecidesWhetherTheOtherStateIsAsked)
{
    ExpectAQuery();
    Prices({{13, 30}});
    TypeAddress();
    const uint32_t block = Block(STORE_CHECKOUT_ADDRESS);
    const uint32_t states = FrameGetChild(block, STORE_ADDR_STATE);
    const uint32_t otherState = FrameGetChild(block, STORE_ADDR_OTHER_STATE);
    // The entry is looked up by its code, so the test doesn't depend on where the list sorts it.
    Pick(STORE_CHECKOUT_ADDRESS, STORE_ADDR_COUNTRY,
         StoreFindCode(FrameGetChild(block, STORE_ADDR_COUNTRY), true, u"US", 0));
    ASSERT_TRUE(FrameIsShown(states));
    Pick(STORE_CHECKOUT_ADDRESS, STORE_ADDR_STATE, StoreFindCode(states, false, u"Ot", 0));
    EXPECT_TRUE(FrameIsShown(otherState));
    EXPECT_FALSE(PurchaseEnabled()) << "the other state is still empty";
    // A pick past the list's entries keeps the state the player had.
    FrameNotifyParent(states, CTL_DROPLIST_NOTIFY_SELECTION, CtlDropListGetCount(states), 0);
    EXPECT_TRUE(FrameIsShown(otherState));
    Type(STORE_CHECKOUT_ADDRESS, STORE_ADDR_OTHER_STATE, u"Guam");
    EXPECT_TRUE(PurchaseEnabled());
    // "Guam" is still in the other field, now hidden. The page must accept the address without
    // regard to it.
    Pick(STORE_CHECKOUT_ADDRESS, STORE_ADDR_STATE, StoreFindCode(states, false, u"CA", 0));
    EXPECT_FALSE(FrameIsShown(otherState));
    EXPECT_TRUE(PurchaseEnabled()) << "a state of the list needs no other state";
}

TEST_F(StoreCheckoutTest, AFailedPurchaseLeavesAUsablePage)
{
    ExpectAQuery();
    Prices({{1, CHECKOUT_TEST_OFFERED}, {8, CHECKOUT_TEST_OFFERED}});
    TypeCard();
    TypeAddress();
    FailAPurchase();
    const uint32_t options = FrameGetChild(Block(STORE_CHECKOUT_PAYMENT), STORE_PAY_OPTIONS);
    // An empty list means the old options can't be chosen until a new answer brings them again.
    EXPECT_EQ(CtlDropListGetCount(options), 0u) << "the options went with the card";

    // The page asks again and offers the options of the new answer.
    ExpectAQuery();
    Prices({{1, CHECKOUT_TEST_OFFERED}, {8, CHECKOUT_TEST_OFFERED}});
    ASSERT_EQ(CtlDropListGetCount(options), 2u);
    EXPECT_TRUE(FrameIsEnabled(options));
    EXPECT_EQ(StorePaymentGetEntryType(Block(STORE_CHECKOUT_PAYMENT), 0), 1);
    // Neither option has a value, so nothing is preselected, yet the fields for a card have to be
    // there.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Block(STORE_CHECKOUT_PAYMENT), STORE_PAY_NUMBER)));
    TypeCard();
    TypeAddress();
    EXPECT_TRUE(PurchaseEnabled());
    EXPECT_EQ(Logged("Store subtotal without a price query"), 0u);
}

// Answers are matched to queries in the order they went out, and one counts only if the cart
// hasn't changed since its query. Each total is a multiple of 4.99, so the text shown tells which
// answer was taken.
TEST_F(StoreCheckoutTest, AnAnswerForAnEarlierCartIsDropped)
{
    ExpectAQuery();
    // The cart changes while the first query is out: its answer is the old
    // cart's.
    StoreCartAdd(StoreGetCart(m_store), 63);
    Prices({{13, 30}}, 4.99f);
    // The price bit stays clear: the answer was for one item and the cart now holds another add on
    // top.
    EXPECT_EQ(StoreCheckoutGetMask(m_page) & 0x4u, 0u);
    EXPECT_NE(Total(), UiTestCoded(StoreAmountText(1, 4.99f))) << "the old cart's total";
    TypeAddress();
    EXPECT_FALSE(PurchaseEnabled());
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(Block(STORE_CHECKOUT_PAYMENT), STORE_PAY_OPTIONS)),
              0u);

    // The query for the cart as it is now is answered.
    ExpectAQuery();
    // Two adds at 4.99 make 9.98, the price of the cart as it stands.
    Prices({{13, 30}}, 9.98f);
    EXPECT_EQ(Total(), UiTestCoded(StoreAmountText(1, 9.98f)));
    EXPECT_TRUE(PurchaseEnabled());

    // Two queries out: only the later one's answer counts.
    StoreCartAdd(StoreGetCart(m_store), 63);
    ExpectAQuery();
    StoreCartAdd(StoreGetCart(m_store), 63);
    ExpectAQuery();
    // The first answer belongs to the first of the two open queries, sent before the fourth add: 3
    // times 4.99 is 14.97. It is dropped, and 19.96 for four is the one that enables the purchase.
    Prices({{13, 30}}, 14.97f);
    EXPECT_FALSE(PurchaseEnabled());
    Prices({{13, 30}}, 19.96f);
    EXPECT_EQ(Total(), UiTestCoded(StoreAmountText(1, 19.96f)));
    EXPECT_TRUE(PurchaseEnabled());
    // An answer nobody asked for is no price.
    LogRepeatClear();
    // Both queries have been answered by now, so this one has none to belong to. A total of 1.0
    // would stand out at once if it replaced 19.96.
    Prices({{13, 30}}, 1.0f);
    EXPECT_EQ(Total(), UiTestCoded(StoreAmountText(1, 19.96f)));
    EXPECT_EQ(Logged("Store subtotal without a price query dropped"), 1u);
}
