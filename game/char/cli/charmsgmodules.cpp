/*
 * Hands the message tables of four modules to the channel layer in either direction, and supplies
 * a fallback handler. Both register functions walk the same module list, so a module added there
 * reaches client and peer alike. The client form passes the static rows as they are, while the
 * peer form builds swapped rows in which dispatch replaces the modules' own handlers. The fallback
 * keeps its log quiet through one flag array shared by all its callers.
 */
#include "game/char/cli/charmsgmodules.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Ids whose drop was logged; the game channel's ids are below this.
const unsigned CHARMSGMODULES_LOGGED_IDS = 0x200;
std::atomic<bool> s_charmsgmodulesLogged[CHARMSGMODULES_LOGGED_IDS];

} // namespace

const CharMsgModuleTables CHAR_MSG_MODULE_TABLES[CHAR_MSG_MODULE_COUNT] = {
    {"cinematic", CINEMATIC_SEND_ROWS, CINEMATIC_SEND_ROW_COUNT, CINEMATIC_RECV_ROWS,
     CINEMATIC_RECV_ROW_COUNT},
    {"gadget", nullptr, 0, GADGET_RECV_ROWS, GADGET_RECV_ROW_COUNT},
    {"mission", MISSION_SEND_ROWS, MISSION_SEND_ROW_COUNT, MISSION_RECV_ROWS,
     MISSION_RECV_ROW_COUNT},
    {"party", PARTY_SEND_ROWS, PARTY_SEND_ROW_COUNT, PARTY_RECV_ROWS, PARTY_RECV_ROW_COUNT},
};

void CharMsgModulesRegister()
{
    for (const CharMsgModuleTables& module : CHAR_MSG_MODULE_TABLES)
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, module.sendRows, module.sendCount,
                           module.recvRows, module.recvCount);
}

void CharMsgModulesRegisterPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch)
{
    std::vector<MsgSendRow> send;
    std::vector<MsgRecvRow> recv;
    for (const CharMsgModuleTables& module : CHAR_MSG_MODULE_TABLES) {
        for (unsigned i = 0; i < module.recvCount; ++i)
            send.push_back({module.recvRows[i].cmds, module.recvRows[i].count});
        // For gadget the null send table is never read, since its count is 0: it adds 15 rows to
        // send and none to recv. Over all four modules send ends with 143 rows and recv with 43.
        for (unsigned i = 0; i < module.sendCount; ++i)
            recv.push_back({module.sendRows[i].cmds, module.sendRows[i].count, dispatch});
    }
    MsgChannelRegister(channelKey, owner, send.data(), unsigned(send.size()), recv.data(),
                       unsigned(recv.size()));
}

int CharMsgModulesDrop(const char* module, const void* record)
{
    uint32_t id;
    std::memcpy(&id, record, sizeof(id));
    // The range test must come first, as it guards the index. An id of 0x200 or more has no flag
    // and is logged every time; below that, exchange returns the old value, so one caller alone
    // sees false even when threads race.
    if (id >= CHARMSGMODULES_LOGGED_IDS || !s_charmsgmodulesLogged[id].exchange(true))
        LogMsg(1, "%s: message 0x%x dropped (not handled yet)", module, id);
    return 1;
}
