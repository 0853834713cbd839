// Agent sounds: footsteps, armour rustle, weapon hits with their crowd layer,
// missile flight, model-named sounds and a few fixed effects. Every sound is a
// positioned effect started through the sound engine and left to finish by
// itself; "own" marks sounds of the player's own character (priority).
#pragma once

#include "engine/model/model.h"
#include "engine/sound/sndapi.h"

#include <cstdint>

void AvSoundInit();
void AvSoundShutdown();

// A file of the model's sound list under a key: the only one, or one chosen
// at random; false (and null) when the model has none.
bool AvSoundPickModelFile(HModel model, uint32_t key, const char16_t** file);

// Footstep of a foot (0 or 1) by footwear kind (0 means 2) and surface type
// (1..12; above 12 silent). The surface type must not be 0.
void AvSoundPlayFootstep(HModel model, unsigned foot, uint32_t footwear, uint32_t surface,
                         const float point[3], bool own);
// Armour rustle by the worn materials (quality permitting).
void AvSoundPlayArmor(uint32_t materials, const float point[3], bool own);
// The hit of an attacker's weapon (sound set 0..14) on struck materials (not 0).
void AvSoundPlayHit(HModel attacker, uint32_t soundSet, uint32_t material, const float point[3],
                    float range, bool critical, bool fatal, bool own);
// A missile's flight sound near its target.
void AvSoundPlayFlight(float seconds, const float from[3], const float to[3], bool own);
// A sound of the model's event 0..5; true when one played.
bool AvSoundPlayModelEvent(HModel model, uint32_t event, const float point[3], bool own);
void AvSoundPlayFile(const char16_t* fileName, const float point[3], bool own);
const uint32_t SOUND_EFFECTS = 1;
void AvSoundPlayEffect(uint32_t effect, const float point[3], bool own);
// The parametrised hit sound: set, struck material, result kind.
void AvSoundPlayParams(uint32_t first, uint32_t second, uint32_t third, const float point[3],
                       bool own);
// The sound set of a weapon type.
uint32_t AvSoundSetForWeapon(uint32_t weaponType);

// The footstep key of (surface 1..12, footwear 1..10, foot 0..1); 0 outside
// the table.
uint32_t AvSoundFootstepKey(uint32_t surface, uint32_t footwear, unsigned foot);
// The hit-rate window's total (hits in the last four slots).
uint32_t AvSoundGetHitTotal();

// The sound engine calls the module makes; tests install a recorder (null
// restores the engine).
struct AvSoundCalls
{
    HSound (*playAt)(const char16_t* name, uint32_t flags, const float point[3], float range);
    void (*setParam)(HSound sound, uint32_t key, int32_t value);
    void (*detach)(HSound sound);
    void (*close)(HSound sound);
    int (*quality)();
};
void AvSoundSetCalls(const AvSoundCalls* calls);
