// A small RGBA canvas of the content writers: flat fills and outlines,
// written out as a TGA image by the image library.
#pragma once

#include "base/rtl/array.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgtga.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class CArtCanvas
{
  public:
    CArtCanvas(unsigned width, unsigned height) : m_w(width), m_h(height), m_px(width * height) {}

    void Set(int x, int y, uint32_t color)
    {
        if (x >= 0 && y >= 0 && unsigned(x) < m_w && unsigned(y) < m_h)
            m_px[unsigned(y) * m_w + unsigned(x)] = color;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t color)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Set(x, y, color);
    }
    void Outline(int x0, int y0, int x1, int y1, int width, uint32_t color)
    {
        Fill(x0, y0, x1, y0 + width, color);
        Fill(x0, y1 - width, x1, y1, color);
        Fill(x0, y0, x0 + width, y1, color);
        Fill(x1 - width, y0, x1, y1, color);
    }
    // A block digit (0 to 9, three blocks by five) with its top-left at
    // (x, y), each block `scale` texels, outlined in `ink`.
    void Digit(unsigned digit, int x, int y, int scale, uint32_t color, uint32_t ink)
    {
        static const uint8_t rows[10][5] = {
            {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
            {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
        };
        for (int pass = 0; pass < 2; ++pass)
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col) {
                    if (!(rows[digit % 10][row] >> (2 - col) & 1))
                        continue;
                    const int x0 = x + col * scale, y0 = y + row * scale;
                    if (pass == 0)
                        Fill(x0 - 1, y0 - 1, x0 + scale + 1, y0 + scale + 1, ink);
                    else
                        Fill(x0, y0, x0 + scale, y0 + scale, color);
                }
    }
    // A word of block capitals (five blocks by seven, a block's gap between
    // letters) with its top-left at (x, y), each block `scale` texels. The
    // letters are the few the placeholder art spells; another character
    // leaves its cell empty.
    static int WordWidth(const char* word, int scale)
    {
        int letters = 0;
        for (const char* p = word; *p; ++p)
            ++letters;
        return letters ? (letters * 6 - 1) * scale : 0;
    }
    void Word(const char* word, int x, int y, int scale, uint32_t color)
    {
        struct SLetter
        {
            char letter;
            uint8_t rows[7];
        };
        static const SLetter s_letters[] = {
            {'A', {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}},
            {'I', {0x1f, 0x04, 0x04, 0x04, 0x04, 0x04, 0x1f}},
            {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1f}},
            {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
            {'O', {0x0e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}},
            {'T', {0x1f, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
            {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0a}},
        };
        for (const char* p = word; *p; ++p, x += 6 * scale)
            for (const SLetter& l : s_letters)
                if (l.letter == *p)
                    for (int row = 0; row < 7; ++row)
                        for (int col = 0; col < 5; ++col)
                            if (l.rows[row] >> (4 - col) & 1)
                                Fill(x + col * scale, y + row * scale, x + (col + 1) * scale,
                                     y + (row + 1) * scale, color);
    }
    std::vector<uint8_t> Tga() const
    {
        std::vector<uint8_t> bytes(m_px.size() * 4);
        for (size_t i = 0; i < m_px.size(); ++i) {
            bytes[i * 4 + 0] = uint8_t(m_px[i]);
            bytes[i * 4 + 1] = uint8_t(m_px[i] >> 8);
            bytes[i * 4 + 2] = uint8_t(m_px[i] >> 16);
            bytes[i * 4 + 3] = uint8_t(m_px[i] >> 24);
        }
        const uint8_t* levels[1] = {bytes.data()};
        TArray<uint8_t> out(bytes.size() + 64);
        ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{m_w, m_h}, 1, &out);
        return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
    }

    // The picture as a DDS of a block format with its whole mip chain, each
    // level shrunk from the one above by the image library's filter.
    std::vector<uint8_t> Dds(uint32_t format) const
    {
        const ImgDims dims = {m_w, m_h};
        const uint32_t levels = ImgCalcLevelCount(dims);
        ImgLevels argb = ImgMemAllocFormat(GR_FORMAT_ARGB8888, dims, levels, nullptr);
        std::copy(m_px.begin(), m_px.end(), reinterpret_cast<uint32_t*>(argb[0]));
        if (levels > 1)
            ImgMipGenerate(argb, GR_FORMAT_ARGB8888, dims, nullptr, 1, levels);
        ImgLevels packed = ImgMemAllocFormat(format, dims, levels, nullptr);
        ImgBlt(packed, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, dims,
               levels, 0, nullptr);
        TArray<uint8_t> out;
        ImgDdsWrite(packed, nullptr, format, dims, levels, &out);
        MEM_FREE(packed);
        MEM_FREE(argb);
        return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
    }

  private:
    unsigned m_w, m_h;
    std::vector<uint32_t> m_px;
};

// A sheet of count small marks of cell x cell, row by row from the top
// left: each a square of its own colour (from colors, in turn) with a dark
// rim, for image lists whose pictures only need to tell one from another.
inline std::vector<uint8_t> ContentMarkSheet(unsigned width, unsigned height, int cell,
                                             int count, const uint32_t* colors,
                                             unsigned colorCount)
{
    CArtCanvas c(width, height);
    const int perRow = std::max(1, int(width) / cell);
    for (int k = 0; k < count; ++k) {
        const int x0 = (k % perRow) * cell, y0 = (k / perRow) * cell;
        c.Fill(x0 + 2, y0 + 2, x0 + cell - 2, y0 + cell - 2, colors[unsigned(k) % colorCount]);
        c.Outline(x0 + 2, y0 + 2, x0 + cell - 2, y0 + cell - 2, 1, 0xFF101418);
    }
    return c.Tga();
}
