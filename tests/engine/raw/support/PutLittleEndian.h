#pragma once

// 16- and 32-bit numbers appended to a file being built, least significant
// byte first (the byte order of the test files that are not TIFF-driven).

#include <cstdint>
#include <vector>

namespace RawTestKit {

inline void put16(std::vector<std::uint8_t>& bytes, unsigned value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void put32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

} // namespace RawTestKit
