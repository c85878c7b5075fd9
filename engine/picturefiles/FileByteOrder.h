#pragma once

// Numbers stored in a file, big- or little-endian, read from its bytes.
// The caller makes sure the bytes are there.

#include <cstdint>

namespace Vesk {
namespace FileByteOrder {

inline std::uint32_t be16(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 8) | p[1];
}

inline std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline std::uint32_t le16(const unsigned char* p)
{
    return p[0] | (std::uint32_t(p[1]) << 8);
}

inline std::uint32_t le32(const unsigned char* p)
{
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

} // namespace FileByteOrder
} // namespace Vesk
