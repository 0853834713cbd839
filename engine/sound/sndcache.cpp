// The sound cache: one entry per sound file and pan/pitch/3-D flag
// combination holds the decoded buffer, the streaming source or the compiled
// script; instances wait in their entry until it is ready, and idle entries
// are evicted oldest first when the bytes held exceed the budget.
#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"

#include <unordered_map>

namespace {

// Only these flags split one file into separate entries. Looping or volume flags do not, so a
// looping and a one-shot request for the same file share one buffer.
const uint32_t CACHE_IDENTITY_FLAGS = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D;

// Keyed by the case-insensitive name hash. It is a multimap because entries for one file with
// different identity flags, or names whose hashes collide, share a key.
std::unordered_multimap<uint32_t, CSndCacheImp*> s_table;
// Entries that SndCacheAdvancePending must visit again, because an instance is waiting for a load
// or for its stream.
LIST_DECLARE(CSndCacheImp, m_pendingLink) s_pending;
// Entries whose last instance has gone, longest idle at the head. An entry in use is not on this
// list, so eviction cannot reach it.
LIST_DECLARE(CSndCacheImp, m_lruLink) s_lru;
LIST_DECLARE(CSndCacheImp, m_allLink) s_entries;
// In bytes, 64 MB until one of the budget setters changes it.
uint32_t s_budget = 0x4000000;

// A sound file that cannot be played, by its display name (an archive
// file by its id).
void LogUnplayable(const char16_t* name, const char16_t* problem)
{
    char16_t buffer[FILE_DISPLAY_NAME_CHARS];
    LogMsgW(2, u"Sound '%s' %s", FileGetDisplayName(name, buffer), problem);
}

bool IsWaiting(const CSoundImp* s)
{
    return !s->m_started;
}

// One-shot effects, interface and background sounds may be skipped under
// decode pressure or at volume 0; loops, music and voices never are.
bool IsDroppable(uint32_t flags)
{
    // A type value outside the known range counts as not droppable, so such a request is still
    // loaded.
    unsigned type = flags & SND_FLAG_TYPE_MASK;
    return !(flags & SND_FLAG_LOOPING) && type != SND_TYPE_MUSIC && type != SND_TYPE_DIALOG &&
           type < SND_NUM_TYPES;
}

} // namespace

CSndCacheImp::CSndCacheImp() : m_sounds(LINK_OFFSET(CSoundImp, m_cacheLink)) {}

// The data goes back through the handle it was read from, so it must be released before the handle
// is closed. With no data held, only the handle is closed.
void CSndCacheImp::ReleaseFile()
{
    if (m_fileData) {
        ASSERT_MSG(m_file, "m_file");
        FileRelease(m_file, m_fileData);
        m_fileData = nullptr;
        m_fileSize = 0;
    }
    HandleCloseSafe(m_file);
    m_file = nullptr;
}

// The entry must have no instances left. It takes itself out of the byte total, the table and all
// three lists before it frees itself, so the caller must not touch the pointer afterwards.
void CSndCacheImp::Destroy()
{
    ASSERT_MSG(!m_sounds.Head(), "!m_sounds.Head()");
    if (m_buffer)
        SndGetDevice()->ReleaseBuffer(m_buffer);
    m_buffer = nullptr;
    uint32_t& total = SndCacheBytesRef();
    ASSERT_MSG(total >= m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
    total -= m_cacheBytes;
    m_cacheBytes = 0;
    // The decode task was given m_fileData, so it is closed before ReleaseFile gives that data
    // back.
    HandleCloseSafe(m_decodeTask);
    m_decodeTask = nullptr;
    ReleaseFile();
    HandleCloseSafe(m_scriptCode);
    m_scriptCode = nullptr;
    if (m_meter)
        m_meter->Release();
    m_meter = nullptr;
    // Other entries may share this hash, so only the pair that points to this entry is erased. The
    // loop must stop there, because erasing invalidates the iterator.
    auto range = s_table.equal_range(m_hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == this) {
            s_table.erase(it);
            break;
        }
    }
    m_pendingLink.Unlink();
    m_lruLink.Unlink();
    m_allLink.Unlink();
    MEM_DELETE(this);
}

void CSndCacheImp::AddSound(CSoundImp* sound)
{
    m_sounds.LinkTail(sound);
    // An entry with an instance must leave the idle list, or SndCacheEvict could destroy it while
    // in use.
    m_lruLink.Unlink();
}

// Only unlinks the instance and does not free it. When it was the last one, the entry goes to the
// tail of the idle list and so becomes the last candidate for eviction.
void CSndCacheImp::RemoveSound(CSoundImp* sound)
{
    sound->m_cacheLink.Unlink();
    if (!m_sounds.Head()) {
        m_lruLink.Unlink();
        s_lru.LinkTail(this);
    }
}

// Sets m_bufferSize to this size but adds it to both byte counts, which must move together because
// Destroy subtracts m_cacheBytes from the total.
void CSndCacheImp::AddStreamBytes(uint32_t bytes)
{
    m_bufferSize = bytes;
    m_cacheBytes += bytes;
    SndCacheBytesRef() += bytes;
}

// Leaves m_bufferSize as it is; TakeBuffer clears it itself after passing it in here.
void CSndCacheImp::ReleaseStreamBytes(uint32_t bytes)
{
    uint32_t& total = SndCacheBytesRef();
    ASSERT_MSG(total >= bytes, "s_cacheBytes >= m_bufferSize");
    ASSERT_MSG(m_cacheBytes >= bytes, "m_cacheBytes >= m_bufferSize");
    total -= bytes;
    m_cacheBytes -= bytes;
}

// Hands out a duplicate and keeps the original in the entry for later instances. Null means that
// the entry is invalid, holds no buffer, or could not duplicate it.
SndBuffer* CSndCacheImp::TakeBuffer()
{
    if (!m_valid)
        return nullptr;
    ASSERT_MSG(!(m_flags & SND_FLAG_STREAMING), "!(m_flags & SND_FLAG_STREAMING)");
    if (!m_buffer)
        return nullptr;
    SndBuffer* copy = SndGetDevice()->DuplicateBuffer(m_buffer);
    if (copy)
        return copy;
    // When duplication fails the original is dropped too, and its bytes leave the counts so that
    // the budget no longer charges for it.
    SndGetDevice()->ReleaseBuffer(m_buffer);
    m_buffer = nullptr;
    ReleaseStreamBytes(m_bufferSize);
    m_bufferSize = 0;
    return nullptr;
}

// Moves the entry on as far as it can go without blocking on a decode: load, start the waiting
// instances, then decide whether to stay on the pending list. It is called on each request and
// again from SndCacheAdvancePending while instances wait.
void CSndCacheImp::Advance()
{
    // 1. Loading.
    bool loading = false;
    // Loading is over once the entry has a buffer, a script or the streaming flag, or has been
    // found invalid.
    if (!m_buffer && !m_scriptCode && !IsStreaming() && m_valid) {
        if (m_decodeTask) {
            SndBuffer* buffer = nullptr;
            uint32_t bytes = 0;
            SndWaveFormat format = {};
            if (SndDecodePoll(&m_decodeTask, &buffer, &bytes, &format)) {
                m_valid = buffer != nullptr;
                if (!buffer)
                    LogUnplayable(m_name, u"could not be decoded (damaged or empty MP3 data)");
                if (buffer) {
                    m_buffer = buffer;
                    m_format = format;
                    AddStreamBytes(bytes);
                }
                // The file data had to last as long as the decode that reads it. Now the buffer,
                // if there is one, replaces it.
                ReleaseFile();
            } else {
                loading = true;
            }
        } else if (!m_file) {
            m_valid = false;
        } else if (!FileGetSize(m_file)) {
            loading = true; // still arriving in the archive
        } else {
            uint32_t bytes = 0;
            void* data = FileReadAll(m_file, &bytes);
            // The content, not the file name, decides whether this is a script.
            if (data && RiffGetType(bytes, data) == SND_SCRIPT_RIFF_TYPE) {
                m_scriptCode = SndScriptCodeCreate(m_name, data, bytes);
                FileRelease(m_file, data);
                // m_fileData was never set on this path, so this only closes the file handle.
                ReleaseFile();
                if (m_scriptCode) {
                    uint32_t codeBytes = SndScriptCodeBytes(m_scriptCode);
                    m_cacheBytes += codeBytes;
                    SndCacheBytesRef() += codeBytes;
                } else {
                    m_valid = false;
                }
            } else if (!data || !bytes) {
                if (data)
                    FileRelease(m_file, data);
                m_valid = false;
                ReleaseFile();
            } else {
                // The load is skipped when every waiting request is droppable.
                bool droppable = true;
                // One waiting loop, music or dialog request is enough to force the load. Instances
                // already started have no say.
                for (CSoundImp* s = m_sounds.Head(); s && droppable; s = m_sounds.Next(s))
                    if (IsWaiting(s))
                        droppable = IsDroppable(s->m_info.flags);
                // At the decode limit a droppable load is given up, not queued. The file stays
                // open and the entry stays valid, so a later request can try again, while the
                // present instances go on to step 2 with no buffer.
                if (droppable && SndThreadDecodesInFlight() >= SndGetPreset().maxDecodes) {
                    FileRelease(m_file, data);
                } else if (droppable && [&] {
                               for (CSoundImp* s = m_sounds.Head(); s; s = m_sounds.Next(s))
                                   if (IsWaiting(s) &&
                                       SndGetVolume(s->m_info.flags & SND_FLAG_TYPE_MASK) >= 0.01f)
                                       return false;
                               return true;
                           }()) {
                    FileRelease(m_file, data);
                } else {
                    // Kept in the entry because both a stream and a decode task work from these
                    // bytes after this call.
                    m_fileData = data;
                    m_fileSize = bytes;
                    // Created before the decode starts, since the task is handed the meter.
                    if ((m_flags & SND_FLAG_LEVEL) && !m_meter)
                        m_meter = MEM_NEW(SndLevelMeter);
                    if (SndIsStreamWorthy(data, bytes, m_flags)) {
                        m_flags |= SND_FLAG_STREAMING;
                    } else {
                        // Even a short decode is picked up by a later Advance, so the instances
                        // wait at least until then.
                        m_decodeTask = SndDecodeFile(m_file, data, bytes, m_flags, m_meter);
                        loading = true;
                    }
                }
            }
        }
    }

    // 2. Waiting instances. Starting one may destroy another instance (the
    // lowest-class victim of a full instance queue), even one of this entry,
    // so each turn looks for the next waiting instance from the head again;
    // the round stamp keeps one still waiting for its stream from coming back.
    bool waiting = false;
    if (!loading) {
        static uint32_t s_round;
        const uint32_t round = ++s_round;
        for (;;) {
            CSoundImp* s = m_sounds.Head();
            while (s && (!IsWaiting(s) || s->m_advanceRound == round))
                s = m_sounds.Next(s);
            if (!s)
                break;
            s->m_advanceRound = round;
            // Instances of a missing or damaged file are destroyed here one per turn, which
            // empties the waiting set.
            if (!m_valid) {
                s->Destroy();
                continue;
            }
            bool started;
            if (IsStreaming()) {
                s->m_info.flags |= SND_FLAG_STREAMING;
                if (!s->PrepareStream()) {
                    // A stream that exists but is not ready yet keeps its instance waiting, and
                    // the entry stays pending.
                    if (s->m_stream) {
                        waiting = true;
                        continue;
                    }
                    // The stream could not be set up: damaged data, logged
                    // once for the entry, which stays invalid.
                    LogMsgW(2, u"Sound '%s' could not be streamed (damaged MP3 data)", m_name);
                    // The remaining waiting instances now take the invalid branch above on their
                    // turns, so the message is not repeated for them.
                    m_valid = false;
                    started = false;
                } else {
                    // Set before Start, so that IsWaiting no longer selects this instance.
                    s->m_started = true;
                    started = s->Start();
                }
            } else if (m_scriptCode) {
                s->m_started = true;
                started = s->StartScript();
            } else {
                s->m_started = true;
                started = s->Start();
            }
            if (!started)
                s->Destroy();
        }
    } else {
        // With no instances left, the entry leaves the pending list even if a decode is still
        // running. The next request for it polls that task.
        waiting = m_sounds.Head() != nullptr;
    }

    // 3. Pending list.
    if (waiting) {
        // An entry already linked keeps its place in the queue.
        if (!m_pendingLink.IsLinked())
            s_pending.LinkTail(this);
    } else {
        m_pendingLink.Unlink();
    }
}

void SndCacheRequest(const char16_t* fileName, CSoundHandle* handle, uint32_t flags,
                     const SndInfo& info)
{
    char16_t name[MAX_PATH];
    StrCopy(name, fileName, arrsize(name));
    uint32_t hash = StrHashI(name);
    CSndCacheImp* entry = nullptr;
    auto range = s_table.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        CSndCacheImp* e = it->second;
        // The flags are compared first as the cheap test; the name check then rules out hash
        // collisions.
        if ((e->m_flags & CACHE_IDENTITY_FLAGS) == (flags & CACHE_IDENTITY_FLAGS) &&
            !StrCmpI(e->m_name, name)) {
            entry = e;
            break;
        }
    }
    // A unique sound that already has an instance here, waiting or playing, is not started again,
    // and the handle is left untouched.
    if (entry && (flags & SND_FLAG_UNIQUE) && entry->m_sounds.Head())
        return;
    if (!entry) {
        entry = MEM_NEW(CSndCacheImp);
        entry->m_flags = flags;
        entry->m_hash = hash;
        StrCopy(entry->m_name, name, arrsize(entry->m_name));
        s_table.emplace(hash, entry);
        s_entries.LinkTail(entry);
        unsigned error = 0;
        entry->m_file = FileOpen(name, FILE_OPEN_READ, &error);
        if (!entry->m_file) {
            LogUnplayable(name, u"not found");
            // The invalid entry stays in the table, so further requests find it without opening
            // the file or logging again.
            entry->m_valid = false;
        }
        s_pending.LinkTail(entry);
    }
    SndSoundCreate(entry, handle, info, flags);
    // Advancing at once lets a sound that is already cached start within this call, without
    // waiting for the next pending pass.
    entry->Advance();
}

void SndCacheAdvancePending()
{
    CSndCacheImp* next;
    for (CSndCacheImp* e = s_pending.Head(); e; e = next) {
        // Advance may unlink the entry from this list, so its successor is fetched first.
        next = s_pending.Next(e);
        e->Advance();
    }
}

void SndCacheEvict()
{
    // Each Destroy unlinks the head and lowers the total, so the loop ends. If the bytes held by
    // entries in use alone reach the budget, the total stays above it.
    while (SndCacheBytesRef() >= s_budget && s_lru.Head())
        s_lru.Head()->Destroy();
}

void SndCacheReapplyType(unsigned type)
{
    for (CSndCacheImp* e = s_entries.Head(); e; e = s_entries.Next(e))
        for (CSoundImp* s = e->m_sounds.Head(); s; s = e->m_sounds.Next(s))
            s->ReapplyTypeVolume(type);
}

// All instances must be gone before this call, since Destroy asserts that its entry has none.
void SndCacheClear()
{
    while (CSndCacheImp* e = s_entries.Head())
        e->Destroy();
    ASSERT_MSG(!s_pending.Head(), "!s_pending.Head()");
    ASSERT_MSG(!s_lru.Head(), "!s_lru.Head()");
}

// Compiled scripts survive; buffers, streams and failed entries go and are opened afresh on their
// next request. As in SndCacheClear, no dropped entry may still have an instance.
void SndCacheDropAudio()
{
    CSndCacheImp* next;
    for (CSndCacheImp* e = s_entries.Head(); e; e = next) {
        next = s_entries.Next(e);
        if (!e->HasScript())
            e->Destroy();
    }
}

void SndCacheSetBudget(uint32_t bytes)
{
    s_budget = bytes;
}

uint32_t SndCacheGetBudget()
{
    return s_budget;
}

void SndCacheSetBudgetFromMemory(uint32_t totalMb)
{
    // Gives 16, 32 or 64 MB: a machine with 256 MB gets 16 MB, one with 384 MB gets 32 MB, and one
    // with 512 MB gets 64 MB.
    s_budget = totalMb < 272 ? 0x1000000 : totalMb < 400 ? 0x2000000 : 0x4000000;
}

// Walks the full list, so idle, loading and invalid entries count as well.
unsigned SndCacheEntryCount()
{
    unsigned n = 0;
    for (CSndCacheImp* e = s_entries.Head(); e; e = s_entries.Next(e))
        ++n;
    return n;
}
