// Runs the archive tool on archives it makes here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class ArcTool : public testing::Test
{
  protected:
    void SetUp() override
    {
        char dir[] = "/tmp/arctool-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override
    {
        for (const char* name :
             {"a.dat", "b.dat", "t.txt", "n.bin", "out", "list.txt", "bad.dat", "report.txt"})
            remove(Path(name).c_str());
        rmdir(m_dir.c_str());
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    void Write(const std::string& name, const std::string& data)
    {
        std::ofstream(Path(name), std::ios::binary)
            .write(data.data(), std::streamsize(data.size()));
    }
    std::string Read(const std::string& name)
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs the tool (no shell); names of files are made paths in the folder.
    // Standard output goes to `out`.
    int Run(std::vector<std::string> args, const std::string& out = "")
    {
        for (std::string& a : args) {
            if (a.find('.') != std::string::npos || a == "out")
                a = Path(a);
        }
        args.insert(args.begin(), TL_BINARY_DIR "/tools/arctool");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string outPath = out.empty() ? "/dev/null" : Path(out);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_dir;
};

} // namespace

TEST_F(ArcTool, PutGetListLinkRemoveCopy)
{
    std::string text;
    while (text.size() < 50000)
        text += "archive tool text ";
    std::string noise(20000, 0);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    Write("t.txt", text);
    Write("n.bin", noise);

    ASSERT_EQ(Run({"create", "a.dat"}), 0);
    ASSERT_EQ(Run({"put", "a.dat", "0x10", "t.txt"}), 0);
    ASSERT_EQ(Run({"put", "a.dat", "0x10", "n.bin", "--stream", "4", "--raw"}), 0);
    ASSERT_EQ(Run({"link", "a.dat", "17", "0x10"}), 0);
    EXPECT_EQ(Run({"link", "a.dat", "18", "0x99"}), 1);
    ASSERT_EQ(Run({"get", "a.dat", "17", "out"}), 0);
    EXPECT_EQ(Read("out"), text);
    ASSERT_EQ(Run({"get", "a.dat", "16", "out", "--stream", "4"}), 0);
    EXPECT_EQ(Read("out"), noise);
    EXPECT_EQ(Run({"get", "a.dat", "16", "out", "--stream", "5"}), 1);

    ASSERT_EQ(Run({"list", "a.dat"}, "list.txt"), 0);
    std::string list = Read("list.txt");
    EXPECT_NE(list.find("0x00000010 0x00000011      0"), std::string::npos) << list;
    EXPECT_NE(list.find("0x00000010 0x00000011      4      20000"), std::string::npos) << list;
    EXPECT_EQ(Run({"verify", "a.dat"}), 0);

    ASSERT_EQ(Run({"copy", "a.dat", "b.dat"}), 0);
    ASSERT_EQ(Run({"remove", "a.dat", "16"}), 0);
    EXPECT_EQ(Run({"remove", "a.dat", "16"}), 1);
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
    image[1024 + 100] ^= 0x20;
    Write("bad.dat", image);

    EXPECT_EQ(Run({"verify", "bad.dat"}, "report.txt"), 1);
    EXPECT_NE(Read("report.txt").find("corrupt: file 0x00000001 stream 0"), std::string::npos);
    ASSERT_EQ(Run({"repair", "bad.dat"}, "report.txt"), 0);
    EXPECT_NE(Read("report.txt").find("removed: file 0x00000001"), std::string::npos);
    EXPECT_EQ(Run({"verify", "bad.dat"}), 0);
    EXPECT_EQ(Run({"get", "bad.dat", "1", "out"}), 1);
    ASSERT_EQ(Run({"get", "bad.dat", "2", "out"}), 0);
    EXPECT_EQ(Read("out"), std::string(3000, 'n'));
}
