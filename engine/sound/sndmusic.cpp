// Music streams: one at a time, either an MP3 file streamed by the decode
// thread or the interactive-music plug-in's output.
#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/sound/artistry/sndplugin.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"

namespace {

// Keeps a list of requested musics and steps its head alone, once for each SndMusicUpdate, through
// opening, loading, playing and finished. SndMusicPlay links a request at the tail and stops the
// head unless that carries SND_FLAG_KEEP_MUSIC. Handle object and stream point to each other, and
// whichever goes first clears the other's pointer. Stop gives up the buffer and changes the state;
// the memory is freed later by Destroy, called from the update or from SndMusicDestroyAll.
const uint32_t MUSIC_MAX_FADE_MS = 3500;
// Shortest time between two volume envelope steps, however often the update runs.
const uint32_t MUSIC_ENVELOPE_MS = 50;

// A music without a decode task skips MUSIC_STOPPING and goes straight to MUSIC_FINISHED.
enum MusicState
{
    MUSIC_OPENING,
    MUSIC_LOADING,
    MUSIC_PLAYING,
    MUSIC_STOPPING,
    MUSIC_FINISHED
};

struct SndMusic;

// The object behind an HMusic. It can outlive its stream; m_music is then null, which is what
// SndMusicIsAlive tests.
class CMusicHandle : public CRefObj
{
  public:
    ~CMusicHandle() override;
    SndMusic* m_music = nullptr;
};

// One request and its stream. File, data, task and buffer are filled in as Step proceeds, and
// Destroy tests each before releasing it, so a music can be destroyed in whatever state it is.
struct SndMusic
{
    TLink<SndMusic> m_link;
    CMusicHandle* m_handle = nullptr;
    HDecodeTask m_decodeTask = nullptr;
    SndInfo m_info;
    SndBuffer* m_buffer = nullptr;
    int m_state = MUSIC_OPENING;
    HFile m_file = nullptr;
    void* m_data = nullptr;
    uint32_t m_size = 0;
    SndWaveFormat m_format = {};
    uint32_t m_lastEnvelopeTime = 0;
    // Length of the fade in Stop; SndMusicFadeAll replaces it.
    uint32_t m_fadeMs = 1000;
    char16_t m_name[MAX_PATH] = {};
    SndEnvelope m_volumeEnv;
};

// The head is the current music; the rest wait in the order they were requested.
LIST_DECLARE(SndMusic, m_link) s_music;

void Destroy(SndMusic* m)
{
    if (m->m_handle)
        m->m_handle->m_music = nullptr;
    m->m_handle = nullptr;
    // The data is released through m_file, so this must come before the file is closed.
    if (m->m_data)
        FileRelease(m->m_file, m->m_data);
    HandleCloseSafe(m->m_file);
    if (m->m_decodeTask) {
        // Takes the callback away first, as OnTaskDone would otherwise be given a deleted music.
        SndDecodeOnDone(m->m_decodeTask, nullptr, nullptr);
        HandleClose(m->m_decodeTask);
    }
    if (m->m_buffer)
        SndGetDevice()->ReleaseBuffer(m->m_buffer);
    m->m_link.Unlink();
    MEM_DELETE(m);
}

// Ends the wait in MUSIC_STOPPING: the next Step of this music returns false and the update
// destroys it. Waiting entries are not stepped and so have no task to report.
void OnTaskDone(void* argument)
{
    SndMusic* m = static_cast<SndMusic*>(argument);
    if (m == s_music.Head())
        m->m_state = MUSIC_FINISHED;
}

// Begins the end of a music. The stream stays in the list until a later Step returns false, and a
// second call changes nothing.
void Stop(SndMusic* m)
{
    if (m->m_state == MUSIC_STOPPING || m->m_state == MUSIC_FINISHED)
        return;
    CSndDevice* device = SndGetDevice();
    if (m->m_buffer) {
        // A buffer that is still sounding gets a fade before this stream gives it up. Clearing
        // m_buffer keeps Destroy from releasing it twice.
        if (device->IsPlaying(m->m_buffer))
            SndFadeBuffer(m->m_buffer, m->m_fadeMs, m->m_info.effectiveVolume);
        device->ReleaseBuffer(m->m_buffer);
        m->m_buffer = nullptr;
    }
    if (m->m_decodeTask) {
        // The state is set before the callback is registered: if the callback ran at once, a later
        // assignment would overwrite MUSIC_FINISHED and the music would never end.
        m->m_state = MUSIC_STOPPING;
        SndDecodeOnDone(m->m_decodeTask, OnTaskDone, m);
    } else {
        m->m_state = MUSIC_FINISHED;
    }
}

// Recomputes the effective volume and calls the device only on a change. Without a buffer the
// value is just stored.
void ApplyVolume(SndMusic* m)
{
    int32_t v = SndComputeVolume(m->m_info);
    if (v == m->m_info.effectiveVolume)
        return;
    m->m_info.effectiveVolume = v;
    if (m->m_buffer)
        SndGetDevice()->SetVolume(m->m_buffer, v);
}

// One step of the current music; false once it has ended.
bool Step(SndMusic* m)
{
    CSndDevice* device = SndGetDevice();
    switch (m->m_state) {
        case MUSIC_OPENING: {
            if (!(m->m_info.flags & SND_FLAG_NO_PLUGIN)) {
                // The plug-in is tried first. An id of 0 means it did not start, and the music is
                // then opened as a file.
                if (uint32_t id = SndPluginStart(SndPluginParams())) {
                    m->m_decodeTask = SndDecodePlugin(id);
                    // The plug-in's own volume replaces the requested one.
                    m->m_info.volume = SndPluginGetVolume(id);
                    m->m_info.flags |= SND_FLAG_VOLUME;
                    m->m_state = MUSIC_LOADING;
                    return true;
                }
            }
            unsigned error = 0;
            m->m_file = FileOpen(m->m_name, FILE_OPEN_READ, &error);
            if (!m->m_file) {
                uint32_t fileId = FileIdFromName(m->m_name);
                if (fileId)
                    LogMsg(2, "Music '%#08x' failed to open (%d)", fileId, int(error));
                else
                    LogMsgW(2, u"Music '%s' failed to open (%d)", m->m_name, int(error));
                return false;
            }
            m->m_state = MUSIC_LOADING;
            return true;
        }
        case MUSIC_LOADING:
            if (m->m_decodeTask) {
                SndBuffer* buffer = nullptr;
                uint32_t bytes = 0;
                // A false poll means nothing is ready, so the state stays. A poll that succeeds
                // without a buffer ends the music.
                if (!SndDecodePoll(&m->m_decodeTask, &buffer, &bytes, &m->m_format))
                    return true;
                if (!buffer)
                    return false;
                m->m_buffer = buffer;
                m->m_info.effectiveVolume = SndComputeVolume(m->m_info);
                device->Play(m->m_info, m->m_format, m->m_buffer);
                // The envelope clock starts with playback, so time spent loading does not use up
                // the fade.
                m->m_lastEnvelopeTime = SndGetTime();
                m->m_state = MUSIC_PLAYING;
                return true;
            }
            // While the size is still 0 the music waits and asks again on the next update.
            if (!FileGetSize(m->m_file))
                return true;
            m->m_data = FileReadAll(m->m_file, &m->m_size);
            // An unreadable or empty file ends the music, and so does a sound script, recognised
            // by its RIFF type.
            if (!m->m_data || !m->m_size ||
                RiffGetType(m->m_size, m->m_data) == SND_SCRIPT_RIFF_TYPE)
                return false;
            // The task works on m_data, which this stream holds until Destroy. With the task set,
            // the next step takes the polling branch above.
            m->m_decodeTask =
                SndDecodeFile(m->m_file, m->m_data, m->m_size, m->m_info.flags, nullptr);
            ASSERT_MSG(m->m_decodeTask, "m_decodeTask");
            return true;
        case MUSIC_PLAYING: {
            uint32_t now = SndGetTime();
            // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x30 is
            // 64 ms, so a step is due.
            if (m->m_buffer && now - m->m_lastEnvelopeTime >= MUSIC_ENVELOPE_MS) {
                if (m->m_info.flags & SND_FLAG_VOLUME_ENV) {
                    int32_t v = int32_t(m->m_volumeEnv.Advance(now - m->m_lastEnvelopeTime, true));
                    if (v != m->m_info.volume) {
                        m->m_info.volume = v;
                        ApplyVolume(m);
                    }
                    // Once the envelope is done its last value stays as the volume.
                    if (m->m_volumeEnv.Finished())
                        m->m_info.flags &= ~SND_FLAG_VOLUME_ENV;
                }
                m->m_lastEnvelopeTime = now;
            }
            // A buffer that has run out is the natural end; Stop then releases it without a fade.
            if (!m->m_buffer || !device->IsPlaying(m->m_buffer))
                Stop(m);
            return true;
        }
        case MUSIC_STOPPING:
            return true;
        case MUSIC_FINISHED:
            return false;
            DEFAULT_FATAL(m_state);
    }
}

// Gives null when the handle has outlived its music. The handle itself must not be null.
SndMusic* Lookup(HMusic handle)
{
    ASSERT(handle);
    return static_cast<CMusicHandle*>(HandleLookup(handle, HANDLE_KEY_MUSIC))->m_music;
}

CMusicHandle::~CMusicHandle()
{
    if (m_music) {
        // Both pointers are cut before Stop, so the stream can finish without an owner and Destroy
        // does not write to this dying object.
        SndMusic* m = m_music;
        m->m_handle = nullptr;
        m_music = nullptr;
        Stop(m);
    }
}

} // namespace

// Returns a handle even with the sound off; no music is behind it then, and SndMusicIsAlive gives
// false.
HMusic SndMusicPlay(const char16_t* name, const SndInfo& info)
{
    ASSERT_MSG(!(info.flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    ASSERT(name);
    CMusicHandle* object = new CMusicHandle;
    HMusic handle = HandleCreate<HMusic>(object, "HMusic", HANDLE_KEY_MUSIC);
    if (SndIsOff())
        return handle;
    SndMusic* m = MEM_NEW(SndMusic);
    m->m_info = info;
    // Whatever type the caller set is replaced by music, and 3D placement is removed.
    m->m_info.flags = (info.flags & ~SND_FLAG_TYPE_MASK) | SND_TYPE_MUSIC | SND_FLAG_STREAMING |
                      SND_FLAG_CATEGORY;
    m->m_info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVING);
    m->m_info.category = SND_CATEGORY_MUSIC;
    if (!(m->m_info.flags & SND_FLAG_VOLUME))
        m->m_info.volume = 0;
    if (m->m_info.flags & SND_FLAG_VOLUME_ENV) {
        m->m_volumeEnv.SetKeys(info.volumeKeys);
        // An envelope without keys is dropped; otherwise its first value becomes the starting
        // volume.
        if (m->m_volumeEnv.Empty())
            m->m_info.flags &= ~SND_FLAG_VOLUME_ENV;
        else
            m->m_info.volume = int32_t(m->m_volumeEnv.Value(true));
    }
    StrCopy(m->m_name, name, arrsize(m->m_name));
    m->m_handle = object;
    object->m_music = m;
    SndMusic* current = s_music.Head();
    if (current && !(current->m_info.flags & SND_FLAG_KEEP_MUSIC))
        Stop(current);
    s_music.LinkTail(m);
    return handle;
}

bool SndMusicIsAlive(HMusic handle)
{
    return handle && Lookup(handle) != nullptr;
}

void SndMusicSetVolume(HMusic handle, float v)
{
    SndMusic* m = Lookup(handle);
    if (!m)
        return;
    // Clamped to 0..1 before the conversion to millibels.
    m->m_info.handleVolume = SndVolumeToMillibels(v < 0 ? 0 : v > 1 ? 1 : v);
    ApplyVolume(m);
}

void SndMusicStopAll()
{
    SndMusic* next;
    for (SndMusic* m = s_music.Head(); m; m = next) {
        next = s_music.Next(m);
        Stop(m);
    }
}

// Sets the fade, capped at 3500 ms, on the whole list before stopping it. A music that is already
// stopping keeps the fade it began with, as Stop returns early for it.
void SndMusicFadeAll(uint32_t ms)
{
    for (SndMusic* m = s_music.Head(); m; m = s_music.Next(m))
        m->m_fadeMs = ms < MUSIC_MAX_FADE_MS ? ms : MUSIC_MAX_FADE_MS;
    SndMusicStopAll();
}

void SndMusicDestroyAll()
{
    while (SndMusic* m = s_music.Head())
        Destroy(m);
}

void SndMusicReapplyType(unsigned type)
{
    if (type != SND_TYPE_MUSIC)
        return;
    // Waiting musics have no buffer yet; their volume is computed when they start to play.
    if (SndMusic* m = s_music.Head())
        ApplyVolume(m);
}

void SndMusicUpdate()
{
    SndMusic* current = s_music.Head();
    if (!current || Step(current))
        return;
    Destroy(current);
    // Drops the requests that were overtaken while the head was ending. With A playing and B then
    // C requested, the end of A destroys A and B, and C becomes the head for the next update.
    SndMusic* last = s_music.Tail();
    while (SndMusic* m = s_music.Head()) {
        if (m == last)
            break;
        Destroy(m);
    }
}

unsigned SndMusicCount()
{
    unsigned n = 0;
    for (SndMusic* m = s_music.Head(); m; m = s_music.Next(m))
        ++n;
    return n;
}

int SndMusicCurrentState()
{
    SndMusic* m = s_music.Head();
    return m ? m->m_state : -1;
}

uint32_t SndMusicFadeMs()
{
    SndMusic* m = s_music.Head();
    return m ? m->m_fadeMs : 0;
}
