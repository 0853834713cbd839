// The skill table, the energy table, value scaling and skill-bar conflicts.
#include "game/const/constskill.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"
#include "game/const/constint.h"

// Builds the skill table from compact rows and answers questions about energy, scaling and the
// skill bar. The SK macro turns small codes into times and ranges by indexing the two arrays here,
// and works out icon and string ids from the skill id. The bar check takes the table as a view, so
// it can run on the built-in skills or on another set of rows. Loaded rows overwrite the table in
// place, which keeps pointers already handed out valid.
static constexpr float s_skillTiming[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f};
// Picked by position through r0 and r1, so code 4 means 1000.0. New entries can go at the end, but
// reordering would change existing skills.
static constexpr float s_skillRange[] = {0.0f, 156.0f, 240.0f, 312.0f, 1000.0f, 5000.0f};

// One generated row; name, short description and description are three
// consecutive string ids from 20000 + 3 x id, the icon the file 0x80000 + id.
#define SK(id, value, chapter, type, flags, value2, prof, attr, title, variant, target, energy,    \
           adren, t0, t1, c0, c15, v3, a0, a15, b0, b15, v5, r0, r1, effect)                       \
    {                                                                                              \
        id, value, chapter, type, flags, {0, 0, 0, 0}, value2, prof, attr, title, 0, variant,      \
            {0, target, 0, 0}, {0, energy, 0, 0}, adren, 0,                                        \
            {s_skillTiming[t0], s_skillTiming[t1]}, {c0, c15}, v3, {0, 0}, v5, {a0, a15},          \
            {b0, b15}, {s_skillRange[r0], s_skillRange[r1]},                                       \
            {effect, EFFECTS, EFFECTS, EFFECTS, EFFECTS, EFFECTS}, (id) ? 0x80000u + (id) : 0u, 0, \
            (id) ? 20000u + 3u * (id) : CONST_TEXT_NONE,                                           \
            (id) ? 20001u + 3u * (id) : CONST_TEXT_NONE,                                           \
            (id) ? 20002u + 3u * (id) : CONST_TEXT_NONE                                            \
    }

#include "game/const/data/skill.inc"
#undef SK

// Turns an energy code into an amount. Codes 0 to 10 stand for themselves; after that they part,
// with 11 giving 15, 12 giving 25 and 17 giving 200. The last entry, -1, is the reason for the
// signed type.
static const int32_t s_energyTable[SKILL_ENERGY_CODES] = {0,  1,  2,  3,  4,  5,  6,   7,   8, 9,
                                                          10, 15, 25, 40, 60, 90, 135, 200, -1};

const ConstSkill* ConstSkillGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_skill), "index < arrsize(s_skill)");
    return &s_skill[index];
}

TConstView<ConstSkill> ConstSkillGetTable()
{
    return {s_skill, arrsize(s_skill)};
}

int32_t ConstSkillGetEnergy(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_energyTable), "index < arrsize(s_energyTable)");
    return s_energyTable[index];
}

// Draws a straight line through the values at rank 0 and rank 15 and continues it beyond 15. From
// 10 to 40, rank 12 gives 10 + 360 / 15 = 34, and rank 16 gives 42.
unsigned ConstSkillScaleValue(unsigned rank, int valueAt0, int valueAt15)
{
    const int product = (valueAt15 - valueAt0) * int(rank);
    const int result = valueAt0 + MathRoundToInt(float(product) / 15.0f);
    // A falling value can drop below zero at high ranks: from 10 to 1, rank 20 gives 10 - 12 = -2,
    // which becomes 0.
    return result < 0 ? 0 : unsigned(result);
}

// Returns a bit mask in which bit n is set when the skill in hotkey n cannot stay if `skill` is
// put into `slot`. Zero means no conflict. The bar itself is not changed.
unsigned ConstSkillGetBarConflictsIn(TConstView<ConstSkill> skills, unsigned skill, unsigned slot,
                                     const unsigned* hotkeySkills)
{
    ASSERT_MSG(skill < skills.count, "skill < arrsize(s_skill)");
    ASSERT(hotkeySkills);
    const ConstSkill& placed = skills.rows[skill];
    unsigned limited = 0;
    unsigned conflicts = 0;
    // The downward order decides which skills are reported under the limit of three, since the
    // count grows as the loop goes.
    for (unsigned hotkey = SKILL_BAR_SLOTS; hotkey-- > 0;) {
        const unsigned other = hotkeySkills[hotkey];
        ASSERT_MSG(other < skills.count, "hotkeySkills[hotkey] < arrsize(s_skill)");
        const ConstSkill& held = skills.rows[other];
        bool conflict = false;
        // The target slot is not exempt here, so placing a skill where it already lies reports
        // that slot. A repeatable skill goes on to the tests below.
        if (other == skill && !(placed.flags & SKILL_FLAG_REPEATABLE)) {
            conflict = true;
        } else if ((placed.flags & held.flags & SKILL_FLAG_ELITE) && hotkey != slot) {
            // Two elite skills exclude each other, except in the target slot, whose skill is about
            // to be replaced.
            conflict = true;
        } else if ((placed.flags & held.flags & SKILL_FLAG_LIMITED_THREE) && hotkey != slot) {
            // Two held skills of this group may stay beside the new one, and from the third on
            // they conflict. With such skills in slots 0 to 3 and a new one for slot 4, slots 3
            // and 2 pass while 1 and 0 are reported.
            conflict = ++limited >= 3;
        } else if ((placed.title == 5 && held.title == 6) ||
                   (placed.title == 6 && held.title == 5)) {
            // Skills of titles 5 and 6 exclude each other whichever of them is placed, and this
            // too counts in the target slot.
            conflict = true;
        }
        if (conflict)
            conflicts |= 1u << hotkey;
    }
    return conflicts;
}

unsigned ConstSkillGetBarConflicts(unsigned skill, unsigned slot, const unsigned* hotkeySkills)
{
    return ConstSkillGetBarConflictsIn(ConstSkillGetTable(), skill, slot, hotkeySkills);
}

bool ConstSkillIsSpecialType(unsigned type)
{
    return type == 3 || type == 15 || type == 16 || type == 20;
}

void ConstSkillLoadRows(unsigned first, unsigned count, const void* rows)
{
    MemCopy(&s_skill[first], rows, size_t(count) * sizeof(ConstSkill));
}
