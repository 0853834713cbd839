// Content download over loopback: the test realm's file server sends every
// file of a content set (compressed); the file client receives it, checks
// its CRC, decompresses it and writes it into a fresh archive. Reported as
// the bytes of content stored per second.
#include "base/os/win32/exe/exeaddr.h"
#include "game/download/dnbloat.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "engine/event/evtint.h"
#include "net/filecli/fcapi.h"
#include "tools/arctool/arclib.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Returns 0 for each name and writes no address, so the lookup of the realm's file host relies on
// the override set in BM_FileCliDownload.
unsigned NoResolve(const char*, uint32_t*, unsigned)
{
    return 0;
}

void OnStart(const EventHdr*, const void*) {}

// Sets up one server and one event context for the whole run, then repeats complete downloads
// against them. The range argument is the size limit given to the content builder.
void BM_FileCliDownload(benchmark::State& state)
{
    RealmContentOptions contentOptions;
    contentOptions.files = 48;
    contentOptions.maxBytes = unsigned(state.range(0));
    const RealmContent content = RealmContentBuild(contentOptions);
    uint64_t bytes = 0;
    // Sums the uncompressed sizes, so the reported rate is content stored rather than bytes on the
    // wire.
    for (const RealmContentItem& item : content.items)
        bytes += content.files.at(item.fileId).size();

    RealmFileOptions options;
    options.content = content.files;
    options.programFileId = content.programFileId;
    options.dependsFileId = content.dependsFileId;
    options.chunkBytes = 32768;
    CRealmFileServer server(options);
    if (!server.Start()) {
        // SkipWithError only marks the run as failed and does not leave the function, so the
        // return has to follow.
        state.SkipWithError("no port");
        return;
    }
    // Starts from the current table and replaces a single entry, leaving the other calls as they
    // were.
    ExeApi api = ExeApiGet();
    api.hostResolve = NoResolve;
    CExeApiOverride noResolver(api);
    DnsSetDomain(0, "realm.test");
    ExeLookupSetHostOverride("File1.realm.test=127.0.0.2");
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
    // The property context is made current before the first step and cleared again after the last
    // one.
    PropContextSet(context->m_property);
    EventContextStep(context, ExeTimeGetMs());
    // mkdtemp writes the final name over the X characters, so this must be a writable array; the
    // archive path and the removal at the end both use the result.
    char dir[] = "/tmp/fcbench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/client.dat";
    auto download = [&]() {
        // Removes the archive of the round before, so each round has to fetch and store the full
        // set again.
        unlink(path.c_str());
        unsigned error = 0;
        CArcFileObj* archive = ArcLibOpen(path, true, &error);
        FileCliSetPort(server.Port());
        DownloadInstallExpander();
        FileCliStartup(archive, 0);
        const uint32_t sequence = FileCliRequest(nullptr, 0, 2 | FILECLI_FLAG_ALL_FILES);
        uint32_t program = 0;
        // Leaves only when both the request and the program file id report complete. This thread
        // drives the client itself: each turn steps the events, pumps the client and then sleeps
        // briefly instead of spinning.
        while (FileCliGetState(sequence) != FILECLI_STATE_COMPLETE ||
               FileCliGetProgramFileId(&program) != FILECLI_STATE_COMPLETE) {
            EventContextStep(context, ExeTimeGetMs());
            FileCliPump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The client was started on this archive, so it is shut down before the archive is closed.
        FileCliShutdown();
        ArcLibClose(archive);
    };
    // The server compresses each file once: the first round is not timed.
    download();
    unsigned round = 0;
    for (auto _ : state) {
        download();
        ++round;
    }
    // Only rounds inside the timed loop are counted; the warm-up download is left out.
    state.SetBytesProcessed(int64_t(bytes) * int64_t(round));
    state.counters["files"] = double(content.items.size());
    // Posts the quit, then keeps stepping until the context reports that it has finished.
    EventContextPostQuit();
    while (EventContextStep(context, ExeTimeGetMs())) {
    }
    PropContextSet(nullptr);
    ExeLookupSetHostOverride("");
    server.Stop();
    std::system((std::string("rm -rf ") + dir).c_str());
}

} // namespace

// The limits are 256 KiB and 2 MiB. Wall time is used because the client sleeps while it waits,
// and CPU time would not count that.
BENCHMARK(BM_FileCliDownload)
    ->Arg(262144)
    ->Arg(2097152)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
