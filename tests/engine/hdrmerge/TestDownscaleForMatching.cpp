#include "hdrmerge/DownscaleForMatching.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

enum class Form { Colour16, Colour8, Grey8 };

std::string formName(Form f)
{
    switch (f) {
    case Form::Colour16:
        return "colour16";
    case Form::Colour8:
        return "colour8";
    case Form::Grey8:
        return "grey8";
    }
    return "?";
}

// A source picture in an exactly sized buffer of our own, so that AddressSanitizer
// sees any read one sample past the last row or column (cv::Mat may pad its
// allocations).
struct Source {
    std::vector<uint8_t> storage;
    cv::Mat mat;
};

// green(x, y) gives the 8-bit green value; 16-bit sources store it in the high
// byte with 0x5A below it, and blue and red differ from green everywhere, so a
// wrong channel or a lost high byte shows.
Source makeSource(Form form, int width, int height, const std::function<int(int, int)>& green)
{
    Source s;
    const int type = form == Form::Colour16 ? CV_16UC3 : form == Form::Colour8 ? CV_8UC3 : CV_8UC1;
    const size_t rowBytes = static_cast<size_t>(width) * CV_ELEM_SIZE(type);
    s.storage.assign(rowBytes * height, 0);
    s.mat = cv::Mat(height, width, type, s.storage.data(), rowBytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int g = green(x, y);
            switch (form) {
            case Form::Colour16:
                s.mat.at<cv::Vec3w>(y, x) = cv::Vec3w(static_cast<uint16_t>((255 - g) << 8),
                                                      static_cast<uint16_t>(g << 8 | 0x5A), 0x1234);
                break;
            case Form::Colour8:
                s.mat.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(255 - g), static_cast<uint8_t>(g), 17);
                break;
            case Form::Grey8:
                s.mat.at<uint8_t>(y, x) = static_cast<uint8_t>(g);
                break;
            }
        }
    }
    return s;
}

// A 16-bit source whose green samples are all 65535 (not reachable through makeSource).
cv::Mat fullGreen16(int width, int height)
{
    return cv::Mat(height, width, CV_16UC3, cv::Scalar(0, 65535, 0));
}

class DownscaleForms : public ::testing::TestWithParam<Form> {};

} // namespace

TEST_P(DownscaleForms, SameSizeCopiesTheGreenSample)
{
    const auto green = [](int x, int y) { return (x * 7 + y * 13) & 255; };
    Source src = makeSource(GetParam(), 1200, 900, green);
    cv::Mat level(900, 1200, CV_8UC1, cv::Scalar(1));
    float scale = 1.0f;
    ASSERT_TRUE(downscaleForMatching(level, src.mat, scale));
    EXPECT_EQ(scale, 1.0f);
    int wrong = 0;
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1200; ++x)
            wrong += level.at<uint8_t>(y, x) != green(x, y);
    EXPECT_EQ(wrong, 0);
}

// Saturated green must stay 255 at the corner, on the first row and column
// and inside, whatever divisor each region uses (65535 * 9 / 2304 = 255.99).
TEST_P(DownscaleForms, SaturatedGreenStays255Everywhere)
{
    struct Case {
        int sw, sh, dw, dh;
        float factor;
    };
    const Case cases[] = {
        {2000, 1500, 1000, 750, 2.0f},                // exact half, even sides
        {21, 15, 10, 7, 2.0f},                        // exact half, odd sides
        {2000, 1500, 1200, 900, 2000.0f / 1200.0f},   // bilinear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " into " + std::to_string(c.dw) + "x"
                     + std::to_string(c.dh));
        Source src;
        cv::Mat source;
        if (GetParam() == Form::Colour16) {
            source = fullGreen16(c.sw, c.sh);
        } else {
            src = makeSource(GetParam(), c.sw, c.sh, [](int, int) { return 255; });
            source = src.mat;
        }
        cv::Mat level(c.dh, c.dw, CV_8UC1, cv::Scalar(0));
        float scale = 1.0f;
        ASSERT_TRUE(downscaleForMatching(level, source, scale));
        EXPECT_FLOAT_EQ(scale, c.factor);
        EXPECT_EQ(level.at<uint8_t>(0, 0), 255);
        EXPECT_EQ(level.at<uint8_t>(0, c.dw / 2), 255);
        EXPECT_EQ(level.at<uint8_t>(c.dh / 2, 0), 255);
        EXPECT_EQ(cv::countNonZero(level != 255), 0);
    }
}

// Bilinear sampling starts on the source's first pixel, without a half-pixel
// offset, also for a region of a larger picture.
TEST_P(DownscaleForms, BilinearOriginIsTheFirstSourcePixel)
{
    const auto green = [](int x, int y) { return x == 0 && y == 0 ? 200 : (x + y) % 3 * 40; };
    Source big = makeSource(GetParam(), 70, 50, [&](int x, int y) { return x >= 10 && y >= 5 ? green(x - 10, y - 5) : 99; });
    const cv::Mat region = big.mat(cv::Rect(10, 5, 50, 40));
    cv::Mat level(24, 30, CV_8UC1, cv::Scalar(0));
    float scale = 1.0f;
    ASSERT_TRUE(downscaleForMatching(level, region, scale));
    EXPECT_EQ(level.at<uint8_t>(0, 0), 200);
    EXPECT_FLOAT_EQ(scale, 50.0f / 30.0f);
}

// 1201 pixels into 1200: the last column and row sample the source's last
// column and row, whose right and lower neighbours do not exist; the edge is
// repeated rather than read past the buffer.
TEST_P(DownscaleForms, OnePixelLargerSourceRepeatsItsEdge)
{
    Source src = makeSource(GetParam(), 1201, 1201, [](int x, int y) { return x == 1200 || y == 1200 ? 200 : 0; });
    cv::Mat level(1200, 1200, CV_8UC1, cv::Scalar(7));
    float scale = 1.0f;
    ASSERT_TRUE(downscaleForMatching(level, src.mat, scale));
    EXPECT_FLOAT_EQ(scale, 1201.0f / 1200.0f);
    for (int k = 0; k < 1200; k += 1) {
        ASSERT_EQ(level.at<uint8_t>(1199, k), 200) << "last row, column " << k;
        ASSERT_EQ(level.at<uint8_t>(k, 1199), 200) << "last column, row " << k;
    }
    EXPECT_EQ(level.at<uint8_t>(600, 600), 0);
    EXPECT_EQ(level.at<uint8_t>(0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, DownscaleForms, ::testing::Values(Form::Colour16, Form::Colour8, Form::Grey8),
                         [](const ::testing::TestParamInfo<Form>& info) { return formName(info.param); });

// One bright source sample; the binomial weights and the divisor of each
// region (corner 9, first row and column 12, inside 16; 256 times that for
// 16-bit sources) decide the result.
TEST(DownscaleForMatching, BinomialWeightsAndEdgeDivisors)
{
    struct Case {
        const char* name;
        Form form;
        int x, y;      // the bright source sample
        int value;     // its green value (8 bits; 16-bit sources hold value * 256 + 0x5A)
        int row, col;  // the destination pixel checked
        int expected;
    };
    const Case cases[] = {
        {"corner centre", Form::Grey8, 0, 0, 90, 0, 0, 40},              // 90 * 4 / 9
        {"corner right neighbour", Form::Grey8, 1, 0, 120, 0, 0, 26},    // 120 * 2 / 9
        {"first row left neighbour", Form::Grey8, 1, 0, 120, 0, 1, 20},  // 120 * 2 / 12
        {"first column upper neighbour", Form::Grey8, 0, 1, 120, 1, 0, 20},
        {"first column diagonal", Form::Grey8, 1, 3, 240, 1, 0, 20},     // 240 * 1 / 12
        {"inside centre", Form::Grey8, 4, 2, 160, 1, 2, 40},             // 160 * 4 / 16
        {"inside diagonal", Form::Grey8, 3, 3, 160, 1, 1, 10},           // 160 * 1 / 16
        {"inside lower neighbour", Form::Grey8, 6, 5, 255, 2, 3, 31},     // 255 * 2 / 16
        {"colour corner", Form::Colour8, 0, 0, 90, 0, 0, 40},
        // 16-bit: the bright sample is 65370, every other one 0x5A = 90.
        {"16-bit corner", Form::Colour16, 0, 0, 255, 0, 0, 113},   // (65370 * 4 + 90 * 5) / 2304
        {"16-bit first row", Form::Colour16, 1, 0, 255, 0, 1, 42}, // (65370 * 2 + 90 * 10) / 3072
        {"16-bit inside", Form::Colour16, 2, 2, 255, 1, 1, 64},    // (65370 * 4 + 90 * 12) >> 12
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 9 x 7 into 4 x 3: odd sides, so the last row and column only serve as neighbours.
        Source src = makeSource(c.form, 9, 7, [&](int x, int y) { return x == c.x && y == c.y ? c.value : 0; });
        cv::Mat level(3, 4, CV_8UC1, cv::Scalar(0));
        float scale = 1.5f;
        ASSERT_TRUE(downscaleForMatching(level, src.mat, scale));
        EXPECT_FLOAT_EQ(scale, 3.0f);
        EXPECT_EQ(level.at<uint8_t>(c.row, c.col), c.expected);
    }
}

// Columns alternating 0 and 255 make every destination pixel show the
// fraction of its sampling position. 2000 x 1500 into 1200 x 900 steps by
// 109227 in 16.16 (1.6666666 * 65536 + 0.5): column 1199 then sits at
// 1998 + 22245 / 65536 and reads 86; a step of 109226 would give 81 there and
// 85 at column 1, a step of 109228 91.
TEST(DownscaleForMatching, BilinearStepIsTheRoundedFixedPointRatio)
{
    Source src = makeSource(Form::Grey8, 2000, 1500, [](int x, int) { return x % 2 ? 255 : 0; });
    cv::Mat level(900, 1200, CV_8UC1, cv::Scalar(0));
    float scale = 1.0f;
    ASSERT_TRUE(downscaleForMatching(level, src.mat, scale));
    EXPECT_EQ(scale, 2000.0f / 1200.0f);
    for (int row : {0, 450, 899}) {
        EXPECT_EQ(level.at<uint8_t>(row, 0), 0);
        EXPECT_EQ(level.at<uint8_t>(row, 1), 84);
        EXPECT_EQ(level.at<uint8_t>(row, 2), 169);
        EXPECT_EQ(level.at<uint8_t>(row, 1199), 86);
    }
}

TEST(DownscaleForMatching, RejectsUnusableInputWithoutTouchingTheScale)
{
    Source good = makeSource(Form::Colour8, 20, 20, [](int, int) { return 80; });

    struct Case {
        const char* name;
        cv::Mat level;
        cv::Mat source;
        int levelValueAfter; // -1: level not checked (empty or not 8-bit grey)
    };
    const Case cases[] = {
        {"level with three channels", cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(7)), good.mat, -1},
        {"level of 16 bits", cv::Mat(10, 10, CV_16UC1, cv::Scalar(7)), good.mat, -1},
        {"empty level", cv::Mat(), good.mat, -1},
        {"empty source", cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)), cv::Mat(), 0},
        {"float source", cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)), cv::Mat(20, 20, CV_32FC3, cv::Scalar::all(0.5)), 0},
        {"16-bit grey source", cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)), cv::Mat(20, 20, CV_16UC1, cv::Scalar(9)), 0},
        {"four-channel source", cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)), cv::Mat(20, 20, CV_8UC4, cv::Scalar::all(9)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat level = c.level.clone();
        const cv::Mat before = c.level.clone();
        float scale = 1.25f;
        EXPECT_FALSE(downscaleForMatching(level, c.source, scale));
        EXPECT_EQ(scale, 1.25f);
        if (c.levelValueAfter < 0) {
            if (!before.empty()) {
                EXPECT_EQ(cv::norm(level, before, cv::NORM_INF), 0.0);
            }
        } else {
            EXPECT_EQ(cv::countNonZero(level != c.levelValueAfter), 0);
        }
    }
}
