// The handlers of the character events, meters, equipment and the messages
// that only drive views; the satellite stores' home beside the context.
#pragma once

#include "game/char/charclievent.h"
#include "game/char/cli/charclibuffint.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliobserverint.h"
#include "game/char/cli/charcliprofint.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

int CharCliOnEvent(const void* record, void* param);         // 0x9e, 0x9f
int CharCliOnFloatEvent(const void* record, void* param);    // 0xa1, 0xa2
int CharCliOnMeterCap(const void* record, void* param);      // 0x9c
int CharCliOnMeterFlags(const void* record, void* param);    // 0xef, 0xf0
int CharCliOnEquip(const void* record, void* param);         // 0x6c, 0x6d, 0x6e
int CharCliOnEffectAt(const void* record, void* param);      // 0xa0
int CharCliOnProjectile(const void* record, void* param);    // 0xa3
int CharCliOnProjectileHit(const void* record, void* param); // 0xa6
int CharCliOnSoundAt(const void* record, void* param);       // 0xa7
// 0xf7: the agent leaves every satellite store.
int CharCliOnAgentClear(const void* record, void* param);

// Forgets the meters and pending arguments and stops the kept sounds.
void CharCliEventReset();
// The resets of every store of this file's satellites (events, buffs,
// heroes, professions, pets, morale, observer ranking), for the character
// client's reset.
void CharCliSatellitesReset();

// One store of T per character context, made empty on first use.
template <class T>
T& CharCliStoreGet()
{
    static std::mutex s_mutex;
    // Never freed: a store may outlive static destruction order.
    static auto* s_stores = new std::map<const CharCliContext*, std::unique_ptr<T>>;
    const CharCliContext* context = CharCliContextGet();
    std::lock_guard<std::mutex> lock(s_mutex);
    std::unique_ptr<T>& store = (*s_stores)[context];
    if (!store)
        store = std::make_unique<T>();
    return *store;
}

// The id and the next N words of a record.
template <unsigned N>
struct CharCliWords
{
    uint32_t id;
    uint32_t w[N];
};

template <unsigned N>
CharCliWords<N> CharCliReadWords(const void* record)
{
    CharCliWords<N> m;
    std::memcpy(&m, record, sizeof(m));
    return m;
}

// The place of a key in a list sorted by one of its members, and whether
// the key is there.
template <class T>
typename std::vector<T>::iterator CharCliSortedFind(std::vector<T>& list, uint32_t T::*member,
                                                    uint32_t key, bool* found)
{
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [member](const T& e, uint32_t k) { return e.*member < k; });
    *found = it != list.end() && (*it).*member == key;
    return it;
}

// The entry of a key, or null.
template <class T>
T* CharCliSortedGet(std::vector<T>& list, uint32_t T::*member, uint32_t key)
{
    bool found;
    auto it = CharCliSortedFind(list, member, key, &found);
    return found ? &*it : nullptr;
}
