// Checks a record file before it is replayed: its header, its build and
// every record through to the last byte, so that a damaged, cut or foreign
// file is refused at start-up with a message instead of replaying part of a
// run.
#pragma once

#include <cstddef>
#include <cstdint>

enum EEventRecordFile
{
    EVENT_RECORD_FILE_OK,
    EVENT_RECORD_FILE_MISSING,     // cannot be opened or read
    EVENT_RECORD_FILE_INVALID,     // no record file header
    EVENT_RECORD_FILE_OTHER_BUILD, // written by another build
    EVENT_RECORD_FILE_NO_START,    // the first record is not a start record
    EVENT_RECORD_FILE_DAMAGED,     // a record that cannot be replayed
    EVENT_RECORD_FILE_TRUNCATED,   // the last record is cut short
};

struct EventRecordFileInfo
{
    uint32_t build = 0;      // the file's build id
    unsigned records = 0;    // complete, sound records
    unsigned frames = 0;     // frame records among them
    unsigned startBytes = 0; // the start record's parameter bytes
    size_t offset = 0;       // where a damaged or cut record begins
};

// Checks the bytes of a whole record file.
EEventRecordFile EventRecordCheckData(const uint8_t* data, size_t bytes, EventRecordFileInfo* info);
// Reads and checks a record file.
EEventRecordFile EventRecordCheckFile(const char16_t* filename, EventRecordFileInfo* info);
// What the result says of a file, as the end of a sentence naming it
// ("... is damaged").
const char* EventRecordFileMessage(EEventRecordFile result);
