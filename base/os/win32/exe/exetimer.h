// The timer thread "ExeTimer" and the idle procedures of the worker threads.
//
// A timer procedure says by its return value when it wants to be called
// next (milliseconds from now; -1 stops it until ExeTimerSet), so periodic
// work needs no re-arming. All timer procedures run one after another on the
// one timer thread, each with its own property context current. Due times are
// platform milliseconds (ExeTimeGetMs) compared by signed difference.
#pragma once

#include <cstdint>

struct ExeTimer;
struct PropContext;

// Returns the delay to the next call, or EXE_TIMER_STOP.
typedef int32_t (*ExeTimerProc)(void* param);

// A delay that leaves the timer unscheduled.
const int32_t EXE_TIMER_STOP = -1;
// Negative delays other than EXE_TIMER_STOP are replaced by this one.
const int32_t EXE_TIMER_NEGATIVE_DELAY = 120000;

// ExeTimerSet flags: move the timer only when the new time is earlier, and
// keep it scheduled when asked to stop.
const unsigned EXE_TIMER_SET_ONLY_EARLIER = 0x1;
// ExeTimerDelete flags: wait until the timer's procedure is not running.
const unsigned EXE_TIMER_DELETE_WAIT = 0x1;

// Makes a timer due after firstDelay (EXE_TIMER_STOP: not scheduled); its
// procedure runs with `context` current (null: the default context). Starts
// the timer thread when it does not run.
void ExeTimerCreate(ExeTimer** timer, ExeTimerProc proc, int32_t firstDelay, void* param,
                    PropContext* context);
void ExeTimerSet(ExeTimer* timer, int32_t delay, unsigned flags);
// The timer is never called again and is freed by the timer thread.
void ExeTimerDelete(ExeTimer* timer, unsigned flags);
// Ends the timer thread (waiting at most ms, and never more than ten
// seconds) and reports timers and idle procedures still registered.
void ExeTimerStop(unsigned ms);

// Idle procedures: called over and over by the worker thread that holds the
// runner role, with (now in milliseconds, worker number 1 or 2). The result
// is 0 to be called again at once, EXE_IDLE_NOTHING when there is nothing to
// do, else the milliseconds the worker may rest.
typedef uint32_t (*ExeIdleProc)(uint32_t nowMs, unsigned worker);

const uint32_t EXE_IDLE_NOTHING = 0xffffffffu;

// Starts the layer (ExeInitialize) and appends the procedure; a procedure may
// be added more than once.
void ExeIdleProcAdd(ExeIdleProc proc);
// Removes the first entry of the procedure; nothing happens when absent.
void ExeIdleProcRemove(ExeIdleProc proc);
unsigned ExeIdleProcCount();

// One idle pass on a worker: calls every procedure registered when the pass
// begins and returns the smallest result (unsigned).
uint32_t ExeIdleProcsRun(uint32_t nowMs, unsigned worker);
