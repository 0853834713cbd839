// fetch: downloads content by base id from the test realm's file servers
// into an archive (created when missing) with the file client, showing
// progress, and lists what arrived.
//
//   fetch --archive FILE --port N [--domain realm.test]
//         [--hosts "File1.realm.test=127.0.0.2 ..."] [--all] [--seconds N] [BASE_ID...]
//
// The host names File1..File12 of the domain are looked up through the
// hosts override (loopback addresses only); names without an entry find
// no server.
#include "base/os/win32/exe/exeaddr.h"
#include "game/download/dnbloat.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "engine/event/evtint.h"
#include "net/filecli/fcapi.h"
#include "tools/arctool/arclib.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Put in place of the host resolver in main: it leaves the output buffer untouched and returns 0
// whatever the name.
unsigned NoResolve(const char*, uint32_t*, unsigned)
{
    return 0;
}

// Registers no handlers, because main polls the file client itself after each step.
void OnStart(const EventHdr*, const void*) {}

int Usage()
{
    std::fprintf(stderr, "usage: fetch --archive FILE --port N [--domain D] [--hosts MAP] "
                         "[--all] [--seconds N] [BASE_ID...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string archivePath, domain = "realm.test", hosts = "File1.realm.test=127.0.0.2";
    unsigned port = 0, seconds = 60;
    bool all = false;
    std::vector<uint32_t> ids;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Null when this is the last argument, so an option that takes a value ends in the usage
        // text there.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--all") {
            all = true;
            continue;
        }
        // Base 0 lets an id be decimal or hexadecimal: 4097 and 0x1001 are the same id, but a
        // leading zero means octal, so 010 is 8. Zero, trailing characters and values above
        // 0x7FFFFFFF are refused; -1 wraps to a huge number and fails the last test.
        if (arg.rfind("--", 0) != 0) {
            char* end = nullptr;
            const unsigned long id = std::strtoul(arg.c_str(), &end, 0);
            if (!id || *end || id > 0x7FFFFFFF)
                return Usage();
            ids.push_back(uint32_t(id));
            continue;
        }
        if (!value)
            return Usage();
        if (arg == "--archive")
            archivePath = value;
        else if (arg == "--port")
            port = unsigned(std::strtoul(value, nullptr, 10));
        else if (arg == "--domain")
            domain = value;
        else if (arg == "--hosts")
            hosts = value;
        else if (arg == "--seconds")
            seconds = unsigned(std::strtoul(value, nullptr, 10));
        else
            return Usage();
        // Steps over the value just used. Ids and --all take one argument and have already
        // continued the loop.
        ++i;
    }
    // A port that is missing or not a number is 0 and is refused here too.
    if (archivePath.empty() || !port || port > 65535 || (ids.empty() && !all))
        return Usage();
    if (!DnsSetDomain(0, domain.c_str()) || !ExeLookupSetHostOverride(hosts.c_str())) {
        std::fprintf(stderr, "fetch: bad domain or hosts map\n");
        return 2;
    }
    // Only the overridden names are looked up: nothing leaves this machine.
    ExeApi api = ExeApiGet();
    api.hostResolve = NoResolve;
    // Lives until main returns, so it spans the download and the shutdown at the end.
    CExeApiOverride noResolver(api);

    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(archivePath, true, &error);
    if (!archive) {
        std::fprintf(stderr, "fetch: cannot open %s (error %u)\n", archivePath.c_str(), error);
        return 1;
    }
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
    PropContextSet(context->m_property);
    EventContextStep(context, ExeTimeGetMs());
    FileCliSetPort(port);
    DownloadInstallExpander();
    FileCliStartup(archive, 0);
    // With --all the id list may be empty; the flag then carries the request.
    const uint32_t sequence =
        FileCliRequest(ids.data(), unsigned(ids.size()), 2 | (all ? FILECLI_FLAG_ALL_FILES : 0));
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    int result = 0;
    FileCliProgress progress = {};
    // Each pass steps the events and pumps the client before reading state and progress, so the
    // summary after the loop uses the figures of the last pass. Completion is tested first: a
    // download that finishes just as the time runs out still succeeds.
    for (;;) {
        EventContextStep(context, ExeTimeGetMs());
        FileCliPump();
        const EFileCliState state = FileCliGetState(sequence);
        FileCliGetProgress(&progress);
        const auto now = std::chrono::steady_clock::now();
        if (state == FILECLI_STATE_COMPLETE)
            break;
        if (FileCliGetError() || now - start > std::chrono::seconds(seconds) ||
            state == FILECLI_STATE_CONNECT_FAILURE) {
            std::printf("fetch: failed (state %d, error %u)\n", int(state), FileCliGetError());
            result = 1;
            break;
        }
        // Since last begins at start, the first progress line comes after half a second at the
        // earliest.
        if (now - last >= std::chrono::milliseconds(500)) {
            last = now;
            std::printf("progress: %u/%u files, %u bytes\n", progress.downloadIndex,
                        progress.totalFileCount, progress.receivedBytes);
            // Output to a pipe or file is buffered, so without the flush progress would show up
            // late.
            std::fflush(stdout);
        }
        // Keeps the polling loop from taking a whole processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result)
        std::printf("fetch: done, %u files (%u present before), %u bytes in %.2f s\n",
                    progress.totalFileCount, progress.skippedCount, progress.receivedBytes,
                    elapsed);
    // Success and failure both come through here. The client was given the archive at startup, so
    // it shuts down first and the archive is closed last, after the quit has been stepped through
    // the context.
    FileCliShutdown();
    EventContextPostQuit();
    while (EventContextStep(context, ExeTimeGetMs())) {
    }
    PropContextSet(nullptr);
    ArcLibClose(archive);
    return result;
}
