// The main window's side of the thumbnail strip: it wires the strip
// controller (ThumbnailStripController.cpp: the builds, the thumbnail
// requests and answers, the re-ordering by scroll position, the selection
// and previous/next) to the strip's widgets, the view, the panel and the
// client, and decides from a load's reset answer what the strip is built of.
#include "CMainWindow.h"

#include "ActionLabel.h"
#include "CAlgorithmWidget.h"
#include "CRenderViewWidget.h"
#include "CScrollArea.h"
#include "CVxClient.h"
#include "MergeController.h"
#include "SaveController.h"
#include "ThumbnailStripController.h"

#include <QDir>
#include <QLayoutItem>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

// What the strip needs of the window.
class CMainWindow::StripHost : public ThumbnailStripController::Host
{
public:
    explicit StripHost(CMainWindow& window)
        : m_window(window)
    {
    }
    bool isBusy() const override { return m_window.m_bBusy; }
    bool isModified() const override { return m_window.m_bModified; }
    void showBusyMessage() override { m_window.showBusyMessage(); }
    void parkPendingAction(int id, ActionLabel* tile) override { m_window.parkPendingAction(id, tile); }

    // Classifying comes first because the constructor below takes kind and suffix from the
    // window's members. The tile is created and wired here but joins the layout only through
    // insertTile.
    ActionLabel* createTile(const QString& path) override
    {
        CMainWindow& w = m_window;
        w.classifySourceFile(path);
        auto* tile = new ActionLabel(w.m_pDirScrollArea, &w, QPixmap(), w.m_sSourceKind, w.m_sSourceSuffix);
        tile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The window's slots find their tile through sender(), so they depend on being called by
        // these signals.
        connect(tile, &ActionLabel::pressClicked, &w, &CMainWindow::onChangeImage);
        connect(tile, &ActionLabel::controlClicked, &w, &CMainWindow::onCtrlSelectImages);
        connect(tile, &ActionLabel::shiftClicked, &w, &CMainWindow::onShiftSelectImages);
        connect(tile, &ActionLabel::allPress, &w, &CMainWindow::onDragImagesOfAlignment);
        return tile;
    }
    void insertTile(ActionLabel* tile, int index) override
    {
        m_window.m_pDirLayout->insertWidget(index, tile, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
    void addStretch() override { m_window.m_pDirLayout->addStretch(); }
    void emptyStrip() override
    {
        // Tiles are deleted, stretches dropped: the strip widget is empty after.
        QVBoxLayout* layout = m_window.m_pDirLayout;
        // takeAt() hands the layout item over to the caller, and deleting a widget's item does not
        // delete the widget, so tile and item are deleted separately. A stretch has no widget, the
        // cast gives null and only the item goes. Tiles die at once, so no pointer to them may be
        // used afterwards.
        while (layout->count() > 0) {
            QLayoutItem* item = layout->takeAt(0);
            if (auto* tile = qobject_cast<ActionLabel*>(item->widget()))
                delete tile;
            delete item;
        }
    }
    void setStripHeight(int height) override { m_window.m_pDirWidget->setMinimumHeight(height); }
    void finishListStrip() override
    {
        CMainWindow& w = m_window;
        w.m_pDirLayout->setContentsMargins(5, 5, 5, 5);
        QScrollBar* bar = w.m_pDirScrollArea->verticalScrollBar();
        // With Qt::UniqueConnection, connect() fails if the connection already exists. The strip
        // therefore jumps to the top only when watching starts anew after stopWatchingScroll, and
        // keeps its position if the list is finished again while watched.
        if (connect(bar, &QScrollBar::sliderReleased, &w, &CMainWindow::onScroolBarChange, Qt::UniqueConnection))
            bar->setValue(0);
    }
    // Besides silencing the scroll bar, this prepares the next finishListStrip, which can connect
    // afresh and so scrolls back to the top.
    void stopWatchingScroll() override
    {
        CMainWindow& w = m_window;
        disconnect(w.m_pDirScrollArea->verticalScrollBar(), &QScrollBar::sliderReleased, &w,
                   &CMainWindow::onScroolBarChange);
        w.m_pWheelTimer->stop();
    }
    int scrollPosition() const override { return m_window.m_pDirScrollArea->verticalScrollBar()->value(); }
    int visibleHeight() const override { return m_window.m_pDirScrollArea->height(); }
    void scrollTo(int position) override { m_window.m_pDirScrollArea->verticalScrollBar()->setValue(position); }
    // View and strip side by side count as one area: a view of 900 by 600 beside a strip 150 wide
    // gives 1050 by 600.
    QSize dropZoneSize() const override
    {
        const CMainWindow& w = m_window;
        return QSize(w.m_pRenderWidget->width() + w.m_pDirScrollArea->width(), w.m_pRenderWidget->height());
    }

    void clearView() override { m_window.m_pRenderWidget->clearImages(true); }
    void enterNoPictureState() override
    {
        CMainWindow& w = m_window;
        w.resetControls();
        // A QImage of size 0 by 0 is a null image, so the panel is given no background.
        w.m_pAlgorithmsWidget->onUpdateBackgroundImg(0, QImage(0, 0, QImage::Format_RGB888));
        w.m_pRenderWidget->clearImages(false);
        w.m_pAlgorithmsWidget->setPanelEnabled(false);
    }
    // Classifies again, because the members may still describe the last tile created instead of
    // the picture about to be shown. Only LDR and RAW choose a panel setup here.
    void setupPanelFor(const QString& path) override
    {
        CMainWindow& w = m_window;
        w.classifySourceFile(path);
        if (w.m_sSourceKind == QLatin1String("LDR"))
            w.m_pAlgorithmsWidget->setupForLdrImage();
        else if (w.m_sSourceKind == QLatin1String("RAW"))
            w.m_pAlgorithmsWidget->setupForRawImage();
    }
    void enterLoadingState() override
    {
        m_window.disableUndoRedo();
        m_window.startProcessing();
    }
    bool showsMergedPicture() const override { return m_window.m_bMergedPictureShown; }
    // The path has to be in m_sCurrentPath before loadCurrentPath runs, which takes no path of its
    // own.
    void loadPicture(const QString& path, bool markOriginal) override
    {
        m_window.m_bMergedPictureShown = false;
        m_window.m_sCurrentPath = path;
        m_window.loadCurrentPath(markOriginal);
    }
    // Differs from loadPicture in resetting the client first and in marking the next preview as
    // the original every time.
    void resetAndLoadPicture(const QString& path) override
    {
        // The reset answers at once; a build it starts may take the current
        // path over before the load below reads it.
        m_window.m_bMergedPictureShown = false;
        m_window.m_sCurrentPath = path;
        if (gVxClient)
            gVxClient->reset(Vesk::CommandId::Load, QString());
        m_window.loadCurrentPath(true);
    }
    void markNextPreviewAsOriginal() override { m_window.m_pAlgorithmsWidget->markNextPreviewAsOriginal(); }
    void requestThumbnail(const QString& path, int cmdId) override
    {
        if (gVxClient)
            gVxClient->loadIcon(path, ThumbnailStripController::kThumbnailWidth,
                                ThumbnailStripController::kThumbnailHeight, cmdId, 0);
        m_window.m_pAlgorithmsWidget->markNextPreviewAsOriginal();
    }
    void showPlaceholder(ActionLabel* tile, const QImage& picture) override
    {
        m_window.m_pRenderWidget->showTileImage(tile, picture);
    }
    void resetViewCursor() override { m_window.m_pRenderWidget->resetCursor(); }
    void setStatusFileName(const QString& name) override { m_window.setStatusFileName(name); }
    void forgetSavePath() override { m_window.m_pSave->setSavedOnce(false); }

private:
    CMainWindow& m_window;
};

// The controller owns the host through the unique_ptr, and the window owns the controller as its
// QObject parent. The host refers back to the window, so neither may outlive it.
void CMainWindow::createStripController()
{
    m_pStrip = new ThumbnailStripController(std::make_unique<StripHost>(*this), this);
}

// Asks for m_sCurrentPath at the present size of the view, so the view should have its final
// layout by then. Without a client no request goes out, but the panel is still marked if asked.
void CMainWindow::loadCurrentPath(bool markOriginal)
{
    if (gVxClient) {
        gVxClient->loadImages(m_sCurrentPath, false, false, Vesk::CommandId::Load, m_nColorSpace, m_nIntent,
                              m_pRenderWidget->width(),
                              m_pRenderWidget->height(), 0);
        gVxClient->firstToneMapPending = true;
    }
    if (markOriginal)
        m_pAlgorithmsWidget->markNextPreviewAsOriginal();
}

// Second half of every load: the opening methods record a source and send a reset, and this answer
// turns the source into a strip. A reset with nothing recorded, such as one from
// resetAndLoadPicture, finds all four sources empty and builds nothing.
void CMainWindow::onVxClientResetServerOK(int /*iCmdId*/)
{
    // The first recorded source wins; the build empties it.
    if (!m_sPendingFolder.isEmpty()) {
        const QDir folder(m_sPendingFolder);
        QStringList paths;
        // entryList() returns bare names, so the folder is put in front: "/pics" and "a.jpg" give
        // "/pics/a.jpg". Subfolders are not searched, and QDir::Unsorted leaves the order to the
        // file system.
        for (const QString& name : folder.entryList(m_nameFilters, QDir::Files, QDir::Unsorted))
            paths << m_sPendingFolder + QLatin1Char('/') + name;
        m_pStrip->buildFolder(paths);
        // Cleared once used, as are the file and the drop list below. A source left in place would
        // be built again at the next reset and would hide those further down the chain.
        m_sPendingFolder.clear();
    } else if (!m_sPendingFile.isEmpty()) {
        m_pStrip->buildSingleFile(m_sPendingFile);
        m_sPendingFile.clear();
    } else if (!m_dropFiles.isEmpty()) {
        m_pStrip->buildList(m_dropFiles);
        m_dropFiles.clear();
    } else if (!m_pMerge->sources().isEmpty()) {
        // The strip gets the merge pictures before the merge is started. takeSources is called
        // only in this branch, after sources() has shown that there are some.
        m_pStrip->buildMergeSet(m_pMerge->takeSources());
        m_pMerge->checkAndStart();
        m_pSave->setSavedOnce(false);
    }
}

// Each tick first looks for a handed-over file that can now be taken, then lets the strip send one
// queued thumbnail request, unless the client is still importing one.
void CMainWindow::iconTimerLoop()
{
    if (m_bConsoleExit)
        return;
    if (!m_sWaitingExternalFile.isEmpty() && !m_bBusy && m_bShowingResult) {
        // The copy is needed: takeHandedOverFile takes a reference and clears
        // m_sWaitingExternalFile itself, so passing the member would empty the path before it is
        // loaded. If the window cannot take the file after all, it is stored again.
        const QString path = m_sWaitingExternalFile;
        m_sWaitingExternalFile.clear();
        takeHandedOverFile(path);
    }
    if (!gVxClient || gVxClient->isIconImporting())
        return;
    m_pStrip->requestQueuedThumbnail();
}

void CMainWindow::requestNextIcon(QString path)
{
    m_pStrip->requestThumbnail(path);
}

// Thumbnail answers normally go to the strip. When a close is waiting, this answer is dropped, and
// the close either goes on at once or waits once more for a running picture import to be
// cancelled.
void CMainWindow::onVxClientUpdateIcon(int iCmdId, QImage img, int iErr, int iSrcWidth, int iSrcHeight)
{
    // A close that waited for the thumbnail import goes on now.
    if (m_bCloseAfterIcons) {
        m_bCloseAfterIcons = false;
        if (gVxClient && gVxClient->isImporting()) {
            // Set before the cancel is sent, so that the flag is already there when its answer
            // arrives.
            m_bCloseAfterImport = true;
            gVxClient->cancelImport();
        } else {
            close();
        }
        return;
    }
    m_pStrip->takeThumbnail(iCmdId, img, iErr, iSrcWidth, iSrcHeight);
}

void CMainWindow::onScroolBarChange()
{
    m_pStrip->reorderByScrollPosition();
}

// QScrollBar::sliderReleased is not emitted for wheel scrolling, so wheel moves take this second
// way to the re-ordering. Clearing the flag first makes one re-ordering serve all wheel moves
// since the last call.
void CMainWindow::onWheelChange()
{
    if (m_pDirScrollArea->wheelMoved()) {
        m_pDirScrollArea->setWheelMoved(false);
        onScroolBarChange();
    }
}

// sender() is set only while a signal is being delivered. Called directly, this slot and the click
// slots below would pass on a null tile.
void CMainWindow::onDragImagesOfAlignment()
{
    m_pStrip->preparePress(qobject_cast<ActionLabel*>(sender()));
}

void CMainWindow::clearSelection()
{
    m_pStrip->clearSelection();
}

void CMainWindow::onChangeImage()
{
    m_pStrip->clickTile(qobject_cast<ActionLabel*>(sender()));
}

void CMainWindow::selectTile(ActionLabel* tile)
{
    m_pStrip->selectTile(tile);
}

void CMainWindow::onCtrlSelectImages()
{
    m_pStrip->ctrlClickTile(qobject_cast<ActionLabel*>(sender()));
}

void CMainWindow::onShiftSelectImages()
{
    m_pStrip->shiftClickTile(qobject_cast<ActionLabel*>(sender()));
}

void CMainWindow::onNextImage()
{
    m_pStrip->next();
}

void CMainWindow::onPreviousImage()
{
    m_pStrip->previous();
}

void CMainWindow::showNextImage()
{
    m_pStrip->showNext();
}

void CMainWindow::showPreviousImage()
{
    m_pStrip->showPrevious();
}

// This and the next three getters return references into the strip controller, not copies. Take a
// copy before doing something that may rebuild the strip or change the selection while you
// iterate.
const QStringList& CMainWindow::sourcePaths() const
{
    return m_pStrip->paths();
}

const QStringList& CMainWindow::iconQueue() const
{
    return m_pStrip->thumbnailQueue();
}

const QList<bool>& CMainWindow::iconArrived() const
{
    return m_pStrip->thumbnailArrived();
}

const QSet<ActionLabel*>& CMainWindow::selection() const
{
    return m_pStrip->selection();
}

int CMainWindow::navigationState() const
{
    return m_pStrip->navigationState();
}

void CMainWindow::setNavigationState(int state)
{
    m_pStrip->setNavigationState(state);
}

int CMainWindow::requestBase() const
{
    return m_pStrip->requestBase();
}

ActionLabel* CMainWindow::tileAt(int index) const
{
    return m_pStrip->tileAt(index);
}

ActionLabel* CMainWindow::currentTile() const
{
    return m_pStrip->currentTile();
}
