// The template windows of the game view, each in an equipment and a skill
// variant sharing one procedure (the type comes from the create record):
// the code window shows the code of an agent's build or decodes a pasted or
// linked code; the load window applies a stored template to an agent; the
// save window stores a template under a name in its type's folder tree.
// The template manager (delete, rename, browse) and the storage menu (a
// drop menu that opens the others) go with them.
#pragma once

#include "engine/frame/frame.h"
#include "game/account/accountcode.h"
#include "game/ui/game/chat/gmchatlog.h"

#include <cstdint>

// UI messages the game view acts on.
const uint32_t UI_MSG_TEMPLATES_DIALOG_CLOSE = 0x100001b4;    // msg: const uint32_t* dialog kind
const uint32_t UI_MSG_TEMPLATES_DIALOG_IS_SHOWN = 0x100001b5; // msg: kind; out: uint32_t
const uint32_t UI_MSG_TEMPLATES_LOAD_OPEN = 0x100001b6;       // msg: UiMsgTemplatesLoad*
const uint32_t UI_MSG_TEMPLATES_MANAGE_OPEN = 0x100001b7;     // msg: const uint32_t* type
const uint32_t UI_MSG_TEMPLATES_SAVE_OPEN = 0x100001b8;       // msg: UiMsgTemplatesSave*
const uint32_t UI_MSG_TEMPLATES_CODE_OPEN = CHAT_UI_MSG_TEMPLATE_CODE_OPEN; // UiMsgTemplatesCode*

// Dialog kinds.
enum : uint32_t
{
    GM_INT_TEMPLATES_DIALOG_CODE_EQUIP = 0,
    GM_INT_TEMPLATES_DIALOG_CODE_SKILLS = 1,
    GM_INT_TEMPLATES_DIALOG_LOAD_EQUIP = 2,
    GM_INT_TEMPLATES_DIALOG_LOAD_SKILLS = 3,
    GM_INT_TEMPLATES_DIALOG_MANAGE = 4,
    GM_INT_TEMPLATES_DIALOG_SAVE_EQUIP = 5,
    GM_INT_TEMPLATES_DIALOG_SAVE_SKILLS = 6,
    GM_INT_TEMPLATES_DIALOGS = 7,
};

// {agent (0: from text), type, code, name (required without an agent)}.
using UiMsgTemplatesCode = ChatTemplateCodeRec;
struct UiMsgTemplatesLoad
{
    uint32_t templateType;
    uint32_t agentId; // the target
};
struct UiMsgTemplatesSave
{
    uint32_t templateType;
    uint32_t agentId; // the source; 0: the data that follows
    // An AccountTemplateDataEquip, or an AccountTemplateDataSkill in its
    // first 140 bytes.
    uint32_t data[sizeof(AccountTemplateDataEquip) / 4];
};

// Children of the code window.
enum : uint32_t
{
    TEMPLATES_CODE_CHILD_CLOSE = 0,
    TEMPLATES_CODE_CHILD_LOAD = 1,
    TEMPLATES_CODE_CHILD_SAVE = 2,
    TEMPLATES_CODE_CHILD_LINK = 3,
    TEMPLATES_CODE_CHILD_CODE = 4,
    TEMPLATES_CODE_CHILD_NAME = 5,
    TEMPLATES_CODE_CHILD_SUMMARY = 6,
    TEMPLATES_CODE_CHILD_CODE_LABEL = 8,
    TEMPLATES_CODE_CHILD_NAME_LABEL = 9,
};
// Children of the load window.
enum : uint32_t
{
    TEMPLATES_LOAD_CHILD_CLOSE = 0,
    TEMPLATES_LOAD_CHILD_LOAD = 1,
    TEMPLATES_LOAD_CHILD_OPEN = 2,
    TEMPLATES_LOAD_CHILD_RESCAN = 3,
    TEMPLATES_LOAD_CHILD_LIST = 4,
    TEMPLATES_LOAD_CHILD_SUMMARY = 5,
    TEMPLATES_LOAD_CHILD_GONE = 6,
};
// Children of the save window.
enum : uint32_t
{
    TEMPLATES_SAVE_CHILD_CLOSE = 0,
    TEMPLATES_SAVE_CHILD_OPEN = 1,
    TEMPLATES_SAVE_CHILD_SAVE = 2,
    TEMPLATES_SAVE_CHILD_RESCAN = 3,
    TEMPLATES_SAVE_CHILD_NAME = 4,
    TEMPLATES_SAVE_CHILD_LIST = 5,
    TEMPLATES_SAVE_CHILD_SUMMARY = 6,
    TEMPLATES_SAVE_CHILD_GONE = 7,
    TEMPLATES_SAVE_CHILD_LABEL = 8,
};

int32_t TempltCodeEquipProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t TempltLoadEquipProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t TempltSaveEquipProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The template manager: a page per type.
enum : uint32_t
{
    TEMPLATES_MANAGE_CHILD_PAGES = 0,
};
enum : uint32_t
{
    TEMPLATES_PAGE_CHILD_CLOSE = 0,
    TEMPLATES_PAGE_CHILD_DELETE = 1,
    TEMPLATES_PAGE_CHILD_OPEN = 2,
    TEMPLATES_PAGE_CHILD_RESCAN = 3,
    TEMPLATES_PAGE_CHILD_RENAME = 4,
    TEMPLATES_PAGE_CHILD_LIST = 5,
    TEMPLATES_PAGE_CHILD_RENAME_DIALOG = 6,
};
enum : uint32_t
{
    TEMPLATES_RENAME_CHILD_CANCEL = 0,
    TEMPLATES_RENAME_CHILD_RENAME = 1,
    TEMPLATES_RENAME_CHILD_EDIT = 2,
    TEMPLATES_RENAME_CHILD_LABEL = 3,
};
int32_t TempltManageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t TempltManagePageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t TempltRenameProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The storage menu: bind an agent (70) and set the type (71, at most 2).
const uint32_t TEMPLATES_STORAGE_MENU_MSG_SET_AGENT = 70;
const uint32_t TEMPLATES_STORAGE_MENU_MSG_SET_TYPE = 71;
// Menu entries.
enum : uint32_t
{
    TEMPLATES_STORAGE_ENTRY_CODE = 0,
    TEMPLATES_STORAGE_ENTRY_LOAD = 1,
    TEMPLATES_STORAGE_ENTRY_MANAGE = 2,
    TEMPLATES_STORAGE_ENTRY_SAVE = 3,
};
const unsigned STORAGE_ICONS = 5;
// The art of a menu button on the equipment panel (the storage menu here,
// the visibility menu of the inventory), made with its class and freed
// with it: two backgrounds (0 at rest, 1 while the menu is open) of 24 x 24
// in a 64 x 32 sheet, `iconCount` icons of 24 x 24 in a 128 x 64 sheet and
// the 32 x 32 highlight under the pointer.
struct TemplatesMenuArt
{
    HFrameImageList backgrounds = nullptr;
    HFrameImageList icons = nullptr;
    HFrameImageList highlight = nullptr;
};
void TemplatesMenuArtLoad(TemplatesMenuArt* art, uint32_t backgroundsArt, uint32_t iconsArt,
                          unsigned iconCount);
void TemplatesMenuArtFree(TemplatesMenuArt* art);
// The face of a menu button into the layer: the background of its state
// (open while it is checked or pushed), an icon over it (its image in the
// icon sheet; none when negative) and the highlight while it is enabled
// under the pointer.
void TemplatesMenuButtonDraw(const TemplatesMenuArt& art, uint32_t button, const FrameRect& rect,
                             int32_t icon, unsigned layer);
// An entry's icon into the layer: its image in the icon sheet (none when
// negative).
void TemplatesMenuIconDraw(const TemplatesMenuArt& art, uint32_t frame, const FrameRect& rect,
                           int32_t icon, unsigned layer);
int32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The menu's entries as {entry, enabled} (tests and tools).
struct TemplatesStorageEntry
{
    uint32_t entry;
    bool enabled;
};
unsigned TemplatesStorageMenuGetEntries(uint32_t menuFrame, TemplatesStorageEntry* entries,
                                        unsigned max);
