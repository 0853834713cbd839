// Character animation sets: resolution through alternates, fallbacks, the
// weapon order, the own-weapon bit and the mask pass; random variants; a
// model of 300 sequence runs; the set cache's lifetime on its clock; the
// fallback table and the sequence queries.
#include "engine/model/mdlseq.h"
#include "game/agentview/avanim.h"
#include "tests/game/agentview/parts/avanimruns.h"
#include "tests/game/agentview/parts/avtestmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

const uint32_t AVA_NONE = 0xFFFFFFFF;

uint32_t s_avaClockMs = 0;
uint32_t AvaClock()
{
    return s_avaClockMs;
}

struct AvaSeq
{
    uint32_t base;
    char letter;
};

class AvAnimTest : public AvModelTest
{
  protected:
    void SetUp() override
    {
        AvModelTest::SetUp();
        s_avaClockMs = 1000;
        AnimSetSetClock(AvaClock);
    }
    void TearDown() override
    {
        for (AnimSet* set : m_held)
            AnimSetRelease(set);
        // Parked sets linger; the shutdown releases them.
        AnimSetCacheShutdown();
        EXPECT_EQ(AnimSetCacheCount(), 0u);
        AnimSetSetClock(nullptr);
        for (HModel model : m_models)
            HandleClose(model);
        AvModelTest::TearDown();
    }
    HModel Model(uint32_t id, const std::vector<AvaSeq>& seqs)
    {
        std::vector<MwSequenceDesc> descs;
        for (const AvaSeq& s : seqs)
            descs.push_back({SeqCodeAppend(s.base, s.letter), 1.0f, {}});
        m_models.push_back(Load(id, Character(descs)));
        return m_models.back();
    }
    AnimSet* Set(HModel model, bool idle = false)
    {
        m_held.push_back(AnimSetGet(model, idle));
        return m_held.back();
    }
    std::vector<HModel> m_models;
    std::vector<AnimSet*> m_held;
};

TEST(AvAnimCodes, LettersExtendCodesWithinTheNamedRange)
{
    const struct
    {
        uint32_t code;
        char letter;
        uint32_t expected;
    } cases[] = {
        {0x30000000, 'a', 0x30000000}, {0x30000000, 'j', 0x30000009}, {0x30000000, 'l', 0x3000000A},
        {0x30000000, 'u', 0x30000013}, {0x30000000, 'w', 0x30000014}, {0x30000000, 'y', 0x30000016},
        {0x30000001, 'b', 0x30000018}, // 23 + 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeqCodeAppend(c.code, c.letter), c.expected) << c.letter;
        EXPECT_EQ(SeqCodeLastLetter(SeqCodeAppend(0x33E48DF5, c.letter)),
                  SeqCodeLastLetter(c.expected));
    }
    // Modulo 2^32 for codes above the range.
    EXPECT_EQ(SeqCodeAppend(0xBEC590C6, 'e'), uint32_t(0xBEC590C6u * 23u + 4u - 0x20000000u));
}

TEST(AvAnimCodes, FallbackTableAndAnimationFlags)
{
    const struct
    {
        uint32_t code;
        uint32_t first, second;
    } cases[] = {
        {0x337C96C1, 0x3712868A, AVA_NONE},   {0x34D2901F, 0x337C96C1, 0x3712868A},
        {0x365BE353, 0x365BEA51, 0x337428C9}, {0x338019B5, AVA_NONE, AVA_NONE},
        {0x12345678, AVA_NONE, AVA_NONE}, // no row
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeqFallback(c.code, 0), c.code);
        EXPECT_EQ(SeqFallback(c.code, 1), c.first) << std::hex << c.code;
        EXPECT_EQ(SeqFallback(c.code, 2), c.second) << std::hex << c.code;
    }
    // Rows with a model fallback give eight pairs each, one per letter.
    const uint32_t(*pairs)[2] = nullptr;
    const unsigned count = SeqFallbackPairs(&pairs);
    ASSERT_EQ(count % 8, 0u);
    EXPECT_EQ(pairs[0][0], SeqCodeAppend(0x337C96C1, 'b'));
    EXPECT_EQ(pairs[7][0], SeqCodeAppend(0x337C96C1, 'd'));
    EXPECT_EQ(pairs[0][1], 0x9F04883Fu);
    EXPECT_EQ(count, 37u * 8u);

    const struct
    {
        unsigned previous, next;
        uint32_t set, clear;
    } flags[] = {
        {CHAR_ANIMATION_NONE, 17, 8, 0x20}, // none before: only 0x20 goes
        {17, 3, 0, 8},                      // keep mask 0x20 keeps it
        {36, 41, 32, 0x21},                 // flags B set, A of the previous cleared
    };
    for (const auto& f : flags) {
        uint32_t set = 0, clear = 0;
        AnimFlags(f.previous, f.next, &set, &clear);
        EXPECT_EQ(set, f.set) << f.next;
        EXPECT_EQ(clear, f.clear) << f.next;
    }
}

TEST_F(AvAnimTest, ResolutionFollowsAlternatesFallbacksAndTheWeaponOrder)
{
    const uint32_t IDLE = 0x33E46F23;    // animation 2, no alternate
    const uint32_t PAIR = 0x370D234D;    // animation 5, alternate 0x33E3FEA7
    const uint32_t PAIR_FB = 0x33E48D3C; // the primary's first fallback
    const uint32_t ALT = 0x33E3FEA7;
    const uint32_t OWN = 0x34D2901F; // animation 44: own weapon only
    const uint32_t OWN_FB = 0x337C96C1;
    const uint32_t WALK = 0x372F7BDC; // animation 4, fallback 0x33E48DF5
    const uint32_t WALK_FB = 0x33E48DF5;
    const struct
    {
        const char* what;
        std::vector<AvaSeq> model;
        unsigned kind, animation;
        AvaSeq expected; // base 0: absent
    } cases[] = {
        {"own letter first", {{IDLE, 's'}, {IDLE, 'u'}}, 1, 2, {IDLE, 's'}},
        {"order of kind 0: s before d", {{IDLE, 's'}, {IDLE, 'd'}}, 0, 2, {IDLE, 's'}},
        {"order of kind 9: own d", {{IDLE, 's'}, {IDLE, 'd'}}, 9, 2, {IDLE, 'd'}},
        {"order of kind 3: b before s", {{IDLE, 's'}, {IDLE, 'b'}}, 3, 2, {IDLE, 'b'}},
        {"mask pass reaches kind 6", {{IDLE, 'p'}}, 0, 2, {IDLE, 'p'}},
        {"mask pass in kind order", {{IDLE, 'p'}, {IDLE, 'w'}}, 0, 2, {IDLE, 'w'}},
        {"mask pass reaches kind 11", {{IDLE, 'a'}}, 4, 2, {IDLE, 'a'}},
        {"fallback with the own letter", {{WALK_FB, 'b'}, {WALK_FB, 'u'}}, 4, 4, {WALK_FB, 'b'}},
        {"primary's fallbacks before the alternate",
         {{ALT, 'u'}, {PAIR_FB, 'u'}},
         0,
         5,
         {PAIR_FB, 'u'}},
        {"alternate", {{ALT, 't'}}, 0, 5, {ALT, 't'}},
        {"primary before its fallback", {{PAIR, 'c'}, {PAIR_FB, 'u'}}, 0, 5, {PAIR, 'c'}},
        {"own weapon only: own letter", {{OWN, 's'}, {OWN_FB, 'u'}}, 1, 44, {OWN, 's'}},
        {"own weapon only: other letters skip to the fallbacks",
         {{OWN, 's'}, {OWN_FB, 's'}},
         0,
         44,
         {OWN_FB, 's'}},
        {"nothing", {{WALK, 'u'}}, 0, 2, {0, 'u'}},
        {"handled by the character view", {{IDLE, 'u'}}, 0, 12, {0, 'u'}},
    };
    uint32_t id = 0x60100;
    for (const auto& c : cases) {
        HModel model = Model(id++, c.model);
        AnimSet* set = Set(model);
        for (int pass = 0; pass < 2; ++pass) { // the second answer comes from the cache
            uint32_t code = 0, index = 0;
            const bool found = AnimSetResolve(set, c.kind, c.animation, &code, &index);
            EXPECT_EQ(found, c.expected.base != 0) << c.what;
            if (!c.expected.base) {
                EXPECT_EQ(code, AVA_NONE) << c.what;
                EXPECT_EQ(index, 0u) << c.what;
                continue;
            }
            EXPECT_EQ(code, SeqCodeAppend(c.expected.base, c.expected.letter)) << c.what;
            ModelSequenceInfo info{};
            ModelQuerySequence(model, index, &info);
            EXPECT_EQ(info.key, code) << c.what;
        }
    }
}

TEST_F(AvAnimTest, RunsOfOneCodeGiveEachVariantAtRandom)
{
    const uint32_t code = SeqCodeAppend(0x33E46F23, 'u');
    std::vector<MwSequenceDesc> descs = {{code, 1.0f, {}},
                                         {code, 2.0f, {}},
                                         {code, 3.0f, {}},
                                         {SeqCodeAppend(0x3712868A, 'u'), 1.0f, {}}};
    m_models.push_back(Load(0x60200, Character(descs)));
    AnimSet* set = Set(m_models.back());
    std::set<uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        uint32_t got = 0, index = 0;
        ASSERT_TRUE(AnimSetResolve(set, 0, 2, &got, &index));
        EXPECT_EQ(got, code);
        seen.insert(index);
    }
    EXPECT_EQ(seen, (std::set<uint32_t>{0, 1, 2}));
}

TEST_F(AvAnimTest, ModelWithThreeHundredRunsResolvesEveryAnimation)
{
    // Entries past 255 are answers too.
    const std::vector<MwSequenceDesc> descs = AvAnimThreeHundredRuns(0.5f);
    std::set<uint32_t> codes;
    for (const MwSequenceDesc& desc : descs)
        codes.insert(desc.m_code);
    ASSERT_EQ(codes.size(), 300u);
    m_models.push_back(Load(0x60300, Character(descs)));
    HModel model = m_models.back();
    AnimSet* set = Set(model);
    std::set<uint32_t> answers;
    for (unsigned a = 0; a < CHAR_ANIMATIONS; ++a) {
        if (CharAnimationGet(a).primary < 0)
            continue;
        for (unsigned kind = 0; kind < ANIM_WEAPON_KINDS; ++kind) {
            for (int pass = 0; pass < 2; ++pass) {
                uint32_t code = 0, index = 0;
                ASSERT_TRUE(AnimSetResolve(set, kind, a, &code, &index)) << a << " " << kind;
                ModelSequenceInfo info{};
                ModelQuerySequence(model, index, &info);
                EXPECT_EQ(info.key, code);
                answers.insert(code);
            }
        }
    }
    // Each code is some animation's own-letter answer, the 255th included.
    EXPECT_EQ(answers, codes);
}

TEST_F(AvAnimTest, SetsAreSharedByFileAndDestroyedAMinuteAfterTheLastRelease)
{
    HModel a = Model(0x60400, {{0x33E46F23, 'u'}});
    const float origin[3] = {0, 0, 0};
    m_models.push_back(ModelLoadDefault(Name(0x60400).c_str(), origin));
    HModel b = m_models.back();
    HModel other = Model(0x60401, {{0x33E46F23, 's'}});
    AnimSet* first = AnimSetGet(a, false);
    AnimSet* second = AnimSetGet(b, false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(AnimSetGetRefCount(first), 3u); // two users and the cache
    AnimSet* kept = Set(other);
    EXPECT_EQ(AnimSetCacheCount(), 2u);
    AnimSetRelease(first);
    AnimSetRelease(second);
    // A parked set comes back whole when asked for again.
    AnimSet* again = AnimSetGet(a, false);
    EXPECT_EQ(again, first);
    EXPECT_EQ(AnimSetGetRefCount(again), 2u);
    AnimSetRelease(again); // parked at 1,000 ms
    // Each second another user gets and releases a set; purges run at most
    // every 15 s and drop sets parked more than 60 s.
    uint32_t gone = 0;
    for (s_avaClockMs = 1000; s_avaClockMs <= 100000 && !gone; s_avaClockMs += 1000) {
        AnimSetRelease(AnimSetGet(other, false));
        if (AnimSetCacheCount() == 1)
            gone = s_avaClockMs;
    }
    EXPECT_GT(gone, 61000u);
    EXPECT_LE(gone, 76000u);
    AnimSetRelease(kept);
    m_held.clear();
}

// A set asked for while its model is still loading (here its file is not
// there yet) resolves nothing, caches nothing, and is filled once the
// loaded model comes: the same set then resolves, for every user.
TEST_F(AvAnimTest, ASetOfAModelStillLoadingIsFilledOnceTheModelLoads)
{
    const uint32_t id = 0x60450;
    const float origin[3] = {0, 0, 0};
    HModel loading = ModelLoadDefault(Name(id).c_str(), origin);
    ASSERT_FALSE(ModelIsLoaded(loading));
    AnimSet* early = Set(loading);
    uint32_t code = 0, index = 0;
    EXPECT_FALSE(AnimSetResolve(early, 0, 17, &code, &index));
    EXPECT_FALSE(AnimSetUpdate(early, loading));
    // The file arrives; the failed load is forgotten and the model made
    // again (the set stays held meanwhile).
    HandleClose(loading);
    ModelFlushUnused();

    HModel loaded = Model(id, {{0x33E46F23, 'u'}, {0x365BE353, 'u'}});
    ASSERT_TRUE(ModelIsLoaded(loaded));
    AnimSet* late = Set(loaded);
    EXPECT_EQ(late, early);
    ASSERT_TRUE(AnimSetResolve(late, 0, 17, &code, &index));
    EXPECT_EQ(code, SeqCodeAppend(0x365BE353, 'u'));
    EXPECT_TRUE(AnimSetResolve(early, 0, 2, &code, &index));
    EXPECT_EQ(code, SeqCodeAppend(0x33E46F23, 'u'));
    // A filled set is not filled again.
    EXPECT_FALSE(AnimSetUpdate(early, loaded));
}

TEST_F(AvAnimTest, FallbackPairsReachTheModelModuleOnce)
{
    // The model module takes its list once (a second would be fatal there).
    HModel model = Model(0x60500, {{0x33E46F23, 'u'}});
    Set(model);
    Set(model);
    SeqFallbackInstall();
    EXPECT_EQ(MdlSeqGetFallback(SeqCodeAppend(0x3001EFF5, 'w')), 0x9F04883Fu);
    EXPECT_EQ(MdlSeqGetFallback(SeqCodeAppend(0x3001EFF5, 'a')), AVA_NONE);
    EXPECT_EQ(MdlSeqGetFallback(SeqCodeAppend(0x33E46F23, 'u')), AVA_NONE);
}

TEST_F(AvAnimTest, FindCodeIdleVariantsKeysAndSequenceQueries)
{
    const uint32_t EMOTE = 0x30000100;
    const uint32_t idle = 0x3036F616;
    std::vector<MwSequenceDesc> descs = {
        {SeqCodeAppend(EMOTE, 'b'), 1.0f, {}}, // kind 3's second preferred
        {SeqCodeAppend(EMOTE, 'u'), 1.0f, {}},
        {idle, 0.5f, {}},
        {0x313AC9D1, 0.5f, {}},
        {0x30000004, 0.5f, {}}, // last letter e, not an idle code
        {0x30000200, 2.0f, {{0.25f, 1}, {1.5f, 2}}},
        {0x30000300, 1.0f, {}},
        {0x30000300, 1.0f, {}},
        {0x30000300, 1.0f, {}},
    };
    const std::vector<AvTestPoint> points = {{0x700, {0, 0, 0}}, {0x100, {0, 0, 0}}};
    m_models.push_back(Load(0x60600, Character(descs, points)));
    HModel model = m_models.back();
    AnimSet* set = Set(model, true);

    const struct
    {
        unsigned kind;
        bool found;
        uint32_t first;
    } finds[] = {{3, true, 5}, {4, true, 5}, {1, true, 6}, {6, true, 5}, {11, true, 6}};
    for (const auto& f : finds) {
        uint32_t first = 99;
        EXPECT_EQ(AnimSetFindCode(set, f.kind, EMOTE, &first), f.found) << f.kind;
        EXPECT_EQ(first, f.first) << f.kind;
    }
    uint32_t first = 99;
    EXPECT_FALSE(AnimSetFindCode(set, 0, 0x30000500, &first));
    EXPECT_EQ(first, 0u);

    std::set<uint32_t> idles;
    for (int i = 0; i < 100; ++i)
        idles.insert(AnimSetRandomIdle(set));
    EXPECT_EQ(idles, (std::set<uint32_t>{idle, 0x313AC9D1}));
    EXPECT_TRUE(AnimSetHasKey(set, 0x100));
    EXPECT_TRUE(AnimSetHasKey(set, 0x700));
    EXPECT_FALSE(AnimSetHasKey(set, 0x400));

    // The queries every view uses.
    const int32_t timed = SeqPick(model, 0x30000200, 0);
    ASSERT_GE(timed, 0);
    EXPECT_FLOAT_EQ(SeqGetTriggerTime(model, timed, 1), 0.25f);
    EXPECT_FLOAT_EQ(SeqGetTriggerTime(model, timed, 2), 1.5f);
    EXPECT_EQ(SeqGetTriggerTime(model, timed, 3), std::numeric_limits<float>::infinity());
    EXPECT_EQ(SeqGetTriggerTime(model, -1, 1), std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(SeqGetDuration(model, timed), 2.0f);
    EXPECT_FLOAT_EQ(SeqGetDuration(model, -1), 1.0f);
    EXPECT_EQ(SeqPick(model, 0x30000999, 0), -1);
    const int32_t start = SeqPick(model, 0x30000300, 1);
    for (uint32_t variant = 1; variant <= 4; ++variant)
        EXPECT_EQ(SeqPick(model, 0x30000300, variant), start + int32_t((variant - 1) % 3));

    // Without idle variants asked for, a set of another file has none.
    HModel plain = Model(0x60601, {{0x33E46F23, 'u'}});
    EXPECT_EQ(AnimSetRandomIdle(Set(plain)), AVA_NONE);
}

} // namespace
