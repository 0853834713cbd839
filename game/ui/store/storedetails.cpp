/*
 * Runs the store page that shows one catalogue row: its text, price, add and phone buttons, notice
 * and, for packs, a picture and a skill list. StoreDetailsProc offers a message to
 * CStoreDetails::OnControl first and passes what is left to the bound procedure. Show sets the
 * current row and fills the child controls from it, while cart messages come back through Show so
 * that the page follows the cart. Layout serves both measuring and placing and depends on which
 * children Show and RefreshButtons left visible. The free functions work out prices, button states
 * and link targets from a row without touching a frame.
 */
#include "game/ui/store/storedetails.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/const/conststore.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storeskilllist.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiurl.h"

#include <algorithm>

namespace {

const uint32_t STOREDETAILS_TEXT_ADD = 32948;
const uint32_t STOREDETAILS_TEXT_PHONE = 71948;
const uint32_t STOREDETAILS_TEXT_NOTICE = 54242;
const uint32_t STOREDETAILS_TEXT_SKILLS = 54218;
// Side of the pack picture. Show passes it as the art size and Layout reserves a square of it, so
// the two stay equal.
const float STOREDETAILS_PICTURE = 128;
// The store's kinds of rows the page knows.
const uint32_t STOREDETAILS_KIND_PLAIN = 0;
// The text starts at the page's left edge and the buttons stack up from the bottom left; a plain
// row insets the text and stacks from the bottom right.
const uint32_t STOREDETAILS_KIND_WIDE = 1;
// The kind that fills the skill list and shows the picture and the toggle.
const uint32_t STOREDETAILS_KIND_PACK = 3;

// Registered in OnCreate and handled in OnControl. A message added here needs a case there too, or
// it falls through to the bound procedure.
const uint32_t STOREDETAILS_MESSAGES[] = {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED,
                                          STORE_MSG_CART_QUANTITY, STORE_MSG_CART_REMAPPED,
                                          STORE_MSG_REMAP_DONE};

class CStoreDetails : public UiCtlInstance
{
  public:
    // Creates the child controls once, and later calls find them again by their codes. Both
    // buttons start disabled and the phone button hidden; RefreshButtons decides their state from
    // then on.
    void OnCreate(void*) override
    {
        FrameCreate(m_frameId,
                    UI_CTL_BTN_STYLE_BACKGROUND | STORE_STYLE_CHILD | FRAME_STYLE_DISABLED,
                    STORE_DETAILS_ADD, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(STOREDETAILS_TEXT_ADD)), nullptr);
        const uint32_t phone = FrameCreate(
            m_frameId, UI_CTL_BTN_STYLE_BACKGROUND | STORE_STYLE_CHILD | FRAME_STYLE_DISABLED,
            STORE_DETAILS_PHONE, UiCtlBtnProc,
            const_cast<char16_t*>(TextEncodeId(STOREDETAILS_TEXT_PHONE)), nullptr);
        FrameShow(phone, 0);
        FrameCreate(m_frameId, 0, STORE_DETAILS_PICTURE, CtlImgProc, nullptr, nullptr);
        const uint32_t notice = FrameCreate(
            m_frameId, FRAME_STYLE_HIDDEN | STORE_STYLE_CHILD, STORE_DETAILS_NOTICE, CtlTextProc,
            const_cast<char16_t*>(TextEncodeId(STOREDETAILS_TEXT_NOTICE)), nullptr);
        FrameSetTextStyle(notice, 7);
        CtlTextSetColor(notice, UI_COLOR_WARNING);
        StoreCart* cart = StoreCartQuery();
        // Without a cart the price control starts with zero prices in currency 0. The record is a
        // local, so its address is good just for the duration of the create call.
        StorePriceRec none{{0, 0, 0, 0}, cart ? cart->currency : 0, 0};
        const uint32_t price = FrameCreate(m_frameId, 0, STORE_DETAILS_PRICE, StorePriceTextProc, &none, nullptr);
        FrameSetTextStyle(price, 7);
        for (uint32_t badge = 0; badge < 2; ++badge)
            FrameShow(FrameCreate(m_frameId, 0, STORE_DETAILS_BADGE_0 + badge, StoreBadgeProc,
                                  StoreMsgParam(badge), nullptr),
                      0);
        FrameCreate(m_frameId, 0, STORE_DETAILS_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
        FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX | STORE_STYLE_CHILD | FRAME_STYLE_HIDDEN,
                    STORE_DETAILS_SKILLS_TOGGLE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(STOREDETAILS_TEXT_SKILLS)), nullptr);
        const uint32_t skills = FrameCreate(m_frameId, 0, STORE_DETAILS_SKILLS, StoreSkillListProc, nullptr, nullptr);
        // The dialog procedure goes on top of the list's own one. The list's close request arrives
        // in OnChildNotify, which hides the frame.
        FrameSubclass(skills, UiCtlDlgProc, 1);
        FrameSetDepth(skills, 1);
        FrameShow(skills, 0);
        for (uint32_t id : STOREDETAILS_MESSAGES)
            FrameRegisterMessage(m_frameId, id);
        // Must stay last: Show and RefreshButtons look up the children made above and set their
        // first visible state.
        Show(STORE_ROW_NONE);
    }
    // Layout is the caller, and both OnSize and OnMeasure rule out an empty page before they reach
    // it, so there the answer is a real kind.
    uint32_t Kind() const
    {
        return m_row < STORE_ENTRIES ? ConstStoreGet(m_row)->previewKind : STORE_ROW_NONE;
    }
    // Makes row the current one and refills the page, or empties it for a row outside the table.
    // It is also called with the unchanged row after a cart change, so it has to work as a plain
    // refresh. Each call ends with the skill list hidden, even if the user had it open.
    void Show(uint32_t row)
    {
        // Any index past the table becomes STORE_ROW_NONE, so the rest of the class can test for
        // that one value before it reads an entry.
        m_row = row < STORE_ENTRIES ? row : STORE_ROW_NONE;
        // Comes before the empty-page return so that the buttons, price and notice are brought up
        // to date for an empty page as well.
        RefreshButtons();
        const uint32_t toggle = FrameGetChild(m_frameId, STORE_DETAILS_SKILLS_TOGGLE);
        const uint32_t picture = FrameGetChild(m_frameId, STORE_DETAILS_PICTURE);
        const uint32_t skills = FrameGetChild(m_frameId, STORE_DETAILS_SKILLS);
        if (m_row == STORE_ROW_NONE) {
            FrameShow(toggle, 0);
            FrameShow(picture, 0);
            FrameShow(skills, 0);
            return;
        }
        StoreCart* cart = StoreCartQuery();
        const StorePriceRec price = StoreDetailsPrice(cart, m_row);
        FrameShow(FrameGetChild(m_frameId, STORE_DETAILS_BADGE_0), 0);
        FrameShow(FrameGetChild(m_frameId, STORE_DETAILS_BADGE_1), 0);
        // The message carries the address of a local record, which is valid just while the send
        // runs.
        FrameSendMessage(FrameGetChild(m_frameId, STORE_DETAILS_PRICE), STORE_PRICE_MSG_SET,
                         const_cast<StorePriceRec*>(&price), nullptr);
        const ConstStoreEntry* entry = ConstStoreGet(m_row);
        // A file id of 0 means the entry has no file in that slot, and no request is made for it.
        for (unsigned i = 0; i < 4; ++i)
            m_ready[i] = entry->files[i] && StoreFileRequestAndClose(entry->files[i]);
        const uint32_t description = FrameGetChild(m_frameId, STORE_DETAILS_DESCRIPTION);
        const char16_t* title = TextEncodeId(entry->text2);
        switch (entry->previewKind) {
            case STOREDETAILS_KIND_PLAIN:
            case STOREDETAILS_KIND_WIDE:
                CtlTextMlSetCoded(description,
                                  TextEncode(entry->text3, TEXT_PARAM_NUMBER_1, entry->files[0],
                                             TEXT_PARAM_NUMBER_2, entry->files[1], TEXT_PARAM_NUMBER_3,
                                             entry->files[2], TEXT_PARAM_CODED_1, title, TEXT_PARAM_END));
                FrameShow(toggle, 0);
                FrameShow(picture, 0);
                break;
            case STOREDETAILS_KIND_PACK: {
                // The list has to be filled before the text is built, because its answer supplies
                // the skill counts that the description quotes.
                const StoreSkillCounts counts = FrameAsk<StoreSkillCounts>(
                    skills, STORE_SKILLS_MSG_FILL, {}, StoreMsgParam(m_row));
                // Number 3 is the sum of numbers 4 and 5: with 10 core and 5 own skills the text
                // gets 15, 10 and 5. The third file id therefore moves from number 3, its place in
                // the other kinds, to number 6.
                CtlTextMlSetCoded(
                    description,
                    TextEncode(entry->text3, TEXT_PARAM_NUMBER_1, entry->files[0], TEXT_PARAM_NUMBER_2,
                               entry->files[1], TEXT_PARAM_NUMBER_3, counts.core + counts.own,
                               TEXT_PARAM_NUMBER_4, counts.core, TEXT_PARAM_NUMBER_5, counts.own,
                               TEXT_PARAM_NUMBER_6, entry->files[2], TEXT_PARAM_CODED_1, title,
                               TEXT_PARAM_END));
                // The list is hidden below, so the checkbox is cleared here to agree with it.
                CtlBtnSetChecked(toggle, false);
                FrameShow(toggle, 1);
                if (entry->files[3])
                    StoreImageShowArt(picture, entry->files[3],
                                      FramePoint{STOREDETAILS_PICTURE, STOREDETAILS_PICTURE},
                                      FramePoint{1, 1});
                FrameShow(picture, 1);
                break;
            }
            default:
                break;
        }
        FrameShow(skills, 0);
        FrameInvalidateContent(m_frameId);
        FrameInvalidate(m_frameId);
    }
    // Brings the two buttons, the price and the notice in line with the cart without touching the
    // text or the skill list. The phone button shares the add button's enabled state, but it is
    // visible just for rows that StoreCartIsRowAdmitted accepts.
    void RefreshButtons()
    {
        const StoreDetailsState state = StoreDetailsButtons(StoreCartQuery(), m_row);
        FrameEnable(FrameGetChild(m_frameId, STORE_DETAILS_ADD), state.addEnabled ? 1 : 0);
        FrameEnable(FrameGetChild(m_frameId, STORE_DETAILS_PHONE), state.addEnabled ? 1 : 0);
        FrameShow(FrameGetChild(m_frameId, STORE_DETAILS_PHONE),
                  m_row != STORE_ROW_NONE && StoreCartIsRowAdmitted(m_row) ? 1 : 0);
        FrameShow(FrameGetChild(m_frameId, STORE_DETAILS_PRICE), state.priceShown ? 1 : 0);
        FrameShow(FrameGetChild(m_frameId, STORE_DETAILS_NOTICE), state.noticeShown ? 1 : 0);
    }
    // Moves the page to a matching row once the cart's remap is done. It looks first for the same
    // product in the current region, then falls back to the first entry of the category whose
    // value2 equals the shown one's or is 0. If neither search finds an entry, the page stays as
    // it is.
    void OnRemapDone()
    {
        if (m_row == STORE_ROW_NONE)
            return;
        const ConstStoreEntry* shown = ConstStoreGet(m_row);
        const uint32_t kind = StoreRegionKind();
        // The shown row already belongs to the current region, so an open skill list and the rest
        // of the page are left alone.
        if (shown->value2 == kind)
            return;
        const ConstStoreCategory* category = ConstStoreGetCategory(shown->category);
        const uint32_t product = StoreProductId(m_row);
        // The category's last points at its final entry, not one past it, hence the <= here and in
        // the loop below.
        for (const ConstStoreEntry* const* at = category->first; at <= category->last; ++at)
            if (StoreProductId((*at)->entryId) == product && StoreRowInRegion(*at, kind)) {
                Show((*at)->entryId);
                return;
            }
        for (const ConstStoreEntry* const* at = category->first; at <= category->last; ++at)
            if ((*at)->value2 == shown->value2 || (*at)->value2 == 0) {
                Show((*at)->entryId);
                return;
            }
    }
    // Returns true for a message it has dealt with; StoreDetailsProc then answers 0 and the bound
    // procedure does not see it.
    bool OnControl(uint32_t id, void* msg, void*)
    {
        switch (id) {
            case STORE_DETAILS_MSG_SHOW:
                Show(StoreMsgValue(msg));
                return true;
            case STORE_MSG_CART_ADDED:
            case STORE_MSG_CART_REMOVED:
            case STORE_MSG_CART_QUANTITY:
                // Showing the same row again recomputes its price and button states. An empty page
                // has nothing to refresh.
                if (m_row != STORE_ROW_NONE)
                    Show(m_row);
                return true;
            case STORE_MSG_CART_REMAPPED:
                // A remap of some other cart row must not change the page, so it follows the
                // record just when the old row is the one on show.
                if (msg && m_row != STORE_ROW_NONE &&
                    static_cast<const StoreCartRemapRec*>(msg)->oldRow == m_row)
                    Show(static_cast<const StoreCartRemapRec*>(msg)->newRow);
                return true;
            case STORE_MSG_REMAP_DONE:
                OnRemapDone();
                return true;
            default:
                return false;
        }
    }
    void OnChildNotify(void* msg) override
    {
        auto& rec = *static_cast<FrameNotifyRec*>(msg);
        StoreCart* cart = StoreCartQuery();
        switch (rec.childCode) {
            case STORE_DETAILS_ADD:
                if (rec.notifyId != CTLBTN_NOTIFY_CLICKED || m_row == STORE_ROW_NONE || !cart)
                    break;
                // A click that reaches a disabled button adds nothing.
                if (StoreCartCanAdd(cart, m_row) != 0)
                    break;
                {
                    // The picture takes off from the description's rectangle with the entry's
                    // first file. The end point and end size stay zero here. The record lives on
                    // the stack, so the parent has to take what it needs during the notification.
                    StoreFlyRecord fly{};
                    fly.fileId = ConstStoreGet(m_row)->files[0];
                    FramePoint pos{}, size{};
                    FrameGetGeometry(FrameGetChild(m_frameId, STORE_DETAILS_DESCRIPTION), &pos, &size,
                                     nullptr, nullptr);
                    fly.startX = pos.x;
                    fly.startY = pos.y;
                    fly.startWidth = size.x;
                    fly.startHeight = size.y;
                    // Sent before StoreCartAdd, so that the rectangle is read and handed over
                    // while the page still stands as it was when clicked.
                    FrameNotifyParent(m_frameId, STORE_DETAILS_NOTIFY_ADDED, 0,
                                      reinterpret_cast<uintptr_t>(&fly));
                }
                StoreCartAdd(cart, m_row);
                // Updates the buttons at once instead of relying on a cart message to come back
                // and do it.
                RefreshButtons();
                StoreClickSound();
                break;
            case STORE_DETAILS_PHONE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && m_row != STORE_ROW_NONE && cart) {
                    StoreCartSetPhoneRow(cart, m_row);
                    StoreClickSound();
                }
                break;
            case STORE_DETAILS_SKILLS_TOGGLE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    const uint32_t skills = FrameGetChild(m_frameId, STORE_DETAILS_SKILLS);
                    FrameShow(skills, FrameIsShown(skills) ? 0 : 1);
                    FrameInvalidate(m_frameId);
                    StoreClickSound();
                }
                break;
            case STORE_DETAILS_SKILLS:
                if (rec.notifyId == FRAME_NOTIFY_CLOSE) {
                    // Closing hides the list instead of destroying it, since Show and the toggle
                    // go on looking it up by its code. The checkbox is cleared to match.
                    FrameShow(rec.childId, 0);
                    CtlBtnSetChecked(FrameGetChild(m_frameId, STORE_DETAILS_SKILLS_TOGGLE), false);
                    rec.handled = 1;
                }
                break;
            case STORE_DETAILS_DESCRIPTION:
                if (rec.notifyId == CTLTEXTML_NOTIFY_CLICKED && m_row != STORE_ROW_NONE)
                    if (const unsigned url = StoreDetailsLinkUrl(m_row, unsigned(rec.param),
                                                                 GcApiGetTerritory()))
                        UiOpenUrlById(url);
                break;
            default:
                break;
        }
    }
    // Places the stack of shown controls upward from the add button.
    void Stack(FrameRect* margins, uint32_t flags, std::initializer_list<uint32_t> codes, float h)
    {
        FramePlace(FrameGetChild(m_frameId, STORE_DETAILS_ADD), flags, margins);
        for (uint32_t code : codes) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!FrameIsShown(child))
                continue;
            FrameMarginsInset(h, FRAME_MARGINS_BOTTOM, margins);
            FramePlace(child, flags, margins);
        }
    }
    // Returns the height the page needs and, unless measureOnly is set, places the children too.
    // Every placement must stay behind that flag, because measuring passes a rectangle with no
    // height. The vertical axis points up, so top is the larger value. A change to the placing of
    // a kind needs the same change in its height sum.
    float Layout(FrameRect margins, bool measureOnly)
    {
        const float h = FrameGetFontHeight(m_frameId) / 2;
        const uint32_t kind = Kind();
        // Kept before any inset, because the skill list is sized from the full page and not from
        // what the other controls leave.
        const FrameRect whole = margins;
        FrameMarginsInset(h,
                          kind == STOREDETAILS_KIND_WIDE ? FRAME_MARGINS_TOP
                                                         : FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
                          &margins);
        const uint32_t description = FrameGetChild(m_frameId, STORE_DETAILS_DESCRIPTION);
        FrameRect text = margins;
        FrameMarginsInset(30, FRAME_MARGINS_RIGHT, &text);
        // The text's height depends on its width, so it is measured within the inset width. With a
        // page 600 wide and h of 8, a plain or pack row gets 600 - 8 - 30 = 562, a wide row 570.
        const FramePoint described = FrameMeasure(description, FramePoint{text.right - text.left, 0});
        if (!measureOnly)
            FramePlace(description,
                       FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT,
                       &text);
        // Done by hand since FramePlace works on the copy in text, and it is skipped when
        // measuring.
        margins.top -= described.y;
        float height = h + described.y;
        // Height counterpart of Stack: the add button always counts, the others just when shown.
        // With an add button 24 high, h of 8 and one shown control 20 high, the sum is 24 + 8 + 20
        // = 52. Give it the same codes as the matching Stack call.
        auto stacked = [&](std::initializer_list<uint32_t> codes) {
            float sum = FrameMeasureUnbounded(FrameGetChild(m_frameId, STORE_DETAILS_ADD)).y;
            for (uint32_t code : codes)
                if (FrameIsShown(FrameGetChild(m_frameId, code)))
                    sum += h + FrameMeasureUnbounded(FrameGetChild(m_frameId, code)).y;
            return sum;
        };
        if (kind == STOREDETAILS_KIND_PLAIN) {
            // The numbers are child codes as FrameGetChild takes them, so they must keep matching
            // the STORE_DETAILS_ constants. Their order is the order of stacking from the bottom
            // up.
            height += 2 * h + stacked({1, 3, 4, 5, 6});
            if (!measureOnly) {
                FrameMarginsInset(h, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT,
                                  &margins);
                Stack(&margins,
                      FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_HEIGHT,
                      {1, 3, 4, 5, 6}, h);
            }
        } else if (kind == STOREDETAILS_KIND_WIDE) {
            const uint32_t picture = FrameGetChild(m_frameId, STORE_DETAILS_PICTURE);
            height += 2 * h + stacked({1, 3, 4, 5, 6});
            if (!measureOnly) {
                if (FrameIsShown(picture))
                    FramePlace(picture,
                               FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH |
                                   FRAME_MARGINS_CONSUME_HEIGHT,
                               &margins);
                FrameMarginsInset(
                    h, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
                Stack(&margins,
                      FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_HEIGHT,
                      {1, 3, 4, 5, 6}, h);
            }
        } else if (kind == STOREDETAILS_KIND_PACK) {
            const uint32_t toggle = FrameGetChild(m_frameId, STORE_DETAILS_SKILLS_TOGGLE);
            const uint32_t picture = FrameGetChild(m_frameId, STORE_DETAILS_PICTURE);
            const FramePoint toggleSize = FrameMeasureUnbounded(toggle);
            // Two columns stand side by side, so the taller one counts. With h of 8 and a toggle
            // 24 high the left one needs 24 + 8 + 128 = 160; against a right stack of 52 that
            // wins, and 25 + 8 + 160 = 193 is added below the text.
            height += 25 + h + std::max(toggleSize.y + h + STOREDETAILS_PICTURE, stacked({1, 4, 5, 6}));
            if (!measureOnly) {
                FrameMarginsInset(25, FRAME_MARGINS_TOP, &margins);
                FrameMarginsInset(h, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT, &margins);
                // The left column works on its own copy, so that the height its toggle consumes is
                // not taken from the right column.
                FrameRect left = margins;
                FramePlace(toggle,
                           FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_HEIGHT,
                           &left);
                FrameMarginsInset(h, FRAME_MARGINS_BOTTOM, &left);
                FrameMarginsParams square;
                square.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
                square.width = STOREDETAILS_PICTURE;
                square.height = STOREDETAILS_PICTURE;
                FramePlace(picture, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &left, &square);
                // The right column starts past the wider of toggle and picture, plus a gap.
                FrameMarginsInset(std::max(toggleSize.x, STOREDETAILS_PICTURE) + h,
                                  FRAME_MARGINS_LEFT, &margins);
                // Saved before Stack uses up the height of margins, because the notice is placed
                // within the whole column.
                const FrameRect column = margins;
                Stack(&margins,
                      FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_HEIGHT,
                      {1, 4, 5, 6}, h);
                float widest = 0;
                // Hidden controls are measured as well, so the room kept free for the stack does
                // not depend on which of them are visible.
                for (uint32_t code : {0u, 1u, 4u, 5u, 6u})
                    widest = std::max(widest, FrameMeasureUnbounded(FrameGetChild(m_frameId, code)).x);
                FrameRect notice = column;
                FrameMarginsInset(widest + h, FRAME_MARGINS_RIGHT, &notice);
                FramePlace(FrameGetChild(m_frameId, STORE_DETAILS_NOTICE),
                           FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CENTER, &notice);
                const uint32_t skills = FrameGetChild(m_frameId, STORE_DETAILS_SKILLS);
                // The list lies over the page, centred at 80 percent of its size: a page 600 wide
                // gives it 480, starting 60 from the left. It gets its rectangle here just while
                // it is shown.
                if (FrameIsShown(skills)) {
                    const float w = whole.right - whole.left, hh = whole.top - whole.bottom;
                    FrameSetRect(skills, FramePoint{whole.left + w / 10, whole.bottom + hh / 10},
                                 FramePoint{w * 0.8f, hh * 0.8f});
                }
            }
        }
        return height;
    }
    void OnSize(void* msg) override
    {
        if (m_row == STORE_ROW_NONE)
            return;
        Layout(StoreClientRect(m_frameId, msg), false);
    }
    // Answers with the offered width, or 600 when none is given, and the height Layout finds for
    // it. An empty page asks for no height.
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        if (!rec || !rec->size)
            return;
        const float width = rec->maxWidth > 0 ? rec->maxWidth : 600;
        FrameAnswerMeasure(msg, FramePoint{width, m_row == STORE_ROW_NONE
                                                      ? 0
                                                      : Layout(FrameRect{0, 0, width, 0}, true)});
    }

    // Either an index below STORE_ENTRIES or STORE_ROW_NONE. Show is the one place that writes it,
    // which is what keeps ConstStoreGet(m_row) within the table.
    uint32_t m_row = STORE_ROW_NONE;
    bool m_ready[4] = {};
};

} // namespace

// Builds the price record of a row, with the regular price beside it during a sale. Outside a
// sale, or without a cart, regular stays 0. A row outside the table gives zero prices in the
// cart's currency.
StorePriceRec StoreDetailsPrice(const StoreCart* cart, uint32_t row)
{
    StorePriceRec rec{{0, 0, 0, 0}, cart ? cart->currency : 0, 0};
    if (row >= STORE_ENTRIES)
        return rec;
    StoreCartGetPrices(row, rec.price);
    // Guards the array index alone: a currency out of range reads price 0, while the record keeps
    // the currency the cart gave.
    const uint32_t c = rec.currency < NET_SHOP_CURS ? rec.currency : 0;
    if (cart && StoreCartIsOnSale(cart, row, false)) {
        // Row 63 has its own rule: it needs the second sale check, and its sale prices come from
        // StoreCartGetHalfPrices. For other rows the listed price is left alone and the regular
        // one is computed from it.
        if (row == 63) {
            if (StoreCartIsOnSale(cart, row, true)) {
                // Has to come first, because the next call overwrites the prices this one is read
                // from.
                rec.regular = rec.price[c];
                StoreCartGetHalfPrices(row, rec.price);
            }
        } else {
            rec.regular = StoreCartRegularPrice(cart, rec.price[c]);
        }
    }
    return rec;
}

// Decides what RefreshButtons shows. A row that can be added has the button enabled and the price
// visible. A refused row shows the notice if none of it is in the cart, and neither price nor
// notice if some is. Without a cart or a valid row everything is off.
StoreDetailsState StoreDetailsButtons(const StoreCart* cart, uint32_t row)
{
    if (!cart || row >= STORE_ENTRIES)
        return StoreDetailsState{false, false, false};
    const uint32_t can = StoreCartCanAdd(cart, row);
    return StoreDetailsState{can == 0, can == 0, can != 0 && StoreCartQuantityOf(cart, row) == 0};
}

// Finds the URL id for a numbered link in the description, 0 for none. Link 1 depends on the
// territory alone; links 2 and 3 depend on the row. Row 62 with link 3 gives 47, row 70 with link
// 2 gives 50, and row 61 with link 3 gives 0.
unsigned StoreDetailsLinkUrl(uint32_t row, unsigned link, unsigned territory)
{
    if (link == 1)
        return territory == 2 ? 49 : 48;
    if (link != 2 && link != 3)
        return 0;
    struct Links
    {
        uint32_t first, last;
        unsigned second, third;
    };
    // Both ends of a range are included and no two ranges overlap, so the order of the entries
    // does not affect the result. Rows in none of them have no second or third link.
    static const Links links[] = {{58, 58, 41, 46}, {59, 59, 42, 46}, {60, 60, 43, 45},
                                  {62, 62, 44, 47}, {61, 61, 40, 0},  {68, 86, 50, 0},
                                  {90, 99, 50, 0},  {87, 89, 51, 0}};
    for (const Links& l : links)
        if (row >= l.first && row <= l.last)
            return link == 2 ? l.second : l.third;
    return 0;
}

// Relies on StoreDetailsProc passing the object query on to StoreBoundProc. A frame that yields no
// object reads as an empty page.
uint32_t StoreDetailsGetRow(uint32_t detailsFrame)
{
    const CStoreDetails* details = UiCtlObjectOf<CStoreDetails>(detailsFrame);
    return details ? details->m_row : STORE_ROW_NONE;
}

int32_t StoreDetailsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The object is taken from the header just when its slot exists and is filled. Otherwise the
    // message goes straight to the bound procedure.
    if (hdr->param && *hdr->param &&
        UiCtlInstanceOf<CStoreDetails>(hdr)->OnControl(hdr->msgId, msg, out))
        return 0;
    return StoreBoundProc<CStoreDetails>(hdr, msg, out);
}
