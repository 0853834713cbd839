// The channels of an "ARGB 8888" pixel: alpha in bits 24-31, red 16-23,
// green 8-15, blue 0-7.
#pragma once

#include <cstdint>

inline uint32_t ImgArgbA(uint32_t c)
{
    return c >> 24;
}
inline uint32_t ImgArgbR(uint32_t c)
{
    return (c >> 16) & 0xFF;
}
inline uint32_t ImgArgbG(uint32_t c)
{
    return (c >> 8) & 0xFF;
}
inline uint32_t ImgArgbB(uint32_t c)
{
    return c & 0xFF;
}
inline uint32_t ImgArgbMake(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
