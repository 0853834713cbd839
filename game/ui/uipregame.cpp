// The pre-game scene: backdrop, lights, camera, the account's characters
// and the pages standing in it.
#include "game/ui/uipregame.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grgeom.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/ppcontrol.h"
#include "engine/sound/sndapi.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constchar.h"
#include "game/chat/ctchatlog.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "game/composite/compositemodel.h"
#include "game/download/dnapi.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uicharsummary.h"
#include "game/ui/uicharview.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uigame.h"
#include "game/ui/uiroot.h"

#include <cmath>
#include <list>

// Runs the 3D scene behind the log-in, character select and character creation pages, and hosts
// those pages as child frames. The frame procedure binds one scene object to the frame, turns
// frame messages into calls on it, and lets it act on the pages' notifications or pass them to the
// parent. The render message steps the camera and animates the slots' models; the cache-layer
// message draws the backdrop and the one character on show. Both gather models in shared lists
// that each must leave empty. Slot indices tie together the character on show, the one being
// created and the summaries still waiting for item files.
const char16_t* const UI_PREGAME_PAGE_LOGIN = u"ActFrLogin";
const char16_t* const UI_PREGAME_PAGE_SELECT = u"UiCharSelect";
const char16_t* const UI_PREGAME_PAGE_PVPPVE = u"CharCreate-PvpPvm";
const char16_t* const UI_PREGAME_PAGE_DNSTAT = u"DnStat";

namespace {

// Backdrop models by role.
enum : unsigned
{
    UIPREGAME_MODEL_STAND = 0,      // its keyed point gives the stand point
    UIPREGAME_MODEL_ATTACHMENT = 1, // drawn with the character, at its keyed point
    UIPREGAME_MODEL_DETAIL_LOW = 2,
    UIPREGAME_MODEL_DETAIL_HIGH = 3,
    UIPREGAME_MODEL_POST = 4, // textured with the scene target
    UIPREGAME_MODEL_BASE = 5, // under the character, scaled with it
    UIPREGAME_MODEL_SKY = 6,
    UIPREGAME_MODEL_BACK_A = 7,
    UIPREGAME_MODEL_BACK_B = 8,
    UIPREGAME_MODELS = 9,
};

// Indexed by the roles above: entry i is loaded into m_models[i], so the order here and in the
// enum must change together.
const uint32_t UIPREGAME_MODEL_FILES[UIPREGAME_MODELS] = {301007, 301072, 300852, 300851, 229360,
                                                          164377, 301069, 301016, 301026};
const uint32_t UIPREGAME_MODEL_FLAGS = 0x22;
const uint32_t UIPREGAME_SKY_FLAGS = 0xa2;
const uint32_t UIPREGAME_STAND_KEY = 36543;
const uint32_t UIPREGAME_ATTACH_KEY = 39456;
const unsigned UIPREGAME_POST_TARGET = 3;
const unsigned UIPREGAME_POST_SLOT = 5;
// The longest name that is kept, without its terminator; the name buffers hold one more.
const unsigned UIPREGAME_NAME_CHARS = 20;
// Stands for no slot. As the largest unsigned value it fails the bounds check in SlotModel, which
// then gives null.
const unsigned UIPREGAME_NONE = unsigned(-1);
const uint32_t UIPREGAME_MUSIC_PRIORITY = 17;
const uint32_t UIPREGAME_ITEM_PRIORITY = 16;
const uint32_t UIPREGAME_START_SOUND_FLAGS = 65;
const uint32_t UIPREGAME_MUSIC_FLAGS = 67;
const uint32_t UIPREGAME_TIMER_DRESS = 1;
const uint32_t UIPREGAME_TIMER_MUSIC = 2;
const uint32_t UIPREGAME_HOTKEYS[] = {28, 29, 30, 31};
const uint32_t UIPREGAME_HOTKEY_FLAGS = 4;
const uint32_t UIPREGAME_STARTER_COLOR = 14;
const float UIPREGAME_FOG_NEAR = 1190;
const float UIPREGAME_FOG_FAR = 13503;
const float UIPREGAME_FOG_RANGE_NEAR = 4999;
const float UIPREGAME_FOG_RANGE_FAR = 5000;
// The least change of the figure's height that makes Update frame the camera again. It keeps small
// changes from an animated pose from moving the camera.
const float UIPREGAME_HEIGHT_CHANGE = 1;
const uint32_t UIPREGAME_FRAME_FLAGS = FRAME_MOUSE_LEFT | FRAME_MOUSE_RIGHT | FRAME_MOUSE_WHEEL;
const float UIPREGAME_LOGIN_FADE = 0.25f;
// The band of the view the select page leaves to the character on show: its
// card strip covers the top 300 of the form's 768 rows, and its lowest row of
// buttons starts at row 660 (the status button over Play).
const float UIPREGAME_SELECT_BAND[2] = {300.0f / 768, 655.0f / 768};
const unsigned UIPREGAME_FROM_FILE_CHARS = 3;

struct UipregameLight
{
    uint8_t color[3];
    float intensity;
    uint8_t secondary[3];
    float secondaryIntensity;
};

const UipregameLight UIPREGAME_SUN = {{0x46, 0x49, 0x50}, 0.8f, {0x63, 0x4d, 0x34}, 0.35f};
const UipregameLight UIPREGAME_ZONE_A = {
    {0x57, 0x92, 0xb7}, 0.5535540f, {0x8b, 0x55, 0x2b}, 0.5035040f};
const UipregameLight UIPREGAME_ZONE_B = {{0x46, 0x49, 0x50}, 0.6182184f, {0, 0, 0}, 0};
const GrVec3 UIPREGAME_ZONE_A_DIR = {-0.2632630f, -0.8018020f, -0.1771770f};

// Built from two angles, 0.278 radians up from the xy plane and 1 radian around it, which gives
// about (0.52, 0.81, 0.27). The result has length 1 by construction and needs no normalizing.
GrVec3 UipregameSunDirection()
{
    const float a = 0.2783090f;
    return {std::cos(a) * std::cos(1.0f), std::cos(a) * std::sin(1.0f), std::sin(a)};
}

void UipregameColor(const uint8_t rgb[3], uint8_t out[4])
{
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
    out[3] = 0xff;
}

// An empty slot has a null model and an empty name. The slot of a character being created has a
// model but still an empty name. The slot owns one reference to its model.
struct UipregameSlot
{
    CUiCharModel* model;
    char16_t name[UIPREGAME_NAME_CHARS + 1];
};

// A character whose item files have not all arrived. The slot must keep its model as long as the
// entry exists, since the dressing timer asserts it.
struct UipregameDeferred
{
    unsigned slot;
    UiCharSummary summary;
};

// The first keyed point (3 floats) when there is one and it is finite: a
// broken model file may give anything.
bool UipregameFirstPoint(const TArray<float>& values, CVec3* out)
{
    // On failure the output is left as it was. Callers rely on this: they put a default in it
    // first and may ignore the result.
    if (values.Count() < 3)
        return false;
    const CVec3 v = {values[0], values[1], values[2]};
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        return false;
    *out = v;
    return true;
}

// Compares at most 20 characters, the length UipregameCopyName keeps, so longer names that agree
// in their first 20 count as the same.
bool UipregameSameName(const char16_t* a, const char16_t* b)
{
    for (unsigned i = 0; i < UIPREGAME_NAME_CHARS; ++i) {
        if (a[i] != b[i])
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

// The destination must hold 21 characters. A null source clears it, and a longer name is cut at
// 20.
void UipregameCopyName(char16_t* dst, const char16_t* src)
{
    unsigned i = 0;
    for (; src && i < UIPREGAME_NAME_CHARS && src[i]; ++i)
        dst[i] = src[i];
    // Fills the rest including the terminator: for a name of 3 characters this loop writes 18
    // zeros.
    for (; i <= UIPREGAME_NAME_CHARS; ++i)
        dst[i] = 0;
}

// Three indices follow the characters: m_shownSlot is the one drawn, m_createSlot the slot asked
// for when creation began, and m_charCreation the slot that really holds the new model. The scene
// owns its lights, its backdrop models and one reference to each slot's model.
class CUiPregameScene : public UiCtlInstance
{
  public:
    explicit CUiPregameScene(uint32_t frameId);
    ~CUiPregameScene() override;

    void Create(void* createParam);
    void Update(float seconds);
    void Draw(float seconds);
    void OnTimer(uint32_t timer);
    void OnNotify(const FrameNotifyRec& rec);
    int32_t OnSceneMessage(uint32_t msgId, void* msg, void* out);
    void OnButtonDown(const FrameMouseRec& rec);
    void OnMouseDelta(const FrameMouseRec& rec);
    void OnWheel(const FrameMouseRec& rec);
    void Frame(bool processComposites);

    uint32_t Page(unsigned code) const
    {
        const uint32_t page = FrameGetChild(m_frameId, code);
        // A child that is already being destroyed counts as absent, so no message or state test
        // lands on a page that is going away.
        return page && !FrameIsDestroying(page) ? page : 0;
    }
    unsigned GetPage() const;
    unsigned ShownCharacterSlot() const
    {
        // Falls back to the character being created, so the camera can be framed on it before it
        // is shown. Draw looks at m_shownSlot alone and does not use this fallback.
        return m_shownSlot != UIPREGAME_NONE ? m_shownSlot : m_charCreation;
    }
    CUiCharModel* SlotModel(unsigned slot) const
    {
        return slot < m_charSlots.Count() ? m_charSlots[slot].model : nullptr;
    }

    void AddSlot(const UiPregameSlotRec* rec);
    void DropSlotModel(unsigned slot);
    void DropAllSlots();
    unsigned FindSlot(const char16_t* name) const;
    void SelectSlot(unsigned index, bool notify);
    void BeginCreation(unsigned slot);
    void CreateModel();
    void LeaveCreation();
    void ShowSelect();
    void BackToSelect();
    void ShowLogin(uint32_t flag);
    void SelectCamera();
    void RegisterHotkeys();
    // Puts the model at the stand, playing the idle.
    void StandModel(CUiCharModel* model);
    void PlaceAttachment(CUiCharModel* model);
    void ApplySummary(unsigned slot, const UiCharSummary& summary);
    bool SummaryReady(const UiCharSummary& summary, bool request) const;
    void RemoveDeferred(unsigned slot);
    void DropDeferred();
    void GetScreenSpan(float out[2]);
    float GetCreateHeight();

    HGrLight m_sun = nullptr;
    HGrLightZone m_zone = nullptr;
    HGrLight m_zoneA = nullptr;
    HGrLight m_zoneB = nullptr;
    HModel m_models[UIPREGAME_MODELS] = {};
    // The target last given to the post model. Draw compares against it to set the texture only
    // when the target changes, and leaves the model out while it is null.
    HGrTexture m_postTarget = nullptr;
    CUiPregameCamera m_cam;
    // The direction a character faces at the stand: a unit vector from the stand model's keyed
    // point, or zero when the model gives none that can be used.
    float m_standDir[3] = {0, 0, 0};
    float m_windTime = 0;
    // Entries are not removed one by one: dropping a character empties its entry, so the indices
    // kept elsewhere stay right until DropAllSlots clears the array.
    TArray<UipregameSlot> m_charSlots{5};
    unsigned m_shownSlot = UIPREGAME_NONE;
    // The model on show and whether the log has said it shows.
    HModel m_pinnedModel = nullptr;
    bool m_pinLogged = false;
    // The slot to bring back when a hidden select page is shown again; UI_PREGAME_MSG_SHOW_PAGE
    // saves and restores it.
    unsigned m_savedShownSlot = UIPREGAME_NONE;
    unsigned m_charCreation = UIPREGAME_NONE;
    unsigned m_createSlot = UIPREGAME_NONE;
    // While this holds entries the dressing timer must be running; it is started with the first
    // entry and killed when the last is removed.
    std::list<UipregameDeferred> m_listDeferred;
    TArray<HGrModel> m_listA{64};
    // Holds just the post model, kept apart because PostProcRender takes it as a second list.
    TArray<HGrModel> m_listB{64};
};

// The one live scene. A second scene frame created before this one is destroyed trips the assert
// in UiPregameProc.
CUiPregameScene* s_scene = nullptr;

CUiPregameScene::CUiPregameScene(uint32_t frameId)
{
    m_frameId = frameId;
    // Set for as long as the scene lives; the destructor puts it back to 0.
    ModelSetTextureDetail(1);
}

CUiPregameScene::~CUiPregameScene()
{
    ModelSetTextureDetail(0);
    HandleCloseSafe(m_sun);
    for (HModel& model : m_models)
        UiCtlRelease(&model);
    // The zone's two lights are closed before the zone they were created in.
    HandleCloseSafe(m_zoneA);
    HandleCloseSafe(m_zoneB);
    HandleCloseSafe(m_zone);
    DropAllSlots();
}

void CUiPregameScene::Create(void* createParam)
{
    SndStopAll(500);
    FrameSetStateFlag4000(m_frameId, 0);
    // These two messages drive the scene: FRAME_MSG_RENDER runs Update and FRAME_MSG_CACHE_LAYER
    // runs Draw.
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    FrameRegisterMessage(m_frameId, FRAME_MSG_CACHE_LAYER);
    FrameSetMouseFlags(m_frameId, UIPREGAME_FRAME_FLAGS, 0);
    ModelViewSet(0, 0, 0, 0, 1, 0);

    const float origin[3] = {0, 0, 0};
    for (unsigned i = 0; i < UIPREGAME_MODELS; ++i)
        m_models[i] = CompositeLoadModelFile(UIPREGAME_MODEL_FILES[i], origin,
                                             i == UIPREGAME_MODEL_SKY ? UIPREGAME_SKY_FLAGS
                                                                      : UIPREGAME_MODEL_FLAGS);

    uint8_t color[4], secondary[4];
    UipregameColor(UIPREGAME_SUN.color, color);
    m_sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, color, UIPREGAME_SUN.intensity);
    UipregameColor(UIPREGAME_SUN.secondary, secondary);
    GrLightSetSecondaryColor(m_sun, secondary, UIPREGAME_SUN.secondaryIntensity);
    GrLightSetDirection(m_sun, UipregameSunDirection(), false);
    // The zone's lights are meant for the characters: Update assigns the zone to the models that
    // the slots' updates gather. The backdrop models, gathered in Draw, are not given it.
    m_zone = GrLightZoneCreate(0);
    UipregameColor(UIPREGAME_ZONE_A.color, color);
    m_zoneA =
        GrLightZoneCreateLight(m_zone, GR_LIGHT_DIRECTIONAL, color, UIPREGAME_ZONE_A.intensity);
    UipregameColor(UIPREGAME_ZONE_A.secondary, secondary);
    GrLightSetSecondaryColor(m_zoneA, secondary, UIPREGAME_ZONE_A.secondaryIntensity);
    GrLightSetDirection(m_zoneA, UIPREGAME_ZONE_A_DIR, false);
    UipregameColor(UIPREGAME_ZONE_B.color, color);
    m_zoneB =
        GrLightZoneCreateLight(m_zone, GR_LIGHT_DIRECTIONAL, color, UIPREGAME_ZONE_B.intensity);
    GrLightSetDirection(m_zoneB, UipregameSunDirection(), false);

    PostProcResetBase();
    PostProcSetBaseBloom(0.5f, true);

    // Pose model 0 once so that its keyed point stands where it is drawn.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    ModelRender(m_models[UIPREGAME_MODEL_STAND], 0, &m_listA, 0);
    // The render above was only for the pose, so what it gathered is thrown away; otherwise the
    // first Update would put the stand model in the characters' light zone.
    m_listA.SetCount(0);
    TArray<float> positions, directions;
    ModelGetKeyedTransforms(m_models[UIPREGAME_MODEL_STAND], UIPREGAME_STAND_KEY, &positions,
                            &directions);
    // The origin remains the stand point when the model has no usable keyed point.
    m_cam.stand = {0, 0, 0};
    UipregameFirstPoint(positions, &m_cam.stand);
    CVec3 dir = {0, 0, 0};
    if (UipregameFirstPoint(directions, &dir))
        Vec3Normalize(&dir, dir);
    m_standDir[0] = dir.x;
    m_standDir[1] = dir.y;
    m_standDir[2] = dir.z;
    const float stand[3] = {m_cam.stand.x, m_cam.stand.y, m_cam.stand.z};
    const float forward[3] = {0, 1, 0};
    ModelSetPosition(m_models[UIPREGAME_MODEL_BASE], stand, forward);

    // A parameter starts the scene at the log-in page, which receives it; without one the scene
    // starts at character select. This must come after the stand point is set, because ShowSelect
    // frames the camera around it.
    if (createParam)
        UiScreenCreate(m_frameId, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_LOGIN,
                       UI_PREGAME_PAGE_LOGIN, createParam);
    else
        ShowSelect();
    const uint32_t dnstat =
        UiScreenCreate(m_frameId, 0, UI_PREGAME_CHILD_DNSTAT, UI_PREGAME_PAGE_DNSTAT, nullptr);
    if (dnstat)
        FrameSetDepth(dnstat, 1);
    FrameSetForm(m_frameId, u"UiPregame");

    const uint32_t music = UI_PREGAME_MUSIC_FILE;
    DownloadRequest(1, &music, UIPREGAME_MUSIC_PRIORITY);
    char16_t sound[FILE_ID_NAME_CHARS];
    FileIdToName(UI_PREGAME_START_SOUND_FILE, sound);
    if (HSound handle = SndPlay(sound, UIPREGAME_START_SOUND_FLAGS))
        HandleClose(handle);
    // The first check comes at once. OnTimer then looks again every second until the requested
    // music file is in the archive.
    FrameSetTimer(m_frameId, UIPREGAME_TIMER_MUSIC, 0);

    const uint32_t fog = UI_PREGAME_FOG_COLOR;
    GrDeviceSetFog(nullptr, &fog, UIPREGAME_FOG_NEAR, UIPREGAME_FOG_FAR);
    GrDeviceSetFogRange(nullptr, UIPREGAME_FOG_RANGE_NEAR, UIPREGAME_FOG_RANGE_FAR);
    FrameRegisterMessage(m_frameId, UI_MSG_TRAVEL_CANCELLED);
    FrameRegisterMessage(m_frameId, UI_MSG_GAME_LEAVING);
}

// The order of the tests matters because pages overlap. BeginCreation only hides the select page,
// so creation must be tested before it, and after a log-in the old log-in page still exists while
// it fades out, so select must be tested before log-in.
unsigned CUiPregameScene::GetPage() const
{
    if (Page(UI_PREGAME_CHILD_PVPPVE))
        return UI_PREGAME_PAGE_IS_PVPPVE;
    if (Page(UI_PREGAME_CHILD_SELECT))
        return UI_PREGAME_PAGE_IS_SELECT;
    if (Page(UI_PREGAME_CHILD_LOGIN))
        return UI_PREGAME_PAGE_IS_LOGIN;
    return UI_PREGAME_PAGE_IS_NONE;
}

// ---------------------------------------------------------------------------
// Per frame

void CUiPregameScene::Update(float seconds)
{
    // A figure's height can change after it was framed, for instance when its composite is built
    // later. If it differs from the camera's stored height by more than 1, the attachment is
    // placed and the camera framed again: from 70, a height of 72 does this and 70.5 does not. A
    // range of 0 to 0 counts as not measured yet.
    if (CUiCharModel* model = SlotModel(ShownCharacterSlot())) {
        float heights[2], span;
        model->GetHeightRange(heights, &span);
        const float height = heights[1] - heights[0] > 0 ? span : 0;
        if (std::fabs(height - m_cam.charHeight) > UIPREGAME_HEIGHT_CHANGE &&
            (heights[0] != 0 || heights[1] != 0)) {
            PlaceAttachment(model);
            Frame(true);
        }
    }
    uint8_t color[4], secondary[4];
    UipregameColor(UIPREGAME_SUN.color, color);
    UipregameColor(UIPREGAME_SUN.secondary, secondary);
    GrLightSetDirection(m_sun, UipregameSunDirection(), false);
    GrLightSetSecondaryColor(m_sun, secondary, UIPREGAME_SUN.secondaryIntensity);
    GrLightSetColor(m_sun, color, UIPREGAME_SUN.intensity);

    UiPregameCamStep(&m_cam, seconds);

    CompositeProcessPending();
    ModelUpdate(seconds);
    PostProcSetBaseBloom(0.5f, true);
    if (PostProcIsInitialized())
        PostProcUpdate(seconds);
    // The figure that comes on show starts its idle afresh, on the frame it
    // is first drawn: it stands at the same phase however long the player
    // (or its file) took to bring it.
    CUiCharModel* shown = m_shownSlot != UIPREGAME_NONE ? SlotModel(m_shownSlot) : nullptr;
    const HModel shownModel = shown ? shown->GetModel() : nullptr;
    // Comparing model handles instead of slot indices also catches a slot whose model handle
    // changes while the slot stays on show.
    if (shownModel != m_pinnedModel) {
        m_pinnedModel = shownModel;
        m_pinLogged = false;
        if (shown)
            shown->RestartIdle();
    }
    // Every character of the account stays animated; one is drawn.
    for (unsigned i = 0; i < m_charSlots.Count(); ++i) {
        if (CUiCharModel* model = m_charSlots[i].model) {
            model->UpdateTextureFlag();
            // Adds the character's models to the list, which after the loop holds nothing but the
            // slots' models and can be given the light zone as a whole.
            model->Update(seconds, &m_listA);
        }
    }
    // Logged once for each figure that comes on show. Since shown is not null, m_shownSlot is a
    // real slot here, so the comparison below cannot match on two unset indices.
    if (shown && !m_pinLogged && shown->HasShown()) {
        m_pinLogged = true;
        LogMsg(0, "Figure shown: %s",
               m_shownSlot == m_charCreation ? "create-character" : "character select");
    }
    if (m_listA.Count())
        GrModelSetLightZone(m_listA.Count(), m_listA.Ptr(), m_zone);
    // Emptied so that Draw starts from nothing; a character left in the list would be drawn even
    // when it is not on show.
    m_listA.SetCount(0);
}

void CUiPregameScene::Draw(float seconds)
{
    // Wind over the particle clouds.
    m_windTime += seconds;
    // The two sines run at different rates, so the direction keeps wandering. Normalizing first
    // and scaling after keeps the strength at 5.6 whatever the direction.
    CVec3 wind = {std::sin(2.223f * m_windTime), std::sin(3.223f * m_windTime + 0.1243123f), 0};
    Vec3Normalize(&wind, wind);
    const float windVector[3] = {wind.x * 5.6f, wind.y * 5.6f, 0};
    ModelSetWind(windVector);

    // Drawing uses the camera as it is now, together with fov.value. Frame and GetScreenSpan pass
    // true and use fov.target, so that they measure the view the camera is moving to.
    UiPregameComputeCamera(m_cam, false, &m_cam.eye, &m_cam.lookAt);
    CVec3 forward;
    Vec3Normalize(&forward, {m_cam.lookAt.x - m_cam.eye.x, m_cam.lookAt.y - m_cam.eye.y,
                             m_cam.lookAt.z - m_cam.eye.z});
    const float eye[3] = {m_cam.eye.x, m_cam.eye.y, m_cam.eye.z};
    const float listenerForward[3] = {forward.x, forward.y, forward.z};
    SndSetListener(eye, listenerForward);
    GrDeviceFlush(nullptr);

    // Frame and GetScreenSpan choose this mode by the same flag. The three must agree, or the
    // figure would be measured under another projection than it is drawn with.
    const unsigned perspective = ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : 2;
    FrameSetPerspective(m_frameId, m_cam.fov.value, UI_PREGAME_FAR, perspective);
    if (HGrTexture target = PostProcGetTarget(UIPREGAME_POST_TARGET); target != m_postTarget) {
        m_postTarget = target;
        ModelSetBlitTexture(m_models[UIPREGAME_MODEL_POST], UIPREGAME_POST_SLOT, target);
    }
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{m_cam.eye.x, m_cam.eye.y, m_cam.eye.z},
                      GrVec3{m_cam.lookAt.x, m_cam.lookAt.y, m_cam.lookAt.z}, GrVec3{0, 0, -1});
    GrVec3 centre, ray;
    // These read back the centre of the view from the transforms just set, so they must follow the
    // perspective and the look-at above.
    GrTransformUnproject(&centre, 0, 0, false);
    GrTransformScreenToDirection(&ray, 0, 0);
    ModelViewSet(centre.x, centre.y, centre.z, ray.x, ray.y, ray.z);

    GrTransformIdentity(GR_TRANSFORM_WORLD);
    ModelRender(m_models[UIPREGAME_MODEL_STAND], seconds, &m_listA, 0);
    if (m_postTarget)
        ModelRender(m_models[UIPREGAME_MODEL_POST], seconds, &m_listB, 0);
    ModelRender(m_models[UIPREGAME_MODEL_BACK_A], seconds, &m_listA, 0);
    ModelRender(m_models[UIPREGAME_MODEL_BACK_B], seconds, &m_listA, 0);
    // The high detail model needs both the bit in the metric and a shader quality of at least 2;
    // otherwise the low one takes its place. Exactly one of the two is drawn.
    const bool detail = (GrDeviceGetMetric(nullptr, 19) & 0x10000) &&
                        GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY) >= 2;
    ModelRender(m_models[detail ? UIPREGAME_MODEL_DETAIL_HIGH : UIPREGAME_MODEL_DETAIL_LOW],
                seconds, &m_listA, 0);
    // The base and the attachment are drawn only along with a character. A character in creation
    // appears here once UI_PREGAME_MSG_SHOW_CREATION has put its slot in m_shownSlot.
    if (CUiCharModel* model = m_shownSlot != UIPREGAME_NONE ? SlotModel(m_shownSlot) : nullptr) {
        ModelRender(m_models[UIPREGAME_MODEL_BASE], seconds, &m_listA, 0);
        ModelRender(m_models[UIPREGAME_MODEL_ATTACHMENT], seconds, &m_listA, 0);
        model->GatherModels(&m_listA);
    }
    // Must happen before the view is changed for the sky below, so that these models are captured
    // under the scene's own camera.
    GrModelsCaptureTransforms(m_listA.Count(), m_listA.Ptr());
    if (m_listB.Count())
        GrModelsCaptureTransforms(m_listB.Count(), m_listB.Ptr());

    // The sky keeps the camera's turn and height but not its place.
    const unsigned sky = m_listA.Count();
    ModelRender(m_models[UIPREGAME_MODEL_SKY], seconds, &m_listA, 0);
    // Moving the eye and the look-at point by the same x and y keeps the direction. An eye at (10,
    // 20, -50) looking at (10, 120, -40) becomes (0, 0, -50) looking at (0, 100, -40).
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(
        GR_TRANSFORM_VIEW, GrVec3{0, 0, m_cam.eye.z},
        GrVec3{m_cam.lookAt.x - m_cam.eye.x, m_cam.lookAt.y - m_cam.eye.y, m_cam.lookAt.z},
        GrVec3{0, 0, -1});
    // Captures just the entries added since index sky. Capturing the whole list again would put
    // the other models under the sky's view.
    if (m_listA.Count() > sky)
        GrModelsCaptureTransforms(m_listA.Count() - sky, m_listA.Ptr() + sky);

    PostProcRender(&m_listA, &m_listB, true, UI_PREGAME_FOG_COLOR);
    m_listA.SetCount(0);
    m_listB.SetCount(0);
}

// ---------------------------------------------------------------------------
// Camera

void CUiPregameScene::Frame(bool processComposites)
{
    // The log-in preset does not fit the view to a character, so a span of 0 is passed and no
    // measuring is done. BeginCreation sets this preset too.
    if (m_cam.preset == UI_PREGAME_PRESET_LOGIN) {
        UiPregameCamFrame(&m_cam, 0);
        return;
    }
    m_cam.lookOffset.target[0] = 0;
    m_cam.lookOffset.target[1] = 35;
    const uint32_t select = Page(UI_PREGAME_CHILD_SELECT);
    // The view is narrowed only while the select page can really be seen; a hidden one, or one
    // with the creation page over it, leaves the full height.
    const bool selectShown = m_cam.preset == UI_PREGAME_PRESET_SELECT && select &&
                             FrameIsShown(select) && !Page(UI_PREGAME_CHILD_PVPPVE);
    // In fractions of the view's height the select band runs from about 0.39 to 0.85; otherwise it
    // is the whole view, 0 to 1.
    m_cam.band[0] = selectShown ? UIPREGAME_SELECT_BAND[0] : 0;
    m_cam.band[1] = selectShown ? UIPREGAME_SELECT_BAND[1] : 1;
    CVec3 eye, lookAt;
    UiPregameComputeCamera(m_cam, true, &eye, &lookAt);
    const unsigned perspective = ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : 2;
    // The target camera is set up just to measure with. Each push here needs its pop below, or
    // later drawing would use these transforms.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    FrameSetPerspective(m_frameId, m_cam.fov.target, UI_PREGAME_FAR, perspective);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Aims at the stand point in x and y and takes only the height from the camera's look-at, so a
    // sideways offset of the look-at does not enter the measure.
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye.x, eye.y, eye.z},
                      GrVec3{m_cam.stand.x, m_cam.stand.y, lookAt.z}, GrVec3{0, 0, -1});
    GrVec3 p1, p2;
    // The points at the two vertical edges of the view, -1 and 1, from which the span at the stand
    // is worked out.
    GrTransformUnproject(&p1, 0, -1, false);
    GrTransformUnproject(&p2, 0, 1, false);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    const float span = UiPregameCamSpan(m_cam, eye, {p1.x, p1.y, p1.z}, {p2.x, p2.y, p2.z});

    if (CUiCharModel* model = SlotModel(ShownCharacterSlot())) {
        // Pending composites are built first, since they can change the heights read next. Callers
        // pass true where the look may just have changed.
        if (processComposites)
            CompositeProcessPending();
        float heights[2], height;
        model->GetHeightRange(heights, &height);
        UiPregameCamSetHeights(&m_cam, heights, height);
    }
    // Only the size of the span counts here; its sign is dropped.
    UiPregameCamFrame(&m_cam, std::fabs(span));
}

void CUiPregameScene::OnButtonDown(const FrameMouseRec& rec)
{
    (void)rec;
    // The drag itself arrives as relative moves while the button is held.
}

void CUiPregameScene::OnMouseDelta(const FrameMouseRec& rec)
{
    // Bit 0 of the button state drags the camera and wins when bit 2 is held as well. Bit 2 zooms
    // by the vertical movement in proportion to the screen's height: 108 pixels down on a screen
    // 1080 high gives -75.
    if (rec.buttonState & 1u) {
        UiPregameCamDrag(&m_cam, rec.x, rec.y);
    } else if ((rec.buttonState & 4u) && rec.y != 0) {
        UiPregameZoom(&m_cam, -rec.y * 750.0f / float(FrameGetScreenSize().y));
    }
}

void CUiPregameScene::OnWheel(const FrameMouseRec& rec)
{
    UiPregameCamWheel(&m_cam, rec.button);
}

void CUiPregameScene::SelectCamera()
{
    // The preset must be set before Frame, which reads it to decide whether to fit a character at
    // all.
    UiPregameCamSetPreset(&m_cam, UI_PREGAME_PRESET_SELECT);
    Frame(true);
}

// ---------------------------------------------------------------------------
// Slots

void CUiPregameScene::AddSlot(const UiPregameSlotRec* rec)
{
    // The entry is added before the record is looked at, so a record without a character still
    // takes a slot. Such an empty slot is what CreateModel looks for.
    UipregameSlot* slot = m_charSlots.New();
    slot->model = nullptr;
    UipregameCopyName(slot->name, nullptr);
    if (!rec || !rec->character || !rec->model)
        return;
    const unsigned index = m_charSlots.Count() - 1;
    CUiCharModel* model = rec->model;
    // The slot's own reference, given back by DropSlotModel or DropAllSlots.
    model->AddRef();
    slot->model = model;
    UipregameCopyName(slot->name, rec->character->name);
    StandModel(model);
    UiCharSummary summary;
    bool invalid = false;
    // The stated size is capped at GC_CHAR_SUMMARY_BYTES so that a larger one cannot make the
    // decoder read past that many bytes.
    const unsigned bytes = rec->character->summaryBytes < GC_CHAR_SUMMARY_BYTES
                               ? rec->character->summaryBytes
                               : GC_CHAR_SUMMARY_BYTES;
    // A bad summary is only logged. The character keeps its slot and its name, so it can still be
    // chosen and logged in with.
    if (!UiCharSummaryDecode(&summary, bytes, rec->character->summary, &invalid) || invalid)
        LogMsgW(2,
                u"Character summary invalid for '%s'.  Please log in with this character to "
                u"correct the problem.",
                slot->name);
    const uint32_t race = CharCliAppearanceGet(CHAR_APPEARANCE_RACE, summary.appearance);
    // Races 0 to 2 are accepted; for another value the model gets appearance 0 instead of the
    // summary's.
    model->SetAppearance(race < 3 ? summary.appearance : 0);
    ApplySummary(index, summary);
}

// The entry stays in the array, empty, so that the other slots keep their indices. The waiting
// summary goes first, because OnTimer asserts that a slot with one has a model.
void CUiPregameScene::DropSlotModel(unsigned slot)
{
    ASSERT_MSG(slot < m_charSlots.Count(), "slot < m_charSlots.Count()");
    RemoveDeferred(slot);
    if (CUiCharModel* model = m_charSlots[slot].model)
        model->Release();
    m_charSlots[slot].model = nullptr;
    UipregameCopyName(m_charSlots[slot].name, nullptr);
}

void CUiPregameScene::DropAllSlots()
{
    DropDeferred();
    for (unsigned i = 0; i < m_charSlots.Count(); ++i) {
        if (m_charSlots[i].model)
            m_charSlots[i].model->Release();
    }
    m_charSlots.Clear();
    // The array is empty now, so no index into it may survive.
    m_shownSlot = UIPREGAME_NONE;
    m_savedShownSlot = UIPREGAME_NONE;
    m_charCreation = UIPREGAME_NONE;
}

// Slots without a name are passed over, so neither an empty slot nor the character being created
// can be found by an empty name.
unsigned CUiPregameScene::FindSlot(const char16_t* name) const
{
    if (!name)
        return UIPREGAME_NONE;
    for (unsigned i = 0; i < m_charSlots.Count(); ++i) {
        if (m_charSlots[i].name[0] && UipregameSameName(m_charSlots[i].name, name))
            return i;
    }
    return UIPREGAME_NONE;
}

// Passing UIPREGAME_NONE takes the character off the view. With notify set the select page is told
// the new name; when the page itself asked, false is passed so that its choice is not sent back to
// it.
void CUiPregameScene::SelectSlot(unsigned index, bool notify)
{
    ASSERT_MSG(index == UIPREGAME_NONE || index < m_charSlots.Count(),
               "index == (unsigned)-1 || index < m_charSlots.Count()");
    if (index == m_shownSlot)
        return;
    m_shownSlot = index;
    // The attachment stands at a keyed point of the character, so each newly shown model has to
    // place it again.
    if (CUiCharModel* model = index != UIPREGAME_NONE ? SlotModel(index) : nullptr)
        PlaceAttachment(model);
    Frame(false);
    if (notify && index != UIPREGAME_NONE) {
        if (const uint32_t select = Page(UI_PREGAME_CHILD_SELECT))
            FrameSendMessage(select, UI_SELECT_MSG_SHOWN_NAME, m_charSlots[index].name, nullptr);
    }
}

void CUiPregameScene::PlaceAttachment(CUiCharModel* model)
{
    TArray<float> positions, directions;
    model->GetKeyedPoints(UIPREGAME_ATTACH_KEY, &positions, &directions);
    // Used when the model gives no usable keyed point: 60 above the origin, as up is negative z
    // here, and facing along positive y.
    CVec3 at = {0, 0, -60};
    CVec3 dir = {0, 1, 0};
    UipregameFirstPoint(positions, &at);
    if (UipregameFirstPoint(directions, &dir))
        Vec3Normalize(&dir, dir);
    const float position[3] = {at.x, at.y, at.z};
    const float forward[3] = {dir.x, dir.y, dir.z};
    ModelSetPosition(m_models[UIPREGAME_MODEL_ATTACHMENT], position, forward);
}

// ---------------------------------------------------------------------------
// Dressing

bool CUiPregameScene::SummaryReady(const UiCharSummary& summary, bool request) const
{
    // Tells whether all files of the summary's items are in the archive; a summary without any
    // files is ready. With request set they are also asked for. The timer passes false, so its
    // repeated checks do not ask again.
    TArray<uint32_t> ids;
    for (unsigned i = 0; i < summary.items.Count(); ++i) {
        if (CompositeIsItem(summary.items[i].compositeId))
            ids.Push(summary.items[i].compositeId);
    }
    std::vector<uint32_t> files;
    CompositeEnumFiles(ids.Count(), ids.Ptr(), &files);
    if (request && !files.empty())
        DownloadRequest(unsigned(files.size()), files.data(), UIPREGAME_ITEM_PRIORITY);
    for (uint32_t file : files) {
        if (!FileArchiveQueryStream(nullptr, file, 0))
            return false;
    }
    return true;
}

// Dresses the character at once if its files are here. Otherwise the summary is queued for the
// dressing timer, and the character wears starter items until then.
void CUiPregameScene::ApplySummary(unsigned slot, const UiCharSummary& summary)
{
    CUiCharModel* model = SlotModel(slot);
    ASSERT_MSG(model, "charModel");
    if (SummaryReady(summary, true)) {
        const uint32_t profession =
            CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, summary.appearance);
        for (unsigned i = 0; i < summary.items.Count(); ++i) {
            const UiCharSummaryItem& item = summary.items[i];
            const uint32_t kind = CompositeGetType(item.compositeId);
            // With flag14 set, or for other kinds, the entry is put on as an item. Without the
            // flag, the kinds LINKED and 19 are not put on; they link a model instead, and only if
            // they match the character's profession.
            if (summary.flag14 || (kind != COMPOSITE_KIND_LINKED && kind != COMPOSITE_KIND_19)) {
                if (CompositeIsItem(item.compositeId))
                    model->SetItem(item.compositeId, item.dye, item.flags);
            } else if (CompositeMatches(item.compositeId, profession, COMPOSITE_KIND_LINKED)) {
                model->LinkModel(item.compositeId);
            }
        }
        return;
    }
    // The timer is started for the first entry only; later ones are served by the same timer.
    if (m_listDeferred.empty())
        FrameSetTimer(m_frameId, UIPREGAME_TIMER_DRESS, 1);
    m_listDeferred.emplace_back();
    m_listDeferred.back().slot = slot;
    UiCharSummaryCopy(&m_listDeferred.back().summary, summary);
    // Meanwhile the character wears its chapter's starter items.
    const uint32_t profession =
        CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, summary.appearance);
    // The summary's chapter wins when it is not 0. Otherwise the chapter of a valid profession is
    // used, and chapter 1 when that gives nothing either.
    unsigned chapter = summary.chapter;
    if (!chapter && profession < CHAR_PROFESSIONS)
        chapter = ConstCharGetProfessionChapter(profession);
    if (!chapter)
        chapter = 1;
    model->EquipStarterItems(chapter, UIPREGAME_STARTER_COLOR);
}

void CUiPregameScene::RemoveDeferred(unsigned slot)
{
    for (auto it = m_listDeferred.begin(); it != m_listDeferred.end();) {
        if (it->slot == slot)
            it = m_listDeferred.erase(it);
        else
            ++it;
    }
    // With nothing left to wait for the timer is stopped.
    if (m_listDeferred.empty())
        FrameKillTimer(m_frameId, UIPREGAME_TIMER_DRESS);
}

void CUiPregameScene::DropDeferred()
{
    m_listDeferred.clear();
    // The destructor gets here through DropAllSlots and may run when the frame is no longer valid.
    if (FrameIsValid(m_frameId))
        FrameKillTimer(m_frameId, UIPREGAME_TIMER_DRESS);
}

void CUiPregameScene::OnTimer(uint32_t timer)
{
    switch (timer) {
        case UIPREGAME_TIMER_DRESS:
            if (m_listDeferred.empty())
                return; // a pass already queued when the last entry went
            for (auto it = m_listDeferred.begin(); it != m_listDeferred.end();) {
                // Each character waits for its own files only: one that is not ready stays in the
                // list and does not hold up those after it.
                if (!SummaryReady(it->summary, false)) {
                    ++it;
                    continue;
                }
                CUiCharModel* model = SlotModel(it->slot);
                ASSERT_MSG(model, "charModel");
                model->RefreshComposite();
                for (unsigned i = 0; i < it->summary.items.Count(); ++i) {
                    const UiCharSummaryItem& item = it->summary.items[i];
                    if (CompositeIsItem(item.compositeId))
                        model->SetItem(item.compositeId, item.dye, item.flags);
                }
                it = m_listDeferred.erase(it);
            }
            // The timer is set again while something is still waiting, which makes the check run
            // about once a second.
            if (!m_listDeferred.empty())
                FrameSetTimer(m_frameId, UIPREGAME_TIMER_DRESS, 1);
            return;
        case UIPREGAME_TIMER_MUSIC: {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(UI_PREGAME_MUSIC_FILE, name);
            // Once the music file is found the timer is not set again, so the music is started a
            // single time.
            if (FileHasDefaultArchive() && FileArchiveQueryStreamByName(nullptr, name)) {
                if (HSound handle = SndPlay(name, UIPREGAME_MUSIC_FLAGS))
                    HandleClose(handle);
            } else {
                FrameSetTimer(m_frameId, UIPREGAME_TIMER_MUSIC, 1);
            }
            return;
        }
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// Pages

void CUiPregameScene::RegisterHotkeys()
{
    for (uint32_t key : UIPREGAME_HOTKEYS)
        FrameRegisterHotkey(m_frameId, key, UIPREGAME_HOTKEY_FLAGS);
}

void CUiPregameScene::ShowSelect()
{
    FrameBroadcastMessage(UI_MSG_RESTART_RATING, nullptr, nullptr);
    RegisterHotkeys();
    UiScreenCreate(m_frameId, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_SELECT,
                   UI_PREGAME_PAGE_SELECT, nullptr);
    // Must come after the page is created: Frame looks for a shown select page to choose the band
    // of the view.
    SelectCamera();
}

// Returns from creation to the select page that BeginCreation hid. The creation page goes first,
// because Frame uses the select band only when there is none. Without a select page, nothing but
// the hotkeys is set up.
void CUiPregameScene::BackToSelect()
{
    if (const uint32_t pvp = Page(UI_PREGAME_CHILD_PVPPVE))
        FrameDestroy(pvp);
    RegisterHotkeys();
    const uint32_t select = Page(UI_PREGAME_CHILD_SELECT);
    if (!select)
        return;
    const uint32_t selected =
        FrameAsk<uint32_t>(select, UI_SELECT_MSG_GET_SELECTED, UIPREGAME_NONE);
    // The page's answer is checked against the slots, so an unset or outdated index shows no
    // character.
    m_shownSlot = selected < m_charSlots.Count() ? selected : UIPREGAME_NONE;
    if (CUiCharModel* model = m_shownSlot != UIPREGAME_NONE ? SlotModel(m_shownSlot) : nullptr)
        model->MakeCurrent();
    // Shown before SelectCamera, since Frame tests whether the page is visible.
    FrameShow(select, 1);
    FrameEnable(select, 1);
    SelectCamera();
}

// Leaves the account: stops the dressing, closes the select page, drops all characters and logs
// out before the log-in page is created. The flag is added to that page's frame style.
void CUiPregameScene::ShowLogin(uint32_t flag)
{
    FrameKillTimer(m_frameId, UIPREGAME_TIMER_DRESS);
    DropDeferred();
    FrameClearHotkeys(m_frameId);
    if (const uint32_t select = Page(UI_PREGAME_CHILD_SELECT))
        FrameDestroy(select);
    // The camera is framed once more while the slots still exist, and only if a character was on
    // show.
    if (m_shownSlot != UIPREGAME_NONE) {
        m_shownSlot = UIPREGAME_NONE;
        Frame(false);
    }
    m_charCreation = UIPREGAME_NONE;
    DropAllSlots();
    ChatLogDestroy();
    GcApiLogout();
    UiScreenCreate(m_frameId, FRAME_STYLE_FILL_PARENT | flag, UI_PREGAME_CHILD_LOGIN,
                   UI_PREGAME_PAGE_LOGIN, nullptr);
    UiPregameCamSetPreset(&m_cam, UI_PREGAME_PRESET_LOGIN);
    m_cam.fov.target = UI_PREGAME_FOV;
    // Runs under the log-in preset set above, so Frame takes its short branch without a character.
    Frame(true);
    FrameBroadcastMessage(UI_MSG_STOP_RATING, nullptr, nullptr);
}

// Opens the creation page over the select page, which is only disabled and hidden so that
// BackToSelect can bring it back with its selection. No model is made yet; CreateModel does that
// later.
void CUiPregameScene::BeginCreation(unsigned slot)
{
    ASSERT_MSG(slot < m_charSlots.Count(), "m_createSlot < m_charSlots.Count()");
    if (const uint32_t select = Page(UI_PREGAME_CHILD_SELECT)) {
        FrameEnable(select, 0);
        FrameShow(select, 0);
    }
    m_createSlot = slot;
    UiScreenCreate(m_frameId, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_PVPPVE,
                   UI_PREGAME_PAGE_PVPPVE, nullptr);
    m_cam.pitch.target = 0;
    m_cam.distance.target = 100;
    m_cam.fov.target = UI_PREGAME_FOV;
    m_cam.blend.target = 1;
    // With this preset Frame stops fitting the view to a character, so the targets set above
    // stand.
    m_cam.preset = UI_PREGAME_PRESET_LOGIN;
    Frame(true);
    m_shownSlot = UIPREGAME_NONE;
}

// Needs BeginCreation to have set a slot, or it does nothing. Calling it again while a character
// is in creation just hides the pages and keeps the model.
void CUiPregameScene::CreateModel()
{
    if (m_createSlot == UIPREGAME_NONE)
        return;
    for (unsigned code : {UI_PREGAME_CHILD_PVPPVE, UI_PREGAME_CHILD_SELECT}) {
        if (const uint32_t page = Page(code)) {
            FrameEnable(page, 0);
            FrameShow(page, 0);
        }
    }
    if (m_charCreation != UIPREGAME_NONE)
        return;
    ASSERT_MSG(m_createSlot < m_charSlots.Count(), "m_createSlot < m_charSlots.Count()");
    unsigned slot = m_createSlot;
    if (m_charSlots[slot].model) {
        // The chosen slot holds a character: take the first empty one. With
        // none empty there is no room, and no character is replaced.
        slot = UIPREGAME_NONE;
        for (unsigned i = 0; i < m_charSlots.Count() && slot == UIPREGAME_NONE; ++i) {
            if (!m_charSlots[i].model)
                slot = i;
        }
        if (slot == UIPREGAME_NONE) {
            LogMsg(2, "Pregame: no empty character slot, creation refused");
            return;
        }
    }
    CUiCharModel* model = CUiCharModel::Create();
    model->MakeCurrent();
    StandModel(model);
    m_charSlots[slot].model = model; // the creator's reference
    UipregameCopyName(m_charSlots[slot].name, nullptr);
    // May differ from m_createSlot when the slot asked for was taken, so later code must use this
    // index for the model.
    m_charCreation = slot;
    // The new character stays undrawn until UI_PREGAME_MSG_SHOW_CREATION.
    m_shownSlot = UIPREGAME_NONE;
}

void CUiPregameScene::StandModel(CUiCharModel* model)
{
    const float stand[3] = {m_cam.stand.x, m_cam.stand.y, m_cam.stand.z};
    model->SetPosition(stand, m_standDir);
    model->SetSequenceSet(1, 1, &UI_CHARVIEW_IDLE_KEY);
    model->RestartIdle();
}

// With the creation page still there, this steps back to it and throws the unfinished character
// away. When the page is gone it goes on to the select page instead.
void CUiPregameScene::LeaveCreation()
{
    if (const uint32_t pvp = Page(UI_PREGAME_CHILD_PVPPVE)) {
        FrameShow(pvp, 1);
        FrameEnable(pvp, 1);
        if (m_charCreation != UIPREGAME_NONE) {
            ASSERT_MSG(SlotModel(m_charCreation), "m_charSlots[m_charCreation].model");
            DropSlotModel(m_charCreation);
            m_charCreation = UIPREGAME_NONE;
        }
    } else {
        BackToSelect();
    }
    m_shownSlot = UIPREGAME_NONE;
}

// Gives the lower and upper edge of the character in creation in projected view coordinates,
// smaller value first. Both are 0 when there is no such character or its heights are not known
// yet.
void CUiPregameScene::GetScreenSpan(float out[2])
{
    out[0] = out[1] = 0;
    if (m_charCreation == UIPREGAME_NONE)
        return;
    CUiCharModel* model = SlotModel(m_charCreation);
    ASSERT_MSG(model, "m_charSlots[m_charCreation].model");
    float heights[2], height;
    model->GetHeightRange(heights, &height);
    if (heights[0] == 0 && heights[1] == 0)
        return;
    CVec3 eye, lookAt;
    UiPregameComputeCamera(m_cam, true, &eye, &lookAt);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    FrameSetPerspective(m_frameId, m_cam.fov.target, UI_PREGAME_FAR,
                        ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : 2);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye.x, eye.y, eye.z},
                      GrVec3{lookAt.x, lookAt.y, lookAt.z}, GrVec3{0, 0, -1});
    float points[2][4];
    for (unsigned i = 0; i < 2; ++i) {
        // Heights are subtracted because up is negative z: with the stand at z 0, a height of 72
        // lies at z -72.
        GrVec3 p = {m_cam.stand.x, m_cam.stand.y, m_cam.stand.z - heights[i]};
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
        points[i][0] = p.x;
        points[i][1] = p.y;
        points[i][2] = p.z;
        points[i][3] = 1;
    }
    GrTransformProjectPoints(2, points);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    float y[2];
    for (unsigned i = 0; i < 2; ++i)
        y[i] = points[i][3] != 0 ? points[i][1] / points[i][3] : 0;
    // Which height comes out smaller depends on the projection's direction, so the two are sorted
    // here.
    out[0] = y[0] < y[1] ? y[0] : y[1];
    out[1] = y[0] < y[1] ? y[1] : y[0];
}

float CUiPregameScene::GetCreateHeight()
{
    if (m_charCreation == UIPREGAME_NONE)
        return 0;
    CUiCharModel* model = SlotModel(m_charCreation);
    if (!model)
        return 0;
    float heights[2], height;
    model->GetHeightRange(heights, &height);
    // A range of 0 to 0 means the model has no measured heights yet, and is answered as 0.
    return heights[0] == 0 && heights[1] == 0 ? 0 : height;
}

// The child code tells which page speaks. Some notifications go on to the parent under the scene's
// own ids, and the rest change the scene's slots and pages; unknown ids are ignored.
void CUiPregameScene::OnNotify(const FrameNotifyRec& rec)
{
    const uint32_t id = rec.notifyId;
    switch (rec.childCode) {
        case UI_PREGAME_CHILD_LOGIN:
            if (id == UI_LOGIN_NOTIFY_DONE)
                FrameNotifyParent(m_frameId, UI_PREGAME_NOTIFY_LOGGED_IN, rec.param, rec.data);
            else if (id == UI_LOGIN_NOTIFY_CREATE_ACCOUNT)
                FrameNotifyParent(m_frameId, UI_PREGAME_NOTIFY_CREATE_ACCOUNT, rec.param, rec.data);
            else if (id == UI_LOGIN_NOTIFY_8)
                FrameNotifyParent(m_frameId, UI_PREGAME_NOTIFY_9, 0, 0);
            return;
        case UI_PREGAME_CHILD_SELECT:
            switch (id) {
                case UI_SELECT_NOTIFY_EDIT_ACCOUNT:
                    FrameNotifyParent(m_frameId, UI_PREGAME_NOTIFY_EDIT_ACCOUNT, 0, 0);
                    return;
                case UI_SELECT_NOTIFY_ADD_SLOT:
                    AddSlot(reinterpret_cast<const UiPregameSlotRec*>(rec.data));
                    return;
                case UI_SELECT_NOTIFY_CREATE:
                    BeginCreation(unsigned(rec.param));
                    return;
                case UI_SELECT_NOTIFY_DROP_ALL:
                    DropAllSlots();
                    return;
                case UI_SELECT_NOTIFY_DROP_NAME: {
                    const unsigned slot = FindSlot(reinterpret_cast<const char16_t*>(rec.data));
                    if (slot == UIPREGAME_NONE)
                        return;
                    // The index is cleared before the slot is emptied, so the scene does not go on
                    // treating an empty slot as the one on show.
                    if (slot == m_shownSlot)
                        m_shownSlot = UIPREGAME_NONE;
                    DropSlotModel(slot);
                    return;
                }
                case UI_SELECT_NOTIFY_SHOW_LOGIN:
                    ShowLogin(0);
                    return;
                case UI_SELECT_NOTIFY_12:
                    FrameNotifyParent(m_frameId, UI_PREGAME_NOTIFY_10, rec.param, rec.data);
                    return;
                case UI_SELECT_NOTIFY_RENAME: {
                    const auto* names = reinterpret_cast<const UiPregameRenameRec*>(rec.data);
                    if (!names)
                        return;
                    const unsigned slot = FindSlot(names->oldName);
                    if (slot != UIPREGAME_NONE)
                        UipregameCopyName(m_charSlots[slot].name, names->newName);
                    return;
                }
                case UI_SELECT_NOTIFY_PLAY:
                    FrameNotifyParent(m_frameId, UI_PREGAME_NOTIFY_PLAY, rec.param, rec.data);
                    return;
                case UI_SELECT_NOTIFY_SELECT_NAME:
                    // A name that no slot has gives UIPREGAME_NONE, which takes the current
                    // character off the view.
                    SelectSlot(FindSlot(reinterpret_cast<const char16_t*>(rec.data)), false);
                    return;
                case UI_SELECT_NOTIFY_16:
                    FrameNotifyParent(m_frameId, UI_PREGAME_NOTIFY_ACCOUNT, rec.param, rec.data);
                    return;
                default:
                    return;
            }
        case UI_PREGAME_CHILD_PVPPVE:
            if (id == UI_PVPPVE_NOTIFY_BACK)
                BackToSelect();
            else if (id == UI_PVPPVE_NOTIFY_CHOICE)
                FrameNotifyParent(m_frameId, UI_PREGAME_NOTIFY_PLAY_WAIT, rec.param, rec.param);
            return;
        default:
            return;
    }
}

int32_t CUiPregameScene::OnSceneMessage(uint32_t msgId, void* msg, void* out)
{
    switch (msgId) {
        case UI_PREGAME_MSG_FINISH:
            LeaveCreation();
            return 0;
        case UI_PREGAME_MSG_CREATE_PREPARE:
            CreateModel();
            return 0;
        case UI_PREGAME_MSG_GET_CREATE_HEIGHT:
            FrameAnswerValue<float>(out, GetCreateHeight());
            return 0;
        case UI_PREGAME_MSG_GET_SCREEN_SPAN:
            if (out)
                GetScreenSpan(static_cast<float*>(out));
            return 0;
        case UI_PREGAME_MSG_SET_APPEARANCE: {
            CUiCharModel* model =
                m_charCreation != UIPREGAME_NONE ? SlotModel(m_charCreation) : nullptr;
            ASSERT_MSG(model, "model");
            model->SetAppearance(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            // The composite is built and posed at once, without waiting for the next frame, so
            // that Frame and GetScale below see the new figure. The models gathered on the way are
            // thrown away.
            CompositeProcessPending();
            model->Update(0, &m_listA);
            m_listA.SetCount(0);
            // In these two presets the camera is left alone while the appearance is being changed.
            if (m_cam.preset != UI_PREGAME_PRESET_CREATE_1 &&
                m_cam.preset != UI_PREGAME_PRESET_CREATE_2)
                Frame(true);
            ModelSetScale(m_models[UIPREGAME_MODEL_BASE], model->GetScale());
            return 0;
        }
        case UI_PREGAME_MSG_SET_COMPONENT: {
            CUiCharModel* model =
                m_charCreation != UIPREGAME_NONE ? SlotModel(m_charCreation) : nullptr;
            ASSERT_MSG(model, "m_charSlots[m_charCreation].model");
            const auto* rec = static_cast<const UiPregameComponentRec*>(msg);
            // A null record or a component number outside the model's range is ignored.
            if (rec && rec->component < CUiCharModel::COMPONENTS)
                model->SetComponent(rec->value, rec->component);
            return 0;
        }
        case UI_PREGAME_MSG_SHOW_CREATION:
            m_shownSlot = msg ? m_charCreation : UIPREGAME_NONE;
            return 0;
        case UI_PREGAME_MSG_GET_CREATE_SLOT:
            FrameAnswerValue<uint32_t>(out, m_charCreation);
            return 0;
        case UI_PREGAME_MSG_GET_STATE:
            FrameAnswerValue<uint32_t>(out, GetPage());
            return 0;
        case UI_PREGAME_MSG_AUTO_LOGIN: {
            ASSERT_MSG(!Page(UI_PREGAME_CHILD_SELECT), "IsStateLogin()");
            // The log-in page takes the password when it is there.
            if (const uint32_t login = Page(UI_PREGAME_CHILD_LOGIN))
                FrameSendMessage(login, UI_PREGAME_MSG_AUTO_LOGIN, msg, nullptr);
            return 0;
        }
        case UI_PREGAME_MSG_LOGGED_IN: {
            // An old select page has to go first, as ShowSelect creates the new one under the same
            // child code.
            if (const uint32_t select = Page(UI_PREGAME_CHILD_SELECT))
                FrameDestroy(select);
            if (const uint32_t login = Page(UI_PREGAME_CHILD_LOGIN)) {
                // The log-in page is disabled at once and destroyed after fading from 1 to 0 in a
                // quarter of a second, so for that time it exists beside the new select page.
                FrameEnable(login, 0);
                FrameFadeOpacity(login, 1, 0, UIPREGAME_LOGIN_FADE, FRAME_FADE_DESTROY);
            }
            ShowSelect();
            return 0;
        }
        case UI_PREGAME_MSG_SET_PRESET: {
            const uint32_t preset = uint32_t(reinterpret_cast<uintptr_t>(msg));
            // Presets outside the known range are ignored, and the camera keeps the one it has.
            if (preset >= UI_PREGAME_PRESETS)
                return 0;
            UiPregameCamSetPreset(&m_cam, preset);
            Frame(true);
            return 0;
        }
        case UI_PREGAME_MSG_SELECT_REFRESH:
            if (const uint32_t select = Page(UI_PREGAME_CHILD_SELECT))
                FrameSendMessage(select, UI_SELECT_MSG_REFRESH, nullptr, nullptr);
            return 0;
        case UI_PREGAME_MSG_SHOW_PAGE: {
            const uint32_t show = uint32_t(reinterpret_cast<uintptr_t>(msg));
            switch (GetPage()) {
                case UI_PREGAME_PAGE_IS_LOGIN:
                    FrameShow(Page(UI_PREGAME_CHILD_LOGIN), show);
                    break;
                case UI_PREGAME_PAGE_IS_SELECT:
                    FrameShow(Page(UI_PREGAME_CHILD_SELECT), show);
                    if (show) {
                        // The character goes and comes back with its page: with slot 2 on show,
                        // hiding saves 2 and shows none, and showing the page puts 2 back.
                        m_shownSlot = m_savedShownSlot;
                    } else {
                        m_savedShownSlot = m_shownSlot;
                        m_shownSlot = UIPREGAME_NONE;
                    }
                    break;
                case UI_PREGAME_PAGE_IS_PVPPVE:
                    FrameShow(Page(UI_PREGAME_CHILD_PVPPVE), show);
                    break;
                default:
                    break;
            }
            return 0;
        }
        default:
            return 0;
    }
}

} // namespace

// The first switch handles what must work before a scene is bound, including its creation. From
// there on messages need the bound scene, and without one they go to the base procedure.
int32_t UiPregameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc, FRAME_STYLE_OWN_PROJECTION);
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!s_scene, "!s_scene");
            s_scene = UiCtlBind<CUiPregameScene>(hdr, hdr->frameId);
            // The message points at the creation parameter, so it is read through once. A null
            // message counts as no parameter.
            s_scene->Create(msg ? *static_cast<void**>(msg) : nullptr);
            return FrameCallBaseProc(hdr, msg, out);
        }
        default:
            break;
    }
    auto* scene = static_cast<CUiPregameScene*>(UiCtlBoundOrNull(hdr));
    if (!scene)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_DESTROY:
            // Cleared before the scene is unbound, so that the pointer does not outlive it and a
            // new scene can be created.
            if (s_scene == scene)
                s_scene = nullptr;
            UiCtlUnbind(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DRAW:
            return 0; // the scene draws itself in its own layer
        case FRAME_MSG_ENABLE: {
            const uint32_t enable = uint32_t(reinterpret_cast<uintptr_t>(msg));
            // Passes the state on to each page that exists. The loop relies on
            // UI_PREGAME_CHILD_DNSTAT being the highest child code.
            for (unsigned code = 0; code <= UI_PREGAME_CHILD_DNSTAT; ++code) {
                if (const uint32_t page = scene->Page(code))
                    FrameEnable(page, enable);
            }
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_BUTTON_DOWN:
        case FRAME_MSG_MOUSE_DELTA:
        case FRAME_MSG_WHEEL: {
            // The account store open over the scene takes the mouse.
            if (hdr->msgId != FRAME_MSG_MOUSE_DELTA && UiGetState() == UI_STATE_STORE)
                return 0;
            const auto& rec = *static_cast<const FrameMouseRec*>(msg);
            if (hdr->msgId == FRAME_MSG_BUTTON_DOWN)
                scene->OnButtonDown(rec);
            else if (hdr->msgId == FRAME_MSG_MOUSE_DELTA)
                scene->OnMouseDelta(rec);
            else
                scene->OnWheel(rec);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            scene->OnNotify(*static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case FRAME_MSG_CACHE_LAYER:
            scene->Draw(static_cast<const FrameCacheLayerRec*>(msg)->elapsed);
            return 0;
        case FRAME_MSG_RECT_CHANGED:
            scene->Frame(false);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_TIMER:
            scene->OnTimer(static_cast<const FrameTimerRec*>(msg)->timerId);
            return 0;
        case FRAME_MSG_RENDER:
            scene->Update(*static_cast<const float*>(msg));
            return FrameCallBaseProc(hdr, msg, out);
        case UI_MSG_GAME_LEAVING: {
            const auto* rec = static_cast<const UiGameLeavingRec*>(msg);
            if (rec && rec->leaving) {
                // The select page is destroyed before BackToSelect is called, so that call only
                // closes the creation page and returns early instead of showing a page that is
                // about to go. ShowLogin then does the rest.
                if (scene->Page(UI_PREGAME_CHILD_PVPPVE)) {
                    if (const uint32_t select = scene->Page(UI_PREGAME_CHILD_SELECT))
                        FrameDestroy(select);
                    scene->BackToSelect();
                }
                scene->ShowLogin(0);
            }
            return FrameCallBaseProc(hdr, msg, out);
        }
        case UI_MSG_TRAVEL_CANCELLED: {
            // The record is zeroed, so its leaving flag is false and this scene does not go to the
            // log-in page when the broadcast reaches it.
            UiGameLeavingRec leaving = {};
            FrameBroadcastMessage(UI_MSG_GAME_LEAVING, &leaving, nullptr);
            return FrameCallBaseProc(hdr, msg, out);
        }
        default:
            // Only ids in this range are the scene's own messages; the others belong to the base
            // procedure.
            if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < FRAME_UI_MSG_FIRST)
                return scene->OnSceneMessage(hdr->msgId, msg, out);
            return FrameCallBaseProc(hdr, msg, out);
    }
}
