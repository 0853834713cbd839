// The gadget client: the kind table, the gadget agents and their views, the
// gadget props of the map and the dialogue text.
#include "game/gadget/gadgetcli.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/composite/composite.h"
#include "game/const/programmer/constcolor.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"

#include <cstring>

#define GADGET_LOG_BAD(...) LOG_AT(2, __VA_ARGS__)

// Entry 0 is key 0, and entries 14 and 15 hold the same key, so a key does not always lead back to
// one animation index.
const uint32_t GADGET_CLI_ANIMATION_KEYS[GADGET_CLI_ANIMATIONS] = {
    0,          0x35e6ae29, 0x3d1f8a72, 0x31d3edc8, 0x30502bc2, 0x30b261b9, 0x311497b0, 0x3176cda7,
    0x31d9039e, 0x36f05e31, 0xf76334bd, 0xcc893a74, 0x30141df7, 0x6ebf21c4, 0x3036b0ec, 0x3036b0ec};

namespace {

const unsigned GADGETCLI_GROW_STEP = 16;
const uint32_t GADGETCLI_SIGHT_CLOSED = 1;
const uint32_t GADGETCLI_SIGHT_OPEN = 2;

GadgetCliUiObserver s_uiObserver;

// The map operations over the current map: nothing without one.
void MapPlaySequence(uint32_t propId, uint32_t key, uint32_t mode)
{
    // A prop command that comes while no map exists is lost, not kept for the next map; the other
    // map operations here test the same way.
    if (MapIsCreated())
        MapPropPlaySequence(propId, key, mode);
}
void MapSetColour(uint32_t propId, const float colour[5])
{
    if (MapIsCreated())
        MapPropSetColour(propId, colour);
}
void MapClearTexture(uint32_t propId, uint32_t blitId)
{
    if (MapIsCreated())
        MapPropClearTexture(propId, blitId);
}
void MapSetTextureCallback(uint32_t propId, uint32_t teamToken,
                           void (*callback)(HGrTexture texture, uint32_t key, bool useEmblem))
{
    if (MapIsCreated())
        MapPropSetTextureCallback(propId, teamToken, callback);
}
void MapSetPathEnabled(uint32_t propId, unsigned blocker, bool enabled)
{
    if (MapIsCreated())
        MapSetPropPathEnabled(propId, blocker, enabled);
}
void MapSetSightState(uint32_t propId, uint32_t state)
{
    if (MapIsCreated())
        MapSetSightPlacementState(propId, state);
}

// The entries follow the field order of GadgetCliMapOps. clearTexture and setSightState have the
// same signature, so swapping those two would still compile.
const GadgetCliMapOps GADGETCLI_MAP_OPS = {MapPlaySequence,   MapSetColour,
                                           MapClearTexture,   MapSetTextureCallback,
                                           MapSetPathEnabled, MapSetSightState};
// Never null: GadgetCliSetMapOps turns null into the default table, so the prop handlers call
// through it without a test.
const GadgetCliMapOps* s_mapOps = &GADGETCLI_MAP_OPS;

// Frames first, then the observer. ui and its text belong to the caller and may be gone after the
// call, so a receiver that needs the text later must copy it.
void GadgetcliBroadcast(uint32_t msgId, const GadgetCliTextUi& ui)
{
    FrameBroadcastMessage(msgId, const_cast<GadgetCliTextUi*>(&ui), nullptr);
    if (s_uiObserver)
        s_uiObserver(msgId, &ui, sizeof(ui));
}

// The gadget of an agent; null (nothing logged) for agents of another
// definition, as the server may address any agent.
GadgetCliGadget* GadgetcliFind(uint32_t agentId)
{
    unsigned def = 0;
    void* owner = nullptr;
    // The definition is compared before the cast because the owner has this type only for agents
    // made by GadgetcliFactory; the quiet factory sets no owner.
    if (!AgentGetUserData(agentId, &def, &owner) || def != GADGET_CLI_AGENT_DEF || !owner)
        return nullptr;
    return static_cast<GadgetCliGadget*>(owner);
}

// Runs the life of one gadget: the object made by GadgetcliFactory gets its view on NOTIFY_CREATE
// and is freed on NOTIFY_DESTROY. After that no pointer got from GadgetcliFind or
// GadgetCliAgentGetGadget may be used.
void GadgetcliNotify(const AgentNotify* notify)
{
    GadgetCliGadget* gadget = static_cast<GadgetCliGadget*>(notify->targetOwner);
    ASSERT_MSG(gadget, "gadget");
    switch (notify->code) {
        case NOTIFY_CREATE:
            // Tests the flags copied at creation, so hiding a kind later leaves the views of its
            // existing agents alone. hasView keeps a repeated notification from making a second
            // view.
            if (!(gadget->hidden & GADGET_CLI_KIND_HIDDEN) && !gadget->hasView) {
                AvCreateGadget(gadget->agentId, gadget->gadgetIndex);
                gadget->hasView = true;
            }
            break;
        case NOTIFY_DESTROY:
            if (gadget->hasView)
                AvRemoveGadget(gadget->agentId);
            MEM_DELETE(gadget);
            break;
        default:
            break;
    }
}

void GadgetcliNotifyQuiet(const AgentNotify*) {}

void GadgetcliFactory(uint32_t agentId, uint32_t gadgetIndex, uint32_t, AgentFactoryResult* result)
{
    // The server defines a kind before it creates its agents; an agent of
    // an undefined kind is refused (the agent layer drops it).
    GadgetCliContext* context = GadgetCliGetContext();
    // Passing this test means only that the table reaches the index. If kind 5 is defined first,
    // kinds 0 to 4 exist too, with default records: model id 0, scale 100, empty name.
    if (gadgetIndex >= context->records.size()) {
        GADGET_LOG_BAD("Gadget agent %u of undefined kind %u dropped", agentId, gadgetIndex);
        return;
    }
    GadgetCliGadget* gadget = MEM_NEW(GadgetCliGadget);
    gadget->agentId = agentId;
    gadget->hidden = context->records[gadgetIndex].hidden;
    gadget->gadgetIndex = gadgetIndex;
    result->notifyFunc = GadgetcliNotify;
    // From here the agent owns the object; GadgetcliNotify deletes it.
    result->owner = gadget;
}

void GadgetcliFactoryQuiet(uint32_t, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = GadgetcliNotifyQuiet;
}

void* GadgetCliCreate()
{
    // The agent definitions are registered together with the making of the context that their
    // factory reads.
    AgentRegisterDef(GADGET_CLI_AGENT_DEF, GadgetcliFactory);
    AgentRegisterDef(GADGET_CLI_AGENT_DEF_QUIET, GadgetcliFactoryQuiet);
    return MEM_NEW(GadgetCliContext);
}

void GadgetCliDestroy(void* value)
{
    GadgetCliContext* context = static_cast<GadgetCliContext*>(value);
    MEM_DELETE(context);
}

// The constructor of the static object registers the slot's create and destroy functions during
// static initialisation, so no start-up code has to call it.
struct CGadgetCliRegister
{
    CGadgetCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_GADGET, GadgetCliCreate);
        PropRegisterDestroy(PROP_SLOT_GADGET, GadgetCliDestroy);
    }
} s_gadgetCliRegister;

// The record of a kind index from the server, the table grown to it; null
// (logged) for an index at or above the limit.
GadgetCliRecord* GadgetcliKindAt(uint32_t gadgetIndex, const char* what)
{
    if (gadgetIndex >= GADGET_CLI_KIND_LIMIT) {
        GADGET_LOG_BAD("Gadget: %s of kind %u dropped (limit %u)", what, gadgetIndex,
                       GADGET_CLI_KIND_LIMIT);
        return nullptr;
    }
    // The returned pointer is good only until the table next grows, as growing past the capacity
    // moves the records.
    std::vector<GadgetCliRecord>& records = GadgetCliGetContext()->records;
    if (gadgetIndex >= records.size()) {
        // Capacity is rounded up to a multiple of 16, but the size stops at the index: for index
        // 20, grown is (20 / 16 + 1) * 16 = 32 and the table ends with 21 records. The size must
        // stay exact, as GadgetcliFactory refuses kinds at or past it.
        const size_t grown = (gadgetIndex / GADGETCLI_GROW_STEP + 1) * GADGETCLI_GROW_STEP;
        records.reserve(grown);
        records.resize(gadgetIndex + 1);
    }
    return &records[gadgetIndex];
}

// Colours count from 1 and the last one is included. 0 fails here, so GadgetCliPropColour handles
// it before asking.
bool GadgetcliTeamColourValid(uint32_t colour)
{
    return colour >= 1 && colour <= COLOR_COUNT_TEAM;
}

} // namespace

GadgetCliContext* GadgetCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_GADGET);
    if (!context) {
        context = GadgetCliCreate();
        // Without storing the pointer the next call would build a second, empty context.
        PropContextSetSlot(PROP_SLOT_GADGET, context);
    }
    return static_cast<GadgetCliContext*>(context);
}

const GadgetCliRecord* GadgetCliGetRecord(unsigned gadgetIndex)
{
    GadgetCliContext* context = GadgetCliGetContext();
    ASSERT_MSG(gadgetIndex < context->records.size(), "gadgetIndex < context->records.size()");
    // Points into the vector, so it must not be held across a definition or hiding that may grow
    // the table.
    return &context->records[gadgetIndex];
}

const GadgetCliGadget* GadgetCliAgentGetGadget(uint32_t agentId)
{
    return GadgetcliFind(agentId);
}

const char16_t* GadgetCliAgentGetName(uint32_t agentId)
{
    const GadgetCliGadget* gadget = GadgetcliFind(agentId);
    if (!gadget)
        return u"";
    // A name from message 0x112 goes before the kind's name. Either result is borrowed from a live
    // string and can dangle once that name is replaced or the gadget is removed.
    if (!gadget->name.empty())
        return gadget->name.c_str();
    const GadgetCliContext* context = GadgetCliGetContext();
    return gadget->gadgetIndex < context->records.size()
               ? context->records[gadget->gadgetIndex].name.c_str()
               : u"";
}

void GadgetCliDefineKind(uint32_t gadgetIndex, uint32_t modelFileId, uint32_t flags, uint32_t scale,
                         const char16_t* name)
{
    GadgetCliRecord* record = GadgetcliKindAt(gadgetIndex, "definition");
    if (!record)
        return;
    // A second definition overwrites all three words, so one with bit 0 clear ends an earlier
    // hiding; agents already created keep the flags they copied.
    record->modelFileId = modelFileId;
    record->hidden = flags;
    record->scale = scale;
    // An empty name keeps the one given before.
    if (name && name[0])
        record->name = name;
}

void GadgetCliHideKind(uint32_t gadgetIndex)
{
    // Works for a kind not defined yet: the table grows, and agents of that kind are then accepted
    // but get no view. The whole flag word becomes 1, so other bits are lost.
    if (GadgetCliRecord* record = GadgetcliKindAt(gadgetIndex, "hiding"))
        record->hidden = 1;
}

void GadgetCliShowText(uint32_t value, const char16_t* text)
{
    GadgetcliBroadcast(GADGET_CLI_UI_TEXT, {0, value, text});
}

void GadgetCliDialogAppend(const char16_t* text)
{
    std::u16string& dialog = GadgetCliGetContext()->dialog;
    const size_t length = std::char_traits<char16_t>::length(text);
    // A piece that does not fit is dropped whole and the collected text stays: with 4090 units
    // held, a piece of 10 would make 4100 and is refused, while one of 6 still fits.
    if (dialog.size() + length > GADGET_CLI_DIALOG_LIMIT) {
        GADGET_LOG_BAD("Gadget: dialogue text past %u units dropped", GADGET_CLI_DIALOG_LIMIT);
        return;
    }
    dialog.append(text, length);
}

void GadgetCliDialogSend(uint32_t value)
{
    std::u16string text;
    // The swap empties the collector before any check, so refused text cannot run into the next
    // dialogue, and the local string keeps the text alive during the broadcast.
    text.swap(GadgetCliGetContext()->dialog);
    if (!text.empty() && !TextValidateCoded(text.c_str())) {
        GADGET_LOG_BAD("Gadget: invalid coded dialogue text (message 0x10b) dropped");
        return;
    }
    GadgetcliBroadcast(GADGET_CLI_UI_DIALOG, {0, value, text.empty() ? nullptr : text.c_str()});
}

void GadgetCliLaunch(uint32_t agentId)
{
    GadgetCliGadget* gadget = GadgetcliFind(agentId);
    if (!gadget || !gadget->hasView)
        return;
    AvGadgetLaunch(agentId, 0);
    // Only the stored open bit is cleared; the other bits stay as the last flags message set them.
    gadget->flags &= ~GADGET_CLI_FLAG_OPEN;
}

void GadgetCliSetValue(uint32_t agentId, uint32_t value)
{
    GadgetCliGadget* gadget = GadgetcliFind(agentId);
    // Only the view takes the value. The gadget object keeps no copy, so for a gadget without a
    // view it is lost.
    if (gadget && gadget->hasView)
        AvGadgetSetTeamColour(agentId, value);
}

void GadgetCliSetName(uint32_t agentId, const char16_t* name)
{
    GadgetCliGadget* gadget = GadgetcliFind(agentId);
    // An empty name changes nothing, so this call cannot take a gadget back to its kind's name.
    if (gadget && name[0])
        gadget->name = name;
}

void GadgetCliSetTeam(uint32_t agentId, uint32_t teamToken)
{
    GadgetCliGadget* gadget = GadgetcliFind(agentId);
    if (!gadget)
        return;
    // The view asks the match for the team: a token that names none is
    // dropped here.
    if (!MissionCliValidateTeam(teamToken)) {
        GADGET_LOG_BAD("Gadget %u: team %08x is no match team", agentId, teamToken);
        return;
    }
    if (gadget->hasView)
        AvGadgetSetFromGameEntity(agentId, teamToken);
}

void GadgetCliSetFlags(uint32_t agentId, uint32_t flags)
{
    GadgetCliGadget* gadget = GadgetcliFind(agentId);
    if (!gadget)
        return;
    // Taken before the flags are overwritten. Going from 0x21 to 0x01 gives 0x20: the gadget stays
    // open and is reported selectable again.
    const uint32_t changed = gadget->flags ^ flags;
    gadget->flags = flags;
    // A gadget of a hidden kind keeps its flags but has no view to open or
    // close; a change of its selectability is reported all the same.
    if (gadget->hasView) {
        // Open or idle is sent with each message, whether or not the bit changed; only the
        // selectability below waits for a change.
        if (flags & GADGET_CLI_FLAG_OPEN)
            AvGadgetActivate(agentId, flags);
        else
            AvGadgetSetIdle(agentId, flags);
    }
    if (changed & GADGET_CLI_FLAG_UNSELECTABLE)
        AvGadgetSetUnselectable(agentId, (flags & GADGET_CLI_FLAG_UNSELECTABLE) != 0);
}

void GadgetCliPropAnimation(uint32_t propId, uint32_t animation, uint32_t flags)
{
    if (animation >= GADGET_CLI_ANIMATIONS) {
        GADGET_LOG_BAD("Gadget: prop %u animation %u dropped", propId, animation);
        return;
    }
    // Bit 0 gives 3 and bit 1 gives 4, so flags 1, 2 and 3 become modes 3, 4 and 7; higher bits
    // are ignored.
    const uint32_t mode = ((flags & 0x1) ? 3 : 0) | ((flags & 0x2) ? 4 : 0);
    s_mapOps->playSequence(propId, GADGET_CLI_ANIMATION_KEYS[animation], mode);
}

void GadgetCliPropColour(uint32_t propId, uint32_t colour)
{
    if (!colour) {
        s_mapOps->clearTexture(propId, 1);
        s_mapOps->clearTexture(propId, 2);
        return;
    }
    if (!GadgetcliTeamColourValid(colour)) {
        GADGET_LOG_BAD("Gadget: prop %u colour %u dropped", propId, colour);
        return;
    }
    s_mapOps->setColour(propId, ConstColorTeamGetAdjust(colour));
}

void GadgetCliPropTeamTexture(uint32_t propId, uint32_t teamToken)
{
    // Token 0 removes the callback. Another token is not checked here, as GadgetCliTeamTexture
    // checks it when the map calls.
    s_mapOps->setTextureCallback(propId, teamToken, teamToken ? GadgetCliTeamTexture : nullptr);
}

void GadgetCliPropBlockers(uint32_t propId, uint32_t openMask, uint32_t changeMask)
{
    // With openMask 0x5 and changeMask 0x6, blocker 0 is skipped, 1 closes and 2 opens. The sight
    // state carries no blocker number: it is set once for each changed bit, so the highest one is
    // applied last, here open.
    for (unsigned n = 0; n < 32; ++n) {
        const uint32_t bit = uint32_t(1) << n;
        if (!(changeMask & bit))
            continue;
        const bool open = (openMask & bit) != 0;
        s_mapOps->setPathEnabled(propId, n, open);
        s_mapOps->setSightState(propId, open ? GADGETCLI_SIGHT_OPEN : GADGETCLI_SIGHT_CLOSED);
    }
}

void GadgetCliTeamTexture(HGrTexture texture, uint32_t teamToken, bool useEmblem)
{
    // Called by the map when the prop's texture is built: the team may have
    // gone since the server named it.
    if (MissionCliGetMap() != MISSION_MAP_GAME || !MissionCliValidateTeam(teamToken)) {
        GADGET_LOG_BAD("Gadget: team texture of unknown team %08x", teamToken);
        return;
    }
    // The agent at index 0 stands for the whole team: its value is the colour and its data the
    // emblem words.
    const uint32_t partyId = MissionCliGetGameAgent(teamToken, 0);
    const uint32_t colour = MissionCliGetGameEntityValue(partyId);
    const uint32_t* emblem = static_cast<const uint32_t*>(MissionCliGetGameEntityData(partyId));
    if (useEmblem && emblem) {
        const GuildCliCape cape = {emblem[0], emblem[1], emblem[2], emblem[3],
                                   emblem[4], emblem[5], emblem[6]};
        // An emblem is applied even without a valid team colour; 0 is passed in its place.
        CompositeApplyTeamTexture(texture, COMPOSITE_RES_FULL, &cape,
                                  GadgetcliTeamColourValid(colour) ? colour : 0);
        return;
    }
    // With neither emblem nor valid colour the texture stays untouched, and the lookup below gets
    // only colours in its range.
    if (!GadgetcliTeamColourValid(colour))
        return;
    const float* adjust = ConstColorTeamGetAdjust(colour);
    GrTextureAdjust(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
}

void GadgetCliSetUiObserver(GadgetCliUiObserver observer)
{
    s_uiObserver = observer;
}

void GadgetCliSetMapOps(const GadgetCliMapOps* ops)
{
    // The table is kept by pointer, not copied, so it must live as long as it is in use.
    s_mapOps = ops ? ops : &GADGETCLI_MAP_OPS;
}
