// The compressed stream format: one buffer in, one stream out, and back.
//
// A stream is either raw (its size equals the data's size: the data itself)
// or coded: a method nibble (plain, or delta against an older version of the
// same data), the minimum match lengths, then blocks of canonical Huffman
// tables followed by literals and matches. Streams are stored in the content
// archive and sent by the file servers, so the layout is fixed.
#pragma once

#include <cstdint>

// Compresses sourceBytes bytes of source into output, which holds sourceBytes
// bytes and overlaps neither input. With an old version given (and the two
// sizes within a factor of two of each other) matches may also refer to the
// old data. Writes the stream's size to outputBytesOut; a result that would
// not save at least 4 bytes is stored raw (size sourceBytes). flags must be 0.
void CmpCompress(void* output, uint32_t* outputBytesOut, const void* source, uint32_t sourceBytes,
                 const void* oldSource, uint32_t oldSourceBytes, unsigned flags);

// Decodes a stream into exactly outputBytes bytes. oldSource is the version a
// delta stream was made against (null with size 0 when there is none).
// Returns false for a stream that is malformed in any way (including a
// compressed size above the output size); the output is then undefined.
bool CmpDecompress(void* output, uint32_t outputBytes, const void* compressed,
                   uint32_t compressedBytes, const void* oldSource, uint32_t oldSourceBytes);
