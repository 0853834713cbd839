// A game channel in memory for the game view's tests: the character, item,
// guild and party clients' requests go over it, ciphered, to a server end
// that keeps each record it receives, whole.
#pragma once

#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/guild/guildcli.h"
#include "game/item/itemclimsg.h"
#include "game/party/partycli.h"
#include "net/msg/msgconn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class GmChanTest
{
  public:
    // A request as the server reads it, field by field in the order of its
    // definition: a number field is one word; a fixed byte field one word a
    // byte; a variable array its count, then one word an element; a text its
    // characters, then 0; a struct array its count, then each element's
    // fields.
    typedef std::vector<uint32_t> Record;
    typedef std::vector<Record> Records;

    // The parts of an expected record (Rec).
    struct List // a variable array: its count, then its elements
    {
        std::vector<uint32_t> items;
        List(std::initializer_list<uint32_t> i) : items(i) {}
        List(std::vector<uint32_t> i) : items(std::move(i)) {}
    };
    // An expected record, e.g. Rec(0x48, kind, gold, List{52}, 0, List{})
    // or Rec(0x34, 100, u"Iron Guard", u"IG"); a std::vector<uint32_t> part
    // adds its words as they stand (a fixed byte field).
    template <typename... Parts>
    static Record Rec(const Parts&... parts)
    {
        Record r;
        (Append(&r, parts), ...);
        return r;
    }

    void Open()
    {
        MsgChannelRegister(KEY, nullptr, CHAR_SEND_ROWS, CHAR_SEND_ROW_COUNT, CHAR_RECV_ROWS,
                           CHAR_RECV_ROW_COUNT);
        MsgChannelRegister(KEY, nullptr, ITEM_SEND_ROWS, ITEM_SEND_ROW_COUNT, ITEM_RECV_ROWS,
                           ITEM_RECV_ROW_COUNT);
        MsgChannelRegister(KEY, nullptr, GUILD_SEND_ROWS, GUILD_SEND_ROW_COUNT, GUILD_RECV_ROWS,
                           GUILD_RECV_ROW_COUNT);
        MsgChannelRegister(KEY, nullptr, PARTY_SEND_ROWS, PARTY_SEND_ROW_COUNT, PARTY_RECV_ROWS,
                           PARTY_RECV_ROW_COUNT);
        CharCliRegisterTablesPeer(KEY, &s_server, Capture);
        ItemCliRegisterTablesPeer(KEY, &s_server, Capture);
        GuildCliRegisterTablesPeer(KEY, &s_server, Capture);
        CharMsgModulesRegisterPeer(KEY, &s_server, Capture);
        const uint8_t key[MSG_CONN_KEY_BYTES] = {5, 9};
        m_client = MsgConnCreateKeyed(Wire, &m_clientPeer, KEY, nullptr, key);
        m_server = MsgConnCreateKeyed(Wire, &m_serverPeer, KEY, &s_server, key);
        ASSERT_TRUE(m_client && m_server);
        s_client = m_client;
        s_channel = MsgChannelAcquire(KEY, &s_server, nullptr);
        CharMsgSetConnectionProc([] { return s_client; });
        ItemCliSetConnectionProc([] { return s_client; });
        GuildCliSetConnectionProc([] { return s_client; });
        // The party client sends on the game connection; its observer
        // forwards the records here.
        PartyCliSetSendObserver(
            [](const void* record, unsigned bytes) { MsgConnSend(s_client, bytes, record); });
    }

    void Close()
    {
        CharMsgSetConnectionProc(nullptr);
        ItemCliSetConnectionProc(nullptr);
        GuildCliSetConnectionProc(nullptr);
        PartyCliSetSendObserver(nullptr);
        if (s_channel)
            MsgChannelRelease(s_channel);
        s_channel = nullptr;
        if (m_client)
            MsgConnDestroy(m_client, 0, 0);
        if (m_server)
            MsgConnDestroy(m_server, 0, 0);
        m_client = m_server = nullptr;
        s_client = nullptr;
        MsgChannelUnregister(KEY, nullptr);
        MsgChannelUnregister(KEY, &s_server);
    }

    // The requests sent since the last call, whole.
    Records Sent()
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
        return got;
    }

    // The characters of the text that starts at word `at` of a record, up to
    // its 0.
    static std::u16string Text(const Record& record, size_t at)
    {
        std::u16string text;
        for (; at < record.size() && record[at]; ++at)
            text.push_back(char16_t(record[at]));
        return text;
    }

  private:
    static constexpr uint32_t KEY = 0x474d;
    struct Peer
    {
        std::string wire;
        Records got;
    };
    template <typename T>
        requires std::is_integral_v<T> || std::is_enum_v<T>
    static void Append(Record* r, T word)
    {
        r->push_back(uint32_t(word));
    }
    static void Append(Record* r, std::u16string_view text)
    {
        r->insert(r->end(), text.begin(), text.end());
        r->push_back(0);
    }
    static void Append(Record* r, const char16_t* text) { Append(r, std::u16string_view(text)); }
    static void Append(Record* r, const std::vector<uint32_t>& words) // as they stand
    {
        r->insert(r->end(), words.begin(), words.end());
    }
    static void Append(Record* r, const List& list)
    {
        r->push_back(uint32_t(list.items.size()));
        r->insert(r->end(), list.items.begin(), list.items.end());
    }

    static void Wire(void* param, const void* data, unsigned bytes)
    {
        static_cast<Peer*>(param)->wire.append(static_cast<const char*>(data), bytes);
    }
    static uint32_t Load(const uint8_t* p, unsigned bytes)
    {
        uint32_t v = 0;
        std::memcpy(&v, p, bytes < 4 ? bytes : 4);
        return v;
    }
    // Reads the fields cmds[first, last) of a record at p into words; returns
    // the record bytes they take.
    static unsigned Flatten(const uint32_t* cmds, unsigned first, unsigned last, const uint8_t* p,
                            Record* out)
    {
        const uint8_t* const start = p;
        for (unsigned i = first; i < last; ++i) {
            const uint32_t cmd = cmds[i];
            const unsigned count = MSG_FIELD_COUNT_GET(cmd);
            switch (MSG_FIELD_TYPE_GET(cmd)) {
                case MSG_FIELD_DWORD:
                case MSG_FIELD_DWORD1:
                case MSG_FIELD_INT:
                case MSG_FIELD_INT_B:
                    out->push_back(Load(p, 4));
                    p += 4;
                    break;
                case MSG_FIELD_DWORD2:
                case MSG_FIELD_DWORD3: {
                    const unsigned words = MSG_FIELD_TYPE_GET(cmd);
                    for (unsigned w = 0; w < words; ++w, p += 4)
                        out->push_back(Load(p, 4));
                    break;
                }
                case MSG_FIELD_BYTES:
                case MSG_FIELD_BYTES_B:
                    for (unsigned b = 0; b < count; ++b)
                        out->push_back(*p++);
                    break;
                case MSG_FIELD_VAR_COUNT: {
                    // The count, then the next field's area of `count` elements.
                    const uint32_t elements = Load(p, 4);
                    p += 4;
                    const unsigned size = 1u << MSG_FIELD_INDEX_GET(cmd);
                    out->push_back(elements);
                    for (uint32_t e = 0; e < elements && e < count; ++e)
                        for (unsigned b = 0; b < size; b += 4)
                            out->push_back(Load(p + e * size + b, size - b));
                    p += count * size;
                    ++i; // the area
                    break;
                }
                case MSG_FIELD_STRING: {
                    std::u16string text;
                    for (unsigned c = 0; c < count; ++c) {
                        const char16_t ch = char16_t(Load(p + 2 * c, 2));
                        if (!ch)
                            break;
                        text.push_back(ch);
                    }
                    Append(out, text);
                    p += 2 * count;
                    break;
                }
                case MSG_FIELD_STRUCT: {
                    const uint32_t elements = Load(p, 4);
                    p += 4;
                    out->push_back(elements);
                    for (uint32_t e = 0; e < elements; ++e) {
                        Record element;
                        p += Flatten(cmds, i + 1, last, p, &element);
                        out->insert(out->end(), element.begin(), element.end());
                    }
                    return unsigned(p - start); // the struct's fields end the record
                }
                default:
                    ADD_FAILURE() << "field type " << MSG_FIELD_TYPE_GET(cmd);
                    return unsigned(p - start);
            }
        }
        return unsigned(p - start);
    }
    static int Capture(const void* data, void* param)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        const uint32_t id = Load(p, 4);
        const MsgRecvRow* row = MsgChannelGetRecvDef(s_channel, id);
        EXPECT_TRUE(row) << "message " << id;
        if (!row)
            return 1;
        Record record{id};
        Flatten(row->cmds, 1, row->count, p + 4, &record);
        static_cast<Peer*>(param)->got.push_back(std::move(record));
        return 1;
    }
    static inline const int s_server = 0;
    static inline MsgConn* s_client = nullptr;
    static inline CMsgChannel* s_channel = nullptr;

    Peer m_clientPeer, m_serverPeer;
    MsgConn* m_client = nullptr;
    MsgConn* m_server = nullptr;
};
