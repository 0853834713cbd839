/*
 * Decodes three small map payloads (parameters, mission and lights) and fills in default records
 * for a newly created map. Each reader checks length, signature and version first, then takes
 * fields from fixed byte offsets and returns false when that check fails. Parameters and mission
 * data are stored inside the map record, while the lights sit in a heap-allocated set that also
 * holds their graphics handles and is released by the destroy function. The query functions at the
 * end work on the current map and need one to exist.
 */
#include "engine/map/mapsmall.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/map.h"
#include "engine/map/mapkind.h"
#include "engine/model/model.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// 4 signature, 1 version, 16 rectangle, 4 flags and 16 identity bytes.
const unsigned PARAMS_PAYLOAD_BYTES = 41;
const unsigned MISSION_HEADER_BYTES = 5 + 24;
const unsigned MISSION_POINT_BYTES = 13;
const unsigned MISSION_POINT2_BYTES = 8;
// Three 4-byte coordinates, two 4-byte ranges, three colour bytes and one intensity byte.
const unsigned LIGHT_RECORD_BYTES = 24;

unsigned DetailLevel(uint32_t flags)
{
    return flags >> 24;
}

// Reads one list of start points at `*p`; the entries are kept only when they
// all fit, and reading goes on after the count either way.
void ReadStartList(const uint8_t** p, const uint8_t* end, unsigned pointBytes,
                   TArray<MapStartPoint>* list)
{
    if (end - *p < 2)
        return;
    unsigned count = MsGetU16(*p);
    *p += 2;
    // With 20 bytes left, a count of 2 at 13 bytes each needs 26, so nothing is added to the list.
    if (size_t(end - *p) < size_t(count) * pointBytes)
        return;
    for (unsigned i = 0; i < count; ++i, *p += pointBytes) {
        MapStartPoint point = {};
        if (pointBytes == MISSION_POINT_BYTES) {
            point.x = float(int32_t(MsGetU32(*p)));
            point.y = float(int32_t(MsGetU32(*p + 4)));
            // The signed byte maps 127 to pi and -127 to -pi; 64 gives about 1.58 radians.
            point.angle = float(int8_t((*p)[8])) * std::numbers::pi_v<float> / 127.0f;
            point.value = MsGetU32(*p + 9);
        } else {
            // The short form holds float bit patterns, not integers, so the bits are copied
            // unconverted. Angle and value stay zero.
            uint32_t x = MsGetU32(*p), y = MsGetU32(*p + 4);
            std::memcpy(&point.x, &x, 4);
            std::memcpy(&point.y, &y, 4);
        }
        list->Push(point);
    }
}

} // namespace

uint32_t MapParamsFileKey(const char16_t* fileName)
{
    ASSERT_MSG(fileName[0], "filename[0]");
    // The second hash starts at the second character, so the name needs at least one character;
    // with none it would start past the terminator.
    return (2 * StrHashI(fileName + 1)) ^ StrHashI(fileName);
}

// Works on a local record and writes `*out` only after every check has passed, so a caller's
// record survives a failure unchanged. Bytes beyond the fixed payload are ignored.
bool MapParamsRead(unsigned bytes, const void* data, const char16_t* fileName, MapParams* out)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < PARAMS_PAYLOAD_BYTES || MsGetU32(p) != MAP_PARAMS_SIGNATURE ||
        p[4] != MAP_PARAMS_VERSION)
        return false;
    p += 5;
    MapParams params;
    params.x0 = MsGetF32(p);
    params.y0 = MsGetF32(p + 4);
    params.x1 = MsGetF32(p + 8);
    params.y1 = MsGetF32(p + 12);
    params.flags = MsGetU32(p + 16);
    uint32_t key = MapParamsFileKey(fileName);
    for (unsigned i = 0; i < 4; ++i)
        params.identity[i] = MsGetU32(p + 20 + 4 * i) ^ key;
    // The comparisons are negated so that a NaN coordinate fails them too; the finite checks then
    // catch infinities, which could still compare as ordered.
    if (!(params.x0 < params.x1) || !(params.y0 < params.y1) || !std::isfinite(params.x0) ||
        !std::isfinite(params.y0) || !std::isfinite(params.x1) || !std::isfinite(params.y1)) {
        LogMsg(2, "Map parameters with an empty or invalid world rectangle");
        return false;
    }
    // Compared in double: the difference of two large floats may not be one.
    const double width = double(params.x1) - params.x0, height = double(params.y1) - params.y0;
    if (width > MAP_MAX_SIDE || height > MAP_MAX_SIDE) {
        LogMsg(2, "Map parameters with a world rectangle of %g x %g units, more than %g a side",
               width, height, double(MAP_MAX_SIDE));
        return false;
    }
    // A level of 0 is raised to 1. Levels of 3 and up get the detail flag, but a flag already set
    // on a lower level is left alone.
    if (DetailLevel(params.flags) == 0)
        params.flags |= 1u << 24;
    if (DetailLevel(params.flags) >= 3)
        params.flags |= MAP_PARAMS_FLAG_DETAIL;
    *out = params;
    return true;
}

// Centres the world rectangle on the origin in whole chunks. With an odd count the extra chunk
// goes to the positive side: 5 chunks across give x0 at -2 and x1 at +3 chunks. The dimensions
// must be exact multiples of CHUNK_DIMS.
void MapParamsCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map)
{
    int cx = int(std::lround(dims[0] / float(CHUNK_DIMS)));
    int cy = int(std::lround(dims[1] / float(CHUNK_DIMS)));
    ASSERT_MSG(float(cx * int(CHUNK_DIMS)) == dims[0], "chunkDims.x * CHUNK_DIMS == dims.x");
    ASSERT_MSG(float(cy * int(CHUNK_DIMS)) == dims[1], "chunkDims.y * CHUNK_DIMS == dims.y");
    MapParams& params = map->params;
    params = {};
    params.x0 = -float((cx / 2) * int(CHUNK_DIMS));
    params.y0 = -float((cy / 2) * int(CHUNK_DIMS));
    params.x1 = float((cx - cx / 2) * int(CHUNK_DIMS));
    params.y1 = float((cy - cy / 2) * int(CHUNK_DIMS));
    params.flags = 3u << 24 | MAP_PARAMS_FLAG_DETAIL;
    ModelSetTextureDetail(1);
}

bool MapParamsLoad(unsigned, const char16_t* fileName, unsigned, unsigned, unsigned bytes,
                   const void* data, const char16_t*, Progress*, CMap* map)
{
    // The model texture detail follows the level when the whole map has
    // loaded, so a failed load leaves it as it was.
    return MapParamsRead(bytes, data, fileName, &map->params);
}

bool MapParamsBloat(unsigned, unsigned, unsigned bytes, const void* data, const char16_t*,
                    MapBloatState* state, Progress*, TArray<uint8_t>* out)
{
    // The key of the fixed name only matters for the record kept here; the
    // payload is copied as it is.
    if (!MapParamsRead(bytes, data, u"FILT", &state->params))
        return false;
    // Set only after a successful read, so the flag implies that `state->params` is filled.
    state->haveParams = true;
    out->Append(static_cast<const uint8_t*>(data), bytes);
    return true;
}

// Gives every start type exactly one zeroed point, so index 0 is valid for each type on a new map.
void MapMissionCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    MapMission& mission = map->mission;
    for (unsigned type = 0; type < MAP_MISSION_START_TYPES; ++type) {
        mission.start[type].SetCount(0);
        mission.start[type].Push(MapStartPoint{});
    }
    // Up is negative z, so the eye is 7000 units above the origin. The target's y of 1 keeps the
    // view direction from being parallel to the up vector.
    mission.eye[0] = 0, mission.eye[1] = 0, mission.eye[2] = -7000;
    mission.target[0] = 0, mission.target[1] = 1, mission.target[2] = 0;
}

// Only a bad header makes this fail; a start list that does not fit is skipped and the load still
// succeeds. The three lists follow each other without offsets, so they must be read in this order.
bool MapMissionLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                    const char16_t*, Progress*, CMap* map)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < MISSION_HEADER_BYTES || MsGetU32(p) != MAP_MISSION_SIGNATURE ||
        p[4] != MAP_MISSION_VERSION)
        return false;
    const uint8_t* end = p + bytes;
    MapMission& mission = map->mission;
    for (unsigned i = 0; i < 3; ++i) {
        mission.eye[i] = MsGetF32(p + 5 + 4 * i);
        mission.target[i] = MsGetF32(p + 17 + 4 * i);
    }
    p += MISSION_HEADER_BYTES;
    ReadStartList(&p, end, MISSION_POINT_BYTES, &mission.start[0]);
    ReadStartList(&p, end, MISSION_POINT_BYTES, &mission.start[1]);
    ReadStartList(&p, end, MISSION_POINT2_BYTES, &mission.start[2]);
    return true;
}

// The empty set matters because MapLightDestroy asserts that one exists.
void MapLightCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->light, "!map->light");
    map->light = new MapLightSet;
}

// Appends to `out` and adds nothing when it returns false, because the count is checked against
// the length before the first record is made.
bool MapLightRead(unsigned bytes, const void* data, TArray<MapLight>* out)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < 7 || MsGetU32(p) != MAP_LIGHT_SIGNATURE || p[4] != MAP_LIGHT_VERSION)
        return false;
    unsigned count = MsGetU16(p + 5);
    if (bytes - 7 < size_t(count) * LIGHT_RECORD_BYTES)
        return false;
    p += 7;
    out->Reserve(out->Count() + count);
    for (unsigned i = 0; i < count; ++i, p += LIGHT_RECORD_BYTES) {
        MapLight* light = out->New();
        for (unsigned c = 0; c < 3; ++c)
            light->pos[c] = float(int32_t(MsGetU32(p + 4 * c)));
        light->rangeStart = float(MsGetU32(p + 12));
        light->rangeEnd = float(MsGetU32(p + 16));
        light->color[0] = p[20], light->color[1] = p[21], light->color[2] = p[22];
        // Maps the byte linearly: 0 gives -30, 128 gives 0 and 255 gives about 29.77.
        light->intensity = float(p[23]) * 0.234375f - 30.0f;
    }
    return true;
}

// The set is attached to the map only once it is complete; on failure it is deleted and
// `map->light` stays null.
bool MapLightLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                  const char16_t*, Progress*, CMap* map)
{
    ASSERT_MSG(!map->light, "!map->light");
    MapLightSet* set = new MapLightSet;
    if (!MapLightRead(bytes, data, &set->lights)) {
        delete set;
        return false;
    }
    // One omni light per record, in the world's coordinates.
    set->handles.Reserve(set->lights.Count());
    for (unsigned i = 0; i < set->lights.Count(); ++i) {
        const MapLight& light = set->lights[i];
        const uint8_t color[4] = {light.color[0], light.color[1], light.color[2], 255};
        HGrLight handle = GrLightCreate(GR_LIGHT_OMNI, color, light.intensity);
        GrLightSetColor(handle, color, light.intensity);
        GrLightSetPosition(handle, GrVec3{light.pos[0], light.pos[1], light.pos[2]}, false);
        GrLightSetRange(handle, light.rangeStart, light.rangeEnd);
        set->handles.Push(handle);
    }
    map->light = set;
    return true;
}

void MapLightDestroy(unsigned stage, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(map->light, "map->light");
    // The set stores plain handles, so each light is closed before the list naming it is deleted.
    for (unsigned i = 0; i < map->light->handles.Count(); ++i)
        HandleClose(map->light->handles[i]);
    delete map->light;
    map->light = nullptr;
}

// The result points into the map's own list, so it must not be kept once that list changes or the
// map goes away.
const MapStartPoint* MapGetStartPoint(unsigned type, unsigned index)
{
    ASSERT_MSG(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    CMap* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    const TArray<MapStartPoint>& list = map->mission.start[type];
    return index < list.Count() ? &list[index] : nullptr;
}

unsigned MapGetStartPointCount(unsigned type)
{
    ASSERT_MSG(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    CMap* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    return map->mission.start[type].Count();
}

void MapGetSnapshotCamera(float eye[3], float target[3])
{
    CMap* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    for (unsigned i = 0; i < 3; ++i) {
        eye[i] = map->mission.eye[i];
        target[i] = map->mission.target[i];
    }
}
