// A game channel in memory for the game view's tests: the character and
// item clients' requests go over it, ciphered, to a server end that keeps
// each record it receives.
#pragma once

#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "game/item/itemclimsg.h"
#include "net/msg/msgconn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class GmChanTest
{
  public:
    typedef std::vector<std::vector<uint32_t>> Records;

    void Open()
    {
        MsgChannelRegister(KEY, nullptr, CHAR_SEND_ROWS, CHAR_SEND_ROW_COUNT, CHAR_RECV_ROWS,
                           CHAR_RECV_ROW_COUNT);
        MsgChannelRegister(KEY, nullptr, ITEM_SEND_ROWS, ITEM_SEND_ROW_COUNT, ITEM_RECV_ROWS,
                           ITEM_RECV_ROW_COUNT);
        CharCliRegisterTablesPeer(KEY, &s_server, Capture);
        ItemCliRegisterTablesPeer(KEY, &s_server, Capture);
        const uint8_t key[MSG_CONN_KEY_BYTES] = {5, 9};
        m_client = MsgConnCreateKeyed(Wire, &m_clientPeer, KEY, nullptr, key);
        m_server = MsgConnCreateKeyed(Wire, &m_serverPeer, KEY, &s_server, key);
        ASSERT_TRUE(m_client && m_server);
        s_client = m_client;
        CharMsgSetConnectionProc([] { return s_client; });
        ItemCliSetConnectionProc([] { return s_client; });
    }

    void Close()
    {
        CharMsgSetConnectionProc(nullptr);
        ItemCliSetConnectionProc(nullptr);
        if (m_client)
            MsgConnDestroy(m_client, 0, 0);
        if (m_server)
            MsgConnDestroy(m_server, 0, 0);
        m_client = m_server = nullptr;
        s_client = nullptr;
        MsgChannelUnregister(KEY, nullptr);
        MsgChannelUnregister(KEY, &s_server);
    }

    // The requests sent since the last call: the message id and the first
    // words of its record (fields beyond `words` are cut).
    Records Sent(unsigned words)
    {
        MsgConnFlush(m_client);
        if (!m_clientPeer.wire.empty()) {
            EXPECT_EQ(MsgConnReceive(m_server, m_clientPeer.wire.data(),
                                     unsigned(m_clientPeer.wire.size()), &m_serverPeer),
                      1);
        }
        m_clientPeer.wire.clear();
        Records got = std::move(m_serverPeer.got);
        m_serverPeer.got.clear();
        for (std::vector<uint32_t>& record : got)
            record.resize(words);
        return got;
    }

  private:
    static constexpr uint32_t KEY = 0x474d;
    struct Peer
    {
        std::string wire;
        Records got;
    };
    static void Wire(void* param, const void* data, unsigned bytes)
    {
        static_cast<Peer*>(param)->wire.append(static_cast<const char*>(data), bytes);
    }
    // The records here are at most 18 words (a name and a byte).
    static int Capture(const void* record, void* param)
    {
        uint32_t words[18];
        std::memcpy(words, record, sizeof(words));
        static_cast<Peer*>(param)->got.emplace_back(words, words + 18);
        return 1;
    }
    static inline const int s_server = 0;
    static inline MsgConn* s_client = nullptr;

    Peer m_clientPeer, m_serverPeer;
    MsgConn* m_client = nullptr;
    MsgConn* m_server = nullptr;
};
