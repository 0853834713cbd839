// The platform operation table and the process's run loop.
//
// `s_api` holds one procedure per slot, filled before any code of the program
// runs and never changed by the program itself. The rest of the system reaches
// running and quitting, sleeping, queued file I/O and sockets only through the
// thin Exe... functions below, which check their arguments and call a slot.
// Tests replace slots (a clock, file I/O, sockets, the resolver) through
// ExeApiReplace or CExeApiOverride.
#pragma once

#include <cstddef>
#include <cstdint>

// Objects of the file, socket and address layers; the table only passes them.
struct ExeFile;
struct ExeSocket;
struct ExeAddr;
struct ExeIoCompletion;

// (file, operation, completion record, address of the file's user data word)
typedef void (*ExeFileNotifyProc)(ExeFile* file, unsigned operation, ExeIoCompletion* completion,
                                  void** userData);

// (socket or null, event, event record, address of the socket's user data
// word) -> 0 asks for the connection to be shut down (events 1, 4 and 5).
typedef int (*ExeSocketNotifyProc)(ExeSocket* socket, unsigned event, void* record,
                                   void** userData);

// Time-out value meaning "no limit"; also the layer's shutdown time-out.
const unsigned EXE_INFINITE = 0xffffffffu;

// The table. Slots 0 to 29 are the system's fixed slots in their fixed order;
// slots 30 and up carry what this platform reads from the operating system
// directly (clocks, host-name resolution), so that tests can replace it too.
// clang-format off
struct ExeApi {
    void (*quit)();                                    // 0 ExeQuit
    void (*run)();                                     // 1 ExeRun
    void (*initialize)();                              // 2 ExeInitialize
    void (*destroy)(unsigned ms);                      // 3 ExeDestroy
    void (*sleep)(unsigned ms);                        // 4 ExeSleep
    void (*notImplemented)();                          // 5 assertion when called
    void* (*ioBufferAlloc)(size_t bytes);              // 6
    void (*ioBufferFree)(void* buffer);                // 7
    ExeFile* (*fileOpen)(const char16_t* fullPath, ExeFileNotifyProc notifyProc,
                         unsigned* error, unsigned flags, void* userData, uint64_t* size,
                         uint64_t* lastWriteTime); // 8 ExeFileOpen
    ExeFile* (*fileOpenEx)(const char16_t* path, ExeFileNotifyProc notifyProc, unsigned* error,
                           unsigned access, unsigned creation, unsigned share,
                           unsigned attributes, void* userData, uint64_t* size,
                           uint64_t* lastWriteTime);                       // 9
    void (*fileClose)(ExeFile* file, uint64_t size);                       // 10 ExeFileClose
    unsigned (*fileRead)(ExeFile* file, void* buffer, uint64_t offset, unsigned bytes,
                         unsigned flags, void* param);                     // 11 ExeFileRead
    unsigned (*fileWrite)(ExeFile* file, const void* buffer, uint64_t offset, unsigned bytes,
                          unsigned flags, void* param);                    // 12 ExeFileWrite
    unsigned (*fileSetSize)(ExeFile* file, unsigned notify, uint64_t size,
                            void* param);                                  // 13 ExeFileSetSize
    unsigned (*programId)();                                               // 14
    bool (*waitTask)(ExeFile* file, unsigned key, unsigned ms);            // 15 ExeWaitTask
    unsigned (*fileFlush)(ExeFile* file, unsigned notify, void* param);    // 16 ExeFileFlush
    bool (*fileSetTime)(ExeFile* file, uint64_t lastWriteTime);            // 17
    int (*socketConnect)(unsigned* socketId, const ExeAddr* address,
                         ExeSocketNotifyProc notifyProc, unsigned flags, void* param,
                         const void* initialData, unsigned initialBytes, unsigned reserved1,
                         unsigned reserved2, unsigned sendBufferBytes,
                         unsigned receiveBufferBytes);                     // 18 ExeSocketConnect
    void (*socketCancel)(ExeSocketNotifyProc notifyProc, unsigned socketId); // 19
    bool (*socketSend)(ExeSocket* socket, const void* data, unsigned bytes); // 20
    bool (*socketSendCommand)(ExeSocket* socket, const void* data, unsigned bytes,
                              void* param);                                  // 21
    void (*socketShutdown)(ExeSocket* socket, bool post);                    // 22
    void (*socketRelease)(ExeSocket* socket);                                // 23
    void (*socketSetNotifyProc)(ExeSocket* socket, ExeSocketNotifyProc notifyProc); // 24
    void (*reserved25)();                                                    // 25 does nothing
    void (*socketSetNoDelay)(ExeSocket* socket, bool delay);                 // 26
    int (*reserved27)();                                                     // 27 returns 0
    void (*reserved28)();                                                    // 28 does nothing
    void (*reserved29)();                                                    // 29 does nothing

    // The system's millisecond time (monotonic, wraps at 2^32); the platform
    // clock adds its offset to it.
    uint32_t (*timeGetMs)();                                                 // 30
    // The current time in 100-nanosecond units since 1601-01-01 UTC.
    uint64_t (*timeGetSystemTime)();                                         // 31
    // The high-resolution counter and its counts per second; false on failure.
    bool (*perfCounterGet)(uint64_t* count);                                 // 32
    bool (*perfFrequencyGet)(uint64_t* frequency);                           // 33
    // Resolves a host name to at most maxAddrs IPv4 addresses (network byte
    // order); returns how many were stored, 0 when the name does not resolve.
    unsigned (*hostResolve)(const char* name, uint32_t* addrs, unsigned maxAddrs); // 34
};
// clang-format on

const unsigned EXE_API_SYSTEM_SLOTS = 30;
const unsigned EXE_API_SLOTS = sizeof(ExeApi) / sizeof(void (*)());
static_assert(offsetof(ExeApi, timeGetMs) == EXE_API_SYSTEM_SLOTS * sizeof(void (*)()));

// The table in use.
const ExeApi& ExeApiGet();

// Replaces the whole table and returns the one it replaced. For tests: swap
// only while no thread of the layer is calling into the table.
ExeApi ExeApiReplace(const ExeApi& api);

// Scoped replacement: installs a table and puts the previous one back.
class CExeApiOverride
{
  public:
    explicit CExeApiOverride(const ExeApi& api) : m_previous(ExeApiReplace(api)) {}
    ~CExeApiOverride() { ExeApiReplace(m_previous); }
    CExeApiOverride(const CExeApiOverride&) = delete;
    CExeApiOverride& operator=(const CExeApiOverride&) = delete;

  private:
    ExeApi m_previous;
};

// Run loop.
void ExeRun();  // returns when the program is to end
void ExeQuit(); // any thread, any number of times
void ExeSleep(unsigned ms);
void ExeInitialize(); // starts the layer; idempotent
void ExeDestroy();    // the layer's shutdown, run at process exit

// Ends the process through the assertion entry with the formatted text (at
// most 255 characters), no source path and line 0.
[[noreturn]] void ExeFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The process entry's steps: begin the timer period, run start-up, wait in
// ExeRun, run shutdown, end the timer period. Returns the exit code: 0
// unless set below.
int ExeEntryRun(void (*initProc)(), void (*shutdownProc)());
// The exit code of a run that ends because something failed (any thread).
void ExeSetExitCode(int code);

// The multimedia timer period. This platform's timers need no raised
// resolution: beginning reports the minimum period (1 ms) as granted and
// ending does nothing. A period of 0 means none was begun.
unsigned ExeTimerPeriodBegin();
void ExeTimerPeriodEnd(unsigned period);

// Called before a message box or dialog that must be seen over a full-screen
// window: the window layer that can keep a window above the others installs
// the procedure that takes it down from there.
void ExeDropTopmost();
void ExeSetDropTopmostProc(void (*proc)());

// The thread's must-not-block value: set on worker threads outside their
// idle procedures, where waiting for another thread is an error.
unsigned ExeGetFailWaitCall();
void ExeSetFailWaitCall(unsigned value);

// I/O performance counters, read without a lock by diagnostics.
const unsigned NUM_IOPERF_COUNTERS = 17;
const unsigned EXE_IOPERF_THREADS_RUNNING = 1;
const unsigned EXE_IOPERF_THREADS_STARTED = 2;
const unsigned EXE_IOPERF_LOOKUPS_PENDING = 14;
const unsigned EXE_IOPERF_LOOKUPS_STARTED = 15;

int32_t ExeIoPerfGet(unsigned id);
void ExeIoPerfIncrement(unsigned id);
void ExeIoPerfDecrement(unsigned id);
