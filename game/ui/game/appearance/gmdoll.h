// The character doll: a frame control that draws one character model (a
// player composite with its equipment, or a plain model) lit by two lights,
// optionally in front of a slowly turning background; the player turns it
// with the mouse and zooms in on parts of it. It draws itself on the frame
// system's 3D render message.
#pragma once

#include "engine/frame/frame.h"
#include "engine/model/model.h"
#include "game/composite/compositemodel.h"
#include "game/guild/guildcli.h"

#include <cstdint>

// Styles of the doll frame.
const uint32_t DOLL_STYLE_BACKGROUND = 0x1000;   // the turning background
const uint32_t DOLL_STYLE_COMPOSITE = 0x2000;    // handed to the player composite
const uint32_t DOLL_STYLE_SCALED = 0x4000;       // height 72, whole body aimed 34 up
const uint32_t DOLL_STYLE_CLEAR = 0x8000;        // opaque black behind the model
const uint32_t DOLL_STYLE_KIND7 = 0x10000;       // player composite of kind 7, else 6
const uint32_t DOLL_STYLE_FIXED_EQUIP = 0x20000; // equipment changes are ignored

// Control messages.
enum : uint32_t
{
    GM_DOLL_MSG_PAUSE = 70,          // msg: pointer to float seconds
    GM_DOLL_MSG_APPEARANCE = 71,     // msg: pointer to the appearance word, null: none
    GM_DOLL_MSG_BACK_COLOR = 72,     // msg: GmDollColor*, out: non-null for immediate
    GM_DOLL_MSG_PART_MASK = 73,      // msg: the mask as a pointer-sized value
    GM_DOLL_MSG_SET_MODEL = 74,      // msg: GmDollModel* or null
    GM_DOLL_MSG_SET_MODEL_FLAT = 75, // msg: GmDollModel* or null
    GM_DOLL_MSG_EQUIP = 76,          // msg: GmDollEquip*, out: the slot as a pointer-sized value
    GM_DOLL_MSG_ROTATE = 77,         // msg: GmDollRotate*, out: non-null for the hand cursor
    GM_DOLL_MSG_ALPHA = 78,          // msg: pointer to float 0..1
    GM_DOLL_MSG_OVERRIDE = 79,       // msg: GmDollOverride* or null
    GM_DOLL_MSG_OVERRIDE_VALUE = 80, // msg: the value as a pointer-sized value
    GM_DOLL_MSG_FLAGS = 81,          // msg: pointer to the mask, out: the value as pointer-sized
    GM_DOLL_MSG_VIEW = 82,           // msg: GmDollViewRequest*
    GM_DOLL_MSG_COMPOSITE_ITEM = 83, // msg: GmDollPart*, out: the extra value as pointer-sized
    GM_DOLL_MSG_GET_STATE = 84,      // out: GmDollState*; answers 1
    GM_DOLL_MSG_PIN = 85,            // msg: the label (a string that outlives the doll) or null
};
// Notifications to the parent: a mouse button went down on the doll (param:
// the mouse record, data: the out pointer of the press message) and the
// pointer entered or left it (param: the hover message's value).
const uint32_t GMDOLL_NOTIFY_CLICK = 6;
const uint32_t GMDOLL_NOTIFY_HOVER = 7;

// View kinds: 0 to 13 frame an attachment of the model; GM_DOLL_VIEW_NONE
// shows the whole body without zoom.
const uint32_t GM_DOLL_VIEW_KINDS = 14;
const uint32_t GM_DOLL_VIEW_NONE = 14;
const uint32_t GM_DOLL_VIEW_BODY = 6;
// Field of view of the whole body (52 degrees).
const float GM_DOLL_FOV = 0.9075712f;

// Flags of message 81.
const uint32_t GM_DOLL_FLAG_REBUILD = 0x1;
const uint32_t GM_DOLL_FLAG_HIDE_SLOT4 = 0x2;
const uint32_t GM_DOLL_FLAG_HIDE_SLOT7 = 0x4;
const uint32_t GM_DOLL_FLAG_HIDE_SLOT8 = 0x8;

struct GmDollColor
{
    uint8_t r, g, b, a;
};
struct GmDollModel
{
    HModel model;
};
struct GmDollEquip
{
    uint32_t item;
    uint32_t reserved;
    uint32_t dye;
};
struct GmDollRotate
{
    uint32_t rotate;
    uint32_t reserved;
    uint32_t view;
};
struct GmDollViewRequest
{
    uint32_t kind;
    uint32_t immediate;
};
struct GmDollPart
{
    uint32_t part;
    uint32_t value;
};
// A guild appearance handed to the composite with the value of message 80.
struct GmDollOverride
{
    GuildCliCape cape;
};

int32_t GmDollProc(const FrameMsgHdr* hdr, void* msg, void* out);

// What a doll shows, for tests and tools (null for a frame that is no doll).
struct GmDollState
{
    float zoom; // current zoom 0..1
    float wantedZoom;
    float fov; // current field of view
    float wantedFov;
    float yaw;
    float target[3];   // current aimed point
    uint32_t viewKind; // current view kind
    uint32_t pendingKind;
    bool pendingZoomIn; // the pending view zooms in once the model stands
    bool modelReady;
    bool hasModel;
    bool hasComposite; // a player composite is shown
    bool hasBasic;     // a composite that items hang on
    uint32_t items[9];
    float extraHeight;
    float backColor[4]; // current background colour, 0-255
    float backAngle;
    HComposite compositeBasic;
    uint8_t alpha; // the figure's opacity, 0-255
};
bool GmDollGetState(uint32_t frameId, GmDollState* state);
// Names the doll in the log: each time its model has loaded and is drawn
// for the first time, the log says "Figure shown: LABEL" (a script waits for
// it before it looks at the figure). The label must outlive the doll; null
// ends the lines. Does nothing to a frame that is no doll.
void GmDollSetPin(uint32_t frameId, const char* label);
