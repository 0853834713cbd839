/*
 * Builds the store's start page from child frames and turns clicks on it into store-wide
 * broadcasts. The page picks a banner kind from the cart's promotion flags and passes it down as a
 * create parameter, and the two columns get their index the same way. A banner click goes up to
 * the page as a notification, and the page looks up the row to open, while a column header
 * broadcasts its category itself. The controls create their children under fixed codes in
 * OnCreate, and the size and measure handlers find them again by those codes, so a code has to
 * change in both places together.
 */
#include "game/ui/store/storestart.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/conststore.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeitemlist.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storeshopcart.h"

#include <algorithm>

namespace {

const uint32_t STORESTART_TEXT_TITLE = 73491;
const uint32_t STORESTART_TEXT_PANEL = 73493;
const uint32_t STORESTART_TEXT_COLUMN_LINK = 73492;
// Indexed by the column, 0 or 1; the header turns a larger column into 0 before it reads here.
const uint32_t STORESTART_TEXT_COLUMN[2] = {73494, 73495};
const uint32_t STORESTART_ART_PANEL = 296979;
const uint32_t STORESTART_ART_SIDE = 296965;
const uint32_t STORESTART_GOLD = 0xFFFFBA00;
const uint32_t STORESTART_BANNER_FONT_FLAGS = GR_FONT_SHADOW;

// One row per banner kind. The fractions are multiplied with the picture's current size in OnSize,
// so the texts keep their place on the artwork when the store is resized.
struct StorestartBanner
{
    uint32_t kind;
    // Copied out whole by StoreBannerGetLook.
    StoreBannerLook look;
    // The text column: width g, distance e of its right edge from the
    // picture's right edge (both in picture widths, e less g where marked),
    // and the main text's top f in picture heights.
    float g, e;
    // With the mark set, g cancels out and the column's left edge lies at (1 - e) of the picture:
    // kind 1 on a 1024 wide picture gives g = 384, e = 972.8 - 384 = 588.8 and a left edge at
    // 51.2. Without it, kind 4 gives 614.4 and 409.6, so its column starts at the picture's left
    // edge.
    bool eLessG;
    float f;
};
// Every kind StoreBannerKind can answer has a row here. Row 12 must stay, because the banner falls
// back to it for an unknown kind and uses the result without another check.
const StorestartBanner STORESTART_BANNERS[] = {
    {1, {347722, 78771, 78769, false}, 0.375f, 0.95f, true, 0.85f},
    {4, {352364, 88095, 0, false}, 0.6f, 0.4f, false, 0.6f},
    {7, {357498, 90035, 0, false}, 0.35f, 0.375f, true, 0.5f},
    {8, {361133, 92286, 0, false}, 0.35f, 0.375f, true, 0.5f},
    {9, {368340, 92295, 0, false}, 0.35f, 0.375f, true, 0.5f},
    {10, {353690, 92304, 93367, false}, 0.75f, 0.59f, true, 0.45f},
    {11, {365004, 93056, 0, false}, 0.35f, 0.375f, true, 0.5f},
    {12, {369093, 94066, 0, false}, 0.35f, 0.375f, true, 0.5f},
    {16, {369565, 94699, 94703, true}, 0.4f, 0.425f, true, 0.47f},
    {17, {369563, 94699, 94704, true}, 0.4f, 0.425f, true, 0.47f},
    {18, {369561, 94699, 94705, true}, 0.4f, 0.425f, true, 0.47f},
    {19, {371688, 96305, 0, false}, 0.35f, 0.375f, true, 0.5f},
    {20, {373561, 97690, 0, false}, 0.35f, 0.375f, true, 0.5f},
    {21, {375812, 97841, 0, false}, 0.35f, 0.375f, true, 0.5f},
};

// Null for a kind without a row. OnCreate then falls back to kind 12 and StoreBannerGetLook
// answers false.
const StorestartBanner* StorestartFind(uint32_t kind)
{
    for (const StorestartBanner& banner : STORESTART_BANNERS)
        if (banner.kind == kind)
            return &banner;
    return nullptr;
}

// The panel art behind the text panel and the column headers.
void StorestartPanelArt(uint32_t frameId, const void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    StoreDrawArt(frameId, built->clientRect, STORESTART_ART_PANEL, GrDims{32, 32}, GrPos{0, 0},
                 GrDims{32, 24}, 0);
}

// Creates a markup text as a child under the given code and returns its frame, so that the caller
// can still change its colour, mouse flags or visibility.
uint32_t StorestartMarkup(uint32_t parent, uint32_t code, uint32_t textId, int32_t textStyle)
{
    // The create parameter is not const, so the encoded text's constness is cast away for the
    // call.
    const uint32_t text = FrameCreate(parent, 0, code, CtlTextMlProc,
                                      const_cast<char16_t*>(TextEncodeId(textId)), nullptr);
    CtlTextMlSetTextFlags(text, 64);
    FrameSetTextStyle(text, textStyle);
    return text;
}

// ---------------------------------------------------------------------------
// Banner

class CStoreBanner : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The message points at the create parameter, and that pointer itself carries the kind as
        // a number. Without a message the banner is of kind 12.
        m_kind = msg ? StoreMsgValue(*static_cast<void* const*>(msg)) : 12;
        const StorestartBanner* banner = StorestartFind(m_kind);
        // An unknown kind is logged and replaced here, so m_kind names a table row from now on.
        // OnSize relies on that and uses its lookup without a null check.
        if (!banner) {
            LOG_AT(2, "Store banner of kind %u", m_kind);
            m_kind = 12;
            banner = StorestartFind(m_kind);
        }
        // Child 0 is the picture, 2 and 3 are the strips to its left and right, 5 is the main text
        // and 4 the second one.
        const uint32_t picture = FrameCreate(m_frameId, 0, 0, CtlImgProc, nullptr, nullptr);
        // The art is four times as wide as high; OnSize (height * 4) and OnMeasure (width / 4) use
        // the same proportion and must follow if it changes.
        StoreImageShowArt(picture, banner->look.art, FramePoint{1024, 256}, FramePoint{1, 1});
        for (uint32_t code : {2u, 3u}) {
            const uint32_t side = FrameCreate(m_frameId, 0, code, CtlImgProc, nullptr, nullptr);
            StoreImageShowArt(side, STORESTART_ART_SIDE, FramePoint{64, 64}, FramePoint{1, 1});
            FrameSetDepth(side, -1);
        }
        // The children give up the mouse and the banner frame itself takes the left button below,
        // so one OnMouseDown serves a click on the picture, the sides or the texts.
        for (uint32_t code : {0u, 2u, 3u})
            FrameSetMouseFlags(FrameGetChild(m_frameId, code), 0, UI_CTL_MOUSE_ALL);
        for (uint32_t code : {5u, 4u}) {
            const uint32_t textId = code == 5 ? banner->look.mainText : banner->look.secondText;
            // A text id of 0 still makes the frame, just without a string, so OnSize can measure
            // and place both texts without a special case.
            const uint32_t text = FrameCreate(
                m_frameId, CTLTEXT_STYLE_CENTER | STORE_STYLE_CHILD, code, CtlTextProc,
                textId ? const_cast<char16_t*>(TextEncodeId(textId)) : nullptr, nullptr);
            FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
            FrameSetDepth(text, 1);
            // Text style 10 goes to the main text of kinds 4 and 10 alone; the second text uses 9
            // whatever the kind.
            FrameSetTextStyle(text, code == 5 && (m_kind == 4 || m_kind == 10) ? 10 : 9);
            // The gold mark touches the main text only; the second text stays white.
            CtlTextSetColor(text, code == 5 && banner->look.gold ? STORESTART_GOLD : 0xFFFFFFFF);
            CtlTextSetFlags(text, STORESTART_BANNER_FONT_FLAGS);
        }
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
    }
    void OnMouseDown(void* msg) override
    {
        // A missing message or a first word of 0 counts as the click; any other value is ignored.
        if (msg && *static_cast<const uint32_t*>(msg) != 0)
            return;
        // The kind goes along as the parameter, but the start page does not read it and works out
        // the row from the cart's flags.
        FrameNotifyParent(m_frameId, STORE_BANNER_NOTIFY_CLICKED, m_kind, 0);
        StoreClickSound();
    }
    // Centres the picture at four to one and gives what is left to the side strips. A client area
    // of 1200 by 200 gives a picture 800 wide at x = 200 and two strips of 200. At 600 by 200 the
    // picture is limited to 600 and the strips shrink to no width.
    void OnSize(void* msg) override
    {
        const FrameRect client = StoreClientRect(m_frameId, msg);
        const float width = client.right - client.left;
        // The top is the larger value: y grows upward, and the text positions below count from the
        // bottom edge.
        const float height = client.top - client.bottom;
        const float pictureWidth = std::min(width, height * 4);
        const float x = client.left + (width - pictureWidth) / 2;
        FrameSetRect(FrameGetChild(m_frameId, 0), FramePoint{x, 0}, FramePoint{pictureWidth, height});
        FrameSetRect(FrameGetChild(m_frameId, 2), FramePoint{client.left, 0}, FramePoint{x - client.left, height});
        FrameSetRect(FrameGetChild(m_frameId, 3), FramePoint{x + pictureWidth, 0},
                     FramePoint{client.right - x - pictureWidth, height});
        const StorestartBanner* banner = StorestartFind(m_kind);
        const float W = pictureWidth, H = height;
        const float g = banner->g * W;
        const float e = banner->e * W - (banner->eLessG ? g : 0);
        const uint32_t main = FrameGetChild(m_frameId, 5);
        const uint32_t second = FrameGetChild(m_frameId, 4);
        // Both texts are measured at the column width first, because their heights decide where
        // they are placed.
        const FramePoint mainSize = FrameMeasure(main, FramePoint{g, 0});
        const FramePoint secondSize = FrameMeasure(second, FramePoint{g, 0});
        const float textX = x + W - g - e;
        // The main text's top sits at f of the height and its frame hangs down from there. For
        // kind 1 with a height of 256 the top is at 217.6, and a text 40 high gets y = 177.6.
        const float mainY = banner->f * H - mainSize.y;
        FrameSetRect(main, FramePoint{textX, mainY}, FramePoint{g, mainSize.y});
        // The second text hangs below the main one with a gap of the font height less 10: a font
        // height of 24 leaves 14 between them.
        FrameSetRect(second, FramePoint{textX, mainY - secondSize.y - FrameGetFontHeight(m_frameId) + 10},
                     FramePoint{g, secondSize.y});
    }
    // Answers the full screen width, but a height of a quarter of the width on offer, capped at
    // the screen's. On a screen 1920 wide, an offer of 1200 gives 1920 by 300 and no offer gives
    // 1920 by 480.
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        const FramePoint screen = FrameGetScreenSize();
        const float width = rec && rec->maxWidth > 0 ? rec->maxWidth : screen.x;
        FrameAnswerMeasure(msg, FramePoint{screen.x, std::min(width, screen.x) / 4});
    }

    // After OnCreate this is a kind with a row in STORESTART_BANNERS. StoreBannerGetKind reads it
    // from outside.
    uint32_t m_kind = 12;
};

// ---------------------------------------------------------------------------
// Text panel

class CStoreStartTextPanel : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        const uint32_t text = StorestartMarkup(m_frameId, 0, STORESTART_TEXT_PANEL, 9);
        // The text is created but hidden, so the panel shows its art alone. OnSize still places
        // the text.
        FrameShow(text, 0);
    }
    void OnBuildContent(void* msg) override { StorestartPanelArt(m_frameId, msg); }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        FrameMarginsInset(FrameGetFontHeight(m_frameId), FRAME_MARGINS_TOP, &margins);
        FramePlace(FrameGetChild(m_frameId, 0),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT,
                   &margins);
    }
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        // The height is a fixed 24 and does not depend on the text; without a width on offer the
        // panel asks for 900.
        FrameAnswerMeasure(msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 900, 24});
    }
};

// ---------------------------------------------------------------------------
// Column header

class CStoreStartColumnHeader : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The column arrives as a number inside the create parameter; a missing or too large one
        // becomes column 0, which keeps the title lookup below within its two entries.
        m_column = msg ? StoreMsgValue(*static_cast<void* const*>(msg)) : 0;
        if (m_column > 1)
            m_column = 0;
        const uint32_t link = StorestartMarkup(m_frameId, 0, STORESTART_TEXT_COLUMN_LINK, 1);
        CtlTextMlSetTextColor(link, 0xFFFFFFFF);
        const uint32_t title = StorestartMarkup(m_frameId, 1, STORESTART_TEXT_COLUMN[m_column], 8);
        // The title gives up the mouse so that a click on it reaches the header. The link keeps
        // its own and reports its click through OnChildNotify.
        FrameSetMouseFlags(title, 0, UI_CTL_MOUSE_ALL);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
    }
    // Common end of both click paths. The column index doubles as the category number, just as
    // CStoreStartColumn uses it to look its category up.
    void Switch()
    {
        FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(m_column), nullptr);
        StoreClickSound();
    }
    void OnMouseDown(void* msg) override
    {
        // Same rule as the banner: no message or a first word of 0 is the click.
        if (!msg || *static_cast<const uint32_t*>(msg) == 0)
            Switch();
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // Child 0 is the link; notifications from the title or of another kind are ignored.
        if (rec.childCode == 0 && rec.notifyId == CTLTEXTML_NOTIFY_CLICKED)
            Switch();
    }
    void OnBuildContent(void* msg) override { StorestartPanelArt(m_frameId, msg); }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        FrameMarginsInset(h, FRAME_MARGINS_TOP, &margins);
        const uint32_t title = FrameGetChild(m_frameId, 1);
        FramePlace(title, FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER, &margins);
        const FramePoint titleSize = FrameMeasureUnbounded(title);
        // The title was placed centred, so its right edge is the centre plus half its width. With
        // margins from 0 to 900 and a title 200 wide that is 550, and the link starts 50 further
        // on, at 600.
        const float titleRight = (margins.left + margins.right + titleSize.x) / 2;
        FrameMarginsInset(titleRight - margins.left + 50, FRAME_MARGINS_LEFT, &margins);
        FramePlace(FrameGetChild(m_frameId, 0), FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER,
                   &margins);
    }
    // The height is one font height (twice h) plus the taller of the two texts: a font height of
    // 20 with texts of 18 and 14 gives 38.
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        const FramePoint title = FrameMeasureUnbounded(FrameGetChild(m_frameId, 1));
        const FramePoint link = FrameMeasureUnbounded(FrameGetChild(m_frameId, 0));
        FrameAnswerMeasure(msg,
                           FramePoint{rec->maxWidth > 0 ? rec->maxWidth : title.x + link.x + 50,
                                      2 * h + std::max(title.y, link.y)});
    }

    // Either 0 or 1 once OnCreate has run; it picks the title and is the category that Switch
    // sends.
    uint32_t m_column = 0;
};

// ---------------------------------------------------------------------------
// Column

void StorestartRowArrange(const TArray<uint32_t>& items, const float* arrangeRec)
{
    // The record's first two floats bound the area to fill, which starts at 0, 0.
    FrameRect margins{0, 0, arrangeRec[0], arrangeRec[1]};
    for (unsigned i = 0; i < items.Count(); ++i) {
        const FramePoint size = FrameMeasureUnbounded(items[i]);
        FrameMarginsParams params;
        // Both dimensions are pinned to the measured size, the same size StorestartRowMeasure adds
        // up.
        params.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
        params.width = size.x;
        params.height = size.y;
        FramePlace(items[i], FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &margins, &params);
        // Cuts the placed tile off the left, so the next one starts at its right edge: tiles 100
        // and 120 wide land at 0 and 100. There is no wrapping; a column is one row of tiles.
        FrameMarginsInset(size.x, FRAME_MARGINS_LEFT, &margins);
    }
}

// Counterpart of StorestartRowArrange: widths add up and the tallest tile sets the height, so 100
// by 80 and 120 by 60 give 220 by 80. An empty list answers 0 by 0. A change to how tiles are
// arranged has to be made here too.
void StorestartRowMeasure(const TArray<uint32_t>& items, FrameMeasureRec* rec)
{
    FramePoint total{0, 0};
    for (unsigned i = 0; i < items.Count(); ++i) {
        const FramePoint size = FrameMeasureUnbounded(items[i]);
        total.x += size.x;
        total.y = std::max(total.y, size.y);
    }
    FrameAnswerMeasure(rec, total);
}

class CStoreStartColumn : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        m_column = msg ? StoreMsgValue(*static_cast<void* const*>(msg)) : 0;
        // The index is used for the category lookup below, so one above 1 is logged and replaced
        // before anything reads it.
        if (m_column > 1) {
            LOG_AT(2, "Store start column %u", m_column);
            m_column = 0;
        }
        // Child 0 is the header, which gets the checked index, and child 1 the list of tiles.
        FrameCreate(m_frameId, 0, 0, StoreStartColumnHeaderProc, StoreMsgParam(m_column), nullptr);
        const uint32_t list = FrameCreate(m_frameId, 0, 1, CtlFrameListProc, nullptr, nullptr);
        CtlFrameListSetArrangeHandler(list, StorestartRowArrange);
        CtlFrameListSetLayout(list, StorestartRowMeasure);
        const ConstStoreCategory* category = ConstStoreGetCategory(m_column);
        ASSERT_MSG(category && category->first && category->last, "itemCurrent && itemTerm");
        // Both ends point into an array of entry pointers and the last one is included, hence the
        // <=: a category whose first and last are equal has one entry. Rows the cart does not
        // admit get no tile. The entry id serves both as the item's code and as the tile's create
        // parameter.
        for (const ConstStoreEntry* const* at = category->first; at <= category->last; ++at)
            if (StoreCartIsRowAdmitted((*at)->entryId))
                CtlFrameListAddItem(list, STORE_TILE_STYLE_COLUMN, (*at)->entryId, StoreItemTileProc,
                                    StoreMsgParam((*at)->entryId));
    }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        // The header takes its height off the top first; the list is placed in what remains.
        FramePlace(FrameGetChild(m_frameId, 0),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT,
                   &margins);
        FramePlace(FrameGetChild(m_frameId, 1),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT,
                   &margins);
    }
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        const float width = rec && rec->maxWidth > 0 ? rec->maxWidth : 900;
        // Header and list are measured at the same width, 900 if none is offered, and their
        // heights are stacked as OnSize places them.
        const FramePoint header = FrameMeasure(FrameGetChild(m_frameId, 0), FramePoint{width, 0});
        const FramePoint list = FrameMeasure(FrameGetChild(m_frameId, 1), FramePoint{width, 0});
        FrameAnswerMeasure(msg, FramePoint{width, header.y + list.y});
    }

    uint32_t m_column = 0;
};

// ---------------------------------------------------------------------------
// Start page

class CStoreStartPage : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        StoreCart* cart = StoreCartQuery();
        // Without a cart the flags count as 0, which StoreBannerKind turns into kind 12.
        const uint32_t flags = cart ? cart->promoFlags : 0;
        FrameCreate(m_frameId, 0, STORE_START_BANNER, StoreBannerProc, StoreMsgParam(StoreBannerKind(flags)),
                    u"Banner");
        FrameCreate(m_frameId, 0, STORE_START_TEXT_PANEL, StoreStartTextPanelProc, nullptr,
                    nullptr);
        const uint32_t view =
            UiCtlFrameListViewCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | STORE_STYLE_CHILD,
                                     STORE_START_COLUMNS, u"Columns");
        // The columns go into the view's page, not the view itself, and are left out if there is
        // no page. The index is both item code and create parameter.
        if (const uint32_t list = CtlViewGetPage(view))
            for (uint32_t column = 0; column < 2; ++column)
                CtlFrameListAddItem(list, 0, column, StoreStartColumnProc, StoreMsgParam(column));
        const uint32_t title = StorestartMarkup(m_frameId, STORE_START_TITLE, STORESTART_TEXT_TITLE, 9);
        CtlTextMlSetTextColor(title, 0xFFFFFFFF);
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode != STORE_START_BANNER || rec.notifyId != STORE_BANNER_NOTIFY_CLICKED)
            return;
        StoreCart* cart = StoreCartQuery();
        // The row comes from the flags as they are at the click, not from the kind the banner was
        // created with. Some flags choose a banner but no row: 0x100 alone shows kind 10, and its
        // click ends at the check below.
        const uint32_t row = StoreBannerRow(cart ? cart->promoFlags : 0);
        if (row >= STORE_ENTRIES)
            return;
        // The category is sent before the row that belongs to it. ConstStoreGet is reached only
        // with a row below STORE_ENTRIES.
        FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(ConstStoreGet(row)->category), nullptr);
        FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(row), nullptr);
    }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        FrameMarginsInset(h, FRAME_MARGINS_TOP, &margins);
        // The title alone is indented, so it is placed in a copy. Only the lowered top is carried
        // back, and the panel, banner and columns keep the full width.
        FrameRect left = margins;
        FrameMarginsInset(h, FRAME_MARGINS_LEFT, &left);
        FramePlace(FrameGetChild(m_frameId, STORE_START_TITLE),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_HEIGHT, &left);
        margins.top = left.top;
        FramePlace(FrameGetChild(m_frameId, STORE_START_TEXT_PANEL),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT,
                   &margins);
        FramePlace(FrameGetChild(m_frameId, STORE_START_BANNER),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT,
                   &margins);
        // With y growing upward this raises the top, so the columns reach 3 units into the band
        // the banner has just taken.
        margins.top += 3;
        FramePlace(FrameGetChild(m_frameId, STORE_START_COLUMNS),
                   FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &margins);
    }
};

} // namespace

// The first rule that matches wins, so the order of the pairs is the priority, not the size of the
// flag. Flags 0x40080 give kind 20, because 0x40000 is tested before 0x80. No matching flag gives
// 12.
uint32_t StoreBannerKind(uint32_t p)
{
    static const uint32_t rules[][2] = {{4, 1},        {8, 4},       {0x20, 7},    {0x40, 8},
                                        {0x40000, 20}, {0x80, 9},    {0x80000, 21}, {0x100, 10},
                                        {0x200, 11},   {0x400, 12},  {0x4000, 16}, {0x8000, 17},
                                        {0x10000, 18}, {0x20000, 19}};
    for (const auto& rule : rules)
        if (p & rule[0])
            return rule[1];
    return 12;
}

// First match wins here too, in an order of its own: 0x20 is tested before 8, so flags 0x28 give
// row 73. The flags 4, 0x100, 0x4000, 0x8000 and 0x10000 have no rule and on their own open
// nothing.
uint32_t StoreBannerRow(uint32_t p)
{
    static const uint32_t rules[][2] = {{0x20, 73},    {8, 61},     {0x40, 76},    {0x40000, 95},
                                        {0x80, 79},    {0x80000, 98}, {0x200, 83}, {0x400, 87},
                                        {0x20000, 92}};
    for (const auto& rule : rules)
        if (p & rule[0])
            return rule[1];
    return STORE_ROW_NONE;
}

// On false the caller's look is left as it was.
bool StoreBannerGetLook(uint32_t kind, StoreBannerLook* look)
{
    const StorestartBanner* banner = StorestartFind(kind);
    if (!banner)
        return false;
    *look = banner->look;
    return true;
}

// Answers the kind in use, so a banner created with an unknown kind reports 12.
uint32_t StoreBannerGetKind(uint32_t bannerFrame)
{
    const CStoreBanner* banner = UiCtlObjectOf<CStoreBanner>(bannerFrame);
    return banner ? banner->m_kind : 0;
}

int32_t StoreBannerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StoreBoundProc<CStoreBanner>(hdr, msg, out);
}

int32_t StoreStartColumnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StoreBoundProc<CStoreStartColumn>(hdr, msg, out);
}

int32_t StoreStartColumnHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StoreBoundProc<CStoreStartColumnHeader>(hdr, msg, out);
}

int32_t StoreStartTextPanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StoreBoundProc<CStoreStartTextPanel>(hdr, msg, out);
}

int32_t StoreStartPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StoreBoundProc<CStoreStartPage>(hdr, msg, out);
}
