// Crop and rotate, as a photographer does it: a 16:10 JPEG opened, cut to 3:2
// in the crop dialog, turned a quarter to the right and saved as a JPEG. The
// saved picture is the cut turned the right way, upright where the original
// lay on its side, at the original's resolution.
#include "AcceptanceFixture.h"
#include "CropDialogDriver.h"
#include "PictureDifference.h"

#include <QAction>
#include <QButtonGroup>
#include <QPushButton>
#include <QRectF>
#include <QTransform>

#include <cmath>

namespace {

const QString kLeaf = QStringLiteral("kde_FallenLeaf_2560x1600.jpg");

// What the crop dialog showed and cut, read off the dialog while it ran.
struct Cut {
    QSize picture;   // the picture the dialog cut (the working picture)
    QRectF box;      // the cut, in that picture's pixels
    bool ran = false;
};

class CropRotateJourney : public AcceptanceTest
{
protected:
    // The photographer's cut: the 3:2 button, Cut, Confirm.
    Cut cropToThreeByTwo()
    {
        Cut cut;
        CropDialogDriver driver([&](CCutDlg& dlg) {
            cut.picture = dlg.cutView()->currentImage().size();
            QAbstractButton* threeByTwo = dlg.findChild<QAbstractButton*>(QStringLiteral("constrainBtn2"));
            EXPECT_TRUE(click(threeByTwo));
            EXPECT_EQ(dlg.currentConstraint(), 2);
            dlg.cutView()->repaint();
            shot(QStringLiteral("2-crop-dialog-3x2"));
            EXPECT_TRUE(click(dlg.cutView()->pbtCut));
            const CropState state = dlg.cutView()->currentCropState();
            const QImage piece = dlg.cutView()->currentImage();
            cut.box = QRectF(state.offset, QSizeF(piece.size()));
            dlg.cutView()->repaint();
            shot(QStringLiteral("3-crop-dialog-cut"));
            EXPECT_TRUE(click(dlg.pbtConfirm));
        });
        EXPECT_TRUE(trigger("actCrop"));
        EXPECT_TRUE(waitUntil([&] { return driver.ran(); }));
        EXPECT_FALSE(driver.leftOpen());
        cut.ran = driver.ran();
        return cut;
    }
};

TEST_F(CropRotateJourney, CutToThreeByTwoTurnedRightAndSavedUpright)
{
    ASSERT_TRUE(startProgram());
    const QString source = copyTestData(kLeaf);
    dialogs.files << source;
    ASSERT_TRUE(trigger("actOpenFile"));
    ASSERT_TRUE(waitForPicture());
    shot(QStringLiteral("1-opened"));

    // 1. The cut: 3:2 of the 16:10 picture, as wide as the picture is high
    //    allows.
    const Cut cut = cropToThreeByTwo();
    ASSERT_TRUE(cut.ran);
    ASSERT_FALSE(cut.box.isEmpty());
    EXPECT_NEAR(cut.box.width() / cut.box.height(), 1.5, 1.0 / cut.box.height());
    EXPECT_NEAR(cut.box.height(), cut.picture.height(), 1.0);
    ASSERT_TRUE(waitForPicture());
    EXPECT_TRUE(view()->isCropApplied());
    EXPECT_TRUE(window().isModifiedFlag());
    shot(QStringLiteral("4-cropped"));

    // 2. A quarter turn to the right: the picture stands upright, the window
    //    holds an unsaved change.
    const QSize flat = view()->image().size();
    ASSERT_TRUE(trigger("actRotateRight"));
    // The view asks for the picture again at the turned picture's fit.
    ASSERT_TRUE(waitUntil([&] { return view()->image().size() != flat; }));
    ASSERT_TRUE(waitForPicture());
    EXPECT_EQ(window().rotation(), 270);
    EXPECT_EQ(view()->rotation(), 270);
    EXPECT_TRUE(window().isModifiedFlag());
    EXPECT_TRUE(window().findChild<QAction*>(QStringLiteral("actUndo"))->isEnabled());
    const QImage turnedPreview = view()->rotatedPreview();
    ASSERT_FALSE(turnedPreview.isNull());
    EXPECT_LT(turnedPreview.width(), turnedPreview.height());
    shot(QStringLiteral("5-turned"));

    // 3. Save As, a JPEG; the finished save is told in a message box.
    const QString saved = path(QStringLiteral("leaf_3x2_turned.jpg"));
    dialogs.saves << saved;
    dialogs.saveFilters << QStringLiteral("JPEG File (*.jpg)");
    script.answer({QStringLiteral("ok_btn")});
    ASSERT_TRUE(trigger("actSaveAs"));
    ASSERT_TRUE(waitUntil([&] { return script.seen().size() == 1 && !window().isBusy(); }));
    EXPECT_EQ(script.messageIds(), QVector<int>{1});
    EXPECT_TRUE(script.seen().first().buttonFound);
    EXPECT_FALSE(window().isModifiedFlag());
    shot(QStringLiteral("6-saved"));

    // 4. The file: the cut at the original's resolution, turned upright.
    const QImage written(saved);
    ASSERT_FALSE(written.isNull());
    const QImage original(source);
    ASSERT_EQ(original.size(), QSize(2560, 1600));
    const double up = double(original.width()) / cut.picture.width();
    const QRectF atFullSize(cut.box.x() * up, cut.box.y() * up, cut.box.width() * up, cut.box.height() * up);
    EXPECT_LT(written.width(), written.height());
    EXPECT_NEAR(written.width(), atFullSize.height(), 2.0);
    EXPECT_NEAR(written.height(), atFullSize.width(), 2.0);
    // 3:2 on its side, within a pixel.
    EXPECT_LE(std::abs(written.height() - written.width() * 1.5), 1.5)
        << written.width() << " x " << written.height();

    // Turned the right way: the photographer's own cut and turn of the
    // original matches, the turn the other way does not.
    const QImage piece = original.copy(atFullSize.toRect());
    const QImage right = piece.transformed(QTransform().rotate(90));
    const QImage left = piece.transformed(QTransform().rotate(-90));
    const QSize small(60, 90);
    const QImage writtenSmall = written.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double toRight =
        meanDifference(writtenSmall, right.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const double toLeft =
        meanDifference(writtenSmall, left.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    EXPECT_LT(toRight, 12.0);
    EXPECT_LT(toRight * 3, toLeft);

    // The picture on screen is turned the same way.
    const double screenToRight = meanDifference(
        turnedPreview.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        right.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    EXPECT_LT(screenToRight, 16.0);
}

} // namespace
