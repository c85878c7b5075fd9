/*
 * Recognizes a patch file by its first four bytes and reads the two little-endian words behind
 * them.
 */
#include "PatchFileHeader.h"

#include <cstring>

namespace Updater {

bool PatchFileHeader::read(const unsigned char* bytes, std::size_t size, PatchFileHeader* header)
{
    if (size < kSize)
        return false;
    // An unknown magic returns before anything in *header is written.
    if (std::memcmp(bytes, kMagicLzo, 4) == 0)
        header->compression = Compression::Lzo1x;
    else if (std::memcmp(bytes, kMagicBzip2, 4) == 0)
        header->compression = Compression::Bzip2;
    else
        return false;
    header->version = readLe32(bytes + 4);
    header->decompressedSize = readLe32(bytes + 8);
    return true;
}

} // namespace Updater
