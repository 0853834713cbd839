/*
 * Keeps the materials of one book type's art loaded, draws them, and gives stock text, view and
 * scroll bar controls the book's look. BookArtLoad fills a single shared set from a table of
 * files, picking rows by type mask, and has to run before BookArtDraw, which otherwise logs and
 * draws nothing. BookArtDraw turns used pixels into texture fractions and passes them to
 * BookArtDrawMaterial, which also handles mirroring. The control procedures answer a few messages
 * themselves and pass the others to the control beneath.
 */
#include "game/ui/game/book/bkart.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uimaterial.h"

#include <utility>
#include <iterator>

namespace {

// The row order has to match the BOOK_ART_ codes, since the code is the index. Bit t of the third
// column loads the row for book type t: 0x3 on row 6 means types 0 and 1, and 0x8 on row 7 means
// type 3 alone.
const BookArtFile BOOK_ART_FILES[ART_FILES] = {
    {256, 512, 0x2, 0x513DA}, {128, 512, 0x2, 0x50823}, {64, 64, 0x2, 0x51DCD},
    {256, 512, 0x1, 0x5080E}, {256, 512, 0x1, 0x50810}, {128, 128, 0x1, 0x50825},
    {256, 512, 0x3, 0x50812}, {512, 512, 0x8, 0x50828}, {128, 512, 0x1, 0x513DE},
    {128, 512, 0x1, 0x513E0}, {64, 64, 0x1, 0x513E2},
};
static_assert(std::size(BOOK_ART_FILES) == ART_FILES);

const unsigned BOOK_ART_LAYER_CORNER = 1;
const uint32_t BOOK_ART_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_NO_MIP_LEVELS;
const float BOOK_CORNER_SIZE = 64;

// One slot per file, under the same index as the table. A null slot means the file has no material
// in the current set.
struct BookArtSet
{
    HGrMaterial m_materials[ART_FILES] = {};
};
BookArtSet* s_artManager = nullptr;
HFrameImageList s_btnImage = nullptr;
const GrDims BOOK_SCROLL_BUTTON{16, 16};
const GrDims BOOK_SCROLL_BUTTONS_ART{64, 16};
const unsigned BOOK_SCROLL_BUTTONS = 4;

// The shared body of the text procedures: it names the base control and adds the style on
// creation. Messages other than these two reach the base unchanged.
int32_t BookartStyled(const FrameMsgHdr* hdr, void* msg, void* out, FrameProc base, int32_t style,
                      bool noMouse)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, base);
        case FRAME_MSG_CREATE: {
            // The base creates its control first, so the style and mouse flags are applied to a
            // control that already exists.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            FrameSetTextStyle(hdr->frameId, style);
            if (noMouse)
                FrameSetMouseFlags(hdr->frameId, 0, UI_CTL_MOUSE_ALL);
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

} // namespace

const BookArtFile* BookArtGetFile(uint32_t file)
{
    ASSERT_MSG(file < ART_FILES, "file < ART_FILES");
    return &BOOK_ART_FILES[file];
}

void BookArtLoad(uint32_t bookType)
{
    // There is only one set, so the previous one has to be released before the pointer is
    // overwritten; otherwise its materials would leak.
    BookArtFree();
    s_artManager = MEM_NEW(BookArtSet);
    // The test for types below 32 comes before the shift, because shifting a 32-bit mask by 32 or
    // more is undefined; such a type gets an empty set. For type 1, mask 0x2 gives (2 >> 1) & 1 =
    // 1 and is loaded, while mask 0x1 gives 0 and is skipped.
    for (uint32_t file = 0; file < ART_FILES; ++file)
        if (bookType < 32 && (BOOK_ART_FILES[file].typeMask >> bookType) & 1)
            s_artManager->m_materials[file] = BookArtMaterial(BOOK_ART_FILES[file].fileId);
}

void BookArtFree()
{
    if (!s_artManager)
        return;
    for (HGrMaterial& material : s_artManager->m_materials)
        UiCtlRelease(&material);
    MEM_DELETE(s_artManager);
    // Cleared so that a second call returns early and BookArtIsLoaded answers false until the next
    // load.
    s_artManager = nullptr;
}

bool BookArtIsLoaded(uint32_t file)
{
    return s_artManager && file < ART_FILES && s_artManager->m_materials[file];
}

HGrMaterial BookArtMaterial(uint32_t fileId)
{
    return UiMaterialBlendedFromArt(fileId, BOOK_ART_TEXTURE_FLAGS);
}

void BookArtDrawMaterial(uint32_t frameId, FrameRect rect, HGrMaterial material, float u, float v,
                         float du, float dv, unsigned layer)
{
    if (!material)
        return;
    // A rect running right to left mirrors the art.
    FramePoint origin{u, v}, extent{du, dv};
    // The rect is put in order and the texture is walked backwards instead: u = 0 and du = 0.5
    // become origin 0.5 and extent -0.5, so the art runs from 0.5 back to 0.
    if (rect.right < rect.left) {
        std::swap(rect.left, rect.right);
        origin.x = u + du;
        extent.x = -du;
    }
    FrameSetLayerMaterial(frameId, rect, material, extent, origin, layer, nullptr);
}

void BookArtGetDims(uint32_t file, uint32_t* width, uint32_t* height)
{
    const BookArtFile* row = BookArtGetFile(file);
    *width = row->width;
    *height = row->height;
}

void BookArtDraw(uint32_t frameId, const FrameRect& rect, uint32_t file, float usedWidth,
                 float usedHeight, unsigned layer)
{
    // This also catches an index out of range, so BookArtGetFile below is called only with a valid
    // one.
    if (!BookArtIsLoaded(file)) {
        LOG_AT(2, "Book: art %u is not in the loaded set", file);
        return;
    }
    // Used pixels become fractions of the file's full size: 128 x 256 out of a 256 x 512 file
    // gives 0.5 and 0.5.
    const BookArtFile* row = BookArtGetFile(file);
    BookArtDrawMaterial(frameId, rect, s_artManager->m_materials[file], 0, 0,
                        usedWidth / float(row->width), usedHeight / float(row->height), layer);
}

void BookArtDrawCorner(uint32_t frameId, bool atLeft, const FrameRect& rect)
{
    // Vertical axis up: the corner sits at the top of the page.
    FrameRect corner{0, rect.top - 2 - BOOK_CORNER_SIZE, 0, rect.top - 2};
    // At the left the edges are reversed on purpose, which makes BookArtDrawMaterial mirror the
    // art. With rect.left at 0 the corner runs from 60 down to -4, still 64 wide; at the right,
    // with rect.right at 500, it runs from 436 to 500.
    if (atLeft) {
        corner.left = rect.left + 60;
        corner.right = rect.left - 4;
    } else {
        corner.left = rect.right - BOOK_CORNER_SIZE;
        corner.right = rect.right;
    }
    BookArtDraw(frameId, corner, BOOK_ART_CORNER, BOOK_CORNER_SIZE, BOOK_CORNER_SIZE,
                BOOK_ART_LAYER_CORNER);
}

int32_t BookTextTitleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return BookartStyled(hdr, msg, out, CtlTextProc, BOOK_TEXT_STYLE_TITLE, false);
}

int32_t BookTextHeadingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return BookartStyled(hdr, msg, out, CtlTextProc, BOOK_TEXT_STYLE_HEADING, false);
}

int32_t BookTextSmallProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return BookartStyled(hdr, msg, out, CtlTextProc, BOOK_TEXT_STYLE_SMALL, false);
}

int32_t BookTextMarkupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return BookartStyled(hdr, msg, out, CtlTextMlProc, BOOK_TEXT_STYLE_SMALL, true);
}

// The game's view but for the skin of its scroll bars.
int32_t BookViewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Only the question for the skin is answered here, which puts BookScrollBarProc in place of
    // the view's usual scroll bar.
    if (hdr->msgId == CTLVIEW_MSG_GET_SKIN) {
        *static_cast<FrameProc*>(out) = BookScrollBarProc;
        return 0;
    }
    return UiCtlViewProc(hdr, msg, out);
}

int32_t BookScrollBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    // The button images are one list shared by all book scroll bars through s_btnImage. When the
    // helper returns true the message has been dealt with and goes no further.
    if (UiCtlClassImageLists(hdr, {{&s_btnImage,
                                    {17, 7, 18, BOOK_SCROLL_BUTTON, BOOK_SCROLL_BUTTONS_ART,
                                     BOOK_SCROLL_ART_BUTTONS, BOOK_SCROLL_BUTTONS}}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlScrollProc);
        case CTLSCROLL_MSG_GET_METRICS:
            *static_cast<CtlScrollMetrics*>(out) = CtlScrollMetrics{16, 16};
            return 0;
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            // The element in use picks the button image: 0 and 1 are the decrement and increment
            // buttons at rest, and adding 2 gives the pressed one, so a pressed increment button
            // uses 3.
            const uint32_t pressed = CtlScrollGetElement(frameId);
            switch (draw->element) {
                case CTLSCROLL_ELEMENT_INC_BUTTON:
                    FrameSetLayerImage(frameId, draw->rect, s_btnImage,
                                       pressed == CTLSCROLL_ELEMENT_INC_BUTTON ? 3 : 1, draw->layer,
                                       draw->modelOut);
                    return 0;
                case CTLSCROLL_ELEMENT_DEC_BUTTON:
                    FrameSetLayerImage(frameId, draw->rect, s_btnImage,
                                       pressed == CTLSCROLL_ELEMENT_DEC_BUTTON ? 2 : 0, draw->layer,
                                       draw->modelOut);
                    return 0;
                case CTLSCROLL_ELEMENT_INC_TRACK: // the whole track
                    UiCtlDrawArt(frameId, draw->rect, BOOK_SCROLL_ART_TRACK, BOOK_SCROLL_BUTTON,
                                 GrPos{0, 0}, BOOK_SCROLL_BUTTON, draw->layer, draw->modelOut);
                    return 0;
                case CTLSCROLL_ELEMENT_DEC_TRACK: // the thumb
                    UiCtlDrawBorderArt(frameId, draw->rect, BOOK_SCROLL_ART_THUMB,
                                       BOOK_SCROLL_BUTTON, draw->layer, draw->modelOut);
                    return 0;
                // Other elements leave both switches and are drawn by the base scroll control.
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t BookViewCreate(uint32_t parent, uint32_t styles, uint32_t code, uint32_t pageStyles,
                        FrameProc pageProc, const char16_t* name)
{
    // The record is on the stack, so it can be read only while FrameCreate runs.
    CtlViewCreateRec page{pageStyles, pageProc, nullptr};
    return FrameCreate(parent, styles | CTL_VIEW_STYLE_SCROLL_ON_RIGHT, code, BookViewProc, &page,
                       name);
}

uint32_t BookTextButtonCreate(uint32_t parent, uint32_t code, uint32_t textId, const char16_t* name)
{
    const uint32_t button = FrameCreate(parent, FRAME_STYLE_PARENT_QUEUE | CTLBTN_STYLE_NO_BOX,
                                        code, UiCtlBtnProc, nullptr, name);
    CtlBtnSetCoded(button, TextEncodeId(textId));
    return button;
}
