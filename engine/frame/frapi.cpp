// The frame operations whose logic lives in the API itself: placement inside
// margins, point rounding and the small state queries.
#include "base/rtl/rtlmath.h"
#include "engine/frame/frame.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"

#include <algorithm>
#include <cmath>

// Works in whole pixel steps: with a unit of 0.5, an x of 3.3 becomes 6.6, is rounded to 7 and
// comes back as 3.5.
FramePoint FrameRoundPointToPixel(FramePoint point)
{
    const float unit = FrameGetPixelUnit();
    return FramePoint{MathRound(point.x / unit) * unit, MathRound(point.y / unit) * unit};
}

// Maps -1..1 on both axes onto the size of the client rectangle. The result is an offset from the
// client's lower left corner, since its position is not added, and input outside -1..1 is not
// clamped. In a client 200 wide, x = 0 gives 100.
FramePoint FrameNormalizedToFrame(uint32_t frameId, FramePoint point)
{
    ASSERT(frameId);
    const FrameRect client = FrameLookup(frameId)->rect.m_client;
    return FramePoint{(point.x + 1) * 0.5f * (client.right - client.left),
                      (point.y + 1) * 0.5f * (client.top - client.bottom)};
}

// Moves the chosen edges inwards and stops each one at the opposite edge, so a valid rectangle can
// become empty but not inverted. The edges move one after the other: with bottom 0, top 10 and a
// distance of 7 on both, bottom goes to 7 and top, which would go to 3, stops at 7.
void FrameMarginsInset(float distance, uint32_t edges, FrameRect* margins)
{
    ASSERT(margins);
    ASSERT_MSG(edges & FRAME_MARGINS_EDGE_FLAGS, "marginsFlags & EDGE_FLAGS");
    if (edges & FRAME_MARGINS_BOTTOM)
        margins->bottom = std::min(margins->bottom + distance, margins->top);
    if (edges & FRAME_MARGINS_LEFT)
        margins->left = std::min(margins->left + distance, margins->right);
    if (edges & FRAME_MARGINS_RIGHT)
        margins->right = std::max(margins->right - distance, margins->left);
    if (edges & FRAME_MARGINS_TOP)
        margins->top = std::max(margins->top - distance, margins->bottom);
}

// Adds to occupied what the edges really moved, not the distance asked for. With left 0, right 10
// and a distance of 7 on both sides, left moves 7 and right only 3, so x grows by 10.
void FrameMarginsInsetMeasure(float distance, uint32_t edges, FrameRect* margins,
                              FramePoint* occupied)
{
    ASSERT(occupied);
    const FrameRect before = *margins;
    FrameMarginsInset(distance, edges, margins);
    occupied->x += (margins->left - before.left) + (before.right - margins->right);
    occupied->y += (margins->bottom - before.bottom) + (before.top - margins->top);
}

// Empty rectangles count as valid, which matters because consuming space can leave the margins
// with no width or height.
static bool MarginsValid(const FrameRect& r)
{
    return r.left <= r.right && r.bottom <= r.top;
}

// Shared by FramePlace and FrameMeasurePlace. It settles the size, then the position inside the
// margins, optionally moves the frame, and last takes the used space out of the margins. The size
// is not clamped to the margins, so a frame that wants more than is there sticks out of them.
static void FrameComputePlacement(uint32_t frameId, uint32_t flags, FrameRect* margins,
                                  FrameMarginsParams* params, bool move)
{
    ASSERT(frameId);
    ASSERT(margins);
    ASSERT_MSG(MarginsValid(*margins), "MathRectIsValid(*margins)");
    FrameMarginsParams local;
    // Callers may pass no params; the local stands in so that the results below can be written
    // without further null checks.
    if (!params)
        params = &local;
    ASSERT_MSG(params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
               "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    const uint32_t in = params->inputMask;
    const FrameRect m = *margins;

    const float availW = (in & FrameMarginsParams::WIDTH_EXACT) ? params->width : m.right - m.left;
    const float availH =
        (in & FrameMarginsParams::HEIGHT_EXACT) ? params->height : m.top - m.bottom;
    const bool fixedW =
        (flags & FRAME_MARGINS_FILL_WIDTH) || (in & FrameMarginsParams::WIDTH_EXACT);
    const bool fixedH =
        (flags & FRAME_MARGINS_FILL_HEIGHT) || (in & FrameMarginsParams::HEIGHT_EXACT);
    FramePoint desired{0, 0};
    // Measuring is skipped only if both axes are fixed. With one free axis the frame is still
    // measured, and the desired size of the fixed axis is then ignored.
    if (!fixedW || !fixedH)
        desired = FrameMeasure(frameId, FramePoint{availW, availH});

    float width;
    // The first match wins: filling beats the input mask, and an exact size beats the two limits.
    // With a desired width of 80, an at-most width of 50 gives 50 and an at-least width of 100
    // gives 100. The height below follows the same order.
    if (flags & FRAME_MARGINS_FILL_WIDTH)
        width = m.right - m.left;
    else if (in & FrameMarginsParams::WIDTH_EXACT)
        width = params->width;
    else if (in & FrameMarginsParams::WIDTH_AT_MOST)
        width = std::min(params->width, desired.x);
    else if (in & FrameMarginsParams::WIDTH_AT_LEAST)
        width = std::max(params->width, desired.x);
    else
        width = desired.x;
    float height;
    if (flags & FRAME_MARGINS_FILL_HEIGHT)
        height = m.top - m.bottom;
    else if (in & FrameMarginsParams::HEIGHT_EXACT)
        height = params->height;
    else if (in & FrameMarginsParams::HEIGHT_AT_MOST)
        height = std::min(params->height, desired.y);
    else if (in & FrameMarginsParams::HEIGHT_AT_LEAST)
        height = std::max(params->height, desired.y);
    else
        height = desired.y;

    float x = 0;
    // A filling frame starts at the left edge whatever its alignment flags say. Otherwise left is
    // tested before right, and right before center. In margins 0..100, a width of 30 lands at 70
    // when right-aligned and at 35 when centered.
    if (flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_WIDTH))
        x = m.left;
    else if (flags & FRAME_MARGINS_RIGHT)
        x = m.right - width;
    else if (flags & FRAME_MARGINS_CENTER)
        x = m.left + 0.5f * (m.right - m.left - width);
    else
        ASSERT_MSG(false, "No horizontal placement flags were specified.");
    float y = 0;
    if (flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_HEIGHT))
        y = m.bottom;
    else if (flags & FRAME_MARGINS_TOP)
        y = m.top - height;
    else if (flags & FRAME_MARGINS_CENTER)
        y = m.bottom + 0.5f * (m.top - m.bottom - height);
    else
        ASSERT_MSG(false, "No vertical placement flags were specified.");

    // Validity is tested after the measuring above. If the frame is no longer valid by then it is
    // not moved, but the margins and params are still updated.
    if (move && FrameIsValid(frameId))
        FrameSetRectFlags(frameId, FramePoint{x, y}, FramePoint{width, height},
                          FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);

    if (flags & FRAME_MARGINS_CONSUME_WIDTH) {
        // A filling frame uses up the whole width, so both edges meet in the middle: 0..100
        // becomes 50..50, and a later placement in these margins finds no width left.
        if (flags & FRAME_MARGINS_FILL_WIDTH)
            margins->left = margins->right = (margins->left + margins->right) * 0.5f;
        else
            FrameMarginsInset(width, flags & 0xc, margins);
    }
    if (flags & FRAME_MARGINS_CONSUME_HEIGHT) {
        if (flags & FRAME_MARGINS_FILL_HEIGHT)
            margins->bottom = margins->top = (margins->bottom + margins->top) * 0.5f;
        else
            FrameMarginsInset(height, flags & 0x11, margins);
    }
    params->x = x;
    params->y = y;
    params->outWidth = width;
    params->outHeight = height;
}

void FramePlace(uint32_t frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params)
{
    FrameComputePlacement(frameId, flags, margins, params, true);
}

// Does the same calculation as FramePlace, including the change to the margins, but leaves the
// frame where it is. A consumed axis adds up and the other keeps its maximum: frames of 80x20 and
// 50x30 that consume height bring an occupied size of zero to 80x50.
void FrameMeasurePlace(uint32_t frameId, uint32_t flags, FrameRect* margins, FramePoint* occupied,
                       FrameMarginsParams* params)
{
    ASSERT(occupied);
    FrameMarginsParams local;
    // The sizes are read back from params after the call, so a local is needed here even when the
    // caller wants no results.
    if (!params)
        params = &local;
    FrameComputePlacement(frameId, flags, margins, params, false);
    if (flags & FRAME_MARGINS_CONSUME_WIDTH)
        occupied->x += params->outWidth;
    else
        occupied->x = std::max(occupied->x, params->outWidth);
    if (flags & FRAME_MARGINS_CONSUME_HEIGHT)
        occupied->y += params->outHeight;
    else
        occupied->y = std::max(occupied->y, params->outHeight);
}

uint32_t FrameGetUserData(uint32_t frameId)
{
    ASSERT(frameId);
    return FrameLookup(frameId)->userData;
}

void FrameSetUserData(uint32_t frameId, uint32_t value)
{
    ASSERT(frameId);
    FrameLookup(frameId)->userData = value;
}

bool FrameHasFocus(uint32_t frameId)
{
    ASSERT(frameId);
    return FrameLookup(frameId)->state.Test(FRAME_STATE_FOCUS) != 0;
}

bool FrameHasMouseFocus(uint32_t frameId)
{
    ASSERT(frameId);
    return FrameLookup(frameId)->state.Test(FRAME_STATE_MOUSE_FOCUS) != 0;
}

// Replaces the content of one layer with a single patterned quad. A snapped rectangle of 64 by 16
// units gets texture extents of 2 and 0.5.
void FrameSetLayerPattern(uint32_t frameId, const FrameRect& rect, uint32_t color, uint32_t pattern,
                          unsigned layer, HGrModel* modelOut)
{
    ASSERT(frameId);
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    FrameLookup(frameId);
    const FrameRect r{FrRectSnapToPixel(rect.left), FrRectSnapToPixel(rect.bottom),
                      FrRectSnapToPixel(rect.right), FrRectSnapToPixel(rect.top)};
    HGrMaterial material = FrModelPatternMaterial(color, pattern, false);
    // The texture repeats every 32 units; v grows downwards from the top.
    HGrModel model =
        FrModelQuad(r, FramePoint{0, 0},
                    FramePoint{(r.right - r.left) / 32, (r.top - r.bottom) / 32}, material);
    // The material handle is needed only to create the model, so it is closed here.
    HandleClose(material);
    FrameSetLayerModels(frameId, 1, &model, layer);
    // A caller that passes modelOut receives this handle and has to close it; otherwise it is
    // closed here, after the layer has been given the model.
    if (modelOut)
        *modelOut = model;
    else
        HandleClose(model);
}
