// Texture sheets: a binary split tree over the sheet's area hands out
// rectangles of one shared texture; releasing a rectangle merges free
// siblings back into their parent.
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexint.h"

namespace {

// Places rectangles inside one shared texture and gives each out as a texture of its own. Place
// runs Find, which cuts a free leaf down to the wanted size, then lowers the free area and creates
// the shared texture at first need. HandOut wraps the leaf in a texture whose release callback
// leads through IGrTextureSheetRelease to ReleaseNode, where area and siblings are joined again.
// The free area must equal the area of the unused leaves. A handed-out texture may outlive its
// sheet: destroying the sheet clears the back pointer in each live record, and the late callback
// then just deletes that record.
const uint32_t NODE_GUARD = 0xC4EE1C4E;

// Children are set and cleared as a pair, so testing the first one is enough to tell a leaf. The
// rectangle is half open: x1 and y1 lie one past the last texel. Only a leaf can be marked used.
struct SheetNode
{
    uint32_t guard = NODE_GUARD;
    SheetNode* parent = nullptr;
    bool used = false;
    SheetNode* child[2] = {nullptr, nullptr};
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    uint32_t Width() const { return x1 - x0; }
    uint32_t Height() const { return y1 - y0; }
    bool IsLeaf() const { return !child[0]; }
};

} // namespace

// User data of a handed-out texture's release callback. A null sheet means that the sheet went
// first, and the callback then owns the record.
struct GrSheetAlloc
{
    SheetNode* node = nullptr;
    CIGrRectangleSheet* sheet = nullptr;
};

class CIGrRectangleSheet : public CRefObj
{
  public:
    ~CIGrRectangleSheet() override;

    SheetNode* NewNode(SheetNode* parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
    {
        SheetNode* node;
        if (!m_pool.empty()) {
            // A pooled node still carries its old links and rectangle, so it is reset to the
            // defaults before reuse.
            node = m_pool.back();
            m_pool.pop_back();
            *node = SheetNode{};
        } else {
            node = new SheetNode;
        }
        node->parent = parent;
        node->x0 = x0;
        node->y0 = y0;
        node->x1 = x1;
        node->y1 = y1;
        return node;
    }
    void FreeNode(SheetNode* node)
    {
        ASSERT_MSG(node->guard == NODE_GUARD, "guard == 0xC4EE1C4E");
        m_pool.push_back(node);
    }
    // Deletes nodes outright instead of pooling them. Nodes already in the pool are not reachable
    // from the tree and need a separate pass.
    void FreeTree(SheetNode* node)
    {
        if (!node)
            return;
        FreeTree(node->child[0]);
        FreeTree(node->child[1]);
        ASSERT_MSG(node->guard == NODE_GUARD, "guard == 0xC4EE1C4E");
        delete node;
    }
    SheetNode* Find(SheetNode* node, uint32_t w, uint32_t h, bool onlyTry);
    void ReleaseNode(SheetNode* node);
    SheetNode* Place(GrDims dims, GrTexRect* rectOut);
    CIGrTexture* HandOut(SheetNode* node);

    std::vector<GrSheetAlloc*> m_live;
    uint32_t m_flags = 0;
    unsigned m_format = 0;
    uint64_t m_total = 0;
    uint64_t m_free = 0;
    SheetNode* m_root = nullptr;
    std::vector<SheetNode*> m_pool;
    std::vector<GrSheetAlloc*> m_freeAllocs;
    CIGrTexture* m_texture = nullptr;
};

// In an empty 256 x 256 sheet, a request for 64 x 32 first cuts off the strip 0,0-256,32 and then
// takes 0,0-64,32 out of it; the next request of that size gets 64,0-128,32 from the same strip.
// Cuts are made only in a leaf that fits, so a null result leaves the tree as it was. With onlyTry
// the leaf stays unmarked but the cuts remain, and the caller must pass it to ReleaseNode to undo
// them.
SheetNode* CIGrRectangleSheet::Find(SheetNode* node, uint32_t w, uint32_t h, bool onlyTry)
{
    if (!node->IsLeaf()) {
        // The child of matching height goes first, which fills rows with pieces of equal height
        // before opening new ones.
        const int first = node->child[0]->Height() != h ? 1 : 0;
        if (SheetNode* found = Find(node->child[first], w, h, onlyTry))
            return found;
        return Find(node->child[1 - first], w, h, onlyTry);
    }
    if (node->used || node->Width() < w || node->Height() < h)
        return nullptr;
    if (node->Width() == w && node->Height() == h) {
        if (!onlyTry)
            node->used = true;
        return node;
    }
    // Exact fits were returned above, so the side being cut is longer than the request and neither
    // half is empty.
    const bool isFirstChild = node->parent && node->parent->child[0] == node;
    if (node->Height() == h || (isFirstChild && node->Width() != w)) {
        node->child[0] = NewNode(node, node->x0, node->y0, node->x0 + w, node->y1);
        node->child[1] = NewNode(node, node->x0 + w, node->y0, node->x1, node->y1);
    } else {
        node->child[0] = NewNode(node, node->x0, node->y0, node->x1, node->y0 + h);
        node->child[1] = NewNode(node, node->x0, node->y0 + h, node->x1, node->y1);
    }
    return Find(node->child[0], w, h, onlyTry);
}

void CIGrRectangleSheet::ReleaseNode(SheetNode* node)
{
    ASSERT_MSG(node->IsLeaf(), "leaf");
    // GrTextureSheetCanFit passes leaves that were never marked used; their area was not taken, so
    // it must not be added back.
    if (node->used) {
        m_free += uint64_t(node->Width()) * node->Height();
        ASSERT_MSG(m_free <= m_total, "free <= total");
    }
    node->used = false;
    // Merging climbs while both siblings are free leaves. In the example at Find, freeing a lone
    // 64 x 32 piece restores the strip and then the whole sheet as one leaf.
    while (node->parent) {
        SheetNode* parent = node->parent;
        SheetNode* sibling = parent->child[0] == node ? parent->child[1] : parent->child[0];
        if (!sibling->IsLeaf() || sibling->used || !node->IsLeaf() || node->used)
            break;
        FreeNode(parent->child[0]);
        FreeNode(parent->child[1]);
        parent->child[0] = parent->child[1] = nullptr;
        node = parent;
    }
}

SheetNode* CIGrRectangleSheet::Place(GrDims dims, GrTexRect* rectOut)
{
    const uint64_t area = uint64_t(dims.x) * dims.y;
    // Too little free area settles the matter without a search. Enough area is no promise, since
    // it may be split over several leaves.
    if (m_free < area || !dims.x || !dims.y)
        return nullptr;
    SheetNode* node = Find(m_root, dims.x, dims.y, false);
    if (!node)
        return nullptr;
    m_free -= area;
    if (rectOut)
        *rectOut = {node->x0, node->y0, node->x1, node->y1};
    // GrTextureSheetGetTexture may have created the texture already. The sheet holds a counted
    // reference to it until IGrTextureSheetDestroy.
    if (!m_texture) {
        const GrDims rootDims{m_root->Width(), m_root->Height()};
        if ((m_flags & GR_TEXTURE_CURSOR) && (rootDims.x != 32 || rootDims.y != 32))
            LOG_AT(2, "Cursor dimensions must be %ux%u", 32u, 32u);
        const unsigned levels =
            (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : GrImageCalcLevelCount(rootDims);
        CIGrTextureData* data = IGrTextureCreateEmptyData(m_format, rootDims, levels, m_flags);
        m_texture = IGrTextureCreateHandle(data, false);
        m_texture->IncRef();
    }
    return node;
}

namespace {

// Runs from the destructor of the handed-out texture, so the rectangle returns when the last
// reference to that texture goes.
void ReleaseRectangle(CIGrTexture*, void* userData)
{
    IGrTextureSheetRelease(static_cast<GrSheetAlloc*>(userData));
}

CIGrRectangleSheet* SheetFromHandle(HGrTextureSheet sheet)
{
    ASSERT_MSG(sheet, "sheet");
    auto* ptr = dynamic_cast<CIGrRectangleSheet*>(HandleLookup(sheet, HANDLE_KEY_GR_TEXTURE_SHEET));
    ASSERT_MSG(ptr, "sheetPtr");
    return ptr;
}

} // namespace

// Adds another owner to the shared pixel data, which is allowed because IGrTextureCreateEmptyData
// turns modification on. The caller receives one reference and has to drop it.
CIGrTexture* CIGrRectangleSheet::HandOut(SheetNode* node)
{
    GrSheetAlloc* alloc;
    if (!m_freeAllocs.empty()) {
        alloc = m_freeAllocs.back();
        m_freeAllocs.pop_back();
    } else {
        alloc = new GrSheetAlloc;
    }
    alloc->node = node;
    alloc->sheet = this;
    m_live.push_back(alloc);
    CIGrTexture* texture = IGrTextureCreateHandle(m_texture->m_data, false);
    IGrTextureSetReleaseCallback(texture, ReleaseRectangle, alloc);
    texture->IncRef();
    return texture;
}

CIGrRectangleSheet::~CIGrRectangleSheet()
{
    IGrTextureSheetDestroy(this);
}

CIGrRectangleSheet* IGrTextureSheetCreate(GrDims dims, unsigned format, uint32_t flags)
{
    auto* sheet = new CIGrRectangleSheet;
    sheet->m_flags = flags;
    sheet->m_format = format;
    sheet->m_total = sheet->m_free = uint64_t(dims.x) * dims.y;
    sheet->m_root = sheet->NewNode(nullptr, 0, 0, dims.x, dims.y);
    sheet->IncRef();
    return sheet;
}

// Leaves the sheet empty, so a second call, such as the one from the destructor, finds nothing to
// do.
void IGrTextureSheetDestroy(CIGrRectangleSheet* sheet)
{
    if (sheet->m_texture) {
        sheet->m_texture->DecRef();
        sheet->m_texture = nullptr;
    }
    for (GrSheetAlloc* alloc : sheet->m_freeAllocs)
        delete alloc;
    sheet->m_freeAllocs.clear();
    // Living textures still point to these records, so they are not deleted here;
    // IGrTextureSheetRelease does that once it sees the null sheet.
    for (GrSheetAlloc* alloc : sheet->m_live)
        alloc->sheet = nullptr;
    sheet->m_live.clear();
    sheet->FreeTree(sheet->m_root);
    sheet->m_root = nullptr;
    for (SheetNode* node : sheet->m_pool)
        delete node;
    sheet->m_pool.clear();
}

void IGrTextureSheetClose(CIGrRectangleSheet* sheet)
{
    sheet->DecRef();
}

void IGrTextureSheetRelease(GrSheetAlloc* alloc)
{
    CIGrRectangleSheet* sheet = alloc->sheet;
    if (!sheet) {
        delete alloc;
        return;
    }
    std::erase(sheet->m_live, alloc);
    sheet->ReleaseNode(alloc->node);
    alloc->node = nullptr;
    sheet->m_freeAllocs.push_back(alloc);
}

unsigned IGrTextureSheetGetFreeTexels(const CIGrRectangleSheet* sheet)
{
    return unsigned(sheet->m_free);
}

// Copies the top left imageDims of a picture laid out as bitsDims. On a null return nothing was
// copied and rectOut is untouched.
CIGrTexture* IGrTextureSheetAdd(CIGrRectangleSheet* sheet, GrDims imageDims, GrImageBits bits,
                                unsigned format, GrDims bitsDims, unsigned levels,
                                GrTexRect* rectOut)
{
    ASSERT_MSG(imageDims.x <= bitsDims.x && imageDims.y <= bitsDims.y, "imageDims <= bitsDims");
    ASSERT_MSG(!(sheet->m_flags & GR_TEXTURE_NO_MIP_LEVELS) || levels == 1, "one level");
    GrTexRect rect;
    SheetNode* node = sheet->Place(imageDims, &rect);
    if (!node)
        return nullptr;
    if (rectOut)
        *rectOut = rect;
    IGrTextureBltBits(sheet->m_texture->m_data, {rect.x0, rect.y0}, bits, format, bitsDims,
                      imageDims, levels);
    return sheet->HandOut(node);
}

HGrTextureSheet GrTextureSheetCreate(GrDims dims)
{
    CIGrRectangleSheet* sheet = IGrTextureSheetCreate(dims, 0, 0x10110);
    HGrTextureSheet handle =
        HandleCreate<HGrTextureSheet>(sheet, "HGrTextureSheet", HANDLE_KEY_GR_TEXTURE_SHEET);
    sheet->DecRef();
    return handle;
}

HGrTexture GrTextureSheetReserve(HGrTextureSheet sheet, GrDims dims, GrTexRect* rectOut)
{
    CIGrRectangleSheet* ptr = SheetFromHandle(sheet);
    SheetNode* node = ptr->Place(dims, rectOut);
    if (!node)
        return nullptr;
    CIGrTexture* texture = ptr->HandOut(node);
    HGrTexture handle = IGrTextureMakeHandle(texture);
    texture->DecRef();
    return handle;
}

bool GrTextureSheetCanFit(HGrTextureSheet sheet, GrDims dims)
{
    CIGrRectangleSheet* ptr = SheetFromHandle(sheet);
    const uint64_t area = uint64_t(dims.x) * dims.y;
    if (ptr->m_free < area)
        return false;
    // From a quarter of the sheet upwards the free area alone gives the answer: with 256 x 256
    // that begins at 16384 texels, such as 128 x 128. Smaller requests are searched for.
    if (area * 4 >= ptr->m_total)
        return true;
    SheetNode* node = ptr->Find(ptr->m_root, dims.x, dims.y, true);
    if (!node)
        return false;
    // Joins the leaves that the trial search may have split. The leaf is not marked used, so the
    // free area stays the same.
    ptr->ReleaseNode(node);
    return true;
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet)
{
    CIGrRectangleSheet* ptr = SheetFromHandle(sheet);
    if (!ptr->m_texture) {
        const GrDims rootDims{ptr->m_root->Width(), ptr->m_root->Height()};
        const unsigned levels =
            (ptr->m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : GrImageCalcLevelCount(rootDims);
        CIGrTextureData* data =
            IGrTextureCreateEmptyData(ptr->m_format, rootDims, levels, ptr->m_flags);
        ptr->m_texture = IGrTextureCreateHandle(data, false);
        ptr->m_texture->IncRef();
    }
    return IGrTextureMakeHandle(ptr->m_texture);
}

bool GrTextureSheetIsFull(HGrTextureSheet sheet)
{
    return SheetFromHandle(sheet)->m_free == 0;
}
