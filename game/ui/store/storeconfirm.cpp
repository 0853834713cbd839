// The confirmation page after a purchase: the order number, the purchase's
// amounts, and the buttons that continue shopping or close the store.
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storeshopcart.h"

#include <algorithm>
#include <cstring>

namespace {

const uint32_t STORECONFIRM_TEXT_CONTINUE = 38394;
const uint32_t STORECONFIRM_TEXT_CLOSE = 38393;
const uint32_t STORECONFIRM_TEXT_ORDER = 34894;

enum : uint32_t {
    STORECONFIRM_CONTINUE = 0,
    STORECONFIRM_CLOSE = 1,
    STORECONFIRM_ORDER = 2,
    STORECONFIRM_TOTALS = 3,
};

// Holds no data of its own: the order number and amounts live in the child controls and are found
// again by child code, so a second Show replaces what the first one set.
class CStoreConfirm : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        // The order line and the totals start without content and are filled by Show; the two
        // buttons get their fixed texts here as creation parameters.
        FrameCreate(m_frameId, STORE_STYLE_CHILD, STORECONFIRM_ORDER, CtlTextProc, nullptr,
                    nullptr);
        FrameCreate(m_frameId, STORE_STYLE_CHILD, STORECONFIRM_TOTALS, StoreOrderTotalsProc,
                    nullptr, nullptr);
        FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND | STORE_STYLE_CHILD,
                    STORECONFIRM_CONTINUE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(STORECONFIRM_TEXT_CONTINUE)), nullptr);
        FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND | STORE_STYLE_CHILD, STORECONFIRM_CLOSE,
                    UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(STORECONFIRM_TEXT_CLOSE)),
                    nullptr);
    }
    // The purchase result as the store window checked it (36 bytes).
    void Show(const void* result)
    {
        StoreOrderTotals totals;
        // The result comes as an untyped pointer and is copied whole into a typed local, so the
        // caller must supply at least sizeof(StoreOrderTotals) readable bytes.
        std::memcpy(&totals, result, sizeof(totals));
        // Sixteen characters hold any signed 32-bit number: the longest, -2147483648, takes 11 and
        // the terminator one more.
        char16_t number[16];
        StrPrintf(number, 16, u"%d", int32_t(totals.value2));
        CtlTextSetCoded(FrameGetChild(m_frameId, STORECONFIRM_ORDER),
                        TextEncode(STORECONFIRM_TEXT_ORDER, TEXT_PARAM_LITERAL_1, number, TEXT_PARAM_END));
        FrameSendMessage(FrameGetChild(m_frameId, STORECONFIRM_TOTALS), STORE_TOTALS_MSG_SHOW, &totals,
                         nullptr);
        FrameInvalidate(m_frameId);
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        if (rec.childCode == STORECONFIRM_CONTINUE) {
            // After the notification only the sound is played and neither the frame nor a member
            // is touched, so the parent may take the page down in its answer.
            FrameNotifyParent(m_frameId, STORE_CONFIRM_NOTIFY_CONTINUE, 0, 0);
            StoreClickSound();
        } else if (rec.childCode == STORECONFIRM_CLOSE) {
            FrameNotifyParent(m_frameId, STORE_CONFIRM_NOTIFY_CLOSE, 0, 0);
            StoreClickSound();
        }
    }
    void OnSize(void* msg) override
    {
        const FrameRect client = StoreClientRect(m_frameId, msg);
        const float g = FrameGetFontHeight(m_frameId) / 2;
        const float width = client.right - client.left;
        const float middle = client.left + width / 2;
        float top = client.top - g;
        for (uint32_t code : {STORECONFIRM_ORDER, STORECONFIRM_TOTALS}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            const FramePoint size = FrameMeasure(child, FramePoint{width, 0});
            FrameSetRect(child, FramePoint{middle - size.x / 2, top - size.y}, size);
            top -= size.y + (code == STORECONFIRM_ORDER ? 5 * g : 4 * g);
        }
        const uint32_t cont = FrameGetChild(m_frameId, STORECONFIRM_CONTINUE);
        const uint32_t close = FrameGetChild(m_frameId, STORECONFIRM_CLOSE);
        const FramePoint contSize = FrameMeasureUnbounded(cont);
        const FramePoint closeSize = FrameMeasureUnbounded(close);
        // The buttons stand g to either side of the middle, 2 g apart, with their top edges level
        // even if their heights differ.
        FrameSetRect(cont, FramePoint{middle - g - contSize.x, top - contSize.y}, contSize);
        FrameSetRect(close, FramePoint{middle + g, top - closeSize.y}, closeSize);
    }
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        const float g = FrameGetFontHeight(m_frameId) / 2;
        const float width = rec && rec->maxWidth > 0 ? rec->maxWidth : 600;
        // Counts 11 g besides the rows where OnSize uses 10 g down to the buttons, which leaves
        // one g free beneath them.
        const float height =
            g + FrameMeasure(FrameGetChild(m_frameId, STORECONFIRM_ORDER), FramePoint{width, 0}).y + 4 * g +
            FrameMeasure(FrameGetChild(m_frameId, STORECONFIRM_TOTALS), FramePoint{width, 0}).y + 4 * g +
            FrameMeasureUnbounded(FrameGetChild(m_frameId, STORECONFIRM_CONTINUE)).y + 2 * g;
        FrameAnswerMeasure(msg, FramePoint{width, height});
    }
};

} // namespace

int32_t StoreConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Show needs the page's instance, so a fill is taken only once the parameter slot is filled;
    // before that the message goes to the bound procedure. A fill without a result is swallowed
    // and leaves the page as it was.
    if (hdr->param && *hdr->param && hdr->msgId == STORE_PAGE_MSG_FILL) {
        if (msg)
            UiCtlInstanceOf<CStoreConfirm>(hdr)->Show(msg);
        return 0;
    }
    return UiCtlBoundProc<CStoreConfirm>(hdr, msg, out);
}
