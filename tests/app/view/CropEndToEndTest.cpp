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

TEST_F(CropEndToEnd, CropActionCutsAppliesRendersAndSaves)
{
    CMainWindow window(client().getBase());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CRenderViewWidget* view = window.renderView();
    client().loadImages(kLeaf, false, false, 2, 0, 0, view->width(), view->height());
    client().firstToneMapPending = true;
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->sourceWidth() > 0 && !view->image().isNull(); }));
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return !window.isBusy(); }));
    window.unlockControls();

    // The user types 1280 x 800 into the fields (the rectangle keeps its
    // top-left corner at the picture's, over the red leaf), cuts once and
    // confirms.
    QImage fullPicture, piece;
    QVector<double> expectedState;
    CropDialogDriver driver([&](CCutDlg& dlg) {
        fullPicture = dlg.cutView()->currentImage();
        CropDialogDriver::typeSize(dlg, 1280, 800);
        dlg.cutView()->pbtCut->click();
        piece = dlg.cutView()->currentImage();
        const CropState state = dlg.cutView()->currentCropState();
        expectedState = {state.offset.x(), state.offset.y(), double(piece.width()), double(piece.height()), 1};
        dlg.pbtConfirm->click();
    });
    window.onactCrop();
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return driver.ran(); }));
    EXPECT_FALSE(driver.leftOpen());
    ASSERT_EQ(fullPicture.size(), QSize(2560, 1600));
    ASSERT_FALSE(piece.isNull());
    EXPECT_NEAR(piece.width(), 1280, 3);
    EXPECT_NEAR(piece.height(), 800, 3);
    EXPECT_TRUE(view->isCropApplied());
    EXPECT_TRUE(window.isModifiedFlag());

    // The engine's answers: command 10 refits, the region after it ends the
    // busy state with the cropped picture on screen.
    answers().clear();
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 10));
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return !window.isBusy(); }));
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return !view->image().isNull(); }));
    EXPECT_EQ(view->sourceWidth(), piece.width());
    EXPECT_EQ(view->sourceHeight(), piece.height());
    QVector<double> state;
    view->appendCropState(state);
    EXPECT_EQ(state, expectedState);

    const QImage shown = view->image();
    const QImage cropped = piece.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage whole = fullPicture.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
    EXPECT_EQ(QImage(out).size(), piece.size());
}

} // namespace
