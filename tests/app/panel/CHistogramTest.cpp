#include "CHistogram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const QRgb kBackground = qRgb(20, 20, 20);
const QRgb kGrey = qRgb(149, 149, 149);
const QRgb kBlue = qRgb(43, 91, 179);
const QRgb kGreen = qRgb(72, 180, 72);
const QRgb kRed = qRgb(205, 39, 39);

QImage filled(int w, int h, QColor c, QImage::Format format = QImage::Format_RGB888)
{
    QImage img(w, h, format);
    img.fill(c);
    return img;
}

// A histogram 256 columns wide: column x shows bin (255 * x) / 255 = x.
class Histogram : public ::testing::Test {
protected:
    void SetUp() override { h.resize(256, 100); }
    const QImage& drawn() const { return *h.histogramPicture(); }
    QRgb top(int x) const { return drawn().pixel(x, 0); }
    // Height in rows of the run of `colour` that ends at the top of the
    // column's highest bar, counted from the bottom row.
    int topOf(int x, QRgb colour) const
    {
        for (int y = 0; y < drawn().height(); ++y)
            if (drawn().pixel(x, y) == colour)
                return drawn().height() - 1 - y;
        return -1;
    }
    CHistogram h;
};

TEST_F(Histogram, AnEmptyPictureLeavesThePlainBackground)
{
    h.setImage(QImage());
    ASSERT_NE(h.histogramPicture(), nullptr);
    EXPECT_EQ(drawn().size(), QSize(256, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(drawn().pixel(x, y), kBackground) << x << "," << y;
}

TEST_F(Histogram, KeepsTheSizeOfTheFirstPicture)
{
    h.setImage(filled(4, 4, Qt::gray));
    h.resize(300, 200);
    h.setImage(filled(4, 4, Qt::gray));
    EXPECT_EQ(drawn().size(), QSize(256, 100));
}

TEST_F(Histogram, OneColourGivesSpikesInItsColumns)
{
    h.setImage(filled(40, 30, QColor(200, 100, 50)));
    EXPECT_EQ(top(50), kBlue);
    EXPECT_EQ(top(100), kGreen);
    EXPECT_EQ(top(200), kRed);
    EXPECT_EQ(top(150), kBackground);
    EXPECT_EQ(top(0), kBackground);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(drawn().pixel(x, 99), kGrey) << x;
    // The smoothing spreads a spike over nine bins, falling away from it.
    EXPECT_GT(topOf(48, kBlue), topOf(46, kBlue));
    EXPECT_EQ(top(46), kBackground);
    EXPECT_EQ(topOf(55, kBlue), -1);
}

TEST_F(Histogram, FirstColumnShowsBinZeroAndLastBin255)
{
    h.resize(100, 100);
    CHistogram narrow;
    narrow.resize(100, 100);
    narrow.setImage(filled(30, 20, QColor(0, 128, 255)));
    const QImage& img = *narrow.histogramPicture();
    EXPECT_EQ(img.pixel(0, 0), kRed);
    EXPECT_EQ(img.pixel(99, 0), kBlue);
    // Column 1 shows bin 2, column 98 bin 252: lower than the spikes.
    EXPECT_NE(img.pixel(1, 0), kRed);
    EXPECT_NE(img.pixel(98, 0), kBlue);
}

TEST_F(Histogram, ABlackPictureIsScaledByThePowerSum)
{
    // The peak ignores bins 0 to 8, so the scale is small and the bar of
    // bin 0 fills the whole column.
    h.setImage(filled(50, 40, Qt::black));
    EXPECT_EQ(top(0), kGrey);
    EXPECT_EQ(top(3), kGrey);
    EXPECT_EQ(top(30), kBackground);
}

TEST_F(Histogram, AFullGraphIsScaledDownByTheFillCorrection)
{
    // Every value equally often in every channel: the blended graph fills
    // nearly all of the area under the peak, so the scale doubles and the
    // grey plateau ends near half height.
    QImage img(256, 8, QImage::Format_RGB888);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            img.setPixel(x, y, qRgb(x, x, x));
    h.setImage(img);
    const int plateau = topOf(128, kGrey);
    EXPECT_GE(plateau, 45);
    EXPECT_LE(plateau, 50);
    EXPECT_EQ(top(128), kBackground);
}

TEST_F(Histogram, ShadesTheRowsAboveTheTopLayer)
{
    QImage img(256, 8, QImage::Format_RGB888);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            img.setPixel(x, y, qRgb(x, x, x));
    h.setImage(img);
    const int y = 99 - topOf(128, kGrey);
    // All three bars end at the plateau, so each of the three passes shades
    // the rows above it: d = 1 .. 5 gives f = 49, 56, 61, 64, 65 and the
    // background 20 becomes 20 * f / 67, three times over.
    const int f[5] = {49, 56, 61, 64, 65};
    for (int d = 1; d <= 5; ++d) {
        int v = 20;
        for (int pass = 0; pass < 3; ++pass)
            v = v * f[d - 1] / 67;
        EXPECT_EQ(drawn().pixel(128, y - d), qRgb(v, v, v)) << d;
    }
    EXPECT_EQ(drawn().pixel(128, y - 6), kBackground);
}

TEST_F(Histogram, TwentyFourMillionInOneBinDoNotOverflow)
{
    const QImage big = filled(6000, 4000, QColor(200, 100, 50));
    h.setImage(big);
    const QImage large = drawn();
    CHistogram small;
    small.resize(256, 100);
    small.setImage(filled(60, 40, QColor(200, 100, 50)));
    EXPECT_EQ(top(50), kBlue);
    EXPECT_EQ(top(100), kGreen);
    EXPECT_EQ(top(200), kRed);
    // The same shape as a small picture of that colour, within the rounding
    // of the scale's +3.
    for (int x : {47, 48, 49, 51, 52, 53})
        EXPECT_NEAR(topOf(x, kBlue), [&] {
            const QImage& s = *small.histogramPicture();
            for (int y = 0; y < 100; ++y)
                if (s.pixel(x, y) == kBlue)
                    return 99 - y;
            return -1;
        }(), 1) << x;
}

struct FormatCase {
    std::string name;
    QImage::Format format;
};

class HistogramFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(HistogramFormat, MatchesItsRgb888Copy)
{
    QImage source(97, 61, GetParam().format);
    source.fill(0);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, GetParam().format == QImage::Format_Grayscale8
                                      ? qRgb((x * 3 + y) % 256, (x * 3 + y) % 256, (x * 3 + y) % 256)
                                      : qRgb((x * 3) % 256, (y * 4) % 256, (x + y) % 256));
    CHistogram a, b;
    a.resize(200, 100);
    b.resize(200, 100);
    a.setImage(source);
    b.setImage(source.convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(*a.histogramPicture(), *b.histogramPicture());
    EXPECT_NE(a.histogramPicture()->pixel(100, 80), kBackground);
}

INSTANTIATE_TEST_SUITE_P(Formats, HistogramFormat,
                         ::testing::Values(FormatCase{"argb32", QImage::Format_ARGB32},
                                           FormatCase{"rgb32", QImage::Format_RGB32},
                                           FormatCase{"grey8", QImage::Format_Grayscale8}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

} // namespace
