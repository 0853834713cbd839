/*
 * Forwards a preference's value-map lookup and turns the resulting count into success or failure.
 */
#include "game/ui/game/gmpref.h"

#include "game/ui/game/autotourn/atncontext.h"

bool GmPrefGetValueMap(unsigned pref, const PrefMapping** table, unsigned* count)
{
    *table = nullptr;
    *count = 0;
    AtnGetPrefValueMap(pref, table, count);
    return *count != 0;
}
