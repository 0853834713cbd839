// The world-map records: the exploration bitmap (received compressed in
// chunks after a header), the per-map progress sets, markers, title
// progress and tracks, faction bits and the file requests. Each server value
// that sizes a table is checked against its limit first; past it the
// message is logged and dropped.
#include "game/char/cli/charcliexploreint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charclitextint.h"
#include "game/char/cli/charmsg.h"

#include "game/download/dnapi.h"

#include "base/rtl/rtlcore.h"
#include "engine/text/text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Sets both the width of the name arrays inside the raw record structs and the limit given to the
// text reader, so a change here shifts every field that follows a name in those layouts.
const unsigned CHARCLIEXPLORE_NAME_CHARS = 8;
// With a width that is a multiple of 32, sixteen rows fill a whole number of words, so each band
// starts on a word boundary.
const unsigned CHARCLIEXPLORE_BAND_ROWS = 16;
const unsigned CHARCLIEXPLORE_CHUNK_WORDS = 64;
// Fixed room for each list in a record, whatever its count says; 32 words give 1024 bits per set.
const unsigned CHARCLIEXPLORE_SET_WORDS = 32;
const uint32_t CHARCLIEXPLORE_DOWNLOAD_FLAGS =
    DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPENDENCIES;
// The texts that lead a title with its rank, by the selector (0 or not).
const uint32_t CHARCLIEXPLORE_TEXT_LEAD_0 = 11;
const uint32_t CHARCLIEXPLORE_TEXT_LEAD_1 = 10;
const uint32_t CHARCLIEXPLORE_TEXT_TITLE_RANK = 33146;
const uint32_t CHARCLIEXPLORE_TEXT_NUMBER = 4;
// "%str1% points" and "Next: %str1% at %str2% points".
const uint32_t CHARCLIEXPLORE_TEXT_POINTS_LABEL = 32921;
const uint32_t CHARCLIEXPLORE_TEXT_NEXT_TIER = 32922;

// A slot of the marker table. A markerId of 0 in rec means the slot is empty; the text lives
// beside rec, whose own name pointer is filled in on the copy handed out.
struct CCharcliexploreMarker
{
    CharCliMarker rec = {};
    std::u16string name;
};

struct CCharcliexploreTitle
{
    CharCliTitleProgress rec = {};
    std::u16string name, rankName;
    // Tells a title the server has sent from a gap that resizing the table left below a higher
    // index.
    bool filled = false;
};

struct CCharcliexploreTrack
{
    CharCliTitleTrack rec = {};
    std::u16string name;
};

// The world-map records' state, beside the character client's context.
struct CCharcliexploreContext
{
    // Sized to the header's byte total at once, while accumMapInitOffset counts the bytes
    // received. Offset equal to size means that no transfer is running.
    std::vector<uint8_t> accumMapInitData;
    // Kept apart from mapDims so that the previous bitmap and its size stay usable together until
    // the new data is decoded.
    CharCliMapDims accumMapInitDims = {};
    size_t accumMapInitOffset = 0;
    CharCliMapDims mapDims = {};
    // One bit per cell, row after row: cell (x, y) is bit x + y * width, lowest bit of a word
    // first.
    std::vector<uint32_t> mapBits;
    // Sets 0 and 1 answer the visited test, 2 and 3 the completed test; set 4 collects the maps
    // announced by 0x98.
    std::vector<uint32_t> progressBits[CHAR_PROGRESS_SETS];
    std::vector<CCharcliexploreMarker> mapMarkers;
    std::vector<CCharcliexploreTitle> titleProgress;
    std::vector<CCharcliexploreTrack> titleTrack;
    std::vector<uint32_t> factionBits;
    // Sorted ascending without duplicates, which the binary search in CharCliOnFileRequest depends
    // on.
    std::vector<uint32_t> fileRequestList;
};

// The getters below hand out references and pointers into this object, so a later message or a
// reset can change or invalidate what a caller still holds.
CCharcliexploreContext s_explore;

std::u16string CharcliexploreName(const char16_t* field)
{
    return CharCliTextField(field, CHARCLIEXPLORE_NAME_CHARS);
}

// Index 70 lands in word 2, bit 6. The set grows just for a bit being turned on; clearing past the
// end is a no-op, because CharcliexploreBit reads missing words as 0.
void CharcliexploreSetBit(std::vector<uint32_t>* bits, uint32_t index, bool on)
{
    if (bits->size() <= index / 32) {
        if (!on)
            return;
        bits->resize(index / 32 + 1);
    }
    if (on)
        (*bits)[index / 32] |= 1u << (index % 32);
    else
        (*bits)[index / 32] &= ~(1u << (index % 32));
}

uint32_t CharcliexploreBit(const std::vector<uint32_t>& bits, uint32_t index)
{
    return index / 32 < bits.size() ? (bits[index / 32] >> (index % 32)) & 1 : 0;
}

// Writes a run of bits into the words [*word, end) of the bitmap; a word is
// stored only once it is complete.
struct CCharcliexploreWriter
{
    // The writer borrows the bitmap, which must not be resized while a band is being written.
    uint32_t* bits;
    size_t word, end;
    uint32_t pending = 0;
    unsigned filled = 0;

    void Run(uint32_t length, bool one)
    {
        // Stopping at end drops the excess of an overlong run, so a bad band cannot spill into the
        // next one.
        while (length && word < end) {
            // A run is cut at word boundaries: with 30 bits filled, a run of 5 puts 2 bits in this
            // word and 3 in the next.
            const unsigned take = unsigned(std::min<uint32_t>(length, 32 - filled));
            // A full take needs its own case, since shifting a 32-bit value by 32 is undefined. It
            // occurs just when filled is 0, so the outer shift is then 0 too.
            if (one)
                pending |= (take == 32 ? ~0u : ((1u << take) - 1)) << filled;
            filled += take;
            length -= take;
            // A word left incomplete when the band's data ends is not stored and keeps the zeros
            // the bitmap was made with.
            if (filled == 32) {
                bits[word++] = pending;
                pending = 0;
                filled = 0;
            }
        }
    }
};

// Decodes the collected exploration data into the bitmap: bands of 16 rows,
// each a 16-bit byte length and run-length codes of alternating 0 and 1
// runs.
void CharcliexploreDecode()
{
    CCharcliexploreContext& c = s_explore;
    c.mapDims = c.accumMapInitDims;
    // Starting from zeros leaves every cell that the data does not reach unexplored, so empty data
    // gives a blank map. The division is exact because the header handler refuses widths that are
    // not a multiple of 32.
    c.mapBits.assign(size_t(c.mapDims.x) * c.mapDims.y / 32, 0);
    const std::vector<uint8_t>& data = c.accumMapInitData;
    // For a map 64 cells wide this is 64 * 16 / 32 = 32 words.
    const size_t bandWords = size_t(c.mapDims.x) * CHARCLIEXPLORE_BAND_ROWS / 32;
    size_t at = 0;
    // Ends early when no full length field is left. Rows beyond the last whole band of 16 are not
    // decoded and stay 0.
    for (uint32_t band = 0; band < c.mapDims.y / CHARCLIEXPLORE_BAND_ROWS && data.size() - at >= 2;
         ++band) {
        // The length is stored low byte first and is cut to the bytes that remain, which keeps at
        // from passing the end and the unsigned subtraction in the loop condition from wrapping.
        const size_t length =
            std::min<size_t>(data[at] | (data[at + 1] << 8), data.size() - at - 2);
        at += 2;
        const size_t term = at + length;
        CCharcliexploreWriter writer = {c.mapBits.data(), band * bandWords, (band + 1) * bandWords};
        bool one = false;
        for (bool first = true; at < term; first = false, one = !one) {
            // The first run counts zeros and may be empty; later runs hold at least one cell, so
            // their code is the length less one. Bytes 5, 2 mean five zeros, then three ones.
            uint32_t run = first ? 0 : 1;
            while (at < term) {
                const uint8_t code = data[at++];
                run += code;
                // A byte of 255 carries on into the next one: 255, 10 adds 265 to the run.
                if (code < 255)
                    break;
            }
            writer.Run(run, one);
        }
        at = term;
    }
}

// Ends a transfer and gives its memory back. The emptied buffer also makes CharCliOnMapData refuse
// further chunks until a new header arrives; the decoded bitmap is left alone.
void CharcliexploreDropInit()
{
    s_explore.accumMapInitData.clear();
    s_explore.accumMapInitData.shrink_to_fit();
    s_explore.accumMapInitOffset = 0;
}

// Marks the cells [x, x + count) of row y.
void CharcliexploreMarkSpan(uint32_t x, uint32_t y, uint32_t count)
{
    // The caller must clip the span to the map: a span past the row's end would run on into the
    // next row.
    const CharCliMapDims& dims = s_explore.mapDims;
    ASSERT_MSG(x + count <= dims.x, "x + markSpanCount <= context->mapDims.x");
    ASSERT_MSG(y < dims.y, "y < context->mapDims.y");
    ASSERT_MSG(count, "markSpanCount");
    for (uint32_t i = 0; i < count; ++i)
        CharcliexploreSetBit(&s_explore.mapBits, (x + i) + y * dims.x, true);
}

// Null for id 0, for an id past the table and for an empty slot, whose stored markerId of 0 does
// not match.
CCharcliexploreMarker* CharcliexploreMarkerAt(uint32_t id)
{
    std::vector<CCharcliexploreMarker>& markers = s_explore.mapMarkers;
    return id && id < markers.size() && markers[id].rec.markerId == id ? &markers[id] : nullptr;
}

// Run this before a map id reaches CharcliexploreSetBit, which grows its set to fit the index; the
// limit is what bounds that growth.
bool CharcliexploreMapOk(uint32_t map, unsigned msgId)
{
    if (map < CHAR_MAP_ID_LIMIT)
        return true;
    CHAR_LOG_BAD("Character message 0x%x: map id %u at or above %u", msgId, map, CHAR_MAP_ID_LIMIT);
    return false;
}

bool CharcliexploreTitleOk(uint32_t index, unsigned msgId)
{
    if (index < CHAR_TITLE_INDEX_LIMIT)
        return true;
    CHAR_LOG_BAD("Character message 0x%x: title index %u at or above %u", msgId, index,
                 CHAR_TITLE_INDEX_LIMIT);
    return false;
}

// Replaces a bit set from a message's list {count of words, words}.
void CharcliexploreAssign(std::vector<uint32_t>* bits, const uint32_t* list)
{
    // The message layer holds the count to its definition's maximum.
    ASSERT_MSG(list[0] <= CHARCLIEXPLORE_SET_WORDS, "count <= 32");
    // The old set is replaced whole, so bits beyond a shorter new list read as 0 afterwards.
    bits->assign(list + 1, list + 1 + list[0]);
}

} // namespace

// Also empties the file request list, so a file asked for earlier can be requested again.
void CharCliExploreReset()
{
    s_explore = CCharcliexploreContext();
}

int CharCliOnMapHeader(const void* record, void*)
{
    struct
    {
        uint32_t msgId, bytes, width, height;
    } m;
    std::memcpy(&m, record, sizeof(m));
    // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 and pass the
    // limit.
    if (m.bytes > CHAR_MAP_INIT_BYTES_MAX || uint64_t(m.width) * m.height > CHAR_MAP_CELLS_MAX ||
        m.width % 32) {
        CHAR_LOG_BAD("Character message 0x8a: exploration of %u bytes for %u x %u cells refused",
                     m.bytes, m.width, m.height);
        // An earlier, half-received transfer goes too; otherwise the chunks that follow this
        // refused header would be appended to it.
        CharcliexploreDropInit();
        return 1;
    }
    s_explore.accumMapInitDims = {m.width, m.height};
    s_explore.accumMapInitData.resize(m.bytes);
    // A new header restarts the count, so it abandons a transfer that was still incomplete.
    s_explore.accumMapInitOffset = 0;
    // No chunk would come to complete an empty transfer, so the blank bitmap is made here.
    if (!m.bytes) {
        CharcliexploreDecode();
        CharcliexploreDropInit();
    }
    return 1;
}

int CharCliOnMapData(const void* record, void*)
{
    struct
    {
        uint32_t msgId, count;
        uint32_t words[CHARCLIEXPLORE_CHUNK_WORDS];
    } m;
    std::memcpy(&m, record, sizeof(m));
    CCharcliexploreContext& c = s_explore;
    // Also catches chunks after a finished or refused transfer, when offset and size are both 0.
    if (c.accumMapInitOffset >= c.accumMapInitData.size()) {
        CHAR_LOG_BAD("Character message 0x89: exploration data without a header");
        return 1;
    }
    // The message layer holds the count to its definition's maximum.
    ASSERT_MSG(m.count <= CHARCLIEXPLORE_CHUNK_WORDS, "count <= 64");
    // Chunks come in whole words but the total is in bytes: for 130 bytes, 33 words bring 132 and
    // the last 2 are cut off.
    const size_t bytes =
        std::min<size_t>(m.count * 4, c.accumMapInitData.size() - c.accumMapInitOffset);
    std::memcpy(c.accumMapInitData.data() + c.accumMapInitOffset, m.words, bytes);
    c.accumMapInitOffset += bytes;
    if (c.accumMapInitOffset == c.accumMapInitData.size()) {
        CharcliexploreDecode();
        CharcliexploreDropInit();
    }
    return 1;
}

int CharCliOnMapExplore(const void* record, void*)
{
    struct
    {
        uint32_t msgId, x, y;
    } m;
    std::memcpy(&m, record, sizeof(m));
    const CharCliMapDims dims = s_explore.mapDims;
    // Without a decoded bitmap there is nothing to mark, and the message is ignored without a log
    // entry.
    if (s_explore.mapBits.empty())
        return 1;
    if (m.x >= dims.x || m.y >= dims.y) {
        CHAR_LOG_BAD("Character message 0x8b: cell %u, %u outside %u x %u", m.x, m.y, dims.x,
                     dims.y);
        return 1;
    }
    // The cell and its neighbours are marked, clipped to the map. On a width of 64, x = 10 gives
    // cells 9 to 11, x = 0 gives 0 and 1, and x = 63 gives 62 and 63.
    const uint32_t x0 = m.x - std::min<uint32_t>(m.x, 1);
    const uint32_t count = std::min<uint32_t>(m.x + 2, dims.x) - x0;
    // On the top or bottom row the clipped neighbour is row y itself; marking it twice changes
    // nothing.
    CharcliexploreMarkSpan(x0, m.y - std::min<uint32_t>(m.y, 1), count);
    CharcliexploreMarkSpan(x0, m.y, count);
    CharcliexploreMarkSpan(x0, std::min(m.y + 1, dims.y - 1), count);
    CharCliBroadcast(CHAR_UI_MSG_CELLS_EXPLORED, nullptr, 0);
    return 1;
}

int CharCliOnMarker(const void* record, void*)
{
    uint32_t head[3];
    std::memcpy(head, record, sizeof(head));
    const uint32_t msgId = head[0], id = head[1];
    // 0x8c creates or replaces a marker and can grow the table; the other messages change a marker
    // that must already exist.
    if (msgId == 0x8c) {
        struct
        {
            uint32_t msgId, id;
            float x, y;
            uint32_t plane, byteValue, value1, value2;
            char16_t name[CHARCLIEXPLORE_NAME_CHARS];
        } m;
        std::memcpy(&m, record, sizeof(m));
        if (id >= CHAR_MARKER_ID_LIMIT) {
            CHAR_LOG_BAD("Character message 0x8c: marker id %u at or above %u", id,
                         CHAR_MARKER_ID_LIMIT);
            return 1;
        }
        if (s_explore.mapMarkers.size() <= id)
            s_explore.mapMarkers.resize(id + 1);
        CCharcliexploreMarker& marker = s_explore.mapMarkers[id];
        marker.name = CharcliexploreName(m.name);
        // The name pointer stays null here, since growing the table can move the strings;
        // CharCliMarkerGet sets it on the copy it returns.
        marker.rec = {id, m.x, m.y, m.plane, 0, m.byteValue, m.value1, m.value2, nullptr};
        CharCliBroadcastValue(CHAR_UI_MSG_MARKER_CHANGED, id);
        return 1;
    }
    CCharcliexploreMarker* marker = CharcliexploreMarkerAt(id);
    if (!marker)
        return 1;
    // Removal empties the slot without shrinking the table, because a marker's id is its index.
    // Views told of the change then get false from CharCliMarkerGet.
    if (msgId == 0x8d)
        *marker = CCharcliexploreMarker();
    else if (msgId == 0x8e)
        marker->rec.byteValue = head[2];
    else
        marker->rec.value2 = head[2];
    CharCliBroadcastValue(CHAR_UI_MSG_MARKER_CHANGED, id);
    return 1;
}

int CharCliOnProgressSets(const void* record, void*)
{
    uint32_t words[1 + CHAR_PROGRESS_SETS * (1 + CHARCLIEXPLORE_SET_WORDS)];
    std::memcpy(words, record, sizeof(words));
    std::vector<uint32_t> args;
    for (unsigned set = 0; set < CHAR_PROGRESS_SETS; ++set) {
        // Each list takes its count plus 32 words of room, so set n starts at word 1 + 33 * n even
        // when the lists before it are short.
        const uint32_t* list = words + 1 + set * (1 + CHARCLIEXPLORE_SET_WORDS);
        CharcliexploreAssign(&s_explore.progressBits[set], list);
        // The report takes each list as a byte length followed by its words: three words become
        // 12, w0, w1, w2.
        args.push_back(list[0] * 4);
        args.insert(args.end(), list + 1, list + 1 + list[0]);
    }
    CharCliStubReport(words[0], args.data(), unsigned(args.size()));
    CharCliBroadcast(CHAR_UI_MSG_PROGRESS_CHANGED, nullptr, 0);
    return 1;
}

int CharCliOnProgressBit(const void* record, void*)
{
    struct
    {
        uint32_t msgId, first, second;
    } m;
    std::memcpy(&m, record, sizeof(m));
    if (m.msgId == 0x98) {
        if (!CharcliexploreMapOk(m.first, m.msgId))
            return 1;
        CharcliexploreSetBit(&s_explore.progressBits[4], m.first, true);
        const uint32_t ui[2] = {m.first, m.second};
        CharCliBroadcast(CHAR_UI_MSG_MAP_REACHED, ui, sizeof(ui));
        return 1;
    }
    // 0x94 {flags, map}: bit 2 picks the pair, bits 0 and 1 its two sets.
    if (!CharcliexploreMapOk(m.second, m.msgId))
        return 1;
    // Flags 5 with map 40 pick sets 2 and 3, set bit 40 in set 2 and clear it in set 3, so
    // CharCliMapTestCompleted(40) gives 2.
    const unsigned pair = (m.first & 4) ? 2 : 0;
    CharcliexploreSetBit(&s_explore.progressBits[pair], m.second, (m.first & 1) != 0);
    CharcliexploreSetBit(&s_explore.progressBits[pair + 1], m.second, (m.first & 2) != 0);
    CharCliBroadcast(CHAR_UI_MSG_PROGRESS_CHANGED, nullptr, 0);
    return 1;
}

int CharCliOnTitle(const void* record, void*)
{
    uint32_t head[3];
    std::memcpy(head, record, sizeof(head));
    const uint32_t msgId = head[0], index = head[1];
    if (msgId == 0xf4) {
        // This update changes a title already received and does not grow the table, so the size
        // test stands in for the limit check below.
        if (index < s_explore.titleProgress.size() && s_explore.titleProgress[index].filled) {
            s_explore.titleProgress[index].rec.values[1] = head[2];
            CharCliBroadcastValue(CHAR_UI_MSG_TITLE_PROGRESS, index);
        }
        return 1;
    }
    if (!CharcliexploreTitleOk(index, msgId))
        return 1;
    if (msgId == 0xf2) {
        struct
        {
            uint32_t msgId, index, format, rank;
            char16_t name[CHARCLIEXPLORE_NAME_CHARS];
        } m;
        std::memcpy(&m, record, sizeof(m));
        // Tracks and progress are separate tables under the same index, and either can be shorter
        // than the other.
        if (s_explore.titleTrack.size() <= index)
            s_explore.titleTrack.resize(index + 1);
        CCharcliexploreTrack& track = s_explore.titleTrack[index];
        track.rec = {m.format, m.rank, nullptr};
        track.name = CharcliexploreName(m.name);
        return 1;
    }
    struct
    {
        uint32_t msgId, index, values[8];
        char16_t name[CHARCLIEXPLORE_NAME_CHARS];
        char16_t rankName[CHARCLIEXPLORE_NAME_CHARS];
    } m;
    std::memcpy(&m, record, sizeof(m));
    if (s_explore.titleProgress.size() <= index)
        s_explore.titleProgress.resize(index + 1);
    CCharcliexploreTitle& title = s_explore.titleProgress[index];
    std::copy(std::begin(m.values), std::end(m.values), title.rec.values);
    title.name = CharcliexploreName(m.name);
    title.rankName = CharcliexploreName(m.rankName);
    title.filled = true;
    CharCliBroadcastValue(CHAR_UI_MSG_TITLE_PROGRESS, index);
    return 1;
}

int CharCliOnFactionBits(const void* record, void*)
{
    uint32_t words[2 + CHARCLIEXPLORE_SET_WORDS];
    // The two messages differ in length, so just the id is read first; copying the long form for
    // 0xfa would read past its four words.
    std::memcpy(words, record, 4);
    if (words[0] == 0xf9) {
        std::memcpy(words, record, sizeof(words));
        CharcliexploreAssign(&s_explore.factionBits, words + 1);
        return 1;
    }
    // 0xfa {bit (16 bits), value, value}.
    std::memcpy(words, record, 4 * 4);
    CharcliexploreSetBit(&s_explore.factionBits, words[1], true);
    // Static, so the address placed in the broadcast does not point into this call's stack frame.
    static const uint32_t s_four = 4;
    const CharCliFactionUi ui = {0, 1, &s_four, {words[2], words[3]}};
    CharCliBroadcast(CHAR_UI_MSG_FACTION, &ui, sizeof(ui));
    return 1;
}

int CharCliOnFileRequest(const void* record, void*)
{
    uint32_t m[2];
    std::memcpy(m, record, sizeof(m));
    std::vector<uint32_t>& list = s_explore.fileRequestList;
    // One search gives both the duplicate test and the place that keeps the list sorted.
    auto it = std::lower_bound(list.begin(), list.end(), m[1]);
    if (it != list.end() && *it == m[1])
        return 1;
    // Tested after the duplicate check, so repeating a known file on a full list is not logged as
    // an error.
    if (list.size() >= CHAR_FILE_REQUESTS_MAX) {
        CHAR_LOG_BAD("Character message 0x69: more than %u file requests", CHAR_FILE_REQUESTS_MAX);
        return 1;
    }
    list.insert(it, m[1]);
    DownloadRequest(1, &m[1], CHARCLIEXPLORE_DOWNLOAD_FLAGS);
    return 1;
}

// Gives the size of the decoded bitmap, not that of a transfer still arriving; 0 x 0 until the
// first decode.
CharCliMapDims CharCliGetAccumMapDims()
{
    return s_explore.mapDims;
}

// The pointer is good until the next decode or reset. wordCount may be null; when it reports 0 the
// pointer must not be read.
const uint32_t* CharCliGetAccumMapBits(unsigned* wordCount)
{
    if (wordCount)
        *wordCount = unsigned(s_explore.mapBits.size());
    return s_explore.mapBits.data();
}

// Gives 0 to 3, with set 0 weighing 2 and set 1 weighing 1. This is the reverse of the flag bits
// in 0x94: flag 1 alone reads back as 2, flag 2 alone as 1.
uint32_t CharCliMapTestVisited(uint32_t map)
{
    return 2 * CharcliexploreBit(s_explore.progressBits[0], map) +
           CharcliexploreBit(s_explore.progressBits[1], map);
}

uint32_t CharCliMapTestCompleted(uint32_t map)
{
    return 2 * CharcliexploreBit(s_explore.progressBits[2], map) +
           CharcliexploreBit(s_explore.progressBits[3], map);
}

const std::vector<uint32_t>& CharCliGetProgressBits(unsigned set)
{
    ASSERT_MSG(set < CHAR_PROGRESS_SETS, "set < CHAR_PROGRESS_SETS");
    return s_explore.progressBits[set];
}

const std::vector<uint32_t>& CharCliGetFactionBits()
{
    return s_explore.factionBits;
}

// On success the name points into the stored marker, so it must be used before the marker changes,
// the table grows or the state is reset. On failure *out is cleared.
bool CharCliMarkerGet(uint32_t markerId, CharCliMarker* out)
{
    const CCharcliexploreMarker* marker =
        markerId < s_explore.mapMarkers.size() ? &s_explore.mapMarkers[markerId] : nullptr;
    if (!marker || !marker->rec.markerId) {
        *out = {};
        return false;
    }
    ASSERT_MSG(marker->rec.markerId == markerId, "marker.markerId == markerId");
    *out = marker->rec;
    out->name = marker->name.c_str();
    return true;
}

// Start with *iter at 0 and pass it back unchanged. With markers 3 and 7, the calls return 3 (iter
// 4), 7 (iter 8), then false with *out cleared.
bool CharCliMarkerEnum(unsigned* iter, CharCliMarker* out)
{
    for (; *iter < s_explore.mapMarkers.size(); ++*iter)
        if (CharCliMarkerGet(*iter, out)) {
            ++*iter;
            return true;
        }
    *out = {};
    return false;
}

// Counts slots, gaps included: a single title at index 5 gives 6. Use CharCliTitleHas to tell
// which are filled.
unsigned CharCliTitleGetCount()
{
    return unsigned(s_explore.titleProgress.size());
}

unsigned CharCliTitleGetEntryCount()
{
    return unsigned(s_explore.titleTrack.size());
}

const CharCliTitleProgress* CharCliTitleGet(unsigned index)
{
    ASSERT_MSG(index < s_explore.titleProgress.size(), "index < m_count");
    CCharcliexploreTitle& title = s_explore.titleProgress[index];
    // The pointers are renewed on each call because growing the table can move the strings; an
    // unfilled slot gives null names.
    title.rec.name = title.filled ? title.name.c_str() : nullptr;
    title.rec.rankName = title.filled ? title.rankName.c_str() : nullptr;
    return &title.rec;
}

const CharCliTitleTrack* CharCliTitleGetEntry(unsigned index)
{
    ASSERT_MSG(index < s_explore.titleTrack.size(), "index < m_count");
    CCharcliexploreTrack& track = s_explore.titleTrack[index];
    track.rec.name = track.name.c_str();
    return &track.rec;
}

const char16_t* CharCliTitleGetProgressName(unsigned index)
{
    return CharCliTitleGet(index)->name;
}

const char16_t* CharCliTitleGetRankName(unsigned index)
{
    return CharCliTitleGet(index)->rankName;
}

// Unlike CharCliTitleGet, accepts an index past the table and gives 0 for it.
uint32_t CharCliTitleGetProgress(unsigned index)
{
    return index < s_explore.titleProgress.size() ? s_explore.titleProgress[index].rec.values[1]
                                                  : 0;
}

// The search includes iter itself, so a caller goes on with the result plus one. Gaps hold zeros
// and are skipped like titles without progress.
int32_t CharCliTitleFindNext(unsigned iter)
{
    for (unsigned i = iter; i < s_explore.titleProgress.size(); ++i)
        if (s_explore.titleProgress[i].rec.values[1])
            return int32_t(i);
    return -1;
}

// The index must lie within the track table. The plain name returned points into that table, while
// the ranked form is a newly encoded text.
const char16_t* CharCliTitleGetName(unsigned index, uint32_t selector, bool withRank)
{
    const CharCliTitleTrack* track = CharCliTitleGetEntry(index);
    // A name that is no coded string (the server's) is shown without rank.
    if (!withRank || !TextValidateCoded(track->name))
        return track->name;
    const char16_t* rank = CharCliLevelText(track->format, track->rank);
    return TextEncodeAppend(
        TextEncodeId(selector ? CHARCLIEXPLORE_TEXT_LEAD_1 : CHARCLIEXPLORE_TEXT_LEAD_0),
        CHARCLIEXPLORE_TEXT_TITLE_RANK, TEXT_PARAM_CODED_1, track->name, TEXT_PARAM_CODED_2, rank,
        TEXT_PARAM_END);
}

bool CharCliTitleHas(unsigned index)
{
    return index < s_explore.titleProgress.size() && s_explore.titleProgress[index].filled;
}

// Sends the request and changes nothing in the local tables.
void CharCliTitleDisplay(unsigned index)
{
    CharMsgSendTitleShow(index);
}

void CharCliTitleHide()
{
    CharMsgSendTitleHide();
}

const char16_t* CharCliTitleGetPointsText(unsigned index, uint32_t points)
{
    (void)index;
    return TextEncode(CHARCLIEXPLORE_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, points, TEXT_PARAM_END);
}

uint32_t CharCliTitleGetPointsLabel(unsigned index)
{
    // CharCliTitleHas comes first because CharCliTitleGet asserts on an index past the table; a
    // label of 0 falls back to the common text.
    const uint32_t label =
        CharCliTitleHas(index) ? CharCliTitleGet(index)->values[CHAR_TITLE_FIELD_LABEL] : 0;
    return label ? label : CHARCLIEXPLORE_TEXT_POINTS_LABEL;
}

uint32_t CharCliTitleGetNextTierText(unsigned index)
{
    (void)index;
    return CHARCLIEXPLORE_TEXT_NEXT_TIER;
}

const std::vector<uint32_t>& CharCliGetFileRequests()
{
    return s_explore.fileRequestList;
}
