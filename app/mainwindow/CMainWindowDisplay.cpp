// The main window's display: new working pictures and rendered regions into
// the view (the full-size preview answer that ends every request: a load, a
// merge, a live adjustment, a crop), the zoom slider and its buttons, quarter turns, the crop dialog,
// and undo and redo through the panel's history.
#include "CMainWindow.h"

#include "CAlgorithmWidget.h"
#include "CCutDlg.h"
#include "CInformationDlg.h"
#include "CRenderViewWidget.h"
#include "CVxClient.h"
#include "MergeController.h"
#include "ParamSnapshot.h"
#include "ThumbnailStripController.h"

#include <QAction>
#include <QTransform>

#include <cmath>

namespace {

constexpr int kRotationEntry = 3;

// Command ids of the requests whose full-size previews the window answers.
using Vesk::CommandId;
constexpr int kLoadCmd = Vesk::toInt(CommandId::Load);
constexpr int kLiveAdjustCmd = Vesk::toInt(CommandId::Live);
constexpr int kMergeSetCmd = Vesk::toInt(CommandId::MergeSet);
constexpr int kReleaseCmd = Vesk::toInt(CommandId::Release);
constexpr int kPreviewScaleCmd = Vesk::toInt(CommandId::PreviewScale);
constexpr int kSaveCmd = Vesk::toInt(CommandId::Save);
constexpr int kCropRegionCmd = Vesk::toInt(CommandId::CropRegion);

} // namespace

void CMainWindow::setZoomSliderPosition(int position)
{
    disconnect(horizontalSlider_statusbar, &QSlider::valueChanged, this, &CMainWindow::onSetZoomValue);
    horizontalSlider_statusbar->setValue(position);
    connect(horizontalSlider_statusbar, &QSlider::valueChanged, this, &CMainWindow::onSetZoomValue);
}

void CMainWindow::setZoomSliderValue(double factor)
{
    // Truncated, but a factor that came from a slider position (0.29 is
    // 28.999... percent in binary) keeps that position.
    setZoomSliderPosition(int(std::trunc(factor * 100 + 1e-9)));
}

void CMainWindow::onSetZoomValue(int value)
{
    if (m_bFitRequested)
        m_pRenderWidget->zoomToFit();
    else
        m_pRenderWidget->setZoom(value / 100.0, 1);
}

void CMainWindow::onZoomFit()
{
    m_bFitRequested = true;
    const int p = int(std::trunc(m_pRenderWidget->fitZoomFactor() * 100));
    // fitZoomFactor has put the slider there without a zoom of its own.
    if (horizontalSlider_statusbar->value() == p)
        m_pRenderWidget->zoomToFit();
    else
        horizontalSlider_statusbar->setValue(p);
    m_bFitRequested = false;
}

void CMainWindow::onZoomUp()
{
    const int position = std::min(200, horizontalSlider_statusbar->value() + 10);
    setZoomSliderPosition(position);
    onSetZoomValue(position);
}

void CMainWindow::onZoomDown()
{
    if (horizontalSlider_statusbar->value() == 1)
        return;
    const int position = std::max(1, horizontalSlider_statusbar->value() - 10);
    setZoomSliderPosition(position);
    onSetZoomValue(position);
}

void CMainWindow::onZoomOriginal()
{
    horizontalSlider_statusbar->setValue(100);
}

void CMainWindow::onRotateClockwise()
{
    m_nRotation -= 90;
    if (m_nRotation < 0)
        m_nRotation += 360;
    m_pRenderWidget->setRotation(m_nRotation);
    ParamSnapshot snapshot;
    snapshot.value = m_nRotation;
    m_pAlgorithmsWidget->recordSnapshot(kRotationEntry, nullptr, snapshot, false);
    setModified(true);
}

void CMainWindow::onRotateCounterClockwise()
{
    m_nRotation += 90;
    if (m_nRotation >= 360)
        m_nRotation -= 360;
    m_pRenderWidget->setRotation(m_nRotation);
    ParamSnapshot snapshot;
    snapshot.value = m_nRotation;
    m_pAlgorithmsWidget->recordSnapshot(kRotationEntry, nullptr, snapshot, false);
    setModified(true);
}

void CMainWindow::onUndo()
{
    if (!pButton_redo->isEnabled()) {
        pButton_redo->setEnabled(true);
        actRedo->setEnabled(true);
        m_bRedoEnabled = true;
    }
    // The panel sets the unsaved mark from where the history now stands:
    // the first state is unsaved too when a later one was saved.
    if (m_pAlgorithmsWidget->undoStep()) {
        m_bUndoEnabled = false;
        pButton_undo->setEnabled(false);
        actUndo->setEnabled(false);
    }
}

void CMainWindow::onRedo()
{
    if (!pButton_undo->isEnabled()) {
        m_bUndoEnabled = true;
        pButton_undo->setEnabled(true);
        actUndo->setEnabled(true);
    }
    if (m_pAlgorithmsWidget->redoStep()) {
        m_bRedoEnabled = false;
        actRedo->setEnabled(false);
        pButton_redo->setEnabled(false);
    }
}

void CMainWindow::setUndoEnabled(bool enable)
{
    m_bUndoEnabled = enable;
    pButton_undo->setEnabled(enable);
    actUndo->setEnabled(enable);
}

void CMainWindow::setRedoEnabled(bool enable)
{
    m_bRedoEnabled = enable;
    actRedo->setEnabled(enable);
    pButton_redo->setEnabled(enable);
}

void CMainWindow::disableUndoRedo()
{
    actUndo->setEnabled(false);
    actRedo->setEnabled(false);
    pButton_undo->setEnabled(false);
    pButton_redo->setEnabled(false);
    m_bUndoEnabled = false;
    m_bRedoEnabled = false;
}

void CMainWindow::updateEditState(bool edited)
{
    // Called by the panel while the window is still being built.
    if (!actCompare || !m_pAlgorithmsWidget)
        return;
    setWindowModified(m_pAlgorithmsWidget->isModified());
    m_bEdited = edited;
    updateCompareAction(!m_bBusy);
}

void CMainWindow::updateCompareAction(bool ready)
{
    // A comparison disconnects the preview answers: started while a request
    // runs, it would swallow the answer that ends the busy state. While a
    // comparison shows the source, both actions stay on to end it.
    if (!m_bShowingResult)
        return;
    actCompare->setEnabled(ready && (m_bUndoEnabled || m_bEdited));
    actSwitch->setEnabled(ready);
}

void CMainWindow::setModified(bool modified)
{
    m_bModified = modified;
    setWindowModified(modified);
}

void CMainWindow::onVxClientUpdateWorkingImg(int iCmdId, int iSrcWidth, int iSrcHeight, int, int, int iErr,
                                             QString sErr, bool isTIF16, QString, QString, QString, bool)
{
    // A close waited for this import, which it cancelled: the answer (a
    // failure, as a rule) ends the wait, with no message.
    if (m_bCloseAfterImport) {
        finishDeferredClose();
        return;
    }
    disconnect(horizontalSlider_statusbar, &QSlider::valueChanged, this, &CMainWindow::onSetZoomValue);
    m_bSource16Bit = isTIF16;
    m_nLoadError = iErr;
    m_sLoadError = sErr;
    if (iErr < 0) {
        setStatusFileName(QString());
        m_bModified = false;
        setWindowModified(false);
        m_bBusy = false;
        m_pAlgorithmsWidget->setModified(false);
        m_pRenderWidget->stopWaitAnimation();
        resetControls();
        actPrevious->setEnabled(m_pStrip->hasPrevious());
        actNext->setEnabled(m_pStrip->hasNext());
        connect(horizontalSlider_statusbar, &QSlider::valueChanged, this, &CMainWindow::onSetZoomValue);
        CInformationDlg box(this, tr("Image cannot be loaded!"));
        box.setMessageId(4);
        box.exec();
        return;
    }
    if (iCmdId == Vesk::toInt(Vesk::CommandId::Release)) {
        m_pRenderWidget->refreshView(Vesk::toInt(Vesk::CommandId::Release));
    } else if (iCmdId == Vesk::toInt(Vesk::CommandId::PreviewScale)) {
        m_savedImageOffset = m_pRenderWidget->imagePosition();
        m_pRenderWidget->setPreviewScale(1.0);
    } else {
        m_nRotation = 0;
        m_bLoadEndAwaited = true;
        m_pRenderWidget->setImageInfo(0, iSrcWidth, iSrcHeight, iCmdId, 1.0);
        const double fit = m_pRenderWidget->fitZoomFactor();
        m_pRenderWidget->setZoom(fit, iCmdId);
        horizontalSlider_statusbar->setValue(int(std::trunc(fit * 100)));
    }
    connect(horizontalSlider_statusbar, &QSlider::valueChanged, this, &CMainWindow::onSetZoomValue);
}

void CMainWindow::onVxClientUpdateResultImg(int iCmdId, QImage img)
{
    if (img.isNull())
        return;
    if (m_nLoadError < 0) {
        m_bBusy = false;
        m_pRenderWidget->stopWaitAnimation();
        return;
    }
    bool commonEnding = false;
    // The state changes here at once, in the order the answers come; the
    // view makes each picture ready to paint in a pool thread and never lets
    // an older one replace a newer (showRenderedImage).
    // The answers that carry a load's id: the client's restart of its
    // pipeline, rendered before the view's region reached the worker (at the
    // worker's own size), and then the view's fit. Only a picture of the size
    // the view's newest request asked for is shown: neither the restart's nor
    // a fit that a turn has replaced meanwhile. The first answer ends the load
    // (it must end even when a newer request has replaced the fit); a later
    // one sets nothing up again, or it would drop a turn's unsaved mark and
    // its undo step.
    bool show = true;
    if (iCmdId == kLoadCmd || iCmdId == kMergeSetCmd) {
        show = m_pRenderWidget->isAnswerToNewestRequest(img);
        if (!m_bLoadEndAwaited) {
            if (show) {
                m_pRenderWidget->showRenderedImage(img);
                m_pRenderWidget->centerImage();
            }
            return;
        }
        m_bLoadEndAwaited = false;
    }
    switch (iCmdId) {
    case kLoadCmd:
        if (!m_sCurrentPath.isEmpty()) {
            m_pAlgorithmsWidget->reloadPresetList();
            classifySourceFile(m_sCurrentPath);
            if (m_sSourceKind == QLatin1String("RAW") || m_bSource16Bit) {
                m_pAlgorithmsWidget->setupForRawImage();
                m_bSource16Bit = false;
            } else if (m_sSourceKind == QLatin1String("LDR")) {
                m_pAlgorithmsWidget->setupForLdrImage();
            } else if (m_sSourceKind == QLatin1String("HDR")) {
                m_pAlgorithmsWidget->setupForHdrImage();
            }
        }
        commonEnding = true;
        break;
    case kLiveAdjustCmd:
        m_pRenderWidget->showRenderedImage(img);
        m_pRenderWidget->centerImage();
        break;
    case kMergeSetCmd: {
        m_pAlgorithmsWidget->setupForMergedHdrImage(true);
        // Named after the set's first exposure in strip order (the picker's
        // first file): the same set always gets the same name.
        const QList<const QObject*> tiles = m_pStrip->selectedTilesInOrder();
        m_bMergedPictureShown = true;
        if (!tiles.isEmpty())
            setStatusFileName(MergeController::mergedPictureName(tiles.first()->property("src_path").toString(), tiles.size()));
        m_pAlgorithmsWidget->reloadPresetList();
        commonEnding = true;
        break;
    }
    case kReleaseCmd:
        m_pRenderWidget->showRenderedImage(img);
        m_pRenderWidget->centerImage();
        unlockControls();
        m_bBusy = false;
        m_pAlgorithmsWidget->setPanelEnabled(true);
        m_pRenderWidget->stopWaitAnimation();
        break;
    case kPreviewScaleCmd:
        m_bBusy = false;
        m_pRenderWidget->showRenderedImage(img);
        m_pRenderWidget->stopWaitAnimation();
        unlockControls();
        m_pAlgorithmsWidget->setPanelEnabled(true);
        break;
    case kSaveCmd:
        break;
    case kCropRegionCmd: {
        const double fit = m_pRenderWidget->fitZoomFactor();
        m_pRenderWidget->setZoom(fit, 0);
        setZoomSliderValue(fit);
        m_pAlgorithmsWidget->setPanelEnabled(true);
        break;
    }
    default:
        commonEnding = true;
        break;
    }
    if (commonEnding) {
        if (show)
            m_pRenderWidget->showRenderedImage(img);
        m_pRenderWidget->centerImage();
        unlockControls();
        m_bBusy = false;
        // The final answer of a request ends the busy state whole, panel
        // included (a merge disabled it).
        m_pAlgorithmsWidget->setPanelEnabled(true);
        m_pRenderWidget->stopWaitAnimation();
    }
}

void CMainWindow::onVxClientAlginFiles(int /*iCmdId*/, QImage img)
{
    if (!img.isNull())
        m_pRenderWidget->showRenderedImage(img);
}

void CMainWindow::onactCrop()
{
    lockControls();
    m_pAlgorithmsWidget->setPanelEnabled(false);
    m_pRenderWidget->startWaitAnimation();
    m_bBusy = true;
    if (gVxClient)
        gVxClient->setAlgorithmValue(Vesk::AlgorithmParameterId::CutAndRotate, 0, Vesk::CommandId::FullImage);
}

void CMainWindow::onVxClientUpdateFullImg(int /*iCmdId*/, QImage img)
{
    m_bBusy = false;
    m_pRenderWidget->stopWaitAnimation();
    if (m_pCropDialog)
        return; // one crop at a time: the window is locked while it runs
    m_bCropConfirmed = false;
    m_pCropDialog = new CCutDlg(this);
    m_pCropDialog->initImage(img, 0, 0);
    const int result = m_pCropDialog->exec();
    // The dialog deletes itself when it closes.
    m_pCropDialog = nullptr;
    if (result != 0 && m_bCropConfirmed) {
        // The crop runs in the engine now: its answers end the busy state
        // (command 10 refits, the region that follows with command 0 ends
        // it). The view's crop may already have entered the state.
        if (!m_bBusy)
            startProcessing();
        return;
    }
    m_pRenderWidget->zoomToFit();
    unlockControls();
    m_pAlgorithmsWidget->setPanelEnabled(true);
}

void CMainWindow::onCropConfirmed(QImage image, QVector<double> record)
{
    if (image.isNull())
        return;
    m_bModified = true;
    setWindowModified(true);
    m_bCropConfirmed = true;
    m_pRenderWidget->applyCrop(record);
}

void CMainWindow::onSwitch()
{
    if (m_bShowingResult && m_bBusy) {
        showBusyMessage();
        return;
    }
    if (m_bShowingResult) {
        // The source on screen: new renderings must not replace it.
        m_bShowingResult = false;
        if (gVxClient)
            disconnect(gVxClient, &Vesk::CVxClient::updatePreview, this, &CMainWindow::onVxClientUpdateResultImg);
        m_savedImageOffset = m_pRenderWidget->imagePosition();
        m_comparisonOffset = m_pRenderWidget->paintOrigin();
        m_pRenderWidget->setEnabled(false);
        lockControls();
        actCompare->setEnabled(true);
        actSwitch->setEnabled(true);
        m_pAlgorithmsWidget->showHistogramOf(true);
        m_pAlgorithmsWidget->setPanelEnabled(false);
        m_sourceImage = gVxClient ? gVxClient->getSourceImage() : QImage();
        m_resultImage = m_pRenderWidget->image();
        // The source at the size and turn the result shows, painted as it is.
        const double zoom = m_pRenderWidget->zoom();
        const QSize shown(int(std::trunc(m_pRenderWidget->sourceWidth() * zoom)),
                          int(std::trunc(m_pRenderWidget->sourceHeight() * zoom)));
        QImage source = m_sourceImage;
        if (!source.isNull() && !shown.isEmpty())
            source = source.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!source.isNull())
            source = source.transformed(QTransform().rotate(360 - m_pRenderWidget->rotation()));
        m_pRenderWidget->setPanning(false);
        m_pRenderWidget->setPreviewImage(source, false);
        m_pRenderWidget->setPanOffset(m_comparisonOffset.x(), m_comparisonOffset.y());
    } else {
        m_pAlgorithmsWidget->showHistogramOf(false);
        m_bShowingResult = true;
        if (gVxClient)
            connect(gVxClient, &Vesk::CVxClient::updatePreview, this, &CMainWindow::onVxClientUpdateResultImg,
                    Qt::UniqueConnection);
        m_pRenderWidget->setEnabled(true);
        unlockControls();
        m_pAlgorithmsWidget->setPanelEnabled(true);
        m_pRenderWidget->setPreviewImage(m_resultImage, false);
        m_pRenderWidget->setPanning(true);
        m_pRenderWidget->setPanOffset(m_savedImageOffset.x(), m_savedImageOffset.y());
        // A file handed over during the comparison is opened now.
        if (!m_sWaitingExternalFile.isEmpty()) {
            const QString path = m_sWaitingExternalFile;
            m_sWaitingExternalFile.clear();
            takeHandedOverFile(path);
        }
    }
}

void CMainWindow::showTileImage(QObject* tile, QImage image)
{
    m_pRenderWidget->showTileImage(tile, image);
    m_pRenderWidget->centerImage();
}

void CMainWindow::getToneMappingParams(int mode, QList<int>& values) const
{
    m_pAlgorithmsWidget->toneMappingValues(mode, values);
}
