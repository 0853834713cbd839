// Archive repair, run inside the open when the tables cannot be trusted.
//
// The verifying form reads every stream and deletes each file whose stored
// bytes fail their CRC. The full form first scans the whole file for copies
// of the table (every commit writes a new one into new space, so older ones
// usually survive), takes the newest copy that loads, then verifies.
#include "base/rtl/exe/arcint.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"

#include <algorithm>

namespace {

const uint32_t REPAIR_BUFFER_BYTES = 1u << 20;
const uint32_t REPAIR_FILE_STEPS_MIN = 10;

class CRepairProgress
{
  public:
    CRepairProgress(ArchiveProgressProc proc, unsigned denominator)
        : m_proc(proc), m_denominator(denominator)
    {
    }
    // Reports the current count, then counts one step.
    void Step()
    {
        Report();
        if (m_numerator < m_denominator)
            ++m_numerator;
    }
    void Report() const
    {
        if (m_proc)
            m_proc(m_numerator, m_denominator);
    }
    void Finish()
    {
        m_numerator = m_denominator;
        Report();
    }

  private:
    ArchiveProgressProc m_proc;
    unsigned m_numerator = 0;
    unsigned m_denominator;
};

} // namespace

bool ArchiveContext::Repair(bool full, ArchiveProgressProc progressProc)
{
    LogMsg(1, "Repairing corrupt archive");
    const uint64_t fileSize = m_fileSize;
    const uint64_t chunks64 = (fileSize + REPAIR_BUFFER_BYTES - 1) / REPAIR_BUFFER_BYTES;
    const unsigned chunks = chunks64 > 0x7FFFFFFFu ? 0x7FFFFFFFu : unsigned(chunks64);
    const unsigned denomScanMft = full ? chunks : 0;
    const unsigned denomScanFiles = chunks < REPAIR_FILE_STEPS_MIN ? REPAIR_FILE_STEPS_MIN : chunks;
    CRepairProgress progress(progressProc, denomScanMft + denomScanFiles);

    uint8_t* buffer = static_cast<uint8_t*>(MEM_ALLOC(REPAIR_BUFFER_BYTES));
    const uint32_t blockSize = m_header.blockSize;

    if (full) {
        bool haveBest = false;
        bool holdsBest = false;
        uint64_t bestOffset = 0;
        uint32_t bestSize = 0;
        uint32_t bestGeneration = 0;
        for (uint64_t chunk = 0; chunk < fileSize; chunk += REPAIR_BUFFER_BYTES) {
            progress.Step();
            uint32_t bytes = uint32_t(std::min<uint64_t>(REPAIR_BUFFER_BYTES, fileSize - chunk));
            m_procs.readNow(m_user, chunk, buffer, bytes);
            for (uint32_t at = 0; at < bytes && bytes - at >= ARC_ENTRY_BYTES; at += blockSize) {
                const uint8_t* p = buffer + at;
                uint32_t count = ArcRead32(p + 12);
                if (ArcRead32(p) != ARC_SIGNATURE || ArcRead32(p + 8) || count < INDEX_FIRST_FILE)
                    continue;
                if (count > 0xFFFFFFFFu / ARC_ENTRY_BYTES)
                    continue;
                uint32_t generation;
                holdsBest = false;
                if (!LoadMft(chunk + at, count * ARC_ENTRY_BYTES, &generation))
                    continue;
                StartSpace();
                if (!LoadDirectoryIfUsed())
                    continue;
                if (!haveBest || int32_t(generation - bestGeneration) > 0) {
                    haveBest = true;
                    holdsBest = true;
                    bestOffset = chunk + at;
                    bestSize = count * ARC_ENTRY_BYTES;
                    bestGeneration = generation;
                }
            }
        }
        if (!haveBest) {
            MEM_FREE(buffer);
            return false;
        }
        if (!holdsBest) {
            uint32_t generation;
            bool loaded = LoadMft(bestOffset, bestSize, &generation);
            ASSERT(loaded);
            StartSpace();
            loaded = LoadDirectoryIfUsed();
            ASSERT(loaded);
        }
    }

    // Verification. Predecessors are found through one map (the tables were
    // checked so that every entry has at most one).
    TArray<uint32_t> prev;
    prev.SetCount(m_entries.Count());
    MemZero(prev.Ptr(), prev.Bytes());
    for (uint32_t i = INDEX_FIRST_FILE; i < m_entries.Count(); ++i) {
        if ((m_entries[i].flags & FLAG_ENTRY_USED) && m_entries[i].nextStream)
            prev[m_entries[i].nextStream] = i;
    }
    unsigned fileSteps = 0;
    for (uint32_t index = INDEX_FIRST_FILE; index < m_entries.Count(); ++index) {
        const ArcEntry entry = m_entries[index];
        if (!(entry.flags & FLAG_ENTRY_USED))
            continue;
        const uint32_t count = m_entries.Count();
        if (uint64_t(index) * 65536 / count >= uint64_t(fileSteps) * 65536 / denomScanFiles) {
            progress.Step();
            ++fileSteps;
        }
        uint32_t crc = 0;
        if (entry.size && entry.offset <= fileSize && entry.size <= fileSize - entry.offset) {
            for (uint32_t done = 0; done < entry.size;) {
                uint32_t piece = std::min(entry.size - done, REPAIR_BUFFER_BYTES);
                m_procs.readNow(m_user, entry.offset + done, buffer, piece);
                crc = CrcCompute(crc, buffer, piece);
                done += piece;
            }
        }
        if (crc == entry.crc)
            continue;

        // The start of the damaged stream's chain: its file's first entry,
        // or, for a stream no chain leads to, the stream itself.
        uint32_t first = index;
        while (!(m_entries[first].flags & FLAG_FIRST_STREAM) && prev[first])
            first = prev[first];
        if (m_entries[first].flags & FLAG_FIRST_STREAM) {
            LogMsg(2, "Archive repair: file entry %u is damaged; the file is deleted", first);
            IndexRemoveAll(first);
        } else {
            LogMsg(2, "Archive repair: orphaned stream entry %u is damaged; it is freed", first);
        }
        for (uint32_t i = first; i; i = m_entries[i].nextStream)
            prev[i] = 0;
        DeleteChain(first);
    }
    MEM_FREE(buffer);
    progress.Finish();

    if (m_writable) {
        MarkDirty();
        Commit();
    }
    return true;
}
