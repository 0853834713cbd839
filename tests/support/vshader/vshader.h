// Test aids for vs_1_1 and vs_2_0 token programs: a decoder with a disassembler, and a
// CPU interpreter that runs a program on one vertex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vshader {

struct Param
{
    uint32_t type = 0;   // register type
    uint32_t number = 0; // register number
    uint32_t mask = 0xF; // destination write mask
    uint8_t swizzle = 0xE4;
    bool negate = false;
    bool relative = false; // [a0.x + number]; vs_2_0: the register below
    uint32_t relType = 3;  // 3 a0, 15 aL
    uint32_t relComp = 0;  // a0's component
    uint32_t modifier = 0; // source modifier (1 negate, 11 abs, 12 negated abs)
};

struct Instr
{
    uint32_t opcode = 0;
    Param dst;
    std::vector<Param> src;
    uint32_t usage = 0, usageIndex = 0; // dcl
    float values[4] = {};               // def
    int32_t ints[4] = {};               // defi; defb in ints[0]
};

// Decodes a whole program (version token to end token). False with `error`
// set on an unknown opcode, a truncated program or a bad version.
bool Decode(const uint32_t* tokens, size_t count, std::vector<Instr>* out, std::string* error);

// One line per instruction ("m4x4 oPos, v0, c0"); the version line first.
std::string Disassemble(const std::vector<Instr>& program);
std::string Disassemble(const std::vector<uint32_t>& tokens);

// Register file of one vertex run.
struct Machine
{
    float v[16][4] = {};
    float c[256][4] = {};
    float oPos[4] = {}, oFog[4] = {}, oD[2][4] = {}, oT[8][4] = {};
    // Bit per output written: oPos 1, oFog 2, oD0 4, oD1 8, oTn 16 << n.
    uint32_t written = 0;
};

// Runs the program on `m` (inputs and constants filled by the caller); def
// instructions load their constants, defi and defb the integer and boolean
// ones (the only values those have: others read 0). False with `error` set on a read of an
// unwritten temporary component, an address outside the constant file or an
// unsupported instruction.
bool Run(const std::vector<Instr>& program, Machine* m, std::string* error);

} // namespace vshader
