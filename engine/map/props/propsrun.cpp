// Props at run time: the partition of the placed props, the per-frame lists
// of props near the camera that the visibility grid shows, the loading of
// their models on first display, and the gadget changes by prop (colour,
// texture callback, sequence, textures, developer display modes).
#include "engine/map/props/props.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grtexture.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapvis.h"
#include "engine/services/postproc/postproc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

float s_propsDistanceScale = 1.0f;

const unsigned PROPS_POST_TARGET = 3;
const unsigned PROPS_SLOT_TEXTURE = 3;
const unsigned PROPS_SLOT_CUBE_MAP = 4;
const unsigned PROPS_SLOT_POST_TARGET = 5;
const unsigned PROPS_SORT_GROUP = 3;

bool PropsIsGlobal(const IProps::Prop* prop)
{
    return (prop->flags & PROP_FLAG_GLOBAL) != 0;
}

// The texture a colour or a callback works on: blit 2 when the model has
// one, else blit 1, reset to the model file's texels. Null when neither.
HGrTexture PropsResetTexture(HModel model, bool* isBlit2)
{
    // On success the caller owns the texture handle and must close it. Clearing first keeps
    // successive changes from piling up on one another.
    HGrTexture texture = nullptr;
    ModelGetTexture(model, 2, &texture, nullptr);
    *isBlit2 = texture != nullptr;
    if (!texture)
        ModelGetTexture(model, 1, &texture, nullptr);
    if (texture)
        ModelClearTexture(model, *isBlit2 ? 2 : 1);
    return texture;
}

void PropApplyColour(CProps* props, IProps::Prop* prop)
{
    ASSERT_MSG(prop->model, "prop->model");
    bool isBlit2 = false;
    HGrTexture texture = PropsResetTexture(prop->model, &isBlit2);
    if (!texture)
        return;
    if (prop->colourIndex) {
        const float* c = props->colours[prop->colourIndex].params;
        GrTextureAdjust(texture, c[0], c[1], c[2], c[3], c[4]);
    }
    HandleClose(texture);
}

void PropApplyTextureCallback(CProps* props, IProps::Prop* prop)
{
    ASSERT_MSG(prop->model, "prop->model");
    bool isBlit2 = false;
    HGrTexture texture = PropsResetTexture(prop->model, &isBlit2);
    if (!texture)
        return;
    if (prop->callbackIndex) {
        const IProps::PropCallback& entry = props->callbacks[prop->callbackIndex];
        entry.callback(texture, entry.key, isBlit2);
    }
    HandleClose(texture);
}

// Display value 2 is withheld from props without collision, 1 from those without sight, and 3 from
// either: a prop with only PROP_FLAG_NO_SIGHT gets 2 in mode 0 but 0 in modes 1 and 2. Mode 5
// alone changes the texture mode, so leaving it must undo that; the display mode is simply
// overwritten.
void PropSetVisMode(HModel model, uint32_t flags, unsigned mode, unsigned previous)
{
    if (previous == 5)
        ModelSetTextureMode(model, 0);
    unsigned display = 0;
    switch (mode) {
    case 0:
        display = (flags & PROP_FLAG_NO_COLLISION) ? 0 : 2;
        break;
    case 1:
        display = (flags & PROP_FLAG_NO_SIGHT) ? 0 : 1;
        break;
    case 2:
        display = (flags & (PROP_FLAG_NO_COLLISION | PROP_FLAG_NO_SIGHT)) ? 0 : 3;
        break;
    case 3:
        display = 9;
        break;
    case 4:
        display = 10;
        break;
    case 5:
        ModelSetTextureMode(model, 2);
        display = 0;
        break;
    case 6:
        display = 0;
        break;
    default:
        FATAL("No valid case for switch variable 'props->visMode'");
    }
    ModelSetDisplayMode(model, display);
}

// The prop of an index from a caller; null (logged) when out of range.
IProps::Prop* PropsAt(CProps* props, unsigned propIndex, const char* what)
{
    ASSERT_MSG(props, "props");
    if (propIndex >= props->propArray.size()) {
        LOG_AT(2, "Props: %s names prop %u of %u", what, propIndex,
               unsigned(props->propArray.size()));
        return nullptr;
    }
    return props->propArray[propIndex].get();
}

} // namespace

void PropsSetDistanceScale(float multiplier)
{
    s_propsDistanceScale = multiplier > 0 ? multiplier : 1.0f;
}

CProps* PropsCreate(const float mapRect[4])
{
    CProps* props = new CProps;
    if (mapRect)
        std::memcpy(props->mapRect, mapRect, sizeof(props->mapRect));
    props->viewDistance =
        std::min(PROPS_VIEW_DISTANCE * s_propsDistanceScale, PROPS_VIEW_DISTANCE_MAX);
    PartitionInit(&props->partition);
    // Measures where the partition record sits inside a Prop, since the partition is handed whole
    // props and must find the record in them. The offset has to be set before the first prop is
    // filed.
    IProps::Prop probe;
    PartitionSetRecordOffset(&props->partition,
                             size_t(reinterpret_cast<uint8_t*>(&probe.partitionRecord) -
                                    reinterpret_cast<uint8_t*>(&probe)));
    PartitionCreate(&props->partition, props->mapRect, PROPS_CHUNK_TILES);
    props->queryRange = MathCeilToUnsigned(props->viewDistance / PROPS_CHUNK_UNITS);
    props->fadeEnabled = true;
    props->visMode = 6;
    props->renderStamp = 1;
    props->postTarget = PostProcGetTarget(PROPS_POST_TARGET);
    // Entry 0 of each table is a placeholder meaning none, which is why the searches start at 1
    // and an index of 0 in a prop applies nothing.
    props->colours.push_back(IProps::PropColour{});
    props->callbacks.push_back(IProps::PropCallback{0, nullptr});
    return props;
}

void PropsDestroy(CProps* props)
{
    ASSERT_MSG(props, "props");
    for (auto& prop : props->propArray) {
        if (prop && prop->model) {
            HandleClose(prop->model);
            prop->model = nullptr;
        }
    }
    // The partition links to the props, so it is reset while they still exist.
    PartitionReset(&props->partition);
    delete props;
}

// Gives a prop its starting state and files it for PropsUpdate to find. The raw pointer is kept,
// so the prop must stay at its address while placed. A global prop goes in a list instead of the
// partition.
void PropsPlace(CProps* props, IProps::Prop* prop)
{
    ASSERT_MSG(prop->modelName < props->m_modelData.size(), "prop->modelData");
    const IProps::PropModelData& data = props->m_modelData[prop->modelName];
    prop->opacity = 1.0f;
    prop->fadeTimer = PROPS_FADE_DELAY;
    prop->colourIndex = 0;
    prop->callbackIndex = 0;
    float radius = prop->radius;
    // The prop's own radius wins, then the model's scaled one, then the default. With no radius of
    // its own, a model radius of 40 and a scale of 1.5 give 60; a model whose bounds are still 0
    // gets the default.
    if (radius == 0)
        radius = data.radius * prop->scale;
    if (radius == 0)
        radius = PROPS_DEFAULT_RADIUS;
    if (PropsIsGlobal(prop))
        props->globals.push_back(prop);
    else
        PartitionUpdateCircle(&props->partition, prop, prop->position[0], prop->position[1],
                              radius);
}

void PropsEnableFade(CProps* props, bool enable)
{
    ASSERT_MSG(props, "props");
    props->fadeEnabled = enable;
}

// Rebuilds both lists for one camera position. It must run before PropsRender, which draws just
// these lists and uses the eye and view stored here for the occlusion test.
void PropsUpdate(CProps* props, const float eye[3], const float target[3], float viewRange)
{
    ASSERT_MSG(props, "props");
    float length2 = 0;
    for (unsigned i = 0; i < 3; ++i) {
        props->eye[i] = eye[i];
        props->view[i] = target[i] - eye[i];
        length2 += props->view[i] * props->view[i];
    }
    props->viewLength = std::sqrt(length2);
    // An eye on its target has no view direction: the fade test then
    // reports it and leaves the props alone.
    for (unsigned i = 0; i < 3; ++i)
        props->unitView[i] = props->viewLength > 0 ? props->view[i] / props->viewLength : 0;
    const float reach = std::min(props->viewDistance, viewRange);
    props->queryRange = reach > 0 ? MathCeilToUnsigned(reach / PROPS_CHUNK_UNITS) : 0;

    props->mainList.clear();
    props->reflectList.clear();
    // A prop can be tagged in several chunks. Comparing its stamp with this new value adds it once
    // per list, with no marks to clear from the last update.
    ++props->listStamp;

    // Order matters: the first map answers to value 1 in a chunk's mark and the main list, the
    // second to value 2 and the reflection list.
    PartitionVisMap maps[2];
    const unsigned types[2] = {MAP_VIS_NORMAL, MAP_VIS_REFLECT};
    for (unsigned k = 0; k < 2; ++k) {
        maps[k].bits = MapVisGetLevel(types[k], PROPS_VIS_LEVEL, &maps[k].end);
        maps[k].rowWords = MapVisLevelRowWords(PROPS_VIS_LEVEL);
        maps[k].cells = MAP_CX >> PROPS_VIS_LEVEL;
    }
    int origin[2] = {0, 0};
    MapVisGetWindowOrigin(&origin[0], &origin[1]);
    PartitionQueryVisible(&props->partition, eye, maps, origin, props->queryRange,
                          PROPS_VIS_LEVEL, &props->chunkMarks);
    const IPartition& partition = props->partition;
    for (unsigned c = 0; c < partition.m_result.Count(); ++c) {
        const uint8_t mark = props->chunkMarks[c];
        for (const IPartition::Tag* tag = partition.m_result[c]->tags; tag; tag = tag->chunkNext) {
            auto* prop = static_cast<IProps::Prop*>(tag->object);
            if ((mark & 1) && prop->mainStamp != props->listStamp) {
                prop->mainStamp = props->listStamp;
                props->mainList.push_back(prop);
            }
            if ((mark & 2) && prop->reflectStamp != props->listStamp) {
                prop->reflectStamp = props->listStamp;
                props->reflectList.push_back(prop);
            }
        }
    }
    // Globals are not filed in the partition, so they need no stamp and are listed regardless of
    // distance and visibility.
    for (IProps::Prop* prop : props->globals) {
        props->mainList.push_back(prop);
        props->reflectList.push_back(prop);
    }
}

// Loads a prop's model on its first draw, then applies what was set on the prop before: sequence,
// callback or colour, display mode. Later calls return at once, so both render passes can call it
// for each prop.
void PropLoadModel(CProps* props, IProps::Prop* prop)
{
    ASSERT_MSG(prop->modelName < props->m_modelData.size(), "prop->modelData");
    if (prop->model)
        return;
    IProps::PropModelData& data = props->m_modelData[prop->modelName];
    // Each filled entry is a handle owned here, created or duplicated, and closed by the loop
    // below once the model has been loaded. Duplicating keeps that loop from closing
    // props->postTarget itself.
    HGrTexture overrides[MODEL_NUM_TEX_BLITIDS] = {};
    if (!prop->texture.empty())
        overrides[PROPS_SLOT_TEXTURE] = GrTextureCreateFromFile(prop->texture.c_str(), 0);
    if (prop->flags & PROP_FLAG_CUBE_MAP) {
        if (HGrTextureCube cube = MapGetCubeMap(prop->position))
            overrides[PROPS_SLOT_CUBE_MAP] =
                reinterpret_cast<HGrTexture>(HandleDuplicate(cube));
    }
    if ((prop->flags & PROP_FLAG_POST_TARGET) && props->postTarget)
        overrides[PROPS_SLOT_POST_TARGET] = HandleDuplicate(props->postTarget);

    const uint32_t modelFlags = (prop->flags & PROP_FLAG_MODEL_FLAG) ? 0x40 : 0;
    prop->model = ModelLoad(props->m_modelNames[prop->modelName].c_str(), prop->position,
                            modelFlags, overrides);
    ModelPlaySequence(prop->model, prop->sequence[0], prop->sequence[1]);
    // Both begin by resetting the same texture, so applying one after the other would wipe the
    // first; the callback takes precedence.
    if (prop->callbackIndex)
        PropApplyTextureCallback(props, prop);
    else if (prop->colourIndex)
        PropApplyColour(props, prop);
    if (prop->flags & (PROP_FLAG_GLOBAL | PROP_FLAG_HAS_ID))
        ModelSetDistanceLimit(prop->model, std::numeric_limits<float>::infinity());
    // A previous mode of 6 means that a fresh model has no texture mode to undo.
    PropSetVisMode(prop->model, prop->flags, props->visMode, 6);
    for (HGrTexture& texture : overrides) {
        if (texture)
            HandleClose(texture);
    }

    // Bounds are shared by all props of one model name and read once. If the model is not loaded
    // yet, the flag stays clear and another prop's first load can read them.
    if (!(data.flags & PROP_MODEL_BOUNDS_READ) && ModelIsLoaded(prop->model)) {
        ModelGetBoundingCylinder(prop->model, 0, &data.radius, &data.top, &data.bottom);
        data.flags |= PROP_MODEL_BOUNDS_READ;
        if (ModelGetFileValue(prop->model) & 0x40)
            data.flags |= PROP_MODEL_NO_FADE;
    }
    ModelSetPositionUp(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1.0f)
        ModelSetScale(prop->model, prop->scale);
    // PropsPlace may have filed the prop by the default radius, so it is filed again with the real
    // one. This can happen in the middle of a render pass, whose loops walk the lists and not the
    // partition.
    if (!PropsIsGlobal(prop) && data.radius > 0)
        PartitionUpdateCircle(&props->partition, prop, prop->position[0], prop->position[1],
                              data.radius * prop->scale);
    ModelSetSort(prop->model, PROPS_SORT_GROUP);
}

// Acts on a loaded model only and is not remembered for a later load, unlike a sequence or colour.
void PropsClearTexture(CProps* props, unsigned propIndex, uint32_t blitId)
{
    IProps::Prop* prop = PropsAt(props, propIndex, "PropsClearTexture");
    if (prop && prop->model && blitId < MODEL_NUM_TEX_BLITIDS)
        ModelClearTexture(prop->model, blitId);
}

void PropsPlaySequence(CProps* props, unsigned propIndex, uint32_t a, uint32_t b)
{
    IProps::Prop* prop = PropsAt(props, propIndex, "PropsPlaySequence");
    if (!prop)
        return;
    // Stored even without a model, so that PropLoadModel can play it later.
    prop->sequence[0] = a;
    prop->sequence[1] = b;
    if (prop->model)
        ModelPlaySequence(prop->model, a, b);
}

// Colours are shared: equal values reuse one table entry, and the prop stores its 16-bit index.
// Entries are not removed here, so stored indices stay valid.
void PropsSetColour(CProps* props, unsigned propIndex, const float colour[5])
{
    IProps::Prop* prop = PropsAt(props, propIndex, "PropsSetColour");
    if (!prop)
        return;
    uint32_t hash = 0;
    for (unsigned i = 0; i < 5; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &colour[i], 4);
        // The xor ignores order: (1, 2, 0, 0, 0) and (2, 1, 0, 0, 0) hash alike, so a match still
        // needs the full comparison below.
        hash ^= bits;
    }
    size_t index = 1;
    for (; index < props->colours.size(); ++index) {
        const IProps::PropColour& entry = props->colours[index];
        if (entry.hash == hash && std::equal(colour, colour + 5, entry.params))
            break;
    }
    if (index == props->colours.size()) {
        // 65535 is the last index that fits in colourIndex. When the table is full the prop keeps
        // its old colour.
        if (index > 0xFFFF) {
            LOG_AT(2, "Props: colour table full");
            return;
        }
        IProps::PropColour entry;
        entry.hash = hash;
        std::copy(colour, colour + 5, entry.params);
        props->colours.push_back(entry);
    }
    if (prop->colourIndex == index)
        return;
    prop->colourIndex = uint16_t(index);
    if (prop->model)
        PropApplyColour(props, prop);
}

void PropsSetTextureCallback(CProps* props, unsigned propIndex, uint32_t key,
                             PropTextureCallback callback)
{
    IProps::Prop* prop = PropsAt(props, propIndex, "PropsSetTextureCallback");
    if (!prop)
        return;
    size_t index = 0;
    if (key && callback) {
        for (index = 1; index < props->callbacks.size(); ++index) {
            // The key alone identifies an entry: a known key keeps the callback first stored with
            // it, even if a different one is passed.
            if (props->callbacks[index].key == key)
                break;
        }
        if (index == props->callbacks.size()) {
            if (index > 0xFFFF) {
                LOG_AT(2, "Props: callback table full");
                return;
            }
            props->callbacks.push_back(IProps::PropCallback{key, callback});
        }
    }
    // Applied even when the index is unchanged, so setting the same key again runs the callback
    // again; PropsSetColour skips such a repeat.
    prop->callbackIndex = uint16_t(index);
    if (prop->model)
        PropApplyTextureCallback(props, prop);
}

// The old mode is handed on so that models leaving mode 5 get their texture mode reset. Models not
// loaded yet pick up the new mode in PropLoadModel.
void PropsCycleVisMode(CProps* props)
{
    ASSERT_MSG(props, "props");
    const unsigned previous = props->visMode;
    if (previous >= PROPS_VIS_MODES)
        FATAL("No valid case for switch variable 'props->visMode'");
    props->visMode = (previous + 1) % PROPS_VIS_MODES;
    for (const auto& prop : props->propArray) {
        if (prop && prop->model)
            PropSetVisMode(prop->model, prop->flags, props->visMode, previous);
    }
}
