// Chunk file images: a table of chunk records over an image in memory.
#include "base/rtl/riff.h"

#include "base/rtl/byteorder.h"
#include "base/rtl/hash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"

namespace {

// Keeps a chunk file as a table of records, one per id, each pointing either into the image bytes
// or into its own write buffer. Opening checks the header and indexes the chunks without copying
// them one by one; creating starts with an empty table that is filled by paired begin and end
// write calls. Read and write locks on a chunk exclude each other through assertions. A running
// byte total, adjusted whenever a chunk gains or loses data, gives the serialised size, and
// serialising relies on it to size its output.
const unsigned CHUNK_FLAG_WRITE_LOCK = 0x1;
const unsigned CHUNK_WRITE_GROW_STEP = 256;

struct CChunk : THashKeyVal<uint32_t>
{
    explicit CChunk(uint32_t id) : THashKeyVal<uint32_t>(id) {}

    CHashLink m_hashLink;
    unsigned m_flags = 0;
    unsigned m_readLock = 0;
    // Valid only together with m_bytes: a chunk with zero bytes counts as empty, whatever the
    // pointer holds.
    const uint8_t* m_data = nullptr; // into the image, or into m_write
    unsigned m_bytes = 0;
    TArray<uint8_t> m_write{CHUNK_WRITE_GROW_STEP};
};

class CRiff : public CRefObj
{
  public:
    ~CRiff() override;

    CChunk* Find(uint32_t id) const { return m_chunks.Find(THashKeyVal<uint32_t>(id)); }
    CChunk* FindOrAdd(uint32_t id);

    unsigned m_type = RIFF_TYPE_INVALID;
    unsigned m_flags = 0;
    // Always the header plus 8 + size for each chunk that has data; empty chunks add nothing. One
    // chunk of 10 bytes and one of 0 give 5 + 18 = 23.
    unsigned m_bytes = RIFF_HEADER_BYTES;
    const uint8_t* m_data = nullptr; // owned unless RIFF_OPEN_NO_COPY
    HASHTABLE_DECLARE(CChunk, THashKeyVal<uint32_t>, m_hashLink) m_chunks;
};

CRiff::~CRiff()
{
    // Each record is unlinked before it is deleted, so the table never refers to a freed chunk.
    while (CChunk* chunk = m_chunks.Head()) {
        m_chunks.Remove(chunk);
        MEM_DELETE(chunk);
    }
    m_chunks.Destroy();
    if (!(m_flags & RIFF_OPEN_NO_COPY))
        MEM_FREE(const_cast<uint8_t*>(m_data));
}

// A new record starts with no bytes and is not yet in the image total; the caller adds its size
// once it has data.
CChunk* CRiff::FindOrAdd(uint32_t id)
{
    if (CChunk* chunk = Find(id))
        return chunk;
    CChunk* chunk = MEM_NEW(CChunk, id);
    m_chunks.Add(chunk);
    return chunk;
}

CRiff* GetRiff(HRiff riff)
{
    CRefObj* object = HandleLookup(riff, HANDLE_KEY_ANY);
    ASSERT_MSG(object, "riff");
    return static_cast<CRiff*>(object);
}

HRiff MakeHandle(CRiff* riff)
{
    return HandleCreate<HRiff>(riff, "HRiff", HANDLE_KEY_ANY);
}

// Reads the chunks that follow the header.
void ReadChunks(CRiff* riff, unsigned bytes)
{
    const uint8_t* data = riff->m_data;
    uint64_t offset = RIFF_HEADER_BYTES;
    // The caller has checked that bytes is at least 5, and offset never passes bytes, so this
    // unsigned subtraction cannot wrap.
    while (bytes - offset >= RIFF_CHUNK_HEADER_BYTES) {
        uint32_t id = ByteLoadLe32(data + offset);
        uint32_t size = ByteLoadLe32(data + offset + 4);
        uint64_t dataOffset = offset + RIFF_CHUNK_HEADER_BYTES;
        // Comparing with what remains avoids adding an untrusted size to an offset. In a 20-byte
        // image the first chunk's data starts at 13, leaving 7: size 7 fits exactly, size 8 ends
        // the reading.
        if (size > bytes - dataOffset) {
            LOG_AT(2, "Riff: Chunk %u at offset %u declares %u bytes, %u remain; dropping it",
                   unsigned(id), unsigned(offset), unsigned(size), unsigned(bytes - dataOffset));
            return;
        }
        // Advances before the empty test, so that the continue below moves on to the next chunk.
        offset = dataOffset + size;
        if (!size) {
            LOG_AT(1, "Riff: Discarding zero byte chunk %u", unsigned(id));
            continue;
        }
        CChunk* chunk = riff->FindOrAdd(id);
        // A repeated id reuses its record, so the earlier size must leave the total first. Sizes
        // 10 and then 4 under one id take it from 5 to 23, back to 5, then to 17.
        if (chunk->m_bytes)
            riff->m_bytes -= chunk->m_bytes + RIFF_CHUNK_HEADER_BYTES;
        chunk->m_data = data + dataOffset;
        chunk->m_bytes = size;
        riff->m_bytes += size + RIFF_CHUNK_HEADER_BYTES;
    }
    if (offset != bytes)
        LOG_AT(2, "Riff: %u bytes after the last chunk are too few for a chunk header",
               unsigned(bytes - offset));
}

} // namespace

unsigned RiffGetType(unsigned bytes, const void* data)
{
    ASSERT(data);
    if (bytes < RIFF_HEADER_BYTES)
        return RIFF_TYPE_INVALID;
    const uint8_t* header = static_cast<const uint8_t*>(data);
    // Type 0 passes this test but equals RIFF_TYPE_INVALID, so returning the byte still reports it
    // as invalid.
    if (ByteLoadLe32(header) != RIFF_SIGNATURE || header[4] >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    return header[4];
}

HRiff RiffOpen(unsigned flags, unsigned bytes, const void* data)
{
    ASSERT(data);
    // The bytes come from a file or the network: a bad header is an error
    // the caller handles, never a failed check.
    if (RiffGetType(bytes, data) == RIFF_TYPE_INVALID) {
        LOG_AT(2, "Riff: Not a chunk file (%u bytes)", bytes);
        return nullptr;
    }
    CRiff* riff = MEM_NEW(CRiff);
    riff->m_flags = flags;
    riff->m_type = static_cast<const uint8_t*>(data)[4];
    if (flags & RIFF_OPEN_NO_COPY)
        riff->m_data = static_cast<const uint8_t*>(data);
    else
        riff->m_data = static_cast<const uint8_t*>(MEM_ALLOC_COPY(data, bytes));
    // Runs after m_data is set, because the records must point into the copy when one was made,
    // not into the caller's buffer.
    ReadChunks(riff, bytes);
    return MakeHandle(riff);
}

HRiff RiffCreate(unsigned type)
{
    ASSERT(type > RIFF_TYPE_INVALID && type < RIFF_TYPES);
    CRiff* riff = MEM_NEW(CRiff);
    riff->m_type = type;
    riff->m_flags = RIFF_CREATE_WRITE;
    return MakeHandle(riff);
}

unsigned RiffGetImageType(HRiff riff)
{
    return GetRiff(riff)->m_type;
}

unsigned RiffGetBytes(HRiff riff)
{
    return GetRiff(riff)->m_bytes;
}

const void* RiffChunkLock(HRiff handle, uint32_t chunkId, unsigned* bytes)
{
    ASSERT(bytes);
    *bytes = 0;
    CRiff* riff = GetRiff(handle);
    CChunk* chunk = riff->Find(chunkId);
    if (!chunk)
        return nullptr;
    ASSERT_MSG(!(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK),
               "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    // Counted before the empty test, so an empty chunk that yields null still holds a read lock to
    // be removed, while an absent chunk holds none.
    ++chunk->m_readLock;
    if (!chunk->m_bytes)
        return nullptr;
    *bytes = chunk->m_bytes;
    return chunk->m_data;
}

void RiffChunkUnlock(HRiff handle, uint32_t chunkId)
{
    CChunk* chunk = GetRiff(handle)->Find(chunkId);
    ASSERT(chunk);
    ASSERT_MSG(chunk->m_readLock, "chunk->readLock");
    --chunk->m_readLock;
}

TArray<uint8_t>* RiffChunkBeginWrite(HRiff handle, uint32_t chunkId)
{
    CRiff* riff = GetRiff(handle);
    ASSERT_MSG(riff->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND),
               "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    CChunk* chunk = riff->Find(chunkId);
    if (chunk) {
        ASSERT_MSG(!(riff->m_flags & RIFF_CREATE_APPEND), "!(riff->flags & RIFF_CREATE_APPEND)");
        ASSERT_MSG(!(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK),
                   "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
        ASSERT_MSG(!chunk->m_readLock, "!chunk->readLock");
        // Only data that was counted stops counting: an empty chunk never was.
        if (chunk->m_bytes) {
            // Strictly greater, because the 5 header bytes stay in the total even when this is the
            // only chunk.
            ASSERT_MSG(riff->m_bytes > chunk->m_bytes + RIFF_CHUNK_HEADER_BYTES,
                       "riff->bytes > chunk->bytes + sizeof(ChunkHdr)");
            riff->m_bytes -= chunk->m_bytes + RIFF_CHUNK_HEADER_BYTES;
        }
        // With its size at zero, the chunk is left out of both the total and any serialising until
        // the write ends.
        chunk->m_data = nullptr;
        chunk->m_bytes = 0;
    } else {
        chunk = riff->FindOrAdd(chunkId);
    }
    chunk->m_flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->m_write.Truncate(0);
    return &chunk->m_write;
}

void RiffChunkEndWrite(HRiff handle, uint32_t chunkId)
{
    CRiff* riff = GetRiff(handle);
    ASSERT_MSG(riff->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND),
               "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    CChunk* chunk = riff->Find(chunkId);
    ASSERT(chunk);
    ASSERT_MSG(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK, "chunk->flags & CHUNK_FLAG_WRITE_LOCK");
    chunk->m_flags &= ~CHUNK_FLAG_WRITE_LOCK;
    // The pointer is taken only now, since the buffer may have moved as it grew during the write.
    chunk->m_data = chunk->m_write.Ptr();
    chunk->m_bytes = chunk->m_write.Count();
    if (chunk->m_bytes)
        riff->m_bytes += chunk->m_bytes + RIFF_CHUNK_HEADER_BYTES;
}

void RiffSerialize(HRiff handle, TArray<uint8_t>* out)
{
    ASSERT(out);
    CRiff* riff = GetRiff(handle);
    unsigned start = out->Count();
    // Grown once to the final size, before any pointer is taken. What the array already held stays
    // in front: with 100 elements present and a 23-byte image, writing starts at 100 and ends at
    // 123.
    out->SetCount(start + riff->m_bytes);
    uint8_t* ptr = out->Ptr() + start;
    uint8_t* term = out->Term();
    ByteStoreLe32(ptr, RIFF_SIGNATURE);
    ptr[4] = uint8_t(riff->m_type);
    ptr += RIFF_HEADER_BYTES;
    for (CChunk* chunk = riff->m_chunks.Head(); chunk; chunk = riff->m_chunks.Next(chunk)) {
        if (!chunk->m_bytes) // empty, or being written
            continue;
        uint8_t* chunkTerm = ptr + RIFF_CHUNK_HEADER_BYTES + chunk->m_bytes;
        ASSERT_MSG(chunkTerm <= term, "chunkTerm <= term");
        ByteStoreLe32(ptr, chunk->GetValue());
        ByteStoreLe32(ptr + 4, chunk->m_bytes);
        MemCopy(ptr + RIFF_CHUNK_HEADER_BYTES, chunk->m_data, chunk->m_bytes);
        ptr = chunkTerm;
    }
    // Holds only if the running total matches the chunks just written, so it checks the accounting
    // of every read and write before it.
    ASSERT_MSG(ptr == term, "ptr == term");
}
