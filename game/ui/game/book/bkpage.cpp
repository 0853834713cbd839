// The page background, the item picture and the left and right page views
// of the two-page book.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/bkart.h"
#include "game/ui/game/book/bkcontext.h"
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/book/bkturn.h"
#include "game/ui/uitext.h"

namespace {

const uint32_t BOOK_TEXT_INSERT_HINT = 69948;
const uint32_t BOOK_TEXT_MISSING = 69949;
const uint32_t BOOK_TEXT_WHOLE_BOOK = 31437;
// Neither 0 (left) nor 1 (right). BookpageArt answers ART_FILES for it, so no paper is drawn until
// a page view has sent its side.
const uint32_t BOOK_SIDE_UNSET = 2;

// Left page children.
const uint32_t BOOK_LEFT_TAKE_OUT = 0;
// The codes only identify a child; the order on the page comes from the list given to
// BookStackChildren in the page's procedure.
const uint32_t BOOK_LEFT_WHOLE_BOOK = 1;
const uint32_t BOOK_LEFT_PICTURE = 3;
const uint32_t BOOK_LEFT_NAME = 4;
// Right page children.
const uint32_t BOOK_RIGHT_INSERT = 0;
const uint32_t BOOK_RIGHT_BODY = 3;
const uint32_t BOOK_RIGHT_MISSING_ART = 2;
const uint32_t BOOK_RIGHT_HINT = 4;
const uint32_t BOOK_RIGHT_TITLE = 5;
const uint32_t BOOK_RIGHT_MISSING = 6;
const uint32_t BOOK_RIGHT_NUMBER = 7;

// State behind BookPictureProc, which draws either an art file named by the frame's user data or
// the material held here.
class CBookPicture : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
        // ART_FILES is one past the art files and so means none. The right page overwrites it
        // after creation to make its picture frame show the missing-page art.
        FrameSetUserData(m_frameId, ART_FILES);
    }
    void OnDestroy() override { UiCtlRelease(&m_material); }
    void OnDraw(void* /*msg*/) override { KeepFromBase(); }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, m_sizeKind == 1 ? FramePoint{240, 330} : FramePoint{64, 64});
        KeepFromBase();
    }

    // Held by this frame: released on destroy and before another picture replaces it. Null draws
    // nothing.
    HGrMaterial m_material = nullptr;
    // 1 is large; other values measure and draw as 64 x 64, so the starting 2 already gives the
    // small size.
    uint32_t m_sizeKind = 2;
};

// Base state of both page views. The left and right procedures name BookPageProc as their base, so
// a page frame has this instance beside its own, and the side and no-picture messages reach it
// through the base call.
class CBookPage : public UiCtlInstance
{
  public:
    void OnDraw(void* /*msg*/) override { KeepFromBase(); }
    // The wide margin of 20 lies on the outer edge: left on a left page, right on a right page,
    // with 8 towards the fold. A side not yet set gets the left page's border. The cipher test
    // comes first because that book uses one border for both sides.
    void OnGetBorder(void* out) override
    {
        // {left, bottom, right, top}
        if (BookContextExists() && BookContextGet()->bookType == BOOK_TYPE_CIPHER)
            UiCtlSetBorder(out, 8, 24, 16, 12);
        else if (m_side == 1)
            UiCtlSetBorder(out, 8, 24, 20, 20);
        else
            UiCtlSetBorder(out, 20, 24, 8, 12);
        KeepFromBase();
    }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, FramePoint{BOOK_PAGE_WIDTH, BOOK_HEIGHT});
        KeepFromBase();
    }

    // Changes the paper of a left page only; BookpageArt does not look at it for a right page or
    // the cipher book.
    uint32_t m_noPicture = 0;
    uint32_t m_side = BOOK_SIDE_UNSET;
};

// The order of the tests matters: an unset side draws nothing even in the cipher book, and the
// cipher paper wins over the side.
uint32_t BookpageArt(const CBookPage& state)
{
    if (state.m_side == BOOK_SIDE_UNSET)
        return ART_FILES;
    if (BookContextExists() && BookContextGet()->bookType == BOOK_TYPE_CIPHER)
        return BOOK_ART_CIPHER_PAPER;
    if (state.m_side == 1)
        return BOOK_ART_RIGHT;
    return state.m_noPicture ? BOOK_ART_LEFT_PLAIN : BOOK_ART_LEFT_PICTURE;
}

// A null text leaves the child without one; the page's Fill sets it later.
uint32_t BookpageText(uint32_t parent, uint32_t code, FrameProc proc, uint32_t styles,
                      const char16_t* coded)
{
    const uint32_t text = FrameCreate(parent, styles, code, proc, nullptr, u"Text");
    if (coded)
        CtlTextSetCoded(text, coded);
    return text;
}

// Left half of a spread: the book's name, its buttons and the picture of the page. The children
// are made once, and Fill then shows, hides and updates them for each page.
class CBookLeftPage : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        BookpageText(m_frameId, BOOK_LEFT_NAME, BookTextTitleProc, 0, nullptr);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, BOOK_LEFT_PICTURE, BookPictureProc,
                    nullptr, u"Picture");
        BookTextButtonCreate(m_frameId, BOOK_LEFT_TAKE_OUT, BOOK_TEXT_TAKE_OUT, u"TakeOut");
        BookTextButtonCreate(m_frameId, BOOK_LEFT_WHOLE_BOOK, BOOK_TEXT_WHOLE_BOOK, u"WholeBook");
        // BookLeftPageProc has no case for this message, so it falls through to BookPageProc,
        // which stores the side in the base state.
        FrameSendMessage(m_frameId, BOOK_PAGE_MSG_SIDE, reinterpret_cast<void*>(uintptr_t(0)),
                         nullptr);
    }

    void Fill(uint32_t page)
    {
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        CtlTextSetCoded(FrameGetChild(m_frameId, BOOK_LEFT_NAME), BookGetName());
        const uint32_t picture = FrameGetChild(m_frameId, BOOK_LEFT_PICTURE);
        // pageDef is null for the contents, so it is tested before its fields are read. A page
        // that is not filled, or has file id 0, shows no picture.
        const bool hasPicture = info.filled && info.pageDef && info.pageDef->fileId;
        // Without a picture the frame keeps its last material and is only hidden below. Large is
        // the default: flags 0x4 give a large picture, 0x6 a small one.
        if (hasPicture)
            BookPictureShowPage(picture, *info.pageDef,
                                !(info.pageDef->flags & BOOK_PAGE_FLAG_SMALL), false);
        BookShowChild(m_frameId, BOOK_LEFT_PICTURE, hasPicture);
        // Picks the paper to match: BOOK_ART_LEFT_PLAIN without a picture, BOOK_ART_LEFT_PICTURE
        // with one.
        FrameSendMessage(m_frameId, BOOK_PAGE_MSG_NO_PICTURE,
                         reinterpret_cast<void*>(uintptr_t(!hasPicture)), nullptr);
        BookShowChild(m_frameId, BOOK_LEFT_TAKE_OUT,
                      info.filled && info.pageDef &&
                          (info.pageDef->flags & BOOK_PAGE_FLAG_REMOVABLE));
        const bool request = BookContextGet()->flags & BOOK_FLAG_REQUEST;
        BookShowChild(m_frameId, BOOK_LEFT_WHOLE_BOOK, request);
        // The button is visible wherever the book allows the request but can be pressed only in an
        // outpost. The map is read at each fill, not when the button is clicked.
        FrameEnable(FrameGetChild(m_frameId, BOOK_LEFT_WHOLE_BOOK),
                    request && MissionCliGetMap() == MISSION_MAP_OUTPOST);
    }
};

// Right half of a spread: number, title and text of a filled page, or the missing-page art with an
// insert button when there is an item to insert. Fill records what the page has, and SetMissing
// turns that into shown children.
class CBookRightPage : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        BookViewCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE | CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                       BOOK_RIGHT_BODY, 0, BookTextMarkupProc, u"Body");
        BookpageText(m_frameId, BOOK_RIGHT_TITLE, BookTextTitleProc, 0, nullptr);
        const uint32_t missingArt =
            FrameCreate(m_frameId, 0, BOOK_RIGHT_MISSING_ART, BookPictureProc, nullptr, u"Missing");
        // A value below ART_FILES makes BookPictureProc draw this art file instead of a material,
        // so no BOOK_PICTURE_MSG_SHOW is needed.
        FrameSetUserData(missingArt, BOOK_ART_MISSING_PAGE);
        BookpageText(m_frameId, BOOK_RIGHT_MISSING, BookTextTitleProc, 0,
                     TextEncodeId(BOOK_TEXT_MISSING));
        // 0x20000: a class bit the page state button does not read.
        const uint32_t insert =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT | 0x20000, BOOK_RIGHT_INSERT,
                        BookPageButtonProc, nullptr, u"Insert");
        FrameSendMessage(insert, BOOK_STATE_MSG_ROW,
                         reinterpret_cast<void*>(uintptr_t(BOOK_STATE_ROW_INSERT)), nullptr);
        BookpageText(m_frameId, BOOK_RIGHT_HINT, BookTextTitleProc, 0,
                     TextEncodeId(BOOK_TEXT_INSERT_HINT));
        BookpageText(m_frameId, BOOK_RIGHT_NUMBER, BookTextHeadingProc, 0, nullptr);
        FrameSendMessage(m_frameId, BOOK_PAGE_MSG_SIDE, reinterpret_cast<void*>(uintptr_t(1)),
                         nullptr);
    }

    void Fill(uint32_t page)
    {
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        const uint32_t body = FrameGetChild(m_frameId, BOOK_RIGHT_BODY);
        // Without a body the child keeps the previous page's text; m_hasBody then keeps it hidden.
        // The title works the same way.
        if (info.body) {
            CtlTextMlSetCoded(body, info.body);
            // Another page starts at the top of its text.
            if (page != m_page)
                CtlViewSetElement3Pos(body, 0);
        }
        // Must follow the comparison above, which needs the page shown before. Filling page 3
        // again while it is shown keeps the reader's scroll position; going from 3 to 4 resets it.
        m_page = page;
        m_hasBody = info.body != nullptr;
        CtlTextSetCoded(FrameGetChild(m_frameId, BOOK_RIGHT_NUMBER),
                        TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, page, TEXT_PARAM_END));
        const char16_t* title = BookGetPageTitle(info);
        if (title)
            CtlTextSetCoded(FrameGetChild(m_frameId, BOOK_RIGHT_TITLE), title);
        m_hasTitle = title != nullptr;
        m_hasItem = info.pageItem != 0;
        // Comes last because SetMissing reads the three flags set above.
        SetMissing(!info.filled);
    }

    // Shows one of two sets of children, using the flags of the last Fill. A missing page with no
    // item shows just the art and the missing text; with an item it adds the button and its hint.
    // A filled page shows body and title as far as it has them. The page number is in neither set
    // and stays.
    void SetMissing(bool missing)
    {
        BookShowChild(m_frameId, BOOK_RIGHT_INSERT, missing && m_hasItem);
        BookShowChild(m_frameId, BOOK_RIGHT_HINT, missing && m_hasItem);
        BookShowChild(m_frameId, BOOK_RIGHT_MISSING, missing);
        BookShowChild(m_frameId, BOOK_RIGHT_MISSING_ART, missing);
        BookShowChild(m_frameId, BOOK_RIGHT_BODY, !missing && m_hasBody);
        BookShowChild(m_frameId, BOOK_RIGHT_TITLE, !missing && m_hasTitle);
        FrameInvalidate(m_frameId);
    }

    // Page of the last Fill, 0 before the first. The insert notification and the test for the
    // turning corner both use it.
    uint32_t m_page = 0;
    bool m_hasBody = false, m_hasTitle = false, m_hasItem = false;
};

} // namespace

// The margins hold the room still free; each placed row takes its height from them and then the
// gap. In an area 400 high, shown rows of 30 and 20 leave 400 - 34 - 24 = 342. The child placed
// with BOOK_STACK_FILL_REST belongs last in the list: that flag set does not consume height, so a
// later child would overlap it.
FrameRect BookStackChildren(uint32_t frameId, FramePoint size,
                            std::initializer_list<uint32_t> codes, uint32_t own, uint32_t ownFlags)
{
    FrameRect margins{0, 0, size.x, size.y};
    for (uint32_t code : codes) {
        const uint32_t child = FrameGetChild(frameId, code);
        // A hidden child costs neither height nor gap, so one list can serve different states of a
        // page.
        if (!child || !FrameIsShown(child))
            continue;
        FramePlace(child, code == own ? ownFlags : BOOK_STACK_ROW, &margins);
        FrameMarginsInset(BOOK_STACK_GAP, FRAME_MARGINS_TOP, &margins);
    }
    return margins;
}

// Comparing first means that filling a page with the same state again causes no redraw. A code
// without a child is ignored.
void BookShowChild(uint32_t parent, uint32_t code, bool show)
{
    if (const uint32_t child = FrameGetChild(parent, code))
        if (FrameIsShown(child) != show) {
            FrameShow(child, show);
            FrameInvalidate(parent);
        }
}

// A page with flags 0x4, shown large and not grey, sends {1, file id, 1, 0}.
void BookPictureShowPage(uint32_t picture, const BookPageDef& def, bool large, bool grey)
{
    // {is file, file id, size kind, grey}
    const uint32_t rec[4] = {!(def.flags & BOOK_PAGE_FLAG_COMPOSITE), def.fileId, large ? 1u : 0u,
                             grey ? 1u : 0u};
    FrameSendMessage(picture, BOOK_PICTURE_MSG_SHOW, const_cast<uint32_t*>(rec), nullptr);
}

// Common base of the left and right page: it draws the paper and keeps side and no-picture flag.
// Create, destroy, border and measure go to CBookPage through the default case.
int32_t BookPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            // The base procedures build the content first.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            const uint32_t art = BookpageArt(*UiCtlInstanceOf<CBookPage>(hdr));
            // Bit 0 is the layer of the paper; the page views draw their corners on bit 1, so
            // either can be redrawn alone. The art test drops the ART_FILES answer of a page
            // without a side.
            if ((built->invalidLayers & 1) && art < ART_FILES)
                BookArtDraw(hdr->frameId, built->frameRect, art, BOOK_PAGE_WIDTH, BOOK_HEIGHT, 0);
            return result;
        }
        case BOOK_PAGE_MSG_NO_PICTURE:
        case BOOK_PAGE_MSG_SIDE: {
            CBookPage* state = UiCtlInstanceOf<CBookPage>(hdr);
            // Both messages store a plain value, so one path serves them, and the content is
            // redrawn only when the value changed.
            uint32_t& field = hdr->msgId == BOOK_PAGE_MSG_SIDE ? state->m_side : state->m_noPicture;
            const uint32_t value = uint32_t(uintptr_t(msg));
            if (UiCtlChange(&field, value))
                FrameInvalidateContent(hdr->frameId);
            return 0;
        }
        default:
            return UiCtlBoundProc<CBookPage>(hdr, msg, out);
    }
}

// An item picture: the page's picture by file id, or (the user data below
// ART_FILES) an art file of the book's set.
int32_t BookPictureProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            // The base procedures build the content first.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            if (!(built->invalidLayers & 1))
                return result;
            const uint32_t art = FrameGetUserData(hdr->frameId);
            const CBookPicture& picture = *UiCtlInstanceOf<CBookPicture>(hdr);
            // Art from the user data takes precedence over a material.
            if (art < ART_FILES) {
                BookArtDraw(hdr->frameId, built->clientRect, art, 101, 103, 0);
            } else if (picture.m_material) {
                // 240 x 330 texels of a 256 x 512 picture, or a small whole one.
                const bool large = picture.m_sizeKind == 1;
                const float w = large ? 240 : 64, h = large ? 330 : 64;
                const FrameRect& c = built->clientRect;
                // Centres the picture in the client area: with left 0 and right 300, a large one
                // starts at x = (300 - 240) / 2 = 30. An area smaller than the picture gives a
                // negative offset, and the picture sticks out evenly on both sides.
                const float x = (c.left + c.right - w) / 2, y = (c.bottom + c.top - h) / 2;
                // The texture range cuts off the unused part of a large picture: 240 / 256 =
                // 0.9375 across and 330 / 512 = 0.64453125 down. A small one uses its whole
                // texture.
                BookArtDrawMaterial(hdr->frameId, FrameRect{x, y, x + w, y + h}, picture.m_material,
                                    0, 0, large ? 0.9375f : 1, large ? 0.64453125f : 1, 0);
            }
            return result;
        }
        case BOOK_PICTURE_MSG_SHOW: {
            // {is file, file id, size kind, grey}
            const auto* rec = static_cast<const uint32_t*>(msg);
            auto* picture = UiCtlInstanceOf<CBookPicture>(hdr);
            // The old material is released before the pointer is overwritten, or its reference
            // would be lost. A null record then leaves no material, and the size kind 0 measures
            // as small.
            UiCtlRelease(&picture->m_material);
            picture->m_material = rec ? BookArtMaterial(rec[1]) : nullptr;
            picture->m_sizeKind = rec ? rec[2] : 0;
            FrameInvalidateContent(hdr->frameId);
            return 0;
        }
        default:
            return UiCtlBoundProc<CBookPicture>(hdr, msg, out);
    }
}

int32_t BookLeftPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            // Makes BookPageProc the target of FrameCallBaseProc below, so messages this procedure
            // does not handle reach the shared page state.
            return FrameAnswerBase(msg, BookPageProc);
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            return UiCtlBoundProc<CBookLeftPage>(hdr, msg, out);
        case FRAME_MSG_CONTENT_BUILT: {
            // The base draws the paper first; the corner goes on top. It needs no page test here,
            // unlike on the right page.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            if (built->invalidLayers & 2)
                BookArtDrawCorner(hdr->frameId, true, built->frameRect);
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // The picture comes last and takes all the room that the name and the shown buttons
            // leave.
            BookStackChildren(
                hdr->frameId, FrameRectChangedSize(msg),
                {BOOK_LEFT_NAME, BOOK_LEFT_WHOLE_BOOK, BOOK_LEFT_TAKE_OUT, BOOK_LEFT_PICTURE},
                BOOK_LEFT_PICTURE, BOOK_STACK_FILL_REST);
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Both buttons send 0, not a page index: the left view does not store its page, so the
            // receiver has to supply it.
            if (rec->notifyId == CTLBTN_NOTIFY_CLICKED && rec->childCode == BOOK_LEFT_TAKE_OUT)
                FrameNotifyParent(hdr->frameId, BOOK_PAGE_NOTIFY_REMOVE, 0, 0);
            else if (rec->notifyId == CTLBTN_NOTIFY_CLICKED &&
                     rec->childCode == BOOK_LEFT_WHOLE_BOOK)
                FrameNotifyParent(hdr->frameId, BOOK_PAGE_NOTIFY_REQUEST, 0, 0);
            return 0;
        }
        case BOOK_PAGE_MSG_FILL:
            UiCtlInstanceOf<CBookLeftPage>(hdr)->Fill(uint32_t(uintptr_t(msg)));
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t BookRightPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, BookPageProc);
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            return UiCtlBoundProc<CBookRightPage>(hdr, msg, out);
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            const CBookRightPage* page = UiCtlInstanceOf<CBookRightPage>(hdr);
            // The corner invites a turn forward, so the last page has none. With a pageCount of 5,
            // page 3 draws it (4 < 5) and page 4 does not (5 < 5 fails).
            if ((built->invalidLayers & 2) && BookContextExists() &&
                page->m_page + 1 < BookContextGet()->bookDef.pageCount)
                BookArtDrawCorner(hdr->frameId, false, built->frameRect);
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // Holds the children of both states. SetMissing hides one set, so a filled page stacks
            // number, title and body, and a missing one number, art, text and any insert button
            // with its hint.
            BookStackChildren(hdr->frameId, FrameRectChangedSize(msg),
                              {BOOK_RIGHT_NUMBER, BOOK_RIGHT_TITLE, BOOK_RIGHT_MISSING_ART,
                               BOOK_RIGHT_MISSING, BOOK_RIGHT_INSERT, BOOK_RIGHT_HINT,
                               BOOK_RIGHT_BODY},
                              BOOK_RIGHT_BODY, BOOK_STACK_FILL_REST);
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The insert button is a BookPageButtonProc control with its own click code, not the
            // CTLBTN one of the left page. The page of the last Fill goes along as the value.
            if (rec->notifyId == BOOK_BUTTON_NOTIFY_CLICKED && rec->childCode == BOOK_RIGHT_INSERT)
                FrameNotifyParent(hdr->frameId, BOOK_PAGE_NOTIFY_INSERT,
                                  UiCtlInstanceOf<CBookRightPage>(hdr)->m_page, 0);
            return 0;
        }
        case BOOK_PAGE_MSG_FILL:
            UiCtlInstanceOf<CBookRightPage>(hdr)->Fill(uint32_t(uintptr_t(msg)));
            return 0;
        // After the base has stored the flag, a non-null msg switches the page to its missing look
        // and null back to the filled one, without another Fill. What can be shown still depends
        // on the flags of the last Fill.
        case BOOK_PAGE_MSG_NO_PICTURE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            UiCtlInstanceOf<CBookRightPage>(hdr)->SetMissing(msg != nullptr);
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
