// The image view's mouse: panning a region within its limits (one region
// request per release), the colour picker, wheel zoom steps on the window's
// zoom slider, the cursors, and dropped picture files.
#include "CRenderViewWidget.h"

#include "CVxClient.h"
#include "IMainWindowServices.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kWheelStep = 5; // percent of zoom per wheel notch
// Tolerance for calling a region edge reached: the region coordinates add up quotients of pan
// steps and zoom, so they may miss an exact 0 by a rounding error.
constexpr double kAtStart = 0.00001;

} // namespace

void CRenderViewWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    m_lastMousePos = pos;
    m_pressPos = pos;
    m_mouseDown = true;
    // The preview is painted under the region while it is dragged, so it has to be turned to the
    // current rotation before the first move arrives.
    rebuildRotatedPreview();
    m_viewCentre = pos;
    if (!isEnabled() || m_displayedImage.isNull())
        return;
    if (!m_pickerMode) {
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    // Picking is left to the left button, because the right one ends picker mode in
    // mouseReleaseEvent.
    if (event->button() == Qt::LeftButton)
        pickAt(pos);
}

// Emits the colour under pos and returns true; a point off the picture returns false and emits
// nothing, so listeners keep their last colour.
bool CRenderViewWidget::pickAt(const QPoint& pos)
{
    // Where the paint puts the picture: at imagePos in region mode, centred
    // otherwise. Inside it only the rendered content counts, not the grey
    // margin of a composed canvas.
    const QPoint drawnAt = m_regionMode ? m_imagePos
                                        : QPoint((int(viewW()) - m_displayedImage.width()) / 2,
                                                 (int(viewH()) - m_displayedImage.height()) / 2);
    const QPoint local = pos - drawnAt;
    // Both tests are needed: showRenderedImage sets the content rectangle for a new picture while
    // the old one may still be displayed, and pixel() needs a point inside the picture it reads.
    if (!m_contentRect.contains(local) || !m_displayedImage.rect().contains(local))
        return false;
    emit colorOfPoint(m_displayedImage.pixel(local));
    return true;
}

void CRenderViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (m_pickerCursorShown)
        return;
    // Each move pans by the distance since the previous event, not since the press. panStep must
    // come first, as it leaves the accepted step in m_lastPanDelta for moveRegionByPan, and the
    // mouse position is stored afterwards so that no distance counts twice.
    if (m_mouseDown && m_regionMode) {
        const QPoint delta = event->pos() - m_lastMousePos;
        m_panning = true;
        panStep(delta.x(), delta.y());
        moveRegionByPan();
        m_mouseMoved = true;
        m_lastMousePos = event->pos();
    }
    update();
}

// Moves the drawn picture by one mouse step in view pixels, separately per axis. An axis that is
// blocked or has nothing to scroll gets a zero in m_lastPanDelta, so the region stays in step with
// the picture.
void CRenderViewWidget::panStep(int dx, int dy)
{
    const double z = m_zoomFactor;
    const double sx = std::trunc(m_sourceWidth * z);
    const double sy = std::trunc(m_sourceHeight * z);
    const double lx = turned() ? sy : sx;
    const double ly = turned() ? sx : sy;
    const double W = width();
    const double H = height();
    // The pan extents belong to the source axes, so at 90 and 270 degrees a horizontal drag uses
    // up the y extent. They are references because the lambdas below write through them.
    double& extentAcross = turned() ? m_panExtentY : m_panExtentX;
    double& extentDown = turned() ? m_panExtentX : m_panExtentY;

    auto horizontal = [&] {
        if (isHorizontalPanBlocked(dx)) {
            m_lastPanDelta.setX(0);
            return;
        }
        m_imagePos.rx() += dx;
        m_panOffset.rx() += dx;
        m_lastPanDelta.setX(dx);
        // The extent shrinks whichever way the drag goes; mouseReleaseEvent sets it anew from the
        // clamped region.
        extentAcross -= std::abs(dx);
    };
    auto vertical = [&] {
        if (isVerticalPanBlocked(dy)) {
            m_lastPanDelta.setY(0);
            return;
        }
        m_imagePos.ry() += dy;
        m_panOffset.ry() += dy;
        m_lastPanDelta.setY(dy);
        extentDown -= std::abs(dy);
    };

    // An axis on which the whole picture fits does not scroll while the other one overflows. A
    // 4000 x 1000 source at zoom 0.5 is 2000 x 500 on screen, so a 1000 x 800 view pans it
    // horizontally only.
    if (lx <= W && ly > H) {
        m_panOffset.setX(0);
        m_lastPanDelta.setX(0);
        vertical();
    } else if (lx > W && ly <= H) {
        m_panOffset.setY(0);
        m_lastPanDelta.setY(0);
        horizontal();
    } else {
        horizontal();
        vertical();
    }
}

// Blocks a step only when at most half the view's width is left of the extent, the region is at
// its start or past the middle of the source, and the step leads further out. A step back is let
// through. The signs per rotation must match moveRegionByPan.
bool CRenderViewWidget::isHorizontalPanBlocked(int dx) const
{
    const double extent = turned() ? m_panExtentY : m_panExtentX;
    if (extent > width() / 2)
        return false;
    switch (m_rotation) {
    // The view's horizontal axis runs against source y here: a drag to the right lowers m_regionY,
    // so dx > 0 is the outward step at the start.
    case 90: {
        const double half = m_sourceHeight / 2;
        return (m_regionY <= 0 && dx > 0) || (m_regionY >= half && dx < 0);
    }
    case 180: {
        const double half = m_sourceWidth / 2;
        return (m_regionX <= kAtStart && dx < 0) || (m_regionX >= half && dx > 0);
    }
    case 270: {
        const double half = m_sourceHeight / 2;
        return (m_regionY <= kAtStart && dx < 0) || (m_regionY >= half && dx > 0);
    }
    default: {
        const double half = m_sourceWidth / 2;
        return (m_regionX <= kAtStart && dx > 0) || (m_regionX >= half && dx < 0);
    }
    }
}

// The vertical counterpart of isHorizontalPanBlocked, with the other source axis and extent for
// each rotation.
bool CRenderViewWidget::isVerticalPanBlocked(int dy) const
{
    const double extent = turned() ? m_panExtentX : m_panExtentY;
    if (extent > height() / 2)
        return false;
    switch (m_rotation) {
    case 90: {
        const double half = m_sourceWidth / 2;
        return (m_regionX <= kAtStart && dy < 0) || (m_regionX >= half && dy > 0);
    }
    case 180: {
        const double half = m_sourceHeight / 2;
        return (m_regionY <= kAtStart && dy < 0) || (m_regionY >= half && dy > 0);
    }
    case 270: {
        const double half = m_sourceWidth / 2;
        return (m_regionX <= kAtStart && dy > 0) || (m_regionX >= half && dy < 0);
    }
    default: {
        const double half = m_sourceHeight / 2;
        return (m_regionY <= kAtStart && dy > 0) || (m_regionY >= half && dy < 0);
    }
    }
}

// Turns the step panStep accepted into source pixels and shifts the region by it. Unrotated, the
// region goes against the drag: 10 pixels to the right at zoom 0.5 lower m_regionX by 20. The
// result may leave the source; clampRegion deals with that on release.
void CRenderViewWidget::moveRegionByPan()
{
    if (m_zoomFactor > 0) {
        const double d = m_lastPanDelta.x() / m_zoomFactor;
        const double e = m_lastPanDelta.y() / m_zoomFactor;
        switch (m_rotation) {
        case 90:
            m_regionX += e;
            m_regionY -= d;
            break;
        case 180:
            m_regionX += d;
            m_regionY += e;
            break;
        case 270:
            m_regionX -= e;
            m_regionY += d;
            break;
        default:
            m_regionX -= d;
            m_regionY -= e;
            break;
        }
    }
    m_panning = true;
}

// Cuts the region to the source and stores the result in m_clampedRegion. m_regionX and the other
// region fields keep their overhang, from which layoutRegion works out the grey margins.
void CRenderViewWidget::clampRegion()
{
    double x = m_regionX;
    double y = m_regionY;
    double w = m_regionWidth;
    double h = m_regionHeight;
    if (m_regionX < 0) {
        w = m_regionWidth + m_regionX;
        x = 0;
    }
    if (m_regionY < 0) {
        h = m_regionHeight + m_regionY;
        y = 0;
    }
    // Both ends are measured on the uncut region, so an overhang on both sides comes off twice: x
    // -100 and width 4200 on a 4000 wide source give 4100 above and 4000 here.
    if (m_regionX + m_regionWidth > m_sourceWidth)
        w -= m_regionX + m_regionWidth - m_sourceWidth;
    if (m_regionY + m_regionHeight > m_sourceHeight)
        h -= m_regionY + m_regionHeight - m_sourceHeight;
    m_clampedRegion = QRectF(x, y, w, h);
}

void CRenderViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    m_mouseDown = false;
    if (isEnabled() && !m_displayedImage.isNull()) {
        if (!m_pickerMode) {
            setCursor(Qt::OpenHandCursor);
        } else if (event->button() == Qt::RightButton) {
            emit mouseStyleChange();
            m_pickerCursorShown = false;
            setCursor(Qt::OpenHandCursor);
        }
    }
    m_mouseMoved = false;
    if (m_pickerCursorShown)
        return;
    m_lastMousePos = event->pos();
    if (m_regionMode) {
        clampRegion();
        // The extents now hold the visible part's size while m_displayWidth and m_displayHeight
        // keep the full size. layoutRegion compares the two pairs, and a difference makes it
        // compose the answer on a grey canvas.
        m_panExtentX = m_clampedRegion.width() * m_zoomFactor;
        m_panExtentY = m_clampedRegion.height() * m_zoomFactor;
        sendRegion(m_panExtentX, m_panExtentY, m_clampedRegion, 1, true, m_zoomFactor);
    }
}

void CRenderViewWidget::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
    if (isSaveAnimating() || isWaitAnimating() || m_displayedImage.isNull())
        return;
    if (!m_mainWindow || m_mainWindow->isBusy() || !m_mainWindow->zoomSlider())
        return;
    // The zoom is changed through the slider and not here, so slider and picture cannot drift
    // apart; QSlider keeps the value within its range. Only the sign of the wheel's turn counts,
    // and a purely horizontal one does nothing.
    QSlider* slider = m_mainWindow->zoomSlider();
    const int delta = event->angleDelta().y();
    if (delta > 0)
        slider->setValue(slider->value() + kWheelStep);
    else if (delta < 0)
        slider->setValue(slider->value() - kWheelStep);
}

void CRenderViewWidget::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    if (m_displayedImage.isNull()) {
        setCursor(Qt::ArrowCursor);
    } else if (isEnabled()) {
        if (m_pickerMode) {
            setCursor(*m_pickerCursor);
            // From here on mouse moves and releases return early, so the picker neither pans nor
            // requests a region.
            m_pickerCursorShown = true;
        } else {
            setCursor(Qt::OpenHandCursor);
            m_pickerCursorShown = false;
        }
    }
}

void CRenderViewWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (isEnabled())
        setCursor(Qt::ArrowCursor);
}

void CRenderViewWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the later move and drop events only after the enter event is accepted. The file
    // types are checked in dropEvent.
    event->acceptProposedAction();
}

void CRenderViewWidget::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void CRenderViewWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void CRenderViewWidget::dropEvent(QDropEvent* event)
{
    QStringList files;
    if (event->mimeData()->hasUrls()) {
        for (const QUrl& url : event->mimeData()->urls()) {
            // Local files only; their paths stay absolute.
            if (!url.isLocalFile())
                continue;
            const QString path = url.toLocalFile();
            // The suffix lists are in upper case, and suffix() takes what follows the last dot:
            // "a.b.cr2" is looked up as "CR2".
            const QString suffix = QFileInfo(path).suffix().toUpper();
            if (m_ldrSuffixes.contains(suffix) || m_rawSuffixes.contains(suffix) || m_hdrSuffixes.contains(suffix))
                files.append(path);
        }
    }
    if (!files.isEmpty())
        emit dropData(files);
    event->acceptProposedAction();
}
