// The colour group in the main window over a real engine client: the
// automatic white balance comes back from the engine through the image view,
// and a colour picked in the view becomes the white balance.
#include "CAlgorithmWidget.h"
#include "ColorTemperature.h"
#include "RealClientWindow.h"

#include <QApplication>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>

namespace {

const QString kLeaf = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kde_FallenLeaf_2560x1600.jpg");

class WhiteBalanceOverClient : public RealClientWindowTest
{
protected:
    // The leaf on screen, the window idle, the panel set up by the window.
    CAlgorithmWidget* loadLeaf()
    {
        if (!showWindow())
            return nullptr;
        loadIntoView(kLeaf);
        if (!waitUntil([&] { return view()->sourceWidth() > 0 && !view()->image().isNull(); }) || !waitUntilIdle())
            return nullptr;
        window().unlockControls();
        QCoreApplication::processEvents();
        return window().algorithmWidget();
    }

    // The colour entries of the panel's history, each as its five values.
    static QVector<QVector<int>> colourEntries(const CAlgorithmWidget* panel)
    {
        QVector<QVector<int>> found;
        for (const auto& step : panel->historySteps())
            for (const AdjustmentHistoryEntry& e : step)
                if (e.entryType == 4)
                    found << e.snapshot.colorValues;
        return found;
    }
};

TEST_F(WhiteBalanceOverClient, AutomaticWhiteBalanceTakesTheEnginesAnswer)
{
    CAlgorithmWidget* panel = loadLeaf();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(colourEntries(panel).isEmpty());
    QSignalSpy answer(view(), &CRenderViewWidget::transMsg);
    panel->auto1->click();
    ASSERT_TRUE(waitUntil([&] { return !answer.isEmpty(); }));
    QCoreApplication::processEvents();
    const int temp = answer.first().at(0).toInt();
    const int tint = answer.first().at(1).toInt();
    // The autumn leaf is warm: the engine's balance is not the neutral one.
    EXPECT_NE(qMakePair(temp, tint), qMakePair(4500, 550));
    EXPECT_EQ(panel->tempSlider->value(), temp);
    EXPECT_EQ(panel->tintSlider->value(), tint);
    // Red, green and blue followed; one colour entry holds all five.
    int red = 0;
    int green = 0;
    int blue = 0;
    ColorTemperature::temperatureTintToRgbSliders(ColorTemperature::temperatureFromPosition(temp),
                                                  ColorTemperature::tintFromPosition(tint), red, green, blue);
    EXPECT_EQ(panel->redSlider->value(), std::clamp(red, -100, 100));
    EXPECT_EQ(colourEntries(panel),
              (QVector<QVector<int>>{{temp, tint, panel->redSlider->value(), panel->greenSlider->value(),
                                      panel->blueSlider->value()}}));
    EXPECT_TRUE(panel->isModified());
}

TEST_F(WhiteBalanceOverClient, APickInTheViewBecomesTheWhiteBalance)
{
    CAlgorithmWidget* panel = loadLeaf();
    ASSERT_NE(panel, nullptr);
    panel->mousePicker->click();
    ASSERT_TRUE(view()->isPickerMode());
    // With the program's resources the picker has its own cursor.
    EXPECT_EQ(panel->cursor().shape(), Qt::BitmapCursor);
    // Over the picker button the panel shows it while the mode is on, the
    // arrow when the pointer leaves; the button itself never sees either.
    QEvent leave(QEvent::Leave);
    EXPECT_TRUE(QApplication::sendEvent(panel->mousePicker, &leave));
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
    QEvent enter(QEvent::Enter);
    EXPECT_TRUE(QApplication::sendEvent(panel->mousePicker, &enter));
    EXPECT_EQ(panel->cursor().shape(), Qt::BitmapCursor);
    QVector<QRgb> picked;
    QObject::connect(view(), &CRenderViewWidget::colorOfPoint, view(), [&](QRgb c) { picked << c; });
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, view()->rect().center());
    ASSERT_EQ(picked.size(), 1);
    const QRgb colour = picked.first();
    // The leaf's warm colours, not a grey.
    EXPECT_NE(qRed(colour), qBlue(colour));
    double t = 0;
    double u = 0;
    ColorTemperature::rgbToTemperatureTint(qRed(colour), qGreen(colour), qBlue(colour), t, u);
    const int temp = int(std::trunc(ColorTemperature::positionFromTemperature(std::clamp(t, 3000.0, 12000.0))));
    const int tint = int(std::trunc(ColorTemperature::positionFromTint(std::clamp(u, 0.5, 1.6))));
    EXPECT_EQ(panel->tempSlider->value(), temp);
    EXPECT_EQ(panel->tintSlider->value(), tint);
    EXPECT_EQ(colourEntries(panel).size(), 1);
    // The picker stays on until the user ends it.
    EXPECT_TRUE(panel->pickerMode());
}

} // namespace
