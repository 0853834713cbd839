/*
 * Reads a map's sound payload into emitters and default sounds, then works out each frame which
 * sounds play and how loud. MapSoundImport fills the name list and the emitters. MapSoundUpdate
 * advances both channels' generations, posts weighted requests through Add, and lets Commit turn
 * them into playing handles. A voice whose generation lags behind its channel's was not asked for
 * this frame and is stopped. The functions at the end tie the object's life to the map.
 */
#include "engine/map/sound/mapsound.h"

#include "base/rtl/rtlstr.h"
#include "engine/map/mapkind.h"

#include <algorithm>

namespace {

const unsigned EMITTER_BYTES = 24;

// The object's index of a name of the dependency list, adding it once.
int Intern(CMapSound* sound, const std::u16string& name)
{
    for (size_t i = 0; i < sound->names.size(); ++i)
        if (StrCmpI(sound->names[i].c_str(), name.c_str()) == 0)
            return int(i);
    // The list only grows, so indexes already handed out to emitters and defaults stay valid.
    sound->names.push_back(name);
    return int(sound->names.size() - 1);
}

// Resolves a stored name index: -1 for none; false when it is past the list.
bool ResolveName(CMapSound* sound, const std::vector<std::u16string>& list, uint16_t index,
                 int* out)
{
    if (index == MAP_SOUND_NONE) {
        *out = -1;
        return true;
    }
    // Stored indexes are not kept, since the object's list is filled in order of use. With the
    // list A, B, A, resolving 1, 0 and 2 in turn gives 0, 1 and 1.
    if (index >= list.size())
        return false;
    *out = Intern(sound, list[index]);
    return true;
}

// Expects signature and version, chunk 0 with the two default names, chunk 1 with a count and its
// emitter records, then the end tag. A false return can leave the sound half filled, so the caller
// has to discard it.
bool ReadPayload(CMapSound* sound, const uint8_t* p, const uint8_t* end,
                 const std::vector<std::u16string>& list)
{
    if (end - p < 8 || MsGetU32(p) != MAP_SOUND_SIGNATURE || MsGetU32(p + 4) != MAP_SOUND_VERSION)
        return false;
    p += 8;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &p, end, 0, nullptr) || end - p < 4)
        return false;
    if (!ResolveName(sound, list, MsGetU16(p), &sound->defaultMix) ||
        !ResolveName(sound, list, MsGetU16(p + 2), &sound->defaultSolo))
        return false;
    p += 4;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &p, end, 1, nullptr) || end - p < 2)
        return false;
    unsigned count = MsGetU16(p);
    p += 2;
    sound->emitters.Reserve(sound->emitters.Count() + count);
    for (unsigned i = 0; i < count; ++i, p += EMITTER_BYTES) {
        if (end - p < EMITTER_BYTES)
            return false;
        uint32_t inner = MsGetU32(p + 12), outer = MsGetU32(p + 16), middle = MsGetU32(p + 20);
        // Only records with 0 < inner <= middle <= outer are kept. A skipped one does not fail the
        // payload, and its name indexes are not checked; the loop header still steps p past it.
        if (!inner || inner > middle || middle > outer)
            continue;
        MapSoundEmitter emitter;
        if (!ResolveName(sound, list, MsGetU16(p), &emitter.mix) ||
            !ResolveName(sound, list, MsGetU16(p + 2), &emitter.solo))
            return false;
        emitter.x = MsGetF32(p + 4);
        emitter.y = MsGetF32(p + 8);
        // Radii are kept squared so that the update can compare squared distances without a root.
        // They become floats before the multiplication because a radius such as 70000 squared
        // would wrap in 32 bits.
        emitter.inner2 = float(inner) * float(inner);
        emitter.middle2 = float(middle) * float(middle);
        emitter.outer2 = float(outer) * float(outer);
        sound->emitters.Push(emitter);
    }
    return MsChunkReadTag(MAP_STAGE_STRIP, &p, end, MS_TAG_END, nullptr);
}

// Requests one sound for this frame. A voice with the same key is reused, so its handle plays on;
// its first request in a generation replaces the old weight and further ones add to it. A new
// voice has no handle until Commit.
void Add(MapSoundChannel* channel, int key, int name, float weight)
{
    if (!channel->enabled)
        return;
    for (MapSoundVoice& voice : channel->voices) {
        if (voice.key != key)
            continue;
        if (voice.generation == channel->generation) {
            voice.weight += weight;
        } else {
            voice.generation = channel->generation;
            voice.weight = weight;
        }
        return;
    }
    channel->voices.push_back({false, channel->generation, key, name, nullptr, weight, 0});
}

void StopVoice(MapSoundVoice* voice, uint32_t fadeMs)
{
    if (!voice->handle)
        return;
    // The stop needs the handle, so it comes before the close. Clearing the pointer makes a second
    // call do nothing.
    SndStop(voice->handle, fadeMs);
    HandleClose(voice->handle);
    voice->handle = nullptr;
}

void Commit(CMapSound* sound, MapSoundChannel* channel, uint32_t type)
{
    if (!channel->enabled || channel->voices.empty())
        return;
    const uint32_t current = channel->generation;
    // Puts this frame's voices first, heaviest first, and the stale ones last. The stable sort
    // keeps the earlier order on equal weights, so tied voices do not push each other out from
    // frame to frame.
    std::stable_sort(channel->voices.begin(), channel->voices.end(),
                     [current](const MapSoundVoice& a, const MapSoundVoice& b) {
                         bool aNow = a.generation == current, bNow = b.generation == current;
                         if (aNow != bNow)
                             return aNow;
                         return aNow && a.weight > b.weight;
                     });
    std::vector<MapSoundVoice> kept;
    float total = 0;
    for (MapSoundVoice& voice : channel->voices) {
        if (voice.generation != current || kept.size() == MAP_SOUND_VOICES) {
            StopVoice(&voice, MAP_SOUND_DROP_FADE_MS);
            continue;
        }
        total += voice.weight;
        // A sound that could not start is marked failed, so it is not tried again every frame
        // while its voice is kept.
        if (!voice.handle && !voice.failed) {
            voice.handle = SndPlay(sound->names[size_t(voice.name)].c_str(), type);
            voice.failed = voice.handle == nullptr;
        }
        kept.push_back(voice);
    }
    // Weights are scaled down but not up. Weights 1, 1 and 0.5 become volumes 0.4, 0.4 and 0.2,
    // while a lone 0.4 stays 0.4.
    if (total < 1)
        total = 1;
    for (MapSoundVoice& voice : kept) {
        voice.volume = voice.weight / total;
        if (voice.handle)
            SndSetHandleVolume(voice.handle,
                               std::clamp(voice.volume, SND_MIN_VOLUME, SND_MAX_VOLUME));
    }
    // The dropped voices left behind in `kept` have already had their handles closed, so
    // discarding them leaks nothing.
    channel->voices.swap(kept);
}

void Disable(MapSoundChannel* channel)
{
    channel->enabled = false;
    for (MapSoundVoice& voice : channel->voices)
        StopVoice(&voice, MAP_SOUND_DISABLE_FADE_MS);
    channel->voices.clear();
}

} // namespace

CMapSound* MapSoundCreate()
{
    return new CMapSound;
}

CMapSound* MapSoundImport(unsigned dataBytes, const void* data, const char16_t* names)
{
    if (!data)
        return nullptr;
    std::vector<std::u16string> list;
    if (names) {
        // Each step skips a name and its terminator; the empty name ends the list.
        for (const char16_t* name = names; *name; name += StrLen(name) + 1)
            list.push_back(name);
    }
    CMapSound* sound = MapSoundCreate();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!ReadPayload(sound, p, p + dataBytes, list)) {
        MapSoundDestroy(sound);
        return nullptr;
    }
    return sound;
}

void MapSoundDestroy(CMapSound* sound)
{
    if (!sound)
        return;
    for (MapSoundChannel* channel : {&sound->mix, &sound->solo}) {
        for (MapSoundVoice& voice : channel->voices)
            if (voice.handle)
                HandleClose(voice.handle);
    }
    delete sound;
}

void MapSoundUpdate(CMapSound* sound, const float point[3])
{
    // This makes every voice stale at once; those that Add does not renew below are stopped in
    // Commit.
    ++sound->mix.generation;
    ++sound->solo.generation;
    float sum = 0;
    int best = -1;
    unsigned bestClass = 0;
    float bestD2 = 0;
    for (unsigned i = 0; i < sound->emitters.Count(); ++i) {
        const MapSoundEmitter& e = sound->emitters[i];
        float dx = point[0] - e.x, dy = point[1] - e.y;
        float d2 = dx * dx + dy * dy;
        if (d2 > e.outer2)
            continue;
        // The weight falls linearly in squared distance, from 1 at inner to 0 at outer. With inner
        // 10 and outer 20, a distance of 15 gives (400 - 225) / (400 - 100), about 0.58. If the
        // two radii are equal, the first branch takes every point, so the divisor is not 0.
        float w = d2 <= e.inner2 ? 1.0f : (e.outer2 - d2) / (e.outer2 - e.inner2);
        if (e.mix >= 0) {
            Add(&sound->mix, int(i), e.mix, w);
            sum += w;
        }
        if (e.solo >= 0) {
            unsigned cls = d2 <= e.inner2 ? 1 : d2 <= e.middle2 ? 2 : 3;
            // The ring counts before the distance: being inside one emitter's inner radius beats
            // being closer to another but only within its middle radius. In the same ring the
            // nearer wins, and at equal distance the later one.
            if (best < 0 || cls < bestClass || (cls == bestClass && d2 <= bestD2)) {
                best = int(i);
                bestClass = cls;
                bestD2 = d2;
            }
        }
    }
    if (sum < 1 && sound->defaultMix >= 0)
        Add(&sound->mix, -1, sound->defaultMix, 1 - sum);

    if (best >= 0) {
        const MapSoundEmitter& e = sound->emitters[unsigned(best)];
        if (bestClass == 1) {
            Add(&sound->solo, best, e.solo, 1);
        } else if (bestClass == 2) {
            // inner == middle leaves no class 2, so the span is never 0 here.
            Add(&sound->solo, best, e.solo, (e.middle2 - bestD2) / (e.middle2 - e.inner2));
        } else if (sound->defaultSolo >= 0) {
            // Past the middle radius the emitter's own sound is silent and the default rises from
            // 0 to 1 at the outer radius. With middle 20 and outer 30, a distance of 25 gives (625
            // - 400) / (900 - 400) = 0.45.
            Add(&sound->solo, -1, sound->defaultSolo,
                (bestD2 - e.middle2) / (e.outer2 - e.middle2));
        }
    } else if (sound->defaultSolo >= 0) {
        Add(&sound->solo, -1, sound->defaultSolo, 1);
    }
    Commit(sound, &sound->mix, MAP_SOUND_MIX_TYPE);
    Commit(sound, &sound->solo, MAP_SOUND_SOLO_TYPE);
}

void MapSoundEnable(CMapSound* sound, bool soloOn, bool mixOn)
{
    if (!soloOn && sound->solo.enabled)
        Disable(&sound->solo);
    if (!mixOn && sound->mix.enabled)
        Disable(&sound->mix);
    // Turning a channel on only sets the flag; its voices come back with the next update.
    sound->solo.enabled = soloOn;
    sound->mix.enabled = mixOn;
}

void MapSoundKindCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->sound, "!map->sound");
    map->sound = MapSoundCreate();
}

bool MapSoundKindLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                      const void* data, const char16_t* deps, Progress*, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(!map->sound, "!map->sound");
    map->sound = MapSoundImport(bytes, data, deps);
    // On failure map->sound stays null, and MapSoundKindDestroy asserts that it is set.
    return map->sound != nullptr;
}

void MapSoundKindDestroy(unsigned stage, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(map->sound, "map->sound");
    MapSoundDestroy(map->sound);
    map->sound = nullptr;
}
