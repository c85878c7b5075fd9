#pragma once

// Size limits of one raw decode. The product always uses the defaults; tests
// and fuzzers lower them to keep their fixtures small.

#include <cstdint>

namespace Vesk {

struct RawDecoderLimits {
    // Files shorter than this are never taken for camera raw.
    std::int64_t minimumFileSize = 100000;
    // Largest frame, in pixels, that the decoder allocates (raw frame with its
    // spare rows, or the visible image).
    std::int64_t maximumFramePixels = 120000000;
};

} // namespace Vesk
