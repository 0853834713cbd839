// The interactive-music plug-in loader: see sndplugin.h.
#include "engine/sound/artistry/sndplugin.h"

#include "base/rtl/rtlcore.h"
#include "engine/sound/sndapi.h"

#include <dlfcn.h>
#include <mutex>
#include <string>

// Loads the music plug-in's shared library, resolves its entry points and forwards playback calls
// to them under one lock. A successful load allows a start, which hands out a stream id; the
// format, data, volume and stop calls work only with the current id and otherwise do nothing or
// return zero. Loading and unloading both rely on Release to drop the library and its function
// table together.
const char SND_PLUGIN_FILE_NAME[] = "ds_Embervale.so";

namespace {

typedef int (*InitializeProc)();
typedef void (*DestroyProc)();
typedef void (*SetLoggingProc)();
typedef int (*StartProc)(const uint32_t* params);
typedef void (*StopProc)();
typedef int (*GetFormatProc)(uint8_t* format18);
typedef uint32_t (*GetDataProc)(void* destination, uint32_t bytes);
typedef int32_t (*GetVolumeProc)(uint32_t id);

// Outside a running load, the table is either completely filled or completely null, since a failed
// lookup clears it again.
struct Exports
{
    InitializeProc initialize;
    DestroyProc destroy;
    SetLoggingProc setLogging;
    StartProc start;
    StopProc stop;
    GetFormatProc getFormat;
    GetDataProc getData;
    GetVolumeProc getVolume;
};

// The plug-in is called from the game thread (start, volume) and the decode
// thread (format, data, stop).
std::recursive_mutex s_lock;
void* s_library;
Exports s_instance;
int s_state = SND_PLUGIN_NOT_INSTALLED;
// Zero means that no stream is playing, so it is also the failure result of a start.
uint32_t s_streamId;
uint32_t s_params[SND_PLUGIN_PARAMS] = {1, 0, 0, 0, 0, 0};

// Expects the caller to hold the lock. The plug-in's destroy has to run before dlclose unmaps its
// code, and clearing the table leaves no pointer into the closed library. The state is left for
// the caller to set.
void Release()
{
    if (s_instance.destroy)
        s_instance.destroy();
    s_instance = Exports();
    if (s_library)
        dlclose(s_library);
    s_library = nullptr;
    s_streamId = 0;
}

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool SndPluginLoad()
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    // A second call while the library is open does not load it again.
    if (s_library)
        return s_state >= SND_PLUGIN_LOADED;
    s_state = SND_PLUGIN_NOT_INSTALLED;
    std::string folder = SndGetPluginFolder();
    if (folder.empty())
        return false;
    // From here on a failure leaves the state as unusable, which tells a plug-in that does not
    // work from a missing folder setting.
    s_state = SND_PLUGIN_UNUSABLE;
    if (folder.back() != '/')
        folder += '/';
    std::string path = folder + SND_PLUGIN_FILE_NAME;
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of playback; RTLD_LOCAL
    // keeps the library's symbols out of later lookups by other libraries.
    s_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s_library)
        return false;
    static const char* const NAMES[] = {
        "EmbervaleInitialize", "EmbervaleDestroy",   "EmbervaleSetLogging", "EmbervaleStart",
        "EmbervaleStop",       "EmbervaleGetFormat", "EmbervaleGetData",    "EmbervaleGetVolume"};
    // Matched to NAMES by position, so a new export needs an entry at the same place in both
    // arrays.
    void** slots[] = {reinterpret_cast<void**>(&s_instance.initialize),
                      reinterpret_cast<void**>(&s_instance.destroy),
                      reinterpret_cast<void**>(&s_instance.setLogging),
                      reinterpret_cast<void**>(&s_instance.start),
                      reinterpret_cast<void**>(&s_instance.stop),
                      reinterpret_cast<void**>(&s_instance.getFormat),
                      reinterpret_cast<void**>(&s_instance.getData),
                      reinterpret_cast<void**>(&s_instance.getVolume)};
    for (unsigned i = 0; i < arrsize(NAMES); ++i) {
        void* symbol = dlsym(s_library, NAMES[i]);
        if (!symbol) {
            Release();
            return false;
        }
        *slots[i] = symbol;
    }
    if (!s_instance.initialize()) {
        Release();
        return false;
    }
    s_state = SND_PLUGIN_LOADED;
    return true;
}

void SndPluginUnload()
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    Release();
    // The unusable state survives an unload, so the failure can still be read; the next load
    // attempt resets it.
    if (s_state != SND_PLUGIN_UNUSABLE)
        s_state = SND_PLUGIN_NOT_INSTALLED;
}

int SndPluginGetState()
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    return s_state;
}

uint32_t* SndPluginParams()
{
    // Hands out the shared array itself, so changes made through the pointer persist.
    // SndPluginStart does not read it on its own: the caller passes the parameters in.
    return s_params;
}

uint32_t SndPluginStart(const uint32_t* params)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    if (!s_instance.start || !s_instance.start(params))
        return 0;
    // Starting again without a stop turns id 1 into 2 and makes the old id stale. After a stop the
    // count begins at 1 again.
    ++s_streamId;
    s_state = SND_PLUGIN_STREAMING;
    return s_streamId;
}

void SndPluginStop(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    // A late stop for a replaced stream is ignored, so it cannot end the newer one.
    if (!id || id != s_streamId)
        return;
    ASSERT_MSG(s_instance.stop, "s_instance.stop");
    s_instance.stop();
    s_streamId = 0;
    s_state = SND_PLUGIN_LOADED;
}

bool SndPluginGetFormat(uint32_t id, SndWaveFormat* format)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    if (!id || id != s_streamId)
        return false;
    ASSERT_MSG(s_instance.getFormat, "s_instance.getFormat");
    uint8_t bytes[18] = {};
    if (!s_instance.getFormat(bytes))
        return false;
    // The fields are read byte by byte as little-endian, independent of the padding in
    // SndWaveFormat: 44 AC 00 00 gives 0xAC44, or 44100. On failure the caller's structure is left
    // untouched.
    format->formatTag = U16(bytes);
    format->channels = U16(bytes + 2);
    format->samplesPerSec = U32(bytes + 4);
    format->avgBytesPerSec = U32(bytes + 8);
    format->blockAlign = U16(bytes + 12);
    format->bitsPerSample = U16(bytes + 14);
    format->extraSize = U16(bytes + 16);
    return true;
}

uint32_t SndPluginGetData(uint32_t id, void* destination, uint32_t bytes)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    if (!id || id != s_streamId)
        return 0;
    ASSERT_MSG(s_instance.getData, "s_instance.getData");
    uint8_t* dst = static_cast<uint8_t*>(destination);
    uint32_t done = 0;
    // Keeps asking until the buffer is full or the plug-in returns 0, so a result below the
    // requested size means that it ran out of data for now.
    while (done < bytes) {
        uint32_t got = s_instance.getData(dst + done, bytes - done);
        if (!got)
            break;
        // Counts no more than was asked for. With 100 bytes left and 150 reported, only 100 are
        // added; otherwise done would pass the end of the buffer.
        done += got < bytes - done ? got : bytes - done;
    }
    return done;
}

int32_t SndPluginGetVolume(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    if (!id || id != s_streamId)
        return 0;
    ASSERT_MSG(s_instance.getVolume, "s_instance.getVolume");
    return s_instance.getVolume(id);
}
