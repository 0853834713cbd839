// The gadget view and the gadget operations of the agent view.
#include "game/agentview/avgadget.h"

#include "base/rtl/file.h"
#include "base/rtl/fileid.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapquery.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avproj.h"
#include "game/const/const.h"
#include "game/const/constmisc.h"
#include "game/const/programmer/constcolor.h"
#include "game/gadget/gadgetcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"

#include <cmath>
#include <utility>

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

// Gives a gadget its model, selection and animations, and times its missiles, hits and item drops
// by triggers. QueueProjectile and QueueHit park actions on a trigger, and Launch plays the launch
// sequence and adds the launch trigger they can join. OnTrigger then creates the missile, adds an
// impact trigger for its flight time and moves the waiting hits there. Item drops wait in one list
// shared by the gadgets until Activate's trigger fires. The free functions at the end find the
// view by agent id and pass the call on.
const uint32_t GADGET_SELECTED_COLOUR = 0xFF00FF00;
const uint32_t GADGET_RING_COLOUR = 0x6000FF00;
const uint32_t GADGET_PLATE_COLOUR = 0xFFFFFF00;
const uint32_t GADGET_PLATE_PASSIVE = 0xC0FFFF00;
// Either bit is enough: MatchMask ands this with the kind, so kind 0x4 can be selected and kind
// 0x1 cannot.
const uint32_t GADGET_KIND_SELECTABLE = 0x2 | 0x4;
const uint32_t GADGET_MODEL_FLAGS = 0x2;
const unsigned GADGET_SORT = 3;
const uint32_t GADGET_EXECUTE_KEY = 1;
const uint32_t GADGET_ACTION_LAUNCH = 11;
const uint32_t GADGET_ACTION_HIT = 12;
const float GADGET_LAUNCH_GROUND_SEARCH = 5.0f;

// Items waiting for a gadget's activation: {item agent, gadget agent}.
TArray<std::pair<uint32_t, uint32_t>> s_drops;

// Play flags of the activation and idle sequences from the request's.
uint32_t GadgetPlayFlags(uint32_t request, uint32_t keepBit)
{
    // A clear request bit adds play flags. Request 0 gives 4 + 3 = 7, 0x8 alone gives 3, the keep
    // bit alone gives 4, and both together give 0. Activate passes 0x2 as its keep bit and SetIdle
    // 0x4, so the same request can play differently in the two.
    return ((request & 0x8) ? 0 : 4) + ((request & keepBit) ? 0 : 3);
}

// The texture a team colour goes on: blit 2, else 1; 0 when neither.
uint32_t GadgetTeamBlit(HModel model)
{
    // Texture 2 is tried first, so it wins on a model that has both. The texture is fetched just
    // to see whether it exists, and its reference is closed at once.
    for (uint32_t blit : {2u, 1u}) {
        HGrTexture texture = nullptr;
        ModelGetTexture(model, blit, &texture, nullptr);
        if (texture) {
            HandleClose(texture);
            return blit;
        }
    }
    return 0;
}

void GadgetTintBlit(HModel model, uint32_t blit, uint32_t colourId)
{
    // The clear comes before the test for colour 0, so a call with colour 0 still leaves the
    // texture cleared and without a new adjustment.
    ModelClearTexture(model, blit);
    if (!colourId)
        return;
    HGrTexture texture = nullptr;
    ModelGetTexture(model, blit, &texture, nullptr);
    if (!texture)
        return;
    const float* adjust = ConstColorTeamGetAdjust(colourId);
    GrTextureAdjust(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    HandleClose(texture);
}

} // namespace

AvGadget::AvGadget(uint32_t agentId, uint32_t gadgetIndex)
    : AvAgent(agentId, AV_TYPE_GADGET), m_gadgetIndex(gadgetIndex)
{
    m_kind = 0;
    m_flags &= ~(GADGET_FLAG_ACTIVATING | 0x10000);
    // The index is checked before the record is fetched. After a bad index the view still exists,
    // but with kind 0 and no model: it draws nothing and MatchMask turns it down.
    if (gadgetIndex >= GadgetCliGetContext()->records.size()) {
        LogMsg(2, "Gadget %u: no gadget kind %u", agentId, gadgetIndex);
        return;
    }
    const GadgetCliRecord* record = GadgetCliGetRecord(gadgetIndex);
    // The record's hidden field supplies the kind bits, which MatchMask tests and AvGadgetGetKind
    // returns.
    m_kind = record->hidden;
    if (!record->modelFileId)
        return;
    if (!FileIdIsValid(record->modelFileId)) {
        LOG_AT(2, "Gadget %u: model %#x of kind %u is no file id", agentId, record->modelFileId,
               gadgetIndex);
        return;
    }
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(record->modelFileId, name);
    HModel model = ModelLoad(name, m_pos, GADGET_MODEL_FLAGS, nullptr);
    SetModel(model);
    // This closes the local reference from ModelLoad; from here on the code works through m_model.
    HandleClose(model);
    ModelSetSort(m_model, GADGET_SORT);
    // The record's scale is in percent: 150 becomes 1.5, and 100 needs no call.
    if (record->scale != 100)
        SetScale(float(record->scale) * 0.01f, true);
    SetIdle(0);
}

// Pending work is neither fired nor cancelled here; Flush is the method that settles it.
AvGadget::~AvGadget()
{
    // The actions and triggers are the pools' records: only unlink them.
    m_actions.UnlinkAll();
    m_triggers.UnlinkAll();
}

void AvGadget::GetSelectInfo(bool selected, AvSelectInfo* out)
{
    out->colour = selected ? GADGET_SELECTED_COLOUR : GADGET_RING_COLOUR;
    out->art = 1;
}

void AvGadget::GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second)
{
    *plate = {GadgetCliAgentGetName(m_agentId), 0, GADGET_PLATE_COLOUR, GADGET_PLATE_PASSIVE, 0};
    if (second)
        *second = {};
}

void AvGadget::Flush()
{
    // The head is read anew on each turn, so a trigger added while another fires, such as the
    // impact trigger of a launch, is settled too. Unlinking before the fire or cancel keeps the
    // loop moving whatever those calls do.
    while (CTrigger* trigger = m_triggers.Head()) {
        trigger->m_ownerLink.Unlink();
        if (AvChar::TriggerFiresOnFlush(trigger->m_type))
            AvTriggerFire(trigger);
        else
            AvTriggerCancel(trigger);
    }
    while (ActionChar* action = m_actions.Head())
        ActionCharFree(action);
}

bool AvGadget::Render(bool culled, float seconds, TArray<HGrModel>* out)
{
    if (culled || !m_model)
        return false;
    // Fade runs before the alpha test, so a gadget at alpha 0 still gets its fade step and is not
    // stuck there by the early return.
    Fade();
    if (!m_alpha)
        return false;
    ModelRender(m_model, seconds, out, 0);
    m_flags |= VIEW_FLAG_RENDERED;
    return true;
}

uint32_t AvGadget::MatchMask(uint32_t mask, float* penalty)
{
    *penalty = 0;
    // All three conditions must hold: the caller asks for gadgets, the kind is selectable, and
    // SetUnselectable has not switched this gadget off.
    return (mask & AV_TYPE_GADGET) && (m_kind & GADGET_KIND_SELECTABLE) &&
           !(m_flags & GADGET_FLAG_UNSELECTABLE);
}

CTrigger* AvGadget::FindTrigger(uint32_t kind) const
{
    // Fired triggers are skipped, because an action parked on one would wait for a firing that has
    // already happened.
    for (CTrigger* t = m_triggers.Head(); t; t = m_triggers.Next(t))
        if (t->m_type == kind && !t->m_fired)
            return t;
    return nullptr;
}

CTrigger* AvGadget::AddTrigger(uint32_t kind, float seconds, uint32_t value)
{
    CTrigger* trigger = AvTriggerCreate(kind, seconds, value, nullptr, m_agentId);
    // Linking at the tail keeps creation order, so FindTrigger returns the oldest waiting trigger
    // of a kind.
    m_triggers.LinkTail(trigger);
    return trigger;
}

int32_t AvGadget::PickSequence(uint32_t code) const
{
    // A model that is still loading gives -1 just like a missing sequence, so callers need no
    // separate loaded test before starting what they picked.
    return m_model && ModelIsLoaded(m_model) ? SeqPick(m_model, code, 0) : -1;
}

void AvGadget::Activate(uint32_t playFlags)
{
    // Without an activation sequence nothing is scheduled, so items waiting for this gadget's
    // activation go on waiting.
    const int32_t index = PickSequence(GADGET_SEQ_ACTIVATE);
    if (index < 0)
        return;
    ModelStartSequenceIndex(m_model, uint32_t(index), GadgetPlayFlags(playFlags, 0x2));
    // The sequence's execute key sets the moment of activation. A time that is not finite becomes
    // 0, so the activation still fires.
    float at = SeqGetTriggerTime(m_model, index, GADGET_EXECUTE_KEY);
    if (!std::isfinite(at))
        at = 0.0f;
    // The sequence code travels as the trigger's value, and OnTrigger releases drops for that
    // value alone.
    AvTriggerCreate(GADGET_TRIGGER_ACTIVATED, at, GADGET_SEQ_ACTIVATE, nullptr, m_agentId);
    m_flags |= GADGET_FLAG_ACTIVATING;
}

void AvGadget::SetIdle(uint32_t playFlags)
{
    // A model without an idle sequence falls back to code 0. The activating flag is cleared below
    // even when neither is found.
    int32_t index = PickSequence(GADGET_SEQ_IDLE);
    if (index < 0)
        index = PickSequence(0);
    if (index >= 0)
        ModelStartSequenceIndex(m_model, uint32_t(index), GadgetPlayFlags(playFlags, 0x4));
    m_flags &= ~GADGET_FLAG_ACTIVATING;
}

// The action goes on two lists through two links: the gadget's, so Flush can free what is left,
// and the trigger's, so OnTrigger finds it. The loops that free from the head rely on
// ActionCharFree taking it off both.
ActionChar* AvGadget::ParkAction(CTrigger* trigger, uint32_t code)
{
    ActionChar* action = ActionCharAlloc();
    action->code = code;
    action->agentId = m_agentId;
    m_actions.LinkTail(action);
    trigger->m_actions.LinkTail(action);
    return action;
}

void AvGadget::QueueProjectile(const float target[2], uint32_t plane, float seconds,
                               uint32_t effectId, uint32_t value)
{
    // A projectile joins a launch that is already waiting for its animation. With none waiting, it
    // gets its own trigger at 0 seconds and does not wait for an execute key.
    CTrigger* trigger = FindTrigger(GADGET_TRIGGER_LAUNCH);
    if (!trigger)
        trigger = AddTrigger(GADGET_TRIGGER_LAUNCH, 0.0f, 0);
    ActionChar* action = ParkAction(trigger, GADGET_ACTION_LAUNCH);
    // OnTrigger reads these slots by position: 1 is the flight time, 2 the effect, 3 and 4 the
    // target's x and y, 5 its plane. Change both places together.
    action->params[0].u = value;
    action->params[1].f = seconds;
    action->params[2].u = effectId;
    action->params[3].f = target[0];
    action->params[4].f = target[1];
    action->params[5].u = plane;
}

void AvGadget::QueueHit(uint32_t key, uint32_t weaponType)
{
    // The hit waits for the missile's impact: on the impact trigger when the
    // missile flies, else on the launch that will fire it.
    CTrigger* trigger = FindTrigger(GADGET_TRIGGER_HIT);
    if (!trigger)
        trigger = FindTrigger(GADGET_TRIGGER_LAUNCH);
    if (!trigger)
        trigger = AddTrigger(GADGET_TRIGGER_HIT, 0.0f, 0);
    // The same key goes to the world view below, and OnTrigger later hands it to
    // AvCharReleaseWorldImpact, so the two must match.
    ParkAction(trigger, GADGET_ACTION_HIT)->params[0].u = key;
    AvChar* world = AvCharWorld();
    if (!world)
        return;
    // The world view parks its own impact until the gadget releases it
    // (the trigger is only a backstop).
    world->AddTrigger(PROJ_SECONDS_MAX, AvChar::CHAR_TRIGGER_PROJECTILE, key, nullptr);
    world->ProjectileImpact(key, weaponType);
}

void AvGadget::Launch()
{
    int32_t index = PickSequence(GADGET_SEQ_LAUNCH);
    if (index < 0) {
        LogMsg(2, "Gadget lacks launch animation");
        // The launch goes on with sequence 0, and a launch trigger is added in any case, even
        // without a loaded model. With an execute key at 0.4 seconds and a flight of 1.5, the
        // missile leaves at 0.4 and its hits are released at 1.9.
        index = 0;
    }
    float at = 0.0f;
    if (m_model && ModelIsLoaded(m_model)) {
        ModelStartSequenceIndex(m_model, uint32_t(index), 4);
        at = SeqGetTriggerTime(m_model, index, GADGET_EXECUTE_KEY);
    }
    if (!std::isfinite(at)) {
        LogMsg(2, "Gadget launch animation lacks execute trigger");
        at = 0.0f;
    }
    AddTrigger(GADGET_TRIGGER_LAUNCH, at, 0);
}

void AvGadget::SetTeamColour(uint32_t colourId)
{
    // The colour is not stored, so a call made before the model has loaded has no later effect.
    if (!m_model || !ModelIsLoaded(m_model))
        return;
    if (const uint32_t blit = GadgetTeamBlit(m_model))
        GadgetTintBlit(m_model, blit, colourId);
}

void AvGadget::SetFromGameEntity(uint32_t key)
{
    // The key comes from the server: a team the mission does not know
    // leaves the gadget as it is.
    const uint32_t entity =
        MissionCliGetMap() == MISSION_MAP_GAME ? MissionCliGetGameAgent(key, 0) : 0;
    if (!entity) {
        LogMsg(2, "Gadget %u: no game entity for team %08x", m_agentId, key);
        return;
    }
    const uint32_t colourId = MissionCliGetGameEntityValue(entity);
    if (!m_model || !ModelIsLoaded(m_model))
        return;
    // A model with a team texture (texture 2) shows the team's emblem on
    // it, or its colour where the team has no emblem; others are tinted.
    HGrTexture texture = nullptr;
    ModelGetTexture(m_model, 2, &texture, nullptr);
    if (!texture) {
        SetTeamColour(colourId);
        return;
    }
    HandleClose(texture);
    // The texture is cleared and then fetched again, so the emblem goes onto what the model
    // returns after the clear and not onto the one fetched above.
    ModelClearTexture(m_model, 2);
    texture = nullptr;
    ModelGetTexture(m_model, 2, &texture, nullptr);
    if (texture) {
        GadgetCliTeamTexture(texture, key, true);
        HandleClose(texture);
    }
}

void AvGadget::SetUnselectable(bool on)
{
    if (on) {
        m_flags |= GADGET_FLAG_UNSELECTABLE;
        // Both markers go when the gadget becomes unselectable; making it selectable again does
        // not bring them back.
        SetTargetMarker(false);
        SetSecondaryMarker(false);
    } else {
        m_flags &= ~GADGET_FLAG_UNSELECTABLE;
    }
}

void AvGadget::OnTrigger(CTrigger* trigger)
{
    switch (trigger->m_type) {
        case GADGET_TRIGGER_HIT:
            while (ActionChar* action = trigger->m_actions.Head()) {
                AvCharReleaseWorldImpact(action->params[0].u);
                ActionCharFree(action);
            }
            break;
        case GADGET_TRIGGER_LAUNCH: {
            ActionChar* action = trigger->m_actions.Head();
            while (action && action->code != GADGET_ACTION_LAUNCH)
                action = trigger->m_actions.Next(action);
            // A launch for which no projectile was queued makes no missile and no impact trigger.
            if (!action)
                break;
            const IAgentView::CharParam* p = action->params;
            const float seconds = p[1].f;
            // The range test must come first, since it guards the table lookup. An effect without
            // a file makes no missile, but the impact trigger is still added below, so the hits
            // are released on time.
            if (p[2].u < EFFECTS && ConstEffectGet(p[2].u)->file) {
                char16_t name[FILE_ID_NAME_CHARS];
                FileIdToName(ConstEffectGet(p[2].u)->file, name);
                float from[3];
                GetActionPoint(GADGET_LAUNCH_POINT, from);
                // The target comes with x, y and plane only. Its height is taken from the map, or
                // from the gadget's own position when there is no map.
                const float to[3] = {p[3].f, p[4].f,
                                     MapIsCreated()
                                         ? MapGetAltitude({p[3].f, p[4].f, p[5].u, nullptr},
                                                          GADGET_LAUNCH_GROUND_SEARCH)
                                         : m_pos[2]};
                AvProjCreate(name, from, to, seconds);
            } else {
                LogMsg(2, "Gadget %u: projectile of effect %u dropped", m_agentId, p[2].u);
            }
            // The flight time was copied out of the action earlier, because the action is freed on
            // the next line.
            CTrigger* impact = AddTrigger(GADGET_TRIGGER_HIT, seconds, 0);
            ActionCharFree(action);
            // Hits that came before the launch wait for this impact.
            for (ActionChar* hit = trigger->m_actions.Head(); hit;) {
                // The next hit is read before this one moves, since moving it changes the link the
                // walk follows. The hits keep their order on the impact trigger.
                ActionChar* next = trigger->m_actions.Next(hit);
                if (hit->code == GADGET_ACTION_HIT) {
                    hit->m_triggerLink.Unlink();
                    impact->m_actions.LinkTail(hit);
                }
                hit = next;
            }
            break;
        }
        case GADGET_TRIGGER_ACTIVATED:
            if (trigger->m_value != GADGET_SEQ_ACTIVATE)
                break;
            for (unsigned i = 0; i < s_drops.Count();) {
                if (s_drops[i].second != m_agentId) {
                    ++i;
                    continue;
                }
                const uint32_t item = s_drops[i].first;
                // The last entry fills the gap and the index stays put, so the moved entry is
                // tested next: removing A from A, B, C leaves C, B. The entry is gone before Drop
                // runs, so Drop meets a consistent list.
                s_drops[i] = s_drops[s_drops.Count() - 1];
                s_drops.SetCount(s_drops.Count() - 1);
                if (AvItem* view = AvItemFind(item))
                    view->Drop(true);
            }
            break;
        default:
            break;
    }
}

AvGadget* AvGadgetFind(uint32_t agent)
{
    // The cast holds only as long as ManagerFindGadget returns gadget views or null.
    return static_cast<AvGadget*>(ManagerFindGadget(agent));
}

void AvGadgetShutdown()
{
    s_drops.Clear();
}

unsigned AvGadgetCountDrops(uint32_t gadgetAgent)
{
    unsigned n = 0;
    for (unsigned i = 0; i < s_drops.Count(); ++i)
        n += s_drops[i].second == gadgetAgent;
    return n;
}

void AvGadgetAddDrop(uint32_t itemAgent, uint32_t gadgetAgent)
{
    // The entry stays until OnTrigger handles the gadget's activation or AvGadgetShutdown clears
    // the list. Adding the same pair twice calls Drop twice.
    s_drops.Push({itemAgent, gadgetAgent});
}

// The operations.

namespace {

AvGadget* GadgetRequire(uint32_t agent)
{
    AvGadget* view = AvGadgetFind(agent);
    // Callers use the returned view without a null test, so this is for operations whose agent
    // must have a view. Operations that may arrive without one call AvGadgetFind and do nothing on
    // null.
    AvNeedCheck(AV_NEED_GADGET_VIEW, agent, view ? AV_TYPE_GADGET : 0);
    return view;
}

} // namespace

void AvGadgetActivate(uint32_t agent, uint32_t value)
{
    GadgetRequire(agent)->Activate(value);
}

void AvGadgetSetIdle(uint32_t agent, uint32_t value)
{
    GadgetRequire(agent)->SetIdle(value);
}

uint32_t AvGadgetGetKind(uint32_t agent)
{
    return GadgetRequire(agent)->m_kind;
}

void AvGadgetQueueProjectile(uint32_t agent, float x, float y, uint32_t plane, float seconds,
                             uint32_t effectId, uint32_t value)
{
    const float target[2] = {x, y};
    if (AvGadget* view = AvGadgetFind(agent))
        view->QueueProjectile(target, plane, seconds, effectId, value);
}

void AvGadgetQueueHit(uint32_t agent, uint32_t a, uint32_t b)
{
    if (AvGadget* view = AvGadgetFind(agent))
        view->QueueHit(a, b);
}

void AvGadgetLaunch(uint32_t agent, uint32_t)
{
    if (AvGadget* view = AvGadgetFind(agent))
        view->Launch();
}

void AvGadgetSetTeamColour(uint32_t agent, uint32_t colour)
{
    GadgetRequire(agent)->SetTeamColour(colour);
}

void AvGadgetSetFromGameEntity(uint32_t agent, uint32_t entity)
{
    GadgetRequire(agent)->SetFromGameEntity(entity);
}

// Also told for gadgets of hidden kinds, which have no view.
void AvGadgetSetUnselectable(uint32_t agent, bool unselectable)
{
    if (AvGadget* view = AvGadgetFind(agent))
        view->SetUnselectable(unselectable);
}
