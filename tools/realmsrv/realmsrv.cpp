// realmsrv: runs any set of the test realm's servers in one process from one
// configuration (realmsrvconfig.h): the file server, the log-in server with
// the account portal service, the game server, each on its own loopback
// address and all on one port. Into its run folder it writes
//
//   realm.port      the port (written last: the realm is up while it exists)
//   settings.ini    the client's settings profile: the servers' host names
//                   (File1, Auth1) mapped to their addresses, the port as the
//                   file port (the client's log-in port is its file port),
//                   the path-finding library
//   options.txt     the client's argument file (@options.txt): -portal with
//                   the portal service's address and -email with the demo
//                   account; the password stays in the realm file
//   realm.log       what the realm did: servers, connections, sessions
//
// and serves until SIGINT or SIGTERM (or --seconds, or the --stop-file
// existing), then stops every server and ends with 0.
//
//   realmsrv --config FILE --out DIR [--seconds N] [--stop-file FILE]
//   realmsrv --config FILE --print
//
// --print writes the configuration as the realm reads it (the folder's
// defaults.conf and the file over it) as one file of its own, and ends.
#include "tools/realm/realmauth.h"
#include "tools/realm/realmfile.h"
#include "tools/realm/realmcreate.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmnet.h"
#include "tools/realm/realmportal.h"
#include "tools/realm/realmscript.h"
#include "tools/realm/realmtrace.h"
#include "tools/realmsrv/realmsrvconfig.h"

#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

// The log-in channel's district population query.
const unsigned REALMSRV_DISTRICT_QUERY = 11;

// The territory the log-in server assigns to the client's address (America).
const uint32_t REALMSRV_CLIENT_TERRITORY = 0;

volatile std::sig_atomic_t s_stop = 0;
FILE* s_log = nullptr;

void OnSignal(int)
{
    s_stop = 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: realmsrv --config FILE --out DIR [--seconds N] "
                         "[--stop-file FILE]\n       realmsrv --config FILE --print\n");
    return 2;
}

// A line of the realm's log, also on standard output.
void Log(const char* format, ...)
{
    // Room for a message's fields in the trace.
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::printf("realmsrv: %s\n", line);
    std::fflush(stdout);
    if (s_log) {
        std::fprintf(s_log, "%s\n", line);
        std::fflush(s_log);
    }
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

std::string Absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char folder[4096];
    return getcwd(folder, sizeof(folder)) ? std::string(folder) + "/" + path : path;
}

// Writes a file of the run folder through a temporary file, so that a
// reader never sees half of it; mode 0600 for files with secrets.
bool WriteRunFile(const std::string& path, const std::string& bytes, mode_t mode)
{
    const std::string temp = path + ".tmp";
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok =
        fchmod(fd, mode) == 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// The client's argument files are UTF-16 with a byte-order mark.
std::string ArgumentFile(const std::u16string& text)
{
    std::string bytes = "\xff\xfe";
    for (char16_t c : text) {
        bytes += char(c & 0xff);
        bytes += char(c >> 8);
    }
    return bytes;
}

struct CRealm
{
    std::unique_ptr<CRealmFileServer> file;
    std::unique_ptr<CRealmAuthServer> auth;
    std::unique_ptr<CRealmPortalService> portal;
    std::unique_ptr<CRealmGameServer> game;
    unsigned port = 0;

    void Stop()
    {
        if (auth)
            auth->Stop();
        if (portal)
            portal->Stop();
        if (game)
            game->Stop();
        if (file)
            file->Stop();
    }
};

// A notices file of the log-in server (none named: nothing); false, logged,
// when it cannot be read or a line is not a notice.
bool RealmsrvLoadNotices(const std::string& path, std::vector<RealmAuthNotice>* notices)
{
    if (path.empty())
        return true;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && text.empty()) {
        Log("cannot read %s", path.c_str());
        return false;
    }
    std::string error;
    if (!RealmAuthParseNotices(text, notices, &error)) {
        Log("%s:%s", path.c_str(), error.substr(5).c_str());
        return false;
    }
    return true;
}

// Starts the configured servers on one port: the first takes the configured
// port (or a free one), the others the same on their addresses. With a free
// port asked for, a port taken on another address is tried again.
bool StartServers(const RealmSrvConfig& config, const RealmFileOptions& fileOptions,
                  const RealmGameOptions& gameOptions, const std::vector<RealmAuthNotice>& notices,
                  const std::vector<RealmAuthNotice>& laterNotices, CRealmAccounts* accounts,
                  CRealm* realm)
{
    for (unsigned attempt = 0; attempt < 20; ++attempt) {
        unsigned port = config.port;
        bool ok = true;
        realm->Stop();
        *realm = {};
        if (config.file) {
            RealmFileOptions options = fileOptions;
            options.ip = config.fileIp;
            options.port = port;
            realm->file = std::make_unique<CRealmFileServer>(options);
            ok = realm->file->Start();
            port = ok ? realm->file->Port() : port;
        }
        if (ok && config.auth) {
            RealmAuthOptions options;
            options.ip = config.authIp;
            options.port = port;
            options.sessionValue = REALMSRV_CLIENT_TERRITORY;
            options.serverData = RealmServerDataPack(RealmDemoMotd());
            options.creations = config.game ? gameOptions.creations : nullptr;
            if (!config.storeRows.empty())
                options.storeRows = RealmStoreRows();
            options.notices = notices;
            realm->auth = std::make_unique<CRealmAuthServer>(options, accounts);
            ok = realm->auth->Start();
            port = ok ? realm->auth->Port() : port;
        }
        if (ok && config.game) {
            RealmGameOptions options = gameOptions;
            if (CRealmAuthServer* auth = realm->auth.get(); auth && !laterNotices.empty())
                options.onLoginNotices = [auth, laterNotices] {
                    for (const RealmAuthNotice& notice : laterNotices)
                        auth->Push(notice);
                };
            options.ip = config.gameIp;
            options.port = port;
            realm->game = std::make_unique<CRealmGameServer>(options);
            ok = realm->game->Start();
            port = ok ? realm->game->Port() : port;
        }
        if (ok) {
            realm->port = port;
            return true;
        }
        if (config.port)
            break; // the port asked for is taken: no other is wanted
    }
    realm->Stop();
    *realm = {};
    return false;
}

// What the realm's servers did since the last look, for the log.
struct CRealmWatch
{
    unsigned fileSessions = 0, fileEnded = 0, filesSent = 0, filesLogged = 0;
    unsigned authSessions = 0, authEnded = 0;
    size_t authMessages = 0;
    unsigned portalRequests = 0;
    unsigned gameSessions = 0, gameEnded = 0, gameHandshakes = 0;
    size_t gameMessages = 0;
    size_t gameNotes = 0;
    // The game server's channel, for the definitions of what the client sent.
    CMsgChannel* gameChannel = nullptr;

    ~CRealmWatch()
    {
        if (gameChannel)
            MsgChannelRelease(gameChannel);
    }

    void Look(CRealm* realm)
    {
        if (realm->file) {
            Count("file server: connection %u opened", realm->file->Sessions(), &fileSessions);
            Count("file server: connection %u ended", realm->file->SessionsEnded(), &fileEnded);
            // Once a burst of files has settled.
            const unsigned sent = realm->file->FilesSent();
            if (sent == filesSent && sent != filesLogged) {
                filesLogged = sent;
                Log("file server: %u files sent", sent);
            }
            filesSent = sent;
        }
        if (realm->auth) {
            Count("log-in server: connection %u opened", realm->auth->Sessions(), &authSessions);
            const std::vector<CRealmAuthServer::Message> messages = realm->auth->Messages();
            for (; authMessages < messages.size(); ++authMessages) {
                // What arrived and its fields, secrets hidden (realmtrace.h).
                const CRealmAuthServer::Message& m = messages[authMessages];
                if (m.id == GC_AUTH_SEND_KEEPALIVE)
                    continue;
                const MsgSendRow* def = GcAuthFindDef(true, m.id);
                const std::string fields =
                    def ? RealmTraceFields(*def, m.record.data(), unsigned(m.record.size()))
                        : "{unknown message}";
                const char* what = m.id == GC_AUTH_SEND_CLIENT_ID      ? "session started"
                                   : m.id == GC_AUTH_SEND_PORTAL_LOGIN ? "portal log-in"
                                   : m.id == GC_AUTH_SEND_CHAR_PLAY    ? "play request"
                                   : m.id == GC_AUTH_SEND_LOGOUT       ? "log-out"
                                   : m.id == REALMSRV_DISTRICT_QUERY   ? "district query"
                                                                       : nullptr;
                if (what)
                    Log("log-in server: connection %u: message %u (%s) %s", m.session, m.id, what,
                        fields.c_str());
                else
                    Log("log-in server: connection %u: message %u %s", m.session, m.id,
                        fields.c_str());
            }
            Count("log-in server: connection %u ended", realm->auth->SessionsEnded(), &authEnded);
        }
        if (realm->portal && realm->portal->Requests() != portalRequests) {
            portalRequests = realm->portal->Requests();
            Log("portal service: %u requests answered", portalRequests);
        }
        if (realm->game) {
            Count("game server: connection %u opened", realm->game->Sessions(), &gameSessions);
            Count("game server: handshake %u done", realm->game->Handshakes(), &gameHandshakes);
            LookGame(realm->game.get());
            Count("game server: connection %u ended", realm->game->SessionsEnded(), &gameEnded);
        }
    }

    // What the client sent the game server and its fields, as for the log-in
    // server.
    void LookGame(CRealmGameServer* game)
    {
        if (!gameChannel)
            gameChannel = MsgChannelAcquire(MSG_CHANNEL_GAME, RealmGameChannelOwner(), nullptr);
        const std::vector<CRealmGameServer::Message> messages = game->Messages();
        for (; gameMessages < messages.size(); ++gameMessages) {
            const CRealmGameServer::Message& m = messages[gameMessages];
            const MsgRecvRow* row = gameChannel ? MsgChannelGetRecvDef(gameChannel, m.id) : nullptr;
            const std::string fields =
                row ? RealmTraceGameFields({row->cmds, row->count}, m.record.data(),
                                           unsigned(m.record.size()))
                    : "{unknown message}";
            const char* what = m.id == GC_GAME_MSG_FPS     ? "frame rate"
                               : m.id == GC_GAME_MSG_LEAVE ? "leave"
                                                           : nullptr;
            if (what)
                Log("game server: connection %u: message %u (%s) %s", m.session, m.id, what,
                    fields.c_str());
            else
                Log("game server: connection %u: message %u %s", m.session, m.id, fields.c_str());
        }
        const std::vector<std::string> notes = game->Notes();
        for (; gameNotes < notes.size(); ++gameNotes)
            Log("%s", notes[gameNotes].c_str());
    }

    static void Count(const char* format, unsigned now, unsigned* seen)
    {
        while (*seen < now)
            Log(format, ++*seen);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::string configPath, out, stopFile;
    unsigned seconds = 0;
    bool print = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--print") {
            print = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return Usage();
        if (arg == "--config")
            configPath = value;
        else if (arg == "--out")
            out = value;
        else if (arg == "--stop-file")
            stopFile = value;
        else if (arg == "--seconds")
            seconds = unsigned(std::strtoul(value, nullptr, 10));
        else
            return Usage();
        ++i;
    }
    if (configPath.empty() || (print ? !out.empty() : out.empty()))
        return Usage();
    // A signal at any time ends the realm in order.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // A reader of the output that went away ends nothing.
    std::signal(SIGPIPE, SIG_IGN);

    RealmSrvConfig config;
    std::string error;
    if (!RealmSrvConfigLoad(configPath, &config, &error)) {
        std::fprintf(stderr, "realmsrv: %s\n", error.c_str());
        return 2;
    }
    if (print) {
        std::fputs(RealmSrvConfigText(config).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    struct stat info;
    if (mkdir(out.c_str(), 0755) != 0 &&
        (stat(out.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
        std::fprintf(stderr, "realmsrv: cannot make the run folder %s\n", out.c_str());
        return 1;
    }
    // A port file of an earlier run would say the realm is up.
    unlink((out + "/realm.port").c_str());
    // The log names accounts and sessions: the owner's alone.
    const int logFd = open((out + "/realm.log").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    s_log = logFd < 0 ? nullptr : fdopen(logFd, "w");
    if (logFd >= 0 && (!s_log || fchmod(logFd, 0600) != 0)) {
        if (s_log)
            std::fclose(s_log);
        else
            close(logFd);
        s_log = nullptr;
    }
    if (!s_log) {
        std::fprintf(stderr, "realmsrv: cannot write %s/realm.log\n", out.c_str());
        return 1;
    }

    // What the servers serve, read before any of them starts.
    RealmFileOptions fileOptions;
    if (config.file &&
        !CRealmFileServer::LoadContentArchive(config.content, &fileOptions, &error)) {
        Log("%s", error.c_str());
        return 1;
    }
    RealmGameOptions gameOptions;
    if (config.game) {
        if (config.gameScript.empty())
            gameOptions.script = RealmGameDemoScript();
        else if (!RealmScriptLoad(config.gameScript, &gameOptions.script, &error)) {
            Log("%s", error.c_str());
            return 2;
        }
        for (const auto& [mapId, path] : config.gameMapScripts)
            if (!RealmScriptLoad(path, &gameOptions.mapScripts[mapId], &error)) {
                Log("%s", error.c_str());
                return 2;
            }
    }
    std::vector<RealmAuthNotice> notices, laterNotices;
    if (config.auth && (!RealmsrvLoadNotices(config.authNotices, &notices) ||
                        !RealmsrvLoadNotices(config.authNoticesLater, &laterNotices)))
        return 2;
    CRealmAccounts accounts;
    RealmSrvAccountsFile demo;
    if (config.auth) {
        bool made = false;
        if (!RealmSrvAccountsLoad(config.accounts, &demo, &made, &error)) {
            Log("%s", error.c_str());
            return 1;
        }
        // The fixture accounts share the demo's password; the realm file's
        // own account and user are added when they are not among them.
        RealmAccountsAddFixtures(&accounts, demo.password, demo.characters);
        if (demo.account != REALM_ACCOUNT_DEMO) {
            accounts.AddAccount(demo.account, demo.password, demo.characters);
            accounts.AddPortalUser(demo.account, demo.password, {demo.account});
        }
        if (demo.user != demo.account)
            accounts.AddPortalUser(demo.user, demo.password, {demo.account});
        Log("%s the realm file %s: portal user %s, game account %s (the password is in the "
            "file)",
            made ? "made" : "read", config.accounts.c_str(), Narrow(demo.user).c_str(),
            Narrow(demo.account).c_str());
    }

    // Character creation: the log-in server sends a client that makes a
    // character to the game server's creation scenario.
    CRealmCreations creations(&accounts);
    if (config.auth && config.game)
        gameOptions.creations = &creations;
    CRealm realm;
    if (!StartServers(config, fileOptions, gameOptions, notices, laterNotices, &accounts, &realm)) {
        Log("the servers cannot listen on port %u of their addresses", config.port);
        return 1;
    }
    if (config.auth) {
        realm.portal =
            std::make_unique<CRealmPortalService>(&accounts, config.authIp, config.portalPort);
        if (!realm.portal->Start()) {
            Log("the portal service cannot listen on port %u", config.portalPort);
            realm.Stop();
            return 1;
        }
        if (realm.game) {
            ExeAddr address;
            ExeAddrSet(&address, config.gameIp, realm.port);
            realm.auth->SetGameAddress(address);
        }
    }
    if (realm.file)
        Log("file server on %s:%u, %zu files", RealmSrvIpText(config.fileIp).c_str(), realm.port,
            fileOptions.content.size());
    if (realm.auth)
        Log("log-in server on %s:%u, portal service on %s:%u",
            RealmSrvIpText(config.authIp).c_str(), realm.port,
            RealmSrvIpText(config.authIp).c_str(), realm.portal->Port());
    if (realm.game)
        Log("game server on %s:%u, %s", RealmSrvIpText(config.gameIp).c_str(), realm.port,
            config.gameScript.empty() ? "demo scenario" : config.gameScript.c_str());

    // The client's settings and arguments, then the port: the realm is up.
    std::string hosts;
    if (realm.file)
        hosts += "File1." + config.domain + "=" + RealmSrvIpText(config.fileIp);
    if (realm.auth)
        hosts += std::string(hosts.empty() ? "" : " ") + "Auth1." + config.domain + "=" +
                 RealmSrvIpText(config.authIp);
    std::string settings = "[Servers]\nDomain=" + config.domain + "\nHosts=" + hosts +
                           "\nFilePort=" + std::to_string(realm.port) + "\n";
    if (!config.pathLibrary.empty())
        settings += "[Map]\nPathLibrary=" + Absolute(config.pathLibrary) + "\n";
    if (!config.storeRows.empty()) {
        std::string rows;
        for (uint32_t row : config.storeRows)
            rows += (rows.empty() ? "" : " ") + std::to_string(row);
        settings += "[Store]\nAdmittedRows=" + rows + "\n";
    }
    std::u16string options;
    if (realm.portal) {
        const std::string portal =
            RealmSrvIpText(config.authIp) + ":" + std::to_string(realm.portal->Port());
        // The log-in page shows the demo account; its password stays in the
        // realm file, for the player to type.
        options = u"-portal " + std::u16string(portal.begin(), portal.end()) + u" -email " +
                  demo.account;
    }
    std::fill(demo.password.begin(), demo.password.end(), u'\0');
    const bool written = WriteRunFile(out + "/settings.ini", settings, 0644) &&
                         WriteRunFile(out + "/options.txt", ArgumentFile(options), 0600);
    std::fill(options.begin(), options.end(), u'\0');
    if (!written) {
        Log("cannot write the client's files into %s", out.c_str());
        realm.Stop();
        return 1;
    }
    RealmWritePortFile(out + "/realm.port", realm.port);
    Log("up on port %u: settings %s/settings.ini, arguments @%s/options.txt", realm.port,
        out.c_str(), out.c_str());

    CRealmWatch watch;
    const auto start = std::chrono::steady_clock::now();
    while (!s_stop) {
        watch.Look(&realm);
        if (!stopFile.empty() && access(stopFile.c_str(), F_OK) == 0)
            break;
        if (seconds && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Log("stopping%s", s_stop ? " on a signal" : "");
    unlink((out + "/realm.port").c_str());
    realm.Stop();
    watch.Look(&realm);
    Log("stopped");
    std::fclose(s_log);
    return 0;
}
