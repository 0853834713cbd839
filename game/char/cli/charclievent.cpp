// The character events: the meter part of each event, the state it keeps
// (appearance words, levels, the pending arguments of the emote events) and
// the character view operation that shows it; the meter rates and flags,
// the equipment messages and the messages that only drive views.
#include "game/char/cli/charclieventint.h"
#include "game/char/cli/charcliattribint.h"
#include "game/char/cli/charcliskillint.h"

#include "game/agentview/agentview.h"
#include "game/char/cli/charclibuffint.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliobserverint.h"
#include "game/char/cli/charcliprofint.h"
#include "game/const/constmisc.h"
#include "game/const/programmer/constcostume.h"
#include "game/item/itemcli.h"

#include "base/rtl/file.h"
#include "base/rtl/fileid.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/model/model.h"
#include "engine/sound/sndapi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An agent's meters as the server drives them, kept apart from the views so they stay current even
// on a client that shows nothing.
struct CharclieventMeter
{
    CharPool pool[CHAR_METERS];
    uint32_t flags = 0;
};

struct CharclieventState
{
    // Indexed directly by agent id. Slot 0 is never written by a message, since
    // CharclieventMeterAt refuses id 0.
    std::vector<CharclieventMeter> agentMeters;
    // One set for the whole client, not one per agent: events 23 to 27 fill it, and the next event
    // 22 or 28 uses it up.
    uint32_t viewEventArgs[CHAR_VIEW_EVENT_ARGS] = {};
    // Handles owned here; each must be closed exactly once, by CharclieventPruneSounds or
    // CharCliEventReset.
    std::vector<HSound> soundHandles;
};

CharclieventState& CharclieventGet()
{
    return CharCliStoreGet<CharclieventState>();
}

// Event records as the message layer decodes them: without a source the
// value follows the agent.
struct CharclieventRecord
{
    uint32_t type;
    uint32_t agent;
    uint32_t source;
    uint32_t value;
};

// Reads an event record (its id into *id) and hands its fields, the source
// 0 where it has none, to the stub observer.
CharclieventRecord CharclieventRead(const void* record, uint32_t sourcedId, uint32_t* id)
{
    uint32_t words[5];
    std::memcpy(words, record, 4);
    const bool sourced = words[0] == sourcedId;
    // A sourced record has four words after the id, 16 bytes, and the other kind three, 12 bytes.
    // Copying 16 for the shorter kind would read past its end.
    std::memcpy(words + 1, static_cast<const uint8_t*>(record) + 4, sourced ? 16 : 12);
    *id = words[0];
    const CharclieventRecord e = sourced
                                     ? CharclieventRecord{words[1], words[2], words[3], words[4]}
                                     : CharclieventRecord{words[1], words[2], 0, words[3]};
    const uint32_t args[] = {e.type, e.agent, e.source, e.value};
    CharCliStubReport(*id, args, 4);
    return e;
}

float CharclieventFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The reverse of CharclieventFloat, for view calls that take a stat change as an integer but
// expect the raw bits: 0.5 goes over as 0x3f000000.
int32_t CharclieventBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The meter record of an agent the server names, grown to hold it, or null
// (logged) outside the agent module's ids.
CharclieventMeter* CharclieventMeterAt(uint32_t agent, unsigned msgId)
{
    // The id becomes a vector index below, so this test also bounds the growth that a single
    // message can cause.
    if (!agent || agent > AgentGetIdLimit()) {
        CHAR_LOG_BAD("Character message 0x%x: agent id %u outside 1..%u", msgId, agent,
                     AgentGetIdLimit());
        return nullptr;
    }
    std::vector<CharclieventMeter>& meters = CharclieventGet().agentMeters;
    if (meters.size() <= agent) {
        const size_t from = meters.size();
        // Agent 9 against a size of 4 grows the vector to 10 and initialises the pools of records
        // 4 to 9. Growth can move all the records, so a pointer from an earlier call must not be
        // kept across this one.
        meters.resize(size_t(agent) + 1);
        for (size_t i = from; i < meters.size(); ++i)
            for (CharPool& pool : meters[i].pool)
                CharPoolInit(&pool);
    }
    return &meters[agent];
}

// True on a client that shows no views: handlers still update meters and character state, but skip
// the view calls.
bool CharclieventSynth()
{
    return (CharCliContextGet()->clientFlags & CHAR_CLIENT_FLAG_SYNTH) != 0;
}

// Turns the agent towards the source of its event.
void CharclieventFace(uint32_t agent, uint32_t source)
{
    const float FACING_RATE = 2.0943952f;
    if (!AgentIsValid(agent) || !AgentIsValid(source))
        return;
    const CharCliChar* c = CharCliCharGet(agent);
    if (c && (c->m_flags & CharCliChar::FLAG_NO_TURN))
        return;
    const AgentPoint from = AgentGetPoint(agent), to = AgentGetPoint(source);
    // Two agents on the same spot give no direction; atan2(0, 0) would yield 0 and turn the agent
    // for no reason.
    if (from.x == to.x && from.y == to.y)
        return;
    // The angle runs from the agent to the source: a source straight up the y axis gives atan2(10,
    // 0), a quarter turn.
    AgentRotateTo(agent, std::atan2(to.y - from.y, to.x - from.x), FACING_RATE, 0);
}

// A server value the event asserts on: false (logged) when out of range.
bool CharclieventCheck(unsigned msgId, const CharclieventRecord& e)
{
    // These events set the maximum of energy or health, which must not be 0.
    if ((e.type == 41 || e.type == 42) && !e.value) {
        CHAR_LOG_BAD("Character message 0x%x: event %u on agent %u with maximum 0", msgId, e.type,
                     e.agent);
        return false;
    }
    // For these two types the source is no agent but an index into the equip or dye words of the
    // agent record, used unchecked in CharclieventDispatch.
    if ((e.type == 14 || e.type == 15) && e.source >= 5) {
        CHAR_LOG_BAD("Character message 0x%x: event %u on agent %u for slot %u", msgId, e.type,
                     e.agent, e.source);
        return false;
    }
    return true;
}

void CharclieventClearArgs(CharclieventState& state)
{
    std::fill(std::begin(state.viewEventArgs), std::end(state.viewEventArgs), 0);
}

// The events that only call a view operation: on the agent; with the
// value; with the source and the value.
struct CharclieventView1
{
    uint32_t type;
    void (*op)(uint32_t agent);
};
// A type belongs in one table only and must not also have a case in CharclieventDispatch, since
// the tables are searched first and a match ends the dispatch.
const CharclieventView1 s_charclieventView1[] = {
    {1, AvCharAttackImpact},  {2, AvCharAttackImpactSecond}, {3, AvCharAttackStop},
    {9, AvCharShake},         {12, AvCharClearNpcBang},      {13, AvCharQueueGeometryRefresh},
    {46, AvCharSkillImpact},  {47, AvCharSkillImpactSecond}, {49, AvCharAttackSkillInterrupt},
    {58, AvCharSkillRelease}, {59, AvCharSkillInterrupt},
};

struct CharclieventView2
{
    uint32_t type;
    void (*op)(uint32_t agent, uint32_t value);
};
const CharclieventView2 s_charclieventView2[] = {
    {11, AvCharSetNpcBang},     {29, AvCharSetGlow},        {30, AvCharSetGuild},
    {31, AvCharSetGuildForced}, {39, AvCharPlayFlagAction}, {65, AvCharSetTeamColor},
    {66, AvCharSetDownPose},
};

struct CharclieventView3
{
    uint32_t type;
    void (*op)(uint32_t agent, uint32_t source, uint32_t value);
};
const CharclieventView3 s_charclieventView3[] = {
    {4, AvCharAttackStart},       {20, AvCharShowEffect},    {38, AvCharShowAttackResult},
    {50, AvCharAttackSkillStart}, {60, AvCharSkillActivate},
};

// The view operation of an event of the tables above; false for another.
bool CharclieventViewOnly(const CharclieventRecord& e)
{
    // The comma expression makes the call and then returns true, which stops the search at the
    // first match.
    for (const CharclieventView1& v : s_charclieventView1)
        if (v.type == e.type)
            return v.op(e.agent), true;
    for (const CharclieventView2& v : s_charclieventView2)
        if (v.type == e.type)
            return v.op(e.agent, e.value), true;
    for (const CharclieventView3& v : s_charclieventView3)
        if (v.type == e.type)
            return v.op(e.agent, e.source, e.value), true;
    return false;
}

// Step 5 of an event: the state it keeps and the view that shows it.
void CharclieventDispatch(const CharclieventRecord& e)
{
    CharclieventState& state = CharclieventGet();
    CharCliContext* context = CharCliContextGet();
    const uint32_t agent = e.agent, value = e.value;
    uint32_t* args = state.viewEventArgs;
    if (CharclieventViewOnly(e))
        return;
    switch (e.type) {
        case 0:
            // The word is stored before the refresh, so a view that reads the record sees the new
            // one.
            if (CharCliAgentRec* rec = CharCliAgentRecAt(context, agent, 0x9e))
                rec->composite = value;
            AvCharRefreshComposite(agent, 0);
            break;
        case 6:
        case 7:
            // One call serves both events: the last argument is true for type 6 and false for type
            // 7.
            AvCharSetAura(agent, value, e.type == 6);
            break;
        case 14:
        case 15:
            if (CharCliAgentRec* rec = CharCliAgentRecAt(context, agent, 0x9e))
                (e.type == 14 ? rec->equip : rec->dye)[e.source] = value;
            AvCharRefreshComposite(agent, 0);
            break;
        case 21:
            AvCharShowEffect(agent, agent, value);
            break;
        case 22:
            // The pending arguments decide how the value is played, in a fixed order: args[3]
            // first, then args[4], then args[2]. If event 26 left args[3] at 5, sequence A plays
            // even if args[2] is set too.
            if (args[3])
                AvCharPlaySequenceA(agent, value, args[3]);
            else if (args[4])
                AvCharPlaySequenceB(agent, value, args[4]);
            else if (args[2])
                AvCharCelebrate(agent, value, args[2]);
            else
                AvCharPlayEmote(agent, value, args[1], args[0]);
            // Clearing keeps arguments meant for this event from leaking into the next one, which
            // may be for another agent.
            CharclieventClearArgs(state);
            break;
        case 23:
        case 24:
        case 25:
        case 26:
        case 27:
            // Types 23 to 27 land in args[0] to args[4]; the value only waits there, and no view
            // is called.
            args[e.type - 23] = value;
            break;
        case 28:
            // Like the last branch of event 22, but with bit 0x10 added to args[0] and without
            // looking at args[2] to args[4].
            AvCharPlayEmote(agent, value, args[1], args[0] | 0x10);
            CharclieventClearArgs(state);
            break;
        case 32:
            // The rate is stopped before the value is set to 1, the whole, matching what
            // CharCliOnEvent does to the health pool.
            AvCharSetStatRate(agent, AV_CHAR_STAT_HEALTH, 0);
            AvCharSetStatValue(agent, AV_CHAR_STAT_HEALTH, 1);
            break;
        case 35:
            AvCharStagger(agent, 400);
            break;
        case 36:
        case 37:
            if (CharCliAgentRec* rec = CharCliAgentRecAt(context, agent, 0x9e))
                rec->level = value;
            // Both events store the level; only type 37 also updates the hero data and uses the
            // view call that is not the silent one.
            if (e.type == 36) {
                AvCharSetLevelSilent(agent, value);
            } else {
                CharCliHeroSetLevelFromServer(agent, value);
                AvCharSetLevel(agent, value);
            }
            break;
        case 41:
        case 42:
            AvCharSetStatMax(agent, e.type == 41 ? AV_CHAR_STAT_ENERGY : AV_CHAR_STAT_HEALTH,
                             float(value));
            break;
        case 48: {
            const uint32_t ui[2] = {agent, value};
            CharCliBroadcast(SKILL_MONITOR_MSG_INSTANT, ui, sizeof(ui));
            break;
        }
        case 54:
            AvCharShowNumber(agent, AV_CHAR_STAT_ENERGY, value);
            break;
        default:
            break;
    }
}

// The costume aura of an item worn in view slot 7 (body) or 8 (hat), or
// CONST_AURAS for none: the costume set the item's model belongs to.
unsigned CharclieventCostumeAura(unsigned viewSlot, uint32_t item)
{
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    if (!data)
        return CONST_AURAS;
    const unsigned set = viewSlot == 8 ? ConstCostumeGetProfessionB(data->fileId, 0)
                                       : ConstCostumeGetProfessionA(data->fileId, 0);
    // A set of 0 or one past the aura table counts as none, so callers need to compare with
    // CONST_AURAS only.
    return set && set < CONST_AURAS ? set : CONST_AURAS;
}

// False for item 0 and for an item whose data the client does not have.
bool CharclieventIsType(uint32_t item, uint8_t type)
{
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data && data->type == type;
}

const uint8_t CHARCLIEVENT_ITEM_TYPE_BUNDLE = 6;

// Puts an item, or 0 for none, into one slot of the character, then brings the bundle messages,
// the costume auras and the view into line. The caller must have checked the slot, which indexes
// two arrays here.
void CharclieventEquipSlot(CharCliChar* c, unsigned slot, uint32_t item)
{
    // Maps the server's slot order to the view's. Slots 0 to 2, 7 and 8 keep their number, while
    // slot 3 becomes 5, 4 becomes 3, 5 becomes 6 and 6 becomes 4.
    static const unsigned VIEW_SLOTS[ITEM_EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
    const uint8_t ITEM_TYPE_BUNDLE = CHARCLIEVENT_ITEM_TYPE_BUNDLE;
    const uint32_t ITEM_TYPE_NO_WEAPON = 46;
    const uint32_t agent = c->m_agent;
    // Saved before the overwrite, because the bundle and aura steps below compare or undo the old
    // item.
    const uint32_t old = c->m_visual[slot];
    c->m_visual[slot] = item;
    if (slot == 0) {
        const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
        c->m_weapon = data ? data->type : ITEM_TYPE_NO_WEAPON;
        // The same item sent again raises no bundle message. A change from one bundle straight to
        // another reports only the pick-up, not a drop.
        if (item != old) {
            if (CharclieventIsType(item, ITEM_TYPE_BUNDLE)) {
                const uint32_t ui[2] = {agent, item};
                CharCliBroadcast(GM_BUNDLE_UI_PICKED_UP, ui, sizeof(ui));
            } else if (CharclieventIsType(old, ITEM_TYPE_BUNDLE)) {
                CharCliBroadcastValue(GM_BUNDLE_UI_DROPPED, agent);
            }
        }
    }
    const unsigned viewSlot = VIEW_SLOTS[slot];
    // Without a view (a client with no views) the character object keeps
    // the items alone.
    if (!AvCharExists(agent))
        return;
    // Only the body and hat slots carry costume auras. The old item's aura goes off before the new
    // one goes on, so an unchanged aura ends up on.
    if (viewSlot >= 7) {
        if (old)
            ItemCliCostumeAuraRelease(old, viewSlot, agent);
        const unsigned oldAura = CharclieventCostumeAura(viewSlot, old);
        if (oldAura != CONST_AURAS)
            AvCharSetAura(agent, oldAura, 0);
        const unsigned aura = CharclieventCostumeAura(viewSlot, item);
        if (aura != CONST_AURAS) {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(ConstAuraGet(aura)->file, name);
            // The aura's model is requested by file name before the aura is switched on.
            ModelPreload(name);
            AvCharSetAura(agent, aura, 1);
        }
    }
    if (item)
        AvCharQueueEquip(agent, viewSlot, item);
    else
        AvCharQueueUnequip(agent, viewSlot);
}

// The kind of agent a view message names: its definition, or 0.
unsigned CharclieventAgentDef(uint32_t agent)
{
    unsigned def = 0;
    void* owner = nullptr;
    return agent && AgentGetUserData(agent, &def, &owner) ? def : 0;
}

// Gadgets answer to two adjacent definition numbers, and both take the gadget view calls.
bool CharclieventIsGadget(unsigned def)
{
    return def == ZV_AGENTDEF_GADGET || def == ZV_AGENTDEF_GADGET + 1;
}

// Closes the handles of the kept sounds that have stopped.
void CharclieventPruneSounds(std::vector<HSound>& handles)
{
    // Moves the playing handles to the front in their old order; the stopped ones behind them are
    // closed first and erased after, so no handle is lost unclosed.
    auto stopped = std::stable_partition(handles.begin(), handles.end(),
                                         [](HSound h) { return SndIsPlaying(h); });
    for (auto it = stopped; it != handles.end(); ++it)
        HandleClose(*it);
    handles.erase(stopped, handles.end());
}

} // namespace

// Works in a fixed order: check the values, update the meters and character fields, and only then,
// on a client with views, dispatch. The early steps must stay ahead of the view test, or a client
// without views would lose its meters.
int CharCliOnEvent(const void* record, void*)
{
    uint32_t id;
    const CharclieventRecord e = CharclieventRead(record, 0x9f, &id);
    if (!CharclieventCheck(id, e))
        return 1;
    CharclieventMeter* meter = CharclieventMeterAt(e.agent, id);
    if (!meter)
        return 1;
    CharCliContext* context = CharCliContextGet();
    const uint32_t now = AgentGetTime();
    // While the meters are frozen, a new maximum must not pull the current value along with it.
    const bool follow = !(meter->flags & CHAR_METER_FLAG_FROZEN);
    CharPool* pool = meter->pool;
    switch (e.type) {
        case 32:
            CharPoolSetRate(&pool[CHAR_METER_HEALTH], now, 0);
            // Event 32 fills health to its maximum and stops its rate.
            CharPoolSetValue(&pool[CHAR_METER_HEALTH], now, pool[CHAR_METER_HEALTH].max);
            break;
        case 41:
            CharPoolSetMax(&pool[CHAR_METER_ENERGY], now, float(e.value), follow);
            // The energy cap has a pool of its own with the same maximum, because the fractions in
            // message 0x9c are scaled by that pool's max.
            CharPoolSetMax(&pool[CHAR_METER_ENERGY_CAP], now, float(e.value), follow);
            break;
        case 42:
            CharPoolSetMax(&pool[CHAR_METER_HEALTH], now, float(e.value), follow);
            break;
        default:
            break;
    }
    if (CharCliChar* c = CharCliCharGet(e.agent)) {
        if (e.type == 13)
            c->m_value = e.value;
    }
    // Only these event types carry an agent to face; a source of 0 means there is none.
    if ((e.type == 4 || e.type == 50 || e.type == 60) && e.source)
        CharclieventFace(e.agent, e.source);
    // Kept for the following float event: types 16 to 18, 55 and 56 in CharCliOnFloatEvent pass it
    // to the view and then set it back to 0.
    if (e.type == 10)
        context->event10Value = e.value;
    if (e.type == 64)
        context->event64Agent = e.agent;
    // The view tables and the switch in CharclieventDispatch go no higher than 66.
    if (CharclieventSynth() || e.type > 66)
        return 1;
    CharclieventDispatch(e);
    return 1;
}

// Handles events whose value is a float, mostly a fraction of a maximum. The first switch turns
// fractions into pool amounts; the second gives the view the fraction itself.
int CharCliOnFloatEvent(const void* record, void*)
{
    uint32_t id;
    const CharclieventRecord e = CharclieventRead(record, 0xa2, &id);
    float value = CharclieventFloat(e.value);
    // One NaN or infinity in a pool would spoil every later value computed from it, so the record
    // is dropped before anything changes.
    if (!std::isfinite(value)) {
        CHAR_LOG_BAD("Character message 0x%x: event %u on agent %u with a value of no number", id,
                     e.type, e.agent);
        return 1;
    }
    // A fraction above the whole is the whole.
    if ((e.type == 33 || e.type == 34) && value > 1.0f)
        value = 1.0f;
    CharclieventMeter* meter = CharclieventMeterAt(e.agent, id);
    if (!meter)
        return 1;
    const uint32_t now = AgentGetTime();
    CharPool* energy = &meter->pool[CHAR_METER_ENERGY];
    CharPool* health = &meter->pool[CHAR_METER_HEALTH];
    switch (e.type) {
        case 16:
        case 55:
            // The change is a share of the maximum: -0.25 with a maximum of 480 takes 120 off.
            // Types 17, 18 and 56 do not reach the pool and only show in the view.
            CharPoolApply(health, now, CharPoolValueAt(health, now), value * health->max, true);
            break;
        case 33:
            CharPoolSetFraction(energy, now, value);
            break;
        case 34:
            CharPoolSetFraction(health, now, value);
            break;
        case 43:
            // Rates come as a share of the maximum as well: 0.1 with a maximum of 30 is stored as
            // 3.
            CharPoolSetRate(energy, now, value * energy->max);
            break;
        case 44:
            CharPoolSetRate(health, now, value * health->max);
            break;
        case 52:
        case 62: {
            const float cap = CharPoolValueAt(&meter->pool[CHAR_METER_ENERGY_CAP], now);
            // Energy is held to the cap as it stands now before the change is applied. With 25
            // stored, a cap of 20 and a change of -5, the result starts from 20, not 25.
            const float current = std::min(CharPoolValueAt(energy, now), cap);
            CharPoolApply(energy, now, current, value * energy->max, true);
            break;
        }
        default:
            break;
    }
    if (CharclieventSynth())
        return 1;
    CharCliContext* context = CharCliContextGet();
    const uint32_t agent = e.agent;
    switch (e.type) {
        case 16:
        case 17:
        case 18:
            // The last argument numbers the variant, 0 for type 16 up to 2 for type 18.
            AvCharChangeHealth(agent, e.source, value, context->event10Value, e.type - 16);
            // Cleared after use, so the value of one event 10 goes with a single change.
            context->event10Value = 0;
            break;
        case 33:
        case 34:
            AvCharSetStatValue(agent, e.type == 33 ? AV_CHAR_STAT_ENERGY : AV_CHAR_STAT_HEALTH,
                               value);
            break;
        case 43:
        case 44:
            AvCharSetStatRate(agent, e.type == 43 ? AV_CHAR_STAT_ENERGY : AV_CHAR_STAT_HEALTH,
                              value);
            break;
        case 52:
        case 53:
            // The view gets the raw bits of the float, and 0 or 1 as the variant for type 52 or
            // 53.
            AvCharChangeStat(agent, e.source, AV_CHAR_STAT_ENERGY, CharclieventBits(value), 0,
                             e.type - 52);
            break;
        case 55:
        case 56:
            AvCharChangeStat(agent, e.source, AV_CHAR_STAT_HEALTH, CharclieventBits(value),
                             context->event10Value, e.type - 55);
            context->event10Value = 0;
            break;
        case 61:
            AvCharSetSkillTime(agent, value);
            break;
        case 62:
            AvCharChangeEnergy(agent, AV_CHAR_STAT_ENERGY, value);
            break;
        case 63:
            // Negative values are left out, because converting one to an unsigned integer is
            // undefined. A value of 1.5 becomes 1500.
            if (value >= 0)
                AvCharStagger(agent, uint32_t(value * 1000.0f));
            break;
        default:
            break;
    }
    return 1;
}

// Sets how much of the energy may be used. Both numbers are fractions: the pool's rate is scaled
// by the cap's maximum, while the view gets them unscaled.
int CharCliOnMeterCap(const void* record, void*)
{
    struct
    {
        uint32_t id, agent;
        float fraction, rate;
    } m;
    std::memcpy(&m, record, sizeof(m));
    // Both numbers are tested before the meter is looked up, so a bad record does not even grow
    // the meter list.
    if (!std::isfinite(m.fraction) || !std::isfinite(m.rate)) {
        CHAR_LOG_BAD("Character message 0x9c: agent %u with a cap of no number", m.agent);
        return 1;
    }
    CharclieventMeter* meter = CharclieventMeterAt(m.agent, m.id);
    if (!meter)
        return 1;
    const uint32_t now = AgentGetTime();
    CharPool* cap = &meter->pool[CHAR_METER_ENERGY_CAP];
    CharPoolSetFraction(cap, now, m.fraction);
    CharPoolSetRate(cap, now, m.rate * cap->max);
    if (!CharclieventSynth())
        AvCharSetStatCap(m.agent, AV_CHAR_STAT_ENERGY, m.fraction, m.rate);
    return 1;
}

int CharCliOnMeterFlags(const void* record, void* param)
{
    const CharMsgAgentValue m = [record] {
        CharMsgAgentValue v;
        std::memcpy(&v, record, sizeof(v));
        return v;
    }();
    CharclieventMeter* meter = CharclieventMeterAt(m.agent, m.id);
    if (!meter)
        return 1;
    // The word replaces all earlier flags, so a message without the frozen bit thaws the meters.
    meter->flags = m.value;
    if (m.value & CHAR_METER_FLAG_FROZEN) {
        for (CharPool& pool : meter->pool) {
            // Freezing empties every pool and stops its rate, stamped with the current time so
            // that later values count from here. Thawing brings nothing back; the server has to
            // send values again.
            pool.value = 0;
            pool.rate = 0;
            pool.time = AgentGetTime();
        }
    }
    // The same record goes on to the status handler, whose result is returned; for a refused agent
    // id that step is skipped.
    return CharCliOnStatus(record, param);
}

// One handler for three sizes of update: 0x6c sets the first two slots, 0x6d all of them, and 0x6e
// a single slot named in the record.
int CharCliOnEquip(const void* record, void*)
{
    uint32_t words[11] = {};
    uint32_t id;
    std::memcpy(&id, record, 4);
    // Counts words with the id included: 0x6c has the id, the agent and two items, and 0x6e the
    // id, agent, slot and item, 4 each. 0x6d has the id, the agent and nine items, 11 in all.
    const unsigned count = id == 0x6c ? 4 : id == 0x6d ? 11 : 4;
    std::memcpy(words, record, count * 4);
    const uint32_t agent = words[1];
    // Needed only for 0x6e, the one message that brings its own slot; the loop below makes its
    // slots itself.
    if (id == 0x6e && words[2] >= ITEM_EQUIP_SLOTS) {
        CHAR_LOG_BAD("Character message 0x6e: agent %u, equipment slot %u", agent, words[2]);
        return 1;
    }
    CharCliChar* c = CharCliCharGet(agent);
    if (!c) {
        CHAR_LOG_BAD("Character message 0x%x names agent %u, which is no character", id, agent);
        return 1;
    }
    if (id == 0x6e) {
        CharclieventEquipSlot(c, words[2], words[3]);
        return 1;
    }
    const unsigned slots = id == 0x6c ? 2 : ITEM_EQUIP_SLOTS;
    // Empty slots are sent as 0 and go through the same call, which takes the old item off.
    for (unsigned slot = 0; slot < slots; ++slot)
        CharclieventEquipSlot(c, slot, words[2 + slot]);
    return 1;
}

int CharCliOnEffectAt(const void* record, void*)
{
    struct
    {
        uint32_t id;
        float x, y;
        uint32_t plane, agent, effect, value, size;
    } m;
    std::memcpy(&m, record, sizeof(m));
    // Nothing is kept of this message, so a client without views ignores it.
    if (!CharclieventSynth())
        AvCharShowEffectAt(m.x, m.y, m.plane, m.effect, m.value, m.size);
    return 1;
}

int CharCliOnProjectile(const void* record, void*)
{
    struct
    {
        uint32_t id, agent;
        float x, y;
        uint32_t plane, value1, value2, value3, byteValue;
    } m;
    std::memcpy(&m, record, sizeof(m));
    if (CharclieventSynth())
        return 1;
    // The agent's definition picks the view: characters and gadgets have separate calls, and any
    // other kind of agent is passed over in silence.
    const unsigned def = CharclieventAgentDef(m.agent);
    if (def == ZV_AGENTDEF_CHAR)
        AvCharLaunchProjectile(m.agent, m.x, m.y, CharclieventFloat(m.value1), m.value2, m.value3);
    else if (CharclieventIsGadget(def))
        AvGadgetQueueProjectile(m.agent, m.x, m.y, m.plane, CharclieventFloat(m.value1), m.value2,
                                m.value3);
    return 1;
}

int CharCliOnProjectileHit(const void* record, void*)
{
    struct
    {
        uint32_t id, agent, value1, value2;
    } m;
    std::memcpy(&m, record, sizeof(m));
    if (CharclieventSynth())
        return 1;
    // Same choice as in CharCliOnProjectile, so a hit reaches the kind of view that launched the
    // projectile.
    const unsigned def = CharclieventAgentDef(m.agent);
    if (def == ZV_AGENTDEF_CHAR)
        AvCharProjectileImpact(m.agent, m.value1, m.value2);
    else if (CharclieventIsGadget(def))
        AvGadgetQueueHit(m.agent, m.value1, m.value2);
    return 1;
}

int CharCliOnSoundAt(const void* record, void*)
{
    struct
    {
        uint32_t id;
        float x, y;
        uint32_t plane, fileId;
    } m;
    std::memcpy(&m, record, sizeof(m));
    // Both checks come before the sound list is touched; a position that is no number could be
    // neither looked up on the map nor placed.
    if (!std::isfinite(m.x) || !std::isfinite(m.y)) {
        CHAR_LOG_BAD("Character message 0xa7: sound %u at no point", m.fileId);
        return 1;
    }
    if (!FileIdIsValid(m.fileId)) {
        CHAR_LOG_BAD("Character message 0xa7: sound %#x is no file id", m.fileId);
        return 1;
    }
    std::vector<HSound>& handles = CharclieventGet().soundHandles;
    // Each new sound first clears out those that have ended, which keeps the list from growing
    // with every message.
    CharclieventPruneSounds(handles);
    float position[3] = {m.x, m.y, 0};
    // The message has no height, so it is taken from the map at that point; with no current map it
    // stays 0.
    if (MapGetCurrent())
        position[2] = MapGetAltitude({m.x, m.y, m.plane, nullptr}, 0);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(m.fileId, name);
    // A null handle means nothing was started and there is nothing to close later.
    if (HSound sound = SndPlayAt(name, 1, position, 0))
        handles.push_back(sound);
    return 1;
}

int CharCliOnAgentClear(const void* record, void*)
{
    const uint32_t agent = [record] {
        CharMsgAgent m;
        std::memcpy(&m, record, sizeof(m));
        return m.agent;
    }();
    // Each module drops what it holds for this agent; a module that starts keeping data by agent
    // needs its call here too.
    CharCliBuffForgetAgent(agent);
    CharCliHeroForgetAgent(agent);
    CharCliPetForgetAgent(agent);
    CharCliProfForgetAgent(agent);
    CharCliSkillBarForget(agent);
    CharCliAttribForget(agent);
    std::vector<std::pair<uint32_t, uint32_t>>& links = CharCliContextGet()->agentLinkList;
    // Only pairs with the agent as their first member go; those that have it second stay.
    links.erase(std::remove_if(links.begin(), links.end(),
                               [agent](const auto& pair) { return pair.first == agent; }),
                links.end());
    return 1;
}

// Stops and closes the sounds before the list is cleared, since clearing alone would leave the
// handles open. Running it twice does no harm, as the second run finds empty lists.
void CharCliEventReset()
{
    CharclieventState& state = CharclieventGet();
    for (HSound sound : state.soundHandles) {
        SndStop(sound, 500);
        HandleClose(sound);
    }
    state.soundHandles.clear();
    state.agentMeters.clear();
    CharclieventClearArgs(state);
}

// Gathers the resets of the modules around the character client, beginning with the sounds and
// meters here. The quest log is not among them and has CharCliChallengeReset.
void CharCliSatellitesReset()
{
    CharCliEventReset();
    CharCliBuffReset();
    CharCliHeroReset();
    CharCliProfReset();
    CharCliObserverReset();
    CharCliSkillReset();
    CharCliAttribReset();
}

// Only reads: an agent beyond the list gives null and does not grow it. The pointer is good until
// a message for a higher agent id makes the list grow.
const CharPool* CharCliMeterGetPool(uint32_t agent, unsigned meter)
{
    ASSERT_MSG(meter < CHAR_METERS, "meter < CHAR_METERS");
    const std::vector<CharclieventMeter>& meters = CharclieventGet().agentMeters;
    return agent < meters.size() ? &meters[agent].pool[meter] : nullptr;
}

// Worked out for the current agent time on each call, because a pool with a rate changes between
// messages. An agent without a record reads as 0.
float CharCliMeterGetValue(uint32_t agent, unsigned meter)
{
    const CharPool* pool = CharCliMeterGetPool(agent, meter);
    return pool ? CharPoolValueAt(pool, AgentGetTime()) : 0.0f;
}

uint32_t CharCliMeterGetFlags(uint32_t agent)
{
    const std::vector<CharclieventMeter>& meters = CharclieventGet().agentMeters;
    return agent < meters.size() ? meters[agent].flags : 0;
}

// Copies the pending arguments out without using them up; the caller's array must have room for
// all CHAR_VIEW_EVENT_ARGS words.
void CharCliGetViewEventArgs(uint32_t args[CHAR_VIEW_EVENT_ARGS])
{
    std::memcpy(args, CharclieventGet().viewEventArgs, sizeof(uint32_t) * CHAR_VIEW_EVENT_ARGS);
}

// May include sounds that have already ended, as the list is pruned only when the next sound
// message comes.
unsigned CharCliSoundGetCount()
{
    return unsigned(CharclieventGet().soundHandles.size());
}

// Looks at slot 0 alone and reports the item only if it is a bundle; an ordinary weapon there
// gives 0, the same as an empty hand or an agent that is no character.
uint32_t CharCliAgentGetHeldItem(uint32_t agent)
{
    const CharCliChar* c = CharCliCharGet(agent);
    const uint32_t item = c ? c->m_visual[0] : 0;
    return CharclieventIsType(item, CHARCLIEVENT_ITEM_TYPE_BUNDLE) ? item : 0;
}
