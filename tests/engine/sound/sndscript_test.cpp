// Sound scripts, written by the test assembler: control flow, faults that
// end a script and faults that are absorbed, random picks, and scripts that
// play child sounds through the engine.
#include "tests/engine/sound/sndtestutil.h"

#include <set>

namespace {

const uint32_t KEY = 0x30000123;

// Runs a script image in a fresh context.
struct ScriptRun
{
    explicit ScriptRun(const SndScriptAsm& a, const char16_t* path = u"")
    {
        std::vector<uint8_t> image = a.Image();
        code = SndScriptCodeCreate(path, image.data(), uint32_t(image.size()));
        const float origin[3] = {0, 0, 0};
        context = SndScriptContextCreate(code, origin, 0, 0);
    }
    ~ScriptRun()
    {
        HandleClose(context);
        HandleClose(code);
    }
    uint32_t Run() { return SndScriptRun(context); }
    HSndScriptCode code;
    HSndScriptContext context;
};

SndScriptAsm& SetVar(SndScriptAsm& a) // pops the value on top into KEY
{
    return a.Push(int32_t(KEY)).Op(SOP_SET_VARIABLE);
}

TEST(SndScript, WaitOperandsAndEnds)
{
    struct Case
    {
        int32_t wait;
        uint32_t first;
        uint32_t second;
    } cases[] = {{0, 1, 0}, {300001, 1, 0}, {-5, 1, 0}, {1000, 1000, 0}, {300000, 300000, 0}};
    for (const Case& c : cases) {
        SndScriptAsm a;
        a.Push(c.wait).Op(SOP_WAIT).Push(1);
        SetVar(a).Op(SOP_END);
        SndSetVariable(KEY, 0);
        ScriptRun run(a);
        EXPECT_EQ(run.Run(), c.first) << c.wait;
        EXPECT_EQ(run.Run(), c.second) << c.wait;
        EXPECT_EQ(SndGetVariable(KEY), c.first == uint32_t(c.wait) ? 1 : 0) << c.wait;
    }
}

TEST(SndScript, EndingFaults)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"falls off the end", {}},
        {"bad opcode", {48, SOP_PUSH, 9, 0, 0, 0}},
        {"truncated push", {SOP_PUSH, 1, 2}},
        {"jump past the code", {SOP_JMP, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SndScriptAsm a;
        a.Push(7);
        SetVar(a).Raw(c.tail);
        SndSetVariable(KEY, 0);
        ScriptRun run(a);
        EXPECT_EQ(run.Run(), 0u) << c.what;
        EXPECT_EQ(SndGetVariable(KEY), 7) << c.what; // what ran before stays done
    }
}

TEST(SndScript, LoopWithoutWaitStopsAfter499Instructions)
{
    SndScriptAsm a;
    a.Label("top").Reg(SOP_LOAD, 0).Push(1).Op(SOP_ADD).Reg(SOP_STORE, 0);
    SetVar(a).Jump(SOP_JMP, "top"); // seven instructions a turn
    SndSetVariable(KEY, 0);
    ScriptRun run(a);
    EXPECT_EQ(run.Run(), 0u);
    EXPECT_EQ(SndGetVariable(KEY), 71); // 71 turns of 7, then two more
}

TEST(SndScript, AbsorbedFaults)
{
    struct Case
    {
        const char* what;
        SndScriptAsm code;
        int32_t expected;
    };
    std::vector<Case> cases;
    {
        SndScriptAsm a; // register 40 is register 0
        a.Push(9).Reg(SOP_STORE, 40).Op(SOP_DROP).Reg(SOP_LOAD, 0);
        cases.push_back({"register out of range", SetVar(a), 9});
    }
    {
        SndScriptAsm a; // popping an empty stack leaves the bottom slot's value
        a.Push(5).Op(SOP_DROP).Op(SOP_DROP).Reg(SOP_STORE, 2).Op(SOP_DROP).Op(SOP_DROP);
        a.Reg(SOP_LOAD, 2);
        cases.push_back({"empty pops", SetVar(a), 5});
    }
    {
        SndScriptAsm a; // a full stack drops what is pushed
        for (int i = 0; i < 33; ++i)
            a.Push(i);
        a.Op(SOP_DROP); // drops 31: 32 never got on
        cases.push_back({"full stack", SetVar(a), 30});
    }
    {
        SndScriptAsm a; // jz and jnz with comparisons
        a.Push(3).Push(4).Op(SOP_LESS).Jump(SOP_JZ, "no").Push(11);
        SetVar(a).Op(SOP_END).Label("no").Push(22);
        cases.push_back({"less and jz", SetVar(a), 11});
    }
    {
        SndScriptAsm a;
        a.Push(6).Push(6).Op(SOP_NOT_EQUAL).Push(3).Op(SOP_ADD).Push(1).Op(SOP_SUB);
        cases.push_back({"arithmetic", SetVar(a), 2});
    }
    {
        SndScriptAsm a; // parameters: set, get, unknown reads 0
        a.Push(44).Push(int32_t(0x30000777)).Op(SOP_SET_PARAM).Push(int32_t(0x30000777));
        a.Op(SOP_GET_PARAM).Push(int32_t(0x30000778)).Op(SOP_GET_PARAM).Op(SOP_ADD);
        cases.push_back({"parameters", SetVar(a), 44});
    }
    {
        SndScriptAsm a; // a bad type in scaleType does nothing
        a.Push(0).Push(50).Push(9).Op(SOP_SCALE_TYPE).Push(1);
        cases.push_back({"scaleType type 9", SetVar(a), 1});
    }
    for (Case& c : cases) {
        SndSetVariable(KEY, -1);
        ScriptRun run(c.code);
        run.Run();
        EXPECT_EQ(SndGetVariable(KEY), c.expected) << c.what;
    }
}

TEST(SndScript, RandomOtherNeverPicksTheExcludedValue)
{
    SndScriptAsm a;
    a.Push(2).Push(3).Push(1).Op(SOP_RANDOM_OTHER); // x = 2, b = 3, a = 1
    SetVar(a);
    std::set<int32_t> seen;
    ScriptRun run(a);
    for (int i = 0; i < 200; ++i) {
        SndScriptReset(run.context);
        run.Run();
        seen.insert(SndGetVariable(KEY));
    }
    EXPECT_EQ(seen, (std::set<int32_t>{1, 3}));

    SndScriptAsm r;
    r.Push(-3).Push(3).Op(SOP_RANDOM);
    SetVar(r);
    ScriptRun run2(r);
    for (int i = 0; i < 100; ++i) {
        SndScriptReset(run2.context);
        run2.Run();
        int32_t v = SndGetVariable(KEY);
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 3);
    }
}

TEST(SndScript, MusicTrackBitsAndState)
{
    SndSetMusicState(4, 0x5);
    SndScriptAsm a;
    a.Push(2)
        .Op(SOP_MUSIC_TRACK_BIT)
        .Op(SOP_MUSIC_STATE)
        .Op(SOP_ADD)
        .Push(34)
        .Op(SOP_MUSIC_TRACK_BIT)
        .Op(SOP_ADD);
    SetVar(a);
    ScriptRun run(a);
    run.Run();
    EXPECT_EQ(SndGetVariable(KEY), 4 + 4 + 4); // bit 2 of 5, the state, bit 34 mod 32
    SndSetMusicState(0, 0);
}

class SndScripts : public SndEngineTest
{
  protected:
    void SetUp() override
    {
        SndEngineTest::SetUp();
        m_child = SndTestContent::Get().Mp3("child.mp3", 22050, 1, 0.5, 48);
    }
    std::u16string WriteScript(const std::string& name, const SndScriptAsm& a)
    {
        return SndTestContent::Get().WriteFile(name, a.Image());
    }
    std::u16string m_child;
};

TEST_F(SndScripts, LoopingChildKeepsTheScriptAlive)
{
    SndScriptAsm a;
    a.File(u"child.mp3").Push(0).Op(SOP_DURATION).Push(0).Op(SOP_PLAY).Op(SOP_END);
    std::u16string script = WriteScript("loop.snd", a);
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    HSound h = SndPlay(script.c_str(), SND_TYPE_EFFECT);
    ASSERT_TRUE(WaitFor([] { return SndGetStat(SND_STAT_SOUNDS) == 2; }, 20));
    EXPECT_EQ(SndGetStat(SND_STAT_SCRIPTS), 1u);
    Advance(2000);
    EXPECT_TRUE(SndIsPlaying(h));
    EXPECT_EQ(SndGetStat(SND_STAT_SOUNDS), 2u);
    SndStop(h, 0);
    EXPECT_EQ(SndGetStat(SND_STAT_SOUNDS), 0u);
    HandleClose(h);
}

TEST_F(SndScripts, PlayBeyondTheTableIsSkippedAndOneShotChildrenEnd)
{
    SndScriptAsm a;
    a.File(u"child.mp3").Push(5).Op(SOP_PLAY).Push(1);
    SetVar(a).Push(0).Op(SOP_PLAY).Op(SOP_END);
    std::u16string script = WriteScript("skip.snd", a);
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    SndSetVariable(KEY, 0);
    HSound h = SndPlay(script.c_str(), SND_TYPE_EFFECT);
    ASSERT_TRUE(WaitFor([] { return SndGetVariable(KEY) == 1; }, 20));
    // The child plays its half second, then the script finds no children
    // and ends with it.
    ASSERT_TRUE(WaitFor([&] { return !SndIsPlaying(h); }, 20));
    EXPECT_EQ(SndGetStat(SND_STAT_SOUNDS), 0u);
    HandleClose(h);
}

TEST_F(SndScripts, WaitSchedulesTheNextRun)
{
    SndScriptAsm a;
    a.Label("top").Reg(SOP_LOAD, 1).Push(1).Op(SOP_ADD).Reg(SOP_STORE, 1);
    SetVar(a).Push(1000).Op(SOP_WAIT).Jump(SOP_JMP, "top");
    std::u16string script = WriteScript("wait.snd", a);
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    SndSetVariable(KEY, 0);
    HSound h = SndPlay(script.c_str(), SND_TYPE_EFFECT);
    ASSERT_TRUE(WaitFor([] { return SndGetVariable(KEY) == 1; }, 1));
    Advance(980);
    EXPECT_EQ(SndGetVariable(KEY), 1);
    Advance(40);
    EXPECT_EQ(SndGetVariable(KEY), 2);
    SndSetScriptParam(h, 1, 2); // reaches the context without effect on the loop
    HandleClose(h);             // a scripted sound ends with its handle
    EXPECT_EQ(SndGetStat(SND_STAT_SCRIPTS), 0u);
}

} // namespace

namespace {

// A full instance queue makes room by ending its oldest lowest-class sound;
// a running script holds no voice and is never that sound, even when its own
// child asks for the room.
TEST_F(SndScripts, ChildOfAScriptNeverEndsItsOwnParent)
{
    SndLoadCategories(SndTestContent::Get()
                          .WriteProfile("many.ini", u"[default]\nMinSounds=400\nMaxSounds=400\n")
                          .c_str());
    SndScriptAsm a;
    a.File(u"child.mp3").Push(100).Op(SOP_WAIT).Push(0).Op(SOP_PLAY).Push(1);
    SetVar(a).Op(SOP_END);
    std::u16string script = WriteScript("parent.snd", a);
    // The background sounds last three seconds, long enough for the child's
    // file to be decoded while they play.
    std::u16string longFile = SndTestContent::Get().Mp3("bg3.mp3", 22050, 1, 3.0, 48);
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    HSound warm = SndPlay(longFile.c_str(), SND_TYPE_BACKGROUND);
    ASSERT_TRUE(WaitFor([&] { return Sound(warm) && Sound(warm)->m_buffer; }, 1));
    SndStop(warm, 0); // the file stays cached
    SndSetVariable(KEY, 0);
    HSound parent = SndPlay(script.c_str(), SND_TYPE_BACKGROUND);
    std::vector<HSound> background;
    for (int i = 0; i < 255; ++i)
        background.push_back(SndPlay(longFile.c_str(), SND_TYPE_BACKGROUND));
    EXPECT_EQ(SndSoundsQueueCount(), 255u);
    // The child (an effect) outranks the oldest background sound.
    ASSERT_TRUE(WaitFor([&] { return !SndIsPlaying(background[0]); }, 1));
    EXPECT_EQ(SndGetVariable(KEY), 1);
    EXPECT_TRUE(SndIsPlaying(parent));
    EXPECT_TRUE(SndIsPlaying(background[1]));
    for (HSound h : background)
        HandleClose(h);
    HandleClose(parent);
    HandleClose(warm);
}

} // namespace
