// Fixture of the tests that fetch content with the real file client from the
// test realm's file server on loopback: the realm's content with the test's
// own items, the server on a free port, the client's archive in a temporary
// folder and an interactive event context that the file client runs on.
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "game/download/dnbloat.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "engine/event/evtint.h"
#include "net/filecli/fcapi.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CRealmClientTest : public ::testing::Test
{
  protected:
    CRealmClientTest() : m_content(RealmContentBuild(RealmContentOptions())) {}

    // Adds a file to the content as the current version of `base`, needing
    // the files of `needs`; its version is `fileId`, the one before
    // `fileId - 1`.
    template <class Bytes>
    void AddItem(uint32_t base, uint32_t fileId, const Bytes& bytes,
                 std::vector<uint32_t> needs = {})
    {
        m_content.files[fileId] = std::string(bytes.begin(), bytes.end());
        m_content.items.push_back({base, fileId, fileId - 1, std::move(needs)});
    }

    // Starts the server with the content and the file client against it.
    void Start()
    {
        const std::vector<RealmContentItem> tableItems(m_content.items.begin() + 1,
                                                       m_content.items.end());
        m_content.files[m_content.dependsFileId] = RealmContentDependsTable(tableItems);
        ExeApi api = ExeApiGet();
        api.hostResolve = [](const char*, uint32_t*, unsigned) -> unsigned { return 0; };
        m_apiOverride = std::make_unique<CExeApiOverride>(api);
        for (unsigned attempt = 0; attempt < 20 && !m_server; ++attempt) {
            RealmFileOptions options;
            options.content = m_content.files;
            options.programFileId = m_content.programFileId;
            options.dependsFileId = m_content.dependsFileId;
            m_server = std::make_unique<CRealmFileServer>(options);
            if (!m_server->Start())
                m_server.reset();
        }
        ASSERT_TRUE(m_server);

        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"client.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        m_context = EventContextInit(
            EVENT_CONTEXT_INTERACTIVE, [](const EventHdr*, const void*) {}, 0, nullptr, nullptr,
            nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        ASSERT_TRUE(DnsSetDomain(0, "realm.test"));
        ASSERT_TRUE(ExeLookupSetHostOverride("File1.realm.test=127.0.0.2"));
        FileCliSetPort(m_server->Port());
        DownloadInstallExpander();
        FileCliStartup(ArchiveMgrFromFileObj(FileGetArchive(m_archive)), 0);
        m_started = true;
    }

    // One step of the client: its events and the file client's work.
    void Step()
    {
        EventContextStep(m_context, ExeTimeGetMs());
        FileCliPump();
    }

    // Requests the bases and steps the client until the request is complete
    // or `seconds` have passed; true when it completed.
    bool Fetch(const std::vector<uint32_t>& bases, unsigned seconds)
    {
        const uint32_t sequence = FileCliRequest(bases.data(), unsigned(bases.size()), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (FileCliGetState(sequence) != FILECLI_STATE_COMPLETE &&
               std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return FileCliGetState(sequence) == FILECLI_STATE_COMPLETE;
    }

    // A stream of a base in the client's archive; empty when it is missing.
    std::vector<uint8_t> Read(uint32_t base, unsigned stream)
    {
        unsigned error = 0;
        HFile file = FileOpenStream(m_archive, base, stream, FILE_OPEN_READ, &error);
        std::vector<uint8_t> out;
        if (!file)
            return out;
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        out.assign(data, data + bytes);
        FileRelease(file, data);
        HandleClose(file);
        return out;
    }

    void TearDown() override
    {
        if (m_started)
            FileCliShutdown();
        m_server.reset();
        ExeLookupSetHostOverride("");
        if (m_context) {
            EventContextPostQuit();
            while (EventContextStep(m_context, ExeTimeGetMs())) {
            }
            PropContextSet(nullptr);
        }
        if (m_archive) {
            FileSetDefaultArchive(nullptr);
            HandleClose(m_archive);
        }
        m_apiOverride.reset();
    }

    RealmContent m_content;
    EventContext* m_context = nullptr;
    HArchive m_archive = nullptr;

  private:
    CTestDir m_dir;
    std::unique_ptr<CExeApiOverride> m_apiOverride;
    std::unique_ptr<CRealmFileServer> m_server;
    bool m_started = false;
};
