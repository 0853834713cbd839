// Maps (missions) and the world maps they lie on, with the chunk, parchment
// and satellite image files of each world map.
#pragma once

#include "game/const/const.h"

const uint32_t WORLDS = 9;
const uint32_t MISSION_GAME_KIND_PVP = 5;
// The map type of a guild hall (a mission row's, the current map's, and the
// world map's display type of a hall that is not hidden).
const uint32_t MISSION_MAP_TYPE_GUILD_HALL = 4;
// A mission row's flag 0x40000. Where it is set the map plays the PvP
// versions of skills, its party window enters a mission instead of exploring,
// attributes cannot be raised, no speech bubbles or pressure hints show, the
// start menu offers the scores, the chat rules are relaxed and the challenge
// hero and costumes apply.
const uint32_t MISSION_FLAG_40000 = 0x40000;

struct ConstMissionClientData
{
    uint32_t gameKind; // 0..5, 5 a PvP map
    uint32_t world;    // 0..5, 9 for none
    uint32_t region;
    uint32_t mapType;
    uint32_t flags;
    uint32_t mapFile;
    uint32_t values[9]; // the fifth of them (index 7) is 10, 15 or 20
    uint32_t successor; // 877 none
    uint32_t position[2];
    uint32_t rect1[4];
    uint32_t rect2[4];
    uint32_t file;
    uint32_t value10;
    uint32_t value11;
    uint32_t name;        // text
    uint32_t description; // text
};

struct ConstWorldMissions
{
    uint32_t count;
    const uint32_t* missions; // ascending map ids
};

struct ConstMissionChapterData
{
    uint32_t missions[3]; // 877 none
    uint32_t count;
    const uint32_t* worlds;
};

struct ConstWorldData
{
    uint32_t value;
    uint32_t chunkCX, chunkCY;
    uint32_t parchmentCX, parchmentCY;
    uint32_t value2;
    uint32_t satelliteCX, satelliteCY;
    uint32_t left, top, right, bottom;
};

struct ConstWorldChunk
{
    uint32_t x;
    uint32_t y;
};

// The map's row; null for an id past the table (MISSIONS is no map).
const ConstMissionClientData* ConstMissionGetClientData(unsigned index);
TConstView<ConstMissionClientData> ConstMissionGetClientTable();
const uint32_t* ConstMissionGetWorldMissions(unsigned index, unsigned* count);
const ConstMissionChapterData* ConstMissionGetChapterData(unsigned index);
const ConstWorldData* ConstWorldGet(unsigned index);
// The archive file of one image of a world map; 0 for worlds 7 and 8.
uint32_t ConstWorldMapGetChunkFile(unsigned world, ConstWorldChunk chunk);
uint32_t ConstWorldMapGetParchmentFile(unsigned world, ConstWorldChunk chunk);
uint32_t ConstWorldMapGetSatelliteFile(unsigned world, ConstWorldChunk chunk);
