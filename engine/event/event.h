// The event system: the game runs inside event contexts. A context owns a
// handler table for the 40 event ids, a queue of events waiting for its next
// step, a queue of event timers and a property context in which every game
// module keeps its context record. A scheduler, run as an idle procedure of
// the worker threads, steps the contexts; the interactive context stays on
// the first worker that ran it and is paced to the step rate.
//
// One step: read the operating system's input into the queue, send event 1
// (update, elapsed milliseconds), dispatch the queued events, fire the due
// event timers, send event 2 (update and draw the frames) and record event
// 41 (the step result), which reaches no handler.
#pragma once

#include <cstdint>

struct EventContext;

// Event ids. Ids 0 to 39 can have handlers (39 is reserved for timers); 40
// and 41 exist only in queues and record files.
enum EEventId : unsigned {
    EVENT_ACTIVATE = 0,          // 4: activated (1) or deactivated (0)
    EVENT_UPDATE = 1,            // 4: elapsed milliseconds of the step
    EVENT_FRAME = 2,             // 4: elapsed milliseconds; out = the step result
    EVENT_CHAR = 3,              // 12
    EVENT_START = 4,             // var: system time, start clock, n, n bytes
    EVENT_CAPTURE = 5,           // 4
    EVENT_QUIT = 6,              // 0
    EVENT_DIVERGED = 7,          // 16: recorded and live step results
    EVENT_DEVICE_LOST = 8,       // 0
    EVENT_DEVICE_RESET = 9,      // 0
    EVENT_PAD_CONNECT = 10,      // 4
    EVENT_PAD_DISCONNECT = 11,   // 4
    EVENT_PAD_AXES = 12,         // 28
    EVENT_PAD_BUTTON_DOWN = 13,  // 8
    EVENT_PAD_BUTTON_UP = 14,    // 8
    EVENT_IME_CAND_REFRESH = 15, // var
    EVENT_IME_CAND_CLOSE = 16,   // 0
    EVENT_IME_CAND_SHOW = 17,    // var
    EVENT_IME_CHAR = 18,         // 12
    EVENT_IME_STATE = 19,        // 12
    EVENT_IME_READING = 20,      // var
    EVENT_IME_READING_CLOSE = 21, // 0
    EVENT_IME_SELECTION = 22,    // 12
    EVENT_IME_COMPOSITION = 23,  // var
    EVENT_RESERVED_24 = 24,      // 4
    EVENT_KEY_DOWN = 25,         // 12
    EVENT_KEY_UP = 26,           // 12
    EVENT_FOCUS_LOST = 27,       // 0
    EVENT_MOUSE_MOVE_REL = 28,   // 24
    EVENT_MOUSE_DOWN = 29,       // 24
    EVENT_MOUSE_LEAVE = 30,      // 0
    EVENT_MOUSE_MOVE = 31,       // 24
    EVENT_MOUSE_UP = 32,         // 24
    EVENT_MOUSE_WHEEL = 33,      // 24
    EVENT_WINDOW_MOVE = 34,      // 8
    EVENT_MESSAGE = 35,          // var: sender id, message code, n, n bytes
    EVENT_FOCUS_GAINED = 36,     // 0
    EVENT_WINDOW_SIZE = 37,      // 8
    EVENT_MARKER = 38,           // 0
    EVENT_TIMER = 39,            // 8: timer parameter, elapsed seconds (float)
    EVENT_SIGNAL = 40,           // 4: completion token
    EVENT_STEP_RESULT = 41,      // 8
};

const unsigned EVENTS = 40;     // ids that can have handlers
const unsigned EVENT_IDS = 42;  // ids of queues and record files

// Handler header flags.
const uint32_t EVENT_HDR_REPLAYED = 0x1; // from the playback queue
const uint32_t EVENT_HDR_SOURCE = 0x2;   // produced by this run's live input

// Handed by address to every handler.
struct EventHdr {
    uint32_t flags;
    uint32_t id;
    uint32_t bytes;  // size of the data
    uint32_t* stop;  // set *stop to end the dispatch after this handler (null for timers)
    void* out;       // the id's result record (the step result for event 2), else null
};

typedef void (*EventHandler)(const EventHdr* header, const void* data);

// Handlers of the calling thread's context. Handlers of an id run in
// descending priority, equal priorities in registration order.
void EventSetHandler(unsigned id, EventHandler handler, int priority);
void EventClearHandler(unsigned id, EventHandler handler);

// Creates the calling thread's first context (the thread must not have a
// property context): createHandler handles event 4, which carries createBytes
// bytes copied from createParam. recordFilename (may be null) names the record
// file written when the context ends.
void EventContextCreate(EventHandler createHandler, unsigned createBytes, const void* createParam,
                        const char16_t* recordFilename);
// Creates the playback context, which replays a record file.
void EventContextCreatePlayback(EventHandler createHandler, const char16_t* recordFilename);

EventContext* EventContextGetActive();
bool EventContextIsPlayback();

// The step-rate cap of interactive contexts; 0 removes it.
void EventSetFrameRate(unsigned stepsPerSecond);

// A fixed frame clock: each step of a live interactive context advances its
// clock (the update's elapsed time, the context's timers and every reader of
// TimeGetMs) by exactly ms, however long the step took, so that a number of
// drawn frames is always the same game time. 0 goes back to the platform
// clock. The scheduler itself keeps the platform clock.
void EventSetFixedStep(uint32_t ms);
uint32_t EventGetFixedStep();
// Asked at the start of every step of a live interactive context once it has
// started (never while the program quits): true holds the step, which then
// reads no input, dispatches nothing and draws no frame. The procedure runs
// in the context and may rest a little (the worker calls again at once).
void EventSetHoldProc(bool (*proc)());

// Ends the program: every context handles event 6 at its next step.
void EventQuit();
// Queues event 6 in the calling thread's context and makes it due now.
void EventContextPostQuit();
void EventContextSetMapId(uint32_t mapId);

// Queues event 35 from any thread. 1 when queued (or, in a playback context,
// dropped because the recording supplies it: sender id 0); 0 when the context
// is missing, its queue is closed or the message is too large for one event.
int EventPostMessage(EventContext* context, uint32_t senderId, uint32_t messageCode,
                     const void* data, unsigned bytes);
// Reports from any thread that the asynchronous operation `token` completed.
void EventSignal(EventContext* context, uint32_t token);

// Run once when the interactive context is freed.
void EventSetExitCallback(void (*callback)());

// Event timers: one-shot callbacks on the calling thread's context clock,
// fired once per step just before event 2. The handler receives the timer
// header and {parameter, elapsed seconds as a float}.
struct EventTimerData {
    uint32_t param;
    float seconds;
};

void EventTimerSet(float seconds, EventHandler handler, uint32_t param);
void EventTimerKill(EventHandler handler, uint32_t param);
