// Player and item composites in their least form.
#include "game/composite/compositemodel.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "game/char/chardata.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"

namespace {

const uint32_t COMPOSITEMODEL_LOAD_FLAGS = 0x22;
const unsigned COMPOSITEMODEL_SLOTS = 9;
// Steps of the body height field scale the body by 1/40 each.
const float COMPOSITEMODEL_SCALE_STEP = 1.0f / 40.0f;

struct CompositeItem
{
    uint32_t compositeId;
    uint32_t dye;
    uint32_t flags;
    HModel model; // linked to the character; null when the file has none
};

HComposite s_current = nullptr;

} // namespace

struct CComposite
{
    HModel model = nullptr;
    uint32_t appearance = 0;
    TArray<CompositeItem> items{COMPOSITE_MAX_ITEMS};
    uint32_t components[COMPOSITEMODEL_SLOTS] = {};
    uint32_t colors[COMPOSITEMODEL_SLOTS] = {};
};

namespace {

void CompositemodelDetach(CComposite* c, CompositeItem* item)
{
    if (!item->model)
        return;
    ModelUnlink(c->model, COMPOSITE_ITEM_POINT_KEY, item->model);
    HandleClose(item->model);
    item->model = nullptr;
}

void CompositemodelAttach(CComposite* c, CompositeItem* item)
{
    std::vector<uint32_t> files;
    CompositeEnumFiles(1, &item->compositeId, &files);
    if (files.empty())
        return;
    const float origin[3] = {0, 0, 0};
    HModel model = CompositeLoadModelFile(files[0], origin, COMPOSITEMODEL_LOAD_FLAGS);
    if (!ModelIsLoaded(model)) {
        HandleClose(model);
        return;
    }
    ModelLink(c->model, COMPOSITE_ITEM_POINT_KEY, model, 0);
    item->model = model;
}

} // namespace

HModel CompositeLoadModelFile(uint32_t fileId, const float position[3], uint32_t flags)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return ModelLoad(name, position, flags, nullptr);
}

float CompositeAppearanceScale(uint32_t appearance)
{
    // The body height is a signed 4-bit field: -8 the smallest, 7 the tallest.
    int32_t h = int32_t(CharDataAppearanceGet(CHAR_APPEARANCE_HEIGHT, appearance) & 0xf);
    if (h >= 8)
        h -= 16;
    return 1.0f + COMPOSITEMODEL_SCALE_STEP * float(h);
}

HComposite CompositePlayerCreate(uint32_t type, uint32_t appearance, const float position[3],
                                 HModel* model, float* scale)
{
    (void)type;
    ASSERT(position);
    CComposite* c = MEM_NEW(CComposite);
    c->appearance = appearance;
    c->model =
        CompositeLoadModelFile(COMPOSITE_PLAYER_MODEL_FILE, position, COMPOSITEMODEL_LOAD_FLAGS);
    const float s = CompositeAppearanceScale(appearance);
    ModelSetScale(c->model, s);
    if (model)
        *model = HandleDuplicate(c->model);
    if (scale)
        *scale = s;
    return c;
}

void CompositeClose(HComposite composite)
{
    if (!composite)
        return;
    if (s_current == composite)
        s_current = nullptr;
    CompositeAgentForget(composite);
    for (unsigned i = 0; i < composite->items.Count(); ++i)
        CompositemodelDetach(composite, &composite->items[i]);
    if (composite->model)
        HandleClose(composite->model);
    MEM_DELETE(composite);
}

bool CompositePlayerSetAppearance(HComposite composite, uint32_t appearance, float* scale)
{
    ASSERT(composite);
    // The plain model takes any appearance in place: only its size follows.
    const float s = CompositeAppearanceScale(appearance);
    composite->appearance = appearance;
    ModelSetScale(composite->model, s);
    if (scale)
        *scale = s;
    return true;
}

void CompositeSetCurrent(HComposite composite)
{
    s_current = composite;
}

HComposite CompositeGetCurrent()
{
    return s_current;
}

void CompositeSetItem(HComposite composite, uint32_t compositeId, uint32_t dye, uint32_t flags)
{
    ASSERT(composite);
    for (unsigned i = 0; i < composite->items.Count(); ++i) {
        CompositeItem& item = composite->items[i];
        if (item.compositeId == compositeId) {
            item.dye = dye;
            item.flags = flags;
            return;
        }
    }
    if (composite->items.Count() >= COMPOSITE_MAX_ITEMS) {
        LogMsg(1, "Composite: item %u dropped, %u items already worn", compositeId,
               COMPOSITE_MAX_ITEMS);
        return;
    }
    CompositeItem* item = composite->items.New();
    *item = {compositeId, dye, flags, nullptr};
    CompositemodelAttach(composite, item);
}

void CompositeSetComponent(HComposite composite, unsigned slot, uint32_t item, uint32_t color)
{
    ASSERT(composite);
    ASSERT_MSG(slot < COMPOSITEMODEL_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    composite->components[slot] = item;
    composite->colors[slot] = color;
}

uint32_t CompositeGetComponent(HComposite composite, unsigned slot)
{
    ASSERT(composite);
    ASSERT_MSG(slot < COMPOSITEMODEL_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    return composite->components[slot];
}

void CompositeRefresh(HComposite composite)
{
    ASSERT(composite);
    for (unsigned i = 0; i < composite->items.Count(); ++i) {
        CompositemodelDetach(composite, &composite->items[i]);
        CompositemodelAttach(composite, &composite->items[i]);
    }
}

void CompositeGetItems(HComposite composite, TArray<uint32_t>* ids)
{
    ASSERT(composite && ids);
    for (unsigned i = 0; i < composite->items.Count(); ++i)
        ids->Push(composite->items[i].compositeId);
}

void CompositeProcessPending(float seconds)
{
    (void)seconds;
}

HComposite CompositeMonsterCreate(uint32_t modelFile, uint32_t geometryFile, const float position[3],
                                  HModel* model, float* scale)
{
    ASSERT(position);
    // The least form has no per-piece geometry: the model file stands alone.
    (void)geometryFile;
    CComposite* c = MEM_NEW(CComposite);
    c->model = CompositeLoadModelFile(modelFile, position, COMPOSITEMODEL_LOAD_FLAGS);
    ModelSetSort(c->model, 1);
    if (model)
        *model = HandleDuplicate(c->model);
    if (scale)
        *scale = 1.0f;
    return c;
}

HModel CompositeGetModel(HComposite composite)
{
    ASSERT_MSG(composite, "composite");
    return HandleDuplicate(composite->model);
}
