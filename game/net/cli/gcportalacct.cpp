// The portal account's game accounts, for the choose-account dialog.
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcportal.h"

int GcApiPortalGetAccountList(PortalAccountList* list)
{
    return GcPortalGetGameAccountList(list);
}
