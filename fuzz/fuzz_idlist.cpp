// The compact id lists of content manifests, as the game server sends them:
// any bytes decoded. A list that decodes holds at most one id per byte
// after the first id, and written again by the realm's writer it decodes to
// the same ids; a refused list leaves the output as it was.
#include "fuzz/fuzzcommon.h"
#include "game/mission/missioncontent.h"
#include "tools/content/contentidlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    std::vector<uint32_t> ids = {7};
    if (!MissionCliDecodeIdList(data, size, &ids)) {
        FUZZ_CHECK(ids.size() == 1 && ids[0] == 7);
        return 0;
    }
    ids.erase(ids.begin());
    FUZZ_CHECK(ids.size() <= (size > 6 ? size - 5 : 1));
    const std::string again = ContentIdListWrite(ids);
    std::vector<uint32_t> decoded;
    FUZZ_CHECK(MissionCliDecodeIdList(reinterpret_cast<const uint8_t*>(again.data()), again.size(),
                                      &decoded));
    FUZZ_CHECK(decoded == ids);
    return 0;
}
