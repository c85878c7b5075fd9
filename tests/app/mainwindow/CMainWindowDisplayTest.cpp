// What the window does with the client's pictures and its viewing commands:
// fitting a new working picture, the zoom buttons' limits, quarter turns
// with undo and redo through the panel, the crop dialog's two endings, and
// closing (busy, unsaved changes).
#include "MainWindowFixture.h"

#include "CAlgorithmWidget.h"
#include "CCutDlg.h"
#include "CRenderViewWidget.h"
#include "ModalDialogAnswerer.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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

TEST_F(DisplayTest, CropConfirmedAppliesTheWholePicture)
{
    loadPicture();
    window->onactCrop();
    EXPECT_TRUE(window->isBusy());
    ASSERT_EQ(client.count(QStringLiteral("setAlgorithmValue")), 1);
    EXPECT_EQ(client.last(QStringLiteral("setAlgorithmValue")).args,
              (QVariantList{34, 0, 15, false, false}));

    QImage full(400, 300, QImage::Format_RGB888);
    full.fill(Qt::darkCyan);
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("pushButton_Confirm"));
    client.emitFullImage(15, full);
    EXPECT_TRUE(answerer.buttonFound());
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CCutDlg"));
    // The view sends the crop region (command 10) and keeps the window busy
    // until the engine has applied it and the refit's answer (command 0) has
    // come.
    EXPECT_TRUE(window->isBusy());
    client.emitPreview(10, full);
    client.emitPreview(0, full);
    EXPECT_FALSE(window->isBusy());
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_TRUE(window->renderView()->isCropApplied());
    QVector<double> state;
    window->renderView()->appendCropState(state);
    EXPECT_EQ(state, (QVector<double>{0, 0, 400, 300, 1}));
    EXPECT_TRUE(window->actSave->isEnabled());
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
    for (const char* button : {"pushButton_Confirm", "pushButton_Cancel", ""}) {
        auto* dlg = new CCutDlg(window.get());
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(Qt::gray);
        dlg->initImage(picture, 0, 0);
        ModalDialogAnswerer answerer;
        if (*button)
            answerer.clickButton(QLatin1String(button));
        else
            answerer.pressEscape();
        EXPECT_EQ(dlg->exec(), QLatin1String(button) == QLatin1String("pushButton_Confirm") ? 1 : 0) << button;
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

} // namespace
