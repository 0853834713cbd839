// Agent dialogue: the entries of the HUD's two dialogue queues ("NpcDialogue1",
// child 92, and "NpcDialogue2", child 93, whose entries carry style 0x1000
// and show the portrait on the right). An entry shows the speaker's portrait,
// name and line, fades in, stays for its reading time (cut short when
// another line waits), copies the line to the chat log and fades out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The create record.
struct GmNpcDialogueCreate
{
    uint32_t agent;
    const char16_t* name; // coded
    const char16_t* text; // coded
    uint32_t durationMs;  // 0: from the text's length
};

enum : uint32_t
{
    GM_NPC_DIALOGUE_CHILD_NAME = 0,
    GM_NPC_DIALOGUE_CHILD_TEXT = 1,
    GM_NPC_DIALOGUE_CHILD_PORTRAIT = 2,
};
// Entries of the second queue: the portrait on the right.
const uint32_t GM_NPC_DIALOGUE_STYLE_RIGHT = 0x1000;
// The chat channel of an NPC's line.
const uint32_t GM_NPC_DIALOGUE_CHANNEL = 11;
// The longest an entry stays once another one waits.
const float GM_NPC_DIALOGUE_SHORT_SECONDS = 4;

int32_t NpcDialogueEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The seconds the entry stays shown (0 until known).
float GmNpcDialogueGetDuration(uint32_t entry);
