// The impostor manager: impostor records, target sets shared per geometry,
// skeleton, facing octant and flag, render-target sheets with their budget,
// the pictures rendered from a temporary instance, and the quads that show
// them with the cross-fade against the model.
#include "engine/model/mdlimpostor.h"

#include "engine/gr/grgeom.h"
#include "engine/gr/grprogwrite.h"
#include "engine/model/mdlanim.h"

#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

// cos 15 degrees: the camera's horizontal share of its distance.
const float IMP_COS15 = 0.9659258f;
// The camera looks at the point 76 units above the model from 129.4 higher.
const float IMP_LOOK_HEIGHT = 76.0f;
// Height grows towards negative z here, so this is subtracted. It is a fixed rise, while the
// horizontal offset scales with the skeleton's impostor distance: at distance 500 the offset is
// 483 and the slope 129.4 / 483 is the tangent of 15 degrees, but at other distances the angle
// differs.
const float IMP_CAMERA_RISE = 129.4f;
// Texture rectangles are inset by this much against bleeding neighbours.
const float IMP_INSET = 0.006f;
// The smallest target: a sheet that cannot take one is full.
const GrDims IMP_SMALLEST = {32, 32};

// Camera directions of the eight angles (unit 2-D, scaled by cos 15).
const float IMP_CAMERA_DIRS[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.892399f, -0.369644f},  {0.369644f, -0.892399f}, {-0.369644f, -0.892399f},
    {-0.892399f, -0.369644f}, {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f},
    {0.369644f, 0.892399f},   {0.892399f, 0.369644f},
};

// State shared by the functions below. Records and target sets refer to each other by index, not
// by pointer, because both vectors may move their elements when they grow. Index 0 is reserved in
// both, so 0 can mean "no impostor" and can end the free lists.
class CModelImpostors
{
  public:
    CModelImpostors()
    {
        m_impostors.resize(1);
        m_targetSetRef.resize(1);
        // ImpEvict walks slot 0 as well and asserts the number of angles of each set, so the
        // reserved slot needs the full number too.
        m_targetSetRef[0].m_numAngles = MODEL_IMPOSTOR_ANGLES;
    }

    // The two counts mirror the sizes of the sheet lists and have to be updated with them.
    // ImpostorUpdate and ImpRebuild read them to tell whether sheets exist.
    uint32_t m_freeSheetCount = 0;
    uint32_t m_fullSheetCount = 0;
    std::vector<HGrTextureSheet> m_freeSheets;
    std::vector<HGrTextureSheet> m_fullSheets;
    GrDims m_sheetDims = {IMP_SHEET_SIZE, IMP_SHEET_SIZE};
    bool m_enabled = false;
    // Asks the next due ImpostorUpdate to check the sheets for room. Making sheets and reserving a
    // target both set it.
    bool m_pending = false;
    std::vector<ImpRecord> m_impostors;
    // Head of the list of freed records, chained through m_nextFree; 0 ends the list.
    uint32_t m_freeImpostor = 0;
    std::vector<ImpTargetSet> m_targetSetRef;
    uint32_t m_freeSet = 0;
    // Maps the hash of geometry and skeleton to set ids. Sets that differ in octant or flag share
    // a hash, as do chance collisions, so a match has to be confirmed against the set's own
    // fields.
    std::unordered_multimap<uint32_t, uint32_t> m_setTable;
    // The device reset count last seen; a different count means that the pictures have to be
    // rendered again.
    uint32_t m_lastGeneration = 0;
    int32_t m_lastUpdate = 0;
};

CModelImpostors s_imp;
// White placeholder shown by a quad that has no valid picture. It is null until ImpostorInit and
// again after ImpostorShutdown, so users have to cope with null.
HGrMaterial s_dummyMtl;
// The IMP_COUNTER_TARGETS entry is more than a statistic: ImpEvict derives its cut from it, so it
// must go up and down with each reserved target.
uint32_t s_perfCounts[IMP_COUNTERS];
// The graphics models of the temporary instance a picture is rendered from.
TArray<HGrModel> s_modelArray;

// The reference lasts until m_impostors grows, which happens in ImpostorCreate. Id 0 is rejected
// here, so callers that accept 0 test for it first.
ImpRecord& ImpRecordOf(uint32_t id)
{
    ASSERT_MSG(id, "impostorId");
    ASSERT_MSG(id < s_imp.m_impostors.size(), "impostorId < m_impostors.Count()");
    return s_imp.m_impostors[id];
}

uint32_t ImpCaps()
{
    // Without a device the result is 0, so each capability test fails and the manager stays off.
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

void ImpNormalise2d(float x, float y, float out[2])
{
    const float length = std::sqrt(x * x + y * y);
    // Written as a negated comparison so that a NaN length is caught along with zero; both yield
    // the fixed direction (0, 1) instead of a division by zero.
    if (!(length > 0.0f)) {
        out[0] = 0.0f;
        out[1] = 1.0f;
        return;
    }
    out[0] = x / length;
    out[1] = y / length;
}

// ---------------------------------------------------------------------------
// Sheets

void ImpMakeSheets()
{
    for (unsigned i = 0; i < IMP_SHEET_COUNT; ++i) {
        HGrTextureSheet sheet = GrTextureSheetCreate(s_imp.m_sheetDims);
        HGrTexture texture = GrTextureSheetGetTexture(sheet);
        GrDevicePreloadTextures(nullptr, 1, &texture);
        s_imp.m_freeSheets.push_back(sheet);
    }
    s_imp.m_freeSheetCount = uint32_t(s_imp.m_freeSheets.size());
    s_imp.m_enabled = true;
    // Makes the first due update look at the new sheets once.
    s_imp.m_pending = true;
}

// Closes the sheets but does not touch the targets reserved in them. ImpostorShutdown closes those
// first.
void ImpReleaseSheets()
{
    for (HGrTextureSheet sheet : s_imp.m_freeSheets)
        HandleClose(sheet);
    for (HGrTextureSheet sheet : s_imp.m_fullSheets)
        HandleClose(sheet);
    s_imp.m_freeSheets.clear();
    s_imp.m_fullSheets.clear();
    s_imp.m_freeSheetCount = 0;
    s_imp.m_fullSheetCount = 0;
}

// Moves full sheets to the full list and sheets with room back.
void ImpSortSheets()
{
    // Both lists are rebuilt from scratch, because releasing a target can give room back to a full
    // sheet just as reserving one can fill a free sheet. Handles only change lists; none is opened
    // or closed. Callers run this after a batch of releases or reservations.
    std::vector<HGrTextureSheet> free, full;
    for (auto* list : {&s_imp.m_freeSheets, &s_imp.m_fullSheets})
        for (HGrTextureSheet sheet : *list)
            (GrTextureSheetCanFit(sheet, IMP_SMALLEST) ? free : full).push_back(sheet);
    s_imp.m_freeSheets = std::move(free);
    s_imp.m_fullSheets = std::move(full);
    s_imp.m_freeSheetCount = uint32_t(s_imp.m_freeSheets.size());
    s_imp.m_fullSheetCount = uint32_t(s_imp.m_fullSheets.size());
}

// Searching the free list is enough: a sheet on the full list could not take even the smallest
// target when the lists were last sorted.
bool ImpHasRoom(uint32_t width, uint32_t height)
{
    for (HGrTextureSheet sheet : s_imp.m_freeSheets)
        if (GrTextureSheetCanFit(sheet, GrDims{width, height}))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// The picture's material. With vertex and pixel programs: the built-in
// material below, which hazes the picture like the scene around it. Without:
// one layer of the sheet through the quad's texture transform 0 (the
// target's rectangle), modulated by the quad's colour (its alpha is the
// fade) and blended into the frame by the picture's alpha.

// Constant registers of the vertex program.
const uint32_t IMP_VC_WORLD_VIEW_PROJ = 0; // 4 rows
// Each block starts where the one before it ends: four rows at 0, three at 4, three at 7, two at
// 10, then single registers. Changing a row count shifts everything after it, and the table
// returned by ImpBuildVertexProgram has to list the same registers and counts.
const uint32_t IMP_VC_WORLD = 4;           // 3 rows
const uint32_t IMP_VC_WORLD_VIEW = 7;      // 3 rows
const uint32_t IMP_VC_TEX_TRANS0 = 10;     // 2 rows
const uint32_t IMP_VC_HAZE_HEIGHT = 12;
const uint32_t IMP_VC_HAZE_PARAMS = 13;
const uint32_t IMP_VC_UNIT = 14; // (1, 0, 0, 0)
// The texture coordinates' input register.
const uint32_t IMP_V_TEXCOORD = 7;
// Constant registers of the pixel program.
const uint32_t IMP_PC_HAZE_COLOR = 0;
// The pixel program reads just the alpha of this register, which is where ImpostorFade's quad
// colour arrives.
const uint32_t IMP_PC_MODEL_COLOR = 1;

// Pass states: the premultiplied picture over the frame, the picture
// clamped and bilinear, texture coordinates through transform 0.
const uint32_t IMP_RS_SRCBLEND = 19, IMP_RS_DESTBLEND = 20, IMP_RS_ALPHABLENDENABLE = 27;
// The frame becomes picture + frame * (1 - alpha). The picture must already be multiplied by its
// alpha, which the pixel program does.
const uint32_t IMP_BLEND_ONE = 2, IMP_BLEND_INVSRCALPHA = 6;
const uint32_t IMP_SAMP_ADDRESSU = 1, IMP_SAMP_ADDRESSV = 2, IMP_SAMP_MAGFILTER = 5,
               IMP_SAMP_MINFILTER = 6, IMP_SAMP_MIPFILTER = 7;
const uint32_t IMP_ADDRESS_CLAMP = 3, IMP_FILTER_NONE = 0, IMP_FILTER_LINEAR = 2;
const uint32_t IMP_TEXGEN_TRANSFORM2 = 0x8000;
const uint32_t IMP_PASS_TEX_TRANSFORMS = 0x800;
// Header: the translucent sort class of the quad's sort group.
const uint8_t IMP_MTL_SORT_CLASS = 2;
const uint16_t IMP_MTL_TRANSLUCENT = 0x80;

// Assembles the vertex program and pairs it with a table that ties constant registers to engine
// names. It outputs the position, the sheet coordinates, and the haze amount as a colour that the
// pixel program uses as its blend weight. IMP_VC_UNIT is missing from the table because the
// program defines that register itself.
GrProg::Program ImpBuildVertexProgram()
{
    using namespace GrProg;
    CWriter p(VERSION_VS_11);
    p.Dcl(USAGE_POSITION, D(REG_INPUT, 0));
    p.Dcl(USAGE_TEXCOORD, D(REG_INPUT, IMP_V_TEXCOORD));
    p.Def(IMP_VC_UNIT, 1.0f, 0.0f, 0.0f, 0.0f);
    const Src position = S(REG_INPUT, 0);
    const Src one = C(IMP_VC_UNIT, SW_X);
    for (uint32_t k = 0; k < 4; ++k)
        p.Op(OP_DP4, D(REG_RASTOUT, 0, 1u << k), {position, C(IMP_VC_WORLD_VIEW_PROJ + k)});
    // (u, v, 1) through the first two rows of the texture transform.
    p.Op(OP_MOV, R(0, MXY), {S(REG_INPUT, IMP_V_TEXCOORD)});
    // The 1 in z makes the third column of the transform act as the translation, so a
    // three-component dot product suffices. The haze code below reads the same r0.z, so it must
    // stay intact until then.
    p.Op(OP_MOV, R(0, MZ), {one});
    p.Op(OP_DP3, D(REG_TEXCRDOUT, 0, MX), {Rs(0), C(IMP_VC_TEX_TRANS0)});
    p.Op(OP_DP3, D(REG_TEXCRDOUT, 0, MY), {Rs(0), C(IMP_VC_TEX_TRANS0 + 1)});
    // r1 = (world height h, view depth d)
    p.Op(OP_DP4, R(1, MX), {position, C(IMP_VC_WORLD + 2)});
    p.Op(OP_DP4, R(1, MY), {position, C(IMP_VC_WORLD_VIEW + 2)});
    // haze = 1 - max(1 - d hh.y, min(hh.w - h hh.z, hp.w - d hp.z)); an
    // instruction reads one constant register at most, so the 1 comes from
    // r0.z.
    const Src d = S(REG_TEMP, 1, SW_Y, true), h = S(REG_TEMP, 1, SW_X, true);
    // Both d and h are negated sources, which turns each multiply-add into a subtraction. With d =
    // 100 and hh.y = 0.002, r2.x is 1 - 0.2 = 0.8. If the other two terms are 0.5 and 0.9, their
    // minimum is 0.5, the maximum with 0.8 is 0.8, and the haze comes out as 0.2.
    p.Op(OP_MAD, R(2, MX), {d, C(IMP_VC_HAZE_HEIGHT, SW_Y), Rs(0, SW_Z)});
    p.Op(OP_MAD, R(2, MY), {h, C(IMP_VC_HAZE_HEIGHT, SW_Z), C(IMP_VC_HAZE_HEIGHT, SW_W)});
    p.Op(OP_MAD, R(2, MZ), {d, C(IMP_VC_HAZE_PARAMS, SW_Z), C(IMP_VC_HAZE_PARAMS, SW_W)});
    p.Op(OP_MIN, R(2, MY), {Rs(2, SW_Y), Rs(2, SW_Z)});
    p.Op(OP_MAX, R(2, MX), {Rs(2, SW_X), Rs(2, SW_Y)});
    p.Op(OP_ADD, D(REG_ATTROUT, 0), {one, NegR(2, SW_X)});
    // No fixed-function fog on top.
    p.Op(OP_MOV, D(REG_RASTOUT, 1, MX), {one});
    return {p.Finish(),
            {{IMP_VC_WORLD_VIEW_PROJ, 4, "grWorldViewProj"},
             {IMP_VC_WORLD, 3, "grWorld"},
             {IMP_VC_WORLD_VIEW, 3, "grWorldView"},
             {IMP_VC_TEX_TRANS0, 2, "grTexTrans0"},
             {IMP_VC_HAZE_HEIGHT, 1, "grHazeHeight"},
             {IMP_VC_HAZE_PARAMS, 1, "grHazeParams"}}};
}

// The hazed picture premultiplied by its alpha; the quad's colour alpha (the
// fade) scales all of it.
GrProg::Program ImpBuildPixelProgram()
{
    using namespace GrProg;
    CWriter p(VERSION_PS_11);
    p.Tex(0);
    const Src texel = S(REG_TEXTURE, 0), texelAlpha = S(REG_TEXTURE, 0, SW_W);
    // The vertex program's haze weighs the haze colour against the texel. With haze 0.25, haze
    // colour 0.4 and texel 0.8 the result is 0.1 + 0.6 = 0.7. A texel alpha of 0.5 makes it 0.35,
    // and a fade of 0.5 makes it 0.175 with alpha 0.25, so the frame keeps 0.75 of its own colour.
    p.Op(OP_LRP, R(0, MXYZ), {S(REG_INPUT, 0), C(IMP_PC_HAZE_COLOR), texel});
    p.Op(OP_MUL, R(0, MXYZ), {Rs(0), texelAlpha});
    p.Op(OP_MOV, R(0, MW), {texelAlpha});
    // Colour and alpha are scaled together, which keeps the result premultiplied. Scaling alpha
    // alone would make a fading picture add light to the frame.
    p.Op(OP_MUL, R(0), {Rs(0), C(IMP_PC_MODEL_COLOR, SW_W)});
    return {p.Finish(),
            {{IMP_PC_HAZE_COLOR, 1, "grHazeColor"}, {IMP_PC_MODEL_COLOR, 1, "grModelColor"}}};
}

// Holds the two programs together with the material data built from them. The description passed
// to MaterialData points at the programs in this same object.
struct ImpMaterialParts
{
    GrProg::Program vertex = ImpBuildVertexProgram();
    GrProg::Program pixel = ImpBuildPixelProgram();
    std::vector<uint8_t> data;
};

const ImpMaterialParts& ImpMaterial()
{
    // Built once, on the first call, and not deleted afterwards, so the references returned by the
    // inspection functions stay valid for the rest of the run.
    static const ImpMaterialParts* s_parts = [] {
        auto* parts = new ImpMaterialParts;
        GrProg::MaterialDesc m;
        m.pixel = &parts->pixel;
        m.vertex = &parts->vertex;
        m.technique = "medium";
        m.pixelModel = 0x0101;
        m.vertexModel = 0x0101;
        m.textures = 1;
        // The first word is a mask of the states that are set, and the values follow in ascending
        // state number: address U, address V, magnify, minify, mip. Adding a state means setting
        // its bit and inserting its value at the matching place.
        m.samplerStates = {1u << IMP_SAMP_ADDRESSU | 1u << IMP_SAMP_ADDRESSV |
                               1u << IMP_SAMP_MAGFILTER | 1u << IMP_SAMP_MINFILTER |
                               1u << IMP_SAMP_MIPFILTER,
                           IMP_ADDRESS_CLAMP,
                           IMP_ADDRESS_CLAMP,
                           IMP_FILTER_LINEAR,
                           IMP_FILTER_LINEAR,
                           IMP_FILTER_NONE};
        // As with the sampler states, the values follow the order of the state numbers: 19 gets
        // ONE, 20 gets INVSRCALPHA and 27 gets 1 to switch blending on.
        m.renderStates = {1u << IMP_RS_SRCBLEND | 1u << IMP_RS_DESTBLEND |
                              1u << IMP_RS_ALPHABLENDENABLE,
                          0, IMP_BLEND_ONE, IMP_BLEND_INVSRCALPHA, 1};
        m.texGen = {IMP_TEXGEN_TRANSFORM2};
        m.texSources = {0};
        m.passFlags = IMP_PASS_TEX_TRANSFORMS;
        m.texTransformRange = 1;
        m.sortClass = IMP_MTL_SORT_CLASS;
        m.headerFlags = IMP_MTL_TRANSLUCENT;
        parts->data = GrProg::MaterialData(m);
        return parts;
    }();
    return *s_parts;
}

bool ImpUsesPrograms()
{
    // Compares with the whole mask, since the capability may consist of several bits and a partial
    // match is not enough.
    return (ImpCaps() & IMP_CAPS_PROGRAMS) == IMP_CAPS_PROGRAMS;
}

// Creates the material that shows one picture. The caller owns the handle and keeps it in the
// target's m_mtl. Both variants take their coordinates through texture transform 0, the slot that
// ImpostorDraw fills with the target's rectangle, so that index must agree in all three places.
HGrMaterial ImpCreateTargetMaterial(HGrTexture picture)
{
    if (ImpUsesPrograms()) {
        const std::vector<uint8_t>& data = ImpMaterial().data;
        const int transform = 0;
        return GrMaterialCreateFromData(uint32_t(data.size()), data.data(), 1, &picture, 1,
                                        &transform, GR_MATERIAL_DISABLE_CULLING);
    }
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t texFlags = GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_MODULATE_ARG |
                              GR_TEXFLAG_ARG_COLOR_VERTEX | GR_TEXFLAG_ARG_ALPHA_VERTEX;
    const int coords = 0, transform = 0;
    return GrMaterialCreate(1, &picture, &op, &texFlags, &coords, &transform,
                            GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
}

// ---------------------------------------------------------------------------
// Target sets

void ImpRenderTarget(uint32_t setId, uint32_t angle, uint32_t flag);

// Reserves a place for one picture in the first free sheet that can take it and returns false when
// none can. It renders nothing: the target is marked available while it still lacks a material, so
// the caller must follow up with ImpRenderTarget.
bool ImpAllocTarget(uint32_t setId, uint32_t angle)
{
    ImpTarget& target = s_imp.m_targetSetRef[setId].m_targets[angle];
    ASSERT_MSG(target.m_status == IMP_STATUS_NOT_AVAILABLE,
               "m_targetSetRef[id]->targets[angle].status == IMP_STATUS_NOT_AVAILABLE");
    const GrDims dims = {target.m_width, target.m_height};
    for (HGrTextureSheet sheet : s_imp.m_freeSheets) {
        GrTexRect rect;
        HGrTexture texture = GrTextureSheetReserve(sheet, dims, &rect);
        if (!texture)
            continue;
        ASSERT_MSG(!target.m_renderTarget, "!impostor->renderTarget");
        target.m_renderTarget = texture;
        // Pixels become fractions of the sheet, since viewport and texture transform both work in
        // fractions. On a sheet 512 wide, x from 64 to 128 becomes 0.125 to 0.25.
        const float w = float(s_imp.m_sheetDims.x), h = float(s_imp.m_sheetDims.y);
        target.m_rect[0] = float(rect.x0) / w;
        target.m_rect[1] = float(rect.y0) / h;
        target.m_rect[2] = float(rect.x1) / w;
        target.m_rect[3] = float(rect.y1) / h;
        target.m_status = IMP_STATUS_AVAILABLE;
        ++s_perfCounts[IMP_COUNTER_TARGETS];
        // The sheet may now be full, so the next due update has to check whether anything must be
        // evicted.
        s_imp.m_pending = true;
        return true;
    }
    return false;
}

// Impostors showing the material get the dummy one, then it is closed.
void ImpDropMaterial(uint32_t setId, ImpTarget& target)
{
    if (!target.m_mtl)
        return;
    for (size_t i = 1; i < s_imp.m_impostors.size(); ++i) {
        ImpRecord& r = s_imp.m_impostors[i];
        // Skips slots that do not hold a live record of their own, records of other sets, and
        // records that currently show another angle.
        if (r.m_index != i || r.m_set != setId || r.m_material != target.m_mtl)
            continue;
        // The quad is switched over before the handle is closed below, so that no record is left
        // comparing against, or showing, a closed material.
        if (r.m_quad)
            GrModelSetMaterial(r.m_quad, 0, s_dummyMtl);
        r.m_material = s_dummyMtl;
    }
    HandleClose(target.m_mtl);
    target.m_mtl = nullptr;
}

// Gives a target's place back to its sheet. The target must be allocated. Size and camera are
// kept, so it can be reserved and rendered again later. The sheet lists are not updated here;
// callers run ImpSortSheets afterwards.
void ImpResetTarget(uint32_t setId, uint32_t angle)
{
    ImpTarget& target = s_imp.m_targetSetRef[setId].m_targets[angle];
    ASSERT_MSG(target.m_renderTarget, "renderTarget");
    ASSERT_MSG(s_perfCounts[IMP_COUNTER_TARGETS], "s_perfCounts[IMP_COUNTER_TARGETS]");
    ASSERT_MSG(s_dummyMtl, "s_dummyMtl");
    ImpDropMaterial(setId, target);
    HandleClose(target.m_renderTarget);
    target.m_renderTarget = nullptr;
    target.m_status = IMP_STATUS_NOT_AVAILABLE;
    target.m_users = 0;
    --s_perfCounts[IMP_COUNTER_TARGETS];
}

// Drops one impostor's hold on a set. The last one frees the pictures, removes the set from the
// table and puts its slot on the free list. The caller's record still names the set afterwards and
// must be changed or cleared.
void ImpReleaseSetRef(uint32_t setId)
{
    ImpTargetSet& set = s_imp.m_targetSetRef[setId];
    ASSERT_MSG(set.m_count, "count");
    if (--set.m_count)
        return;
    for (uint32_t k = 0; k < set.m_numAngles; ++k)
        if (set.m_targets[k].m_status != IMP_STATUS_NOT_AVAILABLE)
            ImpResetTarget(setId, k);
    ImpSortSheets();
    auto range = s_imp.m_setTable.equal_range(set.m_hash);
    for (auto it = range.first; it != range.second; ++it) {
        // Several sets can share the hash, so the entry is picked by set id. The loop ends right
        // after the erase because the iterator is then invalid.
        if (it->second == setId) {
            s_imp.m_setTable.erase(it);
            break;
        }
    }
    set.m_geom = nullptr;
    set.m_skel = nullptr;
    set.m_nextFree = s_imp.m_freeSet;
    s_imp.m_freeSet = setId;
}

// Makes the record use a set that matches geometry, skeleton, facing octant and flag, or creates
// one. It does not release the set the record held before; ImpostorSetPosition does that itself.
// It may grow m_targetSetRef, so a reference to a set taken before the call must not be used after
// it.
void ImpAssignTargetSet(uint32_t id, CModelGeom* geom, CModelSkel* skel, const float position[3],
                        float forwardX, float forwardY, uint32_t flag)
{
    ImpRecord& record = ImpRecordOf(id);
    float facing[2];
    ImpNormalise2d(forwardX, forwardY, facing);
    const uint32_t octant = ImpostorAngleOctant(facing[0], facing[1]);
    const uint32_t hash = ImpostorHashObjects(geom, skel);
    auto range = s_imp.m_setTable.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        ImpTargetSet& existing = s_imp.m_targetSetRef[it->second];
        // The octant, not the exact facing, decides a match. Impostors facing up to 45 degrees
        // apart therefore share pictures, rendered with the facing of whichever created the set.
        if (existing.m_geom != geom || existing.m_skel != skel || existing.m_flag != flag ||
            existing.m_octant != octant)
            continue;
        ASSERT_MSG(existing.m_count, "existing->count");
        ASSERT_MSG(existing.m_skel == skel, "existing->skel == skel");
        ++existing.m_count;
        record.m_set = existing.m_id;
        return;
    }
    uint32_t setId = s_imp.m_freeSet;
    if (setId) {
        s_imp.m_freeSet = s_imp.m_targetSetRef[setId].m_nextFree;
        // Wipes whatever the former owner left. The next free index has to be read before this, as
        // it is stored in the same slot.
        s_imp.m_targetSetRef[setId] = ImpTargetSet{};
    } else {
        setId = uint32_t(s_imp.m_targetSetRef.size());
        s_imp.m_targetSetRef.emplace_back();
    }
    ImpTargetSet& set = s_imp.m_targetSetRef[setId];
    set.m_hash = hash;
    set.m_geom = geom;
    set.m_skel = skel;
    set.m_octant = octant;
    set.m_flag = flag;
    set.m_count = 1;
    set.m_id = setId;
    ASSERT_MSG(record.m_numAngles, "numAngles");
    set.m_numAngles = std::min(record.m_numAngles, MODEL_IMPOSTOR_ANGLES);
    // Geometry without layered materials is drawn in one pass by ImpRenderModel. A null geometry
    // counts as not single-pass.
    set.m_singlePass = geom && geom->m_layeredMaterials.empty();
    // Position and facing are copied from the impostor that creates the set and are not updated
    // when others join or when it moves. The pictures are rendered at this place.
    std::memcpy(set.m_position, position, sizeof(set.m_position));
    set.m_facing[0] = facing[0];
    set.m_facing[1] = facing[1];
    set.m_facing[2] = 0.0f;
    const MdlCylinder& cylinder = skel->m_cylinders[0];
    const float distance = skel->m_impostorDistance;
    ImpostorComputeView(cylinder, distance, set.m_rect, &set.m_depth);
    uint32_t width, height;
    ImpostorTargetSize(cylinder, &width, &height);
    for (uint32_t k = 0; k < MODEL_IMPOSTOR_ANGLES; ++k) {
        ImpTarget& target = set.m_targets[k];
        // The directions already contain the factor cos 15. With distance 500, angle 0 puts the
        // camera at x + 446.2 and y - 184.8, which is 483 away horizontally. One view rectangle
        // and depth serve all eight angles, because the cameras differ only in their turn about
        // the vertical axis of the cylinder.
        target.m_camera[0] = position[0] + distance * IMP_CAMERA_DIRS[k][0];
        target.m_camera[1] = position[1] + distance * IMP_CAMERA_DIRS[k][1];
        target.m_camera[2] = (position[2] - IMP_LOOK_HEIGHT) - IMP_CAMERA_RISE;
        target.m_width = width;
        target.m_height = height;
    }
    s_imp.m_setTable.emplace(hash, setId);
    record.m_set = setId;
}

// ---------------------------------------------------------------------------
// Quads

void ImpComputeTilt(uint32_t id, const float up[3], const float fwd[2])
{
    ImpRecord& record = ImpRecordOf(id);
    const float e = fwd[1] * up[0] - up[1] * fwd[0];
    const float g = up[0] * fwd[0] + fwd[1] * up[1];
    // Multiplying by the absolute value squares the part while keeping its sign. An upright model,
    // up = (0, 0, -1), has e = g = 0, so both tilts become (0, 0, 0, -1), which is no rotation.
    float f = e * std::fabs(e), h = g * std::fabs(g), l = -1.0f, m = -1.0f;
    // With up pointing down, the parts swap places with the constants. Either way one term under
    // each root below is -1 squared, so a and b are at least 1 and the divisions cannot fail.
    if (up[2] > 0.0f) {
        l = h;
        m = f;
        f = -1.0f;
        h = -1.0f;
    }
    const float a = std::sqrt(m * m + f * f), b = std::sqrt(h * h + l * l);
    const float tiltA[4] = {0.0f, f / a, 0.0f, m / a};
    const float tiltB[4] = {0.0f, h / b, 0.0f, l / b};
    std::memcpy(record.m_tiltA, tiltA, sizeof(tiltA));
    std::memcpy(record.m_tiltB, tiltB, sizeof(tiltB));
}

// Builds the quad in the plane y = 0 from the set's view rectangle, so the record's set must have
// been assigned first. It also serves to rebuild quads that ImpostorShutdown dropped.
void ImpCreateQuad(uint32_t id)
{
    ImpRecord& record = ImpRecordOf(id);
    const ImpTargetSet& set = s_imp.m_targetSetRef[record.m_set];
    const CModelSkel* skel = set.m_skel;
    const MdlCylinder& cylinder = skel->m_cylinders[0];
    const float* r = set.m_rect;
    // The view rectangle is measured at the depth of the farthest corner. This scales it to the
    // horizontal camera distance, nearer the model's axis: with distance 500 and depth 600 the
    // factor is 483 / 600 = 0.805, so a width of 100 becomes 80.5.
    const float s = set.m_depth > 0.0f ? IMP_COS15 * skel->m_impostorDistance / set.m_depth : 1.0f;
    // Cylinder heights count upwards while z grows downwards, hence the minus sign: low 0 and high
    // 80 give a centre at z = -40.
    const float zc = -(cylinder.m_low + cylinder.m_high) / 2.0f;
    const float hz = s * (r[3] - r[1]) / 2.0f;
    const float vertices[4][5] = {
        {s * r[0], 0.0f, zc - hz, 1.0f, 1.0f},
        {s * r[2], 0.0f, zc - hz, 0.0f, 1.0f},
        {s * r[0], 0.0f, zc + hz, 1.0f, 0.0f},
        {s * r[2], 0.0f, zc + hz, 0.0f, 0.0f},
    };
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, indices, 0);
    HGrMaterial material = s_dummyMtl;
    HGrMaterial temporary = nullptr;
    // Before ImpostorInit or after ImpostorShutdown there is no placeholder, yet the model needs
    // some material. The record then notes null, which differs from any real picture, so the first
    // ImpostorDraw that has one installs it.
    if (!material)
        material = temporary = GrBuildColorMaterialEx(0xFFFFFFFF, 0, 0);
    record.m_quad = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseSafe(geoset);
    HandleCloseSafe(temporary);
    ASSERT_MSG(record.m_quad, "grImpostor");
    record.m_material = s_dummyMtl;
    // ImpostorFade sends a colour only when the alpha differs from this value, so a new quad
    // counts as fully opaque.
    record.m_alpha = 255;
    GrModelSetSort(record.m_quad, IMP_QUAD_SORT);
    GrModelSetTag(record.m_quad, FileIdFromName(skel->m_name.c_str()) | IMP_QUAD_TAG);
}

// ---------------------------------------------------------------------------
// Pictures

void ImpRenderModel(HModel instance, uint32_t setId, uint32_t angle)
{
    const ImpTargetSet& set = s_imp.m_targetSetRef[setId];
    const ImpTarget& target = set.m_targets[angle];
    s_modelArray.Clear();
    // Passing the array collects the instance's graphics models, so that they can be drawn below
    // into the sheet instead of the frame.
    ModelRender(instance, 0.0f, &s_modelArray, 0);
    if (!s_modelArray.Count()) {
        // Nothing to draw (model data missing): the picture stays clear.
        LogMsg(2, "Impostor: nothing to draw for target set %u angle %u", setId, angle);
        return;
    }
    GrModelsCaptureTransforms(s_modelArray.Count(), s_modelArray.Ptr());
    ASSERT_MSG(target.m_renderTarget, "tex");
    GrDeviceSetRenderTarget(nullptr, target.m_renderTarget, true);
    GrDevicePushFog(nullptr);
    const uint32_t black = 0;
    // Fog baked into the picture would be applied a second time when the quad is hazed in the
    // scene, so it is turned off and later popped.
    GrDeviceSetFog(nullptr, &black, 0.0f, 0.0f);
    GrDeviceSetFogRange(nullptr, 0.0f, 0.0f);
    const unsigned debugMode = GrDeviceGetDebugMode(nullptr);
    if (debugMode != 1)
        GrDeviceSetDebugMode(nullptr, 0);
    // The sheet holds other pictures too. The viewport confines the drawing and the clear to this
    // target's rectangle.
    GrDeviceSetViewport(
        nullptr, GrRect{target.m_rect[0], target.m_rect[1], target.m_rect[2], target.m_rect[3]});
    const uint32_t clearColourDepth = 3;
    // Black here includes an alpha of 0, so whatever the model does not cover stays transparent in
    // the picture.
    GrDeviceClear(nullptr, clearColourDepth, &black);
    const bool effectPass = (ImpCaps() & IMP_CAPS_EFFECT_PASS) != 0;
    auto draw = [] {
        GrDeviceRenderModels(nullptr, s_modelArray.Count(), s_modelArray.Ptr(), 0);
        GrDeviceFlush(nullptr);
    };
    // A single-pass model is drawn once with the effect already added. A layered one is drawn
    // without it first and then again with it. The effect stays on the instance, which is harmless
    // because ImpRenderTarget closes it afterwards.
    if (set.m_singlePass) {
        if (effectPass)
            ModelAddEffect(instance, 2);
        draw();
    } else {
        draw();
        if (effectPass) {
            ModelAddEffect(instance, 2);
            draw();
        }
    }
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetViewport(nullptr, GrRect{0.0f, 0.0f, 1.0f, 1.0f});
    GrDevicePopFog(nullptr);
    GrDeviceSetDebugMode(nullptr, debugMode);
}

// Renders one picture from a temporary instance and creates the material for it. The target must
// be reserved and must not have a material yet: it is called right after ImpAllocTarget, or by
// ImpRebuild after ImpDropMaterial. The scene's projection and view are pushed and popped, so it
// can run in the middle of drawing a frame.
void ImpRenderTarget(uint32_t setId, uint32_t angle, uint32_t flag)
{
    ImpTargetSet& set = s_imp.m_targetSetRef[setId];
    ASSERT_MSG(set.m_targets[angle].m_status != IMP_STATUS_NOT_AVAILABLE,
               "m_targetSetRef[id]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE");
    const uint32_t buildFlags = flag ? IMP_BUILD_FLAGS_FLAGGED : IMP_BUILD_FLAGS;
    HModel instance = ModelCreateFromObjects(set.m_skel, set.m_geom, buildFlags, set.m_position);
    ModelSetPosition(instance, set.m_position, set.m_facing);
    ModelPlaySequence(instance, IMP_SEQUENCE_KEY, MODEL_SEQFLAG_CUT);

    const ImpTarget& target = set.m_targets[angle];
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetFrustum(GR_TRANSFORM_PROJECTION,
                          GrRect{set.m_rect[0], set.m_rect[1], set.m_rect[2], set.m_rect[3]},
                          set.m_depth);
    const GrVec3 eye = {target.m_camera[0], target.m_camera[1], target.m_camera[2]};
    const GrVec3 at = {set.m_position[0], set.m_position[1], set.m_position[2] - IMP_LOOK_HEIGHT};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // The up vector is (0, 0, -1) because z grows downwards.
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, GrVec3{0.0f, 0.0f, -1.0f});
    // Level of detail and billboards see the picture's camera.
    ModelViewPush();
    ModelViewSet(eye.x, eye.y, eye.z, at.x - eye.x, at.y - eye.y, at.z - eye.z);
    ImpRenderModel(instance, setId, angle);
    ModelViewPop();
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // The array holds the instance's graphics models, so it is emptied before the instance is
    // closed.
    s_modelArray.Clear();
    HandleClose(instance);

    ImpTarget& made = set.m_targets[angle];
    ASSERT_MSG(!made.m_mtl, "!mtl");
    made.m_mtl = ImpCreateTargetMaterial(made.m_renderTarget);
}

// ---------------------------------------------------------------------------
// The budget

struct ImpEntry
{
    uint32_t m_set;
    uint32_t m_angle;
    uint32_t m_priority;
};

bool ImpIsAllocated(const ImpEntry& e)
{
    return s_imp.m_targetSetRef[e.m_set].m_targets[e.m_angle].m_status != IMP_STATUS_NOT_AVAILABLE;
}

// Redistributes sheet space when no sheet has room. It ranks each angle of each set by use, frees
// unused pictures from the bottom, and then makes room for wanted pictures near the top at the
// cost of those further down.
void ImpEvict(int32_t clock)
{
    std::vector<ImpEntry> entries;
    for (const ImpTargetSet& set : s_imp.m_targetSetRef) {
        ASSERT_MSG(set.m_numAngles == MODEL_IMPOSTOR_ANGLES,
                   "(*imp)->numAngles == MODEL_IMPOSTOR_ANGLES");
        // The id is the position in the vector. Nothing in this loop may grow the vector.
        const uint32_t setId = uint32_t(&set - s_imp.m_targetSetRef.data());
        for (uint32_t k = 0; k < set.m_numAngles; ++k) {
            const ImpTarget& t = set.m_targets[k];
            // m_users keeps its value from the tick in which the target was last drawn, so it
            // counts only if that tick is the current one and the set is still in use.
            const uint32_t priority = (t.m_lastClock == clock && set.m_count) ? t.m_users : 0;
            entries.push_back(ImpEntry{setId, k, priority});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const ImpEntry& a, const ImpEntry& b) { return a.m_priority > b.m_priority; });
    // The cut: entries up to this index keep their pictures. With 5 pictures among 24 entries, e
    // is 4. If 7 entries are in use, the loop below runs from 23 down to 6 and frees the unused
    // pictures on its way; it stops at the first entry with users.
    const int e = int(s_perfCounts[IMP_COUNTER_TARGETS]) - 1;
    int lowest = int(entries.size()) - 1;
    for (; lowest > e && !entries[size_t(lowest)].m_priority; --lowest)
        if (ImpIsAllocated(entries[size_t(lowest)]))
            ImpResetTarget(entries[size_t(lowest)].m_set, entries[size_t(lowest)].m_angle);
    ImpSortSheets();
    // Everything below the cut was unused and has been dealt with, so no wanted picture has to
    // compete for room.
    if (lowest == e)
        return;
    for (int j = 0; j < e && j < int(entries.size()); ++j) {
        const ImpEntry& want = entries[size_t(j)];
        // Only targets in use this tick get room; a free set has no model.
        if (!want.m_set || !want.m_priority || ImpIsAllocated(want))
            continue;
        for (;;) {
            if (ImpAllocTarget(want.m_set, want.m_angle)) {
                // A reserved target has no material until it is rendered, and ImpostorDraw asserts
                // that an available one has it, so the two steps belong together.
                ImpRenderTarget(want.m_set, want.m_angle, s_imp.m_targetSetRef[want.m_set].m_flag);
                ImpSortSheets();
                break;
            }
            // Looks for the next picture to give up, from the least used end. In the example above
            // that is entry 6, then 5; at 4 the search gives up and the remaining wishes go unmet.
            while (lowest > e && !ImpIsAllocated(entries[size_t(lowest)]))
                --lowest;
            if (lowest <= e)
                return;
            ImpResetTarget(entries[size_t(lowest)].m_set, entries[size_t(lowest)].m_angle);
            --lowest;
            // The freed place may be in a sheet on the full list, which ImpAllocTarget does not
            // search, so the lists are sorted before the next attempt.
            ImpSortSheets();
        }
    }
}

// Device resets lose the pictures: every live target is rendered again.
void ImpRebuild()
{
    // The device may have come back without rendering into textures; then everything is given up.
    if (!(ImpCaps() & IMP_CAPS_RENDER_TO_TEXTURE)) {
        ImpostorShutdown();
        return;
    }
    if (!s_imp.m_freeSheetCount && !s_imp.m_fullSheetCount && s_imp.m_enabled)
        ImpMakeSheets();
    for (ImpTargetSet& set : s_imp.m_targetSetRef) {
        const uint32_t setId = uint32_t(&set - s_imp.m_targetSetRef.data());
        for (uint32_t k = 0; k < set.m_numAngles; ++k) {
            ImpTarget& target = set.m_targets[k];
            if (target.m_status != IMP_STATUS_AVAILABLE)
                continue;
            // ImpRenderTarget asserts that there is no material, so the old one goes first. The
            // target keeps its place in the sheet and only its contents are drawn again.
            ImpDropMaterial(setId, target);
            if (set.m_count)
                ImpRenderTarget(setId, k, set.m_flag);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Pure helpers

uint32_t ImpostorAngleOctant(float x, float y)
{
    if (std::fabs(x) <= std::fabs(y)) {
        if (y > 0.0f)
            return x >= 0.0f ? 2 : 1;
        return x >= 0.0f ? 5 : 6;
    }
    if (y > 0.0f)
        return x >= 0.0f ? 3 : 0;
    return x >= 0.0f ? 4 : 7;
}

uint32_t ImpostorHashObjects(const CModelGeom* geom, const CModelSkel* skel)
{
    // Hashes the addresses, not the contents, so two equal but separate objects get separate sets.
    // The array holds just two 64-bit values and no padding, so no stray bytes enter the hash.
    uint64_t identities[2] = {uint64_t(reinterpret_cast<uintptr_t>(geom)),
                              uint64_t(reinterpret_cast<uintptr_t>(skel))};
    return HashBuffer(identities, sizeof(identities));
}

// Finds the frustum that encloses the cylinder's bounding box as seen from a camera on the x axis
// at the impostor distance. The result is a rectangle on the plane at the returned depth. Target
// cameras and quads both depend on it.
void ImpostorComputeView(const MdlCylinder& cylinder, float distance, float rect[4], float* depth)
{
    const float r = cylinder.m_radius, t = cylinder.m_low, b = cylinder.m_high;
    const GrVec3 eye = {IMP_COS15 * distance, 0.0f, -(IMP_LOOK_HEIGHT + IMP_CAMERA_RISE)};
    const GrVec3 at = {0.0f, 0.0f, -IMP_LOOK_HEIGHT};
    GrVec3 dir = {at.x - eye.x, at.y - eye.y, at.z - eye.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    dir = {dir.x / length, dir.y / length, dir.z / length};
    GrMatrix look;
    GrMatrixLookAlong(&look, eye, dir, GrVec3{0.0f, 0.0f, -1.0f});
    GrVec3 corners[8];
    unsigned n = 0;
    for (float x : {-r, r})
        for (float y : {-r, r})
            for (float z : {-b, -t})
                corners[n++] = GrMatrixTransformPoint(look, GrVec3{x, y, z});
    // The depth of the farthest corner becomes the reference plane.
    float d = corners[0].z;
    for (const GrVec3& c : corners)
        d = std::max(d, c.z);
    rect[0] = rect[1] = std::numeric_limits<float>::max();
    rect[2] = rect[3] = -std::numeric_limits<float>::max();
    for (const GrVec3& c : corners) {
        // Projects the corner through the eye onto the reference plane. A corner at depth 400 and
        // x = 40 lands at x = 50 on a plane at depth 500. Nearer corners therefore widen the
        // rectangle.
        const float k = c.z != 0.0f ? d / c.z : 1.0f;
        rect[0] = std::min(rect[0], c.x * k);
        rect[1] = std::min(rect[1], c.y * k);
        rect[2] = std::max(rect[2], c.x * k);
        rect[3] = std::max(rect[3], c.y * k);
    }
    *depth = d;
}

// Chooses the picture's size in pixels from the cylinder. Radius 40 with height 80 gets 32 x 32;
// radius 30 with height 200 gets 32 x 64, as 200 exceeds 4 * 30; radius 200 with height 60 gets 64
// x 32. No side falls below 32, which is what IMP_SMALLEST relies on.
void ImpostorTargetSize(const MdlCylinder& cylinder, uint32_t* width, uint32_t* height)
{
    const float r = cylinder.m_radius;
    const float tall = std::fabs(cylinder.m_low - cylinder.m_high);
    if (r <= 45.0f && tall <= 90.0f) {
        *width = *height = 32;
        return;
    }
    *width = *height = 64;
    if (r > 2.0f * tall)
        *height /= 2;
    else if (tall > 4.0f * r)
        *width /= 2;
}

// ---------------------------------------------------------------------------
// The manager

void ImpostorInit()
{
    if (!(ImpCaps() & IMP_CAPS_RENDER_TO_TEXTURE))
        return;
    ASSERT_MSG(!s_imp.m_freeSheetCount, "!m_freeSheetCount");
    ImpMakeSheets();
    if (!s_dummyMtl)
        s_dummyMtl = GrBuildColorMaterialEx(0xFFFFFFFF, 0, 0);
    // Noted here so that ImpostorUpdate does not take earlier resets for a new one and rebuild at
    // once.
    s_imp.m_lastGeneration = GrDeviceGetResetCount(nullptr);
}

// Releases the graphics resources but keeps records, sets and their reference counts, so impostor
// ids survive. After a later ImpostorInit, quads and pictures are made again as they are drawn.
void ImpostorShutdown()
{
    for (ImpTargetSet& set : s_imp.m_targetSetRef) {
        for (ImpTarget& target : set.m_targets) {
            HandleCloseSafe(target.m_mtl);
            HandleCloseSafe(target.m_renderTarget);
            target.m_mtl = nullptr;
            target.m_renderTarget = nullptr;
            target.m_status = IMP_STATUS_NOT_AVAILABLE;
            target.m_users = 0;
        }
    }
    for (ImpRecord& record : s_imp.m_impostors) {
        HandleCloseSafe(record.m_quad);
        record.m_quad = nullptr;
        record.m_material = nullptr;
    }
    ImpReleaseSheets();
    HandleCloseSafe(s_dummyMtl);
    s_dummyMtl = nullptr;
    // The targets were cleared above without ImpResetTarget, so the counter has to be reset by
    // hand.
    s_perfCounts[IMP_COUNTER_TARGETS] = 0;
    s_imp.m_enabled = false;
    s_imp.m_pending = false;
}

bool ImpostorsEnabled()
{
    return s_imp.m_enabled;
}

// Returns the id of a new impostor, which is not 0. The set is assigned before the quad is
// created, because the quad takes its dimensions from the set.
uint32_t ImpostorCreate(CModelGeom* geom, CModelSkel* skel, const float position[3],
                        float forward[3], const float up[3], uint32_t numAngles, uint32_t flag)
{
    uint32_t newIndex = s_imp.m_freeImpostor;
    if (newIndex) {
        s_imp.m_freeImpostor = s_imp.m_impostors[newIndex].m_nextFree;
        s_imp.m_impostors[newIndex] = ImpRecord{};
    } else {
        newIndex = uint32_t(s_imp.m_impostors.size());
        s_imp.m_impostors.emplace_back();
    }
    ASSERT_MSG(newIndex, "newIndex");
    ImpRecord& record = s_imp.m_impostors[newIndex];
    record.m_index = newIndex;
    std::memcpy(record.m_position, position, sizeof(record.m_position));
    record.m_numAngles = numAngles;
    // -1 marks clock and fade as not started, so that the first ImpostorDraw picks a starting
    // state instead of fading from an arbitrary one.
    record.m_lastClock = -1;
    record.m_fade = -1;
    float fwd[2];
    ImpNormalise2d(forward[0], forward[1], fwd);
    ImpComputeTilt(newIndex, up, fwd);
    ImpAssignTargetSet(newIndex, geom, skel, position, forward[0], forward[1], flag);
    ImpCreateQuad(newIndex);
    return newIndex;
}

bool ImpostorRemove(uint32_t id)
{
    if (!id)
        return false;
    ImpRecord& record = ImpRecordOf(id);
    // Must come before the record is wiped, since the record holds the set's id.
    ImpReleaseSetRef(record.m_set);
    ASSERT_MSG(s_imp.m_impostors[id].m_index == id, "m_impostors[impostorId]->index == impostorId");
    HandleCloseSafe(record.m_quad);
    record = ImpRecord{};
    record.m_nextFree = s_imp.m_freeImpostor;
    s_imp.m_freeImpostor = id;
    return true;
}

// Stores the new position and, when the facing has crossed into another octant, moves the impostor
// to the matching set. Turning from (1, 0) to (0.8, 0.6) goes from octant 4 to 3, while small
// turns within an octant keep the pictures.
void ImpostorSetPosition(uint32_t id, const float position[3], float forwardX, float forwardY,
                         float forwardZ, const float up[3])
{
    (void)forwardZ;
    if (!id)
        return;
    ImpRecord& record = ImpRecordOf(id);
    std::memcpy(record.m_position, position, sizeof(record.m_position));
    float fwd[2];
    ImpNormalise2d(forwardX, forwardY, fwd);
    const uint32_t setId = record.m_set;
    if (ImpostorAngleOctant(fwd[0], fwd[1]) == s_imp.m_targetSetRef[setId].m_octant)
        return;
    // Copied out before the call below, which may grow the vector of sets and move the elements.
    CModelGeom* geom = s_imp.m_targetSetRef[setId].m_geom;
    CModelSkel* skel = s_imp.m_targetSetRef[setId].m_skel;
    const uint32_t flag = s_imp.m_targetSetRef[setId].m_flag;
    // Keep the old set alive until the new one is found: it may be reused.
    ImpAssignTargetSet(id, geom, skel, position, forwardX, forwardY, flag);
    ImpReleaseSetRef(setId);
    ImpComputeTilt(id, up, fwd);
    // The old set's picture is not this set's: plain until the next draw.
    ImpRecord& moved = ImpRecordOf(id);
    if (moved.m_quad && s_dummyMtl && moved.m_material != s_dummyMtl) {
        GrModelSetMaterial(moved.m_quad, 0, s_dummyMtl);
        moved.m_material = s_dummyMtl;
    }
}

// Decides between model and picture, advances the cross-fade, and makes sure a picture for the
// current viewing angle exists. It returns true when the quad is ready to be shown. False with
// *considered left untouched means the early exit for near models; false after it was set means
// that there is no picture.
bool ImpostorDraw(uint32_t id, const MdlModelView& view, float thresholdSq, int32_t clock,
                  uint32_t drawFlags, bool* considered)
{
    ImpRecord& record = ImpRecordOf(id);
    ImpTargetSet& set = s_imp.m_targetSetRef[record.m_set];
    const float dx = record.m_position[0] - view.m_eye[0];
    const float dy = record.m_position[1] - view.m_eye[1];
    const float dz = record.m_position[2] - view.m_eye[2];
    const float distSq = dx * dx + dy * dy + dz * dz;
    float dir[2];
    ImpNormalise2d(dx, dy, dir);
    // The direction runs from the eye to the impostor, as the numbering of the octants and the
    // camera table expect.
    const uint32_t angle = ImpostorAngleOctant(dir[0], dir[1]) % set.m_numAngles;
    ImpTarget& target = set.m_targets[angle];
    const bool room = ImpHasRoom(target.m_width, target.m_height);
    const bool near = distSq < thresholdSq;
    // Beyond the threshold, the picture is chosen only if it exists or a sheet could take it.
    // Otherwise the fade runs back towards the model, so the model does not vanish for lack of a
    // picture.
    const bool far = !near && (room || target.m_status == IMP_STATUS_AVAILABLE);

    // The first draw starts at the end state for its distance, so a model that appears far away
    // does not begin with a fade.
    if (record.m_lastClock == -1 || record.m_fade == -1) {
        record.m_lastClock = clock;
        record.m_fade = far ? IMP_FADE_FULL : 0;
    }
    if (!(drawFlags & MODEL_DRAW_KEEP_DETAIL)) {
        // The fade moves by the elapsed clock units: from 100 after 30 units it goes to 130 when
        // far or 70 when near, within 0 and IMP_FADE_FULL. The arithmetic is 64-bit so that
        // distant clock values cannot overflow.
        const int64_t step = int64_t(clock) - record.m_lastClock;
        const int64_t fade = int64_t(record.m_fade) + (far ? step : -step);
        record.m_fade = int32_t(std::clamp<int64_t>(fade, 0, IMP_FADE_FULL));
        record.m_lastClock = clock;
    }
    if ((drawFlags & MODEL_DRAW_NO_IMPOSTOR_FADE) && near)
        return false;
    // Registers the use that ImpEvict ranks by. A near model whose fade has reached 0 shows no
    // picture, so it does not count.
    if (!(drawFlags & MODEL_DRAW_KEEP_DETAIL) && !(near && record.m_fade == 0)) {
        // The first user in a new tick restarts the count; later ones in the same tick add to it.
        if (target.m_lastClock != clock) {
            target.m_lastClock = clock;
            target.m_users = 1;
            target.m_priority = 0;
        } else {
            ++target.m_users;
        }
        target.m_priority = std::max(target.m_priority, record.m_fade);
    }
    *considered = true;
    if (target.m_status == IMP_STATUS_NOT_AVAILABLE && !room)
        return false;
    if (!record.m_quad)
        ImpCreateQuad(id);
    // Reserving and rendering happen on demand, in the middle of the draw. The check after this
    // catches a reservation that failed.
    if (target.m_status == IMP_STATUS_NOT_AVAILABLE && ImpAllocTarget(record.m_set, angle))
        ImpRenderTarget(record.m_set, angle, set.m_flag);
    if (target.m_status == IMP_STATUS_NOT_AVAILABLE)
        return false;
    ASSERT_MSG(target.m_mtl, "mtl");
    // The material belongs to one target, so if it is unchanged, the texture transform set below
    // still fits as well.
    if (record.m_material == target.m_mtl)
        return true;
    GrModelSetMaterial(record.m_quad, 0, target.m_mtl);
    record.m_material = target.m_mtl;
    const float left = target.m_rect[0] + IMP_INSET, top = target.m_rect[1] + IMP_INSET;
    const float right = target.m_rect[2] - IMP_INSET, bottom = target.m_rect[3] - IMP_INSET;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // Maps the quad's 0 to 1 coordinates onto the inset rectangle with v flipped. For a target
    // from 0.25 to 0.5 both ways, u runs from 0.256 to 0.494, and v runs from 0.744 down to 0.506.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{left, 1.0f - top, 0.0f});
    GrTransformScale(GR_TRANSFORM_TEXTURE, GrVec3{right - left, -(bottom - top), 1.0f});
    GrModelSetTextureTransform(record.m_quad, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    return true;
}

// The value is -1 until the first ImpostorDraw, then runs from 0, model alone, to IMP_FADE_FULL,
// picture alone.
int32_t ImpostorGetFade(uint32_t id)
{
    return ImpRecordOf(id).m_fade;
}

// The handle stays owned by the record. It is null after ImpostorShutdown until ImpostorDraw or
// ImpostorOrient builds the quad again.
HGrModel ImpostorGetModel(uint32_t id)
{
    return ImpRecordOf(id).m_quad;
}

// Places the quad in the world: the caller's rotation with the record's own position, then the
// tilt for this viewing direction, then the optional scale.
void ImpostorOrient(uint32_t id, const float rows[3][4], const float dir[2], const float* scale)
{
    ImpRecord& record = ImpRecordOf(id);
    if (!record.m_quad)
        ImpCreateQuad(id);
    float placed[3][4];
    std::memcpy(placed, rows, sizeof(placed));
    for (unsigned r = 0; r < 3; ++r)
        placed[r][3] = record.m_position[r];
    float tiltA[4];
    std::memcpy(tiltA, record.m_tiltA, sizeof(tiltA));
    // The blend weight below is the square of dir[1] and loses its sign, so the sign is carried by
    // mirroring tiltA. A dir[1] of 0.5 and one of -0.5 both weigh 0.25 but lean opposite ways.
    if (dir[1] > 0.0f)
        tiltA[1] = -tiltA[1];
    float tilt[3][4];
    QuatBlendToMatrix(record.m_tiltB, tiltA, dir[1] * dir[1], tilt);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, placed[0], placed[1], placed[2]);
    GrTransformMultiply(GR_TRANSFORM_WORLD, tilt[0], tilt[1], tilt[2]);
    if (scale && *scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, *scale);
    GrModelSetTransform(record.m_quad, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Splits the wanted alpha between picture and model. With targetAlpha 200 and the fade at a
// quarter, the picture gets 50 and the model 150. The model receives the remainder after
// truncation, so the shares add up to the target. Returns true once the fade is complete and the
// model is no longer needed.
bool ImpostorFade(uint32_t id, float targetAlpha, uint8_t* modelAlpha)
{
    ImpRecord& record = ImpRecordOf(id);
    const float f = float(record.m_fade) / float(IMP_FADE_FULL);
    const uint8_t q = uint8_t(std::clamp(std::trunc(targetAlpha * f), 0.0f, 255.0f));
    *modelAlpha = uint8_t(std::clamp(std::trunc(targetAlpha - float(q)), 0.0f, 255.0f));
    if (q != record.m_alpha && record.m_quad) {
        const uint32_t colour = uint32_t(q) << 24 | 0xFFFFFFu;
        GrModelSetColor(record.m_quad, colour);
        record.m_alpha = q;
    }
    return record.m_fade >= IMP_FADE_FULL;
}

// The per-frame step: starts the manager when possible, renders the pictures again after a device
// reset, and at intervals looks after the sheet budget.
void ImpostorUpdate(int32_t clock)
{
    // The first frame on a device that renders into textures starts them.
    if (!s_imp.m_enabled && !s_imp.m_freeSheetCount && !s_imp.m_fullSheetCount &&
        (ImpCaps() & IMP_CAPS_RENDER_TO_TEXTURE))
        ImpostorInit();
    const uint32_t generation = GrDeviceGetResetCount(nullptr);
    if (generation != s_imp.m_lastGeneration) {
        s_imp.m_lastGeneration = generation;
        if (s_imp.m_enabled)
            ImpRebuild();
    }
    // The budget is checked at most once per IMP_UPDATE_UNITS. A clock that has gone backwards
    // passes at once; otherwise the check would stall until the old time was reached again.
    if (int64_t(clock) - s_imp.m_lastUpdate < IMP_UPDATE_UNITS && clock >= s_imp.m_lastUpdate)
        return;
    s_imp.m_lastUpdate = clock;
    if (!s_imp.m_pending)
        return;
    ImpSortSheets();
    // As long as the smallest target still fits somewhere, nothing is evicted. The next
    // reservation sets the flag again.
    if (ImpHasRoom(IMP_SMALLEST.x, IMP_SMALLEST.y)) {
        s_imp.m_pending = false;
        return;
    }
    ImpEvict(clock);
    // Cleared after the eviction, because the targets reserved there set it again.
    s_imp.m_pending = false;
}

// ---------------------------------------------------------------------------
// Inspection

const ImpRecord* ImpostorGetRecord(uint32_t id)
{
    return &ImpRecordOf(id);
}

// The pointer is valid until a new set makes the vector grow. An id past the end gives null.
const ImpTargetSet* ImpostorGetTargetSet(uint32_t setId)
{
    return setId < s_imp.m_targetSetRef.size() ? &s_imp.m_targetSetRef[setId] : nullptr;
}

unsigned ImpostorGetTargetSetCount()
{
    // Counts the table's entries, one for each set in use; the vector also contains the reserved
    // slot and the freed ones.
    return unsigned(s_imp.m_setTable.size());
}

uint32_t ImpostorGetCounter(unsigned counter)
{
    return counter < IMP_COUNTERS ? s_perfCounts[counter] : 0;
}

void ImpostorGetSheetCounts(uint32_t* freeSheets, uint32_t* fullSheets)
{
    *freeSheets = s_imp.m_freeSheetCount;
    *fullSheets = s_imp.m_fullSheetCount;
}

// Builds the shared material parts if nothing has asked for them yet, whether or not the device
// uses programs.
const GrProg::Program& ImpostorGetVertexProgram()
{
    return ImpMaterial().vertex;
}

const GrProg::Program& ImpostorGetPixelProgram()
{
    return ImpMaterial().pixel;
}

const std::vector<uint8_t>& ImpostorGetMaterialData()
{
    return ImpMaterial().data;
}
