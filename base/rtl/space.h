// The space manager: scratch buffers for work that allocates and frees
// buffers of similar sizes over and over (map loading, terrain building,
// geometry staging). Buffers of up to SPACE_KEEP_BYTES that are given back
// are kept and handed out again, the largest first, instead of going back to
// the tracked allocator; larger ones are freed at once. Any thread may call.
#pragma once

#include <cstddef>

// The largest request served from the kept buffers, and the largest buffer
// kept when given back.
const unsigned SPACE_KEEP_BYTES = 0x10000;

// A buffer of at least `bytes` (above 0); with `zero` its first `bytes`
// bytes are zeroed. A kept buffer may be much larger than asked.
void* SpaceAlloc(unsigned bytes, bool zero);
// Gives a buffer from SpaceAlloc back.
void SpaceFree(void* data);

// Diagnostics: buffers known (in use or kept), buffers kept, and the bytes
// held by the kept ones.
void SpaceGetCounts(unsigned* buffers, unsigned* kept, size_t* keptBytes);
