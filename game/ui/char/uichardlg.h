// The delete, forced rename and paid rename dialogs of character select,
// each created with a pointer to the selected character's name. The page
// disables itself while one exists (notifications 2 and 3).
//   delete: the player retypes the name; accept notifies 6 with the name.
//   forced rename: a new name before play (status 107); renames through the
//     log-in server and notifies 6 with UiPregameRenameRec on success.
//   paid rename: the same with one of the account's bought renames, after
//     the player retyped the old name and confirmed.
// Cancel notifies 7.
#pragma once

#include "engine/frame/frame.h"
#include "game/net/cli/gcapi.h"

#include <cstdint>

const uint32_t UI_CHARDLG_NOTIFY_DONE = 6;
const uint32_t UI_CHARDLG_NOTIFY_CANCEL = 7;

// Rename dialog children.
enum : uint32_t
{
    UI_RENAME_CANCEL = 0,
    UI_RENAME_ACCEPT = 1,
    UI_RENAME_WAIT = 2,
    UI_RENAME_ERROR = 3,
    UI_RENAME_NAME_FORCED = 4, // forced: the name entry
    UI_RENAME_TEXT_FORCED = 5,
    UI_RENAME_RETYPE = 4, // paid: the old name retyped
    UI_RENAME_NAME_PAID = 5,
    UI_RENAME_PAID_TEXT_TYPE = 7,
    UI_RENAME_PAID_TEXT_NEW = 8,
    UI_RENAME_PAID_LEFT_ICON = 9,
    UI_RENAME_PAID_LEFT_TEXT = 10,
    UI_RENAME_PAID_MATCH_ICON = 11,
    UI_RENAME_PAID_MATCH_TEXT = 12,
    UI_RENAME_CONFIRM = 13,
};

// Whether a rename result names the request's characters; a result that
// does not is logged and taken as a failed rename.
bool UiCharRenameResultMatches(const GcCharacterResult& result, const char16_t* oldName,
                               const char16_t* newName);
// Paid renames left (bought minus used, 0 when more were used).
uint32_t UiCharRenamesLeft();

int32_t UiCharDeleteDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCharRenameDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCharRenamePaidDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);
