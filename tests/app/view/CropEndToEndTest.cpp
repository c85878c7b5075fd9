// A crop from the main window's crop action to the saved file, over a real
// engine client: the dialog cuts the full-size picture, the view applies the
// record, the engine answers with the cropped picture, and a save writes a
// file of the crop's size.
#include "CAlgorithmWidget.h"
#include "CropDialogDriver.h"
#include "ModalDialogAnswerer.h"
#include "PictureDifference.h"
#include "RealClientWindow.h"

#include <QAction>

namespace {

const QString kLeaf = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kde_FallenLeaf_2560x1600.jpg");

// What one crop through the window's action leaves: the dialog's picture,
// the cut and the crop state the view should then report.
struct CropRun {
    QImage fullPicture;
    QImage piece;
    QVector<double> expectedState;
};

class CropEndToEnd : public RealClientWindowTest
{
protected:
    // A width or height of 0 cuts the working picture's whole side.
    void cropThroughTheAction(CropRun& run, int width = 1280, int height = 800);
    // Saves as the main window makes it (the panel's values and the view's
    // crop state) to `name` in the test's folder; the saved picture's size.
    QSize saveAsTheWindowDoes(const QString& name);
};

// Loads the leaf, runs the crop action, cuts width x height (1280 x 800 by
// default) in the dialog (the rectangle keeps its top-left corner at the
// picture's, over the red leaf), confirms, and waits for the engine's
// answers to end the busy state.
void CropEndToEnd::cropThroughTheAction(CropRun& run, int width, int height)
{
    ASSERT_TRUE(showWindow());
    CMainWindow& window = this->window();
    CRenderViewWidget* view = this->view();
    loadIntoView(kLeaf);
    ASSERT_TRUE(waitUntil([&] { return view->sourceWidth() > 0 && !view->image().isNull(); }));
    ASSERT_TRUE(waitUntilIdle());
    window.unlockControls();
    // The working picture the crop action hands to the dialog (the engine
    // works on the picture shrunk to 1800 pixels).
    const QSize working(view->sourceWidth(), view->sourceHeight());

    const int cutWidth = width > 0 ? width : working.width();
    const int cutHeight = height > 0 ? height : working.height();
    CropDialogDriver driver([&](CCutDlg& dlg) {
        run.fullPicture = dlg.cutView()->currentImage();
        CropDialogDriver::typeSize(dlg, cutWidth, cutHeight);
        dlg.cutView()->pbtCut->click();
        run.piece = dlg.cutView()->currentImage();
        const CropState state = dlg.cutView()->currentCropState();
        run.expectedState = {state.offset.x(), state.offset.y(), double(run.piece.width()),
                             double(run.piece.height()), 1};
        dlg.pbtConfirm->click();
    });
    answers().clear();
    window.onactCrop();
    ASSERT_TRUE(waitUntil([&] { return driver.ran(); }));
    EXPECT_FALSE(driver.leftOpen());
    ASSERT_EQ(run.fullPicture.size(), working);
    ASSERT_FALSE(run.piece.isNull());
    EXPECT_NEAR(run.piece.width(), cutWidth, 3);
    EXPECT_NEAR(run.piece.height(), cutHeight, 3);
    EXPECT_TRUE(view->isCropApplied());
    EXPECT_TRUE(window.isModifiedFlag());

    // The engine's answers: command 10 refits, the region after it ends the
    // busy state.
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 10));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(waitUntil([&] { return !view->image().isNull(); }));
}

TEST_F(CropEndToEnd, CropActionCutsAppliesRendersAndSaves)
{
    CropRun run;
    cropThroughTheAction(run);
    if (HasFatalFailure())
        return;
    CMainWindow& window = this->window();
    CRenderViewWidget* view = this->view();
    EXPECT_EQ(view->sourceWidth(), run.piece.width());
    EXPECT_EQ(view->sourceHeight(), run.piece.height());
    QVector<double> state;
    view->appendCropState(state);
    EXPECT_EQ(state, run.expectedState);
    EXPECT_TRUE(window.actSave->isEnabled());

    // The next picture on screen is the cropped one.

    const QImage shown = view->image();
    const QImage cropped = run.piece.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage whole = run.fullPicture.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double toCrop = meanDifference(shown, cropped);
    EXPECT_LT(toCrop, 16.0);
    EXPECT_LT(toCrop * 2, meanDifference(shown, whole));

    // The save works on the file at full size (2560 x 1600), the crop
    // scaled up from the working picture with it.
    const QSize saved = saveAsTheWindowDoes(QStringLiteral("cropped.png"));
    const double up = 2560.0 / run.fullPicture.width();
    EXPECT_NEAR(saved.width(), run.piece.width() * up, 2);
    EXPECT_NEAR(saved.height(), run.piece.height() * up, 2);
}

QSize CropEndToEnd::saveAsTheWindowDoes(const QString& name)
{
    CAlgorithmWidget::ParameterValues values{};
    QVector<QPoint> curve;
    window().algorithmWidget()->currentParameterValues(values, curve);
    QVector<double> crop;
    view()->appendCropState(crop);
    const QString out = path(name);
    // The window tells of the finished save (message 1) in a modal box.
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    answers().clear();
    client().saveImage(out, values.data(), crop, 0, 2, false, Vesk::CommandId::Save);
    EXPECT_TRUE(waitFor(QStringLiteral("saveOK"), 9));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerer.answered(); }, 10000));
    EXPECT_EQ(answerer.messageId(), 1);
    const auto saveAnswers = answers().of(QStringLiteral("saveOK"), 9);
    EXPECT_TRUE(!saveAnswers.isEmpty() && saveAnswers.first().args.at(1).toBool());
    return QImage(out).size();
}

// A cut that reaches the working picture's edges reaches the full frame's:
// the whole width of the 2560-pixel file, not 2558 or 2559 of it.
TEST_F(CropEndToEnd, ACutToTheWorkingPicturesEdgesKeepsTheFullFramesEdges)
{
    CropRun run;
    cropThroughTheAction(run, 0, 800);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.piece.width(), run.fullPicture.width()) << "the cut spans the working picture";
    const QSize saved = saveAsTheWindowDoes(QStringLiteral("full_width.png"));
    EXPECT_EQ(saved.width(), 2560);
    EXPECT_NEAR(saved.height(), run.piece.height() * 2560.0 / run.fullPicture.width(), 1);
}

} // namespace
