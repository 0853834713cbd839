// Shared pieces of the creation pages.
#include "game/ui/game/charcreate/crframe.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "game/ui/uiurl.h"

// Supplies the creation pages with their context pointer, the shared answers to the base and draw
// messages, a draw step that follows the base procedure, and a lookup of the child that holds a
// frame.
CrContext* CrContextFromCreate(void* msg)
{
    CrContext* context = msg ? *static_cast<CrContext**>(msg) : nullptr;
    ASSERT_MSG(context, "context");
    return context;
}

bool CrPageDefaults(const FrameMsgHdr* hdr, void* msg)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        FrameAnswerBase(msg, FrameDefProc);
    return hdr->msgId == FRAME_MSG_GET_BASE || hdr->msgId == FRAME_MSG_DRAW;
}

int32_t CrDrawnProc(const FrameMsgHdr* hdr, void* msg, void* out, CrDrawFunc draw)
{
    if (CrPageDefaults(hdr, msg))
        return 0;
    if (hdr->msgId != FRAME_MSG_CONTENT_BUILT)
        return FrameCallBaseProc(hdr, msg, out);
    // The base handles the rebuild first; the picture is then drawn only if bit 0, layer 0, was
    // invalidated.
    const int32_t result = FrameCallBaseProc(hdr, msg, out);
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    if (built->invalidLayers & 1)
        draw(hdr->frameId, *built);
    return result;
}

uint32_t CrChildHolding(uint32_t parent, uint32_t count, uint32_t frameId)
{
    if (!frameId)
        return count;
    for (uint32_t code = 0; code < count; ++code) {
        // A code whose lookup gives 0 is skipped; the lowest matching code wins.
        const uint32_t child = FrameGetChild(parent, code);
        if (child && (child == frameId || FrameIsAncestor(child, frameId)))
            return code;
    }
    return count;
}
