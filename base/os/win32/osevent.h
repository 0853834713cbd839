// Events: the layer's wake-up signals between threads. A manual-reset event
// stays set until it is reset; an auto-reset event wakes one waiter and is
// reset by that wake-up.
#pragma once

// Wait without time limit.
const unsigned OS_WAIT_INFINITE = 0xffffffffu;

// Result of OsEventWaitAny when the time ran out.
const int OS_WAIT_TIMEOUT = -1;

struct OsEvent;

OsEvent* OsEventCreate(bool manualReset, bool initiallySet);
void OsEventClose(OsEvent* event);
void OsEventSet(OsEvent* event);
void OsEventReset(OsEvent* event);

// True when the event was set within ms milliseconds (0 only tests it).
bool OsEventWait(OsEvent* event, unsigned ms);

// Waits until one of the events is set and returns its index, the lowest
// index when several are set; OS_WAIT_TIMEOUT when ms ran out. Only the event
// reported is consumed when it is an auto-reset event.
int OsEventWaitAny(OsEvent* const* events, unsigned count, unsigned ms);
