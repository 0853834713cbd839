// The district selector: a drop list that names the district the player is
// in and offers the other districts of the same territory and language, the
// player's other languages, an international (or home) district and an
// entry that opens a dialog of region, language and district number. With
// the travel style a choice asks for confirmation and then broadcasts a
// travel request; without it the choice goes to the parent as a
// notification. How many districts each language of a map has comes from the
// district counts, which the selector refreshes before it opens its lists.
#pragma once

#include "engine/frame/frame.h"
#include "game/const/const.h"

#include <cstdint>

// A map instance: {mission, territory, language, instance}.
struct District
{
    uint32_t mission;  // DISTRICT_MISSION_NONE: none
    int32_t territory; // 0 to 6, DISTRICT_TERRITORY_INTERNATIONAL, or DISTRICT_TERRITORY_NONE
    uint32_t language; // DISTRICT_LANGUAGE_NONE: none
    uint32_t instance; // 0: any district; DISTRICT_INSTANCE_NONE: none

    bool operator==(const District& other) const = default;
};

const uint32_t DISTRICT_MISSION_NONE = CONST_MAP_NONE;
const int32_t DISTRICT_TERRITORY_NONE = 7;
const int32_t DISTRICT_TERRITORY_INTERNATIONAL = -2;
const uint32_t DISTRICT_LANGUAGE_NONE = 18;
const uint32_t DISTRICT_INSTANCE_NONE = 0xFFFFFFFF;
const District DISTRICT_NONE = {DISTRICT_MISSION_NONE, DISTRICT_TERRITORY_NONE,
                                DISTRICT_LANGUAGE_NONE, DISTRICT_INSTANCE_NONE};

// Regions group territories for display.
const unsigned DISTRICT_REGIONS = 6; // none
const unsigned DISTRICT_REGION_INTERNATIONAL = 5;

// Kinds of the drop list's entries; an entry's value holds the territory in
// bits 24 to 31, the language in 16 to 23, the kind in 12 to 15 and the
// district number in 0 to 11.
enum : unsigned
{
    DISTRICT_ENTRY_ANY = 0,
    DISTRICT_ENTRY_MORE = 2,
    DISTRICT_ENTRY_INSTANCE = 3,
};
const uint32_t DISTRICT_ENTRY_MORE_VALUE = 0x07122000;
uint32_t UiCtlDistrictEntryValue(int32_t territory, uint32_t language, unsigned kind,
                                 uint32_t number);

// Styles of the control.
const uint32_t UI_CTL_DISTRICT_STYLE_FILL_WIDTH = 0x1000;
const uint32_t UI_CTL_DISTRICT_STYLE_TRAVEL = 0x2000;

// Children of the control.
const uint32_t UI_CTL_DISTRICT_CHILD_LIST = 0;
const uint32_t UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG = 1;
const uint32_t UI_CTL_DISTRICT_CHILD_CONFIRM = 2;

// The control's messages; msg: const District*.
const uint32_t UI_CTL_DISTRICT_MSG_SET = 70;
// Notification to the parent (without the travel style); param: const District*.
const uint32_t UI_CTL_DISTRICT_NOTIFY_CHOSEN = 6;
// Broadcast with the travel style; msg: District*. The UI state starts the
// travel; the wait for it ends with the UI's UI_MSG_TRAVEL_CANCELLED or the
// party client's PARTY_UI_MSG_REQUEST_STATUS and PARTY_UI_MSG_GAME_STATE.
const uint32_t UI_MSG_DISTRICT_TRAVEL = 0x1000017a;

// The selection dialog.
const uint32_t UI_CTL_DISTRICT_DLG_STYLE_TRAVEL = 0x1000;
enum : uint32_t
{
    UI_CTL_DISTRICT_DLG_CHILD_OK = 0,
    UI_CTL_DISTRICT_DLG_CHILD_CANCEL = 1,
    UI_CTL_DISTRICT_DLG_CHILD_INSTANCES = 2,
    UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES = 3,
    UI_CTL_DISTRICT_DLG_CHILD_REGIONS = 4,
};
// Message 70 sets the dialog's district (msg: const District*).
const uint32_t UI_CTL_DISTRICT_DLG_MSG_SET = 70;
// Notifications to the control; param: const District* (none for cancel).
const uint32_t UI_CTL_DISTRICT_DLG_NOTIFY_OK = 70;
const uint32_t UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL = 71;
const uint32_t UI_CTL_DISTRICT_DLG_NOTIFY_SELECTION = 72;

int32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDistrictDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);

// What the selector reads of the rest of the client. The controls sit below
// the client modules: the UI installs the client's queries
// (UiCtlDistrictUseClient), tests and tools install their own. Without an
// installation there are no counts, no compatible territory and no district.
struct UiCtlDistrictEnv
{
    // The district counts (statuses: 0 none, 1 fresh, 2 stale).
    unsigned (*countsStatus)(uint32_t mission, int32_t territory);
    uint32_t (*countsGet)(uint32_t mission, int32_t territory, unsigned language);
    void (*countsRequest)(uint32_t mission, int32_t territory);
    // The territory rules.
    bool (*territoryCompatible)(unsigned a, int32_t b);
    const unsigned* (*territoryLanguages)(int32_t territory, unsigned* count);
    unsigned (*districtLanguage)(int32_t territory, unsigned language);
    // The account's home territory.
    unsigned (*accountTerritory)();
    // The district the player is in: the mission client's map, district
    // language and district with the log-in's current territory.
    District (*playerDistrict)();
    uint32_t (*prefValue)(unsigned id);
    // The primary UI language.
    unsigned (*uiLanguage)();
    // The text id of a language's name.
    uint32_t (*languageNameText)(unsigned language);
};
// Copies the queries (null: none).
void UiCtlDistrictSetEnv(const UiCtlDistrictEnv* env);
const UiCtlDistrictEnv& UiCtlDistrictGetEnv();
// The client's own queries (installed by the UI; linked with the UI root).
UiCtlDistrictEnv UiCtlDistrictClientEnv();
void UiCtlDistrictUseClient();

// The text ids the selector shows.
const uint32_t UI_CTL_DISTRICT_TEXT_ENTRY = 68159; // {10 place, 11 district}
const uint32_t UI_CTL_DISTRICT_TEXT_ANY = 68155;
const uint32_t UI_CTL_DISTRICT_TEXT_NUMBER = 68157; // {1 number}
const uint32_t UI_CTL_DISTRICT_TEXT_PLACE = 68160;  // {10 region, 11 language}
const uint32_t UI_CTL_DISTRICT_TEXT_MORE = 68165;
const uint32_t UI_CTL_DISTRICT_TEXT_CONFIRM = 1144;

// The region of a territory and the text id of a region's name;
// DISTRICT_REGIONS and 0 (logged) outside the tables.
unsigned UiCtlDistrictRegionOf(int32_t territory);
uint32_t UiCtlDistrictRegionNameText(unsigned region);
// The coded name of a territory and language (thread text buffer).
const char16_t* UiCtlDistrictRegionLanguageText(int32_t territory, uint32_t language);
