// The realm launcher's configuration and its realm file.
//
// The configuration is a text of "key = value" lines ("#" starts a comment):
//
//   servers = file auth game     any set of: file (the file server), auth
//                                (the log-in server with the portal service),
//                                game (the game server)
//   port = 0                     every server's one port (0: a free port,
//                                the same on every address)
//   file.address = 127.0.0.2     loopback addresses, one a server
//   auth.address = 127.0.0.3
//   game.address = 127.0.0.4
//   portal.port = 0              the portal service's port on the log-in
//                                address (0: a free one)
//   content = FILE               the file server's content archive
//   accounts = FILE              the realm file (made on first use)
//   game.script = FILE           a game-server script (default: the demo
//                                scenario)
//   game.script.MAP = FILE       the script of the connections for map MAP
//                                (a hand-off's travel), one line a map
//   domain = realm.test          the domain of the servers' host names
//   path-library = FILE          the path-finding library named to the client
//   store.rows = 63 84 17        catalogue rows the client's store may sell
//                                (written into its settings); the log-in
//                                server answers a priced catalogue
//   auth.notices = FILE          notices the log-in server pushes after
//                                every log-in (friends' log-ins, whispers,
//                                server notices; RealmAuthParseNotices)
//   auth.notices.later = FILE    notices of the same form held back until the
//                                game script's step login-notices
//
// Relative paths are taken from the current folder.
//
// A configuration file reads the shared defaults first: the file
// defaults.conf beside it, when there is one (tools/realmsrv/defaults.conf
// holds the test realm's servers, addresses and build files). A key the
// configuration gives replaces the defaults' value; within one file a key is
// given once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct RealmSrvConfig
{
    bool file = false;
    bool auth = false;
    bool game = false;
    unsigned port = 0;
    uint32_t fileIp = 0x7F000002; // host order
    uint32_t authIp = 0x7F000003;
    uint32_t gameIp = 0x7F000004;
    unsigned portalPort = 0;
    std::string content;
    std::string accounts;
    std::string gameScript;
    std::map<uint32_t, std::string> gameMapScripts;
    std::string domain = "realm.test";
    std::string pathLibrary;
    // Catalogue rows the client's store may show and sell (its settings'
    // [Store] AdmittedRows); the log-in server then prices its catalogue.
    std::vector<uint32_t> storeRows;
    std::string authNotices;
    std::string authNoticesLater;
};

// Reads a configuration's text; false with "line N: what is wrong" (or what
// the whole lacks) in *error.
bool RealmSrvConfigParse(const std::string& text, RealmSrvConfig* config, std::string* error);

// Reads a configuration file over its folder's defaults.conf; false with
// "FILE: line N: what is wrong" (or what the whole lacks) in *error.
bool RealmSrvConfigLoad(const std::string& path, RealmSrvConfig* config, std::string* error);

// The configuration as one text of its own, every key that holds a value:
// RealmSrvConfigParse reads it back to the same configuration.
std::string RealmSrvConfigText(const RealmSrvConfig& config);

// A host-order IPv4 address as "a.b.c.d".
std::string RealmSrvIpText(uint32_t ip);

// The realm file: the demo portal user, its password, its game account and
// characters. Test data, but a secret all the same: the file is the
// owner's alone (mode 0600) and its password is never printed.
struct RealmSrvAccountsFile
{
    std::u16string user;
    std::u16string password;
    std::u16string account;
    std::vector<std::u16string> characters;
};

// Reads the realm file, or makes it with the demo user and a fresh random
// password when it does not exist yet. False with the reason in *error for
// a file others may read or write, that is not the user's, or that is
// malformed (the reason never holds the password). *made tells a new file.
bool RealmSrvAccountsLoad(const std::string& path, RealmSrvAccountsFile* accounts, bool* made,
                          std::string* error);
