/*
 * Loads, creates, converts and destroys map records by walking a list of chunk kinds per map type
 * and calling the kind's procedures from one table. The order of a list matters, because later
 * kinds use what earlier ones left in the map or the conversion state, and destruction runs
 * backwards. In the RIFF container a chunk's id combines its kind, its stage and whether it holds
 * data or dependency names. MapDataLoad reads one stage, while MapDataConvert turns a stage into
 * the next under a lock, and MapRebloatFile stores that result in the archive.
 */
#include "engine/map/mapdata.h"

#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/event.h"
#include "engine/map/collision/collision.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/env/envrecord.h"
#include "engine/map/mapkind.h"
#include "engine/map/mapplaceholder.h"
#include "engine/map/mapsmall.h"
#include "engine/map/mapvis.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/overlay/overlay.h"
#include "engine/map/props/props.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnwork.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"

#include <mutex>

namespace {

// Null entries have a meaning. Without `create` the chunk must be present in the file; without
// `destroy` there is nothing to undo; without `bloat` the conversion copies the payload after
// checking it. A kind without `load` cannot appear in a file given to MapDataLoad, which asserts
// it.
struct ChunkInfo
{
    MapKindCreateProc create;
    MapKindDestroyProc destroy;
    MapKindLoadProc load;
    MapKindBloatProc bloat;
    const char16_t* name;
};

// Checks the signature in the first four bytes and the version in the next four. It uses neither
// the map nor the progress, which lets CheckCopied pass null for both.
bool HeaderLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                const char16_t*, Progress*, CMap*)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < 8 || MsGetU32(p) != MAP_HEADER_SIGNATURE)
        return false;
    uint32_t version = MsGetU32(p + 4);
    if (version != MAP_HEADER_VERSION) {
        LogMsg(2, "Map incorrect header version (found %u, expected %u)", version,
               MAP_HEADER_VERSION);
        return false;
    }
    return true;
}

#define PLACEHOLDER_ROW(name)                                                                      \
    {                                                                                              \
        MapPlaceholderCreate, MapPlaceholderDestroy, MapPlaceholderLoad, MapPlaceholderBloat, name \
    }
#define PLACEHOLDER_COPY_ROW(name)                                                                 \
    {                                                                                              \
        MapPlaceholderCreate, MapPlaceholderDestroy, MapPlaceholderLoad, nullptr, name             \
    }

// Indexed by the MAP_KIND_ number, so the rows must keep the order of those constants. A row
// forgotten at the end would still compile and be filled with nulls.
const ChunkInfo s_chunkInfo[MAP_KINDS] = {
    {nullptr, nullptr, HeaderLoad, nullptr, u"Header"},
    {nullptr, nullptr, nullptr, nullptr, u"Editor (old)"},
    {MapTerrainCreate, MapTerrainDestroy, MapTerrainLoad, MapTerrainBloat, u"Terrain"},
    {MapZonesCreate, MapZonesDestroy, MapZonesLoad, MapZonesBloat, u"Zones"},
    {MapPropsCreate, MapPropsDestroy, MapPropsLoad, MapPropsBloat, u"Props"},
    {nullptr, nullptr, nullptr, nullptr, u"Obsolete (1)"},
    {MapWaterCreate, MapWaterDestroy, MapWaterLoad, nullptr, u"Water"},
    {MapMissionCreate, nullptr, MapMissionLoad, nullptr, u"Mission"},
    {MapPathCreate, MapPathDestroy, MapPathLoad, MapPathBloat, u"Path"},
    {MapEnvironmentCreate, MapEnvironmentDestroy, MapEnvironmentLoad, nullptr, u"Environment"},
    {MapLocationsCreate, MapLocationsDestroy, MapLocationsLoad, MapLocationsBloat, u"Locations"},
    {nullptr, nullptr, nullptr, nullptr, u"Obsolete (2)"},
    {MapParamsCreate, nullptr, MapParamsLoad, MapParamsBloat, u"Map Parameters"},
    {nullptr, nullptr, nullptr, nullptr, u"Editor"},
    {MapCollisionCreate, MapCollisionDestroy, MapCollisionLoad, MapCollisionBloat, u"Collision"},
    {MapLightCreate, MapLightDestroy, MapLightLoad, nullptr, u"Light"},
    {MapShoreCreate, MapShoreDestroy, MapShoreLoad, nullptr, u"Shore"},
    {MapSightCreate, MapSightDestroy, MapSightLoad, MapSightBloat, u"Sight"},
    {MapSoundKindCreate, MapSoundKindDestroy, MapSoundKindLoad, nullptr, u"Sound"},
    {MapCubeMapCreate, MapCubeMapDestroy, MapCubeMapLoad, nullptr, u"CubeMap"},
    {MapPlaceholderCreate, MapVisDataKindDestroy, MapVisDataKindLoad, nullptr, u"VisData"},
    {MapOccludersCreate, MapOccludersDestroy, MapOccludersLoad, nullptr, u"Occluders"},
    {MapPathExtCreate, MapPathExtDestroy, MapPathExtLoad, MapCopyBloat, u"PathEngine"},
};

// `kinds` and `flags` run in parallel with `count` entries each, and the count is written by hand
// in the table below. `stage` is the one whose chunks a load reads, `riffType` the type given to a
// converted file.
struct MapTypeInfo
{
    const uint8_t* kinds;
    const uint8_t* flags;
    unsigned count;
    unsigned stage;
    unsigned riffType;
};

// The header comes first, so a wrong version stops a load before anything else is built. The
// parameters come second, because MapDataLoad takes the size for created components from them.
const uint8_t s_clientKinds[] = {
    MAP_KIND_HEADER,    MAP_KIND_PARAMS,    MAP_KIND_PROPS,       MAP_KIND_ZONES,
    MAP_KIND_COLLISION, MAP_KIND_CUBEMAP,   MAP_KIND_TERRAIN,     MAP_KIND_MISSION,
    MAP_KIND_WATER,     MAP_KIND_PATH,      MAP_KIND_ENVIRONMENT, MAP_KIND_LOCATIONS,
    MAP_KIND_LIGHT,     MAP_KIND_SHORE,     MAP_KIND_SIGHT,       MAP_KIND_SOUND,
    MAP_KIND_VISDATA,   MAP_KIND_OCCLUDERS, MAP_KIND_PATHENGINE};
const uint8_t s_clientFlags[19] = {};
const uint8_t s_fullKinds[] = {MAP_KIND_HEADER,    MAP_KIND_PARAMS,     MAP_KIND_EDITOR_OLD,
                               MAP_KIND_PROPS,     MAP_KIND_ZONES,      MAP_KIND_COLLISION,
                               MAP_KIND_CUBEMAP,   MAP_KIND_TERRAIN,    MAP_KIND_MISSION,
                               MAP_KIND_WATER,     MAP_KIND_PATH,       MAP_KIND_ENVIRONMENT,
                               MAP_KIND_LOCATIONS, MAP_KIND_LIGHT,      MAP_KIND_SHORE,
                               MAP_KIND_SIGHT,     MAP_KIND_SOUND,      MAP_KIND_VISDATA,
                               MAP_KIND_OCCLUDERS, MAP_KIND_PATHENGINE, MAP_KIND_EDITOR};
const uint8_t s_fullFlags[21] = {};
const uint8_t s_serverKinds[] = {MAP_KIND_HEADER,    MAP_KIND_PARAMS,  MAP_KIND_PROPS,
                                 MAP_KIND_TERRAIN,   MAP_KIND_MISSION, MAP_KIND_PATH,
                                 MAP_KIND_LOCATIONS, MAP_KIND_SIGHT,   MAP_KIND_PATHENGINE};
// Set for the props and the terrain: bit 1 makes the conversion leave out their dependency names.
// MapDataLoad does not look at these flags.
const uint8_t s_serverFlags[9] = {0, 0, 1, 1, 0, 0, 0, 0, 0};

// Indexed by the map type. The full list serves two rows, one that loads the Raw stage and one
// that loads the Bloated stage.
const MapTypeInfo s_mapTypeInfo[MAP_TYPES] = {
    {s_clientKinds, s_clientFlags, 19, MAP_STAGE_BLOAT, 3},
    {s_fullKinds, s_fullFlags, 21, MAP_STAGE_RAW, 1},
    {s_serverKinds, s_serverFlags, 9, MAP_STAGE_BLOAT, 1},
    {s_fullKinds, s_fullFlags, 21, MAP_STAGE_BLOAT, 1},
};

const char16_t* const s_stageText[MAP_STAGES] = {u"Raw", u"Stripped", u"Bloated"};
const char16_t* const s_typeText[2] = {u"Data", u"Dependencies"};

// Conversions run on the client's thread and on the file client's; one at a
// time.
std::mutex s_convertLock;

// The single way into the table; a kind number outside it is asserted here.
const ChunkInfo& KindInfo(unsigned kind)
{
    ASSERT_MSG(kind < MAP_KINDS, "ptr->id < arrsize(s_chunkInfo)");
    return s_chunkInfo[kind];
}

bool ValidRiffType(unsigned bytes, const void* data, const char16_t* fileName)
{
    // Either known type is accepted, whichever one the map type itself would write.
    unsigned riffType = RiffGetType(bytes, data);
    if (riffType == 1 || riffType == 3)
        return true;
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    LogMsgW(2, u"Map '%s' is not a valid riff type", FileGetDisplayName(fileName, display));
    return false;
}

// Reads the kind's Dependencies chunk of `stage` into `names`, with the final
// terminator. 0: no chunk, 1: read, -1: corrupt.
int ReadDependencies(HRiff riff, unsigned kind, unsigned stage, TArray<char16_t>* names)
{
    // The caller reuses one list for all its kinds, so names from the kind before are dropped even
    // if this one has no chunk.
    names->SetCount(0);
    uint32_t id = MapChunkId(kind, MAP_CHUNK_DEPENDENCIES, stage);
    unsigned bytes;
    const void* data = RiffChunkLock(riff, id, &bytes);
    if (!data)
        return 0;
    bool ok = MapPathRead(bytes, data, names);
    RiffChunkUnlock(riff, id);
    if (!ok)
        return -1;
    // MapPathRead ends each name with a 0; one more makes the empty name that closes the list. The
    // names "a" and "bc" become a, 0, b, c, 0, 0.
    names->Push(0);
    return 1;
}

// Where and why a walk over the kinds stopped. The numbers remain indices until LogError looks up
// their names, and the reason points to a literal, so nothing has to be freed.
struct ChunkError
{
    const char16_t* reason;
    unsigned kind;
    unsigned stage;
    unsigned chunkType;
};

void LogError(const char16_t* fileName, const ChunkError& error)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    MapDataLogChunkError(2, FileGetDisplayName(fileName, display), error.reason,
                         KindInfo(error.kind).name, s_stageText[error.stage],
                         s_typeText[error.chunkType]);
}

// Whether a payload the conversion copies unchanged reads with the reader
// its load uses, without making graphics or sound objects (conversions also
// run on the file client's thread). Kinds whose load takes any payload (the
// water, the visibility data) or hands it to the outside path library pass.
bool CheckCopied(unsigned kind, const MapBloatState& state, unsigned bytes, const void* data,
                 const char16_t* deps)
{
    switch (kind) {
        case MAP_KIND_HEADER:
            return HeaderLoad(MAP_STAGE_BLOAT, nullptr, 0, 0, bytes, data, deps, nullptr, nullptr);
        case MAP_KIND_MISSION: {
            // The mission's reader writes into a map, so it gets one that is thrown away with this
            // block.
            CMap scratch;
            return MapMissionLoad(MAP_STAGE_BLOAT, nullptr, 0, 0, bytes, data, deps, nullptr,
                                  &scratch);
        }
        case MAP_KIND_LIGHT: {
            TArray<MapLight> lights;
            return MapLightRead(bytes, data, &lights);
        }
        case MAP_KIND_ENVIRONMENT:
            return EnvDataCheck(bytes, data, deps);
        case MAP_KIND_CUBEMAP:
            return CubeMapCheck(bytes, data);
        case MAP_KIND_OCCLUDERS: {
            COccluders* occluders = OccludersImport(bytes, data);
            OccludersDestroy(occluders);
            return occluders != nullptr;
        }
        case MAP_KIND_SOUND: {
            CMapSound* sound = MapSoundImport(bytes, data, deps);
            MapSoundDestroy(sound);
            return sound != nullptr;
        }
        case MAP_KIND_SHORE: {
            // An empty shore passes unread.
            if (!bytes || !data)
                return true;
            // The rectangle comes from the conversion state, so the parameters have to be
            // converted before the shore; the lists place them second.
            const float rect[4] = {state.params.x0, state.params.y0, state.params.x1,
                                   state.params.y1};
            CShore* shore = ShoreImport(rect, bytes, data, deps);
            ShoreDestroy(shore);
            return shore != nullptr;
        }
        default:
            return true;
    }
}

// Undoes the first `count` kinds in reverse. With a count of 3 the indices are 2, 1, 0. After a
// failed load the count is the index of the failing kind, which is left out here, so its own load
// procedure must clean up what it had begun.
void DestroyKinds(CMap* map, const MapTypeInfo& info, unsigned count)
{
    for (unsigned i = count; i-- > 0;) {
        const ChunkInfo& kind = KindInfo(info.kinds[i]);
        if (kind.destroy)
            kind.destroy(info.stage, map);
    }
}

// Rewrites a file chunk by chunk from one stage into the next. Nothing reaches `outBuffer` unless
// every kind went through; on failure the first error is logged and the new container is dropped.
bool Convert(const char16_t* fileName, unsigned srcBytes, const void* srcData, unsigned mapType,
             unsigned targetStage, Progress* progress, TArray<uint8_t>* outBuffer,
             MapRenameProc renameProc, void* renameParam)
{
    // Each stage is made from the one before: Bloated reads Stripped and Stripped reads Raw. A Raw
    // target has none before it and is copied from Raw.
    unsigned srcStage = targetStage == MAP_STAGE_RAW ? MAP_STAGE_RAW : targetStage - 1;
    HRiff src = RiffOpen(RIFF_OPEN_NO_COPY, srcBytes, srcData);
    if (!src)
        return false;
    const MapTypeInfo& info = s_mapTypeInfo[mapType];
    HRiff dst = RiffCreate(info.riffType);
    // Carries what one kind's conversion builds and a later one needs. The objects in it belong to
    // this function, which destroys them below on success and on failure.
    MapBloatState state = {};
    TArray<char16_t> names;
    TArray<uint8_t> depBuffer;
    bool ok = true;
    ChunkError error = {};
    for (unsigned i = 0; i < info.count && ok; ++i) {
        unsigned kind = info.kinds[i];
        const ChunkInfo& chunk = KindInfo(kind);
        progress->PushTask(1.0f / float(info.count));
        int deps = 0;
        // A dependency list that is skipped here counts as absent, so it does not reach the
        // converted file either.
        if (!(info.flags[i] & 1)) {
            deps = ReadDependencies(src, kind, srcStage, &names);
            if (deps < 0) {
                error = {u"corrupt", kind, srcStage, MAP_CHUNK_DEPENDENCIES};
                ok = false;
                break;
            }
        }
        uint32_t dataId = MapChunkId(kind, MAP_CHUNK_DATA, srcStage);
        unsigned bytes;
        const void* data = RiffChunkLock(src, dataId, &bytes);
        if (!data && deps > 0) {
            // A dependency list without the data it belongs to: the load
            // would refuse the result, so the download is refused now.
            error = {u"missing", kind, srcStage, MAP_CHUNK_DATA};
            ok = false;
            break;
        }
        if (!data) {
            // A kind that can be created may be missing: nothing is written for it, and the load
            // later makes its default. Any other kind is required.
            if (!chunk.create) {
                error = {u"missing", kind, srcStage, MAP_CHUNK_DATA};
                ok = false;
                break;
            }
            progress->PopTask();
            continue;
        }
        uint32_t dstId = MapChunkId(kind, MAP_CHUNK_DATA, targetStage);
        TArray<uint8_t>* out = RiffChunkBeginWrite(dst, dstId);
        out->SetGrowStep(0x20000);
        bool converted = true;
        // Only the step to Bloated runs the kinds' own conversions; towards the other stages the
        // payload is copied.
        if (chunk.bloat && targetStage == MAP_STAGE_BLOAT)
            converted = chunk.bloat(targetStage, mapType, bytes, data,
                                    deps > 0 ? names.Ptr() : nullptr, &state, progress, out);
        // A conversion that succeeds but writes nothing asks for the payload to be taken
        // unchanged, so such kinds join those without a conversion here.
        if (converted && out->Count() == 0 && data) {
            // Copied as it came: it must read as the load will read it, or
            // a damaged download would be stored as a good map.
            if (targetStage == MAP_STAGE_BLOAT)
                converted = CheckCopied(kind, state, bytes, data, deps > 0 ? names.Ptr() : nullptr);
            if (converted)
                out->Append(static_cast<const uint8_t*>(data), bytes);
        }
        // Removes partial output; the chunk still has to be ended and the source unlocked before
        // the failure is reported.
        if (!converted)
            out->SetCount(0);
        RiffChunkEndWrite(dst, dstId);
        if (data)
            RiffChunkUnlock(src, dataId);
        // Dropped as soon as the path has been converted; kinds later in the list find the heights
        // empty.
        if (kind == MAP_KIND_PATH)
            state.terrainHeights.Clear();
        if (!converted) {
            error = {u"corrupt", kind, srcStage, MAP_CHUNK_DATA};
            ok = false;
            break;
        }
        if (deps > 0) {
            TArray<char16_t> renamed;
            const char16_t* list = names.Ptr();
            // Each name may be replaced on its way to the new file. The result may lie in
            // `scratch`, which is reused for the next name, so it is copied at once. It must keep
            // to the length limit, or MapPathWrite asserts.
            if (renameProc) {
                const char16_t* cursor = names.Ptr();
                const char16_t* end = names.Term();
                while (const char16_t* name = StrListNext(&cursor, end)) {
                    if (!*name)
                        break;
                    char16_t scratch[MAP_PATH_MAX_CHARS + 1];
                    const char16_t* dstName =
                        renameProc(name, MAP_PATH_MAX_CHARS + 1, scratch, renameParam);
                    ASSERT_MSG(dstName, "dst");
                    renamed.Append(dstName, StrLen(dstName) + 1);
                }
                // Closes the new list with an empty name, since MapPathWrite stops at that and is
                // given no length.
                renamed.Push(0);
                list = renamed.Ptr();
            }
            uint32_t depId = MapChunkId(kind, MAP_CHUNK_DEPENDENCIES, targetStage);
            MapPathWrite(list, RiffChunkBeginWrite(dst, depId));
            RiffChunkEndWrite(dst, depId);
        }
        progress->PopTask();
    }
    // Each break leaves the loop with its task still pushed; this is the matching pop.
    if (!ok)
        progress->PopTask();
    if (state.terrain)
        TrnDestroy(state.terrain);
    if (state.collision)
        CollisionDestroy(state.collision);
    if (state.props)
        PropsDestroy(state.props);
    if (state.zones)
        ZonesDestroy(state.zones);
    if (ok) {
        // The serialized map is large: its new memory is touched first with
        // the work spread over the cores, so the copy does not pay the
        // system's page work alone.
        const unsigned start = outBuffer->Count();
        // Works from the present end of the buffer, so bytes already in it are kept.
        outBuffer->Reserve(start + RiffGetBytes(dst));
        // Writes past Count() but within the memory just reserved; the count itself stays at
        // `start` until the serialization.
        TrnWorkZero(outBuffer->Ptr() + start, RiffGetBytes(dst));
        RiffSerialize(dst, outBuffer);
    } else
        LogError(fileName, error);
    HandleClose(dst);
    HandleClose(src);
    return ok;
}

} // namespace

// The kind takes the low bits, the chunk type sits above it and the stage fills the top four bits,
// hence the limit of 16. Kind 7 with chunk type 0 in stage 2 gives 0x20000007.
uint32_t MapChunkId(unsigned kind, unsigned chunkType, unsigned stage)
{
    ASSERT_MSG(kind < (1u << MAP_CHUNK_TYPE_SHIFT), "baseId < (1 << TYPE_SHIFT)");
    ASSERT_MSG(stage < 16, "stage < 16");
    return uint32_t(kind | chunkType << MAP_CHUNK_TYPE_SHIFT | stage << 28);
}

const char16_t* MapGetKindName(unsigned kind)
{
    return KindInfo(kind).name;
}

const char16_t* MapGetStageName(unsigned stage)
{
    ASSERT(stage < MAP_STAGES);
    return s_stageText[stage];
}

unsigned MapGetTypeRiffType(unsigned mapType)
{
    ASSERT_MSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    return s_mapTypeInfo[mapType].riffType;
}

unsigned MapGetTypeStage(unsigned mapType)
{
    ASSERT_MSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    return s_mapTypeInfo[mapType].stage;
}

// Either output may be null when it is not wanted. The pointers lead to static tables of as many
// entries as the returned count, and the caller must not free them.
unsigned MapGetTypeKinds(unsigned mapType, const uint8_t** outKinds, const uint8_t** outFlags)
{
    ASSERT_MSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    if (outKinds)
        *outKinds = s_mapTypeInfo[mapType].kinds;
    if (outFlags)
        *outFlags = s_mapTypeInfo[mapType].flags;
    return s_mapTypeInfo[mapType].count;
}

void MapDataLogChunkError(int severity, const char16_t* fileName, const char16_t* reason,
                          const char16_t* kindName, const char16_t* stageName,
                          const char16_t* chunkTypeName)
{
    if (EventContextIsPlayback())
        return;
    LogMsgW(severity, u"Map '%s' %s chunk '%s %s %s'", fileName, reason, kindName, stageName,
            chunkTypeName);
}

// Returns a map that the caller owns, or null with everything built so far destroyed. The data is
// read in place and has to stay unchanged until the call returns.
CMap* MapDataLoad(unsigned mapType, const char16_t* fileName, unsigned flags, unsigned dataBytes,
                  const void* data, Progress* progress)
{
    ASSERT_MSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    ASSERT(fileName && data);
    if (!ValidRiffType(dataBytes, data, fileName))
        return nullptr;
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, dataBytes, data);
    if (!riff)
        return nullptr;
    Progress local;
    // Without a progress from the caller a silent one takes its place, so the procedures below can
    // report unconditionally.
    if (!progress) {
        local.Init(nullptr, nullptr);
        progress = &local;
    }
    const MapTypeInfo& info = s_mapTypeInfo[mapType];
    CMap* map = new CMap;
    map->type = mapType;
    TArray<char16_t> names;
    ChunkError error = {};
    unsigned done = 0;
    for (; done < info.count; ++done) {
        unsigned kind = info.kinds[done];
        const ChunkInfo& chunk = KindInfo(kind);
        ASSERT_MSG(chunk.load, "info.load");
        progress->PushTask(1.0f / float(info.count));
        int deps = ReadDependencies(riff, kind, info.stage, &names);
        if (deps < 0) {
            error = {u"corrupt", kind, info.stage, MAP_CHUNK_DEPENDENCIES};
            break;
        }
        uint32_t dataId = MapChunkId(kind, MAP_CHUNK_DATA, info.stage);
        unsigned bytes;
        const void* payload = RiffChunkLock(riff, dataId, &bytes);
        const char16_t* depList = deps > 0 ? names.Ptr() : nullptr;
        // Three cases follow. A payload is loaded; a dependency list alone is loaded with no data,
        // and the kind decides whether that will do; with neither, the kind is created empty or,
        // if it cannot be, the load fails.
        if (payload) {
            bool ok = chunk.load(info.stage, fileName, mapType, flags, bytes, payload, depList,
                                 progress, map);
            RiffChunkUnlock(riff, dataId);
            if (!ok) {
                error = {u"corrupt", kind, info.stage, MAP_CHUNK_DATA};
                break;
            }
        } else if (depList) {
            if (!chunk.load(info.stage, fileName, mapType, flags, 0, nullptr, depList, progress,
                            map)) {
                error = {u"corrupt", kind, info.stage, MAP_CHUNK_DATA};
                break;
            }
        } else if (chunk.create) {
            // The size comes from the parameters loaded earlier in the list: x0 = -3072 and x1 =
            // 3072 give a width of 6144.
            float dims[2] = {map->params.x1 - map->params.x0, map->params.y1 - map->params.y0};
            chunk.create(dims, mapType, info.stage, progress, map);
        } else {
            error = {u"missing", kind, info.stage, MAP_CHUNK_DATA};
            break;
        }
        progress->PopTask();
    }
    HandleClose(riff);
    // The loop ended early, so `done` is the kind that failed. Its task is still pushed, and the
    // kinds before it are the ones to destroy.
    if (done < info.count) {
        progress->PopTask();
        LogError(fileName, error);
        DestroyKinds(map, info, done);
        delete map;
        return nullptr;
    }
    // The top byte of the flags decides: 0x03000000 gives 3 and switches the detail on, 0x02FFFFFF
    // gives 2 and leaves it off. The setting is not kept per map, so MapCreate applies it again
    // after destroying the old one.
    ModelSetTextureDetail((map->params.flags >> 24) >= 3 ? 1 : 0);
    return map;
}

// Creates each kind that has a create procedure and passes over the others, such as the header.
// There is no failing path, and unlike MapDataLoad it leaves the texture detail alone.
CMap* MapDataCreateDefault(unsigned mapType, const float dims[2], Progress* progress)
{
    ASSERT_MSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    Progress local;
    if (!progress) {
        local.Init(nullptr, nullptr);
        progress = &local;
    }
    const MapTypeInfo& info = s_mapTypeInfo[mapType];
    CMap* map = new CMap;
    map->type = mapType;
    for (unsigned i = 0; i < info.count; ++i) {
        const ChunkInfo& chunk = KindInfo(info.kinds[i]);
        progress->PushTask(1.0f / float(info.count));
        if (chunk.create)
            chunk.create(dims, mapType, info.stage, progress, map);
        progress->PopTask();
    }
    return map;
}

// Resets the texture detail even if another map has been loaded meanwhile, so the caller has to
// set it again for that map. The overlays go first, while the components still exist.
void MapDataDestroy(CMap* map)
{
    ASSERT(map);
    ModelSetTextureDetail(0);
    MapOverlaysRelease(map);
    DestroyKinds(map, s_mapTypeInfo[map->type], s_mapTypeInfo[map->type].count);
    delete map;
}

// Appends to `outBuffer` and does not clear it. Maps of the edit type can be converted to Raw
// only.
bool MapDataConvert(const char16_t* fileName, unsigned srcBytes, const void* srcData,
                    unsigned mapType, unsigned targetStage, Progress* progress,
                    TArray<uint8_t>* outBuffer, MapRenameProc renameProc, void* renameParam)
{
    ASSERT(fileName && srcData && outBuffer);
    ASSERT_MSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    ASSERT_MSG(targetStage < MAP_STAGES, "mapStage < MAP_STAGES");
    ASSERT_MSG(mapType != MAP_TYPE_EDIT || targetStage == MAP_STAGE_RAW,
               "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    outBuffer->SetGrowStep(0x20000);
    if (!ValidRiffType(srcBytes, srcData, fileName))
        return false;
    Progress local;
    if (!progress) {
        local.Init(nullptr, nullptr);
        progress = &local;
    }
    // Held for the whole conversion. The mutex is not recursive, so `renameProc` must not start
    // another conversion on the same thread.
    std::lock_guard<std::mutex> hold(s_convertLock);
    return Convert(fileName, srcBytes, srcData, mapType, targetStage, progress, outBuffer,
                   renameProc, renameParam);
}

bool MapRebloatFile(uint32_t fileId, unsigned mapType, unsigned srcBytes, const void* srcData,
                    TArray<uint8_t>* outBuffer, Progress* progress)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    // The conversion appends, and the whole buffer is written to the file below, so leftovers have
    // to go first.
    outBuffer->SetCount(0);
    if (!MapDataConvert(name, srcBytes, srcData, mapType, MAP_STAGE_BLOAT, progress, outBuffer,
                        nullptr, nullptr))
        return false;
    unsigned error;
    // Opened for writing only once the conversion has succeeded; a damaged source therefore leaves
    // the stored stream as it was.
    HFile file = FileOpenStream(nullptr, fileId, 1, FILE_OPEN_WRITE, &error);
    if (!file) {
        if (!EventContextIsPlayback()) {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            LogMsgW(2, u"Map '%s' could not be opened for writing",
                    FileGetDisplayName(name, display));
        }
        return false;
    }
    FileWrite(file, outBuffer->Ptr(), outBuffer->Count());
    HandleClose(file);
    return true;
}

// A valid name has 1 to MAP_PATH_MAX_CHARS characters. The scan stops one past the limit, so a
// longer name reports the limit plus one, whatever its real length, and is refused.
bool MapPathValidateName(const char16_t* name, unsigned* outLength)
{
    unsigned length = 0;
    while (length <= MAP_PATH_MAX_CHARS && name[length])
        ++length;
    if (outLength)
        *outLength = length;
    return length >= 1 && length <= MAP_PATH_MAX_CHARS;
}

// Appends the names, each with its terminator, to what the list already holds, but leaves the
// closing empty name to the caller.
bool MapPathRead(unsigned dataBytes, const void* data, TArray<char16_t>* names)
{
    ASSERT(data && names);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Four bytes of signature and one of version come before the names.
    if (dataBytes < 5) {
        LogMsg(2, "MapPath: Invalid size");
        return false;
    }
    uint32_t signature = MsGetU32(p);
    // The older signature is still read, though MapPathWrite does not produce it.
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogMsg(2, "MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE,
               signature);
        return false;
    }
    if (p[4] != MAP_PATH_VERSION) {
        LogMsg(2, "MapPath: Invalid version (found %u, expected %u)", unsigned(p[4]),
               unsigned(MAP_PATH_VERSION));
        return false;
    }
    // The names are unaligned UTF-16: widen them into a scratch list first.
    unsigned chars = (dataBytes - 5) / 2;
    // The division above rounds down: 12 bytes leave 7 after the header, which make 3 characters,
    // and the odd byte is ignored.
    TArray<char16_t> text;
    text.SetCount(chars);
    for (unsigned i = 0; i < chars; ++i)
        text[i] = MsGetU16(p + 5 + 2 * i);
    // Remembers the length on entry, so that one bad name takes back the names appended before it
    // and the caller's list is as it was.
    unsigned entry = names->Count();
    const char16_t* cursor = text.Ptr();
    const char16_t* end = text.Term();
    while (const char16_t* name = StrListNext(&cursor, end)) {
        unsigned length;
        if (!MapPathValidateName(name, &length)) {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            char16_t shortName[MAP_PATH_MAX_CHARS + 1];
            // The name may be longer than the limit, so it is cut to fit the buffer before it is
            // logged.
            StrCopy(shortName, name, MAP_PATH_MAX_CHARS + 1);
            LogMsgW(2, u"MapPath: Invalid filename '%s'", FileGetDisplayName(shortName, display));
            names->SetCount(entry);
            return false;
        }
        names->Append(name, length + 1);
    }
    return true;
}

// Writes the form MapPathRead expects: the name "ab" takes 5 bytes of header and 6 for its
// characters and terminator, 11 in all. The empty name that ends the input is not written;
// ReadDependencies adds it again after reading.
void MapPathWrite(const char16_t* names, TArray<uint8_t>* buffer)
{
    ASSERT_MSG(names, "filenames");
    ASSERT_MSG(buffer, "buffer");
    MsPutU32(buffer, MAP_PATH_SIGNATURE);
    MsPutU8(buffer, MAP_PATH_VERSION);
    for (const char16_t* name = names; *name;) {
        unsigned length;
        ASSERT_MSG(MapPathValidateName(name, &length), "pathValid");
        for (unsigned i = 0; i <= length; ++i)
            MsPutU16(buffer, name[i]);
        name += length + 1;
    }
}
