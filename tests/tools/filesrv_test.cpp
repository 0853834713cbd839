// The content tool, the test realm's file server tool and the fetch tool
// against each other on a free loopback port; the archive tool lists what
// arrived.
#include "tests/tools/tooltest.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace {

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class FileServerTool : public CServerToolTest
{
  protected:
    unsigned StartServer()
    {
        return CServerToolTest::StartServer(
            "filesrv", {"--content", Path("srv.dat"), "--address", "127.0.0.2"});
    }
};

} // namespace

TEST_F(FileServerTool, ContentIsTheSameEveryRun)
{
    ASSERT_EQ(ToolRun("content", {"--out", Path("a.dat"), "--files", "6"}), 0);
    ASSERT_EQ(ToolRun("content", {"--out", Path("b.dat"), "--files", "6"}), 0);
    std::string a, b;
    ASSERT_EQ(ToolRun("arctool", {"list", Path("a.dat")}, &a), 0);
    ASSERT_EQ(ToolRun("arctool", {"list", Path("b.dat")}, &b), 0);
    // Ids, streams and sizes agree (where the archive places them may not).
    auto withoutOffsets = [](const std::string& list) {
        std::istringstream in(list);
        std::string out, line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string word;
            for (int i = 0; i < 4 && words >> word; ++i)
                out += word + " ";
            out += "\n";
        }
        return out;
    };
    EXPECT_EQ(withoutOffsets(a), withoutOffsets(b));
    // The table's id follows its bytes (the composite data brings real files).
    EXPECT_TRUE(Has(a, "0x00001001 0x003")) << a;
    EXPECT_NE(ToolRun("content", {"--files", "6"}), 0);
}

TEST_F(FileServerTool, FetchDownloadsIdsWithTheirDependencies)
{
    ASSERT_EQ(ToolRun("content", {"--out", Path("srv.dat")}), 0);
    const unsigned port = StartServer();
    ASSERT_NE(port, 0u);
    std::string out;
    ASSERT_EQ(ToolRun("fetch",
                      {"--archive", Path("cli.dat"), "--port", std::to_string(port), "--hosts",
                       "File1.realm.test=127.0.0.2", "0x2005"},
                      &out),
              0)
        << out;
    // 0x2005 needs 0x2002, which needs 0x2000, which needs the composite
    // data file and the figure's 55 models and textures; the table (whose
    // id follows its bytes) comes first.
    EXPECT_TRUE(Has(out, "fetch: done, 60 files (0 present before)")) << out;
    std::string list;
    ASSERT_EQ(ToolRun("arctool", {"list", Path("cli.dat")}, &list), 0);
    EXPECT_TRUE(Has(list, "0x00001001 0x003")) << list;
    EXPECT_TRUE(Has(list, "0x00090000 ")) << list; // the figure's skeleton
    EXPECT_TRUE(Has(list, "0x00002000 0x00100002")) << list;
    EXPECT_TRUE(Has(list, "0x00002002 0x00100022")) << list;
    EXPECT_TRUE(Has(list, "0x00002005 0x00100052")) << list;
    EXPECT_TRUE(Has(list, "0x000033ea 0x00200022")) << list;
    EXPECT_FALSE(Has(list, "0x00002001 ")) << list;
    // Again: everything is present, nothing is sent.
    ASSERT_EQ(ToolRun("fetch",
                      {"--archive", Path("cli.dat"), "--port", std::to_string(port), "--hosts",
                       "File1.realm.test=127.0.0.2", "0x2005"},
                      &out),
              0);
    EXPECT_TRUE(Has(out, "fetch: done, 0 files")) << out;
}

TEST_F(FileServerTool, FetchRefusesBadArguments)
{
    EXPECT_EQ(ToolRun("fetch", {"--archive", Path("cli.dat"), "--port", "70000", "0x2000"}), 2);
    EXPECT_EQ(ToolRun("fetch", {"--archive", Path("cli.dat"), "--port", "6112", "zzz"}), 2);
    EXPECT_EQ(ToolRun("fetch", {"--archive", Path("cli.dat"), "--port", "6112", "--hosts",
                                "File1.realm.test=10.0.0.1", "0x2000"}),
              2);
    EXPECT_EQ(ToolRun("filesrv", {"--content", Path("none.dat"), "--address", "10.1.1.1"}), 2);
}
