// The test realm's log-in server: accepts log-in connections on a loopback
// address, reads the 16-byte connect data, runs the server's side of the
// handshake and answers the log-in channel from the shared accounts: the
// session start, portal log-in completions, account creation, password
// changes with their proofs, the character list and requests, preference
// uploads, the store (payment blocks decrypted with the realm's key), play
// requests with the game server's address and district population queries
// with fixed counts; it pushes scripted notices (whispers, server notices,
// friend updates, statuses and locations, stored messages) after a log-in
// or whenever a test asks. Scripted faults close a
// connection after a given request or send a large store catalogue or
// cached server data. It runs in-process on its own threads (tests) or in
// the realm's tools.
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmnet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the log-in server answers every district population query with,
// whatever the map and territory: a player count for each language
// district 0 to 10.
const unsigned REALM_DISTRICT_LANGUAGES = 11;
extern const uint8_t REALM_DISTRICT_COUNTS[REALM_DISTRICT_LANGUAGES];

// Server data as message 23 carries it: the size, the CRC-32 and the
// compressed bytes.
std::string RealmServerDataPack(const std::string& data);
// The demo's message-of-the-day file (stored by the client as archive file
// 10): announcements for everybody, for English text in Europe, and a
// chat-filter section that is no announcement.
std::string RealmDemoMotd();

// A notice the log-in server pushes, a message that answers no request:
// friend updates (10), friend statuses (11), whispers (12), server notices
// (13; notice 123 asks the client to log in again), stored messages (18),
// the end of the stored messages (19) and friend locations (32). A friend's
// user id is made from its name.
struct RealmAuthNotice
{
    unsigned id = 0;
    uint32_t values[2] = {};
    std::u16string texts[2];
};
RealmAuthNotice RealmNoticeFriend(uint32_t type, const std::u16string& name);
RealmAuthNotice RealmNoticeFriendStatus(uint32_t status, const std::u16string& friendName,
                                        const std::u16string& characterName);
RealmAuthNotice RealmNoticeFriendLocation(uint32_t mapId, const std::u16string& name);
RealmAuthNotice RealmNoticeWhisper(const std::u16string& sender, const std::u16string& text);
RealmAuthNotice RealmNoticeServer(uint32_t code, uint32_t number, const std::u16string& text1,
                                  const std::u16string& text2 = u"");
RealmAuthNotice RealmNoticeStoredMessage(const std::u16string& from, const std::u16string& text);
RealmAuthNotice RealmNoticeStoredEnd(uint32_t error = 0);
// Notices from a text, one a line ("#" starts a comment; names are single
// words, a text runs to the line's end):
//   friend TYPE NAME               a friend update
//   status STATUS FRIEND CHARACTER a friend's status and character
//   location MAP NAME              a friend's location
//   whisper SENDER TEXT            a whisper
//   server CODE NUMBER TEXT        a server notice
// False with "line N: what is wrong" in *error.
bool RealmAuthParseNotices(const std::string& text, std::vector<RealmAuthNotice>* notices,
                           std::string* error);

// The offer flags answered to an offers request (message 53).
const uint32_t REALM_OFFER_FLAGS = 0x3;

class CRealmCreations;

// A priced catalogue row: the product and its price and two phone prices,
// one per currency.
struct RealmStoreRow
{
    uint32_t product;
    float price[4];
    float phone1[4];
    float phone2[4];
};
// The rows of the test realm's store: products 40 (row 63), 58 (row 84),
// 21 (row 17) and 28 (row 53, a skill pack), at the sale prices 4.99 and
// 7.49 in currencies 0 and 1, with phone tables for the first two.
std::vector<RealmStoreRow> RealmStoreRows();

struct RealmAuthOptions
{
    uint32_t ip = 0x7F000001; // host order
    unsigned port = 0;        // 0: a free port
    ExeAddr gameAddress = {}; // answered to play requests
    uint32_t challenge = 0x5eed1234;
    uint32_t sessionValue = 77; // the client territory when 0 to 6
    unsigned closeAfter = ~0u;    // closes the first connection on this request
    unsigned catalogueRows = 3;   // rows of a store session
    // The store: the answer to the store open (0 a store account, 176 none,
    // 11 refused, others errors); when storeRows is not empty, the catalogue
    // sends these priced rows (instead of catalogueRows unpriced ones) with
    // the currency and discount below.
    uint32_t storeOpenResult = 0;
    // Answered, in order, to the first store opens (request 29) before
    // storeOpenResult: a failed open and its retry.
    std::vector<uint32_t> storeOpenFirst;
    std::vector<RealmStoreRow> storeRows;
    uint32_t storeCurrency = 1;
    uint32_t storeDiscount = 2;
    std::string serverData;       // message 23 chunks after the client's checksum
    bool unevenPriceList = false; // price lists with more types than values
    // Price queries: the first ones are answered with these results (34
    // asks the client to ask again later; 0 answers normally), the rest
    // normally; a non-empty list of payment options ({card type, value},
    // value -1 for "not preselected") replaces the per-product options.
    std::vector<uint32_t> priceFirst;
    std::vector<std::pair<uint32_t, uint32_t>> paymentOptions;
    // The result of a store log-in with an unknown name or password (11:
    // refused).
    uint32_t storeLoginRefused = 2;
    // The country code of the phone payment information ("GB" or "DE").
    std::u16string phoneCountry = u"GB";
    std::vector<RealmAuthNotice> notices; // pushed after every log-in, in order
    // Character creation (realmcreate.h): a travel home from a client in no
    // world is answered with one of its tickets.
    CRealmCreations* creations = nullptr;
};

class CRealmAuthServer : public CRealmServer
{
  public:
    struct Message
    {
        unsigned session;
        unsigned id;
        std::string record;
    };

    CRealmAuthServer(const RealmAuthOptions& options, CRealmAccounts* accounts);
    ~CRealmAuthServer();
    bool Start();
    void Stop();

    // The game server named to play requests from now on.
    void SetGameAddress(const ExeAddr& address);
    // Pushes a notice to every logged-in client now.
    void Push(const RealmAuthNotice& notice);
    std::vector<Message> Messages();
    bool WaitFor(unsigned id, unsigned count, unsigned ms);
    std::string ConnectData();

    // Used by the session threads.
    void OnMessage(unsigned session, unsigned id, const void* record, unsigned bytes);

  private:
    void ServeSession(int fd, unsigned number) override;

    RealmAuthOptions m_options;
    CRealmAccounts* m_accounts;
    std::atomic<bool> m_closedOnce{false};
    std::atomic<unsigned> m_storeOpens{0};
    std::atomic<unsigned> m_priceQueries{0};
    std::vector<Message> m_messages;
    std::string m_connectData;
    std::vector<RealmAuthNotice> m_pushed;
};
