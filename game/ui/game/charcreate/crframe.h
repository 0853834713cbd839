// Small pieces shared by the creation frame and its pages: the sound of a
// choice, the context handed to a page at creation, the procedures of frames
// that only draw one picture and the procedure of a page's bound object.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/grmaterial.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

class CrContext;

// The image lists of the creation pages (step marks, download icons): ARGB
// pages drawn blended by their alpha, so that clear texels show what lies
// under the image.
const unsigned CR_IMAGE_FORMAT = GR_FORMAT_ARGB8888;
const unsigned CR_IMAGE_STAGE = GR_TEXOP_BLEND_ALPHA;
const uint32_t CR_IMAGE_STAGE_FLAGS = UI_CTL_IMAGE_FLAGS;

// The context of a page's create message (asserted).
CrContext* CrContextFromCreate(void* msg);

// Draws a frame's picture into its layer 0.
typedef void (*CrDrawFunc)(uint32_t frameId, const FrameContentBuiltRec& built);
// The procedure of a frame that only draws: its base is FrameDefProc, it has
// no backdrop, and each rebuild of layer 0 calls `draw`.
int32_t CrDrawnProc(const FrameMsgHdr* hdr, void* msg, void* out, CrDrawFunc draw);
template <CrDrawFunc Draw>
int32_t CrArtProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return CrDrawnProc(hdr, msg, out, Draw);
}
// The first cases of a page procedure: FrameDefProc as the base and no
// backdrop (the pre-game scene shows through). True when answered.
bool CrPageDefaults(const FrameMsgHdr* hdr, void* msg);
// The procedure of a page bound to class T: the page defaults, then, while
// the object is bound, T::OnPageMessage(msgId, msg) for the page's own
// messages (true when it answered them), and UiCtlBoundProc<T> for the rest.
template <class T>
int32_t CrPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (CrPageDefaults(hdr, msg))
        return 0;
    if (hdr->param && *hdr->param && UiCtlInstanceOf<T>(hdr)->OnPageMessage(hdr->msgId, msg))
        return 0;
    return UiCtlBoundProc<T>(hdr, msg, out);
}
// The code of the child (0 to count - 1) that is or holds the frame; count
// when none does or the frame is 0.
uint32_t CrChildHolding(uint32_t parent, uint32_t count, uint32_t frameId);
