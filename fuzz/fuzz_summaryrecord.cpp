// Summary records of any version read by the codec; a record that reads
// written again reads back to the same record, and to the same bytes when
// it was written once more.
#include "fuzz/fuzzcommon.h"
#include "game/char/summaryrecord.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the end shows.
    std::vector<uint8_t> bytes(data, data + size);
    SummaryRecord record;
    bool upgraded = false;
    if (!SummaryRecordUnpack(unsigned(size), size ? bytes.data() : data, &record, &upgraded))
        return 0;
    FUZZ_CHECK(record.count <= SUMMARY_RECORD_MAX_ENTRIES);
    FUZZ_CHECK(record.kind < 16 && record.valueD < 32 && record.valueE < 65536);
    FUZZ_CHECK(record.flagG < 2 && record.valueH < 16 && record.flagI < 2);
    FUZZ_CHECK(upgraded == (size >= 2 && (data[0] | data[1] << 8) != SUMMARY_RECORD_VERSION));
    for (unsigned i = record.count; i < SUMMARY_RECORD_MAX_ENTRIES; ++i)
        FUZZ_CHECK(!record.first[i] && !record.second[i] && !record.third[i]);

    TArray<uint8_t> packed;
    SummaryRecordPack(record, &packed);
    SummaryRecord back;
    bool again = true;
    FUZZ_CHECK(SummaryRecordUnpack(packed.Count(), packed.Ptr(), &back, &again));
    FUZZ_CHECK(!again);
    FUZZ_CHECK(std::memcmp(&back, &record, sizeof record) == 0);
    TArray<uint8_t> repacked;
    SummaryRecordPack(back, &repacked);
    FUZZ_CHECK(repacked.Count() == packed.Count() &&
               std::memcmp(repacked.Ptr(), packed.Ptr(), packed.Count()) == 0);
    return 0;
}
