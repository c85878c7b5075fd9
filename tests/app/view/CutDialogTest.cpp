// The crop dialog over its real crop view and navigator: constraints and the
// lock, the size fields, the zoom slider, the buttons' states, keys, the
// window drag and what a confirm hands over.

#include "BrivaneResources.h"
#include "CCutDlg.h"
#include "CCutMinview.h"
#include "CCutView.h"
#include "ModalDialogAnswerer.h"
#include "RecordingMainWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Qt drops the filter by itself when the counter or the widget dies, so a counter local to a
    // test needs no removal.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    // The filter runs before the widget handles the event, so a paint is counted just before it is
    // drawn.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget. True would swallow the paint, and the view
        // under test would not draw.
        return false;
    }
};

// Red grows with x, green with y, and blue changes from one pixel to the next, so a piece copied
// from a place one pixel off compares unequal. In a 1000 x 800 picture the pixel (500, 400) gets
// red 127, green 127 and blue 900 & 255 = 132.
QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // Format_RGB32 keeps one 32-bit value per pixel, which is what makes the cast to QRgb
        // valid.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x * 255 / w, y * 255 / h, (x + y) & 255);
    }
    return img;
}

// Each test gets a fresh, exposed dialog whose parent window records the calls it receives. Most
// tests call load() first, act through the child widgets or the mouse helper, and then read back
// the crop view, the fields or the recorded calls. The helpers repaint the view synchronously,
// because the tests read its state without returning to the event loop.
class CutDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initBrivaneResources(); }
    void SetUp() override
    {
        // The dialog lives on the heap because it carries WA_DeleteOnClose and may delete itself.
        // The QPointer turns null when that happens.
        dlg = new CCutDlg(nullptr, &mainWindow);
        dlg->show();
        // A fatal failure in SetUp skips the test body, so no test runs on a dialog that was not
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.data()));
    }
    void TearDown() override
    {
        // After an exec() the dialog is already gone and data() is null, which delete accepts. The
        // main window is a fixture member and so outlives the dialog.
        delete dlg.data();
        // Runs what is still queued before the next test builds its own dialog.
        QApplication::processEvents();
    }
    // 1000 x 800: width over height 1.25, unlike every ratio button.
    void load(const QImage& img = gradient(1000, 800))
    {
        // Loading again starts over on the same dialog. The table-driven tests rely on this to
        // begin each case with full-size fields and no ratio or lock left from the case before.
        dlg->initImage(img, 0, 0);
        dlg->cutView()->repaint();
    }
    QLineEdit* field(bool width) const { return width ? dlg->widthEdit() : dlg->heightEdit(); }
    // The width or height field holds the keyboard focus while the ratio
    // button `button` is clicked; the field, or null when it took no focus.
    QLineEdit* ratioWithFieldFocused(bool widthField, int button)
    {
        // A widget gets the keyboard focus only inside the active window, so the dialog is
        // activated before setFocus().
        QApplication::setActiveWindow(dlg.data());
        QLineEdit* edit = field(widthField);
        edit->setFocus();
        // An ASSERT cannot be used in a function that returns a value, so the failure goes back as
        // null and the caller asserts on it.
        if (!edit->hasFocus())
            return nullptr;
        // click() called from code does not move the focus, so the field keeps it and a later
        // Return finishes that same field.
        dlg->constraintGroup()->button(button)->click();
        dlg->cutView()->repaint();
        return edit;
    }
    // A cut of the rectangle typed into the fields.
    void cut(const char* width, const char* height)
    {
        // Typed keys go in beside the existing text, so each field is emptied first. Otherwise
        // "500" would be added to the "1000" that a load leaves there.
        dlg->widthEdit()->clear();
        QTest::keyClicks(dlg->widthEdit(), width);
        dlg->heightEdit()->clear();
        QTest::keyClicks(dlg->heightEdit(), height);
        dlg->cutView()->repaint();
        // The slot is called directly, after the repaint, so the cut works on the rectangle of
        // both typed sizes.
        dlg->cutView()->onCut();
    }
    // Confirm and Reset share one expectation because they change together in every state checked
    // here. The last four controls are expected to stay enabled whatever the history holds.
    void expectStates(bool confirm, bool undo, bool redo, const char* when)
    {
        // The checks below are shared by all callers, so the trace is what tells which step
        // failed.
        SCOPED_TRACE(when);
        EXPECT_EQ(dlg->pbtConfirm->isEnabled(), confirm);
        EXPECT_EQ(dlg->pbtReset->isEnabled(), confirm);
        EXPECT_EQ(dlg->pbtUndo->isEnabled(), undo);
        EXPECT_EQ(dlg->pbtRedo->isEnabled(), redo);
        EXPECT_TRUE(dlg->pbtAdjust->isEnabled());
        EXPECT_TRUE(dlg->pbtZoomIn->isEnabled());
        EXPECT_TRUE(dlg->pbtZoomOut->isEnabled());
        EXPECT_TRUE(dlg->zoomSlider->isEnabled());
    }
    void mouse(QEvent::Type type, QPoint local, QPoint global)
    {
        // Follows Qt's convention: the button is the one that caused the event, none for a move,
        // while the button set is the state after the event, so a release already reports none.
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons bs = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, global, b, bs, Qt::NoModifier);
        // The event goes straight to the dialog and is handled before the call returns. Local and
        // global positions are passed on as given and need not agree, which the window drag test
        // uses.
        QApplication::sendEvent(dlg.data(), &e);
    }

    RecordingMainWindow mainWindow;
    QPointer<CCutDlg> dlg;
};

TEST_F(CutDialogTest, FormAndWindow)
{
    EXPECT_EQ(dlg->objectName(), QStringLiteral("CutDialog"));
    EXPECT_EQ(dlg->size(), QSize(800, 507));
    EXPECT_EQ(dlg->maximumSize(), QSize(804, 507));
    // The mask compares just these bits, so other window flags may be set without failing the
    // test.
    EXPECT_EQ(dlg->windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint), Qt::Dialog | Qt::FramelessWindowHint);
    EXPECT_TRUE(dlg->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(dlg->viewBorder->geometry(), QRect(10, 39, 589, 421));
    EXPECT_EQ(dlg->minviewborder->geometry(), QRect(610, 270, 178, 110));
    EXPECT_EQ(dlg->widthEdit()->geometry(), QRect(631, 204, 51, 17));
    EXPECT_EQ(dlg->pbtConfirm->geometry(), QRect(622, 477, 67, 23));
    EXPECT_EQ(dlg->cutView()->parentWidget(), dlg->viewBorder);
    EXPECT_EQ(dlg->minView()->parentWidget(), dlg->minviewborder);
    // The border is 178 x 110, so the navigator is four pixels smaller each way. It is the same
    // 174 x 106 that the navigator's own form is fixed to.
    EXPECT_EQ(dlg->minViewSize(), QSize(174, 106));
    EXPECT_EQ(dlg->pbtUndo->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(dlg->pbtRedo->shortcut(), QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(dlg->widthEdit()->contextMenuPolicy(), Qt::NoContextMenu);
    // The ids run from 0 to 11 and fill the grid four to a row: id 7 belongs in row 7 / 4 = 1,
    // column 7 % 4 = 3. The one with id 0 starts out checked.
    for (int id = 0; id < 12; ++id) {
        QAbstractButton* b = dlg->constraintGroup()->button(id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->objectName(), QStringLiteral("constrainBtn%1").arg(id));
        EXPECT_EQ(b->isChecked(), id == 0);
        // Minus one matches no expected row or column.
        int row = -1, column = -1, rs, cs;
        dlg->gridLayout_4->getItemPosition(dlg->gridLayout_4->indexOf(b), &row, &column, &rs, &cs);
        EXPECT_EQ(row, id / 4);
        EXPECT_EQ(column, id % 4);
    }
}

TEST_F(CutDialogTest, RatioTable)
{
    // The index is the button's id, and 0 at id 0 means no fixed ratio. The decimals carry enough
    // digits to be the same doubles as the fractions, 1.3333333333333333 being 4.0 / 3.0, so the
    // comparison can be exact.
    const double ratios[] = {0, 1.0, 1.5, 1.3333333333333333, 0.6666666666666666, 1.6666666666666667,
                             0.7142857142857143, 1.4, 0.8, 1.2, 1.7777777777777777, 1.6};
    for (int id = 0; id < 12; ++id)
        EXPECT_EQ(CCutDlg::constraintRatio(id), ratios[id]) << id;
    // Ids outside the table give the same 0 as the free button, including the -1 that QButtonGroup
    // uses for no button.
    for (int id : {-1, 12, 100})
        EXPECT_EQ(CCutDlg::constraintRatio(id), 0.0) << id;
}

TEST_F(CutDialogTest, ConstraintButtonsFitTheRatioAndOnlyRatiosRepaint)
{
    load();
    // The counter is installed after load(), so the paints of loading are not in the count.
    PaintCounter paints(dlg->cutView());
    dlg->constrainBtn3->click();
    EXPECT_EQ(dlg->currentConstraint(), 3);
    EXPECT_EQ(dlg->cutView()->cropRatio(), 4.0 / 3.0);
    // The view has to be painted by the time click() returns. The number of paints is left open,
    // so one or more will do.
    EXPECT_GE(paints.count, 1);
    const QRectF r = dlg->cutView()->cropRect();
    // Checks the rectangle itself and not just the stored ratio. Its sides are computed in
    // floating point, hence the tolerance.
    EXPECT_NEAR(r.width() / r.height(), 4.0 / 3.0, 1e-9);

    paints.count = 0;
    dlg->constrainBtn0->click();
    EXPECT_EQ(dlg->currentConstraint(), 0);
    EXPECT_EQ(dlg->cutView()->cropRatio(), 0.0);
    // Giving up the ratio leaves the rectangle as it is, so there is nothing new to draw.
    EXPECT_EQ(paints.count, 0);
    EXPECT_TRUE(dlg->constrainBtn0->isChecked());
    EXPECT_FALSE(dlg->constrainBtn3->isChecked());
}

TEST_F(CutDialogTest, LockHoldsThePicturesRatioAndARatioButtonUnlocks)
{
    load();
    dlg->constrainBtn5->click();
    dlg->cbLock->click();
    EXPECT_TRUE(dlg->isLocked());
    // An exclusive QButtonGroup does not let its checked button be unchecked, so a state with none
    // of the twelve checked needs the exclusivity lifted while the lock is on.
    for (int id = 0; id < 12; ++id)
        EXPECT_FALSE(dlg->constraintGroup()->button(id)->isChecked()) << id;
    // 1000 / 800, the picture's own ratio, replaces the 5:3 chosen just before.
    EXPECT_EQ(dlg->cutView()->cropRatio(), 1.25);

    // One click has to release the lock and apply the new ratio. Since unlocking brings back the
    // current constraint, that must already mean button 2 in the end, not the button 5 that was
    // current when the lock was set.
    dlg->constrainBtn2->click();
    EXPECT_FALSE(dlg->cbLock->isChecked());
    EXPECT_FALSE(dlg->isLocked());
    EXPECT_TRUE(dlg->constrainBtn2->isChecked());
    EXPECT_FALSE(dlg->constrainBtn5->isChecked());
    EXPECT_EQ(dlg->currentConstraint(), 2);
    EXPECT_EQ(dlg->cutView()->cropRatio(), 1.5);
}

TEST_F(CutDialogTest, UnlockingReappliesTheCurrentRatio)
{
    load();
    // The lock overrides the ratio of button 10 but does not forget it: 16:9 becomes 1.25 while
    // locked, and unlocking checks the button again and restores 16:9.
    dlg->constrainBtn10->click();
    dlg->cbLock->click();
    EXPECT_EQ(dlg->cutView()->cropRatio(), 1.25);
    dlg->cbLock->click();
    EXPECT_FALSE(dlg->isLocked());
    EXPECT_TRUE(dlg->constrainBtn10->isChecked());
    EXPECT_EQ(dlg->cutView()->cropRatio(), 16.0 / 9.0);
    // Exclusive again: another button takes the check.
    dlg->constrainBtn1->click();
    EXPECT_FALSE(dlg->constrainBtn10->isChecked());
}

// Typing into the fields: the text before, the keys, then what the field
// shows, where the cursor is and what was sent.
struct TypingCase {
    const char* name;
    bool width;
    // Whether the lock is clicked before typing, and also the value expected as the second
    // argument of every signal sent.
    bool lock;
    // Put in with setText(), not typed, so the stored size stays that of the loaded picture.
    const char* before;
    const char* keys; // "\b" a backspace, "\a" selects all
    const char* shown;
    // The values expected from the edited side's signal, in order, one entry per signal.
    QList<int> sent;
};

TEST_F(CutDialogTest, TypingIsCheckedAndSent)
{
    // The picture allows up to 1000 x 800. In the height case "80" and a 7 make 807, which is cut
    // to 800 and sent; the second 7 makes 8007, which is cut and sent again, hence two equal
    // values. Deleting "800" digit by digit sends 80 and 8, and the empty text that follows sends
    // nothing, since it is no number yet.
    const TypingCase cases[] = {
        {"leading zero refused", true, false, "", "0", "1000", {1000}},
        {"digit appended, with the lock", true, true, "12", "7", "127", {127}},
        {"letter restores the stored width", true, false, "12", "a", "1000", {1000}},
        {"above the maximum shows the maximum", true, false, "100", "5", "1000", {1000}},
        {"height above the maximum", false, false, "80", "77", "800", {800, 800}},
        {"deleting digit by digit, the empty field sends nothing", false, false, "800", "\b\b\b", "", {80, 8}},
        {"clearing sends nothing", false, false, "800", "\a\b", "", {}},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Besides restoring the sizes, the load has to drop the lock set by an earlier case, as
        // the later ones expect false with their signals.
        load();
        if (c.lock)
            dlg->cbLock->click();
        QLineEdit* edit = field(c.width);
        edit->setText(QString::fromLatin1(c.before));
        // With the cursor at the end and nothing selected, digits append and a backspace takes the
        // last digit.
        edit->end(false);
        // The spies start after the lock and the preset text, so they hold what the keys alone
        // caused. Both sides are watched because the other one has to stay silent.
        QSignalSpy sentW(dlg.data(), &CCutDlg::sigChangeWidth);
        QSignalSpy sentH(dlg.data(), &CCutDlg::sigChangeHeight);
        // The two escapes stand for actions on the field and are not sent as characters.
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '\b')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else if (*k == '\a')
                edit->selectAll();
            else
                QTest::keyClick(edit, *k);
        }
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
        // A text the dialog puts in place of the typed one must leave the cursor at the end as
        // well, or the next digit would land in the middle.
        EXPECT_EQ(edit->cursorPosition(), edit->text().size());
        QSignalSpy& sent = c.width ? sentW : sentH;
        // Holds with the lock on too: a side that follows by the ratio does not send a signal of
        // its own.
        EXPECT_EQ((c.width ? sentH : sentW).size(), 0);
        // Fatal on purpose, because the loop below indexes the expected list by the number of
        // signals.
        ASSERT_EQ(sent.size(), c.sent.size());
        for (int i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent.at(i).at(0).toInt(), c.sent.at(i)) << i;
            EXPECT_EQ(sent.at(i).at(1).toBool(), c.lock) << i;
        }
    }
}

TEST_F(CutDialogTest, FinishingAnEmptyOrSmallFieldSendsTheMinimum)
{
    load();
    int minW = 0, minH = 0;
    dlg->cutView()->minimumCropSize(minW, minH);
    // Makes sure that "1" really is below the minimum; otherwise the second text would test
    // nothing.
    ASSERT_GT(minH, 1);
    for (const char* text : {"", "1"}) {
        SCOPED_TRACE(text);
        // The spy already listens when setText() runs, so one signal in all also shows that
        // presetting the text sends nothing.
        QSignalSpy sent(dlg.data(), &CCutDlg::sigChangeHeight);
        QLineEdit* edit = dlg->heightEdit();
        edit->setText(QString::fromLatin1(text));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text(), QString::number(minH));
        EXPECT_EQ(dlg->currentHeight(), minH);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.at(0).at(0).toInt(), minH);
    }
    // Leaving the field by a press on the dialog's background finishes it too.
    QApplication::setActiveWindow(dlg.data());
    // The empty field is finished here by losing the focus, with no Return key involved. It has to
    // hold the focus first, or the press would have nothing to take away.
    QLineEdit* edit = dlg->widthEdit();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    edit->clear();
    QSignalSpy sent(dlg.data(), &CCutDlg::sigChangeWidth);
    mouse(QEvent::MouseButtonPress, QPoint(300, 480), dlg->mapToGlobal(QPoint(300, 480)));
    mouse(QEvent::MouseButtonRelease, QPoint(300, 480), dlg->mapToGlobal(QPoint(300, 480)));
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->text(), QString::number(minW));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).at(0).toInt(), minW);
}

TEST_F(CutDialogTest, SliderStepsZoomAndRepaintTheNavigator)
{
    load();
    // A slider clamps positions to its range, so the moves to 3 and 5 below need at least six zoom
    // levels.
    ASSERT_GE(dlg->zoomSlider->maximum(), 5);
    // One slider position per zoom level, with position 0 for the first level.
    EXPECT_EQ(dlg->zoomSlider->maximum(), dlg->cutView()->zoomLevelList().size() - 1);
    QSignalSpy in(dlg.data(), &CCutDlg::sigZoomIn);
    QSignalSpy out(dlg.data(), &CCutDlg::sigZoomOut);
    // The navigator paints after every step, before the next one is sent.
    PaintCounter navPaints(dlg->minView());
    QList<int> paintsAtStep;
    // Notes how many navigator paints had happened when each step was sent. The counts have to
    // rise from step to step and once more after the last one, which rules out three steps
    // followed by a single repaint.
    QObject::connect(dlg.data(), &CCutDlg::sigZoomIn, [&] { paintsAtStep << navPaints.count; });
    // A jump from 0 to 3 is sent as three single steps, so the view passes through each level
    // between.
    dlg->zoomSlider->setSliderPosition(3);
    EXPECT_EQ(in.size(), 3);
    ASSERT_EQ(paintsAtStep.size(), 3);
    EXPECT_LT(paintsAtStep[0], paintsAtStep[1]);
    EXPECT_LT(paintsAtStep[1], paintsAtStep[2]);
    EXPECT_LT(paintsAtStep[2], navPaints.count);
    EXPECT_EQ(dlg->cutView()->zoomLevelIndex(), 3);
    EXPECT_EQ(dlg->sliderMemory(), 3);
    EXPECT_EQ(dlg->zoomSlider->value(), 3);

    // Steps are counted from the position already reached: 5 - 3 = 2 more signals, 5 in all.
    dlg->zoomSlider->setSliderPosition(5);
    EXPECT_EQ(in.size(), 5);
    // Going back to the start is sent as steps too, one zoom-out for each of the five levels.
    dlg->pbtAdjust->click();
    EXPECT_EQ(out.size(), 5);
    EXPECT_EQ(dlg->zoomSlider->value(), 0);
    EXPECT_EQ(dlg->sliderMemory(), 0);
    EXPECT_EQ(dlg->cutView()->zoomLevelIndex(), 0);
}

TEST_F(CutDialogTest, SliderFollowsTheZoomButtons)
{
    load();
    QSignalSpy in(dlg.data(), &CCutDlg::sigZoomIn);
    dlg->pbtZoomIn->click();
    dlg->pbtZoomIn->click();
    EXPECT_EQ(dlg->zoomSlider->value(), 2);
    EXPECT_EQ(dlg->sliderMemory(), 2);
    dlg->pbtZoomOut->click();
    EXPECT_EQ(dlg->zoomSlider->value(), 1);
    EXPECT_EQ(dlg->cutView()->zoomLevelIndex(), 1);
    // The slider moves along without sending steps. If following the button sent sigZoomIn as
    // well, one click would zoom two levels.
    EXPECT_EQ(in.size(), 0); // the buttons call the crop view directly
}

TEST_F(CutDialogTest, ButtonStatesFollowTheHistory)
{
    // Undo and Redo are still enabled before a picture is given; loading one turns both off, as
    // the next check shows.
    expectStates(false, true, true, "after construction");
    load();
    expectStates(false, false, false, "after initImage");
    EXPECT_EQ(dlg->widthEdit()->text(), QStringLiteral("1000"));
    EXPECT_EQ(dlg->heightEdit()->text(), QStringLiteral("800"));
    cut("500", "400");
    ASSERT_TRUE(dlg->cutView()->hasUndo());
    expectStates(true, true, false, "after a cut");
    dlg->pbtUndo->click();
    // Confirm follows Undo from here on: with the only cut undone there is nothing left to hand
    // over, though Redo can bring it back.
    expectStates(false, false, true, "after undoing the only cut");
    dlg->pbtRedo->click();
    expectStates(true, true, false, "after redo");
    dlg->pbtReset->click();
    // Reset clears the redo side as well, so the removed cut cannot be brought back.
    expectStates(false, false, false, "after reset");
}

// A ratio button sizes the rectangle and the fields show it; leaving a field
// the user never typed in (the focus goes to Cut) keeps that size, and the
// cut stays inside the picture.
struct FinishAfterRatioCase {
    const char* name;
    // The id in the constraint group, which is also the index into the ratio table.
    int button;
    bool widthField;
    // The largest rectangle of the ratio in a 1000 x 800 picture, in whole pixels: 1000 / 1.5 =
    // 666.7 gives 667, and 800 * 2 / 3 = 533.3 gives 533.
    QSize piece;
};

TEST_F(CutDialogTest, FinishingAFieldAfterARatioButtonKeepsTheRatiosRectangle)
{
    const FinishAfterRatioCase cases[] = {
        {"3:2, height field", 2, false, QSize(1000, 667)},
        {"2:3, width field", 4, true, QSize(533, 800)},
    };
    for (const FinishAfterRatioCase& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        QLineEdit* edit = ratioWithFieldFocused(c.widthField, c.button);
        ASSERT_NE(edit, nullptr);
        // The field has to show the ratio's rounded size before Return is pressed; otherwise
        // finishing it would prove nothing about keeping that size.
        ASSERT_EQ(edit->text().toInt(), c.widthField ? c.piece.width() : c.piece.height());
        QTest::keyClick(edit, Qt::Key_Return);
        dlg->cutView()->repaint();
        // The other side follows by the ratio, rounded.
        EXPECT_NEAR(dlg->widthEdit()->text().toInt(), c.piece.width(), 1);
        EXPECT_NEAR(dlg->heightEdit()->text().toInt(), c.piece.height(), 1);
        dlg->cutView()->onCut();
        const QSize piece = dlg->cutView()->currentImage().size();
        EXPECT_NEAR(piece.width(), c.piece.width(), 1);
        EXPECT_NEAR(piece.height(), c.piece.height(), 1);
    }
}

// The side that follows a finished field by the ratio is a whole number of
// pixels inside the picture: 667 at 3:2 asks for 1000.5 pixels of a
// 1000-pixel picture, 533 at 2:3 for 799.5 of a 799-pixel one. The
// rectangle stays inside the picture, the fields and the cut show the
// same size, and the piece is the picture's own pixels at the record's
// place.
struct FollowingSideCase {
    const char* name;
    QSize picture;
    int button;
    bool widthField;
    // Exact here, unlike the one-pixel margin of the test above.
    QSize piece;
};

TEST_F(CutDialogTest, TheFollowingSideStaysInsideThePicture)
{
    // In the 16:9 case the height is 1000 / (16 / 9) = 562.5, shown as 563. Finishing that field
    // asks for 563 * 16 / 9 = 1000.9 pixels of width, so the width has to be held at 1000.
    const FollowingSideCase cases[] = {
        {"3:2, height field, 1000 wide", QSize(1000, 800), 2, false, QSize(1000, 667)},
        {"2:3, width field, 799 high", QSize(1000, 799), 4, true, QSize(533, 799)},
        {"16:9, height field, 1000 wide", QSize(1000, 800), 10, false, QSize(1000, 563)},
    };
    for (const FollowingSideCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = gradient(c.picture.width(), c.picture.height());
        load(picture);
        QLineEdit* edit = ratioWithFieldFocused(c.widthField, c.button);
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(edit, Qt::Key_Return);
        dlg->cutView()->repaint();

        const QRectF crop = dlg->cutView()->cropRect();
        const QRectF region = dlg->cutView()->allowedRegion();
        // Takes up floating-point noise and nothing more; an overhang of half a picture pixel is
        // far larger and fails.
        const double tolerance = 1e-6;
        EXPECT_GE(crop.left(), region.left() - tolerance);
        EXPECT_GE(crop.top(), region.top() - tolerance);
        EXPECT_LE(crop.right(), region.right() + tolerance);
        EXPECT_LE(crop.bottom(), region.bottom() + tolerance);
        EXPECT_EQ(dlg->widthEdit()->text(), QString::number(c.piece.width()));
        EXPECT_EQ(dlg->heightEdit()->text(), QString::number(c.piece.height()));

        dlg->cutView()->onCut();
        // Makes sure that a cut took place before its result is read.
        ASSERT_TRUE(dlg->cutView()->hasUndo());
        const QImage piece = dlg->cutView()->currentImage();
        EXPECT_EQ(piece.size(), c.piece);
        const CropState state = dlg->cutView()->currentCropState();
        // The cut takes whole pixels nearest the rectangle's corner.
        const QPoint corner(int(std::floor(state.offset.x() + 0.5)), int(std::floor(state.offset.y() + 0.5)));
        // The corner is rounded to the nearest pixel, halves upwards, so an offset of 66.5 would
        // give 67. QImage compares size, format and pixels, and the gradient makes a neighbouring
        // place differ, so equality means that the piece was neither shifted nor scaled.
        EXPECT_EQ(picture.copy(QRect(corner, piece.size())), piece);
    }
}

TEST_F(CutDialogTest, ACutResetsTheConstraintAndTheLock)
{
    load();
    dlg->constrainBtn7->click();
    dlg->cbLock->click();
    // 500 x 400 has the locked ratio of 1.25, so the height that follows the width and the height
    // typed afterwards agree.
    cut("500", "400");
    EXPECT_TRUE(dlg->constrainBtn0->isChecked());
    EXPECT_FALSE(dlg->cbLock->isChecked());
    EXPECT_FALSE(dlg->isLocked());
    EXPECT_EQ(dlg->currentConstraint(), 0);
    EXPECT_EQ(dlg->cutView()->cropRatio(), 0.0);
}

TEST_F(CutDialogTest, ReturnKeepsTheDialogOpenAndEscapeRejects)
{
    load();
    // QDialog answers Return by pressing its default button, which must not close this dialog.
    // Enter, the keypad's key, is tried from inside a field.
    QTest::keyClick(dlg.data(), Qt::Key_Return);
    QTest::keyClick(dlg->widthEdit(), Qt::Key_Enter);
    EXPECT_TRUE(dlg->isVisible());
    QTest::keyClick(dlg.data(), Qt::Key_Escape);
    // Deletion on close waits for the event loop, so right after Escape the object still exists
    // and can be asked for its result.
    ASSERT_FALSE(dlg.isNull());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(CutDialogTest, WindowMovesOnlyByItsTopStripAndStaysOnTheScreen)
{
    const QRect area = dlg->screen()->availableGeometry();
    dlg->move(area.topLeft());
    const QPoint at = dlg->pos();
    // At y = 40 the press is below the strip that moves the window, so no drag starts and the move
    // that follows changes nothing. The press at y = 10 further down is inside the strip.
    mouse(QEvent::MouseButtonPress, QPoint(300, 40), at + QPoint(300, 40));
    EXPECT_FALSE(dlg->isDragging());
    mouse(QEvent::MouseMove, QPoint(300, 80), at + QPoint(300, 80));
    EXPECT_EQ(dlg->pos(), at);
    mouse(QEvent::MouseButtonRelease, QPoint(300, 80), at + QPoint(300, 80));

    mouse(QEvent::MouseButtonPress, QPoint(300, 10), at + QPoint(300, 10));
    EXPECT_TRUE(dlg->isDragging());
    // Far past the right and bottom edges, then far past the left and top.
    mouse(QEvent::MouseMove, QPoint(0, 0), at + QPoint(5300, 5010));
    // QRect::right() is the last column inside, so the + 1 puts the window flush with the edge: an
    // area of 1920 columns from 0 has right() 1919 and gives 1920 - 800 = 1120. The pointer went
    // 5300 - 300 = 5000 pixels from the press, more than the room there is.
    EXPECT_EQ(dlg->pos(), QPoint(area.right() + 1 - dlg->width(), area.bottom() + 1 - dlg->height()));
    // The same drag goes on, now 5000 pixels up and left of the press, and stops at the area's
    // corner.
    mouse(QEvent::MouseMove, QPoint(0, 0), at + QPoint(-4700, -4990));
    EXPECT_EQ(dlg->pos(), area.topLeft());
    mouse(QEvent::MouseButtonRelease, QPoint(0, 0), at);
    EXPECT_FALSE(dlg->isDragging());
}

TEST_F(CutDialogTest, ConfirmWithoutACutHandsNothingOverAndReturnsZero)
{
    load();
    // Modality takes effect when a window is shown, so the visible dialog is hidden before exec()
    // shows it again.
    dlg->hide();
    // The button is disabled; the slot itself, called directly, rejects.
    QTimer::singleShot(0, dlg.data(), [this] { dlg->onConfirm(); });
    // exec() blocks in its own event loop, where the timer queued above fires and ends it.
    EXPECT_EQ(dlg->exec(), 0);
    EXPECT_EQ(mainWindow.count(QStringLiteral("onCropConfirmed")), 0);
}

TEST_F(CutDialogTest, ConfirmHandsTheCutAndItsRecordOverBeforeExecReturnsOne)
{
    // Far larger than the view, so the picture is shown scaled down and sizes pass through the
    // view's scale on their way to pixels.
    const QImage picture = gradient(4000, 3000);
    load(picture);
    dlg->widthEdit()->clear();
    QTest::keyClicks(dlg->widthEdit(), "1200");
    dlg->heightEdit()->clear();
    QTest::keyClicks(dlg->heightEdit(), "900");
    dlg->cutView()->repaint();
    dlg->cutView()->onCut();
    ASSERT_TRUE(dlg->cutView()->hasUndo());
    // The piece and its state are copied out now, because a dialog with WA_DeleteOnClose is
    // deleted by the time exec() returns.
    const QImage piece = dlg->cutView()->currentImage();
    const CropState state = dlg->cutView()->currentCropState();

    dlg->hide();
    ModalDialogAnswerer answerer;
    // Set up before exec(), which does not return until the dialog has been answered.
    answerer.clickButton(QStringLiteral("pbtConfirm"));
    EXPECT_EQ(dlg->exec(), 1);
    EXPECT_TRUE(answerer.buttonFound());
    ASSERT_EQ(mainWindow.count(QStringLiteral("onCropConfirmed")), 1);
    const RecordedCall call = mainWindow.last(QStringLiteral("onCropConfirmed"));
    const QImage handed = call.args.at(0).value<QImage>();
    const auto record = call.args.at(1).value<QVector<double>>();
    EXPECT_EQ(handed, piece);
    // The record holds the piece's offset in the picture, its width and height, a value that is
    // zero here, and the width and height of the whole picture. The size is asserted before the
    // entries are indexed.
    ASSERT_EQ(record.size(), 7);
    EXPECT_EQ(record[0], state.offset.x());
    EXPECT_EQ(record[1], state.offset.y());
    EXPECT_EQ(record[2], piece.width());
    EXPECT_EQ(record[3], piece.height());
    EXPECT_EQ(record[4], 0.0);
    EXPECT_EQ(record[5], 4000.0);
    EXPECT_EQ(record[6], 3000.0);
    // The piece is the typed size (within the rounding of the view's
    // scale), and it is where the record says in the picture.
    EXPECT_NEAR(piece.width(), 1200, 3);
    EXPECT_NEAR(piece.height(), 900, 3);
    EXPECT_EQ(picture.copy(int(record[0]), int(record[1]), piece.width(), piece.height()), piece);
}

TEST_F(CutDialogTest, NullPictureLeavesNothingToCut)
{
    // A null QImage has no size and no pixels, so each control below works with nothing behind it.
    // The checks at the end show that none of them made a history entry or enabled Confirm.
    dlg->initImage(QImage(), 0, 0);
    EXPECT_FALSE(dlg->pbtConfirm->isEnabled());
    // Every control may be used without effect.
    dlg->pbtZoomIn->click();
    dlg->pbtZoomOut->click();
    dlg->pbtAdjust->click();
    dlg->zoomSlider->setSliderPosition(2);
    dlg->constrainBtn3->click();
    dlg->cbLock->click();
    dlg->pbtUndo->click();
    dlg->pbtRedo->click();
    dlg->pbtReset->click();
    QTest::keyClicks(dlg->widthEdit(), "12");
    QTest::keyClick(dlg->widthEdit(), Qt::Key_Return);
    dlg->cutView()->onCut();
    dlg->repaint();
    EXPECT_FALSE(dlg->cutView()->hasUndo());
    EXPECT_FALSE(dlg->pbtConfirm->isEnabled());
    dlg->hide();
    // As with an uncut picture, the slot called directly has to reject.
    QTimer::singleShot(0, dlg.data(), [this] { dlg->onConfirm(); });
    EXPECT_EQ(dlg->exec(), 0);
}

TEST_F(CutDialogTest, StraighteningPathSendsTheBoundedValueAndTheRecordCarriesZero)
{
    load();
    QSignalSpy rotate(dlg.data(), &CCutDlg::sigRotate);
    // The slot is invoked by name, and the call returns false if no slot matches. In the same
    // thread it runs directly, so the signal is already recorded on the next line.
    ASSERT_TRUE(QMetaObject::invokeMethod(dlg.data(), "onRotateSliderChanged", Q_ARG(int, 7)));
    ASSERT_EQ(rotate.size(), 1);
    // The 7 is bounded to 0, yet the signal is still sent, once, with the bounded value.
    EXPECT_EQ(rotate.at(0).at(0).toInt(), 0);
    EXPECT_EQ(dlg->straighteningValue(), 0);
    cut("500", "400");
    EXPECT_EQ(dlg->cutView()->currentCropState().angle, 0.0);
}

} // namespace
