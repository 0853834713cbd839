// The UI services' providers.
#include "game/ui/uienv.h"

#include "base/os/win32/install/ininstall.h"
#include "engine/frame/frame.h"
#include "game/account/accountcli.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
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

// The icons of the item windows: an item's dyed interface texture, and the
// PvP items' and unlocks' from their rows (none for an empty row).
HGrTexture UienvPvpItemIcon(unsigned index, unsigned /*variant*/)
{
    if (index >= ITEM_PVP_ITEM_COUNT)
        return nullptr;
    const ConstItemPvpItem* row = ConstItemPvpGetItem(index);
    return row->itemKey && row->value ? CompositeLoadItemUiTexture(row->value, row->flags)
                                      : nullptr;
}

HGrTexture UienvUnlockIcon(unsigned index)
{
    if (index >= ITEM_PVP_UNLOCK_COUNT)
        return nullptr;
    const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(index);
    return row->key && row->value ? CompositeLoadItemUiTexture(row->value, row->flags) : nullptr;
}

unsigned UienvAccountFeature(unsigned feature)
{
    return AccountCliFeatureGetCount(feature);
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

// The game server's language messages and the district region come with
// their modules; until they are here those services take their documented
// defaults.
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
    UiSetAccountFeatureFunc(UienvAccountFeature);
    UiIconEnv icons = {};
    icons.itemIconTexture = CompositeItemLoadUiTexture;
    icons.pvpItemIconTexture = UienvPvpItemIcon;
    icons.unlockIconTexture = UienvUnlockIcon;
    UiIconSetEnv(icons);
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
