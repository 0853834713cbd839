#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlprop.h"

// The default property context's generator. Its first seed is stored by the
// constant initialiser; the static initialiser below completes the initial
// state before the main function runs.
static RandContext s_defaultRand = {RAND_SEED1_INITIAL, 0, 0, 0};

static void RandRestart(RandContext* generator)
{
    generator->z = generator->seed1;
    generator->w = generator->seed2;
}

static void* RandCreateSlot()
{
    return RandContextCreate();
}

static void RandDestroySlot(void* value)
{
    RandContextDestroy(static_cast<RandContext*>(value));
}

static bool RandStaticInit()
{
    if (!s_defaultRand.seed2)
        s_defaultRand.seed2 = RAND_SEED2_INITIAL;
    RandRestart(&s_defaultRand);
    // Static initialisers run on the main thread, which uses the default
    // context.
    PropContextSetSlot(PROP_SLOT_RANDOM, &s_defaultRand);
    PropRegisterCreate(PROP_SLOT_RANDOM, RandCreateSlot);
    PropRegisterDestroy(PROP_SLOT_RANDOM, RandDestroySlot);
    return true;
}

static const bool s_randInit = RandStaticInit();

RandContext* RandContextCreate()
{
    (void)s_randInit;
    RandContext* generator = static_cast<RandContext*>(MEM_ALLOC(sizeof(RandContext)));
    generator->seed1 = RAND_SEED1_INITIAL;
    generator->seed2 = RAND_SEED2_INITIAL;
    RandRestart(generator);
    return generator;
}

void RandContextDestroy(RandContext* context)
{
    if (context != &s_defaultRand)
        MEM_FREE(context);
}

static RandContext* RandGetContext()
{
    // The generator of the thread's own context; the default context's
    // static generator is not used through these functions.
    PropContext* prop = PropContextGet();
    RandContext* context = nullptr;
    if (prop && prop != PropNoContext())
        context = static_cast<RandContext*>(prop->m_slots[PROP_SLOT_RANDOM]);
    ASSERT(context);
    return context;
}

uint32_t RandGenGet(RandContext* generator)
{
    uint32_t w = 36969u * (generator->w & 0xffff) + (generator->w >> 16);
    generator->w = w ? w : RAND_SEED2_INITIAL;
    uint32_t z = 18000u * (generator->z & 0xffff) + (generator->z >> 16);
    generator->z = z ? z : RAND_SEED1_INITIAL;
    return (generator->w << 16) + generator->z;
}

float RandGenGetFloat(RandContext* generator)
{
    // 2^32 - 1 becomes 2^32 as a float, and that times (2^24 - 1) / 2^56 is
    // the largest float below 1.
    float value = float(RandGenGet(generator));
    return float(double(value) * (16777215.0 / 72057594037927936.0));
}

uint32_t RandGet()
{
    return RandGenGet(RandGetContext());
}

uint32_t RandGetRange(uint32_t a, uint32_t b)
{
    return a + RandGet() % (b - a);
}

float RandGetFloat()
{
    return RandGenGetFloat(RandGetContext());
}

float RandGetFloatRange(float a, float b)
{
    return a + RandGetFloat() * (b - a);
}

void RandSeed(uint32_t seed1, uint32_t seed2)
{
    RandContext* generator = RandGetContext();
    generator->seed1 = seed1 ? seed1 : RAND_SEED1_INITIAL;
    generator->seed2 = seed2 ? seed2 : RAND_SEED2_INITIAL;
    RandRestart(generator);
}

void RandLcgSeed(RandLcg* generator, uint32_t seed)
{
    if (!seed)
        seed = RAND_LCG_ZERO_STATE;
    generator->seed = seed;
    generator->state = seed;
}

uint32_t RandLcgGet(RandLcg* generator)
{
    uint32_t s = generator->state;
    uint32_t t = 48271u * s - (s / 44488u) * 0x7fffffffu;
    if (int32_t(t) < 0)
        t += 0x80000000u;
    if (!t)
        t = RAND_LCG_ZERO_STATE;
    generator->state = t;
    return t;
}

float RandLcgGetFloat(RandLcg* generator)
{
    return float(RandLcgGet(generator)) * (1.0f / 2147483648.0f);
}

uint32_t RandLcgGetRange(RandLcg* generator, uint32_t a, uint32_t b)
{
    return a + RandLcgGet(generator) % (b - a + 1);
}
