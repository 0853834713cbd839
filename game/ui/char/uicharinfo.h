// Two children of the character-select page: the info panel ("Info") that
// lists the selected character's name, professions, PvE or PvP kind,
// campaign, level and location; and the selector ("Selector"), the card
// picker with one card per slot, each over the art of the region where the
// character stands, with the character's portrait drawn into a small
// render target while the card is on screen.
#pragma once

#include "engine/frame/frame.h"
#include "game/net/cli/gcapi.h"

#include <cstdint>

// Info panel messages; each getter's out is a uint32_t or int32_t.
enum : uint32_t
{
    UI_CHARINFO_MSG_GET_CHAPTER = 70,
    UI_CHARINFO_MSG_GET_PVP = 71,
    UI_CHARINFO_MSG_GET_PRIMARY = 72,
    UI_CHARINFO_MSG_GET_SECONDARY = 73,
    UI_CHARINFO_MSG_GET_VALID = 74,
    UI_CHARINFO_MSG_SHOW = 75, // msg: const char16_t* name
};

// Info panel lines (child codes).
enum : uint32_t
{
    UI_CHARINFO_CAMPAIGN = 0,
    UI_CHARINFO_LEVEL = 1,
    UI_CHARINFO_LOCATION = 2,
    UI_CHARINFO_NAME = 3,
    UI_CHARINFO_PROFESSIONS = 4,
    UI_CHARINFO_INVALID = 5,
    UI_CHARINFO_KIND = 6,
};

// Info flags.
const uint32_t UI_CHARINFO_FLAG_PVP = 0x1;
const uint32_t UI_CHARINFO_FLAG_VALID = 0x2;
const uint32_t UI_CHARINFO_FLAG_14 = 0x4;

// The panel's background art, and the procedure the page adds to put it
// behind the panel.
const uint32_t UI_CHARINFO_ART_BACKGROUND = 296984;
int32_t UiCharInfoBackgroundProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The create parameter: the name (or null).
int32_t UiCharInfoProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Selector messages.
enum : uint32_t
{
    UI_CHARSELECTOR_MSG_ADD = 70,    // msg: const UiPregameSlotRec* (null record: empty slot)
    UI_CHARSELECTOR_MSG_CLEAR = 71,  //
    UI_CHARSELECTOR_MSG_SELECT = 72, // msg: const char16_t* name or null
    UI_CHARSELECTOR_MSG_GET_SELECTED = 73, // out: int32_t
    UI_CHARSELECTOR_MSG_REMOVE = 74,       // msg: const char16_t* name
    UI_CHARSELECTOR_MSG_RENAME = 75,       // msg: const UiPregameRenameRec*
};
// Notification 7: data: const UiCharSelectorNotify*.
const uint32_t UI_CHARSELECTOR_NOTIFY_SELECT = 7;
struct UiCharSelectorNotify
{
    const char16_t* name; // null: an empty slot
    uint32_t doubleClick;
    int32_t index;
};

// Art of the cards.
const uint32_t UI_CHARSELECTOR_ART_CARD = 164398;
const uint32_t UI_CHARSELECTOR_ART_STRIP = 200570;
const unsigned UI_CHARSELECTOR_REGIONS = 27;
// The card backgrounds by region (the map's region in the mission table).
inline constexpr uint32_t UI_CHARSELECTOR_REGION_ART[UI_CHARSELECTOR_REGIONS] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,
};
// The region background of a summary (region 7 when it does not decode).
uint32_t UiCharSelectorRegionArt(const GcCharacter& character);
const unsigned UI_CHARSELECTOR_PORTRAITS = 8;
const unsigned UI_CHARSELECTOR_PORTRAIT_SIZE = 128;

int32_t UiCharSelectorProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The selector's state, for its tests and tools.
struct UiCharSelectorInfo
{
    unsigned cards;       // slots
    unsigned characters;  // slots with a card object
    bool portraits;       // render targets exist
    unsigned ringIndex;   // the next portrait target
    unsigned portraitsDrawn;
};
bool UiCharSelectorGetInfo(uint32_t frameId, UiCharSelectorInfo* info);
