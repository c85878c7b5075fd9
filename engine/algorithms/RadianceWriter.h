#pragma once

// The engine's Radiance RGBE writer: a merge result (planar chroma ratios and
// a luminance table) becomes a ".hdr" file with new-style run-length
// scanlines. Errors are bool returns; nothing is logged. The functions hold
// no state and may be called from several threads at once (for different
// files).

#include "core/VeskExport.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdio>

namespace Vesk {

// Writes `image` (a CPlanarImage: blue, green and red chroma-ratio planes) as
// a Radiance file at `path` (bytes, UTF-8 on this platform), each pixel's
// radiance being its ratios times its entry of `luminance` (width x height
// floats, row by row from the top). False, with no file created, for a
// picture that is not planar, a null path or table, or a file that cannot be
// created; false when any write or the close fails. The writer never deletes
// the file: after a failure the caller removes what is there.
[[nodiscard]] VESK_EXPORT bool writeRadianceFile(const cv::Mat& image, const char* path, const float* luminance);

// Writes one component row of `count` bytes in run-length form (packets of
// 128 + length and a repeated byte, or of a length 1..128 and that many
// bytes). False when the file does not take every byte.
[[nodiscard]] VESK_EXPORT bool writeRleComponent(std::FILE* file, const unsigned char* bytes, int count);

// The packets of writeRleComponent stored at `out`, which has room for
// rleComponentBound(count) bytes; returns the number of bytes stored.
VESK_EXPORT std::size_t encodeRleComponent(const unsigned char* bytes, int count, unsigned char* out);
// Room enough for any row of `count` bytes: a literal packet of one byte,
// the most expensive case, takes two.
inline std::size_t rleComponentBound(int count) { return count > 0 ? 2 * static_cast<std::size_t>(count) : 0; }

// The shared-exponent form of one radiance: rgbe[0..3] = R, G, B, E. A
// component that is NaN, infinite or negative counts as 0; radiance beyond
// the format's range (2^127) is clamped to its largest value.
VESK_EXPORT void radianceToRgbe(float red, float green, float blue, unsigned char rgbe[4]);

} // namespace Vesk
