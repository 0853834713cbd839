// Random numbers. Every property context carries a multiply-with-carry
// generator in slot 0 (each event context has its own, the default context a
// static one); RandGet and its relatives use the current context's. Modules
// that keep a generator of their own use the minimal-standard generator.
#pragma once

#include <cstdint>

// Multiply-with-carry generator: two seeds and the states z and w.
struct RandContext {
    uint32_t seed1;
    uint32_t seed2;
    uint32_t z; // multiplier 18,000
    uint32_t w; // multiplier 36,969
};

const uint32_t RAND_SEED1_INITIAL = 0x1F123BB5;
const uint32_t RAND_SEED2_INITIAL = 0x159A55E5;

// Slot 0's create and destroy functions: a generator in its initial state.
RandContext* RandContextCreate();
void RandContextDestroy(RandContext* context); // never frees the static default one

// On the current property context's generator (fatal "context" without one).
uint32_t RandGet();
uint32_t RandGetRange(uint32_t a, uint32_t b); // [a, b); b must be above a
float RandGetFloat();                          // [0, 1)
float RandGetFloatRange(float a, float b);
void RandSeed(uint32_t seed1, uint32_t seed2); // a seed of 0 means its initial value

// On a given generator.
uint32_t RandGenGet(RandContext* generator);
float RandGenGetFloat(RandContext* generator);

// Minimal-standard generator. Static instances start seeded with 1.
struct RandLcg {
    uint32_t seed = 1;
    uint32_t state = 1;
};

const uint32_t RAND_LCG_ZERO_STATE = 123459876;

void RandLcgSeed(RandLcg* generator, uint32_t seed);
uint32_t RandLcgGet(RandLcg* generator);
float RandLcgGetFloat(RandLcg* generator);                        // [0, 1)
uint32_t RandLcgGetRange(RandLcg* generator, uint32_t a, uint32_t b); // [a, b]
