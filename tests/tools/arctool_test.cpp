// Runs the archive tool on archives it makes here.
#include "tests/tools/tooltest.h"

#include <string>
#include <vector>

namespace {

// Drives arctool through its commands and judges it by exit codes, listings and the bytes that
// come back. Run turns file names into paths in the test folder and hands the arguments to
// ToolRun. Within a test the calls build on one another, because the archive stays on disk between
// runs: later steps expect the links, removals and damage of earlier ones. Exit code 1 stands for
// an operation that failed, 2 for an unknown command.
class ArcTool : public CToolTest
{
  protected:
    // Runs the tool; names of files are made paths in the folder. Standard
    // output goes to `output` when given.
    int Run(std::vector<std::string> args, std::string* output = nullptr)
    {
        for (std::string& a : args) {
            // A dot marks a file name, so ids such as 0x10 and options pass through unchanged;
            // "out" has no dot and needs its own case. A new file name without a dot would not be
            // moved into the folder.
            if (a.find('.') != std::string::npos || a == "out")
                a = Path(a);
        }
        return ToolRun("arctool", args, output);
    }
};

} // namespace

TEST_F(ArcTool, PutGetListLinkRemoveCopy)
{
    std::string text;
    while (text.size() < 50000)
        text += "archive tool text ";
    // Computed from the index, so a failure repeats with the same bytes.
    std::string noise(20000, 0);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    Write("t.txt", text);
    Write("n.bin", noise);

    ASSERT_EQ(Run({"create", "a.dat"}), 0);
    ASSERT_EQ(Run({"put", "a.dat", "0x10", "t.txt"}), 0);
    ASSERT_EQ(Run({"put", "a.dat", "0x10", "n.bin", "--stream", "4", "--raw"}), 0);
    // Ids are read in decimal or hex: 17 is 0x11 in the listing, and 16 names the same file as
    // 0x10.
    ASSERT_EQ(Run({"link", "a.dat", "17", "0x10"}), 0);
    EXPECT_EQ(Run({"link", "a.dat", "18", "0x99"}), 1);
    ASSERT_EQ(Run({"get", "a.dat", "17", "out"}), 0);
    EXPECT_EQ(Read("out"), text);
    ASSERT_EQ(Run({"get", "a.dat", "16", "out", "--stream", "4"}), 0);
    EXPECT_EQ(Read("out"), noise);
    EXPECT_EQ(Run({"get", "a.dat", "16", "out", "--stream", "5"}), 1);

    std::string list;
    ASSERT_EQ(Run({"list", "a.dat"}, &list), 0);
    EXPECT_NE(list.find("0x00000010 0x00000011      0"), std::string::npos) << list;
    EXPECT_NE(list.find("0x00000010 0x00000011      4      20000"), std::string::npos) << list;
    EXPECT_EQ(Run({"verify", "a.dat"}), 0);

    // The copy comes before the removal, so b.dat still has stream 4 after a.dat loses id 16.
    ASSERT_EQ(Run({"copy", "a.dat", "b.dat"}), 0);
    ASSERT_EQ(Run({"remove", "a.dat", "16"}), 0);
    EXPECT_EQ(Run({"remove", "a.dat", "16"}), 1);
    // Removing id 16 takes away one name; the content stays reachable through the link 17.
    ASSERT_EQ(Run({"get", "a.dat", "17", "out"}), 0);
    EXPECT_EQ(Read("out"), text);
    ASSERT_EQ(Run({"get", "b.dat", "16", "out", "--stream", "4"}), 0);
    EXPECT_EQ(Read("out"), noise);

    EXPECT_EQ(Run({"put", "a.dat", "0", "t.txt"}), 1);
    EXPECT_EQ(Run({"frobnicate", "a.dat"}), 2);
}

TEST_F(ArcTool, VerifyAndRepairADamagedArchive)
{
    Write("t.txt", std::string(30000, 'q'));
    Write("n.bin", std::string(3000, 'n'));
    ASSERT_EQ(Run({"put", "bad.dat", "1", "t.txt", "--raw"}), 0);
    ASSERT_EQ(Run({"put", "bad.dat", "2", "n.bin", "--raw"}), 0);
    // Damage the first stream's bytes (it starts at the third block).
    std::string image = Read("bad.dat");
    ASSERT_GT(image.size(), 1024u + 100);
    // Blocks are 512 bytes, so the third starts at 1024; 100 bytes further is well inside the
    // 30000-byte stream, and one flipped bit must be enough for verify to notice.
    image[1024 + 100] ^= 0x20;
    Write("bad.dat", image);

    std::string report;
    EXPECT_EQ(Run({"verify", "bad.dat"}, &report), 1);
    EXPECT_NE(report.find("corrupt: file 0x00000001 stream 0"), std::string::npos);
    ASSERT_EQ(Run({"repair", "bad.dat"}, &report), 0);
    EXPECT_NE(report.find("removed: file 0x00000001"), std::string::npos);
    EXPECT_EQ(Run({"verify", "bad.dat"}), 0);
    EXPECT_EQ(Run({"get", "bad.dat", "1", "out"}), 1);
    ASSERT_EQ(Run({"get", "bad.dat", "2", "out"}), 0);
    EXPECT_EQ(Read("out"), std::string(3000, 'n'));
}
