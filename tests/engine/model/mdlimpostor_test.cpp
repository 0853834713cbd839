// Impostors of distant models over the recording back end and models from a
// real archive: the octants, the set hash and target sizes, target sets per
// geometry, skeleton, octant and flag, the first draw far and near, the
// 1.5 s cross-fade, the sheet budget and its eviction, and the pictures
// rendered again after a device reset.
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "engine/gr/record/grddirecord.h"
#include "tests/support/model/mdltestarchive.h"
#include "tests/support/vshader/pshader.h"
#include "tests/support/vshader/vshader.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

const float IMPT_ORIGIN[3] = {0.0f, 0.0f, 0.0f};
const uint32_t IMPT_SMALL_ID = 0x56001;
const uint32_t IMPT_LARGE_A_ID = 0x56002;
const uint32_t IMPT_LARGE_B_ID = 0x56003;
const float IMPT_DISTANCE = 1000.0f;
const uint32_t IMPT_CAPS = 0x40 | 0x8000 | 0x400000 | 0x800000 | IMP_CAPS_RENDER_TO_TEXTURE;
const uint32_t IMPT_TAG_DX9S = 0x53395844;

// A unit 2-D direction at the middle of octant sector k (22.5 + 45 k deg).
void ImptSectorDir(unsigned k, float out[3])
{
    const float a = (22.5f + 45.0f * float(k)) * 3.14159265f / 180.0f;
    out[0] = std::cos(a);
    out[1] = std::sin(a);
    out[2] = 0.0f;
}

class MdlImpostorTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        DdiRecord::Install();
        DdiRecord::Reset();
        DdiRecord::SetAdapter(m_caps, 64u << 20, u"recorder");
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, 0);
        CMdlArchiveTest::SetUp();
        if (HasFatalFailure())
            return;
        Put(IMPT_SMALL_ID, Character(30.0f, 90.0f));
        Put(IMPT_LARGE_A_ID, Character(60.0f, 100.0f));
        Put(IMPT_LARGE_B_ID, Character(60.0f, 100.0f));
        ModelViewSet(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        ImpostorInit();
        ASSERT_TRUE(ImpostorsEnabled());
        ModelUpdate(1.0f);
    }
    void TearDown() override
    {
        for (HModel model : m_models)
            HandleClose(model);
        m_models.clear();
        ModelFlushUnused();
        EXPECT_FALSE(ImpostorsEnabled());
        if (m_device)
            HandleClose(m_device);
        CMdlArchiveTest::TearDown();
        EXPECT_TRUE(DdiRecord::Errors().empty()) << DdiRecord::Errors().front();
        DdiRecord::Reset();
    }
    static MwFile Character(float radius, float height)
    {
        MwFile file = MwMakeCharacter(1, 2, 2);
        file.m_skeleton.m_extraFlags = 0x2;
        file.m_skeleton.m_impostorDistance = IMPT_DISTANCE;
        file.m_skeleton.m_cylinders = {{0.0f, radius, height, 0.0f}};
        return file;
    }
    void Put(uint32_t id, const MwFile& file)
    {
        const MwBytes bytes = MwBuildFile(file);
        unsigned error;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
    HModel Load(uint32_t id, uint32_t flags = 0, const float* forward = nullptr)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        HModel model = ModelLoad(name, IMPT_ORIGIN, flags, nullptr);
        EXPECT_TRUE(ModelIsLoaded(model));
        if (forward)
            ModelSetPosition(model, IMPT_ORIGIN, forward);
        m_models.push_back(model);
        return model;
    }
    static CModel* Of(HModel model) { return ModelResolve(model, "model"); }
    static const ImpTargetSet* SetOf(HModel model)
    {
        return ImpostorGetTargetSet(ImpostorGetRecord(Of(model)->m_impostorId)->m_set);
    }
    // Looks at the origin from `distance` away along sector k.
    static void EyeAt(unsigned k, float distance)
    {
        float dir[3];
        ImptSectorDir(k, dir);
        ModelViewSet(-dir[0] * distance, -dir[1] * distance, 0.0f, dir[0], dir[1], 0.0f);
    }
    static bool Queued(const TArray<HGrModel>& queue, HGrModel model)
    {
        for (unsigned i = 0; i < queue.Count(); ++i)
            if (queue[i] == model)
                return true;
        return false;
    }
    static unsigned TargetRenders()
    {
        unsigned n = 0;
        for (const DdiRecord::Record& r : DdiRecord::RecordsOfType(DDI_CMD_SET_RENDER_TARGET))
            n += r.Word(2) != DDI_INVALID_ID;
        return n;
    }

    // The picture's material as the back end reads it: the shader chunk of
    // its data, or null for a material without one. Its transform list
    // goes to `transforms`.
    const void* ShaderChunkOf(HGrMaterial material, uint32_t* bytes,
                                     std::vector<int32_t>* transforms)
    {
        if (!GrDeviceValidateMaterial(nullptr, material))
            return nullptr;
        const std::vector<DdiRecord::Record> validated =
            DdiRecord::RecordsOfType(DDI_CMD_VALIDATE_SHADER);
        if (validated.empty())
            return nullptr;
        const uint32_t shaderId = validated.back().Word(2);
        const uint32_t deviceId = IGrDeviceFromHandle(m_device)->m_id;
        uint32_t flags = 0;
        unsigned count = 0;
        const int32_t* list = nullptr;
        const void* chunk = DdiRecord::DeviceCallbacks(deviceId)->shaderGetChunk(
            shaderId, IMPT_TAG_DX9S, bytes, &flags, &count, &list);
        transforms->assign(list, list + count);
        return chunk;
    }
    // The material of the first picture rendered for a far instance.
    HGrMaterial FarPictureMaterial()
    {
        HModel model = Load(IMPT_SMALL_ID);
        EyeAt(0, 2 * IMPT_DISTANCE);
        TArray<HGrModel> queue;
        ModelRender(model, 0.0f, &queue, 0);
        const ImpRecord* record = ImpostorGetRecord(Of(model)->m_impostorId);
        float dir[3];
        ImptSectorDir(0, dir);
        const ImpTarget& target = SetOf(model)->m_targets[ImpostorAngleOctant(dir[0], dir[1])];
        EXPECT_TRUE(target.m_mtl);
        EXPECT_EQ(record->m_material, target.m_mtl);
        return target.m_mtl;
    }

    uint32_t m_caps = IMPT_CAPS;
    HGrDevice m_device = nullptr;
    std::vector<HModel> m_models;
};

} // namespace

TEST(MdlImpostorMath, OctantsHashSizesAndView)
{
    // One direction per octant, and the boundaries: |x| = |y| goes to the
    // y side, y = 0 to the lower half.
    struct
    {
        float x, y;
        uint32_t octant;
    } cases[] = {{1, 2, 2},  {-1, 2, 1},  {1, -2, 5}, {-1, -2, 6}, {2, 1, 3}, {-2, 1, 0},
                 {2, -1, 4}, {-2, -1, 7}, {1, 1, 2},  {-1, -1, 6}, {1, 0, 4}, {0, 1, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ImpostorAngleOctant(c.x, c.y), c.octant) << c.x << "," << c.y;

    // The hash is the byte hash of the two identities, 8 bytes each.
    const auto* geom = reinterpret_cast<const CModelGeom*>(uintptr_t(0x1000));
    const auto* skel = reinterpret_cast<const CModelSkel*>(uintptr_t(0x2000));
    const uint64_t ids[2] = {0x1000, 0x2000};
    EXPECT_EQ(ImpostorHashObjects(geom, skel), HashBuffer(ids, 16));
    EXPECT_NE(ImpostorHashObjects(geom, skel),
              ImpostorHashObjects(reinterpret_cast<const CModelGeom*>(skel),
                                  reinterpret_cast<const CModelSkel*>(geom)));

    // Texture sizes: small, tall and thin, flat and wide, large.
    struct
    {
        MdlCylinder cylinder;
        uint32_t width, height;
    } sizes[] = {{{45.0f, 90.0f, 0.0f}, 32, 32},
                 {{20.0f, 100.0f, 0.0f}, 32, 64},
                 {{100.0f, 40.0f, 0.0f}, 64, 32},
                 {{60.0f, 100.0f, 0.0f}, 64, 64}};
    for (const auto& s : sizes) {
        uint32_t w = 0, h = 0;
        ImpostorTargetSize(s.cylinder, &w, &h);
        EXPECT_EQ(w, s.width) << s.cylinder.m_radius;
        EXPECT_EQ(h, s.height) << s.cylinder.m_radius;
    }

    // The projection is symmetric across the view and lies at the far
    // side of the model.
    float rect[4], d = 0.0f;
    ImpostorComputeView(MdlCylinder{30.0f, 90.0f, 0.0f}, IMPT_DISTANCE, rect, &d);
    EXPECT_NEAR(rect[0], -rect[2], 1e-3f);
    EXPECT_LT(rect[1], rect[3]);
    EXPECT_GT(d, 0.9659258f * IMPT_DISTANCE);
    EXPECT_LT(d, 0.9659258f * IMPT_DISTANCE + 300.0f);
}

TEST_F(MdlImpostorTest, TargetSetsArePerGeometrySkeletonOctantAndFlag)
{
    float north[3], turned[3], other[3];
    ImptSectorDir(2, north);
    HModel a = Load(IMPT_SMALL_ID, 0, north);
    HModel b = Load(IMPT_SMALL_ID, 0, north);
    HModel flagged = Load(IMPT_SMALL_ID, MODEL_FLAG_IMPOSTOR_CREATE, north);
    HModel large = Load(IMPT_LARGE_A_ID, 0, north);
    ASSERT_TRUE(Of(a)->m_impostorId);
    EXPECT_TRUE(Of(a)->m_flags & MODEL_FLAG_IMPOSTOR);
    EXPECT_EQ(Of(a)->m_impostorDistanceSq, IMPT_DISTANCE * IMPT_DISTANCE);
    EXPECT_EQ(SetOf(a), SetOf(b));
    EXPECT_EQ(SetOf(a)->m_count, 2u);
    EXPECT_EQ(SetOf(a)->m_hash, ImpostorHashObjects(Of(a)->m_geom, Of(a)->m_skel));
    EXPECT_EQ(SetOf(a)->m_targets[0].m_width, 32u);
    EXPECT_NE(SetOf(a), SetOf(flagged));
    EXPECT_NE(SetOf(a), SetOf(large));
    EXPECT_EQ(SetOf(large)->m_targets[5].m_width, 64u);
    EXPECT_EQ(ImpostorGetTargetSetCount(), 3u);
    // Cameras stand D away along their angle, 205.4 above the model.
    const ImpTarget& camera = SetOf(a)->m_targets[0];
    EXPECT_NEAR(camera.m_camera[0], 892.399f, 1e-2f);
    EXPECT_NEAR(camera.m_camera[1], -369.644f, 1e-2f);
    EXPECT_NEAR(camera.m_camera[2], -205.4f, 1e-3f);

    // Turning within the octant keeps the set; crossing it moves to another.
    const uint32_t before = Of(a)->m_impostorId ? ImpostorGetRecord(Of(a)->m_impostorId)->m_set : 0;
    ImptSectorDir(2, turned);
    turned[0] += 0.1f;
    const float length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1]);
    turned[0] /= length;
    turned[1] /= length;
    ModelSetPosition(a, IMPT_ORIGIN, turned);
    EXPECT_EQ(ImpostorGetRecord(Of(a)->m_impostorId)->m_set, before);
    ImptSectorDir(5, other);
    ModelSetPosition(a, IMPT_ORIGIN, other);
    EXPECT_NE(ImpostorGetRecord(Of(a)->m_impostorId)->m_set, before);
    EXPECT_EQ(ImpostorGetTargetSet(before)->m_count, 1u);
    ModelSetPosition(b, IMPT_ORIGIN, other);
    EXPECT_EQ(SetOf(a), SetOf(b));
    EXPECT_EQ(ImpostorGetTargetSet(before)->m_count, 0u); // freed
    EXPECT_EQ(ImpostorGetTargetSetCount(), 3u);

    // Models that may not use impostors get none.
    HModel none = Load(IMPT_SMALL_ID, MODEL_FLAG_NO_IMPOSTOR);
    EXPECT_EQ(Of(none)->m_impostorId, 0u);
}

TEST_F(MdlImpostorTest, FirstDrawsAndTheCrossFade)
{
    HModel farModel = Load(IMPT_SMALL_ID);
    HModel nearModel = Load(IMPT_SMALL_ID);
    CModel* f = Of(farModel);
    CModel* n = Of(nearModel);
    TArray<HGrModel> queue;

    // Exactly at the threshold counts as far: the picture shows at once.
    ModelViewSet(-IMPT_DISTANCE, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    const unsigned rendersBefore = TargetRenders();
    ModelRender(farModel, 0.0f, &queue, 0);
    GrDeviceFlush(nullptr);
    const HGrModel quad = ImpostorGetModel(f->m_impostorId);
    ASSERT_TRUE(quad);
    EXPECT_EQ(ImpostorGetFade(f->m_impostorId), IMP_FADE_FULL);
    EXPECT_TRUE(Queued(queue, quad));
    EXPECT_FALSE(Queued(queue, f->m_grModel));
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 1u);
    EXPECT_EQ(TargetRenders(), rendersBefore + 1);
    const ImpTarget& target = SetOf(farModel)->m_targets[ImpostorAngleOctant(1.0f, 0.0f)];
    EXPECT_EQ(target.m_status, IMP_STATUS_AVAILABLE);
    EXPECT_TRUE(target.m_mtl);
    EXPECT_EQ(ImpostorGetRecord(f->m_impostorId)->m_material, target.m_mtl);
    EXPECT_NEAR(target.m_rect[2] - target.m_rect[0], 32.0f / 256.0f, 1e-6f);

    // The other instance of the same set shares the picture.
    queue.Clear();
    ModelRender(nearModel, 0.0f, &queue, 0);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 1u);

    // A first draw near shows the model; with draw flag 1 no impostor is
    // considered near.
    HModel walker = Load(IMPT_SMALL_ID);
    CModel* w = Of(walker);
    EyeAt(0, 500.0f);
    queue.Clear();
    ModelRender(walker, 0.0f, &queue, 0);
    EXPECT_EQ(ImpostorGetFade(w->m_impostorId), 0);
    EXPECT_TRUE(Queued(queue, w->m_grModel));
    EXPECT_FALSE(Queued(queue, ImpostorGetModel(w->m_impostorId)));
    EXPECT_EQ(w->m_currentAlpha, 255u);
    bool considered = false;
    EXPECT_FALSE(ImpostorDraw(w->m_impostorId, *ModelViewGetTop(), w->m_impostorDistanceSq,
                              ModelClockGet(), MODEL_DRAW_NO_IMPOSTOR_FADE, &considered));
    EXPECT_FALSE(considered);

    // Walking out: after 0.75 s half the alpha is the picture's, the rest
    // the model's; after 1.5 s only the picture draws.
    EyeAt(0, 2000.0f);
    ModelUpdate(0.75f);
    queue.Clear();
    ModelRender(walker, 0.75f, &queue, 0);
    EXPECT_EQ(ImpostorGetFade(w->m_impostorId), 75000);
    EXPECT_EQ(ImpostorGetRecord(w->m_impostorId)->m_alpha, 127);
    EXPECT_EQ(w->m_currentAlpha, 128u);
    EXPECT_TRUE(Queued(queue, ImpostorGetModel(w->m_impostorId)));
    EXPECT_TRUE(Queued(queue, w->m_grModel));
    ModelUpdate(0.75f);
    queue.Clear();
    ModelRender(walker, 0.75f, &queue, 0);
    EXPECT_EQ(ImpostorGetFade(w->m_impostorId), IMP_FADE_FULL);
    EXPECT_EQ(ImpostorGetRecord(w->m_impostorId)->m_alpha, 255);
    EXPECT_TRUE(Queued(queue, ImpostorGetModel(w->m_impostorId)));
    EXPECT_FALSE(Queued(queue, w->m_grModel));

    // Keeping detail (draw flag 2) leaves the fade alone; walking back in
    // fades the picture out, and at fade 0 the model takes its alpha back.
    EyeAt(0, 10.0f);
    ModelUpdate(1.0f);
    ModelRender(walker, 0.0f, &queue, MODEL_DRAW_KEEP_DETAIL);
    EXPECT_EQ(ImpostorGetFade(w->m_impostorId), IMP_FADE_FULL);
    ModelRender(walker, 0.0f, &queue, 0);
    EXPECT_EQ(ImpostorGetFade(w->m_impostorId), 50000);
    ModelUpdate(1.0f);
    queue.Clear();
    ModelRender(walker, 0.0f, &queue, 0);
    EXPECT_EQ(ImpostorGetFade(w->m_impostorId), 0);
    EXPECT_EQ(w->m_currentAlpha, 255u);
    EXPECT_TRUE(Queued(queue, w->m_grModel));

    // Switching the impostor off mid-fade gives the model its alpha back.
    EyeAt(0, 2000.0f);
    ModelUpdate(0.75f);
    queue.Clear();
    ModelRender(walker, 0.0f, &queue, 0);
    EXPECT_EQ(w->m_currentAlpha, 128u);
    ModelSetLodDistance(walker, std::numeric_limits<float>::infinity());
    queue.Clear();
    ModelRender(walker, 0.0f, &queue, 0);
    EXPECT_EQ(w->m_currentAlpha, 255u);
    EXPECT_TRUE(Queued(queue, w->m_grModel));
    EXPECT_FALSE(Queued(queue, ImpostorGetModel(w->m_impostorId)));

    // Suppressed impostors: the model draws and snaps to its alpha.
    EyeAt(0, 2000.0f);
    ModelSetNoImpostor(true);
    queue.Clear();
    ModelRender(farModel, 0.0f, &queue, 0);
    EXPECT_FALSE(Queued(queue, quad));
    EXPECT_TRUE(Queued(queue, f->m_grModel));
    ModelSetNoImpostor(false);
    (void)n;
}

TEST_F(MdlImpostorTest, FullSheetsEvictTheLeastUsedTargets)
{
    // Two files x 8 facing octants x 2 flags: 32 sets of 8 targets of
    // 64 x 64, more than the 14 sheets hold (224).
    std::vector<HModel> a, b;
    for (uint32_t id : {IMPT_LARGE_A_ID, IMPT_LARGE_B_ID}) {
        for (uint32_t flag : {0u, MODEL_FLAG_IMPOSTOR_CREATE}) {
            for (unsigned k = 0; k < 8; ++k) {
                float forward[3];
                ImptSectorDir(k, forward);
                // Two instances of each B set: its targets rank higher.
                for (unsigned copy = 0; copy < (id == IMPT_LARGE_B_ID ? 2u : 1u); ++copy)
                    (id == IMPT_LARGE_A_ID ? a : b).push_back(Load(id, flag, forward));
            }
        }
    }
    ASSERT_EQ(ImpostorGetTargetSetCount(), 32u);
    TArray<HGrModel> queue;
    auto drawAll = [&](const std::vector<HModel>& models) {
        for (unsigned k = 0; k < 8; ++k) {
            EyeAt(k, 2 * IMPT_DISTANCE);
            for (HModel model : models) {
                queue.Clear();
                ModelRender(model, 0.0f, &queue, 0);
            }
        }
    };
    auto allocated = [&](const std::vector<HModel>& models) {
        std::set<const ImpTarget*> targets;
        for (HModel model : models)
            for (const ImpTarget& t : SetOf(model)->m_targets)
                if (t.m_status == IMP_STATUS_AVAILABLE)
                    targets.insert(&t);
        return unsigned(targets.size());
    };
    uint32_t freeSheets = 0, fullSheets = 0;
    // A alone fits: the check finds room and evicts nothing.
    drawAll(a);
    EXPECT_EQ(allocated(a), 128u);
    ModelUpdate(0.6f);
    EXPECT_EQ(allocated(a), 128u);

    // B alone at the next check: the sheets fill (224 targets), and the
    // targets nobody used this tick go from the end of the ranking, down to
    // the count that was allocated.
    drawAll(b);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 224u);
    EXPECT_EQ(allocated(b), 96u);
    ModelUpdate(0.6f);
    const unsigned a2 = allocated(a);
    EXPECT_EQ(allocated(b), 96u);
    EXPECT_LE(a2, 96u);
    EXPECT_GE(a2, 88u);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), a2 + 96u);
    ImpostorGetSheetCounts(&freeSheets, &fullSheets);
    EXPECT_GE(freeSheets, 1u);
    EXPECT_EQ(freeSheets + fullSheets, IMP_SHEET_COUNT);

    // Both drawn: A takes the room back first; at the check B's targets
    // (two users each) take the room of A's (one user each).
    drawAll(a);
    EXPECT_EQ(allocated(a), 128u);
    drawAll(b);
    EXPECT_EQ(allocated(b), 96u);
    GrDeviceFlush(nullptr);
    const unsigned rendersBefore = TargetRenders();
    ModelUpdate(0.6f);
    GrDeviceFlush(nullptr);
    EXPECT_EQ(allocated(b), 128u);
    EXPECT_EQ(allocated(a), 96u);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 224u);
    EXPECT_EQ(TargetRenders(), rendersBefore + 32);

    // An A instance whose picture was taken draws as a model.
    EyeAt(7, 2 * IMPT_DISTANCE);
    unsigned asModels = 0;
    for (HModel model : a) {
        queue.Clear();
        ModelRender(model, 0.0f, &queue, 0);
        asModels += Queued(queue, Of(model)->m_grModel);
    }
    EXPECT_GT(asModels, 0u);
}

TEST_F(MdlImpostorTest, PicturesAreRenderedAgainAfterADeviceReset)
{
    HModel model = Load(IMPT_SMALL_ID);
    TArray<HGrModel> queue;
    for (unsigned k : {0u, 3u}) {
        EyeAt(k, 2 * IMPT_DISTANCE);
        ModelRender(model, 0.0f, &queue, 0);
    }
    ASSERT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 2u);
    GrDeviceFlush(nullptr);
    const unsigned before = TargetRenders();

    // An end of scene is no reset: nothing is rendered again.
    GrDeviceEndScene(nullptr);
    ModelUpdate(0.1f);
    GrDeviceFlush(nullptr);
    EXPECT_EQ(TargetRenders(), before);

    const uint32_t id = IGrDeviceFromHandle(m_device)->m_id;
    DdiRecord::DeviceCallbacks(id)->deviceNotifyReset(id);
    ModelUpdate(0.1f);
    GrDeviceFlush(nullptr);
    EXPECT_EQ(TargetRenders(), before + 2);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 2u);
    // The quad takes the new material at its next draw.
    queue.Clear();
    ModelRender(model, 0.0f, &queue, 0);
    const ImpRecord* record = ImpostorGetRecord(Of(model)->m_impostorId);
    EXPECT_EQ(record->m_material,
              SetOf(model)->m_targets[ImpostorAngleOctant(-0.92f, 0.38f)].m_mtl);

    // Removing the last instance frees the set's targets.
    HandleClose(model);
    m_models.clear();
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
    EXPECT_EQ(ImpostorGetTargetSetCount(), 0u);
}

namespace {

// Register of the named constant in a program (the constant must be there).
uint32_t ImptConstReg(const GrProg::Program& program, const char* name, uint32_t rows)
{
    for (const GrProg::Const& k : program.constants)
        if (!strcmp(k.name, name)) {
            EXPECT_EQ(k.rows, rows) << name;
            return k.reg;
        }
    ADD_FAILURE() << name << " missing";
    return 0;
}

void ImptSetRows(float (*c)[4], uint32_t reg, std::initializer_list<std::array<float, 4>> rows)
{
    for (const auto& row : rows)
        memcpy(c[reg++], row.data(), 16);
}

} // namespace

TEST(MdlImpostorMaterial, TheProgramsHazeAndPremultiplyThePicture)
{
    const GrProg::Program& vs = ImpostorGetVertexProgram();
    const GrProg::Program& ps = ImpostorGetPixelProgram();
    ASSERT_FALSE(vs.tokens.empty());
    ASSERT_FALSE(ps.tokens.empty());
    EXPECT_EQ(vs.tokens.front(), GrProg::VERSION_VS_11);
    EXPECT_EQ(ps.tokens.front(), GrProg::VERSION_PS_11);
    std::vector<vshader::Instr> code;
    std::string error;
    ASSERT_TRUE(vshader::Decode(vs.tokens.data(), vs.tokens.size(), &code, &error)) << error;

    // Haze height (0, y, z, w) and distance haze (0, 0, z, w); the world's
    // third row gives the height h = z, the world-view's the depth
    // d = x / 2 + 10.
    const float hh[4] = {0.0f, 0.002f, 0.01f, 1.5f}, hp[4] = {0.0f, 0.0f, 0.002f, 1.2f};
    // The deciding term: the depth ceiling 1 - d hh.y, the height haze, the
    // distance haze (twice).
    const float points[][3] = {{600, 0, 150}, {600, 0, 100}, {600, 0, 0}, {1000, 50, 0}};
    const float uvs[][2] = {{0, 0}, {1, 1}, {0.25f, 0.75f}, {1, 0}};
    for (size_t i = 0; i < std::size(points); ++i) {
        const float* p = points[i];
        vshader::Machine m;
        memcpy(m.v[0], p, 12);
        m.v[0][3] = 1.0f;
        m.v[7][0] = uvs[i][0];
        m.v[7][1] = uvs[i][1];
        ImptSetRows(m.c, ImptConstReg(vs, "grWorldViewProj", 4),
                    {{{0.5f, 0, 0, 1}}, {{0, 0.25f, 0, 2}}, {{0, 0, 0.1f, 3}}, {{0, 0, 0, 1}}});
        ImptSetRows(m.c, ImptConstReg(vs, "grWorld", 3),
                    {{{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 0, 1, 0}}});
        ImptSetRows(m.c, ImptConstReg(vs, "grWorldView", 3),
                    {{{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0.5f, 0, 0, 10}}});
        ImptSetRows(m.c, ImptConstReg(vs, "grTexTrans0", 2),
                    {{{0.5f, 0, 0.25f, 0}}, {{0, -0.5f, 0.75f, 0}}});
        memcpy(m.c[ImptConstReg(vs, "grHazeHeight", 1)], hh, 16);
        memcpy(m.c[ImptConstReg(vs, "grHazeParams", 1)], hp, 16);
        ASSERT_TRUE(vshader::Run(code, &m, &error)) << error << "\n"
                                                    << vshader::Disassemble(code);
        EXPECT_FLOAT_EQ(m.oPos[0], 0.5f * p[0] + 1);
        EXPECT_FLOAT_EQ(m.oPos[1], 0.25f * p[1] + 2);
        EXPECT_FLOAT_EQ(m.oPos[2], 0.1f * p[2] + 3);
        EXPECT_FLOAT_EQ(m.oPos[3], 1.0f);
        EXPECT_FLOAT_EQ(m.oT[0][0], 0.5f * uvs[i][0] + 0.25f);
        EXPECT_FLOAT_EQ(m.oT[0][1], -0.5f * uvs[i][1] + 0.75f);
        const float h = p[2], d = 0.5f * p[0] + 10;
        const float haze =
            1 - std::max(1 - d * hh[1], std::min(hh[3] - h * hh[2], hp[3] - d * hp[2]));
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_NEAR(m.oD[0][k], haze, 1e-5f) << i;
        EXPECT_EQ(m.oFog[0], 1.0f);

        // The pixel: the hazed texel premultiplied by its alpha, all of it
        // scaled by the quad's colour alpha (the fade).
        const float texel[4] = {0.8f, 0.4f, 0.2f, 0.5f}, hazeColor[4] = {0.6f, 0.7f, 0.9f, 1};
        const float fade = i % 2 ? 0.5f : 1.0f;
        pshader::Pixel px;
        for (unsigned k = 0; k < 4; ++k)
            px.v[0][k] = std::clamp(m.oD[0][k], 0.0f, 1.0f);
        memcpy(px.t[0], m.oT[0], 16);
        memcpy(px.c[ImptConstReg(ps, "grHazeColor", 1)], hazeColor, 16);
        const float modelColor[4] = {1, 1, 1, fade};
        memcpy(px.c[ImptConstReg(ps, "grModelColor", 1)], modelColor, 16);
        px.sample = [&texel](unsigned, bool, const float*, float, float out[4]) {
            memcpy(out, texel, 16);
        };
        ASSERT_TRUE(pshader::Run(ps.tokens.data(), ps.tokens.size(), &px, &error)) << error;
        const float a = std::clamp(haze, 0.0f, 1.0f);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_NEAR(px.color[k], fade * texel[3] * (a * hazeColor[k] + (1 - a) * texel[k]),
                        1e-3f)
                << i << " channel " << k;
        EXPECT_NEAR(px.color[3], fade * texel[3], 1e-3f);
    }
}

TEST_F(MdlImpostorTest, PicturesDrawWithTheBuiltInProgramMaterial)
{
    const std::vector<uint8_t>& data = ImpostorGetMaterialData();
    ASSERT_GE(data.size(), 8u);
    EXPECT_EQ(memcmp(data.data(), "TMAT", 4), 0);
    // One technique, "medium", of shader model 1.1 programs.
    const char medium[] = "medium";
    EXPECT_NE(std::search(data.begin(), data.end(), medium, medium + 7), data.end());

    const HGrMaterial material = FarPictureMaterial();
    ASSERT_TRUE(material);
    uint32_t bytes = 0;
    std::vector<int32_t> transforms;
    const auto* chunk = static_cast<const uint8_t*>(ShaderChunkOf(material, &bytes, &transforms));
    ASSERT_TRUE(chunk);
    // The chunk is the last of the data; the picture's coordinates go
    // through the quad's texture transform 0.
    ASSERT_LE(bytes, data.size());
    EXPECT_EQ(memcmp(chunk, data.data() + data.size() - bytes, bytes), 0);
    EXPECT_EQ(transforms, std::vector<int32_t>{0});
}

namespace {

class MdlImpostorFixedTest : public MdlImpostorTest
{
  protected:
    // Render targets, but no vertex programs.
    MdlImpostorFixedTest() { m_caps = IMPT_CAPS & ~0x800000u; }
};

} // namespace

TEST_F(MdlImpostorFixedTest, PicturesFallBackToOneLayerWithoutPrograms)
{
    const HGrMaterial material = FarPictureMaterial();
    ASSERT_TRUE(material);
    uint32_t bytes = 0;
    std::vector<int32_t> transforms;
    EXPECT_EQ(ShaderChunkOf(material, &bytes, &transforms), nullptr);
    EXPECT_TRUE(GrMaterialIsReady(material));
}
