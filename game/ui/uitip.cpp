// The tooltip procedures: a plain coded text, and a text made and kept
// current by a factory's content object. Both are text controls worn as
// the game's tip frame, at most 200, 400 or 600 wide by the tip's styles.
#include "game/ui/uitip.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"

#include <utility>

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
            return FrameAnswerBase(msg, CtlTextProc);
        case FRAME_MSG_CREATE:
            FrameSubclass(hdr->frameId, UiCtlTipProc, 0);
            return 0;
        case FRAME_MSG_MEASURE:
            return UiTipMeasure(hdr, msg, out);
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

namespace {

// The factory tip: its content object, made at create from the record's
// factory and destroyed with the tip.
class CUiTipFactory : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* rec = FrameCreateParam<UiTipFactoryRec>(msg);
        ASSERT_MSG(rec, "msg.createParam");
        ASSERT_MSG(rec->factory, "createParam.factory");
        m_text = rec->factory(rec->words[0], rec->words[1]);
        FrameSubclass(m_frameId, UiCtlTipProc, 0);
        if (m_text) {
            UiTipShow(m_frameId, m_text);
            TArray<uint32_t> ids;
            m_text->GetMessages(&ids);
            for (unsigned i = 0; i < ids.Count(); ++i)
                FrameRegisterMessage(m_frameId, ids[i]);
        }
    }

    void OnDestroy() override
    {
        if (IUiTipText* text = std::exchange(m_text, nullptr))
            text->Destroy(1);
    }

    // Every other message reaches the content object first.
    void Forward(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (m_text && m_text->OnMessage(hdr, msg, out))
            UiTipShow(m_frameId, m_text);
    }

  private:
    IUiTipText* m_text = nullptr;
};

} // namespace

int32_t UiTipFactoryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            // The text comes from the factory's object, not from the record.
            *static_cast<FrameGetBaseRec*>(msg)->baseCreateParam = nullptr;
            return FrameAnswerBase(msg, CtlTextProc);
        }
        case FRAME_MSG_MEASURE:
            return UiTipMeasure(hdr, msg, out);
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            break;
        default:
            if (hdr->param && *hdr->param)
                UiCtlInstanceOf<CUiTipFactory>(hdr)->Forward(hdr, msg, out);
            break;
    }
    return UiCtlBoundProc<CUiTipFactory>(hdr, msg, out);
}

FrameProc UiGetTipProc()
{
    return s_tipProc ? s_tipProc : UiTipTextProc;
}

void UiSetTipProc(FrameProc proc)
{
    s_tipProc = proc;
}

void UiTipSetText(uint32_t frameId, const char16_t* coded, uint32_t styles)
{
    ASSERT(coded);
    FrameSetTooltip(frameId, styles, UiGetTipProc(), const_cast<char16_t*>(coded),
                    unsigned((StrLen(coded) + 1) * sizeof(char16_t)));
}

void UiTipPlaceTowardsMiddle(uint32_t frameId, float centreX)
{
    if (centreX > FrameGetScreenSize().x / 2)
        FrameSetTooltipPlacement(frameId, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT,
                                 FRAME_TIP_RIGHT | FRAME_TIP_TOP, FramePoint{0, 0});
    else
        FrameSetTooltipPlacement(frameId, FRAME_TIP_BOTTOM | FRAME_TIP_RIGHT,
                                 FRAME_TIP_LEFT | FRAME_TIP_TOP, FramePoint{0, 0});
}
