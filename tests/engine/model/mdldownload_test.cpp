// A stored model fetched by the real file client from the test realm's file
// server on loopback is rebuilt on arrival: its runtime and collision
// streams are in the archive as soon as the request completes.
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "engine/event/evtint.h"
#include "engine/model/mdlbloat.h"
#include "net/filecli/fcapi.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/modeltool/modelinfo.h"
#include "tools/modeltool/modelwriter.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

const uint32_t MODEL_BASE_ID = 0x4100;
const uint32_t MODEL_FILE_ID = 0x410002;

unsigned MdNoResolve(const char*, uint32_t*, unsigned)
{
    return 0;
}

void MdOnStart(const EventHdr*, const void*) {}

} // namespace

TEST(MdlDownload, AFetchedModelIsRebuiltOnArrival)
{
    ExeApi api = ExeApiGet();
    api.hostResolve = MdNoResolve;
    CExeApiOverride apiOverride(api);
    CTestDir dir;

    RealmContent content = RealmContentBuild(RealmContentOptions());
    const MwBytes model = MwBuildFile(MwMakeCharacter(1, 6, 3));
    content.files[MODEL_FILE_ID] = std::string(model.begin(), model.end());
    RealmContentItem item;
    item.baseId = MODEL_BASE_ID;
    item.fileId = MODEL_FILE_ID;
    item.previousFileId = MODEL_FILE_ID - 1;
    content.items.push_back(item);
    const std::vector<RealmContentItem> tableItems(content.items.begin() + 1, content.items.end());
    content.files[content.dependsFileId] = RealmContentDependsTable(tableItems);

    std::unique_ptr<CRealmFileServer> server;
    for (unsigned attempt = 0; attempt < 20 && !server; ++attempt) {
        RealmFileOptions options;
        options.content = content.files;
        options.programFileId = content.programFileId;
        options.dependsFileId = content.dependsFileId;
        server = std::make_unique<CRealmFileServer>(options);
        if (!server->Start())
            server.reset();
    }
    ASSERT_TRUE(server);

    unsigned error = 0;
    HArchive archive = FileOpenArchive(dir.Path(u"client.dat").c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive) << error;
    FileSetDefaultArchive(archive);
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, MdOnStart, 0, nullptr, nullptr, nullptr);
    PropContextSet(context->m_property);
    EventContextStep(context, ExeTimeGetMs());
    ASSERT_TRUE(DnsSetDomain(0, "realm.test"));
    ASSERT_TRUE(ExeLookupSetHostOverride("File1.realm.test=127.0.0.2"));
    FileCliSetPort(server->Port());
    FileCliStartup(ArchiveMgrFromFileObj(FileGetArchive(archive)), 0);

    const uint32_t bases[] = {MODEL_BASE_ID};
    const uint32_t sequence = FileCliRequest(bases, 1, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FileCliGetState(sequence) != FILECLI_STATE_COMPLETE &&
           std::chrono::steady_clock::now() < deadline) {
        EventContextStep(context, ExeTimeGetMs());
        FileCliPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(FileCliGetState(sequence), FILECLI_STATE_COMPLETE);

    auto read = [&](unsigned stream) {
        HFile file = FileOpenStream(archive, MODEL_BASE_ID, stream, FILE_OPEN_READ, &error);
        std::vector<uint8_t> out;
        if (!file)
            return out;
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        out.assign(data, data + bytes);
        FileRelease(file, data);
        HandleClose(file);
        return out;
    };
    EXPECT_EQ(read(MDL_STREAM_STORED), model);
    const auto runtime = MiReadChunks(read(MDL_STREAM_RUNTIME));
    const std::vector<uint8_t>* geometry = MiFindChunk(runtime, MDL_CHUNK_GEOMETRY);
    ASSERT_TRUE(geometry);
    const MiGeometry g = MiReadGeometry(geometry->data(), geometry->size());
    EXPECT_TRUE(g.m_ok);
    EXPECT_EQ(g.m_geosets.size(), 1u);
    EXPECT_TRUE(MiFindChunk(MiReadChunks(read(MDL_STREAM_COLLISION)), MDL_CHUNK_CLASS_FLAGS));

    FileCliShutdown();
    server.reset();
    ExeLookupSetHostOverride("");
    EventContextPostQuit();
    while (EventContextStep(context, ExeTimeGetMs())) {
    }
    PropContextSet(nullptr);
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
}
