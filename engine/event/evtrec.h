// Event recording and playback. A context with a record file name appends
// every event it handles to an in-memory recording that is written to the
// record file when the context ends; a playback context replays such a file
// one recorded frame per step.
//
// Record file, little-endian: the magic 0x65767472 ("rtve"), the build id,
// then records {id byte with the source bit 0x80, a 16-bit size only for the
// variable-size ids, the data} back to back up to the end of the file.
#pragma once

#include <cstdint>

struct EventContext;
struct EventRecordBuffer;

const uint32_t EVENT_RECORD_MAGIC = 0x65767472;
const unsigned EVENT_RECORD_HEADER_BYTES = 8;
// The largest recording; a run that records more writes no file.
const unsigned EVENT_RECORD_LIMIT = 0x500000;

// Appends one record; 1, or 0 when it would pass the buffer's byte limit.
int EventRecordWrite(EventRecordBuffer* buffer, unsigned id, unsigned bytes, const void* data,
                     bool source);
// Writes the record file (owner read and write only). False when it could
// not be written (logged).
bool EventRecordSave(EventRecordBuffer* buffer, const char16_t* filename);
// The data of the record at *position, advancing *position behind it; null,
// with *position unchanged, when the rest holds no complete record or the
// record is damaged (logged).
const uint8_t* EventRecordParse(const uint8_t** position, const uint8_t* end, unsigned* id,
                                unsigned* bytes, bool* source);

enum EEventRecordHeader
{
    EVENT_RECORD_HEADER_INVALID,
    EVENT_RECORD_HEADER_OTHER_BUILD,
    EVENT_RECORD_HEADER_OK,
};
EEventRecordHeader EventRecordCheckHeader(const uint8_t* position, const uint8_t* end,
                                          uint32_t* buildId);

// Appends the complete records of data to the context's playback queue and
// wakes it; *bytes becomes the bytes consumed. 0 when the data is damaged.
int EventContextFeedPlayback(EventContext* context, const void* data, unsigned* bytes);

// While set on the calling thread's context (a password or payment field has
// the keyboard focus), typed keys are recorded masked: every character as
// EVENT_RECORD_MASKED_CHAR and every key but the editing keys (Enter, Tab,
// Escape, Backspace, Delete, the arrows and the page keys, Home, End,
// Insert, Control, Alt and the function keys) as EVENT_RECORD_MASKED_KEY,
// without the Shift modifier. A replay then types as many characters into
// the field as the player did, never which. Compositions are not recorded.
void EventRecordSetPrivateInput(bool privateInput);
// The same masking held on by a window for its whole life; a field losing
// the focus (EventRecordSetPrivateInput(false)) does not end it.
void EventRecordHoldPrivateInput(bool hold);
const unsigned EVENT_RECORD_MASKED_KEY = 88; // the X key
const char16_t EVENT_RECORD_MASKED_CHAR = u'x';

// True while the calling thread's context records a live run.
bool EventRecordIsActive();
// Called by a handler of a message event (event 35) while it runs: the
// recording keeps {the same sender, messageCode, data} in place of the
// event, which is what a replay of the run gets at this place. A module
// whose messages carry what a replay cannot use (a connection's cipher
// bytes, pointers, key seeds) records their meaning this way. Nothing when
// the context does not record.
void EventRecordReplaceMessage(uint32_t messageCode, const void* data, unsigned bytes);

// Session marks: a live run puts a mark into its recording (event 38, which
// reaches no handler); a replay that comes to it asks the mark procedure,
// step after step, whether to go on (true) or to hold there. Without a
// procedure the replay passes every mark.
void EventContextPostMark();
void EventSetReplayMarkProc(bool (*proc)());
// Asked at every replay step: when it answers true (a quit signal, which no
// recording holds) the replay ends there and its context quits.
void EventSetReplayQuitProc(bool (*proc)());

// Puts the recorder and the playback reader into the context hooks.
void EventRecordInstallHooks();
