// Expansion of downloaded files by type.
#include "game/download/dnbloat.h"

#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/img/imgttex.h"
#include "engine/map/mapbloat.h"
#include "engine/model/model.h"

#include <cstring>

// The two four-byte marks are tested before the chunk header, and data shorter than four bytes
// skips them. The results are not the chunk type numbers: type 1 becomes 2, type 2 becomes 4 and
// type 8 becomes 7.
EDownloadBloatType DownloadBloatGetType(uint32_t bytes, const void* data)
{
    if (!data)
        return DOWNLOAD_BLOAT_NONE;
    if (bytes >= 4 && !std::memcmp(data, "TTEX", 4))
        return DOWNLOAD_BLOAT_TEXTURE;
    if (bytes >= 4 && !std::memcmp(data, "TTTX", 4))
        return DOWNLOAD_BLOAT_TERRAIN_TEX;
    switch (RiffGetType(bytes, data)) {
        case 0:
            return DOWNLOAD_BLOAT_NONE;
        case 1:
            return DOWNLOAD_BLOAT_SERVER_MAP;
        case 2:
            return DOWNLOAD_BLOAT_MODEL;
        case 3:
            return DOWNLOAD_BLOAT_MAP;
        case 5:
            return DOWNLOAD_BLOAT_MODEL_ALT;
        case 8:
            return DOWNLOAD_BLOAT_CHUNK_PLAIN;
        default:
            return DOWNLOAD_BLOAT_REFUSED;
    }
}

uint32_t DownloadBloatFlags(uint32_t bytes, const void* data)
{
    return DownloadBloatGetType(bytes, data) == DOWNLOAD_BLOAT_MAP
               ? DOWNLOAD_BLOAT_CLIENT | DOWNLOAD_BLOAT_DEFER
               : 0;
}

void DownloadBloat(uint32_t fileId, uint32_t bytes, const void* data, unsigned* failed,
                   TArray<uint8_t>* newData, void** stepState)
{
    *failed = 0;
    // Cleared first because an empty result tells the caller to keep the downloaded data.
    newData->Clear();
    const EDownloadBloatType type = DownloadBloatGetType(bytes, data);
    bool ok = true;
    switch (type) {
        case DOWNLOAD_BLOAT_NONE:
        case DOWNLOAD_BLOAT_CHUNK_PLAIN:
            // A non-null state means work is still pending, so each path that finishes in one call
            // must reset it.
            if (stepState)
                *stepState = nullptr;
            return;
        case DOWNLOAD_BLOAT_SERVER_MAP:
        case DOWNLOAD_BLOAT_REFUSED:
            // A file the client never loads: reported as a failed file.
            LogMsg(2, "Bloating refused %#08x: chunk file of type %u", fileId,
                   RiffGetType(bytes, data));
            if (stepState)
                *stepState = nullptr;
            *failed = 1;
            return;
        case DOWNLOAD_BLOAT_TEXTURE:
            ok = ImgTtexBloat(bytes, static_cast<const uint8_t*>(data), newData,
                              reinterpret_cast<ImgTtexBloatState**>(stepState));
            break;
        case DOWNLOAD_BLOAT_MAP:
            // newData is not passed on, so a map that expands well leaves it empty.
            ok = MapBloatFile(fileId, bytes, data, 0, 0, 0) != 0;
            if (stepState)
                *stepState = nullptr;
            break;
        case DOWNLOAD_BLOAT_MODEL:
        case DOWNLOAD_BLOAT_MODEL_ALT:
            // The step state is handed through and may come back non-null; the result is then
            // judged on a later call.
            ok = ModelBloat(fileId, bytes, data, stepState) != 0;
            break;
        case DOWNLOAD_BLOAT_TERRAIN_TEX:
            // Gives no result to test, so ok stays true for this type.
            MapBloatTexture(bytes, data, newData);
            if (stepState)
                *stepState = nullptr;
            break;
    }
    // An expansion still working in steps says nothing yet.
    if (stepState && *stepState)
        return;
    if (!ok) {
        *failed = 1;
        // Drops partial output so that it cannot be taken for an expanded file.
        newData->Clear();
        return;
    }
    // Only logs; the file still counts as good. For 100 bytes of input the first 100 bytes of
    // output are compared. The size test comes first because comparing against shorter output
    // would read past its end.
    if (newData->Count() &&
        (newData->Count() < bytes || std::memcmp(newData->Ptr(), data, bytes) != 0))
        LogMsg(2, "Bloating mismatch %#x type %u", fileId, unsigned(type));
}

void DownloadInstallExpander()
{
    // Static because the file client is given its address, which must outlive this call.
    static const FileCliExpander s_expander = {DownloadBloatFlags, DownloadBloat};
    FileCliSetExpander(&s_expander);
}
