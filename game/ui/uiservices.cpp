// The UI root's services to the game controls.
#include "game/ui/uiservices.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeom.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictldlg.h"

#include <cmath>

namespace {

FrameProc s_tipProc;
UiPrefFlagFunc s_prefFlagFunc;

// The shared highlight: the button highlight art, brighter when selected.
const uint32_t UISERVICES_HIGHLIGHT_ART = 134700;
const uint32_t UISERVICES_HIGHLIGHT_SELECTED = 0xFFFFFFFF;
const uint32_t UISERVICES_HIGHLIGHT_HOT = 0xC0FFFFFF;
const uint32_t UISERVICES_HIGHLIGHT_PLAIN = 0x80FFFFFF;

} // namespace

void UiOpenUrlById(unsigned urlId)
{
    UiOpenUrlRec rec{urlId, nullptr};
    FrameBroadcastMessage(UI_MSG_OPEN_URL, &rec, nullptr);
}

void UiOpenUrl(const char* url)
{
    ASSERT_MSG(url && *url, "url");
    UiOpenUrlRec rec{0, url};
    FrameBroadcastMessage(UI_MSG_OPEN_URL, &rec, nullptr);
}

void UiArtDrawHighlight(uint32_t frameId, const FrameRect& rect, unsigned layer, bool selected,
                        bool hot, HGrModel* modelOut)
{
    HGrModel model = nullptr;
    UiCtlDrawBorderArt(frameId, UiCtlRectAdd(rect, -2, -2, 2, 2), UISERVICES_HIGHLIGHT_ART,
                       GrDims{32, 32}, layer, &model);
    if (!model)
        return;
    GrModelSetColor(model, selected ? UISERVICES_HIGHLIGHT_SELECTED
                           : hot    ? UISERVICES_HIGHLIGHT_HOT
                                    : UISERVICES_HIGHLIGHT_PLAIN);
    if (modelOut)
        *modelOut = model;
    else
        HandleClose(model);
}

uint32_t UiComputeAnchorFlags(FramePoint pos, FramePoint size, const FrameRect& parentClient,
                              bool noCentring)
{
    auto axis = [noCentring](float low, float high, float extentLow, float extentHigh,
                             uint32_t lowFlag, uint32_t highFlag) -> uint32_t {
        const float toLow = low - extentLow;
        const float toHigh = extentHigh - high;
        const float toCentre =
            std::fabs((low + high) * 0.5f - (extentLow + extentHigh) * 0.5f);
        if (!noCentring && toCentre < toLow && toCentre < toHigh)
            return 0;
        return toLow <= toHigh ? lowFlag : highFlag;
    };
    const float left = parentClient.left + pos.x, bottom = parentClient.bottom + pos.y;
    return axis(left, left + size.x, parentClient.left, parentClient.right, FRAME_PLACE_LEFT,
                FRAME_PLACE_RIGHT) |
           axis(bottom, bottom + size.y, parentClient.bottom, parentClient.top,
                FRAME_PLACE_BOTTOM, FRAME_PLACE_TOP);
}

int32_t UiTipTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSubclass(hdr->frameId, UiCtlTipProc, 0);
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t UiTipFactoryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            // The text comes from the factory's object, not from the record.
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->baseProc = CtlTextProc;
            *rec->baseCreateParam = nullptr;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            const auto* rec =
                msg ? *static_cast<const UiTipFactoryRec* const*>(msg) : nullptr;
            if (rec && rec->factory) {
                if (IUiTipText* text = rec->factory(rec->words[0], rec->words[1])) {
                    if (const char16_t* coded = text->GetCodedText())
                        CtlTextSetCoded(hdr->frameId, coded);
                    text->Destroy(1);
                }
            }
            FrameSubclass(hdr->frameId, UiCtlTipProc, 0);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

FrameProc UiGetTipProc()
{
    return s_tipProc ? s_tipProc : UiTipTextProc;
}

void UiSetTipProc(FrameProc proc)
{
    s_tipProc = proc;
}

void UiSetPrefFlagFunc(UiPrefFlagFunc func)
{
    s_prefFlagFunc = func;
}

int UiPrefGetFlag(unsigned pref)
{
    return s_prefFlagFunc ? s_prefFlagFunc(pref) : 0;
}
