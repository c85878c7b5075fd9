#pragma once

// Raw EXIF blocks for tests and benches that write JPEG files carrying an
// EXIF orientation: FreeImage's JPEG writer stores a bitmap's raw EXIF
// (metadata model FIMD_EXIF_RAW, key "ExifRaw") as the file's APP1 segment.
// Needs FreeImage.

#include <FreeImage.h>

#include <vector>

namespace ExifBlock {

// The smallest block holding an orientation: "Exif" and two zero bytes, a
// little-endian TIFF header, and a first directory whose only entry is the
// orientation (a SHORT, left-justified in its 4-byte field).
inline std::vector<BYTE> withOrientation(int orientation)
{
    return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, // header, directory at 8
            1, 0,                                                 // one entry
            0x12, 0x01, 3, 0, 1, 0, 0, 0,                         // Orientation, SHORT, 1 value
            static_cast<BYTE>(orientation), 0, 0, 0,              // the value
            0, 0, 0, 0};                                          // no next directory
}

// Gives `bitmap` `block` as its raw EXIF, in place of any it had.
inline void attach(FIBITMAP* bitmap, std::vector<BYTE> block)
{
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "ExifRaw");
    FreeImage_SetTagLength(tag, static_cast<DWORD>(block.size()));
    FreeImage_SetTagCount(tag, static_cast<DWORD>(block.size()));
    FreeImage_SetTagType(tag, FIDT_BYTE);
    FreeImage_SetTagValue(tag, block.data());
    FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", tag);
    FreeImage_DeleteTag(tag);
}

} // namespace ExifBlock
