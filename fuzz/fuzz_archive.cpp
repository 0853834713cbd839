// Archive files: any bytes are opened as an archive in memory (listed, every
// stream read, then reopened writable with a repair, after which every
// stream matches its CRC, written to and reopened: the written stream must
// read back) and
// as a file through the archive file manager (verified, repaired, reopened:
// no stream is corrupt after the repair that was not before).
//
// With the argument --fix-crc the CRCs of the header, the table, the
// directory and every stream are recomputed before each run, so that
// mutations get past them to the checks behind.
#include "base/rtl/exe/arcformat.h"
#include "base/rtl/rtlcrc.h"
#include "fuzz/fuzzcommon.h"
#include "tests/base/rtl/exe/arcmemfile.h"
#include "tools/arctool/arclib.h"

#include <algorithm>
#include <cstring>

namespace {

bool s_fixCrc;

const uint32_t WRITTEN_ID = 0x7F000001;

void FixCrcs(std::vector<uint8_t>* image)
{
    std::vector<uint8_t>& f = *image;
    if (f.size() < ARC_HEADER_BYTES)
        return;
    ArcHeader header;
    ArcHeaderDecode(&header, f.data());
    ArcWrite32(f.data() + 12, ArcHeaderCalcCrc(header));
    const uint64_t mft = header.mftOffset;
    const uint32_t count = header.mftSize / ARC_ENTRY_BYTES;
    if (count < INDEX_FIRST_FILE || mft > f.size() ||
        uint64_t(count) * ARC_ENTRY_BYTES > f.size() - mft)
        return;
    uint8_t* table = f.data() + mft;
    for (uint32_t i = INDEX_DIRECTORY; i < count; ++i) {
        if (i == INDEX_MFT)
            continue;
        uint8_t* entry = table + size_t(i) * ARC_ENTRY_BYTES;
        const uint64_t offset = ArcRead64(entry);
        const uint32_t size = ArcRead32(entry + 8);
        // A zero CRC means "not checked"; a directory is always checked.
        if ((!ArcRead32(entry + 20) && i != INDEX_DIRECTORY) || offset > f.size() ||
            size > f.size() - offset)
            continue;
        ArcWrite32(entry + 20, CrcCompute(0, f.data() + offset, size));
    }
    ArcWrite32(table + INDEX_MFT * ARC_ENTRY_BYTES + 20, ArcMftCalcCrc(table, count));
}

// Reads every stream; after a repair each must match its CRC.
void ReadAll(CMemArchiveFile& f, bool repaired = false)
{
    TArray<ArchiveFileRec> list;
    ArchiveListFiles(f.m_context, &list);
    for (unsigned i = 0; i < list.Count(); ++i) {
        uint32_t id, size, extra;
        FUZZ_CHECK(ArchiveFindStream(f.m_context, list[i].highestId, list[i].stream, &id, &size,
                                     &extra));
        FUZZ_CHECK(extra <= size);
        uint32_t low, high;
        FUZZ_CHECK(ArchiveGetIdRange(f.m_context, list[i].lowestId, &low, &high));
        if (!size)
            continue;
        std::vector<uint8_t> stored(size);
        const uint32_t crc = ArchiveReadStream(f.m_context, id, stored.data());
        if (repaired)
            FUZZ_CHECK(!crc || CrcCompute(0, stored.data(), size) == crc);
    }
}

// True when the bytes open read-only as they are.
bool InMemory(const std::vector<uint8_t>& image)
{
    CMemArchiveFile reader;
    reader.m_image = image;
    const bool valid = reader.Open(false);
    if (valid) {
        ReadAll(reader);
        reader.Close();
    }

    // Writable: a damaged file is repaired, or replaced by an empty archive.
    CMemArchiveFile f;
    f.m_image = image;
    FUZZ_CHECK(f.Open(true));
    f.Pump();
    ReadAll(f);
    ArchiveRequestRepair(f.m_context);
    f.Pump();
    f.Close();
    FUZZ_CHECK(f.Open(true));
    f.Pump();
    ReadAll(f, true);
    const std::vector<uint8_t> content(image.begin(), image.begin() + std::min<size_t>(image.size(), 700));
    ArchiveWriteStream(f.m_context, WRITTEN_ID, 1, content.data(), uint32_t(content.size()), 0);
    f.Pump();
    FUZZ_CHECK(!ArchiveIsCommitting(f.m_context));
    f.Close();

    CMemArchiveFile again;
    again.m_image = f.m_image;
    FUZZ_CHECK(again.Open(false));
    FUZZ_CHECK(again.ReadStored(WRITTEN_ID, 1) == content);
    ReadAll(again);
    again.Close();
    return valid;
}

// The file manager waits for real I/O, so only archives the container
// accepts as they are go this way; the repair reads every stream first.
void OnDisk(const std::vector<uint8_t>& image)
{
    const std::string path = FuzzWriteTemp("fuzz.arc", image.data(), image.size());
    unsigned error = 0;
    std::vector<std::pair<uint32_t, unsigned>> removed;
    FUZZ_CHECK(ArcLibRepair(path, &removed, &error));
    CArcFileObj* archive = ArcLibOpen(path, false, &error);
    FUZZ_CHECK(archive);
    // Repair removes what fails its CRC; a stream whose stored bytes match
    // their CRC but do not decode stays, and is still reported. Nothing
    // else may be corrupt afterwards.
    for (const auto& corrupt : ArcLibVerify(archive))
        FUZZ_CHECK(std::find(removed.begin(), removed.end(), corrupt) != removed.end());
    ArcLibClose(archive);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        s_fixCrc |= !strcmp((*argv)[i], "--fix-crc");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> image(data, data + size);
    if (s_fixCrc)
        FixCrcs(&image);
    if (InMemory(image))
        OnDisk(image);
    return 0;
}
