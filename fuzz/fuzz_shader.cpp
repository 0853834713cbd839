// Shader token programs, which material data carries to the Direct3D 9
// layer: the bytes are little-endian 32-bit tokens, translated as a pixel
// shader under a few device options and as a vertex shader, bounded by the
// input's token count. The tokens lie in a buffer of exactly that many, so
// that a read past the input is a fault the sanitizer reports, and a
// program that runs past the input without its end token is refused. A
// translation that succeeds ends at an end token inside the input and gives
// a whole GLSL program.
#include <cstring>
#include <vector>

#include "fuzz/fuzzcommon.h"
#include "platform/d3d9/d3d9glint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    std::vector<uint32_t> tokens(size / 4);
    memcpy(tokens.data(), data, tokens.size() * 4);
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
