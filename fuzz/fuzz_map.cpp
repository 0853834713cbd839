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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size || size > (1u << 20))
        return 0;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(MAP_FUZZ_FILE_ID, name);

    if (CMap* map = MapDataLoad(MAP_TYPE_CLIENT, name, 0, unsigned(size), data, nullptr))
        MapDataDestroy(map);

    TArray<uint8_t> out;
    if (MapDataConvert(name, unsigned(size), data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out,
                       nullptr, nullptr)) {
        CMap* map = MapDataLoad(MAP_TYPE_CLIENT, name, 0, out.Count(), out.Ptr(), nullptr);
        FUZZ_CHECK(map);
        if (map)
            MapDataDestroy(map);
    }
    return 0;
}
