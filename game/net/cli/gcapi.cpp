/*
 * Turns the client's log-in, character, travel, friend and store calls into transactions with the
 * log-in and game servers, and posts their outcomes as notifications. A call typically creates a
 * transaction object, fills it and runs GcTransactionReap; the object's Send builds the message,
 * Receive collects replies and PostResult updates the session and posts. Log-in first runs through
 * the portal, whose notifications lead to a token and then to CLoginTrans. The file-wide session
 * variables are shared by the transactions, the getters and GcApiOnNotice. GcApiInit must come
 * before the requests, and GcApiClose takes everything down in a fixed order.
 */
#include "game/net/cli/gcapi.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/event.h"
#include "game/net/cli/gcauth.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcportal.h"
#include "game/net/cli/gcsrv.h"
#include "game/net/cli/gctrans.h"
#include "net/msg/msgconn.h"
#include "net/services/vrlencrypt/vrlencrypt.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Used when GcApiInit is given port 0, and handed to the address parser in GcApiSetAuthHost as the
// default.
const unsigned DEFAULT_PORT = 6112;

// Session state.
char16_t s_accountName[GC_ACCOUNT_CHARS];
// Filled only while GcApiLogin hands the password to the portal, and wiped before that call
// returns; GcApiClose wipes it once more.
char16_t s_password[GC_PASSWORD_CHARS];
// The current character. An empty name means that SessionActive reports no session, so code that
// clears it also ends the session in that sense.
char16_t s_charName[GC_CHAR_NAME_CHARS];
// The character asked for at log-in. It is kept apart from s_charName because CLoginTrans::Send
// resets the session, which empties s_charName, before it sends this name.
char16_t s_loginCharName[GC_CHAR_NAME_CHARS];
uint8_t s_charId[16];
bool s_noCharGiven;
unsigned s_accountTerritory;
// The territory in use, as the server or a caller gave it; GcApiTravel takes it when asked for
// territory -3. s_accountTerritory holds the log-in's value limited to 0..6 instead.
unsigned s_territory;
uint32_t s_region;
uint32_t s_accountKind;
uint32_t s_paidRenames;
uint8_t s_accountWords[2][8];
uint8_t s_gameEntry[16];
// Packed pairs: the key in the low 16 bits and its value in the high 16. They must stay sorted by
// key, because GcApiGetAccountValue does a binary search.
TArray<uint32_t> s_accountValues;
// Filled by log-in and by character creation. SessionReset leaves the list alone; GcApiLogout and
// GcApiClose clear it.
TArray<GcCharacter> s_characters;
uint8_t s_prefs[GC_ACCOUNT_PREFS_BYTES];
unsigned s_prefsBytes;
// NET_PENDING until the server has sent the preferences, then 0; after an upload it holds that
// upload's result. GcApiUploadAccountPrefs and the preference getters decide by it.
int s_prefsState = NET_PENDING;
bool s_started;
float s_serverCpu;
uint32_t s_serverTicks;
char16_t s_portalAddress[64];
TArray<GcFriend> s_friends;
bool s_fqdn = true;

// Forgets the friends, the current character, the account values and the state of the preferences.
// The game-entry key, the account words and the character list are not touched here, so a caller
// that ends the log-in as a whole must clear those itself, as GcApiLogout does.
void SessionReset()
{
    s_friends.Clear();
    s_charName[0] = 0;
    std::memset(s_charId, 0, sizeof(s_charId));
    s_accountValues.Clear();
    s_prefsState = NET_PENDING;
}

// Given to the transaction code by GcApiInit as its session test. Both a current character and the
// log-in flag are needed, so the answer is 0 while a play request runs, since CPlayTrans::Send
// empties the name.
uint32_t SessionActive()
{
    return s_charName[0] && GcAuthIsFlag4() ? 1 : 0;
}

void SortValues()
{
    GcAccountValuesSort(s_accountValues.Ptr(), s_accountValues.Count());
}

// Replaces the account values with the 4-byte words of a reply and sorts them for the lookup.
// Trailing bytes that do not fill a word are ignored: 10 bytes give two values.
void SetValues(const uint8_t* data, unsigned bytes)
{
    s_accountValues.Clear();
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        // Copied bytewise because the field's data need not be aligned for a 32-bit read.
        uint32_t v;
        std::memcpy(&v, data + i, 4);
        s_accountValues.Push(v);
    }
    SortValues();
}

// Returns a pointer into s_characters, or null when no entry has the name. Do not keep the pointer
// across a change of the list.
GcCharacter* FindCharacter(const char16_t* name)
{
    for (unsigned i = 0; i < s_characters.Count(); ++i)
        if (!StrCmp(s_characters[i].name, name, GC_CHAR_NAME_CHARS))
            return &s_characters[i];
    return nullptr;
}

// The transaction classes have a Send method of their own that hides this name, so they call this
// one as ::Send.
void Send(const uintptr_t* args, unsigned count)
{
    GcAuthSendArgs(args, count);
}

// A friend entry of message 16 or 18 {value, packed day and minute, id, two
// names, text}: added, or replacing the entry of the same id.
const GcFriend* AddFriend(const void* record)
{
    // Field 2 is the friend's id, the key of the list. Field 0 is already data in these messages,
    // unlike the transaction replies, which keep their serial there.
    const uint8_t* id = GcAuthRecordField(false, record, 2);
    GcFriend* entry = nullptr;
    for (unsigned i = 0; i < s_friends.Count() && !entry; ++i)
        if (!std::memcmp(s_friends[i].id, id, 16))
            entry = &s_friends[i];
    if (!entry)
        entry = s_friends.New();
    // A replaced entry is emptied first, so the new record decides its whole content and nothing
    // of the old texts is left behind the new ones.
    std::memset(entry, 0, sizeof(*entry));
    std::memcpy(entry->id, id, 16);
    entry->value = GcAuthRecordWord(false, record, 0);
    entry->time = TimeFromDayMinute(GcAuthRecordWord(false, record, 1));
    StrCopy(entry->name, reinterpret_cast<const char16_t*>(GcAuthRecordField(false, record, 3)),
            GC_CHAR_NAME_CHARS);
    StrCopy(entry->otherName,
            reinterpret_cast<const char16_t*>(GcAuthRecordField(false, record, 4)),
            GC_CHAR_NAME_CHARS);
    StrCopy(entry->text, reinterpret_cast<const char16_t*>(GcAuthRecordField(false, record, 5)),
            GC_FRIEND_TEXT_CHARS);
    return entry;
}

// Notification 46: two values and two texts of 512 characters each.
void PostTexts(uint32_t value1, uint32_t value2, const char16_t* text1, const char16_t* text2)
{
    struct
    {
        uint32_t values[2];
        char16_t texts[2][512];
    } notice = {};
    notice.values[0] = value1;
    notice.values[1] = value2;
    StrCopy(notice.texts[0], text1, 512);
    StrCopy(notice.texts[1], text2, 512);
    // Two 4-byte values and two texts of 512 two-byte characters: 8 + 2048 = 2056 bytes. The whole
    // struct is posted, so padding or a changed text size would alter the notification.
    static_assert(sizeof(notice) == 2056);
    GcNotifyPost(46, &notice, sizeof(notice));
}

// The log-in completion: the portal's user id and game token for the
// log-in character.
class CLoginTrans : public CGcTransaction
{
  public:
    // The id and the token are copied because the message is built later, in Send, when the
    // buffers of the portal's notification handler may be gone.
    CLoginTrans(const uint8_t userId[16], const uint8_t token[16])
        : CGcTransaction(0x80000001, GC_TRANS_PROTOCOL_AUTH)
    {
        std::memcpy(m_userId, userId, 16);
        std::memcpy(m_token, token, 16);
        std::memset(&m_result, 0, sizeof(m_result));
    }
    ~CLoginTrans() override
    {
        MemWipe(m_token, sizeof(m_token));
        MemWipe(m_result.gameEntry, sizeof(m_result.gameEntry));
    }
    bool Connect() override
    {
        GcAuthSetTarget(GC_AUTH_TARGET_SERVER);
        return true;
    }
    void Send() override
    {
        // The old session goes before the new log-in is sent, so a failed log-in leaves no current
        // character. It also sets the preferences back to pending until the server sends them
        // again.
        SessionReset();
        m_code |= GC_TRANS_SESSION_CHANGED;
        StrCopy(m_result.accountName, s_accountName, GC_ACCOUNT_CHARS);
        StrCopy(m_result.characterName, s_loginCharName, GC_CHAR_NAME_CHARS);
        const uintptr_t args[] = {GC_AUTH_SEND_PORTAL_LOGIN, m_serial, uintptr_t(m_userId),
                                  uintptr_t(m_token), uintptr_t(s_loginCharName)};
        ::Send(args, arrsize(args));
    }
    bool Receive(unsigned id, const void* record) override
    {
        // One log-in brings several messages. The log-in reply is held in m_result until
        // PostResult knows the outcome, while the region, the preferences and the characters go
        // straight into the session state. GC_AUTH_RECV_LOGIN_VALUES ends the transaction.
        switch (id) {
            case GC_AUTH_RECV_LOGIN_REPLY: {
                m_result.territory = GcAuthRecordWord(false, record, 1);
                m_result.value2 = GcAuthRecordWord(false, record, 2);
                std::memcpy(m_result.accountWords[0], GcAuthRecordField(false, record, 3), 8);
                std::memcpy(m_result.accountWords[1], GcAuthRecordField(false, record, 4), 8);
                std::memcpy(m_result.gameEntry, GcAuthRecordField(false, record, 5), 16);
                std::memcpy(m_result.characterId, GcAuthRecordField(false, record, 6), 16);
                m_result.accountKind = GcAuthRecordWord(false, record, 7);
                unsigned bytes = 0;
                const uint8_t* pairs = GcAuthRecordField(false, record, 9, &bytes);
                // The values stay raw bytes here; PostResult unpacks them with SetValues after a
                // successful log-in.
                m_values.Assign(pairs, bytes);
                m_result.byteValue = GcAuthRecordWord(false, record, 10);
                m_result.paidRenames = GcAuthRecordWord(false, record, 11);
                GcAuthSetLoggedIn();
                return true;
            }
            case 20:
                s_region = GcAuthRecordWord(false, record, 1);
                m_result.region = s_region;
                GcNotifyPost(GC_NOTIFY_REGION, &s_region, sizeof(s_region));
                return true;
            case GC_AUTH_RECV_ACCOUNT_PREFS: {
                unsigned bytes = 0;
                const uint8_t* data = GcAuthRecordField(false, record, 2, &bytes);
                // A longer block is cut to the size of s_prefs, and s_prefsBytes records what was
                // really kept.
                s_prefsBytes = std::min(bytes, GC_ACCOUNT_PREFS_BYTES);
                std::memcpy(s_prefs, data, s_prefsBytes);
                s_prefsState = 0;
                return true;
            }
            case GC_AUTH_RECV_CHARACTER: {
                const char16_t* name =
                    reinterpret_cast<const char16_t*>(GcAuthRecordField(false, record, 3));
                char16_t copy[GC_CHAR_NAME_CHARS];
                std::memcpy(copy, name, sizeof(copy));
                // The whole field is copied and the last character forced to zero, so the search
                // below has a terminated name even if the server filled the field.
                copy[GC_CHAR_NAME_CHARS - 1] = 0;
                // A character already listed is refreshed in place. This matters because the list
                // is not cleared at log-in, so a second log-in would otherwise double the entries.
                GcCharacter* entry = FindCharacter(copy);
                if (!entry) {
                    entry = s_characters.New();
                    std::memset(entry, 0, sizeof(*entry));
                    StrCopy(entry->name, copy, GC_CHAR_NAME_CHARS);
                }
                // Takes back the 3600 that a deletion puts here: a character the server lists
                // again counts as present.
                entry->first = 0;
                std::memcpy(entry->id, GcAuthRecordField(false, record, 1), 16);
                entry->value = GcAuthRecordWord(false, record, 2);
                unsigned bytes = 0;
                const uint8_t* summary = GcAuthRecordField(false, record, 5, &bytes);
                entry->summaryBytes = std::min(bytes, GC_CHAR_SUMMARY_BYTES);
                std::memcpy(entry->summary, summary, entry->summaryBytes);
                return true;
            }
            case GC_AUTH_RECV_LOGIN_VALUES:
                m_result.values[0] = GcAuthRecordWord(false, record, 1);
                m_result.values[1] = GcAuthRecordWord(false, record, 2);
                // The server's verdict: 0 lets PostResult take over the reply as the new session,
                // other values leave the session as Send reset it. Setting the state to done is
                // what ends the transaction.
                m_error = GcAuthRecordWord(false, record, 3);
                m_state = GC_TRANS_DONE;
                return true;
            case GC_AUTH_RECV_LOGIN_EXTRA:
                m_result.extraFlag = 1;
                std::memcpy(m_result.extra, GcAuthRecordField(false, record, 1), 12);
                return true;
            default:
                return true;
        }
    }
    void PostResult() override
    {
        m_result.error = m_error;
        if (!m_error) {
            // Territories from 7 up are replaced by 0 for the account, while s_territory keeps the
            // number as sent: a reply of 9 gives 0 and 9.
            s_accountTerritory = m_result.territory < 7 ? m_result.territory : 0;
            s_territory = m_result.territory;
            std::memcpy(s_gameEntry, m_result.gameEntry, 16);
            std::memcpy(s_charId, m_result.characterId, 16);
            std::memcpy(s_accountWords, m_result.accountWords, sizeof(s_accountWords));
            s_accountKind = m_result.accountKind;
            s_paidRenames = m_result.paidRenames;
            SetValues(m_values.Ptr(), m_values.Count());
            StrCopy(s_charName, s_loginCharName, GC_CHAR_NAME_CHARS);
            // When no character was asked for, the first one of the list becomes the current one;
            // with an empty list the name stays empty and SessionActive answers 0.
            if (!s_charName[0] && s_characters.Count())
                StrCopy(s_charName, s_characters[0].name, GC_CHAR_NAME_CHARS);
            // The status is sent from here just for a log-in without a named character, as noted
            // by GcApiLogin.
            if (s_noCharGiven) {
                const uintptr_t args[] = {GC_AUTH_SEND_ONLINE_STATUS, 1};
                ::Send(args, arrsize(args));
            }
        } else if (m_error == GC_TRANS_ERROR_CANCELLED) {
            // A cancelled log-in may still have replies on the way, so its connection is closed
            // rather than kept for the next request.
            GcConnCloseKind(GC_CONN_KIND_AUTH);
        }
        // Taken from the session and not from this reply, so a log-in that brought no message 20
        // reports the last region known.
        m_result.region = s_region;
        // The game-entry key stays in s_gameEntry alone: the posted result
        // (which a recording keeps) holds zeros in its place, as a replay's
        // decoded stream does.
        MemWipe(m_result.gameEntry, sizeof(m_result.gameEntry));
        GcNotifyPost(GC_NOTIFY_LOGIN, &m_result, sizeof(m_result));
    }

  private:
    uint8_t m_userId[16];
    uint8_t m_token[16];
    TArray<uint8_t> m_values;
    GcLoginResult m_result;
};

// Account creation: the e-mail and the password's digest.
class CAccountCreateTrans : public CGcTransaction
{
  public:
    CAccountCreateTrans(const char16_t* email, const char16_t* password)
        : CGcTransaction(0x80000000, GC_TRANS_PROTOCOL_AUTH)
    {
        // The address is lower-cased before it goes into the digest, so the text sent and the text
        // hashed are the same spelling. The password itself is not kept in the transaction.
        StrCopyLower(m_email, email, GC_ACCOUNT_CHARS);
        PasswordHashCompute(m_email, password, m_digest);
    }
    ~CAccountCreateTrans() override { MemWipe(m_digest, sizeof(m_digest)); }
    bool Connect() override
    {
        GcAuthSetTarget(GC_AUTH_TARGET_SERVER);
        return true;
    }
    void Send() override
    {
        // Creating an account drops the current session as a log-in does, so the character and the
        // friends of the old one are gone before the request is sent.
        SessionReset();
        m_code |= GC_TRANS_SESSION_CHANGED;
        const uintptr_t args[] = {GC_AUTH_SEND_ACCOUNT_CREATE, m_serial, uintptr_t(m_email),
                                  uintptr_t(m_digest)};
        ::Send(args, arrsize(args));
    }
    bool Receive(unsigned id, const void* record) override
    {
        if (id == GC_AUTH_RECV_LOGIN_REPLY) {
            std::memcpy(m_words[0], GcAuthRecordField(false, record, 3), 8);
            std::memcpy(m_words[1], GcAuthRecordField(false, record, 4), 8);
            GcAuthSetLoggedIn();
        }
        return true;
    }
    void PostResult() override
    {
        if (m_error == GC_TRANS_ERROR_CANCELLED)
            GcConnCloseKind(GC_CONN_KIND_AUTH);
        uint8_t result[184] = {};
        // The payload is the error, the lower-case e-mail and the two 8-byte words, in that order;
        // the bytes after them stay zero.
        std::memcpy(result, &m_error, 4);
        std::memcpy(result + 4, m_email, sizeof(m_email));
        std::memcpy(result + 4 + sizeof(m_email), m_words, sizeof(m_words));
        GcNotifyPost(GC_NOTIFY_ACCOUNT_CREATED, result, sizeof(result));
    }

  private:
    char16_t m_email[GC_ACCOUNT_CHARS];
    uint8_t m_digest[20];
    uint8_t m_words[2][8] = {};
};

// Password change: a fresh salt, the proof of the current digest over the
// connection's challenge, and the digest of the new password.
class CPasswordTrans : public CGcTransaction
{
  public:
    // Both digests are made here, so the clear passwords are not held while the transaction waits.
    // The account name is part of the digest, so s_accountName must already be the logged-in
    // account.
    CPasswordTrans(const char16_t* oldPassword, const char16_t* newPassword)
        : CGcTransaction(0x80000005, GC_TRANS_PROTOCOL_AUTH)
    {
        PasswordHashCompute(s_accountName, oldPassword, m_oldDigest);
        PasswordHashCompute(s_accountName, newPassword, m_newDigest);
    }
    ~CPasswordTrans() override
    {
        MemWipe(m_oldDigest, sizeof(m_oldDigest));
        MemWipe(m_newDigest, sizeof(m_newDigest));
    }
    void Send() override
    {
        uint32_t salt = 0;
        RandPoolFill(sizeof(salt), &salt);
        uint8_t proof[20];
        // The proof is made at sending time because it covers the challenge of the connection then
        // in use. The salt goes along in the message, since the proof depends on it too.
        PasswordProofCompute(salt, GcAuthGetChallenge(), m_oldDigest, proof);
        const uintptr_t args[] = {GC_AUTH_SEND_PASSWORD_CHANGE, m_serial, salt, uintptr_t(proof),
                                  uintptr_t(m_newDigest)};
        ::Send(args, arrsize(args));
    }
    void PostResult() override
    {
        uint8_t result[132] = {};
        std::memcpy(result, &m_error, 4);
        GcNotifyPost(GC_NOTIFY_PASSWORD_CHANGED, result, sizeof(result));
    }

  private:
    uint8_t m_oldDigest[20];
    uint8_t m_newDigest[20];
};

// Character requests that carry names: creation, deletion, renames.
class CCharacterTrans : public CGcTransaction
{
  public:
    // One class serves four requests: the message number selects the fields to send and the change
    // to the character list, and the notification number selects who hears of it. A null name
    // becomes an empty text, which for newName means that this is no rename.
    CCharacterTrans(uint32_t code, unsigned message, uint32_t notify, const char16_t* name,
                    const char16_t* newName)
        : CGcTransaction(code, GC_TRANS_PROTOCOL_AUTH), m_message(message), m_notify(notify)
    {
        std::memset(&m_result, 0, sizeof(m_result));
        StrCopy(m_result.name, name ? name : u"", GC_CHAR_NAME_CHARS);
        StrCopy(m_result.newName, newName ? newName : u"", GC_CHAR_NAME_CHARS);
    }
    void Send() override
    {
        // Deleting the current character ends its session before the request goes out, so no other
        // code goes on using a name and id that are about to disappear.
        if (m_message == GC_AUTH_SEND_CHAR_DELETE && !StrCmp(m_result.name, s_charName)) {
            s_charName[0] = 0;
            std::memset(s_charId, 0, sizeof(s_charId));
            m_code |= GC_TRANS_SESSION_CHANGED;
        }
        // The field lists differ by message: creation sends the name and the summary with its
        // length, deletion the name alone, and both kinds of rename the old and the new name.
        if (m_message == GC_AUTH_SEND_CHAR_CREATE) {
            const uintptr_t args[] = {m_message, m_serial, uintptr_t(m_result.name), m_summaryBytes,
                                      uintptr_t(m_summary)};
            ::Send(args, arrsize(args));
        } else if (m_message == GC_AUTH_SEND_CHAR_DELETE) {
            const uintptr_t args[] = {m_message, m_serial, uintptr_t(m_result.name)};
            ::Send(args, arrsize(args));
        } else {
            const uintptr_t args[] = {m_message, m_serial, uintptr_t(m_result.name),
                                      uintptr_t(m_result.newName)};
            ::Send(args, arrsize(args));
        }
    }
    bool Receive(unsigned id, const void* record) override
    {
        if (id == GC_AUTH_RECV_CHARACTER && m_message == GC_AUTH_SEND_CHAR_CREATE)
            std::memcpy(m_result.id, GcAuthRecordField(false, record, 1), 16);
        return true;
    }
    void PostResult() override
    {
        m_result.error = m_error;
        if (!m_error) {
            GcCharacter* entry = FindCharacter(m_result.name);
            // A deleted character stays in the list with first set to 3600 rather than being
            // removed, so the indexes of the others do not move.
            if (m_message == GC_AUTH_SEND_CHAR_DELETE && entry)
                entry->first = 3600;
            else if (m_message == GC_AUTH_SEND_CHAR_CREATE && !entry) {
                // Creation adds an entry from the request's own name and summary and the id that
                // Receive stored. If the name is already listed, the entry is left as it is.
                entry = s_characters.New();
                std::memset(entry, 0, sizeof(*entry));
                StrCopy(entry->name, m_result.name, GC_CHAR_NAME_CHARS);
                std::memcpy(entry->id, m_result.id, 16);
                entry->summaryBytes = m_summaryBytes;
                std::memcpy(entry->summary, m_summary, m_summaryBytes);
            } else if (entry && m_result.newName[0]) {
                // A rename changes the list entry, and the current character too when it is the
                // one renamed; otherwise s_charName would name a character that FindCharacter no
                // longer finds.
                StrCopy(entry->name, m_result.newName, GC_CHAR_NAME_CHARS);
                if (!StrCmp(s_charName, m_result.name))
                    StrCopy(s_charName, m_result.newName, GC_CHAR_NAME_CHARS);
            }
        }
        GcNotifyPost(m_notify, &m_result, sizeof(m_result));
    }

    // Filled by GcApiCharacterCreate after construction and before the reap; the other character
    // requests leave the summary empty.
    uint8_t m_summary[GC_CHAR_SUMMARY_BYTES] = {};
    unsigned m_summaryBytes = 0;

  private:
    unsigned m_message;
    uint32_t m_notify;
    GcCharacterResult m_result;
};

// Character play: the log-in server answers with the game server's address.
class CPlayTrans : public CGcTransaction
{
  public:
    explicit CPlayTrans(const char16_t* name) : CGcTransaction(0x80000011, GC_TRANS_PROTOCOL_AUTH)
    {
        std::memset(&m_result, 0, sizeof(m_result));
        StrCopy(m_result.name, name, GC_CHAR_NAME_CHARS);
    }
    void Send() override
    {
        // The current character is cleared until the server agrees to the play request; PostResult
        // sets the name and the id again on success, and after a failure none is current.
        s_charName[0] = 0;
        std::memset(s_charId, 0, sizeof(s_charId));
        m_code |= GC_TRANS_SESSION_CHANGED;
        const uintptr_t args[] = {GC_AUTH_SEND_CHAR_PLAY, m_serial, uintptr_t(m_result.name)};
        ::Send(args, arrsize(args));
    }
    bool Receive(unsigned id, const void* record) override
    {
        if (id == GC_AUTH_RECV_LOGIN_REPLY)
            std::memcpy(m_result.id, GcAuthRecordField(false, record, 6), 16);
        return true;
    }
    // Receives the game server's address for this request, which PostResult hands on in the
    // notification. Nothing here connects to it; GcApiEnterGame does that with an address from its
    // caller.
    void SetAddress(const void* address, uint32_t value) override
    {
        std::memcpy(&m_result.gameAddress, address, sizeof(ExeAddr));
        m_result.value = value;
    }
    void PostResult() override
    {
        m_result.error = m_error;
        if (!m_error) {
            StrCopy(s_charName, m_result.name, GC_CHAR_NAME_CHARS);
            std::memcpy(s_charId, m_result.id, 16);
        }
        GcNotifyPost(GC_NOTIFY_CHAR_PLAY, &m_result, sizeof(m_result));
    }

  private:
    GcPlayResult m_result;
};

// Account preference upload: a start message and chunks of 512 bytes.
class CPrefsTrans : public CGcTransaction
{
  public:
    CPrefsTrans(unsigned bytes, const void* data)
        : CGcTransaction(0x80000007, GC_TRANS_PROTOCOL_AUTH)
    {
        // The size is checked before the copy, because m_authData has room for
        // GC_ACCOUNT_PREFS_BYTES and no more.
        ASSERT_MSG(bytes <= sizeof(m_authData), "bytes <= sizeof(trans->m_authData)");
        m_bytes = bytes;
        std::memcpy(m_authData, data, bytes);
    }
    void Send() override
    {
        // The start message announces the total, by which the chunks that follow can be counted.
        const uintptr_t start[] = {GC_AUTH_SEND_PREFS_START, m_serial, m_bytes};
        ::Send(start, arrsize(start));
        unsigned offset = 0;
        // 1200 bytes go out as chunks of 512, 512 and 176, and 1024 bytes as exactly two. The test
        // stands at the end of the loop, so an empty upload still sends one chunk of length 0.
        do {
            const unsigned n = std::min(m_bytes - offset, GC_AUTH_PREFS_CHUNK_BYTES);
            const uintptr_t chunk[] = {GC_AUTH_SEND_PREFS_CHUNK, m_serial, n,
                                       uintptr_t(m_authData + offset)};
            ::Send(chunk, arrsize(chunk));
            offset += n;
        } while (offset < m_bytes);
    }
    void PostResult() override
    {
        // A result of 0 lets a repeated upload of the same bytes be skipped. An error is kept as
        // the state, so that GcApiUploadAccountPrefs sends the same bytes again.
        s_prefsState = int(m_error);
        GcNotifyPost(GC_NOTIFY_PREFS_UPLOADED, &m_error, sizeof(m_error));
    }

  private:
    uint8_t m_authData[GC_ACCOUNT_PREFS_BYTES];
    unsigned m_bytes;
};

// Store session: the server's rows, at most 128.
class CStoreTrans : public CGcTransaction
{
  public:
    explicit CStoreTrans(unsigned message)
        : CGcTransaction(0x8000001d, GC_TRANS_PROTOCOL_AUTH), m_message(message)
    {
    }
    void Send() override
    {
        const uintptr_t args[] = {m_message, m_serial};
        ::Send(args, arrsize(args));
    }
    // Rows are gathered as they come; the session message then brings two values and ends the
    // transaction, so it has to follow the rows.
    bool Receive(unsigned id, const void* record) override
    {
        if (id == GC_AUTH_RECV_STORE_SESSION) {
            m_values[0] = GcAuthRecordWord(false, record, 1);
            m_values[1] = GcAuthRecordWord(false, record, 2);
            m_error = 0;
            m_state = GC_TRANS_DONE;
        } else if (id == GC_AUTH_RECV_CATALOGUE_ROW) {
            // The row after the 128th ends the request with an error; the rows gathered so far
            // still go out in the notification.
            if (m_rows.Count() == GC_STORE_ROWS) {
                LogMsg(2, "Store catalogue longer than %u rows", GC_STORE_ROWS);
                m_error = GC_TRANS_ERROR_TOO_MANY_ROWS;
                m_state = GC_TRANS_DONE;
                return true;
            }
            GcStoreRow* row = m_rows.New();
            row->value = GcAuthRecordWord(false, record, 1);
            for (unsigned i = 0; i < 3; ++i)
                std::memcpy(row->ids[i], GcAuthRecordField(false, record, 2 + i), 16);
            std::memcpy(row->text, GcAuthRecordField(false, record, 5), sizeof(row->text));
            // The text was copied at its full width, so the last character is set to zero to
            // terminate it.
            row->text[15] = 0;
        }
        return true;
    }
    void PostResult() override
    {
        // error, two values, row count, the rows.
        TArray<uint8_t> payload;
        // The row count is part of this 16-byte head because the payload's length varies with it:
        // a reader finds the first row at byte 16.
        const uint32_t head[4] = {m_error, m_values[0], m_values[1], m_rows.Count()};
        payload.Append(reinterpret_cast<const uint8_t*>(head), sizeof(head));
        payload.Append(reinterpret_cast<const uint8_t*>(m_rows.Ptr()),
                       m_rows.Count() * sizeof(GcStoreRow));
        GcNotifyPost(GC_NOTIFY_STORE, payload.Ptr(), payload.Count());
    }

  private:
    unsigned m_message;
    uint32_t m_values[2] = {};
    TArray<GcStoreRow> m_rows;
};

// The eight values of a purchase, phone payment or price query reply: the
// last five are amounts (floats), the sixth of them kept negated; the
// second is kept only for purchases and phone payments.
void StoreReplyValues(uint32_t kind, const void* record, uint32_t values[8])
{
    // Field 0 is the serial, so the eight values are fields 1 to 8.
    for (unsigned i = 0; i < 8; ++i)
        values[i] = GcAuthRecordWord(false, record, 1 + i);
    float amount;
    // The word holds a float's bit pattern, so it is moved with memcpy; an assignment would
    // convert the integer instead. An amount of 5.0 is stored as -5.0.
    std::memcpy(&amount, &values[5], 4);
    amount = -amount;
    std::memcpy(&values[5], &amount, 4);
    // The codes are masked before comparing because kind comes without the upper bits of the full
    // code.
    if (kind != (0x80000020 & GC_TRANS_KIND_MASK) && kind != (0x80000021 & GC_TRANS_KIND_MASK))
        values[1] = 0;
}

// Store purchase: the card number and security code travel in the
// encrypted block; the billing texts in the clear.
class CPurchaseTrans : public CGcTransaction
{
  public:
    CPurchaseTrans() : CGcTransaction(0x80000020, GC_TRANS_PROTOCOL_AUTH) {}
    ~CPurchaseTrans() override
    {
        MemWipe(m_text, sizeof(m_text));
        MemWipe(m_code2, sizeof(m_code2));
        MemWipe(m_texts, sizeof(m_texts));
        MemWipe(m_words, sizeof(m_words));
    }
    void Send() override
    {
        // The card number and the code are encrypted into this block, and the block is what the
        // message carries for them. Send fills it anew, so the transaction keeps no encrypted
        // copy.
        uint8_t block[VRL_MODULUS_BYTES] = {};
        VrlEncryptCredentials(sizeof(block), block, m_text, m_code2);
        // At most the last four whole characters of the card number go in
        // the clear, for the server's display.
        const unsigned length = StrLen(m_text);
        // A number of 16 characters starts its tail at 12; one of four or fewer starts at 0 and is
        // taken whole.
        unsigned start = length > 4 ? length - 4 : 0;
        if (m_text[start] >= 0xDC00 && m_text[start] <= 0xDFFF)
            ++start; // never half of a surrogate pair
        char16_t tail[32] = {};
        StrCopy(tail, m_text + start, arrsize(tail));
        // The order of the arguments is the message's field order. With 13 text slots the count is
        // 2 + 5 + 2 + 12 + 4 = 25, well inside the array.
        uintptr_t args[64];
        unsigned n = 0;
        args[n++] = GC_AUTH_SEND_STORE_PURCHASE;
        args[n++] = m_serial;
        for (uint32_t word : m_words)
            args[n++] = word;
        args[n++] = uintptr_t(block);
        args[n++] = uintptr_t(tail);
        for (unsigned i = 1; i < GC_PURCHASE_TEXTS; ++i)
            args[n++] = uintptr_t(m_texts[i]);
        // The count is sent twice, once before the product ids and once before the quantities,
        // since each list is a field with its own length.
        args[n++] = m_count;
        args[n++] = uintptr_t(m_items);
        args[n++] = m_count;
        args[n++] = uintptr_t(m_quantities);
        ::Send(args, n);
        // The arguments point into these buffers, so they can be wiped only after Send has
        // returned.
        MemWipe(block, sizeof(block));
        MemWipe(tail, sizeof(tail));
    }
    bool Receive(unsigned id, const void* record) override
    {
        if (id == GC_AUTH_RECV_PURCHASE_VALUES)
            StoreReplyValues(Kind(), record, m_values);
        return true;
    }
    void PostResult() override
    {
        uint32_t result[9] = {m_error};
        std::memcpy(result + 1, m_values, sizeof(m_values));
        GcNotifyPost(GC_NOTIFY_PURCHASE, result, sizeof(result));
    }

    // 32 characters and 6 characters with their terminators, matching the limits that
    // GcApiStorePurchase checks before it creates the transaction.
    char16_t m_text[33] = {};
    char16_t m_code2[7] = {};
    // The value, card type, issue number, start month and start year.
    uint32_t m_words[5] = {};
    // The clear texts in their wire order (slot 0, the card number, unused).
    char16_t m_texts[GC_PURCHASE_TEXTS][65] = {};
    // How many entries of m_items and m_quantities are in use; the two arrays run in parallel, one
    // quantity for each product.
    uint32_t m_count = 0;
    uint32_t m_items[GC_STORE_ITEMS] = {};
    uint32_t m_quantities[GC_STORE_ITEMS] = {};
    uint32_t m_values[8] = {};
};

// The requests whose reply is only the result (or a few values the class
// keeps): the request's fields are argument words, with texts and blocks
// owned by the transaction; the notification carries the error and then
// the result words.
class CRequestTrans : public CGcTransaction
{
  public:
    CRequestTrans(uint32_t code, unsigned message, uint32_t notify, unsigned payloadBytes)
        : CGcTransaction(code, GC_TRANS_PROTOCOL_AUTH), m_notify(notify),
          m_payloadBytes(payloadBytes)
    {
        // The first two arguments are fixed places: the message number at 0 and the serial at 1.
        // Word, Text and Block append after them, so the order of those calls is the order of the
        // fields in the message.
        m_args.Push(message);
        m_args.Push(0); // the serial, set when sent
    }
    void Word(uintptr_t value) { m_args.Push(value); }
    // Adds a text argument cut to chars - 1 characters: with chars 10, nine are kept. A null text
    // is sent as an empty one.
    void Text(const char16_t* text, unsigned chars)
    {
        // Only the characters that fit are copied: a cut-off tail of a
        // password is never held anywhere.
        size_t length = 0;
        while (text && text[length] && length + 1 < chars)
            ++length;
        // Each string is allocated on its own, so the pointer stored in m_args stays good when
        // m_texts grows. A string held directly in the array could move and leave that pointer
        // behind.
        std::u16string* owned = new std::u16string(text ? text : u"", length);
        m_texts.Push(owned);
        m_args.Push(uintptr_t(owned->c_str()));
    }
    // Adds a private copy of the data. The length is not put into the message, so a request with a
    // variable list adds it as a Word first, as GcApiStoreQueryPrices does.
    void Block(const void* data, unsigned bytes)
    {
        std::string* owned = new std::string(static_cast<const char*>(data), bytes);
        m_blocks.Push(owned);
        m_args.Push(uintptr_t(owned->data()));
    }
    ~CRequestTrans() override
    {
        // Texts may hold passwords and answers: wiped before they are freed.
        for (unsigned i = 0; i < m_texts.Count(); ++i) {
            MemWipe(m_texts[i]->data(), m_texts[i]->capacity() * sizeof(char16_t));
            delete m_texts[i];
        }
        for (unsigned i = 0; i < m_blocks.Count(); ++i)
            delete m_blocks[i];
    }
    void Send() override
    {
        // The serial is filled in here because it belongs to the transaction and was left as 0 by
        // the constructor.
        m_args[1] = m_serial;
        ::Send(m_args.Ptr(), m_args.Count());
    }
    // Collects the integer fields of a reply using the message's definition, so the simple
    // requests need no class of their own. Without a definition nothing is collected.
    bool Receive(unsigned id, const void* record) override
    {
        const MsgSendRow* row = GcAuthFindDef(false, id);
        // Replies with values: keep their words after the serial.
        for (unsigned f = 1; row && f + 1 < row->count && m_values.Count() < 20; ++f) {
            // Field f is described by entry f + 1 of the definition, and field 0 is the serial,
            // which is why the loop starts at 1. Fields of other types are passed over, and values
            // from several replies are appended up to 20.
            const unsigned type = MSG_FIELD_TYPE_GET(row->cmds[f + 1]);
            if (type == MSG_FIELD_INT)
                m_values.Push(GcAuthRecordWord(false, record, f));
        }
        if (id == GC_AUTH_RECV_TRAVEL) {
            // The address is no integer field, so the loop above does not keep it and it is copied
            // separately.
            std::memcpy(&m_address, GcAuthRecordField(false, record, 3), sizeof(m_address));
            m_state = GC_TRANS_DONE;
        } else if (id == 14 || id == 26 || id == 29) {
            // These replies complete the request by themselves. For other messages this method
            // leaves the state as it is.
            m_state = GC_TRANS_DONE;
        }
        return true;
    }
    // Builds the payload as the error followed by the collected words, with zeros behind them. Its
    // size is fixed by the request, whatever the server sent, and must be at least 4.
    void PostResult() override
    {
        TArray<uint8_t> payload;
        payload.SetCount(m_payloadBytes);
        std::memset(payload.Ptr(), 0, m_payloadBytes);
        std::memcpy(payload.Ptr(), &m_error, 4);
        // Limits the words to the payload: 84 bytes leave room for 20, 8 bytes for one, and 4
        // bytes for the error alone.
        const unsigned words = std::min(m_values.Count(), (m_payloadBytes - 4) / 4);
        if (words)
            std::memcpy(payload.Ptr() + 4, m_values.Ptr(), words * 4);
        // Runs after the default filling and before the post, so a request can update the session
        // or lay out the payload in its own way.
        if (m_onResult)
            m_onResult(this, payload.Ptr());
        GcNotifyPost(m_notify, payload.Ptr(), m_payloadBytes);
    }

    uint32_t m_notify;
    unsigned m_payloadBytes;
    TArray<uintptr_t> m_args;
    TArray<std::u16string*> m_texts;
    TArray<std::string*> m_blocks;
    TArray<uint32_t> m_values;
    ExeAddr m_address = {};
    void (*m_onResult)(CRequestTrans* trans, uint8_t* payload) = nullptr;
    // Request data for m_onResult. The callback is a plain function pointer and cannot capture
    // variables, so what it needs later is stored here and in m_ids.
    uint32_t m_context[8] = {};
    uint8_t m_ids[2][16] = {};
};

// The caller adds the fields to the returned object before it calls GcTransactionReap, and does
// not delete it.
CRequestTrans* Request(uint32_t code, unsigned message, uint32_t notify, unsigned payloadBytes)
{
    return new CRequestTrans(code, message, notify, payloadBytes);
}

// Phone payment and price query: the reply values, and for the price query
// the server's two lists of options.
class CStoreQueryTrans : public CRequestTrans
{
  public:
    CStoreQueryTrans(uint32_t code, unsigned message, uint32_t notify, unsigned payloadBytes)
        : CRequestTrans(code, message, notify, payloadBytes)
    {
    }
    bool Receive(unsigned id, const void* record) override
    {
        if (id == GC_AUTH_RECV_PURCHASE_VALUES) {
            StoreReplyValues(Kind(), record, m_reply);
        } else if (id == GC_AUTH_RECV_PRICE_LIST) {
            unsigned typeBytes = 0, valueBytes = 0;
            const uint8_t* types = GcAuthRecordField(false, record, 2, &typeBytes);
            const uint8_t* values = GcAuthRecordField(false, record, 4, &valueBytes);
            // Types and values belong together by index, so lists of different length are refused
            // before either is copied and the option count stays 0.
            if (typeBytes != valueBytes) {
                LogMsg(2, "Store price list with %u types and %u values refused", typeBytes / 4,
                       valueBytes / 4);
                return false;
            }
            m_optionCount = typeBytes / 4;
            std::memcpy(m_types, types, typeBytes);
            std::memcpy(m_options, values, valueBytes);
        } else if (id == GC_AUTH_RECV_PHONE_INFO) {
            m_reply[0] = GcAuthRecordWord(false, record, 1);
            m_reply[1] = GcAuthRecordWord(false, record, 2);
            for (unsigned i = 0; i < 3; ++i) {
                const char16_t* text =
                    reinterpret_cast<const char16_t*>(GcAuthRecordField(false, record, 3 + i));
                StrCopy(m_phoneTexts[i], text, PHONE_TEXT_CHARS[i]);
            }
        }
        return true;
    }
    // Replaces the general layout of CRequestTrans: the payload depends on which request this was,
    // read back from the message number in the first argument.
    void PostResult() override
    {
        TArray<uint8_t> payload;
        payload.SetCount(m_payloadBytes);
        uint8_t* p = payload.Ptr();
        std::memset(p, 0, m_payloadBytes);
        std::memcpy(p, &m_error, 4);
        if (m_args[0] == GC_AUTH_SEND_PHONE_QUERY) {
            // error, value, rate, country (wchar[4]), two service texts.
            std::memcpy(p + 4, m_reply, 8);
            // After the error and two values (12 bytes) come texts of 4, 20 and 16 two-byte
            // characters: 12 + 8 = 20, 20 + 40 = 60, and 60 + 32 = 92, the payload size that
            // GcApiStorePhoneQuery asks for.
            const unsigned at[3] = {12, 20, 60};
            for (unsigned i = 0; i < 3; ++i)
                std::memcpy(p + at[i], m_phoneTexts[i], PHONE_TEXT_CHARS[i] * sizeof(char16_t));
        } else {
            std::memcpy(p + 4, m_reply, sizeof(m_reply));
            if (m_args[0] == GC_AUTH_SEND_PRICE_QUERY) {
                // The error and eight values take 36 bytes, the count is at 36, and the two arrays
                // of 64 bytes start at 40 and 104. This ends at 168, the size in
                // GcApiStoreQueryPrices; a phone payment stops after the first 36.
                std::memcpy(p + 36, &m_optionCount, 4);
                std::memcpy(p + 40, m_types, sizeof(m_types));
                std::memcpy(p + 104, m_options, sizeof(m_options));
            }
        }
        GcNotifyPost(m_notify, p, m_payloadBytes);
    }

    // Sizes in characters, terminator included. They bound the copies in Receive and fix the text
    // offsets in PostResult, so a change here needs new offsets and a new payload size.
    static constexpr unsigned PHONE_TEXT_CHARS[3] = {4, 20, 16};
    uint32_t m_reply[8] = {};
    uint32_t m_optionCount = 0;
    uint32_t m_types[16] = {};
    uint32_t m_options[16] = {};
    char16_t m_phoneTexts[3][20] = {};
};

// Game-server entry: its connect opens the game connection.
class CEnterGameTrans : public CGcTransaction
{
  public:
    CEnterGameTrans() : CGcTransaction(0xc0000010, GC_TRANS_PROTOCOL_GAME) {}
    bool Connect() override
    {
        // A game connect is already under way, so this one is not started over it.
        if (GcGameIsConnectPending())
            return false;
        // The code given here comes back with the result through OnGameTransaction, which
        // completes the transaction by it.
        GcGameConnect(m_code, &m_address, sizeof(m_entry), m_entry);
        return true;
    }
    // Nothing to send: the entry block already went with the connect.
    void Send() override {}
    void PostResult() override
    {
        uint32_t result[12] = {m_error};
        GcNotifyPost(GC_NOTIFY_GAME_ENTRY, result, sizeof(result));
    }
    ~CEnterGameTrans() override { MemWipe(m_entry, sizeof(m_entry)); }

    ExeAddr m_address = {};
    uint8_t m_entry[GC_GAME_CONNECT_BYTES] = {};
};

// Reports a portal failure as a log-in result, so a listener handles it through the same
// notification as an answer from the log-in server. Without a record the portal status stays zero;
// the account name is filled in on request.
void PostPortalError(uint32_t error, const PortalNotify* record, bool withAccount)
{
    GcLoginResult result = {};
    result.error = error;
    if (record) {
        result.portalStatus[0] = record->error;
        std::memcpy(result.portalStatus + 1, record->status, sizeof(record->status));
    }
    if (withAccount)
        StrCopy(result.accountName, s_accountName, GC_ACCOUNT_CHARS);
    GcNotifyPost(GC_NOTIFY_LOGIN, &result, sizeof(result));
}

// The portal's notifications, on the client's event context.
void OnPortalNotify(unsigned code, const PortalNotify* record, void*)
{
    static const char* const UNKNOWN[] = {"PORTAL_NOTIFY_MIGRATE_ACCOUNT",
                                          "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
                                          "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
                                          "PORTAL_NOTIFY_AUTH_PORTAL_ID",
                                          "PORTAL_NOTIFY_REGISTER_PHONE",
                                          "PORTAL_NOTIFY_AUTHZ_REQUEST",
                                          "PORTAL_NOTIFY_GRANT_AUTHZ",
                                          "PORTAL_NOTIFY_DENY_AUTHZ",
                                          "PORTAL_NOTIFY_WHITELIST_IP",
                                          "PORTAL_NOTIFY_PRESENCE_WHISPER",
                                          "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK"};
    switch (code) {
        case PORTAL_NOTIFY_LOGIN:
            if (record->error)
                PostPortalError(record->error == 42 ? GC_LOGIN_ERROR_PORTAL : record->error, record,
                                false);
            else
                GcPortalListGameAccounts(ProductGetShortName());
            return;
        case PORTAL_NOTIFY_GAME_ACCOUNTS: {
            PortalAccountList list;
            GcPortalGetGameAccountList(&list);
            if (!list.count || record->error) {
                LogMsg(2, "No Zv1 account associated with this portal account");
                PostPortalError(record->error ? GC_LOGIN_ERROR_ACCOUNT_LIST
                                              : GC_LOGIN_ERROR_NO_ACCOUNT,
                                record, true);
            } else if (list.count > 1) {
                LogMsg(2, "Too many Zv1 accounts associated with this portal account (n=%u)",
                       list.count);
                // With several accounts there is no choice made here; GcApiPortalSelectAccount can
                // go on with one name.
                PostPortalError(GC_LOGIN_ERROR_TOO_MANY_ACCOUNTS, nullptr, false);
            } else {
                // From here on the name of the game account replaces the portal name that the
                // player typed, since the token and the log-in are for this account.
                StrCopy(s_accountName, list.names[0], GC_ACCOUNT_CHARS);
                GcPortalRequestGameToken(s_accountName);
            }
            return;
        }
        case PORTAL_NOTIFY_GAME_TOKEN: {
            if (record->error) {
                LogMsg(2, "Portal login failure");
                PostPortalError(record->error, record, false);
                return;
            }
            uint8_t userId[16];
            GcPortalGetUserId(userId);
            GcApiLoginWithToken(s_accountName, userId, record->token);
            return;
        }
        case PORTAL_NOTIFY_SECONDARY_AUTH:
            if (record->error)
                PostPortalError(record->error, record, false);
            else
                GcNotifyPost(GC_NOTIFY_PORTAL_STEP, &record->value, sizeof(record->value));
            return;
        case PORTAL_NOTIFY_PRESENCE:
            return;
        default:
            // The table leaves out the codes handled above: 5 maps to index 0, 7 to 1 and 16 to
            // 10, its last entry. Other codes, 6 among them, get the general text.
            LogMsg(2, "Unknown PortalNotify code = %s",
                   code == 5 || (code >= 7 && code <= 16) ? UNKNOWN[code == 5 ? 0 : code - 6]
                                                          : "PORTAL_NOTIFY_UNKNOWN_CODE");
            PostPortalError(GC_LOGIN_ERROR_PORTAL_UNKNOWN, nullptr, false);
            return;
    }
}

void OnGameTransaction(uint32_t code, uint32_t result)
{
    GcTransactionComplete(code, result);
}

} // namespace

// Starts the network client; a second call while started does nothing and returns true. False
// means that loading the portal was denied access.
bool GcApiInit(unsigned port)
{
    if (s_started)
        return true;
    GcSrvInit();
    bool accessDenied = false;
    // Only a denied access stops the start. After other failures the client runs on without the
    // portal, and GcApiLogin answers with GC_LOGIN_ERROR_NO_PORTAL.
    if (!GcPortalLoad(s_portalAddress, &accessDenied)) {
        if (accessDenied) {
            GcSrvShutdown();
            return false;
        }
        LogMsg(1, "Portal initialize failed = %u", 0u);
    }
    GcAuthChannelRegister();
    GcGameChannelRegister();
    GcConnInit(port ? port : DEFAULT_PORT);
    // Passes on a setting that GcApiSetFqdn may have stored before the start, when there was no
    // connection code to take it.
    GcConnSetAuthFqdn(s_fqdn);
    GcAuthInit();
    GcGameSetTransactionProc(OnGameTransaction);
    GcTransactionSetSessionProc(SessionActive);
    s_started = true;
    GcAuthSetTarget(GC_AUTH_TARGET_SERVER);
    return true;
}

void GcApiClose()
{
    if (!s_started)
        return;
    // Cleared first, so a repeated call returns at once and GcApiSetFqdn no longer reaches the
    // connection code.
    s_started = false;
    // Transactions go before the connections they use, and their destructors wipe the tokens and
    // passwords they hold.
    GcTransactionsDestroyAll();
    GcPortalStartCleanup();
    GcConnShutdown();
    GcSrvShutdown();
    // Waits until the connections are idle before the log-in state and the message channels are
    // removed, so keep this ahead of the calls below.
    GcConnWaitIdle();
    GcAuthShutdown();
    GcAuthChannelUnregister();
    GcGameChannelUnregister();
    GcGameSetTransactionProc(nullptr);
    GcTransactionSetSessionProc(nullptr);
    GcPortalUnload();
    MemWipe(s_password, sizeof(s_password));
    MemWipe(s_gameEntry, sizeof(s_gameEntry));
    s_characters.Clear();
    SessionReset();
    // No session is left: the next one starts with no character asked for
    // and no territory.
    s_loginCharName[0] = 0;
    s_noCharGiven = false;
    s_territory = 0;
    s_accountTerritory = 0;
}

// Takes effect at the next GcApiInit, which passes the address to the portal's loading. Null
// stores an empty address.
void GcApiSetPortalAddress(const char16_t* address)
{
    StrCopy(s_portalAddress, address ? address : u"", arrsize(s_portalAddress));
}

// The parse is just a check: a text it rejects changes nothing, and on success the text itself,
// not the parsed address, is handed to the connection code.
bool GcApiSetAuthHost(const char16_t* text)
{
    ExeAddr address;
    if (!ExeAddrFromString(&address, text, DEFAULT_PORT))
        return false;
    LogMsgW(1, u"AuthSrv (%s)", text);
    GcConnSetAuthHost(text);
    return true;
}

bool GcApiIsAuthConnected()
{
    return GcAuthGetConnection() != nullptr;
}

void GcApiSetFlushDelay(unsigned ms)
{
    // Without a queue the delay is dropped, not stored for later.
    if (MsgQueue* queue = GcSrvGetQueue())
        MsgQueueSetDelay(queue, ms);
}

// Begins a log-in, whose result arrives as GC_NOTIFY_LOGIN. Running transactions that match the
// mask are cancelled first. A null character name means the current character, and a missing
// account or password means that the stored account asks for a new token straight away.
void GcApiLogin(const char16_t* account, const char16_t* password, const char16_t* characterName)
{
    GcTransactionsCancelMatching(0xdfffffff);
    if (!GcPortalIsLoaded()) {
        GcLoginResult result = {};
        result.error = GC_LOGIN_ERROR_NO_PORTAL;
        GcNotifyPost(GC_NOTIFY_LOGIN, &result, sizeof(result));
        return;
    }
    if (!characterName)
        characterName = s_charName;
    s_noCharGiven = !characterName[0];
    // Copied now because characterName may point at s_charName, which is emptied when the log-in
    // transaction is sent.
    StrCopy(s_loginCharName, characterName, GC_CHAR_NAME_CHARS);
    // The handler has to be registered before the portal is asked for anything, since the steps
    // after this run from its notifications.
    GcPortalRegisterNotify(OnPortalNotify, nullptr);
    if (!account || !password) {
        GcPortalRequestGameToken(s_accountName);
        return;
    }
    StrCopy(s_accountName, account, GC_ACCOUNT_CHARS);
    StrCopy(s_password, password, GC_PASSWORD_CHARS);
    GcApiPortalLogin(s_accountName, s_password);
    MemWipe(s_password, sizeof(s_password));
}

void GcApiPortalSelectAccount(const char16_t* name)
{
    StrCopy(s_accountName, name, GC_ACCOUNT_CHARS);
    GcPortalRequestGameToken(s_accountName);
}

// The last step of the portal log-in, called by OnPortalNotify. The character is not a parameter:
// it was stored in s_loginCharName by GcApiLogin.
void GcApiLoginWithToken(const char16_t* account, const uint8_t userId[16], const uint8_t token[16])
{
    StrCopy(s_accountName, account, GC_ACCOUNT_CHARS);
    new CLoginTrans(userId, token);
    GcTransactionReap();
}

void GcApiLogout()
{
    // Running requests are cancelled first, so that none of them completes into the session that
    // is cleared below.
    GcTransactionsCancelMatching(0xffffffff);
    GcTransactionReap();
    // The serial is 0 because no transaction waits for an answer; the local state is cleared at
    // once.
    const uintptr_t args[] = {GC_AUTH_SEND_LOGOUT, 0};
    Send(args, arrsize(args));
    GcAuthClearLoggedIn();
    SessionReset();
    MemWipe(s_gameEntry, sizeof(s_gameEntry));
    std::memset(s_accountWords, 0, sizeof(s_accountWords));
    uint32_t active = 0;
    GcNotifyPost(GC_NOTIFY_SESSION_STATE, &active, sizeof(active));
    s_characters.Clear();
}

void GcApiCancelTransactions(uint32_t code)
{
    // Kind 1 is the log-in transaction. It does not exist until the portal has delivered the
    // token, so a log-in still in its portal steps must be cancelled at the portal as well.
    if ((code & GC_TRANS_KIND_MASK) == 1 && GcPortalIsLoaded())
        GcPortalCancelLogin();
    GcTransactionsCancelMatching(code);
    GcTransactionReap();
}

void GcApiAccountCreate(const char16_t* email, const char16_t* password)
{
    // The object is not kept here: creating the transaction and then running the reap is the
    // pattern of the requests in this file, and the result comes as a notification.
    new CAccountCreateTrans(email, password);
    GcTransactionReap();
}

void GcApiAccountChangePassword(const char16_t* oldPassword, const char16_t* newPassword)
{
    new CPasswordTrans(oldPassword, newPassword);
    GcTransactionReap();
}

void GcApiCharacterCreate(const char16_t* name, unsigned summaryBytes, const void* summary)
{
    CCharacterTrans* trans = new CCharacterTrans(0x80000012, GC_AUTH_SEND_CHAR_CREATE,
                                                 GC_NOTIFY_CHAR_CREATED, name, nullptr);
    // The size is checked before the copy into the transaction's fixed buffer. The summary must be
    // in place before the reap, since Send reads it.
    ASSERT_MSG(summaryBytes <= sizeof(trans->m_summary),
               "charSummaryBytes <= sizeof(trans->m_event.inCharacterData)");
    trans->m_summaryBytes = summaryBytes;
    std::memcpy(trans->m_summary, summary, summaryBytes);
    GcTransactionReap();
}

void GcApiCharacterDelete(const char16_t* name)
{
    new CCharacterTrans(0x8000000c, GC_AUTH_SEND_CHAR_DELETE, GC_NOTIFY_CHAR_DELETED, name,
                        nullptr);
    GcTransactionReap();
}

void GcApiCharacterPlay(const char16_t* name)
{
    new CPlayTrans(name);
    GcTransactionReap();
}

void GcApiCharacterRename(const char16_t* oldName, const char16_t* newName)
{
    new CCharacterTrans(0x80000013, GC_AUTH_SEND_CHAR_RENAME, GC_NOTIFY_CHAR_RENAMED, oldName,
                        newName);
    GcTransactionReap();
}

void GcApiCharacterRenamePaid(const char16_t* oldName, const char16_t* newName)
{
    // Uses the same transaction code as the unpaid rename, so cancelling by code hits both; the
    // message and the notification tell them apart.
    new CCharacterTrans(0x80000013, GC_AUTH_SEND_CHAR_RENAME_PAID, GC_NOTIFY_CHAR_RENAMED_PAID,
                        oldName, newName);
    GcTransactionReap();
}

bool GcApiGetCharacter(unsigned index, GcCharacter* out)
{
    if (index >= s_characters.Count())
        return false;
    *out = s_characters[index];
    return true;
}

bool GcApiGetCharacterByName(const char16_t* name, GcCharacter* out)
{
    // A null name asks for the current character.
    const GcCharacter* entry = FindCharacter(name ? name : s_charName);
    if (!entry)
        return false;
    *out = *entry;
    return true;
}

unsigned GcApiGetCharacterCount()
{
    return s_characters.Count();
}

// Returns true without sending when the bytes equal the stored ones and the last state was 0, and
// false while the account's preferences have not arrived. Otherwise it sends them and returns
// true, which means that the upload was started, not that it succeeded.
bool GcApiUploadAccountPrefs(unsigned bytes, const void* data)
{
    if (s_prefsState == 0 && bytes == s_prefsBytes && !std::memcmp(data, s_prefs, bytes))
        return true;
    if (s_prefsState == NET_PENDING)
        return false;
    new CPrefsTrans(bytes, data);
    // The local copy is updated before the answer, so GcApiGetAccountPrefs gives the new bytes at
    // once; the transaction has its own copy.
    std::memcpy(s_prefs, data, bytes);
    s_prefsBytes = bytes;
    GcTransactionReap();
    return true;
}

bool GcApiHasAccountPrefs()
{
    return s_prefsState != NET_PENDING;
}

// The caller's buffer has to hold what was stored, up to GC_ACCOUNT_PREFS_BYTES, and
// GcApiHasAccountPrefs must be true.
void GcApiGetAccountPrefs(uint8_t* data, unsigned* bytes)
{
    ASSERT_MSG(data, "data");
    ASSERT_MSG(s_prefsState != NET_PENDING, "s_authDataError != NET_PENDING");
    std::memcpy(data, s_prefs, s_prefsBytes);
    *bytes = s_prefsBytes;
}

void GcApiAccountChangeEmail(const char16_t* newEmail, const char16_t* password)
{
    char16_t lower[GC_ACCOUNT_CHARS];
    StrCopyLower(lower, newEmail, GC_ACCOUNT_CHARS);
    uint8_t current[20], next[20], proof[20];
    PasswordHashCompute(s_accountName, password, current);
    // The account name is part of the digest, so a new address needs a new digest of the same
    // password. The current digest serves for the proof alone.
    PasswordHashCompute(lower, password, next);
    uint32_t salt = 0;
    RandPoolFill(sizeof(salt), &salt);
    PasswordProofCompute(salt, GcAuthGetChallenge(), current, proof);
    CRequestTrans* trans = Request(0x80000002, GC_AUTH_SEND_EMAIL_CHANGE, 16, 260);
    trans->Word(salt);
    trans->Block(proof, 20);
    trans->Block(next, 20);
    // When the lower-cased address equals the account name an empty text is sent in its place.
    trans->Text(StrCmp(lower, s_accountName) ? lower : u"", GC_ACCOUNT_CHARS);
    // The new address becomes the account name only for these regions.
    trans->m_context[0] = s_region == 2 || s_region == 3;
    // The callback cannot capture the address and the context words have no room for it, so it
    // waits in a static buffer that calls share.
    static char16_t s_pending[GC_ACCOUNT_CHARS];
    StrCopy(s_pending, lower, GC_ACCOUNT_CHARS);
    // The account name changes after success alone, because later digests are computed from it.
    trans->m_onResult = [](CRequestTrans* t, uint8_t*) {
        if (!t->m_error && t->m_context[0] && s_pending[0])
            StrCopy(s_accountName, s_pending, GC_ACCOUNT_CHARS);
    };
    std::memset(current, 0, sizeof(current));
    std::memset(next, 0, sizeof(next));
    GcTransactionReap();
}

void GcApiAccountValidateEmail()
{
    Request(0x80000003, 23, 17, 4);
    GcTransactionReap();
}

void GcApiAccountResetPassword(const char16_t* email)
{
    Request(0x80000004, 24, 18, 132)->Text(email, GC_ACCOUNT_CHARS);
    GcTransactionReap();
}

void GcApiAccountContentQuery()
{
    // 76 bytes hold the error and up to 18 values.
    Request(0x8000000b, 21, 25, 76);
    GcTransactionReap();
}

void GcApiLoginCode(const char16_t* code)
{
    ASSERT(StrLen(code) <= 9);
    // Room for the nine characters allowed above and the terminator, so Text does not cut a valid
    // code.
    Request(0x80000026, 50, 191, 4)->Text(code, 10);
    GcTransactionReap();
}

void GcApiFriendRequest(uint32_t value, const char16_t* name, const char16_t* otherName)
{
    CRequestTrans* trans = Request(0x80000016, 26, 38, 104);
    trans->Word(value);
    trans->Text(name, GC_CHAR_NAME_CHARS);
    trans->Text(otherName, GC_CHAR_NAME_CHARS);
    GcTransactionReap();
}

// The same request as GcApiFriendRequest with an id in place of the two names: the message
// differs, the code and the notification are shared.
void GcApiFriendRequestById(uint32_t value, const uint8_t id[16])
{
    CRequestTrans* trans = Request(0x80000016, 12, 38, 104);
    trans->Word(value);
    trans->Block(id, 16);
    GcTransactionReap();
}

void GcApiFriendName(const uint8_t id[16], const char16_t* name)
{
    CRequestTrans* trans = Request(0x80000018, 27, 39, 60);
    trans->Block(id, 16);
    trans->Text(name, GC_CHAR_NAME_CHARS);
    GcTransactionReap();
}

void GcApiStoreRequest(uint32_t value)
{
    Request(0x8000001c, 29, 55, 4)->Word(value);
    GcTransactionReap();
}

void GcApiStoreClose()
{
    Request(0x80000024, 45, 62, 4);
    GcTransactionReap();
}

void GcApiStoreRequestNoFields()
{
    Request(0x80000025, 53, GC_NOTIFY_OFFERS, 8);
    GcTransactionReap();
}

void GcApiRequestOffers()
{
    GcApiStoreRequestNoFields();
}

// The district population query: its answer (message 26: the serial and up
// to GC_DISTRICT_LANGUAGES (language, count) pairs) is posted with the map
// and the territory asked about.
class CDistrictTrans : public CRequestTrans
{
  public:
    CDistrictTrans(uint32_t map, uint32_t territory)
        : CRequestTrans(0xc000000e, 11, GC_NOTIFY_DISTRICT_COUNTS, sizeof(GcDistrictCounts))
    {
        m_result.map = map;
        m_result.territory = territory;
    }
    bool Receive(unsigned id, const void* record) override
    {
        if (id == GC_AUTH_RECV_DISTRICT_COUNTS) {
            // The record holds the id, the serial, the pair count and room
            // for every pair (the definition's size).
            uint32_t words[3 + 2 * GC_DISTRICT_LANGUAGES];
            std::memcpy(words, record, sizeof(words));
            const unsigned pairs = std::min<uint32_t>(words[2], GC_DISTRICT_LANGUAGES);
            for (unsigned i = 0; i < pairs; ++i) {
                const uint32_t language = words[3 + 2 * i];
                // The language comes from the server and is used as an index, so values outside
                // the table are skipped. Languages that are not named keep a count of 0.
                if (language < GC_DISTRICT_LANGUAGES)
                    m_result.counts[language] = words[4 + 2 * i];
            }
        }
        // The base class marks the request as done for message 26, so this call is needed to end
        // it.
        return CRequestTrans::Receive(id, record);
    }
    // Posts the typed structure instead of the collected words. The map and territory in it were
    // stored by the constructor, so they are present after a failure too.
    void PostResult() override
    {
        m_result.error = m_error;
        GcNotifyPost(m_notify, &m_result, sizeof(m_result));
    }

    GcDistrictCounts m_result = {};
};

void GcApiDistrictQuery(uint32_t serverKind, uint32_t map, uint32_t territory)
{
    CRequestTrans* trans = new CDistrictTrans(map, territory);
    trans->Word(serverKind);
    trans->Word(map);
    trans->Word(territory);
    GcTransactionReap();
}

// Asks the log-in server for the game server of a map or instance, first cancelling the running
// requests that match. The given character becomes the current one before the answer. On success
// the territory is remembered; the address is posted in the GC_NOTIFY_TRAVEL payload.
void GcApiTravel(int32_t kind, uint32_t value1, uint32_t value2, int territory,
                 const char16_t* characterName, const uint8_t characterId[16],
                 const uint8_t secondId[16], uint32_t value)
{
    GcTransactionsCancelMatching(0x40000000);
    StrCopy(s_charName, characterName, GC_CHAR_NAME_CHARS);
    std::memcpy(s_charId, characterId, 16);
    // -3 stands for the territory in use. It is resolved here, so the message and the notification
    // both carry the real number.
    const unsigned target = territory == -3 ? s_territory : unsigned(territory);
    // The low five bits select the form: kind 0x22 gives 2, which sends the second id in message
    // 37, while 11 and negative kinds send the value in message 41.
    const bool second = kind >= 0 && (kind & 0x1f) == 2;
    CRequestTrans* trans = Request(0xc000000f, second ? 37 : 41, GC_NOTIFY_TRAVEL, 84);
    trans->Word(uint32_t(kind));
    trans->Word(value1);
    trans->Word(value2);
    trans->Word(target);
    if (second)
        trans->Block(secondId, 16);
    else
        trans->Word(value);
    // The order matters to the callback below, which reads these by index: territory, kind, first
    // value, second value, value.
    const uint32_t context[6] = {target, uint32_t(kind), value1, value2, value, 0};
    std::memcpy(trans->m_context, context, sizeof(context));
    std::memcpy(trans->m_ids[0], characterId, 16);
    std::memcpy(trans->m_ids[1], secondId, 16);
    trans->m_onResult = [](CRequestTrans* t, uint8_t* payload) {
        // error; message 9's two values (the request's kind and first value
        // without one); the request's second value, territory and value; the
        // character id; the second id; the game-server address; message 9's
        // last value.
        const bool replied = t->m_values.Count() >= 3;
        const uint32_t words[6] = {t->m_error,
                                   replied ? t->m_values[0] : t->m_context[1],
                                   replied ? t->m_values[1] : t->m_context[2],
                                   t->m_context[3],
                                   t->m_context[0],
                                   t->m_context[4]};
        // This overwrites the default filling. Six words take 24 bytes, the ids start at 24 and
        // 40, the address at 56 and the last value at 80, which makes the 84 bytes requested
        // above.
        std::memcpy(payload, words, sizeof(words));
        std::memcpy(payload + 24, t->m_ids[0], 16);
        std::memcpy(payload + 40, t->m_ids[1], 16);
        std::memcpy(payload + 56, &t->m_address, sizeof(t->m_address));
        const uint32_t last = replied ? t->m_values[2] : 0;
        std::memcpy(payload + 80, &last, 4);
        if (!t->m_error) {
            // Only a successful travel changes the territory in use, so a refused one does not
            // affect the next request with -3.
            s_territory = t->m_context[0];
            t->m_code |= GC_TRANS_SESSION_CHANGED;
        }
    };
    GcTransactionReap();
}

void GcApiTravelHome()
{
    static const uint8_t zero[16] = {};
    char16_t name[GC_CHAR_NAME_CHARS];
    uint8_t id[16];
    // GcApiTravel overwrites the current character's name and id with its arguments, so both are
    // saved here and put back after the call.
    StrCopy(name, s_charName, GC_CHAR_NAME_CHARS);
    std::memcpy(id, s_charId, 16);
    GcApiTravel(11, 0, 0, -3, name, zero, zero, 0);
    StrCopy(s_charName, name, GC_CHAR_NAME_CHARS);
    std::memcpy(s_charId, id, 16);
}

// Sent directly without a transaction, so no result notification follows.
void GcApiSetOnlineStatus(uint32_t value)
{
    const uintptr_t args[] = {GC_AUTH_SEND_ONLINE_STATUS, value};
    Send(args, arrsize(args));
}

void GcApiSendByte(uint8_t value)
{
    const uintptr_t args[] = {38, value};
    Send(args, arrsize(args));
}

void GcApiSendTextCheck(const char16_t* text)
{
    // The text is cut to 255 characters and the terminator.
    char16_t copy[256];
    StrCopy(copy, text, arrsize(copy));
    const uintptr_t args[] = {17, uintptr_t(copy)};
    Send(args, arrsize(args));
}

void GcApiSetServerStats(float cpu, uint32_t tickRate)
{
    s_serverCpu = cpu;
    s_serverTicks = tickRate;
}

void GcApiGetServerStats(float* cpu, uint32_t* tickRate)
{
    *cpu = s_serverCpu;
    *tickRate = s_serverTicks;
}

void GcApiStoreOpen()
{
    new CStoreTrans(GC_AUTH_SEND_STORE_OPEN);
    GcTransactionReap();
}

void GcApiStoreOpenNoAccount()
{
    new CStoreTrans(GC_AUTH_SEND_STORE_OPEN_NO_ACCOUNT);
    GcTransactionReap();
}

void GcApiStoreLogin(const char16_t* name, const char16_t* password)
{
    CRequestTrans* trans = Request(0x8000001f, GC_AUTH_SEND_STORE_LOGIN, 55, 8);
    trans->Text(name, 64);
    // Text keeps at most 15 characters of the password.
    trans->Text(password, 16);
    GcTransactionReap();
}

void GcApiStoreSetBilling(const GcStoreBilling& billing)
{
    CRequestTrans* trans = Request(0x8000001e, GC_AUTH_SEND_STORE_BILLING, 55, 8);
    // The five words come first and the sixteen texts after them, which is the field order of the
    // message.
    const uint32_t words[5] = {billing.birthYear, billing.birthMonth, billing.birthDay,
                               billing.newsOption, billing.loginOption};
    for (uint32_t word : words)
        trans->Word(word);
    const char16_t* const texts[16] = {
        billing.loginName,      billing.password,   billing.securityQuestion,
        billing.securityAnswer, billing.firstName,  billing.lastName,
        billing.address1,       billing.address2,   billing.city,
        billing.stateCode,      billing.otherState, billing.countryCode,
        billing.reserved,       billing.postalCode, billing.phone,
        billing.email};
    // The limits run parallel to the texts above and include the terminator: entry 9, the state
    // code, has 4 and so keeps three characters. Insert a text and its limit at the same index.
    static const unsigned chars[16] = {64, 16, 256, 32, 28, 28, 32, 32,
                                       28, 4,  32,  4,  28, 12, 20, 64};
    for (unsigned i = 0; i < 16; ++i)
        trans->Text(texts[i], chars[i]);
    GcTransactionReap();
}

void GcApiStorePhonePay(uint32_t productId, uint32_t method, uint32_t value, const char16_t* number)
{
    CStoreQueryTrans* trans = new CStoreQueryTrans(0x80000021, GC_AUTH_SEND_PHONE_PAY, 201, 36);
    trans->Word(productId);
    trans->Word(method);
    trans->Word(value);
    trans->Text(number, 18);
    GcTransactionReap();
}

void GcApiStorePhoneQuery(uint32_t productId, uint32_t method)
{
    CStoreQueryTrans* trans = new CStoreQueryTrans(0x80000022, GC_AUTH_SEND_PHONE_QUERY, 190, 92);
    trans->Word(productId);
    trans->Word(method);
    GcTransactionReap();
}

void GcApiStoreQueryPrices(unsigned count, const uint32_t* productIds, const uint32_t* quantities)
{
    ASSERT_MSG(count <= GC_STORE_ITEMS, "itemCount <= arrsize(trans->m_productIds)");
    CStoreQueryTrans* trans = new CStoreQueryTrans(0x80000023, GC_AUTH_SEND_PRICE_QUERY, 60, 168);
    // The count stands before each of the two blocks, since Block adds no length itself.
    trans->Word(count);
    trans->Block(productIds, count * 4);
    trans->Word(count);
    trans->Block(quantities, count * 4);
    GcTransactionReap();
}

bool GcApiGetFriend(const uint8_t id[16], GcFriend* out)
{
    for (unsigned i = 0; i < s_friends.Count(); ++i)
        if (!std::memcmp(s_friends[i].id, id, 16)) {
            *out = s_friends[i];
            return true;
        }
    return false;
}

unsigned GcApiGetFriendCount()
{
    return s_friends.Count();
}

void GcApiSetFqdn(bool fqdn)
{
    // Stored even before the start, so that GcApiInit can apply it; a running client takes it at
    // once.
    s_fqdn = fqdn;
    if (s_started)
        GcConnSetAuthFqdn(fqdn);
}

// The limits of the clear texts in their wire order, terminator included. Slot 0 belongs to the
// card number, which is copied separately.
const unsigned GC_PURCHASE_TEXT_CHARS[GC_PURCHASE_TEXTS] = {32, 64, 64, 28, 4,  4, 12,
                                                             8,  32, 28, 64, 64, 10};

// Returns false, with nothing created or sent, when there are too many products or the card number
// or code is too long for its buffer or for the encrypted block. True means that the request was
// made; its outcome comes as GC_NOTIFY_PURCHASE.
bool GcApiStorePurchase(const GcStorePurchase& purchase)
{
    const char16_t* card = purchase.cardNumber ? purchase.cardNumber : u"";
    const char16_t* code = purchase.securityCode ? purchase.securityCode : u"";
    if (purchase.count > GC_STORE_ITEMS || StrLen(card) > 32 || StrLen(code) > 6 ||
        StrUtf8Bytes(card) + StrUtf8Bytes(code) - 1 > VRL_MAX_TEXT_BYTES)
        return false;
    CPurchaseTrans* trans = new CPurchaseTrans();
    StrCopy(trans->m_text, card, arrsize(trans->m_text));
    StrCopy(trans->m_code2, code, arrsize(trans->m_code2));
    const uint32_t words[5] = {purchase.value, purchase.cardType, purchase.issueNumber,
                               purchase.startMonth, purchase.startYear};
    std::memcpy(trans->m_words, words, sizeof(words));
    // The order is that of GC_PURCHASE_TEXT_CHARS and of the message, and slot 7 must remain the
    // expiry, which the loop below treats specially.
    const char16_t* texts[GC_PURCHASE_TEXTS] = {
        nullptr,          purchase.name,       purchase.address,      purchase.city,
        purchase.stateCode, purchase.countryCode, purchase.postalCode, purchase.expiry,
        purchase.otherState, purchase.otherCountry, purchase.bank1,    purchase.bank2,
        purchase.bank3};
    for (unsigned i = 1; i < GC_PURCHASE_TEXTS; ++i) {
        const char16_t* text = texts[i] ? texts[i] : u"";
        char16_t* to = trans->m_texts[i];
        unsigned at = 0;
        // An expiry written "m/yy" is sent "0m/yy".
        if (i == 7 && text[0] && text[1] == u'/')
            to[at++] = u'0';
        // One place is left for the terminator: slot 4, with a limit of 4, takes three characters.
        // A zero put in front of an expiry counts towards its limit.
        for (unsigned k = 0; text[k] && at + 1 < GC_PURCHASE_TEXT_CHARS[i]; ++k)
            to[at++] = text[k];
        if (at && to[at - 1] >= 0xD800 && to[at - 1] <= 0xDBFF)
            --at; // never half of a surrogate pair
        to[at] = 0;
    }
    trans->m_count = purchase.count;
    // With no products the pointers are not read, so they may be null then.
    if (purchase.count) {
        std::memcpy(trans->m_items, purchase.productIds, purchase.count * 4);
        std::memcpy(trans->m_quantities, purchase.quantities, purchase.count * 4);
    }
    GcTransactionReap();
    return true;
}

// Connects to a game server with an entry block made from the caller's values, the key from the
// log-in and the current character's id. The log-in has to be complete, since it supplies that
// key. The result comes as GC_NOTIFY_GAME_ENTRY.
void GcApiEnterGame(uint32_t value1, uint32_t value2, const ExeAddr* address, uint32_t value3,
                    uint32_t value4, uint32_t value5)
{
    GcTransactionsCancelMatching(0x60000000);
    CEnterGameTrans* trans = new CEnterGameTrans();
    trans->m_address = *address;
    // The head takes 24 bytes; the key follows at 24, the character id at 40 and the last two
    // values at 56 and 60, 64 bytes together.
    const uint32_t head[6] = {0x000c0500, ProductGetBuild(), 1, value1, value2, value3};
    std::memcpy(trans->m_entry, head, sizeof(head));
    std::memcpy(trans->m_entry + 24, s_gameEntry, 16);
    std::memcpy(trans->m_entry + 40, s_charId, 16);
    std::memcpy(trans->m_entry + 56, &value4, 4);
    std::memcpy(trans->m_entry + 60, &value5, 4);
    GcTransactionReap();
}

void GcApiGetLoginKey(uint8_t key[16])
{
    std::memcpy(key, s_gameEntry, sizeof(s_gameEntry));
}

unsigned GcApiGetTerritory()
{
    return s_territory;
}

unsigned GcApiGetAccountTerritory()
{
    return s_accountTerritory;
}

void GcApiSetTerritory(int territory)
{
    // -3 means the territory in use, so it changes nothing.
    if (territory != -3)
        s_territory = unsigned(territory);
}

uint32_t GcApiGetAccountKind()
{
    return s_accountKind;
}

uint32_t GcApiGetPaidRenameCount()
{
    return s_paidRenames;
}

void GcApiAddPaidRename()
{
    ++s_paidRenames;
}

// Finds a key by binary search over the low halves of the sorted words: 0x00050012 is key 0x12
// with value 5. A missing key gives 0, the same as a stored value of 0.
uint32_t GcApiGetAccountValue(uint16_t key)
{
    const uint32_t* begin = s_accountValues.Ptr();
    const uint32_t* end = begin + s_accountValues.Count();
    const uint32_t* it = std::lower_bound(
        begin, end, key, [](uint32_t pair, uint16_t k) { return (pair & 0xFFFF) < k; });
    return it != end && (*it & 0xFFFF) == key ? *it >> 16 : 0;
}

// Returns the log-in connection's status, where 0 means that the value is valid; otherwise the
// value is set to 0xffffffff.
int GcApiGetSessionValue(uint32_t* value)
{
    uint32_t serial;
    const int status = GcAuthGetStatus(&serial);
    *value = status ? 0xffffffff : GcAuthGetSessionValue();
    return status;
}

// Reads the session value as a territory. A failed status and a number outside the territories
// both give -1 and 0xffffffff.
int GcApiGetClientTerritory(uint32_t* territory)
{
    uint32_t value = 0;
    if (GcApiGetSessionValue(&value) || value >= GC_TERRITORIES) {
        *territory = 0xffffffff;
        return -1;
    }
    *territory = value;
    return 0;
}

void GcApiGetAccountName(char16_t* buffer, unsigned chars)
{
    StrCopy(buffer, s_accountName, chars);
}

// This is the live buffer, not a copy: it changes with log-in, play, rename, travel and logout.
const char16_t* GcApiGetCurrentCharacter()
{
    return s_charName;
}

bool GcApiIsInGame()
{
    return GcApiGetGameConnection() != nullptr;
}

void GcApiGetLatency(uint32_t* newest, uint32_t* average)
{
    uint32_t history[GC_LATENCY_HISTORY];
    const unsigned n = GcGameGetLatencyHistory(history, GC_LATENCY_HISTORY);
    *newest = n ? history[0] : 0;
    uint64_t sum = 0;
    unsigned count = 0;
    // The average stops at the first zero entry: 80, 100, 0, 60 gives 90. The count guards the
    // division when there are no samples.
    for (unsigned i = 0; i < n && history[i]; ++i, ++count)
        sum += history[i];
    *average = count ? uint32_t(sum / count) : 0;
}

// Handles messages that belong to no transaction: it updates the account values and the friends
// here and forwards a few others as they are. The return value is 1 for unknown messages too.
int GcApiOnNotice(const void* record, void*)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    if (id == GC_AUTH_RECV_ACCOUNT_VALUES) {
        std::memcpy(s_accountWords[0], GcAuthRecordField(false, record, 1), 8);
        std::memcpy(s_accountWords[1], GcAuthRecordField(false, record, 2), 8);
        unsigned bytes = 0;
        const uint8_t* pairs = GcAuthRecordField(false, record, 3, &bytes);
        SetValues(pairs, bytes);
        // Posted without data; a listener reads the new values through GcApiGetAccountValue.
        GcNotifyPost(GC_NOTIFY_ACCOUNT_VALUES, nullptr, 0);
        return 1;
    }
    if (id == GC_AUTH_RECV_FRIEND || id == GC_AUTH_RECV_FRIEND_ADDED) {
        const GcFriend* entry = AddFriend(record);
        // Entries of the initial list are stored silently, and its end message reports the count;
        // a friend added later is announced by id.
        if (id == GC_AUTH_RECV_FRIEND_ADDED)
            GcNotifyPost(48, entry->id, sizeof(entry->id));
        return 1;
    }
    if (id == GC_AUTH_RECV_FRIENDS_END) {
        const uint32_t value = GcAuthRecordWord(false, record, 0);
        if (value) {
            PostTexts(value, 0, u"", u"");
        } else if (s_friends.Count()) {
            const uint32_t count = s_friends.Count();
            GcNotifyPost(50, &count, sizeof(count));
        }
        return 1;
    }
    if (id == GC_AUTH_RECV_NOTICE_TEXTS) {
        PostTexts(GcAuthRecordWord(false, record, 0), GcAuthRecordWord(false, record, 1),
                  reinterpret_cast<const char16_t*>(GcAuthRecordField(false, record, 2)),
                  reinterpret_cast<const char16_t*>(GcAuthRecordField(false, record, 3)));
        return 1;
    }
    // Server notices reach the user interface with their fields as sent.
    static const uint32_t NOTIFY_OF[][2] = {{10, 38}, {11, 44}, {12, 45}, {32, 40}, {33, 41}};
    for (const auto& pair : NOTIFY_OF)
        if (pair[0] == id) {
            const MsgSendRow* row = GcAuthFindDef(false, id);
            unsigned bytes = MsgDefValidate(row->cmds, row->count, MSG_FIELD_LIMIT_LARGE);
            // The first four bytes are the message id. They are skipped and taken off the size, so
            // the listener gets the fields alone.
            GcNotifyPost(pair[1], static_cast<const uint8_t*>(record) + 4, bytes - 4);
        }
    return 1;
}
