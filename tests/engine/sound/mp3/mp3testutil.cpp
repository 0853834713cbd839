// Helpers of the MP3 decoder tests.
#include "tests/engine/sound/mp3/mp3testutil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// These helpers turn test PCM into MP3 and MP3 back into samples, so that two decoders can be
// compared. Encoding and reference decoding write their input into the scratch folder, run a tool
// as a child process and read back the file it leaves; our decoder runs in-process on the same
// bytes. A failed tool or a stream that does not open gives an empty vector, so callers check
// sizes before they trust a comparison. File names are fixed within a folder, and later calls
// overwrite earlier files.
extern char** environ;

CMp3TestDir::CMp3TestDir()
{
    std::string templ = std::string(TL_BINARY_DIR) + "/mp3test-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place. On failure m_path stays empty, and the
    // destructor then removes nothing.
    if (mkdtemp(templ.data()))
        m_path = templ;
}

CMp3TestDir::~CMp3TestDir()
{
    if (!m_path.empty()) {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(m_path, ec);
    }
}

bool Mp3TestRun(const std::vector<std::string>& args, const std::string& stdoutPath)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The list must end in a null pointer. The other entries borrow the strings in args, which
    // outlive the spawn.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With an empty standard input the child cannot wait for, or consume, the test's own input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    // The error comes back as the result, not in errno. A program that cannot be started may
    // instead show up as a child exiting with 127, which the status check below catches.
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    // A child ended by a signal counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> Mp3TestReadFile(const std::string& path)
{
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof(buf), f)) > 0)
        data.insert(data.end(), buf, buf + got);
    std::fclose(f);
    return data;
}

void Mp3TestWriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

static void Put(std::vector<uint8_t>* out, uint32_t v, unsigned bytes)
{
    // Low byte first, as WAV needs: 44100 (0xAC44) in two bytes gives 44 AC.
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

void Mp3TestWriteWav(const std::string& path, uint32_t rate, uint32_t channels,
                     const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The size counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data
    // header, then the samples. 100 samples give 236.
    Put(&out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(&out, 16, 4);
    Put(&out, 1, 2);
    Put(&out, channels, 2);
    Put(&out, rate, 4);
    Put(&out, rate * channels * 2, 4);
    Put(&out, channels * 2, 2);
    Put(&out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put(&out, dataBytes, 4);
    for (int16_t s : samples)
        Put(&out, uint16_t(s), 2);
    Mp3TestWriteFile(path, out);
}

std::vector<int16_t> Mp3TestSignal(uint32_t rate, uint32_t channels, double seconds)
{
    // The seed depends only on the arguments, so a failing case can be repeated with the same
    // signal.
    std::mt19937 rng(rate * 7 + channels);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const uint32_t n = uint32_t(rate * seconds);
    std::vector<int16_t> out;
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double env = (i / (rate / 8)) % 2 ? 0.2 : 0.5;
        const double burst = (i % (rate / 5)) < 40 ? 0.6 * noise(rng) : 0.0;
        // As f itself grows with t, the pitch heard is 200 + 6000t: 2000 Hz after 0.3 s.
        const double f = 200 + 3000 * t;
        const double l = env * std::sin(2 * pi * f * t) + 0.1 * std::sin(2 * pi * (rate / 9.0) * t) +
                         0.05 * noise(rng) + burst;
        const double r = env * std::sin(2 * pi * f * 1.5 * t + 1) + 0.08 * noise(rng) + 0.5 * burst;
        // The left terms add up to at most 0.5 + 0.1 + 0.05 + 0.6 = 1.25, so the peak is 25000 and
        // the cast cannot overflow.
        out.push_back(int16_t(std::lround(l * 20000)));
        if (channels == 2)
            out.push_back(int16_t(std::lround(r * 20000)));
    }
    return out;
}

std::vector<uint8_t> Mp3TestEncode(const CMp3TestDir& dir, const std::vector<int16_t>& pcm,
                                   uint32_t rate, uint32_t channels,
                                   const std::vector<std::string>& options)
{
    Mp3TestWriteWav(dir.File("in.wav"), rate, channels, pcm);
    std::vector<std::string> args = {"lame", "-t", "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.File("in.wav"));
    args.push_back(dir.File("out.mp3"));
    if (!Mp3TestRun(args))
        return {};
    return Mp3TestReadFile(dir.File("out.mp3"));
}

std::vector<int16_t> Mp3TestReference(const CMp3TestDir& dir, const std::vector<uint8_t>& mp3)
{
    Mp3TestWriteFile(dir.File("ref.mp3"), mp3);
    // --no-gapless keeps the delay and padding samples that would otherwise be trimmed and upset
    // the length comparison; -s sends headerless samples to standard output.
    if (!Mp3TestRun({"mpg123", "-q", "--no-gapless", "-e", "s16", "-s", dir.File("ref.mp3")},
                    dir.File("ref.raw")))
        return {};
    const std::vector<uint8_t> raw = Mp3TestReadFile(dir.File("ref.raw"));
    std::vector<int16_t> out(raw.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
    return out;
}

std::vector<int16_t> Mp3TestDecode(const std::vector<uint8_t>& mp3, Mp3WaveFormat* format)
{
    std::vector<int16_t> out;
    Mp3Decoder* mp = new Mp3Decoder;
    if (Mp3Open(mp, mp3.data(), uint32_t(mp3.size()), format)) {
        int16_t frame[MP3_MAX_FRAME_SAMPLES * MP3_MAX_CHANNELS];
        for (;;) {
            // Mp3Decode takes both by address, so they are set afresh for each frame. The drop in
            // room is the bytes written: 4608 bytes are 2304 samples.
            uint8_t* dst = reinterpret_cast<uint8_t*>(frame);
            uint32_t room = sizeof(frame);
            if (Mp3Decode(mp, &dst, &room) != MP3_DECODE_OK)
                break;
            out.insert(out.end(), frame, frame + (sizeof(frame) - room) / 2);
        }
    }
    delete mp;
    return out;
}

Mp3TestDiff Mp3TestCompare(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    // Only the common length is compared, and empty input gives zero error, so a length mismatch
    // is for the caller to check. Errors of 1, -1, 0 and 2 give rms 1.22 and max 2.
    Mp3TestDiff d = {std::min(a.size(), b.size()), 0.0, 0};
    double sum = 0;
    for (size_t i = 0; i < d.compared; ++i) {
        const int e = a[i] - b[i];
        sum += double(e) * e;
        d.max = std::max(d.max, std::abs(e));
    }
    d.rms = d.compared ? std::sqrt(sum / double(d.compared)) : 0.0;
    return d;
}
