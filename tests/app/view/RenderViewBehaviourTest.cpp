// The image view over recording fakes of the client and the main window:
// composing a region past the picture's edge, the display mapping at four
// rotations, the wait plates and captions, the crop state, panning limits,
// the picker, the wheel and drops; the pictures made ready in pool threads
// (thumbnail placeholders, rendered regions, small previews) and their order.
#include "BrivaneResources.h"
#include "CRenderViewWidget.h"
#include "MessageCapture.h"
#include "MouseEvents.h"
#include "PoolWork.h"
#include "RecordingMainWindow.h"
#include "RecordingVxClient.h"

#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

// The colour of the empty stage and of the margin around a picture. Tests compare with this exact
// value to tell margin from content, so a new stage colour has to be entered here as well.
const QRgb kGrey = qRgb(87, 87, 87);

// Holds an image view of 800 x 600 between a recording client and a recording main window, so that
// a test can read both what the view shows and what it asked for. The expected coordinates are
// worked out for that size. The view has a pointer to main and is connected to the client, so
// TearDown() destroys it while both are still alive.
class RenderViewBehaviour : public ::testing::Test
{
protected:
    // Makes the pictures under :/res/brivane loadable, which the test of the empty stage needs.
    // The parameterised suites inherit it, so in a full run it is called once for each suite and
    // not once in all.
    static void SetUpTestSuite() { initBrivaneResources(); }

    void SetUp() override
    {
        view = std::make_unique<CRenderViewWidget>(nullptr, &main);
        view->resize(800, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The centred positions in the tests hold for 800 x 600 alone, so a window of another size
        // stops the test here instead of failing on numbers later.
        ASSERT_EQ(view->size(), QSize(800, 600));
        client.clearCalls();
        main.clearCalls();
    }

    void TearDown() override { view.reset(); }

    // Paints the view into a picture of its own size. The fixed format lets whole pictures be
    // compared with ==, and the black ground keeps spots the view left out from passing as the
    // grey stage.
    QImage rendered() const
    {
        QImage out(view->size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        view->render(&out);
        return out;
    }

    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        sendMouse(view.get(), QEvent::MouseButtonPress, at, view->mapToGlobal(at), button, button);
    }
    void moveTo(QPoint at)
    {
        sendMouse(view.get(), QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton);
    }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        sendMouse(view.get(), QEvent::MouseButtonRelease, at, view->mapToGlobal(at), button, Qt::NoButton);
    }

    static QImage filled(int w, int h, QColor colour)
    {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(colour);
        return picture;
    }

    RecordingVxClient client;
    RecordingVxClient::GlobalClient global{&client};
    RecordingMainWindow main;
    std::unique_ptr<CRenderViewWidget> view;
};

// --- Composing and mapping ---------------------------------------------------

TEST_F(RenderViewBehaviour, RegionPastTheLeftEdgeLandsOnAGreyCanvas)
{
    // At zoom 1 the view shows 800 x 600 picture pixels from the middle: (2000 - 800) / 2 = 600
    // and (1500 - 600) / 2 = 450.
    view->setImageInfo(0, 2000, 1500, 2, 1.0);
    view->setZoom(1.0, 1);
    ASSERT_EQ(view->region(), QRectF(600, 450, 800, 600));
    client.clearCalls();
    // Three steps of 250 to the right take the region 150 past the left edge.
    press({100, 300});
    for (int x : {350, 600, 850})
        moveTo({x, 300});
    release({850, 300});
    // Dragging the picture 750 to the right takes the region's left side to 600 - 750 = -150. The
    // part inside the picture starts at 0 and is 800 - 150 = 650 wide, and the client is asked for
    // that part, once for the whole drag. The first two numbers sent are the size wanted, the next
    // four the region.
    EXPECT_EQ(view->region().x(), -150);
    EXPECT_EQ(view->clampedRegion(), QRectF(0, 450, 650, 600));
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 1);
    const QVariantList sent = client.last(QStringLiteral("getPreview")).args;
    EXPECT_EQ(sent.mid(0, 8), (QVariantList{650.0, 600.0, 0.0, 450.0, 650.0, 600.0, 0, 1}));

    // The answer lacks the 150 columns past the edge. It is set on a canvas of the view's size,
    // with grey in columns 0 to 149, and imageOrigin() tells where the content begins.
    view->setPreviewImage(filled(650, 600, Qt::red), true);
    const QImage shown = view->image();
    ASSERT_EQ(shown.size(), QSize(800, 600));
    EXPECT_EQ(shown.pixel(10, 300), kGrey);
    EXPECT_EQ(shown.pixel(149, 300), kGrey);
    EXPECT_EQ(shown.pixel(151, 300), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(799, 300), qRgb(255, 0, 0));
    EXPECT_EQ(view->imageOrigin(), QPoint(150, 0));

    // The picker reads the content, never the grey margin.
    view->centerImage();
    view->setPickerMode(true);
    // QRgb is no registered meta type: collected through a lambda.
    QVector<QRgb> picked;
    QObject::connect(view.get(), &CRenderViewWidget::colorOfPoint, [&](QRgb rgb) { picked << rgb; });
    press({10, 300});
    release({10, 300});
    EXPECT_EQ(picked.count(), 0);
    press({400, 300});
    release({400, 300});
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0), qRgb(255, 0, 0));
}

struct MapCase
{
    const char* name;
    int rotation;
    QRectF mapped;
};

class MapToDisplay : public RenderViewBehaviour, public ::testing::WithParamInterface<MapCase>
{
};

TEST_P(MapToDisplay, TurnsTheRectangleWithTheRotation)
{
    // A 400 x 300 picture shown whole: display size 400 x 300 at every turn.
    view->setImageInfo(0, 400, 300, 2, 1.0);
    view->setRotationValue(GetParam().rotation);
    view->setZoom(1.0, 1);
    ASSERT_EQ(view->displaySize(), QSizeF(400, 300));
    // displaySize() is measured before the turn, so the shown frame is 300 x 400 at 90 and 270. At
    // 90 the old y becomes x = 20, and y is 400 - 10 - 30 = 360. At 180 both are mirrored: 400 -
    // 10 - 30 = 360 and 300 - 20 - 40 = 240. At 270 x is 300 - 20 - 40 = 240 and y is the old x,
    // 10. The quarter turns swap width and height.
    EXPECT_EQ(view->mapRectToDisplay(10, 20, 30, 40), GetParam().mapped);
}

INSTANTIATE_TEST_SUITE_P(Rotations, MapToDisplay,
                         ::testing::Values(MapCase{"at_0", 0, QRectF(10, 20, 30, 40)},
                                           MapCase{"at_90", 90, QRectF(20, 360, 40, 30)},
                                           MapCase{"at_180", 180, QRectF(360, 240, 30, 40)},
                                           MapCase{"at_270", 270, QRectF(240, 10, 40, 30)}),
                         [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// --- Painting ------------------------------------------------------------------

TEST_F(RenderViewBehaviour, ShownViewPaintsWithAnActivePainter)
{
    // Qt reports a painter without an active device as a warning and carries on, so broken
    // painting would not fail a test by itself. The capture has to be in place before repaint() to
    // collect such messages.
    MessageCapture capture;
    view->repaint();
    QApplication::processEvents();
    for (const QString& message : capture.messages())
        EXPECT_FALSE(message.contains(QStringLiteral("QPainter"))) << message.toStdString();
    EXPECT_FALSE(view->testAttribute(Qt::WA_PaintOnScreen));
    // This attribute tells Qt not to clear the background first, so the view has to cover its
    // whole area itself.
    EXPECT_TRUE(view->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(RenderViewBehaviour, EmptyStageShowsLogoAndHint)
{
    QImage expected(800, 600, QImage::Format_RGB32);
    expected.fill(kGrey);
    {
        // The inner block ends the painter before expected is compared. The size checks catch a
        // resource that did not load, which would give a null image and a misleading difference
        // further down.
        QPainter p(&expected);
        const QImage logo(QStringLiteral(":/res/brivane/Images/Other/logo.png"));
        const QImage hint(QStringLiteral(":/res/brivane/Images/Other/ShowLeft.png"));
        ASSERT_EQ(logo.size(), QSize(137, 146));
        ASSERT_EQ(hint.size(), QSize(227, 552));
        p.drawImage(QPoint(800 - 137, 600 - 146), logo);
        p.drawImage(QPoint(0, 600 - 552), hint);
    }
    EXPECT_EQ(rendered(), expected);
}

TEST_F(RenderViewBehaviour, ProcessingPlateSitsUnderTheMiddle)
{
    view->clearImages(true);
    view->startWaitAnimation();
    view->onWaitInfo(7, 3, QString());
    EXPECT_EQ(view->currentCaption(), QStringLiteral("Tone Mapping..."));
    const CRenderViewWidget::WaitPlate plate = view->waitPlate();
    // The plate is centred, (800 - 202) / 2 = 299, and the animation frame sits 10 to the right of
    // and 6 below its corner.
    EXPECT_EQ(plate.background, QRect(299, 480, 202, 46));
    EXPECT_EQ(plate.frame.topLeft(), QPoint(309, 486));
    EXPECT_EQ(plate.caption, QRect(338, 480, 168, 46));
    EXPECT_FALSE(plate.wide);
    // The plate is painted there and nowhere else.
    const QImage shot = rendered();
    // The far corner and a point 2 pixels left of the plate have to stay grey. Then the row at
    // 503, halfway down the plate, is searched for another colour, so the check does not depend on
    // the artwork itself.
    EXPECT_EQ(shot.pixel(10, 10), kGrey);
    EXPECT_EQ(shot.pixel(299 - 2, 500), kGrey);
    bool drawn = false;
    for (int x = 299; x < 501 && !drawn; ++x)
        drawn = shot.pixel(x, 503) != kGrey;
    EXPECT_TRUE(drawn);
    view->stopWaitAnimation();
    EXPECT_EQ(view->currentCaption(), QString());
}

TEST_F(RenderViewBehaviour, SavingAnHdrFileTakesTheWidePlate)
{
    view->clearImages(true);
    view->startSaveAnimation();
    // The view is not told that the flag has changed. Caption and plate are worked out from the
    // main window when they are asked for, so the next query already follows it. The wide plate is
    // centred as well: (800 - 304) / 2 = 248.
    main.savingHdr = true;
    EXPECT_EQ(view->currentCaption(), QStringLiteral("Saving digital negative (.hdr format)"));
    CRenderViewWidget::WaitPlate plate = view->waitPlate();
    EXPECT_TRUE(plate.wide);
    EXPECT_EQ(plate.background, QRect(248, 480, 304, 56));
    main.savingHdr = false;
    EXPECT_EQ(view->currentCaption(), QStringLiteral("Rendering & Saving..."));
    plate = view->waitPlate();
    EXPECT_EQ(plate.background, QRect(299, 480, 202, 46));
    // Processing wins over saving.
    view->startWaitAnimation();
    view->onWaitInfo(1, 9, QString());
    EXPECT_EQ(view->currentCaption(), QStringLiteral("Aligning images..."));
    view->stopWaitAnimation();
    view->stopSaveAnimation();
}

struct CaptionCase
{
    const char* name;
    int stage;
    const char* message;
    const char* caption;
};

class StageCaption : public RenderViewBehaviour, public ::testing::WithParamInterface<CaptionCase>
{
};

TEST_P(StageCaption, ChosenByTheStage)
{
    view->clearImages(true);
    view->startWaitAnimation();
    view->onWaitInfo(2, GetParam().stage, QString::fromLatin1(GetParam().message));
    EXPECT_EQ(view->currentCaption(), QString::fromLatin1(GetParam().caption));
    view->stopWaitAnimation();
}

// Stage 1 is split by its message: 11 means decoding, while 10 and text that is no number fall
// back to loading. The stages -1 and 13 have no caption and give an empty string, not the text of
// a neighbouring stage.
INSTANTIATE_TEST_SUITE_P(
    Stages, StageCaption,
    ::testing::Values(CaptionCase{"loading_10", 1, "10", "Loading image..."},
                      CaptionCase{"decoding_11", 1, "11", "Decoding the image..."},
                      CaptionCase{"loading_not_a_number", 1, "x", "Loading image..."},
                      CaptionCase{"stage_0", 0, "", "Rendering & Saving..."},
                      CaptionCase{"noise", 4, "", "Noise reducing..."},
                      CaptionCase{"crop", 12, "", "Cropping..."},
                      CaptionCase{"after_a_paint", -1, "", ""},
                      CaptionCase{"unknown_13", 13, "", ""}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

TEST_F(RenderViewBehaviour, TheFirstWaitShowsNoCaptionBeforeTheEngineReportsAStage)
{
    view->clearImages(true);
    view->startWaitAnimation();
    // No stage is known yet, so the caption has to be empty. If the view started out at stage 0,
    // it would announce rendering and saving before the engine had said anything.
    EXPECT_EQ(view->currentCaption(), QString());
    view->onWaitInfo(1, 1, QStringLiteral("1"));
    EXPECT_EQ(view->currentCaption(), QStringLiteral("Loading image..."));
    view->stopWaitAnimation();
}

TEST_F(RenderViewBehaviour, NormalPaintForgetsTheStage)
{
    view->clearImages(true);
    view->onWaitInfo(2, 5, QString());
    // An ordinary paint sets the stage to -1. Without that the next wait would start with the
    // caption of the run before, until the engine reports again.
    view->setPreviewImage(filled(100, 80, Qt::blue), true);
    view->repaint();
    EXPECT_EQ(view->waitStage(), -1);
    // The painted picture stands under the next animation.
    EXPECT_EQ(view->placeholderImage().size(), QSize(100, 80));
}

TEST_F(RenderViewBehaviour, WhiteBalanceAnswerBecomesTemperatureAndTint)
{
    QSignalSpy spy(view.get(), &CRenderViewWidget::transMsg);
    // The answer counts when stage 10 comes with a first argument of 4; with 3 the same text is
    // passed over. The text is split at the comma, and a missing second number gives 0.
    view->onWaitInfo(4, 10, QStringLiteral("5200,12"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0), (QVariantList{5200, 12}));
    view->onWaitInfo(3, 10, QStringLiteral("5200,12"));
    EXPECT_EQ(spy.count(), 1);
    view->onWaitInfo(4, 10, QStringLiteral("4800"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1), (QVariantList{4800, 0}));
    // Through the client's signal, as connected by the constructor.
    emit client.pipelineInfo(4, 10, QStringLiteral("6100,40"));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2), (QVariantList{6100, 40}));
}

// --- Crop state ------------------------------------------------------------------

struct CropCase
{
    const char* name;
    int rotation;
    // The box as x, y, width and height in the picture as it is shown turned. The last two numbers
    // are the size of that picture, which is why they swap at 90 and 270.
    QVector<double> record;
    QRectF crop;
    QSize source;
};

class CropRecordTest : public RenderViewBehaviour, public ::testing::WithParamInterface<CropCase>
{
};

TEST_P(CropRecordTest, TurnsTheBoxBackIntoTheWorkingPicture)
{
    const CropCase& c = GetParam();
    const bool turned = c.rotation == 90 || c.rotation == 270;
    view->setImageInfo(0, turned ? 2000 : 2000, turned ? 1500 : 1500, 2, 1.0);
    view->setRotationValue(c.rotation);
    view->setZoom(0.4, 1);
    QSignalSpy cut(view.get(), &CRenderViewWidget::updateCutValue);
    view->applyCrop(c.record);
    // The crop is kept in the unturned 2000 x 1500 picture. At 90 the box (100, 50, 600, 800) goes
    // back to x = 2000 - 50 - 800 = 1150 and y = 100, with its sides swapped. At 180 it is 2000 -
    // 100 - 800 = 1100 and 1500 - 50 - 600 = 850. At 270 it is x = 50 and y = 1500 - 100 - 600 =
    // 800.
    EXPECT_EQ(view->cropRect(), c.crop);
    EXPECT_EQ(QSize(view->sourceWidth(), view->sourceHeight()), c.source);
    EXPECT_TRUE(view->isCropApplied());
    ASSERT_EQ(cut.count(), 1);
    // The state begins with the crop box and ends with the size of the cropped source.
    // restoreCropState() takes a record of the same length, with display size and zoom in between,
    // so a change of order here would break the restoring of stored states.
    const QVector<double> state = cut.at(0).at(0).value<QVector<double>>();
    ASSERT_EQ(state.size(), 10);
    EXPECT_EQ(state.mid(0, 4), (QVector<double>{c.crop.x(), c.crop.y(), c.crop.width(), c.crop.height()}));
    EXPECT_EQ(state.mid(8, 2), (QVector<double>{double(c.source.width()), double(c.source.height())}));
    // What the client gets is what the history gets, always queued.
    ASSERT_EQ(client.count(QStringLiteral("setAlgorithmDoubles")), 1);
    const RecordedCall sent = client.last(QStringLiteral("setAlgorithmDoubles"));
    EXPECT_EQ(sent.arg(0).toInt(), 39);
    EXPECT_EQ(sent.arg(1).value<QVector<double>>(), state);
    EXPECT_EQ(sent.arg(2).toInt(), 10);
    EXPECT_FALSE(sent.arg(3).toBool());
    EXPECT_EQ(main.count(QStringLiteral("startProcessing")), 1);
    EXPECT_EQ(main.last(QStringLiteral("setZoomSliderValue")).arg(0).toDouble(), view->zoom());
}

// The last case would grow from 1998 to 2003, past the width of 2000, so the box is moved back to
// 1995.
INSTANTIATE_TEST_SUITE_P(
    Rotations, CropRecordTest,
    ::testing::Values(
        CropCase{"at_0", 0, {100, 50, 800, 600, 0, 2000, 1500}, QRectF(100, 50, 800, 600), QSize(800, 600)},
        CropCase{"at_90", 90, {100, 50, 600, 800, 0, 1500, 2000}, QRectF(1150, 100, 800, 600), QSize(800, 600)},
        CropCase{"at_180", 180, {100, 50, 800, 600, 0, 2000, 1500}, QRectF(1100, 850, 800, 600), QSize(800, 600)},
        CropCase{"at_270", 270, {100, 50, 600, 800, 0, 1500, 2000}, QRectF(50, 800, 800, 600), QSize(800, 600)},
        // Only the short side grows to 5, in place.
        CropCase{"narrow_box", 0, {100, 50, 4, 100, 0, 2000, 1500}, QRectF(100, 50, 5, 100), QSize(5, 100)},
        // ... and stays inside the picture at its right edge.
        CropCase{"narrow_at_the_edge", 0, {1998, 50, 2, 100, 0, 2000, 1500}, QRectF(1995, 50, 5, 100),
                 QSize(5, 100)}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

TEST_F(RenderViewBehaviour, SecondCropAddsToTheFirst)
{
    view->setImageInfo(0, 2000, 1500, 2, 1.0);
    view->setZoom(0.4, 1);
    view->applyCrop({100, 50, 800, 600, 0, 2000, 1500});
    // The second box is measured in the 800 x 600 piece left by the first, so the corners add up:
    // 100 + 10 = 110 and 50 + 20 = 70. The region starts again at (0, 0) because it is counted
    // within the new piece.
    view->applyCrop({10, 20, 300, 200, 0, 800, 600});
    EXPECT_EQ(view->cropRect(), QRectF(110, 70, 300, 200));
    EXPECT_EQ(view->region().topLeft(), QPointF(0, 0));
    // 300 x 200 fits an 800 x 600 view unscaled.
    EXPECT_EQ(view->zoom(), 1.0);
    EXPECT_EQ(view->displaySize(), QSizeF(300, 200));
    // The 7 shows that the values are added behind what the list already holds. The number after
    // the box is 1 with a crop and 0 without one.
    QVector<double> out{7};
    view->appendCropState(out);
    EXPECT_EQ(out, (QVector<double>{7, 110, 70, 300, 200, 1}));
}

TEST_F(RenderViewBehaviour, NarrowBoxKeepsItsZoomAndDisplay)
{
    view->setImageInfo(0, 2000, 1500, 2, 1.0);
    view->setZoom(0.4, 1);
    // The box grows from 4 to 5 wide before the display size is worked out, so that size is 5 and
    // not 4. A piece smaller than the view is shown at zoom 1 and not enlarged.
    view->applyCrop({100, 50, 4, 100, 0, 2000, 1500});
    EXPECT_EQ(view->zoom(), 1.0);
    EXPECT_EQ(view->displaySize(), QSizeF(5, 100));
}

TEST_F(RenderViewBehaviour, ResetCropAppendsNoCrop)
{
    view->setImageInfo(0, 2000, 1500, 2, 1.0);
    view->applyCrop({100, 50, 800, 600, 0, 2000, 1500});
    view->resetCrop();
    QVector<double> out;
    view->appendCropState(out);
    EXPECT_EQ(out, (QVector<double>{0, 0, 0, 0, 0}));
    EXPECT_FALSE(view->isCropApplied());
}

TEST_F(RenderViewBehaviour, RestoringTheWholePictureIsNoCrop)
{
    // The record is measured against the client's cached picture size: a box that covers it from
    // corner to corner counts as no crop. The record is sent on all the same, so that an undo back
    // to the whole picture reaches the client too.
    client.ldrCacheSize = QSize(2000, 1500);
    const QVector<double> whole{0, 0, 2000, 1500, 800, 600, 0.4, 0, 2000, 1500};
    view->restoreCropState(whole);
    EXPECT_FALSE(view->isCropApplied());
    EXPECT_EQ(view->cropRect(), QRectF(0, 0, 2000, 1500));
    ASSERT_EQ(client.count(QStringLiteral("setAlgorithmDoubles")), 1);
    const RecordedCall sent = client.last(QStringLiteral("setAlgorithmDoubles"));
    EXPECT_EQ(sent.arg(0).toInt(), 39);
    EXPECT_EQ(sent.arg(1).value<QVector<double>>(), whole);
    EXPECT_EQ(sent.arg(2).toInt(), 10);
    // Undo and redo may coalesce: only the newest restore matters.
    EXPECT_TRUE(sent.arg(3).toBool());
    EXPECT_EQ(main.count(QStringLiteral("startProcessing")), 1);

    // This box is smaller than the 2000 x 1500 picture, so it is a crop. The last pair of the
    // record becomes the source size, and the seventh number the zoom.
    const QVector<double> cropped{100, 50, 800, 600, 800, 600, 1, 0, 800, 600};
    view->restoreCropState(cropped);
    EXPECT_TRUE(view->isCropApplied());
    EXPECT_EQ(view->cropRect(), QRectF(100, 50, 800, 600));
    EXPECT_EQ(QSize(view->sourceWidth(), view->sourceHeight()), QSize(800, 600));
    EXPECT_EQ(view->zoom(), 1.0);
    // A short record is ignored rather than read past its end.
    view->restoreCropState({1, 2, 3});
    EXPECT_EQ(view->cropRect(), QRectF(100, 50, 800, 600));
}

// --- Mouse -------------------------------------------------------------------------

struct PanCase
{
    const char* name;
    int rotation;
    int outward; // the sign of dx that pushes the region's origin below the start
};

class PanLimit : public RenderViewBehaviour, public ::testing::WithParamInterface<PanCase>
{
};

TEST_P(PanLimit, RefusesToDragThePictureAway)
{
    view->setImageInfo(0, 2000, 1500, 2, 1.0);
    view->setRotationValue(GetParam().rotation);
    view->setZoom(1.0, 1);
    ASSERT_TRUE(view->regionMode());
    view->setPreviewImage(filled(800, 600, Qt::darkCyan), true);
    const int step = 100 * GetParam().outward;
    QPoint at(400, 300);
    press(at);
    QPoint before;
    // Twelve steps of 100 ask for far more than the 600 or 450 by which the region starts inside
    // the picture. The position is read ahead of each move, so finding it unchanged after the loop
    // means that the last move was refused.
    for (int i = 0; i < 12; ++i) {
        before = view->imagePosition();
        at.rx() += step;
        moveTo(at);
    }
    // The last steps were refused: the picture stopped.
    EXPECT_EQ(view->imagePosition(), before);
    const bool turned = GetParam().rotation == 90 || GetParam().rotation == 270;
    // At 90 and 270 a sideways drag runs along the picture's height, so y and the height are
    // checked there. The extent may be no more than 400, half the width of the view.
    const double origin = turned ? view->region().y() : view->region().x();
    EXPECT_LE(origin, 0.00001);
    EXPECT_LE(turned ? view->panExtent().height() : view->panExtent().width(), 400);
    // The way back is open.
    at.rx() -= step;
    // Refused steps must not pile up: one step back from the last mouse position moves the picture
    // at once and by the full step.
    moveTo(at);
    EXPECT_EQ(view->imagePosition(), before - QPoint(step, 0));
    release(at);
}

INSTANTIATE_TEST_SUITE_P(Rotations, PanLimit,
                         ::testing::Values(PanCase{"at_0", 0, 1}, PanCase{"at_90", 90, 1},
                                           PanCase{"at_180", 180, -1}, PanCase{"at_270", 270, -1}),
                         [](const ::testing::TestParamInfo<PanCase>& info) { return std::string(info.param.name); });

TEST_F(RenderViewBehaviour, TallPictureMovesOnlyUpAndDown)
{
    // The width of 600 fits into the 800 of the view, while the height of 3000 does not fit into
    // 600. Of the later move by (50, -30) the sideways part is therefore dropped, and the region's
    // x stays.
    view->setImageInfo(0, 600, 3000, 2, 1.0);
    view->setZoom(1.0, 1);
    ASSERT_TRUE(view->regionMode());
    view->setPreviewImage(filled(600, 600, Qt::darkCyan), true);
    view->centerImage();
    const QPoint start = view->imagePosition();
    const double regionX = view->region().x();
    press({400, 300});
    moveTo({450, 270});
    EXPECT_EQ(view->imagePosition(), start + QPoint(0, -30));
    EXPECT_EQ(view->panOffset(), QPoint(0, -30));
    EXPECT_EQ(view->region().x(), regionX);
    EXPECT_TRUE(view->isPanning());
    release({450, 270});
}

TEST_F(RenderViewBehaviour, ReleaseWithoutMovementAsksOnce)
{
    view->setImageInfo(0, 4000, 3000, 2, 1.0);
    view->setZoom(0.5, 1);
    view->setPreviewImage(filled(800, 600, Qt::darkCyan), true);
    client.clearCalls();
    // At zoom 0.5 the view covers 800 / 0.5 = 1600 by 600 / 0.5 = 1200 picture pixels, starting at
    // (4000 - 1600) / 2 = 1200 and (3000 - 1200) / 2 = 900. A click without a move asks for that
    // same region.
    press({300, 300});
    release({300, 300});
    ASSERT_EQ(client.count(QStringLiteral("getPreview")), 1);
    EXPECT_EQ(client.last(QStringLiteral("getPreview")).args,
              (QVariantList{800.0, 600.0, 1200.0, 900.0, 1600.0, 1200.0, 0, 1, true, 0.5, 1.0}));
}

TEST_F(RenderViewBehaviour, WheelStepsUnlessAnimatingOrBusy)
{
    view->setImageInfo(0, 4000, 3000, 2, 1.0);
    view->setPreviewImage(filled(80, 60, Qt::darkCyan), false);
    main.setZoomSliderValue(0.5);
    auto turn = [&](int delta) {
        QWheelEvent wheel(QPointF(400, 300), view->mapToGlobal(QPoint(400, 300)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &wheel);
    };
    // Three turns fall into the wait animation, the save animation and the busy main window. The
    // slider still at 50 afterwards shows that they were dropped and not kept for later.
    view->startWaitAnimation();
    turn(120);
    view->stopWaitAnimation();
    view->startSaveAnimation();
    turn(120);
    view->stopSaveAnimation();
    main.busy = true;
    turn(120);
    main.busy = false;
    EXPECT_EQ(main.zoomSlider()->value(), 50);
    EXPECT_EQ(main.count(QStringLiteral("onSetZoomValue")), 0);
    // A notch moves the slider by 5, so it goes 50, 55, 50, 45, and the main window hears of all
    // three turns.
    turn(120);
    turn(-120);
    turn(-120);
    EXPECT_EQ(main.zoomSlider()->value(), 45);
    EXPECT_EQ(main.names().filter(QStringLiteral("onSetZoomValue")).size(), 3);
    EXPECT_EQ(main.last(QStringLiteral("onSetZoomValue")).arg(0).toInt(), 45);
}

TEST_F(RenderViewBehaviour, PickerReadsThePixelUnderTheMouse)
{
    // 200 x 100, red on the left half, blue on the right, shown whole and
    // centred at (300, 250).
    QImage picture = filled(200, 100, Qt::red);
    {
        QPainter p(&picture);
        p.fillRect(100, 0, 100, 100, Qt::blue);
    }
    view->setImageInfo(0, 200, 100, 2, 1.0);
    view->setZoom(1.0, 1);
    view->setPreviewImage(picture, true);
    view->setPickerMode(true);
    // QRgb is no registered meta type: collected through a lambda.
    QVector<QRgb> picked;
    QObject::connect(view.get(), &CRenderViewWidget::colorOfPoint, [&](QRgb rgb) { picked << rgb; });
    // (310, 260) is pixel (10, 10) of the picture, red, and (450, 340) is (150, 90), blue. x = 299
    // lies one pixel left of the picture, and the right button does not pick, so four presses give
    // two colours.
    press({310, 260});
    press({450, 340});
    press({299, 260});
    press({310, 260}, Qt::RightButton);
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(0), qRgb(255, 0, 0));
    EXPECT_EQ(picked.at(1), qRgb(0, 0, 255));
    // A right release ends picking on the panel's side.
    QSignalSpy ended(view.get(), &CRenderViewWidget::mouseStyleChange);
    release({310, 260}, Qt::RightButton);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(RenderViewBehaviour, DropKeepsPictureFilesWithAbsolutePaths)
{
    QSignalSpy dropped(view.get(), &CRenderViewWidget::dropData);
    // Sends the enter ahead of the drop, as in a real drag. Both events point to the local data,
    // which has to live until the second one has been handled.
    auto drop = [&](const QStringList& names) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& name : names)
            urls << QUrl::fromLocalFile(QStringLiteral("/home/photographer/") + name);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    };
    drop({QStringLiteral("a.jpg"), QStringLiteral("b.txt"), QStringLiteral("c.cr2")});
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("/home/photographer/a.jpg"), QStringLiteral("/home/photographer/c.cr2")}));
    // With no picture file left after the filter the signal is not sent at all, so receivers are
    // spared an empty list.
    drop({QStringLiteral("b.txt")});
    EXPECT_EQ(dropped.count(), 1);
}

TEST_F(RenderViewBehaviour, EmptyPicturesDivideByNothing)
{
    // A fit zoom worked out from 0 x 0 would divide by zero. 1.0 is used instead, and no region is
    // asked of the client.
    view->setImageInfo(0, 0, 0, 2, 1.0);
    EXPECT_EQ(view->fitZoomFactor(), 1.0);
    view->setZoom(0.0, 1);
    EXPECT_EQ(client.count(QStringLiteral("getPreview")), 0);
    view->setSmallPreview(QImage());
    view->setPanning(true);
    view->setPreviewImage(filled(10, 10, Qt::green), true);
    view->repaint();
    view->applyCrop({0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(view->cropRect().size(), QSizeF(5, 5));
    view->restoreCropState({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Infinity and 1e300 have no int value, and in C++ converting them without a range check is
    // undefined behaviour. The source width has to come out as 0.
    view->restoreCropState({0, 0, 0, 0, 0, 0, 0, 0, std::numeric_limits<double>::infinity(), 1e300});
    EXPECT_EQ(view->sourceWidth(), 0);
}

TEST_F(RenderViewBehaviour, WildCropRecordPaintsWithoutOverflow)
{
    view->setImageInfo(0, 4000, 3000, 2, 1.0);
    view->setZoom(1.0, 1);
    view->setPreviewImage(filled(800, 600, Qt::darkCyan), true);
    view->setSmallPreview(filled(64, 48, Qt::darkCyan));
    ASSERT_TRUE(view->regionMode());
    // A zoom no int can follow, and sizes no picture has.
    view->restoreCropState({0, 0, 10, 10, std::numeric_limits<double>::infinity(), 1e300, 1e9, 0, 4000, 3000});
    // The zoom is finite and kept as given, while a display size made of infinity and 1e300
    // becomes 0 x 0. The repaint during panning then has to cope with both.
    EXPECT_EQ(view->zoom(), 1e9);
    EXPECT_EQ(view->displaySize(), QSizeF(0, 0));
    view->setPanning(true);
    view->repaint();
    // NaN makes ordered comparisons false, so it slips past a check that rejects values for being
    // too small or too large. The zoom has to fall back to 1.0.
    view->restoreCropState({0, 0, 10, 10, 800, 600, std::nan(""), 0, 4000, 3000});
    EXPECT_EQ(view->zoom(), 1.0);
}

// --- Pictures made ready in pool threads ----------------------------------------

// A picture red on its left half and blue on its right: a smooth scaling
// blends the two where they meet, a fast one does not.
QImage halves(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(w, h, format);
    picture.fill(Qt::red);
    QPainter painter(&picture);
    painter.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return picture;
}

// Pure red has no blue in it and pure blue no red, so in a picture from halves() a pixel with more
// than 20 of both comes from blending.
bool blendsAlong(const QImage& picture, int y)
{
    for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.red() > 20 && c.blue() > 20)
            return true;
    }
    return false;
}

// Builds what showTileImage() reads from a tile: its source size, as dynamic properties. With
// srcWidth 0 they are left unset, which stands for an unknown size. The parent owns the new tile.
QObject* makeTile(QObject* parent, int srcWidth, int srcHeight)
{
    auto* tile = new QObject(parent);
    if (srcWidth > 0) {
        tile->setProperty("src_width", srcWidth);
        tile->setProperty("src_height", srcHeight);
    }
    return tile;
}

TEST_F(RenderViewBehaviour, TilePictureIsShownAtOnceAndSmoothedInAPoolThread)
{
    view->clearImages(true);
    QObject tiles;
    // A 280 x 186 thumbnail of a 6000 x 4000 file in an 800 x 600 view.
    view->showTileImage(makeTile(&tiles, 6000, 4000), halves(280, 186));
    // At the view's size at once (a fast scaling)...
    EXPECT_EQ(view->placeholderImage().size(), QSize(800, 531));
    EXPECT_FALSE(blendsAlong(view->placeholderImage(), 200));
    // ...and smooth once the pool thread is done.
    finishPoolWork();
    const QImage smooth = view->placeholderImage();
    // The thumbnail is fitted by its own shape: 186 * 800 / 280 = 531.4, cut to 531, and not the
    // 533 that 6000 x 4000 would give. Both scalings have to agree, or the picture would jump when
    // the smooth one arrives.
    EXPECT_EQ(smooth.size(), QSize(800, 531));
    EXPECT_TRUE(blendsAlong(smooth, 200));
    EXPECT_EQ(smooth.format(), QImage::Format_RGB32);
    EXPECT_EQ(view->rotation(), 0);
}

// What follows a tile click whose smooth picture is ready in the pool but
// not yet taken by the GUI thread: the late picture must never replace what
// came after the click.
struct AfterClickCase {
    const char* name;
    std::function<void(CRenderViewWidget&, QObject& tiles)> next;
    QColor expected; // invalid: no placeholder
};

// Without this GoogleTest prints the raw bytes of a case in its messages. It finds the function
// through the namespace of AfterClickCase, so the two have to stay together.
void PrintTo(const AfterClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlaceholderOrder : public RenderViewBehaviour, public ::testing::WithParamInterface<AfterClickCase>
{
};

TEST_P(PlaceholderOrder, TheLateSmoothPictureOfAnOlderClickIsDropped)
{
    view->clearImages(true);
    QObject tiles;
    QImage first(280, 186, QImage::Format_RGB32);
    first.fill(Qt::red);
    view->showTileImage(makeTile(&tiles, 6000, 4000), first);
    // Waits for the pool thread without letting the GUI thread take the result, so the red picture
    // is finished but still on its way when the next action runs. finishPoolWork() then delivers
    // it, and the view has to recognise it as outdated.
    waitForPoolTasks();
    GetParam().next(*view, tiles);
    finishPoolWork();
    const QImage shown = view->placeholderImage();
    // After a clear there is no newer picture to find, so the placeholder has to stay null and not
    // come back as the red one.
    if (!GetParam().expected.isValid()) {
        EXPECT_TRUE(shown.isNull());
        return;
    }
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), GetParam().expected);
    // What the wait animation paints is that picture too.
    view->startWaitAnimation();
    const QImage painted = rendered();
    view->stopWaitAnimation();
    EXPECT_EQ(painted.pixelColor(400, 300), GetParam().expected);
}

// The click is outdated in four ways: by a tile that needs no smoothing, by one that starts pool
// work of its own, by a clear, and by an ordinary picture.
INSTANTIATE_TEST_SUITE_P(
    Tiles, PlaceholderOrder,
    ::testing::Values(
        // A tile of unknown source size: shown as it is, nothing to smooth.
        AfterClickCase{"second_tile_shown_as_it_is",
                       [](CRenderViewWidget& v, QObject& tiles) {
                           QImage p(200, 100, QImage::Format_RGB32);
                           p.fill(Qt::blue);
                           v.showTileImage(makeTile(&tiles, 0, 0), p);
                       },
                       QColor(Qt::blue)},
        AfterClickCase{"second_tile_scaled_too",
                       [](CRenderViewWidget& v, QObject& tiles) {
                           QImage p(280, 186, QImage::Format_RGB32);
                           p.fill(Qt::blue);
                           v.showTileImage(makeTile(&tiles, 6000, 4000), p);
                       },
                       QColor(Qt::blue)},
        AfterClickCase{"cleared_images",
                       [](CRenderViewWidget& v, QObject&) { v.clearImages(true); }, QColor()},
        AfterClickCase{"painted_picture",
                       [](CRenderViewWidget& v, QObject&) {
                           QImage p(300, 200, QImage::Format_RGB32);
                           p.fill(Qt::green);
                           v.setPreviewImage(p, true);
                           // The repaint belongs to the case, because it is painting that makes a
                           // picture the placeholder.
                           v.repaint();
                       },
                       QColor(Qt::green)}),
    [](const ::testing::TestParamInfo<AfterClickCase>& info) { return std::string(info.param.name); });

TEST_F(RenderViewBehaviour, RenderedPictureIsMadeReadyInAPoolThread)
{
    view->clearImages(true);
    view->setImageInfo(0, 400, 300, 2, 1.0);
    view->setZoom(1.0, 1);
    // RGB888 has to be converted to RGB32 before it is shown, and that is the work that goes to
    // the pool.
    const QImage answer = halves(400, 300, QImage::Format_RGB888);
    view->showRenderedImage(answer);
    // Centred at the new picture's size before it is ready.
    view->centerImage();
    // The new size counts at once, (800 - 400) / 2 = 200 and (600 - 300) / 2 = 150, although the
    // pixels are still being converted. Otherwise the picture would be centred for the size of the
    // one before.
    EXPECT_EQ(view->imagePosition(), QPoint(200, 150));
    finishPoolWork();
    const QImage shown = view->image();
    EXPECT_EQ(shown.format(), QImage::Format_RGB32);
    EXPECT_EQ(shown, answer.convertToFormat(QImage::Format_RGB32));
    const QImage painted = rendered();
    // With the picture at (200, 150), x = 250 is its column 50, red, and x = 550 its column 350,
    // blue. x = 100 lies outside it.
    EXPECT_EQ(painted.pixel(250, 300), qRgb(255, 0, 0));
    EXPECT_EQ(painted.pixel(550, 300), qRgb(0, 0, 255));
    EXPECT_EQ(painted.pixel(100, 300), kGrey);
}

TEST_F(RenderViewBehaviour, RenderedRegionPastTheEdgeGetsTheSameCanvasFromThePool)
{
    view->setImageInfo(0, 2000, 1500, 2, 1.0);
    view->setZoom(1.0, 1);
    press({100, 300});
    for (int x : {350, 600, 850})
        moveTo({x, 300});
    release({850, 300});
    ASSERT_EQ(view->region().x(), -150);
    QImage answer(650, 600, QImage::Format_RGB888);
    answer.fill(Qt::red);
    view->setPreviewImage(answer, true);
    // Keeps the canvas made on the direct path as the measure for the one from the pool. QImage
    // copies its data when either side is written to, so later pictures do not alter this one.
    const QImage direct = view->image();
    view->showRenderedImage(answer);
    EXPECT_EQ(view->imageOrigin(), QPoint(150, 0));
    finishPoolWork();
    EXPECT_EQ(view->image(), direct);
    EXPECT_EQ(view->image().pixel(149, 300), kGrey);
    EXPECT_EQ(view->image().pixel(151, 300), qRgb(255, 0, 0));
}

// What follows a rendered picture that is ready in the pool but not yet
// taken: the older picture must not replace the newer one.
struct AfterAnswerCase {
    const char* name;
    std::function<void(CRenderViewWidget&)> next;
    QColor expected; // invalid: no picture
};

void PrintTo(const AfterAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderedOrder : public RenderViewBehaviour, public ::testing::WithParamInterface<AfterAnswerCase>
{
};

TEST_P(RenderedOrder, AnOlderPictureReadyLateIsNotShownOverANewerOne)
{
    view->clearImages(true);
    view->setImageInfo(0, 400, 300, 2, 1.0);
    view->setZoom(1.0, 1);
    QImage older(400, 300, QImage::Format_RGB888);
    older.fill(Qt::red);
    view->showRenderedImage(older);
    // As with the tiles, the red picture is now ready but not yet taken, so the next action
    // overtakes it.
    waitForPoolTasks();
    GetParam().next(*view);
    finishPoolWork();
    const QImage shown = view->image();
    if (!GetParam().expected.isValid()) {
        EXPECT_TRUE(shown.isNull());
        return;
    }
    EXPECT_EQ(shown.pixelColor(200, 150), GetParam().expected);
    view->centerImage();
    EXPECT_EQ(rendered().pixelColor(400, 300), GetParam().expected);
}

QImage solid(QImage::Format format, QColor colour)
{
    QImage picture(400, 300, format);
    picture.fill(colour);
    return picture;
}

// The newer picture comes by different routes: RGB32 needs no conversion, RGB888 starts a second
// one, and setPreviewImage() shows its picture directly. Whichever it is, the red result still
// waiting has to be dropped, and after a clear it must not bring a picture back.
INSTANTIATE_TEST_SUITE_P(
    Answers, RenderedOrder,
    ::testing::Values(
        AfterAnswerCase{"newer_ready_to_paint",
                        [](CRenderViewWidget& v) { v.showRenderedImage(solid(QImage::Format_RGB32, Qt::blue)); },
                        QColor(Qt::blue)},
        AfterAnswerCase{"newer_to_convert_as_well",
                        [](CRenderViewWidget& v) { v.showRenderedImage(solid(QImage::Format_RGB888, Qt::blue)); },
                        QColor(Qt::blue)},
        AfterAnswerCase{"newer_shown_directly",
                        [](CRenderViewWidget& v) { v.setPreviewImage(solid(QImage::Format_RGB888, Qt::green), false); },
                        QColor(Qt::green)},
        AfterAnswerCase{"cleared_images", [](CRenderViewWidget& v) { v.clearImages(true); }, QColor()}),
    [](const ::testing::TestParamInfo<AfterAnswerCase>& info) { return std::string(info.param.name); });

TEST_F(RenderViewBehaviour, SmallPreviewIsConvertedInAPoolThreadAndNewerOnesWin)
{
    // Red needs converting and blue does not, so blue is in place before the finished red one is
    // taken. The late red preview must not cover it.
    view->setSmallPreview(solid(QImage::Format_RGB888, Qt::red));
    waitForPoolTasks();
    view->setSmallPreview(solid(QImage::Format_RGB32, Qt::blue));
    finishPoolWork();
    EXPECT_EQ(view->rotatedPreview().pixelColor(10, 10), QColor(Qt::blue));
    // The turned preview is made from the kept one.
    view->setRotation(180);
    EXPECT_EQ(view->rotatedPreview().pixelColor(10, 10), QColor(Qt::blue));
    view->setRotation(0);

    // With nothing newer behind it a converted preview does arrive, so the rule that drops late
    // results must not catch the current one.
    view->setSmallPreview(solid(QImage::Format_RGB888, Qt::green));
    finishPoolWork();
    EXPECT_EQ(view->rotatedPreview().format(), QImage::Format_RGB32);
    EXPECT_EQ(view->rotatedPreview().pixelColor(10, 10), QColor(Qt::green));
}

} // namespace
