// The image encoder the image library writes JPEG files with: start-up and
// shut-down, the list of encoders by MIME type, bitmaps over the caller's
// pixels (not copied), and saving a bitmap through a stream object of the
// caller's with encoder parameters. It stands where the program used the
// platform's imaging library and is built over libjpeg-turbo.
//
// Its one encoder writes baseline JPEG without chroma subsampling (4:4:4):
// screenshots keep the colour of thin lines and text.
#pragma once

#include <cstdint>

// Results of the calls.
enum : int32_t
{
    GDIPLUS_OK = 0,
    GDIPLUS_GENERIC_ERROR = 1,
    GDIPLUS_INVALID_PARAMETER = 2,
    GDIPLUS_OUT_OF_MEMORY = 3,
    GDIPLUS_NOT_IMPLEMENTED = 6,
    GDIPLUS_WRONG_STATE = 8,
    GDIPLUS_UNKNOWN_IMAGE_FORMAT = 13,
};

// The only bitmap pixel format: 32 bits a pixel, bytes blue, green, red,
// unused.
const uint32_t GDIPLUS_PIXEL_FORMAT_32BPP_RGB = 0x22009;

struct GdiPlusGuid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

inline bool GdiPlusGuidEqual(const GdiPlusGuid& a, const GdiPlusGuid& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (unsigned i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

// The encoder parameter that sets the quality (0 to 100): one value of type
// GDIPLUS_PARAM_TYPE_LONG.
extern const GdiPlusGuid GDIPLUS_ENCODER_QUALITY;
const uint32_t GDIPLUS_PARAM_TYPE_LONG = 4;

struct GdiPlusEncoderParam
{
    GdiPlusGuid guid;
    uint32_t valueCount;
    uint32_t type;
    const void* value;
};

struct GdiPlusEncoderParams
{
    uint32_t count;
    const GdiPlusEncoderParam* params;
};

// One encoder: its class id and the MIME type it writes.
struct GdiPlusEncoderInfo
{
    GdiPlusGuid classId;
    const char* mimeType;
};

// Receives what an encoder writes, in order, in one or more calls. Write
// returns GDIPLUS_OK and stores the number of bytes taken when written is
// not null; any other result ends the save with an error.
class CGdiPlusStream
{
  public:
    virtual int32_t Write(const void* data, uint32_t bytes, uint32_t* written) = 0;

  protected:
    ~CGdiPlusStream() = default;
};

struct GdiPlusBitmap;

// Start-up gives a token for the matching shut-down.
int32_t GdiPlusStartup(uint32_t* token);
void GdiPlusShutdown(uint32_t token);

// The number of encoders and the bytes their descriptions take, then the
// descriptions into a buffer of that many bytes.
int32_t GdiPlusGetImageEncodersSize(uint32_t* count, uint32_t* bytes);
int32_t GdiPlusGetImageEncoders(uint32_t count, uint32_t bytes, GdiPlusEncoderInfo* encoders);

// A bitmap over width x height pixels of the format at scan0, rows stride
// bytes apart; the pixels must stay valid until the bitmap is disposed.
int32_t GdiPlusCreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride,
                                     uint32_t pixelFormat, uint8_t* scan0, GdiPlusBitmap** bitmap);
int32_t GdiPlusSaveImageToStream(GdiPlusBitmap* bitmap, CGdiPlusStream* stream,
                                 const GdiPlusGuid* encoder, const GdiPlusEncoderParams* params);
int32_t GdiPlusDisposeImage(GdiPlusBitmap* bitmap);
