/*
 * Packs each id after the first as its difference from the one before, in one, three or five
 * bytes.
 */
#include "tools/content/contentidlist.h"

namespace {

// Lowest byte first; bits beyond `bytes` are dropped.
void ContentIdListPut(std::string* out, uint32_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back(char((value >> (8 * i)) & 0xff));
}

} // namespace

std::string ContentIdListWrite(const std::vector<uint32_t>& ids)
{
    std::string out;
    ContentIdListPut(&out, uint32_t(ids.size()), 2);
    if (ids.empty())
        return out;
    ContentIdListPut(&out, ids[0], 4);
    for (size_t i = 1; i < ids.size(); ++i) {
        // Wraps, so 9 then 5 gives 0xFFFFFFFC and, like a repeat's 0, takes the five-byte form.
        const uint32_t step = ids[i] - ids[i - 1];
        if (step >= 1 && step <= 254) {
            // Step 254 becomes 253, leaving 254 and 255 as markers.
            ContentIdListPut(&out, step - 1, 1);
        } else if (step >= 255 && step - 255 <= 0xffff) {
            ContentIdListPut(&out, 254, 1);
            ContentIdListPut(&out, step - 255, 2);
        } else {
            ContentIdListPut(&out, 255, 1);
            ContentIdListPut(&out, step, 4);
        }
    }
    return out;
}
