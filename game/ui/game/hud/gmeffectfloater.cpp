// The effect floater: evaluates its three key tracks each frame and draws
// its one model with the current position, scale and opacity.
#include "game/ui/game/hud/gmeffectfloater.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grgeom.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"

#include <algorithm>
#include <cmath>

namespace {

// The float nearest to 1/3.
const float EFFECTFLOATER_THIRD = 1.0f / 3.0f;
const unsigned EFFECTFLOATER_LAYER = 5;
// Layer 5 as a mask, 1 << 5 = 32: drawing takes the layer's index, while the invalid-layer test in
// OnBuildContent needs its bit.
const uint32_t EFFECTFLOATER_LAYER_BIT = 1u << EFFECTFLOATER_LAYER;

// Each time step moves m_elapsed, re-evaluates the three tracks into the m_cur values and
// invalidates the content; the later content build draws from those cached values and never reads
// the tracks itself.
class CEffectFloater : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;

    float m_elapsed = 0, m_duration = 0;
    struct
    {
        // The floater's own duplicate of the creator's handle, taken in OnCreate and closed in
        // OnDestroy.
        HGrModel model = nullptr;
        // The model-space rectangle, as minimum x, y then maximum x, y, that is stretched to size
        // times the current scale.
        float rect[4] = {};
        float size[2] = {};
    } m_image;
    EffectTrackScalar m_opacity, m_scale;
    EffectTrackPoint m_position;
    float m_curOpacity = 0, m_curScale = 0;
    FramePoint m_curPosition{0, 0};
    // Set once, when m_elapsed reaches m_duration; from then on time messages are ignored, so the
    // parent is notified a single time.
    bool m_finished = false;
};

// Copies keys with cumulative times; the first key starts the track at 0
// whatever the caller gave.
template <typename K>
float EffectfloaterSetKeys(TArray<K>* track, const K* keys, unsigned count)
{
    ASSERT_MSG(track && keys && count, "track && keys");
    track->Clear();
    track->Append(keys, count);
    K* k = track->Ptr();
    k[0].time = 0;
    k[0].kind = EFFECT_KEY_HOLD;
    // Turns each key's delay after its predecessor into a time from the start of the track: delays
    // 0.5, 1, 2 become 0, 1, 3, and 3 is returned as the length. The search below needs the
    // ascending order this gives for non-negative delays.
    for (unsigned i = 1; i < count; ++i)
        k[i].time += k[i - 1].time;
    return k[count - 1].time;
}

// The index of the first key whose time is greater than t, or count.
template <typename K>
unsigned EffectfloaterFindAfter(const TArray<K>& keys, float t)
{
    // Binary search over ascending times. With keys at 0, 1 and 3, t = 1 gives 2 because an equal
    // time counts as passed, and t = 3 gives 3, the count, meaning the track has ended.
    unsigned lo = 0, hi = keys.Count();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (t >= keys[mid].time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

float EffectfloaterFraction(float t, float t0, float t1)
{
    // Between ordered keys the search already ensures t0 <= t < t1; the fallback keeps a
    // zero-length span from dividing by zero and lands on the later key.
    return t1 > t0 ? (t - t0) / (t1 - t0) : 1.0f;
}

void EffectfloaterEvaluate(CEffectFloater* obj)
{
    obj->m_curOpacity = EffectTrackEvaluate(obj->m_opacity, obj->m_elapsed);
    obj->m_curScale = EffectTrackEvaluate(obj->m_scale, obj->m_elapsed);
    obj->m_curPosition = EffectTrackEvaluate(obj->m_position, obj->m_elapsed);
}

void EffectfloaterAdvance(CEffectFloater* obj, float dt)
{
    obj->m_elapsed += dt;
    if (obj->m_elapsed >= obj->m_duration) {
        // Clamping before the evaluation makes the last frame show the end values exactly, however
        // far a long step overshoots.
        obj->m_elapsed = obj->m_duration;
        obj->m_finished = true;
    }
    EffectfloaterEvaluate(obj);
    FrameInvalidateContent(obj->m_frameId);
    // The final values are evaluated and invalidated first, and the notification must stay the
    // last statement, since the parent may destroy obj during it.
    if (obj->m_finished) {
        FrameUnregisterMessage(obj->m_frameId, FRAME_MSG_TIME);
        FrameNotifyParent(obj->m_frameId, EFFECT_FLOATER_NOTIFY_DONE, 0, 0);
    }
}

void EffectFloaterDraw(CEffectFloater* obj, uint32_t styles)
{
    ASSERT_MSG(obj->m_image.model, "m_image.model");
    float width = obj->m_curScale * obj->m_image.size[0];
    float height = obj->m_curScale * obj->m_image.size[1];
    FramePoint centre = obj->m_curPosition;
    // In this style position and size are fractions of the size read here: x = 0.5 with a width of
    // 800 becomes 400.
    if (styles & EFFECT_FLOATER_STYLE_RELATIVE) {
        FramePoint parentSize{0, 0};
        FrameGetGeometry(obj->m_frameId, nullptr, nullptr, &parentSize, nullptr);
        width *= parentSize.x;
        centre.x *= parentSize.x;
        height *= parentSize.y;
        centre.y *= parentSize.y;
    }
    const float* rect = obj->m_image.rect;
    ASSERT_MSG(rect[0] <= rect[2] && rect[1] <= rect[3], "MathRectIsValid(rect)");
    const float rw = rect[2] - rect[0], rh = rect[3] - rect[1];
    const float cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
    // A vertex goes through these steps in reverse: the rectangle's centre moves to the origin, is
    // scaled there, then moves to the current position. Scaling about the centre keeps the image
    // in place while its scale changes.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{centre.x, centre.y, 0});
    // A rectangle 64 wide with size 32 and scale 2 gives 64 / 64 = 1. An empty side scales to 0
    // instead of dividing by zero.
    GrTransformScale(GR_TRANSFORM_WORLD,
                     GrVec3{rw > 0 ? width / rw : 0, rh > 0 ? height / rh : 0, 1});
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{-cx, -cy, 0});
    GrModelSetTransform(obj->m_image.model, 0);
    // Key values may lie outside 0 to 1; without the clamp the alpha could exceed the 8 bits it
    // has above the colour. Full opacity gives 255 and so 0xffffffff.
    const float alpha = std::clamp(obj->m_curOpacity, 0.0f, 1.0f) * 255.0f;
    const uint32_t color = 0x00ffffffu | (MathRoundToUnsigned(alpha) << 24);
    GrModelSetColor(obj->m_image.model, color);
    FrameSetLayerModels(obj->m_frameId, 1, &obj->m_image.model, EFFECTFLOATER_LAYER);
}

void CEffectFloater::OnCreate(void* msg)
{
    const auto* param = FrameCreateParam<EffectFloaterCreateParam>(msg);
    ASSERT_MSG(param, "msg.createParam");
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
    m_image.model = param->model ? HandleDuplicate(param->model) : nullptr;
    std::copy(param->rect, param->rect + 4, m_image.rect);
    std::copy(param->size, param->size + 2, m_image.size);
    // Each call fills a track and returns its length. The longest sets the duration, so lengths 1,
    // 3 and 2 run for 3 while the shorter tracks hold their last value.
    const float lengths[] = {
        EffectTrackSetKeys(&m_opacity, param->opacityKeys, param->opacityCount),
        EffectTrackSetKeys(&m_position, param->positionKeys, param->positionCount),
        EffectTrackSetKeys(&m_scale, param->scaleKeys, param->scaleCount)};
    m_duration = std::max({0.0f, lengths[0], lengths[1], lengths[2]});
    // Gives the first draw the values at time 0, as it may come before any time message.
    EffectfloaterEvaluate(this);
    KeepFromBase();
}

void CEffectFloater::OnDestroy()
{
    HandleCloseSafe(m_image.model);
    KeepFromBase();
}

void CEffectFloater::OnBuildContent(void* msg)
{
    if (static_cast<const FrameContentBuiltRec*>(msg)->invalidLayers & EFFECTFLOATER_LAYER_BIT)
        EffectFloaterDraw(this, FrameTestStyles(m_frameId, EFFECT_FLOATER_STYLE_RELATIVE));
}

} // namespace

// From 0 to 10 at t = 0.5, linear gives 5, ease-in 1.25 and ease-out about 7.94. Other kinds, hold
// among them, stay at a, so the value jumps once the next key is reached.
float EffectKeyLerp(uint32_t kind, float a, float b, float t)
{
    switch (kind) {
        case EFFECT_KEY_LINEAR:
            return a + t * (b - a);
        case EFFECT_KEY_EASE_IN:
            return a + t * t * t * (b - a);
        case EFFECT_KEY_EASE_OUT:
            return a + std::pow(t, EFFECTFLOATER_THIRD) * (b - a);
        default:
            return a;
    }
}

FramePoint EffectKeyLerpPoint(uint32_t kind, FramePoint a, FramePoint b, float t)
{
    // Both axes share one t and one curve, so the point travels in a straight line and only its
    // speed varies.
    return FramePoint{EffectKeyLerp(kind, a.x, b.x, t), EffectKeyLerp(kind, a.y, b.y, t)};
}

float EffectTrackSetKeys(EffectTrackScalar* track, const EffectKeyScalar* keys, unsigned count)
{
    ASSERT_MSG(track && keys && count, "track && keys");
    return EffectfloaterSetKeys(&track->keys, keys, count);
}

float EffectTrackSetKeys(EffectTrackPoint* track, const EffectKeyPoint* keys, unsigned count)
{
    ASSERT_MSG(track && keys && count, "track && keys");
    return EffectfloaterSetKeys(&track->keys, keys, count);
}

float EffectTrackEvaluate(const EffectTrackScalar& track, float time)
{
    // The track must hold at least one key, as the setter asserts. The first key is at 0, so index
    // 0 comes back only for a time before the start.
    const unsigned after = EffectfloaterFindAfter(track.keys, time);
    if (after == 0)
        return track.keys[0].value;
    if (after >= track.keys.Count())
        return track.keys[track.keys.Count() - 1].value;
    const EffectKeyScalar& k0 = track.keys[after - 1];
    const EffectKeyScalar& k1 = track.keys[after];
    // The curve comes from the key the segment ends at, which is why the first key's own kind has
    // no effect.
    return EffectKeyLerp(k1.kind, k0.value, k1.value,
                         EffectfloaterFraction(time, k0.time, k1.time));
}

FramePoint EffectTrackEvaluate(const EffectTrackPoint& track, float time)
{
    const unsigned after = EffectfloaterFindAfter(track.keys, time);
    if (after == 0)
        return FramePoint{track.keys[0].x, track.keys[0].y};
    if (after >= track.keys.Count()) {
        const EffectKeyPoint& last = track.keys[track.keys.Count() - 1];
        return FramePoint{last.x, last.y};
    }
    const EffectKeyPoint& k0 = track.keys[after - 1];
    const EffectKeyPoint& k1 = track.keys[after];
    return EffectKeyLerpPoint(k1.kind, FramePoint{k0.x, k0.y}, FramePoint{k1.x, k1.y},
                              EffectfloaterFraction(time, k0.time, k1.time));
}

int32_t EffectFloaterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case UI_CTL_MSG_GET_OBJECT: // tests read the floater's state
            UiCtlAnswerObject(hdr, out);
            return 0;
        case FRAME_MSG_TIME: {
            // The last step tells the parent, which may destroy this frame
            // (and its object) before the call returns: nothing of the object
            // is touched after it.
            CEffectFloater* obj = UiCtlInstanceOf<CEffectFloater>(hdr);
            // A time message without a step is dropped, as is one arriving after the end.
            if (!obj->m_finished && msg)
                EffectfloaterAdvance(obj, *static_cast<const float*>(msg));
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CEffectFloater>(hdr, msg, out);
}

bool EffectFloaterGetState(uint32_t frameId, EffectFloaterState* state)
{
    const CEffectFloater* obj = UiCtlObjectOf<CEffectFloater>(frameId);
    // For a frame without a floater object the caller's state is left unwritten.
    if (!obj)
        return false;
    *state = {obj->m_elapsed,  obj->m_duration,    obj->m_curOpacity,
              obj->m_curScale, obj->m_curPosition, obj->m_finished};
    return true;
}
