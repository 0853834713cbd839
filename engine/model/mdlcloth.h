// Cloth data of model geometries: the expansion of the stored cloth records
// into the form the simulation needs (structural and bending edges with
// their rest lengths, a reduced level with its own edges, and the triangle
// and weights that place each vertex the reduced level drops) and the check
// that every part of a reduced cloth hangs on a locked vertex.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// Bytes of the headers of a stored and of an expanded cloth record.
const unsigned MDL_CLOTH_STORED_HEADER = 31;
const unsigned MDL_CLOTH_HEADER = 46;
// Record flag: the record has no reduced level.
const uint8_t MDL_CLOTH_FLAG_NO_REDUCED = 0x02;
// Record flag: a binding entry per vertex, and soft-lock weights.
const uint8_t MDL_CLOTH_FLAG_SOFT_LOCK = 0x40;

// Appends the expansion of `count` stored records (`bytes` bytes) to `out`;
// false on records that cannot be simulated (sizes, indices, coincident
// vertices).
bool MdlDecompCloths(uint32_t count, unsigned bytes, const uint8_t* records, TArray<uint8_t>* out);

// Whether every locked vertex (0 to lockCount - 1) is used and every edge of
// the mesh is connected to one.
bool MdlClothValidate(unsigned vertexCount, unsigned indexCount, const uint16_t* indices,
                      unsigned lockCount);
