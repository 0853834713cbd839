// The post-processing chain: its render targets (made for the back buffer's
// size, verified after every device reset, switched off when they fail),
// the pass models with their cached materials, and the frame's route
// through the passes.
#include "engine/services/postproc/postproc.h"

#include <cmath>

#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"
#include "engine/services/postproc/ppcontrol.h"
#include "engine/services/postproc/ppint.h"
#include "engine/services/postproc/pppass.h"

namespace {

// These index s_chain.targets, and 1 << index is the target's request bit in PostProcStartup.
const unsigned TARGET_BLOOM = 1, TARGET_BLUR = 2, TARGET_SCENE = 3, TARGET_EXTRA = 4;
const unsigned TARGET_FORMAT = 1; // XRGB 8888
// Vertices per side: 40 * 40 = 1600 vertices, which 16-bit indices can address.
const unsigned GRID_SIDE = 40;
const unsigned SORT_MODELS = 0, SORT_PASS = 1, SORT_OVERLAY = 2;
const uint32_t CLEAR_DEPTH = 2, CLEAR_COLOR_DEPTH = 3;
const float PI = 3.14159265358979f;

struct PassCache
{
    // The textures and the grid flag are the key the model was built for; PassModel reuses the
    // model only while both match.
    HGrModel model = nullptr;
    HGrTexture textures[2] = {};
    bool grid = false;
};

// The module's one context record.
struct PostProcChain
{
    // Set when freshly made targets fail their check. Only PostProcStartup clears it, so a failing
    // device is not tried again each frame.
    bool failed = false;
    // True while every requested target exists at the size in dims.
    bool made = false;
    GrDims dims = {0, 0};
    HGrTexture targets[POSTPROC_TARGETS] = {};
    // The device reset count at which the targets were last made or verified.
    uint32_t resetCount = 0;
    // Collects the request bits of every PostProcStartup call; releasing the targets leaves it
    // alone.
    uint32_t requested = 0;
    HGrGeoset quad = nullptr;
    HGrGeoset grid = nullptr;
    PassCache passes[POSTPROC_PASSES];
    // Handles from GrMatConstRegister, indexed by EPostProcConst and filled once by
    // PostProcStartup.
    uint32_t constants[POSTPROC_CONSTS] = {};
    bool constantsRegistered = false;
    bool smoothAddIgnoredLogged = false;
};

PostProcChain s_chain;
// The passes of the latest PostProcRender call in drawing order; emptied when the next call
// begins.
TArray<PostProcPassRecord> s_framePasses;
// The target this module has bound (0: the back buffer).
unsigned s_activeRenderTarget = POSTPROC_TARGET_BACK_BUFFER;

// What a frame draws with, from the controls' outputs.
struct Settings
{
    uint32_t enabled;
    uint32_t allowed;
    bool distortion;
    float bloom;
    bool bloomAddSmooth;
    float motionAmount, motionZoom;
    float tintStrength, saturation;
    float tintColor[3];
    float amplitude, frequency, phase;
};

// Takes one snapshot at the start of the frame, so that every pass draws with the same values.
Settings ReadSettings()
{
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    Settings s;
    // The controls' mask bits 1, 4 and 8 (brightness, tone, tint) are the
    // chain's bloom, motion blur and colour grading.
    s.enabled = o.effectMask &
                (POSTPROC_EFFECT_BLOOM | POSTPROC_EFFECT_MOTION_BLUR | POSTPROC_EFFECT_GRADING);
    s.allowed = o.capabilityMask;
    // The distortion comes from the active bits, not the effect mask. It therefore does not start
    // the chain by itself: Combine applies it only in a frame that has bloom or grading.
    s.distortion = (o.activeEffects & POSTPROC_ACTIVE_PULSE) != 0;
    s.bloom = o.brightness;
    s.bloomAddSmooth = o.bloomAddSmooth;
    s.motionAmount = o.tone[0];
    s.motionZoom = o.tone[1];
    s.tintStrength = o.tint[0];
    s.saturation = o.tint[1];
    for (unsigned i = 0; i < 3; ++i)
        s.tintColor[i] = o.tintColor[i];
    s.amplitude = o.pulseAmplitude;
    s.frequency = o.pulseLevel;
    s.phase = o.pulsePhase;
    return s;
}

// Squeezes 0..1 into 0.008..0.988, so 0.5 becomes 0.498.
float Remap(float x)
{
    return x * 0.98f + 0.008f;
}

// The quarter size is an integer division: 1366 wide gives 341. A back buffer side under 4 gives
// 0, which MakeTargets refuses.
GrDims TargetDims(unsigned index)
{
    if (index == TARGET_BLOOM || index == TARGET_BLUR)
        return {s_chain.dims.x / 4, s_chain.dims.y / 4};
    return s_chain.dims;
}

void SetConstant(EPostProcConst constant, float a, float b, float c, float d)
{
    const float values[4] = {a, b, c, d};
    GrDeviceSetConstant(nullptr, s_chain.constants[constant], values);
}

// ---------------------------------------------------------------------------
// Targets

void BindTarget(unsigned index, bool depth)
{
    // With the target already bound the depth argument has no effect.
    if (index == s_activeRenderTarget)
        return;
    // Flushed before the switch, so that work queued for the old target is not drawn into the new
    // one.
    GrDeviceFlush(nullptr);
    // Index 0 passes a null texture, which selects the back buffer, and always asks for depth.
    GrDeviceSetRenderTarget(nullptr, index ? s_chain.targets[index] : nullptr,
                            index ? depth : true);
    s_activeRenderTarget = index;
}

void ReleasePassModels();

// The pass models go with the targets: their materials hold the targets'
// textures.
void ReleaseTargetTextures()
{
    // The models go first, because their cached materials still refer to the textures closed
    // below.
    ReleasePassModels();
    for (HGrTexture& target : s_chain.targets) {
        if (target)
            HandleClose(target);
        target = nullptr;
    }
    // Makes the next TargetsReady call build the targets again instead of trusting the null
    // handles.
    s_chain.made = false;
}

// Binds every target once; false when the back end refuses one.
bool CheckTargets()
{
    // Binds through the device directly, without updating s_activeRenderTarget. That stays correct
    // because the back buffer is bound on entry, which TargetsReady asserts, and bound again after
    // each target, including the one that fails.
    bool good = true;
    for (unsigned index : {TARGET_SCENE, TARGET_EXTRA, TARGET_BLOOM, TARGET_BLUR}) {
        if (!s_chain.targets[index])
            continue;
        GrDeviceSetRenderTarget(nullptr, s_chain.targets[index], false);
        if (!GrDeviceFlush(nullptr))
            good = false;
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        if (!good)
            break;
    }
    return good;
}

bool MakeTargets(GrDims dims, uint32_t resetCount)
{
    // Stored before the loop because TargetDims works from s_chain.dims.
    s_chain.dims = dims;
    s_chain.resetCount = resetCount;
    // Stays false on every early return below, so a partly made set is not taken as ready and the
    // next call tries again.
    s_chain.made = false;
    if (!dims.x || !dims.y)
        return false;
    for (unsigned index = TARGET_BLOOM; index <= TARGET_EXTRA; ++index) {
        if (!(s_chain.requested & (1u << index)))
            continue;
        GrDims size = TargetDims(index);
        if (!size.x || !size.y)
            return false;
        // An existing target is resized under the same handle, so the texture keys in the pass
        // cache still match.
        if (s_chain.targets[index])
            GrTextureResizeRenderTarget(s_chain.targets[index], size, TARGET_FORMAT);
        else
            s_chain.targets[index] = GrTextureCreateRenderTargetEx(size, TARGET_FORMAT, false);
        if (!s_chain.targets[index])
            return false;
    }
    s_chain.made = true;
    return true;
}

void FailTargets()
{
    LOG_AT(2, "Post-processing render targets failed; drawing directly");
    // Unlike a failure in MakeTargets, this one lasts until the next PostProcStartup.
    s_chain.failed = true;
    ReleaseTargetTextures();
}

// Decides whether this frame can be post-processed. Targets of the right size pass at once, are
// only checked again after a device reset, and are remade when the size changed or that check
// failed. A set that fails its check straight after being made switches the chain off.
bool TargetsReady()
{
    ASSERT_MSG(s_activeRenderTarget == POSTPROC_TARGET_BACK_BUFFER, "!s_activeRenderTarget");
    // The quad is missing before PostProcStartup and after PostProcReleaseTargets, which keeps the
    // chain off in both states.
    if (s_chain.failed || !s_chain.quad)
        return false;
    const GrDims dims = {GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
                         GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)};
    const uint32_t resetCount = GrDeviceGetResetCount(nullptr);
    if (s_chain.made && dims.x == s_chain.dims.x && dims.y == s_chain.dims.y) {
        if (resetCount == s_chain.resetCount)
            return true;
        // A failed check here is not final: control falls through to MakeTargets, and only the
        // check after that gives up.
        if (CheckTargets()) {
            s_chain.resetCount = resetCount;
            return true;
        }
    }
    // Failing to make the targets, for example at a zero-sized back buffer, does not set the
    // failed flag, so the next frame tries again.
    if (!MakeTargets(dims, resetCount))
        return false;
    if (!CheckTargets()) {
        FailTargets();
        return false;
    }
    GrDeviceEndScene(nullptr);
    s_chain.resetCount = resetCount;
    return true;
}

// ---------------------------------------------------------------------------
// Pass geometry and models

HGrGeoset MakeQuadGeoset()
{
    // The unit square matches the 0..1 orthographic projection that PassModel captures, so it
    // covers the whole target.
    const float vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Two triangles sharing the edge between vertices 1 and 2.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION, vertices, 6, indices, 0);
}

// The unit square again, but as 39 by 39 cells, for the passes that IPostProcPassUsesGrid picks.
HGrGeoset MakeGridGeoset()
{
    const unsigned n = GRID_SIDE;
    TArray<float> vertices;
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            // Dividing by n - 1 puts the last vertex exactly on 1: 39 / 39.
            vertices.Push(float(i) / float(n - 1));
            vertices.Push(float(j) / float(n - 1));
            vertices.Push(0.0f);
        }
    TArray<uint16_t> indices;
    for (unsigned j = 0; j + 1 < n; ++j)
        for (unsigned i = 0; i + 1 < n; ++i) {
            // The cell's first corner. For i = 2, j = 1 it is 42, and the cell's triangles are 42,
            // 43, 82 and 82, 43, 83.
            const uint16_t k = uint16_t(j * n + i);
            for (unsigned d : {0u, 1u, n, n, 1u, n + 1})
                indices.Push(uint16_t(k + d));
        }
    return GrGeosetCreate(n * n, GR_FVF_POSITION, vertices.Ptr(), indices.Count(), indices.Ptr(),
                          0);
}

HGrMaterial MakePassMaterial(EPostProcPass pass, const HGrTexture* textures)
{
    const std::vector<uint8_t>& data = IPostProcMaterialData(pass);
    return GrMaterialCreateFromData(uint32_t(data.size()), data.data(), IPostProcPassTextures(pass),
                                    textures, 0, nullptr, GR_MATERIAL_FLAGS_SCREEN);
}

// The pass's model over its sources: cached while its textures and geoset
// stay the same.
HGrModel PassModel(EPostProcPass pass, const HGrTexture* textures)
{
    // One slot per pass, so a pass that alternated between sources would rebuild its material on
    // every call.
    PassCache& cache = s_chain.passes[pass];
    const unsigned count = IPostProcPassTextures(pass);
    const bool grid = IPostProcPassUsesGrid(pass);
    // The grid is built when a pass first needs it; a failed attempt leaves null and is repeated
    // on the next call.
    if (grid && !s_chain.grid)
        s_chain.grid = MakeGridGeoset();
    HGrGeoset geoset = grid ? s_chain.grid : s_chain.quad;
    if (!geoset)
        return nullptr;
    // A null model never counts as the same, so a failed creation is tried again next time.
    bool same = cache.model && cache.grid == grid;
    for (unsigned k = 0; k < count; ++k)
        same = same && cache.textures[k] == textures[k];
    if (same)
        return cache.model;
    HGrMaterial material = MakePassMaterial(pass, textures);
    // The cache is untouched here, so the old model and its key still belong together.
    if (!material)
        return nullptr;
    // An existing model gets the new material and keeps the transforms captured when it was
    // created.
    if (cache.model) {
        GrModelSetMaterial(cache.model, 0, material);
        if (cache.grid != grid)
            GrModelSetGeoset(cache.model, 0, geoset);
    } else {
        cache.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        if (cache.model) {
            // The capture must not see the caller's transforms, so each stack is pushed and set to
            // identity, then popped again below.
            for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
                GrTransformPush(t);
                GrTransformIdentity(t);
            }
            GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, 1, 1}, 1);
            GrModelsCaptureTransforms(1, &cache.model);
            GrModelSetTransform(cache.model, 0);
            for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
                GrTransformPop(t, 1);
        }
    }
    // The local handle is closed on both paths; the model goes on using the material.
    HandleClose(material);
    cache.grid = grid;
    // Slots the pass does not use are cleared, so the key holds no texture the material was not
    // made with.
    for (unsigned k = 0; k < 2; ++k)
        cache.textures[k] = k < count ? textures[k] : nullptr;
    return cache.model;
}

void ReleasePassModels()
{
    for (PassCache& cache : s_chain.passes) {
        if (cache.model)
            HandleClose(cache.model);
        // Clears the key together with the model, so no closed handle can be compared or drawn
        // later.
        cache = PassCache{};
    }
}

// Draws one pass from its sources into `dest`.
void RunPass(EPostProcPass pass, unsigned source, unsigned second, unsigned dest)
{
    // Passes with a single source are called with the same index twice.
    const HGrTexture textures[2] = {s_chain.targets[source], s_chain.targets[second]};
    // Built before the target is bound, so a failure leaves the binding and the frame's pass list
    // as they were.
    HGrModel model = PassModel(pass, textures);
    if (!model)
        return;
    BindTarget(dest, false);
    s_framePasses.Push(PostProcPassRecord{unsigned(pass), source, second, dest});
    GrDeviceRenderModels(nullptr, 1, &model, SORT_PASS);
    // Drawn at once, because the next pass may read this target and will overwrite the shared
    // constants.
    GrDeviceFlush(nullptr);
}

void SetDims(unsigned source)
{
    // The size is that of the source being sampled, not of the destination: a 256 by 192 source
    // gives 1/256 and 1/192.
    const GrDims d = TargetDims(source);
    SetConstant(POSTPROC_CONST_SCREEN_DIMS_INV, 1.0f / float(d.x), 1.0f / float(d.y), 0, 0);
}

void Copy(unsigned source, unsigned dest)
{
    // The back buffer has no texture to sample, so it is copied by the device instead of by a
    // pass. The device copy does not scale, hence the equal sizes.
    if (source == POSTPROC_TARGET_BACK_BUFFER) {
        ASSERT_MSG(TargetDims(source).x == TargetDims(dest).x &&
                       TargetDims(source).y == TargetDims(dest).y,
                   "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
        BindTarget(POSTPROC_TARGET_BACK_BUFFER, true);
        s_framePasses.Push(PostProcPassRecord{POSTPROC_PASS_COPY, source, source, dest});
        GrDeviceCopyBackBuffer(nullptr, s_chain.targets[dest]);
        return;
    }
    SetDims(source);
    RunPass(POSTPROC_PASS_COPY, source, source, dest);
}

void Blur(EPostProcPass pass, unsigned source, unsigned dest, float scale)
{
    // The texel step comes from the source; scale travels in the fourth component.
    const GrDims d = TargetDims(source);
    SetConstant(POSTPROC_CONST_BLUR_PARAMS, 1.0f / float(d.x), 1.0f / float(d.y), 0, scale);
    RunPass(pass, source, source, dest);
}

void MotionBlur(const Settings& s)
{
    // The scene target still holds the previous frame here, because PostProcRender copies the new
    // one into it only afterwards.
    SetDims(TARGET_SCENE);
    // The first two values form a centred offset and scale. Zoom 1.02 gives 0.01 and 0.98, leaving
    // 0.01 at either side; zoom 1 gives 0 and 1, no zoom at all.
    SetConstant(POSTPROC_CONST_MOTION_BLUR, (s.motionZoom - 1) / 2, 2 - s.motionZoom, 0,
                s.motionAmount);
    RunPass(POSTPROC_PASS_MOTION_BLUR, TARGET_SCENE, TARGET_SCENE, POSTPROC_TARGET_BACK_BUFFER);
}

void Combine(const Settings& s, uint32_t effects)
{
    SetDims(TARGET_SCENE);
    const float bloom = Remap(s.bloom);
    SetConstant(POSTPROC_CONST_BLOOM_AMOUNT, bloom, bloom, bloom, bloom);
    EPostProcPass pass;
    const bool grading = (effects & POSTPROC_EFFECT_GRADING) != 0;
    // Distortion takes precedence and selects the full pass even without grading, so the
    // saturation and tint constants must be set for it too.
    if (s.distortion || grading) {
        if (grading && s.bloomAddSmooth && !s_chain.smoothAddIgnoredLogged) {
            // The map and the UI set these independently.
            s_chain.smoothAddIgnoredLogged = true;
            LOG_AT(2, "Post-processing: smooth-add bloom is ignored while colour grading is on");
        }
        const float saturation = Remap(s.saturation);
        SetConstant(POSTPROC_CONST_SATURATION, saturation, saturation, saturation, saturation);
        SetConstant(POSTPROC_CONST_TINT_COLOR, s.tintColor[0], s.tintColor[1], s.tintColor[2],
                    s.tintStrength);
        SetConstant(POSTPROC_CONST_TINT_COLOR_COMP, 1 - s.tintColor[0], 1 - s.tintColor[1],
                    1 - s.tintColor[2], s.tintStrength);
        if (s.distortion) {
            SetConstant(POSTPROC_CONST_DISTORT_AFT, s.amplitude, s.frequency * PI, s.phase, 0);
            pass = POSTPROC_PASS_FULL;
        } else {
            // A tint strength of 0 leaves only the saturation to apply, so the pass without tint
            // is enough.
            pass = s.tintStrength > 0 ? POSTPROC_PASS_TINT : POSTPROC_PASS_SATURATION;
        }
    } else {
        pass = s.bloomAddSmooth ? POSTPROC_PASS_SMOOTH_ADD : POSTPROC_PASS_ADD;
    }
    // Draws to the back buffer from the sharp scene and the blurred quarter-size copy, the latter
    // being the second source.
    RunPass(pass, TARGET_SCENE, TARGET_BLOOM, POSTPROC_TARGET_BACK_BUFFER);
}

void RenderList(const TArray<HGrModel>* models, unsigned sort)
{
    // Null and empty lists draw nothing but still reach the flush.
    if (models && models->Count())
        GrDeviceRenderModels(nullptr, models->Count(), models->Ptr(), sort);
    GrDeviceFlush(nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Interface

void PostProcStartup(uint32_t targetFlags)
{
    // Must come before TargetsReady below, which refuses to work without the quad.
    if (!s_chain.quad)
        s_chain.quad = MakeQuadGeoset();
    // Requests add up over calls; bits that name no off-screen target are dropped.
    s_chain.requested |= targetFlags & (POSTPROC_TARGET_BLOOM | POSTPROC_TARGET_BLUR |
                                        POSTPROC_TARGET_SCENE | POSTPROC_TARGET_EXTRA);
    s_chain.failed = false;
    // Forces TargetsReady past its early return, so that newly requested targets get made even at
    // an unchanged size.
    s_chain.made = false;
    // Makes the targets now rather than in the first frame. The result can be ignored, since
    // PostProcRender asks again.
    TargetsReady();
    if (!s_chain.constantsRegistered) {
        for (unsigned k = 0; k < POSTPROC_CONSTS; ++k)
            s_chain.constants[k] = GrMatConstRegister(POSTPROC_CONST_NAMES[k]);
        s_chain.constantsRegistered = true;
    }
}

void PostProcReleaseTargets()
{
    // A target must not be closed while it is bound, so the back buffer goes back first.
    if (s_activeRenderTarget != POSTPROC_TARGET_BACK_BUFFER) {
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        s_activeRenderTarget = POSTPROC_TARGET_BACK_BUFFER;
    }
    // With the quad gone the chain stays off until PostProcStartup makes it again.
    for (HGrGeoset* geoset : {&s_chain.quad, &s_chain.grid}) {
        if (*geoset)
            HandleClose(*geoset);
        *geoset = nullptr;
    }
    ReleaseTargetTextures();
    s_chain.dims = {0, 0};
}

unsigned IPostProcFramePassCount()
{
    return s_framePasses.Count();
}

const PostProcPassRecord* IPostProcFramePasses()
{
    return s_framePasses.Ptr();
}

HGrTexture PostProcGetTarget(unsigned index)
{
    return index < POSTPROC_TARGETS ? s_chain.targets[index] : nullptr;
}

void PostProcRender(TArray<HGrModel>* models, const TArray<HGrModel>* overlay, bool clearColor,
                    uint32_t color)
{
    s_framePasses.Truncate(0);
    const Settings s = ReadSettings();
    const bool haveOverlay = overlay && overlay->Count();
    const unsigned debugMode = GrDeviceGetDebugMode(nullptr);
    const bool debugOk = debugMode <= 1;
    uint32_t effects = s.enabled | (haveOverlay ? POSTPROC_EFFECT_OVERLAY : 0);
    // A capability mask of 0 removes every effect, the overlay bit included, and leads to the
    // direct path.
    effects &= s.allowed;
    // TargetsReady is tested last, so no targets are made or checked for a frame that has no
    // effects or cannot use them.
    if (effects &&
        (!GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY) || !debugOk || !TargetsReady()))
        effects = 0;
    const uint32_t clearFlags = clearColor ? CLEAR_COLOR_DEPTH : CLEAR_DEPTH;

    if (!effects) {
        // The direct path approximates bloom with the brightness quad, which is appended to the
        // caller's own list and so drawn after the models.
        if (s.bloom > 0 && debugOk && models)
            PostProcAddBrightnessQuad(models);
        GrDeviceClear(nullptr, clearFlags, &color);
        RenderList(models, SORT_MODELS);
        // Without post-processing the overlay still goes over the frame.
        if (haveOverlay)
            RenderList(overlay, SORT_OVERLAY);
        return;
    }

    const bool motion = (effects & POSTPROC_EFFECT_MOTION_BLUR) != 0;
    // The scene is drawn straight into its target only when nothing needs the back buffer first.
    // Motion blur does, because the scene target holds the previous frame until the blend is done.
    if (!GrDeviceGetMetric(nullptr, GR_METRIC_MULTISAMPLE) && !motion) {
        BindTarget(TARGET_SCENE, true);
        GrDeviceClear(nullptr, clearFlags, &color);
        RenderList(models, SORT_MODELS);
    } else {
        GrDeviceClear(nullptr, clearFlags, &color);
        RenderList(models, SORT_MODELS);
        // Before the copy, which overwrites the previous frame. The copy then stores the blended
        // picture, so trails build up over several frames.
        if (motion)
            MotionBlur(s);
        Copy(POSTPROC_TARGET_BACK_BUFFER, TARGET_SCENE);
    }

    if (effects & (POSTPROC_EFFECT_BLOOM | POSTPROC_EFFECT_GRADING)) {
        SetDims(TARGET_SCENE);
        RunPass(POSTPROC_PASS_DOWNSAMPLE, TARGET_SCENE, TARGET_SCENE, TARGET_BLOOM);
        // Two rounds of horizontal then vertical blur. Each round ends in the bloom target, which
        // is where Combine reads.
        for (unsigned k = 0; k < 2; ++k) {
            Blur(POSTPROC_PASS_BLUR_H, TARGET_BLOOM, TARGET_BLUR, 1.0f);
            Blur(POSTPROC_PASS_BLUR_V, TARGET_BLUR, TARGET_BLOOM, 1.0f);
        }
        Combine(s, effects);
    } else if (haveOverlay) {
        // With only the overlay enabled, the scene may exist solely in its target and has to reach
        // the back buffer before the overlay is drawn. A frame with motion blur alone needs no
        // copy, as it was drawn there.
        Copy(TARGET_SCENE, POSTPROC_TARGET_BACK_BUFFER);
    }

    // Also restores the binding that the next frame's TargetsReady asserts.
    BindTarget(POSTPROC_TARGET_BACK_BUFFER, true);
    if (haveOverlay)
        RenderList(overlay, SORT_OVERLAY);
}

void PostProcResetBase()
{
    // Neutral values: no bloom, tone amount 0 with zoom 1, tint strength 0 with saturation 1, and
    // white.
    PostProcBase* base = IPostProcBase();
    *base = PostProcBase{0, false, {0, 1}, {0, 1}, {1, 1, 1}};
    // Stops the chain from drawing with the old mask until the next PostProcUpdate works it out
    // again.
    IPostProcClearEffectMask();
}

void PostProcSetBaseBloom(float amount, bool smoothAdd)
{
    PostProcBase* base = IPostProcBase();
    // The amount reaches the outputs at the next PostProcUpdate, whereas the smooth-add flag is
    // read directly from the base and applies at once.
    base->brightness = amount;
    base->bloomAddSmooth = smoothAdd;
}

void PostProcSetBaseTint(float strength, const uint8_t color[4], float saturation)
{
    PostProcBase* base = IPostProcBase();
    base->tint[0] = strength;
    base->tint[1] = saturation;
    // Reverses the blue, green, red byte order into red, green, blue; bytes 0, 128, 255 become 1,
    // 0.502, 0. Alpha is not used.
    base->tintColor[0] = float(color[2]) / 255.0f;
    base->tintColor[1] = float(color[1]) / 255.0f;
    base->tintColor[2] = float(color[0]) / 255.0f;
}
