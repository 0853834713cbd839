#include "game/ui/game/autotourn/atncontext.h"

#include "base/os/win32/exe/errassert.h"

#include <map>
#include <memory>

namespace {

// Remembered instances by tournament id: a map, so that a server's large
// tournament id costs one entry, not an array up to it.
struct CAtnContext
{
    std::map<uint32_t, uint32_t> instances;
};

std::unique_ptr<CAtnContext> s_context;

// Client sort mode, stored value: mode 1 is stored as 0 and mode 0 as 1.
const PrefMapping ATNCONTEXT_PARTY_SORT[] = {{1, 0}, {0, 1}};

} // namespace

void AtnContextCreate()
{
    ASSERT_MSG(!s_context, "!s_context");
    s_context = std::make_unique<CAtnContext>();
}

void AtnContextDestroy()
{
    s_context.reset();
}

void AtnContextReset()
{
    ASSERT_MSG(s_context, "s_context");
    s_context->instances.clear();
}

uint32_t AtnContextGetInstance(uint32_t tournId)
{
    ASSERT_MSG(s_context, "s_context");
    const auto found = s_context->instances.find(tournId);
    return found != s_context->instances.end() ? found->second : 0;
}

void AtnContextSetInstance(uint32_t tournId, uint32_t instance)
{
    ASSERT_MSG(s_context, "s_context");
    if (instance)
        s_context->instances[tournId] = instance;
    else
        s_context->instances.erase(tournId);
}

uint32_t AtnChooseInstance(uint32_t tournId, uint32_t wanted, uint32_t instanceCount,
                           uint32_t registered)
{
    uint32_t instance = wanted;
    if (!instance) {
        instance = AtnContextGetInstance(tournId);
        if (!instance || instance >= instanceCount)
            instance = registered ? registered : 1;
    }
    AtnContextSetInstance(tournId, instance);
    return instance;
}

void AtnGetPrefValueMap(unsigned pref, const PrefMapping** table, unsigned* count)
{
    if (pref != PREF_VALUE_AUTO_TOURN_PARTY_SORT)
        return;
    *table = ATNCONTEXT_PARTY_SORT;
    *count = sizeof(ATNCONTEXT_PARTY_SORT) / sizeof(ATNCONTEXT_PARTY_SORT[0]);
}

void AtnGetPreloadTable(uint32_t, const uint32_t** outTable, unsigned* outCount)
{
    // The window draws no art files of its own yet: nothing to preload.
    *outTable = nullptr;
    *outCount = 0;
}
