// Colours: the encodings of texture adjustments (a 5-byte record, a guild
// colour byte, a 16-bit item dye word) and their decodes into the five
// adjustment values {offset, factor, hue rotation, saturation factor, value
// factor}; team colours; the hair and skin colour lists.
#pragma once

#include "game/const/const.h"

const unsigned CONST_COLOR_ADJUST_VALUES = 5;
const unsigned COLOR_COUNT_TEAM = 7; // ids 1 to 7
const unsigned COLOR_COUNT_GUILD = 16;
const unsigned COLOR_COUNT_GUILD_BRIGHTNESS = 16;
const uint32_t ITEM_FLAG_DYE_COLORS = 0x20000000;
const uint32_t ITEM_COLOR_IDENTITY = 0;             // dye colours: no dye
const uint32_t ITEM_COLOR_CHANNEL_IDENTITY = 57400; // adjustment channels: no change
const unsigned CONST_HAIR_COLORS = 243;
const unsigned CONST_SKIN_COLORS = 161;

struct ConstColorGuild
{
    uint32_t colorId;
    uint32_t brightness;
};

// A 5-byte record into the five values.
void ConstColorDecodeAdjust(const uint8_t* record, float* values);
// A 5-byte record as colour bytes: blue, green, red.
void ConstColorAdjustToRgb(const uint8_t* record, uint8_t* rgb);
// The signed hue, saturation and value bytes of a streak class.
void ConstColorDecodeHsv(int8_t hue, int8_t saturation, int8_t value, float* out);

// The first record of a list and its count (the sex-1 array serves any sex
// but 0). Races 0 to 3.
const uint8_t* ConstColorHairGetInfo(unsigned race, unsigned sex, unsigned profession,
                                     unsigned* count);
const uint8_t* ConstColorSkinGetInfo(unsigned race, unsigned sex, unsigned profession,
                                     unsigned* count);
uint32_t ConstColorHairGetFlags(unsigned index);
uint32_t ConstColorSkinGetFlags(unsigned index);

// Team colours 1 to 7; an id of 8 or more counts as 7.
void ConstColorTeamGet(uint32_t* out, unsigned colorId);
void ConstColorTeamGetAlt(uint32_t* out, unsigned colorId);
uint32_t ConstColorTeamGetText(unsigned colorId);
const float* ConstColorTeamGetAdjust(unsigned colorId);

uint8_t ConstColorGuildPack(const ConstColorGuild& color);
ConstColorGuild ConstColorGuildUnpack(unsigned packed);
void ConstColorGuildGetAdjust(const ConstColorGuild& color, float* result);
void ConstColorGuildUnpackAdjust(unsigned packed, float* result);

// The dye colours that character creation offers: 9, 2, 3, 4, 5, 6, 7, 8,
// then 0.
uint32_t ConstItemColorGetChoice(unsigned index);
bool ConstItemColorIsIdentity(uint32_t dye, uint32_t itemFlags);
void ConstItemColorDecode(uint32_t dye, uint32_t itemFlags, unsigned material, float* values);
// The dye-colour form: one colour, or the blend of up to four.
void ConstItemColorBlend(uint32_t dye, unsigned material, float* values);
