// The test realm's log-in server and one game server on loopback, the
// log-in server naming the game server for every play request, and the
// client logged in through the account portal's token: what the tests of
// travel need before their first request.
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "game/net/cli/gcapi.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmgame.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class CRealmPlayServers
{
  public:
    // The account "ann@example.org" (portal user "ann") with one character.
    CRealmPlayServers() { m_accounts.AddAccount(u"ann@example.org", u"secret", {u"Ann Bell"}); }
    ~CRealmPlayServers() { Stop(); }

    // Starts both servers (the game server plays the script to every
    // connection) and logs in, stepping the client until the character
    // list is there. Use with ASSERT_NO_FATAL_FAILURE.
    void Start(const std::vector<RealmStep>& script,
               const std::function<bool(const std::function<bool()>&)>& stepUntil)
    {
        m_accounts.AddPortalUser(u"ann", u"pw", {u"ann@example.org"});
        for (int attempt = 0; attempt < 20 && !m_game; ++attempt) {
            RealmAuthOptions options;
            options.ip = 0x7F000003;
            m_auth = std::make_unique<CRealmAuthServer>(options, &m_accounts);
            ASSERT_TRUE(m_auth->Start());
            RealmGameOptions gameOptions;
            gameOptions.ip = 0x7F000004;
            gameOptions.port = m_auth->Port();
            gameOptions.script = script;
            m_game = std::make_unique<CRealmGameServer>(gameOptions);
            if (!m_game->Start())
                m_game.reset();
        }
        ASSERT_TRUE(m_game);
        ExeAddr address;
        ExeAddrSet(&address, 0x7F000004, m_game->Port());
        m_auth->SetGameAddress(address);
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.3"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
        uint8_t userId[16], token[16];
        uint16_t error = 0;
        ASSERT_TRUE(m_accounts.PortalLogin(u"ann", u"pw", userId, &error));
        ASSERT_TRUE(m_accounts.IssueToken(userId, u"ann@example.org", token));
        GcApiLoginWithToken(u"ann@example.org", userId, token);
        ASSERT_TRUE(stepUntil([] { return GcApiIsAuthConnected() && GcApiGetCharacterCount(); }));
    }

    // Stops both servers (after the client closed its connections).
    void Stop()
    {
        m_game.reset();
        m_auth.reset();
    }

    CRealmAuthServer& Auth() { return *m_auth; }
    CRealmGameServer& Game() { return *m_game; }

  private:
    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmAuthServer> m_auth;
    std::unique_ptr<CRealmGameServer> m_game;
};
