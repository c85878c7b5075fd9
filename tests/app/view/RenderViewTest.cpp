// The main window's image view: the fit rule (sides exchanged at 90 and 270
// degrees), the region requests it sends to the client for each zoom, the
// resize threshold, the wheel on the window's zoom slider and dropped files.
#include "CMainWindow.h"
#include "CRenderViewWidget.h"
#include "RecordingVxClient.h"
#include "WindowTestProgram.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A view of exactly 800 x 600 beside a main window (whose zoom slider and
// busy flag it uses), both over the recording client.
class RenderViewTest : public ::testing::Test
{
protected:
    // Both suites inherit this, RenderViewTest and FitRuleTest, so a full run calls it once for
    // each of them.
    static void SetUpTestSuite()
    {
        prepareWindowTestProgram();
    }

    void SetUp() override
    {
        window = std::make_unique<CMainWindow>(nullptr);
        window->unlockControls();
        view = std::make_unique<CRenderViewWidget>(nullptr, window.get());
        view->resize(800, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The expected regions are worked out from 800 x 600, so a window system that imposes
        // another size must stop the test here and not show up as wrong requests.
        ASSERT_EQ(view->size(), QSize(800, 600));
        // Building and showing the widgets may already have reached the client, so the record is
        // emptied last and the tests count from zero.
        client.clearCalls();
    }

    // The view was given a pointer to the window, so it goes first. This runs before the fixture's
    // members are destroyed, so the client is still there while both widgets close.
    void TearDown() override
    {
        view.reset();
        window.reset();
    }

    // The arguments of the newest region request.
    QVariantList lastRequest() const { return client.last(QStringLiteral("getPreview")).args; }

    // The first two numbers are the size on screen, the next four the region in source pixels.
    // cmdId lands at index 7, which the resize test reads by number.
    static QVariantList request(double displayW, double displayH, double x, double y, double w, double h,
                                int rotation, int cmdId, bool coalesce, double zoom)
    {
        return {displayW, displayH, x, y, w, h, rotation, cmdId, coalesce, zoom, 1.0};
    }

    RecordingVxClient client;
    // Holds the client's address, so it is declared after the client and destroyed before it.
    RecordingVxClient::GlobalClient global{&client};
    std::unique_ptr<CMainWindow> window;
    std::unique_ptr<CRenderViewWidget> view;
};

struct FitCase
{
    const char* name;
    int width, height, rotation;
    double fit;
};

class FitRuleTest : public RenderViewTest, public ::testing::WithParamInterface<FitCase>
{
};

TEST_P(FitRuleTest, FitsTheTurnedPicture)
{
    const FitCase& c = GetParam();
    view->setImageInfo(0, c.width, c.height, 2, 1.0);
    // This setter sends no request, as the count below checks, while setRotation in
    // TurnedRequestsKeepSourceOrientation does send one.
    view->setRotationValue(c.rotation);
    EXPECT_DOUBLE_EQ(view->fitZoomFactor(), c.fit);
    // The window's slider shows it, in whole percent, without a zoom request.
    EXPECT_EQ(window->zoomSlider()->value(), int(c.fit * 100));
    EXPECT_EQ(client.count(QStringLiteral("getPreview")), 0);
}

// The fit is the smaller of the two side ratios, never above 1. At 90 degrees 4000 x 3000 counts
// as 3000 x 4000: 800 / 3000 = 0.267 and 600 / 4000 = 0.15, so 0.15. 400 x 300 would give 2 and
// stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitRuleTest,
    ::testing::Values(FitCase{"smaller_than_the_view", 400, 300, 0, 1.0},
                      FitCase{"exactly_the_view", 800, 600, 0, 1.0},
                      FitCase{"one_pixel_too_wide", 801, 600, 0, 800.0 / 801.0},
                      FitCase{"large_landscape", 4000, 3000, 0, 0.2},
                      FitCase{"large_landscape_at_180", 4000, 3000, 180, 0.2},
                      FitCase{"large_landscape_at_90", 4000, 3000, 90, 0.15},
                      FitCase{"large_landscape_at_270", 4000, 3000, 270, 0.15},
                      FitCase{"portrait_at_90_fits_untouched", 600, 800, 90, 1.0},
                      FitCase{"portrait_at_0_is_squeezed", 600, 800, 0, 0.75}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(RenderViewTest, WholePictureRequest)
{
    view->setImageInfo(0, 400, 300, 2, 1.0);
    view->setZoom(1.0, 2);
    EXPECT_FALSE(view->regionMode());
    EXPECT_EQ(lastRequest(), request(400, 300, 0, 0, 400, 300, 0, 2, true, 1.0));
}

TEST_F(RenderViewTest, CentredRegionWhenZoomedIn)
{
    view->setImageInfo(0, 4000, 3000, 2, 1.0);
    view->setZoom(0.5, 1);
    EXPECT_TRUE(view->regionMode());
    // The view covers 800 / 0.5 = 1600 by 600 / 0.5 = 1200 source pixels; centred, that starts at
    // (4000 - 1600) / 2 = 1200 and (3000 - 1200) / 2 = 900.
    EXPECT_EQ(lastRequest(), request(800, 600, 1200, 900, 1600, 1200, 0, 1, true, 0.5));
}

TEST_F(RenderViewTest, OnlyTheWiderSideIsCut)
{
    // 4000 x 1000 at 0.5: 2000 x 500, wider than the view, lower than it.
    view->setImageInfo(0, 4000, 1000, 2, 1.0);
    view->setZoom(0.5, 1);
    EXPECT_EQ(lastRequest(), request(800, 500, 1200, 0, 1600, 1000, 0, 1, true, 0.5));
}

TEST_F(RenderViewTest, TurnedRequestsKeepSourceOrientation)
{
    view->setImageInfo(0, 4000, 3000, 2, 1.0);
    view->setRotation(90);
    // Fit 0.15: 600 x 450 in source orientation, the whole picture.
    EXPECT_EQ(lastRequest(), request(600, 450, 0, 0, 4000, 3000, 90, 1, true, 0.15));
    EXPECT_EQ(window->zoomSlider()->value(), 15);

    // At 0.5 the picture's width (2000) runs along the view's height (600).
    view->setZoom(0.5, 1);
    // The source width is cut by the view's height, 600 / 0.5 = 1200, and the source height by its
    // width, 800 / 0.5 = 1600. Centred, the region starts at 1400 and 700.
    EXPECT_EQ(lastRequest(), request(600, 800, 1400, 700, 1200, 1600, 90, 1, true, 0.5));
}

TEST_F(RenderViewTest, RefreshRepeatsTheRegionWithoutCoalescing)
{
    view->setImageInfo(0, 4000, 3000, 2, 1.0);
    view->setZoom(0.5, 1);
    // setZoom was called on the view alone; the window's slider is brought to the same zoom before
    // the refresh.
    window->setZoomSliderValue(0.5);
    // The argument comes back as the request's command id, here 3; the setPreviewScale call below
    // sends 6 for the same region.
    view->refreshView(3);
    EXPECT_EQ(lastRequest(), request(800, 600, 1200, 900, 1600, 1200, 0, 3, false, 0.5));
    view->setPreviewScale(1.0);
    EXPECT_EQ(lastRequest(), request(800, 600, 1200, 900, 1600, 1200, 0, 6, false, 0.5));
}

TEST_F(RenderViewTest, ResizeByOnePixelSendsNothing)
{
    view->setImageInfo(0, 4000, 3000, 2, 1.0);
    view->resize(801, 600);
    QApplication::processEvents();
    EXPECT_EQ(client.count(QStringLiteral("getPreview")), 0);
    // The widths run 800, 801, 803: one pixel is ignored, while three from the start, or two from
    // the last size, send one request. The test does not tell which of the two is measured.
    view->resize(803, 600);
    QApplication::processEvents();
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 1);
    EXPECT_EQ(lastRequest().at(7).toInt(), 1);
}

TEST_F(RenderViewTest, WheelMovesTheSliderByFiveUnlessBusy)
{
    view->setImageInfo(0, 4000, 3000, 2, 1.0);
    // The wheel zooms a picture that is shown.
    QImage shown(80, 60, QImage::Format_RGB32);
    shown.fill(Qt::darkGreen);
    view->setPreviewImage(shown, false);
    window->setZoomSliderValue(0.5);
    // Sends a wheel event at the view's centre; a delta of 120 is one notch of an ordinary wheel.
    auto turn = [&](int delta) {
        QWheelEvent wheel(QPointF(400, 300), view->mapToGlobal(QPoint(400, 300)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &wheel);
    };
    turn(120);
    EXPECT_EQ(window->zoomSlider()->value(), 55);
    // The slider's change zooms through the window (its view, not this one).
    turn(-120);
    EXPECT_EQ(window->zoomSlider()->value(), 50);
    window->setBusy(true);
    turn(120);
    EXPECT_EQ(window->zoomSlider()->value(), 50);
}

TEST_F(RenderViewTest, DropsHandOnLocalPicturePaths)
{
    QSignalSpy dropped(view.get(), &CRenderViewWidget::dropData);
    QMimeData data;
    // Two entries must drop out, the http address because it is no local file and the .txt because
    // it is no picture. The capital .JPG must stay, so the suffix is compared without regard to
    // case.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/photos/a.JPG")), QUrl(QStringLiteral("http://host/b.jpg")),
                  QUrl::fromLocalFile(QStringLiteral("/photos/notes.txt")),
                  QUrl::fromLocalFile(QStringLiteral("/photos/c.nef"))});
    // The events only point at `data`. sendEvent delivers them before it returns, so a local
    // object lives long enough.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &drop);
    // One signal carries the whole list, in the order of the drop, not one signal for each file.
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("/photos/a.JPG"), QStringLiteral("/photos/c.nef")}));
}

TEST_F(RenderViewTest, NullPictureKeepsTheShownOne)
{
    QImage picture(40, 30, QImage::Format_RGB888);
    picture.fill(Qt::red);
    view->setPreviewImage(picture, true);
    view->setPreviewImage(QImage(), true);
    // Shown as received, converted once to the format painting wants.
    EXPECT_EQ(view->image(), picture.convertToFormat(QImage::Format_RGB32));
    view->centerImage();
    // The 40 x 30 picture leaves (800 - 40) / 2 = 380 and (600 - 30) / 2 = 285 around it.
    EXPECT_EQ(view->imagePosition(), QPoint(380, 285));
}

} // namespace
