/*
 * Turns "key = value" text into the settings of a set of loopback servers and back again, and
 * reads or creates the file that holds the demo account. Both kinds of text pass through one line
 * splitter, which yields numbered key and value pairs. Settings are then applied pair by pair over
 * the struct the caller passes in, and checked as a whole once the last layer is in. The readers
 * answer false with a reason in *error; the settings struct is changed as the lines are read, so
 * after a failure it may hold part of the new values.
 */
#include "tools/realmsrv/realmsrvconfig.h"

#include "net/msg/msgutil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

const char REALMSRV_DEMO_USER[] = "demo@tallowin.test";
const char REALMSRV_DEMO_ACCOUNT[] = "demo@tallowin.test";
// One value with a comma between names: RealmSrvAccountsLoad splits it there, so this gives two
// characters.
const char REALMSRV_DEMO_CHARACTERS[] = "Ada Stone, Bran Moss";
const unsigned REALMSRV_PASSWORD_CHARS = 20;
// The shared defaults every configuration of a folder reads first.
const char REALMSRV_DEFAULTS[] = "defaults.conf";

// Strips blanks, tabs and the carriage return that getline leaves on lines ending in CR LF. For "
// a b \r" first is 2 and last is 4, so three characters, "a b", are kept. Text with nothing but
// such characters gives an empty string.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits "key = value" lines; comments and blank lines are skipped. False
// with "line N: ..." for a line without "=" or a key given twice.
bool RealmsrvLines(const std::string& text,
                   std::vector<std::pair<unsigned, std::pair<std::string, std::string>>>* lines,
                   std::string* error)
{
    std::istringstream in(text);
    std::string line;
    std::set<std::string> seen;
    // Blank and comment lines count too, so the number in a message is the line's place in the
    // file.
    for (unsigned number = 1; std::getline(in, line); ++number) {
        // The cut comes before the split and knows no quoting, so no key or value can hold a "#":
        // "password = ab#cd" gives the value "ab".
        const size_t hash = line.find('#');
        line = Trim(hash == std::string::npos ? line : line.substr(0, hash));
        if (line.empty())
            continue;
        const size_t equals = line.find('=');
        // A line without "=" gets an empty key here, so it shares the error below with a line such
        // as "= x". Only the first "=" splits: "a = b=c" gives key "a" and value "b=c".
        const std::string key = equals == std::string::npos ? "" : Trim(line.substr(0, equals));
        if (key.empty()) {
            *error = "line " + std::to_string(number) + ": not a \"key = value\" line";
            return false;
        }
        // The set lives for one call, so a key may come again in another file; that is what lets a
        // configuration override its defaults.
        if (!seen.insert(key).second) {
            *error = "line " + std::to_string(number) + ": " + key + " is given twice";
            return false;
        }
        // The value may be empty here; the callers decide whether that is an error.
        lines->push_back({number, {key, Trim(line.substr(equals + 1))}});
    }
    return true;
}

// Accepts 0 to 65535 in plain digits. The length and digit tests must come before stoul, which
// throws on text that is no number or is too large. "65536" passes both and fails only the last
// comparison, when *port has already been set.
bool Port(const std::string& text, unsigned* port)
{
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *port = unsigned(std::stoul(text));
    return *port < 65536;
}

bool Loopback(const std::string& text, uint32_t* ip)
{
    in_addr address;
    if (inet_pton(AF_INET, text.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127)
        return false;
    *ip = ntohl(address.s_addr);
    return true;
}

// Widens byte by byte without decoding, which is right for ASCII alone. RealmSrvAccountsLoad
// therefore runs Printable over a value before it comes here.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Allows the codes 32 to 126. Where char is signed, bytes from 128 up are negative and fail the
// first comparison; where it is unsigned they fail the second. Empty text passes, so the caller
// tests for that separately.
bool Printable(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 127; });
}

std::string FreshPassword()
{
    // 32 letters and digits, none that are easily mistaken for another.
    static const char ALPHABET[] = "abcdefghjkmnpqrstuvwxyz23456789AB";
    uint8_t bytes[REALMSRV_PASSWORD_CHARS];
    RandPoolFill(sizeof(bytes), bytes);
    std::string password;
    // 256 is a multiple of 32, so the remainder favours no character: each index from 0 to 31
    // comes from exactly 8 byte values. The alphabet has no blank, "#" or "=", so a password reads
    // back unchanged through RealmsrvLines.
    for (uint8_t b : bytes)
        password += ALPHABET[b % 32];
    std::fill(std::begin(bytes), std::end(bytes), uint8_t(0));
    return password;
}

// Creates the file in the form RealmSrvAccountsLoad reads, with a new password. A file that
// already exists is never overwritten: O_EXCL makes the open fail instead.
bool MakeAccountsFile(const std::string& path, std::string* error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot make the realm file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text = "# The test realm's accounts: test data for the demo, yours alone.\n"
                       "user = " +
                       std::string(REALMSRV_DEMO_USER) + "\npassword = " + FreshPassword() +
                       "\naccount = " + REALMSRV_DEMO_ACCOUNT +
                       "\ncharacters = " + REALMSRV_DEMO_CHARACTERS + "\n";
    // The umask can take bits away from the mode given to open, so fchmod sets exactly 0600, the
    // mode the loader's message asks for. A short write counts as failure, and fsync reports
    // errors that appear only when the data goes to disk.
    const bool written = fchmod(fd, 0600) == 0 &&
                         write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
                         fsync(fd) == 0;
    std::fill(text.begin(), text.end(), '\0');
    close(fd);
    if (!written) {
        // A partial file left behind would be found by the next start, which would then try to
        // read it instead of making a new one.
        unlink(path.c_str());
        *error = "cannot write the realm file " + path;
        return false;
    }
    return true;
}

// Applies one file's lines over *config: a key replaces what an earlier file
// gave it (servers names the whole set anew).
bool RealmsrvApply(const std::string& text, RealmSrvConfig* config, std::string* error)
{
    std::vector<std::pair<unsigned, std::pair<std::string, std::string>>> lines;
    if (!RealmsrvLines(text, &lines, error))
        return false;
    for (const auto& [number, entry] : lines) {
        const std::string& key = entry.first;
        const std::string& value = entry.second;
        const std::string at = "line " + std::to_string(number) + ": ";
        bool ok = true;
        if (key == "servers") {
            std::istringstream words(value);
            std::string word;
            // An empty value is refused. Since the value is trimmed, anything else holds at least
            // one word, so a line that passes has switched on at least one server.
            ok = !value.empty();
            config->file = config->auth = config->game = false;
            while (ok && words >> word) {
                if (word == "file")
                    config->file = true;
                else if (word == "auth")
                    config->auth = true;
                else if (word == "game")
                    config->game = true;
                else {
                    *error = at + "\"" + word + "\" is no server (file, auth or game)";
                    return false;
                }
            }
        } else if (key == "port") {
            ok = Port(value, &config->port);
        } else if (key == "portal.port") {
            ok = Port(value, &config->portalPort);
        } else if (key == "file.address" || key == "auth.address" || key == "game.address") {
            // The first letter is enough to choose because the condition above admits just these
            // three keys. Another address key would need its own arm, or it would fall to one of
            // these.
            uint32_t* ip = key[0] == 'f'   ? &config->fileIp
                           : key[0] == 'a' ? &config->authIp
                                           : &config->gameIp;
            if (!Loopback(value, ip)) {
                *error = at + value + " is not a loopback address";
                return false;
            }
        } else if (key == "content" || key == "accounts" || key == "game.script" ||
                   key == "path-library" || key == "auth.notices" || key == "auth.notices.later") {
            ok = !value.empty();
            // The last arm stands for path-library. A key added to the condition above but not to
            // this chain would silently overwrite pathLibrary.
            std::string* path = key == "content"              ? &config->content
                                : key == "accounts"           ? &config->accounts
                                : key == "game.script"        ? &config->gameScript
                                : key == "auth.notices"       ? &config->authNotices
                                : key == "auth.notices.later" ? &config->authNoticesLater
                                                              : &config->pathLibrary;
            *path = value;
        } else if (key.rfind("game.script.", 0) == 0) {
            // What follows the prefix is the map number, 0 to 65535: "game.script.12" sets the
            // script for map 12. Entries are added one map at a time, so maps named in the
            // defaults stay unless the later file names them too.
            const std::string number = key.substr(std::string("game.script.").size());
            ok = !value.empty() && !number.empty() && number.size() <= 5 &&
                 number.find_first_not_of("0123456789") == std::string::npos &&
                 std::stoul(number) <= 0xffff;
            // The conversion must wait for ok, as stoul throws on an empty or non-numeric suffix.
            if (ok)
                config->gameMapScripts[uint32_t(std::stoul(number))] = value;
        } else if (key == "store.rows") {
            // Catalogue rows below 100, separated by blanks.
            std::istringstream words(value);
            std::string word;
            // The list is replaced as a whole, not added to what the defaults gave.
            config->storeRows.clear();
            while (ok && words >> word) {
                // Two digits at most keeps a row within 0 to 99: "63 84 17" gives three rows,
                // while "100" ends the loop and fails the line.
                ok = word.size() <= 2 && word.find_first_not_of("0123456789") == std::string::npos;
                if (ok)
                    config->storeRows.push_back(uint32_t(std::stoul(word)));
            }
            ok = ok && !config->storeRows.empty();
        } else if (key == "domain") {
            ok = !value.empty() && value.size() < 64 &&
                 value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789-.") == std::string::npos;
            config->domain = value;
        } else {
            *error = at + "unknown key \"" + key + "\"";
            return false;
        }
        // The shared exit for branches that only set ok. Branches with a more exact reason fill
        // *error and return by themselves.
        if (!ok) {
            *error = at + "bad value for " + key;
            return false;
        }
    }
    return true;
}

// What the whole configuration must hold, whichever file gave it.
bool RealmsrvCheck(const RealmSrvConfig* config, std::string* error)
{
    if (!config->file && !config->auth && !config->game) {
        *error = "no servers named (servers = file auth game)";
        return false;
    }
    if (config->file && config->content.empty()) {
        *error = "the file server needs its content archive (content = FILE)";
        return false;
    }
    if (config->auth && config->accounts.empty()) {
        *error = "the log-in server needs the realm file (accounts = FILE)";
        return false;
    }
    // Every server listens on the one port: their addresses differ.
    std::set<uint32_t> ips;
    unsigned servers = 0;
    for (auto [on, ip] :
         {std::pair{config->file, config->fileIp}, std::pair{config->auth, config->authIp},
          std::pair{config->game, config->gameIp}}) {
        servers += on;
        if (on)
            ips.insert(ip);
    }
    if (ips.size() != servers) {
        *error = "two servers share an address; each needs its own on the one port";
        return false;
    }
    return true;
}

// The whole file into *text; false when it cannot be read.
bool RealmsrvReadFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

std::string RealmSrvIpText(uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." +
           std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255);
}

bool RealmSrvConfigParse(const std::string& text, RealmSrvConfig* config, std::string* error)
{
    // Fields the text does not name keep what the caller's struct held, so start from a fresh
    // RealmSrvConfig to get the built-in defaults.
    return RealmsrvApply(text, config, error) && RealmsrvCheck(config, error);
}

bool RealmSrvConfigLoad(const std::string& path, RealmSrvConfig* config, std::string* error)
{
    const std::filesystem::path file(path);
    // For a bare file name the parent path is empty, so this looks in the current folder.
    const std::string defaults = (file.parent_path() / REALMSRV_DEFAULTS).string();
    std::string text;
    struct stat info;
    // The name test keeps defaults.conf from being applied twice when it is itself the file to
    // load. If stat fails, the defaults are skipped without an error.
    if (file.filename() != REALMSRV_DEFAULTS && stat(defaults.c_str(), &info) == 0) {
        if (!RealmsrvReadFile(defaults, &text)) {
            *error = "cannot read " + defaults;
            return false;
        }
        // Only applied, not checked: the defaults may be incomplete by themselves, for example
        // without a servers line. RealmsrvCheck runs once, after the second file.
        if (!RealmsrvApply(text, config, error)) {
            *error = defaults + ": " + *error;
            return false;
        }
    }
    if (!RealmsrvReadFile(path, &text)) {
        *error = "cannot read " + path;
        return false;
    }
    if (!RealmsrvApply(text, config, error) || !RealmsrvCheck(config, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Writes keys that RealmsrvApply knows, so a new setting has to be added in both places to survive
// the round trip.
std::string RealmSrvConfigText(const RealmSrvConfig& config)
{
    std::string text = "servers =";
    for (auto [on, name] : {std::pair{config.file, " file"}, std::pair{config.auth, " auth"},
                            std::pair{config.game, " game"}})
        if (on)
            text += name;
    text += "\nport = " + std::to_string(config.port) +
            "\nfile.address = " + RealmSrvIpText(config.fileIp) +
            "\nauth.address = " + RealmSrvIpText(config.authIp) +
            "\ngame.address = " + RealmSrvIpText(config.gameIp) +
            "\nportal.port = " + std::to_string(config.portalPort) +
            "\ndomain = " + config.domain + "\n";
    // Empty values are left out because RealmsrvApply refuses a path key with nothing after the
    // "=".
    const auto path = [&text](const char* key, const std::string& value) {
        if (!value.empty())
            text += std::string(key) + " = " + value + "\n";
    };
    path("content", config.content);
    path("accounts", config.accounts);
    path("path-library", config.pathLibrary);
    path("game.script", config.gameScript);
    for (const auto& [map, script] : config.gameMapScripts)
        path(("game.script." + std::to_string(map)).c_str(), script);
    path("auth.notices", config.authNotices);
    path("auth.notices.later", config.authNoticesLater);
    if (!config.storeRows.empty()) {
        text += "store.rows =";
        for (uint32_t row : config.storeRows)
            text += " " + std::to_string(row);
        text += "\n";
    }
    return text;
}

bool RealmSrvAccountsLoad(const std::string& path, RealmSrvAccountsFile* accounts, bool* made,
                          std::string* error)
{
    *made = false;
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. Only ENOENT leads to making
    // the file; other errors are reported, so an unreadable file is not taken for a missing one.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (!MakeAccountsFile(path, error))
            return false;
        *made = true;
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        *error = "cannot open the realm file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    // The checks use the open descriptor, so they concern the very file that is read below, even
    // if the path is renamed meanwhile. 077 covers every group and other bit: mode 0640 leaves 040
    // and is refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077)) {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", unsigned(info.st_mode & 07777));
        close(fd);
        *error = "the realm file " + path + " must be a file of yours that only you may read " +
                 "(mode 0600, it is " + mode + ")";
        return false;
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0 && text.size() < 65536)
        text.append(buffer, size_t(n));
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    close(fd);

    std::vector<std::pair<unsigned, std::pair<std::string, std::string>>> lines;
    std::string lineError;
    bool ok = RealmsrvLines(text, &lines, &lineError);
    std::fill(text.begin(), text.end(), '\0');
    *accounts = {};
    // The loop goes on after a bad line so that the overwrite at its end reaches each value. If
    // several lines are wrong, the last one found is reported.
    for (auto& [number, entry] : lines) {
        const std::string& key = entry.first;
        std::string& value = entry.second;
        if (!Printable(value) || value.empty()) {
            // The message names the key and not the value, since the value may be the password.
            lineError = "line " + std::to_string(number) + ": bad value for " + key;
            ok = false;
        } else if (key == "user") {
            accounts->user = Wide(value);
        } else if (key == "password") {
            accounts->password = Wide(value);
        } else if (key == "account") {
            accounts->account = Wide(value);
        } else if (key == "characters") {
            std::istringstream names(value);
            std::string name;
            // Splits at commas and drops empty pieces: "Ada Stone, Bran Moss" gives two names and
            // "Ada Stone,," one. Names keep their inner blanks.
            while (std::getline(names, name, ','))
                if (!Trim(name).empty())
                    accounts->characters.push_back(Wide(Trim(name)));
        } else {
            lineError = "line " + std::to_string(number) + ": unknown key \"" + key + "\"";
            ok = false;
        }
        std::fill(value.begin(), value.end(), '\0');
    }
    // Characters are not required; an account without them is accepted with an empty list.
    if (ok && (accounts->user.empty() || accounts->password.empty() || accounts->account.empty())) {
        lineError = "it needs a user, a password and an account";
        ok = false;
    }
    // A malformed file leaves the caller an empty struct, while the earlier failure returns do not
    // touch it.
    if (!ok) {
        std::fill(accounts->password.begin(), accounts->password.end(), u'\0');
        *accounts = {};
        *error = "the realm file " + path + ": " + lineError;
    }
    return ok;
}
