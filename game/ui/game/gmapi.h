#include "game/const/const.h"
// The game-UI API: what the rest of the interface (UI start-up, the options
// pages, the "Game" frame, item and map windows, floating texts) asks of the
// game interface without knowing the game view.
#pragma once

#include <cstdint>

// The camera's field of view in degrees and its rotation speed; handed to
// the game camera.
void GmSetCameraFov(float degrees);
void GmSetCameraRotationSpeed(float speed);

// The camera's place for a target point seen along the yaw (radians): the
// eye, and where it looks (optional).
void GmCamPlaceForTarget(const float point[3], float yaw, float outPosition[3],
                         float outTarget[3] = nullptr);

// A skill's description text (concise or full); null when there is none.
const char16_t* GmGetSkillDescription(uint32_t skill, uint32_t concise);

// Content the UI preloads: kind 0 the tournaments' table, any other kind the
// skill images' overlay table. Both outputs are 0 when there is none.
void GmGetContentTable(uint32_t kind, const uint32_t** outTable, unsigned* outCount);

// Display types of a map as the world map shows it.
const uint32_t GM_MISSION_DISPLAY_HIDDEN = 10;
const uint32_t GM_MISSION_DISPLAY_CHALLENGE_DONE = 5;
uint32_t GmMissionGetDisplayType(uint32_t mapId);
// True where the current map plays the PvP versions of skills: a map whose
// mission flags hold 0x40000, and a guild hall.
bool GmMapUsesPvpSkills();

// The coded text naming an item's type; CONST_TEXT_NONE for none.
const uint32_t GM_ITEM_FLAG_TYPE_A = 0x10000;
const uint32_t GM_ITEM_FLAG_TYPE_B = 0x100000;
const uint32_t GM_ITEM_FLAG_NAMED = 0x4000000;
uint32_t GmItemGetTypeTextId(uint32_t itemType, uint32_t itemFlags);

// How long a text stays on screen: 1 s and 0.075 s a character.
float GmTextDisplaySeconds(const char16_t* text);
