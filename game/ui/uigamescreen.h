// The screens that "Game" and "Root" hold are found by name: a screen's
// module registers its procedure under its name when it starts. A name that
// nobody registered gets a stand-in, an empty frame that shows the name, so
// that the road through the screens stays open while a screen is missing.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Screen names.
extern const char16_t* const UI_SCREEN_LOAD;
extern const char16_t* const UI_SCREEN_ACCOUNT_CREATE;
extern const char16_t* const UI_SCREEN_ACCOUNT_EDIT;
extern const char16_t* const UI_SCREEN_CHAR_CREATE;
extern const char16_t* const UI_SCREEN_STORE;
extern const char16_t* const UI_SCREEN_PREGAME;
extern const char16_t* const UI_SCREEN_GAME_VIEW;
extern const char16_t* const UI_SCREEN_SKILL_TEXT_OFFER;
extern const char16_t* const UI_SCREEN_NET_WAIT;
extern const char16_t* const UI_SCREEN_RECONNECT;
extern const char16_t* const UI_SCREEN_OPTIONS;
extern const char16_t* const UI_SCREEN_REAUTH;

// Registers (or with null removes) the procedure of a named screen.
void UiScreenRegister(const char16_t* name, FrameProc proc);
// The registered procedure, or the stand-in's.
FrameProc UiScreenFind(const char16_t* name);
// Creates the named screen as the child of the parent.
uint32_t UiScreenCreate(uint32_t parent, uint32_t styles, uint32_t childCode, const char16_t* name,
                        void* createParam);
// The stand-in: an empty frame with its name in the middle.
int32_t UiScreenStandInProc(const FrameMsgHdr* hdr, void* msg, void* out);
