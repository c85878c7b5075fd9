#pragma once

// The first 12 bytes of a patch file, little-endian: magic ("DUBB" for an
// LZO1X payload, "ZBBB" for bzip2), packed version, decompressed size. The
// compressed payload is the rest of the file.

#include <cstddef>
#include <cstdint>

namespace Updater {

struct PatchFileHeader {
    enum class Compression { Lzo1x, Bzip2 };

    static constexpr std::size_t kSize = 12;
    static constexpr char kMagicLzo[4] = {'D', 'U', 'B', 'B'};
    static constexpr char kMagicBzip2[4] = {'Z', 'B', 'B', 'B'};

    Compression compression = Compression::Lzo1x;
    std::uint32_t version = 0;
    std::uint32_t decompressedSize = 0;

    // False for fewer than 12 bytes or an unknown magic.
    static bool read(const unsigned char* bytes, std::size_t size, PatchFileHeader* header);
};

// Little-endian words of the patch formats.
inline std::uint32_t readLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

} // namespace Updater
