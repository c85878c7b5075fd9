// Feeds arbitrary EXIF blocks to the orientation rewrite and to the fit to
// the saved picture (sizes, thumbnail) that the picture writer runs on the
// raw EXIF of the user's opened file. The block gets the "Exif"
// prefix and a TIFF header chosen by the first byte, so the walker is reached
// on most inputs; the copy has the input's exact size, so any read or write
// past the end is caught.

#include "algorithms/ExifOrientation.h"
#include "algorithms/SavedPictureMetadata.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const unsigned char intel[] = {'E', 'x', 'i', 'f', 0, 0, 0x49, 0x49, 0x2A, 0x00};
    static const unsigned char motorola[] = {'E', 'x', 'i', 'f', 0, 0, 0x4D, 0x4D, 0x00, 0x2A};
    std::vector<unsigned char> block;
    switch (data[0] % 3) {
    case 0: block.assign(intel, intel + sizeof intel); break;
    case 1: block.assign(motorola, motorola + sizeof motorola); break;
    default: break; // the input is the whole block
    }
    block.insert(block.end(), data + 1, data + size);
    block.shrink_to_fit();
    const std::vector<unsigned char> before = block;
    const int rewritten = Vesk::rewriteExifOrientation(block.empty() ? nullptr : block.data(), block.size());
    // Only orientation values change, two bytes each.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < block.size(); ++i)
        changed += block[i] != before[i] ? 1 : 0;
    if (rewritten < 0 || changed > 2 * static_cast<std::size_t>(rewritten))
        __builtin_trap();

    // The fit never makes the block longer.
    std::vector<unsigned char> fitted = before;
    fitted.shrink_to_fit();
    const std::size_t length = Vesk::fitExifToPicture(fitted.empty() ? nullptr : fitted.data(), fitted.size(), 7, 5);
    if (length > fitted.size())
        __builtin_trap();
    return 0;
}
