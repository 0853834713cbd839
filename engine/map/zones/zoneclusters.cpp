// Ground cover: level-0 placements are drawn per block of 4 x 4 cells as one
// batch (a cluster) over one atlas texture that holds every ground-cover
// texture, with the terrain's light map as a second texture and a vertex
// program that sways the models in the wind where the device allows.
#include "engine/map/zones/zonesint.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grprogwrite.h"
#include "engine/gr/grtexture.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"
#include "engine/gr/grmatwrite.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// The image library's number of the DXT3 block format.
const unsigned ZONE_FORMAT_DXT3 = 17;
const unsigned ZONE_ATLAS_CLASSES = 17;
const unsigned ZONE_ATLAS_TOP = 16;
const uint32_t ZONE_CAPS_PROGRAMS = 0x200;
const uint32_t ZONE_CAPS_MULTITEXTURE = 0x8000 | 0x800000;
const uint32_t ZONE_MATERIAL_PENDING = 0x1;
const uint32_t ZONE_MATERIAL_VALIDATED = 0x2;
const uint32_t ZONE_MAP_HIGH_DETAIL = 0x20;
const uint32_t ZONE_CLUSTER_SWAYS = 0x1;
const uint32_t ZONE_FILL_SWAY = 0x120;
const unsigned ZONE_CLUSTER_SORT = 8;
const float ZONE_CLUSTER_FADE = 768.0f;
const float ZONE_TERRAIN_BLOCK = 3072.0f;
const double ZONE_SWAY_PERIOD = 6.2831854820251465;

// The light-mapped materials (built-in data, or programs with sway); off,
// every cluster takes the one-texture material.
std::atomic<bool> s_zoneLightMaterials{true};

// Material files number their layer ops without the screen op: the ops
// past it are one lower than the graphics layer's.
const uint32_t ZONE_FILE_OP_LOAD_ALPHA_TEST = GR_TEXOP_LOAD_ALPHA_TEST;
const uint32_t ZONE_FILE_OP_BLEND_ALPHA = GR_TEXOP_BLEND_ALPHA - 1;
// The file's sort class of the graphics layer's sort order 10, the order of
// the one-texture material. (Class 10 is sort order 16, drawn only in the
// separate group-16 pass, where the clusters never go.)
const uint8_t ZONE_FILE_SORT_CLASS = 7;

void ClassSize(unsigned k, uint32_t* w, uint32_t* h)
{
    *w = 8u << ((k + 1) / 2);
    *h = 8u << (k / 2);
}

// The class of a texture size; sizes the atlas cannot hold count as 8 x 8.
unsigned SizeClass(uint32_t w, uint32_t h)
{
    if (w < 8 || h < 8 || w > 512 || h > 512 || w < h || w > 2 * h)
        return 0;
    uint32_t area = w * h / 64;
    unsigned k = 0;
    while (area > 1) {
        area >>= 1;
        ++k;
    }
    return k;
}

// An opaque white block-compressed texture (DXT3: explicit alpha, then a
// colour block of white end points).
HGrTexture WhiteTexture(uint32_t w, uint32_t h)
{
    const size_t blocks = size_t((w + 3) / 4) * ((h + 3) / 4);
    std::vector<uint8_t> bits(blocks * 16, 0xFF);
    for (size_t b = 0; b < blocks; ++b)
        std::memset(&bits[b * 16 + 12], 0, 4); // colour indices: end point 0
    void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, ZONE_FORMAT_DXT3, {w, h}, 1, 0);
}

// The stand-by geometry: an upright square 32 units wide and high.
HGrGeoset StandByGeoset()
{
    struct Vertex
    {
        float p[3], n[3], uv[2];
    };
    const Vertex v[4] = {{{-16, 0, 0}, {0, 0, -1}, {0, 1}},
                         {{-16, 0, -32}, {0, 0, -1}, {0, 0}},
                         {{16, 0, 0}, {0, 0, -1}, {1, 1}},
                         {{16, 0, -32}, {0, 0, -1}, {1, 0}}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, v, 6, indices, 0);
}

// ---------------------------------------------------------------------------
// Programs (vs/ps 1.1 token streams)

// Vertex program registers. The names of the program materials, one per
// register; the compiled material names its constants by block.
const uint32_t ZVC_WORLD_VIEW_PROJ = 0; // 4 rows
const uint32_t ZVC_CONST1 = 4, ZVC_CONST2 = 5, ZVC_CONST3 = 6, ZVC_AFS = 7;
const uint32_t ZVC_LIGHT = 8; // 2 rows: the light map's transform of world positions
const uint32_t ZVC_FOG = 10;  // fog (start, end, 1 / (end - start), end / (end - start))
const unsigned ZONE_VERTEX_CONSTANTS = 11;
const char* const ZONE_CONSTANT_NAMES[ZONE_VERTEX_CONSTANTS] = {"grWorldViewProjT0",
                                                                "grWorldViewProjT1",
                                                                "grWorldViewProjT2",
                                                                "grWorldViewProjT3",
                                                                "znConst1",
                                                                "znConst2",
                                                                "znConst3",
                                                                "znAfs",
                                                                "grTexTrans0T0",
                                                                "grTexTrans0T1",
                                                                "grZhot"};
// Pixel program: the model colour (its alpha is the cluster's fade).
const uint32_t ZPC_MODEL_COLOR = 0;
const char* const ZONE_PIXEL_CONSTANT_NAMES[1] = {"grModelColor"};

// Vertex inputs: the merged batch's position (world space: the batch's world
// transform is the identity), the atlas coordinates, and with sway the
// model's second coordinate set (v: how far the vertex bends, 0 at the root;
// models without one stand still) and the placement's x and y (the sway
// fill).
const uint32_t ZONE_IN_POSITION = 0, ZONE_IN_ATLAS = 7, ZONE_IN_BEND = 8, ZONE_IN_PLACE = 9;
const uint32_t ZONE_USAGE_INDEX_SHIFT = 16;

} // namespace

// Vertex program: t0 the light map's coordinates (the world position through
// the light transform), t1 the atlas coordinates, the fog factor from the
// view depth. With sway each placement bends along x by amplitude (afs.x) x
// strength (afs.y) x sin(phase + placement x / 1000) x its bend; the sine is
// a Taylor series of the cosine over the argument wrapped into -pi to pi.
std::vector<uint32_t> ZoneVertexTokens(bool sways)
{
    using namespace GrProg;
    CWriter p(VERSION_VS_11);
    p.Dcl(USAGE_POSITION, D(REG_INPUT, ZONE_IN_POSITION));
    p.Dcl(USAGE_TEXCOORD, D(REG_INPUT, ZONE_IN_ATLAS));
    const Src position = S(REG_INPUT, ZONE_IN_POSITION);
    Src moved = position;
    if (sways) {
        p.Dcl(USAGE_TEXCOORD | 1u << ZONE_USAGE_INDEX_SHIFT, D(REG_INPUT, ZONE_IN_BEND));
        p.Dcl(USAGE_TEXCOORD | 2u << ZONE_USAGE_INDEX_SHIFT, D(REG_INPUT, ZONE_IN_PLACE));
        const uint32_t c1 = ZVC_CONST1, c2 = ZVC_CONST2, c3 = ZVC_CONST3, afs = ZVC_AFS;
        // r0.x = frac((x * 0.001 + phase) / 2pi + 0.25) * 2pi - pi
        p.Op(OP_MAD, R(0, MX), {S(REG_INPUT, ZONE_IN_PLACE, SW_X), C(c3, SW_Z), C(afs, SW_W)});
        p.Op(OP_MAD, R(0, MX), {Rs(0, SW_X), C(c3, SW_X), C(c3, SW_Y)});
        p.Op(OP_FRC, R(0, MX), {Rs(0, SW_X)});
        p.Op(OP_MAD, R(0, MX), {Rs(0, SW_X), C(c1, SW_X), C(c1, SW_Y)});
        // r1 = x^2; cos(x) by its series (the 0.25 turn above makes it a sine).
        p.Op(OP_MUL, R(1, MX), {Rs(0, SW_X), Rs(0, SW_X)});
        p.Op(OP_MAD, R(2, MX), {Rs(1, SW_X), C(c2, SW_X), C(c2, SW_Y)});
        for (const Src coefficient : {C(c2, SW_Z), C(c2, SW_W), C(c1, SW_W), C(c1, SW_Z)})
            p.Op(OP_MAD, R(2, MX), {Rs(2, SW_X), Rs(1, SW_X), coefficient});
        p.Op(OP_MUL, R(2, MX), {Rs(2, SW_X), C(afs, SW_Y)});
        p.Op(OP_MUL, R(2, MX), {Rs(2, SW_X), S(REG_INPUT, ZONE_IN_BEND, SW_Y)});
        p.Op(OP_MOV, R(3), {position});
        p.Op(OP_MAD, R(3, MX), {Rs(2, SW_X), C(afs, SW_X), Rs(3, SW_X)});
        moved = Rs(3);
    }
    for (uint32_t row = 0; row < 4; ++row)
        p.Op(OP_DP4, D(REG_RASTOUT, 0, 1u << row), {moved, C(ZVC_WORLD_VIEW_PROJ + row)});
    // The view depth is the projected w.
    p.Op(OP_DP4, R(4, MW), {moved, C(ZVC_WORLD_VIEW_PROJ + 3)});
    p.Op(OP_MAD, D(REG_RASTOUT, 1, MX),
         {S(REG_TEMP, 4, SW_W, true), C(ZVC_FOG, SW_Z), C(ZVC_FOG, SW_W)});
    p.Op(OP_DP4, D(REG_TEXCRDOUT, 0, MX), {position, C(ZVC_LIGHT)});
    p.Op(OP_DP4, D(REG_TEXCRDOUT, 0, MY), {position, C(ZVC_LIGHT + 1)});
    p.Op(OP_MOV, D(REG_TEXCRDOUT, 1, MXY), {S(REG_INPUT, ZONE_IN_ATLAS)});
    return p.Finish();
}

// Pixel program: the light map (stage 0) over the atlas (stage 1) by the
// light's alpha, as the layer-table material blends it (the light texture is
// a shadow colour whose alpha is the darkness: a product with its colour
// would be black); alpha from the atlas times the model colour's (the
// cluster's fade).
std::vector<uint32_t> ZonePixelTokens()
{
    using namespace GrProg;
    CWriter p(VERSION_PS_11);
    p.Tex(0);
    p.Tex(1);
    p.Op(OP_LRP, R(0, MXYZ), {S(REG_TEXTURE, 0, SW_W), S(REG_TEXTURE, 0), S(REG_TEXTURE, 1)});
    p.Op(OP_MUL, R(0, MW), {S(REG_TEXTURE, 1, SW_W), C(ZPC_MODEL_COLOR, SW_W)});
    return p.Finish();
}

namespace {

// Device states of the compiled technique: blended by alpha over the frame,
// fully transparent texels left out (as the one-texture material draws).
const uint32_t ZONE_RS_ALPHATESTENABLE = 15, ZONE_RS_SRCBLEND = 19, ZONE_RS_DESTBLEND = 20,
               ZONE_RS_ALPHAREF = 24, ZONE_RS_ALPHAFUNC = 25, ZONE_RS_ALPHABLENDENABLE = 27;
const uint32_t ZONE_BLEND_SRCALPHA = 5, ZONE_BLEND_INVSRCALPHA = 6, ZONE_CMP_GREATEREQUAL = 7;
const uint32_t ZONE_SAMP_ADDRESSU = 1, ZONE_SAMP_ADDRESSV = 2, ZONE_SAMP_MAGFILTER = 5,
               ZONE_SAMP_MINFILTER = 6, ZONE_SAMP_MIPFILTER = 7;
const uint32_t ZONE_ADDRESS_CLAMP = 3, ZONE_FILTER_LINEAR = 2;
// The light coordinates read a whole 4 x 4 transform of world positions.
const uint32_t ZONE_TEXGEN_TRANSFORM3 = 0x10000;
const uint32_t ZONE_PASS_TRANSFORMS = 0x800;
const uint32_t ZONE_NO_TRANSFORM = 0xFFFFFFFF;

// The compiled technique over the material's textures (0 the atlas, 1 the
// light map): its pixel program samples the light map first.
void AddCompiledTechnique(bool sways, MatWrite::Material* file)
{
    using namespace GrProg;
    static const Program s_pixel = {ZonePixelTokens(), {{ZPC_MODEL_COLOR, 1, "grModelColor"}}};
    auto vertex = [](bool sway) {
        return Program{ZoneVertexTokens(sway),
                       {{ZVC_WORLD_VIEW_PROJ, 4, "grWorldViewProj"},
                        {ZVC_CONST1, 1, "znConst1"},
                        {ZVC_CONST2, 1, "znConst2"},
                        {ZVC_CONST3, 1, "znConst3"},
                        {ZVC_AFS, 1, "znAfs"},
                        {ZVC_LIGHT, 2, "grTexTrans0"},
                        {ZVC_FOG, 1, "grHazeParams"}}};
    };
    static const Program s_vertex[2] = {vertex(false), vertex(true)};
    MaterialDesc m;
    m.pixelModel = 0x0101;
    m.vertexModel = 0x0101;
    m.textures = 2;
    const uint32_t filters =
        1u << ZONE_SAMP_MAGFILTER | 1u << ZONE_SAMP_MINFILTER | 1u << ZONE_SAMP_MIPFILTER;
    m.textureSamplerStates = {{filters, ZONE_FILTER_LINEAR, ZONE_FILTER_LINEAR, ZONE_FILTER_LINEAR},
                              {filters | 1u << ZONE_SAMP_ADDRESSU | 1u << ZONE_SAMP_ADDRESSV,
                               ZONE_ADDRESS_CLAMP, ZONE_ADDRESS_CLAMP, ZONE_FILTER_LINEAR,
                               ZONE_FILTER_LINEAR, ZONE_FILTER_LINEAR}};
    m.pixel = &s_pixel;
    m.vertex = &s_vertex[sways];
    m.samplers = {1, 0};
    m.renderStates = {1u << ZONE_RS_ALPHATESTENABLE | 1u << ZONE_RS_SRCBLEND |
                          1u << ZONE_RS_DESTBLEND | 1u << ZONE_RS_ALPHAREF |
                          1u << ZONE_RS_ALPHAFUNC | 1u << ZONE_RS_ALPHABLENDENABLE,
                      0,
                      1,
                      ZONE_BLEND_SRCALPHA,
                      ZONE_BLEND_INVSRCALPHA,
                      1,
                      ZONE_CMP_GREATEREQUAL,
                      1};
    m.texGen = {ZONE_TEXGEN_TRANSFORM3, 0};
    m.texSources = {0, ZONE_NO_TRANSFORM};
    m.passFlags = ZONE_PASS_TRANSFORMS;
    AddShaderChunk(m, file);
}

// The built-in two-texture material: the compiled technique where the device
// runs its programs, else the layer table: the atlas, then the light map over
// it through the model's texture transform 0. The terrain's light texture is
// a shadow colour whose alpha is the darkness, so it is blended by its alpha
// as the terrain blends it (a product with its colour would be black). With
// sway the batch carries the sway fill; the high-detail variant samples the
// light map the same way.
const std::vector<uint8_t>& ClusterMaterialData(bool sways, bool highDetail)
{
    static std::vector<uint8_t> s_data[2][2];
    std::vector<uint8_t>& data = s_data[sways][highDetail];
    if (data.empty()) {
        MatWrite::Material m;
        m.layers.clear();
        MatWrite::Layer atlas;
        atlas.op = ZONE_FILE_OP_LOAD_ALPHA_TEST;
        atlas.texture = 0;
        MatWrite::Layer light;
        light.op = ZONE_FILE_OP_BLEND_ALPHA;
        light.texArray = 1;
        light.transform = 0;
        light.texture = 1;
        m.layers = {atlas, light};
        m.texArrayRange = 2;
        m.textureCount = 2;
        m.texTransformRange = 1;
        m.sortClass = ZONE_FILE_SORT_CLASS;
        m.flags = sways ? 0x1 : 0;
        AddCompiledTechnique(sways, &m);
        data = MatWrite::Build(m);
    }
    return data;
}

// The sway's device constants: the sine's series and the wind (still until
// the first sway step).
void SetSwayConstants(CZones* zones)
{
    ZoneCoverState& cover = zones->m_cover;
    if (cover.swayConstants)
        return;
    cover.swayConstants = true;
    static const float s_const1[4] = {6.2831855f, -3.1415927f, 1.0f, -0.5f};
    static const float s_const2[4] = {-2.5239851e-7f, 2.4760900e-5f, -0.0013888397f, 0.041666642f};
    static const float s_const3[4] = {0.15915494f, 0.25f, 0.001f, 0};
    static const float s_zero[4] = {0, 0, 0, 0};
    GrDeviceSetConstant(nullptr, GrMatConstRegister("znConst1"), s_const1);
    GrDeviceSetConstant(nullptr, GrMatConstRegister("znConst2"), s_const2);
    GrDeviceSetConstant(nullptr, GrMatConstRegister("znConst3"), s_const3);
    GrDeviceSetConstant(nullptr, GrMatConstRegister("znAfs"), s_zero);
}

void ReleasePrograms(CZones* zones)
{
    HandleCloseSafe(zones->m_cover.pixelProgram);
    HandleCloseSafe(zones->m_cover.vertexProgram);
    zones->m_cover.pixelProgram = nullptr;
    zones->m_cover.vertexProgram = nullptr;
}

} // namespace

GrDims ZonesPackAtlas(unsigned count, const uint32_t (*sizes)[2], GrPos* positions)
{
    unsigned counts[ZONE_ATLAS_CLASSES] = {};
    std::vector<unsigned> classes(count);
    for (unsigned i = 0; i < count; ++i) {
        classes[i] = SizeClass(sizes[i][0], sizes[i][1]);
        ++counts[classes[i]];
    }
    for (unsigned k = 0; k < ZONE_ATLAS_TOP; ++k)
        counts[k + 1] += (counts[k] + 1) / 2;
    uint32_t w, h;
    if (counts[ZONE_ATLAS_TOP] >= 2) {
        LogMsg(2, "Maximum groundcover texture budget exceeded");
        for (unsigned i = 0; i < count; ++i)
            positions[i] = {0, 0};
        ClassSize(ZONE_ATLAS_TOP, &w, &h);
        return {w, h};
    }
    unsigned top = ZONE_ATLAS_TOP;
    while (top > 0 && counts[top] == 1 && counts[top - 1] == 1)
        --top;
    // Textures by (class, index), largest first.
    std::vector<unsigned> order(count);
    for (unsigned i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
        return classes[a] != classes[b] ? classes[a] > classes[b] : a > b;
    });
    // Nodes class by class from the root down: each takes up to two unused
    // children of the class below; a node without children is a leaf that
    // holds the next texture.
    struct Node
    {
        GrPos pos;
        unsigned first, taken;
    };
    std::vector<Node> level = {{{0, 0}, 0, 0}};
    size_t next = 0;
    for (unsigned k = top + 1; k-- > 0;) {
        uint32_t cw, ch;
        ClassSize(k, &cw, &ch);
        const unsigned below = k > 0 ? counts[k - 1] : 0;
        std::vector<Node> children;
        unsigned used = 0;
        for (Node& node : level) {
            unsigned take = std::min(2u, below - used);
            for (unsigned c = 0; c < take; ++c) {
                GrPos p = node.pos;
                if (c == 1) {
                    if (k % 2)
                        p.x += cw / 2;
                    else
                        p.y += ch / 2;
                }
                children.push_back({p, 0, 0});
            }
            used += take;
            if (!take && next < order.size())
                positions[order[next++]] = node.pos;
        }
        level.swap(children);
    }
    ClassSize(top, &w, &h);
    return {w, h};
}

void ZonesBuildClusters(CZones* zones)
{
    std::vector<std::u16string> gathered;
    ZoneDefsCollectGroundCover(zones, true, &gathered);
    // A model the ground-cover list does not name has no ordinal: it is
    // left out of the atlas.
    std::vector<std::u16string> names;
    std::vector<uint32_t> ordinals;
    for (const std::u16string& name : gathered) {
        const ZoneListModel* listed = ZoneListModelFind(zones, name);
        if (!listed) {
            std::string narrow;
            for (char16_t c : name)
                narrow.push_back(c < 128 ? char(c) : '?');
            LogMsg(2, "Zones: ground-cover model %s is not in the ground-cover list; left out",
                   narrow.c_str());
            continue;
        }
        names.push_back(name);
        ordinals.push_back(listed->ordinal);
    }
    const unsigned n = unsigned(names.size());
    if (!n)
        return;
    std::vector<uint32_t> sizes(2 * n);
    auto* sizePairs = reinterpret_cast<uint32_t(*)[2]>(sizes.data());
    ZoneModelsGetSizes(zones, n, names.data(), sizePairs);

    std::vector<const char16_t*> files(n);
    for (unsigned i = 0; i < n; ++i)
        files[i] = names[i].c_str();
    std::vector<HGrGeoset> geosets(n, nullptr);
    std::vector<unsigned> texIndex(n, 0);
    std::vector<HGrTexture> textures(n, nullptr);
    std::vector<uint32_t> flags(n, 0);
    unsigned texCount = 0;
    GetClusterInfo(n, files.data(), geosets.data(), &texCount, texIndex.data(), textures.data(),
                   flags.data());
    for (unsigned i = 0; i < n; ++i)
        if (!geosets[i] || texIndex[i] >= texCount) {
            HandleCloseSafe(geosets[i]);
            geosets[i] = StandByGeoset();
            flags[i] = 0;
            texIndex[i] = texCount;
            textures[texCount++] = WhiteTexture(sizePairs[i][0], sizePairs[i][1]);
        }
    std::vector<uint32_t> texSizes(2 * texCount, 8);
    auto* texSizePairs = reinterpret_cast<uint32_t(*)[2]>(texSizes.data());
    for (unsigned i = 0; i < n; ++i) {
        ASSERT_MSG(texIndex[i] < texCount, "texIndex[index] < texCount");
        texSizePairs[texIndex[i]][0] = sizePairs[i][0];
        texSizePairs[texIndex[i]][1] = sizePairs[i][1];
    }
    std::vector<GrPos> positions(texCount);
    const GrDims atlas = ZonesPackAtlas(texCount, texSizePairs, positions.data());
    zones->m_cover.atlas = GrTextureCreateEmpty(ZONE_FORMAT_DXT3, atlas, 0, 0x40);
    for (unsigned t = 0; t < texCount; ++t) {
        if (textures[t])
            GrTextureCopy(zones->m_cover.atlas, positions[t], textures[t], 0);
        HandleCloseSafe(textures[t]);
    }
    const uint32_t top = *std::max_element(ordinals.begin(), ordinals.end());
    zones->m_cover.models.assign(top + 1, ZoneClusterModel{});
    for (unsigned i = 0; i < n; ++i) {
        ZoneClusterModel& entry = zones->m_cover.models[ordinals[i]];
        HandleCloseSafe(entry.geometry); // a name listed twice keeps the last
        entry.geometry = geosets[i];
        const GrPos at = positions[texIndex[i]];
        entry.xTex[0] = float(sizePairs[i][0]) / float(atlas.x);
        entry.xTex[1] = 0;
        entry.xTex[2] = float(at.x) / float(atlas.x);
        entry.yTex[0] = 0;
        entry.yTex[1] = float(sizePairs[i][1]) / float(atlas.y);
        entry.yTex[2] = float(at.y) / float(atlas.y);
        entry.flags = flags[i] & ZONE_CLUSTER_SWAYS;
    }
}

HGrMaterial ZonesClusterMaterial(CZones* zones, HGrTexture atlas, HGrTexture lightTexture,
                                 ZoneCluster* cluster, bool sways)
{
    const uint32_t caps = GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
    const bool multi = s_zoneLightMaterials && lightTexture &&
                       (caps & ZONE_CAPS_MULTITEXTURE) == ZONE_CAPS_MULTITEXTURE;
    cluster->flags &= uint8_t(~(ZONE_CLUSTER_MULTITEXTURED | ZONE_CLUSTER_SWAYS));
    if (multi && !(caps & ZONE_CAPS_PROGRAMS)) {
        const std::vector<uint8_t>& data =
            ClusterMaterialData(sways, (zones->m_flags & ZONE_MAP_HIGH_DETAIL) != 0);
        const HGrTexture textures[2] = {atlas, lightTexture};
        const int transform = 0; // the model's texture transform 0 (the light transform)
        HGrMaterial material = GrMaterialCreateFromData(uint32_t(data.size()), data.data(), 2,
                                                        textures, 1, &transform, 0);
        // The compiled technique's sway reads the device constants.
        if (sways)
            SetSwayConstants(zones);
        cluster->flags |= ZONE_CLUSTER_MULTITEXTURED | (sways ? ZONE_CLUSTER_SWAYS : 0);
        return material;
    }
    ZoneCoverState& cover = zones->m_cover;
    if (multi && cover.materialState) {
        if (!cover.pixelProgram) {
            const std::vector<uint32_t> ps = ZonePixelTokens();
            cover.pixelProgram = GrMaterialProgramCreate(0, uint32_t(ps.size() * 4), ps.data(), 1,
                                                         ZONE_PIXEL_CONSTANT_NAMES);
            const std::vector<uint32_t> vs = ZoneVertexTokens(true);
            cover.vertexProgram = GrMaterialProgramCreate(
                1, uint32_t(vs.size() * 4), vs.data(), ZONE_VERTEX_CONSTANTS, ZONE_CONSTANT_NAMES);
        }
        const HGrTexture textures[2] = {lightTexture, atlas};
        const unsigned textureCount = 2;
        const uint32_t texFlags[2] = {0, 0};
        const int texArray[2] = {1, 0};
        const int texTransform[2] = {0, -1};
        const unsigned frameBlend = 0; // the pass writes the frame as it is
        HGrMaterial material = GrMaterialCreateWithProgram(
            1, &cover.pixelProgram, sways ? &cover.vertexProgram : nullptr, &textureCount, textures,
            texFlags, texArray, texTransform, &frameBlend, 0x10080, 10);
        if (cover.materialState & ZONE_MATERIAL_PENDING) {
            if (material && GrDeviceValidateMaterial(nullptr, material)) {
                cover.materialState = ZONE_MATERIAL_VALIDATED;
                SetSwayConstants(zones);
            } else {
                LogMsg(2, "Zones: the ground-cover program material failed validation; "
                          "using one texture");
                HandleCloseSafe(material);
                material = nullptr;
                cover.materialState = 0;
                ReleasePrograms(zones);
            }
        }
        if (material) {
            cluster->flags |= ZONE_CLUSTER_MULTITEXTURED | (sways ? ZONE_CLUSTER_SWAYS : 0);
            return material;
        }
    }
    // One texture: the atlas blended by its alpha.
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t texFlags = 18;
    return GrMaterialCreate(1, &atlas, &op, &texFlags, nullptr, nullptr, 0x10080, 10);
}

void ZonesBuildCluster(CZones* zones, int32_t x, int32_t y, ZoneCluster* cluster)
{
    ZoneCoverState& cover = zones->m_cover;
    std::vector<HGrGeoset>& geosets = cover.scratchGeosets;
    std::vector<float>& rows = cover.scratchRows;
    geosets.clear();
    rows.clear();
    float heightSum = 0;
    uint32_t flags = 0;
    for (int32_t cy = y; cy < y + 4; ++cy)
        for (int32_t cx = x; cx < x + 4; ++cx) {
            const ZoneCellRef cell = ZoneMapGetCell(zones, 0, cx, cy);
            for (unsigned i = 0; i < cell.count; ++i) {
                const ZonePlacement& p = cell.placements[i];
                if (!p.ordinal || p.ordinal >= cover.models.size() ||
                    !cover.models[p.ordinal].geometry)
                    continue;
                const ZoneClusterModel& entry = cover.models[p.ordinal];
                const float* f = p.forward;
                const float* u = p.up;
                const float s[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2],
                                    f[0] * u[1] - f[1] * u[0]};
                const float inst[18] = {-s[0],         s[1],          -s[2],         p.position[0],
                                        -f[0],         f[1],          -f[2],         p.position[1],
                                        -u[0],         u[1],          -u[2],         p.position[2],
                                        entry.xTex[0], entry.xTex[1], entry.xTex[2], entry.yTex[0],
                                        entry.yTex[1], entry.yTex[2]};
                rows.insert(rows.end(), inst, inst + 18);
                geosets.push_back(entry.geometry);
                heightSum += p.position[2];
                flags |= entry.flags;
            }
        }
    cluster->block[0] = x;
    cluster->block[1] = y;
    cluster->model = nullptr;
    cluster->flags = 0;
    cluster->opacity = 0;
    if (geosets.empty())
        return;
    const unsigned n = unsigned(geosets.size());
    const ZoneLevelInfo& info = zones->m_levels[0];
    cluster->centre[0] = float(x) * 96 + 192;
    cluster->centre[1] = float(y) * 96 + 192;
    cluster->height = heightSum / float(n);
    const int32_t column = x - info.bounds[0];
    const int32_t rowFromTop = info.bounds[3] - (y + 4);
    const int32_t lowColumn = info.bounds[0] + (column >= 0 ? column / 32 : 0) * 32;
    const int32_t topBlock = rowFromTop >= 0 ? rowFromTop / 32 : 0;
    const int32_t lowRow = info.bounds[3] - 32 * (topBlock + 1);
    cluster->lightOrigin[0] = -96.0f * float(lowColumn);
    cluster->lightOrigin[1] = -96.0f * float(lowRow);

    HGrTexture light = nullptr;
    CTerrain* terrain = zones->m_terrain;
    if (terrain && column >= 0 && rowFromTop >= 0 && uint32_t(column) < terrain->dims.x &&
        uint32_t(rowFromTop) < terrain->dims.y) {
        unsigned band = 0;
        light = TrnGetLightTexture(terrain, {uint32_t(column), uint32_t(rowFromTop)}, &band);
    }
    const bool sways = (flags & ZONE_CLUSTER_SWAYS) != 0;
    HGrMaterial material = ZonesClusterMaterial(zones, cover.atlas, light, cluster, sways);
    HandleCloseSafe(light);

    cover.scratchX.resize(n);
    cover.scratchY.resize(n);
    cover.scratchZ.resize(n);
    cover.scratchU.resize(n);
    cover.scratchV.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        const float* r = &rows[size_t(i) * 18];
        std::copy(r, r + 4, cover.scratchX[i].data());
        std::copy(r + 4, r + 8, cover.scratchY[i].data());
        std::copy(r + 8, r + 12, cover.scratchZ[i].data());
        std::copy(r + 12, r + 15, cover.scratchU[i].data());
        std::copy(r + 15, r + 18, cover.scratchV[i].data());
    }
    static_assert(sizeof(std::array<float, 4>) == sizeof(float[4]), "packed rows");
    cluster->model = GrModelCreateMerged(
        n, geosets.data(), material, reinterpret_cast<const float(*)[4]>(cover.scratchX.data()),
        reinterpret_cast<const float(*)[4]>(cover.scratchY.data()),
        reinterpret_cast<const float(*)[4]>(cover.scratchZ.data()),
        reinterpret_cast<const float(*)[3]>(cover.scratchU.data()),
        reinterpret_cast<const float(*)[3]>(cover.scratchV.data()), sways ? ZONE_FILL_SWAY : 0);
    HandleCloseSafe(material);
    if (!cluster->model)
        return;
    cluster->opacity = 255;
    GrModelSetSubmodelColor(cluster->model, 0, 0xFFFFFFFFu);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetSort(cluster->model, ZONE_CLUSTER_SORT);
}

uint8_t ZonesClusterOpacity(unsigned scale, float distance)
{
    const int32_t s = int32_t(scale);
    const int32_t cells = s < 2 ? 1920 * s / 96 + 3 : 3840 * s / 96 + 3;
    const float r0 = float(cells * 96);
    if (distance > r0)
        return 0;
    if (distance > r0 - ZONE_CLUSTER_FADE)
        return uint8_t(
            MathRoundToInt(255 * (1 - (distance - (r0 - ZONE_CLUSTER_FADE)) / ZONE_CLUSTER_FADE)));
    return 255;
}

void ZonesClusterUpdateOpacity(CZones* zones, ZoneCluster* cluster)
{
    const float dx = cluster->centre[0] - zones->m_camera[0];
    const float dy = cluster->centre[1] - zones->m_camera[1];
    const uint8_t opacity =
        ZonesClusterOpacity(zones->m_distanceScale, std::sqrt(dx * dx + dy * dy));
    if (opacity != cluster->opacity) {
        cluster->opacity = opacity;
        if (cluster->model)
            GrModelSetSubmodelColor(cluster->model, 0, 0x00FFFFFFu | uint32_t(opacity) << 24);
    }
}

void ZonesClusterSetLightTransform(ZoneCluster* cluster)
{
    ASSERT_MSG(cluster->flags & ZONE_CLUSTER_MULTITEXTURED,
               "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE,
                              {1 / ZONE_TERRAIN_BLOCK, -1 / ZONE_TERRAIN_BLOCK, 1}, {0, 1, 0});
    GrTransformTranslate(GR_TRANSFORM_TEXTURE,
                         {cluster->lightOrigin[0], cluster->lightOrigin[1], 0});
    GrModelSetTextureTransform(cluster->model, 0);
}

void ZonesAdvanceSway(CZones* zones, float elapsed, float wind)
{
    ZoneCoverState& cover = zones->m_cover;
    cover.swayPhase = float(
        std::fmod(double(cover.swayPhase) + double(elapsed) * double(wind), ZONE_SWAY_PERIOD));
    if (!cover.swayConstants || !GrDeviceExists())
        return;
    if (!cover.afsConstant)
        cover.afsConstant = GrMatConstRegister("znAfs");
    const float afs[4] = {16, 0.2f, 0, cover.swayPhase};
    GrDeviceSetConstant(nullptr, cover.afsConstant, afs);
}

void ZonesEnableLightMapMaterials(bool on)
{
    s_zoneLightMaterials = on;
}

void ZonesCloseCluster(ZoneCluster* cluster)
{
    HandleCloseSafe(cluster->model);
    cluster->model = nullptr;
    cluster->opacity = 0;
    cluster->flags = 0;
}

void ZonesReleaseClusters(CZones* zones)
{
    ZoneCoverState& cover = zones->m_cover;
    for (ZoneCluster& cluster : cover.clusters)
        ZonesCloseCluster(&cluster);
    for (ZoneClusterModel& entry : cover.models)
        HandleCloseSafe(entry.geometry);
    cover.models.clear();
    HandleCloseSafe(cover.atlas);
    cover.atlas = nullptr;
    ReleasePrograms(zones);
    zones->m_propsInvalid = true;
}
