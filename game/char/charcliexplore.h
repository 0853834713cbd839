// The per-account world-map records the game server sends: the explored
// cells of the world map, five per-map progress sets, map markers, title
// progress and title tracks, the faction bits and the content files the
// server asked for.
//
// UI messages: 0x1000008e cells explored; 0x1000008f {marker id} a marker
// changed; 0x100000c5 the progress sets changed; 0x100000c0 {map, byte} a
// map reached; 0x10000065 {index} a title's progress; 0x10000154 a faction
// bit.
#pragma once

#include <cstdint>
#include <vector>

// Limits of the server's values: an exploration header above the caps (or
// with a width that is no multiple of 32) is refused; a marker id, title
// index or map id at or above its limit is logged and dropped.
const uint32_t CHAR_MAP_INIT_BYTES_MAX = 1u << 20;
const uint32_t CHAR_MAP_CELLS_MAX = 1u << 24;
const uint32_t CHAR_MARKER_ID_LIMIT = 4096;
const uint32_t CHAR_TITLE_INDEX_LIMIT = 256;
const uint32_t CHAR_MAP_ID_LIMIT = 877;
// The most file ids the server may ask for.
const unsigned CHAR_FILE_REQUESTS_MAX = 4096;

const unsigned CHAR_PROGRESS_SETS = 5;

// UI messages of the explored cells, the markers and the progress sets.
const uint32_t CHAR_UI_MSG_CELLS_EXPLORED = 0x1000008e;   // no record
const uint32_t CHAR_UI_MSG_MARKER_CHANGED = 0x1000008f;   // {marker id}
const uint32_t CHAR_UI_MSG_MAP_REACHED = 0x100000c0;      // {map, byte}
const uint32_t CHAR_UI_MSG_PROGRESS_CHANGED = 0x100000c5; // no record

// UI messages: a title's progress changed (msg: const uint32_t* title
// index), a faction bit was set (msg: const CharCliFactionUi*).
const uint32_t CHAR_UI_MSG_TITLE_PROGRESS = 0x10000065;
const uint32_t CHAR_UI_MSG_FACTION = 0x10000154;

// 0x10000154: a faction bit was set; one reward kind (4, a simple reward)
// with the message's two values.
struct CharCliFactionUi
{
    uint32_t zero;
    uint32_t count;
    const uint32_t* kinds;
    uint32_t values[2];
};

struct CharCliMapDims
{
    uint32_t x; // width in cells, a multiple of 32; 0 when there is no bitmap
    uint32_t y;
};

struct CharCliMarker
{
    uint32_t markerId; // 0: empty
    float x, y;
    uint32_t plane;
    uint32_t zero;
    uint32_t byteValue;
    uint32_t value1;
    uint32_t value2;
    const char16_t* name;
};

struct CharCliTitleProgress
{
    uint32_t values[8]; // values[1]: the progress value
    const char16_t* name;
    const char16_t* rankName; // null when none
};

struct CharCliTitleTrack
{
    uint32_t format; // bit 0: the rank in tenths
    uint32_t rank;
    const char16_t* name;
};

// The exploration bitmap: cell (x, y) is bit x + y * width, lowest bit of
// the first word first.
CharCliMapDims CharCliGetAccumMapDims();
const uint32_t* CharCliGetAccumMapBits(unsigned* wordCount = nullptr);

// 2 * the map's bit in set 0 + its bit in set 1 (visited), and the same of
// sets 2 and 3 (completed).
uint32_t CharCliMapTestVisited(uint32_t map);
uint32_t CharCliMapTestCompleted(uint32_t map);
const std::vector<uint32_t>& CharCliGetProgressBits(unsigned set);
const std::vector<uint32_t>& CharCliGetFactionBits();

// A marker by id: false with a zeroed record when empty or out of range.
bool CharCliMarkerGet(uint32_t markerId, CharCliMarker* out);
// The next marker from iter on (iter starts at 0); false at the end.
bool CharCliMarkerEnum(unsigned* iter, CharCliMarker* out);

// Titles: the count of each table, and a record by index (below its count).
unsigned CharCliTitleGetCount();
unsigned CharCliTitleGetEntryCount();
const CharCliTitleProgress* CharCliTitleGet(unsigned index);
const CharCliTitleTrack* CharCliTitleGetEntry(unsigned index);
const char16_t* CharCliTitleGetProgressName(unsigned index);
const char16_t* CharCliTitleGetRankName(unsigned index);
// The progress value of an index (0 when out of range).
uint32_t CharCliTitleGetProgress(unsigned index);
// The next index from iter on whose progress value is not 0, -1 when none.
int32_t CharCliTitleFindNext(unsigned iter);
// The track's coded name; with withRank the coded text of the name and its
// rank (string 11 for selector 0, else 10, then 33146).
const char16_t* CharCliTitleGetName(unsigned index, uint32_t selector, bool withRank);

// The fields of a title's progress values: flags (bit 0 points-based, no
// tiers shown; bits 0-1 the kind), points, the current tier entry, the
// points at which it began, the next tier entry, the next tier's threshold
// (CHAR_TITLE_MAXED when there is none), the lowest tier entry that may be
// displayed and the text id of the points' label (0: the usual one).
enum : unsigned
{
    CHAR_TITLE_FIELD_FLAGS = 0,
    CHAR_TITLE_FIELD_POINTS = 1,
    CHAR_TITLE_FIELD_TIER = 2,
    CHAR_TITLE_FIELD_TIER_START = 3,
    CHAR_TITLE_FIELD_NEXT_TIER = 4,
    CHAR_TITLE_FIELD_THRESHOLD = 5,
    CHAR_TITLE_FIELD_MIN_TIER = 6,
    CHAR_TITLE_FIELD_LABEL = 7,
};
const uint32_t CHAR_TITLE_FLAG_POINTS = 0x1;
const uint32_t CHAR_TITLE_KIND_MASK = 0x3;
const uint32_t CHAR_TITLE_MAXED = 0xFFFFFFFF;
// Whether the server sent the title's progress.
bool CharCliTitleHas(unsigned index);
// Asks the server to show the title with the player's name, or to show none.
void CharCliTitleDisplay(unsigned index);
void CharCliTitleHide();
// A number of the title's points as coded text, the text id its label wraps
// it in, and the text id of the next tier's line (the next tier's name and
// the points text of its threshold).
const char16_t* CharCliTitleGetPointsText(unsigned index, uint32_t points);
uint32_t CharCliTitleGetPointsLabel(unsigned index);
uint32_t CharCliTitleGetNextTierText(unsigned index);

// The file ids the server asked for, ascending.
const std::vector<uint32_t>& CharCliGetFileRequests();
