// Sealed decks: per profession a set of skills drawn from fixed pools,
// reproducibly from one 32-bit seed, and the maps whose skills come from
// such a deck.
#pragma once

#include "base/rtl/array.h"
#include "game/const/const.h"

const unsigned SEALED_DECK_SIZE = 20;
const uint32_t SEALED_DECK_ALL = 11; // deck selector: every profession

unsigned ConstSealedDeckSkillCount(unsigned size, unsigned profession);
unsigned ConstSealedDeckEliteCount(unsigned size, unsigned profession);
// Appends the skills that are not CONST_SKILL_NONE; returns how many.
unsigned ConstSealedDeckAddFixed(TArray<uint32_t>* deck, unsigned count, const uint32_t* skills);
// Draws: one pick from each non-empty list, then up to `wanted` skills in all
// from the other list entries and the pool, with a generator seeded by `seed`.
void ConstSealedDeckDraw(TArray<uint32_t>* deck, const uint32_t* pool, unsigned poolCount,
                         const uint32_t* listA, unsigned countA, const uint32_t* listB,
                         unsigned countB, uint32_t seed, unsigned wanted);
bool ConstSealedDeckWouldDraw(uint32_t skill, const uint32_t* pool, unsigned poolCount,
                              const uint32_t* listA, unsigned countA, const uint32_t* listB,
                              unsigned countB, uint32_t seed, unsigned wanted);
// Builds a deck for a profession 1..10, SEALED_DECK_ALL or 0 (the common
// skills only). Nothing for a seed of 0.
void ConstSealedDeckBuild(TArray<uint32_t>* deck, uint32_t seed, unsigned size,
                          unsigned professionSelector, bool skipElites);
// Whether the skill is in the profession's part of the 20-skill deck.
bool ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, unsigned profession, bool elite);
bool ConstSealedIsMapSetA(uint32_t mapId);
bool ConstSealedIsMapSetB(uint32_t mapId);

// The pools of a profession 1..10, for the sealed-deck skill window.
struct ConstSealedPools
{
    uint32_t fixed[2]; // CONST_SKILL_NONE for none
    const uint32_t* pool;
    unsigned poolCount;
    const uint32_t* listA;
    unsigned countA;
    const uint32_t* listB;
    unsigned countB;
    const uint32_t* elite;
    unsigned eliteCount;
    unsigned deckSkills; // non-elite skills of a 20-skill deck, fixed ones included
    unsigned deckElites;
};
const ConstSealedPools* ConstSealedGetPools(unsigned profession);
