// The preference store's definition tables and the store's inner operations
// shared by the store and the record format.
#pragma once

#include "game/pref/pref.h"

#include <cstdint>

const unsigned PREF_LOCATION_NONE = PREF_LOCATION_COUNT;

// Defaults of the tables: a plain value, none (not set by any defaults
// routine), from the hardware, the user's language, the first mapped value.
enum EPrefDefault : uint8_t
{
    PREF_DEFAULT_PLAIN,
    PREF_DEFAULT_NONE,
    PREF_DEFAULT_HARDWARE,
    PREF_DEFAULT_LANGUAGE,
    PREF_DEFAULT_MAPPED,
};

struct PrefFlagInfo
{
    const char16_t* name; // local rows only
    uint32_t key;
    uint8_t location;
    uint8_t defaultKind;
    uint8_t defaultValue;
};

struct PrefEnumInfo
{
    const char16_t* name;
    unsigned choiceCount;
    const int32_t* choices;
    uint32_t key;
    uint8_t location;
    uint8_t defaultKind;
    int32_t defaultValue; // a choice value
};

const uint32_t PREF_STRING_CASE_SENSITIVE = 0x1;
struct PrefStringInfo
{
    const char16_t* name;
    uint32_t flags;
    void (*normalize)(char16_t* text, unsigned chars); // none in the table
    uint32_t key;
    uint8_t location;
    uint8_t resetLocation; // the defaults routine that empties it, or none
};

const uint32_t PREF_VALUE_STRICT = 0x1;
typedef uint32_t (*PrefClampProc)(unsigned pref, uint32_t value);
typedef bool (*PrefMappingProc)(unsigned pref, const PrefMapping** table, unsigned* count);
struct PrefValueInfo
{
    const char16_t* name;
    uint32_t flags;
    uint32_t key;
    uint8_t location;
    PrefClampProc clampProc;
    PrefMappingProc getMappingProc;
    uint32_t minimum, maximum; // of the range clamp
    uint8_t defaultKind;
    uint8_t resetLocation; // the defaults routine that sets it, or none
    uint32_t defaultValue;
};

struct PrefWindowInfo
{
    uint32_t key;
    uint8_t location;
    uint32_t flags; // bit 0: shown by default
};

extern const PrefFlagInfo s_flagInfo[PREF_FLAGS];
extern const PrefEnumInfo s_enumInfo[PREF_ENUMS];
extern const PrefStringInfo s_stringInfo[PREF_STRINGS];
extern const PrefValueInfo s_valueInfo[PREF_VALUES];
extern const PrefWindowInfo s_windowInfo[PREF_WINDOWS];

// The range clamp: a value outside [minimum, maximum] becomes the minimum.
uint32_t PrefClampRange(unsigned pref, uint32_t value);

// The default record of a window.
void PrefWindowGetDefault(unsigned pref, PrefWindow* window);

// Store operations without scheduling (defaults and record reads); each
// broadcasts as its setter does when the value changes.
void IPrefStoreFlag(unsigned pref, int value, bool schedule);
void IPrefStoreEnumIndex(unsigned pref, unsigned index, bool schedule);
void IPrefStoreString(unsigned pref, const char16_t* text, bool schedule);
// The common value store: clamp, store, remember a mapped row's code; true
// when the value changed.
bool IPrefStoreValue(unsigned pref, uint32_t value, bool schedule);
void IPrefStoreWindow(unsigned pref, const PrefWindow& window, bool schedule);
void IPrefStoreKeys(const uint32_t* table, bool schedule, bool toFrames);
unsigned IPrefGetEnumIndex(unsigned pref);
// The code written for a value row (mapped rows: the stored code).
uint32_t IPrefGetValueCode(unsigned pref);
// A mapped row's value for a stored code (the table's first value when the
// code is unknown).
uint32_t IPrefMapCode(unsigned pref, uint32_t code);
const uint32_t* IPrefGetDefaultKeys();
void PrefScheduleFlush(unsigned location, unsigned volatility);

// The account record's upload to the log-in client and the character
// record's hand-over to the character client; replaceable by tests.
struct PrefUploadHooks
{
    bool (*uploadAccount)(unsigned bytes, const void* data);
    void (*uploadCharacter)(unsigned bytes, const void* data);
};
void PrefSetUploadHooks(const PrefUploadHooks* hooks); // null restores
