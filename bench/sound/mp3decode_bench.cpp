// MP3 decoding speed as a real-time factor (seconds of audio decoded per
// second), for our decoder and, when the library is there, for libmpg123 on
// the same files in the same binary. The files are made at start by lame from
// a generated signal of a few seconds.
#include "engine/sound/mp3/mp3api.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(TL_HAVE_LIBMPG123)
#include <mpg123.h>
#endif

// Passed to posix_spawnp so that lame runs with this process's environment. POSIX leaves the
// declaration to the program.
extern char** environ;

namespace {

// One test stream. The data stays empty until the first benchmark that needs it calls Encode, and
// later runs and the other decoder then reuse the same bytes.
struct CFile {
    const char* name;
    uint32_t rate;
    uint32_t channels;
    uint32_t kbps;
    std::vector<uint8_t> data;
    double seconds = 0;
};

// The registered benchmarks keep pointers to these elements, so the array must stay in place for
// the whole run. It must also be defined above s_registered, whose initializer walks it.
CFile s_files[] = {
    {"44k_stereo_128", 44100, 2, 128, {}},
    {"44k_stereo_320", 44100, 2, 320, {}},
    {"22k_stereo_64", 22050, 2, 64, {}},
    {"8k_mono_16", 8000, 1, 16, {}},
};

const double SECONDS = 5.0;

// Appends the low bytes of v with the least significant first, as WAV headers and samples need:
// 0x1234 in 2 bytes becomes 0x34, 0x12.
void Put(std::vector<uint8_t>* out, uint32_t v, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// Builds a 16-bit PCM WAV in memory, has lame convert it in a fresh temporary folder and reads the
// MP3 back. It succeeds only if lame exits with 0 and has left some data.
bool Encode(CFile* file)
{
    const uint32_t n = uint32_t(file->rate * SECONDS);
    std::vector<uint8_t> wav;
    // Two bytes per sample: five seconds of 44100 Hz stereo are 220500 frames and 882000 bytes.
    const uint32_t dataBytes = n * file->channels * 2;
    for (char c : std::string("RIFF"))
        wav.push_back(uint8_t(c));
    // The RIFF size counts what follows its own first 8 bytes, which is the remaining 36 bytes of
    // the 44-byte header plus the samples.
    Put(&wav, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt "))
        wav.push_back(uint8_t(c));
    Put(&wav, 16, 4);
    Put(&wav, 1, 2);
    Put(&wav, file->channels, 2);
    Put(&wav, file->rate, 4);
    Put(&wav, file->rate * file->channels * 2, 4);
    Put(&wav, file->channels * 2, 2);
    Put(&wav, 16, 2);
    for (char c : std::string("data"))
        wav.push_back(uint8_t(c));
    Put(&wav, dataBytes, 4);
    // The fixed seed gives the same noise in every run, so results from different runs compare the
    // same input.
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-1, 1);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < n; ++i) {
        const double t = double(i) / file->rate;
        for (uint32_t ch = 0; ch < file->channels; ++ch) {
            // A rising tone, a steady tone and noise, with a 60-sample noise burst three times a
            // second for sharp attacks. The channels get different tones. The amplitudes add up to
            // at most 1.2, so scaling by 20000 peaks at 24000 and fits int16_t.
            const double v = 0.4 * std::sin(2 * pi * (220 + 600 * ch + 400 * t) * t) +
                             0.2 * std::sin(2 * pi * 1760 * t * (1 + 0.1 * ch)) + 0.1 * noise(rng) +
                             ((i % (file->rate / 3)) < 60 ? 0.5 * noise(rng) : 0.0);
            Put(&wav, uint16_t(int16_t(std::lround(v * 20000))), 2);
        }
    }
    // mkdtemp writes the folder's name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/mp3bench-XXXXXX";
    if (!mkdtemp(dir))
        return false;
    const std::string in = std::string(dir) + "/in.wav";
    const std::string out = std::string(dir) + "/out.mp3";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(wav.data(), 1, wav.size(), f);
    std::fclose(f);
    const std::string kbps = std::to_string(file->kbps);
    std::vector<std::string> args = {"lame", "-t", "--quiet", "-b", kbps};
    if (file->channels == 1)
        args.insert(args.end(), {"-m", "m"});
    args.insert(args.end(), {in, out});
    // The pointers refer to the strings in args, which must not change from here until the spawn.
    // The list needs the closing null.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // Starts as a failure, so a spawn that never happens also makes the function return false.
    int status = 1;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    f = std::fopen(out.c_str(), "rb");
    if (f) {
        uint8_t buf[65536];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof(buf), f)) > 0)
            file->data.insert(file->data.end(), buf, buf + got);
        std::fclose(f);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    // rmdir removes only an empty folder, so both files have to go first.
    rmdir(dir);
    file->seconds = SECONDS;
    return status == 0 && !file->data.empty();
}

// Decodes the whole file once per iteration. The library may call this function several times to
// settle the iteration count, and only a call that finds no data encodes, before the timed loop.
void Ours(benchmark::State& state, CFile* file)
{
    if (file->data.empty() && !Encode(file)) {
        state.SkipWithError("lame is needed to make the files");
        return;
    }
    Mp3Startup();
    Mp3Decoder* mp = new Mp3Decoder;
    static int16_t frame[MP3_MAX_FRAME_SAMPLES * MP3_MAX_CHANNELS];
    for (auto _ : state) {
        Mp3Open(mp, file->data.data(), uint32_t(file->data.size()), nullptr);
        for (;;) {
            // Mp3Decode takes the position and the room by pointer, so both are set afresh for
            // each frame. Every frame lands in the same buffer, and the loop ends at the first
            // result other than OK.
            uint8_t* dst = reinterpret_cast<uint8_t*>(frame);
            uint32_t room = sizeof(frame);
            if (Mp3Decode(mp, &dst, &room) != MP3_DECODE_OK)
                break;
        }
        benchmark::DoNotOptimize(frame);
    }
    delete mp;
    // kIsRate divides the seconds of audio by the measured time: 100 iterations of 5 seconds done
    // in 2 seconds show as 250.
    state.counters["realtime_x"] =
        benchmark::Counter(file->seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

#if defined(TL_HAVE_LIBMPG123)
void Libmpg123(benchmark::State& state, CFile* file)
{
    if (file->data.empty() && !Encode(file)) {
        state.SkipWithError("lame is needed to make the files");
        return;
    }
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Without gapless handling libmpg123 also delivers the encoder's delay and padding samples
    // instead of cutting them off.
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    // Clears all accepted output formats and then allows just the file's own rate and channels as
    // 16-bit samples, so no resampling or other sample type enters the comparison.
    mpg123_format_none(mh);
    mpg123_format(mh, long(file->rate), int(file->channels), MPG123_ENC_SIGNED_16);
    static unsigned char out[1 << 16];
    for (auto _ : state) {
        mpg123_open_feed(mh);
        mpg123_feed(mh, file->data.data(), file->data.size());
        for (;;) {
            size_t done = 0;
            const int r = mpg123_read(mh, out, sizeof(out), &done);
            // MPG123_NEW_FORMAT announces the stream's format and is not an end. Once the fed data
            // is used up, the read asks for more, and that ends the loop.
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(mh);
        benchmark::DoNotOptimize(out);
    }
    mpg123_delete(mh);
    state.counters["realtime_x"] =
        benchmark::Counter(file->seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
#endif

int RegisterAll()
{
#if defined(TL_HAVE_LIBMPG123) && MPG123_API_VERSION < 46
    // Library versions before API 46 need this call ahead of any other. It runs once here, before
    // a handle can be made.
    mpg123_init();
#endif
    for (CFile& file : s_files) {
        benchmark::RegisterBenchmark((std::string("Mp3Decode/ours/") + file.name).c_str(), Ours,
                                     &file)
            ->Unit(benchmark::kMillisecond);
#if defined(TL_HAVE_LIBMPG123)
        benchmark::RegisterBenchmark((std::string("Mp3Decode/libmpg123/") + file.name).c_str(),
                                     Libmpg123, &file)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return 0;
}

// The initializer registers the benchmarks before main runs, because their names are built from
// the table at run time.
const int s_registered = RegisterAll();

} // namespace
