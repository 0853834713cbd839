// The environment name pool: one pooled copy of every name the records use,
// with a reference count. Names compare without case.
#include "base/rtl/rtllog.h"
#include "engine/map/env/envrecord.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Held through a unique_ptr, so an entry, and with it the character buffer handed out by
// EnvNameIntern, stays in place when the map rehashes.
struct PoolEntry
{
    std::u16string name;
    std::atomic<int> refs{0};
};

// Folds A to Z only; other letters keep their case, so accented capitals and small letters count
// as different names.
char16_t Fold(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

std::u16string Key(const char16_t* name)
{
    std::u16string key;
    for (; *name; ++name)
        key.push_back(Fold(*name));
    return key;
}

// Keyed by the folded name; the pooled copy keeps the spelling of the first
// reference. Created before the main function runs, on first use.
std::unordered_map<std::u16string, std::unique_ptr<PoolEntry>>& Pool()
{
    static std::unordered_map<std::u16string, std::unique_ptr<PoolEntry>> s_pool(8);
    return s_pool;
}

PoolEntry* Find(const char16_t* name)
{
    auto it = Pool().find(Key(name));
    return it == Pool().end() ? nullptr : it->second.get();
}

} // namespace

const char16_t* EnvNameIntern(const char16_t* name)
{
    if (!name || !*name)
        return nullptr;
    std::u16string key = Key(name);
    // Indexing inserts an empty slot for an unknown name, so a single lookup serves both the new
    // and the known case. The returned pointer holds until the last reference is released.
    auto& slot = Pool()[key];
    if (!slot) {
        slot = std::make_unique<PoolEntry>();
        slot->name = name;
    }
    slot->refs.fetch_add(1);
    return slot->name.c_str();
}

void EnvNameAddRef(const char16_t* name)
{
    if (!name)
        return;
    PoolEntry* entry = Find(name);
    ASSERT_MSG(entry, "entry");
    if (entry)
        entry->refs.fetch_add(1);
}

void EnvNameRelease(const char16_t* name)
{
    if (!name)
        return;
    auto it = Pool().find(Key(name));
    ASSERT_MSG(it != Pool().end(), "entry");
    if (it == Pool().end())
        return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // Erasing frees the pooled string, and the caller's pointer may be that very string.
    if (it->second->refs.fetch_sub(1) == 1)
        Pool().erase(it);
}

unsigned EnvNameRefCount(const char16_t* name)
{
    PoolEntry* entry = name ? Find(name) : nullptr;
    return entry ? unsigned(entry->refs.load()) : 0;
}

namespace {

// Lists each name field of the property part. A new name field has to be added here too, or its
// references are neither taken nor released. Null names may be passed on, since both callbacks
// ignore them.
template <typename F>
void EachName(const CEnvProps& p, F f)
{
    f(p.cloud.texture);
    f(p.name);
    for (const char16_t* t : p.sky.textures)
        f(t);
    f(p.sky.sunTexture);
    f(p.water.pattern);
    f(p.water.perturbation);
}

} // namespace

void EnvPropsAddRefs(const CEnvProps& props)
{
    EachName(props, EnvNameAddRef);
}

void EnvPropsRelease(const CEnvProps& props)
{
    EachName(props, EnvNameRelease);
}

void EnvPropsCopyGroups(CEnvProps* dst, const CEnvProps& src)
{
    // Adding comes before releasing: if both sides share a name with one reference, releasing
    // first would free the string that src still points to.
    EnvPropsAddRefs(src);
    EnvPropsRelease(*dst);
    dst->cloud = src.cloud;
    dst->bloom = src.bloom;
    dst->fog = src.fog;
    dst->light = src.light;
    dst->name = src.name;
    dst->sky = src.sky;
    dst->water = src.water;
    dst->wind = src.wind;
}
