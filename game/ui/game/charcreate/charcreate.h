// The character creation frame, child 3 of "Game": six states (chapter,
// profession, sex, appearance, body and colours, name), the pages of the
// current state, the step indicator and the Back/Next/Create buttons. Create
// asks the game server to make the character, stores the new character's
// place in the account's slot order and asks the log-in server to play it;
// "Game" then travels to the character's first map.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>

class CrContext;

// Pages and children of the creation frame.
enum : uint32_t
{
    CR_PAGE_APPEARANCE = 0,
    CR_PAGE_BODY_SCALE = 1,
    CR_PAGE_CAMERA_HELP = 2,
    CR_PAGE_CHAPTER = 3,
    CR_PAGE_DOLL = 4,
    CR_PAGE_ITEM_COLOR = 5,
    CR_PAGE_NAME = 6,
    CR_PAGE_PROFESSION = 7,
    CR_PAGE_SEX = 8,
    CR_PAGE_STATE = 9,
    CR_PAGE_STATE_CANCEL = 10,
    CR_PAGE_STATE_CREATE = 11,
    CR_PAGE_STATE_NEXT = 12,
    CR_PAGE_STATE_PREV = 13,
    CR_PAGE_STATE_TITLE = 14,
    CR_PAGES = 15,
    CR_CHILD_NET_WAIT = 16,
    CR_CHILD_CREATE_ERROR = 17,
    CR_CHILD_PLAY_ERROR = 18,
};

// The create parameter "Game" gives: {1 for a PvP character else 0, the
// pre-game scene frame}.
struct CharCreateParam
{
    uintptr_t pvp;
    uintptr_t pregame;
};

// Notifications to "Game".
const uint32_t CR_NOTIFY_LOGOUT = 6;
const uint32_t CR_NOTIFY_CANCELLED = 7;
const uint32_t CR_NOTIFY_PLAY = 8; // data: const UiPlayCharacterRec*

// Instance flags (answered to 0x10000167 and 0x10000168).
const uint32_t CR_FLAG_CANCEL_REQUESTED = 0x1;
const uint32_t CR_FLAG_PLAY_WAIT = 0x2;

// A page's notification that advances to the next state.
const uint32_t CR_PAGE_NOTIFY_NEXT = 6;

// The largest summary of a created character the game server may send.
const unsigned NET_CHARACTER_SUMMARY_MAX = 64;

// The procedure of the creation frame, registered as the screen "CharCreate".
int32_t CharCreateProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Registers the creation screen's procedure under its name.
void CharCreateRegister();

// The context of a creation frame (null for another frame), for tests and
// the pages.
CrContext* CharCreateGetContext(uint32_t frameId);

// The account's slot order with the new character inserted: `position` is
// the number of existing characters whose names sort before the new one,
// `count` the number of existing characters; only as many stored characters
// as the stored order holds are copied (character select repairs a short
// order).
std::u16string CharCreateInsertSlotOrder(const std::u16string& stored, unsigned count,
                                         unsigned position, unsigned slotIndex);

// Camera preset of the pre-game scene for a state; `reachedAppearance` once
// state 3 or later was current.
uint32_t CharCreateCameraPreset(uint32_t state, bool reachedAppearance);
