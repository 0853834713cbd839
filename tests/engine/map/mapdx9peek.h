// What the back end made of a material's shader, for the map tests that draw
// over the OpenGL layer (compiled apart: the back end's header declares the
// graphics layer's names again).
#pragma once

#include <cstdint>

// The coordinate-set count of the first pass when the back end draws the
// shader with a program of the material's own (a compiled technique of one
// pass); 0 when it draws it otherwise or has not made it yet.
unsigned MapTestCompiledCoords(uint32_t shaderId);
