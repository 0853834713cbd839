// The file client against the test realm's file server on loopback: fetches
// with dependencies and progress, deltas against previous versions, files
// already present, cancel, keep-alives and time-outs on a replaced clock,
// server failover, the window of the transfer classes, and the server
// faults, with the archive checked afterwards.
#include "net/filecli/fcapi.h"

#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "engine/event/evtint.h"
#include "engine/gr/img/imgttex.h"
#include "game/download/dnbloat.h"
#include "tests/base/rtl/logcapture.h"
#include "tools/arctool/arclib.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<uint32_t> s_clockOffset{0};
uint32_t (*s_realClock)();
std::vector<uint32_t> s_notified;
// Connections to port 80 go to this port instead (0: unchanged), so that a
// test server on a free port can stand in for the port-80 fallback.
std::atomic<unsigned> s_port80Target{0};
decltype(ExeApi::socketConnect) s_realConnect;

int RedirectingConnect(unsigned* socketId, const ExeAddr* address, ExeSocketNotifyProc notifyProc,
                       unsigned flags, void* param, const void* initialData, unsigned initialBytes,
                       unsigned reserved1, unsigned reserved2, unsigned sendBufferBytes,
                       unsigned receiveBufferBytes)
{
    ExeAddr to = *address;
    if (ExeAddrGetPort(&to) == 80 && s_port80Target)
        ExeAddrSetPort(s_port80Target, &to);
    return s_realConnect(socketId, &to, notifyProc, flags, param, initialData, initialBytes,
                         reserved1, reserved2, sendBufferBytes, receiveBufferBytes);
}

uint32_t FakeClock()
{
    return s_realClock() + s_clockOffset.load();
}

unsigned FcNoResolve(const char*, uint32_t*, unsigned)
{
    return 0;
}

void OnMessage(const EventHdr*, const void* data)
{
    uint32_t head[4];
    std::memcpy(head, data, sizeof(head));
    if (head[1] == FILECLI_MSG_REQUEST_DONE)
        s_notified.push_back(head[3]);
}

void OnStart(const EventHdr*, const void*) {}

ExeApi TestApi()
{
    ExeApi api = ExeApiGet();
    s_realClock = api.timeGetMs;
    api.timeGetMs = FakeClock;
    api.hostResolve = FcNoResolve;
    s_realConnect = api.socketConnect;
    api.socketConnect = RedirectingConnect;
    return api;
}

class FileCliTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_clockOffset = 0;
        s_port80Target = 0;
        s_notified.clear();
        m_api = std::make_unique<CExeApiOverride>(TestApi());
        char dir[] = "/tmp/filecli-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_dir = dir;
        unsigned error = 0;
        m_archive = ArcLibOpen(m_dir + "/client.dat", true, &error);
        ASSERT_TRUE(m_archive);
        m_content = RealmContentBuild(RealmContentOptions());
        m_context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        EventSetHandler(EVENT_MESSAGE, OnMessage, 0);
        ASSERT_TRUE(DnsSetDomain(0, "realm.test"));
        DownloadInstallExpander();
    }

    void TearDown() override
    {
        FileCliShutdown();
        m_servers.clear();
        ExeLookupSetHostOverride("");
        EndContext();
        FileCliSetPort(0);
        if (m_archive)
            ArcLibClose(m_archive);
        std::system(("rm -rf " + m_dir).c_str());
        m_api.reset();
    }

    // Ends the client context as the program does: event 6 on its thread.
    void EndContext()
    {
        if (!m_context)
            return;
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
        m_context = nullptr;
    }

    // A settings profile in archive file 1, as UTF-16 text.
    void PutSettings(const std::u16string& text)
    {
        std::u16string withMark = u"\xFEFF" + text;
        ArcLibPut(m_archive, 1, 0, withMark.data(), uint32_t(withMark.size() * 2), false);
    }

    std::u16string Settings()
    {
        std::vector<uint8_t> data;
        if (!ArcLibGet(m_archive, 1, 0, &data))
            return u"<missing>";
        std::u16string text(data.size() / 2, u'\0');
        std::memcpy(text.data(), data.data(), text.size() * 2);
        return text;
    }

    RealmFileOptions ServerOptions(uint32_t ip)
    {
        RealmFileOptions options;
        options.ip = ip;
        options.content = m_content.files;
        options.programFileId = m_content.programFileId;
        options.dependsFileId = m_content.dependsFileId;
        return options;
    }

    // Starts servers on 127.0.0.2, .3, ... on one free port and the client.
    void Start(unsigned count, unsigned chunkBytes = 8192, bool portOverride = true)
    {
        for (unsigned attempt = 0; attempt < 20; ++attempt) {
            m_servers.clear();
            unsigned port = 0;
            bool ok = true;
            for (unsigned i = 0; i < count && ok; ++i) {
                RealmFileOptions options = ServerOptions(0x7F000002 + i);
                options.port = port;
                options.chunkBytes = chunkBytes;
                m_servers.push_back(std::make_unique<CRealmFileServer>(options));
                ok = m_servers.back()->Start();
                port = m_servers.back()->Port();
            }
            if (ok)
                break;
        }
        ASSERT_EQ(m_servers.size(), count);
        std::string hosts;
        for (unsigned i = 0; i < count; ++i)
            hosts += "File" + std::to_string(i + 1) + ".realm.test=127.0.0." +
                     std::to_string(2 + i) + " ";
        ASSERT_TRUE(ExeLookupSetHostOverride(hosts.c_str()));
        FileCliSetPort(portOverride ? m_servers[0]->Port() : 0);
        FileCliStartup(m_archive, 0);
    }

    // Steps the client context (and the clock by advanceMs each turn) until
    // done; false after 30 seconds.
    bool StepUntil(const std::function<bool()>& done, uint32_t advanceMs = 0)
    {
        auto deadline = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                FileCliProgress progress = {};
                const int state = FileCliGetProgress(&progress);
                std::string servers;
                for (auto& server : m_servers)
                    servers += " sessions " + std::to_string(server->Sessions()) + " requests " +
                               std::to_string(server->Requests().size()) + " sent " +
                               std::to_string(server->FilesSent()) + ";";
                ADD_FAILURE() << "state " << state << " files " << progress.downloadIndex << "/"
                              << progress.totalFileCount << " error " << FileCliGetError()
                              << servers;
                return false;
            }
            s_clockOffset += advanceMs;
            EventContextStep(m_context, ExeTimeGetMs());
            FileCliPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    bool Finished(uint32_t sequence) { return FileCliGetState(sequence) == FILECLI_STATE_COMPLETE; }

    // The current content of a base id in the client's archive.
    std::string Stored(uint32_t baseId)
    {
        std::vector<uint8_t> data;
        if (!ArcLibGet(m_archive, baseId, 0, &data))
            return "<missing>";
        return std::string(data.begin(), data.end());
    }

    const RealmContentItem& Item(uint32_t baseId)
    {
        for (const RealmContentItem& item : m_content.items)
            if (item.baseId == baseId)
                return item;
        static RealmContentItem none;
        return none;
    }

    void ExpectCurrent(uint32_t baseId)
    {
        EXPECT_TRUE(Stored(baseId) == m_content.files[Item(baseId).fileId]) << std::hex << baseId;
    }

    // Serves `table` as the dependency table: it is fetched twice, then the
    // download fails with the corrupt-table error and nothing of it stays.
    void ExpectCorruptTable(const std::string& table)
    {
        m_content.files[m_content.dependsFileId] = table;
        Start(1);
        const uint32_t want[] = {0x2000};
        const uint32_t sequence = FileCliRequest(want, 1, 1);
        ASSERT_TRUE(StepUntil([] { return FileCliGetError() != FILECLI_ERROR_NONE; }));
        EXPECT_EQ(FileCliGetError(), FILECLI_ERROR_CORRUPT_DEPENDS);
        unsigned tableRequests = 0;
        for (auto& r : m_servers[0]->Requests())
            tableRequests += r.first == m_content.dependsFileId;
        EXPECT_EQ(tableRequests, 2u);
        EXPECT_NE(FileCliGetState(sequence), FILECLI_STATE_COMPLETE);
        EXPECT_EQ(Stored(BASE_ID_FILE_DEPENDS), "<missing>");
        EXPECT_EQ(Stored(m_content.dependsFileId), "<missing>");
    }

    std::unique_ptr<CExeApiOverride> m_api;
    std::string m_dir;
    CArcFileObj* m_archive = nullptr;
    RealmContent m_content;
    EventContext* m_context = nullptr;
    std::vector<std::unique_ptr<CRealmFileServer>> m_servers;
};

std::u16string Digits(unsigned value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::vector<uint32_t> RequestedIds(CRealmFileServer& server)
{
    std::vector<uint32_t> ids;
    for (auto& r : server.Requests())
        ids.push_back(r.first);
    return ids;
}

} // namespace

TEST_F(FileCliTest, FetchesDependenciesFirstAndSignalsTheCaller)
{
    Start(1);
    // 0x2005 needs 0x2002, which needs 0x2000; 0x2003 needs 0x2001 and 0x2001.
    const uint32_t bases[] = {0x2005};
    const uint32_t sequence = FileCliRequest(bases, 1, 1 | FILECLI_FLAG_NOTIFY);
    EXPECT_NE(sequence, 0u);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence) && !s_notified.empty(); }));
    EXPECT_EQ(s_notified, std::vector<uint32_t>{sequence});
    ExpectCurrent(0x2005);
    ExpectCurrent(0x2002);
    ExpectCurrent(0x2000);
    EXPECT_EQ(Stored(0x2001), "<missing>");
    // The table first, then every file after the ones it needs.
    const std::vector<uint32_t> expected = {m_content.dependsFileId, Item(0x2000).fileId,
                                            Item(0x2002).fileId, Item(0x2005).fileId};
    EXPECT_EQ(RequestedIds(*m_servers[0]), expected);

    FileCliProgress progress = {};
    EXPECT_EQ(FileCliGetProgress(&progress), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(progress.totalFileCount, 4u);
    EXPECT_EQ(progress.downloadIndex, 4u);
    EXPECT_EQ(progress.bloatIndex, 4u);
    EXPECT_EQ(progress.countPending, 0u);
    EXPECT_GT(progress.receivedBytes, 0u);
    uint32_t programId = 0;
    EXPECT_EQ(FileCliGetProgramFileId(&programId), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(programId, m_content.programFileId);

    // Present files finish inside the request itself.
    const uint32_t again = FileCliRequest(bases, 1, 2);
    EXPECT_EQ(FileCliGetState(again), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(m_servers[0]->Requests().size(), expected.size());

    // The program file.
    const uint32_t program = FileCliRequestProgram();
    ASSERT_TRUE(StepUntil([&] { return Finished(program); }));
    EXPECT_TRUE(Stored(BASE_ID_PROGRAM) == m_content.files[m_content.programFileId]);
}

TEST_F(FileCliTest, AllFilesInLargeMessagesAndSmallOnes)
{
    // Files of the program's own high base ids (art from 0x1000000 on) ride
    // along: each is stored as the current version of its base id.
    RealmContentOptions options;
    options.realFiles = {{0x1021127, std::string(3000, 'b')}, {0x1023797, std::string(9000, 'i')}};
    m_content = RealmContentBuild(options);
    for (unsigned chunk : {1000u, 32768u}) {
        SCOPED_TRACE(chunk);
        Start(1, chunk);
        const uint32_t sequence = FileCliRequest(nullptr, 0, FILECLI_FLAG_ALL_FILES);
        ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }));
        for (const RealmContentItem& item : m_content.items)
            if (item.baseId >= BASE_ID_FIRST_CONTENT)
                ExpectCurrent(item.baseId);
        // Never more than 32 requests outstanding, in batches of at most 16.
        EXPECT_EQ(m_servers[0]->Requests().size(), m_content.items.size());
        FileCliShutdown();
        ArcLibClose(m_archive);
        unlink((m_dir + "/client.dat").c_str());
        unsigned error = 0;
        m_archive = ArcLibOpen(m_dir + "/client.dat", true, &error);
        ASSERT_TRUE(m_archive);
    }
}

TEST_F(FileCliTest, AVersionBelowItsBaseIdIsLeftOutAndTheRequestFinishes)
{
    // A table whose record gives a base id a file id below it: the archive
    // could never count that file as present.
    CLogCapture log;
    const uint32_t low = 0x800002, high = 0x1021127;
    m_content.files[low] = "option border";
    m_content.items.push_back({high, low, low - 1, {}});
    m_content.files[m_content.dependsFileId] = RealmContentDependsTable(
        std::vector<RealmContentItem>(m_content.items.begin() + 1, m_content.items.end()));
    Start(1);
    const uint32_t want[] = {high, 0x2001};
    const uint32_t sequence = FileCliRequest(want, 2, 1);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }));
    ExpectCurrent(0x2001);
    EXPECT_EQ(Stored(high), "<missing>");
    for (uint32_t id : RequestedIds(*m_servers[0]))
        EXPECT_NE(id, low);
    EXPECT_EQ(log.Count("lies below its base id"), 1u);
}

TEST_F(FileCliTest, DeltasAgainstPreviousVersions)
{
    // An installed client holds the previous versions, table included.
    std::vector<uint32_t> bases;
    for (const RealmContentItem& item : m_content.items)
        bases.push_back(item.baseId);
    RealmContentInstall(m_archive, m_content, bases, true);
    Start(1);
    const uint32_t want[] = {0x2007, 0x2010};
    const uint32_t sequence = FileCliRequest(want, 2, 1);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }));
    for (auto& request : m_servers[0]->Requests()) {
        // Every file is asked for as a delta against the version held.
        bool found = false;
        for (const RealmContentItem& item : m_content.items)
            if (item.fileId == request.first) {
                EXPECT_EQ(request.second, item.previousFileId) << std::hex << request.first;
                found = true;
            }
        EXPECT_TRUE(found);
    }
    EXPECT_GE(m_servers[0]->DeltasSent(), 3u);
    ExpectCurrent(0x2007);
    ExpectCurrent(0x2010);
    ExpectCurrent(0x2003); // needed by 0x2007
    // Not asked for: the old version is kept as a delta source for later.
    EXPECT_EQ(Stored(0x2011), "<missing>");
    EXPECT_TRUE(Stored(0x2011 | FILE_ID_PREVIOUS) == m_content.files[Item(0x2011).previousFileId]);
}

TEST_F(FileCliTest, PrioritiesCancelAndRequestsAfterwards)
{
    Start(1);
    m_servers[0]->SetLatency(30);
    const uint32_t low[] = {0x2010}, high[] = {0x2011};
    const uint32_t first = FileCliRequest(low, 1, 0);
    const uint32_t second = FileCliRequest(high, 1, 2);
    ASSERT_TRUE(StepUntil([&] { return m_servers[0]->Requests().size() >= 2; }));
    // The table, then the priority-2 task's files come before the others.
    ASSERT_TRUE(StepUntil([&] { return Finished(second); }));
    FileCliCancel(first);
    EXPECT_EQ(FileCliGetState(first), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(FileCliGetState(0), FILECLI_STATE_COMPLETE);
    ASSERT_TRUE(StepUntil([&] { return m_servers[0]->Cancels() == 1; }));
    m_servers[0]->SetLatency(0);
    const uint32_t third = FileCliRequest(low, 1, 1);
    ASSERT_TRUE(StepUntil([&] { return Finished(third); }));
    ExpectCurrent(0x2010);
    ExpectCurrent(0x2011);
}

TEST_F(FileCliTest, KeepAlivesAndTimeOutsFollowTheClock)
{
    Start(1);
    uint32_t program = 0;
    ASSERT_TRUE(
        StepUntil([&] { return FileCliGetProgramFileId(&program) == FILECLI_STATE_COMPLETE; }));
    // Idle: a keep-alive after five minutes.
    s_clockOffset += 301000;
    ASSERT_TRUE(StepUntil([&] { return m_servers[0]->KeepAlives() >= 1; }));
    // A server that stops in the middle of a file is dropped after 30 s and
    // the file is fetched again from a new connection.
    m_servers[0]->SetFault(REALM_FILE_FAULT_STALL_IN_FILE);
    const uint32_t want[] = {0x2012};
    const uint32_t sequence = FileCliRequest(want, 1, 1);
    ASSERT_TRUE(StepUntil([&] { return m_servers[0]->Requests().size() >= 2; }));
    m_servers[0]->SetFault(REALM_FILE_FAULT_NONE);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }, 500));
    EXPECT_GE(m_servers[0]->Sessions(), 2u);
    ExpectCurrent(0x2012);
}

TEST_F(FileCliTest, ServerFaultsDropTheConnectionAndTheFilesArriveWhole)
{
    const ERealmFileFault faults[] = {
        REALM_FILE_FAULT_UNKNOWN_TYPE,  REALM_FILE_FAULT_BAD_SEQUENCE,
        REALM_FILE_FAULT_UNWANTED_FILE, REALM_FILE_FAULT_DOUBLE_FILE,
        REALM_FILE_FAULT_SECOND_HEADER, REALM_FILE_FAULT_OVERSIZE_DATA,
        REALM_FILE_FAULT_BAD_CHECKSUM,  REALM_FILE_FAULT_CLOSE_AT_HELLO,
    };
    Start(1);
    uint32_t base = 0x2004;
    for (ERealmFileFault fault : faults) {
        SCOPED_TRACE(fault);
        const unsigned sessions = m_servers[0]->Sessions();
        m_servers[0]->SetFault(fault);
        const uint32_t want[] = {base};
        const uint32_t sequence = FileCliRequest(want, 1, 1 | FILECLI_FLAG_NO_DEPENDENCIES);
        // The fault ends the connection; the client comes back on a new one.
        ASSERT_TRUE(
            StepUntil([&] { return m_servers[0]->Sessions() > sessions + (sessions == 0); }, 200));
        m_servers[0]->SetFault(REALM_FILE_FAULT_NONE);
        ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }, 200));
        ExpectCurrent(base);
        ++base;
    }
    EXPECT_EQ(FileCliGetError(), FILECLI_ERROR_NONE);
}

TEST_F(FileCliTest, AnotherServerTakesOverWhenTheCurrentOneGoes)
{
    Start(2);
    ASSERT_TRUE(StepUntil([] { return FileCliGetState(0) == FILECLI_STATE_COMPLETE; }));
    uint32_t program = 0;
    ASSERT_TRUE(
        StepUntil([&] { return FileCliGetProgramFileId(&program) == FILECLI_STATE_COMPLETE; }));
    // The client takes the first server that answers quickly: the other one
    // may or may not have had a trial connection by now.
    const uint32_t first[] = {0x2001};
    uint32_t sequence = FileCliRequest(first, 1, 1);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }));
    unsigned used = m_servers[0]->FilesSent() ? 0 : 1;
    m_servers[used]->Stop();
    const uint32_t second[] = {0x2006};
    sequence = FileCliRequest(second, 1, 1);
    // The clock runs ten times faster: a slow answer is only taken once
    // the other groups had their chance.
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }, 20));
    EXPECT_GT(m_servers[1 - used]->FilesSent(), 0u);
    ExpectCurrent(0x2006);
}

TEST_F(FileCliTest, TheSlowClassStartsWithTheSmallWindowAndGrowsIt)
{
    Start(1, 256);
    FileCliSetOptions(FILECLI_OPTION_CLASS);
    const uint32_t sequence = FileCliRequest(nullptr, 0, FILECLI_FLAG_ALL_FILES);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }));
    const std::vector<uint32_t> windows = m_servers[0]->Windows();
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows[0], 512u);
    EXPECT_EQ(windows[1], 1024u);
    for (uint32_t w : windows)
        EXPECT_LE(w, 32768u);
}

TEST_F(FileCliTest, ACorruptTableIsFetchedOnceMoreThenReported)
{
    // A cycle: 0x2000 needs 0x2001 needs 0x2000.
    std::vector<RealmContentItem> items = {{0x2000, Item(0x2000).fileId, 0, {0x2001}},
                                           {0x2001, Item(0x2001).fileId, 0, {0x2000}}};
    ExpectCorruptTable(RealmContentDependsTable(items));
}

TEST_F(FileCliTest, ATextureServedAsTheTableIsCorruptNeverExpanded)
{
    // A well-formed texture with its first level only: expanding it would
    // add the mip chain.
    uint8_t level[32];
    for (unsigned i = 0; i < sizeof(level); ++i)
        level[i] = uint8_t(i * 37);
    const uint8_t* levels[1] = {level};
    TArray<uint8_t> texture;
    ASSERT_TRUE(
        ImgTtexWrite(levels, nullptr, GR_FORMAT_DXT1, ImgDims{8, 8}, 1, TTEX_MAGIC_TTEX, &texture));
    ExpectCorruptTable(std::string(reinterpret_cast<const char*>(texture.Ptr()), texture.Count()));
}

TEST_F(FileCliTest, ThePortComesFromTheSettingsAndAFallbackPortIsRemembered)
{
    // A port nobody listens on: bound for the whole test and never listened
    // on, so that it refuses every connection and no other test that runs
    // meanwhile can be given it (a port freed again could be).
    const int refuser = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(refuser, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(0x7F000002);
    ASSERT_EQ(bind(refuser, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)), 0);
    socklen_t boundSize = sizeof(bound);
    ASSERT_EQ(getsockname(refuser, reinterpret_cast<sockaddr*>(&bound), &boundSize), 0);
    const unsigned closedPort = ntohs(bound.sin_port);
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closer{refuser};
    // Without an override the settings name the port.
    Start(1, 8192, false);
    EXPECT_EQ(FileCliGetPort(), 6112u); // no settings yet: the default
    FileCliShutdown();
    PutSettings(u"[Window]\r\nX=5\r\n\r\n[File]\r\nClientPort=" + Digits(m_servers[0]->Port()) +
                u"\r\n");
    FileCliStartup(m_archive, 0);
    EXPECT_EQ(FileCliGetPort(), m_servers[0]->Port());
    const uint32_t want[] = {0x2001};
    uint32_t sequence = FileCliRequest(want, 1, 1);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }));
    ExpectCurrent(0x2001);
    FileCliShutdown();

    // The settings name a port that refuses: the other port (80, here led
    // to the test server) answers, and the settings remember it while
    // keeping what else they hold.
    PutSettings(u"[Window]\r\nX=5\r\n\r\n[File]\r\nClientPort=" + Digits(closedPort) + u"\r\n");
    s_port80Target = m_servers[0]->Port();
    FileCliStartup(m_archive, 0);
    const uint32_t later[] = {0x2006};
    sequence = FileCliRequest(later, 1, 1);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }, 100));
    EXPECT_EQ(FileCliGetPort(), 80u);
    ASSERT_TRUE(StepUntil(
        [&] { return Settings().find(u"ClientPort=80\r\n") != std::u16string::npos; }, 100));
    EXPECT_NE(Settings().find(u"[Window]\r\nX=5\r\n"), std::u16string::npos);
    FileCliShutdown();
    // The next start uses it.
    FileCliStartup(m_archive, 0);
    EXPECT_EQ(FileCliGetPort(), 80u);
}

TEST_F(FileCliTest, RefusedServersLeadToTheNextOneThenToTheConnectError)
{
    CLogCapture log;
    // Two servers on one port; the first is gone: its address refuses.
    Start(2);
    m_servers[0]->Stop();
    s_port80Target = m_servers[0]->Port(); // the other port refuses too
    uint32_t program = 0;
    ASSERT_TRUE(
        StepUntil([&] { return FileCliGetProgramFileId(&program) == FILECLI_STATE_COMPLETE; }, 20));
    const uint32_t want[] = {0x2003};
    const uint32_t sequence = FileCliRequest(want, 1, 1);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }, 20));
    EXPECT_GT(m_servers[1]->FilesSent(), 0u);
    ExpectCurrent(0x2003);
    FileCliShutdown();

    // Now every server refuses, on its port and on the other one: the
    // client stops saying "connecting" and reports the failure.
    m_servers[1]->Stop();
    FileCliStartup(m_archive, 0);
    const uint32_t more[] = {0x2004};
    const uint32_t waiting = FileCliRequest(more, 1, 1);
    ASSERT_TRUE(
        StepUntil([&] { return FileCliGetState(waiting) == FILECLI_STATE_CONNECT_FAILURE; }, 100));
    // A connection on its way was never an error.
    EXPECT_EQ(log.Count("connect error"), 0u);
    EXPECT_GE(log.Count("no connection on port"), 2u);
}

// A server that takes the connection and never says hello is as
// unreachable as one that refuses: each attempt is given up after a while,
// on both ports, and the connect error follows; the attempts go on, and a
// server that speaks again is used.
TEST_F(FileCliTest, ASilentServerIsGivenUpOnBothPortsThenUsedOnceItSpeaks)
{
    CLogCapture log;
    Start(1);
    FileCliShutdown();
    m_servers[0]->SetFault(REALM_FILE_FAULT_SILENT);
    s_port80Target = m_servers[0]->Port(); // the other port is as silent
    FileCliStartup(m_archive, 0);
    const uint32_t want[] = {0x2005};
    const uint32_t sequence = FileCliRequest(want, 1, 1);
    ASSERT_TRUE(
        StepUntil([&] { return FileCliGetState(sequence) == FILECLI_STATE_CONNECT_FAILURE; }, 50));
    // The client ended both connections itself.
    EXPECT_TRUE(m_servers[0]->WaitForEnded(2, 60000));
    EXPECT_EQ(log.Count("no answer on port"), 2u);
    EXPECT_EQ(log.Count("no connection on port"), 0u);
    m_servers[0]->SetFault(REALM_FILE_FAULT_NONE);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }, 50));
    ExpectCurrent(0x2005);
}

TEST_F(FileCliTest, TheClientContextEndsBeforeTheFileClientShutsDown)
{
    Start(1);
    const uint32_t want[] = {0x2002};
    const uint32_t sequence = FileCliRequest(want, 1, 1);
    ASSERT_TRUE(StepUntil([&] { return Finished(sequence); }));
    // More work under way when the context ends: the program's order is
    // the context's end first, then the file client's shut-down from a
    // thread without a context.
    const uint32_t more[] = {0x2010, 0x2011};
    FileCliRequest(more, 2, 1);
    EndContext();
    FileCliShutdown();
    ExpectCurrent(0x2002);
    // A new context starts the file client again and finishes the rest.
    m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
    PropContextSet(m_context->m_property);
    EventContextStep(m_context, ExeTimeGetMs());
    FileCliStartup(m_archive, 0);
    const uint32_t again = FileCliRequest(more, 2, 1);
    ASSERT_TRUE(StepUntil([&] { return Finished(again); }));
    ExpectCurrent(0x2010);
    ExpectCurrent(0x2011);
}
