/*
 * Waits for content files by being polled: callers repeat Request, which takes a record from asked
 * for to open to ready, and a ready record stays so until ReleaseAll empties the table.
 */
#include "game/ui/uidownloaded.h"

#include "base/rtl/handle.h"
#include "game/download/dnapi.h"

bool CDownloadedFiles::Request(uint32_t fileId, bool closeWhenReady, bool* arrived)
{
    if (arrived)
        *arrived = false;
    if (!fileId)
        return false;
    auto found = m_records.find(fileId);
    if (found == m_records.end()) {
        DownloadRequest(1, &fileId, m_downloadFlags);
        found = m_records.emplace(fileId, Record{}).first;
    }
    Record& record = found->second;
    if (record.ready)
        return true;
    if (!record.file) {
        unsigned error = 0;
        record.file = FileOpenById(fileId, FILE_OPEN_READ, &error);
        if (!record.file)
            return false;
    }
    // A file without content yet stays open, so the next call only asks for its size again.
    if (!FileGetSize(record.file))
        return false;
    record.ready = true;
    if (closeWhenReady) {
        HandleClose(record.file);
        record.file = nullptr;
    }
    if (arrived)
        *arrived = true;
    return true;
}

void CDownloadedFiles::ReleaseAll()
{
    for (auto& [id, record] : m_records)
        HandleCloseSafe(record.file);
    m_records.clear();
}
