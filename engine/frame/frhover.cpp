// The frame under the mouse and outlined rectangles: small operations over
// the mouse part's focus and the frame models.
#include "engine/frame/frame.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"

uint32_t FrameGetHover()
{
    // The mouse part names the gamepad focus as the hover in gamepad mode,
    // as FRAME_MSG_MOUSE_FOCUS_CHANGED does.
    return FrameGetMouseFocus();
}

void FrameSetLayerRect(uint32_t frameId, const FrameRect& rect, uint32_t color, uint32_t pattern,
                       unsigned layer, HGrModel* modelOut)
{
    ASSERT(frameId);
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    FrameLookup(frameId);
    const FrameRect r{FrRectSnapToPixel(rect.left), FrRectSnapToPixel(rect.bottom),
                      FrRectSnapToPixel(rect.right), FrRectSnapToPixel(rect.top)};
    HGrModel model = FrModelPattern(r, color, pattern);
    FrameSetLayerModels(frameId, 1, &model, layer);
    if (modelOut)
        *modelOut = model;
    else
        HandleClose(model);
}
