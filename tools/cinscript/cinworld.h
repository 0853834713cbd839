// A world for playing cinematic scripts without a map, sounds or a game view:
// services that answer at once, agents placed by a callback, and a game
// camera with a fixed view. Tools, benchmarks and fuzz targets copy the
// table and replace the entries they watch.
#pragma once

#include "game/cinematic/cinesvc.h"

#include <string>
#include <vector>

// Where an agent stands now; false when it has no view.
typedef bool (*CinWorldAgentProc)(uint32_t agent, AvPoint3* point);

// The world's services. The agents come from the callback (none without
// one, every agent 100 units tall); the game camera looks from `eye` onto
// `target` with a field of view of 75 degrees; sounds start without a
// handle.
const CineServices* CinWorldServices();
void CinWorldSetAgents(CinWorldAgentProc proc);
void CinWorldSetCamera(const float eye[3], const float target[3]);

// Assembles a script file; false with "PATH:LINE: what" in *error.
bool CinScriptAssembleFile(const char* path, std::vector<uint8_t>* out, std::string* error);
