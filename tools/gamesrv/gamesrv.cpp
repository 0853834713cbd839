// gamesrv: runs the test realm's game server on a loopback address until
// interrupted (or for a given time). Every connection gets the scenario:
// a ping (answered by the client's frame rate), a latency sample, a server
// text and then a latency sample every 250 ms for two seconds; the server
// then waits for the client to leave. --script plays a script of the realm
// (tools/realm/scripts/README.md) to every connection instead; a bad script
// line is reported with its line number and the server does not start.
//
//   gamesrv [--address 127.0.0.4] [--port 6112] [--seconds N] [--refuse CODE]
//           [--split] [--script FILE] [--port-file FILE] [--stop-file FILE]
//
// --port 0 takes a free port; --port-file writes the bound port there;
// the server ends once the --stop-file exists.
#include "tools/realm/realmgame.h"
#include "tools/realm/realmnet.h"
#include "tools/realm/realmscript.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::fprintf(stderr, "usage: gamesrv [--address A] [--port N] [--seconds N] "
                         "[--refuse CODE] [--split] [--script F] [--port-file F] "
                         "[--stop-file F]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    RealmGameOptions options;
    options.ip = 0x7F000004;
    options.port = 6112;
    unsigned seconds = 0;
    std::string portFile, stopFile, scriptFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--address" && value) {
            in_addr address;
            if (inet_pton(AF_INET, value, &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
                std::fprintf(stderr, "gamesrv: %s is not a loopback address\n", value);
                return 2;
            }
            options.ip = ntohl(address.s_addr);
            ++i;
        } else if (arg == "--port" && value) {
            options.port = unsigned(std::strtoul(value, nullptr, 10));
            ++i;
        } else if (arg == "--seconds" && value) {
            seconds = unsigned(std::strtoul(value, nullptr, 10));
            ++i;
        } else if (arg == "--refuse" && value) {
            options.refuseCode = uint32_t(std::strtoul(value, nullptr, 0));
            ++i;
        } else if (arg == "--script" && value) {
            scriptFile = value;
            ++i;
        } else if (arg == "--port-file" && value) {
            portFile = value;
            ++i;
        } else if (arg == "--stop-file" && value) {
            stopFile = value;
            ++i;
        } else if (arg == "--split") {
            options.splitWrites = true;
        } else {
            return Usage();
        }
    }
    if (!scriptFile.empty()) {
        std::string error;
        if (!RealmScriptLoad(scriptFile, &options.script, &error)) {
            std::fprintf(stderr, "gamesrv: %s\n", error.c_str());
            return 2;
        }
    } else {
        options.script = RealmGameDemoScript();
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    CRealmGameServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "gamesrv: cannot listen on port %u\n", options.port);
        return 1;
    }
    std::printf("gamesrv: listening on %u.%u.%u.%u:%u\n", options.ip >> 24,
                (options.ip >> 16) & 255, (options.ip >> 8) & 255, options.ip & 255, server.Port());
    std::fflush(stdout);
    RealmWritePortFile(portFile, server.Port());
    RealmServeUntilStopped(&s_stop, seconds, stopFile);
    server.Stop();
    std::printf("gamesrv: %u connections, %u handshakes\n", server.Sessions(), server.Handshakes());
    return 0;
}
