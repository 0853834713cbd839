#include "game/ui/store/storefile.h"

#include "base/rtl/file.h"
#include "engine/frame/frame.h"
#include "game/download/dnapi.h"
#include "game/ui/store/storeshopcart.h"

#include <unordered_map>

namespace {

struct StoreFileRecord
{
    HFile file = nullptr;
    bool ready = false;
};

std::unordered_map<uint32_t, StoreFileRecord>& StorefileTable()
{
    static std::unordered_map<uint32_t, StoreFileRecord> s_records;
    return s_records;
}

} // namespace

bool StoreFileRequest(uint32_t fileId, bool closeWhenReady)
{
    if (!fileId)
        return false;
    auto& table = StorefileTable();
    auto found = table.find(fileId);
    if (found == table.end()) {
        DownloadRequest(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
        found = table.emplace(fileId, StoreFileRecord{}).first;
    }
    StoreFileRecord& record = found->second;
    if (record.ready)
        return true;
    if (!record.file) {
        unsigned error = 0;
        record.file = FileOpenById(fileId, FILE_OPEN_READ, &error);
        if (!record.file)
            return false;
    }
    if (!FileGetSize(record.file))
        return false;
    record.ready = true;
    if (closeWhenReady) {
        HandleClose(record.file);
        record.file = nullptr;
    }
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
    for (const ConstStoreEntry* const* at = category->first; at <= category->last; ++at) {
        if (!StoreRowInRegion(*at, kind))
            continue;
        for (uint32_t fileId : (*at)->files)
            if (fileId)
                StoreFileRequest(fileId, false);
    }
}

void StoreFileReleaseAll()
{
    for (auto& [id, record] : StorefileTable())
        if (record.file)
            HandleClose(record.file);
    StorefileTable().clear();
}

unsigned StoreFileCount()
{
    return unsigned(StorefileTable().size());
}
