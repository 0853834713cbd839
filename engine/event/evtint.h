// The event system's own records: the event queue, the handler table, the
// timer queue and the context record, shared by its files and by the input
// translation and recording that plug into a context's steps.
#pragma once

#include "base/os/win32/oscritsect.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "base/rtl/rtlcore.h"
#include "engine/event/event.h"

#include <atomic>

struct PropContext;

// The fixed data size of each id; EVENT_SIZE_VAR when the size travels with
// the event. The record file follows the same table.
const unsigned EVENT_SIZE_VAR = 0xffffffffu;
extern const unsigned s_sizeof[EVENT_IDS];

// True when `bytes` is a possible data size of event `id`: its fixed size,
// or at least the head of a variable-size event. Events read back from a
// record file are checked with it before they are queued or handled.
bool EventCheckDataSize(unsigned id, unsigned bytes);
// EventCheckDataSize, and for the start and message events that the count in
// their head matches the bytes behind it.
bool EventCheckData(unsigned id, unsigned bytes, const void* data);

// LogMsgAt that is safe before the current context's clock is set (a
// playback context reading a damaged file before its start record).
void EventLogAt(int severity, const char* path, unsigned line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Record file records: {id byte, 16-bit size only for variable-size ids,
// data}, little-endian and unpadded. The id byte carries the source bit.
const unsigned HDR_ID_FLAG_SOURCE = 0x80;

// ---------------------------------------------------------------------------
// Event queue: records {QueueHdr, data, padding to 4 bytes} packed back to
// back in blocks; a record never spans two blocks.

const unsigned SOURCE_FLAG = 0x8000; // in QueueHdr::id: the record's source bit

struct QueueHdr {
    uint16_t id;
    uint16_t bytes;
};

// The largest data of one record.
const unsigned EVENT_QUEUE_MAX_BYTES = 0xffff;
// Data area of a block; larger records get their size rounded up to 1,024.
const unsigned EVENT_QUEUE_BLOCK_BYTES = 8192;

struct EventQueueBlock {
    TLink<EventQueueBlock> m_link;
    uint8_t* m_curr; // read position
    uint8_t* m_term; // write position
    unsigned m_dataSize;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

typedef LIST_DECLARE(EventQueueBlock, m_link) EventQueueBlockList;

// Queue flags.
const uint32_t EVENT_QUEUE_CLOSED = 0x1; // event 6 was appended
const uint32_t EVENT_QUEUE_SOURCE = 0x2; // appended records carry the source bit

struct EventQueue;

// A snapshot of a queue's records taken by one draining thread.
struct EventQueueReader {
    TLink<EventQueueReader> m_link;
    EventQueue* m_queue = nullptr;
    EventQueueBlockList m_blocks;
    const QueueHdr* m_last = nullptr; // the record popped last
};

struct EventQueue {
    uint32_t m_flags = 0;
    LIST_DECLARE(EventQueueReader, m_link) m_readers;
    EventQueueBlockList m_pending;
    EventQueueBlockList m_spare;
    CritSect m_lock;
};

void EventQueueInit(EventQueue* queue);
void EventQueueDestroy(EventQueue* queue);

// Appends one record whose data is data followed by data2; 1, or 0 when the
// queue is closed or the record is too large.
int EventQueueAppend(EventQueue* queue, unsigned id, unsigned bytes, const void* data,
                     unsigned bytes2, const void* data2, bool source);
// With the queue's source marking.
int EventQueueAppend(EventQueue* queue, unsigned id, unsigned bytes, const void* data);
int EventQueueAppend(EventQueue* queue, unsigned id, unsigned bytes, const void* data,
                     unsigned bytes2, const void* data2);
// Appends an event-35 record {sender id, message code, n, then the pieces}.
int EventQueueAppendMessage(EventQueue* queue, uint32_t senderId, uint32_t messageCode,
                            unsigned pieceCount, const unsigned* pieceSizes,
                            const void* const* pieces);
// Appends the records of `*bytes` bytes in record file format, up to the end
// of the data or a record cut short, and sets `*bytes` to the bytes consumed.
// 1, or 0 when an append failed or the data is damaged (an unknown id or a
// size that its id cannot have; logged), which ends the parsing in front of
// that record.
int EventQueueAppendRecorded(EventQueue* queue, const void* data, unsigned* bytes);

bool EventQueueIsEmpty(EventQueue* queue);
unsigned EventQueueBytes(EventQueue* queue); // unread bytes of the pending blocks
void EventQueueSetSource(EventQueue* queue, bool source);

void EventQueueReaderAttach(EventQueueReader* reader, EventQueue* queue);
// The next record; false when none is left.
bool EventQueueReaderPop(EventQueueReader* reader, unsigned* id, unsigned* bytes, bool* source,
                         const void** data);
// Puts the record popped last back in front.
void EventQueueReaderPushBack(EventQueueReader* reader, unsigned bytes);
void EventQueueReaderFinish(EventQueueReader* reader);

// ---------------------------------------------------------------------------
// Handler table: one list per id in descending priority. A dispatch walks it
// behind a cursor node, so handlers may add and remove handlers meanwhile.

struct EventHandlerNode {
    uint32_t m_cursor; // 0 for a handler, non-zero for a dispatch cursor
    EventHandler m_handler;
    int32_t m_priority;
    TLink<EventHandlerNode> m_link;
};

typedef LIST_DECLARE(EventHandlerNode, m_link) EventHandlerList;

void EventHandlerAdd(EventHandlerList* table, unsigned id, EventHandler handler, int priority);
void EventHandlerRemove(EventHandlerList* table, unsigned id, EventHandler handler);
void EventHandlerFreeAll(EventHandlerList* table);
void EventDispatch(EventHandlerList* table, uint32_t flags, unsigned id, unsigned bytes,
                   const void* data, void* out);

// ---------------------------------------------------------------------------
// Event timers.

struct EventTimer {
    EventHandler m_handler;
    uint32_t m_param;
    uint32_t m_start;             // the context clock when set
    TPriority<uint32_t> m_link;   // due: start + delay
};

typedef PRIQ_DECLARE(EventTimer, m_link) EventTimerQueue;

void EventTimerAdd(EventTimerQueue* queue, uint32_t clock, uint32_t delay, EventHandler handler,
                   uint32_t param);
bool EventTimerRemove(EventTimerQueue* queue, EventHandler handler, uint32_t param);
void EventTimersFire(EventTimerQueue* queue, uint32_t clock);
void EventTimersFreeAll(EventTimerQueue* queue);

// ---------------------------------------------------------------------------
// Contexts.

// Context flags.
const uint32_t EVENT_CONTEXT_INTERACTIVE = 0x1;
const uint32_t EVENT_CONTEXT_PLAYBACK = 0x4;
const uint32_t EVENT_CONTEXT_END_QUITS = 0x10;
const uint32_t EVENT_CONTEXT_STARTED = 0x40;
const uint32_t EVENT_CONTEXT_QUIT = 0x80;
const uint32_t EVENT_CONTEXT_DISPATCH_REPLAYED = 0x100; // while one event is dispatched
const uint32_t EVENT_CONTEXT_DISPATCH_SOURCE = 0x200;
// A replayed record was refused: the replay ends at the next step.
const uint32_t EVENT_CONTEXT_REPLAY_REFUSED = 0x400;
// Typed keys are kept out of the recording (a password field has the focus).
const uint32_t EVENT_CONTEXT_PRIVATE_INPUT = 0x800;
// Held by a window that handles secrets for its whole life (the store):
// typed input stays masked whatever the fields' focus does.
const uint32_t EVENT_CONTEXT_PRIVATE_HOLD = 0x1000;

// The reader of a playback file, owned by its context.
class CEventPlaybackSource {
public:
    virtual void Attach(EventContext* context) = 0;
    // Moves the complete records read so far into the playback queue; 1
    // when any byte was consumed.
    virtual int Refill(unsigned queuedBytes) = 0;
    virtual void Destroy() = 0;

protected:
    ~CEventPlaybackSource() = default;
};

// The recording of a context: records in record file format, back to back
// in blocks; a record never spans two blocks.
struct EventRecordBlock {
    TLink<EventRecordBlock> m_link;
    unsigned m_used;
    unsigned m_size;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct EventRecordBuffer {
    unsigned m_bytes = 0;
    unsigned m_limit = 0;
    LIST_DECLARE(EventRecordBlock, m_link) m_blocks;
    // The record of the event handed to the recorder last, at the end of
    // the last block; null when that event was not written.
    EventRecordBlock* m_lastBlock = nullptr;
    unsigned m_lastBytes = 0;
    // Keys whose press private input recorded as the stand-in key: their
    // release is recorded so too, wherever the focus is by then.
    uint32_t m_maskedKeys[4] = {};
};

void EventRecordBufferClear(EventRecordBuffer* buffer);

struct EventContext {
    // Written by the context's own thread; read by the threads that post to
    // it (whether it plays back).
    std::atomic<uint32_t> m_flags;
    PropContext* m_property;
    EventHandlerList m_handler[EVENTS];
    EventQueue m_queue;
    EventQueue m_playbackQueue;
    EventTimerQueue m_timers;
    TPriority<CPriqPair> m_schedLink; // deadline, sequence number
    uint32_t m_stepResult[2];
    uint32_t m_now;          // scheduler clock of the latest step
    uint32_t m_startTime;    // platform clock at set-up
    uint32_t m_clock;        // context clock after the latest advance
    uint32_t m_clockAtStart; // from event 4
    uint64_t m_lastStepStart; // counter value when the latest paced step began
    uint32_t m_mapId;
    CEventPlaybackSource* m_playback;
    CritSect m_signalLock;
    CBitArray m_signalled; // tokens signalled to a playback context
    uint32_t m_awaitedToken;
    uint32_t m_ownerThread;
    char16_t m_recordFilename[MAX_PATH];
    EventRecordBuffer m_record;
};

// What the operating-system input and the recorder add to the steps. Each
// procedure may be null; the event system runs without them.
struct EventContextHooks {
    // Reads the operating system's input into the context's event queue.
    void (*readInput)(EventContext* context);
    // Keeps the tracked input state up to date with an event.
    void (*trackState)(EventContext* context, unsigned id, unsigned bytes, const void* data);
    // Records an event of a context whose record file name is set.
    void (*record)(EventContext* context, unsigned id, unsigned bytes, const void* data,
                   bool source);
    // Replays the next recorded frame of the playback queue.
    void (*replay)(EventContext* context);
    // Writes the record file of an interactive context that ends.
    void (*saveRecord)(EventContext* context);
    // The reader of a playback file.
    CEventPlaybackSource* (*openPlayback)(const char16_t* recordFilename);
};

void EventSetContextHooks(const EventContextHooks& hooks);
const EventContextHooks& EventGetContextHooks();

// The replay step and the playback reader, installed by
// EventRecordInstallHooks.
void EventReplayStep(EventContext* context);
CEventPlaybackSource* EventPlaybackOpen(const char16_t* recordFilename);

// Slot-3 create and destroy functions.
EventContext* EventContextAlloc();
void EventContextFree(EventContext* context);

EventContext* EventContextInit(uint32_t flags, EventHandler createHandler, unsigned createBytes,
                               const void* createParam, CEventPlaybackSource* playbackSource,
                               const char16_t* recordFilename);
// Puts a new context in the scheduler queue; false (not queued) once the
// program is quitting.
bool EventContextSchedule(EventContext* context);
// The idle procedure: steps the due context; returns the milliseconds the
// calling worker may rest (0: call again at once, all ones: nothing to do).
uint32_t EventSchedulerRun(uint32_t nowMs, unsigned threadToken);
// One step; 1 to keep the context, 0 when it ended.
int EventContextStep(EventContext* context, uint32_t nowMs);
void EventContextEnd(EventContext* context);
void EventContextWake(EventContext* context);

// Drains the context's event queue; per-event processing of one event.
void EventDispatchQueue(EventContext* context);
void EventDispatchOne(EventContext* context, unsigned id, unsigned bytes, const void* data,
                      bool replayed, bool source);

// The calling thread's context (null when it has none).
EventContext* EventContextGetCurrent();
