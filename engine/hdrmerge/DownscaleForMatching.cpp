#include "hdrmerge/DownscaleForMatching.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Vesk {

namespace {

// Reads the one sample that matching uses: green (channel 1) of a B G R pixel,
// or the grey value. kExtraShift is what takes the sample to 8 bits.
template <typename T, int Channels>
struct GreenReader {
    static constexpr int kOffset = Channels == 3 ? 1 : 0;
    static constexpr int kExtraShift = sizeof(T) == 2 ? 8 : 0;

    static const T* row(const cv::Mat& m, int y) { return m.ptr<T>(y); }
    static uint32_t at(const T* row, int x) { return row[x * Channels + kOffset]; }
};

template <typename Reader>
void copyGreen(cv::Mat& level, const cv::Mat& source)
{
    const int width = level.cols;
#pragma omp parallel for schedule(static)
    for (int y = 0; y < level.rows; ++y) {
        const auto* src = Reader::row(source, y);
        uint8_t* dst = level.ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x)
            dst[x] = static_cast<uint8_t>(Reader::at(src, x) >> Reader::kExtraShift);
    }
}

// Destination pixel (i, j) weighs the 3 x 3 neighbourhood of source pixel
// (2i, 2j) with [1 2 1] x [1 2 1]. On the first row and column the missing
// neighbours are left out and the divisor shrinks with them (9 at the corner,
// 12 on the edges); 16-bit sources fold their division by 256 into the same
// division so that nothing is rounded twice.
template <typename Reader>
void halveBinomial(cv::Mat& level, const cv::Mat& source)
{
    constexpr int kShift = Reader::kExtraShift;
    constexpr uint32_t kCornerDivisor = 9u << kShift;
    constexpr uint32_t kEdgeDivisor = 12u << kShift;
    const int width = level.cols;

#pragma omp parallel for schedule(static)
    for (int i = 0; i < level.rows; ++i) {
        const int sy = 2 * i;
        const auto* mid = Reader::row(source, sy);
        const auto* low = Reader::row(source, sy + 1);
        uint8_t* dst = level.ptr<uint8_t>(i);

        if (i == 0) {
            dst[0] = static_cast<uint8_t>(
                (4 * Reader::at(mid, 0) + 2 * Reader::at(mid, 1) + 2 * Reader::at(low, 0) + Reader::at(low, 1))
                / kCornerDivisor);
            for (int j = 1; j < width; ++j) {
                const int sx = 2 * j;
                const uint32_t sum = 4 * Reader::at(mid, sx) + 2 * (Reader::at(mid, sx - 1) + Reader::at(mid, sx + 1))
                                     + 2 * Reader::at(low, sx) + Reader::at(low, sx - 1) + Reader::at(low, sx + 1);
                dst[j] = static_cast<uint8_t>(sum / kEdgeDivisor);
            }
            continue;
        }

        const auto* high = Reader::row(source, sy - 1);
        {
            const uint32_t sum = 4 * Reader::at(mid, 0) + 2 * (Reader::at(high, 0) + Reader::at(low, 0))
                                 + 2 * Reader::at(mid, 1) + Reader::at(high, 1) + Reader::at(low, 1);
            dst[0] = static_cast<uint8_t>(sum / kEdgeDivisor);
        }
        for (int j = 1; j < width; ++j) {
            const int sx = 2 * j;
            const uint32_t centre = Reader::at(high, sx) + 2 * Reader::at(mid, sx) + Reader::at(low, sx);
            const uint32_t left = Reader::at(high, sx - 1) + 2 * Reader::at(mid, sx - 1) + Reader::at(low, sx - 1);
            const uint32_t right = Reader::at(high, sx + 1) + 2 * Reader::at(mid, sx + 1) + Reader::at(low, sx + 1);
            dst[j] = static_cast<uint8_t>((left + 2 * centre + right) >> (4 + kShift));
        }
    }
}

// 16.16 fixed-point sampling without a half-pixel offset. The right and lower
// neighbours of the last sampled column or row can lie one past the source
// (1201 pixels into 1200, for example); those reads are clamped to the last
// column or row, which repeats the edge sample.
template <typename Reader>
void resampleBilinear(cv::Mat& level, const cv::Mat& source, uint32_t step)
{
    constexpr int kRowShift = 8 + Reader::kExtraShift;
    const int lastX = source.cols - 1;
    const int lastY = source.rows - 1;

    std::vector<int> x0(level.cols), x1(level.cols);
    std::vector<uint32_t> fx(level.cols);
    for (int j = 0; j < level.cols; ++j) {
        // 64 bits: j * step passes 32 bits for sources wider than 65535.
        const uint64_t x = static_cast<uint64_t>(j) * step;
        const int X = static_cast<int>(std::min<uint64_t>(x >> 16, static_cast<uint64_t>(lastX)));
        x0[j] = X;
        x1[j] = std::min(X + 1, lastX);
        fx[j] = static_cast<uint32_t>(x & 0xFFFF);
    }

#pragma omp parallel for schedule(static)
    for (int i = 0; i < level.rows; ++i) {
        const uint64_t y = static_cast<uint64_t>(i) * step;
        const int Y = static_cast<int>(std::min<uint64_t>(y >> 16, static_cast<uint64_t>(lastY)));
        const uint32_t fy = static_cast<uint32_t>(y & 0xFFFF);
        const auto* upper = Reader::row(source, Y);
        const auto* lower = Reader::row(source, std::min(Y + 1, lastY));
        uint8_t* dst = level.ptr<uint8_t>(i);
        for (int j = 0; j < level.cols; ++j) {
            const uint32_t f = fx[j];
            const uint32_t top = (Reader::at(upper, x0[j]) * (65536u - f) + Reader::at(upper, x1[j]) * f) >> kRowShift;
            const uint32_t bottom = (Reader::at(lower, x0[j]) * (65536u - f) + Reader::at(lower, x1[j]) * f) >> kRowShift;
            dst[j] = static_cast<uint8_t>((top * (65536u - fy) + bottom * fy) >> 24);
        }
    }
}

template <typename Reader>
void reduce(cv::Mat& level, const cv::Mat& source, float& scale)
{
    const int sw = source.cols, sh = source.rows;
    const int dw = level.cols, dh = level.rows;
    if (dw == sw && dh == sh) {
        copyGreen<Reader>(level, source);
        return;
    }
    if (dw == sw / 2 && dh == sh / 2) {
        halveBinomial<Reader>(level, source);
        scale *= 2.0f;
        return;
    }
    const float ratio = std::min(static_cast<float>(sw) / static_cast<float>(dw),
                                 static_cast<float>(sh) / static_cast<float>(dh));
    const uint32_t step = static_cast<uint32_t>(ratio * 65536.0f + 0.5f);
    resampleBilinear<Reader>(level, source, step);
    scale *= ratio;
}

} // namespace

bool downscaleForMatching(cv::Mat& level, const cv::Mat& source, float& scale)
{
    if (level.empty() || level.type() != CV_8UC1)
        return false;

    if (!source.empty()) {
        switch (source.type()) {
        case CV_16UC3:
            reduce<GreenReader<uint16_t, 3>>(level, source, scale);
            return true;
        case CV_8UC3:
            reduce<GreenReader<uint8_t, 3>>(level, source, scale);
            return true;
        case CV_8UC1:
            reduce<GreenReader<uint8_t, 1>>(level, source, scale);
            return true;
        default:
            break;
        }
    }
    level.setTo(cv::Scalar(0));
    return false;
}

} // namespace Vesk
