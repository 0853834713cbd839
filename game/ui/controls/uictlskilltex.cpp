// The skill icon texture cache.
#include "game/ui/controls/uictlskilltex.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtexture.h"

namespace {

const uint32_t TEXTURE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL;

} // namespace

// Must run before any lookup or load, and again only after Destroy, which resets the table
// pointer.
void GmCtlTextureCache::Create()
{
    ASSERT_MSG(!m_textureTable, "!m_textureTable");
    m_textureTable = MEM_NEW(std::remove_pointer_t<decltype(m_textureTable)>);
    m_textureTable->SetSlotCount(HASH_SLOT_COUNT_INITIAL);
    m_textureCount = 0;
    m_conversion = nullptr;
}

void GmCtlTextureCache::Destroy()
{
    ASSERT_MSG(m_textureTable, "m_textureTable");
    // Free deletes the record, so its successor is fetched first. Each holder must have released
    // its icons by now.
    for (CRecord* record = m_textureTable->Head(); record;) {
        CRecord* next = m_textureTable->Next(record);
        ASSERT_MSG(!record->GetReferenceCount(), "!imageRecord->GetReferenceCount()");
        Free(record);
        record = next;
    }
    ASSERT_MSG(!m_textureCount, "!m_textureCount");
    if (m_conversion) {
        MEM_FREE(m_conversion);
        m_conversion = nullptr;
    }
    m_textureTable->Destroy();
    MEM_DELETE(m_textureTable);
    m_textureTable = nullptr;
}

// The cache keeps its own copy, so the caller's structure need not outlive the call. A later
// conversion overwrites the same allocation.
void GmCtlTextureCache::SetConversion(const Conversion* conversion)
{
    if (!conversion) {
        if (m_conversion)
            MEM_FREE(m_conversion);
        m_conversion = nullptr;
        return;
    }
    if (!m_conversion)
        m_conversion = static_cast<Conversion*>(MEM_ALLOC(sizeof(Conversion)));
    *m_conversion = *conversion;
}

// Adds a record with count 0, so Trim may drop it until someone acquires it. A file that gives no
// texture is recorded with a null one, and later requests find that record instead of trying the
// file again.
GmCtlTextureCache::CRecord* GmCtlTextureCache::Load(uint32_t fileId)
{
    CRecord* record = MEM_NEW(CRecord);
    record->SetValue(fileId);
    char16_t name[FILE_ID_STREAM_NAME_CHARS];
    FileIdStreamToName(fileId, 0, name);
    HGrTexture texture = GrTextureCreateFromFile(name, TEXTURE_FLAGS);
    if (m_conversion && texture) {
        HGrTexture converted = GrTextureCreateEmpty(
            m_conversion->format, GrDims{m_conversion->width, m_conversion->height}, 0, TEXTURE_FLAGS);
        // If the converted texture can't be created, the loaded one is kept in its own format and
        // size.
        if (converted) {
            GrTextureCopy(converted, GrPos{0, 0}, texture, 0);
            HandleClose(texture);
            texture = converted;
        }
    }
    record->m_texture = texture;
    m_textureTable->Add(record, HashKey32(fileId));
    ++m_textureCount;
    return record;
}

// Closes the cache's own handle only; handles given out by Acquire and Get are duplicates that
// their callers close. The count isn't checked here, so callers must make sure that it is 0.
void GmCtlTextureCache::Free(CRecord* record)
{
    HandleCloseSafe(record->m_texture);
    m_textureTable->Remove(record);
    MEM_DELETE(record);
    ASSERT_MSG(m_textureCount, "m_textureCount");
    --m_textureCount;
}

const GmCtlTextureCache::CRecord* GmCtlTextureCache::Find(uint32_t fileId) const
{
    ASSERT_MSG(m_textureTable, "m_textureTable");
    const THashKeyVal<uint32_t> key(fileId);
    return m_textureTable->Find(HashKey32(fileId), key);
}

GmCtlTextureCache::CRecord* GmCtlTextureCache::Touch(uint32_t fileId)
{
    CRecord* record = const_cast<CRecord*>(Find(fileId));
    return record ? record : Load(fileId);
}

namespace {

// Moves the record to the end of the table's full list (most recently used)
// by relinking it; nothing is allocated.
template <class Table, class Record>
void GmctlskilltexMakeRecent(Table* table, Record* record)
{
    CBaseLink& link = table->GetHashLink(record)->m_linkToFull;
    link.Unlink();
    ListLinkBase(&table->m_fullList, record, LIST_LINK_BEFORE, nullptr);
}

// A record without a texture yields null, so callers of Acquire and Get must expect a null handle.
HGrTexture GmctlskilltexDuplicate(HGrTexture texture)
{
    return texture ? HandleDuplicate(texture) : nullptr;
}

} // namespace

// Each call needs one Release of the same file id. Passing null for the texture only counts the
// holder: no handle is made and the use order stays.
void GmCtlTextureCache::Acquire(uint32_t fileId, HGrTexture* texture)
{
    CRecord* record = Touch(fileId);
    ++record->m_referenceCount;
    if (texture) {
        *texture = GmctlskilltexDuplicate(record->m_texture);
        GmctlskilltexMakeRecent(m_textureTable, record);
    }
}

// Leaves the count alone, so the caller must already hold the file through Acquire. The new handle
// is closed separately from the Release.
void GmCtlTextureCache::Get(uint32_t fileId, HGrTexture* texture)
{
    CRecord* record = const_cast<CRecord*>(Find(fileId));
    ASSERT_MSG(record, "textureRecord");
    ASSERT_MSG(record->GetReferenceCount(), "textureRecord->GetReferenceCount()");
    ASSERT_MSG(texture, "texture");
    *texture = GmctlskilltexDuplicate(record->m_texture);
    GmctlskilltexMakeRecent(m_textureTable, record);
}

// At count 0 the record stays in the table, so a new Acquire needs no loading until Trim drops it.
void GmCtlTextureCache::Release(uint32_t fileId)
{
    CRecord* record = const_cast<CRecord*>(Find(fileId));
    ASSERT_MSG(record, "textureRecord");
    ASSERT_MSG(record->m_referenceCount, "m_referenceCount");
    --record->m_referenceCount;
}

void GmCtlTextureCache::Trim(unsigned limit)
{
    ASSERT_MSG(m_textureTable, "m_textureTable");
    if (m_textureCount <= limit)
        return;
    // With records A, B, C, D, E in use order, B held and a limit of 3, the excess is 2: A is
    // freed, B skipped, C freed, and the walk ends with B, D, E.
    unsigned excess = m_textureCount - limit;
    for (CRecord* record = m_textureTable->Head(); record && excess;) {
        CRecord* next = m_textureTable->Next(record);
        if (!record->m_referenceCount) {
            Free(record);
            --excess;
        }
        record = next;
    }
}

// Returns how many ids were written; fileIds must have room for max of them.
unsigned GmCtlTextureCache::GetOrder(uint32_t* fileIds, unsigned max) const
{
    unsigned count = 0;
    for (const CRecord* record = m_textureTable->Head(); record && count < max;
         record = m_textureTable->Next(record))
        fileIds[count++] = record->GetValue();
    return count;
}
