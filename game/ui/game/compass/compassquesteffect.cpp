// The short burst that marks a newly active quest on the compass: two
// turning glows that swell and fade within a second, in a frame of their
// own (child 0 of the compass) that destroys itself.
#include "game/ui/game/compass/compassint.h"

#include "base/rtl/file.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const uint32_t COMPASSEFFECT_ART = 111831;
const uint32_t COMPASSEFFECT_SOUND = 122702;
const float COMPASSEFFECT_SIZE = 65;
const float COMPASSEFFECT_SMOOTH = 0.5f;

// Holds the animation state of one burst. m_value is the current scale factor, m_velocity its rate
// of change and m_elapsed the seconds run so far; CompasseffectStep advances all three.
class CCompassEffect : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;

    float m_size = COMPASSEFFECT_SIZE;
    float m_value = 0.0001f;
    float m_velocity = 0;
    float m_elapsed = 0;
    HGrModel m_glows[2] = {};
};

// Advances the burst by dt seconds and applies size, angle and colour to both glows. A dt of 0
// leaves the state unchanged, which OnCreate uses to place the glows.
void CompasseffectStep(CCompassEffect* e, uint32_t frame, float dt)
{
    e->m_elapsed += dt;
    const float t = std::min(e->m_elapsed, 1.0f);
    // Critically damped toward 1 for the first half second, then back.
    const float target = t < 0.5f ? 1.0f : 0.0001f;
    // w is 4 here, and f approximates exp(-k): at 1/60 second k is about 0.067 and f about 0.936.
    // It stays between 0 and 1 for long frames too, so the spring does not blow up. After half a
    // second the value is only near 0.59, so the glows turn back before reaching full size.
    const float w = 2 / COMPASSEFFECT_SMOOTH, k = w * dt;
    const float f = 1 / (1 + k + k * k / 2 + k * k * k / 6);
    const float d = e->m_value - target, g = dt * (e->m_velocity + w * d);
    e->m_value = target + f * (d + g);
    e->m_velocity = f * (e->m_velocity - w * g);
    // Fades in over the first tenth and out over the last: t = 0.05 gives 0.5 and an alpha of 108,
    // the plateau 216. The clamp catches rounding at the ends.
    const float envelope = std::clamp(t <= 0.1f   ? t / 0.1f
                                      : t <= 0.9f ? 1.0f
                                                  : 1 - (t - 0.9f) / 0.1f,
                                      0.0f, 1.0f);
    const uint32_t color = uint32_t(std::floor(envelope * 0.85f * 255)) << 24 | 0xFF8019;
    FramePoint size = {COMPASSEFFECT_SIZE, COMPASSEFFECT_SIZE};
    FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    // The second glow is 1.65 times larger and turns the other way; over the second they reach
    // -162 and 270 degrees.
    const float scales[2] = {e->m_size * e->m_value, e->m_size * e->m_value * 1.65f};
    const float angles[2] = {-0.9f * std::numbers::pi_v<float> * t,
                             1.5f * std::numbers::pi_v<float> * t};
    for (unsigned i = 0; i < 2; ++i) {
        if (!e->m_glows[i])
            continue;
        CompassPlaceQuad(e->m_glows[i], size.x / 2, size.y / 2, scales[i], angles[i]);
        GrModelSetColor(e->m_glows[i], color);
    }
}

} // namespace

void CCompassEffect::OnCreate(void* /*msg*/)
{
    for (HGrModel& glow : m_glows)
        glow = CompassQuadModel(COMPASSEFFECT_ART);
    // The render message supplies the time steps, so without this registration the burst would
    // neither move nor end.
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    CompasseffectStep(this, m_frameId, 0);
}

void CCompassEffect::OnDestroy()
{
    for (HGrModel& glow : m_glows)
        UiCtlRelease(&glow);
}

void CCompassEffect::OnBuildContent(void* /*msg*/)
{
    for (HGrModel& glow : m_glows)
        if (glow)
            FrameSetLayerModels(m_frameId, 1, &glow, COMPASS_LAYER_OVER);
    KeepFromBase();
}

int32_t CompassQuestEffectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The effect has no base procedures: every message ends here.
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
        case FRAME_MSG_CONTENT_BUILT:
            UiCtlBoundProc<CCompassEffect>(hdr, msg, out);
            return 0;
        case FRAME_MSG_RENDER: {
            // Stepped here, outside the binding: the last step ends the effect.
            CCompassEffect* e = UiCtlInstanceOf<CCompassEffect>(hdr);
            CompasseffectStep(e, hdr->frameId, msg ? *static_cast<const float*>(msg) : 0.0f);
            // By now the envelope has reached 0, so the frame vanishes unseen. The instance must
            // not be touched after the destroy call.
            if (e->m_elapsed > 1 && !FrameIsDestroying(hdr->frameId))
                FrameDestroy(hdr->frameId);
            return 0;
        }
        default:
            return 0;
    }
}

// Restarts the burst if one is still running, as both would use the same child id. The sound plays
// even when the frame cannot be created.
void CompassQuestEffectStart(uint32_t compass)
{
    if (const uint32_t old = FrameGetChild(compass, COMPASS_CHILD_EFFECT))
        FrameDestroy(old);
    const uint32_t effect = FrameCreate(compass, 0, COMPASS_CHILD_EFFECT, CompassQuestEffectProc,
                                        nullptr, u"CompassQuestEffect");
    if (effect) {
        FrameSetDepth(effect, 1);
        FrameSetRect(effect, FramePoint{0, 0}, FramePoint{COMPASSEFFECT_SIZE, COMPASSEFFECT_SIZE});
    }
    UiPlaySoundFile(COMPASSEFFECT_SOUND);
}
