/*
 * Keeps game accounts, portal users and log-in tokens in memory for the realm tool, and fills them
 * with ready-made test accounts. A portal user logs in with PortalLogin, passes PortalSecondAuth
 * if a second code is set, and may then list its game accounts and draw a token for one with
 * IssueToken; TakeToken trades that token once for the account name. The account list, user list
 * and token table share m_mutex, which the methods here hold while they touch them. The fixtures
 * are built through the same public methods, so accounts and users must be added before they are
 * adjusted by name.
 */
#include "tools/realm/realmaccounts.h"

#include "game/char/chardata.h"
#include "game/char/summaryrecord.h"
#include "net/msg/msgutil.h"

#include <cstring>
#include <string>

namespace {

// Character ids, portal user ids and log-in tokens all come from here: 16 bytes out of the random
// pool.
void Fresh(uint8_t out[16])
{
    std::memset(out, 0, 16);
    RandPoolFill(16, out);
}

// The length is passed explicitly because the bytes are binary: a zero byte inside an id or token
// must not cut the key short.
std::string Key(const uint8_t bytes[16])
{
    return std::string(reinterpret_cast<const char*>(bytes), 16);
}

// An account with its characters and nothing to pass after its log-in.
void RealmaccountsAddPlain(CRealmAccounts* accounts, const std::u16string& name,
                           const std::u16string& password,
                           const std::vector<std::u16string>& characters)
{
    accounts->AddAccount(name, password, characters);
    // AddAccount sets only the name, digest and characters, so the other fields are adjusted
    // afterwards through With.
    accounts->With(name, [](RealmAccount& a) {
        a.emailStatus = 0;
        a.values.clear();
    });
}

} // namespace

const char16_t REALM_ACCOUNT_DEMO[] = u"demo@tallowin.test";
const char16_t REALM_ACCOUNT_EMPTY[] = u"empty@tallowin.test";
const char16_t REALM_ACCOUNT_FULL[] = u"full@tallowin.test";
const char16_t REALM_ACCOUNT_RENAME[] = u"rename@tallowin.test";
const char16_t REALM_ACCOUNT_UNCHECKED[] = u"unchecked@tallowin.test";
const char16_t REALM_ACCOUNT_RETURNED[] = u"returned@tallowin.test";
const char16_t REALM_ACCOUNT_OLD_EULA[] = u"oldeula@tallowin.test";
const char16_t REALM_ACCOUNT_MATRIX[] = u"matrix@tallowin.test";
const char16_t REALM_ACCOUNT_SEVERAL[] = u"several@tallowin.test";
const char16_t REALM_ACCOUNT_SECURE[] = u"secure@tallowin.test";
const char16_t REALM_ACCOUNT_REAUTH[] = u"reauth@tallowin.test";
const char16_t REALM_ACCOUNT_CONCISE[] = u"concise@tallowin.test";
const char16_t REALM_MATRIX_ANSWER[] = u"517";
const char16_t REALM_SECOND_AUTH_CODE[] = u"24680";
// The rename fixture must list a character of exactly this name, since the flagging loop in
// RealmAccountsAddFixtures looks for it.
const char16_t REALM_CHARACTER_RENAME[] = u"Old Name";

std::u16string RealmKindAccount(uint32_t kind)
{
    // The digits are plain ASCII, so widening each char to char16_t through the iterators gives
    // the right text.
    const std::string number = std::to_string(kind);
    return u"kind" + std::u16string(number.begin(), number.end()) + u"@tallowin.test";
}

// Builds a preferences record with one flag set: a two-byte version, the tag 'f', a two-byte
// length, a count byte and two equal bit maps, with the low byte first in both two-byte numbers.
// The map size must fit the count byte, so key can be at most 2015, which gives 252 bytes.
std::string RealmPrefsWithFlag(unsigned key)
{
    const unsigned version = 8; // the account record's
    // The map grows in whole 32-bit words: key 31 needs 4 bytes, key 40 needs 4 * (1 + 1) = 8.
    const unsigned n = 4 * (key / 32 + 1);
    std::string record;
    record += char(version);
    record += char(version >> 8);
    record += 'f';
    // Counts what follows the length field: the count byte and both maps, so 17 for a map of 8
    // bytes.
    const unsigned length = 1 + 2 * n;
    record += char(length);
    record += char(length >> 8);
    record += char(n);
    std::string map(n, '\0');
    // Bits run from the lowest in each byte: key 40 sets bit 0 of byte 5, key 43 would set bit 3
    // of it.
    map[key / 8] = char(1u << (key % 8));
    return record + map + map;
}

void RealmAccountsAddFixtures(CRealmAccounts* accounts, const std::u16string& password,
                              const std::vector<std::u16string>& demoCharacters)
{
    struct Fixture
    {
        const char16_t* name;
        std::vector<std::u16string> characters;
        uint16_t extraSlots, paidRenames;
        uint32_t emailStatus;
    };
    // Columns follow Fixture: name, characters, extra slots, paid renames, e-mail status. The demo
    // row falls back to two built-in characters when the caller passes none.
    const Fixture fixtures[] = {
        {REALM_ACCOUNT_DEMO,
         demoCharacters.empty() ? std::vector<std::u16string>{u"Ada Stone", u"Bran Moss"}
                                : demoCharacters,
         2, 1, 0},
        {REALM_ACCOUNT_EMPTY, {}, 0, 0, 0},
        {REALM_ACCOUNT_FULL, {u"Cai Fern", u"Dara Reed", u"Eli Thorn"}, 1, 0, 0},
        {REALM_ACCOUNT_RENAME, {REALM_CHARACTER_RENAME, u"Fay Birch"}, 0, 1, 0},
        {REALM_ACCOUNT_UNCHECKED, {u"Gil Heath"}, 0, 0, 2},
        {REALM_ACCOUNT_RETURNED, {u"Hal Marsh"}, 0, 0, 3},
        {REALM_ACCOUNT_OLD_EULA, {u"Ivy Glen"}, 0, 0, 0},
        {REALM_ACCOUNT_MATRIX, {u"Jon Ridge"}, 0, 0, 0},
        {REALM_ACCOUNT_SECURE, {u"Kit Vale"}, 0, 0, 0},
    };
    for (const Fixture& f : fixtures) {
        accounts->AddAccount(f.name, password, f.characters);
        // The portal user has the same name and password as its single game account.
        accounts->AddPortalUser(f.name, password, {f.name});
        accounts->With(f.name, [&](RealmAccount& a) {
            a.emailStatus = f.emailStatus;
            a.values.clear();
            // A zero count leaves no entry in values at all, rather than an entry holding 0.
            if (f.extraSlots)
                a.values[REALM_VALUE_EXTRA_SLOTS] = f.extraSlots;
            if (f.paidRenames)
                a.values[REALM_VALUE_PAID_RENAMES] = f.paidRenames;
            // Wrapping the constant in a u16string makes this a comparison of text; f.name and the
            // constant are both bare pointers, and comparing those would only compare addresses.
            for (RealmCharacter& c : a.characters)
                if (f.name == std::u16string(REALM_ACCOUNT_RENAME) &&
                    c.name == REALM_CHARACTER_RENAME)
                    c.status = REALM_STATUS_MUST_RENAME;
            if (f.name == std::u16string(REALM_ACCOUNT_OLD_EULA))
                a.eulaVersion = REALM_EULA_OLD_VERSION;
            if (f.name == std::u16string(REALM_ACCOUNT_MATRIX)) {
                a.matrixCells[0] = 3;
                a.matrixCells[1] = 40;
                a.matrixCells[2] = 77;
                a.matrixAnswer = REALM_MATRIX_ANSWER;
            }
        });
    }
    // Has to follow the loop, because setting a code changes only users that already exist.
    accounts->SetPortalSecondCode(REALM_ACCOUNT_SECURE, REALM_SECOND_AUTH_CODE);
    // The account screens' accounts: one character each, nothing else to pass.
    auto plain = [&](const std::u16string& name, const std::vector<std::u16string>& characters) {
        RealmaccountsAddPlain(accounts, name, password, characters);
        accounts->AddPortalUser(name, password, {name});
    };
    for (uint32_t kind : REALM_ACCOUNT_KINDS) {
        plain(RealmKindAccount(kind), {u"Max Kind"});
        accounts->With(RealmKindAccount(kind), [&](RealmAccount& a) { a.kind = kind; });
    }
    // Two characters: playing the one not played last asks the server.
    plain(REALM_ACCOUNT_REAUTH, {u"Ned Renew", u"Oda Renew"});
    accounts->With(REALM_ACCOUNT_REAUTH, [](RealmAccount& a) { a.renewLogIn = true; });
    plain(REALM_ACCOUNT_CONCISE, {u"Ola Brief"});
    accounts->With(REALM_ACCOUNT_CONCISE, [](RealmAccount& a) {
        a.prefs = RealmPrefsWithFlag(REALM_PREF_KEY_CONCISE_OFFER);
    });
    // One portal user, three game accounts: the player chooses one.
    std::vector<std::u16string> several;
    // These go through RealmaccountsAddPlain and not the plain lambda, so that none of the three
    // gets a portal user of its own.
    for (const char16_t* suffix : {u"a", u"b", u"c"}) {
        several.push_back(std::u16string(u"several-") + suffix + u"@tallowin.test");
        RealmaccountsAddPlain(accounts, several.back(), password,
                              {std::u16string(u"Lee Moor ") + suffix});
    }
    accounts->AddPortalUser(REALM_ACCOUNT_SEVERAL, password, several);
}

// Levels fall from 20 to 6 along the list and start again: index 14 gives 6, index 15 gives 20.
uint32_t RealmCharacterLevel(unsigned index)
{
    return 20 - index % 15;
}

std::string RealmCharacterSummary(unsigned index)
{
    // A character of the first campaign, standing in the run command's
    // world: professions, sex and looks vary along the list, so that
    // character select shows different characters.
    SummaryRecord record = {};
    const uint32_t primary = 1 + index % 10;
    // The offset of 3 within a cycle of 10 keeps the second profession different from the first:
    // index 0 gives 1 and 4, index 7 gives 8 and 1.
    const uint32_t secondary = 1 + (index + 3) % 10;
    record.id = CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, primary) |
                CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, index % 2) |
                CharDataAppearanceEncode(CHAR_APPEARANCE_FACE, index % 3) |
                CharDataAppearanceEncode(CHAR_APPEARANCE_HAIR_COLOR, index % 3) |
                CharDataAppearanceEncode(CHAR_APPEARANCE_HAIR_STYLE, index % 5) |
                CharDataAppearanceEncode(CHAR_APPEARANCE_SKIN_COLOR, index % 4) |
                CharDataAppearanceEncode(CHAR_APPEARANCE_BODY_SCALE, 2 + index % 3);
    record.kind = 1;
    record.valueD = RealmCharacterLevel(index);
    record.valueE = REALM_CHARACTER_MAP;
    record.valueF = REALM_CHARACTER_MAP_CODE;
    record.valueH = secondary == primary ? 0 : secondary;
    TArray<uint8_t> bytes;
    SummaryRecordPack(record, &bytes);
    // The packed record is binary, so the string is made from pointer and count and keeps any zero
    // bytes.
    return std::string(reinterpret_cast<const char*>(bytes.Ptr()), bytes.Count());
}

void CRealmAccounts::AddAccount(const std::u16string& name, const std::u16string& password,
                                const std::vector<std::u16string>& characters)
{
    RealmAccount account;
    account.name = name;
    PasswordHashCompute(name.c_str(), password.c_str(), account.digest);
    for (const std::u16string& c : characters) {
        RealmCharacter ch;
        ch.name = c;
        Fresh(ch.id);
        // The size is read before the push, so the first character has index 0 and its level and
        // looks follow its place in the list.
        ch.summary = RealmCharacterSummary(unsigned(account.characters.size()));
        account.characters.push_back(ch);
    }
    // Hashing and packing are done before the lock is taken, so other threads wait only for the
    // push.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts.push_back(account);
}

void CRealmAccounts::AddPortalUser(const std::u16string& user, const std::u16string& password,
                                   const std::vector<std::u16string>& gameAccounts,
                                   uint16_t loginError)
{
    RealmPortalUser u;
    u.user = user;
    u.password = password;
    Fresh(u.userId);
    u.gameAccounts = gameAccounts;
    u.loginError = loginError;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_users.push_back(u);
}

bool CRealmAccounts::PortalLogin(const std::u16string& user, const std::u16string& password,
                                 uint8_t userId[16], uint16_t* error, bool* needsSecond)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Name and password must both match. A user with a loginError still gets its userId filled in,
    // but is not logged in and the call returns false with that error.
    for (RealmPortalUser& u : m_users)
        if (u.user == user && u.password == password) {
            *error = u.loginError;
            std::memcpy(userId, u.userId, 16);
            // Each password log-in asks for the second code afresh and restarts the count of
            // failures.
            u.secondPassed = false;
            u.secondFailures = 0;
            u.loggedIn = !u.loginError;
            // needsSecond may be null, and is left untouched when no user matches.
            if (needsSecond)
                *needsSecond = !u.secondCode.empty();
            return !u.loginError;
        }
    // A wrong password ends the user's earlier log-in too.
    for (RealmPortalUser& u : m_users)
        if (u.user == user)
            u.loggedIn = u.secondPassed = false;
    *error = 42; // unknown user or wrong password
    return false;
}

// The list is empty for an unknown id, for a user who is not logged in, and for one whose second
// code is still outstanding.
std::vector<std::u16string> CRealmAccounts::GameAccounts(const uint8_t userId[16])
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RealmPortalUser& u : m_users)
        if (!std::memcmp(u.userId, userId, 16))
            return u.loggedIn && (u.secondCode.empty() || u.secondPassed)
                       ? u.gameAccounts
                       : std::vector<std::u16string>{};
    return {};
}

bool CRealmAccounts::PortalSecondAuth(const uint8_t userId[16], const std::u16string& code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (RealmPortalUser& u : m_users)
        if (!std::memcmp(u.userId, userId, 16)) {
            // The code counts only after the password step; a user without a second code has
            // nothing to pass here and gets false.
            if (!u.loggedIn || u.secondCode.empty())
                return false;
            if (u.secondCode != code) {
                // The failure that reaches REALM_SECOND_AUTH_TRIES ends the log-in, so the user
                // must go through PortalLogin again.
                if (++u.secondFailures >= REALM_SECOND_AUTH_TRIES)
                    u.loggedIn = u.secondPassed = false;
                return false;
            }
            u.secondPassed = true;
            return true;
        }
    return false;
}

std::u16string CRealmAccounts::PortalUserName(const uint8_t userId[16])
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RealmPortalUser& u : m_users)
        if (!std::memcmp(u.userId, userId, 16))
            return u.user;
    return {};
}

// An empty code switches the second step off for that user; an unknown name changes nothing.
void CRealmAccounts::SetPortalSecondCode(const std::u16string& user, const std::u16string& code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (RealmPortalUser& u : m_users)
        if (u.user == user)
            u.secondCode = code;
}

// Succeeds only for a fully logged-in user and an account on that user's own list; otherwise token
// is left unwritten.
bool CRealmAccounts::IssueToken(const uint8_t userId[16], const std::u16string& account,
                                uint8_t token[16])
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RealmPortalUser& u : m_users)
        if (!std::memcmp(u.userId, userId, 16) && u.loggedIn &&
            (u.secondCode.empty() || u.secondPassed))
            for (const std::u16string& a : u.gameAccounts)
                if (a == account) {
                    Fresh(token);
                    // The token is stored with the id of the user it was issued to, which
                    // TakeToken compares.
                    m_tokens[Key(token)] = {Key(userId), account};
                    return true;
                }
    return false;
}

bool CRealmAccounts::TakeToken(const uint8_t userId[16], const uint8_t token[16],
                               std::u16string* account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tokens.find(Key(token));
    // A token presented with another user's id is refused but stays in the table, so its owner can
    // still use it.
    if (it == m_tokens.end() || it->second.first != Key(userId))
        return false;
    *account = it->second.second;
    // Erasing makes the token good for one use; a second call with it returns false.
    m_tokens.erase(it);
    return true;
}

// Unlike AddAccount this takes a finished 20-byte digest and refuses a name already present. The
// search and the push happen under one lock, so two callers cannot both create the same name.
bool CRealmAccounts::Create(const std::u16string& name, const uint8_t digest[20])
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RealmAccount& a : m_accounts)
        if (a.name == name)
            return false;
    RealmAccount account;
    account.name = name;
    std::memcpy(account.digest, digest, 20);
    m_accounts.push_back(account);
    return true;
}

std::vector<std::u16string> CRealmAccounts::AccountNames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::u16string> names;
    for (const RealmAccount& a : m_accounts)
        names.push_back(a.name);
    return names;
}

// Overwrites the whole buffer before emptying the string, as clear() alone leaves the old
// characters in memory. The volatile pointer keeps the compiler from dropping writes whose result
// is not read again.
void RealmWipe(std::string* text)
{
    volatile char* p = text->data();
    // Running to capacity() rather than size() also covers characters left behind by a longer
    // earlier value.
    for (size_t i = 0; i < text->capacity(); ++i)
        p[i] = 0;
    text->clear();
}

void RealmWipe(std::u16string* text)
{
    volatile char16_t* p = text->data();
    for (size_t i = 0; i < text->capacity(); ++i)
        p[i] = 0;
    text->clear();
}

// Moves the payment and purchase details out of the account: they are copied first, then removed
// from it, so a second call finds these fields empty.
RealmStoreRecord RealmTakeStoreRecord(CRealmAccounts* accounts, const std::u16string& account)
{
    RealmStoreRecord record;
    accounts->With(account, [&](RealmAccount& a) {
        record.payment = a.payment;
        record.purchaseWords = a.purchaseWords;
        record.purchaseTexts = a.purchaseTexts;
        record.billing = a.billing;
        RealmWipe(&a.payment);
        for (uint32_t& word : a.purchaseWords)
            word = 0;
        a.purchaseWords.clear();
        // Each string is wiped before the vector is cleared, because clear() destroys the strings
        // without zeroing their memory.
        for (std::u16string& text : a.purchaseTexts)
            RealmWipe(&text);
        a.purchaseTexts.clear();
        for (std::u16string& text : a.billing)
            RealmWipe(&text);
        a.billing.clear();
    });
    return record;
}
