/*
 * Tells whether an image format is compressed, and copies a source image into a tightly packed
 * buffer of another format through ImgBlt.
 */
#include "engine/gr/grimglink.h"

#include <algorithm>

#include "base/rtl/rtlmem.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

bool IGrReadBackIsCompressed(uint32_t format)
{
    return (ImgFmtClassify(format) & IMG_FMT_COMPRESSED) != 0;
}

void IGrReadBackConvert(void* destBits, uint32_t destFormat, uint32_t destWidth,
                        uint32_t destHeight, const void* sourceBits, uint32_t sourceFormat,
                        uint32_t sourceWidth, uint32_t sourceHeight, int32_t sourcePitch)
{
    // Rows have no padding: 100 pixels of 16 bits make a pitch of 200 bytes.
    uint32_t destPitch = destWidth * ImgFmtGetBitCount(destFormat) / 8;
    if (!sourceBits) {
        MemZero(destBits, size_t(destPitch) * destHeight);
        return;
    }
    uint8_t* dest[1] = {static_cast<uint8_t*>(destBits)};
    const uint8_t* source[1] = {static_cast<const uint8_t*>(sourceBits)};
    int32_t destPitches[1] = {int32_t(destPitch)};
    int32_t sourcePitches[1] = {sourcePitch};
    // Nothing is scaled, as only the overlap is passed on: 64x64 into 128x32 copies 64x32.
    ImgDims dims = {std::min(destWidth, sourceWidth), std::min(destHeight, sourceHeight)};
    ImgBlt(dest, nullptr, destFormat, destPitches, source, nullptr, sourceFormat, sourcePitches,
           dims, 1, 0, nullptr);
}
