// The district selector's queries of the client: the district counts, the
// log-in's territories, the mission client's district, the preferences and
// the UI's language. Linked with the UI root, which installs them.
#include "game/ui/controls/uictldistrict.h"

#include "game/lang/lang.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/pref.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uilang.h"
#include "net/gamelib/gmchattext.h"

namespace {

// Adapts the client modules to the query table that the district selector reads. Most wrappers
// only turn the selector's signed territory into the unsigned one the modules take, so
// DISTRICT_TERRITORY_INTERNATIONAL, -2, arrives there as 0xFFFFFFFE. UiCtlDistrictUseClient builds
// the table and installs it, and the selector's later queries then run through these functions.
unsigned DistrictEnvStatus(uint32_t mission, int32_t territory)
{
    return DistrictCountsGetStatus(mission, uint32_t(territory));
}

uint32_t DistrictEnvCount(uint32_t mission, int32_t territory, unsigned language)
{
    return DistrictCountsGet(mission, uint32_t(territory), language);
}

void DistrictEnvRequest(uint32_t mission, int32_t territory)
{
    DistrictCountsRequest(mission, uint32_t(territory));
}

const unsigned* DistrictEnvLanguages(int32_t territory, unsigned* count)
{
    return TerritoryGetLanguages(unsigned(territory), count);
}

unsigned DistrictEnvLanguage(int32_t territory, unsigned language)
{
    return TerritoryGetLanguage(unsigned(territory), language);
}

District DistrictEnvPlayer()
{
    return District{MissionCliGetMapId(), MissionCliGetDistrictTerritory(),
                    MissionCliGetDistrictLanguage(), uint32_t(MissionCliGetDistrict())};
}

unsigned DistrictEnvUiLanguage()
{
    return UiLanguageGet(0);
}

} // namespace

UiCtlDistrictEnv UiCtlDistrictClientEnv()
{
    // The entries are matched by position, so their order must follow the members of
    // UiCtlDistrictEnv. Functions whose signature already fits go in without a wrapper.
    return UiCtlDistrictEnv{DistrictEnvStatus,        DistrictEnvCount,     DistrictEnvRequest,
                            TerritoryIsCompatible,    DistrictEnvLanguages, DistrictEnvLanguage,
                            GcApiGetAccountTerritory, DistrictEnvPlayer,    PrefGetValue,
                            DistrictEnvUiLanguage,    LangGetNameTextId};
}

void UiCtlDistrictUseClient()
{
    // A local is enough here because UiCtlDistrictSetEnv copies the queries.
    const UiCtlDistrictEnv env = UiCtlDistrictClientEnv();
    UiCtlDistrictSetEnv(&env);
}
