// The character doll.
#include "game/ui/game/appearance/gmdoll.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlvec.h"
#include "engine/event/evtinput.h"
#include "engine/gr/grgeom.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/composite.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/uicharmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Draws one character or model as a figure inside a UI frame, with its own camera and lights.
// GmDollProc receives the messages: control messages change the look, equipment or wanted view
// held in CGmDoll, and mouse messages turn and zoom the figure. GmDollRender then steps the
// smoothed values towards their targets, aims the camera and draws. Models load in the background,
// so a view requested early is parked and replayed on the first frame that finds the model loaded.
// Equipment is remembered apart from the composite, so that it can be put on again whenever the
// composite is rebuilt.
const float GMDOLL_SMOOTH = 0.25f;
const float GMDOLL_ZOOM_SMOOTH = 0.5f;
const float GMDOLL_MIN_FOV = 0.17453294f; // 10 degrees
const float GMDOLL_DISTANCE = 110.0f;
// Together with the rise below this keeps the unzoomed eye as far away as the zoomed one: 110 *
// 0.99254614 is about 109.18 across and 13.41 up, and the root of the summed squares is 110 again.
const float GMDOLL_NEAR_FACTOR = 0.99254614f;
const float GMDOLL_NEAR_RISE = 13.405627f;
const float GMDOLL_FAR = 250.0f;
const float GMDOLL_SCALED_HEIGHT = 72.0f;
const float GMDOLL_BODY_Z_SCALED = -34.0f;
const float GMDOLL_BODY_Z = -40.12f;
// Radians per unit of mouse movement: 100 units turn the figure by 0.2.
const float GMDOLL_TURN_RATE = 0.002f;
// GmDollZoom doubles the result, so 100 units change the zoom by 0.2 of its range from 0 to 1.
const float GMDOLL_ZOOM_RATE = 0.001f;
// Infinity can't be a real field of view, so GmDollFrameView recognises the marker with isinf.
const float GMDOLL_AUTO = std::numeric_limits<float>::infinity();
const uint32_t GMDOLL_MOUSE_TURN = FRAME_MOUSE_LEFT | FRAME_MOUSE_RIGHT | FRAME_MOUSE_HOVER;
const uint32_t GMDOLL_MOUSE_PLAIN = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
const uint32_t GMDOLL_MOUSE_VIEW_EXTRA = FRAME_MOUSE_MIDDLE | FRAME_MOUSE_WHEEL;
const uint32_t GMDOLL_MOUSE_ALL = 0xff;
const uint32_t GMDOLL_CURSOR_ART = 122693;
const uint32_t GMDOLL_PART_LIMIT = 3803;
// The player composite's creation flags: model flag 0x10 and links that
// wait for their model, with style 0x10000 also the alternate skeleton.
const uint32_t GMDOLL_KIND_PLAYER = COMPOSITE_CREATE_MODEL_FLAG | COMPOSITE_CREATE_WAIT_LINKS;
const uint32_t GMDOLL_KIND_PLAYER7 = GMDOLL_KIND_PLAYER | COMPOSITE_CREATE_ALT_SKELETON;
const uint32_t GMDOLL_CLEAR_DEPTH = 2; // the depth buffer within the doll's viewport
const uint32_t GMDOLL_CLEAR_COLOR = 1; // with DOLL_STYLE_CLEAR, the colour too
const uint32_t GMDOLL_BLACK = 0xff000000;

// How one view is framed: a keyed point on the model, a vertical shift and a field of view. Up is
// -z, so a positive offset lifts the point aimed at and a negative extraHeight raises the zoomed
// eye.
struct GmDollViewRow
{
    uint32_t key;
    float offset;
    float fov; // GMDOLL_AUTO: computed from the model
    float extraHeight;
    bool face;
};

// The view kind is the index into this table, so the order of the rows must match the kinds. The
// row with face set also turns the figure, by the direction stored at its key.
const GmDollViewRow s_dollViews[GM_DOLL_VIEW_KINDS] = {
    {0x8ebf, 8.7f, 0.22f, 0, false},      {0x8ebf, -13.5f, 0.51f, 0, true},
    {0x9a20, -9.5f, 0.53f, 0, false},     {0x9a20, 0.1f, GMDOLL_AUTO, 0, false},
    {0x9a20, 0.0f, 0.09f, 0, false},      {0x9a20, 0.1f, 0.18f, -27.7f, false},
    {0x2483cc, 34.0f, 0.9076f, 0, false}, {0x5f19ea9b, 3.7f, 0.42f, 0, false},
    {0x932b878, 3.7f, 0.42f, 0, false},   {0x8ebf, 0.0f, 0.33f, 0, false},
    {0x8ebf, -20.0f, 0.5f, 0, false},     {0x9a20, 0.0f, 0.22f, 0, false},
    {0x932a411, 12.0f, 0.4f, 0, false},   {0x932b878, 0.0f, 0.25f, 0, false},
};

// One directional light. Turn and tilt are radians measured from the camera's view direction, so a
// row with both at 0 shines straight along the view.
struct GmDollLightRow
{
    uint32_t color;
    float intensity;
    uint32_t second;
    float secondIntensity;
    float turn, tilt;
};
const GmDollLightRow s_dollLights[2] = {
    {0xffd1a486, 0.347f, 0xff626270, 1.0f, 0.2539f, 0.5077f},
    {0xff7dcdff, 0.3232f, 0, 0, 0, 0},
};
// Scales the primary intensity alone, both at creation and on each frame: 0.347 becomes 0.5205.
// The secondary intensity is used as the table gives it.
const float GMDOLL_LIGHT_GAIN = 1.5f;

// The turning background: a colour that follows its target through a
// critically damped spring, and an angle that turns slowly.
struct GmDollBackground
{
    // Must not be 0, because GmDollStepBackground divides by it.
    float smoothTime = GMDOLL_SMOOTH;
    // Red, green, blue and alpha as floats from 0 to 255, the order in which
    // GM_DOLL_MSG_BACK_COLOR fills the wanted colour.
    float color[4] = {0, 0, 0, 255};
    float wanted[4] = {0, 0, 0, 255};
    float velocity[4] = {};
    float angle = 0;
    float brightness = 1;
};

// What GmDollFrameView works out from a table row and the loaded model. Its contents are valid
// only when that function returned true.
struct GmDollFraming
{
    CVec3 point;
    float fov;
    bool facing;
    float facingYaw;
    float extraHeight;
};

// The state of one doll. It owns the composites, the model, the lights and their zone, the
// background and the override copy, and OnDestroy gives them up. The smoothed members hold a value
// and a target: requests move the target, and rendering lets the value follow.
class CGmDoll : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnRender(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnSize(void* msg) override;

    // Meaningful only while m_hasAppearance is set; otherwise a default appearance is encoded when
    // one is needed.
    uint32_t m_appearance = 0;
    bool m_hasAppearance = false;
    GmDollBackground* m_background = nullptr;
    CSmoothValue3 m_target = {GMDOLL_SMOOTH, {0, 0, -34}, {0, 0, -34}, {}};
    HComposite m_compositeBasic = nullptr; // the player composite itself when there is one
    // 0 stands for no mask, which shows the whole body.
    uint32_t m_partMask = 0;
    // Null while the doll shows a model handed to it; m_compositeBasic then holds that model's
    // composite alone.
    HComposite m_compositePlayer = nullptr;
    float m_sizeA = 0, m_sizeB = 0;
    CSmoothValue m_fov = {GMDOLL_SMOOTH, GM_DOLL_FOV, GM_DOLL_FOV, 0};
    // Kept even while there is no composite, so that GmDollApplyEquipment can dress the next one.
    uint32_t m_items[ITEM_EQUIP_SLOTS] = {};
    uint32_t m_dyes[ITEM_EQUIP_SLOTS] = {};
    HGrLight m_lights[2] = {};
    HGrLightZone m_lightZone = nullptr;
    HModel m_model = nullptr;
    // Set by the first render that finds the model loaded, and cleared whenever the model is
    // released or replaced. Until then GmDollSetView parks requests.
    bool m_modelReady = false;
    const char* m_pin = nullptr; // the label of the "Figure shown" line
    bool m_rotateEnabled = true;
    CSmoothValue m_zoom = {GMDOLL_ZOOM_SMOOTH, 0, 0, 0};
    uint32_t m_viewKind = GM_DOLL_VIEW_NONE;
    TArray<HGrModel> m_modelList{16};
    CSmoothValue m_yaw = {GMDOLL_SMOOTH, std::numbers::pi_v<float> / 2,
                          std::numbers::pi_v<float> / 2, 0};
    // Time left during which the model's animation stands still; turning and zooming go on.
    float m_pauseSeconds = 0;
    GmDollOverride* m_override = nullptr;
    // Passed with the cape when there is an override, and used by itself as the team colour when
    // there is none.
    uint32_t m_overrideValue = 0;
    uint32_t m_flags = 0;
    float m_extraHeight = 0;
    // The view named by the last GM_DOLL_MSG_ROTATE. It decides which mouse input the frame takes
    // and doesn't change the view shown, which is m_viewKind.
    uint32_t m_requestedKind = GM_DOLL_VIEW_NONE;
    uint32_t m_pendingKind = GM_DOLL_VIEW_NONE;
    bool m_pendingImmediate = false;
    // The same view was asked for twice before the model loaded: the second
    // request zooms in, as it does on a loaded model.
    bool m_pendingZoomIn = false;
    // Changes two things: the composite is rebuilt without cape or team colour, and a view request
    // is framed with the narrowest field of view.
    bool m_flat = false;
    bool m_plain = false; // shows a model handed to it, not a player composite
    uint8_t m_alpha = 255;
};

bool GmDollHasStyle(const CGmDoll& doll, uint32_t style)
{
    return FrameTestStyles(doll.m_frameId, style) != 0;
}

// The point the camera aims at when not zoomed. Scaled figures are brought to a height of 72, so
// they use a fixed aim of their own.
CVec3 GmDollBodyTarget(const CGmDoll& doll)
{
    return {0, 0, GmDollHasStyle(doll, DOLL_STYLE_SCALED) ? GMDOLL_BODY_Z_SCALED : GMDOLL_BODY_Z};
}

// Splits the word from its lowest byte up: 0xffd1a486 gives 0x86, 0xa4, 0xd1, 0xff.
void GmDollColorToGr(uint32_t argb, uint8_t out[4])
{
    // The graphics layer's colours are blue, green, red, alpha.
    out[0] = uint8_t(argb);
    out[1] = uint8_t(argb >> 8);
    out[2] = uint8_t(argb >> 16);
    out[3] = uint8_t(argb >> 24);
}

// Brings an angle into the range from -pi to pi by whole turns; 4.0 becomes about -2.283.
float GmDollWrap(float angle)
{
    while (angle > std::numbers::pi_v<float>)
        angle -= 2 * std::numbers::pi_v<float>;
    while (angle < -std::numbers::pi_v<float>)
        angle += 2 * std::numbers::pi_v<float>;
    return angle;
}

// ---------------------------------------------------------------------------
// Composite and equipment

float GmDollModelHeight(HModel model)
{
    // The difference is taken without its sign, since up is -z and the top may have the smaller
    // coordinate. GmDollFrameView multiplies the result by the model's scale itself.
    float radius = 0, low = 0, high = 0;
    ModelGetBoundingCylinder(model, 0, &radius, &low, &high);
    return std::fabs(high - low);
}

// Drops the model and its composites but keeps items, dyes, appearance and view, so a new
// composite can be given the same state. GmDollBuildComposite asserts that this has happened.
void GmDollReleaseModel(CGmDoll* doll)
{
    UiCtlRelease(&doll->m_model);
    doll->m_modelReady = false;
    // For a player both members hold the same handle, so it is closed once, through
    // m_compositePlayer.
    if (doll->m_compositeBasic != doll->m_compositePlayer && doll->m_compositeBasic)
        CompositeClose(doll->m_compositeBasic);
    if (doll->m_compositePlayer)
        CompositeClose(doll->m_compositePlayer);
    doll->m_compositeBasic = nullptr;
    doll->m_compositePlayer = nullptr;
}

// Remembers one slot and passes the whole set to the composite, naming the slot that changed. With
// `all` the stance variant is requested as well. The hide flags are read from m_flags on every
// call, so repeating a slot's own item is enough to apply a changed flag.
void GmDollSetEquipment(CGmDoll* doll, unsigned slot, uint32_t item, uint32_t dye, bool all)
{
    // On such a doll the stored items never change, and nothing is passed to the composite from
    // here.
    if (GmDollHasStyle(*doll, DOLL_STYLE_FIXED_EQUIP))
        return;
    ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    doll->m_items[slot] = item;
    doll->m_dyes[slot] = dye;
    // Without a composite the item is only remembered; GmDollApplyEquipment puts it on once one is
    // built.
    if (!doll->m_compositeBasic)
        return;
    ASSERT_MSG(doll->m_model, "m_model");
    // A copy is filtered, so armour left out for a plain model stays in m_items and returns with
    // the next player composite.
    uint32_t items[ITEM_EQUIP_SLOTS];
    for (unsigned s = 0; s < ITEM_EQUIP_SLOTS; ++s) {
        // A plain model carries weapons only.
        const bool kept = doll->m_compositePlayer || GmItemEquipMaskIsWeapon(1u << s);
        items[s] = kept ? doll->m_items[s] : 0;
    }
    uint32_t flags = all ? UI_CHARMODEL_STANCE_VARIANT : 0;
    if (doll->m_flags & GM_DOLL_FLAG_HIDE_SLOT4)
        flags |= UI_CHARMODEL_HIDE_SLOT4;
    if (doll->m_flags & GM_DOLL_FLAG_HIDE_SLOT7)
        flags |= UI_CHARMODEL_HIDE_SLOT7;
    if (doll->m_flags & GM_DOLL_FLAG_HIDE_SLOT8)
        flags |= UI_CHARMODEL_HIDE_SLOT8;
    UiCharModelSetEquipment(doll->m_compositeBasic, doll->m_model, items, doll->m_dyes, slot,
                            flags);
}

// Dresses a new composite from the remembered items. The slots go first, then the scale is set,
// and slot 0 is sent once more with the stance variant.
void GmDollApplyEquipment(CGmDoll* doll)
{
    for (unsigned s = 0; s < ITEM_EQUIP_SLOTS; ++s) {
        // An item may have gone since it was stored; its slot is emptied before anything reaches
        // the composite.
        if (doll->m_items[s] && !ItemCliValidate(doll->m_items[s]))
            doll->m_items[s] = 0;
    }
    for (unsigned s = 0; s < ITEM_EQUIP_SLOTS; ++s)
        GmDollSetEquipment(doll, s, doll->m_items[s], doll->m_dyes[s], false);
    if (doll->m_model && GmDollHasStyle(*doll, DOLL_STYLE_SCALED)) {
        const float height = GmDollModelHeight(doll->m_model);
        // A model 80 high gets the scale 0.9. A height of 0 would divide by zero, so the scale is
        // then left alone.
        if (height > 0)
            ModelSetScale(doll->m_model, GMDOLL_SCALED_HEIGHT / height);
    }
    GmDollSetEquipment(doll, 0, doll->m_items[0], doll->m_dyes[0], true);
}

// Applies the cape, team colour or plain rebuild, whichever comes first in this order: a flat
// figure takes neither, an override wins over the bare team colour, and with neither set the
// composite is just rebuilt. Callers check that a player composite exists.
void GmDollRefreshComposite(CGmDoll* doll)
{
    ASSERT_MSG(doll->m_compositePlayer, "m_compositePlayer");
    if (doll->m_flat)
        CompositeRebuild(doll->m_compositePlayer);
    else if (doll->m_override)
        CompositeSetGuildData(doll->m_compositePlayer, &doll->m_override->cape,
                              doll->m_overrideValue);
    else if (doll->m_overrideValue)
        CompositeSetTeamColor(doll->m_compositePlayer, doll->m_overrideValue);
    else
        CompositeRebuild(doll->m_compositePlayer);
}

// Builds the player composite from the stored state. The old one must have been released, or the
// asserts fire.
void GmDollBuildComposite(CGmDoll* doll)
{
    ASSERT_MSG(!doll->m_compositeBasic, "!m_compositeBasic");
    ASSERT_MSG(!doll->m_compositePlayer, "!m_compositePlayer");
    ASSERT_MSG(!doll->m_model, "!m_model");
    // Without an appearance the figure still needs a body, so one with only field 3 set, to 1,
    // stands in.
    const uint32_t appearance =
        doll->m_hasAppearance ? doll->m_appearance : CharCliAppearanceEncode(3, 1);
    const uint32_t kind =
        GmDollHasStyle(*doll, DOLL_STYLE_KIND7) ? GMDOLL_KIND_PLAYER7 : GMDOLL_KIND_PLAYER;
    const unsigned resolution =
        GmDollHasStyle(*doll, DOLL_STYLE_COMPOSITE) ? COMPOSITE_RES_HALF : COMPOSITE_RES_FULL;
    const float origin[3] = {0, 0, 0};
    doll->m_compositePlayer =
        CompositePlayerCreate(kind, resolution, appearance, origin, &doll->m_model, nullptr);
    doll->m_modelReady = false;
    GmDollRefreshComposite(doll);
    // A mask of 0 isn't sent, because a new composite already shows its whole body.
    if (doll->m_partMask)
        CompositeSetPartMask(doll->m_compositePlayer, doll->m_partMask);
    // Must be set before the equipment is applied: GmDollSetEquipment returns early while
    // m_compositeBasic is null.
    doll->m_compositeBasic = doll->m_compositePlayer;
    GmDollApplyEquipment(doll);
}

// A copy of the model handed over, as a composite that weapons hang on.
void GmDollShowModel(CGmDoll* doll, HModel source)
{
    // The source is reached only through its file name, from which a separate composite is
    // created. m_compositePlayer stays null, and that is what limits the equipment to weapons.
    char16_t name[64] = {};
    ModelGetFileName(source, 64, name);
    const float origin[3] = {0, 0, 0};
    doll->m_compositeBasic =
        CompositeMonsterCreate(FileIdFromName(name), 0, origin, &doll->m_model, nullptr);
    doll->m_modelReady = false;
    GmDollApplyEquipment(doll);
}

// Shows a given model, or leaves it again when the record or its model is null.
void GmDollSetModel(CGmDoll* doll, const GmDollModel* rec, bool flat)
{
    // Read before the release, which clears the member. Leaving a plain model finds no player
    // composite, so the doll then stays empty until an appearance message builds one.
    const bool hadPlayer = doll->m_compositePlayer != nullptr;
    GmDollReleaseModel(doll);
    if (rec && rec->model) {
        doll->m_plain = true;
        doll->m_flat = flat;
        GmDollShowModel(doll, rec->model);
        return;
    }
    doll->m_plain = false;
    doll->m_flat = false;
    if (hadPlayer)
        GmDollBuildComposite(doll);
}

// Changes the look in place where the composite allows it and rebuilds otherwise. A null
// appearance selects the default one.
void GmDollSetAppearance(CGmDoll* doll, const uint32_t* appearance)
{
    // A plain model has no appearance, and the request isn't remembered for later.
    if (doll->m_plain)
        return;
    const uint32_t old = doll->m_appearance;
    doll->m_hasAppearance = appearance != nullptr;
    doll->m_appearance = appearance ? *appearance : 0;
    if (!doll->m_compositePlayer) {
        GmDollReleaseModel(doll);
        GmDollBuildComposite(doll);
        return;
    }
    const uint32_t wanted =
        doll->m_hasAppearance ? doll->m_appearance : CharCliAppearanceEncode(3, 1);
    // A refusal means the present composite can't take this look, so a new one is built and
    // dressed from the stored items.
    if (!CompositeSetAppearance(doll->m_compositePlayer, wanted, nullptr)) {
        GmDollReleaseModel(doll);
        GmDollBuildComposite(doll);
        return;
    }
    // The profession and sex stay: the same body with other parts.
    const uint32_t mask = CharCliAppearanceEncode(3, ~0u) | CharCliAppearanceEncode(5, ~0u);
    // The exclusive or leaves the bits that differ, and the mask keeps fields 3 and 5. If none of
    // those changed and the model is loaded, the stance is set again and the camera's aim goes
    // straight to its target.
    if (((old ^ wanted) & mask) == 0 && doll->m_model && ModelIsLoaded(doll->m_model)) {
        UiCharModelSetStance(doll->m_model, doll->m_items[0], false);
        for (unsigned i = 0; i < 3; ++i)
            doll->m_target.value[i] = doll->m_target.target[i];
    }
}

// ---------------------------------------------------------------------------
// Views

bool GmDollFrameView(const CGmDoll& doll, uint32_t kind, GmDollFraming* out)
{
    if (!doll.m_model || !ModelIsLoaded(doll.m_model) || kind >= GM_DOLL_VIEW_KINDS)
        return false;
    const GmDollViewRow& row = s_dollViews[kind];
    TArray<float> positions, directions;
    ModelGetKeyedTransforms(doll.m_model, row.key, &positions, &directions);
    // Used when the model has no transform under this key: its origin, and a direction along +y.
    CVec3 point = {0, 0, 0}, direction = {0, 1, 0};
    if (positions.Count() >= 3)
        point = {positions[0], positions[1], positions[2]};
    if (directions.Count() >= 3)
        direction = {directions[0], directions[1], directions[2]};
    point.z -= row.offset;
    out->point = point;
    out->fov = row.fov;
    if (std::isinf(row.fov)) {
        // The distance from the point to the top of the model (up is -z).
        const float scale = ModelGetScale(doll.m_model);
        // For a scaled height of 72 and a point at z = -40, d is 0.7 * 32 = 22.4, and the field of
        // view 2 * atan(22.4 / 110) is about 0.40. A point close to the top would give almost
        // nothing, hence the lower limit of 10 degrees.
        const float d = 0.7f * std::fabs(-GmDollModelHeight(doll.m_model) * scale - point.z);
        out->fov = std::max(2 * std::atan(d / GMDOLL_DISTANCE), GMDOLL_MIN_FOV);
    }
    out->facing = row.face;
    out->facingYaw = doll.m_yaw.target;
    if (row.face) {
        const float toward = std::atan2(direction.y, direction.x);
        // Adding the wrapped difference turns the shorter way: from a yaw of 3.0 towards -3.0 the
        // target becomes about 3.283, not a swing back through 0.
        out->facingYaw = doll.m_yaw.target + GmDollWrap(toward - doll.m_yaw.target);
    }
    out->extraHeight = row.extraHeight;
    return true;
}

// The wanted field of view and target for the view at the current zoom.
void GmDollAimView(CGmDoll* doll, const GmDollFraming& framing)
{
    // The current zoom, not its target, blends between whole body (0) and view point (1). The aim
    // therefore has to be computed again on each frame while the zoom moves.
    const float zoom = doll->m_zoom.value;
    doll->m_fov.target = GM_DOLL_FOV + (framing.fov - GM_DOLL_FOV) * zoom;
    CVec3 target;
    VecLerp(&target, GmDollBodyTarget(*doll), framing.point, zoom);
    doll->m_target.target[0] = target.x;
    doll->m_target.target[1] = target.y;
    doll->m_target.target[2] = target.z;
    doll->m_extraHeight = framing.extraHeight;
}

// Ends the smoothing at once by putting the values on their targets, so the targets must be final
// before this is called.
void GmDollJump(CGmDoll* doll)
{
    doll->m_fov.value = doll->m_fov.target;
    doll->m_zoom.value = doll->m_zoom.target;
    doll->m_yaw.value = doll->m_yaw.target;
    for (unsigned i = 0; i < 3; ++i)
        doll->m_target.value[i] = doll->m_target.target[i];
}

// Handles a view request. Asking for a view selects it unzoomed, and asking for the same one again
// zooms in. GM_DOLL_VIEW_BODY steps back out of another view without leaving it, and
// GM_DOLL_VIEW_NONE returns to the plain figure.
void GmDollSetView(CGmDoll* doll, uint32_t kind, bool immediate)
{
    // GM_DOLL_VIEW_NONE is the highest kind accepted; larger values are ignored.
    if (kind > GM_DOLL_VIEW_NONE)
        return;
    if (!doll->m_modelReady) {
        // Compared before m_pendingKind is overwritten, or each request would look like a repeat.
        doll->m_pendingZoomIn = kind == doll->m_pendingKind && kind != GM_DOLL_VIEW_NONE;
        doll->m_pendingKind = kind;
        doll->m_pendingImmediate = immediate;
        return;
    }
    GmDollFraming framing;
    // `framing` is filled only when this is true, so the uses below test it first.
    const bool framed = GmDollFrameView(*doll, kind, &framing);
    if (framed && doll->m_flat)
        framing.fov = GMDOLL_MIN_FOV;
    if (kind == GM_DOLL_VIEW_NONE) {
        doll->m_viewKind = kind;
        doll->m_zoom.target = 0;
        doll->m_fov.target = GM_DOLL_FOV;
        const CVec3 body = GmDollBodyTarget(*doll);
        doll->m_target.target[0] = body.x;
        doll->m_target.target[1] = body.y;
        doll->m_target.target[2] = body.z;
        doll->m_extraHeight = 0;
    } else if (kind == doll->m_viewKind) {
        // Second request for the view already chosen: now zoom in.
        doll->m_zoom.target = 1;
    } else if (kind != GM_DOLL_VIEW_BODY || doll->m_viewKind == GM_DOLL_VIEW_NONE) {
        // The zoom starts from 0, so a newly chosen view first shows the whole body, already
        // turned if its row asks for facing.
        doll->m_viewKind = kind;
        doll->m_zoom.target = 0;
        if (framed && framing.facing)
            doll->m_yaw.target = framing.facingYaw;
    } else if (doll->m_zoom.target > 0.9f) {
        // Reached by a body request during another view. m_viewKind stays, so asking for that view
        // again zooms straight back in.
        doll->m_zoom.target = 0;
    }
    // An immediate request aims at the zoom it jumps to.
    if (immediate)
        doll->m_zoom.value = doll->m_zoom.target;
    // Not done when a body request left another view in place, because `framing` then belongs to
    // the body view and not to m_viewKind.
    if (framed && doll->m_viewKind == kind)
        GmDollAimView(doll, framing);
    // Comes last, since GmDollAimView has just moved the targets being jumped to.
    if (immediate)
        GmDollJump(doll);
}

void GmDollZoom(CGmDoll* doll, float delta)
{
    // From a zoom of 0.9, a delta of 0.12 would give 1.14 and is held at 1.
    const float zoom = std::clamp(doll->m_zoom.value + 2 * delta, 0.0f, 1.0f);
    // Setting the value along with the target makes the zoom follow the hand directly instead of
    // trailing behind it.
    doll->m_zoom.value = doll->m_zoom.target = zoom;
    GmDollFraming framing;
    if (doll->m_viewKind == GM_DOLL_VIEW_NONE ||
        !GmDollFrameView(*doll, doll->m_viewKind, &framing))
        return;
    GmDollAimView(doll, framing);
    // The aim follows the input directly for the same reason; otherwise it would lag behind the
    // zoom it was computed from.
    doll->m_fov.value = doll->m_fov.target;
    for (unsigned i = 0; i < 3; ++i)
        doll->m_target.value[i] = doll->m_target.target[i];
}

// Chooses the mouse input from the rotate and view settings, so it must run again after either
// changes. The right button is taken only by a doll that turns, the middle button and wheel only
// when a view was named.
void GmDollSetMouse(CGmDoll* doll)
{
    uint32_t flags = doll->m_rotateEnabled ? GMDOLL_MOUSE_TURN : GMDOLL_MOUSE_PLAIN;
    if (doll->m_requestedKind != GM_DOLL_VIEW_NONE)
        flags |= GMDOLL_MOUSE_VIEW_EXTRA;
    // The last argument is the rest of the 0xff range, so input chosen earlier and no longer
    // wanted is dropped.
    FrameSetMouseFlags(doll->m_frameId, flags, GMDOLL_MOUSE_ALL & ~flags);
}

// ---------------------------------------------------------------------------
// Drawing

void GmDollStepBackground(GmDollBackground* back, float elapsed)
{
    // Critically damped spring on the four channels.
    const float omega = 2 / back->smoothTime;
    const float x = omega * elapsed;
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    for (unsigned i = 0; i < 4; ++i) {
        const float change = back->color[i] - back->wanted[i];
        // Uses the velocity from before this step, so it has to be computed ahead of the next
        // line.
        const float temp = (back->velocity[i] + omega * change) * elapsed;
        back->velocity[i] = (back->velocity[i] - omega * temp) * k;
        back->color[i] = back->wanted[i] + (change + temp) * k;
    }
    // Advances by 0.1 per second; the remainder keeps the number from growing until small steps
    // are lost in float precision.
    back->angle = std::fmod(back->angle + elapsed / 10, 4096.0f);
}

// Sets the lights relative to the camera, so that the figure is lit from the same side of the
// picture however it is turned. `view` is the normalised direction from the eye to the target.
void GmDollLight(CGmDoll* doll, const CVec3& view)
{
    const CVec3 down = {0, 0, -1};
    for (unsigned i = 0; i < 2; ++i) {
        const GmDollLightRow& row = s_dollLights[i];
        HGrLight light = doll->m_lights[i];
        if (!light)
            continue;
        const float brightness = 1.0f;
        uint8_t color[4], second[4];
        GmDollColorToGr(row.color, color);
        GmDollColorToGr(row.second, second);
        GrLightSetColor(light, color, row.intensity * GMDOLL_LIGHT_GAIN * brightness);
        GrLightSetSecondaryColor(light, second, row.secondIntensity * brightness);
        CVec3 dir;
        // First turned about the vertical, then tilted about a horizontal axis across the turned
        // direction, so the order matters.
        VecRotateAxis(&dir, view, down, row.turn);
        CVec3 axis = {-dir.y, dir.x, 0}; // horizontal, across the direction
        const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
        // A vertical direction has no horizontal axis across it; the length is then 0 and the tilt
        // is left out.
        if (length > 0) {
            axis.x /= length;
            axis.y /= length;
            VecRotateAxis(&dir, dir, axis, row.tilt);
        }
        GrLightSetDirection(light, GrVec3{dir.x, dir.y, dir.z}, false);
    }
}

// Draws one frame: step the smoothed values, replay a parked view, aim the camera, advance the
// model and draw it within its own transforms and lights.
void GmDollRender(CGmDoll* doll, const FrameCacheLayerRec& rec)
{
    if (!doll->m_model)
        return;
    // Nothing is drawn until the model has loaded, and nothing moves: the
    // turns, the zoom and the background start from the frame the figure
    // shows, however long the load took.
    if (!ModelIsLoaded(doll->m_model))
        return; // a view request waits
    const float elapsed = rec.elapsed;
    SmoothCdStep(&doll->m_fov, elapsed);
    SmoothCdStep(&doll->m_yaw, elapsed);
    SmoothCdStep(&doll->m_zoom, elapsed);
    SmoothCdStep3(&doll->m_target, elapsed);
    if (doll->m_background)
        GmDollStepBackground(doll->m_background, elapsed);
    if (!doll->m_modelReady) {
        // Set before the parked view is replayed, or GmDollSetView would only park it again.
        doll->m_modelReady = true;
        if (doll->m_pin)
            LogMsg(0, "Figure shown: %s", doll->m_pin);
        if (doll->m_pendingKind != GM_DOLL_VIEW_NONE) {
            const uint32_t kind = doll->m_pendingKind;
            // Cleared before the replay; the local copy carries the request on.
            doll->m_pendingKind = GM_DOLL_VIEW_NONE;
            GmDollSetView(doll, kind, doll->m_pendingImmediate);
            // The first call has chosen the view, so repeating it counts as the second request and
            // zooms in.
            if (doll->m_pendingZoomIn)
                GmDollSetView(doll, kind, doll->m_pendingImmediate);
            doll->m_pendingZoomIn = false;
        }
    }
    // Repeated on each frame because the zoom moves and the keyed point can move with the model's
    // animation. The new targets are followed from the next step on.
    GmDollFraming framing;
    if (doll->m_viewKind != GM_DOLL_VIEW_NONE && GmDollFrameView(*doll, doll->m_viewKind, &framing))
        GmDollAimView(doll, framing);

    const float yaw = doll->m_yaw.value;
    // The camera's horizontal direction. The starting yaw of pi / 2 gives (0, -1, 0), which puts
    // the eye on the +y side of the figure.
    const CVec3 dir = {-std::cos(yaw), -std::sin(yaw), 0};
    const CVec3 target = {doll->m_target.value[0], doll->m_target.value[1],
                          doll->m_target.value[2]};
    // Two eye positions blended by the zoom: unzoomed, the eye stands a little above the target
    // and looks down on it; zoomed in, it is level with the target except for the view's extra
    // height.
    const CVec3 eyeA = {target.x - dir.x * GMDOLL_DISTANCE * GMDOLL_NEAR_FACTOR,
                        target.y - dir.y * GMDOLL_DISTANCE * GMDOLL_NEAR_FACTOR,
                        target.z - GMDOLL_NEAR_RISE};
    const CVec3 eyeB = {target.x - dir.x * GMDOLL_DISTANCE, target.y - dir.y * GMDOLL_DISTANCE,
                        target.z + doll->m_extraHeight};
    CVec3 eye;
    VecLerp(&eye, eyeA, eyeB, doll->m_zoom.value);
    CVec3 view = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    Vec3Normalize(&view, view);
    GmDollLight(doll, view);

    // While a pause runs the model advances by 0. The frame in which the pause runs out still
    // counts as paused: with 0.01 left and 0.016 elapsed, the animation resumes on the next frame.
    const float seconds = doll->m_pauseSeconds > 0 ? 0.0f : elapsed;
    doll->m_pauseSeconds = std::max(0.0f, doll->m_pauseSeconds - elapsed);
    // The list is reused between frames and ModelRender fills it again; without clearing, the last
    // frame's models would remain in it.
    doll->m_modelList.Clear();
    ModelRender(doll->m_model, seconds, &doll->m_modelList, 0);
    const unsigned count = doll->m_modelList.Count();
    // Applied on each frame, since the list has just been collected anew.
    for (unsigned i = 0; i < count; ++i)
        GrModelSetAlpha(doll->m_modelList[i], doll->m_alpha);

    // Saves the caller's transforms; the two pops at the end restore them. A return added in
    // between would leave the doll's camera in force for later drawing.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye.x, eye.y, eye.z},
                      GrVec3{target.x, target.y, target.z}, GrVec3{0, 0, -1});
    FrameSetPerspective(doll->m_frameId, doll->m_fov.value, GMDOLL_FAR, 0);
    GrModelsCaptureTransforms(count, doll->m_modelList.Ptr());
    GrModelSetLightZone(count, doll->m_modelList.Ptr(), doll->m_lightZone);
    // The doll stands in a window over whatever was drawn behind it, the
    // world included: the depth the world left there must not hide it. A
    // doll of DOLL_STYLE_CLEAR stands on opaque black as well.
    const uint32_t clear = GmDollHasStyle(*doll, DOLL_STYLE_CLEAR)
                               ? GMDOLL_CLEAR_DEPTH | GMDOLL_CLEAR_COLOR
                               : GMDOLL_CLEAR_DEPTH;
    GrDeviceClear(nullptr, clear, &GMDOLL_BLACK);
    // The lights are on only around this draw and are otherwise kept disabled, so that they don't
    // fall on other things.
    for (HGrLight light : doll->m_lights)
        if (light)
            GrLightEnable(light);
    GrDeviceRenderModels(nullptr, count, doll->m_modelList.Ptr(), 0);
    for (HGrLight light : doll->m_lights)
        if (light)
            GrLightDisable(light);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// ---------------------------------------------------------------------------
// Lifetime

void CGmDoll::OnCreate(void*)
{
    CGmDoll* doll = this;
    // The zone comes first because the lights are created in it.
    doll->m_lightZone = GrLightZoneCreate(0);
    for (unsigned i = 0; i < 2; ++i) {
        uint8_t color[4];
        GmDollColorToGr(s_dollLights[i].color, color);
        doll->m_lights[i] = GrLightZoneCreateLight(doll->m_lightZone, GR_LIGHT_DIRECTIONAL, color,
                                                   s_dollLights[i].intensity * GMDOLL_LIGHT_GAIN);
        // Lights start switched off; GmDollRender enables them for its own draw.
        if (doll->m_lights[i])
            GrLightDisable(doll->m_lights[i]);
    }
    // Exists only with the style, so other code tests the pointer before using it.
    if (FrameTestStyles(m_frameId, DOLL_STYLE_BACKGROUND))
        doll->m_background = MEM_NEW(GmDollBackground);
    FrameRegisterMessage(m_frameId, FRAME_MSG_CACHE_LAYER);
    GmDollSetMouse(doll);
}

// Gives up what the doll owns, the lights before the zone they were created in. The label in m_pin
// belongs to the caller and isn't freed.
void CGmDoll::OnDestroy()
{
    CGmDoll* doll = this;
    for (HGrLight& light : doll->m_lights)
        UiCtlRelease(&light);
    HandleCloseSafe(doll->m_lightZone);
    GmDollReleaseModel(doll);
    if (doll->m_background)
        MEM_DELETE(doll->m_background);
    if (doll->m_override)
        MEM_DELETE(doll->m_override);
    doll->m_modelList.Clear();
}

// Some messages carry a plain number in the `out` pointer, such as a slot or flag bits. For those
// it must not be followed.
uintptr_t GmDollOutValue(void* out)
{
    return uintptr_t(out);
}

// Carries out the control messages. `msg` is a record pointer for some and the value itself for
// others, so a sender has to follow the form its message expects.
void GmDollOnControl(CGmDoll* doll, uint32_t msgId, void* msg, void* out)
{
    switch (msgId) {
        case GM_DOLL_MSG_PAUSE:
            // In seconds; null ends a running pause.
            doll->m_pauseSeconds = msg ? *static_cast<const float*>(msg) : 0;
            break;
        case GM_DOLL_MSG_APPEARANCE:
            GmDollSetAppearance(doll, static_cast<const uint32_t*>(msg));
            break;
        case GM_DOLL_MSG_BACK_COLOR: {
            ASSERT_MSG(GmDollHasStyle(*doll, DOLL_STYLE_BACKGROUND),
                       "FrameTestStyles(m_frame, DOLL_STYLE_BACKGROUND)");
            const auto* color = static_cast<const GmDollColor*>(msg);
            if (!color || !doll->m_background)
                break;
            const float wanted[4] = {float(color->r), float(color->g), float(color->b),
                                     float(color->a)};
            for (unsigned i = 0; i < 4; ++i) {
                doll->m_background->wanted[i] = wanted[i];
                // A non-null `out` shows the colour at once; otherwise the spring leads up to it.
                if (out)
                    doll->m_background->color[i] = wanted[i];
            }
            break;
        }
        case GM_DOLL_MSG_PART_MASK:
            // A mask of 0 names no parts to keep: the whole body shows, as
            // on a composite built without a mask.
            doll->m_partMask = uint32_t(uintptr_t(msg));
            if (doll->m_compositePlayer)
                CompositeSetPartMask(doll->m_compositePlayer,
                                     doll->m_partMask ? doll->m_partMask : ~0u);
            break;
        case GM_DOLL_MSG_SET_MODEL:
        case GM_DOLL_MSG_SET_MODEL_FLAT:
            GmDollSetModel(doll, static_cast<const GmDollModel*>(msg),
                           msgId == GM_DOLL_MSG_SET_MODEL_FLAT);
            break;
        case GM_DOLL_MSG_EQUIP: {
            const auto* rec = static_cast<const GmDollEquip*>(msg);
            // The slot number travels in `out`, and an out-of-range one is dropped here, before
            // the assert in GmDollSetEquipment.
            const uintptr_t slot = GmDollOutValue(out);
            if (rec && slot < ITEM_EQUIP_SLOTS)
                GmDollSetEquipment(doll, unsigned(slot), rec->item, rec->dye, false);
            break;
        }
        case GM_DOLL_MSG_ROTATE: {
            const auto* rec = static_cast<const GmDollRotate*>(msg);
            if (!rec)
                break;
            doll->m_rotateEnabled = rec->rotate != 0;
            // Only the mouse input depends on this; the view itself is changed by
            // GM_DOLL_MSG_VIEW.
            doll->m_requestedKind = rec->view;
            GmDollSetMouse(doll);
            // A non-null `out` asks for the doll's own cursor art, and null takes it away again.
            if (out)
                GmCursorArt(doll->m_frameId, GMDOLL_CURSOR_ART, GrPos{16, 16});
            else
                FrameClearCursor(doll->m_frameId);
            break;
        }
        case GM_DOLL_MSG_ALPHA: {
            const float alpha = msg ? std::clamp(*static_cast<const float*>(msg), 0.0f, 1.0f) : 1;
            // Rounded, so 0.5 gives 128. The clamp above keeps the result within a byte, and a
            // null message means fully opaque.
            doll->m_alpha = uint8_t(std::lround(alpha * 255));
            if (doll->m_background)
                doll->m_background->brightness = alpha;
            break;
        }
        case GM_DOLL_MSG_OVERRIDE:
            // The doll keeps a copy of its own, so the sender's record needn't outlive the
            // message. Null removes the override, and the refresh then falls back to team colour
            // or plain rebuild.
            if (doll->m_override)
                MEM_DELETE(doll->m_override);
            doll->m_override = nullptr;
            if (msg) {
                doll->m_override = MEM_NEW(GmDollOverride);
                *doll->m_override = *static_cast<const GmDollOverride*>(msg);
            }
            if (doll->m_compositePlayer)
                GmDollRefreshComposite(doll);
            break;
        case GM_DOLL_MSG_OVERRIDE_VALUE: {
            const uint32_t value = uint32_t(uintptr_t(msg));
            // An unchanged value is skipped, which spares the composite a needless refresh.
            if (value != doll->m_overrideValue) {
                doll->m_overrideValue = value;
                if (doll->m_compositePlayer)
                    GmDollRefreshComposite(doll);
            }
            break;
        }
        case GM_DOLL_MSG_FLAGS: {
            const uint32_t mask = msg ? *static_cast<const uint32_t*>(msg) : 0;
            const uint32_t old = doll->m_flags;
            // `msg` points to the bits to clear and `out` holds the bits to set: flags 6 with mask
            // 2 and out 0 leave 4. Bits in `out` are set even if the mask doesn't name them.
            doll->m_flags = (doll->m_flags & ~mask) | uint32_t(GmDollOutValue(out));
            const uint32_t changed = old ^ doll->m_flags;
            if ((changed & GM_DOLL_FLAG_REBUILD) && doll->m_compositePlayer)
                GmDollRefreshComposite(doll);
            const unsigned slots[3] = {4, 7, 8};
            // The shift relies on the hide flags for slots 4, 7 and 8 being consecutive bits in
            // that order. Sending a slot its own item again makes GmDollSetEquipment read the new
            // flags.
            for (unsigned i = 0; i < 3; ++i)
                if (changed & (GM_DOLL_FLAG_HIDE_SLOT4 << i))
                    GmDollSetEquipment(doll, slots[i], doll->m_items[slots[i]],
                                       doll->m_dyes[slots[i]], false);
            break;
        }
        case GM_DOLL_MSG_VIEW: {
            const auto* rec = static_cast<const GmDollViewRequest*>(msg);
            if (rec)
                GmDollSetView(doll, rec->kind, rec->immediate != 0);
            break;
        }
        case GM_DOLL_MSG_COMPOSITE_ITEM: {
            const auto* rec = static_cast<const GmDollPart*>(msg);
            // The upper bound keeps unknown part numbers from the composite, and a plain model has
            // no player composite to change.
            if (rec && rec->part < GMDOLL_PART_LIMIT && doll->m_compositePlayer)
                CompositeSetItem(doll->m_compositePlayer, rec->part, rec->value,
                                 uint32_t(GmDollOutValue(out)));
            break;
        }
        default:
            break;
    }
}

// Copies the doll's present state for a caller outside. Smoothed members report both where they
// are and where they are heading, so a caller can tell whether a zoom is still under way.
void GmDollFillState(const CGmDoll& doll, GmDollState* state)
{
    state->zoom = doll.m_zoom.value;
    state->wantedZoom = doll.m_zoom.target;
    state->fov = doll.m_fov.value;
    state->wantedFov = doll.m_fov.target;
    state->yaw = doll.m_yaw.value;
    for (unsigned i = 0; i < 3; ++i)
        state->target[i] = doll.m_target.value[i];
    state->viewKind = doll.m_viewKind;
    state->pendingKind = doll.m_pendingKind;
    state->pendingZoomIn = doll.m_pendingZoomIn;
    state->modelReady = doll.m_modelReady;
    state->hasModel = doll.m_model != nullptr;
    state->hasComposite = doll.m_compositePlayer != nullptr;
    state->hasBasic = doll.m_compositeBasic != nullptr;
    for (unsigned i = 0; i < ITEM_EQUIP_SLOTS; ++i)
        state->items[i] = doll.m_items[i];
    state->extraHeight = doll.m_extraHeight;
    // A doll without a background reports zeros here and for the angle.
    for (unsigned i = 0; i < 4; ++i)
        state->backColor[i] = doll.m_background ? doll.m_background->color[i] : 0;
    state->backAngle = doll.m_background ? doll.m_background->angle : 0;
    // Handed out as it stands: the doll goes on owning the composite and closes it when the model
    // is released.
    state->compositeBasic = doll.m_compositeBasic;
    state->alpha = doll.m_alpha;
}

} // namespace

void CGmDoll::OnRender(void* msg)
{
    GmDollRender(this, *static_cast<const FrameCacheLayerRec*>(msg));
}

void CGmDoll::OnMouseHover(void* msg)
{
    FrameNotifyParent(m_frameId, GMDOLL_NOTIFY_HOVER, uintptr_t(msg), 0);
}

void CGmDoll::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    m_sizeA = size.x;
    m_sizeB = size.y;
}

// The frame procedure. The doll's own control messages end here, while mouse messages act on the
// doll and then go on to the common handling at the end.
int32_t GmDollProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Answered first, because it needs no instance.
    if (hdr->msgId == FRAME_MSG_GET_BASE) {
        FrameGetBaseAddStyles(msg, FRAME_STYLE_OWN_PROJECTION);
        return 0;
    }
    // At creation there is no instance yet, and a frame without one can't be cast below, so both
    // go to the bound procedure.
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CGmDoll>(hdr, msg, out);
    auto* doll = UiCtlInstanceOf<CGmDoll>(hdr);
    if (hdr->msgId == GM_DOLL_MSG_GET_STATE) {
        GmDollFillState(*doll, static_cast<GmDollState*>(out));
        return 1;
    }
    if (hdr->msgId == GM_DOLL_MSG_PIN) {
        // Only the pointer is kept, so the text must stay valid for as long as the doll may log
        // it.
        doll->m_pin = static_cast<const char*>(msg);
        return 1;
    }
    // A range test, so a control message added outside these two ids wouldn't reach
    // GmDollOnControl.
    if (hdr->msgId >= GM_DOLL_MSG_PAUSE && hdr->msgId <= GM_DOLL_MSG_COMPOSITE_ITEM) {
        GmDollOnControl(doll, hdr->msgId, msg, out);
        return 0;
    }
    switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DELTA: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            if (!rec)
                break;
            // While bit 0x2 of the button state is set, movement zooms but doesn't turn.
            if (!(rec->buttonState & 0x2) && doll->m_rotateEnabled) {
                // Moving target and value by the same amount makes the figure follow the pointer
                // at once, while a turn already in progress keeps its remaining distance.
                doll->m_yaw.target -= rec->x * GMDOLL_TURN_RATE;
                doll->m_yaw.value -= rec->x * GMDOLL_TURN_RATE;
            }
            if (doll->m_viewKind != GM_DOLL_VIEW_NONE)
                GmDollZoom(doll, rec->y * GMDOLL_ZOOM_RATE);
            break;
        }
        case FRAME_MSG_WHEEL: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // For the wheel message the amount arrives in the button field.
            if (rec && doll->m_viewKind != GM_DOLL_VIEW_NONE)
                GmDollZoom(doll, float(rec->button) * GMDOLL_ZOOM_RATE);
            break;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            // A doll that turns holds the cursor while the button is down
            // and takes the mouse's relative movement (message 43). The
            // click's notice carries the message's answer word, so the
            // press stays here.
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // The range is tested before the cast, since a negative button number would turn into
            // a huge unsigned one.
            if (rec && doll->m_rotateEnabled && rec->button >= 0 && rec->button <= 2 &&
                EventIsButtonDown(unsigned(rec->button)))
                EventCaptureMouse(unsigned(rec->button));
            FrameNotifyParent(hdr->frameId, GMDOLL_NOTIFY_CLICK, uintptr_t(msg), uintptr_t(out));
            break;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CGmDoll>(hdr, msg, out);
}

// Returns false for a frame that is gone or isn't a doll, and leaves `state` untouched then. For a
// doll the record is reset before it is filled.
bool GmDollGetState(uint32_t frameId, GmDollState* state)
{
    if (!FrameIsValid(frameId) || !FrameHasClass(frameId, GmDollProc))
        return false;
    *state = GmDollState{};
    return FrameSendMessage(frameId, GM_DOLL_MSG_GET_STATE, nullptr, state) == 1;
}

// Names the doll for the log line written when its model is first shown. Other frames are ignored,
// and the label isn't copied.
void GmDollSetPin(uint32_t frameId, const char* label)
{
    if (FrameIsValid(frameId) && FrameHasClass(frameId, GmDollProc))
        FrameSendMessage(frameId, GM_DOLL_MSG_PIN, const_cast<char*>(label), nullptr);
}
