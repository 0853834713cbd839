// The image library's names for the fixed-width field helpers of
// base/rtl/byteorder.h. Files are read and written field by field with
// these, never by the layout of a structure.
#pragma once

#include "base/rtl/byteorder.h"

#include <cstdint>

inline uint32_t ImgLoadLe16(const uint8_t* p)
{
    return ByteLoadLe16(p);
}
inline uint32_t ImgLoadLe32(const uint8_t* p)
{
    return ByteLoadLe32(p);
}
inline uint32_t ImgLoadBe16(const uint8_t* p)
{
    return ByteLoadBe16(p);
}
inline uint32_t ImgLoadBe32(const uint8_t* p)
{
    return ByteLoadBe32(p);
}

inline void ImgStoreLe16(uint8_t* p, uint32_t v)
{
    ByteStoreLe16(p, v);
}
inline void ImgStoreLe32(uint8_t* p, uint32_t v)
{
    ByteStoreLe32(p, v);
}
inline void ImgStoreBe16(uint8_t* p, uint32_t v)
{
    ByteStoreBe16(p, v);
}
inline void ImgStoreBe32(uint8_t* p, uint32_t v)
{
    ByteStoreBe32(p, v);
}
