// The compass of the head-up display: the neighbourhood of the player's
// character seen from above and turned with the camera. The frame
// (CompassProc) owns the minimap under the disc, the agent dots with the
// target ring and the quest marker, the map markers, and the canvas of
// flags and pings; the game view forwards command keys and world clicks to
// it through the control messages below.
//
// Geometry: the frame keeps a height of 1.1 times its width; the compass
// square of side `side` = min(height / 1.1, width) spans x 0..side and y
// height - side..height (frame y points up). The disc's radius is 0.40625 of
// the side and shows 4,500 world units.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Control messages of the compass frame.
const uint32_t COMPASS_MSG_WORLD_CLICK = 70; // FrameDragRec of the drop in the game view
const uint32_t COMPASS_MSG_PLACE_AT = 71;    // float[2] world point
const uint32_t COMPASS_MSG_IS_ARMED = 72;    // out: uint32_t
const uint32_t COMPASS_MSG_SHOW_PATH = 73;   // CompassPathRec
const uint32_t COMPASS_MSG_COMMAND_KEY = 74; // uint32_t flag 0..8
const uint32_t COMPASS_MSG_CANCEL_ALL = 75;
const uint32_t COMPASS_MSG_GET_ARMED = 76; // out: uint32_t (8 none)
const uint32_t COMPASS_MSG_IS_FLAG_SET = 77; // uint32_t flag; out: uint32_t

// Flag numbering: 0 the party flag, 1..7 the flag of hero 1..7, 8 none.
const uint32_t COMPASS_FLAGS = 8;
const uint32_t COMPASS_FLAG_NONE = 8;

// The cursor file of a flag drag: the armed flag's, or the refused drop's
// when the target under the cursor does not take it.
const uint32_t COMPASS_CURSOR_NO_DROP = 89820;
uint32_t CompassDragCursorFile(uint32_t armed, bool accepted);

const float COMPASS_ASPECT = 1.1f;
const float COMPASS_DISC_RADIUS = 0.40625f;
const float COMPASS_DISC_RADIUS_SQ = COMPASS_DISC_RADIUS * COMPASS_DISC_RADIUS;
const float COMPASS_WORLD_RANGE = 4500.0f;
// World units to square units and back.
const float COMPASS_WORLD_SCALE = COMPASS_DISC_RADIUS / COMPASS_WORLD_RANGE;
const float COMPASS_DRAW_RADIUS = 0.375f;
const uint32_t COMPASS_PREF_NORTH_UP = 92;

struct CompassPathRec
{
    uint32_t count;
    const float (*points)[2];
};

int32_t CompassProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The size the frame answers to a measure offer: the largest of aspect 1.1
// inside it.
FramePoint CompassMeasure(float width, float height);

// What the compass shows: the world point under the disc's centre and the
// up direction of the drawn disc (a unit vector).
struct CompassView
{
    float cx = 0, cy = 0;
    float rx = 1, ry = 0;
};

// A world point to centred square units (the disc's centre at (0, 0), the
// square's half side 0.5), turned by the view.
void CompassWorldToUnit(const CompassView& view, float wx, float wy, float* u, float* v);
// Centred square units back to the world.
void CompassUnitToWorld(const CompassView& view, float u, float v, float* wx, float* wy);
// Moves (u, v) onto the circle of the radius when it lies beyond it;
// true when it was moved.
bool CompassClampToRadius(float* u, float* v, float radius);
// The view vector of a camera offset on the ground: the normalised offset,
// or the previous heading while the offset is too short; north up (0, 1)
// when the preference asks for it.
void CompassHeading(const float offset[2], float heading[2]);

// The compass square inside a frame of the size.
struct CompassSquare
{
    float x0, y0, side;
};
CompassSquare CompassSquareOf(float width, float height);

// The alpha of a map marker at distance g (square units) from the centre.
uint32_t CompassMarkerAlpha(float g, bool hovered);

// The state of the flag keys: the first press of a flag's key arms it
// 0.2 s later (the caller's timer); a second press within the window
// removes the flag instead.
struct CompassFlagKeys
{
    uint32_t armed = COMPASS_FLAG_NONE;
    uint32_t pending = COMPASS_FLAG_NONE;
    bool startDrag = false;
};
enum class CompassKeyAction
{
    None,         // nothing to do
    StartTimer,   // (re)start the 0.2 s timer
    Disarm,       // stop the timer, disarm and cancel the drag
    RemoveFlag,   // stop the timer, remove the pending key's flag, disarm
    StopTimer,    // stop the timer only
};
// A key press of flag n (8 cancel); `available` and `placed` answer for n.
CompassKeyAction CompassFlagKeyPress(CompassFlagKeys* keys, uint32_t n, bool available,
                                     bool placed);
// The timer fired: arms the pending flag or, when it is armed already,
// disarms. True when the content changed.
bool CompassFlagKeyTimer(CompassFlagKeys* keys);

// A vertex of the compass's dynamic geometry.
const uint32_t COMPASS_VERTEX_FORMAT = 265;
struct CompassVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
// Vertex and index counts of the stroke ribbons of `points` points in
// `strokes` drawn strokes (each of two points or more).
inline unsigned CompassRibbonVertices(unsigned points, unsigned strokes)
{
    return 2 * (4 * points - 3 * strokes);
}
inline unsigned CompassRibbonIndices(unsigned points, unsigned strokes)
{
    return 24 * (points - strokes);
}
// Builds the ribbons: stroke s has counts[s] knots of `points` (frame
// units from the square's corner) with their intensities; each knot and
// three points of the Catmull-Rom curve between two knots become a pair of
// vertices 1.92 units either side, kept inside the circle of `radius`
// around (cx, cy). The buffers hold exactly the counts above.
void CompassRibbonBuild(const float (*points)[2], const float* intensities,
                        const uint32_t* colors, const unsigned* counts, unsigned strokes,
                        float cx, float cy, float radius, CompassVertex* vertices,
                        uint16_t* indices);
