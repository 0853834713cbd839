// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320, initial and final
// inversion), continued from `previous` (0 to start): computing a block in
// pieces, each passing the previous result on, gives the CRC of the whole.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t CrcCompute(uint32_t previous, const void* data, size_t bytes);
