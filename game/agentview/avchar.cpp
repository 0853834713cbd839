// The character view's base: the targeting filter, ring and plate colours,
// control and the focus point, and drawing the character's model.
#include "game/agentview/avchar.h"

#include "game/agentview/avapiint.h"
#include "game/agentview/avmgr.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/char/chardata.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avshadow.h"
#include "game/mission/missioncli.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeom.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapenv.h"

#include <algorithm>
#include <cmath>

using IAgentView::CharStat;

namespace {

const uint32_t AVCHAR_CLASS_UNSELECTABLE = 0x10000;
const uint32_t AVCHAR_CLASS_HENCHMAN = 0x20;
const uint32_t AVCHAR_CLASS_DEAD_TARGETABLE = 0x8;
const uint32_t AVAVCHAR_STATUS_DEAD_EXCLUDED = 0x4;
const uint32_t AVCHAR_STATUS_LYING = 0x1000;
const uint32_t AVCHAR_STATUS_AURA = 0x200;
const uint32_t AVCHAR_AURA_MODEL_FILE = 195371;
const uint32_t AVCHAR_CLASS_HENCHMAN_TRACKED = 0x10;
const uint32_t AVCHAR_MODEL_NO_SHADOW = 0x20;
// Deeper than this below the water level is deep water.
const float AVCHAR_DEEP_WATER = 24.0f;
// Splash and wake files by water type.
const uint32_t AVCHAR_SPLASH_FILES[4] = {0, 43043, 74047, 0};
const uint32_t AVCHAR_WAKE_FILES[4] = {0, 42631, 74046, 143790};
const uint32_t AVCHAR_WAKE_MOVING = 0x58EF8DB8;
const uint32_t AVCHAR_WAKE_STILL = 0xC45A93E0;
// The bar is rebuilt on a change of this much, or on reaching 0.
const float AVCHAR_BAR_STEP = 0.005f;
const float AVCHAR_BAR_NEAR = 100.0f;
const float AVCHAR_BAR_FAR = 3000.0f;
const float AVCHAR_ELAPSED_LIMIT = 10000.0f;
const double AVCHAR_CONGESTION_CLOCK = 30.0;
const double AVCHAR_CONGESTION_AGE = 5.0;
const uint32_t AVCHAR_TRIGGER_BITS = ANIM_FLAG_END_PENDING | ANIM_FLAG_FOOTSTEP_PENDING |
                                     ANIM_FLAG_ATTACK_PENDING | ANIM_FLAG_SKILL_PENDING;

struct AvCharModule
{
    bool started = false;
    AvChar* world = nullptr;
    float bob = 0;
};

AvCharModule s_avcharModule;

void CreateStatusBar(CharStatusBar* bar)
{
    CharStatusBarBuild(bar->fill, false, bar->vertices);
}

void ReleaseStatusBar(CharStatusBar* bar)
{
    for (HGrModel* model : {&bar->barModel, &bar->markerModel})
        if (*model)
            HandleClose(*model);
    bar->barModel = nullptr;
    bar->markerModel = nullptr;
}

// Places a camera-facing model at the point with the scale.
void AvCharPlaceBillboard(HGrModel, const float[3], float) {}

// Relation 1..6: its bit of the type masks, among the dead and the living.
const uint32_t RELATION_BITS[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
const uint32_t RELATION_DEAD_BITS[7] = {0, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};
const uint32_t RELATION_LIVING_BITS[7] = {0,        0x40000,  0x80000, 0x100000,
                                          0x200000, 0x400000, 0x800000};
} // namespace

AvChar::AvChar(uint32_t agentId, uint32_t classId, uint32_t relation, uint32_t playerId)
    : AvAgent(agentId, AV_TYPE_CHAR), m_classId(classId), m_playerId(playerId),
      m_relation(uint8_t(relation))
{
    // Until the character's model comes, it stands as a figure of the
    // usual size on the ground.
    m_bounds[1][0] = 20.0f;
    m_bounds[1][1] = 120.0f;
    CreateStatusBar(&m_statusBar);
    if (!agentId)
        return;
    if (playerId && playerId == MissionCliGetPlayerId())
        m_charFlags |= CHAR_FLAG_OWN;
    BuildAppearance();
    const CharCliClassRec* rec = CharCliClassFind(CharCliContextGet(), classId);
    if (rec &&
        CharDataAppearanceGet(CHAR_APPEARANCE_SEX, rec->word[CHAR_CLASS_WORD_APPEARANCE]) == 1)
        m_charFlags |= CHAR_FLAG_ALT_APPEARANCE;
    m_data = AvCharDataObtain(agentId);
    if (m_data) {
        if (m_data->level == AV_LEVEL_NONE && rec)
            m_data->level = uint8_t(rec->word[CHAR_CLASS_WORD_LEVEL]);
        m_dataVisible = *m_data;
    }
    SetItems(0, 0);
    RestartFidget();
    m_skillId = 0;
    m_streakClass = 0;
    ColorStatusBar();
    const uint32_t status = m_dataVisible.status;
    if (status & CHAR_STATUS_DEAD) {
        m_charFlags |= CHAR_FLAG_DEAD;
        SetCustomUp(true, m_groundNormal);
    }
    if (status & AVCHAR_STATUS_LYING) {
        m_charFlags |= CHAR_FLAG_CREATED_LYING;
        SetLyingPose();
    } else {
        StanceOrMove();
    }
    if (status & AVCHAR_STATUS_AURA)
        AttachLink(6, 0, AVCHAR_AURA_MODEL_FILE, 1.0f, 0);
    UpdateTracking();
}

AvChar::~AvChar()
{
    StopLipSync();
    if (m_voiceSound) {
        HandleClose(m_voiceSound);
        m_voiceSound = nullptr;
    }
    if (m_data && !(m_charFlags & CHAR_FLAG_TRACKED))
        m_data->Reset();
    FreeQueued();
    AvCharDropPendingGhosts(this);
    if (m_charFlags & CHAR_FLAG_COMBAT) {
        CancelTriggers(1);
        if (m_charFlags & CHAR_FLAG_TRACKED)
            ManagerAlertLeave();
        m_charFlags &= ~CHAR_FLAG_COMBAT;
        if (m_animation == 3 || m_animation == 7)
            m_animation = 2;
    }
    RemoveDancer();
    if (IsDead())
        DropHeldItems();
    for (AnimSet** set : {&m_animSet, &m_animSetOverride}) {
        if (*set)
            AnimSetRelease(*set);
        *set = nullptr;
    }
    for (HComposite* composite : {&m_composite, &m_overrideComposite}) {
        if (*composite)
            CompositeClose(*composite);
        *composite = nullptr;
    }
    if (m_shadow)
        AvShadowRelease(m_shadow);
    m_shadow = nullptr;
    ReleaseLinks(true, 11);
    while (CTrigger* trigger = m_triggerList.Head())
        trigger->m_ownerLink.Unlink();
    ReleaseStatusBar(&m_statusBar);
}

uint32_t AvChar::GetClassFlags() const
{
    const CharCliClassRec* rec = CharCliClassFind(CharCliContextGet(), m_classId);
    return rec ? rec->word[CHAR_CLASS_WORD_FLAGS] : 0;
}

bool AvChar::IsSelectable() const
{
    return !(GetClassFlags() & AVCHAR_CLASS_UNSELECTABLE);
}

void AvChar::GetSelectInfo(bool selected, AvSelectInfo* out)
{
    out->colour = (GetRelationColor() & 0xFFFFFF) | uint32_t(selected ? 192 : 96) << 24;
    // Maps that mark their foes so ring hostile characters with dashes.
    out->art = (AvMapGetFlags() & 0x40000) && m_relation == 3 ? 0 : 1;
}

void AvChar::GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second)
{
    *plate = {};
    plate->text = GetDisplayName();
    plate->colour = GetRelationColor(true);
    plate->passiveColour = (plate->colour & 0xFFFFFF) | 0xC0000000;
    if (second)
        *second = {};
}

uint32_t AvChar::MatchMask(uint32_t mask, float* penalty)
{
    *penalty = 0;
    const uint32_t classFlags = GetClassFlags();
    if (classFlags & AVCHAR_CLASS_UNSELECTABLE)
        return 0;
    const uint32_t relation = m_relation <= 6 ? m_relation : 0;
    bool match = ((mask & 0x100) && m_playerId) ||
                 ((mask & 0x20) && (classFlags & AVCHAR_CLASS_HENCHMAN)) ||
                 ((mask & 0x4) && (m_charFlags & CHAR_FLAG_NPC_MARKER)) ||
                 ((mask & RELATION_BITS[relation]) && (mask & m_type));
    if (!match)
        return 0;
    // The visible status: a character counts as dead once the blow lands.
    const uint32_t status = m_dataVisible.status;
    if ((status & CHAR_STATUS_DEAD) || IsDead()) {
        if (!(classFlags & AVCHAR_CLASS_DEAD_TARGETABLE) || (mask & RELATION_DEAD_BITS[relation]) ||
            ((mask & 0x20000) && (status & AVAVCHAR_STATUS_DEAD_EXCLUDED)))
            return 0;
        if (mask & 0x4000000)
            *penalty = 1.0f;
    } else if (mask & RELATION_LIVING_BITS[relation]) {
        return 0;
    }
    if ((mask & 0x2000000) && IsControlled())
        return 0;
    if ((mask & 0x8000000) && relation == 6)
        *penalty = 1.0f;
    return 1;
}

void AvChar::SetControlled(bool on)
{
    m_charFlags = on ? (m_charFlags | CHAR_FLAG_CONTROLLED) : (m_charFlags & ~CHAR_FLAG_CONTROLLED);
    if (on)
        ManagerSetFocusPoint(m_pos);
}

void AvChar::Update(float seconds)
{
    AvAgent::Update(seconds);
    if (IsControlled())
        ManagerSetFocusPoint(m_pos);
    UpdateWater();
    PlayPendingEffects();
    ServeQueue();
    UpdateMovement();
    UpdateFade(seconds);
    if ((m_charFlags & (CHAR_FLAG_COSTUME | CHAR_FLAG_DANCER)) && m_animation != 12 &&
        m_animation != 13) {
        if (m_charFlags & CHAR_FLAG_COSTUME) {
            ReleaseLink(5, 0);
            ReleaseLink(1, 0);
        }
        if (m_charFlags & CHAR_FLAG_DANCER)
            RemoveDancer();
        m_charFlags &= ~(CHAR_FLAG_COSTUME | CHAR_FLAG_DANCER);
    }
    if (IsDead())
        return;
    m_dataVisible.Tick(seconds);
    UpdateStatusBar();
}

void AvChar::UpdateMovement()
{
    const uint32_t move = ChooseMoveAnimation();
    if (move != CHAR_ANIMATION_NONE) {
        const unsigned current =
            unsigned(m_animation) < CHAR_ANIMATIONS ? unsigned(m_animation) : CHAR_ANIMATION_NONE;
        const uint32_t currentPriority =
            current == CHAR_ANIMATION_NONE ? 0 : CharAnimationGet(current).priority;
        if (move != current && CharAnimationGet(move).priority >= currentPriority) {
            PlayAnimationById(move);
            if (m_charFlags & CHAR_FLAG_IN_WATER)
                if (AvGhost* wake = AvGhostFindWaterEffect(m_agentId))
                    AvGhostPlaySequence(wake, AVCHAR_WAKE_MOVING);
        }
        if ((m_charFlags & CHAR_FLAG_OWN) && !ManagerIsObserving())
            AvVisitedMark(m_pos[0], m_pos[1]);
        return;
    }
    if (m_animFlags & ANIM_FLAG_MOVE) {
        if (m_playerId)
            RestartFidget();
        PlayAnimationById(ChooseStance());
    }
    if (m_charFlags & CHAR_FLAG_IN_WATER)
        if (AvGhost* wake = AvGhostFindWaterEffect(m_agentId))
            AvGhostPlaySequence(wake, AVCHAR_WAKE_STILL);
}

void AvChar::UpdateWater()
{
    // A map without water has no water level.
    const CMap* map = MapGetCurrent();
    if (!map || !map->water) {
        WaterStep(INFINITY);
        return;
    }
    WaterStep(MapGetWaterLevel());
}

void AvChar::WaterStep(float w)
{
    const float z = m_pos[2];
    if (z > w + AVCHAR_DEEP_WATER)
        m_charFlags |= CHAR_FLAG_DEEP_WATER;
    else
        m_charFlags &= ~CHAR_FLAG_DEEP_WATER;
    if (z > w && !(m_charFlags & CHAR_FLAG_IN_WATER)) {
        m_charFlags |= CHAR_FLAG_IN_WATER;
        if (!IsControlled())
            return;
        const uint32_t type = MapGetWaterType() & 3;
        if (const uint32_t splash = AVCHAR_SPLASH_FILES[type]) {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(splash, name);
            ShowEffectName(name, 0);
        }
        if (const uint32_t wake = AVCHAR_WAKE_FILES[type]) {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(wake, name);
            const uint32_t sequence =
                (m_animFlags & ANIM_FLAG_MOVE) ? AVCHAR_WAKE_MOVING : AVCHAR_WAKE_STILL;
            if (PendingGhost* ghost = NewPendingGhost(this, name, sequence, AV_CHAR_NO_TARGET_TIME,
                                                      IAgentView::PENDING_FOLLOW_OWNER)) {
                ghost->ghostFlags = GHOST_FLAG_WATER_EFFECT;
                ghost->createFlags = 10;
                SubmitPendingGhost(ghost);
            }
        }
    } else if (z <= w && (m_charFlags & CHAR_FLAG_IN_WATER)) {
        m_charFlags &= ~CHAR_FLAG_IN_WATER;
        if (AvGhost* wake = AvGhostFindWaterEffect(m_agentId))
            AvGhostSetLifetime(wake, 0);
    }
}

uint32_t AvChar::FadeTo(float opacity, uint32_t milliseconds)
{
    m_fadeTarget = std::clamp(opacity, 0.0f, 1.0f);
    if (!milliseconds) {
        m_fadeCurrent = m_fadeTarget;
        m_fadeRate = 0;
        ApplyFade();
        return 0;
    }
    m_fadeRate = (m_fadeTarget - m_fadeCurrent) * 1000.0f / float(milliseconds);
    return milliseconds;
}

void AvChar::UpdateFade(float seconds)
{
    if (m_fadeCurrent == m_fadeTarget)
        return;
    const float next = m_fadeCurrent + m_fadeRate * seconds;
    if ((m_fadeRate > 0 && next >= m_fadeTarget) || (m_fadeRate < 0 && next <= m_fadeTarget))
        m_fadeCurrent = m_fadeTarget;
    else
        m_fadeCurrent = next;
    ApplyFade();
}

void AvChar::ApplyFade()
{
    const uint8_t alpha = uint8_t(std::clamp(m_fadeCurrent, 0.0f, 1.0f) * 255.0f);
    SetAlphaMax(alpha);
    SetCinematicFade(alpha < 255);
}

bool AvChar::IsMarked() const
{
    return (m_flags & (VIEW_FLAG_HIGHLIGHT | VIEW_FLAG_TARGET | VIEW_FLAG_SECONDARY_TARGET)) != 0;
}

void AvChar::UpdateStatusBar()
{
    const CharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    const float current = std::min(health.cap, health.value);
    const bool marked = IsMarked();
    if (!marked && current >= 1.0f)
        return;
    const float fill = std::clamp(current, 0.0f, 1.0f);
    const uint32_t highlighted = marked ? 1 : 0;
    if (std::fabs(fill - m_statusBar.fill) >= AVCHAR_BAR_STEP ||
        (fill == 0 && m_statusBar.fill != 0) || highlighted != m_statusBar.highlighted) {
        m_statusBar.highlighted = highlighted;
        RebuildStatusBar(fill);
    }
}

void AvChar::RebuildStatusBar(float fill)
{
    m_statusBar.fill = fill;
    ++m_statusBar.rebuilds;
    CharStatusBarBuild(fill, m_statusBar.highlighted != 0, m_statusBar.vertices);
}

bool AvChar::WantsStatusBar(float distance) const
{
    if ((m_charFlags & CHAR_FLAG_OWN) || IsDead() || AvMapGetKind() == AV_MAP_OUTPOST)
        return false;
    if (distance < AVCHAR_BAR_NEAR || distance > AVCHAR_BAR_FAR)
        return false;
    const CharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    return IsMarked() || std::min(health.cap, health.value) < 1.0f;
}

void AvChar::RenderStatusBar(TArray<HGrModel>* out)
{
    if (!m_statusBar.barModel || !out)
        return;
    const float scale = IsMarked() ? 2.25f : 1.0f;
    const float barPos[3] = {m_pos[0], m_pos[1], m_pos[2] - Height() - 16.0f};
    AvCharPlaceBillboard(m_statusBar.barModel, barPos, scale);
    out->Push(m_statusBar.barModel);
    if ((m_flags & VIEW_FLAG_TARGET) && m_statusBar.markerModel) {
        const float markerPos[3] = {
            m_pos[0], m_pos[1], m_pos[2] - Height() - 29.0f + 2.5f * std::sin(AvCharGetBobPhase())};
        AvCharPlaceBillboard(m_statusBar.markerModel, markerPos, 1.5f);
        out->Push(m_statusBar.markerModel);
    }
}

void AvChar::ColorStatusBar()
{
    const uint32_t colour = GetRelationColor();
    if (m_statusBar.barModel)
        GrModelSetColor(m_statusBar.barModel, colour);
    if (m_statusBar.markerModel)
        GrModelSetColor(m_statusBar.markerModel, colour);
}

bool AvChar::WantsShadow(float distance) const
{
    if (!m_model || (ModelGetFileValue(m_model) & AVCHAR_MODEL_NO_SHADOW))
        return false;
    if (!m_renderCount || (m_dataVisible.status & AVCHAR_STATUS_LYING))
        return false;
    return distance < AvCharShadowDistanceMax();
}

bool AvChar::Render(bool culled, float seconds, TArray<HGrModel>* out)
{
    Fade();
    const float scale = m_animScale != 0 ? m_animScale : 1.0f;
    float elapsed = scale * seconds;
    if (!(elapsed >= 0 && elapsed < AVCHAR_ELAPSED_LIMIT)) {
        AvLog(2, "scale=%g elapsed=%g", double(scale), double(elapsed));
        elapsed = 0;
    }
    if (m_charFlags & (CHAR_FLAG_SEQUENCE_STARTED | CHAR_FLAG_REFLAG_SEQUENCE))
        ApplySequenceStart();
    if (!m_model || !ModelIsLoaded(m_model))
        return false;
    if (culled) {
        if (m_shadow)
            AvShadowRelease(m_shadow);
        m_shadow = nullptr;
        ModelRender(m_model, elapsed, nullptr, 0);
        return false;
    }
    const float distance = DistanceFromEye();
    bool drawnByShadow = false;
    if (WantsShadow(distance)) {
        if (!m_shadow)
            m_shadow = AvShadowCreate(m_model, m_pos, IsControlled());
        if (m_shadow)
            drawnByShadow =
                AvShadowUpdate(m_shadow, m_model, m_pos, m_plane, seconds, scale, distance);
    } else if (m_shadow) {
        AvShadowRelease(m_shadow);
        m_shadow = nullptr;
    }
    ModelRender(m_model, drawnByShadow ? 0.0f : elapsed, out, 0);
    if (WantsStatusBar(distance) && ManagerIsActive())
        RenderStatusBar(out);
    if (!(m_flags & VIEW_FLAG_RENDERED)) {
        m_flags |= VIEW_FLAG_RENDERED;
        ApplyTint();
    }
    return true;
}

void AvChar::Flush()
{
    while (EffectChar* effect = m_effectQueue.Head())
        PlayEffect(effect);
    FlushActions();
    // What the flush itself queued, or left when it gave up, goes now.
    FreeQueued();
}

void AvChar::FreeQueued()
{
    while (EffectChar* effect = m_effectQueue.Head()) {
        effect->m_link.Unlink();
        effect->m_actionLink.Unlink();
        EffectCharFree(effect);
    }
    for (auto* queue : {&m_actionQueue, &m_actionSidelineQueue})
        while (ActionChar* action = queue->Head()) {
            while (EffectChar* effect = action->m_effects.Head()) {
                effect->m_link.Unlink();
                effect->m_actionLink.Unlink();
                EffectCharFree(effect);
            }
            ActionCharFree(action);
        }
    while (CTrigger* trigger = m_triggerList.Head()) {
        trigger->m_ownerLink.Unlink();
        AvTriggerCancel(trigger);
    }
    m_animFlags &= ~(AVCHAR_TRIGGER_BITS | ANIM_FLAG_BUSY);
}

bool AvChar::HitTest(const GrVec3& start, const GrVec3& dir, float* distance)
{
    // A living character is hit between 0.2 and 0.8 of its height, a dead
    // one from the ground to 0.2: the base test over that band.
    const float h = Height();
    const float low = IsDead() ? 0.0f : 0.2f * h;
    const float high = IsDead() ? 0.2f * h : 0.8f * h;
    const float ground = m_pos[2];
    m_pos[2] = ground - low;
    m_bounds[1][1] = high - low;
    const bool hit = AvAgent::HitTest(start, dir, distance);
    m_pos[2] = ground;
    m_bounds[1][1] = h;
    return hit;
}

const char16_t* AvChar::GetDisplayName()
{
    return CharCliAgentGetName(m_agentId);
}

void AvChar::UpdateTracking()
{
    const uint32_t classFlags = GetClassFlags();
    bool tracked = m_playerId || (classFlags & AVCHAR_CLASS_HENCHMAN_TRACKED);
    if (AvMapGetKind() == AV_MAP_GAME && !tracked)
        tracked = CharCliAgentHasDisplay(m_agentId);
    const bool was = (m_charFlags & CHAR_FLAG_TRACKED) != 0;
    if (tracked == was)
        return;
    m_charFlags ^= CHAR_FLAG_TRACKED;
    if (m_charFlags & CHAR_FLAG_COMBAT) {
        if (tracked)
            ManagerAlertEnter();
        else
            ManagerAlertLeave();
    }
}

// The status bar's strip: four quads along 27 units (left end, filled
// middle, right end, empty rest), 3 units high, each vertex with the frame
// layer's and the fill layer's texture coordinates.
void CharStatusBarBuild(float fill, bool highlighted, float* vertices)
{
    const float length = 27.0f, left = -13.5f;
    float end = 1.0f / 63.0f;
    if (fill < 2.0f / 63.0f)
        end = fill / 2.0f;
    // Break points along the bar as fractions 0..1.
    const float t[5] = {0.0f, end, fill - end, fill, 1.0f};
    // Quads: [0,1] left end, [1,2] middle, [2,3] right end, [3,4] rest.
    const unsigned fillRow = highlighted ? 1 : 0;
    for (unsigned quad = 0; quad < 4; ++quad) {
        const unsigned frameRow = quad < 3 ? 2 : 3;
        for (unsigned corner = 0; corner < 4; ++corner) {
            const float tt = t[quad + (corner & 1)];
            const bool bottom = (corner & 2) != 0;
            float* v = vertices + (quad * 4 + corner) * AVCHAR_BAR_FLOATS;
            v[0] = left + tt * length;
            v[1] = 0;
            v[2] = bottom ? 1.5f : -1.5f;
            const float u = (tt * 252.0f + 2.0f) / 256.0f;
            const float frameV = (float(frameRow) * 32.0f + 2.0f) / 128.0f;
            const float fillV = (float(fillRow) * 32.0f + 2.0f) / 128.0f;
            v[3] = u;
            v[4] = frameV + (bottom ? 28.0f / 128.0f : 0.0f);
            v[5] = u;
            v[6] = fillV + (bottom ? 28.0f / 128.0f : 0.0f);
        }
    }
}

float AvCharShadowDistanceMax()
{
    return AvShadowDistanceMax();
}

uint32_t AvCharTriggerBit(uint32_t type)
{
    switch (type) {
        case 3:
            return ANIM_FLAG_END_PENDING;
        case 4:
            return ANIM_FLAG_ATTACK_PENDING;
        case 5:
            return ANIM_FLAG_SKILL_PENDING;
        case 10:
            return ANIM_FLAG_FOOTSTEP_PENDING;
        default:
            return 0;
    }
}

AvChar* AvCharFind(uint32_t agent)
{
    return static_cast<AvChar*>(ManagerFindChar(agent));
}

AvChar* AvCharRequire(uint32_t agent)
{
    ASSERT_MSG(agent, "agent");
    AvChar* view = AvCharFind(agent);
    ASSERT_MSG(view, "agentPtr");
    return view;
}

AvChar* AvCharWorld()
{
    return s_avcharModule.world;
}

void AvCharInit()
{
    ASSERT_MSG(!s_avcharModule.started, "!s_material");
    s_avcharModule.started = true;
    AvCharSetCurrentAction(0, 0);
    s_avcharModule.world = new AvChar(0, 0, 1, 0);
    s_avcharModule.bob = 0;
    AvCharSetSkillTimeOverride(AV_CHAR_NO_TARGET_TIME);
}

void AvCharShutdown()
{
    if (!s_avcharModule.started)
        return;
    delete s_avcharModule.world;
    s_avcharModule.world = nullptr;
    AvCharAppearShutdown();
    AvCharActionShutdown();
    AvCharDataShutdown();
    s_avcharModule.started = false;
}

void AvCharTickStoredStats(float seconds)
{
    AvCharDataTickAll(seconds);
}

bool AvCharIsCongested()
{
    float queuedAt = 0;
    if (!AvCharOldestQueued(&queuedAt))
        return false;
    const double clock = AvTriggerGetClock();
    return clock > AVCHAR_CONGESTION_CLOCK && clock - queuedAt > AVCHAR_CONGESTION_AGE;
}

void AvCharFlushWorld()
{
    if (s_avcharModule.world)
        s_avcharModule.world->Flush();
}

void AvCharAdvanceBob(float seconds)
{
    const float twoPi = 6.2831855f;
    s_avcharModule.bob = std::fmod(s_avcharModule.bob + 8.0f * seconds, twoPi);
}

float AvCharGetBobPhase()
{
    return s_avcharModule.bob;
}

void AvCharPrepareFrame() {}

void AvCharForEach(void (*proc)(AvChar* view))
{
    for (unsigned i = 0; i < ManagerTableCount(); ++i) {
        AvAgent* view = ManagerTableAt(i);
        if (view && view->m_type == AV_TYPE_CHAR)
            proc(static_cast<AvChar*>(view));
    }
}
