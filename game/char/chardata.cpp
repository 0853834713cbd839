// Appearance words, attribute costs, experience brackets, learning prices,
// pools and the earliest-deadline timer of the character records.
#include "game/char/chardata.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agent.h"

#include <cmath>

namespace {

// Packs and unpacks appearance words, prices attributes, experience and skills, and runs the pools
// and the earliest-deadline timer. The price and experience functions are pure lookups and
// formulas. A pool stores a value with the time it held, and later values are worked out from the
// rate when asked for. The functions that change a pool's rate or ceiling therefore first bring
// the value up to date through CharPoolAdvance. Pool results pass through one limit function,
// except where a setter caps the value itself.
struct CChardataSlot
{
    unsigned slot;
    unsigned shift;
    unsigned bits;
};

// Columns are slot, shift and width. The widths add up to 32 and the fields do not overlap, so the
// word has no spare bit: widening one field means moving others.
const CChardataSlot s_appearanceSlot[CHAR_APPEARANCES] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

// Indexed by the present level, giving the price of the next one: entry 0 is the step from 0 to 1,
// and the -1 at entry 12 marks the top.
const int s_attribPoints[CHAR_ATTRIB_LEVELS] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};

const uint32_t s_skillLearnCost[CHAR_SKILL_LEARN_COSTS] = {50,  60,  70,  80,  90,  100, 125,
                                                           150, 175, 200, 250, 300, 350, 400,
                                                           475, 550, 625, 700, 800, 900, 1000};

uint32_t ChardataMask(unsigned slot)
{
    ASSERT_MSG(slot < CHAR_APPEARANCES, "slot < CHAR_APPEARANCES");
    const CChardataSlot& s = s_appearanceSlot[slot];
    ASSERT_MSG(s.slot == slot, "s_appearanceSlot[slot].slot == slot");
    return (1u << s.bits) - 1;
}

// The ceiling and the floor of a change from current: a drain stops at 0,
// and a value already below 0 is never pushed lower.
float ChardataLimit(const CharPool* pool, float current, float value, bool clamp)
{
    if (value > pool->max)
        return pool->max;
    // Example: from 30 a drain to -5 stops at 0, while from -5 a drain to -8 stays at -5.
    const float floor = current > 0 ? 0.0f : current;
    if (clamp && value < floor)
        return floor;
    return value;
}

} // namespace

uint32_t CharDataAppearanceEncode(unsigned slot, uint32_t value)
{
    return (value & ChardataMask(slot)) << s_appearanceSlot[slot].shift;
}

uint32_t CharDataAppearanceGet(unsigned slot, uint32_t appearance)
{
    const uint32_t mask = ChardataMask(slot);
    return (appearance >> s_appearanceSlot[slot].shift) & mask;
}

int CharDataAttribGetLevelCost(unsigned level)
{
    ASSERT_MSG(level < CHAR_ATTRIB_LEVELS, "level < CHAR_ATTRIB_LEVELS");
    return level ? s_attribPoints[level - 1] : 0;
}

int CharDataAttribGetNextCost(unsigned level)
{
    ASSERT_MSG(level < CHAR_ATTRIB_LEVELS, "level < CHAR_ATTRIB_LEVELS");
    return s_attribPoints[level];
}

uint64_t CharDataExperienceGetSkillRequirement(uint32_t n)
{
    const uint64_t wide = n;
    // The two formulas meet: both give 182600 for n = 22, which is CHAR_EXPERIENCE_LINEAR_FROM.
    // Changing one alone would leave a gap between the brackets.
    if (n <= 21)
        return 300 * wide * wide + 1700 * wide;
    return 15000 * wide - 147400;
}

uint32_t CharDataExperienceGetCount(uint32_t experience)
{
    // The sum is taken in 64 bits because adding 147400 would overflow near the top of the 32-bit
    // range.
    if (experience >= CHAR_EXPERIENCE_LINEAR_FROM)
        return uint32_t((uint64_t(experience) + 147400) / 15000);
    // Solves 300n² + 1700n = experience for n, scaled by 600. Rounding can land one bracket off,
    // so the result is checked against the exact integer bounds: 1999 gives 599.7, rounds to 600
    // and so to n = 1, but 1 begins at 2000 and n goes back to 0.
    const double root = std::sqrt(1200.0 * experience + 2890000.0) - 1700.0;
    uint32_t n = uint32_t(std::lround(root)) / 600;
    if (experience < CharDataExperienceGetSkillRequirement(n))
        --n;
    else if (experience >= CharDataExperienceGetSkillRequirement(n + 1))
        ++n;
    return n;
}

void CharDataExperienceGetRange(uint32_t experience, uint64_t* low, uint64_t* high)
{
    const uint32_t n = CharDataExperienceGetCount(experience);
    ASSERT_MSG(CharDataExperienceGetSkillRequirement(n) <= experience,
               "CharDataExperienceGetSkillRequirement(n) <= experience");
    *low = CharDataExperienceGetSkillRequirement(n);
    *high = CharDataExperienceGetSkillRequirement(n + 1);
}

uint32_t CharDataSkillGetLearnCost(uint32_t index)
{
    return index < CHAR_SKILL_LEARN_COSTS ? s_skillLearnCost[index]
                                          : s_skillLearnCost[CHAR_SKILL_LEARN_COSTS - 1];
}

CharPool* CharPoolInit(CharPool* pool)
{
    *pool = {1.0f, 1.0f, 0.0f, 0};
    return pool;
}

// Starts from the caller's current value, not the stored one. The ceiling holds in either case;
// clamp only adds the floor.
float CharPoolApply(CharPool* pool, uint32_t time, float current, float delta, bool clamp)
{
    pool->time = time;
    pool->value = ChardataLimit(pool, current, current + delta, clamp);
    return pool->value;
}

float CharPoolValueAt(const CharPool* pool, uint32_t time)
{
    // The unsigned difference stays right when the millisecond clock wraps, but time must not lie
    // before the pool's own. Example: 50 at rate 2 after 3000 ms is 56.
    const uint32_t elapsed = time - pool->time;
    const float value = pool->value + pool->rate * float(elapsed) * 0.001f;
    return ChardataLimit(pool, pool->value, value, true);
}

float CharPoolAdvance(CharPool* pool, uint32_t time)
{
    pool->value = CharPoolValueAt(pool, time);
    pool->time = time;
    return pool->value;
}

void CharPoolSetFraction(CharPool* pool, uint32_t time, float fraction)
{
    // NaN fails every comparison, so the cap below would let it through into the value.
    if (std::isnan(fraction)) {
        LOG_AT(2, "Character pool: fraction is not a number, ignored");
        return;
    }
    if (fraction > 1.0f)
        fraction = 1.0f;
    pool->value = fraction * pool->max;
    pool->time = time;
}

void CharPoolSetValue(CharPool* pool, uint32_t time, float value)
{
    pool->value = value < pool->max ? value : pool->max;
    pool->time = time;
}

int CharPoolSetMax(CharPool* pool, uint32_t time, float max, bool follow)
{
    // Written as a negation so that NaN is refused too.
    if (!(max > 0)) {
        LOG_AT(2, "Character pool: ceiling %g not above 0, ignored", double(max));
        return 0;
    }
    if (max == pool->max)
        return 0;
    // The time up to now must be settled under the old ceiling before it changes.
    CharPoolAdvance(pool, time);
    const float old = pool->max;
    pool->max = max;
    if (follow) {
        // The distance to the ceiling is kept: 80 of 100 becomes 100 of 120, or 40 of 60.
        pool->value += max - old;
        if (pool->value > max)
            pool->value = max;
    } else if (pool->value > max) {
        pool->value = max;
    }
    return 1;
}

int CharPoolSetRate(CharPool* pool, uint32_t time, float rate)
{
    if (rate == pool->rate)
        return 0;
    // Without this the new rate would also count for the time already passed.
    CharPoolAdvance(pool, time);
    pool->rate = rate;
    return 1;
}

void CharTimerSetEarliest(CAgentTimer* timer, uint32_t mask, unsigned count,
                          const uint32_t* deadlines)
{
    // A separate flag, since 0 is a valid deadline and cannot mean that none was found.
    bool found = false;
    uint32_t earliest = 0;
    uint32_t bit = 1;
    for (unsigned i = 0; i < count; ++i, bit = bit << 1 | bit >> 31) {
        if (!(mask & bit))
            continue;
        // The signed difference orders times across a clock wrap: 0xFFFFFFF0 comes before 0x10.
        // The deadlines must lie within 2^31 ms of each other.
        if (!found || int32_t(deadlines[i] - earliest) < 0)
            earliest = deadlines[i];
        found = true;
    }
    if (found)
        AgentTimerReset(timer, earliest);
    else
        AgentTimerCancel(timer);
}
