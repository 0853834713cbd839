/*
 * Shows the catalogue rows of one category as a sorted, scrolling list of tiles under a header,
 * and slides the list away and back when the category changes. A category message only records the
 * new category and starts the slide; the render handler rebuilds the tiles once the list is out of
 * view, then sends them the highlighted row. Tiles report their row for sorting, wait for their
 * picture's file, and turn a click into a category and a row broadcast. Cart and account changes
 * rebuild the list in place.
 */
#include "game/ui/store/storeitemlist.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/conststore.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlselframe.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storeshopcart.h"
#include "game/mission/missionmsg.h"

#include <algorithm>

namespace {

const uint32_t STORELIST_ART_STRIP = 200559;
// Indexed by category, so only 0 and 1 may reach it; the header tests for larger values first.
const uint32_t STORELIST_TEXT_CATEGORY[2] = {32943, 32944};
const float STORELIST_SLIDE_SECONDS = 0.125f;
// The mission client's broadcast that the account's unlocks changed.
const uint32_t STORELIST_CATEGORY_NONE = 2;

// Child ids of a tile. The selection child exists only while the tile is highlighted, and the
// strip only in tiles without the column style.
enum : uint32_t {
    STORE_TILE_PICTURE = 0,
    STORE_TILE_NAME = 1,
    STORE_TILE_SELECTION = 2,
    STORE_TILE_STRIP = 3,
};

template <class T>
int32_t StorelistBound(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // While the frame has no instance, messages go straight to the bound procedure. Afterwards
    // OnControl of T sees each message first; true ends the message there, and false passes it on.
    if (hdr->param && *hdr->param && UiCtlInstanceOf<T>(hdr)->OnControl(hdr->msgId, msg, out))
        return 0;
    return StoreBoundProc<T>(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Tile

class CStoreItemTile : public UiCtlInstance
{
  public:
    bool Column() const { return FrameTestStyles(m_frameId, STORE_TILE_STYLE_COLUMN) != 0; }

    void OnCreate(void* msg) override
    {
        // The row number travels inside the pointer value of the create parameter, as Rebuild
        // packs it with StoreMsgParam.
        m_row = msg ? StoreMsgValue(*static_cast<void* const*>(msg)) : 0;
        // Falling back to row 0 keeps m_row a valid index, since the later catalogue lookups do
        // not test it again.
        if (m_row >= STORE_ENTRIES) {
            LOG_AT(2, "Store tile for row %u", m_row);
            m_row = 0;
        }
        const uint32_t picture = FrameCreate(m_frameId, 0, STORE_TILE_PICTURE, CtlImgProc, nullptr, u"ImgItem");
        FrameSubclass(picture, StoreHoverHighlightProc, 0);
        FrameSetMouseFlags(picture, FRAME_MOUSE_HOVER, 0);
        const uint32_t name = FrameCreate(
            m_frameId, CTLTEXT_STYLE_CENTER | STORE_STYLE_CHILD, STORE_TILE_NAME, CtlTextProc,
            const_cast<char16_t*>(TextEncodeId(ConstStoreGet(m_row)->title)), nullptr);
        FrameSetTextStyle(name, 1);
        if (!Column())
            FrameCreate(m_frameId, 0, STORE_TILE_STRIP, StoreStripProc, nullptr, nullptr);
        // The request can announce the file before this tile has registered for the message, so a
        // true result shows the picture here. On false the tile waits for the ready broadcast that
        // names this file.
        const uint32_t file = ConstStoreGet(m_row)->files[0];
        if (StoreFileRequestAndClose(file))
            ShowPicture();
        FrameRegisterMessage(m_frameId, STORE_MSG_FILE_READY);
        FrameRegisterMessage(m_frameId, STORE_MSG_SHOW_ROW);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
    }
    void ShowPicture()
    {
        // The last argument gives the size as a fraction of 256: 185 by 256 becomes about 0.72 by
        // 1. If the art cannot be shown, m_pictureShown stays false and a later ready message
        // tries again.
        const FramePoint size = StoreTilePictureSize(m_row);
        if (!StoreImageShowArt(FrameGetChild(m_frameId, STORE_TILE_PICTURE),
                               ConstStoreGet(m_row)->files[0], size,
                               FramePoint{size.x / 256, size.y / 256}))
            return;
        m_pictureShown = true;
        FrameInvalidate(m_frameId);
    }
    void Highlight(uint32_t row)
    {
        if (Column())
            return;
        // The selection child is itself the highlight state: it is created only when missing and
        // destroyed when another row is named, so repeated messages for one row do not stack
        // frames.
        const uint32_t selection = FrameGetChild(m_frameId, STORE_TILE_SELECTION);
        if (row == m_row && !selection) {
            const uint32_t frame = FrameCreate(
                m_frameId,
                UI_CTL_ANIM_SELECTION_STYLE_SLOW | STORE_STYLE_CHILD | FRAME_STYLE_FILL_PARENT,
                STORE_TILE_SELECTION, UiCtlAnimSelectionProc, nullptr, nullptr);
            FrameSetDepth(frame, 1);
        } else if (row != m_row && selection) {
            FrameDestroy(selection);
        }
        FrameInvalidateContent(m_frameId);
    }
    bool OnControl(uint32_t id, void* msg, void* out)
    {
        switch (id) {
            case STORE_TILE_MSG_GET_ROW:
                FrameAnswerValue<uint32_t>(out, m_row);
                return true;
            case STORE_TILE_MSG_HIGHLIGHT:
            case STORE_MSG_SHOW_ROW:
                Highlight(StoreMsgValue(msg));
                return true;
            case STORE_MSG_FILE_READY:
                // The broadcast may name another tile's file, so its id is compared with this
                // row's first file.
                if (!m_pictureShown && StoreMsgValue(msg) == ConstStoreGet(m_row)->files[0])
                    ShowPicture();
                return true;
            default:
                return false;
        }
    }
    void OnMouseDown(void* msg) override
    {
        if (msg && *static_cast<const uint32_t*>(msg) != 0)
            return;
        FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(ConstStoreGet(m_row)->category),
                              nullptr);
        // This tile is registered for the message too and highlights itself through it, while
        // tiles of other rows drop their selection. The list remembers the row for its next
        // slide-in.
        FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(m_row), nullptr);
        StoreClickSound();
    }
    float PictureHeight() const
    {
        return FrameTestStyles(m_frameId, STORE_TILE_STYLE_TALL) ? 200.0f : 128.0f;
    }
    FramePoint PictureSize() const
    {
        const FramePoint art = StoreTilePictureSize(m_row);
        const float height = PictureHeight();
        // Scales the art to the tile's picture height and keeps its proportions: 185 by 256
        // becomes 92.5 by 128, or about 144.5 by 200 in a tall tile. Art without a height counts
        // as square, which avoids a division by zero.
        return FramePoint{art.y > 0 ? art.x * height / art.y : height, height};
    }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        FrameMarginsInset(h, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT,
                          &margins);
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
        const FramePoint picture = PictureSize();
        params.width = picture.x;
        params.height = picture.y;
        const uint32_t image = FrameGetChild(m_frameId, STORE_TILE_PICTURE);
        const uint32_t name = FrameGetChild(m_frameId, STORE_TILE_NAME);
        if (Column()) {
            FramePlace(image,
                       FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT,
                       &margins, &params);
            FrameMarginsInset(h, FRAME_MARGINS_TOP, &margins);
            FramePlace(name, FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER, &margins);
        } else {
            // The strip takes its height off the bottom first, so the picture and name share the
            // space above it. The second inset doubles the top and left gaps, which OnMeasure
            // counts.
            FramePlace(FrameGetChild(m_frameId, STORE_TILE_STRIP),
                       FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH |
                           FRAME_MARGINS_CONSUME_HEIGHT,
                       &margins);
            FrameMarginsInset(h, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &margins);
            FramePlace(image, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_WIDTH,
                       &margins, &params);
            FrameMarginsInset(h, FRAME_MARGINS_LEFT, &margins);
            FramePlace(name, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER, &margins);
        }
        // The selection gets a fresh full rectangle, because margins has been shrunk for the other
        // children.
        if (const uint32_t selection = FrameGetChild(m_frameId, STORE_TILE_SELECTION)) {
            FrameRect all = StoreClientRect(m_frameId, msg);
            FramePlace(selection,
                       FRAME_MARGINS_EDGE_FLAGS | FRAME_MARGINS_CENTER | FRAME_MARGINS_FILL_WIDTH |
                           FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_CONSUME_WIDTH,
                       &all);
        }
    }
    // Adds up the gaps of OnSize, with h as half a font height. A tile with a strip is as high as
    // the picture plus 16 for the strip and 3h: 128 + 16 + 24 = 168 for h of 8. It takes the
    // offered maxWidth if there is one, otherwise picture, name and 4h. A column tile stacks the
    // name under the picture and is as wide as the wider of them plus 2h.
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        const FramePoint picture = PictureSize();
        const FramePoint name = FrameMeasureUnbounded(FrameGetChild(m_frameId, STORE_TILE_NAME));
        FramePoint size;
        if (Column())
            size = FramePoint{std::max(picture.x, name.x) + 2 * h, picture.y + name.y + 3 * h};
        else
            size = FramePoint{rec && rec->maxWidth > 0 ? rec->maxWidth : picture.x + name.x + 4 * h,
                              picture.y + 16 + 3 * h};
        FrameAnswerMeasure(msg, size);
    }

    uint32_t m_row = 0;
    bool m_pictureShown = false;
};

// ---------------------------------------------------------------------------
// Header

class CStoreItemListHeader : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        const uint32_t title =
            FrameCreate(m_frameId, STORE_STYLE_CHILD, 0, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(title, 8);
        // The title starts invisible, because it has no text until the first category is set.
        FrameFadeOpacity(title, 0, 0, 0, FRAME_FADE_FROM_SOURCE);
        FrameCreate(m_frameId, 0, 1, StoreStripProc, nullptr, nullptr);
    }
    bool OnControl(uint32_t id, void* msg, void*)
    {
        if (id != STORE_LIST_HEADER_MSG_SET)
            return false;
        const uint32_t category = StoreMsgValue(msg);
        const uint32_t title = FrameGetChild(m_frameId, 0);
        if (category > 1) {
            // The old text stays in place while it fades out; a valid category replaces the text
            // first and then fades it in.
            FrameFadeOpacity(title, 1, 0, STORELIST_SLIDE_SECONDS, 0);
        } else {
            CtlTextSetCoded(title, TextEncodeId(STORELIST_TEXT_CATEGORY[category]));
            FrameFadeOpacity(title, 0, 1, STORELIST_SLIDE_SECONDS, 0);
        }
        return true;
    }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        FrameRect left = margins;
        FrameMarginsInset(h, FRAME_MARGINS_LEFT, &left);
        FramePlace(FrameGetChild(m_frameId, 0),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_HEIGHT, &left);
        FrameMarginsInset(h, FRAME_MARGINS_RIGHT, &margins);
        FramePlace(FrameGetChild(m_frameId, 1),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT,
                   &margins);
    }
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        const FramePoint title = FrameMeasureUnbounded(FrameGetChild(m_frameId, 0));
        // A title still without text counts as one font height, so the header keeps room for a
        // line. The 16 is the strip's height, and 290 the width when no maximum is given.
        FrameAnswerMeasure(msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 290,
                                           std::max(title.y, FrameGetFontHeight(m_frameId)) + 16});
    }
};

// ---------------------------------------------------------------------------
// List

int StorelistSortAfter(uint32_t itemA, uint32_t itemB)
{
    // The result is 1 when A belongs after B and 0 otherwise. Equal order keys fall back to the
    // row number: rows 8 and 9 share key 7, so 9 goes after 8.
    const uint32_t a = FrameAsk<uint32_t>(itemA, STORE_TILE_MSG_GET_ROW);
    const uint32_t b = FrameAsk<uint32_t>(itemB, STORE_TILE_MSG_GET_ROW);
    const uint32_t orderA = StoreItemOrder(a), orderB = StoreItemOrder(b);
    return orderA != orderB ? orderA > orderB : a > b;
}

const uint32_t STORELIST_MESSAGES[] = {FRAME_MSG_RENDER,       STORE_MSG_CART_ADDED,
                                       STORE_MSG_CART_REMOVED, STORE_MSG_CART_QUANTITY,
                                       STORE_MSG_CATEGORY,     STORE_MSG_SHOW_ROW,
                                       STORE_MSG_REMAP_DONE,   MISSION_UI_MSG_ACCOUNT_VALUES};

class CStoreItemList : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        const uint32_t view = UiCtlFrameListViewCreate(
            m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | STORE_STYLE_CHILD, 0, u"Items");
        CtlViewSetHeader(view, STORE_STYLE_CHILD, StoreItemListHeaderProc, nullptr);
        if (const uint32_t list = Body())
            CtlFrameListSetSortHandler(list, StorelistSortAfter);
        for (uint32_t id : STORELIST_MESSAGES)
            FrameRegisterMessage(m_frameId, id);
    }
    uint32_t Body() const
    {
        const uint32_t view = FrameGetChild(m_frameId, 0);
        return view ? CtlViewGetPage(view) : 0;
    }
    uint32_t Header() const
    {
        const uint32_t view = FrameGetChild(m_frameId, 0);
        return view ? CtlViewGetHeader(view) : 0;
    }
    void Rebuild()
    {
        if (m_category > 1)
            return;
        ++m_rebuilds;
        const uint32_t list = Body();
        const uint32_t view = FrameGetChild(m_frameId, 0);
        if (list) {
            CtlFrameListClear(list);
            CtlViewSetElement3Pos(view, 0);
        }
        const ConstStoreCategory* category = ConstStoreGetCategory(m_category);
        // Runs up to and including last and adds just the rows the cart admits. The entry id
        // serves both as the item's code, by which OnFrameRender finds the tile again, and as the
        // tile's create parameter.
        for (const ConstStoreEntry* const* at = category->first; list && at <= category->last; ++at)
            if (StoreCartIsRowAdmitted((*at)->entryId))
                CtlFrameListAddItem(list, 0, (*at)->entryId, StoreItemTileProc,
                                    StoreMsgParam((*at)->entryId));
        if (const uint32_t header = Header())
            FrameSendMessage(header, STORE_LIST_HEADER_MSG_SET, StoreMsgParam(m_category), nullptr);
    }
    void RebuildKeepingScroll(bool keep)
    {
        // Rebuild scrolls back to 0, so the position is read before it and, with keep, set again
        // after it.
        const uint32_t view = FrameGetChild(m_frameId, 0);
        CtlViewScrollData scroll{};
        if (view)
            CtlViewQueryElement3(view, &scroll);
        Rebuild();
        if (view && keep)
            CtlViewSetElement3Pos(view, scroll.pos);
    }
    bool OnControl(uint32_t id, void* msg, void*)
    {
        switch (id) {
            case STORE_MSG_CATEGORY: {
                const uint32_t category = StoreMsgValue(msg);
                if (category == m_category)
                    return true;
                // The old tiles stay until they have slid out. If a slide-out is already running,
                // a further change just replaces m_category, so the rebuild uses the latest one.
                m_category = category;
                if (m_slide.target != 0) {
                    m_slide.target = 0;
                    if (const uint32_t header = Header())
                        FrameSendMessage(header, STORE_LIST_HEADER_MSG_SET,
                                         StoreMsgParam(STORELIST_CATEGORY_NONE), nullptr);
                }
                return true;
            }
            case STORE_MSG_SHOW_ROW:
                // Tiles of the next category may not exist yet when the row is announced, so it is
                // kept and sent to them after the rebuild.
                m_highlighted = StoreMsgValue(msg);
                return true;
            case STORE_MSG_REMAP_DONE:
                RebuildKeepingScroll(false);
                return true;
            case STORE_MSG_CART_ADDED:
            case STORE_MSG_CART_REMOVED:
            case STORE_MSG_CART_QUANTITY:
            case MISSION_UI_MSG_ACCOUNT_VALUES:
                RebuildKeepingScroll(true);
                return true;
            default:
                return false;
        }
    }
    void OnFrameRender(void* msg) override
    {
        const float wasTarget = m_slide.target;
        SmoothCdStep(&m_slide, msg ? *static_cast<const float*>(msg) : 0);
        // Below 0.01 the outgoing list counts as hidden, which is the moment to swap the tiles.
        // Setting the target to 1 turns the slide round and makes this run once per slide-out. The
        // slide also begins with target 0, so a category set before the first render is built here
        // without a slide-out.
        if (wasTarget == 0 && m_slide.value < 0.01f) {
            m_slide.target = 1;
            Rebuild();
            if (const uint32_t list = Body())
                for (uint32_t code = 0; code < STORE_ENTRIES; ++code)
                    if (const uint32_t tile = CtlFrameListGetItemFrameId(list, code))
                        FrameSendMessage(tile, STORE_TILE_MSG_HIGHLIGHT, StoreMsgParam(m_highlighted),
                                         nullptr);
        }
        const uint32_t view = FrameGetChild(m_frameId, 0);
        const FramePoint rootSize = FrameGetScreenSize();
        FramePoint pos{}, size{};
        FrameGetGeometry(view, &pos, &size, nullptr, nullptr);
        // Slide value 0 puts the view a full screen height away from its resting place and 1 puts
        // it at 0: with a height of 1080, 0.5 gives -540.
        FrameSetRect(view, FramePoint{10, rootSize.y * m_slide.value - rootSize.y}, size);
    }
    void OnSize(void* msg) override
    {
        const FrameRect margins = StoreClientRect(m_frameId, msg);
        const uint32_t view = FrameGetChild(m_frameId, 0);
        FramePoint pos{}, size{};
        FrameGetGeometry(view, &pos, &size, nullptr, nullptr);
        // The position belongs to the slide, so a resize keeps it and changes only the size.
        FrameSetRect(view, pos, FramePoint{margins.right - margins.left, margins.top - margins.bottom});
    }

    CSmoothValue m_slide{STORELIST_SLIDE_SECONDS, 0, 0, 0};
    uint32_t m_category = STORELIST_CATEGORY_NONE;
    uint32_t m_highlighted = uint32_t(-1);
    uint32_t m_rebuilds = 0;
};

} // namespace

uint32_t StoreItemOrder(uint32_t row)
{
    // The featured entries first, then the campaigns and their add-ons, the
    // rest in row order, and the rows that can never be bought last.
    if (row == 18)
        return 0;
    if (row == 63)
        return 1;
    if (row <= 6 || (row >= 31 && row <= 36))
        return 2;
    if (row >= 20 && row <= 26)
        return 99;
    if (row >= STORE_ENTRIES)
        return 100;
    // Halving puts two neighbouring rows on one key, 54 and 55 both on 30, and the list's sort
    // then separates them by row. Keys stay below 99 for rows under 192, ahead of the two last
    // groups.
    return 3 + row / 2;
}

FramePoint StoreTilePictureSize(uint32_t row)
{
    if (row == 54)
        return FramePoint{230, 230};
    // The range test has to come before the catalogue lookup below, which needs a valid row.
    if (row == 56 || row >= STORE_ENTRIES)
        return FramePoint{256, 256};
    const uint32_t kind = ConstStoreGet(row)->previewKind;
    if ((row >= 37 && row <= 42) || kind == 1 || kind == 3)
        return FramePoint{185, 256};
    return FramePoint{256, 256};
}

int32_t StoreStripProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            if (HGrMaterial material = StoreMaterialFromArt(STORELIST_ART_STRIP, false)) {
                FrameSetLayerMaterial(hdr->frameId, built->clientRect, material, FramePoint{1, 1},
                                      FramePoint{0, 0}, 1, nullptr);
                // The handle is this function's to close once the layer is set; without a material
                // the strip simply gets no layer.
                HandleClose(material);
            }
            return result;
        }
        case FRAME_MSG_MEASURE:
            // Tiles and the header count this height as a literal 16 in their own measures, so the
            // values must change together.
            FrameAnswerMeasure(msg, FramePoint{16, 16});
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t StoreItemTileProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorelistBound<CStoreItemTile>(hdr, msg, out);
}

int32_t StoreItemListHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorelistBound<CStoreItemListHeader>(hdr, msg, out);
}

int32_t StoreItemListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorelistBound<CStoreItemList>(hdr, msg, out);
}

bool StoreItemListGetSlide(uint32_t listFrame, float* position, float* target, uint32_t* rebuilds)
{
    const CStoreItemList* list = UiCtlObjectOf<CStoreItemList>(listFrame);
    if (!list)
        return false;
    *position = list->m_slide.value;
    *target = list->m_slide.target;
    *rebuilds = list->m_rebuilds;
    return true;
}

unsigned StoreItemListGetRows(uint32_t listFrame, uint32_t* rows, unsigned max)
{
    const CStoreItemList* list = UiCtlObjectOf<CStoreItemList>(listFrame);
    const uint32_t body = list ? list->Body() : 0;
    unsigned count = 0;
    for (uint32_t item = body ? FrameGetRelative(body, FRAME_REL_FIRST_CHILD, 0) : 0; item && count < max;
         item = FrameGetRelative(body, FRAME_REL_NEXT_SIBLING, item)) {
        // Tiles already being destroyed can still be children of the body after a clear, so they
        // are left out.
        if (FrameIsDestroying(item))
            continue;
        const uint32_t row = FrameAsk<uint32_t>(item, STORE_TILE_MSG_GET_ROW, STORE_ROW_NONE);
        rows[count++] = row;
    }
    return count;
}

bool StoreItemTileGetState(uint32_t tileFrame, bool* pictureShown, bool* highlighted)
{
    // The highlight is read from the selection child, since the tile keeps no flag for it.
    const CStoreItemTile* tile = UiCtlObjectOf<CStoreItemTile>(tileFrame);
    if (!tile)
        return false;
    *pictureShown = tile->m_pictureShown;
    *highlighted = FrameGetChild(tileFrame, STORE_TILE_SELECTION) != 0;
    return true;
}
