// filesrv: runs the test realm's file server on a loopback address, serving
// a content archive (made by the content tool), until interrupted or for a
// given time. The hello names the files linked to base ids 0x1001 (the
// dependency table) and 0x1006 (the program).
//
//   filesrv --content FILE [--address 127.0.0.2] [--port 6112] [--seconds N]
//           [--latency MS] [--chunk BYTES] [--port-file FILE] [--stop-file FILE]
//
// --port 0 takes a free port; --port-file writes the bound port there;
// the server ends once the --stop-file exists.
#include "tools/realm/realmfile.h"
#include "tools/realm/realmnet.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t s_stop = 0;

void OnSignal(int)
{
    s_stop = 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: filesrv --content FILE [--address A] [--port N] [--seconds N] "
                         "[--latency MS] [--chunk BYTES] [--port-file F] [--stop-file F]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    RealmFileOptions options;
    options.ip = 0x7F000002;
    options.port = 6112;
    std::string contentPath, portFile, stopFile;
    unsigned seconds = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return Usage();
        if (arg == "--content") {
            contentPath = value;
        } else if (arg == "--address") {
            in_addr address;
            if (inet_pton(AF_INET, value, &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
                std::fprintf(stderr, "filesrv: %s is not a loopback address\n", value);
                return 2;
            }
            options.ip = ntohl(address.s_addr);
        } else if (arg == "--port") {
            options.port = unsigned(std::strtoul(value, nullptr, 10));
        } else if (arg == "--seconds") {
            seconds = unsigned(std::strtoul(value, nullptr, 10));
        } else if (arg == "--latency") {
            options.latencyMs = unsigned(std::strtoul(value, nullptr, 10));
        } else if (arg == "--chunk") {
            options.chunkBytes = unsigned(std::strtoul(value, nullptr, 10));
            if (!options.chunkBytes || options.chunkBytes > 32768)
                return Usage();
        } else if (arg == "--port-file") {
            portFile = value;
        } else if (arg == "--stop-file") {
            stopFile = value;
        } else {
            return Usage();
        }
        ++i;
    }
    if (contentPath.empty())
        return Usage();
    std::string error;
    if (!CRealmFileServer::LoadContentArchive(contentPath, &options, &error)) {
        std::fprintf(stderr, "filesrv: %s\n", error.c_str());
        return 1;
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    CRealmFileServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "filesrv: cannot listen on port %u\n", options.port);
        return 1;
    }
    std::printf("filesrv: serving %zu files on %u.%u.%u.%u:%u\n", options.content.size(),
                options.ip >> 24, (options.ip >> 16) & 255, (options.ip >> 8) & 255,
                options.ip & 255, server.Port());
    std::fflush(stdout);
    RealmWritePortFile(portFile, server.Port());
    RealmServeUntilStopped(&s_stop, seconds, stopFile);
    server.Stop();
    std::printf("filesrv: %u connections, %u files sent, %u as deltas\n", server.Sessions(),
                server.FilesSent(), server.DeltasSent());
    return 0;
}
