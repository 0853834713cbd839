// The zones chunk (kind 3): the zones object's lifetime, the import of the
// Bloated payload and the conversion of the Stripped payload, and the rows
// the map pipeline calls.
#include "engine/map/zones/zonesint.h"

#include "base/rtl/rtllog.h"
#include "engine/map/mapkind.h"
#include "engine/map/services/mstag.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using IZones::Zone;

namespace {

// Definition ids above this are refused: the id indexes a table.
const uint32_t ZONE_MAX_DEF_ID = 0xFFFF;
// Levels are rounded to integers and must stay inside the rounding range.
const float ZONE_MAX_LEVEL = 2097151.0f;
// Size of the fixed part in front of a zone's vertices: 4 + 1 + 2 + 4 bytes. BloatZones tests for
// it before it reads any of these fields.
const unsigned ZONE_STRIP_ZONE_BYTES = 11; // id, seed, level code, vertex count
const unsigned ZONE_BLOAT_ZONE_BYTES = 29; // id, seed, level, count, offset, rectangle

// Holds at least 1, since the setter turns 0 into 1. CreateObject copies it once per object, so a
// later change leaves existing objects as they are.
std::atomic<unsigned> s_distanceScale{1};

// Bounded little-endian reader.
struct CZoneReader
{
    // The read methods move this forward without any test of their own, so each read must be
    // covered by an earlier Has that counted its bytes.
    const uint8_t* cursor;
    const uint8_t* end;

    // Compares the remaining length instead of forming cursor + bytes, so a huge 64-bit size
    // computed from payload counts cannot overflow a pointer. It relies on cursor never passing
    // end.
    bool Has(uint64_t bytes) const { return uint64_t(end - cursor) >= bytes; }
    uint8_t U8() { return *cursor++; }
    uint16_t U16()
    {
        uint16_t v = MsGetU16(cursor);
        cursor += 2;
        return v;
    }
    uint32_t U32()
    {
        uint32_t v = MsGetU32(cursor);
        cursor += 4;
        return v;
    }
    float F32()
    {
        float v = MsGetF32(cursor);
        cursor += 4;
        return v;
    }
};

// Returns false so that a caller can log and fail in one expression, either as a return value or
// as the right side of an || after a failed step.
bool ZonesFail(const char* what)
{
    LogMsg(2, "Zones: %s", what);
    return false;
}

// Splits a run of 0-terminated names that ends at the first empty one: "a", 0, "bc", 0, 0 gives
// two entries. A null pointer gives an empty list.
std::vector<std::u16string> SplitNames(const char16_t* names)
{
    std::vector<std::u16string> out;
    if (!names)
        return out;
    while (*names) {
        out.emplace_back(names);
        names += out.back().size() + 1;
    }
    return out;
}

// Derives each level's cell size, reach and cell bounds. It reads m_rect and m_distanceScale, so
// CreateObject must fill both first.
void InitLevels(CZones* zones)
{
    for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        ZoneLevelInfo& info = zones->m_levels[level];
        // The side doubles with each level: 96, 192, 384, 768 and 1536.
        info.side = 96.0f * float(1u << level);
        info.distance = ZoneLevelDistance(level, zones->m_distanceScale);
        unsigned side = 96u << level;
        // Reach in cells, truncated after adding a margin of four cells at level 0 and one at the
        // others. A distance of 480 would give 480 / 96 + 4 = 9 at level 0, and 480 / 192 + 1 =
        // 3.5, so 3, at level 1.
        info.radius = int32_t(info.distance / side + (level ? 1 : 4));
        for (unsigned i = 0; i < 4; ++i) {
            // The map edges become cell units rounded to the nearest cell, not outwards: an edge
            // at 1000 with side 96 is 10.42 and becomes 10.
            float v = std::nearbyint(zones->m_rect[i] / info.side);
            // Clamping comes before the cast because converting a float outside the int32_t range
            // is undefined.
            info.bounds[i] = int32_t(std::clamp(v, -1.0e6f, 1.0e6f));
        }
    }
}

// `partition` is false only for the temporary object of ZonesBloat, which adds zones without
// inserting them into a partition. ReadZones does insert, so an object meant for import needs it.
CZones* CreateObject(const float mapRect[4], uint32_t mapFlags, bool partition)
{
    auto* zones = new CZones;
    for (unsigned i = 0; i < 4; ++i)
        zones->m_rect[i] = mapRect[i];
    zones->m_flags = mapFlags;
    zones->m_distanceScale = s_distanceScale;
    InitLevels(zones);
    ZoneMapInit(zones);
    if (partition)
        ZonePartitionCreate(zones);
    return zones;
}

// ---- Import ----

bool ReadDefinitions(CZones* zones, CZoneReader* in, const std::vector<std::u16string>& names,
                     std::vector<std::u16string>* taken)
{
    // Each definition is stored as parallel arrays, not as one structure per layer: all fade
    // classes, then all radii and so on, with the arrays of the models last. The loops below must
    // therefore keep exactly this order.
    uint32_t bytes;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &in->cursor, in->end, 1, &bytes))
        return ZonesFail("the definitions record is missing");
    // A reader of its own confines the parsing to this record, so a wrong count inside cannot run
    // into the next one. The outer cursor moves past the whole record at once, whatever part of it
    // gets read.
    CZoneReader rec = {in->cursor, in->cursor + bytes};
    in->cursor += bytes;
    if (!rec.Has(4))
        return ZonesFail("the definitions record is short");
    uint32_t count = rec.U32();
    for (uint32_t d = 0; d < count; ++d) {
        if (!rec.Has(12))
            return ZonesFail("a definition is short");
        uint32_t id = rec.U32(), n = rec.U32(), m = rec.U32();
        // A layer takes 25 bytes (six 4-byte values and a pattern byte) and a model 8, so 2 layers
        // with 3 models need 74. The 64-bit arithmetic keeps large counts from wrapping, and
        // testing before the vectors are allocated bounds their size by the payload.
        if (!rec.Has(uint64_t(n) * 25 + uint64_t(m) * 8))
            return ZonesFail("a definition is short");
        std::vector<uint32_t> fadeClass(n), modelCount(n), flags(m);
        std::vector<float> radius(n), clearance(n), density(n), scale(n), probability(m);
        std::vector<uint8_t> pattern(n);
        for (auto& v : fadeClass)
            v = rec.U32();
        for (auto& v : radius)
            v = rec.F32();
        for (auto& v : clearance)
            v = rec.F32();
        for (auto& v : density)
            v = rec.F32();
        for (auto& v : scale)
            v = rec.F32();
        for (auto& v : pattern)
            v = rec.U8();
        for (auto& v : modelCount)
            v = rec.U32();
        for (auto& v : probability)
            v = rec.F32();
        for (auto& v : flags)
            v = rec.U32();
        // Id 0 is reserved: a zone that stores 0 has no definition.
        if (!id || id > ZONE_MAX_DEF_ID)
            return ZonesFail("a definition id is out of range");
        if (id < zones->m_defArray.size() && zones->m_defArray[id])
            return ZonesFail("a definition id is already in use");
        // Summed in 64 bits so that counts which wrap around in 32 bits cannot match m by
        // accident.
        uint64_t sum = 0;
        for (uint32_t c : modelCount)
            sum += c;
        if (sum != m)
            return ZonesFail("a definition's layer model counts do not add up");
        // Models carry no name index. They use up the dependency list in order across the
        // definitions: if the first has 3 models it takes names 0 to 2, and the next one starts at
        // name 3.
        if (taken->size() + m > names.size())
            return ZonesFail("the dependency list is short of model names");
        for (uint32_t i = 0; i < n; ++i) {
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is refused as well.
            if (!(scale[i] >= 0 && scale[i] <= 0.5f))
                return ZonesFail("a layer's scale variation is outside 0 to 0.5");
            if (pattern[i] > 4)
                return ZonesFail("a layer's placement pattern is outside 0 to 4");
            if (!std::isfinite(radius[i]) || radius[i] < 0 || !std::isfinite(clearance[i]) ||
                !std::isfinite(density[i]))
                return ZonesFail("a layer's radius, clearance or density is not a number");
        }
        for (float p : probability)
            if (!std::isfinite(p))
                return ZonesFail("a model's probability is not a number");
        const std::u16string* modelNames = names.data() + taken->size();
        taken->insert(taken->end(), modelNames, modelNames + m);
        // The name pointer is taken after the insert because growing the vector can move its
        // storage. For the same reason it is good only until the next definition adds its names.
        ZoneDefCreate(zones, id, nullptr, n, fadeClass.data(), radius.data(), clearance.data(),
                      density.data(), scale.data(), pattern.data(), modelCount.data(),
                      probability.data(), flags.data(), taken->data() + (taken->size() - m));
    }
    return true;
}

// Must run after ReadDefinitions, because the list refers to its models by their position among
// the names taken by all the definitions together.
bool ReadModelList(CZones* zones, CZoneReader* in, const std::vector<std::u16string>& taken)
{
    uint32_t bytes;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &in->cursor, in->end, 2, &bytes))
        return ZonesFail("the ground-cover model list is missing");
    CZoneReader rec = {in->cursor, in->cursor + bytes};
    in->cursor += bytes;
    if (!rec.Has(1))
        return ZonesFail("the ground-cover model list is short");
    unsigned count = rec.U8();
    if (!count) {
        zones->m_listModels.clear();
        return true;
    }
    // Each model needs a 4-byte index and half a byte of code, rounded up to whole bytes: 3 models
    // take 12 + 2 = 14.
    if (!rec.Has(uint64_t(count) * 4 + (count + 1) / 2))
        return ZonesFail("the ground-cover model list is short");
    std::vector<std::u16string> listNames(count);
    std::vector<uint8_t> codes(count);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t index = rec.U32();
        if (index >= taken.size())
            return ZonesFail("a ground-cover model names no model of the definitions");
        listNames[i] = taken[index];
    }
    // Two codes share a byte, low half first: bytes 0x21, 0x03 with a count of 3 give 1, 2, 3.
    // With an odd count the high half of the last byte is ignored.
    for (unsigned i = 0; i < count; i += 2) {
        uint8_t b = rec.U8();
        codes[i] = b & 15;
        if (i + 1 < count)
            codes[i + 1] = uint8_t(b >> 4);
    }
    ZoneModelsSetList(zones, count, listNames.data(), codes.data());
    return true;
}

bool ReadZones(CZones* zones, CZoneReader* in)
{
    uint32_t bytes;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &in->cursor, in->end, 3, &bytes))
        return ZonesFail("the zones record is missing");
    CZoneReader rec = {in->cursor, in->cursor + bytes};
    in->cursor += bytes;
    if (!rec.Has(4))
        return ZonesFail("the zones record is short");
    uint32_t count = rec.U32();
    std::vector<CVec2> vertices;
    for (uint32_t z = 0; z < count; ++z) {
        // The 13 bytes are the id, seed, level and vertex count. The test after them covers 8
        // bytes per vertex plus 20 for the coverage offset and rectangle.
        if (!rec.Has(13))
            return ZonesFail("a zone is short");
        uint32_t defId = rec.U32();
        uint8_t seed = rec.U8();
        float level = rec.F32();
        uint32_t n = rec.U32();
        if (!rec.Has(uint64_t(n) * 8 + 20))
            return ZonesFail("a zone is short");
        vertices.resize(n);
        for (CVec2& v : vertices) {
            v.x = rec.F32();
            v.y = rec.F32();
        }
        uint32_t offset = rec.U32();
        int32_t cover[4];
        for (int32_t& c : cover)
            c = int32_t(rec.U32());
        // Too many vertices drop this zone but do not fail the import. The test comes after all of
        // the zone's fields have been read, so `continue` leaves the reader at the start of the
        // next zone.
        if (n > ZONE_MAX_VERTICES) {
            LogMsg(2, "Zone vertex count exceeded 100");
            continue;
        }
        if (n < 3)
            return ZonesFail("a zone has fewer than 3 vertices");
        for (const CVec2& v : vertices)
            if (!std::isfinite(v.x) || !std::isfinite(v.y))
                return ZonesFail("a zone vertex is not a number");
        // The negated form also refuses NaN, and the limit keeps the level valid for the
        // MathRoundToInt call below.
        if (!(std::fabs(level) <= ZONE_MAX_LEVEL))
            return ZonesFail("a zone level is out of range");
        ZoneDef* def = nullptr;
        if (defId) {
            if (defId >= zones->m_defArray.size() || !zones->m_defArray[defId])
                return ZonesFail("a zone names no definition");
            def = zones->m_defArray[defId];
        }
        // Coverage packs four cells into a byte, so a width divisible by 4 makes every row end on
        // a byte boundary. The width is computed in 64 bits because the difference of two int32_t
        // values can overflow.
        if (cover[2] < cover[0] || cover[3] < cover[1] || (int64_t(cover[2]) - cover[0]) % 4)
            return ZonesFail("a zone's coverage rectangle is malformed");
        Zone* zone = ZoneAdd(zones, def, n, vertices.data(), seed, float(MathRoundToInt(level)),
                             offset, cover);
        ZonePartitionInsert(zones, zone);
    }
    ZoneStoreTrim(zones);
    return true;
}

// Runs after ReadZones because it checks the offset and rectangle of each stored zone against the
// size of the bitmap.
bool ReadCoverage(CZones* zones, CZoneReader* in)
{
    uint32_t bytes;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &in->cursor, in->end, 4, &bytes))
        return ZonesFail("the coverage record is missing");
    zones->m_coverage.assign(in->cursor, in->cursor + bytes);
    in->cursor += bytes;
    for (const Zone* zone : zones->m_zones) {
        const int32_t* r = zone->coverageRect;
        // Bytes at two bits per cell: a rectangle from (0, 0) to (8, 6) has 48 cells and needs 12.
        // ReadZones has already refused reversed rectangles, so neither difference is negative and
        // the product fits 64 bits.
        uint64_t need = (uint64_t(int64_t(r[2]) - r[0]) * uint64_t(int64_t(r[3]) - r[1])) / 4;
        if (uint64_t(zone->coverageOffset) + need > bytes)
            return ZonesFail("a zone's coverage lies outside the bitmap");
    }
    return true;
}

// ---- Conversion ----

bool CopyRecord(CZoneReader* in, TArray<uint8_t>* out)
{
    // The header is a tag byte and a 4-byte length. Header and body are copied unchanged, which
    // suits only records that have the same layout in both stages.
    if (!in->Has(5))
        return false;
    const uint8_t* start = in->cursor;
    in->cursor++;
    uint32_t bytes = in->U32();
    if (!in->Has(bytes))
        return false;
    in->cursor += bytes;
    out->Append(start, unsigned(in->cursor - start));
    return true;
}

// Rewrites the record without the two things the Bloated form lacks: the extra value ahead of the
// count and the name of each definition.
bool BloatDefinitions(CZoneReader* in, TArray<uint8_t>* out)
{
    uint32_t unused;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &in->cursor, in->end, 1, &unused) || !in->Has(8))
        return ZonesFail("the definitions record is missing");
    // Read only to step over it; the 8 bytes tested above cover this value and the count.
    in->U32();
    uint32_t count = in->U32();
    // The final length is not known yet, so the tag goes out with 0 and MsChunkPatchLength fills
    // it in at the end. An early failure leaves the 0 in place.
    unsigned lengthPos = 0;
    MsChunkWriteTag(MAP_STAGE_BLOAT, 1, 0, &lengthPos, out);
    MsPutU32(out, count);
    for (uint32_t d = 0; d < count; ++d) {
        if (!in->Has(4))
            return ZonesFail("a definition is short");
        uint32_t id = in->U32();
        // Skips the name one 16-bit unit at a time, up to and including its terminating 0, testing
        // the bounds before each unit.
        for (;;) {
            if (!in->Has(2))
                return ZonesFail("a definition name is not terminated");
            if (!in->U16())
                break;
        }
        if (!in->Has(8))
            return ZonesFail("a definition is short");
        uint32_t n = in->U32(), m = in->U32();
        // The layer and model arrays are laid out as ReadDefinitions expects them, so they are
        // copied as one block. Their values are checked only when the result is imported.
        uint64_t body = uint64_t(n) * 25 + uint64_t(m) * 8;
        if (!in->Has(body))
            return ZonesFail("a definition is short");
        MsPutU32(out, id);
        MsPutU32(out, n);
        MsPutU32(out, m);
        out->Append(in->cursor, unsigned(body));
        in->cursor += body;
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, lengthPos, out);
    return true;
}

// Works in two passes: the first adds every zone to `temp`, the second writes the zones out
// together with the coverage offset and rectangle that each then holds. The bitmap itself stays in
// temp->m_coverage for ZonesBloat to write.
bool BloatZones(CZones* temp, CZoneReader* in, TArray<uint8_t>* out)
{
    uint32_t unused;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &in->cursor, in->end, 3, &unused) || !in->Has(4))
        return ZonesFail("the zones record is missing");
    uint32_t count = in->U32();
    struct Stored
    {
        uint32_t defId;
        uint8_t seed;
        float level;
    };
    std::vector<Stored> stored;
    std::vector<CVec2> vertices;
    for (uint32_t z = 0; z < count; ++z) {
        if (!in->Has(ZONE_STRIP_ZONE_BYTES))
            return ZonesFail("a zone is short");
        Stored s;
        s.defId = in->U32();
        s.seed = in->U8();
        // Expands a 16-bit code into a height in steps of 50000 / 65536: code 0 gives -25000,
        // 32768 gives 0 and 65535 about 24999.24. The fraction is kept here, and ReadZones rounds
        // it to an integer.
        s.level = float(in->U16()) * 0.762939453125f - 25000.0f;
        uint32_t n = in->U32();
        if (!in->Has(uint64_t(n) * 8))
            return ZonesFail("a zone is short");
        if (n < 3)
            return ZonesFail("a zone has fewer than 3 vertices");
        vertices.resize(n);
        for (CVec2& v : vertices) {
            v.x = in->F32();
            v.y = in->F32();
            if (!std::isfinite(v.x) || !std::isfinite(v.y))
                return ZonesFail("a zone vertex is not a number");
        }
        // The Stripped form has no coverage, so ~0u and null stand in for the offset and rectangle
        // that ReadZones passes.
        ZoneAdd(temp, nullptr, n, vertices.data(), s.seed, s.level, ~0u, nullptr);
        stored.push_back(s);
    }
    unsigned lengthPos = 0;
    MsChunkWriteTag(MAP_STAGE_BLOAT, 3, 0, &lengthPos, out);
    MsPutU32(out, count);
    for (uint32_t z = 0; z < count; ++z) {
        const Zone* zone = temp->m_zones[z];
        MsPutU32(out, stored[z].defId);
        MsPutU8(out, stored[z].seed);
        MsPutF32(out, stored[z].level);
        MsPutU32(out, zone->vertexCount);
        for (unsigned i = 0; i < zone->vertexCount; ++i) {
            MsPutF32(out, temp->m_vertices[zone->firstVertex + i].x);
            MsPutF32(out, temp->m_vertices[zone->firstVertex + i].y);
        }
        MsPutU32(out, zone->coverageOffset);
        for (int32_t c : zone->coverageRect)
            MsPutU32(out, uint32_t(c));
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, lengthPos, out);
    ZoneStoreTrim(temp);
    return true;
}

} // namespace

void ZonesSetDistanceScale(unsigned scale)
{
    s_distanceScale = scale ? scale : 1;
}

CZones* ZonesCreate(const float mapRect[4], uint32_t mapFlags)
{
    return CreateObject(mapRect, mapFlags, true);
}

// Reads the records in their fixed order, and the `ok` chain skips the rest after the first
// failure. The order matters: the model list and the zones refer to the definitions, and the
// coverage check needs the zones.
CZones* ZonesImport(const float mapRect[4], uint32_t mapFlags, unsigned bloatDataLength,
                    const void* bloatData, const char16_t* names, bool dataOnly)
{
    ASSERT_MSG(!bloatDataLength || bloatData, "!bloatDataLength || bloatData");
    CZones* zones = CreateObject(mapRect, mapFlags, true);
    // Set before the readers run, since they pass this object on to the calls that create
    // definitions and models.
    zones->m_dataOnly = dataOnly;
    // An empty payload is not an error: the result is an object without zones.
    if (!bloatDataLength)
        return zones;
    const auto* data = static_cast<const uint8_t*>(bloatData);
    CZoneReader in = {data, data + bloatDataLength};
    std::vector<std::u16string> nameList = SplitNames(names);
    std::vector<std::u16string> takenNames;
    std::vector<std::u16string>* taken = &takenNames;
    bool ok = true;
    // || evaluates from left to right, so the length is tested before the reads and the signature
    // is read before the version.
    if (!in.Has(8) || in.U32() != ZONES_SIGNATURE || in.U32() != ZONES_VERSION)
        ok = ZonesFail("the chunk's signature or version is wrong");
    ok = ok && ReadDefinitions(zones, &in, nameList, taken);
    ok = ok && ReadModelList(zones, &in, *taken);
    ok = ok && ReadZones(zones, &in);
    ok = ok && ReadCoverage(zones, &in);
    uint32_t endBytes;
    if (ok && !MsChunkReadTag(MAP_STAGE_BLOAT, &in.cursor, in.end, MS_TAG_END, &endBytes))
        ok = ZonesFail("the end record is missing");
    // Whatever the readers had already added to the object goes with it, so they need no cleanup
    // of their own.
    if (!ok) {
        ZonesDestroy(zones);
        return nullptr;
    }
    if (!dataOnly)
        ZonesBuildClusters(zones);
    zones->m_propsInvalid = true;
    return zones;
}

// Unlike ZonesImport it refuses an empty payload, since the signature test fails. After a later
// failure the buffer keeps the bytes appended so far, so the caller must not use them.
bool ZonesBloat(const float mapRect[4], uint32_t mapFlags, unsigned stripDataLength,
                const void* stripData, TArray<uint8_t>* buffer)
{
    ASSERT_MSG(!stripDataLength || stripData, "!stripDataLength || stripData");
    ASSERT_MSG(buffer, "buffer");
    CZones* temp = CreateObject(mapRect, mapFlags, false);
    const auto* data = static_cast<const uint8_t*>(stripData);
    CZoneReader in = {data, data + stripDataLength};
    bool ok = true;
    // The version takes one byte here but four in the Bloated form, so the header grows from 5 to
    // 8 bytes.
    if (!in.Has(5) || in.U32() != ZONES_SIGNATURE || in.U8() != ZONES_VERSION)
        ok = ZonesFail("the chunk's signature or version is wrong");
    if (ok) {
        MsPutU32(buffer, ZONES_SIGNATURE);
        MsPutU32(buffer, ZONES_VERSION);
    }
    ok = ok && BloatDefinitions(&in, buffer);
    ok = ok && (CopyRecord(&in, buffer) || ZonesFail("the ground-cover model list is missing"));
    ok = ok && BloatZones(temp, &in, buffer);
    // Has to follow BloatZones, which fills temp->m_coverage. The record is written even when
    // there is no coverage, because ReadCoverage fails without it.
    if (ok) {
        unsigned lengthPos = 0;
        MsChunkWriteTag(MAP_STAGE_BLOAT, 4, 0, &lengthPos, buffer);
        if (!temp->m_coverage.empty())
            buffer->Append(temp->m_coverage.data(), unsigned(temp->m_coverage.size()));
        MsChunkPatchLength(MAP_STAGE_BLOAT, lengthPos, buffer);
    }
    ok = ok && (CopyRecord(&in, buffer) || ZonesFail("the end record is missing"));
    ZonesDestroy(temp);
    return ok;
}

// Also runs on objects whose import stopped halfway and on the conversion's object, which was
// created without a partition, so each step has to cope with parts that were not built.
void ZonesDestroy(CZones* zones)
{
    ASSERT_MSG(zones, "zones");
    ZoneMapFreeStore(zones);
    ZonesReleaseClusters(zones);
    ZonesReleaseAll(zones);
    ZoneDefsDestroy(zones);
    ZonePartitionDestroy(zones);
    delete zones;
}

void ZonesSetTerrain(CZones* zones, CTerrain* terrain)
{
    ASSERT_MSG(zones, "zones");
    zones->m_terrain = terrain;
}

// ---- Pipeline rows ----

void MapZonesCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->zones, "!map->zones");
    const float rect[4] = {map->params.x0, map->params.y0, map->params.x1, map->params.y1};
    map->zones = ZonesCreate(rect, map->params.flags);
    ASSERT_MSG(map->zones, "map->zones");
}

// Stages other than Bloated succeed without doing anything. Null data counts as length 0 and gives
// an empty zones object; a bad payload leaves map->zones null and returns false.
bool MapZonesLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                  const void* data, const char16_t* deps, Progress*, CMap* map)
{
    if (stage != MAP_STAGE_BLOAT)
        return true;
    ASSERT_MSG(!map->zones, "!map->zones");
    const float rect[4] = {map->params.x0, map->params.y0, map->params.x1, map->params.y1};
    map->zones = ZonesImport(rect, map->params.flags, data ? bytes : 0, data, deps);
    return map->zones != nullptr;
}

// Clearing the pointer makes a second call harmless and satisfies the assertions in MapZonesCreate
// and MapZonesLoad when zones are set up again.
void MapZonesDestroy(unsigned, CMap* map)
{
    if (!map->zones)
        return;
    ZonesDestroy(map->zones);
    map->zones = nullptr;
}

bool MapZonesBloat(unsigned targetStage, unsigned, unsigned bytes, const void* data,
                   const char16_t* deps, MapBloatState* state, Progress*, TArray<uint8_t>* out)
{
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    // The conversion needs the map rectangle and flags, so the parameters must have been converted
    // before the zones.
    if (!state->haveParams)
        return ZonesFail("the map parameters come after the zones");
    const float rect[4] = {state->params.x0, state->params.y0, state->params.x1, state->params.y1};
    // `out` may already hold earlier output, so the import below must start where this chunk does:
    // with 100 bytes present beforehand, it reads from offset 100.
    unsigned start = out->Count();
    if (!ZonesBloat(rect, state->params.flags, data ? bytes : 0, data, out))
        return false;
    ASSERT_MSG(!state->zones, "!state->zones");
    // Importing the fresh output puts it through all the import checks and leaves a zones object
    // in the conversion state. It is data-only, so no clusters are built.
    state->zones = ZonesImport(rect, state->params.flags, out->Count() - start, out->Ptr() + start,
                               deps, true);
    return state->zones != nullptr;
}
