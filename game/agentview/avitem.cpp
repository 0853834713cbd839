// The item view and the item operations of the agent view.
#include "game/agentview/avitem.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agent.h"
#include "engine/text/text.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avgadget.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avsound.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/compositemodel.h"
#include "game/const/programmer/constcolor.h"
#include "game/item/itemcli.h"

#include <algorithm>
#include <utility>

namespace {

const uint32_t ITEM_RING_SELECTED = 0xFF00FF00;
const uint32_t ITEM_RING_COLOUR = 0x6000FF00;
const uint32_t ITEM_OTHER_COLOUR = 0xFF808080;
const uint32_t ITEM_MODEL_FLAGS = 0x2;
const uint32_t ITEM_NAME_OWN = 255;
const uint32_t ITEM_NAME_OTHER = 254;
const uint32_t TEXT_LINE_JOIN = 2;
const uint32_t TEXT_OWNER = 2502;
const unsigned TEXT_LITERAL_1 = 7;
const unsigned AGENT_DEF_CHAR = 1;
// HitTest multiplies the radius by the first factor and raises the height to at least the second
// value, so a small item is easier to point at. A radius of 10 and a height of 8 are tested as 15
// and 25; a height of 40 stays 40.
const float ITEM_HIT_WIDTH = 1.5f;
const float ITEM_HIT_HEIGHT_MIN = 25.0f;

// One sound pair shared by several item types. Types listed in no row get the two default sounds
// below the table.
struct ItemSoundRow
{
    uint32_t appear, pickUp;
    // An initializer_list does not own its elements. It works here because the table has static
    // storage, so the element arrays live as long as the rows.
    std::initializer_list<uint32_t> types;
};
const ItemSoundRow ITEM_SOUNDS[] = {
    {91602, 91603, {0, 19}},
    {91612, 91613, {2, 15, 16, 24}},
    {91617, 91618, {4, 13, 27, 32}},
    {91626, 91627, {5, 26}},
    {91604, 91605, {7}},
    {91619, 91620, {10}},
    {91606, 91611, {20}},
};
const uint32_t ITEM_SOUND_APPEAR = 91607;
const uint32_t ITEM_SOUND_PICK_UP = 91614;

// Two waiting lists that outlive single calls. AvItemHideUntilDropped adds to hidden and the
// view's constructor takes the entry out; AvItemPickUp adds to pickUps, and AvItemPickUpDone or
// the view's destructor takes the entry out.
struct AvItemModule
{
    // Items whose source still has to show their drop.
    TArray<uint32_t> hidden;
    // {item agent, picking character}.
    TArray<std::pair<uint32_t, uint32_t>> pickUps;
};

AvItemModule s_item;

HModel ItemLoadFile(uint32_t fileId, const float position[3])
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return ModelLoad(name, position, ITEM_MODEL_FLAGS, nullptr);
}

void ItemPlayFile(uint32_t fileId, const float position[3])
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    AvSoundPlayFile(name, position, false);
}

// Clears the handle as well, so closing twice does nothing and the member can be tested for
// presence afterwards.
void ItemCloseModel(HModel* model)
{
    if (*model)
        HandleClose(*model);
    *model = nullptr;
}

// Moves the last element into the gap, so order is not kept and a loop must look at the same index
// again. Removing index 0 from {a, b, c} leaves {c, b}. The index must be below Count().
template <class T>
void ItemRemoveAt(TArray<T>* array, unsigned index)
{
    (*array)[index] = (*array)[array->Count() - 1];
    array->SetCount(array->Count() - 1);
}

} // namespace

// The first row listing the type wins: type 15 gives 91612 and 91613, while type 1 is in no row
// and gives 91607 and 91614. Both outputs are always set.
void AvItemGetSounds(uint32_t itemType, uint32_t* appear, uint32_t* pickUp)
{
    for (const ItemSoundRow& row : ITEM_SOUNDS)
        if (std::find(row.types.begin(), row.types.end(), itemType) != row.types.end()) {
            *appear = row.appear;
            *pickUp = row.pickUp;
            return;
        }
    *appear = ITEM_SOUND_APPEAR;
    *pickUp = ITEM_SOUND_PICK_UP;
}

AvItem::AvItem(uint32_t agentId, uint32_t itemId) : AvAgent(agentId, AV_TYPE_ITEM), m_itemId(itemId)
{
    // The model is built even for a hidden item, so that Drop has something to link to the drop
    // model.
    BuildModel();
    for (unsigned i = 0; i < s_item.hidden.Count(); ++i)
        if (s_item.hidden[i] == agentId) {
            // The hidden entry is used up here. The view stays without ITEM_VIEW_FLAG_SHOWN, and
            // so is neither drawn nor hit, until Drop sets the flag.
            ItemRemoveAt(&s_item.hidden, i);
            return;
        }
    m_flags |= ITEM_VIEW_FLAG_SHOWN;
    Appear();
}

AvItem::~AvItem()
{
    // A view that goes away in mid pick-up must take its pair along, or the list would keep naming
    // an item without a view.
    if (IsPickingUp())
        for (unsigned i = 0; i < s_item.pickUps.Count(); ++i)
            if (s_item.pickUps[i].first == m_agentId) {
                ItemRemoveAt(&s_item.pickUps, i);
                break;
            }
    ItemCloseModel(&m_glowModel);
    ItemCloseModel(&m_dropModel);
}

uint32_t AvItem::ItemType() const
{
    const ItemCliData* data = ItemCliGetData(m_itemId);
    return data ? data->type : ITEM_TYPE_NONE;
}

// Without item data or a file id the view simply has no model, which the other methods allow for
// by testing m_model.
void AvItem::BuildModel()
{
    const ItemCliData* data = ItemCliGetData(m_itemId);
    if (!data || !data->fileId)
        return;
    HModel model;
    if (data->flags & ITEM_FLAG_COMPOSITE) {
        model = CompositeLoadModelFile(data->fileId, m_pos, ITEM_MODEL_FLAGS);
    } else {
        model = ItemLoadFile(data->fileId, m_pos);
        // Only a loaded, non-composite model is recoloured, and only when its colour words change
        // anything. The decoded five values are applied to the texture itself.
        if (model && ModelIsLoaded(model) && !ConstItemColorIsIdentity(data->word1, data->flags)) {
            HGrTexture texture = nullptr;
            ModelGetTexture(model, 1, &texture, nullptr);
            if (texture) {
                float values[5];
                ConstItemColorDecode(data->word1, data->flags, data->byte1, values);
                GrTextureAdjust(texture, values[0], values[1], values[2], values[3], values[4]);
                HandleClose(texture);
            }
        }
    }
    if (!model)
        return;
    SetModel(model);
    // Closes only the local reference. m_model is used right below, so this relies on SetModel
    // holding a reference of its own.
    HandleClose(model);
    if (ModelIsLoaded(m_model)) {
        // A negative index means that no idle sequence was found; the model then stays without
        // one.
        const int32_t index = SeqPick(m_model, ITEM_SEQ_IDLE, 0);
        if (index >= 0)
            ModelStartSequenceIndex(m_model, uint32_t(index), 3);
    }
    const float facing[3] = {m_dir[0], m_dir[1], 0.0f};
    ModelSetPosition(m_model, m_pos, facing);
}

// Runs when the item becomes visible for good: from the constructor, from Drop without an
// animation, or from OnTrigger after it. The glow is loaded once and kept over later calls; an
// item without data still gets one.
void AvItem::Appear()
{
    const ItemCliData* data = ItemCliGetData(m_itemId);
    if (!m_glowModel && !(data && (data->flags & ITEM_FLAG_NO_GLOW)))
        m_glowModel = ItemLoadFile(ITEM_GLOW_FILE, m_pos);
    uint32_t appear, pickUp;
    AvItemGetSounds(ItemType(), &appear, &pickUp);
    ItemPlayFile(appear, m_pos);
    UpdatePassivePlate();
}

// Hides the plate for items flagged so and for items reserved for someone other than the
// controlled agent. Here the owner counts even if its agent is no longer valid, unlike in
// OwnerCounts.
void AvItem::UpdatePassivePlate()
{
    const ItemCliData* data = ItemCliGetData(m_itemId);
    const bool noPlate =
        (ItemCliValidate(m_itemId) && data && (data->flags & ITEM_FLAG_NO_NAME_PLATE)) ||
        (m_owner && m_owner != ManagerGetControlledAgent());
    SetFlag(VIEW_FLAG_NO_PASSIVE_PLATE, noPlate);
}

bool AvItem::OwnerCounts() const
{
    return m_owner && AgentIsValid(m_owner);
}

// With an animation, the item's model is linked to the drop model and Appear waits for the
// trigger, so sound and glow come at the end of the fall. If the drop model has no sequence yet,
// or the item has no model, the item appears at once.
void AvItem::Drop(bool animate)
{
    m_flags |= ITEM_VIEW_FLAG_SHOWN;
    if (animate) {
        ItemCloseModel(&m_dropModel);
        m_dropModel = ItemLoadFile(ITEM_DROP_FILE, m_pos);
        uint32_t count = 0, first = 0;
        if (ModelIsLoaded(m_dropModel))
            ModelGetSequences(m_dropModel, 0, &count, &first);
        if (count && m_model) {
            ModelLink(m_dropModel, ITEM_DROP_KEY, m_model, 0);
            ModelStartSequenceIndex(m_dropModel, first, 0);
            // Set to the length of the sequence just started, so OnTrigger runs as it ends.
            AvTriggerCreate(ITEM_TRIGGER_DROPPED, SeqGetDuration(m_dropModel, int32_t(first)), 0,
                            nullptr, m_agentId);
            return;
        }
        ItemCloseModel(&m_dropModel);
    }
    Appear();
}

void AvItem::OnTrigger(IAgentView::CTrigger* trigger)
{
    if (trigger->m_type != ITEM_TRIGGER_DROPPED || !m_dropModel)
        return;
    // Unlinked before the drop model is closed, because the item's own model goes on being drawn.
    // It may be null if Refresh found nothing to build in the meantime.
    if (m_model)
        ModelUnlink(m_dropModel, ITEM_DROP_KEY, m_model);
    ItemCloseModel(&m_dropModel);
    Appear();
}

void AvItem::GetSelectInfo(bool selected, AvSelectInfo* out)
{
    out->colour = selected ? ITEM_RING_SELECTED : ITEM_RING_COLOUR;
    out->art = 1;
}

// An item with no valid owner is treated like the player's own. With valid owner 5 and controlled
// agent 7, the name uses ITEM_NAME_OTHER and the grey colour. The second plate has text only while
// a valid owner exists.
void AvItem::GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second)
{
    *plate = {};
    if (second)
        *second = {};
    if (!ItemCliValidate(m_itemId))
        return;
    const bool counts = OwnerCounts();
    const bool own = !counts || m_owner == ManagerGetControlledAgent();
    const uint32_t colour = own ? 0 : ITEM_OTHER_COLOUR;
    *plate = {ItemCliGetName(m_itemId, own ? ITEM_NAME_OWN : ITEM_NAME_OTHER, 0), 1, colour, colour,
              0};
    if (!second)
        return;
    const char16_t* text = ItemCliGetName2(m_itemId, ITEM_NAME_OWN, 0);
    if (!counts)
        text = nullptr;
    unsigned def = 0;
    void* owner = nullptr;
    if (counts && AgentGetUserData(m_owner, &def, &owner) && def == AGENT_DEF_CHAR) {
        const char16_t* name = CharCliAgentGetName(m_owner);
        if (!name)
            name = u"";
        // The owner line is joined to the item's second name if there is one, and otherwise stands
        // alone.
        text = text && *text ? TextEncodeAppend(TextEncodeAppendId(text, TEXT_LINE_JOIN),
                                                TEXT_OWNER, TEXT_LITERAL_1, name, 0)
                             : TextEncode(TEXT_OWNER, TEXT_LITERAL_1, name, 0);
    }
    *second = {text, 0, 0, 0, 0};
}

void AvItem::Update(float seconds)
{
    if (!IsPickingUp())
        AvAgent::Update(seconds);
}

bool AvItem::HitTest(const GrVec3& start, const GrVec3& dir, float* distance)
{
    if (!IsShown())
        return false;
    const float radius = m_bounds[1][0], height = m_bounds[1][1];
    // The bounds are enlarged only for the base class test and must be put back on every path;
    // otherwise each test would widen the item by another half.
    m_bounds[1][0] = radius * ITEM_HIT_WIDTH;
    m_bounds[1][1] = std::max(height, ITEM_HIT_HEIGHT_MIN);
    const bool hit = AvAgent::HitTest(start, dir, distance);
    m_bounds[1][0] = radius;
    m_bounds[1][1] = height;
    return hit;
}

bool AvItem::Render(bool culled, float seconds, TArray<HGrModel>* out)
{
    if (culled)
        return false;
    if (AvIsCinematic()) {
        const uint32_t type = ItemType();
        if (type != 6 && type != 21)
            return false;
    }
    // Comes before the alpha test and also runs for items not yet shown, but not for culled ones.
    Fade();
    if (!IsShown() || !m_alpha)
        return false;
    // While the drop model exists it is rendered in place of m_model, which Drop linked to it.
    if (m_dropModel)
        ModelRender(m_dropModel, seconds, out, 0);
    else if (m_model)
        ModelRender(m_model, seconds, out, 0);
    if (m_glowModel)
        ModelRender(m_glowModel, seconds, out, 0);
    m_flags |= VIEW_FLAG_RENDERED;
    return true;
}

// Zero means no match. An item being picked up never matches, and ITEM_MASK_UNOWNED rejects only
// items whose valid owner is another agent.
uint32_t AvItem::MatchMask(uint32_t mask, float* penalty)
{
    *penalty = 0;
    if (!(mask & AV_TYPE_ITEM) || IsPickingUp())
        return 0;
    if ((mask & ITEM_MASK_UNOWNED) && OwnerCounts() && m_owner != ManagerGetControlledAgent())
        return 0;
    return AV_TYPE_ITEM;
}

void AvItem::SetOwner(uint32_t owner)
{
    if (owner == m_owner)
        return;
    m_owner = owner;
    AvSelectRefresh(m_agentId);
    // A hidden item needs no update here, since Appear works out the plate when it is shown.
    if (IsShown())
        UpdatePassivePlate();
}

void AvItem::Refresh()
{
    if (m_model)
        ReleaseModel();
    BuildModel();
}

AvItem* AvItemFind(uint32_t agent)
{
    return static_cast<AvItem*>(ManagerFindItem(agent));
}

// Finishes every pick-up of this character. Only the controlled agent's own pick-ups play the
// sound and send the message; the views are removed in either case.
void AvItemPickUpDone(uint32_t picker)
{
    for (unsigned i = 0; i < s_item.pickUps.Count();) {
        if (s_item.pickUps[i].second != picker) {
            ++i;
            continue;
        }
        // Copied first, because the removal overwrites this slot. The index is not advanced, so
        // the element moved in is checked next.
        const uint32_t item = s_item.pickUps[i].first;
        ItemRemoveAt(&s_item.pickUps, i);
        AvItem* view = AvItemFind(item);
        if (!view)
            continue;
        if (picker == ManagerGetControlledAgent()) {
            uint32_t appear, pickUp;
            AvItemGetSounds(view->ItemType(), &appear, &pickUp);
            ItemPlayFile(pickUp, view->m_pos);
            AvBroadcastValue(ITEM_MSG_PICKED_UP, view->m_itemId);
        }
        // The pair is already gone, so the flag is cleared before the removal to keep the
        // destructor from searching for it.
        view->m_flags &= ~ITEM_VIEW_FLAG_PICKING_UP;
        ManagerRemoveAgent(view);
    }
}

// Has to run before the item's view is created, as the constructor is what reads the list. If the
// source has no view nothing is recorded, and the item appears at once.
void AvItemHideUntilDropped(uint32_t itemAgent, uint32_t sourceAgent)
{
    AvAgent* source = ManagerFindAgent(sourceAgent);
    if (!source)
        return;
    s_item.hidden.Push(itemAgent);
    if (source->m_type == AV_TYPE_CHAR)
        AvCharHoldItem(itemAgent, sourceAgent);
    else if (source->m_type == AV_TYPE_GADGET)
        AvGadgetAddDrop(itemAgent, sourceAgent);
}

void AvItemShutdown()
{
    s_item.hidden.Clear();
    s_item.pickUps.Clear();
}

// True only until the view is created; from then on a missing ITEM_VIEW_FLAG_SHOWN marks the item
// as hidden.
bool AvItemIsHidden(uint32_t itemAgent)
{
    for (unsigned i = 0; i < s_item.hidden.Count(); ++i)
        if (s_item.hidden[i] == itemAgent)
            return true;
    return false;
}

unsigned AvItemCountPickUps()
{
    return s_item.pickUps.Count();
}

// The operations.

void AvItemSetOwner(uint32_t agent, uint32_t owner)
{
    if (AvItem* view = AvItemFind(agent))
        view->SetOwner(owner);
}

uint32_t AvItemGetId(uint32_t agent)
{
    AvItem* view = AvItemFind(agent);
    return view ? view->m_itemId : 0;
}

void AvItemRefresh(uint32_t agent)
{
    if (AvItem* view = AvItemFind(agent))
        view->Refresh();
}

// Leaves an item that is being picked up alone; AvItemPickUpDone removes it later.
void AvItemRemove(uint32_t agent)
{
    AvItem* view = AvItemFind(agent);
    if (view && !view->IsPickingUp())
        ManagerRemoveAgent(view);
}

// If the picker has a character view, the item stays until AvItemPickUpDone is called for that
// picker. Otherwise it is removed at once, without sound or message.
void AvItemPickUp(uint32_t agent, uint32_t picker)
{
    AvItem* view = AvItemFind(agent);
    if (!view)
        return;
    if (AvCharFind(picker)) {
        s_item.pickUps.Push({agent, picker});
        view->m_flags |= ITEM_VIEW_FLAG_PICKING_UP;
    } else {
        ManagerRemoveAgent(view);
    }
}
