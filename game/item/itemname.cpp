/*
 * Builds an item's coded name, singular name and description from its packed modifier words.
 * ItemNameCompose resets one builder per thread, lets Header add the opening lines, then walks the
 * words group by group through Describe and ends with Footer. Lines and their notes wait in the
 * builder until Flush moves them into one of three description sections, which are joined in order
 * at the end. Some words only leave a value or flag behind for a later word, so word order
 * matters. The name is composed last because prefix, suffix and colour come out of the same walk.
 */
#include "game/item/itemname.h"

#include "base/rtl/rtlcore.h"
#include "engine/text/text.h"
#include "game/const/constattrib.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"

#include <algorithm>
#include <string>

namespace itemnamebuild {

const uint32_t NONE = TEXT_STRING_NONE;
const unsigned N1 = TEXT_PARAM_NUMBER_1, N2 = TEXT_PARAM_NUMBER_2;
const unsigned T1 = TEXT_PARAM_CODED_1, T2 = TEXT_PARAM_CODED_2, T3 = TEXT_PARAM_CODED_3;

// Table sizes of the constant tables the modifier words index.
const unsigned DAMAGE_TYPES = 14; // 14 = none
const unsigned CHAR_KINDS = 12;
const unsigned CONDITIONS = 9;

const uint32_t TEXT_SEPARATOR = 2;
const uint32_t TEXT_EMBED = 8;
const uint32_t TEXT_NOTE_SEPARATOR = 2475;

// Builder flags.
const uint32_t BF_AUTO_COLOR = 0x1;
// Set when a prefix word supplied the damage type. The next damage line then takes the automatic
// colour 2 instead of 1, and the flag is dropped.
const uint32_t BF_DAMAGE_PREFIX = 0x2;
const uint32_t BF_COLORS = 0x4;
const uint32_t BF_ALWAYS_COUNT = 0x8;
// The three part flags record that a part of that kind was already seen, so a second one does not
// replace the first.
const uint32_t BF_INHERENT_PART = 0x10;
const uint32_t BF_PREFIX_PART = 0x20;
const uint32_t BF_SUFFIX_PART = 0x40;
const uint32_t BF_NO_LINES = 0x80;
const uint32_t BF_GOLD_LINE = 0x100;
// Together with BF_ATTRIB_NOTE this selects text 2369 instead of 2366 around a line's notes.
const uint32_t BF_REQ_200 = 0x200;
const uint32_t BF_ATTRIB_NOTE = 0x400;
const uint32_t BF_TYPE_FOOTER = 0x800;
const uint32_t BF_SKIP_PARTS = 0x1000;
const uint32_t BF_COLOR_SUFFIX = 0x2000;

// Name-part flags (for the next word only).
const uint32_t NP_INHERENT = 1, NP_PREFIX = 2, NP_SUFFIX = 4;

// Indexed by line colour. Entry 2 is NONE because Flush replaces colour 2 with one of 3 to 7
// before it looks here.
const uint32_t s_colorText[] = {2366, 2363, NONE, 2364, 2370, 2368, 2371, 65820, 71727};
const uint32_t s_levelText[] = {NONE, 2394, 2395, 2396};
// One table read at four offsets: modifier 611 starts at entry 0, 615 at 2, 606 at 3 and 609 at
// 13. Inserting an entry shifts the others.
const uint32_t s_itemTexts[] = {100298, 2444,  2445,  2446,  2448,  2449,  2450,  2447,  74690,
                                74699,  100298, 84431, 84432, 69416, 69417, 69418, 69419, 69420};
// Row n serves attribute restriction 45 + n. Shorter rows are padded with 0, which the reader has
// to skip.
const uint32_t s_attribGroups[6][5] = {{2104, 2078, 2092, 2098, 2146}, {2078, 2080, 2082, 2084},
                                       {2092, 2086, 2090, 2088},       {2098, 2094, 2096, 2100, 2102},
                                       {2104, 2106, 2110, 2108},       {2144, 2148, 2150, 2146}};

struct STypeRow
{
    uint8_t slot;
    uint32_t nameText;
};
// Indexed by item type. Slot 9 is also the answer ItemNameTypeEquipSlot gives for a type beyond
// the table.
const STypeRow s_types[ITEM_NAME_TYPES] = {
    {2, 37284}, {0, NONE},  {0, 37285}, {9, NONE},  {5, 37287}, {0, 37288}, {0, NONE},
    {2, 37289}, {9, 37290}, {9, 37291}, {9, 37292}, {9, 37293}, {1, 37294}, {6, 37295},
    {9, NONE},  {0, 37297}, {4, 37308}, {9, 37309}, {9, 37310}, {3, 37311}, {9, 37312},
    {9, 37313}, {0, 37314}, {9, NONE},  {1, 37316}, {2, NONE},  {0, 37317}, {0, 37318},
    {0, 37319}, {9, 37320}, {9, 37322}, {9, 37379}, {0, 37380}, {9, NONE},  {9, 37381},
    {0, 37382}, {0, 37383}, {9, 37395}, {9, 37384}, {9, 37403}, {9, 37397}, {9, 56061},
    {0, 57908}, {9, 69414}, {7, 89031}, {8, 89032}};

// The table has gaps, so a value in range can still give NONE, and callers test for that before
// they write a note.
uint32_t TargetText(uint32_t value)
{
    static const uint32_t s_target[30] = {NONE,  34036, 931,   956,   948,   946,  950,   936,
                                          940,   32224, 960,   32222, 952,   NONE, 911,   944,
                                          942,   NONE,  NONE,  923,   938,   958,  NONE,  32219,
                                          32220, 954,   38863, 36382, 18450, 51773};
    return value < arrsize(s_target) ? s_target[value] : NONE;
}

// Coded text of a text id, null for none.
const char16_t* Id(uint32_t text)
{
    return text < TEXT_STRING_COUNT ? TextEncodeId(text) : nullptr;
}
// Parameters come as pairs of a tag and its value; the end mark is added here, so callers leave it
// out.
template <class... A> const char16_t* Enc(uint32_t text, A... params)
{
    return TextEncode(text, params..., TEXT_PARAM_END);
}
// This and the lookups below check the index before they touch the constant table. Null then means
// that there is no text, which Set, Join, SetPrefix and SetSuffix accept.
const char16_t* Attr(uint32_t attribute)
{
    return attribute < CHAR_ATTRIBS ? Id(ConstAttribGetNameText(attribute)) : nullptr;
}
const char16_t* Dmg(uint32_t damage)
{
    return damage < DAMAGE_TYPES ? Id(ConstCharGetDamageText(damage)) : nullptr;
}
const char16_t* KindName(uint32_t kind)
{
    return kind < CHAR_KINDS ? Id(ConstCharGetKindText(kind)) : nullptr;
}
const char16_t* Condition(uint32_t condition)
{
    return condition < CONDITIONS ? Id(ConstCharGetConditionText(condition)) : nullptr;
}
const ConstSkill* Skill(uint32_t skill)
{
    return skill < ConstSkillGetTable().count ? ConstSkillGet(skill) : nullptr;
}

// Texts are gathered as plain strings: each piece comes from the encoder,
// which checks it, and pieces are joined the way the encoder joins them
// (without checking the growing whole again).
void Set(std::u16string* text, const char16_t* coded)
{
    text->clear();
    if (coded)
        *text = coded;
}
// A null or empty piece changes nothing, so no joining mark is left without text behind it.
void Join(std::u16string* text, const char16_t* coded)
{
    if (!coded || !*coded)
        return;
    if (!text->empty())
        text->push_back(CONCAT_CODED);
    text->append(coded);
}
bool Empty(const std::u16string& text)
{
    return text.empty();
}

// The state of one composition. The instance is reused, so a new field that affects the output
// must also be reset in ItemNameCompose. The result strings at the end are not cleared there,
// since returned pointers lead into them.
struct CBuilder
{
    // The low byte of modifier 633, shown in the notes that name the restricting attribute.
    uint32_t m_requirement = 0;
    // CHAR_ATTRIBS means no restriction.
    uint32_t m_attribRestrict = CHAR_ATTRIBS;
    const char16_t* m_baseName = nullptr;
    uint32_t m_colorCurr = 1;
    uint32_t m_damage = DAMAGE_TYPES;
    uint32_t m_flags = 0;
    uint32_t m_typeText = NONE;
    uint32_t m_itemFlags = 0;
    uint32_t m_type = ITEM_NAME_TYPES;
    uint32_t m_requestValue = 0;
    // Passes a number from one word to a later one: a kind from 8 to 546 and 548, a skill from 600
    // to 601, an amount from 579 to 578. They share the field, so one of these words in between
    // overwrites it.
    uint32_t m_carry = 0;
    uint32_t m_attrib2 = 0;
    uint32_t m_group = 2;
    // NP flags for the next word, or 0x80000000 to make ItemNameCompose skip that word.
    uint32_t m_partFlags = 0;
    // m_line and m_notes hold the line still being built; m_groups are the three description
    // sections in their final order.
    std::u16string m_notes, m_prefix, m_line, m_groups[3], m_suffix;
    std::u16string m_name, m_singular, m_description;

    void Flush();
    // Finishes the waiting line before starting a new one. Notes written while no line waits are
    // kept, because Flush returns early, and attach to this line; notes written while one waits go
    // with that earlier line.
    template <class... A> void Line(uint32_t group, uint32_t color, uint32_t text, A... params)
    {
        Flush();
        m_group = group;
        m_colorCurr = color;
        Set(&m_line, Enc(text, params...));
    }
    template <class... A> void Note(uint32_t text, A... params)
    {
        if (!Empty(m_notes))
            Join(&m_notes, Id(TEXT_NOTE_SEPARATOR));
        Join(&m_notes, Enc(text, params...));
    }
    // An attribute without a name adds neither note nor flag.
    void AttribNote(uint32_t attribute, uint32_t value)
    {
        if (const char16_t* name = Attr(attribute)) {
            Note(2473, T1, name, N1, value);
            m_flags |= BF_ATTRIB_NOTE;
        }
    }
    // Item flag 0x10 without 0x10000000 blocks both prefix and suffix. 0x10 alone gives false,
    // 0x10000010 gives true.
    bool PartsAllowed() const
    {
        return !((m_itemFlags & 0x10) && !(m_itemFlags & 0x10000000));
    }
    // The first text wins. A word that follows a name part can therefore fill the prefix only if
    // the part's own attribute row gave no text; SetSuffix works the same way.
    void SetPrefix(const char16_t* text)
    {
        if (text && Empty(m_prefix) && PartsAllowed())
            Set(&m_prefix, text);
    }
    void SetSuffix(const char16_t* text)
    {
        if (text && Empty(m_suffix) && PartsAllowed())
            Set(&m_suffix, text);
    }
    void Signed(uint32_t group, uint32_t color, uint32_t tPos, uint32_t tNeg, uint32_t text,
                int32_t value);
    void TripleLines(uint32_t text, uint32_t textId, uint32_t amount);
    void DamageLine(uint32_t a, uint32_t b, uint32_t noteText);
    void SkillLine(uint32_t skill, uint32_t level, uint32_t partFlags);
    void NamePart(uint32_t word, uint32_t* partFlags);
    void Header(uint32_t requestFlags, uint32_t goldValue);
    void Footer(uint32_t quantity, uint32_t requestFlags, uint32_t unitValue, uint32_t goldValue);
    void Describe(const uint32_t* words, unsigned count, unsigned at, unsigned end);
    const char16_t* Name(uint32_t quantity);
};

// Moves the waiting line and its notes into the line's section. Without a line it returns at once
// and leaves the notes for the next one.
void CBuilder::Flush()
{
    if (Empty(m_line))
        return;
    std::u16string& group = m_groups[m_group < 3 ? m_group : 2];
    if (!Empty(group))
        Join(&group, Id(TEXT_SEPARATOR));
    uint32_t color = m_colorCurr;
    // Colour 2 means that the item's flags decide, in the order 0x10, 0x400000, 0x20000; without
    // them it becomes 3. An item with 0x400000 alone gets colour 4, text 2370.
    if (color == 2) {
        if (m_itemFlags & 0x10)
            color = (m_itemFlags & 0x10000000) ? 7 : 6;
        else if (m_itemFlags & 0x400000)
            color = 4;
        else if (m_itemFlags & 0x20000)
            color = 5;
        else
            color = 3;
        // Recorded even when colours are off. Name reads it later to choose between texts 2367 and
        // 2365, so the lines must be flushed before the name is built.
        m_flags |= BF_AUTO_COLOR;
    }
    if ((m_flags & BF_COLORS) && color < arrsize(s_colorText) && s_colorText[color] != NONE)
        Join(&group, Enc(s_colorText[color], T1, m_line.c_str()));
    else
        Join(&group, m_line.c_str());
    if (!Empty(m_notes)) {
        const char16_t* notes = Enc(2472, T1, m_notes.c_str());
        // 0x600 is BF_REQ_200 and BF_ATTRIB_NOTE together. The second is cleared below because it
        // describes the notes of this line alone.
        if (m_flags & BF_COLORS)
            notes = Enc((m_flags & 0x600) == 0x600 ? 2369 : 2366, T1, notes);
        Join(&group, notes);
        m_flags &= ~BF_ATTRIB_NOTE;
        m_notes.clear();
    }
    m_line.clear();
}

// Sign and amount are split: -20 uses the tNeg text with 20, while 0 and 20 use tPos.
void CBuilder::Signed(uint32_t group, uint32_t color, uint32_t tPos, uint32_t tNeg, uint32_t text,
                      int32_t value)
{
    // Widening before the negation keeps the lowest 32-bit value from overflowing.
    const uint32_t magnitude = value < 0 ? uint32_t(-int64_t(value)) : uint32_t(value);
    Line(group, color, value < 0 ? tNeg : tPos, T1, Id(text), N1, magnitude);
}

// The item type decides the multiple. An amount of 2 gives one line with 2 for types 4, 13 and 16,
// with 6 for type 7 and with 4 for type 19. Other types get three lines, 6, 4 and 2, each with its
// own note.
void CBuilder::TripleLines(uint32_t text, uint32_t textId, uint32_t amount)
{
    // One line of the line form per count: {line text, T1 text, N1 amount}.
    auto one = [&](uint32_t n, uint32_t note) {
        // With text 53729 the textId argument is a damage type rather than a text id, and a type
        // without a name gives no line.
        if (text == 53729) {
            const char16_t* damage = Dmg(textId);
            if (!damage)
                return;
            Line(1, 2, text, T1, damage, N1, n);
        } else {
            Line(1, 2, text, T1, Id(textId), N1, n);
        }
        if (note != NONE)
            Note(note);
        Flush();
    };
    switch (m_type) {
    case 4:
    case 13:
    case 16:
        one(amount, NONE);
        break;
    case 7:
        one(3 * amount, NONE);
        break;
    case 19:
        one(2 * amount, NONE);
        break;
    default:
        one(3 * amount, 51815);
        one(2 * amount, 51816);
        one(amount, 51817);
        break;
    }
}

// Writes a range from a to b with a requirement note. It flushes itself because modifier 634 can
// call it several times in a row, and each line needs its own note.
void CBuilder::DamageLine(uint32_t a, uint32_t b, uint32_t noteText)
{
    if (m_damage >= DAMAGE_TYPES)
        Line(0, 1, 2440, T1, Id(2382), N1, a, N2, b);
    else
        Line(0, (m_flags & BF_DAMAGE_PREFIX) ? 2 : 1, 2441, T1, Id(2382), T2, Dmg(m_damage), N1, a,
             N2, b);
    Note(2473, T1, Id(noteText), N1, m_requirement);
    m_flags |= BF_ATTRIB_NOTE;
    Flush();
}

void CBuilder::SkillLine(uint32_t skill, uint32_t level, uint32_t partFlags)
{
    const ConstSkill* row = Skill(skill);
    // A skill missing either text adds nothing at all, not even a suffix.
    if (!row || row->name >= TEXT_STRING_COUNT || row->description >= TEXT_STRING_COUNT)
        return;
    if (partFlags & NP_SUFFIX) {
        const char16_t* name = Id(row->name);
        // Levels 1 to 3 have a text of their own; a higher level shows the bare skill name.
        if (level >= 1 && level <= 3)
            name = Enc(2443, T1, name, T2, Id(s_levelText[level]));
        SetSuffix(name);
    }
    if (row->flags & 0x10000)
        Note(2481);
    else if (row->flags & 0x20000)
        Note(2482);
    // A level from the server beyond any attribute rank is held at the top
    // rank, so that the scaling stays within its range.
    const unsigned SKILL_RANK_MAX = 20;
    // Levels 1, 2 and 3 give ranks 0, 8 and 15; level 4 would give 23 and is held at 20. Level 0
    // is handled apart because the unsigned subtraction would wrap, and the 64-bit product keeps a
    // huge level from overflowing.
    const unsigned rank = level ? std::min<uint64_t>((15ull * level - 14) / 2, SKILL_RANK_MAX) : 0;
    const uint32_t value =
        ConstSkillScaleValue(rank, int(row->valueC[0]), int(row->valueC[1]));
    Line(1, 2, TEXT_EMBED, T1, Enc(row->description, N1, value));
    Flush();
}

// Bit 17 marks an inherent part, otherwise bit 0 tells suffix from prefix, and bits 1 to 16 hold
// the attribute row. Low bits 0x15 mean a suffix from row 10, and 0x20014 an inherent part from
// row 10. The part flag is passed on even when a part of that kind was seen before, so the next
// word still learns what it belongs to.
void CBuilder::NamePart(uint32_t word, uint32_t* partFlags)
{
    const uint32_t row = (word >> 1) & 0xFFFF;
    if (row >= ITEM_ATTRIBUTES)
        return;
    const uint32_t text = ConstItemGetAttribute(row);
    if (word & 0x20000) {
        *partFlags |= NP_INHERENT;
        if (!(m_flags & BF_INHERENT_PART)) {
            m_typeText = text;
            // Type 8 gets no line here because Name uses m_typeText as the item's name.
            if (m_type != 8 && text < TEXT_STRING_COUNT) {
                Line(1, 2, 56261, T1, Id(text));
                Flush();
            }
        }
        m_flags |= BF_INHERENT_PART;
    } else if (word & 1) {
        *partFlags |= NP_SUFFIX;
        if (!(m_flags & BF_SUFFIX_PART))
            SetSuffix(Id(text));
        // Set even when no suffix text was stored, so a second suffix part cannot take the place
        // of the first.
        m_flags |= BF_SUFFIX_PART;
    } else {
        *partFlags |= NP_PREFIX;
        if (!(m_flags & BF_PREFIX_PART))
            SetPrefix(Id(text));
        m_flags |= BF_PREFIX_PART;
    }
}

// Runs before the modifier words, so its lines stand first in their sections. It needs the item's
// type and flags in place, and it adds builder flags that the word loop and Footer read.
void CBuilder::Header(uint32_t requestFlags, uint32_t goldValue)
{
    if ((requestFlags & ITEM_NAME_REQ_GOLD_VALUE) && goldValue)
        m_flags |= BF_GOLD_LINE;
    if (requestFlags & ITEM_NAME_REQ_TYPE_FOOTER)
        m_flags |= BF_TYPE_FOOTER;
    const uint32_t f = m_itemFlags;
    auto line = [&](uint32_t group, uint32_t color, uint32_t text) {
        Line(group, color, text);
        Flush();
    };
    if (f & 0x800000)
        line(1, 2, 2453);
    // True when bit 27 is set and bit 26 is clear.
    if (((f >> 26) & 3) == 2)
        line(2, 2, 55327);
    if ((f & 0x2) && (f & 0x4000) && m_type != 0)
        line(2, 1, 70534);
    if (requestFlags & ITEM_NAME_REQ_TYPE_HEADER) {
        uint32_t text = NONE;
        if (m_type == 0 || m_type == 17)
            text = 2461;
        else if (m_type == 8)
            text = 2454;
        else if (m_type == 21)
            text = 2460;
        else if (m_type == 11 && !(f & 0x20100))
            text = (f & 0x20) ? 2458 : 2457;
        if (text != NONE)
            line(0, 1, text);
    }
    // The modifier words of type 17 are skipped altogether; header, footer and name are still
    // built.
    if (m_type == 17)
        m_flags |= BF_NO_LINES;
    if ((f & 0x200000) && m_type != 5)
        line(2, 0, m_type == 32 ? 2451 : 2452);
}

// Adds price, gold value and type text, in that order, to the end of section 2. The price needs
// item flag 0x1 and a nonzero unit value, and types 3 and 20 never show one. Three items at 150
// show the gold text for 450.
void CBuilder::Footer(uint32_t quantity, uint32_t requestFlags, uint32_t unitValue,
                      uint32_t goldValue)
{
    if ((requestFlags & ITEM_NAME_REQ_PRICE) && unitValue && m_type != 20 && m_type != 3 &&
        (m_itemFlags & 0x1)) {
        Line(2, 0, 2442, T1, Id(2393), T2,
             ItemNameFormatGold(uint32_t(uint64_t(quantity) * unitValue), true));
    }
    if (m_flags & BF_GOLD_LINE)
        Line(2, 8, 2442, T1, Id(71728), T2, ItemNameFormatGold(goldValue, true));
    if (m_flags & BF_TYPE_FOOTER) {
        uint32_t text = NONE;
        switch (m_type) {
        case 0:
        case 17: text = 2462; break;
        case 8: text = 2455; break;
        case 10: text = 2456; break;
        case 14: text = 2459; break;
        case 31: text = 2463; break;
        case 33: text = 771; break;
        case 34: text = 770; break;
        default: break;
        }
        if (text != NONE)
            Line(2, 0, text);
    }
    // Stores the last line still waiting, whether it was written here or earlier.
    Flush();
}

// Lets a word step back when a later word of its group has the same or a completing id. A
// terminator word does not count, whatever id its bits would read as.
bool LaterInGroup(const uint32_t* words, unsigned from, unsigned end, uint32_t id)
{
    for (unsigned i = from; i < end; ++i)
        if (((words[i] >> 20) & 0x3FF) == id && words[i] != ITEM_CODE_TERMINATOR_WORD)
            return true;
    return false;
}

// Turns one word into notes, lines, name parts or state for later words. Values out of range for a
// table mostly drop the text concerned, and an unknown id does nothing.
void CBuilder::Describe(const uint32_t* words, unsigned begin, unsigned at, unsigned end)
{
    (void)begin;
    // The flags are taken and cleared before the early return, so they reach just the next word,
    // even if that word is hidden by bit 0x40000.
    uint32_t partFlags = m_partFlags;
    m_partFlags = 0;
    const uint32_t word = words[at];
    if (word == ITEM_CODE_TERMINATOR_WORD || (word & 0x40000))
        return;
    // The id is in bits 20 to 29, the first argument in bits 8 to 17 and the second in bits 0 to
    // 7; some ids read the low 18 bits as one number. Word 0x2100001E is id 528 with a1 = 0 and a2
    // = 30.
    const uint32_t id = (word >> 20) & 0x3FF;
    const uint32_t a1 = (word >> 8) & 0x3FF;
    const uint32_t a2 = word & 0xFF;
    const uint32_t w18 = word & 0x3FFFF;
    // Reads the first argument as a signed 10-bit number from -512 to 511: 0x3F6 is 1014, which
    // becomes -10.
    const int32_t sa1 = (a1 & 0x200) ? int32_t(a1) - 0x400 : int32_t(a1);
    auto E1 = [&] { Line(1, 2, 2436, T1, Id(2372), N1, a2); };
    auto E2 = [&] { Line(1, 2, 2437, T1, Id(2380), N1, a2); };
    auto E3 = [&] { Line(1, 2, 2430, T1, Id(56143), N1, a2); };
    auto E4 = [&](uint32_t text, int32_t value) { Signed(1, 2, 2436, 2430, text, value); };
    auto R = [&] { AttribNote(m_attribRestrict, m_requirement); };
    auto durNote = [&](uint32_t n) { Note(2439, T1, Id(2376), N1, n); };
    switch (id) {
    case 1: AttribNote(a1, a2); break;
    case 3: Note(2477); break;
    case 4: Note(2480); break;
    // 13 is the last damage type; anything above it shows text 3.
    case 5: Note(2476, T1, a1 > 13 ? Id(3) : Dmg(a1)); break;
    case 6:
        // The two top bits decide the form: 2 makes it a note on another line, other values a line
        // of its own in section 2.
        if ((word >> 30) == 2) {
            Note(2473, T1, Id(2390), N1, a1);
            m_flags |= BF_ATTRIB_NOTE;
        } else {
            Line(2, 0, 2474, T1, Id(2389), N1, a1);
        }
        break;
    case 7:
    case 595:
        // Leaving out a name part also leaves out the word after it, through the mark that
        // ItemNameCompose checks before each call.
        if (m_flags & BF_SKIP_PARTS)
            m_partFlags = 0x80000000; // skip the following word
        else
            NamePart(word, &m_partFlags);
        return;
    case 8:
        if (const char16_t* kind = KindName(a1)) {
            // The kind is kept for a 546 or 548 that comes two words later.
            Note(2479, T1, kind);
            m_carry = a1;
        }
        break;
    case 9: Note(2484); break;
    case 10: Note(2496); break;
    case 12: Note(2489); break;
    case 13: Note(2495); break;
    case 17: Note(2490); break;
    case 18: Note(52062); break;
    case 19: Note(52064); break;
    case 11:
    case 20:
        if (TargetText(a1) != NONE) {
            Note(id == 11 ? 52124 : 52125, T1, Id(TargetText(a1)));
            m_flags |= BF_ATTRIB_NOTE;
        }
        break;
    case 14:
        if (const char16_t* name = Attr(a1)) {
            Note(2483, T1, name, N1, a2);
            m_flags |= BF_ATTRIB_NOTE;
        }
        break;
    case 15: Note(27726, N1, a1); break;
    case 16: Note(31874, N1, a1); break;
    case 513: Note(2484); Line(1, 2, 2430, T1, Id(2372), N1, a2); break;
    case 514: Note(2485); Line(1, 2, 2430, T1, Id(2372), N1, a2); break;
    case 515:
    // The argument is the share that remains, so 25 is shown as 75.
    case 516: Line(1, 2, 2431, T1, Id(id == 515 ? 2374 : 2375), N1, 100 - a1); break;
    case 517:
    case 518: Line(1, 2, 2431, T1, Id(id == 517 ? 2379 : 2380), N1, a2); break;
    case 519: durNote(a1); E3(); break;
    case 520: Note(2487); E3(); break;
    case 521: Note(2488); E3(); break;
    case 522: Note(2490); E3(); break;
    case 523: Line(1, 2, 2430, T1, Id(2383), N1, a2); break;
    case 524: Line(1, 2, 2430, T1, Id(2385), N1, a2); break;
    case 525: Line(1, 2, 2430, T1, Id(2386), N1, a2); break;
    case 526: Line(1, 2, 2430, T1, Id(2387), N1, a2); break;
    case 527: E4(2372, sa1); break;
    case 558: E4(2072, sa1); break;
    case 563: E4(2069, sa1); break;
    case 565: E4(2070, sa1); break;
    case 613: E4(2071, sa1); break;
    case 619: E4(56143, sa1); break;
    case 528: E1(); break;
    case 529:
        if (const char16_t* damage = Dmg(a1)) {
            Note(2476, T1, damage);
            E1();
        }
        break;
    case 532:
        if (const char16_t* kind = KindName(a1)) {
            Note(2479, T1, kind);
            E1();
        }
        break;
    case 530:
    case 531: Note(2477); E1(); break;
    case 533:
    case 534: Note(2480); E1(); break;
    case 535: Note(2484); E1(); break;
    case 536: Note(2485); E1(); break;
    case 537: Note(2487); E1(); break;
    case 540: Note(2488); E1(); break;
    case 538:
    case 539: Note(id == 538 ? 2492 : 2491, T1, Id(2386), N1, a1); E1(); break;
    case 541: Line(1, 2, 2437, T1, Id(2374), N1, a1); break;
    case 542:
    case 543: {
        const char16_t* name = Attr(a1);
        if (!name)
            break;
        // Here the suffix comes from the attribute itself; amounts 1 to 3 add their level text.
        if (partFlags & NP_SUFFIX)
            SetSuffix(Enc(TEXT_EMBED, T1, ItemNameAttributeLevel(a1, a2)));
        Note(id == 542 ? 2482 : 2481);
        Line(1, 2, 2436, T1, name, N1, a2);
        break;
    }
    case 544: durNote(a1); Line(1, 2, 2432, T1, Id(2375)); break;
    case 545:
    case 569:
        if (const char16_t* name = Attr(a2)) {
            durNote(a1);
            Line(1, 2, 2433, T1, Id(id == 545 ? 2375 : 2392), T2, name);
        }
        break;
    case 546:
    case 548:
        // Matches the run 8, suffix part, 546 or 548, and takes the suffix from the kind stored by
        // word 8. The index counts from the start of the whole list, so word 8 may stand in the
        // group before.
        if ((partFlags & NP_SUFFIX) && at >= 2 && ((words[at - 2] >> 20) & 0x3FF) == 8 &&
            m_carry < CHAR_KINDS) {
            const uint32_t slaying = ConstCharGetKindSlayingText(m_carry);
            SetSuffix(Id(slaying));
        }
        if (id == 546)
            E4(2382, sa1);
        else
            Signed(1, 2, 2437, 2431, 2382, sa1);
        break;
    case 547: E2(); break;
    case 549: Note(2478); E2(); break;
    case 550: Note(2487); E2(); break;
    case 553: Note(2488); E2(); break;
    case 554: Note(2490); E2(); break;
    case 551:
    case 552: Note(id == 551 ? 2492 : 2491, T1, Id(2386), N1, a1); E2(); break;
    case 555: Line(1, 2, 2466, N1, a2); break;
    case 556:
        // When a group repeats this id, only the last one is shown; 572 and 584 follow the same
        // rule.
        if (!LaterInGroup(words, at + 1, end, 556))
            Signed(0, 1, 2436, 2430, 2071, sa1);
        break;
    case 557: Line(1, 2, 2436, T1, Id(2383), N1, a2); break;
    case 559:
    case 562: Note(id == 559 ? 2487 : 2488); Line(1, 2, 2436, T1, Id(2383), N1, a2); break;
    case 560:
    case 561:
        Note(id == 560 ? 2492 : 2491, T1, Id(2386), N1, a1);
        Line(1, 2, 2436, T1, Id(2383), N1, a2);
        break;
    case 564: Line(1, 2, 2436, T1, Id(2386), N1, a1); break;
    case 566:
    case 567:
    case 568:
        Note(id == 566 ? 2487 : id == 567 ? 2488 : 2490);
        Line(1, 2, 2436, T1, Id(2386), N1, a1);
        break;
    case 570:
        durNote(a1);
        Line(a2 == 1 ? 0 : 1, a2 == 1 ? 1 : 2, 2432, T1, Id(2392));
        break;
    case 571:
    case 602: durNote(a2); Line(1, 2, id == 571 ? 2465 : 2467); break;
    case 572:
        if (!LaterInGroup(words, at + 1, end, 572))
            Line(0, 1, 2438, T1, Id(2372), N1, a1);
        break;
    case 573:
        // A request value picks one point of the range in twentieths: with a2 = 10, a1 = 50 and
        // value 12 the line shows 10 + 12 * 40 / 20 = 34. Without a value the range 10 to 50 is
        // shown. Signed 64-bit arithmetic keeps a falling range correct.
        if (m_requestValue)
            Line(0, 1, 2438, T1, Id(2372), N1,
                 uint32_t(int64_t(a2) + int64_t(m_requestValue) * (int64_t(a1) - a2) / 20));
        else
            Line(0, 1, 2440, T1, Id(2372), N1, a2, N2, a1);
        Note(51163);
        break;
    case 574: Line(1, 2, 2437, T1, Id(2373), N1, a2); break;
    case 575: durNote(a1); Line(1, 2, 2437, T1, Id(2373), N1, a2); break;
    case 577:
        if (const char16_t* name = Attr(a1)) {
            if (partFlags & NP_SUFFIX)
                SetSuffix(name);
            Note(2497, N1, a2);
            Line(1, 2, 2436, T1, name, N1, 1u);
        }
        break;
    case 578: {
        const ConstSkill* skill = Skill(w18);
        // Attribute and amount were stored by an earlier 579; this word adds the skill they depend
        // on.
        const char16_t* attrib = Attr(m_attrib2);
        if (!skill || skill->name >= TEXT_STRING_COUNT || !attrib)
            break;
        const char16_t* q = Id(skill->name);
        if (partFlags & NP_SUFFIX)
            SetSuffix(Enc(TEXT_EMBED, T1, q));
        Note(2494, T1, q);
        Line(1, 2, 2436, T1, attrib, N1, m_carry);
        break;
    }
    case 579:
        m_carry = a2;
        m_attrib2 = a1;
        break;
    case 580: Line(0, 1, 2464, N1, a1); break;
    case 581: Line(1, 0, 2438, T1, Id(2377), N1, w18); break;
    case 582:
    case 583: {
        const ConstSkill* skill = Skill(w18);
        if (!skill || skill->name >= TEXT_STRING_COUNT)
            break;
        Note(2481);
        Line(1, 2, id == 582 ? 2468 : 2471, T1, Id(skill->name));
        break;
    }
    case 584:
        if (!LaterInGroup(words, at + 1, end, 584)) {
            // Uses the damage type set by an earlier 587, so that word has to come first to be
            // shown in the range.
            if (m_damage >= DAMAGE_TYPES)
                Line(0, 1, 2440, T1, Id(2382), N1, a2, N2, a1);
            else
                Line(0, (m_flags & BF_DAMAGE_PREFIX) ? 2 : 1, 2441, T1, Id(2382), T2,
                     Dmg(m_damage), N1, a2, N2, a1);
            m_flags &= ~BF_DAMAGE_PREFIX;
        }
        break;
    case 585:
        // The argument is a percentage with 100 as its base: 120 shows 20, and 100 or less shows
        // nothing.
        if (a1 > 100)
            Line(1, 1, 2437, T1, Id(2380), N1, a1 - 100);
        break;
    case 587:
        if (a1 >= DAMAGE_TYPES)
            break;
        // Kept for the rest of the composition, across groups, until another 587 replaces it.
        m_damage = a1;
        if (partFlags & NP_PREFIX) {
            SetPrefix(Id(ConstCharGetDamageTextB(a1)));
            m_flags |= BF_DAMAGE_PREFIX;
        }
        if (m_type == 8)
            Line(1, 2, 2443, T1, Id(2380), T2, Dmg(m_damage));
        break;
    case 589: {
        if (!a1 || a1 >= ITEM_COLORS)
            break;
        const char16_t* q = Id(ConstItemGetColor(a1));
        if (!q)
            break;
        // Colour 1 also gets a line of its own; the other colours show only as a suffix.
        if (a1 == 1)
            Line(0, 1, 2442, T1, Id(2378), T2, q);
        SetSuffix(Enc(TEXT_EMBED, T1, q));
        m_flags |= BF_COLOR_SUFFIX;
        break;
    }
    case 593: Line(1, 2, 2438, T1, Id(2384), N1, a2); break;
    case 594: Line(1, 2, 2438, T1, Id(2388), N1, a1); break;
    case 596: Line(1, 2, 2439, T1, Id(2391), N1, a2); break;
    case 600:
        // If a 601 follows in the group, it supplies the level and writes the line; otherwise the
        // skill is shown at level 1.
        if (LaterInGroup(words, at + 1, end, 601))
            m_carry = w18;
        else
            SkillLine(w18, 1, partFlags);
        break;
    // The level is stored one lower: an argument of 1 means level 2, which SkillLine turns into
    // rank 8.
    case 601: SkillLine(m_carry, w18 + 1, partFlags); break;
    case 603: {
        const uint32_t text = a1 < ITEM_NAME_TYPES ? s_types[a1].nameText : NONE;
        if (text == NONE)
            break;
        if (m_type == 8 && (m_itemFlags & 0x4000000))
            Line(2, 0, 37404, T1, Enc(56363, T1, Id(text)));
        else
            Line(2, 0, 37404, T1, Id(text));
        break;
    }
    case 606:
        // The text is shown only when the request asked for the type footer. Argument 0 reads
        // entry 3, text 2446.
        if ((m_flags & BF_TYPE_FOOTER) && a1 + 3 < arrsize(s_itemTexts) &&
            s_itemTexts[a1 + 3] != NONE)
            Line(2, 0, s_itemTexts[a1 + 3]);
        break;
    case 607:
    case 608: Line(1, 2, id == 607 ? 2470 : 2469); break;
    case 609:
        if (m_type == 5 && a1 + 13 < arrsize(s_itemTexts))
            Line(2, 0, 69415, T1, Id(s_itemTexts[a1 + 13]));
        break;
    case 610: Line(1, 1, 2505); break;
    case 611:
        if (a1 < arrsize(s_itemTexts) && s_itemTexts[a1] != NONE)
            Line(2, 0, s_itemTexts[a1]);
        break;
    case 615:
        if (a2 + 2 < arrsize(s_itemTexts) && s_itemTexts[a2 + 2] != NONE)
            Line(2, 1, s_itemTexts[a2 + 2], N1, a1);
        break;
    case 620: TripleLines(2436, 2383, a2); break;
    case 621: TripleLines(2436, 2386, a1); break;
    case 622:
    case 623:
    case 626: {
        // The second list belongs to 623; 622 and 626 use 1, 3, 5. The same amount is written
        // three times, each time with another number in its note.
        static const uint32_t s_lists[2][3] = {{1, 3, 5}, {1, 2, 3}};
        const uint32_t* list = s_lists[id == 623 ? 1 : 0];
        const uint32_t note = id == 622 ? 27726 : id == 623 ? 31874 : 52063;
        for (unsigned i = 0; i < 3; ++i) {
            Line(1, 2, 2436, T1, Id(2372), N1, a1);
            Note(note, N1, list[i]);
            Flush();
        }
        break;
    }
    case 624:
        // Writes one line per listed text, with a1 as the amount and a2 in the note.
        for (uint32_t text : {2094u, 2096u, 2100u, 2102u}) {
            Line(1, 2, 2436, T1, Id(2372), N1, a1);
            Note(2473, T1, Id(text), N1, a2);
            Flush();
        }
        break;
    case 625: {
        if (TargetText(a2) == NONE)
            break;
        for (uint32_t n = 1; n <= 4; ++n) {
            Line(1, 2, 2436, T1, Id(2372), N1, a1);
            Note(52126, T1, Id(TargetText(a2)), N1, n);
            Flush();
        }
        break;
    }
    case 627:
        for (uint32_t n : {80u, 60u, 40u, 20u}) {
            Line(1, 2, 2436, T1, Id(2372), N1, a1);
            Note(2491, T1, Id(2386), N1, n);
            Flush();
        }
        break;
    case 628: Note(53730); Line(1, 2, 2436, T1, Id(2372), N1, a1); break;
    case 629:
    case 646:
        if (a2 < DAMAGE_TYPES)
            TripleLines(53729, a2, a1);
        break;
    case 631:
        // Both conditions must have a name, otherwise neither line is written.
        if (a2 != 9 && a1 != 9 && Condition(a1) && Condition(a2)) {
            Note(2482);
            Line(1, 2, 2471, T1, Condition(a2));
            // Without this flush the second note would join the first line, which would still be
            // waiting.
            Flush();
            Note(2482);
            Line(1, 2, 2471, T1, Condition(a1));
        }
        break;
    case 632:
        if (w18 < ITEM_DESCRIPTIONS && ConstItemGetDescription(w18) < TEXT_STRING_COUNT)
            Line(2, 0, ConstItemGetDescription(w18));
        break;
    case 634:
        // Restrictions 45 to 50 stand for several texts and give one damage line per entry of
        // their row. Another valid attribute gives a single line, and without a restriction there
        // is none.
        if (m_attribRestrict >= 45 && m_attribRestrict <= 50) {
            for (uint32_t text : s_attribGroups[m_attribRestrict - 45])
                if (text)
                    DamageLine(a2, a1, text);
        } else if (m_attribRestrict < CHAR_ATTRIBS) {
            DamageLine(a2, a1, ConstAttribGetNameText(m_attribRestrict));
        }
        m_flags &= ~BF_DAMAGE_PREFIX;
        break;
    case 635: Line(0, 1, 2438, T1, Id(2372), N1, a1); R(); break;
    case 636:
        if (m_attribRestrict == 45) {
            // Row 0 has all five entries filled, so no check for padding is needed here.
            for (uint32_t text : s_attribGroups[0]) {
                Signed(0, 1, 2436, 2430, 2071, sa1);
                Note(2473, T1, Id(text), N1, m_requirement);
                m_flags |= BF_ATTRIB_NOTE;
                Flush();
            }
        } else {
            Signed(0, 1, 2436, 2430, 2071, sa1);
        }
        R();
        break;
    case 637: Signed(0, 1, 2436, 2430, 2069, sa1); R(); break;
    case 641: Signed(1, 2, 2436, 2430, 2372, sa1); R(); break;
    // The skill is in the low 16 bits and the level, less one, in bits 16 and 17: 0x10005 is skill
    // 5 at level 2.
    case 638: SkillLine(word & 0xFFFF, ((word >> 16) & 3) + 1, partFlags); break;
    case 639: Line(1, 2, 2430, T1, Id(56143), N1, a1); break;
    case 640:
    case 642: {
        const uint32_t text = id == 640 ? 2375 : 2392;
        durNote(a1);
        if (const char16_t* name = Attr(m_attribRestrict))
            Line(1, 2, 2433, T1, Id(text), T2, name);
        else
            Line(1, 2, 56260, T1, Id(text));
        break;
    }
    case 643: {
        durNote(a1);
        const char16_t* name = Attr(m_attribRestrict);
        Line(1, 2, 2436, T1, name ? name : Id(56454), N1, 1u);
        break;
    }
    case 644: {
        const char16_t* name = nullptr;
        // The attribute's name comes from the first 542 with a valid attribute later in the group;
        // without one, text 56454 stands in.
        for (unsigned i = at + 1; i < end && !name; ++i)
            if (((words[i] >> 20) & 0x3FF) == 542)
                name = Attr((words[i] >> 8) & 0x3FF);
        Note(2481);
        Line(1, 2, 2436, T1, name ? name : Id(56454), N1, a2);
        break;
    }
    case 645:
        if (a1 != 9 && Condition(a1)) {
            Note(2481);
            Line(1, 2, 2471, T1, Condition(a1));
        }
        break;
    // The value fills all 18 low bits and is signed: 0x3FFFB is 262139, which becomes -5.
    case 649: E4(2069, (w18 & 0x20000) ? int32_t(w18) - 0x40000 : int32_t(w18)); break;
    default: break;
    }
}

// Chooses a name text by which parts exist, whether the suffix is a colour and whether a count is
// shown. With prefix and suffix, a count of 5 uses 2359, or 2360 for a colour suffix; a count of 1
// uses 2353 or 2354.
const char16_t* CBuilder::Name(uint32_t n)
{
    const char16_t* name;
    const bool prefix = !Empty(m_prefix), suffix = !Empty(m_suffix);
    const bool colorSuffix = m_flags & BF_COLOR_SUFFIX;
    // With an inherent part, a type 8 item is named by that part alone; base name, prefix, suffix,
    // count and colour are left out.
    if (m_type == 8 && m_typeText < TEXT_STRING_COUNT) {
        name = Enc(56261, T1, Id(m_typeText));
    } else {
        // BF_ALWAYS_COUNT selects the counted texts even for a count of 0 or 1.
        if (n > 1 || (m_flags & BF_ALWAYS_COUNT)) {
            if (prefix && suffix)
                name = Enc(colorSuffix ? 2360 : 2359, N1, n, T1, m_baseName, T2, m_prefix.c_str(), T3,
                           m_suffix.c_str());
            else if (prefix)
                name = Enc(2358, N1, n, T1, m_baseName, T2, m_prefix.c_str());
            else if (suffix)
                name = Enc(colorSuffix ? 2362 : 2361, N1, n, T1, m_baseName, T2, m_suffix.c_str());
            else
                name = Enc(2357, N1, n, T1, m_baseName);
        } else {
            if (prefix && suffix)
                name = Enc(colorSuffix ? 2354 : 2353, T1, m_baseName, T2, m_prefix.c_str(), T3,
                           m_suffix.c_str());
            else if (prefix)
                name = Enc(2352, T1, m_baseName, T2, m_prefix.c_str());
            else if (suffix)
                name = Enc(colorSuffix ? 2356 : 2355, T1, m_baseName, T2, m_suffix.c_str());
            else
                name = m_baseName;
        }
        if (m_flags & BF_COLORS) {
            // The item's flags outrank BF_AUTO_COLOR, which matters only when none of the tested
            // flags applies.
            uint32_t wrap;
            const uint32_t f = m_itemFlags;
            if ((f & 0x10) && (f & 0x10000000))
                wrap = 65820;
            else if (f & 0x10)
                wrap = 2371;
            else if (f & 0x20000)
                wrap = 2368;
            else if (f & 0x400000)
                wrap = 2370;
            else if (m_flags & BF_AUTO_COLOR)
                wrap = 2367;
            else
                wrap = 2365;
            name = Enc(wrap, T1, name);
        }
    }
    if (m_flags & BF_GOLD_LINE)
        name = TextConcatCoded(name, Id(71729));
    return name;
}

// The texts of a composition live in this instance, so the next composition on the same thread may
// overwrite them.
CBuilder& Builder()
{
    thread_local CBuilder builder;
    return builder;
}

} // namespace itemnamebuild

using namespace itemnamebuild;

uint32_t ItemNameTypeEquipSlot(uint32_t type)
{
    return type < ITEM_NAME_TYPES ? s_types[type].slot : 9;
}

uint32_t ItemNameTypeNameText(uint32_t type)
{
    return type < ITEM_NAME_TYPES ? s_types[type].nameText : NONE;
}

// Never null: an element beyond the table or without a valid text gives an empty string.
const char16_t* ItemNameElementName(uint32_t element)
{
    if (element >= ITEM_ELEMENTS)
        return u"";
    const char16_t* name = Id(ConstItemGetElement(element)->text);
    return name ? name : u"";
}

uint32_t ItemNameTargetText(uint32_t value)
{
    return TargetText(value);
}

// Splits the amount at 1000: 450 uses one number, 3000 shows 3, and 3450 shows 3 and 450. The
// short form matters only when both numbers are present, and 0 takes the first branch.
const char16_t* ItemNameFormatGold(uint32_t amount, bool shortForm)
{
    if (amount / 1000 == 0)
        return Enc(2498, N1, amount % 1000);
    if (amount % 1000 == 0)
        return Enc(2499, N1, amount / 1000);
    return Enc(shortForm ? 2500 : 2501, N1, amount / 1000, N2, amount % 1000);
}

// A level outside 1 to 3 gives the bare attribute name, and an attribute without a name gives
// null.
const char16_t* ItemNameAttributeLevel(uint32_t attribute, uint32_t level)
{
    const char16_t* name = Attr(attribute);
    if (name && level >= 1 && level <= 3)
        return Enc(2443, T1, name, T2, Id(s_levelText[level]));
    return name;
}

// Resets the builder completely, since it still holds the state of the previous item. The returned
// pointers lead into the builder and hold until the next composition on this thread.
ItemNameResult ItemNameCompose(const ItemNameRequest& request)
{
    CBuilder& b = Builder();
    b.m_baseName = request.baseName && *request.baseName ? request.baseName : nullptr;
    b.m_itemFlags = request.itemFlags;
    b.m_type = request.type;
    b.m_requestValue = request.value;
    b.m_flags = 0;
    b.m_attribRestrict = CHAR_ATTRIBS;
    b.m_requirement = 0;
    b.m_colorCurr = 1;
    b.m_damage = DAMAGE_TYPES;
    b.m_typeText = NONE;
    b.m_carry = b.m_attrib2 = 0;
    b.m_group = 2;
    b.m_partFlags = 0;
    for (std::u16string* text : {&b.m_notes, &b.m_prefix, &b.m_line, &b.m_groups[0], &b.m_groups[1],
                                 &b.m_groups[2], &b.m_suffix})
        text->clear();
    const uint32_t rf = request.requestFlags;
    if (rf & ITEM_NAME_REQ_COLORS)
        b.m_flags |= BF_COLORS;
    if (rf & ITEM_NAME_REQ_200)
        b.m_flags |= BF_REQ_200;
    if (rf & ITEM_NAME_REQ_ALWAYS_COUNT)
        b.m_flags |= BF_ALWAYS_COUNT;
    if (rf & ITEM_NAME_REQ_SKIP_PARTS)
        b.m_flags |= BF_SKIP_PARTS;

    // Has to follow the flag setup above, because it adds its own bits to m_flags and its lines
    // depend on type and item flags.
    b.Header(rf, request.goldValue);

    // The last modifier 633 names the attribute restriction.
    const uint32_t* words = request.modifiers;
    // A null word list counts as empty, whatever count the request gives.
    const unsigned count = words ? request.modifierCount : 0;
    for (unsigned i = 0; i < count; ++i) {
        // Searched before any word is described, because words that use the restriction may stand
        // ahead of it. An attribute beyond the range is treated as no restriction.
        if (words[i] != ITEM_CODE_TERMINATOR_WORD && ((words[i] >> 20) & 0x3FF) == 633) {
            b.m_requirement = words[i] & 0xFF;
            b.m_attribRestrict = (words[i] >> 8) & 0x3FF;
            if (b.m_attribRestrict > CHAR_ATTRIBS)
                b.m_attribRestrict = CHAR_ATTRIBS;
        }
    }
    if (!(b.m_flags & BF_NO_LINES)) {
        unsigned begin = 0;
        while (begin < count) {
            unsigned end = begin;
            // A group ends with the word that has bit 0x80000 set, that word included. If only the
            // second of three words has it, the groups are words 0 to 1 and word 2. A terminator
            // word never ends a group.
            while (end < count && !(words[end] & 0x80000 && words[end] != ITEM_CODE_TERMINATOR_WORD))
                ++end;
            end = end < count ? end + 1 : count;
            for (unsigned at = begin; at < end; ++at) {
                if (b.m_partFlags == 0x80000000) {
                    b.m_partFlags = 0;
                    continue;
                }
                b.Describe(words, begin, at, end);
            }
            // Closes the line with its group, so notes of the next group cannot land on it.
            b.Flush();
            begin = end;
        }
    }
    b.Footer(request.quantity, rf, request.unitValue, request.goldValue);

    // Without a base name both names stay empty rather than null; the description is still built.
    ItemNameResult result = {u"", u"", u""};
    if (b.m_baseName) {
        // Type 20 counts by its unit value instead of its quantity.
        const uint32_t n = request.type == 20 ? request.unitValue : request.quantity;
        b.m_name = b.Name(n);
        b.m_singular = b.Name(1);
        result.name = b.m_name.c_str();
        result.singularName = b.m_singular.c_str();
    }
    // Sections 1 and 2 are appended to section 0. An empty one is passed over, so no doubled
    // separator appears.
    std::u16string& first = b.m_groups[0];
    for (unsigned g = 1; g < 3; ++g) {
        if (Empty(b.m_groups[g]))
            continue;
        if (!Empty(first))
            Join(&first, Id(TEXT_SEPARATOR));
        Join(&first, b.m_groups[g].c_str());
    }
    b.m_description = first;
    result.description = b.m_description.c_str();
    return result;
}

namespace {

// Composes a table row like an ordinary item. The returned texts belong to the builder, so they
// outlive the local base string.
bool ItemNamePvpRow(uint32_t text, uint32_t flags, uint32_t type, uint32_t nameFlags,
                    uint32_t count, const uint32_t* words, const char16_t** name,
                    const char16_t** description)
{
    if (text >= TEXT_STRING_COUNT || type >= ITEM_NAME_TYPES)
        return false;
    ItemNameRequest request;
    const std::u16string base = Id(text);
    request.baseName = base.c_str();
    request.type = type;
    request.requestFlags = nameFlags;
    // Clearing item flag 0x1 keeps Footer from adding a price line.
    request.itemFlags = flags & ~1u;
    request.modifierCount = count;
    request.modifiers = words;
    const ItemNameResult result = ItemNameCompose(request);
    *name = result.name;
    *description = result.description;
    return true;
}

} // namespace

// Both texts are set to empty before the range check, so they are valid even when the call returns
// false. ItemNamePvpUnlock does the same.
bool ItemNamePvpItem(uint32_t pvpIndex, uint32_t nameFlags, const char16_t** name,
                     const char16_t** description)
{
    *name = *description = u"";
    if (pvpIndex >= ITEM_PVP_ITEM_COUNT)
        return false;
    const ConstItemPvpItem* row = ConstItemPvpGetItem(pvpIndex);
    return ItemNamePvpRow(row->text, row->flags, row->kind, nameFlags, row->count, row->list, name,
                          description);
}

// An unlock is composed as type 8, with the caller's modifiers instead of a list from the row.
bool ItemNamePvpUnlock(uint32_t unlockIndex, uint32_t nameFlags, uint32_t modifierCount,
                       const uint32_t* modifiers, const char16_t** name,
                       const char16_t** description)
{
    *name = *description = u"";
    if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT)
        return false;
    const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(unlockIndex);
    return ItemNamePvpRow(row->text, row->flags, 8, nameFlags, modifierCount, modifiers, name,
                          description);
}

// A 633 decides at once. Failing that, the last word with id 1 counts, and with neither the
// outputs keep CHAR_ATTRIBS and 0, as they do for an index out of range.
void ItemNamePvpItemAttribute(uint32_t pvpIndex, uint32_t* attribute, uint32_t* value)
{
    *attribute = CHAR_ATTRIBS;
    *value = 0;
    if (pvpIndex >= ITEM_PVP_ITEM_COUNT)
        return;
    const ConstItemPvpItem* row = ConstItemPvpGetItem(pvpIndex);
    for (unsigned i = 0; i < row->count; ++i) {
        const uint32_t id = (row->list[i] >> 20) & 0x3FF;
        if (id == 633 || id == 1) {
            *attribute = (row->list[i] >> 8) & 0x3FF;
            *value = row->list[i] & 0xFF;
            if (id == 633)
                return;
        }
    }
}
