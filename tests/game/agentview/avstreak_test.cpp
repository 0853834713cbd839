// Streaks on a model of the model writer with its two streak points: what
// creates nothing, how many segments each step builds, the reuse of faded
// segments, the edges of a step of several segments, and the end when the
// model loses its points.
#include "engine/model/mdlint.h"
#include "game/agentview/avstreak.h"
#include "game/const/constmisc.h"
#include "tests/game/agentview/avtest.h"
#include "tests/game/agentview/avdevice.h"
#include "tests/support/model/mdlplaceholder.h"

#include <cmath>
#include <memory>
#include <cstring>
#include <vector>

namespace {

const uint32_t STREAK_MODEL_ID = 0x3A100;
const uint32_t BARE_MODEL_ID = 0x3A101;
// Class 1: 128 segments fading in 0.1 s to alpha 32; class 9 fades in 1.5 s.
const uint32_t QUICK_CLASS = 1;
const uint32_t SLOW_CLASS = 9;

class AvStreakTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        m_device = std::make_unique<AvTestDevice>();
        SetRect(-3000, -3000, 3000, 3000);
        Start();
        MwFile file = MwMakeCharacter(1, 1, 1);
        MwMakeStill(&file.m_skeleton);
        MwSetSequences(&file.m_skeleton, {{0x5EC0, 1.0f, {}}});
        MdlStoreModel(m_archive, BARE_MODEL_ID, file);
        const float a[3] = {0, 0, -10}, b[3] = {0, 0, -60};
        MwAddActionPoint(&file.m_skeleton, STREAK_POINT_KEY, a, 0);
        MwAddActionPoint(&file.m_skeleton, STREAK_POINT_KEY, b, 0);
        file.m_skeleton.m_geoAnims[0].m_flags |= 2u << 8; // the bone places both points
        m_model = MdlStoreAndLoad(m_archive, STREAK_MODEL_ID, file);
        ModelViewSet(-1000, 0, 0, 1, 0, 0);
        ModelPlaySequence(m_model, 0x5EC0, MODEL_SEQFLAG_CUT);
        Move(0);
    }
    void TearDown() override
    {
        AvStreakShutdown();
        HandleClose(m_model);
        AvShutdown();
        m_started = false;
        m_device.reset();
        AvTest::TearDown();
    }
    // Moves the model along x and poses it there.
    void Move(float x)
    {
        const float at[3] = {x, 0, 0}, forward[3] = {1, 0, 0};
        ModelSetPosition(m_model, at, forward);
        ModelAnimate(m_model, 0);
    }
    std::vector<float> Points() const
    {
        std::vector<float> p(6);
        EXPECT_TRUE(ModelGetActionPoints(m_model, STREAK_POINT_KEY, 2, p.data()));
        return p;
    }
    static AvStreakState State(unsigned index = 0)
    {
        AvStreakState state = {};
        EXPECT_TRUE(AvStreakGetState(index, &state));
        return state;
    }
    static std::vector<AvStreakVertex> Vertices()
    {
        TArray<AvStreakVertex> v;
        AvStreakGetVertices(0, &v);
        return std::vector<AvStreakVertex>(v.Ptr(), v.Ptr() + v.Count());
    }
    bool Step(float seconds)
    {
        TArray<HGrModel> models;
        const bool drawn = AvStreakUpdateAll(seconds, &models);
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        return drawn;
    }

    HModel m_model = nullptr;
    std::unique_ptr<AvTestDevice> m_device;
};

TEST_F(AvStreakTest, RefusalsCreateNothing)
{
    const float bare[3] = {0, 0, 0};
    HModel bareModel = ModelLoadDefault(MapTest::Name(BARE_MODEL_ID).c_str(), bare);
    struct Case
    {
        HModel model;
        float seconds;
        bool logged;
    } cases[] = {{nullptr, 1.0f, false},   {m_model, 0.0f, false}, {m_model, -1.0f, false},
                 {bareModel, 1.0f, false}, {m_model, 60.0f, true}, {m_model, NAN, false},
                 {m_model, INFINITY, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(AvStreakCreate(QUICK_CLASS, c.model, c.seconds, 0), nullptr) << c.seconds;
        EXPECT_EQ(AvStreakCount(), 0u);
    }
    EXPECT_EQ(LogCount(u"Streak of"), 2u);
    // Row 0 means no streak.
    EXPECT_EQ(AvStreakCreate(0, m_model, 1.0f, 0), nullptr);
    HandleClose(bareModel);
    // Just under the limit is a streak.
    EXPECT_EQ(AvStreakCreate(QUICK_CLASS, m_model, 59.9f, STREAK_FLAG_NO_HANDLE), nullptr);
    EXPECT_EQ(AvStreakCount(), 1u);
}

// Segments come at the class's count over the duration; faded ones are
// taken again before the vertex set grows; the streak ends once all faded.
TEST_F(AvStreakTest, SegmentCountsAndReuse)
{
    HStreak streak = AvStreakCreate(QUICK_CLASS, m_model, 1.0f, 0);
    ASSERT_NE(streak, nullptr);
    EXPECT_TRUE(Step(0.1f));
    AvStreakState state = {};
    ASSERT_TRUE(AvStreakGetState(streak, &state));
    EXPECT_EQ(state.created, 12u); // floor(0.1 x 128)
    EXPECT_EQ(state.allocated, 12u);
    float x = 0;
    unsigned most = 0;
    for (int i = 0; i < 50; ++i) {
        Move(x += 5);
        Step(0.02f);
        ASSERT_TRUE(AvStreakGetState(streak, &state));
        most = std::max(most, state.allocated);
    }
    EXPECT_EQ(state.created, 128u);
    // Class 1 fades in 0.1 s: faded segments are taken again, so the set
    // holds little more than 0.2 s of them.
    EXPECT_GT(most, 12u);
    EXPECT_LT(most, 40u);
    // Nothing more is built; the last segments fade and the streak ends,
    // though the handle keeps its record.
    for (int i = 0; i < 20 && AvStreakCount(); ++i)
        Step(0.02f);
    EXPECT_EQ(AvStreakCount(), 0u);
    ASSERT_TRUE(AvStreakGetState(streak, &state));
    EXPECT_EQ(state.created, 128u);
    HandleClose(streak);
}

// One step of several segments: the last one ends exactly on the current
// points; the others lie on the curve through the last three edges.
TEST_F(AvStreakTest, EdgesOfOneStep)
{
    const uint32_t segments = ConstStreakGetClass(SLOW_CLASS)->segments;
    const float seconds = float(segments) / 100.0f; // 100 segments a second
    AvStreakCreate(SLOW_CLASS, m_model, seconds, STREAK_FLAG_NO_HANDLE);
    const std::vector<float> first = Points();
    Move(10);
    Step(0.0101f); // one segment
    const std::vector<float> second = Points();
    Move(40);
    Step(0.04f); // four more
    const std::vector<float> now = Points();
    const AvStreakState state = State();
    ASSERT_EQ(state.created, 5u);
    ASSERT_EQ(state.allocated, 5u);
    const std::vector<AvStreakVertex> v = Vertices();
    const AvStreakVertex* last = &v[size_t(state.latest) * STREAK_SEGMENT_VERTICES];
    EXPECT_EQ(0, std::memcmp(last[4].pos, &now[0], 12)); // new A
    EXPECT_EQ(0, std::memcmp(last[5].pos, &now[3], 12)); // new B
    EXPECT_EQ(last[4].colour[3], ConstStreakGetClass(SLOW_CLASS)->alpha);
    // The second segment of the step: f = 2/4 between (first, second, now).
    const AvStreakVertex* mid = &v[2 * STREAK_SEGMENT_VERTICES];
    const float f = 0.5f, c = -0.25f * f * f * f + 0.75f * f * f;
    const float w0 = c - 0.5f * f, w1 = 1 - 2 * c, w2 = c + 0.5f * f;
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(mid[4].pos[i], w0 * first[i] + w1 * second[i] + w2 * now[i], 1e-3f);
    // Segments join: each starts on the previous one's new edge, with u
    // stepping by 0.1.
    for (unsigned s = 1; s < 5; ++s) {
        const AvStreakVertex* a = &v[(s - 1) * STREAK_SEGMENT_VERTICES];
        const AvStreakVertex* b = &v[s * STREAK_SEGMENT_VERTICES];
        EXPECT_EQ(0, std::memcmp(b[1].pos, a[4].pos, 12));
        EXPECT_EQ(0, std::memcmp(b[0].pos, a[5].pos, 12));
        EXPECT_NEAR(b[2].u - a[2].u, 0.1f, 1e-5f);
    }
}

// Without its points the streak ends at the next segment due, though
// earlier segments still show.
TEST_F(AvStreakTest, EndsWhenTheModelLosesItsPoints)
{
    AvStreakCreate(SLOW_CLASS, m_model, 1.0f, STREAK_FLAG_NO_HANDLE);
    Step(0.1f);
    ASSERT_GT(State().created, 0u);
    ModelResolve(m_model, "model")->m_actionPoints.clear();
    EXPECT_TRUE(Step(0.001f)); // no segment due: it still shows
    EXPECT_EQ(AvStreakCount(), 1u);
    EXPECT_FALSE(Step(0.05f));
    EXPECT_EQ(AvStreakCount(), 0u);
}

} // namespace
