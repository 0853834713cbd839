/*
 * Draws the cloud layers as flat discs centred on the viewer, whose texture coordinates shift with
 * the camera and the wind. Weights per environment record are gathered in EnvClouds; CloudsUpdate
 * cuts them to the heaviest two, rebuilds the models when the chosen records change and advances
 * the scroll. CloudsCollectRenderModels then sets transforms and opacity for the frame, so it must
 * follow the update. Masks made from the terrain heights, one per cloud height, hide a layer where
 * the ground reaches it; building them forces a rebuild, since the materials refer to them.
 */
#include "engine/map/env/clouds.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/map/env/environment.h"
#include "engine/map/terrain/trnmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Ring 0 has radius 0, so seven rings give six bands from the centre to the edge.
const unsigned CLOUD_RINGS = 7;
const unsigned CLOUD_RING_VERTICES = 24;
const unsigned CLOUD_FORMAT_DXT5 = 19;
const uint32_t CLOUD_FVF = 265;
const float CLOUD_PI = 3.14159265f;

// Passed on as raw bytes, so the order and size of the members must agree with CLOUD_FVF.
struct DiscVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Rounds up: 193 gives 256, 256 stays 256, and 0 gives 1.
uint32_t PowerOfTwo(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

HGrGeoset BuildDisc()
{
    std::vector<DiscVertex> vertices;
    vertices.push_back({0, 0, 0, 0xFFFFFFFF, 0, 0});
    for (unsigned r = 0; r < CLOUD_RINGS; ++r) {
        const float t = r / 6.0f;
        const float radius = t * ENV_CLOUD_RADIUS;
        // Opacity falls with the square of the distance, so the rim vanishes without an edge: ring
        // 3 has t = 0.5 and alpha 191, ring 6 has t = 1 and alpha 0.
        const uint32_t alpha = uint32_t((1 - t * t) * 255);
        for (unsigned k = 0; k < CLOUD_RING_VERTICES; ++k) {
            // Dividing by 23 puts the last of the 24 vertices back on the first and closes the
            // ring, so 23 quads go all the way round. The texture coordinates below run from -0.5
            // to 0.5 across the disc, which is one ENV_CLOUD_REPEAT in world units.
            const float a = 2 * CLOUD_PI * k / 23;
            vertices.push_back({radius * std::cos(a), radius * std::sin(a), 0,
                                alpha << 24 | 0xFFFFFF, 0.5f * t * std::cos(a),
                                0.5f * t * std::sin(a)});
        }
    }
    std::vector<uint16_t> indices;
    for (unsigned k = 0; k < 23; ++k)
        indices.insert(indices.end(), {0, uint16_t(k + 1), uint16_t(k + 2)});
    indices.insert(indices.end(), {0, 24, 1});
    for (unsigned r = 0; r + 1 < CLOUD_RINGS; ++r)
        for (unsigned k = 0; k < 23; ++k) {
            const unsigned k1 = (k + 1) % CLOUD_RING_VERTICES;
            // Vertex 0 is the centre, hence the 1. For r = 0 and k = 0 the corners are 1 and 2 on
            // the inner ring, 25 and 26 on the outer.
            const uint16_t a0 = uint16_t(1 + 24 * r + k), a1 = uint16_t(1 + 24 * r + k1);
            const uint16_t b0 = uint16_t(a0 + 24), b1 = uint16_t(a1 + 24);
            indices.insert(indices.end(), {a0, b1, a1, a0, b0, b1});
        }
    return EnvGeosetCreate(unsigned(vertices.size()), vertices.data(), sizeof(DiscVertex),
                           unsigned(indices.size()), indices.data());
}

// With a mask, the material gets an additional stage that samples it through coordinate set 1; the
// cloud texture uses set 0. CloudsCollectRenderModels sets its two texture transforms in the same
// order.
HGrMaterial LayerMaterial(HGrTexture texture, HGrTexture mask)
{
    const unsigned bufferOp = 7;
    if (mask) {
        const unsigned stages = 3;
        const uint32_t inputs[3] = {0x23, 3, 8};
        const HGrTexture textures[3] = {texture, mask, nullptr};
        const unsigned colorOp[3] = {0x0D, 0x0D, 0x10};
        const unsigned alphaOp[3] = {0x0D, 0x0D, 0x0D};
        const uint32_t flags[3] = {0xE00, 0x980, 0};
        const int arrays[3] = {0, 0, 0};
        const int coords[3] = {0, 1, -1};
        return GrMaterialCreateMultiPass(1, &bufferOp, &stages, 3, inputs, textures, colorOp,
                                         alphaOp, flags, arrays, coords, 0xC0, 8);
    }
    const unsigned stages = 2;
    const uint32_t inputs[2] = {0x23, 8};
    const HGrTexture textures[2] = {texture, nullptr};
    const unsigned colorOp[2] = {0x0D, 0x10};
    const unsigned alphaOp[2] = {0x0D, 0x0D};
    const uint32_t flags[2] = {0xE00, 0};
    const int arrays[2] = {0, 0};
    const int coords[2] = {0, -1};
    return GrMaterialCreateMultiPass(1, &bufferOp, &stages, 2, inputs, textures, colorOp, alphaOp,
                                     flags, arrays, coords, 0xC0, 8);
}

// Exact comparison works because the keys are copies of the records' own heights. The handle is
// tested as well, since an empty slot has key 0.
int MaskSlot(const EnvClouds* clouds, float height)
{
    for (unsigned i = 0; i < ENV_CLOUD_MASKS; ++i)
        if (clouds->masks[i] && clouds->keys[i] == height)
            return int(i);
    return -1;
}

// Expects weights already cut by EnvWeightSelect, because models[i] belongs to weights[i].
void Rebuild(CEnvironment* env)
{
    EnvClouds* clouds = &env->clouds;
    ++clouds->rebuilds;
    if (!clouds->disc)
        clouds->disc = BuildDisc();
    // The loop overwrites the slots, so the previous handles are kept here and closed at the end.
    HGrModel old[ENV_MAX_LAYERS] = {clouds->models[0], clouds->models[1]};
    for (unsigned i = 0; i < ENV_MAX_LAYERS; ++i) {
        clouds->models[i] = nullptr;
        clouds->alpha[i] = false;
        if (i >= clouds->weights.Count())
            continue;
        const CEnvRecord* record = EnvGetRecord(env, clouds->weights[i].index);
        if (!record->p.cloud.texture)
            continue;
        HGrTexture texture = GrTextureCreateFromFile(record->p.cloud.texture, 0);
        const int slot = MaskSlot(clouds, record->p.cloud.height);
        HGrMaterial material = LayerMaterial(texture, slot >= 0 ? clouds->masks[slot] : nullptr);
        // Remembers that the model has a mask stage and so needs the second texture transform
        // every frame.
        clouds->alpha[i] = slot >= 0 && material;
        if (material) {
            clouds->models[i] = GrModelCreate(1, &clouds->disc, &material, nullptr, nullptr);
            GrModelSetSort(clouds->models[i], ENV_SORT_SKY);
            HandleClose(material);
        }
        HandleCloseSafe(texture);
    }
    for (HGrModel& model : old)
        EnvClose(&model);
}

} // namespace

HGrGeoset EnvGeosetCreate(unsigned vertexCount, const void* vertices, unsigned vertexBytes,
                          unsigned indexCount, const uint16_t* indices)
{
    // The geoset adopts its buffers, so it is given heap copies; the caller's arrays may go away
    // after the call.
    void* v = MEM_ALLOC_COPY(vertices, size_t(vertexCount) * vertexBytes);
    void* i = MEM_ALLOC_COPY(indices, size_t(indexCount) * sizeof(uint16_t));
    return GrGeosetCreate(vertexCount, CLOUD_FVF, v, indexCount, static_cast<uint16_t*>(i),
                          GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
}

void EnvWeightAdd(TArray<EnvWeight>* list, int index, float weight)
{
    for (unsigned i = 0; i < list->Count(); ++i)
        if ((*list)[i].index == index) {
            (*list)[i].weight += weight;
            return;
        }
    list->Push(EnvWeight{index, weight});
}

// `total` must not be 0.
void EnvWeightScale(TArray<EnvWeight>* list, float total)
{
    const float inv = 1 / total;
    for (unsigned i = 0; i < list->Count(); ++i)
        (*list)[i].weight *= inv;
}

int32_t EnvWeightSelect(TArray<EnvWeight>* list)
{
    if (list->Count() > 1)
        std::stable_sort(list->Ptr(), list->Term(),
                         [](const EnvWeight& a, const EnvWeight& b) { return a.weight > b.weight; });
    // Only a cut list is renormalised: 0.5, 0.3 and 0.2 become 0.625 and 0.375. Lists of one or
    // two entries keep their weights as added.
    if (list->Count() > ENV_MAX_LAYERS) {
        list->Truncate(ENV_MAX_LAYERS);
        const float sum = (*list)[0].weight + (*list)[1].weight;
        if (sum > 0)
            EnvWeightScale(list, sum);
    }
    // One byte per index, heaviest first: the global record (-1) followed by record 3 gives
    // 0xFF03. Two entries stay within 0xFFFF, so a key never equals ENV_KEY_REBUILD. A swap in the
    // order changes the key too.
    uint32_t key = 0;
    for (unsigned i = 0; i < list->Count(); ++i)
        key = key << 8 | (uint32_t((*list)[i].index) & 0xFF);
    return int32_t(key);
}

float CloudsMaskAlpha(float a, float height, float fade)
{
    // The layer fades over a band just below the cloud height. With height 1600 and fade 0.25 the
    // band is 800: ground up to 800 leaves the clouds whole, 1200 gives 0.5, and 1600 or more
    // hides them.
    const float band = 2 * fade * height;
    if (a <= height - band)
        return 1;
    if (band <= 0)
        return 0; // no band: the clouds end where the ground reaches them
    const float q = (a - (height - band)) / band;
    return q <= 1 ? 1 - q : 0;
}

unsigned CloudsFadeAlpha(float cameraZ, float height, float opacity, float weight)
{
    // Up is -z, so -cameraZ is the camera's altitude. The layer thins out as the camera nears it,
    // which hides the passage through the flat disc: at 250 units d is 0.5, and full opacity and
    // weight give 0.25 * 255, cut to 63.
    const float d = std::min(1.0f, std::fabs(-cameraZ - height) / ENV_CLOUD_FADE_DISTANCE);
    return unsigned(std::clamp(d * d * opacity * weight * 255, 0.0f, 255.0f));
}

void CloudsBuildMasks(CEnvironment* env, CTerrain* terrain)
{
    EnvClouds* clouds = &env->clouds;
    for (unsigned i = 0; i < ENV_CLOUD_MASKS; ++i) {
        // MaskSlot and the search for a free slot go by null handles, so the old masks must be
        // gone before any is added.
        EnvClose(&clouds->masks[i]);
        clouds->keys[i] = 0;
    }
    // The global record comes first and so gets a slot before the local ones can fill them.
    CloudsAddMask(clouds, env->global, terrain);
    for (unsigned i = 0; i < env->envArray.Count(); ++i)
        CloudsAddMask(clouds, *env->envArray[i], terrain);
    clouds->key = ENV_KEY_REBUILD;
}

void CloudsAddMask(EnvClouds* clouds, const CEnvRecord& record, CTerrain* terrain)
{
    const EnvCloud& c = record.p.cloud;
    if (!terrain || !(record.p.override & ENV_OVERRIDE_CLOUDS) || !c.texture || c.fade == 0)
        return;
    // Records of equal height share a mask; the fade of the first one added shapes it.
    if (MaskSlot(clouds, c.height) >= 0)
        return;
    int slot = -1;
    for (unsigned i = 0; i < ENV_CLOUD_MASKS && slot < 0; ++i)
        if (!clouds->masks[i])
            slot = int(i);
    if (slot < 0) {
        LogMsg(1, "Maps can have a maximum of %d cloud alpha textures.", int(ENV_CLOUD_MASKS));
        return;
    }
    TArray<float> heights;
    const TrnDims grid = TrnMapCopyHeights(terrain, &heights);
    if (!grid.x || !grid.y || heights.Count() < grid.x * grid.y)
        return;
    // Half the rounded-up grid size, at least 4 each way: a grid of 193 gives 256 / 2 = 128
    // texels.
    const GrDims dims = {std::max(4u, PowerOfTwo(grid.x) / 2), std::max(4u, PowerOfTwo(grid.y) / 2)};
    const unsigned levels = GrImageCalcLevelCount(dims);
    GrImageBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    uint32_t* texels = static_cast<uint32_t*>(argb[0]);
    for (uint32_t v = 0; v < dims.y; ++v)
        for (uint32_t u = 0; u < dims.x; ++u) {
            // Picks the nearest lower grid point without blending: of 128 texels over 193 points,
            // texel 64 reads point 96 and texel 127 reads point 191, so the index stays inside the
            // grid.
            const uint32_t gx = u * grid.x / dims.x, gy = v * grid.y / dims.y;
            const float altitude = -heights[gy * grid.x + gx];
            const float alpha = CloudsMaskAlpha(altitude, c.height, c.fade);
            texels[v * dims.x + u] = uint32_t(alpha * 255) << 24 | 0xFFFFFF;
        }
    // The smaller levels are built from the uncompressed texels, and the whole chain is compressed
    // afterwards.
    GrImageBuildMips(argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, levels, 0);
    GrImageBits dxt = GrImageAlloc(CLOUD_FORMAT_DXT5, dims, levels, nullptr);
    GrImageBlt(dxt, nullptr, CLOUD_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
    GrImageFree(argb);
    clouds->masks[slot] = GrTextureCreate(dxt, CLOUD_FORMAT_DXT5, dims, levels, 0);
    GrImageFree(dxt);
    clouds->keys[slot] = c.height;
}

void CloudsAddWeight(EnvClouds* clouds, int index, float weight)
{
    EnvWeightAdd(&clouds->weights, index, weight);
}

void CloudsScaleWeights(EnvClouds* clouds, float total)
{
    EnvWeightScale(&clouds->weights, total);
}

void CloudsUpdate(CEnvironment* env, float elapsed, const GrVec3& wind)
{
    EnvClouds* clouds = &env->clouds;
    // Selection comes first, as both the rebuild and the speed sum below read the shortened list.
    // A change of weights alone needs no rebuild, because the weight enters the opacity at
    // collection.
    const int32_t key = EnvWeightSelect(&clouds->weights);
    if (key != clouds->key) {
        clouds->key = key;
        Rebuild(env);
    }
    // Both layers share one scroll offset, moved by the weighted sum of their speeds. Speed 1,
    // wind.x 10 and 0.1 seconds move it by 0.01.
    float speed = 0;
    for (unsigned i = 0; i < clouds->weights.Count(); ++i)
        speed += clouds->weights[i].weight *
                 EnvGetRecord(env, clouds->weights[i].index)->p.cloud.speed;
    clouds->scroll[0] += speed * elapsed * wind.x * 0.01f;
    clouds->scroll[1] += speed * elapsed * wind.y * 0.01f;
}

void CloudsCollectRenderModels(CEnvironment* env, const float camera[3], TArray<HGrModel>* models)
{
    EnvClouds* clouds = &env->clouds;
    const unsigned count = std::min(clouds->weights.Count(), ENV_MAX_LAYERS);
    for (unsigned i = 0; i < count; ++i) {
        const CEnvRecord* record = EnvGetRecord(env, clouds->weights[i].index);
        const EnvCloud& c = record->p.cloud;
        HGrModel model = clouds->models[i];
        if (!c.texture || !model)
            continue;
        const unsigned alpha = CloudsFadeAlpha(camera[2], c.height, c.opacity,
                                               clouds->weights[i].weight);
        if (!alpha)
            return;
        const float s = c.scale;
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // The camera offset makes the texture stay put in the world although the disc goes with
        // the viewer: moving 28072 units shifts u by 0.5, as much as lies between the disc's
        // centre and its rim, before the scale applies to both.
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, GrVec3{s, s, 1},
                                  GrVec3{(camera[0] / ENV_CLOUD_REPEAT + clouds->scroll[0]) * s,
                                         (camera[1] / ENV_CLOUD_REPEAT + clouds->scroll[1]) * s,
                                         0});
        GrModelSetTextureTransform(model, 0);
        if (clouds->alpha[i]) {
            const float* r = clouds->mapRect;
            const float w = r[2] - r[0], h = r[3] - r[1];
            // An empty map rectangle would divide by zero; the mask transform is then left alone.
            if (w > 0 && h > 0) {
                GrTransformIdentity(GR_TRANSFORM_TEXTURE);
                // Turns disc coordinates into a position within the map rectangle, with v flipped.
                // On a map from 0 to 56144 with the camera at x = 28072, the disc's centre gets u
                // = 0.5 and its rim at u 0.5 gets 1.
                GrTransformScaleTranslate(
                    GR_TRANSFORM_TEXTURE, GrVec3{ENV_CLOUD_REPEAT / w, -ENV_CLOUD_REPEAT / h, 1},
                    GrVec3{(camera[0] - r[0]) / w, 1 - (camera[1] - r[1]) / h, 0});
                GrModelSetTextureTransform(model, 1);
            }
        }
        GrModelSetSubmodelColor(model, 0, alpha << 24 | 0xFFFFFF);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // Only the height is applied; the camera's x and y are already in the texture transforms.
        GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{0, 0, -c.height});
        GrModelSetTransform(model, 0);
        // The list gets the handle without an added reference; the model still belongs to
        // `clouds`.
        models->Push(model);
    }
}

void CloudsReset(EnvClouds* clouds)
{
    // No selection yields this key, so the next CloudsUpdate rebuilds the models; until then the
    // old ones stay.
    clouds->key = ENV_KEY_REBUILD;
}

void CloudsDestroy(EnvClouds* clouds)
{
    EnvClose(&clouds->disc);
    for (unsigned i = 0; i < ENV_CLOUD_MASKS; ++i) {
        EnvClose(&clouds->masks[i]);
        clouds->keys[i] = 0;
    }
    for (HGrModel& model : clouds->models)
        EnvClose(&model);
    clouds->weights.Clear();
}
