#include "tests/tools/toolshot.h"

#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::string ToolshotGoldenPath(const std::string& name)
{
    return std::string(TL_SOURCE_DIR) + "/tests/tools/golden/" + name;
}

std::string ToolshotDecodeJpeg(const std::string& path, unsigned* width, unsigned* height)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return {};
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    std::string rgb;
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!tjDecompressHeader3(handle, data, (unsigned long)bytes.size(), &w, &h, &subsampling,
                             &colorspace)) {
        rgb.resize(size_t(w) * h * 3);
        if (tjDecompress2(handle, data, (unsigned long)bytes.size(),
                          reinterpret_cast<unsigned char*>(rgb.data()), w, 0, h, TJPF_RGB,
                          TJFLAG_ACCURATEDCT))
            rgb.clear();
    }
    tjDestroy(handle);
    *width = unsigned(w);
    *height = unsigned(h);
    return rgb;
}

bool ToolshotEncodeJpeg(const std::string& rgb, unsigned width, unsigned height,
                        const std::string& path)
{
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool ok =
        !tjCompress2(handle, reinterpret_cast<const unsigned char*>(rgb.data()), int(width), 0,
                     int(height), TJPF_RGB, &jpeg, &size, TJSAMP_444, 90, TJFLAG_ACCURATEDCT);
    if (ok)
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg), std::streamsize(size));
    tjFree(jpeg);
    tjDestroy(handle);
    return ok;
}

// A 32-bit BMP with the usual BGRA field masks (compression 0 or 3), which
// the JPEG library's loader does not take; empty for anything else.
std::string ToolshotBmp32(const std::string& picture, unsigned* width, unsigned* height)
{
    std::ifstream in(picture, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t i) {
        return uint32_t(uint8_t(b[i])) | uint32_t(uint8_t(b[i + 1])) << 8 |
               uint32_t(uint8_t(b[i + 2])) << 16 | uint32_t(uint8_t(b[i + 3])) << 24;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return {};
    const uint32_t offset = u32(10), compression = u32(30);
    const int32_t w = int32_t(u32(18)), h = int32_t(u32(22));
    const unsigned bits = uint8_t(b[28]) | uint8_t(b[29]) << 8;
    if (bits != 32 || (compression != 0 && compression != 3) || w <= 0 || h == 0)
        return {};
    // The masks follow a 40-byte header or lie inside a longer one.
    if (compression == 3 && (u32(54) != 0xFF0000 || u32(58) != 0xFF00 || u32(62) != 0xFF))
        return {};
    const unsigned rows = unsigned(h < 0 ? -h : h);
    if (offset + size_t(w) * rows * 4 > b.size())
        return {};
    std::string rgb(size_t(w) * rows * 3, '\0');
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < unsigned(w); ++x) {
            const size_t from = offset + (size_t(h < 0 ? y : rows - 1 - y) * w + x) * 4;
            const size_t to = (size_t(y) * w + x) * 3;
            rgb[to] = b[from + 2];
            rgb[to + 1] = b[from + 1];
            rgb[to + 2] = b[from];
        }
    *width = unsigned(w);
    *height = rows;
    return rgb;
}

// An uncompressed or run-length TGA of 24-bit pixels as rows from the top,
// red, green, blue; empty when the file is not one.
std::string ToolshotTga(const std::string& tga, unsigned* width, unsigned* height)
{
    if (tga.size() < 18)
        return {};
    auto u8 = [&](size_t i) { return unsigned(uint8_t(tga[i])); };
    const unsigned type = u8(2), w = u8(12) | u8(13) << 8, h = u8(14) | u8(15) << 8;
    if ((type != 2 && type != 10) || u8(16) != 24)
        return {};
    std::string bgr;
    size_t p = 18 + u8(0);
    const size_t bytes = size_t(w) * h * 3;
    while (bgr.size() < bytes && p < tga.size()) {
        if (type == 2) {
            bgr = tga.substr(p, bytes);
            break;
        }
        const unsigned head = u8(p++), count = (head & 0x7F) + 1;
        if (head & 0x80) {
            for (unsigned i = 0; i < count && p + 3 <= tga.size(); ++i)
                bgr += tga.substr(p, 3);
            p += 3;
        } else {
            bgr += tga.substr(p, size_t(count) * 3);
            p += size_t(count) * 3;
        }
    }
    if (bgr.size() != bytes)
        return {};
    const bool topDown = (u8(17) & 0x20) != 0;
    std::string rgb(bytes, '\0');
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const size_t from = (size_t(topDown ? y : h - 1 - y) * w + x) * 3;
            const size_t to = (size_t(y) * w + x) * 3;
            rgb[to] = bgr[from + 2];
            rgb[to + 1] = bgr[from + 1];
            rgb[to + 2] = bgr[from];
        }
    *width = w;
    *height = h;
    return rgb;
}

} // namespace

std::string ToolShotRgb(const std::string& picture, unsigned* width, unsigned* height)
{
    int w = 0, h = 0, format = TJPF_RGB;
    unsigned char* pixels = tjLoadImage(picture.c_str(), &w, 1, &h, &format, 0);
    if (!pixels) {
        std::string rgb = ToolshotBmp32(picture, width, height);
        if (rgb.empty()) {
            std::ifstream in(picture, std::ios::binary);
            rgb = ToolshotTga(
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                width, height);
        }
        return rgb;
    }
    std::string rgb(reinterpret_cast<const char*>(pixels), size_t(w) * h * 3);
    tjFree(pixels);
    *width = unsigned(w);
    *height = unsigned(h);
    return rgb;
}

ToolShotDiff ToolShotCompare(const std::string& picture, const std::string& golden, unsigned shrink)
{
    ToolShotDiff diff;
    unsigned w = 0, h = 0;
    std::string shot = ToolShotRgb(picture, &w, &h);
    if (shot.empty()) {
        diff.why = "cannot read " + picture;
        return diff;
    }
    if (shrink > 1) {
        // The mean of each shrink x shrink square.
        const unsigned sw = w / shrink, sh = h / shrink;
        std::string small(size_t(sw) * sh * 3, '\0');
        for (unsigned y = 0; y < sh; ++y)
            for (unsigned x = 0; x < sw; ++x)
                for (unsigned c = 0; c < 3; ++c) {
                    unsigned sum = 0;
                    for (unsigned j = 0; j < shrink; ++j)
                        for (unsigned i = 0; i < shrink; ++i)
                            sum += uint8_t(
                                shot[((size_t(y) * shrink + j) * w + x * shrink + i) * 3 + c]);
                    small[(size_t(y) * sw + x) * 3 + c] = char(sum / (shrink * shrink));
                }
        shot = small;
        w = sw;
        h = sh;
    }
    const char* update = std::getenv("TL_UPDATE_GOLDEN");
    if (update && *update == '1' && !ToolshotEncodeJpeg(shot, w, h, ToolshotGoldenPath(golden))) {
        diff.why = "cannot write " + golden;
        return diff;
    }
    unsigned gw = 0, gh = 0;
    const std::string gold = ToolshotDecodeJpeg(ToolshotGoldenPath(golden), &gw, &gh);
    if (gold.empty() || gw != w || gh != h) {
        diff.why = "golden image " + golden + " missing or of another size";
        return diff;
    }
    diff.loaded = true;
    diff.width = w;
    diff.height = h;
    double sum = 0;
    size_t far = 0;
    for (size_t p = 0; p < shot.size(); p += 3) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(uint8_t(shot[p + c])) - int(uint8_t(gold[p + c])));
            sum += d;
            worst = d > worst ? d : worst;
        }
        far += worst > 48 ? 1 : 0;
    }
    diff.meanError = sum / double(shot.size());
    diff.farShare = double(far) / double(size_t(w) * h);
    return diff;
}
