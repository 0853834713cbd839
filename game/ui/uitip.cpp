// The tooltip procedures: a plain coded text, and a text made and kept
// current by a factory's content object. Both are text controls worn as
// the game's tip frame, at most 200, 400 or 600 wide by the tip's styles.
#include "game/ui/uitip.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictldlg.h"

namespace {

FrameProc s_tipProc;

// Answers the size query for at most the tip's width.
int32_t UiTipMeasure(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const float limit = (hdr->styles & UI_TIP_STYLE_NARROW) ? UI_TIP_WIDTH_NARROW
                        : (hdr->styles & UI_TIP_STYLE_WIDE) ? UI_TIP_WIDTH_WIDE
                                                            : UI_TIP_WIDTH_NORMAL;
    if (rec->maxWidth <= 0 || rec->maxWidth > limit)
        rec->maxWidth = limit;
    return FrameCallBaseProc(hdr, msg, out);
}

void UiTipShow(uint32_t frameId, IUiTipText* text)
{
    if (const char16_t* coded = text->GetCodedText())
        CtlTextSetCoded(frameId, coded);
}

} // namespace

int32_t UiTipTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSubclass(hdr->frameId, UiCtlTipProc, 0);
            return 0;
        case FRAME_MSG_MEASURE:
            return UiTipMeasure(hdr, msg, out);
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
            ASSERT_MSG(!*hdr->param, "!obj");
            const auto* rec = msg ? *static_cast<const UiTipFactoryRec* const*>(msg) : nullptr;
            ASSERT_MSG(rec, "msg.createParam");
            ASSERT_MSG(rec->factory, "createParam.factory");
            IUiTipText* text = rec->factory(rec->words[0], rec->words[1]);
            *hdr->param = text;
            // Subclassing moves the class slots: the slot is not used after it.
            FrameSubclass(hdr->frameId, UiCtlTipProc, 0);
            if (text) {
                UiTipShow(hdr->frameId, text);
                TArray<uint32_t> ids;
                text->GetMessages(&ids);
                for (unsigned i = 0; i < ids.Count(); ++i)
                    FrameRegisterMessage(hdr->frameId, ids[i]);
            }
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (auto* text = static_cast<IUiTipText*>(*hdr->param)) {
                *hdr->param = nullptr;
                text->Destroy(1);
            }
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_MEASURE:
            return UiTipMeasure(hdr, msg, out);
        default:
            break;
    }
    if (auto* text = hdr->param ? static_cast<IUiTipText*>(*hdr->param) : nullptr)
        if (text->OnMessage(hdr, msg, out))
            UiTipShow(hdr->frameId, text);
    return FrameCallBaseProc(hdr, msg, out);
}

FrameProc UiGetTipProc()
{
    return s_tipProc ? s_tipProc : UiTipTextProc;
}

void UiSetTipProc(FrameProc proc)
{
    s_tipProc = proc;
}
