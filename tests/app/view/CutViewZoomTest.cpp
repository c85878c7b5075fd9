/*
 * Checks the zoom levels of the crop view and what stays in place while they change. The fit scale
 * is the first level and 2.0 the last; the zoom slots, the wheel and the navigator move an index
 * along the list, and steps are sent to the slider as +1 or -1. Tests that follow a picture point
 * need a repaint() before the second reading, because the picture's outline comes from the last
 * paint.
 */
#include "CutViewFixture.h"

#include <cmath>

namespace {

QList<int> steps(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& a : spy)
        out.append(a.at(0).toInt());
    return out;
}

TEST_F(CutViewTest, ZoomLevelsOfFitHalf)
{
    QSignalSpy init(view, &CCutView::sigInitZoomSlider);
    load(patterned(1078, 740));
    // From 1.0 on the levels grow by the factor 1.1. 1.9487171 * 1.1 would pass 2.0, so 2.0 ends
    // the list. Fifteen levels make 14 the last index, which the slider gets.
    const QList<double> expected{0.5, 0.56, 0.63, 0.71, 0.8, 0.9, 1.0, 1.1, 1.21, 1.331, 1.4641, 1.61051, 1.771561,
                                 1.9487171, 2.0};
    const QList<double> levels = view->zoomLevelList();
    ASSERT_EQ(levels.size(), expected.size());
    for (int i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i], expected[i], 1e-9) << i;
    ASSERT_EQ(init.size(), 1);
    EXPECT_EQ(init.at(0).at(0).toInt(), 14);
}

TEST_F(CutViewTest, ZoomLevelsOfFitOne)
{
    QSignalSpy init(view, &CCutView::sigInitZoomSlider);
    load(patterned(400, 300));
    EXPECT_EQ(view->zoomLevelList().size(), 9);
    EXPECT_EQ(init.at(0).at(0).toInt(), 8);
}

TEST_F(CutViewTest, ZoomInStopsAtTheLastLevel)
{
    load(patterned(400, 300));
    QSignalSpy zoom(view, &CCutView::sigUpdateZoomSlider);
    for (int i = 0; i < 8; ++i)
        view->onZoomIn();
    EXPECT_EQ(zoom.size(), 8);
    EXPECT_DOUBLE_EQ(view->displayScale(), 2.0);
    // At the last level a further step changes nothing and sends nothing, so the slider cannot run
    // ahead of the view.
    view->onZoomIn();
    EXPECT_EQ(zoom.size(), 8);
    EXPECT_DOUBLE_EQ(view->displayScale(), 2.0);
    view->onZoomOut();
    EXPECT_EQ(steps(zoom).last(), -1);
    EXPECT_NEAR(view->displayScale(), 1.9487171, 1e-9);
}

TEST_F(CutViewTest, WheelStepsAreWholeNotches)
{
    load(patterned(1078, 740));
    QSignalSpy zoom(view, &CCutView::sigUpdateZoomSlider);
    wheel({294, 210}, 240);
    EXPECT_EQ(steps(zoom), QList<int>({1, 1}));
    wheel({294, 210}, -120);
    EXPECT_EQ(steps(zoom), QList<int>({1, 1, -1}));
    // A step takes a delta of 120: 240 made two, and 100 falls short of one, so the index stays at
    // 1.
    wheel({294, 210}, 100);
    EXPECT_EQ(steps(zoom).size(), 3);
    EXPECT_EQ(view->zoomLevelIndex(), 1);
    EXPECT_NEAR(view->displayScale(), 0.56, 1e-12);
}

// The picture point shown at a view point, read from the last paint.
QPointF picturePointAt(const CCutView* view, QPointF viewPoint)
{
    // The outline's first point is the picture's top-left corner, so the result holds for a
    // picture that is not turned.
    return (viewPoint - view->picturePolygon().at(0)) / view->displayScale();
}

TEST_F(CutViewTest, WheelKeepsThePointUnderTheMouse)
{
    load(patterned(1078, 740));
    const QPointF mouse(425, 125);
    const QPointF before = picturePointAt(view, mouse);
    wheel(mouse, 360);
    view->repaint();
    // Each of the three steps truncates the pan to whole view pixels.
    const QPointF after = picturePointAt(view, mouse);
    // Up to one view pixel lost in each of three steps makes 3 / 0.71, about 4.2 picture pixels.
    const double tol = 3.0 / view->displayScale();
    EXPECT_NEAR(after.x(), before.x(), tol);
    EXPECT_NEAR(after.y(), before.y(), tol);
    EXPECT_NE(view->panOffset(), QPoint());
}

TEST_F(CutViewTest, RotateReturnsToTheFitLevel)
{
    load(patterned(1078, 740));
    wheel({100, 100}, 360);
    ASSERT_EQ(view->zoomLevelIndex(), 3);
    ASSERT_NE(view->panOffset(), QPoint());
    QSignalSpy zoom(view, &CCutView::sigUpdateZoomSlider);
    // The way back is sent as three single steps and not as one jump, so a slider that counts
    // steps ends at the fit level too.
    view->onRotate(4);
    EXPECT_EQ(steps(zoom), QList<int>({-1, -1, -1}));
    EXPECT_EQ(view->zoomLevelIndex(), 0);
    EXPECT_DOUBLE_EQ(view->displayScale(), 0.5);
    EXPECT_EQ(view->panOffset(), QPoint());
    EXPECT_EQ(view->straighteningAngle(), 4);
}

TEST_F(CutViewTest, NavigatorWheelZoomsAboutThePictureUnderIt)
{
    load(patterned(1078, 740));
    // Navigator 174 x 106: scale min(164 / 1078, 96 / 740), thumbnail
    // 139 x 96 centred at (17, 5).
    const double k = std::min(164.0 / 1078, 96.0 / 740);
    const QPointF target(800, 200);
    // The target lies at about (120.8, 30.9) in the navigator and at (25 + 400, 25 + 100) = (425,
    // 125) in the view, the point that has to stay.
    const QPointF nav = QPointF(17, 5) + target * k;
    const QPointF shownAt = view->picturePolygon().at(0) + target * view->displayScale();
    view->onMinviewWheelEvt(2, nav);
    view->repaint();
    EXPECT_EQ(view->zoomLevelIndex(), 2);
    const QPointF after = picturePointAt(view, shownAt);
    EXPECT_NEAR(after.x(), target.x(), 2.0);
    EXPECT_NEAR(after.y(), target.y(), 2.0);
}

TEST_F(CutViewTest, NavigatorWheelOffTheThumbnailZoomsAboutTheCentre)
{
    load(patterned(1078, 740));
    // Half of 589 x 420. The wheel position (2, 2) lies left of and above the thumbnail, which
    // starts at (17, 5).
    const QPointF centre(294.5, 210);
    const QPointF before = picturePointAt(view, centre);
    view->onMinviewWheelEvt(1, QPointF(2, 2));
    view->repaint();
    const QPointF after = picturePointAt(view, centre);
    EXPECT_NEAR(after.x(), before.x(), 2.0);
    EXPECT_NEAR(after.y(), before.y(), 2.0);
}

TEST_F(CutViewTest, NavigatorDragPansWithinTheLimits)
{
    load(patterned(1078, 740));
    view->onMinImgRectChanged(QPointF(5, 5));
    EXPECT_EQ(view->panOffset(), QPoint()); // no pan at the fit level
    view->onZoomIn();
    view->onZoomIn();
    view->onZoomIn();
    const QPoint start = view->panOffset();
    view->onMinImgRectChanged(QPointF(2, 0));
    EXPECT_GT(view->panOffset().x(), start.x());
    view->onMinImgRectChanged(QPointF(1000, 0));
    const QPoint limited = view->panOffset();
    // The same long drag again changes nothing, so the first one had already stopped at the limit.
    view->onMinImgRectChanged(QPointF(1000, 0));
    EXPECT_EQ(view->panOffset(), limited);
}

} // namespace
