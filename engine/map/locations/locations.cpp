/*
 * Carries a map's marker lists from packed data to lookup. MapLocationsBloat expands packed
 * entries into four floats each, the form MapLocationsLoad parses into a MapLocations that the map
 * owns until MapLocationsDestroy; MapLocationsCreate starts a map with empty lists instead. Create
 * and load both require map->locations to be null, and the two lookup functions read whichever map
 * is current.
 */
#include "engine/map/locations/locations.h"

#include "engine/map/map.h"
#include "engine/map/mapkind.h"

namespace {

const unsigned LOCATIONS_HEADER_BYTES = 8;

bool CheckHeader(unsigned bytes, const uint8_t* p)
{
    // The null and size tests come first because the two reads need all eight bytes.
    return p && bytes >= LOCATIONS_HEADER_BYTES && MsGetU32(p) == MAP_LOCATIONS_SIGNATURE &&
           MsGetU32(p + 4) == MAP_LOCATIONS_VERSION;
}

bool ReadLocations(unsigned bytes, const uint8_t* p, MapLocations* locations)
{
    if (!CheckHeader(bytes, p))
        return false;
    const uint8_t* end = p + bytes;
    p += LOCATIONS_HEADER_BYTES;
    for (;;) {
        unsigned tag;
        uint32_t recordBytes;
        if (!MsChunkReadAnyTag(MAP_STAGE_BLOAT, &p, end, &tag, &recordBytes))
            return false;
        if (tag == MS_TAG_END)
            return true;
        // The tag indexes the lists directly, and a record below 2 bytes would make the
        // subtraction further down wrap around.
        if (tag >= MAP_LOCATION_LISTS || recordBytes < 2)
            return false;
        unsigned count = MsGetU16(p);
        if (recordBytes - 2 < size_t(count) * MAP_LOCATION_BYTES)
            return false;
        TArray<MapLocation>& list = locations->lists[tag];
        // A repeated tag appends to its list rather than replacing it.
        list.Reserve(list.Count() + count);
        const uint8_t* entry = p + 2;
        for (unsigned i = 0; i < count; ++i, entry += MAP_LOCATION_BYTES)
            list.Push(
                {MsGetF32(entry), MsGetF32(entry + 4), MsGetF32(entry + 8), MsGetF32(entry + 12)});
        // Advancing by the record's length, not by the entries read, skips any extra bytes after
        // them.
        p += recordBytes;
    }
}

} // namespace

void MapLocationsCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->locations, "!map->locations");
    map->locations = new MapLocations;
}

bool MapLocationsLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                      const void* data, const char16_t*, Progress*, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(!map->locations, "!map->locations");
    MapLocations* locations = new MapLocations;
    if (!ReadLocations(bytes, static_cast<const uint8_t*>(data), locations)) {
        delete locations;
        return false;
    }
    // The map receives the lists only after a complete parse, so a failed load leaves
    // map->locations null.
    map->locations = locations;
    return true;
}

void MapLocationsDestroy(unsigned stage, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(map->locations, "map->locations");
    delete map->locations;
    map->locations = nullptr;
}

bool MapLocationsBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                       const char16_t*, MapBloatState*, Progress*, TArray<uint8_t>* out)
{
    ASSERT_MSG(mapType != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!CheckHeader(bytes, p))
        return false;
    const uint8_t* end = p + bytes;
    out->Append(p, LOCATIONS_HEADER_BYTES);
    p += LOCATIONS_HEADER_BYTES;
    for (;;) {
        unsigned tag;
        // No length is requested for packed records, so an unknown tag could not be skipped and
        // has to fail. A false return can leave partial output in out.
        if (!MsChunkReadAnyTag(MAP_STAGE_STRIP, &p, end, &tag, nullptr))
            return false;
        if (tag != 0 && tag != 1 && tag != MS_TAG_END)
            return false;
        // The length is unknown until the entries are written, so its position is kept and patched
        // afterwards.
        unsigned lengthPos = 0;
        MsChunkWriteTag(MAP_STAGE_BLOAT, tag, 0, &lengthPos, out);
        if (tag == MS_TAG_END)
            return true;
        if (end - p < 2)
            return false;
        unsigned count = MsGetU16(p);
        p += 2;
        if (size_t(end - p) < size_t(count) * MAP_LOCATION_STRIP_BYTES)
            return false;
        MsPutU16(out, uint16_t(count));
        for (unsigned i = 0; i < count; ++i, p += MAP_LOCATION_STRIP_BYTES) {
            MsPutF32(out, MsGetF32(p));
            MsPutF32(out, MsGetF32(p + 4));
            // The packed order differs from the output: the third float comes from bytes 9 and 10,
            // the fourth from byte 8. A stored 1000 becomes about 999.985, and a byte of 128 about
            // 3.14159.
            MsPutF32(out, float(MsGetU16(p + 9)) * 0.99998474f);
            MsPutF32(out, float(p[8]) * 0.024543693f);
        }
        MsChunkPatchLength(MAP_STAGE_BLOAT, lengthPos, out);
    }
}

unsigned MapGetMarkerCount(unsigned list)
{
    const CMap* map = MapGetCurrent();
    if (!map || !map->locations || list >= MAP_LOCATION_LISTS)
        return 0;
    return map->locations->lists[list].Count();
}

const MapLocation* MapGetMarker(unsigned list, unsigned index)
{
    // The count is 0 without a map, without locations or for a bad list, so this one test also
    // guards the dereferences below. The pointer refers into the map's own list and must not
    // outlive it.
    if (index >= MapGetMarkerCount(list))
        return nullptr;
    return &MapGetCurrent()->locations->lists[list][index];
}
