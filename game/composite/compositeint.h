// The composite objects behind the handles: the common composite with its
// equip slots and links, the player composite with its components, and the
// component record with its colour adjustments. Module state (the current
// player composite, the list of all composites and the pending list) lives
// in compositeobj.cpp.
#pragma once

#include "base/rtl/handle.h"
#include "game/composite/composite.h"
#include "game/item/itemcli.h"

#include <cstdint>

const uint32_t COMPOSITE_HANDLE_KEY = HANDLE_KEY_COMPOSITE_PLAYER; // "comp"
const uint32_t COMPOSITE_SLOT_COSTUME_BODY = 7;
const uint32_t COMPOSITE_SLOT_COSTUME_HEAD = 8;
const uint32_t COMPOSITE_PROFESSION_NONE = 11;
const unsigned COMPOSITE_COMPONENT_NONE = 8;
const uint32_t COMPOSITE_ITEM_FLAG_COMPOSITE = 0x4;
const uint32_t COMPOSITE_ITEM_FLAG_DYE = 0x20000000;
const uint32_t COMPOSITE_ITEM_FLAG_COSTUME = 0x20000006;
// The model attach points of the four links.
extern const uint32_t COMPOSITE_ACTION_POINTS[COMPOSITE_LINKS];

// Five values for GrTextureAdjust: a hair or skin colour record converted,
// or a decoded dye.
struct CompositeColor
{
    bool set = false;
    float values[5] = {};

    void FromRecord(const uint8_t* record);
    void FromValues(const float* five);
    void Apply(HGrTexture texture) const;
};

// One base part or item part of a player composite.
class CICompositeComponent
{
  public:
    static const uint32_t FLAG_DYE = 0x1;     // texture 0 dyed through mask 1
    static const uint32_t FLAG_RECOLOR = 0x2; // texture 2 recoloured
    static const uint32_t FLAG_HALF = 0x8;
    static const uint32_t FLAG_OVERLAY = 0x10;
    static const uint32_t FLAG_PLACEHOLDER = 0x20; // << texture index

    ~CICompositeComponent() { Clear(); }

    // Takes the composite's files; *pending when a texture is a placeholder.
    void SetId(uint32_t id, unsigned sex, unsigned resolution, bool* pending);
    // The geometry file and whether it is an overlay.
    uint32_t GetGeometry(bool* overlay) const;
    // Swaps placeholders whose file has arrived; true while any is left.
    bool ResolvePending();
    bool IsPending() const { return (m_flags & (0xF * FLAG_PLACEHOLDER)) != 0; }
    // Paints into the composite's skin (targets[0]) and armour (targets[1])
    // textures.
    void Blit(const HGrTexture* targets, unsigned profession, unsigned sex, unsigned component,
              unsigned resolution) const;
    void SetColor1(const uint8_t* record) { m_color1.FromRecord(record); }
    void SetColor2(const uint8_t* record) { m_color2.FromRecord(record); }
    void SetColors(const float* five)
    {
        m_color1.FromValues(five);
        m_color2.FromValues(five);
    }
    void Clear();

    uint32_t m_flags = 0;
    unsigned m_sexOffset = 0;
    uint32_t m_id = 0;
    uint32_t m_geometry = 0;
    HGrTexture m_texture[4] = {};
    CompositeColor m_color1;
    CompositeColor m_color2;
};

class CIComposite : public CRefObj
{
  public:
    CIComposite();
    ~CIComposite() override;

    virtual uint32_t GetItemClassFlags(unsigned slot);
    virtual void OnSlotAdd(unsigned slot);
    virtual void OnSlotUpdate(unsigned slot);
    virtual void OnSlotRemove(unsigned slot);
    // Brings model and textures up to date; true when nothing is left.
    virtual bool Update();
    virtual bool AcceptLinkModel(HModel model);
    virtual unsigned GetProfession() { return COMPOSITE_PROFESSION_NONE; }
    // The plain player model made without player assets answers true.
    virtual bool IsStandIn() const { return false; }

    void SetSlotItem(unsigned slot, uint32_t itemId, uint16_t dyeOverride);
    void RefreshItem(uint32_t itemId);
    void MarkDirty();
    // The link of an item type, -1 none (type 32 takes links 0 and 1: -2).
    static int LinkOfType(uint32_t type);
    void LinkSlot(unsigned slot, bool attach);

    HModel m_model = nullptr;
    // The composite's own skin, armour and emblem textures (the model draws
    // them; ModelGetTexture would hand out copies).
    HGrTexture m_blitTextures[3] = {};
    uint32_t m_linkInvalid = 0;
    HModel m_linkModels[COMPOSITE_LINKS] = {};
    uint8_t m_linkSlot[COMPOSITE_LINKS] = {COMPOSITE_SLOT_NONE, COMPOSITE_SLOT_NONE,
                                           COMPOSITE_SLOT_NONE, COMPOSITE_SLOT_NONE};
    ItemCliData m_slotItemData[COMPOSITE_EQUIP_SLOTS] = {};
    uint32_t m_slotItemId[COMPOSITE_EQUIP_SLOTS] = {};
    uint32_t m_slotCostumeId[COMPOSITE_EQUIP_SLOTS] = {};
    bool m_pending = false;
    // What team colour, cape and agent geometry the composite was given.
    CompositeApplied m_applied;
};

class CICompositePlayer : public CIComposite
{
  public:
    CICompositePlayer(uint32_t flags, unsigned resolution, uint32_t appearance);
    ~CICompositePlayer() override;

    uint32_t GetItemClassFlags(unsigned slot) override;
    void OnSlotAdd(unsigned slot) override;
    void OnSlotUpdate(unsigned slot) override;
    void OnSlotRemove(unsigned slot) override;
    bool Update() override;
    bool AcceptLinkModel(HModel model) override;
    unsigned GetProfession() override { return m_profession; }

    // Builds the model and the base components; false when no combination
    // of race, sex and profession has assets.
    bool Create(const float position[3], float* scale);
    void SetItem(uint32_t id, uint32_t dye, uint32_t flags, uint32_t dyeMode);
    void RemoveItemComponent(unsigned component);
    void ClearItems();
    void SetVisibility(uint32_t baseSet, uint32_t baseClear, uint32_t itemSet, uint32_t itemClear);
    int SetAppearance(uint32_t appearance, float* scale);
    void SetEmblem(uint32_t teamColorId, const GuildCliCape* tabard);
    void ClearEmblem();
    void GetSummary(CompositeSummary* summary) const;
    float ScaleOf(uint32_t appearance) const;

    static uint32_t GetCompositeGeometry(uint32_t id, const CICompositePlayer* composite);
    static HModel CreateItemModel(const CICompositePlayer* composite, uint32_t itemId,
                                  const float position[3]);

    uint32_t m_appearance = 0;
    CICompositeComponent m_componentBase[COMPOSITE_COMPONENT_COUNT];
    uint32_t m_classFlags[16] = {};
    uint8_t m_componentClassIndex[COMPOSITE_COMPONENT_COUNT] = {};
    CICompositeComponent m_componentItem[COMPOSITE_COMPONENT_COUNT];
    uint16_t m_geometryDirty = 0xFFFF;
    uint16_t m_textureDirty = 0xFFFF;
    uint32_t m_pendingMask = 0;
    uint16_t m_baseVisible = 0xFFFF;
    uint16_t m_itemVisible = 0xFFFF;
    uint32_t m_createFlags = 0;
    unsigned m_profession = 0;
    unsigned m_resolution = 0;
    unsigned m_race = 0;
    unsigned m_sex = 0;

  private:
    void SetBaseComponents(bool recordPending);
    // A base part set to an id, its pending texture recorded when asked.
    void SetBase(unsigned component, uint32_t id, bool recordPending);
    // The hair or skin colour record of an appearance.
    const uint8_t* ColorOf(bool hair, uint32_t appearance) const;
    void SetFace(bool recordPending);
    void SetHair(bool recordPending);
    void ApplyCostumeVisibility();
};

// Handles and module state (compositeobj.cpp).
CIComposite* CompositeLookup(HComposite composite);
// The composite, or the current player composite for null.
CIComposite* CompositeLookupOrCurrent(HComposite composite);
CICompositePlayer* CompositeCurrentPlayer();
HComposite CompositeCreateHandle(CIComposite* object, bool player);
// Monsters' class records and appearance words (compositeagent.cpp): the
// model file and skin texture file are words 0 and 1 of a class record.
const unsigned COMPOSITE_CLASS_WORD_MODEL = 0;
const unsigned COMPOSITE_CLASS_WORD_SKIN = 1;
const uint32_t COMPOSITE_CLASS_FLAG_GEOMETRY = 0x4;
const uint32_t COMPOSITE_CLASS_FLAG_OUTPOST = 0x8000;
const unsigned COMPOSITE_AGENT_GEOMETRY_MAX = 8;
struct CharCliClassRec;
uint32_t CompositeAgentGetAppearance(uint32_t agent);
// Byte 3 of the appearance (tests may give any percentage).
uint32_t CompositeAgentGetScalePercent(uint32_t agent);
// Null for a class the character client does not know.
const CharCliClassRec* CompositeAgentGetClass(uint32_t classIndex);
uint32_t CompositeAgentGetModelFile(uint32_t classIndex);
// At most 7 of the agent's composite ids (more are logged and cut).
unsigned CompositeAgentGetGeometry(uint32_t agent, uint32_t ids[COMPOSITE_AGENT_GEOMETRY_MAX]);
// CompositeSetItem of a full player composite (compositeplayer.cpp).
void CompositePlayerSetItem(HComposite composite, uint32_t compositeId, uint32_t dye,
                            uint32_t dyeMode);
// The worn item parts of a full player composite, by component.
void CompositePlayerGetItems(HComposite composite, TArray<uint32_t>* ids);
// The plain player model standing in for a player composite when the
// composite data has no player assets (compositemodel.cpp), and its
// CompositeSetAppearance (-1 when the composite is no stand-in).
HComposite CompositeStandInCreate(uint32_t appearance, const float position[3], HModel* model,
                                  float* scale);
int CompositeStandInSetAppearance(HComposite composite, uint32_t appearance, float* scale);

// Textures (compositetex.cpp).
const uint32_t COMPOSITE_SCALE_R[2] = {1, 2};
// A new model on a skeleton file with empty blit textures (flags bit 0:
// the armour texture only) and the map's environment cube; `textures`
// receives new handles of the skin, armour and emblem textures (or null).
HModel CompositeModelCreate(uint32_t skeletonFile, unsigned resolution, const float position[3],
                            uint32_t flags, HGrTexture textures[3]);
void CompositeTextureBlitColored(HGrTexture target, HGrTexture source, unsigned profession,
                                 unsigned sex, unsigned blitId, unsigned component,
                                 unsigned resolution, uint32_t blitFlags,
                                 const CompositeColor& color, HGrTexture mask);
// Whether a content file is in the archive.
bool CompositeFilePresent(uint32_t fileId);
// The monster skin cache (compositeui.cpp).
void CompositeSkinCacheClear();

// What the composite code did, for the trace tool and tests.
enum CompositeTraceKind
{
    COMPOSITE_TRACE_COMPONENT, // a = component (+8 for an item part), b = id, c = geometry
    COMPOSITE_TRACE_FILE,      // a = texture index, b = file id, c = 1 for a placeholder
    COMPOSITE_TRACE_BLIT,      // a = blit id, b = component, rect = dest x, y, source rect
    COMPOSITE_TRACE_ADJUST,    // values = the five adjustment values
    COMPOSITE_TRACE_GEOMETRY,  // a = geometry count
    COMPOSITE_TRACE_SUBSTITUTE // a = race, b = sex, c = profession used
};
struct CompositeTrace
{
    CompositeTraceKind kind;
    uint32_t a, b, c;
    uint32_t rect[6];
    float values[5];
};
typedef void (*CompositeTraceObserver)(const CompositeTrace& trace);
void CompositeSetTraceObserver(CompositeTraceObserver observer);
void CompositeTraceEmit(const CompositeTrace& trace);
