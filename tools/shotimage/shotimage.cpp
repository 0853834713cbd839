/*
 * Turns a frame of packed 32-bit pixels into the bytes of an image file and writes them to disk.
 * The path's extension picks the encoder: PPM and PNG are built here, PNG with zlib's compression
 * and CRC, while BMP and the remaining types go through the engine's image library. The file is
 * opened only once the bytes are complete in memory, so a refused type or failed encoding leaves
 * an existing file untouched.
 */
#include "tools/shotimage/shotimage.h"

#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgfile.h"

#include <cstdio>
#include <zlib.h>

namespace {

// Only the name is lowered, so ext must be given in lower case: "A.PNG" matches ".png". A name
// that is nothing but the extension does not match.
bool ShotImageEndsWith(const std::string& name, const char* ext)
{
    const std::string e = ext;
    if (name.size() <= e.size())
        return false;
    for (size_t i = 0; i < e.size(); ++i) {
        char c = name[name.size() - e.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != e[i])
            return false;
    }
    return true;
}

void ShotImagePut32(std::string* out, uint32_t v)
{
    // Highest byte first, as PNG stores its integers: 640 becomes 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(char(v >> shift));
}

// One PNG chunk: length, type, data, CRC of type and data.
void ShotImageChunk(std::string* out, const char* type, const std::string& data)
{
    ShotImagePut32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    *out += body;
    ShotImagePut32(
        out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An 8-bit RGB PNG, each row filtered with "none".
bool ShotImagePng(std::string* out, unsigned width, unsigned height,
                  const std::vector<uint32_t>& pixels)
{
    std::string raw;
    // One filter byte leads each row, so a 2 by 2 frame takes 2 * (1 + 6) = 14 bytes.
    raw.reserve(size_t(height) * (1 + size_t(width) * 3));
    for (unsigned y = 0; y < height; ++y) {
        raw.push_back(0);
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            raw.push_back(char(p >> 16));
            raw.push_back(char(p >> 8));
            raw.push_back(char(p));
        }
    }
    uLongf packedBytes = compressBound(uLong(raw.size()));
    std::string packed(packedBytes, '\0');
    // packedBytes goes in as the buffer's capacity and comes out as the size used; without the
    // resize below, the unused tail would end up in IDAT.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedBytes,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedBytes);
    std::string header;
    ShotImagePut32(&header, width);
    ShotImagePut32(&header, height);
    // The explicit count keeps the zero bytes, at which a plain C string would end.
    header +=
        std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    *out = "\x89PNG\r\n\x1a\n";
    ShotImageChunk(out, "IHDR", header);
    ShotImageChunk(out, "IDAT", packed);
    ShotImageChunk(out, "IEND", "");
    return true;
}

} // namespace

std::string ShotImageWrite(const std::string& path, unsigned width, unsigned height,
                           const std::vector<uint32_t>& pixels)
{
    // The encoders index pixels by width and height without checks of their own, so a mismatch has
    // to stop here.
    if (pixels.size() != size_t(width) * height)
        return "the frame was not read back whole";
    std::string bytes;
    if (ShotImageEndsWith(path, ".ppm")) {
        bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        for (uint32_t p : pixels) {
            bytes.push_back(char(p >> 16));
            bytes.push_back(char(p >> 8));
            bytes.push_back(char(p));
        }
    } else if (ShotImageEndsWith(path, ".bmp")) {
        const uint8_t* level = reinterpret_cast<const uint8_t*>(pixels.data());
        TArray<uint8_t> bmp;
        if (!ImgBmpWrite(&level, nullptr, GR_FORMAT_XRGB8888, {width, height}, 1, false, &bmp))
            return "the frame is too large for a BMP file";
        bytes.assign(reinterpret_cast<const char*>(bmp.Ptr()), bmp.Count());
    } else if (ShotImageEndsWith(path, ".png")) {
        if (!ShotImagePng(&bytes, width, height, pixels))
            return "the frame could not be compressed";
    } else {
        // Other types the image library writes (.tga, say), in 24-bit RGB.
        const size_t dot = path.rfind('.');
        // For "out.d/frame" this gives "d/frame", which the slash test below refuses.
        const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
        const std::u16string wideExt(ext.begin(), ext.end());
        std::vector<uint8_t> rgb;
        rgb.reserve(pixels.size() * 3);
        for (uint32_t p : pixels) {
            // Blue goes first here, the reverse of the PPM and PNG order: 0x112233 gives 33 22 11.
            rgb.push_back(uint8_t(p));
            rgb.push_back(uint8_t(p >> 8));
            rgb.push_back(uint8_t(p >> 16));
        }
        const uint8_t* level = rgb.data();
        TArray<uint8_t> data;
        if (ext.empty() || ext.find('/') != std::string::npos ||
            !ImgFileSave(&data, wideExt.c_str(), &level, nullptr, GR_FORMAT_RGB888, {width, height},
                         1))
            return "cannot tell the image type of " + path +
                   ": name a .png, .bmp, .ppm or .tga file";
        bytes.assign(reinterpret_cast<const char*>(data.Ptr()), data.Count());
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return "cannot write " + path;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is tested first so that the file is closed even after a short write; it also reports
    // buffered data that could not be written out.
    if ((std::fclose(file) != 0) || !ok)
        return "cannot write " + path;
    return {};
}
