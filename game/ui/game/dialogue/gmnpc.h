// The NPC interaction window: what a character or an interactive object
// says, with the answers the player can give as option buttons; the chosen
// answer goes to the game server once. The game view opens it on a
// dialogue text (UI message 0x100000a4); the options follow as 0x100000a1.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The window's create record: the speaker's kind (0 a gadget, 1 a
// character), its agent and the coded text.
struct NpcInteractMsg
{
    uint32_t speakerKind;
    uint32_t agent;
    const char16_t* codedText;
};
const uint32_t NPC_SPEAKER_GADGET = 0;
const uint32_t NPC_SPEAKER_CHARACTER = 1;

// UI message: an option of the open dialogue, in the character message's
// form {message id, type, text of 128 characters, value, skill or URL id}.
const uint32_t NPC_UI_MSG_OPTION = 0x100000a1;
const unsigned NPC_OPTION_TEXT_CHARS = 128;
struct NpcOptionMsg
{
    uint32_t msgId;
    uint32_t type;
    char16_t text[NPC_OPTION_TEXT_CHARS];
    uint32_t value;
    uint32_t id;
};

// Option types with a meaning of their own, and the answer that closes.
const uint32_t NPC_OPTION_BOTTOM_BUTTON = 12;
const uint32_t NPC_OPTION_SKILL = 27;
const uint32_t NPC_OPTION_WEB = 28;
const uint32_t NPC_VALUE_CLOSE = 128;

// Children of the window, of its content and of an option button.
enum : uint32_t
{
    NPC_CHILD_NAME = 0,
    NPC_CHILD_BOTTOM_BUTTON = 1,
    NPC_CHILD_VIEW = 2,
};
enum : uint32_t
{
    NPC_CONTENT_CHILD_TEXT = 0,
    NPC_CONTENT_CHILD_OPTION = 1,
    NPC_CONTENT_CHILD_LINK = 2,
};
enum : uint32_t
{
    NPC_OPTION_CHILD_TEXT = 0,
    NPC_OPTION_CHILD_ICON = 1,
    NPC_OPTION_CHILD_SKILL = 2,
};

// Control messages. The content: send an answer (msg: the value). An
// option button: activate it as a click does; its type, value and id
// (out: uint32_t[3]).
const uint32_t NPC_CONTENT_MSG_ANSWER = 70;
const uint32_t NPC_OPTION_MSG_ACTIVATE = 70;
const uint32_t NPC_OPTION_MSG_GET = 71;

int32_t NPCInteractProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t NPCInteractContentProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t NPCOptionButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The picture of an option type: the icon index in the large (32 x 32) or
// small (16 x 16) list, -1 for none; the skill type shows its skill.
struct NpcOptionPicture
{
    bool large;
    int32_t index;
};
NpcOptionPicture NpcOptionGetPicture(uint32_t type);
// The option type of an answer link in the text, by its value.
uint32_t NpcLinkGetType(uint32_t value);
