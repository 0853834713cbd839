// The log: printf-style messages with a severity from every module, handed
// to up to four sinks. The one sink the system installs is the in-memory log
// queue, present while at least one queue reader is open; start-up keeps a
// reader open and the crash report reads the queue through a reader of its
// own. The queue keeps a bounded tail (the newest LOG_QUEUE_MAX_BYTES) even
// when a reader never reads.
//
// Messages logged with their source place (LogMsgAt, LogMsgAtW, LOG_AT) are
// dropped when the same text from the same place was let through less than
// 10 seconds before.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Severities 0-3.
const int LOG_NUM_LOGTYPES = 4;
// The value the queue uses for its reader markers, and the severity
// LogQueueRead reports when it has no message.
const int LOG_QUEUE_MARKER = 4;

// Messages are formatted into this many characters (narrow formats into this
// many bytes, then widened); longer text is cut.
const unsigned LOG_MSG_CHARS = 1024;
const unsigned LOG_SINK_SLOTS = 4;
// A located message repeats when it was let through less than this long ago.
const uint32_t LOG_REPEAT_MS = 10000;
// The repeat filter remembers at most this many messages; beyond it the
// oldest is forgotten early.
const unsigned LOG_REPEAT_MAX_ENTRIES = 4096;
// The queue's messages take at most this many bytes; older messages are
// freed to make room, even ones that a reader has not read yet.
const size_t LOG_QUEUE_MAX_BYTES = size_t(1) << 20;

// LogQueueOpen flags.
const unsigned LOG_QUEUE_FROM_HEAD = 1; // see every message still queued

// A sink: (severity, text). Called on the logging thread, from any thread at
// once, without the log's lock held.
typedef void (*LogSinkProc)(int severity, const char16_t* text);

struct LogQueueReader;

// The narrow forms are checked by the compiler as printf (see rtlstr.h).
void LogMsg(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogMsgW(int severity, const char16_t* format, ...);
void LogMsgV(int severity, const char16_t* format, va_list args);
void LogMsgAt(int severity, const char* path, unsigned line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void LogMsgAtW(int severity, const char* path, unsigned line, const char16_t* format, ...);

#define LOG_AT(severity, ...) LogMsgAt((severity), __FILE__, __LINE__, __VA_ARGS__)
#define LOG_AT_W(severity, ...) LogMsgAtW((severity), __FILE__, __LINE__, __VA_ARGS__)

// The repeat filter: true when the same text from the same place (the same
// path pointer and line) was let through less than LOG_REPEAT_MS ago;
// otherwise remembers it and returns false.
bool LogCheckRepeat(const char* path, unsigned line, const char16_t* text);
// Forgets every remembered message.
void LogRepeatClear();

// Sink slots: puts the sink in the first empty slot and returns the slot, or
// -1 when all are taken; removing clears every slot that holds the sink.
int LogAddSink(LogSinkProc sink);
void LogRemoveSink(LogSinkProc sink);
// Whether any sink receives messages now (otherwise a message goes nowhere).
bool LogHasSink();

// The queue.
void LogQueueSink(int severity, const char16_t* text);
LogQueueReader* LogQueueOpen(unsigned flags);
// The next message for this reader and its severity, or null with severity
// LOG_QUEUE_MARKER. The text stays valid until this reader's next read or
// its close.
const char16_t* LogQueueRead(LogQueueReader* reader, int* severityOut);
void LogQueueClose(LogQueueReader* reader);
// Frees the messages at the head of the queue up to the first reader.
void LogQueueTrim();
// Bytes the queued messages take.
size_t LogQueueGetBytes();
