/*
 * Checks where the crop rectangle lands in a view of 589 x 420 when it is fitted to a whole
 * picture, a ratio, a typed side or a straightened picture. The scaled picture sits in the middle,
 * so 1078 x 740 at 0.5 is 539 x 370 at (25, 25). load() sets a picture and repaints; the tests
 * then call the view's slots and read cropRect() and allowedRegion(). The arithmetic of the side
 * that follows a typed one is tested on CutGeometry alone, and one view runs without a host.
 */
#include "CutViewFixture.h"
#include "CutGeometry.h"

#include <cmath>

namespace {

QList<QVariant> args(int a, int b, int c)
{
    return {a, b, c};
}

TEST_F(CutViewTest, FitsAndCoversTheWholePicture)
{
    QSignalSpy maxSize(view, &CCutView::sigSetMaxSize);
    load(patterned(1078, 740));
    EXPECT_DOUBLE_EQ(view->fitScale(), 0.5);
    EXPECT_DOUBLE_EQ(view->displayScale(), 0.5);
    ASSERT_EQ(maxSize.size(), 1);
    EXPECT_EQ(maxSize.at(0), args(1078, 740, 50));
    expectRect(view->cropRect(), QRectF(25, 25, 539, 370));
    expectRect(view->allowedRegion(), QRectF(25, 25, 539, 370));
    EXPECT_EQ(host.widthField->text(), "1078");
    EXPECT_EQ(host.heightField->text(), "740");
    // The label sits just above the rectangle's top-left corner, whatever
    // font it got.
    EXPECT_EQ(view->sizeLabel->text(), "1078*740");
    EXPECT_EQ(view->sizeLabel->y() + view->sizeLabel->height() + 2, 25);
    // The button hangs below the corner at (564, 395): its top is 3 lower and its right side 2
    // past it, worked out from its own width.
    EXPECT_EQ(view->pbtCut->geometry().topLeft(), QPoint(25 + 539 - view->pbtCut->width() + 2, 25 + 370 + 3));
}

TEST_F(CutViewTest, SmallPicturesAreShownAtTheirOwnSize)
{
    // The fit scale stops at 1 although 400 x 300 would have room to grow. Half of the spare
    // width, (589 - 400) / 2 = 94.5, is cut to the whole pixel 94.
    load(patterned(400, 300));
    EXPECT_DOUBLE_EQ(view->fitScale(), 1.0);
    expectRect(view->cropRect(), QRectF(94, 60, 400, 300));
}

TEST_F(CutViewTest, FitRatioCentresTheLargestRectangleOfTheRatio)
{
    load(patterned(1078, 740));
    QSignalSpy maxSize(view, &CCutView::sigSetMaxSize);
    // The largest square in 539 x 370 has the side 370 and starts at 25 + (539 - 370) / 2 = 109.5.
    // The size sent is in picture pixels, 370 / 0.5 = 740.
    view->fitRatio(1.0, false);
    expectRect(view->cropRect(), QRectF(109.5, 25, 370, 370));
    ASSERT_EQ(maxSize.size(), 1);
    EXPECT_EQ(maxSize.at(0), args(740, 740, 50));

    // The ratio is width over height: the full width 539 gives the height 269.5, and the top is 25
    // + (370 - 269.5) / 2 = 75.25.
    view->fitRatio(2.0, false);
    expectRect(view->cropRect(), QRectF(25, 75.25, 539, 269.5));

    view->fitRatio(1.0, false);
    // Ratio 0 frees the shape: the size sent is that of the whole picture again, while the
    // rectangle keeps the square it had.
    view->fitRatio(0, false);
    ASSERT_EQ(maxSize.size(), 4);
    EXPECT_EQ(maxSize.at(3), args(1078, 740, 50));
    expectRect(view->cropRect(), QRectF(109.5, 25, 370, 370));
    EXPECT_EQ(view->cropRatio(), 0.0);
}

TEST_F(CutViewTest, MinimumCropSizeIsFortyViewPixels)
{
    load(patterned(1078, 740));
    int w = 0, h = 0;
    view->minimumCropSize(w, h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 80);
}

TEST_F(CutViewTest, AWidthPastTheRegionMovesTheRectangleLeft)
{
    load(patterned(1078, 740));
    view->fitRatio(1.0, false);
    view->fitRatio(0, false);
    view->repaint();
    // 1000 picture pixels are 500 in the view. From 109.5 they would end at 609.5, which is 45.5
    // past the region's right side at 564, so the left side goes to 64.
    view->onCutWidthChange(1000, false);
    expectRect(view->cropRect(), QRectF(64, 25, 500, 370));
    EXPECT_DOUBLE_EQ(view->cropRect().right(), 564);
}

TEST_F(CutViewTest, AHeightPastTheRegionMovesTheRectangleUp)
{
    load(patterned(1078, 740));
    view->fitRatio(1.0, false);
    view->repaint();
    // 760 picture pixels high at ratio 1: 380 view pixels each way; the
    // bottom would pass the region's (395) by 10, so the top moves up by 10.
    view->onCutHeightChange(760, false);
    expectRect(view->cropRect(), QRectF(109.5, 15, 380, 380));
}

// The side that follows a typed one by a ratio, in whole picture pixels.
struct FollowCase {
    const char* name;
    double typed, factor, limit;
    double typedOut, otherOut;
};

TEST(CutGeometryFollow, TheFollowingSideIsWholeAndInsideTheLimit)
{
    // By the factor 1.5, 501 gives 751.5, so 752. 667 gives 1001, cut to 1000, and 667 stays
    // because 1000 / 1.5 rounds to it. 760 gives 1140, so the typed side drops to 667 too. A limit
    // of 0 cuts nothing.
    const FollowCase cases[] = {
        {"fits, rounded half up", 501, 1.5, 1000, 501, 752},
        {"rounds past the limit: cut to it, typed kept", 667, 1.5, 1000, 667, 1000},
        {"far past the limit: typed side shrinks to the ratio", 760, 1.5, 1000, 667, 1000},
        {"width typed, height follows", 533, 1.5, 799, 533, 799},
        {"no limit known yet", 667, 1.5, 0, 667, 1001},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CutGeometry::TypedSides sides = CutGeometry::followTypedSide(c.typed, c.factor, c.limit);
        EXPECT_EQ(sides.typed, c.typedOut);
        EXPECT_EQ(sides.other, c.otherOut);
    }
}

struct Orientation {
    const char* name;
    int w, h;
};

class CutViewStraighten : public CutViewTest, public ::testing::WithParamInterface<Orientation> {};

// Every corner of the crop lies inside the turned picture, at least two
// touch its sides (nothing larger of that aspect fits), and the aspect of
// the crop is kept.
TEST_P(CutViewStraighten, FitsTheLargestRectangleInsideTheTurnedPicture)
{
    load(patterned(GetParam().w, GetParam().h));
    const QRectF before = view->shownCropRect();
    const double k = before.height() / before.width();
    for (int a = -20; a <= 20; ++a) {
        view->onRotate(a);
        ASSERT_EQ(view->straighteningAngle(), a);
        const QPolygonF pic = view->picturePolygon();
        const QRectF crop = view->cropRect();
        expectRect(view->allowedRegion(), crop);
        EXPECT_NEAR(crop.height() / crop.width(), k, 1e-9) << a;
        int touching = 0;
        for (const QPointF& c : {crop.topLeft(), crop.topRight(), crop.bottomRight(), crop.bottomLeft()}) {
            // Holds how far the corner lies outside the edge it is worst against: negative inside,
            // near 0 on a side, positive outside.
            double worst = -1e300;
            for (int i = 0; i < 4; ++i) {
                const QPointF e = pic[(i + 1) % 4] - pic[i];
                const QPointF v = c - pic[i];
                // Clockwise on screen (y down): inside is where the cross
                // product is non-negative; divided by the edge length it is
                // the distance to the edge.
                const double dist = (e.x() * v.y() - e.y() * v.x()) / std::hypot(e.x(), e.y());
                worst = std::max(worst, -dist);
            }
            EXPECT_LE(worst, 1e-6) << "angle " << a << " corner " << c.x() << "," << c.y();
            touching += worst > -1e-6;
        }
        EXPECT_GE(touching, 2) << a;
    }
    // Turning back to 0 has to give the fitted picture without drift from the turns before. The
    // origin uses the size rounded to whole pixels, while width and height stay unrounded.
    view->onRotate(0);
    const int pw = GetParam().w, ph = GetParam().h;
    const double fit = view->fitScale();
    const double fw = std::floor(pw * fit + 0.5), fh = std::floor(ph * fit + 0.5);
    expectRect(view->cropRect(), QRectF(int(589 - fw) / 2, int(420 - fh) / 2, pw * fit, ph * fit), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Pictures, CutViewStraighten,
                         ::testing::Values(Orientation{"landscape", 1078, 740}, Orientation{"portrait", 600, 900}),
                         [](const ::testing::TestParamInfo<Orientation>& info) { return info.param.name; });

TEST_F(CutViewTest, ANullPictureLeavesTheViewAsItIs)
{
    load(patterned(400, 300));
    QSignalSpy maxSize(view, &CCutView::sigSetMaxSize);
    view->setImage(QImage(), 0, 0);
    // A QImage with a zero side is null as well, so both calls bring a null picture.
    view->setImage(QImage(0, 10, QImage::Format_RGB32), 0, 0);
    view->repaint();
    EXPECT_TRUE(maxSize.isEmpty());
    EXPECT_EQ(view->currentImage().size(), QSize(400, 300));
    expectRect(view->cropRect(), QRectF(94, 60, 400, 300));
}

TEST_F(CutViewTest, WithoutAPictureNoFrameHandlesOrButtonArePainted)
{
    const QImage shown = view->grab().toImage();
    // Only the background: every pixel has the corner's colour.
    int marked = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            marked += shown.pixel(x, y) != shown.pixel(0, 0);
    EXPECT_EQ(marked, 0);
    EXPECT_FALSE(view->sizeLabel->isVisible());
    EXPECT_FALSE(view->pbtCut->isVisible());

    // The same widgets do appear once there is a picture, so the checks above are not met by a
    // label and button that stay hidden for good.
    load(patterned(400, 300));
    EXPECT_TRUE(view->sizeLabel->isVisible());
    EXPECT_TRUE(view->pbtCut->isVisible());
}

} // namespace

namespace {

// The view used on its own, before a dialog gives it a host.
TEST(CutViewWithoutHost, TakesAndCutsAPicture)
{
    // With no host to give a navigator size, the thumbnail signal still comes but carries a null
    // image.
    CCutView view;
    QSignalSpy thumbnail(&view, &CCutView::sigInitMinView);
    view.setImage(patterned(300, 200), 0, 0);
    ASSERT_EQ(thumbnail.size(), 1);
    EXPECT_TRUE(thumbnail.at(0).at(0).value<QImage>().isNull());
    view.grab();
    expectRect(view.cropRect(), QRectF(144, 110, 300, 200));
    view.onCutWidthChange(100, false);
    view.grab();
    view.onCut();
    EXPECT_EQ(view.currentImage(), patterned(300, 200).copy(0, 0, 100, 200));
    // No expectation follows: both slots just have to return without a host.
    view.onMinImgRectChanged(QPointF(3, 3));
    view.onMinviewWheelEvt(1, QPointF(3, 3));
}

} // namespace
