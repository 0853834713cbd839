// A scripted scene rendered by the software mixer into a WAV file, checked
// with sox's statistics per channel, in the test's own temporary folder.
#include "tests/engine/sound/sndtestutil.h"

#include "platform/sndkit/sndmixer.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Runs sox's "stat" effect on one channel of a WAV file and returns its
// report (sox writes it to standard error).
std::string SoxStat(const std::string& wav, int channel, const std::string& reportPath)
{
    std::vector<std::string> args = {"sox", wav, "-n", "remix", std::to_string(channel), "stat"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid;
    int err = posix_spawnp(&pid, "sox", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err)
        return "";
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<uint8_t> report = Mp3TestReadFile(reportPath);
    return std::string(report.begin(), report.end());
}

double StatValue(const std::string& report, const std::string& name)
{
    size_t at = report.find(name);
    if (at == std::string::npos)
        return -1;
    size_t colon = report.find(':', at);
    return atof(report.c_str() + colon + 1);
}

class SndScene : public SndEngineTest
{
  protected:
    void TearDown() override
    {
        SndEngineTest::TearDown();
        SndKitSetOutput(SNDMIX_SINK_NONE, nullptr, true);
    }
};

TEST_F(SndScene, ScriptedSceneThroughTheWavSink)
{
    SndTestContent::Get().Mp3("tone.mp3", 22050, 1, 1.0, 64);
    // Left: full level; right: a second voice at a third of the level that
    // starts half a second later.
    SndScriptAsm a;
    a.File(u"tone.mp3");
    a.Push(-100).Op(SOP_PAN).Push(100).Op(SOP_VOLUME).Push(0).Op(SOP_PLAY);
    a.Push(500).Op(SOP_WAIT);
    a.Push(100).Op(SOP_PAN).Push(33).Op(SOP_VOLUME).Push(0).Op(SOP_PLAY).Op(SOP_END);
    std::u16string script = SndTestContent::Get().WriteFile("scene.snd", a.Image());

    CMp3TestDir dir;
    std::string wav = dir.File("sound-scene.wav");
    SndKitSetOutput(SNDMIX_SINK_WAV, wav.c_str(), false);
    ASSERT_TRUE(Start(SND_DEVICE_FMOD));
    SndSetVolume(SND_TYPE_EFFECT, 1.0f);
    Advance(100);
    HSound h = SndPlay(script.c_str(), SND_TYPE_EFFECT);
    ASSERT_TRUE(WaitFor([] { return SndMixGetPlayingCount() >= 1; }, 1));
    // Two seconds, rendered in step with the engine's clock.
    for (int i = 0; i < 40; ++i) {
        SndMixRender(nullptr, 44100 / 20);
        Advance(50, 50);
        if (i == 9) { // the second voice must have started by now
            ASSERT_TRUE(WaitFor([] { return SndMixGetPlayingCount() >= 2; }, 1));
        }
    }
    HandleClose(h);
    SndShutdown(); // finishes the WAV file

    std::string left = SoxStat(wav, 1, dir.File("left.txt"));
    std::string right = SoxStat(wav, 2, dir.File("right.txt"));
    ASSERT_NE(left.find("RMS"), std::string::npos) << left;
    double leftRms = StatValue(left, "RMS     amplitude");
    double rightRms = StatValue(right, "RMS     amplitude");
    double leftPeak = StatValue(left, "Maximum amplitude");
    double length = StatValue(left, "Length (seconds)");
    EXPECT_NEAR(length, 2.0, 0.01);
    EXPECT_GT(leftRms, 0.05);
    EXPECT_LT(leftPeak, 1.0); // no clipping
    EXPECT_GT(leftPeak, 0.2);
    // The right voice is quieter by about 10 dB and plays a little later.
    EXPECT_GT(rightRms, 0.01);
    EXPECT_GT(leftRms / rightRms, 2.0);
    EXPECT_LT(leftRms / rightRms, 6.0);
}

} // namespace
