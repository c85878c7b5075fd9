#pragma once

// Writers of Canon raw data for the decoder's tests: the CRW block code with
// its three built-in Huffman table sets, and PowerShot 600 packed rows.

#include "HuffmanCode.h"

#include <cstdint>
#include <vector>

namespace RawTestKit {

// The CRW code of table set 0..2: `second` false for the first coefficient
// of a block, true for the other 63.
HuffmanCode crwCode(int set, bool second);

// A CRW data file for `samples` (width x height, row by row). With low bits
// the samples hold 12 bits: the high 10 are coded and the low 2 stored apart
// from byte 26 on; without, they hold 10 bits and the file carries a stuffed
// 0xFF in its first 16 KB, as the camera's files do. The coded data starts at
// byte 540 plus the low-bit area. Width x height must be a multiple of 64.
std::vector<std::uint8_t> encodeCrw(const std::vector<std::uint16_t>& samples, int width, int height, int set,
                                    bool lowBits);

// PowerShot 600 rows of 896 10-bit samples packed in 1120 bytes.
std::vector<std::uint8_t> packPs600Row(const std::vector<std::uint16_t>& samples);

} // namespace RawTestKit
