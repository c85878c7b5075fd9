#pragma once

// A crop view inside a small stand-in for the crop dialog (navigator size
// 174 x 106 and the two size fields), shown on the offscreen platform so
// that repaint() paints at once.

#include "CCutView.h"
#include "CutViewHost.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

class TestCropHost : public QWidget, public CutViewHost {
public:
    TestCropHost()
    {
        resize(600, 480);
        widthField = new QLineEdit(this);
        heightField = new QLineEdit(this);
        widthField->move(0, 440);
        heightField->move(200, 440);
    }
    QSize minViewSize() const override { return QSize(174, 106); }
    QLineEdit* widthEdit() const override { return widthField; }
    QLineEdit* heightEdit() const override { return heightField; }

    QLineEdit* widthField;
    QLineEdit* heightField;
};

// A picture whose every pixel differs from its neighbours, so that a copy
// from the wrong place never matches.
inline QImage patterned(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x & 255, y & 255, ((x >> 8) * 37 + (y >> 8) * 91 + x * 3 + y * 5) & 255);
    }
    return img;
}

class CutViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = new CCutView(&host);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void load(const QImage& img)
    {
        view->setImage(img, 0, 0);
        view->clearHistory();
        view->repaint();
    }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, p, view->mapToGlobal(p.toPoint()), b, b, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    void move(QPointF p)
    {
        QMouseEvent e(QEvent::MouseMove, p, view->mapToGlobal(p.toPoint()), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, p, view->mapToGlobal(p.toPoint()), b, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    // A whole gesture, painted as the user would see it.
    void drag(QPointF from, QPointF to)
    {
        press(from);
        move(to);
        view->repaint();
        release(to);
        view->repaint();
    }
    void wheel(QPointF p, int delta)
    {
        QWheelEvent e(p, view->mapToGlobal(p.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
    }

    TestCropHost host;
    CCutView* view = nullptr;
};

inline void expectRect(const QRectF& actual, const QRectF& expected, double tol = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tol);
    EXPECT_NEAR(actual.y(), expected.y(), tol);
    EXPECT_NEAR(actual.width(), expected.width(), tol);
    EXPECT_NEAR(actual.height(), expected.height(), tol);
}
