// The main window's side of handing the picture on: it wires the save
// controller (SaveController.cpp: "Save", "Save As", the sharing window's
// save, the external editor and the save answers) to its picture, busy state
// and unsaved mark, and opens the sharing window with its preview. The
// window writes no picture itself.
#include "CMainWindow.h"

#include "CAlgorithmWidget.h"
#include "CIsSave.h"
#include "CRenderViewWidget.h"
#include "CSettingsDlg.h"
#include "CShareView.h"
#include "CVxClient.h"
#include "SaveController.h"
#include "ThumbnailStripController.h"

#include <QAction>
#include <QTimer>
#include <QTransform>

#include <cmath>
#include <memory>

// What the saves need of the window.
class CMainWindow::SaveHost : public SaveController::Host
{
public:
    explicit SaveHost(CMainWindow& window)
        : m_window(window)
    {
    }
    QWidget* dialogParent() override { return &m_window; }
    bool isBusy() const override { return m_window.m_bBusy; }
    void setThumbnailsPaused(bool paused) override
    {
        if (paused)
            m_window.m_pIconTimer->stop();
        else
            m_window.m_pIconTimer->start();
    }
    void resetCursor() override { m_window.m_pRenderWidget->resetCursor(); }
    QString imageName() const override { return m_window.m_sImageName; }
    bool source16Bit() const override { return m_window.m_bSource16Bit; }
    void setFormatChoice(bool tiff16, bool hdr) override
    {
        m_window.m_bSource16Bit = tiff16;
        m_window.m_bSavingHdr = hdr;
    }
    void enterSavingState() override { m_window.enterSavingState(); }
    void leaveSavingState() override { m_window.leaveSavingState(); }
    void requestSave(const QString& path, int cmdId, bool tif16) override
    {
        m_window.requestSave(path, cmdId, tif16);
    }
    void dropPendingAction() override
    {
        m_window.m_nPendingAction = 0;
        m_window.m_pPendingTile = nullptr;
        m_window.m_bCloseConfirmed = false;
    }
    void clearModifiedMark() override { m_window.setWindowModified(false); }
    void savedAndContinue() override
    {
        m_window.m_pAlgorithmsWidget->setModified(false);
        m_window.m_bModified = false;
        m_window.setWindowModified(false);
        if (m_window.m_nPendingAction != 0)
            m_window.runPendingAction(m_window.m_pPendingTile, m_window.m_nPendingAction);
        m_window.m_nPendingAction = 0;
        m_window.m_pPendingTile = nullptr;
    }
    bool uneditedPictureSaved() override
    {
        // The panel's history knows every adjustment, crop and turn since
        // the picture was opened or merged; it sets the window's mark.
        m_window.m_pAlgorithmsWidget->setStartStateSaved();
        return m_window.m_bModified;
    }

private:
    CMainWindow& m_window;
};

void CMainWindow::createSaveController()
{
    m_pSave = new SaveController(std::make_unique<SaveHost>(*this), this);
}

void CMainWindow::onsaveFile()
{
    m_pSave->save();
}

bool CMainWindow::onsaveFileAs()
{
    return m_pSave->saveAs();
}

void CMainWindow::onExportTophotoshop()
{
    m_pSave->exportToEditor();
}

void CMainWindow::startSave(const QString& path, int cmdId)
{
    m_pSave->startSave(path, cmdId);
}

CShareSaver* CMainWindow::shareSaver() const
{
    return m_pSave;
}

QString CMainWindow::savePath() const
{
    return m_pSave->savePath();
}

QString CMainWindow::editorFile() const
{
    return m_pSave->editorFile();
}

bool CMainWindow::isSavedOnce() const
{
    return m_pSave->isSavedOnce();
}

void CMainWindow::enterSavingState()
{
    m_pRenderWidget->resetCursor();
    lockControls();
    m_pRenderWidget->startSaveAnimation();
    m_pAlgorithmsWidget->setPanelEnabled(false);
    m_bBusy = true;
}

void CMainWindow::leaveSavingState()
{
    m_pRenderWidget->stopSaveAnimation();
    unlockControls();
    actPrevious->setEnabled(m_pStrip->hasPrevious());
    actNext->setEnabled(m_pStrip->hasNext());
    m_pAlgorithmsWidget->setPanelEnabled(true);
    m_bBusy = false;
}

void CMainWindow::requestSave(const QString& path, int cmdId, bool tif16)
{
    CAlgorithmWidget::ParameterValues values{};
    QVector<QPoint> curve;
    m_pAlgorithmsWidget->currentParameterValues(values, curve);
    // The save worker turns the picture by this entry.
    values[size_t(Vesk::toInt(Vesk::AlgorithmParameterId::Rotation))] = m_nRotation;
    QVector<double> crop;
    m_pRenderWidget->appendCropState(crop);
    // Passed along for the client's callers; the client does not read it.
    const int precision = m_pSettingsDlg->isFullSizePrecision() ? 1 : 0;
    if (gVxClient)
        gVxClient->saveImage(path, values.data(), crop, m_nColorSpace, m_nQuality, tif16,
                             static_cast<Vesk::CommandId>(cmdId), 0, precision, 1);
}

QImage CMainWindow::sharePreview(const QImage& preview, int width, int height, int rotation, int* orientation)
{
    const bool turnedSideways = rotation == 90 || rotation == 270;
    QImage p;
    if (width <= 480 && height <= 400) {
        p = preview.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        *orientation = 0;
    } else if (width > height) {
        const int h = static_cast<int>(std::trunc(double(height) / (width + 0.5) * 480));
        p = preview.scaled(480, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        *orientation = turnedSideways ? -1 : 1;
    } else {
        const int w = static_cast<int>(std::trunc(double(width) / (height + 0.5) * 400));
        p = preview.scaled(w, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        *orientation = turnedSideways ? 1 : -1;
    }
    // A whole turn is no turn: rotating by 360 degrees in floating point
    // could grow the picture by a pixel.
    const int angle = ((360 - rotation) % 360 + 360) % 360;
    if (angle != 0 && !p.isNull())
        p = p.transformed(QTransform().rotate(angle), Qt::SmoothTransformation);
    return p;
}

void CMainWindow::onShare()
{
    const QImage small = m_pAlgorithmsWidget->latestSmallPreview().copy();
    CShareView view(this, shareSaver(), gVxClient);
    int width = 0;
    int height = 0;
    if (gVxClient)
        gVxClient->getCacheSize(&width, &height);
    if (m_pRenderWidget->isCropApplied()) {
        const QRectF crop = m_pRenderWidget->cropRect();
        width = static_cast<int>(crop.width());
        height = static_cast<int>(crop.height());
    }
    int orientation = 0;
    const QImage preview = sharePreview(small, width, height, m_pRenderWidget->rotation(), &orientation);
    view.setPreviewImage(preview, orientation);
    view.exec();
}
