// The packed character summary record: the writer of the current version
// and the reader of versions 3 to 6, which converts an older record one
// version at a time before reading it.
#include "game/char/summaryrecord.h"

#include "base/rtl/byteorder.h"
#include "base/rtl/rtlcore.h"

#include <cstring>
#include <vector>

namespace {

typedef std::vector<uint8_t> SummaryBytes;

// Entry sizes of versions 3 to 5 (first and second value).
const unsigned SUMMARY_OLD_ENTRY_BYTES = 4;
// Version 3: a dropped word at 12 moves the key to 16 and the entries to 33.
const unsigned SUMMARY_V3_ENTRIES_AT = 33;
// Bits 20 to 23 of the id: the profession field of the appearance word.
const unsigned SUMMARY_V3_KIND_SHIFT = 20;
const uint32_t SUMMARY_BITS_V4 = 0x3FFF; // bits 0 to 13
const uint32_t SUMMARY_BIT_FLAG_I = 1u << 14;

// The fixed head of versions 4 to 6 (up to the entries) with version and
// bit field replaced; the caller has checked the size.
SummaryBytes SummaryHead(const SummaryBytes& from, unsigned version, uint32_t bits)
{
    SummaryBytes to(from.begin(), from.begin() + SUMMARY_RECORD_HEADER_BYTES);
    ByteStoreLe16(to.data(), version);
    ByteStoreLe32(to.data() + 28, bits);
    return to;
}

// The old entries (4 bytes) at offset `at` of `from`, each widened to
// `width` bytes (4 or 5, the third value 0), appended to `to`.
void SummaryCopyEntries(const SummaryBytes& from, unsigned at, unsigned count, unsigned width,
                        SummaryBytes* to)
{
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = from.data() + at + SUMMARY_OLD_ENTRY_BYTES * i;
        to->insert(to->end(), e, e + SUMMARY_OLD_ENTRY_BYTES);
        to->resize(to->size() + width - SUMMARY_OLD_ENTRY_BYTES, 0);
    }
}

// The count of a version-4 or version-5 record, or -1 when the record is
// too short or counts too many entries.
int SummaryOldCount(const SummaryBytes& bytes)
{
    if (bytes.size() < SUMMARY_RECORD_HEADER_BYTES)
        return -1;
    const unsigned count = bytes[32];
    if (count > SUMMARY_RECORD_MAX_ENTRIES ||
        bytes.size() < SUMMARY_RECORD_HEADER_BYTES + SUMMARY_OLD_ENTRY_BYTES * count)
        return -1;
    return int(count);
}

bool SummaryUpgrade3To4(const SummaryBytes& from, SummaryBytes* to)
{
    if (from.size() < SUMMARY_RECORD_HEADER_BYTES || ByteLoadLe16(from.data()) != 3)
        return false;
    const unsigned count = from[32];
    if (count > SUMMARY_RECORD_MAX_ENTRIES ||
        from.size() < SUMMARY_V3_ENTRIES_AT + SUMMARY_OLD_ENTRY_BYTES * count)
        return false;
    to->assign(SUMMARY_RECORD_HEADER_BYTES, 0);
    uint8_t* p = to->data();
    ByteStoreLe16(p, 4);
    std::memcpy(p + 2, from.data() + 2, 10);   // value E, value F, id
    std::memcpy(p + 12, from.data() + 16, 16); // key
    const uint32_t profession = (ByteLoadLe32(from.data() + 8) >> SUMMARY_V3_KIND_SHIFT) & 0xF;
    ByteStoreLe32(p + 28, profession == 7 || profession == 8 ? 2 : 1);
    p[32] = uint8_t(count);
    SummaryCopyEntries(from, SUMMARY_V3_ENTRIES_AT, count, SUMMARY_OLD_ENTRY_BYTES, to);
    return true;
}

bool SummaryUpgrade4To5(const SummaryBytes& from, SummaryBytes* to)
{
    const int count = SummaryOldCount(from);
    if (count < 0 || ByteLoadLe16(from.data()) != 4)
        return false;
    const uint32_t bits = (ByteLoadLe32(from.data() + 28) & SUMMARY_BITS_V4) | SUMMARY_BIT_FLAG_I;
    *to = SummaryHead(from, 5, bits);
    SummaryCopyEntries(from, SUMMARY_RECORD_HEADER_BYTES, unsigned(count), SUMMARY_OLD_ENTRY_BYTES,
                       to);
    return true;
}

bool SummaryUpgrade5To6(const SummaryBytes& from, SummaryBytes* to)
{
    const int count = SummaryOldCount(from);
    if (count < 0 || ByteLoadLe16(from.data()) != 5)
        return false;
    *to = SummaryHead(from, 6, ByteLoadLe32(from.data() + 28));
    SummaryCopyEntries(from, SUMMARY_RECORD_HEADER_BYTES, unsigned(count),
                       SUMMARY_RECORD_ENTRY_BYTES, to);
    return true;
}

bool (*const s_summaryUpgrades[])(const SummaryBytes&, SummaryBytes*) = {
    SummaryUpgrade3To4, SummaryUpgrade4To5, SummaryUpgrade5To6};

} // namespace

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
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const unsigned version = ByteLoadLe16(bytes);
    if (version > SUMMARY_RECORD_VERSION || version < SUMMARY_RECORD_OLDEST_VERSION)
        return false;
    SummaryBytes current;
    if (version < SUMMARY_RECORD_VERSION) {
        current.assign(bytes, bytes + size);
        for (unsigned from = version; from < SUMMARY_RECORD_VERSION; ++from) {
            SummaryBytes next;
            if (!s_summaryUpgrades[from - SUMMARY_RECORD_OLDEST_VERSION](current, &next))
                return false;
            current.swap(next);
            if (upgraded)
                *upgraded = true;
        }
        bytes = current.data();
        size = unsigned(current.size());
    }
    std::memset(record, 0, sizeof *record);
    if (size < SUMMARY_RECORD_HEADER_BYTES)
        return false;
    const unsigned count = bytes[32];
    if (count > SUMMARY_RECORD_MAX_ENTRIES ||
        size < SUMMARY_RECORD_HEADER_BYTES + SUMMARY_RECORD_ENTRY_BYTES * count)
        return false;
    record->valueE = ByteLoadLe16(bytes + 2);
    record->valueF = ByteLoadLe32(bytes + 4);
    record->id = ByteLoadLe32(bytes + 8);
    for (unsigned i = 0; i < 4; ++i)
        record->key[i] = ByteLoadLe32(bytes + 12 + 4 * i);
    const uint32_t bits = ByteLoadLe32(bytes + 28);
    record->kind = bits & 0xf;
    record->valueD = (bits >> 4) & 0x1f;
    record->flagG = (bits >> 9) & 1;
    record->valueH = (bits >> 10) & 0xf;
    record->flagI = (bits >> 14) & 1;
    record->count = count;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = bytes + SUMMARY_RECORD_HEADER_BYTES + SUMMARY_RECORD_ENTRY_BYTES * i;
        record->first[i] = ByteLoadLe16(e);
        record->second[i] = ByteLoadLe16(e + 2);
        record->third[i] = e[4];
    }
    return true;
}
