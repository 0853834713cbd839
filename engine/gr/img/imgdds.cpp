#include "engine/gr/img/imgdds.h"

#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgrtl.h"

namespace {

// Header flags.
const uint32_t DDSD_CAPS = 0x1;
const uint32_t DDSD_HEIGHT = 0x2;
const uint32_t DDSD_WIDTH = 0x4;
const uint32_t DDSD_PITCH = 0x8;
const uint32_t DDSD_PIXELFORMAT = 0x1000;
const uint32_t DDSD_MIPMAPCOUNT = 0x20000;
const uint32_t DDSD_LINEARSIZE = 0x80000;
// Pixel format flags.
const uint32_t DDPF_ALPHAPIXELS = 0x1;
const uint32_t DDPF_ALPHA = 0x2;
const uint32_t DDPF_FOURCC = 0x4;
const uint32_t DDPF_RGB = 0x40;
const uint32_t DDPF_LUMINANCE = 0x20000;
const uint32_t DDPF_BUMPDUDV = 0x80000;
// Caps.
const uint32_t DDSCAPS_COMPLEX = 0x8;
const uint32_t DDSCAPS_TEXTURE = 0x1000;
const uint32_t DDSCAPS_MIPMAP = 0x400000;
const uint32_t DDSCAPS2_CUBEMAP = 0x200;
const uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
const uint32_t DDSCAPS2_VOLUME = 0x200000;

const uint32_t DDS_HEADER_BYTES = 124;
const uint32_t DDS_HEADER_BYTES_OLD = 120;
const uint32_t DDS_PIXELFORMAT_BYTES = 32;

// Field offsets from the start of the file.
const uint32_t DDS_OFS_SIZE = 4;
const uint32_t DDS_OFS_FLAGS = 8;
const uint32_t DDS_OFS_HEIGHT = 12;
const uint32_t DDS_OFS_WIDTH = 16;
const uint32_t DDS_OFS_PITCH = 20;
const uint32_t DDS_OFS_DEPTH = 24;
const uint32_t DDS_OFS_MIPMAPCOUNT = 28;
const uint32_t DDS_OFS_PF_SIZE = 76;
const uint32_t DDS_OFS_PF_FLAGS = 80;
const uint32_t DDS_OFS_PF_FOURCC = 84;
const uint32_t DDS_OFS_PF_BITCOUNT = 88;
const uint32_t DDS_OFS_PF_MASKS = 92; // red, green, blue, alpha
const uint32_t DDS_OFS_CAPS = 108;
const uint32_t DDS_OFS_CAPS2 = 112;

// The packed format of a class whose masks and bit count are these; a
// 24-bit and a 32-bit file can have the same masks.
uint32_t FindByMasks(const ImgMasks& masks, uint32_t classFlag, uint32_t bitCount)
{
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (!(ImgFmtClassify(format) & classFlag) || ImgFmtGetBitCount(format) != bitCount)
            continue;
        ImgMasks m;
        ImgFmtGetMasks(&m, format);
        if (ImgMasksEqual(m, masks))
            return format;
    }
    return GR_FORMATS;
}

uint32_t PixelFormat(const uint8_t* data)
{
    const uint32_t flags = ImgLoadLe32(data + DDS_OFS_PF_FLAGS);
    const uint32_t fourCC = ImgLoadLe32(data + DDS_OFS_PF_FOURCC);
    const uint32_t bitCount = ImgLoadLe32(data + DDS_OFS_PF_BITCOUNT);
    const uint32_t red = ImgLoadLe32(data + DDS_OFS_PF_MASKS);
    const uint32_t green = ImgLoadLe32(data + DDS_OFS_PF_MASKS + 4);
    const uint32_t blue = ImgLoadLe32(data + DDS_OFS_PF_MASKS + 8);
    const uint32_t alpha = ImgLoadLe32(data + DDS_OFS_PF_MASKS + 12);
    if (flags & DDPF_FOURCC)
        return ImgFileFormatFromFourCC(fourCC);
    if (flags & DDPF_BUMPDUDV)
        return bitCount == 16 && red == 0xFF && green == 0xFF00 ? GR_FORMAT_VU88 : GR_FORMATS;
    // "R 32F" has no channel masks: its file is a 32-bit luminance format
    // whose masks are all zero.
    if ((flags & DDPF_LUMINANCE) && bitCount == 32 && !(red | green | blue | alpha))
        return GR_FORMAT_R32F;
    ImgMasks masks;
    if (flags & (DDPF_ALPHA | DDPF_LUMINANCE))
        masks = {{0, 0, (flags & DDPF_ALPHA) ? 0 : red, 0}};
    else
        masks = {{blue, green, red, 0}};
    if (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA))
        masks.mask[3] = alpha;
    return FindByMasks(masks,
                       (flags & DDPF_LUMINANCE) ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR,
                       bitCount);
}

uint64_t FormatDataSize(uint32_t format, const ImgDims& dims, uint32_t levelCount)
{
    ImgDims blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    return ImgDdsCalcDataSize(ImgFmtGetBitCount(format), blockSize, dims, levelCount);
}

// Slices of level 0: the depth of a volume texture (0 taken as 1), else 1.
uint32_t FileDepth(const uint8_t* data)
{
    const uint32_t caps2 = ImgLoadLe32(data + DDS_OFS_CAPS2);
    if ((caps2 & DDSCAPS2_CUBEMAP) || !(caps2 & DDSCAPS2_VOLUME))
        return 1;
    const uint32_t depth = ImgLoadLe32(data + DDS_OFS_DEPTH);
    return depth ? depth : 1;
}

// Slices of level n of a file whose level 0 has depth slices: halved each
// level, at least 1.
uint32_t LevelSlices(uint32_t depth, uint32_t level)
{
    const uint32_t slices = level < 32 ? depth >> level : 0;
    return slices ? slices : 1;
}

// Bytes of levels 0 to levelCount - 1 of a file whose level 0 has depth
// slices. A volume stores each level's slices one after another, then the
// next level; a plain texture has one slice a level. A size larger than any
// file (a depth no file can hold) is given as 2^32, which the data start can
// be added to without wrapping.
uint64_t SlicedDataSize(uint32_t format, const ImgDims& dims, uint32_t depth, uint32_t levelCount)
{
    const uint64_t tooLarge = uint64_t(UINT32_MAX) + 1;
    ImgDims blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    uint64_t total = 0;
    for (uint32_t n = 0; n < levelCount; ++n) {
        const uint64_t size = ImgCalcLevelSize64(bitCount, blockSize, dims, n);
        const uint64_t slices = LevelSlices(depth, n);
        if (size && slices > (tooLarge - total) / size)
            return tooLarge;
        total += slices * size;
    }
    return total;
}

// Bytes of one face of a file that stores fileLevels levels a face; the
// levels beyond the chain are all one pixel (one block). Saturates at 2^32
// as SlicedDataSize does, so no header can make it wrap.
uint64_t FaceBytes(uint32_t format, const ImgDims& dims, uint32_t fileLevels)
{
    const uint64_t tooLarge = uint64_t(UINT32_MAX) + 1;
    const uint32_t chain = ImgCalcLevelCount(dims);
    if (fileLevels <= chain)
        return SlicedDataSize(format, dims, 1, fileLevels);
    const uint64_t total = SlicedDataSize(format, dims, 1, chain) +
                           uint64_t(fileLevels - chain) * ImgCalcFormatLevelSize(format, {1, 1}, 0);
    return total < tooLarge ? total : tooLarge;
}

// Whether six faces of faceBytes each follow the data start.
bool CubeFits(uint64_t dataStart, uint64_t faceBytes, uint32_t byteCount)
{
    return dataStart <= byteCount && faceBytes <= (byteCount - dataStart) / IMG_MEM_CUBE_FACES;
}

uint32_t FileLevels(const uint8_t* data)
{
    return (ImgLoadLe32(data + DDS_OFS_FLAGS) & DDSD_MIPMAPCOUNT)
               ? ImgLoadLe32(data + DDS_OFS_MIPMAPCOUNT)
               : 1;
}

// Copies levelCount levels from source into a level table; of a volume
// (depth above 1) each level's first slice, skipping the others.
void CopyLevels(const uint8_t* source, uint32_t format, const ImgDims& dims, uint32_t depth,
                uint32_t levelCount, uint8_t* const* levelBits)
{
    for (uint32_t n = 0; n < levelCount; ++n) {
        const uint32_t size = ImgCalcFormatLevelSize(format, dims, n);
        MemCopy(levelBits[n], source, size);
        source += uint64_t(size) * LevelSlices(depth, n);
    }
}

} // namespace

uint64_t ImgDdsCalcDataSize(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                            uint32_t levelCount)
{
    uint64_t total = 0;
    for (uint32_t n = 0; n < levelCount; ++n)
        total += ImgCalcLevelSize64(bitCount, blockSize, dims, n);
    return total;
}

bool ImgDdsProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount, uint32_t* kind)
{
    if (byteCount < DDS_FILE_HEADER_BYTES || ImgLoadLe32(data) != DDS_MAGIC)
        return false;
    const uint32_t headerBytes = ImgLoadLe32(data + DDS_OFS_SIZE);
    if (headerBytes != DDS_HEADER_BYTES_OLD && headerBytes < DDS_HEADER_BYTES)
        return false;
    const uint32_t flags = ImgLoadLe32(data + DDS_OFS_FLAGS);
    const uint32_t required = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    if ((flags & required) != required)
        return false;
    const uint32_t fileLevels = FileLevels(data);
    if (!fileLevels || ImgLoadLe32(data + DDS_OFS_PF_SIZE) != DDS_PIXELFORMAT_BYTES)
        return false;
    const bool hasFourCC = ImgLoadLe32(data + DDS_OFS_PF_FLAGS) & DDPF_FOURCC;
    if (hasFourCC != (ImgLoadLe32(data + DDS_OFS_PF_FOURCC) != 0))
        return false;
    const uint32_t caps2 = ImgLoadLe32(data + DDS_OFS_CAPS2);
    uint32_t k = DDS_KIND_TEXTURE;
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES)
            return false;
        k = DDS_KIND_CUBE;
    } else if (caps2 & DDSCAPS2_VOLUME) {
        k = DDS_KIND_VOLUME;
    }
    const uint32_t f = PixelFormat(data);
    if (f == GR_FORMATS)
        return false;
    const ImgDims d = {ImgLoadLe32(data + DDS_OFS_WIDTH), ImgLoadLe32(data + DDS_OFS_HEIGHT)};
    if (!d.x || !d.y)
        return false;
    // Levels beyond the chain are never read, so they are dropped first.
    const uint32_t chain = ImgCalcLevelCount(d);
    uint32_t levels = fileLevels < chain ? fileLevels : chain;
    const uint64_t dataStart = uint64_t(headerBytes) + 4;
    if (k == DDS_KIND_CUBE) {
        // The faces follow each other with all the levels the header names.
        if (!CubeFits(dataStart, FaceBytes(f, d, fileLevels), byteCount))
            return false;
    } else {
        // A volume must hold every slice of the levels kept.
        const uint32_t depth = FileDepth(data);
        while (levels && dataStart + SlicedDataSize(f, d, depth, levels) > byteCount)
            --levels;
        if (!levels)
            return false;
    }
    *format = f;
    *dims = d;
    *levelCount = levels;
    *kind = k;
    return true;
}

bool ImgDdsProbeImage(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                      uint32_t* levelCount)
{
    uint32_t kind;
    return ImgDdsProbe(data, byteCount, format, dims, levelCount, &kind);
}

uint32_t ImgDdsRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette)
{
    ASSERT_MSG(!palette, "!palette");
    const uint64_t start = uint64_t(ImgLoadLe32(data + DDS_OFS_SIZE)) + 4;
    const uint32_t depth = FileDepth(data);
    ASSERT_MSG(start + SlicedDataSize(format, dims, depth, levelCount) <= byteCount,
               "offset + size <= bytes");
    CopyLevels(data + start, format, dims, depth, levelCount, levelBits);
    return 0;
}

uint32_t ImgDdsReadCube(const uint8_t* data, uint32_t byteCount, uint32_t format,
                        const ImgDims& dims, uint32_t levelCount, ImgCubeLevels faceLevelBits)
{
    const uint64_t start = uint64_t(ImgLoadLe32(data + DDS_OFS_SIZE)) + 4;
    const uint64_t faceBytes = FaceBytes(format, dims, FileLevels(data));
    ASSERT(levelCount <= FileLevels(data));
    ASSERT_MSG(CubeFits(start, faceBytes, byteCount), "offset + size <= bytes");
    for (uint32_t face = 0; face < IMG_MEM_CUBE_FACES; ++face)
        CopyLevels(data + start + face * faceBytes, format, dims, 1, levelCount,
                   faceLevelBits[face]);
    return 0;
}

bool ImgDdsWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    (void)palette;
    const uint32_t cls = ImgFmtClassify(format);
    if ((cls & IMG_FMT_PALETTED) || !levelCount)
        return false;
    const uint64_t total = DDS_FILE_HEADER_BYTES + FormatDataSize(format, dims, levelCount);
    if (total > MAX_ALLOC)
        return false;
    outBytes->SetCount(uint32_t(total));
    uint8_t* out = outBytes->Ptr();
    MemZero(out, DDS_FILE_HEADER_BYTES);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    uint32_t caps = DDSCAPS_TEXTURE;
    ImgStoreLe32(out, DDS_MAGIC);
    ImgStoreLe32(out + DDS_OFS_SIZE, DDS_HEADER_BYTES);
    ImgStoreLe32(out + DDS_OFS_HEIGHT, dims.y);
    ImgStoreLe32(out + DDS_OFS_WIDTH, dims.x);
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    if (cls & IMG_FMT_COMPRESSED) {
        flags |= DDSD_LINEARSIZE;
        ImgStoreLe32(out + DDS_OFS_PITCH, ImgCalcFormatLevelSize(format, dims, 0));
    } else {
        flags |= DDSD_PITCH;
        ImgStoreLe32(out + DDS_OFS_PITCH, uint32_t(uint64_t(dims.x) * bitCount / 8));
    }
    if (levelCount > 1) {
        flags |= DDSD_MIPMAPCOUNT;
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
        ImgStoreLe32(out + DDS_OFS_MIPMAPCOUNT, levelCount);
    }
    ImgStoreLe32(out + DDS_OFS_FLAGS, flags);
    ImgStoreLe32(out + DDS_OFS_CAPS, caps);

    ImgStoreLe32(out + DDS_OFS_PF_SIZE, DDS_PIXELFORMAT_BYTES);
    uint32_t pfFlags = 0;
    if (cls & IMG_FMT_COMPRESSED) {
        pfFlags = DDPF_FOURCC;
        ImgStoreLe32(out + DDS_OFS_PF_FOURCC, ImgFileFourCCFromFormat(format));
    } else if (format == GR_FORMAT_VU88) {
        pfFlags = DDPF_BUMPDUDV;
        ImgStoreLe32(out + DDS_OFS_PF_BITCOUNT, bitCount);
        ImgStoreLe32(out + DDS_OFS_PF_MASKS, 0xFF);
        ImgStoreLe32(out + DDS_OFS_PF_MASKS + 4, 0xFF00);
    } else {
        if (cls & IMG_FMT_COLOR)
            pfFlags |= DDPF_RGB;
        if (cls & IMG_FMT_LUMINANCE)
            pfFlags |= DDPF_LUMINANCE;
        if (cls & IMG_FMT_ALPHA)
            pfFlags |= (cls & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)) ? DDPF_ALPHAPIXELS : DDPF_ALPHA;
        ImgMasks masks;
        ImgFmtGetMasks(&masks, format);
        ImgStoreLe32(out + DDS_OFS_PF_BITCOUNT, bitCount);
        ImgStoreLe32(out + DDS_OFS_PF_MASKS, masks.mask[2]);
        ImgStoreLe32(out + DDS_OFS_PF_MASKS + 4, masks.mask[1]);
        ImgStoreLe32(out + DDS_OFS_PF_MASKS + 8, masks.mask[0]);
        ImgStoreLe32(out + DDS_OFS_PF_MASKS + 12, masks.mask[3]);
    }
    ImgStoreLe32(out + DDS_OFS_PF_FLAGS, pfFlags);

    uint8_t* dst = out + DDS_FILE_HEADER_BYTES;
    for (uint32_t n = 0; n < levelCount; ++n) {
        const uint32_t size = ImgCalcFormatLevelSize(format, dims, n);
        MemCopy(dst, levelBits[n], size);
        dst += size;
    }
    return true;
}

// ---------------------------------------------------------------------------
// DCX

namespace {

struct DcxPage
{
    uint32_t offset;
    uint32_t bytes;
};

// The page n of a file the probe accepted (or is checking): from its offset
// to the next page's, the last to the end of the data.
DcxPage DcxGetPage(const uint8_t* data, uint32_t byteCount, uint32_t pageCount, uint32_t n)
{
    const uint32_t offset = ImgLoadLe32(data + 4 + 4 * n);
    const uint32_t end = n + 1 < pageCount ? ImgLoadLe32(data + 8 + 4 * n) : byteCount;
    return {offset, end - offset};
}

} // namespace

bool ImgDcxProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount)
{
    if (byteCount <= 11 || ImgLoadLe32(data) != DCX_MAGIC)
        return false;
    uint32_t count = 0, previous = 0;
    for (; count < DCX_MAX_PAGES; ++count) {
        // An offset table that runs past the data is no DCX file.
        if (byteCount - 4 < 4 * uint64_t(count + 1))
            return false;
        const uint32_t offset = ImgLoadLe32(data + 4 + 4 * count);
        if (!offset)
            break;
        if (count && offset <= previous)
            return false;
        previous = offset;
    }
    if (!count)
        return false;
    // Every page lies after the table and inside the data (the offsets
    // increase, so the last one decides).
    if (ImgLoadLe32(data + 4) < 4 + 4 * uint64_t(count) ||
        ImgLoadLe32(data + 4 * count) >= byteCount)
        return false;
    uint32_t f = GR_FORMATS;
    ImgDims d0 = {0, 0}, expected = {0, 0};
    for (uint32_t n = 0; n < count; ++n) {
        const DcxPage page = DcxGetPage(data, byteCount, count, n);
        uint32_t pageFormat, pageLevels;
        ImgDims pageDims;
        if (!ImgPcxProbe(data + page.offset, page.bytes, &pageFormat, &pageDims, &pageLevels) ||
            pageLevels != 1)
            return false;
        if (n == 0) {
            f = pageFormat;
            d0 = pageDims;
            // Each page is a level of the image; there are no more levels.
            if (count > ImgCalcLevelCount(d0))
                return false;
        } else if (pageFormat != f || pageDims.x != expected.x || pageDims.y != expected.y) {
            return false;
        }
        expected = ImgCalcLevelDims(pageDims, 1);
    }
    *format = f;
    *dims = d0;
    *levelCount = count;
    return true;
}

uint32_t ImgDcxRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette)
{
    for (uint32_t n = 0; n < levelCount; ++n) {
        const DcxPage page = DcxGetPage(data, byteCount, levelCount, n);
        ImgPcxRead(data + page.offset, page.bytes, format, ImgCalcLevelDims(dims, n), 1,
                   levelBits + n, palette);
    }
    return 0;
}

bool ImgDcxWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    if (!levelCount || levelCount > DCX_MAX_PAGES)
        return false;
    const uint32_t tableEntries = levelCount < DCX_MAX_PAGES ? levelCount + 1 : DCX_MAX_PAGES;
    outBytes->SetCount(4 + 4 * tableEntries);
    ImgStoreLe32(outBytes->Ptr(), DCX_MAGIC);
    if (levelCount < DCX_MAX_PAGES)
        ImgStoreLe32(outBytes->Ptr() + 4 + 4 * levelCount, 0);
    TArray<uint8_t> page(256);
    bool ok = true;
    for (uint32_t n = 0; n < levelCount && ok; ++n) {
        ok = ImgPcxWrite(levelBits + n, palette, format, ImgCalcLevelDims(dims, n), 1, &page) &&
             uint64_t(outBytes->Count()) + page.Count() <= MAX_ALLOC;
        if (ok) {
            ImgStoreLe32(outBytes->Ptr() + 4 + 4 * n, outBytes->Count());
            outBytes->Append(page.Ptr(), page.Count());
        }
    }
    page.Clear();
    return ok;
}
