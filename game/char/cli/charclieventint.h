// The handlers of the character events, meters, equipment and the messages
// that only drive views; the satellite stores' home beside the context.
#pragma once

#include "game/char/charclievent.h"
#include "game/char/cli/charcliint.h"

#include <map>
#include <memory>
#include <mutex>

int CharCliOnEvent(const void* record, void* param);       // 0x9e, 0x9f
int CharCliOnFloatEvent(const void* record, void* param);  // 0xa1, 0xa2
int CharCliOnMeterCap(const void* record, void* param);    // 0x9c
int CharCliOnMeterFlags(const void* record, void* param);  // 0xef, 0xf0
int CharCliOnEquip(const void* record, void* param);       // 0x6c, 0x6d, 0x6e
int CharCliOnEffectAt(const void* record, void* param);    // 0xa0
int CharCliOnProjectile(const void* record, void* param);  // 0xa3
int CharCliOnProjectileHit(const void* record, void* param); // 0xa6
int CharCliOnSoundAt(const void* record, void* param);     // 0xa7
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
