#pragma once

// The names fuzz_picture_file_decode gives its inputs: the first byte's low
// seven bits, modulo the count, choose the extension (the loader falls back
// on it when the content names no format); its high bit asks for a preview
// decode. Shared with picture_decode_seeds, which writes seeds in that form.

#include <cstdint>

namespace PictureDecodeNames {

inline constexpr const char* kNames[] = {"jpg", "pct", "psd", "tga", "pcx", "ras", "sgi", "dds", "ico", "iff",
                                         "koa", "cut", "pcd", "wbmp", "xbm", "xpm", "jng", "mng", "j2k", "jp2",
                                         "webp", "jxr", "tif", "png", "bmp", "gif", "pbm", "pfm", "hdr", "exr"};
inline constexpr unsigned kCount = sizeof kNames / sizeof kNames[0];
inline constexpr std::uint8_t kPreview = 0x80;

inline const char* nameOf(std::uint8_t first)
{
    return kNames[(first & 0x7F) % kCount];
}

} // namespace PictureDecodeNames
