// The main window's thumbnail strip: the build that every load's reset
// answer starts, the thumbnail requests and answers, the re-ordering by
// scroll position, the selection and previous/next.
#include "CMainWindow.h"

#include "ActionLabel.h"
#include "CAlgorithmWidget.h"
#include "CInformationDlg.h"
#include "CRenderViewWidget.h"
#include "CScrollArea.h"
#include "CVxClient.h"
#include "MergeController.h"
#include "SaveController.h"

#include <QDir>
#include <QFileInfo>
#include <QLayoutItem>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include <functional>

namespace {

const char* const kUnselectedStyle =
    "background-color: rgb(0,0,0);border:3px solid gray;border-radius:8px;padding:2px 4px;";
const char* const kSelectedStyle =
    "background-color: rgb(0,0,0);border:3px solid #587FF0;border-radius:8px;padding:2px 4px;";
// Height of one tile's place in the strip.
constexpr int kTileStep = 86;

void select(ActionLabel* tile, bool selected)
{
    tile->setStyleSheet(QLatin1String(selected ? kSelectedStyle : kUnselectedStyle));
}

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

ActionLabel* CMainWindow::s_pCurrentTile = nullptr;

ActionLabel* CMainWindow::tileAt(int index) const
{
    if (!m_pDirLayout || index < 0 || index >= m_pDirLayout->count())
        return nullptr;
    QLayoutItem* item = m_pDirLayout->itemAt(index);
    return item ? qobject_cast<ActionLabel*>(item->widget()) : nullptr;
}

ActionLabel* CMainWindow::buildTile(const QString& path)
{
    m_iconArrived.append(false);
    classifySourceFile(path);
    auto* tile = new ActionLabel(m_pDirScrollArea, this, QPixmap(), m_sSourceKind, m_sSourceSuffix);
    tile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tile->setProperty("src_path", path);
    const int count = m_pDirLayout->count();
    tile->setProperty("src_positionNumbers", count);
    // Before a trailing stretch; appended to an empty layout.
    m_pDirLayout->insertWidget(count - 1, tile, 0, Qt::AlignHCenter | Qt::AlignTop);
    connect(tile, &ActionLabel::pressClicked, this, &CMainWindow::onChangeImage);
    connect(tile, &ActionLabel::controlClicked, this, &CMainWindow::onCtrlSelectImages);
    connect(tile, &ActionLabel::shiftClicked, this, &CMainWindow::onShiftSelectImages);
    connect(tile, &ActionLabel::allPress, this, &CMainWindow::onDragImagesOfAlignment);
    return tile;
}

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

void CMainWindow::startFirstPicture(ActionLabel* tile, const QString& path, bool load)
{
    // (F1) the panel for the picture's kind.
    classifySourceFile(path);
    if (m_sSourceKind == QLatin1String("LDR"))
        m_pAlgorithmsWidget->setupForLdrImage();
    else if (m_sSourceKind == QLatin1String("RAW"))
        m_pAlgorithmsWidget->setupForRawImage();
    // (F2), (F3)
    disableUndoRedo();
    startProcessing();
    if (!tile)
        return;
    // (F4)
    s_pCurrentTile = tile;
    select(tile, true);
    m_selection.insert(tile);
    // (F5)
    if (load) {
        m_sCurrentPath = path;
        loadCurrentPath(true);
    }
}

void CMainWindow::connectStripScrollBar()
{
    QScrollBar* bar = m_pDirScrollArea->verticalScrollBar();
    if (connect(bar, &QScrollBar::sliderReleased, this, &CMainWindow::onScroolBarChange, Qt::UniqueConnection))
        bar->setValue(0);
}

void CMainWindow::onVxClientResetServerOK(int /*iCmdId*/)
{
    auto sizeView = [this](int n) {
        if (n > 1) {
            m_pRenderWidget->clearImages(true);
            m_nNavigationState = 2;
        } else if (n == 1) {
            m_pRenderWidget->clearImages(true);
            m_nNavigationState = 3;
        }
    };
    // A strip of listed paths (dropped files or a merge set): every path a
    // tile, `eachTile` right after each tile is built, then the scroll bar
    // and the thumbnail queue. The list is emptied.
    auto buildListedStrip = [this, &sizeView](QStringList& paths,
                                              const std::function<void(int, ActionLabel*)>& eachTile) {
        m_sourcePaths = paths;
        const int n = m_sourcePaths.size();
        sizeView(n);
        m_pDirWidget->setMinimumHeight(n * kTileStep);
        m_pDirLayout->addStretch();
        for (int i = 0; i < n; ++i)
            eachTile(i, buildTile(m_sourcePaths.at(i)));
        m_pDirLayout->setContentsMargins(5, 5, 5, 5);
        connectStripScrollBar();
        m_iconQueue += paths;
        paths.clear();
    };

    if (!m_sPendingFolder.isEmpty()) {
        m_pDirLayout->addStretch();
        const QDir folder(m_sPendingFolder);
        const QStringList names = folder.entryList(m_nameFilters, QDir::Files, QDir::Unsorted);
        const int n = names.size();
        sizeView(n);
        if (n == 0) {
            resetControls();
            m_pAlgorithmsWidget->onUpdateBackgroundImg(0, QImage(0, 0, QImage::Format_RGB888));
            m_pRenderWidget->clearImages(false);
        }
        m_pDirWidget->setMinimumHeight(n * kTileStep);
        for (const QString& name : names) {
            const QString path = m_sPendingFolder + QLatin1Char('/') + name;
            m_sourcePaths.append(path);
            ActionLabel* tile = buildTile(path);
            if (m_sourcePaths.size() == 1)
                startFirstPicture(tile, path, true);
        }
        m_pDirLayout->setContentsMargins(5, 5, 5, 5);
        m_iconQueue = m_sourcePaths;
        if (n == 0)
            m_pAlgorithmsWidget->setPanelEnabled(false);
        m_sPendingFolder.clear();
        connectStripScrollBar();
    } else if (!m_sPendingFile.isEmpty()) {
        const QString path = m_sPendingFile;
        m_pRenderWidget->clearImages(true);
        m_pDirWidget->setMinimumHeight(kTileStep);
        // The tile's own arrived flag is the strip's only one.
        ActionLabel* tile = buildTile(path);
        startFirstPicture(tile, path, true);
        m_sourcePaths.append(path);
        m_iconQueue = m_sourcePaths;
        m_nNavigationState = 3;
        m_sPendingFile.clear();
    } else if (!m_dropFiles.isEmpty()) {
        buildListedStrip(m_dropFiles, [this](int i, ActionLabel* tile) {
            if (i == 0)
                startFirstPicture(tile, m_sourcePaths.at(i), true);
        });
    } else if (!m_pMerge->sources().isEmpty()) {
        QStringList sources = m_pMerge->takeSources();
        ActionLabel* first = nullptr;
        buildListedStrip(sources, [this, &first](int i, ActionLabel* tile) {
            select(tile, true);
            m_selection.insert(tile);
            s_pCurrentTile = tile;
            if (i == 0) {
                first = tile;
                startFirstPicture(nullptr, m_sourcePaths.at(i), false);
                m_pAlgorithmsWidget->markNextPreviewAsOriginal();
            }
        });
        // The set's current tile is its first exposure in strip order (the
        // picker's first file), whatever order the selection set keeps.
        s_pCurrentTile = first;
        m_pMerge->checkAndStart();
        m_pSave->setSavedOnce(false);
    }
}

void CMainWindow::iconTimerLoop()
{
    if (m_bConsoleExit)
        return;
    if (!m_sWaitingExternalFile.isEmpty() && !m_bBusy && m_bShowingResult) {
        const QString path = m_sWaitingExternalFile;
        m_sWaitingExternalFile.clear();
        takeHandedOverFile(path);
    }
    if (!gVxClient || gVxClient->isIconImporting() || m_iconQueue.isEmpty())
        return;
    const QString path = m_iconQueue.takeFirst();
    requestNextIcon(path);
    // Only the head of the queue is fetched: the first tile's thumbnail after
    // a build, the top tile's after a re-ordering.
    m_iconQueue.clear();
}

void CMainWindow::requestNextIcon(QString path)
{
    if (path.isEmpty() || m_sourcePaths.isEmpty())
        return;
    const int i = m_sourcePaths.indexOf(path);
    const int id = m_thumbnailIds.commandId(i);
    if (id < 0 || i >= m_iconArrived.size() || m_iconArrived.at(i))
        return;
    if (gVxClient)
        gVxClient->loadIcon(path, 280, 200, id, 0);
    m_pAlgorithmsWidget->markNextPreviewAsOriginal();
}

void CMainWindow::onVxClientUpdateIcon(int iCmdId, QImage img, int iErr, int iSrcWidth, int iSrcHeight)
{
    // A close that waited for the thumbnail import goes on now.
    if (m_bCloseAfterIcons) {
        m_bCloseAfterIcons = false;
        if (gVxClient && gVxClient->isImporting()) {
            m_bCloseAfterImport = true;
            gVxClient->cancelImport();
        } else {
            close();
        }
        return;
    }
    const int i = m_thumbnailIds.tileIndex(iCmdId);
    if (i < 0)
        return;
    ActionLabel* tile = tileAt(i);
    if (!tile || i >= m_iconArrived.size())
        return;
    tile->setPixmap(iErr < 0 ? QPixmap() : QPixmap::fromImage(img));
    m_iconArrived[i] = true;
    tile->setProperty("src_width", iSrcWidth);
    tile->setProperty("src_height", iSrcHeight);
    if (i == 0) {
        m_pRenderWidget->showTileImage(tile, img);
        // A file whose thumbnail cannot be read cannot be loaded either: the
        // status bar must not name a picture the window is not showing (its
        // own failed load has cleared the name, or will).
        if (iErr >= 0)
            setStatusFileName(fileName(tile));
    }
}

void CMainWindow::onScroolBarChange()
{
    QScrollBar* bar = m_pDirScrollArea->verticalScrollBar();
    if (!m_iconArrived.isEmpty() && !m_iconArrived.contains(false)) {
        disconnect(bar, &QScrollBar::sliderReleased, this, &CMainWindow::onScroolBarChange);
        m_pWheelTimer->stop();
        return;
    }
    const int v = bar->value();
    if (v == m_nLastScrollValue)
        return;
    m_nLastScrollValue = v;
    ActionLabel* top = tileAt(v / kTileStep);
    if (!top)
        return;
    const int t = m_sourcePaths.indexOf(sourcePath(top));
    if (t < 0)
        return;
    m_iconQueue = m_sourcePaths.mid(t) + m_sourcePaths.mid(0, t);
    advanceRequestBase();
}

void CMainWindow::onWheelChange()
{
    if (m_pDirScrollArea->wheelMoved()) {
        m_pDirScrollArea->setWheelMoved(false);
        onScroolBarChange();
    }
}

void CMainWindow::onDragImagesOfAlignment()
{
    auto* tile = qobject_cast<ActionLabel*>(sender());
    if (!tile)
        return;
    if (m_selection.contains(tile)) {
        tile->setScrollOffset(m_pDirScrollArea->verticalScrollBar()->value());
        tile->setDropZone(tile, m_selection, m_pRenderWidget->width() + m_pDirScrollArea->width(),
                          m_pRenderWidget->height());
    } else {
        tile->setDropZone(tile, m_selection, 0, 0);
    }
}

void CMainWindow::clearSelection()
{
    for (ActionLabel* tile : qAsConst(m_selection))
        select(tile, false);
    m_selection.clear();
}

void CMainWindow::onChangeImage()
{
    auto* tile = qobject_cast<ActionLabel*>(sender());
    if (m_bBusy)
        showBusyMessage();
    else if (m_bModified)
        parkPendingAction(1, tile);
    else if (tile)
        selectTile(tile);
    m_pSave->setSavedOnce(false);
}

void CMainWindow::selectTile(ActionLabel* tile)
{
    m_pRenderWidget->resetCursor();
    clearSelection();
    disableUndoRedo();
    startProcessing();
    m_pRenderWidget->showTileImage(tile, tile->image());
    m_sCurrentPath = sourcePath(tile);
    if (gVxClient)
        gVxClient->reset(Vesk::CommandId::Load, QString());
    loadCurrentPath(true);
    select(tile, true);
    s_pCurrentTile = tile;
    setStatusFileName(fileName(tile));
    m_selection.insert(tile);
    const int c = m_pDirLayout->count() - 1;
    const int p = position(tile);
    if (c <= 1)
        m_nNavigationState = 3;
    else if (p == 1)
        m_nNavigationState = 2;
    else if (p == c)
        m_nNavigationState = 1;
    else
        m_nNavigationState = 0;
}

void CMainWindow::onCtrlSelectImages()
{
    auto* tile = qobject_cast<ActionLabel*>(sender());
    if (!tile)
        return;
    if (m_selection.contains(tile)) {
        m_selection.remove(tile);
        select(tile, false);
    } else {
        m_selection.insert(tile);
        select(tile, true);
    }
    s_pCurrentTile = tile;
    const int p = position(tile);
    const int c = m_pDirLayout->count() - 1;
    if (p == 1)
        m_nNavigationState = 2;
    else if (p == c)
        m_nNavigationState = 1;
}

void CMainWindow::onShiftSelectImages()
{
    auto* tile = qobject_cast<ActionLabel*>(sender());
    if (!tile)
        return;
    const int b = position(tile);
    const int a = s_pCurrentTile ? position(s_pCurrentTile) : b;
    clearSelection();
    for (int k = qMin(a, b); k <= qMax(a, b); ++k) {
        if (ActionLabel* t = tileAt(k - 1)) {
            m_selection.insert(t);
            select(t, true);
        }
    }
}

void CMainWindow::onNextImage()
{
    if (m_bModified)
        parkPendingAction(5);
    else
        showNextImage();
}

void CMainWindow::onPreviousImage()
{
    if (m_bModified)
        parkPendingAction(6);
    else
        showPreviousImage();
}

void CMainWindow::showNextImage()
{
    // The commands are enabled only where a neighbour exists; without one
    // (or without a current tile) nothing happens.
    const int a = position(s_pCurrentTile);
    ActionLabel* tile = s_pCurrentTile ? tileAt(a) : nullptr;
    if (!tile)
        return;
    clearSelection();
    disableUndoRedo();
    startProcessing();
    const int n = m_pDirLayout->count() - 1;
    m_nNavigationState = (a == n - 1) ? 1 : 0;
    QScrollBar* bar = m_pDirScrollArea->verticalScrollBar();
    const int bottom = a * kTileStep + kTileStep;
    if (bar->value() + m_pDirScrollArea->height() < bottom || bottom < bar->value())
        bar->setValue(a * kTileStep);
    m_sCurrentPath = sourcePath(tile);
    loadCurrentPath(true);
    m_pRenderWidget->showTileImage(tile, tile->image());
    select(tile, true);
    setStatusFileName(fileName(tile));
    m_selection.insert(tile);
    s_pCurrentTile = tile;
    m_pSave->setSavedOnce(false);
}

void CMainWindow::showPreviousImage()
{
    const int a = position(s_pCurrentTile);
    ActionLabel* tile = s_pCurrentTile ? tileAt(a - 2) : nullptr;
    if (!tile)
        return;
    clearSelection();
    disableUndoRedo();
    startProcessing();
    m_nNavigationState = (a - 2 == 0) ? 2 : 0;
    QScrollBar* bar = m_pDirScrollArea->verticalScrollBar();
    const int top = (a - 2) * kTileStep;
    if (!(bar->value() < top && top <= bar->value() + m_pDirScrollArea->height()))
        bar->setValue(top);
    m_sCurrentPath = sourcePath(tile);
    loadCurrentPath(false);
    m_pRenderWidget->showTileImage(tile, tile->image());
    select(tile, true);
    setStatusFileName(fileName(tile));
    m_selection.insert(tile);
    s_pCurrentTile = tile;
    m_pSave->setSavedOnce(false);
}
