// Hint items: the items of the HUD's hint queue ("Hint", child 95 of the
// game view). Each shows a text, with a picture or the icon of one of the
// player's skill-bar skills; it fades in when the queue shows it, stays for
// its time (from the sender, else from the text's length), fades out and
// tells the queue it is done. Every hint shown is announced with its kind.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The create parameter (the hint message's record, as the character client
// and the game view's keys broadcast it).
struct GmHintCreate
{
    uint32_t id;
    const char16_t* text; // coded text; null: none
    uint32_t iconFile;    // picture's file id; 0: none
    uint32_t durationMs;  // 0: from the text's length
    uint32_t kind;        // 6..13: the skill on skill-bar slot kind - 6
};

// Kinds that show a skill-bar skill.
const uint32_t GM_HINT_KIND_SKILL_FIRST = 6;
const uint32_t GM_HINT_KIND_SKILL_LAST = 13;
// Children.
enum : uint32_t
{
    GM_HINT_CHILD_TEXT = 0,
    GM_HINT_CHILD_PICTURE = 1,
    GM_HINT_CHILD_SKILL = 2,
};
// Icon sizes.
const float GM_HINT_PICTURE_SIZE = 96;
const float GM_HINT_SKILL_SIZE = 64;
// Fade time, and the time added to the duration before the fade-out.
const float GM_HINT_FADE_SECONDS = 1;
// Broadcast when a hint is shown; msg: pointer to its kind.
const uint32_t GM_HINT_UI_MSG_SHOWN = 0x1000019A;

int32_t GmHintProc(const FrameMsgHdr* hdr, void* msg, void* out);
