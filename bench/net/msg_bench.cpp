// Message packing and the stream cipher on a fixed burst of game messages:
// what every frame's sends and receives cost.
#include "net/msg/msgconn.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t KEY = 0x30;
// Only the address matters: it marks the server side of the channel, while nullptr marks the
// client side.
const char s_server = 0;

// A movement-like message, a chat-like message with a string, a list with a
// variable byte area and a struct array of entries.
const uint32_t DEF_MOVE[] = {1, MSG_FIELD(MSG_FIELD_DWORD, 0, 0), MSG_FIELD(MSG_FIELD_DWORD2, 0, 0),
                             MSG_FIELD(MSG_FIELD_INT, 0, 2)};
// The first word of a definition is the message id and the rest are its fields. The string field's
// 120 is counted in 16-bit units, so Burst writes 240 bytes for it.
const uint32_t DEF_CHAT[] = {2, MSG_FIELD(MSG_FIELD_INT, 0, 1),
                             MSG_FIELD(MSG_FIELD_STRING, 1, 120)};
const uint32_t DEF_LIST[] = {3, MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, 32),
                             MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)};
// Up to 16 entries of two integers, 4 and 2 bytes wide; in the unpacked record each still takes a
// full 32-bit word.
const uint32_t DEF_TABLE[] = {4, MSG_FIELD(MSG_FIELD_STRUCT, 0, 16), MSG_FIELD(MSG_FIELD_INT, 0, 4),
                              MSG_FIELD(MSG_FIELD_INT, 0, 2)};

// The param must point to an unsigned counter; BM_MsgReceiveBurst hands one in through
// MsgConnReceive.
int Count(const void*, void* param)
{
    ++*static_cast<unsigned*>(param);
    return 1;
}

// Several benchmarks call this, and the library may run each function more than once, so the flag
// keeps the registration to one per process. Both sides get the same tables, which lets either end
// send or receive all four messages.
void Register()
{
    static bool s_done;
    if (s_done)
        return;
    s_done = true;
    // Each number is the length of its definition array, id word included, and must change with
    // it.
    const MsgSendRow send[] = {{DEF_MOVE, 4}, {DEF_CHAT, 3}, {DEF_LIST, 3}, {DEF_TABLE, 4}};
    const MsgRecvRow recv[] = {
        {DEF_MOVE, 4, Count}, {DEF_CHAT, 3, Count}, {DEF_LIST, 3, Count}, {DEF_TABLE, 4, Count}};
    MsgChannelRegister(KEY, nullptr, send, 4, recv, 4);
    MsgChannelRegister(KEY, &s_server, send, 4, recv, 4);
}

struct CRecord
{
    std::string bytes;
    void W(uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
};

// The burst: 200 messages in a fixed mix (fixed seed, same bytes every run).
std::vector<std::string> Burst()
{
    // The mix repeats every 8 messages, giving 100 moves of 20 bytes, 25 chats of 248, 50 lists of
    // 136 and 25 tables of 136, or 18400 unpacked bytes.
    std::vector<std::string> burst;
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on each run.
    auto next = [&seed] { return seed = seed * 1103515245 + 12345; };
    for (unsigned i = 0; i < 200; ++i) {
        CRecord r;
        switch (i % 8) {
            case 0:
            case 1:
            case 2:
            case 3:
                // The comma operator fixes the order of the next() calls from left to right, which
                // keeps the bytes reproducible. Five words: the id, one dword, a pair and a value
                // masked to its 2-byte field.
                r.W(1), r.W(next()), r.W(next()), r.W(next()), r.W(next() & 0xFFFF);
                break;
            case 4: {
                r.W(2), r.W(next() & 0xFF);
                // Only 40 letters are filled in; the zeros after them end the string, yet the
                // record still carries the full 120 units.
                std::u16string text(120, u'\0');
                for (unsigned c = 0; c < 40; ++c)
                    text[c] = char16_t(u'a' + next() % 26);
                r.bytes.append(reinterpret_cast<const char*>(text.data()), 240);
                break;
            }
            case 5:
            case 6: {
                // The count says 20, but the area is written at its full 32 words, 128 bytes; the
                // table case likewise counts 10 and writes 16 entries.
                r.W(3), r.W(20);
                for (unsigned w = 0; w < 32; ++w)
                    r.W(next());
                break;
            }
            case 7:
                r.W(4), r.W(10);
                for (unsigned e = 0; e < 16; ++e)
                    r.W(next()), r.W(next() & 0xFFFF);
                break;
        }
        burst.push_back(r.bytes);
    }
    return burst;
}

void Discard(void* param, const void*, unsigned bytes)
{
    *static_cast<size_t*>(param) += bytes;
}

// Appends, so output delivered in several calls ends up as one continuous stream; param must be a
// std::string.
void Keep(void* param, const void* data, unsigned bytes)
{
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
}

const uint8_t STREAM_KEY[MSG_CONN_KEY_BYTES] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3,
                                                5, 8, 9, 7, 9, 3, 2, 3, 8, 4};

// Packing and enciphering the burst.
void BM_MsgPackBurst(benchmark::State& state)
{
    Register();
    const std::vector<std::string> burst = Burst();
    // Discard adds to this across all iterations, so the total is reported below without
    // multiplying by the iteration count.
    size_t wire = 0;
    MsgConn* conn = MsgConnCreateKeyed(Discard, &wire, KEY, nullptr, STREAM_KEY);
    for (auto _ : state) {
        for (const std::string& r : burst)
            MsgConnSend(conn, unsigned(r.size()), r.data());
        // Pushes out what is still buffered, so that each iteration pays for its whole burst.
        MsgConnFlushPending(conn);
    }
    state.SetBytesProcessed(int64_t(wire));
    state.counters["messages/s"] = benchmark::Counter(
        double(burst.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    MsgConnDestroy(conn, 0, 0);
}
BENCHMARK(BM_MsgPackBurst);

// Deciphering and decoding the burst as the client receives it.
void BM_MsgReceiveBurst(benchmark::State& state)
{
    Register();
    const std::vector<std::string> burst = Burst();
    // The server end packs the burst once, before timing, and the loop replays the captured bytes.
    std::string stream;
    MsgConn* server = MsgConnCreateKeyed(Keep, &stream, KEY, &s_server, STREAM_KEY);
    for (const std::string& r : burst)
        MsgConnSend(server, unsigned(r.size()), r.data());
    MsgConnFlushPending(server);
    MsgConnDestroy(server, 0, 0);
    unsigned handled = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string wire;
        // The cipher's state moves on with each byte, so a used connection could not decipher the
        // stream from its start again. Each pass therefore makes a new client with the same key,
        // with the timer paused. The wire string is declared first so that it outlives the client.
        MsgConn* client = MsgConnCreateKeyed(Keep, &wire, KEY, nullptr, STREAM_KEY);
        state.ResumeTiming();
        MsgConnReceive(client, stream.data(), unsigned(stream.size()), &handled);
        state.PauseTiming();
        MsgConnDestroy(client, 0, 0);
        state.ResumeTiming();
        bytes += stream.size();
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_MsgReceiveBurst);

// The cipher alone over the burst's wire bytes.
void BM_MsgCipherProcess(benchmark::State& state)
{
    // The buffer starts as a run of one letter and is processed in place, source and destination
    // being the same. Cipher state and contents carry over between passes, while the size stays
    // fixed.
    std::string data(size_t(state.range(0)), 'x');
    MsgCipher cipher;
    MsgCipherInit(&cipher, sizeof(STREAM_KEY), STREAM_KEY);
    for (auto _ : state) {
        MsgCipherProcess(&cipher, unsigned(data.size()), data.data(), data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MsgCipherProcess)->Arg(MSG_SEND_BUFFER_BYTES)->Arg(64 * 1024);

} // namespace
