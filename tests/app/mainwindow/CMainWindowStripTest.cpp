// The main window's thumbnail strip over the recording client: the builds,
// the thumbnail numbering, the re-ordering and the selection.
#include "ActionLabel.h"
#include "CAlgorithmWidget.h"
#include "CRenderViewWidget.h"
#include "CScrollArea.h"
#include "MainWindowFixture.h"
#include "MouseEvents.h"

#include <QAction>
#include <QScrollBar>
#include <QTest>

namespace {

// Drives a real main window against a recording client, with the tests playing the client's part.
// A list is loaded through the window, the reset answer is emitted by hand, and the strip is then
// read back through the window's accessors. Thumbnail answers carry a request number, and
// requestBase() plus the tile index names the tile they belong to. The rest feeds clicks,
// scrolling and stepping into the tiles and checks selection, current tile and the recorded
// requests.
class StripTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        makeWindow();
    }

    // A strip of n tiles from a dropped list (paths need not exist).
    void buildList(int n)
    {
        // Paths are numbered from 0, so tile(1) shows IMG_1.JPG although its position property is
        // 2.
        QStringList paths;
        for (int i = 0; i < n; ++i)
            paths << QStringLiteral("/p/IMG_%1.JPG").arg(i);
        window->onDropUpdate(paths);
        emit client.resetOK(-1);
        // A fatal assertion in a helper leaves only the helper; the calling test goes on after it.
        ASSERT_EQ(window->sourcePaths().size(), n);
    }
    ActionLabel* tile(int index) const { return window->tileAt(index); }
    QImage solid(QColor colour) const
    {
        // 28 x 20 has the 7:5 shape of the 70 x 50 thumbnail that a tile keeps, so scaling needs
        // no distortion.
        QImage picture(28, 20, QImage::Format_RGB32);
        picture.fill(colour);
        return picture;
    }
};

// The mixed-case suffix must count as a picture and notes.txt must not, which leaves three tiles
// out of four files.
TEST_F(StripTest, FolderOfThreeBuildsTilesAndAsksTheFirstThumbnailOnTheNextTick)
{
    QTemporaryDir folder;
    for (const char* name : {"a.jpg", "b.JPG", "c.nef", "notes.txt"})
        QFile(folder.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    window->openFolder(folder.path());
    // Read before the reset answer and compared with the icon request below, so building the tiles
    // must not move the base.
    const int base = window->requestBase();
    client.iconImporting = true; // no thumbnail yet
    emit client.resetOK(-1);

    ASSERT_EQ(window->sourcePaths().size(), 3);
    QVector<int> positions;
    for (int i = 0; i < 3; ++i)
        positions << tile(i)->property("src_positionNumbers").toInt();
    EXPECT_EQ(positions, (QVector<int>{1, 2, 3}));
    EXPECT_EQ(tile(0)->property("src_path").toString(), window->sourcePaths().first());
    EXPECT_EQ(client.count(QStringLiteral("loadImages")), 1);
    EXPECT_EQ(client.last(QStringLiteral("loadImages")).arg(0).toString(), window->sourcePaths().first());
    EXPECT_EQ(client.last(QStringLiteral("loadImages")).arg(3).toInt(), -1);
    // 2 is the state at the first of several tiles; the walking test below meets 0 in the middle
    // and 1 at the end.
    EXPECT_EQ(window->navigationState(), 2);
    EXPECT_TRUE(window->isBusy());
    EXPECT_EQ(ActionLabel::dropZoneWidth(), 0);

    // Gives the window time to ask; while the client reports an import in progress, no icon
    // request may go out.
    QTest::qWait(150);
    EXPECT_EQ(client.count(QStringLiteral("loadIcon")), 0);
    client.iconImporting = false;
    // The request comes from the event loop after the flag drops, so it is polled for instead of
    // checked at once.
    QTRY_COMPARE(client.count(QStringLiteral("loadIcon")), 1);
    const RecordedCall icon = client.last(QStringLiteral("loadIcon"));
    EXPECT_EQ(icon.arg(0).toString(), window->sourcePaths().first());
    EXPECT_EQ(icon.arg(1).toInt(), 280);
    EXPECT_EQ(icon.arg(2).toInt(), 200);
    EXPECT_EQ(icon.arg(3).toInt(), base);
    // Only the head is fetched: the queue is empty after the request.
    EXPECT_TRUE(window->iconQueue().isEmpty());
}

// The reset is answered as usual, but an empty list must end in an idle window with a disabled
// panel and no load request.
TEST_F(StripTest, FolderWithoutPicturesGivesTheNoPictureState)
{
    QTemporaryDir folder;
    QFile(folder.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
    window->openFolder(folder.path());
    emit client.resetOK(-1);
    EXPECT_TRUE(window->sourcePaths().isEmpty());
    // An index without a tile gives a null pointer, so callers can probe the strip.
    EXPECT_EQ(window->tileAt(0), nullptr);
    EXPECT_FALSE(window->algorithmWidget()->panelEnabled());
    EXPECT_FALSE(window->actSave->isEnabled());
    EXPECT_FALSE(window->isBusy());
    EXPECT_EQ(client.count(QStringLiteral("loadImages")), 0);
}

// Numbers next to the valid ones are tried: base - 1 lies just below tile 0, and base + 1000 is
// where the next numbering starts.
TEST_F(StripTest, ThumbnailAnswersOutsideTheWindowAreDropped)
{
    buildList(3);
    const int base = window->requestBase();
    emit client.updateIcon(base - 1, solid(Qt::red), 0, 3000, 2000);      // the previous load's last tile
    emit client.updateIcon(base + 1000, solid(Qt::red), 0, 3000, 2000);  // past the window
    EXPECT_EQ(window->iconArrived(), (QList<bool>{false, false, false}));
    EXPECT_TRUE(window->renderView()->placeholderImage().isNull());
    EXPECT_EQ(window->imageName(), QString());
}

// Tile 1 is answered first on purpose: its picture is stored, but only the answer for tile 0 may
// set the window's placeholder and name.
TEST_F(StripTest, FirstThumbnailSetsThePlaceholderAndTheName)
{
    buildList(3);
    const int base = window->requestBase();
    emit client.updateIcon(base + 1, solid(Qt::blue), 0, 3000, 2000);
    EXPECT_EQ(window->imageName(), QString());
    EXPECT_TRUE(window->renderView()->placeholderImage().isNull());
    EXPECT_FALSE(tile(1)->thumbnail().isNull());

    emit client.updateIcon(base, solid(Qt::red), 0, 3000, 2000);
    EXPECT_EQ(window->renderView()->placeholderImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(window->imageName(), QStringLiteral("IMG_0.JPG"));
    // The property holds the picture size reported by the client, not the 28 pixels of the
    // thumbnail that came with it.
    EXPECT_EQ(tile(0)->property("src_width").toInt(), 3000);
    // The 28 x 20 picture is enlarged by 2.5 to 70 x 50.
    EXPECT_EQ(tile(0)->thumbnail().size(), QSize(70, 50));
}

// A failed answer has a null picture and code -1. It still counts as arrived, so the tile is not
// left waiting, but it gives no name.
TEST_F(StripTest, FailedFirstThumbnailLeavesTheNameUnset)
{
    buildList(3);
    emit client.updateIcon(window->requestBase(), QImage(), -1, 0, 0);
    EXPECT_EQ(window->imageName(), QString());
    EXPECT_EQ(window->iconArrived(), (QList<bool>{true, false, false}));
}

TEST_F(StripTest, FailedThumbnailMarksTheTileArrivedWithSizeZero)
{
    buildList(3);
    emit client.updateIcon(window->requestBase() + 2, QImage(), -1, 0, 0);
    EXPECT_EQ(window->iconArrived(), (QList<bool>{false, false, true}));
    EXPECT_TRUE(tile(2)->thumbnail().isNull());
    EXPECT_EQ(tile(2)->property("src_width").toInt(), 0);
    EXPECT_EQ(tile(2)->property("src_height").toInt(), 0);
    // toInt() also gives 0 for a property that was never set; isValid() proves that the zero was
    // written.
    EXPECT_TRUE(tile(2)->property("src_width").isValid());
}

// A tile takes 86 pixels of scroll height, so a bar value of 602 puts tile 7 on top. The queue
// then runs 7, 8, 9, 0 to 6.
TEST_F(StripTest, ReorderingWithTileSevenOnTopQueuesFromSevenAndAdvancesTheBase)
{
    buildList(10);
    const int base = window->requestBase();
    QScrollBar* bar = window->dirScrollArea()->verticalScrollBar();
    // setValue() clamps to the range, so the range must be widened first or the bar could stop
    // short of tile 7.
    bar->setRange(0, 10 * 86);
    bar->setValue(7 * 86);
    window->onScroolBarChange();
    const QStringList& paths = window->sourcePaths();
    EXPECT_EQ(window->iconQueue(), paths.mid(7) + paths.mid(0, 7));
    // A whole step of 1000 moves the old numbers out of the new window, which is what makes late
    // answers recognisable.
    EXPECT_EQ(window->requestBase(), base + 1000);

    // A thumbnail still in flight for the old numbering is dropped.
    emit client.updateIcon(base, solid(Qt::red), 0, 10, 10);
    EXPECT_FALSE(window->iconArrived().at(0));
}

TEST_F(StripTest, ShiftClickSelectsTheRangeFromTheCurrentTile)
{
    // The current tile is the fixed end of the range and stays current after the shift-click;
    // indexes 1 to 4 are selected, both ends included.
    buildList(6);
    window->selectTile(tile(1)); // position 2
    window->setBusy(false);
    emit tile(4)->shiftClicked(); // position 5
    QSet<ActionLabel*> expected{tile(1), tile(2), tile(3), tile(4)};
    EXPECT_EQ(window->selection(), expected);
    EXPECT_EQ(window->currentTile(), tile(1));
}

// The first tile is selected by the build itself. Taking it out leaves nothing selected, yet it
// stays the current tile.
TEST_F(StripTest, CtrlClickOnTheOnlySelectedTileDeselectsIt)
{
    buildList(3);
    ActionLabel* first = tile(0);
    ASSERT_EQ(window->selection(), QSet<ActionLabel*>{first});
    emit first->controlClicked();
    EXPECT_TRUE(window->selection().isEmpty());
    EXPECT_EQ(window->currentTile(), first);
}

TEST_F(StripTest, PlainClickDuringAMultiSelectionActsOnRelease)
{
    buildList(3);
    window->setBusy(false);
    emit tile(1)->controlClicked();
    emit tile(2)->controlClicked();
    // The tile selected by the build plus the two control-clicked ones.
    ASSERT_EQ(window->selection().size(), 3);
    // Forgets the earlier load, so a loadImages call counted after the press can only come from
    // the press.
    client.clearCalls();

    const QPoint at(10, 10);
    sendMouse(tile(1), QEvent::MouseButtonPress, at, tile(1)->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(window->selection().size(), 3);
    // The press must leave the selection whole and only note the click; the release then reduces
    // it to the pressed tile and loads that.
    EXPECT_TRUE(tile(1)->isClickPending());
    EXPECT_EQ(client.count(QStringLiteral("loadImages")), 0);

    sendMouse(tile(1), QEvent::MouseButtonRelease, at, tile(1)->mapToGlobal(at), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window->selection(), QSet<ActionLabel*>{tile(1)});
    EXPECT_EQ(window->currentTile(), tile(1));
    EXPECT_EQ(client.last(QStringLiteral("loadImages")).arg(0).toString(), QStringLiteral("/p/IMG_1.JPG"));
    EXPECT_EQ(window->navigationState(), 0);
}

TEST_F(StripTest, DropZoneStartsRightOfTheStrip)
{
    buildList(3);
    window->setBusy(false);
    emit tile(1)->controlClicked();
    // A press hands the selected tile its zone: the view's width plus the
    // strip's, and the view's height.
    const QPoint at(10, 10);
    sendMouse(tile(0), QEvent::MouseButtonPress, at, tile(0)->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton);
    const int width = window->renderView()->width() + window->dirScrollArea()->width();
    ASSERT_EQ(ActionLabel::dropZoneWidth(), width);
    // The probes below use y = 20, which must lie inside the zone for the x limits to be what
    // decides.
    ASSERT_GT(ActionLabel::dropZoneHeight(), 20);
    // The limits are exclusive: x = 115 is still on the strip and 116 is the first hit, while x =
    // width, y = 0 and y = height all miss.
    EXPECT_FALSE(tile(0)->dropsOnView(QPoint(115, 20)));
    EXPECT_TRUE(tile(0)->dropsOnView(QPoint(116, 20)));
    EXPECT_FALSE(tile(0)->dropsOnView(QPoint(width, 20)));
    EXPECT_FALSE(tile(0)->dropsOnView(QPoint(200, 0)));
    EXPECT_FALSE(tile(0)->dropsOnView(QPoint(200, ActionLabel::dropZoneHeight())));
    sendMouse(tile(0), QEvent::MouseButtonRelease, at, tile(0)->mapToGlobal(at), Qt::LeftButton, Qt::NoButton);
}

// With three tiles the state goes 0 at the middle, 1 at the last and 2 back at the first, and
// stepping back loads the picture again.
TEST_F(StripTest, NextAndPreviousWalkTheStrip)
{
    buildList(3);
    window->showNextImage();
    EXPECT_EQ(window->currentTile(), tile(1));
    EXPECT_EQ(window->navigationState(), 0);
    window->showNextImage();
    EXPECT_EQ(window->currentTile(), tile(2));
    EXPECT_EQ(window->navigationState(), 1);
    window->showPreviousImage();
    window->showPreviousImage();
    EXPECT_EQ(window->currentTile(), tile(0));
    EXPECT_EQ(window->navigationState(), 2);
    EXPECT_EQ(client.last(QStringLiteral("loadImages")).arg(0).toString(), QStringLiteral("/p/IMG_0.JPG"));
    // No tile before the first: nothing happens.
    window->showPreviousImage();
    EXPECT_EQ(window->currentTile(), tile(0));
}

} // namespace
