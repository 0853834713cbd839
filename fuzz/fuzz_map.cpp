// Map files with their terrain: a file as it arrives (any stage) converted
// to the Bloated stage as a download is, and loaded as the client loads a
// map; the input itself is loaded too, as a stored file is. A conversion
// that succeeds gives a file the loader loads.
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapkind.h"
#include "fuzz/fuzzcommon.h"

#include <string>

namespace {

const uint32_t MAP_FUZZ_FILE_ID = 0x12345;

// Guard: the props partition asserts on a world rectangle wider or deeper
// than its 255 cells of 1,536 units, and converts larger sizes to unsigned
// with undefined behaviour; the parameters reader takes any finite
// rectangle (known/map-huge-rect).
const float MAP_FUZZ_GUARD_DIMS = 255.0f * 1536.0f;

bool HugeRect(const uint8_t* data, size_t size, const char16_t* name)
{
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(size), data);
    if (!riff)
        return false;
    bool huge = false;
    for (unsigned stage = 0; stage < MAP_STAGES; ++stage) {
        const uint32_t id = MapChunkId(MAP_KIND_PARAMS, MAP_CHUNK_DATA, stage);
        unsigned bytes = 0;
        const void* payload = RiffChunkLock(riff, id, &bytes);
        if (!payload)
            continue;
        MapParams params;
        if (MapParamsRead(bytes, payload, name, &params))
            huge |= !(params.x1 - params.x0 < MAP_FUZZ_GUARD_DIMS &&
                      params.y1 - params.y0 < MAP_FUZZ_GUARD_DIMS);
        RiffChunkUnlock(riff, id);
    }
    HandleClose(riff);
    return huge;
}

// Guard: the conversion copies the sections it has no step for (header,
// water, mission, environment, light, shore, sound, cube maps, visibility
// data, occluders) without checking them, so that a converted file may fail
// to load in one of them (known/map-unchecked-section). The loader names the
// failing chunk.
std::u16string s_loadErrors;

void CollectLog(int, const char16_t* text)
{
    s_loadErrors += text;
    s_loadErrors += u'\n';
}

bool FailedInCopiedSection()
{
    const unsigned copied[] = {MAP_KIND_HEADER,      MAP_KIND_WATER,   MAP_KIND_MISSION,
                               MAP_KIND_ENVIRONMENT, MAP_KIND_LIGHT,   MAP_KIND_SHORE,
                               MAP_KIND_SOUND,       MAP_KIND_CUBEMAP, MAP_KIND_VISDATA,
                               MAP_KIND_OCCLUDERS};
    for (unsigned kind : copied)
        if (s_loadErrors.find(u"chunk '" + std::u16string(MapGetKindName(kind)) + u" ") !=
            std::u16string::npos)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size || size > (1u << 20))
        return 0;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(MAP_FUZZ_FILE_ID, name);
    if (!FuzzStrict() && HugeRect(data, size, name))
        return 0;

    if (CMap* map = MapDataLoad(MAP_TYPE_CLIENT, name, 0, unsigned(size), data, nullptr))
        MapDataDestroy(map);

    TArray<uint8_t> out;
    if (MapDataConvert(name, unsigned(size), data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out,
                       nullptr, nullptr)) {
        s_loadErrors.clear();
        LogAddSink(CollectLog);
        CMap* map = MapDataLoad(MAP_TYPE_CLIENT, name, 0, out.Count(), out.Ptr(), nullptr);
        LogRemoveSink(CollectLog);
        FUZZ_CHECK(map || (!FuzzStrict() && FailedInCopiedSection()));
        if (map)
            MapDataDestroy(map);
    }
    return 0;
}
