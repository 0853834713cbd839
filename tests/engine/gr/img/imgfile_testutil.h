// Helpers of the image file tests: images of any format made from an
// "ARGB 8888" picture, level comparisons and temporary files.
#pragma once

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"

#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace imgtest {

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Image memory whose levels hold the picture fill(level, x, y) converted to
// the format; a "P 8" image gets a grey-ramp palette with alpha 255 and its
// indices are fill's low byte.
template <class F>
ImgLevels MakeImage(uint32_t format, ImgDims dims, uint32_t levels, F fill,
                    uint32_t** palette = nullptr)
{
    uint32_t* pal = nullptr;
    ImgLevels img = ImgMemAllocFormat(format, dims, levels, &pal);
    if (palette)
        *palette = pal;
    ImgLevels argb = ImgMemAllocFormat(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        ImgDims d = ImgCalcLevelDims(dims, l);
        uint32_t* px = reinterpret_cast<uint32_t*>(argb[l]);
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x)
                px[y * d.x + x] = fill(l, x, y);
    }
    if (format == GR_FORMAT_P8) {
        for (uint32_t i = 0; i < 256; ++i)
            pal[i] = 0xFF000000 | (i * 0x010101u);
        for (uint32_t l = 0; l < levels; ++l) {
            ImgDims d = ImgCalcLevelDims(dims, l);
            const uint32_t* px = reinterpret_cast<const uint32_t*>(argb[l]);
            for (uint32_t i = 0; i < d.x * d.y; ++i)
                img[l][i] = uint8_t(px[i]);
        }
    } else {
        ImgBlt(img, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, dims,
               levels, 0, nullptr);
    }
    MEM_FREE(argb);
    return img;
}

// A picture of smooth gradients with some noise, alpha varying.
inline uint32_t Picture(uint32_t level, uint32_t x, uint32_t y)
{
    uint32_t h = (x * 7919u + y * 104729u + level * 31u) * 2654435761u;
    return Argb((x * 16 + y * 3) & 0xFF, (x * 9 + (h >> 28)) & 0xFF, (y * 11) & 0xFF,
                ((x + y) * 5 + (h >> 30)) & 0xFF);
}

inline uint32_t LevelBytes(uint32_t format, ImgDims dims, uint32_t level)
{
    return ImgCalcFormatLevelSize(format, dims, level);
}

inline bool LevelsEqual(ImgLevels a, ImgLevels b, uint32_t format, ImgDims dims, uint32_t levels)
{
    for (uint32_t l = 0; l < levels; ++l)
        if (memcmp(a[l], b[l], LevelBytes(format, dims, l)) != 0)
            return false;
    return true;
}

// The pixels of every level decoded to "ARGB 8888"; fully transparent
// pixels count as 0 (a clear DXT1 block is stored without its colours).
inline std::vector<uint32_t> DecodeArgb(ImgLevels img, uint32_t format, ImgDims dims,
                                        uint32_t levels)
{
    ImgLevels argb = ImgMemAllocFormat(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    ImgBlt(argb, nullptr, GR_FORMAT_ARGB8888, nullptr, img, nullptr, format, nullptr, dims, levels,
           0, nullptr);
    std::vector<uint32_t> px;
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t* p = reinterpret_cast<const uint32_t*>(argb[l]);
        const ImgDims d = ImgCalcLevelDims(dims, l);
        for (uint32_t i = 0; i < d.x * d.y; ++i)
            px.push_back(p[i] >> 24 ? p[i] : 0);
    }
    MEM_FREE(argb);
    return px;
}

inline std::vector<uint8_t> Bytes(const TArray<uint8_t>& a)
{
    return std::vector<uint8_t>(a.Ptr(), a.Ptr() + a.Count());
}

// A temporary folder removed with its files at the end of the test.
class TempDir
{
  public:
    TempDir()
    {
        char tmpl[] = "/tmp/tlimgXXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + m_path + "'";
        if (system(cmd.c_str()) != 0)
            perror("rm");
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Dir() const { return m_path; }

  private:
    std::string m_path;
};

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, bytes, f) == bytes;
    return fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> v;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return v;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

// Runs a probe on the bytes; format and dims are stored when given.
template <class PROBE>
bool ProbeWith(PROBE probe, const std::vector<uint8_t>& f, uint32_t* format = nullptr,
               ImgDims* dims = nullptr)
{
    uint32_t fmt, levels;
    ImgDims d;
    bool ok = probe(f.data(), uint32_t(f.size()), &fmt, &d, &levels);
    if (format)
        *format = fmt;
    if (dims)
        *dims = d;
    return ok;
}

// Debian's Python with PIL, when installed.
inline bool HavePil()
{
    return system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

} // namespace imgtest
