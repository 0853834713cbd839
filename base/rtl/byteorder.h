// Fixed-width fields of files and messages, little-endian and big-endian,
// at any alignment. Formats are read and written field by field with these,
// never by the layout of a structure in memory.
#pragma once

#include <cstdint>

inline uint16_t ByteLoadLe16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t ByteLoadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t ByteLoadLe64(const uint8_t* p)
{
    return uint64_t(ByteLoadLe32(p)) | (uint64_t(ByteLoadLe32(p + 4)) << 32);
}
inline uint16_t ByteLoadBe16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t ByteLoadBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void ByteStoreLe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void ByteStoreLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void ByteStoreLe64(uint8_t* p, uint64_t v)
{
    ByteStoreLe32(p, uint32_t(v));
    ByteStoreLe32(p + 4, uint32_t(v >> 32));
}
inline void ByteStoreBe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void ByteStoreBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
