// The unlock blurb: a popup of the game view's "UnlockBlurb" queue that
// announces an unlocked hero, item, mission or skill with a title, its name,
// a description and a picture (the hero's doll, the item's icon, the
// mission's image or the skill's icon), and writes the news to the chat log.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Kinds of unlock, and the record each comes with (the UI message's own):
// a hero {hero id, value, appearance A, appearance B}; an item
// (AccountCliPvpSet); a mission {mission id, flag}; a skill {skill id}.
enum : uint32_t
{
    GM_UNLOCK_HERO = 0,
    GM_UNLOCK_ITEM = 1,
    GM_UNLOCK_MISSION = 2,
    GM_UNLOCK_SKILL = 3,
    GM_UNLOCK_KINDS = 4,
};

// The create parameter: the kind and the message's record.
struct GmMsgUnlockBlurbRec
{
    uint32_t kind;
    const void* data;
};

// Children of the blurb.
enum : uint32_t
{
    GM_UNLOCK_CHILD_ITEM_IMAGE = 0,
    GM_UNLOCK_CHILD_DOLL = 1,
    GM_UNLOCK_CHILD_SKILL_IMAGE = 2,
    GM_UNLOCK_CHILD_MISSION_IMAGE = 3,
    GM_UNLOCK_CHILD_TITLE = 4,
    GM_UNLOCK_CHILD_NAME = 5,
    GM_UNLOCK_CHILD_DESCRIPTION = 6,
};

// Title texts by kind, and the chat lines that repeat the news.
const uint32_t GM_UNLOCK_TITLES[GM_UNLOCK_KINDS] = {55785, 1154, 1155, 1156};
const uint32_t GM_UNLOCK_CHAT_TEXTS[GM_UNLOCK_KINDS] = {55786, 1157, 1158, 1159};
// A blurb stays at least this long after fading in (seconds, before the
// extra second of the timer).
const float GM_UNLOCK_MIN_SECONDS = 6.0f;
const float GM_UNLOCK_FADE_SECONDS = 1.0f;

// Whether a record can make a blurb of the kind (a known hero, mission or
// skill, an item with its name); what cannot is logged and dropped.
bool GmUnlockBlurbIsValid(uint32_t kind, const void* data);

// Asks a blurb for its lifetime; out: float.
const uint32_t GM_UNLOCK_MSG_GET_LIFETIME = 80;

// The queue item (create parameter: const GmMsgUnlockBlurbRec*).
int32_t UnlockBlurbItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The seconds a blurb stays after fading in (0 until its description is
// laid out), for tests.
float GmUnlockBlurbGetLifetime(uint32_t frame);
