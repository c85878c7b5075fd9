// The progress bar read back from its painted picture. The test draws its own
// four pictures in plain colours (the folder is the constructor's argument),
// so each column of the grab says which picture covers it.
#include "CProgressBar.h"

#include "BrivaneResources.h"
#include "UpdateResources.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The four colours must stay distinct, because columns() tells the pictures apart by colour alone.
// PNG is lossless, so they survive saving exactly.
const QColor kBackground(40, 40, 40);
const QColor kLeft(255, 0, 0);
const QColor kMiddle(0, 255, 0);
const QColor kRight(0, 0, 255);

// Returns void because a fatal ASSERT needs it. A failed save ends this helper and marks the test
// failed, but SetUp goes on to its next line.
void writePicture(const QTemporaryDir& dir, const char* name, int width, const QColor& colour)
{
    QImage picture(width, 24, QImage::Format_ARGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(dir.filePath(QString::fromLatin1(name))));
}

// One letter a column of the middle row: b background, l left cap, m middle,
// r right cap, ? anything else.
std::string columns(CProgressBar& bar)
{
    // grab() paints the widget without it having to be shown.
    const QImage shot = bar.grab().toImage();
    std::string text;
    for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, 12);
        // The comparison is exact, so a blended or smoothed pixel turns into a question mark and
        // breaks the expected string.
        text += c == kBackground ? 'b' : c == kLeft ? 'l' : c == kMiddle ? 'm' : c == kRight ? 'r' : '?';
    }
    return text;
}

class ProgressBarPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writePicture(dir, "progressBar_bg.png", 290, kBackground);
        writePicture(dir, "progressBar_left.png", 12, kLeft);
        // One pixel wide, so a middle wider than that can only come from the bar stretching or
        // repeating it.
        writePicture(dir, "progressing.png", 1, kMiddle);
        writePicture(dir, "progressBar_right.png", 12, kRight);
    }

    // The closing slash lets a file name be appended directly, as the last test does with
    // mainProgramFolder.
    QString folder() const { return dir.path() + QLatin1Char('/'); }

    // Deletes the folder when the fixture goes, which is after the test body and the bar in it.
    QTemporaryDir dir;
};

struct FillCase {
    const char* name;
    int percent;
    int fill; // -1: the background alone
};

class ProgressBarFill : public ProgressBarPicture, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ProgressBarFill, CapsAroundTheStretchedMiddle)
{
    CProgressBar bar(nullptr, folder());
    ASSERT_EQ(bar.size(), QSize(290, 24));
    bar.setValue(GetParam().percent);
    const int fill = GetParam().fill;
    std::string expected;
    // The parts add up to the full width of 290. For 37 percent that is 12 left, 98 middle, 12
    // right and 168 background.
    if (fill < 0)
        expected = std::string(290, 'b');
    else
        expected = std::string(12, 'l') + std::string(fill, 'm') + std::string(12, 'r')
            + std::string(290 - 24 - fill, 'b');
    EXPECT_EQ(columns(bar), expected);
    // The -1 is a marker for an empty bar and not a width, so fillWidth() is compared only for
    // real fills.
    if (fill >= 0) {
        EXPECT_EQ(bar.fillWidth(), fill);
    }
}

// The fill is the percentage times 2.66 with the fraction cut off: 1 gives 2.66 and so 2, 37 gives
// 98.42 and so 98, 100 gives 266.
INSTANTIATE_TEST_SUITE_P(Percents, ProgressBarFill,
                         ::testing::Values(FillCase {"zero", 0, -1}, FillCase {"negative", -5, -1},
                                           FillCase {"one", 1, 2}, FillCase {"thirtySeven", 37, 98},
                                           FillCase {"half", 50, 133}, FillCase {"full", 100, 266}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressBarPicture, AboveHundredIsClippedByTheFixedSize)
{
    CProgressBar bar(nullptr, folder());
    bar.setValue(104); // 276 pixels: the right cap starts at 288
    EXPECT_EQ(bar.size(), QSize(290, 24));
    // The right cap is 12 wide but only columns 288 and 289 are left, hence two letters.
    EXPECT_EQ(columns(bar), std::string(12, 'l') + std::string(276, 'm') + "rr");
}

TEST_F(ProgressBarPicture, BackAtZeroAfterAFill)
{
    CProgressBar bar(nullptr, folder());
    bar.setValue(60);
    // Paints the filled state once, so that the return to zero is tested on a bar that has already
    // drawn its caps.
    bar.grab();
    bar.setValue(0);
    EXPECT_EQ(columns(bar), std::string(290, 'b'));
}

TEST(ProgressBar, MainProgramPicturesByDefault)
{
    initBrivaneResources();
    CProgressBar bar;
    EXPECT_EQ(bar.size(), QSize(290, 24));
    // The room between the two 12 pixel caps, 290 - 24 = 266, shared among 100 percent.
    EXPECT_DOUBLE_EQ(bar.pixelsPerPercent(), 2.66);
    EXPECT_TRUE(bar.testAttribute(Qt::WA_TranslucentBackground));
    bar.setValue(100);
    EXPECT_EQ(bar.fillWidth(), 266);
}

TEST(ProgressBar, BothProgramsShowTheSamePictures)
{
    initBrivaneResources();
    initUpdateResources();
    for (const char* name : {"progressBar_bg.png", "progressBar_left.png", "progressing.png", "progressBar_right.png"}) {
        const QImage main(QString::fromLatin1(CProgressBar::mainProgramFolder) + QLatin1String(name));
        const QImage updater(QStringLiteral(":/res/update/image/progressBar/") + QLatin1String(name));
        // Two null images compare equal, so without this check a picture absent from both programs
        // would pass.
        EXPECT_FALSE(main.isNull()) << name;
        EXPECT_TRUE(main == updater) << name;
    }
}

} // namespace
