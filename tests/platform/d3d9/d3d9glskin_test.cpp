// Models skinned on the GPU: the back end's own generated vertex program of
// a skinned, lit format runs on the OpenGL layer, and the frame agrees with
// the vertex interpreter's outputs of the same tokens.
#include "engine/gr/dx9/dx9.h"
#include "tests/platform/d3d9/d3d9gltest.h"
#include "tests/support/vshader/vshader.h"

namespace d3d9test {
namespace {

struct SkinGenVertex
{
    float pos[3];
    uint32_t bones; // blend index in the blue byte
    float normal[3];
};

TEST_F(GlDevice, GeneratedSkinningProgramDrawsTheBonesModel)
{
    using namespace IDx9;
    // One directional light, no haze, a skinned format with normals.
    const uint32_t fvf = D3D9_FVF_XYZB1 | D3D9_FVF_LASTBETA_COLOR | D3D9_FVF_NORMAL;
    const uint32_t lighting = DX_LIGHT_DIFFUSE | 2u << DX_LIGHT_HAZE_SHIFT | 1u;
    const unsigned boneCount = 8;
    TArray<uint32_t> tokens, layout;
    ASSERT_TRUE(IDxShaderGenBuild(&tokens, &layout, lighting, fvf, 0, nullptr, boneCount));
    std::vector<uint32_t> program(tokens.Ptr(), tokens.Ptr() + tokens.Count());
    ID3d9VertexShader* shader = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(program.data(), &shader), D3D9_OK)
        << vshader::Disassemble(program);

    // Constants by the program's layout: the view-projection is the
    // identity, bone 5 moves the model by (0.25, -0.25) and every other
    // bone far away, one light shines from behind the viewer.
    float c[256][4] = {};
    for (unsigned k = 0; k + 1 < layout.Count(); k += 2) {
        uint32_t slot = layout[k], reg = layout[k + 1] & 0xFFFF, count = layout[k + 1] >> 16;
        for (unsigned r = 0; r < count && reg + r < 256; ++r) {
            float* v = c[reg + r];
            if (slot == DX_SLOT_LIGHT_AMBIENT) {
                v[0] = 0.2f, v[1] = 0.1f, v[2] = 0.05f, v[3] = 1.0f;
            } else if (slot == DX_SLOT_LIGHT_DIR_DIFFUSE0) {
                v[0] = 0.7f, v[1] = 0.5f, v[2] = 0.3f, v[3] = 1.0f;
            } else if (slot == DX_SLOT_LIGHT_DIR_DIR0) {
                v[0] = 0.0f, v[1] = 0.6f, v[2] = 0.8f, v[3] = 0.0f;
            } else if (r < 4) {
                v[r] = 1.0f; // identity rows
            }
        }
    }
    for (unsigned bone = 0; bone < boneCount; ++bone) {
        float(*rows)[4] = &c[53 + 3 * bone];
        const float shift[2] = {bone == 5 ? 0.25f : 9.0f, bone == 5 ? -0.25f : 9.0f};
        for (unsigned r = 0; r < 3; ++r) {
            for (unsigned k = 0; k < 4; ++k)
                rows[r][k] = r == k ? 1.0f : 0.0f;
            if (r < 2)
                rows[r][3] = shift[r];
        }
    }
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, &c[0][0], 256), D3D9_OK);

    const D3d9VertexElement elements[] = {
        {0, 0, D3D9_DECLTYPE_FLOAT3, 0, D3D9_DECLUSAGE_POSITION, 0},
        {0, 12, D3D9_DECLTYPE_COLOR, 0, D3D9_DECLUSAGE_BLENDINDICES, 0},
        {0, 16, D3D9_DECLTYPE_FLOAT3, 0, D3D9_DECLUSAGE_NORMAL, 0},
        D3D9_DECL_END,
    };
    ID3d9VertexDeclaration* decl = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &decl), D3D9_OK);
    m_device->SetVertexDeclaration(decl);
    m_device->SetVertexShader(shader);
    // The colour is the lit diffuse output.
    m_device->SetTextureStageState(0, 1, 2);
    m_device->SetTextureStageState(0, 2, 0);
    m_device->SetTextureStageState(0, 4, 2);
    m_device->SetTextureStageState(0, 5, 0);
    const float n[3] = {0.0f, 0.0f, -1.0f};
    SkinGenVertex quad[4];
    const float corners[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
    for (unsigned i = 0; i < 4; ++i) {
        quad[i] = {{corners[i][0], corners[i][1], 0.5f}, 5u, {n[0], n[1], n[2]}};
    }
    m_device->Clear(D3D9_CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof(SkinGenVertex)),
              D3D9_OK);

    // The interpreter on each corner: where it lands and its colour.
    std::vector<vshader::Instr> code;
    std::string error;
    ASSERT_TRUE(vshader::Decode(program.data(), program.size(), &code, &error)) << error;
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    uint32_t colour = 0;
    for (unsigned i = 0; i < 4; ++i) {
        vshader::Machine m;
        memcpy(m.c, c, sizeof m.c);
        const float pos[4] = {quad[i].pos[0], quad[i].pos[1], quad[i].pos[2], 1.0f};
        memcpy(m.v[0], pos, sizeof pos);
        const float index[4] = {0.0f, 0.0f, 5.0f / 255.0f, 0.0f};
        memcpy(m.v[1], index, sizeof index);
        const float normal[4] = {n[0], n[1], n[2], 0.0f};
        memcpy(m.v[2], normal, sizeof normal);
        ASSERT_TRUE(vshader::Run(code, &m, &error)) << error << "\n" << vshader::Disassemble(code);
        float x = (m.oPos[0] / m.oPos[3] + 1.0f) * 0.5f * float(SIZE);
        float y = (1.0f - m.oPos[1] / m.oPos[3]) * 0.5f * float(SIZE);
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        unsigned v[3];
        for (unsigned k = 0; k < 3; ++k)
            v[k] = unsigned(std::lround(std::clamp(m.oD[0][k], 0.0f, 1.0f) * 255.0f));
        colour = Argb(255, v[0], v[1], v[2]);
    }
    // Bone 5 put it there, lit.
    EXPECT_NEAR(left, 24.0f, 1e-3);
    EXPECT_NEAR(top, 24.0f, 1e-3);
    EXPECT_NE(colour & 0xFFFFFF, 0u);
    Image want;
    want.width = want.height = SIZE;
    want.pixels.resize(SIZE * SIZE);
    for (unsigned y = 0; y < SIZE; ++y)
        for (unsigned x = 0; x < SIZE; ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            bool inside = px > left && px < right && py > top && py < bottom;
            want.At(x, y) = inside ? colour : 0xFF000000;
        }
    ExpectImagesMatch(ReadTarget(), want);
    m_device->SetVertexShader(nullptr);
    m_device->SetFVF(TL_FVF);
    shader->Release();
    decl->Release();
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

// The back end's adapter enumeration over the GL layer finds pixel shaders
// 1.1, 1.4 and 2.0 and usable vertex shaders, so its techniques and its
// skinning take the programmable path.
TEST(D3d9GlBackEnd, EnumerationFindsShaderModel2)
{
    std::string why;
    if (!D3d9GlHeadlessAvailable(&why))
        GTEST_SKIP() << "no headless OpenGL 3.3 core here: " << why;
    using namespace IDx9;
    ID3d9* d3d = D3d9GlCreate(D3D9_VERSION);
    ASSERT_NE(d3d, nullptr);
    IDxEnumAdapters(d3d);
    ASSERT_EQ(IDxEnumCount(), 1u);
    const DxAdapterInfo* info = IDxEnumGetAdapter(0);
    const uint32_t wanted =
        DX_CAPS_PS_11 | DX_CAPS_PS_14 | DX_CAPS_PS_20 | DX_CAPS_VS_11 | DX_CAPS_VS_USABLE;
    EXPECT_EQ(info->devCaps & wanted, wanted);
    EXPECT_EQ(info->pixelShaderVersion, D3d9PsVersion(2, 0));
    EXPECT_EQ(info->vertexShaderVersion, D3d9VsVersion(2, 0));
    EXPECT_EQ(info->vsConstants, 256u);
    IDxEnumFree();
    d3d->Release();
}

} // namespace
} // namespace d3d9test
