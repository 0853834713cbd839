// The page collection (a grid of page thumbnails that takes page items and
// gives removable pages back to a bag) and the letter.
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/game/tips/gmtipitem.h"
#include "game/ui/uitip.h"
#include "game/ui/game/book/bkart.h"
#include "game/ui/game/book/bkcontext.h"
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/book/bkmain.h"
#include "game/ui/game/inventory/invslot.h"

#include <cmath>

namespace {

// Side of a square cell. The thumb's measured size, the grid's size, the cell positions and the
// dragged picture all derive from it, so they change together.
const float BOOK_THUMB = 64;
const uint32_t BOOK_COLLECTION_COLUMNS = 3;
const uint32_t BOOK_COLLECTION_CHROME = 65;
// The non-zero answer of BookCollectionDropCode; its other answer is 0, for an item that cannot be
// inserted.
const int32_t BOOK_DROP_INSERT = 3;
// Compared with a squared distance, so the threshold is 3 units of travel.
const float BOOK_DRAG_MIN_SQUARED = 9;
// Children.
const uint32_t BOOK_COLLECTION_GRID = 1;
const uint32_t BOOK_THUMB_PICTURE = 3;
const uint32_t BOOK_LETTER_CLOSE = 0;
// Same value as BOOK_LETTER_TEXT without a clash: this is a child code of the letter window, the
// other a child code of the page frame inside it.
const uint32_t BOOK_LETTER_PAGE = 1;
const uint32_t BOOK_LETTER_TEXT = 1;
const float BOOK_LETTER_W = 400;
const float BOOK_LETTER_H = 500;

const uint32_t BOOK_TIP_NAME_FLAGS = 255;

// One cell of the grid. A press on a removable page is only remembered in m_press; the drag starts
// later from OnMouseMove, once the pointer has travelled far enough, so a plain click never starts
// one.
class CBookThumb : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDraw(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnMouseMove(void* msg) override;
    void OnMouseUp(void* msg) override;

    // Page index as BookGetPageInfo takes it, where real pages count from 1. It holds 0 until
    // BOOK_COLLECTION_SLOT_MSG_PAGE delivers the page.
    uint32_t m_page = 0;
    BookPress m_press;
};

// Filled: the page's title; missing with the page item at hand: the item's
// own tooltip; otherwise none.
void BookcollectSetTip(uint32_t frameId, const BookPageInfo& info)
{
    if (info.filled && info.title) {
        size_t chars = 0;
        while (info.title[chars])
            ++chars;
        // The size is in bytes and includes the terminating zero: a title of 4 characters is
        // passed as 5 * 2 = 10 bytes.
        FrameSetTooltip(frameId, 0, UiTipTextProc, const_cast<char16_t*>(info.title),
                        unsigned((chars + 1) * sizeof(char16_t)));
    } else if (!info.filled && info.pageItem) {
        const GmTipItemInfo rec = {info.pageItem, BOOK_TIP_NAME_FLAGS};
        FrameSetTooltip(frameId, 0, GmTipItemInfoProc, const_cast<GmTipItemInfo*>(&rec),
                        sizeof(rec));
    } else {
        // A filled page without a title also ends here, because the item branch takes unfilled
        // pages only.
        FrameClearTooltip(frameId);
    }
}

// The page must be a real one, not the contents page: BookGetPageInfo returns before it looks up a
// definition for that one, and *info.pageDef is read here without a test. The grid keeps to this
// by numbering its thumbs from 1.
void BookcollectFillThumb(uint32_t frameId, CBookThumb* thumb, uint32_t page)
{
    thumb->m_page = page;
    BookPageInfo info;
    BookGetPageInfo(page, &info);
    const uint32_t picture = FrameGetChild(frameId, BOOK_THUMB_PICTURE);
    BookPictureShowPage(picture, *info.pageDef, false, !info.filled);
    // Missing pages stay visible at half opacity, so the player sees which cells are still to be
    // collected.
    FrameSetOpacity(picture, info.filled ? 1 : 0.5f);
    BookcollectSetTip(frameId, info);
}

void BookcollectBeginDrag(uint32_t frameId, CBookThumb* thumb)
{
    // Ending the press before the drag begins makes BookPressMoved fail for later moves, so one
    // press starts at most one drag.
    thumb->m_press.pressed = false;
    BookPageInfo info;
    BookGetPageInfo(thumb->m_page, &info);
    const uint32_t drag =
        FrameCreateDragFrame(0, BookPictureProc, nullptr, FramePoint{BOOK_THUMB, BOOK_THUMB},
                             FramePoint{BOOK_THUMB / 2, BOOK_THUMB / 2});
    // Without a drag frame only the picture is skipped; the drag itself still begins below.
    if (drag)
        BookPictureShowPage(drag, *info.pageDef, false, false);
    // The drag record counts pages from 0 while m_page counts from 1, so the thumb of page 5 sends
    // 4. The book's item id goes along to tell which book the page belongs to.
    const InvSlotPageRec page{BookContextGet()->itemId, thumb->m_page - 1};
    FrameDragBegin(frameId, 0, 0, INV_DRAG_PAGE, &page, sizeof(page));
}

} // namespace

// Only button 0 on something draggable arms the press; any other press leaves the record
// untouched. The position kept here is the fixed point that BookPressMoved measures from.
void BookPressDown(BookPress* press, const FrameMouseRec* mouse, bool draggable)
{
    if (mouse && mouse->button == 0 && draggable) {
        press->pressed = true;
        press->at = FramePoint{mouse->x, mouse->y};
    }
}

// True once an armed press has moved at least 3 units in a straight line from where it began.
// Comparing squares avoids a square root: from (10, 10) to (12, 12) gives 4 + 4 = 8, which is too
// little, while (13, 10) gives 9 and is enough.
bool BookPressMoved(const BookPress* press, const FrameMouseRec* mouse)
{
    if (!mouse || !press->pressed)
        return false;
    const float dx = mouse->x - press->at.x, dy = mouse->y - press->at.y;
    return dx * dx + dy * dy >= BOOK_DRAG_MIN_SQUARED;
}

// Passes the cursor a plain yes or no, so any non-zero result counts as a yes.
void BookDragFeedback(uint32_t frameId, const FrameDragRec* drag)
{
    if (drag)
        GmCursorDragMove(frameId, drag->resultValue != 0);
}

void BookDragEnd(uint32_t frameId)
{
    FrameDestroyDragFrame();
    FrameClearCursor(frameId);
}

// Returns 0 for a missing record, for a drag of another kind and for a drag without data. Callers
// treat 0 as no item, and checking the kind first matters because the data is read as an item id
// only for INV_DRAG_ITEM.
uint32_t BookDraggedItem(const FrameDragRec* drag)
{
    return drag && drag->kind == INV_DRAG_ITEM && drag->data
               ? *static_cast<const uint32_t*>(drag->data)
               : 0;
}

// The count includes the contents page, which gets no thumb, so one is taken off before rounding
// up to whole rows. A count of 8 leaves 7 thumbs: (7 + 2) / 3 = 3 rows. Counts of 0 and 1 are
// handled apart, which also keeps the unsigned subtraction from wrapping at 0.
uint32_t BookCollectionRows(uint32_t pageCount)
{
    return pageCount > 1 ? (pageCount - 1 + BOOK_COLLECTION_COLUMNS - 1) / BOOK_COLLECTION_COLUMNS
                         : 0;
}

// The cell number k counts from 0. Vertical positions grow upwards, so rows are subtracted from
// the list height to fill from the top. With a height of 192, k = 4 is row 1, column 1, and lands
// at x = 64, y = 192 - 128 = 64.
FramePoint BookCollectionCell(uint32_t k, float listHeight)
{
    const uint32_t row = k / BOOK_COLLECTION_COLUMNS;
    return FramePoint{float(k % BOOK_COLLECTION_COLUMNS) * BOOK_THUMB,
                      listHeight - float(row + 1) * BOOK_THUMB};
}

// Accepts an item only if it is a page of the open book and that page is still missing.
// BookPageOfItem gives -1 for a foreign item, and an item id of 0 takes the same value without a
// lookup.
int32_t BookCollectionDropCode(uint32_t itemId)
{
    const int32_t page = itemId ? BookPageOfItem(itemId) : -1;
    return page > 0 && !BookIsPageFilled(uint32_t(page)) ? BOOK_DROP_INSERT : 0;
}

void CBookThumb::OnCreate(void* /*msg*/)
{
    const uint32_t picture =
        FrameCreate(m_frameId, 0, BOOK_THUMB_PICTURE, BookPictureProc, nullptr, u"Picture");
    FrameSetDepth(picture, 1);
}

void CBookThumb::OnDraw(void* /*msg*/)
{
    KeepFromBase();
}

void CBookThumb::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{BOOK_THUMB, BOOK_THUMB});
    KeepFromBase();
}

void CBookThumb::OnMouseDown(void* msg)
{
    BookPageInfo info;
    BookGetPageInfo(m_page, &info);
    // Draggable means the page is in the book and its definition carries the removable flag. The
    // definition is tested first because the contents page has none.
    BookPressDown(&m_press, static_cast<const FrameMouseRec*>(msg),
                  info.filled && info.pageDef && (info.pageDef->flags & BOOK_PAGE_FLAG_REMOVABLE));
    KeepFromBase();
}

void CBookThumb::OnMouseMove(void* msg)
{
    // The page state is read again here, since the context may have been filled anew between the
    // press and this move.
    if (BookPressMoved(&m_press, static_cast<const FrameMouseRec*>(msg)) &&
        BookIsPageFilled(m_page))
        BookcollectBeginDrag(m_frameId, this);
    KeepFromBase();
}

void CBookThumb::OnMouseUp(void* /*msg*/)
{
    // Without this, moving the pointer after the button is up would still count as dragging from
    // the old press point.
    m_press.pressed = false;
    KeepFromBase();
}

// Wraps the bound CBookThumb procedure: layout, drag progress and the page message are handled
// here, and everything else goes on to the instance.
int32_t BookCollectionSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            UiCtlFitChild(hdr->frameId, BOOK_THUMB_PICTURE, msg);
            return result;
        }
        case FRAME_MSG_DRAG_MOVE:
            BookDragFeedback(hdr->frameId, static_cast<const FrameDragRec*>(msg));
            return 0;
        case FRAME_MSG_DRAG_END:
            BookDragEnd(hdr->frameId);
            return 0;
        case BOOK_COLLECTION_SLOT_MSG_PAGE:
            // The page number itself travels in the message pointer; it is not an address and must
            // not be dereferenced.
            BookcollectFillThumb(hdr->frameId, UiCtlInstanceOf<CBookThumb>(hdr),
                                 uint32_t(uintptr_t(msg)));
            return 0;
        default:
            return UiCtlBoundProc<CBookThumb>(hdr, msg, out);
    }
}

// The grid: thumbnails of pages 1 to the last, three to a row from the top.
int32_t BookCollectionGridProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_MEASURE: {
            // A measure with no context yet gives a height of 0, where BookContextGet would
            // assert.
            const uint32_t count = BookContextExists() ? BookContextGet()->bookDef.pageCount : 0;
            FrameAnswerMeasure(msg, FramePoint{BOOK_COLLECTION_COLUMNS * BOOK_THUMB,
                                               float(BookCollectionRows(count)) * BOOK_THUMB});
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const float height = FrameRectChangedSize(msg).y;
            // Walks every page number a book may have and skips those without a child, so the
            // layout works from the thumbs that exist and needs no book context. Child codes start
            // at 1 and cells at 0, hence page - 1.
            for (uint32_t page = 1; page <= BOOK_PAGE_DEFS_MAX; ++page)
                if (const uint32_t thumb = FrameGetChild(hdr->frameId, page))
                    FrameSetRect(thumb, BookCollectionCell(page - 1, height),
                                 FramePoint{BOOK_THUMB, BOOK_THUMB});
            return result;
        }
        case BOOK_COLLECTION_GRID_MSG_FILL: {
            // The thumbs are rebuilt from nothing on each fill, as the number of pages can differ
            // from the last one. Their CBookThumb state, including a pending press, is not carried
            // over.
            FrameDestroyChildren(hdr->frameId);
            const uint32_t count = BookContextGet()->bookDef.pageCount;
            // Starting at 1 skips the contents page: a count of 8 creates thumbs 1 to 7. The page
            // doubles as the child code, which the layout above relies on to find each thumb.
            for (uint32_t page = 1; page < count; ++page) {
                const uint32_t thumb =
                    FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_RELAYOUT,
                                page, BookCollectionSlotProc, nullptr, u"Thumb");
                FrameSendMessage(thumb, BOOK_COLLECTION_SLOT_MSG_PAGE,
                                 reinterpret_cast<void*>(uintptr_t(page)), nullptr);
            }
            FrameUpdateRect(hdr->frameId);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t BookCollectionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_RELAYOUT,
                        BOOK_COLLECTION_GRID, BookCollectionGridProc, nullptr, u"Grid");
            FrameSubclass(hdr->frameId, UiCtlDlgProc, BOOK_COLLECTION_CHROME);
            FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
            BookArtLoad(BOOK_TYPE_COLLECTION);
            return result;
        }
        case FRAME_MSG_CLOSE:
            // Answers the close message with 1 and tells the parent, leaving it to the parent to
            // act; nothing is destroyed here.
            FrameAnswerValue<uint32_t>(out, 1);
            FrameNotifyParent(hdr->frameId, BOOK_NOTIFY_CLOSE, 0, 0);
            return 0;
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{256, 256});
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            FrameRect margins = FrameRectChangedClient(msg);
            FramePlace(FrameGetChild(hdr->frameId, BOOK_COLLECTION_GRID), FRAME_MARGINS_CENTER,
                       &margins);
            return result;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            // The answer goes out through the record's result pointer, which may be null.
            if (drag && drag->result)
                *drag->result = BookCollectionDropCode(BookDraggedItem(drag));
            return 0;
        }
        case FRAME_MSG_DROP: {
            const uint32_t item = BookDraggedItem(static_cast<const FrameDragRec*>(msg));
            const int32_t page = item ? BookPageOfItem(item) : -1;
            // The parent receives the page index rather than the item. An item that is not a page
            // of the open book gives -1 and sends nothing.
            if (page > 0)
                FrameNotifyParent(hdr->frameId, BOOK_NOTIFY_INSERT_PAGE, uintptr_t(page), 0);
            return 0;
        }
        // All three messages rebuild the whole grid. The context must exist by then, because the
        // fill reads the page count through BookContextGet.
        case BOOK_CTL_MSG_OPENED:
        case BOOK_CTL_MSG_CHANGED:
        case BOOK_CTL_MSG_REFRESH: {
            const uint32_t grid = FrameGetChild(hdr->frameId, BOOK_COLLECTION_GRID);
            FrameEnable(grid, 1);
            FrameSendMessage(grid, BOOK_COLLECTION_GRID_MSG_FILL, nullptr, nullptr);
            FrameUpdateRect(hdr->frameId);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t BookLetterPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            BookViewCreate(hdr->frameId, FRAME_STYLE_PARENT_QUEUE | CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                           BOOK_LETTER_TEXT, 0, BookTextMarkupProc, u"Text");
            return result;
        }
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The letter background is drawn only when bit 0 of the invalid layers is set, so
            // rebuilding other layers does not draw it again.
            if (built->invalidLayers & 1)
                BookArtDraw(hdr->frameId, built->frameRect, BOOK_ART_LETTER, BOOK_LETTER_W,
                            BOOK_LETTER_H, 0);
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const FramePoint size = FrameRectChangedSize(msg);
            // The edges are taken from the current size: at 400 by 500 the record becomes 30, 80,
            // 370, 420.
            FrameRect margins{30, 80, size.x - 30, size.y - 80};
            FramePlace(FrameGetChild(hdr->frameId, BOOK_LETTER_TEXT),
                       FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &margins);
            return result;
        }
        // The page index arrives in the message pointer, as with the thumbs. The body is shown
        // whether or not the page is filled, since only info.body is tested.
        case BOOK_PAGE_MSG_FILL: {
            BookPageInfo info;
            BookGetPageInfo(uint32_t(uintptr_t(msg)), &info);
            const uint32_t text = FrameGetChild(hdr->frameId, BOOK_LETTER_TEXT);
            if (info.body)
                CtlTextMlSetCoded(text, info.body);
            // A page without a body hides the text frame, so the text set for an earlier page does
            // not stay on screen.
            FrameShow(text, info.body != nullptr);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t BookLetterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            FrameCreate(hdr->frameId, BOOK_BUTTON_STYLE_CLOSE, BOOK_LETTER_CLOSE, BookButtonProc,
                        nullptr, u"Close");
            // The page frame is later given the whole window and so overlaps the close button; its
            // depth is set explicitly for that reason.
            FrameSetDepth(FrameCreate(hdr->frameId, 0, BOOK_LETTER_PAGE, BookLetterPageProc,
                                      nullptr, u"Letter"),
                          -1);
            BookArtLoad(BOOK_TYPE_LETTER);
            return result;
        }
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{BOOK_LETTER_W, BOOK_LETTER_H});
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            FrameSetRect(FrameGetChild(hdr->frameId, BOOK_LETTER_PAGE), FramePoint{0, 0},
                         FrameRectChangedSize(msg));
            FrameSetRect(FrameGetChild(hdr->frameId, BOOK_LETTER_CLOSE), FramePoint{391, 450},
                         FramePoint{64, 36});
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Both the child code and the notification id must match, so other notifications end
            // here without reaching the parent.
            if (rec->childCode == BOOK_LETTER_CLOSE && rec->notifyId == BOOK_BUTTON_NOTIFY_CLICKED)
                FrameNotifyParent(hdr->frameId, BOOK_NOTIFY_CLOSE, 0, 0);
            return 0;
        }
        // A letter shows page 1 only, its first real page. The number is sent as the message
        // pointer, and the page frame looks up the text from the current context.
        case BOOK_CTL_MSG_OPENED:
        case BOOK_CTL_MSG_CHANGED:
            FrameSendMessage(FrameGetChild(hdr->frameId, BOOK_LETTER_PAGE), BOOK_PAGE_MSG_FILL,
                             reinterpret_cast<void*>(uintptr_t(1)), nullptr);
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
