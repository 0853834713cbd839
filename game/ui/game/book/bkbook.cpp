// The two-page book control, its sheets, page holders and fold strips.
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/bkart.h"
#include "game/ui/game/book/bkcontext.h"
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/book/bkmain.h"
#include "game/ui/game/book/bkturn.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <cmath>

namespace {

const float BOOK_CLOSE_X = 506;
// Negative, so the contents button stands outside the book, left of its edge.
const float BOOK_CONTENTS_X = -58;
// Measured down from the book's top, while frame coordinates run up. BookSpreadProc converts it to
// the button's lower edge, 380 + 36 = 416 below the top.
const float BOOK_BUTTON_Y = 380;
const float BOOK_BUTTON_W = 64;
const float BOOK_BUTTON_H = 36;
const uint32_t BOOK_CURSOR_ART = 0x20E1C;
const uint32_t BOOK_SPREAD_MSG_GET_TURN = 79;

// While null, the time comes from TimeGetMs.
BookClock s_bookClock = nullptr;

// Press and Release both take their time from here, so the two ends of a click or drag are
// measured by the same clock.
uint32_t BookbookNow()
{
    return s_bookClock ? s_bookClock() : TimeGetMs();
}

// Shows the book with two sheets: one lies at rest with the front spread while the other carries
// the spread being turned. m_turn holds the state of the turn, fed by the mouse and by TurnTo.
// Update advances it, decides which sheet plays which part, and sends the sheets their page and
// placement. Either sheet can take either part, so a page already filled need not be built again
// when a turn ends.
class CBookSpread : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        FrameCreate(m_frameId, 0, BOOK_SPREAD_SHEET_0, BookSheetProc, nullptr, u"Sheet0");
        FrameCreate(m_frameId, 0, BOOK_SPREAD_SHEET_1, BookSheetProc, nullptr, u"Sheet1");
        // Depth 1 sets the buttons apart from the sheets, which Update puts at 0 and -1.
        FrameSetDepth(FrameCreate(m_frameId, BOOK_BUTTON_STYLE_CLOSE, BOOK_SPREAD_CLOSE,
                                  BookButtonProc, nullptr, u"Close"),
                      1);
        FrameSetDepth(FrameCreate(m_frameId, BOOK_BUTTON_STYLE_CONTENTS, BOOK_SPREAD_CONTENTS,
                                  BookButtonProc, nullptr, u"Contents"),
                      1);
        // The time message drives Update; without it a turn would not advance by itself.
        FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
        GmCursorArt(m_frameId, BOOK_CURSOR_ART, GrPos{7, 14});
        BookArtLoad(BOOK_TYPE_SPREAD);
    }

    // With jump the book opens at spread 0, the contents, without an animation. Otherwise the
    // reader stays at the current spread unless it, or the one being turned to, no longer exists.
    void Opened(bool jump)
    {
        // The count is set before any Turn, so the turn works with the new book's size.
        m_turn.m_pageCount = int32_t(BookContextGet()->bookDef.pageCount);
        if (jump) {
            m_turn.Turn(0, true);
            // A step of zero time brings the sheets in line with the new spread at once instead of
            // at the next time message. In the other branch a reader at spread 9 of a book cut to
            // 6 pages lands on min(9, 5) = 5.
            Update(0);
        } else if (m_turn.m_pageFront >= m_turn.m_pageCount ||
                   m_turn.m_pageTarget >= m_turn.m_pageCount) {
            // The book lost pages under the spread shown or turned to.
            m_turn.Turn(std::min(m_turn.m_pageFront, m_turn.m_pageCount - 1), true);
            Update(0);
        }
        // Needed even after Update, which sends a page only to a sheet whose number changed, while
        // the contents behind the same number may be new.
        Refresh();
    }

    void Refresh()
    {
        // The page number itself travels in the pointer argument. The signed cast lets -1, no
        // page, arrive intact.
        for (int s = 0; s < 2; ++s)
            FrameSendMessage(FrameGetChild(m_frameId, uint32_t(s)), BOOK_SHEET_MSG_SHOW,
                             reinterpret_cast<void*>(intptr_t(m_sheetPage[s])), nullptr);
    }

    void Update(float dt)
    {
        // Without a book there is nothing to show, and the turn is not advanced either.
        if (!BookContextExists() || BookContextGet()->book == ITEM_BOOKS)
            return;
        m_turn.Step(dt);
        PlaySounds();
        // Read only after Step, which may have changed both pages.
        const int32_t next = m_turn.nextPage;
        const int32_t front = m_turn.m_pageFront;
        // Each part first looks for a sheet that already holds its page. With sheets {3, 4}, front
        // 3 and next 4, sheet 1 turns and sheet 0 rests, and neither is refilled. A negative next
        // is not matched, since an empty sheet holds -1 too.
        int turning = m_sheetPage[0] == next && next >= 0   ? 0
                      : m_sheetPage[1] == next && next >= 0 ? 1
                                                            : -1;
        int resting = m_sheetPage[0] == front ? 0 : m_sheetPage[1] == front ? 1 : -1;
        // Both are equal when no sheet matched or when next and front are the same page. The
        // resting part then keeps its match, if there is one, and the turning part takes what is
        // left.
        if (turning == resting)
            turning = -1;
        // Parts without a match get the free sheet. With sheets {3, 4}, front 4 and next 5, only
        // resting is found, as 1; turning becomes 0, and sheet 0 is filled with page 5.
        if (turning < 0 && resting < 0) {
            turning = 0;
            resting = 1;
        } else if (turning < 0) {
            turning = 1 - resting;
        } else if (resting < 0) {
            resting = 1 - turning;
        }
        ASSERT_MSG(turning != resting, "sheetCodeFront != sheetCodeBack");
        const int32_t pages[2] = {turning == 0 ? next : front, turning == 1 ? next : front};
        for (int s = 0; s < 2; ++s) {
            const uint32_t sheet = FrameGetChild(m_frameId, uint32_t(s));
            // Showing a page refills its holders, so it is done only when the number changes and
            // not at each time step.
            if (m_sheetPage[s] != pages[s]) {
                m_sheetPage[s] = pages[s];
                FrameSendMessage(sheet, BOOK_SHEET_MSG_SHOW,
                                 reinterpret_cast<void*>(intptr_t(pages[s])), nullptr);
            }
            const bool rest = s == resting;
            FrameSetDepth(sheet, rest ? -1 : 0);
            // Sent after the page, because the sheet chooses which holders to place by the page it
            // shows.
            BookSheetPlaceRec place{m_turn.x, rest ? 1u : 0u, m_turn.side};
            FrameSendMessage(sheet, BOOK_SHEET_MSG_PLACE, &place, nullptr);
        }
    }

    void PlaySounds()
    {
        for (unsigned i = 0; i < m_turn.soundCount; ++i)
            UiPlaySoundFile(m_turn.sounds[i]);
        // Emptying the queue keeps each sound from being played again by the next call.
        m_turn.soundCount = 0;
    }

    // A spread asked for by a control: one of the book's, else dropped.
    void TurnTo(uintptr_t page)
    {
        // The comparison is unsigned, so a negative number carried in the parameter turns into a
        // huge one and is dropped as well.
        if (page >= uintptr_t(m_turn.m_pageCount)) {
            LOG_AT(2, "Book: turn to spread %u of %d dropped", unsigned(page), m_turn.m_pageCount);
            return;
        }
        m_turn.TurnLimited(int32_t(page));
        // Starting the turn may queue sounds; playing them here spares them the wait for the next
        // Update.
        PlaySounds();
    }

    // Acts on what the buttons and sheets report. Turns are carried out here, while closing,
    // requesting, inserting and removing are passed up to the parent.
    void Notify(const FrameNotifyRec& rec)
    {
        if (rec.childCode == BOOK_SPREAD_CLOSE) {
            if (rec.notifyId == BOOK_BUTTON_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, BOOK_NOTIFY_CLOSE, 0, 0);
            return;
        }
        if (rec.childCode == BOOK_SPREAD_CONTENTS) {
            if (rec.notifyId == BOOK_BUTTON_NOTIFY_CLICKED)
                TurnTo(BOOK_PAGE_INDEX_TOC);
            return;
        }
        // From here on the child code is 0 or 1 and serves as the index into m_sheetPage.
        if (rec.childCode > BOOK_SPREAD_SHEET_1)
            return;
        switch (rec.notifyId) {
            case BOOK_SHEET_NOTIFY_REQUEST:
                FrameNotifyParent(m_frameId, BOOK_NOTIFY_REQUEST, 0, 0);
                break;
            case BOOK_SHEET_NOTIFY_INSERT:
            case BOOK_SHEET_NOTIFY_TOC_INSERT:
                FrameNotifyParent(m_frameId, BOOK_NOTIFY_INSERT_PAGE, rec.param, 0);
                break;
            case BOOK_SHEET_NOTIFY_REMOVE:
                // Spread 0 is the contents and -1 an empty sheet, and neither can be removed. The
                // number sent is the page held by the sheet that asked.
                if (m_sheetPage[rec.childCode] > 0)
                    FrameNotifyParent(m_frameId, BOOK_NOTIFY_REMOVE_PAGE,
                                      uintptr_t(m_sheetPage[rec.childCode]), 0);
                break;
            case BOOK_SHEET_NOTIFY_TURN:
                TurnTo(rec.param);
                break;
            default:
                break;
        }
    }

    BookTurn m_turn;
    // The page each sheet was last told to show, -1 for none. Update alone changes it, so it stays
    // in step with the messages sent.
    int32_t m_sheetPage[2] = {-1, -1};
};

// One leaf of the book, holding either the contents pair or a left and right page, each in a
// holder frame, along with two fold strips. Show decides what the holders contain and Place where
// they lie. The last placement is remembered so that Show can apply it to holders it has just
// created.
class CBookSheet : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        for (uint32_t code : {BOOK_SHEET_FOLD_BEFORE, BOOK_SHEET_FOLD_AFTER}) {
            const uint32_t art =
                code == BOOK_SHEET_FOLD_BEFORE ? BOOK_ART_FOLD_BEFORE : BOOK_ART_FOLD_AFTER;
            const uint32_t strip =
                FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, code, BookFoldProc, nullptr, u"Fold");
            // The art's index is kept as the strip's user data, from which BookFoldProc learns
            // what to draw.
            FrameSetUserData(strip, art);
            FrameSetDepth(strip, 1);
        }
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    }

    // Finds the holder or creates it with its page inside. An existing holder is reused as it is,
    // so going from page 3 to page 4 only sends a new fill.
    uint32_t Holder(uint32_t code, FrameProc proc)
    {
        uint32_t holder = FrameGetChild(m_frameId, code);
        if (!holder) {
            holder = FrameCreate(m_frameId, 0, code, BookPageHolderProc, nullptr, u"Holder");
            BookHostRec host{0, proc, nullptr};
            FrameSendMessage(holder, BOOK_HOLDER_MSG_HOST, &host, nullptr);
        }
        return holder;
    }

    // Destroys those of the children that exist; codes without a frame are skipped.
    void Drop(std::initializer_list<uint32_t> codes)
    {
        for (uint32_t code : codes)
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FrameDestroy(child);
    }

    // A negative page empties the sheet, 0 is the contents, and anything above is a book page. The
    // holders of the other kind are dropped first, so the two kinds are never present together.
    void Show(int32_t page)
    {
        m_page = page;
        if (page < 0) {
            Drop({BOOK_SHEET_LEFT, BOOK_SHEET_RIGHT, BOOK_SHEET_TOC_LEFT, BOOK_SHEET_TOC_RIGHT});
        } else if (page == 0) {
            Drop({BOOK_SHEET_LEFT, BOOK_SHEET_RIGHT});
            const uint32_t count = BookContextGet()->bookDef.pageCount;
            BookTocRange left = BookTocLeftRange(count);
            BookTocRange right = BookTocRightRange(count);
            FrameSendMessage(Holder(BOOK_SHEET_TOC_LEFT, BookTocPageProc), BOOK_PAGE_MSG_FILL,
                             &left, nullptr);
            FrameSendMessage(Holder(BOOK_SHEET_TOC_RIGHT, BookTocPageProc), BOOK_PAGE_MSG_FILL,
                             &right, nullptr);
        } else {
            Drop({BOOK_SHEET_TOC_LEFT, BOOK_SHEET_TOC_RIGHT});
            void* n = reinterpret_cast<void*>(uintptr_t(page));
            FrameSendMessage(Holder(BOOK_SHEET_LEFT, BookLeftPageProc), BOOK_PAGE_MSG_FILL, n,
                             nullptr);
            FrameSendMessage(Holder(BOOK_SHEET_RIGHT, BookRightPageProc), BOOK_PAGE_MSG_FILL, n,
                             nullptr);
        }
        FrameInvalidate(m_frameId);
        // Holders created above have no position yet, so the last placement is repeated. Before
        // the first Place there is nothing to repeat.
        if (m_placed)
            Place(m_place);
    }

    void Place(const BookSheetPlaceRec& rec)
    {
        // Remembered before the early return below, so a placement received while the sheet is
        // empty still applies to the next page shown.
        m_place = rec;
        m_placed = true;
        const bool toc = m_page == 0;
        const uint32_t left = FrameGetChild(m_frameId, toc ? BOOK_SHEET_TOC_LEFT : BOOK_SHEET_LEFT);
        const uint32_t right =
            FrameGetChild(m_frameId, toc ? BOOK_SHEET_TOC_RIGHT : BOOK_SHEET_RIGHT);
        const uint32_t before = FrameGetChild(m_frameId, BOOK_SHEET_FOLD_BEFORE);
        const uint32_t after = FrameGetChild(m_frameId, BOOK_SHEET_FOLD_AFTER);
        // An emptied sheet has no holders and nothing to lay out.
        if (!left || !right)
            return;
        const BookLeaf leaf = BookLeafPlace(rec.x, rec.resting != 0, rec.side);
        const bool forward = rec.side == BOOK_SIDE_FORWARD;
        // Before the fold lies the left part on forward turns, the right one
        // on backward turns.
        const uint32_t stripBefore = forward ? before : after;
        const uint32_t stripAfter = forward ? after : before;
        if (leaf.hidden) {
            for (uint32_t f : {left, right, before, after})
                FrameShow(f, 0);
            return;
        }
        FrameShow(left, leaf.leftShown);
        FrameShow(right, leaf.rightShown);
        const float w = std::round(leaf.width);
        if (leaf.leftShown) {
            FrameSetRect(left, FramePoint{std::round(leaf.leftX) + 0.5f, 0},
                         FramePoint{w, BOOK_HEIGHT});
            FrameSetScrollOrigin(left, FramePoint{0, 0});
        }
        if (leaf.rightShown) {
            // The holder may be narrower than a page, but the page inside keeps its full width.
            // The scroll origin therefore selects which slice of it is seen.
            FrameSetRect(right, FramePoint{std::round(leaf.rightX), 0}, FramePoint{w, BOOK_HEIGHT});
            FrameSetScrollOrigin(right, FramePoint{leaf.contentShift, 0});
        }
        // The shading belongs to a turning leaf, so a sheet at rest shows no strips.
        const bool strips = !rec.resting;
        FrameShow(stripBefore, strips && leaf.leftShown);
        FrameShow(stripAfter, strips && leaf.rightShown);
        if (!strips || (!leaf.leftShown && !leaf.rightShown))
            return;
        // The fold lies at the left edge of the right part, and the strips meet there with an
        // overlap of one unit. For f = 300 and v = 40 they cover 260.5 to 300.5 and 299.5 to
        // 339.5.
        const float f = std::round(leaf.rightX);
        const float v = leaf.stripWidth;
        FrameSetRect(stripBefore, FramePoint{f - v + 0.5f, 0}, FramePoint{v, BOOK_HEIGHT});
        FrameSetRect(stripAfter, FramePoint{f - 0.5f, 0}, FramePoint{v, BOOK_HEIGHT});
        for (uint32_t strip : {stripBefore, stripAfter}) {
            FrameSendMessage(strip, BOOK_FOLD_MSG_MIRROR,
                             reinterpret_cast<void*>(uintptr_t(forward)), nullptr);
            // BookFoldProc redraws only when its mirror flag changes. The flag is shared by both
            // sheets, so a change made through the other sheet's strip would go unnoticed here
            // without this call.
            FrameInvalidateContent(strip);
            FrameSetOpacity(strip, leaf.opacity);
        }
    }

    int32_t m_page = -1;
    // False until the first Place; m_place holds nothing usable before that.
    bool m_placed = false;
    BookSheetPlaceRec m_place{};
};

// The mirror flag of each fold strip kind, shared by both sheets.
bool s_foldMirror[2] = {};

int32_t BookbookMeasured(const FrameMsgHdr* hdr, void* msg, void* out, float w, float h)
{
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        FrameAnswerMeasure(msg, FramePoint{w, h});
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

// Passing null goes back to the system time.
void BookSetClock(BookClock clock)
{
    s_bookClock = clock;
}

const BookTurn* BookSpreadGetTurn(uint32_t frameId)
{
    // Other frame classes may give the message number another meaning, so the class is checked
    // before asking. The pointer returned leads into the live spread and is good only as long as
    // that frame exists.
    if (!frameId || !FrameHasClass(frameId, BookSpreadProc))
        return nullptr;
    return FrameAsk<const BookTurn*>(frameId, BOOK_SPREAD_MSG_GET_TURN);
}

int32_t BookSpreadProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            return UiCtlBoundProc<CBookSpread>(hdr, msg, out);
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            for (uint32_t code : {BOOK_SPREAD_SHEET_0, BOOK_SPREAD_SHEET_1})
                FrameSetRect(FrameGetChild(hdr->frameId, code), FramePoint{0, 0},
                             FramePoint{BOOK_WIDTH, BOOK_HEIGHT});
            // Vertical axis up: the buttons hang below the book's top.
            const float y = BOOK_HEIGHT - BOOK_BUTTON_Y - BOOK_BUTTON_H;
            FrameSetRect(FrameGetChild(hdr->frameId, BOOK_SPREAD_CLOSE),
                         FramePoint{BOOK_CLOSE_X, y}, FramePoint{BOOK_BUTTON_W, BOOK_BUTTON_H});
            FrameSetRect(FrameGetChild(hdr->frameId, BOOK_SPREAD_CONTENTS),
                         FramePoint{BOOK_CONTENTS_X, y}, FramePoint{BOOK_BUTTON_W, BOOK_BUTTON_H});
            return result;
        }
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{BOOK_WIDTH, BOOK_HEIGHT});
            return 0;
        case FRAME_MSG_TIME:
            // The elapsed time is the first float of the message; a message without data counts as
            // no time passed.
            UiCtlInstanceOf<CBookSpread>(hdr)->Update(msg ? static_cast<const float*>(msg)[0] : 0);
            return 0;
        case FRAME_MSG_BUTTON_DOWN: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            if (rec && rec->button == 0) {
                CBookSpread* spread = UiCtlInstanceOf<CBookSpread>(hdr);
                // The turn takes y counted down from the book's top, while the mouse record counts
                // up, hence the subtraction. Update(0) then shows the effect at once, and the base
                // still receives the message.
                spread->m_turn.Press(rec->x, BOOK_HEIGHT - rec->y, BookbookNow());
                spread->Update(0);
            }
            break;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // Only movement with the button of bit 0 held counts as a drag. The sheets follow at
            // the next Update.
            if (rec && (rec->buttonState & 1))
                UiCtlInstanceOf<CBookSpread>(hdr)->m_turn.Move(rec->x);
            break;
        }
        case FRAME_MSG_BUTTON_UP: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            if (rec && rec->button == 0) {
                CBookSpread* spread = UiCtlInstanceOf<CBookSpread>(hdr);
                spread->m_turn.Release(rec->x, BOOK_HEIGHT - rec->y, BookbookNow());
                // Sounds queued by the release are played now, while the remaining movement is
                // left to the time messages.
                spread->PlaySounds();
            }
            break;
        }
        case FRAME_MSG_NOTIFY:
            UiCtlInstanceOf<CBookSpread>(hdr)->Notify(*static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case BOOK_CTL_MSG_OPENED:
            UiCtlInstanceOf<CBookSpread>(hdr)->Opened(true);
            return 0;
        case BOOK_CTL_MSG_CHANGED:
            UiCtlInstanceOf<CBookSpread>(hdr)->Opened(false);
            return 0;
        case BOOK_CTL_MSG_REFRESH:
            UiCtlInstanceOf<CBookSpread>(hdr)->Refresh();
            return 0;
        case BOOK_SPREAD_MSG_GET_TURN:
            *static_cast<const BookTurn**>(out) = &UiCtlInstanceOf<CBookSpread>(hdr)->m_turn;
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t BookSheetProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            return UiCtlBoundProc<CBookSheet>(hdr, msg, out);
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{BOOK_WIDTH, BOOK_HEIGHT});
            return 0;
        // The sheet paints nothing of its own; what is seen comes from its holders and strips.
        case FRAME_MSG_DRAW:
            return 0;
        case BOOK_SHEET_MSG_PLACE:
            if (msg)
                UiCtlInstanceOf<CBookSheet>(hdr)->Place(
                    *static_cast<const BookSheetPlaceRec*>(msg));
            return 0;
        case BOOK_SHEET_MSG_SHOW:
            // The argument is the page number itself, so null is valid here and means page 0, the
            // contents.
            UiCtlInstanceOf<CBookSheet>(hdr)->Show(int32_t(intptr_t(msg)));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            const bool toc =
                rec->childCode == BOOK_SHEET_TOC_LEFT || rec->childCode == BOOK_SHEET_TOC_RIGHT;
            const bool page =
                rec->childCode == BOOK_SHEET_LEFT || rec->childCode == BOOK_SHEET_RIGHT;
            // Notifications are translated by the kind of child they come from, since the insert
            // code is shared by contents and ordinary pages. An id still 0 at the end means the
            // notification goes no further.
            uint32_t id = 0;
            if (toc && rec->notifyId == BOOK_PAGE_NOTIFY_INSERT)
                id = BOOK_SHEET_NOTIFY_TOC_INSERT;
            else if (toc && rec->notifyId == BOOK_TOC_NOTIFY_TURN)
                id = BOOK_SHEET_NOTIFY_TURN;
            else if (page && rec->notifyId == BOOK_PAGE_NOTIFY_INSERT)
                id = BOOK_SHEET_NOTIFY_INSERT;
            else if (page && rec->notifyId == BOOK_PAGE_NOTIFY_REQUEST)
                id = BOOK_SHEET_NOTIFY_REQUEST;
            else if (page && rec->notifyId == BOOK_PAGE_NOTIFY_REMOVE)
                id = BOOK_SHEET_NOTIFY_REMOVE;
            if (id)
                FrameNotifyParent(hdr->frameId, id, rec->param, 0);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// A frame of variable width around a page of fixed size. It stands between sheet and page, passing
// custom messages down and the page's own notifications up.
int32_t BookPageHolderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            FrameSetScrollOrigin(hdr->frameId, FramePoint{0, 0});
            FrameSetMouseFlags(hdr->frameId, 0, UI_CTL_MOUSE_ALL);
            return result;
        }
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // The page keeps its full width whatever the holder's, so a narrowing holder cuts it
            // off instead of making it lay itself out again.
            if (const uint32_t hosted = FrameGetChild(hdr->frameId, 0))
                FrameSetRect(hosted, FramePoint{0, 0}, FramePoint{BOOK_PAGE_WIDTH, BOOK_HEIGHT});
            return result;
        }
        case BOOK_HOLDER_MSG_HOST: {
            // The old page has to go first, because the new one takes the same child code 0. A
            // record without a procedure just empties the holder.
            if (const uint32_t hosted = FrameGetChild(hdr->frameId, 0))
                FrameDestroy(hosted);
            const auto* rec = static_cast<const BookHostRec*>(msg);
            if (rec && rec->proc) {
                const uint32_t hosted =
                    FrameCreate(hdr->frameId, rec->styles, 0, rec->proc, rec->createParam, u"Page");
                FrameSetRect(hosted, FramePoint{0, 0}, FramePoint{BOOK_PAGE_WIDTH, BOOK_HEIGHT});
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Codes up to this one stay here; the page's own codes above it reach the sheet with
            // their parameter and data.
            if (rec->notifyId > FRAME_NOTIFY_BUTTON_DOWN)
                FrameNotifyParent(hdr->frameId, rec->notifyId, rec->param, rec->data);
            return 0;
        }
        default:
            // This is how the fill message from Show reaches the page. The host message is caught
            // by its own case above, and an empty holder answers 0.
            if (hdr->msgId >= FRAME_MSG_EX) {
                const uint32_t hosted = FrameGetChild(hdr->frameId, 0);
                return hosted ? FrameSendMessage(hosted, hdr->msgId, msg, out) : 0;
            }
            return BookbookMeasured(hdr, msg, out, BOOK_PAGE_WIDTH, BOOK_HEIGHT);
    }
}

int32_t BookFoldProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Without a frame there is no user data to read, so the message goes straight to the base.
    if (!hdr->frameId)
        return FrameCallBaseProc(hdr, msg, out);
    const uint32_t art = FrameGetUserData(hdr->frameId);
    // CBookSheet sets the user data after creating the strip, so messages during creation are
    // treated as kind 0.
    const unsigned kind = art == BOOK_ART_FOLD_AFTER ? 1 : 0;
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The art is in layer 0, so it is drawn again only when bit 0 marks that layer
            // invalid.
            if (built->invalidLayers & 1) {
                FrameRect r = built->clientRect;
                // Reversed edges make BookArtDraw mirror the shading.
                if (s_foldMirror[kind])
                    std::swap(r.left, r.right);
                BookArtDraw(hdr->frameId, r, art, 128, 512, 0);
            }
            return result;
        }
        case BOOK_FOLD_MSG_MIRROR: {
            const bool mirror = msg != nullptr;
            // Unchanged flags cost no redraw, though Place sends this with each placement that
            // shows strips.
            if (s_foldMirror[kind] != mirror) {
                s_foldMirror[kind] = mirror;
                FrameInvalidateContent(hdr->frameId);
            }
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
