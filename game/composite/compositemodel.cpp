// The calls every kind of composite takes, and the player composite made
// when the composite data file has no player assets.
#include "game/composite/compositemodel.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "game/char/chardata.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "game/composite/compositeint.h"

namespace {

const uint32_t COMPOSITEMODEL_LOAD_FLAGS = 0x22;
// Steps of the body height field scale the body by 1/40 each.
const float COMPOSITEMODEL_SCALE_STEP = 1.0f / 40.0f;

struct CompositeItem
{
    uint32_t compositeId;
    uint32_t dye;
    uint32_t flags;
    HModel model; // linked to the character; null when the file has none
};

// The stand-in player composite: the plain player model with item
// composites linked at one point, for composite data without player assets.
class CCompositeStandIn : public CIComposite
{
  public:
    ~CCompositeStandIn() override;
    bool IsStandIn() const override { return true; }
    // Items are loaded and linked as soon as they are set, so this kind leaves nothing for the
    // pending list.
    bool Update() override { return true; }

    uint32_t appearance = 0;
    TArray<CompositeItem> items{COMPOSITE_MAX_ITEMS};
};

// Null for any other kind of composite, which is how the calls below choose their path. The handle
// itself must be valid, since CompositeLookup asserts on it. The cast relies on no other class
// answering true to IsStandIn.
CCompositeStandIn* CompositemodelStandIn(HComposite composite)
{
    CIComposite* c = CompositeLookup(composite);
    return c->IsStandIn() ? static_cast<CCompositeStandIn*>(c) : nullptr;
}

// The link is undone while the item's handle is still open. Clearing the pointer makes a second
// call harmless and leaves the item ready for CompositemodelAttach.
void CompositemodelDetach(CCompositeStandIn* c, CompositeItem* item)
{
    if (!item->model)
        return;
    ModelUnlink(c->m_model, COMPOSITE_ITEM_POINT_KEY, item->model);
    HandleClose(item->model);
    item->model = nullptr;
}

// Expects an item without a model, since a handle already held would be overwritten. Where the
// composite has no files, or the first one does not load, the model stays null but the item keeps
// its place in the list, so CompositeRefresh tries it again.
void CompositemodelAttach(CCompositeStandIn* c, CompositeItem* item)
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
    ModelLink(c->m_model, COMPOSITE_ITEM_POINT_KEY, model, 0);
    item->model = model;
}

// The plain model's size: 1 + 1/40 per step of the signed body height.
float CompositemodelScale(uint32_t appearance)
{
    // The body height is a signed 4-bit field: -8 the smallest, 7 the tallest.
    int32_t h = int32_t(CharDataAppearanceGet(CHAR_APPEARANCE_BODY_SCALE, appearance) & 0xf);
    // Sign extension of the 4-bit field: 15 becomes -1 and gives scale 0.975, 8 becomes -8 and
    // gives 0.8, while 7 stays 7 and gives 1.175.
    if (h >= 8)
        h -= 16;
    return 1.0f + COMPOSITEMODEL_SCALE_STEP * float(h);
}

// Runs before the base destructor closes m_model, so the character's model is still there to
// unlink the items from.
CCompositeStandIn::~CCompositeStandIn()
{
    for (unsigned i = 0; i < items.Count(); ++i)
        CompositemodelDetach(this, &items[i]);
}

} // namespace

HModel CompositeLoadModelFile(uint32_t fileId, const float position[3], uint32_t flags)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return ModelLoad(name, position, flags, nullptr);
}

HComposite CompositeStandInCreate(uint32_t appearance, const float position[3], HModel* model,
                                  float* scale)
{
    ASSERT(position);
    CCompositeStandIn* c = new CCompositeStandIn;
    c->appearance = appearance;
    c->m_model =
        CompositeLoadModelFile(COMPOSITE_PLAYER_MODEL_FILE, position, COMPOSITEMODEL_LOAD_FLAGS);
    const float s = CompositemodelScale(appearance);
    ModelSetScale(c->m_model, s);
    // The caller gets a handle of its own and must close it; the composite keeps the first one
    // until it is destroyed.
    if (model)
        *model = HandleDuplicate(c->m_model);
    if (scale)
        *scale = s;
    return CompositeCreateHandle(c, true);
}

// Answers 1 when the size was changed in place. The -1 for other kinds is not an error but tells
// the caller to handle the composite as a full player composite.
int CompositeStandInSetAppearance(HComposite composite, uint32_t appearance, float* scale)
{
    CCompositeStandIn* c = CompositemodelStandIn(composite);
    if (!c)
        return -1;
    // The plain model takes any appearance in place: only its size follows.
    const float s = CompositemodelScale(appearance);
    c->appearance = appearance;
    ModelSetScale(c->m_model, s);
    if (scale)
        *scale = s;
    return 1;
}

void CompositeSetItem(HComposite composite, uint32_t compositeId, uint32_t dye, uint32_t dyeMode)
{
    // A null handle must not reach the lookup, which asserts; it is passed on to
    // CompositePlayerSetItem as it is.
    CCompositeStandIn* c = composite ? CompositemodelStandIn(composite) : nullptr;
    if (!c) {
        CompositePlayerSetItem(composite, compositeId, dye, dyeMode);
        return;
    }
    for (unsigned i = 0; i < c->items.Count(); ++i) {
        CompositeItem& item = c->items[i];
        // An item already worn takes the new dye values and keeps its loaded model, so an id
        // occurs at most once in the list.
        if (item.compositeId == compositeId) {
            item.dye = dye;
            item.flags = dyeMode;
            return;
        }
    }
    // Checked after the search above, so an item already worn can still be changed when all 16
    // places are taken.
    if (c->items.Count() >= COMPOSITE_MAX_ITEMS) {
        LogMsg(1, "Composite: item %u dropped, %u items already worn", compositeId,
               COMPOSITE_MAX_ITEMS);
        return;
    }
    CompositeItem* item = c->items.New();
    *item = {compositeId, dye, dyeMode, nullptr};
    CompositemodelAttach(c, item);
}

void CompositeRefresh(HComposite composite)
{
    CCompositeStandIn* c = CompositemodelStandIn(composite);
    if (!c) {
        CompositeLookup(composite)->MarkDirty();
        return;
    }
    for (unsigned i = 0; i < c->items.Count(); ++i) {
        CompositemodelDetach(c, &c->items[i]);
        CompositemodelAttach(c, &c->items[i]);
    }
}

void CompositeGetItems(HComposite composite, TArray<uint32_t>* ids)
{
    ASSERT(ids);
    CCompositeStandIn* c = CompositemodelStandIn(composite);
    if (c) {
        for (unsigned i = 0; i < c->items.Count(); ++i)
            ids->Push(c->items[i].compositeId);
        return;
    }
    CompositePlayerGetItems(composite, ids);
}

HComposite CompositeMonsterCreate(uint32_t modelFile, uint32_t geometryFile,
                                  const float position[3], HModel* model, float* scale)
{
    ASSERT(position);
    CIComposite* c = new CIComposite;
    // With a geometry file the model file serves as a skeleton that the geometry is put on. If
    // that model cannot be created, m_model stays null and the plain load below takes over without
    // the geometry.
    if (geometryFile) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(modelFile, name);
        c->m_model = ModelCreateComposite(name, position, 0, nullptr);
        if (c->m_model)
            ModelSetGeometryIds(c->m_model, 1, &geometryFile, nullptr);
    }
    if (!c->m_model)
        c->m_model = CompositeLoadModelFile(modelFile, position, COMPOSITEMODEL_LOAD_FLAGS);
    ModelSetSort(c->m_model, 1);
    if (model)
        *model = HandleDuplicate(c->m_model);
    if (scale)
        *scale = 1.0f;
    return CompositeCreateHandle(c, false);
}
