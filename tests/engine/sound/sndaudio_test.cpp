// Live output: the mixer played by the audio device (SDL's "disk" driver
// writes what it is given to a file, the "dummy" driver discards it), the
// fall-back to no output without a device, and the crash report's section
// about the sound output.
#include "tests/engine/sound/sndtestutil.h"

#include "base/os/win32/exe/errdump/ederror.h"
#include "platform/sndkit/sndmixer.h"
#include "tests/base/os/win32/exe/errdump/crashtest.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/base/rtl/logcapture.h"
#include "tests/support/wait/testwait.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const uint32_t RATE = 22050;

// A second of a 441 Hz square wave of the given amplitude, mono.
SndMixSound* Square(int16_t amplitude)
{
    std::vector<int16_t> pcm(RATE);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (i / 25) % 2 ? amplitude : int16_t(-amplitude);
    return SndMixSoundCreate(SndMixFormat{RATE, 1}, uint32_t(pcm.size() * 2), pcm.data());
}

uint64_t FileBytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

class SndAudio : public SndEngineTest
{
  protected:
    void TearDown() override
    {
        if (SndMixIsOpen())
            SndMixClose();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SndEngineTest::TearDown();
    }
    CTestDir m_dir;
};

} // namespace

TEST_F(SndAudio, TheDeviceAsksTheMixerForItsBlocks)
{
    const std::string file = m_dir.Posix("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ASSERT_TRUE(SndMixOpen(RATE, SNDMIX_SINK_AUDIO, nullptr, false));
    SndMixOutputInfo info;
    SndMixGetOutputInfo(&info);
    EXPECT_EQ(info.sink, SNDMIX_SINK_AUDIO);
    EXPECT_STREQ(info.driver, "disk");
    EXPECT_NE(info.version, 0u);

    SndMixSound* sound = Square(8000);
    const SndMixVoice voice = SndMixPlay(sound, true, false);
    ASSERT_GE(voice, 0);
    // Nobody renders by hand: the voice moves because the device asks.
    uint32_t played = 0;
    ASSERT_TRUE(TestWaitUntil([&] {
        return SndMixGetPosition(voice, &played) && played >= 4 * 1024 &&
               FileBytes(file) >= 16 * 1024;
    }));
    SndMixClose();
    SndMixSoundRelease(sound);

    // 16-bit stereo as asked: the square wave in both channels alike.
    const std::string bytes = ReadWholeFile(file);
    ASSERT_GE(bytes.size(), 16u * 1024);
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // The device may write silence before the voice starts (on a loaded
    // machine, many blocks of it): count from the wave's first loud frame.
    int peak = 0;
    size_t loud = 0, first = samples.size();
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]) << i;
        peak = std::max(peak, std::abs(int(samples[i])));
        if (std::abs(int(samples[i])) > 2000) {
            first = std::min(first, i);
            ++loud;
        }
        if (HasFailure())
            break;
    }
    EXPECT_GT(peak, 4000);
    EXPECT_LE(peak, 8000);
    ASSERT_LT(first, samples.size());
    EXPECT_GT(loud, (samples.size() - first) / 8);
}

TEST_F(SndAudio, WithoutADeviceTheMixerRunsWithNoOutputAndSaysSoOnce)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CLogCapture log;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(SndMixOpen(RATE, SNDMIX_SINK_AUDIO, nullptr, true));
        SndMixOutputInfo info;
        SndMixGetOutputInfo(&info);
        EXPECT_EQ(info.sink, SNDMIX_SINK_NONE);
        // Real time on the mixer's own thread.
        SndMixSound* sound = Square(1000);
        const SndMixVoice voice = SndMixPlay(sound, true, false);
        uint32_t played = 0;
        EXPECT_TRUE(
            TestWaitUntil([&] { return SndMixGetPosition(voice, &played) && played >= 2048; }));
        SndMixClose();
        SndMixSoundRelease(sound);
    }
    // Once per run (an earlier test of the run may have said it already).
    EXPECT_LE(log.Count("the sound is not played"), 1u);
}

TEST_F(SndAudio, TheKitDeviceOpensTheAudioDevice)
{
    int sink = -1;
    const char* path = nullptr;
    bool realTime = false;
    SndKitGetOutput(&sink, &path, &realTime);
    SndKitSetOutput(SNDMIX_SINK_AUDIO, nullptr, true);
    ASSERT_TRUE(Start(SND_DEVICE_FMOD));
    SndMixOutputInfo info;
    SndMixGetOutputInfo(&info);
    EXPECT_EQ(info.sink, SNDMIX_SINK_AUDIO);
    EXPECT_STREQ(info.driver, "dummy");
    SndShutdown();
    SndKitSetOutput(sink, path, realTime);
}

TEST_F(SndAudio, TheFirstDeviceOfTheRunDescribesTheOutputInTheCrashReport)
{
    for (unsigned kind : {unsigned(SND_DEVICE_FMOD), unsigned(SND_DEVICE_DSOUND)}) {
        CTestDir dir;
        const int status = RunChild([&] {
            ErrReportInstall();
            ErrSetReportFolder(dir.Path().c_str());
            ErrReportClearSections();
            SndResetDeviceInfoReport();
            SndKitSetOutput(SNDMIX_SINK_AUDIO, nullptr, true);
            if (!Start(kind))
                _exit(3);
            SndShutdown();
            if (!Start(kind))
                _exit(4);
            ASSERT_MSG(false, "sound report");
        });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string log = ReadWholeFile(dir.Posix("Tallowin.log"));
        const std::string section = "*--> DirectSound Device Info <--*\r\n";
        const size_t at = log.find(section);
        ASSERT_NE(at, std::string::npos) << log.substr(0, 400);
        EXPECT_EQ(log.find(section, at + 1), std::string::npos); // once, though started twice
        EXPECT_NE(log.find("3D channels  = 0\r\n2D channels  = 0\r\nEAX support  = None\r\n"
                           "Device count = ",
                           at),
                  std::string::npos);
    }
}
