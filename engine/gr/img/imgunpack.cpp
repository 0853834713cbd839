#include "engine/gr/img/imgunpack.h"

#include <cstring>

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgrtl.h"

namespace {

// The key of (format, low): format x 2 for the lower mask, format for the
// upper; a look-up compares both values.
struct CImgUnpackKey
{
    uint32_t m_format, m_low;
    uint32_t GetHash() const { return m_low ? m_format * 2 : m_format; }
};

typedef HASHTABLE_DECLARE(CImgUnpack, CImgUnpackKey, m_hashLink) CUnpackHash;

// Made with 8 slots by the first registration and destroyed at exit after
// the last registration has unlinked itself.
CUnpackHash& UnpackHash()
{
    static CUnpackHash s_unpackHash;
    return s_unpackHash;
}

template <uint32_t LOW>
class CUnpackArgb8888 : public CImgUnpack
{
  public:
    CUnpackArgb8888() : CImgUnpack(GR_FORMAT_ARGB8888, LOW) {}

    void Unpack(uint8_t* bits, const ImgDims& dims) const override
    {
        const size_t count = size_t(dims.x) * dims.y;
        for (size_t i = 0; i < count; ++i)
            bits[4 * i + 3] = uint8_t(ImgUnpackAlpha(bits[4 * i + 3], LOW));
    }
};

// Every alpha block is decoded, remapped and coded again; blocks whose first
// alpha is 0 are no exception. The colour blocks are not touched.
template <uint32_t LOW>
class CUnpackDxt5 : public CImgUnpack
{
  public:
    CUnpackDxt5() : CImgUnpack(GR_FORMAT_DXT5, LOW) {}

    void Unpack(uint8_t* bits, const ImgDims& dims) const override
    {
        const size_t count = size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (size_t i = 0; i < count; ++i, bits += 16) {
            uint32_t alpha[2], px[16] = {};
            memcpy(alpha, bits, 8);
            ImgDxtDecodeAlpha(px, alpha);
            for (uint32_t& p : px)
                p = ImgUnpackAlpha(p >> 24, LOW) << 24;
            ImgDxtEncodeAlpha(alpha, px);
            memcpy(bits, alpha, 8);
        }
    }
};

const CUnpackArgb8888<1> s_unpackArgb8888Low;
const CUnpackArgb8888<0> s_unpackArgb8888High;
const CUnpackDxt5<1> s_unpackDxt5Low;
const CUnpackDxt5<0> s_unpackDxt5High;

} // namespace

CImgUnpack::CImgUnpack(uint32_t format, uint32_t low) : m_format(format), m_low(low)
{
    ASSERT(!ImgUnpackFind(format, low));
    UnpackHash().Add(this, CImgUnpackKey{format, low}.GetHash());
}

CImgUnpack::~CImgUnpack()
{
    UnpackHash().Remove(this);
}

const CImgUnpack* ImgUnpackFind(uint32_t format, uint32_t low)
{
    return UnpackHash().FindIf(CImgUnpackKey{format, low}.GetHash(), [&](const CImgUnpack* u) {
        return u->m_format == format && u->m_low == low;
    });
}

uint32_t ImgUnpackAlpha(uint32_t alpha, uint32_t low)
{
    if (low)
        return alpha >= 128 ? 255 : 2 * alpha;
    return alpha >= 128 ? 2 * (alpha - 128) : 0;
}

void ImgUnpack(uint8_t* const* levels, uint32_t format, const ImgDims& dims, uint32_t levelCount,
               uint32_t low)
{
    const CImgUnpack* unpack = ImgUnpackFind(format, low);
    ASSERT(unpack);
    for (uint32_t level = 0; level < levelCount; ++level)
        unpack->Unpack(levels[level], ImgCalcLevelDims(dims, level));
}
