// The test realm's account portal service: answers the portal library's
// one-line requests (log-in, the game account list, a game token) from the
// shared accounts, on a loopback address. In-process on its own thread. A
// log-in and a second authentication's code carry sealed credential blocks,
// opened with the realm's private credential key; each block is accepted
// once. A token and the game account list need the user's completed log-in;
// a token goes back sealed for the request's key and the key the library
// made for that log-in.
#pragma once

#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmnet.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>

class CRealmPortalService : public CRealmServer
{
  public:
    CRealmPortalService(CRealmAccounts* accounts, uint32_t ip = 0x7F000001, unsigned port = 0);
    ~CRealmPortalService();
    bool Start();
    void Stop();
    unsigned Requests() const { return m_requests; }

  private:
    void ServeSession(int fd, unsigned number) override;
    CRealmAccounts* m_accounts;
    uint32_t m_ip;
    unsigned m_startPort;
    std::atomic<unsigned> m_requests{0};
    std::set<std::string> m_sealedSeen; // the accepting thread's only
    // The session key of each user's last log-in (user id -> public half).
    std::map<std::string, std::string> m_sessionKeys;
};
