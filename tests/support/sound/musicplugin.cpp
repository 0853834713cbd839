// A tiny interactive-music plug-in for the tests: a steady stereo tone at
// 22050 Hz. Built twice: complete, and without its volume export (which makes
// the loader refuse it).
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
bool s_initialized;
bool s_playing;
uint32_t s_phase;
} // namespace

extern "C" {

__attribute__((visibility("default"))) int EmbervaleInitialize()
{
    s_initialized = true;
    return 1;
}

__attribute__((visibility("default"))) void EmbervaleDestroy()
{
    s_initialized = false;
    s_playing = false;
}

__attribute__((visibility("default"))) void EmbervaleSetLogging() {}

// Word 0 of the parameters must be non-zero; word 3 picks nothing here.
__attribute__((visibility("default"))) int EmbervaleStart(const uint32_t* params)
{
    if (!s_initialized || !params || !params[0])
        return 0;
    s_playing = true;
    s_phase = 0;
    return 1;
}

__attribute__((visibility("default"))) void EmbervaleStop()
{
    s_playing = false;
}

// The 18-byte PCM wave format, little-endian.
__attribute__((visibility("default"))) int EmbervaleGetFormat(uint8_t* format)
{
    const uint32_t rate = 22050;
    const uint16_t fields16[] = {1, 2};
    memcpy(format, fields16, 4);
    const uint32_t rates[] = {rate, rate * 4};
    memcpy(format + 4, rates, 8);
    const uint16_t tail[] = {4, 16, 0};
    memcpy(format + 12, tail, 6);
    return 1;
}

// Hands out at most 4096 bytes a call, so the loader must ask again.
__attribute__((visibility("default"))) uint32_t EmbervaleGetData(void* destination, uint32_t bytes)
{
    if (!s_playing)
        return 0;
    uint32_t n = bytes < 4096 ? bytes : 4096;
    n -= n % 4;
    int16_t* out = static_cast<int16_t*>(destination);
    for (uint32_t i = 0; i < n / 4; ++i) {
        int16_t v = int16_t(8000 * sin(2 * 3.14159265 * 440 * double(s_phase++) / 22050));
        out[2 * i] = v;
        out[2 * i + 1] = v;
    }
    return n;
}

#ifndef TL_PLUGIN_NO_VOLUME
__attribute__((visibility("default"))) int32_t EmbervaleGetVolume(uint32_t)
{
    return -300;
}
#endif
}
