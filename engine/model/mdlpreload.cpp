// The model preloader: models asked for ahead of use are made as soon as
// their runtime stream is in the archive, and up to 32 made models are kept
// alive, the least recently asked for going first.
#include "engine/model/mdlint.h"

#include "engine/model/mdlbloat.h"

#include "base/rtl/rtlcore.h"

#include <algorithm>
#include <unordered_map>

namespace {

const unsigned MODEL_PRELOAD_KEEP = 32;

struct MdlPreload
{
    uint32_t m_fileId;
    HFile m_stream;
    HModel m_model;
};

// Records by file id, and in order of use (oldest first).
std::unordered_map<uint32_t, MdlPreload*> s_preloads;
std::vector<MdlPreload*> s_recent;

// Makes the model once its data is present; true when it has one.
bool MdlPreloadComplete(MdlPreload* record)
{
    if (record->m_model)
        return true;
    if (!FileGetSize(record->m_stream))
        return false;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(record->m_fileId, name);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    record->m_model = ModelLoadDefault(name, origin);
    HandleClose(record->m_stream);
    record->m_stream = nullptr;
    return true;
}

void MdlPreloadDestroy(MdlPreload* record)
{
    s_preloads.erase(record->m_fileId);
    HandleCloseSafe(record->m_stream);
    HandleCloseSafe(record->m_model);
    delete record;
}

void MdlPreloadTouch(MdlPreload* record)
{
    auto it = std::find(s_recent.begin(), s_recent.end(), record);
    if (it != s_recent.end())
        s_recent.erase(it);
    s_recent.push_back(record);
}

} // namespace

bool ModelPreload(const char16_t* name)
{
    const uint32_t fileId = FileIdFromName(name);
    if (!fileId)
        return true;
    auto found = s_preloads.find(fileId);
    if (found != s_preloads.end()) {
        const bool made = MdlPreloadComplete(found->second);
        MdlPreloadTouch(found->second);
        return made;
    }
    if (MdlIsFileLoaded(name) || !FileHasDefaultArchive())
        return true;
    unsigned error = 0;
    HFile stream = FileOpenStream(nullptr, fileId, MDL_STREAM_RUNTIME, FILE_OPEN_READ, &error);
    if (!stream)
        return true;
    MdlPreload* record = new MdlPreload{fileId, stream, nullptr};
    s_preloads[fileId] = record;
    s_recent.push_back(record);
    return MdlPreloadComplete(record);
}

void ModelPreloadUpdate()
{
    for (MdlPreload* record : s_recent)
        MdlPreloadComplete(record);
    size_t count = s_recent.size();
    for (size_t i = 0; i < s_recent.size() && count > MODEL_PRELOAD_KEEP;) {
        MdlPreload* record = s_recent[i];
        if (!record->m_model) {
            ++i;
            continue;
        }
        s_recent.erase(s_recent.begin() + long(i));
        MdlPreloadDestroy(record);
        --count;
    }
}

void ModelPreloadFlush()
{
    std::vector<MdlPreload*> records;
    records.swap(s_recent);
    for (MdlPreload* record : records)
        MdlPreloadDestroy(record);
}

unsigned ModelPreloadGetCount()
{
    return unsigned(s_recent.size());
}
