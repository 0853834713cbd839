// The preference definitions: one row per preference id with its name,
// storage key, location, range and default.
#include "game/pref/prefint.h"

#include "base/os/win32/ossysinfo.h"
#include "game/lang/lang.h"
#include "game/ui/ui.h"

namespace {

// The largest uint32_t, used as the maximum of value rows without an upper limit. In rows checked
// by PrefClampRange, such as ScreenSizeX with 640 to ANY_MAX, the test against the maximum can
// then never fail and only the minimum counts.
const uint32_t ANY_MAX = 0xffffffffu;

// Accepts every number, for value rows such as ChatState, Refresh or SealedSeed. The unnamed first
// parameter is the preference id, which is not needed here; it gives the function the same
// signature as PrefClampRange, so that both fit the same table column. The rows that use it list 0
// and ANY_MAX, so their range columns agree with what it does.
uint32_t ClampAny(unsigned, uint32_t value)
{
    return value;
}

// A number other than 17 outside 0..10 becomes the user's language; one the
// language tables refuse as a text language becomes 0. An audio language
// the tables refuse becomes the user's language, or 0.
uint32_t ClampLanguage(unsigned, uint32_t value)
{
    // The value is unsigned, so a stored -1 reads as 4294967295 and counts as above 10; no test
    // against 0 is needed. 10 passes unchanged, 11 is replaced by the system's language, and 17
    // skips the replacement but still has to pass the next check.
    if (value != 17 && value > 10)
        value = uint32_t(OsGetDefaultLanguage());
    // This test comes second so that it also covers the language taken from the system, which the
    // range test has not looked at. A refused number within 0 to 10 goes straight to 0 and does
    // not try the system's language. The outcome is therefore a language the tables accept, or 0.
    if (!LangIsValidPrimary(value))
        value = 0;
    return value;
}

// The audio counterpart of ClampLanguage, used by the LanguageAudio row. It has no range test of
// its own and no special case for 17: the number goes as it is to LangResolve, whose result is the
// clamped value. Both language rows leave their minimum and maximum at 0, since neither function
// reads them.
uint32_t ClampAudioLanguage(unsigned, uint32_t value)
{
    return LangResolve(value);
}

// The permitted values of the enumeration rows. s_enumInfo holds a pointer to one of these arrays
// with the number of entries beside it, because the pointer does not carry the length; a longer
// array needs its count changed in each row that uses it. In the three plain lists a value equals
// its position, so position 2 holds 2. Rows share lists: s_choices4 serves Reflections,
// ShaderQuality and FpsLimit, so an edit there reaches all three.
const int32_t s_choices3[] = {0, 1, 2};
const int32_t s_choices4[] = {0, 1, 2, 3};
const int32_t s_choices5[] = {0, 1, 2, 3, 4};
// Here value and position differ by one: position 0 holds -1 and position 3 holds 2. Code that
// mixes up the two would work with the other lists and go wrong with UiScale. The negative entry
// needs a signed type, and int32_t is also what PrefGetEnum and PrefSetEnum use.
const int32_t s_choicesUiScale[] = {-1, 0, 1, 2};

// Short names for the locations, used in the enumeration, string and value tables; the flag and
// window tables spell the constants out. The three locations of pref.h have the numbers 0 to 2 and
// so fit a uint8_t.
const uint8_t ACCT = PREF_LOCATION_ACCT;
const uint8_t CHAR = PREF_LOCATION_CHAR;
const uint8_t LOCAL = PREF_LOCATION_LOCAL;
// Not one of the three locations of pref.h. In the tables below it stands only in the second
// location column, in the Email, SecurityCharacterName and Vote rows; the first location column of
// those rows still names a real location.
const uint8_t NONE = PREF_LOCATION_NONE;
// Marks value rows for which PrefSetValue treats a number out of range as fatal, so callers must
// check theirs first: 100 is accepted for VolMusic, 101 is not. Rows without it, such as
// ScreenSizeX, have 0 in that column.
const uint32_t STRICT = PREF_VALUE_STRICT;

} // namespace

// Range check for the value rows that name it. The id picks the row whose minimum and maximum
// apply, which lets one function serve rows with different limits. The id is not checked here, so
// it must be below PREF_VALUES. A row with 0 in both range columns, such as Language or
// AutoTournPartySort, must not be given this function, since every number would become 0.
uint32_t PrefClampRange(unsigned pref, uint32_t value)
{
    // The table is defined further down and its rows point back to this function, so its
    // declaration has to come from the headers included above.
    const PrefValueInfo& info = s_valueInfo[pref];
    // A number out of range becomes the minimum, not the nearest limit and not the row's default.
    // CameraFov runs from 50 to 100 with default 75, and 120 gives 50; InventoryBag runs from 0 to
    // 5 with default 1, and 6 gives 0. Both limits are themselves accepted. The comparison is
    // unsigned, so -1 for WindowPosX arrives as 4294967295, exceeds 2147483647 and gives 0.
    return value < info.minimum || value > info.maximum ? info.minimum : value;
}

// The position of a row is the preference id, so rows must not be moved or removed:
// PREF_FLAG_WINDOWED is 46 and means the row marked 46. The second column is the storage key,
// independent of the position (Windowed has key 2). No key occurs twice, and 8 numbers between 1
// and 102 are unused. A name appears exactly in the local rows; account and character rows have
// null there. Rows of kind PREF_DEFAULT_NONE have 0 as default. With a row too few, the compiler
// would fill the end with zeros without complaint.
const PrefFlagInfo s_flagInfo[PREF_FLAGS] = {
    {nullptr, 72, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 0
    {nullptr, 73, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 1
    {nullptr, 17, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 2
    {nullptr, 16, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 3
    {nullptr, 31, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 4
    {nullptr, 35, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 5
    {nullptr, 18, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 6
    {nullptr, 19, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 7
    {nullptr, 20, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 8
    {nullptr, 21, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 9
    {nullptr, 22, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 10
    {nullptr, 36, PREF_LOCATION_CHAR, PREF_DEFAULT_PLAIN, 1},                         // 11
    {nullptr, 58, PREF_LOCATION_CHAR, PREF_DEFAULT_PLAIN, 1},                         // 12
    {nullptr, 10, PREF_LOCATION_CHAR, PREF_DEFAULT_PLAIN, 1},                         // 13
    {nullptr, 11, PREF_LOCATION_CHAR, PREF_DEFAULT_PLAIN, 1},                         // 14
    {nullptr, 12, PREF_LOCATION_CHAR, PREF_DEFAULT_PLAIN, 1},                         // 15
    {nullptr, 13, PREF_LOCATION_CHAR, PREF_DEFAULT_PLAIN, 1},                         // 16
    {nullptr, 48, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 17
    {nullptr, 76, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 18
    {u"LanguageAudioMatchText", 49, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},      // 19
    {u"AutoHideUi", 40, PREF_LOCATION_LOCAL, PREF_DEFAULT_NONE, 0},                   // 20
    {nullptr, 9, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                          // 21
    {nullptr, 5, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                          // 22
    {nullptr, 3, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                          // 23
    {nullptr, 47, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 24
    {nullptr, 38, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 25
    {nullptr, 37, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 26
    {nullptr, 63, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 27
    {nullptr, 64, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 28
    {nullptr, 65, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 29
    {nullptr, 66, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 30
    {nullptr, 67, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 31
    {nullptr, 68, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 32
    {nullptr, 69, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 33
    {nullptr, 70, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 34
    {nullptr, 71, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 35
    {nullptr, 30, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 36
    {nullptr, 79, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 37
    {nullptr, 53, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 38
    {nullptr, 54, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 39
    {nullptr, 55, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 40
    {nullptr, 56, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 41
    {nullptr, 57, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 42
    {nullptr, 52, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 43
    {u"PostProcess", 1, PREF_LOCATION_LOCAL, PREF_DEFAULT_HARDWARE, 0},               // 44
    {u"EmailAddress", 15, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},                // 45
    {u"Windowed", 2, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},                     // 46
    {nullptr, 4, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                          // 47
    {nullptr, 6, PREF_LOCATION_CHAR, PREF_DEFAULT_PLAIN, 1},                          // 48
    {nullptr, 7, PREF_LOCATION_CHAR, PREF_DEFAULT_PLAIN, 0},                          // 49
    {nullptr, 77, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 50
    {nullptr, 43, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 51
    {nullptr, 42, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 52
    {nullptr, 50, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 53
    {u"SoundEax", 34, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 0},                    // 54
    {u"SoundGlobalFocus", 39, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 0},            // 55
    {u"SoundHardware3d", 33, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 0},             // 56
    {nullptr, 60, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 57
    {nullptr, 75, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 58
    {nullptr, 14, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 59
    {nullptr, 78, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 60
    {nullptr, 25, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 61
    {nullptr, 26, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 62
    {nullptr, 27, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 63
    {nullptr, 28, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 64
    {u"VerticalSync", 29, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},                // 65
    {nullptr, 8, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                          // 66
    {u"WarnOnUrlLaunchGeneric", 61, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},      // 67
    {u"WarnOnUrlLaunchWiki", 62, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},         // 68
    {nullptr, 41, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                          // 69
    {nullptr, 74, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 70
    {u"MarketplaceDelistWarning", 80, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},    // 71
    {u"MarketplaceOverdraftWarning", 81, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1}, // 72
    {u"SealedC0", 82, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},                    // 73
    {u"SealedC1", 83, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},                    // 74
    {u"SealedC2", 84, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},                    // 75
    {u"SealedC3", 85, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},                    // 76
    {u"SealedC4", 86, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 1},                    // 77
    {u"SoundOptimizeStereo", 87, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 0},         // 78
    {nullptr, 88, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 1},                         // 79
    {u"PortalAuth", 89, PREF_LOCATION_LOCAL, PREF_DEFAULT_NONE, 0},                   // 80
    {u"DisablePortal", 90, PREF_LOCATION_LOCAL, PREF_DEFAULT_NONE, 0},                // 81
    {u"PlayerResolution", 91, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 0},            // 82
    {u"WindowedFullscreen", 92, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 0},          // 83
    {u"NoLod", 93, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 0},                       // 84
    {nullptr, 94, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 85
    {nullptr, 95, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 86
    {nullptr, 96, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 87
    {nullptr, 97, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 88
    {nullptr, 98, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 89
    {nullptr, 99, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                         // 90
    {nullptr, 100, PREF_LOCATION_ACCT, PREF_DEFAULT_PLAIN, 0},                        // 91
    {nullptr, 101, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE, 0},                         // 92
    {u"EnableGamepad", 102, PREF_LOCATION_LOCAL, PREF_DEFAULT_PLAIN, 0},              // 93
};

// After the name come the number of choices, the choice list, the storage key, the location, the
// kind of default and the default. The count must match the list beside it, as 5 does with
// s_choices5; a larger one would lead readers past the array. Keys are separate for each table:
// key 1 is TerrainQuality here and PostProcess among the flags. Reflections, ShadowQuality and
// TerrainQuality are marked for hardware defaults and have matching fields in
// PrefHardwareDefaults, while ShaderQuality has the plain default 3.
const PrefEnumInfo s_enumInfo[PREF_ENUMS] = {
    {u"CharSortOrder", 3, s_choices3, 7, LOCAL, PREF_DEFAULT_PLAIN, 0},
    {u"MultiSample", 5, s_choices5, 3, LOCAL, PREF_DEFAULT_PLAIN, 0},
    {u"Reflections", 4, s_choices4, 0, LOCAL, PREF_DEFAULT_HARDWARE, 0},
    {u"ShaderQuality", 4, s_choices4, 6, LOCAL, PREF_DEFAULT_PLAIN, 3},
    {u"ShadowQuality", 5, s_choices5, 2, LOCAL, PREF_DEFAULT_HARDWARE, 0},
    {u"TerrainQuality", 5, s_choices5, 1, LOCAL, PREF_DEFAULT_HARDWARE, 0},
    {u"UiScale", 4, s_choicesUiScale, 5, LOCAL, PREF_DEFAULT_PLAIN, 0},
    {u"FpsLimit", 4, s_choices4, 8, LOCAL, PREF_DEFAULT_PLAIN, 0},
};

// Rows follow the PREF_STRING ids 0 to 2, and in this table the storage key in the fourth column
// equals the id. Only SlotOrder is kept with the account; the other two stay on this computer.
// Email is the one row without PREF_STRING_CASE_SENSITIVE. The third column is null in all three
// rows, so code that reads it must expect null. PREF_STRING_CHARS includes the terminator, which
// leaves 255 characters for the text.
const PrefStringInfo s_stringInfo[PREF_STRINGS] = {
    {u"Email", 0, nullptr, 0, LOCAL, NONE},
    {u"SlotOrder", PREF_STRING_CASE_SENSITIVE, nullptr, 1, ACCT, ACCT},
    {u"SecurityCharacterName", PREF_STRING_CASE_SENSITIVE, nullptr, 2, LOCAL, NONE},
};

// clang-format off
const PrefValueInfo s_valueInfo[PREF_VALUES] = {
    {u"AutoTournPartySort", 0, 27, ACCT, nullptr, UiPrefGetMapping, 0, 0, PREF_DEFAULT_MAPPED, ACCT, 0},
    {u"ChatState", 0, 16, LOCAL, ClampAny, nullptr, 0, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"ChatTab", 0, 14, LOCAL, ClampAny, nullptr, 0, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"DistrictLastVisitedLanguage", 0, 29, ACCT, nullptr, nullptr, 0, 0, PREF_DEFAULT_PLAIN, LOCAL, 18},
    {u"DistrictLastVisitedLanguage", 0, 30, ACCT, nullptr, nullptr, 0, 0, PREF_DEFAULT_PLAIN, LOCAL, 7},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, ACCT, nullptr, nullptr, 0, 0, PREF_DEFAULT_PLAIN, LOCAL, 18},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, ACCT, nullptr, nullptr, 0, 0, PREF_DEFAULT_PLAIN, LOCAL, 7},
    {u"FloaterScale", STRICT, 21, LOCAL, PrefClampRange, nullptr, 0, 100, PREF_DEFAULT_PLAIN, LOCAL, 50},
    {u"FullscreenGamma", 0, 15, LOCAL, PrefClampRange, nullptr, 0, 229376, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"InventoryBag", STRICT, 12, LOCAL, PrefClampRange, nullptr, 0, 5, PREF_DEFAULT_PLAIN, LOCAL, 1},
    {u"Language", STRICT, 0, LOCAL, ClampLanguage, nullptr, 0, 0, PREF_DEFAULT_LANGUAGE, LOCAL, 0},
    {u"LanguageAudio", STRICT, 20, LOCAL, ClampAudioLanguage, nullptr, 0, 0, PREF_DEFAULT_LANGUAGE, LOCAL, 0},
    {u"LastDevice", STRICT, 13, LOCAL, PrefClampRange, nullptr, 0, 65535, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"Refresh", 0, 1, LOCAL, ClampAny, nullptr, 0, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"ScreenSizeX", 0, 2, LOCAL, PrefClampRange, nullptr, 640, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 1024},
    {u"ScreenSizeY", 0, 3, LOCAL, PrefClampRange, nullptr, 480, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 768},
    {u"SkillListFilterRarity", 0, 24, ACCT, nullptr, UiPrefGetMapping, 0, 0, PREF_DEFAULT_MAPPED, ACCT, 0},
    {u"SkillListSortMethod", 0, 25, ACCT, nullptr, UiPrefGetMapping, 0, 0, PREF_DEFAULT_MAPPED, ACCT, 0},
    {u"SkillListViewMode", 0, 26, ACCT, nullptr, UiPrefGetMapping, 0, 0, PREF_DEFAULT_MAPPED, ACCT, 0},
    {u"SoundQuality", STRICT, 17, LOCAL, PrefClampRange, nullptr, 0, 4, PREF_DEFAULT_PLAIN, LOCAL, 2},
    {u"StorageBagPage", 0, 23, LOCAL, PrefClampRange, nullptr, 0, 14, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"Territory", 0, 22, LOCAL, PrefClampRange, nullptr, 0, 6, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"TextureLod", 0, 4, LOCAL, PrefClampRange, nullptr, 0, 2, PREF_DEFAULT_HARDWARE, LOCAL, 0},
    {u"TexFilterMode", 0, 28, LOCAL, ClampAny, nullptr, 0, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"VolBackground", STRICT, 9, LOCAL, PrefClampRange, nullptr, 0, 100, PREF_DEFAULT_PLAIN, LOCAL, 75},
    {u"VolDialog", STRICT, 18, LOCAL, PrefClampRange, nullptr, 0, 100, PREF_DEFAULT_PLAIN, LOCAL, 75},
    {u"VolEffect", STRICT, 10, LOCAL, PrefClampRange, nullptr, 0, 100, PREF_DEFAULT_PLAIN, LOCAL, 75},
    {u"VolMusic", STRICT, 11, LOCAL, PrefClampRange, nullptr, 0, 100, PREF_DEFAULT_PLAIN, LOCAL, 75},
    {u"VolUi", STRICT, 19, LOCAL, PrefClampRange, nullptr, 0, 100, PREF_DEFAULT_PLAIN, LOCAL, 75},
    {u"Vote", 0, 33, ACCT, ClampAny, nullptr, 0, ANY_MAX, PREF_DEFAULT_NONE, NONE, 0},
    {u"WindowPosX", 0, 5, LOCAL, PrefClampRange, nullptr, 0, 2147483647u, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"WindowPosY", 0, 6, LOCAL, PrefClampRange, nullptr, 0, 2147483647u, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"WindowSizeX", 0, 7, LOCAL, PrefClampRange, nullptr, 20, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 1024},
    {u"WindowSizeY", 0, 8, LOCAL, PrefClampRange, nullptr, 20, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 768},
    {u"SealedSeed", 0, 34, LOCAL, ClampAny, nullptr, 0, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"SealedCount", 0, 35, LOCAL, ClampAny, nullptr, 0, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 0},
    {u"CameraFov", 0, 36, LOCAL, PrefClampRange, nullptr, 50, 100, PREF_DEFAULT_PLAIN, LOCAL, 75},
    {u"CameraRotationSpeed", 0, 37, LOCAL, PrefClampRange, nullptr, 25, 175, PREF_DEFAULT_PLAIN, LOCAL, 100},
    {u"ScreenBorderless", 0, 38, LOCAL, ClampAny, nullptr, 0, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 2},
    {u"VolMaster", STRICT, 39, LOCAL, ClampAny, nullptr, 0, ANY_MAX, PREF_DEFAULT_PLAIN, LOCAL, 100},
    {u"ClockMode", STRICT, 40, ACCT, PrefClampRange, nullptr, 0, 2, PREF_DEFAULT_PLAIN, ACCT, 0},
};
// clang-format on

const PrefWindowInfo s_windowInfo[PREF_WINDOWS] = {
    {49, PREF_LOCATION_ACCT, 1},  // 0
    {50, PREF_LOCATION_ACCT, 1},  // 1
    {55, PREF_LOCATION_ACCT, 1},  // 2
    {44, PREF_LOCATION_ACCT, 1},  // 3
    {3, PREF_LOCATION_ACCT, 1},   // 4
    {58, PREF_LOCATION_ACCT, 1},  // 5
    {103, PREF_LOCATION_ACCT, 1}, // 6
    {0, PREF_LOCATION_ACCT, 1},   // 7
    {77, PREF_LOCATION_ACCT, 1},  // 8
    {78, PREF_LOCATION_ACCT, 1},  // 9
    {7, PREF_LOCATION_ACCT, 1},   // 10
    {82, PREF_LOCATION_ACCT, 1},  // 11
    {5, PREF_LOCATION_ACCT, 1},   // 12
    {48, PREF_LOCATION_ACCT, 1},  // 13
    {56, PREF_LOCATION_ACCT, 1},  // 14
    {76, PREF_LOCATION_ACCT, 1},  // 15
    {54, PREF_LOCATION_ACCT, 1},  // 16
    {53, PREF_LOCATION_ACCT, 1},  // 17
    {57, PREF_LOCATION_ACCT, 1},  // 18
    {59, PREF_LOCATION_ACCT, 1},  // 19
    {10, PREF_LOCATION_ACCT, 1},  // 20
    {6, PREF_LOCATION_ACCT, 1},   // 21
    {60, PREF_LOCATION_ACCT, 1},  // 22
    {4, PREF_LOCATION_ACCT, 1},   // 23
    {45, PREF_LOCATION_ACCT, 1},  // 24
    {61, PREF_LOCATION_ACCT, 1},  // 25
    {29, PREF_LOCATION_ACCT, 1},  // 26
    {62, PREF_LOCATION_ACCT, 1},  // 27
    {11, PREF_LOCATION_ACCT, 1},  // 28
    {13, PREF_LOCATION_ACCT, 1},  // 29
    {12, PREF_LOCATION_ACCT, 1},  // 30
    {8, PREF_LOCATION_ACCT, 1},   // 31
    {63, PREF_LOCATION_ACCT, 1},  // 32
    {9, PREF_LOCATION_ACCT, 1},   // 33
    {1, PREF_LOCATION_ACCT, 1},   // 34
    {14, PREF_LOCATION_ACCT, 1},  // 35
    {15, PREF_LOCATION_ACCT, 1},  // 36
    {28, PREF_LOCATION_ACCT, 1},  // 37
    {18, PREF_LOCATION_ACCT, 1},  // 38
    {19, PREF_LOCATION_ACCT, 1},  // 39
    {20, PREF_LOCATION_ACCT, 1},  // 40
    {90, PREF_LOCATION_ACCT, 1},  // 41
    {21, PREF_LOCATION_ACCT, 1},  // 42
    {22, PREF_LOCATION_ACCT, 1},  // 43
    {23, PREF_LOCATION_ACCT, 1},  // 44
    {47, PREF_LOCATION_ACCT, 1},  // 45
    {24, PREF_LOCATION_ACCT, 1},  // 46
    {25, PREF_LOCATION_ACCT, 1},  // 47
    {80, PREF_LOCATION_ACCT, 1},  // 48
    {26, PREF_LOCATION_ACCT, 1},  // 49
    {27, PREF_LOCATION_ACCT, 1},  // 50
    {68, PREF_LOCATION_ACCT, 0},  // 51
    {69, PREF_LOCATION_ACCT, 0},  // 52
    {70, PREF_LOCATION_ACCT, 0},  // 53
    {31, PREF_LOCATION_ACCT, 0},  // 54
    {17, PREF_LOCATION_ACCT, 0},  // 55
    {39, PREF_LOCATION_ACCT, 0},  // 56
    {81, PREF_LOCATION_ACCT, 0},  // 57
    {32, PREF_LOCATION_ACCT, 0},  // 58
    {33, PREF_LOCATION_ACCT, 0},  // 59
    {93, PREF_LOCATION_ACCT, 0},  // 60
    {89, PREF_LOCATION_ACCT, 0},  // 61
    {34, PREF_LOCATION_ACCT, 0},  // 62
    {42, PREF_LOCATION_ACCT, 0},  // 63
    {35, PREF_LOCATION_ACCT, 0},  // 64
    {46, PREF_LOCATION_ACCT, 0},  // 65
    {36, PREF_LOCATION_ACCT, 0},  // 66
    {91, PREF_LOCATION_ACCT, 0},  // 67
    {51, PREF_LOCATION_ACCT, 0},  // 68
    {65, PREF_LOCATION_ACCT, 0},  // 69
    {66, PREF_LOCATION_LOCAL, 0}, // 70
    {85, PREF_LOCATION_ACCT, 0},  // 71
    {30, PREF_LOCATION_ACCT, 0},  // 72
    {16, PREF_LOCATION_ACCT, 0},  // 73
    {84, PREF_LOCATION_ACCT, 0},  // 74
    {86, PREF_LOCATION_ACCT, 0},  // 75
    {87, PREF_LOCATION_ACCT, 0},  // 76
    {88, PREF_LOCATION_ACCT, 0},  // 77
    {79, PREF_LOCATION_ACCT, 0},  // 78
    {37, PREF_LOCATION_ACCT, 0},  // 79
    {64, PREF_LOCATION_ACCT, 0},  // 80
    {38, PREF_LOCATION_ACCT, 0},  // 81
    {92, PREF_LOCATION_ACCT, 0},  // 82
    {52, PREF_LOCATION_ACCT, 0},  // 83
    {83, PREF_LOCATION_ACCT, 0},  // 84
    {71, PREF_LOCATION_ACCT, 0},  // 85
    {72, PREF_LOCATION_ACCT, 0},  // 86
    {73, PREF_LOCATION_ACCT, 0},  // 87
    {74, PREF_LOCATION_ACCT, 0},  // 88
    {75, PREF_LOCATION_ACCT, 0},  // 89
    {40, PREF_LOCATION_ACCT, 0},  // 90
    {67, PREF_LOCATION_ACCT, 0},  // 91
    {43, PREF_LOCATION_ACCT, 0},  // 92
    {94, PREF_LOCATION_CHAR, 0},  // 93
    {95, PREF_LOCATION_ACCT, 0},  // 94
    {96, PREF_LOCATION_ACCT, 0},  // 95
    {97, PREF_LOCATION_ACCT, 0},  // 96
    {98, PREF_LOCATION_ACCT, 0},  // 97
    {99, PREF_LOCATION_ACCT, 0},  // 98
    {100, PREF_LOCATION_ACCT, 0}, // 99
    {101, PREF_LOCATION_ACCT, 0}, // 100
    {102, PREF_LOCATION_ACCT, 0}, // 101
};
