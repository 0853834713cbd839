// Files the benchmarks write into their archives: a file id's name and one
// stream of a file written whole.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/handle.h"

#include <cstdint>
#include <string>
#include <vector>

inline std::u16string BenchFileName(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return name;
}

// False when the stream cannot be opened for writing.
inline bool BenchFilePut(HArchive archive, uint32_t fileId, unsigned stream,
                         const std::vector<uint8_t>& bytes)
{
    unsigned error = 0;
    HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    return true;
}
