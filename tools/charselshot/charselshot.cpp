// charselshot: character select in the pre-game scene over the placeholder
// models, with the characters of a realm account (logged in to an
// in-process log-in server before the scene starts); with --loading, the
// loading screen of a map with the game server's address and the download
// progress instead. charselshot records and replays the run and prints the
// frame tree; charselshotgl draws it through the real graphics layer and
// writes the screenshot of the last step. Its texts are the program's own:
// the English string files of the realm's content and the UI's fonts that
// fontbake uifonts baked (--fonts DIR, by default the build's shared ones).
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/composite/compositedata.h"
#include "game/download/dnapi.h"
#include "game/mission/missionserver.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/loading/ldframe.h"
#include "game/ui/uigame.h"
#include "game/ui/ui.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uilang.h"
#include "game/ui/uipregame.h"
#include "tools/arctool/arclib.h"
#include "tools/content/contentart.h"
#include "tools/content/contentcharsel.h"
#include "tools/content/contentcomposite.h"
#include "tools/content/contentstrings.h"
#include "tools/content/contentui.h"
#include "tools/ctlsandbox/sandbox.h"
#include "tools/modeltool/modelpregame.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmclientlogin.h"
#include "tools/realm/realmcontent.h"
#include "tools/ctlsandbox/sandboxrec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const unsigned CHARSELSHOT_STEPS = 150;
const char* const CHARSELSHOT_ARCHIVE = "charselshot.arc";
const unsigned CHARSELSHOT_LOGIN_MS = 20000;
// The loading screen's map and the game server it shows.
const uint32_t CHARSELSHOT_MAP = 1;
const uint32_t CHARSELSHOT_GAME_IP = 0x7F000004;

bool s_loading = false;
uint32_t s_root = 0;
HArchive s_archive = nullptr;
std::string s_fonts = CHARSELSHOT_FONTS;

// Puts every file of the folder named by a decimal file id (the UI's fonts
// that fontbake uifonts bakes) into the archive; false, with a message, when
// the folder cannot be read or holds no such file.
bool PutFolder(CArcFileObj* archive, const std::string& path)
{
    std::vector<RealmContentFile> files;
    std::string error;
    if (!RealmContentReadFolder(path, &files, &error)) {
        std::fprintf(stderr, "charselshot: %s (fontbake uifonts makes the fonts)\n",
                     error.c_str());
        return false;
    }
    for (const RealmContentFile& file : files)
        ArcLibPut(archive, file.baseId, 0, file.bytes.data(), uint32_t(file.bytes.size()), false);
    if (files.empty())
        std::fprintf(stderr, "charselshot: no font files in %s\n", path.c_str());
    return !files.empty();
}

bool OpenContent()
{
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(CHARSELSHOT_ARCHIVE, true, &error);
    if (!archive)
        return false;
    auto put = [&](uint32_t fileId, const std::vector<uint8_t>& bytes) {
        ArcLibPut(archive, fileId, 0, bytes.data(), uint32_t(bytes.size()), false);
    };
    for (const MwContentFile& file : MwMakePregameContent())
        put(file.fileId, file.bytes);
    for (const ContentArtFile& file : ContentCharSelArtBuild())
        put(file.fileId, file.bytes);
    // The game controls' art (the sort order's drop list, the buttons), the
    // forms and the mark-up text's icon sheet, the English string files
    // as the realm's content has them, and the UI's fonts.
    for (const ContentArtFile& file : ContentArtBuild())
        put(file.fileId, file.bytes);
    for (const ContentArtFile& file : ContentUiBuild())
        put(file.fileId, file.bytes);
    for (const ContentArtFile& file : ContentEnglishStringFiles())
        put(file.fileId, file.bytes);
    const bool fonts = PutFolder(archive, s_fonts);
    ArcLibClose(archive);
    if (!fonts)
        return false;
    char16_t name[MAX_PATH];
    OsPathFromPosix(name, CHARSELSHOT_ARCHIVE, MAX_PATH);
    s_archive = FileOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!s_archive)
        return false;
    FileSetDefaultArchive(s_archive);
    return true;
}

// A summary of version 6 wearing the two placeholder items.
std::string Summary(uint32_t level)
{
    uint8_t bytes[47] = {};
    ByteStoreLe16(bytes, 6);
    ByteStoreLe32(bytes + 28, 1 | level << 4);
    bytes[32] = 2;
    ByteStoreLe16(bytes + 37, 7);
    ByteStoreLe16(bytes + 42, 8);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

void OnLoginStart(const EventHdr*, const void*) {}

// The string cache delivers the strings it read, as the game's root does
// every frame.
int32_t DriverProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_UPDATE) {
        const auto* update = static_cast<const FrameUpdateRec*>(msg);
        TextCacheUpdate(update ? uint32_t(std::lround(update->raw * 1000)) : 0);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Logs the client in to an in-process log-in server whose account has the
// characters; the character list stays with the network client.
bool LogIn(CRealmAccounts* accounts, std::unique_ptr<CRealmAuthServer>* auth,
           EventContext** contextOut)
{
    accounts->AddAccount(u"demo@realm.invalid", u"unused",
                         {u"Ann Bell", u"Cor Dale", u"Eve Fox", u"Ida Moss"});
    accounts->With(u"demo@realm.invalid", [](RealmAccount& a) {
        // Two extra slots: the four characters fill the account's four.
        a.values[1] = 2;
        uint32_t level = 3;
        for (RealmCharacter& c : a.characters)
            c.summary = Summary(level += 4);
    });
    accounts->AddPortalUser(u"demo", u"unused", {u"demo@realm.invalid"});
    *auth = std::make_unique<CRealmAuthServer>(RealmAuthOptions{}, accounts);
    if (!(*auth)->Start())
        return false;
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnLoginStart, 0, nullptr, nullptr, nullptr);
    *contextOut = context;
    PropContextSet(context->m_property);
    EventContextStep(context, ExeTimeGetMs());
    const bool done = RealmClientLogIn(accounts, (*auth)->Port(), u"demo", u"unused",
                                       u"demo@realm.invalid", context, CHARSELSHOT_LOGIN_MS);
    PropContextSet(nullptr);
    return done;
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::OpenRecordingDevice();
    Sandbox::StartFrames();
    ParamParseLine(u"");
    PrefLoad();
    // The UI's fonts, text styles, forms and icon sheet, and coded strings
    // decoded from the English string files, as in the game.
    UiRegisterFrameContent();
    FrameSetTextDecoder(TextDecodeChecked, TextDecodeCancel);
    UiLanguageEnv env = {};
    env.getInstallTerritory = [] { return 0; };
    env.getAccountTerritory = [] { return 0u; };
    UiLanguageSetEnv(env);
    UiLanguageRegisterTextFiles();
    const uint32_t driver = FrameCreate(0, FRAME_STYLE_HIDDEN, 90, DriverProc, nullptr, u"Driver");
    FrameRegisterMessage(driver, FRAME_MSG_UPDATE);
    const std::string composites = ContentCompositeWrite(
        ContentCompositeItems({{7, MW_PREGAME_ITEM_FILES[0]}, {8, MW_PREGAME_ITEM_FILES[1]}}));
    CompositeDataParse(composites.data(), composites.size());
    if (s_loading) {
        ExeAddr address;
        ExeAddrSet(&address, CHARSELSHOT_GAME_IP, 6112);
        MissionCliSetServerAddress(&address);
        s_root = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_LOAD, FrameDefProc, nullptr,
                             u"Game");
        LdFrameCreateRec param{CHARSELSHOT_MAP, 0, 0};
        UiScreenCreate(s_root, FRAME_STYLE_FILL_PARENT, CONTROL_LOAD, UI_SCREEN_LOAD, &param);
        return;
    }
    s_root = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME, UiPregameProc, nullptr,
                         u"UiPregame");
}

void Script(EventQueue* queue, unsigned step)
{
    if (step)
        return;
    const uint32_t size[2] = {uint32_t(Sandbox::SCREEN_W), uint32_t(Sandbox::SCREEN_H)};
    EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
}

std::string Trace()
{
    std::string out;
    if (!s_root)
        return "no screen\n";
    char line[128];
    if (!s_loading) {
        UiCharSelectInfo info;
        const uint32_t page = FrameGetChild(s_root, UI_PREGAME_CHILD_SELECT);
        if (page && UiCharSelectGetInfo(page, &info)) {
            std::snprintf(line, sizeof(line), "slots %u characters %u\n", info.slotCount,
                          info.charCount);
            out += line;
        }
    } else {
        const LdFrameInfo info = LdFrameGetInfo();
        std::snprintf(line, sizeof(line), "loading art %u picture %ux%u\n", info.artFile,
                      info.pictureWidth, info.pictureHeight);
        out += line;
    }
    Sandbox::Tree(&out, s_root, 1);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // --loading and --fonts are this program's own; the rest go to the
    // sandbox.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i && std::string(argv[i]) == "--loading")
            s_loading = true;
        else if (i && std::string(argv[i]) == "--fonts" && i + 1 < argc)
            s_fonts = argv[++i];
        else
            args.push_back(argv[i]);
    }
    const Sandbox::Program program{"charselshot", OnStart, Script, CHARSELSHOT_STEPS,
                                   Trace,         nullptr, nullptr};
    if (!OpenContent()) {
        std::fprintf(stderr, "charselshot: cannot make %s\n", CHARSELSHOT_ARCHIVE);
        return 2;
    }
    CRealmAccounts accounts;
    std::unique_ptr<CRealmAuthServer> auth;
    EventContext* login = nullptr;
    if (!s_loading && !LogIn(&accounts, &auth, &login)) {
        std::fprintf(stderr, "charselshot: the log-in to the in-process realm failed\n");
        return 2;
    }
    const int code = Sandbox::Main(int(args.size()), args.data(), program);
    DownloadEnable(false);
    Sandbox::CloseRecordingDevice();
    if (login) {
        PropContextSet(login->m_property);
        GcApiClose();
        EventContextPostQuit();
        while (EventContextStep(login, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
    }
    CompositeDataClear();
    UiLanguageSetEnv(UiLanguageEnv{});
    FrameSetTextDecoder(nullptr, nullptr);
    FileSetDefaultArchive(nullptr);
    HandleClose(s_archive);
    return code;
}
