// Named shader constants: one id per name for the life of the program, and
// the number of device registers each occupies.
#include <map>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/gr/grmatint.h"

namespace {

struct ConstEntry
{
    uint32_t id;
    unsigned registers;
    std::string name;
};

std::map<std::string, unsigned> s_byName; // name -> index into s_entries
std::vector<ConstEntry> s_entries;        // in registration order; the index is the id

} // namespace

uint32_t IGrMatConstRegister(const char* name, unsigned registerCount)
{
    ASSERT_MSG(name, "name");
    auto found = s_byName.find(name);
    if (found != s_byName.end()) {
        ConstEntry& entry = s_entries[found->second];
        if (entry.registers != registerCount) {
            LogMsg(2, "Constant %s already specified as %u registers not %u.", name,
                   entry.registers, registerCount);
            entry.registers = std::min(entry.registers, registerCount);
        }
        return entry.id;
    }
    const uint32_t id = uint32_t(s_entries.size());
    s_entries.push_back({id, registerCount, name});
    s_byName[name] = id;
    return id;
}

uint32_t GrMatConstRegister(const char* name)
{
    return IGrMatConstRegister(name, 1);
}

const char* DdiMatConstGetName(uint32_t constantId)
{
    return constantId < s_entries.size() ? s_entries[constantId].name.c_str() : "";
}

unsigned IGrMatConstGetRegisters(uint32_t constantId)
{
    return constantId < s_entries.size() ? s_entries[constantId].registers : 0;
}
