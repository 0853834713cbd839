// Character summaries: decoding, encoding and the change-only update.
#include "game/ui/uicharsummary.h"

#include "base/rtl/byteorder.h"
#include "base/rtl/rtlcore.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constchar.h"
#include "game/char/summaryrecord.h"
#include "game/const/constmission.h"

namespace {

// Turns a character summary into its packed bytes and back, and replaces a held summary only when
// the new values differ. Both directions go through a SummaryRecord whose fields are matched one
// by one to the summary's, so decoding and encoding must keep the same mapping. Bytes that cannot
// be unpacked reset the summary through UiCharSummaryInit, which shares the location reset below
// with the short byte forms. The summary belongs to the caller, and nothing is kept here between
// calls.
void UicharsummaryClearLocation(UiCharSummary* summary)
{
    summary->mapId = 0;
    summary->mapCode = UI_CHAR_SUMMARY_MAP_CODE_NONE;
    for (uint32_t& word : summary->locationId)
        word = 0;
}

// Whether a character standing on the map keeps its location in the summary.
bool UicharsummaryStoresLocation(uint32_t mapId)
{
    const TConstView<ConstMissionClientData> table = ConstMissionGetClientTable();
    // The range test comes before the lookup, because an id past the end of the table has no row
    // to read. Such ids count as stored, so only a row that carries the flag turns the location
    // off.
    if (mapId >= UI_CHAR_SUMMARY_MAP_ALWAYS || mapId >= table.count)
        return true;
    return !(table[mapId].flags & UI_CHAR_SUMMARY_MAP_NOT_STORED);
}

} // namespace

void UiCharSummaryInit(UiCharSummary* summary)
{
    ASSERT(summary);
    summary->appearance = 0;
    summary->chapter = 1;
    summary->items.SetCount(0);
    summary->level = 0;
    summary->secondaryProfession = 0;
    UicharsummaryClearLocation(summary);
}

void UiCharSummaryCopy(UiCharSummary* dst, const UiCharSummary& src)
{
    ASSERT(dst);
    // Stops a copy onto itself, which would hand Assign the array's own storage as its source.
    if (dst == &src)
        return;
    dst->appearance = src.appearance;
    dst->chapter = src.chapter;
    for (unsigned i = 0; i < 4; ++i)
        dst->locationId[i] = src.locationId[i];
    dst->items.Assign(src.items.Ptr(), src.items.Count());
    dst->level = src.level;
    dst->mapId = src.mapId;
    dst->mapCode = src.mapCode;
    dst->pvp = src.pvp;
    dst->secondaryProfession = src.secondaryProfession;
    dst->flag14 = src.flag14;
}

bool UiCharSummaryDecode(UiCharSummary* summary, unsigned length, const void* bytes, bool* invalid)
{
    ASSERT(summary);
    if (invalid)
        *invalid = false;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The short forms carry the appearance alone.
    if (p && (length == 8 || (length == 1 && p[0] == 0))) {
        // Eight bytes give the appearance from the first four, low byte first: 78 56 34 12 reads
        // as 0x12345678. A single zero byte means appearance 0; a single byte of another value
        // goes on to the record decoder.
        summary->appearance = length == 8 ? ByteLoadLe32(p) : 0;
        UicharsummaryClearLocation(summary);
        return true;
    }
    SummaryRecord record;
    bool upgraded = false;
    if (!SummaryRecordUnpack(length, bytes, &record, &upgraded)) {
        UiCharSummaryInit(summary);
        return false;
    }
    // Set only for a record that did unpack but was upgraded on the way. A failed unpack returns
    // false above with invalid still false, so the two results have to be read separately.
    if (invalid)
        *invalid = upgraded;
    summary->appearance = record.id;
    summary->chapter = record.kind;
    for (unsigned i = 0; i < 4; ++i)
        summary->locationId[i] = record.key[i];
    summary->items.SetCount(record.count);
    for (unsigned i = 0; i < record.count; ++i)
        summary->items[i] = {record.first[i], record.second[i], record.third[i]};
    summary->level = record.valueD;
    summary->mapId = record.valueE;
    summary->mapCode = record.valueF;
    summary->pvp = record.flagG;
    summary->secondaryProfession = record.valueH;
    summary->flag14 = record.flagI;
    return true;
}

void UiCharSummaryEncode(const UiCharSummary& summary, TArray<uint8_t>* bytes)
{
    ASSERT(bytes);
    SummaryRecord record = {};
    record.id = summary.appearance;
    record.kind = summary.chapter;
    for (unsigned i = 0; i < 4; ++i)
        record.key[i] = summary.locationId[i];
    // Items beyond the record's limit are dropped from the end; the first ones keep their order.
    record.count = summary.items.Count() < SUMMARY_RECORD_MAX_ENTRIES ? summary.items.Count()
                                                                      : SUMMARY_RECORD_MAX_ENTRIES;
    for (unsigned i = 0; i < record.count; ++i) {
        record.first[i] = summary.items[i].compositeId;
        record.second[i] = summary.items[i].dye;
        record.third[i] = summary.items[i].flags;
    }
    record.valueD = summary.level;
    record.valueE = summary.mapId;
    record.valueF = summary.mapCode;
    record.flagG = summary.pvp;
    record.valueH = summary.secondaryProfession;
    record.flagI = summary.flag14;
    SummaryRecordPack(record, bytes);
}

// Compares everything before writing anything, and returns true only when it has written. A
// location that is not to be stored is neither compared nor written, so a move onto such a map
// alone returns false and the earlier location stays.
bool UiCharSummaryUpdate(UiCharSummary* summary, uint32_t pvp, bool locationValid, uint32_t mapId,
                         uint32_t mapCode, const uint32_t locationId[4], uint32_t appearance,
                         uint32_t chapter, unsigned count, const uint32_t* itemIds,
                         const uint32_t* dyes, const uint32_t* flags, uint32_t secondaryProfession,
                         uint32_t level, uint32_t flag14)
{
    ASSERT(summary);
    ASSERT_MSG(count <= UI_CHAR_SUMMARY_ITEMS, "count <= UI_CHAR_SUMMARY_ITEMS");
    ASSERT_MSG(!count || (itemIds && dyes && flags), "!count || (itemIds && dyes && flags)");
    // A PvP character of the first chapter is kept without a chapter.
    if (pvp && chapter == 1)
        chapter = 0;
    const bool storeLocation = locationValid && UicharsummaryStoresLocation(mapId);
    bool same = summary->pvp == pvp && summary->appearance == appearance &&
                summary->chapter == chapter &&
                summary->secondaryProfession == secondaryProfession && summary->level == level &&
                summary->flag14 == flag14 && summary->items.Count() == count;
    // The counts were compared above, so items[i] exists for each index reached; the loop ends at
    // the first mismatch.
    for (unsigned i = 0; same && i < count; ++i) {
        const UiCharSummaryItem& item = summary->items[i];
        same = item.compositeId == itemIds[i] && item.dye == dyes[i] && item.flags == flags[i];
    }
    if (same && storeLocation) {
        same = summary->mapId == mapId && summary->mapCode == mapCode;
        // A null locationId reads as four zero words here and in the write below. If the two
        // treated it differently, an unchanged null location would look new on each call.
        for (unsigned i = 0; same && i < 4; ++i)
            same = summary->locationId[i] == (locationId ? locationId[i] : 0);
    }
    if (same)
        return false;
    summary->pvp = pvp;
    summary->appearance = appearance;
    summary->chapter = chapter;
    summary->secondaryProfession = secondaryProfession;
    summary->level = level;
    summary->flag14 = flag14;
    summary->items.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        summary->items[i] = {itemIds[i], dyes[i], flags[i]};
    if (storeLocation) {
        summary->mapId = mapId;
        summary->mapCode = mapCode;
        for (unsigned i = 0; i < 4; ++i)
            summary->locationId[i] = locationId ? locationId[i] : 0;
    }
    return true;
}

bool UiCharSummaryHasLocationId(const UiCharSummary& summary)
{
    for (uint32_t word : summary.locationId) {
        if (word)
            return true;
    }
    return false;
}

uint32_t UiCharSummaryGetProfession(const UiCharSummary& summary)
{
    return CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, summary.appearance);
}

// An index at or past the count returns false and gives zeroes, so the outputs are written either
// way. Each output pointer may be null.
bool UiCharSummaryGetItem(const TArray<UiCharSummaryItem>& items, unsigned index,
                          uint32_t* compositeId, uint32_t* color, uint32_t* flags)
{
    const bool found = index < items.Count();
    const UiCharSummaryItem item = found ? items[index] : UiCharSummaryItem{0, 0, 0};
    if (compositeId)
        *compositeId = item.compositeId;
    if (color)
        *color = item.dye;
    if (flags)
        *flags = item.flags;
    return found;
}
