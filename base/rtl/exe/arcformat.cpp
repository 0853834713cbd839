/*
 * Converts the archive's header, table entries, descriptor and trailer records between structs and
 * fixed byte offsets, and computes the checksums of the header and the table. The functions keep
 * no state: the caller supplies each struct and buffer. Encoders write field values as given, so a
 * checksum has to be computed and stored in the struct first, as ArcHeaderInitNew does. Decoders
 * accept whatever bytes they get; a reader judges the result afterwards, with ArcHeaderIsValid in
 * the header's case.
 */
#include "base/rtl/exe/arcformat.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlmath.h"

void ArcHeaderEncode(const ArcHeader& header, uint8_t out[ARC_HEADER_BYTES])
{
    ArcWrite32(out + 0, header.magic);
    ArcWrite32(out + 4, header.headerSize);
    ArcWrite32(out + 8, header.blockSize);
    ArcWrite32(out + 12, header.headerCrc);
    ArcHeaderEncodeTail(header, out + ARC_HEADER_TAIL_OFFSET);
}

void ArcHeaderEncodeTail(const ArcHeader& header, uint8_t out[ARC_HEADER_TAIL_BYTES])
{
    ArcWrite64(out + 0, header.mftOffset);
    ArcWrite32(out + 8, header.mftSize);
    ArcWrite32(out + 12, header.flags);
}

void ArcHeaderDecode(ArcHeader* header, const uint8_t in[ARC_HEADER_BYTES])
{
    header->magic = ArcRead32(in + 0);
    header->headerSize = ArcRead32(in + 4);
    header->blockSize = ArcRead32(in + 8);
    header->headerCrc = ArcRead32(in + 12);
    header->mftOffset = ArcRead64(in + 16);
    header->mftSize = ArcRead32(in + 24);
    header->flags = ArcRead32(in + 28);
}

// Encodes the whole header but sums only its first 12 bytes, so the stored headerCrc never affects
// the result, and the tail can be rewritten alone without a new CRC.
uint32_t ArcHeaderCalcCrc(const ArcHeader& header)
{
    uint8_t bytes[ARC_HEADER_BYTES];
    ArcHeaderEncode(header, bytes);
    return CrcCompute(0, bytes, 12);
}

bool ArcHeaderIsValid(const ArcHeader& header)
{
    return header.magic == ARC_MAGIC && header.headerSize >= ARC_HEADER_BYTES &&
           MathIsPow2(header.blockSize) && header.blockSize <= ARC_BLOCK_SIZE_MAX &&
           header.headerCrc == ArcHeaderCalcCrc(header);
}

void ArcHeaderInitNew(ArcHeader* header)
{
    header->magic = ARC_MAGIC;
    header->headerSize = ARC_HEADER_BYTES;
    header->blockSize = ARC_BLOCK_SIZE_NEW;
    // Set before the CRC is calculated, because the calculation encodes every field and none may
    // be unset by then.
    header->headerCrc = 0;
    header->mftOffset = 0;
    header->mftSize = 0;
    header->flags = ARC_HEADER_FLAG_MODIFYING;
    header->headerCrc = ArcHeaderCalcCrc(*header);
}

void ArcEntryEncode(const ArcEntry& entry, uint8_t out[ARC_ENTRY_BYTES])
{
    ArcWrite64(out + 0, entry.offset);
    ArcWrite32(out + 8, entry.size);
    ArcWrite16(out + 12, entry.extraBytes);
    out[14] = entry.flags;
    out[15] = entry.stream;
    ArcWrite32(out + 16, entry.nextStream);
    ArcWrite32(out + 20, entry.crc);
}

void ArcEntryDecode(ArcEntry* entry, const uint8_t in[ARC_ENTRY_BYTES])
{
    entry->offset = ArcRead64(in + 0);
    entry->size = ArcRead32(in + 8);
    entry->extraBytes = ArcRead16(in + 12);
    entry->flags = in[14];
    entry->stream = in[15];
    entry->nextStream = ArcRead32(in + 16);
    entry->crc = ArcRead32(in + 20);
}

void ArcDescriptorEncode(const ArcDescriptor& descriptor, uint8_t out[ARC_ENTRY_BYTES])
{
    ArcWrite32(out + 0, descriptor.signature);
    ArcWrite32(out + 4, descriptor.generation);
    ArcWrite32(out + 8, descriptor.zero);
    ArcWrite32(out + 12, descriptor.count);
    // Pads the descriptor's 16 bytes to the 24 of a table entry, so that no stale bytes enter the
    // table's CRC.
    ArcWrite64(out + 16, 0);
}

void ArcDescriptorDecode(ArcDescriptor* descriptor, const uint8_t in[ARC_ENTRY_BYTES])
{
    descriptor->signature = ArcRead32(in + 0);
    descriptor->generation = ArcRead32(in + 4);
    descriptor->zero = ArcRead32(in + 8);
    descriptor->count = ArcRead32(in + 12);
}

uint32_t ArcMftCalcCrc(const uint8_t* table, uint32_t count)
{
    ASSERT(count >= INDEX_FIRST_FILE);
    uint32_t crc = CrcCompute(0, table, INDEX_MFT * ARC_ENTRY_BYTES);
    // Entry 3 takes bytes 72 to 95, so the second run starts at 96; with 16 entries it covers 384
    // - 96 = 288 bytes.
    const size_t after = size_t(INDEX_MFT + 1) * ARC_ENTRY_BYTES;
    return CrcCompute(crc, table + after, size_t(count) * ARC_ENTRY_BYTES - after);
}

uint32_t ArcNextGeneration(uint32_t generation)
{
    uint32_t next = generation + 1;
    // 0xFFFFFFFF + 1 wraps to 0 and becomes 1.
    return next ? next : 1;
}

bool ArcTrailerParse(const uint8_t* trailer, uint32_t bytes, uint32_t* contentBytes)
{
    *contentBytes = 0;
    uint32_t at = 0;
    while (bytes - at >= ARC_TRAILER_HEAD_BYTES) {
        uint32_t length = ArcRead16(trailer + at);
        uint16_t tag = ArcRead16(trailer + at + 2);
        // A record shorter than its own head would never advance; one that
        // runs past the trailer's end is cut off. Both are corrupt.
        if (length < ARC_TRAILER_HEAD_BYTES || length > bytes - at)
            return false;
        if (tag == ARC_TAG_COMPRESSED) {
            if (length != ARC_TRAILER_COMPRESSED_BYTES)
                return false;
            *contentBytes = ArcRead32(trailer + at + ARC_TRAILER_HEAD_BYTES);
        } else if (tag >= ARC_TAG_RESERVED_FIRST) {
            return false;
        }
        at += length;
    }
    // One to three bytes left over cannot hold a record head: 10 bytes with one 8-byte record
    // leave 2, and the trailer is refused. An empty trailer is accepted.
    return at == bytes;
}

void ArcTrailerEncodeCompressed(uint8_t out[ARC_TRAILER_COMPRESSED_BYTES], uint32_t contentBytes)
{
    ArcWrite16(out, uint16_t(ARC_TRAILER_COMPRESSED_BYTES));
    ArcWrite16(out + 2, ARC_TAG_COMPRESSED);
    ArcWrite32(out + 4, contentBytes);
}
