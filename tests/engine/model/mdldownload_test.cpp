// A stored model fetched by the real file client from the test realm's file
// server on loopback is rebuilt on arrival: its runtime and collision
// streams are in the archive as soon as the request completes.
#include "engine/model/mdlbloat.h"
#include "tests/support/realm/realmclienttest.h"
#include "tools/modeltool/modelinfo.h"
#include "tools/modeltool/modelwriter.h"

namespace {

const uint32_t MODEL_BASE_ID = 0x4100;
const uint32_t MODEL_FILE_ID = 0x410002;

} // namespace

class MdlDownload : public CRealmClientTest
{
};

TEST_F(MdlDownload, AFetchedModelIsRebuiltOnArrival)
{
    const MwBytes model = MwBuildFile(MwMakeCharacter(1, 6, 3));
    AddItem(MODEL_BASE_ID, MODEL_FILE_ID, model);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Fetch({MODEL_BASE_ID}, 60));

    EXPECT_EQ(Read(MODEL_BASE_ID, MDL_STREAM_STORED), model);
    const auto runtime = MiReadChunks(Read(MODEL_BASE_ID, MDL_STREAM_RUNTIME));
    const std::vector<uint8_t>* geometry = MiFindChunk(runtime, MDL_CHUNK_GEOMETRY);
    ASSERT_TRUE(geometry);
    const MiGeometry g = MiReadGeometry(geometry->data(), geometry->size());
    EXPECT_TRUE(g.m_ok);
    EXPECT_EQ(g.m_geosets.size(), 1u);
    EXPECT_TRUE(MiFindChunk(MiReadChunks(Read(MODEL_BASE_ID, MDL_STREAM_COLLISION)),
                            MDL_CHUNK_CLASS_FLAGS));
}
