// The save-changes question: what each way of closing it emits (leaving it
// without a button is Cancel), its form, and a drag that a button press ends.
#include "CIsSave.h"

#include "BrivaneResources.h"
#include "ModalDialogAnswerer.h"
#include "MouseEvents.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class SaveChangesTest : public ::testing::Test
{
protected:
    // googletest runs this once per suite, and LeavingTest inherits it, so a full run calls
    // initBrivaneResources() once for each of the two suites.
    static void SetUpTestSuite() { initBrivaneResources(); }
};

struct Spies
{
    // The spies attach to the dialog's own buttons, so build this after the dialog and before
    // exec(). Declared in that order, it is also destroyed first.
    explicit Spies(CIsSave& dlg)
        : yes(dlg.btn_Yes, &QPushButton::clicked), no(dlg.btn_No, &QPushButton::clicked),
          cancel(dlg.pushButton_3, &QPushButton::clicked)
    {
    }
    QSignalSpy yes;
    QSignalSpy no;
    QSignalSpy cancel;
};

// Leaving the question by any way but its buttons: Escape, or its own close
// (what the window's close button asks for). Each is Cancel: the Cancel
// button's click reaches the owner, once, and exec() says 0.
struct LeaveCase
{
    const char* name;
    void (*leave)(CIsSave&);
};

// googletest finds this overload by argument lookup and prints the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class LeavingTest : public SaveChangesTest, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(LeavingTest, AnyOtherWayOutIsCancel)
{
    CIsSave dlg;
    Spies spies(dlg);
    int ownerCancels = 0;
    // Checking visibility inside the slot catches the order of hiding and emitting, which the
    // counts read after exec() cannot tell.
    QObject::connect(dlg.pushButton_3, &QPushButton::clicked, &dlg, [&] {
        ++ownerCancels;
        EXPECT_FALSE(dlg.isVisible()) << "Cancel has closed the question before its owner hears it";
    });
    // exec() blocks, so the way out is queued first; the zero timer fires once the dialog's event
    // loop runs.
    QTimer::singleShot(0, &dlg, [&] { GetParam().leave(dlg); });
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(spies.cancel.count(), 1);
    EXPECT_EQ(ownerCancels, 1);
    EXPECT_EQ(spies.yes.count() + spies.no.count(), 0);

    // Asked again, the question is left the same way again: Cancel again.
    QTimer::singleShot(0, &dlg, [&] { GetParam().leave(dlg); });
    EXPECT_EQ(dlg.exec(), 0);
    // The spy was not cleared, so this is 1 from the first round plus 1 from the second.
    EXPECT_EQ(spies.cancel.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTest,
                         ::testing::Values(LeaveCase{"Escape",
                                                     [](CIsSave& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }},
                                           LeaveCase{"ItsCloseButton", [](CIsSave& dlg) { dlg.close(); }}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.name; });

TEST_F(SaveChangesTest, CancelRejectsAndReachesTheOwner)
{
    CIsSave dlg;
    Spies spies(dlg);
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("pushButton_3"));
    EXPECT_EQ(dlg.exec(), 0);
    // The other ways out also make exec() return 0, so the result alone would not show that the
    // button was found.
    EXPECT_TRUE(answerer.buttonFound());
    EXPECT_EQ(spies.cancel.count(), 1);
    EXPECT_EQ(spies.yes.count() + spies.no.count(), 0);
}

TEST_F(SaveChangesTest, YesAndNoCloseNothingThemselves)
{
    for (const char* name : {"btn_Yes", "btn_No"}) {
        CIsSave dlg;
        auto* button = dlg.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        // The owner's slot closes the dialog; exec() then says 0 as well.
        int ownerSlotRuns = 0;
        QObject::connect(button, &QPushButton::clicked, &dlg, [&] {
            ++ownerSlotRuns;
            EXPECT_TRUE(dlg.isVisible()) << name << ": the click alone does not close it";
            dlg.close();
        });
        // The owner's dlg.close() is the same call that counts as Cancel in LeavingTest; once Yes
        // or No has been clicked it must not emit Cancel's click.
        QSignalSpy cancel(dlg.pushButton_3, &QPushButton::clicked);
        ModalDialogAnswerer answerer;
        answerer.clickButton(QLatin1String(name));
        EXPECT_EQ(dlg.exec(), 0) << name;
        EXPECT_EQ(ownerSlotRuns, 1) << name;
        EXPECT_EQ(cancel.count(), 0) << name << ": closed by its owner after the answer, not left";
    }
}

TEST_F(SaveChangesTest, FormIsTheMessageBoxsFrameWithThreeCentredButtons)
{
    CIsSave dlg;
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg.size(), QSize(354, 147));
    EXPECT_TRUE(dlg.mask().isEmpty()) << "the background is opaque: no shape";
    EXPECT_EQ(dlg.label->geometry(), QRect(0, 0, 354, 114));
    EXPECT_TRUE(dlg.btn_Yes->isDefault());
    // The extremes start at the opposite edges, so the first button replaces both.
    int left = 354;
    int right = 0;
    int previousRight = -1;
    for (QPushButton* b : {dlg.btn_Yes, dlg.btn_No, dlg.pushButton_3}) {
        EXPECT_EQ(b->size(), QSize(67, 23));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(b->text().isEmpty()) << "the pictures carry the words";
        const QRect g(b->mapTo(&dlg, QPoint(0, 0)), b->size());
        EXPECT_EQ(g.top(), 114 + (33 - 23) / 2) << "centred in the 33 pixels below the message";
        // The -1 skips the first button. QRect::right() is left + width - 1, hence the extra 1: a
        // button ending at 133 and the next starting at 143 are 9 apart.
        if (previousRight >= 0) {
            EXPECT_EQ(g.left() - previousRight - 1, 9);
        }
        previousRight = g.right();
        left = qMin(left, g.left());
        right = qMax(right, g.right());
    }
    // Three buttons of 67 and two gaps of 9 take 219 of the 354 pixels and leave an odd 135, so
    // exact centring is impossible. From left 67 the right edge is 285, and (67 + 285) / 2 = 176
    // is one off 177.
    EXPECT_NEAR((left + right) / 2, 354 / 2, 1);
}

TEST_F(SaveChangesTest, ALeftDragMovesItUntilAButtonIsPressed)
{
    CIsSave dlg;
    dlg.move(100, 100);
    dlg.show();
    QApplication::processEvents();
    // The position is read back because the platform may not place the window exactly at the point
    // asked for.
    const QPoint origin = dlg.pos();
    // The cursor ends at origin + (60, 50) while holding the point (20, 30) of the dialog, so its
    // corner must land at origin + (40, 20).
    leftPressAndMove(&dlg, {20, 30}, origin + QPoint(60, 50));
    const QPoint dragged = origin + QPoint(40, 20);
    EXPECT_EQ(dlg.pos(), dragged) << "the press point stays under the cursor";

    const QPoint onButton = dlg.btn_No->rect().center();
    sendMouse(dlg.btn_No, QEvent::MouseButtonPress, onButton, dlg.btn_No->mapToGlobal(onButton), Qt::LeftButton,
              Qt::LeftButton);
    // The left button still counts as held here. Were the drag still armed, the dialog would shift
    // by (150 - 20, 150 - 30) = (130, 120).
    sendMouse(&dlg, QEvent::MouseMove, {20, 30}, dragged + QPoint(150, 150), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), dragged);

    // A press with a modifier arms nothing either.
    sendMouse(&dlg, QEvent::MouseButtonPress, {20, 30}, dragged + QPoint(20, 30), Qt::LeftButton, Qt::LeftButton,
              Qt::ShiftModifier);
    sendMouse(&dlg, QEvent::MouseMove, {20, 30}, dragged + QPoint(90, 90), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), dragged);
}

} // namespace
