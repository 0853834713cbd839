#include "game/main/main.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/install/ospatch.h"
#include "base/os/win32/osident.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "base/services/url.h"
#include "engine/agent/agent.h"
#include "engine/event/evtrec.h"
#include "engine/event/evtrecchk.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/alert/alert.h"
#include "game/alert/alertbox.h"
#include "game/composite/composite.h"
#include "game/const/consttext.h"
#include "game/const/consttxtemb.h"
#include "game/download/dnapi.h"
#include "game/download/dnsplash.h"
#include "game/main/mainhooks.h"
#include "game/main/mainsession.h"
#include "game/main/mainsettings.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/loading/ldtiming.h"
#include "game/ui/ui.h"
#include "game/ui/uigame.h"
#include "game/ui/uiroot.h"
#include "net/diaglib/diaglib.h"
#include "net/filecli/fcapi.h"

namespace {

// Embedded start-up texts: the crash dialog's ten and the installer's 15.
const int TEXT_CRASH_DIALOG_FIRST = 42;
const int TEXT_INSTALL_FIRST = 27;

// The installation's fixed identifier (kept from build to build).
const uint8_t INSTALL_GUID[16] = {0x5b, 0x3e, 0x8d, 0x21, 0x7a, 0x44, 0x4c, 0x19,
                                  0x9e, 0x02, 0x6f, 0xd1, 0x38, 0xa7, 0x55, 0xc4};

// The sound category and environment profiles of the archive.
const uint32_t SOUND_CATEGORY_FILE_ID = SND_CATEGORY_FILE_ID;
const uint32_t SOUND_ENVIRONMENT_FILE_ID = SND_REVERB_FILE_ID;

// Steps a second of the client context.
const unsigned MAIN_STEP_RATE = 60;

// The file client's default port and the one it falls back to.
const unsigned MAIN_FILE_PORT_DEFAULT = 6112;
const unsigned MAIN_FILE_PORT_OTHER = 80;

LogQueueReader* s_startupLogReader;
bool s_installedCopy;
bool s_downloadsStarted;
bool s_foreground;

bool SoundHasFlag(const char* name)
{
    static const struct
    {
        const char* name;
        unsigned flag;
    } flags[] = {{"nosound", PARAM_FLAG_NOSOUND},   {"mute", PARAM_FLAG_MUTE},
                 {"dsound", PARAM_FLAG_DSOUND},     {"sndasio", PARAM_FLAG_SNDASIO},
                 {"sndwinmm", PARAM_FLAG_SNDWINMM}, {"sndfastbuf", PARAM_FLAG_SNDFASTBUF}};
    for (const auto& f : flags) {
        if (!StrCmpA(f.name, name))
            return ParamGetFlag(f.flag) != 0;
    }
    return false;
}

// In the foreground the player's cap (the fps option or FpsLimit) paces the
// steps; in the background they are held at 60 a second.
void SetFrameRateCapForForeground()
{
    UiSetFrameRate(s_foreground ? 0 : MAIN_STEP_RATE);
}

void OnActivate(const EventHdr*, const void* data)
{
    if (GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN)
        ClientSetForeground(*static_cast<const uint32_t*>(data) != 0);
}

void OnFocusGained(const EventHdr*, const void*)
{
    if (s_foreground)
        return;
    s_foreground = true;
    SndSetActive(true);
    SetFrameRateCapForForeground();
}

void OnFocusLost(const EventHdr*, const void*)
{
    if (!s_foreground)
        return;
    s_foreground = false;
    SndSetActive(false);
    SetFrameRateCapForForeground();
}

// One log line whenever the screen the player sees changes, for whoever
// follows the program from outside (the scripted sessions wait on it).
void LogUiStateChange()
{
    static const char* const s_names[] = {
        "account",    "login", "charselect", "charcreate-prepare", "charcreate", "pregame",
        "store",      "loading", "game",     "leaving",            "none",
    };
    static uint32_t s_logged = UINT32_MAX;
    uint32_t state = UiIsInitialized() ? UiGetState() : UI_STATE_NONE;
    // The game view is made under the load screen: the player sees the
    // world once the load screen is gone.
    if (state == UI_STATE_GAME) {
        const uint32_t root = FrameGetChild(0, 0);
        const uint32_t game = root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
        if (game && FrameGetChild(game, CONTROL_LOAD))
            state = UI_STATE_LOADING;
    }
    // Said once the state has lasted a step, so that its screen has been
    // drawn at least once.
    static uint32_t s_seen = UINT32_MAX;
    const bool lasted = state == s_seen;
    s_seen = state;
    if (!lasted || state == s_logged)
        return;
    s_logged = state;
    LogMsg(0, "UI state: %s", state < arrsize(s_names) ? s_names[state] : "unknown");
}

void OnUpdate(const EventHdr*, const void*)
{
    if (UiIsInitialized())
        SetFrameRateCapForForeground();
    LogUiStateChange();
    LdTimingOnStep();
    MainSessionPoll();
    MainRaiseIfAsked();
    MainQuitIfAsked();
}

// A replay whose frame stops matching its recording says where, once per
// run of differing frames, and counts the rest.
void OnReplayDiverged(const EventHdr*, const void* data)
{
    static unsigned s_diverged;
    const uint32_t* results = static_cast<const uint32_t*>(data);
    if (++s_diverged <= 4)
        LogMsg(2, "Replay diverged: recorded %08x%08x, live %08x%08x", unsigned(results[0]),
               unsigned(results[1]), unsigned(results[2]), unsigned(results[3]));
    else if (s_diverged % 600 == 0)
        LogMsg(2, "Replay diverged: %u frames so far", s_diverged);
}

// The longest fixed frame step -framestep takes.
const uint32_t MAIN_FRAME_STEP_MAX_MS = 60000;

void SetFixedFrameStep()
{
    const uint32_t ms = ParamGetValue(PARAM_VALUE_FRAMESTEP);
    if (!ms)
        return;
    if (ms > MAIN_FRAME_STEP_MAX_MS) {
        LogMsg(2, "-framestep %u is longer than %u ms: the frames keep the platform clock",
               unsigned(ms), unsigned(MAIN_FRAME_STEP_MAX_MS));
        return;
    }
    EventSetFixedStep(ms);
    LogMsg(0, "Each frame is %u ms of game time", unsigned(ms));
}

void SeedRandomFromTime()
{
    const uint64_t time = TimeGet();
    const uint32_t low = uint32_t(time);
    const uint32_t high = uint32_t(time >> 32);
    const uint32_t a = ((high << 22) | (low >> 10)) ^ ~low;
    const uint32_t b = ~high ^ low;
    RandSeed(HashBuffer(&a, 4), HashBuffer(&b, 4));
}

// Failed start-up steps in the client context end the program.
void EndClient()
{
    EventQuit();
}

// The exit code of a run refused at start-up for its playback file.
const int MAIN_EXIT_BAD_PLAYBACK = 2;

// A playback file must hold a whole run of this build, begun with a start
// record that carries a log-in record: anything else is refused before a
// context replays part of it.
bool CheckPlaybackFile(const char16_t* filename)
{
    EventRecordFileInfo info;
    EEventRecordFile result = EventRecordCheckFile(filename, &info);
    if (result == EVENT_RECORD_FILE_OK && info.startBytes < MAIN_LOGIN_RECORD_BYTES)
        result = EVENT_RECORD_FILE_NO_START;
    if (result == EVENT_RECORD_FILE_OK)
        return true;
    char path[MAX_PATH * 3];
    StrToUtf8(path, filename, sizeof(path));
    char text[MAX_PATH * 3 + 160];
    StrPrintfA(text, sizeof(text), "The playback file '%s' %s", path,
               EventRecordFileMessage(result));
    switch (result) {
        case EVENT_RECORD_FILE_OTHER_BUILD:
            LogMsg(3, "%s: found build %u, expected %u", text, unsigned(info.build),
                   unsigned(ProductGetBuild()));
            break;
        case EVENT_RECORD_FILE_DAMAGED:
        case EVENT_RECORD_FILE_TRUNCATED:
            LogMsg(3, "%s at byte %zu (after %u records)", text, info.offset, info.records);
            break;
        default:
            LogMsg(3, "%s", text);
            break;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Main thread

void MainInit()
{
    OsSetCurrentDirToProgram();
    UrlSetLanguage(OsGetDefaultLanguage());
    for (unsigned i = 0; i < ERR_DIALOG_TEXTS; ++i)
        ErrSetDialogText(i, ConstTxtEmbGet(TEXT_CRASH_DIALOG_FIRST + int(i)));
    s_startupLogReader = LogQueueOpen(0);
    MainInstallLogSink();
    LogMsgW(0, u"%s build %u", ProductGetName(), ProductGetBuild());
    // The watchdog runs until the platform layer's shutdown stops it.
    ExeDeadlockStart(EXE_DEADLOCK_CHORD_DUMP, 0);
    ParamParse();
    if (ParamGetFlag(PARAM_FLAG_EXIT)) {
        EventQuit();
        return;
    }
    const char16_t* playback = ParamGetString(PARAM_STRING_PLAYBACK);
    if (playback[0] && !CheckPlaybackFile(playback)) {
        ExeSetExitCode(MAIN_EXIT_BAD_PLAYBACK);
        EventQuit();
        return;
    }
    MainInstallHooks();
    MainInstallQuitSignals();
    MainApplySettings();

    const char* texts[IN_STRINGS];
    for (unsigned i = 0; i < IN_STRINGS; ++i)
        texts[i] = ConstTxtEmbGet(TEXT_INSTALL_FIRST + int(i));
    InSetRegistryFolder(texts, INSTALL_GUID);
    char16_t dataPath[MAX_PATH];
    InGetUserDataPath(dataPath, MAX_PATH);
    OsSetDataDir(dataPath);

    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        char16_t folder[MAX_PATH], report[MAX_PATH];
        OsGetDataDir(folder, MAX_PATH);
        PathAddFilename(report, folder, MAIN_DIAG_REPORT, MAX_PATH);
        // The file servers' port of the settings; without one, the file
        // client's own two (its default and the one it falls back to).
        if (const unsigned port = MainGetSettingsFilePort())
            NetDiagSetPorts(port, 0);
        else
            NetDiagSetPorts(MAIN_FILE_PORT_DEFAULT, MAIN_FILE_PORT_OTHER);
        NetDiagSetQuitProc(MainQuitAsked);
        NetDiagRun(report);
        NetDiagSetQuitProc(nullptr);
        EventQuit();
        return;
    }
    if (!MainInstallCheck(0)) {
        EventQuit();
        return;
    }
    if (ParamGetString(PARAM_STRING_AUTHSRV)[0])
        GcApiSetAuthHost(ParamGetString(PARAM_STRING_AUTHSRV));
    s_downloadsStarted = true;
    DownloadEnable(true);
    if (DownloadStartup()) {
        MainStartInstanceListener(ProductGetName());
        PrefLoad();
        if (playback[0]) {
            // The recording brings its own log-in record and input.
            EventContextCreatePlayback(ClientStart, playback);
            return;
        }
        MainLoginRecord record;
        MainFillLoginRecord(&record);
        const char16_t* recordFile = ParamGetString(PARAM_STRING_RECORD);
        if (recordFile[0] && record.password[0]) {
            // The start record is written to the file as it stands.
            LogMsg(2, "Recording: the password option is not used, the record file would "
                      "hold it");
            MemWipe(record.password, sizeof(record.password));
        }
        EventContextCreate(ClientStart, sizeof(record), &record,
                           recordFile[0] ? recordFile : nullptr);
        // The password lives on only in the context's copy.
        MemWipe(&record, sizeof(record));
        return;
    }
    EventQuit();
}

void MainShutdown()
{
    if (s_downloadsStarted) {
        s_downloadsStarted = false;
        DownloadShutdown();
    }
    MainRemoveHooks();
    if (s_startupLogReader) {
        LogQueueClose(s_startupLogReader);
        s_startupLogReader = nullptr;
    }
    // Linux has no Media Center shell; nothing is ever elevated.
    if (ParamGetFlag(PARAM_FLAG_MCE))
        LogMsg(0, "No media center shell to start");
    InRelaunchElevated();
}

bool MainInstallCheck(unsigned mode)
{
    char16_t installed[MAX_PATH];
    InGetInstallPath(MAX_PATH, installed);
    char16_t running[MAX_PATH];
    PathGetProgramPath(running, MAX_PATH);
    // This program is never a Windows ".exe": with nothing installed, or
    // running a copy of another kind, it counts as the installed copy.
    if (!installed[0] || StrCmpI(PathFindExt(running), u".exe") != 0) {
        s_installedCopy = true;
        return true;
    }
    if (!ParamGetFlag(PARAM_FLAG_UNINSTALL)) {
        if (!StrCmpI(running, installed)) {
            s_installedCopy = true;
            return true;
        }
        char16_t folder[MAX_PATH], name[32], archive[MAX_PATH];
        PathGetProgramDir(folder, MAX_PATH);
        StrPrintf(name, arrsize(name), u"%s.dat", ProductGetShortName());
        PathAddFilename(archive, folder, name, MAX_PATH);
        if (PathFileExists(archive)) {
            s_installedCopy = true;
            return true;
        }
    }
    const unsigned inst =
        DownloadSplashRun(installed, ParamGetFlag(PARAM_FLAG_UNINSTALL) != 0, mode != 0);
    switch (inst) {
        case SPLASH_RUN_INSTALLED:
            if (PathFileExists(installed)) {
                // Runs the installed copy (this image, unsigned, is never
                // started in its place).
                OsPatchWrite(nullptr, 0, nullptr, 0, installed, mode != 0);
                return false;
            }
            return true;
        case SPLASH_REINSTALL:
            s_installedCopy = false;
            return true;
        case SPLASH_UNINSTALL:
            InUninstall();
            return false;
        case SPLASH_QUIT:
            return false;
            DEFAULT_FATAL(inst);
    }
}

bool MainIsInstalledCopy()
{
    return s_installedCopy;
}

void MainFillLoginRecord(MainLoginRecord* record)
{
    MemZero(record, sizeof(*record));
    record->soundEax = uint32_t(PrefGetFlag(PREF_FLAG_SOUND_EAX));
    record->soundOptimizeStereo = uint32_t(PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO));
    const char16_t* email = ParamGetString(PARAM_STRING_EMAIL);
    ASSERT_MSG(email, "email");
    StrCopy(record->email, email[0] ? email : PrefGetString(PREF_STRING_EMAIL), MAIN_EMAIL_CHARS);
    record->modifierKeys = OsInputIsKeyDown(OS_KEY_ALT) && OsInputIsKeyDown(OS_KEY_CONTROL) &&
                           OsInputIsKeyDown(OS_KEY_SHIFT);
    record->postProcess = uint32_t(PrefGetFlag(PREF_FLAG_POST_PROCESS));
    record->soundGlobalFocus = uint32_t(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS));
    record->soundHardware3d = uint32_t(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D));
    StrCopy(record->password, ParamGetString(PARAM_STRING_PASSWORD), MAIN_PASSWORD_CHARS);
    // The record's copy is the only one from here on.
    ParamWipeString(PARAM_STRING_PASSWORD);
    const char16_t* securityCharacterName = ParamGetString(PARAM_STRING_CHARACTER);
    ASSERT_MSG(securityCharacterName, "securityCharacterName");
    StrCopy(record->securityCharacterName,
            securityCharacterName[0] ? securityCharacterName
                                     : PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME),
            MAIN_CHARACTER_CHARS);
    record->reflections = uint32_t(PrefGetEnum(PREF_ENUM_REFLECTIONS));
    record->shadowQuality = uint32_t(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY));
    record->terrainQuality = uint32_t(PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY));
    record->textureLod = PrefGetValue(PREF_VALUE_TEXTURE_LOD);
    record->noLod = uint32_t(PrefGetFlag(PREF_FLAG_NO_LOD));
    record->volMaster = PrefGetValue(PREF_VALUE_VOL_MASTER);
    record->volMusic = PrefGetValue(PREF_VALUE_VOL_MUSIC);
    record->volBackground = PrefGetValue(PREF_VALUE_VOL_BACKGROUND);
    record->volDialog = PrefGetValue(PREF_VALUE_VOL_DIALOG);
    record->volEffect = PrefGetValue(PREF_VALUE_VOL_EFFECT);
    record->volUi = PrefGetValue(PREF_VALUE_VOL_UI);
    record->soundQuality = PrefGetValue(PREF_VALUE_SOUND_QUALITY);
}

// ---------------------------------------------------------------------------
// Client context

MainLoginRecord* MainStartLoginRecord(const EventHdr* header, const void* data)
{
    if (!data || header->id != EVENT_START ||
        header->bytes < MAIN_START_HEAD_BYTES + MAIN_LOGIN_RECORD_BYTES)
        return nullptr;
    return reinterpret_cast<MainLoginRecord*>(static_cast<uint8_t*>(const_cast<void*>(data)) +
                                              MAIN_START_HEAD_BYTES);
}

void ClientStart(const EventHdr* header, const void* data)
{
    MainLoginRecord* loginRecord = MainStartLoginRecord(header, data);
    if (!loginRecord) {
        // Start-up and the playback check make sure there is one; a start
        // without it has nothing to log in with.
        LogMsg(3, "The start event holds no log-in record (%u bytes); the client ends",
               unsigned(header->bytes));
        EndClient();
        return;
    }
    EventSetHandler(EVENT_QUIT, ClientShutdown, 0);
    EventSetHandler(EVENT_ACTIVATE, OnActivate, 0);
    EventSetHandler(EVENT_FOCUS_GAINED, OnFocusGained, 0);
    EventSetHandler(EVENT_FOCUS_LOST, OnFocusLost, 0);
    EventSetHandler(EVENT_UPDATE, OnUpdate, 0);
    if (EventContextIsPlayback()) {
        EventSetHandler(EVENT_DIVERGED, OnReplayDiverged, 0);
        EventSetReplayMarkProc(MainSessionAtMark);
    }
    MainSessionInstallPace();
    EventSetFrameRate(MAIN_STEP_RATE);
    SetFixedFrameStep();
    // The downloader's windows live on this thread: the platform layer's
    // message boxes and the installer's folder browser are drawn here too.
    AlertInstallPlatformWindows();

    // A scripted run gives its seed: the same random numbers every run.
    if (const uint32_t seed = ParamGetValue(PARAM_VALUE_SEED))
        RandSeed(seed, ~seed);
    else
        SeedRandomFromTime();
    TextSetEncryptedStrings(TEXT_STRING_COUNT, ConstTextGetFileTable());
    ModelSetKeepUnused(true);
    if (EventContextIsPlayback())
        ModelSetNoCull(1);

    const int territory = InGetTerritory();
    if (territory < 0 || territory > 6)
        InWriteTerritory(PrefGetValue(PREF_VALUE_TERRITORY));

    if (!DownloadSetup(!s_installedCopy, ParamGetFlag(PARAM_FLAG_IMAGE) != 0,
                       ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR), 0,
                       unsigned(ParamGetFlag(PARAM_FLAG_FQDN)))) {
        LogMsg(1, "Start-up ends after the update step");
        EndClient();
        return;
    }
    // Without the composite data file no character can be drawn: the load
    // has shown the player why, and start-up ends.
    if (!CompositeInit()) {
        EndClient();
        return;
    }
    {
        char16_t effects[FILE_ID_NAME_CHARS];
        FileIdToName(MODEL_EFFECT_FILE_ID, effects);
        if (FileExists(effects))
            ModelEffectsReload(MODEL_EFFECT_FILE_ID, nullptr);
    }
    // The network start takes its options here: the portal's argument, and
    // the trailing "." of the log-in host name unless nofqdn is given.
    GcApiSetPortalAddress(ParamGetString(PARAM_STRING_PORTAL));
    ParamSetFlag(PARAM_FLAG_FQDN, !ParamGetFlag(PARAM_FLAG_NOFQDN));
    GcApiSetFqdn(ParamGetFlag(PARAM_FLAG_FQDN) != 0);
    if (!GcApiInit(FileCliGetPort())) {
        LogMsg(2, "The network client did not start");
        EndClient();
        return;
    }
    GcGameSetAgentConnectionProc(AgentSetConnection);
    // The record handed to the UI carries the password: the event's copy
    // is the only one.
    const bool uiUp = UiInitialize(&s_startupLogReader, loginRecord);
    // The UI keeps its own copy: the event's copy of the password goes now.
    MemWipe(loginRecord->password, sizeof(loginRecord->password));
    MemWipe(loginRecord->securityCharacterName, sizeof(loginRecord->securityCharacterName));
    if (!uiUp) {
        // Without a UI there is nothing to run: say why (unless the player
        // chose to stop) and end.
        const char* reason = UiGetInitError();
        LogMsg(3, "The user interface could not start%s%s", reason[0] ? ": " : "", reason);
        if (reason[0])
            AlertShow(reason, 0);
        EndClient();
        return;
    }
    SndApplyCommandLine(SoundHasFlag);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(SOUND_CATEGORY_FILE_ID, name);
    if (FileExists(name))
        SndLoadCategories(name);
    FileIdToName(SOUND_ENVIRONMENT_FILE_ID, name);
    if (FileExists(name))
        SndLoadReverbPresets(name);
    MainStartSound(GrDeviceExists() ? GrDeviceGetWindow(nullptr) : nullptr);
    UiCreateRoot();
    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        ModelForceHighDetail(1);
        ModelSetNoCull(1);
    }
    DownloadCloseDialog();
    LogMsg(0, "Client started");
}

void ClientShutdown(const EventHdr*, const void*)
{
    LogMsg(0, "Shut-down: preferences");
    PrefFlush();
    LogMsg(0, "Shut-down: user interface");
    UiDestroy();
    LogMsg(0, "Shut-down: agents");
    AgentClearAll(true);
    LogMsg(0, "Shut-down: network client");
    GcApiClose();
    LogMsg(0, "Shut-down: composites");
    CompositeShutdown();
    LogMsg(0, "Shut-down: models");
    ModelShutdown();
    LogMsg(0, "Shut-down: sound");
    SndShutdown();
}

void ClientSetForeground(bool active)
{
    if (s_foreground == active)
        return;
    if (active)
        OnFocusGained(nullptr, nullptr);
    else
        OnFocusLost(nullptr, nullptr);
}

bool ClientIsForeground()
{
    return s_foreground;
}
