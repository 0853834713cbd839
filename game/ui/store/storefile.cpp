/*
 * Keeps one table of downloaded files, built on first use, and passes requests, release and
 * counting on to it; an arrival that a request reports is broadcast at once.
 */
#include "game/ui/store/storefile.h"

#include "base/rtl/file.h"
#include "engine/frame/frame.h"
#include "game/download/dnapi.h"
#include "game/ui/store/storeshopcart.h"

namespace {

CDownloadedFiles& StorefileTable()
{
    static CDownloadedFiles s_files(DOWNLOAD_FLAG_HIGH_PRIORITY);
    return s_files;
}

} // namespace

bool StoreFileRequest(uint32_t fileId, bool closeWhenReady)
{
    bool arrived = false;
    if (!StorefileTable().Request(fileId, closeWhenReady, &arrived))
        return false;
    if (arrived)
        FrameBroadcastMessage(STORE_MSG_FILE_READY, StoreMsgParam(fileId), nullptr);
    return true;
}

bool StoreFileRequestAndClose(uint32_t fileId)
{
    return StoreFileRequest(fileId, true);
}

void StoreFileRequestCategory(const ConstStoreCategory* category)
{
    if (!category || !category->first)
        return;
    const uint32_t kind = StoreRegionKind();
    // last is inclusive, so the loop also visits the entry it points to.
    for (const ConstStoreEntry* const* at = category->first; at <= category->last; ++at) {
        if (!StoreRowInRegion(*at, kind))
            continue;
        // Slots that hold 0 name no file and are skipped.
        for (uint32_t fileId : (*at)->files)
            if (fileId)
                StoreFileRequest(fileId, false);
    }
}

void StoreFileReleaseAll()
{
    StorefileTable().ReleaseAll();
}

unsigned StoreFileCount()
{
    return StorefileTable().Count();
}
