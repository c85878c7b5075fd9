// The image view's painting: the empty stage, the processing and saving
// animations with their captions, and the picture (over the small preview
// while a region is dragged).
#include "CRenderViewWidget.h"

#include "ClientCommands.h"
#include "IMainWindowServices.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// The same grey composeOnCanvas fills its margins with, so a composed picture blends into the
// stage; change both together.
const QColor kStageGrey(87, 87, 87);
constexpr int kFrameInterval = 80; // ms; eight pictures make one 640 ms turn

} // namespace

// The running timer is itself the state that isWaitAnimating reports and paintEvent goes by. The
// frame counter is shared with the save animation, so either start sets it back to the first
// picture.
void CRenderViewWidget::startWaitAnimation()
{
    m_waitFrame = 0;
    m_waitTimer->start(kFrameInterval);
}

void CRenderViewWidget::stopWaitAnimation()
{
    // The timer stops before the repaint is asked for, as paintEvent would otherwise still find
    // the animation running.
    m_waitTimer->stop();
    update();
}

void CRenderViewWidget::startSaveAnimation()
{
    m_waitFrame = 0;
    m_saveTimer->start(kFrameInterval);
}

void CRenderViewWidget::stopSaveAnimation()
{
    m_saveTimer->stop();
    update();
}

bool CRenderViewWidget::isWaitAnimating() const
{
    // The destructor sets m_waitTimer to null after deleting it, hence the test.
    return m_waitTimer && m_waitTimer->isActive();
}

bool CRenderViewWidget::isSaveAnimating() const
{
    return m_saveTimer && m_saveTimer->isActive();
}

void CRenderViewWidget::onChangeWaitIcon()
{
    // The counter indexes the eight entries of m_waitFrames and must stay within 0 to 7.
    if (++m_waitFrame > 7)
        m_waitFrame = 0;
    update();
}

void CRenderViewWidget::onSaveWaitIcon()
{
    if (++m_waitFrame > 7)
        m_waitFrame = 0;
    update();
}

void CRenderViewWidget::onWaitInfo(int iCmdId, int icode, QString sMsg)
{
    // Stored for the next paint; no repaint is requested here, since a running animation repaints
    // at its next tick.
    m_waitStage = icode;
    m_lastCmdId = iCmdId;
    m_waitMessage = sMsg;
    // The automatic white balance's answer: "temperature,tint" slider
    // positions for the adjustment panel. A missing or bad field reads 0.
    if (iCmdId == Vesk::toInt(Vesk::CommandId::AutoWhiteBalance)) {
        const QStringList fields = sMsg.split(QLatin1Char(','));
        const int temp = fields.value(0).trimmed().toInt();
        const int tint = fields.value(1).trimmed().toInt();
        emit transMsg(temp, tint);
    }
}

QString CRenderViewWidget::captionForStage(int stage) const
{
    switch (stage) {
    case 0:
        return QStringLiteral("Rendering & Saving...");
    case 1:
        // In this stage the message is read as a number. Text that is not a number converts to 0
        // and so gives the loading caption.
        return m_waitMessage.toInt() > 10 ? tr("Decoding the image...") : tr("Loading image...");
    case 2:
    case 3:
        return tr("Tone Mapping...");
    case 4:
        return tr("Noise reducing...");
    case 5:
        return tr("Enhancing the image...");
    case 6:
        return tr("Saving image...");
    case 7:
        return tr("Please wait...");
    case 8:
        return tr("Deghosting...");
    case 9:
        return tr("Aligning images...");
    case 10:
        return tr("Processing...");
    case 11:
        return tr("Retrieving image...");
    case 12:
        return tr("Cropping...");
    default:
        return QString();
    }
}

// The wait animation goes before the save animation, in the same order as in paintEvent; waitPlate
// relies on the two agreeing.
QString CRenderViewWidget::currentCaption() const
{
    if (isWaitAnimating())
        return captionForStage(m_waitStage);
    if (isSaveAnimating()) {
        return m_mainWindow && m_mainWindow->isSavingHdr() ? tr("Saving digital negative (.hdr format)")
                                                           : tr("Rendering & Saving...");
    }
    return QString();
}

// Lays out the plate, its turning picture and its caption in view coordinates. Without a caption
// there is nothing to lay out, and the plate is returned as it was constructed.
CRenderViewWidget::WaitPlate CRenderViewWidget::waitPlate() const
{
    WaitPlate plate;
    if (currentCaption().isEmpty())
        return plate;
    plate.wide = !isWaitAnimating() && m_mainWindow && m_mainWindow->isSavingHdr();
    const QImage& b = plate.wide ? m_progressBackground2 : m_progressBackground;
    const QImage& f = m_waitFrames[m_waitFrame];
    const int W = int(viewW());
    const int H = int(viewH());
    const int x = (W - b.width()) / 2;
    // Four fifths down the view, divided first in whole numbers: a height of 803 gives 160 * 4 =
    // 640.
    const int y = (H / 5) * 4;
    plate.background = QRect(x, y, b.width(), b.height());
    plate.frame = QRect(x + 10, y + (b.height() - f.height()) / 2, f.width(), f.height());
    plate.caption = QRect(x + f.width() + 5, y, b.width() - f.width(), b.height());
    return plate;
}

// Expects the text currentCaption() gives at this moment, because waitPlate() asks for that itself
// and lays out nothing when it is empty.
void CRenderViewWidget::paintWaitPlate(QPainter& painter, const QString& caption)
{
    const WaitPlate plate = waitPlate();
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    // Where Arial is missing a wider face stands in: it shrinks until the
    // caption fits its plate.
    while (font.pointSize() > 6 && QFontMetrics(font).horizontalAdvance(caption) > plate.caption.width() - 4)
        font.setPointSize(font.pointSize() - 1);
    painter.setFont(font);
    const QImage& b = plate.wide ? m_progressBackground2 : m_progressBackground;
    // The plate first, the turning picture on it: the program's plate
    // pictures are opaque, and a picture under them would never show.
    painter.drawImage(plate.background.topLeft(), b);
    painter.drawImage(plate.frame.topLeft(), m_waitFrames[m_waitFrame]);
    painter.setPen(Qt::white);
    painter.drawText(plate.caption, Qt::AlignCenter, caption);
}

// Draws the small turned preview stretched to the whole picture's size at the current zoom and
// shifted by the pan, so that a drag uncovers a coarse picture instead of bare grey.
void CRenderViewWidget::paintPreviewUnderRegion(QPainter& painter)
{
    if (m_rotatedPreview.isNull())
        return;
    const double W = viewW();
    const double H = viewH();
    const double z = m_zoomFactor;
    const double lx = (turned() ? m_sourceHeight : m_sourceWidth) * z;
    const double ly = (turned() ? m_sourceWidth : m_sourceHeight) * z;
    // Half of what overflows the view, so -cx is the left edge of the centred picture. A picture
    // 2000 wide on screen in a view of 1000 starts at -500, and after a pan of 120 at -380.
    const double cx = (lx - W) * 0.5;
    const double cy = (ly - H) * 0.5;
    const double ax = lx / m_rotatedPreview.width();
    const double ay = ly / m_rotatedPreview.height();
    // Written as a negation so that NaN fails too; a zero scale would be divided by further down.
    if (!(ax > 0) || !(ay > 0) || !std::isfinite(ax) || !std::isfinite(ay))
        return;
    double dx = -0.5;
    double dy = -0.5;
    if (m_rotation == 90) {
        dy = 0.5;
    } else if (m_rotation == 180 || m_rotation == 270) {
        dx = 0.5;
        dy = 0.0;
    }
    const double tx = m_panOffset.x() - cx + dx;
    const double ty = m_panOffset.y() - cy + dy;
    const double ox = std::trunc(m_panOffset.x() - cx);
    const double oy = std::trunc(m_panOffset.y() - cy);
    // A double beyond the range of int must not be cast to it.
    if (std::abs(ox) >= std::numeric_limits<int>::max() || std::abs(oy) >= std::numeric_limits<int>::max())
        return;
    m_paintOrigin = QPoint(int(ox), int(oy));
    QTransform transform;
    transform.scale(ax, ay);
    // The translation is applied in scaled units, so it is divided by the scale first: with ax = 5
    // and tx = -380.5 it is -76.1, which lands at -380.5 on screen.
    transform.translate(tx / ax, ty / ay);
    painter.setWorldTransform(transform);
    painter.drawImage(QPointF(0, 0), m_rotatedPreview);
    // paintEvent draws the sharp region next with the same painter, in plain view pixels.
    painter.resetTransform();
}

// The first state that applies decides what is painted: no content, waiting, saving, then the
// picture. The early returns also skip the bookkeeping at the end, so only a painted picture
// updates the placeholder and clears the wait stage.
void CRenderViewWidget::paintEvent(QPaintEvent* event)
{
    if (!isVisible()) {
        QWidget::paintEvent(event);
        return;
    }
    const int W = int(viewW());
    const int H = int(viewH());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRect(0, 0, W, H));
    painter.setBrush(kStageGrey);
    // The whole widget, not only the last seen size: the view is opaque.
    painter.fillRect(rect(), kStageGrey);

    if (!m_hasContent) {
        painter.drawImage(QPoint(width() - m_logoImage.width(), height() - m_logoImage.height()), m_logoImage);
        painter.drawImage(QPoint(0, height() - m_hintImage.height()), m_hintImage);
        return;
    }
    if (isWaitAnimating()) {
        painter.drawImage(QPoint(int((W - m_placeholderImage.width()) * 0.5),
                                 int((H - m_placeholderImage.height()) * 0.5)),
                          m_placeholderImage);
        // Until a known stage has been reported the caption is empty, and the last picture is
        // shown without a plate.
        const QString caption = captionForStage(m_waitStage);
        if (!caption.isEmpty())
            paintWaitPlate(painter, caption);
        return;
    }
    if (isSaveAnimating()) {
        painter.drawImage(QPoint((W - m_placeholderImage.width()) / 2, (H - m_placeholderImage.height()) / 2),
                          m_placeholderImage);
        paintWaitPlate(painter, currentCaption());
        return;
    }
    if (m_regionMode) {
        // m_panning outlasts the mouse release and is cleared by setZoom or setRotation, so the
        // preview stays underneath while the new region is on its way.
        if (m_panning)
            paintPreviewUnderRegion(painter);
        painter.drawImage(m_imagePos, m_displayedImage);
    } else {
        painter.drawImage(QPoint((W - m_displayedImage.width()) / 2, (H - m_displayedImage.height()) / 2),
                          m_displayedImage);
    }
    // The last painted picture is what the next wait animation shows; an
    // empty one leaves a thumbnail tile's picture in place.
    if (!m_displayedImage.isNull() && m_placeholderImage.cacheKey() != m_displayedImage.cacheKey())
        setPlaceholderImage(m_displayedImage);
    // No caption belongs to this stage, so the next wait animation does not start with the text of
    // the previous one.
    m_waitStage = -1;
}
