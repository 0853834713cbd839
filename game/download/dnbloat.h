// Expansion ("bloating") of downloaded files into the form the game loads.
// Until the downloader's expansions by file type exist, every file is kept
// as it was downloaded: no expansion, nothing deferred.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// Bits of DownloadBloatFlags: expand on the client context; may be deferred.
const uint32_t DOWNLOAD_BLOAT_CLIENT = 0x1;
const uint32_t DOWNLOAD_BLOAT_DEFER = 0x2;

inline uint32_t DownloadBloatFlags(uint32_t /*bytes*/, const void* /*data*/)
{
    return 0;
}

// Expands a file: failed is set on an unusable file; newData receives the
// expanded form (left empty when the data is kept as it is). stepState, when
// given, carries an expansion done in steps (null when finished).
inline void DownloadBloat(uint32_t /*fileId*/, uint32_t /*bytes*/, const void* /*data*/,
                          unsigned* failed, TArray<uint8_t>* newData, void** stepState)
{
    *failed = 0;
    newData->Clear();
    if (stepState)
        *stepState = nullptr;
}
