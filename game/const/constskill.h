// The skill table: one row per skill id (the row index), the energy table,
// the value scaling of skill descriptions and the skill-bar conflict test.
#pragma once

#include "game/const/const.h"

// Skill flags read here and by other modules.
const uint32_t SKILL_FLAG_ELITE = 0x4;
const uint32_t SKILL_FLAG_REPEATABLE = 0x10;       // may stand on a bar more than once
const uint32_t SKILL_FLAG_LIMITED_THREE = 0x80000; // at most two such skills on a bar
const uint32_t SKILL_FLAG_VARIANT = 0x400000;      // a variant replaces it where one applies
const uint32_t SKILL_FLAG_2000000 = 0x2000000;

const unsigned SKILL_EFFECTS = 6;
const unsigned SKILL_BAR_SLOTS = 8;
const unsigned SKILL_ENERGY_CODES = 19;

struct ConstSkill
{
    uint32_t skillId; // equals the row index
    uint32_t value;
    uint32_t chapter; // 0..5
    uint32_t type;    // 0..29
    uint32_t flags;
    uint32_t flags2[4];
    uint32_t value2;    // 0..255
    uint8_t profession; // 0..10
    uint8_t attribute;  // 0..50, 51 none
    uint8_t title;      // index of the title table, 48 none
    uint8_t reserved;
    uint32_t variantSkill; // 3433 none
    uint8_t smallA[4];     // [1] the target kind
    uint8_t smallB[4];     // [1] the energy cost code
    uint16_t adrenaline;   // 0..250
    uint16_t reserved2;
    float timing[2];
    uint32_t valueC[2]; // at attribute rank 0 and 15
    uint32_t value3;
    uint32_t value4[2];
    uint32_t value5; // 0..7
    uint32_t valueA[2];
    uint32_t valueB[2];
    float range[2];
    uint32_t effects[SKILL_EFFECTS]; // 2077 none
    uint32_t icon;                   // file
    uint32_t image2;                 // file, 0 none
    uint32_t name;                   // text
    uint32_t shortDescription;       // text
    uint32_t description;            // text
};

const ConstSkill* ConstSkillGet(unsigned index);
TConstView<ConstSkill> ConstSkillGetTable();
int32_t ConstSkillGetEnergy(unsigned index);
// valueAt0 + round((valueAt15 - valueAt0) x rank / 15), negative results 0.
unsigned ConstSkillScaleValue(unsigned rank, int valueAt0, int valueAt15);
// Bit i set when slot i of the bar conflicts with placing `skill` in `slot`.
unsigned ConstSkillGetBarConflicts(unsigned skill, unsigned slot, const unsigned* hotkeySkills);
unsigned ConstSkillGetBarConflictsIn(TConstView<ConstSkill> skills, unsigned skill, unsigned slot,
                                     const unsigned* hotkeySkills);
// Types 3, 15, 16 and 20.
bool ConstSkillIsSpecialType(unsigned type);
