// The main window's side of the merge flow: it wires the merge controller
// (MergeController.cpp: the picker behind "Create HDR", the merge options,
// the check of a selection and the load of a merge set) to its strip, view
// and busy state.
#include "CMainWindow.h"

#include "ActionLabel.h"
#include "CAlgorithmWidget.h"
#include "CInformationDlg.h"
#include "CIsSave.h"
#include "CRenderViewWidget.h"
#include "CVxClient.h"
#include "MergeController.h"
#include "SaveController.h"
#include "ThumbnailStripController.h"

#include <memory>

namespace {

constexpr int kBusyMessageOnMerge = 3;

} // namespace

// What the merge flow needs of the window.
class CMainWindow::MergeHost : public MergeController::Host
{
public:
    explicit MergeHost(CMainWindow& window)
        : m_window(window)
    {
    }
    QWidget* dialogParent() override { return &m_window; }
    bool isBusy() const override { return m_window.m_bBusy; }
    bool isModified() const override { return m_window.m_bModified; }
    void parkPendingAction(int id) override { m_window.parkPendingAction(id); }
    QList<const QObject*> selectedTilesInOrder() const override { return m_window.m_pStrip->selectedTilesInOrder(); }
    void prepareForNewSet() override
    {
        CMainWindow& w = m_window;
        w.m_bLoadedFromDrop = false;
        w.clearViewState();
        w.advanceRequestBase();
        w.m_pSave->setSavedOnce(false);
        w.m_pRenderWidget->resetCrop();
        w.m_pRenderWidget->setRotationValue(0);
        w.m_nRotation = 0;
        if (gVxClient)
            gVxClient->reset(Vesk::CommandId::Load, QString());
    }
    void requestMerge(const QString& paths, bool alignment, bool deghosting) override
    {
        CMainWindow& w = m_window;
        if (gVxClient)
            gVxClient->loadImages(paths, alignment, deghosting, Vesk::CommandId::MergeSet, w.m_nColorSpace,
                                  w.m_nIntent, w.m_pRenderWidget->width(), w.m_pRenderWidget->height(), 0);
    }
    void enterMergingState(const QObject* firstTile) override
    {
        CMainWindow& w = m_window;
        w.lockControls();
        w.m_pAlgorithmsWidget->setPanelEnabled(false);
        w.m_pRenderWidget->startWaitAnimation();
        w.m_bBusy = true;
        const auto* first = qobject_cast<const ActionLabel*>(firstTile);
        w.m_pRenderWidget->showTileImage(const_cast<ActionLabel*>(first), first ? first->image() : QImage());
        w.m_pAlgorithmsWidget->setupForMergedHdrImage(false);
        markModified();
    }
    void markModified() override
    {
        m_window.m_bModified = true;
        m_window.setWindowModified(true);
    }
    void forgetSavePath() override { m_window.m_pSave->setSavedOnce(false); }

private:
    CMainWindow& m_window;
};

void CMainWindow::createMergeController()
{
    m_pMerge = new MergeController(std::make_unique<MergeHost>(*this), m_pMergeHDRWidget, m_pAlignmentDlg, this);
}

void CMainWindow::onMergeHDRImage()
{
    m_pMerge->openPicker();
}

void CMainWindow::setMergeSources(QStringList files, bool alignment, bool deghosting)
{
    m_pMerge->setSources(files, alignment, deghosting);
}

void CMainWindow::onShowAlignmentDlg()
{
    m_pMerge->showOptions();
}

QStringList CMainWindow::mergeFiles() const
{
    return m_pMerge->sources();
}

void CMainWindow::onMergeToHDR()
{
    // Reached by no signal; the menu it would show has no action to offer,
    // so a multi-selection is left alone.
    if (m_bBusy) {
        CInformationDlg box(this);
        box.setMessageId(kBusyMessageOnMerge);
        box.exec();
    }
}
