// The agent view: the visible and audible side of the agents. The character,
// gadget, item, mission and cinematic clients and the game interface reach
// the views only through these operations; they run on the game's thread.
//
// Agent ids are those of the agent worlds (engine/agent/agent.h). Operations
// on a character look up the agent's character view; without one they do
// nothing or answer a neutral value (a relation of 7, a level of 255).
#pragma once

#include "engine/agent/agent.h"
#include "engine/sound/sndapi.h"

#include <cstdint>

// View types.
const uint32_t AV_TYPE_CHAR = 219;
const uint32_t AV_TYPE_GADGET = 512;
const uint32_t AV_TYPE_ITEM = 1024;

// UI messages of the agent view; msg points at the words listed.
const uint32_t AV_MSG_CHAR_CREATED = 0x10000007;      // msg: {agent}
const uint32_t AV_MSG_CHAR_REMOVED = 0x10000008;      // msg: {agent}
const uint32_t AV_MSG_CHAR_STATUS = 0x10000009;       // msg: {agent, status, changed bits}
const uint32_t AV_MSG_STATUS_DOT = 0x1000000a;        // msg: {agent, combo state}
const uint32_t AV_MSG_PERSONAL_DAMAGE = 0x1000000b;   // msg: {points lost, skill}
const uint32_t AV_MSG_LEVEL = 0x10000014;             // msg: {agent, level}
const uint32_t AV_MSG_VIEW_GONE = 0x10000016;         // msg: {agent}
const uint32_t AV_MSG_PROFESSIONS = 0x1000001d;       // msg: {agent, primary, secondary}
const uint32_t AV_MSG_UNSEEN_DAMAGE = 0x1000001f;     // msg: {flash colour, 1}
const uint32_t AV_MSG_CONTROLLED = 0x10000022;        // msg: {agent}
const uint32_t AV_MSG_SKILL_RELEASED = 0x10000024;    // msg: {agent, skill}
const uint32_t AV_MSG_SKILL_INTERRUPTED = 0x10000026; // msg: {agent, skill}
// msg: {agent, skill, float animation seconds, float seconds to the hit}.
const uint32_t AV_MSG_SKILL_TIMES = 0x10000027;
// The view's focus moved to a map marker: {marker, float x, float y, plane, 0}.
const uint32_t AV_MSG_MARKER = 0x1000006f;
const uint32_t AV_MSG_SHAKE = 0x10000072;       // msg: {float strength, float seconds, agent}
const uint32_t AV_MSG_DEATH_DONE = 0x1000008b;  // msg: {agent}: its death animation ended
const uint32_t AV_MSG_RESURRECTED = 0x1000008c; // msg: {agent}

// What an operation asks of the agent id it is given. The view checks it
// (a failed check is an assertion: a broken caller), and a caller holding an
// id from outside asks AvMeets first and drops what fails.
enum AvNeed : uint8_t
{
    AV_NEED_NOTHING,     // any id: without a view the operation does nothing
    AV_NEED_ID,          // an id other than 0 (the stored data stands in for a view)
    AV_NEED_CHAR_VIEW,   // a character view
    AV_NEED_GADGET_VIEW, // a gadget view
};
// Whether an agent whose view is of the type (0: none) meets the need.
bool AvNeedMet(AvNeed need, uint32_t agent, uint32_t viewType);
// The view's check of an operation's need (an assertion when not met).
void AvNeedCheck(AvNeed need, uint32_t agent, uint32_t viewType);
// Whether the agent meets the need now.
bool AvMeets(uint32_t agent, AvNeed need);

const uint32_t AV_CHAR_STAT_ENERGY = 0;
const uint32_t AV_CHAR_STAT_HEALTH = 1;
const uint32_t AV_RELATION_NONE = 7;
const uint32_t AV_LEVEL_NONE = 255;

// What AvCharGetEnergy and AvCharGetStat fill.
struct AvCharStat
{
    float fraction;
    float maximum;
    float rate;
    float cap;
    uint32_t flags;
};

struct AvPoint3
{
    float x, y, z;
};

typedef void (*AvCallbackProc)(void* param);

// Module and frame.
void AvInit();
void AvShutdown();
void AvUpdate(float seconds);
void AvRender(float seconds, void* modelList, unsigned* outFirst, unsigned* outCount);
void AvCinematicBegin();
void AvCinematicEnd();
bool AvIsCinematic();
void AvSuspend();
void AvResume();
uint32_t AvGetPref(uint32_t pref);
void AvSetPref(uint32_t pref, uint32_t value);
void AvSetCamera(const AvPoint3& eye, const AvPoint3& target);
void AvSetSkillTextPref(uint32_t value);
void AvLogSaved();
void AvLog(unsigned level, const char* format, ...);
void AvLogCoded(unsigned level, const char16_t* text, const char* format, ...);

// View creation, removal and queries.
void AvCreateChar(uint32_t agent, uint32_t classId);
void AvCreatePlayerChar(uint32_t agent, uint32_t classId, uint32_t playerId);
void AvRemoveChar(uint32_t agent);
void AvCreateGadget(uint32_t agent, uint32_t gadgetIndex);
void AvRemoveGadget(uint32_t agent);
void AvCreateItem(uint32_t agent, uint32_t itemId);
bool AvValidate(uint32_t agent);
uint32_t AvGetType(uint32_t agent);
void AvGetPosition(AvPoint3* point, uint32_t agent);
void AvGetFacing(float* x, float* y, uint32_t agent);
float AvGetHeight(uint32_t agent);
void AvGetVelocity(AvPoint3* point, uint32_t agent);
void AvSetAlphaMax(uint32_t agent, uint8_t alpha);
bool AvMatchMask(uint32_t agent, uint32_t mask);
// The ids go to out (at most max); the result is the number of matching views.
unsigned AvEnumAgents(uint32_t mask, uint32_t* out, unsigned max);
unsigned AvQueryRect(const float rect[4], uint32_t mask, uint32_t* out, unsigned max);
// The view under a screen point (x, y in [-1, 1], y up) of the current view
// and projection; 0 when none.
uint32_t AvPickAgent(uint32_t mask, float x, float y);
uint32_t AvGetControlledAgent();
void AvSetControlledAgent(uint32_t agent);
// Follows one of the character's map markers instead of an agent; the focus
// point moves to the marker's point. A marker the character client does not
// hold is logged and changes nothing.
void AvSetMarker(uint32_t marker);
uint32_t AvGetMarker();
void AvSetFilterA(uint32_t mask);
void AvSetFilterB(uint32_t mask);
const uint16_t* AvGetVisitedGrid(unsigned* width, unsigned* height);
void AvMusicSetTheme(uint32_t theme, uint32_t value);

// Selection and cycling.
uint32_t AvGetTarget();
uint32_t AvGetAutoTarget();
uint32_t AvGetManualTarget();
uint32_t AvGetHighlight();
void AvSetManualTarget(uint32_t agent);
void AvSetHighlight(uint32_t agent);
void AvSelectSetModeA(uint32_t mode);
void AvSelectSetModeB(uint32_t mode);
// The click-to-move cursor at a point of a plane.
void AvSetTargetCursor(float x, float y, uint32_t plane);
// Target cycling: the result (0 when none) becomes the manual target.
uint32_t AvTargetNearest(uint32_t mask);
uint32_t AvTargetNext(uint32_t mask);
uint32_t AvTargetPrevious(uint32_t mask);
uint32_t AvTargetRight(uint32_t mask);
uint32_t AvTargetLeft(uint32_t mask);
void AvTargetClear();

// Gadgets and items.
void AvGadgetActivate(uint32_t agent, uint32_t value);
void AvGadgetSetIdle(uint32_t agent, uint32_t value);
uint32_t AvGadgetGetKind(uint32_t agent);
// A missile to the point of the plane, parked until the launch animation's
// execute trigger.
void AvGadgetQueueProjectile(uint32_t agent, float x, float y, uint32_t plane, float seconds,
                             uint32_t effectId, uint32_t value);
void AvGadgetQueueHit(uint32_t agent, uint32_t a, uint32_t b);
void AvGadgetLaunch(uint32_t agent, uint32_t value);
void AvGadgetSetTeamColour(uint32_t agent, uint32_t colour);
void AvGadgetSetFromGameEntity(uint32_t agent, uint32_t entity);
void AvGadgetSetUnselectable(uint32_t agent, bool unselectable);
void AvItemSetOwner(uint32_t agent, uint32_t owner);
uint32_t AvItemGetId(uint32_t agent);
void AvItemRefresh(uint32_t agent);
void AvItemRemove(uint32_t agent);
void AvItemPickUp(uint32_t agent, uint32_t picker);
// The item's view starts hidden until its source (a gadget or a character)
// shows the drop.
void AvItemHideUntilDropped(uint32_t itemAgent, uint32_t sourceAgent);

// Mannequins and flag markers.
void AvMannequinPlace(uint32_t index, const uint32_t words[3], const uint32_t point[2]);
void AvMannequinDress(uint32_t index, const uint32_t* words, unsigned count);
void AvMannequinClear(uint32_t index);
void AvFlagSet(uint32_t flag, float x, float y, uint32_t plane);
void AvFlagClear(uint32_t flag);

// Character operations.
void AvCharEnableTint(uint32_t agent, bool on);
int AvCharPlayScripted(uint32_t agent, uint32_t sequence, bool hold, uint32_t variant);
void AvCharEndScripted(uint32_t agent);
void AvCharGetComposite(uint32_t agent, void** model, void** composite);
uint32_t AvCharStartLayer(uint32_t agent, uint32_t sequence, bool loop);
void AvCharStopLayer(uint32_t agent, uint32_t sequence);
void AvCharSetLayerWeight(uint32_t agent, uint32_t sequence, float weight);
uint8_t AvCharGetStatusDot(uint32_t agent);
void AvCharGetColor(uint32_t* colour, uint32_t agent, uint32_t flag);
void AvCharGetEnergy(uint32_t agent, AvCharStat* stat);
void AvCharGetStat(uint32_t agent, AvCharStat* stat);
uint8_t AvCharGetLevel(uint32_t agent);
uint32_t AvCharGetPlayerId(uint32_t agent);
void AvCharGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary);
uint8_t AvCharGetRelation(uint32_t agent);
uint32_t AvCharGetFlags(uint32_t agent);
uint8_t AvCharGetTeamColor(uint32_t agent);
bool AvCharIsClassBit4(uint32_t agent);
bool AvCharIsPlayer(uint32_t agent);
bool AvCharExists(uint32_t agent);
void* AvCharGetView(uint32_t agent);
// The voice sound that drives the character's mouth (the view keeps its own
// handle of it).
void AvCharStartLipSync(uint32_t agent, HSound sound);
void AvCharStopLipSync(uint32_t agent);
uint32_t AvCharRefreshComposite(uint32_t agent, uint32_t value);
void AvCharAttackImpact(uint32_t agent);
void AvCharAttackImpactSecond(uint32_t agent);
void AvCharAttackStop(uint32_t agent);
void AvCharAttackStart(uint32_t agent, uint32_t source, uint32_t value);
void AvCharMarkNextAttack(uint32_t agent);
void AvCharSetAura(uint32_t agent, uint32_t a, uint32_t b);
void AvCharShake(uint32_t agent);
void AvCharSetNpcBang(uint32_t agent, uint32_t bang);
void AvCharClearNpcBang(uint32_t agent);
void AvCharSetStatusDot(uint32_t agent, uint32_t value);
void AvCharChangeHealth(uint32_t agent, uint32_t a, float delta, uint32_t b, uint32_t flags);
void AvCharShowEffectAt(float x, float y, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void AvCharShowEffect(uint32_t agent, uint32_t source, uint32_t value);
void AvCharPlayEmote(uint32_t agent, uint32_t a, uint32_t b, uint32_t c);
void AvCharCelebrate(uint32_t agent, uint32_t a, uint32_t b);
void AvCharPlaySequenceA(uint32_t agent, uint32_t a, uint32_t b);
void AvCharPlaySequenceB(uint32_t agent, uint32_t a, uint32_t b);
void AvCharQueueEquip(uint32_t agent, uint32_t hand, uint32_t item);
void AvCharShowNumberText(uint32_t agent, uint32_t a, uint32_t b);
void AvCharShowColouredText(uint32_t agent, uint32_t a);
void AvCharSetGlow(uint32_t agent, uint32_t glow);
void AvCharSetGuild(uint32_t agent, uint32_t guild);
void AvCharSetGuildForced(uint32_t agent, uint32_t guild);
void AvCharSetLevel(uint32_t agent, uint32_t level);
void AvCharSetLevelSilent(uint32_t agent, uint32_t level);
void AvCharShowAttackResult(uint32_t agent, uint32_t source, uint32_t value);
void AvCharLaunchProjectile(uint32_t agent, float x, float y, float seconds, uint32_t a,
                            uint32_t b);
void AvCharProjectileImpact(uint32_t agent, uint32_t a, uint32_t b);
void AvCharUpdateFlags(uint32_t agent);
void AvCharUpdateAllFlags();
void AvCharPlayFlagAction(uint32_t agent, uint32_t value);
void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);
void AvCharQueueGeometryRefresh(uint32_t agent);
void AvCharSetRelation(uint32_t agent, uint32_t relation);
// Runs proc now when no action is queued, else after the queued actions.
void AvCharQueueCallback(AvCallbackProc proc, void* param);
void AvCharSkillImpact(uint32_t agent);
void AvCharSkillImpactSecond(uint32_t agent);
void AvCharAttackSkillInterrupt(uint32_t agent);
void AvCharAttackSkillStart(uint32_t agent, uint32_t source, uint32_t value);
void AvCharChangeStat(uint32_t agent, uint32_t a, uint32_t stat, int32_t delta, uint32_t b,
                      uint32_t c);
void AvCharSkillRelease(uint32_t agent);
void AvCharSkillInterrupt(uint32_t agent);
void AvCharSetSkillTime(uint32_t agent, float seconds);
void AvCharSkillActivate(uint32_t agent, uint32_t source, uint32_t value);
void AvCharSetStatCap(uint32_t agent, uint32_t stat, float cap, float rate);
void AvCharShowNumber(uint32_t agent, uint32_t a, uint32_t b);
void AvCharSetStatValue(uint32_t agent, uint32_t stat, float value);
void AvCharSetStatMax(uint32_t agent, uint32_t stat, float maximum);
void AvCharSetStatRate(uint32_t agent, uint32_t stat, float rate);
void AvCharChangeEnergy(uint32_t agent, uint32_t stat, float delta);
void AvCharSetStatus(uint32_t agent, uint32_t flags);
void AvCharChangeStatus(uint32_t agent, uint32_t flags);
void AvCharStagger(uint32_t agent, uint32_t value);
void AvCharSetTeamColor(uint32_t agent, uint32_t colour);
void AvCharQueueUnequip(uint32_t agent, uint32_t hand);
void AvCharSetDownPose(uint32_t agent, uint32_t pose);
void AvCharSetAppearance(uint32_t agent, uint32_t composite);
void AvCharRevertAppearance(uint32_t agent);
void AvCharPlayVoice(uint32_t agent, uint32_t sound, uint32_t flags);
void AvCharResetData(uint32_t agent);
void AvCharSetAttackSpeed(uint32_t agent, float seconds, float modifier);
uint32_t AvCharFadeTo(uint32_t agent, float opacity, uint32_t ms);
void AvCharApplyEquipment(uint32_t agent, bool unequip);
