/*
 * Keeps a strip of picture tiles in step with parallel lists: m_items for the layout, m_paths for
 * the sources and m_arrived for the thumbnails, so one index names the same tile in each. A build
 * expects these lists to be empty, so clear() comes first. Thumbnail requests carry an id made
 * from the tile's index, and takeThumbnail() turns that id back into the index. Clicks and
 * previous/next move the selection, m_pCurrent and the navigation state, and reach the window
 * through Host.
 */
#include "ThumbnailStripController.h"

#include "ActionLabel.h"

#include <QFileInfo>
#include <QPixmap>
#include <QVariant>

namespace {

int position(const ActionLabel* tile)
{
    return tile ? tile->property("src_positionNumbers").toInt() : 0;
}

QString sourcePath(const ActionLabel* tile)
{
    return tile->property("src_path").toString();
}

QString fileName(const ActionLabel* tile)
{
    return QFileInfo(sourcePath(tile)).fileName();
}

} // namespace

// m_host is bound to *m_pHost, not to the parameter, which is empty after the move; this relies on
// m_pHost being declared before m_host.
ThumbnailStripController::ThumbnailStripController(std::unique_ptr<Host> host, QObject* parent)
    : QObject(parent)
    , m_pHost(std::move(host))
    , m_host(*m_pHost)
{
}

ActionLabel* ThumbnailStripController::tileAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QList<const QObject*> ThumbnailStripController::selectedTilesInOrder() const
{
    QList<const QObject*> tiles;
    for (ActionLabel* tile : m_items)
        if (tile && m_selection.contains(tile))
            tiles << tile;
    return tiles;
}

void ThumbnailStripController::setSelected(ActionLabel* tile, bool selected)
{
    tile->setStyleSheet(QLatin1String(selected ? ActionLabel::selectedStyle : ActionLabel::unselectedStyle));
}

void ThumbnailStripController::addStretch()
{
    m_host.addStretch();
    m_items.append(nullptr);
}

// Numbers a tile and puts it at the same place in the layout and in m_items. In a folder or list
// the stretch is already there, so the first tile sees a count of 1 and gets position 1 and index
// 0, the second position 2 and index 1. A single file starts from a count of 0, which gives
// position 0 and index -1, meaning append.
ActionLabel* ThumbnailStripController::buildTile(const QString& path)
{
    m_arrived.append(false);
    ActionLabel* tile = m_host.createTile(path);
    tile->setProperty("src_path", path);
    const int count = itemCount();
    tile->setProperty("src_positionNumbers", count);
    // Before a trailing stretch; appended to an empty layout.
    const int index = count - 1;
    m_host.insertTile(tile, index);
    if (index < 0)
        m_items.append(tile);
    else
        m_items.insert(index, tile);
    return tile;
}

void ThumbnailStripController::sizeViewFor(int count)
{
    if (count > 1) {
        m_host.clearView();
        m_nNavigation = FirstOfSeveral;
    } else if (count == 1) {
        m_host.clearView();
        m_nNavigation = OnlyTile;
    }
}

// A null tile stops after the panel and busy steps, which is how buildMergeSet() keeps its own
// selection and current tile.
void ThumbnailStripController::startFirstPicture(ActionLabel* tile, const QString& path, bool load)
{
    // (F1) the panel for the picture's kind; (F2), (F3) no undo, busy.
    m_host.setupPanelFor(path);
    m_host.enterLoadingState();
    if (!tile)
        return;
    // (F4)
    m_pCurrent = tile;
    setSelected(tile, true);
    m_selection.insert(tile);
    // (F5)
    if (load)
        m_host.loadPicture(path, true);
}

void ThumbnailStripController::buildFolder(const QStringList& paths)
{
    // The stretch goes in before the tiles because buildTile() inserts each one ahead of it;
    // without it the second tile would get index 0 and land in front of the first.
    addStretch();
    const int n = paths.size();
    sizeViewFor(n);
    if (n == 0)
        m_host.enterNoPictureState();
    m_host.setStripHeight(n * kTileStep);
    for (const QString& path : paths) {
        m_paths.append(path);
        ActionLabel* tile = buildTile(path);
        if (m_paths.size() == 1)
            startFirstPicture(tile, path, true);
    }
    m_queue = m_paths;
    m_host.finishListStrip();
}

void ThumbnailStripController::buildSingleFile(const QString& path)
{
    m_host.clearView();
    m_host.setStripHeight(kTileStep);
    // The tile's own arrived flag is the strip's only one.
    ActionLabel* tile = buildTile(path);
    startFirstPicture(tile, path, true);
    m_paths.append(path);
    m_queue = m_paths;
    m_nNavigation = OnlyTile;
}

void ThumbnailStripController::buildList(const QStringList& paths)
{
    m_paths = paths;
    const int n = m_paths.size();
    sizeViewFor(n);
    m_host.setStripHeight(n * kTileStep);
    addStretch();
    for (int i = 0; i < n; ++i) {
        ActionLabel* tile = buildTile(m_paths.at(i));
        if (i == 0)
            startFirstPicture(tile, m_paths.at(i), true);
    }
    m_host.finishListStrip();
    m_queue += paths;
}

void ThumbnailStripController::buildMergeSet(const QStringList& paths)
{
    m_paths = paths;
    const int n = m_paths.size();
    sizeViewFor(n);
    m_host.setStripHeight(n * kTileStep);
    addStretch();
    ActionLabel* first = nullptr;
    for (int i = 0; i < n; ++i) {
        ActionLabel* tile = buildTile(m_paths.at(i));
        setSelected(tile, true);
        m_selection.insert(tile);
        m_pCurrent = tile;
        if (i == 0 && !m_host.showsMergedPicture()) {
            first = tile;
            startFirstPicture(nullptr, m_paths.at(i), false);
            m_host.markNextPreviewAsOriginal();
        }
    }
    m_host.finishListStrip();
    m_queue += paths;
    // The set's current tile is its first exposure in strip order (the
    // picker's first file), whatever order the selection set keeps.
    m_pCurrent = first;
}

// The selection set is emptied directly rather than through clearSelection(), which would restyle
// tiles the host has just deleted. Everything that holds tile pointers must be reset together
// here. The numbering, the navigation state and the last scroll value are left alone.
void ThumbnailStripController::clear()
{
    m_host.emptyStrip();
    m_items.clear();
    m_paths.clear();
    m_queue.clear();
    m_arrived.clear();
    m_selection.clear();
    m_pCurrent = nullptr;
}

void ThumbnailStripController::requestQueuedThumbnail()
{
    if (m_queue.isEmpty())
        return;
    const QString path = m_queue.takeFirst();
    requestThumbnail(path);
    // Only the head of the queue is fetched: the first tile's thumbnail after
    // a build, the top tile's after a re-ordering.
    m_queue.clear();
}

// Maps the path to its tile index and that to a request id: with base 2000, index 3 gives 2003,
// while index 1000 or an unknown path (index -1) gives -1 and ends the request. The id test must
// come before m_arrived.at(i), because it rules out a negative index.
void ThumbnailStripController::requestThumbnail(const QString& path)
{
    if (path.isEmpty() || m_paths.isEmpty())
        return;
    const int i = m_paths.indexOf(path);
    const int id = m_numbering.commandId(i);
    if (id < 0 || i >= m_arrived.size() || m_arrived.at(i))
        return;
    m_host.requestThumbnail(path, id);
}

void ThumbnailStripController::takeThumbnail(int cmdId, const QImage& picture, int error, int sourceWidth,
                                             int sourceHeight)
{
    // Undoes commandId(): with base 2000 the id 2003 is tile 3, while 1003, sent before the base
    // moved on, gives -1 and is dropped.
    const int i = m_numbering.tileIndex(cmdId);
    if (i < 0)
        return;
    ActionLabel* tile = tileAt(i);
    if (!tile || i >= m_arrived.size())
        return;
    tile->setPixmap(error < 0 ? QPixmap() : QPixmap::fromImage(picture));
    // A failed thumbnail counts as arrived too, so the tile is not asked for again and
    // reorderByScrollPosition() can reach the point where nothing is outstanding.
    m_arrived[i] = true;
    tile->setProperty("src_width", sourceWidth);
    tile->setProperty("src_height", sourceHeight);
    // A merged set's picture and name are the set's: the first tile's
    // thumbnail, when it comes after the merge has answered, changes neither.
    if (i == 0 && !m_host.showsMergedPicture()) {
        m_host.showPlaceholder(tile, picture);
        // A file whose thumbnail cannot be read cannot be loaded either: the
        // status bar must not name a picture the window is not showing (its
        // own failed load has cleared the name, or will).
        if (error >= 0)
            m_host.setStatusFileName(fileName(tile));
    }
}

void ThumbnailStripController::reorderByScrollPosition()
{
    if (!m_arrived.isEmpty() && !m_arrived.contains(false)) {
        m_host.stopWatchingScroll();
        return;
    }
    const int v = m_host.scrollPosition();
    if (v == m_nLastScrollValue)
        return;
    m_nLastScrollValue = v;
    // With steps of 86 pixels, a scroll value of 200 gives index 2, the tile cut by the view's top
    // edge.
    ActionLabel* top = tileAt(v / kTileStep);
    if (!top)
        return;
    const int t = m_paths.indexOf(sourcePath(top));
    if (t < 0)
        return;
    // Rotates the paths instead of cutting them: for five tiles and t = 2 the queue holds tiles 2,
    // 3, 4, 0, 1.
    m_queue = m_paths.mid(t) + m_paths.mid(0, t);
    m_numbering.advance();
}

void ThumbnailStripController::preparePress(ActionLabel* tile)
{
    if (!tile)
        return;
    if (m_selection.contains(tile)) {
        tile->setScrollOffset(m_host.scrollPosition());
        const QSize zone = m_host.dropZoneSize();
        tile->setDropZone(tile, m_selection, zone.width(), zone.height());
    } else {
        tile->setDropZone(tile, m_selection, 0, 0);
    }
}

void ThumbnailStripController::clearSelection()
{
    for (ActionLabel* tile : qAsConst(m_selection))
        setSelected(tile, false);
    m_selection.clear();
}

// The busy test wins over the modified one, and a parked click leaves the selection untouched
// until runParkedAction() brings the tile back.
void ThumbnailStripController::clickTile(ActionLabel* tile)
{
    if (m_host.isBusy())
        m_host.showBusyMessage();
    else if (m_host.isModified())
        m_host.parkPendingAction(PendingTileClick, tile);
    else if (tile)
        selectTile(tile);
    m_host.forgetSavePath();
}

void ThumbnailStripController::selectTile(ActionLabel* tile)
{
    m_host.resetViewCursor();
    clearSelection();
    m_host.enterLoadingState();
    m_host.showPlaceholder(tile, tile->image());
    m_host.resetAndLoadPicture(sourcePath(tile));
    setSelected(tile, true);
    m_pCurrent = tile;
    m_host.setStatusFileName(fileName(tile));
    m_selection.insert(tile);
    // c is the number of tiles when a stretch closes the strip: five pictures make six items and c
    // = 5, so position 5 is the last. A single file has one item, so c = 0 and it counts as the
    // only tile.
    const int c = itemCount() - 1;
    const int p = position(tile);
    if (c <= 1)
        m_nNavigation = OnlyTile;
    else if (p == 1)
        m_nNavigation = FirstOfSeveral;
    else if (p == c)
        m_nNavigation = LastOfSeveral;
    else
        m_nNavigation = InTheMiddle;
}

// Changes the selection without loading a picture. The tile becomes current even when it was just
// deselected, so a later Shift click starts from it.
void ThumbnailStripController::ctrlClickTile(ActionLabel* tile)
{
    if (!tile)
        return;
    if (m_selection.contains(tile)) {
        m_selection.remove(tile);
        setSelected(tile, false);
    } else {
        m_selection.insert(tile);
        setSelected(tile, true);
    }
    m_pCurrent = tile;
    const int p = position(tile);
    const int c = itemCount() - 1;
    if (p == 1)
        m_nNavigation = FirstOfSeveral;
    else if (p == c)
        m_nNavigation = LastOfSeveral;
}

// Selects the closed range between the current and the clicked tile, in either direction:
// positions 4 and 2 cover layout indexes 1 to 3. m_pCurrent is not moved, so further Shift clicks
// keep the same anchor.
void ThumbnailStripController::shiftClickTile(ActionLabel* tile)
{
    if (!tile)
        return;
    const int b = position(tile);
    const int a = m_pCurrent ? position(m_pCurrent) : b;
    clearSelection();
    for (int k = qMin(a, b); k <= qMax(a, b); ++k) {
        if (ActionLabel* t = tileAt(k - 1)) {
            m_selection.insert(t);
            setSelected(t, true);
        }
    }
}

void ThumbnailStripController::next()
{
    if (m_host.isModified())
        m_host.parkPendingAction(PendingNext, nullptr);
    else
        showNext();
}

void ThumbnailStripController::previous()
{
    if (m_host.isModified())
        m_host.parkPendingAction(PendingPrevious, nullptr);
    else
        showPrevious();
}

void ThumbnailStripController::showNext()
{
    // The commands are enabled only where a neighbour exists; without one
    // (or without a current tile) nothing happens. Tile n of a list has
    // position n and layout index n - 1: the next one is at index n.
    const int a = position(m_pCurrent);
    ActionLabel* tile = m_pCurrent ? tileAt(a) : nullptr;
    if (!tile)
        return;
    clearSelection();
    m_host.enterLoadingState();
    const int n = itemCount() - 1;
    m_nNavigation = (a == n - 1) ? LastOfSeveral : InTheMiddle;
    const int scroll = m_host.scrollPosition();
    // a is the new tile's index, so its place runs from a * 86 to (a + 1) * 86, for index 4 from
    // 344 to 430. The strip moves when that lower edge is outside the view, and the tile's top is
    // then asked for as the scroll position.
    const int bottom = a * kTileStep + kTileStep;
    if (scroll + m_host.visibleHeight() < bottom || bottom < scroll)
        m_host.scrollTo(a * kTileStep);
    stepTo(tile, true);
}

void ThumbnailStripController::showPrevious()
{
    // The previous tile sits two below the current position: from position 3 it is index 1 with
    // its top at 86, and from position 1 the index is -1, so nothing happens.
    const int a = position(m_pCurrent);
    ActionLabel* tile = m_pCurrent ? tileAt(a - 2) : nullptr;
    if (!tile)
        return;
    clearSelection();
    m_host.enterLoadingState();
    m_nNavigation = (a - 2 == 0) ? FirstOfSeveral : InTheMiddle;
    const int scroll = m_host.scrollPosition();
    const int top = (a - 2) * kTileStep;
    if (!(scroll < top && top <= scroll + m_host.visibleHeight()))
        m_host.scrollTo(top);
    stepTo(tile, false);
}

// Shared end of both steps; the callers have already cleared the old selection, so the tile
// inserted here is the only one selected.
void ThumbnailStripController::stepTo(ActionLabel* tile, bool markOriginal)
{
    m_host.loadPicture(sourcePath(tile), markOriginal);
    m_host.showPlaceholder(tile, tile->image());
    setSelected(tile, true);
    m_host.setStatusFileName(fileName(tile));
    m_selection.insert(tile);
    m_pCurrent = tile;
    m_host.forgetSavePath();
}

// Calls the select and show routines directly, not clickTile(), next() or previous(), which would
// test the modified state and could park the action again.
void ThumbnailStripController::runParkedAction(int id, ActionLabel* tile)
{
    switch (id) {
    case PendingTileClick:
        // The clicked tile may have gone with a new load in the meantime.
        if (tile && m_items.contains(tile))
            selectTile(tile);
        break;
    case PendingNext:
        showNext();
        break;
    case PendingPrevious:
        showPrevious();
        break;
    default:
        break;
    }
}
