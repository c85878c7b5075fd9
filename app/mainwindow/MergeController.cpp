/*
 * Takes a set of exposures from the picker or from the selected tiles towards a merge. The
 * picker's set is stored by setSources and collected once through takeSources; a selection goes
 * through the options dialog to checkAndStart, which tests it and asks the host for the merge.
 * When the picture has unsaved changes, either dialog is parked with the host and opened later by
 * runParkedAction.
 */
#include "MergeController.h"

#include "CAlignmentDlg.h"
#include "CInformationDlg.h"
#include "CMergeHDRWidget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariant>

namespace {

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

// m_host refers to the object m_pHost owns, so m_pHost must stay declared first: members are
// initialised in declaration order.
MergeController::MergeController(std::unique_ptr<Host> host, CMergeHDRWidget* picker, CAlignmentDlg* options,
                                 QObject* parent)
    : QObject(parent)
    , m_pHost(std::move(host))
    , m_host(*m_pHost)
    , m_pPicker(picker)
    , m_pOptions(options)
{
}

bool MergeController::isConsistentMergeSet(const QList<const QObject*>& tiles)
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

// baseName stops at the first dot: untranslated, "a.b.jpg" with a count of 3 gives "a_1And2More".
QString MergeController::mergedPictureName(const QString& currentPath, int count)
{
    // The window's text: it keeps the window's translation.
    return QFileInfo(currentPath).baseName() + QCoreApplication::translate("CMainWindow", "_1And%1More").arg(count - 1);
}

void MergeController::openPicker()
{
    if (m_host.isModified()) {
        m_host.parkPendingAction(PendingPicker);
        return;
    }
    m_pPicker->onClearAll();
    // The run's result is not used: a passed check has already handed the
    // set over through setSources.
    m_pPicker->exec();
}

void MergeController::setSources(const QStringList& files, bool alignment, bool deghosting)
{
    // The set is stored before prepareForNewSet, since the strip built after the client's answer
    // takes it from here.
    m_sources = files;
    m_pOptions->setAlignmentFlag(alignment);
    m_pOptions->setDeghostingFlag(deghosting);
    m_host.prepareForNewSet();
}

QStringList MergeController::takeSources()
{
    QStringList taken;
    taken.swap(m_sources);
    return taken;
}

void MergeController::showOptions()
{
    // The count is set before the parking branch, because runParkedAction opens the dialog without
    // setting it.
    m_pOptions->setSelectCount(m_host.selectedTilesInOrder().size());
    if (m_host.isBusy()) {
        CInformationDlg box(m_host.dialogParent());
        box.setMessageId(kBusyMessage);
        box.exec();
        return;
    }
    if (m_host.isModified())
        m_host.parkPendingAction(PendingOptions);
    else if (m_pOptions->exec() == QDialog::Accepted)
        checkAndStart();
    // Reached after accepting, cancelling and parking alike, but not when busy.
    m_host.forgetSavePath();
}

void MergeController::runParkedAction(int id)
{
    switch (id) {
    case PendingOptions:
        if (m_pOptions->exec() == QDialog::Accepted) {
            m_host.markModified();
            checkAndStart();
        }
        break;
    case PendingPicker:
        m_pPicker->onClearAll();
        m_pPicker->show();
        break;
    default:
        break;
    }
}

bool MergeController::isSelectionConsistent() const
{
    return isConsistentMergeSet(m_host.selectedTilesInOrder());
}

void MergeController::checkAndStart()
{
    if (!isSelectionConsistent()) {
        CInformationDlg box(m_host.dialogParent());
        box.setMessageId(kFormatMessage);
        box.exec();
        return;
    }
    const QList<const QObject*> tiles = m_host.selectedTilesInOrder();
    QStringList paths;
    for (const QObject* tile : tiles)
        paths << tile->property("src_path").toString();
    // Tiles a.jpg and b.jpg are sent as "a.jpg;b.jpg", with the flags the options dialog holds
    // now.
    m_host.requestMerge(paths.join(QLatin1Char(';')), m_pOptions->alignmentFlag(), m_pOptions->deghostingFlag());
    // The placeholder is the set's first exposure in strip order, the one
    // the merged picture is named after.
    m_host.enterMergingState(tiles.isEmpty() ? nullptr : tiles.first());
}
