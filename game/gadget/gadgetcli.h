// The gadget client: the usable objects of a map (gates, levers, banners,
// chests) that the game server places as agents. It keeps the table of
// gadget kinds the server announces, creates and removes the agent view of
// each gadget agent (agent definition 2), forwards the server's gadget
// commands to that view, drives the map props that belong to gadgets
// (animations, colours, team textures, path and sight blockers) and relays
// gadget dialogue texts to the UI.
//
// Its state lives in a context record in slot 14 of the thread's property
// context; everything runs on the thread of the client's event context.
// Server values are checked here: a kind index at or above
// GADGET_CLI_KIND_LIMIT, a team token that names no match team, an animation
// index of 16 or more, a colour outside the team-colour table and dialogue
// text past GADGET_CLI_DIALOG_LIMIT are logged and dropped.
#pragma once

#include "engine/gr/grtypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Kind indexes the client accepts (the kind table grows to the largest).
const unsigned GADGET_CLI_KIND_LIMIT = 4096;
// Units of dialogue text collected before it is sent.
const unsigned GADGET_CLI_DIALOG_LIMIT = 4096;
// Prop animation keys, by the animation index of message 0x10d.
const unsigned GADGET_CLI_ANIMATIONS = 16;
extern const uint32_t GADGET_CLI_ANIMATION_KEYS[GADGET_CLI_ANIMATIONS];

// Agent definitions of the gadget client.
const unsigned GADGET_CLI_AGENT_DEF = 2;       // gadgets
const unsigned GADGET_CLI_AGENT_DEF_QUIET = 3; // agents without an object

// Kind flags (word `hidden`): bit 0 gadgets of the kind get no agent view.
const uint32_t GADGET_CLI_KIND_HIDDEN = 0x1;
// Gadget flags (message 0x114): bit 0 open, bit 0x20 not selectable.
const uint32_t GADGET_CLI_FLAG_OPEN = 0x1;
const uint32_t GADGET_CLI_FLAG_UNSELECTABLE = 0x20;

// UI messages: a gadget text {0, value, text} (0x108) and the collected
// dialogue {0, value, text or null} (0x10b).
const uint32_t GADGET_CLI_UI_TEXT = 0x100000a2;
const uint32_t GADGET_CLI_UI_DIALOG = 0x100000a4;
struct GadgetCliTextUi
{
    uint32_t zero;
    uint32_t value;
    const char16_t* text;
};

struct GadgetCliRecord
{
    uint32_t modelFileId = 0; // content file id of the kind's model
    uint32_t hidden = 0;      // kind flags; bit 0: no agent view
    uint32_t scale = 100;     // model scale in percent
    std::u16string name;      // the kind's display name
};

// One gadget agent; owned by its agent from creation to removal.
struct GadgetCliGadget
{
    uint32_t agentId = 0;
    uint32_t hidden = 0; // the kind's flags when the agent was created
    uint32_t gadgetIndex = 0;
    uint32_t flags = 0;   // the last flags of message 0x114
    std::u16string name;  // a name given to this one gadget (0x112)
    bool hasView = false; // its agent view exists
};

struct GadgetCliContext
{
    std::vector<GadgetCliRecord> records; // by gadget index
    std::u16string dialog;                // dialogue text collected by 0x10a
};

// The current thread's context, created on first use.
GadgetCliContext* GadgetCliGetContext();

// The record of a gadget kind; the index must be below the count of kinds.
const GadgetCliRecord* GadgetCliGetRecord(unsigned gadgetIndex);
// A gadget agent's name: its own when it has one, else its kind's; empty for
// an agent that is no gadget.
const char16_t* GadgetCliAgentGetName(uint32_t agentId);
// The gadget object of an agent, or null when the agent is no gadget.
const GadgetCliGadget* GadgetCliAgentGetGadget(uint32_t agentId);

// The texture source of a prop that carries a team's colours: the team's
// guild emblem when asked and present, else its colour. A token that names
// no match team leaves the texture as it is (logged).
void GadgetCliTeamTexture(HGrTexture texture, uint32_t teamToken, bool useEmblem);

// The handlers of the gadget messages (gadgetmsg.h decodes them).
void GadgetCliDefineKind(uint32_t gadgetIndex, uint32_t modelFileId, uint32_t flags, uint32_t scale,
                         const char16_t* name);                                      // 0x106
void GadgetCliHideKind(uint32_t gadgetIndex);                                        // 0x107
void GadgetCliShowText(uint32_t value, const char16_t* text);                        // 0x108
void GadgetCliDialogAppend(const char16_t* text);                                    // 0x10a
void GadgetCliDialogSend(uint32_t value);                                            // 0x10b
void GadgetCliLaunch(uint32_t agentId);                                              // 0x10c
void GadgetCliPropAnimation(uint32_t propId, uint32_t animation, uint32_t flags);    // 0x10d
void GadgetCliPropColour(uint32_t propId, uint32_t colour);                          // 0x10e
void GadgetCliPropTeamTexture(uint32_t propId, uint32_t teamToken);                  // 0x10f
void GadgetCliPropBlockers(uint32_t propId, uint32_t openMask, uint32_t changeMask); // 0x110
void GadgetCliSetValue(uint32_t agentId, uint32_t value);                            // 0x111
void GadgetCliSetName(uint32_t agentId, const char16_t* name);                       // 0x112
void GadgetCliSetTeam(uint32_t agentId, uint32_t teamToken);                         // 0x113
void GadgetCliSetFlags(uint32_t agentId, uint32_t flags);                            // 0x114

// The UI broadcasts also go to an observer (tests and tools; null: none).
typedef void (*GadgetCliUiObserver)(uint32_t msgId, const void* data, unsigned bytes);
void GadgetCliSetUiObserver(GadgetCliUiObserver observer);

// The map operations the prop commands use. By default they go to the
// current map (nothing without one); tests and tools put their own in
// (null: the map again).
struct GadgetCliMapOps
{
    void (*playSequence)(uint32_t propId, uint32_t key, uint32_t mode);
    void (*setColour)(uint32_t propId, const float colour[5]);
    void (*clearTexture)(uint32_t propId, uint32_t blitId);
    void (*setTextureCallback)(uint32_t propId, uint32_t teamToken,
                               void (*callback)(HGrTexture texture, uint32_t key, bool useEmblem));
    void (*setPathEnabled)(uint32_t propId, unsigned blocker, bool enabled);
    void (*setSightState)(uint32_t propId, uint32_t state); // 1 closed, 2 open
};
void GadgetCliSetMapOps(const GadgetCliMapOps* ops);
