/*
 * Shifts the luma distribution of a 16-bit picture towards that of an 8-bit preview. Both pictures
 * are counted into histograms, buildPreviewMatchTable turns the two counts into a table from
 * source luma to target luma, and applyPreviewMatch scales one pixel at a time with it. The source
 * histogram therefore has to be taken before the pixels change. toEightBits needs no table and
 * comes last, since the matching works on 16-bit channels. Nothing is kept between calls: the
 * caller carries the histograms and the table.
 */
#include "algorithms/PreviewMatch.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <utility>

namespace Vesk {

uint32_t PreviewMatch::luma16(uint32_t blue, uint32_t green, uint32_t red)
{
    // The weights sum to 65536: a 16-bit grey keeps its value.
    return (19595u * red + 38470u * green + 7471u * blue) >> 16;
}

uint32_t PreviewMatch::previewBin(uint32_t blue, uint32_t green, uint32_t red)
{
    // White gives 255 x 65536 >> 14 = 1020, the last bin.
    return (7471u * blue + 38470u * green + 19595u * red) >> 14;
}

std::vector<uint32_t> PreviewMatch::sourceHistogram(const cv::Mat& picture)
{
    if (picture.dims != 2 || picture.type() != CV_16UC3)
        return {};
    std::vector<uint32_t> bins(SourceBins, 0);
    for (int y = 0; y < picture.rows; ++y) {
        const uint16_t* p = picture.ptr<uint16_t>(y);
        for (int x = 0; x < picture.cols; ++x, p += 3)
            ++bins[luma16(p[0], p[1], p[2])];
    }
    return bins;
}

std::vector<uint32_t> PreviewMatch::previewHistogram(const cv::Mat& preview)
{
    if (preview.dims != 2 || preview.type() != CV_8UC3)
        return {};
    std::vector<uint32_t> bins(PreviewBins, 0);
    for (int y = 0; y < preview.rows; ++y) {
        const uint8_t* p = preview.ptr<uint8_t>(y);
        for (int x = 0; x < preview.cols; ++x, p += 3)
            ++bins[previewBin(p[0], p[1], p[2])];
    }
    return bins;
}

int PreviewMatch::highestBitIndex(uint32_t value)
{
    int index = 0;
    while (value > 1) {
        value >>= 1;
        ++index;
    }
    return index;
}

std::vector<uint32_t> PreviewMatch::buildPreviewMatchTable(const std::vector<uint32_t>& preview,
                                                           const std::vector<uint32_t>& source)
{
    // A histogram of the wrong size, such as the empty one of an unsuitable picture, leaves the
    // table all zero, and applying that turns pixels black.
    std::vector<uint32_t> table(SourceBins, 0);
    if (preview.size() != static_cast<std::size_t>(PreviewBins)
        || source.size() != static_cast<std::size_t>(SourceBins))
        return table;

    // Cumulative preview counts, kept below 2^24 so the resampling below
    // (a count times a fraction in 1/256) stays within 32 bits.
    std::vector<uint32_t> p(PreviewBins);
    uint32_t sum = 0;
    for (int i = 0; i < PreviewBins; ++i) {
        sum += preview[static_cast<std::size_t>(i)];
        p[static_cast<std::size_t>(i)] = sum;
    }
    const int top = highestBitIndex(p[PreviewBins - 1]);
    if (top > 23)
        for (uint32_t& v : p)
            v >>= (top - 23);
    const uint32_t tp = p[PreviewBins - 1];

    // Resampled to one entry per 16-bit luma; positions in 1/65536 of a bin.
    std::vector<uint32_t> v(SourceBins);
    for (uint32_t i = 0; i + 1 < static_cast<uint32_t>(SourceBins); ++i) {
        // Entry i lies at (i + 1) x 1021 / 65536 bins: b is the whole part, f the fraction in
        // 1/256. For i = 32767 they are 510 and 128, so v is the mean of p[509] and p[510]. Before
        // bin 0 the count is taken as 0.
        const uint32_t q = static_cast<uint32_t>(PreviewBins) * (i + 1);
        const uint32_t b = q >> 16;
        const uint32_t f = (q >> 8) & 255u;
        v[i] = b == 0 ? (p[0] * f) >> 8 : (p[b] * f + p[b - 1] * (256u - f)) >> 8;
    }
    // Set apart because the formula would give b = 1021 here, one past the end of p.
    v[SourceBins - 1] = tp;

    std::vector<uint32_t> s(SourceBins);
    sum = 0;
    for (int i = 0; i < SourceBins; ++i) {
        sum += source[static_cast<std::size_t>(i)];
        s[static_cast<std::size_t>(i)] = sum;
    }
    const uint32_t ts = s[SourceBins - 1];

    // Ranks compared across the two totals: S/Ts against V/Tp as S x Tp
    // against V x Ts, in single precision.
    table[0] = 0;
    // c belongs to v[j - 1], so k gets the smallest j whose v[j - 1] reaches the share of pixels
    // darker than k. j only moves forward, which keeps the table from decreasing and the search to
    // one pass.
    uint32_t j = 1;
    float c = static_cast<float>(v[0]) * static_cast<float>(ts);
    for (int k = 1; k < SourceBins - 1; ++k) {
        const float t = static_cast<float>(s[static_cast<std::size_t>(k) - 1]) * static_cast<float>(tp);
        while (t > c && j < 65535u) {
            c = static_cast<float>(v[j]) * static_cast<float>(ts);
            ++j;
        }
        table[static_cast<std::size_t>(k)] = j;
    }
    const uint32_t last = table[SourceBins - 2];
    table[SourceBins - 1] = last == 65535u ? 65535u : last + 1;
    return table;
}

void PreviewMatch::clipToWhiteKeepingLuma(uint32_t& smallest, uint32_t& middle, uint32_t& largest, uint32_t target)
{
    if (largest <= 65535u)
        return;
    // Share of the way from the target to the largest that still fits, in
    // 1/65536. A target above white cannot keep its luma: it is taken as white.
    const uint64_t t = std::min<uint32_t>(target, 65535u);
    // The divisor is at least 1, as largest is above 65535 here. Target 60000 and largest 70000
    // give 36274, which pulls 62000 to 61106 and 50000 to 54466.
    const uint64_t factor = ((65535u - t) << 16) / (static_cast<uint64_t>(largest) - t);
    auto pull = [t, factor](uint32_t value) -> uint32_t {
        if (value > t)
            return static_cast<uint32_t>(t + (((static_cast<uint64_t>(value) - t) * factor) >> 16));
        return static_cast<uint32_t>(t - (((t - value) * factor) >> 16));
    };
    largest = 65535u;
    smallest = pull(smallest);
    middle = pull(middle);
}

void PreviewMatch::applyPreviewMatch(uint16_t* pixel, const std::vector<uint32_t>& table)
{
    // Luma 0 has to return before the division below.
    const uint32_t luma = luma16(pixel[0], pixel[1], pixel[2]);
    if (luma == 0 || table.size() != static_cast<std::size_t>(SourceBins))
        return;
    const uint32_t target = std::min<uint32_t>(table[luma], 65535u);
    const uint32_t gain = (target << 16) / luma; // 16.16 fixed point
    // With a gain below 1 the product fits 32 bits and no channel can grow, so no clipping is
    // needed.
    if (target < luma) {
        for (int c = 0; c < 3; ++c)
            pixel[c] = static_cast<uint16_t>((static_cast<uint32_t>(pixel[c]) * gain) >> 16);
        return;
    }
    // A gain of 1 or more: its top 16 bits, so the product stays in 32 bits.
    const int e = highestBitIndex(gain);
    // Luma 1000 and target 3000 give gain 196608, e = 17 and g = 49152; a channel of 1000 becomes
    // 1000 x 49152 >> 14 = 3000. The two shifts add up to 16.
    const uint32_t g = gain >> (e - 15);
    // Each value carries its channel number, so it finds its way back after the sort that
    // clipToWhiteKeepingLuma relies on.
    std::pair<uint32_t, int> scaled[3];
    for (int c = 0; c < 3; ++c)
        scaled[c] = {static_cast<uint32_t>((static_cast<uint64_t>(pixel[c]) * g) >> (31 - e)), c};
    std::sort(std::begin(scaled), std::end(scaled),
              [](const std::pair<uint32_t, int>& a, const std::pair<uint32_t, int>& b) { return a.first < b.first; });
    clipToWhiteKeepingLuma(scaled[0].first, scaled[1].first, scaled[2].first, target);
    for (const auto& s : scaled)
        pixel[s.second] = static_cast<uint16_t>(std::min<uint32_t>(s.first, 65535u));
}

bool PreviewMatch::toEightBits(const cv::Mat& picture, cv::Mat& out)
{
    if (picture.dims != 2 || picture.type() != CV_16UC3)
        return false;
    if (out.rows != picture.rows || out.cols != picture.cols || out.type() != CV_8UC3)
        out.create(picture.rows, picture.cols, CV_8UC3);
    const int values = picture.cols * 3;
    // Each row is written by one thread only, so no locking is needed.
    cv::parallel_for_(cv::Range(0, picture.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uint16_t* from = picture.ptr<uint16_t>(y);
            uint8_t* to = out.ptr<uint8_t>(y);
            for (int x = 0; x < values; ++x)
                to[x] = static_cast<uint8_t>(static_cast<int>(from[x] / 65535.0 * 255.0));
        }
    });
    return true;
}

} // namespace Vesk
