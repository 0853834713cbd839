// The agents on an observer's map window: a dot per agent in one dynamic
// vertex set, coloured by relation, and an arrow on the observed agent.
#include "game/ui/game/map/gmmaplayer.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agent.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

const uint32_t MAPLAYERAGENT_DOT_LAYER_FLAGS = UI_CTL_LAYER_FLAGS_VERTEX_COLOR;
const uint32_t MAPLAYERAGENT_ARROW_ART = 50466;
const uint32_t MAPLAYERAGENT_ARROW_LAYER_FLAGS = GR_TEXFLAG_TRANSFORM | UI_CTL_LAYER_FLAGS_TINTED;
const uint32_t MAPLAYERAGENT_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
const unsigned MAPLAYERAGENT_SORT_GROUP = 6;
const float MAPLAYERAGENT_DOT_HALF = 7.0f;
const float MAPLAYERAGENT_ARROW_SIZE = 21.0f;
const float MAPLAYERAGENT_CLICK_RADIUS = 7.0f;
const uint32_t MAPLAYERAGENT_ARROW_COLOR = 0xFFFFFF00;

void MaplayeragentTextureScale(HGrModel model, float u)
{
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{u, 0, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, 0.5f, 1});
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

} // namespace

CMapAgentLayer::CMapAgentLayer(CMapWindowCamera* camera) : CMapLayer(camera)
{
    HGrMaterial dotMaterial =
        MapLayerMaterialFromFile(UI_ART_DOT, MAPLAYERAGENT_TEXTURE_FLAGS, GR_TEXOP_BLEND_ALPHA,
                                 MAPLAYERAGENT_DOT_LAYER_FLAGS);
    m_dots = GrDynasetCreate(MAP_LAYER_FVF, 0);
    if (m_dots && dotMaterial) {
        // The dynamic set itself is the model's geometry, so what Update writes into m_dots is
        // what m_dotsModel draws.
        HGrGeoset geometry = IGrGeometryHandle(m_dots);
        m_dotsModel = GrModelCreate(1, &geometry, &dotMaterial, nullptr, nullptr);
        GrModelSetSort(m_dotsModel, MAPLAYERAGENT_SORT_GROUP);
    }
    HandleCloseSafe(dotMaterial);
    m_arrow = MapLayerModel(
        MapLayerUnitQuadGeoset(),
        MapLayerMaterialFromFile(MAPLAYERAGENT_ARROW_ART, MAPLAYERAGENT_TEXTURE_FLAGS,
                                 GR_TEXOP_ADD_ALPHA, MAPLAYERAGENT_ARROW_LAYER_FLAGS));
    if (m_arrow) {
        MapLayerPlaceModel(m_arrow, 0, 0, MAPLAYERAGENT_DOT_HALF);
        MaplayeragentTextureScale(m_arrow, 0);
        // Colour 0 hides the arrow until Update finds the controlled agent among the dots.
        GrModelSetColor(m_arrow, 0);
    }
    // UiMessage recentres the map on this message; a camera without a frame has nothing to
    // register on.
    if (camera->m_frame)
        FrameRegisterMessage(camera->m_frame, AV_MSG_CONTROLLED);
}

CMapAgentLayer::~CMapAgentLayer()
{
    HandleCloseSafe(m_dotsModel);
    HandleCloseSafe(m_dots);
    HandleCloseSafe(m_arrow);
}

// Collects the agents afresh on every call and rewrites all dots. Find, Click and Hover work on
// the list left here, so they see the positions of the last update.
void CMapAgentLayer::Update(float)
{
    // Hidden first and coloured again only when the controlled agent turns up below, so the arrow
    // does not stay behind at an old place.
    if (m_arrow)
        GrModelSetColor(m_arrow, 0);
    m_controlled = AvGetControlledAgent();
    m_agents.clear();
    // Runs parallel to m_agents: entry i is the style of agent i, so both must grow together.
    std::vector<uint32_t> styles;
    std::vector<uint32_t> ids;
    for (const auto& category : MAP_LAYER_AGENT_CATEGORIES) {
        // The first call only counts, the second fills. The smaller count wins: 10 then 8 keeps 8
        // ids, and 10 then 12 keeps the 10 that had room.
        ids.resize(AvEnumAgents(category.mask, nullptr, 0));
        ids.resize(std::min<size_t>(ids.size(),
                                    AvEnumAgents(category.mask, ids.data(), unsigned(ids.size()))));
        for (uint32_t id : ids) {
            // The break leaves only this category; a later one with agents stops here at its first
            // id. At the limit of 16383 dots the highest index is 16382 * 4 + 3 = 65531, which
            // still fits 16 bits.
            if (m_agents.size() >= MAP_LAYER_AGENT_DOTS_MAX) {
                LOG_AT(2, "Map: more than %u agents to show; the rest are left out",
                       MAP_LAYER_AGENT_DOTS_MAX);
                break;
            }
            float gx = 0, gy = 0, x, y;
            AgentGetPos(id, &gx, &gy);
            m_camera->GameToMap(gx, gy, &x, &y);
            m_agents.push_back(CAgent{id, x, -y});
            styles.push_back(category.style);
        }
    }
    // Reset before the early return, so that DrawPass1 skips the dots. The agents stay collected,
    // and can be found, even without a vertex set.
    m_vertexCount = 0;
    if (!m_dots)
        return;
    const unsigned count = unsigned(m_agents.size());
    // Divided by the zoom, so a dot keeps its size on the screen: at zoom 0.5 its half-size is 14
    // map pixels.
    const float s = MAPLAYERAGENT_DOT_HALF / m_camera->GetZoom();
    auto* vertex = static_cast<MapLayerVertex*>(GrDynasetLockVertices(m_dots, count * 4));
    MapLayerVertex* v = vertex;
    GrVec3 lo = {0, 0, 0}, hi = {0, 0, 0};
    for (unsigned i = 0; i < count; ++i) {
        const CAgent& agent = m_agents[i];
        const uint32_t style = styles[i];
        MapLayerAgentDot(v, agent.id, style, agent.x, agent.y, s);
        v += 4;
        if (i == 0) {
            // The box starts at the first agent; starting from the zeros would always stretch it
            // to the map's origin. With no agents it stays at zero.
            lo = hi = GrVec3{agent.x, agent.y, 0};
        } else {
            lo = GrVec3{std::min(lo.x, agent.x), std::min(lo.y, agent.y), 0};
            hi = GrVec3{std::max(hi.x, agent.x), std::max(hi.y, agent.y), 0};
        }
        if (agent.id == m_controlled && m_arrow) {
            // MapLayerPlaceModel negates y itself, so the stored negative is turned back first.
            MapLayerPlaceModel(m_arrow, agent.x, -agent.y,
                               MAPLAYERAGENT_ARROW_SIZE / m_camera->GetZoom());
            // The arrow takes the same half of its sheet as the dot.
            MaplayeragentTextureScale(m_arrow, (style & 2) ? 0.5f : 0.0f);
            GrModelSetColor(m_arrow, MAPLAYERAGENT_ARROW_COLOR);
        }
    }
    ASSERT_MSG(v == vertex + count * 4, "v == vertex + targetCount * 4");
    m_vertexCount = unsigned(v - vertex);
    m_boundsMin[0] = lo.x;
    m_boundsMin[1] = lo.y;
    m_boundsMax[0] = hi.x;
    m_boundsMax[1] = hi.y;
    GrDynasetUnlockVertices(m_dots, lo, hi);
    uint16_t* index = GrDynasetLockIndices(m_dots, count * 6);
    // Dot i uses the vertices from i * 4 on: dot 2 gets 8, 9, 10, 10, 9, 11.
    for (unsigned i = 0; i < count; ++i)
        for (uint16_t k : MAP_LAYER_QUAD_INDICES)
            *index++ = uint16_t(i * 4 + k);
    GrDynasetUnlockIndices(m_dots);
}

uint32_t CMapAgentLayer::Find(float a, float b) const
{
    CMapLayerPick pick(*m_camera, a, b, MAPLAYERAGENT_CLICK_RADIUS);
    // The list dates from the last update, and an agent may have lost its view since. Offering in
    // drawing order gives a tie to the dot on top.
    for (const CAgent& agent : m_agents)
        if (AvValidate(agent.id))
            pick.Offer(agent.id, agent.x, -agent.y);
    return pick.Found();
}

bool CMapAgentLayer::Click(const FrameMouseRec& rec, float a, float b)
{
    const uint32_t agent = Find(a, b);
    if (!agent)
        return false;
    // Set before the broadcast, so that UiMessage finds it however soon the change of control is
    // reported.
    m_justClicked = true;
    GmMsgSelectRec select = {rec.doubleClick ? 3u : 6u, agent};
    FrameBroadcastMessage(GM_MSG_SELECT_AGENT, &select, nullptr);
    return true;
}

void CMapAgentLayer::Hover(const FrameMouseRec&, float a, float b)
{
    const uint32_t agent = Find(a, b);
    // The tooltip is set only when the agent under the pointer changes, so it stays where the
    // pointer first met the dot.
    if (agent == m_hovered)
        return;
    m_hovered = agent;
    // No agent gives a null name, which clears the tooltip this layer had open.
    const char16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
    MapLayerSetTooltip(m_camera->m_frame, name, a, b, &m_tooltip);
}

void CMapAgentLayer::UiMessage(uint32_t msgId, const void*)
{
    if (msgId != AV_MSG_CONTROLLED)
        return;
    // A click on a dot must not make the map jump under the pointer. The flag covers one message;
    // later changes of control recentre the map again.
    if (m_justClicked) {
        m_justClicked = false;
        return;
    }
    float x, y;
    MapWindowGetFocus(m_camera, &x, &y);
    m_camera->SetCentre(x, y, false);
}

void CMapAgentLayer::DrawPass1()
{
    HGrModel models[2];
    unsigned count = 0;
    // An empty vertex set is left out. The arrow is passed whenever it exists, since its colour
    // alone decides whether it is seen.
    if (m_dotsModel && m_vertexCount)
        models[count++] = m_dotsModel;
    if (m_arrow)
        models[count++] = m_arrow;
    MapLayerRender(m_camera, count, models);
}
