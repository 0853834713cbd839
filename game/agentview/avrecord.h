// The agent view's recording form: until the views are drawn, every agent
// view operation is written to a list that tests and tools read, the views
// are remembered by id and type only, and queued callbacks run at the next
// AvUpdate. Queries answer what the recorded calls imply, else the neutral
// values of a missing view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The calls so far, each "Name arg arg ..." (integers in decimal, floats
// with up to three decimals).
const std::vector<std::string>& AvRecordGet();
void AvRecordClear();
// Runs the queued callbacks (AvUpdate does too).
void AvRecordRunCallbacks();
// Forgets every view, the controlled agent and the targets.
void AvRecordReset();
// The copies a character view hands out (AvCharGetComposite): the drawn view
// makes a model and a composite of the character, which the caller closes.
// The recording form hands out what the source set here makes for an agent
// with a character view (nothing without one); the reset forgets it.
typedef void (*AvRecordCompositeSource)(uint32_t agent, void** model, void** composite);
void AvRecordSetCompositeSource(AvRecordCompositeSource source);
