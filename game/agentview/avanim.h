// Character animation sets: (weapon kind, animation) resolved to a sequence
// of the character's model through alternates, fallbacks and other weapon
// kinds, cached per model file; the sequence fallback table and the small
// sequence queries every agent view uses.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

const unsigned CHAR_ANIMATIONS = 63;
const unsigned CHAR_ANIMATION_NONE = 63;
const unsigned ANIM_WEAPON_KINDS = 12;
const unsigned SEQ_FALLBACKS = 2;
// The execute trigger of a sequence.
const uint32_t SEQ_TRIGGER_EXECUTE = 1;

// One row of the character animation table.
struct CharAnimation
{
    int32_t primary;   // -2, -3, -4: handled by the character view itself
    int32_t alternate; // -1 none
    uint32_t priority;
    uint32_t ownWeaponOnly; // bit 0
    uint32_t flagsA;
    uint32_t flagsB;
    uint32_t keepMask;
    uint32_t playFlags;
};

const CharAnimation& CharAnimationGet(unsigned animation);
// Bits set and cleared when a character changes from one animation to
// another (previous CHAR_ANIMATION_NONE: none).
void AnimFlags(unsigned previous, unsigned next, uint32_t* setBits, uint32_t* clearBits);

// A sequence code extended by one letter of the 23-letter alphabet.
uint32_t SeqCodeAppend(uint32_t code, char letter);
// The letter index of a code's last letter.
unsigned SeqCodeLastLetter(uint32_t code);

struct AnimSet;

// The set of the model's file (created on first use), with one reference.
// A set asked for while its model is still loading stays empty (resolving
// nothing) until a get or an update with the loaded model fills it.
AnimSet* AnimSetGet(HModel model, bool collectIdleVariants);
// Fills a set that is still empty from its model once that is loaded: true
// when it did (its user plays its animation again).
bool AnimSetUpdate(AnimSet* set, HModel model);
void AnimSetRelease(AnimSet* set);
// Releases every parked set; none may still be held.
void AnimSetCacheShutdown();
bool AnimSetResolve(AnimSet* set, unsigned weaponKind, unsigned animation, uint32_t* outCode,
                    uint32_t* outSeqIndex);
bool AnimSetFindCode(AnimSet* set, unsigned weaponKind, uint32_t code, uint32_t* outFirstIndex);
// A random idle variant code, or -1 (0xFFFFFFFF) when there is none.
uint32_t AnimSetRandomIdle(AnimSet* set);
bool AnimSetHasKey(const AnimSet* set, uint32_t key);
unsigned AnimSetGetRefCount(const AnimSet* set);
// Sets in the cache, held or parked.
unsigned AnimSetCacheCount();
// The clock of the set cache (milliseconds); tests put their own.
typedef uint32_t (*AnimSetClockProc)();
void AnimSetSetClock(AnimSetClockProc clock);

// attempt 0: the code; 1 and 2: its first and second fallback (-1 none).
uint32_t SeqFallback(uint32_t code, unsigned attempt);
// The pairs {code with a weapon letter, model fallback} handed to the model
// module (also installed there by the first AnimSetGet).
unsigned SeqFallbackPairs(const uint32_t (**pairs)[2]);
void SeqFallbackInstall();
// The model's sequence with that code: -1 none; variant (1 up) or random.
int32_t SeqPick(HModel model, uint32_t code, uint32_t variant);
// Seconds to the sequence's trigger with that key; +inf when none.
float SeqGetTriggerTime(HModel model, int32_t seqIndex, uint32_t key);
// The sequence's length in seconds; 1.0 for index -1.
float SeqGetDuration(HModel model, int32_t seqIndex);
