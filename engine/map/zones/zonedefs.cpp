// Zone definitions (layers of detail models shared by many zones), the
// records of the models they place and the ground-cover model list.
#include "engine/map/zones/zonesint.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/map/services/mstag.h"

#include <algorithm>
#include <cmath>

namespace {

// Both limits clamp the draw distance in ZoneModelApplyBounds. With a factor of about 6.79, a
// larger extent under about 442 units ends at the minimum and one above about 2357 at the maximum.
const float ZONE_DRAW_DISTANCE_MIN = 3000.0f;
const float ZONE_DRAW_DISTANCE_MAX = 16000.0f;
// 5.2083335 / tan(37.5 degrees): about 6.79 times the model's larger extent.
const float ZONE_DRAW_FACTOR = 5.2083335f / 0.767327f;
// Width of the fade band before a layer's far distance, indexed by fadeClass. Classes above 2 take
// entry 1.
const float ZONE_FADE_BANDS[3] = {500.0f, 1000.0f, 2000.0f};

} // namespace

// Folds ASCII capitals and leaves other characters alone, so two names that differ in the case of
// an accented letter stay distinct. The name maps here are keyed by this result; a lookup with the
// raw name would miss.
std::u16string ZoneNameKey(const std::u16string& name)
{
    std::u16string key = name;
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
    return key;
}

// Distances rise with the level for a given scale. Level 0 doubles its factor from scale 2 on:
// scale 1 gives 1920, scale 2 gives 7680, still below level 1's 8832.
uint32_t ZoneLevelDistance(unsigned level, unsigned scale)
{
    switch (level) {
        case 0:
            return scale >= 2 ? 3840u * scale : 1920u * scale;
        case 1:
            return 4416u * scale;
        case 2:
            return 7296u * scale;
        case 3:
            return 12288u * scale;
        default:
            return 15360u * scale;
    }
}

// The layer arrays hold n entries. The model arrays hold the sum of modelCount, laid end to end in
// layer order. An id of 0 asks for a free one; any other id must name an empty slot.
ZoneDef* ZoneDefCreate(CZones* zones, uint32_t id, const char16_t* name, unsigned n,
                       const uint32_t* fadeClass, const float* radius, const float* clearance,
                       const float* density, const float* scale, const uint8_t* pattern,
                       const uint32_t* modelCount, const float* probability,
                       const uint32_t* modelFlags, const std::u16string* names)
{
    unsigned m = 0;
    for (unsigned i = 0; i < n; ++i)
        m += modelCount[i];
    // A definition without models is logged but still created, with layers that place nothing.
    if (!m) {
        if (name && *name) {
            std::string narrow;
            for (const char16_t* p = name; *p; ++p)
                narrow.push_back(*p < 128 ? char(*p) : '?');
            LogMsg(1, "Zones: Zone definition %s has zero models", narrow.c_str());
        } else {
            LogMsg(1, "Zones: Zone id #%u has zero models", id);
        }
    }
    if (!id) {
        if (!zones->m_freeIds.empty()) {
            id = zones->m_freeIds.back();
            zones->m_freeIds.pop_back();
        } else {
            // Slot 0 stays null and counts towards the size, so an appended id is not 0, the value
            // that means "choose one".
            id = uint32_t(zones->m_defArray.size());
        }
    }
    if (id >= zones->m_defArray.size())
        zones->m_defArray.resize(size_t(id) + 1, nullptr);
    ASSERT_MSG(!zones->m_defArray[id], "!m_defArray[id]");

    auto* def = new ZoneDef;
    if (name)
        def->name = name;
    def->id = id;
    // The layers keep raw pointers into these five vectors, so they must have their final size
    // before the layer loop and must not be resized later.
    def->probability.assign(probability, probability + m);
    def->flags.assign(modelFlags, modelFlags + m);
    def->names.assign(names, names + m);
    // Until a record is filled in, its null makes ZoneMapMayBlock answer false, and a fade
    // distance of 0 leaves the layer's own fade start in force.
    def->records.assign(m, nullptr);
    def->fadeDistances.assign(m, 0.0f);
    def->layers.resize(n);
    unsigned first = 0;
    for (unsigned i = 0; i < n; ++i) {
        ZoneLayer& curr = def->layers[i];
        curr.fadeClass = fadeClass[i];
        curr.radius = radius[i];
        curr.clearance = clearance[i];
        curr.density = density[i];
        curr.scale = scale[i];
        curr.pattern = pattern[i];
        curr.modelCount = modelCount[i];
        // Takes the finest level whose limit of 9.6 * 2^level exceeds the radius, or the coarsest
        // if none does. A radius of 20 fails 9.6 and 19.2 and passes 38.4, giving level 2.
        curr.level = ZONE_LEVEL_COUNT - 1;
        for (unsigned level = 0; level + 1 < ZONE_LEVEL_COUNT; ++level)
            if (curr.radius < 9.6f * float(1u << level)) {
                curr.level = level;
                break;
            }
        uint32_t distance = ZoneLevelDistance(curr.level, zones->m_distanceScale);
        uint32_t band = uint32_t(ZONE_FADE_BANDS[curr.fadeClass <= 2 ? curr.fadeClass : 1]);
        // The comparison keeps the unsigned subtraction from wrapping when the band is wider than
        // the distance.
        uint32_t start = distance > band ? distance - band : 0;
        // Fading starts no earlier than half the distance. Level 2 at scale 1 with class 2 gives
        // 7296 - 2000 = 5296; level 0 gives 0 from the subtraction and so starts at 1920 / 2 =
        // 960.
        curr.fadeStart = float(std::max(start, distance / 2));
        ASSERT_MSG(curr.scale >= 0 && curr.scale <= 0.5f,
                   "curr->scale >= 0 && curr->scale <= 0.5f");
        // With layers of 3 and 2 models, the second layer starts at entry 3, so its modelIndex 0
        // is entry 3 of the definition.
        curr.probability = def->probability.data() + first;
        curr.flags = def->flags.data() + first;
        curr.names = def->names.data() + first;
        curr.records = def->records.data() + first;
        curr.fadeDistances = def->fadeDistances.data() + first;
        curr.resolved = false;
        first += curr.modelCount;
    }
    zones->m_defArray[id] = def;
    if (!def->name.empty())
        zones->m_defNames[ZoneNameKey(def->name)] = def;
    ++zones->m_defChanges;
    return def;
}

void ZoneDefAddRef(ZoneDef* def)
{
    ++def->refCount;
}

// Reaching zero does not delete the definition. It stays valid until the next ZoneDefsPurge, and a
// new reference before then keeps it.
void ZoneDefRelease(ZoneDef* def)
{
    ASSERT_MSG(def->refCount, "def->refCount");
    --def->refCount;
}

// Deletes unreferenced definitions and offers their ids for reuse, last freed first. Layers die
// with their definition, so whoever keeps a layer pointer must hold a reference.
void ZoneDefsPurge(CZones* zones)
{
    ASSERT_MSG(zones->m_defArray.size(), "m_defArray.Count()");
    for (size_t id = 1; id < zones->m_defArray.size(); ++id) {
        ZoneDef* def = zones->m_defArray[id];
        if (!def || def->refCount)
            continue;
        if (!def->name.empty())
            zones->m_defNames.erase(ZoneNameKey(def->name));
        delete def;
        zones->m_defArray[id] = nullptr;
        zones->m_freeIds.push_back(uint32_t(id));
        ++zones->m_defChanges;
    }
}

// References must be released before this call: the purge keeps referenced definitions, and the
// assertion expects every slot to be null.
void ZoneDefsDestroy(CZones* zones)
{
    ZoneDefsPurge(zones);
    for (ZoneDef* def : zones->m_defArray)
        ASSERT_MSG(!def, "!*ptr");
    zones->m_defArray.assign(1, nullptr);
    zones->m_defNames.clear();
    zones->m_freeIds.clear();
}

// Gathers model names from level-0 layers in order of first appearance, keeping the first
// spelling. Names are appended, and those already in the caller's vector are not checked for
// duplicates.
void ZoneDefsCollectGroundCover(CZones* zones, bool referencedOnly,
                                std::vector<std::u16string>* names)
{
    std::vector<std::u16string> keys;
    for (ZoneDef* def : zones->m_defArray) {
        if (!def || (referencedOnly && !def->refCount))
            continue;
        for (const ZoneLayer& layer : def->layers) {
            if (layer.level)
                continue;
            for (unsigned i = 0; i < layer.modelCount; ++i) {
                std::u16string key = ZoneNameKey(layer.names[i]);
                if (std::find(keys.begin(), keys.end(), key) != keys.end())
                    continue;
                keys.push_back(key);
                names->push_back(layer.names[i]);
            }
        }
    }
}

// Odd codes double the width first, so the width equals the height or is twice it: code 0 is 8x8,
// 1 is 16x8, 2 is 16x16 and 3 is 32x16.
void ZoneSizeFromCode(unsigned code, uint32_t* width, uint32_t* height)
{
    *width = 8u << ((code + 1) / 2);
    *height = 8u << (code / 2);
}

// Replaces the whole list, which frees the old entries and ends pointers obtained from
// ZoneListModelFind. Ordinals start at 1 and skip repeats: "Fern", "fern", "Moss" give Fern 1 and
// Moss 2, and the repeat's size code is ignored.
void ZoneModelsSetList(CZones* zones, unsigned count, const std::u16string* names,
                       const uint8_t* sizeCodes)
{
    zones->m_listModels.clear();
    uint32_t ordinal = 0;
    for (unsigned i = 0; i < count; ++i) {
        std::u16string key = ZoneNameKey(names[i]);
        if (zones->m_listModels.count(key))
            continue;
        auto entry = std::make_unique<ZoneListModel>();
        entry->name = names[i];
        entry->ordinal = ++ordinal;
        ZoneSizeFromCode(sizeCodes[i], &entry->width, &entry->height);
        zones->m_listModels.emplace(std::move(key), std::move(entry));
    }
}

// Fills each size pair even after a miss, with 0x0 for an unknown name. The result is true when no
// name was missing, so also for a count of 0.
bool ZoneModelsGetSizes(CZones* zones, unsigned count, const std::u16string* names,
                        uint32_t (*sizes)[2])
{
    bool all = true;
    for (unsigned i = 0; i < count; ++i) {
        ZoneListModel* def = ZoneListModelFind(zones, names[i]);
        sizes[i][0] = def ? def->width : 0;
        sizes[i][1] = def ? def->height : 0;
        all = all && def;
    }
    return all;
}

ZoneListModel* ZoneListModelFind(CZones* zones, const std::u16string& name)
{
    auto it = zones->m_listModels.find(ZoneNameKey(name));
    return it == zones->m_listModels.end() ? nullptr : it->second.get();
}

ZoneModel* ZoneModelGet(CZones* zones, const std::u16string& name)
{
    std::u16string key = ZoneNameKey(name);
    auto it = zones->m_models.find(key);
    if (it != zones->m_models.end())
        return it->second.get();
    auto record = std::make_unique<ZoneModel>();
    record->name = name;
    ZoneModel* model = record.get();
    // The record is stored before the file is opened, so a model that fails to open is remembered
    // with its default values and not tried again.
    zones->m_models.emplace(std::move(key), std::move(record));

    unsigned error = 0;
    HFile file = MdlOpenCollisionData(name.c_str(), &error);
    if (!file)
        return model;
    uint32_t typeField = 0;
    TArray<uint8_t> bounds;
    ModelReadCollisionData(file, &typeField, nullptr, nullptr, &bounds);
    HandleClose(file);
    // Entries take 16 bytes; the division drops an incomplete one at the end.
    ZoneModelApplyBounds(model, typeField, bounds.Ptr(), bounds.Count() / 16);
    return model;
}

void ZoneModelApplyBounds(ZoneModel* model, uint32_t typeField, const uint8_t* bounds,
                          unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* entry = bounds + 16 * i;
        const uint32_t kind = MsGetU32(entry);
        const float a = MsGetF32(entry + 4), b = MsGetF32(entry + 8);
        // A NaN would pass through std::clamp unchanged and reach the draw distance.
        if (!std::isfinite(a) || !std::isfinite(b))
            continue;
        if (kind == 0) {
            // Kind 0 supplies the height only while it is still 0, whereas kind 1 overwrites it,
            // so a non-zero kind 1 height wins in either order.
            if (model->height == 0)
                model->height = b;
            // For a = 400 and b = 500 the larger extent is 800, giving about 5430. For a = 100 and
            // b = 300 the product is about 2036 and is raised to 3000.
            model->drawDistance = std::clamp(std::max(b, 2 * a) * ZONE_DRAW_FACTOR,
                                             ZONE_DRAW_DISTANCE_MIN, ZONE_DRAW_DISTANCE_MAX);
        } else if (kind == 1) {
            model->collisionRadius = std::max(a, 0.0f); // a negative radius blocks nothing
            model->height = b;
        }
    }
    model->noFade = (typeField & 0x40) != 0;
}
