// The short burst that marks a newly active quest on the compass: two
// turning glows that swell and fade within a second, in a frame of their
// own (child 0 of the compass) that destroys itself.
#include "game/ui/game/compass/compassint.h"

#include "base/rtl/file.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t COMPASSEFFECT_ART = 111831;
const uint32_t COMPASSEFFECT_SOUND = 122702;
const float COMPASSEFFECT_SIZE = 65;
const float COMPASSEFFECT_SMOOTH = 0.5f;
const float COMPASSEFFECT_PI = 3.14159265359f;

struct CompassEffect
{
    float size = COMPASSEFFECT_SIZE;
    float value = 0.0001f;
    float velocity = 0;
    float elapsed = 0;
    HGrModel glows[2] = {};
};

void CompasseffectStep(CompassEffect* e, uint32_t frame, float dt)
{
    e->elapsed += dt;
    const float t = std::min(e->elapsed, 1.0f);
    // Critically damped toward 1 for the first half second, then back.
    const float target = t < 0.5f ? 1.0f : 0.0001f;
    const float w = 2 / COMPASSEFFECT_SMOOTH, k = w * dt;
    const float f = 1 / (1 + k + k * k / 2 + k * k * k / 6);
    const float d = e->value - target, g = dt * (e->velocity + w * d);
    e->value = target + f * (d + g);
    e->velocity = f * (e->velocity - w * g);
    const float envelope =
        std::clamp(t <= 0.1f ? t / 0.1f : t <= 0.9f ? 1.0f : 1 - (t - 0.9f) / 0.1f, 0.0f, 1.0f);
    const uint32_t color =
        uint32_t(std::floor(envelope * 0.85f * 255)) << 24 | 0xFF8019;
    FramePoint size = {COMPASSEFFECT_SIZE, COMPASSEFFECT_SIZE};
    FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    const float scales[2] = {e->size * e->value, e->size * e->value * 1.65f};
    const float angles[2] = {-0.9f * COMPASSEFFECT_PI * t, 1.5f * COMPASSEFFECT_PI * t};
    for (unsigned i = 0; i < 2; ++i) {
        if (!e->glows[i])
            continue;
        CompassPlaceQuad(e->glows[i], size.x / 2, size.y / 2, scales[i], angles[i]);
        GrModelSetColor(e->glows[i], color);
    }
}

} // namespace

int32_t CompassQuestEffectProc(const FrameMsgHdr* hdr, void* msg, void*)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto* e = new CompassEffect;
        for (HGrModel& glow : e->glows)
            glow = CompassQuadModel(COMPASSEFFECT_ART);
        *hdr->param = e;
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_RENDER);
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        CompasseffectStep(e, hdr->frameId, 0);
        return 0;
    }
    auto* e = hdr->param ? static_cast<CompassEffect*>(*hdr->param) : nullptr;
    if (!e)
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_DESTROY:
            for (HGrModel& glow : e->glows)
                CompassCloseModel(&glow);
            delete e;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CONTENT_BUILT:
            for (HGrModel& glow : e->glows)
                if (glow)
                    FrameSetLayerModels(hdr->frameId, 1, &glow, COMPASS_LAYER_OVER);
            return 0;
        case FRAME_MSG_RENDER:
            CompasseffectStep(e, hdr->frameId, msg ? *static_cast<const float*>(msg) : 0.0f);
            if (e->elapsed > 1 && !FrameIsDestroying(hdr->frameId))
                FrameDestroy(hdr->frameId);
            return 0;
        default:
            return 0;
    }
}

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
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(COMPASSEFFECT_SOUND, name);
    UiPlaySound(name, false);
}
