// Vertex formats: codes, sizes, and binding by code or by cached declaration.
#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

class Dx9Fvf : public Fixture
{
};

TEST_F(Dx9Fvf, CodesAndSizes)
{
    struct Case
    {
        uint32_t gr;
        uint32_t d3d;
        unsigned size;
    } cases[] = {
        {GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | 0x0200, 0x8216, 12 + 4 + 12 + 16},
        {GR_FVF_POSITION | GR_FVF_TANGENT | GR_FVF_NORMAL, 0x10012, 36},
        {GR_FVF_POSITION | 0x0100, 0x102, 20},
        {GR_FVF_POSITION | 0x0300, 0x202, 28},
        {GR_FVF_POSITION | 0x0200, 0x202, 28},
        {GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TANGENT_FRAME | 0x8000, 0x40842,
         12 + 4 + 12 + 64},
        {GR_FVF_POSITION | GR_FVF_BITANGENT, 0x20002, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IDxFvfFromGr(c.gr), c.d3d) << std::hex << c.gr;
        EXPECT_EQ(IDxFvfVertexSize(c.gr), c.size) << std::hex << c.gr;
    }
}

TEST_F(Dx9Fvf, BindingByCodeOrDeclaration)
{
    DxContext* context = MakeDevice();
    D3d9Record::ClearCalls();
    IDxFvfSet(context, 0x8216);
    EXPECT_EQ(D3d9Record::Calls(), std::vector<std::string>{"SetFVF(0x8216)"});

    // Tangents need a declaration: position, normal at 12, tangent at 24;
    // made once however often it is bound.
    D3d9Record::ClearCalls();
    IDxFvfSet(context, 0x10012);
    IDxFvfSet(context, 0x10012);
    std::vector<std::string> decls = D3d9Record::CallsStartingWith("CreateVertexDeclaration(");
    ASSERT_EQ(decls.size(), 1u);
    EXPECT_EQ(decls[0], "CreateVertexDeclaration(0:2:0:0 12:2:3:0 24:2:6:0)");
    EXPECT_EQ(D3d9Record::CountCalls("SetVertexDeclaration("), 2u);

    // The packed frame: three colours; a matrix index; two texture sets.
    D3d9Record::ClearCalls();
    IDxFvfSet(context, IDxFvfFromGr(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TANGENT_FRAME |
                                    GR_FVF_DIFFUSE | 0x0200));
    EXPECT_EQ(D3d9Record::CallsStartingWith("CreateVertexDeclaration(").at(0),
              "CreateVertexDeclaration(0:2:0:0 12:4:2:0 16:4:10:0 20:4:3:0 24:4:6:0 28:4:7:0 "
              "32:1:5:0 40:1:5:1)");

    // A refused declaration is not cached, keeps the previous layout bound
    // and is tried again next time.
    D3d9Record::ClearCalls();
    D3d9Record::Fail("CreateVertexDeclaration", D3D9_ERR_INVALID_CALL, 1);
    IDxFvfSet(context, 0x20002);
    EXPECT_EQ(D3d9Record::CountCalls("SetVertexDeclaration("), 0u);
    IDxFvfSet(context, 0x20002);
    EXPECT_EQ(D3d9Record::CountCalls("CreateVertexDeclaration("), 2u);
    EXPECT_EQ(D3d9Record::CountCalls("SetVertexDeclaration("), 1u);

    // A reset drops the cache; the next bind builds again.
    Run1(1, DdiCmdEndScene{{sizeof(DdiCmdEndScene), DDI_CMD_END_SCENE}});
    EXPECT_EQ(context->declCache, nullptr);
    IDxFvfSet(context, 0x10012);
    EXPECT_EQ(D3d9Record::CountCalls("CreateVertexDeclaration("), 3u);
    DestroyDevice();
}

using Dx9FvfDeathTest = Dx9Fvf;

TEST_F(Dx9FvfDeathTest, FormatMismatchesAreFatal)
{
    EXPECT_DEATH(IDxFvfFromGr(GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_NORMAL),
                 "!\\(grfvf & \\(GR_FVF_NORMAL");
    EXPECT_DEATH(IDxFvfFromGr(GR_FVF_POSITION | 0x80), "currFlag");
}

} // namespace
