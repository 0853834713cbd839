// The texture cache of the skill icons: textures loaded from content files,
// keyed by file id, counted per holder and kept in use order (least recently
// used first), so that an icon shown by many controls is loaded once and
// icons no control holds can be dropped when the cache grows.
#pragma once

#include "base/rtl/hash.h"
#include "engine/gr/gr.h"

#include <cstdint>

class GmCtlTextureCache
{
  public:
    // Every texture loaded while a conversion is set is copied into an empty
    // texture of that format and size.
    struct Conversion
    {
        unsigned format;
        unsigned width, height;
    };

    struct CRecord : THashKeyVal<uint32_t>
    {
        CHashLink m_hashLink;
        HGrTexture m_texture = nullptr;
        uint32_t m_referenceCount = 0;
        uint32_t GetReferenceCount() const { return m_referenceCount; }
    };

    void Create();
    // Every record must be unreferenced.
    void Destroy();
    // Null: no conversion. Textures already loaded stay as they are.
    void SetConversion(const Conversion* conversion);
    // Count + 1, loading the file if absent. With an out pointer: a new
    // handle of the texture (the caller closes it), and the record becomes
    // the most recently used.
    void Acquire(uint32_t fileId, HGrTexture* texture);
    // A new handle of a referenced record's texture; most recently used.
    void Get(uint32_t fileId, HGrTexture* texture);
    // Count - 1; nothing is freed and the use order stays.
    void Release(uint32_t fileId);
    // Loads the file if absent; count and use order stay.
    CRecord* Touch(uint32_t fileId);
    // Drops unreferenced records, least recently used first, until at most
    // `limit` remain (referenced records stay, so more may remain).
    void Trim(unsigned limit);

    unsigned GetCount() const { return m_textureCount; }
    // The record of the file, null when absent (for tests and tools).
    const CRecord* Find(uint32_t fileId) const;
    // The file ids in use order, least recently used first (up to max).
    unsigned GetOrder(uint32_t* fileIds, unsigned max) const;

  private:
    CRecord* Load(uint32_t fileId);
    void Free(CRecord* record);

    HASHTABLE_DECLARE(CRecord, THashKeyVal<uint32_t>, m_hashLink)* m_textureTable = nullptr;
    unsigned m_textureCount = 0;
    Conversion* m_conversion = nullptr;
};
