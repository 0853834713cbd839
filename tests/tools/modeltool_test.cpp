// The model tool: sample stored models written, rebuilt into a folder and
// listed with their detail levels, sequences, sound events, cloth edges and
// collision chunks.
#include "tests/tools/tooltest.h"

#include <string>

namespace {

// The tests build their own sample models with the write command, so they need no stored content.
// Those that load, play or combine first put the samples into an archive with arctool, and the ids
// used there must match the ones given to modeltool later.
class ModelToolTest : public CToolTest
{
};

bool ModelToolHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(ModelToolTest, WritesRebuildsAndLists)
{
    ASSERT_EQ(ToolRun("modeltool", {"write", "character", Path("hero.mdl")}), 0);
    std::string output;
    // The rebuild names its results after the input file, so hero.mdl gives hero.runtime and
    // hero.collision in the folder. Both are read back below.
    ASSERT_EQ(ToolRun("modeltool", {"rebuild", Path("hero.mdl"), "-o", Path("out")}, &output), 0);
    EXPECT_TRUE(ModelToolHas(output, "geometry: 3 geosets")) << output;
    EXPECT_TRUE(ModelToolHas(output, "geoset 0: N0 1536 N1 ")) << output;
    EXPECT_TRUE(ModelToolHas(output, "skeleton: 4 geo-anims, 3 sequences, 3 sound events"))
        << output;
    EXPECT_TRUE(ModelToolHas(output, "sequence 0x200 from source 0")) << output;
    EXPECT_TRUE(ModelToolHas(output, "sound event: sequence 0x10000 at 0")) << output;
    EXPECT_TRUE(ModelToolHas(output, "collision chunk 4012: 12 bytes")) << output;
    EXPECT_FALSE(Read("out/hero.runtime").empty());
    EXPECT_FALSE(Read("out/hero.collision").empty());

    // The runtime file lists the same.
    std::string info;
    ASSERT_EQ(ToolRun("modeltool", {"info", Path("out/hero.runtime")}, &info), 0);
    EXPECT_TRUE(ModelToolHas(info, "skeleton: 4 geo-anims, 3 sequences")) << info;

    ASSERT_EQ(ToolRun("modeltool", {"write", "cloth", Path("cloth.mdl")}), 0);
    // The info command takes a stored model directly as well as a rebuilt runtime file.
    ASSERT_EQ(ToolRun("modeltool", {"info", Path("cloth.mdl")}, &info), 0);
    EXPECT_TRUE(ModelToolHas(info, "cloth 0: 25 vertices, 5 locked")) << info;
}

TEST_F(ModelToolTest, ABrokenFileIsReported)
{
    ASSERT_EQ(ToolRun("modeltool", {"write", "grid", Path("grid.mdl")}), 0);
    // The uncut file has to be accepted first, so that the failure further down can only come from
    // the cut.
    ASSERT_EQ(ToolRun("modeltool", {"info", Path("grid.mdl")}), 0);
    std::string bytes = Read("grid.mdl");
    bytes.resize(bytes.size() - 7);
    // Keep the chunk size honest so the chunk file opens, but the geometry ends early.
    const uint32_t size = uint32_t(bytes.size() - 13);
    // The size field takes the four bytes at offset 9, so the chunk's content starts at 13 and its
    // size is the file's length less 13. A file of 100 bytes would be cut to 93 and get the size
    // 80. The value is written in the byte order of the machine that runs the test.
    bytes.replace(9, 4, reinterpret_cast<const char*>(&size), 4);
    Write("cut.mdl", bytes);
    std::string output;
    EXPECT_EQ(ToolRun("modeltool", {"info", Path("cut.mdl")}, &output), 1);
    EXPECT_TRUE(ModelToolHas(output, "geometry: none")) << output;
    // A missing file gives the same exit code 1 as a damaged one, while an unknown command gives
    // 2.
    EXPECT_EQ(ToolRun("modeltool", {"info", Path("missing.mdl")}), 1);
    EXPECT_EQ(ToolRun("modeltool", {"bogus"}), 2);
}

TEST_F(ModelToolTest, LoadsAModelOfAnArchiveAsTheClientDoes)
{
    ASSERT_EQ(ToolRun("modeltool", {"write", "character", Path("hero.mdl")}), 0);
    ASSERT_EQ(ToolRun("arctool", {"create", Path("content.dat")}), 0);
    // The archive must exist before the put. The id chosen here is the only link between the
    // stored file and the load below.
    ASSERT_EQ(ToolRun("arctool", {"put", Path("content.dat"), "0x52001", Path("hero.mdl")}), 0);
    std::string output;
    ASSERT_EQ(ToolRun("modeltool", {"load", "--archive", Path("content.dat"), "--id", "0x52001"},
                      &output),
              0);
    EXPECT_TRUE(ModelToolHas(output, "model 0x052001: loaded")) << output;
    EXPECT_TRUE(ModelToolHas(output, "geosets 3")) << output;
    EXPECT_TRUE(ModelToolHas(output, "sequence 0x00000200")) << output;
    EXPECT_TRUE(ModelToolHas(output, "sound step.wav")) << output;
    // The tag carries the file's id in its low digits: 0x052001 becomes 0xf0052001.
    EXPECT_TRUE(ModelToolHas(output, "render model: 3 submodels, tag 0xf0052001")) << output;
    // Submodels count from 0, so this is the last of the three.
    EXPECT_TRUE(ModelToolHas(output, "submodel 2: no material")) << output;
    EXPECT_TRUE(ModelToolHas(output, "ambient sounds 1")) << output;
    // A file the archive does not hold gives an instance that is not loaded.
    EXPECT_EQ(ToolRun("modeltool", {"load", "--archive", Path("content.dat"), "--id", "0x52002"},
                      &output),
              1);
    EXPECT_TRUE(ModelToolHas(output, "not loaded")) << output;
}

TEST_F(ModelToolTest, PlaysASequenceFrameByFrame)
{
    ASSERT_EQ(ToolRun("modeltool", {"write", "arm", Path("arm.mdl")}), 0);
    ASSERT_EQ(ToolRun("arctool", {"create", Path("content.dat")}), 0);
    ASSERT_EQ(ToolRun("arctool", {"put", Path("content.dat"), "0x52001", Path("arm.mdl")}), 0);
    std::string output;
    // One second at 10 frames a second gives frames 0 to 9, each moving the time on by 10000.
    ASSERT_EQ(ToolRun("modeltool",
                      {"play", "--archive", Path("content.dat"), "--id", "0x52001", "--seq", "0x20",
                       "--seconds", "1", "--fps", "10"},
                      &output),
              0);
    // Ten frames at the nearest detail level (flag 1); the first cross-fades
    // from the sequence the model started with, the seam blends the loop's
    // two ends near its end.
    EXPECT_TRUE(ModelToolHas(output, "frame 0: sequence 0x20 time 110000 lod 1 events 0 blend "
                                     "0.500"))
        << output;
    // The cross-fade is over by the second frame, so the blend is back at zero.
    EXPECT_TRUE(ModelToolHas(output, "frame 1: sequence 0x20 time 120000 lod 1 events 0 blend "
                                     "0.000"))
        << output;
    // Frame 0 stands at 110000, one step already taken, so nine more steps would lead to 200000.
    // The loop wraps there and the time shows 100000 again.
    EXPECT_TRUE(ModelToolHas(output, "frame 9: sequence 0x20 time 100000")) << output;
    EXPECT_FALSE(ModelToolHas(output, "frame 10:")) << output;
    // 0x10 fires its sound at 0.1 s and its model events at 0.5 and 0.8 s.
    ASSERT_EQ(ToolRun("modeltool",
                      {"play", "--archive", Path("content.dat"), "--id", "0x52001", "--seq", "0x10",
                       "--seconds", "1", "--fps", "10"},
                      &output),
              0);
    EXPECT_TRUE(ModelToolHas(output, "frame 0: sequence 0x10 time 10000 lod 1 events 0")) << output;
    // An event that falls exactly on the end of a frame's step counts for the next frame. The
    // sound at 0.1 s is at time 10000, where frame 0 ends without an event, and frame 1, which
    // runs from 10000 to 20000, reports it.
    EXPECT_TRUE(ModelToolHas(output, "frame 1: sequence 0x10 time 20000 lod 1 events 1")) << output;
    // A rate of zero gives no frame length, so it is refused as a bad argument.
    EXPECT_EQ(ToolRun("modeltool", {"play", "--archive", Path("content.dat"), "--id", "0x52001",
                                    "--seq", "0x10", "--fps", "0"}),
              2);
}

TEST_F(ModelToolTest, CombinesPiecesOnACompositeSkeleton)
{
    ASSERT_EQ(ToolRun("modeltool", {"write", "composite", Path("body.mdl")}), 0);
    ASSERT_EQ(ToolRun("modeltool", {"write", "piece", Path("piece.mdl")}), 0);
    ASSERT_EQ(ToolRun("arctool", {"create", Path("content.dat")}), 0);
    ASSERT_EQ(ToolRun("arctool", {"put", Path("content.dat"), "0x52001", Path("body.mdl")}), 0);
    ASSERT_EQ(ToolRun("arctool", {"put", Path("content.dat"), "0x52002", Path("piece.mdl")}), 0);
    // The same piece file is stored under a second id, so the two pieces are identical and all
    // seam vertices of one find their partner in the other.
    ASSERT_EQ(ToolRun("arctool", {"put", Path("content.dat"), "0x52003", Path("piece.mdl")}), 0);
    std::string output;
    ASSERT_EQ(ToolRun("modeltool",
                      {"combine", "--archive", Path("content.dat"), "--skeleton", "0x52001",
                       "--pieces", "0x52002,0x52003"},
                      &output),
              0)
        << output;
    EXPECT_TRUE(ModelToolHas(output, "composite 0x052001: combined")) << output;
    EXPECT_TRUE(ModelToolHas(output, "piece 0x052003: kept")) << output;
    // One combo: the second piece's three seam vertices weld to the first's.
    EXPECT_TRUE(ModelToolHas(output, "combo 0: layered, track 0")) << output;
    // Two equal pieces of 9 vertices make 18, and the three welded ones are counted once, which
    // leaves 15.
    EXPECT_TRUE(ModelToolHas(output, "vertices 15")) << output;
    EXPECT_TRUE(ModelToolHas(output, "  group 0: 0")) << output;
    // Both pieces must end up in one combo, so a second one may not be listed.
    EXPECT_FALSE(ModelToolHas(output, "combo 1:")) << output;
    EXPECT_TRUE(ModelToolHas(output, "seam vertices 3, welded 3")) << output;
    EXPECT_TRUE(ModelToolHas(output, "bone 0: kept as 0 without a matrix")) << output;
    // Matrices are numbered apart from bones: bone 1 is the first that gets one, so it has matrix
    // 0 although it stays bone 1.
    EXPECT_TRUE(ModelToolHas(output, "bone 1: kept as 1 with matrix 0")) << output;
    // This bone has no matrix but is still kept, and the action point checked below sits on it;
    // bone 3 is dropped.
    EXPECT_TRUE(ModelToolHas(output, "bone 2: kept as 2 without a matrix")) << output;
    EXPECT_TRUE(ModelToolHas(output, "bone 3: dropped")) << output;
    EXPECT_TRUE(ModelToolHas(output, "action point 0x00001234 on bone 2")) << output;
    // One entry that is not a number makes the whole list a bad argument, even though the first id
    // is valid.
    EXPECT_EQ(ToolRun("modeltool", {"combine", "--archive", Path("content.dat"), "--skeleton",
                                    "0x52001", "--pieces", "0x52002,x"}),
              2);
}

// A key the model has no sequence for is refused with the keys it has,
// never played as another; a file that is no model prints nothing after
// "not loaded".
TEST_F(ModelToolTest, RefusesAMissingSequenceAndAFileThatIsNoModel)
{
    ASSERT_EQ(ToolRun("modeltool", {"write", "arm", Path("arm.mdl")}), 0);
    ASSERT_EQ(ToolRun("arctool", {"create", Path("content.dat")}), 0);
    ASSERT_EQ(ToolRun("arctool", {"put", Path("content.dat"), "0x52001", Path("arm.mdl")}), 0);
    Write("text.txt", "not a model at all");
    // The archive takes any bytes, so the put succeeds and the text is turned down only when it is
    // loaded as a model.
    ASSERT_EQ(ToolRun("arctool", {"put", Path("content.dat"), "0x52003", Path("text.txt")}), 0);
    std::string output;
    EXPECT_EQ(ToolRunWithErrors("modeltool",
                                {"play", "--archive", Path("content.dat"), "--id", "0x52001",
                                 "--seq", "0x99", "--seconds", "1", "--fps", "10"},
                                &output),
              1);
    EXPECT_FALSE(ModelToolHas(output, "frame 0:")) << output;
    // The expected text stops after the second key without a closing bracket, so the model may
    // have more sequences.
    EXPECT_TRUE(ModelToolHas(output, "model 0x052001 has no sequence 0x99 (it has: 0x10 0x20"))
        << output;

    // The first id holds the text file and the second was never stored; both must end in the same
    // way.
    for (const char* id : {"0x52003", "0x52004"}) {
        EXPECT_EQ(
            ToolRun("modeltool", {"load", "--archive", Path("content.dat"), "--id", id}, &output),
            1);
        EXPECT_TRUE(ModelToolHas(output, "not loaded")) << output;
        // The first line break must be the last character, which allows exactly one line. For
        // empty output both sides would be the same largest value, so the check above is what
        // catches that case.
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line only: " << output;
    }
}
