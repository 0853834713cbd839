/*
 * Sorts observable games into categories and runs the auto-observe round. Refresh reconciles the
 * round with the current keys and shuffles the queue; PickNext then moves games from m_queue to
 * m_history as it hands them out, and once the queue offers nothing it walks the history backwards
 * with m_cursor. m_excluded is consulted at pick time, so a collapse takes effect without
 * rebuilding either list.
 */
#include "game/ui/game/observe/obauto.h"

#include "base/rtl/rtlrandom.h"

#include <algorithm>

namespace {

// Indexed by game type: type 1 gives category 7 and type 9 gives 1. The entry for type 0 is not
// read, because ObGameCategory settles that type by its event.
const uint32_t OBAUTO_TYPE_CATEGORY[10] = {0, 7, 3, 4, 5, 8, 9, 6, 2, 1};
const uint32_t OBAUTO_CATEGORY_EVENT = 0;
const uint32_t OBAUTO_CATEGORY_NO_EVENT = 10;
const uint32_t OBAUTO_CATEGORY_OTHER_EVENT = 12;
const unsigned OBAUTO_PREF_FIRST = 27;
const uint32_t OBAUTO_PREF_CATEGORIES = 9;

bool ObautoContains(const std::vector<uint32_t>& sorted, uint32_t key)
{
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

} // namespace

uint32_t ObGameCategory(uint32_t gameType, uint32_t eventIndex)
{
    if (gameType == 0) {
        if (eventIndex >= 1 && eventIndex <= OB_EVENT_LAST)
            return OBAUTO_CATEGORY_EVENT;
        return eventIndex == 0 ? OBAUTO_CATEGORY_NO_EVENT : OBAUTO_CATEGORY_OTHER_EVENT;
    }
    return gameType < 10 ? OBAUTO_TYPE_CATEGORY[gameType] : OB_CATEGORIES - 1;
}

bool ObGameIsShowable(uint32_t gameType, uint32_t eventIndex, uint32_t teamKind)
{
    return gameType < 10 && eventIndex <= OB_EVENT_LAST && (teamKind == 1 || teamKind == 2);
}

// Categories 0 to 8 map to flags 27 to 35; from 9 on the answer is 0.
unsigned ObCategoryPrefFlag(uint32_t category)
{
    return category < OBAUTO_PREF_CATEGORIES ? OBAUTO_PREF_FIRST + category : 0;
}

void CObAutoObserve::Shuffle(std::vector<uint32_t>* keys)
{
    const size_t n = keys->size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t r = m_random ? m_random() : RandGet();
        std::swap((*keys)[n - 1 - i], (*keys)[r % n]);
    }
}

bool CObAutoObserve::Excluded(uint32_t key) const
{
    return ObautoContains(m_excluded, key);
}

void CObAutoObserve::SetExcluded(const std::vector<uint32_t>& collapsed)
{
    m_excluded = collapsed;
    std::sort(m_excluded.begin(), m_excluded.end());
}

void CObAutoObserve::Refresh(const std::vector<uint32_t>& expanded,
                             const std::vector<uint32_t>& collapsed)
{
    SetExcluded(collapsed);
    std::vector<uint32_t> keys = expanded;
    std::sort(keys.begin(), keys.end());
    // The last key fills the gap and i stays put, so the moved key is tested too. The lost order
    // does not matter, as the queue is shuffled at the end.
    for (size_t i = 0; i < m_queue.size();) {
        if (ObautoContains(keys, m_queue[i])) {
            ++i;
        } else {
            m_queue[i] = m_queue.back();
            m_queue.pop_back();
        }
    }
    std::vector<uint32_t> history;
    for (size_t i = 0; i < m_history.size(); ++i) {
        if (ObautoContains(keys, m_history[i]))
            history.push_back(m_history[i]);
        else if (i < m_cursor)
            --m_cursor;
    }
    m_history = history;
    m_cursor = std::min<unsigned>(m_cursor, unsigned(m_history.size()));
    for (uint32_t key : keys)
        if (std::find(m_queue.begin(), m_queue.end(), key) == m_queue.end() &&
            std::find(m_history.begin(), m_history.end(), key) == m_history.end())
            m_queue.push_back(key);
    Shuffle(&m_queue);
}

uint32_t CObAutoObserve::PickNext()
{
    for (size_t i = 0; i < m_queue.size(); ++i) {
        const uint32_t key = m_queue[i];
        if (Excluded(key))
            continue;
        m_queue[i] = m_queue.back();
        m_queue.pop_back();
        m_history.push_back(key);
        m_current = key;
        return key;
    }
    const unsigned h = unsigned(m_history.size());
    if (!h)
        return 0;
    // Entries below the cursor are still to come in this pass. With three games the cursor goes 2,
    // 1, 0 and the next call shuffles and starts at 2 again. A call that begins at the top gets no
    // second shuffle, which ends the loop.
    bool reshuffle = h > 1 && m_cursor < h - 1;
    for (;;) {
        const bool last = m_cursor == 0 && !reshuffle;
        if (m_cursor > 0) {
            --m_cursor;
        } else if (reshuffle) {
            Shuffle(&m_history);
            m_cursor = h - 1;
            reshuffle = false;
        }
        const uint32_t key = m_history[m_cursor];
        // Skipping m_current keeps a fresh shuffle from repeating the game just shown; a lone game
        // therefore yields 0.
        if (key != m_current && !Excluded(key)) {
            m_current = key;
            return key;
        }
        if (last || (m_cursor == 0 && !reshuffle))
            return 0;
    }
}

void CObAutoObserve::Clear()
{
    m_queue.clear();
    m_history.clear();
    m_cursor = 0;
    m_current = 0;
    m_excluded.clear();
}

CObAutoObserve& ObAutoObserve()
{
    static CObAutoObserve s_round;
    return s_round;
}
