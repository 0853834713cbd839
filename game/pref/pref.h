// The preference store: every user setting of the client, in five kinds
// (flags, enumerations, strings, numbers, window records) plus the key
// bindings. Each preference lives in one location: the account (kept on the
// log-in server), the character (kept by the game server with the
// character) or this computer (a profile in the content archive). The store
// serves reads to the whole program, tells the UI about changes by frame
// broadcasts and writes each location a few seconds after it changed.
//
// Everything runs on the client's event context; PrefLoad runs once before
// it (start-up). Getters before PrefLoad and ids out of range are fatal.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frame.h" // FramePosition

#include <cstdint>

const unsigned PREF_LOCATION_ACCT = 0;
const unsigned PREF_LOCATION_CHAR = 1;
const unsigned PREF_LOCATION_LOCAL = 2;
const unsigned PREF_LOCATION_COUNT = 3;

const unsigned PREF_FLAGS = 94;
const unsigned PREF_ENUMS = 8;
const unsigned PREF_STRINGS = 3;
const unsigned PREF_VALUES = 41;
const unsigned PREF_WINDOWS = 102;
const unsigned PREF_KEYS = 117;         // entries of the key table
const unsigned PREF_STRING_CHARS = 256; // terminator included

// UI messages broadcast on a change; payload {id, value} (the window
// message: {id, pointer to the record}).
const uint32_t PREF_MSG_ENUM_CHANGED = 0x1000013e;
const uint32_t PREF_MSG_FLAG_CHANGED = 0x1000013f;
const uint32_t PREF_MSG_VALUE_CHANGED = 0x10000140;
const uint32_t PREF_MSG_WINDOW_CHANGED = 0x10000141;

// Named flags.
const unsigned PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19;
const unsigned PREF_FLAG_AUTO_HIDE_UI = 20;
const unsigned PREF_FLAG_POST_PROCESS = 44;
const unsigned PREF_FLAG_EMAIL_ADDRESS = 45;
const unsigned PREF_FLAG_WINDOWED = 46;
const unsigned PREF_FLAG_SOUND_EAX = 54;
const unsigned PREF_FLAG_SOUND_GLOBAL_FOCUS = 55;
const unsigned PREF_FLAG_SOUND_HARDWARE_3D = 56;
const unsigned PREF_FLAG_VERTICAL_SYNC = 65;
const unsigned PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC = 67;
const unsigned PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI = 68;
const unsigned PREF_FLAG_MARKETPLACE_DELIST_WARNING = 71;
const unsigned PREF_FLAG_MARKETPLACE_OVERDRAFT_WARNING = 72;
const unsigned PREF_FLAG_SEALED_C0 = 73;
const unsigned PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78;
const unsigned PREF_FLAG_PORTAL_AUTH = 80;
const unsigned PREF_FLAG_DISABLE_PORTAL = 81;
const unsigned PREF_FLAG_PLAYER_RESOLUTION = 82;
const unsigned PREF_FLAG_WINDOWED_FULLSCREEN = 83;
const unsigned PREF_FLAG_NO_LOD = 84;
const unsigned PREF_FLAG_ENABLE_GAMEPAD = 93;

// Enumerations.
const unsigned PREF_ENUM_CHAR_SORT_ORDER = 0;
const unsigned PREF_ENUM_MULTI_SAMPLE = 1;
const unsigned PREF_ENUM_REFLECTIONS = 2;
const unsigned PREF_ENUM_SHADER_QUALITY = 3;
const unsigned PREF_ENUM_SHADOW_QUALITY = 4;
const unsigned PREF_ENUM_TERRAIN_QUALITY = 5;
const unsigned PREF_ENUM_UI_SCALE = 6;
const unsigned PREF_ENUM_FPS_LIMIT = 7;

// Strings.
const unsigned PREF_STRING_EMAIL = 0;
const unsigned PREF_STRING_SLOT_ORDER = 1;
const unsigned PREF_STRING_SECURITY_CHARACTER_NAME = 2;

// Values.
const unsigned PREF_VALUE_AUTO_TOURN_PARTY_SORT = 0;
const unsigned PREF_VALUE_CHAT_STATE = 1;
const unsigned PREF_VALUE_CHAT_TAB = 2;
const unsigned PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE = 3;
const unsigned PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE2 = 4;
const unsigned PREF_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE = 5;
const unsigned PREF_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE2 = 6;
const unsigned PREF_VALUE_FLOATER_SCALE = 7;
const unsigned PREF_VALUE_FULLSCREEN_GAMMA = 8;
const unsigned PREF_VALUE_INVENTORY_BAG = 9;
const unsigned PREF_VALUE_LANGUAGE = 10;
const unsigned PREF_VALUE_LANGUAGE_AUDIO = 11;
const unsigned PREF_VALUE_LAST_DEVICE = 12;
const unsigned PREF_VALUE_REFRESH = 13;
const unsigned PREF_VALUE_SCREEN_SIZE_X = 14;
const unsigned PREF_VALUE_SCREEN_SIZE_Y = 15;
const unsigned PREF_VALUE_SKILL_LIST_FILTER_RARITY = 16;
const unsigned PREF_VALUE_SKILL_LIST_SORT_METHOD = 17;
const unsigned PREF_VALUE_SKILL_LIST_VIEW_MODE = 18;
const unsigned PREF_VALUE_SOUND_QUALITY = 19;
const unsigned PREF_VALUE_STORAGE_BAG_PAGE = 20;
const unsigned PREF_VALUE_TERRITORY = 21;
const unsigned PREF_VALUE_TEXTURE_LOD = 22;
const unsigned PREF_VALUE_TEX_FILTER_MODE = 23;
const unsigned PREF_VALUE_VOL_BACKGROUND = 24;
const unsigned PREF_VALUE_VOL_DIALOG = 25;
const unsigned PREF_VALUE_VOL_EFFECT = 26;
const unsigned PREF_VALUE_VOL_MUSIC = 27;
const unsigned PREF_VALUE_VOL_UI = 28;
const unsigned PREF_VALUE_VOTE = 29;
const unsigned PREF_VALUE_WINDOW_POS_X = 30;
const unsigned PREF_VALUE_WINDOW_POS_Y = 31;
const unsigned PREF_VALUE_WINDOW_SIZE_X = 32;
const unsigned PREF_VALUE_WINDOW_SIZE_Y = 33;
const unsigned PREF_VALUE_SEALED_SEED = 34;
const unsigned PREF_VALUE_SEALED_COUNT = 35;
const unsigned PREF_VALUE_CAMERA_FOV = 36;
const unsigned PREF_VALUE_CAMERA_ROTATION_SPEED = 37;
const unsigned PREF_VALUE_SCREEN_BORDERLESS = 38;
const unsigned PREF_VALUE_VOL_MASTER = 39;
const unsigned PREF_VALUE_CLOCK_MODE = 40;

// Window records: flags (bit 0 shown, bit 1 set in the default record, bits
// 2 to 5 anchoring) and four placement numbers.
const uint32_t PREF_WINDOW_SHOWN = 0x1;
const uint32_t PREF_WINDOW_DEFAULT = 0x2;
struct PrefWindow
{
    uint32_t flags;
    float first, second, third, fourth;
};

// Mapped values keep {value, stored code} pairs supplied by the UI.
struct PrefMapping
{
    uint32_t value;
    uint32_t code;
};

// Getters.
int PrefGetFlag(unsigned pref);
int32_t PrefGetEnum(unsigned pref);
const char16_t* PrefGetString(unsigned pref);
uint32_t PrefGetValue(unsigned pref);
void PrefGetWindow(unsigned pref, PrefWindow* window);
bool PrefGetWindowVisible(unsigned pref);
bool PrefIsWindowDefault(unsigned pref);
const uint32_t* PrefGetKeys();
// 3 for an account of territory 5 or 6; else 2, 0 or 1 by flags 2 and 3.
unsigned PrefGetChatFilterLevel();

// Setters: no-ops when nothing changes (PrefSetValue broadcasts anyway).
void PrefSetFlag(unsigned pref, int value);
void PrefSetEnum(unsigned pref, int32_t choiceValue);
void PrefSetString(unsigned pref, const char16_t* text);
// A strict row's value must lie in its range (fatal otherwise).
void PrefSetValue(unsigned pref, uint32_t value);
void PrefSetWindow(unsigned pref, const PrefWindow& window);
void PrefSetWindowVisible(unsigned pref, bool shown);
void PrefResetWindow(unsigned pref);
void PrefSetKeys(unsigned count, const uint32_t* table);
void PrefSetChatFilterLevel(unsigned level);

// Window records from and to the frame system's position records.
void PrefWindowFromPosition(unsigned pref, const FramePosition& position, PrefWindow* window);
void PrefWindowToPosition(const PrefWindow& window, FramePosition* position);
// Equal flags, and each number equal once rounded to an integer.
bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b);

// Life cycle.
void PrefLoad();
// Shut-down: writes the local location now when it has unwritten changes.
void PrefFlush();
// Before another account's records: drops the account and character
// locations' unwritten changes and sets their defaults.
void PrefResetAccount();
void PrefApplyAccountRecord(unsigned bytes, const void* data);
void PrefApplyCharacterRecord(unsigned bytes, const void* data);

// Hardware defaults from the default device (or, without one, the adapter).
struct PrefHardwareDefaults
{
    int32_t reflections;
    int32_t terrainQuality;
    int32_t shadowQuality;
    int postProcess;
    uint32_t textureLod;
    int shaderOption; // not used by the load
};
void PrefDetectHardwareDefaults(bool useDevice, PrefHardwareDefaults* out);
// The rules of PrefDetectHardwareDefaults for given figures.
void PrefHardwareDefaultsFrom(uint32_t caps, uint64_t videoMemory, uint32_t vertexLevel,
                              uint32_t pixelLevel, PrefHardwareDefaults* out);

// Record format (account and character locations) and the local profile.
const uint16_t PREF_RECORD_VERSION_ACCT = 8;
const uint16_t PREF_RECORD_VERSION_CHAR = 5;
// The location's record as it would be written now.
void PrefWriteRecord(unsigned location, TArray<uint8_t>* record);
void PrefReadRecord(unsigned location, unsigned bytes, const void* data);
// The local profile: file id 3 of the default archive, section "Prefs".
const uint32_t PREF_LOCAL_FILE_ID = 3;
bool PrefSaveLocal();
// False when no profile is stored.
bool PrefLoadLocal();

// How changes reach the frame system: the broadcast of a UI message and the
// hand-over of a new key table. The UI installs the frame system's
// FrameBroadcastMessage and FrameSetKeyRemapTable when it starts; before
// that no frame exists to hear either (null entries do nothing).
struct PrefFrameProcs
{
    void (*broadcast)(uint32_t msgId, void* msg, void* out);
    void (*setKeyRemapTable)(unsigned count, const uint32_t* table);
};
void PrefSetFrameProcs(const PrefFrameProcs* procs); // null: none

// Tests: forgets everything PrefLoad set up.
void PrefResetForTest();
