#pragma once

// The adjustment panel over the recording client and main window, shown on
// screen (sliders need a width for groove clicks, boxes a window for the
// focus), with the white-balance requests written out.
#include "AlgorithmPanelFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

class ValueBoxPanelTest : public AlgorithmPanelTest
{
protected:
    void SetUp() override
    {
        AlgorithmPanelTest::SetUp();
        panel->resize(300, 900);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        QApplication::setActiveWindow(panel.get());
    }

    // The user replaces the box's text by typing (without finishing).
    static void typeInto(QLineEdit* box, const QString& text)
    {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    // ... and presses Return.
    static void typeAndReturn(QLineEdit* box, const QString& text)
    {
        typeInto(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The box loses the keyboard focus.
    static void leave(QLineEdit* box)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(box, &out);
    }

    // The colour entries of the history, in order, as their five values.
    QVector<QVector<int>> colourEntries() const
    {
        QVector<QVector<int>> found;
        for (const auto& step : panel->historySteps())
            for (const AdjustmentHistoryEntry& e : step)
                if (e.entryType == 4)
                    found << e.snapshot.colorValues;
        return found;
    }
    // The slider entries (type 0) of the history as (sender, value).
    QVector<QPair<QObject*, int>> sliderEntries() const
    {
        QVector<QPair<QObject*, int>> found;
        for (const auto& step : panel->historySteps())
            for (const AdjustmentHistoryEntry& e : step)
                if (e.entryType == 0)
                    found << qMakePair(e.sender, e.snapshot.value);
        return found;
    }
};
