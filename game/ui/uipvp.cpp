// The PvP/PvE page.
#include "game/ui/uipvp.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiart.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uimaterial.h"
#include "game/ui/uiurl.h"
#include "game/ui/uitext.h"

namespace {

// Builds a page with a title, two buttons and a two-card picker, and turns input on them into
// notifications to the parent. The picker alone holds the choice: the page keeps no copy and asks
// for it at the moment it moves on. Next and the picker's own selection notification both end in
// the same call, which reports the chosen card, while Back reports no choice. Drawing is answered
// with nothing, so what lies behind the page stays visible.
const uint32_t UIPVP_TITLE_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER;
const uint32_t UIPVP_PICKER_STYLES = FRAME_STYLE_FILL_PARENT;
const uint32_t UIPVP_BACK_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL;
const uint32_t UIPVP_NEXT_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT;
const int32_t UIPVP_PICKER_TEXT_STYLE = 9;
const uint32_t UIPVP_TEXT_TITLE = 379;
const uint32_t UIPVP_TEXT_PVE = 380;
const uint32_t UIPVP_TEXT_PVP = 382;
const uint32_t UIPVP_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
const unsigned UIPVP_BAR_LAYER = 1;

const UiCardSelectParams s_pickerParams = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};

// Where the children stand when the form file has no "CharCreate-PvpPvm".
const FrameFormControl s_form[] = {
    {UI_PVP_TITLE, 0, 40, 1024, 48, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {UI_PVP_PICKER, 0, 100, 1024, 560,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
    {UI_PVP_BACK, 24, 704, 120, 32, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {UI_PVP_NEXT, 880, 704, 120, 32, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
};

void PlayButtonSound()
{
    UiPlaySoundFile(UI_SOUND_BUTTON);
}

// One layer of the card's picture.
void AddCard(uint32_t picker, uint32_t index, uint32_t art, uint32_t text)
{
    // The add record carries no index, so the order of the calls has to match the index given for
    // the label: PvE first as 0, then PvP as 1. The handle made here is closed once the picker has
    // handled the message.
    HGrMaterial material = UiMaterialFromArt(art, UIPVP_TEXTURE_FLAGS);
    UiCardSelectAddRec card{1, material, {0, 0, 1, 1}};
    FrameSendMessage(picker, UI_CARDSELECT_MSG_ADD, &card, nullptr);
    HandleCloseSafe(material);
    UiCardSelectLabelRec label{index, 0, 0, TextEncodeId(text)};
    FrameSendMessage(picker, UI_CARDSELECT_MSG_SET_LABEL, &label, nullptr);
}

class CUiPvpPve : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnBuildContent(void* msg) override;
    void OnShow(void* msg) override;
    void OnChildNotify(void* msg) override;

    void Next(bool sound);
};

void CUiPvpPve::OnCreate(void* /*msg*/)
{
    const uint32_t frameId = m_frameId;
    FrameCreate(frameId, UIPVP_BACK_STYLES, UI_PVP_BACK, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(UI_TEXT_BACK)), u"Back");
    FrameCreate(frameId, UIPVP_NEXT_STYLES, UI_PVP_NEXT, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(UI_TEXT_NEXT)), u"Next");
    const uint32_t title =
        FrameCreate(frameId, UIPVP_TITLE_STYLES, UI_PVP_TITLE, UiCtlCaptionProc,
                    const_cast<char16_t*>(TextEncodeId(UIPVP_TEXT_TITLE)), u"Title");
    // The picker's style fills the whole page, so it overlaps the title and the buttons. The
    // depths 1 and -1 settle their order explicitly.
    FrameSetDepth(title, 1);
    const uint32_t picker =
        FrameCreate(frameId, UIPVP_PICKER_STYLES, UI_PVP_PICKER, UiCardSelectProc,
                    const_cast<UiCardSelectParams*>(&s_pickerParams), nullptr);
    FrameSetDepth(picker, -1);
    FrameSetTextStyle(picker, UIPVP_PICKER_TEXT_STYLE);
    AddCard(picker, UI_PVP_CARD_PVE, UI_PVP_ART_PVE, UIPVP_TEXT_PVE);
    AddCard(picker, UI_PVP_CARD_PVP, UI_PVP_ART_PVP, UIPVP_TEXT_PVP);
    // Both cards must have been added before one is selected. With PvE preselected, Next has a
    // choice to report even if the player never touches a card. The card number itself travels in
    // the message pointer.
    FrameSendMessage(picker, UI_CARDSELECT_MSG_SELECT_QUIET,
                     reinterpret_cast<void*>(uintptr_t(UI_PVP_CARD_PVE)), nullptr);
    // The fallback rectangles are measured in a 1024 by 768 design from its top left corner: Next
    // ends at 880 + 120 = 1000, which leaves the same margin of 24 that Back has on the left.
    FrameDefineForm(frameId, u"CharCreate-PvpPvm", GrDims{1024, 768},
                    sizeof(s_form) / sizeof(s_form[0]), s_form);
}

void CUiPvpPve::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    // Layer 1 is bit 1, mask 2. The bar is rebuilt only when that layer is invalid, to the client
    // width just reported.
    if (built->invalidLayers & (1u << UIPVP_BAR_LAYER))
        UiArtSetBottomBar(m_frameId, built->clientWidth, UIPVP_BAR_LAYER);
}

void CUiPvpPve::OnShow(void* msg)
{
    // The pointer is a flag by value, not an address; hiding the page does nothing here.
    if (uintptr_t(msg) != 0)
        FrameSendMessage(FrameGetChild(m_frameId, UI_PVP_PICKER), UI_CARDSELECT_MSG_RESTART_FADE,
                         nullptr, nullptr);
}

void CUiPvpPve::Next(bool sound)
{
    // The -1 is what stands if the picker gives no answer.
    const int32_t selected = FrameAsk<int32_t>(FrameGetChild(m_frameId, UI_PVP_PICKER),
                                               UI_CARDSELECT_MSG_GET_SELECTED, -1);
    const uint32_t frameId = m_frameId;
    FrameNotifyParent(frameId, UI_PVP_NOTIFY_CHOICE, uintptr_t(selected), 0);
    if (sound)
        PlayButtonSound();
}

void CUiPvpPve::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case UI_PVP_PICKER:
            // A selection with a zero param does not leave the page. One with a nonzero param
            // moves on like Next, but without the button sound.
            if (rec.notifyId == UI_CARDSELECT_NOTIFY_SELECT && rec.param)
                Next(false);
            break;
        case UI_PVP_BACK:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                // The page is disabled before the parent hears of Back, so it takes no further
                // input while the parent reacts. No member is read after the notification.
                FrameEnable(m_frameId, 0);
                FrameNotifyParent(m_frameId, UI_PVP_NOTIFY_BACK, 0, 0);
                PlayButtonSound();
            }
            break;
        case UI_PVP_NEXT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                Next(true);
            break;
        default:
            break;
    }
}

} // namespace

int32_t UiPvpPveProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0; // no backdrop: the scene shows behind the page
    // These checks come before the page object: a message with a zero param goes straight to the
    // base procedure and reaches none of the handlers above.
    if (!hdr->param)
        return FrameCallBaseProc(hdr, msg, out);
    return UiCtlBoundProc<CUiPvpPve>(hdr, msg, out);
}
