// The test realm's file server: serves content files by file id over the
// file-transfer protocol (greeting, hello with the program and
// dependency-table file ids, batched requests, acknowledgement window,
// keep-alives, cancel, file data in chunks), compressing each file, as a
// delta against a previous version when the client names one it holds.
// Scripted faults exercise the client's error paths. It runs in-process on
// its own threads (tests) or inside the filesrv tool.
#pragma once

#include "tools/realm/realmnet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CArcFileObj;

// Files by file id (current and previous versions alike).
typedef std::map<uint32_t, std::string> RealmFileContent;

enum ERealmFileFault : unsigned
{
    REALM_FILE_FAULT_NONE = 0,
    REALM_FILE_FAULT_SILENT,         // accepts, never says hello
    REALM_FILE_FAULT_CLOSE_AT_HELLO, // closes instead of the hello
    REALM_FILE_FAULT_BAD_CHECKSUM,   // every file with a wrong checksum
    REALM_FILE_FAULT_UNKNOWN_TYPE,   // a message of type 12 after the hello
    REALM_FILE_FAULT_BAD_SEQUENCE,   // a sequence byte two ahead
    REALM_FILE_FAULT_UNWANTED_FILE,  // a file nobody asked for first
    REALM_FILE_FAULT_DOUBLE_FILE,    // every file sent twice
    REALM_FILE_FAULT_SECOND_HEADER,  // a second header inside a file
    REALM_FILE_FAULT_OVERSIZE_DATA,  // more data than the header said
    REALM_FILE_FAULT_STALL_IN_FILE,  // stops sending halfway through a file
};

struct RealmFileOptions
{
    uint32_t ip = 0x7F000002; // host order
    unsigned port = 0;        // 0: a free port
    uint32_t programFileId = 0;
    uint32_t dependsFileId = 0;
    unsigned chunkBytes = 8192; // payload bytes per data message (at most 32768)
    unsigned latencyMs = 0;     // before the hello and every answer
    bool compress = true;
    RealmFileContent content;
};

class CRealmFileServer : public CRealmServer
{
  public:
    explicit CRealmFileServer(const RealmFileOptions& options);
    ~CRealmFileServer();
    bool Start();
    void Stop();

    void SetFault(ERealmFileFault fault) { m_fault = fault; }
    void SetLatency(unsigned ms) { m_latencyMs = ms; }

    // Requests received as {fileId, deltaId}, in order.
    std::vector<std::pair<uint32_t, uint32_t>> Requests();
    unsigned FilesSent();
    unsigned DeltasSent();
    unsigned Cancels();
    unsigned KeepAlives();
    std::vector<uint32_t> Windows(); // values of message 16
    bool WaitFor(const std::function<bool()>& done, unsigned ms);

    // Fills content with every stream 0 of an archive.
    static bool LoadArchive(CArcFileObj* archive, RealmFileContent* content);
    // Fills the content, program and dependency-table file ids of options
    // from a content archive (the files linked to base ids 0x1001 and
    // 0x1006 name the last two); false with the reason in *error.
    static bool LoadContentArchive(const std::string& path, RealmFileOptions* options,
                                   std::string* error);

  private:
    struct Session;
    void ServeSession(int fd, unsigned number) override;

    RealmFileOptions m_options;
    std::atomic<unsigned> m_fault{REALM_FILE_FAULT_NONE};
    std::atomic<unsigned> m_latencyMs{0};
    std::vector<std::pair<uint32_t, uint32_t>> m_requests;
    std::vector<uint32_t> m_windows;
    unsigned m_filesSent = 0;
    unsigned m_deltasSent = 0;
    unsigned m_cancels = 0;
    unsigned m_keepAlives = 0;
    // Files as sent, by {file id, delta id}: each is compressed once.
    struct Wire
    {
        std::string wire;
        uint32_t compressedBytes;
        bool delta;
    };
    std::map<std::pair<uint32_t, uint32_t>, Wire> m_wireCache;
};
