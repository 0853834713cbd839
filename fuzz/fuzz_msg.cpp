// Message unpacking: a server's stream of messages decoded by a client's
// connection over the receive tables of the log-in channel or of the game
// channel's base messages. Input: byte 0 picks the channel (bit 0: log-in),
// bytes 1-2 a cut position, the rest is the plain stream, which the target
// enciphers as the server would. Every record lies inside the connection's
// buffer, within its definition's largest size, with its counts within
// their limits and its texts ended; the log-in fields read through the
// table's field reader lie inside the record; and the stream fed in two
// pieces cut anywhere gives the same records and the same result.
#include "fuzz/fuzzcommon.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint8_t MSG_FUZZ_KEY[MSG_CONN_KEY_BYTES] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                  11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

int Check(const void* record, void*);

void Discard(void*, const void*, unsigned) {}

void Register()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    std::vector<MsgRecvRow> auth, game;
    for (const MsgSendRow& row : GC_AUTH_RECV_DEFS)
        auth.push_back({row.cmds, row.count, Check});
    for (const GcGameRecvDef& row : GC_GAME_RECV_DEFS)
        game.push_back({row.cmds, row.count, Check});
    MsgChannelRegister(MSG_CHANNEL_AUTH, nullptr, GC_AUTH_SEND_DEFS, GC_AUTH_SEND_ROWS, auth.data(),
                       unsigned(auth.size()));
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, GC_GAME_SEND_ROWS, GC_GAME_SEND_ROW_COUNT,
                       game.data(), unsigned(game.size()));
}

uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Checks the fields cmds[first, count) of a record from `at` (counts within
// their limits, texts ended) and returns the offset past them.
unsigned CheckFields(const uint32_t* cmds, unsigned first, unsigned count, const uint8_t* record,
                     unsigned at, unsigned* structCmd)
{
    unsigned varMax = 0;
    for (unsigned i = first; i < count; ++i) {
        const uint32_t cmd = cmds[i];
        const unsigned n = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
            case MSG_FIELD_DWORD2:
                at += 8;
                break;
            case MSG_FIELD_DWORD3:
                at += 12;
                break;
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_B:
                at += n;
                break;
            case MSG_FIELD_STRING: {
                bool ended = false;
                for (unsigned c = 0; c < n && !ended; ++c)
                    ended = !record[at + 2 * c] && !record[at + 2 * c + 1];
                FUZZ_CHECK(ended);
                at += 2 * n;
                break;
            }
            case MSG_FIELD_VAR_COUNT:
                varMax = n << MSG_FIELD_INDEX_GET(cmd);
                FUZZ_CHECK(Load32(record + at) <= n);
                at += 4;
                break;
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_B:
                at += varMax;
                varMax = 0;
                break;
            case MSG_FIELD_STRUCT:
                // The fields after it form the elements.
                *structCmd = i;
                return at + 4;
            default:
                at += 4;
                break;
        }
    }
    return at;
}

// Checks a record against its definition and returns its size: the fixed
// fields, then a struct array of as many elements as its count says.
unsigned CheckRecord(const uint32_t* cmds, unsigned count, const uint8_t* record)
{
    unsigned structCmd = 0;
    unsigned at = CheckFields(cmds, 1, count, record, 4, &structCmd);
    if (structCmd) {
        const uint32_t elements = Load32(record + at - 4);
        FUZZ_CHECK(elements <= MSG_FIELD_COUNT_GET(cmds[structCmd]));
        for (uint32_t e = 0; e < elements; ++e) {
            unsigned nested = 0;
            at = CheckFields(cmds, structCmd + 1, count, record, at, &nested);
        }
    }
    return at;
}

struct Decoded
{
    std::vector<std::string> records;
    const uint32_t* cmds = nullptr;
    unsigned count = 0;
    bool auth = false;
    MsgConn* conn = nullptr;
};

Decoded* s_decoded;

int Check(const void* record, void*)
{
    Decoded& d = *s_decoded;
    const uint8_t* p = static_cast<const uint8_t*>(record);
    const uint32_t id = Load32(p);
    const MsgRecvRow* row = MsgChannelGetRecvDef(d.conn->m_channel, id);
    FUZZ_CHECK(row);
    const unsigned largest = MsgDefValidate(row->cmds, row->count, MSG_FIELD_LIMIT_LARGE);
    const unsigned bytes = CheckRecord(row->cmds, row->count, p);
    FUZZ_CHECK(bytes <= largest);
    FUZZ_CHECK(p >= d.conn->m_recvBuf && p + largest <= d.conn->m_recvBuf + d.conn->m_recvBufBytes);
    if (d.auth) {
        // The table's own field reader stays inside the record.
        for (unsigned f = 0; f + 1 < row->count; ++f) {
            if (MSG_FIELD_TYPE_GET(row->cmds[f + 1]) == MSG_FIELD_STRUCT)
                break;
            unsigned fieldBytes = 0;
            const uint8_t* field = GcAuthRecordField(false, p, f, &fieldBytes);
            FUZZ_CHECK(field >= p + 4 && field + fieldBytes <= p + bytes);
        }
    }
    d.records.emplace_back(reinterpret_cast<const char*>(p), bytes);
    return 1;
}

// Feeds the stream in pieces cut at the given offsets; returns the last
// result (0 once the connection failed).
int Feed(Decoded* d, uint32_t channel, const std::vector<uint8_t>& wire,
         const std::vector<size_t>& cuts)
{
    d->conn = MsgConnCreateKeyed(Discard, nullptr, channel, nullptr, MSG_FUZZ_KEY);
    FUZZ_CHECK(d->conn);
    s_decoded = d;
    int result = 1;
    size_t from = 0;
    for (size_t i = 0; i <= cuts.size() && result; ++i) {
        const size_t to = i < cuts.size() ? cuts[i] : wire.size();
        result = MsgConnReceive(d->conn, wire.data() + from, unsigned(to - from), nullptr);
        from = to;
    }
    MsgConnDestroy(d->conn, 0, 0);
    d->conn = nullptr;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 65536)
        return 0;
    Register();
    const bool auth = data[0] & 1;
    const uint32_t channel = auth ? MSG_CHANNEL_AUTH : MSG_CHANNEL_GAME;
    std::vector<uint8_t> wire(data + 3, data + size);
    const size_t cut = (data[1] | size_t(data[2]) << 8) % (wire.size() + 1);
    // As the server enciphers it.
    MsgCipher cipher;
    MsgCipherInit(&cipher, MSG_CONN_KEY_BYTES, MSG_FUZZ_KEY);
    if (!wire.empty())
        MsgCipherProcess(&cipher, unsigned(wire.size()), wire.data(), wire.data());

    Decoded whole, pieces;
    whole.auth = pieces.auth = auth;
    const int wholeResult = Feed(&whole, channel, wire, {});
    const int piecesResult = Feed(&pieces, channel, wire, {cut});
    FUZZ_CHECK(wholeResult == piecesResult);
    FUZZ_CHECK(whole.records == pieces.records);
    return 0;
}
