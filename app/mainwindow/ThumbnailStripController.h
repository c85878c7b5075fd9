#pragma once

#include "ThumbnailNumbering.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class ActionLabel;

// The window's thumbnail strip: the document's source pictures in strip
// order with their tiles, the thumbnail queue and its request ids, the
// arrived flags, the selection, the current tile and which neighbours it has.
// It builds the strip from a load's reset answer, asks for thumbnails one
// at a time and takes their answers, re-orders the queue by scroll position,
// and runs tile clicks and previous/next. The window keeps the strip's
// widgets, the view, the panel, the client and the busy state and reaches
// them through Host; it makes the tiles, and deletes them when the strip is
// cleared, at the controller's asking. GUI thread only.
//
// The item list mirrors the strip's layout: a tile, or null for a stretch
// (a folder or list build ends with one, a single file has none). A tile's
// "src_positionNumbers" is the item count before it was inserted, so tile n
// of a folder or list has position n and the single file's tile 0.
class ThumbnailStripController : public QObject
{
    Q_OBJECT

public:
    // The commands this flow parks behind the save-changes question.
    enum PendingAction { PendingTileClick = 1, PendingNext = 5, PendingPrevious = 6 };
    // Where the current tile stands (the previous/next commands are enabled
    // from it).
    enum Navigation { InTheMiddle = 0, LastOfSeveral = 1, FirstOfSeveral = 2, OnlyTile = 3 };
    // Height of one tile's place in the strip, in pixels.
    static constexpr int kTileStep = 86;
    // The thumbnail request's size.
    static constexpr int kThumbnailWidth = 280;
    static constexpr int kThumbnailHeight = 200;

    // What the strip needs of the window.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual bool isBusy() const = 0;
        virtual bool isModified() const = 0;
        // Message 3: the window is busy.
        virtual void showBusyMessage() = 0;
        // Asks the save-changes question; the answer runs runParkedAction
        // with `tile`.
        virtual void parkPendingAction(int id, ActionLabel* tile) = 0;

        // A tile for `path` (its kind from the suffix, which the window
        // takes as its source kind), its clicks wired to the window.
        virtual ActionLabel* createTile(const QString& path) = 0;
        // Puts the tile at `index` of the strip's layout (-1: at the end).
        virtual void insertTile(ActionLabel* tile, int index) = 0;
        virtual void addStretch() = 0;
        // Deletes every tile and drops every stretch of the layout.
        virtual void emptyStrip() = 0;
        // The strip widget's minimum height.
        virtual void setStripHeight(int height) = 0;
        // The end of a folder or list build: the layout's margins, and the
        // scroll bar's release watched (moved to 0 when newly watched).
        virtual void finishListStrip() = 0;
        // Every thumbnail has arrived: scrolling re-orders nothing more.
        virtual void stopWatchingScroll() = 0;
        virtual int scrollPosition() const = 0;
        virtual int visibleHeight() const = 0;
        virtual void scrollTo(int position) = 0;
        // Where a dragged selection may land: the view's width plus the
        // strip's, and the view's height.
        virtual QSize dropZoneSize() const = 0;

        // The view's pictures go; a placeholder may follow.
        virtual void clearView() = 0;
        // A folder without pictures: the no-picture state, an empty panel
        // preview, the view cleared and the panel disabled.
        virtual void enterNoPictureState() = 0;
        // The panel set up for the kind of `path`.
        virtual void setupPanelFor(const QString& path) = 0;
        // No undo or redo, and the busy state of a load.
        virtual void enterLoadingState() = 0;
        // Makes `path` the current picture and asks the client to load it;
        // with markOriginal the panel takes its next preview as the original.
        virtual void loadPicture(const QString& path, bool markOriginal) = 0;
        // The same with a client reset between taking the path and loading
        // (a tile click); the reset's answer runs before the load.
        virtual void resetAndLoadPicture(const QString& path) = 0;
        virtual void markNextPreviewAsOriginal() = 0;
        // Asks the client for a thumbnail (kThumbnailWidth x
        // kThumbnailHeight); the panel takes its next preview as the original.
        virtual void requestThumbnail(const QString& path, int cmdId) = 0;
        // The view shows a merged set rather than one tile's picture.
        virtual bool showsMergedPicture() const = 0;
        // The view shows a tile's thumbnail while the picture loads.
        virtual void showPlaceholder(ActionLabel* tile, const QImage& picture) = 0;
        virtual void resetViewCursor() = 0;
        virtual void setStatusFileName(const QString& name) = 0;
        // "Save" asks for a path again.
        virtual void forgetSavePath() = 0;
    };

    // The controller owns its host.
    explicit ThumbnailStripController(std::unique_ptr<Host> host, QObject* parent = nullptr);

    // Builds from a load's reset answer. A folder's and a list's first
    // picture is loaded; a merge set's tiles are all selected and its first
    // picture is not loaded (the merge is the window's next step).
    void buildFolder(const QStringList& paths);
    void buildSingleFile(const QString& path);
    void buildList(const QStringList& paths);
    void buildMergeSet(const QStringList& paths);
    // Before a new load: the tiles go with every list and the selection;
    // the numbering moves on separately.
    void clear();
    void advanceNumbering() { m_numbering.advance(); }

    // The queue's head, when there is one; the rest of the queue is dropped
    // (a build fetches its first thumbnail, a re-ordering the top tile's).
    // The window calls it while no thumbnail import runs.
    void requestQueuedThumbnail();
    // Asks for the thumbnail of `path` unless it has arrived.
    void requestThumbnail(const QString& path);
    // The client's thumbnail answer; ids outside the current numbering and
    // tiles that are gone are dropped.
    void takeThumbnail(int cmdId, const QImage& picture, int error, int sourceWidth, int sourceHeight);
    // The scroll bar's release: the queue starts at the top visible tile
    // and the numbering moves on, so answers in flight are dropped.
    void reorderByScrollPosition();

    // Tile presses and clicks (the sender tile, which may be null).
    void preparePress(ActionLabel* tile);
    void clickTile(ActionLabel* tile);
    void selectTile(ActionLabel* tile);
    void ctrlClickTile(ActionLabel* tile);
    void shiftClickTile(ActionLabel* tile);
    void clearSelection();
    // Previous/next, after the save-changes question.
    void next();
    void previous();
    void showNext();
    void showPrevious();
    // A command this flow parked, after the save-changes question.
    void runParkedAction(int id, ActionLabel* tile);

    const QStringList& paths() const { return m_paths; }
    const QStringList& thumbnailQueue() const { return m_queue; }
    const QList<bool>& thumbnailArrived() const { return m_arrived; }
    const QSet<ActionLabel*>& selection() const { return m_selection; }
    // The selected tiles in strip order (the selection itself is a set).
    QList<const QObject*> selectedTilesInOrder() const;
    // The tile at a layout index, or null (a stretch, or out of range).
    ActionLabel* tileAt(int index) const;
    int itemCount() const { return int(m_items.size()); }
    // The anchor of Shift clicks; null after clear.
    ActionLabel* currentTile() const { return m_pCurrent; }
    int navigationState() const { return m_nNavigation; }
    void setNavigationState(int state) { m_nNavigation = state; }
    bool hasPrevious() const { return m_nNavigation != FirstOfSeveral && m_nNavigation != OnlyTile; }
    bool hasNext() const { return m_nNavigation != LastOfSeveral && m_nNavigation != OnlyTile; }
    int requestBase() const { return m_numbering.base(); }

private:
    ActionLabel* buildTile(const QString& path);
    void addStretch();
    // n > 1 or n = 1: the view is cleared and the navigation set.
    void sizeViewFor(int count);
    // (F1) to (F5) of a build's first picture; F4 and F5 only with a tile.
    void startFirstPicture(ActionLabel* tile, const QString& path, bool load);
    void makeCurrent(ActionLabel* tile);
    void setSelected(ActionLabel* tile, bool selected);
    // The new current tile of previous/next.
    void stepTo(ActionLabel* tile, bool markOriginal);

    std::unique_ptr<Host> m_pHost;
    Host& m_host;
    // The layout's items in order: tiles, null for stretches.
    QList<ActionLabel*> m_items;
    // Source paths in tile order: a tile's index here is its layout index.
    QStringList m_paths;
    QList<bool> m_arrived;
    QStringList m_queue;
    QSet<ActionLabel*> m_selection;
    ActionLabel* m_pCurrent = nullptr;
    int m_nNavigation = InTheMiddle;
    // The scroll position at the last re-ordering; a clear keeps it.
    int m_nLastScrollValue = 0;
    ThumbnailNumbering m_numbering;
};
