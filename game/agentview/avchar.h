// The character view: the view of a character agent (type 219). It plays
// the server's events back in step with the animations: events that need an
// animation become queued actions, changes of what is shown become queued
// effects, and an effect that arrives during an action waits for its moment
// (an attack's hit). It keeps the character's stored data (the latest the
// server sent) and the visible copy the effects bring up to date.
//
// The class's operations are defined by area:
//   avchar.cpp        the view itself: life, update, render, flush, status bar
//   avchardata.cpp    character data and stats
//   avcharaction.cpp  the action queue
//   avchareffect.cpp  the effects
//   avcharanim.cpp    animations and triggers
//   avcharappear.cpp  appearance and attachments
#pragma once

#include "base/rtl/list.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avcharaction.h"
#include "game/agentview/avcharappear.h"
#include "game/agentview/avchardata.h"
#include "game/agentview/avchareffect.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avtrigger.h"
#include "game/agentview/avview.h"
#include "game/composite/compositemodel.h"

#include <cstdint>
#include <limits>

struct ConstSkill;

// The status bar's strip: 16 vertices of position and two texture
// coordinate pairs (frame layer, fill layer), 24 indices (four quads).
const unsigned AVCHAR_BAR_VERTICES = 16;
const unsigned AVCHAR_BAR_FLOATS = 7;
const unsigned AVCHAR_BAR_INDICES = 24;
// Position and two texture coordinate sets.
const uint32_t AVCHAR_BAR_FVF = 0x301;
// The shared textures of the bar and of the target marker (content file ids).
const uint32_t AVCHAR_BAR_TEXTURE_FILE = 95099;
const uint32_t AVCHAR_MARKER_TEXTURE_FILE = 104587;

// The character's health bar and target marker: the strip's vertices live
// in a dynaset that is written again only when the fill changes.
struct CharStatusBar
{
    struct HGrDynaset__* vertexSet = nullptr; // an HGrDynaset
    HGrModel barModel = nullptr;
    HGrModel markerModel = nullptr;
    float fill = 1.0f;
    uint32_t highlighted = 0;
    unsigned rebuilds = 0; // times the geometry was built
};

// Fills the strip's vertices for a fill fraction.
void CharStatusBarBuild(float fill, bool highlighted, float* vertices);

// m_charFlags bits.
const uint32_t CHAR_FLAG_COMBAT = 0x1;
const uint32_t CHAR_FLAG_NPC_MARKER = 0x2;
const uint32_t CHAR_FLAG_OWN = 0x4;
const uint32_t CHAR_FLAG_DEAD = 0x8;
const uint32_t CHAR_FLAG_COSTUME = 0x40;
const uint32_t CHAR_FLAG_DANCER = 0x80;
const uint32_t CHAR_FLAG_ALT_APPEARANCE = 0x200;
const uint32_t CHAR_FLAG_TINT_HELD = 0x400;
const uint32_t CHAR_FLAG_GLOW = 0x800;
const uint32_t CHAR_FLAG_NO_TEAM_COLOR = 0x1000;
const uint32_t CHAR_FLAG_HIT_FLASH = 0x2000;
const uint32_t CHAR_FLAG_IN_WATER = 0x4000;
const uint32_t CHAR_FLAG_DEEP_WATER = 0x8000;
const uint32_t CHAR_FLAG_DEATH_PENDING = 0x10000;
const uint32_t CHAR_FLAG_TRACKED = 0x20000;
const uint32_t CHAR_FLAG_CREATED_LYING = 0x40000;
const uint32_t CHAR_FLAG_REFLAG_SEQUENCE = 0x100000;
const uint32_t CHAR_FLAG_SEQUENCE_STARTED = 0x200000;
const uint32_t CHAR_FLAG_CONTROLLED = 0x400000;

// m_animFlags bits.
const uint32_t ANIM_FLAG_SKILL = 0x1;
const uint32_t ANIM_FLAG_LOOP = 0x4;
const uint32_t ANIM_FLAG_MOVE = 0x8;
const uint32_t ANIM_FLAG_STAGGER = 0x10;
const uint32_t ANIM_FLAG_ATTACK_STANCE = 0x20;
const uint32_t ANIM_FLAG_END_PENDING = 0x40;
const uint32_t ANIM_FLAG_FOOTSTEP_PENDING = 0x80;
const uint32_t ANIM_FLAG_ATTACK_PENDING = 0x100;
const uint32_t ANIM_FLAG_SKILL_PENDING = 0x200;
const uint32_t ANIM_FLAG_BUSY = 0x400;

const int32_t SEQ_INDEX_UNDEFINED = -1;
// The mouth's overlay sequence that lip sync drives.
const uint32_t AVCHAR_SEQ_MOUTH = 0x339EC012;
const uint32_t ITEM_TYPE_NONE = 46;
const float AV_CHAR_NO_TARGET_TIME = std::numeric_limits<float>::infinity();

class AvChar : public AvAgent
{
  public:
    typedef IAgentView::ActionChar ActionChar;
    typedef IAgentView::EffectChar EffectChar;
    typedef IAgentView::CCharData CCharData;
    typedef IAgentView::CTrigger CTrigger;
    typedef IAgentView::LinkObject LinkObject;
    typedef IAgentView::PendingGhost PendingGhost;

    // ---- The view itself (avchar.cpp) ----
    AvChar(uint32_t agentId, uint32_t classId, uint32_t relation, uint32_t playerId);
    ~AvChar() override;

    void GetSelectInfo(bool selected, AvSelectInfo* out) override;
    void GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second) override;
    void Update(float seconds) override;
    // Plays out every queued effect and action at once.
    void Flush() override;
    bool HitTest(const GrVec3& start, const GrVec3& dir, float* distance) override;
    bool Render(bool culled, float seconds, TArray<HGrModel>* out) override;
    uint32_t MatchMask(uint32_t mask, float* penalty) override;

    void SetControlled(bool on);
    bool IsControlled() const { return (m_charFlags & CHAR_FLAG_CONTROLLED) != 0; }
    bool IsDead() const { return (m_charFlags & CHAR_FLAG_DEAD) != 0; }
    bool IsWorldView() const { return m_agentId == 0; }
    bool IsSelectable() const;
    uint32_t GetClassFlags() const;
    // The display name of the plate and the log lines.
    const char16_t* GetDisplayName();
    // Party tracking: whether the stored data survives the view.
    void UpdateTracking();
    // Fades the opacity to the value over the milliseconds; returns the
    // milliseconds the fade takes.
    uint32_t FadeTo(float opacity, uint32_t milliseconds);
    void UpdateWater();
    // Moves the voice to the view while it plays, and lets it go after.
    void UpdateVoice();
    // The mouth follows the lip-sync voice; it closes when the voice ends.
    void UpdateLipSync();
    // The water flags for the water level w (z grows downwards).
    void WaterStep(float w);
    void UpdateMovement();
    void UpdateFade(float seconds);
    void ApplyFade();
    // Highlighted or carrying a target marker.
    bool IsMarked() const;
    void UpdateStatusBar();
    void RebuildStatusBar(float fill);
    bool WantsStatusBar(float distance) const;
    void RenderStatusBar(TArray<HGrModel>* out);
    void ColorStatusBar();
    bool WantsShadow(float distance) const;
    // Frees every queued effect and action and cancels every trigger.
    void FreeQueued();

    // ---- Character data and stats (avchardata.cpp) ----
    void SetGuild(uint32_t guildId);
    void SetGuildForced(uint32_t guildId);
    void SetProfessions(uint32_t primary, uint32_t secondary);
    void SetLevel(uint32_t level);
    void SetLevelSilent(uint32_t level);
    void SetTeamColor(uint32_t colourId);
    void SetDownPose(uint32_t index);
    void SetStatus(uint32_t status);
    void ChangeStatus(uint32_t status);
    void SetStatMax(uint32_t stat, uint32_t points);
    void SetStatCap(uint32_t stat, float cap, float capRate);
    void SetStatRate(uint32_t stat, float valueRate);
    void SetStatValue(uint32_t stat, float value);
    void ChangeStat(uint32_t source, uint32_t stat, float delta, uint32_t skillId, uint32_t flags);
    void ChangeHealth(uint32_t source, float delta, uint32_t skillId, uint32_t flags);
    void ChangeEnergy(uint32_t stat, float delta);
    void GetStat(uint32_t stat, AvCharStat* out) const;
    // Profession 0 (primary) or 1 (secondary).
    uint32_t GetProfession(unsigned index) const;
    // The relation colour (ARGB), in its alternative form when asked.
    uint32_t GetRelationColor(bool alternative = false) const;
    // The visible values follow the stored ones (no effect waits).
    void RefreshVisibleStats();

    // ---- The action queue (avcharaction.cpp) ----
    ActionChar* AddAction(uint32_t code);
    void ServeQueue();
    void PlayActions();
    void PlayAction(ActionChar* action);
    void FinishAction(ActionChar* action);
    void Sideline(ActionChar* action, bool leaveSequence);
    void Park(ActionChar* action, uint32_t triggerType);
    // Plays and finishes the actions parked on the trigger.
    void ReleaseParked(CTrigger* trigger);
    // Finishes every sidelined action (Flush).
    void FinishSidelined();
    void SetAttackSpeed(float seconds, float modifier);
    void AttackImpact();
    void AttackImpactSecond();
    void AttackStop();
    void AttackStart(uint32_t target, uint32_t variant);
    void PlayEmote(uint32_t sequenceId, uint32_t emoteFlags, uint32_t variant);
    void Celebrate(uint32_t effectLevel);
    void PlaySequenceA(uint32_t sequenceId, uint32_t effectLevel);
    void PlaySequenceB(uint32_t sequenceId, uint32_t effectLevel);
    void QueueEquip(uint32_t hand, uint32_t itemId);
    void LaunchProjectile(uint32_t key, float seconds, uint32_t effectId, float x, float y,
                          uint32_t plane);
    void ProjectileImpact(uint32_t key, uint32_t weaponType);
    void PlayFlagAction(uint32_t value);
    void QueueGeometryRefresh();
    void SkillImpact();
    void SkillImpactSecond();
    void AttackSkillInterrupt();
    void AttackSkillStart(uint32_t target, uint32_t skillId);
    void SkillRelease();
    void SkillInterrupt();
    void SetSkillTime(float seconds);
    void SkillActivate(uint32_t target, uint32_t skillId);
    void QueueUnequip(uint32_t hand);
    // What Flush does after the effects: plays the queue out, firing or
    // discarding the triggers, and leaves the queues and triggers empty.
    void FlushActions();
    // Fires (all, or those that fire on a flush; the others are cancelled)
    // the triggers up to the last one present now.
    void FireTriggers(bool all);
    bool ReleaseAll(CTrigger* trigger);
    void PlayAttackStop(ActionChar* action);
    void PlayAttackStart(ActionChar* action);
    void PlayEmoteAction(ActionChar* action);
    void StartDancer(uint32_t profession);
    void PlayCelebrate(ActionChar* action);
    void PlaySequenceWithEffect(ActionChar* action);
    const ConstSkill* StartSkill(uint32_t skillId, float seconds);
    void PlaySkillActivate(ActionChar* action);
    void PlayAttackSkill(ActionChar* action);
    void LaunchParkedProjectile(ActionChar* action);

    // ---- Effects (avchareffect.cpp) ----
    EffectChar* AddEffect(uint32_t code);
    void PlayEffect(EffectChar* effect);
    void PlayPendingEffects();
    void ReleaseActionEffects(ActionChar* action);
    void SetAura(uint32_t auraId, bool on);
    void Shake();
    void SetStatusDot(uint32_t value);
    void ShowNumberText(uint32_t number);
    void ShowColouredText(uint32_t kind, uint32_t number);
    void ShowAttackResult(uint32_t source, uint32_t kind);
    void SetRelation(uint32_t relation);
    void ShowEffect(uint32_t target, uint32_t effectId);
    // Effect 10 on the world view: an effect model at a place.
    void ShowEffectAt(float x, float y, uint32_t plane, uint32_t effectId, uint32_t value,
                      uint32_t size, uint32_t sequence);
    void ShowNumber(uint32_t a, uint32_t number);
    void Stagger(float seconds);
    void ShowHealthChange(uint32_t source, float delta, float applied, uint32_t skillId,
                          uint32_t kind);
    // The hit of this (attacking) view on a target: the weapon's hit sound,
    // the hit ghost and, unless the flags or the target's state forbid it,
    // the target's hit overlay.
    void PlayHit(uint32_t target, uint32_t hitFlags, uint32_t weaponType);
    void StartHitFlash();
    void EndHitFlash();
    // The handlers of the effect codes.
    void EffectPlay(EffectChar* effect);
    void EffectDamage(EffectChar* effect);
    void EffectChangeStat(EffectChar* effect);
    void EffectAttackResult(EffectChar* effect);
    void EffectStatus(uint32_t status);
    void EffectDeath();
    void EffectResurrect();
    void EffectStagger(float seconds);
    void EmitSkillName(uint32_t skillId, uint32_t points, uint32_t source);
    // A log line with the display name.
    void LogNamed(unsigned level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // ---- Animations and triggers (avcharanim.cpp) ----
    void OnTrigger(CTrigger* trigger) override;
    void PlayAnimation(uint32_t animation, uint32_t sequenceId, int32_t seqIndex,
                       float targetSeconds);
    void PlayAnimationById(uint32_t animation, float targetSeconds = AV_CHAR_NO_TARGET_TIME);
    void SetSequence(uint32_t sequenceId, int32_t seqIndex, float targetSeconds);
    // Hands a sequence started this frame to the model (Render).
    void ApplySequenceStart();
    // The movement animation for the current velocity, or CHAR_ANIMATION_NONE.
    uint32_t ChooseMoveAnimation() const;
    uint32_t ChooseStance() const;
    void StanceOrMove();
    void EnterCombat();
    void LeaveCombat();
    void RestartFidget();
    void ScheduleAttack(uint32_t animation, uint32_t sequenceId, int32_t seqIndex, bool nextAttack,
                        float seconds, uint32_t weaponStreak, uint32_t projectileStreak,
                        float* outTime, float* outHit, uint32_t* streak);
    CTrigger* AddTrigger(float seconds, uint32_t type, uint32_t value, void* object);
    void CancelFirstTrigger(uint32_t type);
    void CancelTriggers(uint32_t type);
    // Whether Flush fires (true) or discards a trigger of the type.
    static bool TriggerFiresOnFlush(uint32_t type);
    void Footstep(uint32_t foot);
    int PlayScriptSequence(uint32_t sequenceId, bool loop, uint32_t variant);
    void EndScriptSequence();
    uint32_t StartOverlay(uint32_t sequenceId, bool flag);
    void StopOverlay(uint32_t sequenceId);
    void SetOverlayTime(uint32_t sequenceId, float value);
    void SetLyingPose();
    // The character's trigger types.
    static const uint32_t CHAR_TRIGGER_COMBAT_END = 1;
    static const uint32_t CHAR_TRIGGER_WEAPON_LINK = 2;
    static const uint32_t CHAR_TRIGGER_ANIM_END = 3;
    static const uint32_t CHAR_TRIGGER_ATTACK_START = 4;
    static const uint32_t CHAR_TRIGGER_SKILL_START = 5;
    static const uint32_t CHAR_TRIGGER_RELEASE = 6;
    static const uint32_t CHAR_TRIGGER_SECOND_RELEASE = 7;
    static const uint32_t CHAR_TRIGGER_IMPACT = 8;
    static const uint32_t CHAR_TRIGGER_FIDGET = 9;
    static const uint32_t CHAR_TRIGGER_FOOTSTEP = 10;
    static const uint32_t CHAR_TRIGGER_HIT_FLASH_END = 13;
    static const uint32_t CHAR_TRIGGER_PROJECTILE = 14;
    static const uint32_t CHAR_TRIGGER_PICK_UP_DONE = 16;
    static const uint32_t CHAR_TRIGGER_SWING = 18;
    static const uint32_t CHAR_TRIGGER_STAGGER_END = 19;
    static const uint32_t CHAR_TRIGGER_LINK_RELEASE = 21;
    static const uint32_t CHAR_TRIGGER_TYPES = 22;
    AnimSet* CurrentAnimSet() const;
    // The model while it is loaded (sequences are read from it), and its
    // sequence of a code (variant 1 up, or 0 random; -1 none).
    HModel SeqModel() const;
    int32_t PickSequence(uint32_t code, uint32_t variant) const;
    bool HasAnimation(uint32_t animation) const;
    // The model that swings the weapon: the main hand's, else the character's.
    HModel WeaponModel() const;
    // The first unfired trigger of the type, or null.
    CTrigger* FindTrigger(uint32_t type) const;
    // Clears the type's m_animFlags bit when no unfired trigger of it is left.
    void RefreshTriggerBit(uint32_t type);
    void AnimationEnded(uint32_t animation);
    void Fidget();
    // Starts the carried attack or skill animation (triggers 4 and 5).
    void DelayedStart(CTrigger* trigger);
    void ScheduleSkillCast(uint32_t animation, uint32_t sequenceId, int32_t seqIndex, float delay);

    // ---- Appearance and attachments (avcharappear.cpp) ----
    void BuildAppearance();
    // Once the model has loaded: fills its animation set and plays the
    // animation that found no sequence while the model was loading.
    void CatchUpAnimation();
    void RebuildAppearance();
    // The resolution the view's player composite is built at: full for the
    // own character, on a game map or with the full-detail preference,
    // half otherwise.
    unsigned CompositeDetail() const;
    uint32_t RefreshComposite(uint32_t value);
    void SetOverride(uint32_t appearanceId);
    void ClearOverride();
    void GetCompositeCopy(HModel* model, HComposite* composite);
    void Equip(uint32_t hand, uint32_t itemId);
    void Unequip(uint32_t hand);
    void SetItems(uint32_t mainItemId, uint32_t offItemId);
    void ShowHeldObjects();
    void ShowSheathed();
    void ApplyTint();
    void EnableTint(bool on);
    void SetGlow(uint32_t glowId);
    void ShowTeamColor(bool on);
    LinkObject* AttachLink(uint32_t kind, uint32_t key, uint32_t modelFile, float scale,
                           uint32_t flags);
    void ReleaseLink(uint32_t kind, uint32_t key);
    void ReleaseLinks(bool immediate, uint32_t sparedKind);
    uint32_t GetLinkBone(uint32_t kind, HModel model, unsigned index) const;
    void SetNpcMarker(uint32_t markerId);
    void ClearNpcMarker();
    static PendingGhost* NewPendingGhost(AvChar* owner, const char16_t* fileName, uint32_t sequence,
                                         float time, uint32_t placement);
    static void SubmitPendingGhost(PendingGhost* ghost);
    static void SpawnGhost(PendingGhost* ghost);
    void ShowEffectFile(uint32_t fileId, uint32_t target);
    void ShowEffectName(const char16_t* fileName, uint32_t target);
    void SpawnHitGhost(uint32_t toward, uint32_t kind);
    void DropHeldItems();
    void RemoveDancer();
    void PlayVoice(uint32_t soundFile, uint32_t flags);
    void SetLipSync(HSound sound);
    void StopLipSync();
    uint32_t GetMaterial(unsigned slot) const;
    // Composite slot 0 or 1 of the composite and of the override.
    void SetHandSlot(uint32_t hand, uint32_t itemId);
    // Releases (with their fades) the links of the kinds first..last.
    void ReleaseLinkKinds(uint32_t first, uint32_t last);
    // Begins a link's fade: frees it when nothing fades, else marks it
    // releasing until a trigger of type 21 (value kind, object key) ends it.
    void FadeLink(LinkObject* link);
    void FreeLink(LinkObject* link);
    // A new link record of the kind and key whose models hang on the parent.
    LinkObject* NewLink(uint32_t kind, uint32_t key, HModel parent);
    // Hangs a model (the link takes the handle) on the link's parent at the
    // kind's bone.
    void HangLinkModel(LinkObject* link, unsigned index, HModel model);
    // The end of a fading link (trigger type 21).
    void FinishLinkRelease(uint32_t kind, uint32_t key);
    void FreeAllLinks();

    // ---- Members ----
    LIST_DECLARE(ActionChar, m_queueLink) m_actionQueue;
    LIST_DECLARE(ActionChar, m_queueLink) m_actionSidelineQueue;
    int32_t m_animation = CHAR_ANIMATION_NONE;
    float m_animScale = 1.0f;
    AnimSet* m_animSet = nullptr;
    AnimSet* m_animSetOverride = nullptr;
    float m_attackInterval = 0;
    float m_attackModifier = 1.0f;
    uint32_t m_classId;
    uint32_t m_overrideCompositeId = 0;
    HComposite m_composite = nullptr;
    HComposite m_overrideComposite = nullptr;
    CCharData* m_data = nullptr;
    CCharData m_dataVisible;
    LIST_DECLARE(EffectChar, m_link) m_effectQueue;
    float m_fadeCurrent = 1.0f;
    float m_fadeRate = 0;
    float m_fadeTarget = 1.0f;
    uint32_t m_animFlags = 0;
    uint32_t m_charFlags = 0;
    CharStatusBar m_statusBar;
    LIST_DECLARE(LinkObject, m_link) m_linkList;
    HSound m_lipSyncSound = nullptr;
    uint32_t m_playerId;
    float m_seqDuration = 0;
    uint32_t m_seqId = 0;
    int32_t m_seqIndex = SEQ_INDEX_UNDEFINED;
    HShadow m_shadow = nullptr;
    HSound m_voiceSound = nullptr;
    LIST_DECLARE(CTrigger, m_ownerLink) m_triggerList;
    uint8_t m_statusDot = 0;
    uint8_t m_relation;
    uint8_t m_weaponSound = 0;
    uint8_t m_streakClass = 0;
    uint16_t m_skillId = 0;
    uint8_t m_weaponKind = 0;
    uint8_t m_itemType[2] = {ITEM_TYPE_NONE, ITEM_TYPE_NONE};
    uint16_t m_itemId[2] = {};
    // The resolution m_composite was built at (COMPOSITE_RES_*).
    uint8_t m_compositeDetail = 0;
    // The plate's name when it is built from texts (guild tag, dead).
    CTextBuffer m_nameText;
};

// ---- The character module (avchar.cpp) ----
// The character view of an agent, or null; the required form treats an
// agent id of 0 or a missing view as a broken contract.
AvChar* AvCharFind(uint32_t agent);
AvChar* AvCharRequire(uint32_t agent);
// The world character view (agent id 0): effects at a map position and the
// projectile impacts of gadgets.
AvChar* AvCharWorld();
void AvCharInit();
void AvCharShutdown();
void AvCharTickStoredStats(float seconds);
bool AvCharIsCongested();
void AvCharFlushWorld();
// Calls the function with every character view the manager holds.
void AvCharForEach(void (*proc)(AvChar* view));
void AvCharAdvanceBob(float seconds);
float AvCharGetBobPhase();
void AvCharPrepareFrame();
// Shadows are drawn nearer than this to the camera.
float AvCharShadowDistanceMax();
// The m_animFlags bit a pending trigger of the type holds (0: none).
uint32_t AvCharTriggerBit(uint32_t type);

// ---- The action queue's module state (avcharaction.cpp) ----
// The agent view clock when the oldest entry of the global sequence list was
// queued; false when the list is empty.
bool AvCharOldestQueued(float* queuedAt);
// Whether queueing an effect now attaches it: the current action's code and
// agent (0: none).
void AvCharGetCurrentAction(uint32_t* code, uint32_t* agent);
void AvCharSetCurrentAction(uint32_t code, uint32_t agent);
void AvCharSetNextAttack();
void AvCharReleaseWorldImpact(uint32_t key);
void AvCharRunCallbacks();
void AvCharActionShutdown();
float AvCharGetSkillTime();
void AvCharSetSkillTimeOverride(float seconds);
bool AvCharGetNextAttack();
// The animation's priority (0 for none), and the seconds to a sequence's
// event (+inf when the model or sequence has none).
uint32_t AvCharAnimPriority(int32_t animation);
float AvCharSeqEventTime(HModel model, int32_t seqIndex, uint32_t event);
// Runs the function now when no action is queued, else once every action
// queued before it has played.
void AvCharQueueDeferred(AvCallbackProc proc, void* param);

// ---- Appearance module state (avcharappear.cpp) ----
void AvCharPollPendingGhosts();
// Drops the pending ghosts owned by the view or aimed at its agent.
void AvCharDropPendingGhosts(AvChar* view);
void AvCharHoldItem(uint32_t itemAgent, uint32_t holderAgent);
void AvCharAppearShutdown();
// Whether the current map's mission row type (3 or 19) gives players link
// kind 2.
bool AvCharMapHasArenaMarker();
void AvCharAddDancer(uint32_t agent, struct AvGhost* ghost);
unsigned AvCharCountPendingGhosts();
unsigned AvCharCountHeldItems(uint32_t holderAgent);
// The full-detail preference: every character's composite at full
// resolution. A change rebuilds the characters whose resolution it changes.
void AvCharSetFullDetail(bool on);
bool AvCharGetFullDetail();

// ---- Effects module state (avchareffect.cpp) ----
// The seconds of animation 58 a stagger trigger (type 19) carries.
float AvCharStaggerSeconds(const IAgentView::CTrigger* trigger);
