// netprobe: connects to a game server the way the client does (the 64-byte
// hand-off, the key exchange, the enciphered message stream), prints the
// handshake result, the base messages it decodes and the traffic rates,
// then leaves.
//
//   netprobe [--address 127.0.0.4] [--port 6112] [--seconds 2]
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcsrv.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgperf.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// Runs one client connection from connect to leave by pumping an event context in a loop. main
// registers the handlers, starts the connect and then waits in stepUntil, which keeps stepping the
// context until a condition holds or time runs out. OnTransaction passes the handshake answer to
// main through the two variables below, while OnMessage just prints. The handlers are in place
// before GcGameConnect, and teardown closes the connection before the layers under it are shut
// down.
bool s_handshakeDone;
// Meaningful once s_handshakeDone is set; zero means success.
uint32_t s_handshakeResult;

// Replaces each UTF-16 unit of 128 or more with one '?', so a surrogate pair prints as two. The
// text must be zero-terminated.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += *text < 128 ? char(*text) : '?';
    return out;
}

void OnTransaction(uint32_t, uint32_t result)
{
    s_handshakeDone = true;
    s_handshakeResult = result;
    if (result)
        std::printf("handshake: failed, code %u\n", result);
    else
        std::printf("handshake: ok\n");
}

void OnMessage(const EventHdr* header, const void* data)
{
    // The message begins with three 32-bit words, the second being the event number; memcpy avoids
    // relying on the alignment of data.
    uint32_t head[3];
    std::memcpy(head, data, sizeof(head));
    const uint8_t* payload = static_cast<const uint8_t*>(data) + 12;
    if (head[1] == GC_EVENT_LATENCY_SAMPLE) {
        uint32_t ms;
        std::memcpy(&ms, payload, 4);
        std::printf("latency: %u ms\n", ms);
    } else if (head[1] == GC_EVENT_SERVER_TEXT && header->bytes >= 12 + sizeof(GcServerTextEvent)) {
        GcServerTextEvent text;
        std::memcpy(&text, payload, sizeof(text));
        std::printf("text: %u %u \"%s\" \"%s\"\n", text.value1, text.value2,
                    Narrow(text.text1).c_str(), Narrow(text.text2).c_str());
    } else if (head[1] == GC_EVENT_GAME_CLOSED) {
        uint32_t status;
        std::memcpy(&status, payload, 4);
        std::printf("connection closed: status %u\n", status);
    }
    std::fflush(stdout);
}

void OnStart(const EventHdr*, const void*) {}

} // namespace

int main(int argc, char** argv)
{
    // Kept in host byte order: the top byte 0x7F is 127 and the lowest is 4, giving 127.0.0.4. The
    // shifts that print the address depend on this order.
    uint32_t ip = 0x7F000004;
    unsigned port = 6112;
    double seconds = 2;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--address" && value) {
            in_addr address;
            // inet_pton accepts numeric IPv4 only, so host names end here; ntohl turns its
            // network-order result into the order ip uses.
            if (inet_pton(AF_INET, value, &address) != 1) {
                std::fprintf(stderr, "netprobe: bad address %s\n", value);
                return 2;
            }
            ip = ntohl(address.s_addr);
            ++i;
        } else if (arg == "--port" && value) {
            port = unsigned(std::strtoul(value, nullptr, 10));
            ++i;
        } else if (arg == "--seconds" && value) {
            seconds = std::strtod(value, nullptr);
            ++i;
        } else {
            std::fprintf(stderr, "usage: netprobe [--address A] [--port N] [--seconds S]\n");
            return 2;
        }
    }

    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
    PropContextSet(context->m_property);
    EventContextStep(context, ExeTimeGetMs());
    GcGameChannelRegister();
    GcSrvInit();
    EventSetHandler(EVENT_MESSAGE, OnMessage, -1);
    GcGameSetTransactionProc(OnTransaction);
    GcConnInit(port);

    auto stepUntil = [&](const std::function<bool()>& done, double limit) {
        auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(limit * 1000));
        // done is tested before the clock and once more after the loop, so a condition met by the
        // last step still counts. A limit of 2 gives 2000 ms.
        while (!done() && std::chrono::steady_clock::now() < end) {
            EventContextStep(context, ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };

    ExeAddr address;
    ExeAddrSet(&address, ip, port);
    uint8_t handOff[GC_GAME_CONNECT_BYTES] = {};
    std::printf("connecting to %u.%u.%u.%u:%u\n", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
                ip & 255, port);
    std::fflush(stdout);
    GcGameConnect(1, &address, sizeof(handOff), handOff);
    int result = 0;
    if (!stepUntil([] { return s_handshakeDone; }, 10)) {
        std::printf("handshake: no answer\n");
        result = 1;
    } else if (s_handshakeResult || !GcApiGetGameConnection()) {
        result = 1;
    } else {
        // Ends early if the connection goes away; otherwise it runs for the requested time.
        stepUntil([] { return !GcApiGetGameConnection(); }, seconds);
        std::printf("traffic: received %u B/s, sent %u B/s\n", MsgPerfGetRate(MSG_PERF_RECEIVED),
                    MsgPerfGetRate(MSG_PERF_SENT));
        GcGameLeave();
        stepUntil([] { return !GcApiGetGameConnection(); }, 6);
        std::printf("status: %u\n", GcGameGetStatus());
    }
    // Reached after a failed handshake too, when the connect may still be pending, hence the wait
    // below checks both states.
    GcConnCloseKind(GC_CONN_KIND_GAME);
    stepUntil([] { return !GcApiGetGameConnection() && !GcGameIsConnectPending(); }, 5);
    GcConnShutdown();
    GcSrvShutdown();
    GcConnWaitIdle();
    // The loop steps the context until a step returns zero, and only then is the property context
    // cleared.
    EventContextPostQuit();
    while (EventContextStep(context, ExeTimeGetMs())) {
    }
    PropContextSet(nullptr);
    return result;
}
