// What the window does with the client's pictures and its viewing commands:
// fitting a new working picture, the zoom buttons' limits, quarter turns
// with undo and redo through the panel, the crop dialog's two endings, and
// closing (busy, unsaved changes).
#include "MainWindowFixture.h"

#include "CAlgorithmWidget.h"
#include "CCutDlg.h"
#include "CRenderViewWidget.h"
#include "CropDialogDriver.h"
#include "ModalDialogAnswerer.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

class DisplayTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        CMainWindow& w = makeWindow();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.unlockControls();
    }

    // A 4000 x 3000 picture arrives (as after a load), the view fits it.
    void loadPicture()
    {
        client.emitLoaded(2, 4000, 3000, 4000, 3000);
        client.clearCalls();
    }

    QSlider* slider() const { return window->horizontalSlider_statusbar; }
};

TEST_F(DisplayTest, NewWorkingPictureIsFitted)
{
    window->onRotateClockwise();
    client.clearCalls();
    client.emitLoaded(2, 4000, 3000, 4000, 3000);
    EXPECT_EQ(window->rotation(), 0);
    const double fit = window->renderView()->fitFactor();
    ASSERT_GT(fit, 0.0);
    ASSERT_LT(fit, 1.0);
    EXPECT_EQ(slider()->value(), int(fit * 100));
    // One region request, with the load's command id: the slider moved
    // without a zoom of its own.
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 1);
    EXPECT_EQ(client.last(QStringLiteral("getPreview")).arg(7).toInt(), 2);
}

TEST_F(DisplayTest, CommandThreeOnlyRefreshes)
{
    loadPicture();
    const int zoom = slider()->value();
    client.emitLoaded(3, 4000, 3000, 4000, 3000);
    EXPECT_EQ(slider()->value(), zoom);
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 1);
    EXPECT_EQ(client.last(QStringLiteral("getPreview")).arg(7).toInt(), 3);
    EXPECT_FALSE(client.last(QStringLiteral("getPreview")).arg(8).toBool());
}

TEST_F(DisplayTest, ZoomButtonsStayWithinTheRange)
{
    loadPicture();
    window->setZoomSliderValue(2.0);
    window->onZoomUp();
    EXPECT_EQ(slider()->value(), 200);
    window->setZoomSliderValue(0.01);
    client.clearCalls();
    window->onZoomDown();
    EXPECT_EQ(slider()->value(), 1);
    EXPECT_EQ(client.count(QStringLiteral("getPreview")), 0);
    window->setZoomSliderValue(0.05);
    window->onZoomDown();
    EXPECT_EQ(slider()->value(), 1);
    // One request per step, at the new value.
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 1);
    EXPECT_DOUBLE_EQ(client.last(QStringLiteral("getPreview")).arg(9).toDouble(), 0.01);
}

TEST_F(DisplayTest, OneToOneAtOneHundredRequestsNothing)
{
    loadPicture();
    window->setZoomSliderValue(1.0);
    client.clearCalls();
    window->onZoomOriginal();
    EXPECT_EQ(client.count(QStringLiteral("getPreview")), 0);
    window->setZoomSliderValue(0.5);
    window->onZoomOriginal();
    EXPECT_EQ(slider()->value(), 100);
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 1);
    EXPECT_DOUBLE_EQ(client.last(QStringLiteral("getPreview")).arg(9).toDouble(), 1.0);
}

TEST_F(DisplayTest, QuarterTurnsWithUndoAndRedo)
{
    loadPicture();
    CAlgorithmWidget* panel = window->algorithmWidget();
    window->onRotateCounterClockwise();
    EXPECT_EQ(window->rotation(), 90);
    EXPECT_EQ(window->renderView()->rotation(), 90);
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_TRUE(window->actUndo->isEnabled());
    for (int i = 0; i < 4; ++i)
        window->onRotateClockwise();
    EXPECT_EQ(window->rotation(), 90); // 0, 270, 180, 90
    EXPECT_EQ(panel->historySize(), 5);

    window->onUndo();
    EXPECT_EQ(window->rotation(), 180);
    EXPECT_EQ(window->renderView()->rotation(), 180);
    EXPECT_TRUE(window->actRedo->isEnabled());
    EXPECT_TRUE(window->pButton_redo->isEnabled());
    for (int i = 0; i < 4; ++i)
        window->onUndo();
    // Everything undone: the first state, Undo off, no unsaved mark.
    EXPECT_EQ(window->rotation(), 0);
    EXPECT_EQ(window->renderView()->rotation(), 0);
    EXPECT_FALSE(window->actUndo->isEnabled());
    EXPECT_FALSE(window->pButton_undo->isEnabled());
    EXPECT_FALSE(window->isWindowModified());

    window->onRedo();
    EXPECT_EQ(window->rotation(), 90);
    EXPECT_TRUE(window->actUndo->isEnabled());
    for (int i = 0; i < 4; ++i)
        window->onRedo();
    EXPECT_EQ(window->rotation(), 90);
    EXPECT_FALSE(window->actRedo->isEnabled());

    // A new turn after an undo drops the redo tail.
    window->onUndo();
    window->onRotateCounterClockwise();
    EXPECT_EQ(panel->historySize(), 5);
    EXPECT_FALSE(window->actRedo->isEnabled());
}

TEST_F(DisplayTest, CropConfirmedAppliesTheCut)
{
    loadPicture();
    window->onactCrop();
    EXPECT_TRUE(window->isBusy());
    ASSERT_EQ(client.count(QStringLiteral("setAlgorithmValue")), 1);
    EXPECT_EQ(client.last(QStringLiteral("setAlgorithmValue")).args,
              (QVariantList{34, 0, 15, false, false}));

    QImage full(400, 300, QImage::Format_RGB888);
    full.fill(Qt::darkCyan);
    // The user cuts the top-left 200 x 150 and confirms.
    QPointF offset(-1, -1);
    CropDialogDriver driver([&](CCutDlg& dlg) {
        CropDialogDriver::typeSize(dlg, 200, 150);
        dlg.cutView()->pbtCut->click();
        offset = dlg.cutView()->currentCropState().offset;
        dlg.pbtConfirm->click();
    });
    client.emitFullImage(15, full);
    EXPECT_TRUE(driver.ran());
    EXPECT_FALSE(driver.leftOpen());
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_TRUE(window->renderView()->isCropApplied());
    QVector<double> state;
    window->renderView()->appendCropState(state);
    EXPECT_EQ(offset, QPointF(0, 0));
    EXPECT_EQ(state, (QVector<double>{0, 0, 200, 150, 1}));

    // The crop runs in the engine: the window stays busy and locked until
    // its answers, the refit (command 10) and the region after it (0).
    EXPECT_TRUE(window->isBusy());
    EXPECT_FALSE(window->actSave->isEnabled());
    EXPECT_FALSE(window->algorithmWidget()->panelEnabled());
    client.clearCalls();
    client.emitPreview(10, full);
    EXPECT_TRUE(window->isBusy());
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 1);
    EXPECT_EQ(client.last(QStringLiteral("getPreview")).arg(7).toInt(), 0);
    client.emitPreview(0, full);
    EXPECT_FALSE(window->isBusy());
    EXPECT_TRUE(window->actSave->isEnabled());
    EXPECT_TRUE(window->algorithmWidget()->panelEnabled());
}

TEST_F(DisplayTest, CropCancelledRefitsAndChangesNothing)
{
    loadPicture();
    window->onactCrop();
    QImage full(400, 300, QImage::Format_RGB888);
    full.fill(Qt::darkCyan);
    ModalDialogAnswerer answerer;
    answerer.pressEscape();
    client.clearCalls();
    client.emitFullImage(15, full);
    EXPECT_TRUE(answerer.answered());
    EXPECT_FALSE(window->isModifiedFlag());
    EXPECT_FALSE(window->renderView()->isCropApplied());
    EXPECT_EQ(client.count(QStringLiteral("getPreview")), 1); // the refit
    EXPECT_TRUE(window->algorithmWidget()->panelEnabled());
}

TEST_F(DisplayTest, CropDialogExecResults)
{
    // Confirm after a cut gives 1; Cancel and Escape give 0.
    for (const char* button : {"pbtConfirm", "pbtCancel", ""}) {
        auto* dlg = new CCutDlg(window.get());
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(Qt::gray);
        dlg->initImage(picture, 0, 0);
        const bool confirm = QLatin1String(button) == QLatin1String("pbtConfirm");
        ModalDialogAnswerer answerer;
        std::unique_ptr<CropDialogDriver> driver;
        if (confirm)
            driver = std::make_unique<CropDialogDriver>([](CCutDlg& d) { CropDialogDriver::cutAndConfirm(d, 32, 24); });
        else if (*button)
            answerer.clickButton(QLatin1String(button));
        else
            answerer.pressEscape();
        EXPECT_EQ(dlg->exec(), confirm ? 1 : 0) << button;
        QApplication::processEvents(); // WA_DeleteOnClose
    }
}

TEST_F(DisplayTest, ClosingWhileBusyShowsMessageThree)
{
    window->startProcessing();
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    EXPECT_FALSE(window->close());
    EXPECT_EQ(answerer.messageId(), 3);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(DisplayTest, ClosingWithChangesAsks)
{
    window->setModified(true);
    {
        ModalDialogAnswerer cancel;
        cancel.clickButton(QStringLiteral("pushButton_3"));
        EXPECT_FALSE(window->close());
        EXPECT_EQ(cancel.dialogClass(), QStringLiteral("CIsSave"));
        EXPECT_TRUE(window->isModifiedFlag());
        EXPECT_EQ(window->pendingAction(), 0);
    }
    {
        ModalDialogAnswerer no;
        no.clickButton(QStringLiteral("btn_No"));
        EXPECT_TRUE(window->close());
        EXPECT_TRUE(no.buttonFound());
        EXPECT_FALSE(window->isModifiedFlag());
    }
    EXPECT_TRUE(UserSettings::open()->contains(QStringLiteral("veverudarevaro/mainWindowGeometry")));
}

// Zoom in and out move the slider by ten whole percent from every
// position, and the next step starts where the last one ended (0.29 is
// 28.999... percent in binary: truncated, it lost a step).
TEST_F(DisplayTest, ZoomStepsLandTenPercentAwayFromEveryPosition)
{
    loadPicture();
    QStringList wrong;
    auto expectAt = [&](const char* what, int start, int expected) {
        if (slider()->value() != expected)
            wrong << QStringLiteral("%1 from %2: %3, not %4").arg(QLatin1String(what)).arg(start).arg(slider()->value()).arg(expected);
        const RecordedCall request = client.last(QStringLiteral("getPreview"));
        if (!qFuzzyCompare(request.arg(9).toDouble(), expected / 100.0))
            wrong << QStringLiteral("%1 from %2 asked for zoom %3").arg(QLatin1String(what)).arg(start).arg(request.arg(9).toDouble());
    };
    for (int start = 1; start <= 200; ++start) {
        window->setZoomSliderValue(start / 100.0);
        if (slider()->value() != start)
            wrong << QStringLiteral("factor %1 shows %2").arg(start / 100.0).arg(slider()->value());
        window->pButton_ZoomUP->click();
        expectAt("up", start, std::min(200, start + 10));
        if (start > 1) {
            window->setZoomSliderValue(start / 100.0);
            window->pButton_ZoomDown->click();
            expectAt("down", start, std::max(1, start - 10));
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();

    // Steps in a row: 19, 29, 39, 49, 59 and back.
    window->setZoomSliderValue(0.19);
    for (int expected : {29, 39, 49, 59}) {
        window->pButton_ZoomUP->click();
        EXPECT_EQ(slider()->value(), expected);
    }
    for (int expected : {49, 39, 29, 19, 9}) {
        window->pButton_ZoomDown->click();
        EXPECT_EQ(slider()->value(), expected);
    }
}

TEST_F(DisplayTest, FitPutsTheSliderAtTheTruncatedFit)
{
    loadPicture();
    window->setZoomSliderValue(1.5);
    window->onZoomFit();
    const double fit = window->renderView()->fitZoomFactor();
    EXPECT_EQ(slider()->value(), int(std::trunc(fit * 100)));
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 1);
    EXPECT_DOUBLE_EQ(client.last(QStringLiteral("getPreview")).arg(9).toDouble(), fit);

    // Already there: the view fits at once, one request again.
    client.clearCalls();
    window->onZoomFit();
    EXPECT_EQ(client.count(QStringLiteral("getPreview")), 1);
}

struct TurnCase
{
    const char* name;
    int clockwise;
    int counterClockwise;
    int angle;
};

class QuarterTurnTest : public DisplayTest, public ::testing::WithParamInterface<TurnCase>
{
};

TEST_P(QuarterTurnTest, AngleAndOneHistoryEntryEachTurn)
{
    loadPicture();
    const TurnCase& c = GetParam();
    const int before = window->algorithmWidget()->historySize();
    for (int i = 0; i < c.clockwise; ++i)
        window->onRotateClockwise();
    for (int i = 0; i < c.counterClockwise; ++i)
        window->onRotateCounterClockwise();
    EXPECT_EQ(window->rotation(), c.angle);
    EXPECT_EQ(window->renderView()->rotation(), c.angle);
    EXPECT_EQ(window->algorithmWidget()->historySize() - before, c.clockwise + c.counterClockwise);
    EXPECT_TRUE(window->isWindowModified());
}

INSTANTIATE_TEST_SUITE_P(Turns, QuarterTurnTest,
                         ::testing::Values(TurnCase{"ClockwiseFromZero", 1, 0, 270},
                                           TurnCase{"CounterClockwiseFromZero", 0, 1, 90},
                                           TurnCase{"FourClockwise", 4, 0, 0},
                                           TurnCase{"FourCounterClockwise", 0, 4, 0},
                                           TurnCase{"ThereAndBack", 1, 1, 0}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) { return info.param.name; });

TEST_F(DisplayTest, RefreshAndRescaleKeepZoomRotationAndPosition)
{
    loadPicture();
    window->onRotateCounterClockwise();
    window->setZoomSliderValue(0.5);
    window->renderView()->setPanOffset(12, 34);
    client.clearCalls();

    client.emitLoaded(3, 4000, 3000, 4000, 3000);
    EXPECT_EQ(window->rotation(), 90);
    EXPECT_EQ(slider()->value(), 50);
    EXPECT_EQ(window->renderView()->imagePosition(), QPoint(12, 34));

    client.emitLoaded(6, 4000, 3000, 4000, 3000);
    EXPECT_EQ(window->rotation(), 90);
    EXPECT_EQ(window->renderView()->rotation(), 90);
    EXPECT_EQ(slider()->value(), 50);
    EXPECT_EQ(window->renderView()->imagePosition(), QPoint(12, 34));
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 2);
    EXPECT_EQ(client.last(QStringLiteral("getPreview")).arg(7).toInt(), 6);
    // The slider was moved by nobody: its notifications are connected again.
    slider()->setValue(80);
    EXPECT_EQ(client.count(QStringLiteral("getPreview")), 3);
}

// A merged picture is in no file until it is saved: undoing its every change
// leaves the mark on, and only a saved state takes it off.
TEST_F(DisplayTest, AMergedPictureKeepsItsMarkUndoneToItsStart)
{
    loadPicture();
    CAlgorithmWidget* panel = window->algorithmWidget();
    panel->setupForMergedHdrImage(true);
    EXPECT_TRUE(window->isWindowModified());
    window->onRotateClockwise();
    window->onUndo();
    EXPECT_EQ(window->rotation(), 0);
    EXPECT_FALSE(window->actUndo->isEnabled());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->isModifiedFlag());

    // Saved at its start (as the save's answer does), then turned and undone.
    panel->setModified(false);
    window->onRedo();
    EXPECT_TRUE(window->isWindowModified());
    window->onUndo();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->isModifiedFlag());
}

struct NavigationCase
{
    const char* name;
    int state;
    bool previous;
    bool next;
};

class LoadFailureTest : public DisplayTest, public ::testing::WithParamInterface<NavigationCase>
{
};

TEST_P(LoadFailureTest, MessageFourNoPictureStateAndNavigation)
{
    loadPicture();
    const NavigationCase& c = GetParam();
    window->setNavigationState(c.state);
    window->setModified(true);
    window->startProcessing();
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    client.emitLoadFailed(2);
    EXPECT_TRUE(answerer.buttonFound());
    EXPECT_EQ(answerer.messageId(), 4);
    EXPECT_FALSE(window->isBusy());
    EXPECT_FALSE(window->isModifiedFlag());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->renderView()->isWaitAnimating());
    EXPECT_TRUE(window->imageName().isEmpty());
    // The no-picture state.
    EXPECT_FALSE(window->actSave->isEnabled());
    EXPECT_FALSE(window->actCrop->isEnabled());
    EXPECT_FALSE(slider()->isEnabled());
    EXPECT_TRUE(window->actOpenFile->isEnabled());
    EXPECT_EQ(window->actPrevious->isEnabled(), c.previous);
    EXPECT_EQ(window->actNext->isEnabled(), c.next);
    // The slider is connected again after the message.
    window->unlockControls();
    client.clearCalls();
    slider()->setValue(42);
    EXPECT_EQ(client.count(QStringLiteral("getPreview")), 1);
}

INSTANTIATE_TEST_SUITE_P(States, LoadFailureTest,
                         ::testing::Values(NavigationCase{"Both", 0, true, true},
                                           NavigationCase{"OnlyPrevious", 1, true, false},
                                           NavigationCase{"OnlyNext", 2, false, true},
                                           NavigationCase{"Neither", 3, false, false},
                                           NavigationCase{"Unknown", 7, true, true}),
                         [](const ::testing::TestParamInfo<NavigationCase>& info) { return info.param.name; });

// The view keeps its pictures in its own paint format: compare pixels.
bool samePicture(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

QImage filled(int w, int h, Qt::GlobalColor colour)
{
    QImage picture(w, h, QImage::Format_RGB888);
    picture.fill(colour);
    return picture;
}

TEST_F(DisplayTest, ComparisonHoldsTheSourceUntilSwitchedBack)
{
    loadPicture();
    window->onRotateCounterClockwise();
    const QImage result = filled(300, 200, Qt::red);
    client.emitPreview(1, result);
    ASSERT_TRUE(samePicture(window->renderView()->image(), result));
    client.sourceImage = filled(400, 300, Qt::blue);
    window->renderView()->setPanOffset(7, 9);
    client.clearCalls();

    window->onSwitch();
    EXPECT_FALSE(window->isShowingResult());
    EXPECT_EQ(client.count(QStringLiteral("getSourceImage")), 1);
    const QImage source = window->renderView()->image();
    ASSERT_FALSE(source.isNull());
    EXPECT_EQ(source.pixelColor(source.width() / 2, source.height() / 2), QColor(Qt::blue));
    // Scaled to the shown size, then turned back by the view's 90 degrees.
    const double zoom = window->renderView()->zoom();
    QSize expected = QSize(400, 300).scaled(int(window->renderView()->sourceWidth() * zoom),
                                            int(window->renderView()->sourceHeight() * zoom), Qt::KeepAspectRatio);
    EXPECT_EQ(source.size(), expected.transposed());
    EXPECT_FALSE(window->renderView()->isEnabled());
    EXPECT_FALSE(window->actSave->isEnabled());
    EXPECT_FALSE(slider()->isEnabled());
    EXPECT_TRUE(window->actCompare->isEnabled());
    EXPECT_TRUE(window->actSwitch->isEnabled());
    EXPECT_FALSE(window->algorithmWidget()->panelEnabled());

    // Renderings that come meanwhile do not reach the view.
    client.emitPreview(1, filled(300, 200, Qt::green));
    client.emitPreview(0, filled(300, 200, Qt::green));
    EXPECT_TRUE(samePicture(window->renderView()->image(), source));

    window->onSwitch();
    EXPECT_TRUE(window->isShowingResult());
    EXPECT_TRUE(samePicture(window->renderView()->image(), result));
    EXPECT_EQ(window->renderView()->imagePosition(), QPoint(7, 9));
    EXPECT_TRUE(window->renderView()->isEnabled());
    EXPECT_TRUE(window->actSave->isEnabled());
    EXPECT_TRUE(window->algorithmWidget()->panelEnabled());
    const QImage next = filled(300, 200, Qt::green);
    client.emitPreview(1, next);
    EXPECT_TRUE(samePicture(window->renderView()->image(), next));
    // A second comparison holds renderings off again.
    window->onSwitch();
    client.emitPreview(1, result);
    EXPECT_FALSE(samePicture(window->renderView()->image(), result));
    window->onSwitch();
}

// Compare stays off while a request runs: a comparison then would take the
// answer that ends the busy state, and the window would stay busy for good.
TEST_F(DisplayTest, CompareWaitsForTheRunningRequest)
{
    loadPicture();
    CAlgorithmWidget* panel = window->algorithmWidget();
    panel->setupForHdrImage(); // Balancer, whose strength is sent on release
    panel->setPanelEnabled(true);
    client.clearCalls();
    ASSERT_FALSE(window->actCompare->isEnabled());

    // The first adjustment: a typed strength goes at once and makes the
    // window busy; it is also the change that offers Compare.
    panel->lineEdit_1->setFocus();
    panel->lineEdit_1->selectAll();
    QTest::keyClicks(panel->lineEdit_1, QStringLiteral("70"));
    QTest::keyClick(panel->lineEdit_1, Qt::Key_Return);
    ASSERT_EQ(client.count(QStringLiteral("setAlgorithmValue")), 1);
    ASSERT_TRUE(window->isBusy());
    EXPECT_FALSE(window->actCompare->isEnabled());
    EXPECT_FALSE(window->actSwitch->isEnabled());

    // Reached all the same, the comparison is refused with message 3.
    {
        ModalDialogAnswerer answerer;
        answerer.clickButton(QStringLiteral("ok_btn"));
        window->onSwitch();
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(answerer.messageId(), 3);
    }
    EXPECT_TRUE(window->isShowingResult());

    // The request's answer reaches the window, ends the busy state and
    // brings Compare back.
    const QImage result = filled(300, 200, Qt::red);
    client.emitPreview(3, result);
    EXPECT_FALSE(window->isBusy());
    EXPECT_TRUE(samePicture(window->renderView()->image(), result));
    EXPECT_TRUE(window->actCompare->isEnabled());
    EXPECT_TRUE(window->actSave->isEnabled());

    // Every lock takes it away, every unlock gives it back.
    window->startProcessing();
    EXPECT_FALSE(window->actCompare->isEnabled());
    client.emitPreview(3, result);
    EXPECT_TRUE(window->actCompare->isEnabled());
}

// A file handed over by a second start during a comparison waits for its
// end: loaded at once, its answers would be held off with the renderings.
TEST_F(DisplayTest, AHandedOverFileWaitsForTheComparisonToEnd)
{
    loadPicture();
    // A live adjustment (brightness, typed) offers Compare at once.
    CAlgorithmWidget* panel = window->algorithmWidget();
    panel->setupForLdrImage();
    panel->setPanelEnabled(true);
    panel->lineEdit_8->setFocus();
    panel->lineEdit_8->selectAll();
    QTest::keyClicks(panel->lineEdit_8, QStringLiteral("20"));
    QTest::keyClick(panel->lineEdit_8, Qt::Key_Return);
    client.emitPreview(1, filled(300, 200, Qt::red));
    client.sourceImage = filled(400, 300, Qt::blue);
    ASSERT_FALSE(window->isBusy());
    ASSERT_TRUE(window->actCompare->isEnabled());
    window->actCompare->trigger();
    ASSERT_FALSE(window->isShowingResult());
    client.clearCalls();

    window->openExternalFile(QStringLiteral("/photos/next.jpg"));
    // The icon timer's ticks open a waiting file once the window is free.
    window->iconTimerLoop();
    window->iconTimerLoop();
    EXPECT_EQ(client.count(QStringLiteral("reset")), 0);
    EXPECT_EQ(window->waitingExternalFile(), QStringLiteral("/photos/next.jpg"));

    // Ending the comparison opens it (behind the unsaved-changes question:
    // the adjustment is unsaved).
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("btn_No"));
    window->actCompare->trigger();
    EXPECT_TRUE(window->isShowingResult());
    EXPECT_TRUE(answerer.buttonFound());
    EXPECT_EQ(client.count(QStringLiteral("reset")), 1);
    EXPECT_TRUE(window->waitingExternalFile().isEmpty());
}

TEST_F(DisplayTest, NullCropPictureChangesNothing)
{
    loadPicture();
    window->onCropConfirmed(QImage(), QVector<double>{0, 0, 10, 10, 0, 100, 100});
    EXPECT_FALSE(window->isModifiedFlag());
    EXPECT_FALSE(window->renderView()->isCropApplied());
    EXPECT_TRUE(client.calls.isEmpty());

    // Confirmed without a picture: handled like a cancel, not left busy.
    window->onactCrop();
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("pbtConfirm")); // disabled: Escape answers
    client.emitFullImage(15, QImage());
    EXPECT_TRUE(answerer.answered());
    EXPECT_FALSE(window->isBusy());
    EXPECT_FALSE(window->isModifiedFlag());
    EXPECT_TRUE(window->actSave->isEnabled());
    EXPECT_TRUE(window->algorithmWidget()->panelEnabled());
}

TEST_F(DisplayTest, TileAndToneMappingForwarders)
{
    QObject tile;
    const QImage picture = filled(60, 40, Qt::yellow);
    window->showTileImage(&tile, picture);
    EXPECT_TRUE(samePicture(window->renderView()->placeholderImage(), picture));

    for (int mode = 0; mode < 4; ++mode) {
        QList<int> fromWindow{-5};
        QList<int> fromPanel{-5};
        window->getToneMappingParams(mode, fromWindow);
        window->algorithmWidget()->toneMappingValues(mode, fromPanel);
        EXPECT_EQ(fromWindow, fromPanel) << mode;
    }
}

} // namespace
