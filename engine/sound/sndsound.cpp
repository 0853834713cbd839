// Sound instances: starting under the instance and category limits, voices
// for looping positioned sounds by distance, envelopes, level meters, and the
// collection of ended sounds.
#include "base/rtl/blockpool.h"
#include "base/rtl/rtlcore.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"

#include <algorithm>
#include <vector>

namespace {

// The sound being started is already queued by SndSoundCreate, so the test Count() > 255 in Start
// fires when 255 others are queued beside it.
const unsigned SND_MAX_INSTANCES = 255;

// Holds the sounds that count towards the instance limit. Virtual sounds and running scripts are
// taken out, so neither can be evicted from here.
TPriorityQueue<CSoundImp, CPriqPair> s_queue(LINK_OFFSET(CSoundImp, m_queueLink));
// Keyed by the time in milliseconds at which each script is next due, so the top is the next one
// to run.
TPriorityQueue<CSoundImp, uint32_t> s_scripts(LINK_OFFSET(CSoundImp, m_scriptLink));
LIST_DECLARE(CSoundImp, m_checkLink) s_checkList;
// Looping positioned sounds, linked by Start. SndSoundsResort decides by distance which of them
// hold a buffer.
LIST_DECLARE(CSoundImp, m_soundLink) s_soundList;
LIST_DECLARE(CSoundImp, m_envelopeLink) s_envelopeList;
LIST_DECLARE(CSoundImp, m_allLink) s_allList;
// Script sounds whose signal was taken in SndSoundsRunScripts. The pointers are not owned: Destroy
// must erase its own entry, or SndSoundsResort would read a deleted sound.
std::vector<CSoundImp*> s_zones;
uint32_t s_order;
unsigned s_streamCount;
// Handles may outlive the engine (a module keeps one past shutdown), and
// sounds still playing at exit stay in the lists above until their
// destructors run: the pools are never destroyed.
CBlockPool& SndHandlePool()
{
    static CBlockPool* s_pool = new CBlockPool;
    return *s_pool;
}

CBlockPool& SndSoundPool()
{
    static CBlockPool* s_pool = new CBlockPool;
    return *s_pool;
}

const uint32_t ENVELOPE_FLAGS =
    SND_FLAG_LEVEL | SND_FLAG_VOLUME_ENV | SND_FLAG_PITCH_ENV | SND_FLAG_PAN_ENV;

// The class is fixed at insertion, so the flags that Class() reads must be final by then. A sound
// that is already linked keeps its place and its age.
void QueueInsert(CSoundImp* sound)
{
    if (sound->m_queueLink.IsLinked())
        return;
    // The head is always the oldest instance of the lowest class present.
    sound->m_queueLink.m_value = CPriqPair{sound->Class(), ++s_order};
    s_queue.Insert(sound);
}

void QueueRemove(CSoundImp* sound)
{
    if (sound->m_queueLink.IsLinked())
        s_queue.Remove(sound);
}

bool IsPositioned(uint32_t flags)
{
    return (flags & (SND_FLAG_3D | SND_FLAG_MOVING)) != 0;
}

// Takes the voice from a sound but keeps the object, which SndSoundsResort can later make audible
// again. A streaming sound keeps its buffer, since that buffer came from its own decode and not
// from the cache.
void MakeVirtual(CSoundImp* sound)
{
    sound->m_virtual = true;
    QueueRemove(sound);
    if (!(sound->m_info.flags & SND_FLAG_STREAMING) && sound->m_buffer) {
        SndGetDevice()->ReleaseBuffer(sound->m_buffer);
        sound->m_buffer = nullptr;
    }
}

// The occlusion state lives in the sound and is updated in place, so successive calls carry on
// from the last result. The state is computed even without a buffer; just the device call needs
// one.
void SendOcclusion(CSoundImp* sound)
{
    SndComputeOcclusion(sound->m_info.position, sound->m_category->m_effects, &sound->m_occlusion,
                        &sound->m_occlusionLevel, &sound->m_occlusionTarget,
                        &sound->m_occlusionNextProbe);
    if (sound->m_buffer)
        SndGetDevice()->SetOcclusion(sound->m_buffer, sound->m_occlusion);
}

} // namespace

// A higher result is harder to evict. Looping is tested first, so a looping effect gets 6 and not
// 1; the type comes before the priority flag, so dialog with that flag still gets 5. A one-shot
// effect gets 1, or 2 with the flag.
unsigned SndPriorityClass(uint32_t flags)
{
    if (flags & SND_FLAG_LOOPING)
        return 6;
    switch (flags & SND_FLAG_TYPE_MASK) {
        case SND_TYPE_DIALOG:
            return 5;
        case SND_TYPE_MUSIC:
            return 4;
        case SND_TYPE_UI:
            return 3;
        default:
            break;
    }
    if (flags & SND_FLAG_PRIORITY)
        return 2;
    return (flags & SND_FLAG_TYPE_MASK) == SND_TYPE_EFFECT ? 1 : 0;
}

void* CSoundHandle::operator new(size_t bytes)
{
    ASSERT(bytes == sizeof(CSoundHandle));
    return BlockPoolAlloc(&SndHandlePool(), unsigned(bytes), "CSoundHandle");
}

void CSoundHandle::operator delete(void* block)
{
    if (block)
        BlockPoolFree(&SndHandlePool(), block);
}

void* CSoundImp::operator new(size_t bytes)
{
    ASSERT(bytes == sizeof(CSoundImp));
    return BlockPoolAlloc(&SndSoundPool(), unsigned(bytes), "CSoundImp");
}

void CSoundImp::operator delete(void* block)
{
    if (block)
        BlockPoolFree(&SndSoundPool(), block);
}

// Deleting a handle lets a plain one-shot play to its end, but destroys a looping or script sound.
// Both pointers are cleared first, so that DetachHandle inside Destroy does not write to the
// handle that is going away.
CSoundHandle::~CSoundHandle()
{
    CSoundImp* sound = m_sound;
    if (!sound)
        return;
    sound->m_handle = nullptr;
    m_sound = nullptr;
    if ((sound->m_info.flags & SND_FLAG_LOOPING) || sound->m_script)
        sound->Destroy();
}

unsigned CSoundImp::Class() const
{
    return SndPriorityClass(m_info.flags);
}

// Builds the instance and resolves its category, type and starting volume without playing it;
// Start or StartScript does that. The sound copies info but takes its flags from the separate
// argument. The handle may be null.
CSoundImp* SndSoundCreate(CSndCacheImp* cache, CSoundHandle* handle, const SndInfo& info,
                          uint32_t flags)
{
    CSoundImp* s = new CSoundImp;
    s->m_info = info;
    s->m_info.flags = flags;
    s->m_occlusion = SND_OCCLUSION_DEFAULT;
    s->m_handle = handle;
    if (handle)
        handle->m_sound = s;
    s->m_cache = cache;
    s_allList.LinkTail(s);
    cache->AddSound(s);

    SndInfo& i = s->m_info;
    if (!(i.flags & SND_FLAG_CATEGORY)) {
        i.category = SND_CATEGORY_DEFAULT;
        i.flags |= SND_FLAG_CATEGORY;
    }
    if (!(i.flags & SND_FLAG_VOLUME))
        i.volume = 0;
    if (i.flags & ENVELOPE_FLAGS) {
        s_envelopeList.LinkTail(s);
        if (i.flags & SND_FLAG_VOLUME_ENV) {
            s->m_volumeEnv.SetKeys(i.volumeKeys);
            // No time has passed yet, so this is the first key's value, and the sound starts on
            // its envelope instead of jumping to it at the first tick.
            i.volume = int32_t(s->m_volumeEnv.Value(true));
        }
        if (i.flags & SND_FLAG_PITCH_ENV) {
            s->m_pitchEnv.SetKeys(i.pitchKeys);
            i.pitch = s->m_pitchEnv.Value(false);
        }
        if (i.flags & SND_FLAG_PAN_ENV) {
            s->m_panEnv.SetKeys(i.panKeys);
            i.pan = s->m_panEnv.Value(false);
        }
    }
    s->m_category = SndCategoryGet(i.category);
    // A sound without a type inherits its category's. This must come before QueueInsert, because
    // the type decides the priority class.
    if (!(i.flags & SND_FLAG_TYPE_MASK))
        i.flags |= s->m_category->m_soundType & SND_FLAG_TYPE_MASK;
    i.effectiveVolume = SndComputeVolume(i);
    QueueInsert(s);
    return s;
}

void CSoundImp::DetachHandle()
{
    if (m_handle) {
        m_handle->m_sound = nullptr;
        m_handle = nullptr;
    }
}

// Unhooks the sound from every list, queue and counter, then deletes it, so a caller must not
// touch the pointer afterwards. Loops that call it re-read the list head instead of stepping on
// from the destroyed sound.
void CSoundImp::Destroy()
{
    DetachHandle();
    CSndDevice* device = SndGetDevice();
    // Must run before the buffer is released below, since a non-null m_buffer is what shows that
    // PrepareStream added these bytes and raised the stream count.
    if ((m_info.flags & SND_FLAG_STREAMING) && m_buffer) {
        m_cache->ReleaseStreamBytes(m_streamBytes);
        ASSERT(s_streamCount);
        --s_streamCount;
    }
    m_cache->RemoveSound(this);
    if (m_buffer) {
        device->ReleaseBuffer(m_buffer);
        m_buffer = nullptr;
    }
    // The flag is set by Start once all its checks have passed. A sound that was refused, or a
    // looping positioned one that never took a category slot, must not lower the count.
    if (m_info.flags & SND_FLAG_COUNTED) {
        ASSERT_MSG(m_category->m_numPlaying, "m_category->GetNumPlaying()");
        --m_category->m_numPlaying;
    }
    // The member is cleared before the context is closed, so that code reached during the close
    // finds no script on this sound.
    HSndScriptContext script = m_script;
    m_script = nullptr;
    HandleCloseSafe(script);
    HandleCloseSafe(m_stream);
    m_stream = nullptr;
    QueueRemove(this);
    if (m_scriptLink.IsLinked())
        s_scripts.Remove(this);
    m_checkLink.Unlink();
    m_soundLink.Unlink();
    m_envelopeLink.Unlink();
    m_allLink.Unlink();
    auto zone = std::find(s_zones.begin(), s_zones.end(), this);
    if (zone != s_zones.end())
        s_zones.erase(zone);
    delete this;
}

// Recomputes the volume from all its parts and calls the device just when the result changed. For
// a virtual sound the value is stored alone; SndSoundsResort computes it again before playing.
void CSoundImp::ApplyVolume()
{
    int32_t v = SndComputeVolume(m_info);
    if (v == m_info.effectiveVolume)
        return;
    m_info.effectiveVolume = v;
    if (m_buffer && !m_virtual)
        SndGetDevice()->SetVolume(m_buffer, v);
}

void CSoundImp::SetPosition(const float position[3])
{
    if (!(m_info.flags & SND_FLAG_MOVING))
        return;
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        float d = position[i] - m_info.position[i];
        d2 += d * d;
    }
    // A small move is dropped without being stored, so the distance keeps building up from the
    // last accepted position. With a squared threshold of 1, a first step of 0.6 gives 0.36 and is
    // ignored; a second in the same direction gives 1.44 and is taken.
    if (d2 <= SndGetPreset().moveThresholdSq)
        return;
    for (int i = 0; i < 3; ++i)
        m_info.position[i] = position[i];
    SndRequestUpdate();
    if (m_buffer)
        SndGetDevice()->SetPosition(m_buffer, position);
    if (m_script)
        SndScriptSetPosition(m_script, position);
}

// The handle's volume has its own field, so it combines with the sound's own volume and envelope
// instead of overwriting them. A script also gets the unconverted value to pass on.
void CSoundImp::SetVolume(float v)
{
    m_info.handleVolume = SndVolumeToMillibels(v);
    ApplyVolume();
    if (m_script)
        SndScriptSetVolume(m_script, v);
}

// Meant to be called again until it returns true: the first call opens the decode, later ones poll
// the same m_stream. False covers both a decode still under way and one that gave no buffer. Start
// takes no buffer for a streaming sound, so this has to succeed first.
bool CSoundImp::PrepareStream()
{
    if (m_buffer)
        return true;
    if (!m_stream)
        m_stream = SndDecodeFile(m_cache->m_file, m_cache->m_fileData, m_cache->m_fileSize,
                                 m_info.flags | SND_FLAG_STREAMING, m_cache->m_meter);
    SndBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format;
    if (!SndDecodePoll(&m_stream, &buffer, &bytes, &format))
        return false;
    if (!buffer)
        return false;
    m_cache->m_format = format;
    m_buffer = buffer;
    m_streamBytes = bytes;
    m_cache->AddStreamBytes(bytes);
    ++s_streamCount;
    return true;
}

// Tries to give the sound a voice; false means it was refused and did not play, but the object
// still exists. The category count and the check list are touched after the last test that can
// fail, so a refusal leaves neither to undo.
bool CSoundImp::Start()
{
    ASSERT_MSG(m_category, "m_category");
    uint32_t now = SndGetTime();
    m_startTime = m_lastEnvelopeTime = m_lastLevelTime = now;
    SndInfo& i = m_info;
    // Sounds with more than one channel lose their positioning here and play as ordinary sounds,
    // which also keeps them out of the distance checks below.
    if (IsPositioned(i.flags) && m_cache->m_format.channels > 1)
        i.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVING);
    if (IsPositioned(i.flags)) {
        // A looping positioned sound starts virtual and skips the limits here. The requested
        // update leads to the distance pass, which hands out voices under its own count per
        // category.
        if (i.flags & SND_FLAG_LOOPING) {
            s_soundList.LinkTail(this);
            MakeVirtual(this);
            SndRequestUpdate();
            return true;
        }
        if (!(i.flags & SND_FLAG_STREAMING) && !SndIsAudible(i, &m_distanceSq))
            return false;
    }
    if (s_queue.Count() > SND_MAX_INSTANCES) {
        CSoundImp* head = s_queue.Top();
        // An equal class is not evicted, so a newcomer never replaces a sound of its own rank.
        // This also covers the head being this very sound.
        if (head->Class() >= Class())
            return false;
        head->Destroy();
    }
    if (m_category->m_numPlaying >= m_category->m_limit)
        return false;
    if (!(i.flags & SND_FLAG_STREAMING)) {
        ASSERT_MSG(!m_buffer, "!m_buffer");
        m_buffer = m_cache->TakeBuffer();
        if (!m_buffer)
            return false;
    }
    ++m_category->m_numPlaying;
    i.flags |= SND_FLAG_COUNTED;
    // One-shots are collected by SndSoundsCheck when they end. Looping sounds stay off that list
    // and last until something destroys them, such as the loss of their handle.
    if (!(i.flags & SND_FLAG_LOOPING))
        s_checkList.LinkTail(this);
    i.effectiveVolume = SndComputeVolume(i);
    if (IsPositioned(i.flags)) {
        SendOcclusion(this);
        SndRequestUpdate();
    }
    SndGetDevice()->Play(i, m_cache->m_format, m_buffer);
    return true;
}

// A virtual or script sound has no voice to ask about, so it counts as alive until it is
// destroyed.
bool CSoundImp::IsAlive()
{
    if (m_virtual || m_script)
        return true;
    return m_buffer && SndGetDevice()->IsPlaying(m_buffer);
}

bool CSoundImp::StartScript()
{
    m_startTime = m_lastEnvelopeTime = m_lastLevelTime = SndGetTime();
    m_script =
        SndScriptContextCreate(m_cache->m_scriptCode, m_info.position, m_info.range, m_info.flags);
    if (!m_script)
        return false;
    // A script holds no voice: it leaves the instance queue, so that a child
    // it starts can never pick its own running parent as the victim.
    QueueRemove(this);
    // Due at once: the next SndSoundsRunScripts runs its first step.
    m_scriptLink.m_value = SndGetTime();
    s_scripts.Insert(this);
    return true;
}

void CSoundImp::ReapplyTypeVolume(unsigned type)
{
    if ((m_info.flags & SND_FLAG_TYPE_MASK) == type)
        ApplyVolume();
}

float CSoundImp::GetLevel()
{
    if (m_script)
        return SndScriptGetLevel(m_script);
    return m_level;
}

void CSoundImp::StopScript()
{
    if (m_script)
        SndScriptReset(m_script);
}

// Destroys ended sounds from the head until it meets a live one, which moves to the tail. Each
// call thus tests at most one live sound, and repeated calls work through the whole list.
void SndSoundsCheck()
{
    uint32_t now = SndGetTime();
    while (CSoundImp* head = s_checkList.Head()) {
        // A timed sound ends by the clock, whatever the device says. The unsigned difference
        // survives a wrap of the timer: a start at 0xFFFFFFF0 and a now of 0x10 give 32 ms.
        bool alive = (head->m_info.flags & SND_FLAG_TIMED)
                         ? now - head->m_startTime < head->m_info.timeLimit
                         : head->IsAlive();
        if (!alive) {
            head->Destroy();
            continue;
        }
        head->m_checkLink.Unlink();
        s_checkList.LinkTail(head);
        break;
    }
}

void SndSoundsRunScripts()
{
    uint32_t now = SndGetTime();
    while (CSoundImp* top = s_scripts.Top()) {
        // The signed difference keeps the order right across a timer wrap. A due time of 1020 at
        // now 1000 gives 20, so nothing further is due.
        if (int32_t(top->m_scriptLink.m_value - now) > 0)
            break;
        // Taken out before its key changes, since the queue is ordered by that key. A non-zero
        // wait puts it back later than now, so it does not run twice in this pass.
        s_scripts.Remove(top);
        uint32_t next = SndScriptRun(top->m_script);
        // The search keeps a script that signals repeatedly from being listed, and so blended into
        // the reverb, more than once.
        if (SndScriptTakeSignal(top->m_script) &&
            std::find(s_zones.begin(), s_zones.end(), top) == s_zones.end())
            s_zones.push_back(top);
        if (!next) {
            top->Destroy();
            continue;
        }
        top->m_scriptLink.m_value = now + next;
        s_scripts.Insert(top);
    }
}

// Blends the reverb of the listed zones, then shares out voices among looping positioned sounds:
// in each category the nearest audible ones, up to its limit, get a buffer and the rest go
// virtual. Sounds out of earshot give up their buffers in the first loop, before new ones are
// taken.
void SndSoundsResort()
{
    std::vector<std::pair<unsigned, int32_t>> zones;
    for (CSoundImp* z : s_zones) {
        int32_t index = SndScriptGetReverbIndex(z->m_script);
        if (index >= 0)
            zones.emplace_back(unsigned(index), z->m_info.handleVolume);
    }
    SndReverbBlend(zones);

    std::vector<CSoundImp*> candidates;
    for (CSoundImp* s = s_soundList.Head(); s; s = s_soundList.Next(s)) {
        if (SndIsAudible(s->m_info, &s->m_distanceSq))
            candidates.push_back(s);
        else if (!s->m_script && !s->m_virtual)
            MakeVirtual(s);
    }
    // Grouping by category lets one counter serve them all, and nearest first makes the limit cut
    // off the farthest. With a limit of 2 and squared distances 4, 9 and 25, the third sound goes
    // virtual.
    std::sort(candidates.begin(), candidates.end(), [](const CSoundImp* a, const CSoundImp* b) {
        if (a->m_info.category != b->m_info.category)
            return a->m_info.category < b->m_info.category;
        return a->m_distanceSq < b->m_distanceSq;
    });
    uint32_t counter = 0;
    uint32_t category = 0;
    CSndDevice* device = SndGetDevice();
    for (size_t n = 0; n < candidates.size(); ++n) {
        CSoundImp* s = candidates[n];
        if (n == 0 || s->m_info.category != category) {
            category = s->m_info.category;
            counter = 0;
        }
        if (counter < s->m_category->m_limit) {
            ++counter;
            if (s->m_script || !s->m_virtual)
                continue;
            s->m_virtual = false;
            QueueInsert(s);
            if (!s->m_buffer)
                s->m_buffer = s->m_cache->TakeBuffer();
            if (s->m_buffer) {
                s->m_info.effectiveVolume = SndComputeVolume(s->m_info);
                SendOcclusion(s);
                device->Play(s->m_info, s->m_cache->m_format, s->m_buffer);
                SndRequestUpdate();
            }
        } else if (!s->m_script && !s->m_virtual) {
            MakeVirtual(s);
        }
    }
}

void SndSoundsAdvanceEnvelopes()
{
    uint32_t now = SndGetTime();
    CSndDevice* device = SndGetDevice();
    CSoundImp* next;
    for (CSoundImp* s = s_envelopeList.Head(); s; s = next) {
        // Read in advance because the sound may be unlinked at the end of the loop body.
        next = s_envelopeList.Next(s);
        SndInfo& i = s->m_info;
        // Without a buffer the envelope waits, but its last time stays put, so the first tick
        // after a buffer arrives covers the whole gap in one step.
        if ((i.flags & (SND_FLAG_VOLUME_ENV | SND_FLAG_PITCH_ENV | SND_FLAG_PAN_ENV)) &&
            now - s->m_lastEnvelopeTime >= SndGetPreset().tickMs && s->m_buffer) {
            uint32_t delta = now - s->m_lastEnvelopeTime;
            s->m_lastEnvelopeTime = now;
            if (i.flags & SND_FLAG_VOLUME_ENV) {
                int32_t v = int32_t(s->m_volumeEnv.Advance(delta, true));
                if (v != i.volume) {
                    i.volume = v;
                    s->ApplyVolume();
                }
                if (s->m_volumeEnv.Finished())
                    i.flags &= ~SND_FLAG_VOLUME_ENV;
            }
            if (i.flags & SND_FLAG_PITCH_ENV) {
                float p = s->m_pitchEnv.Advance(delta, false);
                if (p != i.pitch) {
                    i.pitch = p;
                    // Pitch is a factor on the sample rate: 1.5 on 44100 Hz gives 66150. A virtual
                    // sound just keeps the new value for its next Play.
                    if (!s->m_virtual)
                        device->SetFrequency(
                            s->m_buffer, uint32_t(p * float(s->m_cache->m_format.samplesPerSec)));
                }
                if (s->m_pitchEnv.Finished())
                    i.flags &= ~SND_FLAG_PITCH_ENV;
            }
            if (i.flags & SND_FLAG_PAN_ENV) {
                float p = s->m_panEnv.Advance(delta, false);
                if (p != i.pan) {
                    i.pan = p;
                    if (!s->m_virtual)
                        device->SetPan(s->m_buffer, p);
                }
                if (s->m_panEnv.Finished())
                    i.flags &= ~SND_FLAG_PAN_ENV;
            }
        }
        if ((i.flags & SND_FLAG_LEVEL) && s->IsAlive() && s->m_cache->m_meter) {
            uint32_t ms = now - s->m_lastLevelTime;
            // The meter is never advanced by zero, even when two ticks fall in the same
            // millisecond.
            s->m_cache->m_meter->Advance(ms ? ms : 1);
            s->m_lastLevelTime = now;
            s->m_level = s->m_cache->m_meter->Read();
        }
        // Finished envelopes have cleared their flags above, so a sound leaves the list once no
        // envelope or level metering remains.
        if (!(i.flags & ENVELOPE_FLAGS))
            s->m_envelopeLink.Unlink();
    }
}

void SndSoundsSendOcclusion()
{
    SndReverbTickScale();
    SndOcclusionStartPass();
    for (CSoundImp* s = s_allList.Head(); s; s = s_allList.Next(s))
        if (s->m_buffer && !s->m_virtual)
            SendOcclusion(s);
}

// Each fade starts from the volume last computed for the sound. A time of zero does nothing at
// all; it is not an immediate cut.
void SndSoundsFadeAll(uint32_t ms)
{
    for (CSoundImp* s = s_allList.Head(); s; s = s_allList.Next(s))
        if (!s->m_virtual && s->m_buffer && ms)
            SndFadeBuffer(s->m_buffer, ms, s->m_info.effectiveVolume);
}

void SndSoundsDestroyAll()
{
    while (CSoundImp* s = s_allList.Head())
        s->Destroy();
    s_zones.clear();
}

void SndSoundsRefreshVolumes()
{
    for (CSoundImp* s = s_allList.Head(); s; s = s_allList.Next(s))
        s->ApplyVolume();
}

void SndSoundsResetScripts()
{
    for (CSoundImp* s = s_allList.Head(); s; s = s_allList.Next(s))
        s->StopScript();
}

void SndSoundsStopChildren(CSoundImp* sound, uint32_t fadeMs)
{
    if (sound->m_script)
        SndScriptStop(sound->m_script, fadeMs);
}

unsigned SndSoundsCount(bool streaming)
{
    unsigned n = 0;
    for (CSoundImp* s = s_allList.Head(); s; s = s_allList.Next(s))
        n += ((s->m_info.flags & SND_FLAG_STREAMING) != 0) == streaming;
    return n;
}

unsigned SndSoundsScriptCount()
{
    return s_scripts.Count();
}

unsigned SndSoundsQueueCount()
{
    return s_queue.Count();
}

bool SndSoundsCheckListEmpty()
{
    return s_checkList.Empty();
}

// ---- envelopes

void SndEnvelope::Clear()
{
    m_keys.clear();
    m_index = 0;
    m_elapsed = 0;
}

// Keeps key times from going backwards, which Value relies on for its unsigned subtraction. A
// first key later than 0 gets a copy at 0, so -1000 at 500 ms holds -1000 from the start. Equal
// times are allowed and make a step: with 0 at 100 and -500 at 100, the value at 100 is -500.
bool SndEnvKeysAppend(std::vector<SndEnvKey>* keys, float value, uint32_t time)
{
    if (!keys->empty() && time < keys->back().time)
        return false;
    if (keys->empty() && time > 0)
        keys->push_back(SndEnvKey{value, 0});
    keys->push_back(SndEnvKey{value, time});
    return true;
}

bool SndEnvelope::Append(float value, uint32_t time)
{
    return SndEnvKeysAppend(&m_keys, value, time);
}

// Goes through Append so that the same rules apply; a key that steps back in time is silently left
// out.
void SndEnvelope::SetKeys(const std::vector<SndEnvKey>& keys)
{
    Clear();
    for (const SndEnvKey& k : keys)
        Append(k.value, k.time);
}

// Interpolates between the current key and the next, and holds the last value after the end. No
// keys give 0.
float SndEnvelope::Value(bool integer) const
{
    if (m_keys.empty())
        return 0;
    const SndEnvKey& key = m_keys[m_index];
    if (m_index + 1 >= m_keys.size())
        return key.value;
    const SndEnvKey& next = m_keys[m_index + 1];
    if (m_elapsed >= next.time)
        return next.value;
    uint32_t span = next.time - key.time;
    uint32_t into = m_elapsed - key.time;
    if (integer) {
        int64_t a = int64_t(key.value);
        int64_t b = int64_t(next.value);
        // Signed 64-bit arithmetic keeps falling ramps right and the product from overflowing.
        // From 0 to -1000 over 300 ms, 100 ms in gives -100000 / 300 = -333, truncated towards
        // zero.
        return float(a + (b - a) * int64_t(into) / int64_t(span ? span : 1));
    }
    return key.value + (next.value - key.value) * float(into) / float(span ? span : 1);
}

float SndEnvelope::Advance(uint32_t delta, bool integer)
{
    ASSERT_MSG(m_keys.size(), "m_keys.Count()");
    m_elapsed += delta;
    // A loop, because one long delta can pass several keys. It stops on the last key, so m_index
    // remains valid.
    while (m_index + 1 < m_keys.size() && m_elapsed >= m_keys[m_index + 1].time)
        ++m_index;
    return Value(integer);
}
