// The file client's parts among themselves: the server side (fcsrv), the
// archive worker (fcarchive) and the request side (fcapi).
#pragma once

#include "net/filecli/fcapi.h"
#include "net/filecli/fcdep.h"

#include <cstdint>

struct PropContext;
class CArcFileObj;

// Server side.
struct FileSrvEntry
{
    uint32_t fileId;
    uint32_t deltaId;
};
const unsigned FILESRV_MAX_REQUESTS = 16;

// port 0: the one the settings profile in the archive names (default 6112).
void FileSrvStartup(unsigned hostOption, unsigned port, PropContext* background,
                    CArcFileObj* archive);
void FileSrvShutdown();
EFileCliState FileSrvGetState();
void FileSrvGetProgress(FileCliProgress* progress);
void FileSrvSendRequests(unsigned count, const FileSrvEntry* entries);
void FileSrvSendCancel();
void FileSrvSetBusy(bool busy);
void FileSrvSetClass(unsigned transferClass);
void FileSrvDropCurrent();
unsigned FileSrvGetPort();
// A server connection's received bytes, as its socket presents them: the
// whole messages among them are handled (a long one is gathered as it
// comes) and the bytes used go to *consumed; the rest is to be presented
// again ahead of what follows. False when the server broke the protocol:
// it is no longer used, and its connection is to be dropped.
struct FileSrv;
bool FileSrvReceive(FileSrv* srv, const uint8_t* data, unsigned bytes, unsigned* consumed);
// For tests: the file servers, stopped, start with one server connected
// without a socket (what the client sends goes nowhere) and without looking
// others up; its close ends the connection and stops them again.
FileSrv* FileSrvOpenDetached();
void FileSrvCloseDetached(FileSrv* srv);

// Archive worker.
const unsigned FC_THREAD_CLIENT = 0;
const unsigned FC_THREAD_BG = 1;
const unsigned FC_PASS_NONE = 0;      // list exhausted or nothing possible
const unsigned FC_PASS_NOT_READY = 2; // a record waits
const unsigned FC_PASS_FINISHED = 3;  // a record was finished

void FcArchiveStartup(CArcFileObj* archive, PropContext* background);
// The calling event context becomes the client context; at its end (event
// 6, run before the handlers of lower priority such as the program's own
// shut-down) the work waiting for it is done.
const int FC_SHUTDOWN_PRIORITY = 100;
void FcArchiveSetClientContext();
bool FcArchiveHasClientContext();
unsigned FcArchiveCheck(FcDepSortContext** sort, unsigned priority, uint32_t fileId,
                        uint32_t baseId, uint32_t* deltaId, unsigned* inHand);
// Takes over data (MEM_ALLOC'd).
void FcArchiveStore(uint32_t fileId, uint32_t deltaId, uint32_t checksum, uint32_t outputBytes,
                    uint32_t compressedBytes, void* data);
void FcArchiveDemote();
void FcArchiveSetOptions(unsigned threshold, bool defer);
unsigned FcArchivePass(unsigned thread, bool flush);
// Whether the worker holds the data of a file (in memory or saved).
bool FcArchiveHasData(uint32_t fileId);
void FcArchiveReconcile();
void FcArchiveShutdown();
bool FcArchiveIsPassRunning();

// Callbacks into the request side (called without the caller's own lock).
void FileCliOnServerInfo(uint32_t programId, uint32_t dependsId, uint32_t third);
int FileCliOnFileReceived(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                          uint32_t compressedBytes, void* data);
void FileCliOnCancelAck(uint32_t fileId);
void FileCliOnFileFailed(uint32_t fileId, uint32_t baseId);
void FileCliKick(bool checkCompletion);
// A dependency table was written by the archive worker.
void FileCliOnDependsStored(uint32_t fileId, uint32_t bytes, const void* data);
