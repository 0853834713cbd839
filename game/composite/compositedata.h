// The composite data file: which files (geometry, textures, masks) make up
// each face, hair style, body part, skeleton, emblem and composite item, for
// each sex, and which composites of each type exist for each race and
// profession. Loaded once at client start from archive file 13290; a
// composite id is a row of the file.
//
// Layout (little-endian, no header, no padding):
//   byte N: the number of sets (races);
//   for each set, each of the 11 professions, each of the 20 types: uint16
//     n, then n uint16 composite ids;
//   rows to the end of the file: uint32 word, then one uint32 file id for
//     every set bit of word bits 0 to 10, lowest first. Fewer than 4 bytes
//     after the last row are ignored.
// Row word: bits 0-10 the present file slots, 0x800 recolour the second
// texture without a mask, 0x4000 overlay, 0x20000 development only, bits
// 18-21 an item's profession, bits 22-31 the type (14 and up: items).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

const uint32_t COMPOSITE_DATA_FILE_ID = 13290;
const unsigned COMPOSITE_TYPES = 20;
const unsigned COMPOSITE_PROFESSIONS = 11;
const unsigned COMPOSITE_FILE_SLOTS = 11;
const unsigned COMPOSITE_TYPE_ITEM_FIRST = 14; // types from here on are items

// Row word bits.
const uint32_t COMPOSITE_ROW_SLOT_MASK = 0x7ff;
const uint32_t COMPOSITE_ROW_RECOLOR = 0x800;
const uint32_t COMPOSITE_ROW_OVERLAY = 0x4000;
const uint32_t COMPOSITE_ROW_DEV = 0x20000;
const unsigned COMPOSITE_ROW_PROFESSION_SHIFT = 18;
const uint32_t COMPOSITE_ROW_PROFESSION_MASK = 0xf;
const unsigned COMPOSITE_ROW_TYPE_SHIFT = 22;

// File slots: 0 geometry (sex 0); 1 armour texture, 2 armour dye mask, 3
// skin texture, 4 skin mask (sex 0); 5 geometry and 6 to 9 as 1 to 4 (sex
// 1); 10 geometry of both sexes (items). Slots 1-4 and 6-9 have a half-size
// version at file id + 1.
struct CompositeDataItem
{
    uint32_t word;
    uint32_t file[COMPOSITE_FILE_SLOTS]; // 0 for absent slots
};

// Loads the file of an archive file id, replacing what was loaded. A file
// that cannot be opened, or does not parse, leaves nothing loaded and
// answers false with the reason; a corrupt file is also deleted from the
// archive (written out at once), so that it is fetched again at the next
// start.
bool CompositeDataLoad(uint32_t fileId, const char** reason);
// Parses the file's bytes into the tables, replacing what was loaded; on
// failure nothing stays loaded.
bool CompositeDataParse(const void* data, size_t bytes);
// Frees the tables.
void CompositeDataClear();

// The number of sets (races) of the loaded file.
unsigned CompositeDataGetSetCount();
// The composite ids of a type for a race and profession, falling back to
// the race of the profession's chapter when the race's list is empty; null
// with count 0 when there are none or the race is unknown.
const uint16_t* CompositeDataGetIds(unsigned type, unsigned race, unsigned profession,
                                    unsigned* count);
// The row of a composite id (non-zero, below the row count).
const CompositeDataItem* CompositeDataGetItem(unsigned id);
// All rows (row 0 included) and their count.
const CompositeDataItem* CompositeDataGetItems(unsigned* count);
// 1 when the slot's files have a half-size version at file id + 1.
unsigned CompositeDataFileHasHalfSize(unsigned slot);
// The archive name of a file id (length at least FILE_ID_NAME_CHARS).
void CompositeFileIdToName(uint32_t fileId, char16_t* name, unsigned length);

// The type of a composite; COMPOSITE_TYPES for 0 or an id beyond the rows.
unsigned CompositeGetType(unsigned id);
// A known composite of an item type; false for 0.
bool CompositeIsItem(unsigned id);
// A known composite of that type whose profession bits are those given.
bool CompositeMatches(unsigned id, unsigned profession, unsigned type);
// Appends the file ids of the composites (a manifest's list). Ids that are
// 0 or beyond the rows are logged and skipped; development rows are
// skipped.
void CompositeEnumFiles(unsigned count, const uint32_t* ids, std::vector<uint32_t>* files);
// Appends the files of every composite but the development ones, the
// half-size version where a slot has one.
void CompositeEnumAllFiles(std::vector<uint32_t>* files);

// Client start: loads archive file 13290. False with the reason when the
// file is missing or corrupt.
bool CompositeStartup(const char** reason);
