// The composite object common to all kinds: handles, the module state (the
// current player composite, the list of all composites, the pending list),
// equip slots with costume overrides, and the item models linked at the four
// attach points.
#include "game/composite/compositeint.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grtexture.h"
#include "game/composite/compositedata.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/constcostume.h"
#include "game/mission/missionconfig.h"

#include <algorithm>
#include <vector>

const uint32_t COMPOSITE_ACTION_POINTS[COMPOSITE_LINKS] = {0x0932B878, 0x5F19EA9B, 0x00009A20,
                                                           0x002AE38F};

namespace {

const uint32_t COMPOSITEOBJ_LINK_LOAD_FLAGS = 2;
// Must differ from -1, which LinkOfType uses for types without a link.
const int COMPOSITEOBJ_LINK_BOTH = -2;
// Body costume parts 0 to 3 replace the items of these slots.
const unsigned COMPOSITEOBJ_BODY_SLOTS[4] = {5, 3, 6, 2};
const unsigned COMPOSITEOBJ_HEAD_SLOT = 4;
// A link model is scaled to the character when its height is outside this.
const float COMPOSITEOBJ_HEIGHT_LOW = 48.0f;
const float COMPOSITEOBJ_HEIGHT_HIGH = 96.0f;
const float COMPOSITEOBJ_HEIGHT_UNIT = 72.0f;

// The current composite is held by a reference taken in CompositeSetCurrent, while the handle
// beside it is the caller's own and is not duplicated.
CIComposite* s_controlledPlayer = nullptr;
HComposite s_controlledHandle = nullptr;
// Both lists hold bare pointers without references; the destructor takes the object out of them,
// so no entry outlives its composite.
std::vector<CIComposite*> s_all;
std::vector<CIComposite*> s_pendingList;

// Does no harm when the composite is not listed, which lets MarkDirty and the destructor call it
// without a check.
void CompositeobjUnlinkPending(CIComposite* c)
{
    auto it = std::find(s_pendingList.begin(), s_pendingList.end(), c);
    if (it != s_pendingList.end())
        s_pendingList.erase(it);
    c->m_pending = false;
}

// A link model's dye: its armour texture copied, recoloured (through its
// mask when it has one) and given to the model in place of the file's.
void CompositeobjDyeLink(HModel link, const ItemCliData& data)
{
    // A dye that changes nothing leaves the model with the texture from its file and saves the
    // copies.
    if (ConstItemColorIsIdentity(data.word1, data.flags))
        return;
    HGrTexture texture = nullptr;
    HGrTexture mask = nullptr;
    ModelGetTexture(link, COMPOSITE_BLIT_ARMOR, &texture, &mask);
    if (!texture) {
        LogMsg(1,
               "Linked item specifies a custom color but uses a model file %xthat does not "
               "define an armor texture.",
               data.fileId);
        HandleCloseSafe(mask);
        return;
    }
    CompositeColor color;
    float values[5];
    ConstItemColorDecode(data.word1, data.flags, data.byte1, values);
    color.FromValues(values);
    GrDims dims = {};
    unsigned levels = 0, format = 0;
    GrTextureGetInfo(texture, &dims, &levels, &format);
    HGrTexture dyed = GrTextureCreateEmpty(format, dims, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureCopy(dyed, GrPos{0, 0}, texture, 0);
    // With a mask, a second copy is recoloured whole and combined with the mask, and the result is
    // then laid over the plain copy. Without one, the plain copy itself is recoloured.
    if (mask) {
        HGrTexture over = GrTextureCreateEmpty(format, dims, 0, GR_TEXTURE_ENABLE_MODIFICATION);
        GrTextureCopy(over, GrPos{0, 0}, texture, 0);
        color.Apply(over);
        GrTextureCopy(over, GrPos{0, 0}, mask, 4);
        GrTextureCopy(dyed, GrPos{0, 0}, over, 3);
        HandleClose(over);
        HandleClose(mask);
    } else {
        color.Apply(dyed);
    }
    ModelSetBlitTexture(link, COMPOSITE_BLIT_ARMOR, dyed);
    HandleClose(dyed);
    HandleClose(texture);
}

} // namespace

// ---------------------------------------------------------------------------
// The object

CIComposite::CIComposite()
{
    s_all.push_back(this);
}

// Expects the last reference to be gone. The links go first because unlinking needs the model,
// which is closed after them. Leaving the lists is essential, since they hold bare pointers. When
// the last composite goes, the shared cache is cleared too.
CIComposite::~CIComposite()
{
    ASSERT_MSG(!GetRefCount(), "!m_refCount");
    for (unsigned link = 0; link < COMPOSITE_LINKS; ++link) {
        if (!m_linkModels[link])
            continue;
        if (m_model)
            ModelUnlink(m_model, COMPOSITE_ACTION_POINTS[link], m_linkModels[link]);
        HandleClose(m_linkModels[link]);
    }
    HandleCloseSafe(m_model);
    for (HGrTexture texture : m_blitTextures)
        HandleCloseSafe(texture);
    CompositeobjUnlinkPending(this);
    s_all.erase(std::find(s_all.begin(), s_all.end(), this));
    if (s_all.empty())
        CompositeCacheClear();
}

// Taking the composite off the list before appending it keeps it there once, however often it is
// marked; a repeated mark moves it to the end.
void CIComposite::MarkDirty()
{
    CompositeobjUnlinkPending(this);
    s_pendingList.push_back(this);
    m_pending = true;
}

int CIComposite::LinkOfType(uint32_t type)
{
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 22:
        case 26:
        case 27:
        case 28:
        case 36:
        case 42:
            return 1;
        case 5:
        case 12:
        case 15:
        case 35:
            return 0;
        case 16:
            return 2;
        case 24:
            return 3;
        case 32:
            return COMPOSITEOBJ_LINK_BOTH;
        default:
            return -1;
    }
}

// Only notes which slot a link shows and marks the link invalid; the models are swapped in Update.
// The link is found from the type in m_slotItemData, so on removal the old data must still be in
// place, and on adding the new data must already be stored.
void CIComposite::LinkSlot(unsigned slot, bool attach)
{
    const int link = LinkOfType(m_slotItemData[slot].type);
    if (link == -1)
        return;
    const unsigned first = link == COMPOSITEOBJ_LINK_BOTH ? 0 : unsigned(link);
    const unsigned last = link == COMPOSITEOBJ_LINK_BOTH ? 1 : unsigned(link);
    for (unsigned l = first; l <= last; ++l) {
        // One link shows one slot: a slot attached later takes the link over from the earlier one.
        m_linkSlot[l] = uint8_t(attach ? slot : COMPOSITE_SLOT_NONE);
        m_linkInvalid |= 1u << l;
    }
    MarkDirty();
}

void CIComposite::OnSlotAdd(unsigned slot)
{
    LinkSlot(slot, true);
}

void CIComposite::OnSlotRemove(unsigned slot)
{
    LinkSlot(slot, false);
}

// Marks the links that show this slot, which is both 0 and 1 for an item of type 32, so that
// Update loads and dyes their models again.
void CIComposite::OnSlotUpdate(unsigned slot)
{
    for (unsigned link = 0; link < COMPOSITE_LINKS; ++link)
        if (m_linkSlot[link] == slot)
            m_linkInvalid |= 1u << link;
    MarkDirty();
}

// Reads the value from the linked model, so the answer is 0 until Update has loaded it. An item of
// type 32 is read from link 0.
uint32_t CIComposite::GetItemClassFlags(unsigned slot)
{
    if (!m_slotItemId[slot])
        return 0;
    const int link = LinkOfType(m_slotItemData[slot].type);
    if (link == -1)
        return 0;
    HModel model = m_linkModels[link == COMPOSITEOBJ_LINK_BOTH ? 0 : link];
    return model ? ModelGetFileValue(model) : 0;
}

bool CIComposite::AcceptLinkModel(HModel)
{
    return true;
}

// Rebuilds the links marked invalid: the old model is removed, then the file of the slot now
// assigned is loaded, scaled, linked and dyed. Links that are not marked keep their models.
bool CIComposite::Update()
{
    for (unsigned link = 0; link < COMPOSITE_LINKS && m_linkInvalid; ++link) {
        const uint32_t bit = 1u << link;
        if (!(m_linkInvalid & bit))
            continue;
        if (m_linkModels[link]) {
            ModelUnlink(m_model, COMPOSITE_ACTION_POINTS[link], m_linkModels[link]);
            HandleClose(m_linkModels[link]);
            m_linkModels[link] = nullptr;
        }
        // Cleared before the steps that may give up, so each exit from this pass leaves the link
        // settled and the assertion at the end holds.
        m_linkInvalid &= ~bit;
        const unsigned slot = m_linkSlot[link];
        if (slot == COMPOSITE_SLOT_NONE)
            continue;
        const ItemCliData& data = m_slotItemData[slot];
        // A missing file leaves the link empty until the slot changes again.
        if (!data.fileId || !CompositeFilePresent(data.fileId))
            continue;
        const float origin[3] = {0, 0, 0};
        HModel model = CompositeLoadModelFile(data.fileId, origin, COMPOSITEOBJ_LINK_LOAD_FLAGS);
        // A subclass may turn the model down; the link then stays empty and the handle is closed
        // here, as nothing else holds it.
        if (!AcceptLinkModel(model)) {
            HandleClose(model);
            continue;
        }
        float s = ModelGetBaseScale(m_model);
        // The height is measured only when the model has no base scale of its own. A height from
        // 48 to 96 keeps scale 1; 100 gives 100/72 = 1.39, cut to 1.2, and 40 gives 0.56, raised
        // to 0.8.
        if (s == 1.0f) {
            float point[3];
            ModelGetAttachPoint(m_model, 0, point);
            const float h = (point[1] - point[2]) * ModelGetScale(m_model);
            if (h < COMPOSITEOBJ_HEIGHT_LOW || h > COMPOSITEOBJ_HEIGHT_HIGH)
                s = std::clamp(h / COMPOSITEOBJ_HEIGHT_UNIT, 0.8f, 1.2f);
        }
        ModelSetScale(model, s);
        ModelLink(m_model, COMPOSITE_ACTION_POINTS[link], model, 0);
        CompositeobjDyeLink(model, data);
        m_linkModels[link] = model;
    }
    ASSERT_MSG(!m_linkInvalid, "!m_linkInvalid");
    return true;
}

// Settles what a slot shows: the item itself, or the costume part that covers it. The costume file
// is worked out first, then the slot's data is replaced between OnSlotRemove and OnSlotAdd, and
// last a costume slot passes its change to the slots it covers. Those are not costume slots, so
// the recursion ends after one step.
void CIComposite::SetSlotItem(unsigned slot, uint32_t itemId, uint16_t dyeOverride)
{
    ASSERT_MSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    const unsigned p = GetProfession();
    bool costumeChanged = false;
    // Costumes need a profession from 1 to 10. The base class answers 11, so its slots show the
    // plain items.
    if (p >= 1 && p <= 10) {
        uint32_t c = 0;
        const unsigned* body =
            std::find(std::begin(COMPOSITEOBJ_BODY_SLOTS), std::end(COMPOSITEOBJ_BODY_SLOTS), slot);
        if (body != std::end(COMPOSITEOBJ_BODY_SLOTS)) {
            if (m_slotItemId[COMPOSITE_SLOT_COSTUME_BODY]) {
                const uint32_t id = m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId;
                const unsigned set = ConstCostumeGetProfessionA(id, 0);
                if (set)
                    c = ConstCostumeGetBodyPart(set, unsigned(body - COMPOSITEOBJ_BODY_SLOTS),
                                                p - 1);
            }
        } else if (slot == COMPOSITEOBJ_HEAD_SLOT) {
            if (m_slotItemId[COMPOSITE_SLOT_COSTUME_HEAD]) {
                const uint32_t id = m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD].fileId;
                const unsigned set = ConstCostumeGetProfessionB(id, 0);
                if (set)
                    c = ConstCostumeGetHatPart(set, p - 1);
            }
        } else if (slot == COMPOSITE_SLOT_COSTUME_BODY || slot == COMPOSITE_SLOT_COSTUME_HEAD) {
            const ItemCliData* data = itemId ? ItemCliGetData(itemId) : nullptr;
            c = data ? data->fileId : 0;
        }
        // Any costume counts as a change, even the same one again, so the slot is set up anew and
        // takes the costume's current dye. Without a costume it is a change only when one was
        // there before.
        costumeChanged = c != 0 || c != m_slotCostumeId[slot];
        m_slotCostumeId[slot] = c;
    }
    const uint32_t costume = m_slotCostumeId[slot];

    if (!itemId && !costume) {
        if (!m_slotItemId[slot] && !costumeChanged)
            return;
        // Must come before the data is cleared, because LinkSlot reads the old item's type to find
        // the link to release.
        OnSlotRemove(slot);
        m_slotItemData[slot] = {};
        m_slotItemId[slot] = 0;
    } else {
        ItemCliData data;
        if (itemId) {
            const ItemCliData* live = ItemCliGetData(itemId);
            if (live)
                data = *live;
            else
                LogMsg(1, "Composite: item %u is not known; its slot %u shows nothing", itemId,
                       slot);
        }
        // The costume replaces the item's file. A covered slot takes its dye from the costume slot
        // and ignores the dye given; a costume slot itself takes the dye given, if there is one.
        if (costume) {
            data.fileId = costume;
            data.flags |= COMPOSITE_ITEM_FLAG_COSTUME;
            const ItemCliData* from = nullptr;
            if (slot == COMPOSITEOBJ_HEAD_SLOT)
                from = &m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD];
            else if (slot != COMPOSITE_SLOT_COSTUME_BODY && slot != COMPOSITE_SLOT_COSTUME_HEAD)
                from = &m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY];
            if (from) {
                data.word1 = from->word1;
                data.byte1 = from->byte1;
            } else if (dyeOverride) {
                data.word1 = dyeOverride;
            }
        } else if (dyeOverride) {
            data.word1 = dyeOverride;
            data.flags |= COMPOSITE_ITEM_FLAG_DYE;
        }
        const ItemCliData& old = m_slotItemData[slot];
        // Only the dye bit of the flags and the dye word are compared; differences in other fields
        // of the same item do not count here.
        const bool dataChanged =
            ((data.flags ^ old.flags) & COMPOSITE_ITEM_FLAG_DYE) || data.word1 != old.word1;
        // The same item without a costume change is at most recoloured, so the slot is not
        // released and added again.
        if (m_slotItemId[slot] == itemId && !costumeChanged) {
            if (dataChanged) {
                m_slotItemData[slot] = data;
                OnSlotUpdate(slot);
            }
            return;
        }
        // (the old data is still in place while the slot lets go of it)
        if (m_slotItemId[slot] || old.fileId)
            OnSlotRemove(slot);
        m_slotItemId[slot] = itemId;
        m_slotItemData[slot] = data;
        // An ordinary slot without a file has nothing to add. Slots from 7 up are added even then.
        if (data.fileId || slot >= COMPOSITE_SLOT_COSTUME_BODY)
            OnSlotAdd(slot);
    }

    if (!costumeChanged)
        return;
    // Runs last because the covered slots read this slot's new item and data. Each is set again
    // with the item it already holds, and so picks up the costume part or goes back to its own
    // look.
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        for (unsigned k : COMPOSITEOBJ_BODY_SLOTS)
            SetSlotItem(k, m_slotItemId[k], 0);
        if (MissionCliPropGet("CostumeRefreshFix", 1))
            SetSlotItem(COMPOSITEOBJ_HEAD_SLOT, m_slotItemId[COMPOSITEOBJ_HEAD_SLOT], 0);
    } else if (slot == COMPOSITE_SLOT_COSTUME_HEAD) {
        SetSlotItem(COMPOSITEOBJ_HEAD_SLOT, m_slotItemId[COMPOSITEOBJ_HEAD_SLOT], 0);
    }
}

// Takes fresh data for each slot that holds the item and puts the costume over it again. If the
// item is no longer known, the slot keeps its old data.
void CIComposite::RefreshItem(uint32_t itemId)
{
    for (unsigned slot = 0; slot < COMPOSITE_EQUIP_SLOTS; ++slot) {
        if (m_slotItemId[slot] != itemId)
            continue;
        const ItemCliData* live = ItemCliGetData(itemId);
        if (!live)
            continue;
        m_slotItemData[slot] = *live;
        if (const uint32_t costume = m_slotCostumeId[slot]) {
            ItemCliData& data = m_slotItemData[slot];
            data.fileId = costume;
            data.flags |= COMPOSITE_ITEM_FLAG_COSTUME;
            // A costume slot hands its new dye on to the slots it covers, which keep copies of it
            // and would otherwise show the old colour.
            if (slot == COMPOSITE_SLOT_COSTUME_HEAD) {
                m_slotItemData[COMPOSITEOBJ_HEAD_SLOT].word1 = data.word1;
                m_slotItemData[COMPOSITEOBJ_HEAD_SLOT].byte1 = data.byte1;
                OnSlotUpdate(COMPOSITEOBJ_HEAD_SLOT);
            } else if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
                for (unsigned k : COMPOSITEOBJ_BODY_SLOTS) {
                    m_slotItemData[k].word1 = data.word1;
                    m_slotItemData[k].byte1 = data.byte1;
                    OnSlotUpdate(k);
                }
            } else {
                // The fresh data brought the item's own dye, so a covered slot takes the costume's
                // dye again.
                const ItemCliData& from =
                    m_slotItemData[slot == COMPOSITEOBJ_HEAD_SLOT ? COMPOSITE_SLOT_COSTUME_HEAD
                                                                  : COMPOSITE_SLOT_COSTUME_BODY];
                data.word1 = from.word1;
                data.byte1 = from.byte1;
            }
        }
        OnSlotUpdate(slot);
    }
}

// ---------------------------------------------------------------------------
// Handles and module state

HComposite CompositeCreateHandle(CIComposite* object, bool player)
{
    // The type name differs by kind but the key is the same, so CompositeLookup works for both.
    return HandleCreate<HComposite>(object, player ? "HCompositePlayer" : "HComposite",
                                    COMPOSITE_HANDLE_KEY);
}

CIComposite* CompositeLookup(HComposite composite)
{
    ASSERT_MSG(composite, "composite");
    CIComposite* c = static_cast<CIComposite*>(HandleLookup(composite, COMPOSITE_HANDLE_KEY));
    ASSERT_MSG(c, "ptr");
    return c;
}

CIComposite* CompositeLookupOrCurrent(HComposite composite)
{
    return composite ? CompositeLookup(composite) : s_controlledPlayer;
}

CICompositePlayer* CompositeCurrentPlayer()
{
    return s_controlledPlayer && !s_controlledPlayer->IsStandIn()
               ? static_cast<CICompositePlayer*>(s_controlledPlayer)
               : nullptr;
}

void CompositeSetCurrent(HComposite composite)
{
    CIComposite* next = composite ? CompositeLookup(composite) : nullptr;
    // The new reference is taken before the old one is dropped, so setting the current composite
    // again cannot destroy it. The old one is let go last, when both variables already hold the
    // new state.
    if (next)
        next->IncRef();
    CIComposite* previous = s_controlledPlayer;
    s_controlledPlayer = next;
    s_controlledHandle = composite;
    if (previous)
        previous->DecRef();
}

HComposite CompositeGetCurrent()
{
    return s_controlledHandle;
}

void CompositeClose(HComposite composite)
{
    if (!composite)
        return;
    // The stored handle is the caller's own, so it must be dropped before it is closed, or
    // CompositeGetCurrent would hand out a closed handle.
    if (composite == s_controlledHandle)
        CompositeSetCurrent(nullptr);
    CompositeAgentForget(composite);
    HandleClose(composite);
}

void CompositeShutdown()
{
    CompositeSetCurrent(nullptr);
    CompositeCacheClear();
}

HModel CompositeGetModel(HComposite composite)
{
    return HandleDuplicate(CompositeLookup(composite)->m_model);
}

void CompositeProcessPending()
{
    // Work on a copy: an Update may mark other composites, which then wait
    // for the next call.
    const std::vector<CIComposite*> work = s_pendingList;
    for (CIComposite* c : work) {
        // An earlier Update in this pass may have taken this composite off the list or destroyed
        // it. The pointer is only compared until it is found still listed.
        if (std::find(s_pendingList.begin(), s_pendingList.end(), c) == s_pendingList.end())
            continue;
        // The extra reference keeps the object alive through its own Update; dropping it may
        // destroy the composite, so that comes last.
        c->IncRef();
        // A composite that answers false stays on the list and is tried again at the next call.
        if (c->Update())
            CompositeobjUnlinkPending(c);
        c->DecRef();
    }
}

unsigned CompositeGetCount()
{
    return unsigned(s_all.size());
}

unsigned CompositeGetPendingCount()
{
    return unsigned(s_pendingList.size());
}

void CompositeRefreshItem(uint32_t itemId)
{
    ASSERT_MSG(itemId, "itemId");
    // A copy, so the loop does not depend on the list staying the same while items are refreshed.
    const std::vector<CIComposite*> all = s_all;
    for (CIComposite* c : all)
        c->RefreshItem(itemId);
}

void CompositeSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint16_t dye)
{
    CIComposite* c = CompositeLookup(composite);
    if (!c->IsStandIn()) {
        c->SetSlotItem(slot, itemId, dye);
        return;
    }
    // The plain player model only keeps what its slots hold.
    ASSERT_MSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    c->m_slotItemId[slot] = itemId;
}

uint32_t CompositeGetSlotItem(HComposite composite, unsigned slot)
{
    ASSERT_MSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    return CompositeLookup(composite)->m_slotItemId[slot];
}

// Returns a new handle that the caller closes. Null when the slot is empty, its type has no link,
// or Update has not yet loaded the model; for type 32 it is the model of link 0.
HModel CompositeGetEquipSlotModel(HComposite composite, unsigned slot)
{
    CIComposite* c = CompositeLookup(composite);
    ASSERT_MSG(slot < COMPOSITE_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    const int link = CIComposite::LinkOfType(c->m_slotItemData[slot].type);
    if (link == -1 || !c->m_slotItemId[slot])
        return nullptr;
    HModel model = c->m_linkModels[link == COMPOSITEOBJ_LINK_BOTH ? 0 : link];
    return model ? HandleDuplicate(model) : nullptr;
}

uint32_t CompositeGetSlotClassFlags(HComposite composite, unsigned slot)
{
    CIComposite* c = CompositeLookup(composite);
    ASSERT_MSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    const uint32_t item = c->m_slotItemId[slot];
    const CompositePlaceholders* p = CompositeGetPlaceholders();
    const auto listed = p->itemClassFlags.find(item);
    // A listed item's flags take precedence over those from the composite, so they are available
    // even before a model is loaded. An empty slot goes to GetItemClassFlags.
    if (item && listed != p->itemClassFlags.end())
        return listed->second;
    return c->GetItemClassFlags(slot);
}

// Gives the composite's own texture under a new handle for the caller to close, or null when it
// has none.
HGrTexture CompositeGetBlitTexture(HComposite composite, unsigned blitId)
{
    ASSERT_MSG(blitId < 3, "blitId < 3");
    HGrTexture texture = CompositeLookup(composite)->m_blitTextures[blitId];
    return texture ? HandleDuplicate(texture) : nullptr;
}
