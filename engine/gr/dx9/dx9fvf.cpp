// Vertex formats: the layer's format bits as Direct3D codes, their vertex
// sizes, and binding a layout on the device (a plain code, or a cached
// declaration for tangents and packed tangent frames).
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// One translation rule. A row applies when every bit of gr is present; its bits are then consumed
// and d3d is merged into the result.
struct FvfRow
{
    uint32_t gr;
    uint32_t d3d;
};

// In this order: position with group first, so that 0x3 is not read as a
// plain position.
const FvfRow s_rows[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, D3D9_FVF_XYZB1 | D3D9_FVF_LASTBETA_COLOR},
    {GR_FVF_POSITION, D3D9_FVF_XYZ},
    {GR_FVF_NORMAL, D3D9_FVF_NORMAL},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3D9_FVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

typedef THashTable<DxDeclEntry, uint32_t> DeclTable;

// Index of the highest set bit, found by counting shifts until nothing is left: 0x200 gives 9.
// Both 0 and 1 give 0, so callers test for a non-zero mask first.
unsigned HighBit(uint32_t value)
{
    unsigned bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

} // namespace

// Walks s_rows and clears the bits of each row that matches, so whatever remains at the end is a
// bit with no Direct3D counterpart and trips the last assertion.
uint32_t IDx9::IDxFvfFromGr(uint32_t grFvf)
{
    ASSERT_MSG(!(grFvf & GR_FVF_TANGENT_FRAME) ||
                   !(grFvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)),
               "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    uint32_t result = 0;
    if (grFvf & GR_FVF_TEX_MASK) {
        // The number of texture sets follows from the highest texture bit, not from how many are
        // set: a highest bit of 9 means 9 - 7 = 2 sets.
        result = (HighBit(grFvf & GR_FVF_TEX_MASK) - 7) << D3D9_FVF_TEXCOUNT_SHIFT;
        grFvf &= ~GR_FVF_TEX_MASK;
    }
    for (const FvfRow& row : s_rows) {
        // The whole row must match. A test for any shared bit would let a plain position take the
        // position-with-group row.
        if ((grFvf & row.gr) == row.gr) {
            result |= row.d3d;
            grFvf &= ~row.gr;
        }
    }
    ASSERT_MSG(!grFvf, "currFlag");
    return result;
}

// Adds up the bytes of one vertex from the layer's bits. The sizes must agree with the elements
// IDxFvfBuildDeclaration lays out; position, normal and two texture sets give 12 + 12 + 16 = 40.
unsigned IDx9::IDxFvfVertexSize(uint32_t grFvf)
{
    unsigned size = 0;
    if (grFvf & GR_FVF_POSITION)
        size += 12;
    // The group index is four bytes stored with the position, so a group bit without a position
    // adds nothing.
    if ((grFvf & (GR_FVF_POSITION | GR_FVF_GROUP)) == (GR_FVF_POSITION | GR_FVF_GROUP))
        size += 4;
    if (grFvf & GR_FVF_NORMAL)
        size += 12;
    if (grFvf & GR_FVF_TANGENT)
        size += 12;
    if (grFvf & GR_FVF_BITANGENT)
        size += 12;
    if (grFvf & GR_FVF_DIFFUSE)
        size += 4;
    if (grFvf & GR_FVF_TANGENT_FRAME)
        size += 12;
    if (grFvf & GR_FVF_TEX_MASK)
        size += 8 * (HighBit(grFvf & GR_FVF_TEX_MASK) - 7);
    return size;
}

// Lays the elements out in the order of the add calls, each starting where the previous one ended,
// so that order is the vertex's memory layout. The caller owns the returned reference; null means
// the device refused the declaration.
ID3d9VertexDeclaration* IDx9::IDxFvfBuildDeclaration(DxContext* context, uint32_t fvf)
{
    D3d9VertexElement elements[16];
    unsigned count = 0;
    uint16_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t usageIndex, uint16_t size) {
        elements[count++] = {0, offset, type, D3D9_DECLMETHOD_DEFAULT, usage, usageIndex};
        offset = uint16_t(offset + size);
    };
    add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_POSITION, 0, 12);
    if ((fvf & D3D9_FVF_POSITION_MASK) == D3D9_FVF_XYZB1)
        add(D3D9_DECLTYPE_COLOR, D3D9_DECLUSAGE_BLENDINDICES, 0, 4);
    if (fvf & D3D9_FVF_NORMAL)
        add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_TANGENT)
        add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_TANGENT, 0, 12);
    if (fvf & D3DFVF_BITANGENT)
        add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_BINORMAL, 0, 12);
    if (fvf & D3D9_FVF_DIFFUSE)
        add(D3D9_DECLTYPE_COLOR, D3D9_DECLUSAGE_COLOR, 0, 4);
    if (fvf & D3DFVF_TANGENT_FRAME) {
        add(D3D9_DECLTYPE_COLOR, D3D9_DECLUSAGE_NORMAL, 0, 4);
        add(D3D9_DECLTYPE_COLOR, D3D9_DECLUSAGE_TANGENT, 0, 4);
        add(D3D9_DECLTYPE_COLOR, D3D9_DECLUSAGE_BINORMAL, 0, 4);
    }
    unsigned sets = (fvf >> D3D9_FVF_TEXCOUNT_SHIFT) & 0xF;
    // The bound keeps one array slot free for the end marker written after the loop.
    for (unsigned i = 0; i < sets && count < arrsize(elements) - 1; ++i)
        add(D3D9_DECLTYPE_FLOAT2, D3D9_DECLUSAGE_TEXCOORD, uint8_t(i), 8);
    elements[count++] = D3D9_DECL_END;
    ID3d9VertexDeclaration* decl = nullptr;
    if (D3d9Failed(context->device->CreateVertexDeclaration(elements, &decl)))
        return nullptr;
    return decl;
}

// Formats without the layer's own bits go straight to SetFVF. The others need a declaration, built
// on first use and then found again by the format code.
void IDx9::IDxFvfSet(DxContext* context, uint32_t fvf)
{
    if (!(fvf & D3DFVF_OWN_MASK)) {
        DX_CHECK(context->device->SetFVF(fvf));
        return;
    }
    ASSERT_MSG(!(fvf & D3DFVF_TANGENT_FRAME) ||
                   !(fvf & (D3D9_FVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
               "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | "
               "D3DFVF_BITANGENT))");
    if (!context->declCache) {
        context->declCache = MEM_NEW(DeclTable, LINK_OFFSET(DxDeclEntry, hashLink));
        context->declCache->SetSlotCount(HASH_SLOT_COUNT_INITIAL);
    }
    uint32_t hash = HashKey32(fvf);
    DxDeclEntry* entry = context->declCache->Find(hash, fvf);
    if (!entry) {
        ID3d9VertexDeclaration* decl = IDxFvfBuildDeclaration(context, fvf);
        if (!decl)
            return; // the previous layout stays bound; tried again next time
        entry = MEM_NEW(DxDeclEntry);
        entry->fvf = fvf;
        entry->decl = decl;
        context->declCache->Add(entry, hash);
    }
    DX_CHECK(context->device->SetVertexDeclaration(entry->decl));
}

void IDx9::IDxFvfFreeDeclarations(DxContext* context)
{
    DeclTable* table = context->declCache;
    if (!table)
        return;
    while (DxDeclEntry* entry = table->Head()) {
        // The table links entries through a member of the entry itself, so an entry must be
        // unlinked before it is deleted.
        table->Remove(entry);
        entry->decl->Release();
        MEM_DELETE(entry);
    }
    table->Destroy();
    MEM_DELETE(table);
    context->declCache = nullptr;
}
