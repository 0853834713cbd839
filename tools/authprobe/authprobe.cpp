// authprobe: logs in to the test realm the way the client does and prints
// each step: the session value, the log-in result (through the portal
// library, loaded from a content archive after its SHA-256 matched), the
// character list, creating, renaming and deleting a character, an upload of
// account preferences in chunks, a play request with the game server's
// address and the game server's handshake, and then what the mission client
// makes of the game server's map entry: the map and district, the map load,
// the ready report and the content manifests asked for.
//
// The realm (portal service, log-in server, game server) runs inside the
// tool on loopback addresses with free ports. The demo password is made
// fresh for each run and never printed; with --password-file the realm's
// demo account takes the password from that file instead.
//
//   authprobe [--password-file PATH]
#include "game/mission/missioncli.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcportal.h"

#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "net/msg/msgutil.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmmission.h"
#include "tools/realm/realmportal.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set once in main before the first Wait, which steps this context to let messages arrive.
EventContext* s_context;
// Notifications as (code, payload) in order of arrival; OnMessage appends and Wait searches.
// Entries are not removed during the run.
std::vector<std::pair<uint32_t, std::string>> s_notices;
// Index just past the last notification that Wait returned; searches begin here.
size_t s_taken;

// For console output: characters outside ASCII turn into question marks.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += *text < 128 ? char(*text) : '?';
    return out;
}

// A message starts with three 32-bit words, of which the second is the code and the third the
// payload size; the payload follows at byte 12. Codes from 10 up to 0xfff are kept and the others
// ignored.
void OnMessage(const EventHdr* header, const void* data)
{
    uint32_t head[3];
    std::memcpy(head, data, sizeof(head));
    if (head[1] < 10 || head[1] >= 0x1000)
        return;
    // The size is the smaller of what the message declares and what it carries: a declared 100 in
    // a message of 40 bytes gives 28.
    const unsigned bytes = std::min<unsigned>(head[2], header->bytes - 12);
    s_notices.push_back({head[1], std::string(static_cast<const char*>(data) + 12, bytes)});
}

// Nothing to do at the start event, because main does its setup after the context's first step.
void OnStart(const EventHdr*, const void*) {}

// The UI's side of a map load: the map is created (handle 1).
void OnMissionUi(uint32_t msgId, const void* data, unsigned)
{
    if (msgId != MISSION_UI_MSG_MAP_LOAD)
        return;
    const auto* rec = static_cast<const MissionCliMapLoadRec*>(data);
    std::printf("map load: file %#x at (%.0f, %.0f)\n", FileIdFromName(rec->fileName), rec->x,
                rec->y);
    *rec->result = 1;
}

// The game server's script: the instance entry with its map, the map entry,
// and after the ready report the map-ready step with two content versions.
std::vector<RealmStep> MissionScript()
{
    // Player 1, map 100 and district 3 appear again in the map entry step below, so change them in
    // both places. The waits hold the script until the client has sent 0x8f, the ready report, and
    // later 0x91, the manifest request.
    RealmMissionInstance entry;
    entry.player = 1;
    entry.mapId = 100;
    entry.district = 3;
    entry.mapFileId = 0x20010;
    entry.x = 1200.0f;
    entry.y = -300.0f;
    entry.name = u"Ada Stone";
    return {RealmStepMissionInstanceEntry(entry),
            RealmStepMissionMapEntry(1, 100, MISSION_MAP_OUTPOST, 3, 0, 0),
            RealmStepWait(0x8f),
            RealmStepMissionMapReady(),
            RealmStepMissionVersions({{1, 5}, {2, 7}}),
            RealmStepWait(0x91)};
}

// Reads the 32-bit word at an index, counted from 0, or 0 when the record is too short. Index 1
// takes bytes 4 to 7 and so needs a record of at least 8 bytes.
uint32_t Word(const std::string& record, unsigned index)
{
    uint32_t value = 0;
    if (record.size() >= (index + 1) * 4)
        std::memcpy(&value, record.data() + index * 4, 4);
    return value;
}

// The next notification of a code, or null after 30 seconds.
const std::string* Wait(uint32_t code)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (size_t i = s_taken; i < s_notices.size(); ++i)
            if (s_notices[i].first == code) {
                // Earlier notifications of other codes are passed over for good. If codes 12 and
                // 11 arrive in that order, Wait(11) takes the second, and a later Wait(12) does
                // not find the first. Calls therefore have to follow the order in which the
                // answers come.
                s_taken = i + 1;
                // Points into s_notices, so it holds only until a further step appends to the
                // vector; callers copy what they need before waiting again.
                return &s_notices[i].second;
            }
        // Stepping runs OnMessage, which fills s_notices. Without it the loop would see nothing
        // new and run into the deadline.
        EventContextStep(s_context, ExeTimeGetMs());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
}

// A missing or short payload gives 0xffffffff, so a timeout counts as a failure like any other
// nonzero error.
uint32_t ErrorOf(const std::string* payload)
{
    uint32_t error = 0xffffffff;
    if (payload && payload->size() >= 4)
        std::memcpy(&error, payload->data(), 4);
    return error;
}

std::string AddressText(const ExeAddr& address)
{
    char16_t text[32];
    ExeAddrToString(&address, text, 32, EXE_ADDR_FORMAT_IP_PORT);
    return Narrow(text);
}

// Twelve letters from a to z, one for each random byte: 27 % 26 is 1, which gives b.
std::u16string FreshPassword()
{
    uint8_t bytes[12] = {};
    RandPoolFill(sizeof(bytes), bytes);
    std::u16string password;
    for (uint8_t b : bytes)
        password += char16_t(u'a' + b % 26);
    return password;
}

// Takes only the first line and widens it character by character, without decoding. A missing file
// or an empty first line fails.
bool ReadPassword(const char* path, std::u16string* password)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty())
        return false;
    password->assign(line.begin(), line.end());
    std::fill(line.begin(), line.end(), '\0');
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::u16string password;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--password-file") && i + 1 < argc) {
            if (!ReadPassword(argv[++i], &password)) {
                std::fprintf(stderr, "authprobe: cannot read the password file\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: authprobe [--password-file PATH]\n");
            return 2;
        }
    }
    // ReadPassword refuses an empty line, so an empty password here means that the option was not
    // given.
    if (password.empty())
        password = FreshPassword();

    // A content archive that carries the portal library.
    char dir[] = "/tmp/authprobe-XXXXXX";
    // mkdtemp writes the final name over the X characters, which is why dir is an array and not a
    // pointer to a literal.
    if (!mkdtemp(dir))
        return 1;
    const std::string archivePath = std::string(dir) + "/content.dat";
    char16_t systemPath[512];
    OsPathFromPosix(systemPath, archivePath.c_str(), 512);
    unsigned error = 0;
    HArchive archive =
        FileOpenArchive(systemPath, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    std::ifstream libraryFile(TL_PORTAL_LIBRARY, std::ios::binary);
    const std::string library(std::istreambuf_iterator<char>(libraryFile), {});
    // A library file that cannot be opened reads as empty, so this test covers it too.
    if (!archive || library.empty()) {
        std::fprintf(stderr, "authprobe: no archive or portal library\n");
        return 1;
    }
    // Made the default so that the client, which is given no archive of its own, can find the
    // portal library stored below under its file id.
    FileSetDefaultArchive(archive);
    HFile file = FileOpenStream(archive, GC_PORTAL_FILE_ID, 0, FILE_OPEN_WRITE, &error);
    FileWrite(file, library.data(), uint32_t(library.size()));
    HandleClose(file);

    // The realm.
    CRealmAccounts accounts;
    // The portal user and the game account are separate entries that share the password; the
    // portal user lists the account it leads to. The accounts object is declared before the
    // servers that hold pointers to it, so it is destroyed after them.
    accounts.AddAccount(u"demo@tallowin.test", password, {u"Ada Stone", u"Bran Moss"});
    accounts.AddPortalUser(u"demo", password, {u"demo@tallowin.test"});
    CRealmPortalService portal(&accounts);
    std::unique_ptr<CRealmAuthServer> auth;
    std::unique_ptr<CRealmGameServer> game;
    RealmAuthOptions authOptions;
    authOptions.ip = 0x7F000003;
    for (int attempt = 0; attempt < 20 && !game; ++attempt) {
        auth = std::make_unique<CRealmAuthServer>(authOptions, &accounts);
        if (!auth->Start())
            continue;
        RealmGameOptions gameOptions;
        gameOptions.ip = 0x7F000004;
        gameOptions.port = auth->Port();
        gameOptions.script = MissionScript();
        game = std::make_unique<CRealmGameServer>(gameOptions);
        if (!game->Start())
            game.reset();
    }
    if (!game || !portal.Start()) {
        std::fprintf(stderr, "authprobe: the realm did not start\n");
        return 1;
    }
    ExeAddr gameAddress;
    ExeAddrSet(&gameAddress, 0x7F000004, game->Port());
    // The game server's address is known only once it has started, so the log-in server is told
    // now, before the client asks to play.
    auth->SetGameAddress(gameAddress);

    s_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
    PropContextSet(s_context->m_property);
    EventContextStep(s_context, ExeTimeGetMs());
    // The handler is in place before GcApiInit, so that the session value's notification is not
    // missed.
    EventSetHandler(EVENT_MESSAGE, OnMessage, -1);
    ParamParseLine(u"");
    PrefLoad();
    MissionCliSetUiObserver(OnMissionUi);
    MissionCliRegisterEvents();

    const std::string portalAddress = "127.0.0.1:" + std::to_string(portal.Port());
    std::u16string portalAddress16(portalAddress.begin(), portalAddress.end());
    GcApiSetPortalAddress(portalAddress16.c_str());
    // Has to name the same address as authOptions.ip, 0x7F000003.
    GcApiSetAuthHost(u"127.0.0.3");
    // ok gathers the outcome of each step. A failure does not end the run at once: the later
    // log-in server steps are still tried and printed, and only the game server part depends on
    // it.
    bool ok = GcApiInit(auth->Port());

    const std::string* notice = Wait(GC_NOTIFY_SESSION_VALUE);
    uint32_t value = 0;
    ok = ok && notice && GcApiGetSessionValue(&value) == 0;
    std::printf("session value: %u\n", value);

    GcApiLogin(u"demo", password.c_str(), u"");
    std::fill(password.begin(), password.end(), u'\0');
    notice = Wait(GC_NOTIFY_LOGIN);
    GcLoginResult login = {};
    if (notice && notice->size() >= sizeof(login))
        std::memcpy(&login, notice->data(), sizeof(login));
    ok = ok && notice && !login.error;
    // After a timeout login is still zeroed and its error would read as success, so 0xffffffff is
    // printed instead.
    std::printf("log-in result: %u, account %s, territory %u\n", notice ? login.error : 0xffffffffu,
                Narrow(login.accountName).c_str(), login.territory);

    GcCharacter entry;
    for (unsigned i = 0; GcApiGetCharacter(i, &entry); ++i)
        std::printf("character: %s\n", Narrow(entry.name).c_str());

    // Create, rename and delete act on one temporary character, each step needing the one before.
    // The two characters set up with the account stay, and Ada Stone is played later.
    GcApiCharacterCreate(u"Nova Quill", 4, "demo");
    uint32_t result = ErrorOf(Wait(GC_NOTIFY_CHAR_CREATED));
    std::printf("create Nova Quill: %u\n", result);
    ok = ok && !result;
    GcApiCharacterRename(u"Nova Quill", u"Nova Reed");
    result = ErrorOf(Wait(GC_NOTIFY_CHAR_RENAMED));
    std::printf("rename Nova Quill to Nova Reed: %u\n", result);
    ok = ok && !result;
    GcApiCharacterDelete(u"Nova Reed");
    result = ErrorOf(Wait(GC_NOTIFY_CHAR_DELETED));
    std::printf("delete Nova Reed: %u\n", result);
    ok = ok && !result;

    std::string prefs(1300, '\0');
    // The bytes count up and wrap at 256, so the last one, at index 1299, is 19. At 1300 bytes the
    // upload is meant to take several chunks.
    for (size_t i = 0; i < prefs.size(); ++i)
        prefs[i] = char(i);
    GcApiUploadAccountPrefs(unsigned(prefs.size()), prefs.data());
    result = ErrorOf(Wait(GC_NOTIFY_PREFS_UPLOADED));
    unsigned chunks = 0;
    // Counted from the messages the log-in server received, not from what the client says it sent.
    for (const auto& m : auth->Messages())
        chunks += m.id == GC_AUTH_SEND_PREFS_CHUNK;
    std::printf("preferences uploaded: %zu bytes in %u chunks: %u\n", prefs.size(), chunks, result);
    ok = ok && !result;

    GcApiCharacterPlay(u"Ada Stone");
    notice = Wait(GC_NOTIFY_CHAR_PLAY);
    GcPlayResult play = {};
    if (notice && notice->size() >= sizeof(play))
        std::memcpy(&play, notice->data(), sizeof(play));
    ok = ok && notice && !play.error;
    std::printf("play Ada Stone: %u, game server %s\n", notice ? play.error : 0xffffffffu,
                AddressText(play.gameAddress).c_str());

    if (ok) {
        GcApiEnterGame(1, 0, &play.gameAddress, 0, 0, 0);
        result = ErrorOf(Wait(GC_NOTIFY_GAME_ENTRY));
        std::printf("game server handshake: %s\n", result ? "failed" : "ok");
        // ok was true on entry to this block, so assigning it loses no earlier failure.
        ok = !result;
    }
    if (ok) {
        // The client answers while it steps: until the manifest is asked for.
        ok = false;
        // The manifest request goes to the server and is looked for in the server's own message
        // list, so Wait, which sees only client notifications, does not serve here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ok && std::chrono::steady_clock::now() < deadline) {
            EventContextStep(s_context, ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (const auto& m : game->Messages())
                ok |= m.id == 0x91;
        }
        // Printed after a timeout as well, to show how far the client got.
        std::printf("map entry: map %u, kind %u, district %d, language %u, player %u\n",
                    MissionCliGetMapId(), MissionCliGetMap(), MissionCliGetDistrict(),
                    MissionCliGetDistrictLanguage(), MissionCliGetPlayerId());
        for (const auto& m : game->Messages()) {
            if (m.id == 0x8f)
                std::printf("ready report: text language %u, audio language %u\n",
                            Word(m.record, 1), Word(m.record, 2));
            else if (m.id == 0x91)
                std::printf("manifest asked for: mission %u\n", Word(m.record, 1));
            else if (m.id == 0x90)
                std::printf("mission mask sent: %u bytes\n", Word(m.record, 1));
        }
    }

    MissionCliShutdown();
    GcApiLogout();
    GcApiClose();
    EventContextPostQuit();
    // Steps until the context reports that it has finished. The property context is cleared only
    // afterwards, since handlers may still run during these steps.
    while (EventContextStep(s_context, ExeTimeGetMs())) {
    }
    PropContextSet(nullptr);
    // The archive is closed before its file is deleted, and the file goes before the directory
    // because rmdir removes only an empty one.
    HandleClose(archive);
    unlink(archivePath.c_str());
    rmdir(dir);
    return ok ? 0 : 1;
}
