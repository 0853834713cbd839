// The compass's living things: one dot per agent within the disc's range,
// grouped by kind so that dead and special agents lie under the rest; the
// ring on the current target; the player's arrow while the disc is fixed
// north up; and the active quest's marker, which turns into an arrow on the
// rim while the quest lies out of range.
#include "game/ui/game/compass/compassint.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agent.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "game/agentview/agentview.h"
#include "game/char/charclichallenge.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/game/map/gmmaplayer.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t COMPASSTARGET_QUEST_ART = 111829;
const uint32_t COMPASSTARGET_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
const uint32_t COMPASSTARGET_IMAGE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS;
const uint32_t COMPASSTARGET_VERTEX_COLOR_FLAGS = UI_CTL_LAYER_FLAGS_VERTEX_COLOR;
const uint32_t COMPASSTARGET_CONSTANT_COLOR_FLAGS =
    GR_TEXFLAG_TRANSFORM | UI_CTL_LAYER_FLAGS_TINTED;
const unsigned COMPASSTARGET_SORT_GROUP = 6;
const uint32_t COMPASSTARGET_HIGHLIGHT_COLOR = 0xFFFFFF00;

} // namespace

// Builds a one-layer, alpha-blended screen material, or null when there is no texture. Only the
// constant-colour kind is bound to texture transform 0, so CompassTexturePart has a transform to
// work on there and none on a vertex-coloured material.
HGrMaterial CompassMaterial(HGrTexture texture, bool vertexColor)
{
    if (!texture)
        return nullptr;
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t flags =
        vertexColor ? COMPASSTARGET_VERTEX_COLOR_FLAGS : COMPASSTARGET_CONSTANT_COLOR_FLAGS;
    // Texture transform 0 moves and turns the texture of quads.
    const int coords = 0, transform = 0;
    return GrMaterialCreate(1, &texture, &op, &flags, &coords, vertexColor ? nullptr : &transform,
                            GR_MATERIAL_FLAGS_SCREEN, 0);
}

// A file that can't be loaded leaves the texture null, and CompassMaterial turns that into a null
// material, so callers need to test only the result. The local texture handle is closed on every
// path; the caller is left holding just the material.
HGrMaterial CompassMaterialFromFile(uint32_t fileId, bool vertexColor)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    HGrTexture texture = nullptr;
    if (vertexColor) {
        // Dynamic geometry draws from a texture made of the file's image.
        GrImageBits bits = nullptr;
        unsigned format = 0, levels = 0;
        GrDims dims = {0, 0};
        if (GrImageLoadFromFile(name, &bits, nullptr, &format, &dims, &levels) && bits)
            texture = GrTextureCreate(bits, format, dims, 1, COMPASSTARGET_IMAGE_FLAGS);
        // Freed outside the success branch, so that bits handed back are released even when no
        // texture could be made of them.
        if (bits)
            GrImageFree(bits);
    } else {
        texture = GrTextureCreateFromFile(name, COMPASSTARGET_TEXTURE_FLAGS);
    }
    HGrMaterial material = CompassMaterial(texture, vertexColor);
    HandleCloseSafe(texture);
    return material;
}

// Wraps a dynaset's geometry in a model. Null input or a failed creation gives null.
HGrModel CompassDynamicModel(HGrDynaset dynaset, HGrMaterial material)
{
    HGrModel model = nullptr;
    if (dynaset && material) {
        HGrGeoset geometry = IGrGeometryHandle(dynaset);
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    }
    if (model) {
        GrModelSetSort(model, COMPASSTARGET_SORT_GROUP);
        // Position 0, size 1 and angle 0 make an identity transform: Update writes the dots'
        // vertices in frame coordinates already, so the model must not move or scale them again.
        CompassPlaceQuad(model, 0, 0, 1, 0);
    }
    return model;
}

HGrModel CompassQuadModel(uint32_t fileId)
{
    return CompassQuadModelOf(CompassMaterialFromFile(fileId, false));
}

HGrModel CompassQuadModelOf(HGrMaterial material)
{
    HGrModel model = MapLayerModel(MapLayerUnitQuadGeoset(), material);
    if (model) {
        GrModelSetSort(model, COMPASSTARGET_SORT_GROUP);
        // Starts with the whole texture and opaque white, which leaves the art as it is until a
        // caller picks another part or colour.
        CompassTexturePart(model, 0, 0, 1, 1);
        GrModelSetColor(model, 0xFFFFFFFF);
    }
    return model;
}

// Scales, turns and moves the unit quad in one matrix, with the angle in radians. At size 10 and a
// quarter turn, c is 0 and s is 10, so the quad's point (1, 0) lands on (x, y + 10). A null model
// is ignored.
void CompassPlaceQuad(HGrModel model, float x, float y, float size, float angle)
{
    if (!model)
        return;
    const float c = std::cos(angle) * size, s = std::sin(angle) * size;
    const float row0[4] = {c, -s, 0, x};
    const float row1[4] = {s, c, 0, y};
    const float row2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Starting from identity keeps the caller's world transform out of the model, and makes each
    // placement replace the last one instead of adding to it. The push and pop must stay paired.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Picks the rectangle of the texture that the quad shows, by offset (u0, v0) and scale (su, sv).
// Update uses it to switch the quest art between its left half (0, 0, 0.5, 1) and its right half
// (0.5, 0, 0.5, 1). Unlike CompassPlaceQuad it doesn't test for null, so callers must.
void CompassTexturePart(HGrModel model, float u0, float v0, float su, float sv)
{
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{u0, v0, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE, GrVec3{su, sv, 1});
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

MapRect CompassMissionRect()
{
    const uint32_t mapId = MissionCliGetMapId();
    // The range test comes first, so the table is never asked about an id beyond its end. Either
    // failure gives an empty rectangle.
    if (mapId >= MISSIONS || !ConstMissionGetClientData(mapId))
        return MapRect{0, 0, 0, 0};
    return MapGetMissionRect(mapId);
}

// Unit coordinates have their origin in the middle of the square and run from -0.5 to 0.5 across
// it. With x0 = 10 and side = 256, u = 0.25 gives 10 + 0.75 * 256 = 202.
void CompassUnitToFrame(const CompassSquare& square, float u, float v, float* x, float* y)
{
    *x = square.x0 + (u + 0.5f) * square.side;
    *y = square.y0 + (v + 0.5f) * square.side;
}

CCompassTargets::CCompassTargets(uint32_t frame) : m_frame(frame)
{
    // An infinite position stands for "no quest"; Update tests for it before it draws the marker.
    m_quest[0] = m_quest[1] = INFINITY;
    HGrMaterial dotMaterial = CompassMaterialFromFile(UI_ART_DOT, true);
    // The dynaset is kept as a member because Update rewrites its vertices and indices; the
    // material is needed only until the model is made.
    m_dotSet = GrDynasetCreate(MAP_LAYER_FVF, 0);
    m_dotModel = CompassDynamicModel(m_dotSet, dotMaterial);
    HandleCloseSafe(dotMaterial);
    m_highlight = CompassQuadModel(UI_ART_TARGET_HIGHLIGHT);
    // The art is chosen once, here. Update asks again whether the player is observing, but only to
    // choose the target, not to change the arrow.
    m_arrow =
        CompassQuadModel(MissionCliIsObserver() ? UI_ART_OBSERVER_ARROW : UI_ART_PLAYER_ARROW);
    m_questModel = CompassQuadModel(COMPASSTARGET_QUEST_ART);
    // Colour 0 has no alpha, so these three stay invisible until Update has placed them and given
    // them a colour.
    for (HGrModel model : {m_highlight, m_arrow, m_questModel})
        if (model)
            GrModelSetColor(model, 0);
    uint32_t id = 0;
    // Starts out infinite, so a lookup that leaves the position unset fails the finite test below
    // and shows no quest.
    CharCliChallengeLocation location = {INFINITY, INFINITY, 0, 0};
    if (CharCliChallengeGetSelected(&id, &location, nullptr) && std::isfinite(location.x) &&
        std::isfinite(location.y))
        ShowQuest(id, location.x, location.y);
}

CCompassTargets::~CCompassTargets()
{
    UiCtlRelease(&m_dotModel);
    HandleCloseSafe(m_dotSet);
    UiCtlRelease(&m_highlight);
    UiCtlRelease(&m_arrow);
    UiCtlRelease(&m_questModel);
}

// Hands the models to their layers under the given frame. Models that could not be created are
// skipped, so missing art costs only its own part of the compass.
void CCompassTargets::Fill(uint32_t frame)
{
    if (m_dotModel)
        CompassLayerPut(frame, &m_dotModel, COMPASS_LAYER_DOTS);
    if (m_questModel)
        CompassLayerPut(frame, &m_questModel, COMPASS_LAYER_OVER);
    if (m_highlight)
        CompassLayerPut(frame, &m_highlight, COMPASS_LAYER_UNDER);
    if (m_arrow)
        CompassLayerPut(frame, &m_arrow, COMPASS_LAYER_OVER);
}

// Only stores the position; the marker itself is placed and coloured by the next Update.
// Coordinates that aren't finite count as a request to hide.
void CCompassTargets::ShowQuest(uint32_t id, float x, float y, bool effect)
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        HideQuest();
        return;
    }
    m_questId = id;
    m_quest[0] = x;
    m_quest[1] = y;
    if (effect)
        CompassQuestEffectStart(m_frame);
}

void CCompassTargets::HideQuest()
{
    m_questId = 0xFFFFFFFF;
    m_quest[0] = m_quest[1] = INFINITY;
    // Update returns early once the position is infinite and never reaches the marker's colour
    // again, so the marker has to be made invisible here or it would stay where it was last drawn.
    if (m_questModel)
        GrModelSetColor(m_questModel, 0);
    if (const uint32_t effect = FrameGetChild(m_frame, COMPASS_CHILD_EFFECT))
        FrameDestroy(effect);
}

// Rebuilds the dots, the ring, the arrow and the quest marker from the current state. It reads
// m_square for every position and size, so the square must be up to date before the call. The
// quest part comes last because it returns early when there is nothing to show.
void CCompassTargets::Update(const CompassView& view, const float heading[2], float dt)
{
    // While observing, the ring marks the agent being followed instead of a target.
    const uint32_t target = MissionCliIsObserver() ? AvGetControlledAgent() : AvGetTarget();
    const uint32_t controlled = AvGetControlledAgent();
    const bool northUp = PrefGetFlag(COMPASS_PREF_NORTH_UP) != 0;
    const float side = m_square.side;
    // Sizes are parts of a 256-unit disc. At side 256 this is 6, the ring below is 6 * 6 = 36
    // wide, the arrow 32 and the quest marker 16 times its pulse.
    const float half = side * 6 / 256;
    m_targetShown = false;
    // Hidden first and shown again only when the target gets a dot, so the ring vanishes with a
    // target that leaves the range.
    if (m_highlight)
        GrModelSetColor(m_highlight, 0);
    m_dots.clear();
    for (const auto& category : MAP_LAYER_AGENT_CATEGORIES) {
        m_ids.resize(AvEnumAgents(category.mask, nullptr, 0));
        // The first call gives the count and this one fills the buffer. The result may differ
        // between the two: a smaller one cuts off the unused tail, and the minimum keeps a larger
        // one from growing the list with ids that were never written.
        m_ids.resize(std::min<size_t>(
            m_ids.size(), AvEnumAgents(category.mask, m_ids.data(), unsigned(m_ids.size()))));
        for (uint32_t agent : m_ids) {
            // The arrow stands for this agent while the disc is north up, so it gets no dot as
            // well.
            if (northUp && agent == controlled)
                continue;
            if (m_dots.size() >= MAP_LAYER_AGENT_DOTS_MAX) {
                LOG_AT(2, "Compass: more than %u agents in range; the rest are left out",
                       MAP_LAYER_AGENT_DOTS_MAX);
                // Leaves only the current category. A later one with agents comes back to this
                // test, so the limit holds across all of them.
                break;
            }
            float gx = 0, gy = 0;
            AgentGetPos(agent, &gx, &gy);
            float u, v;
            CompassWorldToUnit(view, gx, gy, &u, &v);
            // Written as a negated "inside" test so that a position that isn't a number is dropped
            // too; a plain "outside" test would let it through.
            if (!(u * u + v * v <= COMPASS_DISC_RADIUS_SQ))
                continue;
            float x, y;
            CompassUnitToFrame(m_square, u, v, &x, &y);
            m_dots.push_back(CDot{agent, x, y, category.style});
        }
    }
    const unsigned count = unsigned(m_dots.size());
    if (m_dotSet) {
        // Locked even when there are no dots, so that the last frame's dots are replaced by an
        // empty set.
        auto* vertex = static_cast<MapLayerVertex*>(GrDynasetLockVertices(m_dotSet, count * 4));
        MapLayerVertex* v = vertex;
        for (const CDot& dot : m_dots) {
            MapLayerAgentDot(v, dot.agent, dot.style, dot.x, dot.y, half);
            v += 4;
            // Should the target turn up in more than one category, the ring stays with its first
            // dot.
            if (dot.agent == target && m_highlight && !m_targetShown) {
                CompassPlaceQuad(m_highlight, dot.x, dot.y, 6 * half, 0);
                GrModelSetColor(m_highlight, COMPASSTARGET_HIGHLIGHT_COLOR);
                m_targetShown = true;
            }
        }
        ASSERT_MSG(v == vertex + count * 4, "v == vertex + targetCount * 4");
        const GrVec3 lo = {0, 0, 0};
        const GrVec3 hi = count ? GrVec3{256, 256, 256} : GrVec3{0, 0, 0};
        GrDynasetUnlockVertices(m_dotSet, lo, hi);
        uint16_t* index = GrDynasetLockIndices(m_dotSet, count * 6);
        // Dots own four vertices each, so dot 2 uses vertices 8 to 11. The indices are 16 bits
        // wide, which means the limit on dots must keep count * 4 within 65536.
        for (unsigned i = 0; i < count; ++i)
            for (uint16_t k : MAP_LAYER_QUAD_INDICES)
                *index++ = uint16_t(i * 4 + k);
        GrDynasetUnlockIndices(m_dotSet);
    }

    // The player's arrow while the disc stays north up.
    if (m_arrow) {
        GrModelSetColor(m_arrow, 0);
        if (northUp && controlled && AvValidate(controlled)) {
            float gx = 0, gy = 0;
            AgentGetPos(controlled, &gx, &gy);
            float u, v, x, y;
            CompassWorldToUnit(view, gx, gy, &u, &v);
            CompassUnitToFrame(m_square, u, v, &x, &y);
            // The arrow's art points up: turned to the camera's heading.
            const float angle = std::atan2(heading[1], heading[0]) - COMPASS_TWO_PI / 4;
            // A heading of (0, 1) gives a quarter turn less a quarter turn, so the art stays
            // upright; (1, 0) gives minus a quarter turn, which points it right.
            CompassPlaceQuad(m_arrow, x, y, side * 32 / 256, angle);
            GrModelSetColor(m_arrow, 0xFFFFFFFF);
        }
    }

    // The quest marker: spinning in range, an arrow on the rim beyond.
    if (!m_questModel || !std::isfinite(m_quest[0]))
        return;
    // One full turn for every 16 units of dt, running backwards.
    m_spin -= dt * COMPASS_TWO_PI / 16;
    m_spin = std::fmod(m_spin, COMPASS_TWO_PI);
    // fmod keeps the sign of its first argument, so -0.1 becomes about 6.18 here and the spin
    // stays within one turn. The wrap doesn't show in the pulses below, because they multiply the
    // spin by whole numbers.
    if (m_spin < 0)
        m_spin += COMPASS_TWO_PI;
    float u, v;
    CompassWorldToUnit(view, m_quest[0], m_quest[1], &u, &v);
    const float direction = std::atan2(v, u);
    const float d2 = u * u + v * v;
    float rotation;
    uint32_t alpha = 255;
    m_questOnRim = d2 > COMPASS_DISC_RADIUS_SQ;
    if (m_questOnRim) {
        CompassTexturePart(m_questModel, 0.5f, 0, 0.5f, 1);
        // Pulls the marker back onto the rim. The direction was taken from the true position
        // before this.
        CompassClampToRadius(&u, &v, COMPASS_DISC_RADIUS);
        // Swings between 1.4 and 1.6 on the rim; in range the marker swings between 0.8 and 1.2.
        m_questPulse = 1.5f + 0.1f * std::sin(12 * m_spin);
        // The arrow's art points right: along the direction from the centre.
        rotation = direction;
    } else {
        CompassTexturePart(m_questModel, 0, 0, 0.5f, 1);
        const float g = std::sqrt(d2);
        // Near the disc's centre the marker fades out: alpha is 0 at the centre, 127 at half this
        // distance, and 255 from 0.1015625 outwards.
        if (g < 0.1015625f)
            alpha = uint32_t(std::floor(g * 255 / 0.1015625f));
        m_questPulse = 1 + 0.2f * std::sin(8 * m_spin);
        rotation = m_spin + direction;
    }
    float x, y;
    CompassUnitToFrame(m_square, u, v, &x, &y);
    CompassPlaceQuad(m_questModel, x, y, m_questPulse * side * 16 / 256, rotation);
    GrModelSetColor(m_questModel, alpha << 24 | 0xFFFFFF);
    // A running effect follows the marker: half of its 65 units is taken off each way to centre
    // it.
    if (const uint32_t effect = FrameGetChild(m_frame, COMPASS_CHILD_EFFECT))
        FrameSetRect(effect, FramePoint{x - 32.5f, y - 32.5f}, FramePoint{65, 65});
}
