/*
 * Loads the composite data file into one module static set of tables and answers lookups on it.
 * CompositeStartup goes through CompositeDataLoad to CompositeDataParse, which fills a local set
 * and then moves it into place, so lookups meet either a complete set or an empty one. Item rows
 * are found by composite id, id lists by race, profession and type. The row and list pointers
 * handed out point into these tables and go stale at the next load, parse or clear.
 */
#include "game/composite/compositedata.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "game/const/programmer/constchar.h"

#include <cstring>

namespace {

const uint32_t COMPOSITE_FILE_ID_RESERVED_BIT = 0x80000000u;

// Slots whose files have a half-size version at file id + 1.
const uint8_t s_fileFlags[COMPOSITE_FILE_SLOTS] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

// The type lists of one set: count and start into the id pool.
struct CompositeTypeLists
{
    uint16_t count[COMPOSITE_PROFESSIONS][COMPOSITE_TYPES];
    // Index of the list's first id in the shared pool; an index stays right while the pool grows
    // during parsing, where a pointer would not.
    uint32_t start[COMPOSITE_PROFESSIONS][COMPOSITE_TYPES];
};

struct CompositeTables
{
    // The composite id is the index here. Row 0 is read from the file like the others, but id 0
    // means no composite to the lookups.
    std::vector<CompositeDataItem> items;
    std::vector<CompositeTypeLists> types; // one per set
    std::vector<uint16_t> pool;
};

CompositeTables s_tables;

// Reads the file's bytes front to back; every read checks the room left.
class CCompositeReader
{
  public:
    CCompositeReader(const uint8_t* data, size_t bytes) : m_data(data), m_bytes(bytes) {}
    size_t Left() const { return m_bytes - m_at; }
    // A read that does not fit fails without moving the position. Zero bytes succeed before the
    // memcpy, since an empty id list may come with a null destination.
    bool Read(void* out, size_t bytes)
    {
        if (Left() < bytes)
            return false;
        if (!bytes)
            return true;
        std::memcpy(out, m_data + m_at, bytes);
        m_at += bytes;
        return true;
    }
    bool U16(uint16_t* value) { return Read(value, 2); }
    bool U32(uint32_t* value) { return Read(value, 4); }

  private:
    const uint8_t* m_data;
    size_t m_bytes;
    size_t m_at = 0;
};

// Layout: one byte with the set count; for each set, profession and type a 16-bit count followed
// by that many 16-bit ids; then item rows up to the end. A false return leaves the tables half
// filled, and the caller discards them.
bool CompositeParseInto(const uint8_t* data, size_t bytes, CompositeTables* tables)
{
    CCompositeReader reader(data, bytes);
    uint8_t sets;
    if (!reader.Read(&sets, 1))
        return false;
    tables->types.assign(sets, CompositeTypeLists{});
    for (CompositeTypeLists& lists : tables->types) {
        for (unsigned prof = 0; prof < COMPOSITE_PROFESSIONS; ++prof) {
            for (unsigned type = 0; type < COMPOSITE_TYPES; ++type) {
                uint16_t count;
                // Checking the room for the whole list first keeps a corrupt count from growing
                // the pool, and means the read into the pool below cannot fall short.
                if (!reader.U16(&count) || reader.Left() < size_t(count) * 2)
                    return false;
                lists.count[prof][type] = count;
                lists.start[prof][type] = uint32_t(tables->pool.size());
                const size_t at = tables->pool.size();
                tables->pool.resize(at + count);
                reader.Read(tables->pool.data() + at, size_t(count) * 2);
            }
        }
    }
    // A row is its word plus one file id for each slot bit set in it: slot bits 0x5 give file[0]
    // and file[2], 12 bytes in all, and the other slots stay 0. A row cut off among its file ids
    // fails the parse, while one to three bytes left at the end are ignored.
    while (reader.Left() >= 4) {
        CompositeDataItem item = {};
        reader.U32(&item.word);
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
            if ((item.word & (1u << slot)) && !reader.U32(&item.file[slot]))
                return false;
        tables->items.push_back(item);
    }
    return true;
}

unsigned CompositeRowType(const CompositeDataItem& item)
{
    return item.word >> COMPOSITE_ROW_TYPE_SHIFT;
}

// Appends the row's present files; a file id the archive cannot hold is
// logged and left out.
void CompositeAppendFiles(unsigned id, const CompositeDataItem& item, bool halfSize,
                          std::vector<uint32_t>* files)
{
    for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot) {
        const uint32_t file = item.file[slot];
        if (!file)
            continue;
        if (file & COMPOSITE_FILE_ID_RESERVED_BIT) {
            LOG_AT(2, "Composite %u has the reserved file id %#x in slot %u", id, file, slot);
            continue;
        }
        // For example, file 0x1234 in slot 1 becomes 0x1235 when half size is asked for; in slot
        // 0, which has no half-size version, it stays 0x1234.
        files->push_back(halfSize && s_fileFlags[slot] ? file + 1 : file);
    }
}

} // namespace

// Failure also replaces the old tables, with empty ones, so nothing of an earlier parse survives a
// bad file.
bool CompositeDataParse(const void* data, size_t bytes)
{
    CompositeTables tables;
    const bool ok = data && CompositeParseInto(static_cast<const uint8_t*>(data), bytes, &tables);
    if (!ok)
        tables = CompositeTables();
    s_tables = std::move(tables);
    return ok;
}

void CompositeDataClear()
{
    s_tables = CompositeTables();
}

// The tables are cleared before the open, so each failure leaves them empty. *reason is written
// only on failure and points to a string literal that needs no freeing.
bool CompositeDataLoad(uint32_t fileId, const char** reason)
{
    CompositeDataClear();
    unsigned error = 0;
    HFile file = FileHasDefaultArchive() ? FileOpenById(fileId, FILE_OPEN_READ, &error) : HFile();
    if (!file) {
        LogMsg(3, "Failed to open composite data file %#x (error %u)", fileId, error);
        if (reason)
            *reason = "Failed to open composite data file";
        return false;
    }
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    // An empty file counts as corrupt. The parse copies what it needs, so the buffer can be
    // released right after it.
    const bool ok = bytes && CompositeDataParse(data, bytes);
    FileRelease(file, data);
    HandleClose(file);
    if (ok)
        return true;
    LogMsg(3, "Failed to parse composite data file %#x (corrupt): deleted", fileId);
    FileArchiveDeleteFile(HArchive(), fileId);
    FileArchiveSetOption(HArchive(), true);
    if (reason)
        *reason = "Failed to parse composite data file (corrupt)";
    return false;
}

unsigned CompositeDataGetSetCount()
{
    return unsigned(s_tables.types.size());
}

// Gives a list of composite ids and its length. A race without a set, or a list that is still
// empty after the fallback, gives null with a count of 0.
const uint16_t* CompositeDataGetIds(unsigned type, unsigned race, unsigned profession,
                                    unsigned* count)
{
    ASSERT_MSG(count, "count");
    ASSERT_MSG(profession < COMPOSITE_PROFESSIONS, "profession < arrsize(s_type[0].count)");
    ASSERT_MSG(type < COMPOSITE_TYPES, "type < arrsize(s_type[0].count[0])");
    *count = 0;
    const unsigned sets = CompositeDataGetSetCount();
    if (race >= sets)
        return nullptr;
    // An empty list falls back to the set of the profession's chapter: chapter 3 reads set 2, or
    // set 0 if there are just two sets. Set 0 is sure to exist, as the race test above has already
    // returned when there are no sets.
    if (!s_tables.types[race].count[profession][type]) {
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        race = chapter ? chapter - 1 : 0;
        if (race >= sets)
            race = 0;
    }
    const CompositeTypeLists& lists = s_tables.types[race];
    *count = lists.count[profession][type];
    return *count ? s_tables.pool.data() + lists.start[profession][type] : nullptr;
}

// For ids known to be good: 0 or one past the table trips an assert. CompositeGetType and
// CompositeMatches take any id.
const CompositeDataItem* CompositeDataGetItem(unsigned id)
{
    ASSERT_MSG(id != 0, "id != 0");
    ASSERT_MSG(id < s_tables.items.size(), "id < s_items.Count()");
    return &s_tables.items[id];
}

// The count includes row 0, so a caller walking the rows as composites starts at 1.
const CompositeDataItem* CompositeDataGetItems(unsigned* count)
{
    ASSERT_MSG(count, "count");
    *count = unsigned(s_tables.items.size());
    return s_tables.items.data();
}

unsigned CompositeDataFileHasHalfSize(unsigned slot)
{
    ASSERT_MSG(slot < arrsize(s_fileFlags), "file < arrsize(s_fileFlags)");
    return s_fileFlags[slot] & 1;
}

void CompositeFileIdToName(uint32_t fileId, char16_t* name, unsigned length)
{
    ASSERT_MSG(fileId && !(fileId & COMPOSITE_FILE_ID_RESERVED_BIT), "fileId");
    ASSERT_MSG(name && length >= FILE_ID_NAME_CHARS, "length >= FILE_ID_MAX_PATH");
    FileIdToName(fileId, name);
}

// An unknown id gives COMPOSITE_TYPES, one past the last real type, which CompositeIsItem then
// rejects through its upper bound.
unsigned CompositeGetType(unsigned id)
{
    if (!id || id >= s_tables.items.size())
        return COMPOSITE_TYPES;
    return CompositeRowType(s_tables.items[id]);
}

bool CompositeIsItem(unsigned id)
{
    const unsigned type = CompositeGetType(id);
    return type >= COMPOSITE_TYPE_ITEM_FIRST && type < COMPOSITE_TYPES;
}

bool CompositeMatches(unsigned id, unsigned profession, unsigned type)
{
    // Tested here directly, so an unknown id is false even when the caller asks for type
    // COMPOSITE_TYPES.
    if (!id || id >= s_tables.items.size())
        return false;
    const uint32_t word = s_tables.items[id].word;
    return CompositeRowType(s_tables.items[id]) == type &&
           ((word >> COMPOSITE_ROW_PROFESSION_SHIFT) & COMPOSITE_ROW_PROFESSION_MASK) == profession;
}

// Appends the full-size files of the listed composites. Unknown ids are logged and skipped,
// non-item ones are logged but still added, and rows with the dev bit are left out silently. Files
// shared by several ids appear repeatedly.
void CompositeEnumFiles(unsigned count, const uint32_t* ids, std::vector<uint32_t>* files)
{
    ASSERT_MSG(files, "files");
    ASSERT_MSG(!count || ids, "ids");
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t id = ids[i];
        if (!id || id >= s_tables.items.size()) {
            LOG_AT(2, "Unknown composite %u requested for manifest", id);
            continue;
        }
        const CompositeDataItem& item = s_tables.items[id];
        if (CompositeRowType(item) < COMPOSITE_TYPE_ITEM_FIRST)
            LOG_AT(1, "Non-item composite %u requested for manifest", id);
        if (item.word & COMPOSITE_ROW_DEV)
            continue;
        CompositeAppendFiles(id, item, false, files);
    }
}

// Unlike CompositeEnumFiles, this takes the half-size id in place of the full-size one wherever
// the slot has it.
void CompositeEnumAllFiles(std::vector<uint32_t>* files)
{
    ASSERT_MSG(files, "files");
    for (size_t id = 1; id < s_tables.items.size(); ++id) {
        const CompositeDataItem& item = s_tables.items[id];
        if (!(item.word & COMPOSITE_ROW_DEV))
            CompositeAppendFiles(unsigned(id), item, true, files);
    }
}

bool CompositeStartup(const char** reason)
{
    return CompositeDataLoad(COMPOSITE_DATA_FILE_ID, reason);
}
