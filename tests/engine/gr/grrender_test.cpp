// Models and their draw: settings, duplicates, bad transforms, the render
// queue, the sort groups and their order, the batches with their state and
// light commands, sweeps, and the debug overrides.
#include <cstring>
#include <set>
#include <vector>

#include "engine/gr/grddi.h"
#include "tests/engine/gr/grmodeltest.h"

namespace {

const uint8_t RENDER_WHITE[4] = {255, 255, 255, 255};

// The parts of one draw record that the tests compare. The fields are filled from record words 2,
// 8, 9 and 7, so colour comes last here although it lies before the sequence and the lights in the
// record. Any change to the layout of the draw commands must be followed in Draws.
struct Draw
{
    uint32_t type, model, sequence, lights, color;
};

} // namespace

// Renders models on the recording back end and lets each test look at the commands of the
// resulting batches. A test builds models with the base fixture's Box and Material, passes them to
// Render and reads the returned batches with Draws for the draw order and Count for the state
// commands. IdOfModel ties a draw back to its handle. Models made by other means are pushed onto
// m_models and lights onto m_lights, so that the handles are closed even when an ASSERT leaves the
// test early.
class GrRender : public CGrModelTest
{
  protected:
    void TearDown() override
    {
        // The lights are closed before the base teardown runs, because that closes what the rest
        // of the test stood on.
        for (HGrLight light : m_lights)
            HandleClose(light);
        m_lights.clear();
        CGrModelTest::TearDown();
    }

    // Renders the models and returns the batches of the flush.
    std::vector<DdiRecord::Record> Render(std::vector<HGrModel> models, unsigned passFlags = 0)
    {
        // Dropping the earlier records first means that the returned batches belong to this call
        // alone, so one test can call Render again and again.
        DdiRecord::Reset();
        GrDeviceRenderModels(m_device, unsigned(models.size()), models.data(), passFlags);
        // Rendering leaves the models queued. The flush writes the batches, so without it there
        // would be no record to return.
        GrDeviceFlush(m_device);
        return DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH);
    }

    // Takes the static and dynamic draws out of a batch and skips the state and light commands
    // between them. The order of the records is kept, so index 0 is the submodel drawn first.
    static std::vector<Draw> Draws(const DdiRecord::Record& batch)
    {
        std::vector<Draw> out;
        for (const DdiRecord::Record& r : Inside(batch))
            if (r.type == DDI_CMD_DRAW_STATIC || r.type == DDI_CMD_DRAW_DYNAMIC)
                out.push_back({r.type, r.Word(2), r.Word(8), r.Word(9), r.Word(7)});
        return out;
    }

    static unsigned Count(const DdiRecord::Record& batch, uint32_t type)
    {
        unsigned n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const DdiRecord::Record& r : Inside(batch))
            n += r.type == type;
        return n;
    }

    static uint32_t IdOfModel(HGrModel model) { return IGrModelFromHandle(model)->m_id; }

    std::vector<HGrLight> m_lights;
};

TEST_F(GrRender, SettingsAndDuplicates)
{
    // The 4 given to Material comes back below as the submodel's sort order. The next two
    // arguments place the box at x = 0, y = 10.
    HGrModel model = Box(Material(4), 0, 10);
    CIGrModel* m = IGrModelFromHandle(model);
    EXPECT_EQ(m->m_submodel[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(m->m_submodel[0].enable, 1u);
    EXPECT_EQ(m->m_submodel[0].sortOrder, 4u);
    // Alpha replaces the top byte alone: 0xFFFFFFFF becomes 0x80FFFFFF.
    GrModelSetAlpha(model, 0x80);
    EXPECT_EQ(m->m_submodel[0].color, 0x80FFFFFFu);
    GrModelSetTag(model, 0x77);
    GrModelSetSort(model, 3);
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    // Constants are set in the order 9, 2, 9. The second 9 overwrites the first instead of adding
    // an entry, and the list stays sorted by id, so entry 0 is id 2 and entry 1 is id 9 holding
    // the 5 from b.
    GrModelSetSubmodelConstant(model, 0, 9, a);
    GrModelSetSubmodelConstant(model, 0, 2, b);
    GrModelSetSubmodelConstant(model, 0, 9, b);
    ASSERT_EQ(m->m_submodel[0].constants.size(), 2u);
    EXPECT_EQ(m->m_submodel[0].constants[0].id, 2u);
    EXPECT_EQ(m->m_submodel[0].constants[1].values[0], 5.0f);

    HGrModel copy = GrModelDuplicate(model);
    m_models.push_back(copy);
    CIGrModel* c = IGrModelFromHandle(copy);
    // A duplicate starts with tag and group 0 although the source has 0x77 and 3, while its
    // constants and frustum match the source.
    EXPECT_EQ(c->m_tag, 0u);
    EXPECT_EQ(c->m_group, 0u);
    // The submodel must name the copy. An id carried over unchanged would still point at the
    // source model.
    EXPECT_EQ(c->m_submodel[0].modelId, c->m_id);
    EXPECT_EQ(c->m_submodel[0].constants.size(), 2u);
    EXPECT_EQ(c->m_frustum, m->m_frustum);
    // The source keeps its own tag after being duplicated.
    EXPECT_EQ(DdiModelGetTag(m->m_id), 0x77u);
}

// Texture-transform entries made by sizing read as zero until set.
TEST_F(GrRender, TextureTransformsStartZeroed)
{
    const unsigned op = GR_TEXOP_LOAD;
    const uint32_t flags = GR_TEXFLAG_TRANSFORM;
    const int transform = 2;
    // The stage uses transform index 2, which makes the model size its table of texture transforms
    // without anyone having set an entry.
    HGrMaterial material = GrMaterialCreate(1, &m_texture, &op, &flags, nullptr, &transform, 0, 4);
    m_materials.push_back(material);
    HGrModel model = Box(material, 0, 10);
    unsigned count;
    const GrMatrix* transforms;
    IGrModelGetTextureTransforms(IGrModelFromHandle(model), &count, &transforms);
    ASSERT_GE(count, 1u);
    const GrMatrix zero = {};
    for (unsigned i = 0; i < count; ++i)
        EXPECT_EQ(std::memcmp(&transforms[i], &zero, sizeof(zero)), 0) << i;
    // Setting an index one past the next free one leaves a gap. With 3 entries, index 4 is set and
    // the table grows to 5: entry 3 is the gap and must be zero, entry 4 holds the transform just
    // set.
    GrModelSetTextureTransform(model, count + 1);
    // Count and pointer are fetched again because the old pair describes the table before it grew.
    IGrModelGetTextureTransforms(IGrModelFromHandle(model), &count, &transforms);
    EXPECT_EQ(std::memcmp(&transforms[count - 2], &zero, sizeof(zero)), 0);
    EXPECT_EQ(transforms[count - 1].m[0][0], 1.0f);
}

// The back end reads a model's texture transforms by transform word (its low
// byte the index; -1 skips): the 2 x 2 part, or 4 x 4 row-vector matrices
// whole for three-component coordinates and with the translation on the
// third row for two-component ones.
TEST_F(GrRender, TheBackEndReadsTextureTransformsInItsForms)
{
    HGrModel model = Box(Material(4), 0, 10);
    // Each row holds three factors and then the translation, so 4, 8 and 12 are the translation.
    // All twelve values differ, so a swapped row or column shows up.
    const float rows[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    // The matrix is built on a pushed level and popped after it was stored in the model, which
    // leaves the texture stack as it was.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, rows[0], rows[1], rows[2]);
    GrModelSetTextureTransform(model, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    const uint32_t id = IGrModelFromHandle(model)->m_id;
    const DdiCallbacks* cb = GrDdiGetCallbacks();
    ASSERT_TRUE(cb->modelGetTextureTransforms2D && cb->modelGetTextureMatrices);

    // The callback slot does not carry this signature, so the pointer is cast before the call. The
    // typedef has to agree with the function behind the slot in arguments and return type.
    typedef void (*Transforms2DProc)(uint32_t, unsigned, const uint32_t*, float*);
    // Three transform words: index 1, the skip value, and 0x101, whose low byte is 1 again. The
    // first and third must therefore give the same matrix.
    const uint32_t ids[3] = {1, 0xFFFFFFFFu, 0x101};
    // The output is filled with -1 beforehand, so that a skipped entry can be told from one
    // written as zero.
    std::vector<float> twoD(12, -1.0f);
    reinterpret_cast<Transforms2DProc>(cb->modelGetTextureTransforms2D)(id, 3, ids, twoD.data());
    // Four floats per word, columns first: 1, 5 from the first column and 2, 6 from the second.
    // The middle four keep their -1.
    EXPECT_EQ(twoD, (std::vector<float>{1, 5, 2, 6, -1, -1, -1, -1, 1, 5, 2, 6}));

    typedef void (*MatricesProc)(uint32_t, unsigned, const uint32_t*, const uint32_t*, float*);
    // One flag per word: 0 asks for the two-component form, 1 for the three-component form.
    const uint32_t threeD[3] = {0, 0, 1};
    std::vector<float> m(48, -1.0f);
    reinterpret_cast<MatricesProc>(cb->modelGetTextureMatrices)(id, 3, ids, threeD, m.data());
    // The two-component form puts the translation 4, 8 in the third row, followed by a 1, so that
    // a coordinate (u, v, 1) picks it up. The third column of the source, 3 and 7, is left out.
    EXPECT_EQ(std::vector<float>(m.begin(), m.begin() + 16),
              (std::vector<float>{1, 5, 0, 0, 2, 6, 0, 0, 4, 8, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(m.begin() + 16, m.begin() + 32), std::vector<float>(16, -1.0f));
    // The three-component form is the full transpose, with the translation 4, 8, 12 in the fourth
    // row.
    EXPECT_EQ(std::vector<float>(m.begin() + 32, m.end()),
              (std::vector<float>{1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1}));
}

TEST_F(GrRender, BadTransformsBecomeTheIdentity)
{
    CGrLogCapture log;
    // The count of bad transforms is not tied to a model, so it is reset before the test and again
    // at its end. Otherwise one test's messages would use up those of the next.
    IGrModelResetBadTransformCount();
    HGrModel model = Box(Material(4), 0, 10);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // A shift of a million units along x is far enough to be refused.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {1000000, 0, 0});
    // Nine bad transforms are set but eight messages are expected: the ninth is replaced like the
    // others, without a log line.
    for (unsigned i = 0; i < 9; ++i)
        GrModelSetTransform(model, 0);
    EXPECT_EQ(log.Count("Bad transform (index 0) set on model"), 8u);
    // Element [0][3] is the x translation. It reads 0 instead of 1000000, and the diagonal reads
    // 1.
    EXPECT_EQ(IGrModelGetWorldTransform(IGrModelFromHandle(model), 0)->m[0][3], 0.0f);
    EXPECT_EQ(IGrModelGetWorldTransform(IGrModelFromHandle(model), 0)->m[0][0], 1.0f);
    IGrModelResetBadTransformCount();
}

TEST_F(GrRender, NothingToDrawWritesNoBatch)
{
    EXPECT_TRUE(Render({}).empty());
    // The eye stands at the origin and looks along +y, so a box at y = -10 is culled and the queue
    // stays empty.
    HGrModel behind = Box(Material(4), 0, -10);
    EXPECT_TRUE(Render({behind}).empty());
}

TEST_F(GrRender, StateGroupSharesMaterialAndCollage)
{
    HGrMaterial material = Material(4);
    HGrModel a = Box(material, 0, 10), b = Box(material, 1, 20);
    // Both boxes use one material, so its shader and collage are sent once and hold for both
    // draws.
    std::vector<DdiRecord::Record> batches = Render({a, b});
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(Count(batches[0], DDI_CMD_SET_MATERIAL), 1u);
    EXPECT_EQ(Count(batches[0], DDI_CMD_SET_COLLAGE), 1u);
    std::vector<Draw> draws = Draws(batches[0]);
    ASSERT_EQ(draws.size(), 2u);
    // In this group the sequence number rises with each draw, 1 then 2. The distance-sorted groups
    // tested below give their draws the same number.
    EXPECT_EQ(draws[0].sequence, 1u);
    EXPECT_EQ(draws[1].sequence, 2u);
    // Word 3 is the size of the batch in bytes: three parts of 16 bytes and one geometry command
    // for each of the two draws. A repeated state command would make it larger.
    EXPECT_EQ(batches[0].Word(3), 16u + 16 + 16 + 2 * sizeof(DdiCmdDrawGeometry));
    // Queued until the sub-frame ends.
    EXPECT_EQ(IGrModelFromHandle(a)->m_renderRefCount, 0u);
    // The queue holds a render reference on a model from the render call until the flush, hence 1
    // here and 0 afterwards.
    GrDeviceRenderModels(m_device, 1, &a, 0);
    EXPECT_EQ(IGrModelFromHandle(a)->m_renderRefCount, 1u);
    GrDeviceFlush(m_device);
    EXPECT_EQ(IGrModelFromHandle(a)->m_renderRefCount, 0u);
}

TEST_F(GrRender, BackToFrontGroupDrawsTheFartherFirst)
{
    HGrMaterial material = Material(12);
    // The near box is passed first, so the expected order can come from the distance sort alone.
    HGrModel nearModel = Box(material, 0, 10), farModel = Box(material, 0, 50);
    std::vector<DdiRecord::Record> batches = Render({nearModel, farModel});
    ASSERT_EQ(batches.size(), 1u);
    std::vector<Draw> draws = Draws(batches[0]);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].model, IdOfModel(farModel));
    EXPECT_EQ(draws[0].sequence, 1u);
    // Both draws share sequence 1, although they have a fixed order in the batch.
    EXPECT_EQ(draws[1].sequence, 1u);
}

TEST_F(GrRender, ClusterGroupOrdersShadersByTheirNearest)
{
    // The two materials differ in their texture operation, which gives them different shaders
    // within the same group 2.
    HGrMaterial a = Material(2, false, 0, GR_TEXOP_LOAD);
    HGrMaterial b = Material(2, false, 0, GR_TEXOP_LOAD_ALPHA_TEST);
    // Shader a has boxes at 10 and 30, shader b at 5 and 40. The nearest decide, 5 against 10, so
    // both of b's boxes go first, even the one at 40, which is the farthest of all.
    HGrModel a10 = Box(a, 0, 10), a30 = Box(a, 0, 30), b5 = Box(b, 0, 5), b40 = Box(b, 0, 40);
    std::vector<DdiRecord::Record> batches = Render({a10, a30, b5, b40});
    ASSERT_EQ(batches.size(), 1u);
    std::vector<Draw> draws = Draws(batches[0]);
    ASSERT_EQ(draws.size(), 4u);
    // One shader's submodels follow each other in any order of distance.
    std::set<uint32_t> first = {draws[0].model, draws[1].model};
    std::set<uint32_t> second = {draws[2].model, draws[3].model};
    EXPECT_EQ(first, (std::set<uint32_t>{IdOfModel(b5), IdOfModel(b40)}));
    EXPECT_EQ(second, (std::set<uint32_t>{IdOfModel(a10), IdOfModel(a30)}));
    EXPECT_EQ(draws[0].sequence, 1u);
    EXPECT_EQ(draws[3].sequence, 1u);
    // Keeping a shader's submodels together costs two material changes for four draws. A plain
    // sort by distance (5, 10, 30, 40) would need three.
    EXPECT_EQ(Count(batches[0], DDI_CMD_SET_MATERIAL), 2u);
    // Groups follow each other in ascending order.
    HGrModel late = Box(Material(9), 0, 1);
    // The group 9 box is nearer (1 against 10) and passed first, yet the group 2 box is drawn
    // before it: the group outranks the distance. The sequence then rises to 2 with the new group.
    batches = Render({late, a10});
    draws = Draws(batches[0]);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].model, IdOfModel(a10));
    EXPECT_EQ(draws[1].sequence, 2u);

    // A shader whose submodel surrounds the eye (the ground under the
    // camera) goes after those of the models in front of it.
    HGrModel around = Box(a, 0, 0), ahead = Box(b, 0, 20);
    // Taken as distance 0, the surrounding box would put its shader first. The expected order
    // shows that it does not count as the nearest.
    batches = Render({around, ahead});
    ASSERT_EQ(batches.size(), 1u);
    draws = Draws(batches[0]);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].model, IdOfModel(ahead));
    EXPECT_EQ(draws[1].model, IdOfModel(around));

    // Kept distances: ids new to the tables read 0.
    HGrTexture other = GrBuildColorTexture(0xFF102030);
    // A third texture operation and a new texture give a shader and a collage that the earlier
    // renders did not use.
    HGrModel c = Box(Material(2, false, 0, GR_TEXOP_LOAD_ALPHA_TEST_INV, other), 0, 10);
    HandleClose(other);
    batches = Render({c}, GR_RENDER_KEEP_DISTANCES);
    ASSERT_EQ(batches.size(), 1u);
    for (const DdiRecord::Record& r : Inside(batches[0])) {
        if (r.type == DDI_CMD_SET_COLLAGE) {
            // Float 3 of the collage command is the distance. It reads 0 although the box stands
            // at 10, because the flag keeps the tables as they were.
            EXPECT_EQ(r.Float(3), 0.0f);
        }
    }
}

TEST_F(GrRender, HalfIntensityColour)
{
    // Material flag 0x2000 halves all four bytes of the white submodel colour, alpha included:
    // 0xFF becomes 0x7F.
    HGrModel model = Box(Material(4, false, 0x2000), 0, 10);
    std::vector<DdiRecord::Record> batches = Render({model});
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(Draws(batches[0])[0].color, 0x7F7F7F7Fu);
}

TEST_F(GrRender, GroupSixteenHasAPassOfItsOwn)
{
    HGrModel special = Box(Material(16), 0, 10), plain = Box(Material(4), 0, 20);
    std::vector<DdiRecord::Record> batches = Render({special, plain});
    ASSERT_EQ(batches.size(), 1u);
    // The special box is nearer and passed first, so seeing the plain one at index 0 shows that
    // group 16 was left out or moved behind.
    EXPECT_EQ(Draws(batches[0])[0].model, IdOfModel(plain));
    batches = Render({special, plain}, GR_RENDER_GROUP_16_PASS);
    // With the pass flag the choice is turned round: the group 16 box is drawn and the plain one
    // is not.
    ASSERT_EQ(Draws(batches[0]).size(), 1u);
    EXPECT_EQ(Draws(batches[0])[0].model, IdOfModel(special));
}

// Groups above the nine of the statistics are drawn, never counted.
TEST_F(GrRender, ModelGroupsBeyondTheStatisticsAreNotCounted)
{
    HGrModel model = Box(Material(4), 0, 10);
    // The statistics have entries 0 to 8. Group 12 lies past their end, so adding to it must be
    // skipped.
    GrModelSetSort(model, 12);
    CGrDevice* dev = IGrDeviceFromHandle(m_device);
    // The counters are cleared first so that whatever was drawn earlier cannot show in the checks.
    std::fill(std::begin(dev->m_groupTriangles), std::end(dev->m_groupTriangles), 0.0f);
    std::vector<DdiRecord::Record> batches = Render({model});
    ASSERT_EQ(batches.size(), 1u);
    for (float triangles : dev->m_groupTriangles)
        EXPECT_EQ(triangles, 0.0f);
    GrModelSetSort(model, 8);
    Render({model});
    // Group 8 is the last one counted. The box has 48 indices, which makes 16 triangles.
    EXPECT_EQ(dev->m_groupTriangles[8], 16.0f);
}

TEST_F(GrRender, DisabledAndEmptySubmodelsAreNotDrawn)
{
    HGrModel model = Box(Material(4), 0, 10);
    GrModelSetSubmodelFlag(model, 0);
    EXPECT_TRUE(Render({model}).empty());
    // Enabling the one submodel by index undoes the call that disabled them all, so the same model
    // is drawn again.
    GrModelSetSubmodelFlagIndexed(model, 0, 1);
    EXPECT_EQ(Render({model}).size(), 1u);

    const float p[3][3] = {{0, 10, 0}, {1, 10, 0}, {0, 10, 1}};
    // The geoset has three vertices but no indices, so there is no triangle to draw and no batch
    // is written.
    HGrGeoset empty = GrGeosetCreate(3, GR_FVF_POSITION, p, 0, nullptr, 0);
    GrModelSetGeoset(model, 0, empty);
    HandleClose(empty);
    EXPECT_TRUE(Render({model}).empty());
}

// Lights that no longer fit the slots cut the batch; the new batch sends
// its shader and collage again.
TEST_F(GrRender, LightOverflowCutsTheBatch)
{
    HGrMaterial lit = Material(4, true);
    // Lights are gathered for shaders with this flag. Without it the rest of the test would check
    // nothing.
    ASSERT_TRUE(IGrMaterialFromHandle(lit)->m_shader->m_flags & GR_SHADER_VERTEX_ARG);
    HGrModel left = Box(lit, -100, 200), right = Box(lit, 100, 200);
    // Twenty lights stand at each box. Their range is 30 and the boxes are 200 apart, so each
    // light reaches one box and the two draws share none.
    for (unsigned i = 0; i < 20; ++i)
        for (float x : {-100.0f, 100.0f}) {
            HGrLight light = GrLightCreate(GR_LIGHT_OMNI, RENDER_WHITE, 1);
            GrLightSetPosition(light, {x, 200, float(i)}, false);
            GrLightSetRange(light, 30, 30);
            m_lights.push_back(light);
        }
    std::vector<DdiRecord::Record> batches = Render({left, right});
    // The two draws need 40 different lights, while a draw names its lights with the bits of a
    // 32-bit word. The second draw cannot join the first batch, so it opens its own.
    ASSERT_EQ(batches.size(), 2u);
    for (const DdiRecord::Record& batch : batches) {
        EXPECT_EQ(Count(batch, DDI_CMD_SET_MATERIAL), 1u);
        EXPECT_EQ(Count(batch, DDI_CMD_SET_COLLAGE), 1u);
        std::vector<Draw> draws = Draws(batch);
        ASSERT_EQ(draws.size(), 1u);
        // The lights word has one bit per light slot, so its set bits are the number of lights on
        // the draw.
        EXPECT_EQ(__builtin_popcount(draws[0].lights), 20);
    }
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_SET_LIGHT), 40u);

    // Unlit submodels carry no lights.
    HGrModel plain = Box(Material(4), 0, 200);
    batches = Render({plain});
    EXPECT_EQ(Draws(batches[0])[0].lights, 0u);
}

TEST_F(GrRender, ModelSweep)
{
    HGrModel model = Box(Material(4), 0, 10);
    // The distance goes in as the limit of the sweep and comes out as the distance of the hit. It
    // is set back to 100 before the next sweep because a hit shortens it.
    float d = 100;
    EXPECT_TRUE(GrModelSweep(model, {0, 0, 0}, {0, 1, 0}, 0, &d, 0));
    // The ray starts at the origin and meets the near side of the box at y = 9.5, half a unit
    // before its centre at 10.
    EXPECT_FLOAT_EQ(d, 9.5f);
    d = 100;
    // A direction slightly off unit length, here 1.005, is still accepted.
    EXPECT_TRUE(GrModelSweep(model, {0, 0, 0}, {0, 1.005f, 0}, 0, &d, 0));
    d = 100;
    // Started at x = 3, the path with radius 0.5 touches the box, while the same path with radius
    // 0 passes it below.
    EXPECT_TRUE(GrModelSweep(model, {3, 0, 0}, {0, 1, 0}, 0.5f, &d, 0));
    d = 100;
    EXPECT_FALSE(GrModelSweep(model, {3, 0, 0}, {0, 1, 0}, 0, &d, 0));

    // A disabled submodel is skipped by sweeps just as it is by the draw.
    GrModelSetSubmodelFlag(model, 0);
    d = 100;
    EXPECT_FALSE(GrModelSweep(model, {0, 0, 0}, {0, 1, 0}, 0, &d, 0));

    HGrModel glass = Box(Material(5), 0, 20);
    // This makes sure that the glass really counts as translucent. If it did not, the skip flag
    // would have nothing to skip.
    ASSERT_TRUE(IGrModelFromHandle(glass)->m_submodel[0].shaderFlags & GR_SHADER_TRANSLUCENT);
    d = 100;
    EXPECT_FALSE(GrModelSweep(glass, {0, 0, 0}, {0, 1, 0}, 0, &d, GR_SWEEP_SKIP_TRANSLUCENT));
    // The distance is not set again here: the miss before must leave it long enough to reach the
    // glass at 20.
    EXPECT_TRUE(GrModelSweep(glass, {0, 0, 0}, {0, 1, 0}, 0, &d, 0));
}

TEST_F(GrRender, DebugOverrides)
{
    // Mode 1 has no override object, so callers must expect null.
    EXPECT_EQ(GrDebugCreateOverride(1), nullptr);
    CIGrDebugOverride* additive = GrDebugCreateOverride(2);
    ASSERT_TRUE(additive);
    uint32_t flags = 0, color = 0xFF000000;
    // An additive mode needs a known background, so the clear gains flag bit 0 and its colour is
    // replaced: 0xFF000000 becomes 0x00000080.
    IGrDebugAdjustClear(additive, &flags, &color);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(color, 0x00000080u);
    additive->DecRef();

    CIGrDebugOverride* classes = GrDebugCreateOverride(5);
    ASSERT_EQ(classes->m_entries.size(), 6u);
    // GetDrawInfo overwrites the four values it is given with those of one of the six entries. The
    // shader and material flags passed in choose the entry: translucent with 0x80 takes entry 3.
    uint32_t shader = 0, shaderFlags = GR_SHADER_TRANSLUCENT, collage = 0, materialFlags = 0x80;
    classes->GetDrawInfo(&shader, &shaderFlags, &collage, &materialFlags);
    EXPECT_EQ(shader, classes->m_entries[3].shaderId);
    EXPECT_EQ(materialFlags, classes->m_entries[3].materialFlags);
    shaderFlags = 0;
    // With the translucent flag gone and 0x40000 added, entry 5 is chosen. The flags are set again
    // because the first call replaced them.
    materialFlags = 0x40080;
    classes->GetDrawInfo(&shader, &shaderFlags, &collage, &materialFlags);
    EXPECT_EQ(collage, classes->m_entries[5].collageId);
    flags = 0;
    IGrDebugAdjustClear(classes, &flags, &color);
    // This mode is not additive and leaves the clear flags alone.
    EXPECT_EQ(flags, 0u);
    classes->DecRef();
    GrDeviceFlush(m_device);

    // A device in an additive mode clears in colour, and every submodel
    // takes lights.
    GrDeviceSetDebugMode(m_device, 3);
    EXPECT_TRUE(IGrDeviceFromHandle(m_device)->m_debugOverride);
    HGrLight light = GrLightCreate(GR_LIGHT_DIRECTIONAL, RENDER_WHITE, 1);
    m_lights.push_back(light);
    // The material is unlit, so any light bits on the draw come from the override.
    HGrModel plain = Box(Material(2), 0, 10);
    std::vector<DdiRecord::Record> batches = Render({plain});
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_NE(Draws(batches[0])[0].lights, 0u);
    DdiRecord::Reset();
    // The call asks for 0x2 and passes no colour. The recorded clear has 0x3 and colour 0x80, as
    // the override added bit 0 and its own colour.
    GrDeviceClear(m_device, 0x2, nullptr);
    GrDeviceFlush(m_device);
    std::vector<DdiRecord::Record> clears = DdiRecord::RecordsOfType(DDI_CMD_CLEAR);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].Word(2), 0x3u);
    EXPECT_EQ(clears[0].Word(3), 0x80u);
    // Mode 0 takes the override off the device again.
    GrDeviceSetDebugMode(m_device, 0);
    EXPECT_FALSE(IGrDeviceFromHandle(m_device)->m_debugOverride);
}

// The back end reads geometry and combined transforms through its slots.
TEST_F(GrRender, CallbackSlotsReachGeometryAndModels)
{
    HGrModel model = Box(Material(2), 0, 10);
    CIGrModel* m = IGrModelFromHandle(model);
    const DdiCallbacks* cb = GrDdiGetCallbacks();
    // These typedefs give the slots back their signatures. The index callback returns the index
    // count and hands out the indices and the vertex count through its pointers.
    typedef unsigned (*IndicesProc)(uint32_t, const uint16_t**, unsigned*);
    typedef const float* (*TransformsProc)(uint32_t, unsigned);
    typedef uint32_t (*TagProc)(uint32_t);
    const uint16_t* indices = nullptr;
    unsigned vertexCount = 0;
    EXPECT_EQ(reinterpret_cast<IndicesProc>(cb->geosetGetIndices)(m->m_submodel[0].geosetId,
                                                                  &indices, &vertexCount),
              48u);
    EXPECT_EQ(vertexCount, 26u);
    GrModelSetTag(model, 0xABC);
    EXPECT_EQ(reinterpret_cast<TagProc>(cb->modelGetTag)(m->m_id), 0xABCu);
    const float* matrix = reinterpret_cast<TransformsProc>(cb->modelGetTransforms)(m->m_id, 0);
    EXPECT_EQ(matrix[0], 1.0f); // the identity set by the fixture
    EXPECT_TRUE(cb->dynamicOutput && cb->fvfConvert && cb->fvfComputePlaneDistances);
}

// Merged models bake every instance into one geoset: positions through the
// instance's world rows, texture sets filled by the fill code.
TEST_F(GrRender, MergedModel)
{
    // Six floats per vertex: the position, then the normal (0, 0, 1).
    const float tri[3][6] = {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}};
    const uint16_t idx[3] = {0, 1, 2};
    HGrGeoset a = GrGeosetCreate(3, GR_FVF_POSITION | GR_FVF_NORMAL, tri, 3, idx, 0);
    HGrGeoset b = GrGeosetCreate(3, GR_FVF_POSITION | GR_FVF_NORMAL, tri, 3, idx, 0);
    const HGrGeoset geosets[2] = {a, b};
    // Entry i of x, y and z is one row of instance i's world matrix, translation last. Instance 0
    // is moved by (10, 30, 0); instance 1 is scaled by 2 and moved by (20, 40, 0).
    const float x[2][4] = {{1, 0, 0, 10}, {2, 0, 0, 20}};
    const float y[2][4] = {{0, 1, 0, 30}, {0, 2, 0, 40}};
    const float z[2][4] = {{0, 0, 1, 0}, {0, 0, 2, 0}};
    const float u[2][3] = {{1, 0, 0}, {1, 0, 0}};
    const float v[2][3] = {{0, 1, 0}, {0, 1, 0}};
    HGrModel merged = GrModelCreateMerged(2, geosets, Material(2), x, y, z, u, v, 0x21);
    // The sources can be closed at once, as the merged model has its own baked geoset.
    HandleClose(a);
    HandleClose(b);
    m_models.push_back(merged);
    CIGrModel* m = IGrModelFromHandle(merged);
    ASSERT_EQ(m->m_submodel.size(), 1u);
    const CIGrGeosetData* d = m->m_submodel[0].geoset->m_data;
    EXPECT_EQ(d->m_fvf, 0x305u); // normal and two texture sets from the fill code
    ASSERT_EQ(d->m_vertexCount, 6u);
    ASSERT_EQ(d->m_index.Count(), 6u);
    // The second instance's indices are raised by the three vertices before it: its index 0
    // becomes 3.
    EXPECT_EQ(d->m_index[3], 3u);
    const float* vert = reinterpret_cast<const float*>(d->m_vertex.Ptr());
    // Three floats of position, three of normal and two for each of the two texture sets. Instance
    // 1's vertex 1 is vertex 3 + 1 = 4, with x = 1 * 2 + 20 = 22 and y = 0 * 2 + 40 = 40.
    const unsigned stride = 10; // floats
    // Instance 1, vertex 1: (1, 0, 0) scaled by 2 and moved by (20, 40).
    EXPECT_EQ(vert[4 * stride + 0], 22.0f);
    EXPECT_EQ(vert[4 * stride + 1], 40.0f);
    // Set 0 holds the instance's translation, set 1 zero.
    EXPECT_EQ(vert[4 * stride + 6], 20.0f);
    EXPECT_EQ(vert[4 * stride + 7], 40.0f);
    EXPECT_EQ(vert[4 * stride + 8], 0.0f);
    // Vertex 1 belongs to instance 0 and holds that instance's translation, 10.
    EXPECT_EQ(vert[1 * stride + 6], 10.0f);
}

// Dynasets draw as dynamic geometry; they take lights only with normals.
TEST_F(GrRender, DynasetDrawsAsDynamicGeometry)
{
    HGrLight sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, RENDER_WHITE, 1);
    m_lights.push_back(sun);
    // The two formats differ in the normal bit, 0x4, and in nothing else, so that bit alone
    // explains a difference in lights.
    for (uint32_t fvf : {0x101u, 0x105u}) {
        HGrDynaset dynaset = GrDynasetCreate(fvf, 0);
        // The stride comes in bytes and is divided by 4 to step through floats.
        const unsigned stride = GrFvfGetStride(fvf) / 4;
        auto* p = static_cast<float*>(GrDynasetLockVertices(dynaset, 3));
        // Zeroing gives the normals and texture coordinates defined values, since the lines below
        // write just the positions.
        std::fill(p, p + 3 * stride, 0.0f);
        p[0 * stride + 1] = 10, p[1 * stride + 0] = 1, p[1 * stride + 1] = 10;
        p[2 * stride + 1] = 10, p[2 * stride + 2] = 1;
        // The unlock takes the bounds of the vertices: (0, 10, 0), (1, 10, 0) and (0, 10, 1) lie
        // within these two corners. They have to enclose the triangle, which here stands in front
        // of the eye.
        GrDynasetUnlockVertices(dynaset, {0, 10, 0}, {1, 10, 1});
        const uint16_t idx[3] = {0, 1, 2};
        GrDynasetSetIndices(dynaset, 3, idx);
        HGrGeoset geometry = IGrGeometryHandle(dynaset);
        // The material is lit in both rounds, so it cannot be the reason for missing lights.
        HGrMaterial material = Material(2, true);
        HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        HandleClose(dynaset);
        m_models.push_back(model);
        // This model does not come from Box, so its world transform has to be set and captured
        // here before it is rendered.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrModelCaptureTransforms(model);
        std::vector<DdiRecord::Record> batches = Render({model});
        ASSERT_EQ(batches.size(), 1u);
        std::vector<Draw> draws = Draws(batches[0]);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].type, DDI_CMD_DRAW_DYNAMIC);
        EXPECT_EQ(draws[0].lights != 0, (fvf & GR_FVF_NORMAL) != 0);
    }
}
