// The per-frame render of model instances over models from a real archive:
// detail levels at their thresholds, the model-view stack, position setters,
// the fade-in of late materials, transient children leaving when finished,
// sound variables and stopped effects; the material set a fading instance
// draws with, as the recording back end receives its draws.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmatwrite.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/record/grddirecord.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex s_mrLogLock;
std::vector<std::u16string> s_mrLogLines;

void MdlRenderTestLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_mrLogLock);
    s_mrLogLines.push_back(text);
}

const float MR_ORIGIN[3] = {0.0f, 0.0f, 0.0f};
const uint32_t MR_ARM_ID = 0x54001;
const uint32_t MR_EVENT_ID = 0x54002;
const uint32_t MR_HAND_KEY = 0xAA01;

class MdlRenderTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        if (HasFatalFailure())
            return;
        {
            std::lock_guard<std::mutex> hold(s_mrLogLock);
            s_mrLogLines.clear();
        }
        LogRepeatClear();
        LogAddSink(MdlRenderTestLogSink);
        MwFile arm = MwMakeArm();
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(MR_EVENT_ID, name);
        arm.m_eventModels = {name};
        Put(MR_ARM_ID, arm);
        MwFile event = MwMakeCharacter(1, 1, 2);
        event.m_skeleton.m_value = MR_HAND_KEY;
        Put(MR_EVENT_ID, event);
        ModelViewSet(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    }
    void TearDown() override
    {
        ModelFlushUnused();
        LogRemoveSink(MdlRenderTestLogSink);
        CMdlArchiveTest::TearDown();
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
    HModel Load(uint32_t id)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        HModel model = ModelLoadDefault(name, MR_ORIGIN);
        EXPECT_TRUE(ModelIsLoaded(model));
        return model;
    }
    unsigned LogCount(const std::u16string& part)
    {
        std::lock_guard<std::mutex> hold(s_mrLogLock);
        unsigned n = 0;
        for (const std::u16string& line : s_mrLogLines)
            n += line.find(part) != std::u16string::npos;
        return n;
    }
};

} // namespace

TEST(MdlRenderDetail, LevelsSwitchAtTheirThresholds)
{
    // Size 72 (top 72, bottom 0, radius 36): levels switch at 500 and 1,250.
    const MdlCylinder character{36.0f, 72.0f, 0.0f};
    struct
    {
        float distance;
        unsigned level;
    } cases[] = {{0.0f, 1}, {499.9f, 1}, {500.0f, 2}, {1249.9f, 2}, {1250.0f, 4}, {9e6f, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(ModelDetailLevelFor(c.distance * c.distance, character), c.level) << c.distance;
    // A flat model: twice the radius (200) is its size.
    const MdlCylinder flat{100.0f, 1.0f, 0.0f};
    EXPECT_EQ(ModelDetailLevelFor(250000.0f * 200.0f / 72.0f - 10.0f, flat), 1u);
    EXPECT_EQ(ModelDetailLevelFor(250000.0f * 200.0f / 72.0f, flat), 2u);
    // A degenerate cylinder never divides by zero.
    EXPECT_EQ(ModelDetailLevelFor(1.0f, MdlCylinder{0.0f, 0.0f, 0.0f}), 4u);
}

TEST(MdlRenderView, TheStackKeepsRotationsForVerticalViews)
{
    ModelViewSet(1.0f, 2.0f, 3.0f, 1.0f, 0.0f, 0.0f);
    const MdlModelView before = *ModelViewGetTop();
    ModelViewPush();
    ModelViewSet(7.0f, 8.0f, 9.0f, 0.0f, 0.0f, 1.0f);
    const MdlModelView* top = ModelViewGetTop();
    EXPECT_EQ(top->m_eye[0], 7.0f);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) {
            EXPECT_EQ(top->m_full[r][c], before.m_full[r][c]);
            EXPECT_EQ(top->m_upright[r][c], before.m_upright[r][c]);
        }
    ModelViewSet(7.0f, 8.0f, 9.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(ModelViewGetTop()->m_upright[0][0], -1.0f);
    ModelViewPop();
    EXPECT_EQ(ModelViewGetTop()->m_eye[0], 1.0f);
    EXPECT_EQ(ModelViewGetTop()->m_upright[0][0], before.m_upright[0][0]);
}

// A binary material whose word carries flags a material file cannot take
// draws without them, with a log line.
TEST_F(MdlRenderTest, FileMaterialWordsLoseTheFlagsFilesCannotTake)
{
    const uint32_t id = 0x54010;
    MwFile file = MwMakeBlock(10.0f, 10.0f);
    MwBinaryMaterial binary;
    binary.m_word = 0x8 | 0x400 | 0x100000 | 0x1;
    file.m_geometry.m_binaryMaterials = {binary};
    file.m_geometry.m_geosets[0].m_material = 1; // after the layered one
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(0x54011, name);
    file.m_materials = {name};
    Put(id, file);
    HModel model = Load(id);
    TArray<HGrModel> queue;
    ModelRender(model, 0.1f, &queue, 0);
    EXPECT_TRUE(ModelIsLoaded(model));
    EXPECT_EQ(LogCount(u"drops 0x100408"), 1u);
    HandleClose(model);
}

TEST_F(MdlRenderTest, DetailSettersAndTheQueuelessPass)
{
    HModel model = Load(MR_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    // Cylinder of the arm: radius 20, top 40, bottom 0: size 40, so level
    // 2 from 500 x sqrt(40/72).
    const float edge = std::sqrt(250000.0f * 40.0f / 72.0f);
    const float near[3] = {edge - 1.0f, 0.0f, 0.0f}, far[3] = {edge + 1.0f, 0.0f, 0.0f};
    ModelSetPositionOnly(model, near);
    ModelRender(model, 0.0f, nullptr, 0);
    EXPECT_EQ(m->m_renderFlags & MODEL_RENDER_LEVEL_MASK, 1u);
    ModelSetPositionOnly(model, far);
    ModelRender(model, 0.0f, nullptr, 0);
    EXPECT_EQ(m->m_renderFlags & MODEL_RENDER_LEVEL_MASK, 2u);
    ModelForceHighDetail(1);
    ModelRender(model, 0.0f, nullptr, 0);
    EXPECT_EQ(m->m_renderFlags & MODEL_RENDER_LEVEL_MASK, 1u);
    ModelForceHighDetail(-1);
    // Keeping the level skips the selection.
    ModelRender(model, 0.0f, nullptr, MODEL_DRAW_KEEP_DETAIL);
    EXPECT_EQ(m->m_renderFlags & MODEL_RENDER_LEVEL_MASK, 1u);

    // Without a queue the instance animates but is not checked for drawing.
    ModelPlaySequence(model, 0x20, MODEL_SEQFLAG_CUT);
    ModelRender(model, 0.25f, nullptr, 0);
    EXPECT_EQ(m->m_slotA.m_time, 125000);
    EXPECT_FALSE(m->m_renderFlags & MODEL_RENDER_READY);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_POSED);
    TArray<HGrModel> queue;
    ModelRender(model, 0.25f, &queue, 0);
    EXPECT_TRUE(m->m_renderFlags & MODEL_RENDER_READY);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_POSED);
    EXPECT_FALSE(m->m_renderFlags & MODEL_RENDER_FADING);

    // Setters: a bad forward is logged and kept; with an up it gives the
    // defaults.
    const float longForward[3] = {0.0f, 2.0f, 0.0f}, up[3] = {0.0f, 0.0f, -1.0f};
    ModelSetPosition(model, MR_ORIGIN, longForward);
    EXPECT_EQ(m->m_forward[1], 2.0f);
    EXPECT_EQ(LogCount(u"ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000)"), 1u);
    ModelSetPositionUp(model, MR_ORIGIN, longForward, up);
    EXPECT_EQ(m->m_forward[1], 1.0f);
    EXPECT_EQ(LogCount(u"mag 4.000000 or up"), 1u);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_ORIENTED);
    ModelSetScale(model, 2.5f);
    EXPECT_EQ(ModelGetScale(model), 2.5f);

    // Sound variables stay sorted by key and replace their values.
    ModelSetSoundParam(model, 30, 1);
    ModelSetSoundParam(model, 10, 2);
    ModelSetSoundParam(model, 30, 3);
    ASSERT_EQ(m->m_soundParams.size(), 2u);
    EXPECT_EQ(m->m_soundParams[0], (std::pair<uint32_t, int32_t>(10, 2)));
    EXPECT_EQ(m->m_soundParams[1], (std::pair<uint32_t, int32_t>(30, 3)));
    HandleClose(model);
}

TEST_F(MdlRenderTest, LateMaterialsFadeInOverFourTenths)
{
    HModel model = Load(MR_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    TArray<HGrModel> queue;
    // Materials that were not ready at the first check and are now.
    ModelUpdate(1.0f);
    m->m_renderFlags |= MODEL_RENDER_FADING | MODEL_RENDER_READY;
    m->m_fadeStart = ModelClockGet();
    ModelSetTargetAlpha(model, 200);
    ModelUpdate(0.1f);
    ModelRender(model, 0.1f, &queue, 0);
    EXPECT_EQ(m->m_currentAlpha, uint32_t(255.0f * (200.0f / 255.0f) * 0.25f));
    ModelUpdate(0.2f);
    ModelRender(model, 0.2f, &queue, 0);
    EXPECT_EQ(m->m_currentAlpha, uint32_t(255.0f * (200.0f / 255.0f) * 0.75f));
    ModelUpdate(0.1f);
    ModelRender(model, 0.1f, &queue, 0);
    EXPECT_EQ(m->m_currentAlpha, 200u);
    EXPECT_FALSE(m->m_renderFlags & MODEL_RENDER_FADING);
    HandleClose(model);
}

TEST_F(MdlRenderTest, TransientChildrenLeaveOnceFinished)
{
    HModel model = Load(MR_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    TArray<HGrModel> queue;
    unsigned most = 0;
    for (int i = 0; i < 16; ++i) {
        ModelRender(model, 0.0625f, &queue, 0);
        const auto* links = m->m_actionPoints[0].m_links;
        most = std::max(most, links ? unsigned(links->size()) : 0u);
    }
    EXPECT_EQ(most, 2u);
    // A sequence without events: the children play theirs once and go.
    ModelPlaySequence(model, 0x40, 0);
    for (int i = 0; i < 24; ++i)
        ModelRender(model, 0.0625f, &queue, 0);
    EXPECT_TRUE(m->m_actionPoints[0].m_links->empty());
    EXPECT_EQ(m->m_linkCount, 0u);

    // Stopped effects hide the main geometry from the next render on.
    EXPECT_EQ(ModelStopEffects(model, true), 0.0f);
    ModelRender(model, 0.0625f, &queue, 0);
    EXPECT_TRUE(m->m_renderFlags & MODEL_RENDER_MAIN_HIDDEN);
    HandleClose(model);
}

// ---------------------------------------------------------------------------
// The material set of a fading instance, as its draws reach the back end

namespace {

const uint32_t MR_FADE_LAYERED_ID = 0x54010;
const uint32_t MR_FADE_BINARY_ID = 0x54011;
const uint32_t MR_FADE_EFFECTS_ID = 0x54020;
const uint32_t MR_FADE_PLAIN_MTL_ID = 0x54021;
const uint32_t MR_FADE_CLEAR_MTL_ID = 0x54022;
const char* const MR_FADE_CONSTANT = "mrFadeTint";

struct MrDraw
{
    uint32_t shaderFlags; // of the material the draw was made with
    uint32_t colour;
};

class MdlRenderFadeTest : public MdlRenderTest
{
  protected:
    void SetUp() override
    {
        DdiRecord::Install();
        DdiRecord::Reset();
        DdiRecord::SetAdapter(0x40 | 0x8000 | 0x400000 | 0x800000, 64u << 20, u"recorder");
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, 0);
        MdlRenderTest::SetUp();
        if (HasFatalFailure())
            return;
        ModelViewSet(0.0f, -300.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        ModelUpdate(1.0f);
    }
    void TearDown() override
    {
        ModelFlushUnused();
        ModelEffectsReload(0, nullptr);
        if (m_device)
            HandleClose(m_device);
        MdlRenderTest::TearDown();
        EXPECT_TRUE(DdiRecord::Errors().empty()) << DdiRecord::Errors().front();
        DdiRecord::Reset();
    }
    void PutFile(uint32_t id, const std::vector<uint8_t>& bytes)
    {
        unsigned error;
        HFile out = FileOpenStream(m_archive, id, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
    // One frame of the instance: its update and render, then the queue
    // drawn; the draws the back end received.
    std::vector<MrDraw> Frame(HModel model)
    {
        TArray<HGrModel> queue;
        DdiRecord::Reset();
        ModelUpdate(0.05f);
        ModelRender(model, 0.05f, &queue, 0);
        GrModelsCaptureTransforms(queue.Count(), queue.Ptr());
        GrDeviceRenderModels(nullptr, queue.Count(), queue.Ptr(), 0);
        GrDeviceFlush(nullptr);
        std::vector<MrDraw> draws;
        for (const DdiRecord::Record& batch : DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH)) {
            uint32_t shaderFlags = 0;
            for (size_t at = sizeof(DdiCmdDrawBatch) / 4; at + 1 < batch.words.size();) {
                const unsigned size = batch.Word(unsigned(at)) / 4;
                const unsigned type = batch.Word(unsigned(at + 1));
                if (!size)
                    break;
                if (type == DDI_CMD_SET_MATERIAL)
                    shaderFlags = batch.Word(unsigned(at + 3));
                if (type == DDI_CMD_DRAW_STATIC || type == DDI_CMD_DRAW_DYNAMIC)
                    draws.push_back({shaderFlags, batch.Word(unsigned(at + 7))});
                at += size;
            }
        }
        return draws;
    }
    // A one-geoset figure drawn with one opaque layered material.
    void PutLayered()
    {
        MwFile file = MwMakeCharacter(1, 2, 2);
        MwLayeredMaterial material;
        material.m_shader = 2;
        material.m_layers.push_back(MwLayer{});
        file.m_geometry.m_layeredMaterials = {material};
        Put(MR_FADE_LAYERED_ID, file);
    }
    // A one-geoset figure drawn with an opaque binary material, and an effect
    // file whose translucent record replaces it by a blended material with a
    // fixed constant.
    void PutBinary()
    {
        MatWrite::Material plain;
        PutFile(MR_FADE_PLAIN_MTL_ID, MatWrite::Build(plain));
        MatWrite::Material clear;
        clear.flags = 0x80; // drawn blended, after the opaque materials
        PutFile(MR_FADE_CLEAR_MTL_ID, MatWrite::Build(clear));

        MwEffectFile effects;
        effects.m_nameIds = {MR_FADE_PLAIN_MTL_ID};
        effects.m_constNames = {MR_FADE_CONSTANT};
        effects.m_constValues = {{0.25f, 0.5f, 0.75f, 1.0f}};
        MwEffectKey translucent;
        translucent.m_key = 1;
        MwEffectBinary replacement;
        replacement.m_replacementId = MR_FADE_CLEAR_MTL_ID;
        replacement.m_textures = {{2, 0}};
        replacement.m_constants = {MwEffectConstant{0, 3, 0}};
        translucent.m_binary = {replacement};
        effects.m_keys = {translucent};
        PutFile(MR_FADE_EFFECTS_ID, MwBuildEffectFile(effects));
        ModelEffectsReload(MR_FADE_EFFECTS_ID, nullptr);

        MwFile file = MwMakeCharacter(1, 2, 2);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(MR_FADE_PLAIN_MTL_ID, name);
        file.m_materials = {name};
        MwBinaryMaterial material;
        material.m_slots = {{0, 0, 0, 0xFF}};
        file.m_geometry.m_binaryMaterials = {material};
        Put(MR_FADE_BINARY_ID, file);
    }
    static bool HasFadeConstant(HModel model)
    {
        const CModel* m = ModelResolve(model, "model");
        for (const auto& constant : IGrModelFromHandle(m->m_grModel)->m_submodel[0].constants)
            if (constant.id == GrMatConstRegister(MR_FADE_CONSTANT))
                return constant.values[1] == 0.5f;
        return false;
    }

    HGrDevice m_device = nullptr;
};

} // namespace

// Below full alpha an instance draws with its translucent set (a blended
// material, its colour at the alpha), and with its own opaque set again at
// 255; a figure of layered materials and one of binary materials whose
// effect file names their translucent replacement.
TEST_F(MdlRenderFadeTest, AlphaBelowFullDrawsBlendedAndFullAlphaOpaque)
{
    PutLayered();
    PutBinary();
    for (const uint32_t id : {MR_FADE_LAYERED_ID, MR_FADE_BINARY_ID}) {
        SCOPED_TRACE(id == MR_FADE_LAYERED_ID ? "layered" : "binary");
        HModel model = Load(id);
        const struct
        {
            uint8_t alpha;
            bool blended;
        } steps[] = {{255, false}, {128, true}, {1, true}, {255, false}, {254, true}};
        for (const auto& step : steps) {
            ModelSetTargetAlpha(model, step.alpha);
            std::vector<MrDraw> draws = Frame(model);
            ASSERT_EQ(draws.size(), 1u) << unsigned(step.alpha);
            EXPECT_EQ((draws[0].shaderFlags & GR_SHADER_TRANSLUCENT) != 0, step.blended)
                << unsigned(step.alpha) << std::hex << " flags 0x" << draws[0].shaderFlags;
            EXPECT_EQ(draws[0].colour >> 24, step.alpha);
            // The translucent record's fixed constant comes with its material.
            if (id == MR_FADE_BINARY_ID && step.blended) {
                EXPECT_TRUE(HasFadeConstant(model)) << unsigned(step.alpha);
            }
        }
        HandleClose(model);
    }
}
