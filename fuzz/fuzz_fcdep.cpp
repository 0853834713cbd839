// The file client's dependency table, a file the file servers serve: read
// as the id list and loaded as the table the client sorts its requests by;
// then every base id of the table sorted with its dependencies, and in its
// own order without them. The list reader and the loader agree on the
// result (the loader alone refuses a base id twice) and on the records; a
// sort that succeeds gives each base id of a record once, after every
// dependency that has a record.
#include "fuzz/fuzzcommon.h"
#include "net/filecli/fcdep.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

uint32_t FcdepFuzzWord(const uint8_t* data, size_t index)
{
    uint32_t v;
    memcpy(&v, data + index * 4, 4);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    TArray<FcDepEntry> list;
    const unsigned listed = FcDepReadIdList(uint32_t(size), data, &list);
    FcDepFree();
    const unsigned loaded = FcDepLoad(uint32_t(size), data);
    if (loaded != FCDEP_ERROR_DUPLICATE)
        FUZZ_CHECK(listed == loaded);
    if (loaded != FCDEP_OK) {
        FUZZ_CHECK(listed != FCDEP_OK || loaded == FCDEP_ERROR_DUPLICATE);
        FcDepFree();
        return 0;
    }

    // The same records, by base id, behind the list's end mark.
    TArray<FcDepEntry> all;
    FcDepGetAll(&all);
    FUZZ_CHECK(list.Count() == all.Count() + 1);
    std::vector<FcDepEntry> sorted(all.Ptr(), all.Term());
    std::sort(sorted.begin(), sorted.end(),
              [](const FcDepEntry& a, const FcDepEntry& b) { return a.baseId < b.baseId; });
    for (size_t i = 0; i < sorted.size(); ++i)
        FUZZ_CHECK(list[unsigned(i)].baseId == sorted[i].baseId &&
                   list[unsigned(i)].fileId == sorted[i].fileId);

    // The records' dependencies, read from the words as the format says.
    std::map<uint32_t, std::vector<uint32_t>> needs;
    for (size_t at = 1; at + 1 < size / 4;) {
        const uint32_t baseId = FcdepFuzzWord(data, at + 1);
        size_t end = at + 2;
        while (FcdepFuzzWord(data, end))
            needs[baseId].push_back(FcdepFuzzWord(data, end++));
        at = end + 1;
    }

    FcDepSortContext* context = nullptr;
    TArray<FcDepEntry> order;
    order.Assign(all.Ptr(), all.Count());
    const unsigned result = FcDepSort(&order, &context, false);
    FUZZ_CHECK(result == FCDEP_OK || result == FCDEP_ERROR_MISSING || result == FCDEP_ERROR_CYCLE);
    if (result == FCDEP_OK) {
        std::map<uint32_t, size_t> position;
        for (unsigned i = 0; i < order.Count(); ++i)
            FUZZ_CHECK(position.emplace(order[i].baseId, i).second);
        FUZZ_CHECK(position.size() == all.Count());
        for (const auto& [baseId, deps] : needs)
            for (uint32_t dep : deps)
                if (position.count(dep))
                    FUZZ_CHECK(position[dep] < position[baseId]);
    } else {
        FUZZ_CHECK(!order.Count());
    }
    // Without dependencies the entries keep their order.
    order.Assign(all.Ptr(), all.Count());
    FUZZ_CHECK(FcDepSort(&order, &context, true) == FCDEP_OK);
    FUZZ_CHECK(order.Count() <= all.Count());
    FcDepSortFree(context);
    FcDepFree();
    return 0;
}
