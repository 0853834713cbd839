// The promotion page: a fixed advertisement over the browsing chrome, a
// picture, four bullets and twelve lines, two of them priced in the cart's
// currency. Its first line leads back out of the promotion.
#include "base/rtl/handle.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storepromo.h"
#include "game/ui/store/storeshopcart.h"

#include <algorithm>

namespace {

const uint32_t STOREPROMO_ART_PICTURE = 327193;
const uint32_t STOREPROMO_ART_BULLET = 327191;
const uint32_t STOREPROMO_ART_BANNER = 341300;
const uint32_t STOREPROMO_ART_STRIP = 296979;
const uint32_t STOREPROMO_ART_BACK = 327189;
const uint32_t STOREPROMO_ART_DECORATION = 200548;
// Faded by the frame's alpha, moved by the texture transform; 0x400 is a bit
// the graphics layer leaves unnamed.
const uint32_t STOREPROMO_DECORATION_FLAGS = GR_TEXFLAG_TRANSFORM | 0x400 | UI_CTL_IMAGE_FLAGS;
// Child code of the first line. It must equal STORE_PROMO_FIRST_LINE, because OnCreate numbers the
// lines from that constant and finds the clickable one again by this code.
const uint32_t STOREPROMO_LINK = 5;

// One text child: its creation styles, its text style and a text id for each currency. Lines
// without a price repeat one id; only children 7 and 13 differ, and there currencies 0 and 1 share
// a text.
struct StorepromoLine
{
    uint32_t styles;
    int32_t textStyle;
    uint32_t text[NET_SHOP_CURS];
};
// Children 5 to 16.
const StorepromoLine STOREPROMO_LINES[STORE_PROMO_LINES] = {
    {CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER, 8, {63737, 63737, 63737, 63737}},
    {CTLTEXT_STYLE_CENTER, 9, {75236, 75236, 75236, 75236}},
    {CTLTEXT_STYLE_CENTER, 7, {75240, 75240, 75241, 75242}},
    {0, 0, {63494, 63494, 63494, 63494}},
    {0, 0, {63611, 63611, 63611, 63611}},
    {0, 0, {63728, 63728, 63728, 63728}},
    {0, 0, {63729, 63729, 63729, 63729}},
    {0, 7, {63438, 63438, 63438, 63438}},
    {0, 0, {63731, 63731, 63732, 63733}},
    {0, 7, {63730, 63730, 63730, 63730}},
    {0, 0, {63736, 63736, 63736, 63736}},
    {0, 7, {63735, 63735, 63735, 63735}},
};

void StorepromoImage(uint32_t parent, uint32_t code, uint32_t art, float side)
{
    const uint32_t image = FrameCreate(parent, 0, code, CtlImgProc, nullptr, nullptr);
    StoreImageShowArt(image, art, FramePoint{side, side}, FramePoint{1, 1});
}

// Draws from the texture's origin: dims is the whole texture, source the part used. The strip, for
// example, uses 32 by 24 of a 32 by 32 texture.
void StorepromoArt(uint32_t frameId, const FrameRect& rect, uint32_t art, GrDims dims, GrDims source,
                   uint32_t flags)
{
    UiCtlDrawArt(frameId, rect, art, dims, GrPos{0, 0}, source, 5, nullptr, GR_TEXOP_LOAD, flags);
}

// Lines 14 and 16 stand on a decoration raised a quarter line over them.
int32_t StorepromoDecorationProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The base handles each message first and its result is what the caller gets; the decoration
    // is only added when content is built.
    const int32_t result = FrameCallBaseProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        FrameRect rect = built->clientRect;
        // The y axis points up, so adding to top raises the upper edge while the lower one stays.
        // With a font height of 20 the picture reaches 5 above the line.
        rect.top += FrameGetFontHeight(hdr->frameId) / 4;
        UiCtlDrawArt(hdr->frameId, rect, STOREPROMO_ART_DECORATION, GrDims{256, 64}, GrPos{0, 0},
                     GrDims{256, 58}, 5, nullptr, UI_CTL_ART_MODE, STOREPROMO_DECORATION_FLAGS);
    }
    return result;
}

// Children are known by code alone: 0 is the picture, 1 to 4 the bullets, 5 to 16 the lines.
// OnCreate makes them, OnSize and OnMeasure look them up again, so a changed code must be changed
// in all three. The banner, strip and background are no children but are drawn straight onto the
// page by OnBuildContent.
class CStorePromo : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        StorepromoImage(m_frameId, 0, STOREPROMO_ART_PICTURE, 256);
        for (uint32_t bullet = 1; bullet <= 4; ++bullet)
            StorepromoImage(m_frameId, bullet, STOREPROMO_ART_BULLET, 32);
        StoreCart* cart = StoreCartQuery();
        // Without a cart, or with a currency outside the text table, the lines fall back to
        // currency 0, so the index below stays in range.
        const uint32_t currency = cart && cart->currency < NET_SHOP_CURS ? cart->currency : 0;
        for (uint32_t i = 0; i < STORE_PROMO_LINES; ++i) {
            const StorepromoLine& line = STOREPROMO_LINES[i];
            const uint32_t text = FrameCreate(
                m_frameId, line.styles | STORE_STYLE_CHILD, STORE_PROMO_FIRST_LINE + i, CtlTextProc,
                const_cast<char16_t*>(TextEncodeId(line.text[currency])), nullptr);
            CtlTextSetColor(text, 0xFFFFFFFF);
            CtlTextSetFlags(text, 16);
            FrameSetTextStyle(text, line.textStyle);
        }
        const uint32_t link = FrameGetChild(m_frameId, STOREPROMO_LINK);
        FrameSubclass(link, StoreHoverHighlightProc, 0);
        // The link answers to hovering only. Left presses are taken by the page itself, which
        // OnMouseDown then tests against the link's rectangle.
        FrameSetMouseFlags(link, FRAME_MOUSE_HOVER, UI_CTL_MOUSE_ALL & ~FRAME_MOUSE_HOVER);
        for (uint32_t code : {14u, 16u})
            FrameSubclass(FrameGetChild(m_frameId, code), StorepromoDecorationProc, 0);
        StoreAddPanelBorder(m_frameId, 0);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
    }
    // Any left press on the page plays the click sound, but only one inside the link's rectangle
    // notifies the store window. The rectangle includes its left and bottom edges and excludes its
    // right and top ones.
    void OnMouseDown(void* msg) override
    {
        const auto* rec = static_cast<const FrameMouseRec*>(msg);
        if (!rec || rec->button != 0)
            return;
        FramePoint pos{}, size{};
        FrameGetGeometry(FrameGetChild(m_frameId, STOREPROMO_LINK), &pos, &size, nullptr, nullptr);
        if (rec->x >= pos.x && rec->x < pos.x + size.x && rec->y >= pos.y && rec->y < pos.y + size.y)
            FrameNotifyParent(m_frameId, STORE_PROMO_NOTIFY_BACK, 0, 0);
        StoreClickSound();
    }
    void OnBuildContent(void* msg) override
    {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        const FrameRect r = built->clientRect;
        // The three pictures stack downwards from 10 below the top and keep their proportions. For
        // a width of 1024 and a banner top at 790, the banner ends at 534 and the strip at 510.
        const float width = r.right - (r.left + 5);
        const float bannerTop = r.top - 10;
        const float bannerBottom = bannerTop - width / 4;
        const float stripBottom = bannerBottom - width * 24 / 1024;
        StorepromoArt(m_frameId, FrameRect{r.left + 5, bannerBottom, r.right, bannerTop},
                      STOREPROMO_ART_BANNER, GrDims{1024, 256}, GrDims{1024, 256},
                      UI_CTL_IMAGE_FLAGS);
        StorepromoArt(m_frameId, FrameRect{r.left + 5, stripBottom, r.right, bannerBottom},
                      STOREPROMO_ART_STRIP, GrDims{32, 32}, GrDims{32, 24}, UI_CTL_IMAGE_FLAGS);
        // On a page too short for the background the rectangle would turn upside down, so it is
        // left out.
        if (stripBottom > r.bottom + 5)
            StorepromoArt(m_frameId, FrameRect{r.left + 5, r.bottom + 5, r.right, stripBottom},
                          STOREPROMO_ART_BACK, GrDims{256, 256}, GrDims{256, 256},
                          UI_CTL_IMAGE_FLAGS);
    }
    // Places a line at (x, top below the page top) at most `width` wide.
    void PlaceAt(uint32_t code, float x, float topBelow, float width, float height, float pageTop)
    {
        const uint32_t child = FrameGetChild(m_frameId, code);
        // A height of 0 asks for the text's own height at this width. The position is the lower
        // left corner: with the page top at 800, an offset of 179 and a height of 34 the child
        // stands at 587.
        const FramePoint size = height > 0 ? FramePoint{width, height} : FrameMeasure(child, FramePoint{width, 0});
        FrameSetRect(child, FramePoint{x, pageTop - topBelow - size.y}, size);
    }
    void OnSize(void* msg) override
    {
        const FrameRect client = StoreClientRect(m_frameId, msg);
        const float W = client.right - client.left;
        const float k = W / 1024;
        const float h = FrameGetFontHeight(m_frameId) / 2;
        const float top = client.top;
        PlaceAt(6, 28 * k, 150 * k, 364 * k, 0, top);
        PlaceAt(7, 675 * k, 40 * k, 319 * k, 0, top);
        PlaceAt(STOREPROMO_LINK, 720 * k, 179 * k, 220 * k, 34 * k, top);
        // The body starts under the banner and strip, which take W / 4 + 24 * k: 280 at a width of
        // 1024.
        FrameRect body{client.left, client.bottom, client.right, top - W / 4 - 24 * k};
        FrameMarginsInset(2 * h, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &body);
        FrameMarginsInset(h, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT, &body);
        FramePlace(FrameGetChild(m_frameId, 12), FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &body);
        FrameRect lower = body;
        FramePlace(FrameGetChild(m_frameId, 15), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &lower);
        FrameMarginsInset(h, FRAME_MARGINS_BOTTOM, &lower);
        // The picture is a square bounded by a third of the width and by the height left, and
        // never negative. A room 960 wide and 400 high gives 320; at 250 high it gives 250.
        const float side = std::max(0.0f, std::min(lower.top - lower.bottom, (lower.right - lower.left) / 3));
        FrameMarginsParams square;
        square.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
        square.width = side;
        square.height = side;
        FramePlace(FrameGetChild(m_frameId, 0), FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, &body,
                   &square);
        FrameMarginsInset(h, FRAME_MARGINS_RIGHT, &body);
        FramePlace(FrameGetChild(m_frameId, 16), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &lower);
        body.bottom = lower.bottom;
        // Bullet n belongs to line n + 7. Both are centred in a row as high as the taller one: a
        // bullet of 32 beside a text of 20 gives a row of 32, with 6 above and below the text.
        for (uint32_t n = 1; n <= 4; ++n) {
            const uint32_t bullet = FrameGetChild(m_frameId, n);
            const uint32_t line = FrameGetChild(m_frameId, n + 7);
            const FramePoint bulletSize = FrameMeasureUnbounded(bullet);
            // The clamp keeps a very narrow page from asking for a negative text width.
            const float textWidth = std::max(0.0f, body.right - body.left - bulletSize.x - h);
            const FramePoint lineSize = FrameMeasure(line, FramePoint{textWidth, 0});
            const float rowHeight = std::max(bulletSize.y, lineSize.y);
            const float rowTop = body.top;
            FrameSetRect(bullet, FramePoint{body.left, rowTop - (rowHeight + bulletSize.y) / 2}, bulletSize);
            FrameSetRect(line, FramePoint{body.left + bulletSize.x + h, rowTop - (rowHeight + lineSize.y) / 2},
                         lineSize);
            body.top -= rowHeight + h;
        }
        body.top -= h;
        FramePlace(FrameGetChild(m_frameId, 14), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &body);
        FramePlace(FrameGetChild(m_frameId, 13), FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER, &body);
    }
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        const float width = rec && rec->maxWidth > 0 ? rec->maxWidth : 1024;
        const float h = FrameGetFontHeight(m_frameId) / 2;
        float height = width / 4 + width * 24 / 1024 + 3 * h;
        for (uint32_t code : {12u, 15u, 16u, 13u, 14u})
            height += FrameMeasure(FrameGetChild(m_frameId, code), FramePoint{width, 0}).y + h;
        // Each row counts its taller member, as in OnSize; a change to the row spacing belongs in
        // both places.
        for (uint32_t n = 1; n <= 4; ++n)
            height += std::max(FrameMeasureUnbounded(FrameGetChild(m_frameId, n)).y,
                               FrameMeasure(FrameGetChild(m_frameId, n + 7), FramePoint{width, 0}).y) + h;
        FrameAnswerMeasure(msg, FramePoint{width, height});
    }
};

} // namespace

// Looks up what OnCreate shows: child 7 in currency 2 is entry 2 of the table and gives 75241.
// Both arguments are checked before they index it.
uint32_t StorePromoLineText(uint32_t child, uint32_t currency)
{
    if (child < STORE_PROMO_FIRST_LINE || child >= STORE_PROMO_FIRST_LINE + STORE_PROMO_LINES ||
        currency >= NET_SHOP_CURS)
        return 0;
    return STOREPROMO_LINES[child - STORE_PROMO_FIRST_LINE].text[currency];
}

int32_t StorePromoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CStorePromo>(hdr, msg, out);
}
