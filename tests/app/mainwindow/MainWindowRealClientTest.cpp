// The main window over a real engine client: a loaded picture reaches the
// view through the window's answer slots and the view's region requests, and
// a quarter turn comes back rendered on its side.
#include "RealClientWindow.h"

#include <QTransform>

#include <cstdlib>

namespace {

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

class MainWindowOverClient : public RealClientWindowTest
{
};

TEST_F(MainWindowOverClient, LoadedPictureReachesTheViewAndTurns)
{
    ASSERT_TRUE(showWindow());
    // The view is larger than the picture: it fits at 1.0, whole.
    ASSERT_GT(view()->width(), 400);
    ASSERT_GT(view()->height(), 266);

    loadIntoView(kKart);
    ASSERT_TRUE(waitUntil([&] { return view()->sourceWidth() == 400; }));
    EXPECT_EQ(window().zoomSlider()->value(), 100);
    ASSERT_TRUE(waitForShown(QSize(400, 266)));
    window().unlockControls();

    window().onRotateClockwise();
    EXPECT_EQ(window().rotation(), 270);
    ASSERT_TRUE(waitForShown(QSize(266, 400)));
    // The kart is green: the rendered picture is a picture, not a blank.
    const QImage shown = view()->image();
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    EXPECT_NE(centre, shown.pixel(0, 0));
}

// Mean absolute difference per channel of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b)
{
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

TEST_F(MainWindowOverClient, FittedTurnedOneToOneAndCompared)
{
    ASSERT_TRUE(showWindow());
    CMainWindow& window = this->window();
    CRenderViewWidget* view = this->view();
    loadIntoView(kKart);
    ASSERT_TRUE(waitForShown(QSize(400, 266)));
    window.unlockControls();

    // Half size, then 1:1 and fit (the whole picture fits at 1.0).
    window.zoomSlider()->setValue(50);
    ASSERT_TRUE(waitForShown(QSize(200, 133)));
    window.onZoomOriginal();
    EXPECT_EQ(window.zoomSlider()->value(), 100);
    ASSERT_TRUE(waitForShown(QSize(400, 266)));
    window.zoomSlider()->setValue(50);
    ASSERT_TRUE(waitForShown(QSize(200, 133)));
    window.onZoomFit();
    EXPECT_EQ(window.zoomSlider()->value(), 100);
    ASSERT_TRUE(waitForShown(QSize(400, 266)));

    window.onRotateCounterClockwise();
    ASSERT_TRUE(waitForShown(QSize(266, 400)));
    const QImage result = view->image();

    // The source, turned the same way, looks like the unadjusted result;
    // turned the other way it does not.
    window.onSwitch();
    const QImage source = view->image();
    ASSERT_EQ(source.size(), QSize(266, 400));
    const double same = meanDifference(source, result);
    const double opposite = meanDifference(source.transformed(QTransform().rotate(180)), result);
    EXPECT_LT(same, 16.0);
    EXPECT_LT(same * 2, opposite);

    window.onSwitch();
    EXPECT_EQ(view->image(), result);
    EXPECT_TRUE(window.isShowingResult());
}

} // namespace
