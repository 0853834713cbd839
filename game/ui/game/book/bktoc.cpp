// The two-page book's table of contents, its lines, the page state button
// and the book's close and contents buttons.
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/bkart.h"
#include "game/ui/game/book/bkcontext.h"
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/book/bkturn.h"
#include "game/const/const.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Lists a book's pages as lines, nine to a side, and draws the small image buttons that go with
// them. BOOK_PAGE_MSG_FILL brings a range such as BookTocLeftRange returns; BookTocPageProc has
// its lines rebuilt from it, and each line then looks up its own page. Clicks travel the other
// way: a button or title notifies its line, the line notifies the contents page, and that one adds
// the page number and notifies its own parent. The create message must have bound the instances
// before a fill or page message reaches them.
const uint32_t BOOK_TOC_PER_PAGE = 9;
const char16_t BOOK_LEADER[] = u" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .";
const uint32_t BOOK_TITLE_COLOR = 0xFF054B50;
const uint32_t BOOK_TITLE_HOVER_COLOR = 0xFF09828B;
// Nine full lines take 270 units of the page's height.
const float BOOK_LINE_HEIGHT = 30;

// Contents page children.
const uint32_t BOOK_TOC_ILLUSTRATION = 1;
const uint32_t BOOK_TOC_NOTE = 3;
const uint32_t BOOK_TOC_HEADING = 4;
// Lines are children 100 + page.
const uint32_t BOOK_TOC_LINE_FIRST = 100;
// Contents line children.
const uint32_t BOOK_LINE_STATE = 0;
const uint32_t BOOK_LINE_TITLE = 1;
const uint32_t BOOK_LINE_LEADER = 2;
const uint32_t BOOK_LINE_NUMBER = 3;

const uint32_t BOOK_PAGE_BUTTON_ART = 0x5080D;
const uint32_t BOOK_CLOSE_ART = 0x50827;
const uint32_t BOOK_TOC_ART = 0x513E4;
// The user data bit of a clickable image held down by the left button.
const uint32_t BOOK_CLICK_DATA_PUSHED = 0x100;

// Keeps what one side learned from its last fill, because the corner is drawn by a later message
// than the one that brings the range.
class CBookToc : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;

    // Nonzero if the last range had min equal to max; a reversed range leaves it 0.
    uint32_t m_empty = 0;
    // 0 for the left side and 1 for the right, taken from the range. The initial 2 is neither, so
    // no corner is drawn before the first fill.
    uint32_t m_right = 2;
};

// Rebuilds the side from a range whose max is exclusive. The old lines are destroyed before new
// ones are made, so a page can be filled again with a different range.
void BooktocFill(uint32_t frameId, CBookToc* toc, const BookTocRange& range)
{
    toc->m_empty = range.min == range.max;
    toc->m_right = range.right;
    // BookTocPageProc has no case for this message, so it goes on to BookPageProc through the
    // default branch.
    FrameSendMessage(frameId, BOOK_PAGE_MSG_SIDE, reinterpret_cast<void*>(uintptr_t(range.right)),
                     nullptr);
    const BookContext* context = BookContextGet();
    const uint32_t illustration = FrameGetChild(frameId, BOOK_TOC_ILLUSTRATION);
    if (toc->m_empty && context->illustrationFileId) {
        const uint32_t rec[4] = {1, context->illustrationFileId, 1, 0};
        FrameSendMessage(illustration, BOOK_PICTURE_MSG_SHOW, const_cast<uint32_t*>(rec), nullptr);
    }
    // The picture appears only on an empty side of a book that has one; the same call hides it
    // again when a refill brings lines.
    BookShowChild(frameId, BOOK_TOC_ILLUSTRATION, toc->m_empty && context->illustrationFileId);
    // Lines have child codes from 100 to 100 + BOOK_PAGE_DEFS_MAX, so this sweep finds them
    // without a list of what the last fill made. BooktocLayout walks the same codes, and the two
    // bounds must stay equal.
    for (uint32_t page = 0; page < BOOK_PAGE_DEFS_MAX + 1; ++page)
        if (const uint32_t line = FrameGetChild(frameId, BOOK_TOC_LINE_FIRST + page))
            FrameDestroy(line);
    if (range.min > range.max) {
        LOG_AT(2, "Book: contents range %u..%u lists nothing", range.min, range.max);
    } else {
        // Both the range and the current page count limit the lines. A range of 10..19 in a book
        // of 12 pages makes children 110 and 111.
        for (uint32_t page = range.min; page < range.max && page < context->bookDef.pageCount;
             ++page) {
            const uint32_t line = FrameCreate(frameId, 0, BOOK_TOC_LINE_FIRST + page,
                                              BookTocEntryProc, nullptr, u"Line");
            // The pointer argument holds the page number itself, not an address. The line stays
            // blank until this message fills it.
            FrameSendMessage(line, BOOK_TOC_ENTRY_MSG_PAGE,
                             reinterpret_cast<void*>(uintptr_t(page)), nullptr);
        }
    }
    const uint32_t note = FrameGetChild(frameId, BOOK_TOC_NOTE);
    // The note also needs an empty side but is decided apart from the picture, so either can
    // appear without the other.
    const bool hasNote = toc->m_empty && context->noteTextId != CONST_TEXT_NONE;
    if (hasNote)
        CtlTextSetCoded(note, TextEncodeId(context->noteTextId));
    BookShowChild(frameId, BOOK_TOC_NOTE, hasNote);
    // Replaces the contents heading set in OnCreate with the book's name.
    CtlTextSetCoded(FrameGetChild(frameId, BOOK_TOC_HEADING), BookGetName());
    FrameInvalidate(frameId);
}

void BooktocLayout(uint32_t frameId, FramePoint size)
{
    FrameRect margins{0, 0, size.x, size.y};
    FramePlace(FrameGetChild(frameId, BOOK_TOC_HEADING),
               FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT,
               &margins);
    FrameMarginsInset(FrameGetFontHeight(frameId) / 2, FRAME_MARGINS_TOP, &margins);
    for (uint32_t page = 0; page < BOOK_PAGE_DEFS_MAX + 1; ++page) {
        const uint32_t line = FrameGetChild(frameId, BOOK_TOC_LINE_FIRST + page);
        if (!line)
            continue;
        // The position is the line's lower left corner, hence the subtraction. With the top at 400
        // a line covers 370 to 400, and the next one hangs from 370.
        FrameSetRect(line, FramePoint{margins.left, margins.top - BOOK_LINE_HEIGHT},
                     FramePoint{margins.right - margins.left, BOOK_LINE_HEIGHT});
        margins.top -= BOOK_LINE_HEIGHT;
    }
    const uint32_t illustration = FrameGetChild(frameId, BOOK_TOC_ILLUSTRATION);
    // A hidden picture takes no height, so the note moves up into its place.
    if (FrameIsShown(illustration)) {
        FramePlace(illustration,
                   FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT,
                   &margins);
        FrameMarginsInset(FrameGetFontHeight(frameId) / 2, FRAME_MARGINS_TOP, &margins);
    }
    const uint32_t note = FrameGetChild(frameId, BOOK_TOC_NOTE);
    if (FrameIsShown(note))
        FramePlace(note, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &margins);
}

// One line of the contents: state button, title, dotted leader and page number. OnCreate makes the
// four children under fixed codes, Fill puts a page's data into them, and Layout places them by
// measured width and by whether Fill has left the number shown.
class CBookTocEntry : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        // 0x20000: a class bit the page state button does not read.
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT | 0x20000, BOOK_LINE_STATE,
                    BookPageButtonProc, nullptr, u"State");
        const uint32_t title =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT,
                        BOOK_LINE_TITLE, CtlTextBtnProc, nullptr, u"Title");
        CtlTextBtnSetColor(title, BOOK_TITLE_COLOR);
        CtlTextBtnSetHoverColor(title, BOOK_TITLE_HOVER_COLOR);
        const uint32_t leader = FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, BOOK_LINE_LEADER,
                                            BookTextSmallProc, nullptr, u"Dots");
        CtlTextSetCoded(
            leader, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, BOOK_LEADER, TEXT_PARAM_END));
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT,
                    BOOK_LINE_NUMBER, BookTextSmallProc, nullptr, u"Number");
        // The line itself gives up the mouse; its button and title take the clicks.
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    }

    // Shows the state of one page. A page that is neither filled nor has an item keeps the
    // defaults below: the missing row and a disabled button.
    void Fill(uint32_t page)
    {
        m_page = page;
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        const bool cipher = BookContextGet()->bookType == BOOK_TYPE_CIPHER;
        const uint32_t state = FrameGetChild(m_frameId, BOOK_LINE_STATE);
        uint32_t column = BOOK_STATE_COLUMN_STATE, row = BOOK_STATE_ROW_MISSING;
        bool enabled = false;
        if (info.filled) {
            // A fixed column keeps the look independent of the button's state. With
            // BOOK_STATE_COLUMN_STATE the disabled button would be drawn from column 2.
            column = 0;
            row = BOOK_STATE_ROW_FILLED;
        } else if (info.pageItem) {
            row = cipher ? BOOK_STATE_ROW_INSERT_CIPHER : BOOK_STATE_ROW_INSERT;
            // The one case that enables the button, so only here can a click ask for an insert.
            enabled = true;
        }
        FrameSendMessage(state, BOOK_STATE_MSG_COLUMN, reinterpret_cast<void*>(uintptr_t(column)),
                         nullptr);
        FrameSendMessage(state, BOOK_STATE_MSG_ROW, reinterpret_cast<void*>(uintptr_t(row)),
                         nullptr);
        FrameEnable(state, enabled);
        FrameSetMouseFlags(state, enabled ? FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER : 0,
                           enabled ? 0 : UI_CTL_MOUSE_ALL);
        // A cipher book shows neither number nor leader. Layout sees the hidden number and lets
        // the title use the full width.
        FrameShow(FrameGetChild(m_frameId, BOOK_LINE_NUMBER), !cipher);
        FrameShow(FrameGetChild(m_frameId, BOOK_LINE_LEADER), !cipher);
        if (!cipher)
            CtlTextSetCoded(FrameGetChild(m_frameId, BOOK_LINE_NUMBER),
                            TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, page, TEXT_PARAM_END));
        const char16_t* title = BookGetPageTitle(info);
        const uint32_t titleButton = FrameGetChild(m_frameId, BOOK_LINE_TITLE);
        if (title)
            CtlTextBtnSetCoded(titleButton, title);
        // Without a title the button is hidden, so text left by an earlier fill cannot show.
        FrameShow(titleButton, title != nullptr);
    }

    // Works from both ends: the number is fitted to the right edge, the title starts at 24 and the
    // leader fills the gap. In a width of 200 with a number measuring 12, the number gets 16 and
    // starts at 184; a title of 80 ends at 104 and the leader runs from 108 to 184.
    void Layout(FramePoint size)
    {
        const float w = size.x, h = size.y;
        FrameSetRect(FrameGetChild(m_frameId, BOOK_LINE_STATE), FramePoint{0, (h - 22) / 2},
                     FramePoint{22, 22});
        float right = w;
        const uint32_t number = FrameGetChild(m_frameId, BOOK_LINE_NUMBER);
        if (FrameIsShown(number)) {
            const float nw = FrameMeasure(number, FramePoint{w, h}).x + 4;
            FrameSetRect(number, FramePoint{w - nw, 0}, FramePoint{nw, h});
            right -= nw;
        }
        const uint32_t title = FrameGetChild(m_frameId, BOOK_LINE_TITLE);
        // A long title is cut to the room left of the number. That room is negative on a very
        // narrow line, so the width is held at 0 or more when the rect is set.
        const float tw = std::min(FrameMeasure(title, FramePoint{right - 24, h}).x, right - 24);
        FrameSetRect(title, FramePoint{24, 0}, FramePoint{std::max(tw, 0.0f), h});
        const uint32_t leader = FrameGetChild(m_frameId, BOOK_LINE_LEADER);
        const float lx = 24 + tw + 4;
        // The leader is placed only beside a visible number and in a gap wider than 8 units.
        if (FrameIsShown(number) && right - lx > 8)
            FrameSetRect(leader, FramePoint{lx, 0}, FramePoint{right - lx, h});
    }

    uint32_t m_page = 0;
};

// Image-list art drawn by index: columns of images across the art.
void BooktocDrawImage(uint32_t frameId, const FrameRect& rect, uint32_t fileId, GrDims art,
                      GrDims image, uint32_t index)
{
    // Turns the index into a cell and the cell into fractions of the art. Art of 256 by 64 holds 8
    // images of 32 by 32 in a row, so index 10 is column 2 of row 1 and starts at 0.25, 0.5. The
    // art must be at least one image wide, or the index is divided by zero.
    const uint32_t perRow = art.x / image.x;
    HGrMaterial material = BookArtMaterial(fileId);
    BookArtDrawMaterial(frameId, rect, material, float(image.x * (index % perRow)) / float(art.x),
                        float(image.y * (index / perRow)) / float(art.y),
                        float(image.x) / float(art.x), float(image.y) / float(art.y), 0);
    // The handle is obtained anew for each draw and has to be given back here, or each redraw
    // would leave one open.
    HandleCloseSafe(material);
}

// A clickable image: notifies 6 on a left click, redraws on hover.
int32_t BooktocClickable(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // The base is not asked to draw; the procs that fall back on this one paint their image
        // when the content is built.
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_GET_MARGINS:
            return 0;
        case FRAME_MSG_BUTTON_DOWN:
            FrameSetUserData(hdr->frameId, FrameGetUserData(hdr->frameId) | BOOK_CLICK_DATA_PUSHED);
            FrameInvalidateContent(hdr->frameId);
            return 0;
        case FRAME_MSG_BUTTON_UP: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // Read before the bit is cleared. It shows that the press began on this image, so a
            // button pressed elsewhere and released here is no click.
            const bool pushed = FrameGetUserData(hdr->frameId) & BOOK_CLICK_DATA_PUSHED;
            FrameSetUserData(hdr->frameId,
                             FrameGetUserData(hdr->frameId) & ~BOOK_CLICK_DATA_PUSHED);
            FrameInvalidateContent(hdr->frameId);
            // Notifying comes last because the parent's answer may end the page, and this frame
            // with it.
            if (pushed && rec && rec->button == 0 && rec->over && FrameIsEnabled(hdr->frameId))
                FrameNotifyParent(hdr->frameId, BOOK_BUTTON_NOTIFY_CLICKED, 0, 0);
            return 0;
        }
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_FOCUS:
            FrameInvalidateContent(hdr->frameId);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

bool BooktocPushed(uint32_t frameId)
{
    return FrameGetUserData(frameId) & BOOK_CLICK_DATA_PUSHED;
}

} // namespace

// Page 0 is not listed, so the left side starts at 1. With 12 pages it gets 1..10, which is pages
// 1 to 9. Clamping both ends makes a short book give an empty range and not a reversed one: a
// single page gives 1..1.
BookTocRange BookTocLeftRange(uint32_t pageCount)
{
    return {std::min(1u, pageCount), std::min(1 + BOOK_TOC_PER_PAGE, pageCount), 0};
}

// Starts where the left range stops. With 10 pages or fewer both ends are equal, which BooktocFill
// treats as an empty side; pages from 19 on appear on neither side.
BookTocRange BookTocRightRange(uint32_t pageCount)
{
    return {std::min(1 + BOOK_TOC_PER_PAGE, pageCount),
            std::min(1 + 2 * BOOK_TOC_PER_PAGE, pageCount), 1};
}

// The art has three columns to each row. A column other than BOOK_STATE_COLUMN_STATE is used as
// given; otherwise disabled or pushed wins over hover. Row 2 under the mouse gives 1 + 3 * 2 = 7.
uint32_t BookPageButtonImage(uint32_t column, uint32_t row, bool disabled, bool pushed, bool hover)
{
    if (column == BOOK_STATE_COLUMN_STATE)
        column = disabled || pushed ? 2 : hover ? 1 : 0;
    return column + 3 * row;
}

// The picture and the note start hidden and no lines are made, since only a fill tells which of
// them the side needs.
void CBookToc::OnCreate(void* /*msg*/)
{
    const uint32_t heading =
        FrameCreate(m_frameId, 0, BOOK_TOC_HEADING, BookTextHeadingProc, nullptr, u"Heading");
    CtlTextSetCoded(heading, TextEncodeId(BOOK_TEXT_CONTENTS));
    FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, BOOK_TOC_ILLUSTRATION, BookPictureProc, nullptr,
                u"Illustration");
    FrameCreate(m_frameId, FRAME_STYLE_HIDDEN | CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER,
                BOOK_TOC_NOTE, BookTextTitleProc, nullptr, u"Note");
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
}

int32_t BookTocPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            // The page's art first, the corner over it.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The fill stored the side in m_right; a left page never gets the corner.
            if ((built->invalidLayers & 2) && UiCtlInstanceOf<CBookToc>(hdr)->m_right == 1)
                BookArtDrawCorner(hdr->frameId, false, built->frameRect);
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            BooktocLayout(hdr->frameId, FrameRectChangedSize(msg));
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            // Answered here, outside the binding: the turn it asks for may
            // end the page.
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Lines send no page number, as their child code supplies it: a click from child 105
            // goes up as page 5. Notifications from the other children stop here.
            if (rec->childCode >= BOOK_TOC_LINE_FIRST &&
                (rec->notifyId == BOOK_PAGE_NOTIFY_INSERT || rec->notifyId == BOOK_TOC_NOTIFY_TURN))
                FrameNotifyParent(hdr->frameId, rec->notifyId, rec->childCode - BOOK_TOC_LINE_FIRST,
                                  0);
            return 0;
        }
        // A fill without a range is ignored and leaves the page as it was.
        case BOOK_PAGE_MSG_FILL:
            if (msg)
                BooktocFill(hdr->frameId, UiCtlInstanceOf<CBookToc>(hdr),
                            *static_cast<const BookTocRange*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CBookToc, BookPageProc>(hdr, msg, out);
    }
}

// Create and destroy go through the binding that ties a CBookTocEntry to the frame; the cases
// below then reach that instance directly.
int32_t BookTocEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            return UiCtlBoundProc<CBookTocEntry>(hdr, msg, out);
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            UiCtlInstanceOf<CBookTocEntry>(hdr)->Layout(FrameRectChangedSize(msg));
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == BOOK_LINE_STATE && rec->notifyId == BOOK_BUTTON_NOTIFY_CLICKED)
                FrameNotifyParent(hdr->frameId, BOOK_PAGE_NOTIFY_INSERT, 0, 0);
            else if (rec->childCode == BOOK_LINE_TITLE &&
                     rec->notifyId == CTLTEXTBTN_NOTIFY_CLICKED)
                FrameNotifyParent(hdr->frameId, BOOK_TOC_NOTIFY_TURN, 0, 0);
            return 0;
        }
        case BOOK_TOC_ENTRY_MSG_PAGE:
            UiCtlInstanceOf<CBookTocEntry>(hdr)->Fill(uint32_t(uintptr_t(msg)));
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// User data: bits 0-7 the column, 8 pushed, 16-23 the row.
int32_t BookPageButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // Gives the button a defined image until the line's Fill sends a column and a row.
            FrameSetUserData(hdr->frameId,
                             BOOK_STATE_COLUMN_STATE | (BOOK_STATE_ROW_MISSING << 16));
            return result;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            const uint32_t data = FrameGetUserData(hdr->frameId);
            const uint32_t image =
                BookPageButtonImage(data & 0xFF, (data >> 16) & 0xFF, !FrameIsEnabled(hdr->frameId),
                                    BooktocPushed(hdr->frameId), FrameHasMouseFocus(hdr->frameId));
            // Five rows of three columns end at index 14; a pair beyond that draws nothing.
            if ((built->invalidLayers & 1) && image <= 14) {
                const FrameRect& r = built->clientRect;
                // The image overhangs the button: a client rect of 22 by 22 becomes 33 by 33.
                BooktocDrawImage(hdr->frameId,
                                 FrameRect{r.left - 5, r.bottom - 6, r.right + 6, r.top + 5},
                                 BOOK_PAGE_BUTTON_ART, GrDims{256, 64}, GrDims{32, 32}, image);
            }
            return result;
        }
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{22, 22});
            return 0;
        case BOOK_STATE_MSG_COLUMN:
        case BOOK_STATE_MSG_ROW: {
            const uint32_t value = uint32_t(uintptr_t(msg)) & 0xFF;
            uint32_t data = FrameGetUserData(hdr->frameId);
            // Each message replaces its own byte and leaves the pushed bit alone. Row 4 sent to
            // data 0x100 gives 0x40100.
            data = hdr->msgId == BOOK_STATE_MSG_COLUMN ? (data & ~0xFFu) | value
                                                       : (data & ~0xFF0000u) | (value << 16);
            FrameSetUserData(hdr->frameId, data);
            FrameInvalidateContent(hdr->frameId);
            return 0;
        }
        default:
            return BooktocClickable(hdr, msg, out);
    }
}

// Serves both the close and the contents button; the style bit picks the art, and everything else
// is shared.
int32_t BookButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            const uint32_t image = !FrameIsEnabled(hdr->frameId) || BooktocPushed(hdr->frameId) ? 2
                                   : FrameHasMouseFocus(hdr->frameId)                           ? 1
                                                                                                : 0;
            const uint32_t art = FrameTestStyles(hdr->frameId, BOOK_BUTTON_STYLE_CLOSE)
                                     ? BOOK_CLOSE_ART
                                     : BOOK_TOC_ART;
            // Only one image fits across this art, so the three looks lie below one another: index
            // 2 starts at 72 / 128 = 0.5625.
            if (built->invalidLayers & 1)
                BooktocDrawImage(hdr->frameId, built->clientRect, art, GrDims{64, 128},
                                 GrDims{64, 36}, image);
            return result;
        }
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{64, 36});
            return 0;
        default:
            return BooktocClickable(hdr, msg, out);
    }
}
