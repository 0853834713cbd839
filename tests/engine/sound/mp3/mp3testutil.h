// Helpers of the MP3 decoder tests: a scratch folder, the outside encoder and
// reference decoder run as subprocesses, test signals and comparisons.
#pragma once

#include "engine/sound/mp3/mp3api.h"

#include <cstdint>
#include <string>
#include <vector>

// A scratch folder under the build tree, removed with its files.
class CMp3TestDir {
public:
    CMp3TestDir();
    ~CMp3TestDir();
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a program found on PATH with its arguments (no shell); standard output
// goes to `stdoutPath` when given. True when it exits with 0.
bool Mp3TestRun(const std::vector<std::string>& args, const std::string& stdoutPath = "");

std::vector<uint8_t> Mp3TestReadFile(const std::string& path);
void Mp3TestWriteFile(const std::string& path, const std::vector<uint8_t>& data);
void Mp3TestWriteWav(const std::string& path, uint32_t rate, uint32_t channels,
                     const std::vector<int16_t>& samples);

// A test signal: a rising tone, a second tone, noise and bursts (which make
// the encoder switch to short blocks), interleaved.
std::vector<int16_t> Mp3TestSignal(uint32_t rate, uint32_t channels, double seconds);

// Encodes with lame (-t: no information frame) and the given options.
std::vector<uint8_t> Mp3TestEncode(const CMp3TestDir& dir, const std::vector<int16_t>& pcm,
                                   uint32_t rate, uint32_t channels,
                                   const std::vector<std::string>& options);

// Decodes with the reference decoder, mpg123, to interleaved 16-bit samples.
std::vector<int16_t> Mp3TestReference(const CMp3TestDir& dir, const std::vector<uint8_t>& mp3);

// Decodes with our decoder, frame by frame, until the end.
std::vector<int16_t> Mp3TestDecode(const std::vector<uint8_t>& mp3, Mp3WaveFormat* format = nullptr);

struct Mp3TestDiff {
    size_t compared;
    double rms;
    int max;
};
Mp3TestDiff Mp3TestCompare(const std::vector<int16_t>& a, const std::vector<int16_t>& b);
