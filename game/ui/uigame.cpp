// The "Game" frame: one screen at a time, chosen by the client-state
// broadcasts.
#include "game/ui/uigame.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/chat/ctchatlog.h"
#include "game/cinematic/cinematiccli.h"
#include "game/download/dnapi.h"
#include "game/friend/friendui.h"
#include "game/main/main.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actedit.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/loading/ldtiming.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/ui.h"
#include "game/ui/store/store.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uipregame.h"
#include "game/ui/uireconnect.h"
#include "game/ui/uiurl.h"
#include "engine/agent/agent.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/model/model.h"
#include "engine/sound/sndapi.h"
#include "game/agentview/avui.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uiicon.h"
#include "game/ui/uitext.h"
#include "game/mission/missionmsg.h"
#include "game/mission/missioncli.h"
#include "game/agentview/agentview.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

// s_flags bits.
const uint32_t UIGAME_FLAG_PLAY_PENDING = 0x1;
// Taken from the parameter of the play-wait notification and kept until character creation opens,
// whose create parameters carry it as 1 or 0.
const uint32_t UIGAME_FLAG_PVP = 0x2;
// Set when a leave is announced without toCharSelect; UigameOnMapLeft then logs out instead of
// going back to the pre-game with the log-in kept.
const uint32_t UIGAME_FLAG_TO_LOGIN = 0x4;
// Changes the state answered while the game view exists, UI_STATE_GAME_LEAVING instead of
// UI_STATE_GAME. It goes when s_flags is reset for a load screen or the pre-game.
const uint32_t UIGAME_FLAG_LEAVING = 0x8;

// Download modes.
const unsigned UIGAME_DOWNLOAD_PREGAME = 1;
const unsigned UIGAME_DOWNLOAD_CREATE = 2;
const unsigned UIGAME_DOWNLOAD_LOAD = 3;
// Unlike the other modes this one is applied at once, in UigameOnMapEnter, without the two-frame
// delay.
const unsigned UIGAME_DOWNLOAD_MAP = 4;

// Texts.
const uint32_t UIGAME_TEXT_RECONNECT_LOST = 47342;
const uint32_t UIGAME_TEXT_RECONNECT_ERROR = 47343;
const uint32_t UIGAME_TEXT_RECONNECT_LOGIN = 47344;
// Shown when MissionCliReconnect returns anything but 1, from either of the two reconnect dialogs.
const uint32_t UIGAME_TEXT_RECONNECT_FAILED = 47358;

// The game type of a travel to an instance by its key.
const uint32_t UIGAME_KEYED_TRAVEL = 2;

// Preference values of the last visited district.
const unsigned UIGAME_PREF_LAST_LANGUAGE = 3;
const unsigned UIGAME_PREF_LAST_TERRITORY = 4;
// The national pair is written only for a district that is not international, so it still names
// the last national one after a visit to an international district.
const unsigned UIGAME_PREF_LAST_NATIONAL_LANGUAGE = 5;
const unsigned UIGAME_PREF_LAST_NATIONAL_TERRITORY = 6;
const unsigned UIGAME_PREF_FLAG_SKILL_TEXT_OFFER = 37;

// Entering a map: the sounds fade this fast, the agents' world reaches this
// far beyond the map, and the warm-up pass starts with room for this many
// models.
const uint32_t UIGAME_SOUND_FADE_MS = 500;
const float UIGAME_WORLD_MARGIN = 1024;
const unsigned UIGAME_WARM_UP_MODELS = 64;

// Supplies the data of a character summary; while it is null UiGameSendCharacterSummary sends
// nothing.
UiSummarySourceFunc s_summarySource;

// Number of live "Game" frames. Creation asserts that it was 0 and destruction that it returns to
// 0, because the state below is shared by the whole file and cannot serve two frames.
unsigned s_instance;
// Reset to 0 as a whole when "Game" is created, when a load screen starts and when the pre-game is
// shown or restarted, so no bit outlives those changes of screen.
uint32_t s_flags;
// Connect flags of the map last entered. With bit 0 set the load screen is finished by
// CINEMATIC_UI_START, with it clear by the creation of the game view.
uint32_t s_missionConnectFlags;
// The mode asked for last. It can be ahead of the downloader while the delay of
// UigameSetDownloadMode runs.
unsigned s_downloadMode;
unsigned s_downloadModeFrameCount;
// Key of the character last played. After a lost connection it is compared with the mission
// client's reconnect entry to decide whether a reconnect is offered.
uint8_t s_gameKey[16];
char16_t s_characterName[GC_CHAR_NAME_CHARS + 1];
// The last destination given to UiGameTravel. The Yes button of the question box travels to it
// again, so it has to outlast the request.
UiTravelDest s_travelDest = {{}, 0, -1, UI_MAP_NONE, -3, UI_TRAVEL_NONE};

// The reconnect dialog's create record.
struct UigameReconnectRec
{
    // 1 for the dialog after a lost connection (CONTROL_RECONNECT), 0 for the one offered at
    // log-in.
    uint32_t flag;
    const char16_t* text;
};

// The broadcasts "Game" registers for when it is created; each has its case in UiGameProc, and a
// new broadcast needs both. FRAME_MSG_TIME is not listed because it is registered only while a
// download mode waits.
const uint32_t s_uiMessages[] = {
    UI_MSG_AGENT_REPORTED,
    AV_MSG_MARKER,
    CINEMATIC_UI_START,
    UI_MSG_LEAVE_GAME,
    MISSION_UI_MSG_CREATE_ALLOWED,
    MISSION_UI_MSG_MAP_LOAD,
    MISSION_UI_MSG_SUMMARY,
    UI_MSG_GAME_LEAVING,
    MISSION_UI_MSG_TEXT,
    MISSION_UI_MSG_CLOSED,
    MISSION_UI_MSG_CONNECT_START,
    MISSION_UI_MSG_CONNECT_RESULT,
    PARTY_UI_MSG_RESULT,
    UI_MSG_GET_STATE,
    UI_MSG_DISTRICT_TRAVEL,
    UI_MSG_TRAVEL_FIXED_MAP,
    UI_MSG_TRAVEL_BY_KEY,
    UI_MSG_TRAVEL_PLAYER_MAP,
    UI_MSG_TRAVEL_RETURN,
};

// Does nothing when there is no such child, so callers need not check first.
void UigameDestroyChild(uint32_t game, uint32_t code)
{
    if (const uint32_t child = FrameGetChild(game, code))
        FrameDestroy(child);
}

// A child whose destruction has begun counts as absent, although FrameGetChild can still find it.
// Decisions about the current screen use this test, not the bare lookup.
bool UigameHasChild(uint32_t game, uint32_t code)
{
    const uint32_t child = FrameGetChild(game, code);
    return child && !FrameIsDestroying(child);
}

// Replaces rather than reuses: an existing child of the same code is destroyed first, so a
// repeated request starts the screen or dialog afresh with the new parameter.
uint32_t UigameCreateScreen(uint32_t game, uint32_t code, uint32_t styles, const char16_t* name,
                            void* param)
{
    UigameDestroyChild(game, code);
    return UiScreenCreate(game, styles, code, name, param);
}

// The download mode reaches the downloader on the second frame after it
// changed (the screen that asked for it has drawn once by then).
void UigameSetDownloadMode(uint32_t game, unsigned mode)
{
    // A second call within the delay overwrites the mode and starts the count again, so of two
    // quick changes only the later one reaches the downloader.
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    FrameRegisterMessage(game, FRAME_MSG_TIME);
}

void UigameApplyDownloadMode(unsigned mode)
{
    if (DownloadIsEnabled())
        DownloadSetMode(mode);
}

void UigameOnTime(uint32_t game)
{
    // The message is unregistered on the second frame, so a count of 2 on entry would mean that it
    // kept coming after the mode was applied.
    ASSERT_MSG(s_downloadModeFrameCount < 2, "s_downloadModeFrameCount < 2");
    // Setting a mode stores 0; the first time message makes it 1 and returns, the second makes it
    // 2, applies the mode and ends the messages.
    if (++s_downloadModeFrameCount < 2)
        return;
    UigameApplyDownloadMode(s_downloadMode);
    FrameUnregisterMessage(game, FRAME_MSG_TIME);
}

// A travel to a map goes by the map's game type; a map without one (or out
// of range) takes the default destination.
void UigameTravelToMap(const UiTravelDest& dest, uint32_t flag)
{
    const uint32_t gameType = MissionCliGetGameType(dest.map, 0);
    if (gameType == GAME_TYPES) {
        // The flag matters on this path only; a redirect to a known map does not carry it.
        MissionCliTravelDefault(flag);
        return;
    }
    // District and language are signed in the destination but travel as unsigned words, so a
    // language of -1 goes out as 0xFFFFFFFF.
    RedirectMission(gameType, dest.map, dest.territory, uint32_t(dest.district),
                    uint32_t(dest.language));
}

// Tells the other frames that play begins (1) or has ended (0). The callers here pass 0 as the
// second word.
void UigameBroadcastPlayState(uint32_t active, uint32_t second)
{
    UiPlayStateRec rec{active, second};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, &rec, nullptr);
}

// The mission client and the error mail must name the same account, so both are set together: at
// start-up from the log-in record, on the pre-game's account notification and again at log-in.
void UigameAccountToServices(const char16_t* name)
{
    MissionCliSetAccountName(name);
    ErrMailSetSender(name);
}

// The child code selects more than the place: UigameOnNotify logs out on No for CONTROL_RECONNECT,
// but for CONTROL_RECONNECT_LOGIN it just drops the entry and leaves the player logged in.
void UigameReconnectOffer(uint32_t game, uint32_t code, uint32_t text)
{
    UigameReconnectRec rec{code == CONTROL_RECONNECT ? 1u : 0u, TextEncodeId(text)};
    UigameCreateScreen(game, code, FRAME_STYLE_POPUP_ROOT, UI_SCREEN_RECONNECT, &rec);
}

// Opens the cancellable wait dialog. It does not disable the screens itself; callers do that after
// this call, because replacing an older wait can bring its destroyed notification, which enables
// them again.
uint32_t UigameNetWait(uint32_t game, uint32_t code)
{
    return UigameCreateScreen(game, code, 0, UI_SCREEN_NET_WAIT, nullptr);
}

void UigameDestroyGameView(uint32_t game)
{
    UigameDestroyChild(game, CONTROL_GAME_VIEW);
}

// Leaves the map: the map and what lives on it go.
void UigameDestroyMap(uint32_t game)
{
    (void)game;
    // The character summary has to go out before the map is destroyed: with UI_MAP_NONE it
    // describes the current map and is dropped when no map exists. During a pending character
    // creation, or when one was cancelled, none is sent.
    if (!(s_flags & UIGAME_FLAG_PLAY_PENDING)) {
        const uint32_t cancelled = FrameBroadcastAsk<uint32_t>(UI_MSG_CREATE_CANCELLED);
        if (!cancelled)
            UiGameSendCharacterSummary(UI_MAP_NONE, 2, 0);
    }
    // The agent views are cleared while the map still exists. Without a map neither step runs, so
    // this may be called when nothing was loaded.
    if (MapIsCreated()) {
        AvClearAll();
        MapDestroy();
    }
}

// Reached when the controlled agent is reported, or through AV_MSG_MARKER if there is no view yet.
// It replaces the other screens with the game view, lets the load screen finish and remembers the
// district for the next visit.
void UigameCreateGameView(uint32_t game)
{
    if (UigameHasChild(game, CONTROL_GAME_VIEW)) {
        LOG_AT(2, "The controlled agent was reported again while the game view exists");
        return;
    }
    // The loop relies on the numeric order of the CONTROL codes: a code added between these two
    // ends is destroyed here as well.
    for (uint32_t code = CONTROL_ACCOUNT_CREATE; code <= CONTROL_ERROR_17; ++code) {
        if (code != CONTROL_GAME_VIEW)
            UigameDestroyChild(game, code);
    }
    // The view gets the address of the file's connect flags as its create parameter, not their
    // value.
    const uint32_t view = UiScreenCreate(game, FRAME_STYLE_FILL_PARENT, CONTROL_GAME_VIEW,
                                         UI_SCREEN_GAME_VIEW, &s_missionConnectFlags);
    // Depth -1, whereas character creation and the store are put at 1.
    FrameSetDepth(view, -1);
    // With bit 0 set the map was entered for a cinematic, and the load screen stays until
    // CINEMATIC_UI_START finishes it.
    if (!(s_missionConnectFlags & 1)) {
        // The game server reports the agent after the map was entered; a
        // report without a load screen is out of order, but the view goes
        // on without one.
        if (const uint32_t load = FrameGetChild(game, CONTROL_LOAD))
            FrameSendMessage(load, UI_PREGAME_MSG_FINISH, nullptr, nullptr);
        else
            LOG_AT(2,
                   "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. "
                   "(s_flags = %u) (s_missionConnectFlags = %u)",
                   s_flags, s_missionConnectFlags);
    }
    // The district preferences follow only maps for which this value is 0; entering another map
    // leaves the last visited district as it was.
    if (MissionCliGetMap() == 0) {
        const uint32_t language = MissionCliGetDistrictLanguage();
        const int territory = MissionCliGetDistrictTerritory();
        // Language is unsigned, so one upper bound is enough. Territory is signed and valid from 0
        // to DISTRICT_TERRITORY_NONE - 1, or as the separate international value. Anything else
        // leaves all four preferences unchanged, with the view already in place.
        if (language >= MISSION_LANGUAGES ||
            !((territory >= 0 && territory < DISTRICT_TERRITORY_NONE) ||
              territory == DISTRICT_TERRITORY_INTERNATIONAL)) {
            LOG_AT(2, "The district reported (language %u, territory %d) is out of range; not kept",
                   language, territory);
            return;
        }
        PrefSetValue(UIGAME_PREF_LAST_LANGUAGE, language);
        PrefSetValue(UIGAME_PREF_LAST_TERRITORY, uint32_t(territory));
        if (territory != DISTRICT_TERRITORY_INTERNATIONAL) {
            PrefSetValue(UIGAME_PREF_LAST_NATIONAL_LANGUAGE, language);
            PrefSetValue(UIGAME_PREF_LAST_NATIONAL_TERRITORY, uint32_t(territory));
        }
    }
}

// Takes down the view and the map, then decides who comes next: a waiting character creation, a
// mission client still busy, the pre-game under a cancelled creation, a reconnect offer, or the
// pre-game after a logout or restart. The early returns also skip the error dialog at the end.
void UigameOnMapLeft(uint32_t game, uint32_t reason)
{
    UigameDestroyGameView(game);
    UiIconTrimSkills();
    DistrictCountsTrim();
    UigameDestroyMap(game);
    // A character creation that wants to wait keeps its screens; it has no need of the pre-game
    // being rebuilt.
    const uint32_t waits = FrameBroadcastAsk<uint32_t>(UI_MSG_CREATE_WAITS);
    if (waits)
        return;
    // While the mission client is still at work the pre-game is not brought back and the reason is
    // not shown.
    if (MissionCliIsBusy())
        return;
    const uint32_t cancelled = FrameBroadcastAsk<uint32_t>(UI_MSG_CREATE_CANCELLED);
    if (cancelled) {
        // Cancelling returns to the pre-game that stayed beneath the creation screen, so both must
        // exist; the pre-game is told to finish only after the creation screen is gone. The
        // download mode goes back to the pre-game's in either case.
        if (!FrameGetChild(game, CONTROL_CHAR_CREATE) || !FrameGetChild(game, CONTROL_PREGAME)) {
            LOG_AT(2, "Character creation was cancelled without its screens");
        } else {
            UigameDestroyChild(game, CONTROL_CHAR_CREATE);
            FrameSendMessage(FrameGetChild(game, CONTROL_PREGAME), UI_PREGAME_MSG_FINISH, nullptr,
                             nullptr);
        }
        UigameSetDownloadMode(game, UIGAME_DOWNLOAD_PREGAME);
    } else {
        // Reason 7 with a reconnect entry for the last played character becomes an offer to
        // reconnect. Returning here keeps the pre-game from being rebuilt, which would destroy the
        // dialog.
        if (reason == 7 && MissionCliHasReconnect(s_gameKey)) {
            UigameReconnectOffer(game, CONTROL_RECONNECT, UIGAME_TEXT_RECONNECT_LOST);
            return;
        }
        // A leave announced without toCharSelect sets 0x4 and 0x8, so s_flags is 0xC, the test
        // against 0x5 gives 0x4 and the player is logged out. With toCharSelect it is 0x8, the
        // test gives 0 and the pre-game restarts with the log-in kept.
        if (s_flags & (UIGAME_FLAG_PLAY_PENDING | UIGAME_FLAG_TO_LOGIN)) {
            s_flags &= ~(UIGAME_FLAG_PLAY_PENDING | UIGAME_FLAG_TO_LOGIN);
            UiGameLogout(game);
        } else {
            UiGameRestartPregame(game);
        }
    }
    // The dialog comes last because logging out and restarting the pre-game destroy all children
    // of "Game", which would take it along. Reasons 0 and 1 show nothing; 0 also stands for a
    // closing message without data.
    if (reason != 0 && reason != 1) {
        UiErrorRecord record = {};
        record.code = reason;
        UiErrorShow(game, CONTROL_ERROR_17, UI_ERROR_CONTEXT_MAP_LEAVE, record);
    }
}

// Runs for every connect result that carries a record, success included. Code 0 just ends the
// travel wait; a failure ends the play wait too, and then leads to a reconnect offer, a quiet
// logout or the error dialog.
void UigameOnConnectionError(uint32_t game, const UiErrorRecord& record)
{
    // The destroyed notification of the wait enables the screens again, so they need no separate
    // call here.
    UigameDestroyChild(game, CONTROL_TRAVEL_WAIT);
    if (!record.code)
        return;
    UigameDestroyChild(game, CONTROL_PLAY_WAIT);
    // The entry must belong to the character in s_gameKey. The test stands before the deletion
    // below, which would remove what it looks for.
    if ((record.code == 5 || record.code == 187) && MissionCliHasReconnect(s_gameKey)) {
        UigameReconnectOffer(game, CONTROL_RECONNECT, UIGAME_TEXT_RECONNECT_ERROR);
        return;
    }
    // From here on the failure is final for the old session, so the entry goes and no later log-in
    // offers it.
    MissionCliDeleteReconnect();
    // Code 1 ends without a dialog. During a pending character creation not even a logout follows,
    // and the pre-game stays usable.
    if (record.code == 1) {
        if (!(s_flags & UIGAME_FLAG_PLAY_PENDING))
            UiGameLogout(game);
        return;
    }
    // The buttons of this dialog are handled under CONTROL_ERROR_16: closing it logs out,
    // cancelling it retries the travel.
    UiErrorShow(game, CONTROL_ERROR_16, UI_ERROR_CONTEXT_CONNECTION, record);
}

// Second half of the character creation begun by UI_PREGAME_NOTIFY_PLAY_WAIT. The wait dialog goes
// in any case, but without the pending flag nothing else happens.
void UigameOnCreateAllowed(uint32_t game)
{
    UigameDestroyChild(game, CONTROL_PLAY_WAIT);
    if (!(s_flags & UIGAME_FLAG_PLAY_PENDING))
        return;
    // The state comes back through the UI_MSG_GET_STATE broadcast: "Game" passes the question on
    // to the pre-game, which has to be in its preparation step. A creation screen already open, or
    // any other state, makes this message a stray one.
    if (UigameHasChild(game, CONTROL_CHAR_CREATE) ||
        UiGetState() != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        LOG_AT(2, "Character creation allowed outside its preparation (state %u); ignored",
               UiGetState());
        return;
    }
    // Downloads are cancelled now because the new mode reaches the downloader two frames later.
    if (DownloadIsEnabled())
        DownloadCancelAll();
    UigameSetDownloadMode(game, UIGAME_DOWNLOAD_CREATE);
    const uint32_t pregame = FrameGetChild(game, CONTROL_PREGAME);
    FrameSendMessage(pregame, UI_PREGAME_MSG_CREATE_PREPARE, nullptr, nullptr);
    // Two words for the creation screen: 1 or 0 for the PvP choice, and the frame id of the
    // pre-game, which stays alive beneath it.
    uintptr_t param[2] = {(s_flags & UIGAME_FLAG_PVP) ? 1u : 0u, pregame};
    const uint32_t create = UiScreenCreate(game, FRAME_STYLE_FILL_PARENT, CONTROL_CHAR_CREATE,
                                           UI_SCREEN_CHAR_CREATE, param);
    FrameSetDepth(create, 1);
}

// A connection for a pending character creation must leave the pre-game standing, so it opens no
// load screen. Any other one clears the flags and all children first.
void UigameOnLoadStart(uint32_t game, const uint32_t* words)
{
    if (s_flags & UIGAME_FLAG_PLAY_PENDING)
        return;
    s_flags = 0;
    FrameDestroyChildren(game);
    // Without data the load screen gets three zero words; with data exactly three words, 12 bytes,
    // are read from it.
    uint32_t param[3] = {};
    if (words)
        MemCopy(param, words, sizeof(param));
    UiScreenCreate(game, FRAME_STYLE_FILL_PARENT, CONTROL_LOAD, UI_SCREEN_LOAD, param);
    UigameSetDownloadMode(game, UIGAME_DOWNLOAD_LOAD);
}

// One pass over the map from the start place while the load screen shows,
// so that what is seen first is loaded before the game view draws it.
void UigameWarmUpMap(const UiMapEnterRec& rec)
{
    // The start record has no height, so the target is lifted to the terrain altitude at the start
    // place before the camera is placed.
    float target[3] = {rec.startX, rec.startY, 0};
    target[2] = MapQueryTerrainAltitude(rec.startX, rec.startY, 0);
    float eye[3];
    // The eye is derived from the target and the start yaw by the game camera's own function, so
    // the pass looks where the player will look first.
    GmCamPlaceForTarget(target, rec.startYaw, eye);
    // Up is negative z in this world.
    const float up[3] = {0, 0, -1};
    // Handed to MapUpdate as a writable array and afterwards used negated for the model view, so
    // the update has to come before ModelViewSet.
    float direction[3] = {0, 0, 0};
    MapUpdate(0, eye, target, up, direction);
    MapPrepareRender(0, 0, nullptr);
    ModelViewSet(eye[0], eye[1], eye[2], -direction[0], -direction[1], -direction[2]);
    // The list serves this one pass and is dropped on return; what matters is that drawing touches
    // the map's resources.
    TArray<HGrModel> models(UIGAME_WARM_UP_MODELS);
    MapRender(0, &models, nullptr, nullptr, nullptr);
    if (GrDeviceExists())
        GrDeviceFlush(nullptr);
}

// UiGameProc reads the mission client's message directly as a UiMapEnterRec, so the two layouts
// must agree. The names differ: spawnValue there is connectFlags here, and result is mapHandle.
static_assert(sizeof(UiMapEnterRec) == sizeof(MissionCliMapLoadRec) &&
                  offsetof(UiMapEnterRec, startX) == offsetof(MissionCliMapLoadRec, x) &&
                  offsetof(UiMapEnterRec, connectFlags) ==
                      offsetof(MissionCliMapLoadRec, spawnValue) &&
                  offsetof(UiMapEnterRec, mapHandle) == offsetof(MissionCliMapLoadRec, result),
              "the map-enter record is the mission client's map-load record");

// Creates the map and prepares everything that depends on it while the load screen is still up.
// The game view follows later, when the agent is reported.
void UigameOnMapEnter(uint32_t game, const UiMapEnterRec* rec)
{
    // A delayed mode change may still be waiting from the start of the load screen. It is dropped,
    // since the map mode takes effect now.
    FrameUnregisterMessage(game, FRAME_MSG_TIME);
    s_downloadMode = UIGAME_DOWNLOAD_MAP;
    UigameApplyDownloadMode(UIGAME_DOWNLOAD_MAP);
    if (!rec || !rec->fileName) {
        LOG_AT(2, "Map entered without its record");
        return;
    }
    SndStopAll(UIGAME_SOUND_FADE_MS);
    const uint32_t loadStart = TimeGetRealMs();
    const bool created = MapCreate(rec->fileName, 0, nullptr, nullptr);
    const uint32_t loadMs = TimeGetRealMs() - loadStart;
    // An output for the sender of the message: it receives 1 or 0 for success, not a handle. It is
    // written before the failure return so that the sender learns of a failure too.
    if (rec->mapHandle)
        *rec->mapHandle = created ? 1 : 0;
    // On failure the connect flags, the agents and their world rectangle remain those of the last
    // map.
    if (!created) {
        LogMsgW(2, u"The map %s could not be entered", rec->fileName);
        return;
    }
    // Must be stored before the agent is reported, as the game view and the cinematic start both
    // read bit 0.
    s_missionConnectFlags = rec->connectFlags;
    SndSetMapVariable(int32_t(rec->soundMapVariable));
    SndSetMusicState(rec->musicOff == 0 ? 1 : 0, 0);
    // The last map's agents go before the agent worlds take the new map's
    // rectangle: their cells are those of the old one.
    AgentClearAll(true);
    // The first two values are the low corner, the last two the high one. A map reaching from
    // -5000 to 5000 on an axis gives an agent world from -6024 to 6024.
    float rect[4];
    MapGetRect(rect);
    AgentSetWorldRect(rect[0] - UIGAME_WORLD_MARGIN, rect[1] - UIGAME_WORLD_MARGIN,
                      rect[2] + UIGAME_WORLD_MARGIN, rect[3] + UIGAME_WORLD_MARGIN);
    AvResetAll();
    // Comes after the map and the agent worlds are ready, and before the second time is taken, so
    // that its cost counts as part of the loading.
    UigameWarmUpMap(*rec);
    // Two durations: creating the map, and everything after it. Started at 1000 ms, created at
    // 1400 and now 1650, they are 400 and 250. The unsigned differences stay right when the clock
    // wraps.
    LdTimingOnMapLoaded(loadMs, TimeGetRealMs() - loadStart - loadMs);
}

// The account's preferences as its log-in brought them: the account
// location starts from its defaults and takes the stored record.
void UigameLoadAccountPrefs()
{
    // Reset before the check, so that a log-in without a record gets the defaults and not the
    // values of the account used before.
    PrefResetAccount();
    if (!GcApiHasAccountPrefs()) {
        LOG_AT(2, "Log-in without the account's preference record");
        return;
    }
    uint8_t record[GC_ACCOUNT_PREFS_BYTES];
    unsigned bytes = 0;
    GcApiGetAccountPrefs(record, &bytes);
    // With no bytes a null pointer is passed, since nothing in the buffer was filled.
    PrefApplyAccountRecord(bytes, bytes ? record : nullptr);
}

// Handles the pre-game's report of a successful log-in: the account reaches the context and the
// services first, then the pre-game goes on, and the offers that lie over it come after that.
void UigameOnLogin(uint32_t game, const GcLoginResult* result)
{
    if (!result) {
        LOG_AT(2, "Log-in reported without its result");
        return;
    }
    UiContextSetAccount(reinterpret_cast<const uint32_t*>(result->accountWords));
    char16_t name[GC_ACCOUNT_CHARS + 1];
    // The copy is cut to the array, which has one place more than GC_ACCOUNT_CHARS for the
    // terminator.
    StrCopy(name, result->accountName, arrsize(name));
    UigameAccountToServices(name);
    if (const uint32_t pregame = FrameGetChild(game, CONTROL_PREGAME))
        FrameSendMessage(pregame, UI_PREGAME_MSG_LOGGED_IN, const_cast<GcLoginResult*>(result),
                         nullptr);
    // A territory out of range leaves the stored preference alone.
    if (result->territory < GC_TERRITORIES)
        PrefSetValue(PREF_VALUE_TERRITORY, result->territory);
    // Here the entry is compared with the one in the log-in result, because no character has been
    // chosen yet in this session.
    if (MissionCliHasReconnect(result->gameEntry))
        UigameReconnectOffer(game, CONTROL_RECONNECT_LOGIN, UIGAME_TEXT_RECONNECT_LOGIN);
    UigameLoadAccountPrefs();
    // Read after the account's preferences were reset and applied, so that the answer is the one
    // that holds for this log-in.
    if (PrefGetFlag(UIGAME_PREF_FLAG_SKILL_TEXT_OFFER))
        UigameCreateScreen(game, CONTROL_SKILL_TEXT_OFFER, 0, UI_SCREEN_SKILL_TEXT_OFFER, nullptr);
}

// Keeps the 16-byte key and the name both here and in the mission client. The copy here serves the
// reconnect checks after a lost connection; a null name is kept as an empty one.
void UigameStoreCharacter(const uint8_t* key, const char16_t* name)
{
    MemCopy(s_gameKey, key, sizeof(s_gameKey));
    StrCopy(s_characterName, name ? name : u"", arrsize(s_characterName));
    MissionCliSetCharKey(s_gameKey);
    MissionCliSetCharName(s_characterName);
}

// Plays a character chosen on the select page or just created: its key and
// name are kept, and it travels with the friend status given.
void UigamePlay(uint32_t game, const UiPlayCharacterRec& play, uint32_t friendStatus)
{
    LdTimingOnPlay();
    UigameStoreCharacter(play.gameKey, play.name);
    // No map and no key are given, so UiGameRequestPlay sends the character to map 0.
    UiGameRequestPlay(game, UI_MAP_NONE, nullptr, friendStatus, play.name, play.data);
}

// Shows or hides the pre-game's current page (its log-in frame with the
// message of the day, or character select).
void UigameShowPregamePage(uint32_t game, bool show)
{
    // The message pointer itself is the value, 1 or 0, and not an address to read from.
    if (const uint32_t pregame = FrameGetChild(game, CONTROL_PREGAME))
        FrameSendMessage(pregame, UI_PREGAME_MSG_SHOW_PAGE,
                         reinterpret_cast<void*>(uintptr_t(show ? 1 : 0)), nullptr);
}

// An account screen covers the pre-game: its page stays hidden until the
// screen ends.
void UigameOpenAccountScreen(uint32_t game, uint32_t code, uint32_t styles, const char16_t* name)
{
    UigameShowPregamePage(game, false);
    UigameCreateScreen(game, code, styles, name, nullptr);
}

// The store covers the pre-game, which stays disabled until it closes. The
// notification's data: the store's three create words (session value,
// promotion flags, show promotion), or none.
void UigameOpenStore(uint32_t game, const uint32_t* words)
{
    // An open store is kept as it is, unlike the account screens, which are created anew on each
    // request.
    if (UigameHasChild(game, CONTROL_STORE))
        return;
    if (DownloadIsEnabled())
        DownloadCancelAll();
    // The value of UIGAME_DOWNLOAD_CREATE: the store uses the same mode as character creation.
    UigameSetDownloadMode(game, 2);
    StoreCreateRec create{};
    if (words)
        create = StoreCreateRec{words[0], words[1], words[2]};
    // Undone on STORE_NOTIFY_CLOSED, which enables the pre-game and shows its page again.
    if (const uint32_t pregame = FrameGetChild(game, CONTROL_PREGAME))
        FrameEnable(pregame, 0);
    UigameShowPregamePage(game, false);
    // Above the pre-game's scene, as the character creation is.
    if (const uint32_t store = UiScreenCreate(game, FRAME_STYLE_OWN_PROJECTION, CONTROL_STORE,
                                              UI_SCREEN_STORE, &create))
        FrameSetDepth(store, 1);
}

// What rec.data points to depends on the notification: a log-in result, a character to play, an
// account name or the store's three words. Each case casts it for itself.
void UigameOnPregameNotify(uint32_t game, const FrameNotifyRec& rec)
{
    switch (rec.notifyId) {
        case UI_PREGAME_NOTIFY_CREATE_ACCOUNT:
            UigameOpenAccountScreen(game, CONTROL_ACCOUNT_CREATE, 0, UI_SCREEN_ACCOUNT_CREATE);
            break;
        case UI_PREGAME_NOTIFY_EDIT_ACCOUNT:
            UigameOpenAccountScreen(game, CONTROL_ACCOUNT_EDIT, 0, UI_SCREEN_ACCOUNT_EDIT);
            break;
        // The account creation screen as in the first case, but with an additional style bit.
        case 8:
            UigameOpenAccountScreen(game, CONTROL_ACCOUNT_CREATE,
                                    0x8000 /* a style bit the account creation leaves alone */,
                                    UI_SCREEN_ACCOUNT_CREATE);
            break;
        case UI_PREGAME_NOTIFY_9:
            UigameOpenAccountScreen(game, CONTROL_ACCOUNT_EDIT, ACT_EDIT_STYLE_RESET,
                                    UI_SCREEN_ACCOUNT_EDIT);
            break;
        case UI_PREGAME_NOTIFY_LOGGED_IN:
            UigameOnLogin(game, reinterpret_cast<const GcLoginResult*>(rec.data));
            break;
        case UI_PREGAME_NOTIFY_PLAY: {
            const auto* play = reinterpret_cast<const UiPlayCharacterRec*>(rec.data);
            if (!play) {
                LOG_AT(2, "Play asked without a character");
                break;
            }
            UigamePlay(game, *play, play->friendStatus);
            break;
        }
        case UI_PREGAME_NOTIFY_ACCOUNT:
            UigameAccountToServices(reinterpret_cast<const char16_t*>(rec.data));
            break;
        case UI_PREGAME_NOTIFY_STORE:
            UigameOpenStore(game, reinterpret_cast<const uint32_t*>(rec.data));
            break;
        // First half of a character creation: a default travel is started while the player waits.
        // It goes on in UigameOnCreateAllowed, or ends in UigameOnConnectionError.
        case UI_PREGAME_NOTIFY_PLAY_WAIT:
            UigameNetWait(game, CONTROL_PLAY_WAIT);
            UiGameEnableScreens(game, false);
            // Set before the travel starts, because UigameOnLoadStart checks it to keep the
            // connection from replacing the pre-game with a load screen.
            s_flags |= UIGAME_FLAG_PLAY_PENDING;
            // The old choice is cleared first. From 0x3, a parameter of 0 gives 0x1 and any other
            // parameter gives 0x3 again.
            s_flags = (s_flags & ~UIGAME_FLAG_PVP) | (rec.param ? UIGAME_FLAG_PVP : 0);
            MissionCliTravelDefault(uint32_t(rec.param));
            break;
        default:
            break;
    }
}

// Notification ids are meaningful only together with the child that sent them, so the child code
// is examined first. Replies from the pre-game have their own function.
void UigameOnNotify(uint32_t game, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case CONTROL_ACCOUNT_CREATE:
        case CONTROL_ACCOUNT_EDIT:
            // Both screens say they are done with the same code.
            static_assert(ACT_CREATE_NOTIFY_DONE == ACT_EDIT_NOTIFY_DONE);
            if (rec.notifyId == ACT_EDIT_NOTIFY_DONE) {
                UigameDestroyChild(game, rec.childCode);
                UigameShowPregamePage(game, true);
            } else if (rec.notifyId == ACT_EDIT_NOTIFY_STORE &&
                       rec.childCode == CONTROL_ACCOUNT_EDIT) {
                // The editor's content page leads to the web store.
                UiOpenUrlById(UI_URL_WEB_STORE);
            }
            break;
        case CONTROL_STORE:
            if (rec.notifyId == STORE_NOTIFY_CLOSED) {
                // Undoes UigameOpenStore, then has character selection refresh itself.
                if (const uint32_t pregame = FrameGetChild(game, CONTROL_PREGAME)) {
                    FrameEnable(pregame, 1);
                    UigameShowPregamePage(game, true);
                    FrameSendMessage(pregame, UI_PREGAME_MSG_SELECT_REFRESH, nullptr, nullptr);
                }
            }
            break;
        case CONTROL_CHAR_CREATE:
            if (rec.notifyId == CR_NOTIFY_LOGOUT) {
                UiGameLogout(game);
            } else if (rec.notifyId == CR_NOTIFY_CANCELLED) {
                // The leaving broadcast goes out with both words 0, which "Game" itself ignores;
                // it is meant for other listeners.
                s_flags &= ~UIGAME_FLAG_PLAY_PENDING;
                UiGameLeavingRec leaving{0, 0};
                FrameBroadcastMessage(UI_MSG_GAME_LEAVING, &leaving, nullptr);
            } else if (rec.notifyId == CR_NOTIFY_PLAY) {
                const auto* play = reinterpret_cast<const UiPlayCharacterRec*>(rec.data);
                // Cleared before playing: with the flag still set, UigameOnLoadStart would open no
                // load screen for the new character.
                s_flags &= ~UIGAME_FLAG_PLAY_PENDING;
                if (!play)
                    break;
                // UiGameRequestPlay turns this 4 into friend status 1.
                UigamePlay(game, *play, 4);
            }
            break;
        case CONTROL_PREGAME:
            UigameOnPregameNotify(game, rec);
            break;
        case CONTROL_PLAY_WAIT:
        case CONTROL_TRAVEL_WAIT:
            // Covers every way the wait can end, so the screens do not stay disabled after a wait
            // dialog is destroyed from elsewhere in this file.
            if (rec.notifyId == FRAME_NOTIFY_DESTROYED) {
                UiGameEnableScreens(game, true);
            } else if (rec.notifyId == DLG_NET_WAIT_NOTIFY_CANCEL) {
                MissionCliCancel();
                UiGameEnableScreens(game, true);
                UigameDestroyChild(game, rec.childCode);
                // Only a travel wait has requesters to inform; cancelling the play wait sends no
                // broadcast.
                if (rec.childCode == CONTROL_TRAVEL_WAIT)
                    FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
            }
            break;
        case CONTROL_RECONNECT:
            // The logout destroys all children, this dialog included, so it is not destroyed
            // separately.
            if (rec.notifyId == UI_RECONNECT_NOTIFY_NO) {
                MissionCliDeleteReconnect();
                UiGameLogout(game);
            } else if (rec.notifyId == UI_RECONNECT_NOTIFY_YES) {
                UigameDestroyChild(game, CONTROL_RECONNECT);
                if (MissionCliReconnect() == 1)
                    break;
                // Logout first, message second: the logout destroys all children and would remove
                // the message.
                UiGameLogout(game);
                UiErrorCreateFrame(game, CONTROL_ERROR_17,
                                   TextEncodeId(UIGAME_TEXT_RECONNECT_FAILED), false, false);
            }
            break;
        case CONTROL_RECONNECT_LOGIN:
            if (rec.notifyId == UI_RECONNECT_NOTIFY_NO) {
                UigameDestroyChild(game, CONTROL_RECONNECT_LOGIN);
                MissionCliDeleteReconnect();
            } else if (rec.notifyId == UI_RECONNECT_NOTIFY_YES) {
                UigameDestroyChild(game, CONTROL_RECONNECT_LOGIN);
                // The reconnect skips UiGameRequestPlay, so the play state and the friend status
                // that it would set are set here.
                UigameBroadcastPlayState(1, 0);
                FriendSetPlayerStatus(1);
                if (MissionCliReconnect() != 1)
                    UiErrorCreateFrame(game, CONTROL_ERROR_17,
                                       TextEncodeId(UIGAME_TEXT_RECONNECT_FAILED), false, false);
            }
            break;
        case CONTROL_QUESTION:
            // The question shows a party result for the last travel. Button 6 is Yes and repeats
            // that travel with flag 0; button 4 is No, as captioned in UigameQuestionProc.
            if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6)
                UiGameTravel(game, s_travelDest, 0);
            else if (rec.notifyId == DLG_MSG_NOTIFY_BTN_4)
                FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
            break;
        case 15:
            if (rec.notifyId == 6)
                UiGameLogout(game);
            else if (rec.notifyId == 7)
                UiGameRestartPregame(game);
            break;
        case CONTROL_ERROR_16:
            if (rec.notifyId == UI_ERROR_NOTIFY_CLOSED) {
                UiGameLogout(game);
                FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
            } else if (rec.notifyId == UI_ERROR_NOTIFY_CANCELLED) {
                // The wait is opened before the retry, so that the result of the retry finds it
                // and closes it.
                UigameNetWait(game, CONTROL_TRAVEL_WAIT);
                MissionCliTravelRetry();
            }
            break;
        default:
            break;
    }
}

// Several screens can exist together, so the order decides. Creation and store lie over a living
// pre-game and are asked first; the game view is asked before the load screen, which may still be
// finishing.
uint32_t UigameAnswerState(uint32_t game)
{
    if (UigameHasChild(game, CONTROL_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (UigameHasChild(game, CONTROL_STORE))
        return UI_STATE_STORE;
    if (UigameHasChild(game, CONTROL_GAME_VIEW))
        return (s_flags & UIGAME_FLAG_LEAVING) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
    if (UigameHasChild(game, CONTROL_LOAD))
        return UI_STATE_LOADING;
    if (UigameHasChild(game, CONTROL_ACCOUNT_EDIT))
        return UI_STATE_ACCOUNT_EDIT;
    if (UigameHasChild(game, CONTROL_PREGAME)) {
        // The pre-game knows its own page; UI_STATE_PREGAME stands when it gives no answer.
        return FrameAsk<uint32_t>(FrameGetChild(game, CONTROL_PREGAME), UI_PREGAME_MSG_GET_STATE,
                                  UI_STATE_PREGAME);
    }
    return UI_STATE_NONE;
}

// A button caption of a box of "Game".
struct UigameCaption
{
    // The child code of the button in the message box, not its style bit or its notification id.
    uint32_t button;
    uint32_t text;
};

// The message and question boxes of "Game": message boxes of their own look
// with their own captions.
int32_t UigameBoxProc(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t styles,
                      std::initializer_list<UigameCaption> captions)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            // The bits below FRAME_STYLE_CONTROL_FIRST stay as the creator gave them; the control
            // bits from there up are replaced by this box's own.
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->styles = (*rec->styles & (FRAME_STYLE_CONTROL_FIRST - 1)) | styles;
            return FrameAnswerBase(msg, UiCtlMsgBoxProc);
        }
        case FRAME_MSG_CREATE: {
            // The base creates the buttons, so it has to run before the captions are set. The
            // dialog procedure is laid over the finished box last.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            for (const UigameCaption& caption : captions)
                DlgMsgSetButtonCaption(hdr->frameId, caption.button, TextEncodeId(caption.text));
            FrameSubclass(hdr->frameId, UiCtlDlgProc, 0);
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t UigameMsgBoxProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // 0x200000: a style bit the message box leaves alone.
    return UigameBoxProc(hdr, msg, out, 0x200000 | DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_5,
                         {{DLG_MSG_CHILD_BTN_5, UI_TEXT_OK}});
}

int32_t UigameQuestionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // These buttons are tied to UigameOnNotify, which takes button 6 as consent to travel and
    // button 4 as refusal; swapping the captions would swap their effect.
    return UigameBoxProc(
        hdr, msg, out, 0x200000 | DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4,
        {{DLG_MSG_CHILD_BTN_4, UI_TEXT_NO}, {DLG_MSG_CHILD_BTN_6, UI_TEXT_YES}});
}

} // namespace

// Works from anywhere because "Game" answers the broadcast; with no such frame the result is
// UI_STATE_NONE.
uint32_t UiGetState()
{
    return FrameBroadcastAsk<uint32_t>(UI_MSG_GET_STATE, UI_STATE_NONE);
}

// Only these three screens are switched. Dialogs are left out, so a wait can still be cancelled
// while the screens beneath it are disabled.
void UiGameEnableScreens(uint32_t game, bool enable)
{
    for (uint32_t code : {CONTROL_CHAR_CREATE, CONTROL_PREGAME, CONTROL_GAME_VIEW}) {
        if (const uint32_t child = FrameGetChild(game, code))
            FrameEnable(child, enable);
    }
}

// Starts the pre-game from nothing, at start-up and after a logout. Unlike UiGameRestartPregame it
// may log in automatically from the start-up record.
void UiGameShowPregame(uint32_t game)
{
    s_flags = 0;
    UigameSetDownloadMode(game, UIGAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(game);
    const char16_t* account = MissionCliGetAccountName();
    const uint32_t pregame = UiScreenCreate(game, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME,
                                            UI_SCREEN_PREGAME, const_cast<char16_t*>(account));
    // The password and security name of the start-up's record serve one
    // automatic log-in; they are wiped whether or not it was made.
    if (const MainLoginRecord* record = UiGetLoginRecord()) {
        // All three parts must be present for the automatic log-in. The message points into the
        // record's own buffers, so the wipe has to follow the sending.
        if (account[0] && record->password[0] && record->securityCharacterName[0]) {
            UiAutoLoginRec login{account, record->password, record->securityCharacterName};
            FrameSendMessage(pregame, UI_PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
        }
        UiWipeLoginSecrets();
    }
    FrameBroadcastMessage(UI_MSG_STOP_RATING, nullptr, nullptr);
}

// Returns to the pre-game with the log-in kept: friend status and play state end, but there is no
// GcApiLogout, and the chat log stays.
void UiGameRestartPregame(uint32_t game)
{
    FriendSetPlayerStatus(0);
    UigameBroadcastPlayState(0, 0);
    s_flags = 0;
    UigameSetDownloadMode(game, UIGAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(game);
    UiScreenCreate(game, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME, UI_SCREEN_PREGAME,
                   const_cast<char16_t*>(MissionCliGetAccountName()));
    FrameBroadcastMessage(UI_MSG_STOP_RATING, nullptr, nullptr);
}

// Ends the session: the friend status is set back before the log-out call, and the pre-game is
// built afterwards from cleared flags.
void UiGameLogout(uint32_t game)
{
    ChatLogDestroy();
    FriendSetPlayerStatus(0);
    GcApiLogout();
    UigameBroadcastPlayState(0, 0);
    UiGameShowPregame(game);
}

// Picks the destination in this order: a given map, then a key, then map 0. The friends see the
// player in play before the travel starts.
void UiGameRequestPlay(uint32_t game, uint32_t map, const uint8_t key[16], uint32_t friendStatus,
                       const char16_t* name, uint32_t data)
{
    (void)data;
    UigameBroadcastPlayState(1, 0);
    // 4 stands for "use 1"; other values pass unchanged.
    FriendSetPlayerStatus(friendStatus == 4 ? 1 : friendStatus);
    UiTravelDest dest = {{}, 0, -1, UI_MAP_NONE, -3, UI_TRAVEL_BY_MAP};
    static const uint8_t s_zeroKey[16] = {};
    if (map != UI_MAP_NONE) {
        dest.map = map;
    } else if (key && MemCmp(key, s_zeroKey, 16) != 0) {
        MemCopy(dest.key, key, 16);
        dest.kind = UI_TRAVEL_BY_KEY;
    } else {
        // Without the character's last map the player starts on map 0.
        dest.map = 0;
    }
    // UI_MAP_NONE and any value above it fall back to map 0. A destination by key is not touched.
    if (dest.kind == UI_TRAVEL_BY_MAP && dest.map > UI_MAP_NONE - 1)
        dest.map = 0;
    // An empty or missing name leaves the one the mission client already has.
    if (name && name[0])
        MissionCliSetCharName(name);
    UiGameTravel(game, dest, 0);
}

// Has two paths with the same kinds of destination. A player in a game asks for the travel and
// keeps the screens; anyone else gets the cancellable wait dialog over disabled screens until the
// connect result arrives.
void UiGameTravel(uint32_t game, const UiTravelDest& dest, uint32_t flag)
{
    s_travelDest = dest;
    // An observer, or a player with state bit 0 set, takes the second path although connected.
    if (MissionCliIsConnected() && !MissionCliIsObserver() && !MissionCliTestStateBit0()) {
        switch (dest.kind) {
            case UI_TRAVEL_BY_KEY:
                MissionCliTravelKeyed(UIGAME_KEYED_TRAVEL, dest.key);
                break;
            case UI_TRAVEL_BY_MAP:
                UigameTravelToMap(dest, flag);
                break;
            case UI_TRAVEL_RETURN:
                MissionCliTravelDefault(flag);
                break;
            default:
                LOG_AT(2, "Travel of kind %u asked in a game; ignored", dest.kind);
                break;
        }
        return;
    }
    // The order matters: replacing an older wait can enable the screens, so they are disabled
    // after the new one is open.
    UigameNetWait(game, CONTROL_TRAVEL_WAIT);
    UiGameEnableScreens(game, false);
    switch (dest.kind) {
        case UI_TRAVEL_BY_MAP:
            UigameTravelToMap(dest, flag);
            break;
        case UI_TRAVEL_BY_KEY:
            MissionCliTravelKeyed(UIGAME_KEYED_TRAVEL, dest.key);
            break;
        case UI_TRAVEL_RETURN:
            // Outside a game a return is a redirect of game type 1 to map 0 with territory -3,
            // district 0 and language -1, and the flag is not used.
            RedirectMission(1, 0, -3, 0, uint32_t(-1));
            break;
        default:
            break;
    }
}

void UiGameSetSummarySource(UiSummarySourceFunc func)
{
    s_summarySource = func;
}

// Gets the summary from the registered source, checks it and sends it. A failed check sends
// nothing, and callers are not told.
void UiGameSendCharacterSummary(uint32_t map, uint32_t ignored, uint32_t value)
{
    (void)ignored;
    // UI_MAP_NONE means the current map, which needs both a created map and a connection; a map
    // named by the caller is used without these checks.
    if (map == UI_MAP_NONE) {
        if (!MapIsCreated() || !MissionCliIsConnected())
            return;
        map = MissionCliGetMapId();
    }
    UiCharacterSummary summary = {};
    if (!s_summarySource ||
        !s_summarySource(map, MissionCliGetMap() == MISSION_MAP_OUTPOST, value, &summary))
        return;
    if (summary.profession > UI_SUMMARY_PROFESSION_MAX) {
        LOG_AT(2, "Character summary profession invalid (%u); not sent", summary.profession);
        return;
    }
    // The items are checked but not sent on: the request below carries the name and the packed
    // bytes.
    for (unsigned i = 0; i < summary.itemCount; ++i) {
        if (!summary.items || !summary.items[i]) {
            LOG_AT(2, "Character summary item invalid (item %u); not sent", i);
            return;
        }
    }
    // Between 1 and GC_CHAR_SUMMARY_BYTES bytes are accepted.
    if (!summary.bytes || !summary.byteCount || summary.byteCount > GC_CHAR_SUMMARY_BYTES) {
        LOG_AT(2, "Character summary of %u bytes; not sent", summary.byteCount);
        return;
    }
    GcApiCharacterCreate(summary.name ? summary.name : u"", summary.byteCount, summary.bytes);
}

// A reference to the live record: the next UiGameTravel changes what it shows.
const UiTravelDest& UiGameGetTravelDest()
{
    return s_travelDest;
}

// The mode asked for, which the downloader may receive only two frames later.
unsigned UiGameGetDownloadMode()
{
    return s_downloadMode;
}

int32_t UiGameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t game = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!s_instance++, "!s_instance++");
            // The clients and the broadcasts are set up before the first screen, which may log in
            // at once from the start-up record.
            FriendCliStart();
            MissionCliRegisterEvents();
            for (uint32_t id : s_uiMessages)
                FrameRegisterMessage(game, id);
            s_flags = 0;
            // Must precede UiGameShowPregame, which reads the account name back from the mission
            // client and wipes the log-in secrets.
            if (const MainLoginRecord* record = UiGetLoginRecord())
                UigameAccountToServices(record->email);
            UiGameShowPregame(game);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            ASSERT_MSG(!--s_instance, "!--s_instance");
            // Before the mission client shuts down, because the last character summary is sent
            // only while it is connected.
            UigameDestroyMap(game);
            MissionCliShutdown();
            FriendCliStop();
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DRAW:
            return 0; // "Game" itself is transparent
        case FRAME_MSG_TIME:
            UigameOnTime(game);
            return 0;
        case FRAME_MSG_NOTIFY:
            UigameOnNotify(game, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case UI_MSG_AGENT_REPORTED:
            UigameCreateGameView(game);
            return 0;
        case UI_MSG_DISTRICT_TRAVEL: {
            // The district selector's choice: to that district of the map.
            if (!msg)
                return 0;
            const auto& district = *static_cast<const District*>(msg);
            UiTravelDest dest = {};
            dest.kind = UI_TRAVEL_BY_MAP;
            dest.map = district.mission;
            dest.territory = district.territory;
            dest.language = int32_t(district.language);
            dest.district = district.instance;
            // Flag 1, as in the other requests made by the player; it matters only when the map
            // has no game type and the default travel is taken.
            UiGameTravel(game, dest, 1);
            return 0;
        }
        case UI_MSG_TRAVEL_BY_KEY: {
            // A guild hall, named by the membership key.
            if (!msg)
                return 0;
            UiTravelDest dest = {{}, 0, -1, UI_MAP_NONE, -3, UI_TRAVEL_BY_KEY};
            // The message data is the key itself, read for the full size of the destination's key.
            std::memcpy(dest.key, msg, sizeof(dest.key));
            UiGameTravel(game, dest, 1);
            return 0;
        }
        case UI_MSG_TRAVEL_FIXED_MAP:
        case UI_MSG_TRAVEL_PLAYER_MAP: {
            // The player's own map, when there is one: an observer going
            // back to it (flag 0); the fixed map with flag 1, as the other
            // travel requests.
            const bool own = hdr->msgId == UI_MSG_TRAVEL_PLAYER_MAP;
            const uint32_t map = own ? MissionCliGetPlayerMapId() : UI_TRAVEL_FIXED_MAP;
            // Also drops the request when the player has no map of their own, as long as the id is
            // out of range then.
            if (map >= MISSIONS)
                return 0;
            UiGameTravel(game, UiTravelDest{{}, 0, -1, map, -3, UI_TRAVEL_BY_MAP}, own ? 0 : 1);
            return 0;
        }
        case UI_MSG_TRAVEL_RETURN: {
            UiGameTravel(game, UiTravelDest{{}, 0, -1, UI_MAP_NONE, -3, UI_TRAVEL_RETURN}, 1);
            return 0;
        }
        case AV_MSG_MARKER:
            // Tested here so that a marker during play does not reach the out-of-order log of
            // UigameCreateGameView.
            if (!UigameHasChild(game, CONTROL_GAME_VIEW))
                UigameCreateGameView(game);
            return 0;
        case CINEMATIC_UI_START:
            // A map entered for a cinematic finishes its load screen when
            // the cinematic starts.
            if ((s_missionConnectFlags & 1) && FrameGetChild(game, CONTROL_LOAD))
                FrameSendMessage(FrameGetChild(game, CONTROL_LOAD), UI_PREGAME_MSG_FINISH, nullptr,
                                 nullptr);
            return 0;
        case UI_MSG_LEAVE_GAME:
            // Just disconnects; the screens are taken down when MISSION_UI_MSG_CLOSED arrives.
            MissionCliDisconnect();
            return 0;
        case MISSION_UI_MSG_CREATE_ALLOWED:
            UigameOnCreateAllowed(game);
            return 0;
        case MISSION_UI_MSG_MAP_LOAD:
            UigameOnMapEnter(game, static_cast<const UiMapEnterRec*>(msg));
            return 0;
        case MISSION_UI_MSG_SUMMARY:
            if (const auto* words = static_cast<const uint32_t*>(msg))
                UiGameSendCharacterSummary(words[0], words[1], words[2]);
            return 0;
        case UI_MSG_GAME_LEAVING: {
            const auto* rec = static_cast<const UiGameLeavingRec*>(msg);
            // A record with leaving 0, as a cancelled character creation sends it, changes no
            // flag.
            if (rec && rec->leaving) {
                s_flags |= UIGAME_FLAG_LEAVING;
                if (rec->toCharSelect)
                    s_flags &= ~UIGAME_FLAG_TO_LOGIN;
                else
                    s_flags |= UIGAME_FLAG_TO_LOGIN;
            }
            return 0;
        }
        case MISSION_UI_MSG_TEXT: {
            const auto* text = static_cast<const char16_t*>(msg);
            // Text from outside is shown only if it validates as coded text; a new message then
            // replaces the one still open.
            if (text && text[0] && TextValidateCoded(text)) {
                UigameDestroyChild(game, CONTROL_MESSAGE);
                FrameCreate(game, 0, CONTROL_MESSAGE, UigameMsgBoxProc, const_cast<char16_t*>(text),
                            nullptr);
            }
            return 0;
        }
        case PARTY_UI_MSG_RESULT: {
            const auto* rec = static_cast<const PartyCliStatusRec*>(msg);
            // Yes in this box travels to the destination kept by the last UiGameTravel, so the
            // text should concern that travel.
            if (rec && rec->text && rec->text[0] && TextValidateCoded(rec->text)) {
                UigameDestroyChild(game, CONTROL_QUESTION);
                FrameCreate(game, 0, CONTROL_QUESTION, UigameQuestionProc,
                            const_cast<char16_t*>(rec->text), nullptr);
            }
            return 0;
        }
        case MISSION_UI_MSG_CLOSED:
            // Missing data counts as reason 0, which shows no error.
            UigameOnMapLeft(game, msg ? *static_cast<const uint32_t*>(msg) : 0);
            return 0;
        case MISSION_UI_MSG_CONNECT_START:
            UigameOnLoadStart(game, static_cast<const uint32_t*>(msg));
            return 0;
        case MISSION_UI_MSG_CONNECT_RESULT:
            if (msg) {
                // The mission client's record: the result, the server's
                // address record and the district.
                const auto* result = static_cast<const MissionCliConnectResultRec*>(msg);
                // Fields the result does not supply stay zero. The server's address record goes to
                // the start of the transaction bytes, where the error texts look for it.
                UiErrorRecord record = {};
                record.code = result->result;
                MemCopy(record.transaction, result->handoff, sizeof(result->handoff));
                UigameOnConnectionError(game, record);
            }
            return 0;
        case UI_MSG_GET_STATE:
            ASSERT_MSG(out, "state");
            *static_cast<uint32_t*>(out) = UigameAnswerState(game);
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
