// A small RGBA canvas of the content writers: flat fills and outlines,
// written out as a TGA image by the image library.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgtga.h"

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

  private:
    unsigned m_w, m_h;
    std::vector<uint32_t> m_px;
};
