/*
 * Sends presses, moves and releases to the crop view and checks what they take hold of and how far
 * it may go. A press chooses the drag mode, a move stores a displacement limited by region,
 * smallest size and ratio, and a release applies it or throws it away. Painting is part of the
 * gesture: it sends the new size and drops a displacement that leaves the rectangle outside the
 * region, which is why some values are read both before and after repaint().
 */
#include "CutViewFixture.h"

namespace {

// 1078 x 740 at fit 0.5: the crop rectangle starts at (25, 25, 539, 370).
class CutViewMouse : public CutViewTest {
protected:
    void SetUp() override
    {
        CutViewTest::SetUp();
        load(patterned(1078, 740));
    }
    // Makes the shown rectangle (100, 100, 200, 100).
    void smallRectangle()
    {
        drag({25, 25}, {100, 100});
        drag({564, 395}, {300, 200});
        expectRect(view->cropRect(), QRectF(100, 100, 200, 100));
    }
};

struct Zone {
    const char* name;
    QPointF at;
    CCutView::DragMode mode;
    Qt::CursorShape cursor;
};

class CutViewZone : public CutViewMouse, public ::testing::WithParamInterface<Zone> {};

TEST_P(CutViewZone, APressTakesTheFirstZoneThatHolds)
{
    // No zone expects the cross, so finding it after the press at (19, 25) shows that a miss
    // leaves the cursor alone.
    view->setCursor(Qt::CrossCursor);
    press(GetParam().at);
    EXPECT_EQ(view->dragMode(), GetParam().mode);
    EXPECT_EQ(view->cursor().shape(), GetParam().cursor);
}

// A corner holds up to 5 pixels away: x = 20 is 5 left of 25, and 19 is one too far. At the top
// side y = 29 is still the edge, while 30 already moves the whole rectangle.
INSTANTIATE_TEST_SUITE_P(
    Zones, CutViewZone,
    ::testing::Values(Zone{"corner_5_out", {20, 25}, CCutView::DragTopLeft, Qt::SizeFDiagCursor},
                      Zone{"nothing_6_out", {19, 25}, CCutView::DragNone, Qt::CrossCursor},
                      Zone{"bottom_right", {567, 398}, CCutView::DragBottomRight, Qt::SizeFDiagCursor},
                      Zone{"top_right", {564, 22}, CCutView::DragTopRight, Qt::SizeBDiagCursor},
                      Zone{"left_edge", {28, 200}, CCutView::DragLeft, Qt::SizeHorCursor},
                      Zone{"top_edge", {300, 29}, CCutView::DragTop, Qt::SizeVerCursor},
                      Zone{"move_5_below_top", {300, 30}, CCutView::DragMove, Qt::ClosedHandCursor},
                      Zone{"move_inside", {300, 200}, CCutView::DragMove, Qt::ClosedHandCursor}),
    [](const ::testing::TestParamInfo<Zone>& info) { return info.param.name; });

TEST_F(CutViewMouse, HoverShowsTheZoneWithoutAPress)
{
    // move() reports the left button as held, yet no press came before, so the view shows the open
    // hand and not the closed one of a drag.
    move({300, 200});
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    move({25, 200});
    EXPECT_EQ(view->cursor().shape(), Qt::SizeHorCursor);
    move({5, 5});
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CutViewMouse, TheSmallestShownSideIsForty)
{
    drag({564, 395}, {125, 125});
    expectRect(view->cropRect(), QRectF(25, 25, 100, 100));
    QSignalSpy size(view, &CCutView::sigCutSizeChange);
    press({125, 125});
    // The mouse asks for (-80, -70), which would leave 20 x 30. The displacement stops at -60 each
    // way, where 100 - 60 = 40, and the size sent is 40 / 0.5 = 80.
    move({45, 55});
    EXPECT_EQ(view->dragDisplacement(), QPointF(-60, -60));
    view->repaint();
    ASSERT_EQ(size.size(), 1);
    EXPECT_EQ(size.at(0), QList<QVariant>({80, 80}));
    release({45, 55});
    expectRect(view->cropRect(), QRectF(25, 25, 40, 40));
}

TEST_F(CutViewMouse, ARatioTiesTheDisplacements)
{
    smallRectangle();
    view->fitRatio(2.0, true);
    view->repaint();
    expectRect(view->cropRect(), QRectF(100, 100, 200, 100));

    // Each probe goes back to its press point before the release, which
    // leaves the rectangle as it was.
    press({300, 200});
    // The mouse goes 30 right and 90 down, but at ratio 2 the height follows the width: 30 / 2 =
    // 15.
    move({330, 290});
    EXPECT_EQ(view->dragDisplacement(), QPointF(30, 15));
    move({300, 200});
    release({300, 200});
    view->repaint();

    press({300, 100});
    move({320, 100});
    EXPECT_EQ(view->dragDisplacement(), QPointF(20, -10));
    move({300, 100});
    release({300, 100});
    view->repaint();
    expectRect(view->cropRect(), QRectF(100, 100, 200, 100));

    // The top edge down by 10 takes the left side 20 to the right; the
    // bottom-right corner stays.
    press({200, 100});
    move({200, 110});
    EXPECT_EQ(view->dragDisplacement(), QPointF(20, 10));
    release({200, 110});
    expectRect(view->cropRect(), QRectF(120, 110, 180, 90));
}

TEST_F(CutViewMouse, DragsStayInsideTheRegion)
{
    smallRectangle();
    press({200, 150});
    // The rectangle starts at 100 and the region at 25, so the move ends after 75 each way with
    // the size unchanged.
    move({-400, -400});
    EXPECT_EQ(view->dragDisplacement(), QPointF(-75, -75));
    release({-400, -400});
    expectRect(view->cropRect(), QRectF(25, 25, 200, 100));
    view->repaint();
    press({25, 25});
    // The left side is already at the region's edge, so the 25 to the left are dropped while the
    // 35 down go through.
    move({0, 60});
    EXPECT_EQ(view->dragDisplacement(), QPointF(0, 35));
}

// A rectangle wider than the region (a typed width past it).
class CutViewWide : public CutViewMouse {
protected:
    void SetUp() override
    {
        CutViewMouse::SetUp();
        // 1200 picture pixels are 600 in the view, more than the region's 539. With the right side
        // held at 564 the left one lands at 564 - 600 = -36.
        view->onCutWidthChange(1200, false);
        view->repaint();
        expectRect(view->cropRect(), QRectF(-36, 25, 600, 370));
    }
};

TEST_F(CutViewWide, ADragPastTheRegionIsShownWithoutIt)
{
    QSignalSpy size(view, &CCutView::sigCutSizeChange);
    press({564, 395});
    move({554, 385});
    EXPECT_EQ(view->dragDisplacement(), QPointF(-10, -10));
    view->repaint();
    EXPECT_EQ(view->dragDisplacement(), QPointF(0, 0));
    ASSERT_EQ(size.size(), 1);
    EXPECT_EQ(size.at(0), QList<QVariant>({1200, 740}));
}

TEST_F(CutViewWide, AReleaseLeavingTheRegionIsReverted)
{
    press({300, 25});
    ASSERT_EQ(view->dragMode(), CCutView::DragTop);
    move({300, 35});
    EXPECT_EQ(view->dragDisplacement(), QPointF(0, 10));
    release({300, 35});
    expectRect(view->cropRect(), QRectF(-36, 25, 600, 370));
    EXPECT_EQ(view->dragMode(), CCutView::DragNone);
}

TEST_F(CutViewMouse, ReturnIsSwallowedAndTheButtonTakesTheArrow)
{
    move({300, 200});
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(view->pbtCut, &enter);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    // An accepted key goes no further, so Return does not reach a parent dialog, where Qt would
    // press the default button.
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view, &ret);
    EXPECT_TRUE(ret.isAccepted());
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(view, &other);
    EXPECT_FALSE(other.isAccepted());
}

} // namespace
