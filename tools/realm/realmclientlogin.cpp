// The client side of a realm log-in.
#include "tools/realm/realmclientlogin.h"

#include "base/os/win32/exe/exetime.h"
#include "engine/event/evtint.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The message handler sets these two and the log-in loop reads them between event steps. They are
// shared by the whole process, so only one log-in can run at a time.
bool s_realmClientSession = false;
int s_realmClientLogin = -1; // the log-in result's error; -1 before it

void RealmClientOnMessage(const EventHdr* header, const void* data)
{
    uint32_t head[4] = {};
    // Twelve bytes hold words 0 to 2, enough for the session notice; the log-in error is word 3,
    // so that notice counts only from 16 bytes on.
    if (header->bytes < 12)
        return;
    std::memcpy(head, data, header->bytes >= 16 ? 16 : 12);
    if (head[1] == GC_NOTIFY_SESSION_VALUE)
        s_realmClientSession = true;
    else if (head[1] == GC_NOTIFY_LOGIN && header->bytes >= 16)
        s_realmClientLogin = int(head[3]);
}

} // namespace

bool RealmClientLogIn(CRealmAccounts* accounts, unsigned authPort, const std::u16string& user,
                      const std::u16string& password, const std::u16string& account,
                      EventContext* context, unsigned waitMs)
{
    // Cleared on each call, or an earlier log-in's result would end the loop at once.
    s_realmClientSession = false;
    s_realmClientLogin = -1;
    EventSetHandler(EVENT_MESSAGE, RealmClientOnMessage, -1);
    if (!GcApiSetAuthHost(u"127.0.0.1") || !GcApiInit(authPort))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool asked = false;
    while (s_realmClientLogin < 0 && std::chrono::steady_clock::now() < deadline) {
        EventContextStep(context, ExeTimeGetMs());
        // The token is issued once, after the session notice; the loop then keeps stepping until
        // the result arrives.
        if (s_realmClientSession && !asked) {
            uint8_t userId[16], token[16];
            uint16_t error = 0;
            if (!accounts->PortalLogin(user, password, userId, &error) ||
                !accounts->IssueToken(userId, account, token))
                return false;
            GcApiLoginWithToken(account.c_str(), userId, token);
            asked = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A timeout leaves -1 here, so it returns false just as an error does.
    return s_realmClientLogin == 0;
}
