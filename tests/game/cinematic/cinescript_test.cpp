// The script interpreter: the byte format in both forms, every defined
// statement's fields, bad data, the timed list with its repeats and its cap,
// the statements' effects and the teardown.
#include "tests/game/cinematic/cinetest.h"

#include "engine/model/model.h"

#include <cmath>
#include <cstring>

namespace {

float ArgF(const CineStatement& st, unsigned i)
{
    float f;
    std::memcpy(&f, &st.a[i], 4);
    return f;
}

// Every defined statement once (the position tokens are not stored).
const char CINESCRIPT_ALL[] = R"(
position 3 -100 200 -5
position-ground 4 10 20
marker 0 1 0 77
overlay-fade 0 1 0 1500
fade-black 0 1 0 250
fade-colour 0 1 0 250 3
sound-scale 0 1 0 2 40 100
sound 0 1 0 0x1234 80
sound-at-char 0 1 0 7 0x1234 100
sound-2 0 1 0 0x1234 100
sound-at-position 0 1 0 3 0x1234 100
sound-4 0 1 0 0x1234 100
sound-attached 0 1 0 7 0x1234 100
env-fade 0 1 0 1 2 3000
jitter 0 1 0 50 2000
shake 0 1 0 3 50 1000
angle 0 1 0 600 190 -20 0x1a
angle-base 0 1 0 1
fov 0 1 0 60 1
fov-base 0 1 0 1
height-char 0 1 0 7
height-reset 0 1 0
look-char 0 1 0 7 1
look-position 0 1 0 3 1
look-position-raised 0 1 0 3 1 7
look-base 0 1 0 1
look-follow 0 1 0 7
subtitle 0 1 0 "Sub" 3
opacity 0 1 0 7 50 500
speak 0 1 0 7 "Hi"
speak-two 0 1 0 7 "One" "Two"
held-items 0 1 0 7 1
animate 0 1 0 7 12
animate-loop 0 1 0 7 12
animate-offset 0 1 0 7 12 3
animate-loop-offset 0 1 0 7 12 0
animate-loop-end 0 1 0 7
sequence-play 0 1 0 7 5
sequence-stop 0 1 0 7 5
sequence-value 0 1 0 7 5 25
sequence-loop 0 1 0 7 5
caption 0 1 0 "A" "B" 700
effect-fade-time 0 1 0 500
effect-amount 0 1 0 20
effect-pair 0 1 0 20 30
effect-scale 0 1 0 1500
effect-tint 0 1 0 10 20 3
terrain-update 0 1 0 0
repeat 0 1 0 0
)";

class CineScriptTest : public CineTest
{
};

TEST_F(CineScriptTest, EveryDefinedStatementParsesWithItsFields)
{
    unsigned defined = 0;
    for (unsigned t = 0; t < CINE_STATEMENTS; ++t)
        defined += CineCommandGetDef(t) != nullptr;
    EXPECT_EQ(defined, CINE_DEFINED_STATEMENTS);

    const std::vector<uint8_t> bytes = Assemble(std::string("format 1\n") + CINESCRIPT_ALL);
    CCineScript script(unsigned(bytes.size()), bytes.data());
    EXPECT_FALSE(script.ParseFailed());
    ASSERT_EQ(script.GetStatementCount(), CINE_DEFINED_STATEMENTS - 2);
    ASSERT_EQ(script.GetSceneCount(), 2u);
    EXPECT_EQ(script.GetScene(1).first, 0u);
    EXPECT_EQ(script.GetScene(1).count, CINE_DEFINED_STATEMENTS - 2);
    CineVec3 p;
    ASSERT_TRUE(script.GetPositionToken(3, &p));
    EXPECT_EQ(p.x, -100.0f); // signed 32-bit to float
    EXPECT_EQ(p.y, 200.0f);
    EXPECT_EQ(p.z, -5.0f);
    ASSERT_TRUE(script.GetPositionToken(4, &p));
    EXPECT_EQ(p.z, 30.0f); // the terrain under (10, 20)

    for (unsigned i = 0; i < script.GetStatementCount(); ++i) {
        const CineStatement& st = script.GetStatement(i);
        EXPECT_EQ(st.scene, 1u);
        switch (st.type) {
            case CINE_ST_MARKER:
                EXPECT_EQ(st.a[0], 77u);
                break;
            case CINE_ST_ANGLE:
                EXPECT_EQ(ArgF(st, 0), 600.0f);
                EXPECT_NEAR(ArgF(st, 1), -170.0f * CINE_PI / 180.0f, 1e-5); // 190 normalised
                EXPECT_NEAR(ArgF(st, 2), -20.0f * CINE_PI / 180.0f, 1e-5);
                EXPECT_EQ(st.a[3], 0x1au);
                break;
            case CINE_ST_ANGLE_BASE:
                EXPECT_EQ(st.a[3], 1u);
                break;
            case CINE_ST_FOV_BASE:
            case CINE_ST_LOOK_BASE:
                EXPECT_EQ(st.a[1], 1u);
                break;
            case CINE_ST_LOOK_POSITION_RAISED:
                EXPECT_EQ(st.a[2], 7u);
                break;
            case CINE_ST_SPEAK_TWO:
                EXPECT_EQ(std::u16string(script.GetString(st.a[1])), u"One");
                EXPECT_EQ(std::u16string(script.GetString(st.a[2])), u"Two");
                break;
            case CINE_ST_CAPTION:
                EXPECT_EQ(std::u16string(script.GetString(st.a[0])), u"A");
                EXPECT_EQ(st.a[2], 700u);
                break;
            case CINE_ST_EFFECT_TINT:
                EXPECT_EQ(st.a[2], 3u);
                break;
            default:
                break;
        }
    }
}

TEST_F(CineScriptTest, TheFormatFlagDecidesTheGroupByte)
{
    const std::vector<uint8_t> plain = Assemble("format 0\nmarker 2 1500 9\nfade-black 2 0 250\n");
    const std::vector<uint8_t> grouped =
        Assemble("format 1\nmarker 4 2 1500 9\nfade-black 5 2 0 250\n");
    ASSERT_EQ(grouped.size(), plain.size() + 2); // one byte more per statement
    for (const auto* bytes : {&plain, &grouped}) {
        CCineScript script(unsigned(bytes->size()), bytes->data());
        ASSERT_EQ(script.GetStatementCount(), 2u);
        EXPECT_FALSE(script.ParseFailed());
        const CineStatement& st = script.GetStatement(0);
        EXPECT_EQ(st.scene, 2u);
        EXPECT_EQ(st.time, 1.5f);
        EXPECT_EQ(st.a[0], 9u);
        EXPECT_EQ(st.group, bytes == &grouped ? 4u : 0u);
        EXPECT_EQ(script.GetStatement(1).group, bytes == &grouped ? 5u : 0u);
    }
}

// Bad data keeps what was read before it and says so once.
TEST_F(CineScriptTest, BadDataStopsParsingAndKeepsTheStatementsBefore)
{
    std::vector<uint8_t> good = Assemble("format 0\nmarker 1 0 1\nmarker 1 10 2\n");
    // An undefined statement stops where it stands; the data ends inside
    // the others' fields.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> tail;
        bool more;
    } cases[] = {
        {"undefined statement", {2, 1, 0, 0, 0, 0, 0, 0}, true},
        {"statement past the table", {200}, true},
        {"cut header", {1, 1, 0}, false},
        {"cut argument", {1, 1, 0, 0, 0, 0, 5, 0}, false},
        {"open text", {34, 1, 0, 0, 0, 0, 'a', 0, 'b', 0}, false},
    };
    for (const Case& c : cases) {
        s_log.clear();
        LogRepeatClear();
        std::vector<uint8_t> bytes = good;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        if (c.more)
            bytes.insert(bytes.end(), good.begin() + 1, good.end()); // never read
        CCineScript script(unsigned(bytes.size()), bytes.data());
        EXPECT_TRUE(script.ParseFailed()) << c.what;
        EXPECT_EQ(script.GetStatementCount(), 2u) << c.what;
        EXPECT_EQ(CountLogged("Invalid cinematic script received"), 1u) << c.what;
    }
    // No bytes at all is an empty script, a flag alone one without statements.
    CCineScript empty(0, nullptr);
    EXPECT_EQ(empty.GetSceneCount(), 0u);
    const uint8_t flag = 1;
    CCineScript flagOnly(1, &flag);
    EXPECT_FALSE(flagOnly.ParseFailed());
    EXPECT_EQ(flagOnly.GetStatementCount(), 0u);
}

TEST_F(CineScriptTest, TimedStatementsRunInStatementOrderAndGroupsRepeat)
{
    // Group 3: a marker at 100 ms, a fade at 200 ms and a repeat at 1000 ms;
    // the angle of group 3 is not repeated.
    const std::vector<uint8_t> bytes = Assemble(R"(format 1
fade-black 0 1 500 1
overlay-fade 0 1 500 2
fade-black 3 1 100 3
overlay-fade 3 1 200 4
angle 3 1 0 600 0 0 0
repeat 3 1 1000 3
)");
    CCineScript script(unsigned(bytes.size()), bytes.data());
    script.Begin();
    script.PlayScene(1);
    s_calls.clear();
    std::vector<std::pair<float, std::string>> seen;
    for (int frame = 0; frame < 420; ++frame) {
        const size_t before = s_calls.size();
        script.Advance(0.01f);
        for (size_t i = before; i < s_calls.size(); ++i)
            seen.emplace_back(script.GetClock(), s_calls[i]);
    }
    std::vector<std::string> uis;
    for (const auto& [clock, call] : seen)
        uis.push_back(call);
    // The same time: statement order; then three more passes of the group,
    // each shifted by the repeat's time (1.0, 2.0, 3.0 s).
    // The list keeps statement order: the group's 0.1 and 0.2 wait behind
    // the two statements of 0.5 s.
    const std::vector<std::string> expected = {
        "ui 0x1000007c", "ui 0x1000007b", "ui 0x1000007c", "ui 0x1000007b", // 0.5
        "ui 0x1000007c", "ui 0x1000007b",                                   // 1.1, 1.2
        "ui 0x1000007c", "ui 0x1000007b",                                   // 2.1, 2.2
        "ui 0x1000007c", "ui 0x1000007b",                                   // 3.1, 3.2
    };
    EXPECT_EQ(uis, expected);
    ASSERT_EQ(seen.size(), expected.size());
    EXPECT_NEAR(seen[4].first, 1.1f, 0.011f);
    EXPECT_NEAR(seen[9].first, 3.2f, 0.011f);
    EXPECT_FALSE(script.HasTimed());
}

// Two repeats in a group copy each other: the copies grow exponentially and
// all due at once; the list takes 10,000 entries and says so once.
TEST_F(CineScriptTest, RunawayRepeatsStopAtTheCap)
{
    const std::vector<uint8_t> bytes =
        Assemble("format 1\nrepeat 1 1 0 255\nrepeat 1 1 0 255\nmarker 1 1 0 0\n");
    CCineScript script(unsigned(bytes.size()), bytes.data());
    script.PlayScene(1);
    script.Advance(0.1f);
    EXPECT_FALSE(script.HasTimed());
    EXPECT_EQ(CountLogged("timed statements"), 1u);
}

// A scene played again and again adds camera keyframes until
// CINE_CAMERA_KEYS_MAX wait; a binding sent again changes nothing, and at
// most CINE_BINDS_MAX bindings change the script. Each cap says so once.
TEST_F(CineScriptTest, KeyframesAndBindingsStopAtTheirCaps)
{
    const std::vector<uint8_t> bytes =
        Assemble("format 0\nangle 1 0 600 190 -20 0x1a\nfov 1 0 60 1\nlook-base 1 0 1\n");
    CCineScript script(unsigned(bytes.size()), bytes.data());
    for (unsigned i = 0; i < 3000; ++i)
        script.PlayScene(1);
    EXPECT_EQ(script.GetCameraKeyCount(), CINE_CAMERA_KEYS_MAX);
    EXPECT_EQ(CountLogged("camera keyframes"), 1u);
    // Played out, the lists make room again.
    script.Advance(1.0f);
    EXPECT_LT(script.GetCameraKeyCount(), 10u);
    script.PlayScene(1);
    EXPECT_LT(script.GetCameraKeyCount(), 20u);

    for (unsigned i = 0; i < 5000; ++i)
        script.BindToken(7, 70, u"Ann");
    EXPECT_EQ(script.GetBoundCount(), 1u);
    for (uint32_t token = 0; token < 2 * CINE_BINDS_MAX; ++token)
        script.BindToken(token, 100 + token, u"Bo");
    EXPECT_EQ(script.GetBoundCount(), CINE_BINDS_MAX);
    EXPECT_EQ(CountLogged("token bindings"), 1u);
    // The binding kept is the first one past the repeats.
    uint32_t agent = 0;
    EXPECT_TRUE(script.GetTokenAgent(CINE_BINDS_MAX - 2, &agent));
    EXPECT_EQ(agent, 100 + CINE_BINDS_MAX - 2);
    EXPECT_TRUE(script.GetTokenAgent(7, &agent));
    EXPECT_EQ(agent, 107u);
}

TEST_F(CineScriptTest, StatementsReachTheirTargets)
{
    s_agents[70] = {100, 200, -10, 0, 0, 90};
    const std::vector<uint8_t> bytes = Assemble(R"(format 0
position 3 -100 200 -5
fade-colour 1 0 250 3
fade-colour 1 0 250 12
sound-scale 1 0 2 150 100
sound-scale 1 0 4 50 100
sound 1 0 0 80
sound 1 0 0xffffffff 80
sound 1 0 0x1234 80
sound-at-char 1 0 7 0x1234 100
sound-at-char 1 0 8 0x1234 100
sound-at-position 1 0 3 0x1234 100
sound-attached 1 0 7 0x1234 100
env-fade 1 0 1 2 3000
jitter 1 0 50 2000
height-char 1 0 7
opacity 1 0 7 50 500
opacity 1 0 8 50 500
held-items 1 0 7 1
animate-loop-offset 1 0 7 12 0
sequence-value 1 0 7 5 25
effect-tint 1 0 10 20 3
effect-scale 1 0 1500
terrain-update 1 0 0
)");
    CCineScript script(unsigned(bytes.size()), bytes.data());
    script.BindToken(7, 70, u"Actor");
    script.Begin();
    script.PlayScene(1);
    s_calls.clear();
    s_time = 1.0f;
    script.Advance(0.0f);
    const std::vector<std::string> expected = {
        "ui 0x1000007c",
        "ui 0x1000007c",
        "SndScaleType 3 1 100", // category 2 is sound type 3; 150 % is 100 %
        // category 4 is skipped
        // a file id of 0 plays nothing
        Words("SndPlay", {double(0x2001)}),
        Words("SndSetHandleVolume", {1, 0.8}),
        Words("SndPlayAt", {double(0x2001), 100, 200, -10}),
        Words("SndPlay", {double(0x2001)}), // an unbound token: no position
        Words("SndPlayAt", {double(0x2001), -100, 200, -5}),
        Words("SndPlayAt", {double(0x12004), 100, 200, -10}),
        Words("MapEnvFade", {1, 2, 3}),
        "ui 0x10000070",
        "AvSetOpacity 70 0.5 500", // the unbound token 8 does nothing
        "AvSetHeldItems 70 1",
        "AvPlayAnimation 70 12 1 0",
        "AvSetSequenceValue 70 5 0.25",
        "MapEnableTerrainUpdate 0",
        // the attached sound follows its character
        Words("SndSetPosition", {5, 100, 200, -10}),
    };
    EXPECT_EQ(s_calls, expected);
    EXPECT_EQ(script.GetHeightOffset(), 10.0f);
    EXPECT_TRUE(script.GetFlags() & CINE_SCRIPT_VOLUMES_CHANGED);
    EXPECT_TRUE(Logged("sound category 4"));
    EXPECT_TRUE(Logged("sound file id 4294967295 has no name"));
    EXPECT_TRUE(Logged("CharacterAnimateLoopBeginOffset will choose a random animation"));
    const MatEffectParams& fx = MatEffectGetParams();
    EXPECT_EQ(fx.scale, 1.5f);
    EXPECT_EQ(fx.tint[0], 0.1f);
    EXPECT_EQ(fx.tint[1], 0.2f);
    EXPECT_EQ(fx.tintRgb[0], 40);
    EXPECT_EQ(fx.tintRgb[2], 255);

    // The attached sound keeps following the walking character.
    s_agents[70].vx = 10;
    s_calls.clear();
    script.Advance(0.1f);
    EXPECT_EQ(s_calls, (std::vector<std::string>{Words("SndSetPosition", {5, 110, 200, -10})}));
}

// Teardown shows every bound character again, whatever its token number,
// stops the sounds and brings the sound types back.
TEST_F(CineScriptTest, TeardownRestoresEveryBoundCharacter)
{
    s_agents[70] = {0, 0, 0, 0, 0, 100};
    s_agents[71] = {0, 0, 0, 0, 0, 100};
    const std::vector<uint8_t> bytes =
        Assemble("format 0\nopacity 1 0 7 0 0\nopacity 1 0 9 0 0\nsound 1 0 5 100\n");
    {
        CCineScript script(unsigned(bytes.size()), bytes.data());
        script.BindToken(7, 72, u"A");
        script.BindToken(7, 70, u"A"); // bound again: both agents come back
        script.BindToken(9, 71, u"B");
        script.Begin();
        script.PlayScene(1);
        script.Advance(0.0f);
        s_calls.clear();
    }
    std::vector<std::string> shown = Calls("AvSetOpacity");
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"AvSetOpacity 70 1 0", "AvSetOpacity 71 1 0",
                                               "AvSetOpacity 72 1 0"}));
    EXPECT_EQ(Calls("SndRelease"), (std::vector<std::string>{"SndRelease 1 500"}));
    EXPECT_EQ(Calls("SndScaleType").size(), SND_NUM_TYPES);
    EXPECT_EQ(Calls("SndUnregisterEvent").size(), 1u);
    EXPECT_EQ(MatEffectGetParams().scale, 0.0f);
}

// Spoken lines name the speaker; the second line of 41 waits for the
// dialogue sound's event.
TEST_F(CineScriptTest, SpokenLinesAndThePendingLine)
{
    const std::vector<uint8_t> bytes =
        Assemble("format 0\nspeak-two 1 0 7 \"One\" \"Two\"\nspeak 1 0 8 \"Nobody\"\n");
    CCineScript script(unsigned(bytes.size()), bytes.data());
    script.BindToken(7, 70, u"Actor");
    script.PlayScene(1);
    s_calls.clear();
    script.Advance(0.0f);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"ui 0x10000076"}));
    CCineScript::SoundEvent(0);
    EXPECT_EQ(s_calls.size(), 2u);
}

} // namespace
