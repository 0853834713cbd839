// The professions the attributes read, until the profession store is
// linked: every agent without a record (11). Weak, so the store's own
// definitions replace them.
#include "game/char/charcliprof.h"

[[gnu::weak]] uint32_t CharCliAgentGetProfPrimary(uint32_t)
{
    return CHAR_PROFESSION_UNKNOWN;
}

[[gnu::weak]] uint32_t CharCliAgentGetProfSecondary(uint32_t)
{
    return CHAR_PROFESSION_UNKNOWN;
}
