/*
 * Encodes one 32-bit image as JPEG through GDI+ and appends the result to a byte array. The first
 * write with acceptable arguments runs SetUp, which starts the library, keeps the encoder's class
 * id in s_state and leaves the shutdown to process exit. A set-up that fails is not tried again,
 * so later writes fail too. A write wraps the pixels in a bitmap and saves it through a stream
 * that feeds the array.
 */
#include "engine/gr/img/imgjpeg.h"

#include <climits>
#include <cstdlib>
#include <mutex>

#include "engine/gr/img/imgrtl.h"

namespace {

// Encoder descriptions larger than this are not looked at.
const uint32_t ENCODER_LIST_MAX_BYTES = 8192;

ImgJpegState s_state;
std::once_flag s_setUpOnce;

// Appends what the encoder writes to a byte array; lives on the writer's
// stack.
class CImgJpegStream final : public CGdiPlusStream
{
  public:
    explicit CImgJpegStream(TArray<uint8_t>* bytes) : m_bytes(bytes) {}
    int32_t Write(const void* data, uint32_t bytes, uint32_t* written) override
    {
        m_bytes->Append(static_cast<const uint8_t*>(data), bytes);
        if (written)
            *written = bytes;
        return GDIPLUS_OK;
    }

  private:
    TArray<uint8_t>* m_bytes;
};

bool MimeIsJpeg(const char* mime)
{
    static const char s_jpeg[] = "image/jpeg";
    for (unsigned i = 0;; ++i) {
        char c = mime[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        // The terminator is compared as well, so a shorter or longer name fails here and the index
        // never passes the end of s_jpeg.
        if (c != s_jpeg[i])
            return false;
        if (!c)
            return true;
    }
}

void ShutDown()
{
    if (s_state.available)
        GdiPlusShutdown(s_state.token);
    s_state.available = false;
}

void SetUp()
{
    if (GdiPlusStartup(&s_state.token) != GDIPLUS_OK)
        return;
    // Set before the search because ShutDown tests it: without it the library would stay started
    // when no encoder is found.
    s_state.available = true;
    if (!ImgJpegFindEncoder(&s_state)) {
        ShutDown();
        return;
    }
    atexit(ShutDown);
}

} // namespace

bool ImgJpegFindEncoder(ImgJpegState* state)
{
    uint32_t count = 0, bytes = 0;
    if (GdiPlusGetImageEncodersSize(&count, &bytes) != GDIPLUS_OK || !bytes ||
        bytes > ENCODER_LIST_MAX_BYTES)
        return false;
    alignas(GdiPlusEncoderInfo) uint8_t buffer[ENCODER_LIST_MAX_BYTES];
    GdiPlusEncoderInfo* encoders = reinterpret_cast<GdiPlusEncoderInfo*>(buffer);
    // Keeps the loop below inside the buffer: count entries must fit in the reported bytes,
    // already limited to the buffer's size.
    if (count > bytes / sizeof(GdiPlusEncoderInfo) ||
        GdiPlusGetImageEncoders(count, bytes, encoders) != GDIPLUS_OK)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (encoders[i].mimeType && MimeIsJpeg(encoders[i].mimeType)) {
            state->encoder = encoders[i].classId;
            return true;
        }
    return false;
}

bool ImgJpegWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                  const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    (void)palette;
    if (format != GR_FORMAT_XRGB8888 || !dims.x || !dims.y || levelCount != 1)
        return false;
    // The row stride, four bytes a pixel, must fit a signed 32-bit value: the widest accepted row
    // is 536870911 pixels, or 2147483644 bytes.
    if (dims.x > INT_MAX / 4 || dims.y > INT_MAX)
        return false;
    // Concurrent first writers wait here until set-up ends, so they can read s_state without a
    // lock.
    std::call_once(s_setUpOnce, SetUp);
    if (!s_state.available)
        return false;

    GdiPlusBitmap* bitmap = nullptr;
    if (GdiPlusCreateBitmapFromScan0(int32_t(dims.x), int32_t(dims.y), int32_t(dims.x * 4),
                                     GDIPLUS_PIXEL_FORMAT_32BPP_RGB,
                                     const_cast<uint8_t*>(levelBits[0]), &bitmap) != GDIPLUS_OK)
        return false;
    const int32_t quality = IMG_JPEG_QUALITY;
    const GdiPlusEncoderParam param = {GDIPLUS_ENCODER_QUALITY, 1, GDIPLUS_PARAM_TYPE_LONG,
                                       &quality};
    const GdiPlusEncoderParams params = {1, &param};
    CImgJpegStream stream(outBytes);
    const uint32_t before = outBytes->Count();
    const int32_t status = GdiPlusSaveImageToStream(bitmap, &stream, &s_state.encoder, &params);
    GdiPlusDisposeImage(bitmap);
    if (status != GDIPLUS_OK) {
        // The stream may have appended part of a file before the failure; what the array held
        // earlier stays.
        outBytes->Truncate(before);
        return false;
    }
    return true;
}
