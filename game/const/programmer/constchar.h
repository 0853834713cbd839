// Character tables: the appearance pickers (how many looks each race's picker
// offers, which stored value each position stands for and how a stored value
// decodes into a race and a look), the weekly rotations of featured event
// entries, and the small text tables of conditions, damage types, factions,
// kinds, medals and professions.
#pragma once

#include "game/char/chardata.h"
#include "game/const/const.h"

// The appearance word's fields (CHAR_APPEARANCE_*) are the character data's;
// the races and sexes its looks come in:
const unsigned CHAR_APPEARANCE_RACES = 3;
const unsigned CHAR_APPEARANCE_SEXES = 2;
const uint32_t CHAR_MISSION_MEDAL_NONE = 0;

unsigned ConstCharGetAppearanceLimit(unsigned property, unsigned race, unsigned profession,
                                     unsigned sex);
unsigned ConstCharEncodeHairColor(unsigned position, unsigned race, unsigned profession);
unsigned ConstCharEncodeSkinColor(unsigned position, unsigned race, unsigned profession);
unsigned ConstCharEncodeHairStyle(unsigned position, unsigned race, unsigned profession,
                                  unsigned sex);
// The race output is left as the caller set it for a value of professions 1
// to 6 that no list holds.
void ConstCharDecodeHairColor(unsigned value, unsigned profession, unsigned* index, unsigned* race);
void ConstCharDecodeSkinColor(unsigned value, unsigned profession, unsigned* index, unsigned* race);
void ConstCharDecodeHairStyle(unsigned value, unsigned profession, unsigned* index, unsigned* race,
                              unsigned sex);
// Faces count race 0's looks first, then race 1's, then race 2's.
unsigned ConstCharEncodeFace(unsigned position, unsigned race, unsigned profession, unsigned sex);
void ConstCharDecodeFace(unsigned value, unsigned profession, unsigned sex, unsigned* index,
                         unsigned* race);
// The picker position of a stored value in a race's list: the first position
// that holds it, else the value itself.
unsigned ConstCharFindHairColorPosition(unsigned value, unsigned race, unsigned profession);
unsigned ConstCharFindSkinColorPosition(unsigned value, unsigned race, unsigned profession);
unsigned ConstCharFindHairStylePosition(unsigned value, unsigned race, unsigned profession,
                                        unsigned sex);
// The number of stored values.
unsigned ConstCharCountHairColors(unsigned profession);
unsigned ConstCharCountSkinColors(unsigned profession);
unsigned ConstCharCountHairStyles(unsigned profession, unsigned sex);

// The featured event entries of the current week (weeks start on Mondays at
// 15:00 of the base clock).
uint32_t ConstCharWeeklyPickA();
uint32_t ConstCharWeeklyPickB();

uint32_t ConstCharGetConditionText(unsigned condition);
uint32_t ConstCharGetDamageText(unsigned damage);
uint32_t ConstCharGetDamageTextB(unsigned damage);
uint32_t ConstCharGetFactionText(unsigned faction);
uint32_t ConstCharGetKindText(unsigned kind);
uint32_t ConstCharGetKindSlayingText(unsigned kind);
uint32_t ConstCharGetMedalText(unsigned missionMedal);
uint32_t ConstCharGetProfessionText(unsigned profession);
uint32_t ConstCharGetProfessionTextB(unsigned profession);
uint32_t ConstCharGetProfessionAbbrev(unsigned profession);
uint32_t ConstCharGetProfessionChapter(unsigned profession);
uint32_t ConstCharGetTitleTrack(unsigned id);
// The neutral team tokens nonc and nonn.
bool ConstCharIsNoneKey(uint32_t value);

// Mercenaries: the heroes made from the player's own characters, one per
// slot 0 to 7.
const unsigned CHAR_MERCENARY_SLOTS = 8;
uint32_t ConstCharGetMercenaryHero(unsigned slot);
