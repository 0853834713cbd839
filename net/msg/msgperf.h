// Traffic counters of the message connections: bytes received (counter 0)
// and sent (counter 1), kept in eight 512 ms buckets so the user interface
// can show a bytes-per-second rate over the last few seconds.
#pragma once

#include <cstdint>

const unsigned MSG_PERF_RECEIVED = 0;
const unsigned MSG_PERF_SENT = 1;
const unsigned MSG_PERF_COUNTERS = 2;
const unsigned MSG_PERF_SLOTS = 8;
const uint32_t MSG_PERF_BUCKET_MASK = ~uint32_t(511);
const uint32_t MSG_PERF_WINDOW_MS = 4096;
// Added to every chunk for the headers of the packet that carried it.
const unsigned MSG_PERF_PACKET_OVERHEAD = 52;

void MsgPerfAdd(unsigned counter, unsigned bytes);
// Bytes per second over the last 4,096 ms; 0 with traffic only in the
// current bucket.
unsigned MsgPerfGetRate(unsigned counter);

// For tests: the clock the counters read (null: the platform's millisecond
// clock), and clearing both counters.
void MsgPerfSetClock(uint32_t (*clock)());
void MsgPerfReset();
