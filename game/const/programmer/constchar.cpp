// Appearance pickers, weekly rotations and the small character tables; also
// the costume and composite tables, whose content shares this file's data.
#include "game/const/programmer/constchar.h"
#include "base/rtl/rtltime.h"
#include "game/const/programmer/constcostume.h"
#include "game/const/tool/constcomposite.h"

#include "game/const/data/char.inc"

//============================================================================
// Appearance pickers
//============================================================================

// Picker sizes of faces, hair colours, hair styles and skin colours:
// [property][race][sex][profession - 1].
static const uint8_t s_appearanceLimit[4][CHAR_APPEARANCE_RACES][CHAR_APPEARANCE_SEXES][10] = {
    {
        {{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
        {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
        {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
    },
    {
        {{8, 7, 5, 11, 8, 10, 0, 0, 0, 0}, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
        {{8, 8, 5, 11, 8, 10, 7, 7, 0, 0}, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
        {{16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}},
    },
    {
        {{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
        {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
        {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}},
    },
    {
        {{8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
        {{7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
        {{8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}},
    },
};

// Picker lists of professions 1 to 10, one text per profession: the races'
// lists parted by '|', entries by ',', "a-b" the run a, a+1, ..., b.
static const char* const s_hairColorLists[10] = {
    "0-7|5,2,0,6,3,1,4,7|8-23",
    "0-6|7,8,4,0,2,3,9,10|11-26",
    "0-4|5,6,3,7,1|8-23",
    "0-10|3,2,4,8,6,1,7,0,11,10,9|12-27",
    "0-7|8,7,9,10,5,11,12,13|14-29",
    "0-9|10,0,4,2,11,12,1,13,6,5|14-29",
    "|0-6|",
    "|0-6|",
    "||0-15",
    "||0-15",
};
// For profession 1 this gives race 0 the values 0 to 7, race 1 the values 8 to 12, 0 and 13, and
// race 2 the values 14 to 21. The lengths 8, 7 and 8 must match the size table. Value 0 belongs to
// two races here, which matters when decoding.
static const char* const s_skinColorLists[10] = {
    "0-7|8-12,0,13|14-21",
    "0-6|7-11,0,12|13-20",
    "0-6|7-11,0|12-19",
    "0-6|7-11,0|12-19",
    "0-5|6-10,0|11-17,6",
    "0-8|9-13,0|14-21",
    "|0-5|",
    "|0-6|",
    "||0-7",
    "||0-7",
};
// Indexed by sex, then profession - 1. A value may repeat across races, as 0 does in all three
// lists of profession 3 for sex 0.
static const char* const s_hairStyleLists[2][10] = {
    {
        "0-8|9-17|18,0,19-25",
        "0-9|10-17|18-26",
        "0-11|0,12-18|0,19-27",
        "0-8|9-16|17-26",
        "0-7|8-15|16-24",
        "0-8|9-17|18-26",
        "|0-7|",
        "|0-8|",
        "||0-10",
        "||0-11",
    },
    {
        "0-9|10-19|20-28",
        "0-9|10-19|20-28",
        "0-9|10-15,4,16-18|19-21,4,22-25",
        "0-10|11-20|21-31",
        "0-9|10-19|20-28",
        "0-8|9-18|19-27",
        "|0-9|",
        "|0-9|",
        "||0-12",
        "||0-10",
    },
};

namespace {

// Capacity of one race's list. The longest lists above have 16 entries, and the parser asserts
// before it would write past the end.
const unsigned PICKER_MAX = 32;

// The parsed lists of one profession. A position in a race's list is what a picker shows, and the
// byte stored there is the value that encodes the choice.
struct CPickerLists
{
    // Entries in use per race; 0 where the profession has no list for that race.
    uint8_t count[CHAR_APPEARANCE_RACES];
    uint8_t value[CHAR_APPEARANCE_RACES][PICKER_MAX];
    uint8_t values; // distinct stored values: the largest plus one
};

} // namespace

// Indexed by the profession itself, unlike the text lists, which use profession - 1. Element 0
// stays zeroed and the checks below reject profession 0.
static CPickerLists s_charHairColor[CHAR_PROFESSIONS];
static CPickerLists s_charSkinColor[CHAR_PROFESSIONS];
static CPickerLists s_hairStyle[CHAR_APPEARANCE_SEXES][CHAR_PROFESSIONS];

// Moves the caller's pointer past the digits it reads. From "14-21" it returns 14 and leaves the
// pointer at the dash; without a digit it returns 0 and does not move.
static unsigned ParseNumber(const char** text)
{
    unsigned value = 0;
    while (**text >= '0' && **text <= '9')
        value = value * 10 + unsigned(*(*text)++ - '0');
    return value;
}

// Reads one profession's lists; each list's length must be its picker size.
static void ConstCharParseLists(CPickerLists* lists, const char* text, unsigned property,
                                unsigned profession, unsigned sex)
{
    *lists = {};
    // An empty part leaves a count of 0: "|0-6|" fills race 1 alone, and race 2 finds the end of
    // the text.
    for (unsigned race = 0; race < CHAR_APPEARANCE_RACES; ++race) {
        while (*text && *text != '|') {
            const unsigned first = ParseNumber(&text);
            // A lone number is handled as a run of one.
            unsigned last = first;
            if (*text == '-') {
                ++text;
                last = ParseNumber(&text);
            }
            for (unsigned v = first; v <= last; ++v) {
                ASSERT(lists->count[race] < PICKER_MAX);
                lists->value[race][lists->count[race]++] = uint8_t(v);
                // This is the largest value plus one over the three races, not the number of
                // entries. Hair colours of profession 1 have 8 + 8 + 16 entries but give 24.
                if (v + 1 > lists->values)
                    lists->values = uint8_t(v + 1);
            }
            if (*text == ',')
                ++text;
        }
        if (*text == '|')
            ++text;
        // Ties the text lists to the size table, so a change to either needs the matching change
        // in the other.
        ASSERT(lists->count[race] == s_appearanceLimit[property][race][sex][profession - 1]);
    }
}

// Fills the three sets of lists. Hair and skin colours are parsed once, against the sizes of sex
// 0, because their sizes are the same for both sexes. Hair styles differ by sex and are parsed for
// each. The numbers 1, 3 and 2 are the first index of the size table.
static bool ConstCharInit()
{
    for (unsigned profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        ConstCharParseLists(&s_charHairColor[profession], s_hairColorLists[profession - 1], 1,
                            profession, 0);
        ConstCharParseLists(&s_charSkinColor[profession], s_skinColorLists[profession - 1], 3,
                            profession, 0);
        for (unsigned sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
            ConstCharParseLists(&s_hairStyle[sex][profession],
                                s_hairStyleLists[sex][profession - 1], 2, profession, sex);
    }
    return true;
}

// The lists are parsed while this file's statics are initialised. Code that runs during the static
// initialisation of other files must not rely on them, as that order is not fixed.
static const bool s_charInit = ConstCharInit();

// Shared precondition of the functions that take a race: race 0 to 2 and a profession of at least
// 1. A profession of 0 would turn the later profession - 1 into a huge index.
static void ConstCharCheck(unsigned race, unsigned profession)
{
    (void)s_charInit;
    ASSERT_MSG(race < CHAR_APPEARANCE_RACES, "chapter < 3");
    ASSERT_MSG(profession, "profession");
    ASSERT_MSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
}

// For functions that work out the race themselves or count over all races.
static void ConstCharCheckProfession(unsigned profession)
{
    (void)s_charInit;
    ASSERT_MSG(profession, "profession");
    ASSERT_MSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
}

// Gives 0 both for a property without a picker and for a race and profession that do not go
// together, such as race 0 with profession 7.
unsigned ConstCharGetAppearanceLimit(unsigned property, unsigned race, unsigned profession,
                                     unsigned sex)
{
    ASSERT_MSG(property < CHAR_APPEARANCES, "appearance < CHAR_APPEARANCES");
    ConstCharCheck(race, profession);
    ASSERT_MSG(sex <= 1, "sex <= 1");
    switch (property) {
        case CHAR_APPEARANCE_FACE:
        case CHAR_APPEARANCE_HAIR_COLOR:
        case CHAR_APPEARANCE_HAIR_STYLE:
            return s_appearanceLimit[property][race][sex][profession - 1];
        // Skin colours sit in row 3 of the table, so the row is spelled out instead of being taken
        // from the constant.
        case CHAR_APPEARANCE_SKIN_COLOR:
            return s_appearanceLimit[3][race][sex][profession - 1];
        default:
            return 0;
    }
}

// Turns a picker position into the stored value. For profession 1, hair colour position 0 becomes
// 5 for race 1 and 8 for race 2.
static unsigned ConstCharEncode(const CPickerLists& lists, unsigned position, unsigned race)
{
    // The lists of race 0 are plain runs from 0, so position and value are equal. This path
    // returns before the range check.
    if (!race)
        return position;
    ASSERT_MSG(position < lists.count[race], "position < picker size");
    return lists.value[race][position];
}

unsigned ConstCharEncodeHairColor(unsigned position, unsigned race, unsigned profession)
{
    ConstCharCheck(race, profession);
    return ConstCharEncode(s_charHairColor[profession], position, race);
}

unsigned ConstCharEncodeSkinColor(unsigned position, unsigned race, unsigned profession)
{
    ConstCharCheck(race, profession);
    return ConstCharEncode(s_charSkinColor[profession], position, race);
}

// Unlike the two colours, hair styles need the sex to select the list.
unsigned ConstCharEncodeHairStyle(unsigned position, unsigned race, unsigned profession,
                                  unsigned sex)
{
    ConstCharCheck(race, profession);
    ASSERT_MSG(sex <= 1, "sex <= 1");
    return ConstCharEncode(s_hairStyle[sex][profession], position, race);
}

// Reverses the encoding without being told the race. Races are searched in order and the first
// match wins, so a shared value decodes to the lowest race. Hair colour 5 of profession 1 gives
// race 0, position 5, even if it was encoded from race 1, position 0.
static void ConstCharDecode(const CPickerLists& lists, unsigned value, unsigned profession,
                            unsigned* index, unsigned* race)
{
    ASSERT(index && race);
    // Values of 32 and above are treated as 0 before the search, so they decode like the first
    // choice.
    if (value >= 32)
        value = 0;
    for (unsigned r = 0; r < CHAR_APPEARANCE_RACES; ++r) {
        for (unsigned p = 0; p < lists.count[r]; ++p) {
            if (lists.value[r][p] == value) {
                *index = p;
                *race = r;
                return;
            }
        }
    }
    *index = value;
    // Reached when no list holds the value. Professions 7 and 8 have lists for race 1 alone, 9 and
    // 10 for race 2 alone, so the race follows from the profession. For professions 1 to 6 the
    // caller's race variable keeps its earlier content.
    if (profession == 7 || profession == 8)
        *race = 1;
    else if (profession == 9 || profession == 10)
        *race = 2;
}

void ConstCharDecodeHairColor(unsigned value, unsigned profession, unsigned* index, unsigned* race)
{
    ConstCharCheckProfession(profession);
    ConstCharDecode(s_charHairColor[profession], value, profession, index, race);
}

void ConstCharDecodeSkinColor(unsigned value, unsigned profession, unsigned* index, unsigned* race)
{
    ConstCharCheckProfession(profession);
    ConstCharDecode(s_charSkinColor[profession], value, profession, index, race);
}

void ConstCharDecodeHairStyle(unsigned value, unsigned profession, unsigned* index, unsigned* race,
                              unsigned sex)
{
    ConstCharCheckProfession(profession);
    ASSERT_MSG(sex <= 1, "sex <= 1");
    ConstCharDecode(s_hairStyle[sex][profession], value, profession, index, race);
}

// Faces need no lists, as their values run on from race to race. The sizes of the earlier races
// are added to the position: for profession 1, sex 0, with sizes 9, 7 and 8, race 1 position 2
// gives 11 and race 2 position 0 gives 16. The position itself is not checked.
unsigned ConstCharEncodeFace(unsigned position, unsigned race, unsigned profession, unsigned sex)
{
    ConstCharCheck(race, profession);
    ASSERT_MSG(sex <= 1, "sex <= 1");
    for (unsigned r = 0; r < race; ++r)
        position += s_appearanceLimit[0][r][sex][profession - 1];
    return position;
}

// Undoes the face encoding by subtracting race sizes while the value reaches past them. With sizes
// 9, 7 and 8, value 11 leaves index 2 in race 1.
void ConstCharDecodeFace(unsigned value, unsigned profession, unsigned sex, unsigned* index,
                         unsigned* race)
{
    ConstCharCheckProfession(profession);
    ASSERT_MSG(sex <= 1, "sex <= 1");
    ASSERT(index && race);
    unsigned r = 0;
    // A race of size 0 is skipped, since any value is at least 0. The last race takes what
    // remains, so a value that is too large yields an index beyond its size: 24 gives race 2,
    // index 8.
    while (r + 1 < CHAR_APPEARANCE_RACES && value >= s_appearanceLimit[0][r][sex][profession - 1])
        value -= s_appearanceLimit[0][r++][sex][profession - 1];
    *index = value;
    *race = r;
}

// Searches the list of one known race, where decoding searches the three in turn. For hair colours
// of profession 1, race 1, value 0 is found at position 2.
static unsigned ConstCharFindPosition(const CPickerLists& lists, unsigned value, unsigned race)
{
    for (unsigned p = 0; p < lists.count[race]; ++p) {
        if (lists.value[race][p] == value)
            return p;
    }
    // A value missing from the list comes back unchanged, so the result may lie beyond the
    // picker's size.
    return value;
}

unsigned ConstCharFindHairColorPosition(unsigned value, unsigned race, unsigned profession)
{
    ConstCharCheck(race, profession);
    return ConstCharFindPosition(s_charHairColor[profession], value, race);
}

unsigned ConstCharFindSkinColorPosition(unsigned value, unsigned race, unsigned profession)
{
    ConstCharCheck(race, profession);
    return ConstCharFindPosition(s_charSkinColor[profession], value, race);
}

unsigned ConstCharFindHairStylePosition(unsigned value, unsigned race, unsigned profession,
                                        unsigned sex)
{
    ConstCharCheck(race, profession);
    ASSERT_MSG(sex <= 1, "sex <= 1");
    return ConstCharFindPosition(s_hairStyle[sex][profession], value, race);
}

// One past the highest stored value over the races, which suits the bound of a loop over values.
// It is not a picker size; ConstCharGetAppearanceLimit gives that.
unsigned ConstCharCountHairColors(unsigned profession)
{
    ConstCharCheckProfession(profession);
    return s_charHairColor[profession].values;
}

unsigned ConstCharCountSkinColors(unsigned profession)
{
    ConstCharCheckProfession(profession);
    return s_charSkinColor[profession].values;
}

// For profession 1, sex 0, the highest style is 25, so the result is 26.
unsigned ConstCharCountHairStyles(unsigned profession, unsigned sex)
{
    ConstCharCheckProfession(profession);
    ASSERT_MSG(sex <= 1, "sex <= 1");
    return s_hairStyle[sex][profession].values;
}

//============================================================================
// Weekly rotations
//============================================================================

static const uint32_t s_rotationA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
// The order is the schedule. Adding or removing an entry changes the modulus and with it the
// current pick.
static const uint32_t s_rotationB[] = {28, 9, 14, 92, 6, 30};
// Monday 2001-06-04 15:00 in minutes of the base clock; a week of minutes.
static const uint32_t WEEK_FIRST_MINUTE = 222660;
// 7 x 24 x 60.
static const uint32_t WEEK_MINUTES = 10080;

// Whole weeks since the first Monday; the division drops the rest. Minute 232739 is still week 0
// and 232740 starts week 1. The clock must not be before WEEK_FIRST_MINUTE, as the difference is
// unsigned.
static uint32_t ConstCharWeek()
{
    return (TimeGetMinutes() - WEEK_FIRST_MINUTE) / WEEK_MINUTES;
}

// Nine entries, so week 10 picks index 1, which is 130.
uint32_t ConstCharWeeklyPickA()
{
    return s_rotationA[ConstCharWeek() % arrsize(s_rotationA)];
}

// Uses the same week number as the first rotation, so both change at the same minute. With 9 and 6
// entries, a pair of picks comes round again after 18 weeks.
uint32_t ConstCharWeeklyPickB()
{
    return s_rotationB[ConstCharWeek() % arrsize(s_rotationB)];
}

//============================================================================
// Small tables
//============================================================================

static const uint32_t s_profChapter[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};

uint32_t ConstCharGetConditionText(unsigned condition)
{
    ASSERT_MSG(condition < arrsize(s_charCondition), "condition < arrsize(s_charCondition)");
    return s_charCondition[condition];
}

uint32_t ConstCharGetDamageText(unsigned damage)
{
    ASSERT_MSG(damage < arrsize(s_charDamage), "damage < arrsize(s_charDamage)");
    return s_charDamage[damage];
}

uint32_t ConstCharGetDamageTextB(unsigned damage)
{
    // The bound is taken from s_charDamage, so the two damage tables must keep the same length.
    ASSERT_MSG(damage < arrsize(s_charDamage), "damage < arrsize(s_charDamage)");
    return s_charDamageB[damage];
}

uint32_t ConstCharGetFactionText(unsigned faction)
{
    ASSERT_MSG(faction < arrsize(s_charFaction), "faction < arrsize(s_charFaction)");
    return s_charFaction[faction];
}

uint32_t ConstCharGetKindText(unsigned kind)
{
    ASSERT_MSG(kind < arrsize(s_charKind), "kind < arrsize(s_charKind)");
    return s_charKind[kind];
}

uint32_t ConstCharGetKindSlayingText(unsigned kind)
{
    ASSERT_MSG(kind < arrsize(s_charKindSlaying), "kind < arrsize(s_charKindSlaying)");
    return s_charKindSlaying[kind];
}

uint32_t ConstCharGetMedalText(unsigned missionMedal)
{
    // The none value has its own check ahead of the range check, so that passing it is reported as
    // such.
    ASSERT_MSG(missionMedal != CHAR_MISSION_MEDAL_NONE, "missionMedal != CHAR_MISSION_MEDAL_NONE");
    ASSERT_MSG(missionMedal < arrsize(s_charMissionMedal),
               "missionMedal < arrsize(s_charMissionMedal)");
    return s_charMissionMedal[missionMedal];
}

uint32_t ConstCharGetProfessionText(unsigned profession)
{
    ASSERT_MSG(profession < arrsize(s_charProfession), "profession < arrsize(s_charProfession)");
    return s_charProfession[profession];
}

uint32_t ConstCharGetProfessionTextB(unsigned profession)
{
    // As with the damage texts, the bound comes from the sibling table and both must stay equally
    // long.
    ASSERT_MSG(profession < arrsize(s_charProfession), "profession < arrsize(s_charProfession)");
    return s_charProfessionB[profession];
}

uint32_t ConstCharGetProfessionAbbrev(unsigned profession)
{
    ASSERT_MSG(profession < arrsize(s_charProfessionAbbrev),
               "profession < arrsize(s_charProfessionAbbrev)");
    return s_charProfessionAbbrev[profession];
}

// Profession 0 is accepted here, unlike in the pickers, and gives 0. Professions 7 and 8 give 2,
// and 9 and 10 give 3.
uint32_t ConstCharGetProfessionChapter(unsigned profession)
{
    ASSERT_MSG(profession < arrsize(s_profChapter), "profession < arrsize(s_profChapter)");
    return s_profChapter[profession];
}

// Maps ids 0 to 7 to the consecutive numbers 28 to 35.
uint32_t ConstCharGetTitleTrack(unsigned id)
{
    ASSERT_MSG(id < 8, "id < 8");
    return 28 + id;
}

bool ConstCharIsNoneKey(uint32_t value)
{
    return value == 0x6E6F6E63 || value == 0x6E6F6E6E;
}

//============================================================================
// Costumes
//============================================================================

uint32_t ConstCostumeGetBody(unsigned set)
{
    // Sets count from 1. For set 0 the unsigned subtraction wraps to the largest value, so one
    // comparison rejects both ends.
    ASSERT_MSG(set - 1 < COSTUME_BODY_COUNT, "set - 1 < COSTUME_BODY_COUNT");
    return s_costumeBody[set - 1];
}

uint32_t ConstCostumeGetBodyPart(unsigned set, unsigned slot, unsigned profession)
{
    ASSERT_MSG(set - 1 < COSTUME_BODY_COUNT, "set - 1 < COSTUME_BODY_COUNT");
    ASSERT_MSG(slot < 4, "slot < 4");
    ASSERT_MSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    // Ten professions per set and four slots per profession: set 1, profession 2, slot 3 reads
    // element (10 + 2) x 4 + 3 = 51. The first groups of the table come before set 1.
    return s_costumeBodyPart[(set * 10 + profession) * 4 + slot];
}

// Returns a set number, not a profession: the lowest set whose slot 3 part for this profession
// equals the key. As sets count from 1, 0 is free to mean no match.
unsigned ConstCostumeGetProfessionA(uint32_t key, unsigned profession)
{
    for (unsigned set = 1; set <= COSTUME_BODY_COUNT; ++set) {
        if (ConstCostumeGetBodyPart(set, 3, profession) == key)
            return set;
    }
    return 0;
}

uint32_t ConstCostumeGetHat(unsigned set)
{
    ASSERT_MSG(set - 1 < COSTUME_HAT_COUNT, "set - 1 < COSTUME_HAT_COUNT");
    return s_costumeHat[set - 1];
}

uint32_t ConstCostumeGetHatPart(unsigned set, unsigned profession)
{
    ASSERT_MSG(set - 1 < COSTUME_HAT_COUNT, "set - 1 < COSTUME_HAT_COUNT");
    ASSERT_MSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    // The same layout as the body parts but without slots: set 2, profession 3 reads element 23.
    return s_costumeHatPart[set * 10 + profession];
}

// The hat counterpart of the body search, with the same meaning of 0.
unsigned ConstCostumeGetProfessionB(uint32_t key, unsigned profession)
{
    for (unsigned set = 1; set <= COSTUME_HAT_COUNT; ++set) {
        if (ConstCostumeGetHatPart(set, profession) == key)
            return set;
    }
    return 0;
}

//============================================================================
// Composite textures
//============================================================================

static const uint32_t s_components[20] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7,
                                          0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
// Indexed by blit id. Ids 3 to 5 have a size of zero, so a caller must not divide by these
// dimensions unchecked.
static const ConstCompositeDims s_dims[MODEL_NUM_TEX_BLITIDS] = {{512, 256}, {512, 512}, {256, 128},
                                                                 {0, 0},     {0, 0},     {0, 0}};
static const uint32_t s_format[MODEL_NUM_TEX_BLITIDS] = {15, 19, 19, 23, 23, 23};

// Returns the first blit of a component and stores how many follow each other from there. The
// pointer leads into a shared static array, so the count is the sole limit for the caller. With a
// count of 0 the pointer must not be read.
const ConstCompositeBlit* ConstCompositeGetBlit(unsigned profession, unsigned sex, unsigned blitId,
                                                unsigned component, unsigned* count)
{
    ASSERT_MSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERT_MSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERT_MSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    ASSERT_MSG(count, "count");
    // Start offsets in ascending order, with one more than there are components so that the last
    // one has an end too. Offsets 40 and 43 mean three blits from element 40.
    const uint32_t* starts = s_compositeBlitStart[profession][sex][blitId];
    *count = starts[component + 1] - starts[component];
    return &s_compositeBlit[starts[component]];
}

// Several types share a component: types 0, 1 and 2 give 8, and types 7, 8 and 9 give 7. The
// mapping therefore cannot be reversed.
uint32_t ConstCompositeGetComponent(unsigned type)
{
    ASSERT_MSG(type < arrsize(s_components), "type < arrsize(s_components)");
    return s_components[type];
}

const ConstCompositeDims* ConstCompositeGetDims(unsigned blitId)
{
    ASSERT_MSG(blitId < arrsize(s_dims), "blitId < arrsize(s_dims)");
    return &s_dims[blitId];
}

uint32_t ConstCompositeGetFormat(unsigned blitId)
{
    ASSERT_MSG(blitId < arrsize(s_format), "blitId < arrsize(s_format)");
    return s_format[blitId];
}

// Slots map to consecutive numbers from 28, so slot 2 gives 30.
uint32_t ConstCharGetMercenaryHero(unsigned slot)
{
    ASSERT_MSG(slot < CHAR_MERCENARY_SLOTS, "slot < CHAR_MERCENARY_SLOTS");
    return 28 + slot;
}
