// Event record files: records appended to a context's queue from any bytes
// (in one piece, and in two pieces cut anywhere, which must queue the same
// records), then dispatched through the per-event processing to handlers
// that read every byte they are given, set timers, stop dispatches and
// change the handler table meanwhile. The same bytes as a whole record file
// go through the start-up's check, which must agree with the queue on how
// far the records are sound.
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"
#include "engine/event/evtrecchk.h"
#include "fuzz/fuzzcommon.h"

#include <cstring>

namespace {

// (volatile: a store to a static that is never read may be left out, and
// the context would look leaked)
EventContext* volatile s_anchor;
uint32_t s_sum;

void Handler(const EventHdr* header, const void* data);

void Other(const EventHdr* header, const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < header->bytes; ++i)
        s_sum += p[i];
}

void Handler(const EventHdr* header, const void* data)
{
    Other(header, data);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t first = header->bytes ? p[0] : 0;
    switch (header->id) {
        case EVENT_KEY_DOWN:
            EventTimerSet(first / 1000.0f, Other, first);
            break;
        case EVENT_KEY_UP:
            EventTimerKill(Other, first);
            break;
        case EVENT_CHAR:
            if (first & 1)
                EventSetHandler(first % EVENT_TIMER, Other, int(first) - 128);
            else
                EventClearHandler(first % EVENT_TIMER, Other);
            break;
        case EVENT_MARKER:
            if (header->stop)
                *header->stop = 1;
            break;
        default:
            break;
    }
}

struct CRecord
{
    unsigned id, bytes;
    bool source;
    std::vector<uint8_t> data;
    bool operator==(const CRecord&) const = default;
};

std::vector<CRecord> Drain(EventQueue* queue)
{
    std::vector<CRecord> records;
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, queue);
    unsigned id, bytes;
    bool source;
    const void* data;
    while (EventQueueReaderPop(&reader, &id, &bytes, &source, &data)) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        records.push_back({id, bytes, source, std::vector<uint8_t>(p, p + bytes)});
    }
    EventQueueReaderFinish(&reader);
    return records;
}

// Appends the bytes as a reader of a growing file does: what was consumed
// is not offered again.
int AppendInTwo(EventQueue* queue, const std::vector<uint8_t>& file, size_t cut)
{
    std::vector<uint8_t> head(file.begin(), file.begin() + ptrdiff_t(cut));
    unsigned bytes = unsigned(cut);
    int result = EventQueueAppendRecorded(queue, head.data(), &bytes);
    FUZZ_CHECK(bytes <= cut);
    if (!result)
        return result;
    std::vector<uint8_t> rest(file.begin() + bytes, file.end());
    unsigned restBytes = unsigned(rest.size());
    result = EventQueueAppendRecorded(queue, rest.data(), &restBytes);
    FUZZ_CHECK(restBytes <= rest.size());
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Kept for the whole run: the last context to go would end the program.
    s_anchor = EventContextInit(EVENT_CONTEXT_PLAYBACK, nullptr, 0, nullptr, nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the cut of the two-piece append.
    const std::vector<uint8_t> file(data + 1, data + size);
    const size_t cut = file.size() ? data[0] % (file.size() + 1) : 0;

    // A playback context of its own, stepped by hand (it is never
    // scheduled), started as its record file would start it.
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_PLAYBACK, nullptr, 0, nullptr, nullptr, nullptr);
    PropContext* property = context->m_property;
    PropContextSet(property);
    const uint8_t start[16] = {1};
    EventDispatchOne(context, EVENT_START, sizeof(start), start, true, false);
    for (unsigned id = 0; id < EVENTS; ++id)
        if (id != EVENT_TIMER)
            EventSetHandler(id, Handler, 0);

    EventQueue whole, pieces;
    EventQueueInit(&whole);
    EventQueueInit(&pieces);
    std::vector<uint8_t> copy(file);
    unsigned bytes = unsigned(copy.size());
    const int result = EventQueueAppendRecorded(&whole, copy.data(), &bytes);
    FUZZ_CHECK(bytes <= copy.size());
    FUZZ_CHECK(AppendInTwo(&pieces, file, cut) == result);
    const std::vector<CRecord> records = Drain(&whole);
    FUZZ_CHECK(Drain(&pieces) == records);
    EventQueueDestroy(&whole);
    EventQueueDestroy(&pieces);

    // The check of a whole file: a file it passes appends whole, and a cut
    // one appends up to the cut record.
    EventRecordFileInfo info;
    const EEventRecordFile check = EventRecordCheckData(file.data(), file.size(), &info);
    if (check == EVENT_RECORD_FILE_OK || check == EVENT_RECORD_FILE_TRUNCATED) {
        FUZZ_CHECK(info.offset >= EVENT_RECORD_HEADER_BYTES && info.offset <= file.size());
        std::vector<uint8_t> records(file.begin() + EVENT_RECORD_HEADER_BYTES, file.end());
        EventQueue queue;
        EventQueueInit(&queue);
        unsigned used = unsigned(records.size());
        const int appended = EventQueueAppendRecorded(&queue, records.data(), &used);
        FUZZ_CHECK(used == info.offset - EVENT_RECORD_HEADER_BYTES);
        if (check == EVENT_RECORD_FILE_OK)
            FUZZ_CHECK(appended && info.records && Drain(&queue).size() == info.records);
        EventQueueDestroy(&queue);
    }
    FUZZ_CHECK(EventRecordFileMessage(check)[0]);

    bytes = unsigned(copy.size());
    EventQueueAppendRecorded(&context->m_queue, copy.data(), &bytes);
    EventDispatchQueue(context);
    PropContextSet(nullptr);
    PropContextDestroy(property);
    return 0;
}
