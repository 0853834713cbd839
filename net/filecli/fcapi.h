// The file client: keeps the content archive supplied with the files the
// game needs. Callers name content by base id and ask for it with a
// priority; the file client expands each base id into the files it depends
// on, asks a file server for every file the archive lacks in its current
// version, hands received files to the archive worker and signals the
// caller's event context (EventSignal with the request's sequence) when all
// files of a request are present.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class CArcFileObj;

// Fixed base ids.
const uint32_t BASE_ID_FILE_DEPENDS_OLD = 0x1000;
const uint32_t BASE_ID_FILE_DEPENDS = 0x1001;
const uint32_t BASE_ID_PROGRAM = 0x1006;
// Base ids below this one are system files.
const uint32_t BASE_ID_FIRST_CONTENT = 0x2000;
// The previous-version space: id | FILE_ID_PREVIOUS.
const uint32_t FILE_ID_PREVIOUS = 0x80000000u;

const unsigned FILECLI_NUM_PRIORITY = 3;

enum EFileCliState : int
{
    FILECLI_STATE_NONE = -1,
    FILECLI_STATE_LOOKUP = 0,
    FILECLI_STATE_CONNECTING = 1,
    FILECLI_STATE_CONNECTED = 2,
    FILECLI_STATE_COMPLETE = 3,
    FILECLI_STATE_CONNECT_FAILURE = 4,
};

// FileCliRequest flags: bits 0-1 the priority.
const uint32_t FILECLI_FLAG_PRIORITY_MASK = 0x3;
const uint32_t FILECLI_FLAG_NOTIFY = 0x10;
const uint32_t FILECLI_FLAG_NO_DEPENDENCIES = 0x20;
const uint32_t FILECLI_FLAG_ALL_FILES = 0x40;

// Message code posted (event 35, sender id 0) to a request's context when
// it asked for FILECLI_FLAG_NOTIFY; data: the 4-byte sequence.
const uint32_t FILECLI_MSG_REQUEST_DONE = 0x4C00;

// FileCliSetOptions bits.
const uint32_t FILECLI_OPTION_THRESHOLD_MASK = 0x3;
const uint32_t FILECLI_OPTION_DEFER = 0x40000000u;
const uint32_t FILECLI_OPTION_CLASS = 0x80000000u;

// FileCliGetError results.
const unsigned FILECLI_ERROR_NONE = 0;
const unsigned FILECLI_ERROR_CORRUPT_DEPENDS = 1; // the dependency table failed twice

struct FileCliProgress
{
    uint32_t currentBytes;      // bytes of the file now being received
    uint32_t currentTotalBytes; // its expected size (both 0 without a transfer)
    uint32_t downloadIndex;
    uint32_t skippedCount; // files counted as downloaded without a transfer
    uint32_t bloatIndex;
    uint32_t totalFileCount;
    uint32_t receivedBytes; // payload bytes received since start (wraps)
    uint32_t countPending;  // 1 while the totals can still grow
};

// Before FileCliStartup: a file-server port that overrides the one the
// settings profile in the archive names (file 1, "File"/"ClientPort",
// default 6112); 0 drops the override. A server that answers on another
// port (6112 and 80 are tried in turn) is remembered in the profile.
void FileCliSetPort(unsigned port);
// Starts the file client on the calling event context (the client context).
// hostOption: flags of the server host names (DNS_NAME_FQDN).
void FileCliStartup(CArcFileObj* archive, unsigned hostOption);
void FileCliShutdown();

// Bits of FileCliExpander::flags: expand on the client context; may be
// deferred.
const uint32_t FILECLI_EXPAND_CLIENT = 0x1;
const uint32_t FILECLI_EXPAND_DEFER = 0x2;

// The expansion of received files into the form the game loads, which the
// downloader installs. flags answers FILECLI_EXPAND_* bits for a file's data;
// expand sets failed on a file that cannot be used (the file client reports
// it failed and asks for it again) and fills newData with the expanded form
// (left empty: the data is stored as received); stepState, when given,
// carries an expansion done in steps and is null again once finished.
struct FileCliExpander
{
    uint32_t (*flags)(uint32_t bytes, const void* data);
    void (*expand)(uint32_t fileId, uint32_t bytes, const void* data, unsigned* failed,
                   TArray<uint8_t>* newData, void** stepState);
};
// Installs the expansion (null: none, every file is stored as received).
// The table must outlive the file client; set it before FileCliStartup.
void FileCliSetExpander(const FileCliExpander* expander);

uint32_t FileCliRequest(const uint32_t* baseIds, unsigned count, uint32_t flags);
uint32_t FileCliRequestProgram();
void FileCliCancel(uint32_t sequence);
EFileCliState FileCliGetState(uint32_t sequence);
EFileCliState FileCliGetProgramFileId(uint32_t* fileId);
EFileCliState FileCliGetProgress(FileCliProgress* progress);
unsigned FileCliGetError();
void FileCliSetOptions(uint32_t options);
// One pass of the archive worker's client-context work; 1 when the pass
// finished a record.
unsigned FileCliPump();
unsigned FileCliGetPort();
