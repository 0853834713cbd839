/*
 * Holds the single GuildContext, which must exist before it is reset or fetched, and sets and
 * tests single bits of the collapse masks.
 */
#include "game/ui/game/guild/guildcontext.h"

#include "base/os/win32/exe/errassert.h"

#include <memory>

namespace {

std::unique_ptr<GuildContext> s_guildContext;

const uint32_t GUILDCONTEXT_MASK_BITS = 32;

} // namespace

void GuildContextCreate()
{
    ASSERT_MSG(!s_guildContext, "!s_context");
    s_guildContext = std::make_unique<GuildContext>();
}

void GuildContextDestroy()
{
    s_guildContext.reset();
}

void GuildContextReset()
{
    // Assigning in place keeps pointers from GuildContextGet valid across a reset.
    ASSERT_MSG(s_guildContext, "s_context");
    *s_guildContext = GuildContext();
}

GuildContext* GuildContextGet()
{
    ASSERT_MSG(s_guildContext, "s_context");
    return s_guildContext.get();
}

void GuildContextSetCollapsed(uint32_t* mask, uint32_t n, bool collapsed)
{
    // Shifting a 32-bit value by 32 or more would be undefined.
    if (n >= GUILDCONTEXT_MASK_BITS)
        return;
    if (collapsed)
        *mask |= 1u << n;
    else
        *mask &= ~(1u << n);
}

bool GuildContextIsCollapsed(uint32_t mask, uint32_t n)
{
    return n < GUILDCONTEXT_MASK_BITS && (mask >> n) & 1;
}
