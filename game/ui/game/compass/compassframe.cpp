// The compass frame: its instance, message procedure, per-frame update, the
// flag-arming state machine and the compass face. The drawn content
// belongs to the components (minimap, markers, canvas, targets).
#include "game/ui/game/compass/compassint.h"

#include "base/rtl/rtllog.h"
#include "engine/agent/agent.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/agentview/agentview.h"
#include "game/char/charclichallenge.h"
#include "game/char/charcliexplore.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/hud/gmcursor.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace {

const uint32_t COMPASSFRAME_FACE_ART = 143016;
const uint32_t COMPASSFRAME_MOUSE_FLAGS = 8;
const uint32_t COMPASSFRAME_TIMER_KEYS = 0;
const float COMPASSFRAME_KEY_SECONDS = 0.2f;
const float COMPASSFRAME_SMOOTH_SECONDS = 0.5f;

// UI messages the compass follows.
const uint32_t COMPASSFRAME_UI_PARTY[] = {PARTY_UI_MSG_HENCHMAN_ADD, PARTY_UI_MSG_HENCHMAN_REMOVE,
                                          PARTY_UI_MSG_HERO_ADD, PARTY_UI_MSG_HERO_REMOVE,
                                          PARTY_UI_MSG_LEADER};
const uint32_t COMPASSFRAME_UI_QUEST_SHOW[] = {
    CHAR_UI_MSG_CHALLENGE_ADDED, CHAR_UI_MSG_CHALLENGE_SELECTED_MOVED,
    CHAR_UI_MSG_CHALLENGE_SELECTED, CHAR_UI_MSG_CHALLENGE_LOCATION};

// The fill mask of the content build in progress.
uint32_t s_compassFillMask = 0;

// State of one compass frame. The components stay null until the first content build makes them in
// CompassframeLayout, so message handlers have to test each pointer before use. m_square likewise
// has side 0 until then, which CompassframeDiscPoint takes as no disc at all.
class CCompassInstance : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;

    // Which flag is armed, which key press is pending, and whether a flag drag is to begin at the
    // next update.
    CompassFlagKeys m_keys;
    // The camera's heading is kept apart from m_view, whose direction is fixed to (0, 1) when the
    // north-up preference is set; the targets get both.
    float m_heading[2] = {0, 1};
    CompassView m_view;
    float m_centreTarget[2] = {0, 0};
    // Carried from frame to frame so that the observer's smoothed centre keeps its speed when the
    // target moves.
    float m_centreVelocity[2] = {0, 0};
    CompassSquare m_square = {0, 0, 0};
    bool m_laidOut = false;
    HGrModel m_face = nullptr;
    std::unique_ptr<CCompassMap> m_map;
    std::unique_ptr<CCompassTargets> m_targets;
    std::unique_ptr<CCompassMarkers> m_markers;
    std::unique_ptr<CCompassCanvas> m_canvas;
    std::unique_ptr<CCompassSelector> m_selector;
};

// Critically damped smoothing of one axis.
void CompassframeSmooth(float* x, float target, float* velocity, float smooth, float dt)
{
    // f is close to exp(-k), from the start of the series for exp(k). With smooth 0.5, dt 0.05, a
    // distance of 10 and no velocity, w is 4, k is 0.2 and f about 0.819; g is 2, so the distance
    // left is about 9.83. With dt 0 the value and velocity stay as they are, which the update from
    // CompassframeLayout relies on.
    const float w = 2 / smooth, k = w * dt;
    const float f = 1 / (1 + k + k * k / 2 + k * k * k / 6);
    const float d = *x - target, g = dt * (*velocity + w * d);
    *x = target + f * (d + g);
    *velocity = f * (*velocity - w * g);
}

// The hero agent of flag n (1..7): the n-th active hero; 0 when none.
uint32_t CompassframeHeroAgent(uint32_t n)
{
    // The index counts enumeration order, not hero identity, so the same n can mean another hero
    // after the party changes.
    unsigned cursor = 0, index = 0;
    while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor))
        if (++index == n)
            return hero->agent;
    return 0;
}

// Tells whether flag n may be armed now. A hero flag needs at least n active heroes of the
// player's own; the party flag needs one such hero, or the player leading a party with henchmen or
// heroes.
bool CompassframeFlagAvailable(uint32_t n)
{
    if (MissionCliGetMap() == 0 || n >= COMPASS_FLAGS)
        return false;
    const unsigned heroes = CharCliHeroGetCount();
    if (n > 0)
        return heroes >= n;
    const uint32_t party = PartyCliGetPlayerPartyId();
    return heroes > 0 ||
           (PartyCliIsLeader() && (PartyCliGetHenchmanCount(party) || PartyCliGetHeroCount(party)));
}

// Asks the character client's state, not the canvas, so the answer does not depend on what is
// drawn. A flag number without a matching hero counts as not placed.
bool CompassframeFlagPlaced(const CCompassInstance& c, uint32_t n)
{
    if (n == 0) {
        uint32_t words[4];
        CharCliGetMapPoint(words);
        float point[2];
        std::memcpy(point, words, sizeof(point));
        return std::isfinite(point[0]) || std::isfinite(point[1]);
    }
    unsigned cursor = 0, index = 0;
    while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor))
        if (++index == n)
            return std::isfinite(hero->flagX) || std::isfinite(hero->flagY);
    (void)c;
    return false;
}

// Bit n stands for flag n: the party flag and the second hero's flag placed give 5.
uint32_t CompassframePlacedMask(const CCompassInstance& c)
{
    uint32_t mask = 0;
    for (uint32_t n = 0; n < COMPASS_FLAGS; ++n)
        mask |= uint32_t(CompassframeFlagPlaced(c, n)) << n;
    return mask;
}

uint32_t CompassframeAvailableMask()
{
    uint32_t mask = 0;
    for (uint32_t n = 0; n < COMPASS_FLAGS; ++n)
        mask |= uint32_t(CompassframeFlagAvailable(n)) << n;
    return mask;
}

// The test comes to the same as CompassframeFlagAvailable(0). The two have to change together, or
// the selector could be absent while flags can be armed, or the reverse.
bool CompassframeWantsSelector()
{
    if (MissionCliGetMap() == 0)
        return false;
    const uint32_t party = PartyCliGetPlayerPartyId();
    return (PartyCliIsLeader() &&
            (PartyCliGetHenchmanCount(party) || PartyCliGetHeroCount(party))) ||
           CharCliHeroGetCount() != 0;
}

// Sends the flag command of flag n (infinite position: removal); only on
// game maps.
void CompassframeSendFlag(uint32_t n, float x, float y, uint32_t plane)
{
    // This is stricter than the availability test, which takes any nonzero map, so an armed flag
    // may end here without a command.
    if (MissionCliGetMap() != MISSION_MAP_GAME || n >= COMPASS_FLAGS)
        return;
    const AgentPoint point = {x, y, plane, 0};
    // Just the command goes out. The canvas changes when the hero-flag or map-point message
    // arrives in CompassframeFlagMoved.
    if (n == 0) {
        CharCliHeroFlagAll(point);
    } else if (const uint32_t agent = CompassframeHeroAgent(n)) {
        CharCliHeroFlag(agent, point);
    }
}

void CompassframeDisarm(CCompassInstance* c)
{
    const bool wasArmed = c->m_keys.armed != COMPASS_FLAG_NONE;
    // The state is cleared before the drag is cancelled, so a drag-end handled as a result finds
    // nothing armed. Clearing startDrag stops a drag that was asked for but has not begun.
    c->m_keys.armed = COMPASS_FLAG_NONE;
    c->m_keys.startDrag = false;
    if (wasArmed)
        FrameCancelDrag();
    FrameInvalidateContent(c->m_frameId);
}

// COMPASS_FLAG_NONE stands for all flags here. Flags that are not placed are passed over, so no
// needless commands go out.
void CompassframeRemoveFlags(CCompassInstance* c, uint32_t n)
{
    for (uint32_t flag = 0; flag < COMPASS_FLAGS; ++flag)
        if ((n == COMPASS_FLAG_NONE || n == flag) && CompassframeFlagPlaced(*c, flag))
            CompassframeSendFlag(flag, INFINITY, INFINITY, 0);
}

// Places the armed flag at a world point and disarms.
void CompassframePlaceArmed(CCompassInstance* c, float x, float y, uint32_t plane)
{
    const uint32_t armed = c->m_keys.armed;
    if (armed < COMPASS_FLAGS && std::isfinite(x) && std::isfinite(y))
        CompassframeSendFlag(armed, x, y, plane);
    // Disarming happens even when nothing is sent, so a bad point ends the placement instead of
    // leaving the flag on the mouse.
    CompassframeDisarm(c);
}

// The centred square point of a frame point; false outside the disc.
bool CompassframeDiscPoint(const CCompassInstance& c, float x, float y, float* u, float* v)
{
    // Written as !(side > 0) so that a NaN side is refused too, along with the zero side before
    // the first layout. With a square at x0 = 10 and side 200, x = 160 gives u = 0.25.
    if (!(c.m_square.side > 0) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    *u = (x - c.m_square.x0) / c.m_square.side - 0.5f;
    *v = (y - c.m_square.y0) / c.m_square.side - 0.5f;
    return *u * *u + *v * *v < COMPASS_DISC_RADIUS_SQ;
}

// The reverse view for strokes and flag placements: the controlled agent's
// current position and the camera's current direction.
CompassView CompassframeReverseView()
{
    // Reads the position and camera anew instead of using m_view, whose centre lags behind for
    // observers. Without a valid agent the default view is returned.
    CompassView view;
    const uint32_t agent = AvGetControlledAgent();
    if (!agent || !AvValidate(agent))
        return view;
    AvPoint3 point = {};
    AvGetPosition(&point, agent);
    view.cx = point.x;
    view.cy = point.y;
    float offset[3];
    GmCamGetTargetOffset(offset, false);
    float heading[2] = {0, 1};
    CompassHeading(offset, heading);
    if (PrefGetFlag(COMPASS_PREF_NORTH_UP)) {
        heading[0] = 0;
        heading[1] = 1;
    }
    view.rx = heading[0];
    view.ry = heading[1];
    return view;
}

void CompassframeUpdate(CCompassInstance* c, float dt)
{
    // Arming only asks for the drag; it begins here, at the next update, once the handler that
    // armed the flag is done.
    if (c->m_keys.startDrag) {
        c->m_keys.startDrag = false;
        FrameDragBegin(c->m_frameId, 0, FRAME_DRAG_DROP_ON_PRESS, 0, nullptr, 0);
        FrameInvalidateContent(c->m_frameId);
    }
    // The map is the first component CompassframeLayout creates, so without it there is nothing to
    // place yet.
    if (!c->m_map)
        return;
    // The centre is the controlled agent, or else the recorded place of the marker from
    // AvGetMarker; with neither, the last target stays.
    const uint32_t agent = AvGetControlledAgent();
    if (agent && AvValidate(agent)) {
        AvPoint3 point = {};
        AvGetPosition(&point, agent);
        c->m_centreTarget[0] = point.x;
        c->m_centreTarget[1] = point.y;
    } else if (const uint32_t marker = AvGetMarker()) {
        CharCliMarker record;
        if (CharCliMarkerGet(marker, &record)) {
            c->m_centreTarget[0] = record.x;
            c->m_centreTarget[1] = record.y;
        }
    }
    // An observer's centre glides to the target, for instance when the watched agent changes,
    // while a player's own centre follows at once.
    if (MissionCliIsObserver()) {
        CompassframeSmooth(&c->m_view.cx, c->m_centreTarget[0], &c->m_centreVelocity[0],
                           COMPASSFRAME_SMOOTH_SECONDS, dt);
        CompassframeSmooth(&c->m_view.cy, c->m_centreTarget[1], &c->m_centreVelocity[1],
                           COMPASSFRAME_SMOOTH_SECONDS, dt);
    } else {
        c->m_view.cx = c->m_centreTarget[0];
        c->m_view.cy = c->m_centreTarget[1];
    }
    float offset[3] = {0, 0, 0};
    GmCamGetTargetOffset(offset, false);
    CompassHeading(offset, c->m_heading);
    const bool northUp = PrefGetFlag(COMPASS_PREF_NORTH_UP) != 0;
    c->m_view.rx = northUp ? 0 : c->m_heading[0];
    c->m_view.ry = northUp ? 1 : c->m_heading[1];

    if (c->m_canvas)
        c->m_canvas->Update(c->m_view, dt);
    if (c->m_face) {
        // The face's north mark points where the world's north lies.
        const float angle = std::atan2(c->m_view.ry, -c->m_view.rx) - std::numbers::pi_v<float> / 2;
        // A view heading of (0, 1) gives an angle of 0, so the face is not turned; (1, 0) gives a
        // quarter turn.
        CompassPlaceQuad(c->m_face, c->m_square.x0 + c->m_square.side / 2,
                         c->m_square.y0 + c->m_square.side / 2, c->m_square.side, angle);
    }
    c->m_map->Update(c->m_view);
    if (c->m_targets)
        c->m_targets->Update(c->m_view, c->m_heading, dt);
    if (c->m_markers)
        c->m_markers->Update(c->m_view);
}

// Runs when the frame's content is built. The order matters: components are created, sized to the
// new square and placed by an update before Fill hands them to their layers. Components that exist
// are kept, so pings, strokes and flags outlive a rebuild.
void CompassframeLayout(CCompassInstance* c, const FrameContentBuiltRec& rec)
{
    c->m_square = CompassSquareOf(rec.clientWidth, rec.clientHeight);
    if (!c->m_map)
        c->m_map = std::make_unique<CCompassMap>();
    if (!c->m_markers)
        c->m_markers = std::make_unique<CCompassMarkers>();
    if (!c->m_canvas)
        c->m_canvas = std::make_unique<CCompassCanvas>(c->m_frameId);
    if (!c->m_targets)
        c->m_targets = std::make_unique<CCompassTargets>(c->m_frameId);
    if (!c->m_face) {
        c->m_face = CompassQuadModel(COMPASSFRAME_FACE_ART);
        if (c->m_face)
            GrModelSetColor(c->m_face, 0xFFFFFFFF);
    }
    c->m_map->Resize(c->m_square);
    c->m_markers->Resize(c->m_square);
    c->m_canvas->Resize(c->m_square);
    c->m_targets->Resize(c->m_square);
    // The selector can come in a later build, once there is someone to command, and from then on
    // it stays until the frame is destroyed.
    if (!c->m_selector && CompassframeWantsSelector())
        c->m_selector = std::make_unique<CCompassSelector>();
    if (c->m_selector)
        c->m_selector->Resize(c->m_square);
    c->m_laidOut = true;
    // No time passes; the call just places the models in the new square, so they are not handed
    // over with old positions.
    CompassframeUpdate(c, 0);
    // The mask is open only for the Fill calls between here and the reset, so CompassLayerPut sets
    // no layers at other times.
    s_compassFillMask = rec.invalidLayers;
    if (c->m_selector) {
        c->m_selector->Fill(c->m_frameId, c->m_keys.armed, CompassframePlacedMask(*c),
                            CompassframeAvailableMask());
        const unsigned hover = c->m_selector->m_hover;
        // Button 0 is the party's and has no hero name, hence the range from 1.
        const uint32_t hero =
            hover >= 1 && hover < CCompassSelector::BUTTONS ? CompassframeHeroAgent(hover) : 0;
        c->m_selector->UpdateTip(c->m_frameId, CompassframePlacedMask(*c),
                                 hero ? CharCliAgentGetName(hero) : nullptr);
    }
    c->m_markers->Fill(c->m_frameId);
    c->m_canvas->Fill(c->m_frameId);
    CompassLayerPut(c->m_frameId, &c->m_face, COMPASS_LAYER_FACE);
    c->m_map->Fill(c->m_frameId);
    c->m_targets->Fill(c->m_frameId);
    s_compassFillMask = 0;
}

// Feeds a command key to CompassFlagKeyPress and carries out the action it answers with. Numbers
// above COMPASS_FLAG_NONE are refused, while COMPASS_FLAG_NONE itself goes on to the key state
// machine.
void CompassframeCommandKey(CCompassInstance* c, uint32_t n)
{
    if (!c->m_selector)
        return;
    const bool available = n < COMPASS_FLAGS && CompassframeFlagAvailable(n);
    const bool placed = n < COMPASS_FLAGS && CompassframeFlagPlaced(*c, n);
    if (n > COMPASS_FLAG_NONE) {
        LOG_AT(2, "Compass: command flag %u is out of range; ignored", n);
        return;
    }
    // Saved first, because the key press gets m_keys to change, and RemoveFlag has to act on the
    // flag that was pending before it.
    const uint32_t pending = c->m_keys.pending;
    switch (CompassFlagKeyPress(&c->m_keys, n, available, placed)) {
        case CompassKeyAction::None:
            return;
        case CompassKeyAction::StartTimer:
            // Killing the timer first gives this press the full 0.2 seconds again.
            FrameKillTimer(c->m_frameId, COMPASSFRAME_TIMER_KEYS);
            FrameSetTimer(c->m_frameId, COMPASSFRAME_TIMER_KEYS, COMPASSFRAME_KEY_SECONDS);
            return;
        case CompassKeyAction::StopTimer:
            FrameKillTimer(c->m_frameId, COMPASSFRAME_TIMER_KEYS);
            return;
        case CompassKeyAction::Disarm:
            FrameKillTimer(c->m_frameId, COMPASSFRAME_TIMER_KEYS);
            FrameCancelDrag();
            FrameInvalidateContent(c->m_frameId);
            return;
        case CompassKeyAction::RemoveFlag:
            FrameKillTimer(c->m_frameId, COMPASSFRAME_TIMER_KEYS);
            CompassframeRemoveFlags(c, pending);
            FrameCancelDrag();
            FrameInvalidateContent(c->m_frameId);
            return;
    }
}

// A world click of the game view while a flag is armed: the flag goes where
// the click's ray meets the map.
void CompassframeWorldClick(CCompassInstance* c, const FrameDragRec* rec)
{
    // A point that is not finite, a ray of zero length, no current map or a ray that misses: each
    // of these disarms without placing.
    if (!rec || !std::isfinite(rec->x) || !std::isfinite(rec->y)) {
        CompassframeDisarm(c);
        return;
    }
    // A screen point alone fixes no depth, so it is unprojected at the near and the far end to get
    // the ray's direction.
    GrVec3 nearPoint, farPoint;
    GrTransformUnproject(&nearPoint, rec->x, rec->y, false);
    GrTransformUnproject(&farPoint, rec->x, rec->y, true);
    CVec3 dir = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    CVec3 hit = {0, 0, 0};
    uint32_t plane = 0;
    if (length > 0 && MapGetCurrent()) {
        dir = {dir.x / length, dir.y / length, dir.z / length};
        if (MapQueryIntersect(CVec3{nearPoint.x, nearPoint.y, nearPoint.z}, dir, &hit, &plane)) {
            CompassframePlaceArmed(c, hit.x, hit.y, plane);
            return;
        }
    }
    CompassframeDisarm(c);
}

// The world point under a frame point of the disc, by the reverse view.
bool CompassframeWorldPoint(const CCompassInstance& c, float x, float y, float* wx, float* wy)
{
    float u, v;
    if (!CompassframeDiscPoint(c, x, y, &u, &v))
        return false;
    CompassUnitToWorld(CompassframeReverseView(), u, v, wx, wy);
    return true;
}

// Arms a flag (a drag starts with it when none was armed).
void CompassframeArm(CCompassInstance* c, uint32_t flag)
{
    // When a flag is already armed its drag is still running, so only the flag changes.
    if (c->m_keys.armed == COMPASS_FLAG_NONE)
        c->m_keys.startDrag = true;
    c->m_keys.armed = flag;
    FrameInvalidateContent(c->m_frameId);
}

// The world point a stroke drawn on the compass goes on to, under the mouse;
// false when no stroke is being drawn or the mouse stands nowhere.
bool CompassframeStrokePoint(const CCompassInstance* c, const FrameMouseRec* rec, float* wx,
                             float* wy)
{
    // Unlike the start of a stroke, this has no disc test, so a line being drawn goes on when the
    // mouse leaves the disc. The square's side is checked here because it is the divisor below.
    if (!rec || !c->m_canvas || !c->m_canvas->Drawing() || !std::isfinite(rec->x) ||
        !std::isfinite(rec->y) || !(c->m_square.side > 0))
        return false;
    const float u = (rec->x - c->m_square.x0) / c->m_square.side - 0.5f;
    const float v = (rec->y - c->m_square.y0) / c->m_square.side - 0.5f;
    CompassUnitToWorld(CompassframeReverseView(), u, v, wx, wy);
    return true;
}

// A mouse-up over the selector.
void CompassframeSelectorUp(CCompassInstance* c, float x, float y)
{
    const uint32_t placed = CompassframePlacedMask(*c);
    unsigned button;
    bool clearAll;
    c->m_selector->HitTest(x, y, placed, &button, &clearAll);
    // Clear-all comes before the button, and a release on no button disarms, which covers a
    // release over the disc.
    if (clearAll) {
        CompassframeRemoveFlags(c, COMPASS_FLAG_NONE);
        CompassframeDisarm(c);
    } else if (button == CCompassSelector::NONE) {
        CompassframeDisarm(c);
    } else if (!CompassframeFlagAvailable(button)) {
        CompassframeDisarm(c);
    } else {
        CompassframeArm(c, button);
    }
    FrameInvalidateContent(c->m_frameId);
}

// A drop of the flag drag on the selector; false when it is for the disc.
bool CompassframeSelectorDrop(CCompassInstance* c, const FrameDragRec& rec)
{
    const uint32_t placed = CompassframePlacedMask(*c);
    unsigned button;
    bool clearAll;
    c->m_selector->HitTest(rec.x, rec.y, placed, &button, &clearAll);
    // The order of the cases decides: an unavailable button disarms whatever the click was, and a
    // double click removes flags before clear-all or re-arming is looked at. Off the buttons, a
    // double click removes all flags.
    const bool blocked = button != CCompassSelector::NONE && !CompassframeFlagAvailable(button);
    if (blocked) {
        CompassframeDisarm(c);
    } else if (rec.doubleClick) {
        CompassframeRemoveFlags(c, button == CCompassSelector::NONE ? COMPASS_FLAG_NONE : button);
        CompassframeDisarm(c);
    } else if (clearAll) {
        CompassframeRemoveFlags(c, COMPASS_FLAG_NONE);
        CompassframeDisarm(c);
    } else if (button != CCompassSelector::NONE) {
        if (button == c->m_keys.armed) {
            CompassframeDisarm(c);
        } else {
            // The drop ended the drag that was running, so a new one is asked for even though a
            // flag was armed before; CompassframeArm would not ask for it in that case.
            c->m_keys.armed = button;
            c->m_keys.startDrag = true;
        }
    } else {
        // Nothing of the selector was hit; the caller goes on to markers and the disc.
        return false;
    }
    FrameInvalidateContent(c->m_frameId);
    return true;
}

// A UI message handled in CompassframeUiMessage has to be listed here too, directly or through the
// two arrays. The same arrays drive the handling, so adding an id to one of them covers both
// places.
void CompassframeRegister(uint32_t frame)
{
    for (uint32_t id :
         {CHAR_UI_MSG_CELLS_EXPLORED, CHAR_UI_MSG_MARKER_CHANGED, CHAR_UI_MSG_MINIMAP_STROKE,
          CHAR_UI_MSG_MINIMAP_POINT, CHAR_UI_MSG_HERO_FLAG, CHAR_UI_MSG_MAP_POINT,
          PARTY_UI_MSG_MARK, CHAR_UI_MSG_CHALLENGE_NONE_SELECTED, CHAR_UI_MSG_CHALLENGE_REMOVED})
        FrameRegisterMessage(frame, id);
    for (uint32_t id : COMPASSFRAME_UI_PARTY)
        FrameRegisterMessage(frame, id);
    for (uint32_t id : COMPASSFRAME_UI_QUEST_SHOW)
        FrameRegisterMessage(frame, id);
    // CompassframeUpdate runs from this message as well as from layout; it is what moves the
    // compass between content builds.
    FrameRegisterMessage(frame, FRAME_MSG_RENDER);
    FrameSetMouseFlags(frame, COMPASSFRAME_MOUSE_FLAGS, 0);
}

// The flag of the hero whose agent the record names; the party flag for 0x1000009f.
void CompassframeFlagMoved(CCompassInstance* c, uint32_t msgId, const void* msg)
{
    if (!msg || !c->m_canvas)
        return;
    unsigned slot = 0;
    float point[2];
    uint32_t plane = 0;
    if (msgId == CHAR_UI_MSG_HERO_FLAG) {
        struct
        {
            uint32_t agent;
            float x, y;
            uint32_t plane, word;
        } rec;
        // The whole record is copied, so msg must hold all 20 bytes of it.
        std::memcpy(&rec, msg, sizeof(rec));
        // The count runs over the same enumeration as the canvas constructor, so the slot found
        // here matches the one filled there.
        unsigned cursor = 0, index = 0;
        while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor)) {
            ++index;
            if (hero->agent == rec.agent) {
                slot = index;
                break;
            }
        }
        // Slot 0 means no hero matched. It must not go on, since slot 0 is the party's flag.
        if (!slot || slot >= COMPASS_FLAGS) {
            LOG_AT(2, "Compass: a flag for agent %u, which is none of the player's heroes; dropped",
                   rec.agent);
            return;
        }
        point[0] = rec.x;
        point[1] = rec.y;
        plane = rec.plane;
    } else {
        uint32_t words[4];
        std::memcpy(words, msg, sizeof(words));
        std::memcpy(point, words, sizeof(point));
        plane = words[2];
    }
    // Two non-finite coordinates with plane 0 mean the flag was taken away; SetFlag then gets
    // infinity and removes it.
    const bool set = std::isfinite(point[0]) || std::isfinite(point[1]) || plane != 0;
    const bool onMarker = set && c->m_markers && c->m_markers->MarkerAt(point[0], point[1]) != 0;
    c->m_canvas->SetFlag(slot, set ? point[0] : INFINITY, set ? point[1] : INFINITY, onMarker);
}

void CompassframeUiMessage(CCompassInstance* c, uint32_t msgId, const void* msg)
{
    switch (msgId) {
        case CHAR_UI_MSG_CELLS_EXPLORED:
            if (c->m_markers)
                c->m_markers->Retest();
            FrameInvalidateContent(c->m_frameId);
            return;
        case CHAR_UI_MSG_MARKER_CHANGED:
            if (c->m_markers && msg)
                c->m_markers->MarkerChanged(*static_cast<const uint32_t*>(msg));
            FrameInvalidateContent(c->m_frameId);
            return;
        case CHAR_UI_MSG_MINIMAP_POINT: {
            if (!msg || !c->m_canvas)
                return;
            struct
            {
                int32_t point[2];
                uint32_t value;
            } rec;
            std::memcpy(&rec, msg, sizeof(rec));
            c->m_canvas->AddPing(float(rec.point[0]) * COMPASS_KNOT_UNITS,
                                 float(rec.point[1]) * COMPASS_KNOT_UNITS, 0, COMPASS_PING_COLOR);
            return;
        }
        case CHAR_UI_MSG_MINIMAP_STROKE: {
            if (!msg || !c->m_canvas)
                return;
            struct
            {
                uint32_t player, value, count;
                int32_t knots[CCompassCanvas::MAX_KNOTS_SENT][2];
            } rec;
            std::memcpy(&rec, msg, sizeof(rec));
            // The copy has a fixed size whatever the count says, so the count is checked before
            // RemoteStroke reads that many knots.
            if (rec.count > CCompassCanvas::MAX_KNOTS_SENT) {
                LOG_AT(2, "Compass: a line of %u knots passes the %u a message carries; dropped",
                       rec.count, CCompassCanvas::MAX_KNOTS_SENT);
                return;
            }
            c->m_canvas->RemoteStroke(rec.player, rec.value, rec.count, rec.knots);
            return;
        }
        case PARTY_UI_MSG_MARK: {
            if (!msg || !c->m_canvas)
                return;
            uint32_t words[2];
            std::memcpy(words, msg, sizeof(words));
            // The second word is the agent; the ping gets it instead of a point and follows it. A
            // zero there makes no ping.
            if (words[1])
                c->m_canvas->AddPing(0, 0, words[1], COMPASS_PING_COLOR);
            return;
        }
        case CHAR_UI_MSG_HERO_FLAG:
        case CHAR_UI_MSG_MAP_POINT:
            CompassframeFlagMoved(c, msgId, msg);
            return;
        case CHAR_UI_MSG_CHALLENGE_NONE_SELECTED:
            if (c->m_targets)
                c->m_targets->HideQuest();
            return;
        case CHAR_UI_MSG_CHALLENGE_REMOVED:
            if (c->m_targets && msg &&
                *static_cast<const uint32_t*>(msg) == c->m_targets->QuestId())
                c->m_targets->HideQuest();
            return;
        default:
            break;
    }
    for (uint32_t id : COMPASSFRAME_UI_QUEST_SHOW) {
        if (id != msgId || !msg || !c->m_targets)
            continue;
        CharCliChallengeUi rec;
        std::memcpy(&rec, msg, sizeof(rec));
        uint32_t active = 0;
        // While another quest is the selected one, news about this one must not replace it on the
        // compass. With no selection the record is used.
        if (CharCliChallengeGetSelected(&active, nullptr, nullptr) && active != rec.id)
            return;
        if (std::isfinite(rec.location.x) && std::isfinite(rec.location.y))
            c->m_targets->ShowQuest(rec.id, rec.location.x, rec.location.y, true);
        else
            c->m_targets->HideQuest();
        return;
    }
    // A change of party only asks for a new content build, where CompassframeLayout works out the
    // masks again and may add the selector.
    for (uint32_t id : COMPASSFRAME_UI_PARTY)
        if (id == msgId)
            FrameInvalidateContent(c->m_frameId);
}

} // namespace

// Puts a model into its layer if that layer is being rebuilt. A mask of 4 lets layer 2 through and
// nothing else. Null models are passed over, so callers may hand in handles that are not set.
void CompassLayerPut(uint32_t frame, HGrModel* model, unsigned layer)
{
    if (*model && (s_compassFillMask >> layer & 1))
        FrameSetLayerModels(frame, 1, model, layer);
}

void CCompassInstance::OnCreate(void* /*msg*/)
{
    CompassframeRegister(m_frameId);
}

void CCompassInstance::OnDestroy()
{
    m_selector.reset();
    m_canvas.reset();
    // The face is a bare handle, not held by a unique_ptr like the components, so it has to be
    // released by hand.
    UiCtlRelease(&m_face);
    m_map.reset();
    m_targets.reset();
    m_markers.reset();
}

int32_t CompassProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The compass has no base procedures: every message ends here.
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
            return 0;
        // Handled ahead of the lookup below, since the instance is not there before creation nor
        // after destruction.
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            UiCtlBoundProc<CCompassInstance>(hdr, msg, out);
            return 0;
        default:
            break;
    }
    CCompassInstance* c = UiCtlInstanceOf<CCompassInstance>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            if (msg)
                CompassframeLayout(c, *static_cast<const FrameContentBuiltRec*>(msg));
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            if (rec)
                FrameAnswerMeasure(msg, CompassMeasure(rec->maxWidth, rec->maxHeight));
            return 0;
        }
        case FRAME_MSG_HIT_CLIENT: {
            auto* rec = static_cast<FrameHitRec*>(msg);
            float u, v;
            // Only the disc and what the selector claims count as hit, so the empty corners of the
            // square do not belong to the compass.
            if (rec && rec->result)
                *rec->result =
                    CompassframeDiscPoint(*c, rec->x, rec->y, &u, &v) ||
                            (c->m_selector &&
                             c->m_selector->Claims(rec->x, rec->y, CompassframePlacedMask(*c)))
                        ? 1
                        : 0;
            return 0;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            float wx, wy;
            // The selector is asked first, so a press on one of its buttons starts no line even
            // where it lies over the disc.
            if (rec && rec->button == 0 && c->m_canvas &&
                !(c->m_selector &&
                  c->m_selector->Claims(rec->x, rec->y, CompassframePlacedMask(*c))) &&
                CompassframeWorldPoint(*c, rec->x, rec->y, &wx, &wy))
                c->m_canvas->BeginStroke(wx, wy);
            return 0;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            if (msg == nullptr && c->m_selector && c->m_selector->Leave())
                FrameInvalidateContent(c->m_frameId);
            return 0;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            if (rec && c->m_selector &&
                c->m_selector->Hover(rec->x, rec->y, CompassframePlacedMask(*c),
                                     CompassframeAvailableMask()))
                FrameInvalidateContent(c->m_frameId);
            float wx, wy;
            if (CompassframeStrokePoint(c, rec, &wx, &wy))
                c->m_canvas->ExtendStroke(wx, wy);
            return 0;
        }
        case FRAME_MSG_BUTTON_UP: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // A mouse release cancels a waiting key press, so its timer does not act after the
            // click.
            FrameKillTimer(c->m_frameId, COMPASSFRAME_TIMER_KEYS);
            c->m_keys.pending = COMPASS_FLAG_NONE;
            if (rec && c->m_selector)
                CompassframeSelectorUp(c, rec->x, rec->y);
            float wx, wy;
            if (CompassframeStrokePoint(c, rec, &wx, &wy))
                c->m_canvas->EndStroke(wx, wy);
            return 0;
        }
        case FRAME_MSG_DRAG_MOVE: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (rec && rec->kind == 0)
                GmCursorFile(c->m_frameId,
                             CompassDragCursorFile(c->m_keys.armed, rec->resultValue != 0));
            return 0;
        }
        case FRAME_MSG_DRAG_END: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (rec && rec->kind == 0) {
                FrameClearCursor(c->m_frameId);
                if (FrameHasTooltip(c->m_frameId))
                    FrameClearTooltip(c->m_frameId);
                if (c->m_selector)
                    c->m_selector->m_tipKind = CCompassSelector::TIP_NONE;
                if (c->m_markers)
                    c->m_markers->SetHovered(0);
            }
            // The drag ended without being accepted, so the flag is dropped too.
            // CompassframeDisarm is not used, since there is no drag left to cancel.
            if (rec && rec->kind == 0 && !rec->resultValue &&
                c->m_keys.armed != COMPASS_FLAG_NONE) {
                c->m_keys.armed = COMPASS_FLAG_NONE;
                FrameInvalidateContent(c->m_frameId);
            }
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (rec && rec->kind == 0 && rec->result)
                *rec->result = 1;
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (!rec || rec->kind != 0)
                return 0;
            // Tried in order: selector, marker, disc. A marker under the mouse wins over the bare
            // disc point, so the flag lands exactly on the marker; a drop that none of them takes
            // disarms.
            if (c->m_selector && CompassframeSelectorDrop(c, *rec))
                return 0;
            float u, v;
            if (c->m_markers) {
                const uint32_t marker = c->m_markers->MarkerUnder(rec->x, rec->y);
                CharCliMarker record;
                if (marker && CharCliMarkerGet(marker, &record)) {
                    CompassframePlaceArmed(c, record.x, record.y, 0);
                    return 0;
                }
            }
            if (CompassframeDiscPoint(*c, rec->x, rec->y, &u, &v)) {
                float wx, wy;
                CompassUnitToWorld(CompassframeReverseView(), u, v, &wx, &wy);
                CompassframePlaceArmed(c, wx, wy, 0);
            } else {
                CompassframeDisarm(c);
            }
            return 0;
        }
        case FRAME_MSG_TIMER: {
            const auto* rec = static_cast<const FrameTimerRec*>(msg);
            if (rec && rec->timerId == COMPASSFRAME_TIMER_KEYS) {
                // Killed at its first tick, so one key press is followed by at most one timer
                // call.
                FrameKillTimer(c->m_frameId, COMPASSFRAME_TIMER_KEYS);
                if (CompassFlagKeyTimer(&c->m_keys))
                    FrameInvalidateContent(c->m_frameId);
            }
            return 0;
        }
        case FRAME_MSG_RENDER:
            CompassframeUpdate(c, msg ? *static_cast<const float*>(msg) : 0.0f);
            return 0;
        case COMPASS_MSG_WORLD_CLICK:
            // Answered before the click is handled, because handling it disarms and the caller
            // would then be told that no flag was armed.
            FrameAnswerValue<uint32_t>(out, c->m_keys.armed != COMPASS_FLAG_NONE);
            if (c->m_keys.armed != COMPASS_FLAG_NONE)
                CompassframeWorldClick(c, static_cast<const FrameDragRec*>(msg));
            return 0;
        case COMPASS_MSG_PLACE_AT: {
            if (c->m_keys.armed == COMPASS_FLAG_NONE || !msg)
                return 0;
            float point[2];
            std::memcpy(point, msg, sizeof(point));
            CompassframePlaceArmed(c, point[0], point[1], 0);
            return 0;
        }
        case COMPASS_MSG_SHOW_PATH: {
            const auto* rec = static_cast<const CompassPathRec*>(msg);
            // A null point list is accepted only with count 0, which clears the path.
            if (rec && c->m_canvas && (rec->points || !rec->count))
                c->m_canvas->ShowPath(rec->count, rec->points);
            return 0;
        }
        case COMPASS_MSG_IS_ARMED:
            FrameAnswerValue<uint32_t>(out, c->m_keys.armed != COMPASS_FLAG_NONE);
            return 0;
        case COMPASS_MSG_COMMAND_KEY:
            if (msg)
                CompassframeCommandKey(c, *static_cast<const uint32_t*>(msg));
            return 0;
        case COMPASS_MSG_CANCEL_ALL:
            CompassframeRemoveFlags(c, COMPASS_FLAG_NONE);
            CompassframeDisarm(c);
            return 0;
        case COMPASS_MSG_GET_ARMED:
            FrameAnswerValue<uint32_t>(out, c->m_keys.armed);
            return 0;
        case COMPASS_MSG_IS_FLAG_SET:
            if (out)
                *static_cast<uint32_t*>(out) =
                    msg && CompassframeFlagPlaced(*c, *static_cast<const uint32_t*>(msg));
            return 0;
        default:
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST)
                CompassframeUiMessage(c, hdr->msgId, msg);
            return 0;
    }
}

// Flags 4 to 7 share the cursor of flag 1, in the same way as SetFlag gives those slots the
// picture of slot 1.
uint32_t CompassDragCursorFile(uint32_t armed, bool accepted)
{
    if (!accepted)
        return COMPASS_CURSOR_NO_DROP;
    switch (armed) {
        case 2:
            return 265540;
        case 3:
            return 265542;
        case 1:
        case 4:
        case 5:
        case 6:
        case 7:
            return 265538;
        default:
            return 265536; // the party's flag, or none
    }
}
