// The game view's world render, hover pick and view volume check.
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "game/agentview/agentview.h"
#include "game/mission/missioncli.h"
#include "game/param/param.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/game/view/gmviewint.h"
#include "game/ui/uiroot.h"

#include <algorithm>

namespace {

const float GMRENDER_FAR = 48000;
const float GMRENDER_BOUND = 1000000;
const uint32_t GMRENDER_PICK_MASK = 0x40026db;
const uint32_t GMRENDER_PICK_MASK_DRAG = 0x200;
const uint32_t GMRENDER_PICK_PLAYED = 0x2000000;
const unsigned GMRENDER_PICK_EVERY = 4;
const uint32_t GMRENDER_RELATION_FOE = 3;
// The cursors over a foe and over any other agent (archive file ids).
const uint32_t GMRENDER_CURSOR_FOE = 9077;
const uint32_t GMRENDER_CURSOR_AGENT = 9075;
const unsigned GMRENDER_LIST_GROW = 256;
// No hover highlight while one of these buttons is down.
const uint32_t GMRENDER_PICK_BUTTONS = FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT;

// Kept from frame to frame, emptied each frame.
TArray<HGrModel> s_agentModels(GMRENDER_LIST_GROW);
TArray<HGrModel> s_mapModels(GMRENDER_LIST_GROW);
uint32_t s_renderCount;
// Where the agent view's models start in the drawn list: they are new
// references, the map's are its own.
unsigned s_agentFirst;

void GmrenderReleaseAgentModels()
{
    for (unsigned i = s_agentFirst; i < s_mapModels.Count(); ++i)
        HandleClose(s_mapModels[i]);
    s_mapModels.SetCount(0);
    s_agentFirst = 0;
    s_agentModels.SetCount(0);
}

bool GmrenderCinematic()
{
    return AvIsCinematic();
}

// The cursor in -1..1 across the view, y up.
void GmrenderCursorToScreen(float* x, float* y)
{
    const GmViewSize size = s_gmView.size;
    *x = size.width > 0 ? s_gmView.cursor[0] / size.width * 2 - 1 : 0;
    *y = size.height > 0 ? s_gmView.cursor[1] / size.height * 2 - 1 : 0;
}

void GmrenderHoverPick(uint32_t view)
{
    uint32_t agent = 0;
    if (s_gmView.flags & GM_VIEW_FLAG_CURSOR_INSIDE) {
        uint32_t mask =
            (s_gmView.flags & GM_VIEW_FLAG_DRAGGING) ? GMRENDER_PICK_MASK_DRAG : GMRENDER_PICK_MASK;
        if (!MissionCliIsObserver())
            mask |= GMRENDER_PICK_PLAYED;
        float x, y;
        GmrenderCursorToScreen(&x, &y);
        agent = AvPickAgent(mask, x, y);
    }
    if ((s_gmView.flags & GM_VIEW_FLAG_CURSOR_MOVED) &&
        !(s_gmView.flags & GM_VIEW_FLAG_HIGHLIGHT_FORCED) &&
        !(s_gmView.mouseButtons & GMRENDER_PICK_BUTTONS))
        AvSetHighlight(agent);
    const uint32_t type = agent ? AvGetType(agent) : 0;
    if (type == s_gmView.hoverType)
        return;
    if (!agent)
        FrameClearCursor(view);
    else {
        const bool foe = type == AV_TYPE_CHAR && AvCharGetRelation(agent) == GMRENDER_RELATION_FOE;
        GmCursorArt(view, foe ? GMRENDER_CURSOR_FOE : GMRENDER_CURSOR_AGENT, GrPos{0, 0});
    }
    s_gmView.hoverType = type;
}

} // namespace

bool GmViewCheckFrustum(uint32_t view, const float eye[3], const float target[3], float fov)
{
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye[0], eye[1], eye[2]},
                      GrVec3{target[0], target[1], target[2]}, GrVec3{0, 0, -1});
    ASSERT_MSG(fov != 0.0f, "fov != 0.0f");
    const unsigned flags = (AvIsCinematic() || ParamGetFlag(PARAM_FLAG_OLDFOV)) ? 0 : 2;
    FrameSetPerspective(view, fov, GMRENDER_FAR, flags);

    GrVec3 points[8];
    for (unsigned i = 0; i < 8; ++i)
        GrTransformUnproject(&points[i], (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                             (i & 4) != 0);
    float low = points[0].x, high = points[0].x;
    for (const GrVec3& p : points) {
        low = std::min({low, p.x, p.y, p.z});
        high = std::max({high, p.x, p.y, p.z});
    }
    // NaN fails both comparisons: count it as out of bounds.
    if (low >= -GMRENDER_BOUND && high <= GMRENDER_BOUND)
        return true;
    LOG_AT(2, "Invalid frustum:");
    LOG_AT(2, "Fov = %f", double(fov));
    LOG_AT(2, "Position = %f, %f, %f", double(eye[0]), double(eye[1]), double(eye[2]));
    LOG_AT(2, "Target = %f, %f, %f", double(target[0]), double(target[1]), double(target[2]));
    for (unsigned i = 0; i < 8; ++i)
        LOG_AT(2, "Point %u: %f, %f, %f", i, double(points[i].x), double(points[i].y),
               double(points[i].z));
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    return false;
}

void GmViewRender(uint32_t view, float elapsed)
{
    ModelUpdate(elapsed);
    GmrenderReleaseAgentModels();

    if (!MapIsCreated()) {
        UiRootSetScreenCovered(0);
        return;
    }
    // The map validates materials as it updates: nothing may be half drawn.
    if (GrDeviceExists())
        GrDeviceFlush(nullptr);
    const float up[3] = {0, 0, -1};
    float direction[3] = {0, 0, 0};
    MapUpdate(elapsed, s_gmView.eye, s_gmView.target, up, direction);
    ModelViewSet(s_gmView.eye[0], s_gmView.eye[1], s_gmView.eye[2], direction[0], direction[1],
                 direction[2]);

    unsigned first = 0, count = 0;
    AvRender(elapsed, &s_agentModels, &first, &count);

    if (GmrenderCinematic()) {
        s_gmView.flags &= ~(GM_VIEW_FLAG_CURSOR_INSIDE | GM_VIEW_FLAG_CURSOR_MOVED);
    } else {
        if (s_renderCount % GMRENDER_PICK_EVERY == 0)
            GmrenderHoverPick(view);
        ++s_renderCount;
    }

    const bool agentsToMap = (s_gmView.flags & GM_VIEW_FLAG_AGENTS_TO_MAP) != 0;
    MapPrepareRender(elapsed, agentsToMap ? s_agentModels.Count() : 0,
                     agentsToMap ? s_agentModels.Ptr() : nullptr);
    bool condition = false;
    uint32_t value = 0;
    MapRender(elapsed, &s_mapModels, &s_agentModels, &condition, &value);
    // The world and its sky dome cover the view: the root's placeholder
    // colour beneath would be drawn for nothing.
    UiRootSetScreenCovered(MapSkyCoversView() ? view : 0);
    if (condition)
        s_gmView.flags |= GM_VIEW_FLAG_POST_PROC;
    else
        s_gmView.flags &= ~GM_VIEW_FLAG_POST_PROC;
    s_gmView.postProcValue = value;
    // The agents draw with the map's models.
    s_agentFirst = s_mapModels.Count();
    s_mapModels.Append(s_agentModels.Ptr(), s_agentModels.Count());
    s_agentModels.SetCount(0);
    if (GrDeviceExists())
        GrDeviceFlush(nullptr);
}

void GmViewPostRender(uint32_t view)
{
    if (!MapIsCreated() || !GrDeviceExists())
        return;
    // What the frames below queued goes first.
    GrDeviceFlush(nullptr);
    // The frames drew with their own transforms: the camera again.
    if (s_gmView.fov != 0)
        GmViewCheckFrustum(view, s_gmView.eye, s_gmView.target, s_gmView.fov);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (s_mapModels.Count())
        GrModelsCaptureTransforms(s_mapModels.Count(), s_mapModels.Ptr());
    const bool clear = (s_gmView.flags & GM_VIEW_FLAG_POST_PROC) != 0;
    const bool plain = (s_gmView.flags & GM_VIEW_FLAG_CINEMATIC_PENDING) ||
                       ((s_gmView.flags & GM_VIEW_FLAG_WORLD_MAP_OPEN) &&
                        !s_gmView.hideMask[GM_CONTROL_WORLD_MAP]);
    if (plain) {
        // Drawn, but not post-processed.
        if (clear)
            GrDeviceClear(nullptr, 3, &s_gmView.postProcValue);
        if (s_mapModels.Count())
            GrDeviceRenderModels(nullptr, s_mapModels.Count(), s_mapModels.Ptr(), 0);
        return;
    }
    PostProcRender(&s_mapModels, nullptr, clear, s_gmView.postProcValue);
}

void GmViewReleaseRender()
{
    UiRootSetScreenCovered(0);
    GmrenderReleaseAgentModels();
    s_renderCount = 0;
}
