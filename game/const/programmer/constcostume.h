// Costume bodies (sets 1..23, four part slots per profession) and costume
// hats (sets 1..59, one part per profession).
#pragma once

#include "game/const/const.h"

const unsigned COSTUME_BODY_COUNT = 23;
const unsigned COSTUME_HAT_COUNT = 59;
// The flat part arrays, indexed by (set x 10 + profession) x 4 + slot and by
// set x 10 + profession.
const unsigned COSTUME_BODY_PARTS = ((COSTUME_BODY_COUNT * 10 + 10) * 4 + 4);
const unsigned COSTUME_HAT_PARTS = COSTUME_HAT_COUNT * 10 + 10 + 1;

uint32_t ConstCostumeGetBody(unsigned set);
uint32_t ConstCostumeGetBodyPart(unsigned set, unsigned slot, unsigned profession);
// The first set whose slot-3 part for the profession is the key; 0 for none.
unsigned ConstCostumeGetProfessionA(uint32_t key, unsigned profession);
uint32_t ConstCostumeGetHat(unsigned set);
uint32_t ConstCostumeGetHatPart(unsigned set, unsigned profession);
unsigned ConstCostumeGetProfessionB(uint32_t key, unsigned profession);
