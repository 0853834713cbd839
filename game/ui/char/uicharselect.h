// The character-select page of the pre-game scene ("UiCharSelect", child 1
// of the scene): the account's characters as a row of cards, one per slot,
// with the selected character's info panel; play, create, delete, rename,
// sort, the friend status to enter with, account edit and log-out. The
// scene shows the characters themselves; the page tells it what to show
// through its notifications (uipregame.h, UI_SELECT_NOTIFY_*).
#pragma once

#include "engine/frame/frame.h"
#include "game/net/cli/gcapi.h"

#include <cstdint>
#include <string>
#include <vector>

// Children.
enum : uint32_t
{
    UI_CHARSEL_LOGOUT = 6,
    UI_CHARSEL_PLAY = 7,
    UI_CHARSEL_PLAY_NO_CHAR = 8,
    UI_CHARSEL_PURCHASE = 9,
    UI_CHARSEL_CREATE = 10,
    UI_CHARSEL_CREATE_NO_CHAR = 11,
    UI_CHARSEL_DELETE = 12,
    UI_CHARSEL_EDIT_ACCOUNT = 13,
    UI_CHARSEL_INFO = 14,
    UI_CHARSEL_DELETE_DIALOG = 15,
    UI_CHARSEL_RENAME = 16,
    UI_CHARSEL_STATUS_OVERRIDE = 17,
    UI_CHARSEL_RENAME_PAID_DIALOG = 19,
    UI_CHARSEL_RENAME_FORCED_DIALOG = 20,
    UI_CHARSEL_SELECTOR = 21,
    UI_CHARSEL_SLOT_COUNT = 22,
    UI_CHARSEL_SORT = 23,
    UI_CHARSEL_DELETE_WAIT = 24,
    UI_CHARSEL_PLAY_WAIT = 25,
    UI_CHARSEL_ERROR = 26,
};

// Messages of the page besides the scene's (uipregame.h: 70, 72, 73).
const uint32_t UI_CHARSEL_MSG_PLAY_NAME = 71; // msg: const char16_t* name

// Account values.
const uint16_t UI_CHARSEL_VALUE_SLOTS = 1;
const uint16_t UI_CHARSEL_VALUE_PAID_RENAMES = 89;
// Slots beyond the account's bought ones.
const unsigned UI_CHARSEL_FREE_SLOTS = 2;
// One byte of the stored order per slot: no more slots than a byte counts.
const unsigned UI_CHARSEL_MAX_SLOTS = 255;
// Status codes of a character.
const uint32_t UI_CHARSEL_STATUS_PLAYABLE = 0;
const uint32_t UI_CHARSEL_STATUS_RENAME = 107;
// Sort modes (the CharSortOrder preference).
const unsigned UI_CHARSEL_SORT_STORED = 0;
const unsigned UI_CHARSEL_SORT_NAME = 1;
const unsigned UI_CHARSEL_SORT_KIND = 2;

// The error shown for a rename result that names other characters than
// the request.
const uint32_t UI_CHARSEL_RENAME_MISMATCH = 0xFFFF;

// Texts.
const uint32_t UI_CHARSEL_TEXT_SLOT_COUNT = 41843;

// The log-in server's store offer notice: {word, offer flags}.
const uint32_t UI_CHARSEL_NOTIFY_OFFERS = 193;

// One slot of the list: the index into the stored order (-1 not yet
// placed) and the character (an empty name for an empty slot).
struct UiCharSlot
{
    int32_t position;
    GcCharacter character;
};

// The slot count of an account value 1: two more, at most 255.
unsigned UiCharSelectSlotCount(uint32_t accountSlots);
// The listed characters (listing word 0) sorted by name, followed by empty
// slots up to the slot count.
std::vector<UiCharSlot> UiCharSelectBuildList(const std::vector<GcCharacter>& characters,
                                              unsigned slotCount);
// Gives every slot a position from the stored order (one character a
// byte: the 1-based position of the k-th slot in name order); a repeated
// or too large byte makes the order invalid and those slots, like those the
// order does not reach, take the lowest free positions. Returns false when
// the stored order was invalid. Then sorts the slots by position.
bool UiCharSelectApplySlotOrder(std::vector<UiCharSlot>* slots, const std::u16string& order,
                                unsigned slotCount);
// The stored order of a list: one character (position + 1) per slot from
// the start up to the first empty slot.
std::u16string UiCharSelectMakeSlotOrder(const std::vector<UiCharSlot>& slots);
// Sorts a list built by UiCharSelectBuildList by the sort mode; the stored
// order comes from and, when repaired, goes back to the preference.
void UiCharSelectSortSlots(std::vector<UiCharSlot>* slots, unsigned mode, unsigned slotCount);
// Sort mode 2: PvP characters, then the others, each by name, then those
// whose summary is invalid, then empty slots. True when a belongs after b.
bool UiCharSelectCompareKind(const UiCharSlot& a, const UiCharSlot& b);

// Which buttons are shown and enabled.
struct UiCharSelectButtons
{
    bool playShown, createShown;             // "Play", "CharCreate"
    bool playNoCharShown, createNoCharShown; // "PlayNoChar", "CharCreateNoChar"
    bool createEnabled;                      // both create buttons
    bool deleteEnabled, renameEnabled;
    bool accountEnabled; // "EditAcct" and "Logout"
    bool playEnabled;    // both play buttons and "StatusOverride"
};
UiCharSelectButtons UiCharSelectButtonStates(bool enabled, bool selected, unsigned charCount,
                                             unsigned slotCount);

// What play does for the selected character.
enum EUiCharSelectPlay : unsigned
{
    UI_CHARSEL_PLAY_FORCED_RENAME = 0,
    UI_CHARSEL_PLAY_ERROR = 1,
    UI_CHARSEL_PLAY_ENTER = 2,   // the last played character: enter at once
    UI_CHARSEL_PLAY_REQUEST = 3, // ask the log-in server first
};
EUiCharSelectPlay UiCharSelectPlayAction(uint32_t status, bool lastPlayed);

int32_t UiCharSelectProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The page's state, for its tests and tools.
struct UiCharSelectInfo
{
    unsigned charCount;
    unsigned slotCount;
    unsigned sortMode;
    int32_t selectedSlot;
    std::u16string selected;
    std::vector<std::u16string> slots; // names in list order ("" empty)
};
bool UiCharSelectGetInfo(uint32_t frameId, UiCharSelectInfo* info);
