// Image lists: many small images of one size (icons, item pictures, skill
// images) packed into texture pages, so that frames can show any of them as a
// quad without a texture per image. Each image has up to two texture layers,
// combined by the material that the list makes per page.
#include <algorithm>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frame.h"

namespace {

// Keeps image lists behind handles and turns an image index into a page texture and a texel
// position in it. The create functions fix the image and page sizes, FrameImageListAllocIndex
// gives out indexes, and the set and copy functions blit into pages that are made on first use.
// FrameImageListGetImage builds one material per page and caches it until EnsurePage adds a
// texture to that page. An index must be allocated, or covered by the art's image count, and not
// removed since; CheckIndex asserts this.
const unsigned LAYERS = 2;
const unsigned MAX_PAGE = 512;
const uint32_t PAGE_TEXTURE_FLAGS = 112;
const uint32_t STAGE_FLAGS_ADDED = 0x180;

// Rounds up to a power of two: 48 gives 64, 64 stays 64, and 0 gives 1.
unsigned PagePow2(unsigned v)
{
    unsigned p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

class CFrImageList : public CRefObj {
public:
    CFrImageList() = default;
    ~CFrImageList() override;

    // Where image `index` lies: its page and its texel position in the page.
    unsigned Place(unsigned index, GrPos* pos) const;
    void CheckIndex(unsigned index) const;
    // The page texture of a layer, made empty when the page does not exist yet.
    HGrTexture EnsurePage(unsigned layer, unsigned page);
    HGrTexture GetPage(unsigned layer, unsigned page) const;

    unsigned m_layerCount = 1;
    unsigned m_format[LAYERS] = {};
    unsigned m_stageValue[LAYERS] = {};
    uint32_t m_stageFlags[LAYERS] = {};
    // By layer, then by page. A null entry is a page not made yet, kept so that later pages stay
    // at their own index.
    TArray<HGrTexture> m_pages[LAYERS] = {TArray<HGrTexture>(64), TArray<HGrTexture>(64)};
    // By page. Null means that FrameImageListGetImage has to build the material, for the first
    // time or after a layer's texture was added to the page.
    TArray<HGrMaterial> m_materials{64};
    GrDims m_imgDims{};
    GrDims m_pageDims{};
    unsigned m_nextIndex = 0;
    TArray<unsigned> m_freeIndexes{64};
    uint32_t m_materialFlags = 0;
    uint32_t m_materialValue = 0;
    // The art of a list made from an art file that was missing; tried again
    // when the page's material is made.
    char16_t* m_missingArt = nullptr;
};

CFrImageList::~CFrImageList()
{
    ASSERT_MSG(!GetRefCount(), "!m_refCount");
    for (unsigned layer = 0; layer < LAYERS; ++layer) {
        for (unsigned i = 0; i < m_pages[layer].Count(); ++i) {
            if (m_pages[layer][i])
                HandleClose(m_pages[layer][i]);
        }
        m_pages[layer].Clear();
    }
    for (unsigned i = 0; i < m_materials.Count(); ++i) {
        if (m_materials[i])
            HandleClose(m_materials[i]);
    }
    m_materials.Clear();
    m_freeIndexes.Clear();
    if (m_missingArt)
        MEM_FREE(m_missingArt);
}

unsigned CFrImageList::Place(unsigned index, GrPos* pos) const
{
    // Cells run left to right, then down, then on to the next page. With 64 by 64 images in a 256
    // by 128 page there are 4 by 2 cells, so index 13 is cell 5 of page 1, at x 64 and y 64. An
    // image size of 0, or a page smaller than an image, would make a divisor 0; the create
    // functions assert against both.
    const unsigned perRow = m_pageDims.x / m_imgDims.x;
    const unsigned rows = m_pageDims.y / m_imgDims.y;
    const unsigned perPage = perRow * rows;
    const unsigned j = index % perPage;
    pos->x = m_imgDims.x * (j % perRow);
    pos->y = (j / perRow) * m_imgDims.y;
    ASSERT_MSG(pos->x < m_pageDims.x, "pos->x < m_pageDims.x");
    ASSERT_MSG(pos->y < m_pageDims.y, "pos->y < m_pageDims.y");
    return index / perPage;
}

void CFrImageList::CheckIndex(unsigned index) const
{
    ASSERT_MSG(index < m_nextIndex, "index < m_nextIndex");
    // Searches all removed indexes, to catch the use of a removed image and a second removal,
    // which would give the same index out twice.
    for (unsigned i = 0; i < m_freeIndexes.Count(); ++i)
        ASSERT_MSG(index != m_freeIndexes[i], "index != *ptr");
}

HGrTexture CFrImageList::GetPage(unsigned layer, unsigned page) const
{
    // Does not make the page, so callers must take null as nothing written there.
    return page < m_pages[layer].Count() ? m_pages[layer][page] : nullptr;
}

HGrTexture CFrImageList::EnsurePage(unsigned layer, unsigned page)
{
    TArray<HGrTexture>& pages = m_pages[layer];
    while (pages.Count() <= page)
        pages.Push(nullptr);
    if (!pages[page]) {
        pages[page] = GrTextureCreateEmpty(m_format[layer], m_pageDims, 0, PAGE_TEXTURE_FLAGS);
        // The cached material was built without this texture, for example when layer 1 is first
        // written after the page was shown with layer 0 alone. Dropping it makes
        // FrameImageListGetImage build one with both. Writing into an existing texture needs no
        // new material.
        if (page < m_materials.Count() && m_materials[page]) {
            HandleClose(m_materials[page]);
            m_materials[page] = nullptr;
        }
    }
    // The list keeps ownership; callers blit into the texture and do not close it.
    return pages[page];
}

CFrImageList* Lookup(HFrameImageList handle, const char* nullText)
{
    ASSERT_MSG(handle, nullText);
    auto* list = static_cast<CFrImageList*>(HandleLookup(handle, HANDLE_KEY_ANY));
    ASSERT_MSG(list, "ptr");
    return list;
}

HFrameImageList MakeHandle(CFrImageList* list)
{
    return HandleCreate<HFrameImageList>(list, "HFrameImageList", HANDLE_KEY_ANY);
}

void CheckFormat(unsigned format)
{
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
}

} // namespace

HFrameImageList FrameImageListCreate(unsigned format, unsigned stageValue, uint32_t stageFlags,
                                     GrDims imgDims)
{
    CheckFormat(format);
    ASSERT_MSG(imgDims.x, "imgDims.x");
    ASSERT_MSG(imgDims.y, "imgDims.y");
    ASSERT_MSG(imgDims.x <= MAX_PAGE && imgDims.y <= MAX_PAGE, "imgDims <= 512");
    auto* list = MEM_NEW(CFrImageList);
    list->m_format[0] = format;
    list->m_stageValue[0] = stageValue;
    list->m_stageFlags[0] = stageFlags | STAGE_FLAGS_ADDED;
    list->m_imgDims = imgDims;
    // A 48 by 20 image gets a 64 by 32 page. MAX_PAGE is a power of two and the image size was
    // asserted not to exceed it, so the page is never smaller than the image.
    list->m_pageDims = GrDims{std::min(PagePow2(imgDims.x), MAX_PAGE),
                              std::min(PagePow2(imgDims.y), MAX_PAGE)};
    return MakeHandle(list);
}

HFrameImageList FrameImageListCreateFromArt(unsigned format, unsigned stageValue,
                                            uint32_t stageFlags, GrDims imgDims, GrDims artDims,
                                            const char16_t* artFilename, unsigned imageCount)
{
    CheckFormat(format);
    ASSERT_MSG(artFilename, "artFilename");
    ASSERT_MSG(imgDims.x, "imgDims.x");
    ASSERT_MSG(imgDims.y, "imgDims.y");
    ASSERT_MSG(artDims.x >= imgDims.x, "artDims.x >= imgDims.x");
    ASSERT_MSG(artDims.y >= imgDims.y, "artDims.y >= imgDims.y");
    auto* list = MEM_NEW(CFrImageList);
    list->m_format[0] = format;
    list->m_stageValue[0] = stageValue;
    list->m_stageFlags[0] = stageFlags | STAGE_FLAGS_ADDED;
    list->m_imgDims = imgDims;
    // The art serves whole as page 0, so artDims must be its size in texels for Place and the
    // texture coordinates to fit.
    list->m_pageDims = artDims;
    // The art's images count as allocated: with 8 of them, indexes 0 to 7 are valid at once and
    // the first FrameImageListAllocIndex returns 8.
    list->m_nextIndex = imageCount;
    HGrTexture art = GrTextureCreateFromFile(artFilename, PAGE_TEXTURE_FLAGS);
    if (!art) {
        // Content arrives on demand: show a blank page and try the file again
        // when the page's material is made.
        LogMsgAtW(1, __FILE__, __LINE__,
                  u"Frame: image list art '%s' is missing; drawn blank until it arrives",
                  artFilename);
        // Copied because the name is needed in a later call, when the caller's string may be gone.
        list->m_missingArt = StrDup(artFilename);
        // Fills slot 0, which FrameImageListGetImage relies on when it swaps in the real art.
        list->EnsurePage(0, 0);
    } else {
        list->m_pages[0].Push(art);
    }
    return MakeHandle(list);
}

void FrameImageListAdd(HFrameImageList imgList, unsigned format, unsigned stageValue,
                       uint32_t stageFlags)
{
    CFrImageList* list = Lookup(imgList, "imgList");
    CheckFormat(format);
    // A list starts with one layer, so with LAYERS at 2 this works once per list. The new layer
    // has no pages until something is blitted into it.
    const unsigned layer = list->m_layerCount;
    ASSERT_MSG(layer < LAYERS, "layer < LAYERS");
    list->m_format[layer] = format;
    list->m_stageValue[layer] = stageValue;
    list->m_stageFlags[layer] = stageFlags | STAGE_FLAGS_ADDED;
    list->m_layerCount = layer + 1;
}

void FrameImageListSetFlags(HFrameImageList imgList, uint32_t materialFlags,
                            uint32_t materialValue)
{
    CFrImageList* list = Lookup(imgList, "imgList");
    // Read when a material is built, so cached materials keep the old values; set these before the
    // first FrameImageListGetImage.
    list->m_materialFlags = materialFlags;
    list->m_materialValue = materialValue;
}

unsigned FrameImageListAllocIndex(HFrameImageList imgList)
{
    CFrImageList* list = Lookup(imgList, "imgList");
    // Removed indexes are used again before new ones. Nothing erases their texels, so a reused
    // image shows its former content until it is set.
    if (list->m_freeIndexes.Count())
        return list->m_freeIndexes.Pop();
    return list->m_nextIndex++;
}

void FrameImageListRemoveImage(HFrameImageList imgList, unsigned index)
{
    CFrImageList* list = Lookup(imgList, "imgList");
    list->CheckIndex(index);
    list->m_freeIndexes.Push(index);
}

FramePoint FrameImageListGetDims(HFrameImageList imgList)
{
    CFrImageList* list = Lookup(imgList, "imgList");
    return FramePoint{float(list->m_imgDims.x), float(list->m_imgDims.y)};
}

namespace {

// Copies a texel rectangle of `source` into image `index`, moved by `offset`,
// in the layer and with the blending that `flags` give.
void BlitIntoImage(CFrImageList* list, unsigned index, GrPos offset, HGrTexture source,
                   const GrTexRect& sourceRect, unsigned bltParam, uint32_t flags)
{
    list->CheckIndex(index);
    GrPos pos;
    const unsigned page = list->Place(index, &pos);
    // Bit 1 picks the layer and bit 0 goes on to GrTextureBlt: flags 3 means layer 1 with a last
    // argument of 1.
    const unsigned layer = (flags >> 1) & 1;
    ASSERT_MSG(layer < list->m_layerCount, "layer < LAYERS");
    HGrTexture dest = list->EnsurePage(layer, page);
    // Nothing here clips to the image's cell, so the offset plus the size of sourceRect must stay
    // within m_imgDims, or neighbouring texels are overwritten.
    GrTextureBlt(dest, GrPos{pos.x + offset.x, pos.y + offset.y}, source, sourceRect, bltParam,
                 flags & 1);
}

} // namespace

void FrameImageListSetImage(HFrameImageList imgList, unsigned index, HGrTexture source,
                            GrPos sourcePos, unsigned bltParam, uint32_t flags)
{
    CFrImageList* list = Lookup(imgList, "imgList");
    BlitIntoImage(list, index, GrPos{0, 0}, source,
                  GrTexRect{sourcePos.x, sourcePos.y, sourcePos.x + list->m_imgDims.x,
                            sourcePos.y + list->m_imgDims.y},
                  bltParam, flags);
}

void FrameImageListSetImageArt(HFrameImageList imgList, unsigned index, GrPos offset,
                               HGrTexture source, const GrTexRect& sourceRect,
                               unsigned sourceParam, uint32_t flags)
{
    BlitIntoImage(Lookup(imgList, "imgList"), index, offset, source, sourceRect, sourceParam,
                  flags);
}

void FrameImageListCopyImage(HFrameImageList dstList, unsigned dstIndex, HFrameImageList srcList,
                             unsigned srcIndex, uint32_t flags)
{
    CFrImageList* dst = Lookup(dstList, "dstList");
    CFrImageList* src = Lookup(srcList, "srcList");
    ASSERT_MSG(dst->m_imgDims.x == src->m_imgDims.x && dst->m_imgDims.y == src->m_imgDims.y,
               "m_imgDims == srcList.m_imgDims");
    dst->CheckIndex(dstIndex);
    src->CheckIndex(srcIndex);
    GrPos srcPos, dstPos;
    const unsigned srcPage = src->Place(srcIndex, &srcPos);
    const unsigned dstPage = dst->Place(dstIndex, &dstPos);
    // Only layer 0 of the source is read, whichever layer the flags choose in the destination.
    HGrTexture source = src->GetPage(0, srcPage);
    if (!source)
        return; // nothing was ever written there
    const unsigned layer = (flags >> 1) & 1;
    ASSERT_MSG(layer < dst->m_layerCount, "layer < LAYERS");
    HGrTexture dest = dst->EnsurePage(layer, dstPage);
    GrTextureBlt(dest, dstPos, source,
                 GrTexRect{srcPos.x, srcPos.y, srcPos.x + src->m_imgDims.x,
                           srcPos.y + src->m_imgDims.y},
                 0, flags & 1);
}

HGrMaterial FrameImageListGetImage(HFrameImageList imgList, unsigned index, FramePoint* texDims,
                                   FramePoint* texPos)
{
    CFrImageList* list = Lookup(imgList, "imgList");
    ASSERT_MSG(texDims, "texDims");
    ASSERT_MSG(texPos, "texPos");
    list->CheckIndex(index);
    GrPos pos;
    const unsigned page = list->Place(index, &pos);

    while (list->m_materials.Count() <= page)
        list->m_materials.Push(nullptr);
    // Has to run before the material is built, which takes its texture from this slot. On success
    // the blank page is closed and the name freed, so the file is not looked for again.
    if (page == 0 && list->m_missingArt && !list->m_materials[0]) {
        if (HGrTexture art = GrTextureCreateFromFile(list->m_missingArt, PAGE_TEXTURE_FLAGS)) {
            if (list->m_pages[0][0])
                HandleClose(list->m_pages[0][0]);
            list->m_pages[0][0] = art;
            MEM_FREE(list->m_missingArt);
            list->m_missingArt = nullptr;
        }
    }
    if (!list->m_materials[page]) {
        HGrTexture textures[LAYERS];
        unsigned ops[LAYERS];
        uint32_t stageFlags[LAYERS];
        unsigned count = 0;
        // Layer 0 is made if missing, so there is at least one stage, while layer 1 is left out
        // until written. The arrays are filled by count, not by layer, to leave no gaps.
        for (unsigned layer = 0; layer < list->m_layerCount; ++layer) {
            HGrTexture texture =
                layer == 0 ? list->EnsurePage(0, page) : list->GetPage(layer, page);
            if (!texture)
                continue;
            textures[count] = texture;
            ops[count] = list->m_stageValue[layer];
            stageFlags[count] = list->m_stageFlags[layer];
            ++count;
        }
        list->m_materials[page] = GrMaterialCreate(
            count, textures, ops, stageFlags, nullptr, nullptr,
            list->m_materialFlags | GR_MATERIAL_FLAGS_SCREEN, list->m_materialValue);
    }
    // Goes in by half a texel so that filtering does not pull in the neighbouring image. In a page
    // 64 wide, an image 32 wide at x 32 starts at 32.5 / 64 and spans 31 / 64, ending at 63.5 /
    // 64, the centre of its last texel.
    const float pw = float(list->m_pageDims.x), ph = float(list->m_pageDims.y);
    *texPos = FramePoint{(float(pos.x) + 0.5f) / pw, (float(pos.y) + 0.5f) / ph};
    *texDims = FramePoint{float(list->m_imgDims.x) / pw - 1 / pw,
                          float(list->m_imgDims.y) / ph - 1 / ph};
    // The caller gets a handle of its own to close; the cached one stays with the list.
    return HandleDuplicate(list->m_materials[page]);
}

// Merges the layers of one image into a new texture, which the caller owns. It reads only pages
// that exist and makes none in the list.
HGrTexture FrameImageListGetImageArgb(HFrameImageList imgList, unsigned index,
                                      FramePoint* texDims, FramePoint* texPos)
{
    CFrImageList* list = Lookup(imgList, "imgList");
    ASSERT_MSG(texDims, "texDims");
    ASSERT_MSG(texPos, "texPos");
    list->CheckIndex(index);
    GrPos pos;
    const unsigned page = list->Place(index, &pos);
    const GrDims dims{PagePow2(list->m_imgDims.x), PagePow2(list->m_imgDims.y)};
    HGrTexture result = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
    for (unsigned layer = 0; layer < list->m_layerCount; ++layer) {
        HGrTexture pageTexture = list->GetPage(layer, page);
        if (!pageTexture)
            continue;
        // Each layer is cut out into a scratch texture of the result's size and format first, then
        // put on the result, layer 0 before layer 1.
        HGrTexture scratch = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
        GrTextureBlt(scratch, GrPos{0, 0}, pageTexture,
                     GrTexRect{pos.x, pos.y, pos.x + list->m_imgDims.x,
                               pos.y + list->m_imgDims.y},
                     0, 0);
        GrTextureCopy(result, GrPos{0, 0}, scratch, layer ? 1 : 0);
        HandleClose(scratch);
    }
    const float w = float(dims.x), h = float(dims.y);
    *texPos = FramePoint{0.5f / w, 0.5f / h};
    *texDims = FramePoint{float(list->m_imgDims.x - 1) / w, float(list->m_imgDims.y - 1) / h};
    return result;
}
