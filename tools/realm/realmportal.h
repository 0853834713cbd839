// The test realm's account portal service: answers the portal library's
// one-line requests (log-in, the game account list, a game token) from the
// shared accounts, on a loopback address. In-process on its own thread.
#pragma once

#include "tools/realm/realmaccounts.h"

#include <atomic>
#include <cstdint>
#include <thread>

class CRealmPortalService
{
  public:
    CRealmPortalService(CRealmAccounts* accounts, uint32_t ip = 0x7F000001, unsigned port = 0);
    ~CRealmPortalService();
    bool Start();
    void Stop();
    unsigned Port() const { return m_port; }
    unsigned Requests() const { return m_requests; }

  private:
    void Serve();
    CRealmAccounts* m_accounts;
    uint32_t m_ip;
    unsigned m_port;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_requests{0};
    std::thread m_thread;
};
