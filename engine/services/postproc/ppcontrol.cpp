// Post-processing controls: targets, critically damped smoothing under one
// master fade, the effect mask the chain draws from, and the brightness quad.
#include "engine/services/postproc/ppcontrol.h"

#include <algorithm>
#include <cmath>

#include "engine/gr/grgeom.h"
#include "engine/services/postproc/postproc.h"
#include "base/rtl/rtlmath.h"
#include "engine/services/postproc/ppint.h"

namespace {

// A critically damped smoother of up to three values with one smoothing
// time (0 follows the target at once).
template <unsigned N>
struct Smoother
{
    // Has to stay the first member: the controls below initialise their smoothers with
    // {EFFECT_SMOOTHING_SECONDS}, which sets this field alone.
    float time = 0;
    float value[N] = {};
    float target[N] = {};
    float velocity[N] = {};

    void Step(float seconds) { SmoothCdStepValues(time, N, value, target, velocity, seconds); }
};

// The effect smoothers' time; the master's is set by the fades.
const float EFFECT_SMOOTHING_SECONDS = 0.5f;

const uint32_t WHITE = 0xFFFFFFFF;
const unsigned QUAD_TEXOP = 14;
const uint32_t QUAD_TEXFLAGS = 26;
const unsigned QUAD_SORT = 15;

// The module's one context record.
struct PostProcControls
{
    // The weight of the controls against the base values: at 0 the base shows, at 1 the smoothed
    // control values do.
    Smoother<1> master;
    Smoother<1> brightness = {EFFECT_SMOOTHING_SECONDS};
    Smoother<3> pulse = {EFFECT_SMOOTHING_SECONDS}; // amplitude, level, rate
    // The sum of rate times elapsed seconds, so a change of rate bends the phase without a jump.
    float pulsePhase = 0;
    Smoother<2> tone = {EFFECT_SMOOTHING_SECONDS};
    Smoother<2> tint = {EFFECT_SMOOTHING_SECONDS};
    Smoother<3> tintColor = {EFFECT_SMOOTHING_SECONDS};
    PostProcBase base = {0, false, {0, 1}, {0, 1}, {1, 1, 1}};
    // Bits of the controls that have been set since the last complete fade-out; a control without
    // its bit leaves the base value in place.
    uint32_t active = 0;
    // Outputs.
    float brightnessOut = 0;
    float toneOut[2] = {0, 1};
    float tintOut[2] = {0, 1};
    float tintColorOut[3] = {1, 1, 1};
    uint32_t effectMask = 0;
    uint32_t capabilityMask = 0;
    bool initialized = false;
    HGrModel quad = nullptr;
};

PostProcControls s_pp;

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

void ResetValues()
{
    // The quad is carried over because the plain assignment would lose its handle without closing
    // it. Everything else returns to its default, including the base values, the capability mask
    // and the initialized flag.
    HGrModel quad = s_pp.quad;
    s_pp = PostProcControls{};
    s_pp.quad = quad;
}

HGrModel MakeQuad()
{
    HGrTexture white = GrBuildColorTexture(WHITE);
    const unsigned op = QUAD_TEXOP;
    const uint32_t texFlags = QUAD_TEXFLAGS;
    HGrMaterial material = GrMaterialCreate(1, &white, &op, &texFlags, nullptr, nullptr,
                                            GR_MATERIAL_FLAGS_SCREEN, QUAD_SORT);
    // The material goes on using the texture, so the local handle can go; the same holds for the
    // material and the model below.
    HandleClose(white);
    HGrModel quad = GrBuildQuadModel(GrRect{0, 0, 1, 1}, 0, 1, material);
    HandleClose(material);

    // The unit rectangle fills the screen whatever the caller's transforms.
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
        GrTransformPush(t);
        GrTransformIdentity(t);
    }
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, 1, 1}, 1);
    // Has to happen between the push and the pop, while the identity and orthographic transforms
    // are current.
    GrModelsCaptureTransforms(1, &quad);
    GrModelSetTransform(quad, 0);
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
        GrTransformPop(t, 1);
    return quad;
}

} // namespace

PostProcBase* IPostProcBase()
{
    return &s_pp.base;
}

void IPostProcClearEffectMask()
{
    s_pp.effectMask = 0;
}

void PostProcInitialize()
{
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const uint32_t memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
    // The memory test is strict: exactly POSTPROC_MIN_VIDEO_MEMORY does not qualify.
    if ((caps & POSTPROC_CAPS_MASK) == POSTPROC_CAPS_VALUE && memory > POSTPROC_MIN_VIDEO_MEMORY) {
        s_pp.capabilityMask = 0xFFFFFFFF;
        PostProcStartup(POSTPROC_TARGET_BLOOM | POSTPROC_TARGET_BLUR | POSTPROC_TARGET_SCENE);
    } else {
        // PostProcRender masks its effects with this, so 0 sends every frame down the direct path.
        s_pp.capabilityMask = 0;
    }
    s_pp.initialized = true;
}

void PostProcShutdown()
{
    PostProcReleaseTargets();
    // Closed here because ResetValues would otherwise keep the handle.
    if (s_pp.quad)
        HandleClose(s_pp.quad);
    s_pp.quad = nullptr;
    ResetValues();
}

bool PostProcIsInitialized()
{
    return s_pp.initialized;
}

void PostProcFadeIn(float seconds)
{
    // The value and velocity are kept, so a fade-in that interrupts a fade-out continues from
    // where it was.
    s_pp.master.time = seconds;
    s_pp.master.target[0] = 1;
}

void PostProcFadeOut(float seconds)
{
    s_pp.master.target[0] = 0;
    if (seconds != 0) {
        s_pp.master.time = seconds;
    } else {
        // An immediate fade-out also drops the velocity, so that no leftover motion lifts the
        // value again. The next PostProcUpdate then takes its faded-out branch and clears the
        // active bits.
        s_pp.master.value[0] = 0;
        s_pp.master.velocity[0] = 0;
    }
}

void PostProcSetBrightness(float target)
{
    s_pp.brightness.target[0] = target;
    if (!(s_pp.active & POSTPROC_ACTIVE_BRIGHTNESS)) {
        // The first call starts from the base brightness and glides to the target; later calls
        // only move the target.
        s_pp.brightness.value[0] = s_pp.base.brightness;
        s_pp.brightness.velocity[0] = 0;
        s_pp.active |= POSTPROC_ACTIVE_BRIGHTNESS;
    }
}

void PostProcSetPulse(float amplitude, float level, float rate)
{
    Smoother<3>& p = s_pp.pulse;
    p.target[0] = amplitude;
    p.target[1] = level;
    p.target[2] = rate;
    if (!(s_pp.active & POSTPROC_ACTIVE_PULSE)) {
        // The amplitude grows from 0 while level and rate start at their targets, so a new pulse
        // swells without sweeping its other values.
        p.value[0] = 0;
        p.value[1] = level;
        p.value[2] = rate;
        p.velocity[0] = p.velocity[1] = p.velocity[2] = 0;
        s_pp.pulsePhase = 0;
        s_pp.active |= POSTPROC_ACTIVE_PULSE;
    }
}

void PostProcSetTone(float a, float b)
{
    s_pp.tone.target[0] = a;
    s_pp.tone.target[1] = b;
    if (!(s_pp.active & POSTPROC_ACTIVE_TONE)) {
        // Starts at the target, so the master fade alone brings a new tone in.
        s_pp.tone.value[0] = a;
        s_pp.tone.value[1] = b;
        s_pp.tone.velocity[0] = s_pp.tone.velocity[1] = 0;
        s_pp.active |= POSTPROC_ACTIVE_TONE;
    }
}

void PostProcSetTint(float a, uint32_t color, float b)
{
    s_pp.tint.target[0] = a;
    s_pp.tint.target[1] = b;
    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 gives 1, 0.502, 0.
    // The top byte is ignored.
    s_pp.tintColor.target[0] = float((color >> 16) & 0xFF) / 255.0f;
    s_pp.tintColor.target[1] = float((color >> 8) & 0xFF) / 255.0f;
    s_pp.tintColor.target[2] = float(color & 0xFF) / 255.0f;
    if (!(s_pp.active & POSTPROC_ACTIVE_TINT)) {
        for (unsigned i = 0; i < 2; ++i) {
            s_pp.tint.value[i] = s_pp.tint.target[i];
            s_pp.tint.velocity[i] = 0;
        }
        for (unsigned i = 0; i < 3; ++i) {
            s_pp.tintColor.value[i] = s_pp.tintColor.target[i];
            s_pp.tintColor.velocity[i] = 0;
        }
        s_pp.active |= POSTPROC_ACTIVE_TINT;
    }
}

void PostProcUpdate(float seconds)
{
    PostProcControls& s = s_pp;
    const PostProcBase& base = s.base;
    s.effectMask = 0;
    s.master.Step(seconds);
    const float master = s.master.value[0];
    // A target above 0 counts as well, so a fade-in starting from 0 is not mistaken for a finished
    // fade-out.
    if (master > POSTPROC_EPSILON || s.master.target[0] > 0) {
        s.master.Step(seconds);
        const float m = s.master.value[0];
        if (s.active & POSTPROC_ACTIVE_PULSE) {
            s.pulse.Step(seconds);
            // Uses the rate just smoothed above: a rate of 2 over 0.5 seconds adds 1.
            s.pulsePhase += seconds * s.pulse.value[2];
        }
        s.brightnessOut = base.brightness;
        if (s.active & POSTPROC_ACTIVE_BRIGHTNESS) {
            s.brightness.Step(seconds);
            // Blends from the base by the master weight: base 0.2, control 0.6 and weight 0.5 give
            // 0.4.
            s.brightnessOut = base.brightness + (s.brightness.value[0] - base.brightness) * m;
        }
        s.toneOut[0] = base.tone[0];
        s.toneOut[1] = base.tone[1];
        if (s.active & POSTPROC_ACTIVE_TONE) {
            s.tone.Step(seconds);
            for (unsigned i = 0; i < 2; ++i)
                s.toneOut[i] = Lerp(base.tone[i], s.tone.value[i], m);
        }
        if (s.active & POSTPROC_ACTIVE_TINT) {
            s.tint.Step(seconds);
            s.tintColor.Step(seconds);
            for (unsigned i = 0; i < 2; ++i)
                s.tintOut[i] = Lerp(base.tint[i], s.tint.value[i], m);
            for (unsigned i = 0; i < 3; ++i)
                s.tintColorOut[i] += m * (s.tintColor.value[i] - s.tintColorOut[i]);
        }
    } else {
        s.brightnessOut = base.brightness;
        s.toneOut[0] = base.tone[0];
        s.toneOut[1] = base.tone[1];
        // Fully faded out, so the controls are forgotten and the next call to each setter
        // initialises its smoother afresh.
        s.active = 0;
    }
    // Comes after both branches, so it covers a tint that was never set as well as one just
    // cleared above.
    if (!(s.active & POSTPROC_ACTIVE_TINT)) {
        for (unsigned i = 0; i < 2; ++i)
            s.tintOut[i] = base.tint[i];
        for (unsigned i = 0; i < 3; ++i)
            s.tintColorOut[i] = base.tintColor[i];
    }
    // The mask is derived from the final outputs, so a base value can switch on an effect without
    // any control being active.
    if (s.brightnessOut > POSTPROC_EPSILON)
        s.effectMask |= POSTPROC_ACTIVE_BRIGHTNESS;
    if (s.toneOut[0] > POSTPROC_EPSILON)
        s.effectMask |= POSTPROC_ACTIVE_TONE;
    // Saturation counts too: a tint of strength 0 still needs the pass once saturation falls below
    // 0.98.
    if (s.tintOut[0] > POSTPROC_EPSILON || s.tintOut[1] < 0.98f)
        s.effectMask |= POSTPROC_ACTIVE_TINT;
}

uint32_t PostProcBrightnessGrey(float brightness, bool additiveSmooth)
{
    // Brightness 0 gives 128. Brightness 1 gives 63.75 + 128, floored to 191, or 159 with the
    // smaller smooth-add scale. The clamp holds larger and negative results within a byte.
    const float scale = additiveSmooth ? 0.125f : 0.25f;
    const float g = std::floor(brightness * scale * 255.0f + 128.0f);
    return uint32_t(std::clamp(g, 0.0f, 255.0f));
}

void PostProcAddBrightnessQuad(TArray<HGrModel>* models)
{
    // Built on first use; a failed build is tried again on the next call and adds nothing to the
    // list.
    if (!s_pp.quad)
        s_pp.quad = MakeQuad();
    if (!s_pp.quad)
        return;
    const uint32_t g = PostProcBrightnessGrey(s_pp.brightnessOut, s_pp.base.bloomAddSmooth);
    // The grey fills all four bytes, so their order does not matter: 0xBF gives 0xBFBFBFBF.
    const uint32_t color = g << 24 | g << 16 | g << 8 | g;
    GrModelSetColor(s_pp.quad, color);
    // This module still owns the quad and closes it in PostProcShutdown, so the caller must not
    // close the handle.
    models->Push(s_pp.quad);
}

void PostProcGetOutputs(PostProcOutputs* out)
{
    const PostProcControls& s = s_pp;
    out->effectMask = s.effectMask;
    out->capabilityMask = s.capabilityMask;
    out->activeEffects = s.active;
    out->master = s.master.value[0];
    out->brightness = s.brightnessOut;
    for (unsigned i = 0; i < 2; ++i) {
        out->tone[i] = s.toneOut[i];
        out->tint[i] = s.tintOut[i];
    }
    for (unsigned i = 0; i < 3; ++i)
        out->tintColor[i] = s.tintColorOut[i];
    out->bloomAddSmooth = s.base.bloomAddSmooth;
    // The master weight is applied to the pulse here and to its amplitude only, so a fade shrinks
    // the distortion without altering its level or phase.
    out->pulseAmplitude = s.pulse.value[0] * s.master.value[0];
    out->pulseLevel = s.pulse.value[1];
    out->pulsePhase = s.pulsePhase;
}
