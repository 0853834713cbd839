// The game view's UI messages: the client-state modules broadcast their
// changes and the view, registered for them at creation, turns each into
// HUD changes, dialogs, camera calls, chat lines or requests. Every handler
// runs inside the broadcast. A record that breaks what its sender promises
// (an unknown party, a null record, an index out of range) is logged and
// dropped; the view never ends the program over a server's data.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/charclitext.h"
#include "game/char/cli/charcliapi.h"

#include <cstdint>

// Ids the view acts on, by their sender's meaning.
enum : uint32_t
{
    GM_MSG_OWN_PLAYER = 0x10000021,
    GM_MSG_SCREEN_EFFECT = 0x10000034,
    GM_MSG_SHAKE_AT_POINT = 0x10000073,
    GM_MSG_WHISPER = 0x10000090, // msg: the player's name; the chat starts a private message
    GM_MSG_SELECT_AGENT = 0x100000b1,
    GM_MSG_SELECT_PLAYER = 0x100000b2,
    GM_MSG_AUTO_TOURN_SHOW = 0x10000187, // msg: const uint32_t* tournament key
    GM_MSG_HERO_SLOT_CLOSE = 0x10000197,
    GM_MSG_HERO_SLOT_SHOW = 0x10000198,
    GM_MSG_HERO_SLOT_TOGGLE = 0x10000199,
    GM_MSG_MODIFIER_HELD = 0x1000019b, // out: uint32_t, non-zero while the modifier key is held
    GM_MSG_ITEM_ON_AGENT = 0x1000019d,
    GM_MSG_MOVE_ITEM = 0x1000019e,
    GM_MSG_TRADE_WITH = 0x100001a0,
    GM_MSG_PET_COMMANDER_CLOSE = 0x100001aa,
    GM_MSG_PET_COMMANDER_OPEN = 0x100001ad,
    GM_MSG_PET_COMMANDER_TOGGLE = 0x100001af,
};

// Records of the messages whose senders have no record of their own yet.
struct GmMsgJitterRec
{
    float magnitude, seconds;
};
struct GmMsgShakeRec
{
    float magnitude, period, seconds;
};
struct GmMsgShakeAgentRec
{
    float magnitude, seconds;
    uint32_t agent;
};
struct GmMsgShakePointRec
{
    float magnitude, seconds, x, y;
};
struct GmMsgScreenEffectRec
{
    uint32_t kind;
    float intensity;
};
// {agent, name, text, queue}: the server's byte picks the NPC-dialogue
// queue.
struct GmMsgNpcLineRec
{
    uint32_t agent;
    const char16_t* codedName;
    const char16_t* codedText;
    uint32_t queue; // non-zero: the first dialogue queue
};
struct GmMsgSelectRec
{
    uint32_t flags; // GM_SELECT_FLAG_*
    uint32_t id;    // agent (0x100000b1) or player (0x100000b2)
};
struct GmMsgTradeStartRec
{
    uint32_t prompt; // 0: the local player asked
    uint32_t player;
};
struct GmMsgAccountFeatureRec
{
    uint32_t feature; // at most 131
    uint32_t count;
};
struct GmMsgHintRec
{
    uint32_t id;
    const char16_t* text; // coded; null: none
    uint32_t value;
    uint32_t durationMs;
    uint32_t kind;
};
struct GmMsgItemAgentRec
{
    uint32_t item;
    uint32_t agent;
};
struct GmMsgMoveItemRec
{
    uint32_t item;
    uint32_t bag;
    uint32_t slot;
    uint32_t split;
};
struct GmMsgTemplateRec
{
    uint32_t word0;
    uint32_t word1;
};
// 0x10000023 to 0x10000027: {agent, skill}.
struct GmMsgSkillLogRec
{
    uint32_t agent;
    uint32_t skill;
};
const uint32_t GM_MSG_SKILL_LOG_FIRST = 0x10000023, GM_MSG_SKILL_LOG_LAST = 0x10000027;
// A hint popup: kind 0 to 2 and the message's record.
struct GmMsgHintPopupRec
{
    uint32_t kind;
    const void* record;
};

// Constants the view's handlers use.
const float GM_MSG_SHAKE_FALLOFF = 0.0032f; // magnitude lost per unit of distance
const uint32_t GM_MSG_BUBBLE_MS = 3000;
const unsigned GM_MSG_ACCOUNT_FEATURES = 132;
const unsigned GM_MSG_SCREEN_EFFECTS = 9;
const unsigned GM_MSG_HERO_SLOTS = 7;

// The screen-effect row of a kind.
struct GmMsgEffectRow
{
    float a, b, c, d, e, f;
    uint32_t color; // 0xAARRGGBB
};
const GmMsgEffectRow& GmMsgGetEffectRow(unsigned kind);
// What is left of a shake's magnitude at a distance from it; 0 for none.
float GmMsgShakeMagnitude(float magnitude, float distance);

// The developer's skill log: the view hears the skill messages only while on.
void GmViewSetSkillLog(uint32_t view, bool on);
// A game master asks the server about the current target.
void GmViewExamineTarget();
// Another player's character that is not an enemy: the trade button shows.
bool GmViewIsTradeTarget(uint32_t agent);

// Registers the view for its UI messages (and 60, 61, 63, 67).
void GmViewRegisterMessages(uint32_t view);
// The ids registered (for tests and the benchmark): count and list.
unsigned GmViewGetMessageIds(const uint32_t** ids);
// One UI message to the view; false when the view has no handler for it.
bool GmViewOnUiMessage(uint32_t view, uint32_t msgId, void* msg, void* out);
// The decoded name of an added challenge (FRAME_MSG_TEXT_DECODED, keyed by the
// challenge's id): the notice of the challenge shows once its name reads as
// something.
void GmViewOnChallengeNameDecoded(uint32_t view, const FrameTextDecodedRec* rec);
