// The image view inside the main window over a real engine client, on a
// picture whose colours code their own position (red grows with x, green
// with y): at the fit zoom, at 100 % and after a drag, every rendered answer
// has the size its request asked for, and its middle pixel comes from the
// middle of the region the view asked for.
#include "MouseEvents.h"
#include "RealClientWindow.h"

#include <QSlider>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr int kWidth = 2400;
constexpr int kHeight = 1600;

class RenderViewOverClient : public RealClientWindowTest
{
protected:
    // Red and green run from 0 to 255 across the picture; blue is flat.
    static QString codedPicture(const QString& folder)
    {
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < kWidth; ++x)
                line[x] = qRgb(x * 255 / (kWidth - 1), y * 255 / (kHeight - 1), 128);
        }
        const QString path = folder + QStringLiteral("/coded.png");
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    // The newest region request's display size and region, as the view
    // keeps them: (width, height) along the source's axes and the clamped
    // region in working-picture pixels.
    struct Asked {
        QSizeF display;
        QRectF region;
    };

    // The middle pixel of `shown` must come from the middle of `asked`'s
    // region. A colour step is 1/255 of the picture's side; the tolerance
    // allows four of them for the resampling and the pipeline's rounding.
    static bool middleCodesRegion(const QImage& shown, const Asked& asked, const QSize& working)
    {
        if (shown.isNull() || std::abs(shown.width() - asked.display.width()) > 1.0
            || std::abs(shown.height() - asked.display.height()) > 1.0)
            return false;
        const QRgb middle = shown.pixel(shown.width() / 2, shown.height() / 2);
        const double x = qRed(middle) / 255.0 * (working.width() - 1);
        const double y = qGreen(middle) / 255.0 * (working.height() - 1);
        const QPointF centre = asked.region.center();
        return std::abs(x - centre.x()) <= 4.0 * working.width() / 255.0
            && std::abs(y - centre.y()) <= 4.0 * working.height() / 255.0;
    }

    // Until the view shows the answer to `asked`. An answer to an earlier
    // request (the fit's, say, on a busy machine) may come first and count
    // as "an answer"; the engine answers in order, so the newest request's
    // answer is the one that stays.
    bool waitForRegion(const Asked& asked, const QSize& working)
    {
        return waitUntil([&] {
            return !view()->isPreparingImage() && middleCodesRegion(view()->image(), asked, working);
        }, 60000);
    }

    static void expectMiddleCodesRegion(const QImage& shown, const Asked& asked, const QSize& working)
    {
        ASSERT_FALSE(shown.isNull());
        EXPECT_NEAR(shown.width(), asked.display.width(), 1.0);
        EXPECT_NEAR(shown.height(), asked.display.height(), 1.0);
        const QRgb middle = shown.pixel(shown.width() / 2, shown.height() / 2);
        const double x = qRed(middle) / 255.0 * (working.width() - 1);
        const double y = qGreen(middle) / 255.0 * (working.height() - 1);
        const QPointF centre = asked.region.center();
        EXPECT_NEAR(x, centre.x(), 4.0 * working.width() / 255.0);
        EXPECT_NEAR(y, centre.y(), 4.0 * working.height() / 255.0);
    }
};

TEST_F(RenderViewOverClient, AnswersShowTheRegionsAsked)
{
    QTemporaryDir folder;
    const QString path = codedPicture(folder.path());
    ASSERT_TRUE(showWindow(QSize(1100, 764)));
    CMainWindow& window = this->window();
    CRenderViewWidget* view = this->view();

    loadIntoView(path);
    // The fit's own answer: an earlier picture (the engine may answer a
    // request made before the working size was known) is not it.
    ASSERT_TRUE(waitUntil([&] {
        return view->sourceWidth() > 0 && !view->isPreparingImage() && !view->image().isNull()
            && std::abs(view->image().width() - view->displaySize().width()) <= 1.0;
    }));
    window.unlockControls();
    const QSize working(view->sourceWidth(), view->sourceHeight());
    ASSERT_GT(working.width(), view->width()) << "the working picture must be larger than the view";

    // At the fit: the whole picture.
    EXPECT_FALSE(view->regionMode());
    expectMiddleCodesRegion(view->image(), {view->displaySize(), view->clampedRegion()}, working);

    // 100 %: a centred region at the view's size.
    int answered = answers().count(QStringLiteral("updatePreview"), 1);
    window.zoomSlider()->setValue(100);
    ASSERT_TRUE(view->regionMode());
    const Asked atFull{view->displaySize(), view->clampedRegion()};
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 1, answered + 1));
    EXPECT_TRUE(waitForRegion(atFull, working));
    expectMiddleCodesRegion(view->image(), atFull, working);

    // A drag up and to the left shows more of the lower right; the release
    // asks for the clamped region.
    answered = answers().count(QStringLiteral("updatePreview"), 1);
    const QPoint from(view->width() / 2, view->height() / 2);
    const QPoint to = from - QPoint(150, 100);
    sendMouse(view, QEvent::MouseButtonPress, from, view->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton, Qt::NoButton);
    const Asked dragged{view->panExtent(), view->clampedRegion()};
    EXPECT_EQ(dragged.region.topLeft(), atFull.region.topLeft() + QPointF(150, 100));
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 1, answered + 1));
    EXPECT_TRUE(waitForRegion(dragged, working));
    expectMiddleCodesRegion(view->image(), dragged, working);
}

} // namespace
