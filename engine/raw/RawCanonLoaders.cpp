// Canon's own raw formats: the PowerShot 600 (10-bit samples packed in
// 10-byte groups, with its own gains, white balance and colour matrices),
// the CRW block code (Huffman-coded blocks of 64 differences, the two low
// bits of each sample optionally stored apart), and the lossless JPEG with
// luma/chroma samples (small raw).

#include "raw/RawDecoderCore.h"
#include "raw/RawMakerLoaderSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Vesk {

using namespace RawMakerLoaders;

namespace {

// Huffman sources of the three CRW table sets (16 counts, then the symbols):
// the first coefficient's table and the other coefficients' table. The last
// two symbol bytes of each second table are not used.
const unsigned char kCrwFirstTables[3][29] = {
    {0x00, 0x01, 0x04, 0x02, 0x03, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x03, 0x05, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x00, 0x0a, 0x0b, 0xff},
    {0x00, 0x02, 0x02, 0x03, 0x01, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x02, 0x04, 0x01, 0x05, 0x00, 0x06, 0x07, 0x09, 0x08, 0x0a, 0x0b, 0xff},
    {0x00, 0x00, 0x06, 0x03, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x05, 0x07, 0x04, 0x08, 0x03, 0x09, 0x02, 0x00, 0x0a, 0x01, 0x0b, 0xff},
};
const unsigned char kCrwSecondTables[3][180] = {
    {
        0x00, 0x02, 0x02, 0x02, 0x01, 0x04, 0x02, 0x01, 0x02, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00, 0x8b, 0x03, 0x04,
        0x02, 0x05, 0x01, 0x06, 0x07, 0x08, 0x12, 0x13, 0x11, 0x14, 0x09, 0x15, 0x22, 0x00, 0x21, 0x16, 0x0a, 0xf0,
        0x23, 0x17, 0x24, 0x31, 0x32, 0x18, 0x19, 0x33, 0x25, 0x41, 0x34, 0x42, 0x35, 0x51, 0x36, 0x37, 0x38, 0x29,
        0x79, 0x26, 0x1a, 0x39, 0x56, 0x57, 0x28, 0x27, 0x52, 0x55, 0x58, 0x43, 0x76, 0x59, 0x77, 0x54, 0x61, 0xf9,
        0x71, 0x78, 0x75, 0x96, 0x97, 0x49, 0xb7, 0x53, 0xd7, 0x74, 0xb6, 0x98, 0x47, 0x48, 0x95, 0x69, 0x99, 0x91,
        0xfa, 0xb8, 0x68, 0xb5, 0xb9, 0xd6, 0xf7, 0xd8, 0x67, 0x46, 0x45, 0x94, 0x89, 0xf8, 0x81, 0xd5, 0xf6, 0xb4,
        0x88, 0xb1, 0x2a, 0x44, 0x72, 0xd9, 0x87, 0x66, 0xd4, 0xf5, 0x3a, 0xa7, 0x73, 0xa9, 0xa8, 0x86, 0x62, 0xc7,
        0x65, 0xc8, 0xc9, 0xa1, 0xf4, 0xd1, 0xe9, 0x5a, 0x92, 0x85, 0xa6, 0xe7, 0x93, 0xe8, 0xc1, 0xc6, 0x7a, 0x64,
        0xe1, 0x4a, 0x6a, 0xe6, 0xb3, 0xf1, 0xd3, 0xa5, 0x8a, 0xb2, 0x9a, 0xba, 0x84, 0xa4, 0x63, 0xe5, 0xc5, 0xf3,
        0xd2, 0xc4, 0x82, 0xaa, 0xda, 0xe4, 0xf2, 0xca, 0x83, 0xa3, 0xa2, 0xc3, 0xea, 0xc2, 0xe2, 0xe3, 0xff, 0xff,
    },
    {
        0x00, 0x02, 0x02, 0x01, 0x04, 0x01, 0x04, 0x01, 0x03, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x8c, 0x02, 0x03,
        0x01, 0x04, 0x05, 0x12, 0x11, 0x06, 0x13, 0x07, 0x08, 0x14, 0x22, 0x09, 0x21, 0x00, 0x23, 0x15, 0x31, 0x32,
        0x0a, 0x16, 0xf0, 0x24, 0x33, 0x41, 0x42, 0x19, 0x17, 0x25, 0x18, 0x51, 0x34, 0x43, 0x52, 0x29, 0x35, 0x61,
        0x39, 0x71, 0x62, 0x36, 0x53, 0x26, 0x38, 0x1a, 0x37, 0x81, 0x27, 0x91, 0x79, 0x55, 0x45, 0x28, 0x72, 0x59,
        0xa1, 0xb1, 0x44, 0x69, 0x54, 0x58, 0xd1, 0xfa, 0x57, 0xe1, 0xf1, 0xb9, 0x49, 0x47, 0x63, 0x6a, 0xf9, 0x56,
        0x46, 0xa8, 0x2a, 0x4a, 0x78, 0x99, 0x3a, 0x75, 0x74, 0x86, 0x65, 0xc1, 0x76, 0xb6, 0x96, 0xd6, 0x89, 0x85,
        0xc9, 0xf5, 0x95, 0xb4, 0xc7, 0xf7, 0x8a, 0x97, 0xb8, 0x73, 0xb7, 0xd8, 0xd9, 0x87, 0xa7, 0x7a, 0x48, 0x82,
        0x84, 0xea, 0xf4, 0xa6, 0xc5, 0x5a, 0x94, 0xa4, 0xc6, 0x92, 0xc3, 0x68, 0xb5, 0xc8, 0xe4, 0xe5, 0xe6, 0xe9,
        0xa2, 0xa3, 0xe3, 0xc2, 0x66, 0x67, 0x93, 0xaa, 0xd4, 0xd5, 0xe7, 0xf8, 0x88, 0x9a, 0xd7, 0x77, 0xc4, 0x64,
        0xe2, 0x98, 0xa5, 0xca, 0xda, 0xe8, 0xf3, 0xf6, 0xa9, 0xb2, 0xb3, 0xf2, 0xd2, 0x83, 0xba, 0xd3, 0xff, 0xff,
    },
    {
        0x00, 0x00, 0x06, 0x02, 0x01, 0x03, 0x03, 0x02, 0x05, 0x01, 0x02, 0x02, 0x08, 0x0a, 0x00, 0x75, 0x04, 0x05,
        0x03, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x12, 0x13, 0x14, 0x11, 0x15, 0x0a, 0x16, 0x17, 0xf0, 0x00, 0x22,
        0x21, 0x18, 0x23, 0x19, 0x24, 0x32, 0x31, 0x25, 0x33, 0x38, 0x37, 0x34, 0x35, 0x36, 0x39, 0x79, 0x57, 0x58,
        0x59, 0x28, 0x56, 0x78, 0x27, 0x41, 0x29, 0x77, 0x26, 0x42, 0x76, 0x99, 0x1a, 0x55, 0x98, 0x97, 0xf9, 0x48,
        0x54, 0x96, 0x89, 0x47, 0xb7, 0x49, 0xfa, 0x75, 0x68, 0xb6, 0x67, 0x69, 0xb9, 0xb8, 0xd8, 0x52, 0xd7, 0x88,
        0xb5, 0x74, 0x51, 0x46, 0xd9, 0xf8, 0x3a, 0xd6, 0x87, 0x45, 0x7a, 0x95, 0xd5, 0xf6, 0x86, 0xb4, 0xa9, 0x94,
        0x53, 0x2a, 0xa8, 0x43, 0xf5, 0xf7, 0xd4, 0x66, 0xa7, 0x5a, 0x44, 0x8a, 0xc9, 0xe8, 0xc8, 0xe7, 0x9a, 0x6a,
        0x73, 0x4a, 0x61, 0xc7, 0xf4, 0xc6, 0x65, 0xe9, 0x72, 0xe6, 0x71, 0x91, 0x93, 0xa6, 0xda, 0x92, 0x85, 0x62,
        0xf3, 0xc5, 0xb2, 0xa4, 0x84, 0xba, 0x64, 0xa5, 0xb3, 0xd2, 0x81, 0xe5, 0xd3, 0xaa, 0xc4, 0xca, 0xf2, 0xb1,
        0xe4, 0xd1, 0x83, 0x63, 0xea, 0xc3, 0xe2, 0x82, 0xf1, 0xa3, 0xc2, 0xa1, 0xc1, 0xe3, 0xa2, 0xe1, 0xff, 0xff,
    },
};

// PowerShot 600 position gains by (row mod 4, column mod 2), in 1/512.
const int kPs600Gain[4][2] = {{1141, 1145}, {1128, 1109}, {1178, 1149}, {1128, 1109}};

// Colour temperature and the four channel values of the fixed white balance.
const int kPs600WhiteBalance[4][5] = {
    {667, 358, 397, 565, 452},
    {731, 390, 367, 499, 517},
    {1119, 396, 348, 448, 537},
    {1399, 485, 431, 508, 688},
};

// Camera-to-RGB matrices in 1/1024 for the six kinds of light.
const short kPs600Matrices[6][12] = {
    {-190, 702, -1878, 2390, 1861, -1349, 905, -393, -432, 944, 2617, -2105},
    {-1203, 1715, -1136, 1648, 1388, -876, 267, 245, -1641, 2153, 3921, -3409},
    {-615, 1127, -1563, 2075, 1437, -925, 509, 3, -756, 1268, 2519, -2007},
    {-190, 702, -1886, 2398, 2153, -1641, 763, -251, -452, 964, 3040, -2528},
    {-190, 702, -1878, 2390, 1861, -1349, 905, -393, -432, 944, 2617, -2105},
    {-807, 1319, -1785, 2297, 1388, -876, 769, -257, -230, 742, 2067, -1555},
};

// The sample at image position (row, column) in its pattern channel, or 0
// outside the picture.
int imageSample(RawDecoder& d, int row, int column)
{
    // ps600_auto_white_balance may ask for the column just past the right edge when the width is
    // odd. The 0 returned here lies below its lower limit of 150, so such a block drops out
    // without a bounds check of its own.
    if (row < 0 || column < 0 || row >= d.height || column >= d.width)
        return 0;
    return d.pixel(row, column)[d.patternColor(static_cast<unsigned>(row), static_cast<unsigned>(column))];
}

} // namespace

// --- PowerShot 600 ----------------------------------------------------------------

void RawDecoder::canon_ps600_load_raw()
{
    // One stored row is 1120 bytes: 112 groups of 10 bytes with 8 samples each, 896 samples in
    // all. A short read fails instead of unpacking stale bytes.
    unsigned char data[1120];
    int targetRow = 0;
    for (int stored = 0; stored < height; ++stored) {
        if (stream->readItems(data, 1, sizeof data) < static_cast<std::int64_t>(sizeof data))
            failCorruptData();
        int column = 0;
        for (const unsigned char* d = data; d < data + sizeof data; d += 10) {
            // Eight bytes hold the upper 8 bits of a sample each, while d[1] and d[9] hold the low
            // pairs. d[1] is read from its top bits down, d[9] from its bottom bits up. With d[0]
            // = 128 and d[1] = 0xC0 the first sample is 128 * 4 + 3 = 515.
            const unsigned samples[8] = {
                d[0] * 4u + (d[1] >> 6), d[2] * 4u + ((d[1] >> 4) & 3), d[3] * 4u + ((d[1] >> 2) & 3),
                d[4] * 4u + (d[1] & 3),  d[5] * 4u + (d[9] & 3),        d[6] * 4u + ((d[9] >> 2) & 3),
                d[7] * 4u + ((d[9] >> 4) & 3), d[8] * 4u + (d[9] >> 6),
            };
            for (unsigned sample : samples)
                storeRawAt(*this, targetRow, column++, sample);
        }
        // The even rows come first, then the odd ones. The row after the last
        // even one starts the odd rows also when the height is even, so that
        // no row is left out.
        targetRow += 2;
        // A height of 5 fills rows 0, 2, 4, 1, 3 and a height of 4 fills 0, 2, 1, 3.
        if (targetRow >= height)
            targetRow = 1;
    }
}

// Interpolates linearly between the two table rows around the temperature and stores the
// reciprocals as multipliers. For 1311 the rows are 1119 and 1399, f is 192 / 280 = 0.686, and
// channel 0 becomes 1 / (0.686 * 485 + 0.314 * 396), about 1 / 457.
void RawDecoder::ps600_fixed_white_balance(double temperature)
{
    // The search for lo runs down from the hottest row and the one for hi runs up from the
    // coolest. Below 667 both end at row 0, above 1399 both at row 3, and an exact match also
    // gives the same row twice; f is then 0, which avoids dividing by zero.
    int lo = 0;
    for (int i = 3; i > 0; --i) {
        if (kPs600WhiteBalance[i][0] <= temperature) {
            lo = i;
            break;
        }
    }
    int hi = 3;
    for (int i = 0; i < 3; ++i) {
        if (kPs600WhiteBalance[i][0] >= temperature) {
            hi = i;
            break;
        }
    }
    const double f = lo == hi ? 0.0
                              : (temperature - kPs600WhiteBalance[lo][0])
                                    / (kPs600WhiteBalance[hi][0] - kPs600WhiteBalance[lo][0]);
    for (int k = 0; k < 4; ++k)
        preMultipliers[k] = static_cast<float>(
            1.0 / (f * kPs600WhiteBalance[hi][k + 1] + (1 - f) * kPs600WhiteBalance[lo][k + 1]));
}

// Tests a pair of colour ratios (in 1/1024) against the line expected for a neutral grey. Returns
// 0 if the pair fits as it is, 1 if `ratio` was moved in place to a plausible value, and 2 if it
// is too far off to use. The caller must write a moved ratio back into its samples.
int RawDecoder::ps600_check_color(int (&ratio)[2], int margin) const
{
    bool clipped = false;
    if (flashUsed != 0) {
        if (ratio[1] < -104) {
            ratio[1] = -104;
            clipped = true;
        }
        if (ratio[1] > 12) {
            ratio[1] = 12;
            clipped = true;
        }
    } else {
        // Without flash there are two limits: beyond -264 or 461 the pair is rejected, while
        // between those and -50 or 307 it is only pulled back. With flash, ratio[1] is pulled back
        // however far out it is.
        if (ratio[1] < -264 || ratio[1] > 461)
            return 2;
        if (ratio[1] < -50) {
            ratio[1] = -50;
            clipped = true;
        }
        if (ratio[1] > 307) {
            ratio[1] = 307;
            clipped = true;
        }
    }
    // The expected ratio[0] follows two straight lines that meet at 197: a ratio[1] of 196 gives
    // -38 - 76 = -114 and 197 gives -123 + 9 = -114. Flash uses the first line alone.
    const int target = flashUsed != 0 || ratio[1] < 197 ? -38 - (398 * ratio[1] >> 10) : -123 + (48 * ratio[1] >> 10);
    if (target - margin <= ratio[0] && ratio[0] <= target + 20 && !clipped)
        return 0;
    // A clipped pair gets here even if ratio[0] lies inside the window, and then keeps ratio[0]
    // while still returning 1. Otherwise ratio[0] moves to the nearer window edge: with target
    // -76, margin 80 and ratio[0] -200 the miss of 124 is cut to 80, giving -156.
    int miss = target - ratio[0];
    if (std::abs(miss) >= margin * 4)
        return 2;
    miss = std::clamp(miss, -20, margin);
    ratio[0] = target - miss;
    return 1;
}

// Averages near-grey blocks of 4 rows by 2 columns and replaces the multipliers with the
// reciprocals of their channel sums. If no block qualifies, preMultipliers keeps what
// ps600_fixed_white_balance put there, so that method has to run first.
void RawDecoder::ps600_auto_white_balance()
{
    // The exposure value comes from the file as float bits: anything that is
    // not a plain number counts as a bright scene.
    const double ev = exposureValue;
    // The magnitude limit keeps the conversion to int in range. The fallback of 13 selects the
    // narrowest margin below.
    const int i = std::isfinite(ev) && std::fabs(ev) < 1e6 ? static_cast<int>(ev + 0.5) : 13;
    // The tolerance shrinks as the exposure value grows: 150 below 10, then 80, 60 and 40 for 10,
    // 11 and 12, and 20 above that. Flash overrides it with 80.
    int margin = i < 10 ? 150 : i > 12 ? 20 : 280 - 20 * i;
    if (flashUsed != 0)
        margin = 80;

    // Index 0 collects blocks that fitted unchanged, index 1 those where at least one half had to
    // be corrected. Slots 0 to 3 are the channels of the upper two rows, 4 to 7 those of the lower
    // two.
    std::int64_t total[2][8] = {};
    int count[2] = {};
    for (int row = 14; row < height - 14; row += 4) {
        for (int column = 10; column < width; column += 2) {
            int test[8] = {};
            for (int k = 0; k < 8; ++k) {
                const int r = row + k / 2;
                const int c = column + k % 2;
                const int colour = (r >= 0 && c >= 0 && r < height && c < width)
                                       ? static_cast<int>(patternColor(static_cast<unsigned>(r), static_cast<unsigned>(c)))
                                       : 0;
                // k & 4 selects the upper or lower row pair and the pattern channel selects the
                // slot. A channel missing from a pair leaves its slot at 0, which the range test
                // below rejects.
                test[(k & 4) + colour] = imageSample(*this, r, c);
            }
            bool usable = true;
            // Besides dropping dark and near-clipped samples, the lower limit guarantees that the
            // divisions for `ratio` never see a zero.
            for (int k = 0; k < 8; ++k)
                usable = usable && test[k] >= 150 && test[k] <= 1500;
            // Both row pairs must agree within 50 per channel, so blocks lying across an edge or
            // strong texture are left out.
            for (int k = 0; k < 4; ++k)
                usable = usable && std::abs(test[k] - test[k + 4]) <= 50;
            if (!usable)
                continue;
            int ratio[2][2];
            int state[2];
            for (int h = 0; h < 2; ++h) {
                // Channel 1 is compared with channel 0 and channel 3 with channel 2. Samples of
                // 400 and 500 give 100 * 1024 / 400 = 256.
                for (int j = 0; j < 2; ++j)
                    ratio[h][j] = (test[4 * h + 2 * j + 1] - test[4 * h + 2 * j]) * 1024 / test[4 * h + 2 * j];
                state[h] = ps600_check_color(ratio[h], margin);
            }
            if ((state[0] | state[1]) > 1)
                continue;
            for (int h = 0; h < 2; ++h) {
                if (state[h] != 1)
                    continue;
                // Rebuilds only the odd channels from the moved ratios; the even ones are the
                // reference. A ratio of 256 on a sample of 400 gives 400 * 1280 >> 10 = 500.
                for (int j = 0; j < 2; ++j)
                    test[4 * h + 2 * j + 1] = test[4 * h + 2 * j] * (1024 + ratio[h][j]) >> 10;
            }
            const int s = state[0] | state[1];
            for (int k = 0; k < 8; ++k)
                total[s][k] += test[k];
            ++count[s];
        }
    }
    if (count[0] || count[1]) {
        // Unchanged blocks are preferred even when few: corrected ones win only if they are more
        // than 200 times as many. Three unchanged blocks are outvoted from 601 corrected ones on.
        const int s = count[0] * 200 < count[1] ? 1 : 0;
        for (int k = 0; k < 4; ++k) {
            const std::int64_t sum = total[s][k] + total[s][k + 4];
            if (sum > 0)
                preMultipliers[k] = static_cast<float>(1.0 / static_cast<double>(sum));
        }
    }
}

// Chooses one of the six matrices from the ratios of the multipliers, so it must run after the
// white balance is final. The fixed balance for 1311, for instance, gives mc of about 1.21 and yc
// of about 0.76, which selects matrix 1.
void RawDecoder::ps600_coefficients()
{
    // A zero reference multiplier yields ratios of 0, which fall through to matrix 0 instead of
    // dividing by zero.
    const double mc = preMultipliers[2] != 0 ? preMultipliers[1] / preMultipliers[2] : 0.0;
    const double yc = preMultipliers[2] != 0 ? preMultipliers[3] / preMultipliers[2] : 0.0;
    int t = 0;
    if (mc > 1 && mc <= 1.28 && yc < 0.8789)
        t = 1;
    if (mc > 1.28 && mc <= 2) {
        if (yc < 0.8789)
            t = 3;
        else if (yc <= 2)
            t = 4;
    }
    if (flashUsed != 0)
        t = 5;
    // A matrix row has four columns, so a larger colour count must not index past it.
    const int colours = std::clamp(colorCount, 0, 4);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < colours; ++c)
            rgbFromCamera[i][c] = kPs600Matrices[t][i * 4 + c] / 1024.0f;
    rawColor = 0;
}

// Works in place and depends on its order: black and position gains first, because the white
// balance limits apply to corrected samples, then fixed balance, automatic balance and matrix. A
// second call would apply the gains again.
void RawDecoder::ps600_correct()
{
    // A black level measured above the samples' range (or wrapped below 0)
    // leaves nothing to subtract from.
    const std::int64_t black = std::clamp<std::int64_t>(static_cast<std::int32_t>(blackLevel), 0, 1023);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            std::uint16_t& sample = pixel(row, column)[patternColor(static_cast<unsigned>(row), static_cast<unsigned>(column))];
            const std::int64_t v = std::max<std::int64_t>(0, sample - black);
            // Gains are in 1/512, so a black-corrected 512 at row 0, column 0 becomes 1141.
            sample = static_cast<std::uint16_t>(std::min<std::int64_t>(v * kPs600Gain[row & 3][column & 1] >> 9, 0xFFFF));
        }
    }
    ps600_fixed_white_balance(1311);
    ps600_auto_white_balance();
    ps600_coefficients();
    // Uses 1109, the smallest gain, so a full-scale sample reaches the white level at any of the
    // gain positions. With no black this is 1023 * 1109 >> 9 = 2215. The black level is cleared
    // because it has already been subtracted.
    whiteLevel = static_cast<std::uint32_t>((1023 - black) * 1109 >> 9);
    blackLevel = 0;
}

// --- CRW ---------------------------------------------------------------------------------

void RawDecoder::crw_build_tables(int set, std::vector<std::uint16_t> (&tables)[2])
{
    // The set number comes from `compression`; values outside the three table sets are forced to
    // the nearest one.
    const int s = std::clamp(set, 0, 2);
    const unsigned char* cursor = kCrwFirstTables[s];
    tables[0] = make_decoder(cursor, kCrwFirstTables[s] + sizeof kCrwFirstTables[s]);
    cursor = kCrwSecondTables[s];
    tables[1] = make_decoder(cursor, kCrwSecondTables[s] + sizeof kCrwSecondTables[s]);
}

// Tells whether a plane of low bits precedes the Huffman data. In the Huffman data a 0xFF is
// followed by a zero byte, so a single 0xFF with another byte after it proves the plane is there.
// If no 0xFF turns up at all, the plane is also assumed.
bool RawDecoder::crw_has_low_bits()
{
    const std::int64_t held = std::min<std::int64_t>(std::max<std::int32_t>(stream->size, 0), 16384);
    const unsigned char* bytes = stream->bytes();
    bool found = false;
    // Scanning starts at 540, where the Huffman data begins when there is no plane. The second
    // condition keeps bytes[i + 1] inside a short file.
    for (std::int64_t i = 540; i < 16383 && i + 1 < held; ++i) {
        if (bytes[i] != 0xFF)
            continue;
        if (bytes[i + 1])
            return true;
        found = true;
    }
    return !found;
}

void RawDecoder::canon_crw_load_raw()
{
    std::vector<std::uint16_t> tables[2];
    crw_build_tables(compression, tables);
    const bool lowBits = crw_has_low_bits();
    // Without the plane, samples keep 10 bits and the white level drops to 1023. With it they grow
    // to 12 bits and the white level is left as it was.
    if (!lowBits)
        whiteLevel = 0x3FF;
    // A zero width would otherwise divide by zero when the row start is tested below.
    if (rawWidth == 0)
        return;
    // The plane packs four samples into a byte, hence a quarter of the pixel count to skip.
    seek(540 + (lowBits ? static_cast<std::int64_t>(rawHeight) * rawWidth / 4 : 0));
    zeroAfterFF = true;
    bitReader.read(-1);
    // `carry` runs through the whole picture, while `base` restarts at each row. pixelCount finds
    // the row starts, since blocks follow one another without regard to row ends: at a width of
    // 2672 a row is 41.75 blocks.
    int carry = 0;
    std::int64_t pixelCount = 0;
    std::int64_t base[2] = {};
    const std::size_t capacity = rawImage.size();
    for (int row = 0; row < rawHeight; row += 8) {
        const std::int64_t bandStart = static_cast<std::int64_t>(row) * rawWidth;
        const int bandRows = std::min(8, rawHeight - row);
        const std::int64_t blocks = static_cast<std::int64_t>(bandRows) * rawWidth / 64;
        std::int64_t at = bandStart;
        for (std::int64_t block = 0; block < blocks; ++block) {
            int diff[64] = {};
            for (int i = 0; i < 64; ++i) {
                const std::vector<std::uint16_t>& table = tables[i > 0];
                const unsigned symbol = bitReader.read(table[0], table.data() + 1);
                // A zero symbol ends the block and leaves the remaining differences at 0. In first
                // position it only means a first difference of 0, so decoding goes on.
                if (symbol == 0 && i > 0)
                    break;
                if (symbol == 0xFF)
                    continue;
                // The high four bits are a count of zero differences to skip, the low four the
                // length of the value that follows. For 0xF0 the 15 skipped here and the loop's
                // own step make 16.
                i += static_cast<int>(symbol >> 4);
                const int length = static_cast<int>(symbol & 15);
                if (length == 0)
                    continue;
                int value = static_cast<int>(bitReader.read(length));
                // A leading 0 bit marks a negative value: with length 3, bits 101 stay 5, while
                // 010 becomes 2 - 7 = -5.
                if ((value & (1 << (length - 1))) == 0)
                    value -= (1 << length) - 1;
                // A skip can carry i past 63. The value's bits have been read by then, which keeps
                // the stream in step, but there is no slot to store it in.
                if (i < 64)
                    diff[i] = value;
            }
            // The first difference is itself coded relative to that of the previous block.
            diff[0] += carry;
            carry = diff[0];
            for (int i = 0; i < 64; ++i, ++at) {
                if (pixelCount++ % rawWidth == 0)
                    base[0] = base[1] = 512;
                // Even and odd positions keep separate running sums, so neighbouring columns of
                // different colour are not predicted from each other.
                base[i & 1] += diff[i];
                const std::uint16_t sample = static_cast<std::uint16_t>(base[i & 1]);
                // The unsigned cast lets one test catch both ends: -1 turns into 65535 and fails
                // just as 1024 does.
                if (sample >> 10)
                    failCorruptData();
                if (static_cast<std::uint64_t>(at) < capacity)
                    rawImage[static_cast<std::size_t>(at)] = sample;
            }
        }
        // Runs after the band is decoded, since it shifts the 10-bit samples already stored. The
        // stream position is saved and restored around it, because the next band's codes continue
        // where this one stopped.
        if (lowBits) {
            const std::int64_t resume = stream->position;
            seek(26 + static_cast<std::int64_t>(row) * rawWidth / 4);
            std::int64_t p = bandStart;
            // rawWidth * 2 bytes cover a full band of eight rows. In a shorter last band the
            // positions past the end of rawImage are skipped.
            for (int i = 0; i < rawWidth * 2; ++i) {
                const int b = stream->readByte() & 0xFF;
                for (int k = 0; k < 8; k += 2, ++p) {
                    if (static_cast<std::uint64_t>(p) >= capacity)
                        continue;
                    // The first sample takes the lowest bit pair of the byte. A stored 300 with
                    // low bits 2 becomes 1202.
                    unsigned value = static_cast<unsigned>(rawImage[static_cast<std::size_t>(p)]) << 2 | ((b >> k) & 3);
                    if (rawWidth == 2672 && value < 512)
                        value += 2;
                    rawImage[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(value);
                }
            }
            seek(resume);
        }
    }
}

// --- Luma/chroma lossless JPEG --------------------------------------------------------------

void RawDecoder::canon_ycc_load_raw()
{
    // Works in three passes over the image: the JPEG units are spread out as luma plus sparse
    // chroma, the missing chroma is interpolated, and then the three channels are turned into RGB
    // in place.
    LjpegHeader header;
    if (!ljpeg_start(header, false)) {
        if (header.cutShort)
            failCorruptData();
        return;
    }
    const int clrs = header.clrs;
    // Each unit holds clrs - 2 luma samples on clrs / 2 - 1 rows; fewer than
    // four samples would give rows of no height and a walk that never ends.
    const int rowStep = clrs / 2 - 1;
    if (rowStep < 1)
        failCorruptData();
    // A unit spans two columns, so half the width counts units, and jwide is the number of values
    // in a JPEG row. The check below also keeps `unit % jwide` from dividing by zero.
    header.wide >>= 1;
    const std::int64_t jwide = static_cast<std::int64_t>(header.wide) * clrs;
    if (jwide < clrs)
        failCorruptData();

    // Slice bounds, checked before any data is read: slices of no width or
    // that do not reach the frame's right edge are corrupt data.
    const int sliceCount = sliceDescription[0];
    const std::int64_t sliceStep = static_cast<std::int64_t>(sliceDescription[1]) * 2 / clrs;
    const std::int64_t frameEnd = rawWidth & ~1;
    if (sliceCount && sliceStep == 0)
        failCorruptData();
    std::vector<std::pair<std::int64_t, std::int64_t>> slices;
    std::int64_t end = 0;
    // There is one slice more than sliceCount, and the one reaching the right edge is cut to it.
    // With a count of 2, a step of 720 and a raw width of 2100 the slices are 0-720, 720-1440 and
    // 1440-2100.
    for (int s = 0; s <= sliceCount; ++s) {
        const std::int64_t start = end;
        end += sliceStep;
        if (sliceCount == 0 || end > rawWidth - 1)
            end = frameEnd;
        slices.emplace_back(start, end);
    }
    if (end != frameEnd)
        failCorruptData();

    std::int64_t unit = 0;
    int line = 0;
    const std::uint16_t* samples = nullptr;
    for (const auto& slice : slices) {
        for (int row = 0; row < height; row += rowStep) {
            for (std::int64_t column = slice.first; column < slice.second; column += 2) {
                // JPEG rows do not line up with slice rows: `unit` carries on across rows and
                // slices, and a new JPEG row is decoded whenever the current one is used up.
                if (unit % jwide == 0) {
                    if (line >= header.high)
                        failCorruptData();
                    samples = ljpeg_decode_row(line++, header);
                    unit = 0;
                }
                const std::uint16_t* u = samples + unit;
                unit += clrs;
                // `unit` has already advanced, so columns outside the picture still consume their
                // values.
                if (column >= width)
                    continue;
                for (int k = 0; k < clrs - 2; ++k)
                    storePixelAt(*this, row + k / 2, column + k % 2, 0, u[k]);
                // Chroma is centred on 16384. The signed difference is kept in an unsigned cell,
                // which `chroma` and the RGB pass read back as signed; only the unit's top left
                // pixel gets it.
                storePixelAt(*this, row, column, 1, static_cast<std::uint16_t>(u[clrs - 2] - 16384));
                storePixelAt(*this, row, column, 2, static_cast<std::uint16_t>(u[clrs - 1] - 16384));
            }
        }
    }

    // Firmware version from the model text: a.b.c as (a x 1000 + b) x 1000 + c.
    long long version = 0;
    {
        // The extra zero byte ends the text even if all 64 copied bytes are in use. A version
        // 1.0.7 gives 1000007; text without digits leaves 0.
        char text[65] = {};
        std::memcpy(text, model2, 64);
        const char* digit = text;
        while (*digit && (*digit < '0' || *digit > '9'))
            ++digit;
        int a = 0, b = 0, c = 0;
        if (*digit && std::sscanf(digit, "%d.%d.%d", &a, &b, &c) >= 1)
            version = (static_cast<long long>(a) * 1000 + b) * 1000 + c;
    }
    const int sraw = header.sraw;
    int hue = (sraw + 1) * 4;
    if (uniqueId > 0x80000280u || (uniqueId == 0x80000218u && version > 1000006))
        hue = sraw * 2;

    auto chroma = [&](int row, int column, int channel) {
        return static_cast<int>(static_cast<std::int16_t>(pixel(row, column)[channel]));
    };
    for (int row = 0; row < height; ++row) {
        // When chroma was stored on alternate rows only, the odd rows are filled first from above
        // and below. The column pass after it relies on the even columns of this row being
        // complete.
        if (row & (sraw >> 1)) {
            for (int column = 0; column < width; column += 2) {
                for (int c = 1; c < 3; ++c) {
                    const int above = chroma(row - 1, column, c);
                    const int value = row == height - 1 ? above : (above + chroma(row + 1, column, c) + 1) >> 1;
                    pixel(row, column)[c] = static_cast<std::uint16_t>(value);
                }
            }
        }
        for (int column = 1; column < width; column += 2) {
            for (int c = 1; c < 3; ++c) {
                const int left = chroma(row, column - 1, c);
                // Odd columns average their two neighbours, rounding up on a half; the last column
                // has no right neighbour and copies the left one.
                const int value = column == width - 1 ? left : (left + chroma(row, column + 1, c) + 1) >> 1;
                pixel(row, column)[c] = static_cast<std::uint16_t>(value);
            }
        }
    }

    const std::int64_t factor[3] = {static_cast<std::int64_t>(ycbcrMultipliers[0]),
                                    static_cast<std::int64_t>(ycbcrMultipliers[1]),
                                    static_cast<std::int64_t>(ycbcrMultipliers[2])};
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            std::uint16_t* p = pixel(row, column);
            std::int64_t y = p[0];
            std::int64_t cb = static_cast<std::int16_t>(p[1]);
            std::int64_t cr = static_cast<std::int16_t>(p[2]);
            std::int64_t rgb[3];
            if (uniqueId < 0x80000218u || uniqueId == 0x80000285u) {
                if (uniqueId < 0x80000218u)
                    y -= 512;
                rgb[0] = y + cr;
                rgb[1] = y + ((-778 * cb - cr * 2048) >> 12);
                rgb[2] = y + cb;
            } else {
                // Chroma is scaled by 4 and shifted by `hue` before the matrix, whose coefficients
                // are in 1/16384. With y 1000, cb 0, cr 100 and hue 16, cr becomes 416 and red
                // 1000 + 582 = 1582.
                cb = cb * 4 + hue;
                cr = cr * 4 + hue;
                rgb[0] = y + ((50 * cb + 22929 * cr) >> 14);
                rgb[1] = y + ((-5640 * cb - 11751 * cr) >> 14);
                rgb[2] = y + ((29040 * cb - 101 * cr) >> 14);
            }
            // The multipliers are in 1/1024, so 1024 leaves a value unchanged. Clamping comes
            // after the 64-bit product, so negative results become 0 rather than wrapping to
            // bright values.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(rgb[c] * factor[c] >> 10, 0, 65535));
        }
    }
    ljpeg_free(header);
    whiteLevel = 0x3FFF;
}

} // namespace Vesk
