// The decode thread and its tasks: whole-file MP3 decodes, MP3 streams that
// keep a device ring buffer filled behind the play position, and fades of
// stopped sounds.
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osevent.h"
#include "engine/sound/artistry/sndplugin.h"
#include "engine/sound/sndthread.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// An MP3 stream's ring buffer holds this many chunks of the size Mp3GetFrameBytes gives: with a
// chunk of 4608 bytes it is 700416 bytes long.
const uint32_t STREAM_CHUNKS = 152;
const uint32_t DECODE_CHUNK_BYTES = 4608;
const uint32_t STREAM_THRESHOLD = 0x40000;
const uint32_t STREAM_PERIOD_MS = 166;
const uint32_t FADE_PERIOD_MS = 50;

class CSndTask;

// The object behind an HDecodeTask handle.
class CDecodeTaskRef : public CRefObj
{
  public:
    ~CDecodeTaskRef() override;
    CSndTask* m_task = nullptr;
};

// One job of the decode thread. It sits in s_tasks while Step returns true, then moves to s_done,
// where SndThreadCollect or SndThreadStop deletes it. Step runs without s_sndthreadLock, so what
// the game thread looks at meanwhile is either atomic or settled before m_ready is set.
class CSndTask
{
  public:
    virtual ~CSndTask();
    virtual bool Step() = 0;
    virtual uint32_t GetPeriod() = 0;
    // Setting a completion callback counts as giving the task up, so a primed stream stops at its
    // next step even while its handle is still open.
    bool OwnerGone() const { return !m_owned.load() || m_hasCallback.load(); }

    TLink<CSndTask> m_link;
    CDecodeTaskRef* m_owner = nullptr; // guarded by s_sndthreadLock
    // Mirrors m_owner != nullptr as an atomic, so that OwnerGone can be asked on the decode thread
    // without the lock.
    std::atomic<bool> m_owned{false};
    std::atomic<bool> m_hasCallback{false};
    uint32_t m_flags = 0;
    SndBuffer* m_buffer = nullptr;
    uint32_t m_bufferSize = 0;
    // Set once m_buffer, m_bufferSize and m_format have their results, or after a failure;
    // SndDecodePoll reads those fields only after seeing it true.
    std::atomic<bool> m_ready{false};
    SndWaveFormat m_format = {};
    SndLevelMeter* m_meter = nullptr;
    SndTaskDoneProc m_done = nullptr;
    void* m_doneArg = nullptr;
    // Offset in the ring buffer where the next refill starts. Fill advances it and
    // SndThreadStreamsCaughtUp reads it from outside the decode thread, hence the atomic.
    std::atomic<uint32_t> m_write{0};
    uint32_t m_chunk = 0;
    bool m_streaming = false;
};

// Guards both task lists, the links between a task and its CDecodeTaskRef, and the callback
// fields. It is not held during Step or while a task is deleted.
CritSect s_sndthreadLock;
OsEvent* s_event;
ExeThreadHandle* s_decodeThread;
std::atomic<bool> s_running{false};
LIST_DECLARE(CSndTask, m_link) s_tasks;
LIST_DECLARE(CSndTask, m_link) s_done;
std::atomic<unsigned> s_decodesInFlight{0};

// Closing the handle does not delete the task. It cuts the link, after which a stream ends at its
// next step and a finished task becomes collectable.
CDecodeTaskRef::~CDecodeTaskRef()
{
    CCritSectLock lock(&s_sndthreadLock);
    if (m_task) {
        m_task->m_owner = nullptr;
        m_task->m_owned = false;
    }
}

CSndTask::~CSndTask()
{
    {
        // The reference may outlive the task, so its pointer is cleared under the lock; a later
        // poll then finds null instead of a deleted task.
        CCritSectLock lock(&s_sndthreadLock);
        if (m_owner)
            m_owner->m_task = nullptr;
    }
    if (m_buffer)
        SndGetDevice()->ReleaseBuffer(m_buffer);
    if (m_meter)
        m_meter->Release();
    // Runs last, when the derived destructor has already freed its data and the buffer reference
    // is gone. SndThreadStop clears s_running before it deletes tasks, so callbacks are not called
    // during shutdown.
    if (m_done && s_running)
        m_done(m_doneArg);
}

void Queue(CSndTask* task)
{
    {
        CCritSectLock lock(&s_sndthreadLock);
        s_tasks.LinkTail(task);
    }
    // Wakes the thread at once; without this a thread waiting with an infinite timeout would not
    // notice the new task.
    OsEventSet(s_event);
}

// Must run before Queue: a stream that is already being stepped without an owner would take itself
// for abandoned. The links are set without the lock because no other thread knows the task yet.
HDecodeTask MakeHandle(CSndTask* task)
{
    CDecodeTaskRef* ref = new CDecodeTaskRef;
    ref->m_task = task;
    task->m_owner = ref;
    task->m_owned = true;
    return HandleCreate<HDecodeTask>(ref, "HDecodeTask", HANDLE_KEY_DECODE_TASK);
}

// The bytes an "AMP" header asks to drop at the start and the end.
bool ReadAmpHeader(const void* data, uint32_t size, uint32_t* leading, uint32_t* trailing)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The size is tested first so that neither the compare nor the reads below pass the end of
    // short data. On false the outputs stay untouched, so callers preset them to 0.
    if (size < MP3_AMP_HEADER_BYTES || memcmp(p, "AMP", 3) != 0)
        return false;
    *leading = uint32_t(p[3]) | uint32_t(p[4]) << 8 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 24;
    *trailing = uint32_t(p[7]) | uint32_t(p[8]) << 8 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 24;
    return true;
}

// Decodes a file into memory a few chunks per step, then creates one device buffer from the
// trimmed result in Finish.
class CDecodeFileTask final : public CSndTask
{
  public:
    CDecodeFileTask(const void* data, uint32_t size, unsigned steps)
        : m_data(const_cast<void*>(static_cast<const void*>(MEM_ALLOC_COPY(data, size)))),
          m_size(size), m_steps(steps ? steps : 1)
    {
        // Counts tasks from construction to destruction, so a decode that has finished but is not
        // yet collected is still included.
        ++s_decodesInFlight;
        m_decoder = static_cast<Mp3Decoder*>(MEM_ALLOC(sizeof(Mp3Decoder)));
        m_opened = Mp3Open(m_decoder, m_data, size, &m_format) != 0;
    }
    ~CDecodeFileTask() override
    {
        MEM_FREE(m_decoder);
        MEM_FREE(m_data);
        --s_decodesInFlight;
    }
    uint32_t GetPeriod() override { return 1; }
    bool Step() override
    {
        if (!m_opened)
            return Finish();
        for (unsigned i = 0; i < m_steps; ++i) {
            size_t at = m_out.size();
            // Grows the output by a full chunk, lets the decoder advance ptr, then trims to what
            // was written. ptr is taken anew in each round because resize may move the storage.
            m_out.resize(at + DECODE_CHUNK_BYTES);
            uint8_t* ptr = m_out.data() + at;
            uint32_t room = DECODE_CHUNK_BYTES;
            int result = Mp3Decode(m_decoder, &ptr, &room);
            m_out.resize(size_t(ptr - m_out.data()));
            // The end of the data and a decode error are treated alike: what was decoded so far
            // becomes the sound.
            if (result != MP3_DECODE_OK)
                return Finish();
        }
        return true;
    }

  private:
    // Returns false so that Step can pass it on as "no more steps". With no output, as after a
    // failed open, m_buffer stays null and the task still becomes ready.
    bool Finish()
    {
        uint32_t leading = 0, trailing = 0;
        size_t begin = 0;
        size_t end = m_out.size();
        if (ReadAmpHeader(m_data, m_size, &leading, &trailing)) {
            uint64_t bytesPerSample = m_format.bitsPerSample / 8;
            uint64_t cutStart = leading * bytesPerSample;
            uint64_t cutEnd = trailing * bytesPerSample;
            // The cuts are clamped so that begin <= end holds for header values of whatever size.
            // With 10000 bytes of 16-bit output, leading 1000 and trailing 500, the range is 2000
            // to 9000.
            begin = cutStart < end ? size_t(cutStart) : end;
            end = cutEnd < end - begin ? end - size_t(cutEnd) : begin;
        }
        // Rounds begin down and the length down to whole blocks. With a blockAlign of 4, a range
        // of 2002 to 9000 becomes 2000 to 9000. The test also avoids a division by zero when the
        // format was not filled in.
        if (m_format.blockAlign) {
            begin -= begin % m_format.blockAlign;
            end = begin + (end - begin) / m_format.blockAlign * m_format.blockAlign;
        }
        uint32_t bytes = uint32_t(end - begin);
        if (bytes) {
            m_buffer = SndGetDevice()->CreateSound(m_flags, m_format, bytes, m_out.data() + begin);
            if (m_buffer) {
                m_bufferSize = bytes;
                if (m_meter) {
                    m_meter->SetFormat(m_format, bytes);
                    m_meter->Process(m_out.data() + begin, bytes);
                }
            }
        }
        // Assigning a new vector gives the decoded memory back now; the task itself may wait in
        // s_done for a while.
        m_out = std::vector<uint8_t>();
        m_ready = true;
        return false;
    }

    void* m_data;
    uint32_t m_size;
    unsigned m_steps;
    Mp3Decoder* m_decoder = nullptr;
    bool m_opened = false;
    std::vector<uint8_t> m_out;
};

// A stream into a device ring buffer, refilled behind the play position.
class CStreamTask : public CSndTask
{
  public:
    uint32_t GetPeriod() override { return STREAM_PERIOD_MS; }
    // The first step opens the source and fills the whole buffer; later steps top it up. m_ready
    // is set on failure too, otherwise the poller would wait forever.
    bool Step() override
    {
        if (!m_primed) {
            m_primed = true;
            if (!Open() || !Prime()) {
                m_ready = true;
                return false;
            }
            m_ready = true;
            return true;
        }
        if (OwnerGone())
            return false;
        return Fill();
    }

  protected:
    virtual bool Open() = 0;
    // Fills dst; false once the source has ended (the rest is zero-filled).
    virtual bool Read(uint8_t* dst, uint32_t bytes) = 0;

    // A locked range of a ring buffer comes in two parts when it wraps past the end; b2 is 0 when
    // it does not. Once the first part hits the end of the source, the second is silenced without
    // reading again.
    bool ReadRegion(void* p1, uint32_t b1, void* p2, uint32_t b2)
    {
        bool more = Read(static_cast<uint8_t*>(p1), b1);
        if (m_meter && b1)
            m_meter->Process(p1, b1);
        if (b2) {
            if (more)
                more = Read(static_cast<uint8_t*>(p2), b2);
            else
                memset(p2, 0, b2);
            if (m_meter)
                m_meter->Process(p2, b2);
        }
        return more;
    }

    bool Prime()
    {
        CSndDevice* device = SndGetDevice();
        m_buffer = device->CreateSound(m_flags, m_format, m_bufferSize, nullptr);
        if (!m_buffer)
            return false;
        if (m_meter)
            m_meter->SetFormat(m_format, m_bufferSize);
        void *p1, *p2;
        uint32_t b1, b2;
        if (!device->Lock(m_buffer, 0, m_bufferSize, &p1, &b1, &p2, &b2))
            return false;
        m_ended = !ReadRegion(p1, b1, p2, b2);
        device->Unlock(m_buffer, p1, b1, p2, b2);
        // The whole buffer was just filled, so the next refill starts at offset 0, the part that
        // is played first.
        m_write = 0;
        return true;
    }

    // Refills the part already played. False ends the task; a failed position query or lock
    // returns true so that the next step tries again.
    bool Fill()
    {
        CSndDevice* device = SndGetDevice();
        uint32_t play = 0;
        if (!device->GetPlayPosition(m_buffer, &play))
            return true;
        uint32_t size = m_bufferSize;
        // Bytes played since the last refill point. Adding size keeps the unsigned difference from
        // wrapping: with size 1000, play 350 and write 900 it is 450.
        uint32_t distance = (play + size - m_write) % size;
        if (distance <= m_chunk + 32)
            return true;
        // Whole chunks only, stopping at least 32 bytes short of the play position. With distance
        // 450 and chunk 100 this gives 400, and the write offset moves from 900 to 300.
        uint32_t amount = (distance - 32) / m_chunk * m_chunk;
        void *p1, *p2;
        uint32_t b1, b2;
        if (!device->Lock(m_buffer, m_write, amount, &p1, &b1, &p2, &b2))
            return true;
        bool more = !m_ended && ReadRegion(p1, b1, p2, b2);
        // m_ended still has its value from before this refill: the source ran out earlier, so the
        // range gets silence instead of old sound.
        if (m_ended) {
            memset(p1, 0, b1);
            if (b2)
                memset(p2, 0, b2);
        }
        m_ended = !more;
        device->Unlock(m_buffer, p1, b1, p2, b2);
        // After the source has ended, refills go on with silence until one reaches the end of the
        // buffer; only then is the loop ended, so the sound still waiting in the ring gets played.
        if (more || m_write + amount < size) {
            m_write = (m_write + amount) % size;
            return true;
        }
        device->EndLoop(m_buffer);
        return false;
    }

    bool m_primed = false;
    bool m_ended = false;
};

class CMp3StreamTask final : public CStreamTask
{
  public:
    // The task keeps its own copy of the file: the cache entry may be evicted
    // while a step still reads.
    CMp3StreamTask(const void* data, uint32_t size)
        : m_data(const_cast<void*>(static_cast<const void*>(MEM_ALLOC_COPY(data, size)))),
          m_size(size)
    {
        m_decoder = static_cast<Mp3Decoder*>(MEM_ALLOC(sizeof(Mp3Decoder)));
    }
    ~CMp3StreamTask() override
    {
        MEM_FREE(m_decoder);
        MEM_FREE(m_data);
    }

  protected:
    bool Open() override
    {
        if (!Mp3Open(m_decoder, m_data, m_size, &m_format))
            return false;
        m_streaming = true;
        m_chunk = Mp3GetFrameBytes(m_format.samplesPerSec, m_format.channels, 2);
        m_bufferSize = m_chunk * STREAM_CHUNKS;
        // Fill divides by m_chunk and takes remainders by m_bufferSize, so a chunk of 0 must fail
        // here.
        return m_chunk != 0;
    }
    // Relies on Mp3Decode advancing dst and reducing bytes. At the end of a looping file the
    // decoder is reopened on the same data, and the loop's start follows directly within the same
    // region.
    bool Read(uint8_t* dst, uint32_t bytes) override
    {
        bool restarted = false;
        while (bytes) {
            uint8_t* before = dst;
            int result = Mp3Decode(m_decoder, &dst, &bytes);
            if (result == MP3_DECODE_OK) {
                // The mark from a reopen is dropped as soon as output appears, so a short file may
                // loop several times in one read; two ends with no output between them stop the
                // stream.
                restarted = restarted && dst == before;
                continue;
            }
            bool loops = (m_flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) != 0;
            if (result == MP3_DECODE_END && loops && !restarted &&
                Mp3Open(m_decoder, m_data, m_size, nullptr)) {
                restarted = true; // a stream without a single frame must not spin
                continue;
            }
            memset(dst, 0, bytes);
            return false;
        }
        return true;
    }

  private:
    void* m_data;
    uint32_t m_size;
    Mp3Decoder* m_decoder;
};

class CPluginStreamTask final : public CStreamTask
{
  public:
    explicit CPluginStreamTask(uint32_t id) : m_id(id) {}
    ~CPluginStreamTask() override { SndPluginStop(m_id); }

  protected:
    bool Open() override
    {
        if (!SndPluginGetFormat(m_id, &m_format) || !m_format.blockAlign ||
            m_format.bitsPerSample != 16 || m_format.channels < 1 || m_format.channels > 2)
            return false;
        m_streaming = true;
        // Four seconds of sound: 176400 bytes per second give 705600 bytes and, with a blockAlign
        // of 4, chunks of 7056. The product is taken in 64 bits because it could overflow 32.
        uint32_t bytes = uint32_t(uint64_t(m_format.avgBytesPerSec) * 4000 / 1000);
        m_bufferSize = bytes - bytes % m_format.blockAlign;
        m_chunk = m_bufferSize / 100;
        m_chunk -= m_chunk % m_format.blockAlign;
        return m_bufferSize && m_chunk;
    }
    bool Read(uint8_t* dst, uint32_t bytes) override
    {
        uint32_t got = SndPluginGetData(m_id, dst, bytes);
        if (got < bytes)
            memset(dst + got, 0, bytes - got);
        // Missing data counts as a pause, not as the end, so such a stream runs until its owner is
        // gone.
        return true;
    }

  private:
    uint32_t m_id;
};

// Lowers the volume in a straight line from full to 0 over m_duration, on top of m_base. It has no
// handle, so it can be collected as soon as it is done.
class CFadeTask final : public CSndTask
{
  public:
    CFadeTask(uint32_t ms, int32_t baseVolume)
        : m_start(ExeTimeGetMs()), m_duration(ms ? ms : 1), m_base(baseVolume)
    {
    }
    uint32_t GetPeriod() override { return FADE_PERIOD_MS; }
    bool Step() override
    {
        // The unsigned difference stays right when the millisecond clock wraps. After 125 of 500
        // ms, v is 0.75.
        float v = 1.0f - float(ExeTimeGetMs() - m_start) / float(m_duration);
        if (v < 0)
            v = 0;
        int32_t mB = SndVolumeToMillibels(v) + m_base;
        SndGetDevice()->SetVolume(m_buffer, mB < SND_MIN_MILLIBELS ? SND_MIN_MILLIBELS : mB);
        // The final step has already set the lowest volume when it returns false.
        return v > 0;
    }

  private:
    uint32_t m_start;
    uint32_t m_duration;
    int32_t m_base;
};

// Steps the queued tasks once and returns how long the thread may sleep: the shortest period among
// those that go on, or infinite when none do.
uint32_t RunAll()
{
    std::vector<CSndTask*> batch;
    {
        // The list is copied so that steps can run unlocked while the game thread queues more. The
        // pointers stay valid because tasks leave s_tasks only on this thread, or in SndThreadStop
        // after it has ended.
        CCritSectLock lock(&s_sndthreadLock);
        for (CSndTask* t = s_tasks.Head(); t; t = s_tasks.Next(t))
            batch.push_back(t);
    }
    uint32_t timeout = OS_WAIT_INFINITE;
    for (CSndTask* task : batch) {
        bool more = task->Step();
        CCritSectLock lock(&s_sndthreadLock);
        if (more) {
            // A period is the longest wait, not a fixed rate: one file decode with period 1 makes
            // streams and fades step just as often, which is why Fill returns early when little
            // has been played.
            uint32_t period = task->GetPeriod();
            if (period < timeout)
                timeout = period;
        } else {
            task->m_link.Unlink();
            // Once the lock is released the game thread may delete the task, so nothing may touch
            // it after this.
            s_done.LinkTail(task);
        }
    }
    return timeout;
}

unsigned ThreadProc(ExeThread*)
{
    uint32_t timeout = OS_WAIT_INFINITE;
    for (;;) {
        OsEventWait(s_event, timeout);
        // Tested right after the wait, so that the event set by SndThreadStop ends the loop
        // without another round of steps.
        if (!s_running)
            break;
        timeout = RunAll();
        if (SndGetDevice()->HasFailed())
            break;
    }
    return 0;
}

// Unlinks under the lock but deletes outside it, because the destructor takes the lock itself and
// may run a callback. The head is fetched anew each time, so the list may change in between.
void DestroyList(TList<CSndTask>* list)
{
    for (;;) {
        CSndTask* task;
        {
            CCritSectLock lock(&s_sndthreadLock);
            task = list->Head();
            if (!task)
                return;
            task->m_link.Unlink();
        }
        MEM_DELETE(task);
    }
}

CDecodeTaskRef* LookupTask(HDecodeTask handle)
{
    ASSERT(handle);
    return static_cast<CDecodeTaskRef*>(HandleLookup(handle, HANDLE_KEY_DECODE_TASK));
}

} // namespace

bool SndThreadStart()
{
    Mp3Startup();
    SndPluginLoad();
    // The event doubles as the mark of a first start: it and the lock are created once and kept
    // across a stop and a new start.
    if (!s_event) {
        CritSectInit(&s_sndthreadLock);
        s_event = OsEventCreate(false, false);
    }
    ASSERT_MSG(!s_decodeThread, "!s_decodeThread");
    // Must be set before the thread exists, or the thread could wake, read false and leave.
    s_running = true;
    s_decodeThread = ExeThreadCreate(ThreadProc, nullptr, u"DsDecodeThread");
    if (!s_decodeThread) {
        s_running = false;
        return false;
    }
    return true;
}

void SndThreadStop()
{
    if (s_decodeThread) {
        s_running = false;
        OsEventSet(s_event);
        // The thread uses tasks without the lock, so it must have ended before the lists are
        // destroyed. The plug-in is unloaded last because destroying a plug-in stream still calls
        // SndPluginStop.
        ExeThreadWaitClose(s_decodeThread);
        s_decodeThread = nullptr;
    }
    DestroyList(&s_tasks);
    DestroyList(&s_done);
    SndPluginUnload();
}

bool SndThreadIsRunning()
{
    return s_decodeThread != nullptr;
}

HDecodeTask SndDecodeFile(HFile, const void* data, uint32_t size, uint32_t flags,
                          SndLevelMeter* meter)
{
    ASSERT_MSG(data, "fileDataPtr");
    CSndTask* task;
    if (flags & SND_FLAG_STREAMING)
        task = MEM_NEW(CMp3StreamTask, data, size);
    else
        task = MEM_NEW(CDecodeFileTask, data, size, SndGetPreset().decodeSteps);
    // Flags and meter must be in place before Queue, since the decode thread reads them without
    // the lock.
    task->m_flags = flags;
    if (meter) {
        meter->AddRef();
        task->m_meter = meter;
    }
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

HDecodeTask SndDecodePlugin(uint32_t streamId)
{
    ASSERT_MSG(streamId, "m_context");
    CSndTask* task = MEM_NEW(CPluginStreamTask, streamId);
    task->m_flags = SND_FLAG_STREAMING | SND_FLAG_LOOPING | SND_TYPE_MUSIC;
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

void SndFadeBuffer(SndBuffer* buffer, uint32_t ms, int32_t baseVolume)
{
    ASSERT(buffer);
    // The task needs a reference of its own: the destructor releases m_buffer, and the caller may
    // drop its reference during the fade.
    SndGetDevice()->AddRefBuffer(buffer);
    CSndTask* task = MEM_NEW(CFadeTask, ms, baseVolume);
    task->m_buffer = buffer;
    Queue(task);
}

bool SndDecodePoll(HDecodeTask* handle, SndBuffer** buffer, uint32_t* bufferSize,
                   SndWaveFormat* format)
{
    *buffer = nullptr;
    *bufferSize = 0;
    // A task that is already deleted reads as ready without a buffer, so the handle is closed and
    // the caller stops polling.
    CDecodeTaskRef* ref = LookupTask(*handle);
    bool close = true;
    bool ready = true;
    {
        CCritSectLock lock(&s_sndthreadLock);
        CSndTask* task = ref->m_task;
        if (task) {
            ready = task->m_ready;
            if (!ready)
                return false;
            if (task->m_buffer) {
                ASSERT_MSG(format, "wfx");
                // This reference goes to the caller; the task keeps its own until it is destroyed.
                SndGetDevice()->AddRefBuffer(task->m_buffer);
                *buffer = task->m_buffer;
                *bufferSize = task->m_bufferSize;
                *format = task->m_format;
            }
            // Closing the handle of a playing stream would clear m_owned and stop the refills, so
            // the caller keeps it for as long as the stream should run.
            close = !(task->m_streaming && task->m_buffer);
        }
    }
    if (close) {
        HandleClose(*handle);
        *handle = nullptr;
    }
    return ready;
}

// The callback runs when the task is destroyed, or at once on the calling thread if the task is
// already gone. A null proc removes an earlier one.
void SndDecodeOnDone(HDecodeTask handle, SndTaskDoneProc proc, void* argument)
{
    CDecodeTaskRef* ref = LookupTask(handle);
    {
        CCritSectLock lock(&s_sndthreadLock);
        if (CSndTask* task = ref->m_task) {
            task->m_done = proc;
            task->m_doneArg = argument;
            task->m_hasCallback = proc != nullptr;
            // Returning from inside the scope leaves only the case of a deleted task for the
            // direct call below, which runs without the lock.
            return;
        }
    }
    if (proc)
        proc(argument);
}

bool SndIsStreamWorthy(const void* data, uint32_t size, uint32_t flags)
{
    if (size <= STREAM_THRESHOLD)
        return false;
    uint32_t leading = 0, trailing = 0;
    // A looping or timed file with samples to cut must be decoded whole, because only
    // CDecodeFileTask applies the cuts; a stream would play them at each pass.
    if ((flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) &&
        ReadAmpHeader(data, size, &leading, &trailing) && (leading || trailing))
        return false;
    return true;
}

// Deletes finished tasks that have no owner or have a callback, on the calling thread. The
// argument is ignored.
void SndThreadCollect(bool)
{
    TList<CSndTask> collected(LINK_OFFSET(CSndTask, m_link));
    {
        CCritSectLock lock(&s_sndthreadLock);
        while (CSndTask* task = s_done.Head()) {
            task->m_link.Unlink();
            if (!task->m_owner || task->m_done) {
                collected.LinkTail(task);
                continue;
            }
            // A task still owned goes to the tail and ends the scan; going on could circle
            // forever. With an owned task A before a finished fade B, one call only reorders to B,
            // A, and the next deletes B.
            s_done.LinkTail(task);
            break;
        }
    }
    DestroyList(&collected);
}

unsigned SndThreadDecodesInFlight()
{
    return s_decodesInFlight;
}

void SndThreadWake()
{
    OsEventSet(s_event);
}

bool SndThreadStreamsCaughtUp()
{
    CCritSectLock lock(&s_sndthreadLock);
    for (CSndTask* t = s_tasks.Head(); t; t = s_tasks.Next(t)) {
        if (!t->m_streaming || !t->m_buffer || !t->m_ready)
            continue;
        uint32_t play = 0;
        if (!SndGetDevice()->GetPlayPosition(t->m_buffer, &play))
            continue;
        // The same distance and limit as in CStreamTask::Fill; the two must be changed together,
        // or this would disagree with what a step refills.
        uint32_t distance = (play + t->m_bufferSize - t->m_write) % t->m_bufferSize;
        if (distance > t->m_chunk + 32)
            return false;
    }
    return true;
}

unsigned SndThreadTaskCount()
{
    CCritSectLock lock(&s_sndthreadLock);
    unsigned n = 0;
    for (CSndTask* t = s_tasks.Head(); t; t = s_tasks.Next(t))
        ++n;
    for (CSndTask* t = s_done.Head(); t; t = s_done.Next(t))
        ++n;
    return n;
}
