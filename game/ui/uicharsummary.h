// Character summaries: the short description the log-in server keeps with
// each character (appearance, campaign, level, where it stands, PvP, up to
// five visible pieces of equipment), decoded for the pre-game screens and
// encoded for the upload when the current character changes.
#pragma once

#include "base/rtl/array.h"
#include "game/const/const.h"

#include <cstdint>

struct UiCharSummaryItem
{
    uint32_t compositeId;
    uint32_t dye;
    uint32_t flags;
};

const unsigned UI_CHAR_SUMMARY_ITEMS = 5;
const uint32_t UI_CHAR_SUMMARY_MAP_CODE_NONE = 0x6E657762; // "bwen"
// Maps from this id on are stored whatever their mission row says.
const uint32_t UI_CHAR_SUMMARY_MAP_ALWAYS = MISSIONS;
// A mission row flag: the location of a character there is not stored.
const uint32_t UI_CHAR_SUMMARY_MAP_NOT_STORED = 0x400;

struct UiCharSummary
{
    uint32_t appearance = 0;
    uint32_t chapter = 1;
    uint32_t locationId[4] = {};
    TArray<UiCharSummaryItem> items{21};
    uint32_t level = 0;
    uint32_t mapId = 0;
    uint32_t mapCode = UI_CHAR_SUMMARY_MAP_CODE_NONE;
    uint32_t pvp = 0;
    uint32_t secondaryProfession = 0;
    uint32_t flag14 = 0;
};

void UiCharSummaryInit(UiCharSummary* summary);
void UiCharSummaryCopy(UiCharSummary* dst, const UiCharSummary& src);
bool UiCharSummaryDecode(UiCharSummary* summary, unsigned length, const void* bytes, bool* invalid);
void UiCharSummaryEncode(const UiCharSummary& summary, TArray<uint8_t>* bytes);
bool UiCharSummaryUpdate(UiCharSummary* summary, uint32_t pvp, bool locationValid, uint32_t mapId,
                         uint32_t mapCode, const uint32_t locationId[4], uint32_t appearance,
                         uint32_t chapter, unsigned count, const uint32_t* itemIds,
                         const uint32_t* dyes, const uint32_t* flags, uint32_t secondaryProfession,
                         uint32_t level, uint32_t flag14);
bool UiCharSummaryHasLocationId(const UiCharSummary& summary);
uint32_t UiCharSummaryGetProfession(const UiCharSummary& summary);
bool UiCharSummaryGetItem(const TArray<UiCharSummaryItem>& items, unsigned index,
                          uint32_t* compositeId, uint32_t* color, uint32_t* flags);
