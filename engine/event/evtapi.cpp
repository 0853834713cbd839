// Event contexts and the scheduler that steps them. The scheduler is one
// idle procedure of the worker threads: each call picks the context whose
// next step is due and runs one step on the calling worker. The interactive
// context stays on the first worker that ran it and is paced to the step
// rate by sleeping, yielding and, for the last 250 microseconds of each
// period, spinning to the period boundary.
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtint.h"

#include <atomic>
#include <cstring>

// A stalled process does not produce a huge step.
static const uint32_t STEP_ELAPSED_LIMIT_MS = 600000;
// The last part of a period that is spun rather than slept or yielded.
static const int64_t PACING_SPIN_US = 250;

// The scheduler lock guards the queue, the context count, the quitting flag
// and every context's scheduler link; it is never held while a step runs.
constinit static CritSect s_schedLock;
// Ordered by due time in milliseconds, then by sequence number. A context is taken out while its
// step runs, so being linked means waiting for a step.
static PRIQ_DECLARE(EventContext, m_schedLink) s_schedQueue;
// Counts contexts from allocation to release, queued or not. The first one starts the scheduler
// and the last one stops it.
static unsigned s_contextCount;
// Changed under the lock, but atomic because EventContextStep reads it without the lock.
static std::atomic<bool> s_quitting{false};
// Source of tie-breaks and scheduler tickets. It may wrap, so the scheduler compares numbers by
// their signed difference.
static std::atomic<uint32_t> s_sequence{0};

static std::atomic<unsigned> s_stepRate{0};
static std::atomic<int64_t> s_stepPeriodUs{0};
static std::atomic<void (*)()> s_exitCallback{nullptr};
static std::atomic<uint32_t> s_fixedStepMs{0};
static std::atomic<bool (*)()> s_holdProc{nullptr};
// Not guarded by the lock, so the hooks have to be set before contexts run on other threads.
static EventContextHooks s_hooks;

static uint32_t EventTakeSequence()
{
    return s_sequence.fetch_add(1);
}

// Microseconds since a performance-counter value.
static int64_t EventUsSince(uint64_t count)
{
    uint64_t us = OsPerfCounterToUs(OsPerfCounterGet() - count);
    // Clamped so that a very large distance cannot turn negative; the period minus this value
    // still fits into 64 bits.
    return us > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(us);
}

void EventSetContextHooks(const EventContextHooks& hooks)
{
    s_hooks = hooks;
}

const EventContextHooks& EventGetContextHooks()
{
    return s_hooks;
}

// Adapters for the property system: creating a property context allocates its event context, and
// destroying it frees the event context. Hence contexts are ended through PropContextDestroy
// rather than by calling EventContextFree directly.
static void* EventContextCreateSlot()
{
    return EventContextAlloc();
}

static void EventContextDestroySlot(void* value)
{
    EventContextFree(static_cast<EventContext*>(value));
}

static bool EventStaticInit()
{
    PropRegisterCreate(PROP_SLOT_EVENT, EventContextCreateSlot);
    PropRegisterDestroy(PROP_SLOT_EVENT, EventContextDestroySlot);
    return true;
}

// Registers the slot procedures during static initialization, before a property context needs
// them.
static const bool s_eventInit = EventStaticInit();

// Every queued context becomes due at `time`. Called with the lock held.
static void EventContextsWakeAll(uint32_t time)
{
    unsigned count = s_schedQueue.Count();
    if (!count)
        return;
    // The entries are copied out and the queue emptied before the times change, because altering
    // the key of a linked entry would break the queue's order. The tie-breaks are kept, so
    // contexts now due together run in their earlier sequence.
    EventContext** contexts = static_cast<EventContext**>(MEM_ALLOC(count * sizeof(void*)));
    for (unsigned i = 0; i < count; ++i)
        contexts[i] = s_schedQueue.At(i);
    s_schedQueue.Clear();
    for (unsigned i = 0; i < count; ++i) {
        contexts[i]->m_schedLink.m_value.m_value = time;
        s_schedQueue.Insert(contexts[i]);
    }
    MEM_FREE(contexts);
}

EventContext* EventContextAlloc()
{
    (void)s_eventInit;
    {
        CCritSectLock lock(&s_schedLock);
        // Counted under the lock, so that the idle procedure is added once even if two threads
        // create contexts together.
        if (s_contextCount++ == 0) {
            TimeUseContextClock();
            ExeIdleProcAdd(EventSchedulerRun);
        }
    }
    EventContext* context = MEM_NEW(EventContext);
    EventQueueInit(&context->m_queue);
    EventQueueInit(&context->m_playbackQueue);
    CritSectInit(&context->m_signalLock);
    return context;
}

// Runs from the property slot's destroy procedure. The end of the interactive context ends the
// others too: it raises the quitting flag and makes them due, so each handles event 6 at its next
// step.
void EventContextFree(EventContext* context)
{
    if (context->m_flags & EVENT_CONTEXT_INTERACTIVE) {
        // Exchanging with null makes sure the callback runs once.
        if (void (*callback)() = s_exitCallback.exchange(nullptr))
            callback();
        CCritSectLock lock(&s_schedLock);
        // If the flag was already up, whoever raised it has woken the contexts.
        if (!s_quitting.exchange(true))
            EventContextsWakeAll(context->m_now);
    }

    // The playback source was attached to this context, so it goes before the lock and the queues
    // are destroyed.
    if (context->m_playback) {
        context->m_playback->Destroy();
        context->m_playback = nullptr;
    }
    CritSectDestroy(&context->m_signalLock);
    {
        CCritSectLock lock(&s_schedLock);
        // A context that ends within its own step has already been taken out by the scheduler, and
        // one that was refused by EventContextSchedule was never put in.
        if (context->m_schedLink.IsLinked())
            s_schedQueue.Remove(context);
    }
    EventTimersFreeAll(&context->m_timers);
    EventRecordBufferClear(&context->m_record);
    EventQueueDestroy(&context->m_queue);
    EventQueueDestroy(&context->m_playbackQueue);
    EventHandlerFreeAll(context->m_handler);
    MEM_DELETE(context);

    bool last;
    {
        CCritSectLock lock(&s_schedLock);
        ASSERT_MSG(s_contextCount, "s_contextCount");
        last = --s_contextCount == 0;
        if (last) {
            // The scheduler ends with its last context; a later first
            // context would start a new one.
            ExeIdleProcRemove(EventSchedulerRun);
            TimeUseRealClock();
            // Cleared for a later first context, which EventContextSchedule would otherwise
            // refuse.
            s_quitting = false;
        }
    }
    // The last context ends the program.
    if (last)
        ExeQuit();
}

// Creates the property context, and with it the event context, and prepares the first event. The
// result is not queued yet: the caller must pass it to EventContextSchedule.
EventContext* EventContextInit(uint32_t flags, EventHandler createHandler, unsigned createBytes,
                               const void* createParam, CEventPlaybackSource* playbackSource,
                               const char16_t* recordFilename)
{
    PropContext* property =
        PropContextCreate((flags & EVENT_CONTEXT_INTERACTIVE) ? PROP_CREATE_INTERACTIVE : 0);
    ASSERT(property);
    // The new property context is current only during the setup; the caller's own is put back at
    // the end.
    PropContext* previous = PropContextGet();
    PropContextSet(property);
    EventContext* context = static_cast<EventContext*>(property->m_slots[PROP_SLOT_EVENT]);
    ASSERT(context);
    context->m_property = property;

    context->m_flags = flags;
    context->m_now = TimeGetRealMs();
    context->m_startTime = context->m_now;
    // Due at once, behind contexts that became due earlier.
    context->m_schedLink.m_value = {context->m_now, EventTakeSequence()};

    bool playback = (flags & EVENT_CONTEXT_PLAYBACK) != 0;
    if (!playback)
        EventQueueSetSource(&context->m_queue, true);
    if (recordFilename)
        StrCopy(context->m_recordFilename, recordFilename, arrsize(context->m_recordFilename));
    if (playbackSource) {
        context->m_playback = playbackSource;
        playbackSource->Attach(context);
    }
    if (createHandler)
        EventHandlerAdd(context->m_handler, EVENT_START, createHandler, 0);
    if (!playback) {
        // The fixed part of event 4: 8 bytes of system time, 4 of start clock and 4 of byte count,
        // 16 together, followed by the caller's bytes. A playback context gets no such event here.
        uint8_t head[16];
        uint64_t systemTime = ExeTimeGetSystemTime();
        uint32_t words[2] = {context->m_now, createBytes};
        std::memcpy(head, &systemTime, 8);
        std::memcpy(head + 8, words, 8);
        ASSERT(EventQueueAppend(&context->m_queue, EVENT_START, sizeof(head), head, createBytes,
                                createParam));
    }

    PropContextSet(previous);
    return context;
}

void EventContextCreate(EventHandler createHandler, unsigned createBytes, const void* createParam,
                        const char16_t* recordFilename)
{
    ASSERT_MSG(!PropContextGet(), "!PropContextGet()");
    ASSERT(createHandler);
    EventContext* context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, createHandler, createBytes,
                                             createParam, nullptr, recordFilename);
    EventContextSchedule(context);
}

// Returns false while the program quits. The context then stays with the caller, who has to end
// it, as EventContextCreatePlayback does.
bool EventContextSchedule(EventContext* context)
{
    CCritSectLock lock(&s_schedLock);
    if (s_quitting)
        return false;
    s_schedQueue.Insert(context);
    return true;
}

void EventContextCreatePlayback(EventHandler createHandler, const char16_t* recordFilename)
{
    ASSERT_MSG(PropIsDefault(), "PropIsDefault()");
    ASSERT(createHandler);
    ASSERT(recordFilename);
    ASSERT_MSG(s_hooks.openPlayback, "Event playback is not available");
    CEventPlaybackSource* source = s_hooks.openPlayback(recordFilename);
    // The last flag makes the context quit once its recording has run out; see EventContextStep.
    EventContext* context = EventContextInit(
        EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_END_QUITS,
        createHandler, 0, nullptr, source, nullptr);
    if (!EventContextSchedule(context))
        EventContextEnd(context);
}

// The crash guard: a failure on a thread that runs the interactive context
// adds what the context knows to the crash report.
static void EventAddCrashSection()
{
    EventContext* context = EventContextGetCurrent();
    if (!context || !(context->m_flags & EVENT_CONTEXT_INTERACTIVE))
        return;
    // Unsigned subtraction stays correct when the millisecond clock wraps. 3725 seconds print as
    // 01:02:05.
    uint32_t elapsed = (context->m_now - context->m_startTime) / 1000;
    char text[64];
    StrPrintfA(text, sizeof(text), "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n",
               unsigned(context->m_mapId), unsigned(context->m_flags), unsigned(elapsed / 3600),
               unsigned(elapsed / 60 % 60), unsigned(elapsed % 60));
    ErrReportAddSection("Game Context", text);
}

static const bool s_crashSectionSet = (ErrSetCrashSectionProc(EventAddCrashSection), true);

EventContext* EventContextGetActive()
{
    ASSERT_MSG(PropContextGet(), "PropContextGet()");
    return EventContextGetCurrent();
}

bool EventContextIsPlayback()
{
    EventContext* context = EventContextGetCurrent();
    // Unlike EventContextGetActive, this accepts a thread without a context and answers false.
    return context && (context->m_flags & EVENT_CONTEXT_PLAYBACK);
}

void EventSetFrameRate(unsigned stepsPerSecond)
{
    // 60 steps per second give a period of 16666 microseconds. The period is stored before the
    // rate and the scheduler reads them in the opposite order, so a scheduler that sees a cap
    // newly switched on also sees its period.
    s_stepPeriodUs = stepsPerSecond ? int64_t(1000000u / stepsPerSecond) : 0;
    s_stepRate = stepsPerSecond;
}

void EventSetFixedStep(uint32_t ms)
{
    s_fixedStepMs = ms;
}

uint32_t EventGetFixedStep()
{
    return s_fixedStepMs;
}

void EventSetHoldProc(bool (*proc)())
{
    s_holdProc = proc;
}

void EventQuit()
{
    // During playback the recording decides when the run ends.
    if (EventContextIsPlayback())
        return;
    bool none;
    {
        CCritSectLock lock(&s_schedLock);
        // Read under the same lock that guards the count, so the last context cannot vanish
        // between the test and the raised flag.
        none = !s_contextCount;
        // Without a context the request goes to the run loop alone: a flag
        // left standing would end the next run's first context at once.
        if (!none) {
            s_quitting = true;
            EventContextsWakeAll(ExeTimeGetMs());
        }
    }
    if (none)
        ExeQuit();
}

void EventContextPostQuit()
{
    EventContext* context = EventContextGetCurrent();
    ASSERT(context);
    EventQueueAppend(&context->m_queue, EVENT_QUIT, 0, nullptr);
    CCritSectLock lock(&s_schedLock);
    // Called from within a step, the context is not linked and needs no new due time: it is queued
    // again after the step anyway. Otherwise it becomes due at its last clock value, which has
    // already been reached.
    if (context->m_schedLink.IsLinked()) {
        CPriqPair due = {context->m_now, context->m_schedLink.m_value.m_tieBreak};
        s_schedQueue.SetPriority(context, due);
    }
}

void EventContextSetMapId(uint32_t mapId)
{
    EventContext* context = EventContextGetCurrent();
    ASSERT(context);
    // Reported by EventAddCrashSection.
    context->m_mapId = mapId;
}

int EventPostMessage(EventContext* context, uint32_t senderId, uint32_t messageCode,
                     const void* data, unsigned bytes)
{
    if (!context)
        return 0;
    // A playback context gets these from its recording.
    if ((context->m_flags & EVENT_CONTEXT_PLAYBACK) && !senderId)
        return 1;
    return EventQueueAppendMessage(&context->m_queue, senderId, messageCode, 1, &bytes, &data);
}

void EventSignal(EventContext* context, uint32_t token)
{
    ASSERT(context);
    // A live context receives the completion as an ordinary event. In playback the token is only
    // noted, and the context is woken if it is waiting for just this one.
    if (!(context->m_flags & EVENT_CONTEXT_PLAYBACK)) {
        EventQueueAppend(&context->m_queue, EVENT_SIGNAL, sizeof(token), &token);
        return;
    }
    bool wake;
    {
        // Noting the token and reading the awaited one happen under one lock, so a waiter using
        // the same lock cannot miss the signal.
        CCritSectLock lock(&context->m_signalLock);
        context->m_signalled.Set(token);
        wake = context->m_awaitedToken == token;
    }
    // Woken after the signal lock is released, so the scheduler lock is not taken inside it.
    if (wake)
        EventContextWake(context);
}

void EventSetExitCallback(void (*callback)())
{
    s_exitCallback = callback;
}

void EventContextWake(EventContext* context)
{
    uint32_t now = ExeTimeGetMs();
    CCritSectLock lock(&s_schedLock);
    // A context in the middle of its step is not linked, and the wake has no effect on it.
    if (!context->m_schedLink.IsLinked())
        return;
    // Moves the due time forward, never back. The signed difference survives a clock wrap: now 100
    // against due 116 gives -16 and the context moves up, while now 5 against due 0xFFFFFFF0 gives
    // 21, already due.
    if (int32_t(now - context->m_schedLink.m_value.m_value) < 0)
        s_schedQueue.SetPriority(context, CPriqPair{now, EventTakeSequence()});
}

// Saves the recording while the context still exists, then destroys the property context, which
// frees the event context as well. The pointer is invalid afterwards.
void EventContextEnd(EventContext* context)
{
    if ((context->m_flags & EVENT_CONTEXT_INTERACTIVE) && context->m_recordFilename[0] &&
        s_hooks.saveRecord)
        s_hooks.saveRecord(context);
    PropContextDestroy(context->m_property);
}

// Runs one step on the calling worker, without the scheduler lock. Returns 0 when the context has
// been freed and must not be touched again, otherwise 1.
int EventContextStep(EventContext* context, uint32_t clock)
{
    int32_t diff = int32_t(clock - context->m_now);
    // A clock that went backwards counts as no time, and a long stall is cut to 600000 ms, ten
    // minutes.
    uint32_t elapsed = diff < 0 ? 0 : uint32_t(diff);
    if (elapsed > STEP_ELAPSED_LIMIT_MS)
        elapsed = STEP_ELAPSED_LIMIT_MS;
    // Takes the full clock value even when the elapsed time was cut, so the lost time is not made
    // up in later steps.
    context->m_now = clock;
    PropContextSet(context->m_property);

    const bool live = !(context->m_flags & EVENT_CONTEXT_PLAYBACK);
    const bool interactive = (context->m_flags & EVENT_CONTEXT_INTERACTIVE) != 0;
    // A replay takes the elapsed times of its recording, whatever clock the
    // live run had.
    if (live && interactive) {
        if (const uint32_t fixed = s_fixedStepMs.load())
            elapsed = fixed;
        bool (*hold)() = s_holdProc.load();
        // Leaves before input is read. The clock has already advanced, so time spent on hold does
        // not show up as a large elapsed time in the next step.
        if (hold && !s_quitting && (context->m_flags & EVENT_CONTEXT_STARTED) && hold())
            return 1;
    }
    if (interactive && s_hooks.readInput)
        s_hooks.readInput(context);

    // The order of the branches matters: quitting overrides everything, a replay runs while its
    // source or queued playback events remain, and an exhausted playback then quits. A context
    // that has not started dispatches just its queue, so event 4 comes before the first update.
    if (s_quitting) {
        EventDispatchOne(context, EVENT_QUIT, 0, nullptr, false, live);
    } else if (context->m_playback || !EventQueueIsEmpty(&context->m_playbackQueue)) {
        if (s_hooks.replay)
            s_hooks.replay(context);
    } else if (!live && (context->m_flags & EVENT_CONTEXT_END_QUITS)) {
        EventDispatchOne(context, EVENT_QUIT, 0, nullptr, false, live);
    } else if (!(context->m_flags & EVENT_CONTEXT_STARTED)) {
        EventDispatchQueue(context);
    } else {
        EventDispatchOne(context, EVENT_UPDATE, sizeof(elapsed), &elapsed, false, live);
        EventDispatchQueue(context);
        // A handler may have ended the context during the update or the queue; no frame is drawn
        // then.
        if (!(context->m_flags & EVENT_CONTEXT_QUIT)) {
            // Event 2 fires the due timers and clears the step result first.
            EventDispatchOne(context, EVENT_FRAME, sizeof(elapsed), &elapsed, false, live);
            uint32_t result[2] = {context->m_stepResult[0], context->m_stepResult[1]};
            EventDispatchOne(context, EVENT_STEP_RESULT, sizeof(result), result, false, live);
        }
    }

    // The context is freed here, at the end of the step, when no handler of it is running any
    // more.
    if (context->m_flags & EVENT_CONTEXT_QUIT) {
        EventContextEnd(context);
        return 0;
    }
    return 1;
}

// Steps due contexts until none is left for this call. Returns how long the worker may rest, or
// EXE_IDLE_NOTHING when the queue was empty from the start. The token must not be zero, since a
// zero owner marks an interactive context not yet claimed.
uint32_t EventSchedulerRun(uint32_t nowMs, unsigned threadToken)
{
    ASSERT_MSG(threadToken, "threadId");
    // Marks the start of this call; contexts queued later carry higher numbers.
    const uint32_t ticket = EventTakeSequence();
    const bool capped = s_stepRate.load() != 0;
    const int64_t period = s_stepPeriodUs.load();
    uint32_t result = EXE_IDLE_NOTHING;
    bool isInteractive = false;

    CritSectEnter(&s_schedLock);
    while (EventContext* context = s_schedQueue.Top()) {
        bool paced = false;
        if (context->m_flags & EVENT_CONTEXT_INTERACTIVE) {
            // Another worker owns the interactive context at the head of the queue, so this one
            // backs off briefly instead of looking past it.
            if (context->m_ownerThread && context->m_ownerThread != threadToken) {
                result = 1;
                break;
            }
            context->m_ownerThread = threadToken;
            isInteractive = true;
            result = 0;
            paced = capped;
        }

        // One call never runs a context twice: contexts queued again by this
        // call carry a newer sequence number than its ticket.
        const CPriqPair& due = context->m_schedLink.m_value;
        int32_t ahead = int32_t(due.m_value - nowMs);
        // With ticket 40, a context numbered 39 may run. Queued again after its step it carries 41
        // or more, the difference is no longer positive and the loop ends. An interactive context
        // without a rate cap gets no rest even if it is not due yet.
        if (int32_t(ticket - due.m_tieBreak) <= 0 || ahead > 0) {
            bool mayRest = !(context->m_flags & EVENT_CONTEXT_INTERACTIVE) || paced;
            result = (ahead > 0 && mayRest) ? uint32_t(ahead) : 0;
            break;
        }

        if (paced) {
            int64_t remaining = period - EventUsSince(context->m_lastStepStart);
            // Too early to spin: the result 1 becomes a mere yield at the end of the call.
            if (remaining > PACING_SPIN_US) {
                result = 1;
                break;
            }
            while (remaining > 0)
                remaining = period - EventUsSince(context->m_lastStepStart);
            // The period counts from the start of the step, so the time the step takes is part of
            // it.
            context->m_lastStepStart = OsPerfCounterGet();
        }

        // Taken out before the lock is released, so that no other worker can pick the same context
        // during its step.
        s_schedQueue.Remove(context);
        CritSectLeave(&s_schedLock);
        int kept = EventContextStep(context, nowMs);
        CritSectEnter(&s_schedLock);
        if (!kept)
            continue;

        // With a period of 16666 and a step of 5000 microseconds, 11666 remain and the context is
        // due 11 ms after its clock value. Rounding down makes it due slightly early, and the
        // pacing above waits out the rest. Without pacing it is due at once, but behind contexts
        // already waiting for the same time.
        int64_t remaining = paced ? period - EventUsSince(context->m_lastStepStart) : 0;
        uint32_t deadline = context->m_now + (remaining > 0 ? uint32_t(remaining / 1000) : 0);
        context->m_schedLink.m_value = CPriqPair{deadline, EventTakeSequence()};
        s_schedQueue.Insert(context);
        if (isInteractive && paced && remaining > 0)
            result = uint32_t(remaining / 1000);
    }
    CritSectLeave(&s_schedLock);
    // The worker must not keep a context that another thread may step or free next.
    PropContextSet(nullptr);

    // The interactive context's worker never rests: it sleeps here in short
    // slices and calls again.
    if (isInteractive && result) {
        // A result of 1 only yields, a longer one sleeps a single millisecond. With 11 ms left the
        // worker thus sleeps 1 ms, returns 0 and is called again to check the time anew.
        ExeSleep(result == 1 ? 0 : 1);
        result = 0;
    }
    ASSERT_MSG(!isInteractive || !result, "!isInteractive || !sleep");
    return result;
}
