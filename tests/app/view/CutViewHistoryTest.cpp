/*
 * Checks what cut, undo, redo and reset do to the view's picture and to the state it reports. A
 * cut turns the crop rectangle into a box in picture pixels and adds its corner to the offset from
 * the initial picture; undo and redo step through the stored states. Results are compared with
 * pieces copied straight from the initial picture, so an offset lost on the way shows as wrong
 * pixels. Both cut helpers end with a repaint, so that the next drag starts from the rectangle of
 * the new picture.
 */
#include "CutViewFixture.h"

namespace {

class CutViewHistory : public CutViewTest {
protected:
    void SetUp() override
    {
        CutViewTest::SetUp();
        initial = patterned(1078, 740);
        load(initial);
    }
    // Stored rectangle (125, 75, 200, 100) over region (25, 25): the box
    // (200, 100, 400, 200) in picture pixels.
    void firstCut()
    {
        drag({25, 25}, {125, 75});
        drag({564, 395}, {325, 175});
        expectRect(view->cropRect(), QRectF(125, 75, 200, 100));
        view->onCut();
        view->repaint();
    }
    // The 400 x 200 piece sits at fit 1 from (94, 110); the box (50, 20).
    void secondCut()
    {
        drag({94, 110}, {144, 130});
        view->onCut();
        view->repaint();
    }
    QImage initial;
};

TEST_F(CutViewHistory, CutsAddTheirOffsets)
{
    QSignalSpy undo(view, &CCutView::sigUpdateUndo);
    firstCut();
    CropState s = view->currentCropState();
    EXPECT_EQ(s.box, QVector<double>({200, 100, 400, 200}));
    EXPECT_EQ(s.offset, QPointF(200, 100));
    EXPECT_EQ(view->currentImage(), initial.copy(200, 100, 400, 200));
    ASSERT_EQ(undo.size(), 1);
    EXPECT_EQ(undo.at(0), QList<QVariant>({true, false}));

    secondCut();
    // The offset adds up over both cuts, 200 + 50 and 100 + 20, while the box describes the last
    // cut alone, measured in the 400 x 200 piece.
    s = view->currentCropState();
    EXPECT_EQ(s.offset, QPointF(250, 120));
    EXPECT_EQ(s.box, QVector<double>({50, 20, 350, 180}));
    EXPECT_EQ(view->currentImage(), initial.copy(250, 120, 350, 180));
    EXPECT_EQ(view->undoCount(), 2);
}

TEST_F(CutViewHistory, UndoAndRedoRebuildFromTheInitialPicture)
{
    firstCut();
    secondCut();
    view->onUndo();
    EXPECT_EQ(view->currentCropState().offset, QPointF(200, 100));
    EXPECT_EQ(view->currentImage(), initial.copy(200, 100, 400, 200));
    EXPECT_EQ(view->redoCount(), 1);
    view->onRedo();
    EXPECT_EQ(view->currentImage(), initial.copy(250, 120, 350, 180));
    view->onUndo();
    view->onUndo();
    EXPECT_EQ(view->currentImage(), initial);
    EXPECT_FALSE(view->hasUndo());
    view->onUndo(); // nothing left
    EXPECT_EQ(view->redoCount(), 2);
}

TEST_F(CutViewHistory, ACutAfterUndoEmptiesRedo)
{
    firstCut();
    view->onUndo();
    view->repaint();
    ASSERT_EQ(view->redoCount(), 1);
    QSignalSpy undo(view, &CCutView::sigUpdateUndo);
    // The new cut takes the place of the undone one: redo is emptied within the same single
    // signal, and the onRedo() below changes nothing.
    firstCut();
    EXPECT_EQ(view->redoCount(), 0);
    ASSERT_EQ(undo.size(), 1);
    EXPECT_EQ(undo.at(0), QList<QVariant>({true, false}));
    view->onRedo();
    EXPECT_EQ(view->currentImage(), initial.copy(200, 100, 400, 200));
}

TEST_F(CutViewHistory, ResetReturnsToTheInitialPicture)
{
    firstCut();
    secondCut();
    // One undo leaves an entry on either side, so the reset has both undo and redo to empty.
    view->onUndo();
    QSignalSpy undo(view, &CCutView::sigUpdateUndo);
    QSignalSpy reset(view, &CCutView::sigUpdateReset);
    QSignalSpy dlg(view, &CCutView::sigInitCutDlg);
    view->onReset();
    EXPECT_EQ(undo.size(), 1);
    EXPECT_EQ(undo.at(0), QList<QVariant>({false, false}));
    EXPECT_EQ(reset.at(0), QList<QVariant>({false}));
    EXPECT_EQ(dlg.size(), 1);
    EXPECT_EQ(view->currentImage(), initial);
    EXPECT_EQ(view->currentCropState().offset, QPointF());
    EXPECT_EQ(view->undoCount() + view->redoCount(), 0);
}

TEST_F(CutViewHistory, AFullSizeCutDoesNothing)
{
    QSignalSpy undo(view, &CCutView::sigUpdateUndo);
    view->onCut();
    EXPECT_TRUE(undo.isEmpty());
    EXPECT_FALSE(view->hasUndo());
    EXPECT_EQ(view->currentImage(), initial);
}

TEST_F(CutViewHistory, ABoxBelowOnePixelDoesNothing)
{
    // A typed width of 0 makes a box without a whole pixel, which the cut has to turn down instead
    // of storing an empty picture.
    view->onCutWidthChange(0, false);
    view->repaint();
    view->onCut();
    EXPECT_FALSE(view->hasUndo());
    EXPECT_EQ(view->currentImage(), initial);
}

TEST_F(CutViewHistory, AStraightenedCutAddsItsAngle)
{
    QSignalSpy rotated(view, &CCutView::sigInitRotateSlider);
    view->onRotate(5);
    const QRectF crop = view->cropRect();
    view->onCut();
    // The cut moves the angle into the state and the view starts again at 0. The count is still 1
    // at the end of the test, so undo, redo and the plain cut send no further signal.
    EXPECT_EQ(rotated.size(), 1);
    const CropState s = view->currentCropState();
    EXPECT_EQ(s.angle, 5.0);
    EXPECT_EQ(view->straighteningAngle(), 0);
    EXPECT_NEAR(view->currentImage().width(), crop.width() / 0.5, 1.0);
    EXPECT_NEAR(view->currentImage().height(), crop.height() / 0.5, 1.0);
    EXPECT_EQ(s.box[2], view->currentImage().width());
    view->onUndo();
    EXPECT_EQ(view->currentImage(), initial);
    view->onRedo();
    EXPECT_EQ(view->currentImage().size(), QSize(int(s.box[2]), int(s.box[3])));
    EXPECT_EQ(view->currentCropState().angle, 5.0);

    // A plain cut after it is measured in the straightened picture and its
    // offset turned back into the initial picture's grid.
    view->repaint();
    drag({view->cropRect().left(), view->cropRect().top()}, {view->cropRect().left() + 20, view->cropRect().top()});
    view->onCut();
    EXPECT_EQ(view->currentCropState().angle, 5.0);
    EXPECT_EQ(rotated.size(), 1);
    EXPECT_FALSE(view->currentImage().isNull());
}

TEST_F(CutViewHistory, AnUprightCutAfterStraighteningIsMeasuredFromThePicture)
{
    view->fitRatio(1.0, false);
    view->repaint();
    view->onRotate(6);
    view->onRotate(0);
    // Back at angle 0 the left side lies (109.5 - 25) / 0.5 = 169 picture pixels in, and 370 / 0.5
    // gives the side 740.
    expectRect(view->cropRect(), QRectF(109.5, 25, 370, 370), 1e-6);
    view->onCut();
    EXPECT_EQ(view->currentImage(), initial.copy(169, 0, 740, 740));
    EXPECT_EQ(view->currentCropState().offset, QPointF(169, 0));
}

} // namespace
