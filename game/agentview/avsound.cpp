// Agent sounds: footsteps, armour, weapon hits with the crowd layer, missile
// flight and the sounds that models name themselves.
#include "game/agentview/avsound.h"

#include "base/rtl/file.h"
#include "base/rtl/rtlrandom.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avtrigger.h"

#include <bit>
#include <cmath>

namespace {

// Turns events on agents into positioned sounds. An event is reduced to a file name, either taken
// from the model's sound list under a key or built from a fixed file id, and started through the
// call table in s_calls. Plain sounds ask for no handle; hits, flights and parametrised sounds
// take one, receive script parameters, and are then detached and closed. Hits also feed a sliding
// window whose total decides when the crowd layer may join in. AvSoundInit has to run before hits
// are played, since it opens the hit table and sets the window's slot length.
const uint32_t SND_FLAGS_FORGET = SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE;
const uint32_t SND_FLAGS_SCRIPTED = SND_TYPE_EFFECT;

const uint32_t HIT_SETS = 15;
const uint32_t HIT_MATERIALS = 10;
// Sets 1..7 by material bit number.
const uint32_t s_hitTable[7][HIT_MATERIALS] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};
// Used when s_hitTable gives nothing. Sets 1..7 hold 0 here, so a failed lookup in them stays
// silent, while set 9 plays 107746 whatever the material.
const uint32_t s_hitDefault[HIT_SETS] = {0,      0,      0,      0,      0,      0,
                                         0,      0,      111858, 107746, 111859, 107738,
                                         111861, 107742, 111860};
const uint32_t s_hitCrowd[HIT_SETS] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027,
                                       0, 0, 0,     0,     0,      0,      0};
// Set 0: the attacker's own model sounds, two keys per material bit number.
const uint32_t s_hitModelKeys[HIT_MATERIALS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299},
    {0x32F8E42D, 0x4C0EC2AB}, {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43},
    {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE}, {0x300F55E9, 0x314AC299},
    {0x4C0EC2AB, 0x32F8E42D},
};
const uint32_t HIT_MODEL_KEY_GENERIC = 0x371374D6;
const uint32_t s_eventKeys[6] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                 0x4FA575C2, 0x7F99CF5D, 0x3282286F};

// Footstep keys: a key per surface type for the first footwear's left foot;
// each footwear kind adds 0x211 and the right foot 0x8A. Surface 12 shares
// the keys of surface 2.
const uint32_t FOOTSTEP_SURFACES = 12;
const uint32_t FOOTSTEP_FOOTWEAR = 10;
const uint32_t s_footstepBase[FOOTSTEP_SURFACES] = {
    0xD5197425, 0x3634EAA8, 0x7A21C003, 0x1C88D410, 0x9E4B2217, 0x5B0F6E2C,
    0xE2D7A135, 0x47C3B93E, 0xB86E0F41, 0x2F95D84A, 0xC4A15753, 0x3634EAA8,
};

// Rows are tried from the top and the first matching bit wins, so their order is a priority:
// materials 0x22 match the first two rows and play 230139.
const uint32_t ARMOR_FLAGS[4][2] = {{0x20, 230139}, {0x2, 230040}, {0x200, 230106}, {0x40, 230073}};
const uint32_t FLIGHT_FILE = 301114;
const uint32_t FLIGHT_PARAM = 0xF604410C;
const uint32_t EFFECT_FILES[SOUND_EFFECTS] = {230194};
const uint32_t PARAMS_FILE = 276806;
const uint32_t HIT_PARAM_CRITICAL = 0xD2064289;
const uint32_t HIT_PARAM_FATAL = 0xD204D98E;

const unsigned WINDOW_SLOTS = 4;
const uint32_t CROWD_HITS = 16;

// The hit-rate window: four slots of the last hits.
struct HitWindow
{
    uint32_t counts[WINDOW_SLOTS] = {};
    // The oldest slot; the other three follow it in ring order.
    unsigned current = 0;
    float slotLength = 0.25f;
    // Must stay the reciprocal of slotLength: CountHit finds the slot number with this one and
    // moves slotStart with the other.
    float slotInverse = 4.0f;
    // The clock value at which slot `current` begins.
    float slotStart = 0;
    // Kept equal to the sum of counts, so every change to a slot must change it too.
    uint32_t total = 0;
};

struct AvSoundState
{
    bool tableReady = false;
    HitWindow window;
    // Scratch list of AvSoundPickModelFile, empty between calls.
    TArray<const char16_t*> files;
};

AvSoundState s_sound;

HSound EngineCreate(const char16_t* name, uint32_t flags, const float point[3], float range)
{
    return SndPlayAt(name, flags, point, range);
}

void EngineClose(HSound sound)
{
    HandleClose(sound);
}

const AvSoundCalls s_engineCalls = {EngineCreate, SndSetScriptParam, SndDetach, EngineClose,
                                    SndGetQuality};
// Never null, because AvSoundSetCalls puts the engine's table back when given null.
const AvSoundCalls* s_calls = &s_engineCalls;

uint32_t OwnFlag(bool own)
{
    return own ? SND_FLAG_PRIORITY : 0;
}

void PlayForget(const char16_t* name, const float point[3], float range, bool own)
{
    s_calls->playAt(name, SND_FLAGS_FORGET | OwnFlag(own), point, range);
}

void PlayIdForget(uint32_t fileId, const float point[3], float range, bool own)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    PlayForget(name, point, range, own);
}

// A sound that receives script parameters: started with a handle, given its
// parameters, detached so it plays on, and the handle closed.
struct ScriptParam
{
    uint32_t key;
    int32_t value;
};
void PlayScripted(uint32_t fileId, const float point[3], float range, bool own,
                  std::initializer_list<ScriptParam> params)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    // SND_FLAG_NO_HANDLE is left out here, because the parameters need a handle to be set on.
    HSound sound = s_calls->playAt(name, SND_FLAGS_SCRIPTED | OwnFlag(own), point, range);
    if (!sound)
        return;
    // Parameters go in while the handle is still open; a key of 0 marks an entry to skip.
    for (const ScriptParam& p : params)
        if (p.key)
            s_calls->setParam(sound, p.key, p.value);
    s_calls->detach(sound);
    s_calls->close(sound);
}

void CountHit()
{
    HitWindow& w = s_sound.window;
    const float now = float(AvTriggerGetClock());
    const float d = now - w.slotStart;
    unsigned slot;
    // After eight slot lengths nothing old can still count, so the window restarts at this hit.
    // This also bounds the loop below to a few turns.
    if (!(d < 8 * w.slotLength)) {
        w.total = 0;
        for (uint32_t& c : w.counts)
            c = 0;
        w.slotStart = now;
        slot = w.current;
    } else {
        // A clock that reads earlier than slotStart counts into the oldest slot; converting a
        // negative value to unsigned would be undefined.
        const unsigned n = d > 0 ? unsigned(d * w.slotInverse) : 0;
        if (n < WINDOW_SLOTS) {
            slot = (w.current + n) % WINDOW_SLOTS;
        } else {
            for (unsigned i = 0; i < n - (WINDOW_SLOTS - 1); ++i) {
                w.slotStart += w.slotLength;
                // The count leaves the total before the slot is cleared, or the total would drift
                // from the slots.
                w.total -= w.counts[w.current];
                w.counts[w.current] = 0;
                w.current = (w.current + 1) % WINDOW_SLOTS;
            }
            slot = (w.current + WINDOW_SLOTS - 1) % WINDOW_SLOTS;
        }
    }
    ++w.counts[slot];
    ++w.total;
}

uint32_t HitTableEntry(uint32_t set, unsigned bitNumber)
{
    // Set 0 has no row because it uses model sounds, and sets from 8 up live in s_hitDefault; for
    // all of these the answer is 0.
    if (!s_sound.tableReady || set < 1 || set > 7 || bitNumber >= HIT_MATERIALS)
        return 0;
    return s_hitTable[set - 1][bitNumber];
}

} // namespace

void AvSoundSetCalls(const AvSoundCalls* calls)
{
    // Only the pointer is kept, so the caller's table must outlive its use here.
    s_calls = calls ? calls : &s_engineCalls;
}

void AvSoundInit()
{
    // The window now spans four slots of 1.5, which is 6 clock units in place of the 1 that the
    // field defaults give.
    s_sound.tableReady = true;
    s_sound.window = HitWindow();
    s_sound.window.slotLength = 1.5f;
    s_sound.window.slotInverse = 0.6666667f;
}

void AvSoundShutdown()
{
    s_sound.tableReady = false;
    s_sound.files.Clear();
}

bool AvSoundPickModelFile(HModel model, uint32_t key, const char16_t** file)
{
    ASSERT_MSG(!s_sound.files.Count(), "!s_reusableFileArray.Count()");
    *file = nullptr;
    if (!model)
        return false;
    ModelGetFilesForKey(model, key, &s_sound.files);
    const unsigned count = s_sound.files.Count();
    // A single file is taken without drawing a random number.
    if (count)
        *file = s_sound.files[count == 1 ? 0 : RandGet() % count];
    // The list holds bare pointers, so emptying it leaves the chosen name alone, and the next
    // call's assertion relies on it.
    s_sound.files.Truncate(0);
    return *file != nullptr;
}

// Checks a flat index over surface, footwear and foot, then builds the key by arithmetic. Surface
// 2, footwear 3, foot 1 has index 25 and key 0x3634EAA8 + 2 * 0x211 + 0x8A = 0x3634EF54. Surface
// 13 starts at index 240, the end of the table, and gives 0. The index is signed so that surface 0
// comes out negative instead of wrapping.
uint32_t AvSoundFootstepKey(uint32_t surface, uint32_t footwear, unsigned foot)
{
    const int64_t index = (int64_t(surface) - 1) * 20 + (int64_t(footwear) - 1) * 2 + foot;
    if (index < 0 || index >= int64_t(FOOTSTEP_SURFACES * FOOTSTEP_FOOTWEAR * 2))
        return 0;
    return s_footstepBase[surface - 1] + (footwear - 1) * 0x211 + foot * 0x8A;
}

void AvSoundPlayFootstep(HModel model, unsigned foot, uint32_t footwear, uint32_t surface,
                         const float point[3], bool own)
{
    ASSERT_MSG(surface, "tileType");
    const uint32_t key = AvSoundFootstepKey(surface, footwear ? footwear : 2, foot);
    const char16_t* file;
    if (key && AvSoundPickModelFile(model, key, &file))
        PlayForget(file, point, 0, own);
}

void AvSoundPlayArmor(uint32_t materials, const float point[3], bool own)
{
    const int quality = s_calls->quality();
    // At quality 1 only the player's own armour is heard; from 2 up everyone's is.
    if (quality <= 0 || (!own && quality < 2))
        return;
    for (const auto& row : ARMOR_FLAGS)
        if (materials & row[0]) {
            PlayIdForget(row[1], point, 0, own);
            return;
        }
}

void AvSoundPlayHit(HModel attacker, uint32_t soundSet, uint32_t material, const float point[3],
                    float range, bool critical, bool fatal, bool own)
{
    ASSERT_MSG(material, "materialFlags");
    ASSERT_MSG(soundSet < HIT_SETS, "soundSet < arrsize(s_defaultSound)");
    // Counted before anything is chosen, so a hit that ends up silent still raises the rate.
    CountHit();
    // From the sixteenth hit in the window on, about one hit in six adds the crowd file on top of
    // its own sound. It is played without priority even for the player's own hits.
    if (s_sound.window.total >= CROWD_HITS && s_hitCrowd[soundSet] && RandGet() % 6 == 0)
        PlayIdForget(s_hitCrowd[soundSet], point, range, false);

    // One set bit, each with equal chance.
    uint32_t bits = material;
    // Clears the lowest set bit `skip` times and takes the next one. Material 0x16 has bits 1, 2
    // and 4; a skip of 2 removes 1 and 2 and leaves bit 4. A material of 0 would make the modulo
    // divide by zero, hence the assertion.
    for (uint32_t skip = RandGet() % uint32_t(std::popcount(bits)); skip; --skip)
        bits &= bits - 1;
    const unsigned bitNumber = unsigned(std::countr_zero(bits));

    const char16_t* file = nullptr;
    uint32_t fileId = 0;
    // Set 0 tries the material's two model keys in order, then the generic key, and last the fixed
    // files of set 3.
    if (soundSet == 0) {
        if (bitNumber < HIT_MATERIALS)
            for (uint32_t key : s_hitModelKeys[bitNumber])
                if (AvSoundPickModelFile(attacker, key, &file))
                    break;
        if (!file && !AvSoundPickModelFile(attacker, HIT_MODEL_KEY_GENERIC, &file))
            fileId = HitTableEntry(3, bitNumber);
    } else {
        fileId = HitTableEntry(soundSet, bitNumber);
        if (!fileId)
            fileId = s_hitDefault[soundSet];
    }
    // Declared outside the block because `file` may point into it until the sound is started.
    char16_t name[FILE_ID_NAME_CHARS];
    if (!file) {
        if (!fileId)
            return;
        FileIdToName(fileId, name);
        file = name;
    }
    HSound sound = s_calls->playAt(file, SND_FLAGS_SCRIPTED | OwnFlag(own), point, range);
    if (!sound)
        return;
    if (critical)
        s_calls->setParam(sound, HIT_PARAM_CRITICAL, 1);
    if (fatal)
        s_calls->setParam(sound, HIT_PARAM_FATAL, 1);
    s_calls->detach(sound);
    s_calls->close(sound);
}

void AvSoundPlayFlight(float seconds, const float from[3], const float to[3], bool own)
{
    float at[3];
    // The sound is placed nine tenths of the way to the target.
    for (unsigned i = 0; i < 3; ++i)
        at[i] = from[i] + 0.9f * (to[i] - from[i]);
    // The flight time less 0.22 s, in whole milliseconds; the small addend keeps a product just
    // under a whole number from losing one. A flight of 1 s gives 780, while 0.3 s gives 80 and is
    // raised to 100.
    const double ms = std::floor((double(seconds) - 0.22) * 1000.0 + 1e-6);
    // Clamped before the cast, since converting a double outside the int32_t range is undefined.
    const int32_t value = ms >= 100.0 ? (ms < 2e9 ? int32_t(ms) : 2000000000) : 100;
    PlayScripted(FLIGHT_FILE, at, 0, own, {{FLIGHT_PARAM, value}});
}

bool AvSoundPlayModelEvent(HModel model, uint32_t event, const float point[3], bool own)
{
    ASSERT_MSG(event < arrsize(s_eventKeys), "event < arrsize(s_eventKeys)");
    const char16_t* file;
    if (!model || !AvSoundPickModelFile(model, s_eventKeys[event], &file))
        return false;
    // The engine's answer is not looked at: true means that the model had a file for the event.
    PlayForget(file, point, 0, own);
    return true;
}

void AvSoundPlayFile(const char16_t* fileName, const float point[3], bool own)
{
    PlayForget(fileName, point, 0, own);
}

void AvSoundPlayEffect(uint32_t effect, const float point[3], bool own)
{
    ASSERT_MSG(effect < SOUND_EFFECTS, "effect < SOUND_EFFECTS");
    PlayIdForget(EFFECT_FILES[effect], point, 0, own);
}

void AvSoundPlayParams(uint32_t first, uint32_t second, uint32_t third, const float point[3],
                       bool own)
{
    // Reduces the mask to the number of its highest set bit: 0x28 gives 5. An empty mask gives 0,
    // the same as bit 0 alone, and is tested first because countl_zero(0) is 32.
    const int32_t highest = second ? int32_t(31 - std::countl_zero(second)) : 0;
    PlayScripted(PARAMS_FILE, point, 0, own,
                 {{0x590BA63D, int32_t(first)}, {0x590BC47E, int32_t(third)},
                  {0x590BC668, highest}});
}

// Types without a case of their own use set 3, which varies by material. The listed types map to
// sets 8..14, which have one file each.
uint32_t AvSoundSetForWeapon(uint32_t weaponType)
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
        case 13:
            return 10;
        case 8:
            return 14;
        case 11:
            return 11;
        default:
            return 3;
    }
}

uint32_t AvSoundGetHitTotal()
{
    // The total as of the last counted hit; slots are dropped only in CountHit, so reading it
    // later does not age the window.
    return s_sound.window.total;
}
