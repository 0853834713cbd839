// The handlers of the server's texts, chat and NPC dialog.
#pragma once

#include "game/char/charclitext.h"

int CharCliOnChatFragment(const void* record, void* param);   // 0x5c
int CharCliOnChat(const void* record, void* param);           // 0x5d, 0x5e, 0x5f, 0x60
int CharCliOnDialogFragment(const void* record, void* param); // 0x7f
int CharCliOnDialogText(const void* record, void* param);     // 0x80
int CharCliOnDialogSpeaker(const void* record, void* param);  // 0xc3
int CharCliOnDialogEvent(const void* record, void* param);    // 0xc2, 0xc4, 0xc6 to 0xca, 0xcc
int CharCliOnRewardRow(const void* record, void* param);      // 0x97
int CharCliOnRewards(const void* record, void* param);        // 0x96
int CharCliOnNote(const void* record, void* param);           // 0xba, 0xbb, 0xbc
int CharCliOnTextClear(const void* record, void* param);      // 0xaa
// Forgets the collected texts, rows and notes (with the character client's
// reset).
void CharCliTextReset();
