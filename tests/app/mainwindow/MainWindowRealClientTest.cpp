// The main window over a real engine client: a loaded picture reaches the
// view through the window's answer slots and the view's region requests, and
// a quarter turn comes back rendered on its side.
#include "BrivaneResources.h"
#include "CMainWindow.h"
#include "CRenderViewWidget.h"
#include "ClientFixture.h"
#include "UserSettings.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <cstdlib>

namespace {

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

class MainWindowOverClient : public ClientFixture
{
protected:
    static void SetUpTestSuite()
    {
        initBrivaneResources();
        static QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        UserSettings::open()->clear();
    }
};

TEST_F(MainWindowOverClient, LoadedPictureReachesTheViewAndTurns)
{
    CMainWindow window(client().getBase());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CRenderViewWidget* view = window.renderView();
    // The view is larger than the picture: it fits at 1.0, whole.
    ASSERT_GT(view->width(), 400);
    ASSERT_GT(view->height(), 266);

    client().loadImages(kKart, false, false, 2, 0, 0, view->width(), view->height());
    client().firstToneMapPending = true;
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->sourceWidth() == 400; }));
    EXPECT_EQ(window.zoomSlider()->value(), 100);
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(400, 266); }));
    window.unlockControls();

    window.onRotateClockwise();
    EXPECT_EQ(window.rotation(), 270);
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(266, 400); }));
    // The kart is green: the rendered picture is a picture, not a blank.
    const QImage shown = view->image();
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
    CMainWindow window(client().getBase());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CRenderViewWidget* view = window.renderView();
    client().loadImages(kKart, false, false, 2, 0, 0, view->width(), view->height());
    client().firstToneMapPending = true;
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(400, 266); }));
    window.unlockControls();

    // Half size, then 1:1 and fit (the whole picture fits at 1.0).
    window.zoomSlider()->setValue(50);
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(200, 133); }));
    window.onZoomOriginal();
    EXPECT_EQ(window.zoomSlider()->value(), 100);
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(400, 266); }));
    window.zoomSlider()->setValue(50);
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(200, 133); }));
    window.onZoomFit();
    EXPECT_EQ(window.zoomSlider()->value(), 100);
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(400, 266); }));

    window.onRotateCounterClockwise();
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(266, 400); }));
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
