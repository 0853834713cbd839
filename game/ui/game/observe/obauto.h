// The observer browser's rules without frames: the category of an
// observable game, and the auto-observe round that visits every game of the
// expanded categories once, in shuffled order, before any repeats. The
// round outlives the browser dialog, so reopening it continues the round.
#pragma once

#include <cstdint>
#include <vector>

// Categories of observable games (index 0..13); those from
// OB_CATEGORY_MAPPED_TERM on keep no collapsed state.
const uint32_t OB_CATEGORIES = 14;
const uint32_t OB_CATEGORY_MAPPED_TERM = 10;
// Special events are numbered 1..24.
const uint32_t OB_EVENT_LAST = 24;
// The category of a game's type and event index; OB_CATEGORIES for a game
// the browser cannot show (a type above 9 or a team count other than 1 or
// 2), which is left out of the list with a log line.
uint32_t ObGameCategory(uint32_t gameType, uint32_t eventIndex);
bool ObGameIsShowable(uint32_t gameType, uint32_t eventIndex, uint32_t teamKind);
// The preference flag that remembers a category collapsed, 0 for none.
unsigned ObCategoryPrefFlag(uint32_t category);

// Where the shuffles draw from (null: RandGet).
typedef uint32_t (*ObRandomFunc)();

class CObAutoObserve
{
  public:
    // The expanded and collapsed categories' game keys after a list
    // synchronisation: games gone leave the round, new ones join its queue,
    // and the queue is shuffled.
    void Refresh(const std::vector<uint32_t>& expanded, const std::vector<uint32_t>& collapsed);
    // Only the collapsed keys changed (a category was collapsed or
    // expanded): they are excluded at once.
    void SetExcluded(const std::vector<uint32_t>& collapsed);
    // The next game to observe, or 0 when there is none.
    uint32_t PickNext();
    void SetRandom(ObRandomFunc func) { m_random = func; }
    void Clear();

    std::vector<uint32_t> m_queue;
    std::vector<uint32_t> m_history;
    unsigned m_cursor = 0;
    uint32_t m_current = 0;
    std::vector<uint32_t> m_excluded; // sorted

  private:
    void Shuffle(std::vector<uint32_t>* keys);
    bool Excluded(uint32_t key) const;
    ObRandomFunc m_random = nullptr;
};

// The program's one round.
CObAutoObserve& ObAutoObserve();
