// The packed character summary record, current version only.
#include "game/char/summaryrecord.h"

#include "base/rtl/byteorder.h"
#include "base/rtl/rtlcore.h"

#include <cstring>

void SummaryRecordPack(const SummaryRecord& record, TArray<uint8_t>* buffer)
{
    ASSERT(buffer);
    ASSERT_MSG(record.count <= SUMMARY_RECORD_MAX_ENTRIES, "record.count <= 5");
    buffer->SetCount(SUMMARY_RECORD_HEADER_BYTES + SUMMARY_RECORD_ENTRY_BYTES * record.count);
    uint8_t* p = buffer->Ptr();
    ByteStoreLe16(p + 0, SUMMARY_RECORD_VERSION);
    ByteStoreLe16(p + 2, record.valueE);
    ByteStoreLe32(p + 4, record.valueF);
    ByteStoreLe32(p + 8, record.id);
    for (unsigned i = 0; i < 4; ++i)
        ByteStoreLe32(p + 12 + 4 * i, record.key[i]);
    const uint32_t bits = (record.kind & 0xf) | ((record.valueD & 0x1f) << 4) |
                          ((record.flagG & 1) << 9) | ((record.valueH & 0xf) << 10) |
                          ((record.flagI & 1) << 14);
    ByteStoreLe32(p + 28, bits);
    p[32] = uint8_t(record.count);
    ByteStoreLe32(p + 33, 0);
    for (unsigned i = 0; i < record.count; ++i) {
        uint8_t* e = p + SUMMARY_RECORD_HEADER_BYTES + SUMMARY_RECORD_ENTRY_BYTES * i;
        ByteStoreLe16(e, record.first[i]);
        ByteStoreLe16(e + 2, record.second[i]);
        e[4] = uint8_t(record.third[i]);
    }
}

bool SummaryRecordUnpack(unsigned size, const void* data, SummaryRecord* record, bool* upgraded)
{
    ASSERT(record);
    if (upgraded)
        *upgraded = false;
    if (size < 2 || !data)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Older versions are converted by the full codec; this form reads the
    // current one only.
    if (ByteLoadLe16(p) != SUMMARY_RECORD_VERSION)
        return false;
    std::memset(record, 0, sizeof *record);
    if (size < SUMMARY_RECORD_HEADER_BYTES)
        return false;
    const unsigned count = p[32];
    if (count > SUMMARY_RECORD_MAX_ENTRIES ||
        size < SUMMARY_RECORD_HEADER_BYTES + SUMMARY_RECORD_ENTRY_BYTES * count)
        return false;
    record->valueE = ByteLoadLe16(p + 2);
    record->valueF = ByteLoadLe32(p + 4);
    record->id = ByteLoadLe32(p + 8);
    for (unsigned i = 0; i < 4; ++i)
        record->key[i] = ByteLoadLe32(p + 12 + 4 * i);
    const uint32_t bits = ByteLoadLe32(p + 28);
    record->kind = bits & 0xf;
    record->valueD = (bits >> 4) & 0x1f;
    record->flagG = (bits >> 9) & 1;
    record->valueH = (bits >> 10) & 0xf;
    record->flagI = (bits >> 14) & 1;
    record->count = count;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = p + SUMMARY_RECORD_HEADER_BYTES + SUMMARY_RECORD_ENTRY_BYTES * i;
        record->first[i] = ByteLoadLe16(e);
        record->second[i] = ByteLoadLe16(e + 2);
        record->third[i] = e[4];
    }
    return true;
}
