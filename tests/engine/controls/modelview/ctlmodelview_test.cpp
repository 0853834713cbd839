// The 3D model view and the drag model on the real frame system and graphics
// layer, drawing through the recording back end: a model from a real archive
// lit by one light, drawn in the frame system's drawing pass; a view without
// a light or a model; the layout's measure; the drag model's layer.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlmodelview.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/frame/frrecord.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "engine/gr/record/grddirecord.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

namespace {

const uint32_t CMV_ARM_ID = 0x56001;
const uint32_t CMV_CHAR_ID = 0x56002;

class CtlModelViewTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        if (HasFatalFailure())
            return;
        Put(CMV_ARM_ID, MwMakeArm());
        Put(CMV_CHAR_ID, MwMakeCharacter(2, 2, 2));
        DdiRecord::Install();
        DdiRecord::Reset();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceValidate(m_device);
        FrRootCreate();
        FrRectComputeScale(1024, 768);
        FrRectResolveAll();
        Step();
    }
    void TearDown() override
    {
        FrameSetFocus(0);
        FrRootDestroy();
        FrMsgRecycleIds();
        FrModelFlushCache();
        ModelFlushUnused();
        if (m_device)
            HandleClose(m_device);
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
    static std::u16string Name(uint32_t id)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }
    // One rendered frame, flushed to the back end.
    void Step(float seconds = 1.0f / 30)
    {
        FrMsgRecycleIds();
        FrRectUpdatePass();
        FrContentUpdate(seconds);
        FrCacheRender(seconds);
        GrDeviceFlush(m_device);
    }
    uint32_t MakeView(CtlModelViewCreate* create = nullptr)
    {
        unsigned chunks = 0;
        HandleGetCounts(&chunks, &m_handlesBefore);
        const uint32_t id = FrameCreate(0, 0, 0, CtlModelViewProc, create, nullptr);
        FrameSetRect(id, FramePoint{100, 100}, FramePoint{300, 200});
        const float eye[3] = {0, -300, -100}, target[3] = {0, 0, -50};
        CtlModelViewSetEye(id, eye);
        CtlModelViewSetTarget(id, target);
        return id;
    }
    static void Light(uint32_t id, float intensity, float second)
    {
        const float direction[3] = {0, 0, 1};
        const uint8_t white[3] = {255, 255, 255}, blue[3] = {0, 0, 255};
        CtlModelViewSetLight(id, direction, white, intensity, blue, second);
    }
    // A 10 x 10 quad facing up with a lit material.
    static HGrModel Quad()
    {
        const float quad[4][6] = {
            {0, 0, 0, 0, 0, -1}, {10, 0, 0, 0, 0, -1}, {0, 10, 0, 0, 0, -1}, {10, 10, 0, 0, 0, -1}};
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL, quad, 6, indices, 0);
        const unsigned op = GR_TEXOP_LOAD;
        const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX;
        HGrTexture none = nullptr;
        HGrMaterial material = GrMaterialCreate(1, &none, &op, &flags, nullptr, nullptr, 0, 0);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(geoset);
        HandleClose(material);
        return model;
    }
    // Sets the view's model; its instance is built with its graphics model.
    static void SetModel(uint32_t view, uint32_t id)
    {
        CtlModelViewSetModel(view, Name(id).c_str());
        HModel model = CtlModelViewGetModel(view);
        ASSERT_TRUE(model);
        ASSERT_TRUE(ModelResolve(model, "model")->m_grModel);
    }
    // Records of one type a frame sent to the back end.
    static unsigned Drawn(uint32_t type) { return DdiRecord::CountOfType(type); }

    HGrDevice m_device = nullptr;
    unsigned m_handlesBefore = 0;
};

} // namespace

TEST_F(CtlModelViewTest, ALitModelIsDrawnInTheDrawingPass)
{
    const uint32_t view = MakeView();
    SetModel(view, CMV_ARM_ID);
    Light(view, 0.5f, 0.0f);
    DdiRecord::Reset();
    Step();
    EXPECT_GE(Drawn(DDI_CMD_CLEAR), 1u);
    EXPECT_GE(Drawn(DDI_CMD_DRAW_BATCH), 1u);
    // The light is on while the model draws: white at half intensity, no second colour.
    const std::vector<DdiRecord::Record> lights = DdiRecord::RecordsOfType(DDI_CMD_SET_LIGHT);
    ASSERT_FALSE(lights.empty());
    const DdiRecord::Record& light = lights.back();
    EXPECT_NEAR(light.Float(4), 0.5f, 1e-4f);
    EXPECT_NEAR(light.Float(7), 0.0f, 1e-4f);
    EXPECT_TRUE(DdiRecord::Errors().empty()) << DdiRecord::Errors().front();
    // A sequence request on the view reaches its model; it keeps drawing.
    CtlModelViewPlaySequence(view, 0, 0);
    DdiRecord::Reset();
    Step();
    EXPECT_GE(Drawn(DDI_CMD_DRAW_BATCH), 1u);
    FrameDestroy(view);
}

TEST_F(CtlModelViewTest, ViewsWithoutALightOrAModel)
{
    // Both intensities 0: no light, and the model still draws (unlit).
    const uint32_t view = MakeView();
    SetModel(view, CMV_ARM_ID);
    Light(view, 0.0f, 0.0f);
    DdiRecord::Reset();
    Step();
    EXPECT_GE(Drawn(DDI_CMD_DRAW_BATCH), 1u);
    EXPECT_EQ(Drawn(DDI_CMD_SET_LIGHT), 0u);
    // A view without a model draws nothing and does not clear.
    const uint32_t empty = MakeView();
    FrameDestroy(view);
    DdiRecord::Reset();
    Step();
    EXPECT_EQ(Drawn(DDI_CMD_DRAW_BATCH), 0u);
    EXPECT_EQ(Drawn(DDI_CMD_CLEAR), 0u);
    // A file that is not there gives a model without components: the view
    // shows its stand-in, the white cylinder.
    CtlModelViewSetModel(empty, Name(0x56fff).c_str());
    Light(empty, 1.0f, 0.5f);
    DdiRecord::Reset();
    Step();
    EXPECT_GE(Drawn(DDI_CMD_DRAW_BATCH), 1u);
    FrameDestroy(empty);
}

TEST_F(CtlModelViewTest, ReplacingTheModelAndLightReleasesTheOldOnes)
{
    const uint32_t view = MakeView();
    SetModel(view, CMV_CHAR_ID);
    Light(view, 0.5f, 0.0f);
    Step();
    unsigned chunks = 0, before = 0, after = 0;
    HandleGetCounts(&chunks, &before);
    for (unsigned i = 0; i < 3; ++i) {
        SetModel(view, CMV_CHAR_ID);
        Light(view, 0.5f, 0.25f);
        Step();
    }
    HandleGetCounts(&chunks, &after);
    EXPECT_EQ(after, before);
    // Destroying the view releases the model, the light and its zone: the
    // handles in use fall back to what they were before the view was made.
    FrameDestroy(view);
    Step();
    HandleGetCounts(&chunks, &after);
    EXPECT_EQ(after, m_handlesBefore);
}

namespace {
void CmvLayoutHook(uint32_t, Ui::CLayout* layout, void* context)
{
    if (!context)
        return;
    layout->BeginColumn();
    layout->AddFixed(*static_cast<float*>(context), 0, 0);
    layout->End();
}
} // namespace

TEST_F(CtlModelViewTest, TheLayoutMeasuresOnlyWhenItHasASize)
{
    // An empty layout measures (0, 0): the base's size stands.
    CtlModelViewCreate none{CmvLayoutHook, nullptr};
    const uint32_t plain = MakeView(&none);
    const FramePoint base = FrameMeasure(plain, FramePoint{500, 500});
    // A layout with a 60-unit spacer replaces it.
    float amount = 60;
    CtlModelViewCreate spaced{CmvLayoutHook, &amount};
    const uint32_t view = MakeView(&spaced);
    const FramePoint size = FrameMeasure(view, FramePoint{500, 500});
    EXPECT_EQ(size.y, 60.0f);
    // The empty layout kept what the frame system computed without one.
    EXPECT_NE(base.y, 60.0f);
    FrameDestroy(plain);
    FrameDestroy(view);
}

TEST_F(CtlModelViewTest, TheDragModelShowsItsOwnDuplicate)
{
    HGrModel model = Quad();
    const uint32_t drag = FrameCreate(0, 0, 0, CtlDragModelProc, &model, nullptr);
    FrameSetRect(drag, FramePoint{0, 0}, FramePoint{32, 32});
    HandleClose(model); // the control keeps its own
    DdiRecord::Reset();
    Step();
    EXPECT_GE(Drawn(DDI_CMD_DRAW_BATCH), 1u);
    // Removing the model empties its layer.
    CtlDragModelSetModel(drag, nullptr);
    DdiRecord::Reset();
    Step();
    EXPECT_EQ(Drawn(DDI_CMD_DRAW_BATCH), 0u);
    FrameDestroy(drag);
}
