#include "CRenderViewWidget.h"

#include "CMainWindow.h"
#include "CVxClient.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace {

// trunc(x + 0.5): the view's rounding of scaled sizes.
double nearest(double x)
{
    return std::trunc(x + 0.5);
}

const QColor kBackground(87, 87, 87);

} // namespace

CRenderViewWidget::CRenderViewWidget(QWidget* parent, CMainWindow* mainWindow)
    : QWidget(parent)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("RenderViewWidget"));
    resetCrop();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 0, 0, 200));
    setPalette(pal);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    m_logoImage.load(QStringLiteral(":/res/brivane/Images/Other/logo.png"));
    setFocusPolicy(Qt::WheelFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_ldrSuffixes = QStringList{"JPG", "JPEG", "JPE", "BMP", "GIF", "TIF", "TIFF", "PNG"};
    m_rawSuffixes = QStringList{"CRW", "CR2", "NEF", "NRW", "ARW", "SRF", "SR2", "PEF", "ORF",
                                "RW2", "RAW", "RAF", "DNG", "MEF", "RWL", "KDC", "FFF"};
    m_hdrSuffixes = QStringList{"HDR", "EXR"};
    m_waitTimer = new QTimer(this);
    m_saveTimer = new QTimer(this);
    connect(m_waitTimer, &QTimer::timeout, this, &CRenderViewWidget::onChangeWaitIcon);
    connect(m_saveTimer, &QTimer::timeout, this, &CRenderViewWidget::onSaveWaitIcon);
    if (gVxClient)
        connect(gVxClient, &Vesk::CVxClient::pipelineInfo, this, &CRenderViewWidget::onWaitInfo);
}

CRenderViewWidget::~CRenderViewWidget() = default;

void CRenderViewWidget::setImageInfo(int /*imageId*/, int width, int height, int cmdId, double scale)
{
    m_sourceWidth = width;
    m_sourceHeight = height;
    m_lastCmdId = cmdId;
    m_previewScale = scale;
}

double CRenderViewWidget::fitZoomFactor()
{
    const double W = m_viewSize.isValid() ? m_viewSize.width() : width();
    const double H = m_viewSize.isValid() ? m_viewSize.height() : height();
    // At 90 and 270 degrees the picture's width lies along the view's height.
    const bool turned = m_rotation == 90 || m_rotation == 270;
    const double along = turned ? m_sourceHeight : m_sourceWidth;
    const double across = turned ? m_sourceWidth : m_sourceHeight;
    double fit = 1.0;
    if (along > 0 && across > 0 && !(W >= along && H >= across))
        fit = std::min(H / across, W / along);
    m_fitFactor = fit;
    if (m_mainWindow)
        m_mainWindow->setZoomSliderValue(fit);
    return fit;
}

void CRenderViewWidget::computeRegion(double z)
{
    m_zoomFactor = z;
    const double W = m_viewSize.isValid() ? m_viewSize.width() : width();
    const double H = m_viewSize.isValid() ? m_viewSize.height() : height();
    const double sw = m_sourceWidth * z;
    const double sh = m_sourceHeight * z;
    const double rw = nearest(sw);
    const double rh = nearest(sh);
    const bool turned = m_rotation == 90 || m_rotation == 270;
    // Along source x the view offers Wx pixels, along source y Hy.
    const double Wx = turned ? H : W;
    const double Hy = turned ? W : H;
    bool wide;
    bool tall;
    if (!turned) {
        if (rw <= W && rh <= H) {
            wide = tall = false;
        } else if (rw > W && rh < H) {
            wide = true;
            tall = false;
        } else if (rw < W && rh > H) {
            wide = false;
            tall = true;
        } else {
            wide = tall = true;
        }
    } else {
        wide = rw > H;
        tall = rh > W;
    }
    m_regionMode = wide || tall;
    m_displayWidth = wide ? Wx : sw;
    m_displayHeight = tall ? Hy : sh;
    m_regionX = wide ? std::trunc((sw - Wx) / (2 * z)) : 0;
    m_regionY = tall ? std::trunc((sh - Hy) / (2 * z)) : 0;
    m_regionWidth = wide ? std::trunc(Wx / z) : m_sourceWidth;
    m_regionHeight = tall ? std::trunc(Hy / z) : m_sourceHeight;
    m_panExtentX = m_displayWidth;
    m_panExtentY = m_displayHeight;
}

bool CRenderViewWidget::requestRegion(double displayW, double displayH, const double region[4], int cmdId,
                                      bool coalesce, double zoom)
{
    if (!gVxClient || m_sourceWidth <= 0 || m_sourceHeight <= 0)
        return false;
    const double s = m_previewScale;
    return gVxClient->getPreview(displayW, displayH, region[0] * s, region[1] * s, region[2] * s, region[3] * s,
                                 m_rotation, cmdId, coalesce, zoom, s);
}

bool CRenderViewWidget::setZoom(double factor, int cmdId)
{
    const double W = m_viewSize.isValid() ? m_viewSize.width() : width();
    const double H = m_viewSize.isValid() ? m_viewSize.height() : height();
    const double s = m_previewScale;
    m_zoomFactor = factor * s;
    m_panOffset = QPoint();
    m_panning = false;
    const bool turned = m_rotation == 90 || m_rotation == 270;
    const double lh = turned ? m_sourceHeight : m_sourceWidth;
    const double lv = turned ? m_sourceWidth : m_sourceHeight;
    m_paintOrigin = QPoint(int(std::trunc(-(lh * m_zoomFactor - W) * 0.5)),
                           int(std::trunc(-(lv * m_zoomFactor - H) * 0.5)));
    computeRegion(factor);
    m_clampedRegion[0] = m_regionX;
    m_clampedRegion[1] = m_regionY;
    m_clampedRegion[2] = m_regionWidth;
    m_clampedRegion[3] = m_regionHeight;
    const double region[4] = {m_regionX, m_regionY, m_regionWidth, m_regionHeight};
    return requestRegion(m_displayWidth, m_displayHeight, region, cmdId, true, m_zoomFactor);
}

void CRenderViewWidget::zoomToFit()
{
    const double fit = fitZoomFactor();
    setZoom(fit, 1);
    if (m_mainWindow)
        m_mainWindow->setZoomSliderValue(fit);
}

void CRenderViewWidget::refreshView(int cmdId)
{
    const double zoom = m_mainWindow ? m_mainWindow->zoomSlider()->value() / 100.0 : m_zoomFactor;
    requestRegion(m_panExtentX, m_panExtentY, m_clampedRegion, cmdId, false, zoom);
}

void CRenderViewWidget::setPreviewScale(double scale)
{
    m_previewScale = scale;
    refreshView(6);
}

void CRenderViewWidget::setRotation(int angle)
{
    m_panning = false;
    m_rotation = angle;
    zoomToFit();
}

void CRenderViewWidget::setPreviewImage(QImage image, bool compose)
{
    if (!image.isNull()) {
        // The least view shows the rendered region as it comes; composing a
        // region that hangs over the picture's edge comes with panning.
        Q_UNUSED(compose);
        m_displayedImage = image;
        m_hasContent = true;
    }
    update();
}

void CRenderViewWidget::centerImage()
{
    if (!m_displayedImage.isNull()) {
        m_imagePos = QPoint(int((width() - m_displayedImage.width()) * 0.5),
                            int((height() - m_displayedImage.height()) * 0.5));
    }
    update();
}

void CRenderViewWidget::setPanOffset(int x, int y)
{
    m_imagePos = QPoint(x, y);
}

void CRenderViewWidget::clearImages(bool hasContent)
{
    m_displayedImage = QImage();
    m_placeholderImage = QImage();
    m_hasContent = hasContent;
    update();
}

void CRenderViewWidget::showTileImage(QObject* tile, QImage picture)
{
    m_thumbnailTile = tile;
    m_rotation = 0;
    if (!picture.isNull() && (picture.width() > width() || picture.height() > height()))
        picture = picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_placeholderImage = picture;
    m_displayedImage = picture;
    update();
}

void CRenderViewWidget::clearTile()
{
    m_thumbnailTile = nullptr;
}

void CRenderViewWidget::applyCrop(const QVector<double>& record)
{
    if (record.size() < 7)
        return;
    m_cropRect[0] = record[0];
    m_cropRect[1] = record[1];
    m_cropRect[2] = record[2];
    m_cropRect[3] = record[3];
    m_cropApplied = true;
    emit updateCutValue(record);
}

void CRenderViewWidget::resetCrop()
{
    for (double& v : m_cropRect)
        v = 0;
    m_cropApplied = false;
}

void CRenderViewWidget::appendCropState(QVector<double>& out) const
{
    for (double v : m_cropRect)
        out.append(v);
    out.append(m_cropApplied ? 1 : 0);
}

void CRenderViewWidget::resetCursor()
{
    m_pickerMode = false;
    setCursor(Qt::OpenHandCursor);
}

void CRenderViewWidget::startWaitAnimation()
{
    m_waitStage = 1;
    m_waitFrame = 0;
    m_waitTimer->start(80);
    update();
}

void CRenderViewWidget::stopWaitAnimation()
{
    m_waitTimer->stop();
    if (m_waitStage == 1)
        m_waitStage = 0;
    update();
}

void CRenderViewWidget::startSaveAnimation()
{
    m_waitStage = 2;
    m_waitFrame = 0;
    m_saveTimer->start(80);
    update();
}

void CRenderViewWidget::stopSaveAnimation()
{
    m_saveTimer->stop();
    if (m_waitStage == 2)
        m_waitStage = 0;
    update();
}

void CRenderViewWidget::setSmallPreview(QImage preview)
{
    m_smallPreview = preview;
}

void CRenderViewWidget::timerLoop()
{
    if (m_mainWindow && !m_mainWindow->isMinimized())
        update();
}

void CRenderViewWidget::onChangeWaitIcon()
{
    m_waitFrame = (m_waitFrame + 1) % 8;
    update();
}

void CRenderViewWidget::onSaveWaitIcon()
{
    m_waitFrame = (m_waitFrame + 1) % 8;
    update();
}

void CRenderViewWidget::onWaitInfo(int iCmdId, int /*icode*/, QString sMsg)
{
    m_lastCmdId = iCmdId;
    m_waitMessage = sMsg;
    if (m_waitStage != 0)
        update();
}

void CRenderViewWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    if (!m_hasContent && m_displayedImage.isNull()) {
        if (!m_logoImage.isNull())
            p.drawImage(QPoint((width() - m_logoImage.width()) / 2, (height() - m_logoImage.height()) / 2),
                        m_logoImage);
    } else if (!m_displayedImage.isNull()) {
        // Centred unless the window placed it (setPanOffset, centerImage).
        QPoint at = m_imagePos;
        if (at.isNull())
            at = QPoint((width() - m_displayedImage.width()) / 2, (height() - m_displayedImage.height()) / 2);
        p.drawImage(at, m_displayedImage);
    }
    if (m_waitStage != 0) {
        const QString caption = m_waitStage == 2
            ? (m_mainWindow && m_mainWindow->isSavingHdr() ? tr("Saving the digital negative...") : tr("Saving..."))
            : tr("Processing...");
        QFont f = font();
        f.setPointSize(14);
        p.setFont(f);
        const QString dots = QString(m_waitFrame % 4, QLatin1Char('.'));
        const QRect box(width() / 2 - 150, height() / 2 - 30, 300, 60);
        p.fillRect(box, QColor(0, 0, 0, 160));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, caption + dots);
    }
}

void CRenderViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize now = size();
    if (!m_viewSize.isValid() || std::abs(now.width() - m_viewSize.width()) > 1
        || std::abs(now.height() - m_viewSize.height()) > 1) {
        m_viewSize = now;
        if (m_sourceWidth > 0 && m_sourceHeight > 0) {
            const double fit = fitZoomFactor();
            setZoom(fit, 1);
            if (m_mainWindow) {
                m_mainWindow->setZoomSliderValue(fit);
                m_mainWindow->setZoomSliderValue(m_zoomFactor);
            }
        }
    } else {
        m_viewSize = now;
        update();
    }
}

void CRenderViewWidget::wheelEvent(QWheelEvent* event)
{
    // Five percent a notch on the window's zoom slider; the slider's own
    // change notification zooms. Nothing moves while a request runs.
    if (!m_mainWindow || m_mainWindow->isBusy() || m_sourceWidth <= 0) {
        event->ignore();
        return;
    }
    QSlider* slider = m_mainWindow->zoomSlider();
    const int delta = event->angleDelta().y();
    if (delta > 0)
        slider->setValue(std::min(slider->maximum(), slider->value() + 5));
    else if (delta < 0)
        slider->setValue(std::max(slider->minimum(), slider->value() - 5));
    event->accept();
}

bool CRenderViewWidget::acceptedSuffix(const QString& path) const
{
    const QString suffix = QFileInfo(path).suffix().toUpper();
    return m_ldrSuffixes.contains(suffix) || m_rawSuffixes.contains(suffix) || m_hdrSuffixes.contains(suffix);
}

void CRenderViewWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CRenderViewWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CRenderViewWidget::dropEvent(QDropEvent* event)
{
    // Local paths only: a URL of another scheme gives an empty local file.
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && acceptedSuffix(path))
            files.append(path);
    }
    if (!files.isEmpty()) {
        event->acceptProposedAction();
        emit dropData(files);
    }
}
