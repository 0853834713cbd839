/*
 * Reads a profile file and hands each setting to the module that uses it, through that module's
 * setter. MainApplySettings chooses the path, from the environment or the program's folder, and
 * MainApplySettingsFrom does the reading. The settings stand apart: a missing or empty one makes
 * no setter call, and a refused one is logged while the rest still apply. Of all the values only
 * the file port is also kept here, for MainGetSettingsFilePort.
 */
#include "game/main/mainsettings.h"

#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/install/ospatch.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/osshell.h"
#include "base/crypt/crypt.h"
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "engine/agent/agent.h"
#include "engine/map/path/pathext.h"
#include "game/char/cli/charcliapi.h"
#include "game/download/dnsplash.h"
#include "game/net/cli/gcportal.h"
#include "game/ui/store/storephone.h"
#include "game/ui/store/storeshopcart.h"
#include "game/ui/uilogin.h"
#include "net/filecli/fcapi.h"
#include "net/diaglib/diaglib.h"
#include "net/msg/msgutil.h"
#include "net/services/vrlencrypt/vrlencrypt.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

unsigned s_mainsettingsFilePort; // the FilePort setting, 0 when none

// The highest agent id limit a setting may ask for.
const uint32_t MAIN_AGENT_ID_LIMIT_MAX = 1u << 20;

// Folds a missing key and an empty value into null, so a caller needs one test for both.
const char16_t* Get(HProfile profile, const char16_t* section, const char16_t* key)
{
    const char16_t* value = ProfileGetString(profile, section, key, nullptr, 0);
    return value && value[0] ? value : nullptr;
}

// Narrow settings are ASCII; anything else is refused by the setters.
std::vector<char> Narrow(const char16_t* text)
{
    // UTF-8 needs at most three bytes for one UTF-16 unit (a surrogate pair takes four for two
    // units), plus the terminator. Callers pass data() of the temporary straight to a setter, so
    // that pointer is good only until the call returns.
    std::vector<char> out(StrLen(text) * 3 + 1);
    StrToUtf8(out.data(), text, unsigned(out.size()));
    return out;
}

// Decodes digit pairs of either case, high digit first: "1f" gives 1 * 16 + 15 = 31. Empty text,
// an odd length or another character fails. A failure midway leaves the pairs decoded so far in
// the vector, so its content counts only when the result is true.
bool Hex(const char16_t* text, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    unsigned n = StrLen(text);
    if (!n || n % 2)
        return false;
    for (unsigned i = 0; i < n; i += 2) {
        unsigned v = 0;
        for (unsigned j = 0; j < 2; ++j) {
            const char16_t c = text[i + j];
            unsigned d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                return false;
            v = v * 16 + d;
        }
        bytes->push_back(uint8_t(v));
    }
    return true;
}

// "hexmodulus:exponent".
bool Key(const char16_t* text, std::vector<uint8_t>* modulus, uint32_t* exponent)
{
    const char16_t* colon = StrChr(text, u':');
    if (!colon)
        return false;
    // The text before the first colon is the modulus: "c5:3" gives the single byte 197 and the
    // exponent 3. The exponent is written before the modulus is checked, so it changes even when
    // the key is refused.
    std::u16string hex(text, colon);
    *exponent = StrToUnsigned(colon + 1, nullptr, 0);
    return Hex(hex.c_str(), modulus);
}

void Refused(const char* name)
{
    LogMsg(2, "Settings: %s refused", name);
}

} // namespace

// True means the file was loaded, even if single settings in it were refused. False means it was
// missing or unreadable, and then no setter has run.
bool MainApplySettingsFrom(const char16_t* path)
{
    if (!FileExists(path))
        return false;
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, path)) {
        HandleClose(profile);
        return false;
    }
    if (const char16_t* v = Get(profile, u"Servers", u"Domain"))
        if (!DnsSetDomain(0, Narrow(v).data()))
            Refused("Domain");
    if (const char16_t* v = Get(profile, u"Servers", u"PortalDomain"))
        if (!DnsSetDomain(1, Narrow(v).data()))
            Refused("PortalDomain");
    if (const char16_t* v = Get(profile, u"Servers", u"Hosts"))
        if (!ExeLookupSetHostOverride(Narrow(v).data()))
            Refused("Hosts");
    if (const char16_t* v = Get(profile, u"Servers", u"FilePort")) {
        const uint32_t port = StrToUnsigned(v, nullptr, 0);
        // Ports 1 to 65535 pass. A refused value leaves both the file client and the remembered
        // port as they were.
        if (port && port < 65536) {
            FileCliSetPort(port);
            s_mainsettingsFilePort = port;
        } else
            Refused("FilePort");
    }

    if (const char16_t* v = Get(profile, u"Map", u"PathLibrary"))
        if (!PeSetLibraryPath(Narrow(v).data()))
            Refused("PathLibrary");

    // The largest agent id the game server may use: every per-agent table is
    // sized by it, so it stays far below what a client could allocate.
    if (const char16_t* v = Get(profile, u"Agents", u"IdLimit")) {
        // Accepts 1 to 1048576, the bound itself included.
        const uint32_t limit = StrToUnsigned(v, nullptr, 0);
        if (limit && limit <= MAIN_AGENT_ID_LIMIT_MAX)
            AgentSetIdLimit(limit);
        else
            Refused("IdLimit");
    }
    // The largest player id and monster class index the game server may
    // name: the character client's tables are sized by them.
    if (const char16_t* v = Get(profile, u"Characters", u"PlayerIdLimit")) {
        // Only zero is turned away here; the upper bound is left to the setter's own answer.
        const uint32_t limit = StrToUnsigned(v, nullptr, 0);
        if (!limit || !CharCliSetPlayerIdLimit(limit))
            Refused("PlayerIdLimit");
    }
    if (const char16_t* v = Get(profile, u"Characters", u"MonsterClassLimit")) {
        const uint32_t limit = StrToUnsigned(v, nullptr, 0);
        if (!limit || !CharCliSetMonsterClassLimit(limit))
            Refused("MonsterClassLimit");
    }

    // The account box's domain suffixes by territory code.
    for (unsigned code : {1u, 3u, 4u, 5u, 6u}) {
        // Builds the key from one digit, so code 3 reads "Suffix3". This works only for codes
        // below 10.
        const std::u16string key = u"Suffix" + std::u16string(1, char16_t(u'0' + code));
        if (const char16_t* v = Get(profile, u"Login", key.c_str()))
            if (!ActCtlLoginSetSuffix(code, v))
                Refused("a log-in suffix");
    }

    static const struct
    {
        const char16_t* key;
        UrlSite site;
    } sites[] = {{u"Product", URL_SITE_PRODUCT},     {u"Account", URL_SITE_ACCOUNT},
                 {u"Help", URL_SITE_HELP},           {u"Wiki", URL_SITE_WIKI},
                 {u"Publisher", URL_SITE_PUBLISHER}, {u"PublisherHelp", URL_SITE_PUBLISHER_HELP},
                 {u"Store", URL_SITE_STORE},         {u"SecondProduct", URL_SITE_SECOND_PRODUCT}};
    // The sites share one refusal text, so the log does not tell which of them was turned down.
    for (const auto& s : sites) {
        if (const char16_t* v = Get(profile, u"Web", s.key))
            if (!UrlSetSiteBase(s.site, Narrow(v).data()))
                Refused("a web site");
    }
    if (const char16_t* v = Get(profile, u"Store", u"AdmittedRows"))
        if (!StoreCartSetAdmittedRowsText(v))
            Refused("AdmittedRows");
    if (const char16_t* v = Get(profile, u"Store", u"PaymentProvider"))
        if (!StorePhoneSetProviderBase(v))
            Refused("PaymentProvider");
    if (const char16_t* v = Get(profile, u"Web", u"Opener"))
        OsSetWebOpenProgram(Narrow(v).data());
    if (const char16_t* v = Get(profile, u"Mail", u"ReportServer"))
        if (!ErrMailSetServer(Narrow(v).data()))
            Refused("ReportServer");

    // Shared by the key settings below. Hex clears the vector first, and the || chains stop at a
    // failed decode, so no setter sees bytes left from an earlier setting.
    std::vector<uint8_t> bytes;
    uint32_t exponent = 0;
    if (const char16_t* v = Get(profile, u"Security", u"PatchKey"))
        if (!Key(v, &bytes, &exponent) ||
            !OsPatchSetPublicKey(bytes.data(), unsigned(bytes.size()), exponent))
            Refused("PatchKey");
    // The setter is given no length, so the modulus must be exactly VRL_MODULUS_BYTES long before
    // it is called.
    if (const char16_t* v = Get(profile, u"Security", u"CredentialKey"))
        if (!Key(v, &bytes, &exponent) || bytes.size() != VRL_MODULUS_BYTES ||
            !VrlSetPublicKey(bytes.data(), exponent))
            Refused("CredentialKey");
    // A SHA-256 digest is 32 bytes, written as 64 hex digits. The length is checked here because
    // the setter receives only the pointer.
    if (const char16_t* v = Get(profile, u"Security", u"PortalLibrarySha256"))
        if (!Hex(v, &bytes) || bytes.size() != 32 || !GcPortalSetLibraryHash(bytes.data()))
            Refused("PortalLibrarySha256");
    if (const char16_t* v = Get(profile, u"Security", u"KeyExchange"))
        if (!Hex(v, &bytes) || !MsgDhSetParams(unsigned(bytes.size()), bytes.data()))
            Refused("KeyExchange");
    {
        // The key-mixing constants: five addends and five masks.
        const char16_t* addends = Get(profile, u"Security", u"DeriveAddends");
        const char16_t* masks = Get(profile, u"Security", u"DeriveMasks");
        if (addends || masks) {
            // Starts from the constants in force, so a list that is not given keeps its present
            // values.
            CryptDeriveConstants constants = CryptGetDeriveConstants();
            bool ok = true;
            for (unsigned i = 0; i < 5; ++i) {
                if (addends) {
                    const char16_t* text =
                        ProfileGetString(profile, u"Security", u"DeriveAddends", nullptr, i);
                    // A list with fewer than five items clears ok, but the loop runs on. It writes
                    // only to the local copy, so nothing in force has changed yet.
                    ok = ok && text;
                    if (text)
                        constants.addends[i] = StrToUnsigned(text, nullptr, 0);
                }
                if (masks) {
                    const char16_t* text =
                        ProfileGetString(profile, u"Security", u"DeriveMasks", nullptr, i);
                    ok = ok && text;
                    if (text)
                        constants.masks[i] = StrToUnsigned(text, nullptr, 0);
                }
            }
            // All or nothing: one short list also discards the other, complete one.
            if (ok)
                CryptSetDeriveConstants(constants);
            else
                Refused("DeriveAddends or DeriveMasks");
        }
    }
    if (const char16_t* v = Get(profile, u"Update", u"BuildFileId"))
        DownloadSetBuildFileId(StrToUnsigned(v, nullptr, 0));
    {
        const char16_t* echo = Get(profile, u"Diag", u"EchoHost");
        const char16_t* servers = Get(profile, u"Diag", u"ServerHosts");
        const char16_t* trace = Get(profile, u"Diag", u"TraceHost");
        std::vector<std::string> names;
        if (servers) {
            std::string all = Narrow(servers).data();
            size_t at = 0;
            // Splits at single spaces and stops once the table is full; further names are ignored.
            // With "a  b" the second space yields an empty name, which is skipped, leaving "a" and
            // "b".
            while (names.size() < NETDIAG_SERVER_HOSTS && at < all.size()) {
                const size_t end = all.find(' ', at);
                const std::string name = all.substr(at, end == std::string::npos ? end : end - at);
                if (!name.empty())
                    names.push_back(name);
                at = end == std::string::npos ? all.size() : end + 1;
            }
            // Pads with empty names, so that with a list given each slot below points at a string
            // and none stays null.
            names.resize(NETDIAG_SERVER_HOSTS);
        }
        // These pointers borrow from names, which must not change or go away before the call below
        // has returned.
        const char* serverNames[NETDIAG_SERVER_HOSTS] = {};
        for (unsigned i = 0; i < names.size(); ++i)
            serverNames[i] = names[i].c_str();
        // One call carries all three settings, with null for each one that is not given. It is
        // skipped when none of them is.
        if (echo || servers || trace)
            NetDiagSetHosts(echo ? Narrow(echo).data() : nullptr, servers ? serverNames : nullptr,
                            trace ? Narrow(trace).data() : nullptr);
    }
    // Closed only here, after the last setter call, because the values read above come from the
    // profile.
    HandleClose(profile);
    LogMsg(0, "Settings read from %s", OsPosixPathText(path).c_str());
    return true;
}

void MainApplySettings()
{
    char16_t path[MAX_PATH];
    const char* named = std::getenv("TALLOWIN_SETTINGS");
    // A file named in the environment replaces the default one: if it cannot be read, that is
    // logged and Settings.ini is not tried.
    if (named && named[0]) {
        OsPathFromPosix(path, named, MAX_PATH);
        if (!MainApplySettingsFrom(path))
            LogMsg(2, "Settings file %s cannot be read", OsPosixPathText(path).c_str());
        return;
    }
    char16_t folder[MAX_PATH];
    PathGetProgramDir(folder, MAX_PATH);
    PathAddFilename(path, folder, u"Settings.ini", MAX_PATH);
    // The result is dropped: Settings.ini is optional, and a run without it goes on without a
    // message.
    MainApplySettingsFrom(path);
}

// Reads 0 until a settings file with an accepted port has been applied, so call it after
// MainApplySettings.
unsigned MainGetSettingsFilePort()
{
    return s_mainsettingsFilePort;
}
