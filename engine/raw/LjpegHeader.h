#pragma once

// The state of one lossless JPEG stream (ITU-T T.81 predictive process),
// filled by RawDecoder::ljpeg_start and released by RawDecoder::ljpeg_free.

#include <cstdint>
#include <vector>

namespace Vesk {

struct LjpegHeader {
    int bits = 0;       // sample precision minus the point transform
    int high = 0;       // lines
    int wide = 0;       // samples per line
    int clrs = 0;       // components plus the sub-sampling code
    int sraw = 0;       // sub-sampling code 0..3
    int psv = 0;        // predictor 1..7
    int restart = 0;    // restart interval in samples; 0x7FFFFFFF for none
    int vpred[6] = {};
    // Lookup table of each component: entry 0 is the longest code length L,
    // entries 1..2^L hold (length << 8) | symbol. Point into `owned`.
    const std::vector<std::uint16_t>* huff[6] = {};
    std::vector<std::uint16_t> owned[4];
    // Two lines of wide x clrs samples: the current and the previous.
    std::vector<std::uint16_t> row;
    // ljpeg_start met the end of data inside a segment.
    bool cutShort = false;
};

} // namespace Vesk
