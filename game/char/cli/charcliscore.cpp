// The score history of the current match. The values of a history or a
// slice are collected first (0xbe); the message that uses them is checked
// against them (slice count, index, values consumed) before any column
// grows, and dropped (logged) when they do not match.
#include "game/char/cli/charcliscoreint.h"
#include "game/char/cli/charcliint.h"

#include "base/rtl/rtlcore.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

const unsigned CHARCLISCORE_CHUNK_VALUES = 64;
const unsigned CHARCLISCORE_SLICE_VALUES = 3;

typedef std::array<uint32_t, CHARCLISCORE_SLICE_VALUES> CCharcliscoreSlice;

// The scores' state, beside the character client's context.
struct CCharcliscoreContext
{
    std::vector<uint32_t> accumScoreValues;
    bool overflow = false;
    std::vector<std::vector<CCharcliscoreSlice>> columns;
    uint32_t m_timeSliceCount = 0;
};

CCharcliscoreContext s_score;

// The column of a mask bit, created (with those below it) when new.
std::vector<CCharcliscoreSlice>& CharcliscoreColumn(unsigned column)
{
    if (s_score.columns.size() <= column)
        s_score.columns.resize(column + 1);
    return s_score.columns[column];
}

// True when the collected values are exactly those of `slices` slices of
// each column of the mask (logged when not).
bool CharcliscoreValuesMatch(unsigned msgId, uint32_t slices, uint32_t mask)
{
    if (s_score.overflow) {
        CHAR_LOG_BAD("Character message 0x%x: its score values were dropped", msgId);
        return false;
    }
    const uint64_t need =
        uint64_t(slices) * unsigned(std::popcount(mask)) * CHARCLISCORE_SLICE_VALUES;
    if (need != s_score.accumScoreValues.size()) {
        CHAR_LOG_BAD("Character message 0x%x: %zu score values collected for %llu", msgId,
                     s_score.accumScoreValues.size(), (unsigned long long)need);
        return false;
    }
    return true;
}

void CharcliscoreDropValues()
{
    s_score.accumScoreValues.clear();
    s_score.overflow = false;
}

} // namespace

void CharCliScoreReset()
{
    s_score = CCharcliscoreContext();
}

int CharCliOnScoreValues(const void* record, void*)
{
    struct
    {
        uint32_t msgId, count;
        uint32_t values[CHARCLISCORE_CHUNK_VALUES];
    } m;
    std::memcpy(&m, record, sizeof(m));
    // The message layer holds the count to its definition's maximum.
    ASSERT_MSG(m.count <= CHARCLISCORE_CHUNK_VALUES, "count <= 64");
    std::vector<uint32_t>& values = s_score.accumScoreValues;
    if (s_score.overflow)
        return 1;
    if (values.size() + m.count > CHAR_SCORE_VALUES_MAX) {
        CHAR_LOG_BAD("Character message 0xbe: more than %u score values dropped",
                     CHAR_SCORE_VALUES_MAX);
        values.clear();
        s_score.overflow = true;
        return 1;
    }
    values.insert(values.end(), m.values, m.values + m.count);
    return 1;
}

int CharCliOnScores(const void* record, void*)
{
    struct
    {
        uint32_t msgId, slice, mask;
    } m;
    std::memcpy(&m, record, sizeof(m));
    const bool history = m.msgId == 0xc0;
    // The history's slice count, or the one slice appended.
    const uint32_t slices = history ? m.slice : 1;
    if (m.slice >= CHAR_SCORE_SLICES_MAX + history) {
        CHAR_LOG_BAD("Character message 0x%x: slice %u at or above the limit %u", m.msgId, m.slice,
                     CHAR_SCORE_SLICES_MAX);
        CharcliscoreDropValues();
        return 1;
    }
    if (!history && m.slice != s_score.m_timeSliceCount) {
        CHAR_LOG_BAD("Character message 0xc1: slice %u where %u is next", m.slice,
                     s_score.m_timeSliceCount);
        CharcliscoreDropValues();
        return 1;
    }
    if (!CharcliscoreValuesMatch(m.msgId, slices, m.mask)) {
        CharcliscoreDropValues();
        return 1;
    }
    if (history)
        for (std::vector<CCharcliscoreSlice>& column : s_score.columns)
            column.clear();
    const uint32_t* value = s_score.accumScoreValues.data();
    for (unsigned bit = 0; bit < CHAR_SCORE_COLUMNS; ++bit) {
        if (!(m.mask & (1u << bit)))
            continue;
        std::vector<CCharcliscoreSlice>& column = CharcliscoreColumn(bit);
        const uint32_t first = history ? 0 : m.slice;
        if (column.size() < first + slices)
            column.resize(first + slices, CCharcliscoreSlice{});
        for (uint32_t s = first; s < first + slices; ++s, value += CHARCLISCORE_SLICE_VALUES)
            std::memcpy(column[s].data(), value, sizeof(CCharcliscoreSlice));
    }
    ASSERT_MSG(value == s_score.accumScoreValues.data() + s_score.accumScoreValues.size(),
               "scoreDataCurr == scoreData + scoreCount");
    CharcliscoreDropValues();
    if (history) {
        s_score.m_timeSliceCount = m.slice;
        CharCliBroadcast(CHAR_UI_MSG_SCORE_HISTORY, nullptr, 0);
    } else {
        ++s_score.m_timeSliceCount;
        CharCliBroadcastValue(CHAR_UI_MSG_SCORE_SLICE, s_score.m_timeSliceCount);
    }
    return 1;
}

uint32_t CharCliScoreEnumColumns(unsigned* cursor)
{
    for (unsigned column = *cursor; column < s_score.columns.size(); ++column)
        if (!s_score.columns[column].empty()) {
            *cursor = column + 1;
            return column;
        }
    *cursor = unsigned(s_score.columns.size());
    return 0;
}

void CharCliScoreGetSeries(unsigned column, unsigned valueIndex, std::vector<uint32_t>* out)
{
    ASSERT_MSG(valueIndex < CHARCLISCORE_SLICE_VALUES, "valueIndex < 3");
    if (column >= s_score.columns.size())
        return;
    for (const CCharcliscoreSlice& slice : s_score.columns[column])
        out->push_back(slice[valueIndex]);
}

uint32_t CharCliScoreGetSliceCount()
{
    return s_score.m_timeSliceCount;
}
