// A crop from the main window's crop action to the saved file, over a real
// engine client: the dialog cuts the full-size picture, the view applies the
// record, the engine answers with the cropped picture, and a save writes a
// file of the crop's size.
#include "BrivaneResources.h"
#include "CAlgorithmWidget.h"
#include "CMainWindow.h"
#include "CRenderViewWidget.h"
#include "ClientFixture.h"
#include "CropDialogDriver.h"
#include "UserSettings.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

const QString kLeaf = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kde_FallenLeaf_2560x1600.jpg");

// Mean absolute difference per channel of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 3);
}

class CropEndToEnd : public ClientFixture
{
protected:
    static void SetUpTestSuite()
    {
        initBrivaneResources();
        static QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        UserSettings::open()->clear();
    }
};

// What one crop through the window's action leaves: the dialog's picture,
// the cut and the crop state the view should then report.
struct CropRun {
    QImage fullPicture;
    QImage piece;
    QVector<double> expectedState;
};

// Loads the leaf, runs the crop action, cuts 1280 x 800 in the dialog (the
// rectangle keeps its top-left corner at the picture's, over the red leaf),
// confirms, and waits for the engine's answers to end the busy state.
void cropThroughTheAction(CMainWindow& window, Vesk::CVxClient& client, ClientAnswers& answers, CropRun& run)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CRenderViewWidget* view = window.renderView();
    client.loadImages(kLeaf, false, false, 2, 0, 0, view->width(), view->height());
    client.firstToneMapPending = true;
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->sourceWidth() > 0 && !view->image().isNull(); }));
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return !window.isBusy(); }));
    window.unlockControls();
    // The working picture the crop action hands to the dialog (the engine
    // works on the picture shrunk to 1800 pixels).
    const QSize working(view->sourceWidth(), view->sourceHeight());

    CropDialogDriver driver([&](CCutDlg& dlg) {
        run.fullPicture = dlg.cutView()->currentImage();
        CropDialogDriver::typeSize(dlg, 1280, 800);
        dlg.cutView()->pbtCut->click();
        run.piece = dlg.cutView()->currentImage();
        const CropState state = dlg.cutView()->currentCropState();
        run.expectedState = {state.offset.x(), state.offset.y(), double(run.piece.width()),
                             double(run.piece.height()), 1};
        dlg.pbtConfirm->click();
    });
    answers.clear();
    window.onactCrop();
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return driver.ran(); }));
    EXPECT_FALSE(driver.leftOpen());
    ASSERT_EQ(run.fullPicture.size(), working);
    ASSERT_FALSE(run.piece.isNull());
    EXPECT_NEAR(run.piece.width(), 1280, 3);
    EXPECT_NEAR(run.piece.height(), 800, 3);
    EXPECT_TRUE(view->isCropApplied());
    EXPECT_TRUE(window.isModifiedFlag());

    // The engine's answers: command 10 refits, the region after it ends the
    // busy state.
    ASSERT_TRUE(answers.waitFor(QStringLiteral("updatePreview"), 10));
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return !window.isBusy(); }));
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return !view->image().isNull(); }));
}

TEST_F(CropEndToEnd, CropActionCutsAppliesRendersAndSaves)
{
    CMainWindow window(client().getBase());
    CropRun run;
    cropThroughTheAction(window, client(), answers(), run);
    if (HasFatalFailure())
        return;
    CRenderViewWidget* view = window.renderView();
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

    // A save as the main window makes it: the panel's values and the view's
    // crop state.
    CAlgorithmWidget::ParameterValues values{};
    QVector<QPoint> curve;
    window.algorithmWidget()->currentParameterValues(values, curve);
    QVector<double> crop;
    view->appendCropState(crop);
    const QString out = path(QStringLiteral("cropped.png"));
    client().saveImage(out, values.data(), crop, 0, 2, false, 9);
    ASSERT_TRUE(waitFor(QStringLiteral("saveOK"), 9));
    EXPECT_TRUE(answers().of(QStringLiteral("saveOK"), 9).first().args.at(1).toBool());
    // The save works on the file at full size (2560 x 1600), the crop
    // scaled up from the working picture with it.
    const QSize saved = QImage(out).size();
    const double up = 2560.0 / run.fullPicture.width();
    EXPECT_NEAR(saved.width(), run.piece.width() * up, 2);
    EXPECT_NEAR(saved.height(), run.piece.height() * up, 2);
}

} // namespace
