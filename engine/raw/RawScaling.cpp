// Black level, white balance and scaling of the loaded samples, and the colour
// operations that identification and the camera tables use.

#include "raw/RawDecoderCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Vesk {

namespace {

// Float to a 16-bit sample: truncated toward zero, NaN as 0, clipped.
std::uint16_t clipToSample(double value)
{
    // The test is negated because every comparison with NaN is false: `value <= 0` would let a NaN
    // through to the cast, where the result is undefined.
    if (!(value > 0))
        return 0;
    if (value >= 65535)
        return 65535;
    return static_cast<std::uint16_t>(value);
}

bool fitsFloat(double value)
{
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

} // namespace

// Tells copyVisiblePixels which masked strips to derive for this load routine: 0 for none, 1 for
// side strips that keep two columns clear of the picture and of the frame's left edge, 2 for
// strips that take up the whole side margins.
int RawDecoder::maskedAreaRule() const
{
    if (loadRaw == &RawDecoder::ljpeg_load_raw || loadRaw == &RawDecoder::canon_crw_load_raw)
        return 1;
    if (loadRaw == &RawDecoder::canon_ps600_load_raw || loadRaw == &RawDecoder::kodak_262_load_raw)
        return 2;
    if (loadRaw == &RawDecoder::eight_bit_load_raw && std::strncmp(model, "DC2", 3) != 0)
        return 2;
    if (loadRaw == &RawDecoder::bitpacked_load_raw && (loadFlags & 0x20))
        return 2;
    return 0;
}

// Moves the visible part of the raw frame into four-slot pixels, each sample only into the slot of
// its own colour. Then it measures black on the masked strips, for scale_colors to subtract.
void RawDecoder::copyVisiblePixels()
{
    if (preCopyCorrection)
        (this->*preCopyCorrection)();
    if (rawImage.empty())
        return;

    auto rawAt = [&](std::int64_t row, std::int64_t col) -> std::uint16_t {
        if (row < 0 || col < 0 || row >= rawHeight || col >= rawWidth)
            return 0;
        return raw(static_cast<int>(row), static_cast<int>(col));
    };
    // The grid is turned by 45 degrees, so a step along a raw row moves diagonally through the
    // picture. With fujiLayout and a fujiWidth of 100, counted from the margins, raw (0, 0) lands
    // on (99, 0), (0, 1) on (98, 1) and (2, 0) on (100, 1).
    if (fujiWidth) {
        const std::int64_t frameRows = static_cast<std::int64_t>(rawHeight) - 2 * topMargin;
        const std::int64_t frameCols = fujiLayout ? fujiWidth : fujiWidth * 2;
        for (std::int64_t r = 0; r < frameRows; ++r) {
            for (std::int64_t c = 0; c < frameCols; ++c) {
                std::int64_t targetRow, targetCol;
                if (fujiLayout) {
                    targetRow = fujiWidth - 1 - c + (r >> 1);
                    targetCol = c + ((r + 1) >> 1);
                } else {
                    targetRow = fujiWidth - 1 + r - (c >> 1);
                    targetCol = r + ((c + 1) >> 1);
                }
                if (targetRow >= 0 && targetCol >= 0 && targetRow < height && targetCol < width)
                    pixel(static_cast<int>(targetRow), static_cast<int>(targetCol))
                        [patternColor(static_cast<unsigned>(targetRow), static_cast<unsigned>(targetCol))]
                        = rawAt(r + topMargin, c + leftMargin);
            }
        }
    } else {
        // Rows are independent: the copy runs in bands.
#pragma omp parallel for schedule(static)
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col)
                pixel(row, col)[cfa_color(row, col)] = rawAt(row + topMargin, col + leftMargin);
        }
    }

    // Masked strips left and right of the visible area, unless the file
    // described its own.
    if (maskedAreas[0][3] == 0) {
        const int rule = maskedAreaRule();
        // An area is top, left, bottom, right, the last two exclusive. Rule 1 with a left margin
        // of 10, a width of 100 and a raw width of 120, from zeroed areas, gives columns 2 to 7
        // and 112 to 119: the unsigned -2 wraps, and adding the margin brings it back to 8.
        if (rule == 1) {
            maskedAreas[0][1] = maskedAreas[1][1] = 2;
            maskedAreas[0][3] = static_cast<std::uint32_t>(-2);
        }
        if (rule != 0) {
            maskedAreas[0][0] = maskedAreas[1][0] = topMargin;
            maskedAreas[0][2] = maskedAreas[1][2] = static_cast<std::uint32_t>(topMargin) + height;
            maskedAreas[0][3] += leftMargin;
            maskedAreas[1][1] += static_cast<std::uint32_t>(leftMargin) + width;
            maskedAreas[1][3] += rawWidth;
        }
        if (loadRaw == &RawDecoder::nokia_load_raw) {
            maskedAreas[0][2] = topMargin;
            maskedAreas[0][3] = width;
        }
    }

    std::uint32_t sum[4] = {}, count[4] = {}, zeros = 0;
    for (const auto& area : maskedAreas) {
        const std::uint32_t rowEnd = std::min<std::uint32_t>(area[2], rawHeight);
        const std::uint32_t colEnd = std::min<std::uint32_t>(area[3], rawWidth);
        for (std::uint32_t row = area[0]; row < rowEnd; ++row) {
            for (std::uint32_t col = area[1]; col < colEnd; ++col) {
                const unsigned c = patternColor(row - topMargin, col - leftMargin);
                const std::uint16_t sample = raw(static_cast<int>(row), static_cast<int>(col));
                sum[c] += sample;
                ++count[c];
                zeros += sample == 0;
            }
        }
    }
    // A format with its own correction gets one mean over all four colours. It returns before
    // channelBlack is filled, because scale_colors adds blackLevel to every channelBlack and the
    // black would come off twice.
    if (blackCorrection && width < rawWidth) {
        const std::uint32_t allSums = sum[0] + sum[1] + sum[2] + sum[3];
        const std::uint32_t allCounts = count[0] + count[1] + count[2] + count[3];
        // Strips darker than 4 (or none at all) leave no black, not one
        // that wraps round.
        const std::uint32_t mean = allCounts ? allSums / allCounts : 0;
        blackLevel = mean > 4 ? mean - 4 : 0;
        (this->*blackCorrection)();
        return;
    }
    // Zeros of all colours are held against the count of colour 0 alone: with 250 samples of each
    // colour, 250 zeros among the 1000 already rule the strips out. The other counts are tested
    // because each is a divisor below.
    if (zeros < count[0] && count[1] && count[2] && count[3]) {
        for (int c = 0; c < 4; ++c)
            channelBlack[c] = sum[c] / count[c];
    }
}

// Gives each pixel whose own sample is 0 the mean of the non-zero samples of its colour in the 5 x
// 5 square around it, if there are any. It works in place, so a pixel filled earlier counts as a
// neighbour of later ones.
void RawDecoder::fillZeroPixels()
{
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned col = 0; col < width; ++col) {
            const unsigned colour = static_cast<unsigned>(cfa_color(static_cast<int>(row), static_cast<int>(col)));
            if (pixel(static_cast<int>(row), static_cast<int>(col))[colour])
                continue;
            // Unsigned ranges: rows and columns 0 and 1 find no neighbours.
            unsigned sum = 0, n = 0;
            for (unsigned r = row - 2; r <= row + 2 && r < height; ++r) {
                for (unsigned c = col - 2; c <= col + 2 && c < width; ++c) {
                    if (static_cast<unsigned>(cfa_color(static_cast<int>(r), static_cast<int>(c))) != colour)
                        continue;
                    const unsigned v = pixel(static_cast<int>(r), static_cast<int>(c))[colour];
                    if (v) {
                        sum += v;
                        ++n;
                    }
                }
            }
            if (n)
                pixel(static_cast<int>(row), static_cast<int>(col))[colour] = static_cast<std::uint16_t>(sum / n);
        }
    }
}

// Settles the white balance multipliers, then takes black off the samples and stretches them to 16
// bits. Run it once per loaded image: it adds blackLevel into channelBlack and lowers whiteLevel,
// so a second run would subtract black again.
void RawDecoder::scale_colors()
{
    for (auto& black : channelBlack)
        black += blackLevel;

    // -1 in the first multiplier selects balancing from the picture itself: a channel's multiplier
    // becomes the reciprocal of its mean above black. A red mean of 500 and a green mean of 1000
    // give 0.002 and 0.001, so red is raised twice as much.
    if (cameraMultipliers[0] == -1.0f) {
        double totalSum[4] = {}, totalCount[4] = {};
        const std::uint32_t clipAt = whiteLevel - 25;
        for (int top = 0; top < height; top += 8) {
            for (int left = 0; left < width; left += 8) {
                std::uint32_t sum[4] = {}, count[4] = {};
                // One sample near white drops its whole 8 x 8 block, since a clipped channel reads
                // too low and would skew the means.
                bool dropped = false;
                for (int row = top; row < top + 8 && row < height && !dropped; ++row) {
                    for (int col = left; col < left + 8 && col < width && !dropped; ++col) {
                        const std::uint16_t* p = pixel(row, col);
                        const int first = cfaPattern ? cfa_color(row, col) : 0;
                        const int last = cfaPattern ? first : 3;
                        for (int c = first; c <= last; ++c) {
                            const std::uint32_t v = p[c];
                            if (v > clipAt) {
                                dropped = true;
                                break;
                            }
                            const std::int64_t value = std::max<std::int64_t>(0, std::int64_t(v) - channelBlack[c]);
                            sum[c] += static_cast<std::uint32_t>(value);
                            ++count[c];
                        }
                    }
                }
                if (dropped)
                    continue;
                for (int c = 0; c < 4; ++c) {
                    totalSum[c] += sum[c];
                    totalCount[c] += count[c];
                }
            }
        }
        for (int c = 0; c < 4; ++c) {
            if (totalSum[c] != 0)
                preMultipliers[c] = static_cast<float>(totalCount[c] / totalSum[c]);
        }
    } else {
        std::uint32_t sum[4] = {}, count[4] = {};
        for (unsigned row = 0; row < 8; ++row) {
            for (unsigned col = 0; col < 8; ++col) {
                const unsigned c = patternColor(row, col);
                const std::int64_t v = std::int64_t(whiteSamples[row][col]) - channelBlack[c];
                if (v > 0)
                    sum[c] += static_cast<std::uint32_t>(v);
                ++count[c];
            }
        }
        // Multipliers that are not finite and positive would make the white
        // gain of the development infinite or negative.
        bool cameraUsable = true;
        for (int c = 0; c < 3; ++c)
            cameraUsable = cameraUsable && std::isfinite(cameraMultipliers[c]) && cameraMultipliers[c] > 0;
        if (sum[0] && sum[1] && sum[2] && sum[3]) {
            for (int c = 0; c < 4; ++c)
                preMultipliers[c] = static_cast<float>(count[c]) / sum[c];
        } else if (cameraUsable) {
            std::memcpy(preMultipliers, cameraMultipliers, sizeof preMultipliers);
        } else {
            std::fprintf(stderr, "%s: Cannot use camera white balance.\n", fileName.toLocal8Bit().constData());
        }
    }

    // With three colours the fourth slot can hold a second green, so a missing multiplier there is
    // taken from green; with four colours it becomes 1.
    if (preMultipliers[3] == 0)
        preMultipliers[3] = colorCount < 4 ? preMultipliers[1] : 1;
    // Each channel's range runs from its own black to the white level: a
    // black kept per channel comes off the white as it comes off the
    // samples, so that a clipped highlight reaches the full scale in every
    // channel alike. A white at or below a channel's black leaves that
    // channel no range: everything above the black clips.
    const std::uint32_t white = whiteLevel;
    whiteLevel = white > blackLevel ? white - blackLevel : 0;

    float largest = 0;
    for (float m : preMultipliers)
        largest = std::max(largest, m);
    float scale[4];
    for (int c = 0; c < 4; ++c) {
        // Dividing by the largest keeps the multipliers at 1 or below, so that a sample at white
        // stays within 16 bits: 2, 1 and 1.5 become 1, 0.5 and 0.75, and white lands near 65535,
        // 32767 and 49151.
        preMultipliers[c] = preMultipliers[c] / largest;
        const double range = static_cast<double>(white) - channelBlack[c];
        // The infinite scale needs no special case later: a sample above black gives infinity and
        // clips to 65535, one equal to black gives 0 times infinity, a NaN, which clipToSample
        // turns into 0, and one below black gives 0 too.
        scale[c] = range > 0 ? static_cast<float>(preMultipliers[c] * 65535.0 / range)
                             : std::numeric_limits<float>::infinity();
    }

    const std::ptrdiff_t samples
        = static_cast<std::ptrdiff_t>(std::min(image.size(), static_cast<std::size_t>(width) * height * 4));
    // Every sample on its own: the scaling runs in bands.
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < samples; ++i) {
        if (!image[i])
            continue;
        const int channel = static_cast<int>(i & 3);
        const std::int64_t v = std::int64_t(image[i]) - channelBlack[channel];
        image[i] = clipToSample(static_cast<float>(v) * scale[channel]);
    }
}

// Folds the second green, kept in slot 3, into slot 1 and rewrites the pattern to match. The
// pattern stores two bits for each place in a tile of two columns by eight rows.
void RawDecoder::pre_interpolate()
{
    preMergePattern = cfaPattern;
    if (cfaPattern > 1000 && colorCount == 3) {
        // Bit 5 is the high bit of the colour at row 1, column 0; it is set for 2 and 3, so the
        // walk takes the rows that hold blue and the second green. The column start is the low bit
        // of the colour in column 1, odd for a green. Rows of 0 1 and 3 2 start it at row 1,
        // column 0.
        for (unsigned row = (cfaPattern >> 5) & 1; row < height; row += 2) {
            for (unsigned col = (cfaPattern >> ((row % 8) * 4 + 2)) & 1; col < width; col += 2) {
                std::uint16_t* p = pixel(static_cast<int>(row), static_cast<int>(col));
                p[1] = p[3];
            }
        }
        // Clears the high bit wherever the low one is set: 3 (binary 11) becomes 1, while 0, 1 and
        // 2 stay as they are.
        cfaPattern &= ~((cfaPattern & 0x55555555u) << 1);
    }
}

// Fills in the missing colours of a mosaic that repeats every 6 x 6 pixels. Green is completed
// first because the second pass averages differences from green, and so needs a green value at
// each red and blue sample.
void RawDecoder::interpolateSixBySixPattern()
{
    const int w = width;
    const int h = height;
    int colourAt[6][6];
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c)
            colourAt[r][c] = cfa_color(r, c);
    }
    auto colourOf = [&](int row, int col) { return colourAt[row % 6][col % 6]; };
    // The positions of each colour nearest to each place of the pattern: in
    // the square of one pixel around it, else of two, else of three (every
    // 7 x 7 window of the pattern holds each colour).
    struct Nearest {
        // The search stops at the first square with a hit, so a list built at radius 3 holds only
        // places on the outer ring, 24 at most, well within 48.
        int count = 0;
        int dy[48], dx[48];
    };
    Nearest nearest[6][6][3];
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            for (int colour = 0; colour < 3; ++colour) {
                Nearest& n = nearest[r][c][colour];
                for (int radius = 1; radius <= 3 && !n.count; ++radius) {
                    for (int dy = -radius; dy <= radius; ++dy) {
                        for (int dx = -radius; dx <= radius; ++dx) {
                            if (colourAt[(r + dy + 6) % 6][(c + dx + 6) % 6] == colour) {
                                n.dy[n.count] = dy;
                                n.dx[n.count] = dx;
                                ++n.count;
                            }
                        }
                    }
                }
            }
        }
    }
    // Mean of `valueOf` over the positions of `colour` nearest to (row,
    // col); near the frame's edges the squares are cut to the frame and
    // searched afresh.
    auto nearestMean = [&](int row, int col, int colour, const auto& valueOf, double& mean) {
        if (row >= 3 && col >= 3 && row < h - 3 && col < w - 3) {
            const Nearest& n = nearest[row % 6][col % 6][colour];
            double sum = 0;
            for (int k = 0; k < n.count; ++k)
                sum += valueOf(row + n.dy[k], col + n.dx[k]);
            mean = sum / n.count;
            return true;
        }
        for (int radius = 1; radius <= 3; ++radius) {
            double sum = 0;
            int n = 0;
            for (int r = std::max(0, row - radius); r <= std::min(h - 1, row + radius); ++r) {
                for (int c = std::max(0, col - radius); c <= std::min(w - 1, col + radius); ++c) {
                    if (colourOf(r, c) == colour) {
                        sum += valueOf(r, c);
                        ++n;
                    }
                }
            }
            if (n) {
                mean = sum / n;
                return true;
            }
        }
        return false;
    };
    auto clipped = [](double v) { return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0))); };

    // Green first: every red and blue position has green ones around it.
    // Rows are independent in each pass.
#pragma omp parallel for schedule(static)
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            // This pass writes slot 1 only at red and blue places and reads it only at green ones,
            // so no thread reads a value that another is writing.
            if (colourOf(row, col) == 1)
                continue;
            double mean = 0;
            if (nearestMean(row, col, 1, [&](int r, int c) { return double(pixel(r, c)[1]); }, mean))
                pixel(row, col)[1] = clipped(mean);
        }
    }
    // Red and blue follow green: the mean difference of the nearest samples
    // to their green is added to the pixel's green.
#pragma omp parallel for schedule(static)
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const int own = colourOf(row, col);
            std::uint16_t* p = pixel(row, col);
            for (int colour : {0, 2}) {
                if (colour == own)
                    continue;
                // A pixel with green 1000 whose nearest red samples lie 200 and 100 above their
                // green gets a red of 1150. With green 200 and a mean of -300 the sum is negative
                // and is clamped to 0.
                double difference = 0;
                const auto valueOf = [&](int r, int c) {
                    const std::uint16_t* q = pixel(r, c);
                    return double(q[colour]) - double(q[1]);
                };
                if (nearestMean(row, col, colour, valueOf, difference))
                    p[colour] = clipped(p[1] + difference);
            }
        }
    }
    cfaPattern = 0;
    preMergePattern = 0;
}

// Derives white balance multipliers and the camera-to-RGB matrix from a camera's XYZ matrix.
// Results are built in locals and stored only after the checks have passed, so an early return
// leaves the decoder's previous values whole.
void RawDecoder::applyCameraXyzMatrix(const double (*cameraFromXyz)[3])
{
    static const double xyzFromRgb[3][3] = {
        {0.412453, 0.357580, 0.180423},
        {0.212671, 0.715160, 0.072169},
        {0.019334, 0.119193, 0.950227},
    };
    const int n = colorCount;
    if (n < 3 || n > 4)
        return;
    double cameraFromRgb[4][3] = {};
    double multipliers[4] = {};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k)
                cameraFromRgb[i][j] += cameraFromXyz[i][k] * xyzFromRgb[k][j];
        }
        // The row sum is the channel's answer to RGB white (1, 1, 1). Dividing by it makes white
        // read 1 in each channel, and its reciprocal is the multiplier: a channel that answers 0.5
        // gets 2.
        const double rowSum = cameraFromRgb[i][0] + cameraFromRgb[i][1] + cameraFromRgb[i][2];
        // A row that sums to 0 cannot be normalised: no matrix for the camera.
        if (rowSum == 0 || !std::isfinite(rowSum))
            return;
        for (int j = 0; j < 3; ++j)
            cameraFromRgb[i][j] /= rowSum;
        multipliers[i] = 1 / rowSum;
    }
    double inverse[4][3] = {};
    // A zero pivot in the inversion shows up as infinities or NaN, which the checks below turn
    // away.
    computePseudoInverse(cameraFromRgb, inverse, n);
    for (int i = 0; i < n; ++i) {
        if (!fitsFloat(multipliers[i]))
            return;
        for (int j = 0; j < 3; ++j) {
            if (!fitsFloat(inverse[i][j]))
                return;
        }
    }
    for (int i = 0; i < n; ++i)
        preMultipliers[i] = static_cast<float>(multipliers[i]);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < n; ++j)
            rgbFromCamera[i][j] = static_cast<float>(inverse[j][i]);
    }
    rawColor = 0;
}

// Least squares inverse for n camera channels: it inverts the 3 x 3 product of `in` transposed
// with `in`, then multiplies `in` by that. The result is the pseudoinverse transposed, indexed by
// channel first, which is why the caller swaps the indices.
void RawDecoder::computePseudoInverse(const double (*in)[3], double (*out)[3], int n)
{
    double work[3][6];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 6; ++j)
            work[i][j] = j == i + 3;
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < n; ++k)
                work[i][j] += in[k][i] * in[k][j];
        }
    }
    // Gauss-Jordan without row swaps: the product is symmetric and, for independent columns,
    // positive definite, so in exact arithmetic no pivot is 0.
    for (int i = 0; i < 3; ++i) {
        double num = work[i][i];
        for (int j = 0; j < 6; ++j)
            work[i][j] /= num;
        for (int k = 0; k < 3; ++k) {
            if (k == i)
                continue;
            num = work[k][i];
            for (int j = 0; j < 6; ++j)
                work[k][j] -= work[i][j] * num;
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                out[i][j] += work[j][k + 3] * in[i][k];
        }
    }
}

// Fills toneCurve with the way back from gamma-coded samples to linear ones: r / toeSlope below
// the break, a power of 1 / exponent above it. With an exponent of 0.5, a toe slope of 0 and an
// input maximum of 1024, entry 512 has r = 0.5 and y = 0.25 and becomes 16384.
void RawDecoder::buildInverseGammaCurve(double inputMaximum, double exponent, double toeSlope)
{
    const double p = exponent;
    const double t = toeSlope;
    double breakPoint = 0;
    double offset = 0;
    // There is a straight toe only where slope and exponent lie on opposite sides of 1, or one of
    // them at it; else break and offset stay 0 and no entry takes the linear branch.
    if (t != 0 && (t - 1) * (p - 1) <= 0) {
        // The break lies in [0, 1] for every toe slope. The test holds below
        // the break for toe slopes under 1 and above it otherwise, so the
        // bound that moves when it holds depends on the slope; either way the
        // two pieces of the curve join at the break.
        double lower = 0, upper = 1, g = 0;
        for (int step = 0; step < 48; ++step) {
            g = (lower + upper) / 2;
            bool test;
            if (p != 0)
                test = (std::pow(g / t, -p) - 1) / p - 1 / g > -1;
            else
                test = t > g / std::exp(1 - 1 / g);
            if (test == (t >= 1))
                upper = g;
            else
                lower = g;
        }
        breakPoint = g;
        offset = p != 0 ? g * (1 / p - 1) : 0;
    }
    for (int i = 0; i < 65536; ++i) {
        const double r = i / inputMaximum;
        if (r >= 1) {
            toneCurve[static_cast<std::size_t>(i)] = 65535;
            continue;
        }
        double y;
        if (r < breakPoint)
            y = r / t;
        else if (p != 0)
            y = std::pow((r + offset) / (1 + offset), 1 / p);
        else
            y = std::exp((r - 1) / breakPoint);
        toneCurve[static_cast<std::size_t>(i)] = clipToSample(65536 * y);
    }
}

} // namespace Vesk
