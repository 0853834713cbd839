// A missing string file comes through the registered download function: the
// function asks the real file client, which fetches the file from the test
// realm's file server on loopback into the default archive, where the string
// cache finds it on a later poll.
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "engine/event/evtint.h"
#include "engine/text/text.h"
#include "net/filecli/fcapi.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"
#include "tools/strfile/strfilelib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint32_t STRING_BASE_ID = 0x3000;
const uint32_t STRING_FILE_ID = 0x300002;

std::vector<uint32_t> s_requested;
std::vector<std::u16string> s_texts;

unsigned NoResolve(const char*, uint32_t*, unsigned)
{
    return 0;
}

void OnStart(const EventHdr*, const void*) {}

// The game's download function: the file's name is its base id.
void DownloadThroughFileClient(uint32_t baseId)
{
    s_requested.push_back(baseId);
    FileCliRequest(&baseId, 1, 0);
}

void OnText(void*, const char16_t* text)
{
    s_texts.emplace_back(text);
}

} // namespace

TEST(TextDownload, MissingStringFileArrivesThroughTheFileClient)
{
    s_requested.clear();
    s_texts.clear();
    ExeApi api = ExeApiGet();
    api.hostResolve = NoResolve;
    CExeApiOverride apiOverride(api);
    CTestDir dir;

    // The realm's content with one string file of 1,024 records added.
    RealmContent content = RealmContentBuild(RealmContentOptions());
    std::vector<StrFileRecord> records(STRFILE_STRINGS_PER_FILE);
    records[9] = StrFileRecordPlain(u"Downloaded %num1% string[s]");
    const std::vector<uint8_t> file = StrFileBuild(records);
    content.files[STRING_FILE_ID] = std::string(file.begin(), file.end());
    RealmContentItem item;
    item.baseId = STRING_BASE_ID;
    item.fileId = STRING_FILE_ID;
    item.previousFileId = STRING_FILE_ID - 1;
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
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
    PropContextSet(context->m_property);
    EventContextStep(context, ExeTimeGetMs());
    ASSERT_TRUE(DnsSetDomain(0, "realm.test"));
    ASSERT_TRUE(ExeLookupSetHostOverride("File1.realm.test=127.0.0.2"));
    FileCliSetPort(server->Port());
    FileCliStartup(ArchiveMgrFromFileObj(FileGetArchive(archive)), 0);

    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(STRING_BASE_ID, name);
    const char16_t* names[] = {name};
    TextSetDownloadFunc(DownloadThroughFileClient, STRFILE_STRINGS_PER_FILE);
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, 1, names);
    TextDecode(TextEncode(9, TEXT_PARAM_NUMBER_1, 2u, TEXT_PARAM_END), OnText, nullptr);
    TextBufferRecycle();
    EXPECT_TRUE(s_texts.empty());
    EXPECT_EQ(s_requested, std::vector<uint32_t>{STRING_BASE_ID});

    // The client's updates: events, the file client, the text cache.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    uint32_t last = ExeTimeGetMs();
    while (s_texts.empty() && std::chrono::steady_clock::now() < deadline) {
        const uint32_t now = ExeTimeGetMs();
        EventContextStep(context, now);
        FileCliPump();
        TextCacheUpdate(now - last);
        TextBufferRecycle();
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(s_texts, std::vector<std::u16string>{u"Downloaded 2 strings"});
    EXPECT_EQ(s_requested.size(), 1u);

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
