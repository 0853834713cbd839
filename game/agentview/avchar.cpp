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
#include "game/char/charcliexplore.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "engine/text/text.h"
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

// AVCHAR_CLASS values are bits of the class record's flags word, as GetClassFlags returns it.
const uint32_t AVCHAR_CLASS_UNSELECTABLE = 0x10000;
const uint32_t AVCHAR_CLASS_HENCHMAN = 0x20;
const uint32_t AVCHAR_CLASS_DEAD_TARGETABLE = 0x8;
// This and the AVCHAR_STATUS values below are bits of the status word in m_dataVisible.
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
// Indexed by water type like the splash files, where 0 means no effect: type 3 has a wake but no
// splash, type 0 has neither.
const uint32_t AVCHAR_WAKE_FILES[4] = {0, 42631, 74046, 143790};
// Sequence codes of the wake, for a character that moves and one that stands.
const uint32_t AVCHAR_WAKE_MOVING = 0x58EF8DB8;
const uint32_t AVCHAR_WAKE_STILL = 0xC45A93E0;
// The bar is rebuilt on a change of this much, or on reaching 0.
const float AVCHAR_BAR_STEP = 0.005f;
const float AVCHAR_BAR_NEAR = 100.0f;
const float AVCHAR_BAR_FAR = 3000.0f;
const float AVCHAR_ELAPSED_LIMIT = 10000.0f;
const double AVCHAR_CONGESTION_CLOCK = 30.0;
const double AVCHAR_CONGESTION_AGE = 5.0;
// Name texts: the name with the guild's tag (elsewhere, the player's own
// guild, a flagged guild of standing in outposts), a dead character's name.
const uint32_t AVCHAR_TEXT_GUILD = 2067;
const uint32_t AVCHAR_TEXT_OWN_GUILD = 2068;
const uint32_t AVCHAR_TEXT_FLAGGED_GUILD = 32577;
const uint32_t AVCHAR_TEXT_DEAD = 2027;
// Every bit that AvCharTriggerBit can return; FreeQueued clears them together once the triggers
// are cancelled.
const uint32_t AVCHAR_TRIGGER_BITS = ANIM_FLAG_END_PENDING | ANIM_FLAG_FOOTSTEP_PENDING |
                                     ANIM_FLAG_ATTACK_PENDING | ANIM_FLAG_SKILL_PENDING;

// What all character views share. The graphics handles are made in AvCharInit and may stay null
// when a texture or model could not be created; CreateStatusBar checks for that.
struct AvCharModule
{
    bool started = false;
    // The view of agent id 0, owned by this module. AvCharInit does not add it to the manager.
    AvChar* world = nullptr;
    float bob = 0;
    // The shared textures, the bar's two-layer material and the marker.
    HGrTexture barTexture = nullptr;
    HGrTexture markerTexture = nullptr;
    HGrMaterial material = nullptr;
    // The pattern from which each status bar duplicates its own marker.
    HGrModel modelPointer = nullptr;
};

AvCharModule s_avcharModule;

// CharStatusBarBuild writes seven floats a vertex, three of position and two pairs of texture
// coordinates, so the format must hold exactly these.
static_assert(AVCHAR_BAR_FVF == (GR_FVF_POSITION | GR_FVF_TEXCOORDS(2)));

// The bar's indices: four quads of vertices 4q .. 4q + 3.
const uint16_t AVCHAR_BAR_QUAD[6] = {0, 2, 1, 1, 2, 3};
// The marker: a quad 8 units a side with its point at the bottom.
const float AVCHAR_MARKER_HALF = 4.0f;
const uint32_t AVCHAR_BAR_SORT = 2;

HGrTexture AvCharTexture(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return GrTextureCreateFromFile(name, 0);
}

// The bar's material: the frame layer (texture coordinates 0) blended over
// the frame, times the fill layer (texture coordinates 1); the model's
// colour tints both.
HGrMaterial AvCharBarMaterial(HGrTexture texture)
{
    // Both layers use the same texture; they differ in the row of it that their texture
    // coordinates pick.
    const HGrTexture textures[2] = {texture, texture};
    const unsigned ops[2] = {GR_TEXOP_BLEND_ALPHA, GR_TEXOP_MODULATE};
    const uint32_t flags[2] = {GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT, 0};
    const int arrays[2] = {0, 1};
    return GrMaterialCreate(2, textures, ops, flags, arrays, nullptr, GR_MATERIAL_DISABLE_CULLING,
                            GR_SORT_DEFAULT);
}

// Returns null when the material or the geoset could not be made.
HGrModel AvCharMarkerModel(HGrTexture texture)
{
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT;
    const int array = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, &array, nullptr,
                                            GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
    const float h = AVCHAR_MARKER_HALF;
    // x, y, z, u, v: z grows downwards, so the top row has the smaller z.
    const float vertices[4][5] = {
        {-h, 0, -h, 0, 0}, {h, 0, -h, 1, 0}, {-h, 0, h, 0, 1}, {h, 0, h, 1, 1}};
    HGrGeoset geoset =
        GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, AVCHAR_BAR_QUAD, 0);
    HGrModel model =
        material && geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    // The local handles are closed on success and on failure alike; from here on only the model's
    // own hold on them counts.
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    if (model)
        GrModelSetSort(model, AVCHAR_BAR_SORT);
    return model;
}

// Without the shared material and marker the bar keeps no handles, and WriteStatusBar and
// RenderStatusBar then do nothing. That is why AvCharInit makes those two before the first view.
void CreateStatusBar(CharStatusBar* bar)
{
    const AvCharModule& m = s_avcharModule;
    if (!m.material || !m.modelPointer)
        return;
    bar->vertexSet = GrDynasetCreate(AVCHAR_BAR_FVF, 0);
    uint16_t indices[AVCHAR_BAR_INDICES];
    // Repeats the six indices for each quad, moved up by four vertices a quad: index 8 is entry 2
    // of quad 1, so 1 + 4 = 5.
    for (unsigned i = 0; i < AVCHAR_BAR_INDICES; ++i)
        indices[i] = uint16_t(AVCHAR_BAR_QUAD[i % 6] + (i / 6) * 4);
    GrDynasetSetIndices(bar->vertexSet, AVCHAR_BAR_INDICES, indices);
    HGrGeoset geometry = IGrGeometryHandle(bar->vertexSet);
    HGrMaterial material = m.material;
    bar->barModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    if (bar->barModel)
        GrModelSetSort(bar->barModel, AVCHAR_BAR_SORT);
    // A duplicate for each bar, so that one character's marker can be coloured and placed without
    // touching another's.
    bar->markerModel = GrModelDuplicate(m.modelPointer);
}

// Writes the strip for the bar's fill into its vertex set.
void WriteStatusBar(CharStatusBar* bar)
{
    if (!bar->vertexSet)
        return;
    auto* vertices =
        static_cast<float*>(GrDynasetLockVertices(bar->vertexSet, AVCHAR_BAR_VERTICES));
    CharStatusBarBuild(bar->fill, bar->highlighted != 0, vertices);
    // The box holds for any fill, because the four quads together always reach from -13.5 to 13.5;
    // the strip itself is flat in y.
    GrDynasetUnlockVertices(bar->vertexSet, {-13.5f, -0.5f, -1.5f}, {13.5f, 0.5f, 1.5f});
}

// The handles are set to null so that a later write or render finds no bar instead of a closed
// one.
void ReleaseStatusBar(CharStatusBar* bar)
{
    HandleCloseSafe(bar->barModel);
    HandleCloseSafe(bar->markerModel);
    HandleCloseSafe(bar->vertexSet);
    bar->barModel = nullptr;
    bar->markerModel = nullptr;
    bar->vertexSet = nullptr;
}

// Places a model at the point facing the camera of the frame's view
// transform, scaled: its x axis runs to the right of the screen, its z axis
// down the screen.
void AvCharPlaceBillboard(HGrModel model, const float point[3], float scale)
{
    const GrMatrix* view = GrTransformGetTop(GR_TRANSFORM_VIEW);
    float axes[3][3];
    for (unsigned a = 0; a < 3; ++a) {
        float length = 0;
        for (unsigned i = 0; i < 3; ++i)
            length += view->m[a][i] * view->m[a][i];
        // Each view axis is brought to length 1 and then scaled, so a scale inside the view
        // transform does not change the size. An axis of length 0 gives 0 rather than a division
        // by zero.
        const float inv = length > 0 ? scale / std::sqrt(length) : 0;
        for (unsigned i = 0; i < 3; ++i)
            axes[a][i] = view->m[a][i] * inv;
    }
    float rows[3][4];
    for (unsigned i = 0; i < 3; ++i) {
        rows[i][0] = axes[0][i];  // right
        rows[i][1] = axes[2][i];  // into the screen
        rows[i][2] = -axes[1][i]; // down
        rows[i][3] = point[i];
    }
    GrMatrix world;
    GrMatrixSetRows(&world, rows[0], rows[1], rows[2]);
    // The world transform is replaced just for GrModelSetTransform; the pop gives the caller's
    // back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoad(GR_TRANSFORM_WORLD, world);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelCaptureTransforms(model);
}

// The plate's second line: each of red, green and blue times 3/4.
uint32_t AvCharDarken(uint32_t colour)
{
    // The alpha byte is kept and each colour byte rounds down: 0xFF804020 becomes 0xFF603018.
    uint32_t out = colour & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= ((((colour >> shift) & 0xFF) * 3) >> 2) << shift;
    return out;
}

// Relation 1..6: its bit of the type masks, among the dead and the living.
const uint32_t RELATION_BITS[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
// RELATION_BITS let a relation in; this table and the next keep it out. A mask with 0x2000 rejects
// dead characters of relation 3, one with 0x100000 rejects living ones.
const uint32_t RELATION_DEAD_BITS[7] = {0, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};
const uint32_t RELATION_LIVING_BITS[7] = {0,        0x40000,  0x80000, 0x100000,
                                          0x200000, 0x400000, 0x800000};
} // namespace

// Builds the view in its first pose. Agent id 0, the world view, stops after the bounds and the
// status bar. For the others m_dataVisible has to be filled before the bar's colour, the pose and
// the links, which depend on it.
AvChar::AvChar(uint32_t agentId, uint32_t classId, uint32_t relation, uint32_t playerId)
    : AvAgent(agentId, AV_TYPE_CHAR), m_classId(classId), m_playerId(playerId),
      m_relation(uint8_t(relation))
{
    // Until the character's model comes, it stands as a figure of the
    // usual size on the ground.
    m_bounds[1][0] = 20.0f;
    m_bounds[1][1] = 120.0f;
    CreateStatusBar(&m_statusBar);
    WriteStatusBar(&m_statusBar);
    if (!agentId)
        return;
    // The first test keeps characters that are no players, with id 0, from counting as the own one
    // when the mission has no player id either.
    if (playerId && playerId == MissionCliGetPlayerId())
        m_charFlags |= CHAR_FLAG_OWN;
    BuildAppearance();
    const CharCliClassRec* rec = CharCliClassFind(CharCliContextGet(), classId);
    if (rec &&
        CharDataAppearanceGet(CHAR_APPEARANCE_SEX, rec->word[CHAR_CLASS_WORD_APPEARANCE]) == 1)
        m_charFlags |= CHAR_FLAG_ALT_APPEARANCE;
    m_data = AvCharDataObtain(agentId);
    if (m_data) {
        // The class supplies the level only when the agent's record has none yet; a known level is
        // not overwritten.
        if (m_data->level == AV_LEVEL_NONE && rec)
            m_data->level = uint8_t(rec->word[CHAR_CLASS_WORD_LEVEL]);
        // From here on the view reads its own copy, which may lag behind the agent's record:
        // MatchMask relies on that for the moment of death.
        m_dataVisible = *m_data;
    }
    SetItems(0, 0);
    RestartFidget();
    m_skillId = 0;
    m_streakClass = 0;
    ColorStatusBar();
    const uint32_t status = m_dataVisible.status;
    // A character that is already dead when its view is created gets the flag and the ground's
    // normal as its up direction at once.
    if (status & CHAR_STATUS_DEAD) {
        m_charFlags |= CHAR_FLAG_DEAD;
        SetCustomUp(true, m_groundNormal);
    }
    // The lying pose takes the place of the normal stance, so one of the two is chosen and not
    // both.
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

// Gives back everything the view holds or has hung into other modules. It calls into the ghost,
// trigger, shadow and composite code, so those must still stand when a view is deleted.
AvChar::~AvChar()
{
    StopLipSync();
    if (m_voiceSound) {
        HandleClose(m_voiceSound);
        m_voiceSound = nullptr;
    }
    // A tracked character's record keeps its contents for after the view; any other is reset.
    if (m_data && !(m_charFlags & CHAR_FLAG_TRACKED))
        m_data->Reset();
    FreeQueued();
    // Pending ghosts refer to their owner, so they must be dropped before this view is gone.
    AvCharDropPendingGhosts(this);
    if (m_charFlags & CHAR_FLAG_COMBAT) {
        CancelTriggers(1);
        // Balances the alert that a character both in combat and tracked has entered;
        // UpdateTracking keeps the same balance when tracking changes.
        if (m_charFlags & CHAR_FLAG_TRACKED)
            ManagerAlertLeave();
        m_charFlags &= ~CHAR_FLAG_COMBAT;
        if (m_animation == 3 || m_animation == 7)
            m_animation = 2;
    }
    RemoveDancer();
    if (IsDead())
        DropHeldItems();
    // The override sets and composites may be null, so each is tested before its reference is
    // given back.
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
    // Whatever is still listed is just unlinked here; FreeQueued above did the cancelling.
    while (CTrigger* trigger = m_triggerList.Head())
        trigger->m_ownerLink.Unlink();
    ReleaseStatusBar(&m_statusBar);
}

// A class without a record has no flags, so its characters count as selectable and as no henchmen.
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
    // The relation's colour with the alpha byte replaced: 192 when selected, 96 otherwise.
    out->colour = (GetRelationColor() & 0xFFFFFF) | uint32_t(selected ? 192 : 96) << 24;
    // Maps that mark their foes so ring hostile characters with dashes.
    out->art = (AvMapGetFlags() & 0x40000) && m_relation == 3 ? 0 : 1;
}

// Fills the name plate and, if second is given, the line below it. The second line is emptied
// first, so each early return leaves it blank.
void AvChar::GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second)
{
    *plate = {};
    plate->text = GetDisplayName();
    plate->colour = GetRelationColor(true);
    // The same colour with alpha 0xC0.
    plate->passiveColour = (plate->colour & 0xFFFFFF) | 0xC0000000;
    if (!second)
        return;
    *second = {};
    // A player's title shows under its name in outposts.
    const uint32_t title = m_playerId ? CharCliPlayerGetTitle(m_playerId) : 0;
    if (!title || MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return;
    // A title beyond the table is logged and not looked up.
    if (title >= CharCliTitleGetEntryCount()) {
        AvLog(2, "(AgentId=%u) title %u out of range", m_agentId, title);
        return;
    }
    const CharCliClassRec* rec = CharCliPlayerGetRecord(m_playerId);
    const uint32_t female =
        rec ? CharDataAppearanceGet(CHAR_APPEARANCE_SEX, rec->word[CHAR_CLASS_WORD_APPEARANCE]) : 0;
    second->text = CharCliTitleGetName(title, female, true);
    second->colour = AvCharDarken(plate->colour);
}

// Returns 1 for a match, 0 for none. The mask first has to let the character in, by player,
// henchman, marker or relation, and may then keep it out again by its state. A penalty of 1 does
// not prevent the match; it tells the caller to prefer others.
uint32_t AvChar::MatchMask(uint32_t mask, float* penalty)
{
    *penalty = 0;
    const uint32_t classFlags = GetClassFlags();
    if (classFlags & AVCHAR_CLASS_UNSELECTABLE)
        return 0;
    // A relation above 6 is treated as 0, whose entries in all three tables are 0, so no relation
    // bit lets it in or keeps it out.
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
        // A dead character passes only if its class allows dead targets, and if neither its
        // relation's dead bit nor 0x20000 together with the status bit excludes it.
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

// The focus point is moved at once and not left for the next Update, which then repeats it every
// step.
void AvChar::SetControlled(bool on)
{
    m_charFlags = on ? (m_charFlags | CHAR_FLAG_CONTROLLED) : (m_charFlags & ~CHAR_FLAG_CONTROLLED);
    if (on)
        ManagerSetFocusPoint(m_pos);
}

// The base step runs first, so that the focus, water and sound positions use the new place. Water
// comes before movement because UpdateMovement reads the in-water flag to choose the wake's
// sequence.
void AvChar::Update(float seconds)
{
    AvAgent::Update(seconds);
    if (IsControlled())
        ManagerSetFocusPoint(m_pos);
    UpdateWater();
    PlayPendingEffects();
    ServeQueue();
    UpdateVoice();
    UpdateMovement();
    UpdateLipSync();
    UpdateFade(seconds);
    // The costume and dancer links belong to animations 12 and 13; once any other plays they are
    // taken off, and the flags are cleared so that this happens once.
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
    // The stats of the dead stand still, and their bar is neither rebuilt here nor shown by
    // WantsStatusBar.
    if (IsDead())
        return;
    m_dataVisible.Tick(seconds);
    UpdateStatusBar();
}

// Starts, keeps or ends the move animation. With a move to make it plays that; without one, a move
// still running gives way to a stance.
void AvChar::UpdateMovement()
{
    const uint32_t move = ChooseMoveAnimation();
    if (move != CHAR_ANIMATION_NONE) {
        // Animations outside the table count as none, with priority 0, so CharAnimationGet is not
        // asked for a row that does not exist and any move may replace them.
        const unsigned current =
            unsigned(m_animation) < CHAR_ANIMATIONS ? unsigned(m_animation) : CHAR_ANIMATION_NONE;
        const uint32_t currentPriority =
            current == CHAR_ANIMATION_NONE ? 0 : CharAnimationGet(current).priority;
        // A move already playing is not restarted each step. Another animation yields to a move of
        // equal or higher priority: a move of 2 replaces a 2 but waits behind a 3.
        if (move != current && CharAnimationGet(move).priority >= currentPriority) {
            PlayAnimationById(move);
            if (m_charFlags & CHAR_FLAG_IN_WATER)
                if (AvGhost* wake = AvGhostFindWaterEffect(m_agentId))
                    AvGhostPlaySequence(wake, AVCHAR_WAKE_MOVING);
        }
        // Only the player's own character uncovers the visited grid, and not while observing.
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

// The sound follows the character while it plays; the first step after its end closes the handle.
void AvChar::UpdateVoice()
{
    if (!m_voiceSound)
        return;
    if (SndIsPlaying(m_voiceSound)) {
        SndSetPosition(m_voiceSound, m_pos);
        return;
    }
    HandleClose(m_voiceSound);
    m_voiceSound = nullptr;
}

void AvChar::UpdateLipSync()
{
    if (!m_lipSyncSound)
        return;
    // Ends the lip sync with its sound, so the mouth does not go on following a finished one.
    if (!SndIsPlaying(m_lipSyncSound)) {
        StopLipSync();
        return;
    }
    // The voice's level meter opens the mouth.
    SetOverlayTime(AVCHAR_SEQ_MOUTH, std::min(SndGetHandleLevel(m_lipSyncSound), 1.0f));
}

void AvChar::UpdateWater()
{
    // A map without water has no water level.
    const CMap* map = MapGetCurrent();
    if (!map || !map->water) {
        // No z is greater than infinity, so the step also clears both water flags and ends a wake
        // left from before.
        WaterStep(INFINITY);
        return;
    }
    WaterStep(MapGetWaterLevel());
}

// w is the water level, and z grows downwards, so a z above w is under water. With w = 100, a z of
// 110 is in the water and 125 is in deep water, as the limit is 24.
void AvChar::WaterStep(float w)
{
    const float z = m_pos[2];
    if (z > w + AVCHAR_DEEP_WATER)
        m_charFlags |= CHAR_FLAG_DEEP_WATER;
    else
        m_charFlags &= ~CHAR_FLAG_DEEP_WATER;
    if (z > w && !(m_charFlags & CHAR_FLAG_IN_WATER)) {
        m_charFlags |= CHAR_FLAG_IN_WATER;
        // Every character gets the in-water flag, but just the controlled one makes a splash and a
        // wake.
        if (!IsControlled())
            return;
        // The mask keeps the type inside the four entries of the file tables.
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
                // Marks the ghost as the one that AvGhostFindWaterEffect has to find when the wake
                // changes its sequence or ends.
                ghost->ghostFlags = GHOST_FLAG_WATER_EFFECT;
                ghost->createFlags = 10;
                SubmitPendingGhost(ghost);
            }
        }
    } else if (z <= w && (m_charFlags & CHAR_FLAG_IN_WATER)) {
        m_charFlags &= ~CHAR_FLAG_IN_WATER;
        // On leaving the water, a lifetime of 0 ends the wake.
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
    // A step that reaches or passes the target lands exactly on it, so the equality test above
    // ends the fade. At rate -1.5 and 0.1 seconds, 0.3 would become 0.15 and is set to the target
    // 0.25.
    if ((m_fadeRate > 0 && next >= m_fadeTarget) || (m_fadeRate < 0 && next <= m_fadeTarget))
        m_fadeCurrent = m_fadeTarget;
    else
        m_fadeCurrent = next;
    ApplyFade();
}

void AvChar::ApplyFade()
{
    // The fraction is cut off, so 0.5 gives 127 and only full opacity gives 255. Anything below
    // that counts as a cinematic fade.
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
    // WantsStatusBar shows no bar for an unmarked character at full health, so its vertices need
    // no update.
    if (!marked && current >= 1.0f)
        return;
    const float fill = std::clamp(current, 0.0f, 1.0f);
    const uint32_t highlighted = marked ? 1 : 0;
    // Small changes are saved up until they reach the step. Emptying has its own test, since going
    // from 0.003 to 0 is less than a step and would otherwise leave a sliver.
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
    WriteStatusBar(&m_statusBar);
}

// No bar for the player's own character, for the dead or in outposts. Otherwise it shows from 100
// to 3000 units, both included, when the character is marked or below full health.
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
    // z grows downwards, so subtracting puts the bar 16 units above the head.
    const float barPos[3] = {m_pos[0], m_pos[1], m_pos[2] - Height() - 16.0f};
    AvCharPlaceBillboard(m_statusBar.barModel, barPos, scale);
    out->Push(m_statusBar.barModel);
    if ((m_flags & VIEW_FLAG_TARGET) && m_statusBar.markerModel) {
        // The marker stands 29 units above the head and swings 2.5 either way with the shared bob,
        // so markers move in step.
        const float markerPos[3] = {
            m_pos[0], m_pos[1], m_pos[2] - Height() - 29.0f + 2.5f * std::sin(AvCharGetBobPhase())};
        AvCharPlaceBillboard(m_statusBar.markerModel, markerPos, 1.5f);
        out->Push(m_statusBar.markerModel);
    }
}

// Bar and marker always take the same relation colour; either may be missing.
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
    // A character that has not been rendered yet casts no shadow, nor does a lying one.
    if (!m_renderCount || (m_dataVisible.status & AVCHAR_STATUS_LYING))
        return false;
    return distance < AvCharShadowDistanceMax();
}

// Advances the animation and, unless culled, adds the models to out. Returns true only when the
// character was drawn; a missing or unloaded model gives false.
bool AvChar::Render(bool culled, float seconds, TArray<HGrModel>* out)
{
    Fade();
    const float scale = m_animScale != 0 ? m_animScale : 1.0f;
    float elapsed = scale * seconds;
    // Written as a negated range so that a NaN fails it too; the frame then runs with 0 elapsed
    // time.
    if (!(elapsed >= 0 && elapsed < AVCHAR_ELAPSED_LIMIT)) {
        AvLog(2, "scale=%g elapsed=%g", double(scale), double(elapsed));
        elapsed = 0;
    }
    CatchUpAnimation();
    if (m_charFlags & (CHAR_FLAG_SEQUENCE_STARTED | CHAR_FLAG_REFLAG_SEQUENCE))
        ApplySequenceStart();
    if (!m_model || !ModelIsLoaded(m_model))
        return false;
    if (culled) {
        if (m_shadow)
            AvShadowRelease(m_shadow);
        m_shadow = nullptr;
        // A culled character's model still gets the elapsed time, without a list to draw into, so
        // its animation goes on out of sight.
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
    // When AvShadowUpdate reports that it drew the model, it was already given this frame's
    // seconds and scale; passing the time again would advance the animation twice.
    ModelRender(m_model, drawnByShadow ? 0.0f : elapsed, out, 0);
    if (WantsStatusBar(distance) && ManagerIsActive())
        RenderStatusBar(out);
    // Set on the first frame that really draws the character; AvAccessActionPoint refuses action
    // points before it.
    if (!(m_flags & VIEW_FLAG_RENDERED)) {
        m_flags |= VIEW_FLAG_RENDERED;
        ApplyTint();
    }
    return true;
}

// Plays everything queued at once. PlayEffect has to take its effect off the queue, or the loop
// would not end.
void AvChar::Flush()
{
    while (EffectChar* effect = m_effectQueue.Head())
        PlayEffect(effect);
    FlushActions();
    // What the flush itself queued, or left when it gave up, goes now.
    FreeQueued();
}

// Throws away the queued effects, actions and triggers without playing them.
void AvChar::FreeQueued()
{
    while (EffectChar* effect = m_effectQueue.Head()) {
        // An effect can be linked both in the view's queue and in its action's list, so both links
        // are undone before it is freed.
        effect->m_link.Unlink();
        effect->m_actionLink.Unlink();
        EffectCharFree(effect);
    }
    for (auto* queue : {&m_actionQueue, &m_actionSidelineQueue})
        while (ActionChar* action = queue->Head()) {
            // An action's effects go before the action that lists them.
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
    // With the triggers gone nothing would ever clear these bits, and the view would go on waiting
    // for them.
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
    // The position and the bounds are borrowed for the base test and set back right after it. For
    // a living character of height 100 the foot is raised by 20 and the height becomes 60, which
    // covers 20 to 80.
    m_pos[2] = ground - low;
    m_bounds[1][1] = high - low;
    const bool hit = AvAgent::HitTest(start, dir, distance);
    m_pos[2] = ground;
    m_bounds[1][1] = h;
    return hit;
}

// The encoded forms are built in m_nameText, so the result must not be kept past the next call. A
// null name is returned as null.
const char16_t* AvChar::GetDisplayName()
{
    const char16_t* name = CharCliAgentGetName(m_agentId);
    // A name that is no coded string (the controlled character's own, as
    // the server spelt it) is shown as it is.
    if (!name || !TextValidateCoded(name))
        return name;
    if (!m_playerId) {
        if (IsDead())
            return TextEncodeToBuffer(&m_nameText, AVCHAR_TEXT_DEAD, TEXT_PARAM_CODED_1, name,
                                      TEXT_PARAM_END);
        return name;
    }
    // Guild id 0 is no guild (the guild client would take it for its own).
    const uint32_t guild = m_dataVisible.guildId;
    const char16_t* tag = guild ? GuildCliGetTag(guild) : nullptr;
    if (!tag)
        return name;
    uint32_t text = AVCHAR_TEXT_GUILD;
    if (AvMapGetKind() == AV_MAP_OUTPOST) {
        if (guild == GuildCliGetPlayerGuildId())
            text = AVCHAR_TEXT_OWN_GUILD;
        else if (GuildCliIsFlagged(guild) && GuildCliGetMemberFlags(guild) > 1)
            text = AVCHAR_TEXT_FLAGGED_GUILD;
    }
    return TextEncodeToBuffer(&m_nameText, text, TEXT_PARAM_CODED_1, name, TEXT_PARAM_LITERAL_2,
                              tag, TEXT_PARAM_END);
}

// Decides whether the character is tracked: players and certain henchmen everywhere, others only
// on game maps when they have a display. Nothing happens unless the answer changed.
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
    // The manager's alert covers characters that are both tracked and in combat, so a change of
    // tracking during combat has to enter or leave it.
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
    // The caller's buffer must hold 16 vertices of AVCHAR_BAR_FLOATS floats each.
    const float length = 27.0f, left = -13.5f;
    // The end pieces are 1/63 wide, or half the fill when it is below 2/63, so they never overlap.
    // A fill of 0.5 breaks at about 0, 0.016, 0.484, 0.5 and 1; a fill of 0.02 has two ends of
    // 0.01 and an empty middle.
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
            // Bit 0 of the corner is the right side, bit 1 the bottom, which is the vertex order
            // that AVCHAR_BAR_QUAD expects.
            const float tt = t[quad + (corner & 1)];
            const bool bottom = (corner & 2) != 0;
            float* v = vertices + (quad * 4 + corner) * AVCHAR_BAR_FLOATS;
            v[0] = left + tt * length;
            v[1] = 0;
            v[2] = bottom ? 1.5f : -1.5f;
            // A margin of 2 texels is left on each side: u runs from 2/256 to 254/256, and frame
            // row 2 covers v from 66/128 to 94/128.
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

// Trigger types that the view does not wait for have no bit and give 0.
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

// The cast holds because ManagerFindChar is the lookup for character views; a null passes through
// it unchanged.
AvChar* AvCharFind(uint32_t agent)
{
    return static_cast<AvChar*>(ManagerFindChar(agent));
}

// Agent 0 is not looked up. The check is told type 0 when there is no view, and the caller may
// still get null.
AvChar* AvCharRequire(uint32_t agent)
{
    AvChar* view = agent ? AvCharFind(agent) : nullptr;
    AvNeedCheck(AV_NEED_CHAR_VIEW, agent, view ? AV_TYPE_CHAR : 0);
    return view;
}

AvChar* AvCharWorld()
{
    return s_avcharModule.world;
}

void AvCharInit()
{
    // Each init needs a shutdown before the next one, or the handles made below would be
    // overwritten.
    ASSERT_MSG(!s_avcharModule.started, "!s_material");
    s_avcharModule.started = true;
    AvCharSetCurrentAction(0, 0);
    AvCharModule& m = s_avcharModule;
    m.barTexture = AvCharTexture(AVCHAR_BAR_TEXTURE_FILE);
    m.markerTexture = AvCharTexture(AVCHAR_MARKER_TEXTURE_FILE);
    if (m.barTexture)
        m.material = AvCharBarMaterial(m.barTexture);
    if (m.markerTexture)
        m.modelPointer = AvCharMarkerModel(m.markerTexture);
    // Made after the material and the marker model, because the constructor builds the view's
    // status bar from them.
    s_avcharModule.world = new AvChar(0, 0, 1, 0);
    s_avcharModule.bob = 0;
    AvCharSetSkillTimeOverride(AV_CHAR_NO_TARGET_TIME);
}

void AvCharShutdown()
{
    if (!s_avcharModule.started)
        return;
    // The world view goes first, while the shared graphics and the action and data stores it may
    // use are still there.
    delete s_avcharModule.world;
    s_avcharModule.world = nullptr;
    AvCharModule& m = s_avcharModule;
    HandleCloseSafe(m.material);
    HandleCloseSafe(m.modelPointer);
    HandleCloseSafe(m.barTexture);
    HandleCloseSafe(m.markerTexture);
    m.material = nullptr;
    m.modelPointer = nullptr;
    m.barTexture = m.markerTexture = nullptr;
    AvCharAppearShutdown();
    AvCharActionShutdown();
    AvCharDataShutdown();
    s_avcharModule.started = false;
}

void AvCharTickStoredStats(float seconds)
{
    AvCharDataTickAll(seconds);
}

// True when the oldest queued entry has waited more than 5 on the trigger clock, but not before
// that clock has passed 30. At clock 40 an entry queued at 34 is congestion; at clock 20 nothing
// is.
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
    // The world view exists only between AvCharInit and AvCharShutdown.
    if (s_avcharModule.world)
        s_avcharModule.world->Flush();
}

void AvCharAdvanceBob(float seconds)
{
    const float twoPi = 6.2831855f;
    // The phase moves 8 radians a second, a full swing in about 0.79 seconds, and is wrapped at
    // two pi so that it does not lose precision as it grows.
    s_avcharModule.bob = std::fmod(s_avcharModule.bob + 8.0f * seconds, twoPi);
}

float AvCharGetBobPhase()
{
    return s_avcharModule.bob;
}

void AvCharPrepareFrame() {}

// Visits the manager's table, skipping empty slots and other view types. The world view is not
// added to that table, so proc does not see it.
void AvCharForEach(void (*proc)(AvChar* view))
{
    for (unsigned i = 0; i < ManagerTableCount(); ++i) {
        AvAgent* view = ManagerTableAt(i);
        if (view && view->m_type == AV_TYPE_CHAR)
            proc(static_cast<AvChar*>(view));
    }
}
