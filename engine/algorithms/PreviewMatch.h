#pragma once

// The tone-mapping node's road for a developed camera raw picture (16 bits a
// channel, no operator): its luma distribution is matched to the preview the
// camera embedded in the raw file, then it is brought to 8 bits.
//
// Pure integer functions over B, G, R channels, so they can be checked one by
// one. Luma is the 16-bit weighted sum (19595 R + 38470 G + 7471 B) >> 16 of
// the channels (weights in 1/65536); the preview's 8-bit luma is kept with two
// more bits (>> 14, 0..1020) so its histogram has 1021 bins.
//
// Thread-safe: no shared state; every table belongs to its caller.

#include "core/VeskExport.h"

#include <cstdint>
#include <vector>

namespace cv {
class Mat;
}

namespace Vesk {

class VESK_EXPORT PreviewMatch {
public:
    static constexpr int PreviewBins = 1021;
    static constexpr int SourceBins = 65536;

    // The 16-bit luma of one pixel.
    static uint32_t luma16(uint32_t blue, uint32_t green, uint32_t red);
    // The preview's bin of one 8-bit pixel (0..1020).
    static uint32_t previewBin(uint32_t blue, uint32_t green, uint32_t red);

    // Histograms: 65536 bins of the 16-bit luma of a CV_16UC3 picture; 1021
    // bins of a CV_8UC3 preview. Empty for any other kind of picture.
    static std::vector<uint32_t> sourceHistogram(const cv::Mat& picture);
    static std::vector<uint32_t> previewHistogram(const cv::Mat& preview);

    // The 65536-entry table that sends a source luma to the luma of the same
    // rank in the preview. `preview` has 1021 bins, `source` 65536; both are
    // read only. Entries are 0..65535 and never decrease.
    static std::vector<uint32_t> buildPreviewMatchTable(const std::vector<uint32_t>& preview,
                                                        const std::vector<uint32_t>& source);

    // Moves one pixel (channels 0 blue, 1 green, 2 red) to the luma the
    // table gives its own. A black pixel stays; a gain that would push a
    // channel past 65535 is shared out by clipToWhiteKeepingLuma.
    static void applyPreviewMatch(uint16_t* pixel, const std::vector<uint32_t>& table);

    // With the three scaled channels ordered (smallest <= middle <= largest):
    // when the largest exceeds 65535 it becomes 65535 and the other two are
    // pulled towards `target` by the same factor, so the pixel keeps a luma
    // near the target and its hue ordering. Nothing changes otherwise.
    static void clipToWhiteKeepingLuma(uint32_t& smallest, uint32_t& middle, uint32_t& largest, uint32_t target);

    // The index of the highest set bit; 0 for 0 and 1.
    static int highestBitIndex(uint32_t value);

    // Every channel of a CV_16UC3 picture as v / 65535 x 255, truncated, into
    // `out` (CV_8UC3 of the same size). False for other pictures.
    static bool toEightBits(const cv::Mat& picture, cv::Mat& out);
};

} // namespace Vesk
