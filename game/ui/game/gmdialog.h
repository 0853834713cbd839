// Floating dialogs of the game view: the game windows (attributes,
// inventory, quests, trade, vendors, commanders, templates and the rest)
// float over the world as children of the view, one fixed row each in the
// dialog table. Dialog n is always the view's child with code n + 18. Rows
// name their procedure; a window module registers it under that name with
// UiScreenRegister, and until it does the dialog opens as an empty frame
// with the row's title, hotkey text and saved placement.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/charclitext.h"

#include <cstdint>

enum : unsigned
{
    GM_DLG_AGENT_COMMANDER_0 = 0, // .. 6
    GM_DLG_ANNOUNCEMENT = 7,
    GM_DLG_ATTRIBUTES = 8,
    GM_DLG_AUTO_TOURN = 9,
    GM_DLG_DECK_BUILDER = 10,
    GM_DLG_DYE = 11,
    GM_DLG_FEAT_BOARD = 12,
    GM_DLG_FRIENDS = 13,
    GM_DLG_GUILD = 14,
    GM_DLG_HAIR_STYLE = 15,
    GM_DLG_HELP_GUIDE = 16,
    GM_DLG_INVENTORY = 17,
    GM_DLG_INV_ACCOUNT = 18,
    GM_DLG_INV_AGGREGATE = 19,
    GM_DLG_INV_AUXILIARY = 20,
    GM_DLG_INV_EQUIP_SET = 21,
    GM_DLG_INV_UPGRADE = 22,
    GM_DLG_MAP_WINDOW = 23,
    GM_DLG_MERCENARY_ROSTER = 24,
    GM_DLG_NPC_INTERACT = 25,
    GM_DLG_OBSERVE_SELECT = 26,
    GM_DLG_PARTY_BATTLE = 27,
    GM_DLG_PARTY_MINIONS = 28,
    GM_DLG_PARTY_SEARCH = 29,
    GM_DLG_PET_COMMANDER_PLAYER = 30,
    GM_DLG_PET_COMMANDER_HERO_0 = 31, // .. 37
    GM_DLG_PVP_ITEM_CREATE = 38,
    GM_DLG_QUEST = 39,
    GM_DLG_SALVAGE = 40,
    GM_DLG_SCORE_CHART = 41,
    GM_DLG_SELECT_MISSION = 42,
    GM_DLG_SKILL_CAPTURE = 43,
    GM_DLG_SKILL_PLACE = 44,
    GM_DLG_SKILL_TOME = 45,
    GM_DLG_TEMPLATE_FIRST = 46, // .. 52
    GM_DLG_TEMPLATES_MANAGE = 50,
    GM_DLG_TRADE = 53,
    GM_DLG_VENDOR = 54,
    GM_DLG_VENDOR_NPC = 55,
    GM_DLG_VOTE = 56,
    GM_DLGS = 57,
};

// "None" values of the row fields.
const uint32_t GM_DLG_KEY_NONE = 298;
const uint32_t GM_DLG_ITEM_NONE = 17;
const uint32_t GM_DLG_PREF_NONE = 102;
// The window preference the vendor saves into, and the party window's.
const uint32_t GM_DLG_PREF_VENDOR = 92;
const uint32_t GM_DLG_PREF_PARTY = 72;

// Row flags.
const uint32_t GM_DLG_FLAG_SAVE_OPEN = 0x1;   // open state saved and restored at the next map
const uint32_t GM_DLG_FLAG_RESTORE_ANY = 0x2; // restored even without a start-menu item
const uint32_t GM_DLG_FLAG_AUXILIARY = 0x20;  // the auxiliary inventory's row; nothing reads it
// Chrome bits that keep the saved width and height.
const uint32_t GM_DLG_CHROME_KEEP_WIDTH = 0x8;
const uint32_t GM_DLG_CHROME_KEEP_HEIGHT = 0x10;

struct GmDialogRow
{
    const char16_t* procName; // the name its window module registers
    const char16_t* name;     // frame name
    uint32_t chrome;          // class flags of the dialog frame look
    uint32_t styles;
    uint32_t flags;
    uint32_t title; // coded text id
    uint32_t key;   // key action shown as hotkey text
    uint32_t startMenuItem;
    uint32_t pref; // window preference
};

// The row of a dialog (asserts the index).
const GmDialogRow& GmDialogGetRow(unsigned dialog);
// The open dialog's frame, or 0.
uint32_t DialogGetFrame(uint32_t view, unsigned dialog);
// Places the view's windows by its dialog form, defined the first time.
void DialogApplyForm(uint32_t view);
// Opens (or with show 0 closes) the dialog; an open one without a create
// parameter is only brought to the front, with one it is made anew.
// Returns the frame, 0 when it was closed.
uint32_t DialogShow(uint32_t view, unsigned dialog, uint32_t show, void* createParam = nullptr);
uint32_t DialogToggle(uint32_t view, unsigned dialog, void* createParam = nullptr);
void DialogRestorePlacement(uint32_t frame, bool keepWidth, bool keepHeight, unsigned pref);
void DialogSavePlacement(uint32_t frame, unsigned pref);
// A direct child of the view reported a placement change.
void DialogOnPlacementChanged(uint32_t view, uint32_t frame);
// Titles and hotkey texts of the open dialogs again (the key bindings or
// the language changed).
void DialogRefreshTexts(uint32_t view);
// At the view's creation: the dialogs saved as open come back.
void DialogReopenSaved(uint32_t view);
// The player closed a dialog: its saved open state is cleared.
void DialogOnClosed(uint32_t view, unsigned dialog);

void GmViewCloseTransientDialogs(uint32_t view);
void GmViewCloseAllDialogs(uint32_t view);
// Template dialog kind 0..6 to its dialog index.
unsigned GmViewTemplatesDialog(unsigned kind);
// An NPC's service offer (the character client's 0x100000b3): a new
// interaction replaces the vendor window of the kind's row; the window gets
// the offer itself.
void GmViewOpenVendor(uint32_t view, const VendorServiceOffer& offer);
// The trade's layouts: the trade window beside the inventory, or the prompt
// alone in the middle ("GmView-Trade", "GmView-Trade-Prompt").
void GmViewApplyTradeForm(uint32_t view, bool prompt);
void GmViewOpenPetCommander(uint32_t view, uint32_t agent);
void GmViewClosePetCommander(uint32_t view, uint32_t agent);
