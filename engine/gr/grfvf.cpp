// Vertex format conversion: the general component-by-component path and the
// fast converters of the frequent format pairs, registered before main.
#include "engine/gr/grfvf.h"

#include <cstring>
#include <tuple>
#include <utility>

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/gr.h"

namespace {

// Stride tables for GrFvfGetStride, each indexed by a group of format bits; an entry is the sum of
// the sizes of the components set. Low bits 0x5, position and normal, give 12 + 12 = 24.
const uint8_t s_strideLow[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
const uint8_t s_strideMid[8] = {0, 12, 12, 24, 12, 24, 24, 36};
// Eight bytes per texture coordinate set; the same table serves sets 0 to 3 and sets 4 to 7.
const uint8_t s_strideTex[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};

// The default trace procedure, so that ConvertFvf can call s_trace without testing it for null.
void TraceNothing(uint32_t, uint32_t, bool) {}
GrFvfTraceProc s_trace = TraceNothing;

// Expects a single component bit: group and diffuse take 4 bytes, a texture coordinate set 8, the
// rest 12.
constexpr unsigned ComponentBytes(uint32_t bit)
{
    return (bit == GR_FVF_GROUP || bit == GR_FVF_DIFFUSE) ? 4 : bit >= GR_FVF_TEXCOORD0 ? 8 : 12;
}

// The byte offset of component `bit` in a vertex of `fvf`.
constexpr unsigned Offset(uint32_t fvf, uint32_t bit)
{
    unsigned offset = 0;
    // Texture coordinates follow all other components. A set's place counts each lower set whether
    // present or not, so formats must use their sets from 0 up without gaps. In 0x305, set 1 lies
    // at 12 + 12 + 8 = 32.
    if (bit >= GR_FVF_TEXCOORD0) {
        for (uint32_t b = 1; b < GR_FVF_TEXCOORD0; b <<= 1)
            if (fvf & b)
                offset += ComponentBytes(b);
        unsigned set = 0;
        while ((GR_FVF_TEXCOORD0 << set) != bit)
            ++set;
        return offset + 8 * set;
    }
    for (uint32_t b = 1; b < bit; b <<= 1)
        if (fvf & b)
            offset += ComponentBytes(b);
    return offset;
}

// The same sum as GrFvfGetStride, computed bit by bit so that it can run at compile time for the
// fast converters.
constexpr unsigned Stride(uint32_t fvf)
{
    unsigned bytes = 0;
    for (uint32_t b = 1; b <= 0x8000; b <<= 1)
        if (fvf & b)
            bytes += ComponentBytes(b);
    return bytes;
}

// Copied through memcpy because a vertex is raw bytes, and its address need not suit a GrVec3.
inline GrVec3 Load3(const uint8_t* p)
{
    GrVec3 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store3(uint8_t* p, const GrVec3& v)
{
    std::memcpy(p, &v, sizeof(v));
}

// Applies the 3x3 part only, as directions must not be moved by the translation in column 3. The
// result is not normalised, so a scale in the matrix changes its length.
inline GrVec3 Rotate(const GrMatrix& m, const GrVec3& v)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

inline GrVec3 TransformPoint(const GrMatrix& m, const GrVec3& v)
{
    GrVec3 r = Rotate(m, v);
    return {r.x + m.m[0][3], r.y + m.m[1][3], r.z + m.m[2][3]};
}

// Maps -1 to 1 onto 0 to 255 without a float-to-integer conversion. The sum stays between 1 and 2,
// where the exponent is fixed, so the top eight mantissa bits are the result: -1 gives 0, 0 gives
// 128, 1 gives 255. The factor is just under one half to keep 1 from reaching 2.0, where the bits
// would wrap to 0. Inputs beyond the range wrap as well.
inline uint32_t PackComponent(float c)
{
    const float k = float(0xFFFFF) / float(1 << 21);
    float value = 1.5f + k * c;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits >> 15) & 0xFF;
}

// x lands in bits 16 to 23, y in 8 to 15 and z in 0 to 7, with the top byte 0: (0, 0, 1) packs to
// 0x8080FF.
inline uint32_t GrfvfPack(const GrVec3& v)
{
    return (PackComponent(v.x) << 16) | (PackComponent(v.y) << 8) | PackComponent(v.z);
}

// A format's component offsets by bit index (0 to 15) and its stride.
struct Layout
{
    uint32_t fvf;
    unsigned stride;
    // Filled for absent components too, so an offset means something only if the format has the
    // bit.
    unsigned off[16];
};

constexpr Layout MakeLayout(uint32_t fvf)
{
    Layout l = {fvf, Stride(fvf), {}};
    for (unsigned b = 0; b < 16; ++b)
        l.off[b] = Offset(fvf, 1u << b);
    return l;
}

// Bit positions in a format, used as indices into Layout::off. Position is bit 0 and lies at the
// start of a vertex, so it needs no constant.
constexpr unsigned BIT_GROUP = 1, BIT_NORMAL = 2, BIT_DIFFUSE = 3, BIT_TANGENT = 4,
                   BIT_BITANGENT = 5, BIT_FRAME = 6, BIT_TEX0 = 8;

// One vertex by the general rule. The fast converters call it with constant
// layouts, which lets the compiler drop every test of a component bit.
__attribute__((always_inline)) inline void ConvertVertex(uint8_t* d, const Layout& DL,
                                                         const uint8_t* s, const Layout& SL,
                                                         bool transform, const GrMatrix* matrices)
{
    const uint32_t D = DL.fvf, S = SL.fvf;
    const GrMatrix* m = nullptr;
    if (transform) {
        // Vertices without a group field use matrix 0.
        unsigned group = 0;
        if (S & GR_FVF_GROUP) {
            uint32_t field;
            std::memcpy(&field, s + SL.off[BIT_GROUP], 4);
            // Only the low byte selects the matrix, so a field of 0x203 picks matrix 3, and at
            // most 256 matrices can be addressed.
            group = field & 0xFF;
        }
        m = &matrices[group];
    }
    const uint32_t zero = 0;
    if (D & GR_FVF_POSITION) {
        if (S & GR_FVF_POSITION) {
            GrVec3 p = Load3(s);
            Store3(d, m ? TransformPoint(*m, p) : p);
        } else {
            // A component the source lacks is zeroed, here and below, so that no destination byte
            // is left unwritten.
            std::memset(d, 0, 12);
        }
    }
    if (D & GR_FVF_GROUP) {
        uint8_t* out = d + DL.off[BIT_GROUP];
        if (S & GR_FVF_GROUP)
            std::memcpy(out, s + SL.off[BIT_GROUP], 4);
        else
            std::memcpy(out, &zero, 4);
    }
    // Shared by the three full-size direction vectors, which are rotated but not translated.
    auto vector = [&](unsigned bit) __attribute__((always_inline))
    {
        if (!(D & (1u << bit)))
            return;
        uint8_t* out = d + DL.off[bit];
        if (S & (1u << bit)) {
            GrVec3 v = Load3(s + SL.off[bit]);
            Store3(out, m ? Rotate(*m, v) : v);
        } else {
            std::memset(out, 0, 12);
        }
    };
    vector(BIT_NORMAL);
    if (D & GR_FVF_DIFFUSE) {
        uint8_t* out = d + DL.off[BIT_DIFFUSE];
        if (S & GR_FVF_DIFFUSE)
            std::memcpy(out, s + SL.off[BIT_DIFFUSE], 4);
        else
            std::memcpy(out, &zero, 4);
    }
    vector(BIT_TANGENT);
    vector(BIT_BITANGENT);
    if (D & GR_FVF_TANGENT_FRAME) {
        uint8_t* out = d + DL.off[BIT_FRAME];
        // A packed frame can be built only from all three vectors together. Each is rotated at
        // full precision first and then packed into one word, so 36 source bytes become 12.
        const uint32_t vectors = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
        if (S & GR_FVF_TANGENT_FRAME) {
            std::memcpy(out, s + SL.off[BIT_FRAME], 12);
        } else if ((S & vectors) == vectors) {
            GrVec3 n = Load3(s + SL.off[BIT_NORMAL]);
            GrVec3 t = Load3(s + SL.off[BIT_TANGENT]);
            GrVec3 b = Load3(s + SL.off[BIT_BITANGENT]);
            const uint32_t frame[3] = {GrfvfPack(m ? Rotate(*m, n) : n),
                                       GrfvfPack(m ? Rotate(*m, t) : t),
                                       GrfvfPack(m ? Rotate(*m, b) : b)};
            std::memcpy(out, frame, 12);
        } else {
            std::memset(out, 0, 12);
        }
    }
    // Texture coordinates are copied as they are; the matrix does not touch them.
    for (unsigned set = 0; set < 8; ++set) {
        const unsigned bit = BIT_TEX0 + set;
        if (!(D & (1u << bit)))
            continue;
        uint8_t* out = d + DL.off[bit];
        if (S & (1u << bit))
            std::memcpy(out, s + SL.off[bit], 8);
        else
            std::memset(out, 0, 8);
    }
}

// Base of the fast converters and at the same time a node in the hash chains that Find searches.
// The constructor links the object in and nothing unlinks it, so a converter must outlive every
// lookup. The protected destructor prevents deletion through this type.
class CFvfConverter
{
  public:
    CFvfConverter(uint32_t destFvf, uint32_t sourceFvf, bool transform);
    virtual void Convert(uint8_t* dest, uint8_t* destTerm, const uint8_t* source, unsigned count,
                         const GrMatrix* matrices) const = 0;

    uint32_t m_destFvf;
    uint32_t m_sourceFvf;
    uint32_t m_transform;
    uint32_t m_hash;
    CFvfConverter* m_next = nullptr;

  protected:
    ~CFvfConverter() = default;
};

const unsigned BUCKETS = 64;
// Initialised at compile time, so the table is ready before the converters' constructors run and
// link themselves into it.
constinit CFvfConverter* s_buckets[BUCKETS] = {};

// Collisions are harmless, since Find compares the full key as well. Destination 0x005 from source
// 0x001 without transform gives 0x2 ^ 0x5 = 7, thus bucket 7.
uint32_t Hash(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform)
{
    return (sourceFvf << 1) ^ (destFvf >> 4) ^ transform ^ destFvf;
}

CFvfConverter::CFvfConverter(uint32_t destFvf, uint32_t sourceFvf, bool transform)
    : m_destFvf(destFvf), m_sourceFvf(sourceFvf), m_transform(transform),
      m_hash(Hash(destFvf, sourceFvf, transform))
{
    // Dropping the group field without transforming would lose which matrix each vertex belongs
    // to.
    ASSERT_MSG(transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP),
               "transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP)");
    CFvfConverter*& head = s_buckets[m_hash % BUCKETS];
    m_next = head;
    head = this;
}

// Null when the pair has no fast converter; ConvertFvf then takes the general path.
const CFvfConverter* Find(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform)
{
    uint32_t hash = Hash(destFvf, sourceFvf, transform);
    for (const CFvfConverter* c = s_buckets[hash % BUCKETS]; c; c = c->m_next)
        if (c->m_hash == hash && c->m_destFvf == destFvf && c->m_sourceFvf == sourceFvf &&
            c->m_transform == transform)
            return c;
    return nullptr;
}

struct FastKey
{
    uint32_t dest, source;
    bool transform;
};

// One converter is instantiated per entry, and the transform flag is part of the key. An entry
// that drops the group field must have it true, or the constructor's assertion fails at startup.
constexpr FastKey s_fastKeys[] = {
    {0x001, 0x005, false}, {0x005, 0x001, false}, {0x005, 0x007, true},  {0x101, 0x105, false},
    {0x105, 0x101, false}, {0x105, 0x105, true},  {0x101, 0x103, true},  {0x105, 0x107, true},
    {0x301, 0x305, false}, {0x305, 0x301, false}, {0x305, 0x305, true},  {0x305, 0x307, true},
    {0x701, 0x705, false}, {0x705, 0x701, false}, {0x705, 0x705, true},  {0x705, 0x707, true},
    {0xF01, 0xF05, false}, {0xF05, 0xF01, false}, {0xF05, 0xF05, true},  {0xF05, 0xF07, true},
    {0x005, 0x105, false}, {0x005, 0x305, false}, {0x005, 0x705, false}, {0x005, 0xF05, false},
    {0x005, 0x107, true},  {0x005, 0x307, true},  {0x005, 0x707, true},  {0x005, 0xF07, true},
    {0x705, 0x105, false}, {0x705, 0x305, false}, {0x105, 0x305, false}, {0x705, 0x105, true},
    {0x705, 0x305, true},  {0x105, 0x305, true},  {0x141, 0x135, false}, {0x341, 0x335, false},
    {0x341, 0x337, true},  {0x343, 0x337, false}, {0x741, 0x735, false}, {0x741, 0x737, true},
    {0x743, 0x737, false}, {0xF41, 0xF37, true},  {0xF43, 0xF37, false}, {0xF41, 0xF35, false},
};
static_assert(std::size(s_fastKeys) == 44);

// Both layouts are compile-time constants here, so ConvertVertex shrinks to the copies this one
// pair needs.
template <size_t I>
class CFastConverter final : public CFvfConverter
{
    static constexpr uint32_t D = s_fastKeys[I].dest;
    static constexpr uint32_t S = s_fastKeys[I].source;
    static constexpr bool T = s_fastKeys[I].transform;
    static constexpr Layout DL = MakeLayout(D);
    static constexpr Layout SL = MakeLayout(S);

  public:
    CFastConverter() : CFvfConverter(D, S, T) {}
    void Convert(uint8_t* dest, uint8_t* destTerm, const uint8_t* source, unsigned count,
                 const GrMatrix* matrices) const override
    {
        for (unsigned i = 0; i < count; ++i, dest += DL.stride, source += SL.stride)
            ConvertVertex(dest, DL, source, SL, T, matrices);
        // The caller computes the end with the stride tables and the loop steps with Stride, so
        // this also checks that the two agree.
        ASSERT_MSG(dest == destTerm, "dest == destTerm");
    }
};

// Declared but never defined; only its return type is used, to name the tuple of all converters.
template <size_t... I>
std::tuple<CFastConverter<I>...> MakeConverters(std::index_sequence<I...>);

// Constructing this tuple registers every fast converter during static initialisation.
decltype(MakeConverters(std::make_index_sequence<std::size(s_fastKeys)>())) s_converters;

} // namespace

// For 0x305 the parts are 24 for position and normal, 0 for the middle bits, and 16 for two
// texture sets: 40 bytes.
unsigned GrFvfGetStride(uint32_t fvf)
{
    return s_strideLow[fvf & 0xF] + s_strideMid[(fvf >> 4) & 7] + s_strideTex[(fvf >> 8) & 0xF] +
           s_strideTex[(fvf >> 12) & 0xF];
}

uint32_t GrFvfMakeFormat(bool normal, unsigned texCount, unsigned groupCount, unsigned* stride)
{
    ASSERT_MSG(texCount <= 8, "texCount <= 8");
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCount);
    if (normal)
        fvf |= GR_FVF_NORMAL;
    // A single group needs no field, because ConvertVertex uses matrix 0 for vertices without one.
    if (groupCount > 1)
        fvf |= GR_FVF_GROUP;
    if (stride)
        *stride = GrFvfGetStride(fvf);
    return fvf;
}

// Null restores the procedure that does nothing.
void IGrFvfSetTraceProc(GrFvfTraceProc proc)
{
    s_trace = proc ? proc : TraceNothing;
}

// Looks for the exact flag given. ConvertFvf may turn the flag on by itself, so a pair that drops
// the group field has to be asked about with transform true.
bool IGrFvfHasFastPath(uint32_t destFvf, uint32_t sourceFvf, bool transform)
{
    return Find(destFvf, sourceFvf, transform) != nullptr;
}

// Converts count vertices into destBase from vertex firstDest on. It tries a plain copy, then a
// fast converter, then the general path; all but the plain copy use the same per-vertex rule, so
// they differ in speed and not in result.
void ConvertFvf(void* destBase, unsigned firstDest, uint32_t destFvf, const void* source,
                uint32_t sourceFvf, unsigned count, const GrMatrix* matrices, bool transform)
{
    const unsigned destStride = GrFvfGetStride(destFvf);
    auto* dest = static_cast<uint8_t*>(destBase) + size_t(firstDest) * destStride;
    uint8_t* destTerm = dest + size_t(count) * destStride;
    if (!transform) {
        if (destFvf == sourceFvf) {
            if (count)
                std::memcpy(dest, source, size_t(count) * destStride);
            return;
        }
        // Leaving out the group field forces a transform, since the matrices cannot be applied
        // afterwards. 0x107 to 0x105 thus runs the converter listed with true, and needs matrices
        // even though the caller passed false.
        transform = (sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP);
    }
    // Transformed vertices must not keep a group field, or a later step could apply the matrices a
    // second time.
    ASSERT_MSG(!transform || !(destFvf & GR_FVF_GROUP), "!transform || !(destFvf & GR_FVF_GROUP)");
    ASSERT_MSG(!transform || matrices, "matrices");
    auto* src = static_cast<const uint8_t*>(source);
    if (const CFvfConverter* fast = Find(destFvf, sourceFvf, transform)) {
        fast->Convert(dest, destTerm, src, count, matrices);
        return;
    }
    // Reports pairs that have no fast converter; note that the source format comes first here.
    s_trace(sourceFvf, destFvf, transform);
    const Layout destLayout = MakeLayout(destFvf), sourceLayout = MakeLayout(sourceFvf);
    for (unsigned i = 0; i < count; ++i, dest += destStride, src += sourceLayout.stride)
        ConvertVertex(dest, destLayout, src, sourceLayout, transform, matrices);
}

// The matrices are used only when the destination drops the source's group field, and may be null
// otherwise.
void DdiFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                   unsigned count, const GrMatrix* matrices)
{
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, matrices, false);
}

void GrFvfTransformTexCoords(void* vertices, unsigned firstVertex, uint32_t fvf, unsigned texCoord,
                             unsigned count, const GrMatrix& matrix)
{
    ASSERT_MSG(texCoord < GR_FVF_TEXCOORD_COUNT(fvf), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    const unsigned stride = GrFvfGetStride(fvf);
    const float(&m)[3][4] = matrix.m;
    // No flags and no offset mean that nothing would change, so the vertices are not touched.
    if (!matrix.flags && m[0][3] == 0.0f && m[1][3] == 0.0f)
        return;
    if (!count || !stride)
        return;
    auto* p = static_cast<uint8_t*>(vertices) + size_t(firstVertex) * stride +
              Offset(fvf, GR_FVF_TEXCOORD0 << texCoord);
    for (unsigned i = 0; i < count; ++i, p += stride) {
        float uv[2];
        std::memcpy(uv, p, sizeof(uv));
        // Both inputs are saved first, because the general case needs the old u after uv[0] has
        // been overwritten.
        float u = uv[0], v = uv[1];
        // The flags choose the cheapest form: none means translation only, scale alone uses the
        // diagonal, and anything else the full 2x2 part. The offset is always column 3.
        if (!matrix.flags) {
            uv[0] = u + m[0][3];
            uv[1] = v + m[1][3];
        } else if (matrix.flags == GR_MATRIX_SCALE) {
            uv[0] = m[0][0] * u + m[0][3];
            uv[1] = m[1][1] * v + m[1][3];
        } else {
            uv[0] = m[0][0] * u + m[0][1] * v + m[0][3];
            uv[1] = m[1][0] * u + m[1][1] * v + m[1][3];
        }
        std::memcpy(p, uv, sizeof(uv));
    }
}

// Each component must lie between -1 and 1, or its packed byte wraps.
uint32_t GrFvfPackUnitVector(float x, float y, float z)
{
    return GrfvfPack({x, y, z});
}

GrVec3 GrFvfRotateVector(const GrMatrix& matrix, const GrVec3& vector)
{
    return Rotate(matrix, vector);
}

// Writes one value per vertex, measured against the plane of the vertex's group; without a group
// field all use plane 0. The format must contain a position, which is read from the start of each
// vertex. The values are true distances only for planes with unit normals.
void GrFvfComputePlaneDistances(float* out, const void* vertices, uint32_t fvf, unsigned count,
                                const float* planes)
{
    const unsigned stride = GrFvfGetStride(fvf);
    auto* p = static_cast<const uint8_t*>(vertices);
    for (unsigned i = 0; i < count; ++i, p += stride) {
        GrVec3 v = Load3(p);
        uint32_t group = 0;
        if (fvf & GR_FVF_GROUP)
            std::memcpy(&group, p + 12, 4);
        // Four floats per plane, so group 2 uses floats 8 to 11. The whole 32-bit field is the
        // index here, so its upper bytes must be 0.
        const float* plane = planes + size_t(group) * 4;
        out[i] = plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3];
    }
}
