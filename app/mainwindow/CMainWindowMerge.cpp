// The main window's merge flow: the picker behind "Create HDR", the merge
// options for a selection dropped on the view, the check of a selection and
// the load of a merge set.
#include "CMainWindow.h"

#include "ActionLabel.h"
#include "CAlgorithmWidget.h"
#include "CAlignmentDlg.h"
#include "CInformationDlg.h"
#include "CIsSave.h"
#include "CMergeHDRWidget.h"
#include "CRenderViewWidget.h"
#include "CVxClient.h"
#include "SaveController.h"

#include <QFileInfo>
#include <QVBoxLayout>
#include <QVariant>

namespace {

using Vesk::CommandId;

constexpr int kPendingAlignment = 7;
constexpr int kPendingPicker = 9;

constexpr int kBusyMessage = 3;
constexpr int kFormatMessage = 7;

QString upperSuffix(const QObject* tile)
{
    return QFileInfo(tile->property("src_path").toString()).suffix().toUpper();
}

bool isHdrSuffix(const QString& suffix)
{
    return suffix == QLatin1String("HDR") || suffix == QLatin1String("EXR");
}

} // namespace

bool CMainWindow::isConsistentMergeSet(const QList<const QObject*>& tiles)
{
    for (int i = 0; i + 1 < tiles.size(); ++i) {
        const QObject* t = tiles.at(i);
        const QObject* u = tiles.at(i + 1);
        const QString suffix = upperSuffix(t);
        if (isHdrSuffix(suffix))
            return false;
        // Tiles whose thumbnails have not arrived hold no sizes yet: two
        // invalid values compare equal.
        if (t->property("src_width") != u->property("src_width")
            || t->property("src_height") != u->property("src_height") || suffix != upperSuffix(u))
            return false;
    }
    return true;
}

QString CMainWindow::mergedPictureName(const QString& currentPath, int count)
{
    return QFileInfo(currentPath).baseName() + tr("_1And%1More").arg(count - 1);
}

void CMainWindow::onMergeHDRImage()
{
    if (m_bModified) {
        m_nPendingAction = kPendingPicker;
        m_pPendingTile = nullptr;
        m_pIsSaveDlg->exec();
        return;
    }
    m_pMergeHDRWidget->onClearAll();
    // The run's result is not used: a passed check has already handed the
    // set over through setMergeSources.
    m_pMergeHDRWidget->exec();
}

void CMainWindow::setMergeSources(QStringList files, bool alignment, bool deghosting)
{
    m_mergeSources = files;
    m_pAlignmentDlg->setAlignmentFlag(alignment);
    m_pAlignmentDlg->setDeghostingFlag(deghosting);

    m_bLoadedFromDrop = false;
    clearViewState();
    advanceRequestBase();
    m_pSave->setSavedOnce(false);

    m_pRenderWidget->resetCrop();
    m_pRenderWidget->setRotationValue(0);
    m_nRotation = 0;

    if (gVxClient)
        gVxClient->reset(CommandId::Load, QString());
}

void CMainWindow::onShowAlignmentDlg()
{
    m_pAlignmentDlg->setSelectCount(selectedTilesInOrder().size());
    if (m_bBusy) {
        CInformationDlg box(this);
        box.setMessageId(kBusyMessage);
        box.exec();
        return;
    }
    if (m_bModified) {
        m_nPendingAction = kPendingAlignment;
        m_pPendingTile = nullptr;
        m_pIsSaveDlg->exec();
    } else if (m_pAlignmentDlg->exec() == QDialog::Accepted) {
        checkSameSizeAndFormat();
    }
    m_pSave->setSavedOnce(false);
}

QList<const QObject*> CMainWindow::selectedTilesInOrder() const
{
    QList<const QObject*> tiles;
    if (!m_pDirLayout)
        return tiles;
    for (int i = 0; i < m_pDirLayout->count(); ++i) {
        ActionLabel* tile = tileAt(i);
        if (tile && m_selection.contains(tile))
            tiles << tile;
    }
    return tiles;
}

bool CMainWindow::isSelectionConsistent() const
{
    return isConsistentMergeSet(selectedTilesInOrder());
}

void CMainWindow::checkSameSizeAndFormat()
{
    if (!isSelectionConsistent()) {
        CInformationDlg box(this);
        box.setMessageId(kFormatMessage);
        box.exec();
        return;
    }
    const QList<const QObject*> tiles = selectedTilesInOrder();
    QStringList paths;
    for (const QObject* tile : tiles)
        paths << tile->property("src_path").toString();
    if (gVxClient)
        gVxClient->loadImages(paths.join(QLatin1Char(';')), m_pAlignmentDlg->alignmentFlag(),
                              m_pAlignmentDlg->deghostingFlag(), CommandId::MergeSet, m_nColorSpace, m_nIntent,
                              m_pRenderWidget->width(), m_pRenderWidget->height(), 0);

    lockControls();
    m_pAlgorithmsWidget->setPanelEnabled(false);
    m_pRenderWidget->startWaitAnimation();
    m_bBusy = true;

    // The placeholder is the set's first exposure in strip order, the one
    // the merged picture is named after.
    const auto* first = tiles.isEmpty() ? nullptr : qobject_cast<const ActionLabel*>(tiles.first());
    m_pRenderWidget->showTileImage(const_cast<ActionLabel*>(first), first ? first->image() : QImage());
    m_pAlgorithmsWidget->setupForMergedHdrImage(false);
    m_bModified = true;
    setWindowModified(true);
}

void CMainWindow::onMergeToHDR()
{
    // Reached by no signal; the menu it would show has no action to offer,
    // so a multi-selection is left alone.
    if (m_bBusy) {
        CInformationDlg box(this);
        box.setMessageId(kBusyMessage);
        box.exec();
    }
}
