// The local ignore list, kept sorted.
#include "game/friend/friendignore.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> s_friendIgnored;

} // namespace

bool FriendIsIgnored(const char16_t* name)
{
    return name && std::binary_search(s_friendIgnored.begin(), s_friendIgnored.end(), name);
}

bool FriendIgnoreAdd(const char16_t* name)
{
    if (!name || !*name || s_friendIgnored.size() >= FRIEND_IGNORE_MAX)
        return false;
    auto it = std::lower_bound(s_friendIgnored.begin(), s_friendIgnored.end(), name);
    if (it != s_friendIgnored.end() && *it == name)
        return false;
    s_friendIgnored.insert(it, name);
    return true;
}

void FriendIgnoreRemove(const char16_t* name)
{
    if (!name)
        return;
    auto it = std::lower_bound(s_friendIgnored.begin(), s_friendIgnored.end(), name);
    if (it != s_friendIgnored.end() && *it == name)
        s_friendIgnored.erase(it);
}

void FriendIgnoreClear()
{
    s_friendIgnored.clear();
}
