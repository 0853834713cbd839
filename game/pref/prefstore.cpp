// The preference store: current values, setters with their broadcasts, the
// defaults of each location, and the delayed write of each location.
#include "game/pref/prefint.h"

#include "base/os/win32/ossysinfo.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "game/char/charcli.h"
#include "game/const/programmer/constkey.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"

#include <cmath>

// PrefLoad fills the default keys with one loop over PREF_KEYS entries of the input bindings, so
// both key counts have to stay equal.
static_assert(CONST_INPUT_KEYS == PREF_KEYS, "one key table");

namespace {

// Milliseconds from the first unwritten change to the write, by volatility.
const uint32_t s_delay[] = {3000, 30000};
// Both constants index s_delay: normal changes wait up to 3 seconds, window changes up to 30. Of
// the stores below, only IPrefStoreWindow uses the longer one.
const unsigned VOLATILITY_NORMAL = 0;
const unsigned VOLATILITY_WINDOW = 1;

uint32_t s_prefstoreFlags[PREF_FLAGS];
uint32_t s_enums[PREF_ENUMS]; // choice indexes
char16_t s_prefstoreStrings[PREF_STRINGS][PREF_STRING_CHARS];
uint32_t s_prefstoreValues[PREF_VALUES];
// IPrefStoreValue refreshes the code together with the value. Rows without a mapping proc leave
// their slot unused, and IPrefGetValueCode returns the plain value for them.
uint32_t s_valueCodes[PREF_VALUES]; // stored codes of the mapped rows
PrefWindow s_windows[PREF_WINDOWS];
uint32_t s_keys[PREF_KEYS];
// Filled by PrefLoad before the account defaults are applied, because SetAccountDefaults copies
// the key table from here.
uint32_t s_defaultKeys[PREF_KEYS];
bool s_initialized;

// Flush bookkeeping per location: the delay of the scheduled write (-1:
// none) counted from s_flushScheduled, the time of the first unwritten
// change, and the pending and dirty bits.
uint32_t s_flushDelay[PREF_LOCATION_COUNT];
uint32_t s_flushScheduled[PREF_LOCATION_COUNT];
uint32_t s_firstChange[PREF_LOCATION_COUNT];
// The pending bit says that s_firstChange marks the start of a run of changes; the dirty bit says
// that there is something to write. They can differ: PrefLoad may mark the local location dirty
// with no timer running, and PrefFlush then writes it.
uint32_t s_pendingFlags;
uint32_t s_dirtyFlags;

bool DefaultUploadAccount(unsigned bytes, const void* data)
{
    return GcApiUploadAccountPrefs(bytes, data);
}

void DefaultUploadCharacter(unsigned bytes, const void* data)
{
    CharCliUploadPrefs(bytes, data);
}

const PrefUploadHooks s_defaultHooks = {DefaultUploadAccount, DefaultUploadCharacter};
// Holds the caller's pointer, not a copy, so a hook table must outlive its use here. It is never
// null, since PrefSetUploadHooks turns null into the default table.
const PrefUploadHooks* s_prefstoreHooks = &s_defaultHooks;
PrefFrameProcs s_frameProcs;

// Guards the timer kills, so that a location can be flushed or forgotten, and the test reset can
// run, where no property or event context exists.
bool HasContext()
{
    return PropContextGet() && EventContextGetActive();
}

void CheckInitialized()
{
    ASSERT_MSG(s_initialized, "s_initialized");
}

void Broadcast(uint32_t msgId, uint32_t id, uintptr_t value)
{
    // The payload lives on the stack, so a receiver may read it during the call but must not keep
    // its address. With no broadcast proc set the message is dropped.
    struct
    {
        uint32_t id;
        uintptr_t value;
    } payload = {id, value};
    if (s_frameProcs.broadcast)
        s_frameProcs.broadcast(msgId, &payload, nullptr);
}

void PrefFlushTimer(const EventHdr*, const void* data);

// Writes one location at once if it has unwritten changes. It is reached from the location's timer
// and, for the local profile, from PrefFlush.
void FlushLocation(unsigned location)
{
    ASSERT_MSG(location < PREF_LOCATION_COUNT, "location < PREF_LOCATION_COUNT");
    const uint32_t bit = 1u << location;
    // The timer goes first, even when nothing is dirty, so that an early flush is not followed by
    // the timer it made needless.
    if (HasContext())
        EventTimerKill(PrefFlushTimer, location);
    if (!(s_dirtyFlags & bit))
        return;
    switch (location) {
        case PREF_LOCATION_ACCT: {
            TArray<uint8_t> record;
            PrefWriteRecord(location, &record);
            // Refused while no account record of this log-in has arrived:
            // the change is written with the location's next change.
            if (!s_prefstoreHooks->uploadAccount(record.Count(), record.Ptr()))
                LogMsg(1, "Pref: account preferences not uploaded");
            break;
        }
        case PREF_LOCATION_CHAR: {
            TArray<uint8_t> record;
            PrefWriteRecord(location, &record);
            s_prefstoreHooks->uploadCharacter(record.Count(), record.Ptr());
            break;
        }
        case PREF_LOCATION_LOCAL:
            PrefSaveLocal();
            break;
            DEFAULT_FATAL(location);
    }
    // With the delay at -1 the next PrefScheduleFlush does not count the remainder of this
    // finished write, and with the pending bit clear the next change starts a new run with its
    // full delay.
    s_flushDelay[location] = uint32_t(-1);
    s_dirtyFlags &= ~bit;
    s_pendingFlags &= ~bit;
    s_firstChange[location] = TimeGetMs();
}

// Each location has its own timer, told apart by the param, which is the location number given to
// EventTimerSet.
void PrefFlushTimer(const EventHdr*, const void* data)
{
    const EventTimerData* timer = static_cast<const EventTimerData*>(data);
    if (timer->param < PREF_LOCATION_COUNT)
        FlushLocation(timer->param);
}

// Drops unwritten changes instead of writing them. PrefLoad also needs it to set the delays to -1:
// their static zero would read as a write already due, and the first change would be scheduled
// with no wait.
void ForgetLocation(unsigned location)
{
    ASSERT_MSG(location < arrsize(s_flushDelay), "location < arrsize(s_flushDelay)");
    if (HasContext())
        EventTimerKill(PrefFlushTimer, location);
    s_flushDelay[location] = uint32_t(-1);
    s_flushScheduled[location] = TimeGetMs();
    s_firstChange[location] = TimeGetMs();
    s_pendingFlags &= ~(1u << location);
    s_dirtyFlags &= ~(1u << location);
}

// Searches a row's mapping table by stored code or by value; with duplicates the first match wins.
// The row must have a mapping proc that yields a table with at least one entry.
const PrefMapping* FindMapping(unsigned pref, uint32_t value, bool byCode)
{
    const PrefValueInfo& info = s_valueInfo[pref];
    ASSERT_MSG(info.getMappingProc, "info.getMappingProc");
    const PrefMapping* table = nullptr;
    unsigned tableSize = 0;
    info.getMappingProc(pref, &table, &tableSize);
    ASSERT_MSG(table, "table");
    ASSERT_MSG(tableSize, "tableSize");
    const PrefMapping* mappingTerm = table + tableSize;
    for (const PrefMapping* mappingPtr = table; mappingPtr != mappingTerm; ++mappingPtr) {
        if ((byCode ? mappingPtr->code : mappingPtr->value) == value)
            return mappingPtr;
    }
    // An unknown code falls back to the first entry, so lookups by code always give a result and
    // callers use it without a test. An unknown value gives null, which IPrefStoreValue asserts
    // against.
    return byCode ? table : nullptr;
}

// The value a defaults routine gives a row.
uint32_t ValueDefault(unsigned pref, const PrefHardwareDefaults& hardware)
{
    const PrefValueInfo& info = s_valueInfo[pref];
    switch (info.defaultKind) {
        case PREF_DEFAULT_MAPPED:
            // The default of a mapped row is the value whose code is 0, or the first entry's value
            // if no entry has that code.
            return FindMapping(pref, 0, true)->value;
        case PREF_DEFAULT_LANGUAGE:
            return uint32_t(OsGetDefaultLanguage());
        case PREF_DEFAULT_HARDWARE:
            // Every value row with a hardware default takes the texture level, whichever row it
            // is.
            return hardware.textureLod;
        default:
            return info.defaultValue;
    }
}

void SetFlagDefaults(unsigned location, const PrefHardwareDefaults& hardware)
{
    for (unsigned pref = 0; pref < PREF_FLAGS; ++pref) {
        // Rows marked as having no default are skipped, so they keep their current value even when
        // the account is reset.
        const PrefFlagInfo& info = s_flagInfo[pref];
        if (info.location != location || info.defaultKind == PREF_DEFAULT_NONE)
            continue;
        const int value =
            info.defaultKind == PREF_DEFAULT_HARDWARE ? hardware.postProcess : info.defaultValue;
        // Stored without scheduling, because applying a default must not cause a write. Listeners
        // are still told if the flag changes.
        IPrefStoreFlag(pref, value, false);
    }
}

void SetValueDefaults(unsigned resetLocation, const PrefHardwareDefaults& hardware)
{
    // Rows are picked by resetLocation, a field separate from the location a value is written to.
    // The broadcast is made here because IPrefStoreValue only reports whether the value changed.
    for (unsigned pref = 0; pref < PREF_VALUES; ++pref) {
        if (s_valueInfo[pref].resetLocation == resetLocation &&
            IPrefStoreValue(pref, ValueDefault(pref, hardware), false))
            Broadcast(PREF_MSG_VALUE_CHANGED, pref, s_prefstoreValues[pref]);
    }
}

void SetAccountDefaults()
{
    // Account rows get an all-zero hardware record, so a flag or value row of hardware kind in
    // this location would default to 0.
    const PrefHardwareDefaults none = {};
    for (unsigned pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].resetLocation == PREF_LOCATION_ACCT)
            IPrefStoreString(pref, u"", false);
    }
    SetFlagDefaults(PREF_LOCATION_ACCT, none);
    SetValueDefaults(PREF_LOCATION_ACCT, none);
    // The keys go to the frames too, so that a reset takes effect in input handling and not just
    // in the stored table. Nothing is scheduled.
    IPrefStoreKeys(s_defaultKeys, false, true);
}

void SetCharacterDefaults()
{
    const PrefHardwareDefaults none = {};
    SetFlagDefaults(PREF_LOCATION_CHAR, none);
}

void SetLocalDefaults()
{
    PrefHardwareDefaults hardware = {};
    // An existing graphics device is measured directly; before there is one, the adapter query
    // supplies the figures.
    PrefDetectHardwareDefaults(GrDeviceExists(), &hardware);
    SetFlagDefaults(PREF_LOCATION_LOCAL, hardware);
    for (unsigned pref = 0; pref < PREF_ENUMS; ++pref) {
        const PrefEnumInfo& info = s_enumInfo[pref];
        int32_t value = info.defaultValue;
        if (info.defaultKind == PREF_DEFAULT_HARDWARE) {
            // Only reflections and shadow quality have their own figure; any other enum of
            // hardware kind takes the terrain quality.
            value = pref == PREF_ENUM_REFLECTIONS      ? hardware.reflections
                    : pref == PREF_ENUM_SHADOW_QUALITY ? hardware.shadowQuality
                                                       : hardware.terrainQuality;
        }
        // Enums are stored as positions in the choice list, so the default value has to be
        // searched for. With choices 1, 2, 3 a default of 3 would be stored as index 2; a value
        // not in the list gives index 0.
        unsigned index = 0;
        while (index < info.choiceCount && info.choices[index] != value)
            ++index;
        IPrefStoreEnumIndex(pref, index < info.choiceCount ? index : 0, false);
    }
    SetValueDefaults(PREF_LOCATION_LOCAL, hardware);
}

// The public getters and setters run these checks first. The IPrefStore functions index their
// tables without any check, so their callers must pass a valid row.
void CheckFlag(unsigned pref)
{
    CheckInitialized();
    ASSERT_MSG(pref < PREF_FLAGS, "pref < PREF_FLAGS");
}
void CheckEnum(unsigned pref)
{
    CheckInitialized();
    ASSERT_MSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
}
void CheckString(unsigned pref)
{
    CheckInitialized();
    ASSERT_MSG(pref < PREF_STRINGS, "pref < PREF_STRINGS");
}
void CheckValue(unsigned pref)
{
    CheckInitialized();
    ASSERT_MSG(pref < PREF_VALUES, "pref < PREF_VALUES");
}
void CheckWindow(unsigned pref)
{
    CheckInitialized();
    ASSERT_MSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
}

} // namespace

void PrefSetFrameProcs(const PrefFrameProcs* procs)
{
    // The procs are copied, so the caller's struct may go away afterwards. Null clears them, and
    // later broadcasts and key tables then reach nobody.
    s_frameProcs = procs ? *procs : PrefFrameProcs{};
}

void PrefSetUploadHooks(const PrefUploadHooks* hooks)
{
    s_prefstoreHooks = hooks ? hooks : &s_defaultHooks;
}

// ---------------------------------------------------------------------------
// Scheduling

void PrefScheduleFlush(unsigned location, unsigned volatility)
{
    ASSERT_MSG(location < PREF_LOCATION_COUNT, "location < PREF_LOCATION_COUNT");
    ASSERT_MSG(volatility < arrsize(s_delay), "volatility < arrsize(s_delay)");
    // During event playback a change is neither timed nor marked dirty, so replayed input does not
    // overwrite saved preferences.
    if (EventContextIsPlayback())
        return;
    const uint32_t now = TimeGetMs();
    const uint32_t bit = 1u << location;
    uint32_t elapsed = 0;
    if (!(s_pendingFlags & bit)) {
        s_pendingFlags |= bit;
        s_firstChange[location] = now;
    } else {
        // Unsigned subtraction stays right when the millisecond clock wraps past zero between the
        // two times.
        elapsed = now - s_firstChange[location];
    }
    // The delay counts from the first unwritten change, not from this one. If a window changed at
    // 0 and a flag changes at 5000, the flag's 3000 are already used up, so the wait is 0 and both
    // are written with the next timer run.
    uint32_t wait = s_delay[volatility] > elapsed ? s_delay[volatility] - elapsed : 0;
    // A write already scheduled sooner stays that soon: what is left of its
    // delay counts, so a location is written at most its delay after the
    // first unwritten change however often it changes.
    if (s_flushDelay[location] != uint32_t(-1)) {
        // The opposite case: a flag changed at 0 and a window changes at 1000. The window alone
        // would wait 29000, but 2000 are left of the flag's write, so the wait becomes 2000.
        const uint32_t passed = now - s_flushScheduled[location];
        const uint32_t left = s_flushDelay[location] > passed ? s_flushDelay[location] - passed : 0;
        if (left < wait)
            wait = left;
    }
    // The old timer is removed before the new one is set, so a location has a single timer and is
    // not written twice for one run of changes. The timer takes seconds, so 1500 becomes 1.5.
    EventTimerKill(PrefFlushTimer, location);
    EventTimerSet(float(wait) / 1000.0f, PrefFlushTimer, location);
    s_dirtyFlags |= bit;
    s_flushDelay[location] = wait;
    s_flushScheduled[location] = now;
}

// ---------------------------------------------------------------------------
// Stores

void IPrefStoreFlag(unsigned pref, int value, bool schedule)
{
    // Any nonzero input is stored as 1, so setting 5 over a stored 1 counts as no change: nothing
    // is scheduled or broadcast.
    const uint32_t v = value ? 1 : 0;
    if (s_prefstoreFlags[pref] == v)
        return;
    s_prefstoreFlags[pref] = v;
    // Defaults pass schedule as false, which keeps them from being written back. The broadcast
    // goes out either way, after the store, so a listener that reads the flag sees the new value.
    if (schedule)
        PrefScheduleFlush(s_flagInfo[pref].location, VOLATILITY_NORMAL);
    Broadcast(PREF_MSG_FLAG_CHANGED, pref, v);
}

void IPrefStoreEnumIndex(unsigned pref, unsigned index, bool schedule)
{
    const PrefEnumInfo& info = s_enumInfo[pref];
    // An index from storage beyond the choices gives the row's default.
    if (index >= info.choiceCount) {
        // The default is held as a choice value, so its index is looked up again; index 0 is the
        // last resort if the default is not among the choices.
        index = 0;
        while (index < info.choiceCount && info.choices[index] != info.defaultValue)
            ++index;
        if (index >= info.choiceCount)
            index = 0;
    }
    if (s_enums[pref] == index)
        return;
    s_enums[pref] = index;
    if (schedule)
        PrefScheduleFlush(info.location, VOLATILITY_NORMAL);
    // Listeners receive the choice index here, while PrefGetEnum returns the choice value behind
    // it.
    Broadcast(PREF_MSG_ENUM_CHANGED, pref, index);
}

void IPrefStoreString(unsigned pref, const char16_t* text, bool schedule)
{
    const PrefStringInfo& info = s_stringInfo[pref];
    // Normalized in a local copy first, so that the comparison is between two normalized texts and
    // the stored one stays untouched when they match.
    char16_t normalized[PREF_STRING_CHARS];
    StrCopy(normalized, text, PREF_STRING_CHARS);
    if (info.normalize)
        info.normalize(normalized, PREF_STRING_CHARS);
    // For rows that ignore case, a change of case alone counts as no change, and the old spelling
    // stays. Unlike the other stores, this one sends no broadcast.
    const bool same = (info.flags & PREF_STRING_CASE_SENSITIVE)
                          ? StrCmp(s_prefstoreStrings[pref], normalized) == 0
                          : StrCmpI(s_prefstoreStrings[pref], normalized) == 0;
    if (same)
        return;
    StrCopy(s_prefstoreStrings[pref], normalized, PREF_STRING_CHARS);
    if (schedule)
        PrefScheduleFlush(info.location, VOLATILITY_NORMAL);
}

// Returns whether the stored value changed and leaves the broadcast to the caller: PrefSetValue
// sends one every time, SetValueDefaults only after a change.
bool IPrefStoreValue(unsigned pref, uint32_t value, bool schedule)
{
    const PrefValueInfo& info = s_valueInfo[pref];
    // Clamped before the comparison, so an out-of-range input that clamps to the current value is
    // no change.
    if (info.clampProc)
        value = info.clampProc(pref, value);
    if (value == s_prefstoreValues[pref])
        return false;
    s_prefstoreValues[pref] = value;
    if (info.getMappingProc) {
        // The clamped value must be in the mapping table, or there is no code to store for it.
        const PrefMapping* mapping = FindMapping(pref, value, false);
        ASSERT_MSG(mapping, "mappingPtr != mappingTerm");
        s_valueCodes[pref] = mapping->code;
    }
    if (schedule)
        PrefScheduleFlush(info.location, VOLATILITY_NORMAL);
    return true;
}

void IPrefStoreWindow(unsigned pref, const PrefWindow& window, bool schedule)
{
    // Equality is by rounded coordinates, so a move from 10.2 to 10.4 is dropped and causes no
    // write.
    if (PrefWindowEqual(s_windows[pref], window))
        return;
    s_windows[pref] = window;
    if (schedule)
        PrefScheduleFlush(s_windowInfo[pref].location, VOLATILITY_WINDOW);
    // The message value is the address of the stored record, which a later change overwrites in
    // place.
    Broadcast(PREF_MSG_WINDOW_CHANGED, pref, uintptr_t(&s_windows[pref]));
}

void IPrefStoreKeys(const uint32_t* table, bool schedule, bool toFrames)
{
    bool same = true;
    for (unsigned i = 0; i < PREF_KEYS && same; ++i)
        same = s_keys[i] == table[i];
    if (same)
        return;
    for (unsigned i = 0; i < PREF_KEYS; ++i)
        s_keys[i] = table[i];
    if (schedule)
        PrefScheduleFlush(PREF_LOCATION_ACCT, VOLATILITY_NORMAL);
    // An unchanged table has already returned above and is not sent again. A caller that needs the
    // frames told regardless must call setKeyRemapTable itself, as PrefApplyAccountRecord does.
    if (toFrames && s_frameProcs.setKeyRemapTable)
        s_frameProcs.setKeyRemapTable(PREF_KEYS, s_keys);
}

unsigned IPrefGetEnumIndex(unsigned pref)
{
    return s_enums[pref];
}

uint32_t IPrefGetValueCode(unsigned pref)
{
    return s_valueInfo[pref].getMappingProc ? s_valueCodes[pref] : s_prefstoreValues[pref];
}

// Turns a stored code back into a value. Rows without a mapping use the code as it is; an unknown
// code gives the first entry's value.
uint32_t IPrefMapCode(unsigned pref, uint32_t code)
{
    return s_valueInfo[pref].getMappingProc ? FindMapping(pref, code, true)->value : code;
}

const uint32_t* IPrefGetDefaultKeys()
{
    return s_defaultKeys;
}

// ---------------------------------------------------------------------------
// Getters

int PrefGetFlag(unsigned pref)
{
    CheckFlag(pref);
    return int(s_prefstoreFlags[pref]);
}

int32_t PrefGetEnum(unsigned pref)
{
    CheckEnum(pref);
    return s_enumInfo[pref].choices[s_enums[pref]];
}

// Returns the live buffer, so the text changes under the caller at the next set of this row.
const char16_t* PrefGetString(unsigned pref)
{
    CheckString(pref);
    return s_prefstoreStrings[pref];
}

uint32_t PrefGetValue(unsigned pref)
{
    CheckValue(pref);
    return s_prefstoreValues[pref];
}

void PrefGetWindow(unsigned pref, PrefWindow* window)
{
    CheckWindow(pref);
    *window = s_windows[pref];
}

bool PrefGetWindowVisible(unsigned pref)
{
    CheckWindow(pref);
    return (s_windows[pref].flags & PREF_WINDOW_SHOWN) != 0;
}

bool PrefIsWindowDefault(unsigned pref)
{
    CheckWindow(pref);
    PrefWindow window;
    PrefWindowGetDefault(pref, &window);
    return PrefWindowEqual(window, s_windows[pref]);
}

const uint32_t* PrefGetKeys()
{
    CheckInitialized();
    return s_keys;
}

// Territories 5 and 6 force level 3 whatever the flags say. Otherwise flag 2 gives level 2, flag 3
// gives level 0 and neither gives 1; with both set, flag 2 wins.
unsigned PrefGetChatFilterLevel()
{
    CheckInitialized();
    const unsigned territory = GcApiGetAccountTerritory();
    if (territory == 5 || territory == 6)
        return 3;
    if (s_prefstoreFlags[2])
        return 2;
    if (s_prefstoreFlags[3])
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Setters

void PrefSetFlag(unsigned pref, int value)
{
    CheckFlag(pref);
    IPrefStoreFlag(pref, value, true);
}

void PrefSetEnum(unsigned pref, int32_t choiceValue)
{
    CheckEnum(pref);
    const PrefEnumInfo& info = s_enumInfo[pref];
    unsigned index = 0;
    while (index < info.choiceCount && info.choices[index] != choiceValue)
        ++index;
    // A value that is not among the choices selects index 0, not the row's default. The default is
    // used only for an index out of range.
    IPrefStoreEnumIndex(pref, index < info.choiceCount ? index : 0, true);
}

void PrefSetString(unsigned pref, const char16_t* text)
{
    CheckString(pref);
    ASSERT_MSG(text, "string");
    IPrefStoreString(pref, text, true);
}

void PrefSetValue(unsigned pref, uint32_t value)
{
    CheckValue(pref);
    const PrefValueInfo& info = s_valueInfo[pref];
    // For strict rows an out-of-range value is a programming error, logged and asserted. Other
    // rows are clamped silently by IPrefStoreValue.
    if (info.flags & PREF_VALUE_STRICT) {
        ASSERT_MSG(info.clampProc, "info.clampProc");
        const uint32_t clampedValue = info.clampProc(pref, value);
        if (clampedValue != value) {
            LogMsg(3, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref,
                   value, clampedValue);
            ASSERT_MSG(clampedValue == value, "clampedValue == clientValue");
        }
    }
    IPrefStoreValue(pref, value, true);
    // Sent even when the value did not change, and with the stored value, so listeners see the
    // clamped result.
    Broadcast(PREF_MSG_VALUE_CHANGED, pref, s_prefstoreValues[pref]);
}

void PrefSetWindow(unsigned pref, const PrefWindow& window)
{
    CheckWindow(pref);
    IPrefStoreWindow(pref, window, true);
}

void PrefSetWindowVisible(unsigned pref, bool shown)
{
    CheckWindow(pref);
    // Works on a copy so that IPrefStoreWindow can compare it with the stored record; changing the
    // record directly would make the change invisible to it.
    PrefWindow window = s_windows[pref];
    window.flags = shown ? (window.flags | PREF_WINDOW_SHOWN) : (window.flags & ~PREF_WINDOW_SHOWN);
    IPrefStoreWindow(pref, window, true);
}

void PrefResetWindow(unsigned pref)
{
    CheckWindow(pref);
    PrefWindow window;
    PrefWindowGetDefault(pref, &window);
    IPrefStoreWindow(pref, window, true);
}

void PrefSetKeys(unsigned count, const uint32_t* table)
{
    CheckInitialized();
    // The whole table is replaced at once; there is no way to set part of it.
    ASSERT_MSG(count == PREF_KEYS, "count == KEYS");
    ASSERT(table);
    IPrefStoreKeys(table, true, true);
}

void PrefSetChatFilterLevel(unsigned level)
{
    CheckInitialized();
    // Level 2 sets flag 2, level 0 sets flag 3, and any other level clears both. Level 3 is
    // therefore not stored: it reads back as 1 unless the territory forces it.
    IPrefStoreFlag(2, level == 2, true);
    IPrefStoreFlag(3, level == 0, true);
}

// ---------------------------------------------------------------------------
// Window records

void PrefWindowGetDefault(unsigned pref, PrefWindow* window)
{
    *window = {};
    // Coordinates stay zero from the line above; the row's flag bit 0 decides whether the window
    // starts shown.
    window->flags = PREF_WINDOW_DEFAULT | ((s_windowInfo[pref].flags & 1) ? PREF_WINDOW_SHOWN : 0);
}

bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b)
{
    return a.flags == b.flags && MathRoundToInt(a.first) == MathRoundToInt(b.first) &&
           MathRoundToInt(a.second) == MathRoundToInt(b.second) &&
           MathRoundToInt(a.third) == MathRoundToInt(b.third) &&
           MathRoundToInt(a.fourth) == MathRoundToInt(b.fourth);
}

void PrefWindowFromPosition(unsigned pref, const FramePosition& position, PrefWindow* window)
{
    CheckWindow(pref);
    const uint32_t f = position.flags;
    // The layout bits have other places in the two records: position bits 0, 1, 2, 3, 4 become
    // window bits 1, 2, 5, 4, 3. Position 0x14 gives 0x28, for example. The shown bit is taken
    // from the stored window, as the position does not supply it.
    window->flags = (s_windows[pref].flags & PREF_WINDOW_SHOWN) | ((f & 0x1) << 1) |
                    ((f & 0x2) << 1) | ((f & 0x4) << 3) | ((f & 0x8) << 1) | ((f & 0x10) >> 1);
    window->first = position.left;
    window->second = position.top;
    window->third = position.right;
    window->fourth = position.bottom;
}

void PrefWindowToPosition(const PrefWindow& window, FramePosition* position)
{
    const uint32_t w = window.flags;
    // Exact inverse of the bit moves in PrefWindowFromPosition: window 0x28 gives position 0x14
    // again. The shown bit is not passed on.
    position->flags = ((w >> 1) & 0x1) | ((w >> 1) & 0x2) | ((w >> 3) & 0x4) | ((w >> 1) & 0x8) |
                      ((w << 1) & 0x10);
    position->left = window.first;
    position->top = window.second;
    position->right = window.third;
    position->bottom = window.fourth;
}

// ---------------------------------------------------------------------------
// Hardware defaults

void PrefHardwareDefaultsFrom(uint32_t caps, uint64_t videoMemory, uint32_t vertexLevel,
                              uint32_t pixelLevel, PrefHardwareDefaults* out)
{
    // Rounds bytes to the nearest megabyte by adding half of one, so 31.5 MB counts as 32 and
    // passes the limit for reflections.
    const uint64_t m = (videoMemory + 524288) >> 20;
    // The levels are compared as signed numbers, so one with the top bit set counts as below 1.
    // The terrain test uses the raw values, where any nonzero level is enough.
    const int32_t p = int32_t(pixelLevel);
    const int32_t v = int32_t(vertexLevel);
    const bool hasMaterial = (caps & 0x100) != 0;
    const bool hasShaders = (caps & 0x8000) && (caps & 0x800000);
    // The limits differ at exactly 32 MB: reflections are allowed, while shadows stay at 1 and
    // terrain at most 2. With 64 MB, all three caps bits and both levels at 1, the results are
    // reflections 2, terrain 3, shadows 2, post-processing 1, texture level 0 and shader option 0.
    if (!hasMaterial || m < 32)
        out->reflections = 0;
    else
        out->reflections = p > 1 ? 3 : p == 1 ? 2 : 1;
    if (m > 15 && hasMaterial && (vertexLevel || pixelLevel))
        out->terrainQuality = (m > 32 && (caps & 0x8000)) ? 3 : 2;
    else
        out->terrainQuality = 1;
    out->shadowQuality = (m > 32 && p > 0) ? 2 : 1;
    out->postProcess = (hasShaders && m >= 64 && v > 0) ? 1 : 0;
    out->textureLod = m <= 8 ? 2 : m <= 16 ? 1 : 0;
    out->shaderOption = (hasShaders && v > 1) ? 1 : 0;
}

void PrefDetectHardwareDefaults(bool useDevice, PrefHardwareDefaults* out)
{
    // The adapter query does not report the vertex and pixel levels, so without a device both are
    // taken as 1.
    uint32_t caps = 0, vertexLevel = 1, pixelLevel = 1;
    uint64_t memory = 0;
    if (useDevice && GrDeviceExists()) {
        caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
        vertexLevel = GrDeviceGetMetric(nullptr, GR_METRIC_VERTEX_LEVEL);
        pixelLevel = GrDeviceGetMetric(nullptr, GR_METRIC_PIXEL_LEVEL);
    } else if (!GrDeviceGetAdapterInfo(0, 0, 0, nullptr, &caps, &memory)) {
        // Zeroed again so that a failed query leaves no partial figures. Zero caps and memory give
        // the lowest settings: no reflections, terrain 1, shadows 1 and texture level 2.
        caps = 0;
        memory = 0;
    }
    PrefHardwareDefaultsFrom(caps, memory, vertexLevel, pixelLevel, out);
}

// ---------------------------------------------------------------------------
// Life cycle

void PrefLoad()
{
    if (s_initialized)
        return;
    // Set before the defaults are applied, because their broadcasts may reach listeners that call
    // the getters, and those assert this flag.
    s_initialized = true;
    for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
        ForgetLocation(location);
    for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref)
        PrefWindowGetDefault(pref, &s_windows[pref]);
    const int32_t* bindings = ConstKeyGetDefaultBindings();
    for (unsigned i = 0; i < PREF_KEYS; ++i)
        s_defaultKeys[i] = uint32_t(bindings[i]);
    // The defaults go in before the local profile is read, so that stored settings replace them. A
    // default equal to the zeroed initial state counts as no change and is not broadcast.
    SetAccountDefaults();
    SetCharacterDefaults();
    SetLocalDefaults();
    // Without a stored profile (a fresh archive, or the stored one set
    // aside) the defaults are this computer's unwritten settings: the next
    // flush writes them.
    if (ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL) || !PrefLoadLocal())
        s_dirtyFlags |= 1u << PREF_LOCATION_LOCAL;
}

// Writes only the local profile; account and character changes are left to their timers.
void PrefFlush()
{
    if (!s_initialized || EventContextIsPlayback())
        return;
    if (s_dirtyFlags & (1u << PREF_LOCATION_LOCAL))
        FlushLocation(PREF_LOCATION_LOCAL);
}

void PrefResetAccount()
{
    CheckInitialized();
    // Unwritten account and character changes are dropped before the defaults go in, so a timer
    // still running cannot upload them or the defaults. Local settings are not touched.
    ForgetLocation(PREF_LOCATION_ACCT);
    ForgetLocation(PREF_LOCATION_CHAR);
    for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref) {
        PrefWindow window;
        PrefWindowGetDefault(pref, &window);
        IPrefStoreWindow(pref, window, false);
    }
    SetAccountDefaults();
    SetCharacterDefaults();
}

void PrefApplyAccountRecord(unsigned bytes, const void* data)
{
    CheckInitialized();
    ASSERT_MSG(bytes || !data, "bytes || !data");
    PrefReadRecord(PREF_LOCATION_ACCT, bytes, data);
    // Sent even if the record left the keys unchanged, so the frames have the account's table
    // after every record.
    if (s_frameProcs.setKeyRemapTable)
        s_frameProcs.setKeyRemapTable(PREF_KEYS, s_keys);
}

void PrefApplyCharacterRecord(unsigned bytes, const void* data)
{
    CheckInitialized();
    ASSERT_MSG(bytes || !data, "bytes || !data");
    const unsigned characterWindow = 93;
    // The window is hidden, without scheduling a write, before the record is read, so that
    // whatever the record stores is applied last.
    if (s_windows[characterWindow].flags & PREF_WINDOW_SHOWN) {
        PrefWindow window = s_windows[characterWindow];
        window.flags &= ~PREF_WINDOW_SHOWN;
        IPrefStoreWindow(characterWindow, window, false);
    }
    PrefReadRecord(PREF_LOCATION_CHAR, bytes, data);
}

void PrefResetForTest()
{
    // The delays and default keys are not cleared here: with s_initialized false, the next
    // PrefLoad sets them again.
    for (unsigned location = 0; location < PREF_LOCATION_COUNT && HasContext(); ++location)
        EventTimerKill(PrefFlushTimer, location);
    for (uint32_t& v : s_prefstoreFlags)
        v = 0;
    for (uint32_t& v : s_enums)
        v = 0;
    for (auto& s : s_prefstoreStrings)
        s[0] = 0;
    for (uint32_t& v : s_prefstoreValues)
        v = 0;
    for (uint32_t& v : s_valueCodes)
        v = 0;
    for (uint32_t& v : s_keys)
        v = 0;
    for (PrefWindow& w : s_windows)
        w = {};
    s_pendingFlags = s_dirtyFlags = 0;
    s_prefstoreHooks = &s_defaultHooks;
    s_initialized = false;
}
