// The crop navigator: where the thumbnail and the frame sit, what it paints,
// and what presses, drags and the wheel send to the crop view.

#include "CCutMinview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Each test has a shown navigator of its own, with no crop view behind it. The tests play the crop
// view's part: they hand in a thumbnail and a visible part, send mouse and wheel events, and read
// what comes out as signals. Nothing answers those signals, so the frame stays where a test put
// it.
class CutMinviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nav.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    }
    // A thumbnail of one colour, 139 x 96 as a 1078 x 740 picture gives.
    void giveThumbnail(QSize size = QSize(139, 96), QColor colour = QColor(200, 120, 40))
    {
        QImage img(size, QImage::Format_RGB32);
        // One flat colour makes the painted result predictable at any point of the thumbnail.
        img.fill(colour);
        nav.initCutMinView(img, 0);
    }
    // The caller gives the held buttons, because they are what sets a dragging move apart from a
    // plain one.
    void mouse(QEvent::Type type, QPointF p, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, p, nav.mapToGlobal(p.toPoint()), b, buttons, Qt::NoModifier);
        QApplication::sendEvent(&nav, &e);
    }
    void wheel(QPointF p, int delta)
    {
        // Just the vertical angle delta is set; the pixel delta stays null, as with an ordinary
        // mouse wheel.
        QWheelEvent e(p, nav.mapToGlobal(p.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&nav, &e);
    }

    CCutMinview nav;
};

TEST_F(CutMinviewTest, FormIsAFixedTransparentWidget)
{
    EXPECT_EQ(nav.objectName(), QStringLiteral("cutMinview"));
    EXPECT_EQ(nav.size(), QSize(174, 106));
    EXPECT_EQ(nav.minimumSize(), QSize(174, 106));
    EXPECT_EQ(nav.maximumSize(), QSize(174, 106));
    // With tracking on, moves arrive without a pressed button too, so the widget itself has to
    // tell a drag from a passing pointer.
    EXPECT_TRUE(nav.hasMouseTracking());
    EXPECT_EQ(nav.focusPolicy(), Qt::WheelFocus);
    EXPECT_TRUE(nav.thumbnail().isNull());
}

TEST_F(CutMinviewTest, ThumbnailIsCentredWithTruncatingHalves)
{
    // Half of the space left in 174 x 106, cut to whole pixels: (174 - 139) / 2 = 17.5 gives 17,
    // and (106 - 95) / 2 = 5.5 gives 5.
    const struct { QSize size; QPoint origin; } cases[] = {
        {{139, 96}, {17, 5}},
        {{140, 95}, {17, 5}},
        {{174, 106}, {0, 0}},
        {{1, 1}, {86, 52}},
    };
    for (const auto& c : cases) {
        giveThumbnail(c.size);
        EXPECT_EQ(nav.thumbnailOrigin(), c.origin) << c.size.width() << "x" << c.size.height();
    }
}

TEST_F(CutMinviewTest, VisiblePartRoundsTheCornerAndKeepsTheCentreExact)
{
    giveThumbnail();
    nav.onUpdateMinView(QRectF(10.5, 20.4, 50.9, 30.2));
    // The corner is rounded and then moved by the thumbnail's origin (17, 5): 10.5 gives 11 + 17 =
    // 28, and 20.4 gives 20 + 5 = 25. The size is truncated, 50.9 to 50 and 30.2 to 30.
    EXPECT_EQ(nav.frame(), QRectF(28, 25, 50, 30));
    // Taken from the unrounded part, 17 + 10.5 + 50.9 / 2 = 52.95. The drawn frame's own centre
    // would be 53 and would shift each vector sent.
    EXPECT_NEAR(nav.frameCentre().x(), 52.95, 1e-12);
    EXPECT_NEAR(nav.frameCentre().y(), 40.5, 1e-12);
}

TEST_F(CutMinviewTest, PaintsTheThumbnailFramedAndDarkensTheRest)
{
    const QColor colour(200, 120, 40);
    giveThumbnail(QSize(139, 96), colour);
    nav.onUpdateMinView(QRectF(40, 30, 60, 40)); // frame (57, 35, 60, 40)
    const QImage shot = nav.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The middle of the frame, 57 + 30 and 35 + 20, where the thumbnail's colour has to come
    // through unchanged.
    const QColor inside = shot.pixelColor(87, 55);
    EXPECT_EQ(inside, colour);
    // Black at alpha 160 over the thumbnail outside the frame.
    const QColor dark = shot.pixelColor(30, 80);
    // Black at alpha 160 leaves 95 / 255 of the colour: red 200 becomes about 74 and green 120
    // about 44. The margin of 2 allows for rounding in the blend.
    EXPECT_NEAR(dark.red(), colour.red() * 95 / 255, 2);
    EXPECT_NEAR(dark.green(), colour.green() * 95 / 255, 2);
    // The frame's light outline (antialiased across the pixel it crosses),
    // far from the thumbnail's blue of 40.
    const QColor edge = shot.pixelColor(57, 55);
    EXPECT_GT(edge.red(), 220);
    EXPECT_GT(edge.blue(), 150);
}

TEST_F(CutMinviewTest, PressInsideSendsTheWayToTheFrameCentreAndTheDragGoesOnOutside)
{
    giveThumbnail();
    nav.onUpdateMinView(QRectF(10.5, 20.4, 50.9, 30.2)); // centre (52.95, 40.5)
    QSignalSpy moved(&nav, &CCutMinview::sigPositonChanged);

    // The transparent margin around the thumbnail: nothing.
    mouse(QEvent::MouseButtonPress, QPointF(8, 50), Qt::LeftButton);
    // The pointer is over the thumbnail by now with the button held, but a drag begins with a
    // press there, so this move sends nothing.
    mouse(QEvent::MouseMove, QPointF(30, 50), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(30, 50), Qt::NoButton);
    EXPECT_EQ(moved.size(), 0);
    EXPECT_FALSE(nav.isDragging());

    mouse(QEvent::MouseButtonPress, QPointF(60.5, 50), Qt::LeftButton);
    ASSERT_EQ(moved.size(), 1);
    QPointF v = moved.at(0).at(0).toPointF();
    // The vector points from the pointer to the frame's centre: 52.95 - 60.5 = -7.55 across and
    // 40.5 - 50 = -9.5 down.
    EXPECT_NEAR(v.x(), 52.95 - 60.5, 1e-12);
    EXPECT_NEAR(v.y(), 40.5 - 50, 1e-12);
    EXPECT_EQ(nav.moveVector(), v);

    // Out of the thumbnail (it ends at x = 156) the drag still sends.
    mouse(QEvent::MouseMove, QPointF(170, 100), Qt::LeftButton);
    ASSERT_EQ(moved.size(), 2);
    v = moved.at(1).at(0).toPointF();
    // Still measured from the same centre, since no crop view has moved the frame in answer to the
    // press.
    EXPECT_NEAR(v.x(), 52.95 - 170, 1e-12);
    EXPECT_NEAR(v.y(), 40.5 - 100, 1e-12);

    mouse(QEvent::MouseButtonRelease, QPointF(170, 100), Qt::NoButton);
    EXPECT_FALSE(nav.isDragging());
    mouse(QEvent::MouseMove, QPointF(60, 60), Qt::NoButton);
    EXPECT_EQ(moved.size(), 2);
}

TEST_F(CutMinviewTest, MovesWithoutAPressSendNothing)
{
    giveThumbnail();
    QSignalSpy moved(&nav, &CCutMinview::sigPositonChanged);
    // All three points lie on the thumbnail, so the missing press is the one reason for silence.
    for (const QPointF p : {QPointF(20, 20), QPointF(80, 50), QPointF(150, 90)})
        mouse(QEvent::MouseMove, p, Qt::NoButton);
    EXPECT_EQ(moved.size(), 0);
}

TEST_F(CutMinviewTest, WheelSendsWholeNotchesWithThePosition)
{
    giveThumbnail();
    // A notch is 120, and the division truncates towards zero: 60 gives 0, and -239 gives -1 where
    // rounding down would give -2.
    const struct { int delta; int steps; } cases[] = {{120, 1}, {-120, -1}, {60, 0}, {240, 2}, {-239, -1}};
    for (const auto& c : cases) {
        QSignalSpy wheeled(&nav, &CCutMinview::sigWheelEvt);
        wheel(QPointF(40, 30), c.delta);
        // A turn of less than a notch is still sent, with 0 steps.
        ASSERT_EQ(wheeled.size(), 1) << c.delta;
        EXPECT_EQ(wheeled.at(0).at(0).toInt(), c.steps) << c.delta;
        // The position is in the widget's coordinates, without the thumbnail's origin taken off.
        EXPECT_EQ(wheeled.at(0).at(1).toPointF(), QPointF(40, 30)) << c.delta;
    }
}

TEST_F(CutMinviewTest, WithoutAThumbnailPressesSendNothing)
{
    QSignalSpy moved(&nav, &CCutMinview::sigPositonChanged);
    // The middle of the widget, which a centred thumbnail would cover.
    mouse(QEvent::MouseButtonPress, QPointF(87, 53), Qt::LeftButton);
    EXPECT_EQ(moved.size(), 0);
    // Makes the widget paint itself with no thumbnail to draw.
    const QImage shot = nav.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

} // namespace
