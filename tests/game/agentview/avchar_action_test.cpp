// The character view's action queue and animation timing, on models of the
// model writer whose sequences carry the hit, release and second-hit
// events: attack scheduling, parking and release of impacts, deferred
// callbacks, movement animations, staggers, death and the server values
// that are dropped.
#include "engine/model/mdlint.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avghost.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinematicclireset.h"
#include "game/const/constint.h"
#include "game/const/constskill.h"
#include "tests/game/agentview/avtest.h"
#include "tests/support/model/mdlplaceholder.h"

#include <cmath>
#include <map>
#include <vector>

namespace {

const uint32_t SEQ_ATTACK = 0x337C96C1; // animations 41 and 44
const uint32_t SEQ_NEXT_ATTACK = 0x3001DCFE;
const uint32_t SEQ_WIND_UP = 0x3712868A; // 35 (and the combat idle 3)
const uint32_t SEQ_IDLE = 0x33E46F23;
const uint32_t SEQ_STAGGER = 0x338019B5;     // 56
const uint32_t SEQ_STAGGER_END = 0x33D7112B; // 58
const uint32_t SEQ_DEATH = 0x30213BC4;       // 61 and 62
const uint32_t SEQ_RISE = 0x300F0B66;        // 34's alternate

uint32_t Code(uint32_t base)
{
    return SeqCodeAppend(base, 'u');
}

class AvActChar : public AvChar
{
  public:
    AvActChar(uint32_t agent, uint32_t relation) : AvChar(agent, 0, relation, 0) {}
    ~AvActChar() override
    {
        if (m_animSet)
            AnimSetRelease(m_animSet);
        m_animSet = nullptr;
    }
    void GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second) override
    {
        *plate = {u"Tester", 0, 0xFFFFFFFF, 0xC0FFFFFF, 0};
        if (second)
            *second = {};
    }
};

struct Due
{
    uint32_t type;
    float seconds;
};

uint32_t s_callbacks = 0;
void CountCallback(void* param)
{
    s_callbacks = s_callbacks * 10 + uint32_t(reinterpret_cast<uintptr_t>(param));
}

class AvCharActionTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        SetRect(-3000, -3000, 3000, 3000);
        Start();
        s_callbacks = 0;
        m_a = Make(1, 0);
        m_b = Make(2, 100);
    }
    void TearDown() override
    {
        for (AvActChar* view : {m_a, m_b}) {
            view->FlushActions();
            ManagerRemoveAgent(view);
        }
        AvCharActionShutdown();
        for (HModel model : m_models)
            HandleClose(model);
        AvTest::TearDown(); // (the context frees the generator)
    }
    AvActChar* Make(uint32_t agent, float x)
    {
        MakeAgent(agent, x, 0);
        auto* view = new AvActChar(agent, 3);
        ManagerAddAgent(view);
        return view;
    }
    // A model with the sequences; the view shows it.
    void Give(AvActChar* view, uint32_t fileId, const std::vector<MwSequenceDesc>& sequences)
    {
        MwFile file = MwMakeCharacter(1, 1, 1);
        MwMakeStill(&file.m_skeleton);
        MwSetSequences(&file.m_skeleton, sequences);
        HModel model = MdlStoreAndLoad(m_archive, fileId, file);
        m_models.push_back(model);
        view->SetModel(model);
        if (view->m_animSet)
            AnimSetRelease(view->m_animSet);
        view->m_animSet = AnimSetGet(model, false);
    }
    // One frame of the queue: the triggers due, then each view's queue and
    // the sequences started in it.
    void Frame(float seconds)
    {
        AvTriggerAdvance(seconds);
        for (AvActChar* view : {m_a, m_b}) {
            view->PlayPendingEffects();
            view->ServeQueue();
            view->ApplySequenceStart();
        }
    }
    // Frames of 10 ms until the clock has moved by the seconds.
    void Run(float seconds)
    {
        for (int i = int(std::lround(seconds * 100)); i > 0; --i)
            Frame(0.01f);
    }
    // The pending triggers of the types asked for: type and seconds to go.
    static std::vector<Due> Pending(AvChar* view, std::initializer_list<uint32_t> types)
    {
        std::vector<Due> out;
        const float now = float(AvTriggerGetClock());
        for (IAgentView::CTrigger* t = view->m_triggerList.Head(); t;
             t = view->m_triggerList.Next(t))
            for (uint32_t type : types)
                if (t->m_type == type)
                    out.push_back({type, t->m_priority.m_value - now});
        return out;
    }
    static float DueOf(AvChar* view, uint32_t type)
    {
        std::vector<Due> due = Pending(view, {type});
        return due.empty() ? -1.0f : due[0].seconds;
    }

    AvActChar* m_a = nullptr;
    AvActChar* m_b = nullptr;
    std::vector<HModel> m_models;
};

} // namespace

TEST_F(AvCharActionTest, AttacksWindUpStretchOrShrinkToTheirHit)
{
    // Sequence length 1.0 s; T = 1.0 s (0.5 hit, 0.4 with the next-attack
    // mark); event 1 at e1. The wait plays the wind-up (35).
    const struct
    {
        float e1;
        bool next;
        uint32_t animation;
        float scale; // of the played sequence
        float start; // delay of the attack animation (trigger 4), -1 none
        float impact, release, second;
    } cases[] = {
        {0.4f, true, 42, 1.0f, -1, 0.35f, 0.4f, 0.7f},    // the hit event on time
        {0.2f, true, 35, 1.0f, 0.2f, 0.35f, 0.4f, 0.9f},  // waits 0.2 s in the wind-up
        {0.6f, false, 41, 1.2f, -1, 0.45f, 0.5f, -1},     // sped up
        {0.47f, false, 41, 0.94f, -1, 0.45f, 0.5f, -1},   // slowed by at most 0.05 s
        {0.44f, false, 35, 1.0f, 0.06f, 0.45f, 0.5f, -1}, // 0.06 s early: waits
    };
    uint32_t fileId = 700;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "e1 " << c.e1 << " next " << c.next);
        const uint32_t seq = c.next ? SEQ_NEXT_ATTACK : SEQ_ATTACK;
        Give(m_a, ++fileId, {{Code(seq), 1.0f, {{c.e1, 1}}}, {Code(SEQ_WIND_UP), 2.0f, {}}});
        m_a->SetAttackSpeed(1.0f, 1.0f);
        if (c.next)
            m_a->m_attackModifier = 1.0f / 1.25f; // the next attack takes 1.25 T
        if (c.next)
            AvCharSetNextAttack();
        m_a->AttackStart(2, 0);
        Frame(0);
        EXPECT_EQ(m_a->m_animation, int32_t(c.animation));
        EXPECT_NEAR(m_a->m_animScale, c.scale, 1e-4);
        EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_ATTACK_START), c.start, 1e-4);
        EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_IMPACT), c.impact, 1e-4);
        EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_RELEASE), c.release, 1e-4);
        EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_SECOND_RELEASE), c.second, 1e-4);
        EXPECT_EQ(m_a->m_actionQueue.Head(), nullptr);
        EXPECT_TRUE(m_b->m_charFlags & CHAR_FLAG_COMBAT); // the target
        if (c.start > 0) {
            Run(c.start + 0.005f);
            EXPECT_EQ(m_a->m_animation, c.next ? 42 : 41);
            EXPECT_NEAR(m_a->m_animScale, 1.0f, 1e-4);
        }
        m_a->FlushActions();
        m_b->FlushActions();
    }
}

TEST_F(AvCharActionTest, ServerAttackSpeedsThatBreakTimingAreDropped)
{
    Give(m_a, 701, {{Code(SEQ_ATTACK), 1.0f, {{0.3f, 1}}}});
    // Before any attack speed the attack plays at its sequence's own speed.
    m_a->AttackStart(2, 0);
    Frame(0);
    EXPECT_EQ(m_a->m_animation, 41);
    EXPECT_NEAR(m_a->m_animScale, 1.0f, 1e-5);
    EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_RELEASE), 0.3f, 1e-4);
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        m_a->SetAttackSpeed(bad, 1.0f);
        m_a->SetAttackSpeed(2.0f, bad);
    }
    EXPECT_EQ(m_a->m_attackInterval, 0.0f);
    EXPECT_EQ(m_a->m_attackModifier, 1.0f);
    m_a->SetAttackSpeed(2.0f, 0.5f);
    EXPECT_EQ(m_a->m_attackInterval, 2.0f);
    EXPECT_EQ(m_a->m_attackModifier, 0.5f);
}

TEST_F(AvCharActionTest, ImpactsParkOnTheAttackAndReleaseTogetherBeforeLaterCallbacks)
{
    Give(m_a, 702, {{Code(SEQ_ATTACK), 1.0f, {{0.5f, 1}}}});
    m_a->SetAttackSpeed(1.0f, 1.0f);
    AvCharQueueDeferred(CountCallback, reinterpret_cast<void*>(1));
    EXPECT_EQ(s_callbacks, 1u); // nothing queued: at once
    m_a->AttackStart(2, 0);
    for (int i = 0; i < 3; ++i)
        m_a->AttackImpact();
    AvCharQueueCallback(CountCallback, reinterpret_cast<void*>(2));
    // An action of the other character queued behind plays at once.
    m_b->Celebrate(0);
    Frame(0);
    EXPECT_TRUE(m_b->m_actionQueue.Empty());
    ASSERT_EQ(Pending(m_a, {AvChar::CHAR_TRIGGER_IMPACT}).size(), 1u);
    IAgentView::CTrigger* impact = m_a->FindTrigger(AvChar::CHAR_TRIGGER_IMPACT);
    unsigned parked = 0;
    for (auto* a = impact->m_actions.Head(); a; a = impact->m_actions.Next(a))
        ++parked;
    EXPECT_EQ(parked, 3u);
    EXPECT_TRUE(m_a->m_animFlags & ANIM_FLAG_BUSY);
    Run(0.44f);
    EXPECT_EQ(s_callbacks, 1u);
    EXPECT_EQ(m_a->m_actionSidelineQueue.Head()->code, 0u);
    Run(0.07f); // past the release at 0.5
    EXPECT_TRUE(m_a->m_actionSidelineQueue.Empty());
    EXPECT_FALSE(m_a->m_animFlags & ANIM_FLAG_BUSY);
    EXPECT_EQ(s_callbacks, 12u);
}

TEST_F(AvCharActionTest, ImpactWithoutAttackReleasesInTheNextTriggerAdvance)
{
    m_a->AttackImpact();
    Frame(0);
    EXPECT_TRUE(m_a->m_animFlags & ANIM_FLAG_BUSY);
    EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_IMPACT), 0.0f, 1e-6);
    Frame(0.001f);
    EXPECT_TRUE(m_a->m_actionSidelineQueue.Empty());
    EXPECT_FALSE(m_a->m_animFlags & ANIM_FLAG_BUSY);
    // A projectile's impact that comes before its launch waits on its own
    // trigger of delay 0 and leaves the sequence list at once.
    m_a->ProjectileImpact(77, 0);
    Frame(0);
    float oldest;
    EXPECT_FALSE(AvCharOldestQueued(&oldest));
    EXPECT_EQ(Pending(m_a, {AvChar::CHAR_TRIGGER_PROJECTILE}).size(), 1u);
    Frame(0.001f);
    EXPECT_TRUE(m_a->m_actionSidelineQueue.Empty());
}

TEST_F(AvCharActionTest, FlushPlaysAnAttackOutAndLeavesNothingBehind)
{
    Give(m_a, 703, {{Code(SEQ_ATTACK), 1.0f, {{0.5f, 1}, {0.8f, 21}}}});
    m_a->SetAttackSpeed(1.0f, 1.0f);
    m_a->AttackStart(2, 0);
    m_a->AttackImpact();
    m_a->AttackImpactSecond();
    m_a->Celebrate(0);
    AvCharQueueDeferred(CountCallback, reinterpret_cast<void*>(3));
    Frame(0);
    EXPECT_FALSE(m_a->m_actionQueue.Empty());
    m_a->FlushActions();
    EXPECT_TRUE(m_a->m_actionQueue.Empty());
    EXPECT_TRUE(m_a->m_actionSidelineQueue.Empty());
    EXPECT_TRUE(m_a->m_triggerList.Empty());
    EXPECT_EQ(s_callbacks, 3u);
    EXPECT_EQ(m_a->m_animFlags & (ANIM_FLAG_BUSY | ANIM_FLAG_END_PENDING), 0u);
}

TEST_F(AvCharActionTest, QueueBehindByTwoSecondsCatchesUp)
{
    Give(m_a, 704, {{Code(SEQ_ATTACK), 1.0f, {{0.5f, 1}}}});
    m_a->SetAttackSpeed(1.0f, 1.0f);
    m_a->AttackStart(2, 0);
    m_a->AttackImpact();
    m_a->AttackStart(2, 0);
    m_a->AttackImpact();
    // The clock moves on without the queue being served.
    AvTriggerAdvance(2.5f);
    m_a->ServeQueue();
    // All but the last impact played at once; that one waits for the hit
    // of the attack just started.
    EXPECT_TRUE(m_a->m_actionQueue.Empty());
    EXPECT_EQ(m_a->m_actionSidelineQueue.Head(), m_a->m_actionSidelineQueue.Tail());
    Frame(0.51f);
    EXPECT_TRUE(m_a->m_actionSidelineQueue.Empty());
    float oldest;
    EXPECT_FALSE(AvCharOldestQueued(&oldest));
}

TEST_F(AvCharActionTest, BusyQueueGivesUpAfterSixSeconds)
{
    m_a->m_animFlags |= ANIM_FLAG_BUSY; // as while a death or rising plays
    m_a->Celebrate(0);
    Frame(0);
    Run(5.9f);
    EXPECT_FALSE(m_a->m_actionQueue.Empty());
    Run(0.2f);
    EXPECT_TRUE(m_a->m_actionQueue.Empty());
}

TEST_F(AvCharActionTest, MovementSectorsAndSpeedThresholds)
{
    const float deg = 3.14159265f / 180.0f;
    const struct
    {
        float angle; // of the velocity from the facing (degrees)
        float speed;
        bool player;
        bool combat;
        uint32_t animation;
    } cases[] = {
        {0, 150.0f, false, false, 24},      {0, 149.99f, false, false, 17},
        {0, 150.0f, false, true, 21},       {0, 315.0f, true, false, 30},
        {0, 314.9f, true, false, 24},       {22.5f, 200.0f, false, false, 27},
        {-22.5f, 200.0f, false, false, 28}, {22.4f, 200.0f, false, false, 24},
        {90, 200.0f, false, false, 25},     {-90, 200.0f, false, false, 26},
        {180, 200.0f, false, false, 18},    {150, 200.0f, false, false, 19},
        {-150, 200.0f, false, false, 20},   {45, 50.0f, false, false, 17},
        {180, 50.0f, false, false, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " deg at " << c.speed);
        m_a->m_dir[0] = 1;
        m_a->m_dir[1] = 0;
        m_a->m_velocity[0] = c.speed * std::cos(c.angle * deg);
        m_a->m_velocity[1] = c.speed * std::sin(c.angle * deg);
        m_a->m_playerId = c.player ? 5 : 0;
        m_a->m_charFlags = c.combat ? CHAR_FLAG_COMBAT : 0;
        EXPECT_EQ(m_a->ChooseMoveAnimation(), c.animation);
    }
    m_a->m_velocity[0] = m_a->m_velocity[1] = 0;
    EXPECT_EQ(m_a->ChooseMoveAnimation(), CHAR_ANIMATION_NONE);
    m_a->m_flags |= VIEW_FLAG_TURNING_NEGATIVE;
    EXPECT_EQ(m_a->ChooseMoveAnimation(), 32u);
}

TEST_F(AvCharActionTest, AnimationEndsChainAndLoops)
{
    Give(m_a, 705,
         {{Code(SEQ_IDLE), 0.5f, {}},
          {Code(SEQ_ATTACK), 0.5f, {{0.25f, 1}}},
          {Code(SEQ_WIND_UP), 0.5f, {}}});
    m_a->PlayAnimationById(2);
    Frame(0);
    EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_ANIM_END), 0.5f, 1e-5);
    Run(0.51f);
    EXPECT_EQ(m_a->m_animation, 2); // the idle again
    EXPECT_EQ(Pending(m_a, {AvChar::CHAR_TRIGGER_ANIM_END}).size(), 1u);
    // An attack's end enters the combat stance and returns to its idle.
    m_a->PlayAnimationById(41);
    Frame(0);
    Run(0.51f);
    EXPECT_TRUE(m_a->m_charFlags & CHAR_FLAG_COMBAT);
    EXPECT_TRUE(m_a->m_animation == 3 || m_a->m_animation == 7);
    // The combat stance ends 4 s after the last blow.
    Run(4.0f);
    EXPECT_FALSE(m_a->m_charFlags & CHAR_FLAG_COMBAT);
}

TEST_F(AvCharActionTest, AScaleOutsideItsLimitPlaysAtNormalSpeed)
{
    Give(m_a, 706, {{Code(SEQ_IDLE), 1.0f, {}}});
    const struct
    {
        float target;
        float scale;
    } cases[] = {{0.5f, 2.0f}, {0.02f, 50.0f}, {0.019f, 1.0f},
                 {0.0f, 1.0f}, {-1.0f, 1.0f},  {NAN, 1.0f}};
    for (const auto& c : cases) {
        m_a->PlayAnimationById(2, c.target);
        EXPECT_NEAR(m_a->m_animScale, c.scale, 1e-3) << c.target;
    }
}

TEST_F(AvCharActionTest, LyingPoseBeyondTheTableLiesInAnimation16)
{
    Give(m_a, 707, {{Code(0x33BBD495), 1.0f, {}}, {0xB0C99972, 1.0f, {}}});
    const struct
    {
        uint8_t pose;
        uint32_t sequence;
    } cases[] = {{0, Code(0x33BBD495)},
                 {1, 0xB0C99972},
                 {2, Code(0x33BBD495)},
                 {6, Code(0x33BBD495)},
                 {255, Code(0x33BBD495)}};
    for (const auto& c : cases) {
        m_a->m_dataVisible.downPose = c.pose;
        m_a->SetLyingPose();
        EXPECT_EQ(m_a->m_animation, 16) << int(c.pose);
        EXPECT_EQ(m_a->m_seqId, c.sequence) << int(c.pose);
        EXPECT_TRUE(m_a->m_charFlags & CHAR_FLAG_CREATED_LYING);
    }
}

TEST_F(AvCharActionTest, ShortActivationReleasesWithoutACast)
{
    // Skill rows of the table with their activation times changed.
    const unsigned skillId = 20;
    const ConstSkill saved = *ConstSkillGet(skillId);
    for (float activation : {0.05f, 1.0f}) {
        ConstSkill row = saved;
        row.timing[0] = activation;
        row.type = 0;
        row.flags = 0;
        for (uint32_t& effect : row.effects)
            effect = 2077;
        ConstSkillLoadRows(skillId, 1, &row);
        Give(m_a, activation < 0.1f ? 708 : 709,
             {{Code(0x305009BE), 1.0f, {{0.5f, 1}}}, {Code(0x30321B82), 1.0f, {}}});
        ClearMsgs();
        m_a->SkillActivate(0, skillId);
        m_a->SkillRelease();
        Frame(0);
        EXPECT_EQ(m_a->m_skillId, skillId);
        ASSERT_EQ(MsgCount(0x10000027), 1u);
        EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_RELEASE), activation, 1e-5);
        if (activation < 0.1f) {
            EXPECT_NE(m_a->m_animation, 50); // no cast animation
            Run(0.06f);
            EXPECT_TRUE(m_a->m_actionSidelineQueue.Empty());
        } else {
            // 1.0 s: lead-in (36), the cast (50) after 1.0 - e1.
            EXPECT_EQ(m_a->m_animation, 36);
            EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_SKILL_START), 0.5f, 1e-5);
            Run(0.51f);
            EXPECT_EQ(m_a->m_animation, 50);
            Run(0.5f);
            EXPECT_TRUE(m_a->m_actionSidelineQueue.Empty());
        }
        EXPECT_EQ(MsgCount(0x10000024), 1u);
        m_a->FlushActions();
    }
    ConstSkillLoadRows(skillId, 1, &saved);
}

TEST_F(AvCharActionTest, DamageShowsAtTheHitAndDeathFollowsIt)
{
    Give(m_a, 710, {{Code(SEQ_ATTACK), 1.0f, {{0.5f, 1}}}});
    Give(m_b, 711,
         {{Code(SEQ_DEATH), 1.0f, {}}, {Code(SEQ_RISE), 1.0f, {}}, {Code(SEQ_IDLE), 1.0f, {}}});
    m_a->SetAttackSpeed(1.0f, 1.0f);
    // The stored health changes at once, the visible one at the hit.
    const auto visible = [this] { return m_b->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value; };
    const auto stored = [this] { return m_b->m_data->stats[AV_CHAR_STAT_HEALTH].value; };
    const auto damage = [this](float delta) {
        m_b->ChangeHealth(1, delta, 0, 0);
        return m_b->m_effectQueue.Tail();
    };
    m_a->AttackStart(2, 0);
    m_a->AttackImpact();
    EXPECT_EQ(damage(-0.25f)->action, m_a->m_actionQueue.Tail());
    Frame(0);
    Run(0.44f);
    EXPECT_FLOAT_EQ(stored(), 0.75f);
    EXPECT_FLOAT_EQ(visible(), 1.0f); // the blow has not landed
    Run(0.07f);
    EXPECT_FLOAT_EQ(visible(), 0.75f);
    EXPECT_TRUE(m_b->m_charFlags & CHAR_FLAG_COMBAT);

    // A killing blow: the death animation starts after the hit and ends
    // the queue; what was queued behind it never plays.
    m_a->AttackStart(2, 0);
    m_a->AttackImpact();
    damage(-0.75f);
    m_b->AddEffect(IAgentView::EFFECT_SET_STATUS)->params[0].u = 0x10;
    Frame(0);
    Run(0.44f);
    EXPECT_FLOAT_EQ(visible(), 0.75f);
    EXPECT_FALSE(m_b->IsDead());
    Run(0.07f);
    EXPECT_FLOAT_EQ(visible(), 0.0f);
    EXPECT_TRUE(m_b->IsDead());
    EXPECT_EQ(m_b->m_animation, 62);
    m_b->Celebrate(0);
    Run(0.5f);
    EXPECT_FALSE(m_b->m_actionQueue.Empty()); // waits behind the fall
    Run(0.55f);
    EXPECT_TRUE(m_b->m_actionQueue.Empty());
    EXPECT_EQ(m_b->m_animation, 62); // no animation follows
    // Resurrection.
    m_b->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value = 0;
    m_b->AddEffect(IAgentView::EFFECT_SET_STATUS)->params[0].u = 0;
    Frame(0.01f);
    EXPECT_FALSE(m_b->IsDead());
    EXPECT_EQ(m_b->m_animation, 34);
}

TEST_F(AvCharActionTest, DamageFollowedByDeathShowsNoHitReaction)
{
    const uint32_t hit = Code(uint32_t(CharAnimationGet(53).primary));
    Give(m_a, 714, {{Code(SEQ_ATTACK), 1.0f, {{0.5f, 1}}}});
    m_a->SetAttackSpeed(1.0f, 1.0f);
    m_a->m_flags |= VIEW_FLAG_RENDERED; // the attacker is on screen: its blow shows the hit
    for (bool dies : {false, true}) {
        Give(m_b, dies ? 716 : 715,
             {{Code(SEQ_IDLE), 1.0f, {}}, {hit, 0.5f, {}}, {Code(SEQ_DEATH), 1.0f, {}}});
        m_a->AttackStart(2, 0);
        m_a->AttackImpact();
        m_b->ChangeHealth(1, -0.5f, 0, 0);
        if (dies)
            m_b->ChangeStatus(CHAR_STATUS_DEAD);
        Frame(0);
        Run(0.51f);
        const CModel* model = ModelResolve(m_b->m_model, "model");
        const bool reacted = model->m_slotB.m_sequence && model->m_slotB.m_sequence->m_id == hit;
        EXPECT_EQ(reacted, !dies) << dies;
        EXPECT_EQ(m_b->IsDead(), dies);
        Run(1.0f);
    }
}

TEST_F(AvCharActionTest, StaggerStretchesBothHalvesIntoItsTime)
{
    Give(m_b, 712, {{Code(SEQ_STAGGER), 0.3f, {}}, {Code(SEQ_STAGGER_END), 0.3f, {}}});
    m_b->Stagger(0.4f);
    Frame(0);
    EXPECT_EQ(m_b->m_animation, 56);
    EXPECT_NEAR(m_b->m_animScale, 1.5f, 1e-4);
    EXPECT_NEAR(DueOf(m_b, AvChar::CHAR_TRIGGER_STAGGER_END), 0.2f, 1e-4);
    Run(0.21f);
    EXPECT_EQ(m_b->m_animation, 58);
    EXPECT_NEAR(m_b->m_animScale, 1.5f, 1e-4);
}

TEST_F(AvCharActionTest, EmotesFollowTheDancerAndCostumeRules)
{
    const uint32_t DANCE = 0x43394F1D, DANCE_OTHER = 0x31939CBB, WAVE = 0x30ABCDEF;
    MdlStorePlaceholders(m_archive, {193187, 193192, 272500, 144779});
    Give(
        m_a, 713,
        {{DANCE, 1.0f, {}}, {DANCE_OTHER, 1.0f, {}}, {WAVE, 1.0f, {}}, {Code(SEQ_IDLE), 1.0f, {}}});
    // The character's class: a monster class of a profession.
    CharCliContext* context = CharCliContextGet();
    context->monsterClasses.resize(1);
    m_a->m_classId = CHAR_CLASS_MONSTER_BASE;
    const struct
    {
        uint32_t sequence, flags;
        uint8_t primary;     // visible profession
        uint32_t profession; // the class's
        uint32_t played;
        uint32_t charFlags; // dancer or costume
        uint32_t linkKind, linkFile;
    } cases[] = {
        {DANCE, 0x2, 7, 7, DANCE, CHAR_FLAG_DANCER, 0, 0},
        {DANCE, 0x2, 7, 3, DANCE_OTHER, 0, 0, 0}, // no dancer of its class
        {DANCE, 0x0, 7, 7, DANCE_OTHER, 0, 0, 0}, // not asked for
        {DANCE, 0x4, 9, 9, DANCE, CHAR_FLAG_COSTUME, 1, 272500},
        {DANCE, 0x4, 9, 4, DANCE_OTHER, 0, 0, 0},
        {WAVE, 0x1, 4, 4, WAVE, CHAR_FLAG_COSTUME, 5, 144779},
        {WAVE, 0x0, 4, 4, WAVE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.sequence << " flags " << c.flags << " professions "
                     << int(c.primary) << "/" << c.profession);
        context->monsterClasses[0].rec.word[CHAR_CLASS_WORD_PROFESSION] = c.profession;
        m_a->m_dataVisible.primary = c.primary;
        m_a->PlayEmote(c.sequence, c.flags, 0);
        Frame(0);
        EXPECT_EQ(m_a->m_animation, 12);
        EXPECT_EQ(m_a->m_seqId, c.played);
        EXPECT_EQ(m_a->m_charFlags & (CHAR_FLAG_DANCER | CHAR_FLAG_COSTUME), c.charFlags);
        const IAgentView::LinkObject* link = m_a->m_linkList.Head();
        EXPECT_EQ(link ? link->kind : 0, c.linkKind);
        // Back to standing: the costume and the dancer go.
        m_a->RemoveDancer();
        m_a->ReleaseLinks(true, 11);
        m_a->m_charFlags &= ~CHAR_FLAG_COSTUME;
        m_a->PlayAnimationById(2);
    }
    // Nothing while a stronger animation plays; a kept looping emote that
    // already plays goes on.
    m_a->PlayAnimationById(41);
    m_a->PlayEmote(WAVE, 0, 0);
    Frame(0);
    EXPECT_EQ(m_a->m_animation, 41);
    m_a->PlayAnimationById(2);
    m_a->PlayEmote(WAVE, 0x10, 0);
    Frame(0);
    EXPECT_EQ(m_a->m_animation, 13);
    Run(0.3f);
    m_a->PlayEmote(WAVE, 0x18, 0);
    Frame(0);
    EXPECT_TRUE(m_a->m_actionQueue.Empty());
    EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_ANIM_END), 0.7f, 0.02f); // not restarted
    context->monsterClasses.clear();
}

TEST_F(AvCharActionTest, ProjectileImpactWaitsForItsFlight)
{
    Give(m_a, 714, {{Code(SEQ_ATTACK), 1.0f, {{0.5f, 1}}}});
    m_a->SetAttackSpeed(1.0f, 1.0f);
    m_a->m_flags |= VIEW_FLAG_RENDERED; // the attacker is on screen: its blow shows the hit
    m_a->AttackStart(2, 0);
    m_a->LaunchProjectile(5, 0.3f, 1, 100, 0, 0);
    m_a->ProjectileImpact(5, 0);
    Frame(0);
    Run(0.49f);
    EXPECT_EQ(m_a->m_actionQueue.Head()->code, 12u); // behind the launch
    Run(0.02f);
    EXPECT_NEAR(DueOf(m_a, AvChar::CHAR_TRIGGER_PROJECTILE), 0.29f, 0.011f);
    EXPECT_TRUE(m_a->m_actionQueue.Empty());
    EXPECT_EQ(m_a->m_actionSidelineQueue.Head()->code, 12u);
    Run(0.3f);
    EXPECT_TRUE(m_a->m_actionSidelineQueue.Empty());
}

TEST_F(AvCharActionTest, ALongQueuePlaysOnInTheNextFrame)
{
    for (int i = 0; i < 501; ++i)
        m_a->Celebrate(0);
    m_a->ServeQueue();
    EXPECT_EQ(m_a->m_actionQueue.Head(), m_a->m_actionQueue.Tail());
    EXPECT_FALSE(m_a->m_actionQueue.Empty());
    m_a->ServeQueue();
    EXPECT_TRUE(m_a->m_actionQueue.Empty());
}

TEST_F(AvCharActionTest, FidgetsWaitOutCinematics)
{
    Give(m_a, 715, {{Code(SEQ_IDLE), 30.0f, {}}, {Code(0x33E46E31), 1.0f, {}}});
    m_a->PlayAnimationById(2);
    m_a->RestartFidget();
    const float due = DueOf(m_a, AvChar::CHAR_TRIGGER_FIDGET);
    EXPECT_GE(due, 5.0f); // a non-player: 5 to 15 s
    EXPECT_LT(due, 15.0f);
    Run(due + 0.01f);
    EXPECT_EQ(m_a->m_animation, 6); // the idle's fidget
    EXPECT_EQ(Pending(m_a, {AvChar::CHAR_TRIGGER_FIDGET}).size(), 1u);
    // During a cinematic the fidget neither plays nor comes back.
    CinematicCliHandleScriptData(0, nullptr);
    ASSERT_TRUE(CinematicCliIsRunning());
    m_a->PlayAnimationById(2);
    Run(DueOf(m_a, AvChar::CHAR_TRIGGER_FIDGET) + 0.01f);
    EXPECT_EQ(m_a->m_animation, 2);
    EXPECT_TRUE(Pending(m_a, {AvChar::CHAR_TRIGGER_FIDGET}).empty());
    m_a->RestartFidget();
    EXPECT_TRUE(Pending(m_a, {AvChar::CHAR_TRIGGER_FIDGET}).empty());
    CinematicCliReset();
}
