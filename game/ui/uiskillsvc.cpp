// The skill controls' view of the skill table, the client queries the game
// installs and the least of the skill texts and the skill tooltip.
#include "game/ui/uiskillsvc.h"

#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/const/constattrib.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constkey.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiservices.h"
#include "game/ui/uitip.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillcard.h"
#include "game/ui/uitext.h"
#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "game/pref/pref.h"
#include "game/char/charcliattrib.h"
#include "game/char/charcliexplore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Every pointer is null until UiSkillSetEnv is called, so each use in this code tests its query
// first and falls back to a neutral answer.
UiSkillEnv s_env;
// When set, it replaces the skill table as the origin of all rows; null goes back to the table.
GmSkillRowSource s_rowSource;

// The table's rows: the fields the table names, and the unnamed words that
// carry the rest (link and weapon requirements, upkeep and recharge in the
// four extra flag words; the provided link, extra cost and health sacrifice
// in the small byte fields).
bool SkillsvcTableRow(unsigned skillId, GmSkillRow* row)
{
    const ConstSkill* s = ConstSkillGet(skillId);
    row->chapter = s->chapter;
    row->type = s->type;
    row->flags = s->flags;
    // Only the low five bits hold links: 0xE3 gives 3.
    row->requiredLinks = s->flags2[0] & 0x1F;
    row->weaponReq = s->flags2[1];
    row->upkeep = s->flags2[2];
    row->recharge = s->flags2[3];
    row->profession = s->profession;
    row->attribute = s->attribute;
    row->title = s->title;
    row->providedLink = s->smallA[0];
    row->extraCost = s->smallB[0];
    row->energyIndex = s->smallB[1];
    row->healthSacrifice = s->smallB[2];
    row->adrenaline = s->adrenaline;
    row->activation = s->timing[0];
    row->iconFile = s->icon;
    row->iconFileAlt = s->image2;
    row->nameText = s->name;
    row->descriptionText = s->description;
    // The same word as weaponReq above, read under a second name by the type lines of attacks. The
    // next line does the same with the byte behind providedLink. A row source that replaces the
    // table has to fill both names.
    row->attackCompat = s->flags2[1];
    row->comboState = s->smallA[0];
    row->targetType = s->smallA[1];
    row->variantSkill = s->variantSkill;
    const uint32_t* pairs[3] = {s->valueA, s->valueB, s->valueC};
    for (unsigned i = 0; i < 3; ++i) {
        // The table stores unsigned words, but a value may be negative: 0xFFFFFFFB becomes -5.
        row->valueRanges[i][0] = int32_t(pairs[i][0]);
        row->valueRanges[i][1] = int32_t(pairs[i][1]);
    }
    row->conciseText = s->shortDescription;
    row->fullText = s->description;
    return true;
}

} // namespace

bool GmSkillGetRow(unsigned skillId, GmSkillRow* row)
{
    // The row is filled with defaults before the id is checked, because some callers ignore the
    // result and read the row anyway. The attribute and variant defaults are one past the last
    // valid index, so range tests on them fail as intended.
    memset(row, 0, sizeof(*row));
    row->attribute = CHAR_ATTRIBS;
    row->title = 48;
    row->variantSkill = SKILLS;
    if (skillId >= SKILLS) {
        LOG_AT(1, "Skill id %u is outside the skill table; shown as no skill", skillId);
        return false;
    }
    // An installed source also receives the row with these defaults in it, and need not set fields
    // it has no value for.
    return s_rowSource ? s_rowSource(skillId, row) : SkillsvcTableRow(skillId, row);
}

void GmSkillSetRowSource(GmSkillRowSource source)
{
    s_rowSource = source;
}

uint32_t GmSkillGetEnergyCost(const GmSkillRow& row)
{
    // The row holds a code into the energy table, not the amount itself. A code outside the table
    // and an amount below 0 both count as no cost.
    if (row.energyIndex >= SKILL_ENERGY_CODES)
        return 0;
    const int32_t energy = ConstSkillGetEnergy(row.energyIndex);
    return energy > 0 ? uint32_t(energy) : 0;
}

void UiSkillSetEnv(const UiSkillEnv* env)
{
    // Copies the queries; null clears them all.
    s_env = env ? *env : UiSkillEnv{};
}

const UiSkillEnv& UiSkillGetEnv()
{
    return s_env;
}

bool UiSkillFileInArchive(uint32_t fileId)
{
    // Without the query each file counts as present.
    return !s_env.fileInArchive || s_env.fileInArchive(fileId);
}

namespace {

const uint32_t SKILLSVC_TEXT_RANGE = 859;
const uint32_t SKILLSVC_TEXT_WITH_TYPE = 876;
const uint32_t SKILLSVC_TEXT_WITHOUT_TYPE = 877;
const uint32_t SKILLSVC_TEXT_ATTRIBUTE = 878;
const uint32_t SKILLSVC_TEXT_TITLE = 97702;
const uint32_t SKILLSVC_TYPE_ATTACK = 14;
const uint32_t SKILLSVC_TYPE_GLOBAL = 22;
const uint32_t SKILLSVC_TYPE_NO_ATTRIBUTE_LINE = 8;
// Caps the rank of title skills and is also the upper end of their short description. Skills
// without a title use the shorter range up to 12.
const uint32_t SKILLSVC_RANK_MAX = 15;
const uint32_t SKILLSVC_RANK_SHORT = 12;
const uint32_t SKILLSVC_MAP_FLAG_NO_LIMITED = 0x40000;
const uint32_t SKILLSVC_SKILL_FLAG_PVP_ONLY_REFUSED = 0x2000000;
const uint32_t SKILLSVC_TIER_ELITE_MAPS = 20;
const uint32_t SKILLSVC_MAP_KIND_EXPLORABLE = 1;

// Type lines by type: plain, elite, half range, half range elite, touch,
// touch elite; 0 where the flag must be clear.
struct SkillsvcTypeRow
{
    uint32_t type;
    uint32_t text[6];
};
// Types 14, 17, 18 and 22 have no row because GmSkillGetTypeTextId deals with them before the
// table is searched.
const SkillsvcTypeRow SKILLSVC_TYPES[] = {
    {1, {34036, 0, 0, 0, 0, 0}},          {2, {931, 0, 0, 0, 0, 0}},
    {3, {956, 957, 0, 0, 0, 0}},          {4, {948, 949, 64890, 71977, 64891, 64889}},
    {5, {946, 947, 64887, 71976, 64888, 64886}}, {6, {950, 951, 0, 0, 0, 0}},
    {7, {936, 937, 82819, 82818, 64885, 64884}}, {8, {940, 941, 0, 0, 0, 0}},
    {9, {32224, 32225, 0, 0, 0, 0}},      {10, {960, 961, 71979, 71978, 64895, 64894}},
    {11, {32222, 32223, 0, 0, 0, 0}},     {12, {952, 953, 0, 0, 0, 0}},
    {13, {52243, 0, 0, 0, 0, 0}},         {15, {944, 945, 0, 0, 0, 0}},
    {16, {942, 943, 0, 0, 0, 0}},         {19, {923, 924, 0, 0, 0, 0}},
    {20, {938, 939, 0, 0, 0, 0}},         {21, {958, 959, 0, 0, 0, 0}},
    {23, {32219, 0, 0, 0, 0, 0}},         {24, {32220, 32221, 0, 0, 0, 0}},
    {25, {954, 955, 0, 0, 0, 0}},         {26, {38863, 39729, 0, 0, 0, 0}},
    {27, {36382, 36383, 0, 0, 0, 0}},     {28, {18450, 18451, 0, 0, 0, 0}},
    {29, {51773, 0, 0, 0, 0, 0}},
};
// Indexed by the elite flag. The elite id is the lower of the two, so the usual step of adding 1
// for elite does not apply here.
const uint32_t SKILLSVC_TYPE6_VARIANT[2] = {92313, 92312};

// Attack lines without a combo state: weapon kinds, plain text, half range
// text, touch text (elite adds 1 to each; 0 where the flag must be clear).
struct SkillsvcAttackRow
{
    uint32_t compat;
    uint32_t text, halfRange, halfRangeElite, touch, touchElite;
};
// Half range and touch have a column of their own for elite because those ids are not neighbours.
// For weapon kind 2 the lines are 915 plain, 916 elite, 64883 half range and 71973 half range
// elite.
const SkillsvcAttackRow SKILLSVC_ATTACKS[] = {
    {255, 911, 0, 0, 0, 0},     {1, 913, 0, 0, 0, 0},   {2, 915, 64883, 71973, 0, 0},
    {16, 917, 0, 0, 0, 0},      {185, 919, 0, 0, 0, 0}, {128, 921, 0, 0, 0, 0},
    {32, 36630, 0, 0, 0, 0},    {64, 36632, 0, 0, 71975, 71974},
    {70, 40705, 0, 0, 0, 0},
};
const uint32_t SKILLSVC_COMBO_TEXT[3] = {927, 929, 925}; // weapon kinds 8, combo states 1..3

// A flag the table has no line for: the skill table and this table
// disagree; logged, and the skill shows the generic line.
uint32_t SkillsvcFlagMismatch(unsigned skillId, uint32_t flags)
{
    LOG_AT(2, "Skill %u's flags 0x%x have no type line", skillId, unsigned(flags));
    return UI_TEXT_NONE;
}

uint32_t SkillsvcDescribeAttack(const GmSkillRow& row, uint32_t flags, unsigned skillId)
{
    const bool elite = flags & SKILL_FLAG_ELITE;
    const bool half = flags & GM_SKILL_FLAG_HALF_RANGE;
    const bool touch = flags & GM_SKILL_FLAG_TOUCH;
    // Skills with a combo state are settled entirely in this branch and do not reach the table of
    // attacks.
    if (row.comboState) {
        if (row.comboState <= 3 && (row.attackCompat == 8 || row.attackCompat == 185)) {
            // The combo lines have no half range or touch form.
            if (half || touch)
                return SkillsvcFlagMismatch(skillId, flags);
            const uint32_t text =
                row.attackCompat == 8 ? SKILLSVC_COMBO_TEXT[row.comboState - 1] : 919;
            return text + (elite ? 1 : 0);
        }
        LOG_AT(2,
               "There is no string to describe an attack skill that provides combo state %u and "
               "has attackCompat flags of 0x%04x. (skill %u)",
               unsigned(row.comboState), unsigned(row.attackCompat), skillId);
        return UI_TEXT_NONE;
    }
    for (const SkillsvcAttackRow& a : SKILLSVC_ATTACKS) {
        // Compared as a whole value, not bit by bit: 70 contains the bits of 2 and 64 but matches
        // only its own row.
        if (a.compat != row.attackCompat)
            continue;
        if (half && touch)
            return SkillsvcFlagMismatch(skillId, flags);
        // A 0 in the plain column means that the weapon has no such line at all, so that column is
        // tested for elite skills too.
        if (half)
            return a.halfRange ? (elite ? a.halfRangeElite : a.halfRange)
                               : SkillsvcFlagMismatch(skillId, flags);
        if (touch)
            return a.touch ? (elite ? a.touchElite : a.touch) : SkillsvcFlagMismatch(skillId, flags);
        return a.text + (elite ? 1 : 0);
    }
    LOG_AT(2, "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)",
           unsigned(row.attackCompat), skillId);
    return UI_TEXT_NONE;
}

uint32_t SkillsvcDescribeType(const GmSkillRow& row, uint32_t flags, unsigned skillId)
{
    const bool elite = flags & SKILL_FLAG_ELITE;
    bool half = flags & GM_SKILL_FLAG_HALF_RANGE;
    bool touch = flags & GM_SKILL_FLAG_TOUCH;
    for (const SkillsvcTypeRow& t : SKILLSVC_TYPES) {
        if (t.type != row.type)
            continue;
        if (row.type == 6) {
            // With touch cleared, a skill of this type that has both range flags is treated as
            // half range alone.
            touch = false; // the table ignores touch on this type
            if (flags & GM_SKILL_FLAG_TYPE6_VARIANT)
                return half ? SkillsvcFlagMismatch(skillId, flags) : SKILLSVC_TYPE6_VARIANT[elite];
        }
        if (half && touch)
            return SkillsvcFlagMismatch(skillId, flags);
        // Columns come in pairs of plain and elite. Half range gives 2, elite adds 1, so an elite
        // half range skill of type 5 reads column 3, which is 71976.
        const unsigned column = (half ? 2 : touch ? 4 : 0) + (elite ? 1 : 0);
        // An empty column is a mismatch as well: type 1 has no elite line, so an elite skill of
        // type 1 is logged.
        return t.text[column] ? t.text[column] : SkillsvcFlagMismatch(skillId, flags);
    }
    LOG_AT(2, "There is no string to describe skill %u's type.", skillId);
    return UI_TEXT_NONE;
}

bool SkillsvcMapIsPvp()
{
    // Without the query no map counts as PvP.
    return s_env.mapIsPvp && s_env.mapIsPvp();
}

uint32_t SkillsvcPrefValue(unsigned pref)
{
    return s_env.prefGetValue ? s_env.prefGetValue(pref) : 0;
}

// One value pair of a description at two ranks: green when it grows with
// rank, "low...high" when the ranks give two values.
void SkillsvcFormatRange(CTextBuffer* out, int32_t lo, int32_t hi, uint32_t rankLow,
                         uint32_t rankHigh)
{
    // Both ends of the range are worked out even for a single rank; equal results are then shown
    // as one number.
    const unsigned low = ConstSkillScaleValue(rankLow, lo, hi);
    const unsigned high = ConstSkillScaleValue(rankHigh, lo, hi);
    // The colour depends on the pair itself, not on the two results. A value that grows with rank
    // is therefore green even when both ranks give the same number.
    if (lo != hi)
        TextBufferAppend(out, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"<c=#8fff8f>",
                         TEXT_PARAM_END);
    if (low == high)
        TextBufferAppend(out, UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, low, TEXT_PARAM_END);
    else
        TextBufferAppend(out, SKILLSVC_TEXT_RANGE, TEXT_PARAM_NUMBER_1, low, TEXT_PARAM_NUMBER_2,
                         high, TEXT_PARAM_END);
    // Must use the same test as the opening tag, or the tags would not pair up.
    if (lo != hi)
        TextBufferAppend(out, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"</c>", TEXT_PARAM_END);
}

bool SkillsvcConcise()
{
    return UiPrefGetFlag(GM_SKILL_PREF_FLAG_CONCISE) != 0;
}

} // namespace

const char16_t* GmFormatFraction(float value)
{
    ASSERT_MSG(value >= 0, "value >= 0");
    unsigned quarters = 0;
    if (value > 0) {
        // Halfway values go to the even count of quarters.
        quarters = unsigned(std::nearbyintf(value * 4.0f));
        // A small positive value must not look like nothing: 0.1 gives 0.4, rounds to 0 and is
        // raised to one quarter.
        if (quarters < 1)
            quarters = 1;
    }
    // Entry 0 only keeps the remainder usable as an index; a remainder of 0 is not appended.
    static const char16_t FRACTION_WCHAR_LUT[4][2] = {{0, 0}, {0x00bc, 0}, {0x00bd, 0}, {0x00be, 0}};
    const char16_t* text =
        quarters / 4 ? TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, quarters / 4, TEXT_PARAM_END)
                     : TextEncodeId(UI_TEXT_EMPTY);
    // Below 1 there is no whole part, so the fraction is appended to a bare empty string rather
    // than to the coded empty text.
    if (quarters % 4)
        text = TextEncodeAppend(quarters / 4 ? text : u"", UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                FRACTION_WCHAR_LUT[quarters % 4], TEXT_PARAM_END);
    return text;
}

const char16_t* GmSkillGetAttributeName(unsigned skillId)
{
    GmSkillRow row;
    // Skills outside the table and skills without an attribute both give the empty text.
    if (!GmSkillGetRow(skillId, &row) || row.attribute >= CHAR_ATTRIBS)
        return TextEncodeId(UI_TEXT_EMPTY);
    return TextEncodeId(ConstAttribGetNameText(row.attribute));
}

uint32_t GmSkillTitleRank(uint32_t trackRank, uint32_t divisor)
{
    if (!divisor)
        return 0;
    // The product is taken in 64 bits so that a large track rank cannot overflow. Rank 3 with
    // divisor 10 gives 9; rank 6 gives 18 and is cut to 15, so the cap is reached at half the
    // divisor.
    const uint64_t rank = uint64_t(trackRank) * 30 / divisor;
    return rank < SKILLSVC_RANK_MAX ? uint32_t(rank) : SKILLSVC_RANK_MAX;
}

uint32_t GmSkillGetAttributeRank(unsigned skillId, uint32_t agentId)
{
    // Both ids must be nonzero. SkillTipGetDescription tests the agent before it calls.
    ASSERT_MSG(skillId, "skillId");
    ASSERT_MSG(agentId, "agentId");
    GmSkillRow row;
    if (!GmSkillGetRow(skillId, &row))
        return 0;
    // A skill without a title takes its rank from the agent's attribute; one with a title takes it
    // from the progress of that title.
    if (row.title == CONST_TITLE_NONE) {
        if (row.attribute >= CHAR_ATTRIBS || !s_env.attributeRank)
            return 0;
        const uint32_t rank = s_env.attributeRank(agentId, row.attribute);
        // The rank is unsigned in type but may carry a negative number, which counts as 0.
        return int32_t(rank) > 0 ? rank : 0;
    }
    // A hero has no titles of its own.
    unsigned heroIndex = 0;
    if (s_env.heroIndexOf && s_env.heroIndexOf(agentId, &heroIndex))
        return 0;
    uint32_t trackRank = 0, divisor = 0;
    // With no query installed, or none of the title's progress known, the skill is described at
    // rank 0.
    if (!s_env.titleProgress || !s_env.titleProgress(agentId, row.title, &trackRank, &divisor))
        return 0;
    return GmSkillTitleRank(trackRank, divisor);
}

const char16_t* GmSkillGetDescription(unsigned skillId, uint32_t rankLow, uint32_t rankHigh,
                                      bool concise)
{
    GmSkillRow row;
    if (!GmSkillGetRow(skillId, &row) || !skillId)
        return TextEncodeId(UI_TEXT_EMPTY);
    // The formatted values must outlive the encoding of the body, which takes them as parameters 1
    // to 3.
    CTextBuffer ranges[3];
    for (unsigned i = 0; i < 3; ++i)
        SkillsvcFormatRange(&ranges[i], row.valueRanges[i][0], row.valueRanges[i][1], rankLow,
                            rankHigh);
    CTextBuffer attribute;
    // A title takes precedence: when the row names one, its attribute is not shown.
    if (row.title != CONST_TITLE_NONE) {
        const ConstTitle* title = ConstTitleGet(row.title);
        TextEncodeToBuffer(&attribute, SKILLSVC_TEXT_TITLE, TEXT_PARAM_CODED_1,
                           TextEncodeId(title ? title->text : UI_TEXT_EMPTY), TEXT_PARAM_END);
    } else if (row.attribute >= CHAR_ATTRIBS || row.type == SKILLSVC_TYPE_NO_ATTRIBUTE_LINE) {
        // The line is left empty instead of being dropped, because both closing texts expect an
        // attribute parameter.
        TextEncodeIdToBuffer(&attribute, UI_TEXT_EMPTY);
    } else {
        TextEncodeToBuffer(&attribute, SKILLSVC_TEXT_ATTRIBUTE, TEXT_PARAM_CODED_1,
                           TextEncodeId(ConstAttribGetNameText(row.attribute)), TEXT_PARAM_END);
    }
    CTextBuffer body;
    TextEncodeToBuffer(&body, concise ? row.conciseText : row.fullText, TEXT_PARAM_CODED_1,
                       ranges[0].Ptr(), TEXT_PARAM_CODED_2, ranges[1].Ptr(), TEXT_PARAM_CODED_3,
                       ranges[2].Ptr(), TEXT_PARAM_END);
    // Only the empty text means that the skill has no type line. UI_TEXT_NONE, the answer to a
    // mismatch, still goes into the form with a type line.
    const uint32_t typeText = GmSkillGetTypeTextId(skillId, false);
    if (typeText == UI_TEXT_EMPTY)
        return TextEncode(SKILLSVC_TEXT_WITHOUT_TYPE, TEXT_PARAM_CODED_1, body.Ptr(),
                          TEXT_PARAM_CODED_2, attribute.Ptr(), TEXT_PARAM_END);
    return TextEncode(SKILLSVC_TEXT_WITH_TYPE, TEXT_PARAM_CODED_1, TextEncodeId(typeText),
                      TEXT_PARAM_CODED_2, body.Ptr(), TEXT_PARAM_CODED_3, attribute.Ptr(),
                      TEXT_PARAM_END);
}

const char16_t* GmSkillGetDescriptionAtRank(unsigned skillId, uint32_t rank)
{
    // The same rank at both ends makes each range collapse to one number.
    return GmSkillGetDescription(skillId, rank, rank, SkillsvcConcise());
}

const char16_t* GmSkillGetDescriptionShort(unsigned skillId)
{
    GmSkillRow row;
    // The result can be ignored: for a bad id the row holds its defaults, and
    // GmSkillGetDescription checks the id again and returns the empty text.
    GmSkillGetRow(skillId, &row);
    const uint32_t high = row.title != CONST_TITLE_NONE ? SKILLSVC_RANK_MAX : SKILLSVC_RANK_SHORT;
    return GmSkillGetDescription(skillId, 0, high, SkillsvcConcise());
}

uint32_t GmSkillGetTypeTextId(unsigned skillId, bool plain)
{
    GmSkillRow row;
    if (!GmSkillGetRow(skillId, &row))
        return UI_TEXT_NONE;
    // These types have no line of their own; type 29 loses its line only on PvP maps.
    if (row.type == 17 || row.type == 18 || (row.type == 29 && SkillsvcMapIsPvp()))
        return UI_TEXT_EMPTY;
    uint32_t flags = row.flags;
    // Removing the three flags first makes the tables below answer with their plain column.
    if (plain)
        flags &= ~(GM_SKILL_FLAG_TOUCH | SKILL_FLAG_ELITE | GM_SKILL_FLAG_HALF_RANGE);
    // The range words belong to the type line only in concise mode. Elite stays in both modes, so
    // a mismatch over half range or touch can arise only for a concise line that is not plain.
    if (!SkillsvcConcise())
        flags &= ~(GM_SKILL_FLAG_TOUCH | GM_SKILL_FLAG_HALF_RANGE);
    if (row.type == SKILLSVC_TYPE_ATTACK)
        return SkillsvcDescribeAttack(row, flags, skillId);
    if (row.type == SKILLSVC_TYPE_GLOBAL) {
        if (flags & (GM_SKILL_FLAG_TOUCH | GM_SKILL_FLAG_HALF_RANGE))
            return SkillsvcFlagMismatch(skillId, flags);
        const unsigned elite = (flags & SKILL_FLAG_ELITE) ? 1 : 0;
        // The title is tested before the profession, so a skill with title 40 gets 73526, or 73527
        // for elite, whatever its profession.
        if (row.title == 40)
            return 73526 + elite;
        if (row.profession == 2)
            return 932 + elite;
        if (row.profession == 8)
            return 934 + elite;
        LOG_AT(2,
               "There is no string to describe a global skill that is associated with profession "
               "%u and title %u. (skill %u)",
               unsigned(row.profession), unsigned(row.title), skillId);
        return UI_TEXT_NONE;
    }
    return SkillsvcDescribeType(row, flags, skillId);
}

const char16_t* GmSkillGetTypeName(unsigned skillId)
{
    return TextEncodeId(GmSkillGetTypeTextId(skillId, true));
}

float GmSkillGetActivationTime(unsigned skillId)
{
    GmSkillRow row;
    GmSkillGetRow(skillId, &row);
    // For an id outside the table this is the 0 of the cleared row.
    return row.activation;
}

bool GmSkillIsUsableHere(unsigned skillId)
{
    // An installed rule replaces all the checks below.
    if (s_env.skillUsableHere)
        return s_env.skillUsableHere(skillId);
    // An empty slot is not marked as unusable, and neither is an id outside the table.
    if (!skillId)
        return true;
    GmSkillRow row;
    if (!GmSkillGetRow(skillId, &row))
        return true;
    // Without the query the id is out of range, so no map data is read and the two map tests are
    // skipped.
    const uint32_t mapId = s_env.mapId ? s_env.mapId() : MISSIONS;
    if (const ConstMissionClientData* map = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr) {
        // Either skill flag is enough for a refusal once the map carries its flag.
        if ((row.flags & (GM_SKILL_FLAG_MAP_LIMITED | SKILLSVC_SKILL_FLAG_PVP_ONLY_REFUSED)) &&
            (map->flags & SKILLSVC_MAP_FLAG_NO_LIMITED))
            return false;
        // Elite skills are refused on maps of this kind unless the map's value 7 is exactly 20.
        if ((row.flags & SKILL_FLAG_ELITE) && map->gameKind == SKILLSVC_MAP_KIND_EXPLORABLE &&
            map->values[7] != SKILLSVC_TIER_ELITE_MAPS)
            return false;
    }
    // Maps of set B skip the deck test, but the map flags above have already been applied to them.
    if (ConstSealedIsMapSetB(mapId))
        return true;
    const uint32_t seed = SkillsvcPrefValue(GM_SKILL_PREF_VALUE_DECK_SEED);
    // The deck limits skills only on maps of set A and only once a seed is stored; a seed of 0
    // means there is no deck.
    if (!ConstSealedIsMapSetA(mapId) || !seed)
        return true;
    // The deck is asked about the skill that a variant points to. The row is read again for that
    // skill, so the elite flag and the profession used below are its own.
    unsigned tested = skillId;
    if ((row.flags & SKILL_FLAG_VARIANT) && row.variantSkill < SKILLS) {
        tested = row.variantSkill;
        GmSkillGetRow(tested, &row);
    }
    const bool elite = row.flags & SKILL_FLAG_ELITE;
    const uint32_t controlled = s_env.controlledAgent ? s_env.controlledAgent() : 0;
    const uint32_t primary = s_env.profPrimary && controlled ? s_env.profPrimary(controlled) : 0;
    // An elite skill must belong to the controlled character's primary profession. With no
    // controlled character the primary reads 0, and only an elite skill of profession 0 gets past
    // this.
    if (elite && row.profession != primary)
        return false;
    // A skill may be in the deck under its own profession or under profession 0, so both are
    // tried.
    return ConstSealedDeckHasSkill(tested, seed, row.profession, elite) ||
           ConstSealedDeckHasSkill(tested, seed, 0, elite);
}

// ---------------------------------------------------------------------------
// The skill tooltip: the skill's name, its description for the record's
// power type and, for a hero's skill, how to switch it for the hero's AI.

namespace {

const uint32_t SKILLTIP_TEXT_HINT_DISABLE = 54515;
const uint32_t SKILLTIP_TEXT_HINT_ENABLE = 56680;

const uint32_t SKILLTIP_CHILD_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const float SKILLTIP_STAT_MIN_WIDTH = 35;
const float SKILLTIP_NAME_GAP = 2;
const float SKILLTIP_ROW_GAP = 5;
// An icon may be this much taller than the row before the row grows.
const float SKILLTIP_ICON_OVERHANG = 4;
const float SKILLTIP_MIN_WIDTH = 200;
// The stat icons from the right edge leftwards.
const uint32_t SKILLTIP_STAT_ORDER[] = {6, 5, 1, 3, 9, 4, 7};

// The skill tip: the skill's name and stat icons above its description,
// which follows the attribute, title and preference it depends on.
class CSkillTip : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnChildNotify(void* msg) override;

    // A UI message the tip registered for.
    void OnUiMessage(uint32_t msgId, const void* msg);

  private:
    void CreateChildren();
    void RefreshDescription();
    bool Hears(uint32_t msgId, const void* msg) const;

    // A copy of the create record, because the description is built again long after the create
    // message, whenever something it depends on changes.
    TipSkillMsgCreate m_rec{};
};

void CSkillTip::RefreshDescription()
{
    // Does nothing when the description child does not exist.
    if (const uint32_t text = FrameGetChild(m_frameId, SKILL_TIP_CHILD_DESCRIPTION))
        CtlTextSetCoded(text, SkillTipGetDescription(m_rec));
}

// Whether a UI message changes the description.
bool CSkillTip::Hears(uint32_t msgId, const void* msg) const
{
    GmSkillRow row;
    // The row is fetched for each message, since the record keeps only the skill's id and not its
    // attribute or title.
    if (!msg || !GmSkillGetRow(m_rec.skillId, &row))
        return false;
    // The title and preference messages carry the index of what changed in their first word.
    const auto* words = static_cast<const uint32_t*>(msg);
    switch (msgId) {
        case CHAR_UI_MSG_ATTRIB_ENTRY: {
            // The character client's record points at the attribute's entry.
            const auto* ui = static_cast<const CharCliAttribUiEntry*>(msg);
            // The entry pointer is tested before it is followed. A change to another agent or
            // another attribute leaves the text alone.
            return ui->agent == m_rec.agentId && ui->entry && ui->entry->attrib == row.attribute;
        }
        case CHAR_UI_MSG_TITLE_PROGRESS:
            return words[0] == row.title;
        case PREF_MSG_FLAG_CHANGED:
            return words[0] == GM_SKILL_PREF_FLAG_CONCISE;
        default:
            return false;
    }
}

void CSkillTip::OnUiMessage(uint32_t msgId, const void* msg)
{
    if (Hears(msgId, msg))
        RefreshDescription();
}

void CSkillTip::CreateChildren()
{
    const uint32_t frameId = m_frameId;
    GmSkillRow row;
    GmSkillGetRow(m_rec.skillId, &row);
    uint32_t stats[SKILL_TIP_STATS_MAX];
    const unsigned count = SkillTipGetStats(m_rec.skillId, stats);
    for (unsigned i = 0; i < count; ++i) {
        // The stat type doubles as the child code, which is how the layout finds the icons again.
        // It must therefore lie below the code of the description.
        ASSERT_MSG(stats[i] < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
        ASSERT_MSG(stats[i] < SKILL_TIP_CHILD_DESCRIPTION, "childCode < CHILD_STAT_TERM");
        GmCtlSkillStatCreate create{m_rec.skillId, stats[i]};
        if (const uint32_t stat = FrameCreate(frameId, SKILLTIP_CHILD_STYLES, stats[i],
                                              GmCtlSkillStatProc, &create, nullptr))
            FrameSetMouseFlags(stat, 0, UI_CTL_MOUSE_ALL);
    }
    const uint32_t name = FrameCreate(frameId, SKILLTIP_CHILD_STYLES, SKILL_TIP_CHILD_NAME,
                                      CtlTextProc, nullptr, u"Name");
    FrameSetMouseFlags(name, 0, UI_CTL_MOUSE_ALL);
    CtlTextSetColor(name, UI_COLOR_LABEL);
    CtlTextSetCoded(name, TextEncodeId(row.nameText));
    const uint32_t description = FrameCreate(frameId, SKILLTIP_CHILD_STYLES,
                                             SKILL_TIP_CHILD_DESCRIPTION, CtlTextProc, nullptr,
                                             u"Description");
    FrameSetMouseFlags(description, 0, UI_CTL_MOUSE_ALL);
    CtlTextSetColor(description, UI_COLOR_TEXT);
    // Has to come after the description child is created, as it looks the child up by its code.
    RefreshDescription();
}

FramePoint SkillTipChildSize(uint32_t frameId, uint32_t code, float width = 0)
{
    const uint32_t child = FrameGetChild(frameId, code);
    // A missing child measures as zero, so callers can add its size without a test.
    return child ? FrameMeasure(child, FramePoint{width, 0}) : FramePoint{0, 0};
}

// The row of the name and the stat icons: its width and height.
FramePoint SkillTipRow(uint32_t frameId)
{
    const FramePoint name = SkillTipChildSize(frameId, SKILL_TIP_CHILD_NAME);
    // A name 80 wide with icons 20 and 50 wide gives 80 + 2 + 35 + 50 = 167, since the narrow icon
    // still takes a column of 35.
    float width = name.x + SKILLTIP_NAME_GAP, tallest = 0;
    for (uint32_t code : SKILLTIP_STAT_ORDER) {
        // Skipped here, or each missing stat would still claim the minimum column.
        if (!FrameGetChild(frameId, code))
            continue;
        const FramePoint icon = SkillTipChildSize(frameId, code);
        width += std::max(SKILLTIP_STAT_MIN_WIDTH, icon.x);
        tallest = std::max(tallest, icon.y);
    }
    // With a name 16 high and an icon 24 high the row is 20 high, the larger of 16 and 24 - 4.
    return FramePoint{width, std::max({name.y, tallest - SKILLTIP_ICON_OVERHANG, 0.0f})};
}

void SkillTipLayout(uint32_t frameId, float w, float h)
{
    const FramePoint row = SkillTipRow(frameId);
    if (const uint32_t name = FrameGetChild(frameId, SKILL_TIP_CHILD_NAME)) {
        const FramePoint size = SkillTipChildSize(frameId, SKILL_TIP_CHILD_NAME);
        // Heights count upwards from the lower edge, so h - size.y puts the name against the top.
        FrameSetRect(name, FramePoint{0, h - size.y}, size);
    }
    float right = w;
    for (uint32_t code : SKILLTIP_STAT_ORDER) {
        const uint32_t icon = FrameGetChild(frameId, code);
        if (!icon)
            continue;
        const FramePoint size = SkillTipChildSize(frameId, code);
        const float width = std::max(SKILLTIP_STAT_MIN_WIDTH, size.x);
        right -= width;
        // The icon sits at the right side of its column. In a tip 300 wide, a first icon 20 wide
        // has the column from 265 to 300 and is placed at 280.
        FrameSetRect(icon, FramePoint{right + width - size.x, h - size.y}, size);
    }
    if (const uint32_t description = FrameGetChild(frameId, SKILL_TIP_CHILD_DESCRIPTION)) {
        // The description gets what is left under the row, and no negative height when the frame
        // is too low.
        const float height = std::max(0.0f, h - row.y - SKILLTIP_ROW_GAP);
        FrameSetRect(description, FramePoint{0, 0}, FramePoint{w, height});
    }
}

FramePoint SkillTipMeasure(uint32_t frameId)
{
    const FramePoint row = SkillTipRow(frameId);
    float width = row.x;
    // A narrow row lets the description ask for more, measured against 200. With a row of 150, an
    // answer of 180 makes the tip 180 wide, while an answer of 120 leaves it at 150.
    if (width < SKILLTIP_MIN_WIDTH)
        width = std::max(width, SkillTipChildSize(frameId, SKILL_TIP_CHILD_DESCRIPTION,
                                                  SKILLTIP_MIN_WIDTH).x);
    // Measured again at the final width, because the line breaks and so the height depend on it.
    // The sum below must use the same gap as SkillTipLayout, or the text would not fit its
    // rectangle.
    const FramePoint description = SkillTipChildSize(frameId, SKILL_TIP_CHILD_DESCRIPTION, width);
    return FramePoint{width, row.y + SKILLTIP_ROW_GAP + description.y};
}

// The name of the first key bound to an action (the action's own name when
// none is).
const char16_t* SkillTipKeyName(uint32_t action)
{
    unsigned index = 0;
    uint32_t key = 0;
    while (FrameEnumKeyRemap(action, &index, &key)) {
        // Bindings outside the range of named keys are passed over and the next one is tried.
        if (key < CONST_INPUT_KEYS)
            return ConstKeyGetName(key);
    }
    return ConstKeyGetName(action);
}

} // namespace

const char16_t* SkillTipGetDescription(const TipSkillMsgCreate& rec)
{
    const char16_t* description = nullptr;
    switch (rec.powerType) {
        case TipSkillMsgCreate::POWER_AGENT_RANK:
            // Agent 0 is described at rank 0 without asking, because GmSkillGetAttributeRank
            // asserts a nonzero agent.
            description = GmSkillGetDescriptionAtRank(
                rec.skillId, rec.agentId ? GmSkillGetAttributeRank(rec.skillId, rec.agentId) : 0);
            break;
        case TipSkillMsgCreate::POWER_RANGES:
            description = GmSkillGetDescriptionShort(rec.skillId);
            break;
        case TipSkillMsgCreate::POWER_AT_RANK:
            description = GmSkillGetDescriptionAtRank(rec.skillId, rec.rank);
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'm_powerType'");
            return TextEncodeId(UI_TEXT_EMPTY);
    }
    const uint32_t hint = rec.tipSkillFlags & (TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT |
                                               TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT);
    if (!hint)
        return description;
    // The two hints exclude each other; the choice of text below relies on exactly one being set.
    ASSERT_MSG(hint != (TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT |
                        TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT),
               "!(m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)");
    CTextBuffer key;
    TextBufferAppendCoded(&key, SkillTipKeyName(SKILL_TIP_KEY_ACTION_AI));
    // The break separates the hint from the description and has to be appended first.
    description = TextEncodeAppendId(description, UI_TEXT_PARAGRAPH);
    return TextEncodeAppend(description,
                            hint == TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT
                                ? SKILLTIP_TEXT_HINT_DISABLE
                                : SKILLTIP_TEXT_HINT_ENABLE,
                            TEXT_PARAM_CODED_1, key.Ptr(), TEXT_PARAM_END);
}

// Fills stats from the front and returns how many were written. The order matters little to the
// tip, which places its icons by SKILLTIP_STAT_ORDER.
unsigned SkillTipGetStats(unsigned skillId, uint32_t stats[SKILL_TIP_STATS_MAX])
{
    GmSkillRow row;
    if (!skillId || !GmSkillGetRow(skillId, &row))
        return 0;
    unsigned count = 0;
    if (row.adrenaline)
        stats[count++] = GM_CTL_SKILL_STAT_ADRENALINE;
    if (GmSkillGetEnergyCost(row))
        stats[count++] = GM_CTL_SKILL_STAT_ENERGY;
    if (row.healthSacrifice)
        stats[count++] = GM_CTL_SKILL_STAT_SACRIFICE;
    // The byte counts as a cost only when the skill also carries the flag for it.
    if (row.extraCost && (row.flags & GM_SKILL_FLAG_EXTRA_COST))
        stats[count++] = GM_CTL_SKILL_STAT_EXTRA_COST;
    if (row.recharge && row.recharge != GM_SKILL_RECHARGE_NONE)
        stats[count++] = GM_CTL_SKILL_STAT_RECHARGE;
    if (row.activation != 0)
        stats[count++] = GM_CTL_SKILL_STAT_ACTIVATION;
    if (row.upkeep == GM_SKILL_UPKEEP_ENERGY)
        stats[count++] = GM_CTL_SKILL_STAT_UPKEEP;
    return count;
}

void CSkillTip::OnCreate(void* msg)
{
    const auto* rec = FrameCreateParam<TipSkillMsgCreate>(msg);
    ASSERT_MSG(rec, "msg.createParam");
    ASSERT_MSG(rec->skillId, "m_skillId");
    // Must be filled before CreateChildren, which reads the skill from it and builds the first
    // description.
    m_rec = *rec;
    CreateChildren();
    // Only this power type follows an agent's current rank; the others have ranks fixed by the
    // record, so attribute and title changes cannot alter their text.
    if (rec->powerType == TipSkillMsgCreate::POWER_AGENT_RANK) {
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_ATTRIB_ENTRY);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_TITLE_PROGRESS);
    }
    // Registered for each power type, as the concise preference changes the wording of all of
    // them.
    FrameRegisterMessage(m_frameId, PREF_MSG_FLAG_CHANGED);
}

void CSkillTip::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    SkillTipLayout(m_frameId, size.x, size.y);
}

void CSkillTip::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    if (rec && rec->size)
        FrameAnswerMeasure(msg, SkillTipMeasure(m_frameId));
    KeepFromBase();
}

// The tip was sized when it appeared: a text that arrives later sizes it
// again, its lower left corner staying where it is.
void CSkillTip::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec && rec->notifyId == CTLTEXT_NOTIFY_DECODED)
        FrameSetOffset(m_frameId, FrameMeasure(m_frameId, FramePoint{0, 0}));
    KeepFromBase();
}

int32_t SkillTipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            // The game's tip frame around children of its own.
            *static_cast<FrameGetBaseRec*>(msg)->baseCreateParam = nullptr;
            return FrameAnswerBase(msg, UiTipTextProc);
        }
        case CHAR_UI_MSG_ATTRIB_ENTRY:
        case CHAR_UI_MSG_TITLE_PROGRESS:
        case PREF_MSG_FLAG_CHANGED:
            // Messages registered in OnCreate go straight to the instance and end here; everything
            // else takes the bound procedure.
            UiCtlInstanceOf<CSkillTip>(hdr)->OnUiMessage(hdr->msgId, msg);
            return 0;
        default:
            return UiCtlBoundProc<CSkillTip>(hdr, msg, out);
    }
}
