// The least forms of the services the game view's messages call before
// their modules land: each writes its call to a list and answers the
// neutral value.
#include "game/ui/game/view/gmmsgsvc.h"

#include "game/ui/game/view/gmmsg.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::vector<std::string> s_record;

void GmmsgsvcRecord(const char* format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_record.emplace_back(line);
}

} // namespace

const std::vector<std::string>& GmSvcRecordGet()
{
    return s_record;
}
void GmSvcRecordClear()
{
    s_record.clear();
}
void GmSvcSetDefaultAction(uint32_t action)
{
    GmCoreActionSetTestHook(action, [](uint32_t world, uint32_t agent, bool suppressAnnounce) {
        GmmsgsvcRecord("GmCoreActionRunWorld %u %u %d", world, agent, int(suppressAnnounce));
    });
}
