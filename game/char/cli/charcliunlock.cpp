// The unlocked maps: the reached-map progress set.
#include "game/char/charcliunlock.h"
#include "game/char/charcliexplore.h"

// Reads one progress bit set, kept as 32-bit words, both as a whole list and as a test for a
// single map id.
const unsigned CHAR_PROGRESS_SET_REACHED = 4;

const std::vector<uint32_t>& CharCliGetUnlockedMaps()
{
    return CharCliGetProgressBits(CHAR_PROGRESS_SET_REACHED);
}

bool CharCliIsMapUnlocked(uint32_t map)
{
    const std::vector<uint32_t>& bits = CharCliGetUnlockedMaps();
    // Map 70 is bit 6 of word 2; an id past the last word reads as locked.
    return map / 32 < bits.size() && (bits[map / 32] >> (map % 32) & 1);
}
