// The options dialog: one movable game dialog with five tabbed pages
// (general, graphics, sound, key bindings, customize). The root opens it as
// its child "Options" (key action 141 toggles it; action 193 opens it on the
// customize page, in the game only). Outside the game it carries
// DLG_OPT_STYLE_PREGAME and its key-binding and customize tabs are disabled.
// Every page applies its changes at once; closing keeps them.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"
#include "game/pref/pref.h"

#include <cstdint>

// Page codes, also the tab order.
enum : uint32_t
{
    DLG_OPT_PAGE_GENERAL = 0,
    DLG_OPT_PAGE_GRAPHICS = 1,
    DLG_OPT_PAGE_SOUND = 2,
    DLG_OPT_PAGE_KEYS = 3,
    DLG_OPT_PAGE_CUSTOMIZE = 4,
    DLG_OPT_PAGES = 5,
};

// Children of the dialog.
enum : uint32_t
{
    DLG_OPT_CHILD_VERSION = 0,
    DLG_OPT_CHILD_TABS = 1,
};

// Dialog styles: opened outside the game; opened on the customize page.
const uint32_t DLG_OPT_STYLE_PREGAME = 0x1000;
const uint32_t DLG_OPT_STYLE_CUSTOMIZE = 0x2000;

// Whenever the current page changes the dialog broadcasts UI_MSG_PLACE_SHOW
// (game/ui/controls/uictlplace.h), 1 while the customize page is the current
// page, else 0: the window placement handles show only on that page.

// "Graphics": the name of the graphics page and of its advanced panel.
const uint32_t DLG_OPT_TEXT_GRAPHICS = 1349;

// Window placement preferences of the dialog.
const unsigned DLG_OPT_PREF_WINDOW_GAME = 69;
const unsigned DLG_OPT_PREF_WINDOW_PREGAME = 70;
// The flags (bit 0 aside) of a placement the dialog saves and accepts.
const uint32_t DLG_OPT_PLACEMENT_FLAGS = 12;

// The dialog's procedure, registered under the screen name "Options".
int32_t DlgOptionsProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Registers the dialog's procedure under its screen name.
void DlgOptionsRegister();

// The page the player last chose in this run of the program (general at
// first); a dialog opened on the customize page leaves it alone.
uint32_t DlgOptionsGetLastPage();
void DlgOptionsSetLastPage(uint32_t page);

// The placement record of a dialog at (x, y) of the size inside a parent of
// the height: flags DLG_OPT_PLACEMENT_FLAGS (plus bit 0 when shown), then
// left, top, right, bottom from the parent's top-left with y growing down.
PrefWindow DlgOptionsPlacementFromRect(FramePoint pos, FramePoint size, float parentHeight,
                                       bool shown);
// Whether a saved placement is one the dialog placed itself from.
bool DlgOptionsPlacementUsable(const PrefWindow& window);
