// The item image: an item slot's tiles, icon, badges, key label and stack
// count as ten quad models over shared art, the item's tooltip, and the
// loading child that waits for the icon's content file.
#include "game/ui/controls/uictlitemimage.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctllayout.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/tips/gmtipitem.h"
#include "game/ui/uiicon.h"

#include <algorithm>

namespace {

// Class init builds quads and materials that the slots share; each slot has its own models over
// them and its own icon material. Setting the item, count, flags or key stores the value and
// invalidates the content, and the next content-built message runs Draw, which remakes the icon,
// picks atlas cells by texture transform and fills the invalid layers. While the icon's file is
// missing from the archive, a loader child polls for it and then notifies the slot, which redraws.
// Item data, quantities and tooltip procedures come through the hooks of s_itemImgEnv, which may
// be null.
const unsigned ITEMIMG_TEX_OP = GR_TEXOP_BLEND_ALPHA;
const uint32_t ITEMIMG_MATERIAL_FLAGS = 0x3e2;
// The transform flag lets a material follow the model's texture transform, so one quad can show
// different cells. Materials with the plain flags below keep the texture coordinates of their
// quad.
const uint32_t ITEMIMG_ATLAS_FLAGS = GR_TEXFLAG_TRANSFORM | UI_CTL_LAYER_FLAGS_TINTED;
const uint32_t ITEMIMG_PLAIN_FLAGS = UI_CTL_LAYER_FLAGS_TINTED;
const unsigned ITEMIMG_SORT = 6;
const uint32_t ITEMIMG_TIP_STYLES = GM_TIP_ITEM_STYLE_BEARER;
// In a PvP row's flags word: the row's value is not the icon file itself but goes through
// compositeItemGeometry first.
const uint32_t ITEMIMG_PVP_COMPOSITE_FILE = 0x4;
// A cell of the digit atlas past the ten digits: 128 / 20 gives 6 columns, so cell 11 is column 5
// of row 1, at x 100 and y 20.
const unsigned ITEMIMG_BADGE_CELL = 11;
const unsigned ITEMIMG_LOADER_TIMER = 0;
// Draw multiplies the client height by this to size the quads: a height of 54 gives a tile 60 high
// and 0.734375 * 60, about 44, wide.
const float ITEMIMG_SCALE = 10.0f / 9.0f;
const uint32_t ITEMIMG_WHITE = 0xFFFFFFFF;

// Materials of the class.
enum : unsigned
{
    // These index both ITEMIMG_MATERIALS and sm_itemImgMaterials, so a new entry needs its art row
    // at the same place.
    ITEMIMG_MAT_BACKGROUND,
    ITEMIMG_MAT_KEY,
    ITEMIMG_MAT_BORDER,
    ITEMIMG_MAT_BADGE,
    ITEMIMG_MAT_BADGE2,
    ITEMIMG_MAT_DIGITS,
    ITEMIMG_MAT_FIXED_ICON,
    ITEMIMG_MAT_COUNT,
};

// A texture cut into equal cells, numbered from 0 along each row and then down. Sizes are in
// texels.
struct CItemImgAtlas
{
    float dimsX, dimsY, cellX, cellY;
    bool inset; // bounds shrunk by half a texel on each side
};

// Two columns and two rows: 128 / 52 rounds down to 2 and leaves 24 texels of the width unused.
// The background and the border share this layout, each with its own art.
const CItemImgAtlas ITEMIMG_ATLAS_TILES = {128, 128, 52, 64, true};
const CItemImgAtlas ITEMIMG_ATLAS_KEYS = {128, 128, 24, 24, false};
// Six columns and three rows; the count reads cells 0 to 9 and the badge cell 11.
const CItemImgAtlas ITEMIMG_ATLAS_DIGITS = {128, 64, 20, 20, false};

// One quad of the slot and what it shows. The quad is in fractions of the scaled height both ways;
// a value below 0, as in the key label's, lets the piece stick out past the tile.
struct CItemImgPiece
{
    FrameRect quad;
    const CItemImgAtlas* atlas; // null: the texture rect below
    FrameRect uv;               // {u0, v0, u1, v1} without an atlas
    unsigned material;          // ITEMIMG_MAT_COUNT: the slot's icon material
    int32_t fixedCell;          // an atlas piece that always shows one cell (its
                                // material does not move the texture), or -1
};

// A digit of the count, by its place from the left: a cell of the digit
// atlas, the digit's own.
constexpr CItemImgPiece ItemImgDigitPiece(unsigned place)
{
    // Places are 0.1875 apart but the quads are 0.3125 wide, so neighbours overlap by 0.125: place
    // 0 covers 0 to 0.3125 and place 1 covers 0.1875 to 0.5.
    const float left = 0.1875f * float(place);
    return {{left, 0.625f, left + 0.3125f, 0.9375f}, &ITEMIMG_ATLAS_DIGITS, {},
            ITEMIMG_MAT_DIGITS, -1};
}

// Indexed by the UI_CTL_ITEM_IMAGE_PIECE_ constants, so the rows must keep their order. The digits
// stay together at the end because Draw adds the place to the first digit's index.
const CItemImgPiece ITEMIMG_PIECES[ITEM_MODELS] = {
    {{0, 0, 0.734375f, 1}, &ITEMIMG_ATLAS_TILES, {}, ITEMIMG_MAT_BACKGROUND, -1},
    {{0.34375f, -0.03125f, 0.84375f, 0.46875f}, &ITEMIMG_ATLAS_KEYS, {}, ITEMIMG_MAT_KEY, -1},
    {{0, 0, 0.8125f, 1}, nullptr, {0, 0, 0.8125f, 1}, ITEMIMG_MAT_COUNT, -1},
    {{0, 0, 0.734375f, 1}, &ITEMIMG_ATLAS_TILES, {}, ITEMIMG_MAT_BORDER, -1},
    {{0.4375f, 0.0625f, 0.75f, 0.375f},
     &ITEMIMG_ATLAS_DIGITS,
     {},
     ITEMIMG_MAT_BADGE,
     int32_t(ITEMIMG_BADGE_CELL)},
    {{0.3125f, 0, 0.8125f, 0.5f}, nullptr, {0, 0, 1, 1}, ITEMIMG_MAT_BADGE2, -1},
    ItemImgDigitPiece(0),
    ItemImgDigitPiece(1),
    ItemImgDigitPiece(2),
    ItemImgDigitPiece(3),
};

// The digit art appears twice: with the plain flags for the badge, whose quad already holds its
// cell, and with the atlas flags for the count, whose digits move from cell to cell.
const struct
{
    uint32_t art;
    uint32_t flags;
} ITEMIMG_MATERIALS[ITEMIMG_MAT_COUNT] = {
    {UI_CTL_ITEM_IMAGE_ART_BACKGROUND, ITEMIMG_ATLAS_FLAGS},
    {UI_CTL_ITEM_IMAGE_ART_KEYS, ITEMIMG_ATLAS_FLAGS},
    {UI_CTL_ITEM_IMAGE_ART_BORDER, ITEMIMG_ATLAS_FLAGS},
    {UI_CTL_ITEM_IMAGE_ART_DIGITS, ITEMIMG_PLAIN_FLAGS},
    {UI_CTL_ITEM_IMAGE_ART_BADGE2, ITEMIMG_PLAIN_FLAGS},
    {UI_CTL_ITEM_IMAGE_ART_DIGITS, ITEMIMG_ATLAS_FLAGS},
    {UI_CTL_ITEM_IMAGE_ART_FIXED_ICON, ITEMIMG_PLAIN_FLAGS},
};

// Shared by all slots from class init to class shutdown.
HGrGeoset sm_iconGeosets[ITEM_MODELS];
HGrMaterial sm_itemImgMaterials[ITEMIMG_MAT_COUNT];
HFrameImageList sm_itemImgImageList;
UiCtlItemImageEnv s_itemImgEnv;

// The texture rect of an atlas cell: {u0, v0, u1, v1}, v downwards.
FrameRect ItemImgAtlasCell(const CItemImgAtlas& atlas, unsigned cell)
{
    // Rounding down drops a partial cell at the edge. Cell 3 of the tiles lies at x 52, y 64, and
    // with the inset its u runs from 52.5 / 128 to 103.5 / 128.
    const auto columns = unsigned(atlas.dimsX / atlas.cellX);
    const auto rows = unsigned(atlas.dimsY / atlas.cellY);
    ASSERT_MSG(cell < columns * rows, "cell < columns * rows");
    const float x = float(cell % columns) * atlas.cellX;
    const float y = float(cell / columns) * atlas.cellY;
    // The inset keeps texture filtering from picking up texels of the neighbouring cell.
    const float half = atlas.inset ? 0.5f : 0.0f;
    return FrameRect{(x + half) / atlas.dimsX, (y + half) / atlas.dimsY,
                     (x + atlas.cellX - half) / atlas.dimsX,
                     (y + atlas.cellY - half) / atlas.dimsY};
}

void ItemImgBuildGeoset(unsigned piece)
{
    ASSERT_MSG(piece < ITEM_MODELS, "piece < ITEM_MODELS");
    // Building a piece twice would overwrite the first handle and leak it.
    ASSERT_MSG(!sm_iconGeosets[piece], "!sm_iconGeosets[piece]");
    const CItemImgPiece& p = ITEMIMG_PIECES[piece];
    // An atlas piece holds the size of one cell; its texture transform
    // moves it to the cell drawn.
    FrameRect uv = p.uv;
    if (p.atlas) {
        // A fixed piece gets its own cell here and is not moved later; the others start at cell 0,
        // the origin that ItemImgSetCellTransform measures from.
        const FrameRect cell =
            ItemImgAtlasCell(*p.atlas, p.fixedCell >= 0 ? unsigned(p.fixedCell) : 0);
        uv = FrameRect{cell.left, cell.bottom, cell.right, cell.top};
    }
    // The top of the image (v = uv.bottom) at the top of the quad.
    sm_iconGeosets[piece] =
        UiCtlQuadGeoset(p.quad, FrameRect{uv.left, uv.top, uv.right, uv.bottom});
}

HGrMaterial ItemImgCreateMaterial(HGrTexture texture, uint32_t layerFlags)
{
    // The material has a single texture layer, so the addresses of single values serve as the
    // arrays of one element per layer.
    const unsigned op = ITEMIMG_TEX_OP;
    const int coords = 0, transform = 0;
    return GrMaterialCreate(1, &texture, &op, &layerFlags, &coords, &transform,
                            ITEMIMG_MATERIAL_FLAGS, 0);
}

void ItemImgClassInit()
{
    for (unsigned piece = 0; piece < ITEM_MODELS; ++piece)
        ItemImgBuildGeoset(piece);
    for (unsigned m = 0; m < ITEMIMG_MAT_COUNT; ++m) {
        ASSERT_MSG(!sm_itemImgMaterials[m], "!sm_itemImgMaterials[m]");
        HGrTexture texture = UiCtlArtTexture(ITEMIMG_MATERIALS[m].art);
        sm_itemImgMaterials[m] = ItemImgCreateMaterial(texture, ITEMIMG_MATERIALS[m].flags);
        // Only the handle from UiCtlArtTexture is given up here; the material goes on using the
        // texture.
        HandleCloseSafe(texture);
    }
}

void ItemImgClassShutdown()
{
    for (HGrGeoset& geoset : sm_iconGeosets)
        UiCtlRelease(&geoset);
    for (HGrMaterial& material : sm_itemImgMaterials)
        UiCtlRelease(&material);
}

// The PvP item's or unlock's row file and flags word; false for an index
// outside the tables.
bool ItemImgPvpRow(uint32_t index, uint32_t type, uint32_t* file, uint32_t* flags)
{
    if (type == GM_CTL_ITEM_TYPE_PVP_ITEM && index < ITEM_PVP_ITEM_COUNT) {
        // A row without a key still returns true, with file 0, so callers must test the file apart
        // from the result.
        const ConstItemPvpItem* row = ConstItemPvpGetItem(index);
        *file = row->itemKey ? row->value : 0;
        *flags = row->flags;
        return true;
    }
    if (type == GM_CTL_ITEM_TYPE_PVP_UNLOCK && index < ITEM_PVP_UNLOCK_COUNT) {
        const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(index);
        *file = row->key ? row->value : 0;
        *flags = row->flags;
        return true;
    }
    return false;
}

// Any item's file and flags word: the item data's for an item, the tables'
// row for the PvP kinds; false where it has none.
bool ItemImgRow(uint32_t itemId, uint32_t type, uint32_t* file, uint32_t* flags)
{
    // Without an itemData hook an ordinary item has no data, and its icon then counts as not
    // ready.
    if (type == GM_CTL_ITEM_TYPE_ITEM)
        return s_itemImgEnv.itemData && s_itemImgEnv.itemData(itemId, file, flags);
    return ItemImgPvpRow(itemId, type, file, flags);
}

// The item's flags word as the background colour reads it (0 for an
// unlock or an item without data).
uint32_t ItemImgItemFlags(uint32_t itemId, uint32_t type)
{
    uint32_t file = 0, flags = 0;
    // The type is tested first, so an unlock's own flags word does not reach the colour choice.
    if (type == GM_CTL_ITEM_TYPE_PVP_UNLOCK || !ItemImgRow(itemId, type, &file, &flags))
        return 0;
    return flags;
}

void ItemImgSetCellTransform(HGrModel model, const CItemImgAtlas& atlas, unsigned cell)
{
    // The quad holds cell 0, so the shift is the difference between the two cells, and the inset
    // cancels out. Digit 7 is column 1 of row 1 in six columns: a shift of 20 / 128 = 0.15625
    // across and 20 / 64 = 0.3125 down.
    const FrameRect origin = ItemImgAtlasCell(atlas, 0);
    const FrameRect target = ItemImgAtlasCell(atlas, cell);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE,
                         GrVec3{target.left - origin.left, target.bottom - origin.bottom, 0});
    GrModelSetTextureTransform(model, 0);
}

// The object bound to an item image frame. An item id of 0 is the empty slot, which draws its
// background and border but no icon, badge, key label or count.
struct CItemImgSlot : public UiCtlInstance
{
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;

    void Measure(void* msg) const;
    uint32_t GetCount() const;
    void SetCount(uint32_t count);
    void SetFlags(uint32_t flags);
    void SetKey(uint32_t key);
    void SetItem(const UiCtlItemImageItem& item);
    void SetSize(FramePoint size);
    void ReleaseModels();
    void EnsureModels();
    void Draw(uint32_t layerMask, float height);
    void SetTip();
    void AddLayer(uint32_t layerMask, unsigned piece, unsigned layer);

    Ui::CLayout m_layout;
    uint32_t m_flags = 0;
    uint32_t m_key = 0;
    // Owned by this slot even for the fixed icon, where it is a duplicate of the shared handle.
    HGrMaterial m_iconMaterial = nullptr;
    // Kept between draws, apart from the icon's, which Draw remakes each time. Null where a piece
    // was not needed yet or could not be made.
    HGrModel m_models[ITEM_MODELS] = {};
    uint32_t m_itemId = 0;
    // Used only to fetch a PvP item's texture.
    uint32_t m_iconParam = 0;
    FramePoint m_desiredSize{1, 1};
    // UI_CTL_ITEM_IMAGE_NO_COUNT means the itemQuantity hook is asked; any other value, 0
    // included, is taken as the count.
    uint32_t m_stackCountOverride = UI_CTL_ITEM_IMAGE_NO_COUNT;
    // Below GM_CTL_ITEM_TYPES whenever m_itemId is set; SetItem sees to that.
    uint32_t m_type = GM_CTL_ITEM_TYPES;
};

void CItemImgSlot::OnCreate(void* msg)
{
    m_layout.SetFrame(m_frameId);
    const auto* rec = FrameCreateParam<UiCtlItemImageCreate>(msg);
    if (rec) {
        // The flags come first because SetItem ends in SetTip, which reads them.
        m_flags = rec->flags;
        const UiCtlItemImageItem item{rec->iconParam, rec->itemId, rec->type};
        SetItem(item);
    }
    m_layout.Apply(FrameRect{0, 0, 0, 0});
}

void CItemImgSlot::OnDestroy()
{
    ReleaseModels();
    UiCtlRelease(&m_iconMaterial);
    m_layout.Clear();
}

void CItemImgSlot::ReleaseModels()
{
    for (HGrModel& model : m_models)
        UiCtlRelease(&model);
}

void CItemImgSlot::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // The icon's file has arrived, so the redraw fetches the texture again and finds no more need
    // for a loader.
    if (rec && rec->childCode == UI_CTL_ITEM_IMAGE_CHILD_LOADER &&
        rec->notifyId == UI_CTL_ITEM_IMAGE_NOTIFY_ICON_READY)
        FrameInvalidateContent(m_frameId);
}

void CItemImgSlot::OnSize(void* msg)
{
    m_layout.Apply(FrameRectChangedClient(msg));
}

void CItemImgSlot::Measure(void* msg) const
{
    if (msg)
        FrameAnswerMeasure(msg, m_desiredSize);
}

uint32_t CItemImgSlot::GetCount() const
{
    // An override wins even at 0. Otherwise only an ordinary item has a quantity to ask for; the
    // PvP kinds count 0, which draws no digits.
    if (m_stackCountOverride != UI_CTL_ITEM_IMAGE_NO_COUNT)
        return m_stackCountOverride;
    if (!m_itemId || m_type != GM_CTL_ITEM_TYPE_ITEM || !s_itemImgEnv.itemQuantity)
        return 0;
    return s_itemImgEnv.itemQuantity(m_itemId);
}

void CItemImgSlot::SetCount(uint32_t count)
{
    ASSERT_MSG(count <= ITEM_STACK_SIZE_MAX || count == UI_CTL_ITEM_IMAGE_NO_COUNT,
               "count <= ITEM_STACK_SIZE_MAX || count == (unsigned)-1");
    m_stackCountOverride = count;
    FrameInvalidateContent(m_frameId);
    // Whether a count is set decides the tooltip's procedure and record, so the tooltip has to be
    // set again.
    SetTip();
}

void CItemImgSlot::SetFlags(uint32_t flags)
{
    m_flags = flags;
    FrameInvalidateContent(m_frameId);
    SetTip();
}

void CItemImgSlot::SetKey(uint32_t key)
{
    m_key = key;
    FrameInvalidateContent(m_frameId);
}

void CItemImgSlot::SetItem(const UiCtlItemImageItem& item)
{
    m_iconParam = item.iconParam;
    m_itemId = item.itemId;
    m_type = item.type;
    // A bad item becomes the empty slot, so the drawing and tooltip code can rely on the type.
    // Clearing the id also skips the PvP check below.
    if (m_itemId && m_type >= GM_CTL_ITEM_TYPES) {
        LOG_AT(1, "Item image %u: item %u has no item type (%u)", m_frameId, m_itemId, m_type);
        m_itemId = 0;
    }
    if (m_itemId && m_type != GM_CTL_ITEM_TYPE_ITEM) {
        uint32_t file = 0, flags = 0;
        // For the PvP kinds the id is an index into a table. An index outside it is logged and
        // dropped, so the icon file is looked up only for an index that has a row.
        if (!ItemImgPvpRow(m_itemId, m_type, &file, &flags)) {
            LOG_AT(1, "Item image %u: PvP index %u of type %u is outside its table", m_frameId,
                   m_itemId, m_type);
            m_itemId = 0;
        } else if (m_type == GM_CTL_ITEM_TYPE_PVP_ITEM &&
                   !UiCtlItemImageIconFile(m_itemId, m_type)) {
            // A PvP item without an icon shows as an empty slot.
            m_itemId = 0;
        }
    }
    FrameInvalidateContent(m_frameId);
    // The loader polls for the item it was created with, so it must go when the item changes. The
    // next Draw makes a new one if the new icon is missing too.
    if (const uint32_t loader = FrameGetChild(m_frameId, UI_CTL_ITEM_IMAGE_CHILD_LOADER))
        FrameDestroy(loader);
    SetTip();
}

void CItemImgSlot::SetSize(FramePoint size)
{
    m_desiredSize = size;
    FrameUpdateRect(m_frameId);
}

void CItemImgSlot::SetTip()
{
    if (m_flags & (UI_CTL_ITEM_IMAGE_FLAG_DIMMED | UI_CTL_ITEM_IMAGE_FLAG_NO_TIP))
        return;
    FrameProc proc = nullptr;
    if (m_itemId) {
        switch (m_type) {
            case GM_CTL_ITEM_TYPE_ITEM:
                // A set count needs the procedure that takes it from the record. The record chosen
                // further down must match, so both places test the same condition.
                proc = m_stackCountOverride == UI_CTL_ITEM_IMAGE_NO_COUNT
                           ? s_itemImgEnv.tipItem
                           : s_itemImgEnv.tipItemCount;
                break;
            case GM_CTL_ITEM_TYPE_PVP_ITEM:
                proc = s_itemImgEnv.tipPvpItem;
                break;
            default:
                // Only an unlock gets here, as SetItem clears the id for any other type.
                proc = s_itemImgEnv.tipUnlock;
                break;
        }
    }
    // Either the slot is empty or the hook for this kind of item is not installed.
    if (!proc) {
        FrameClearTooltip(m_frameId);
        return;
    }
    if (m_type == GM_CTL_ITEM_TYPE_ITEM && m_stackCountOverride != UI_CTL_ITEM_IMAGE_NO_COUNT) {
        UiCtlItemImageTipCount rec{m_itemId, m_stackCountOverride, UI_CTL_ITEM_IMAGE_NAME_FLAGS};
        FrameSetTooltip(m_frameId, ITEMIMG_TIP_STYLES, proc, &rec, sizeof(rec));
    } else {
        UiCtlItemImageTip rec{m_itemId, UI_CTL_ITEM_IMAGE_NAME_FLAGS};
        FrameSetTooltip(m_frameId, ITEMIMG_TIP_STYLES, proc, &rec, sizeof(rec));
    }
    if (m_flags & UI_CTL_ITEM_IMAGE_FLAG_TIP_SIDE)
        FrameSetTooltipPlacement(m_frameId, 10, 5, FramePoint{0, 0});
    else
        FrameSetTooltipPlacement(m_frameId, 12, 3, FramePoint{0, 0});
}

HGrModel ItemImgCreatePieceModel(unsigned piece, HGrMaterial material)
{
    HGrModel model = GrModelCreate(1, &sm_iconGeosets[piece], &material, nullptr, nullptr);
    if (model)
        GrModelSetSort(model, ITEMIMG_SORT);
    return model;
}

void CItemImgSlot::EnsureModels()
{
    // Makes only what is still null. The background and the border come before the item test
    // because an empty slot shows them too.
    if (!m_models[UI_CTL_ITEM_IMAGE_PIECE_BACKGROUND])
        m_models[UI_CTL_ITEM_IMAGE_PIECE_BACKGROUND] = ItemImgCreatePieceModel(
            UI_CTL_ITEM_IMAGE_PIECE_BACKGROUND, sm_itemImgMaterials[ITEMIMG_MAT_BACKGROUND]);
    if (!m_models[UI_CTL_ITEM_IMAGE_PIECE_BORDER])
        m_models[UI_CTL_ITEM_IMAGE_PIECE_BORDER] = ItemImgCreatePieceModel(
            UI_CTL_ITEM_IMAGE_PIECE_BORDER, sm_itemImgMaterials[ITEMIMG_MAT_BORDER]);
    if (!m_itemId)
        return;
    if (!m_iconMaterial) {
        if (m_flags & UI_CTL_ITEM_IMAGE_FLAG_FIXED_ICON) {
            // Draw releases m_iconMaterial each time, so the slot takes a handle of its own and
            // leaves the shared one open.
            if (sm_itemImgMaterials[ITEMIMG_MAT_FIXED_ICON])
                m_iconMaterial = HandleDuplicate(sm_itemImgMaterials[ITEMIMG_MAT_FIXED_ICON]);
        } else {
            HGrTexture texture = nullptr;
            switch (m_type) {
                case GM_CTL_ITEM_TYPE_ITEM:
                    texture = UiIconGetItemTexture(m_itemId);
                    break;
                case GM_CTL_ITEM_TYPE_PVP_ITEM:
                    texture = UiIconGetPvpItemTexture(m_itemId, m_iconParam);
                    break;
                default:
                    texture = UiIconGetUnlockTexture(m_itemId);
                    break;
            }
            // An icon the cache cannot make (no composite data yet) leaves
            // the slot without an icon until it is drawn again.
            if (texture) {
                m_iconMaterial = ItemImgCreateMaterial(texture, ITEMIMG_PLAIN_FLAGS);
                HandleClose(texture);
            }
        }
    }
    if (!m_models[UI_CTL_ITEM_IMAGE_PIECE_ICON] && m_iconMaterial)
        m_models[UI_CTL_ITEM_IMAGE_PIECE_ICON] =
            ItemImgCreatePieceModel(UI_CTL_ITEM_IMAGE_PIECE_ICON, m_iconMaterial);
    for (unsigned piece = UI_CTL_ITEM_IMAGE_PIECE_KEY; piece < ITEM_MODELS; ++piece) {
        // The icon's row names ITEMIMG_MAT_COUNT, one past the end of the shared materials, so it
        // must not reach the lookup below. The border was made above.
        if (piece == UI_CTL_ITEM_IMAGE_PIECE_ICON || piece == UI_CTL_ITEM_IMAGE_PIECE_BORDER ||
            m_models[piece])
            continue;
        m_models[piece] =
            ItemImgCreatePieceModel(piece, sm_itemImgMaterials[ITEMIMG_PIECES[piece].material]);
    }
}

void CItemImgSlot::AddLayer(uint32_t layerMask, unsigned piece, unsigned layer)
{
    // The shift binds before the &, so layer 2 is tested as mask 0x4. A layer that is not being
    // rebuilt gets no models.
    if (m_models[piece] && (layerMask & 1u << layer))
        FrameSetLayerModels(m_frameId, 1, &m_models[piece], layer);
}

void CItemImgSlot::Draw(uint32_t layerMask, float height)
{
    // The icon is remade at each draw, so a changed item or flag, or a file that has since
    // arrived, takes effect. Both handles must be null afterwards, since EnsureModels fills only
    // what is null.
    UiCtlRelease(&m_iconMaterial);
    UiCtlRelease(&m_models[UI_CTL_ITEM_IMAGE_PIECE_ICON]);
    EnsureModels();
    const float s = height * ITEMIMG_SCALE;
    // One scale serves all the pieces, as their quads are laid out in the same coordinates.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, GrVec3{s, s, 1}, GrVec3{0, 0, 0});
    for (HGrModel model : m_models) {
        if (model)
            GrModelSetTransform(model, 0);
    }

    if (!(m_flags &
          (UI_CTL_ITEM_IMAGE_FLAG_NO_BACKGROUND | UI_CTL_ITEM_IMAGE_FLAG_NO_BACKGROUND2))) {
        // The alternative background wins over the selection: with both flags set the tile is 2.
        // Only tile 0 can be tinted below.
        const unsigned tile = (m_flags & UI_CTL_ITEM_IMAGE_FLAG_ALT_BACKGROUND) ? 2
                              : (m_flags & UI_CTL_ITEM_IMAGE_FLAG_SELECTED)     ? 3
                                                                                : 0;
        HGrModel background = m_models[UI_CTL_ITEM_IMAGE_PIECE_BACKGROUND];
        if (background) {
            ItemImgSetCellTransform(background, ITEMIMG_ATLAS_TILES, tile);
            // The colour is set at each draw, even to white, because the model is reused and would
            // keep the tint of an earlier item.
            uint32_t color = ITEMIMG_WHITE;
            if (tile == 0 && m_itemId && s_itemImgEnv.prefFlag &&
                s_itemImgEnv.prefFlag(UI_CTL_ITEM_IMAGE_PREF_COLORS))
                color = UiCtlItemImageBackgroundColor(ItemImgItemFlags(m_itemId, m_type));
            GrModelSetColor(background, color);
        }
        AddLayer(layerMask, UI_CTL_ITEM_IMAGE_PIECE_BACKGROUND, UI_CTL_ITEM_IMAGE_LAYER_BACKGROUND);
    }
    // Selected wins over dimmed, and dimmed over highlighted: a slot both selected and dimmed gets
    // cell 3, while its icon below is still drawn dimmed.
    const unsigned border = (m_flags & UI_CTL_ITEM_IMAGE_FLAG_SELECTED)    ? 3
                            : (m_flags & UI_CTL_ITEM_IMAGE_FLAG_DIMMED)    ? 2
                            : (m_flags & UI_CTL_ITEM_IMAGE_FLAG_HIGHLIGHT) ? 1
                                                                           : 0;
    if (m_models[UI_CTL_ITEM_IMAGE_PIECE_BORDER])
        ItemImgSetCellTransform(m_models[UI_CTL_ITEM_IMAGE_PIECE_BORDER], ITEMIMG_ATLAS_TILES,
                                border);
    AddLayer(layerMask, UI_CTL_ITEM_IMAGE_PIECE_BORDER, UI_CTL_ITEM_IMAGE_LAYER_BORDER);
    if (!m_itemId)
        return;

    // 192 of 255 leaves a dimmed icon about three quarters opaque. The full value must be set
    // otherwise.
    if (HGrModel icon = m_models[UI_CTL_ITEM_IMAGE_PIECE_ICON])
        GrModelSetAlpha(icon, (m_flags & UI_CTL_ITEM_IMAGE_FLAG_DIMMED) ? 192 : 255);
    AddLayer(layerMask, UI_CTL_ITEM_IMAGE_PIECE_ICON, UI_CTL_ITEM_IMAGE_LAYER_ICON);
    // Both badges use the same layer and only one is shown; with both flags set it is this one.
    if (m_flags & UI_CTL_ITEM_IMAGE_FLAG_BADGE2) {
        AddLayer(layerMask, UI_CTL_ITEM_IMAGE_PIECE_BADGE2, UI_CTL_ITEM_IMAGE_LAYER_BADGE);
    } else if (m_flags & UI_CTL_ITEM_IMAGE_FLAG_BADGE) {
        // The badge's material keeps its texture still: its quad holds its cell.
        AddLayer(layerMask, UI_CTL_ITEM_IMAGE_PIECE_BADGE, UI_CTL_ITEM_IMAGE_LAYER_BADGE);
    }

    const int32_t keyCell = UiCtlItemImageKeyCell(m_key);
    // A key value without a cell gives -1 and draws no label.
    if (keyCell >= 0 && m_models[UI_CTL_ITEM_IMAGE_PIECE_KEY]) {
        ItemImgSetCellTransform(m_models[UI_CTL_ITEM_IMAGE_PIECE_KEY], ITEMIMG_ATLAS_KEYS,
                                unsigned(keyCell));
        AddLayer(layerMask, UI_CTL_ITEM_IMAGE_PIECE_KEY, UI_CTL_ITEM_IMAGE_LAYER_BADGE);
    }

    if (m_flags & UI_CTL_ITEM_IMAGE_FLAG_COUNT) {
        unsigned digits[4];
        // Only the first count entries of digits are filled. The number starts at the left place:
        // 25 puts 2 in place 0 and 5 in place 1.
        const unsigned count = UiCtlItemImageCountDigits(GetCount(), digits);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned piece = UI_CTL_ITEM_IMAGE_PIECE_DIGIT + i;
            if (!m_models[piece])
                continue;
            ItemImgSetCellTransform(m_models[piece], ITEMIMG_ATLAS_DIGITS, digits[i]);
            AddLayer(layerMask, piece, UI_CTL_ITEM_IMAGE_LAYER_DIGITS);
        }
    }

    // UiCtlItemImageIconReady asserts an item id, which holds here because the empty slot has
    // returned above. The child test keeps a redraw from adding a second loader while one is
    // there.
    if (!UiCtlItemImageIconReady(m_itemId, m_type) &&
        !FrameGetChild(m_frameId, UI_CTL_ITEM_IMAGE_CHILD_LOADER)) {
        UiCtlItemImageLoaderCreate rec{m_itemId, m_type, m_iconMaterial};
        const uint32_t loader =
            FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, UI_CTL_ITEM_IMAGE_CHILD_LOADER,
                        UiCtlItemImageLoaderProc, &rec, nullptr);
        FrameSetDepth(loader, 1);
        FrameSetMouseFlags(loader, 0, UI_CTL_MOUSE_ALL);
    }
}

void CItemImgSlot::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    // Draw runs only when the badge layer is among the invalid ones, whatever else the mask names.
    // Without a height there is nothing to scale the quads by.
    if ((rec->invalidLayers & 1u << UI_CTL_ITEM_IMAGE_LAYER_BADGE) && rec->clientHeight > 0)
        Draw(rec->invalidLayers, rec->clientHeight);
}

// The loading child: shown until the item's icon is in the archive.
class CItemImgLoader : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { UiCtlRelease(&m_material); }
    void OnTimer(void* msg) override;
    void OnBuildContent(void* msg) override;

  private:
    uint32_t m_itemId = 0;
    uint32_t m_type = GM_CTL_ITEM_TYPES;
    // The loader's own handle, needed because the slot releases its icon material at its next
    // draw.
    HGrMaterial m_material = nullptr;
};

void CItemImgLoader::OnCreate(void* msg)
{
    const auto* rec = FrameCreateParam<UiCtlItemImageLoaderCreate>(msg);
    ASSERT_MSG(rec, "createParam");
    ASSERT_MSG(rec->itemId, "createParam->itemId");
    ASSERT_MSG(rec->type < GM_CTL_ITEM_TYPES, "createParam->type < GM_CTL_ITEM_TYPES");
    m_itemId = rec->itemId;
    m_type = rec->type;
    m_material = rec->material ? HandleDuplicate(rec->material) : nullptr;
    // Draw has just found the icon missing, so the first look comes one interval later.
    FrameSetTimer(m_frameId, ITEMIMG_LOADER_TIMER, UI_CTL_ITEM_IMAGE_LOADER_POLL);
}

HFrameImageList ItemImgLoaderImageList()
{
    return UiCtlImageListFromArt(GR_FORMAT_DXT5, GR_TEXOP_BLEND_ALPHA, ITEMIMG_PLAIN_FLAGS,
                                 GrDims{56, 56}, GrDims{64, 64}, UI_CTL_ITEM_IMAGE_ART_LOADING, 1);
}

void CItemImgLoader::OnTimer(void* msg)
{
    if (!msg || static_cast<const FrameTimerRec*>(msg)->timerId != ITEMIMG_LOADER_TIMER)
        return;
    // The timer is set again only in the other branch, so polling ends once the icon is ready. The
    // notification makes the slot redraw while the loader fades out.
    if (UiCtlItemImageIconReady(m_itemId, m_type)) {
        FrameFadeOpacity(m_frameId, 1.0f, 0.0f, UI_CTL_ITEM_IMAGE_LOADER_FADE, 0);
        FrameNotifyParent(m_frameId, UI_CTL_ITEM_IMAGE_NOTIFY_ICON_READY, 0, 0);
    } else {
        FrameSetTimer(m_frameId, ITEMIMG_LOADER_TIMER, UI_CTL_ITEM_IMAGE_LOADER_POLL);
    }
}

void CItemImgLoader::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    if ((rec->invalidLayers & 0x1) && sm_itemImgImageList)
        FrameSetLayerImage(m_frameId, rec->clientRect, sm_itemImgImageList, 0, 0, nullptr);
}

} // namespace

void UiCtlItemImageSetEnv(const UiCtlItemImageEnv* env)
{
    // The hooks are copied, so the caller's struct need not outlive the call; null goes back to an
    // empty environment. Slots that already exist are not redrawn and get no new tooltips here.
    s_itemImgEnv = env ? *env : UiCtlItemImageEnv{};
}

const UiCtlItemImageEnv& UiCtlItemImageGetEnv()
{
    return s_itemImgEnv;
}

uint32_t UiCtlItemImageIconFile(uint32_t itemId, uint32_t type)
{
    ASSERT_MSG(itemId, "itemId");
    ASSERT_MSG(type < GM_CTL_ITEM_TYPES, "type < GM_CTL_ITEM_TYPES");
    uint32_t file = 0, flags = 0;
    if (!ItemImgRow(itemId, type, &file, &flags))
        return 0;
    // A composite row's value is resolved through the hook, and without the hook the item has no
    // icon file. An ordinary item keeps the file from its data whatever this bit says.
    if (type != GM_CTL_ITEM_TYPE_ITEM && file && (flags & ITEMIMG_PVP_COMPOSITE_FILE))
        file = s_itemImgEnv.compositeItemGeometry ? s_itemImgEnv.compositeItemGeometry(file) : 0;
    return file;
}

bool UiCtlItemImageIconReady(uint32_t itemId, uint32_t type)
{
    const uint32_t file = UiCtlItemImageIconFile(itemId, type);
    // File 0 counts as not ready, so an item without data keeps its loader polling. The archive is
    // queried only when a default one exists.
    return file && FileHasDefaultArchive() && FileArchiveQueryStream(nullptr, file, 0);
}

int32_t UiCtlItemImageKeyCell(uint32_t value)
{
    // Gives cells 0 to 8, as does the range from 96 to 104 below: 49 and 96 both give cell 0.
    if (value >= 49 && value <= 57)
        return int32_t(value - 49);
    if (value == 48 || value == 95)
        return 9;
    // Follows on from cell 9: 32 gives 10 and 43 gives 21, within the 25 cells of the key atlas.
    if (value >= 32 && value <= 43)
        return int32_t(value - 22);
    if (value >= 96 && value <= 104)
        return int32_t(value - 96);
    return -1;
}

unsigned UiCtlItemImageCountDigits(uint32_t count, unsigned digits[4])
{
    const uint32_t n = std::min(count, UI_CTL_ITEM_IMAGE_COUNT_SHOWN_MAX);
    unsigned used = 0;
    // Each test looks at the whole number, not at its own digit, so inner zeros stay: an n of 205
    // gives 2, 0, 5. A count of 0 or 1 gives no digits.
    if (n >= 1000)
        digits[used++] = n / 1000 % 10;
    if (n >= 100)
        digits[used++] = n / 100 % 10;
    if (n > 9)
        digits[used++] = n / 10 % 10;
    if (n > 1)
        digits[used++] = n % 10;
    return used;
}

uint32_t UiCtlItemImageBackgroundColor(uint32_t itemFlags)
{
    // The first match wins, so the order matters: 0x420000 has both lower bits and gives
    // 0xFFAF78FF, not 0xFFFFD232. ITEM_FLAG_PVP counts only together with 0x10.
    if (itemFlags & 0x10)
        return (itemFlags & ITEM_FLAG_PVP) ? 0xFFED1C24 : 0xFF00FF00;
    if (itemFlags & 0x400000)
        return 0xFFAF78FF;
    if (itemFlags & 0x20000)
        return 0xFFFFD232;
    return ITEMIMG_WHITE;
}

int32_t UiCtlItemImageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // The class messages set up and free the shared art. They are answered before any object
        // is looked for and do not reach the base procedures.
        case FRAME_MSG_CLASS_INIT:
            ItemImgClassInit();
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ItemImgClassShutdown();
            return 0;
        default:
            break;
    }
    // The control's own messages also go this way while no object is bound; the bound procedure
    // then returns 0 and leaves out untouched.
    if (hdr->msgId < FRAME_MSG_EX || !hdr->param || !*hdr->param) {
        const int32_t result = UiCtlBoundProc<CItemImgSlot>(hdr, msg, out);
        // Answered after the bound procedure has passed the message to the base procedures, so the
        // slot's size comes last. The slot is tested again because there may be no object.
        if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param)
            UiCtlInstanceOf<CItemImgSlot>(hdr)->Measure(msg);
        return result;
    }
    CItemImgSlot* image = UiCtlInstanceOf<CItemImgSlot>(hdr);
    switch (hdr->msgId) {
        case UI_CTL_ITEM_IMAGE_MSG_GET_ITEM:
            FrameAnswerValue<uint32_t>(out, image->m_itemId);
            return 0;
        case UI_CTL_ITEM_IMAGE_MSG_GET_COUNT:
            FrameAnswerValue<uint32_t>(out, image->GetCount());
            return 0;
        case UI_CTL_ITEM_IMAGE_MSG_SET_COUNT:
            // The count, flags and key travel in the msg pointer itself, so 0 is a valid value
            // there; the item and the size come as pointers to structs and must not be null.
            image->SetCount(uint32_t(uintptr_t(msg)));
            return 0;
        case UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS:
            image->SetFlags(uint32_t(uintptr_t(msg)));
            return 0;
        case UI_CTL_ITEM_IMAGE_MSG_SET_KEY:
            image->SetKey(uint32_t(uintptr_t(msg)));
            return 0;
        case UI_CTL_ITEM_IMAGE_MSG_SET_ITEM:
            ASSERT_MSG(msg, "msg");
            image->SetItem(*static_cast<const UiCtlItemImageItem*>(msg));
            return 0;
        case UI_CTL_ITEM_IMAGE_MSG_SET_SIZE:
            ASSERT_MSG(msg, "msg");
            image->SetSize(*static_cast<const FramePoint*>(msg));
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t UiCtlItemImageLoaderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_INIT:
            // The image list is shared by all loaders, and a second init would leak the first
            // list.
            ASSERT_MSG(!sm_itemImgImageList, "!sm_itemImgImageList");
            sm_itemImgImageList = ItemImgLoaderImageList();
            ASSERT_MSG(sm_itemImgImageList, "sm_itemImgImageList");
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            UiCtlRelease(&sm_itemImgImageList);
            return 0;
        default:
            return UiCtlBoundProc<CItemImgLoader>(hdr, msg, out);
    }
}
