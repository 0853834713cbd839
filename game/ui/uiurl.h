// Small services of the UI that many windows call: web pages by URL id or
// by address (opened by whoever listens to UI_MSG_OPEN_URL: the root frame
// asks the player and hands the address to the browser), wiki addresses,
// interface sounds, skill icon files, territory names, the anchor sides of
// a placed window, the account unlock types and the lower-bound search of
// sorted 32-bit arrays.
#pragma once

#include "engine/frame/frame.h"
#include "engine/sound/sndapi.h"

#include <cstdint>

// Broadcast to open a web page; msg: const UiOpenUrlRec*.
const uint32_t UI_MSG_OPEN_URL = 0x1000017B;

struct UiOpenUrlRec
{
    unsigned urlId;  // the page's URL id, 0 when the address came as text
    const char* url; // the UTF-8 address (http:// or https://); never null
};

// URL ids the UI's screens open (the URL service builds the addresses).
const unsigned UI_URL_NEWS = 8;
const unsigned UI_URL_PASSWORD_RESET = 11;
const unsigned UI_URL_PASSWORD_CHANGE = 12;
const unsigned UI_URL_BLOCKED_REGION = 13;
const unsigned UI_URL_GOLD_BUYING = 14;
const unsigned UI_URL_OPEN_PROXY = 16;
const unsigned UI_URL_SUPPORT = 17;
const unsigned UI_URL_ACCOUNT_CREATE_REGIONAL = 26;
const unsigned UI_URL_ACCOUNT_LOGIN = 37;
const unsigned UI_URL_WEB_STORE = 48;

// The address of the URL id (1 .. URL_ID_COUNT - 1; others are fatal) in
// the current URL language.
void UiOpenUrlById(unsigned urlId);
// Addresses from content: an empty or missing address and any address that
// is not http:// or https:// are logged and dropped.
void UiOpenUrl(const char* url);
void UiOpenUrlW(const char16_t* url);
// True for an address on the wiki ("wiki." in it).
bool UiUrlIsWiki(const char* url);
// True for an address the browser may be given: http:// or https:// with
// a host and without control characters.
bool UiUrlIsWebAddress(const char* url);

// An interface sound; positional sounds play where the listener is.
HSound UiPlaySound(const char16_t* fileName, bool positional);
// The interface sound of an archive file, not positional.
void UiPlaySoundFile(uint32_t fileId);
// The archive files of the common click sounds: of a button or list entry
// pressed (a step, a page, a character), and of a choice picked or toggled
// (an option, a card, a message, a store control).
const uint32_t UI_SOUND_BUTTON = 175328;
const uint32_t UI_SOUND_CHOICE = 175330;

// The skill's icon file; its second icon where the current map asks for
// them (UiSetAlternateIconsFunc) and the skill has one. 0 for an unknown
// skill.
uint32_t UiGetSkillIconFile(unsigned skillId);
// Whether the current map shows the skills' second icons: asked through
// the function the mission client installs (none: never).
typedef bool (*UiAlternateIconsFunc)();
void UiSetAlternateIconsFunc(UiAlternateIconsFunc func);

// The text id of a territory's name (-2 the international districts).
uint32_t UiTerritoryNameTextId(int territory);

// Anchor flags of a window at `pos` of `size` in its parent's client rect:
// FRAME_PLACE_LEFT or FRAME_PLACE_RIGHT for the nearer side (left when
// both are as near), and FRAME_PLACE_BOTTOM or FRAME_PLACE_TOP likewise;
// none on an axis where the centre is nearer than both sides and centring
// is allowed.
uint32_t UiComputeAnchorFlags(FramePoint pos, FramePoint size, const FrameRect& parentClient,
                              bool noCentring);

// Account unlock types and the account features behind them.
const unsigned ACCOUNT_UNLOCK_TYPES = 5;
// The feature whose name is shown for an unlock type (fatal for others).
unsigned UiAccountUnlockGetFeature(unsigned unlockType);
// The features counted for an unlock type: one or two (second 0 for none).
void UiAccountUnlockGetCounted(unsigned unlockType, unsigned features[2]);
// The unlock type of a feature; ACCOUNT_UNLOCK_TYPES for one of none.
unsigned UiAccountUnlockTypeOfFeature(unsigned feature);
// Unused instances of the counted features, summed through the function
// the account client installs (none: 0); non-zero means available.
typedef unsigned (*UiAccountFeatureFunc)(unsigned feature);
void UiSetAccountFeatureFunc(UiAccountFeatureFunc func);
unsigned UiAccountFeatureIsUnlocked(unsigned unlockType);

// The first element of the sorted array not below the value: its index in
// *index (count when there is none); the element when it equals the value,
// else null.
const uint32_t* ArrayU32LowerBound(const uint32_t* array, unsigned count, uint32_t value,
                                   unsigned* index);
