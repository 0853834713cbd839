/*
 * Each connection runs one ServeSession call, which checks the greeting, sends the hello and then
 * alternates between reading client messages and sending the requested files, each as a header
 * followed by data chunks. The queue, window and unacknowledged count belong to that call alone,
 * while the request log, the counters and the cache of compressed files are shared between
 * sessions under m_mutex. The constructor copies the options, so their content and file ids must
 * be filled in first, for instance by LoadContentArchive. Faults and latency are atomics, so a
 * test can change them during a session and watch the effect through the getters and WaitFor.
 */
#include "tools/realm/realmfile.h"

#include "base/compress/cmpapi.h"
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/rtlcrc.h"
#include "tools/arctool/arclib.h"
#include "tools/realm/realmnet.h"

#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>

namespace {

// The largest client message accepted: the 4-byte header and 32768 bytes of body.
const unsigned MSG_MAX = 32772;

void PutU32(std::string* out, uint32_t v)
{
    out->append(reinterpret_cast<const char*>(&v), 4);
}

// Copies the bytes because p points into a received message, where a word need not be aligned.
uint32_t GetU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// The state of one connection. It lives on ServeSession's stack and only that call touches it, so
// it needs no lock.
struct CRealmFileServer::Session
{
    int fd;
    uint8_t seq = 0xF1; // the client's latest sequence byte, echoed
    uint32_t window = 0x4000;
    // Data bytes sent and not yet acknowledged, counted as sent (compressed), without message
    // headers.
    uint64_t unacked = 0;
    std::deque<std::pair<uint32_t, uint32_t>> queue;
    uint32_t lastFinished = 0;
    // Set by the first send that fails; later sends then do nothing and the loops end.
    bool failed = false;
};

CRealmFileServer::CRealmFileServer(const RealmFileOptions& options)
    : m_options(options), m_latencyMs(options.latencyMs)
{
}

// Stops here, while the members and the ServeSession override that a running session uses still
// exist.
CRealmFileServer::~CRealmFileServer()
{
    Stop();
}

bool CRealmFileServer::Start()
{
    return StartServing(m_options.ip, m_options.port);
}

void CRealmFileServer::Stop()
{
    StopServing();
}

void CRealmFileServer::ServeSession(int fd, unsigned)
{
    Session s;
    s.fd = fd;
    int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    uint8_t greeting[21];
    if (!RealmRecvAll(fd, greeting, sizeof(greeting)) || greeting[0] != 1)
        return;
    // Sleeps in 5 ms slices so that a stop cuts a long latency short; 12 ms takes three slices.
    auto sleepMs = [this](unsigned ms) {
        for (unsigned i = 0; i < ms && !m_stop; i += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // Read once, before the latency, so that the close and silent faults are decided on the same
    // value.
    const unsigned fault0 = m_fault;
    if (fault0 == REALM_FILE_FAULT_CLOSE_AT_HELLO)
        return;
    sleepMs(m_latencyMs);
    // The length field counts its own 4-byte header: the hello's eight words make 32 bytes of body
    // and a length of 36.
    auto send = [&s](uint8_t type, const std::string& body, uint8_t seq) {
        std::string msg;
        msg += char(seq);
        msg += char(type);
        const uint16_t length = uint16_t(4 + body.size());
        msg.append(reinterpret_cast<const char*>(&length), 2);
        msg += body;
        if (!s.failed)
            s.failed = !RealmSendAll(s.fd, msg.data(), unsigned(msg.size()));
    };
    if (fault0 != REALM_FILE_FAULT_SILENT) {
        std::string hello;
        PutU32(&hello, 7); // third value
        PutU32(&hello, m_options.dependsFileId);
        PutU32(&hello, m_options.programFileId);
        for (int i = 0; i < 4; ++i)
            PutU32(&hello, 0);
        PutU32(&hello, 0); // no override
        send(2, hello, s.seq);
        if (m_fault == REALM_FILE_FAULT_UNKNOWN_TYPE)
            send(12, std::string(), s.seq);
        if (m_fault == REALM_FILE_FAULT_BAD_SEQUENCE)
            send(1, std::string(4, '\0'), uint8_t(s.seq + 2));
    }

    // Received bytes not yet handled. A message may arrive in pieces, so an incomplete tail stays
    // here for the next read.
    std::string in;
    // Handles whole client messages in `in`; false on a malformed one.
    auto handle = [&]() {
        while (in.size() >= 4) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
            uint16_t length;
            std::memcpy(&length, p + 2, 2);
            // A length below 4 could not even cover the header, and 0 would erase nothing below
            // and loop forever.
            if (length < 4 || length > MSG_MAX)
                return false;
            if (in.size() < length)
                break;
            // Answers and file data sent from now on carry this sequence byte.
            s.seq = p[0];
            switch (p[1]) {
                case 3: {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // One message can carry several requests of 8 bytes each: a length of 20 holds
                    // two. A trailing part of less than 8 bytes is ignored.
                    for (unsigned at = 4; at + 8 <= length; at += 8) {
                        s.queue.push_back({GetU32(p + at), GetU32(p + at + 4)});
                        m_requests.push_back(s.queue.back());
                    }
                    m_changed.notify_all();
                    break;
                }
                case 7:
                    if (length >= 8) {
                        const uint32_t acked = GetU32(p + 4);
                        // Clamped at 0, because the count is unsigned and an acknowledgement
                        // larger than what is out would wrap it and block sending.
                        s.unacked = acked > s.unacked ? 0 : s.unacked - acked;
                    }
                    break;
                case 8: {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_keepAlives;
                    m_changed.notify_all();
                    break;
                }
                case 15: {
                    // Drops the waiting requests only. A file already being sent has left the
                    // queue, so its data go on after this answer.
                    s.queue.clear();
                    std::string body;
                    PutU32(&body, s.lastFinished);
                    send(15, body, s.seq);
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_cancels;
                    m_changed.notify_all();
                    break;
                }
                case 16:
                    if (length >= 12) {
                        s.window = GetU32(p + 8);
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_windows.push_back(s.window);
                        m_changed.notify_all();
                    }
                    break;
                default:
                    return false;
            }
            in.erase(0, length);
        }
        return true;
    };
    // Reads what is there (waiting at most ms); false when the client left.
    auto pump = [&](unsigned ms) {
        if (!RealmWaitReadable(fd, ms))
            return true;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        in.append(buffer, size_t(n));
        return handle();
    };

    bool unwantedDone = false;
    while (!m_stop && !s.failed) {
        if (s.queue.empty()) {
            if (!pump(50))
                return;
            continue;
        }
        // Taken once per request, so that one file is sent under one fault even when a test
        // changes it midway.
        const unsigned fault = m_fault;
        std::pair<uint32_t, uint32_t> request = s.queue.front();
        s.queue.pop_front();
        if (fault == REALM_FILE_FAULT_UNWANTED_FILE && !unwantedDone) {
            unwantedDone = true;
            // The real request goes back to the front and is served right after the unwanted file.
            s.queue.push_front(request);
            request = {0x7FFFFFF0, 0};
        }
        sleepMs(m_latencyMs);
        const uint32_t fileId = request.first;
        std::string plain;
        auto found = m_options.content.find(fileId);
        if (found != m_options.content.end())
            plain = found->second;
        else if (fileId == 0x7FFFFFF0)
            plain = "unwanted";
        else {
            std::fprintf(stderr, "realmsrv: file server: no file %u\n", fileId);
            continue; // unknown files are not sent
        }
        std::string wire = plain;
        uint32_t compressedBytes = 0;
        bool delta = false;
        // The delta id is part of the key because the compressed bytes depend on the previous
        // version they were made against.
        const auto key = std::make_pair(fileId, request.second);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto cached = m_wireCache.find(key);
            if (cached != m_wireCache.end()) {
                wire = cached->second.wire;
                compressedBytes = cached->second.compressedBytes;
                delta = cached->second.delta;
            }
        }
        // A count of 0 means that the cache held nothing for this key, as only compressed forms
        // are stored there.
        if (m_options.compress && !plain.empty() && !compressedBytes) {
            const std::string* old = nullptr;
            auto previous = m_options.content.find(request.second);
            // Without a previous version, or with one the content lacks, the file is compressed on
            // its own.
            if (request.second && previous != m_options.content.end())
                old = &previous->second;
            std::string out(plain.size(), '\0');
            uint32_t outBytes = 0;
            CmpCompress(out.data(), &outBytes, plain.data(), uint32_t(plain.size()),
                        old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0, 0);
            // The compressed form is used only when it is smaller. A 1000-byte file that packs to
            // 400 is announced as 1000 and 400; one that does not shrink goes out plain, announced
            // as 1000 and 0.
            if (outBytes < plain.size()) {
                out.resize(outBytes);
                wire = out;
                compressedBytes = outBytes;
                delta = old != nullptr;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_wireCache[key] = {wire, compressedBytes, delta};
            }
        }
        // The checksum covers the plain bytes and then the file id, so it is the same whichever
        // form is sent.
        uint32_t crc = CrcCompute(0, plain.data(), plain.size());
        crc = CrcCompute(crc, &fileId, 4);
        if (fault == REALM_FILE_FAULT_BAD_CHECKSUM)
            crc ^= 1;
        const unsigned copies = fault == REALM_FILE_FAULT_DOUBLE_FILE ? 2 : 1;
        for (unsigned copy = 0; copy < copies && !s.failed; ++copy) {
            std::string header;
            PutU32(&header, fileId);
            PutU32(&header, uint32_t(plain.size()));
            PutU32(&header, compressedBytes);
            PutU32(&header, crc);
            send(5, header, s.seq);
            size_t at = 0;
            const size_t chunk = m_options.chunkBytes ? m_options.chunkBytes : 8192;
            while (at < wire.size() && !s.failed && !m_stop) {
                // With 20000 bytes in chunks of 8192, two chunks go out and the stall begins at
                // 16384. The session then keeps reading until the client leaves or the server
                // stops.
                if (fault == REALM_FILE_FAULT_STALL_IN_FILE && at >= wire.size() / 2) {
                    while (pump(50) && !m_stop) {
                    }
                    return;
                }
                // Needs a file of at least two chunks; a shorter one ends the loop before at is
                // checked again.
                if (fault == REALM_FILE_FAULT_SECOND_HEADER && at > 0) {
                    send(5, header, s.seq);
                    break;
                }
                // Wait for acknowledgements while a window's worth is out.
                while (s.unacked >= s.window && !m_stop)
                    if (!pump(50))
                        return;
                size_t take = std::min(chunk, wire.size() - at);
                if (fault == REALM_FILE_FAULT_OVERSIZE_DATA && at + take == wire.size())
                    send(6, wire.substr(at, take) + "extra", s.seq);
                else
                    send(6, wire.substr(at, take), s.seq);
                at += take;
                s.unacked += take;
                // Picks up acknowledgements, cancels and new requests between chunks without
                // waiting for them.
                if (!pump(0))
                    return;
            }
        }
        s.lastFinished = fileId;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counts requests served, so a file sent twice by the double-file fault adds one.
        ++m_filesSent;
        m_deltasSent += delta ? 1 : 0;
        m_changed.notify_all();
    }
}

std::vector<std::pair<uint32_t, uint32_t>> CRealmFileServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

unsigned CRealmFileServer::FilesSent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filesSent;
}

unsigned CRealmFileServer::DeltasSent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deltasSent;
}

unsigned CRealmFileServer::Cancels()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancels;
}

unsigned CRealmFileServer::KeepAlives()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keepAlives;
}

std::vector<uint32_t> CRealmFileServer::Windows()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows;
}

// Polls without holding m_mutex, so done may call the getters, which lock it. The condition is
// tested before the deadline, so even 0 ms tests it at least once.
bool CRealmFileServer::WaitFor(const std::function<bool()>& done, unsigned ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// On failure content keeps the files read up to that point.
bool CRealmFileServer::LoadArchive(CArcFileObj* archive, RealmFileContent* content)
{
    for (const ArchiveFileRec& rec : ArcLibList(archive)) {
        if (rec.stream != 0)
            continue;
        std::vector<uint8_t> data;
        if (!ArcLibGet(archive, rec.highestId, 0, &data))
            return false;
        (*content)[rec.highestId] = std::string(data.begin(), data.end());
    }
    return true;
}

bool CRealmFileServer::LoadContentArchive(const std::string& path, RealmFileOptions* options,
                                          std::string* error)
{
    unsigned code = 0;
    CArcFileObj* archive = ArcLibOpen(path, false, &code);
    if (!archive) {
        *error = "cannot open " + path + " (error " + std::to_string(code) + ")";
        return false;
    }
    uint32_t lowest = 0;
    // Cleared first, so that ids left from an earlier load cannot pass the check below.
    options->dependsFileId = 0;
    options->programFileId = 0;
    ArchiveMgrGetIdRange(archive, 0x1001, &lowest, &options->dependsFileId);
    ArchiveMgrGetIdRange(archive, 0x1006, &lowest, &options->programFileId);
    const bool loaded = LoadArchive(archive, &options->content);
    // Closed before the results are judged, so that the failure path releases the archive too.
    ArcLibClose(archive);
    if (!loaded || !options->dependsFileId || !options->programFileId) {
        *error = path + " holds no content archive";
        return false;
    }
    return true;
}
