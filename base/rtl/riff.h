// Chunk files: a flat container of numbered binary chunks behind a five-byte
// header, the form of map, model and several other content files.
//
//     offset 0  4 bytes  "fflt" (RIFF_SIGNATURE, little-endian)
//     offset 4  1 byte   type, 1 to 8
//     offset 5  chunks to the end: {uint32 id, uint32 size, size bytes}
//
// All integers are little-endian; nothing is aligned or padded. A written
// image holds no empty chunk and no id twice.
//
// An HRiff names one image held in memory. Readers test the bytes with
// RiffGetType, open them, lock the chunks they need and unlock them again;
// writers create an image of a type, write chunks and serialise it. The
// handle is closed with HandleClose; destroying the image frees its owned
// data and every chunk. Chunk pointers stay valid while the image lives.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

#include <cstdint>

HANDLE_DECLARE(HRiff);

// The signature bytes "fflt" read as a little-endian word.
const uint32_t RIFF_SIGNATURE = 0x746c6666;
const unsigned RIFF_TYPE_INVALID = 0;
const unsigned RIFF_TYPES = 9; // valid types are 1 to RIFF_TYPES - 1
// Bytes of the header and of each chunk's header.
const unsigned RIFF_HEADER_BYTES = 5;
const unsigned RIFF_CHUNK_HEADER_BYTES = 8;

// Image flags.
const unsigned RIFF_OPEN_NO_COPY = 0x1;  // the image bytes stay the caller's (must outlive it)
const unsigned RIFF_CREATE_WRITE = 0x2;  // chunks may be written
const unsigned RIFF_CREATE_APPEND = 0x4; // chunks may be added, existing ones not rewritten

// The type byte when the bytes begin with a valid header (at least 5 bytes,
// the signature, a type below RIFF_TYPES); otherwise RIFF_TYPE_INVALID.
unsigned RiffGetType(unsigned bytes, const void* data);

// A new image over the bytes, copied unless RIFF_OPEN_NO_COPY; the other
// flags are kept as given. Bytes without a valid header give null and a
// logged error. The chunks are read up to the first one that runs past the
// end (logged; it and what follows are dropped); empty chunks are logged and
// skipped; a repeated id replaces the earlier chunk.
HRiff RiffOpen(unsigned flags, unsigned bytes, const void* data);

// A new empty image of a type (1 to 8) with RIFF_CREATE_WRITE.
HRiff RiffCreate(unsigned type);

// The type and the serialised size of an image.
unsigned RiffGetImageType(HRiff riff);
unsigned RiffGetBytes(HRiff riff);

// The chunk's data and size, adding one read lock to an existing chunk; null
// with size 0 when the chunk does not exist or is empty.
const void* RiffChunkLock(HRiff riff, uint32_t chunkId, unsigned* bytes);
// Removes one read lock.
void RiffChunkUnlock(HRiff riff, uint32_t chunkId);

// Write-locks the chunk (a new id is added after the others) and returns its
// emptied write buffer for the caller to fill.
TArray<uint8_t>* RiffChunkBeginWrite(HRiff riff, uint32_t chunkId);
// Ends the write: the buffer's contents become the chunk. A chunk left empty
// is not written out.
void RiffChunkEndWrite(HRiff riff, uint32_t chunkId);

// Appends the serialised image to the array: the header, then every
// non-empty chunk in the order in which its id first appeared.
void RiffSerialize(HRiff riff, TArray<uint8_t>* out);
