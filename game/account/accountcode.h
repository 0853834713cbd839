// Template codes: the short texts by which players share a skill build or a
// PvP equipment set. A record is packed into a bit stream (a 4-bit type, a
// 4-bit version, then the fields at widths the encoder picks) and written six
// bits a character in the alphabet "A-Za-z0-9+/", first stream bit lowest.
// The same text is the content of a template file.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/bitstream.h"

#include <cstdint>

const unsigned ACCOUNT_TEMPLATE_ATTRIBS = 12;
const unsigned ACCOUNT_TEMPLATE_SKILLS = 8;
const unsigned ACCOUNT_TEMPLATE_ITEMS = 7;
const unsigned ACCOUNT_TEMPLATE_ITEM_UNLOCKS = 3;
// Codes are far shorter (a full skill build takes 80 characters); a longer
// text is refused before it is decoded.
const unsigned ACCOUNT_TEMPLATE_CODE_MAX_CHARS = 256;

// The code types of AccountCliTemplateCodeGetType.
const unsigned ACCOUNT_TEMPLATE_CODE_SKILL = 0;
const unsigned ACCOUNT_TEMPLATE_CODE_EQUIP = 1;
const unsigned ACCOUNT_TEMPLATE_CODE_INVALID = 2;

// Error values of the template operations.
const unsigned ACCOUNT_TEMPLATE_ERROR_CORRUPT = 0; // the code does not decode
const unsigned ACCOUNT_TEMPLATE_ERROR_NAME = 1;    // the name is empty after cleaning
const unsigned ACCOUNT_TEMPLATE_ERROR_FILE = 2;    // reading, writing or deleting failed
const unsigned ACCOUNT_TEMPLATE_ERROR_NONE = 3;

struct AccountTemplateDataSkill
{
    uint32_t profPrimary;                           // 1..10
    uint32_t profSecondary;                         // 0..10, 0 none
    uint32_t attribCount;                           // 0..11
    uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];      // below CHAR_ATTRIBS
    uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS]; // 0..12
    uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];        // below SKILLS, 0 empty
};
static_assert(sizeof(AccountTemplateDataSkill) == 35 * 4);

struct AccountTemplateItem
{
    uint32_t slot;                                  // equip slot 0..7
    uint32_t pvpItem;                               // row of the PvP item table
    uint32_t unlockCount;                           // 0..3
    uint32_t unlock[ACCOUNT_TEMPLATE_ITEM_UNLOCKS]; // PvP unlock ids
    uint32_t color;                                 // 0 none, or a dye colour 2..13
};

struct AccountTemplateDataEquip
{
    uint32_t itemCount; // 0..7
    AccountTemplateItem item[ACCOUNT_TEMPLATE_ITEMS];
};
static_assert(sizeof(AccountTemplateDataEquip) == 50 * 4);

// The record as a code, terminated, replacing the text's content. The record
// must hold values in range.
void AccountCliTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* text);
void AccountCliTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* text);
// True with the record; or false with the record cleared and the error set to
// ACCOUNT_TEMPLATE_ERROR_CORRUPT. The error (may be null) is set to _NONE
// first. Decoding stops at the first character outside the alphabet.
bool AccountCliTemplateCodeToSkill(const char16_t* code, AccountTemplateDataSkill* data,
                                   unsigned* error);
bool AccountCliTemplateCodeToEquip(const char16_t* code, AccountTemplateDataEquip* data,
                                   unsigned* error);
// ACCOUNT_TEMPLATE_CODE_SKILL, _EQUIP or _INVALID.
unsigned AccountCliTemplateCodeGetType(const char16_t* code);

// True when a secondary profession is set and one of the record's attributes
// or skills belongs to it.
bool AccountCliTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data);
// Drops the secondary profession when nothing uses it.
void AccountCliTemplateSkillClearSecondary(AccountTemplateDataSkill* data);

// A skill template may hold the skill (the empty skill 0 is not one).
bool AccountCliTemplateSkillIsUsable(uint32_t skill);

// The layer under the conversions, shared with the template files: code text
// and bit streams. Text to bytes stops at the first character outside the
// alphabet; false (nothing written) when more than `maxChars` characters
// come before it.
bool AccountCodeTextToBits(const char* text, unsigned chars, unsigned maxChars,
                           TArray<uint8_t>* bytes);
void AccountCodeBitsToText(const TArray<uint8_t>& bytes, TArray<char>* text);
// A code's skills must be usable; a template file's may have become unusable
// since it was saved (requireUsable false), and the file's reader empties
// their slots.
bool AccountCodeDecodeSkill(BitReader* reader, AccountTemplateDataSkill* data, bool requireUsable);
bool AccountCodeDecodeEquip(BitReader* reader, AccountTemplateDataEquip* data, bool unused);
void AccountCodeEncodeSkill(const AccountTemplateDataSkill& data, TArray<uint8_t>* bytes);
void AccountCodeEncodeEquip(const AccountTemplateDataEquip& data, TArray<uint8_t>* bytes);
