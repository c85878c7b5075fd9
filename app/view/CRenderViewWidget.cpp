// The image view's state, zoom model and region requests; painting is in
// CRenderViewPaint.cpp, the crop state in CRenderViewCrop.cpp, the mouse,
// wheel and drops in CRenderViewMouse.cpp.
#include "CRenderViewWidget.h"

#include "CVxClient.h"
#include "IMainWindowServices.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QResizeEvent>
#include <QSlider>
#include <QTimer>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// trunc(x + 0.5): the view's rounding of scaled sizes.
double nearest(double x)
{
    return std::trunc(x + 0.5);
}

// A quotient that is 0 instead of infinite or not a number.
double safeDiv(double a, double b)
{
    if (b == 0.0 || !std::isfinite(a) || !std::isfinite(b))
        return 0.0;
    const double q = a / b;
    return std::isfinite(q) ? q : 0.0;
}

// A picture the painter draws without converting it at every paint.
QImage paintReady(QImage picture)
{
    if (!picture.isNull() && picture.format() != QImage::Format_RGB32
        && picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
    return picture;
}

// The tile picture's smooth scaling, run in a pool thread.
QImage smoothTilePicture(const QImage& picture, const QSize& target)
{
    return paintReady(picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

CRenderViewWidget::CRenderViewWidget(QWidget* parent, IMainWindowServices* mainWindow)
    : QWidget(parent)
    , m_mainWindow(mainWindow)
{
    setupUi(this);
    resetCrop();
    widget->hide();
    m_info->hide();
    m_pQrogressBar->hide();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 0, 0, 200));
    setPalette(pal);
    m_pickerCursor = new QCursor(QPixmap(QStringLiteral(":/res/brivane/Images/Algorightm/mousePickerPen.png")), 3, 3);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    m_logoImage.load(QStringLiteral(":/res/brivane/Images/Other/logo.png"));
    m_hintImage.load(QStringLiteral(":/res/brivane/Images/Other/ShowLeft.png"));
    setFocusPolicy(Qt::WheelFocus);
    setMouseTracking(true);
    // Every paint fills the whole view. No WA_PaintOnScreen: on Qt 5 a shown
    // widget with it gets an inactive painter and paints nothing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_ldrSuffixes = QStringList{"JPG", "JPEG", "JPE", "BMP", "GIF", "TIF", "TIFF", "PNG"};
    m_rawSuffixes = QStringList{"CRW", "CR2", "NEF", "NRW", "ARW", "SRF", "SR2", "PEF", "ORF",
                                "RW2", "RAW", "RAF", "DNG", "MEF", "RWL", "KDC", "FFF"};
    m_hdrSuffixes = QStringList{"HDR", "EXR"};
    for (int i = 0; i < 8; ++i)
        m_waitFrames[i].load(QStringLiteral(":/res/brivane/Images/Other/%1.png").arg(i + 1));
    m_progressBackground.load(QStringLiteral(":/res/brivane/Images/Other/progressBackground.png"));
    m_progressBackground2.load(QStringLiteral(":/res/brivane/Images/Other/progressBackground2.png"));
    m_waitTimer = new QTimer(this);
    m_saveTimer = new QTimer(this);
    connect(m_waitTimer, &QTimer::timeout, this, &CRenderViewWidget::onChangeWaitIcon);
    connect(m_saveTimer, &QTimer::timeout, this, &CRenderViewWidget::onSaveWaitIcon);
    if (gVxClient)
        connect(gVxClient, &Vesk::CVxClient::pipelineInfo, this, &CRenderViewWidget::onWaitInfo);
}

CRenderViewWidget::~CRenderViewWidget()
{
    disconnect(m_waitTimer, &QTimer::timeout, this, &CRenderViewWidget::onChangeWaitIcon);
    delete m_waitTimer;
    m_waitTimer = nullptr;
    delete m_pickerCursor;
}

double CRenderViewWidget::viewW() const
{
    return m_viewSize.isValid() ? m_viewSize.width() : width();
}

double CRenderViewWidget::viewH() const
{
    return m_viewSize.isValid() ? m_viewSize.height() : height();
}

void CRenderViewWidget::setImageInfo(int /*imageId*/, int width, int height, int cmdId, double scale)
{
    m_sourceWidth = width;
    m_sourceHeight = height;
    m_lastCmdId = cmdId;
    m_previewScale = scale;
}

double CRenderViewWidget::fitZoomFactor()
{
    const double W = viewW();
    const double H = viewH();
    // At 90 and 270 degrees the picture's width lies along the view's height.
    const double along = turned() ? m_sourceHeight : m_sourceWidth;
    const double across = turned() ? m_sourceWidth : m_sourceHeight;
    double fit = 1.0;
    // An empty picture fits as it is (no division by zero).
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
    const double W = viewW();
    const double H = viewH();
    const double sw = m_sourceWidth * z;
    const double sh = m_sourceHeight * z;
    const double rw = nearest(sw);
    const double rh = nearest(sh);
    // Along source x the view offers Wx pixels, along source y Hy.
    const double Wx = turned() ? H : W;
    const double Hy = turned() ? W : H;
    bool wide;
    bool tall;
    if (!turned()) {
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
    m_regionX = wide ? std::trunc(safeDiv(sw - Wx, 2 * z)) : 0;
    m_regionY = tall ? std::trunc(safeDiv(sh - Hy, 2 * z)) : 0;
    m_regionWidth = wide ? std::trunc(safeDiv(Wx, z)) : m_sourceWidth;
    m_regionHeight = tall ? std::trunc(safeDiv(Hy, z)) : m_sourceHeight;
    m_panExtentX = m_displayWidth;
    m_panExtentY = m_displayHeight;
}

bool CRenderViewWidget::sendRegion(double displayW, double displayH, const QRectF& region, int cmdId, bool coalesce,
                                   double zoom)
{
    // No picture, no request: the client has nothing to render.
    if (!gVxClient || m_sourceWidth <= 0 || m_sourceHeight <= 0)
        return false;
    // The worker renders at the display size cut to whole pixels (at least
    // two), turned with the picture.
    const int w = displayW < 1 ? 2 : int(displayW);
    const int h = displayH < 1 ? 2 : int(displayH);
    m_requestedPictureSize = turned() ? QSize(h, w) : QSize(w, h);
    const double s = m_previewScale;
    return gVxClient->getPreview(displayW, displayH, region.x() * s, region.y() * s, region.width() * s,
                                 region.height() * s, m_rotation, static_cast<Vesk::CommandId>(cmdId),
                                 coalesce ? Vesk::Coalescing::KeepNewest : Vesk::Coalescing::Queue, zoom, s);
}

bool CRenderViewWidget::setZoom(double factor, int cmdId)
{
    const double W = viewW();
    const double H = viewH();
    const double s = m_previewScale;
    m_zoomFactor = factor * s;
    m_panOffset = QPoint();
    m_panning = false;
    const double lh = turned() ? m_sourceHeight : m_sourceWidth;
    const double lv = turned() ? m_sourceWidth : m_sourceHeight;
    m_paintOrigin = QPoint(int(std::trunc(-(lh * m_zoomFactor - W) * 0.5)),
                           int(std::trunc(-(lv * m_zoomFactor - H) * 0.5)));
    computeRegion(factor);
    m_panExtentX = m_displayWidth;
    m_panExtentY = m_displayHeight;
    m_clampedRegion = region();
    return sendRegion(m_displayWidth, m_displayHeight, m_clampedRegion, cmdId, true, m_zoomFactor);
}

void CRenderViewWidget::zoomToFit()
{
    const double fit = fitZoomFactor();
    setZoom(fit, 1);
    if (m_mainWindow)
        m_mainWindow->setZoomSliderValue(fit);
}

void CRenderViewWidget::setRotation(int angle)
{
    m_panning = false;
    m_rotation = angle;
    rebuildRotatedPreview();
    zoomToFit();
}

void CRenderViewWidget::refreshView(int cmdId)
{
    const double zoom = m_mainWindow && m_mainWindow->zoomSlider() ? m_mainWindow->zoomSlider()->value() / 100.0
                                                                   : m_zoomFactor;
    sendRegion(m_panExtentX, m_panExtentY, m_clampedRegion, cmdId, false, zoom);
}

void CRenderViewWidget::setPreviewScale(double scale)
{
    m_previewScale = scale;
    refreshView(6);
}

void CRenderViewWidget::setPreviewImage(QImage image, bool compose)
{
    if (!image.isNull()) {
        m_contentRect = image.rect();
        QImage shown = image;
        if (compose) {
            const RegionLayout layout = layoutRegion(image);
            if (layout.canvas)
                shown = composeOnCanvas(image, layout);
        }
        // Painting a 24-bit picture makes Qt convert it at every paint: the
        // conversion is done once here.
        setShownImage(paintReady(shown));
    }
    update();
}

void CRenderViewWidget::showRenderedImage(const QImage& image)
{
    if (image.isNull()) {
        update();
        return;
    }
    m_contentRect = image.rect();
    const RegionLayout layout = layoutRegion(image);
    const bool ready = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!layout.canvas && ready) {
        setShownImage(image);
        update();
        return;
    }
    // The conversion (and a canvas) would hold the GUI thread for a fresh
    // picture's memory: a pool thread makes it, and the picture shown so far
    // stays until it is ready, unless a newer picture has come meanwhile.
    setShownImage(m_displayedImage);
    const quint64 generation = m_displayGeneration;
    m_pendingSize = layout.canvas ? layout.canvasSize : image.size();
    m_pendingImage = layout.canvas ? QtConcurrent::run(composeOnCanvas, image, layout)
                                   : QtConcurrent::run(paintReady, image);
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        if (generation == m_displayGeneration && watcher->future().resultCount() > 0)
            setShownImage(watcher->result());
        watcher->deleteLater();
        update();
    });
    watcher->setFuture(m_pendingImage);
}

void CRenderViewWidget::setShownImage(const QImage& image)
{
    // A picture still being made ready in a pool thread is older than this one.
    ++m_displayGeneration;
    m_pendingImage = QFuture<QImage>();
    m_pendingSize = QSize();
    m_displayedImage = image;
}

QImage CRenderViewWidget::image() const
{
    // The newest picture, even while a pool thread still makes it ready
    // (result() runs a task not yet started in this thread).
    if (m_pendingSize.isValid())
        return m_pendingImage.result();
    return m_displayedImage;
}

QSize CRenderViewWidget::shownSize() const
{
    return m_pendingSize.isValid() ? m_pendingSize : m_displayedImage.size();
}

QRectF CRenderViewWidget::mapRectToDisplay(double x, double y, double w, double h) const
{
    switch (m_rotation) {
    case 90:
        return QRectF(y, m_displayWidth - x - w, h, w);
    case 180:
        return QRectF(m_displayWidth - x - w, m_displayHeight - y - h, w, h);
    case 270:
        return QRectF(m_displayHeight - y - h, x, h, w);
    default:
        return QRectF(x, y, w, h);
    }
}

CRenderViewWidget::RegionLayout CRenderViewWidget::layoutRegion(const QImage& rendered)
{
    RegionLayout layout;
    const double W = viewW();
    const double H = viewH();
    if (m_displayWidth == m_panExtentX && m_displayHeight == m_panExtentY) {
        m_imageOrigin = QPoint(int(std::trunc((W - rendered.width()) * 0.5 + 0.5)),
                               int(std::trunc((H - rendered.height()) * 0.5 + 0.5)));
        return layout;
    }
    const int cw = int(nearest(m_displayWidth));
    const int ch = int(nearest(m_displayHeight));
    if (cw <= 0 || ch <= 0 || m_regionWidth <= 0 || m_regionHeight <= 0) {
        m_imageOrigin = QPoint();
        return layout;
    }
    m_contentRect = QRect();
    layout.canvas = true;
    layout.canvasSize = turned() ? QSize(ch, cw) : QSize(cw, ch);
    double w0 = std::trunc(m_displayWidth);
    double h0 = std::trunc(m_displayHeight);
    const float ax = float(w0 / m_regionWidth);
    const float ay = float(h0 / m_regionHeight);
    double left = 0;
    double top = 0;
    if (m_regionX < 0) {
        left = std::trunc(-m_regionX * ax);
        w0 -= left;
    }
    if (m_regionY < 0) {
        top = std::trunc(-m_regionY * ay);
        h0 -= top;
    }
    if (m_regionX + m_regionWidth > m_sourceWidth)
        w0 = std::trunc(w0 - ax * (m_regionX + m_regionWidth - m_sourceWidth));
    if (m_regionY + m_regionHeight > m_sourceHeight)
        h0 = std::trunc(h0 - ay * (m_regionY + m_regionHeight - m_sourceHeight));
    m_imageOrigin = QPoint(int(left), int(top));
    if (w0 > 0 && h0 > 0) {
        layout.target = mapRectToDisplay(left, top, w0, h0);
        m_contentRect = layout.target.toRect();
    }
    return layout;
}

QImage CRenderViewWidget::composeOnCanvas(const QImage& rendered, const RegionLayout& layout)
{
    QImage canvas(layout.canvasSize, QImage::Format_RGB32);
    canvas.fill(QColor(87, 87, 87));
    if (!layout.target.isEmpty()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(layout.target, rendered);
    }
    return canvas;
}

void CRenderViewWidget::centerImage()
{
    // Centred at the size of the newest picture, also while it is made ready.
    const QSize shown = shownSize();
    if (!shown.isEmpty()) {
        m_imagePos = QPoint(int((width() - shown.width()) * 0.5), int((height() - shown.height()) * 0.5));
        m_viewCentre = QPoint(width() / 2, height() / 2);
    }
    update();
}

void CRenderViewWidget::setPanOffset(int x, int y)
{
    m_imagePos = QPoint(x, y);
}

void CRenderViewWidget::showTileImage(QObject* tile, QImage picture)
{
    m_thumbnailTile = tile;
    setPlaceholderImage(picture);
    m_placeholderSource = picture;
    m_rotation = 0;
    scaleTileImage();
    update();
}

void CRenderViewWidget::setPlaceholderImage(const QImage& picture)
{
    // Whatever smooth scaling is still under way was made for an older
    // placeholder: its result must not replace this one.
    ++m_placeholderGeneration;
    m_placeholderImage = picture;
    m_placeholderSource = QImage();
}

bool CRenderViewWidget::scaleTileImage()
{
    if (!m_thumbnailTile)
        return false;
    const int srcWidth = m_thumbnailTile->property("src_width").toInt();
    const int srcHeight = m_thumbnailTile->property("src_height").toInt();
    QSize target(srcWidth, srcHeight);
    if (m_viewSize.isValid() && (m_viewSize.width() < srcWidth || m_viewSize.height() < srcHeight))
        target = m_viewSize;
    // Scaled from the picture the placeholder was made from, not from an
    // earlier scaling of it, so repeated resizes do not blur it.
    const QImage source = m_placeholderSource.isNull() ? m_placeholderImage : m_placeholderSource;
    if (source.isNull() || target.width() <= 0 || target.height() <= 0)
        return true;
    // A smooth scaling to the view's size takes tens of milliseconds: the GUI
    // thread shows a fast one at once and a pool thread makes the smooth one,
    // which replaces it unless the placeholder has changed meanwhile (a newer
    // tile, a painted picture, cleared images).
    setPlaceholderImage(paintReady(source.scaled(target, Qt::KeepAspectRatio, Qt::FastTransformation)));
    m_placeholderSource = source;
    const quint64 generation = m_placeholderGeneration;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        if (generation == m_placeholderGeneration && watcher->future().resultCount() > 0) {
            m_placeholderImage = watcher->result();
            update();
        }
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(smoothTilePicture, source, target));
    return true;
}

void CRenderViewWidget::clearTile()
{
    m_thumbnailTile = nullptr;
}

void CRenderViewWidget::clearImages(bool hasContent)
{
    setShownImage(QImage());
    setPlaceholderImage(QImage());
    m_rotatedPreview = QImage();
    m_requestedPictureSize = QSize();
    m_hasContent = hasContent;
    update();
}

void CRenderViewWidget::resetCursor()
{
    m_pickerMode = false;
    setCursor(Qt::OpenHandCursor);
}

void CRenderViewWidget::setSmallPreview(QImage preview)
{
    const quint64 generation = ++m_smallPreviewGeneration;
    m_smallPreview = preview;
    m_rotatedPreview = preview;
    if (preview.isNull() || preview.format() == QImage::Format_RGB32
        || preview.format() == QImage::Format_ARGB32_Premultiplied)
        return;
    // Painted under a dragged region at every move: converted once to the
    // painting format, in a pool thread; until then it is painted as it came.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, preview] {
        if (generation == m_smallPreviewGeneration && watcher->future().resultCount() > 0) {
            m_smallPreview = watcher->result();
            // Not turned yet: the turned one is made from m_smallPreview later.
            if (m_rotatedPreview.cacheKey() == preview.cacheKey())
                m_rotatedPreview = m_smallPreview;
        }
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(paintReady, preview));
}

bool CRenderViewWidget::isAnswerToNewestRequest(const QImage& picture) const
{
    if (!m_requestedPictureSize.isValid())
        return true;
    return std::abs(picture.width() - m_requestedPictureSize.width()) <= 1
           && std::abs(picture.height() - m_requestedPictureSize.height()) <= 1;
}

void CRenderViewWidget::rebuildRotatedPreview()
{
    if (!m_smallPreview.isNull()) {
        QTransform turn;
        turn.rotate(360 - m_rotation);
        m_rotatedPreview = m_smallPreview.transformed(turn, Qt::FastTransformation);
    }
    update();
}

void CRenderViewWidget::resizeEvent(QResizeEvent* event)
{
    const QSize now = event->size();
    QWidget::resizeEvent(event);
    if (!m_viewSize.isValid() || std::abs(now.width() - m_viewSize.width()) > 1
        || std::abs(now.height() - m_viewSize.height()) > 1) {
        m_viewSize = now;
        const double fit = fitZoomFactor();
        setZoom(fit, 1);
        if (m_mainWindow) {
            m_mainWindow->setZoomSliderValue(fit);
            m_mainWindow->setZoomSliderValue(m_zoomFactor);
        }
    } else {
        m_viewSize = now;
        if (m_firstResize)
            m_firstResize = false;
        else if (!m_displayedImage.isNull())
            scaleTileImage();
        update();
    }
}

void CRenderViewWidget::timerLoop()
{
    if (!window()->isMinimized())
        update();
}
