// Runs the compressor tool on files made here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

typedef std::vector<char> Bytes;

class CmpTool : public testing::Test
{
  protected:
    void SetUp() override
    {
        char dir[] = "/tmp/cmptool-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override
    {
        for (const std::string& name : m_files)
            remove(Path(name).c_str());
        rmdir(m_dir.c_str());
    }

    std::string Path(const std::string& name) { return m_dir + "/" + name; }

    void Write(const std::string& name, const Bytes& data)
    {
        m_files.push_back(name);
        std::ofstream(Path(name), std::ios::binary)
            .write(data.data(), std::streamsize(data.size()));
    }

    Bytes Read(const std::string& name)
    {
        std::ifstream in(Path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs the tool with an argument list (no shell); returns its exit code.
    int Run(std::vector<std::string> args)
    {
        for (size_t i = 1; i < args.size(); ++i) {
            m_files.push_back(args[i]);
            args[i] = Path(args[i]);
        }
        args.insert(args.begin(), TL_BINARY_DIR "/tools/cmptool");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_dir;
    std::vector<std::string> m_files;
};

Bytes Text(size_t size, unsigned seed)
{
    static const char* const words[] = {"content ", "archive ", "file ", "stream ", "id\n"};
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < size)
        text += words[rng() % 5];
    return Bytes(text.begin(), text.begin() + long(size));
}

} // namespace

TEST_F(CmpTool, CompressesAndRestoresFiles)
{
    const Bytes text = Text(100000, 1);
    Bytes noiseData(20000);
    std::mt19937 rng(2);
    for (char& c : noiseData)
        c = char(rng());
    const Bytes& noise = noiseData;
    for (const Bytes* data : {&text, &noise}) {
        Write("in", *data);
        ASSERT_EQ(Run({"compress", "in", "in.cmp"}), 0);
        ASSERT_EQ(Run({"decompress", "in.cmp", "out"}), 0);
        EXPECT_TRUE(Read("out") == *data);
    }
    EXPECT_LT(Read("in.cmp").size(), noise.size() + 20);

    Write("empty", {});
    ASSERT_EQ(Run({"compress", "empty", "empty.cmp"}), 0);
    ASSERT_EQ(Run({"decompress", "empty.cmp", "empty.out"}), 0);
    EXPECT_TRUE(Read("empty.out").empty());
}

TEST_F(CmpTool, DeltaAgainstAnOldVersion)
{
    const Bytes old = Text(100000, 3);
    Bytes changed = old;
    for (size_t i = 0; i < changed.size(); i += 4099)
        changed[i] = '#';
    Write("old", old);
    Write("new", changed);
    ASSERT_EQ(Run({"compress", "new", "plain.cmp"}), 0);
    ASSERT_EQ(Run({"compress", "new", "delta.cmp", "old"}), 0);
    EXPECT_LT(Read("delta.cmp").size() * 10, Read("plain.cmp").size());
    ASSERT_EQ(Run({"decompress", "delta.cmp", "out", "old"}), 0);
    EXPECT_TRUE(Read("out") == changed);

    // Without the old version, or against another one, nothing is written.
    EXPECT_EQ(Run({"decompress", "delta.cmp", "bad1"}), 1);
    Write("other", Text(100000, 4));
    EXPECT_EQ(Run({"decompress", "delta.cmp", "bad2", "other"}), 1);
    EXPECT_TRUE(Read("bad1").empty() && Read("bad2").empty());
}

TEST_F(CmpTool, RefusesDamagedFilesAndBadArguments)
{
    Write("in", Text(50000, 5));
    ASSERT_EQ(Run({"compress", "in", "in.cmp"}), 0);
    Bytes damaged = Read("in.cmp");
    damaged[damaged.size() / 2] ^= 0x10;
    Write("damaged.cmp", damaged);
    EXPECT_EQ(Run({"decompress", "damaged.cmp", "out"}), 1);
    Bytes truncated = Read("in.cmp");
    truncated.resize(10);
    Write("short.cmp", truncated);
    EXPECT_EQ(Run({"decompress", "short.cmp", "out"}), 1);
    Bytes bigger = Read("in.cmp");
    bigger[8] = 1; // original size 1, below the stream's size
    bigger[9] = bigger[10] = bigger[11] = 0;
    Write("sizes.cmp", bigger);
    EXPECT_EQ(Run({"decompress", "sizes.cmp", "out"}), 1);
    EXPECT_EQ(Run({"decompress", "missing.cmp", "out"}), 1);
    EXPECT_EQ(Run({"shrink", "in", "out"}), 2);
}
