/*
 * Compresses a caller's 32-bit pixels to JPEG and feeds the file to the caller's stream. A bitmap
 * only points at the pixels. A caller takes the class id from the encoder list and hands it back
 * when saving; the save checks it, reads the quality from the parameters, compresses into one
 * temporary buffer and writes that out in chunks. Failures come back as result codes, and the
 * token counter is the only state that outlives a call.
 */
#include "platform/gdiplus/gdiplus.h"

#include <atomic>
#include <climits>

#include <turbojpeg.h>

#include "base/rtl/rtlcore.h"

const GdiPlusGuid GDIPLUS_ENCODER_QUALITY = {
    0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};

namespace {

// The class id of this layer's JPEG encoder.
const GdiPlusGuid s_jpegEncoderId = {
    0x7A1C3E52, 0x5B1D, 0x4F0E, {0x9C, 0x1F, 0x3A, 0x6E, 0x2D, 0x47, 0x81, 0x0B}};
const char s_jpegMime[] = "image/jpeg";

// Used when the parameters are null or hold no quality entry.
const int32_t DEFAULT_QUALITY = 75;
// What the encoder hands the stream at a time.
const uint32_t WRITE_CHUNK_BYTES = 65536;

std::atomic<uint32_t> s_nextToken{1};

} // namespace

// Borrows scan0: disposing the bitmap frees this record and leaves the pixels to their owner.
struct GdiPlusBitmap
{
    int32_t width;
    int32_t height;
    int32_t stride;
    uint8_t* scan0;
};

// Only numbers the callers, from 1 up; the other calls work without a token.
int32_t GdiPlusStartup(uint32_t* token)
{
    if (!token)
        return GDIPLUS_INVALID_PARAMETER;
    *token = s_nextToken.fetch_add(1);
    return GDIPLUS_OK;
}

void GdiPlusShutdown(uint32_t token)
{
    (void)token;
}

int32_t GdiPlusGetImageEncodersSize(uint32_t* count, uint32_t* bytes)
{
    if (!count || !bytes)
        return GDIPLUS_INVALID_PARAMETER;
    *count = 1;
    *bytes = sizeof(GdiPlusEncoderInfo);
    return GDIPLUS_OK;
}

int32_t GdiPlusGetImageEncoders(uint32_t count, uint32_t bytes, GdiPlusEncoderInfo* encoders)
{
    // The count must be exactly 1, but the buffer may be larger than needed.
    if (!encoders || count != 1 || bytes < sizeof(GdiPlusEncoderInfo))
        return GDIPLUS_INVALID_PARAMETER;
    encoders[0].classId = s_jpegEncoderId;
    // Points at a static string, so the caller must not free it.
    encoders[0].mimeType = s_jpegMime;
    return GDIPLUS_OK;
}

int32_t GdiPlusCreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride,
                                     uint32_t pixelFormat, uint8_t* scan0, GdiPlusBitmap** bitmap)
{
    // Dividing the stride avoids overflow in width * 4. For width 3, stride 12 gives 3 and passes,
    // 11 gives 2 and is refused; negative strides fail too.
    if (!bitmap || !scan0 || width <= 0 || height <= 0 || stride / 4 < width)
        return GDIPLUS_INVALID_PARAMETER;
    if (pixelFormat != GDIPLUS_PIXEL_FORMAT_32BPP_RGB)
        return GDIPLUS_NOT_IMPLEMENTED;
    *bitmap = MEM_NEW(GdiPlusBitmap, GdiPlusBitmap{width, height, stride, scan0});
    return GDIPLUS_OK;
}

int32_t GdiPlusDisposeImage(GdiPlusBitmap* bitmap)
{
    if (!bitmap)
        return GDIPLUS_INVALID_PARAMETER;
    MEM_DELETE(bitmap);
    return GDIPLUS_OK;
}

int32_t GdiPlusSaveImageToStream(GdiPlusBitmap* bitmap, CGdiPlusStream* stream,
                                 const GdiPlusGuid* encoder, const GdiPlusEncoderParams* params)
{
    if (!bitmap || !stream || !encoder)
        return GDIPLUS_INVALID_PARAMETER;
    if (!GdiPlusGuidEqual(*encoder, s_jpegEncoderId))
        return GDIPLUS_UNKNOWN_IMAGE_FORMAT;
    int32_t quality = DEFAULT_QUALITY;
    // Parameters with other ids are skipped, and if quality is given twice the last one counts.
    for (uint32_t i = 0; params && i < params->count; ++i) {
        const GdiPlusEncoderParam& p = params->params[i];
        if (!GdiPlusGuidEqual(p.guid, GDIPLUS_ENCODER_QUALITY))
            continue;
        if (p.type != GDIPLUS_PARAM_TYPE_LONG || p.valueCount != 1 || !p.value)
            return GDIPLUS_INVALID_PARAMETER;
        quality = *static_cast<const int32_t*>(p.value);
        if (quality < 0 || quality > 100)
            return GDIPLUS_INVALID_PARAMETER;
    }
    // Callers may pass 0, but the library's scale starts at 1.
    if (quality < 1)
        quality = 1;

    // The whole file is made first, so a failure hands the stream nothing.
    const unsigned long worst = tjBufSize(bitmap->width, bitmap->height, TJSAMP_444);
    // tjBufSize reports failure as the largest unsigned long, which must not reach the allocation.
    if (worst == (unsigned long)-1 || worst > MAX_ALLOC)
        return GDIPLUS_OUT_OF_MEMORY;
    tjhandle handle = tjInitCompress();
    if (!handle)
        return GDIPLUS_OUT_OF_MEMORY;
    unsigned char* buffer = static_cast<unsigned char*>(MEM_ALLOC(worst));
    unsigned long size = worst;
    int32_t result = GDIPLUS_OK;
    // NOREALLOC keeps the library from replacing a buffer it did not allocate; the worst-case size
    // makes that possible. On return, size is the real length of the file.
    if (tjCompress2(handle, bitmap->scan0, bitmap->width, bitmap->stride, bitmap->height, TJPF_BGRX,
                    &buffer, &size, TJSAMP_444, quality,
                    TJFLAG_NOREALLOC | TJFLAG_ACCURATEDCT) != 0)
        result = GDIPLUS_GENERIC_ERROR;
    tjDestroy(handle);
    // A file of 150000 bytes goes out as 65536, 65536 and 18928. After a failed compression the
    // loop does not run.
    for (unsigned long done = 0; result == GDIPLUS_OK && done < size;) {
        const uint32_t chunk =
            size - done < WRITE_CHUNK_BYTES ? uint32_t(size - done) : WRITE_CHUNK_BYTES;
        uint32_t written = 0;
        // A short write ends the save instead of being retried; chunks already taken stay in the
        // stream.
        if (stream->Write(buffer + done, chunk, &written) != GDIPLUS_OK || written != chunk)
            result = GDIPLUS_GENERIC_ERROR;
        done += chunk;
    }
    MEM_FREE(buffer);
    return result;
}
