// Props at run time over models from a real archive: the per-frame lists
// and the lazy model loads, both render passes, the occlusion fade and its
// timings, the gadget tables, and the prop queries.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/map/mapvis.h"
#include "engine/map/props/props.h"
#include "tests/engine/map/maptest.h"
#include "tools/mapfile/mapprops.h"
#include "tools/modeltool/modelwriter.h"

#include <cmath>
#include <limits>

namespace {

const uint32_t PR_TALL = 0x64001;   // a cube of half size 60, two collision layers, top 100
const uint32_t PR_LOW = 0x64002;    // the same cube, top 30
const uint32_t PR_NOFADE = 0x64003; // the same cube, top 100, marked not to fade
const float PR_RECT[4] = {-49152, -49152, 49152, 49152};

// A square of half size 50 at height z (model units), as a collision layer.
MwCollisionLayer PrSquare(float z)
{
    MwCollisionLayer layer;
    layer.m_positions = {-50, -50, z, 50, -50, z, 50, 50, z, -50, 50, z};
    layer.m_indices = {0, 1, 2, 0, 2, 3};
    return layer;
}

MwFile PrCubeModel(float top)
{
    MwFile file = MwMakeBlock(60, top);
    file.m_geometry.m_collisionLayers = {PrSquare(-50), PrSquare(-80)};
    return file;
}

class PropsRunTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClock();
        TimeSetContextTime(TimeFromSeconds(100), 1000);
        ModelSetNoCull(1);
        Put(PR_TALL, 0, MwBuildFile(PrCubeModel(100)));
        Put(PR_LOW, 0, MwBuildFile(PrCubeModel(30)));
        Put(PR_NOFADE, 0, MwBuildFile(PrCubeModel(100)));
        m_names = Name(PR_TALL) + u'\0' + Name(PR_LOW) + u'\0' + Name(PR_NOFADE) + u'\0' + u'\0';
        MapVisReset();
        MapVisSetAllVisible();
    }
    void TearDown() override
    {
        if (m_props)
            PropsDestroy(m_props);
        ModelSetNoCull(-1);
        ModelFlushUnused();
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        PropsSetDistanceScale(1);
        MapTest::TearDown();
    }

    static MapFileProp Prop(uint16_t name, float x, float y, uint8_t flags = 0)
    {
        MapFileProp p;
        p.name = name;
        p.position[0] = x;
        p.position[1] = y;
        p.flags = flags;
        p.radius = 60;
        return p;
    }
    CProps* Make(const MapFilePropsDesc& desc)
    {
        const MapBytes bytes = MapFilePropsBloatPayload(desc);
        m_props = PropsImport(PR_RECT, unsigned(bytes.size()), bytes.data(), m_names.c_str(),
                              false);
        return m_props;
    }
    // One frame: update, then the reflection and the main pass.
    void Frame(const float eye[3], const float target[3], float elapsed)
    {
        ++m_frame;
        PropsUpdate(m_props, eye, target, 1e9f);
        m_models.Truncate(0);
        PropsRender(m_props, true, elapsed, m_frame, &m_models, nullptr);
        m_models.Truncate(0);
        PropsRender(m_props, false, elapsed, m_frame, &m_models, nullptr);
    }
    bool InMain(unsigned index) const
    {
        for (const IProps::Prop* p : m_props->mainList)
            if (p->index == index)
                return true;
        return false;
    }

    PropContext* m_context = nullptr;
    std::u16string m_names;
    CProps* m_props = nullptr;
    uint32_t m_frame = 0;
    TArray<HGrModel> m_models{64};
};

} // namespace

TEST_F(PropsRunTest, ViewDistanceFollowsTheMultiplierUpTo36864)
{
    CProps* plain = PropsCreate(PR_RECT);
    EXPECT_EQ(plain->viewDistance, 21504.0f);
    EXPECT_EQ(plain->queryRange, 14u);
    PropsDestroy(plain);
    PropsSetDistanceScale(2);
    CProps* high = PropsCreate(PR_RECT);
    EXPECT_EQ(high->viewDistance, 36864.0f);
    EXPECT_EQ(high->queryRange, 24u);
    PropsDestroy(high);
    PropsSetDistanceScale(0); // counts as 1
    CProps* again = PropsCreate(PR_RECT);
    EXPECT_EQ(again->viewDistance, 21504.0f);
    PropsDestroy(again);
}

TEST_F(PropsRunTest, NearPropsLoadLazilyAndDrawInBothPassesGlobalPropsAlways)
{
    MapFilePropsDesc desc;
    desc.props = {Prop(0, 0, 0), Prop(1, 30000, 0), Prop(0, -40000, 40000, PROP_FLAG_GLOBAL),
                  Prop(0, 5000, 0)};
    ASSERT_TRUE(Make(desc));
    const float eye[3] = {0, -500, -100}, target[3] = {0, 0, 0};
    PropsUpdate(m_props, eye, target, 1e9f);
    EXPECT_TRUE(InMain(0));
    EXPECT_FALSE(InMain(1)); // beyond 21,504
    EXPECT_TRUE(InMain(2));  // global, far away
    EXPECT_TRUE(InMain(3));
    EXPECT_EQ(m_props->reflectList.size(), m_props->mainList.size());
    for (const auto& p : m_props->propArray)
        EXPECT_FALSE(p->model);

    // The environment's draw distance narrows the query.
    PropsUpdate(m_props, eye, target, 1000);
    EXPECT_TRUE(InMain(0));
    EXPECT_TRUE(InMain(2));
    EXPECT_FALSE(InMain(3));

    Frame(eye, target, 0.1f);
    EXPECT_TRUE(m_props->propArray[0]->model);
    EXPECT_TRUE(m_props->propArray[2]->model);
    EXPECT_FALSE(m_props->propArray[1]->model);
    EXPECT_TRUE(m_props->propArray[3]->model);
    EXPECT_TRUE(ModelIsLoaded(m_props->propArray[0]->model));
    EXPECT_GT(m_models.Count(), 0u);
    EXPECT_EQ(m_props->propArray[0]->renderStamp, m_props->renderStamp);
    EXPECT_EQ(m_props->propArray[0]->lastFrame, m_frame);
    // The bounds are read from the first model loaded, and the prop's
    // partition radius follows them.
    const IProps::PropModelData& data = m_props->m_modelData[m_props->propArray[0]->modelName];
    EXPECT_EQ(data.radius, 60.0f);
    EXPECT_EQ(data.top, 100.0f);
    EXPECT_EQ(data.flags & PROP_MODEL_NO_FADE, 0u);

    // A global prop is drawn wherever the camera goes.
    const float away[3] = {40000, -40000, -100}, awayTarget[3] = {40000, -39000, 0};
    Frame(away, awayTarget, 0.1f);
    EXPECT_TRUE(InMain(2));
    EXPECT_FALSE(InMain(0));
    EXPECT_EQ(m_props->mainList.size(), 1u);
}

TEST_F(PropsRunTest, OcclusionFadeTimings)
{
    MapFilePropsDesc desc;
    desc.props = {Prop(0, 0, 0), Prop(1, 0, 300), Prop(2, 0, 600)};
    ASSERT_TRUE(Make(desc));
    // As a model file with flag 0x40 marks its model data.
    m_props->m_modelData[m_props->propArray[2]->modelName].flags = PROP_MODEL_NO_FADE;
    // The view passes through all three cubes.
    const float eye[3] = {0, -1000, 0}, target[3] = {0, 1000, 0};
    const float dt = 0.05f;
    IProps::Prop& tall = *m_props->propArray[0];
    for (unsigned i = 0; i < 30; ++i) // 1.5 s in front
        Frame(eye, target, dt);
    EXPECT_NEAR(tall.fadeTimer, 0.0f, 1e-4f);
    EXPECT_NEAR(tall.opacity, 1.0f, 0.11f);
    for (unsigned i = 0; i < 8; ++i) // then 0.4 s down to 20 %
        Frame(eye, target, dt);
    EXPECT_NEAR(tall.opacity, 0.2f, 0.11f);
    for (unsigned i = 0; i < 4; ++i)
        Frame(eye, target, dt);
    EXPECT_FLOAT_EQ(tall.opacity, 0.2f);
    // Height 30 never fades; the file's no-fade flag keeps full opacity.
    EXPECT_EQ(m_props->propArray[1]->opacity, 1.0f);
    EXPECT_EQ(m_props->propArray[2]->opacity, 1.0f);
    EXPECT_TRUE(m_props->propArray[2]->model);

    // Clear of the view: 0.5 s waiting, then back at 4 per second.
    const float aside[3] = {5000, -1000, 0}, asideTarget[3] = {5000, 1000, 0};
    for (unsigned i = 0; i < 10; ++i)
        Frame(aside, asideTarget, dt);
    EXPECT_FLOAT_EQ(tall.opacity, 0.2f);
    EXPECT_NEAR(tall.fadeTimer, 0.5f, 1e-4f);
    for (unsigned i = 0; i < 4; ++i)
        Frame(aside, asideTarget, dt);
    EXPECT_NEAR(tall.opacity, 1.0f, 1e-4f);
    EXPECT_EQ(tall.fadeTimer, 1.5f);
}

TEST_F(PropsRunTest, DisabledFadeBringsAFadedPropBack)
{
    MapFilePropsDesc desc;
    desc.props = {Prop(0, 0, 0)};
    ASSERT_TRUE(Make(desc));
    const float eye[3] = {0, -1000, 0}, target[3] = {0, 1000, 0};
    for (unsigned i = 0; i < 20; ++i)
        Frame(eye, target, 0.1f);
    IProps::Prop& prop = *m_props->propArray[0];
    EXPECT_NEAR(prop.opacity, 0.2f, 1e-4f);
    PropsEnableFade(m_props, false);
    for (unsigned i = 0; i < 5; ++i)
        Frame(eye, target, 0.1f);
    EXPECT_NEAR(prop.fadeTimer, 0.5f, 1e-4f);
    EXPECT_NEAR(prop.opacity, 0.2f, 1e-4f);
    for (unsigned i = 0; i < 2; ++i)
        Frame(eye, target, 0.1f);
    EXPECT_NEAR(prop.opacity, 1.0f, 1e-4f);
}

TEST_F(PropsRunTest, AnEyeOnItsTargetOccludesNothingAndLogsOnce)
{
    MapFilePropsDesc desc;
    desc.props = {Prop(0, 0, 0)};
    ASSERT_TRUE(Make(desc));
    const float eye[3] = {0, -100, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float broken[3] = {nan, 0, 0};
    for (unsigned i = 0; i < 40; ++i)
        Frame(eye, i % 2 ? eye : broken, 0.1f);
    EXPECT_EQ(m_props->propArray[0]->opacity, 1.0f);
    EXPECT_EQ(LogCount(u"Props: uVec="), 1u);
}

TEST_F(PropsRunTest, ColourAndCallbackTablesShareEntries)
{
    MapFilePropsDesc desc;
    desc.props = {Prop(0, 0, 0), Prop(0, 500, 0)};
    ASSERT_TRUE(Make(desc));
    const float red[5] = {0.1f, 1, 0, 1, 1}, blue[5] = {0.2f, 1, 0, 1, 1};
    PropsSetColour(m_props, 0, red);
    PropsSetColour(m_props, 0, red);
    PropsSetColour(m_props, 1, red);
    EXPECT_EQ(m_props->colours.size(), 2u);
    EXPECT_EQ(m_props->propArray[0]->colourIndex, 1u);
    EXPECT_EQ(m_props->propArray[1]->colourIndex, 1u);
    PropsSetColour(m_props, 1, blue);
    EXPECT_EQ(m_props->colours.size(), 3u);
    EXPECT_EQ(m_props->propArray[1]->colourIndex, 2u);

    auto callback = [](HGrTexture, uint32_t, bool) {};
    PropsSetTextureCallback(m_props, 0, 9, callback);
    PropsSetTextureCallback(m_props, 1, 9, callback);
    EXPECT_EQ(m_props->callbacks.size(), 2u);
    EXPECT_EQ(m_props->propArray[1]->callbackIndex, 1u);
    PropsSetTextureCallback(m_props, 1, 0, callback);
    EXPECT_EQ(m_props->propArray[1]->callbackIndex, 0u);
    // Set before the model loads, kept through the load; out of range
    // indexes are logged and change nothing.
    const float eye[3] = {0, -500, -100}, target[3] = {0, 0, 0};
    Frame(eye, target, 0.1f);
    EXPECT_TRUE(m_props->propArray[0]->model);
    EXPECT_EQ(m_props->propArray[0]->callbackIndex, 1u);
    PropsSetColour(m_props, 7, red);
    PropsPlaySequence(m_props, 7, 1, 2);
    EXPECT_GE(LogCount(u"names prop 7 of 2"), 2u);
    // The developer modes cycle round and back.
    for (unsigned i = 0; i < PROPS_VIS_MODES; ++i)
        PropsCycleVisMode(m_props);
    EXPECT_EQ(m_props->visMode, 6u);
}

TEST_F(PropsRunTest, QueriesHitTheDrawnPropsCollisionLayers)
{
    MapFilePropsDesc desc;
    MapFileProp above = Prop(0, 0, 0);
    above.position[2] = -200;
    desc.props = {Prop(0, 0, 0), above};
    ASSERT_TRUE(Make(desc));
    const CVec3 down = {0, 0, 1};
    float distance = 1000;
    unsigned index = 9, layer = 9;
    // Nothing drawn yet: no hit, no prop, no layer.
    EXPECT_FALSE(PropsIntersect(m_props, {0, 0, -200}, down, &distance, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 0u);
    float altitude = 5;
    EXPECT_FALSE(PropsQueryAltitude(m_props, 0, 0, {0, 0, 0}, 0, &altitude));
    EXPECT_EQ(altitude, 0.0f);
    EXPECT_FALSE(PropsGetModel(m_props, 0));
    EXPECT_FALSE(PropsGetModelName(m_props, 0));

    const float eye[3] = {2000, 200, -100}, target[3] = {0, 200, 0};
    Frame(eye, target, 0.1f);
    // Scale code 127 gives 0.99609375.
    const float k = PropScaleFromCode(127);
    // Both layers lie on the ray; the first layer in the model's order
    // answers with its own distance.
    distance = 1000;
    ASSERT_TRUE(PropsIntersect(m_props, {0, 0, -200}, down, &distance, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 1u);
    EXPECT_NEAR(distance, 200 - 50 * k, 1e-3f);
    // Two props on one vertical line: the nearer one, whichever comes first
    // in the list.
    distance = 5000;
    ASSERT_TRUE(PropsIntersect(m_props, {0, 0, -500}, down, &distance, &index, &layer));
    EXPECT_EQ(index, 1u);
    EXPECT_NEAR(distance, 300 - 50 * k, 1e-3f);
    distance = 5000;
    ASSERT_TRUE(PropsIntersect(m_props, {0, 0, 500}, {0, 0, -1}, &distance, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_NEAR(distance, 500 + 50 * k, 1e-3f);
    EXPECT_TRUE(PropsQueryAltitude(m_props, 0, 0, {10, 10, 0}, 0, &altitude));
    EXPECT_NEAR(altitude, -50 * k, 1e-3f);
    EXPECT_TRUE(PropsQueryAltitude(m_props, 1, 1, {10, 10, 0}, 0, &altitude));
    EXPECT_NEAR(altitude, -200 - 80 * k, 1e-3f);
    EXPECT_FALSE(PropsQueryAltitude(m_props, 0, 5, {10, 10, 0}, 0, &altitude));
    EXPECT_FALSE(PropsQueryAltitude(m_props, 0, 0, {500, 10, 0}, 0, &altitude));
    EXPECT_FALSE(PropsQueryAltitude(m_props, 12, 0, {10, 10, 0}, 0, &altitude));
    HModel model = PropsGetModel(m_props, 0);
    ASSERT_TRUE(model);
    HandleClose(model);
    EXPECT_EQ(std::u16string(PropsGetModelName(m_props, 0)), Name(PR_TALL));

    // The pick's bounds: the cylinder is z from -100 (top) to 0.
    const CVec3 level = {1, 0, 0};
    distance = 1000;
    EXPECT_TRUE(PropsIntersectBounds(m_props, 0, {-500, 0, -50}, level, &distance));
    EXPECT_NEAR(distance, 500 - 60 * k, 1.5f); // a fast square root
    distance = 1000;
    EXPECT_FALSE(PropsIntersectBounds(m_props, 0, {-500, 0, -150}, level, &distance));
    distance = 0.05f;
    EXPECT_FALSE(PropsIntersectBounds(m_props, 0, {-500, 0, -50}, level, &distance));
    distance = 1000;
    EXPECT_TRUE(PropsIntersectGrModels(m_props, 0, {-500, 0, -10}, level, &distance));
    EXPECT_NEAR(distance, 500 - 60 * k, 1e-2f);
    // Not drawn in the last main pass: no graphics-model hit.
    const float away[3] = {30000, 30000, -100}, awayTarget[3] = {30000, 31000, 0};
    Frame(away, awayTarget, 0.1f);
    distance = 1000;
    EXPECT_FALSE(PropsIntersectGrModels(m_props, 0, {-500, 0, -10}, level, &distance));
    distance = 1000;
    EXPECT_FALSE(PropsIntersect(m_props, {0, 0, -200}, down, &distance, &index, &layer));
}
