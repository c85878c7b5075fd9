#pragma once

// Per-channel counts of 8-bit values in a picture: the histogram widget's
// first step. Counters are 64-bit: a 24-megapixel picture of one colour puts
// 24 million into one bin, and the later sums reach 768 times that.
// Safe to call from any thread (no shared state).

#include <QImage>

#include <array>
#include <cstdint>

struct HistogramCounts {
    std::array<int64_t, 256> red{};
    std::array<int64_t, 256> green{};
    std::array<int64_t, 256> blue{};
};

// Counts every pixel of `picture`, which must be QImage::Format_RGB888 (three
// bytes a pixel, red first; rows bytesPerLine apart). Other formats count
// nothing: convert first.
HistogramCounts countChannels(const QImage& picture);
