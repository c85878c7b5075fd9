// The adjustment history in the main window over a real engine client: a
// slider change, a quarter turn and a crop, undone one by one, bring the
// view's picture back step by step, and redone, forward again.
#include "CAlgorithmWidget.h"
#include "RealClientWindow.h"

#include <QAction>

#include <cstdlib>

namespace {

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

// Mean absolute difference per channel of two pictures; a large number when
// their sizes differ.
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.isNull() || a.size() != b.size())
        return 1000;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 3);
}

class HistoryOverClient : public RealClientWindowTest
{
protected:
    // Until the window is idle and the view shows `picture` again (up to a
    // rendering's rounding).
    [[nodiscard]] bool waitForPicture(const QImage& picture)
    {
        return waitUntil([&] { return !window().isBusy() && meanDifference(view()->image(), picture) < 2.0; });
    }
    // Until the window is idle with a picture other than `before` on screen;
    // then that picture.
    QImage waitForChange(const QImage& before)
    {
        if (!waitUntil([&] { return !window().isBusy() && meanDifference(view()->image(), before) > 5.0; }))
            return QImage();
        return view()->image();
    }
    void trigger(QAction* action)
    {
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        action->trigger();
    }
};

TEST_F(HistoryOverClient, SliderTurnAndCropUndoneAndRedoneStepByStep)
{
    ASSERT_TRUE(showWindow());
    loadIntoView(kKart);
    // The window sets the panel up (a fresh history) when the load's picture
    // arrives: the edits come after that.
    ASSERT_TRUE(waitFor(QStringLiteral("updateSmallPreview"), 2));
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 2));
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitForShown(QSize(400, 266)));
    ASSERT_TRUE(waitUntilIdle());
    window().unlockControls();
    CAlgorithmWidget* panel = window().algorithmWidget();
    const QImage original = view()->image();

    // 1. Brightness, recorded as the value editing records a slider.
    panel->horizontalSlider_8->setValue(80);
    ParamSnapshot bright;
    bright.value = 80;
    bright.paramGroup = 2;
    bright.resetEnabled = true;
    panel->recordSnapshot(0, panel->horizontalSlider_8, bright, false);
    ASSERT_EQ(panel->historySize(), 1);
    const QImage brighter = waitForChange(original);
    ASSERT_EQ(panel->historySize(), 1);
    ASSERT_FALSE(brighter.isNull());

    // 2. A quarter turn from the window's action.
    trigger(window().actRotateClockwise);
    ASSERT_EQ(window().rotation(), 270);
    ASSERT_TRUE(waitUntil([&] { return view()->image().size() == QSize(266, 400) && !window().isBusy(); }));
    const QImage turned = waitForChange(brighter);
    ASSERT_EQ(turned.size(), QSize(266, 400));

    // 3. A crop as the crop dialog confirms it: a box of the turned picture.
    window().onCropConfirmed(QImage(266, 400, QImage::Format_RGB32), {30, 50, 180, 240, 0, 266, 400});
    ASSERT_TRUE(view()->isCropApplied());
    const QImage cropped = waitForChange(turned);
    ASSERT_FALSE(cropped.isNull());
    QStringList types;
    for (const auto& step : panel->historySteps())
        types << QString::number(step.first().entryType);
    ASSERT_EQ(panel->historySize(), 3) << types.join(QLatin1Char(' ')).toStdString();

    // Undo, step by step.
    trigger(window().actUndo);
    ASSERT_TRUE(waitForPicture(turned)) << "crop undone";
    EXPECT_EQ(view()->cropRect(), QRectF(0, 0, 400, 266));
    trigger(window().actUndo);
    ASSERT_TRUE(waitForPicture(brighter)) << "turn undone";
    EXPECT_EQ(window().rotation(), 0);
    EXPECT_EQ(view()->rotation(), 0);
    trigger(window().actUndo);
    ASSERT_TRUE(waitForPicture(original)) << "brightness undone";
    EXPECT_EQ(panel->horizontalSlider_8->value(), 0);
    EXPECT_FALSE(window().actUndo->isEnabled());
    EXPECT_EQ(panel->historyIndex(), -1);

    // Redo, forward again.
    trigger(window().actRedo);
    ASSERT_TRUE(waitForPicture(brighter)) << "brightness redone";
    trigger(window().actRedo);
    ASSERT_TRUE(waitForPicture(turned)) << "turn redone";
    EXPECT_EQ(window().rotation(), 270);
    trigger(window().actRedo);
    ASSERT_TRUE(waitForPicture(cropped)) << "crop redone";
    EXPECT_FALSE(window().actRedo->isEnabled());
    EXPECT_EQ(panel->historySize(), 3);
}

} // namespace
