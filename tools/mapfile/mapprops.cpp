// Props and sight payloads written field by field.
#include "tools/mapfile/mapprops.h"

#include <cmath>

namespace {

// Stripped records are a bare tag, and `bytes` is then ignored. Bloated records add the payload
// length, which the caller must work out before writing the payload.
void MapPropsTag(MapBytes* out, uint8_t tag, bool bloated, uint32_t bytes)
{
    MapFilePutU8(out, tag);
    if (bloated)
        MapFilePutU32(out, bytes);
}

void MapPropsHeader(MapBytes* out, uint8_t version)
{
    MapFilePutU32(out, 0x39583392);
    MapFilePutU8(out, version);
}

// The closing records have the same contents in both stages; only their heads differ. Three ids
// make a payload of 2 + 4 * 3 = 14 bytes.
void MapPropsTail(MapBytes* out, const MapFilePropsDesc& desc, bool bloated)
{
    MapPropsTag(out, 4, bloated, uint32_t(2 + 4 * desc.ids.size()));
    MapFilePutU16(out, uint16_t(desc.ids.size()));
    for (const auto& [id, index] : desc.ids) {
        MapFilePutU16(out, id);
        MapFilePutU16(out, index);
    }
    if (desc.textures) {
        // The 3 fixed bytes are the zero byte and the 16-bit count.
        MapPropsTag(out, 6, bloated, uint32_t(3 + 4 * desc.textureList.size()));
        MapFilePutU8(out, 0);
        MapFilePutU16(out, uint16_t(desc.textureList.size()));
        for (const auto& [index, name] : desc.textureList) {
            MapFilePutU16(out, index);
            MapFilePutU16(out, name);
        }
    }
    MapPropsTag(out, 255, bloated, 0);
}

} // namespace

// Computes two perpendicular unit vectors from the sines and cosines of the three turns. Angles of
// zero give forward (0, 1, 0) and up (0, 0, -1), so up points towards negative z.
void MapFilePropAxes(const uint8_t angles[3], float up[3], float forward[3])
{
    float s[3], c[3];
    for (unsigned i = 0; i < 3; ++i) {
        // A byte of 64 is a quarter turn.
        const float a = float(angles[i] * (6.2831854820251465 / 256.0));
        s[i] = std::sin(a);
        c[i] = std::cos(a);
    }
    forward[0] = s[2] * c[1] - c[2] * s[0] * s[1];
    forward[1] = c[2] * c[0];
    forward[2] = -s[2] * s[1] - c[2] * s[0] * c[1];
    up[0] = -s[1] * c[0];
    up[1] = -s[0];
    up[2] = -c[1] * c[0];
}

MapBytes MapFilePropsStripPayload(const MapFilePropsDesc& desc)
{
    MapBytes out;
    MapPropsHeader(&out, desc.version);
    MapPropsTag(&out, 0, false, 0);
    MapFilePutU16(&out, uint16_t(desc.props.size()));
    for (const MapFileProp& p : desc.props) {
        MapFilePutU16(&out, p.name);
        for (float v : p.position)
            MapFilePutF32(&out, v);
        for (uint8_t a : p.angles)
            MapFilePutU8(&out, a);
        MapFilePutU8(&out, p.scaleCode);
        MapFilePutU8(&out, p.flags);
        // The count is one byte, so an outline can have at most 255 points.
        MapFilePutU8(&out, uint8_t(p.outline.size()));
        for (const auto& point : p.outline) {
            // The cast keeps the bits of a negative offset: -1 is stored as 0xFFFF.
            MapFilePutU16(&out, uint16_t(point[0]));
            MapFilePutU16(&out, uint16_t(point[1]));
        }
    }
    MapPropsTail(&out, desc, false);
    return out;
}

MapBytes MapFilePropsBloatPayload(const MapFilePropsDesc& desc, const MapFilePropsDerived& derived)
{
    MapBytes out;
    MapPropsHeader(&out, desc.version);
    // Records vary in size with their outlines, so they are gathered here first and the length is
    // taken from the result.
    MapBytes records;
    MapFilePutU16(&records, uint16_t(desc.props.size()));
    for (const MapFileProp& p : desc.props) {
        float up[3], forward[3];
        MapFilePropAxes(p.angles, up, forward);
        MapFilePutU16(&records, p.name);
        for (float v : p.position)
            MapFilePutF32(&records, v);
        for (float v : up)
            MapFilePutF32(&records, v);
        for (float v : forward)
            MapFilePutF32(&records, v);
        // Maps the code linearly to a scale: 0 gives 0.0078125, 128 gives 1.00390625, and the
        // default 127 about 0.996.
        MapFilePutF32(&records, 0.0078125f + float(p.scaleCode) * 1.9921875f / 256.0f);
        MapFilePutF32(&records, p.radius);
        MapFilePutU8(&records, p.flags);
        MapFilePutU8(&records, uint8_t(p.outline.size()));
        for (const auto& point : p.outline) {
            // This stage stores outline points as map coordinates, unlike the Stripped offsets:
            // offset -100 at position 500 becomes 400.
            MapFilePutF32(&records, float(point[0]) + p.position[0]);
            MapFilePutF32(&records, float(point[1]) + p.position[1]);
        }
    }
    MapPropsTag(&out, 0, true, uint32_t(records.size()));
    out.insert(out.end(), records.begin(), records.end());
    // 24 bytes are three floats, two 32-bit and two 16-bit fields; the 4 is the count.
    MapPropsTag(&out, 1, true, uint32_t(4 + 24 * derived.points.size()));
    MapFilePutU32(&out, uint32_t(derived.points.size()));
    for (const MapFilePropPoint& p : derived.points) {
        MapFilePutF32(&out, p.x);
        MapFilePutF32(&out, p.y);
        MapFilePutF32(&out, p.z);
        MapFilePutU32(&out, p.layer);
        MapFilePutU32(&out, p.flags);
        MapFilePutU16(&out, p.link);
        MapFilePutU16(&out, p.linkLayer);
    }
    MapPropsTag(&out, 2, true, uint32_t(4 + 2 * derived.layerOwners.size()));
    MapFilePutU32(&out, uint32_t(derived.layerOwners.size()));
    for (uint16_t owner : derived.layerOwners)
        MapFilePutU16(&out, owner);
    MapPropsTag(&out, 3, true, uint32_t(4 + 4 * derived.portals.size()));
    // The count is of x, y pairs while the length above covers single floats: four floats give
    // count 2 and length 20.
    MapFilePutU32(&out, uint32_t(derived.portals.size() / 2));
    for (float v : derived.portals)
        MapFilePutF32(&out, v);
    MapPropsTail(&out, desc, true);
    return out;
}

MapBytes MapFileSightStripPayload()
{
    MapBytes out;
    MapFilePutU32(&out, 0x53474854);
    MapFilePutU32(&out, 2);
    MapFilePutU8(&out, 255);
    return out;
}

MapBytes MapFileSightBloatPayload(const MapBytes& tree, const MapBytes& placements,
                                  const MapBytes& models)
{
    MapBytes out;
    MapFilePutU32(&out, 0x53474854);
    MapFilePutU32(&out, 2);
    // The position in this array is the record's tag, so the order must stay. The payloads are
    // copied as given, without checks.
    const MapBytes* records[3] = {&tree, &placements, &models};
    for (unsigned tag = 0; tag < 3; ++tag) {
        MapPropsTag(&out, uint8_t(tag), true, uint32_t(records[tag]->size()));
        out.insert(out.end(), records[tag]->begin(), records[tag]->end());
    }
    MapPropsTag(&out, 255, true, 0);
    return out;
}
