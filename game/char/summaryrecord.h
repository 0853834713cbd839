// The packed character summary record: the unpacked record, its current
// packed form (version 6, little-endian, 37 + 5 x count bytes) and the
// upgrade of the older forms (versions 3 to 5).
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

const unsigned SUMMARY_RECORD_VERSION = 6;
const unsigned SUMMARY_RECORD_OLDEST_VERSION = 3;
const unsigned SUMMARY_RECORD_MAX_ENTRIES = 5;
const unsigned SUMMARY_RECORD_HEADER_BYTES = 37;
const unsigned SUMMARY_RECORD_ENTRY_BYTES = 5;

struct SummaryRecord
{
    uint32_t id;                                 // the appearance word
    uint32_t kind;                               // 0..15: chapter
    uint32_t key[4];                             // location id
    uint32_t count;                              // 0..5
    uint32_t first[SUMMARY_RECORD_MAX_ENTRIES];  // item composite ids (16 bits)
    uint32_t second[SUMMARY_RECORD_MAX_ENTRIES]; // dyes (16 bits)
    uint32_t third[SUMMARY_RECORD_MAX_ENTRIES];  // flags (8 bits)
    uint32_t valueD;                             // 0..31: level
    uint32_t valueE;                             // 0..65535: map id
    uint32_t valueF;                             // map code
    uint32_t flagG;                              // pvp
    uint32_t valueH;                             // 0..15: secondary profession
    uint32_t flagI;                              // bit 14
};

// Writes version 6 into the buffer, resized to 37 + 5 x count bytes.
void SummaryRecordPack(const SummaryRecord& record, TArray<uint8_t>* buffer);
// Reads a packed record of versions 3 to 6, converting an older one step by
// step; false for fewer than 2 bytes, another version, a count above 5 or
// too few bytes. *upgraded is set when an older version was converted.
bool SummaryRecordUnpack(unsigned size, const void* data, SummaryRecord* record, bool* upgraded);
