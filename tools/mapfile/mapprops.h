// Props and sight chunks for tests and sample maps: props payloads in the
// Stripped stage (as maps are delivered) and in the Bloated stage (as the
// client keeps them), and sight chunks of both stages.
#pragma once

#include "tools/mapfile/mapfilelib.h"

#include <array>

struct MapFileProp
{
    uint16_t name = 0; // index into the chunk's name list
    float position[3] = {0, 0, 0};
    uint8_t angles[3] = {0, 0, 0}; // 256ths of a turn about x, y, z
    uint8_t scaleCode = 127;
    uint8_t flags = 0;
    std::vector<std::array<int16_t, 2>> outline; // offsets from the position
    float radius = 0;                            // Bloated stage only
};

struct MapFilePropsDesc
{
    uint8_t version = 17;
    std::vector<MapFileProp> props;
    std::vector<std::pair<uint16_t, uint16_t>> ids;         // id, prop index
    bool textures = false;                                  // write the texture record
    std::vector<std::pair<uint16_t, uint16_t>> textureList; // prop index, name index
};

// A 24-byte collision point record of the Bloated stage.
struct MapFilePropPoint
{
    float x, y, z;
    uint32_t layer, flags;
    uint16_t link, linkLayer;
};

struct MapFilePropsDerived
{
    std::vector<MapFilePropPoint> points;
    std::vector<uint16_t> layerOwners;
    std::vector<float> portals; // x, y pairs
};

MapBytes MapFilePropsStripPayload(const MapFilePropsDesc& desc);
// The Bloated payload of the same props, with the radius of each prop and
// the given collision data.
MapBytes MapFilePropsBloatPayload(const MapFilePropsDesc& desc,
                                  const MapFilePropsDerived& derived = {});
// The up and forward vectors of the angle bytes, as the Bloated stage keeps
// them.
void MapFilePropAxes(const uint8_t angles[3], float up[3], float forward[3]);

// The Stripped sight chunk: header and end record.
MapBytes MapFileSightStripPayload();
// A Bloated sight chunk of the given record payloads (tree, placements,
// models).
MapBytes MapFileSightBloatPayload(const MapBytes& tree, const MapBytes& placements,
                                  const MapBytes& models);
