#include "tools/realm/realmaccounts.h"

#include "net/msg/msgutil.h"

#include <cstring>

namespace {

void Fresh(uint8_t out[16])
{
    std::memset(out, 0, 16);
    RandPoolFill(16, out);
}

std::string Key(const uint8_t bytes[16])
{
    return std::string(reinterpret_cast<const char*>(bytes), 16);
}

} // namespace

const char16_t REALM_ACCOUNT_DEMO[] = u"demo@tallowin.test";
const char16_t REALM_ACCOUNT_EMPTY[] = u"empty@tallowin.test";
const char16_t REALM_ACCOUNT_FULL[] = u"full@tallowin.test";
const char16_t REALM_ACCOUNT_RENAME[] = u"rename@tallowin.test";
const char16_t REALM_ACCOUNT_UNCHECKED[] = u"unchecked@tallowin.test";
const char16_t REALM_CHARACTER_RENAME[] = u"Old Name";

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
    const Fixture fixtures[] = {
        {REALM_ACCOUNT_DEMO,
         demoCharacters.empty() ? std::vector<std::u16string>{u"Ada Stone", u"Bran Moss"}
                                : demoCharacters,
         2, 1, 0},
        {REALM_ACCOUNT_EMPTY, {}, 0, 0, 0},
        {REALM_ACCOUNT_FULL, {u"Cai Fern", u"Dara Reed", u"Eli Thorn"}, 1, 0, 0},
        {REALM_ACCOUNT_RENAME, {REALM_CHARACTER_RENAME, u"Fay Birch"}, 0, 1, 0},
        {REALM_ACCOUNT_UNCHECKED, {u"Gil Heath"}, 0, 0, 2},
    };
    for (const Fixture& f : fixtures) {
        accounts->AddAccount(f.name, password, f.characters);
        accounts->AddPortalUser(f.name, password, {f.name});
        accounts->With(f.name, [&](RealmAccount& a) {
            a.emailStatus = f.emailStatus;
            a.values.clear();
            if (f.extraSlots)
                a.values[REALM_VALUE_EXTRA_SLOTS] = f.extraSlots;
            if (f.paidRenames)
                a.values[REALM_VALUE_PAID_RENAMES] = f.paidRenames;
            for (RealmCharacter& c : a.characters)
                if (f.name == std::u16string(REALM_ACCOUNT_RENAME) &&
                    c.name == REALM_CHARACTER_RENAME)
                    c.status = REALM_STATUS_MUST_RENAME;
        });
    }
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
        ch.summary = "summary";
        account.characters.push_back(ch);
    }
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
                                 uint8_t userId[16], uint16_t* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RealmPortalUser& u : m_users)
        if (u.user == user && u.password == password) {
            *error = u.loginError;
            std::memcpy(userId, u.userId, 16);
            return !u.loginError;
        }
    *error = 42; // unknown user or wrong password
    return false;
}

std::vector<std::u16string> CRealmAccounts::GameAccounts(const uint8_t userId[16])
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RealmPortalUser& u : m_users)
        if (!std::memcmp(u.userId, userId, 16))
            return u.gameAccounts;
    return {};
}

bool CRealmAccounts::IssueToken(const uint8_t userId[16], const std::u16string& account,
                                uint8_t token[16])
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RealmPortalUser& u : m_users)
        if (!std::memcmp(u.userId, userId, 16))
            for (const std::u16string& a : u.gameAccounts)
                if (a == account) {
                    Fresh(token);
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
    if (it == m_tokens.end() || it->second.first != Key(userId))
        return false;
    *account = it->second.second;
    m_tokens.erase(it);
    return true;
}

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
