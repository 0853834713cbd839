// The match panel: at the start of a team match every team appears, one
// after another, in a circle around the screen's centre with its name, two
// text lines and a doll, stays ten seconds and fades out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

// Child code of the panel under the game view (child 0 is the animation
// monitor).
const uint32_t GM_CONTROL_MATCH = 271;
const uint32_t GM_MATCH_STYLES = FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_FILL_PARENT;
const float GM_MATCH_ENTRY_WIDTH = 300;
const float GM_MATCH_ENTRY_HEIGHT = 96;
const float GM_MATCH_SHOW_SECONDS = 10;

// Creates the panel when the map has one (a game map of map type 3, 12 or
// 16 with more than one team) and the view has none yet; the frame, or 0.
uint32_t GmMatchCreate(uint32_t view);

// The teams' tokens in showing order: by their sort key (the rank of the
// account or guild each stands for), those without one last.
std::vector<uint32_t> GmMatchOrder(const std::vector<uint32_t>& tokens);
// The circle's radius and each team's start delay for a team count.
float GmMatchRadius(unsigned teams);
float GmMatchStartDelay(unsigned index, unsigned teams);
// The centre of the index-th entry in a panel of the size: the first
// straight above the centre, the others clockwise.
FramePoint GmMatchEntryCentre(unsigned index, unsigned teams, float width, float height);

int32_t GmMatchProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmMatchEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
