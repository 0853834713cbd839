/*
 * Converts skill and equipment records to template code text and back. Encoding packs a record
 * into bytes through a bit writer, then turns every six bits into one character; decoding runs the
 * same two stages in reverse and checks each field against the game tables. The leading four bits
 * choose the record kind, and field widths travel in the stream, so encoder and decoder must agree
 * on field order but not on widths. No state is kept between calls. The text wrappers clear the
 * caller's record on failure, while the stream decoders beneath them may leave it partly filled.
 */
#include "game/account/accountcode.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"
#include "game/const/constattrib.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"

#include <algorithm>

namespace {

// A character's position is its six-bit value, so the order must match the ranges in
// AccountcodeIndex; changing one without the other breaks the round trip.
const char ACCOUNTCODE_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Types 14 and 15 are followed by a four-bit version. Any other leading value is taken as an older
// code without a version, of which 1 is sorted as equipment and the rest as skill builds.
const uint32_t ACCOUNTCODE_TYPE_SKILL = 14;
const uint32_t ACCOUNTCODE_TYPE_EQUIP = 15;
const uint32_t ACCOUNTCODE_TYPE_OLD_EQUIP = 1;
const uint32_t ACCOUNTCODE_VERSION = 0;

const uint32_t ACCOUNTCODE_ATTRIB_MAX_VALUE = 12;
const uint32_t ACCOUNTCODE_ITEM_SLOT_MAX = 8;
const uint32_t ACCOUNTCODE_COLOR_MAX = 13;
// This value lies inside the 0 to 13 range yet is refused when decoding, which leaves 0 and 2 to
// 13 as accepted colours.
const uint32_t ACCOUNTCODE_COLOR_INVALID = 1;

// The inverse of the alphabet table: 'c' gives 2 + 26 = 28. The -1 for a foreign character is what
// ends a code, so text after a blank or line break is ignored.
int AccountcodeIndex(char ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9')
        return ch - '0' + 52;
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    return -1;
}

// The code's characters as narrow ones; characters outside ASCII end it.
bool AccountcodeWideToBits(const char16_t* code, TArray<uint8_t>* bytes)
{
    // The buffer holds one character more than the limit, besides the terminator. A text of 257 or
    // more characters therefore reaches AccountCodeTextToBits with a length of 257 and is refused
    // there, instead of being cut to 256 and decoded as if complete.
    char narrow[ACCOUNT_TEMPLATE_CODE_MAX_CHARS + 2];
    unsigned chars = 0;
    while (chars < arrsize(narrow) - 1 && code[chars] && code[chars] < 0x80) {
        narrow[chars] = char(code[chars]);
        ++chars;
    }
    narrow[chars] = 0;
    return AccountCodeTextToBits(narrow, chars, ACCOUNT_TEMPLATE_CODE_MAX_CHARS, bytes);
}

void AccountcodeToWide(const TArray<uint8_t>& bytes, TArray<char16_t>* text)
{
    TArray<char> narrow;
    AccountCodeBitsToText(bytes, &narrow);
    // The count includes the terminator, so it is one above the number of code characters.
    text->SetCount(narrow.Count() + 1);
    for (unsigned i = 0; i < narrow.Count(); ++i)
        (*text)[i] = char16_t(narrow[i]);
    (*text)[narrow.Count()] = 0;
}

// Attributes open to all professions are refused, as are those of a profession the build does not
// have. A profession's primary attribute is allowed only when that profession is the build's
// primary one. The professions in the record must be filled in before this is called, and the
// attribute must already be below CHAR_ATTRIBS.
bool AccountcodeAttribFits(uint32_t attrib, const AccountTemplateDataSkill& data)
{
    const uint32_t profession = ConstAttribGetProfession(attrib);
    if (profession == CHAR_PROFESSION_ALL)
        return false;
    if (profession != data.profPrimary && profession != data.profSecondary)
        return false;
    return !ConstAttribIsPrimary(attrib) || profession == data.profPrimary;
}

bool AccountcodeDecodeSkillBody(BitReader* reader, AccountTemplateDataSkill* data,
                                bool requireUsable)
{
    // A bad value only clears this flag and reading goes on, so the bounds on the loops, not the
    // flag, keep the writes inside the arrays.
    bool valid = true;
    // The two-bit code selects a width of 4, 6, 8 or 10 bits, used for both professions.
    const unsigned profBits = 2 * BitReaderRead(reader, 2) + 4;
    data->profPrimary = BitReaderRead(reader, profBits);
    data->profSecondary = BitReaderRead(reader, profBits);
    valid = valid && data->profPrimary >= 1 && data->profPrimary < CHAR_PROFESSIONS &&
            data->profSecondary < CHAR_PROFESSIONS;
    data->attribCount = BitReaderRead(reader, 4);
    // The last array entry stays unused: a count of 11 is the highest accepted. The field can hold
    // up to 15, which is why the loop count is capped separately below.
    valid = valid && data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS;
    const unsigned attribBits = BitReaderRead(reader, 4) + 4;
    const unsigned attribs = std::min<unsigned>(data->attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    for (unsigned i = 0; i < attribs; ++i) {
        data->attrib[i] = BitReaderRead(reader, attribBits);
        data->attribValue[i] = BitReaderRead(reader, 4);
        // The order of the tests matters: the attribute's range is checked before
        // AccountcodeAttribFits looks it up in the attribute table.
        valid = valid && data->attribValue[i] <= ACCOUNTCODE_ATTRIB_MAX_VALUE &&
                data->attrib[i] < CHAR_ATTRIBS && AccountcodeAttribFits(data->attrib[i], *data);
    }
    // A width of 8 to 23 bits, shared by all eight skill slots; empty slots are stored too, as
    // zeros.
    const unsigned skillBits = BitReaderRead(reader, 4) + 8;
    for (uint32_t& skill : data->skill) {
        skill = BitReaderRead(reader, skillBits);
        if (!skill)
            continue;
        // The range test comes first and applies even when usability is not required, because the
        // table look-up below needs a valid row. Skills without a profession fit every build.
        if (skill >= SKILLS || (requireUsable && !AccountCliTemplateSkillIsUsable(skill))) {
            valid = false;
            continue;
        }
        const uint32_t profession = ConstSkillGet(skill)->profession;
        valid = valid && (profession == CHAR_PROFESSION_NONE || profession == data->profPrimary ||
                          profession == data->profSecondary);
    }
    // Read errors are collected by the reader and asked for once, after the last field. Bits left
    // over are not examined, so the padding at the end of a code does no harm.
    return valid && !BitReaderHasError(*reader);
}

bool AccountcodeDecodeEquipBody(BitReader* reader, AccountTemplateDataEquip* data)
{
    bool valid = true;
    // Unlike the skill body, these are the plain widths with no base added, shared by all items of
    // the code.
    const unsigned itemBits = BitReaderRead(reader, 4);
    const unsigned unlockBits = BitReaderRead(reader, 4);
    // Three bits give at most 7 items and the two bits below at most 3 unlocks, exactly the array
    // sizes of the record, so the loops need no further cap.
    data->itemCount = BitReaderRead(reader, 3);
    for (unsigned i = 0; i < data->itemCount; ++i) {
        AccountTemplateItem& item = data->item[i];
        item.slot = BitReaderRead(reader, 3);
        item.pvpItem = BitReaderRead(reader, itemBits);
        item.unlockCount = BitReaderRead(reader, 2);
        item.color = BitReaderRead(reader, 4);
        valid = valid && item.pvpItem < ITEM_PVP_ITEM_COUNT &&
                item.slot <= ACCOUNTCODE_ITEM_SLOT_MAX && item.color <= ACCOUNTCODE_COLOR_MAX &&
                item.color != ACCOUNTCODE_COLOR_INVALID;
        for (unsigned u = 0; u < item.unlockCount; ++u) {
            item.unlock[u] = BitReaderRead(reader, unlockBits);
            valid = valid && item.unlock[u] < ITEM_PVP_UNLOCK_COUNT;
        }
    }
    return valid && !BitReaderHasError(*reader);
}

// The width code of a value: the bits above `base` that its highest set bit
// needs.
unsigned AccountcodeWidth(uint32_t largest, unsigned base)
{
    // With base 8, a largest value of 300 has its highest bit at position 8, giving code 8 - 7 = 1
    // and so 9-bit fields; anything below 256 gives code 0. Raising zero to 1 keeps an all-empty
    // list from asking for the highest bit of zero.
    const unsigned h = MathHighBitPos(std::max<uint32_t>(largest, 1));
    return h >= base ? h - (base - 1) : 0;
}

} // namespace

bool AccountCliTemplateSkillIsUsable(uint32_t skill)
{
    // The built-in table marks no skill as unusable: every real row (one with
    // a name) may stand in a template, the empty skill never.
    return skill && skill < SKILLS && ConstSkillGet(skill)->name != CONST_TEXT_NONE;
}

bool AccountCodeTextToBits(const char* text, unsigned chars, unsigned maxChars,
                           TArray<uint8_t>* bytes)
{
    // Emptied before the length check, so a refused text leaves no stale bytes. A text that starts
    // with a foreign character yields no bytes and still returns true; the decoders then have to
    // find it too short.
    bytes->SetCount(0);
    unsigned length = 0;
    while (length < chars && AccountcodeIndex(text[length]) >= 0)
        ++length;
    if (length > maxChars)
        return false;
    BitWriter writer;
    BitWriterInit(&writer, bytes);
    for (unsigned i = 0; i < length; ++i)
        BitWriterWrite(&writer, 6, uint32_t(AccountcodeIndex(text[i])));
    BitWriterFlush(&writer);
    return true;
}

void AccountCodeBitsToText(const TArray<uint8_t>& bytes, TArray<char>* text)
{
    text->SetCount(0);
    BitReader reader;
    BitReaderInitArray(&reader, bytes);
    // Rounded up so that no bits are lost: 1 byte needs 2 characters, 2 bytes need 3, and 3 bytes
    // fit exactly into 4.
    const unsigned chars = (8 * bytes.Count() + 5) / 6;
    for (unsigned i = 0; i < chars; ++i)
        text->Push(ACCOUNTCODE_ALPHABET[BitReaderRead(&reader, 6)]);
}

// Writes the fields in the order the decoder reads them. With no attributes and all skills below
// 256 the stream has 94 bits: 8 for type and version, 10 for the professions, 12 for the count and
// width codes, and 64 for the skills. That makes 12 bytes, or 16 characters.
void AccountCodeEncodeSkill(const AccountTemplateDataSkill& data, TArray<uint8_t>* bytes)
{
    ASSERT_MSG(data.profPrimary < CHAR_PROFESSIONS, "data.profPrimary < CHAR_PROFESSIONS");
    ASSERT_MSG(data.profSecondary < CHAR_PROFESSIONS, "data.profSecondary < CHAR_PROFESSIONS");
    ASSERT_MSG(data.attribCount < arrsize(data.attrib), "data.attribCount < arrsize(data.attrib)");
    bytes->SetCount(0);
    BitWriter writer;
    BitWriterInit(&writer, bytes);
    BitWriterWrite(&writer, 4, ACCOUNTCODE_TYPE_SKILL);
    BitWriterWrite(&writer, 4, ACCOUNTCODE_VERSION);

    // Professions grow in steps of two bits. Values up to 15 use code 0 and 4 bits; a value of 20
    // has its highest bit at position 4, so the code is (4 - 2) / 2 = 1 and the width 6.
    const unsigned h = MathHighBitPos(std::max({data.profPrimary, data.profSecondary, 1u}));
    const unsigned bitCountEncoding = h >= 4 ? (h - 2) / 2 : 0;
    ASSERT_MSG(bitCountEncoding < 4, "bitCountEncoding < 4");
    BitWriterWrite(&writer, 2, bitCountEncoding);
    BitWriterWrite(&writer, 2 * bitCountEncoding + 4, data.profPrimary);
    BitWriterWrite(&writer, 2 * bitCountEncoding + 4, data.profSecondary);

    BitWriterWrite(&writer, 4, data.attribCount);
    // The list is scanned once before writing, since the shared width must precede the first
    // attribute in the stream.
    uint32_t largest = 0;
    for (unsigned index = 0; index < data.attribCount; ++index) {
        ASSERT_MSG(data.attrib[index] < CHAR_ATTRIBS, "data.attrib[index] < CHAR_ATTRIBS");
        ASSERT_MSG(data.attribValue[index] <= 12, "data.attribValue[index] <= 12");
        largest = std::max(largest, data.attrib[index]);
    }
    const unsigned attribWidth = AccountcodeWidth(largest, 4);
    ASSERT_MSG(attribWidth < 16, "bitCountEncoding < 16");
    BitWriterWrite(&writer, 4, attribWidth);
    for (unsigned index = 0; index < data.attribCount; ++index) {
        BitWriterWrite(&writer, attribWidth + 4, data.attrib[index]);
        BitWriterWrite(&writer, 4, data.attribValue[index]);
    }

    largest = 0;
    for (unsigned index = 0; index < ACCOUNT_TEMPLATE_SKILLS; ++index) {
        ASSERT_MSG(data.skill[index] < SKILLS, "data.skill[index] < SKILLS");
        largest = std::max(largest, data.skill[index]);
    }
    const unsigned skillWidth = AccountcodeWidth(largest, 8);
    BitWriterWrite(&writer, 4, skillWidth);
    for (uint32_t skill : data.skill)
        BitWriterWrite(&writer, skillWidth + 8, skill);
    BitWriterFlush(&writer);
}

void AccountCodeEncodeEquip(const AccountTemplateDataEquip& data, TArray<uint8_t>* bytes)
{
    ASSERT_MSG(data.itemCount <= ACCOUNT_TEMPLATE_ITEMS,
               "data.itemCount <= ACCOUNT_TEMPLATE_ITEMS");
    bytes->SetCount(0);
    BitWriter writer;
    BitWriterInit(&writer, bytes);
    BitWriterWrite(&writer, 4, ACCOUNTCODE_TYPE_EQUIP);
    BitWriterWrite(&writer, 4, ACCOUNTCODE_VERSION);
    // These widths come from the table sizes, not from the record, so equal counts give equal
    // widths whatever the items are. Because they are written out, a reader does not need tables
    // of the same size.
    const unsigned bitCountPvpItemIndex = MathHighBitPos(ITEM_PVP_ITEM_COUNT + 1) + 1;
    const unsigned bitCountUnlockId = MathHighBitPos(ITEM_PVP_UNLOCK_COUNT + 1) + 1;
    ASSERT_MSG(bitCountPvpItemIndex < 16, "bitCountPvpItemIndex < 16");
    ASSERT_MSG(bitCountUnlockId < 16, "bitCountUnlockId < 16");
    BitWriterWrite(&writer, 4, bitCountPvpItemIndex);
    BitWriterWrite(&writer, 4, bitCountUnlockId);
    BitWriterWrite(&writer, 3, data.itemCount);
    for (unsigned i = 0; i < data.itemCount; ++i) {
        const AccountTemplateItem& item = data.item[i];
        // The limits on slot, unlock count and colour are those of their field widths. The decoder
        // is stricter on colour, so a value of 1, 14 or 15 can be written but will not be read
        // back.
        ASSERT_MSG(item.slot < 8, "item.slot < 8");
        ASSERT_MSG(item.pvpItem < ITEM_PVP_ITEM_COUNT, "item.pvpItem < ITEM_PVP_ITEM_COUNT");
        ASSERT_MSG(item.unlockCount <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS,
                   "item.unlockCount <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS");
        ASSERT_MSG(item.color < 16, "item.color < 16");
        BitWriterWrite(&writer, 3, item.slot);
        BitWriterWrite(&writer, bitCountPvpItemIndex, item.pvpItem);
        BitWriterWrite(&writer, 2, item.unlockCount);
        BitWriterWrite(&writer, 4, item.color);
        for (unsigned u = 0; u < item.unlockCount; ++u) {
            ASSERT_MSG(item.unlock[u] < ITEM_PVP_UNLOCK_COUNT,
                       "item.unlock[u] < ITEM_PVP_UNLOCK_COUNT");
            BitWriterWrite(&writer, bitCountUnlockId, item.unlock[u]);
        }
    }
    BitWriterFlush(&writer);
}

// Four bits are used up as the type in either case, and only type 14 takes four more for the
// version. On false the record may hold part of the fields, and the caller has to clear it.
bool AccountCodeDecodeSkill(BitReader* reader, AccountTemplateDataSkill* data, bool requireUsable)
{
    MemZero(data, sizeof(*data));
    const uint32_t type = BitReaderRead(reader, 4);
    if (type == ACCOUNTCODE_TYPE_EQUIP)
        return false;
    // Older skill codes carry no type or version: their body starts here.
    if (type == ACCOUNTCODE_TYPE_SKILL && BitReaderRead(reader, 4) != ACCOUNTCODE_VERSION)
        return false;
    return AccountcodeDecodeSkillBody(reader, data, requireUsable);
}

// The unnamed flag gives both decoders the same signature, which lets AccountcodeDecodeText take
// either one as its function pointer.
bool AccountCodeDecodeEquip(BitReader* reader, AccountTemplateDataEquip* data, bool)
{
    MemZero(data, sizeof(*data));
    const uint32_t type = BitReaderRead(reader, 4);
    if (type == ACCOUNTCODE_TYPE_SKILL)
        return false;
    if (type == ACCOUNTCODE_TYPE_EQUIP && BitReaderRead(reader, 4) != ACCOUNTCODE_VERSION)
        return false;
    return AccountcodeDecodeEquipBody(reader, data);
}

void AccountCliTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* text)
{
    ASSERT_MSG(text, "text");
    TArray<uint8_t> bytes;
    AccountCodeEncodeSkill(data, &bytes);
    AccountcodeToWide(bytes, text);
}

void AccountCliTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* text)
{
    ASSERT_MSG(text, "text");
    TArray<uint8_t> bytes;
    AccountCodeEncodeEquip(data, &bytes);
    AccountcodeToWide(bytes, text);
}

namespace {

// Text to bits, then the record's decoder; a refused code leaves the record
// cleared.
template <class Data>
bool AccountcodeDecodeText(const char16_t* code, Data* data, unsigned* error,
                           bool (*decode)(BitReader*, Data*, bool))
{
    ASSERT_MSG(code, "code");
    ASSERT_MSG(data, "data");
    if (error)
        *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    TArray<uint8_t> bytes;
    BitReader reader;
    bool valid = AccountcodeWideToBits(code, &bytes);
    if (valid) {
        BitReaderInitArray(&reader, bytes);
        // Shared texts are held to the strict rule: one skill that is not usable refuses the whole
        // code, whereas the template files pass false here.
        valid = decode(&reader, data, true);
    }
    if (valid)
        return true;
    MemZero(data, sizeof(*data));
    if (error)
        *error = ACCOUNT_TEMPLATE_ERROR_CORRUPT;
    return false;
}

} // namespace

bool AccountCliTemplateCodeToSkill(const char16_t* code, AccountTemplateDataSkill* data,
                                   unsigned* error)
{
    return AccountcodeDecodeText(code, data, error, AccountCodeDecodeSkill);
}

bool AccountCliTemplateCodeToEquip(const char16_t* code, AccountTemplateDataEquip* data,
                                   unsigned* error)
{
    return AccountcodeDecodeText(code, data, error, AccountCodeDecodeEquip);
}

// The body is decoded in full into scratch records, so a skill or equipment answer means that the
// contents were valid too, not just the leading type.
unsigned AccountCliTemplateCodeGetType(const char16_t* code)
{
    ASSERT_MSG(code, "code");
    TArray<uint8_t> bytes;
    if (!AccountcodeWideToBits(code, &bytes))
        return ACCOUNT_TEMPLATE_CODE_INVALID;
    BitReader reader;
    BitReaderInitArray(&reader, bytes);
    AccountTemplateDataSkill skill = {};
    AccountTemplateDataEquip equip = {};
    const uint32_t type = BitReaderRead(&reader, 4);
    if ((type == ACCOUNTCODE_TYPE_SKILL || type == ACCOUNTCODE_TYPE_EQUIP) &&
        BitReaderRead(&reader, 4) != ACCOUNTCODE_VERSION)
        return ACCOUNT_TEMPLATE_CODE_INVALID;
    if (type == ACCOUNTCODE_TYPE_EQUIP || type == ACCOUNTCODE_TYPE_OLD_EQUIP)
        return AccountcodeDecodeEquipBody(&reader, &equip) ? ACCOUNT_TEMPLATE_CODE_EQUIP
                                                           : ACCOUNT_TEMPLATE_CODE_INVALID;
    return AccountcodeDecodeSkillBody(&reader, &skill, true) ? ACCOUNT_TEMPLATE_CODE_SKILL
                                                             : ACCOUNT_TEMPLATE_CODE_INVALID;
}

bool AccountCliTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data)
{
    if (!data.profSecondary)
        return false;
    // The cap keeps the scan inside the array for records that did not come from a decoder.
    // Attributes and skills beyond their tables are skipped for the same reason.
    const unsigned attribs = std::min<unsigned>(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    for (unsigned i = 0; i < attribs; ++i)
        if (data.attrib[i] < CHAR_ATTRIBS &&
            ConstAttribGetProfession(data.attrib[i]) == data.profSecondary)
            return true;
    for (uint32_t skill : data.skill)
        if (skill < SKILLS && ConstSkillGet(skill)->profession == data.profSecondary)
            return true;
    return false;
}

void AccountCliTemplateSkillClearSecondary(AccountTemplateDataSkill* data)
{
    ASSERT_MSG(data, "data");
    // Zero stands for no secondary profession, and a record that already has none is left as it
    // was.
    if (!AccountCliTemplateSkillUsesSecondary(*data))
        data->profSecondary = 0;
}
