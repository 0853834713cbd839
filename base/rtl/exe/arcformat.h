// The content archive file, byte for byte.
//
// All integers are little-endian. The file is cut into blocks of the header's
// block size; every extent of data starts on a block boundary. The header (32
// bytes at offset 0) names the master file table (MFT): entries of 24 bytes
// that describe extents. Entry 0 is a descriptor (signature, generation,
// entry count), entry 1 the header itself, entry 2 the directory (pairs of
// file id and MFT index), entry 3 the MFT's own extent; files start at
// entry 16 as chains of entries, one per stream, linked by their next-stream
// field. A stream's stored bytes may end in a trailer of tagged records; the
// record 0x8001 marks the payload as compressed and gives the content size.
//
// Every record is read and written field by field through the functions
// below, never by structure layout.
#pragma once

#include "base/rtl/byteorder.h"
#include "base/rtl/rtlcore.h"

// File id 0 names nothing.
const uint32_t FILE_ID_UNUSED = 0;

const uint32_t ARC_MAGIC = 0x1A4C5433;
const uint32_t ARC_HEADER_BYTES = 32;
const uint32_t ARC_HEADER_TAIL_OFFSET = 16; // bytes 16 to 31 are written together
const uint32_t ARC_HEADER_TAIL_BYTES = 16;
const uint32_t ARC_BLOCK_SIZE_NEW = 512;
const uint32_t ARC_BLOCK_SIZE_MAX = 65536;

// Header flags.
const uint32_t ARC_HEADER_FLAG_MODIFYING = 0x1; // a modification is in progress
const uint32_t ARC_HEADER_FLAG_REPAIR = 0x2;    // verify every stream at the next open

// MFT entries.
const uint32_t ARC_ENTRY_BYTES = 24;
const uint32_t ARC_SIGNATURE = 0x1A74664D; // "Mft" and 0x1A
const uint32_t INDEX_DESCRIPTOR = 0;
const uint32_t INDEX_HEADER = 1;
const uint32_t INDEX_DIRECTORY = 2;
const uint32_t INDEX_MFT = 3;
const uint32_t INDEX_FIRST_FILE = 16;
const uint8_t FLAG_ENTRY_USED = 0x1;
const uint8_t FLAG_FIRST_STREAM = 0x2;
const uint8_t ARC_FLAGS_FIRST = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;

// Directory slots.
const uint32_t ARC_SLOT_BYTES = 8;
// A slot naming an MFT index above this is ignored.
const uint32_t ARC_SLOT_INDEX_MAX = 0x7FFFFFFF;

// Trailer records: {uint16 length (head included), uint16 tag, body}.
const uint32_t ARC_TRAILER_HEAD_BYTES = 4;
const uint16_t ARC_TAG_COMPRESSED = 0x8001;      // body: uint32 content size
const uint16_t ARC_TAG_RESERVED_FIRST = 0x8000;  // 0x8000 and up: only 0x8001 is allowed
const uint32_t ARC_TRAILER_COMPRESSED_BYTES = 8; // the one trailer the writer produces
// A compressed form is stored only when it saves at least this many bytes.
const uint32_t ARC_COMPRESS_MIN_SAVING = 8;

struct ArcHeader
{
    uint32_t magic;
    uint32_t headerSize;
    uint32_t blockSize;
    uint32_t headerCrc; // CRC of bytes 0 to 11
    uint64_t mftOffset;
    uint32_t mftSize;
    uint32_t flags;

    bool IsModificationInProgress() const { return (flags & ARC_HEADER_FLAG_MODIFYING) != 0; }
};

struct ArcEntry
{
    uint64_t offset;
    uint32_t size; // stored bytes, trailer included
    uint16_t extraBytes;
    uint8_t flags;
    uint8_t stream;
    uint32_t nextStream;
    uint32_t crc;
};

// Entry 0.
struct ArcDescriptor
{
    uint32_t signature;
    uint32_t generation;
    uint32_t zero;
    uint32_t count;
};

void ArcHeaderEncode(const ArcHeader& header, uint8_t out[ARC_HEADER_BYTES]);
void ArcHeaderEncodeTail(const ArcHeader& header, uint8_t out[ARC_HEADER_TAIL_BYTES]);
void ArcHeaderDecode(ArcHeader* header, const uint8_t in[ARC_HEADER_BYTES]);
uint32_t ArcHeaderCalcCrc(const ArcHeader& header);
// True when the header makes the file an archive: magic, header size, block
// size and CRC.
bool ArcHeaderIsValid(const ArcHeader& header);
// A new archive's header: block size 512, no MFT, modification in progress.
void ArcHeaderInitNew(ArcHeader* header);

void ArcEntryEncode(const ArcEntry& entry, uint8_t out[ARC_ENTRY_BYTES]);
void ArcEntryDecode(ArcEntry* entry, const uint8_t in[ARC_ENTRY_BYTES]);
void ArcDescriptorEncode(const ArcDescriptor& descriptor, uint8_t out[ARC_ENTRY_BYTES]);
void ArcDescriptorDecode(ArcDescriptor* descriptor, const uint8_t in[ARC_ENTRY_BYTES]);

// The MFT CRC of an encoded table of `count` entries: bytes 0 to 71 and 96 to
// 24 * count - 1 (entry 3, which describes the table itself, is left out).
uint32_t ArcMftCalcCrc(const uint8_t* table, uint32_t count);

// The generation after `generation`: never 0.
uint32_t ArcNextGeneration(uint32_t generation);

// Walks a stream's trailer. False when it is malformed: a record shorter than
// its head or running past the trailer's end, a 0x8001 record whose length is
// not 8, or another tag of 0x8000 and up. Otherwise *contentBytes receives the
// size of the compressed record (0 without one: the payload is the content).
bool ArcTrailerParse(const uint8_t* trailer, uint32_t bytes, uint32_t* contentBytes);
// Writes the 8-byte record that marks a compressed payload.
void ArcTrailerEncodeCompressed(uint8_t out[ARC_TRAILER_COMPRESSED_BYTES], uint32_t contentBytes);

// Little-endian fields.
inline uint16_t ArcRead16(const uint8_t* p)
{
    return ByteLoadLe16(p);
}
inline uint32_t ArcRead32(const uint8_t* p)
{
    return ByteLoadLe32(p);
}
inline uint64_t ArcRead64(const uint8_t* p)
{
    return ByteLoadLe64(p);
}
inline void ArcWrite16(uint8_t* p, uint16_t v)
{
    ByteStoreLe16(p, v);
}
inline void ArcWrite32(uint8_t* p, uint32_t v)
{
    ByteStoreLe32(p, v);
}
inline void ArcWrite64(uint8_t* p, uint64_t v)
{
    ByteStoreLe64(p, v);
}
