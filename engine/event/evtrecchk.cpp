/*
 * Tells whether a record file can be replayed, without replaying it. The file is read whole, its
 * header is compared with the running build, and its records are walked up to the first fault.
 * EventRecordCheckFile does the reading and passes the bytes to EventRecordCheckData;
 * EventRecordFileMessage puts the result into words. The info filled on the way keeps the counts
 * reached before a fault and the offset of the record at fault.
 */
#include "engine/event/evtrecchk.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"

#include <cstring>

EEventRecordFile EventRecordCheckData(const uint8_t* data, size_t bytes, EventRecordFileInfo* info)
{
    *info = EventRecordFileInfo{};
    // Null data gives a null end as well, which the header check answers as invalid.
    const uint8_t* end = data ? data + bytes : nullptr;
    switch (EventRecordCheckHeader(data, end, &info->build)) {
        case EVENT_RECORD_HEADER_INVALID:
            return EVENT_RECORD_FILE_INVALID;
        case EVENT_RECORD_HEADER_OTHER_BUILD:
            return EVENT_RECORD_FILE_OTHER_BUILD;
        case EVENT_RECORD_HEADER_OK:
            break;
    }
    const uint8_t* position = data + EVENT_RECORD_HEADER_BYTES;
    while (position < end) {
        info->offset = size_t(position - data);
        // A bad id byte stops the parse as a cut record does: tell them apart.
        if ((*position & ~HDR_ID_FLAG_SOURCE) >= EVENT_IDS)
            return EVENT_RECORD_FILE_DAMAGED;
        unsigned id = 0, size = 0;
        bool source = false;
        const uint8_t* record = EventRecordParse(&position, end, &id, &size, &source);
        // The id is known to be good here, so null can only mean a cut record.
        if (!record)
            return EVENT_RECORD_FILE_TRUNCATED;
        if (!EventCheckData(id, size, record))
            return EVENT_RECORD_FILE_DAMAGED;
        // A run must open with its start event, and a second one further on counts as damage.
        if (info->records == 0) {
            if (id != EVENT_START)
                return EVENT_RECORD_FILE_NO_START;
            uint32_t count;
            std::memcpy(&count, record + 12, sizeof(count));
            info->startBytes = count;
        } else if (id == EVENT_START) {
            return EVENT_RECORD_FILE_DAMAGED;
        }
        ++info->records;
        if (id == EVENT_FRAME)
            ++info->frames;
    }
    info->offset = bytes;
    // A file with a header and no records has no start either.
    return info->records ? EVENT_RECORD_FILE_OK : EVENT_RECORD_FILE_NO_START;
}

EEventRecordFile EventRecordCheckFile(const char16_t* filename, EventRecordFileInfo* info)
{
    *info = EventRecordFileInfo{};
    unsigned error = 0;
    HFile file = filename && filename[0] ? FileOpen(filename, FILE_OPEN_READ, &error) : nullptr;
    // A file that opens but cannot be read is reported as missing too.
    if (!file)
        return EVENT_RECORD_FILE_MISSING;
    uint32_t bytes = 0;
    const void* data = FileReadAll(file, &bytes);
    EEventRecordFile result = EVENT_RECORD_FILE_MISSING;
    if (data) {
        result = EventRecordCheckData(static_cast<const uint8_t*>(data), bytes, info);
        // The info holds only numbers, so the data can go before the result is used.
        FileRelease(file, data);
    }
    HandleClose(file);
    return result;
}

const char* EventRecordFileMessage(EEventRecordFile result)
{
    switch (result) {
        case EVENT_RECORD_FILE_OK:
            return "can be replayed";
        case EVENT_RECORD_FILE_MISSING:
            return "cannot be opened";
        case EVENT_RECORD_FILE_INVALID:
            return "is no record file";
        case EVENT_RECORD_FILE_OTHER_BUILD:
            return "was recorded by another build";
        case EVENT_RECORD_FILE_NO_START:
            return "does not begin with the start of a run";
        case EVENT_RECORD_FILE_DAMAGED:
            return "is damaged";
        case EVENT_RECORD_FILE_TRUNCATED:
            return "is cut short";
    }
    return "cannot be replayed";
}
