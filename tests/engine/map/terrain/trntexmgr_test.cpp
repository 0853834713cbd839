// The texture manager: sampling flags, the material families a device's
// capability bits allow (each advanced family tried once, on the recording
// back end), display modes, light and shadow parameters, shine, and a
// terrain textured end to end by its update loop.
#include "base/rtl/handle.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trntexmat.h"
#include "engine/gr/record/grddirecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const float s_trnTexMgrTarget[3] = {0, 0, 0};

// A blank terrain of 4 x 4 chunks, every chunk of the window built and
// textured with the camera over chunk (1, 1).
CTerrain* TrnTexMgrBuilt()
{
    // The chunk window is textured by the same update loop a running map uses, so heights are
    // written first and the two updates come last. Callers own the terrain and destroy it.
    MapVisSetAllVisible();
    CTerrain* t = TrnCreateBlank({0, -12288, 12288, 0}, 0);
    // Both loops run to dims inclusive because samples sit on quad corners: 4 chunks of 32 quads
    // need 129 samples a side. The height depends on x alone, so the ridges run along y and range
    // from -300 to 100.
    for (unsigned y = 0; y <= t->dims.y; ++y)
        for (unsigned x = 0; x <= t->dims.x; ++x)
            t->mapMgr.heights.Cell(x, y) = -100 - 200 * std::sin(float(x) * 0.2f);
    TrnSetBudget(t, 2);
    // Chunks are 3072 units wide and rows count down from y = 0, so (4572, -4572) falls close to
    // the middle of chunk (1, 1), which spans 3072 to 6144 on x and -6144 to -3072 on y.
    const float pos[3] = {3072 + 1500, -3072 - 1500, -2000};
    TrnUpdate(t, pos, s_trnTexMgrTarget, 1);
    TrnUpdate(t, pos, s_trnTexMgrTarget, 1);
    return t;
}

// A built high-resolution chunk (0, 0) textured by hand, phase by phase.
void TrnTexMgrTextureHires(CTerrain* t, TrnCoord coord)
{
    CChunk* chunk = t->chunkMgr.GetOrCreate(coord);
    // The flags stand in for the Build task, which never runs here; the texture task gets a chunk
    // that claims to be built but has had no geometry made.
    chunk->FlagSet(CHUNK_FLAG_BUILT | CHUNK_FLAG_HIRES);
    chunk->m_band = 0;
    TrnTask task = {};
    task.coord = coord;
    bool finished = false;
    // The guard turns a task that never reports its end into a failed assertion below instead of
    // an endless loop.
    for (unsigned guard = 0; !finished && guard < 100; ++guard) {
        // Each step starts with the full maximum cost, so no phase can be turned down for lack of
        // allowance and a false return is a real failure.
        int64_t allowance = TRN_STEP_COST_MAX;
        ASSERT_TRUE(TrnTextureTaskStep(t, &task, &allowance, &finished));
    }
    // A failed ASSERT returns from this helper only; the calling test goes on with its own checks.
    ASSERT_TRUE(finished);
    // The task leaves its result in the pending slot. Nothing here moves it to m_material, which
    // the update loop test checks instead.
    ASSERT_TRUE(chunk->m_pendingMaterial);
    EXPECT_TRUE(IGrMaterialIsValid(IGrMaterialFromHandle(chunk->m_pendingMaterial)));
    EXPECT_TRUE(chunk->m_texture);
}

} // namespace

TEST(TrnTexMgr, SamplingFlagsFollowTheTextureQuality)
{
    CTrnTexMgr mgr;
    const struct
    {
        unsigned quality;
        uint32_t flags;
    } cases[] = {{0, 0x180}, {2, 0x180}, {3, 0x2180}, {4, 0x2180}, {1, 0x180}};
    // The manager is passed to the setter, but the flags are read back without one, so they are
    // state shared by all managers. Quality 1 comes after 4 to show that bit 0x2000 is cleared
    // again as well as set.
    for (const auto& c : cases) {
        TrnSetTexQuality(&mgr, c.quality);
        EXPECT_EQ(TrnTexSamplingFlags(), c.flags) << c.quality;
    }
    // The flags outlive this local manager, so the test ends on quality 2 and leaves 0x180 for the
    // tests that follow.
    TrnSetTexQuality(&mgr, 2);
}

TEST(TrnTexMgr, MaterialFamiliesByCapabilityBits)
{
    const uint32_t all = TRN_CAP_PROGRAMS | TRN_CAP_PS_LOW | TRN_CAP_FAMILY;
    // Entry 0 is the state of the program family and entry 1 that of the multi-pass family; 0
    // means refused, and a refused family drops out of the choice.
    const uint32_t fresh[3] = {1, 1, 1}, refused[3] = {0, 1, 1}, none[3] = {0, 0, 1};
    using K = ETrnMaterialKind;
    const struct
    {
        uint32_t caps;
        const uint32_t* states;
        bool hires;
        // Indexed by how many allowed families to pass over. With everything allowed the order is
        // program, multi-pass, layered; refusing the first shifts the rest down, and layered
        // repeats once the list runs out. Low resolution has no multi-pass entry, and without
        // TRN_CAP_PROGRAMS the answer is the stored material whatever the skip.
        K kinds[3];
    } cases[] = {
        {0, fresh, true, {K::STORED, K::STORED, K::STORED}},
        {TRN_CAP_PS_LOW | TRN_CAP_FAMILY, fresh, true, {K::STORED, K::STORED, K::STORED}},
        {all, fresh, true, {K::PROGRAM, K::MULTI_PASS, K::LAYERED}},
        {all, fresh, false, {K::PROGRAM, K::LAYERED, K::LAYERED}},
        {all, refused, true, {K::MULTI_PASS, K::LAYERED, K::LAYERED}},
        {all, none, true, {K::LAYERED, K::LAYERED, K::LAYERED}},
        {TRN_CAP_PROGRAMS | TRN_CAP_PS_LOW, fresh, true, {K::MULTI_PASS, K::LAYERED, K::LAYERED}},
    };
    for (const auto& c : cases)
        for (unsigned skip = 0; skip < 3; ++skip)
            EXPECT_EQ(TrnChooseMaterialKind(c.caps, c.states, c.hires, skip), c.kinds[skip])
                << std::hex << c.caps << " " << c.hires << " " << skip;
}

TEST(TrnTexMgr, EachAdvancedFamilyIsTriedOnceOnTheDevice)
{
    DdiRecord::Install();
    DdiRecord::SetAdapter(TRN_CAP_PROGRAMS | TRN_CAP_PS_LOW | TRN_CAP_FAMILY, 64 << 20, u"rec");
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_TRUE(device);
    // The terrain code is given no device, so the recording one has to be the default before any
    // material is made.
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);
    // Without this bit the stored materials would be chosen and the validation counts below would
    // test nothing.
    ASSERT_TRUE(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & TRN_CAP_PROGRAMS);

    // Refused: the program family, then the multi-pass one; the layered
    // material is used from then on without asking.
    DdiRecord::Reset();
    // Set after Reset and before the terrain, so that every shader validation of this half fails.
    // The accepting half relies on the next Reset to drop it and to start the count at zero again.
    DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, DDI_RESULT_FAILURE);
    CTerrain* t = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    TrnTexMgrTextureHires(t, {0, 0});
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_VALIDATE_SHADER), 2u);
    EXPECT_EQ(t->texMgr.advanced[0], 0u);
    EXPECT_EQ(t->texMgr.advanced[1], 0u);
    // The second chunk finds both refusals recorded in the terrain's texture manager, so the count
    // stays at 2.
    TrnTexMgrTextureHires(t, {1, 0});
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_VALIDATE_SHADER), 2u);
    TrnDestroy(t);

    // Accepted: the program family, asked once.
    DdiRecord::Reset();
    // The states belong to a terrain's own manager, so a new terrain starts untried in spite of
    // the refusals above.
    t = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    TrnTexMgrTextureHires(t, {0, 0});
    TrnTexMgrTextureHires(t, {1, 1});
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_VALIDATE_SHADER), 1u);
    EXPECT_EQ(t->texMgr.advanced[0], TRN_ADVANCED_ACCEPTED);
    // The program family was accepted at once, so the multi-pass family was never asked about and
    // keeps its initial state.
    EXPECT_EQ(t->texMgr.advanced[1], TRN_ADVANCED_TRY);
    TrnDestroy(t);

    EXPECT_TRUE(DdiRecord::Errors().empty());
    // Both terrains are already destroyed, so this should be the last handle; a material or
    // texture still holding the device would show in the next check.
    HandleClose(device);
    EXPECT_FALSE(GrDeviceExists());
    DdiRecord::Reset();
}

TEST(TrnTexMgr, ATerrainIsTexturedByItsUpdateLoop)
{
    CTerrain* t = TrnTexMgrBuilt();
    // A reference to the manager's own rectangle, not a copy, so it follows any later change.
    const TrnRect& r = t->updateMgr.m_activeRect;
    unsigned hires = 0;
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            CChunk* c = t->chunkMgr.GetChunk({x, y});
            ASSERT_TRUE(c && c->m_model && c->m_material && c->m_texture) << x << "," << y;
            EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_TEXTURING));
            EXPECT_TRUE(IGrMaterialIsValid(IGrMaterialFromHandle(c->m_material)));
            hires += c->FlagTest(CHUNK_FLAG_HIRES_MATERIAL);
            // No band has this value (256 >> 9 is 0), so the comparison below proves that the call
            // wrote its result.
            unsigned band = 9;
            // Takes terrain-wide quad coordinates: for chunk (1, 1) this is (37, 39), and dividing
            // by 32 leads back to the chunk. The returned handle belongs to the caller, hence the
            // close at the end of the loop.
            HGrTexture light = TrnGetLightTexture(t, {32 * x + 5, 32 * y + 7}, &band);
            ASSERT_TRUE(light);
            EXPECT_EQ(band, c->m_builtBand);
            GrDims dims;
            unsigned levels, format;
            GrTextureGetInfo(light, &dims, &levels, &format);
            EXPECT_EQ(dims.x, 256u >> band);
            EXPECT_EQ(format, TRN_FORMAT_DXT5);
            HandleClose(light);
        }
    EXPECT_GT(hires, 0u);
    // Both buffers are working storage for texturing and are gone once no chunk is left to
    // texture.
    EXPECT_EQ(t->texMgr.m_lightMap, nullptr);
    EXPECT_EQ(t->texMgr.m_loResBuffer, nullptr);

    // Setting the display mode it already has does nothing; another mode
    // retextures every built chunk before returning.
    t->updateMgr.Update(t, r, 1);
    // Work must be waiting for the next check to mean anything: a real mode change empties the
    // queue, so an unchanged total shows that the call returned early.
    const unsigned queued = t->taskMgr.Total();
    ASSERT_GT(queued, 0u);
    TrnSetDisplayMode(t, 0);
    EXPECT_EQ(t->taskMgr.Total(), queued);
    HGrTexture overlay = GrBuildColorTextureEx(0xFF00FF00, 0);
    TrnSetOverlayTexture(t, overlay);
    // The test gives up its handle before the overlay is drawn with, so the terrain must hold a
    // reference of its own.
    HandleClose(overlay);
    CChunk* c = t->chunkMgr.GetChunk({1, 1});
    // Kept for comparison only. It holds no reference and may be stale after the mode change.
    HGrMaterial before = c->m_material;
    TrnSetDisplayMode(t, 1);
    EXPECT_EQ(t->taskMgr.Total(), 0u);
    EXPECT_NE(c->m_material, before);
    EXPECT_TRUE(IGrMaterialIsValid(IGrMaterialFromHandle(c->m_material)));
    EXPECT_EQ(t->texMgr.m_displayMode, 1u);
    // Its coordinates address its part of the terrain-wide texture.
    const CIGrModel* model = IGrModelFromHandle(c->m_model);
    ASSERT_EQ(model->m_texTransforms.size(), 1u);
    // One chunk of four covers a quarter of the texture. Chunk (1, 1) therefore starts at 1 x
    // 0.25, less the 1/256 shift, which gives 0.24609375 on both axes.
    EXPECT_FLOAT_EQ(model->m_texTransforms[0].m[0][0], 0.25f);
    EXPECT_FLOAT_EQ(model->m_texTransforms[0].m[0][3], 0.25f - 1.0f / 256);
    EXPECT_FLOAT_EQ(model->m_texTransforms[0].m[1][3], 0.25f - 1.0f / 256);
    TrnSetDisplayMode(t, 0);
    TrnDestroy(t);
    // No chunk object: no texture, band 0.
    t = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    unsigned band = 7;
    // Quad (40, 40) lies in chunk (1, 1), which was never created. Band starts at 7 so that the 0
    // must have been written by the call.
    EXPECT_EQ(TrnGetLightTexture(t, {40, 40}, &band), nullptr);
    EXPECT_EQ(band, 0u);
    TrnDestroy(t);
}

TEST(TrnTexMgr, LightAndShadowParameters)
{
    CTerrain* t = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    const struct
    {
        // Bytes are in blue, green, red order. The brightest channel is limited to 255 x 0.15,
        // about 38, and packing to 5-6-5 rounds: 38 x 31 / 255 = 4.6 becomes 5, where dropping low
        // bits would give 4. In the second row the brightest is 30, so nothing is scaled.
        uint8_t bgr[3];
        uint16_t packed;
    } colors[] = {
        {{0, 0, 255}, 5 << 11},                  // red scaled to 0.15: 38
        {{10, 20, 30}, 4 << 11 | 5 << 5 | 1},    // dark enough to keep
        {{255, 255, 255}, 5 << 11 | 9 << 5 | 5}, // white to 38 grey
    };
    for (const auto& c : colors) {
        TrnSetShadowColorRgb(t, c.bgr);
        // The multiplication repeats the 16-bit colour in both halves, the form in which the light
        // blocks take their two colour endpoints.
        EXPECT_EQ(t->texMgr.shadowColor, uint32_t(c.packed) * 0x10001u);
    }
    TrnSetLightElevation(t, 0.5f);
    EXPECT_FLOAT_EQ(t->texMgr.lightDir[0], std::cos(0.5f));
    EXPECT_EQ(t->texMgr.lightDir[1], 0.0f);
    EXPECT_FLOAT_EQ(t->texMgr.lightDir[2], std::sin(0.5f));

    // A sun on the horizon adds nothing to the ambient light.
    const uint8_t sun[3] = {255, 128, 64}, amb[3] = {51, 102, 255};
    const float flat[3] = {1, 0, 0}, high[3] = {0, 0, 1};
    float ambient[4], diffuse[4];
    TrnComputeLightConstants(sun, 0.8f, amb, 0.5f, flat, ambient, diffuse);
    EXPECT_FLOAT_EQ(ambient[0], 0.5f);
    EXPECT_FLOAT_EQ(ambient[1], 0.2f);
    EXPECT_FLOAT_EQ(ambient[2], 0.1f);
    EXPECT_EQ(ambient[3], 1.0f);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(diffuse[i], ambient[i]);
    // With the sun overhead its whole colour is added, and diffuse already contains the ambient
    // part. Blue would reach 0.1 + 1.0 = 1.1, which is why it is capped.
    TrnComputeLightConstants(sun, 1.0f, amb, 0.5f, high, ambient, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0.5f + 64.0f / 255);
    EXPECT_FLOAT_EQ(diffuse[1], 0.2f + 128.0f / 255);
    EXPECT_FLOAT_EQ(diffuse[2], 1.0f); // capped

    // Shine: strength 0 never, else from the shiny height down.
    CChunk chunk;
    // The bound is stored with its sign turned: 50 acts as height -50, which is below -40 and so
    // shiny, but above -60 and so not.
    chunk.m_largest = 50;
    // The height of 1000 would let any chunk here pass, so only the zero strength can make the
    // answer false.
    TrnSetShiny(t, nullptr, 0, 0, 1, 1000);
    EXPECT_FALSE(TrnChunkIsShiny(&t->texMgr, &chunk));
    TrnSetShiny(t, nullptr, 0.5f, 0, 1, -40);
    EXPECT_TRUE(TrnChunkIsShiny(&t->texMgr, &chunk));
    TrnSetShiny(t, nullptr, 0.5f, 0, 1, -60);
    EXPECT_FALSE(TrnChunkIsShiny(&t->texMgr, &chunk));
    TrnDestroy(t);
}

TEST(TrnTexMgr, StoredRecordsPlanTheSameStagesAsTheirLayers)
{
    // Records of the material file and layered materials of the same plan
    // reach the back end as the same stages: ops, textures, coordinates and
    // the sampling flags (the chunk's own textures clamped at its edges, so
    // that no line of the far edge shows along chunk borders).
    HGrTexture tex = GrBuildColorTextureEx(0xFF808080, 0);
    const HGrTexture textures[TRN_MAT_MAX_LAYERS] = {tex, tex, tex, tex, tex, tex, tex, tex};
    auto stages = [](HGrMaterial m, std::vector<DdiStageDef>* out) {
        GrMaterialDrawInfo info;
        ASSERT_TRUE(IGrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info));
        // The counts go in as the room in each array and come back as the number of stages
        // written.
        unsigned counts[8] = {8, 8, 8, 8, 8, 8, 8, 8};
        DdiStageDef records[8];
        uint32_t flags;
        bool last = false;
        ASSERT_TRUE(DdiShaderGetPass(info.shaderId, 0, counts, records, &flags, &last));
        EXPECT_TRUE(last);
        out->assign(records, records + counts[0]);
    };
    // The 0 stands for low resolution, where the plan has two layers whatever the atlas count;
    // otherwise there is one layer more than the atlas layers, so 3 gives 4.
    for (unsigned layers : {1u, 2u, 3u, 0u})
        for (unsigned kind : {TRN_MAT_NORMAL, TRN_MAT_OVERLAY}) {
            // Low resolution (0), high with the atlas layers a chunk uses.
            const bool hires = layers != 0;
            const unsigned atlas = hires ? layers : 3;
            SCOPED_TRACE(std::to_string(layers) + " " + std::to_string(kind));
            const uint32_t sampling = TrnTexSamplingFlags();
            const TArray<uint8_t>& record = TrnMaterialRecord(hires, false, kind, sampling, atlas);
            const TrnMatPlan plan = TrnMaterialPlan(hires, kind, false, sampling, atlas);
            EXPECT_EQ(plan.count, (hires ? layers : 1) + 1);
            const int transform = 0;
            HGrMaterial stored = GrMaterialCreateFromData(
                record.Count(), record.Ptr(), plan.textureCount, textures, 1, &transform, 0);
            // GrMaterialCreate takes parallel arrays, so the plan's layers are taken apart field
            // by field.
            unsigned ops[TRN_MAT_MAX_LAYERS];
            uint32_t flags[TRN_MAT_MAX_LAYERS];
            int arrays[TRN_MAT_MAX_LAYERS], transforms[TRN_MAT_MAX_LAYERS];
            for (unsigned i = 0; i < plan.count; ++i) {
                ops[i] = plan.layers[i].op;
                flags[i] = plan.layers[i].flags;
                arrays[i] = plan.layers[i].texArray;
                transforms[i] = plan.layers[i].transform;
            }
            HGrMaterial layered = GrMaterialCreate(plan.count, textures, ops, flags, arrays,
                                                   transforms, 0, GR_SORT_DEFAULT);
            std::vector<DdiStageDef> a, b;
            stages(stored, &a);
            stages(layered, &b);
            ASSERT_EQ(a.size(), b.size());
            // The back end gets one stage beyond the planned layers. It is compared between the
            // two materials but left out of the sampling check below.
            ASSERT_EQ(a.size(), plan.count + 1u);
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].colorOp, b[i].colorOp) << i;
                EXPECT_EQ(a[i].texArray, b[i].texArray) << i;
                EXPECT_EQ(a[i].texTransform, b[i].texTransform) << i;
                if (i < plan.count) {
                    EXPECT_EQ(uint32_t(a[i].texFlags) & sampling, sampling) << i;
                }
            }
            // With fewer than two atlas layers the plan has two entries, so stage 1 is its last
            // and shows the kind: overlay adds, normal blends. With more, stage 1 blends in both
            // kinds.
            EXPECT_EQ(a[1].colorOp,
                      int32_t(kind == TRN_MAT_OVERLAY && layers < 2 ? GR_TEXOP_ADD
                                                                    : GR_TEXOP_BLEND_ALPHA));
            HandleClose(stored);
            HandleClose(layered);
        }
    HandleClose(tex);
}

TEST(TrnTexMgr, PointsAreLitWhereTheLightTextureShowsNoDarkness)
{
    // Steep hills under a low sun: the slopes facing it are in full light,
    // the far ones are not.
    MapVisSetAllVisible();
    CTerrain* t = TrnCreateBlank({0, -12288, 12288, 0}, 0);
    for (unsigned y = 0; y <= t->dims.y; ++y)
        for (unsigned x = 0; x <= t->dims.x; ++x)
            t->mapMgr.heights.Cell(x, y) = -100 - 600 * std::sin(float(x) * 0.5f);
    // Writing heights directly leaves the intensities as they were, so they are recomputed before
    // the updates make light textures from them. The rectangle's end is exclusive, hence the + 1
    // to reach the last samples.
    TrnRelightRect(t, TrnRect{0, 0, t->dims.x + 1, t->dims.y + 1});
    TrnSetBudget(t, 2);
    const float eye[3] = {3072 + 1500, -3072 - 1500, -2000};
    TrnUpdate(t, eye, s_trnTexMgrTarget, 1);
    TrnUpdate(t, eye, s_trnTexMgrTarget, 1);
    const TrnRect& r = t->updateMgr.m_activeRect;
    unsigned lit = 0, unlit = 0;
    for (uint32_t cy = r.y0; cy < r.y1; ++cy)
        for (uint32_t cx = r.x0; cx < r.x1; ++cx)
            for (unsigned i = 0; i < 32; ++i) {
                // One point per quad along the chunk's diagonal, 40 units in from the quad's left
                // and top edges. A wave is about 12.6 quads long, so 32 quads cross both kinds of
                // slope more than once.
                const float x = t->worldRect.x0 + 3072.0f * float(cx) + 96.0f * float(i) + 40;
                const float y = t->worldRect.y1 - 3072.0f * float(cy) - 96.0f * float(i) - 40;
                (TrnIsPointLit(t, x, y) ? lit : unlit) += 1;
            }
    EXPECT_GT(lit, 0u);
    EXPECT_GT(unlit, 0u);
    // Off the terrain, and on its right edge, nothing is lit.
    EXPECT_FALSE(TrnIsPointLit(t, t->worldRect.x0 - 1, t->worldRect.y1 - 100));
    EXPECT_FALSE(TrnIsPointLit(t, t->worldRect.x1, t->worldRect.y1 - 100));
    // The top edge y1 is outside as well, like the right edge x1.
    EXPECT_FALSE(TrnIsPointLit(t, t->worldRect.x0 + 100, t->worldRect.y1));
    TrnDestroy(t);
    // A chunk without a light texture is not lit.
    t = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    // The point is on the terrain, in chunk (0, 0), but no update has created that chunk.
    EXPECT_FALSE(TrnIsPointLit(t, 100, -100));
    TrnDestroy(t);
}
