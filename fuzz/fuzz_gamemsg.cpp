// A game server's messages: the input's bytes are the plain stream of the
// game channel, in any order, which the target enciphers as the server
// would and hands to a client's connection over the game channel's receive
// tables: the base messages, the agents', the character client's and those
// of every client-state module, with their own handlers and the agent view
// itself behind them (no recording form). Each input runs in a property
// context of its own with a few frames of the agent view after the stream,
// then every agent and view goes and the modules are reset. Nothing a
// server sends may end the program, overrun memory or exhaust it.
#include "fuzz/fuzzcommon.h"

#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/agent/agent.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/mission/missioncli.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gctrans.h"
#include "game/net/cli/gcsrv.h"
#include "game/pref/pref.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

const uint8_t FUZZ_GAME_KEY[MSG_CONN_KEY_BYTES] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                   11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const unsigned FUZZ_GAME_FRAMES = 4;
const float FUZZ_GAME_FRAME_SECONDS = 0.05f;

std::map<uint32_t, MsgDispatchProc> s_fuzzGameHandlers;

uint32_t FuzzGameWord(const void* record, unsigned index)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(record) + 4 * index, 4);
    return word;
}

int FuzzGameDispatch(const void* record, void* param)
{
    const uint32_t id = FuzzGameWord(record, 0);
    const auto it = s_fuzzGameHandlers.find(id);
    FUZZ_CHECK(it != s_fuzzGameHandlers.end());
    return it->second(record, param);
}

// The client's game channel as the program registers it; each receive row
// passes its records to the row's own handler.
void FuzzGameRegister()
{
    // The content archive the views and the mission client read and write.
    unsigned error = 0;
    const std::u16string archive = FuzzSystemPath(FuzzTempDir() + "/content.dat");
    HArchive content =
        FileOpenArchive(archive.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    FUZZ_CHECK(content);
    FileSetDefaultArchive(content);
    // The preferences the character's record (0xde) goes into.
    PrefLoad();
    GcGameChannelRegister();
    unsigned maxRecv = 0;
    CMsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, &maxRecv);
    FUZZ_CHECK(channel);
    for (unsigned i = 0; i < channel->m_recvMsgs.Count(); ++i) {
        MsgRecvRow& row = channel->m_recvMsgs[i];
        if (!row.cmds || !row.count || !row.dispatch)
            continue;
        s_fuzzGameHandlers[row.cmds[0]] = row.dispatch;
        row.dispatch = FuzzGameDispatch;
    }
    MsgChannelRelease(channel);
}

void FuzzGameSend(void*, const void*, unsigned) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    static const bool s_registered = (FuzzGameRegister(), true);
    (void)s_registered;
    std::vector<uint8_t> wire(data, data + size);
    MsgCipher cipher;
    MsgCipherInit(&cipher, MSG_CONN_KEY_BYTES, FUZZ_GAME_KEY);
    if (!wire.empty())
        MsgCipherProcess(&cipher, unsigned(wire.size()), wire.data(), wire.data());

    PropContext* outer = PropContextGet();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeSetContextTime(1, 0);
    AgentSetIdLimit(AGENT_ID_LIMIT_DEFAULT);
    AgentSetWorldRect(-20000, -20000, 20000, 20000);
    CharCliInit();
    AvInit();
    MsgConn* conn =
        MsgConnCreateKeyed(FuzzGameSend, nullptr, MSG_CHANNEL_GAME, nullptr, FUZZ_GAME_KEY);
    FUZZ_CHECK(conn);
    if (!wire.empty())
        MsgConnReceive(conn, wire.data(), unsigned(wire.size()), nullptr);
    MsgConnDestroy(conn, 0, 0);
    for (unsigned frame = 0; frame < FUZZ_GAME_FRAMES; ++frame)
        AvUpdate(FUZZ_GAME_FRAME_SECONDS);
    // As the connection's close does: the modules' resets, then the views;
    // a hand-off's log-in transaction goes with them (no log-in server runs
    // it here).
    MissionCliShutdown();
    GcTransactionsDestroyAll();
    AgentClearAll(true);
    AvShutdown();
    PropContextDestroy(context);
    PropContextSet(outer);
    return 0;
}
