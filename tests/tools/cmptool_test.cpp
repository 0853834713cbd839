// Runs the compressor tool on files made here.
#include "tests/tools/tooltest.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Checks cmptool by round trips: generated data is written to the test folder, compressed,
// restored and compared byte for byte. The delta test passes an old version as a third file, which
// both directions need. The last test alters a good compressed file in several ways and expects
// exit code 1, while an unknown command gives 2.
typedef std::string Bytes;

class CmpTool : public CToolTest
{
  protected:
    // Runs the tool; the arguments after the command are made paths in the
    // folder.
    int Run(std::vector<std::string> args)
    {
        // Index 0 is the command and stays as it is; an option added here would be turned into a
        // path too.
        for (size_t i = 1; i < args.size(); ++i)
            args[i] = Path(args[i]);
        return ToolRun("cmptool", args);
    }
};

Bytes Text(size_t size, unsigned seed)
{
    static const char* const words[] = {"content ", "archive ", "file ", "stream ", "id\n"};
    std::mt19937 rng(seed);
    std::string text;
    // The standard fixes the mt19937 sequence, so a seed gives the same text everywhere. The
    // modulus must match the number of words; the last word may be cut to reach the exact size.
    while (text.size() < size)
        text += words[rng() % 5];
    return Bytes(text.begin(), text.begin() + long(size));
}

} // namespace

TEST_F(CmpTool, CompressesAndRestoresFiles)
{
    const Bytes text = Text(100000, 1);
    Bytes noiseData(20000, 0);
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
    // in.cmp is overwritten on each pass, so this measures the noise, which must come last in the
    // loop: 20000 random bytes may grow by less than 20.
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
    // Changes 25 bytes, at 0, 4099 and so on to 98376. No word contains '#', so each one really
    // differs from the old version.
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
    // Ten bytes end inside the original size field, which takes bytes 8 to 11.
    truncated.resize(10);
    Write("short.cmp", truncated);
    EXPECT_EQ(Run({"decompress", "short.cmp", "out"}), 1);
    Bytes bigger = Read("in.cmp");
    // The size is stored low byte first: 50000 is 50 C3 00 00 in hex and becomes 01 00 00 00.
    bigger[8] = 1; // original size 1, below the stream's size
    bigger[9] = bigger[10] = bigger[11] = 0;
    Write("sizes.cmp", bigger);
    EXPECT_EQ(Run({"decompress", "sizes.cmp", "out"}), 1);
    EXPECT_EQ(Run({"decompress", "missing.cmp", "out"}), 1);
    EXPECT_EQ(Run({"shrink", "in", "out"}), 2);
}
