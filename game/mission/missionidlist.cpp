// The compact id lists of content manifests.
#include "game/mission/missioncontent.h"

#include "base/os/win32/exe/errassert.h"

#include <algorithm>
#include <cstring>

// Appends to what out already holds. The bytes, not the count, end the list, and the ids gather in
// a local vector so that a cut-off step leaves out untouched. The bytes 03 00, 0A 00 00 00, 00, FE
// 05 00 give 10, then 10 + 1 = 11, then 11 + 5 + 255 = 271.
bool MissionCliDecodeIdList(const uint8_t* data, size_t bytes, std::vector<uint32_t>* out)
{
    ASSERT_MSG(out, "out");
    if (!data || bytes < 2)
        return false;
    uint16_t count;
    std::memcpy(&count, data, 2);
    if (!count)
        return true;
    if (bytes < 6)
        return false;
    std::vector<uint32_t> ids;
    // The count only reserves room; a step takes at least one byte.
    ids.reserve(std::min<size_t>(count, bytes - 5));
    uint32_t id;
    std::memcpy(&id, data + 2, 4);
    ids.push_back(id);
    size_t at = 6;
    while (at < bytes) {
        const uint8_t step = data[at++];
        if (step < 254) {
            id += step + 1u;
        } else if (step == 254) {
            if (bytes - at < 2)
                return false;
            uint16_t delta;
            std::memcpy(&delta, data + at, 2);
            at += 2;
            id += delta + 255u;
        } else {
            if (bytes - at < 4)
                return false;
            uint32_t delta;
            std::memcpy(&delta, data + at, 4);
            at += 4;
            id += delta;
        }
        ids.push_back(id);
    }
    out->insert(out->end(), ids.begin(), ids.end());
    return true;
}
