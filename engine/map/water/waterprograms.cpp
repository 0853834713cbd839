// The water's programs as token streams, and its fallback material file.
#include "engine/map/water/waterprograms.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grmaterial.h"
#include "tools/matwrite/matwritelib.h"

// The vertex programs read the named constants by their place in the list
// (c0 .. c24); the pixel programs read c0 waterFresnel, c1 waterPattern,
// c2 waterAbsorption and c3 waterSpecularColor.
const char* const WATER_CONSTANT_NAME_LIST[WATER_CONSTANT_NAMES] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3",
    "grWorldViewT0",     "grWorldViewT1",     "grWorldViewT2",     "grZhot",
    "grTexTrans0T0",     "grTexTrans0T1",     "grTexTrans1T0",     "grTexTrans1T1",
    "grTexTrans1T2",     "grTexTrans3T0",     "grTexTrans3T1",     "grWorldT0",
    "grWorldT1",         "grWorldT2",         "grCamera",          "waterFresnel",
    "waterPattern",      "waterAbsorption",   "grFogColor",        "grOne",
    "waterSpecularColor",
};

namespace {

// Pass 1, ps 1.1: the reflection moved by the perturbation, through the
// absorption colour, with the pattern in the surface colour added; alpha is
// the fresnel term.
const uint32_t WATER_PS1[] = {
    0xFFFF0101u,                                        // ps_1_1
    0x00000042u, 0xB00F0000u,                           // tex t0 (perturbation)
    0x00000043u, 0xB00F0001u, 0xB0E40000u,              // texbem t1, t0 (reflection)
    0x00000042u, 0xB00F0002u,                           // tex t2 (fresnel)
    0x00000042u, 0xB00F0003u,                           // tex t3 (pattern)
    0x00000005u, 0x80070000u, 0xB0E40001u, 0xA0E40002u, // mul r0.rgb, t1, c2
    0x00000004u, 0x80070000u, 0xB0E40003u, 0xA0E40001u, 0x80E40000u, // mad r0.rgb, t3, c1, r0
    0x00000005u, 0x80080000u, 0xB0FF0002u, 0xA0FF0000u, // mul r0.a, t2.a, c0.a
    0x0000FFFFu,
};

// Pass 2, ps 1.1: the sun's glint moved by the perturbation, in the
// specular colour, weighted by the fresnel term.
const uint32_t WATER_PS2[] = {
    0xFFFF0101u,                                        // ps_1_1
    0x00000042u, 0xB00F0000u,                           // tex t0 (perturbation)
    0x00000043u, 0xB00F0001u, 0xB0E40000u,              // texbem t1, t0 (specular)
    0x00000042u, 0xB00F0002u,                           // tex t2 (fresnel)
    0x00000005u, 0x800F0000u, 0xB0E40001u, 0xA0E40003u, // mul r0, t1, c3
    0x00000005u, 0x800F0000u, 0x80E40000u, 0xB0FF0002u, // mul r0, r0, t2.a
    0x0000FFFFu,
};

// The start of both vertex programs: position, world position in r0 (w from
// grOne) and the unit vector towards the camera in r1.
#define WATER_VS_HEAD                                                                              \
    0xFFFE0101u,                                          /* vs_1_1 */                             \
        0x0000001Fu, 0x80000000u, 0x900F0000u,            /* dcl_position v0 */                    \
        0x0000001Fu, 0x80000003u, 0x900F0003u,            /* dcl_normal v3 */                      \
        0x00000009u, 0xC0010000u, 0x90E40000u, 0xA0E40000u, /* dp4 oPos.x, v0, c0 */               \
        0x00000009u, 0xC0020000u, 0x90E40000u, 0xA0E40001u, /* dp4 oPos.y, v0, c1 */               \
        0x00000009u, 0xC0040000u, 0x90E40000u, 0xA0E40002u, /* dp4 oPos.z, v0, c2 */               \
        0x00000009u, 0xC0080000u, 0x90E40000u, 0xA0E40003u, /* dp4 oPos.w, v0, c3 */               \
        0x00000009u, 0x80010000u, 0x90E40000u, 0xA0E4000Fu, /* dp4 r0.x, v0, c15 */                \
        0x00000009u, 0x80020000u, 0x90E40000u, 0xA0E40010u, /* dp4 r0.y, v0, c16 */                \
        0x00000009u, 0x80040000u, 0x90E40000u, 0xA0E40011u, /* dp4 r0.z, v0, c17 */                \
        0x00000001u, 0x80080000u, 0xA0E40017u,            /* mov r0.w, c23 */                      \
        0x00000003u, 0x80070001u, 0xA0E40012u, 0x80E40000u, /* sub r1.xyz, c18, r0 */              \
        0x00000008u, 0x80080001u, 0x80E40001u, 0x80E40001u, /* dp3 r1.w, r1, r1 */                 \
        0x00000007u, 0x80080001u, 0x80FF0001u,            /* rsq r1.w, r1.w */                     \
        0x00000005u, 0x80070001u, 0x80E40001u, 0x80FF0001u, /* mul r1.xyz, r1, r1.w */             \
        0x00000009u, 0xE0030000u, 0x80E40000u, 0xA0E40008u  /* dp4 oT0.xy, r0, c8 (perturbation) */

// Pass 1: t1 the reflection's screen lookup (the view position divided by
// its depth, through texture transform 1), t2 the fresnel term (the cosine
// of the view angle), t3 the pattern.
const uint32_t WATER_VS1[] = {
    WATER_VS_HEAD,
    0x00000009u, 0x80010002u, 0x90E40000u, 0xA0E40004u, // dp4 r2.x, v0, c4
    0x00000009u, 0x80020002u, 0x90E40000u, 0xA0E40005u, // dp4 r2.y, v0, c5
    0x00000009u, 0x80040002u, 0x90E40000u, 0xA0E40006u, // dp4 r2.z, v0, c6
    0x00000006u, 0x80040002u, 0x80AA0002u,              // rcp r2.z, r2.z
    0x00000005u, 0x80030002u, 0x80E40002u, 0x80AA0002u, // mul r2.xy, r2, r2.z
    0x00000001u, 0x800C0002u, 0xA0E40017u,              // mov r2.zw, c23
    0x00000009u, 0xE0010001u, 0x80E40002u, 0xA0E4000Au, // dp4 oT1.x, r2, c10
    0x00000009u, 0xE0020001u, 0x80E40002u, 0xA0E4000Bu, // dp4 oT1.y, r2, c11
    0x00000008u, 0xE0010002u, 0x80E40001u, 0x90E40003u, // dp3 oT2.x, r1, v3
    0x00000009u, 0xE0030003u, 0x80E40000u, 0xA0E40009u, // dp4 oT3.xy, r0, c9
    0x00000001u, 0xD00F0000u, 0xA0E40014u,              // mov oD0, c20
    0x0000FFFFu,
};

// Pass 2: t1 the glint, t2 the fresnel term.
const uint32_t WATER_VS2[] = {
    WATER_VS_HEAD,
    0x00000009u, 0xE0010001u, 0x80E40000u, 0xA0E4000Du, // dp4 oT1.x, r0, c13
    0x00000009u, 0xE0020001u, 0x80E40000u, 0xA0E4000Eu, // dp4 oT1.y, r0, c14
    0x00000008u, 0xE0010002u, 0x80E40001u, 0x90E40003u, // dp3 oT2.x, r1, v3
    0x00000001u, 0xD00F0000u, 0xA0E40018u,              // mov oD0, c24
    0x0000FFFFu,
};

#undef WATER_VS_HEAD

template <size_t N> std::vector<uint32_t> Tokens(const uint32_t (&t)[N])
{
    return std::vector<uint32_t>(t, t + N);
}

// The fallback: the reflection laid over by the pattern, both through the
// technique's texture transforms (the material's transform list is 0..3).
std::vector<uint8_t> BuildFile(unsigned technique)
{
    MatWrite::Material m;
    m.textureCount = uint8_t(technique == 4 ? 7 : 4);
    m.texArrayRange = 1;
    m.texTransformRange = 4;
    m.sortClass = 2;
    // Every layer's coordinates come from the view-space position through
    // its transform; the reflection's are projected onto the screen.
    const uint32_t transformed = 0x400, projected = 0x800;
    MatWrite::Layer reflection;
    reflection.op = 0; // load
    reflection.texArray = -1;
    reflection.transform = 1;
    reflection.flags = transformed | projected;
    reflection.texture = 1;
    MatWrite::Layer pattern;
    pattern.op = 3; // add
    pattern.texArray = -1;
    pattern.transform = 0;
    pattern.flags = transformed;
    pattern.texture = 3;
    m.layers = {reflection, pattern};
    if (technique == 4) {
        MatWrite::Layer glint;
        glint.op = 3;
        glint.texArray = -1;
        glint.transform = 3;
        glint.flags = transformed;
        glint.texture = 5;
        m.layers.push_back(glint);
    }
    return MatWrite::Build(m);
}

} // namespace

std::vector<uint32_t> WaterProgramTokens(unsigned slot)
{
    switch (slot) {
        case WATER_PROGRAM_PIXEL1:
            return Tokens(WATER_PS1);
        case WATER_PROGRAM_VERTEX1:
            return Tokens(WATER_VS1);
        case WATER_PROGRAM_PIXEL2:
            return Tokens(WATER_PS2);
        case WATER_PROGRAM_VERTEX2:
            return Tokens(WATER_VS2);
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'slot'");
            return {};
    }
}

void WaterCreatePrograms(HGrMaterialProgram programs[4])
{
    for (unsigned slot = 0; slot < 4; ++slot) {
        if (programs[slot])
            continue;
        const std::vector<uint32_t> tokens = WaterProgramTokens(slot);
        const unsigned kind = slot == WATER_PROGRAM_VERTEX1 || slot == WATER_PROGRAM_VERTEX2;
        programs[slot] = GrMaterialProgramCreate(kind, uint32_t(tokens.size() * 4), tokens.data(),
                                                 WATER_CONSTANT_NAMES, WATER_CONSTANT_NAME_LIST);
    }
}

const std::vector<uint8_t>& WaterMaterialFile(unsigned technique)
{
    ASSERT_MSG(technique == 3 || technique == 4, "technique == 3 || technique == 4");
    static const std::vector<uint8_t> s_files[2] = {BuildFile(3), BuildFile(4)};
    return s_files[technique - 3];
}
