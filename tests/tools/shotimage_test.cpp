// The screenshot tools write the image type their file name asks for
// (.png, .bmp, .ppm), read back the same by a public decoder (ImageMagick),
// and refuse a name of another type with a message that lists the types.
#include "tests/tools/tooltest.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class ShotImageTool : public CToolTest
{
};

// Runs ImageMagick's convert through the shell; its exit code and output.
int ShotImageConvert(const std::string& command, std::string* output)
{
    output->clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes the tool's picture as each of `types`, reads each back and compares
// it with the first; then asks for a type the tools cannot write.
void ShotImageCheckTypes(const std::string& tool, const std::vector<const char*>& types,
                         const std::string& dir)
{
    std::string reference, output;
    for (const char* ext : types) {
        const std::string file = dir + "/" + tool + "." + ext;
        const int code = ToolRunWithErrors(tool, {file, "--size", "120", "80"}, &output);
        if (code == 3)
            GTEST_SKIP() << "no OpenGL 3.3 here";
        ASSERT_EQ(code, 0) << tool << " " << ext << ": " << output;
        std::string pixels;
        ASSERT_EQ(ShotImageConvert("/usr/bin/convert " + file + " -depth 8 rgb:-", &pixels), 0)
            << file;
        ASSERT_EQ(pixels.size(), 120u * 80u * 3u) << tool << " " << ext;
        if (reference.empty())
            reference = pixels;
        else
            EXPECT_TRUE(pixels == reference) << tool << " " << ext << " differs from ppm";
    }
    const int code = ToolRunWithErrors(tool, {dir + "/x.gif", "--size", "120", "80"}, &output);
    EXPECT_EQ(code, 1) << tool;
    EXPECT_NE(output.find("name a .png, .bmp, .ppm or .tga file"), std::string::npos)
        << tool << ": " << output;
    EXPECT_EQ(output.find("failed"), std::string::npos) << output;
}

} // namespace

// Every type from one tool; the other shares the writer.
TEST_F(ShotImageTool, TrnshotWritesTheTypeItsNameAsksFor)
{
    if (access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "no ImageMagick to read the pictures back";
    ShotImageCheckTypes("trnshot", {"ppm", "png", "bmp"}, m_dir);
}

TEST_F(ShotImageTool, PropshotWritesTheTypeItsNameAsksFor)
{
    if (access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "no ImageMagick to read the pictures back";
    ShotImageCheckTypes("propshot", {"png"}, m_dir);
}
