// The adjustment panel in the main window over a real engine client: a moved
// slider changes the picture the preview worker renders.
#include "CAlgorithmWidget.h"
#include "RealClientWindow.h"

namespace {

const QString kNikon = QStringLiteral(BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg");

double meanLuma(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            sum += qGray(rgb.pixel(x, y));
    return rgb.isNull() ? 0 : sum / (double(rgb.width()) * rgb.height());
}

class PanelOverClient : public RealClientWindowTest
{
};

TEST_F(PanelOverClient, BrightnessBrightensTheNextSmallPreview)
{
    ASSERT_TRUE(showWindow());
    CAlgorithmWidget* panel = window().algorithmWidget();
    ASSERT_NE(panel, nullptr);

    client().loadImages(kNikon, false, false, Vesk::CommandId::MergeSet, 0, 0, 800, 600);
    ASSERT_TRUE(waitFor(QStringLiteral("updateSmallPreview"), 2));
    // The window sets the panel up when the load's picture arrives: the
    // test's own set-up comes after that, as a photographer's moves do.
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 2));
    QCoreApplication::processEvents();
    panel->setupForLdrImage();
    const QImage before = panel->latestSmallPreview();
    ASSERT_FALSE(before.isNull());

    answers().clear();
    panel->horizontalSlider_8->setValue(60);
    ASSERT_TRUE(waitFor(QStringLiteral("updateSmallPreview"), 1));
    QCoreApplication::processEvents();
    const QImage after = panel->latestSmallPreview();
    ASSERT_EQ(after.size(), before.size());
    // Brightness 60 of 150 lifts the mean grey well beyond rounding noise.
    EXPECT_GT(meanLuma(after), meanLuma(before) + 5.0);
    EXPECT_TRUE(panel->isModified());
}

} // namespace
