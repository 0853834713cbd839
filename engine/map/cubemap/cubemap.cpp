/*
 * Reads a map's cube map payload into a set of sample points, each with a cube texture, and
 * answers position queries with the cube of the nearest point. Import and check run the same
 * reader, so they accept the same payloads; an image that does not decode becomes a plain coloured
 * cube instead of failing the load. The set hangs on CMap::cubeMap, which must be null before
 * create or load and is null again after destroy. The set owns its textures: position queries
 * return them without a new reference, while CubeMapGetFirst duplicates the handle.
 */
#include "engine/map/cubemap/cubemap.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "engine/map/mapkind.h"

namespace {

const unsigned SAMPLE_HEADER_BYTES = 20;

// The grey cube of the time without a map; made on first need, kept for the
// run.
HGrTextureCube s_sharedGrey = nullptr;

// A bad image gets a substitute cube, so it costs only its own sample and not the whole set. A 2 x
// 2 image is too small and a 6 x 6 one is no power of two, so both are refused.
HGrTextureCube DecodeCube(const uint8_t* data, uint32_t bytes)
{
    void*** faces = nullptr;
    unsigned format = 0;
    GrDims dims = {};
    unsigned levels = 0;
    if (GrImageLoadCubeDds(bytes, data, &faces, &format, &dims, &levels)) {
        // A cube texture's faces are powers of two of at least 4 x 4.
        if (dims.x >= 4 && dims.y >= 4 && MathIsPow2(dims.x) && MathIsPow2(dims.y))
            return GrTextureCubeCreate(faces, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
        // The creation above takes over `faces`; on this path nothing has, so they are freed here.
        MEM_FREE(faces);
        LOG_AT(2, "Cube map sample of %u x %u pixels refused", dims.x, dims.y);
        return GrBuildColorTextureCube(CUBEMAP_BROKEN_COLOR, 0);
    }
    LogMsg(2, "Failed to load cubeMap sample cube texture data.");
    return GrBuildColorTextureCube(CUBEMAP_BROKEN_COLOR, 0);
}

// Reads the samples into the set; without a set, only checks that they
// read.
bool ReadSamples(MapCubeMaps* set, const uint8_t* p, const uint8_t* end)
{
    // The length is tested first, because the two reads need eight bytes.
    if (end - p < 8 || MsGetU32(p) != CUBEMAP_SIGNATURE || MsGetU32(p + 4) != CUBEMAP_VERSION)
        return false;
    p += 8;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &p, end, 0, nullptr) || end - p < 2)
        return false;
    unsigned count = MsGetU16(p);
    p += 2;
    if (set)
        set->samples.Reserve(set->samples.Count() + count);
    for (unsigned i = 0; i < count; ++i) {
        if (end - p < SAMPLE_HEADER_BYTES)
            return false;
        uint32_t bytes = MsGetU32(p);
        CubeMapSample sample;
        sample.x = MsGetF32(p + 4);
        sample.y = MsGetF32(p + 8);
        sample.z = MsGetF32(p + 12);
        sample.flags = MsGetU32(p + 16);
        p += SAMPLE_HEADER_BYTES;
        // Each advance of `p` is checked beforehand, so `end - p` is never negative and the cast
        // keeps its value.
        if (size_t(end - p) < bytes)
            return false;
        // Without a set the image bytes are only skipped, so no texture is made.
        if (set) {
            sample.texture = DecodeCube(p, bytes);
            set->samples.Push(sample);
        }
        p += bytes;
    }
    // The end tag must follow the last sample; a wrong count therefore fails here even when the
    // samples themselves read.
    return MsChunkReadTag(MAP_STAGE_STRIP, &p, end, MS_TAG_END, nullptr);
}

} // namespace

MapCubeMaps* CubeMapCreate()
{
    return new MapCubeMaps;
}

MapCubeMaps* CubeMapImport(unsigned dataBytes, const void* data, const char16_t*)
{
    if (!data)
        return nullptr;
    MapCubeMaps* set = CubeMapCreate();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!ReadSamples(set, p, p + dataBytes)) {
        // Samples pushed before the failure already own textures, which the destroy closes.
        CubeMapDestroy(set);
        return nullptr;
    }
    return set;
}

bool CubeMapCheck(unsigned dataBytes, const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return p && ReadSamples(nullptr, p, p + dataBytes);
}

void CubeMapDestroy(MapCubeMaps* set)
{
    if (!set)
        return;
    for (unsigned i = 0; i < set->samples.Count(); ++i)
        HandleCloseSafe(set->samples[i].texture);
    HandleCloseSafe(set->defaultTexture);
    delete set;
}

HGrTextureCube CubeMapFind(MapCubeMaps* set, const float point[3])
{
    // The default cube is made on the first query and stays with the set until CubeMapDestroy
    // closes it.
    if (!set->samples.Count()) {
        if (!set->defaultTexture)
            set->defaultTexture = GrBuildColorTextureCube(CUBEMAP_DEFAULT_COLOR, 0);
        return set->defaultTexture;
    }
    unsigned best = 0;
    float bestD2 = 0;
    for (unsigned i = 0; i < set->samples.Count(); ++i) {
        const CubeMapSample& s = set->samples[i];
        float dx = point[0] - s.x, dy = point[1] - s.y, dz = point[2] - s.z;
        float d2 = dx * dx + dy * dy + dz * dz;
        // The first sample is taken unconditionally, so the initial 0 of bestD2 is never compared.
        // For offsets (3, 4, 0) and (0, 0, 6) the squares are 25 and 36, and the first wins.
        if (i == 0 || d2 < bestD2) {
            best = i;
            bestD2 = d2;
        }
    }
    return set->samples[best].texture;
}

HGrTextureCube CubeMapGetFirst(MapCubeMaps* set, unsigned use)
{
    if (use != 1 || !set->samples.Count() || !(set->samples[0].flags & CUBEMAP_FLAG_COMPOSITE))
        return nullptr;
    return HandleDuplicate(set->samples[0].texture);
}

void MapCubeMapCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->cubeMap, "!map->cubeMap");
    map->cubeMap = CubeMapCreate();
}

bool MapCubeMapLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                    const void* data, const char16_t* deps, Progress*, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(!map->cubeMap, "!map->cubeMap");
    // A failed import leaves null here, and MapGetCubeMap then falls back to the shared grey cube.
    map->cubeMap = CubeMapImport(bytes, data, deps);
    return map->cubeMap != nullptr;
}

void MapCubeMapDestroy(unsigned stage, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(map->cubeMap, "map->cubeMap");
    CubeMapDestroy(map->cubeMap);
    map->cubeMap = nullptr;
}

HGrTextureCube MapGetCubeMap(const float position[3])
{
    CMap* map = MapGetCurrent();
    if (map && map->cubeMap)
        return CubeMapFind(map->cubeMap, position);
    if (!s_sharedGrey)
        s_sharedGrey = GrBuildColorTextureCube(CUBEMAP_DEFAULT_COLOR, 0);
    return s_sharedGrey;
}

HGrTextureCube MapGetCubeMapFirst(unsigned use)
{
    CMap* map = MapGetCurrent();
    return map && map->cubeMap ? CubeMapGetFirst(map->cubeMap, use) : nullptr;
}
