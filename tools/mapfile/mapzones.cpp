// Zones chunk payloads of the map tool.
#include "tools/mapfile/mapzones.h"

#include "base/rtl/array.h"
#include "engine/map/zones/zones.h"

// Turns a zones description into the bytes of a map's zones chunk. The Stripped payload is written
// field by field, and the Bloated one is made by running those same bytes through ZonesBloat, so a
// change to the write order affects both. The payload holds no model names, only counts and
// per-model values. These follow the order of the names list, definition by definition and layer
// by layer, so the two walks must stay in step.
std::vector<std::u16string> MapFileZonesNames(const MapFileZonesDesc& desc)
{
    std::vector<std::u16string> names;
    for (const MapFileZoneDef& def : desc.defs)
        for (const MapFileZoneLayer& layer : def.layers)
            names.insert(names.end(), layer.models.begin(), layer.models.end());
    return names;
}

MapBytes MapFileZonesStripPayload(const MapFileZonesDesc& desc)
{
    MapBytes out;
    MapFilePutU32(&out, ZONES_SIGNATURE);
    MapFilePutU8(&out, uint8_t(ZONES_VERSION));
    MapFilePutU8(&out, 1); // definitions, tag only
    MapFilePutU32(&out, 0);
    MapFilePutU32(&out, uint32_t(desc.defs.size()));
    for (const MapFileZoneDef& def : desc.defs) {
        MapFilePutU32(&out, def.id);
        // The name goes out as 16-bit units closed by a zero, with no length before it.
        for (char16_t c : def.name)
            MapFilePutU16(&out, c);
        MapFilePutU16(&out, 0);
        // The model total of all layers precedes the per-layer counts; the sample's meadow writes
        // 2 layers and 3 models.
        uint32_t m = 0;
        for (const MapFileZoneLayer& layer : def.layers)
            m += uint32_t(layer.models.size());
        MapFilePutU32(&out, uint32_t(def.layers.size()));
        MapFilePutU32(&out, m);
        // Layer fields are stored as columns, one field for all layers before the next, so these
        // loops can't be merged into one. The meadow's radii go out as 20, 4, then its clearances
        // as 10, 0.
        for (const MapFileZoneLayer& l : def.layers)
            MapFilePutU32(&out, l.fadeClass);
        for (const MapFileZoneLayer& l : def.layers)
            MapFilePutF32(&out, l.radius);
        for (const MapFileZoneLayer& l : def.layers)
            MapFilePutF32(&out, l.clearance);
        for (const MapFileZoneLayer& l : def.layers)
            MapFilePutF32(&out, l.density);
        for (const MapFileZoneLayer& l : def.layers)
            MapFilePutF32(&out, l.scale);
        for (const MapFileZoneLayer& l : def.layers)
            MapFilePutU8(&out, l.pattern);
        for (const MapFileZoneLayer& l : def.layers)
            MapFilePutU32(&out, uint32_t(l.models.size()));
        // A probability or flags list shorter than the models is filled up with 1 or 0, so both
        // columns hold exactly the total written above.
        for (const MapFileZoneLayer& l : def.layers)
            for (size_t i = 0; i < l.models.size(); ++i)
                MapFilePutF32(&out, i < l.probability.size() ? l.probability[i] : 1.0f);
        for (const MapFileZoneLayer& l : def.layers)
            for (size_t i = 0; i < l.models.size(); ++i)
                MapFilePutU32(&out, i < l.flags.size() ? l.flags[i] : 0);
    }
    // Built apart because its byte size goes ahead of it. The entry count is a single byte, so the
    // list must stay within 255 entries.
    MapBytes list;
    MapFilePutU8(&list, uint8_t(desc.groundCover.size()));
    for (const auto& entry : desc.groundCover)
        MapFilePutU32(&list, entry.first);
    // Size codes are packed two to a byte, the earlier one in the low four bits: codes 3, 5, 7
    // become 0x53, 0x07.
    for (size_t i = 0; i < desc.groundCover.size(); i += 2) {
        uint8_t b = desc.groundCover[i].second & 15;
        if (i + 1 < desc.groundCover.size())
            b = uint8_t(b | (desc.groundCover[i + 1].second & 15) << 4);
        MapFilePutU8(&list, b);
    }
    MapFilePutU8(&out, 2);
    MapFilePutU32(&out, uint32_t(list.size()));
    out.insert(out.end(), list.begin(), list.end());
    MapFilePutU8(&out, 3); // zones, tag only
    MapFilePutU32(&out, uint32_t(desc.zones.size()));
    for (const MapFileZone& zone : desc.zones) {
        MapFilePutU32(&out, zone.def);
        MapFilePutU8(&out, zone.seed);
        MapFilePutU16(&out, zone.levelCode);
        // The count is of x, y pairs while the loop writes single floats, so the vertex list must
        // have an even length.
        MapFilePutU32(&out, uint32_t(zone.vertices.size() / 2));
        for (float v : zone.vertices)
            MapFilePutF32(&out, v);
    }
    MapFilePutU8(&out, 255);
    MapFilePutU32(&out, 0);
    return out;
}

MapBytes MapFileZonesBloatPayload(const MapFileZonesDesc& desc, const float mapRect[4])
{
    MapBytes strip = MapFileZonesStripPayload(desc);
    TArray<uint8_t> out;
    if (!ZonesBloat(mapRect, 0, unsigned(strip.size()), strip.data(), &out))
        return {};
    return MapBytes(out.Ptr(), out.Ptr() + out.Count());
}

MapFileZonesDesc MapFileZonesSample(float x0, float y0, float x1, float y1)
{
    MapFileZonesDesc desc;
    MapFileZoneDef meadow;
    meadow.id = 1;
    meadow.name = u"Meadow";
    MapFileZoneLayer stones;
    stones.radius = 20;
    stones.clearance = 10;
    stones.density = 0.8f;
    stones.scale = 0.25f;
    stones.pattern = 0;
    stones.models = {u"Models/Stone1.mdl", u"Models/Stone2.mdl"};
    // Cumulative shares: 0.5 then 1.0 gives each stone half.
    stones.probability = {0.5f, 1.0f};
    stones.flags = {0x1, 0x1};
    MapFileZoneLayer grass;
    grass.radius = 4;
    grass.pattern = 4;
    grass.models = {u"Models/Grass.mdl"};
    grass.probability = {1.0f};
    grass.flags = {0x1};
    meadow.layers = {stones, grass};
    MapFileZoneDef forest;
    forest.id = 2;
    forest.name = u"Forest";
    MapFileZoneLayer trees;
    trees.radius = 60;
    trees.clearance = 40;
    trees.density = 0.7f;
    trees.scale = 0.5f;
    trees.pattern = 1;
    trees.models = {u"Models/Tree.mdl"};
    trees.probability = {1.0f};
    trees.flags = {0x1 | 0x4};
    forest.layers = {trees};
    desc.defs = {meadow, forest};
    // Index 2 is the grass model, after the two stones in the names list; reordering the layers or
    // their models shifts it.
    desc.groundCover = {{2, 0}};
    const float w = x1 - x0, h = y1 - y0;
    MapFileZone a;
    a.def = 1;
    a.seed = 7;
    // For a rectangle from 0 to 100 this runs (10, 10), (10, 60), (60, 60), (60, 10), which keeps
    // the interior on the right; the forest's first corner, (50, 50), lies inside it, so the zones
    // overlap.
    a.vertices = {x0 + 0.1f * w, y0 + 0.1f * h, x0 + 0.1f * w, y0 + 0.6f * h,
                  x0 + 0.6f * w, y0 + 0.6f * h, x0 + 0.6f * w, y0 + 0.1f * h};
    MapFileZone b;
    b.def = 2;
    b.seed = 200;
    b.vertices = {x0 + 0.5f * w, y0 + 0.5f * h, x0 + 0.6f * w,  y0 + 0.9f * h,
                  x0 + 0.9f * w, y0 + 0.8f * h, x0 + 0.85f * w, y0 + 0.45f * h};
    desc.zones = {a, b};
    return desc;
}
