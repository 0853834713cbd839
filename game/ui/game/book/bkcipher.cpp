// The cipher book: an empty book takes one dropped page item, lists the
// pages it matches and inserts it as the chosen one; a filled book shows its
// page beside the book's model, closing and reopening around each change.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlmodelview.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/book/bkart.h"
#include "game/ui/game/book/bkcontext.h"
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/book/bkmain.h"
#include "game/ui/game/book/bkturn.h"
#include "game/ui/game/inventory/invslot.h"

#include <algorithm>

namespace {

// Drives a one-page book through frame messages, with CBookCipher holding the shared state: the
// dropped item, the wanted page and how far the book stands open. A drop or a new page mask
// refills the contents or page text child, and a line choice or take-out comes back up as a
// notification. Each such change first starts the closing animation; Step then waits until the
// book is nearly shut and the context's page mask agrees with the wanted page before it swaps the
// children and opens again. The contents and the symbol slot keep no copy of the dropped item but
// ask up the parent chain for it each time, so m_dropped must be set before a refill.
const uint32_t BOOK_CIPHER_MODEL = 0x50822;
const uint32_t BOOK_CIPHER_CLOSE_ANIM = 0x30502BC2;
const uint32_t BOOK_TEXT_CIPHER_DROP = 72194;
const uint32_t BOOK_TEXT_CIPHER_CHOOSE = 77603;
const float BOOK_CIPHER_W = 512;
const float BOOK_CIPHER_H = 490;
// Bounds for the contents fill, both ends included: with a pageCount of 10 or more it considers
// pages 1 to 9, with a pageCount of 7 only pages 1 to 6.
const BookTocRange BOOK_CIPHER_RANGE = {1, 9, 1};
const uint32_t BOOK_CIPHER_MSG_ENABLE = 73;
const uint32_t BOOK_CIPHER_NOTIFY_DROPPED = 9; // data: int32_t* answered
const uint32_t BOOK_CIPHER_NOTIFY_FORGET = 10;
// Shares the value 9 with BOOK_CIPHER_NOTIFY_DROPPED. Notify tells them apart by the child that
// sent them, contents or text, so its childCode tests must stay.
const uint32_t BOOK_CIPHER_NOTIFY_TAKE_OUT = 9;
// Children of the cipher book.
const uint32_t BOOK_CIPHER_CLOSE = 0;
const uint32_t BOOK_CIPHER_VIEW = 1;
const uint32_t BOOK_CIPHER_CONTENTS = 2;
const uint32_t BOOK_CIPHER_TEXT = 3;
const uint32_t BOOK_CIPHER_PANEL = 4;
// Children of the cipher contents and the page text.
const uint32_t BOOK_CTOC_NOTE = 0;
const uint32_t BOOK_CTOC_SLOT = 2;
const uint32_t BOOK_CTOC_HEADING = 4;
const uint32_t BOOK_CTOC_CHOOSE = 5;
const uint32_t BOOK_CTOC_LIST = 3;
// Line child codes are this base plus the page, so page 4 is child 104. The base lies above the
// fixed child codes, which lets the lines' notify handler accept senders by a simple lower bound.
const uint32_t BOOK_CTOC_LINE_FIRST = 100;
const float BOOK_CTOC_LINE_HEIGHT = 30;
const uint32_t BOOK_CPAGE_TAKE_OUT = 0;
const uint32_t BOOK_CPAGE_BODY = 2;
const uint32_t BOOK_CPAGE_TITLE = 4;

// The symbol slot asks its contents page, which asks the book.
const uint32_t BOOK_SLOT_NOTIFY_DROPPED = 7;
const uint32_t BOOK_SLOT_NOTIFY_TAKEN = 6;

// The dropped item as the parent answers the notification (0 unanswered).
int32_t BookcipherAskDropped(uint32_t frameId, uint32_t notifyId = BOOK_CIPHER_NOTIFY_DROPPED)
{
    // The parent writes through this local's address during the notification. Zero therefore
    // survives only when nobody answers, which is different from the book's own answer of -1 for
    // no item.
    int32_t dropped = 0;
    FrameNotifyParent(frameId, notifyId, 0, uintptr_t(&dropped));
    return dropped;
}

int32_t BookcipherPanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The art is drawn only when layer bit 1 is being rebuilt, and after the base has run,
            // so it lands on top of whatever the base built for that layer.
            if (built->invalidLayers & 1)
                BookArtDraw(hdr->frameId, built->clientRect, BOOK_ART_CIPHER_PANEL, 128, 450, 0);
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// The cipher contents' lines (children 100 + page), one under another from
// the top: the page of the contents' scrolling view. A line's choice goes
// up with its page.
int32_t BookcipherLinesProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_MEASURE: {
            float lines = 0;
            // Line codes have gaps, because only matching pages get a line, so every possible page
            // is probed instead of counting up to the first missing child. Lines for pages 2, 5
            // and 7 give a height of 3 * 30 = 90.
            for (uint32_t page = 1; page <= BOOK_PAGE_DEFS_MAX; ++page)
                lines += FrameGetChild(hdr->frameId, BOOK_CTOC_LINE_FIRST + page) ? 1 : 0;
            FrameAnswerMeasureRow(msg, lines * BOOK_CTOC_LINE_HEIGHT);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const FramePoint size = FrameRectChangedSize(msg);
            // Starts at the full height and steps down, since y grows upwards here. With a height
            // of 90 and lines for pages 2, 5 and 7, they are placed at y 60, 30 and 0.
            float top = size.y;
            for (uint32_t page = 1; page <= BOOK_PAGE_DEFS_MAX; ++page)
                if (const uint32_t line =
                        FrameGetChild(hdr->frameId, BOOK_CTOC_LINE_FIRST + page)) {
                    top -= BOOK_CTOC_LINE_HEIGHT;
                    FrameSetRect(line, FramePoint{0, top},
                                 FramePoint{size.x, BOOK_CTOC_LINE_HEIGHT});
                }
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode >= BOOK_CTOC_LINE_FIRST &&
                (rec->notifyId == BOOK_PAGE_NOTIFY_INSERT || rec->notifyId == BOOK_TOC_NOTIFY_TURN))
                FrameNotifyParent(hdr->frameId, rec->notifyId,
                                  rec->childCode - BOOK_CTOC_LINE_FIRST, 0);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

class CBookCipher : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        BookArtLoad(BOOK_TYPE_CIPHER);
        const uint32_t view =
            FrameCreate(m_frameId, FRAME_STYLE_OWN_PROJECTION | FRAME_STYLE_PARENT_QUEUE,
                        BOOK_CIPHER_VIEW, CtlModelViewProc, nullptr, u"Model");
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(BOOK_CIPHER_MODEL, name);
        CtlModelViewSetModel(view, name);
        const float eye[3] = {0, 39.5f, 0};
        CtlModelViewSetEye(view, eye);
        const float direction[3] = {1, -1, -1};
        const uint8_t white[3] = {255, 255, 255};
        CtlModelViewSetLight(view, direction, white, 0.75f, white, 0.1f);
        FrameSetDepth(view, 3);
        FrameSetDepth(
            FrameCreate(m_frameId, 0, BOOK_CIPHER_PANEL, BookcipherPanelProc, nullptr, u"Panel"),
            1);
        FrameSetDepth(FrameCreate(m_frameId, BOOK_BUTTON_STYLE_CLOSE, BOOK_CIPHER_CLOSE,
                                  BookButtonProc, nullptr, u"Close"),
                      2);
        // Both children are holders and start hidden; ShowHolders later reveals one of them. The
        // procedure that does the work is handed over in the host message, while the book itself
        // addresses only the holder by its child code.
        for (uint32_t code : {BOOK_CIPHER_CONTENTS, BOOK_CIPHER_TEXT}) {
            const uint32_t holder = FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, code,
                                                BookPageHolderProc, nullptr, u"Holder");
            BookHostRec host{
                0, code == BOOK_CIPHER_CONTENTS ? BookCipherTocProc : BookCipherPageProc, nullptr};
            FrameSendMessage(holder, BOOK_HOLDER_MSG_HOST, &host, nullptr);
        }
        // These two registrations feed the book's state: the time message drives Step, without
        // which a closing book would never reopen, and the item message lets the book forget a
        // dropped item that has gone.
        FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
        FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_LEFT);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        FrameFadeOpacity(m_frameId, 0, 1, 0.5f, 0);
    }

    // One bit per inserted page, with page p at bit p - 1; zero means an empty book. It reads the
    // context without a check, so the caller must know that a context exists.
    uint32_t Mask() const { return BookContextGet()->bookDef.pageMask; }

    void Contents()
    {
        // Passed by address from the stack, so it is good only while the message is being sent;
        // the fill handler takes its own copy first.
        BookTocRange range = BOOK_CIPHER_RANGE;
        FrameSendMessage(FrameGetChild(m_frameId, BOOK_CIPHER_CONTENTS), BOOK_PAGE_MSG_FILL, &range,
                         nullptr);
    }

    // Records the wanted page and fills the matching child, with 0 standing for the contents. It
    // does not change which child is visible, so the new text can be prepared while the old child
    // is still on screen.
    void SetPage(uint32_t page)
    {
        m_page = page;
        if (page > 0)
            FrameSendMessage(FrameGetChild(m_frameId, BOOK_CIPHER_TEXT), BOOK_PAGE_MSG_FILL,
                             reinterpret_cast<void*>(uintptr_t(page)), nullptr);
        else
            Contents();
    }

    void Show()
    {
        // Takes the highest set bit as the page: a mask of binary 100 has 29 leading zeros, and 32
        // - 29 gives page 3. The test for zero is required because __builtin_clz is undefined for
        // 0.
        if (Mask())
            SetPage(32 - uint32_t(__builtin_clz(Mask())));
        else
            SetPage(0);
    }

    // Follows the mask rather than m_page, so exactly one of the two holders is visible and it
    // reflects what the book really contains, even while m_page already names a page that has just
    // been requested.
    void ShowHolders()
    {
        FrameShow(FrameGetChild(m_frameId, BOOK_CIPHER_CONTENTS), Mask() == 0);
        FrameShow(FrameGetChild(m_frameId, BOOK_CIPHER_TEXT), Mask() != 0);
    }

    // Starts the closing half of a change: Step moves m_value towards the new target 0 and reopens
    // the book later. The take-out button and the contents are disabled meanwhile, so that no
    // second choice can be made before the first has settled.
    void CloseAnimation()
    {
        RandGet();
        CtlModelViewPlaySequence(FrameGetChild(m_frameId, BOOK_CIPHER_VIEW), BOOK_CIPHER_CLOSE_ANIM,
                                 4);
        m_target = 0;
        m_opened = false;
        FrameSendMessage(FrameGetChild(m_frameId, BOOK_CIPHER_TEXT), BOOK_CIPHER_MSG_ENABLE,
                         nullptr, nullptr);
        FrameEnable(FrameGetChild(m_frameId, BOOK_CIPHER_CONTENTS), 0);
    }

    void Step(float dt)
    {
        // No book means nothing to animate, and the mask read further down needs a context.
        // ITEM_BOOKS as the book index is treated as no book.
        if (!BookContextExists() || BookContextGet()->book == ITEM_BOOKS)
            return;
        BookSpringStep(&m_value, m_target, &m_velocity, m_smoothing, dt);
        // The swap of the children happens here, while the book is almost shut. Value and target
        // are set to 0.1 and 1 so that the opening runs from a sliver, and clearing the closed
        // state makes this branch run once per closing.
        if (BookCipherShouldReopen(m_opened, m_value, m_page, Mask())) {
            m_target = 1;
            m_value = 0.1f;
            m_opened = true;
            ShowHolders();
            FrameSendMessage(FrameGetChild(m_frameId, BOOK_CIPHER_TEXT), BOOK_CIPHER_MSG_ENABLE,
                             reinterpret_cast<void*>(uintptr_t(1)), nullptr);
            FrameEnable(FrameGetChild(m_frameId, BOOK_CIPHER_CONTENTS), 1);
        }
        // Must come after ShowHolders, because Layout places only the child that is visible at
        // that moment.
        Layout();
    }

    // Maps m_value to the frame positions in two stages: up to 0.75 the page widens, and from
    // there to 1 the panel unfolds and pushes the page aside. At 0.375 the page is 192 wide at x
    // 127.5 and the panel is hidden; at 0.875 the page has its full 384 and the panel is 64 wide,
    // which moves the page to x 191.5.
    void Layout()
    {
        const float w = BOOK_CIPHER_W, h = BOOK_CIPHER_H;
        const float t = std::max(0.0f, (m_value - 0.75f) * 4);
        const uint32_t panel = FrameGetChild(m_frameId, BOOK_CIPHER_PANEL);
        const float panelW = 0.25f * w * t;
        FrameSetRect(panel, FramePoint{0.25f * w, 20}, FramePoint{panelW, h - 40});
        // The panel appears from t = 0.1, that is from m_value 0.775, so a strip narrower than
        // about 13 units is not shown.
        FrameShow(panel, t >= 0.1f);
        FrameSetScrollOrigin(panel, FramePoint{-0.25f * w * (1 - m_value), 0});
        // The factor is 4/3, so this reaches 1 just at 0.75 and the page width does not jump where
        // the two stages meet.
        const float a = m_value > 0.75f ? 1 : m_value * 1.3333334f;
        const uint32_t contents = FrameGetChild(m_frameId, BOOK_CIPHER_CONTENTS);
        const uint32_t page =
            FrameIsShown(contents) ? contents : FrameGetChild(m_frameId, BOOK_CIPHER_TEXT);
        // The half unit makes the page overlap the panel's right edge slightly, leaving no gap
        // between them. The close button below is placed from the same x and width, so it travels
        // with the page's right edge.
        const float x = 0.25f * w + panelW - 0.5f, pw = 0.75f * w * a;
        FrameSetRect(page, FramePoint{x, 20}, FramePoint{pw, h - 40});
        FrameSetScrollOrigin(page, FramePoint{-(1 - a) * 0.75f * w, 0});
        FrameSetRect(FrameGetChild(m_frameId, BOOK_CIPHER_CLOSE), FramePoint{x + pw - 139, 400},
                     FramePoint{64, 36});
        FrameSetRect(FrameGetChild(m_frameId, BOOK_CIPHER_VIEW), FramePoint{0, 0},
                     FramePoint{0.5f * w, h});
    }

    void Notify(const FrameNotifyRec& rec)
    {
        if (rec.childCode == BOOK_CIPHER_CLOSE) {
            if (rec.notifyId == BOOK_BUTTON_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, BOOK_NOTIFY_CLOSE, 0, 0);
        } else if (rec.childCode == BOOK_CIPHER_CONTENTS) {
            // Inserting and turning mean the same in this book: choosing a line inserts its page.
            if (rec.notifyId == BOOK_PAGE_NOTIFY_INSERT || rec.notifyId == BOOK_TOC_NOTIFY_TURN) {
                // Page numbers start at 1 and pageCount is one past the last, so a pageCount of 10
                // accepts 1 to 9.
                if (rec.param == 0 || rec.param >= BookContextGet()->bookDef.pageCount)
                    return;
                CloseAnimation();
                FrameNotifyParent(m_frameId, BOOK_NOTIFY_INSERT_PAGE, rec.param, 0);
                // The wanted page is set after the request has gone up. If the mask is still 0,
                // page and mask now disagree and Step keeps the book shut until they match; a
                // change message that still finds the mask empty sets m_page back to 0 and lets
                // the book reopen on its contents.
                SetPage(uint32_t(rec.param));
            } else if (rec.notifyId == BOOK_CIPHER_NOTIFY_DROPPED && rec.data) {
                *reinterpret_cast<int32_t*>(rec.data) = m_dropped;
            } else if (rec.notifyId == BOOK_CIPHER_NOTIFY_FORGET) {
                m_dropped = -1;
            }
        } else if (rec.childCode == BOOK_CIPHER_TEXT &&
                   rec.notifyId == BOOK_CIPHER_NOTIFY_TAKE_OUT) {
            CloseAnimation();
            // The request carries m_page, so it has to go up before m_page is cleared. m_dropped
            // is reset before Contents as well, since the refill asks for it and would otherwise
            // list the old item's matches.
            FrameNotifyParent(m_frameId, BOOK_NOTIFY_REMOVE_PAGE, m_page, 0);
            m_dropped = -1;
            m_page = 0;
            Contents();
        }
    }

    // False from CloseAnimation until Step reopens the book; it is the state of the change, not a
    // measure of how far the book is open.
    bool m_opened = true;
    // Item id of the dropped item, or -1 for none. The book only remembers the id; the drop
    // handler does not move the item or insert a page.
    int32_t m_dropped = -1;
    // Page the book wants to show, 0 for the contents. It may run ahead of the context's mask
    // during a change, and the reopening depends on comparing the two.
    uint32_t m_page = 0;
    float m_smoothing = 1;
    // How far the book is open, from 0 shut to 1 open. Starting at 1 with an equal target shows a
    // new book open without an animation.
    float m_value = 1;
    float m_target = 1;
    float m_velocity = 0;
};

// A null string leaves the control's present text untouched, so a caller that may have no text
// must hide the control itself, as the page text does with its body.
void BookcipherSetText(uint32_t text, const char16_t* coded)
{
    if (coded)
        CtlTextMlSetCoded(text, coded);
}

} // namespace

// Gives the drag feedback code: 3 for an item the book can take, 0 otherwise. A filled book, no
// item, the item already dropped, an item that belongs to no page and one whose page is already
// filled all give 0.
int32_t BookCipherDropCode(uint32_t mask, int32_t dropped, uint32_t itemId)
{
    if (mask || !itemId || int32_t(itemId) == dropped)
        return 0;
    const int32_t page = BookPageOfItem(itemId);
    return page > 0 && !BookIsPageFilled(uint32_t(page)) ? 3 : 0;
}

// True once a closed book may open again. After choosing page 3 in an empty book, page is 3 and
// mask 0, so even a value of 0.05 gives false; when the mask becomes 4 both are non-zero and the
// result is true. After a take-out it waits the same way for the mask to reach 0.
bool BookCipherShouldReopen(bool opened, float value, uint32_t page, uint32_t mask)
{
    return !opened && value < 0.1f && (page != 0) == (mask != 0);
}

// Decides whether a page gets a contents line. A dropped value of 0 means that no parent answered,
// so contents hosted elsewhere list every page, while -1 means a cipher book without an item and
// lists none.
bool BookCipherListsPage(uint32_t page, int32_t dropped)
{
    if (dropped == 0)
        return true;
    // Rows count from 0 and pages from 1, so page must be at least 1 when this is reached.
    const BookPageDef* def = BookRowPageDef(BookContextGet()->book, page - 1);
    if (!def || dropped < 0)
        return false;
    // Several inventory items can share the page's item file, so all of them are walked until the
    // dropped one turns up. Each found id is the starting point of the next search, and 0 ends the
    // walk.
    for (uint32_t item = ItemCliFindInventoryItem(def->itemFileId, 0); item;
         item = ItemCliFindInventoryItem(def->itemFileId, item))
        if (item == uint32_t(dropped))
            return true;
    return false;
}

int32_t BookCipherProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            // Creation and destruction go through the bound procedure, which ties a CBookCipher to
            // the frame; the other cases fetch that instance and rely on it being there.
            return UiCtlBoundProc<CBookCipher>(hdr, msg, out);
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{BOOK_CIPHER_W, BOOK_CIPHER_H});
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            UiCtlInstanceOf<CBookCipher>(hdr)->Layout();
            return result;
        }
        case FRAME_MSG_TIME:
            UiCtlInstanceOf<CBookCipher>(hdr)->Step(msg ? static_cast<const float*>(msg)[0] : 0);
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            CBookCipher* cipher = UiCtlInstanceOf<CBookCipher>(hdr);
            const uint32_t item = BookDraggedItem(drag);
            if (drag && drag->result)
                *drag->result = BookCipherDropCode(cipher->Mask(), cipher->m_dropped, item);
            return 0;
        }
        case FRAME_MSG_DROP: {
            CBookCipher* cipher = UiCtlInstanceOf<CBookCipher>(hdr);
            const uint32_t item = BookDraggedItem(static_cast<const FrameDragRec*>(msg));
            // Dropping the same item again is ignored, which avoids a needless refill. A new one
            // is stored before Contents runs, because the fill asks the book back for it.
            if (item && int32_t(item) != cipher->m_dropped && BookPageOfItem(item) > 0) {
                cipher->m_dropped = int32_t(item);
                cipher->Contents();
            }
            return 0;
        }
        case ITEM_UI_MSG_ITEM_LEFT:
            // The second word of the message is the item's id. If it is the remembered one, the
            // book forgets it and the contents are refilled without its matches.
            if (msg && int32_t(static_cast<const uint32_t*>(msg)[1]) ==
                           UiCtlInstanceOf<CBookCipher>(hdr)->m_dropped) {
                UiCtlInstanceOf<CBookCipher>(hdr)->m_dropped = -1;
                UiCtlInstanceOf<CBookCipher>(hdr)->Contents();
            }
            return 0;
        case FRAME_MSG_NOTIFY:
            UiCtlInstanceOf<CBookCipher>(hdr)->Notify(*static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case BOOK_CTL_MSG_OPENED: {
            CBookCipher* cipher = UiCtlInstanceOf<CBookCipher>(hdr);
            // The order matters: Show picks the page and fills it, ShowHolders makes its holder
            // visible, and Layout then places whichever holder is visible.
            cipher->Show();
            cipher->ShowHolders();
            cipher->Layout();
            return 0;
        }
        case BOOK_CTL_MSG_CHANGED:
            // Only refills and updates m_page; the visible holder is left alone, so during a
            // change the old page stays until Step swaps it in the closed book.
            UiCtlInstanceOf<CBookCipher>(hdr)->Show();
            return 0;
        case BOOK_CTL_MSG_REFRESH:
            UiCtlInstanceOf<CBookCipher>(hdr)->Contents();
            return 0;
        case BOOK_CIPHER_MSG_GET_STATE:
            FrameAnswerValue<BookCipherState>(out, {UiCtlInstanceOf<CBookCipher>(hdr)->m_opened,
                                                    UiCtlInstanceOf<CBookCipher>(hdr)->m_dropped,
                                                    UiCtlInstanceOf<CBookCipher>(hdr)->m_page,
                                                    UiCtlInstanceOf<CBookCipher>(hdr)->m_value});
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t BookCipherTocProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // Names BookPageProc as the base, so the base calls in the cases below run the common page
        // behaviour first.
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, BookPageProc);
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const uint32_t heading = FrameCreate(hdr->frameId, 0, BOOK_CTOC_HEADING,
                                                 BookTextHeadingProc, nullptr, u"Heading");
            CtlTextSetCoded(heading, TextEncodeId(BOOK_TEXT_CONTENTS));
            BookcipherSetText(FrameCreate(hdr->frameId, 0, BOOK_CTOC_CHOOSE, BookTextMarkupProc,
                                          nullptr, u"Choose"),
                              TextEncodeId(BOOK_TEXT_CIPHER_CHOOSE));
            BookcipherSetText(
                FrameCreate(hdr->frameId, 0, BOOK_CTOC_NOTE, BookTextMarkupProc, nullptr, u"Note"),
                TextEncodeId(BOOK_TEXT_CIPHER_DROP));
            FrameCreate(hdr->frameId, 0, BOOK_CTOC_SLOT, BookCipherSlotProc, nullptr, u"Slot");
            BookViewCreate(hdr->frameId, 0, BOOK_CTOC_LIST, 0, BookcipherLinesProc, u"List");
            FrameSetMouseFlags(hdr->frameId, 0, UI_CTL_MOUSE_ALL);
            return result;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // Outside the cipher book (whose set has no corner) the right
            // page shows the corner.
            if ((built->invalidLayers & 2) && BookContextExists() &&
                BookContextGet()->bookType != BOOK_TYPE_CIPHER && FrameGetUserData(hdr->frameId))
                BookArtDrawCorner(hdr->frameId, false, built->frameRect);
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // The heading, slot, note and choose text are stacked first, and the margins that come
            // back describe the space left over. The list is placed with them, so it has to come
            // after the stack.
            FrameRect margins = BookStackChildren(
                hdr->frameId, FrameRectChangedSize(msg),
                {BOOK_CTOC_HEADING, BOOK_CTOC_SLOT, BOOK_CTOC_NOTE, BOOK_CTOC_CHOOSE},
                BOOK_CTOC_SLOT,
                FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT);
            // The lines fill the rest, scrolling when they outgrow it.
            FramePlace(FrameGetChild(hdr->frameId, BOOK_CTOC_LIST),
                       FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &margins);
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Relays between two sets of codes: the slot's 7 becomes the book's 9 and its 6
            // becomes 10. The data pointer is passed on as it is, so the book writes its answer
            // straight into the asking slot's variable.
            if (rec->childCode == BOOK_CTOC_LIST &&
                (rec->notifyId == BOOK_PAGE_NOTIFY_INSERT || rec->notifyId == BOOK_TOC_NOTIFY_TURN))
                FrameNotifyParent(hdr->frameId, rec->notifyId, rec->param, 0);
            else if (rec->childCode == BOOK_CTOC_SLOT && rec->notifyId == BOOK_SLOT_NOTIFY_DROPPED)
                FrameNotifyParent(hdr->frameId, BOOK_CIPHER_NOTIFY_DROPPED, 0, rec->data);
            else if (rec->childCode == BOOK_CTOC_SLOT && rec->notifyId == BOOK_SLOT_NOTIFY_TAKEN)
                FrameNotifyParent(hdr->frameId, BOOK_CIPHER_NOTIFY_FORGET, 0, 0);
            return 0;
        }
        case BOOK_PAGE_MSG_FILL: {
            if (!msg)
                return 0;
            const BookTocRange range = *static_cast<const BookTocRange*>(msg);
            // Kept as the frame's user data, because the corner drawing reads it later, when the
            // range is no longer at hand.
            FrameSetUserData(hdr->frameId, range.right);
            const uint32_t lines = CtlViewGetPage(FrameGetChild(hdr->frameId, BOOK_CTOC_LIST));
            // The old lines must go before new ones are made, since the same page would give the
            // same child code again.
            FrameDestroyChildren(lines);
            const int32_t dropped = BookcipherAskDropped(hdr->frameId);
            const uint32_t count = BookContextGet()->bookDef.pageCount;
            // Ends up as the last page listed, and stays at range.min when none is, so an empty
            // cipher book shows its first page's symbol in the slot.
            uint32_t shown = range.min;
            if (range.min >= range.max) {
                LOG_AT(2, "Book: cipher contents range %u..%u lists nothing", range.min, range.max);
            } else {
                // Both bounds are clamped to count, which is one past the last page: a range of 1
                // to 9 with a count of 7 runs over 1 to 6, and a count of 0 skips the loop.
                for (uint32_t page = std::min(range.min, count);
                     page < std::min(range.max + 1, count); ++page) {
                    if (!BookCipherListsPage(page, dropped))
                        continue;
                    const uint32_t line = FrameCreate(lines, 0, BOOK_CTOC_LINE_FIRST + page,
                                                      BookTocEntryProc, nullptr, u"Line");
                    FrameSendMessage(line, BOOK_TOC_ENTRY_MSG_PAGE,
                                     reinterpret_cast<void*>(uintptr_t(page)), nullptr);
                    shown = page;
                }
            }
            // The slot asks for the dropped item itself while handling this, so it decides with
            // the same state as the lines above.
            FrameSendMessage(FrameGetChild(hdr->frameId, BOOK_CTOC_SLOT), BOOK_CIPHER_SLOT_MSG_PAGE,
                             reinterpret_cast<void*>(uintptr_t(shown)), nullptr);
            BookPageInfo info;
            // Page details are fetched only for a valid page number. Without an item the note
            // invites a drop; otherwise it takes the note of the page now in the slot.
            if (shown >= 1 && shown < count)
                BookGetPageInfo(shown, &info);
            BookcipherSetText(FrameGetChild(hdr->frameId, BOOK_CTOC_NOTE),
                              dropped < 0 ? TextEncodeId(BOOK_TEXT_CIPHER_DROP) : info.note);
            FrameShow(FrameGetChild(hdr->frameId, BOOK_CTOC_CHOOSE), dropped >= 0);
            FrameSendMessage(hdr->frameId, BOOK_PAGE_MSG_SIDE,
                             reinterpret_cast<void*>(uintptr_t(range.right)), nullptr);
            CtlTextSetCoded(FrameGetChild(hdr->frameId, BOOK_CTOC_HEADING), BookGetName());
            FrameInvalidate(lines);
            FrameInvalidate(hdr->frameId);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

namespace {

// The symbol slot's press, turned into a drag of the dropped item.
class CBookCipherSlot : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        const uint32_t picture = FrameCreate(m_frameId, 0, 0, BookPictureProc, nullptr, u"Symbol");
        FrameSetMouseFlags(picture, 0, UI_CTL_MOUSE_ALL);
    }
    void OnDraw(void* /*msg*/) override { KeepFromBase(); }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, FramePoint{64, 64});
        KeepFromBase();
    }
    void OnMouseDown(void* msg) override
    {
        // A press counts as the start of a drag only while there is an item to take back, hence
        // the question to the book at this point.
        BookPressDown(&m_press, static_cast<const FrameMouseRec*>(msg),
                      BookcipherAskDropped(m_frameId, BOOK_SLOT_NOTIFY_DROPPED) >= 0);
        KeepFromBase();
    }
    void OnMouseUp(void* /*msg*/) override
    {
        m_press.pressed = false;
        KeepFromBase();
    }
    void OnMouseMove(void* msg) override;

  private:
    BookPress m_press;
};

void CBookCipherSlot::OnMouseMove(void* msg)
{
    KeepFromBase();
    if (!BookPressMoved(&m_press, static_cast<const FrameMouseRec*>(msg)))
        return;
    // Asked again instead of remembering the answer from the press, because the item may have left
    // the inventory in between.
    const int32_t dropped = BookcipherAskDropped(m_frameId, BOOK_SLOT_NOTIFY_DROPPED);
    if (dropped < 0)
        return;
    // Cleared before the drag begins, so further movement with the button held does not start a
    // second one.
    m_press.pressed = false;
    UiCtlItemImageCreate picture = {UI_CTL_ITEM_IMAGE_FLAG_NO_BACKGROUND2 |
                                        UI_CTL_ITEM_IMAGE_FLAG_DIMMED,
                                    0, uint32_t(dropped), GM_CTL_ITEM_TYPE_ITEM};
    // The second point is half of the 39 by 48 size, 19.5 and 24, which centres the picture on the
    // pointer.
    FrameCreateDragFrame(0, UiCtlItemImageProc, &picture, FramePoint{39, 48},
                         FramePoint{19.5f, 24});
    const uint32_t item = uint32_t(dropped);
    FrameDragBegin(m_frameId, 0, 0, INV_DRAG_ITEM, &item, sizeof(item));
}

} // namespace

// The symbol slot: the picture of the page the dropped item matches; the
// dropped item is dragged back out of it.
int32_t BookCipherSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_DRAG_MOVE:
            BookDragFeedback(hdr->frameId, static_cast<const FrameDragRec*>(msg));
            return 0;
        case FRAME_MSG_DRAG_END: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            const uint32_t frameId = hdr->frameId;
            BookDragEnd(frameId);
            // Taken by a bag (or another target): the book lets go of it.
            if (drag && drag->resultValue > 0)
                FrameNotifyParent(frameId, BOOK_SLOT_NOTIFY_TAKEN, 0, 0);
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            if ((built->invalidLayers & 1) && BookArtIsLoaded(BOOK_ART_CIPHER_SLOT))
                BookArtDraw(hdr->frameId, built->frameRect, BOOK_ART_CIPHER_SLOT, 64, 64, 0);
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            UiCtlFitChild(hdr->frameId, 0, msg);
            return result;
        }
        case BOOK_CIPHER_SLOT_MSG_PAGE: {
            const uint32_t page = uint32_t(uintptr_t(msg));
            const uint32_t picture = FrameGetChild(hdr->frameId, 0);
            // The check for page 0 protects the page - 1 below from wrapping, as page is unsigned.
            // Page 0 and a page without a row or symbol file both end in an empty slot.
            const BookPageDef* def =
                page >= 1 ? BookRowPageDef(BookContextGet()->book, page - 1) : nullptr;
            if (!def || !def->fileId) {
                // Book rows are content: a page without a symbol leaves the
                // slot empty.
                if (def)
                    LOG_AT(2, "Book: cipher page %u has no symbol file", page);
                FrameSendMessage(picture, BOOK_PICTURE_MSG_SHOW, nullptr, nullptr);
                FrameSetUserData(hdr->frameId, 0);
                return 0;
            }
            const int32_t dropped = BookcipherAskDropped(hdr->frameId, BOOK_SLOT_NOTIFY_DROPPED);
            // Grey marks a symbol that is merely a hint: its page is not in the book and no item
            // has been dropped. With an item, or with no cipher book answering (0), it is drawn at
            // full opacity.
            const bool grey = !BookIsPageFilled(page) && dropped < 0;
            BookPictureShowPage(picture, *def, false, grey);
            FrameSetOpacity(picture, grey ? 0.5f : 1);
            FrameSetUserData(hdr->frameId, def->fileId);
            return 0;
        }
        default:
            return UiCtlBoundProc<CBookCipherSlot>(hdr, msg, out);
    }
}

int32_t BookCipherPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, BookPageProc);
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            BookViewCreate(hdr->frameId, FRAME_STYLE_PARENT_QUEUE | CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                           BOOK_CPAGE_BODY, 0, BookTextMarkupProc, u"Body");
            FrameCreate(hdr->frameId, 0, BOOK_CPAGE_TITLE, BookTextTitleProc, nullptr, u"Title");
            BookTextButtonCreate(hdr->frameId, BOOK_CPAGE_TAKE_OUT, BOOK_TEXT_TAKE_OUT, u"TakeOut");
            // Sends 1 where the contents send their range's right value, so the page text takes
            // the right-hand side.
            FrameSendMessage(hdr->frameId, BOOK_PAGE_MSG_SIDE,
                             reinterpret_cast<void*>(uintptr_t(1)), nullptr);
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // The body is named as the special child of the stack, so it fills the width between
            // the margins under the title and the take-out button.
            BookStackChildren(hdr->frameId, FrameRectChangedSize(msg),
                              {BOOK_CPAGE_TITLE, BOOK_CPAGE_TAKE_OUT, BOOK_CPAGE_BODY},
                              BOOK_CPAGE_BODY, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH);
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == BOOK_CPAGE_TAKE_OUT && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(hdr->frameId, BOOK_CIPHER_NOTIFY_TAKE_OUT, 0, 0);
            return 0;
        }
        case BOOK_PAGE_MSG_FILL: {
            BookPageInfo info;
            const uint32_t page = uint32_t(uintptr_t(msg));
            // A page number outside 1 to pageCount - 1 is ignored, and the text shown before
            // stays.
            if (page < 1 || page >= BookContextGet()->bookDef.pageCount)
                return 0;
            BookGetPageInfo(page, &info);
            const uint32_t body = FrameGetChild(hdr->frameId, BOOK_CPAGE_BODY);
            BookcipherSetText(body, info.body);
            // Hides a body without text; the text call above leaves the old string in place for a
            // null, so it would otherwise show the previous page's body. The title is treated the
            // same way.
            FrameShow(body, info.body != nullptr);
            const char16_t* title = BookGetPageTitle(info);
            const uint32_t titleText = FrameGetChild(hdr->frameId, BOOK_CPAGE_TITLE);
            if (title)
                CtlTextSetCoded(titleText, title);
            FrameShow(titleText, title != nullptr);
            FrameInvalidate(hdr->frameId);
            return 0;
        }
        case BOOK_CIPHER_MSG_ENABLE:
            // The message pointer itself is the flag: null, as CloseAnimation sends it, disables
            // the button, and the 1 sent by Step on reopening enables it.
            FrameEnable(FrameGetChild(hdr->frameId, BOOK_CPAGE_TAKE_OUT), msg != nullptr);
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
