// The 3D model view and the drag model.
#include "engine/controls/ctlmodelview.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grgeom.h"
#include "engine/model/model.h"

namespace {

const float CTLMODELVIEW_FOV = 0.5235988f; // 30 degrees
const float CTLMODELVIEW_FAR = 1000.0f;
const uint32_t CTLMODELVIEW_LOAD_FLAGS = 0x32;
const uint32_t CTLMODELVIEW_CLEAR_FLAGS = 2;
const unsigned CTLDRAGMODEL_LAYER = 4;
// Bit 4, so 0x10. Take invalidates with this mask and the content-built handler tests the same
// bit, so the two must stay in step.
const uint32_t CTLDRAGMODEL_BUILD_MASK = 1u << CTLDRAGMODEL_LAYER;

// ---------------------------------------------------------------------------
// Model view

class CModelView : public CtlInstance<CModelView>
{
  public:
    // The light goes before the zone it was created in, the same order SetLight keeps.
    ~CModelView() override
    {
        ReleaseLight();
        ReleaseZone();
        ReleaseModel();
    }
    void OnCreate(const FrameMsgHdr* hdr, void* createParam) override
    {
        m_layout.SetFrame(hdr->frameId);
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_CACHE_LAYER);
        // Both the create parameter and its hook may be null. The hook gets a pointer to the
        // member layout, which later answers the rect and measure messages.
        if (const auto* create = static_cast<const CtlModelViewCreate*>(createParam);
            create && create->layoutHook)
            create->layoutHook(hdr->frameId, &m_layout, create->context);
    }
    void ReleaseLight()
    {
        // Clearing the handle after closing makes a second release harmless, and a null m_light is
        // also what tells Draw to skip the light calls.
        if (m_light)
            HandleClose(m_light);
        m_light = nullptr;
    }
    void ReleaseZone()
    {
        if (m_zone)
            HandleClose(m_zone);
        m_zone = nullptr;
    }
    void ReleaseModel()
    {
        if (m_model)
            HandleClose(m_model);
        m_model = nullptr;
    }
    void SetLight(const CtlModelViewLight& rec);
    void SetModel(const char16_t* fileName);
    void Draw(const FrameCacheLayerRec& rec);

    Ui::CLayout m_layout;
    // Eye and target both start at the origin, which gives the look-at no direction, so a caller
    // has to set at least one of them before drawing.
    float m_eye[3] = {0, 0, 0};
    float m_target[3] = {0, 0, 0};
    HGrLight m_light = nullptr;
    HGrLightZone m_zone = nullptr;
    HModel m_model = nullptr;
    // Working list that SetModel and Draw each clear and refill through ModelRender; its contents
    // belong to the latest call only.
    TArray<HGrModel> m_grModels{64};
};

// Reverses the byte order and adds full alpha: {10, 20, 30} becomes {30, 20, 10, 255}.
void ToGrColor(const uint8_t rgb[3], uint8_t out[4])
{
    out[0] = rgb[2];
    out[1] = rgb[1];
    out[2] = rgb[0];
    out[3] = 0xff;
}

// Replaces the light as a whole. Only when both intensities are exactly 0 is no new one built; 0
// and 0.5 still give a light.
void CModelView::SetLight(const CtlModelViewLight& rec)
{
    ReleaseLight();
    if (rec.intensity == 0.0f && rec.secondIntensity == 0.0f)
        return;
    HGrLightZone zone = GrLightZoneCreate(0);
    uint8_t color[4], second[4];
    ToGrColor(rec.color, color);
    ToGrColor(rec.secondColor, second);
    m_light = GrLightZoneCreateLight(zone, GR_LIGHT_DIRECTIONAL, color, rec.intensity);
    GrLightSetDirection(m_light, GrVec3{rec.direction[0], rec.direction[1], rec.direction[2]},
                        false);
    GrLightSetSecondaryColor(m_light, second, rec.secondIntensity);
    // The light stays disabled between draws; Draw enables it just around its own render call.
    GrLightDisable(m_light);
    // The new zone is held in a local until here, so the old one can be closed after its light,
    // which went at the top.
    ReleaseZone();
    m_zone = zone;
}

// Closes the current model first, so a null or empty name simply leaves the view without one.
void CModelView::SetModel(const char16_t* fileName)
{
    ReleaseModel();
    if (!fileName || !*fileName)
        return;
    const float origin[3] = {0, 0, 0};
    m_model = ModelLoad(fileName, origin, CTLMODELVIEW_LOAD_FLAGS, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // A trial render with no elapsed time fills the list, which must be empty beforehand for the
    // count below to speak for this model alone.
    m_grModels.Clear();
    ModelRender(m_model, 0.0f, &m_grModels, 0);
    if (!m_grModels.Count()) {
        // Content that fails to load still gives an instance; it draws nothing.
        LogMsgW(2, u"CtlModelView: model '%S' has nothing to draw", fileName);
        return;
    }
    // Index 0 exists only because the empty list has already returned above.
    GrModelSetTransform(m_grModels[0], 0);
}

// Advances the model by the elapsed time, sets up the view's own camera, then renders. Transforms,
// fog and light are changed for this call only, so each push or enable here needs its matching pop
// or disable on the way out.
void CModelView::Draw(const FrameCacheLayerRec& rec)
{
    // Without a model there is nothing to draw; without a light (both
    // intensities 0) the model is drawn unlit.
    if (!m_model)
        return;
    m_grModels.Clear();
    ModelRender(m_model, rec.elapsed, &m_grModels, 0);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Up is negative z, so the eye must not sit straight above or below the target. An eye at {0,
    // -5, 0} with the target at the origin looks along positive y.
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{m_eye[0], m_eye[1], m_eye[2]},
                      GrVec3{m_target[0], m_target[1], m_target[2]}, GrVec3{0, 0, -1});
    FrameSetPerspective(m_frameId, CTLMODELVIEW_FOV, CTLMODELVIEW_FAR, 0);

    const unsigned count = m_grModels.Count();
    // Has to follow the look-at and perspective calls, since it captures the transforms in force
    // at this moment.
    GrModelsCaptureTransforms(count, m_grModels.Ptr());
    GrModelSetLightZone(count, m_grModels.Ptr(), m_zone);

    const uint32_t black = 0;
    GrDeviceClear(nullptr, CTLMODELVIEW_CLEAR_FLAGS, &black);
    if (m_light)
        GrLightEnable(m_light);
    // The fog state is pushed before being zeroed, so the pop below gives back what was set
    // before.
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, &black, 0.0f, 0.0f);
    GrDeviceSetFogRange(nullptr, 0.0f, 0.0f);
    GrDeviceRenderModels(nullptr, count, m_grModels.Ptr(), 0);
    if (m_light)
        GrLightDisable(m_light);
    GrDevicePopFog(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Expects msg to point at three floats and copies them, so the view keeps no pointer into the
// caller's array.
void ReadVec(const void* msg, float out[3])
{
    const auto* v = static_cast<const float*>(msg);
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

// ---------------------------------------------------------------------------
// Drag model

class CDragModel : public CtlInstance<CDragModel>
{
  public:
    ~CDragModel() override { Release(); }
    void OnCreate(const FrameMsgHdr* hdr, void* createParam) override
    {
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        if (createParam)
            Take(*static_cast<const HGrModel*>(createParam));
    }
    void Release()
    {
        if (m_model)
            HandleClose(m_model);
        m_model = nullptr;
    }
    // Keeps a duplicate, so the caller still owns the handle it passed and Release closes only the
    // copy. A null model just drops the current one. Invalidating the layer leads to the
    // content-built message, where the new model is handed to the frame.
    void Take(HGrModel model)
    {
        Release();
        if (model)
            m_model = GrModelDuplicate(model);
        FrameInvalidateLayers(m_frameId, CTLDRAGMODEL_BUILD_MASK);
    }

    HGrModel m_model = nullptr;
};

} // namespace

int32_t CtlModelViewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Answered ahead of the param check, which would otherwise return 0 for a class message before
    // the style was set.
    if (hdr->msgId == FRAME_MSG_GET_BASE) {
        // No base; the view draws with its own projection in the drawing pass.
        *static_cast<FrameGetBaseRec*>(msg)->styles |= FRAME_STYLE_OWN_PROJECTION;
        return 0;
    }
    if (!hdr->param)
        return 0; // the class messages of the procedure itself
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            CModelView::Create(hdr, msg);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            if (*hdr->param) {
                // The layout is cleared while the instance still exists; the base procedure sees
                // the message after both steps.
                CModelView::Ptr(hdr)->m_layout.Clear();
                CModelView::Destroy(hdr);
            }
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    // Fetched only after create and destroy are dealt with, as the cases below use the instance
    // without a null check.
    CModelView* view = CModelView::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CACHE_LAYER:
            view->Draw(*static_cast<const FrameCacheLayerRec*>(msg));
            break;
        case FRAME_MSG_RECT_CHANGED: {
            const auto* f = static_cast<const float*>(msg);
            // The rectangle starts at the third float of the message; the first two are skipped.
            view->m_layout.Apply(FrameRect{f[2], f[3], f[4], f[5]});
            break;
        }
        case FRAME_MSG_MEASURE: {
            // The base answers first and the layout then overrides it, unless its size is 0 in
            // both directions: (0, 20) replaces the base's answer, (0, 0) keeps it. Returning here
            // avoids a second base call.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            const FramePoint size =
                view->m_layout.Measure(FramePoint{rec->maxWidth, rec->maxHeight});
            if (size.x != 0.0f || size.y != 0.0f)
                FrameAnswerMeasure(msg, size);
            return result;
        }
        case CTLMODELVIEW_MSG_SET_EYE:
            ReadVec(msg, view->m_eye);
            break;
        case CTLMODELVIEW_MSG_SET_TARGET:
            ReadVec(msg, view->m_target);
            break;
        case CTLMODELVIEW_MSG_SET_LIGHT:
            view->SetLight(*static_cast<const CtlModelViewLight*>(msg));
            break;
        case CTLMODELVIEW_MSG_SET_MODEL:
            view->SetModel(static_cast<const char16_t*>(msg));
            break;
        case CTLMODELVIEW_MSG_GET_MODEL:
            if (out)
                *static_cast<HModel*>(out) = view->m_model;
            break;
        case CTLMODELVIEW_MSG_PLAY_SEQUENCE:
            // A request without a model is dropped, not remembered, so the model has to be set
            // before its sequence is played.
            if (view->m_model) {
                const auto* seq = static_cast<const CtlModelViewSequence*>(msg);
                ModelPlaySequence(view->m_model, seq->key, seq->flags);
            }
            break;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void CtlModelViewSetEye(uint32_t frameId, const float eye[3])
{
    FrameSendMessage(frameId, CTLMODELVIEW_MSG_SET_EYE, const_cast<float*>(eye), nullptr);
}

void CtlModelViewSetTarget(uint32_t frameId, const float target[3])
{
    FrameSendMessage(frameId, CTLMODELVIEW_MSG_SET_TARGET, const_cast<float*>(target), nullptr);
}

void CtlModelViewSetLight(uint32_t frameId, const float direction[3], const uint8_t color[3],
                          float intensity, const uint8_t secondColor[3], float secondIntensity)
{
    CtlModelViewLight rec{};
    for (unsigned i = 0; i < 3; ++i) {
        rec.secondColor[i] = secondColor[i];
        rec.direction[i] = direction[i];
        rec.color[i] = color[i];
    }
    rec.secondIntensity = secondIntensity;
    rec.intensity = intensity;
    FrameSendMessage(frameId, CTLMODELVIEW_MSG_SET_LIGHT, &rec, nullptr);
}

void CtlModelViewSetModel(uint32_t frameId, const char16_t* fileName)
{
    FrameSendMessage(frameId, CTLMODELVIEW_MSG_SET_MODEL, const_cast<char16_t*>(fileName), nullptr);
}

void CtlModelViewPlaySequence(uint32_t frameId, uint32_t key, uint32_t flags)
{
    CtlModelViewSequence rec{key, flags};
    FrameSendMessage(frameId, CTLMODELVIEW_MSG_PLAY_SEQUENCE, &rec, nullptr);
}

// The handle is the view's own, not a duplicate: the caller must not close it, and it ends with
// the next model change or the view. Null means no model is set.
HModel CtlModelViewGetModel(uint32_t frameId)
{
    return FrameAsk<HModel>(frameId, CTLMODELVIEW_MSG_GET_MODEL);
}

int32_t CtlDragModelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    (void)out;
    if (!hdr->param)
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            CDragModel::Create(hdr, msg);
            return 0;
        case FRAME_MSG_DESTROY:
            if (*hdr->param)
                CDragModel::Destroy(hdr);
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            CDragModel* drag = CDragModel::Ptr(hdr);
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // Models are handed over only when layer 4 was invalidated: a mask of 0x11 passes,
            // 0x08 does not.
            if (drag->m_model && (rec->invalidLayers & CTLDRAGMODEL_BUILD_MASK))
                FrameSetLayerModels(hdr->frameId, 1, &drag->m_model, CTLDRAGMODEL_LAYER);
            return 0;
        }
        case CTLDRAGMODEL_MSG_SET_MODEL:
            ASSERT_MSG(*hdr->param, "prop");
            CDragModel::Ptr(hdr)->Take(*static_cast<const HGrModel*>(msg));
            return 0;
        default:
            return 0;
    }
}

void CtlDragModelSetModel(uint32_t frameId, HGrModel model)
{
    // The message carries the address of the handle, not the handle itself, the same form the
    // create parameter takes.
    FrameSendMessage(frameId, CTLDRAGMODEL_MSG_SET_MODEL, &model, nullptr);
}
