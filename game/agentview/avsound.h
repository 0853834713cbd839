// Agent sounds: nothing plays until the agent sound module exists.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

inline void AvSoundInit() {}
inline void AvSoundShutdown() {}

// What the character view plays; silent until the module exists.
inline void AvSoundPlayFootstep(HModel, unsigned /*foot*/, uint32_t /*footwear*/,
                                uint32_t /*surface*/, const float[3], bool /*own*/)
{
}
inline void AvSoundPlayArmor(uint32_t /*materials*/, const float[3], bool /*own*/) {}
// The hit of an attacker's weapon (sound set) on a struck material.
inline void AvSoundPlayHit(HModel /*attacker*/, uint32_t /*soundSet*/, uint32_t /*material*/,
                           const float[3], float /*range*/, bool /*critical*/, bool /*fatal*/,
                           bool /*own*/)
{
}
inline void AvSoundPlayFlight(float /*seconds*/, const float[3], const float[3], bool /*own*/) {}
// A sound of the model's event; true when one played.
inline bool AvSoundPlayModelEvent(HModel, uint32_t /*event*/, const float[3], bool /*own*/)
{
    return false;
}
inline void AvSoundPlayFile(const char16_t*, const float[3], bool /*own*/) {}
const uint32_t SOUND_EFFECTS = 1;
inline void AvSoundPlayEffect(uint32_t /*effect*/, const float[3], bool /*own*/) {}
// The parametrised hit sound: set, struck material, result kind.
inline void AvSoundPlayParams(uint32_t /*first*/, uint32_t /*second*/, uint32_t /*third*/,
                              const float[3], bool /*own*/)
{
}
// The sound set of a weapon type.
inline uint32_t AvSoundSetForWeapon(uint32_t weaponType)
{
    switch (weaponType) {
        case 3:
            return 9;
        case 4:
            return 12;
        case 5:
            return 13;
        case 6:
            return 8;
        case 7:
            return 10;
        case 8:
            return 14;
        case 11:
            return 11;
        case 13:
            return 10;
        default:
            return 3;
    }
}
