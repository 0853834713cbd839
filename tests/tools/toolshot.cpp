/*
 * Turns a tool's screenshot into top-down RGB rows and checks it against a golden picture.
 * ToolShotRgb tries the TurboJPEG loader, then the 32-bit BMP reader, then the TGA reader; an
 * empty result from the last means unreadable. ToolShotCompare writes those pixels out as a PPM
 * and runs the Python comparison script on it. The script's exit code decides the result, and its
 * output becomes the explanation of a mismatch.
 */
#include "tests/tools/toolshot.h"

#include <turbojpeg.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A 32-bit BMP with the usual BGRA field masks (compression 0 or 3), which
// the JPEG library's loader does not take; empty for anything else.
std::string ToolshotBmp32(const std::string& picture, unsigned* width, unsigned* height)
{
    std::ifstream in(picture, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Assembles little-endian bytes, each through uint8_t so that a char above 0x7F is not
    // sign-extended into the higher bits: 00 01 00 00 gives 256.
    auto u32 = [&](size_t i) {
        return uint32_t(uint8_t(b[i])) | uint32_t(uint8_t(b[i + 1])) << 8 |
               uint32_t(uint8_t(b[i + 2])) << 16 | uint32_t(uint8_t(b[i + 3])) << 24;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return {};
    const uint32_t offset = u32(10), compression = u32(30);
    // A negative height marks rows stored from the top; a positive one means the bottom row comes
    // first.
    const int32_t w = int32_t(u32(18)), h = int32_t(u32(22));
    const unsigned bits = uint8_t(b[28]) | uint8_t(b[29]) << 8;
    if (bits != 32 || (compression != 0 && compression != 3) || w <= 0 || h == 0)
        return {};
    // The masks follow a 40-byte header or lie inside a longer one.
    if (compression == 3 && (u32(54) != 0xFF0000 || u32(58) != 0xFF00 || u32(62) != 0xFF))
        return {};
    const unsigned rows = unsigned(h < 0 ? -h : h);
    // Pixels of 4 bytes need no row padding, so the data takes exactly w * rows * 4 bytes; a
    // truncated file is refused before the copy.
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
    // The optional image ID, whose length is byte 0, sits between the 18-byte header and the
    // pixels.
    size_t p = 18 + u8(0);
    const size_t bytes = size_t(w) * h * 3;
    while (bgr.size() < bytes && p < tga.size()) {
        if (type == 2) {
            bgr = tga.substr(p, bytes);
            break;
        }
        // The low seven bits hold the pixel count less one and the top bit marks a run: 0x83
        // repeats the next pixel 4 times, 0x03 is followed by 4 separate pixels.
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
    // Catches both a file that ended early and a last packet that ran past the picture.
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
    // Alignment 1 asks for rows without padding, so the copy below can take w * h * 3 bytes in one
    // piece.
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

std::string ToolShotCompare(const std::string& picture, const std::string& golden)
{
    const std::filesystem::path name = std::filesystem::path(golden).stem();
    const std::filesystem::path kept = std::filesystem::path(TL_BINARY_DIR) / "shots/tools" / name;
    std::error_code error;
    std::filesystem::create_directories(kept, error);
    // Read here and handed on as a plain PPM: every type the tools write
    // (run-length TGA packets crossing rows among them) compares alike.
    unsigned width = 0, height = 0;
    const std::string rgb = ToolShotRgb(picture, &width, &height);
    if (rgb.empty())
        return "cannot read " + picture;
    const std::filesystem::path shot = kept / "shot.ppm";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // script opens it.
    std::ofstream(shot, std::ios::binary | std::ios::trunc) << "P6\n"
                                                            << width << " " << height << "\n255\n"
                                                            << rgb;
    const std::filesystem::path diff = kept / "diff.png";
    // Removes a difference picture left by an earlier run, which would otherwise look like this
    // run's.
    std::filesystem::remove(diff, error);
    auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    const std::string command =
        "/usr/bin/python3 " +
        quoted(std::string(TL_SOURCE_DIR) + "/tools/shotcompare/shotcompare.py") + " compare " +
        quoted(shot.string()) + " " +
        quoted(std::string(TL_SOURCE_DIR) + "/tests/tools/golden/" + golden) + " " +
        quoted(diff.string()) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "cannot run " + command;
    std::string output;
    char buffer[512];
    // Reads to the end before pclose, so the script cannot block on a full pipe.
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    // An empty string would mean a match, so a silent failure gets a message of its own.
    return output.empty() ? "shotcompare failed: " + command : output;
}
