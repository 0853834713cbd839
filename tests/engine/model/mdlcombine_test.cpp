// Composite models: pieces written by the project's model writer, combined
// on a skeleton made for combining: combos by material words, texture paths
// and visibility track, blit binding and dropped blit materials, groups and
// palettes, welded seams, merged clouds and emitters, the action points, the
// visibility lists and the bones kept with and without a matrix or dropped.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlcombine.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex s_mcbLogLock;
std::vector<std::u16string> s_mcbLogLines;

void McbLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_mcbLogLock);
    s_mcbLogLines.push_back(text);
}

unsigned McbLogCount(const std::u16string& text)
{
    std::lock_guard<std::mutex> hold(s_mcbLogLock);
    unsigned n = 0;
    for (const std::u16string& line : s_mcbLogLines)
        n += line.find(text) != std::u16string::npos;
    return n;
}

const float MCB_ORIGIN[3] = {0.0f, 0.0f, 0.0f};

template <size_t N>
void McbSet(std::array<uint8_t, N>* record, size_t offset, uint32_t value)
{
    std::memcpy(record->data() + offset, &value, 4);
}

template <size_t N>
void McbSetF(std::array<uint8_t, N>* record, size_t offset, float value)
{
    std::memcpy(record->data() + offset, &value, 4);
}

// A layered material of one layer on texture 0 with a blit byte.
MwLayeredMaterial McbMaterial(uint32_t word = 0, uint8_t blit = 0xFF)
{
    MwLayeredMaterial m;
    m.m_shader = 2;
    m.m_word = word;
    MwLayer layer;
    layer.m_blit = blit;
    m.m_layers.push_back(layer);
    return m;
}

// A strip of `quads` quads along x at height z on one bone, or split into
// two groups (the first half on `bone`, the rest on `bone2`).
MwGeoset McbStrip(unsigned quads, float z, uint8_t bone, int bone2 = -1)
{
    MwGeoset g;
    for (unsigned i = 0; i <= quads; ++i) {
        for (unsigned row = 0; row < 2; ++row) {
            g.m_positions.insert(g.m_positions.end(), {float(i) * 10.0f, float(row) * 10.0f, z});
            g.m_normals.insert(g.m_normals.end(), {0.0f, 0.0f, 1.0f});
            g.m_uvs.insert(g.m_uvs.end(), {float(i) / float(quads), float(row)});
        }
    }
    for (unsigned i = 0; i < quads; ++i) {
        const uint16_t a = uint16_t(i * 2), b = uint16_t(i * 2 + 1), c = uint16_t(i * 2 + 2),
                       d = uint16_t(i * 2 + 3);
        g.m_indices.insert(g.m_indices.end(), {a, c, b, b, c, d});
    }
    const uint16_t vertices = uint16_t((quads + 1) * 2);
    if (bone2 < 0) {
        g.m_groupSizes = {vertices};
        g.m_groupTransforms = {1};
        g.m_transforms = {bone};
    } else {
        g.m_groupSizes = {uint16_t(vertices / 2), uint16_t(vertices - vertices / 2)};
        g.m_groupTransforms = {1, 1};
        g.m_transforms = {bone, uint8_t(bone2)};
    }
    return g;
}

std::array<uint8_t, 80> McbEmitter(uint32_t bone, float x)
{
    std::array<uint8_t, 80> e{};
    McbSet(&e, 0, bone);
    McbSetF(&e, 4, x);
    McbSet(&e, 20, 3);
    McbSetF(&e, 24, 0.1f);
    for (size_t at : {28, 32, 72, 76})
        McbSetF(&e, at, 1.0f);
    return e;
}

MwCloud McbCloud(int32_t bone, uint32_t material, std::vector<std::array<uint8_t, 80>> emitters)
{
    MwCloud cloud;
    McbSet(&cloud.m_record, 4, uint32_t(bone));
    McbSet(&cloud.m_record, 8, material);
    McbSetF(&cloud.m_record, 16, 1.0f);
    McbSetF(&cloud.m_record, 52, 1.0f);
    McbSetF(&cloud.m_record, 56, 2.0f);
    cloud.m_emitters = std::move(emitters);
    cloud.m_planes = {{0, 0, 1, 0}};
    cloud.m_drags = {0.5f};
    cloud.m_types = {1};
    return cloud;
}

// A 3 x 3 cloth on bone `bone` (one group), its top row locked.
MwCloth McbCloth(uint8_t bone)
{
    MwCloth c;
    const MwGeoset grid = MwMakeGrid(2, 20.0f);
    const size_t vertices = grid.m_positions.size() / 3;
    for (size_t v = 0; v < vertices; ++v) {
        c.m_vertices.insert(c.m_vertices.end(), grid.m_positions.begin() + long(v * 3),
                            grid.m_positions.begin() + long(v * 3 + 3));
        c.m_vertices.push_back(grid.m_uvs[v * 2]);
        c.m_vertices.push_back(grid.m_uvs[v * 2 + 1]);
    }
    c.m_texSets = 1;
    c.m_indices = grid.m_indices;
    c.m_lockCount = 3;
    c.m_flags = MDL_CLOTH_FLAG_NO_REDUCED;
    c.m_binding.assign(3, 0);
    c.m_listA = {1};
    c.m_listB = {bone};
    return c;
}

// The skeleton: bone 0 a root, 1 and 3 its children, 2 a child of 1, 4 a
// second root; parents are named (1-based) as in files made for combining.
// An action point with a key on bone 3 shown by track 0, one without a key
// on bone 0; two visibility tracks; a deformer on bones 2 and 5.
MwFile McbSkeleton()
{
    MwFile f;
    f.m_hasSkeleton = true;
    MwSkeleton& s = f.m_skeleton;
    s.m_extraFlags = 0x1;
    s.m_cylinders.push_back({0.0f, 30.0f, 90.0f, 0.0f});
    for (uint32_t parent : {0u, 1u, 2u, 1u, 0u}) {
        MwGeoAnim anim;
        anim.m_flags = parent;
        anim.m_scaleTimes = {0};
        anim.m_scales = {1.0f, 1.0f, 1.0f};
        s.m_geoAnims.push_back(anim);
    }
    std::array<uint8_t, 24> point{};
    McbSet(&point, 0, 0xAAAA);
    McbSet(&point, 16, 3);
    McbSet(&point, 20, 1);
    s.m_actionPoints.push_back(point);
    std::array<uint8_t, 24> bare{};
    s.m_actionPoints.push_back(bare);
    s.m_visTracks = {MwVisTrack{}, MwVisTrack{}};
    MwDeformer deformer;
    deformer.m_key = 0x100;
    deformer.m_geoAnims = {3, 5};
    s.m_deformers = {deformer};
    s.m_seqTimes = {{0, 1}, {50000, 2}};
    s.m_sequences = {{0x100, 0, 50000, 0, 1, 1.0f, 0}};
    for (uint32_t hash : {0x71u, 0x72u}) {
        MwTexAnim t;
        t.m_hash = hash;
        t.m_transTimes = {0, 50000};
        t.m_translations = {0, 0, 0, 1, 0, 0};
        s.m_texAnims.push_back(t);
    }
    return f;
}

// A piece of one strip on `bone` with texture `texture`.
MwFile McbPiece(const std::u16string& texture, uint8_t bone, float z = 0.0f)
{
    MwFile f;
    f.m_hasGeometry = true;
    f.m_geometry.m_extraFlags = 0x1; // vertices carry their group
    f.m_geometry.m_materialOption = 1;
    f.m_geometry.m_layeredMaterials = {McbMaterial()};
    f.m_geometry.m_geosets = {McbStrip(2, z, bone)};
    f.m_textures = {texture};
    return f;
}

class MdlCombineTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        if (HasFatalFailure())
            return;
        {
            std::lock_guard<std::mutex> hold(s_mcbLogLock);
            s_mcbLogLines.clear();
        }
        LogRepeatClear();
        LogAddSink(McbLogSink);
        ModelSetKeepUnused(true);
        m_skeleton = Store(0x61000, McbSkeleton());
    }
    void TearDown() override
    {
        ModelFlushUnused();
        ModelSetKeepUnused(false);
        LogRemoveSink(McbLogSink);
        CMdlArchiveTest::TearDown();
    }

    std::u16string Store(uint32_t id, const MwFile& file)
    {
        unsigned error;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        EXPECT_TRUE(out);
        const MwBytes bytes = MwBuildFile(file);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }

    // A composite of the stored pieces; `out` gets the pieces' words.
    HModel Combine(const std::vector<MwFile>& pieces, std::vector<uint32_t>* out,
                   uint32_t flags = 0, const HGrTexture* textures = nullptr)
    {
        std::vector<std::u16string> names;
        for (size_t i = 0; i < pieces.size(); ++i)
            names.push_back(Store(0x61100 + uint32_t(i) + 16 * m_round, pieces[i]));
        ++m_round;
        std::vector<const char16_t*> pointers;
        for (const std::u16string& name : names)
            pointers.push_back(name.c_str());
        HModel model = ModelCreateComposite(m_skeleton.c_str(), MCB_ORIGIN, flags, textures);
        out->assign(pieces.size(), 0xDEAD);
        ModelSetGeometries(model, unsigned(pointers.size()), pointers.data(), out->data());
        return model;
    }

    std::u16string m_skeleton;
    uint32_t m_round = 0;
};

const MdlGeomRecords* McbRecords(HModel model)
{
    return MdlGeomGetRecords(ModelResolve(model, "model")->m_geom);
}

uint32_t McbHead(const MdlGeomRecords* r, unsigned geoset, unsigned offset)
{
    return MdlRead<uint32_t>(r->m_geosets[geoset] + offset);
}

} // namespace

TEST_F(MdlCombineTest, TwoPiecesBecomeOneInstanceThatRenders)
{
    // Texture paths that differ only in case name one file: one combo.
    std::vector<uint32_t> out;
    HModel model = Combine({McbPiece(u"Body.tex", 1), McbPiece(u"body.TEX", 2, 5.0f)}, &out);
    ASSERT_TRUE(ModelIsLoaded(model));
    EXPECT_NE(out[0], 0u);
    EXPECT_NE(out[0], 0xDEADu);
    EXPECT_EQ(out[1], out[0]);
    CModel* record = ModelResolve(model, "model");
    EXPECT_EQ(record->m_geom->m_textureNames.Count(), 1u);
    ASSERT_EQ(record->m_geom->m_layeredMaterials.size(), 1u);
    const MdlGeomRecords* r = McbRecords(model);
    ASSERT_EQ(r->m_geosets.size(), 1u);
    EXPECT_EQ(McbHead(r, 0, 16), 12u);     // all vertices
    EXPECT_EQ(McbHead(r, 0, 4), 24u);      // both pieces' triangles
    EXPECT_EQ(McbHead(r, 0, 24), 2u);      // two groups
    EXPECT_EQ(record->m_skel->m_modelSignature, record->m_geom->m_modelSignature);

    // The palette: bones 1 and 2 have matrices 0 and 1.
    const MdlCombineReport& report = MdlCombineGetReport();
    ASSERT_EQ(report.m_combos.size(), 1u);
    EXPECT_EQ(report.m_combos[0].m_palette, (std::vector<std::vector<uint32_t>>{{0}, {1}}));
    EXPECT_EQ(report.m_matrixCount, 2u);

    // It draws through the graphics layer as one submodel.
    TArray<HGrModel> queue;
    ModelRender(model, 0.1f, &queue, 0);
    ASSERT_EQ(queue.Count(), 1u);
    CIGrModel* gr = IGrModelFromHandle(record->m_grModel);
    EXPECT_EQ(gr->m_submodel.size(), 1u);
    EXPECT_EQ(record->m_pose.size(), 2u);
    HandleClose(model);
}

TEST_F(MdlCombineTest, CombosFollowMaterialWordsAndVisibilityTracks)
{
    MwFile shown = McbPiece(u"body.tex", 1);
    shown.m_geometry.m_visLists = {{{0, 0}}};
    MwFile other = McbPiece(u"body.tex", 2);
    other.m_geometry.m_layeredMaterials = {McbMaterial(0x55)};
    other.m_geometry.m_layeredMaterials[0].m_layers[0].m_transformHash = 0x72;
    other.m_geometry.m_layeredMaterials[0].m_layers[0].m_flags = GR_TEXFLAG_TRANSFORM;
    std::vector<uint32_t> out;
    HModel model = Combine({McbPiece(u"body.tex", 1), shown, other}, &out);
    ASSERT_TRUE(ModelIsLoaded(model));
    const CModel* record = ModelResolve(model, "model");
    // Same words in another track, and other words: three combos.
    ASSERT_EQ(McbRecords(model)->m_geosets.size(), 3u);
    EXPECT_EQ(record->m_geom->m_layeredMaterials.size(), 3u);
    EXPECT_EQ(record->m_geom->m_textureNames.Count(), 1u);
    // Track 0 shows the second combo's geoset and the skeleton's keyed
    // action point (now on position 1: bone 0's bare point comes first).
    const auto& lists = record->m_geom->m_anim.m_visLists;
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (std::vector<std::array<uint32_t, 2>>{{3, 1}, {0, 1}}));
    EXPECT_TRUE(lists[1].empty());
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(McbHead(McbRecords(model), i, 0) & 0xFFFF, i);
    // Only the texture animation a written layer names stays.
    ASSERT_EQ(record->m_skel->m_anim.m_texAnims.size(), 1u);
    EXPECT_EQ(record->m_skel->m_anim.m_texAnims[0].m_hash, 0x72u);
    EXPECT_EQ(record->m_skel->m_records->m_texAnimHashes,
              (std::vector<uint32_t>{0x72}));
    HandleClose(model);
}

TEST_F(MdlCombineTest, BlitIdsBindTheFirstPathAndUnfilledBlitsDropTheirMaterials)
{
    MwFile a = McbPiece(u"skin_a.tex", 1);
    a.m_geometry.m_layeredMaterials = {McbMaterial(0, 2)};
    MwFile b = McbPiece(u"skin_b.tex", 2);
    b.m_geometry.m_layeredMaterials = {McbMaterial(0, 2)};
    MwFile plain = McbPiece(u"plain.tex", 1);
    std::vector<uint32_t> out;
    HModel model = Combine({a, b, plain}, &out);
    CModel* record = ModelResolve(model, "model");
    // Both blit-2 layers draw with the first path: one combo.
    EXPECT_EQ(record->m_geom->m_textureNames.m_strings,
              (std::vector<std::u16string>{u"skin_a.tex", u"plain.tex"}));
    EXPECT_EQ(MdlCombineGetReport().m_blitIdsUsed, 1u);
    EXPECT_EQ(McbRecords(model)->m_geosets.size(), 2u);
    HandleClose(model);

    // With creation flag 1 and no texture for blit 2, those pieces vanish.
    HModel bare = Combine({a, b, plain}, &out, MODEL_FLAG_NO_DEFAULT_BLITS);
    ASSERT_TRUE(ModelIsLoaded(bare));
    EXPECT_EQ(McbRecords(bare)->m_geosets.size(), 1u);
    EXPECT_EQ(ModelResolve(bare, "bare")->m_geom->m_textureNames.m_strings,
              (std::vector<std::u16string>{u"plain.tex"}));
    // Only bone 1 keeps a matrix; the skeleton's own action points are not
    // kept, so bone 3 goes with them.
    EXPECT_EQ(MdlCombineGetReport().m_matrixCount, 1u);
    EXPECT_EQ(MdlCombineGetReport().m_geoAnimIndex, (std::vector<int32_t>{0, 1, -1, -1, -1}));
    EXPECT_TRUE(ModelResolve(bare, "bare")->m_skel->m_actionPoints.empty());
    EXPECT_TRUE(ModelResolve(bare, "bare")->m_geom->m_anim.m_visLists[0].empty());
    HandleClose(bare);
}

TEST_F(MdlCombineTest, PiecesThatCannotBeCombinedAreLeftOut)
{
    MwFile stranger = McbPiece(u"body.tex", 1);
    stranger.m_geometry.m_modelSignature = 0x12345678;
    MwFile lit = McbPiece(u"body.tex", 1);
    lit.m_geometry.m_lights.push_back({});
    MwFile lamp = McbPiece(u"body.tex", 1);
    lamp.m_geometry.m_visLists = {{{1, 0}}};
    MwFile noGroups = McbPiece(u"body.tex", 1);
    noGroups.m_geometry.m_extraFlags = 0; // one group, no group word
    std::vector<uint32_t> out;
    HModel model =
        Combine({stranger, lit, McbPiece(u"body.tex", 2), lamp, noGroups}, &out);
    ASSERT_TRUE(ModelIsLoaded(model));
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_NE(out[2], 0u);
    EXPECT_EQ(out[3], 0u);
    EXPECT_EQ(out[4], 0u);
    EXPECT_EQ(McbLogCount(u"(lights)"), 1u);
    EXPECT_EQ(McbLogCount(u"(unsupported visobject)"), 1u);
    EXPECT_EQ(McbLogCount(u"(vertex format)"), 1u);
    EXPECT_EQ(McbRecords(model)->m_geosets.size(), 1u);
    EXPECT_EQ(McbHead(McbRecords(model), 0, 16), 6u);
    HandleClose(model);

    // A piece without components leaves the composite empty: the placeholder.
    MwFile empty = McbPiece(u"body.tex", 1);
    empty.m_geometry.m_geosets.clear();
    HModel none = Combine({McbPiece(u"body.tex", 1), empty}, &out);
    EXPECT_FALSE(ModelIsLoaded(none));
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 0}));
    HandleClose(none);
}

TEST_F(MdlCombineTest, BonesAreKeptWithAMatrixWithoutOneOrDropped)
{
    std::vector<uint32_t> out;
    HModel model = Combine({McbPiece(u"body.tex", 2)}, &out);
    ASSERT_TRUE(ModelIsLoaded(model));
    const MdlCombineReport& report = MdlCombineGetReport();
    // Bone 2 is used; 0 and 1 lead to it; 3 carries an action point; 4 goes.
    EXPECT_EQ(report.m_geoAnimIndex, (std::vector<int32_t>{0, 1, 2, 3, -1}));
    EXPECT_EQ(report.m_geoAnimMatrix, (std::vector<int32_t>{-1, -1, 0, -1, -1}));
    const CModelSkel* skel = ModelResolve(model, "model")->m_skel;
    ASSERT_EQ(skel->m_anim.m_geoAnims.size(), 4u);
    EXPECT_EQ(skel->m_geoAnimCount, 4u);
    const auto flags = [&](unsigned i) { return skel->m_anim.m_geoAnims[i].m_flags; };
    // Pop counts, action-point counts and the no-matrix flag.
    EXPECT_EQ(flags(0), MDL_GEOANIM_NO_SLOT | 1u << MDL_GEOANIM_POINTS_SHIFT);
    EXPECT_EQ(flags(1), MDL_GEOANIM_NO_SLOT);
    EXPECT_EQ(flags(2), 0u);
    EXPECT_EQ(flags(3), MDL_GEOANIM_NO_SLOT | 2u | 1u << MDL_GEOANIM_POINTS_SHIFT);
    EXPECT_EQ(skel->m_anim.m_lastPop & 0xFF, 2u);
    // The deformer's bones 3 and 5 (1-based) become 3 and 0 (dropped).
    ASSERT_EQ(skel->m_anim.m_deformers.size(), 1u);
    EXPECT_EQ(skel->m_anim.m_deformers[0].m_geoAnims[0], 3u);
    EXPECT_EQ(skel->m_anim.m_deformers[0].m_geoAnims[1], 0u);
    // The action points, sorted by bone.
    ASSERT_EQ(skel->m_actionPoints.size(), 2u);
    EXPECT_EQ(skel->m_actionPoints[0].m_geoAnim, 0u);
    EXPECT_EQ(skel->m_actionPoints[1].m_key, 0xAAAAu);
    EXPECT_EQ(ModelResolve(model, "model")->m_actionPoints.size(), 2u);

    // Setting other pieces starts again from the shared skeleton.
    ModelSetGeometries(model, 1, std::vector<const char16_t*>{Store(0x61F00, McbPiece(u"b.tex", 4)).c_str()}.data(), out.data());
    EXPECT_EQ(MdlCombineGetReport().m_geoAnimMatrix, (std::vector<int32_t>{-1, -1, -1, -1, 0}));
    EXPECT_EQ(skel->m_anim.m_geoAnims.size(), 3u);
    TArray<HGrModel> queue;
    ModelRender(model, 0.1f, &queue, 0);
    EXPECT_EQ(queue.Count(), 1u);
    HandleClose(model);
}

TEST_F(MdlCombineTest, SeamsWeldByKeyAndTextureCoordinates)
{
    // Two strips meeting along x = 0..20 at y = 10 (piece A's top row) and
    // y = 0 (piece B's bottom row); B's seam vertices lie 1 unit off.
    auto piece = [](uint8_t bone, float y0, float uvShift, bool top) {
        MwFile f = McbPiece(u"body.tex", bone);
        MwGeoset& g = f.m_geometry.m_geosets[0];
        for (size_t v = 0; v < g.m_positions.size(); v += 3)
            g.m_positions[v + 1] += y0;
        // B's bottom row takes A's top row's v.
        for (size_t v = 0; v < g.m_uvs.size(); v += 2) {
            g.m_uvs[v] += uvShift;
            g.m_uvs[v + 1] += top ? 0.0f : 1.0f;
        }
        for (uint32_t i = 0; i < 3; ++i)
            g.m_seams.push_back({i * 2 + (top ? 1 : 0), 0x5EA0 + i, 7});
        return f;
    };
    std::vector<uint32_t> out;
    // Matching uv: the three seam vertices of B join A's.
    HModel welded = Combine({piece(1, 0.0f, 0.0f, true), piece(2, 11.0f, 0.0f, false)}, &out);
    ASSERT_TRUE(ModelIsLoaded(welded));
    const MdlGeomRecords* r = McbRecords(welded);
    EXPECT_EQ(McbHead(r, 0, 16), 9u);
    EXPECT_EQ(MdlCombineGetReport().m_weldedVertices, 3u);
    EXPECT_EQ(MdlCombineGetReport().m_seamVertices, 3u);
    // The seam is skinned to both bones: groups {1}, {2} and {1, 2}.
    EXPECT_EQ(MdlCombineGetReport().m_combos[0].m_palette,
              (std::vector<std::vector<uint32_t>>{{0}, {1}, {0, 1}}));
    HandleClose(welded);

    // Uv apart by more than 1/256: one position, two vertices.
    HModel split = Combine({piece(1, 0.0f, 0.0f, true), piece(2, 11.0f, 0.01f, false)}, &out);
    r = McbRecords(split);
    ASSERT_EQ(McbHead(r, 0, 16), 12u);
    const unsigned stride = GrFvfGetStride(MdlConvertFileFvf(McbHead(r, 0, 20)));
    const uint32_t n0 = McbHead(r, 0, 4), n1 = McbHead(r, 0, 8), n2 = McbHead(r, 0, 12);
    const uint8_t* vertices = r->m_geosets[0] + 36 + size_t(n0) * 2 +
                              (n1 != n0 ? size_t(n1) * 2 : 0) + (n2 != n1 ? size_t(n2) * 2 : 0);
    // Every vertex at y = 10 or y = 11 sits at y = 10 (the first one's).
    unsigned onSeam = 0;
    for (unsigned v = 0; v < 12; ++v) {
        float y;
        std::memcpy(&y, vertices + size_t(v) * stride + 4, 4);
        EXPECT_NE(y, 11.0f);
        onSeam += y == 10.0f;
    }
    EXPECT_EQ(onSeam, 6u);
    EXPECT_EQ(MdlCombineGetReport().m_weldedVertices, 0u);
    HandleClose(split);
}

TEST_F(MdlCombineTest, CloudsAndEmittersMergeWithTheirActionPoints)
{
    // A cloud on bone 2 whose emitters hang on bones 3 and 0 (lower than the
    // skeleton's keyed point on bone 3).
    MwFile smoke = McbPiece(u"body.tex", 1);
    smoke.m_geometry.m_clouds = {McbCloud(2, 0, {McbEmitter(3, 1.0f), McbEmitter(0, 2.0f)})};
    MwFile sparks = McbPiece(u"body.tex", 1);
    sparks.m_geometry.m_layeredMaterials = {McbMaterial(0x77)};
    sparks.m_geometry.m_geosets.clear();
    sparks.m_geometry.m_clouds = {McbCloud(-1, 0, {McbEmitter(1, 3.0f)})};
    std::vector<uint32_t> out;
    HModel model = Combine({smoke, sparks}, &out);
    ASSERT_TRUE(ModelIsLoaded(model));
    const CModel* record = ModelResolve(model, "model");
    const MdlGeomRecords* r = McbRecords(model);
    // One geoset (the clouds-only combo has none), two clouds, three emitters.
    EXPECT_EQ(r->m_geosets.size(), 1u);
    EXPECT_EQ(record->m_geom->m_cloudCount, 2u);
    EXPECT_EQ(record->m_geom->m_emitterCount, 3u);
    // Points by bone: bone 0 {bare, emitter x=2}, bone 1 {emitter x=3},
    // bone 3 {keyed, emitter x=1}.
    const std::vector<MdlActionPoint>& points = record->m_skel->m_actionPoints;
    ASSERT_EQ(points.size(), 5u);
    std::vector<uint32_t> bones;
    for (const MdlActionPoint& p : points)
        bones.push_back(p.m_geoAnim);
    EXPECT_EQ(bones, (std::vector<uint32_t>{0, 0, 1, 3, 3}));
    // Each emitter names its own point; clouds name their combo and matrix.
    for (unsigned e = 0; e < 3; ++e) {
        const uint8_t* emitter = r->m_cloudEmitters + e * 80;
        const uint32_t point = MdlRead<uint32_t>(emitter + 16);
        ASSERT_LT(point, points.size());
        EXPECT_EQ(points[point].m_position[0], MdlRead<float>(emitter + 4));
        EXPECT_EQ(points[point].m_key, 0u);
    }
    EXPECT_EQ(MdlRead<int32_t>(r->m_clouds + 4), 1); // bone 2: matrix 1 (after bone 1)
    EXPECT_EQ(MdlRead<uint32_t>(r->m_clouds + 8), 0u);
    EXPECT_EQ(MdlRead<int32_t>(r->m_clouds + 88 + 4), -1);
    EXPECT_EQ(MdlRead<uint32_t>(r->m_clouds + 88 + 8), 1u);
    TArray<HGrModel> queue;
    ModelRender(model, 0.1f, &queue, 0);
    EXPECT_EQ(MdlInstanceGetParts(record)->m_clouds.size(), 2u);
    HandleClose(model);
}

TEST_F(MdlCombineTest, ClothsMergeWithTheirBonesRenumbered)
{
    // A cape on bone 2 shown by track 1, beside a strip on bone 1.
    MwFile caped = McbPiece(u"body.tex", 1);
    caped.m_geometry.m_cloths = {McbCloth(2)};
    caped.m_geometry.m_visLists = {{}, {{4, 0}}};
    std::vector<uint32_t> out;
    HModel model = Combine({caped, McbPiece(u"body.tex", 4)}, &out);
    ASSERT_TRUE(ModelIsLoaded(model));
    const CModel* record = ModelResolve(model, "model");
    const MdlGeomRecords* r = McbRecords(model);
    ASSERT_EQ(r->m_clothCount, 1u);
    // Bone 1 has matrix 0, bone 2 matrix 1, bone 4 matrix 2.
    EXPECT_EQ(MdlCombineGetReport().m_geoAnimMatrix, (std::vector<int32_t>{-1, 0, 1, -1, 2}));
    const uint32_t groups = MdlRead<uint32_t>(r->m_cloths);
    ASSERT_EQ(groups, 1u);
    EXPECT_EQ(MdlRead<uint32_t>(r->m_cloths + MDL_CLOTH_HEADER + 4), 1u);
    // The cloth is its own combo (another track), made first: material 0;
    // the strips' combo is material 1.
    EXPECT_EQ(MdlRead<uint32_t>(r->m_cloths + 8), 0u);
    ASSERT_EQ(r->m_geosets.size(), 1u);
    EXPECT_EQ(McbHead(r, 0, 0) & 0xFFFF, 1u);
    EXPECT_EQ(record->m_geom->m_anim.m_visLists[1],
              (std::vector<std::array<uint32_t, 2>>{{4, 0}}));
    TArray<HGrModel> queue;
    ModelRender(model, 0.1f, &queue, 0);
    EXPECT_EQ(MdlInstanceGetParts(record)->m_cloths.size(), 1u);
    HandleClose(model);
}

TEST_F(MdlCombineTest, BinaryMaterialsShareTheirEffectPathsAndFollowTheLayeredOnes)
{
    MwBinaryMaterial binary;
    binary.m_slots = {{0, 0, 0, 0xFF}};
    binary.m_constants = {"mcbTint"};
    MwFile first = McbPiece(u"body.tex", 1);
    first.m_geometry.m_layeredMaterials.clear();
    first.m_geometry.m_binaryMaterials = {binary};
    first.m_materials = {u"fx/a.mat"};
    MwFile second = McbPiece(u"BODY.tex", 2);
    second.m_geometry.m_binaryMaterials = {binary};
    second.m_materials = {u"FX/A.MAT"};
    second.m_geometry.m_geosets.push_back(McbStrip(1, 3.0f, 2));
    second.m_geometry.m_geosets[0].m_material = 1; // the binary one
    std::vector<uint32_t> out;
    HModel model = Combine({first, second}, &out);
    ASSERT_TRUE(ModelIsLoaded(model));
    const CModel* record = ModelResolve(model, "model");
    EXPECT_EQ(record->m_geom->m_materialFileNames.m_strings,
              (std::vector<std::u16string>{u"fx/a.mat"}));
    EXPECT_EQ(record->m_geom->m_textureNames.Count(), 1u);
    ASSERT_EQ(record->m_geom->m_layeredMaterials.size(), 1u);
    ASSERT_EQ(record->m_geom->m_binaryMaterials.size(), 1u);
    EXPECT_EQ(record->m_geom->m_binaryMaterials[0].m_fileIndex, 0u);
    EXPECT_EQ(record->m_geom->m_binaryMaterials[0].m_constCount, 1u);
    // The binary combo came first but is numbered after the layered one.
    const MdlGeomRecords* r = McbRecords(model);
    ASSERT_EQ(r->m_geosets.size(), 2u);
    EXPECT_EQ(McbHead(r, 0, 0) & 0xFFFF, 0u);
    EXPECT_EQ(McbHead(r, 1, 0) & 0xFFFF, 1u);
    EXPECT_EQ(McbHead(r, 1, 16), 12u); // both binary strips
    EXPECT_EQ(McbHead(r, 0, 16), 4u);
    HandleClose(model);
}

// A piece whose every material draws a one-quad geoset of its own on
// `bone`: layered material i has `layers[i]` layers, binary material i has
// `slots[i]` texture slots and `constants` constants; layers and slots name
// `textures` paths in turn. Each material differs from the piece's others
// (its layers' values, its binary word's top byte); path names start at
// `first`, so that no two pieces share a path or a combo.
MwFile McbWidePiece(const std::vector<unsigned>& layers, const std::vector<unsigned>& slots,
                    unsigned constants, unsigned textures, unsigned first, uint8_t bone)
{
    MwFile f;
    f.m_hasGeometry = true;
    f.m_geometry.m_extraFlags = 0x1;
    f.m_geometry.m_materialOption = 1;
    unsigned texture = 0;
    for (size_t i = 0; i < layers.size(); ++i) {
        MwLayeredMaterial m = McbMaterial();
        MwLayer layer = m.m_layers[0];
        layer.m_value = uint8_t(i);
        m.m_layers.assign(layers[i], layer);
        for (MwLayer& each : m.m_layers)
            each.m_texture = uint8_t(texture++ % textures);
        f.m_geometry.m_layeredMaterials.push_back(m);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        MwBinaryMaterial m;
        m.m_word = uint32_t(i) << 24;
        for (unsigned k = 0; k < slots[i]; ++k)
            m.m_slots.push_back({0, 0, uint8_t(texture++ % textures), 0xFF});
        for (unsigned k = 0; k < constants; ++k)
            m.m_constants.push_back("mcbConst" + std::to_string(k));
        f.m_geometry.m_binaryMaterials.push_back(m);
    }
    for (size_t i = 0; i < layers.size() + slots.size(); ++i) {
        f.m_geometry.m_geosets.push_back(McbStrip(1, float(i), bone));
        f.m_geometry.m_geosets.back().m_material = uint32_t(i);
    }
    const auto name = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
    for (unsigned k = 0; k < textures; ++k)
        f.m_textures.push_back(name("wide" + std::to_string(first + k) + ".tex"));
    f.m_materials = {name("fx/wide" + std::to_string(first) + ".mat")};
    return f;
}

TEST_F(MdlCombineTest, APieceThatWouldPassAByteSizedTableIsLeftOut)
{
    // The first piece fills part of a table; the second brings it to its
    // limit, or one past it.
    struct Case
    {
        const char* name;
        const char16_t* log;
        MwFile first, atLimit, past;
    };
    const std::vector<unsigned> none;
    const std::vector<unsigned> slots64 = {15, 15, 15, 15, 4}, slots63 = {15, 15, 15, 15, 3};
    const Case cases[] = {
        // 127 texture paths, counted across pieces.
        {"texture paths", u"(too many textures)", McbWidePiece(none, slots64, 0, 64, 1000, 1),
         McbWidePiece(none, slots63, 0, 63, 2000, 2), McbWidePiece(none, slots64, 0, 64, 2000, 2)},
        {"layers", u"(too many layers)",
         McbWidePiece(std::vector<unsigned>(8, 8), none, 0, 1, 1000, 1),
         McbWidePiece(std::vector<unsigned>(9, 7), none, 0, 1, 2000, 2),
         McbWidePiece(std::vector<unsigned>(8, 8), none, 0, 1, 2000, 2)},
        {"materials", u"(too many materials)",
         McbWidePiece(none, std::vector<unsigned>(127, 1), 0, 1, 1000, 1),
         McbWidePiece(none, std::vector<unsigned>(127, 1), 0, 1, 2000, 2),
         McbWidePiece(none, std::vector<unsigned>(128, 1), 0, 1, 2000, 2)},
        {"texture slots", u"(too many texture slots)",
         McbWidePiece(none, {15, 15, 15, 15, 15, 15, 15, 15, 8}, 0, 1, 1000, 1),
         McbWidePiece(none, {15, 15, 15, 15, 15, 15, 15, 15, 7}, 0, 1, 2000, 2),
         McbWidePiece(none, {15, 15, 15, 15, 15, 15, 15, 15, 8}, 0, 1, 2000, 2)},
        {"constants", u"(too many constants)", McbWidePiece(none, {1}, 128, 1, 1000, 1),
         McbWidePiece(none, {1}, 127, 1, 2000, 2), McbWidePiece(none, {1}, 128, 1, 2000, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t firstTextures = c.first.m_textures.size();
        std::vector<uint32_t> out;
        HModel full = Combine({c.first, c.atLimit}, &out);
        ASSERT_TRUE(ModelIsLoaded(full));
        EXPECT_NE(out[0], 0u);
        EXPECT_NE(out[1], 0u);
        const CModel* record = ModelResolve(full, "full");
        EXPECT_EQ(record->m_geom->m_textureNames.Count(),
                  firstTextures + c.atLimit.m_textures.size());
        EXPECT_EQ(McbRecords(full)->m_geosets.size(),
                  c.first.m_geometry.m_layeredMaterials.size() +
                      c.first.m_geometry.m_binaryMaterials.size() +
                      c.atLimit.m_geometry.m_layeredMaterials.size() +
                      c.atLimit.m_geometry.m_binaryMaterials.size());
        HandleClose(full);
        EXPECT_EQ(McbLogCount(c.log), 0u);

        // One past: the second piece is refused whole, the first draws.
        HModel over = Combine({c.first, c.past}, &out);
        ASSERT_TRUE(ModelIsLoaded(over));
        EXPECT_NE(out[0], 0u);
        EXPECT_EQ(out[1], 0u);
        EXPECT_EQ(McbLogCount(c.log), 1u);
        record = ModelResolve(over, "over");
        EXPECT_EQ(record->m_geom->m_textureNames.Count(), firstTextures);
        EXPECT_EQ(McbRecords(over)->m_geosets.size(),
                  c.first.m_geometry.m_layeredMaterials.size() +
                      c.first.m_geometry.m_binaryMaterials.size());
        HandleClose(over);
    }
}

TEST(MdlCombineHierarchy, ParentsBecomePopCountsAndBack)
{
    struct Case
    {
        std::vector<uint32_t> parents;
        bool valid;
        std::vector<uint32_t> pops;
        uint32_t depth;
    };
    const Case cases[] = {
        {{0, 1, 2, 1, 0}, true, {0, 0, 0, 2, 2}, 1},
        {{0, 1, 1, 1}, true, {0, 0, 1, 1}, 2},
        {{0, 0, 0}, true, {0, 1, 1}, 1},
        {{1}, false, {}, 0},       // its own parent
        {{0, 3, 0}, false, {}, 0}, // a parent after its child
        {{0, 0, 1}, false, {}, 0}, // a parent no longer on the stack
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> flags = c.parents;
        for (uint32_t& f : flags)
            f |= MDL_GEOANIM_BILLBOARD;
        uint32_t lastPop = 0x100;
        ASSERT_EQ(MdlParentsToPopCounts(&flags, &lastPop), c.valid);
        if (!c.valid)
            continue;
        std::vector<MdlGeoAnim> anims(flags.size());
        for (size_t i = 0; i < flags.size(); ++i) {
            EXPECT_EQ(flags[i] & MDL_GEOANIM_POP_MASK, c.pops[i]);
            EXPECT_TRUE(flags[i] & MDL_GEOANIM_BILLBOARD);
            anims[i].m_flags = flags[i];
        }
        EXPECT_EQ(lastPop, 0x100 | c.depth);
        EXPECT_EQ(MdlPopCountsToParents(anims), c.parents);
    }
}
