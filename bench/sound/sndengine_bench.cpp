// Cost of the software mixer for one block of 1024 frames with all 128 voices
// busy (a block lasts 23 ms at 44.1 kHz), and of one engine update with 255
// sound instances on the mute device. The engine's sound file is made at
// start by lame from a generated tone.
#include "engine/sound/sndint.h"
#include "platform/sndkit/sndmixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Appends v with its lowest byte first, the byte order of WAV headers and samples.
void PutLe(std::vector<uint8_t>* out, uint32_t v, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// A one-second 440 Hz mono tone at 22050 Hz as an MP3 file; empty path when
// lame is missing.
std::string MakeToneMp3()
{
    char folder[] = "/tmp/sndbench-XXXXXX";
    if (!mkdtemp(folder))
        return "";
    std::string wav = std::string(folder) + "/tone.wav";
    std::string mp3 = std::string(folder) + "/tone.mp3";
    const uint32_t rate = 22050;
    std::vector<uint8_t> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // 36 header bytes after the size field plus the samples: one second at 2 bytes each is 44100,
    // so the field holds 44136.
    PutLe(&file, 36 + rate * 2, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(&file, 16, 4);
    PutLe(&file, 1, 2);
    PutLe(&file, 1, 2);
    PutLe(&file, rate, 4);
    PutLe(&file, rate * 2, 4);
    PutLe(&file, 2, 2);
    PutLe(&file, 16, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutLe(&file, rate * 2, 4);
    for (uint32_t i = 0; i < rate; ++i)
        PutLe(&file, uint16_t(int16_t(8000 * sin(2 * M_PI * 440 * i / rate))), 2);
    FILE* f = fopen(wav.c_str(), "wb");
    if (!f)
        return "";
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    std::vector<std::string> args = {"lame", "--quiet", "-b", "64", wav, mp3};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // Starts as a failure, so a lame that cannot be spawned also yields the empty path. On success
    // the MP3 stays on disk for the engine to open, and the caller deletes it.
    int status = 1;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    return status == 0 ? mp3 : "";
}

// Starts a looping voice on every mixer voice with a mix of mono, stereo, panned and positioned
// sounds, then times the rendering of single blocks. The setup lies outside the timed loop.
void BM_MixerBlock128Voices(benchmark::State& state)
{
    SndMixOpen(44100, SNDMIX_SINK_NONE, nullptr, false);
    std::vector<int16_t> mono(22050), stereo(2 * 22050);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = int16_t(8000 * sin(0.05 * double(i)));
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = int16_t(6000 * sin(0.03 * double(i)));
    // The size is in bytes, not samples: 44100 for the mono sound and 88200 for the stereo one.
    // Both last one second at 22050 Hz.
    SndMixSound* m =
        SndMixSoundCreate(SndMixFormat{22050, 1}, uint32_t(mono.size() * 2), mono.data());
    SndMixSound* s =
        SndMixSoundCreate(SndMixFormat{22050, 2}, uint32_t(stereo.size() * 2), stereo.data());
    const float origin[3] = {0, 0, 0}, forward[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    SndMixSetListener(origin, forward, up);
    for (unsigned i = 0; i < SNDMIX_VOICES; ++i) {
        // Every fourth voice plays the stereo sound, so of 128 voices 32 are stereo and 96 mono.
        // Their numbers are all even, so the positioned voices below, which are odd, are all mono.
        SndMixVoice v = SndMixPlay(i % 4 ? m : s, true, false);
        SndMixSetVolume(v, 0.3f);
        // The rates run from 17640 Hz for voice 0 to about 28841 Hz for voice 127. None equals the
        // 44100 Hz output, so every voice needs its rate converted.
        SndMixSetFrequency(v, 22050.0f * (0.8f + 0.004f * float(i)));
        if (i % 2) {
            // Spreads the odd voices from left to right in front of the listener: voice 1 is at x
            // = -630 and voice 127 at x = 630.
            const float pos[3] = {float(i) * 10 - 640, 300, 0};
            SndMixSet3d(v, true, pos, 300, 100000, false);
        } else {
            // The pan takes seven values from -1 to about 0.71, so a remainder of 0 is -1.
            SndMixSetPan(v, float(i % 7) / 3.5f - 1.0f);
        }
    }
    SndMixSoundRelease(m);
    SndMixSoundRelease(s);
    std::vector<int16_t> out(2 * SNDMIX_BLOCK_FRAMES);
    for (auto _ : state) {
        SndMixRender(out.data(), SNDMIX_BLOCK_FRAMES);
        benchmark::DoNotOptimize(out.data());
    }
    // Read before the mixer closes. It shows whether the voices were still playing at the end of
    // the measured run.
    state.counters["voices"] = double(SndMixGetPlayingCount());
    state.SetItemsProcessed(int64_t(state.iterations()) * SNDMIX_BLOCK_FRAMES);
    SndMixClose();
}
BENCHMARK(BM_MixerBlock128Voices)->Unit(benchmark::kMicrosecond);

// The engine's clock for this benchmark. It moves only where the code below adds to it, so engine
// time does not depend on how fast the machine runs.
uint32_t s_clock = 1000;
uint32_t Clock()
{
    return s_clock;
}

void BM_EngineUpdate255Instances(benchmark::State& state)
{
    std::string mp3 = MakeToneMp3();
    if (mp3.empty()) {
        state.SkipWithError("lame is missing");
        return;
    }
    // Copying char by char into UTF-16 is correct because the path is plain ASCII.
    std::u16string path(mp3.begin(), mp3.end());
    SndSetClockProc(Clock);
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndSetWindow(reinterpret_cast<void*>(1));
    SndInit(1);
    SndCategory* c = SndCategoryCreate(SND_CATEGORY_DEFAULT);
    // Raises the limits above the 255 instances started below, so that the category's limits leave
    // room for all of them.
    c->m_minSounds = c->m_maxSounds = c->m_limit = 400;
    float listener[3] = {0, 0, 0};
    const float forward[3] = {0, 1, 0};
    std::vector<HSound> handles;
    HSound first = SndPlay(path.c_str(), SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    // Waits until the first sound has its buffer, so that this start-up work stays out of the
    // timed loop. Each round sleeps a real millisecond and moves the engine's clock by 20; after
    // 20000 rounds the wait gives up.
    for (int i = 0;
         i < 20000 &&
         !static_cast<CSoundHandle*>(HandleLookup(first, HANDLE_KEY_SOUND))->m_sound->m_buffer;
         ++i) {
        usleep(1000);
        s_clock += 20;
        SndUpdate();
    }
    handles.push_back(first);
    for (int i = 1; i < 255; ++i) {
        if (i % 2) {
            // Puts the 127 odd instances on a grid 40 units apart, 16 to a row: instance 35 is at
            // x = 120, y = 80.
            const float pos[3] = {float(i % 16) * 40, float(i / 16) * 40, 0};
            handles.push_back(
                SndPlayAt(path.c_str(), SND_TYPE_BACKGROUND | SND_FLAG_LOOPING, pos, 10));
        } else {
            handles.push_back(SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING));
        }
    }
    for (auto _ : state) {
        s_clock += 16;
        // The listener moves one unit per update and jumps back after 400, so positions relative
        // to it keep changing: a clock of 6416 gives 401 % 400 = 1.
        listener[0] = float((s_clock / 16) % 400);
        SndSetListener(listener, forward);
        benchmark::DoNotOptimize(SndUpdate());
    }
    state.counters["instances"] = double(SndGetStat(SND_STAT_SOUNDS));
    // The handles are closed while the engine is still up, and the file is deleted only after the
    // shutdown.
    for (HSound h : handles)
        HandleClose(h);
    SndShutdown();
    SndSetClockProc(nullptr);
    unlink(mp3.c_str());
}
BENCHMARK(BM_EngineUpdate255Instances)->Unit(benchmark::kMicrosecond);

} // namespace
