// The thumbnail strip's controller on its own, over a recording host that
// makes real tiles: the builds, the thumbnail answers of pictures that are
// gone, the selection after a new load and previous/next at the ends of the
// strip.
#include "ActionLabel.h"
#include "ThumbnailStripController.h"

#include <QPixmap>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// What the host saw, and what it answers; the test keeps it, the
// controller owns the host.
struct HostRecord
{
    // The controller asks for busy, modified and merged afresh through the host, so a test can
    // change them between two calls on the same strip.
    bool busy = false;
    bool modified = false;
    int scroll = 0;
    // Three tile steps high, so a strip of up to three tiles fits without scrolling; the scrolling
    // test lowers it to two.
    int visible = 3 * ThumbnailStripController::kTileStep;
    // The record owns the tiles and the controller only gets raw pointers, so a tile pointer kept
    // by a test stays usable after its strip is emptied.
    std::vector<std::unique_ptr<ActionLabel>> tiles;
    // Tiles of emptied strips stay alive, so that no new tile takes a gone
    // tile's address and passes for it.
    std::vector<std::unique_ptr<ActionLabel>> removed;
    int stretches = 0;
    bool merged = false;
    // One text entry per logged call, in call order, with the call's name first. The tests find
    // calls by that first word; emptyStrip, addStretch and createTile leave no entry here.
    QStringList calls;

    // startsWith is case sensitive and looks at the beginning only, so "load" counts neither
    // "resetAndLoad" nor "enterLoading" entries. A new entry name that begins with an existing one
    // would be counted with it.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QStringList withPrefix(const QString& prefix) const
    {
        QStringList found;
        for (const QString& call : calls)
            if (call.startsWith(prefix))
                found << call;
        return found;
    }
};

class RecordingStripHost : public ThumbnailStripController::Host
{
public:
    // Holds a reference, so the record has to outlive the host and with it the controller that
    // owns the host.
    explicit RecordingStripHost(HostRecord& record)
        : r(record)
    {
    }
    bool isBusy() const override { return r.busy; }
    bool isModified() const override { return r.modified; }
    bool showsMergedPicture() const override { return r.merged; }
    void showBusyMessage() override { r.calls << QStringLiteral("busyMessage"); }
    // Next and previous are parked without a tile, so a null tile is logged as "-", for example
    // "park 5 -". The path is turned into text at once, so the entry does not depend on the tile
    // later on.
    void parkPendingAction(int id, ActionLabel* tile) override
    {
        r.calls << QStringLiteral("park %1 %2").arg(id).arg(tile ? path(tile) : QStringLiteral("-"));
    }
    // The path is ignored here. The "src_path" the log reads back is therefore the one the
    // controller puts on the tile itself.
    ActionLabel* createTile(const QString& /*path*/) override
    {
        r.tiles.push_back(std::make_unique<ActionLabel>(nullptr, nullptr, QPixmap(), QStringLiteral("LDR"),
                                                        QStringLiteral("JPG")));
        return r.tiles.back().get();
    }
    // Reads the path from the tile's property, so the controller has to set "src_path" before it
    // inserts; otherwise the entry would carry an empty path and the build tests would fail.
    void insertTile(ActionLabel* tile, int index) override
    {
        r.calls << QStringLiteral("insert %1 %2").arg(path(tile)).arg(index);
    }
    void addStretch() override { ++r.stretches; }
    // Moving leaves null pointers behind in tiles, so the clear below destroys no tile. The
    // stretch count restarts too, because it describes the present strip only.
    void emptyStrip() override
    {
        for (auto& tile : r.tiles)
            r.removed.push_back(std::move(tile));
        r.tiles.clear();
        r.stretches = 0;
    }
    void setStripHeight(int height) override { r.calls << QStringLiteral("height %1").arg(height); }
    void finishListStrip() override { r.calls << QStringLiteral("finishListStrip"); }
    void stopWatchingScroll() override { r.calls << QStringLiteral("stopWatchingScroll"); }
    int scrollPosition() const override { return r.scroll; }
    int visibleHeight() const override { return r.visible; }
    // Stores the position as a real scroll area would, so the controller's next look at
    // scrollPosition() sees the result of its own scrolling.
    void scrollTo(int position) override
    {
        r.scroll = position;
        r.calls << QStringLiteral("scrollTo %1").arg(position);
    }
    QSize dropZoneSize() const override { return QSize(600, 400); }
    void clearView() override { r.calls << QStringLiteral("clearView"); }
    void enterNoPictureState() override { r.calls << QStringLiteral("noPicture"); }
    void setupPanelFor(const QString& path) override { r.calls << QStringLiteral("panel ") + path; }
    void enterLoadingState() override { r.calls << QStringLiteral("enterLoading"); }
    // The flag becomes the last word of the entry, "original" or "-", so one string comparison
    // checks both the path and the marking.
    void loadPicture(const QString& path, bool markOriginal) override
    {
        r.calls << QStringLiteral("load %1 %2").arg(path, markOriginal ? "original" : "-");
    }
    void resetAndLoadPicture(const QString& path) override { r.calls << QStringLiteral("resetAndLoad ") + path; }
    void markNextPreviewAsOriginal() override { r.calls << QStringLiteral("markOriginal"); }
    void requestThumbnail(const QString& path, int cmdId) override
    {
        r.calls << QStringLiteral("thumbnail %1 %2").arg(path).arg(cmdId);
    }
    // The picture is not looked at, so a placeholder shown for a failed, null thumbnail is logged
    // like any other.
    void showPlaceholder(ActionLabel* tile, const QImage& /*picture*/) override
    {
        r.calls << QStringLiteral("placeholder ") + path(tile);
    }
    void resetViewCursor() override {}
    void setStatusFileName(const QString& name) override { r.calls << QStringLiteral("status ") + name; }
    void forgetSavePath() override { r.calls << QStringLiteral("forgetSavePath"); }

private:
    // Dereferences the tile without a check; a caller that may hold a null tile has to test it
    // first, as parkPendingAction does.
    static QString path(const ActionLabel* tile) { return tile->property("src_path").toString(); }
    HostRecord& r;
};

// Numbers the names from 0, so the index in the name equals the tile's index in the strip: tile 2
// is IMG_2.JPG. The recording host opens none of these files.
QStringList picturePaths(int n)
{
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << QStringLiteral("/p/IMG_%1.JPG").arg(i);
    return paths;
}

// 28 by 20 pixels, unlike the 3000 by 2000 most tests report with it, so a "src_width" of 3000
// must come from the reported size and not from the image.
QImage thumbnail()
{
    QImage picture(28, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return picture;
}

class StripControllerTest : public ::testing::Test
{
protected:
    // A new load: the strip is cleared and the numbering moves on.
    void newLoad()
    {
        // Clearing comes first and the log is emptied last, so that the calls made by the clearing
        // itself do not count in the test that follows.
        strip.clear();
        strip.advanceNumbering();
        record.calls.clear();
    }
    ActionLabel* tile(int index) const { return strip.tileAt(index); }
    QSet<ActionLabel*> tiles(std::initializer_list<int> indexes) const
    {
        QSet<ActionLabel*> set;
        for (int i : indexes)
            set.insert(tile(i));
        return set;
    }

    // Declared before the strip, so it is built first and destroyed last; the host inside the
    // strip refers to it until the end.
    HostRecord record;
    ThumbnailStripController strip{std::make_unique<RecordingStripHost>(record)};
};

TEST_F(StripControllerTest, ListBuildNumbersTheTilesAfterItsStretchAndLoadsTheFirst)
{
    strip.buildList(picturePaths(3));
    ASSERT_EQ(strip.itemCount(), 4); // three tiles and the trailing stretch
    EXPECT_EQ(record.stretches, 1);
    for (int i = 0; i < 3; ++i) {
        // Positions in a list count from 1, whereas a single file gets position 0.
        EXPECT_EQ(tile(i)->property("src_positionNumbers").toInt(), i + 1);
        EXPECT_EQ(tile(i)->property("src_path").toString(), picturePaths(3).at(i));
    }
    EXPECT_EQ(strip.tileAt(3), nullptr);
    // Each tile goes before the stretch.
    EXPECT_EQ(record.withPrefix(QStringLiteral("insert")),
              (QStringList{"insert /p/IMG_0.JPG 0", "insert /p/IMG_1.JPG 1", "insert /p/IMG_2.JPG 2"}));
    EXPECT_EQ(record.withPrefix(QStringLiteral("load")), QStringList{"load /p/IMG_0.JPG original"});
    EXPECT_EQ(strip.currentTile(), tile(0));
    EXPECT_EQ(strip.selection(), tiles({0}));
    EXPECT_EQ(strip.navigationState(), ThumbnailStripController::FirstOfSeveral);
    EXPECT_EQ(strip.thumbnailQueue(), picturePaths(3));
    EXPECT_EQ(strip.thumbnailArrived(), (QList<bool>{false, false, false}));
}

TEST_F(StripControllerTest, SingleFileHasNoStretchAndPositionZero)
{
    strip.buildSingleFile(QStringLiteral("/p/one.nef"));
    ASSERT_EQ(strip.itemCount(), 1);
    EXPECT_EQ(record.stretches, 0);
    EXPECT_EQ(tile(0)->property("src_positionNumbers").toInt(), 0);
    // Index -1 goes with a strip that has no stretch to stay in front of; list tiles are inserted
    // at their own index instead.
    EXPECT_EQ(record.withPrefix(QStringLiteral("insert")), QStringList{"insert /p/one.nef -1"});
    EXPECT_EQ(strip.navigationState(), ThumbnailStripController::OnlyTile);
    EXPECT_FALSE(strip.hasPrevious());
    EXPECT_FALSE(strip.hasNext());
    EXPECT_EQ(strip.paths(), QStringList{"/p/one.nef"});
    EXPECT_EQ(strip.thumbnailArrived(), QList<bool>{false});
}

TEST_F(StripControllerTest, EmptyFolderGivesTheNoPictureStateAndNoRequest)
{
    strip.buildFolder(QStringList());
    EXPECT_EQ(record.count(QStringLiteral("noPicture")), 1);
    EXPECT_EQ(record.count(QStringLiteral("load")), 0);
    EXPECT_EQ(strip.tileAt(0), nullptr);
    EXPECT_EQ(strip.currentTile(), nullptr);
    // With an empty queue the request must be a quiet no-op, since there is no head to ask for.
    strip.requestQueuedThumbnail();
    EXPECT_EQ(record.count(QStringLiteral("thumbnail")), 0);
}

TEST_F(StripControllerTest, MergeSetSelectsEveryTileAndLoadsNothing)
{
    strip.buildMergeSet(picturePaths(3));
    EXPECT_EQ(strip.selection(), tiles({0, 1, 2}));
    // The first exposure in strip order, the one the merged picture is named after.
    EXPECT_EQ(strip.currentTile(), tile(0));
    EXPECT_EQ(record.count(QStringLiteral("load")), 0);
    EXPECT_EQ(record.count(QStringLiteral("markOriginal")), 1);
    EXPECT_EQ(record.withPrefix(QStringLiteral("panel")), QStringList{"panel /p/IMG_0.JPG"});
    // The selection is a set without order, so this list has to take its order from the strip.
    const QList<const QObject*> ordered = strip.selectedTilesInOrder();
    EXPECT_EQ(ordered, (QList<const QObject*>{tile(0), tile(1), tile(2)}));
}

TEST_F(StripControllerTest, OnlyTheQueuesHeadIsRequestedAndAnArrivedThumbnailNotAgain)
{
    strip.buildList(picturePaths(3));
    const int base = strip.requestBase();
    strip.requestQueuedThumbnail();
    // A request's id is the numbering's base plus the tile's index: base for tile 0, base + 2 for
    // tile 2. The answer comes back with the same id, which is how takeThumbnail finds its tile.
    EXPECT_EQ(record.withPrefix(QStringLiteral("thumbnail")),
              QStringList{QStringLiteral("thumbnail /p/IMG_0.JPG %1").arg(base)});
    // One request empties the whole queue of three, although only the head went to the host.
    EXPECT_TRUE(strip.thumbnailQueue().isEmpty());

    strip.takeThumbnail(base, thumbnail(), 0, 3000, 2000);
    record.calls.clear();
    // Neither call may reach the host: the first picture's thumbnail has just arrived, and the
    // second path belongs to no tile of the strip.
    strip.requestThumbnail(QStringLiteral("/p/IMG_0.JPG"));
    strip.requestThumbnail(QStringLiteral("/p/elsewhere.JPG"));
    EXPECT_EQ(record.count(QStringLiteral("thumbnail")), 0);
    strip.requestThumbnail(QStringLiteral("/p/IMG_2.JPG"));
    EXPECT_EQ(record.withPrefix(QStringLiteral("thumbnail")),
              QStringList{QStringLiteral("thumbnail /p/IMG_2.JPG %1").arg(base + 2)});
}

// Answers that name no tile of the current strip: an earlier numbering, a
// tile past the strip's end, or a strip cleared without a new numbering.
TEST_F(StripControllerTest, ThumbnailAnswersOfPicturesThatAreGoneAreDropped)
{
    strip.buildList(picturePaths(3));
    const int oldBase = strip.requestBase();
    newLoad();
    strip.buildList(picturePaths(1));
    const int base = strip.requestBase();
    ASSERT_NE(base, oldBase);

    strip.takeThumbnail(oldBase, thumbnail(), 0, 3000, 2000);     // the old strip's first tile
    strip.takeThumbnail(oldBase + 2, thumbnail(), 0, 3000, 2000); // a tile that went with it
    strip.takeThumbnail(base + 2, thumbnail(), 0, 3000, 2000);    // past the new strip's end
    EXPECT_EQ(strip.thumbnailArrived(), QList<bool>{false});
    EXPECT_TRUE(tile(0)->image().isNull());
    EXPECT_EQ(record.count(QStringLiteral("placeholder")), 0);
    EXPECT_EQ(record.count(QStringLiteral("status")), 0);

    // The numbering is not advanced here, so base still belongs to the current one; the answer has
    // to be dropped because the strip has no tile 0 any more.
    strip.clear();
    strip.takeThumbnail(base, thumbnail(), 0, 3000, 2000);
    EXPECT_TRUE(strip.thumbnailArrived().isEmpty());
    EXPECT_EQ(record.count(QStringLiteral("placeholder")), 0);
}

TEST_F(StripControllerTest, FirstThumbnailIsThePlaceholderAndNamesThePictureUnlessItFailed)
{
    strip.buildList(picturePaths(2));
    const int base = strip.requestBase();
    // The second tile's answer comes first. It fills that tile's properties but gives no
    // placeholder, because the first tile's picture is the one being loaded.
    strip.takeThumbnail(base + 1, thumbnail(), 0, 3000, 2000);
    EXPECT_EQ(record.count(QStringLiteral("placeholder")), 0);
    EXPECT_EQ(tile(1)->property("src_width").toInt(), 3000);

    // A failed answer has status -1, a null image and no size. It still counts as arrived and
    // still leads to the placeholder call, but it sets no file name in the status.
    strip.takeThumbnail(base, QImage(), -1, 0, 0);
    EXPECT_EQ(record.withPrefix(QStringLiteral("placeholder")), QStringList{"placeholder /p/IMG_0.JPG"});
    EXPECT_EQ(record.count(QStringLiteral("status")), 0);
    EXPECT_EQ(strip.thumbnailArrived(), (QList<bool>{true, true}));
    EXPECT_TRUE(tile(0)->property("src_width").isValid());
}

TEST_F(StripControllerTest, ScrollingReordersTheQueueUntilEveryThumbnailHasArrived)
{
    strip.buildList(picturePaths(4));
    const int base = strip.requestBase();
    record.scroll = 2 * ThumbnailStripController::kTileStep;
    strip.reorderByScrollPosition();
    const QStringList paths = picturePaths(4);
    // Scrolled down by two steps, the strip starts at tile 2, so the queue becomes 2, 3, 0, 1:
    // from the first visible tile to the end, then the ones above it.
    EXPECT_EQ(strip.thumbnailQueue(), paths.mid(2) + paths.mid(0, 2));
    // Reordering moves the base on by 1000, so the four tiles now answer to base + 1000 up to base
    // + 1003.
    EXPECT_EQ(strip.requestBase(), base + 1000);

    // The same position again changes nothing.
    strip.requestQueuedThumbnail();
    strip.reorderByScrollPosition();
    EXPECT_TRUE(strip.thumbnailQueue().isEmpty());
    EXPECT_EQ(strip.requestBase(), base + 1000);

    for (int i = 0; i < 4; ++i)
        strip.takeThumbnail(strip.requestBase() + i, thumbnail(), 0, 30, 20);
    // A changed position would normally reorder the queue, but with all four thumbnails in, the
    // queue stays empty and the base stays put.
    record.scroll = 0;
    strip.reorderByScrollPosition();
    EXPECT_EQ(record.count(QStringLiteral("stopWatchingScroll")), 1);
    EXPECT_TRUE(strip.thumbnailQueue().isEmpty());
    EXPECT_EQ(strip.requestBase(), base + 1000);
}

TEST_F(StripControllerTest, NothingIsSelectedAfterANewLoadAndAParkedClickOnAGoneTileDoesNothing)
{
    strip.buildList(picturePaths(3));
    // With unsaved changes a click is parked instead of carried out, which leaves a pending action
    // that points at a tile about to go.
    record.modified = true;
    ActionLabel* gone = tile(2);
    strip.clickTile(gone);
    EXPECT_EQ(record.withPrefix(QStringLiteral("park")), QStringList{"park 1 /p/IMG_2.JPG"});

    newLoad();
    EXPECT_TRUE(strip.selection().isEmpty());
    EXPECT_EQ(strip.currentTile(), nullptr);
    EXPECT_TRUE(strip.selectedTilesInOrder().isEmpty());
    strip.buildList(picturePaths(2));
    record.calls.clear();
    strip.runParkedAction(ThumbnailStripController::PendingTileClick, gone);
    EXPECT_EQ(record.count(QStringLiteral("resetAndLoad")), 0);
    // Tile 0 is selected by the new build; the parked click on the gone tile has neither added to
    // that nor replaced it.
    EXPECT_EQ(strip.selection(), tiles({0}));
}

TEST_F(StripControllerTest, ClicksWhileBusyOrModifiedChangeNoSelection)
{
    strip.buildList(picturePaths(3));
    record.busy = true;
    strip.clickTile(tile(1));
    EXPECT_EQ(record.withPrefix(QStringLiteral("busyMessage")).size(), 1);
    record.busy = false;
    record.modified = true;
    strip.clickTile(tile(1));
    strip.next();
    strip.previous();
    // The entries follow the order of the calls: the click with its tile, then next and previous,
    // which have none.
    EXPECT_EQ(record.withPrefix(QStringLiteral("park")),
              (QStringList{"park 1 /p/IMG_1.JPG", "park 5 -", "park 6 -"}));
    EXPECT_EQ(strip.selection(), tiles({0}));
    EXPECT_EQ(strip.currentTile(), tile(0));
    // The one load is that of the first picture by buildList; the refused and parked steps add
    // none.
    EXPECT_EQ(record.count(QStringLiteral("load")) + record.count(QStringLiteral("resetAndLoad")), 1);
    // "Save" asks again after every click, answered or not.
    EXPECT_EQ(record.count(QStringLiteral("forgetSavePath")), 2);

    // The question answered: the parked step runs.
    strip.runParkedAction(ThumbnailStripController::PendingNext, nullptr);
    EXPECT_EQ(strip.currentTile(), tile(1));
}

TEST_F(StripControllerTest, ShiftClickSelectsTheRangeUpToTheLastCtrlClickedTile)
{
    strip.buildMergeSet(picturePaths(4));
    // The merge set starts with every tile selected, so each Ctrl click takes one out. After four
    // clicks nothing is selected, yet the last clicked tile, 3, is still the current one.
    strip.ctrlClickTile(tile(0));
    strip.ctrlClickTile(tile(1));
    strip.ctrlClickTile(tile(2));
    strip.ctrlClickTile(tile(3));
    EXPECT_TRUE(strip.selection().isEmpty());
    EXPECT_EQ(strip.currentTile(), tile(3));
    strip.shiftClickTile(tile(1));
    // The range runs from the clicked tile 1 to the current tile 3, both included, and works
    // although the click lies before it. The current tile does not move.
    EXPECT_EQ(strip.selection(), tiles({1, 2, 3}));
    EXPECT_EQ(strip.currentTile(), tile(3));
}

struct SelectCase
{
    const char* name;
    int tiles;
    int index;
    // The expected navigationState() for the selected tile, which depends on both the index and
    // the number of tiles.
    int navigation;
};

class StripSelectTest : public StripControllerTest, public ::testing::WithParamInterface<SelectCase>
{
};

TEST_P(StripSelectTest, SelectingATileSetsItsNeighbours)
{
    const SelectCase& c = GetParam();
    strip.buildList(picturePaths(c.tiles));
    record.calls.clear();
    // In the cases with index 0 the tile is already current after the build, and selecting it must
    // still reset and load its picture.
    strip.selectTile(tile(c.index));
    EXPECT_EQ(strip.navigationState(), c.navigation);
    EXPECT_EQ(strip.currentTile(), tile(c.index));
    EXPECT_EQ(strip.selection(), tiles({c.index}));
    EXPECT_EQ(record.withPrefix(QStringLiteral("resetAndLoad")),
              QStringList{QStringLiteral("resetAndLoad /p/IMG_%1.JPG").arg(c.index)});
    EXPECT_EQ(record.withPrefix(QStringLiteral("status")),
              QStringList{QStringLiteral("status IMG_%1.JPG").arg(c.index)});
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StripSelectTest,
    ::testing::Values(SelectCase{"OnlyTileOfAList", 1, 0, ThumbnailStripController::OnlyTile},
                      SelectCase{"FirstOfTwo", 2, 0, ThumbnailStripController::FirstOfSeveral},
                      SelectCase{"LastOfTwo", 2, 1, ThumbnailStripController::LastOfSeveral},
                      SelectCase{"MiddleOfThree", 3, 1, ThumbnailStripController::InTheMiddle},
                      SelectCase{"LastOfThree", 3, 2, ThumbnailStripController::LastOfSeveral}),
    [](const ::testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

TEST_F(StripControllerTest, NextAndPreviousStopAtTheEndsOfTheStrip)
{
    strip.buildList(picturePaths(3));
    record.calls.clear();
    strip.showPrevious();
    EXPECT_EQ(strip.currentTile(), tile(0));
    // At the end of the strip a step must not touch the host at all: no load, no scrolling and no
    // status change.
    EXPECT_TRUE(record.calls.isEmpty());

    strip.showNext();
    strip.showNext();
    EXPECT_EQ(strip.currentTile(), tile(2));
    EXPECT_EQ(strip.navigationState(), ThumbnailStripController::LastOfSeveral);
    EXPECT_FALSE(strip.hasNext());
    EXPECT_TRUE(strip.hasPrevious());
    record.calls.clear();
    strip.showNext();
    EXPECT_EQ(strip.currentTile(), tile(2));
    EXPECT_TRUE(record.calls.isEmpty());

    strip.showPrevious();
    strip.showPrevious();
    EXPECT_EQ(strip.currentTile(), tile(0));
    EXPECT_EQ(strip.navigationState(), ThumbnailStripController::FirstOfSeveral);
    // Only the next step marks the preview as the original.
    EXPECT_EQ(record.withPrefix(QStringLiteral("load")),
              (QStringList{"load /p/IMG_1.JPG -", "load /p/IMG_0.JPG -"}));

    // Without a current tile (a new load) neither step does anything.
    newLoad();
    strip.showNext();
    strip.showPrevious();
    EXPECT_TRUE(record.calls.isEmpty());
}

TEST_F(StripControllerTest, NextScrollsATileBelowTheVisiblePartIntoView)
{
    strip.buildList(picturePaths(6));
    record.visible = 2 * ThumbnailStripController::kTileStep;
    strip.showNext(); // tile 1 ends at 2 steps: visible
    EXPECT_EQ(record.count(QStringLiteral("scrollTo")), 0);
    strip.showNext(); // tile 2 ends at 3 steps: below
    // Scrolling puts the tile's top edge at the top of the visible part: tile 2 starts at 2 steps,
    // so the position is 2 steps, not the 1 step that would just uncover it.
    EXPECT_EQ(record.withPrefix(QStringLiteral("scrollTo")),
              QStringList{QStringLiteral("scrollTo %1").arg(2 * ThumbnailStripController::kTileStep)});
    record.calls.clear();
    // The position is moved by hand to 4 steps. Tile 1 starts at 1 step, above that, so going back
    // to it has to scroll up to its top edge.
    record.scroll = 4 * ThumbnailStripController::kTileStep;
    strip.showPrevious(); // tile 1 starts above the visible part
    EXPECT_EQ(record.withPrefix(QStringLiteral("scrollTo")),
              QStringList{QStringLiteral("scrollTo %1").arg(ThumbnailStripController::kTileStep)});
}

TEST_F(StripControllerTest, APressHandsTheDropZoneOnlyToASelectedTile)
{
    strip.buildList(picturePaths(2));
    record.scroll = 40;
    // The build selected only tile 0, so this click adds tile 1 to the selection, and the same
    // click further down takes it out again.
    strip.ctrlClickTile(tile(1));
    strip.preparePress(tile(1));
    EXPECT_EQ(ActionLabel::dropZoneWidth(), 600);
    EXPECT_EQ(ActionLabel::dropZoneHeight(), 400);
    strip.ctrlClickTile(tile(1));
    strip.preparePress(tile(1));
    // The drop zone size is static and shared by all tiles, so a press on an unselected tile has
    // to reset it to 0, or the 600 by 400 of the press before would remain.
    EXPECT_EQ(ActionLabel::dropZoneWidth(), 0);
    EXPECT_EQ(ActionLabel::dropZoneHeight(), 0);
}

} // namespace
