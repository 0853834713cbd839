// The character module's shared data: the packing of a character's
// appearance into one word, attribute point costs, experience brackets, the
// skill learning prices, the pools behind health and energy, and the timer
// routine of the character records. Plain computation, no state.
#pragma once

#include <cstdint>

class CAgentTimer;

// The fields of the packed appearance word, in slot order. Face, hair
// colour, hair style and skin colour hold the stored choice of the
// profession's looks (the constant tables decode it into a race and a look);
// the body scale is a signed 4-bit height, -8 the smallest, 7 the tallest.
const unsigned CHAR_APPEARANCE_FACE = 0;
const unsigned CHAR_APPEARANCE_HAIR_COLOR = 1;
const unsigned CHAR_APPEARANCE_HAIR_STYLE = 2;
const unsigned CHAR_APPEARANCE_PROFESSION = 3;
const unsigned CHAR_APPEARANCE_RACE = 4;
const unsigned CHAR_APPEARANCE_BODY_SCALE = 5;
const unsigned CHAR_APPEARANCE_SEX = 6;
const unsigned CHAR_APPEARANCE_SKIN_COLOR = 7;
const unsigned CHAR_APPEARANCES = 8;

const unsigned CHAR_ATTRIB_LEVELS = 13;
const unsigned CHAR_SKILL_LEARN_COSTS = 21;
const uint32_t CHAR_EXPERIENCE_LINEAR_FROM = 182600;

// slot < CHAR_APPEARANCES. Value -1 gives the slot's mask in place.
uint32_t CharDataAppearanceEncode(unsigned slot, uint32_t value);
uint32_t CharDataAppearanceGet(unsigned slot, uint32_t appearance);
// level < CHAR_ATTRIB_LEVELS: the points the last level cost (0 at level 0),
// and the points the next costs (-1 at the top).
int CharDataAttribGetLevelCost(unsigned level);
int CharDataAttribGetNextCost(unsigned level);
// The experience at which count n begins (64-bit: the brackets near the top
// of the 32-bit experience range end past it).
uint64_t CharDataExperienceGetSkillRequirement(uint32_t n);
// The count the experience has reached.
uint32_t CharDataExperienceGetCount(uint32_t experience);
// The experience at which the experience's count began and at which the
// next begins.
void CharDataExperienceGetRange(uint32_t experience, uint64_t* low, uint64_t* high);
// The price of the index-th learned skill (the last price past the table).
uint32_t CharDataSkillGetLearnCost(uint32_t index);

// A pooled quantity (health, energy): its value at a time, its ceiling and
// its change per second. Times are the agent clock's milliseconds.
struct CharPool
{
    float value;
    float max;
    float rate;
    uint32_t time;
};

CharPool* CharPoolInit(CharPool* pool);
float CharPoolApply(CharPool* pool, uint32_t time, float current, float delta, bool clamp);
float CharPoolAdvance(CharPool* pool, uint32_t time);
float CharPoolValueAt(const CharPool* pool, uint32_t time);
// A fraction above 1 is taken as 1; a NaN fraction changes nothing (the
// server's values reach here unchecked).
void CharPoolSetFraction(CharPool* pool, uint32_t time, float fraction);
void CharPoolSetValue(CharPool* pool, uint32_t time, float value);
// 0 when unchanged, else 1. A ceiling not above 0, or NaN, is ignored
// (logged, result 0).
int CharPoolSetMax(CharPool* pool, uint32_t time, float max, bool follow);
int CharPoolSetRate(CharPool* pool, uint32_t time, float rate);

// Arms the timer for the earliest of deadlines[i] whose bit i is set in mask
// (i below count), or takes it out of its queue for mask 0.
void CharTimerSetEarliest(CAgentTimer* timer, uint32_t mask, unsigned count,
                          const uint32_t* deadlines);
