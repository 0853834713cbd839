// Downloaded content files that a window waits for: CDownloadedFiles keeps
// one record per file id. The first request of a file asks the downloader
// for it, every later one tries to open it until it has content in the
// archive. Each window that waits for downloaded files (the store's
// pictures, the character creation doll's items) keeps a table of its own.
//
// Everything runs on the client context's thread.
#pragma once

#include "base/rtl/file.h"

#include <cstdint>
#include <unordered_map>

class CDownloadedFiles
{
  public:
    // downloadFlags go with the one download request of each file.
    explicit CDownloadedFiles(uint32_t downloadFlags) : m_downloadFlags(downloadFlags) {}

    // False for file id 0 and while the file is not downloaded or cannot be
    // opened; true once it is. *arrived (when given) tells whether this call
    // is the one that found it. A file kept open (closeWhenReady false) stays
    // open until ReleaseAll.
    bool Request(uint32_t fileId, bool closeWhenReady, bool* arrived = nullptr);
    // Closes the files kept open and forgets every record: the next request
    // of a file asks the downloader again.
    void ReleaseAll();
    unsigned Count() const { return unsigned(m_records.size()); }

  private:
    struct Record
    {
        HFile file = nullptr;
        bool ready = false;
    };
    uint32_t m_downloadFlags;
    std::unordered_map<uint32_t, Record> m_records;
};
