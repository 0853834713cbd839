// Sealed decks.
#include "game/const/programmer/constsealeddeck.h"
#include "base/rtl/rtlrandom.h"

#include "game/const/data/sealeddeck.inc"

// Builds decks of skills from a seed and tells, without building one, whether a skill would be in
// such a deck. The seed is expanded into twenty sub-seeds, two for each profession, and each
// drives a separate CSealedDraw over that profession's tables, so one profession's draws do not
// disturb another's. Building and asking repeat the same draws; the order of the table entries, of
// s_deckOrder and of the random calls must therefore stay as it is, or a seed gives a different
// deck.
#define POOL(p) s_sealedPool##p, arrsize(s_sealedPool##p)
#define ELITE(p) s_sealedElite##p, arrsize(s_sealedElite##p)
#define LIST(l, p) s_sealedList##l##p, arrsize(s_sealedList##l##p)
#define NO_LIST nullptr, 0
static const uint32_t NONE = CONST_SKILL_NONE;

// Each list macro fills two fields, a pointer and its count. The last two numbers are the skills
// and elites of a full-size deck, and the skill number includes the fixed skills and list picks:
// profession 7 has 17, made of 1 fixed skill, 2 picks and 14 draws.
static const ConstSealedPools s_sealed[CHAR_PROFESSIONS] = {
    {{NONE, NONE}, NO_LIST, NO_LIST, NO_LIST, NO_LIST, 0, 0},
    {{1, NONE}, POOL(1), NO_LIST, NO_LIST, ELITE(1), 17, 3},
    {{446, 3068}, POOL(2), NO_LIST, NO_LIST, ELITE(2), 19, 4},
    {{NONE, NONE}, POOL(3), NO_LIST, NO_LIST, ELITE(3), 16, 4},
    {{115, NONE}, POOL(4), LIST(A, 4), NO_LIST, ELITE(4), 20, 5},
    {{40, NONE}, POOL(5), NO_LIST, NO_LIST, ELITE(5), 20, 5},
    {{180, NONE}, POOL(6), NO_LIST, NO_LIST, ELITE(6), 20, 5},
    {{814, NONE}, POOL(7), LIST(A, 7), LIST(B, 7), ELITE(7), 17, 3},
    {{NONE, NONE}, POOL(8), LIST(A, 8), NO_LIST, ELITE(8), 16, 4},
    {{1584, NONE}, POOL(9), NO_LIST, NO_LIST, ELITE(9), 17, 3},
    {{1506, NONE}, POOL(10), NO_LIST, NO_LIST, ELITE(10), 17, 3},
};
#undef POOL
#undef ELITE
#undef LIST
#undef NO_LIST

// The professions in deck order; the i-th takes sub-seeds r(i+1) and r(i+11).
static const unsigned s_deckOrder[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
static const uint32_t s_commonSkills[2] = {0, 2};

const ConstSealedPools* ConstSealedGetPools(unsigned profession)
{
    ASSERT_MSG(profession != CHAR_PROFESSION_NONE, "profession != CHAR_PROFESSION_NONE");
    ASSERT_MSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return &s_sealed[profession];
}

unsigned ConstSealedDeckSkillCount(unsigned size, unsigned profession)
{
    const ConstSealedPools* pools = ConstSealedGetPools(profession);
    // Only the full size uses the table. Other sizes give a quarter, rounded down, to elites and
    // the rest to skills, so the two counts add up to the size: 10 splits into 8 and 2.
    return size == SEALED_DECK_SIZE ? pools->deckSkills : size - size / 4;
}

unsigned ConstSealedDeckEliteCount(unsigned size, unsigned profession)
{
    const ConstSealedPools* pools = ConstSealedGetPools(profession);
    return size == SEALED_DECK_SIZE ? pools->deckElites : size / 4;
}

unsigned ConstSealedDeckAddFixed(TArray<uint32_t>* deck, unsigned count, const uint32_t* skills)
{
    ASSERT(deck && (skills || !count));
    unsigned added = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Unused slots hold CONST_SKILL_NONE and are left out of the returned count, which
        // ConstSealedDeckBuild subtracts from the skills still to draw.
        if (skills[i] != CONST_SKILL_NONE) {
            deck->Push(skills[i]);
            ++added;
        }
    }
    return added;
}

namespace {

// One draw with its own generator: the picks of the lists first, then the
// draws from the candidates (the other list entries and the pool).
class CSealedDraw
{
  public:
    CSealedDraw(const uint32_t* pool, unsigned poolCount, const uint32_t* listA, unsigned countA,
                const uint32_t* listB, unsigned countB, uint32_t seed, unsigned wanted)
        : m_wanted(wanted)
    {
        ASSERT(pool || !poolCount);
        // The list picks use up the first random numbers, and the candidates end up as the rest of
        // list A, the rest of list B, then the pool. Draws choose by index, so changing either
        // order changes the results of a seed.
        RandLcgSeed(&m_lcg, seed);
        PickFromList(listA, countA);
        PickFromList(listB, countB);
        m_candidates.Append(pool, poolCount);
    }

    unsigned PickCount() const { return m_pickCount; }
    uint32_t Pick(unsigned i) const { return m_picks[i]; }
    bool IsCandidate(uint32_t skill) const
    {
        for (unsigned i = 0; i < m_candidates.Count(); ++i) {
            if (m_candidates[i] == skill)
                return true;
        }
        return false;
    }
    // The next drawn candidate; false when the wanted draws are made or none
    // is left.
    bool Draw(uint32_t* skill)
    {
        if (!m_wanted || m_drawn >= m_wanted || !m_candidates.Count())
            return false;
        const unsigned i = RandLcgGet(&m_lcg) % m_candidates.Count();
        *skill = m_candidates[i];
        // Removing the entry keeps it from being drawn twice and shrinks the range of the next
        // draw. When the candidates run out early, the deck simply gets fewer skills than wanted.
        m_candidates.RemoveAt(i);
        ++m_drawn;
        return true;
    }

  private:
    void PickFromList(const uint32_t* list, unsigned count)
    {
        // An empty list uses no random number, so the draws that follow start one number earlier.
        if (!count)
            return;
        ASSERT(list);
        const unsigned k = RandLcgGet(&m_lcg) % count;
        m_picks[m_pickCount++] = list[k];
        // A pick counts against the wanted draws, which never go below none.
        if (m_wanted)
            --m_wanted;
        for (unsigned i = 0; i < count; ++i) {
            if (i != k)
                m_candidates.Push(list[i]);
        }
    }

    RandLcg m_lcg;
    unsigned m_wanted;
    unsigned m_drawn = 0;
    // One place for each of the two lists; a third list would need a larger array.
    uint32_t m_picks[2] = {};
    unsigned m_pickCount = 0;
    TArray<uint32_t> m_candidates;
};

} // namespace

void ConstSealedDeckDraw(TArray<uint32_t>* deck, const uint32_t* pool, unsigned poolCount,
                         const uint32_t* listA, unsigned countA, const uint32_t* listB,
                         unsigned countB, uint32_t seed, unsigned wanted)
{
    ASSERT(deck);
    CSealedDraw draw(pool, poolCount, listA, countA, listB, countB, seed, wanted);
    for (unsigned i = 0; i < draw.PickCount(); ++i)
        deck->Push(draw.Pick(i));
    uint32_t skill;
    while (draw.Draw(&skill))
        deck->Push(skill);
}

bool ConstSealedDeckWouldDraw(uint32_t skill, const uint32_t* pool, unsigned poolCount,
                              const uint32_t* listA, unsigned countA, const uint32_t* listB,
                              unsigned countB, uint32_t seed, unsigned wanted)
{
    // Replays the draw of ConstSealedDeckDraw with the same arguments instead of filling a deck,
    // so both must treat picks and draws alike.
    CSealedDraw draw(pool, poolCount, listA, countA, listB, countB, seed, wanted);
    for (unsigned i = 0; i < draw.PickCount(); ++i) {
        if (draw.Pick(i) == skill)
            return true;
    }
    // A skill that is neither picked nor a candidate cannot come up, which saves replaying the
    // draws.
    if (!draw.IsCandidate(skill))
        return false;
    uint32_t drawn;
    while (draw.Draw(&drawn)) {
        if (drawn == skill)
            return true;
    }
    return false;
}

// The 20 sub-seeds of a deck seed.
static void ConstSealedSubSeeds(uint32_t seed, uint32_t* r)
{
    RandLcg lcg;
    RandLcgSeed(&lcg, seed);
    for (unsigned i = 0; i < 20; ++i)
        r[i] = RandLcgGet(&lcg);
}

static unsigned ConstSealedFixedCount(const ConstSealedPools& pools)
{
    return (pools.fixed[0] != CONST_SKILL_NONE) + (pools.fixed[1] != CONST_SKILL_NONE);
}

void ConstSealedDeckBuild(TArray<uint32_t>* deck, uint32_t seed, unsigned size,
                          unsigned professionSelector, bool skipElites)
{
    ASSERT(deck);
    // Seed 0 stands for no deck, so nothing is added. Otherwise skills are appended to whatever
    // the array already holds.
    if (!seed)
        return;
    uint32_t r[20];
    ConstSealedSubSeeds(seed, r);
    for (unsigned i = 0; i < arrsize(s_deckOrder); ++i) {
        const unsigned profession = s_deckOrder[i];
        // Skipped professions still advance i, so a deck for one profession uses the same
        // sub-seeds as its share of the full deck: profession 4 takes r[2] and r[12] in both
        // cases.
        if (professionSelector != SEALED_DECK_ALL && professionSelector != profession)
            continue;
        const ConstSealedPools& pools = s_sealed[profession];
        const unsigned fixed = ConstSealedDeckAddFixed(deck, 2, pools.fixed);
        const unsigned skills = ConstSealedDeckSkillCount(size, profession);
        // Fixed skills count towards the total: profession 5 at full size has 20 skills, 1 of them
        // fixed, and so draws 19. In a small deck the fixed skills may reach the total, and the
        // test stops the unsigned subtraction from wrapping.
        ConstSealedDeckDraw(deck, pools.pool, pools.poolCount, pools.listA, pools.countA,
                            pools.listB, pools.countB, r[i], skills > fixed ? skills - fixed : 0);
        if (!skipElites)
            ConstSealedDeckDraw(deck, pools.elite, pools.eliteCount, nullptr, 0, nullptr, 0,
                                r[10 + i], ConstSealedDeckEliteCount(size, profession));
    }
    if (professionSelector == SEALED_DECK_ALL || professionSelector == CHAR_PROFESSION_NONE)
        deck->Append(s_commonSkills, arrsize(s_commonSkills));
}

bool ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, unsigned profession, bool elite)
{
    // Without a seed there is no deck to restrict the choice, so every skill passes.
    if (!seed)
        return true;
    if (profession == CHAR_PROFESSION_NONE)
        return skill == s_commonSkills[0] || skill == s_commonSkills[1];
    if (profession >= CHAR_PROFESSIONS)
        return false;
    uint32_t r[20];
    ConstSealedSubSeeds(seed, r);
    unsigned i = 0;
    // The search has no bound of its own: it ends because s_deckOrder holds every profession that
    // passes the checks above. A new profession must be added there too.
    while (s_deckOrder[i] != profession)
        ++i;
    const ConstSealedPools& pools = s_sealed[profession];
    if (elite)
        return ConstSealedDeckWouldDraw(skill, pools.elite, pools.eliteCount, nullptr, 0, nullptr,
                                        0, r[10 + i], pools.deckElites);
    // Takes the table's counts, so the answer holds for decks of SEALED_DECK_SIZE only.
    const unsigned wanted = pools.deckSkills - ConstSealedFixedCount(pools);
    if (ConstSealedDeckWouldDraw(skill, pools.pool, pools.poolCount, pools.listA, pools.countA,
                                 pools.listB, pools.countB, r[i], wanted))
        return true;
    // The test for CONST_SKILL_NONE is needed because unused fixed slots hold that value and would
    // otherwise match it.
    return skill != CONST_SKILL_NONE && (skill == pools.fixed[0] || skill == pools.fixed[1]);
}

bool ConstSealedIsMapSetA(uint32_t mapId)
{
    return mapId == 796 || (mapId >= 823 && mapId <= 836);
}

bool ConstSealedIsMapSetB(uint32_t mapId)
{
    // Both ends belong to the range. No id here also satisfies ConstSealedIsMapSetA, so the two
    // tests can be made in either order.
    return mapId >= 721 && mapId <= 725;
}
