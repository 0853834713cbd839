// The world of the run command: the small map (flat ground, a slope, a wall
// and a prop) under the map file of the map the world scenario enters, with
// its models and textures, as real files of the realm's content (the base
// set brings them, so the map is in the archive when the game server's map
// entry names it). The scenario itself is tools/realm/world.txt.
#pragma once

#include "tools/mapfile/mapworld.h"
#include "tools/realm/realmcontent.h"

#include <cstdint>
#include <vector>

// The map the scenario enters (an outpost of the mission table).
const uint32_t REALM_WORLD_MAP_ID = 100;
// The models' and their textures' base ids.
const uint32_t REALM_WORLD_WALL_MODEL = 0x7A100;
const uint32_t REALM_WORLD_PROP_MODEL = 0x7A101;
const uint32_t REALM_WORLD_TEXTURES = 0x7A102; // and the next
// The ground's two tiles and the sky's texture.
const uint32_t REALM_WORLD_GROUND_TEXTURES = 0x7A104; // and the next two

// The map file of REALM_WORLD_MAP_ID, which the scenario's map entry names.
uint32_t RealmWorldMapFile();
// The world's layout: the player starts at `start` facing +x, the slope
// ahead, the prop to the left and the wall to the right.
MapFileWorldDesc RealmWorldDesc();
// The map (in the Stripped stage, as maps are delivered) and its models and
// textures under their base ids.
std::vector<RealmContentFile> RealmWorldContent();
