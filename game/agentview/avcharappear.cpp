// Character appearance and attachments: the composite and its override,
// hand items with their held and sheathed displays, tint, glow and team
// colour, models linked to bones, effect models waiting for their file,
// held items, dancers, voice and lip sync.
#include "game/agentview/avchar.h"

#include "base/rtl/blockpool.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avsound.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/composite/composite.h"
#include "game/const/constmisc.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constcolor.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"

#include <algorithm>
#include <cmath>
#include <utility>

using IAgentView::LinkObject;
using IAgentView::PendingGhost;

namespace {

// Bone keys. GetLinkBone picks among the first five and falls back to LOOK_BONE_DEFAULT;
// LOOK_BONE_BOTH_HANDS is compared only with the value read from an effect model, and makes
// SpawnGhost link two copies, one per hand.
const uint32_t LOOK_BONE_DEFAULT = 0x8EBF;
const uint32_t LOOK_BONE_HAND_MAIN = 0x5F19EA9B;
const uint32_t LOOK_BONE_HAND_OFF = 0x0932B878;
const uint32_t LOOK_BONE_HEAD = 0x9A20;
const uint32_t LOOK_BONE_BACK = 0x002AE38F;
const uint32_t LOOK_BONE_BOTH_HANDS = 0x1D0CF4FE;

// Kind 11 holds the linked equipment piece. ReleaseLinks skips it whatever its arguments, so
// BuildAppearance and FreeAllLinks have to free such links through FreeLink.
const uint32_t LOOK_LINK_KIND_SPARED = 11;
// Makes AttachLink return null when a link with the same kind and key is already up and not
// fading.
const uint32_t LOOK_LINK_FLAG_UNIQUE = 0x1;
// Makes AttachLink load the model without asking ModelPreload first. Without this flag a file that
// is not ready means no link at all: links have no waiting list, unlike effect models.
const uint32_t LOOK_LINK_FLAG_NO_WAIT = 0x2;
const uint32_t LOOK_TRIGGER_LINK_RELEASE = 21;

const uint32_t LOOK_CLASS_FLAG_GEOMETRY_IDLE = 0x200;
const uint32_t LOOK_CLASS_FLAG_MARKER_B = 0x40;
const uint32_t LOOK_CLASS_FLAG_MARKER_C = 0x80;

const uint32_t LOOK_STATUS_DRAWN = 0x8000;
// Bits 16 to 30, the same bits that ShowHeldObjects splits into its two codes. Bit 31 belongs to
// neither code and must stay out of the mask.
const uint32_t LOOK_STATUS_HELD_MASK = 0x7FFF0000;
const uint32_t LOOK_TEXTURE_TINT = 10;

const uint32_t LOOK_FILE_ARENA_MARKER = 14930;
// The equipment piece that is a model of its own (its piece word is its
// file id), and the key of its link.
const unsigned LOOK_PIECE_LINKED = 2;
// Sequence started on the model that GetCompositeCopy returns, provided the model is loaded by
// then.
const uint32_t LOOK_SEQ_PORTRAIT = 0x8985FC38;
const uint32_t LOOK_SEQ_MOUTH = 0x339EC012;
const float LOOK_SCALE_MIN = 0.05f;
const float LOOK_SCALE_MAX = 20.0f;
// This is 1/14: an owner with radius 14 gets an effect scaled 1.0, one with radius 28 gets 2.0.
const float LOOK_GHOST_SCALE_PER_RADIUS = 0.071428575f;
// Indexed by the kind passed to SpawnHitGhost, which rejects values above 2 before it reads here.
const uint32_t LOOK_HIT_GHOST_FILES[3] = {9172, 284021, 80843};

const uint32_t LOOK_SOUND_NO_HANDLE = 0x40;
const uint32_t LOOK_SOUND_PLAYER = 0x2000;
const uint32_t LOOK_SOUND_LIP_SYNC = 0x10000;

// One item agent and the agent that holds it. Both are ids, so an item view that has gone is
// simply not found when the holder drops its items.
struct AvcharappearHeldItem
{
    uint32_t item;
    uint32_t holder;
};

// The ghost may have ended by itself while the entry stays in the table, so users ask
// AvGhostIsActive before they touch it.
struct AvcharappearDancer
{
    uint32_t agent;
    AvGhost* ghost;
};

// State shared by all character views: the pools behind links and waiting effects, the queue of
// those effects, the held item and dancer tables, and the detail setting. AvCharAppearShutdown
// empties it, except for the detail setting.
struct AvcharappearAppearState
{
    CBlockPool linkPool;
    CBlockPool ghostPool;
    // Effects whose file has not arrived. They keep a raw owner pointer, so
    // AvCharDropPendingGhosts must run for a view before that view is destroyed.
    LIST_DECLARE(PendingGhost, m_link) pending;
    TArray<AvcharappearHeldItem> held;
    TArray<AvcharappearDancer> dancers; // by agent id
    bool fullDetail = false;
};

AvcharappearAppearState s_avcharappear;

bool AvcharappearHeldState(uint32_t status)
{
    return (status & LOOK_STATUS_HELD_MASK) != 0;
}

// The weapon kind and weapon sound set a main-hand item type gives.
void AvcharappearWeaponOfType(uint32_t type, uint32_t item, uint8_t* kind, uint8_t* sound)
{
    switch (type) {
        case 2:
            *kind = 2;
            *sound = 2;
            break;
        case 5:
            *kind = 4;
            *sound = 1;
            break;
        // Type 6 is split by an item modifier: kind 3 when modifier 598 is set, else kind 6. The
        // sound set is 0 either way.
        case 6:
            *kind = ItemCliGetModifier598(item) ? 3 : 6;
            *sound = 0;
            break;
        case 15:
            *kind = 3;
            *sound = 3;
            break;
        // Types 22 and 26 take their sound set from modifier 587 of the item itself, so two items
        // of the same type can sound different.
        case 22:
            *kind = 7;
            *sound = uint8_t(AvSoundSetForWeapon(ItemCliGetModifier587(item)));
            break;
        case 26:
            *kind = 8;
            *sound = uint8_t(AvSoundSetForWeapon(ItemCliGetModifier587(item)));
            break;
        case 27:
            *kind = 2;
            *sound = 7;
            break;
        case 28:
        case 42:
            *kind = 5;
            *sound = 0;
            break;
        case 32:
            *kind = 9;
            *sound = 4;
            break;
        case 35:
            *kind = 10;
            *sound = 5;
            break;
        case 36:
            *kind = 11;
            *sound = 6;
            break;
        // Also covers an empty hand, since SetItems passes ITEM_TYPE_NONE with item 0; kind 0 and
        // sound 0 are the values for no weapon.
        default:
            *kind = 0;
            *sound = 0;
            break;
    }
}

// Kinds 4, 5 and 7 hang one model in each hand. The result must not exceed 2, the number of model
// places that FreeLink walks.
unsigned AvcharappearLinkModelCount(uint32_t kind)
{
    return kind == 4 || kind == 5 || kind == 7 ? 2 : 1;
}

void AvcharappearNameOfFile(uint32_t fileId, char16_t name[FILE_ID_NAME_CHARS])
{
    FileIdToName(fileId, name);
}

// The composite's scale must lie inside (0.05, 20); content outside it is
// clamped.
float AvcharappearSaneScale(AvChar* view, float scale)
{
    // Both bounds are exclusive, and a NaN fails both comparisons, so it also reaches the log and
    // the fallback below.
    if (scale > LOOK_SCALE_MIN && scale < LOOK_SCALE_MAX)
        return scale;
    AvLog(2, "(AgentId=%u) composite scale %g clamped", view->m_agentId, double(scale));
    // NaN is tested first because clamp cannot order it; it becomes 1.0. Other values move just
    // inside the range: 0 becomes 0.051 and 50 becomes 19.99.
    return std::isnan(scale) ? 1.0f : std::clamp(scale, 0.051f, 19.99f);
}

void AvcharappearFreePendingGhost(PendingGhost* ghost)
{
    // The ghost leaves the queue while its link member still exists; after the destructor the
    // block goes back to the pool it came from. Ghosts that were shown at once and never queued
    // end here too.
    ghost->m_link.Unlink();
    ghost->~PendingGhost();
    BlockPoolFree(&s_avcharappear.ghostPool, ghost);
}

const CharCliClassRec* AvcharappearClassRec(const AvChar* view)
{
    return CharCliClassFind(CharCliContextGet(), view->m_classId);
}

uint32_t AvcharappearClassWord(const AvChar* view, unsigned word)
{
    // Yields 0 for a class with no record, so callers need no null test of their own.
    const CharCliClassRec* rec = AvcharappearClassRec(view);
    return rec ? rec->word[word] : 0;
}

// Releases an animation set and a composite.
void AvcharappearDrop(AnimSet** set, HComposite* composite)
{
    // Either pointer may be null. Both are cleared after release, so a second call does nothing.
    if (*set)
        AnimSetRelease(*set);
    *set = nullptr;
    if (*composite)
        CompositeClose(*composite);
    *composite = nullptr;
}

// The model of a linked equipment piece when its file loads at once; null
// (nothing kept) otherwise.
HModel AvcharappearLoadPiece(uint32_t fileId, const float pos[3])
{
    char16_t name[FILE_ID_NAME_CHARS];
    AvcharappearNameOfFile(fileId, name);
    // The load is started even when the file is not ready yet. The handle is then closed and the
    // caller puts the piece on the composite instead of waiting.
    HModel model = ModelLoad(name, pos, 0, nullptr);
    if (model && ModelIsLoaded(model))
        return model;
    HandleCloseSafe(model);
    return nullptr;
}

} // namespace

bool AvCharMapHasArenaMarker()
{
    // The map id is checked against MISSIONS before the table is read, so an id outside the table
    // counts as a map without the marker.
    const uint32_t mapId = MissionCliGetMapId();
    const ConstMissionClientData* row =
        mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    return row && (row->mapType == 3 || row->mapType == 19);
}

// ---------------------------------------------------------------------------
// Composite and override

unsigned AvChar::CompositeDetail() const
{
    // Three ways to full detail: the player's own character, a map of kind AV_MAP_GAME, or the
    // global setting. The answer can change during a view's life, which is why BuildAppearance
    // stores the level it used.
    const bool full =
        (m_charFlags & CHAR_FLAG_OWN) || AvMapGetKind() == AV_MAP_GAME || s_avcharappear.fullDetail;
    return full ? COMPOSITE_RES_FULL : COMPOSITE_RES_HALF;
}

// Drops the current composite and makes a new one from character data, the class record or the
// monster class, in that order of preference. Slot items are not carried over: RebuildAppearance
// saves and restores them around this call. With an override on, the new model is built but not
// shown.
void AvChar::BuildAppearance()
{
    // Links must go before the composite, because they hang on its model and keep the bone keys
    // chosen for it.
    ReleaseLinks(true, LOOK_LINK_KIND_SPARED);
    // The linked equipment piece belongs to the composite that goes now.
    for (LinkObject* link = m_linkList.Head(); link;) {
        LinkObject* next = m_linkList.Next(link);
        if (link->kind == LOOK_LINK_KIND_SPARED && link->key == LOOK_PIECE_LINKED)
            FreeLink(link);
        link = next;
    }
    AvcharappearDrop(&m_animSet, &m_composite);
    const bool own = (m_charFlags & CHAR_FLAG_OWN) != 0;
    HModel model = nullptr;
    HModel piece = nullptr;
    float scale = 1.0f;
    // The composite data is read only if the character exists on the client; 0 selects one of the
    // two fallbacks further down.
    const uint32_t data = CharCliCharGet(m_agentId) ? CharCliAgentGetCompositeData(m_agentId) : 0;
    const uint32_t flags = own ? COMPOSITE_CREATE_MODEL_FLAG : 0;
    // Kept so that AvCharSetFullDetail can tell which views were built at another level and leave
    // the rest alone.
    m_compositeDetail = uint8_t(CompositeDetail());
    if (data) {
        m_composite = CompositePlayerCreate(flags, m_compositeDetail, data, m_pos, &model, &scale);
        for (unsigned part = 0; part < 5; ++part) {
            const uint32_t word = CharCliAgentGetEquipItem(m_agentId, part);
            if (!word)
                continue;
            // One piece is a model of its own, hung on the character when
            // its file is at hand; otherwise it goes on the composite.
            if (part == LOOK_PIECE_LINKED && (piece = AvcharappearLoadPiece(word, m_pos)))
                continue;
            // The low 16 bits name the item and the high 16 bits carry a value, with 43 standing
            // in for zero. For example 0x00050123 gives item 0x123 with value 5, and 0x00000123
            // gives the same item with 43.
            const uint32_t value = word >> 16 ? word >> 16 : 43;
            CompositeSetItem(m_composite, word & 0xFFFF, CharCliAgentGetEquipDye(m_agentId, part),
                             value);
        }
    } else if (m_playerId) {
        m_composite = CompositePlayerCreate(flags, m_compositeDetail,
                                            AvcharappearClassWord(this, CHAR_CLASS_WORD_APPEARANCE),
                                            m_pos, &model, &scale);
    } else {
        m_composite = CompositeMonsterCreateForAgent(m_agentId, m_classId, m_pos, &model, &scale);
    }
    // While an override is on, m_model and the shown animations belong to it, so the base model
    // must not replace them. ClearOverride fetches the base model from the composite later.
    if (!m_overrideComposite) {
        SetModel(model);
        m_animSet = AnimSetGet(m_model, (GetClassFlags() & LOOK_CLASS_FLAG_GEOMETRY_IDLE) != 0);
    }
    if (piece) {
        // The piece is hung on the new base model and not on m_model, which may be the override's.
        // Once hung it belongs to the link; without a parent it has to be closed here.
        if (model)
            HangLinkModel(NewLink(LOOK_LINK_KIND_SPARED, LOOK_PIECE_LINKED, model), 0, piece);
        else
            HandleClose(piece);
    }
    if (model)
        HandleClose(model);
    // ReleaseLinks above took the old marker away with the other links, so it is attached again to
    // the model now shown.
    if (m_playerId && AvCharMapHasArenaMarker())
        AttachLink(2, 0, LOOK_FILE_ARENA_MARKER, 1.0f, LOOK_LINK_FLAG_NO_WAIT);
    if (own)
        CompositeSetCurrent(m_composite);
    SetScale(AvcharappearSaneScale(this, scale), false);
}

void AvChar::CatchUpAnimation()
{
    AnimSet* set = CurrentAnimSet();
    HModel model = SeqModel();
    if (!set || !model)
        return;
    // Asks the set to pick up what the model can offer by now; the rest of the method restarts an
    // animation that had no sequence before.
    AnimSetUpdate(set, model);
    // A set shared with another view may have been filled there: what
    // counts is whether this view's animation found its sequence.
    if (m_seqIndex != SEQ_INDEX_UNDEFINED || m_animation < 0 ||
        unsigned(m_animation) >= CHAR_ANIMATIONS)
        return;
    if (HasAnimation(uint32_t(m_animation)))
        PlayAnimationById(uint32_t(m_animation));
}

void AvCharSetFullDetail(bool on)
{
    // Without a change nothing is rebuilt, which matters because a rebuild recreates composites
    // and restarts animations.
    if (s_avcharappear.fullDetail == on)
        return;
    s_avcharappear.fullDetail = on;
    AvCharForEach([](AvChar* view) {
        // A view that is full for another reason, such as the player's own character, gets the
        // same answer as before and is not rebuilt.
        if (view->m_composite && view->m_compositeDetail != view->CompositeDetail())
            view->RebuildAppearance();
    });
}

bool AvCharGetFullDetail()
{
    return s_avcharappear.fullDetail;
}

void AvChar::RebuildAppearance()
{
    // The slots are read before BuildAppearance closes the composite that holds them. Without a
    // composite the array stays zero, so the new one starts with empty slots.
    uint32_t slots[ITEM_EQUIP_SLOTS] = {};
    for (unsigned slot = 0; m_composite && slot < ITEM_EQUIP_SLOTS; ++slot)
        slots[slot] = CompositeGetSlotItem(m_composite, slot);
    BuildAppearance();
    for (unsigned slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        CompositeSetSlotItem(m_composite, slot, slots[slot], 0);
        // An override shows hand items but no armour, so it receives slots 0 and 1 alone.
        if (slot < 2 && m_overrideComposite)
            CompositeSetSlotItem(m_overrideComposite, slot, slots[slot], 0);
    }
    // The tint has to follow the slots, because for players ApplyTint rebuilds the composite and
    // then sets cape or team colour on it.
    ApplyTint();
    PlayAnimationById(6);
}

uint32_t AvChar::RefreshComposite(uint32_t)
{
    RebuildAppearance();
    return 1;
}

// Puts another appearance over the character. The base composite and its animation set stay alive
// underneath, so ClearOverride can go back without building anything. An override already in place
// is dropped first.
void AvChar::SetOverride(uint32_t appearanceId)
{
    m_overrideCompositeId = appearanceId;
    // The links hang on the model about to be replaced. The immediate release leaves no fading
    // models on it; ShowHeldObjects and ShowSheathed put the hand displays back at the end.
    ReleaseLinks(true, LOOK_LINK_KIND_SPARED);
    AvcharappearDrop(&m_animSetOverride, &m_overrideComposite);
    EndHitFlash();
    HModel model = nullptr;
    float scale = 1.0f;
    m_overrideComposite =
        CompositeMonsterCreateForAgent(m_agentId, appearanceId, m_pos, &model, &scale);
    SetModel(model);
    // This closes just the local handle; m_model is what the lines below go on using.
    HandleClose(model);
    m_animSetOverride = AnimSetGet(m_model, (GetClassFlags() & LOOK_CLASS_FLAG_GEOMETRY_IDLE) != 0);
    SetScale(AvcharappearSaneScale(this, scale), false);
    // The new composite starts without hand items, so both are given to it before the held and
    // sheathed displays decide whether to replace them.
    CompositeSetSlotItem(m_overrideComposite, 0, m_itemId[0], 0);
    CompositeSetSlotItem(m_overrideComposite, 1, m_itemId[1], 0);
    uint32_t code = 0;
    uint32_t seqIndex = 0;
    // Animation 15 is played only if the override's set has it for this weapon kind; otherwise the
    // character goes straight to a stance.
    if (AnimSetResolve(m_animSetOverride, m_weaponKind, 15, &code, &seqIndex))
        PlayAnimationById(15);
    else
        PlayAnimationById(ChooseStance());
    ShowHeldObjects();
    ShowSheathed();
}

void AvChar::ClearOverride()
{
    ReleaseLinks(true, LOOK_LINK_KIND_SPARED);
    AvcharappearDrop(&m_animSetOverride, &m_overrideComposite);
    // Going back needs a base composite, so BuildAppearance must have run before an override is
    // cleared.
    ASSERT_MSG(m_composite, "m_composite");
    HModel model = CompositeGetModel(m_composite);
    SetModel(model);
    HandleClose(model);
    if (m_playerId && AvCharMapHasArenaMarker())
        AttachLink(2, 0, LOOK_FILE_ARENA_MARKER, 1.0f, LOOK_LINK_FLAG_NO_WAIT);
    // The scale is read back from the base model, since the figure CompositePlayerCreate or its
    // monster counterpart returned was not stored.
    SetScale(m_model ? ModelGetScale(m_model) : 1.0f, false);
    m_overrideCompositeId = 0;
    PlayAnimationById(ChooseStance());
    ShowHeldObjects();
    ShowSheathed();
}

// Makes a separate composite of what the character shows now, leaving the view's own untouched.
// The override wins over the player look, and that over the monster class. Players are copied at
// full detail whatever level the view itself uses.
void AvChar::GetCompositeCopy(HModel* model, HComposite* composite)
{
    *model = nullptr;
    if (m_overrideComposite) {
        *composite =
            CompositeMonsterCreateForAgent(m_agentId, m_overrideCompositeId, m_pos, model, nullptr);
    } else if (m_playerId) {
        *composite = CompositePlayerCreate(0, COMPOSITE_RES_FULL,
                                           AvcharappearClassWord(this, CHAR_CLASS_WORD_APPEARANCE),
                                           m_pos, model, nullptr);
        // The class record gives the bare appearance; equipment comes slot by slot from the live
        // composite. An item hidden because a held or sheathed model replaces it has slot value 0
        // and is missing from the copy too.
        for (unsigned slot = 0; m_composite && slot < ITEM_EQUIP_SLOTS; ++slot)
            CompositeSetSlotItem(*composite, slot, CompositeGetSlotItem(m_composite, slot), 0);
    } else {
        *composite = CompositeMonsterCreateForAgent(m_agentId, m_classId, m_pos, model, nullptr);
    }
    if (*model && ModelIsLoaded(*model))
        ModelPlaySequence(*model, LOOK_SEQ_PORTRAIT, 0);
}

// ---------------------------------------------------------------------------
// Hands

void AvChar::SetHandSlot(uint32_t hand, uint32_t itemId)
{
    // Hand items go on both composites, so the base is already right when an override ends.
    if (m_composite)
        CompositeSetSlotItem(m_composite, hand, itemId, 0);
    if (m_overrideComposite)
        CompositeSetSlotItem(m_overrideComposite, hand, itemId, 0);
}

// Records ids and types of both hands and derives weapon kind and sound from them. It does not
// change what is shown on the composite; Equip, Unequip and ShowHeldObjects do that.
void AvChar::SetItems(uint32_t mainItemId, uint32_t offItemId)
{
    const uint32_t ids[2] = {mainItemId, offItemId};
    for (unsigned hand = 0; hand < 2; ++hand) {
        const ItemCliData* data = ids[hand] ? ItemCliGetData(ids[hand]) : nullptr;
        // Unknown items and empty hands both become ITEM_TYPE_NONE, which Unequip tests before it
        // recomputes anything.
        m_itemType[hand] = data ? data->type : uint8_t(ITEM_TYPE_NONE);
        m_itemId[hand] = uint16_t(ids[hand]);
    }
    const uint8_t oldKind = m_weaponKind;
    uint8_t kind = 0;
    uint8_t sound = 0;
    AvcharappearWeaponOfType(m_itemType[0], mainItemId, &kind, &sound);
    // An off-hand item of type 24 turns the kind into 1 but leaves the sound alone: main type 2
    // with it gives kind 1 and sound 2. Main types 22 and 36 keep their own kind.
    if (m_itemType[1] == 24 && m_itemType[0] != 22 && m_itemType[0] != 36)
        kind = 1;
    m_weaponKind = kind;
    m_weaponSound = sound;
    // Animations depend on the weapon kind, but the stance is chosen anew only while animation 2
    // or 3 runs, so other animations are not cut short.
    if (kind != oldKind && (m_animation == 2 || m_animation == 3))
        StanceOrMove();
}

void AvChar::Equip(uint32_t hand, uint32_t itemId)
{
    if (hand >= ITEM_EQUIP_SLOTS) {
        AvLog(2, "(AgentId=%u) hand %u dropped", m_agentId, hand);
        return;
    }
    if (!ItemCliValidate(itemId)) {
        LogNamed(2, "(AgentId=%d) equipped unreported item #%d", int(m_agentId), int(itemId));
        return;
    }
    // Armour and costumes (slots 2 to 8) go on the composite alone.
    if (hand > 1) {
        if (m_composite)
            CompositeSetSlotItem(m_composite, hand, itemId, 0);
        return;
    }
    if (hand == 0)
        SetItems(itemId, m_itemId[1]);
    else
        SetItems(m_itemId[0], itemId);
    const uint32_t status = m_dataVisible.status;
    if (AvcharappearHeldState(status))
        ShowHeldObjects();
    else if (hand == 0 && (status & LOOK_STATUS_DRAWN))
        ShowSheathed();
    else
        SetHandSlot(hand, itemId);
}

void AvChar::Unequip(uint32_t hand)
{
    if (hand >= ITEM_EQUIP_SLOTS) {
        AvLog(2, "(AgentId=%u) hand %u dropped", m_agentId, hand);
        return;
    }
    if (hand > 1) {
        if (m_composite)
            CompositeSetSlotItem(m_composite, hand, 0, 0);
        return;
    }
    if (m_itemType[hand] != ITEM_TYPE_NONE)
        SetItems(hand == 0 ? 0 : m_itemId[0], hand == 0 ? m_itemId[1] : 0);
    const uint32_t status = m_dataVisible.status;
    if (AvcharappearHeldState(status))
        ShowHeldObjects();
    else if (hand == 0 && (status & LOOK_STATUS_DRAWN))
        ShowSheathed();
    // Needed even after the calls above: with both hands empty ShowHeldObjects usually returns
    // before it touches a slot, and ShowSheathed returns early without a main item, so the old
    // item would stay visible.
    SetHandSlot(hand, 0);
}

void AvChar::ReleaseLinkKinds(uint32_t first, uint32_t last)
{
    for (LinkObject* link = m_linkList.Head(); link;) {
        LinkObject* next = m_linkList.Next(link);
        if (link->kind >= first && link->kind <= last)
            ReleaseLink(link->kind, link->key);
        link = next;
    }
}

// Shows what the status says is in the hands in place of the equipped items. Held objects are
// links of kinds 7 to 10, and a hand covered by one has its composite slot set to 0. The weapon
// kind may be replaced too, so that stances fit the object.
void AvChar::ShowHeldObjects()
{
    const uint32_t status = m_dataVisible.status;
    // Example: status 0x01020000 gives k = 2 and t = 1. Case 2 picks main object 369359 and off
    // object 369356, then t = 1 replaces the off object with 175885 on link kind 8. Weapon kind 1
    // from case 2 stays.
    const uint32_t k = (status >> 16) & 0xFF;
    const uint32_t t = (status >> 24) & 0x7F;
    // ShowSheathed uses the same kinds, so this clears whichever of the two displays was up.
    ReleaseLinkKinds(7, 10);
    // Code 5 is the one that shows an object even with both hands empty.
    if (!m_itemId[0] && !m_itemId[1] && k != 5)
        return;
    if (m_itemType[0] == 6 || !AvcharappearHeldState(status)) {
        SetHandSlot(0, m_itemId[0]);
        SetHandSlot(1, m_itemId[1]);
        // Recomputes the weapon kind from the real items, because an earlier held object may have
        // overwritten it.
        SetItems(m_itemId[0], m_itemId[1]);
        return;
    }
    uint32_t mainObject = 0;
    uint32_t offObject = 0;
    uint32_t offKind = 9;
    int32_t weaponKind = -1;
    switch (k) {
        case 1:
            mainObject = 369360;
            weaponKind = 11;
            break;
        case 2:
            mainObject = 369359;
            offObject = 369356;
            offKind = 10;
            weaponKind = 1;
            break;
        case 3:
            if (m_itemType[0] != 2 && m_itemType[0] != 27)
                return;
            mainObject = 14392;
            weaponKind = 1;
            break;
        case 4:
            mainObject = 14392;
            offObject = 158394;
            offKind = 8;
            weaponKind = 9;
            break;
        case 5:
            mainObject = 14392;
            weaponKind = 2;
            break;
        default:
            break;
    }
    // The second code is applied after the first and can replace its off-hand object. Value 2 has
    // an effect only with a main item of type 2.
    if (t == 1) {
        offObject = 175885;
        offKind = 8;
    } else if (t == 2 && m_itemType[0] == 2) {
        offObject = 230701;
        offKind = 8;
        weaponKind = 9;
    }
    // The slot is emptied before the link is attached, so that the item and the object are not
    // shown in the same hand. A hand without an object gets its item back.
    if (mainObject) {
        SetHandSlot(0, 0);
        AttachLink(9, 0, mainObject, 1.0f, LOOK_LINK_FLAG_NO_WAIT);
    } else {
        SetHandSlot(0, m_itemId[0]);
    }
    if (offObject) {
        SetHandSlot(1, 0);
        AttachLink(offKind, 0, offObject, 1.0f, LOOK_LINK_FLAG_NO_WAIT);
    } else {
        SetHandSlot(1, m_itemId[1]);
    }
    // A negative value means the status asks for no kind of its own, and the one from SetItems
    // stays.
    if (weaponKind >= 0) {
        m_weaponKind = uint8_t(weaponKind);
        if (m_animation == 2 || m_animation == 3)
            StanceOrMove();
    }
}

// Handles the main hand when no held object is up: with status bit 0x8000 set, a model chosen by
// item type replaces the item on the composite, otherwise the item itself is shown. The off hand
// is left as it is.
void AvChar::ShowSheathed()
{
    const uint32_t status = m_dataVisible.status;
    // Held objects use the same link kinds, so going on would release them. ShowHeldObjects is in
    // charge in that state.
    if (AvcharappearHeldState(status))
        return;
    ReleaseLinkKinds(7, 10);
    if (!m_itemId[0])
        return;
    if (m_itemType[0] == 6 || !(status & LOOK_STATUS_DRAWN)) {
        SetHandSlot(0, m_itemId[0]);
        return;
    }
    uint32_t kind = 0;
    uint32_t file = 0;
    // The link kind settles where the model hangs: 8 the off hand, 9 the main hand, 7 one copy in
    // each. Types not listed have no such model and keep their composite slot as it was.
    switch (m_itemType[0]) {
        case 2:
            kind = 9;
            file = 153621;
            break;
        case 5:
            kind = 8;
            file = 153624;
            break;
        case 15:
            kind = 8;
            file = 153627;
            break;
        case 22:
            kind = 9;
            file = 153630;
            break;
        case 26:
            kind = 9;
            file = 153633;
            break;
        case 27:
            kind = 9;
            file = 153636;
            break;
        case 32:
            kind = 7;
            file = 164529;
            break;
        case 35:
            kind = 8;
            file = 265607;
            break;
        case 36:
            kind = 9;
            file = 265608;
            break;
        default:
            return;
    }
    SetHandSlot(0, 0);
    AttachLink(kind, 0, file, 1.0f, LOOK_LINK_FLAG_NO_WAIT);
}

// ---------------------------------------------------------------------------
// Tint, glow and team colour

void AvChar::ApplyTint()
{
    if (!(m_flags & VIEW_FLAG_RENDERED))
        return;
    const bool teamMap = (AvMapGetFlags() & MISSION_FLAG_40000) != 0;
    const uint32_t colour = m_data ? m_data->teamColor : 0;
    // A team colour on a team map overrules CHAR_FLAG_NO_TEAM_COLOR. Without one, the flag decides
    // whether a cape may be shown.
    const bool inUse = (teamMap && colour) || !(m_charFlags & CHAR_FLAG_NO_TEAM_COLOR);
    if (m_playerId) {
        if (m_composite) {
            // Runs even when no colour is in use, so that a cape or colour set earlier does not
            // stay on the composite.
            CompositeRebuild(m_composite);
            if (inUse) {
                const uint32_t guild = m_data ? m_data->guildId : 0;
                const GuildCliCape* cape = guild ? GuildCliGetCape(guild) : nullptr;
                if (cape)
                    CompositeSetGuildData(m_composite, cape, teamMap ? colour : 0);
                else if (teamMap && colour)
                    CompositeSetTeamColor(m_composite, colour);
            }
        }
    } else if (teamMap && colour && m_model) {
        // The tint texture is taken once and the flag remembers it, so repeated calls do not take
        // it again and one release is enough.
        if (!(m_charFlags & CHAR_FLAG_TINT_HELD)) {
            ModelGetTextureId(m_model, LOOK_TEXTURE_TINT);
            m_charFlags |= CHAR_FLAG_TINT_HELD;
        }
        uint32_t rgba = 0;
        ConstColorTeamGet(&rgba, colour);
        // The team colour has its first component in the top byte: 0xFF8000FF gives 1.0, 0.502,
        // 0.0 and 1.0. SetGlow reads a different layout.
        const float tint[4] = {float((rgba >> 24) & 0xFF) / 255.0f,
                               float((rgba >> 16) & 0xFF) / 255.0f,
                               float((rgba >> 8) & 0xFF) / 255.0f, float(rgba & 0xFF) / 255.0f};
        ModelSetTintColor(m_model, 0, tint);
    } else if ((m_charFlags & CHAR_FLAG_TINT_HELD) && !(m_charFlags & CHAR_FLAG_GLOW)) {
        if (m_model)
            ModelReleaseTextureId(m_model, LOOK_TEXTURE_TINT);
        m_charFlags &= ~CHAR_FLAG_TINT_HELD;
    }
    if (IsPlateShown())
        RefreshPlate(m_flags, m_flags, true);
}

void AvChar::EnableTint(bool on)
{
    ShowTeamColor(on);
}

void AvChar::SetGlow(uint32_t glowId)
{
    const ConstGlow* glow = glowId < CONST_GLOWS ? ConstGlowGet(glowId) : nullptr;
    if (!glow || !m_model) {
        AvLog(2, "(AgentId=%u) glow %u dropped", m_agentId, glowId);
        return;
    }
    // Takes the texture unless a team tint already holds it, since both share CHAR_FLAG_TINT_HELD
    // and a single release.
    if (!(m_charFlags & CHAR_FLAG_TINT_HELD))
        ModelGetTextureId(m_model, LOOK_TEXTURE_TINT);
    m_charFlags |= CHAR_FLAG_TINT_HELD | CHAR_FLAG_GLOW;
    // The glow colour has its first component in bits 16 to 23 and its alpha is fixed: 0xFF8000
    // gives 1.0, 0.502, 0.0, 1.0. The top byte is ignored.
    const float tint[4] = {float((glow->color >> 16) & 0xFF) / 255.0f,
                           float((glow->color >> 8) & 0xFF) / 255.0f,
                           float(glow->color & 0xFF) / 255.0f, 1.0f};
    ModelSetTintColor(m_model, 0, tint);
}

void AvChar::ShowTeamColor(bool on)
{
    const uint32_t flags =
        on ? m_charFlags & ~CHAR_FLAG_NO_TEAM_COLOR : m_charFlags | CHAR_FLAG_NO_TEAM_COLOR;
    // The flag is stored inverted, set meaning off. An unchanged value returns here and spares
    // players the composite rebuild in ApplyTint.
    if (flags == m_charFlags)
        return;
    m_charFlags = flags;
    ApplyTint();
}

// ---------------------------------------------------------------------------
// Links

uint32_t AvChar::GetLinkBone(uint32_t kind, HModel model, unsigned index) const
{
    uint32_t bone = 0;
    switch (kind) {
        case 0:
            bone = LOOK_BONE_HAND_MAIN;
            break;
        case 2:
            bone = LOOK_BONE_HEAD;
            break;
        case 3:
            bone = LOOK_BONE_DEFAULT;
            break;
        case 4:
        case 5:
        case 7:
            bone = index ? LOOK_BONE_HAND_MAIN : LOOK_BONE_HAND_OFF;
            break;
        case 8:
            bone = LOOK_BONE_HAND_OFF;
            break;
        case 9:
            bone = LOOK_BONE_HAND_MAIN;
            break;
        case 10:
            bone = LOOK_BONE_BACK;
            break;
        default:
            bone = model && ModelIsLoaded(model) ? ModelGetSkeletonValue(model) : 0;
            break;
    }
    const AnimSet* set = m_animSetOverride ? m_animSetOverride : m_animSet;
    // A bone that the set lacks is replaced by the default one, as is a missing set, so the result
    // is never 0.
    if (!bone || !set || !AnimSetHasKey(set, bone))
        return LOOK_BONE_DEFAULT;
    return bone;
}

AvChar::LinkObject* AvChar::AttachLink(uint32_t kind, uint32_t key, uint32_t modelFile, float scale,
                                       uint32_t flags)
{
    // Callers must expect null: dead characters, views without a model and file 0 get no link.
    if (IsDead() || !m_model || !modelFile)
        return nullptr;
    char16_t name[FILE_ID_NAME_CHARS];
    AvcharappearNameOfFile(modelFile, name);
    if (!(flags & LOOK_LINK_FLAG_NO_WAIT) && !ModelPreload(name))
        return nullptr;
    if (flags & LOOK_LINK_FLAG_UNIQUE) {
        // Links that are fading do not count, so a new one can go up while the old one with the
        // same kind and key still fades.
        for (LinkObject* link = m_linkList.Head(); link; link = m_linkList.Next(link))
            if (link->kind == kind && link->key == key && !link->releasing)
                return nullptr;
    }
    // An attach scale other than 1.0 on the parent model replaces the caller's scale; the two are
    // not multiplied.
    const float attachScale = ModelGetAttachScale(m_model);
    if (attachScale != 1.0f)
        scale = attachScale;
    LinkObject* link = NewLink(kind, key, m_model);
    for (unsigned i = 0; i < AvcharappearLinkModelCount(kind); ++i) {
        HModel model = ModelLoad(name, m_pos, 0, nullptr);
        if (scale != 0 && scale != 1.0f)
            ModelSetScale(model, scale);
        HangLinkModel(link, i, model);
    }
    return link;
}

// Creates an empty link at the end of this view's list. It takes its own handle to the parent, so
// the parent model stays valid for the unlink in FreeLink even after the view has moved on to
// another model.
AvChar::LinkObject* AvChar::NewLink(uint32_t kind, uint32_t key, HModel parent)
{
    void* block =
        BlockPoolAlloc(&s_avcharappear.linkPool, sizeof(LinkObject), "IAgentView::LinkObject");
    LinkObject* link = new (block) LinkObject;
    link->kind = kind;
    link->key = key;
    link->parent = HandleDuplicate(parent);
    m_linkList.LinkTail(link);
    return link;
}

// Takes over the model handle: FreeLink closes it, and the caller must not.
void AvChar::HangLinkModel(LinkObject* link, unsigned index, HModel model)
{
    ModelSetSort(model, 2);
    // The bone is stored because FreeLink must unlink from the same one, and GetLinkBone could
    // answer differently once the animation set has changed.
    link->bone[index] = GetLinkBone(link->kind, model, index);
    ModelLink(link->parent, link->bone[index], model, 0);
    link->model[index] = model;
}

// The single place where a link ends. Models are unlinked while the parent handle is still open,
// then the handles are closed, the link leaves its list and the block returns to the pool. The
// pointer is dead afterwards.
void AvChar::FreeLink(LinkObject* link)
{
    for (unsigned i = 0; i < 2; ++i) {
        if (!link->model[i])
            continue;
        if (link->parent)
            ModelUnlink(link->parent, link->bone[i], link->model[i]);
        HandleClose(link->model[i]);
    }
    if (link->parent)
        HandleClose(link->parent);
    link->m_link.Unlink();
    link->~LinkObject();
    BlockPoolFree(&s_avcharappear.linkPool, link);
}

// Begins the fade of a link's models: frees it at once when nothing fades,
// else marks it releasing until a trigger finishes it.
void AvChar::FadeLink(LinkObject* link)
{
    // The longest fade counts: if a pair of models needs 0.5 and 1.2, the link is freed after 1.2.
    float left = 0;
    for (unsigned i = 0; i < 2; ++i)
        if (link->model[i])
            left = std::max(left, ModelStopEffects(link->model[i], true));
    if (left <= 0) {
        FreeLink(link);
        return;
    }
    // From here ReleaseLink and the unique test in AttachLink pass this link over.
    link->releasing = 1;
    // The trigger carries kind and key, not the link pointer, because ReleaseLinks can free the
    // link before the time is up. FinishLinkRelease then looks for it and may find nothing.
    AddTrigger(left, LOOK_TRIGGER_LINK_RELEASE, link->kind,
               reinterpret_cast<void*>(uintptr_t(link->key)));
}

void AvChar::ReleaseLink(uint32_t kind, uint32_t key)
{
    for (LinkObject* link = m_linkList.Head(); link; link = m_linkList.Next(link)) {
        if (link->kind == kind && link->key == key && !link->releasing) {
            FadeLink(link);
            return;
        }
    }
}

// The counterpart of the trigger set in FadeLink. It accepts only links marked releasing, so a
// fresh link with the same kind and key survives.
void AvChar::FinishLinkRelease(uint32_t kind, uint32_t key)
{
    for (LinkObject* link = m_linkList.Head(); link; link = m_linkList.Next(link)) {
        if (link->kind == kind && link->key == key && link->releasing) {
            FreeLink(link);
            return;
        }
    }
}

void AvChar::ReleaseLinks(bool immediate, uint32_t sparedKind)
{
    for (LinkObject* link = m_linkList.Head(); link;) {
        // The successor is taken first, since FreeLink and a fade with nothing to wait for both
        // destroy the current link.
        LinkObject* next = m_linkList.Next(link);
        // Kind 11 outlasts every release of all kinds.
        if (link->kind != sparedKind && link->kind != LOOK_LINK_KIND_SPARED) {
            if (immediate)
                FreeLink(link);
            else if (!link->releasing)
                FadeLink(link);
        }
        link = next;
    }
}

// Spares nothing, not even kind 11. FreeLink takes the head off the list, so the loop ends when
// the list is empty.
void AvChar::FreeAllLinks()
{
    while (LinkObject* link = m_linkList.Head())
        FreeLink(link);
}

// ---------------------------------------------------------------------------
// NPC markers

void AvChar::SetNpcMarker(uint32_t markerId)
{
    const ConstNpcBang* row = markerId < CONST_NPC_BANGS ? ConstNpcBangGet(markerId) : nullptr;
    if (!row) {
        AvLog(2, "(AgentId=%u) marker %u dropped", m_agentId, markerId);
        return;
    }
    const uint32_t classFlags = GetClassFlags();
    // The class flags choose among three sizes of file in the row's order; flag 0x80 wins over
    // 0x40 when both are set.
    const uint32_t file = (classFlags & LOOK_CLASS_FLAG_MARKER_C)   ? row->files[2]
                          : (classFlags & LOOK_CLASS_FLAG_MARKER_B) ? row->files[1]
                                                                    : row->files[0];
    // Markers with another id fade out. One with the same id is left alone, and the unique flag
    // below then keeps a second copy from being added.
    for (LinkObject* link = m_linkList.Head(); link;) {
        LinkObject* next = m_linkList.Next(link);
        if (link->kind == 3 && link->key != markerId && !link->releasing)
            FadeLink(link);
        link = next;
    }
    AttachLink(3, markerId, file, 1.0f, LOOK_LINK_FLAG_UNIQUE | LOOK_LINK_FLAG_NO_WAIT);
    m_charFlags |= CHAR_FLAG_NPC_MARKER;
    ManagerApplyFilters(this);
}

void AvChar::ClearNpcMarker()
{
    ReleaseLinkKinds(3, 3);
    m_charFlags &= ~CHAR_FLAG_NPC_MARKER;
    ManagerApplyFilters(this);
}

// ---------------------------------------------------------------------------
// Effect models waiting for their file

AvChar::PendingGhost* AvChar::NewPendingGhost(AvChar* owner, const char16_t* fileName,
                                              uint32_t sequence, float time, uint32_t placement)
{
    void* block =
        BlockPoolAlloc(&s_avcharappear.ghostPool, sizeof(PendingGhost), "IAgentView::PendingGhost");
    PendingGhost* ghost = new (block) PendingGhost;
    ghost->owner = owner;
    ghost->time = time;
    ghost->sequence = sequence;
    ghost->placement = placement;
    unsigned i = 0;
    // The name is cut to fit and always terminated. A null name becomes an empty one, for which
    // SpawnGhost shows nothing.
    for (; fileName && fileName[i] && i + 1 < std::size(ghost->fileName); ++i)
        ghost->fileName[i] = fileName[i];
    ghost->fileName[i] = 0;
    if (owner) {
        for (unsigned axis = 0; axis < 3; ++axis)
            ghost->pos[axis] = owner->m_pos[axis];
    }
    return ghost;
}

// Takes over the request. It may be freed before this returns, so callers set all fields first and
// do not touch it afterwards.
void AvChar::SubmitPendingGhost(PendingGhost* ghost)
{
    ghost->fileId = FileIdFromName(ghost->fileName);
    if (ghost->fileId && !ModelPreload(ghost->fileName)) {
        // The name may point at a temporary: the id names the file again
        // once it arrives.
        ghost->fileName[0] = 0;
        s_avcharappear.pending.LinkTail(ghost);
        return;
    }
    SpawnGhost(ghost);
    AvcharappearFreePendingGhost(ghost);
}

// Must be called repeatedly for waiting effects to appear. Requests whose file is still missing
// stay queued for the next call, with no limit on the wait.
void AvCharPollPendingGhosts()
{
    for (PendingGhost* ghost = s_avcharappear.pending.Head(); ghost;) {
        PendingGhost* next = s_avcharappear.pending.Next(ghost);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(ghost->fileId, name);
        if (ModelPreload(name)) {
            // The name was blanked when the request was queued, and SpawnGhost gives up on a blank
            // one, so it is restored from the id first.
            std::copy(name, name + FILE_ID_NAME_CHARS, ghost->fileName);
            AvChar::SpawnGhost(ghost);
            AvcharappearFreePendingGhost(ghost);
        }
        ghost = next;
    }
}

// Shows the effect in one of two ways: as a ghost at a point or at the owner, or as a model linked
// straight to the owner's bone. The request itself stays the caller's to free.
void AvChar::SpawnGhost(PendingGhost* ghost)
{
    if (!ghost->fileName[0])
        return;
    AvChar* owner = ghost->owner;
    // Without an owner, or with one that has no agent id, there is nobody to attach to, so the
    // stored position is used whatever the placement says.
    const bool atPoint =
        (ghost->placement & IAgentView::PENDING_AT_POINT) || !owner || !owner->m_agentId;
    float pos[3] = {ghost->pos[0], ghost->pos[1], ghost->pos[2]};
    if (!atPoint) {
        // A ghost that waited for its file starts where its owner is now.
        for (unsigned axis = 0; axis < 3; ++axis)
            pos[axis] = owner->m_pos[axis];
    }
    uint32_t createFlags = ghost->createFlags | 0x2;
    if (ghost->ghostFlags & GHOST_FLAG_MODEL_ALT)
        createFlags |= 0xA;
    HModel model = AvGhostTakeModel(ghost->fileName, pos, createFlags);
    if (!ModelIsLoaded(model)) {
        // Every showing asks again: the log says it once in a while.
        LOG_AT(2, "Effect model of file %u cannot be made", ghost->fileId);
        HandleClose(model);
        return;
    }
    ModelSetSort(model, 2);
    const uint32_t bone = ModelGetSkeletonValue(model);
    const uint32_t fileFlags = ModelGetFileValue(model);
    const uint32_t modelFlags = ModelGetGhostFlags(model);
    // All of these must hold for a direct link. If one fails, for example because the file names
    // no bone, the effect becomes a ghost instead.
    const bool linked = (ghost->placement & IAgentView::PENDING_LINK_TO_OWNER) && bone &&
                        !(fileFlags & 0x200) && !atPoint && owner->m_model;
    if (!linked) {
        const uint32_t flags = ghost->ghostFlags | GHOST_FLAG_NO_PRELOAD;
        AvGhost* made = atPoint
                            ? AvGhostCreateAtPoint(model, ghost->sequence, ghost->time, pos, flags)
                            : AvGhostCreateAtAgent(model, ghost->sequence, ghost->time,
                                                   owner->m_agentId, flags);
        HandleClose(model);
        if (!made) {
            LOG_AT(2, "Ghost of file %u cannot be made", ghost->fileId);
            return;
        }
        // Passes the same name and flags that AvGhostTakeModel was asked with above, so the two
        // calls must stay in step.
        AvGhostKeepModel(made, ghost->fileName, createFlags);
        if (!atPoint) {
            if ((ghost->placement & IAgentView::PENDING_FOLLOW_OWNER) || (modelFlags & 0x10) ||
                (ghost->ghostFlags & GHOST_FLAG_WATER_EFFECT) || (fileFlags & 0x200))
                AvGhostFollowAgent(made, owner->m_agentId);
            // The target may have left while the file was loading, so it is looked up before the
            // ghost is linked to it or turned towards it.
            if (ghost->target && ManagerFindAgent(ghost->target)) {
                if (fileFlags & 0x200)
                    AvGhostLinkToAgent(made, ghost->target);
                else if (modelFlags & 0x20)
                    AvGhostFaceAgent(made, ghost->target);
            }
        }
        if (ghost->teamColor)
            AvGhostSetTeamColor(made, ghost->teamColor);
        if ((ghost->placement & IAgentView::PENDING_SCALE_BY_RADIUS) && owner)
            AvGhostSetScale(made, owner->Radius() * LOOK_GHOST_SCALE_PER_RADIUS);
        return;
    }
    // For this bone value a second model is loaded with the same flags, since one model goes on
    // the off hand and the other on the main hand.
    if (bone == LOOK_BONE_BOTH_HANDS) {
        HModel second = ModelLoad(ghost->fileName, pos, createFlags, nullptr);
        ModelSetSort(second, 2);
        ModelLink(owner->m_model, LOOK_BONE_HAND_OFF, second, 3);
        HandleClose(second);
        ModelLink(owner->m_model, LOOK_BONE_HAND_MAIN, model, 3);
    } else {
        ModelLink(owner->m_model, bone, model, 3);
    }
    HandleClose(model);
}

void AvChar::ShowEffectFile(uint32_t fileId, uint32_t target)
{
    char16_t name[FILE_ID_NAME_CHARS];
    AvcharappearNameOfFile(fileId, name);
    ShowEffectName(name, target);
}

void AvChar::ShowEffectName(const char16_t* fileName, uint32_t target)
{
    PendingGhost* ghost = NewPendingGhost(this, fileName, 0, 0, IAgentView::PENDING_LINK_TO_OWNER);
    // Value 8 together with the 0x2 that SpawnGhost adds makes 0xA, the same flags that
    // GHOST_FLAG_MODEL_ALT leads to there.
    ghost->createFlags = IsControlled() ? 8 : 0;
    ghost->target = target;
    SubmitPendingGhost(ghost);
}

void AvChar::SpawnHitGhost(uint32_t toward, uint32_t kind)
{
    if (kind > 2)
        return;
    const AvAgent* other = toward ? ManagerFindAgent(toward) : nullptr;
    // Direction used when there is no other agent or it stands at the same place; the length test
    // also prevents a division by zero.
    float dx = 1.0f;
    float dy = 0.0f;
    if (other) {
        const float x = other->m_pos[0] - m_pos[0];
        const float y = other->m_pos[1] - m_pos[1];
        const float length = std::sqrt(x * x + y * y);
        if (length > 0) {
            dx = x / length;
            dy = y / length;
        }
    }
    char16_t name[FILE_ID_NAME_CHARS];
    AvcharappearNameOfFile(LOOK_HIT_GHOST_FILES[kind], name);
    PendingGhost* ghost = NewPendingGhost(this, name, 0, 0, IAgentView::PENDING_AT_POINT);
    // The effect sits half a radius from the centre, towards the other agent. With the other at
    // offset (30, 40) the length is 50 and the direction (0.6, 0.8); a radius of 20 then moves the
    // point by (6, 8).
    const float half = Radius() * 0.5f;
    ghost->pos[0] = m_pos[0] + dx * half;
    ghost->pos[1] = m_pos[1] + dy * half;
    ghost->pos[2] = m_pos[2] - 0.45f * Height();
    const bool either = IsControlled() || (other && other->m_type == AV_TYPE_CHAR &&
                                           static_cast<const AvChar*>(other)->IsControlled());
    ghost->ghostFlags = either ? GHOST_FLAG_MODEL_ALT : 0;
    SubmitPendingGhost(ghost);
}

void AvCharDropPendingGhosts(AvChar* view)
{
    for (PendingGhost* ghost = s_avcharappear.pending.Head(); ghost;) {
        PendingGhost* next = s_avcharappear.pending.Next(ghost);
        // Drops requests that this view owns or that aim at it. The id test matters: without it a
        // view with id 0 would match every request that has no target.
        if (ghost->owner == view || (view->m_agentId && ghost->target == view->m_agentId))
            AvcharappearFreePendingGhost(ghost);
        ghost = next;
    }
}

unsigned AvCharCountPendingGhosts()
{
    unsigned n = 0;
    for (PendingGhost* ghost = s_avcharappear.pending.Head(); ghost;
         ghost = s_avcharappear.pending.Next(ghost))
        ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Held items and dancers

void AvCharHoldItem(uint32_t itemAgent, uint32_t holderAgent)
{
    // Pairs are not checked for duplicates; adding the same one twice makes AvCharCountHeldItems
    // count it twice.
    s_avcharappear.held.Push({itemAgent, holderAgent});
}

unsigned AvCharCountHeldItems(uint32_t holderAgent)
{
    unsigned n = 0;
    for (unsigned i = 0; i < s_avcharappear.held.Count(); ++i)
        n += s_avcharappear.held[i].holder == holderAgent;
    return n;
}

void AvChar::DropHeldItems()
{
    // Runs backwards, so removing an entry does not shift those still to be visited.
    for (unsigned i = s_avcharappear.held.Count(); i-- > 0;) {
        if (s_avcharappear.held[i].holder != m_agentId)
            continue;
        const uint32_t item = s_avcharappear.held[i].item;
        // The entry goes before Drop is called, so the table no longer lists the item while its
        // view reacts.
        s_avcharappear.held.RemoveAt(i);
        if (AvItem* view = AvItemFind(item))
            view->Drop(true);
    }
}

void AvCharAddDancer(uint32_t agent, AvGhost* ghost)
{
    // Inserts in front of the first entry whose id is not smaller, which keeps the table sorted.
    // For an agent listed twice the newer entry comes first, and RemoveDancer takes that one.
    unsigned i = 0;
    while (i < s_avcharappear.dancers.Count() && s_avcharappear.dancers[i].agent < agent)
        ++i;
    s_avcharappear.dancers.Insert(i, {agent, ghost});
}

void AvChar::RemoveDancer()
{
    for (unsigned i = 0; i < s_avcharappear.dancers.Count(); ++i) {
        if (s_avcharappear.dancers[i].agent == m_agentId) {
            // A lifetime of 0 ends the ghost; one that has already finished is left alone and just
            // loses its entry.
            if (AvGhostIsActive(s_avcharappear.dancers[i].ghost))
                AvGhostSetLifetime(s_avcharappear.dancers[i].ghost, 0);
            s_avcharappear.dancers.RemoveAt(i);
            break;
        }
    }
    m_charFlags &= ~CHAR_FLAG_DANCER;
}

void AvCharAppearShutdown()
{
    for (unsigned i = 0; i < s_avcharappear.dancers.Count(); ++i)
        if (AvGhostIsActive(s_avcharappear.dancers[i].ghost))
            AvGhostSetLifetime(s_avcharappear.dancers[i].ghost, 0);
    s_avcharappear.dancers.Clear();
    // Waiting requests are freed one by one before their pool goes, because unlinking and
    // destroying them touches pool memory.
    while (PendingGhost* ghost = s_avcharappear.pending.Head())
        AvcharappearFreePendingGhost(ghost);
    s_avcharappear.held.Clear();
    // The links of all views live in this pool, so views must have freed theirs through
    // FreeAllLinks before this runs.
    BlockPoolDestroy(&s_avcharappear.linkPool);
    BlockPoolDestroy(&s_avcharappear.ghostPool);
}

// ---------------------------------------------------------------------------
// Voice and lip sync

void AvChar::PlayVoice(uint32_t soundFile, uint32_t flags)
{
    if (m_voiceSound && SndIsPlaying(m_voiceSound))
        return;
    if (m_voiceSound) {
        HandleClose(m_voiceSound);
        m_voiceSound = nullptr;
    }
    char16_t name[FILE_ID_NAME_CHARS];
    AvcharappearNameOfFile(soundFile, name);
    // The no-handle flag is removed because the handle is needed here, both for the playing test
    // and for lip sync.
    const uint32_t playFlags =
        (flags & ~LOOK_SOUND_NO_HANDLE) | (m_playerId ? LOOK_SOUND_PLAYER : 0);
    m_voiceSound = SndPlayAt(name, playFlags, m_pos, 0);
    if ((flags & LOOK_SOUND_LIP_SYNC) && m_voiceSound)
        SetLipSync(m_voiceSound);
}

void AvChar::SetLipSync(HSound sound)
{
    // Ends the previous lip sync first, including its sound and the mouth movement on the model.
    StopLipSync();
    ASSERT_MSG(!m_lipSyncSound, "!m_lipSyncSound");
    if (!sound)
        return;
    // A handle of its own, because PlayVoice may close m_voiceSound independently of the lip sync.
    m_lipSyncSound = HandleDuplicate(sound);
    if (m_model)
        ModelPlayDeformer(m_model, LOOK_SEQ_MOUTH, 1.0f, 0);
}

void AvChar::StopLipSync()
{
    if (!m_lipSyncSound)
        return;
    // Stops the sound as well as the mouth, so ending the lip sync cuts off a voice that is still
    // being spoken.
    if (SndIsPlaying(m_lipSyncSound))
        SndStop(m_lipSyncSound, 0);
    HandleClose(m_lipSyncSound);
    m_lipSyncSound = nullptr;
    if (m_model)
        ModelStopDeformer(m_model, LOOK_SEQ_MOUTH);
}

// ---------------------------------------------------------------------------
// Materials

uint32_t AvChar::GetMaterial(unsigned slot) const
{
    uint32_t flags = 0;
    // Players are judged by the item class flags of the given slot. Others use the flags of their
    // model file, where the slot plays no part, and a model not yet loaded gives 0.
    if (m_playerId && m_composite)
        flags = CompositeGetSlotClassFlags(m_composite, slot);
    else if (m_model && ModelIsLoaded(m_model))
        flags = ModelGetFileValue(m_model);
    // Pairs of source flag and material bit. Several can match: flags 0x810 give 0x2 and 0x20, so
    // the result is 0x22.
    static const uint32_t s_map[9][2] = {{0x1, 0x1},     {0x800, 0x2},   {0x400, 0x4},
                                         {0x2000, 0x10}, {0x10, 0x20},   {0x8, 0x40},
                                         {0x80, 0x80},   {0x100, 0x100}, {0x4000, 0x200}};
    uint32_t material = 0;
    for (const auto& pair : s_map)
        if (flags & pair[0])
            material |= pair[1];
    // Bit 0x8 is absent from the table, so it appears only when nothing matched, and callers never
    // get 0.
    return material ? material : 0x8;
}
