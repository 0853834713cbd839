// The log: formatting, the sink table, the repeat filter and the in-memory
// log queue.
//
// The queue is one list of two kinds of node in order of arrival: messages
// and reader markers. A reader's marker sits just before the next message it
// will read (or just before the message it was last handed, which must stay
// alive until it reads on). Messages before the first marker have been read
// by every reader and are freed. Past LOG_QUEUE_MAX_BYTES the oldest messages
// are freed even when a reader has not reached them, so a reader that never
// reads keeps only a bounded tail.
//
// The repeat filter keeps its entries in age order (to expire them from the
// front) and in a hash table keyed by place and text (to look them up in
// constant time), so a storm of messages never makes it walk a long list.
#include "base/rtl/rtllog.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"

#include <atomic>
#include <new>

struct CLogNode
{
    TLink<CLogNode> m_link;
    int m_severity; // 0-3 for a message, LOG_QUEUE_MARKER for a reader
};

struct LogQueueReader : CLogNode
{
    uint32_t m_reserved; // kept 0
    bool m_returned;     // the message right after the marker was handed out
};

namespace {

// A queued message; its text follows the record in the same allocation.
struct CLogMessage : CLogNode
{
    size_t m_bytes; // the allocation's size
    char16_t* Text() { return reinterpret_cast<char16_t*>(this + 1); }
};

struct CLogRepeatKey
{
    const char* m_path;
    unsigned m_line;
    const char16_t* m_text;
    uint32_t m_hash;
    uint32_t GetHash() const { return m_hash; }
};

// A message the repeat filter remembers; its text follows the record.
struct CLogRepeat
{
    TLink<CLogRepeat> m_ageLink;
    CHashLink m_hashLink;
    const char* m_path;
    unsigned m_line;
    uint32_t m_time;

    char16_t* Text() { return reinterpret_cast<char16_t*>(this + 1); }
    bool operator==(const CLogRepeatKey& key) const
    {
        return m_path == key.m_path && m_line == key.m_line &&
               !StrCmp(const_cast<CLogRepeat*>(this)->Text(), key.m_text);
    }
};

struct CLogState
{
    CritSect m_lock; // recursive; guards everything here and the sink-table writes
    LIST_DECLARE(CLogNode, m_link) m_queue;
    size_t m_queueBytes = 0;
    unsigned m_readerCount = 0;
    LIST_DECLARE(CLogRepeat, m_ageLink) m_repeatAge; // oldest first
    HASHTABLE_DECLARE(CLogRepeat, CLogRepeatKey, m_hashLink) m_repeatTable;
    unsigned m_repeatCount = 0;

    CLogState() { CritSectInit(&m_lock); }
};

// The state is made on first use and never destroyed, so that any thread may
// log until the process ends, static initialisers and exit included.
CLogState& LogState()
{
    alignas(CLogState) static unsigned char s_storage[sizeof(CLogState)];
    static CLogState* s_state = new (s_storage) CLogState;
    return *s_state;
}

// Read without the lock by every logging thread; written under the lock.
std::atomic<LogSinkProc> s_sinks[LOG_SINK_SLOTS];

void LogCheckArgs(int severity, const void* format)
{
    ASSERT_MSG(format, "format");
    ASSERT_MSG(severity >= 0 && severity < LOG_NUM_LOGTYPES,
               "severity >= 0 && severity < LOG_NUM_LOGTYPES");
}

void LogDispatch(int severity, const char16_t* text)
{
    for (std::atomic<LogSinkProc>& slot : s_sinks) {
        if (LogSinkProc sink = slot.load(std::memory_order_acquire))
            sink(severity, text);
    }
}

void LogFreeMessage(CLogState& state, CLogNode* node)
{
    CLogMessage* message = static_cast<CLogMessage*>(node);
    state.m_queueBytes -= message->m_bytes;
    message->~CLogMessage(); // unlinks it
    MEM_FREE(message);
}

// Frees the oldest messages until the queue is within its budget. A message
// that a reader was handed last (right after a marker whose returned flag is
// set) stays: its text is still in the reader's hands.
void LogQueueEnforceBudget(CLogState& state)
{
    while (state.m_queueBytes > LOG_QUEUE_MAX_BYTES) {
        bool held = false;
        CLogNode* node = state.m_queue.Head();
        for (; node; node = state.m_queue.Next(node)) {
            if (node->m_severity == LOG_QUEUE_MARKER) {
                held = held || static_cast<LogQueueReader*>(node)->m_returned;
                continue;
            }
            if (!held)
                break;
            held = false;
        }
        if (!node)
            return;
        LogFreeMessage(state, node);
    }
}

void LogRepeatFree(CLogState& state, CLogRepeat* entry)
{
    state.m_repeatTable.Remove(entry);
    entry->~CLogRepeat(); // unlinks it from the age list
    MEM_FREE(entry);
    --state.m_repeatCount;
}

uint32_t LogRepeatHash(const char* path, unsigned line, const char16_t* text)
{
    uint64_t place = uint64_t(reinterpret_cast<uintptr_t>(path)) * 0x9E3779B97F4A7C15ull;
    return StrHash(text) ^ uint32_t(place >> 32) ^ (line * 0x85EBCA6Bu);
}

// Hands a formatted text to the sinks; a located one (path given) first goes
// through the repeat filter and is dropped when it repeats.
void LogEmit(int severity, const char* path, unsigned line, const char16_t* text)
{
    if (path) {
        CLogState& state = LogState();
        CCritSectLock lock(&state.m_lock);
        if (LogCheckRepeat(path, line, text))
            return;
    }
    LogDispatch(severity, text);
}

// Formats a narrow message into LOG_MSG_CHARS bytes, widens it and emits it.
void LogEmitNarrow(int severity, const char* path, unsigned line, const char* format, va_list args)
{
    LogCheckArgs(severity, format);
    char narrow[LOG_MSG_CHARS];
    StrPrintfVA(narrow, LOG_MSG_CHARS, format, args);
    char16_t text[LOG_MSG_CHARS];
    StrAnsiToWide(text, narrow, LOG_MSG_CHARS);
    LogEmit(severity, path, line, text);
}

void LogEmitWide(int severity, const char* path, unsigned line, const char16_t* format,
                 va_list args)
{
    LogCheckArgs(severity, format);
    char16_t text[LOG_MSG_CHARS];
    StrPrintfV(text, LOG_MSG_CHARS, format, args);
    LogEmit(severity, path, line, text);
}

} // namespace

void LogMsg(int severity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogEmitNarrow(severity, nullptr, 0, format, args);
    va_end(args);
}

void LogMsgV(int severity, const char16_t* format, va_list args)
{
    LogEmitWide(severity, nullptr, 0, format, args);
}

void LogMsgW(int severity, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogEmitWide(severity, nullptr, 0, format, args);
    va_end(args);
}

void LogMsgAt(int severity, const char* path, unsigned line, const char* format, ...)
{
    ASSERT(path);
    va_list args;
    va_start(args, format);
    LogEmitNarrow(severity, path, line, format, args);
    va_end(args);
}

void LogMsgAtW(int severity, const char* path, unsigned line, const char16_t* format, ...)
{
    ASSERT(path);
    va_list args;
    va_start(args, format);
    LogEmitWide(severity, path, line, format, args);
    va_end(args);
}

bool LogCheckRepeat(const char* path, unsigned line, const char16_t* text)
{
    ASSERT(text);
    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);

    // Entries age out from the front; times compare by signed difference so
    // that the clock's wrap does not matter.
    uint32_t now = TimeGetMs();
    while (CLogRepeat* oldest = state.m_repeatAge.Head()) {
        if (int32_t(now - oldest->m_time) < int32_t(LOG_REPEAT_MS))
            break;
        LogRepeatFree(state, oldest);
    }

    CLogRepeatKey key = {path, line, text, LogRepeatHash(path, line, text)};
    if (state.m_repeatTable.Find(key))
        return true;

    if (state.m_repeatCount >= LOG_REPEAT_MAX_ENTRIES)
        LogRepeatFree(state, state.m_repeatAge.Head());
    size_t chars = size_t(StrLen(text)) + 1;
    void* block = MEM_ALLOC(sizeof(CLogRepeat) + chars * sizeof(char16_t));
    CLogRepeat* entry = new (block) CLogRepeat;
    entry->m_path = path;
    entry->m_line = line;
    entry->m_time = now;
    StrCopy(entry->Text(), text, unsigned(chars));
    state.m_repeatAge.LinkTail(entry);
    state.m_repeatTable.Add(entry, key.m_hash);
    ++state.m_repeatCount;
    return false;
}

void LogRepeatClear()
{
    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);
    while (CLogRepeat* entry = state.m_repeatAge.Head())
        LogRepeatFree(state, entry);
}

int LogAddSink(LogSinkProc sink)
{
    ASSERT(sink);
    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);
    for (unsigned i = 0; i < LOG_SINK_SLOTS; ++i) {
        if (!s_sinks[i].load(std::memory_order_relaxed)) {
            s_sinks[i].store(sink, std::memory_order_release);
            return int(i);
        }
    }
    return -1;
}

void LogRemoveSink(LogSinkProc sink)
{
    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);
    for (std::atomic<LogSinkProc>& slot : s_sinks) {
        if (slot.load(std::memory_order_relaxed) == sink)
            slot.store(nullptr, std::memory_order_release);
    }
}

bool LogHasSink()
{
    for (std::atomic<LogSinkProc>& slot : s_sinks) {
        if (slot.load(std::memory_order_acquire))
            return true;
    }
    return false;
}

void LogQueueSink(int severity, const char16_t* text)
{
    ASSERT(text);
    unsigned chars = StrLen(text) + 1;
    if (chars > LOG_MSG_CHARS)
        chars = LOG_MSG_CHARS;
    size_t bytes = sizeof(CLogMessage) + size_t(chars) * sizeof(char16_t);
    CLogMessage* message = new (MEM_ALLOC(bytes)) CLogMessage;
    message->m_severity = severity;
    message->m_bytes = bytes;
    StrCopy(message->Text(), text, chars);

    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);
    if (!state.m_readerCount) {
        // The last reader closed while this thread was on its way here.
        message->~CLogMessage();
        MEM_FREE(message);
        return;
    }
    state.m_queue.LinkTail(message);
    state.m_queueBytes += bytes;
    LogQueueEnforceBudget(state);
}

LogQueueReader* LogQueueOpen(unsigned flags)
{
    LogQueueReader* reader = MEM_NEW(LogQueueReader);
    reader->m_severity = LOG_QUEUE_MARKER;
    reader->m_reserved = 0;
    reader->m_returned = false;

    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);
    if (flags & LOG_QUEUE_FROM_HEAD)
        state.m_queue.LinkHead(reader);
    else
        state.m_queue.LinkTail(reader);
    if (state.m_readerCount++ == 0)
        LogAddSink(LogQueueSink); // not installed when all four slots are taken
    return reader;
}

const char16_t* LogQueueRead(LogQueueReader* reader, int* severityOut)
{
    ASSERT_MSG(reader, "logQ");
    ASSERT(severityOut);
    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);

    // Pass over other readers' markers, and over the message this reader
    // was handed last time.
    bool skip = reader->m_returned;
    reader->m_returned = false;
    CLogNode* node = state.m_queue.Next(reader);
    for (; node; node = state.m_queue.Next(node)) {
        if (node->m_severity == LOG_QUEUE_MARKER)
            continue;
        if (!skip)
            break;
        skip = false;
    }
    if (node)
        state.m_queue.Link(reader, LIST_LINK_BEFORE, node);
    else
        state.m_queue.LinkTail(reader);
    LogQueueTrim();

    if (!node) {
        *severityOut = LOG_QUEUE_MARKER;
        return nullptr;
    }
    reader->m_returned = true;
    *severityOut = node->m_severity;
    return static_cast<CLogMessage*>(node)->Text();
}

void LogQueueClose(LogQueueReader* reader)
{
    ASSERT_MSG(reader, "logQ");
    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);
    MEM_DELETE(reader); // unlinks the marker
    LogQueueTrim();
    ASSERT(state.m_readerCount);
    if (--state.m_readerCount == 0)
        LogRemoveSink(LogQueueSink);
}

void LogQueueTrim()
{
    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);
    while (CLogNode* head = state.m_queue.Head()) {
        if (head->m_severity == LOG_QUEUE_MARKER)
            break;
        LogFreeMessage(state, head);
    }
}

size_t LogQueueGetBytes()
{
    CLogState& state = LogState();
    CCritSectLock lock(&state.m_lock);
    return state.m_queueBytes;
}
