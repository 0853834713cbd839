/*
 * Moves the page in two stages. ShowCategory and ShowRow decide what should be on show and set the
 * targets of three smoothed values; OnFrameRender steps those values on every render message and
 * turns them into rectangles. A category leads to its first admitted featured row, and a new row
 * swaps the two panels, is sent to the one in front and is then broadcast. StoreBrowseProc feeds
 * both methods from store messages. An addition reported by a panel takes a separate path, in
 * which the parent supplies the end point and a popup picture is created for the flight.
 */
#include "game/ui/store/storebrowse.h"
#include "game/ui/store/store.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlview.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storedetails.h"
#include "game/ui/store/storeitemlist.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storeshopcart.h"

#include <cstring>

namespace {

// Catalogue rows in order of preference: the first one the cart admits is opened, so the order
// matters and not just the content.
const uint32_t STOREBROWSE_FEATURED_0[] = {17, 66, 14, 65, 7,  8,  9,  10, 11, 12, 64, 31, 32,
                                           33, 34, 35, 36, 0,  1,  2,  3,  4,  5,  67, 63};
const uint32_t STOREBROWSE_FEATURED_1[] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76,
                                           74, 75, 79, 77, 78, 73, 71, 72, 70, 68, 69, 61, 58, 59,
                                           60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};
// StoreBrowseFeatured has no table for this number, so showing it as a category merely slides the
// list out.
const uint32_t STOREBROWSE_RESET = 2;
// Starting value of the category and the row, so that the first real number is never mistaken for
// a repeat.
const uint32_t STOREBROWSE_NONE = uint32_t(-1);
const float STOREBROWSE_PANEL_SECONDS = 0.25f;
const float STOREBROWSE_LIST_WIDTH = 290;

class CStoreBrowse : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        void* param = msg ? *static_cast<void* const*>(msg) : nullptr;
        const uint32_t list = FrameCreate(m_frameId, 0, STORE_BROWSE_LIST, StoreItemListProc, param, u"ItemList");
        StoreAddPanelBorder(list, 0);
        for (uint32_t code : {STORE_BROWSE_PANEL_1, STORE_BROWSE_PANEL_2}) {
            CtlViewCreateRec page{0, StoreDetailsProc, nullptr};
            const uint32_t panel =
                FrameCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | STORE_STYLE_CHILD, code,
                            UiCtlViewProc, &page, u"Details");
            StoreAddPanelBorder(panel, 0);
            FrameFadeOpacity(panel, 0, 0, 0, FRAME_FADE_FROM_SOURCE);
        }
        // Asked only after the list and both panels exist, because ShowCategory can go straight on
        // to ShowRow, which fades the panels and sends one of them a message.
        const uint32_t category =
            FrameBroadcastAsk<uint32_t>(STORE_MSG_GET_CATEGORY, STOREBROWSE_RESET);
        ShowCategory(category);
        for (uint32_t id : {uint32_t(FRAME_MSG_RENDER), uint32_t(STORE_MSG_SHOW_ROW), uint32_t(STORE_MSG_CATEGORY)})
            FrameRegisterMessage(m_frameId, id);
    }
    void ShowCategory(uint32_t category)
    {
        if (category == m_category)
            return;
        m_category = category;
        unsigned count = 0;
        const uint32_t* featured = StoreBrowseFeatured(category, &count);
        if (!featured) {
            // Without a table only the list leaves; the panels keep the row they show.
            m_list.target = 0;
            return;
        }
        for (unsigned i = 0; i < count; ++i)
            if (StoreCartIsRowAdmitted(featured[i])) {
                m_list.target = 1;
                ShowRow(featured[i]);
                return;
            }
        m_list.target = 0;
    }
    void ShowRow(uint32_t row)
    {
        // The broadcast at the end has the same message id that StoreBrowseProc turns into this
        // call. Setting m_row first and testing it here ends such a round trip.
        if (row == m_row)
            return;
        m_row = row;
        const uint32_t oldFront = m_front;
        // Panel codes are 1 and 2, hence the - 1 for indexes. m_front starts at 2, so the first
        // row goes to panel 1, the second to panel 2, the third to panel 1 again.
        m_front = m_front == STORE_BROWSE_PANEL_2 ? STORE_BROWSE_PANEL_1 : STORE_BROWSE_PANEL_2;
        m_panel[m_front - 1].target = 1;
        m_panel[oldFront - 1].target = 0;
        FrameFadeOpacity(FrameGetChild(m_frameId, oldFront), 1, 0, STOREBROWSE_PANEL_SECONDS, 0);
        const uint32_t front = FrameGetChild(m_frameId, m_front);
        FrameFadeOpacity(front, 0, 1, STOREBROWSE_PANEL_SECONDS, 0);
        // STOREBROWSE_NONE still swaps the panels, but the new front one is sent no row and
        // nothing is broadcast.
        if (row == STOREBROWSE_NONE)
            return;
        FrameSendMessage(front, STORE_DETAILS_MSG_SHOW, StoreMsgParam(row), nullptr);
        FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(row), nullptr);
    }
    void Reset()
    {
        if (m_category == STOREBROWSE_RESET)
            return;
        m_list.target = 0;
        m_category = STOREBROWSE_RESET;
        FrameBroadcastMessage(STORE_MSG_BROWSE_RESET, nullptr, nullptr);
    }
    void OnFrameRender(void* msg) override
    {
        const float dt = msg ? *static_cast<const float*>(msg) : 0;
        SmoothCdStep(&m_list, dt);
        SmoothCdStep(&m_panel[0], dt);
        SmoothCdStep(&m_panel[1], dt);
        FramePoint pos{}, size{};
        FrameGetGeometry(m_frameId, &pos, &size, nullptr, nullptr);
        const float w = size.x, h = size.y;
        // At value 0 the list starts at -340 and, being 290 wide, ends at -50, out of sight; at
        // value 1 it starts at -10.
        FrameSetRect(FrameGetChild(m_frameId, STORE_BROWSE_LIST),
                     FramePoint{m_list.value * 330 - 340, 66},
                     FramePoint{STOREBROWSE_LIST_WIDTH, std::max(0.0f, h - 66)});
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t panel = FrameGetChild(m_frameId, STORE_BROWSE_PANEL_1 + k);
            const FramePoint want = FrameMeasure(
                panel, FramePoint{std::max(0.0f, w - STOREBROWSE_LIST_WIDTH - 50), std::max(0.0f, h - 75 - 110)});
            // With w = 1000 a panel may be 660 wide. At value 1 it starts at 315 and ends at 975;
            // at value 0 it starts at 1315, past the right edge.
            FrameSetRect(panel, FramePoint{(1 - m_panel[k].value) * w + 315, h - want.y - 25}, want);
        }
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if ((rec.childCode != STORE_BROWSE_PANEL_1 && rec.childCode != STORE_BROWSE_PANEL_2) ||
            rec.notifyId != STORE_DETAILS_NOTIFY_ADDED || !rec.data)
            return;
        StoreFlyRecord fly;
        // Copied because the start is converted and the end filled in below, which must not touch
        // the sender's record.
        std::memcpy(&fly, reinterpret_cast<const void*>(rec.data), sizeof(fly));
        // The start is in the details page's frame, which the panel scrolls.
        const uint32_t view = rec.childId;
        const uint32_t page = view ? CtlViewGetPage(view) : 0;
        const FramePoint start =
            FrameConvertPoint(page ? page : view, FramePoint{fly.startX, fly.startY}, m_frameId);
        fly.startX = start.x;
        fly.startY = start.y;
        // The parent writes through the address passed as data. If it leaves the array alone, the
        // zeros stand as end point and size.
        float rect[4] = {};
        FrameNotifyParent(m_frameId, STORE_BROWSE_NOTIFY_CART_RECT, 0,
                          reinterpret_cast<uintptr_t>(rect));
        const float width = rect[2] - rect[0];
        // For a rect of 600, 20, 680, 60 the width is 80, the end point 640, 20 and the end size
        // 40.
        fly.endX = rect[2] - width / 2;
        fly.endY = rect[1];
        fly.unused = width;
        fly.endSize = rect[3] - rect[1];
        // A row without a picture has nothing to fly.
        if (!fly.fileId)
            return;
        // One child code serves the picture, so an addition made while another still flies
        // replaces it.
        if (const uint32_t old = FrameGetChild(m_frameId, STORE_BROWSE_FLY))
            FrameDestroy(old);
        const uint32_t picture = FrameCreate(m_frameId, FRAME_STYLE_POPUP_ROOT, STORE_BROWSE_FLY,
                                             StoreFlyPictureProc, &fly, nullptr);
        FrameSetDepth(picture, 3);
    }

    uint32_t m_front = STORE_BROWSE_PANEL_2;
    uint32_t m_category = STOREBROWSE_NONE;
    uint32_t m_row = STOREBROWSE_NONE;
    CSmoothValue m_panel[2] = {{STOREBROWSE_PANEL_SECONDS, 0, 0, 0}, {STOREBROWSE_PANEL_SECONDS, 0, 0, 0}};
    CSmoothValue m_list{0.125f, 0, 0, 0};
};

} // namespace

const uint32_t* StoreBrowseFeatured(uint32_t category, unsigned* count)
{
    if (category == 0) {
        *count = arrsize(STOREBROWSE_FEATURED_0);
        return STOREBROWSE_FEATURED_0;
    }
    if (category == 1) {
        *count = arrsize(STOREBROWSE_FEATURED_1);
        return STOREBROWSE_FEATURED_1;
    }
    *count = 0;
    return nullptr;
}

// Returns false and leaves state untouched when the frame has no browsing page bound to it.
bool StoreBrowseGetState(uint32_t browseFrame, StoreBrowseState* state)
{
    const CStoreBrowse* browse = UiCtlObjectOf<CStoreBrowse>(browseFrame);
    if (!browse)
        return false;
    state->front = browse->m_front;
    state->row = browse->m_row;
    state->category = browse->m_category;
    state->list = browse->m_list.value;
    state->listTarget = browse->m_list.target;
    for (unsigned k = 0; k < 2; ++k) {
        state->panel[k] = browse->m_panel[k].value;
        state->panelTarget[k] = browse->m_panel[k].target;
    }
    return true;
}

int32_t StoreBrowseProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* browse = UiCtlBoundAs<CStoreBrowse>(hdr)) {
        switch (hdr->msgId) {
            case STORE_PAGE_MSG_RESET:
                browse->Reset();
                return 0;
            case STORE_MSG_CATEGORY:
                browse->ShowCategory(StoreMsgValue(msg));
                return 0;
            case STORE_MSG_SHOW_ROW:
                browse->ShowRow(StoreMsgValue(msg));
                return 0;
            default:
                break;
        }
    }
    return StoreBoundProc<CStoreBrowse>(hdr, msg, out);
}
