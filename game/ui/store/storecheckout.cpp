/*
 * Gathers the cart, the payment fields and the address into one StoreCheckoutRecord and tells the
 * parent when nothing is lacking. The payment and address blocks read their own edits, judge them
 * with the rule functions further down and report to the page, which keeps one bit for each
 * requirement. A price reply supplies the totals and also the payment options, so no payment can
 * be chosen before the first good reply. Queries are counted, because a reply can belong to a cart
 * that has changed since. Typed texts pass through stack buffers that are wiped after reading, and
 * reset messages empty the edits themselves.
 */
#include "game/ui/store/storecheckout.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constmisc.h"
#include "game/const/programmer/consttime.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storeaccount.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storenav.h"
#include "game/ui/store/storepages.h"
#include "game/ui/uierror.h"
#include "game/const/const.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const uint32_t CHECKOUT_TEXT_LABEL = 37711;
const uint32_t CHECKOUT_TEXT_OPTION_FIRST = 34854;
const uint32_t CHECKOUT_TEXT_INFO = 36099;
const uint32_t CHECKOUT_TEXT_VALUED_OPTION = 34866;
// The value of an option that is offered but not preselected.
const uint32_t STORE_PAY_VALUE_NONE = 0xFFFFFFFFu;
// A block's rows changed: the page places its children again.
const uint32_t CHECKOUT_NOTIFY_RESIZED = 20;
// Timer ids of the page; OnTimer also takes a missing record for id 0, the price timer.
const uint32_t CHECKOUT_TIMER_PRICES = 0;
const uint32_t CHECKOUT_TIMER_IDLE = 1;
// On this result the page asks again after a second instead of showing an error.
const uint32_t CHECKOUT_RESULT_BUSY = 34;
// One bit for each requirement. Together the four make CHECKOUT_MASK_COMPLETE (1 + 2 + 4 + 8 =
// 0xF), so a fifth requirement has to be added there too.
const uint32_t CHECKOUT_BIT_ADDRESS = 0x1;
const uint32_t CHECKOUT_BIT_PAYMENT = 0x2;
const uint32_t CHECKOUT_BIT_SUBTOTAL = 0x4;
const uint32_t CHECKOUT_BIT_QUANTITIES = 0x8;
const uint32_t CHECKOUT_MASK_COMPLETE = 0xF;
// Upper bound for the loops that walk the country and state tables, which otherwise end only at
// the first index without a code.
const unsigned CHECKOUT_TABLE_LIMIT = 512;

bool CheckoutEmpty(const char16_t* text)
{
    return !text || !text[0];
}

unsigned CheckoutOptionText(uint32_t type)
{
    // Type 1 gives text 34854, type 2 gives 34855 and so on; type 0 and types past the known ones
    // have no name.
    return type && type < STORE_CARD_TYPES ? CHECKOUT_TEXT_OPTION_FIRST + type - 1
                                           : CONST_TEXT_NONE;
}

int CheckoutCountrySort(const char16_t* textA, uint32_t valueA, const char16_t* textB,
                        uint32_t valueB)
{
    // The comparison works on codes as well as names, so each entry's value is first turned back
    // into its code. The list gets 1 when the comparison is positive, otherwise 0.
    return ActCrAddressCompareCountries(StoreCountryCodeOf(valueA), textA,
                                        StoreCountryCodeOf(valueB), textB) > 0;
}

int CheckoutStateSort(const char16_t* textA, uint32_t valueA, const char16_t* textB,
                      uint32_t valueB)
{
    return ActCrAddressCompareCountries(StoreStateCodeOf(valueA), textA, StoreStateCodeOf(valueB),
                                        textB) > 0;
}

// The value of a list's selected entry; `none` when nothing is selected.
uint32_t CheckoutSelectedValue(uint32_t list, uint32_t none)
{
    const uint32_t index = CtlDropListGetSelection(list);
    // One test covers an empty list and an index past its end, so the item data is never asked for
    // an entry that does not exist.
    if (index >= CtlDropListGetCount(list))
        return none;
    return CtlDropListGetItemData(list, index);
}

// One text field of a block: the edit it is read from and the member of
// the block's record that points at the text read.
template <class Fields>
struct CheckoutEdit
{
    uint32_t code;
    // A pointer to member, so that the same loop can fill the payment record and the address
    // record.
    const char16_t* Fields::*field;
};

// Reads each edit of `edits` into the text of the same index and points its
// member of `fields` at it.
template <class Fields, size_t N>
void CheckoutReadEdits(uint32_t frameId, const CheckoutEdit<Fields> (&edits)[N], Fields* fields,
                       char16_t (*texts)[66])
{
    for (size_t i = 0; i < N; ++i) {
        StoreEditRead(frameId, edits[i].code, 65, texts[i]);
        // The record borrows the text instead of copying it: it may be used only while the
        // caller's buffer exists and has not been wiped.
        fields->*edits[i].field = texts[i];
    }
}

// Frame timers repeat: a one-shot timer is killed before it is set again
// and when it fires.
void CheckoutRestartTimer(uint32_t frameId, uint32_t timer, float seconds)
{
    FrameKillTimer(frameId, timer);
    FrameSetTimer(frameId, timer, seconds);
}

} // namespace

bool StoreCodeIs(const char16_t* code, const char16_t* what)
{
    // A null code equals nothing, which lets callers pass a country or state that has not been
    // picked yet. At most three characters are compared.
    return code && StrCmp(code, what, 3) == 0;
}

uint32_t StoreCreateText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId)
{
    // TextEncodeId returns a pointer to const text, while the creation parameter is not const;
    // hence the cast.
    return FrameCreate(parent, styles, code, CtlTextProc,
                       const_cast<char16_t*>(TextEncodeId(textId)), nullptr);
}

uint32_t StoreCreateList(uint32_t parent, uint32_t styles, uint32_t code)
{
    const uint32_t list = FrameCreate(parent, styles, code, UiCtlDropListProc, nullptr, nullptr);
    CtlDropListSetWidth(list, 160);
    return list;
}

void StoreFillMonths(uint32_t list)
{
    // The item value is the month number from 1 to 12, which leaves 0 free to mean that nothing is
    // selected when the list is read.
    for (unsigned month = 1; month <= 12; ++month)
        CtlDropListAddItem(list, TextEncodeId(ConstTimeGetMonthName(month, false)), month);
}

void StoreFillYears(uint32_t list, int first, int last)
{
    // Both ends are included: 2008 to 2028 gives 21 entries, each with the year itself as its
    // value. A first year after the last leaves the list empty.
    for (int year = first; year <= last; ++year) {
        char16_t text[8];
        StrPrintf(text, 8, u"%d", year);
        CtlDropListAddItem(list, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, text, 0),
                           uint32_t(year));
    }
}

float StoreRowGap(uint32_t frameId)
{
    return FrameGetFontHeight(frameId) * 0.5f;
}

// A rectangle that is never inside out, however small the page.
FrameRect StoreRect(float left, float bottom, float right, float top)
{
    // On a page narrower or lower than its content, right could fall below left or top below
    // bottom; the far edge is then pulled back to the near one, giving a size of 0.
    return FrameRect{left, bottom, std::max(left, right), std::max(bottom, top)};
}

float StoreLabelColumn(uint32_t parent, std::initializer_list<uint32_t> codes)
{
    // The column is as wide as the widest label shown: labels of 80 and 120 give 120. Hidden
    // children are passed over, so the column can change whenever rows appear or disappear, and it
    // is 0 when no label is shown.
    float column = 0;
    for (uint32_t code : codes) {
        const uint32_t child = FrameGetChild(parent, code);
        if (!child || !FrameIsShown(child))
            continue;
        // A labelled edit is asked for the same dimensions that StoreRows::Row later uses to
        // indent it. Both places must ask alike, or the labels would no longer end on one line.
        const FramePoint size = FrameHasClass(child, UiCtlEditLabelProc)
                                    ? FrameAsk<FramePoint>(child, UI_CTL_MSG_GET_DESIRED_DIMS)
                                    : FrameMeasureUnbounded(child);
        column = std::max(column, size.x);
    }
    return column;
}

void StoreRows::Row(uint32_t label, uint32_t control, bool across, uint32_t beside)
{
    // Codes without a child arrive as 0 and count as hidden. A row with neither label nor control
    // shown takes no height and no gap, so hidden fields leave no hole.
    const bool labelShown = label && FrameIsShown(label);
    const bool controlShown = control && FrameIsShown(control);
    if (!labelShown && !controlShown)
        return;
    const float width = std::max(0.0f, m.right - m.left);
    float height = 0;
    if (labelShown)
        height = std::max(height, FrameMeasure(label, FramePoint{column, 10000}).y);
    // With a column of 120 and a gap of 6 the control starts at 126. Without any label column it
    // starts at the left edge, with no gap.
    float controlLeft = across ? 0 : column + (column > 0 ? gap : 0);
    // A labelled edit draws its own label: indent it so that its label
    // ends at the label column.
    if (controlShown && !labelShown && !across && FrameHasClass(control, UiCtlEditLabelProc)) {
        const FramePoint labelSize = FrameAsk<FramePoint>(control, UI_CTL_MSG_GET_DESIRED_DIMS);
        // In a column of 120, a label 80 wide moves the edit 40 to the right. A label wider than
        // the column gives no negative indent.
        controlLeft = std::max(0.0f, column - labelSize.x);
    }
    float besideWidth = 0;
    if (beside && FrameIsShown(beside)) {
        const FramePoint size = FrameMeasureUnbounded(beside);
        // The width kept free on the right includes the gap before the neighbour, which is why
        // placing it adds the gap back to reach the neighbour's own left edge.
        besideWidth = size.x + gap;
        height = std::max(height, size.y);
    }
    // For a width of 400, a control starting at 126 and a neighbour of 48 plus a gap of 6, the
    // control gets 220. It is measured at this width because its height may depend on it.
    const float controlWidth = std::max(0.0f, width - controlLeft - besideWidth);
    if (controlShown)
        height = std::max(height, FrameMeasure(control, FramePoint{controlWidth, 10000}).y);
    // Only the placing is skipped when measuring. The height is computed and m.top and used move
    // on in both cases, so a measured block and a placed one agree.
    if (!measureOnly) {
        if (labelShown) {
            FrameRect r = StoreRect(m.left, m.top - height, m.left + column, m.top);
            FramePlace(label, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &r);
        }
        if (controlShown) {
            FrameRect r = StoreRect(m.left + controlLeft, m.top - height,
                                    m.left + controlLeft + controlWidth, m.top);
            // Labelled edits and rows that go across are stretched to the width; other controls,
            // such as the lists, keep their own.
            const bool fill = across || FrameHasClass(control, UiCtlEditLabelProc);
            FramePlace(
                control,
                FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | (fill ? FRAME_MARGINS_FILL_WIDTH : 0), &r);
        }
        if (besideWidth > 0) {
            FrameRect r = StoreRect(m.right - besideWidth + gap, m.top - height, m.right, m.top);
            FramePlace(beside, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &r);
        }
    }
    // m is the space still free, so the next row starts below this one. used counts the gap after
    // the last row too.
    m.top -= height + gap;
    used += height + gap;
}

namespace {

void CheckoutShow(uint32_t parent, uint32_t code, bool show)
{
    // A code without a child is ignored, so this may be called for children not made yet.
    if (const uint32_t child = FrameGetChild(parent, code))
        FrameShow(child, show ? 1 : 0);
}

// A block of the page: its rows fill its width and take the height they
// need; it tells the page when its rows change.
class CStoreCheckoutBlock : public UiCtlInstance
{
  public:
    void OnSize(void* msg) override { Layout(StoreClientRect(m_frameId, msg), false); }
    void OnMeasure(void* msg) override
    {
        // The rows are measured in a rectangle of the offered width and a height of 100000, large
        // enough that the height never limits a row.
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        FrameAnswerMeasureRow(msg, Layout(FrameRect{0, 0, rec->maxWidth, 100000}, true));
    }

    // Places the rows in rect (only measures them with measureOnly): the
    // height they take.
    virtual float Layout(const FrameRect& rect, bool measureOnly) = 0;
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Relayout()
    {
        // The rows are first placed in the present rectangle, then the page is told. It measures
        // both blocks again and may give this one a new size, which places the rows once more.
        Layout(StoreClientRect(m_frameId, nullptr), false);
        FrameNotifyParent(m_frameId, CHECKOUT_NOTIFY_RESIZED, 0, 0);
    }
};

// Reads a block's N texts, judges them with `complete` and tells the page
// whether they are (STORE_BLOCK_NOTIFY_COMPLETE); the texts are wiped before
// it is told.
template <size_t N, class Block, class Fields>
void CheckoutTellComplete(Block* block, bool (*complete)(const Fields&))
{
    // N has to match what the block's Read fills: 9 texts for payment (7 edits and 2 years), 6 for
    // the address. The buffer starts zeroed, so a text that is not read counts as empty.
    char16_t texts[N][66] = {};
    Fields fields{};
    block->Read(&fields, texts);
    // The verdict is taken before the wipe because the members of fields point into texts.
    const bool done = complete(fields);
    MemWipe(texts, sizeof(texts));
    FrameNotifyParent(block->m_frameId, STORE_BLOCK_NOTIFY_COMPLETE, done ? 1 : 0, 0);
}

// ---------------------------------------------------------------------------
// Payment block

class CStorePayment : public CStoreCheckoutBlock
{
  public:
    void OnCreate(void*) override;
    void OnChildNotify(void* msg) override;

    void Reset();
    void BuildOptions(const StoreSubtotal& subtotal);
    void Choose(uint32_t entry);
    void Validate();
    void ShowInfo(uint32_t option);
    bool Read(StorePaymentFields* fields, char16_t (*texts)[66]);
    void Collect(StoreCheckoutRecord* record);
    float Layout(const FrameRect& rect, bool measureOnly) override;

    // Holds the options of the subtotal and, in entryOption, which of them each list entry stands
    // for. The two indexes differ as soon as an option is kept without being offered.
    StorePaymentOptions m_options{};
    // The chosen list entry, not the option index; -1 until one is chosen.
    int32_t m_entry = -1;
};

void CStorePayment::OnCreate(void*)
{
    FrameSetMouseFlags(m_frameId, 0, 0);
    // The list starts empty and disabled; BuildOptions enables it when a subtotal brings the
    // options.
    const uint32_t options =
        StoreCreateList(m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD | FRAME_STYLE_DISABLED,
                        STORE_PAY_OPTIONS);
    FrameEnable(options, 0);
    StoreFillMonths(StoreCreateList(m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD,
                                    STORE_PAY_EXPIRY_MONTH));
    const OsDate today = StoreToday();
    // A card may expire from this year up to 20 years on, while the start years further down run
    // from 2000 to this year. Both ranges are fixed when the block is made.
    StoreFillYears(
        StoreCreateList(m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD, STORE_PAY_EXPIRY_YEAR),
        today.year, today.year + 20);
    StoreCreateLabelledEdit(m_frameId, STORE_PAY_NAME, STORE_STYLE_CHILD, CTL_EDIT_STYLE_ENABLE_IME,
                            34879, 65, true);
    StoreCreateLabelledEdit(m_frameId, STORE_PAY_NUMBER, STORE_STYLE_CHILD, CTL_EDIT_STYLE_NUMERIC,
                            34882, 20, true);
    // The security code is masked.
    StoreCreateLabelledEdit(m_frameId, STORE_PAY_CODE, STORE_STYLE_CHILD,
                            CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_PASSWORD, 34884, 5, true);
    StoreCreateLabelledEdit(m_frameId, STORE_PAY_BANK1, STORE_STYLE_CHILD, 0, 43664, 65, true);
    StoreCreateLabelledEdit(m_frameId, STORE_PAY_BANK2, STORE_STYLE_CHILD, 0, 43663, 65, true);
    StoreCreateLabelledEdit(m_frameId, STORE_PAY_BANK3, STORE_STYLE_CHILD, CTL_EDIT_STYLE_NUMERIC,
                            43662, 9, true);
    StoreCreateLabelledEdit(m_frameId, STORE_PAY_ISSUE, STORE_STYLE_CHILD, CTL_EDIT_STYLE_NUMERIC,
                            43665, 33, true);
    const uint32_t codeImage = FrameCreate(m_frameId, STORE_STYLE_CHILD, STORE_PAY_CODE_IMAGE,
                                           CtlImgProc, nullptr, nullptr);
    StoreImageShowArt(codeImage, 200550, FramePoint{128, 32}, FramePoint{1, 1});
    const uint32_t cardImage = FrameCreate(m_frameId, STORE_STYLE_CHILD, STORE_PAY_CARD_IMAGE,
                                           CtlImgProc, nullptr, nullptr);
    StoreImageShowArt(cardImage, 296977, FramePoint{48, 29}, FramePoint{0.75f, 0.453125f});
    FrameShow(cardImage, 0);
    StoreFillMonths(StoreCreateList(m_frameId,
                                    CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD | FRAME_STYLE_HIDDEN,
                                    STORE_PAY_START_MONTH));
    StoreFillYears(StoreCreateList(m_frameId,
                                   CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD | FRAME_STYLE_HIDDEN,
                                   STORE_PAY_START_YEAR),
                   2000, today.year);
    FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX | STORE_STYLE_CHILD | FRAME_STYLE_HIDDEN,
                STORE_PAY_NO_START, UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(44249)),
                nullptr);
    FrameSetTextStyle(StoreCreateText(m_frameId, STORE_STYLE_CHILD, STORE_PAY_HEADER, 40462), 7);
    StoreCreateText(m_frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD, STORE_PAY_EXPIRY_LABEL,
                    34886);
    StoreCreateText(m_frameId, STORE_STYLE_CHILD, STORE_PAY_INFO_LINE, CHECKOUT_TEXT_INFO);
    StoreCreateText(m_frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD, STORE_PAY_START_LABEL,
                    43666);
    // Comes last because it clears, hides and enables children by code, and all of them have to
    // exist. It also sends the page the first report, which is incomplete.
    Reset();
}

void CStorePayment::Reset()
{
    // BuildOptions does nothing while the list has entries, so emptying it here is what lets the
    // next subtotal offer options again.
    CtlDropListClear(Child(STORE_PAY_OPTIONS));
    std::memset(&m_options, 0, sizeof(m_options));
    m_options.preselected = -1;
    m_entry = -1;
    for (uint32_t code : {STORE_PAY_NUMBER, STORE_PAY_CODE, STORE_PAY_BANK3, STORE_PAY_BANK2,
                          STORE_PAY_BANK1, STORE_PAY_ISSUE, STORE_PAY_NAME})
        StoreEditClear(m_frameId, code);
    // Index 0 is the first entry, January or the first year of the list, so the date lists have a
    // selection even before the user touches them.
    for (uint32_t code : {STORE_PAY_EXPIRY_MONTH, STORE_PAY_EXPIRY_YEAR, STORE_PAY_START_MONTH,
                          STORE_PAY_START_YEAR})
        CtlDropListSetSelection(Child(code), 0);
    CtlBtnSetChecked(Child(STORE_PAY_NO_START), false);
    // Until an option is chosen the block looks like a plain card form: name, number, code and
    // expiry, without bank, start date or issue rows.
    for (uint32_t code : {STORE_PAY_NAME, STORE_PAY_NUMBER, STORE_PAY_CODE, STORE_PAY_EXPIRY_MONTH,
                          STORE_PAY_EXPIRY_YEAR, STORE_PAY_EXPIRY_LABEL})
        CheckoutShow(m_frameId, code, true);
    for (uint32_t code : {STORE_PAY_BANK1, STORE_PAY_BANK2, STORE_PAY_BANK3, STORE_PAY_ISSUE,
                          STORE_PAY_START_LABEL, STORE_PAY_START_MONTH, STORE_PAY_START_YEAR,
                          STORE_PAY_NO_START, STORE_PAY_CARD_IMAGE, STORE_PAY_INFO_LINE})
        CheckoutShow(m_frameId, code, false);
    // The box is cleared directly above, so the two lists it governs are enabled here instead of
    // through OnChildNotify.
    FrameEnable(Child(STORE_PAY_START_MONTH), 1);
    FrameEnable(Child(STORE_PAY_START_YEAR), 1);
    // With m_entry at -1 this reports the block as incomplete, which takes the payment bit away
    // from the page.
    Validate();
    Relayout();
}

void CStorePayment::ShowInfo(uint32_t option)
{
    char16_t value[16];
    // 16 characters hold any 32-bit number with its sign, which needs 11 at most.
    StrPrintf(value, 16, u"%d", int32_t(m_options.values[option]));
    CtlTextSetCoded(Child(STORE_PAY_INFO_LINE),
                    TextEncode(CHECKOUT_TEXT_INFO, TEXT_PARAM_LITERAL_1, value, 0));
}

void CStorePayment::BuildOptions(const StoreSubtotal& subtotal)
{
    const uint32_t list = Child(STORE_PAY_OPTIONS);
    // Later subtotals bring options too, but rebuilding the list would discard the user's choice.
    // Only Reset empties it.
    if (CtlDropListGetCount(list))
        return; // the options of the first subtotal stay
    CtlDropListClear(list);
    StorePaymentOptionsBuild(subtotal, &m_options);
    // The entries are added in order without a sort function, so the list index, the item value
    // and the index into entryOption are the same number. Choose relies on this.
    for (unsigned e = 0; e < m_options.entries; ++e) {
        const unsigned option = m_options.entryOption[e];
        // Each entry reads as its option's name; an option with a value of
        // its own (one the list may open on) reads as text 34866 with the
        // name as its parameter.
        const char16_t* name = TextEncodeId(CheckoutOptionText(m_options.types[option]));
        CtlDropListAddItem(list,
                           m_options.values[option] != STORE_PAY_VALUE_NONE
                               ? TextEncode(CHECKOUT_TEXT_VALUED_OPTION, TEXT_PARAM_CODED_1, name,
                                            TEXT_PARAM_END)
                               : name,
                           e);
    }
    FrameEnable(list, 1);
    if (!m_options.entries)
        return;
    // Opens on the entry marked by StorePaymentOptionsBuild, or on the first when no option has a
    // value of its own.
    const uint32_t entry = m_options.preselected >= 0 ? uint32_t(m_options.preselected) : 0;
    CtlDropListSetSelection(list, entry);
    // Called directly, so showing the right fields does not depend on the list reporting a
    // selection made by code.
    Choose(entry);
}

void CStorePayment::Choose(uint32_t entry)
{
    // entry is an index into entryOption, so it is checked before use. A wrong one is logged and
    // leaves the earlier choice in place.
    if (entry >= m_options.entries) {
        LOG_AT(2, "Store payment option entry %u of %u chosen", entry, m_options.entries);
        return;
    }
    m_entry = int32_t(entry);
    const unsigned option = m_options.entryOption[entry];
    const uint32_t type = m_options.types[option];
    // The flags decide which rows are seen, and StorePaymentComplete and StorePaymentCollect use
    // the same flags, so display, check and record agree. Type 9, for example, shows the card,
    // expiry and start rows and hides the bank rows.
    const uint32_t needs = StorePaymentNeeds(type);
    CheckoutShow(m_frameId, STORE_PAY_NAME, needs & STORE_PAY_CARD);
    CheckoutShow(m_frameId, STORE_PAY_NUMBER, needs & STORE_PAY_CARD);
    CheckoutShow(m_frameId, STORE_PAY_CODE, needs & STORE_PAY_CARD);
    CheckoutShow(m_frameId, STORE_PAY_CODE_IMAGE, needs & STORE_PAY_CARD);
    for (uint32_t code : {STORE_PAY_BANK1, STORE_PAY_BANK2, STORE_PAY_BANK3})
        CheckoutShow(m_frameId, code, needs & STORE_PAY_BANK);
    for (uint32_t code : {STORE_PAY_EXPIRY_LABEL, STORE_PAY_EXPIRY_MONTH, STORE_PAY_EXPIRY_YEAR})
        CheckoutShow(m_frameId, code, needs & STORE_PAY_EXPIRY);
    for (uint32_t code :
         {STORE_PAY_ISSUE, STORE_PAY_START_LABEL, STORE_PAY_START_MONTH, STORE_PAY_START_YEAR})
        CheckoutShow(m_frameId, code, needs & STORE_PAY_START);
    CheckoutShow(m_frameId, STORE_PAY_NO_START, needs & STORE_PAY_NO_START_BOX);
    CheckoutShow(m_frameId, STORE_PAY_CARD_IMAGE, needs & STORE_PAY_NO_START_BOX);
    CheckoutShow(m_frameId, STORE_PAY_INFO_LINE, needs & STORE_PAY_INFO);
    if (needs & STORE_PAY_INFO)
        ShowInfo(option);
    if (const uint32_t focus = Child((needs & STORE_PAY_INFO) ? STORE_PAY_NAME : STORE_PAY_NUMBER))
        if (FrameIsShown(focus) && FrameIsVisible(m_frameId))
            FrameSetFocus(FrameGetChild(focus, 0));
    // Another type can make the same texts complete or incomplete, so they are judged again; the
    // relayout follows because rows have come and gone.
    Validate();
    Relayout();
}

// Reads the block's fields into `fields`, the texts into `texts` (wiped by
// the caller).
bool CStorePayment::Read(StorePaymentFields* fields, char16_t (*texts)[66])
{
    std::memset(fields, 0, sizeof(*fields));
    // Without a chosen option the rest stays zero and the call returns false, since the card type
    // decides what the other fields mean.
    fields->chosen = m_entry >= 0 && unsigned(m_entry) < m_options.entries;
    if (!fields->chosen)
        return false;
    fields->cardType = m_options.types[m_options.entryOption[m_entry]];
    // The order fixes the rows of texts: these seven fill 0 to 6, and the two years below go to 7
    // and 8.
    static const CheckoutEdit<StorePaymentFields> edits[] = {
        {STORE_PAY_NAME, &StorePaymentFields::name},
        {STORE_PAY_NUMBER, &StorePaymentFields::cardNumber},
        {STORE_PAY_CODE, &StorePaymentFields::securityCode},
        {STORE_PAY_BANK1, &StorePaymentFields::bank1},
        {STORE_PAY_BANK2, &StorePaymentFields::bank2},
        {STORE_PAY_BANK3, &StorePaymentFields::bank3},
        {STORE_PAY_ISSUE, &StorePaymentFields::issueNumber}};
    CheckoutReadEdits(m_frameId, edits, fields, texts);
    fields->expiryMonth = CheckoutSelectedValue(Child(STORE_PAY_EXPIRY_MONTH), 0);
    fields->startMonth = CheckoutSelectedValue(Child(STORE_PAY_START_MONTH), 0);
    const uint32_t lists[2] = {STORE_PAY_EXPIRY_YEAR, STORE_PAY_START_YEAR};
    for (unsigned i = 0; i < 2; ++i) {
        const uint32_t list = Child(lists[i]);
        const uint32_t year = CheckoutSelectedValue(list, 0);
        // The lists give numbers while the record wants text, so a selected 2012 becomes its four
        // digits and a list without a selection an empty text.
        StrPrintf(texts[7 + i], 66, year ? u"%u" : u"", year);
    }
    fields->expiryYear = texts[7];
    fields->startYear = texts[8];
    fields->noStartDate = CtlBtnGetChecked(Child(STORE_PAY_NO_START));
    return true;
}

void CStorePayment::Validate()
{
    CheckoutTellComplete<9>(this, StorePaymentComplete);
}

void CStorePayment::Collect(StoreCheckoutRecord* record)
{
    char16_t texts[9][66] = {};
    StorePaymentFields fields;
    // With no option chosen the record is left as it was. The wipe below runs in either case.
    if (Read(&fields, texts))
        StorePaymentCollect(fields, record);
    MemWipe(texts, sizeof(texts));
}

void CStorePayment::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    // Relies on the edits having the lowest child codes, with STORE_PAY_ISSUE the last; a control
    // of another kind must get a higher code.
    if (rec.childCode <= STORE_PAY_ISSUE) {
        if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Validate();
    } else if (rec.childCode == STORE_PAY_NO_START) {
        if (rec.notifyId == CTLBTN_NOTIFY_CHECKED || rec.notifyId == CTLBTN_NOTIFY_UNCHECKED) {
            // While the box is ticked the start date does not count, so its lists are disabled.
            // Their selection is kept and counts again once the tick is removed.
            const bool ticked = rec.notifyId == CTLBTN_NOTIFY_CHECKED;
            FrameEnable(Child(STORE_PAY_START_MONTH), ticked ? 0 : 1);
            FrameEnable(Child(STORE_PAY_START_YEAR), ticked ? 0 : 1);
            Validate();
        }
    } else if (rec.childCode == STORE_PAY_OPTIONS) {
        if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
            Choose(rec.param);
    } else if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION &&
               rec.childCode >= STORE_PAY_EXPIRY_MONTH && rec.childCode <= STORE_PAY_START_YEAR) {
        Validate();
    }
}

float CStorePayment::Layout(const FrameRect& rect, bool measureOnly)
{
    const float g = StoreRowGap(m_frameId);
    StoreRows rows{m_frameId, rect, g,
                   StoreLabelColumn(m_frameId, {STORE_PAY_NAME, STORE_PAY_NUMBER, STORE_PAY_CODE,
                                                STORE_PAY_BANK1, STORE_PAY_BANK2, STORE_PAY_BANK3,
                                                STORE_PAY_ISSUE, STORE_PAY_EXPIRY_LABEL,
                                                STORE_PAY_START_LABEL}),
                   measureOnly};
    // The order of these calls is the order on the page, from the top down. Hidden rows take no
    // room, so one sequence serves all payment types.
    rows.Row(0, Child(STORE_PAY_HEADER), true);
    rows.Row(0, Child(STORE_PAY_INFO_LINE), true);
    rows.Row(0, Child(STORE_PAY_NAME));
    rows.Row(0, Child(STORE_PAY_OPTIONS), false, Child(STORE_PAY_CARD_IMAGE));
    rows.Row(0, Child(STORE_PAY_NUMBER));
    rows.Row(0, Child(STORE_PAY_CODE), false, Child(STORE_PAY_CODE_IMAGE));
    // Month and year side by side.
    const auto pair = [&](uint32_t label, uint32_t month, uint32_t year, uint32_t box) {
        const uint32_t m = Child(month), y = Child(year);
        if (!m || !y || !FrameIsShown(m))
            return;
        const FramePoint size = FrameMeasureUnbounded(m);
        // Kept because Row moves m.top below the new row, while the year list and the box belong
        // at its old height.
        const float top = rows.m.top;
        rows.Row(Child(label), m);
        // Only the month list counts toward the height of the row; the year list and the box are
        // placed beside it and are not needed for measuring.
        if (!measureOnly) {
            // With the left edge at 0, a column of 120, a gap of 6 and a month list 160 wide, the
            // month runs from 126 to 286 and the year starts at 292.
            const float left = rows.m.left + rows.column + g + size.x + g;
            FrameRect r = StoreRect(left, top - size.y, rows.m.right, top);
            FramePlace(y, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &r);
            if (box && FrameIsShown(Child(box))) {
                FrameRect b = StoreRect(left + FrameMeasureUnbounded(y).x + g, top - size.y,
                                        rows.m.right, top);
                FramePlace(Child(box), FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &b);
            }
        }
    };
    pair(STORE_PAY_EXPIRY_LABEL, STORE_PAY_EXPIRY_MONTH, STORE_PAY_EXPIRY_YEAR, 0);
    rows.Row(0, Child(STORE_PAY_BANK1));
    rows.Row(0, Child(STORE_PAY_BANK3));
    rows.Row(0, Child(STORE_PAY_BANK2));
    pair(STORE_PAY_START_LABEL, STORE_PAY_START_MONTH, STORE_PAY_START_YEAR, STORE_PAY_NO_START);
    rows.Row(0, Child(STORE_PAY_ISSUE));
    return rows.used;
}

// ---------------------------------------------------------------------------
// Address block

class CStoreAddress : public CStoreCheckoutBlock
{
  public:
    void OnCreate(void*) override;
    void OnEnable(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnLanguageChange(void*) override;

    void ApplyVisibility();
    void Validate();
    void Read(StoreAddressFields* fields, char16_t (*texts)[66]);
    void Collect(StoreCheckoutRecord* record);
    void Clear();
    float Layout(const FrameRect& rect, bool measureOnly) override;

    // The code of the picked country, kept as a pointer and not copied; null until the user picks
    // one, which keeps the address incomplete. m_state works the same way.
    const char16_t* m_country = nullptr;
    const char16_t* m_state = nullptr;
};

void CStoreAddress::OnCreate(void*)
{
    FrameSetMouseFlags(m_frameId, 0, 0);
    StoreCreateLabelledEdit(m_frameId, STORE_ADDR_LINE1, STORE_STYLE_CHILD,
                            CTL_EDIT_STYLE_ENABLE_IME, 34872, 33, true);
    StoreCreateLabelledEdit(m_frameId, STORE_ADDR_LINE2, STORE_STYLE_CHILD,
                            CTL_EDIT_STYLE_ENABLE_IME, 1, 33, true);
    StoreCreateLabelledEdit(m_frameId, STORE_ADDR_CITY, STORE_STYLE_CHILD,
                            CTL_EDIT_STYLE_ENABLE_IME, 36095, 29, true);
    StoreCreateLabelledEdit(m_frameId, STORE_ADDR_OTHER_STATE, STORE_STYLE_CHILD,
                            CTL_EDIT_STYLE_ENABLE_IME, 40399, 29, true);
    StoreCreateLabelledEdit(m_frameId, STORE_ADDR_OTHER_COUNTRY, STORE_STYLE_CHILD,
                            CTL_EDIT_STYLE_ENABLE_IME, 40399, 29, true);
    StoreCreateLabelledEdit(m_frameId, STORE_ADDR_POSTAL, STORE_STYLE_CHILD, 0, 34887, 13, true);
    FrameSetTextStyle(StoreCreateText(m_frameId, STORE_STYLE_CHILD, STORE_ADDR_HEADER, 40461), 7);
    StoreCreateText(m_frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD, STORE_ADDR_COUNTRY_LABEL,
                    36097);
    StoreCreateText(m_frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD, STORE_ADDR_STATE_LABEL,
                    36096);
    // This first filling includes the entry for no country, with value 0.
    StoreFillCountryList(
        StoreCreateList(m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD, STORE_ADDR_COUNTRY),
        true);
    StoreFillStateList(StoreCreateList(
        m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD | FRAME_STYLE_HIDDEN, STORE_ADDR_STATE));
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    // m_country is still null here, so the state rows and both free-text alternatives start
    // hidden.
    ApplyVisibility();
}

void CStoreAddress::ApplyVisibility()
{
    // The same three rule functions are used by StoreAddressComplete and StoreAddressCollect, so a
    // field is required and recorded only under the condition that shows it.
    CheckoutShow(m_frameId, STORE_ADDR_OTHER_COUNTRY, StoreAddressOtherCountryShown(m_country));
    CheckoutShow(m_frameId, STORE_ADDR_STATE_LABEL, StoreAddressStateShown(m_country));
    CheckoutShow(m_frameId, STORE_ADDR_STATE, StoreAddressStateShown(m_country));
    CheckoutShow(m_frameId, STORE_ADDR_OTHER_STATE,
                 StoreAddressOtherStateShown(m_country, m_state));
    Relayout();
}

void CStoreAddress::OnEnable(void* msg)
{
    // The message pointer serves only as a flag: the rows are brought up to date when it is set
    // and left alone otherwise.
    if (msg) {
        ApplyVisibility();
        FrameInvalidateContent(m_frameId);
    }
}

void CStoreAddress::Read(StoreAddressFields* fields, char16_t (*texts)[66])
{
    static const CheckoutEdit<StoreAddressFields> edits[] = {
        {STORE_ADDR_LINE1, &StoreAddressFields::line1},
        {STORE_ADDR_LINE2, &StoreAddressFields::line2},
        {STORE_ADDR_CITY, &StoreAddressFields::city},
        {STORE_ADDR_POSTAL, &StoreAddressFields::postalCode},
        {STORE_ADDR_OTHER_STATE, &StoreAddressFields::otherState},
        {STORE_ADDR_OTHER_COUNTRY, &StoreAddressFields::otherCountry}};
    CheckoutReadEdits(m_frameId, edits, fields, texts);
    // The lists are not read here: the members change only in OnChildNotify, so an entry that was
    // merely preselected does not count as the user's pick.
    fields->country = m_country;
    fields->state = m_state;
}

void CStoreAddress::Validate()
{
    CheckoutTellComplete<6>(this, StoreAddressComplete);
}

void CStoreAddress::Collect(StoreCheckoutRecord* record)
{
    char16_t texts[6][66] = {};
    StoreAddressFields fields{};
    Read(&fields, texts);
    // Here the codes come from the selected entries. A country list without a selection gives
    // value 0, which StoreCountryCodeOf turns into STORE_CODE_NONE.
    const uint32_t country = CheckoutSelectedValue(Child(STORE_ADDR_COUNTRY), 0);
    const uint32_t state = CheckoutSelectedValue(Child(STORE_ADDR_STATE), 0);
    StoreAddressCollect(fields, StoreCountryCodeOf(country), StoreStateCodeOf(state), record);
    MemWipe(texts, sizeof(texts));
}

void CStoreAddress::Clear()
{
    // Only the typed texts go; the picked country and state stay, so the same rows remain visible.
    for (uint32_t code : {STORE_ADDR_LINE1, STORE_ADDR_LINE2, STORE_ADDR_CITY,
                          STORE_ADDR_OTHER_STATE, STORE_ADDR_OTHER_COUNTRY, STORE_ADDR_POSTAL})
        StoreEditClear(m_frameId, code);
    // Setting the texts tells nobody: the page learns here that the address
    // is to be typed again.
    Validate();
}

void CStoreAddress::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case STORE_ADDR_COUNTRY:
        case STORE_ADDR_STATE:
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                const bool country = rec.childCode == STORE_ADDR_COUNTRY;
                // The code is stored before anything else because both calls below read it: first
                // to choose the visible rows, then to decide which of them must be filled.
                StorePickCode(Child(rec.childCode), country, rec.param,
                              country ? &m_country : &m_state);
                ApplyVisibility();
                Validate();
            }
            break;
        case STORE_ADDR_LINE1:
        case STORE_ADDR_LINE2:
        case STORE_ADDR_CITY:
        case STORE_ADDR_OTHER_STATE:
        case STORE_ADDR_OTHER_COUNTRY:
        case STORE_ADDR_POSTAL:
            if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Validate();
            break;
        default:
            break;
    }
}

void CStoreAddress::OnLanguageChange(void*)
{
    const uint32_t countries = Child(STORE_ADDR_COUNTRY);
    if (m_country) {
        // The names are in the old language and the order can differ in the new one, so the list
        // is rebuilt and the country found again by its code instead of its old index.
        CtlDropListClear(countries);
        // The entry for no country is left out, because a country has already been picked.
        StoreFillCountryList(countries, false);
        CtlDropListSetSelection(countries, StoreFindCode(countries, true, m_country, 1));
    } else {
        CtlDropListSetSelection(countries, 1);
    }
    const uint32_t states = Child(STORE_ADDR_STATE);
    // The states are rebuilt in the same way, whether or not one has been picked; StoreFindCode
    // answers a null m_state with its fallback.
    CtlDropListClear(states);
    StoreFillStateList(states);
    CtlDropListSetSelection(states, StoreFindCode(states, false, m_state, 1));
    FrameInvalidateContent(m_frameId);
}

float CStoreAddress::Layout(const FrameRect& rect, bool measureOnly)
{
    StoreRows rows{m_frameId, rect, StoreRowGap(m_frameId),
                   StoreLabelColumn(m_frameId, {STORE_ADDR_LINE1, STORE_ADDR_LINE2, STORE_ADDR_CITY,
                                                STORE_ADDR_OTHER_STATE, STORE_ADDR_OTHER_COUNTRY,
                                                STORE_ADDR_POSTAL, STORE_ADDR_COUNTRY_LABEL,
                                                STORE_ADDR_STATE_LABEL}),
                   measureOnly};
    rows.Row(0, Child(STORE_ADDR_HEADER), true);
    rows.Row(0, Child(STORE_ADDR_LINE1));
    rows.Row(0, Child(STORE_ADDR_LINE2));
    // Country and state are a separate label and list, so both go to Row; the other fields draw
    // their own label.
    rows.Row(Child(STORE_ADDR_COUNTRY_LABEL), Child(STORE_ADDR_COUNTRY));
    rows.Row(0, Child(STORE_ADDR_OTHER_COUNTRY));
    rows.Row(Child(STORE_ADDR_STATE_LABEL), Child(STORE_ADDR_STATE));
    rows.Row(0, Child(STORE_ADDR_OTHER_STATE));
    rows.Row(0, Child(STORE_ADDR_CITY));
    rows.Row(0, Child(STORE_ADDR_POSTAL));
    return rows.used;
}

// ---------------------------------------------------------------------------
// Checkout page

class CStoreCheckout : public UiCtlInstance
{
  public:
    void OnCreate(void*) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnTimer(void* msg) override;
    void OnAppEvent(void* msg) override;

    void SetBit(uint32_t bit, bool on);
    void QueryPrices();
    void Refresh(float seconds);
    void Collect(StoreCheckoutRecord* record);
    void OnPurchaseDone(bool success);
    void ClearSecrets();
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The requirements met so far, as CHECKOUT_BIT values. It should change only through SetBit,
    // which keeps the parent informed.
    uint32_t m_mask = 0;
    StoreSubtotal m_subtotal{};
    // Price queries answer one at a time, in the order they were sent:
    // of those still out, the oldest m_queriesStale were asked for a cart
    // that has changed since (or were followed by a newer query), and their
    // answers are dropped.
    unsigned m_queriesOut = 0;
    unsigned m_queriesStale = 0;
};

void CStoreCheckout::OnCreate(void*)
{
    const uint32_t payment = FrameCreate(m_frameId, STORE_STYLE_CHILD, STORE_CHECKOUT_PAYMENT,
                                         StoreCheckoutPaymentProc, nullptr, u"CheckoutPayment");
    const uint32_t list =
        FrameCreate(m_frameId, STORE_SUMMARY_STYLE_COMPACT | STORE_STYLE_CHILD, STORE_CHECKOUT_LIST,
                    StoreCartSummaryProc, nullptr, u"CheckoutCart");
    const uint32_t totals = FrameCreate(m_frameId, STORE_STYLE_CHILD, STORE_CHECKOUT_TOTALS,
                                        StoreOrderTotalsProc, nullptr, u"CheckoutTotals");
    const uint32_t address = FrameCreate(m_frameId, STORE_STYLE_CHILD, STORE_CHECKOUT_ADDRESS,
                                         StoreCheckoutAddressProc, nullptr, u"CheckoutAddress");
    StoreCreateText(m_frameId, STORE_STYLE_CHILD, STORE_CHECKOUT_LABEL, CHECKOUT_TEXT_LABEL);
    (void)list;
    for (uint32_t block : {payment, address, totals})
        StoreAddPanelBorder(block, 0);
    FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    FrameRegisterMessage(m_frameId, STORE_MSG_PURCHASE_DONE);
    SetBit(CHECKOUT_BIT_SUBTOTAL, false);
    // The first query is left to a timer with no delay instead of being sent from within the
    // creation.
    CheckoutRestartTimer(m_frameId, CHECKOUT_TIMER_PRICES, 0);
}

void CStoreCheckout::SetBit(uint32_t bit, bool on)
{
    // A bit that already has the wanted state sends nothing. Any real change notifies the parent,
    // also between two incomplete masks: 0x7 with bit 0x8 added gives 0xF and param 1, while 0x3
    // with 0x4 added gives 0x7 and param 0.
    const uint32_t mask = on ? (m_mask | bit) : (m_mask & ~bit);
    if (mask == m_mask)
        return;
    m_mask = mask;
    FrameNotifyParent(m_frameId, STORE_CHECKOUT_NOTIFY_READY,
                      m_mask == CHECKOUT_MASK_COMPLETE ? 1 : 0, 0);
}

void CStoreCheckout::QueryPrices()
{
    StoreCart* cart = StoreCartQuery();
    if (!cart)
        return;
    std::vector<uint32_t> ids, quantities;
    bool missing = false;
    for (unsigned i = 0; i < cart->entries.Count(); ++i) {
        const StoreCartEntry& entry = cart->entries[i];
        // An entry without a quantity or a catalogue row cannot be priced. It is left out of the
        // query and takes the quantities bit away, so the page stays incomplete while the
        // remaining entries still get their totals.
        if (!entry.quantity || !entry.row) {
            missing = true;
            continue;
        }
        ids.push_back(StoreProductId(entry.row->entryId));
        quantities.push_back(entry.quantity);
    }
    SetBit(CHECKOUT_BIT_QUANTITIES, !missing);
    // Only the answer to this query counts.
    m_queriesStale = m_queriesOut;
    if (!ids.empty()) {
        // One query takes at most GC_STORE_ITEMS products; any beyond that are not part of it.
        const unsigned count = unsigned(std::min<size_t>(ids.size(), GC_STORE_ITEMS));
        GcApiStoreQueryPrices(count, ids.data(), quantities.data());
        ++m_queriesOut;
        return;
    }
    // With nothing to price no query goes out and no reply will come, so the totals are set to
    // zero here, in the cart's own currency.
    StoreOrderTotals zero{};
    zero.currency = cart->currency;
    FrameSendMessage(Child(STORE_CHECKOUT_TOTALS), STORE_TOTALS_MSG_SHOW, &zero, nullptr);
}

void CStoreCheckout::OnTimer(void* msg)
{
    const uint32_t timer = msg ? static_cast<const FrameTimerRec*>(msg)->timerId : 0;
    FrameKillTimer(m_frameId, timer);
    // A hidden page asks nothing: the store window refreshes it (message
    // 71) whenever it is shown again.
    if (timer == CHECKOUT_TIMER_PRICES && FrameIsEnabled(m_frameId))
        QueryPrices();
    else if (timer == CHECKOUT_TIMER_IDLE)
        FrameNotifyParent(m_frameId, STORE_CHECKOUT_NOTIFY_IDLE, 0, 0);
}

void CStoreCheckout::OnAppEvent(void* msg)
{
    if (!msg)
        return;
    const auto& event = *static_cast<const FrameEventMessageRec*>(msg);
    if (event.messageCode != GC_NOTIFY_PRICES)
        return;
    // The counter is unsigned: lowering it from 0 would wrap round and upset the matching of all
    // later replies.
    if (!m_queriesOut) {
        LOG_AT(2, "Store subtotal without a price query dropped");
        return;
    }
    --m_queriesOut;
    if (m_queriesStale) {
        // Asked for an earlier cart: its amounts and options are not this
        // cart's.
        --m_queriesStale;
        return;
    }
    StoreSubtotal subtotal{};
    const bool valid = StoreSubtotalParse(event.data, event.bytes, &subtotal);
    // Result 0 is a usable subtotal. Only such a one sets the subtotal bit and reaches the totals
    // and the payment block.
    if (valid && subtotal.result == 0) {
        m_subtotal = subtotal;
        SetBit(CHECKOUT_BIT_SUBTOTAL, true);
        StoreOrderTotals totals{};
        // Copies the first bytes of the subtotal, so the members of StoreOrderTotals must match
        // the beginning of StoreSubtotal in order and type.
        std::memcpy(&totals, &subtotal, sizeof(totals));
        FrameSendMessage(Child(STORE_CHECKOUT_TOTALS), STORE_TOTALS_MSG_SHOW, &totals, nullptr);
        // Sent with every good subtotal; the payment block ignores it while it still has options
        // from an earlier one.
        FrameSendMessage(Child(STORE_CHECKOUT_PAYMENT), STORE_BLOCK_MSG_OPTIONS, &subtotal,
                         nullptr);
        return;
    }
    // The query is repeated after one second, and the page counts as not ready until a good answer
    // arrives.
    if (valid && subtotal.result == CHECKOUT_RESULT_BUSY) {
        SetBit(CHECKOUT_BIT_SUBTOTAL, false);
        CheckoutRestartTimer(m_frameId, CHECKOUT_TIMER_PRICES, 1);
        return;
    }
    // The error window has one child code, so an older one is removed first. When the user closes
    // it, OnChildNotify asks for the prices again.
    if (const uint32_t old = Child(STORE_CHECKOUT_ERROR))
        FrameDestroy(old);
    UiErrorRecord record{};
    // A reply that could not be read has no result of its own and is shown as error 1.
    record.code = valid ? subtotal.result : 1;
    UiErrorShow(m_frameId, STORE_CHECKOUT_ERROR, GC_NOTIFY_PRICES, record);
}

void CStoreCheckout::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    if (rec.notifyId == STORE_BLOCK_NOTIFY_COMPLETE &&
        (rec.childCode == STORE_CHECKOUT_PAYMENT || rec.childCode == STORE_CHECKOUT_ADDRESS)) {
        SetBit(rec.childCode == STORE_CHECKOUT_PAYMENT ? CHECKOUT_BIT_PAYMENT
                                                       : CHECKOUT_BIT_ADDRESS,
               rec.param != 0);
        // The blocks report after each change of a field, complete or not, so typing keeps putting
        // off the idle notification. It goes out once nothing has changed for
        // STORE_CHECKOUT_IDLE_SECONDS.
        CheckoutRestartTimer(m_frameId, CHECKOUT_TIMER_IDLE, STORE_CHECKOUT_IDLE_SECONDS);
    } else if (rec.childCode == STORE_CHECKOUT_ERROR && rec.notifyId == UI_ERROR_NOTIFY_CANCELLED) {
        QueryPrices();
    } else if (rec.notifyId == CHECKOUT_NOTIFY_RESIZED) {
        // A block's rows have changed height. The null message makes the page work with its
        // present rectangle.
        OnSize(nullptr);
    }
}

void CStoreCheckout::Collect(StoreCheckoutRecord* record)
{
    if (StoreCart* cart = StoreCartQuery()) {
        const unsigned count = std::min<unsigned>(cart->entries.Count(), STORE_ENTRIES);
        record->count = count;
        for (unsigned i = 0; i < count; ++i) {
            const StoreCartEntry& entry = cart->entries[i];
            // The entries keep their place, so one without a catalogue row is written as product
            // 0. Such a cart has no quantities bit, so the page does not report itself ready with
            // it.
            record->productIds[i] = entry.row ? StoreProductId(entry.row->entryId) : 0;
            record->quantities[i] = entry.quantity;
        }
    }
    // The same record goes to both blocks, and each writes only its own members. Message handling
    // fills it before the call returns, and the page keeps no copy.
    FrameSendMessage(Child(STORE_CHECKOUT_PAYMENT), STORE_BLOCK_MSG_COLLECT, nullptr, record);
    FrameSendMessage(Child(STORE_CHECKOUT_ADDRESS), STORE_ADDRESS_MSG_COLLECT, nullptr, record);
    // The cart list is locked while the order is under way; OnPurchaseDone unlocks it after
    // success and failure alike.
    FrameEnable(Child(STORE_CHECKOUT_LIST), 0);
    CheckoutRestartTimer(m_frameId, CHECKOUT_TIMER_IDLE, STORE_CHECKOUT_IDLE_SECONDS);
}

void CStoreCheckout::OnPurchaseDone(bool success)
{
    FrameEnable(Child(STORE_CHECKOUT_LIST), 1);
    // After a failure the typed fields and the mask stay as they are, so the user can try again
    // without typing everything once more.
    if (!success)
        return;
    FrameSendMessage(Child(STORE_CHECKOUT_PAYMENT), STORE_BLOCK_MSG_RESET, nullptr, nullptr);
    SetBit(CHECKOUT_BIT_PAYMENT, false);
    // The next price query sets this bit again from the entries then in the cart.
    SetBit(CHECKOUT_BIT_QUANTITIES, false);
}

void CStoreCheckout::ClearSecrets()
{
    // The card fields go with the options, the address with its edits; both
    // blocks report themselves incomplete. A page in use asks for the
    // prices again at once, so that the next subtotal offers the options
    // again.
    FrameSendMessage(Child(STORE_CHECKOUT_PAYMENT), STORE_BLOCK_MSG_RESET, nullptr, nullptr);
    FrameSendMessage(Child(STORE_CHECKOUT_ADDRESS), STORE_PAGE_MSG_CLEAR_SECRETS, nullptr, nullptr);
    SetBit(CHECKOUT_BIT_PAYMENT, false);
    SetBit(CHECKOUT_BIT_ADDRESS, false);
    // Only an enabled page asks again, as the price timer does nothing on a disabled one.
    if (FrameIsEnabled(m_frameId))
        Refresh(0);
}

void CStoreCheckout::Refresh(float seconds)
{
    // Answers still out were asked for what the page showed before.
    m_queriesStale = m_queriesOut;
    SetBit(CHECKOUT_BIT_SUBTOTAL, false);
    // A timer still running is replaced, so several refreshes in quick succession end in a single
    // query.
    CheckoutRestartTimer(m_frameId, CHECKOUT_TIMER_PRICES, seconds);
}

void CStoreCheckout::OnSize(void* msg)
{
    const FrameRect rect = StoreClientRect(m_frameId, msg);
    const float g = FrameGetFontHeight(m_frameId);
    const float width = std::max(0.0f, rect.right - rect.left);
    // The two blocks share the width with one gap between them: 410 with a gap of 10 gives 200
    // each. A page narrower than the gap gives 0.
    const float half = std::max(0.0f, (width - g) / 2);
    const uint32_t payment = Child(STORE_CHECKOUT_PAYMENT);
    const uint32_t address = Child(STORE_CHECKOUT_ADDRESS);
    const uint32_t label = Child(STORE_CHECKOUT_LABEL);
    const uint32_t totals = Child(STORE_CHECKOUT_TOTALS);
    const uint32_t list = Child(STORE_CHECKOUT_LIST);
    // Creating a block already lays it out and sends the page a resize notification, so this
    // method can run before the other children exist.
    if (!payment || !address || !label || !totals || !list)
        return; // still being made
    // Both blocks get the height of the taller one, so their borders line up.
    const float height = std::max(FrameMeasure(payment, FramePoint{half, 10000}).y,
                                  FrameMeasure(address, FramePoint{half, 10000}).y);
    FrameRect left = StoreRect(rect.left, rect.bottom, rect.left + half, rect.bottom + height);
    FramePlace(payment,
               FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_WIDTH |
                   FRAME_MARGINS_FILL_HEIGHT,
               &left);
    FrameRect right = StoreRect(rect.right - half, rect.bottom, rect.right, rect.bottom + height);
    FramePlace(address,
               FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_WIDTH |
                   FRAME_MARGINS_FILL_HEIGHT,
               &right);
    // Vertical positions grow upward here: the blocks stand on the bottom edge, the label comes
    // above them, and the totals and the list above that.
    float top = rect.bottom + height + g;
    const FramePoint labelSize = FrameMeasure(label, FramePoint{width, 10000});
    FrameRect labelRect = StoreRect(rect.left, top, rect.right, top + labelSize.y);
    FramePlace(label, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &labelRect);
    top += labelSize.y + g;
    const FramePoint totalsSize = FrameMeasure(totals, FramePoint{half, 10000});
    FrameRect totalsRect =
        StoreRect(rect.right - totalsSize.x, top, rect.right, top + totalsSize.y);
    FramePlace(totals, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT, &totalsRect);
    // The list takes what the totals leave at its right and all the height up to the top edge. On
    // a page that is too small it shrinks to nothing instead of turning inside out.
    FrameRect listRect =
        StoreRect(rect.left, top, std::max(rect.left, rect.right - totalsSize.x - g),
                  std::max(top, rect.top));
    FramePlace(list,
               FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_WIDTH |
                   FRAME_MARGINS_FILL_HEIGHT,
               &listRect);
}

} // namespace

// ---------------------------------------------------------------------------
// Rules

bool StoreSubtotalParse(const void* data, unsigned bytes, StoreSubtotal* out)
{
    if (!StoreReadReply(data, bytes, out, "subtotal"))
        return false;
    if (out->result != 0)
        return true; // a failed query: only its code counts
    // optionCount says how many elements of optionTypes and optionValues are in use, so a count
    // beyond the arrays makes the whole reply invalid.
    if (out->currency >= NET_SHOP_CURS || out->optionCount > STORE_SUBTOTAL_OPTIONS_MAX) {
        LOG_AT(2, "Store subtotal refused: currency %u, %u payment options", out->currency,
               out->optionCount);
        return false;
    }
    return true;
}

uint32_t StorePaymentNeeds(uint32_t cardType)
{
    // The special types are tested before the range 1 to 11 at the end, which would otherwise give
    // 8 and 9 no start date. Type 8 differs from 9 only by the box that waives the start date.
    if (cardType == STORE_CARD_INFO)
        return STORE_PAY_INFO;
    if (cardType == STORE_CARD_BANK)
        return STORE_PAY_CARD | STORE_PAY_BANK;
    if (cardType == 8)
        return STORE_PAY_CARD | STORE_PAY_EXPIRY | STORE_PAY_START | STORE_PAY_NO_START_BOX;
    if (cardType == 9)
        return STORE_PAY_CARD | STORE_PAY_EXPIRY | STORE_PAY_START;
    if (cardType >= 1 && cardType <= 11)
        return STORE_PAY_CARD | STORE_PAY_EXPIRY;
    // A type not known here needs nothing, yet it is never complete: StorePaymentComplete demands
    // either the info or the card flag.
    return 0;
}

void StorePaymentOptionsBuild(const StoreSubtotal& subtotal, StorePaymentOptions* out)
{
    std::memset(out, 0, sizeof(*out));
    out->preselected = -1;
    // The count is limited again here, so the function also holds for a subtotal that did not go
    // through StoreSubtotalParse.
    const unsigned count = std::min<unsigned>(subtotal.optionCount, STORE_SUBTOTAL_OPTIONS_MAX);
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t type = subtotal.optionTypes[i];
        if (type == STORE_CARD_INVALID || type >= STORE_CARD_TYPES) {
            LOG_AT(2, "Store payment option of type %u skipped", type);
            continue;
        }
        const unsigned option = out->count++;
        out->types[option] = type;
        out->values[option] = subtotal.optionValues[i];
        // The option is stored but gets no entry, which is why entryOption is needed. Three
        // accepted options of types 1, 3 and 2 give count 3, entries 2 and entryOption 0, 2.
        if (type == 3 || type == 5)
            continue; // kept, never offered
        const unsigned entry = out->entries++;
        out->entryOption[entry] = option;
        // When several entries have a value of their own the last one wins. An option that is not
        // offered never gets this far, whatever its value.
        if (subtotal.optionValues[i] != STORE_PAY_VALUE_NONE)
            out->preselected = int32_t(entry);
    }
}

bool StorePaymentComplete(const StorePaymentFields& f)
{
    if (!f.chosen)
        return false;
    const uint32_t needs = StorePaymentNeeds(f.cardType);
    // An info option has no fields to fill, so choosing it is enough.
    if (needs & STORE_PAY_INFO)
        return true;
    if (!(needs & STORE_PAY_CARD))
        return false;
    // Types 4 and 5 have a security code of at least four digits, the others of at least three.
    const unsigned minCode = (f.cardType == 4 || f.cardType == 5) ? 4 : 3;
    if (CheckoutEmpty(f.name) || CheckoutEmpty(f.cardNumber) || !f.securityCode ||
        StrLen(f.securityCode) < minCode)
        return false;
    if (needs & STORE_PAY_START) {
        // A ticked box ends the check here, since there is no start date to compare with the
        // expiry.
        if ((needs & STORE_PAY_NO_START_BOX) && f.noStartDate)
            return true;
        const unsigned startYear = f.startYear ? StrToUnsigned(f.startYear, nullptr, 10) : 0;
        const unsigned expiryYear = f.expiryYear ? StrToUnsigned(f.expiryYear, nullptr, 10) : 0;
        if (!f.startMonth || !f.expiryMonth || expiryYear < startYear)
            return false;
        // The start must lie before the expiry. In the same year, months 5 and 6 pass while 6 and
        // 6 do not; with start 11/2007 and expiry 2/2008 the years decide and the months are not
        // compared.
        return !(expiryYear == startYear && f.startMonth >= f.expiryMonth);
    }
    if (needs & STORE_PAY_BANK)
        return !CheckoutEmpty(f.bank1) && !CheckoutEmpty(f.bank2) && !CheckoutEmpty(f.bank3);
    return true;
}

void StorePaymentCollect(const StorePaymentFields& f, StoreCheckoutRecord* record)
{
    // Members that the type does not need are not written and keep what the record held before.
    // Missing texts are written as empty ones.
    record->cardType = f.cardType;
    const uint32_t needs = StorePaymentNeeds(f.cardType);
    if (needs & STORE_PAY_CARD) {
        StrCopy(record->cardNumber, f.cardNumber ? f.cardNumber : u"", 64);
        StrCopy(record->securityCode, f.securityCode ? f.securityCode : u"", 6);
        StrCopy(record->name, f.name ? f.name : u"", 64);
    }
    if (needs & STORE_PAY_EXPIRY) {
        char16_t year[6] = {};
        StrCopy(year, f.expiryYear ? f.expiryYear : u"", 6);
        // The month gets two digits: month 3 and year 2012 give 03/2012.
        StrPrintf(record->expiry, 64, u"%02u/%s", f.expiryMonth, year);
    }
    if (needs & STORE_PAY_START) {
        record->issueNumber = f.issueNumber ? StrToUnsigned(f.issueNumber, nullptr, 10) : 0;
        if ((needs & STORE_PAY_NO_START_BOX) && f.noStartDate) {
            // Zero for month and year stands for a start date that was waived with the box.
            record->startMonth = 0;
            record->startYear = 0;
        } else {
            record->startMonth = f.startMonth;
            // Only the last two digits are recorded: 2009 becomes 9, 2012 becomes 12.
            record->startYear = (f.startYear ? StrToUnsigned(f.startYear, nullptr, 10) : 0) % 100;
        }
    }
    if (needs & STORE_PAY_BANK) {
        StrCopy(record->bank1, f.bank1 ? f.bank1 : u"", 64);
        StrCopy(record->bank2, f.bank2 ? f.bank2 : u"", 64);
        StrCopy(record->bank3, f.bank3 ? f.bank3 : u"", 10);
    }
}

bool StoreAddressStateShown(const char16_t* country)
{
    return StoreCodeIs(country, STORE_CODE_US);
}

bool StoreAddressOtherStateShown(const char16_t* country, const char16_t* state)
{
    // Both tests are needed: a state picked earlier is remembered when the country changes, and
    // must not bring this field up for another country.
    return StoreCodeIs(country, STORE_CODE_US) && StoreCodeIs(state, STORE_CODE_OTHER);
}

bool StoreAddressOtherCountryShown(const char16_t* country)
{
    return StoreCodeIs(country, STORE_CODE_OTHER);
}

bool StoreAddressComplete(const StoreAddressFields& f)
{
    // The second address line is optional and is not looked at here.
    if (CheckoutEmpty(f.line1) || CheckoutEmpty(f.city))
        return false;
    if (StoreAddressOtherStateShown(f.country, f.state) && CheckoutEmpty(f.otherState))
        return false;
    // A country typed by hand needs its name. The postal code is demanded here and for listed
    // countries alike.
    if (StoreAddressOtherCountryShown(f.country))
        return !CheckoutEmpty(f.otherCountry) && !CheckoutEmpty(f.postalCode);
    // Covers the two forms of no country: null before a pick, and STORE_CODE_NONE when that entry
    // itself was picked.
    return f.country && !StoreCodeIs(f.country, STORE_CODE_NONE) && !CheckoutEmpty(f.postalCode);
}

void StoreAddressCollect(const StoreAddressFields& f, const char16_t* countryCode,
                         const char16_t* stateCode, StoreCheckoutRecord* record)
{
    StrCopy(record->address, f.line1 ? f.line1 : u"", 64);
    if (!CheckoutEmpty(f.line2)) {
        const unsigned length = StrLen(record->address);
        // Both lines share one text of 64 characters, joined by a line feed (10). A first line of
        // 9 characters gets the line feed at index 9, and the second line starts at 10 with 54
        // places left. Without room for the line feed and an end the second line is dropped.
        if (length + 1 < 64) {
            record->address[length] = 10;
            StrCopy(record->address + length + 1, f.line2, 64 - length - 1);
        }
    }
    StrCopy(record->city, f.city ? f.city : u"", 28);
    StrCopy(record->countryCode, countryCode ? countryCode : STORE_CODE_NONE, 3);
    // A hidden edit can still hold text typed while another country was picked; the test keeps it
    // out of the record. The state code and the other state below are guarded in the same way.
    StrCopy(record->otherCountry,
            StoreAddressOtherCountryShown(f.country) && f.otherCountry ? f.otherCountry : u"", 28);
    StrCopy(record->stateCode,
            StoreAddressStateShown(f.country) && stateCode ? stateCode : STORE_CODE_OTHER, 3);
    StrCopy(record->otherState,
            StoreAddressOtherStateShown(f.country, f.state) && f.otherState ? f.otherState : u"",
            28);
    StrCopy(record->postalCode, f.postalCode ? f.postalCode : u"", 12);
}

const char16_t* StoreCountryCodeOf(uint32_t value)
{
    if (value == 0)
        return STORE_CODE_NONE;
    // List values are the table index plus one, because 0 stands for no country: value 1 is index
    // 0.
    const char16_t* code = ConstCountryGetCode(value - 1);
    return code ? code : STORE_CODE_NONE;
}

const char16_t* StoreStateCodeOf(uint32_t value)
{
    // Unlike the countries, the states use the table index itself as list value.
    const char16_t* code = ConstStateGetCode(value);
    return code ? code : STORE_CODE_OTHER;
}

void StorePickCode(uint32_t list, bool country, uint32_t index, const char16_t** code)
{
    // An index outside the list leaves the earlier code in place.
    if (index >= CtlDropListGetCount(list))
        return;
    const uint32_t value = CtlDropListGetItemData(list, index);
    *code = country ? StoreCountryCodeOf(value) : StoreStateCodeOf(value);
}

void StoreFillCountryList(uint32_t list, bool withNone)
{
    // The list is sorted, so an entry's position says nothing about the table; the item value
    // carries the table index instead.
    CtlDropListSetSortFunc(list, CheckoutCountrySort);
    if (withNone)
        CtlDropListAddItem(list, TextEncodeId(UI_TEXT_NO_COUNTRY), 0);
    // The table has no count: the walk ends at the first index without a code, or at the limit.
    for (unsigned i = 0; i < CHECKOUT_TABLE_LIMIT && ConstCountryGetCode(i); ++i)
        CtlDropListAddItem(list, ConstCountryGetName(i), i + 1);
    CtlDropListSetSelection(list, 0);
}

void StoreFillStateList(uint32_t list)
{
    CtlDropListSetSortFunc(list, CheckoutStateSort);
    for (unsigned i = 0; i < CHECKOUT_TABLE_LIMIT && ConstStateGetCode(i); ++i)
        CtlDropListAddItem(list, ConstStateGetName(i), i);
    CtlDropListSetSelection(list, 1);
}

uint32_t StoreFindCode(uint32_t list, bool country, const char16_t* code, uint32_t fallback)
{
    // Nothing picked yet, so there is nothing to look for. The same fallback is returned when the
    // list no longer has the code.
    if (!code)
        return fallback;
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        // The values are compared by way of their codes, so the answer holds however the list is
        // sorted.
        const uint32_t value = CtlDropListGetItemData(list, i);
        if (StoreCodeIs(country ? StoreCountryCodeOf(value) : StoreStateCodeOf(value), code))
            return i;
    }
    return fallback;
}

uint32_t StoreCreateLabelledEdit(uint32_t parent, uint32_t code, uint32_t frameStyles,
                                 uint32_t editStyles, uint32_t label, unsigned chars, bool secret)
{
    UiCtlEditLabelCreate create{editStyles, TextEncodeId(label)};
    const uint32_t frame =
        FrameCreate(parent, frameStyles, code, UiCtlEditLabelProc, &create, nullptr);
    // The returned frame is the outer one, known to the parent by code; the edit inside it is
    // child 0. StoreEditRead, StoreEditClear and the focus change in Choose rely on that.
    const uint32_t edit = FrameGetChild(frame, 0);
    if (edit) {
        FrameSubclass(edit, StoreEditFilterProc, 0);
        CtlEditSetMaxChars(edit, chars);
        if (secret)
            CtlEditSetSecret(edit, true);
    }
    return frame;
}

void StoreEditRead(uint32_t parent, uint32_t code, unsigned chars, char16_t* buffer)
{
    // Emptied first, so a missing edit reads as an empty text and not as whatever the buffer held.
    buffer[0] = 0;
    const uint32_t frame = FrameGetChild(parent, code);
    if (const uint32_t edit = frame ? FrameGetChild(frame, 0) : 0)
        CtlEditGetText(edit, chars, buffer);
}

void StoreEditClear(uint32_t parent, uint32_t code)
{
    const uint32_t frame = FrameGetChild(parent, code);
    if (const uint32_t edit = frame ? FrameGetChild(frame, 0) : 0)
        CtlEditSetText(edit, u"");
}

int32_t StoreCheckoutPaymentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* block = UiCtlBoundAs<CStorePayment>(hdr)) {
        switch (hdr->msgId) {
            // Both messages do the same: the payment fields, the options and the choice all go.
            case STORE_BLOCK_MSG_RESET:
            case STORE_PAGE_MSG_CLEAR_SECRETS:
                block->Reset();
                return 0;
            case STORE_BLOCK_MSG_COLLECT:
                if (out)
                    block->Collect(static_cast<StoreCheckoutRecord*>(out));
                return 0;
            case STORE_BLOCK_MSG_OPTIONS:
                if (msg)
                    block->BuildOptions(*static_cast<const StoreSubtotal*>(msg));
                return 0;
            default:
                break;
        }
    }
    // Messages not handled above, and those that come while no object is bound, take the common
    // path.
    return StoreBoundProc<CStorePayment>(hdr, msg, out);
}

int32_t StoreCheckoutAddressProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* block = UiCtlBoundAs<CStoreAddress>(hdr)) {
        switch (hdr->msgId) {
            case STORE_ADDRESS_MSG_COLLECT:
                if (out)
                    block->Collect(static_cast<StoreCheckoutRecord*>(out));
                return 0;
            case STORE_PAGE_MSG_CLEAR_SECRETS:
                block->Clear();
                return 0;
            default:
                break;
        }
    }
    return UiCtlBoundProc<CStoreAddress>(hdr, msg, out);
}

int32_t StoreCheckoutProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* page = UiCtlBoundAs<CStoreCheckout>(hdr)) {
        switch (hdr->msgId) {
            case STORE_PAGE_MSG_FILL:
                // The record to fill comes in the out pointer; without one the message is accepted
                // and does nothing, and the cart list is not locked.
                if (out)
                    page->Collect(static_cast<StoreCheckoutRecord*>(out));
                return 0;
            case STORE_PAGE_MSG_REFRESH:
                // The delay of a second gathers a burst of cart changes into one price query.
                page->Refresh(1);
                return 0;
            case STORE_PAGE_MSG_CLEAR_SECRETS:
                page->ClearSecrets();
                return 0;
            case STORE_MSG_PURCHASE_DONE:
                page->OnPurchaseDone(StoreMsgValue(msg) != 0);
                return 0;
            default:
                break;
        }
    }
    return StoreBoundProc<CStoreCheckout>(hdr, msg, out);
}

uint32_t StoreCheckoutGetMask(uint32_t page)
{
    CStoreCheckout* checkout = UiCtlObjectOf<CStoreCheckout>(page);
    return checkout ? checkout->m_mask : 0;
}

int32_t StorePaymentGetEntryType(uint32_t block, uint32_t entry)
{
    CStorePayment* payment = UiCtlObjectOf<CStorePayment>(block);
    if (!payment || entry >= payment->m_options.entries)
        return -1;
    // Goes from list entry to option to type, the same way Choose does; an entry outside the list
    // gives -1.
    return int32_t(payment->m_options.types[payment->m_options.entryOption[entry]]);
}
