// The game camera's state: the mode requests and the controller they
// choose, the held camera actions, the per-frame step with shake and fading,
// and the operations the rest of the program calls.
#include "game/ui/game/camera/gmcam.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlrandom.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/ui/game/camera/gmcamint.h"
#include "game/ui/game/gmcontext.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the single camera state, picks a controller from the mode requests and turns the rig it
// moves into a view. A changed kind, agent, marker or focus ends in GmCamRebuildController, which
// lets the old controller undo its rig changes before the next is built. GmCamStep advances the
// shake, passes on the stick, runs the controller, reads the view from the rig and then fades the
// character. Mouse and wheel input goes to the current controller and restarts a rig timer that
// controllers compare with others. GmCamStateReady sets the state up on first use.
GmCamState s_gmCam;
bool s_gmCamReady;
// Lives outside GmCamState, so GmCamStateClear and a change of controller leave it as it is.
GmCamFirstPerson s_gmCamFirstPerson;
float s_gmCamFlySpeedScale = 1.0f;

// The requests in priority order and the kind each chooses.
const struct
{
    // The row order decides, not the values of the constants. Modes without a row, such as
    // GMCAM_MODE_CAPTURE, are stored but cannot change the kind.
    unsigned mode, kind;
} s_gmCamPriority[] = {
    {GMCAM_MODE_FLY, GMCAM_KIND_FLY},
    {GMCAM_MODE_DIRECTOR, GMCAM_KIND_DIRECTOR},
    {GMCAM_MODE_OBSERVE, GMCAM_KIND_OBSERVE},
    {GMCAM_MODE_CINEMATIC, GMCAM_KIND_CINEMATIC},
    {GMCAM_MODE_ORBIT, GMCAM_KIND_ORBIT},
    {GMCAM_MODE_PAIR, GMCAM_KIND_PAIR},
    {GMCAM_MODE_SOFT_FOLLOW, GMCAM_KIND_SOFT_FOLLOW},
    {GMCAM_MODE_STEER, GMCAM_KIND_STEER},
    {GMCAM_MODE_TRAIL, GMCAM_KIND_TRAIL},
};

// Fly-camera keys: the bit a key sets and the opposite bit it clears. Keys 7
// and 8 scale the fly speed; key 0 asks once for a readout of the view.
const struct
{
    // GmCamFlyController reads the bits: 0x3f moves, 0x780 turns, 0x40 is the readout. With 87
    // held (0x1), pressing 83 gives (0x1 | 0x2) & ~0x1 = 0x2, so the later key of a pair wins.
    uint32_t key, bit, opposite;
} s_gmCamFlyKeys[] = {
    {87, 0x1, 0x2},     {83, 0x2, 0x1},     {65, 0x4, 0x8},     {68, 0x8, 0x4},
    {27, 0x10, 0x20},   {26, 0x20, 0x10},   {0, 0x40, 0},       {81, 0x80, 0x100},
    {69, 0x100, 0x80},  {50, 0x200, 0x400}, {90, 0x400, 0x200}, {7, 0, 0},
    {8, 0, 0},
};
// Must list the same keys as s_gmCamFlyKeys: a key found only here would be registered and then
// ignored by GmCamOnKeyDown.
const uint32_t s_gmCamHotkeys[] = {87, 65, 83, 68, 81, 69, 50, 90, 27, 26, 0, 7, 8};

const float GMCAMST_FLY_SCALE_STEP = 0.75f;
// GmCamFade divides by a literal 10, the width of the band from 55 to 65, so the two limits and
// that divisor have to change together.
const float GMCAMST_FADE_NEAR = 55.0f;
const float GMCAMST_FADE_FAR = 65.0f;

GmCamState* GmCamStateReady()
{
    if (!s_gmCamReady) {
        // Set before the setup runs, so a call that comes back here during GmCamStateInit gets the
        // state instead of starting the setup again.
        s_gmCamReady = true;
        GmCamStateInit();
    }
    return &s_gmCam;
}

// Returns the kind of the first row whose request is on. With fly and orbit both requested the
// answer is fly; once fly is off it becomes orbit, and with no row matching it is follow.
unsigned GmCamKindForModes(const uint32_t* modes)
{
    for (const auto& row : s_gmCamPriority)
        if (modes[row.mode])
            return row.kind;
    return GMCAM_KIND_FOLLOW;
}

bool GmCamIsActionHeld(const GmCamState* state, uint32_t actionId)
{
    for (const GmCamHeldAction& held : state->heldActions)
        if (held.actionId == actionId)
            return true;
    return false;
}

// Shifts the shake's key points and draws a new newest one.
void GmCamShakeNextPoint(GmCamState* state)
{
    const float m = state->shakeMagnitude;
    // Oldest first: copying in the other order would put the same point into two slots.
    state->shakeKeys[0] = state->shakeKeys[1];
    state->shakeKeys[1] = state->shakeKeys[2];
    state->shakeKeys[2] = {(RandGetFloat() - 0.5f) * m, (RandGetFloat() - 0.5f) * m,
                           (RandGetFloat() - 0.5f) * m};
}

void GmCamAdvanceShake(GmCamState* state, float dt)
{
    // Cleans up on the step after a key-point shake ran out. The exact comparison works because
    // the countdown below is clamped to 0. A plain jitter has a zero period and nothing to clean
    // up.
    if (state->shakeTime == 0.0f && state->shakePeriod != 0.0f) {
        state->shakePeriod = state->keyPeriod = state->shakeMagnitude = state->shakePhase = 0.0f;
        for (CVec3& key : state->shakeKeys)
            key = {0.0f, 0.0f, 0.0f};
        return;
    }
    state->shakeTime = std::max(state->shakeTime - dt, 0.0f);
    if (state->shakePeriod == 0.0f || state->keyPeriod <= 0.0f)
        return;
    // The phase runs from 0 to 1 between key points. With a key period of 0.1 a long frame of 0.25
    // adds 2.5, so the loop draws two new points and leaves 0.5.
    state->shakePhase += dt / state->keyPeriod;
    while (state->shakePhase >= 1.0f) {
        GmCamShakeNextPoint(state);
        state->shakePhase -= 1.0f;
    }
}

// Fades the controlled character as the camera comes within 65 units of its
// target, fully hidden at 55.
void GmCamFade(GmCamState* state, const CVec3& position, const CVec3& target)
{
    if (GmCamIsActionHeld(state, GMCAM_ACTION_LOOK_FAR))
        return;
    const GmCamServices* svc = GmCamGetServices();
    const float dx = position.x - target.x, dy = position.y - target.y,
                dz = position.z - target.z;
    const float sq = dx * dx + dy * dy + dz * dz;
    // Agent 0 with alpha 255 means that nobody is faded. It stands when the camera is far away or
    // the distance is not finite.
    uint32_t agent = 0;
    uint8_t alpha = 255;
    if (std::isfinite(sq) && sq < GMCAMST_FADE_FAR * GMCAMST_FADE_FAR) {
        agent = svc->controlledAgent();
        // Between the limits alpha grows linearly: at distance 60, (60 - 55) / 10 * 255 = 127.5,
        // rounded to 128.
        if (sq <= GMCAMST_FADE_NEAR * GMCAMST_FADE_NEAR)
            alpha = 0;
        else
            alpha = uint8_t(std::min(
                std::lround((std::sqrt(sq) - GMCAMST_FADE_NEAR) / 10.0f * 255.0f), 255L));
    }
    // The services are called only when the agent or its alpha has changed since the last fade.
    if (agent == state->fadedAgent && alpha == state->fadeAlpha)
        return;
    // Gives the previously faded agent its full opacity back. This also covers the camera moving
    // out of range, since agent is 0 then. The agent is validated first because it may be gone by
    // now.
    if (state->fadedAgent && state->fadedAgent != agent && svc->validate(state->fadedAgent)) {
        svc->setOpacity(state->fadedAgent, 255);
        svc->setCameraHidden(false);
    }
    if (agent && svc->validate(agent)) {
        svc->setOpacity(agent, alpha);
        svc->setCameraHidden(alpha == 0);
    }
    state->fadedAgent = agent;
    state->fadeAlpha = alpha;
}

} // namespace

GmCamState* GmCamGetState()
{
    return GmCamStateReady();
}

GmCamFirstPerson* GmCamGetFirstPerson()
{
    return &s_gmCamFirstPerson;
}

float GmCamGetFlySpeedScale()
{
    return s_gmCamFlySpeedScale;
}

void GmCamStateInit()
{
    GmCamState* state = &s_gmCam;
    GmCamRigDefaults(&state->rig);
    // GmCamStateClear deletes a controller it finds, so the pointer has to be null before that
    // call. For the same reason this must not run while a controller is alive: the pointer would
    // be overwritten, not deleted.
    state->controller = nullptr;
    state->lastView[0] = {1.0f, 1.0f, 1.0f};
    state->lastView[1] = {0.0f, 0.0f, 0.0f};
    state->heldActions.clear();
    state->flyKeys = 0;
    for (uint32_t& mode : state->modes)
        mode = 0;
    GmCamStateClear();
}

// Leaves the mode requests alone; GmCamReset and GmCamStateInit clear them first, so that they
// agree with the follow kind set at the end.
void GmCamStateClear()
{
    GmCamState* state = &s_gmCam;
    if (state->controller) {
        // Runs before the rig is reset, so the controller can still take back what it changed,
        // such as the fly camera's terrain budget.
        state->controller->OnReplaced(&state->rig);
        delete state->controller;
        state->controller = nullptr;
    }
    state->followedAgent = 0;
    state->heldActions.clear();
    state->heldActions.shrink_to_fit();
    GmCamRigReset(&state->rig);
    state->stickRate[0] = state->stickRate[1] = 0.0f;
    state->lastView[0] = {1.0f, 1.0f, 1.0f};
    state->lastView[1] = {0.0f, 0.0f, 0.0f};
    state->shakeTime = state->jitterMagnitude = state->shakePeriod = 0.0f;
    state->fadedAgent = 0;
    state->fadeAlpha = 255;
    state->focusAgent = 0;
    state->markerId = 0;
    state->lookBack = 0;
    // No controller is built here, so GmCamStep produces no view until a new agent, marker, focus
    // or kind leads to GmCamRebuildController.
    state->kind = GMCAM_KIND_FOLLOW;
}

bool GmCamIsPairAction(uint32_t actionId)
{
    const uint32_t map = GmCamGetServices()->mapId();
    // The action ids count only on maps 686 to 688. There 2408 and 2410 are pair actions but 2409
    // is not.
    if (map < 686 || map > 688)
        return false;
    return (actionId >= 2310 && actionId <= 2327) || (actionId >= 2401 && actionId <= 2408) ||
           actionId == 2410;
}

void GmCamRebuildController()
{
    GmCamState* state = GmCamStateReady();
    // The old controller must finish before the new one is constructed. Both may touch the same
    // rig flags, and a late OnReplaced from an observer camera would clear the flags its successor
    // had just set.
    if (state->controller) {
        state->controller->OnReplaced(&state->rig);
        delete state->controller;
        state->controller = nullptr;
    }
    // Null is a normal result, for instance an observer kind with neither agent nor marker;
    // GmCamStep then returns without a view.
    state->controller = GmCamBuildController(state->kind, state);
    if (!state->controller)
        return;
    // The follow-type cameras take over the look keys still held.
    const unsigned built = state->controller->m_kind;
    const bool agentValid =
        state->followedAgent && GmCamGetServices()->validate(state->followedAgent);
    // Compares the kind that was built, not the one requested, since GmCamBuildController may fall
    // back to the follow camera. A new controller's latches start out false, so without the replay
    // a look key still held would be forgotten.
    if (agentValid && (built == GMCAM_KIND_FOLLOW || built == GMCAM_KIND_STEER ||
                       built == GMCAM_KIND_TRAIL || built == GMCAM_KIND_SOFT_FOLLOW))
        GmCamReplayHeldActions();
}

void GmCamReplayHeldActions()
{
    GmCamState* state = GmCamStateReady();
    ASSERT_MSG(state->controller, "m_controller");
    // Calls the controller directly. Going through GmCamOnActionDown would append to the list
    // being walked.
    for (const GmCamHeldAction& held : state->heldActions)
        state->controller->OnActionDown(held.actionId);
}

void GmCamComputeView(bool useLookBack, CVec3* position, CVec3* target, float* fov)
{
    GmCamState* state = GmCamStateReady();
    const GmCamRig& rig = state->rig;
    *position = (useLookBack && state->lookBack) ? rig.lookBackEye.cur : rig.eye.cur;
    *target = rig.look.cur;
    *fov = rig.fov;
    ASSERT_MSG(*fov != 0.0f, "*fov != 0.0f");
    // Eye and target get the same offset, so an effect shifts the view without turning it. A
    // non-zero shakePeriod selects the smooth key points; otherwise each call draws a fresh random
    // offset.
    if (state->shakeTime > 0.0f) {
        CVec3 offset;
        if (state->shakePeriod != 0.0f) {
            VecHermite(state->shakePhase, state->shakeKeys[0], state->shakeKeys[1],
                       state->shakeKeys[2], &offset);
        } else {
            const float m = state->jitterMagnitude;
            offset = {(RandGetFloat() - 0.5f) * m, (RandGetFloat() - 0.5f) * m,
                      (RandGetFloat() - 0.5f) * m};
        }
        *position = {position->x + offset.x, position->y + offset.y, position->z + offset.z};
        *target = {target->x + offset.x, target->y + offset.y, target->z + offset.z};
    }
    // A camera straight above its target (or not placed yet) has no view
    // direction in the plane: the last good view stands.
    if (position->x == target->x && position->y == target->y) {
        *position = state->lastView[0];
        *target = state->lastView[1];
        // Only position and target are replaced; fov keeps the rig's current value.
        return;
    }
    state->lastView[0] = *position;
    state->lastView[1] = *target;
}

void GmCamStep(float dt, CVec3* position, CVec3* target, float* fov, bool* produced)
{
    GmCamState* state = GmCamStateReady();
    *produced = false;
    GmCamAdvanceShake(state, dt);
    if (!state->controller)
        return;
    if (state->stickRate[0] != 0.0f || state->stickRate[1] != 0.0f) {
        // Turns the stick rate into a mouse delta for this frame: a rate of 0.5 over 0.02 seconds
        // gives 0.5 * 0.02 * 1600 = 16 units.
        const float delta[2] = {state->stickRate[0] * dt * 1600.0f,
                                state->stickRate[1] * dt * 1600.0f};
        // Goes straight to the controller, because GmCamSetStickRate has already applied the
        // inversion and GmCamOnMouseMove would apply it a second time. The rotate bit makes the
        // default handler turn, not zoom.
        state->controller->OnMouseMove(&state->rig, GMCAM_BUTTON_ROTATE, delta);
        state->rig.cameraInputTimer = 0.0f;
    }
    // Update may replace the controller, as the cinematic one does when its script ends, so
    // state->controller has to be read again if it is needed after this call.
    if (!state->controller->Update(&state->rig, dt, state->followedAgent))
        return;
    GmCamComputeView(true, position, target, fov);
    *produced = true;
    GmCamFade(state, *position, *target);
}

bool GmCamUpdate(float seconds, float position[3], float target[3], float* fov)
{
    CVec3 p, t;
    float f;
    bool produced;
    GmCamStep(seconds, &p, &t, &f, &produced);
    if (!produced)
        return false;
    position[0] = p.x, position[1] = p.y, position[2] = p.z;
    target[0] = t.x, target[1] = t.y, target[2] = t.z;
    *fov = f;
    return true;
}

void GmCamGetView(float position[3], float target[3], float* fov)
{
    ASSERT_MSG(position, "position");
    ASSERT_MSG(target, "target");
    ASSERT_MSG(fov, "fov");
    CVec3 p, t;
    float f;
    GmCamComputeView(true, &p, &t, &f);
    position[0] = p.x, position[1] = p.y, position[2] = p.z;
    target[0] = t.x, target[1] = t.y, target[2] = t.z;
    *fov = f;
}

void GmCamGetTargetOffset(float out[3], bool useLookBack)
{
    CVec3 p, t;
    float f;
    GmCamComputeView(useLookBack, &p, &t, &f);
    // A running shake cancels out here, as it moves both points by the same offset.
    out[0] = t.x - p.x;
    out[1] = t.y - p.y;
    out[2] = t.z - p.z;
}

void GmCamPlaceAt(float x, float y, float yaw, float position[3], float target[3])
{
    const float ground =
        (MapIsCreated() && MapHasTerrain()) ? MapQueryTerrainAltitude(x, y, 0.0f) : 0.0f;
    target[0] = x;
    target[1] = y;
    target[2] = ground - 80.0f;
    const float c = std::cos(GMCAMINT_START_PITCH);
    // Steps back from the target along the yaw. At yaw 0 and pitch 0.224 the eye lies about 400 *
    // 0.975 = 390 behind and 400 * 0.222 = 89 above; minus is up because z grows downward.
    position[0] = target[0] - std::cos(yaw) * c * GMCAMINT_START_DISTANCE;
    position[1] = target[1] - std::sin(yaw) * c * GMCAMINT_START_DISTANCE;
    position[2] = target[2] - std::sin(GMCAMINT_START_PITCH) * GMCAMINT_START_DISTANCE;
}

unsigned GmCamGetMode(unsigned mode)
{
    ASSERT_MSG(mode < GMCAM_MODES, "mode < arrsize(s_mode)");
    return GmCamStateReady()->modes[mode];
}

void GmCamSetMode(unsigned mode, unsigned on)
{
    ASSERT_MSG(mode < GMCAM_MODES, "mode < arrsize(s_mode)");
    GmCamState* state = GmCamStateReady();
    state->modes[mode] = on ? 1 : 0;
    const unsigned kind = GmCamKindForModes(state->modes);
    // A request hidden by a higher one is only recorded: turning trail on while fly is on changes
    // no controller, and trail takes over when fly goes off.
    if (kind == state->kind)
        return;
    // Stored first, since GmCamRebuildController builds from state->kind.
    state->kind = kind;
    GmCamRebuildController();
}

unsigned GmCamGetKind()
{
    // The kind chosen by the requests. The controller in place can differ: without a valid agent
    // most of the agent kinds fall back to follow.
    return GmCamStateReady()->kind;
}

void GmCamReset()
{
    GmCamState* state = GmCamStateReady();
    for (uint32_t& mode : state->modes)
        mode = 0;
    GmCamStateClear();
}

void GmCamSetAgent(uint32_t agent)
{
    GmCamState* state = GmCamStateReady();
    state->followedAgent = agent;
    // Agent and marker exclude each other; GmCamSetMarker clears the agent in the same way.
    state->markerId = 0;
    GmCamRebuildController();
}

void GmCamSetMarker(uint32_t marker)
{
    GmCamState* state = GmCamStateReady();
    state->followedAgent = 0;
    state->markerId = marker;
    GmCamRebuildController();
}

void GmCamSetFocusAgent(uint32_t agent)
{
    GmCamState* state = GmCamStateReady();
    // Naming the present focus agent again works as a toggle: with focus 7, a second call with 7
    // sets it to 0.
    if (!agent || agent == state->followedAgent || agent == state->focusAgent) {
        if (!state->focusAgent)
            return;
        state->focusAgent = 0;
    } else {
        state->focusAgent = agent;
    }
    // The controllers copy the focus agent when they are constructed, so a change needs a new one.
    GmCamRebuildController();
}

uint32_t GmCamGetFocusAgent()
{
    return GmCamStateReady()->focusAgent;
}

void GmCamOnAgentRemoved(uint32_t agent)
{
    GmCamState* state = GmCamStateReady();
    if (!agent || agent != state->followedAgent)
        return;
    state->followedAgent = 0;
    // A cinematic runs without the agent. A rebuild would find no valid agent and put the follow
    // camera in its place.
    if (state->kind != GMCAM_KIND_CINEMATIC)
        GmCamRebuildController();
}

void GmCamSetLookBack(bool on)
{
    GmCamState* state = GmCamStateReady();
    if (on && state->modes[GMCAM_MODE_FLY])
        return;
    state->lookBack = on ? 1 : 0;
}

bool GmCamGetLookBack()
{
    return GmCamStateReady()->lookBack != 0;
}

void GmCamOnActionDown(const GmCamPress* press)
{
    ASSERT_MSG(press, "press");
    GmCamState* state = GmCamStateReady();
    // The mode changes first, so that the press goes to the controller it brings in.
    if (GmCamIsPairAction(press->actionId))
        GmCamSetMode(GMCAM_MODE_PAIR, 1);
    state->heldActions.push_back({press->key, press->actionId, press->param1, press->key});
    if (state->controller)
        state->controller->OnActionDown(press->actionId);
}

void GmCamOnActionUp(uint32_t key)
{
    GmCamState* state = GmCamStateReady();
    auto it = std::find_if(state->heldActions.begin(), state->heldActions.end(),
                           [key](const GmCamHeldAction& held) { return held.key == key; });
    if (it == state->heldActions.end())
        return;
    // Copied because the erase below invalidates the iterator.
    const uint32_t actionId = it->actionId;
    if (state->controller)
        state->controller->OnActionUp(actionId);
    // Erased before the mode changes: leaving pair mode can rebuild the controller and replay the
    // held actions, which must no longer include this one.
    state->heldActions.erase(it);
    if (GmCamIsPairAction(actionId))
        GmCamSetMode(GMCAM_MODE_PAIR, 0);
}

void GmCamOnMouseMove(uint32_t buttons, const float delta[2])
{
    GmCamState* state = GmCamStateReady();
    float d[2] = {delta[0], delta[1]};
    if (state->rig.flags & GMCAM_RIG_INVERT_Y)
        d[1] = -d[1];
    if (state->controller)
        state->controller->OnMouseMove(&state->rig, buttons, d);
    // Marks the latest camera input. GmCamIsWalking and the director's weighting compare this
    // timer to let the player's own view stand for a while.
    state->rig.cameraInputTimer = 0.0f;
}

void GmCamZoom(int steps)
{
    GmCamState* state = GmCamStateReady();
    if (state->controller)
        state->controller->OnWheel(&state->rig, steps);
    state->rig.cameraInputTimer = 0.0f;
}

void GmCamSetStickRate(const float rate[2])
{
    GmCamState* state = GmCamStateReady();
    state->stickRate[0] = rate[0];
    // Inverted when the rate is stored, so a later GmCamSetInvertY takes effect for the stick with
    // the next call here.
    state->stickRate[1] = (state->rig.flags & GMCAM_RIG_INVERT_Y) ? -rate[1] : rate[1];
}

void GmCamOnKeyDown(uint32_t key, bool* handled)
{
    GmCamState* state = GmCamStateReady();
    for (const auto& row : s_gmCamFlyKeys) {
        if (row.key != key)
            continue;
        if (key == 7)
            s_gmCamFlySpeedScale *= GMCAMST_FLY_SCALE_STEP;
        else if (key == 8)
            s_gmCamFlySpeedScale /= GMCAMST_FLY_SCALE_STEP;
        else
            state->flyKeys = (state->flyKeys | row.bit) & ~row.opposite;
        // Key 0 sets its bit but is not reported as handled. The flag is only ever raised here,
        // and the pointer may be null.
        if (key != 0 && handled)
            *handled = true;
        return;
    }
}

void GmCamOnKeyUp(uint32_t key, bool* handled)
{
    GmCamState* state = GmCamStateReady();
    for (const auto& row : s_gmCamFlyKeys) {
        if (row.key != key)
            continue;
        // Clears the key's own bit without bringing back the opposite one: press 87, then 83,
        // release 83, and no movement bit of the pair is left.
        state->flyKeys &= ~row.bit;
        if (key != 0 && handled)
            *handled = true;
        return;
    }
}

void GmCamRegisterKeys(uint32_t frameId)
{
    for (uint32_t key : s_gmCamHotkeys)
        FrameRegisterHotkey(frameId, key, 4);
}

void GmCamSetFreeLook(bool on)
{
    GmCamRig& rig = GmCamStateReady()->rig;
    rig.flags = on ? (rig.flags | GMCAM_RIG_FREE_LOOK) : (rig.flags & ~GMCAM_RIG_FREE_LOOK);
}

bool GmCamIsFreeLook()
{
    return (GmCamStateReady()->rig.flags & GMCAM_RIG_FREE_LOOK) != 0;
}

void GmCamSetInvertY(bool on)
{
    GmCamRig& rig = GmCamStateReady()->rig;
    rig.flags = on ? (rig.flags | GMCAM_RIG_INVERT_Y) : (rig.flags & ~GMCAM_RIG_INVERT_Y);
}

void GmCamMarkWalk()
{
    // GmCamIsWalking asks for a walk timer below both the camera input and the select timer, so
    // this makes walking the most recent event.
    GmCamStateReady()->rig.walkTimer = 0.0f;
}

void GmCamMarkSelect()
{
    GmCamStateReady()->rig.selectTimer = 0.0f;
}

void GmCamMarkClick()
{
    GmCamStateReady()->rig.clickTimer = 0.0f;
}

void GmCamSetFov(float degrees)
{
    GmSetCameraFov(degrees);
}

void GmCamSetRotationSpeed(float speed)
{
    GmSetCameraRotationSpeed(speed);
}

void GmCamShake(float magnitude, float period, float seconds)
{
    GmCamState* state = GmCamStateReady();
    state->shakePhase = 0.0f;
    state->shakeMagnitude = magnitude;
    state->keyPeriod = period;
    for (CVec3& key : state->shakeKeys)
        key = {0.0f, 0.0f, 0.0f};
    // Three draws fill all three slots, so the shake starts between random points. The magnitude
    // has to be stored before this, as each draw reads it.
    for (unsigned i = 0; i < 3; ++i)
        GmCamShakeNextPoint(state);
    state->jitterMagnitude = 0.0f;
    state->shakeTime = seconds;
    state->shakePeriod = period;
}

void GmCamJitter(float magnitude, float seconds)
{
    GmCamState* state = GmCamStateReady();
    state->jitterMagnitude = magnitude;
    state->shakeTime = seconds;
}
