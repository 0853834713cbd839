// Animation playback over models written by the project's writer and
// rebuilt from a real archive: key search and quaternion blending (against
// glm), the two-bone arm's pose, cross-fades, blends, loop seams and loop
// wraps, events fired once per crossing, deformers, sequence lookup and
// fallbacks, visibility tracks and texture animations.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/mdlseq.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

std::mutex s_maLogLock;
std::vector<std::u16string> s_maLogLines;

void MdlAnimTestLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_maLogLock);
    s_maLogLines.push_back(text);
}

const float MA_ORIGIN[3] = {0.0f, 0.0f, 0.0f};
const uint32_t MA_ARM_ID = 0x53001;
const uint32_t MA_EVENT_ID = 0x53002;
const uint32_t MA_SELF_ID = 0x53003;
const uint32_t MA_PATHNAME_ID = 0x53004;
const uint32_t MA_BADTRACK_ID = 0x53005;
const uint32_t MA_HAND_KEY = 0xAA01;

// x cos a + y sin a, -x sin a + y cos a: a turn about z as the quaternion
// (0, 0, sin a/2, cos a/2) gives it.
void MaTurn(float a, float* x, float* y)
{
    const float nx = *x * std::cos(a) + *y * std::sin(a);
    const float ny = -*x * std::sin(a) + *y * std::cos(a);
    *x = nx;
    *y = ny;
}

class MdlAnimTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        if (HasFatalFailure())
            return;
        {
            std::lock_guard<std::mutex> hold(s_maLogLock);
            s_maLogLines.clear();
        }
        LogRepeatClear();
        LogAddSink(MdlAnimTestLogSink);

        MwFile arm = MwMakeArm();
        arm.m_eventModels = {Name(MA_EVENT_ID)};
        Put(MA_ARM_ID, arm);
        MwFile event = MwMakeCharacter(1, 1, 2);
        event.m_skeleton.m_value = MA_HAND_KEY;
        Put(MA_EVENT_ID, event);
    }
    void TearDown() override
    {
        MdlSeqDestroyFallbackTable();
        ModelFlushUnused();
        LogRemoveSink(MdlAnimTestLogSink);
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
    HModel Load(uint32_t id)
    {
        HModel model = ModelLoadDefault(Name(id).c_str(), MA_ORIGIN);
        EXPECT_TRUE(ModelIsLoaded(model));
        return model;
    }
    unsigned LogCount(const std::u16string& part)
    {
        std::lock_guard<std::mutex> hold(s_maLogLock);
        unsigned n = 0;
        for (const std::u16string& line : s_maLogLines)
            n += line.find(part) != std::u16string::npos;
        return n;
    }
    static unsigned Linked(CModel* m)
    {
        const MdlAttachSlot& slot = m->m_actionPoints.at(0);
        return slot.m_links ? unsigned(slot.m_links->size()) : 0;
    }
    static uint32_t SeqIndex(HModel model, uint32_t key)
    {
        uint32_t count = 0, start = 0;
        ModelGetSequences(model, key, &count, &start);
        EXPECT_TRUE(count);
        return start;
    }
};

} // namespace

TEST(MdlAnimKeys, SearchInterpolationAndQuaternions)
{
    const int32_t times[] = {100, 200, 400};
    struct
    {
        int32_t t;
        unsigned index;
        float f;
        unsigned step;
    } cases[] = {
        {50, 0, 0.0f, 0},  {100, 0, 0.0f, 0}, {150, 0, 0.5f, 0},  {200, 1, 0.0f, 1},
        {300, 1, 0.5f, 1}, {400, 1, 1.0f, 2}, {9000, 1, 1.0f, 2},
    };
    for (const auto& c : cases) {
        unsigned index = 99;
        EXPECT_FLOAT_EQ(AnimKeyFind(times, 3, c.t, &index), c.f) << c.t;
        EXPECT_EQ(index, c.index) << c.t;
        EXPECT_EQ(AnimKeyFindStep(times, 3, c.t), c.step) << c.t;
    }
    const float values[] = {0, 0, 0, 2, 4, 6, 3, 3, 3};
    float v[3];
    AnimInterpVec3(values, 0, 0.25f, v);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    const uint8_t colours[] = {0, 100, 200, 255, 100, 0, 200, 55};
    uint8_t c[4];
    AnimInterpColor(colours, 0, 0.5f, 0.5f, c);
    EXPECT_EQ(c[0], 50);
    EXPECT_EQ(c[1], 50);
    EXPECT_EQ(c[2], 200);
    EXPECT_EQ(c[3], 77); // trunc(0.5 x 155)

    // Neighbouring keys blend close to a spherical interpolation.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), small(-0.3f, 0.3f), unit(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        const glm::quat a = glm::angleAxis(
            angle(random),
            glm::normalize(glm::vec3(unit(random) + 0.1f, unit(random), unit(random))));
        const glm::quat b = a * glm::angleAxis(small(random), glm::vec3(0, 0, 1));
        const float t = unit(random);
        const glm::quat want = glm::slerp(a, b, t);
        const float qa[4] = {a.x, a.y, a.z, a.w}, qb[4] = {b.x, b.y, b.z, b.w};
        float q[4];
        QuatBlend(qa, qb, t, q);
        const float dot = std::fabs(q[0] * want.x + q[1] * want.y + q[2] * want.z + q[3] * want.w);
        EXPECT_NEAR(dot, 1.0f, 2e-4f) << i;
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 2e-3f);
    }
    // A negative dot product blends the short way: q and -q are one turn.
    const float q1[4] = {0, 0, std::sin(0.2f), std::cos(0.2f)};
    const float q2[4] = {0, 0, -std::sin(0.4f), -std::cos(0.4f)};
    float half[4];
    QuatBlend(q1, q2, 0.5f, half);
    EXPECT_NEAR(half[2] / half[3], std::tan(0.3f), 1e-3f);
    // Half way to the identity (a missing second track) halves the angle.
    const float identity[4] = {0, 0, 0, 1};
    QuatBlend(q1, identity, 0.5f, half);
    EXPECT_NEAR(std::atan2(half[2], half[3]), 0.1f, 2e-3f);
    float rows[3][4];
    QuatBlendToMatrix(q1, q1, 0.0f, rows);
    EXPECT_NEAR(rows[0][0], std::cos(0.4f), 1e-3f);
    EXPECT_NEAR(rows[0][1], std::sin(0.4f), 1e-3f);
    EXPECT_EQ(rows[0][3], 0.0f);
}

TEST_F(MdlAnimTest, TheArmPosesItsBonesHandAndBillboard)
{
    HModel model = Load(MA_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    ASSERT_EQ(m->m_skel->m_anim.m_geoAnims.size(), 3u);
    // A view looking along +x.
    ModelViewSet(-100.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);

    // 0x20 starts on the keys at 1 s: upper arm 1.0, forearm -0.5.
    ModelPlaySequence(model, 0x20, MODEL_SEQFLAG_CUT);
    EXPECT_EQ(ModelAnimate(model, 0.0f), 0.0f);
    EXPECT_TRUE(ModelIsPosed(model));
    ASSERT_EQ(m->m_pose.size(), 3u);
    float x = 10.0f, y = 0.0f;
    MaTurn(-0.5f, &x, &y);
    x += 10.0f;
    MaTurn(1.0f, &x, &y);
    const MdlAttachSlot& hand = m->m_actionPoints[0];
    EXPECT_NEAR(hand.m_position[0], x, 2e-3f);
    EXPECT_NEAR(hand.m_position[1], y, 2e-3f);
    // Angle codes are 1/65536 of a turn: the flat arm leaves its plane by
    // a hair.
    EXPECT_NEAR(hand.m_position[2], 0.0f, 3e-3f);
    TArray<float> positions;
    ModelGetKeyedTransforms(model, MA_HAND_KEY, &positions, nullptr);
    ASSERT_EQ(positions.Count(), 3u);
    EXPECT_NEAR(positions[0], x, 2e-3f);

    // The marker's rotation is the view's billboard rotation.
    const MdlModelView* view = ModelViewGetTop();
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(m->m_pose[2].m[r][c], view->m_full[r][c], 2e-2f) << r << c;

    // Position and orientation move the whole pose; equal poses sum equal.
    const uint32_t atOrigin = ModelGetPoseChecksum(model);
    HModel twin = Load(MA_ARM_ID);
    ModelPlaySequence(twin, 0x20, MODEL_SEQFLAG_CUT);
    ModelAnimate(twin, 0.0f);
    EXPECT_EQ(ModelGetPoseChecksum(twin), atOrigin);
    CModel* t = ModelResolve(twin, "twin");
    t->m_position[0] = 100.0f;
    ModelAnimate(twin, 0.0f);
    EXPECT_NE(ModelGetPoseChecksum(twin), atOrigin);
    EXPECT_NEAR(t->m_actionPoints[0].m_position[0], x + 100.0f, 2e-3f);
    HandleClose(twin);

    // Half a second later (keys at 1 s and 2 s) the pose has moved on.
    ModelAnimate(model, 0.5f);
    EXPECT_NE(ModelGetPoseChecksum(model), atOrigin);
    HandleClose(model);
}

TEST_F(MdlAnimTest, CrossFadesKeepTheirSourceAndExplicitBlendsRamp)
{
    HModel model = Load(MA_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.1f);
    const MdlSequence* first = m->m_slotA.m_sequence;

    // A new sequence fades the old one out over 0.2 s.
    ModelPlaySequence(model, 0x30, 0);
    EXPECT_EQ(m->m_slotB.m_sequence, first);
    EXPECT_NEAR(ModelAnimate(model, 0.05f), 0.75f, 1e-4f);
    // A second start while the fade is still above half keeps its source.
    ModelPlaySequence(model, 0x20, 0);
    EXPECT_EQ(m->m_slotB.m_sequence, first);
    EXPECT_EQ(m->m_slotA.m_sequence->m_id, 0x20u);
    EXPECT_NEAR(ModelAnimate(model, 0.05f), 0.5f, 1e-4f);
    EXPECT_NEAR(ModelAnimate(model, 0.05f), 0.25f, 1e-4f);
    EXPECT_EQ(ModelAnimate(model, 0.05f), 0.0f);

    // Keep: the same sequence goes on; without it it restarts, fading from
    // itself.
    const int32_t time = m->m_slotA.m_time;
    ModelPlaySequence(model, 0x20, MODEL_SEQFLAG_KEEP);
    EXPECT_EQ(m->m_slotA.m_time, time);
    ModelPlaySequence(model, 0x20, 0);
    EXPECT_EQ(m->m_slotA.m_time, m->m_slotA.m_sequence->m_start);
    EXPECT_EQ(m->m_slotB.m_sequence, m->m_slotA.m_sequence);
    EXPECT_EQ(m->m_slotB.m_time, time);

    // An explicit blend: 0.5 s at 0.8 with 0.1 s ramps.
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    ModelBlendSequence(model, SeqIndex(model, 0x30), 0.1f, 0.5f, 0.1f, 0.1f, 0.8f);
    EXPECT_EQ(m->m_slotB.m_time, 210000);
    EXPECT_NEAR(ModelAnimate(model, 0.05f), 0.4f, 1e-4f);
    EXPECT_NEAR(ModelAnimate(model, 0.2f), 0.8f, 1e-4f);
    // A second blend while one runs is ignored.
    ModelBlendSequence(model, SeqIndex(model, 0x20), 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(m->m_slotB.m_sequence->m_id, 0x30u);
    EXPECT_NEAR(ModelAnimate(model, 0.2f), 0.4f, 1e-4f);
    EXPECT_EQ(ModelAnimate(model, 0.1f), 0.0f);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_BLENDING);
    HandleClose(model);
}

TEST_F(MdlAnimTest, LoopsWrapOnTheirEndAndFireEventsOncePerPass)
{
    HModel model = Load(MA_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.0f);
    EXPECT_EQ(Linked(m), 0u);
    // Steps of 0.05 s land exactly on the end (1 s): the loop goes back to
    // its start at 0.3 s, not to the end again.
    for (int i = 0; i < 20; ++i)
        ModelAnimate(model, 0.05f);
    EXPECT_EQ(m->m_slotA.m_time, 30000);
    EXPECT_EQ(Linked(m), 2u);          // events at 0.5 s and 0.8 s
    EXPECT_EQ(m->m_sounds.size(), 1u); // the sound at 0.1 s lies before the loop
    // Two more passes with uneven steps, then two with even ones: two
    // events a pass (0.013 s is 1,299 units).
    for (int i = 0; i < 108; ++i)
        ModelAnimate(model, 0.013f);
    EXPECT_EQ(Linked(m), 6u);
    for (int i = 0; i < 20; ++i)
        ModelAnimate(model, 0.07f);
    EXPECT_EQ(Linked(m), 10u);
    EXPECT_EQ(m->m_sounds.size(), 1u);
    // Event children are linked as transient, played once.
    CModel* child = m->m_actionPoints[0].m_links->front();
    EXPECT_TRUE(child->m_flags & MODEL_FLAG_TRANSIENT);
    EXPECT_EQ(child->m_parent, m);

    // Play once stops exactly on the end and then reports no movement.
    ModelPlaySequence(model, 0x40, MODEL_SEQFLAG_CUT | MODEL_SEQFLAG_ONCE);
    ModelAnimate(model, 0.5f);
    EXPECT_EQ(m->m_slotA.m_time, 260000);
    m->m_flags &= ~MODEL_FLAG_DIRTY;
    ModelAnimate(model, 0.1f);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_DIRTY);
    HandleClose(model);
}

TEST_F(MdlAnimTest, LoopSeamsBlendBothEndsOfLongLoopsOnly)
{
    HModel model = Load(MA_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    // 0x30 lasts 0.5 s and loops whole; start it without cut, let the
    // cross-fade finish, then walk up to its end.
    ModelPlaySequence(model, 0x30, 0);
    ModelAnimate(model, 0.3f);
    EXPECT_EQ(ModelAnimate(model, 0.1f), 0.0f);           // at 0.4 s: no seam yet
    EXPECT_NEAR(ModelAnimate(model, 0.06f), 0.3f, 1e-4f); // 0.04 s before the end
    EXPECT_EQ(m->m_slotB.m_time, 200000);
    EXPECT_NEAR(ModelAnimate(model, 0.06f), 0.4f, 1e-4f); // 0.02 s after the start
    EXPECT_EQ(m->m_slotB.m_time, 250000);
    // Loops of 0.1 s get no seam.
    ModelPlaySequence(model, 0x40, 0);
    ModelAnimate(model, 0.25f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ModelAnimate(model, 0.03f), 0.0f);
    HandleClose(model);
}

TEST_F(MdlAnimTest, DeformersMoveTheirBonesOnly)
{
    HModel model = Load(MA_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.0f);
    const GrMatrix upper = m->m_pose[0];

    // The forearm takes half of 0x20's start (-0.5) over 0x10's start (0).
    ModelPlayDeformer(model, 0x20, 0.5f, MODEL_SEQFLAG_HOLD);
    ASSERT_EQ(m->m_deformers.size(), 1u);
    EXPECT_EQ(m->m_deformers[0].m_geoAnim, 1u);
    ModelAnimate(model, 0.0f);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_EQ(m->m_pose[0].m[r][c], upper.m[r][c]);
    EXPECT_NEAR(std::atan2(m->m_pose[1].m[0][1], m->m_pose[1].m[0][0]), -0.25f, 2e-3f);

    // Phase: clamped to the sequence; a restart without keep resets the
    // time and keeps the weight.
    ModelSetDeformerPhase(model, 0x20, 1.5f);
    EXPECT_EQ(m->m_deformers[0].m_time, 200000);
    ModelSetDeformerPhase(model, 0x20, -1.0f);
    EXPECT_EQ(m->m_deformers[0].m_time, 100000);
    ModelSetDeformerPhase(model, 0x20, 0.5f);
    ModelPlayDeformer(model, 0x20, 0.9f, 0);
    ASSERT_EQ(m->m_deformers.size(), 1u);
    EXPECT_EQ(m->m_deformers[0].m_time, 100000);
    EXPECT_EQ(m->m_deformers[0].m_weight, 0.5f);

    // The next variant stands in for a missing one; entries stay sorted.
    uint32_t start = 0, count = 0;
    MdlSeqFindSequences(m, 0x30, &start, &count);
    MdlSeqStartDeformers(m, &m->m_skel->m_sequences[start], 0, 2.0f, MODEL_SEQFLAG_ONCE);
    ASSERT_EQ(m->m_deformers.size(), 3u);
    EXPECT_EQ(m->m_deformers[0].m_geoAnim, 0u);
    EXPECT_EQ(m->m_deformers[0].m_weight, 1.0f);
    EXPECT_EQ(m->m_deformers[1].m_geoAnim, 1u);
    EXPECT_EQ(m->m_deformers[2].m_geoAnim, 1u);
    // Played once, they go when their sequence ends (0.5 s).
    ModelAnimate(model, 0.6f);
    ModelAnimate(model, 0.01f);
    ASSERT_EQ(m->m_deformers.size(), 1u);
    EXPECT_EQ(m->m_deformers[0].m_sequence->m_id, 0x20u);

    ModelStopDeformer(model, 0x30); // nothing of it left
    ModelStopDeformer(model, 0x20);
    EXPECT_TRUE(m->m_deformers.empty());
    ModelPlayDeformer(model, 0x10, 1.0f, 0);
    EXPECT_EQ(LogCount(u"has no deformers for sequence 0x10:0"), 1u);
    ModelPlayDeformer(model, 0x77, 1.0f, 0);
    EXPECT_EQ(LogCount(u"has no deformers for sequence 0x77"), 1u);
    EXPECT_TRUE(m->m_deformers.empty());
    HandleClose(model);
}

TEST_F(MdlAnimTest, LookupFallbacksQueriesAndFollowingChildren)
{
    HModel model = Load(MA_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    uint32_t start = 0, count = 0;
    ModelGetSequences(model, 0x40, &count, &start);
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(count, 3u);
    ModelGetSequences(model, 0x35, &count, &start);
    EXPECT_EQ(count, 0u);
    TArray<uint32_t> keys;
    ModelListSequenceKeys(model, &keys);
    ASSERT_EQ(keys.Count(), 6u);
    EXPECT_EQ(keys[5], 0x40u);
    ModelSequenceInfo info;
    ModelQuerySequence(model, 2, &info);
    EXPECT_EQ(info.key, 0x30u);
    EXPECT_NEAR(info.seconds, 0.5f, 1e-6f);
    EXPECT_EQ(info.value, 3.0f);
    ModelQuerySequence(model, 40, &info);
    EXPECT_EQ(info.key, 0x10u);
    EXPECT_EQ(LogCount(u"Attempt to query invalid sequence 40"), 1u);
    uint32_t times = 7;
    EXPECT_EQ(ModelGetSequenceList(model, 40, &times), nullptr);
    EXPECT_EQ(times, 0u);

    // One fallback step, never two; otherwise the first sequence.
    const uint32_t pairs[][2] = {{0x99, 0x20}, {0x98, 0x97}, {0x96, 0x99}};
    ModelSetSequenceFallbacks(3, pairs);
    struct
    {
        uint32_t key, plays;
    } cases[] = {{0x30, 0x30}, {0x99, 0x20}, {0x98, 0x10}, {0x96, 0x10}, {0x12345, 0x10}};
    for (const auto& c : cases) {
        ModelPlaySequence(model, 0x30, MODEL_SEQFLAG_CUT);
        ModelPlaySequence(model, c.key, MODEL_SEQFLAG_CUT);
        EXPECT_EQ(m->m_slotA.m_sequence->m_id, c.plays) << c.key;
    }

    // A linked child starts the parent's sequence and follows its changes,
    // through the same lookup.
    HModel child = Load(MA_ARM_ID);
    CModel* c = ModelResolve(child, "child");
    ModelPlaySequence(model, 0x20, MODEL_SEQFLAG_CUT);
    ModelLink(model, MA_HAND_KEY, child, 0);
    EXPECT_EQ(c->m_slotA.m_sequence->m_id, 0x20u);
    EXPECT_EQ(c->m_slotA.m_flags, MODEL_SEQFLAG_CUT);
    ModelPlaySequence(model, 0x99, 0);
    EXPECT_EQ(c->m_slotA.m_sequence->m_id, 0x20u);
    ModelPlaySequence(model, 0x30, 0);
    EXPECT_EQ(c->m_slotA.m_sequence->m_id, 0x30u);
    EXPECT_EQ(c->m_slotA.m_flags, MODEL_SEQFLAG_CUT); // the child's own flags
    ModelUnlink(model, MA_HAND_KEY, child);
    ModelPlaySequence(model, 0x40, 0);
    EXPECT_EQ(c->m_slotA.m_sequence->m_id, 0x30u);
    HandleClose(child);
    HandleClose(model);
}

TEST_F(MdlAnimTest, VisibilityTracksSwitchTheirActions)
{
    HModel model = Load(MA_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    // Track 0 (keys at 0.2 s and 0.6 s, initially off) is off before 0.6 s
    // and on from there; track 1 (keys at 0 and 1.5 s, initially on) is on
    // until 1.5 s.
    ModelAnimate(model, 0.0f);
    EXPECT_EQ(m->m_visibilityBits & 3u, 2u);
    EXPECT_EQ(m->m_actionPoints[0].m_visible, 0u);
    ModelAnimate(model, 0.59f);
    EXPECT_EQ(m->m_visibilityBits & 3u, 2u);
    ModelAnimate(model, 0.02f); // 0.01 s truncates to 999 units
    EXPECT_EQ(m->m_visibilityBits & 3u, 3u);
    EXPECT_EQ(m->m_actionPoints[0].m_visible, 1u);
    ModelPlaySequence(model, 0x20, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.5f);
    EXPECT_EQ(m->m_visibilityBits & 3u, 1u);
    HandleClose(model);
}

TEST_F(MdlAnimTest, TextureTracksBlendWithTheSecondSlot)
{
    HModel model = Load(MA_ARM_ID);
    CModel* m = ModelResolve(model, "model");
    ASSERT_EQ(m->m_skel->m_anim.m_texAnims.size(), 1u);
    // The track moves x from 0 to 1 over the first second.
    m->m_slotA = {MODEL_SEQFLAG_CUT, 0, &m->m_skel->m_sequences[0]};
    m->m_slotB = {0, 100000, &m->m_skel->m_sequences[0]};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    ModelAnimatePose(m, 0.7f);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    ASSERT_EQ(m->m_texPose.size(), 1u);
    EXPECT_NEAR(m->m_texPose[0].m[0][3], 0.7f - 0.5f, 1e-5f);
    EXPECT_NEAR(m->m_texPose[0].m[1][3], -0.5f, 1e-5f);
    // A clock-driven track reads the model clock and ignores the blend.
    const_cast<MdlTexAnim&>(m->m_skel->m_anim.m_texAnims[0]).m_flags |= MDL_TEXANIM_CLOCK;
    ModelClockAdvance(125000 - ModelClockGet() % 100000);
    GrTransformPush(GR_TRANSFORM_WORLD);
    ModelAnimatePose(m, 0.7f);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_NEAR(m->m_texPose[0].m[0][3], 0.25f - 0.5f, 1e-5f);
    const_cast<MdlTexAnim&>(m->m_skel->m_anim.m_texAnims[0]).m_flags &= ~MDL_TEXANIM_CLOCK;
    HandleClose(model);
}

TEST_F(MdlAnimTest, EventModelsMustBeArchiveFilesOutsideTheirOwnAncestry)
{
    // A model whose event attaches itself, and one naming a path.
    MwFile self = MwMakeArm();
    self.m_eventModels = {Name(MA_SELF_ID)};
    self.m_skeleton.m_value = MA_HAND_KEY;
    Put(MA_SELF_ID, self);
    MwFile path = MwMakeArm();
    path.m_eventModels = {u"effects/spark.mdl"};
    Put(MA_PATHNAME_ID, path);

    HModel model = Load(MA_SELF_ID);
    CModel* m = ModelResolve(model, "model");
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.9f);
    EXPECT_EQ(Linked(m), 0u);
    EXPECT_EQ(LogCount(u"is among its own parents"), 2u);
    HandleClose(model);

    model = Load(MA_PATHNAME_ID);
    m = ModelResolve(model, "model");
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.9f);
    EXPECT_EQ(Linked(m), 0u);
    EXPECT_EQ(LogCount(u"event model 0 refused"), 2u);
    HandleClose(model);

    // The key at 0x7fffffff never fires during playback.
    model = Load(MA_ARM_ID);
    m = ModelResolve(model, "model");
    ModelPlaySequence(model, 0x40, MODEL_SEQFLAG_CUT);
    for (int i = 0; i < 50; ++i)
        ModelAnimate(model, 0.37f);
    EXPECT_EQ(Linked(m), 0u);
    HandleClose(model);
}

TEST_F(MdlAnimTest, SoundEventNamesOfAPathModelLieInItsFolder)
{
    // What the skeleton's sound names become for its events: a relative
    // name of a model named by a path joins the model's folder; file ids,
    // rooted names and those of an archive model stay as they are.
    const std::u16string fileId = Name(0x56789);
    const std::vector<std::u16string> names = {u"step.wav", u"\\abs\\bell.wav", u"/abs/horn.wav",
                                               u"c:gong.wav", fileId, u""};
    MwFile arm = MwMakeArm();
    arm.m_sounds = names;
    Put(MA_PATHNAME_ID, arm);

    HModel model = Load(MA_PATHNAME_ID);
    EXPECT_EQ(ModelResolve(model, "model")->m_skel->m_soundEventPaths, names);
    HandleClose(model);

    HFile runtime = MdlOpenRuntimeStream(Name(MA_PATHNAME_ID).c_str(), 0);
    ASSERT_TRUE(runtime);
    uint32_t bytes = 0;
    const void* data = FileReadAll(runtime, &bytes);
    m_dir.MakeDir("creature");
    FILE* out = fopen(m_dir.Posix("creature/arm.mdl").c_str(), "wb");
    ASSERT_TRUE(out);
    fwrite(data, 1, bytes, out);
    fclose(out);
    FileRelease(runtime, data);
    HandleClose(runtime);

    const std::u16string path = m_dir.Path(u"creature\\arm.mdl");
    model = ModelLoadDefault(path.c_str(), MA_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    std::vector<std::u16string> expected = names;
    expected[0] = m_dir.Path(u"creature\\step.wav");
    EXPECT_EQ(ModelResolve(model, "model")->m_skel->m_soundEventPaths, expected);
    // The event at 0.1 s plays from the joined name.
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.0f);
    ModelAnimate(model, 0.2f);
    EXPECT_EQ(ModelResolve(model, "model")->m_sounds.size(), 1u);
    HandleClose(model);
}

TEST_F(MdlAnimTest, BrokenTracksAndHierarchiesNeverAssert)
{
    // A one-key translation and a rotation with equal times play as tracks
    // without keys; a pop past the pass's own levels refuses the bones.
    ModelViewSet(0.0f, -100.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    MwFile bad = MwMakeArm();
    bad.m_skeleton.m_geoAnims[0].m_transTimes = {0};
    bad.m_skeleton.m_geoAnims[0].m_translations = {5, 5, 5};
    bad.m_skeleton.m_geoAnims[1].m_rotTimes = {100, 100};
    bad.m_skeleton.m_geoAnims[1].m_rotations.resize(2);
    // Scales of zero and below are taken as they are.
    bad.m_skeleton.m_geoAnims[2].m_scaleTimes = {0, 100000};
    bad.m_skeleton.m_geoAnims[2].m_scales = {0, 0, 0, -1, 1, 1};
    Put(MA_BADTRACK_ID, bad);
    HModel model = Load(MA_BADTRACK_ID);
    CModel* m = ModelResolve(model, "model");
    EXPECT_EQ(LogCount(u"2 tracks with one key or times that do not increase"), 1u);
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.0f);
    EXPECT_EQ(m->m_pose[0].m[0][3], 0.0f);
    // The forearm is its pivot alone, turned with the upper arm at 0.
    EXPECT_NEAR(m->m_actionPoints[0].m_position[0], 20.0f, 1e-3f);
    EXPECT_EQ(m->m_pose[2].m[0][0], 0.0f);
    ModelAnimate(model, 0.5f);
    // Scale (-0.5, 0.5, 0.5) after the billboard turn (-1, -1, 1 on the
    // diagonal for a view along +y).
    EXPECT_NEAR(m->m_pose[2].m[0][0], 0.5f, 0.02f);
    EXPECT_NEAR(m->m_pose[2].m[1][1], -0.5f, 0.02f);
    EXPECT_NEAR(m->m_pose[2].m[2][2], 0.5f, 0.02f);
    HandleClose(model);

    MwFile deep = MwMakeArm();
    deep.m_skeleton.m_geoAnims[1].m_flags |= 5;
    Put(MA_BADTRACK_ID + 1, deep);
    model = Load(MA_BADTRACK_ID + 1);
    m = ModelResolve(model, "model");
    EXPECT_EQ(LogCount(u"bone hierarchy refused"), 1u);
    ModelAnimate(model, 0.1f);
    EXPECT_TRUE(m->m_pose.empty());
    HandleClose(model);
}

TEST_F(MdlAnimTest, MutatedRuntimeFilesPlayWithoutFault)
{
    // The arm's runtime stream, damaged at random and loaded as it is.
    HModel model = Load(MA_ARM_ID);
    HandleClose(model);
    unsigned error = 0;
    HFile in = FileOpenStream(m_archive, MA_ARM_ID, MDL_STREAM_RUNTIME, FILE_OPEN_READ, &error);
    ASSERT_TRUE(in);
    uint32_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(in, &size));
    const MwBytes original(data, data + size);
    FileRelease(in, data);
    HandleClose(in);
    std::mt19937 random(40);
    unsigned played = 0;
    for (unsigned round = 0; round < 200; ++round) {
        MwBytes bytes = original;
        const unsigned flips = 1 + random() % 6;
        for (unsigned i = 0; i < flips; ++i) {
            const size_t at = 5 + random() % (bytes.size() - 5);
            bytes[at] ^= uint8_t(1u << (random() % 8));
        }
        const uint32_t id = 0x55000 + round;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_RUNTIME, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
        HModel damaged = ModelLoadDefault(Name(id).c_str(), MA_ORIGIN);
        played += ModelIsLoaded(damaged);
        for (const uint32_t key : {0x10u, 0x20u, 0x30u, 0x40u}) {
            ModelPlaySequence(damaged, key, 0);
            ModelPlayDeformer(damaged, key, 0.5f, 0);
            for (int step = 0; step < 6; ++step)
                ModelAnimate(damaged, 0.11f);
        }
        HandleClose(damaged);
        ModelFlushUnused();
    }
    // Most damage lands in values the loader cannot tell from good ones.
    EXPECT_GT(played, 100u);
}
