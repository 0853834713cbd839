// The file-server client's messages: the stream a server sends over one
// connection (hello, file headers and data, cancel acknowledgements, ...)
// received by a server record connected without a socket, once in one
// piece and once cut in two, each piece presented as the socket does
// (what was not used comes again ahead of the next piece). The two give
// the same outcome: whether the server was dropped, the bytes used, the
// transfer's progress and the calls into the file client. The bytes used
// end where a walk of the headers says the whole messages (and a long
// one's part, gathered as it comes) end; a header with a bad length, an
// unknown type or a sequence byte that neither repeats nor follows the last
// drops the server.
//
// Input: {16-bit cut (little-endian, taken modulo the stream's length + 1),
// the stream}.
#include "base/os/win32/exe/exeheap.h"
#include "fuzz/fuzzcommon.h"
#include "net/filecli/fcint.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The calls into the file client as text, in order: the server details
// apart, since they are passed on after the parse that found them.
std::string s_fcsrvFuzzCalls;
std::string s_fcsrvFuzzInfo;

struct FcsrvFuzzOutcome
{
    bool kept;
    unsigned consumed;
    std::string calls, info;
    FileCliProgress progress;
};

// Presents the pieces as the socket does; a dropped server ends it.
FcsrvFuzzOutcome FcsrvFuzzRun(const uint8_t* stream, size_t size, size_t cut)
{
    s_fcsrvFuzzCalls.clear();
    s_fcsrvFuzzInfo.clear();
    FcsrvFuzzOutcome out{true, 0, {}, {}, {}};
    FileSrv* srv = FileSrvOpenDetached();
    const size_t ends[2] = {cut, size};
    for (size_t end : ends) {
        if (end <= out.consumed)
            continue;
        // Exactly the bytes presented, so that a read past them is caught.
        const unsigned bytes = unsigned(end - out.consumed);
        std::vector<uint8_t> piece(stream + out.consumed, stream + end);
        unsigned used = ~0u;
        if (!FileSrvReceive(srv, piece.data(), bytes, &used)) {
            out.kept = false;
            break;
        }
        FUZZ_CHECK(used <= bytes);
        out.consumed += used;
    }
    FileSrvGetProgress(&out.progress);
    FileSrvCloseDetached(srv);
    out.calls = s_fcsrvFuzzCalls;
    out.info = s_fcsrvFuzzInfo;
    return out;
}

// Where the whole messages of the stream end (a long one taken as far as it
// goes), and whether a header before that is malformed.
void FcsrvFuzzWalk(const uint8_t* stream, size_t size, size_t* end, bool* bad)
{
    uint8_t seq = 0xF1;
    size_t at = 0;
    *bad = false;
    while (size - at >= 4) {
        const uint8_t* msg = stream + at;
        uint16_t length;
        memcpy(&length, msg + 2, 2);
        const bool known =
            msg[1] == 1 || msg[1] == 2 || msg[1] == 5 || msg[1] == 6 || msg[1] == 9 || msg[1] == 15;
        if ((msg[0] != seq && msg[0] != uint8_t(seq + 1)) || length < 4 || length > 32772 ||
            (!known && size - at >= length)) {
            *bad = true;
            break;
        }
        seq = msg[0];
        if (length > 1460) {
            at = size - at < length ? size : at + length;
            continue;
        }
        if (size - at < length)
            break;
        at += length;
    }
    *end = at;
}

} // namespace

void FileCliOnServerInfo(uint32_t programId, uint32_t dependsId, uint32_t third)
{
    s_fcsrvFuzzInfo += "info " + std::to_string(programId) + " " + std::to_string(dependsId) + " " +
                       std::to_string(third) + "\n";
}

int FileCliOnFileReceived(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                          uint32_t compressedBytes, void* data)
{
    const uint32_t bytes = compressedBytes ? compressedBytes : outputBytes;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        sum = sum * 31 + static_cast<const uint8_t*>(data)[i];
    s_fcsrvFuzzCalls += "file " + std::to_string(fileId) + " " + std::to_string(checksum) + " " +
                        std::to_string(outputBytes) + " " + std::to_string(compressedBytes) + " " +
                        std::to_string(sum) + "\n";
    MEM_FREE(data);
    // A file id of 0 stands for one nobody asked for.
    return fileId ? 1 : 0;
}

void FileCliOnCancelAck(uint32_t fileId)
{
    s_fcsrvFuzzCalls += "cancel " + std::to_string(fileId) + "\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 18))
        return 0;
    const size_t cutValue = size_t(data[0]) | size_t(data[1]) << 8;
    const uint8_t* stream = data + 2;
    const size_t bytes = size - 2;
    const size_t cut = cutValue % (bytes + 1);

    const FcsrvFuzzOutcome whole = FcsrvFuzzRun(stream, bytes, bytes);
    size_t end;
    bool bad;
    FcsrvFuzzWalk(stream, bytes, &end, &bad);
    if (bad)
        FUZZ_CHECK(!whole.kept);
    if (whole.kept)
        FUZZ_CHECK(whole.consumed == end);

    const FcsrvFuzzOutcome split = FcsrvFuzzRun(stream, bytes, cut);
    FUZZ_CHECK(split.kept == whole.kept);
    FUZZ_CHECK(split.calls == whole.calls);
    FUZZ_CHECK(split.info == whole.info);
    if (whole.kept) {
        FUZZ_CHECK(split.consumed == whole.consumed);
        FUZZ_CHECK(split.progress.currentBytes == whole.progress.currentBytes &&
                   split.progress.currentTotalBytes == whole.progress.currentTotalBytes &&
                   split.progress.receivedBytes == whole.progress.receivedBytes);
    }
    return 0;
}
