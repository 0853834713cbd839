// The texture file cache and its per-frame loader, shared by 2D and cube
// textures.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grtexint.h"

namespace {

// The name messages show: the path, or an archive file's id.
std::string GrtexloadDisplayName(const std::u16string& path)
{
    char16_t buffer[FILE_DISPLAY_NAME_CHARS];
    const char16_t* shown = FileGetDisplayName(path.c_str(), buffer);
    char text[512];
    StrToUtf8(text, shown, sizeof(text));
    return text;
}

} // namespace

CIGrTexFileLoader::Key CIGrTexFileLoader::KeyOf(const char16_t* name, bool mipKey)
{
    // Only ASCII letters are folded, so "Sky.DDS" and "sky.dds" share a record, while other
    // spellings of a path, such as a different slash, do not.
    std::u16string lower(name);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return {lower, mipKey};
}

CIGrTexFile* CIGrTexFileLoader::Find(const char16_t* name, bool mipKey)
{
    auto found = m_cache.find(KeyOf(name, mipKey));
    return found != m_cache.end() ? found->second : nullptr;
}

CIGrTexFile* CIGrTexFileLoader::Add(const char16_t* name, bool mipKey, CIGrTextureData* texture)
{
    auto* file = new CIGrTexFile;
    file->name = name;
    file->mipKey = mipKey;
    // Starting from the current frame makes ProcessFrame wait the retry interval before its first
    // attempt.
    file->stamp = m_frame;
    file->texture = texture;
    m_cache[KeyOf(name, mipKey)] = file;
    m_pending.push_back(file);
    return file;
}

void CIGrTexFileLoader::Uncache(CIGrTexFile* file)
{
    if (!file->cached)
        return;
    // Erases only while cached: once taken out, the same key may belong to a newer record.
    m_cache.erase(KeyOf(file->name.c_str(), file->mipKey));
    file->cached = false;
}

void CIGrTexFileLoader::Requeue(CIGrTexFile* file)
{
    // The pending flag mirrors membership of m_pending, so this keeps a record from being queued
    // twice.
    if (file->pending)
        return;
    file->pending = true;
    m_pending.push_back(file);
}

void CIGrTexFileLoader::Free(CIGrTexFile* file)
{
    if (file->cached)
        m_cache.erase(KeyOf(file->name.c_str(), file->mipKey));
    if (file->pending)
        m_pending.remove(file);
    if (file->file)
        HandleClose(file->file);
    delete file;
}

bool CIGrTexFileLoader::Load(CIGrTexFile* file, bool blocking, uint32_t* bytesRead)
{
    if (!file->pending)
        return true;
    CIGrTextureData* texture = file->texture;
    if (!file->file) {
        unsigned error = 0;
        file->file = FileOpen(file->name.c_str(), FILE_OPEN_READ, &error);
        if (!file->file) {
            // Missing content may still arrive: the record stays pending and
            // is tried again; the name is reported once.
            if (!file->reported) {
                file->reported = true;
                LOG_AT(2, "%s '%s' file not found", m_label,
                       GrtexloadDisplayName(file->name).c_str());
            }
            // A texture that already shows something keeps it while the file is missing.
            if (!HasPixels(texture))
                SetPlaceholder(texture);
            return false;
        }
    }
    // True here means only that nothing has failed: the file stays open and the record pending,
    // and a later call reads it. A blocking call goes straight on to the read.
    if (!blocking && !FileIsReady(file->file))
        return true;
    uint32_t bytes = 0;
    void* data = FileReadAll(file->file, &bytes);
    if (bytesRead)
        *bytesRead += bytes;
    void* pixels = nullptr;
    unsigned format = 0;
    GrDims dims{0, 0};
    unsigned levels = 0;
    const bool decoded = Decode(bytes, data, &pixels, &format, &dims, &levels);
    FileRelease(file->file, data);
    HandleClose(file->file);
    file->file = nullptr;
    file->pending = false;
    m_pending.remove(file);

    const char* problem = nullptr;
    if (!decoded)
        problem = "%s '%s' format unrecognized";
    else if (dims.x < 4 || dims.y < 4)
        problem = "%s '%s' dimensions too small";
    else if (!MathIsPow2(dims.x) || !MathIsPow2(dims.y))
        problem = "%s '%s' dimensions not a power of two";
    if (problem) {
        FreePixels(pixels);
        LOG_AT(2, problem, m_label, GrtexloadDisplayName(file->name).c_str());
        SetPlaceholder(texture);
        return false;
    }
    // Undoes the mark an earlier placeholder may have left, before the real pixels go in.
    texture->m_valid = true;
    SetPixels(texture, pixels, format, dims, levels);
    return true;
}

void CIGrTexFileLoader::ProcessFrame()
{
    ++m_frame;
    uint32_t bytes = 0;
    // Each record is tried at most once per call: tried ones move to the end.
    size_t count = m_pending.size();
    // The budget is checked before each file, not within it, so the last one read may go past it.
    while (count-- && !m_pending.empty() && bytes < GR_TEXTURE_FRAME_BYTES) {
        CIGrTexFile* file = m_pending.front();
        // Records added or tried go to the end with the current stamp, so when the front has not
        // waited long enough the loop stops instead of searching on. The unsigned difference
        // survives a wrap of the counter: frame 2 minus stamp 0xFFFFFFFE is 4.
        if (m_frame - file->stamp < GR_TEXTURE_RETRY_FRAMES)
            break;
        file->stamp = m_frame;
        // Moved to the end without freeing and making its node anew.
        m_pending.splice(m_pending.end(), m_pending, m_pending.begin());
        // Comes after the move, because a finished load removes the record from the list and the
        // front would then be a different one.
        Load(file, false, &bytes);
    }
}
