/*
 * Drives a curve widget with synthetic mouse events and compares the points and change notices
 * that result. A test calls start() to load the curve and begin recording, sends press(), move()
 * and release(), then reads w.points() and notices(). The notices accumulate from start() on, so
 * each later expectation repeats the earlier entries. A false entry comes from a press or a move,
 * a true one from the release that ends the gesture. Coordinates are widget pixels with y growing
 * downward, so {0, 200} is the bottom left corner.
 */
#include "CCurvePoints.h"
#include "CCurveWidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The call's parentheses keep the commas of a braced point list inside one macro argument, which
// braces alone would not do in EXPECT_EQ.
QPolygonF gesturePolygon(std::initializer_list<QPointF> pts)
{
    return QPolygonF(QVector<QPointF>(pts));
}

// A 200 by 200 curve widget with the given points (reference 200 by 200) and
// a spy on its change notices.
class CurveGesture : public ::testing::Test {
protected:
    void SetUp() override { w.resize(200, 200); }
    void start(std::initializer_list<QPointF> given)
    {
        const QPolygonF pts = gesturePolygon(given);
        QPolygonF list = pts;
        // The last entry of a list given to setPoints() is its reference size, not a point. At 200
        // by 200 it matches the widget, so the points come back unscaled.
        list.append(QPointF(200, 200));
        w.setPoints(list);
        ASSERT_EQ(w.points(), pts);
        // The spy is created after setPoints(), so notices() holds only what the gestures cause.
        spy = std::make_unique<QSignalSpy>(&w, &CCurveWidget::curveChanged);
    }
    QList<bool> notices() const
    {
        QList<bool> out;
        for (const QList<QVariant>& args : *spy)
            out.append(args.at(0).toBool());
        return out;
    }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(&w, b, Qt::NoModifier, p); }
    // QTest::mouseMove moves the cursor, which reaches no unshown widget on
    // the offscreen platform; the move is sent as the press and release are.
    void move(QPoint p)
    {
        // A move has no button of its own, hence NoButton, but the held left button must be in the
        // button state for it to count as a drag.
        QMouseEvent me(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &me);
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(&w, b, Qt::NoModifier, p); }

    CCurveWidget w;
    // Declared after w, so it is destroyed before the widget it watches.
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(CurveGesture, AClickInsertsAPoint)
{
    start({{0, 200}, {200, 0}});
    press({50, 120});
    EXPECT_EQ(notices(), QList<bool>({false}));
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {50, 120}, {200, 0}}));
    EXPECT_EQ(w.pointEditor()->pointLock(1), 0u);
    release({50, 120});
    EXPECT_EQ(notices(), QList<bool>({false, true}));
}

TEST_F(CurveGesture, APressOnAMarkerEmitsNothing)
{
    start({{0, 200}, {100, 100}, {200, 0}});
    press({101, 99});
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(w.points().size(), 3);
    // The point lands on the cursor itself: the one pixel offset of the press at {101, 99} is not
    // carried along.
    move({120, 80});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {120, 80}, {200, 0}}));
    EXPECT_EQ(notices(), QList<bool>({false}));
}

TEST_F(CurveGesture, RightClickRemovesFreePointsOnly)
{
    start({{0, 200}, {100, 100}, {200, 0}});
    // The end point is locked and stays, yet the press and release still give their two notices.
    press({1, 199}, Qt::RightButton);
    release({1, 199}, Qt::RightButton);
    EXPECT_EQ(w.points().size(), 3);
    EXPECT_EQ(notices(), QList<bool>({false, true}));

    press({100, 100}, Qt::RightButton);
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {200, 0}}));
    // With the middle point gone, the right end moves from index 2 to 1 and keeps its lock value
    // 2.
    EXPECT_EQ(w.pointEditor()->pointLock(1), 2u);

    // Away from any marker the right button is not the editor's.
    press({60, 60}, Qt::RightButton);
    EXPECT_EQ(notices(), QList<bool>({false, true, false}));
}

TEST_F(CurveGesture, DraggingTheFirstPointInwardAddsAPoint)
{
    start({{0, 200}, {200, 0}});
    press({1, 199});
    // Left of the widget there is no room for a new point, and the first point does not take the
    // new y either. The move still gives a notice.
    move({-20, 150});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {200, 0}}));
    move({40, 150});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {40, 150}, {200, 0}}));
    // The drag now holds the point added by the previous move, so this one shifts it and adds no
    // second point.
    move({60, 120});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {60, 120}, {200, 0}}));
    EXPECT_EQ(w.pointEditor()->pointLock(0), 9u);
    EXPECT_EQ(w.pointEditor()->pointLock(1), 0u);
    EXPECT_EQ(notices(), QList<bool>({false, false, false}));
}

TEST_F(CurveGesture, TheLastPointDraggedRightKeepsItsEdge)
{
    start({{0, 200}, {100, 100}, {200, 0}});
    press({199, 1});
    // Only y follows the cursor, bounded to 0..200, while x stays at 200: a y of 260 becomes 200
    // and -40 becomes 0.
    move({260, 50});
    EXPECT_EQ(w.points().last(), QPointF(200, 50));
    move({300, 260});
    EXPECT_EQ(w.points().last(), QPointF(200, 200));
    move({230, -40});
    EXPECT_EQ(w.points().last(), QPointF(200, 0));
    EXPECT_EQ(w.points().size(), 3);
}

TEST_F(CurveGesture, AnEqualXDragMergesAndGoesOnWithTheSurvivor)
{
    start({{0, 200}, {50, 150}, {100, 100}, {200, 0}});
    press({50, 150});
    // Reaching x = 100 removes the neighbour at {100, 100}; the dragged point survives with its
    // own y of 60, and the next move must still find it.
    move({100, 60});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {100, 60}, {200, 0}}));
    move({120, 70});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {120, 70}, {200, 0}}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.pointEditor()->pointLock(i), i == 0 ? 9u : i == 2 ? 2u : 0u);
}

TEST_F(CurveGesture, MergingWithTheFirstPointKeepsIt)
{
    start({{0, 200}, {50, 150}, {200, 0}});
    press({50, 150});
    // The x of -10 is bounded to 0, the first point's column. Here the dragged point is the one
    // dropped, and {0, 200} keeps its y.
    move({-10, 100});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {200, 0}}));
}

TEST_F(CurveGesture, AClickInAMiddlePointsColumnMovesIt)
{
    start({{0, 200}, {100, 100}, {200, 0}});
    // 60 pixels below the marker but at the same x: inserting would give two points with equal x,
    // so the existing one takes the new y and the drag goes on with it.
    press({100, 160});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {100, 160}, {200, 0}}));
    EXPECT_EQ(notices(), QList<bool>({false}));
    move({110, 170});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {110, 170}, {200, 0}}));
}

TEST_F(CurveGesture, AClickAtXZeroKeepsTheFirstPoint)
{
    start({{0, 200}, {200, 0}});
    press({0, 100});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {200, 0}}));
    EXPECT_EQ(notices(), QList<bool>({false}));
    // The first point is selected: pulling it inward adds a point.
    move({50, 120});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {50, 120}, {200, 0}}));
}

TEST_F(CurveGesture, AResizeRescalesWithoutNotice)
{
    start({{0, 200}, {100, 50}, {200, 0}});
    // Each axis scales on its own: {100, 50} becomes 100 * 100 / 200 = 50 and 50 * 150 / 200 =
    // 37.5.
    w.resize(100, 150);
    // No press came before this move, so it drags nothing.
    move({10, 10});
    EXPECT_EQ(w.points(), gesturePolygon({{0, 150}, {50, 37.5}, {100, 0}}));
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(CurveGesture, WithEditingOffNothingChanges)
{
    start({{0, 200}, {100, 100}, {200, 0}});
    w.setEditingEnabled(false);
    press({50, 120});
    move({60, 130});
    release({60, 130});
    press({100, 100}, Qt::RightButton);
    EXPECT_EQ(w.points(), gesturePolygon({{0, 200}, {100, 100}, {200, 0}}));
    EXPECT_TRUE(notices().isEmpty());
    w.setEditingEnabled(true);
    press({50, 120});
    EXPECT_EQ(w.points().size(), 4);
}

} // namespace
