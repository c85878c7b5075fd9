// Black level from the masked strips, dead pixels, white balance, scaling,
// the merge of the two greens and the colour operations.

#include "RawDecoderTestSupport.h"

#include <cmath>
#include <cstdio>

using namespace Vesk;
using namespace RawTestKit;

namespace {

std::unique_ptr<RawDecoder> imageOf(int width, int height, std::uint32_t pattern)
{
    auto decoder = decoderOver({});
    decoder->rawWidth = decoder->width = static_cast<std::uint16_t>(width);
    decoder->rawHeight = decoder->height = static_cast<std::uint16_t>(height);
    decoder->cfaPattern = pattern;
    decoder->colorCount = 3;
    decoder->allocateFrame();
    return decoder;
}

TEST(RawScaling, BlackPerColourFromTheMaskedStrips)
{
    // 8 x 4 frame, visible columns 2..5; strips of two columns on each side.
    auto decoder = decoderOver({});
    RawDecoder& d = *decoder;
    d.rawWidth = 8;
    d.rawHeight = 4;
    d.width = 4;
    d.height = 4;
    d.leftMargin = 2;
    d.cfaPattern = 0xB4B4B4B4;   // R G / G2 B
    d.colorCount = 3;
    d.loadRaw = &RawDecoder::bitpacked_load_raw;
    d.loadFlags = 0x20;
    d.allocateFrame();
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 8; ++col) {
            const unsigned colour = d.patternColor(static_cast<unsigned>(row), static_cast<unsigned>(col - 2));
            d.raw(row, col) = static_cast<std::uint16_t>(10 + 10 * colour);
        }
    }
    d.raw(1, 3) = 500;   // visible (1, 1), blue (black 30)
    d.raw(2, 2) = 0;     // visible, zero
    d.copyVisiblePixels();
    EXPECT_EQ(d.channelBlack[0], 10u);
    EXPECT_EQ(d.channelBlack[1], 20u);
    EXPECT_EQ(d.channelBlack[2], 30u);
    EXPECT_EQ(d.channelBlack[3], 40u);

    d.whiteLevel = 1000;
    d.cameraMultipliers[0] = d.cameraMultipliers[1] = d.cameraMultipliers[2] = d.cameraMultipliers[3] = 1;
    testing::internal::CaptureStderr();
    d.scale_colors();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(d.pixel(0, 0)[0], 0);   // equal to its black
    EXPECT_EQ(d.pixel(3, 1)[2], 0);
    EXPECT_EQ(d.pixel(2, 0)[0], 0);   // zero stays zero
    // (500 - 30) x 65535 / (1000 - 30), truncated: blue's range starts at
    // its own black.
    EXPECT_EQ(d.pixel(1, 1)[2], 31754);
}

// Which strips each loader's files hold dark: columns 2 to 3 left of the
// visible area and the strip right of it for the lossless JPEG layouts (the
// two columns at the frame's edge are left out), every column left and right
// of it for the side layouts, none for the others.
TEST(RawScaling, MaskedStripsByLoader)
{
    struct Case {
        const char* name;
        RawDecoder::Loader loader;
        std::uint32_t loadFlags;
        const char* model;
        unsigned black;   // of colour 0; the others follow by 1
    };
    const Case cases[] = {
        {"lossless JPEG", &RawDecoder::ljpeg_load_raw, 0, "", 10},
        {"Canon CRW", &RawDecoder::canon_crw_load_raw, 0, "", 10},
        {"PowerShot 600", &RawDecoder::canon_ps600_load_raw, 0, "", 20},
        {"Kodak 262", &RawDecoder::kodak_262_load_raw, 0, "", 20},
        {"8-bit", &RawDecoder::eight_bit_load_raw, 0, "", 20},
        {"8-bit DC25", &RawDecoder::eight_bit_load_raw, 0, "DC25", 0},
        {"bit-packed with strips", &RawDecoder::bitpacked_load_raw, 0x20, "", 20},
        {"bit-packed", &RawDecoder::bitpacked_load_raw, 0, "", 0},
        {"16-bit words", &RawDecoder::unpacked16_load_raw, 0, "", 0},
    };
    for (const Case& c : cases) {
        // 12 x 4 frame, visible columns 6..9.
        auto decoder = decoderOver({});
        RawDecoder& d = *decoder;
        d.rawWidth = 12;
        d.rawHeight = d.height = 4;
        d.width = 4;
        d.leftMargin = 6;
        d.cfaPattern = 0xB4B4B4B4;
        d.colorCount = 3;
        d.loadRaw = c.loader;
        d.loadFlags = c.loadFlags;
        std::snprintf(d.model, sizeof d.model, "%s", c.model);
        d.allocateFrame();
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 12; ++col) {
                const unsigned colour = d.patternColor(static_cast<unsigned>(row), static_cast<unsigned>(col - 6));
                // Two edge columns of 50, two dark ones, the visible area, two dark ones.
                const unsigned base = col < 2 ? 50 : (col < 6 || col >= 10 ? 10 : 1000);
                d.raw(row, col) = static_cast<std::uint16_t>(base + colour);
            }
        }
        d.copyVisiblePixels();
        for (unsigned colour = 0; colour < 4; ++colour)
            EXPECT_EQ(d.channelBlack[colour], c.black ? c.black + colour : 0u) << c.name << ", colour " << colour;
    }
}

// The PowerShot 600 takes one black from all strips, 4 below their mean;
// strips darker than that leave 0, not a black that wraps round.
TEST(RawScaling, PowerShot600BlackFromTheStripsStaysAtLeastZero)
{
    for (const unsigned strip : {30u, 2u}) {
        auto decoder = imageOf(8, 4, 0x94949494);
        RawDecoder& d = *decoder;
        d.width = 4;
        d.leftMargin = 2;
        d.image.assign(static_cast<std::size_t>(4) * 4 * 4, 0);
        d.loadRaw = &RawDecoder::canon_ps600_load_raw;
        d.blackCorrection = &RawDecoder::empty_load_raw;
        for (std::uint16_t& sample : d.rawImage)
            sample = static_cast<std::uint16_t>(strip);
        d.copyVisiblePixels();
        EXPECT_EQ(d.blackLevel, strip > 4 ? strip - 4 : 0u) << strip;
    }
}

// With a black per channel, a clipped sample reaches its channel's share of
// the full scale in every channel: each channel's range runs from its own
// black, the file's and the extra one together, to the white level.
TEST(RawScaling, EveryChannelsRangeStartsAtItsOwnBlack)
{
    auto decoder = imageOf(4, 2, 0xB4B4B4B4);
    RawDecoder& d = *decoder;
    d.whiteLevel = 4000;
    d.blackLevel = 100;
    const unsigned extra[4] = {156, 412, 0, 420};   // R, G, B, G2
    std::copy(extra, extra + 4, d.channelBlack);
    d.cameraMultipliers[0] = 2;
    d.cameraMultipliers[1] = 1;
    d.cameraMultipliers[2] = 1.5f;
    d.cameraMultipliers[3] = 1;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            const int c = d.cfa_color(row, col);
            // Columns 0 and 1 at the white, 2 and 3 at the black.
            d.pixel(row, col)[c] = static_cast<std::uint16_t>(col < 2 ? 4000 : 100 + extra[c]);
        }
    }
    d.scale_colors();
    const int full[4] = {65535, 32767, 49151, 32767};   // 65535 x the normalised multipliers
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            const int c = d.cfa_color(row, col);
            const int v = d.pixel(row, col)[c];
            if (col < 2)
                EXPECT_NEAR(v, full[c], 1) << row << ", " << col;
            else
                EXPECT_EQ(v, 0) << row << ", " << col;
        }
    }
}

TEST(RawScaling, MaskedAreaBeyondTheFrameCountsWhereItOverlaps)
{
    auto decoder = imageOf(4, 4, 0x94949494);
    RawDecoder& d = *decoder;
    d.cfaPattern = 0xB4B4B4B4;
    for (std::uint16_t& sample : d.rawImage)
        sample = 7;
    d.maskedAreas[0][0] = 2;
    d.maskedAreas[0][1] = 0;
    d.maskedAreas[0][2] = 100000;   // rows 2..3 lie in the frame
    d.maskedAreas[0][3] = 4000000;
    d.raw(3, 0) = 9;                // colour 3 of the strip
    d.copyVisiblePixels();
    EXPECT_EQ(d.channelBlack[0], 7u);
    EXPECT_EQ(d.channelBlack[3], 8u);   // (7 + 9) / 2
}

TEST(RawScaling, ZeroPixelsTakeTheMeanOfTheirColourExceptAtTheEdge)
{
    auto decoder = imageOf(8, 8, 0x94949494);
    RawDecoder& d = *decoder;
    for (unsigned row = 0; row < 8; ++row) {
        for (unsigned col = 0; col < 8; ++col)
            d.pixel(static_cast<int>(row), static_cast<int>(col))[d.patternColor(row, col)] = 100;
    }
    // Blue sits at odd rows and columns; (5, 3) has eight blue neighbours.
    d.pixel(1, 3)[2] = 0;
    d.pixel(5, 3)[2] = 0;
    d.pixel(3, 1)[2] = 180;
    d.pixel(7, 5)[2] = 0;   // a zero neighbour does not count
    d.fillZeroPixels();
    EXPECT_EQ(d.pixel(1, 3)[2], 0);
    // Neighbours of (5, 3): six of 100 and one of 180; (7, 5) comes later in
    // the scan, so it is still 0 and left out.
    EXPECT_EQ(d.pixel(5, 3)[2], (100 * 6 + 180) / 7);
    // (7, 5) then sees the filled (5, 3) and four of 100.
    EXPECT_EQ(d.pixel(7, 5)[2], (111 + 4 * 100) / 5);
}

TEST(RawScaling, GreyWorldDropsBlocksWithClippedSamples)
{
    auto decoder = imageOf(16, 8, 0x94949494);
    RawDecoder& d = *decoder;
    const std::uint16_t right[3] = {100, 200, 400};
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 16; ++col) {
            const int c = d.cfa_color(row, col);
            d.pixel(row, col)[c] = col < 8 ? 50 : right[c];
        }
    }
    d.pixel(3, 2)[d.cfa_color(3, 2)] = 990;   // above 1000 - 25: the left block goes
    d.whiteLevel = 1000;
    d.cameraMultipliers[0] = -1;
    d.scale_colors();
    EXPECT_FLOAT_EQ(d.preMultipliers[0], 1.0f);
    EXPECT_FLOAT_EQ(d.preMultipliers[1], 0.5f);
    EXPECT_FLOAT_EQ(d.preMultipliers[2], 0.25f);
    EXPECT_FLOAT_EQ(d.preMultipliers[3], 0.5f);
}

TEST(RawScaling, MultipliersNormaliseByTheLargest)
{
    auto decoder = imageOf(2, 2, 0x94949494);
    RawDecoder& d = *decoder;
    d.whiteLevel = 4000;
    d.preMultipliers[0] = 2;
    d.preMultipliers[1] = 1;
    d.preMultipliers[2] = 1.5f;
    d.preMultipliers[3] = 0;
    d.pixel(0, 0)[0] = 4000;
    d.pixel(0, 1)[1] = 4000;
    testing::internal::CaptureStderr();
    d.scale_colors();
    // No white target and no camera multipliers: the identification's stay.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "test.raw: Cannot use camera white balance.\n");
    EXPECT_FLOAT_EQ(d.preMultipliers[0], 1.0f);
    EXPECT_FLOAT_EQ(d.preMultipliers[1], 0.5f);
    EXPECT_FLOAT_EQ(d.preMultipliers[2], 0.75f);
    EXPECT_FLOAT_EQ(d.preMultipliers[3], 0.5f);
    EXPECT_EQ(d.pixel(0, 0)[0], 65535);
    EXPECT_EQ(d.pixel(0, 1)[1], 32767);
}

TEST(RawScaling, CameraMultipliersMustBeFiniteAndPositive)
{
    const float bad[][4] = {
        {NAN, 1, 1, 1},
        {1, 1, -2, 1},
        {1, INFINITY, 1, 1},
        {1, 0, 1, 1},
    };
    for (const auto& multipliers : bad) {
        auto decoder = imageOf(2, 2, 0x94949494);
        RawDecoder& d = *decoder;
        d.whiteLevel = 4000;
        std::copy(multipliers, multipliers + 4, d.cameraMultipliers);
        d.preMultipliers[0] = d.preMultipliers[1] = d.preMultipliers[2] = 1;
        testing::internal::CaptureStderr();
        d.scale_colors();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "test.raw: Cannot use camera white balance.\n");
        EXPECT_FLOAT_EQ(d.preMultipliers[1], 1.0f);
    }
    auto decoder = imageOf(2, 2, 0x94949494);
    decoder->whiteLevel = 4000;
    const float good[4] = {2, 1, 1.25f, 1};
    std::copy(good, good + 4, decoder->cameraMultipliers);
    decoder->scale_colors();
    EXPECT_FLOAT_EQ(decoder->preMultipliers[2], 0.625f);
}

TEST(RawScaling, PreInterpolationMergesTheSecondGreen)
{
    auto decoder = imageOf(4, 4, 0xB4B4B4B4);
    RawDecoder& d = *decoder;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            d.pixel(row, col)[3] = static_cast<std::uint16_t>(10 * row + col + 1);
    }
    d.pre_interpolate();
    EXPECT_EQ(d.cfaPattern, 0x94949494u);
    EXPECT_EQ(d.preMergePattern, 0xB4B4B4B4u);
    EXPECT_EQ(d.pixel(1, 0)[1], 11);
    EXPECT_EQ(d.pixel(3, 2)[1], 33);
    EXPECT_EQ(d.pixel(1, 1)[1], 0);   // odd column: untouched
    EXPECT_EQ(d.pixel(0, 0)[1], 0);   // even row: untouched

    auto fourColour = imageOf(2, 2, 0xB4B4B4B4);
    fourColour->colorCount = 4;
    fourColour->pre_interpolate();
    EXPECT_EQ(fourColour->cfaPattern, 0xB4B4B4B4u);
}

TEST(RawColour, CameraMatrixFromXyz)
{
    // A camera that sees sRGB: its XYZ-to-camera matrix is sRGB's own.
    const double cameraFromXyz[3][3] = {
        {3.240479, -1.537150, -0.498535},
        {-0.969256, 1.875992, 0.041556},
        {0.055648, -0.204043, 1.057311},
    };
    RawDecoder d;
    d.colorCount = 3;
    d.applyCameraXyzMatrix(cameraFromXyz);
    EXPECT_EQ(d.rawColor, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(d.preMultipliers[i], 1.0, 1e-4);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(d.rgbFromCamera[i][j], i == j ? 1.0 : 0.0, 1e-4);
    }
}

TEST(RawColour, UnusableMatricesLeaveTheCameraWithoutOne)
{
    // Row 1 sums to 0 after the sRGB product: -(XYZ of white) direction.
    const double zeroRow[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    const double notFinite[3][3] = {{1, 0, 0}, {0, NAN, 0}, {0, 0, 1}};
    for (const auto* matrix : {zeroRow, notFinite}) {
        RawDecoder d;
        d.colorCount = 3;
        d.preMultipliers[0] = 7;
        d.rgbFromCamera[0][0] = 3;
        d.applyCameraXyzMatrix(matrix);
        EXPECT_EQ(d.rawColor, 1);
        EXPECT_EQ(d.preMultipliers[0], 7);
        EXPECT_EQ(d.rgbFromCamera[0][0], 3);
    }
}

TEST(RawColour, PseudoInverseOfFourRows)
{
    const double in[4][3] = {{0.9, 0.2, 0.1}, {0.1, 1.1, 0.3}, {0.0, 0.2, 0.8}, {0.3, 0.6, 0.2}};
    double out[4][3];
    RawDecoder::computePseudoInverse(in, out, 4);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += out[k][i] * in[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-9);
        }
    }
}

TEST(RawColour, InverseGammaCurveIsContinuous)
{
    RawDecoder d;
    d.buildInverseGammaCurve(4095, 1 / 2.4, 12.92);
    EXPECT_EQ(d.toneCurve[0], 0);
    EXPECT_EQ(d.toneCurve[100], 123);
    EXPECT_EQ(d.toneCurve[2048], 14035);
    EXPECT_EQ(d.toneCurve[4094], 65499);
    EXPECT_EQ(d.toneCurve[4095], 65535);
    EXPECT_EQ(d.toneCurve[65535], 65535);
    int largestStep = 0;
    for (int i = 1; i < 4096; ++i)
        largestStep = std::max(largestStep, d.toneCurve[i] - d.toneCurve[i - 1]);
    EXPECT_LE(largestStep, 40);

    // The BT.709 and logarithmic curves join their toes too: the last entry
    // below the maximum is close to the top, and no step is a jump.
    const double curves[][3] = {{255, 0.45, 4.5}, {255, 0, 3.875}, {255, 2.0, 0.5}};
    for (const auto& curve : curves) {
        d.buildInverseGammaCurve(curve[0], curve[1], curve[2]);
        int step = 0;
        for (int i = 1; i < 256; ++i) {
            ASSERT_GE(d.toneCurve[i], d.toneCurve[i - 1]) << curve[1] << " at " << i;
            step = std::max(step, d.toneCurve[i] - d.toneCurve[i - 1]);
        }
        EXPECT_LT(step, 1200) << curve[1];
        EXPECT_GT(d.toneCurve[254], 64000) << curve[1];
    }
}

} // namespace
