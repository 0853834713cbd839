// The mission client's state as the screens read it, and its requests.
#include "game/mission/missionui.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"

#include <string>

namespace {

char16_t s_accountName[MISSION_ACCOUNT_CHARS];
// Room for MISSION_CHARACTER_CHARS characters and the terminator; the setter passes the same size
// as its limit, so the two must change together.
char16_t s_characterName[MISSION_CHARACTER_CHARS + 1];
uint8_t s_gameKey[MISSION_GAME_KEY_BYTES];
uint8_t s_currentGame[MISSION_GAME_KEY_BYTES];
bool s_currentGameKnown;
MissionCliGameState s_state;
std::string s_requests;
// Holds the text last handed out by MissionCliTakeRequests, so that the returned pointer stays
// good until the next call there.
std::string s_taken;

// Logs a request and queues it as one newline-ended line until MissionCliTakeRequests collects it.
void MissionuiRequest(const std::string& line)
{
    LogMsg(0, "Mission client: %s", line.c_str());
    s_requests += line;
    s_requests += '\n';
}

// Play and redirects connect to the game of the stored key.
void MissionuiConnectStoredGame()
{
    // The key is copied, so a later MissionCliSetGameKey does not change which game counts as
    // current until the next play or redirect.
    MemCopy(s_currentGame, s_gameKey, MISSION_GAME_KEY_BYTES);
    s_currentGameKnown = true;
}

} // namespace

void MissionCliStart()
{
    s_requests.clear();
}

void MissionCliStop()
{
    // Dropping the flag is enough to make MissionCliIsCurrentGame answer false; the names and the
    // stored key stay for the next start.
    s_currentGameKnown = false;
    s_state = MissionCliGameState{};
}

void MissionCliSetAccountName(const char16_t* name)
{
    StrCopy(s_accountName, name ? name : u"", MISSION_ACCOUNT_CHARS);
}

const char16_t* MissionCliGetAccountName()
{
    return s_accountName;
}

void MissionCliSetCharacterName(const char16_t* name)
{
    StrCopy(s_characterName, name ? name : u"", MISSION_CHARACTER_CHARS + 1);
}

const char16_t* MissionCliGetCharacterName()
{
    return s_characterName;
}

void MissionCliSetGameKey(const uint8_t key[MISSION_GAME_KEY_BYTES])
{
    MemCopy(s_gameKey, key, MISSION_GAME_KEY_BYTES);
}

void MissionCliPlay(uint32_t flag)
{
    MissionuiConnectStoredGame();
    MissionuiRequest("play " + std::to_string(flag));
}

void MissionCliCancelConnect()
{
    MissionuiRequest("cancel");
}

void MissionCliRetryConnect()
{
    MissionuiRequest("retry");
}

int MissionCliReconnect()
{
    MissionuiRequest("reconnect");
    return 0;
}

void MissionCliForgetGame()
{
    s_currentGameKnown = false;
    MemZero(s_currentGame, sizeof(s_currentGame));
}

void MissionCliLeaveGame()
{
    // The state changes at once, without waiting for an answer, so MissionCliIsInGame is false as
    // soon as this returns.
    s_state.inGame = false;
    MissionuiRequest("leave");
}

bool MissionCliIsInGame()
{
    return s_state.inGame;
}

bool MissionCliTestStateBit0()
{
    return false;
}

bool MissionCliIsTransferring()
{
    return s_state.transferring;
}

bool MissionCliIsCurrentGame(const uint8_t key[MISSION_GAME_KEY_BYTES])
{
    // The flag is tested first because s_currentGame still holds the bytes of an earlier game
    // after MissionCliStop. A null key matches nothing.
    return s_currentGameKnown && key && MemCmp(key, s_currentGame, MISSION_GAME_KEY_BYTES) == 0;
}

uint32_t MissionCliGetPlayerMapId()
{
    return s_state.playerMapId;
}

int MissionCliGetDistrictLanguage()
{
    return s_state.districtLanguage;
}

int MissionCliGetDistrictTerritory()
{
    return s_state.districtTerritory;
}

void MissionCliTravelToInstance(const uint8_t*, uint32_t flag)
{
    MissionuiRequest("travel key " + std::to_string(flag));
}

void MissionCliTravelToMap(uint32_t map, int territory, uint32_t district, uint8_t language,
                           uint32_t flag)
{
    MissionuiRequest("travel map " + std::to_string(map) + " " + std::to_string(territory) + " " +
                     std::to_string(district) + " " + std::to_string(language) + " " +
                     std::to_string(flag));
}

void MissionCliTravelReturn(uint32_t flag)
{
    MissionuiRequest("travel return " + std::to_string(flag));
}

unsigned MissionCliSelectServerKind(uint32_t, bool outpostKind)
{
    return outpostKind ? 1 : 2;
}

void MissionCliRedirect(unsigned serverKind, uint32_t map, int territory, uint32_t district,
                        int language)
{
    MissionuiConnectStoredGame();
    MissionuiRequest("redirect " + std::to_string(serverKind) + " " + std::to_string(map) + " " +
                     std::to_string(territory) + " " + std::to_string(district) + " " +
                     std::to_string(language));
}

void MissionCliRedirectByKey(unsigned serverKind, const uint8_t*)
{
    MissionuiConnectStoredGame();
    MissionuiRequest("redirect key " + std::to_string(serverKind));
}

void MissionCliGetSavedServerAddress(ExeAddr* address)
{
    *address = s_state.serverAddress;
}

void MissionCliSetGameState(const MissionCliGameState& state)
{
    s_state = state;
    // The map kind also goes to the mission context, so code that reads the map there agrees with
    // the state set here.
    MissionCliGetContext()->map = state.mapKind;
}

const char* MissionCliTakeRequests()
{
    // The swap moves the waiting lines to s_taken, and the lines taken last time to s_requests,
    // where they are cleared. A pointer from an earlier call must not be used after this.
    s_taken.swap(s_requests);
    s_requests.clear();
    return s_taken.c_str();
}
