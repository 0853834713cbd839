// The UI services' providers.
#include "game/ui/uienv.h"

#include "base/os/win32/install/ininstall.h"
#include "engine/frame/frame.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uigame.h"
#include "game/ui/uiicon.h"
#include "game/ui/uilang.h"
#include "game/ui/uilogin.h"
#include "game/ui/uiurl.h"

namespace {

// The district counts are asked of the server kind that runs the map: its
// game type (0 for a map without one).
unsigned UienvSelectServerKind(uint32_t map)
{
    const uint32_t gameType = MissionCliGetGameType(map, 0);
    return gameType == GAME_TYPES ? 0 : gameType;
}

} // namespace

uint32_t UiFontSetOfLanguage(unsigned language)
{
    switch (language) {
        case 1:
        case 6:
        case 7:
        case 8:
            return language;
        default:
            return 0;
    }
}

void UiFrameSetLanguage(unsigned language, uint32_t flags)
{
    FrameSetFontSet(UiFontSetOfLanguage(language), ((flags & 1) ? FRAME_FONTS_NO_CHANGE : 0) |
                                                       ((flags & 2) ? FRAME_FONTS_FLAG : 0));
}

// The game server's language messages, the district region, the account's
// unused features and the composites' item icons come with their modules;
// until they are here the services take their documented defaults.
void UiConnectServices(bool frames)
{
    UiLanguageEnv language = {};
    language.getUiState = UiGetState;
    language.isGameMaster = MissionCliIsGameMaster;
    language.getInstallTerritory = InGetTerritory;
    language.getAccountTerritory = GcApiGetAccountTerritory;
    language.setServerTextLanguage = GcApiSetLanguage;
    language.setFrameLanguage = frames ? UiFrameSetLanguage : nullptr;
    UiLanguageSetEnv(language);
    ActDlgLoginSetInstallTerritoryFunc(InGetTerritory);

    DistrictCountsEnv counts = {};
    counts.isAuthConnected = GcApiIsAuthConnected;
    counts.selectServerKind = UienvSelectServerKind;
    DistrictCountsSetEnv(counts);

    UiDistrictSetEnv(UiDistrictEnv{});
    UiSetAlternateIconsFunc(MissionCliUseAlternateArt);
    UiSetAccountFeatureFunc(nullptr);
    UiIconSetEnv(UiIconEnv{});
}

void UiDisconnectServices()
{
    UiLanguageSetEnv(UiLanguageEnv{});
    ActDlgLoginSetInstallTerritoryFunc(nullptr);
    DistrictCountsSetEnv(DistrictCountsEnv{});
    UiDistrictSetEnv(UiDistrictEnv{});
    UiSetAlternateIconsFunc(nullptr);
    UiSetAccountFeatureFunc(nullptr);
    UiIconSetEnv(UiIconEnv{});
}
