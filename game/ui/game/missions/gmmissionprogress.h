// Mission progress: one bar per progress bar the mission client keeps, each
// with its caption and tooltip, laid out as a column or a row by the
// panel's shape and the quarter of the screen it stands in.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

const unsigned MISSION_PROGRESS_ORIENTATIONS = 2;
enum : uint32_t
{
    MISSION_PROGRESS_HORIZONTAL = 0, // bar with its text above
    MISSION_PROGRESS_VERTICAL = 1,   // bar only
};
// Messages of items and bars: the orientation.
const uint32_t MISSION_PROGRESS_MSG_ORIENTATION = 70;
// The map whose bars glide toward their values.
const uint32_t MISSION_PROGRESS_SMOOTH_MAP = 467;
const float MISSION_PROGRESS_SMOOTH_SECONDS = 0.5f;
const uint32_t MISSION_PROGRESS_SCALE = 2048;

// The panel's placement of its items (child order), given each item's
// measured size; positions are bottom-left corners in the panel.
struct MissionProgressPlace
{
    FramePoint pos;
    uint32_t orientation;
};
std::vector<MissionProgressPlace> MissionProgressLayout(float width, float height, bool lowerHalf,
                                                        bool leftHalf,
                                                        const std::vector<FramePoint>& sizes);

// One critically damped step of a bar's shown value toward its target.
struct MissionProgressSmooth
{
    float shown, target, velocity;
};
void MissionProgressSmoothStep(MissionProgressSmooth* s, float dt);

// A server's progress value made safe: 0..1, and 0 for NaN.
float MissionProgressClamp(float value);

int32_t MissionProgressProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t MissionProgressItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t MissionProgressBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
