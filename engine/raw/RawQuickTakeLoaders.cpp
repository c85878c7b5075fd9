// Apple QuickTake 100 deltas and the radial code shared by the QuickTake 150
// and the Kodak DC40 and DC50, and the rotated rows of the Kodak DC120.

#include "raw/RawDecoderCore.h"
#include "raw/RawMakerLoaderSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace Vesk {

using namespace RawMakerLoaders;

namespace {

// Rebuilds pictures from small differences against already decoded neighbours, in three separate
// loaders. quicktake_load_raw works in a bordered byte plane, kodak_rdc_load_raw in a few working
// rows for each colour, and both first decode one checkerboard half and then the other colours as
// offsets from it. Those offsets are resolved only when the samples on both sides are known, and
// the tone curve comes last, because prediction needs the uncurved values. dc120_load_raw predicts
// nothing and only undoes a rotation of each row.
const short kGreenSteps[16] = {-89, -60, -44, -32, -22, -15, -8, -2, 2, 8, 15, 22, 32, 44, 60, 89};
// Each row is a set of steps for one level of local contrast, from flat to busy. Two bits pick the
// step within the row.
const short kRedBlueSteps[6][4] = {{-3, -1, 1, 3},   {-5, -1, 1, 5},   {-8, -2, 2, 8},
                                   {-13, -3, 3, 13}, {-19, -4, 4, 19}, {-28, -6, 6, 28}};
const std::uint16_t kQuickTakeCurve[256] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,
    23,  24,  25,  26,  27,  28,  29,  30,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,
    46,  47,  48,  49,  50,  51,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,
    69,  70,  71,  72,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  86,  88,  90,  92,  94,  97,  99,
    101, 103, 105, 107, 110, 112, 114, 116, 118, 120, 123, 125, 127, 129, 131, 134, 136, 138, 140, 142, 144, 147,
    149, 151, 153, 155, 158, 160, 162, 164, 166, 168, 171, 173, 175, 177, 179, 181, 184, 186, 188, 190, 192, 195,
    197, 199, 201, 203, 205, 208, 210, 212, 214, 216, 218, 221, 223, 226, 230, 235, 239, 244, 248, 252, 257, 261,
    265, 270, 274, 278, 283, 287, 291, 296, 300, 305, 309, 313, 318, 322, 326, 331, 335, 339, 344, 348, 352, 357,
    361, 365, 370, 374, 379, 383, 387, 392, 396, 400, 405, 409, 413, 418, 422, 426, 431, 435, 440, 444, 448, 453,
    457, 461, 466, 470, 474, 479, 483, 487, 492, 496, 500, 508, 519, 531, 542, 553, 564, 575, 587, 598, 609, 620,
    631, 643, 654, 665, 676, 687, 698, 710, 721, 732, 743, 754, 766, 777, 788, 799, 810, 822, 833, 844, 855, 866,
    878, 889, 900, 911, 922, 933, 945, 956, 967, 978, 989, 1001, 1012, 1023,
};

int limitByte(int value)
{
    return std::clamp(value, 0, 255);
}

} // namespace

void RawDecoder::quicktake_load_raw()
{
    // The byte plane holds the picture from row and column 2 on; a larger
    // picture than it takes is refused before any decoding.
    constexpr int kRows = 484;
    constexpr int kColumns = 644;
    // The limits leave two border cells on each side. The writes below reach two rows down and
    // three columns to the right of a sample, so at 480 by 640 they just touch row 483 and column
    // 643.
    if (height > kRows - 4 || width > kColumns - 4)
        failCorruptData();
    std::vector<unsigned char> plane;
    allocateOrFail(*this, plane, static_cast<std::size_t>(kRows) * kColumns, "quicktake_load_raw()");
    std::fill(plane.begin(), plane.end(), 128);
    auto p = [&](int row, int col) -> unsigned char& { return plane[static_cast<std::size_t>(row) * kColumns + col]; };

    bitReader.read(-1);
    int value = 0;
    for (int row = 2; row < height + 2; ++row) {
        int col = 2 + (row & 1);
        for (; col < width + 2; col += 2) {
            // The first pass covers the cells where row + column is even. The prediction weights
            // upper left, upper right and left as 1, 2, 1: for 100, 110 and 120 it is 110, and
            // code 8 adds 2 to give 112.
            value = ((p(row - 1, col - 1) + 2 * p(row - 1, col + 1) + p(row, col - 2)) >> 2)
                    + kGreenSteps[bitReader.read(4)];
            value = limitByte(value);
            p(row, col) = static_cast<unsigned char>(value);
            // Seeds the left border with the row's first value, both in this row and as the left
            // neighbour of the next row's first sample.
            if (col < 4)
                p(row, col - 2) = p(row + 1, (row + 1) & 1) = static_cast<unsigned char>(value);
            // No decoded row lies above the first one, so each value is copied to the two cells
            // which the next sample reads as its upper neighbours.
            if (row == 2)
                p(row - 1, col + 1) = p(row - 1, col + 3) = static_cast<unsigned char>(value);
        }
        // col now stands just past the row's last sample. Storing the last value there gives the
        // next row its upper right neighbour and the final pass its right one.
        p(row, col) = static_cast<unsigned char>(value);
    }
    // The other colours follow one after the other in the stream: all even rows, then all odd
    // rows. Each is predicted from its own colour, two rows up and two columns left.
    for (int rb = 0; rb < 2; ++rb) {
        for (int row = 2 + rb; row < height + 2; row += 2) {
            for (int col = 3 - (row & 1); col < width + 2; col += 2) {
                int sharpness = 2;
                if (row >= 4 && col >= 4) {
                    // The contrast is the sum of the differences among the upper, left and upper
                    // left neighbours. Values of 100, 110 and 104 give 10 + 4 + 6 = 20 and so
                    // level 3. Near the top and left edges the neighbours are only border seeds,
                    // so level 2 is used.
                    const int d = std::abs(p(row - 2, col) - p(row, col - 2))
                                  + std::abs(p(row - 2, col) - p(row - 2, col - 2))
                                  + std::abs(p(row, col - 2) - p(row - 2, col - 2));
                    sharpness = d < 4 ? 0 : d < 8 ? 1 : d < 16 ? 2 : d < 32 ? 3 : d < 48 ? 4 : 5;
                }
                value = ((p(row - 2, col) + p(row, col - 2)) >> 1) + kRedBlueSteps[sharpness][bitReader.read(2)];
                value = limitByte(value);
                p(row, col) = static_cast<unsigned char>(value);
                // Fills the border for samples still to come: the cell above the next column in
                // the first row of a colour, and the cell left of the next row of that colour in
                // the first column.
                if (row < 4)
                    p(row - 2, col + 2) = static_cast<unsigned char>(value);
                if (col < 4)
                    p(row + 2, col - 2) = static_cast<unsigned char>(value);
            }
        }
    }
    for (int row = 2; row < height + 2; ++row) {
        for (int col = 3 - (row & 1); col < width + 2; col += 2) {
            // These cells hold half the difference from the checkerboard samples beside them, with
            // 128 as zero. A stored 130 between 100 and 104 gives 260 + 102 - 256 = 106. Only
            // checkerboard cells are read, so working in place is sound.
            value = 2 * p(row, col) + ((p(row, col - 1) + p(row, col + 1)) >> 1) - 256;
            p(row, col) = static_cast<unsigned char>(limitByte(value));
        }
    }
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col)
            storeRawAt(*this, row, col, kQuickTakeCurve[p(row + 2, col + 2)]);
    }
    whiteLevel = 1023;
}

namespace {

// The radial code trees as (length, value) pairs; each fills 256 >> length
// entries of an 8-bit lookup table, in order.
struct RadialCode {
    signed char length;
    signed char value;
};
// Tree 0 follows a run, and trees 1 to 8 are chosen by the previous token. Tree 9 holds run
// lengths and tree 10 the steps within runs. Trees 11 to 17 hold the differences for tokens 1 to
// 7. Shorter lists end at the zero length left by initialisation.
const RadialCode kRadialTrees[18][10] = {
    {{1, 1}, {2, 3}, {3, 4}, {4, 2}, {5, 7}, {6, 5}, {7, 6}, {7, 8}},
    {{1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 2}, {6, 7}, {7, 6}, {8, 5}, {8, 8}},
    {{2, 1}, {2, 3}, {3, 0}, {3, 2}, {3, 4}, {4, 6}, {5, 5}, {6, 7}, {6, 8}},
    {{2, 0}, {2, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 6}, {6, 7}, {7, 5}, {7, 8}},
    {{2, 1}, {2, 4}, {3, 0}, {3, 2}, {3, 3}, {4, 7}, {5, 5}, {6, 6}, {6, 8}},
    {{2, 3}, {3, 1}, {3, 2}, {3, 4}, {3, 5}, {3, 6}, {4, 7}, {5, 0}, {5, 8}},
    {{2, 3}, {2, 6}, {3, 0}, {3, 1}, {4, 4}, {4, 5}, {4, 7}, {5, 2}, {5, 8}},
    {{2, 4}, {2, 7}, {3, 3}, {3, 6}, {4, 1}, {4, 2}, {4, 5}, {5, 0}, {5, 8}},
    {{2, 6}, {3, 1}, {3, 3}, {3, 5}, {3, 7}, {3, 8}, {4, 0}, {5, 2}, {5, 4}},
    {{2, 0}, {2, 1}, {3, 2}, {3, 3}, {4, 4}, {4, 5}, {5, 6}, {5, 7}, {4, 8}},
    {{1, 0}, {2, 2}, {2, -2}},
    {{1, -3}, {1, 3}},
    {{2, -17}, {2, -5}, {2, 5}, {2, 17}},
    {{2, -7}, {2, 2}, {2, 9}, {2, 18}},
    {{2, -18}, {2, -9}, {2, -2}, {2, 7}},
    {{2, -28}, {2, 28}, {3, -49}, {3, -9}, {3, 9}, {4, 49}, {5, -79}, {5, 79}},
    {{2, -1}, {2, 13}, {2, 26}, {3, 39}, {4, -16}, {5, 55}, {6, -37}, {6, 76}},
    {{2, -26}, {2, -13}, {2, 1}, {3, -39}, {4, 16}, {5, -55}, {6, -76}, {6, 37}},
};

// The linearisation of the radial code's values.
const int kRadialCurve[6][2] = {{0, 0}, {1280, 1344}, {2320, 3616}, {3328, 8000}, {4095, 16383}, {65535, 16383}};

// Widest half-row the working rows hold (columns 0..385).
constexpr int kRadialHalfWidth = 385;

} // namespace

void RawDecoder::kodak_rdc_load_raw()
{
    if (width / 2 > kRadialHalfWidth)
        failCorruptData();
    for (int i = 0; i < 5; ++i) {
        const int x0 = kRadialCurve[i][0], y0 = kRadialCurve[i][1];
        const int x1 = kRadialCurve[i + 1][0], y1 = kRadialCurve[i + 1][1];
        // Interpolates between the breakpoints, both ends included: 1800 lies halfway from 1280 to
        // 2320 and gives 2480. The last segment is flat, so the whole 16-bit range has an entry.
        for (int x = x0; x <= x1; ++x)
            toneCurve[static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>(static_cast<double>(x - x0) / (x1 - x0) * (y1 - y0) + y0 + 0.5);
    }

    // Tables 0..17 from the trees; table 18 takes 8 - s bits as a value
    // rounded to the middle of its step.
    std::vector<std::uint16_t> tables;
    allocateOrFail(*this, tables, 19 * 256, "kodak_rdc_load_raw()");
    for (int t = 0; t < 18; ++t) {
        std::size_t at = static_cast<std::size_t>(t) * 256;
        for (const RadialCode& code : kRadialTrees[t]) {
            if (code.length == 0)
                break;
            for (int n = 0; n < (256 >> code.length); ++n)
                tables[at++] = static_cast<std::uint16_t>(code.length << 8 | static_cast<unsigned char>(code.value));
        }
    }
    const int s = kodakBitsPerPixel == 243 ? 2 : 3;
    // Each entry carries its code length in the high byte. With s = 3, five bits are consumed and
    // the rest is replaced by half a step: 181 becomes 176 + 4 = 180.
    for (int c = 0; c < 256; ++c)
        tables[18 * 256 + static_cast<std::size_t>(c)] =
            static_cast<std::uint16_t>((8 - s) << 8 | ((c >> s) << s) | 1 << (s - 1));
    auto token = [&](int tree) {
        // The cast to signed char restores the negative steps that were stored as bytes.
        return static_cast<int>(static_cast<signed char>(bitReader.read(8, tables.data() + static_cast<std::size_t>(tree) * 256)));
    };

    // buf[colour][row][1 + column]: the working rows with one guard column in
    // front, which absorbs the cell left of column 0 when half the width is
    // odd; nothing reads it back into the picture.
    constexpr int kStride = kRadialHalfWidth + 2;
    std::vector<std::int16_t> buffer;
    allocateOrFail(*this, buffer, static_cast<std::size_t>(3) * 3 * kStride, "kodak_rdc_load_raw()");
    std::fill(buffer.begin(), buffer.end(), 2048);
    auto buf = [&](int c, int y, int x) -> std::int16_t& {
        return buffer[(static_cast<std::size_t>(c) * 3 + static_cast<std::size_t>(y)) * kStride + static_cast<std::size_t>(x + 1)];
    };

    bitReader.read(-1);
    const int half = width / 2;
    // Working values are samples times a multiplier, divided out again when stored. The starting
    // multiplier 16 matches the fill of 2048, which is 128 times 16.
    int last[3] = {16, 16, 16};
    for (int row = 0; row < height; row += 4) {
        int mul[3];
        for (int& m : mul) {
            m = static_cast<int>(bitReader.read(6));
            // The scale divides by the multiplier.
            if (m == 0)
                failCorruptData();
        }
        for (int c = 0; c < 3; ++c) {
            // Brings the rows kept from the previous block to the new multiplier, so that
            // prediction can go on across the change. From 16 to 32 the scale is 8192, which a
            // shift of 12 turns into a factor of 2.
            std::int64_t scale = ((0x1000000 / last[c] + 0x7FF) >> 12) * mul[c];
            const int s2 = scale >= 65565 ? 10 : 12;
            scale <<= 12 - s2;
            const std::int64_t round = (std::int64_t(1) << (s2 - 1)) - 1;
            for (std::size_t i = static_cast<std::size_t>(c) * 3 * kStride; i < static_cast<std::size_t>(c + 1) * 3 * kStride; ++i)
                buffer[i] = static_cast<std::int16_t>((buffer[i] * scale + round) >> s2);
            last[c] = mul[c];

            auto predict = [&](int y, int x) {
                if (c == 0)
                    return (buf(c, y - 1, x + 1) + 2 * buf(c, y - 1, x) + buf(c, y, x + 1)) / 4;
                return (buf(c, y - 1, x) + buf(c, y, x + 1)) / 2;
            };
            // Colour 0 fills half of the block's cells and needs two passes of two rows. The other
            // two colours have a quarter each and need one.
            for (int pass = 0; pass <= (c == 0 ? 1 : 0); ++pass) {
                buf(c, 1, half) = buf(c, 2, half) = static_cast<std::int16_t>(mul[c] * 128);
                int x = half;
                int tree = 1;
                while (x > 0) {
                    tree = token(tree);
                    if (tree) {
                        x -= 2;
                        // Decoding runs from right to left and downwards, because predict reads
                        // the cell to the right and the row above. Changing this order would also
                        // take the tokens from the stream in the wrong order.
                        for (int xx = x + 1; xx >= x; --xx) {
                            for (int y = 1; y <= 2; ++y) {
                                // Token 8 means that the four cells are stored directly, without
                                // prediction. Their values reach 255, so the signed result of
                                // token is turned back into an unsigned byte.
                                if (tree == 8)
                                    buf(c, y, xx) = static_cast<std::int16_t>(static_cast<unsigned char>(token(18)) * mul[c]);
                                else
                                    buf(c, y, xx) = static_cast<std::int16_t>(token(tree + 10) * 16 + predict(y, xx));
                            }
                        }
                    } else {
                        int repeats;
                        do {
                            // A run predicts blocks without differences. A count of 9 means eight
                            // blocks and then another count. With x at 2 or less only one block
                            // can remain, so no count is read, and the 1 also ends the outer loop.
                            repeats = x > 2 ? token(9) + 1 : 1;
                            for (int rep = 0; rep < 8 && rep < repeats && x > 0; ++rep) {
                                x -= 2;
                                for (int xx = x + 1; xx >= x; --xx) {
                                    for (int y = 1; y <= 2; ++y)
                                        buf(c, y, xx) = static_cast<std::int16_t>(predict(y, xx));
                                }
                                // Each second block of a run carries one shared step for its four
                                // cells.
                                if (rep & 1) {
                                    const int step = token(10) * 16;
                                    for (int xx = x + 1; xx >= x; --xx) {
                                        for (int y = 1; y <= 2; ++y)
                                            buf(c, y, xx) = static_cast<std::int16_t>(buf(c, y, xx) + step);
                                    }
                                }
                            }
                        } while (repeats == 9);
                    }
                }
                for (int y = 0; y < 2; ++y) {
                    for (int xx = 0; xx < half; ++xx) {
                        // Removes the multiplier and leaves 16 units for each 8-bit step, so the
                        // neutral value 128 becomes 2048.
                        const int v = std::max(buf(c, y + 1, xx) * 16 / mul[c], 0);
                        if (c)
                            storeRawAt(*this, row + y * 2 + c - 1, xx * 2 + 2 - c, static_cast<unsigned>(v));
                        else
                            storeRawAt(*this, row + pass * 2 + y, xx * 2 + y, static_cast<unsigned>(v));
                    }
                }
                const int first = c == 0 ? 1 : 0;
                // The lowest row becomes the row above for the next pass. Colour 0 moves one place
                // right, because its odd rows lie one column further right than its even rows;
                // this keeps the cell above and the one to its right on either side of the sample.
                for (int xx = kRadialHalfWidth; xx >= first; --xx)
                    buf(c, 0, xx) = buf(c, 2, xx - first);
            }
        }
        for (int y = row; y < row + 4; ++y) {
            for (int x = 0; x < width; ++x) {
                if (((x + y) & 1) == 0)
                    continue;
                // At the picture's edge the missing neighbour is replaced by the one on the other
                // side. The clamp covers a picture one column wide, where neither exists.
                int left = x ? x - 1 : x + 1;
                int right = x + 1 < width ? x + 1 : x - 1;
                left = std::clamp(left, 0, width - 1);
                right = std::clamp(right, 0, width - 1);
                // The cell holds half the difference from its two neighbours, with 2048 as zero:
                // 2100 between 2000 and 2040 gives 104 + 2020 = 2124.
                const int v = (static_cast<int>(rawAt(*this, y, x)) - 2048) * 2
                              + (static_cast<int>(rawAt(*this, y, left)) + static_cast<int>(rawAt(*this, y, right))) / 2;
                storeRawAt(*this, y, x, static_cast<unsigned>(std::max(v, 0)));
            }
        }
    }
    const std::size_t samples = std::min(static_cast<std::size_t>(width) * height, rawImage.size());
    for (std::size_t i = 0; i < samples; ++i)
        rawImage[i] = toneCurve[rawImage[i]];
    whiteLevel = 0x3FFF;
}

void RawDecoder::dc120_load_raw()
{
    static const int kMultipliers[4] = {162, 192, 187, 92};
    static const int kOffsets[4] = {0, 636, 424, 212};
    unsigned char line[848];
    for (int row = 0; row < height; ++row) {
        // A stored row takes 848 bytes whatever the picture's width, so the whole line is read
        // even if fewer columns are used.
        if (stream->readItems(line, 1, 848) < 848)
            failCorruptData();
        // Each row is rotated by an amount that depends on its number and on its place in a group
        // of four. Row 1 shifts by 192 + 636 = 828, so column 0 comes from byte 828 and column 20
        // wraps round to byte 0.
        const int shift = row * kMultipliers[row & 3] + kOffsets[row & 3];
        for (int col = 0; col < width; ++col)
            storeRawAt(*this, row, col, line[(col + shift) % 848]);
    }
    whiteLevel = 255;
}

} // namespace Vesk
