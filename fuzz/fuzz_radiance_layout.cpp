// Feeds arbitrary file starts to the Radiance header check that the image
// loader runs before FreeImage reads a Radiance picture, and turns a picture
// of the accepted size upright. An accepted header must name its axis marks
// where it says they stand, inside the bytes read, and a picture no larger
// than the cap; the turn must have the picture's size and move every stored
// pixel exactly once; the fewest bytes its pixels can take must lie between
// a byte a scanline and 4 bytes a pixel. A refusal must say why.

#include "picturefiles/RadianceLayout.h"

#include <QByteArray>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Small, so that turning an accepted picture stays quick.
constexpr std::int64_t kMaximumPixels = 1 << 14;

bool markAt(const QByteArray& head, int offset, char sign, char axis)
{
    return offset >= 0 && offset + 2 <= head.size() && head[offset] == sign && head[offset + 1] == axis;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray head(reinterpret_cast<const char*>(data),
                          int(std::min<std::size_t>(size, std::size_t(Vesk::kRadianceHeaderBytes))));
    const Vesk::RadianceLayout layout = Vesk::readRadianceLayout(head, kMaximumPixels);
    if (!layout.valid) {
        if (layout.reason.isEmpty())
            __builtin_trap();
        return 0;
    }
    const std::int64_t pixels = std::int64_t(layout.width) * layout.height;
    if (!layout.reason.isEmpty() || layout.width < 1 || layout.height < 1 || pixels > kMaximumPixels ||
        std::int64_t(layout.scanlineCount) * layout.scanlineLength != pixels ||
        !markAt(head, layout.firstMarkOffset, layout.firstSign, layout.firstAxis) ||
        !markAt(head, layout.secondMarkOffset, layout.secondSign, layout.secondAxis) ||
        layout.secondMarkOffset <= layout.firstMarkOffset || layout.pixelOffset > head.size() ||
        layout.pixelOffset <= layout.secondMarkOffset)
        __builtin_trap();
    // The fewest bytes the pixels take: some, never more than flat ones.
    const std::int64_t least = Vesk::leastRadiancePixelBytes(layout);
    if (least < layout.scanlineCount || least > 4 * pixels)
        __builtin_trap();

    cv::Mat scanlines(layout.scanlineCount, layout.scanlineLength, CV_32SC1);
    for (int i = 0; i < int(pixels); ++i)
        scanlines.at<int>(i / layout.scanlineLength, i % layout.scanlineLength) = i;
    const cv::Mat upright = Vesk::turnRadianceUpright(scanlines, layout);
    if (upright.rows != layout.height || upright.cols != layout.width || upright.type() != CV_32SC1)
        __builtin_trap();
    std::vector<int> seen(size_t(pixels), 0);
    for (int y = 0; y < upright.rows; ++y)
        for (int x = 0; x < upright.cols; ++x) {
            const int v = upright.at<int>(y, x);
            if (v < 0 || v >= int(pixels) || seen[size_t(v)]++)
                __builtin_trap();
        }
    return 0;
}
