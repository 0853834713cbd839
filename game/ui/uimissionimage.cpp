// The mission image control.
#include "game/ui/uimissionimage.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"

#include <algorithm>

namespace {

const uint32_t MISSIONIMAGE_IMAGE_STYLES = FRAME_STYLE_FILL_PARENT;
const uint32_t MISSIONIMAGE_CAPTION_STYLES = FRAME_STYLE_FILL_PARENT | CTLTEXT_STYLE_CENTER |
                                             CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
const int32_t MISSIONIMAGE_CAPTION_TEXT_STYLE = 8;
const uint32_t MISSIONIMAGE_CAPTION_COLOR = 0xFFE6E6E6;
// The panel look that borders the picture (its art over the picture only).
const uint32_t MISSIONIMAGE_BORDER_FLAGS = UI_CTL_PANEL_FLAG_ALT;
const unsigned MISSIONIMAGE_TEXOP = GR_TEXOP_BLEND_ALPHA;
// The picture layer fades with the frame; the material itself is drawn as
// the frames' art is (no depth test or write), or the scene's depth hides it.
const uint32_t MISSIONIMAGE_LAYER_FLAGS = UI_CTL_LAYER_FLAGS;
const float MISSIONIMAGE_SIZE = 256;

UiMissionImageDownloadFunc s_download;

// The control answers its creation, its destruction and its measure in
// full: the base procedures never see them.
class CUiMissionImage : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    // A square as large as the room allows.
    void OnMeasure(void* msg) override;
    void Set(uint32_t mission);
};

void CUiMissionImage::OnCreate(void* msg)
{
    KeepFromBase();
    const uint32_t image = FrameCreate(m_frameId, MISSIONIMAGE_IMAGE_STYLES,
                                       UI_MISSION_IMAGE_CHILD_IMAGE, CtlImgProc, nullptr, nullptr);
    FrameSetDepth(image, 1);
    if (!FrameTestStyles(m_frameId, UI_MISSION_IMAGE_STYLE_NO_BORDER))
        FrameSubclass(image, UiCtlPanelProc, MISSIONIMAGE_BORDER_FLAGS);
    if (!FrameTestStyles(m_frameId, UI_MISSION_IMAGE_STYLE_NO_CAPTION)) {
        const uint32_t caption = FrameCreate(
            m_frameId, MISSIONIMAGE_CAPTION_STYLES, UI_MISSION_IMAGE_CHILD_CAPTION, CtlTextProc,
            const_cast<char16_t*>(TextEncodeId(UI_MISSION_IMAGE_TEXT_CAPTION)), nullptr);
        FrameSetTextStyle(caption, MISSIONIMAGE_CAPTION_TEXT_STYLE);
        CtlTextSetColor(caption, MISSIONIMAGE_CAPTION_COLOR);
    }
    const uint32_t* createParam = FrameCreateParam<uint32_t>(msg);
    const uint32_t mission = createParam ? *createParam : UI_MISSION_IMAGE_NONE;
    if (mission != UI_MISSION_IMAGE_NONE)
        Set(mission);
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
}

void CUiMissionImage::OnMeasure(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    const float side = std::min(rec->maxWidth, rec->maxHeight);
    FrameAnswerMeasure(msg, FramePoint{side, side});
}

void CUiMissionImage::Set(uint32_t mission)
{
    // A number past the table has no picture.
    if (mission > MISSIONS)
        LOG_AT(2, "Mission image: mission %u is out of range", mission);
    const uint32_t file = UiMissionImageFile(mission);
    HGrMaterial material = nullptr;
    if (file) {
        if (s_download)
            s_download(file);
        HGrTexture texture = UiCtlArtTexture(file, 0);
        if (texture) {
            const uint32_t texFlags = MISSIONIMAGE_LAYER_FLAGS;
            const int coords = 0, transform = -1;
            material = GrMaterialCreate(1, &texture, &MISSIONIMAGE_TEXOP, &texFlags, &coords,
                                        &transform, GR_MATERIAL_FLAGS_SCREEN, GR_SORT_DEFAULT);
            HandleClose(texture);
        }
    } else {
        material = GrBuildColorMaterialEx(UI_MISSION_IMAGE_COLOR_MISSING, 0, 0);
    }
    CtlImgMaterialRec rec{material, FramePoint{1, 1}, FramePoint{0, 0},
                          FramePoint{MISSIONIMAGE_SIZE, MISSIONIMAGE_SIZE}};
    FrameSendMessage(FrameGetChild(m_frameId, UI_MISSION_IMAGE_CHILD_IMAGE), CTLIMG_MSG_SET_IMAGE,
                     &rec, nullptr);
    HandleCloseSafe(material);
}

} // namespace

uint32_t UiMissionImageFile(uint32_t mission)
{
    if (mission >= MISSIONS)
        return 0;
    // The picture's file is named by the row's sixth word.
    return mission ? ConstMissionGetClientData(mission)->mapFile : UI_MISSION_IMAGE_FILE_MISSION_0;
}

void UiMissionImageSetDownloadFunc(UiMissionImageDownloadFunc func)
{
    s_download = func;
}

int32_t UiMissionImageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case UI_MISSION_IMAGE_MSG_SET:
            UiCtlInstanceOf<CUiMissionImage>(hdr)->Set(uint32_t(uintptr_t(msg)));
            return 0;
        default:
            return UiCtlBoundProc<CUiMissionImage>(hdr, msg, out);
    }
}
