// Shader token programs, which material data carries to the Direct3D 9
// layer: the bytes are little-endian 32-bit tokens, translated as a pixel
// shader under a few device options and as a vertex shader, which read no
// token past the input (four end tokens follow it, read only when a
// program reaches them). A translation that succeeds gives a whole GLSL
// program.
#include <cstring>
#include <vector>

#include "fuzz/fuzzcommon.h"
#include "platform/d3d9/d3d9glint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> tokens(size / 4 + 4, 0x0000FFFF);
    if (size >= 4)
        memcpy(tokens.data(), data, size / 4 * 4);
    std::string error;
    D3d9Gl::PsOptions options;
    memset(&options, 0, sizeof options);
    for (unsigned pass = 0; pass < 2; ++pass) {
        // Second pass: cube textures, projected stages and shuffled sets.
        if (pass) {
            options.cubeMask = 0xA5;
            options.projMask = 0x5A;
            for (unsigned i = 0; i < 8; ++i)
                options.coord[i] = uint8_t(7 - i);
        }
        D3d9Gl::PsProgram ps;
        if (D3d9Gl::PsTranslate(tokens.data(), options, &ps, &error, tokens.size())) {
            FUZZ_CHECK(ps.glsl.find("void main()") != std::string::npos);
            FUZZ_CHECK(ps.tokenCount >= 2 && ps.tokenCount <= tokens.size());
            FUZZ_CHECK(tokens[ps.tokenCount - 1] == 0x0000FFFF);
        } else {
            FUZZ_CHECK(!error.empty());
        }
    }
    D3d9Gl::VsProgram vs;
    error.clear();
    if (D3d9Gl::VsTranslate(tokens.data(), &vs, &error, tokens.size())) {
        FUZZ_CHECK(vs.glsl.find("void main()") != std::string::npos);
        FUZZ_CHECK(vs.outputs & 1);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    return 0;
}
