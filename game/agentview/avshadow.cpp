// Agent shadows. Every shadow is a map overlay under its character: a round
// blob, or a silhouette that the model draws from the sun into a pooled
// texture each frame. The pool's textures go to the shadows nearest the
// controlled character; when the order changes they pass between shadows
// with a quarter-second fade out and in.
#include "game/agentview/avshadow.h"

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/map/env/envapi.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "engine/map/overlay/overlay.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avview.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Each shadow owns one overlay and, when it has a texture, a numbered entry in the pool held by
// s_shadow. AvShadowUpdate works out fade and colour, then lays a blob or runs DrawSilhouette,
// which draws the model into a shared render target and copies that into the shadow's own texture.
// Order ranks the shadows and says which group each should have. AssignNow applies that at once,
// while AvShadowAssignNear plans it, AvShadowUpdate runs the fade and AvShadowStepTransitions then
// swaps the textures. AvShadowInit must come before AvShadowCreate for a shadow to take part in
// the pool.
const float SUN_MIN = 0.69813174f; // 40 degrees
const float SUN_MAX = 1.4835298f;  // 85 degrees
const uint32_t BLOB_TEXTURE = 9087;
const uint32_t BLOB_TEXTURE_FLAGS = 32;
const uint32_t OVERLAY_LAYER_FLAGS = 10;
const uint32_t RENDER_TARGET_SIZE = 256;
const float COPY_QUAD = 1.0f / 1024.0f;
const float BIG_RADIUS = 150.0f;
const float BIG_HEIGHT = 200.0f;
const float FIT_MARGIN = 10.0f;
// Counted in calls of Fit that bring no growth, not in seconds.
const unsigned FIT_SHRINK_FRAMES = 500;
// Fade change per second: 4 takes a shadow from 1 to 0 in 0.25 seconds.
const float FADE_RATE = 4.0f;
const float NEAR_DISTANCE = 1000.0f;
const float SUN_DISTANCE = 12500.0f;
// Twice SUN_DISTANCE, so the point the sun's camera looks at lies halfway through the depth range.
const float SUN_DEPTH = 25000.0f;
// Leaves a cleared border of about 2.6 texels on each side of the 256-texel target (0.01015625 *
// 256), so the silhouette does not touch the texture's edge.
const float VIEWPORT_LOW = 0.01015625f, VIEWPORT_HIGH = 0.9898437f;
const unsigned MODEL_RENDER_FLAGS = 6;

// One row of the detail table: count square textures of size texels a side. Levels 0 and 1 have no
// rows, so their pool is empty and their shadows stay blobs.
struct GroupDesc
{
    unsigned count;
    uint32_t size;
};
// Texture groups by detail level.
const std::vector<GroupDesc> s_levelGroups[SHADOW_DETAIL_LEVELS] = {
    {}, {}, {{1, 128}}, {{9, 128}}, {{32, 256}}};

// The lists in s_shadow keep plain pointers to these objects, so the destructor has to take the
// shadow out of them. Between operations a group of 0 or more goes with a texture number, and a
// blob has -1 for both.
class CShadow : public CRefObj
{
  public:
    ~CShadow() override;

    float halfWidth = 0, height = 0;
    // Largest model size seen since the rectangle last changed; Fit shrinks to it.
    float largestWidth = 0, largestHeight = 0;
    unsigned framesSinceFit = 0;
    // A positive rate lowers the fade and a negative one raises it; 0 means no fade is running.
    float fade = 1, fadeRate = 0;
    HMapOverlay overlay = nullptr;
    float pos[3] = {};
    // Sort key written by Order: squared distance to the point, or 0 for a shadow with the nearest
    // flag.
    float key = 0;
    // Asks for a new size at the next draw: UpdateBlob sets the radius again, Fit starts again
    // from zero.
    bool refit = false;
    int32_t group = SHADOW_GROUP_BLOB;
    int32_t texture = -1;
    int32_t pending = SHADOW_GROUP_BLOB;
    bool inTransition = false;
    bool nearest = false;
    bool registered = false;
    // Mirrors the overlay's state, so that show and hide are called only on a change.
    bool hidden = false;
    uint32_t colour = 0;
};

// The free list holds indices into s_shadow.textures, and its last entry is taken first. reserved
// counts textures promised to planned transitions; capacity is how many the group really got.
struct Group
{
    uint32_t size = 0;
    std::vector<int32_t> free;
    unsigned reserved = 0;
    unsigned capacity = 0;
};

struct AvShadowState
{
    bool ready = false;
    uint32_t detail = 0;
    float sunSin = 0, sunCos = 1, sunCot = 0;
    uint32_t shadowColour = 0xFFFFFF, ambient = 0;
    float strength = 0, offset = 0;
    HGrTexture blob = nullptr;
    HGrTexture renderTarget = nullptr;
    HGrMaterial copyMaterial = nullptr;
    HGrModel copyQuad = nullptr;
    std::vector<Group> groups;
    std::vector<HGrTexture> textures;
    std::vector<CShadow*> shadows;
    std::vector<CShadow*> transitions;
    TArray<HGrModel> collected;
    // The groups the shadows should have, kept between frames.
    std::vector<int32_t> wanted;
};

AvShadowState s_shadow;

bool HasRenderTargets()
{
    return GrDeviceExists() &&
           (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & SHADOW_CAPS_RENDER_TARGET) != 0;
}

// Without render targets the chosen detail stays stored but acts as 0, so no pool is built.
unsigned EffectiveLevel()
{
    return HasRenderTargets() ? s_shadow.detail : 0;
}

CShadow* FromHandle(HShadow shadow)
{
    return static_cast<CShadow*>(HandleLookup(shadow, HANDLE_KEY_ANY));
}

HGrTexture TextureOf(const CShadow* s)
{
    return s->texture >= 0 ? s_shadow.textures[size_t(s->texture)] : s_shadow.blob;
}

// Puts the number back in its group but leaves s->group unchanged. Callers must follow with
// TakeTexture or set the group to SHADOW_GROUP_BLOB. A second call does nothing, because the
// texture is then -1.
void ReturnTexture(CShadow* s)
{
    if (s->texture >= 0 && s->group >= 0 && size_t(s->group) < s_shadow.groups.size())
        s_shadow.groups[size_t(s->group)].free.push_back(s->texture);
    s->texture = -1;
}

// Takes a texture of the group; the shadow becomes a blob when it has none.
void TakeTexture(CShadow* s, int32_t group)
{
    // The old number is overwritten, not returned, so a shadow that holds a texture must go
    // through ReturnTexture first or the pool loses it.
    s->group = SHADOW_GROUP_BLOB;
    s->texture = -1;
    if (group < 0 || size_t(group) >= s_shadow.groups.size())
        return;
    Group& g = s_shadow.groups[size_t(group)];
    if (g.free.empty())
        return;
    s->texture = g.free.back();
    g.free.pop_back();
    s->group = group;
}

// A shadow without an overlay needs nothing here: its overlay is later created with the texture
// that fits its state then.
void SetLayer(CShadow* s)
{
    if (s->overlay && TextureOf(s))
        MapOverlaySetLayer(s->overlay, 0, TextureOf(s));
}

void RemoveFrom(std::vector<CShadow*>* list, CShadow* s)
{
    list->erase(std::remove(list->begin(), list->end(), s), list->end());
}

// Drops the plan without moving a texture. The reservations go with it, otherwise AvShadowCreate
// would go on passing over textures that nobody is waiting for.
void ClearTransitions()
{
    for (CShadow* s : s_shadow.transitions) {
        s->pending = SHADOW_GROUP_BLOB;
        s->inTransition = false;
    }
    s_shadow.transitions.clear();
    for (Group& g : s_shadow.groups)
        g.reserved = 0;
}

// Orders the registered shadows by nearness to the point, nearest first,
// and writes the group each should have.
void Order(const float point[2], std::vector<int32_t>* wanted)
{
    for (CShadow* s : s_shadow.shadows) {
        const float dx = s->pos[0] - point[0], dy = s->pos[1] - point[1];
        // The small addend keeps a shadow standing exactly on the point (key 0.0001) behind the
        // flagged one (key 0).
        s->key = s->nearest ? 0.0f : dx * dx + dy * dy + 0.0001f;
    }
    // A stable insertion sort: the order changes little from frame to
    // frame, and it needs no buffer (a stable sort's took an allocation a
    // frame).
    std::vector<CShadow*>& list = s_shadow.shadows;
    for (size_t i = 1; i < list.size(); ++i) {
        CShadow* s = list[i];
        size_t j = i;
        // The strict comparison leaves equal keys in place, so shadows at the same distance do not
        // trade textures from frame to frame.
        for (; j > 0 && s->key < list[j - 1]->key; --j)
            list[j] = list[j - 1];
        list[j] = s;
    }
    // Hands out group numbers in list order until the capacities run out. With one group of 9 and
    // 12 shadows, the first nine get 0 and the last three stay -1.
    wanted->assign(s_shadow.shadows.size(), SHADOW_GROUP_BLOB);
    size_t next = 0;
    for (size_t g = 0; g < s_shadow.groups.size(); ++g)
        for (unsigned i = 0; i < s_shadow.groups[g].capacity && next < wanted->size(); ++i)
            (*wanted)[next++] = int32_t(g);
}

// Gives out textures at once, without a fade. Any planned transition is dropped first, since this
// new order replaces it.
void AssignNow(const float point[2])
{
    ClearTransitions();
    if (s_shadow.shadows.empty())
        return;
    std::vector<int32_t>& wanted = s_shadow.wanted;
    Order(point, &wanted);
    // Return every texture that moves first, so that a swap finds it free.
    for (size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] != s_shadow.shadows[i]->group)
            ReturnTexture(s_shadow.shadows[i]);
    for (size_t i = 0; i < wanted.size(); ++i) {
        CShadow* s = s_shadow.shadows[i];
        // Already right: a blob that stays a blob, or a silhouette that kept its texture in the
        // pass above.
        if (wanted[i] == s->group && (s->group < 0 || s->texture >= 0))
            continue;
        TakeTexture(s, wanted[i]);
        // The overlay still has the silhouette's rectangle, so UpdateBlob must set a radius on it.
        if (s->group < 0)
            s->refit = true;
        SetLayer(s);
    }
}

void ReadSun()
{
    EnvLightParams global = {}, local = {};
    // These defaults stand when there is no map: a 40 degree sun, white sunlight and no ambient
    // light.
    global.sunAngle = SUN_MIN;
    global.sun = 0xFFFFFF;
    local = global;
    if (MapIsCreated()) {
        MapGetEnvParams(1, &global);
        MapGetEnvParams(0, &local);
    }
    // The lower limit bounds the shadow's length: the cotangent is about 1.19 at 40 degrees and
    // 0.09 at 85. It also keeps the sine well above zero for the division below.
    const float elevation = std::clamp(global.sunAngle, SUN_MIN, SUN_MAX);
    s_shadow.sunSin = std::sin(elevation);
    s_shadow.sunCos = std::cos(elevation);
    s_shadow.sunCot = s_shadow.sunCos / s_shadow.sunSin;
    s_shadow.shadowColour = local.sun & 0xFFFFFF;
    s_shadow.ambient = local.ambient & 0xFFFFFF;
    s_shadow.strength = local.ambientIntensity;
    s_shadow.offset = 0;
}

// The handles are set to null after closing because MakeSilhouetteObjects tests the render target
// to see whether it has work to do.
void FreeSilhouetteObjects()
{
    HandleCloseSafe(s_shadow.copyQuad);
    HandleCloseSafe(s_shadow.copyMaterial);
    HandleCloseSafe(s_shadow.renderTarget);
    s_shadow.copyQuad = nullptr;
    s_shadow.copyMaterial = nullptr;
    s_shadow.renderTarget = nullptr;
}

void MakeSilhouetteObjects()
{
    // Makes a repeated call harmless, as when the detail goes from 3 to 4.
    if (s_shadow.renderTarget)
        return;
    s_shadow.renderTarget =
        GrTextureCreateRenderTarget(GrDims{RENDER_TARGET_SIZE, RENDER_TARGET_SIZE}, true);
    if (!s_shadow.renderTarget)
        return;
    // The quad's own texture coordinates (set 0) read the target texel for
    // texel; a layer without a coordinate set would take generated ones.
    const unsigned op = 0;
    const uint32_t flags = 256;
    const int array = 0, transform = -1;
    s_shadow.copyMaterial = GrMaterialCreate(1, &s_shadow.renderTarget, &op, &flags, &array,
                                             &transform, 0, GR_SORT_DEFAULT);
    if (!s_shadow.copyMaterial)
        return;
    // Under identity transforms (its own world transform too) the view is a
    // unit-slope perspective whose near plane lies at 1/1024: a quad of half
    // size 1/1024 at that depth covers the whole target, and the fog, which
    // starts there, leaves it unfogged.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    s_shadow.copyQuad = GrBuildQuadModel(GrRect{-COPY_QUAD, -COPY_QUAD, COPY_QUAD, COPY_QUAD},
                                         COPY_QUAD, GR_BUILD_MAP_UNIT, s_shadow.copyMaterial);
    if (s_shadow.copyQuad)
        GrModelSetTransform(s_shadow.copyQuad, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Shadows hold numbers into this pool, so AvShadowSetDetail and AvShadowShutdown turn them into
// blobs before the textures are closed.
void FreePool()
{
    for (HGrTexture texture : s_shadow.textures)
        HandleCloseSafe(texture);
    s_shadow.textures.clear();
    s_shadow.groups.clear();
}

void BuildPool()
{
    FreePool();
    const unsigned level = EffectiveLevel();
    for (const GroupDesc& desc : s_levelGroups[level]) {
        Group g;
        g.size = desc.size;
        for (unsigned i = 0; i < desc.count; ++i) {
            HGrTexture texture = GrTextureCreateRenderTarget(GrDims{desc.size, desc.size}, true);
            // A texture that cannot be made lowers the group's capacity, which is counted from the
            // free list, so Order does not promise it.
            if (!texture)
                continue;
            // Inserting at the front makes the lowest number come out first: three textures give
            // {2, 1, 0}, and TakeTexture pops 0.
            g.free.insert(g.free.begin(), int32_t(s_shadow.textures.size()));
            s_shadow.textures.push_back(texture);
        }
        g.capacity = unsigned(g.free.size());
        s_shadow.groups.push_back(std::move(g));
    }
    if (!s_shadow.textures.empty() && GrDeviceExists())
        GrDevicePreloadTextures(nullptr, unsigned(s_shadow.textures.size()),
                                s_shadow.textures.data());
}

// A missing or unloaded model gives zero for both sizes; a null model also skips the scale lookup.
void ModelSize(HModel model, float* radius, float* height, unsigned record)
{
    float r = 0, low = 0, high = 0;
    if (model && ModelIsLoaded(model))
        ModelGetBoundingCylinder(model, record, &r, &low, &high);
    const float scale = model ? ModelGetScale(model) : 1.0f;
    *radius = scale * r;
    *height = scale * std::fabs(high - low);
}

bool TooBig(HModel model)
{
    float radius, height;
    ModelSize(model, &radius, &height, 0);
    // Written as a negation so that a size that is not a number also counts as too big.
    return !(radius < BIG_RADIUS && height < BIG_HEIGHT);
}

// Example: with p = 1, t = 0.75 and a channel of 255 the result is 63.75, rounded to 64. A lower p
// scales it towards 0.
uint8_t Channel(float p, float t, uint32_t colour, unsigned shift)
{
    const float c = float((colour >> shift) & 0xFF);
    const float v = p * (255.0f - t * c);
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

void UpdateColour(CShadow* s, float p)
{
    const uint32_t a = s_shadow.ambient;
    // The weights add up to about 1, so the luminance runs from 0 to about 255.
    const float luminance = 0.212671f * float((a >> 16) & 0xFF) +
                            0.71516f * float((a >> 8) & 0xFF) + 0.072169f * float(a & 0xFF);
    // Brighter ambient light lowers t. White ambient at strength 0.5 gives about 0.5, and a white
    // sun then yields 128 per channel at p = 1. No ambient light would give 1, which the cap cuts
    // to 0.75. A strength above 1 can make t negative; Channel's clamp then holds the result at
    // 255.
    const float t =
        std::min(1.0f - luminance * s_shadow.strength / 255.0f + s_shadow.offset, 0.75f);
    // Alpha stays at 255; the fade is carried by the three colour channels.
    const uint32_t colour = 0xFF000000u |
                            (uint32_t(Channel(p, t, s_shadow.shadowColour, 16)) << 16) |
                            (uint32_t(Channel(p, t, s_shadow.shadowColour, 8)) << 8) |
                            Channel(p, t, s_shadow.shadowColour, 0);
    s->colour = colour;
    if (s->overlay)
        MapOverlaySetColor(s->overlay, colour);
}

// Overlays are laid unturned: the silhouette rectangle reaches from the
// model's feet along +x, away from the sun, as the sun's camera drew it.
void Place(CShadow* s, uint32_t plane)
{
    const float direction[2] = {1, 0};
    MapOverlayUpdate(s->overlay, MapOverlayPosition{s->pos[0], s->pos[1], plane, 0}, direction);
}

void UpdateBlob(CShadow* s, HModel model, uint32_t plane)
{
    float radius, height;
    ModelSize(model, &radius, &height, 1);
    // A model without a second dimension record takes its first.
    if (!(radius > 0))
        ModelSize(model, &radius, &height, 0);
    // Three quarters of the model's radius: 40 becomes 30. A model with no size gets 1, so the
    // overlay never has a zero radius.
    radius = std::clamp(0.75f * radius, 1.0f, BIG_RADIUS);
    if (!s->overlay) {
        // Nothing is lost by returning here: the overlay is still null, so the next update tries
        // again.
        if (!s_shadow.blob || !MapIsCreated())
            return;
        const HGrTexture texture = s_shadow.blob;
        s->overlay = MapOverlayCreate(radius, 1, &texture, &OVERLAY_LAYER_FLAGS);
        s->refit = false;
    } else if (s->refit) {
        MapOverlaySetRadius(s->overlay, radius);
        s->refit = false;
    }
    if (s->overlay)
        Place(s, plane);
}

// Grows the silhouette rectangle at once, shrinks it after a long calm.
void Fit(CShadow* s, HModel model)
{
    // With the sizes at zero, any real model size below counts as growth and gives a new
    // rectangle.
    if (s->refit) {
        s->halfWidth = s->height = s->largestWidth = s->largestHeight = 0;
        s->framesSinceFit = 0;
        s->refit = false;
    }
    float d, h;
    ModelSize(model, &d, &h, 0);
    d = std::min(d, BIG_RADIUS);
    h = std::min(h, BIG_HEIGHT);
    bool changed = false;
    if (d > s->halfWidth) {
        // The margin stops small pose changes from resizing the overlay each frame: a radius of 30
        // gives 40, and nothing more happens until the model passes 40.
        s->halfWidth = d + FIT_MARGIN;
        changed = true;
    }
    if (h > s->height) {
        s->height = h + FIT_MARGIN;
        changed = true;
    }
    if (!changed) {
        s->largestWidth = std::max(s->largestWidth, d);
        s->largestHeight = std::max(s->largestHeight, h);
        // After 500 calls without growth the rectangle takes the largest size seen in that time,
        // without a margin. A half width of 40 whose largest need was 28 becomes 28.
        if (++s->framesSinceFit >= FIT_SHRINK_FRAMES) {
            s->halfWidth = s->largestWidth;
            s->height = s->largestHeight;
            changed = true;
        }
    }
    if (!changed)
        return;
    s->largestWidth = s->largestHeight = 0;
    s->framesSinceFit = 0;
    const float w = s->halfWidth;
    // The far end is lengthened by the shadow of the model's height. With w = 40, height 100 and
    // the sun at 45 degrees (cotangent 1) the rectangle is {-40, -40, 140, 40}.
    const float rect[4] = {-w, -w, w + s->height * s_shadow.sunCot, w};
    if (s->overlay) {
        MapOverlaySetRect(s->overlay, rect);
    } else if (rect[2] > rect[0] && rect[3] > rect[1] && MapIsCreated()) {
        const HGrTexture texture = TextureOf(s);
        s->overlay = MapOverlayCreateRect(rect, 1, &texture, &OVERLAY_LAYER_FLAGS);
    }
}

// Works in two passes: the collected models go into the shared render target through the sun's
// camera, then the copy quad carries that image into the shadow's pool texture. Fog, transforms
// and render target are set back before returning, since the scene uses the same device.
void DrawSilhouette(CShadow* s, HModel model, uint32_t plane, float elapsed)
{
    GrDevicePushFog(nullptr);
    const uint32_t white = 0xFFFFFFFF;
    // The fog is white and ends just past 1, while the model lies about 12,500 from the sun's
    // camera, so fogged surfaces lose their own colours and leave a plain shape.
    GrDeviceSetFog(nullptr, &white, 0.0009765625f, 1.0009766f);
    s_shadow.collected.Truncate(0);
    // Takes the elapsed time whether or not an overlay exists below, which is why AvShadowUpdate
    // returns true after this function.
    ModelRender(model, elapsed, &s_shadow.collected, MODEL_RENDER_FLAGS);
    Fit(s, model);
    if (s->overlay && s_shadow.renderTarget && s_shadow.copyQuad) {
        Place(s, plane);
        const float w = s->halfWidth;
        // Half the ground rectangle's length as seen from the sun, so the image fits the overlay
        // exactly. With w = 40, height 100 and 45 degrees, f is 90 * 0.7071 = 63.6; the rectangle
        // is 180 long, and 180 * 0.7071 = 127.3 is twice that.
        const float f = w * s_shadow.sunSin + (s->height / 2) * s_shadow.sunCos;
        // The sun's own camera, not composed with the scene's.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{-f, -w, f, w}, SUN_DEPTH);
        // Up is negative z: half the height is subtracted to reach the model's middle, and the eye
        // is placed above it in the same way.
        const float middle = s->pos[2] - s->height / 2;
        const GrVec3 eye = {s->pos[0] - s_shadow.sunCos * SUN_DISTANCE, s->pos[1],
                            middle - s_shadow.sunSin * SUN_DISTANCE};
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, GrVec3{s->pos[0], s->pos[1], middle},
                          GrVec3{0, 1, 0});
        const uint32_t clear = 0;
        GrDeviceSetRenderTarget(nullptr, s_shadow.renderTarget, true);
        GrDeviceClear(nullptr, 3, &clear);
        GrDeviceSetViewport(nullptr,
                            GrRect{VIEWPORT_LOW, VIEWPORT_LOW, VIEWPORT_HIGH, VIEWPORT_HIGH});
        // The list can be empty, and taking its first element would then be invalid. The cleared
        // target is still copied, which wipes the last silhouette from the texture.
        if (s_shadow.collected.Count()) {
            // Must follow the camera set-up above, since the transforms current at this point are
            // the ones captured.
            GrModelsCaptureTransforms(s_shadow.collected.Count(), &s_shadow.collected[0]);
            GrDeviceRenderModels(nullptr, s_shadow.collected.Count(), &s_shadow.collected[0], 0);
        }
        // The model's drawing has to be finished before its target is read as the quad's texture.
        GrDeviceFlush(nullptr);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrDeviceSetRenderTarget(nullptr, TextureOf(s), false);
        GrDeviceSetViewport(nullptr, GrRect{0, 0, 1, 1});
        GrModelsCaptureTransforms(1, &s_shadow.copyQuad);
        GrDeviceRenderModels(nullptr, 1, &s_shadow.copyQuad, 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    s_shadow.collected.Truncate(0);
    GrDevicePopFog(nullptr);
}

} // namespace

CShadow::~CShadow()
{
    HandleCloseSafe(overlay);
    ReturnTexture(this);
    RemoveFrom(&s_shadow.shadows, this);
    // Gives back the texture promised to this shadow. The test for a nonzero count keeps the
    // unsigned number from wrapping.
    if (inTransition && pending >= 0 && size_t(pending) < s_shadow.groups.size() &&
        s_shadow.groups[size_t(pending)].reserved)
        --s_shadow.groups[size_t(pending)].reserved;
    RemoveFrom(&s_shadow.transitions, this);
}

void AvShadowInit()
{
    ReadSun();
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(BLOB_TEXTURE, name);
    s_shadow.blob = GrTextureCreateFromFile(name, BLOB_TEXTURE_FLAGS);
    if (EffectiveLevel() >= 2)
        MakeSilhouetteObjects();
    BuildPool();
    // Set last: until then AvShadowCreate registers no shadow and AvShadowSetDetail only stores
    // the level.
    s_shadow.ready = true;
}

void AvShadowShutdown()
{
    ClearTransitions();
    // Views close their shadows before the module; what remains turns to
    // blobs without textures.
    for (CShadow* s : s_shadow.shadows) {
        // Not returned to the group, since the pool is freed next. With -1 here, a shadow closed
        // later does not touch the groups.
        s->texture = -1;
        s->group = SHADOW_GROUP_BLOB;
        s->registered = false;
    }
    s_shadow.shadows.clear();
    FreePool();
    FreeSilhouetteObjects();
    HandleCloseSafe(s_shadow.blob);
    s_shadow.blob = nullptr;
    s_shadow.collected.Clear();
    s_shadow.ready = false;
}

uint32_t AvShadowGetDetail()
{
    return s_shadow.detail;
}

void AvShadowSetDetail(uint32_t detail)
{
    switch (detail) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            break;
            DEFAULT_FATAL(detail);
    }
    s_shadow.detail = detail;
    // Before AvShadowInit the level is only stored; AvShadowInit then builds the pool from it.
    if (!s_shadow.ready)
        return;
    if (EffectiveLevel() < 2)
        FreeSilhouetteObjects();
    else
        MakeSilhouetteObjects();
    ClearTransitions();
    for (CShadow* s : s_shadow.shadows) {
        if (s->texture < 0)
            continue;
        ReturnTexture(s);
        s->group = SHADOW_GROUP_BLOB;
        s->refit = true;
        // Points the overlay at the blob before BuildPool closes the old textures. The new ones
        // are handed out by a later AvShadowAssignNear or AssignNow.
        SetLayer(s);
    }
    BuildPool();
}

float AvShadowDistanceMax()
{
    return s_shadow.detail == 4 ? 2500.0f : 1500.0f;
}

HShadow AvShadowCreate(HModel model, const float pos[3], bool nearest)
{
    auto* s = new CShadow;
    std::copy(pos, pos + 3, s->pos);
    s->nearest = nearest;
    // A shadow that is too big, or made before AvShadowInit, is never registered, so Order does
    // not see it and it stays a blob.
    if (s_shadow.ready && !TooBig(model)) {
        // Textures promised to a transition are passed over: with 2 free and 2 reserved, the new
        // shadow gets none from that group.
        for (size_t g = 0; g < s_shadow.groups.size(); ++g)
            if (s_shadow.groups[g].free.size() > s_shadow.groups[g].reserved) {
                TakeTexture(s, int32_t(g));
                break;
            }
        s->registered = true;
        s_shadow.shadows.push_back(s);
    }
    HShadow handle = HandleCreate<HShadow>(s, "HShadow", HANDLE_KEY_ANY);
    // The controlled character's shadow does not wait for a fade: the textures are dealt out again
    // around it at once.
    if (nearest && s->registered)
        AssignNow(pos);
    return handle;
}

void AvShadowRelease(HShadow shadow)
{
    HandleCloseSafe(shadow);
}

bool AvShadowUpdate(HShadow shadow, HModel model, const float pos[3], uint32_t plane, float seconds,
                    float speed, float distance)
{
    CShadow* s = FromHandle(shadow);
    std::copy(pos, pos + 3, s->pos);
    const float far = AvShadowDistanceMax();
    float p = 1;
    // Full strength up to 1000, then a straight fall to 0 at the far distance: with a limit of
    // 1500, a distance of 1250 gives 0.5.
    if (distance > NEAR_DISTANCE)
        p = std::max(0.0f, (far - distance) / (far - NEAR_DISTANCE));
    if (s->fadeRate != 0) {
        // The clamp lands on exactly 0 or 1, which the comparison below and the test in
        // AvShadowStepTransitions rely on.
        s->fade = std::clamp(s->fade - s->fadeRate * seconds, 0.0f, 1.0f);
        if (s->fade == 0 || s->fade == 1)
            s->fadeRate = 0;
    }
    // A shadow that faded out stays out until it fades in again.
    p = std::min(p, s->fade);
    if (s->fade == 0)
        s->inTransition = false;
    UpdateColour(s, p);
    const bool visible = p != 0;
    if (s->overlay && visible != !s->hidden) {
        visible ? MapOverlayShow(s->overlay) : MapOverlayHide(s->overlay);
        s->hidden = !visible;
    }
    // A blob is moved even while hidden, so it is in place when shown again. The false result
    // leaves the animation to the caller.
    if (s->texture < 0) {
        UpdateBlob(s, model, plane);
        return false;
    }
    // A silhouette that cannot be seen skips both render passes, and the caller has to advance the
    // model.
    if (!visible || !model || !ModelIsLoaded(model))
        return false;
    DrawSilhouette(s, model, plane, seconds * speed);
    return true;
}

void AvShadowFadeOut(HShadow shadow, float seconds)
{
    if (!shadow)
        return;
    CShadow* s = FromHandle(shadow);
    s->fade = 1;
    // Two seconds give a rate of 0.5. With zero or less no fade runs and the shadow stays at full
    // strength.
    s->fadeRate = seconds > 0 ? 1.0f / seconds : 0.0f;
}

void AvShadowAssignNear(uint32_t agent)
{
    // One plan at a time: a new one waits until AvShadowStepTransitions has finished the last.
    if (!s_shadow.transitions.empty() || s_shadow.shadows.empty())
        return;
    float point[2] = {0, 0};
    if (const AvAgent* view = agent ? ManagerFindAgent(agent) : nullptr) {
        point[0] = view->m_pos[0];
        point[1] = view->m_pos[1];
    }
    std::vector<int32_t>& wanted = s_shadow.wanted;
    Order(point, &wanted);
    for (size_t i = 0; i < wanted.size(); ++i) {
        CShadow* s = s_shadow.shadows[i];
        if (wanted[i] == s->group)
            continue;
        s->pending = wanted[i];
        s->inTransition = true;
        s->fade = 1;
        s->fadeRate = FADE_RATE;
        // The texture may still be held by another shadow in the plan. Counting it here keeps
        // AvShadowCreate from taking it once it is free.
        if (wanted[i] >= 0)
            ++s_shadow.groups[size_t(wanted[i])].reserved;
        s_shadow.transitions.push_back(s);
    }
}

void AvShadowStepTransitions()
{
    // The front shadow speaks for the batch, because AvShadowAssignNear starts them all at fade 1
    // with the same rate.
    if (s_shadow.transitions.empty() || s_shadow.transitions.front()->fade > 0)
        return;
    for (CShadow* s : s_shadow.transitions) {
        // Textures are all returned before any is taken. With a single texture passing from one
        // shadow to another, the taker would otherwise find the group empty and stay a blob.
        ReturnTexture(s);
        s->refit = true;
    }
    for (CShadow* s : s_shadow.transitions) {
        TakeTexture(s, s->pending);
        s->pending = SHADOW_GROUP_BLOB;
        s->fade = 0;
        // The negative rate brings the shadow back from 0 to 1 in a quarter of a second, now with
        // its new texture.
        s->fadeRate = -FADE_RATE;
        s->inTransition = false;
        SetLayer(s);
    }
    s_shadow.transitions.clear();
    for (Group& g : s_shadow.groups)
        g.reserved = 0;
}

void AvShadowGetInfo(HShadow shadow, AvShadowInfo* info)
{
    const CShadow* s = FromHandle(shadow);
    *info = {s->group,  s->texture,   s->pending, s->inTransition,
             s->fade,   s->halfWidth, s->height,  {s->pos[0], s->pos[1], s->pos[2]},
             s->colour, false};
    if (s->overlay) {
        MapOverlayInfo overlay;
        MapOverlayGetInfo(s->overlay, &overlay);
        // True only when the overlay has a model and is not hidden; without an overlay it stays
        // false.
        info->drawn = overlay.model != nullptr && !s->hidden;
    }
}

unsigned AvShadowCount()
{
    return unsigned(s_shadow.shadows.size());
}

// An index holds only until the list changes: Order sorts it again, and creating or freeing a
// shadow changes its length.
bool AvShadowGetInfoAt(unsigned index, AvShadowInfo* info)
{
    if (index >= s_shadow.shadows.size())
        return false;
    const CShadow* s = s_shadow.shadows[index];
    *info = {s->group,  s->texture,   s->pending, s->inTransition,
             s->fade,   s->halfWidth, s->height,  {s->pos[0], s->pos[1], s->pos[2]},
             s->colour, false};
    if (s->overlay) {
        MapOverlayInfo overlay;
        MapOverlayGetInfo(s->overlay, &overlay);
        info->drawn = overlay.model != nullptr && !s->hidden;
    }
    return true;
}

HGrTexture AvShadowPoolTexture(int32_t texture)
{
    if (texture < 0 || size_t(texture) >= s_shadow.textures.size())
        return nullptr;
    return s_shadow.textures[size_t(texture)];
}
