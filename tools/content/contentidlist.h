// A writer of compact id lists, the form of a content manifest's phases:
// a 16-bit count, the first id as 32 bits, then one step per further id (a
// byte c below 254 adds c + 1; 254 and a 16-bit d add d + 255; 255 and a
// 32-bit d add d, modulo 2^32). Used by the test realm, the tests, the fuzz
// seeds and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The list's bytes; the count word holds the number of ids (cut to 16 bits,
// as it only reserves room).
std::string ContentIdListWrite(const std::vector<uint32_t>& ids);
