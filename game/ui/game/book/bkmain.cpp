/*
 * Hosts one child control whose procedure follows the type of the book in the shared context.
 * Creating the window creates that context; an open request then fills it, makes or reuses the
 * control and tells it whether the book was opened or only changed. Item messages lead back to the
 * same fill, to a refresh of the control or to closing the window. Page and book requests from the
 * control go to the item client without touching the context, which is filled again when the
 * item-changed message arrives.
 */
#include "game/ui/game/book/bkmain.h"

#include "base/rtl/rtllog.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/bkart.h"
#include "game/ui/game/book/bkcontext.h"
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/pref/pref.h"

#include <iterator>

namespace {

const uint32_t BOOK_CHILD_CONTROL = 0;
const uint32_t BOOK_CONTROL_STYLES = FRAME_STYLE_PARENT_UPDATE;

// Indexed by the context's bookType, so the order is that of the BOOK_TYPE_ values: a letter, type
// 3, gets BookLetterProc. The array has BOOK_TYPES entries whatever is listed, so a type added
// without a procedure gets a null one.
const FrameProc s_bookProc[BOOK_TYPES] = {BookSpreadProc, BookCipherProc, BookCollectionProc,
                                          BookLetterProc};
static_assert(std::size(s_bookProc) == BOOK_TYPES);

const uint32_t s_bookUiMsgs[] = {ITEM_UI_MSG_ITEM_PLACED, ITEM_UI_MSG_ITEM_LEFT, ITEM_UI_MSG_F1,
                                 ITEM_UI_MSG_ITEM_CHANGED, PREF_MSG_FLAG_CHANGED};

void BookPlayVoice(uint32_t fileId)
{
    if (fileId)
        AvCharPlayVoice(CharCliAgentGetControlled(), fileId, BOOK_VOICE_KIND);
}

// A page index of a request must name a page of the shown book.
bool BookRequestPage(uintptr_t pageIndex)
{
    const BookContext* context = BookContextGet();
    // pageCount includes the contents, so a count of 5 allows pages 1 to 4. Page 0 must fail here
    // because Notify sends page - 1, which would wrap. The test runs on the full uintptr_t, before
    // Notify narrows the value.
    if (pageIndex == BOOK_PAGE_INDEX_TOC || pageIndex >= context->bookDef.pageCount) {
        LOG_AT(2, "Book: request for page %u of a book of %u pages dropped", unsigned(pageIndex),
               context->bookDef.pageCount);
        return false;
    }
    return true;
}

class CBookWindow : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        BookContextCreate();
        for (uint32_t id : s_bookUiMsgs)
            FrameRegisterMessage(m_frameId, id);
        UiCtlDlgSetCloseKey(m_frameId, true, true);
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    }

    // Opening the book that is shown again (toggle) closes the window.
    void Open(uint32_t itemId, bool toggle, uint32_t voice)
    {
        BookContext* context = BookContextGet();
        // A fresh context has item id 0 and book ITEM_BOOKS; testing the book too keeps a request
        // for item 0 from passing as the book already shown.
        if (toggle && context->itemId == itemId && context->book != ITEM_BOOKS) {
            FrameClose(m_frameId);
            return;
        }
        // A failed fill leaves the old book in the context, so the window closes. Past this point
        // bookType can index s_bookProc; a fresh context holds BOOK_TYPES, one past its end.
        if (!BookContextFill(itemId)) {
            FrameClose(m_frameId);
            return;
        }
        BookPlayVoice(voice);
        const FrameProc proc = s_bookProc[context->bookType];
        uint32_t control = FrameGetChild(m_frameId, BOOK_CHILD_CONTROL);
        // A book of the same type keeps its control. Another type needs another procedure, so the
        // old control is destroyed before its child code is used again.
        if (control && !FrameHasClass(control, proc)) {
            FrameDestroy(control);
            control = 0;
        }
        if (!control) {
            control =
                FrameCreate(m_frameId, BOOK_CONTROL_STYLES, BOOK_CHILD_CONTROL, proc, nullptr, u"");
            FrameUpdateRect(m_frameId);
        }
        FrameSendMessage(control, toggle ? BOOK_CTL_MSG_OPENED : BOOK_CTL_MSG_CHANGED, nullptr,
                         nullptr);
    }

    void ToControl(uint32_t msgId)
    {
        if (const uint32_t control = FrameGetChild(m_frameId, BOOK_CHILD_CONTROL))
            FrameSendMessage(control, msgId, nullptr, nullptr);
    }

    void Notify(const FrameNotifyRec& rec)
    {
        const BookContext* context = BookContextGet();
        switch (rec.notifyId) {
            case BOOK_NOTIFY_CLOSE:
                FrameClose(m_frameId);
                break;
            case BOOK_NOTIFY_REQUEST:
                ItemCliSendItem63(context->itemId);
                break;
            case BOOK_NOTIFY_REMOVE_PAGE:
                // Page n is position n - 1 to the item client: page 3 goes out as 2.
                if (BookRequestPage(rec.param))
                    ItemCliSendItemPage(context->itemId, uint32_t(rec.param - 1), -1, 0xFF);
                break;
            case BOOK_NOTIFY_INSERT_PAGE:
                // BookGetPageItem answers 0 when there is no item to insert, and then nothing is
                // sent.
                if (BookRequestPage(rec.param))
                    if (const uint32_t page = BookGetPageItem(uint32_t(rec.param)))
                        ItemCliSendItemPair64(context->itemId, page, uint8_t(rec.param - 1));
                break;
            default:
                break;
        }
    }
};

} // namespace

int32_t BookProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            UiCtlBoundProc<CBookWindow>(hdr, msg, out);
            return 0;
        case FRAME_MSG_DESTROY:
            // Code that can still run after the context is gone must test BookContextExists first,
            // as the page views do for border, paper and corner.
            BookArtFree();
            BookContextDestroy();
            UiCtlBoundProc<CBookWindow>(hdr, msg, out);
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            if (const uint32_t control = FrameGetChild(hdr->frameId, BOOK_CHILD_CONTROL))
                FrameSetRect(control, FramePoint{0, 0}, FrameRectChangedSize(msg));
            return result;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            if (const uint32_t control = FrameGetChild(hdr->frameId, BOOK_CHILD_CONTROL))
                FrameAnswerMeasure(
                    msg, FrameMeasure(control, FramePoint{rec->maxWidth, rec->maxHeight}));
            return 0;
        }
        case FRAME_MSG_KEY_DOWN:
            if (static_cast<const FrameKeyRec*>(msg)->key == UI_CTL_DLG_CLOSE_KEY) {
                FrameClose(hdr->frameId);
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY:
            UiCtlInstanceOf<CBookWindow>(hdr)->Notify(*static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case BOOK_MSG_OPEN:
            if (msg) {
                const auto* rec = static_cast<const uint32_t*>(msg);
                UiCtlInstanceOf<CBookWindow>(hdr)->Open(rec[0], true, rec[1]);
            }
            return 0;
        case ITEM_UI_MSG_ITEM_PLACED:
            UiCtlInstanceOf<CBookWindow>(hdr)->ToControl(BOOK_CTL_MSG_REFRESH);
            return 0;
        // The item id is the second word here. Another item may have been a page for this book, so
        // the control refreshes instead.
        case ITEM_UI_MSG_ITEM_LEFT:
            if (msg && static_cast<const uint32_t*>(msg)[1] == BookContextGet()->itemId)
                FrameClose(hdr->frameId);
            else
                UiCtlInstanceOf<CBookWindow>(hdr)->ToControl(BOOK_CTL_MSG_REFRESH);
            return 0;
        case ITEM_UI_MSG_F1:
            BookPlayVoice(msg ? *static_cast<const uint32_t*>(msg) : 0);
            FrameClose(hdr->frameId);
            return 0;
        // Here the id is the first word. Open runs without toggle, since the id equals the one
        // shown and a toggle would close the window.
        case ITEM_UI_MSG_ITEM_CHANGED:
            if (msg && *static_cast<const uint32_t*>(msg) == BookContextGet()->itemId)
                UiCtlInstanceOf<CBookWindow>(hdr)->Open(BookContextGet()->itemId, false, 0);
            return 0;
        case PREF_MSG_FLAG_CHANGED:
            if (msg && *static_cast<const uint32_t*>(msg) == UI_CTL_DLG_PREF_NO_CLOSE_KEY)
                UiCtlDlgSetCloseKey(hdr->frameId, true, true);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
