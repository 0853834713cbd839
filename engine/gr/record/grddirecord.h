// A recording back end for the graphics layer's tests, tools and benchmarks.
// It stands in for the hardware back end: it walks every command buffer the
// layer hands over, checks each record's size and type (stepping over draw
// batches by their batch size), keeps a copy of every call, calls the layer's
// callbacks where a real back end would (metrics at device creation and
// validation, graph info, residency marks, capability reports), and answers
// the result codes a test asks for (a lost device, a driver failure).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/gr/grddi.h"

namespace DdiRecord {

const int QUEUE_DIRECT = -1; // a command sent outside the queues

struct Record
{
    uint32_t type;
    std::vector<uint32_t> words; // the whole record, header included

    uint32_t Word(unsigned index) const { return index < words.size() ? words[index] : 0; }
    float Float(unsigned index) const;
};

struct Call
{
    uint32_t deviceId;
    int queue; // the layer's queue being flushed, or QUEUE_DIRECT
    unsigned result;
    std::vector<Record> records;
};

struct Mode
{
    uint32_t width, height, colorBits, refreshRate;
};

// Makes the recorder the hardware back end of the layer.
void Install();
// Forgets the recorded calls, errors, forced results and hook; device
// contexts and the adapter settings stay.
void Reset();

const std::vector<Call>& Calls();
// Malformed records and misuse seen while walking (empty when all was well).
const std::vector<std::string>& Errors();
// The recorded records of one type, in order.
std::vector<Record> RecordsOfType(uint32_t type);
unsigned CountOfType(uint32_t type);

// Every later command of `type` answers `code` (0 stops forcing).
void ForceResult(uint32_t type, unsigned code);

// What the adapter query reports.
void SetAdapter(uint32_t caps, uint64_t videoMemory, const char16_t* name);
void SetModes(const std::vector<Mode>& modes);
// The back buffer a read-back converts from; none clears the destination.
void SetReadBackSource(const void* bits, uint32_t format, uint32_t width, uint32_t height,
                       int32_t pitch);
// Runs for every record as it is executed, inside the layer's flush.
void SetCommandHook(std::function<void(uint32_t deviceId, const Record&)> hook);

// The callback table a device was created with; null when it has no context.
const DdiCallbacks* DeviceCallbacks(uint32_t deviceId);
unsigned LiveDevices();

// Text of the records, one per line, with type names and fields.
std::string FormatRecord(const Record& record);
std::string CommandName(uint32_t type);

} // namespace DdiRecord
