/*
 * Keeps a picture with a crop rectangle and turns mouse drags, wheel steps, typed sizes and
 * navigator input into changes of the rectangle, the zoom level and the pan. The rectangle is
 * stored in view pixels divided by the zoom, while a drag in progress lives apart in dx and dy, in
 * view pixels, until the release adds it. setImage resets the state, takePicture derives the fit
 * scale, zoom levels and thumbnail from the new picture, and the next updateImageExtent gives the
 * rectangle its first size. The dialog's slider, fields and navigator are kept in step through
 * signals.
 */
#include "CCutView.h"

#include "CutViewHost.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using CutGeometry::roundHalfUp;

namespace {

constexpr double kGrab = 5;         // grab tolerance, view pixels
constexpr double kMinSide = 40;     // smallest shown crop side, view pixels
constexpr int kMinReported = 50;    // minimum length sent with sigSetMaxSize
constexpr double kFitMargin = 50;   // view pixels left around the fitted picture
constexpr double kNavMargin = 10;   // navigator pixels left around the thumbnail

bool near(double x, double a)
{
    return a - kGrab <= x && x <= a + kGrab;
}

} // namespace

CCutView::CCutView(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    setFixedSize(589, 420);
    // A cross-cast, since QWidget and CutViewHost are unrelated classes. A parent that is not a
    // host gives null, which navigatorSize answers with an invalid size.
    dialog = dynamic_cast<CutViewHost*>(parent);
    // The button's pictures come from the program's resources; without them
    // it is drawn as a plain framed button so that it stays usable.
    if (!QFile::exists(QStringLiteral(":/res/brivane/Images/CutDlg/ok_default.png"))) {
        pbtCut->setStyleSheet(QStringLiteral(
            "QPushButton{border:1px solid rgb(190, 190, 190);color: rgb(190, 190, 190);background-color: rgb(40, 40, 40);}"
            "QPushButton:hover{background-color: rgb(70, 70, 70);}"
            "QPushButton:pressed{background-color: rgb(18, 18, 18);}"));
        pbtCut->setText(tr("OK"));
    }
    resetState();
    setFocusPolicy(Qt::WheelFocus);
    // Without tracking, moves arrive while a button is held and at no other time, and the cursor
    // could not change over the rectangle's edges beforehand.
    setMouseTracking(true);
    pbtCut->installEventFilter(this);
    sizeLabel->installEventFilter(this);
    connect(pbtCut, &QPushButton::clicked, this, &CCutView::onCut);
}

QSize CCutView::navigatorSize() const
{
    return dialog ? dialog->minViewSize() : QSize();
}

// Clearing initialised makes the next updateImageExtent start again with the whole picture as crop
// rectangle and allowed region. Scale, zoom levels and thumbnail are not touched here; takePicture
// sets them.
void CCutView::resetState()
{
    cropX = cropY = cropW = cropH = 0;
    dx = dy = 0;
    ratio = 0;
    pan = QPoint();
    mode = DragNone;
    pressed = false;
    initialised = false;
}

// The tighter of the two directions decides, and a small picture is never enlarged. For a 2000 by
// 1000 picture in the 589 by 420 view the height allows 370 / 1000 = 0.37 and the width 539 / 2000
// = 0.2695, so the result is 0.2695.
double CCutView::fitScale() const
{
    const double pw = currentPicture.width(), ph = currentPicture.height();
    if (pw <= 0 || ph <= 0)
        return 1;
    const double s = std::min((height() - kFitMargin) / ph, (width() - kFitMargin) / pw);
    return s > 1 ? 1 : s;
}

// Can be negative: the invalid size of a missing host is -1 by -1, which the margin takes to -11.
// takePicture raises such a result to 0.
double CCutView::navigatorScale(const QSize& size) const
{
    const double pw = currentPicture.width(), ph = currentPicture.height();
    if (pw <= 0 || ph <= 0)
        return 1;
    const double s = std::min((size.width() - kNavMargin) / pw, (size.height() - kNavMargin) / ph);
    return s > 1 ? 1 : s;
}

double CCutView::imageAspect() const
{
    return currentPicture.height() > 0 ? double(currentPicture.width()) / currentPicture.height() : 1.0;
}

void CCutView::minimumCropSize(int& w, int& h) const
{
    // The limit is fixed on screen, so in picture pixels it depends on the zoom: at a scale of
    // 0.125 it is 40 / 0.125 = 320, at 0.5 it is 80.
    w = h = int(roundHalfUp(kMinSide / scale));
}

// Makes the picture the current one at fit level. The order matters: the zoom levels are built
// from fit, and the slider's range from the levels, so that slider position 0 and zoomIndex 0 both
// mean the fitted picture.
void CCutView::takePicture(const QImage& picture, Qt::TransformationMode thumbnailMode)
{
    currentPicture = picture;
    angle = 0;
    fit = scale = fitScale();
    emit sigSetMaxSize(picture.width(), picture.height(), kMinReported);
    zoomLevels = CutGeometry::zoomLevels(fit);
    emit sigInitZoomSlider(zoomLevels.size() - 1);
    zoomIndex = 0;
    straightenPending = false;
    // Without a navigator (no host yet) there is no thumbnail to scale to.
    navScale = std::max(navigatorScale(navigatorSize()), 0.0);
    // Truncation can bring a side of a very narrow picture to 0, and a navScale of 0 does so for
    // both sides. The thumbnail then stays null, and scaling to an empty size is avoided.
    thumbnailSize = QSize(int(picture.width() * navScale), int(picture.height() * navScale));
    QImage thumbnail;
    if (!thumbnailSize.isEmpty()) {
        // A fast reduction to twice the thumbnail first: a smooth reduction
        // of a full-size picture reads every pixel and would cost more than
        // the cut itself; the last halving is smooth.
        const QSize twice = thumbnailSize * 2;
        const QImage reduced = picture.width() > twice.width() * 2 && thumbnailMode == Qt::SmoothTransformation
                                   ? picture.scaled(twice, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                   : picture;
        thumbnail = reduced.scaled(thumbnailSize, Qt::IgnoreAspectRatio, thumbnailMode);
    }
    // Sent even when null, so that the navigator drops the thumbnail of the previous picture.
    emit sigInitMinView(thumbnail, 0);
}

void CCutView::setImage(const QImage& picture, int, int)
{
    // A null picture returns before anything changes, so the state from before the call stays in
    // force.
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return;
    resetState();
    initialPicture = picture;
    takePicture(picture, Qt::FastTransformation);
    accOffset = QPointF();
    accAngle = 0;
    // The crop record starts as the whole picture: x, y, width and height in picture pixels, with
    // no offset and no angle.
    state = CropState{{0, 0, double(picture.width()), double(picture.height())}, QPointF(), 0};
    update();
}

// Fits the rectangle to a width over height of R. A ratio of 0 means free: the rectangle stays as
// it is and the maximum returns to the full picture. Without the lock the largest centred
// rectangle of that ratio is taken; with it the present rectangle is adapted.
void CCutView::fitRatio(double R, bool lock)
{
    ratio = R;
    if (R == 0) {
        emit sigSetMaxSize(currentPicture.width(), currentPicture.height(), kMinReported);
        return;
    }
    const double z = zoom;
    const double Wv = width(), Hv = height();
    double w, h;
    // Starts from the whole box and works out both candidates; the one that fits replaces its side
    // below. In a box of 400 by 300 with R = 1.5 the width would be 450, too wide, while the
    // height of 266.7 fits, giving 400 by 266.7. With R = 1 the width of 300 fits and the height
    // of 400 does not, giving 300 by 300.
    if (!lock) {
        cropW = maxWidth;
        cropH = maxHeight;
        w = maxHeight * R;
        h = maxWidth / R;
    } else if (cropH < cropW) {
        // With the lock the longer side leads and the other is derived from it; equal sides count
        // as led by the height.
        w = cropW;
        h = cropW / R;
    } else {
        h = cropH;
        w = cropH * R;
    }
    auto shiftInside = [&] {
        if (cropX + cropW > boxRight)
            cropX = boxRight - cropW;
        if (cropY + cropH > boxBottom)
            cropY = boxBottom - cropH;
    };
    // Rounding both sides of the test lets a candidate that exceeds the box by a fraction from the
    // division still count as fitting. Otherwise a ratio equal to the picture's own could fail
    // both tests.
    if (roundHalfUp(w) <= roundHalfUp(maxWidth)) {
        cropW = w;
        if (!lock) {
            cropX = (Wv - w / z) / 2;
            cropY = (Hv - maxHeight / z) / 2;
        } else {
            if (w > maxWidth)
                cropW = maxWidth;
            if (maxHeight < cropH)
                cropH = maxHeight;
            shiftInside();
        }
    }
    if (roundHalfUp(h) <= roundHalfUp(maxHeight)) {
        cropH = h;
        if (!lock) {
            cropX = (Wv - maxWidth / z) / 2;
            cropY = (Hv - h / z) / 2;
        } else {
            if (maxWidth < cropW)
                cropW = maxWidth;
            if (h > maxHeight)
                cropH = maxHeight;
            shiftInside();
        }
    }
    cropW /= z;
    cropH /= z;
    // Times z gives view pixels, divided by scale gives picture pixels. A shown width of 400 at a
    // scale of 0.125 is reported as 3200, which becomes the dialog's limit for typed widths.
    if (!lock)
        emit sigSetMaxSize(int(cropW * z / scale), int(cropH * z / scale), kMinReported);
    else
        emit sigSetMaxSize(currentPicture.width(), currentPicture.height(), kMinReported);
}

void CCutView::onCutWidthChange(int w, bool islock)
{
    applyTypedSide(w, true, islock);
}

void CCutView::onCutHeightChange(int h, bool isblock)
{
    applyTypedSide(h, false, isblock);
}

// A side past the allowed region moves the rectangle back inside it rather
// than cutting it. With a ratio the other side follows in whole picture
// pixels and no longer than the region: a height of 667 at 3:2 would
// otherwise ask for 1000.5 pixels of a 1000-pixel picture, shown and cut as
// 1001.
void CCutView::applyTypedSide(int typed, bool widthTyped, bool lock)
{
    const double d = scale, z = zoom;
    double along = typed, across = 0;
    const bool follows = ratio != 0;
    if (follows) {
        // The ratio is width over height, so a typed width needs the factor 1 / r and a typed
        // height needs r: at 1.5 a width of 900 goes with a height of 600.
        const double r = lock ? imageAspect() : ratio;
        // The region in whole picture pixels; the tolerance keeps a region
        // of exactly 1000 pixels from reading as 999 after the division.
        const double acrossRegion = std::floor((widthTyped ? shownRegH : shownRegW) / d + 1e-6);
        const CutGeometry::TypedSides sides =
            CutGeometry::followTypedSide(typed, widthTyped ? 1 / r : r, std::max(acrossRegion, 0.0));
        along = sides.typed;
        across = sides.other;
    }
    // Works in view pixels and divides by the zoom to store. With d = 0.25, z = 2, the left edge
    // shown at 100 and the region ending at 500, a typed 1800 is 450 wide and overshoots by 50, so
    // cropX drops by 25 and cropW becomes 225.
    auto setWidth = [&](double px) {
        const double v = px * d;
        const double excess = v + shownLeft - shownRegRight;
        if (excess > 0)
            cropX -= excess / z;
        cropW = v / z;
    };
    auto setHeight = [&](double px) {
        const double v = px * d;
        const double below = v + shownTop - shownRegBottom;
        if (below > 0)
            cropY -= below / z;
        cropH = v / z;
    };
    if (widthTyped) {
        setWidth(along);
        if (follows)
            setHeight(across);
    } else {
        setHeight(along);
        if (follows)
            setWidth(across);
    }
    update();
}

// Takes over the extent of the picture box. On the first call after resetState the rectangle and
// the allowed region become the whole box; later calls leave both alone, so a crop in progress
// survives. The first values are stored undivided, which agrees with the other writers of cropW
// while the zoom is 1.
void CCutView::updateImageExtent()
{
    maxWidth = boxRight - boxLeft;
    maxHeight = boxBottom - boxTop;
    if (!initialised) {
        initialised = true;
        cropX = boxLeft;
        cropY = boxTop;
        cropW = maxWidth;
        cropH = maxHeight;
        regLeft = boxLeft;
        regTop = boxTop;
        regRight = boxRight;
        regBottom = boxBottom;
    }
}

void CCutView::fitInscribedRect()
{
    // Fewer than four corners describe no picture outline, so region and rectangle keep their
    // values.
    if (polygon.size() < 4)
        return;
    // Height over width, the inverse of imageAspect: a shown rectangle of 300 by 200 gives 0.667.
    // With no rectangle shown the picture's own shape is used, which also avoids a division by
    // zero.
    const double k = shownW > 0 && shownH > 0 ? shownH / shownW : 1.0 / imageAspect();
    const bool landscape = currentPicture.width() > currentPicture.height();
    const QRectF r = CutGeometry::inscribedRect(polygon, k, landscape, angle, edges);
    regLeft = r.left();
    regTop = r.top();
    regRight = r.right();
    regBottom = r.bottom();
    cropX = r.left();
    cropY = r.top();
    cropW = r.width();
    cropH = r.height();
    // The offsets belonged to the rectangle just replaced and would otherwise shift the new one.
    dx = dy = 0;
}

// ---- mouse ---------------------------------------------------------------

CCutView::DragMode CCutView::zoneAt(const QPointF& p) const
{
    const double x = p.x(), y = p.y();
    const double l = shownLeft, t = shownTop, r = shownRight, b = shownBottom;
    // Corners are tested before edges, since a point at a corner is also near two edges, and the
    // inside comes last because its test covers all the zones above. The grab band reaches outward
    // too: with the left edge at 100, x from 95 to 105 takes hold of it.
    if (near(x, l) && near(y, t))
        return DragTopLeft;
    if (near(x, r) && near(y, t))
        return DragTopRight;
    if (near(x, l) && near(y, b))
        return DragBottomLeft;
    if (near(x, r) && near(y, b))
        return DragBottomRight;
    if (near(x, l) && t + kGrab < y && y < b - kGrab)
        return DragLeft;
    if (near(x, r) && t + kGrab < y && y < b - kGrab)
        return DragRight;
    if (l + kGrab < x && x < r - kGrab && t - kGrab < y && y < t + kGrab)
        return DragTop;
    if (l + kGrab < x && x < r - kGrab && b - kGrab < y && y < b + kGrab)
        return DragBottom;
    if (l - kGrab <= x && x <= r + kGrab && t - kGrab <= y && y <= b + kGrab)
        return DragMove;
    return DragNone;
}

static Qt::CursorShape cursorOf(CCutView::DragMode m, bool pressed)
{
    switch (m) {
    case CCutView::DragTopLeft:
    case CCutView::DragBottomRight:
        return Qt::SizeFDiagCursor;
    case CCutView::DragTopRight:
    case CCutView::DragBottomLeft:
        return Qt::SizeBDiagCursor;
    case CCutView::DragLeft:
    case CCutView::DragRight:
        return Qt::SizeHorCursor;
    case CCutView::DragTop:
    case CCutView::DragBottom:
        return Qt::SizeVerCursor;
    case CCutView::DragMove:
        return pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void CCutView::updateHoverCursor(const QPointF& p)
{
    // During a drag the cursor keeps the shape set at the press, even where the pointer runs ahead
    // of a clamped edge.
    if (pressed)
        return;
    setCursor(cursorOf(zoneAt(p), false));
}

void CCutView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Kept for the whole drag: every move measures its offset from this point instead of adding to
    // the last one, so movement swallowed by a limit is not lost when the pointer comes back.
    pressPoint = event->localPos();
    const DragMode zone = zoneAt(pressPoint);
    if (zone == DragNone)
        return;
    mode = zone;
    pressed = true;
    setCursor(cursorOf(zone, true));
}

// Cuts dx and dy back so that the dragged sides stop at the allowed region. Each rule returns true
// when its limit was reached, which tells the ratio cases to derive the other offset again.
void CCutView::limitToRegion()
{
    auto leftRule = [&] {
        if (shownLeft + dx <= shownRegLeft) {
            dx = shownRegLeft - shownLeft;
            return true;
        }
        return false;
    };
    auto rightRule = [&] {
        if (shownRegLeft + shownRegW <= shownLeft + dx + shownW) {
            dx = shownRegLeft + shownRegW - shownLeft - shownW;
            return true;
        }
        return false;
    };
    auto topRule = [&] {
        if (shownTop + dy <= shownRegTop) {
            dy = shownRegTop - shownTop;
            return true;
        }
        return false;
    };
    auto bottomRule = [&] {
        if (shownRegTop + shownRegH <= shownTop + dy + shownH) {
            dy = shownRegTop + shownRegH - shownTop - shownH;
            return true;
        }
        return false;
    };

    // A move does not change the size, so it needs no ratio. For a single edge the other offset
    // must become 0, because mouseReleaseEvent handles edges together with corners and adds both
    // offsets.
    if (ratio == 0 || mode == DragMove) {
        switch (mode) {
        case DragTopLeft: leftRule(); topRule(); break;
        case DragTopRight: rightRule(); topRule(); break;
        case DragBottomLeft: leftRule(); bottomRule(); break;
        case DragBottomRight: rightRule(); bottomRule(); break;
        case DragLeft: leftRule(); dy = 0; break;
        case DragRight: rightRule(); dy = 0; break;
        case DragTop: dx = 0; topRule(); break;
        case DragBottom: dx = 0; bottomRule(); break;
        case DragMove:
            if (dx >= 0)
                rightRule();
            else
                leftRule();
            if (dy < 0)
                topRule();
            else
                bottomRule();
            break;
        default: break;
        }
        return;
    }
    const double R = ratio;
    // The second rule may shorten the outward move further, and the first limit still holds then.
    // With R = 1.5, 30 pixels free on the left and 10 above, an offset of -60, -40 becomes -30,
    // -20 by the left rule and -15, -10 by the top rule.
    auto topLeftRules = [&] {
        if (leftRule())
            dy = dx / R;
        if (topRule())
            dx = dy * R;
    };
    auto bottomRightRules = [&] {
        if (rightRule())
            dy = dx / R;
        if (bottomRule())
            dx = dy * R;
    };
    switch (mode) {
    case DragTopLeft:
        dx = std::min(dx, dy);
        dy = dx / R;
        topLeftRules();
        break;
    case DragBottomRight:
        // The smaller offset leads, so the corner follows the pointer's less generous direction:
        // 12 right and 30 down at R = 1.5 gives 12 and 8.
        dx = std::min(dx, dy);
        dy = dx / R;
        bottomRightRules();
        break;
    // With a ratio an edge behaves like a corner: left and top keep the bottom right corner fixed,
    // right and bottom keep the top left one.
    case DragLeft: dy = dx / R; topLeftRules(); break;
    case DragTop: dx = dy * R; topLeftRules(); break;
    case DragRight: dy = dx / R; bottomRightRules(); break;
    case DragBottom: dx = dy * R; bottomRightRules(); break;
    case DragTopRight:
        // At these two corners growing means opposite signs: 30 to the right at R = 1.5 must go 20
        // up. The horizontal movement leads and the pointer's own dy is ignored.
        dy = -dx / R;
        if (rightRule())
            dy = -dx / R;
        if (topRule())
            dx = -dy * R;
        break;
    case DragBottomLeft:
        dy = -dx / R;
        if (leftRule())
            dy = -dx / R;
        if (bottomRule())
            dx = -dy * R;
        break;
    default: break;
    }
}

// Stops a resize before a shown side falls below kMinSide. Does nothing outside a drag, so the
// dialog may call it whenever the lock changes.
void CCutView::clampDragToMinimum()
{
    if (!pressed || mode == DragNone)
        return;
    const double W = shownW, H = shownH;
    auto leftSide = [&] {
        if (dx >= W - kMinSide) {
            dx = W - kMinSide;
            return true;
        }
        return false;
    };
    auto rightSide = [&] {
        if (dx <= kMinSide - W) {
            dx = kMinSide - W;
            return true;
        }
        return false;
    };
    auto topSide = [&] {
        if (dy >= H - kMinSide) {
            dy = H - kMinSide;
            return true;
        }
        return false;
    };
    auto bottomSide = [&] {
        if (dy <= kMinSide - H) {
            dy = kMinSide - H;
            return true;
        }
        return false;
    };
    if (ratio == 0) {
        switch (mode) {
        case DragTopLeft: leftSide(); topSide(); break;
        case DragTopRight: rightSide(); topSide(); break;
        case DragBottomLeft: leftSide(); bottomSide(); break;
        case DragBottomRight: rightSide(); bottomSide(); break;
        case DragLeft: leftSide(); dy = 0; break;
        case DragRight: rightSide(); dy = 0; break;
        case DragTop: dx = 0; topSide(); break;
        case DragBottom: dx = 0; bottomSide(); break;
        default: break;
        }
        return;
    }
    const double R = ratio;
    switch (mode) {
    case DragTopLeft:
    case DragLeft:
    case DragTop:
        // The second test repairs a side that the first left too short. For 150 by 100 at R = 1.5,
        // dx = 120 is cut to 110 with dy = 73.3; the top limit then gives dy = 60 and dx = 90,
        // leaving 60 by 40.
        if (leftSide())
            dy = dx / R;
        if (topSide())
            dx = dy * R;
        break;
    case DragTopRight:
        if (rightSide())
            dy = -dx / R;
        if (topSide())
            dx = -dy * R;
        break;
    case DragBottomLeft:
        if (leftSide())
            dy = -dx / R;
        if (bottomSide())
            dx = -dy * R;
        break;
    case DragBottomRight:
    case DragRight:
    case DragBottom:
        if (rightSide())
            dy = dx / R;
        if (bottomSide())
            dx = dy * R;
        break;
    default: break;
    }
}

void CCutView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (currentPicture.isNull())
        return;
    const QPointF p = event->localPos();
    updateHoverCursor(p);
    dx = dy = 0;
    if (!pressed || mode == DragNone) {
        update();
        return;
    }
    // A rectangle larger than the region in both directions cannot satisfy the limits, so the drag
    // has no effect and the offsets stay 0.
    if (roundHalfUp(shownW) > roundHalfUp(shownRegW) && roundHalfUp(shownH) > roundHalfUp(shownRegH)) {
        update();
        return;
    }
    dx = p.x() - pressPoint.x();
    dy = p.y() - pressPoint.y();
    // Region first, minimum second: the second call works on offsets already held to the region
    // and has the last word on the size.
    limitToRegion();
    clampDragToMinimum();
    update();
}

// Makes the drag permanent by adding the offsets, divided by the zoom, to the stored rectangle.
// Dragging the left or top side changes position and size together, so that the opposite side
// stays where it is.
void CCutView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    pressed = false;
    const double z = zoom;
    const double before[4] = {cropX, cropY, cropW, cropH};
    bool testLeft = false, testTop = false, testRight = false, testBottom = false;
    switch (mode) {
    case DragMove:
        cropX += dx / z;
        cropY += dy / z;
        break;
    case DragTopLeft:
    case DragLeft:
    case DragTop:
        cropX += dx / z;
        cropY += dy / z;
        cropW -= dx / z;
        cropH -= dy / z;
        testLeft = testTop = true;
        break;
    case DragTopRight:
        cropY += dy / z;
        cropW += dx / z;
        cropH -= dy / z;
        testRight = testTop = true;
        break;
    case DragBottomLeft:
        cropX += dx / z;
        cropW -= dx / z;
        cropH += dy / z;
        testLeft = testBottom = true;
        break;
    case DragBottomRight:
    case DragRight:
    case DragBottom:
        cropW += dx / z;
        cropH += dy / z;
        testRight = testBottom = true;
        break;
    default: break;
    }
    // Only the sides that the drag moved are tested, with rounding so that a fraction of a pixel
    // does not count as outside.
    const bool outside = (testLeft && roundHalfUp(regLeft) > roundHalfUp(cropX))
                         || (testTop && roundHalfUp(regTop) > roundHalfUp(cropY))
                         || (testRight && std::floor(cropX + cropW) > roundHalfUp(regRight))
                         || (testBottom && std::floor(cropY + cropH) > roundHalfUp(regBottom));
    // All four values go back together; restoring one alone would change the ratio or the opposite
    // side.
    if (outside) {
        cropX = before[0];
        cropY = before[1];
        cropW = before[2];
        cropH = before[3];
    }
    mode = DragNone;
    updateHoverCursor(event->localPos());
    update();
    // update() merely queues the paint, so by the time it runs the offsets are 0 and are not
    // counted on top of the rectangle that already contains them.
    dx = dy = 0;
}

// ---- zoom, pan, rotation --------------------------------------------------

void CCutView::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
    // One notch of 120 gives 120 / 15 = 8, times 0.125 = 1 step; 60 gives 0.5 and is truncated to
    // 0.
    const int steps = int(event->angleDelta().y() / 15 * 0.125);
    if (steps != 0) {
        const int direction = steps > 0 ? 1 : -1;
        for (int i = 0; i < std::abs(steps); ++i) {
            const double s = stepZoomLevel(direction);
            zoomAt(event->position(), s);
            // Painted at once rather than queued, since the next zoomAt measures from the picture
            // box and should find the one of the level just reached.
            repaint();
        }
    }
    update();
}

// Moves one level and returns its scale; applying it is left to the caller. The signal is sent
// only when the index really moved, which keeps the dialog's slider memory equal to zoomIndex. At
// either end the same level is returned again.
double CCutView::stepZoomLevel(int direction)
{
    if (zoomLevels.isEmpty())
        return scale;
    if (direction > 0) {
        if (zoomIndex < zoomLevels.size() - 1) {
            ++zoomIndex;
            emit sigUpdateZoomSlider(1);
        }
    } else if (zoomIndex > 0) {
        --zoomIndex;
        emit sigUpdateZoomSlider(-1);
    }
    return zoomLevels.at(zoomIndex);
}

// Chooses the pan that keeps the picture point under p in place. For a box from 200 to 400 and no
// pan, p = 350 lies at 0.75; doubled to 400 wide about its centre, that point would land on 400,
// so the pan becomes -50. Subtracting lastPan from q makes the result the complete pan rather than
// an addition to the old one.
void CCutView::zoomAt(const QPointF& p, double newScale)
{
    scale = newScale;
    const double bw = boxRight - boxLeft, bh = boxBottom - boxTop;
    // Before the first paint there is no picture box to keep a point of.
    const double fx = bw > 0 ? (p.x() - boxLeft) / bw : 0.5;
    const double fy = bh > 0 ? (p.y() - boxTop) / bh : 0.5;
    const QPointF c((boxLeft + boxRight) / 2, (boxTop + boxBottom) / 2);
    const double nw = currentPicture.width() * newScale, nh = currentPicture.height() * newScale;
    const QPointF q = QPointF(c.x() - nw / 2 + nw * fx, c.y() - nh / 2 + nh * fy) - QPointF(lastPan);
    pan = QPoint(int(p.x() - q.x()), int(p.y() - q.y()));
    lastPan = pan;
}

void CCutView::onZoomIn()
{
    scale = stepZoomLevel(1);
    zoomAt(QPointF(width() * 0.5, height() * 0.5), scale);
    repaint();
}

void CCutView::onZoomOut()
{
    scale = stepZoomLevel(-1);
    zoomAt(QPointF(width() * 0.5, height() * 0.5), scale);
    repaint();
}

QPointF CCutView::navigatorToView(const QPointF& pos) const
{
    // The fallback for a position off the thumbnail or without one: zooming then happens about the
    // middle of the view.
    const QPointF centre(width() * 0.5, height() * 0.5);
    const QSize nav = navigatorSize();
    if (thumbnailSize.isEmpty() || navScale <= 0 || currentPicture.isNull())
        return centre;
    // The same truncating halves as CCutMinview::thumbnailOrigin; a different rounding would shift
    // the point by a pixel of the thumbnail, which is many pixels of the picture.
    const int xoff = (nav.width() - thumbnailSize.width()) / 2;
    const int yoff = (nav.height() - thumbnailSize.height()) / 2;
    if (!QRectF(xoff, yoff, thumbnailSize.width(), thumbnailSize.height()).contains(pos))
        return centre;
    const QPointF picturePoint = (pos - QPointF(xoff, yoff)) / navScale;
    const int fitW = int(roundHalfUp(currentPicture.width() * fit));
    const int fitH = int(roundHalfUp(currentPicture.height() * fit));
    // The fitted picture's margin in the view, expressed in picture pixels. For a picture 2000
    // wide fitted to 539 in the 589 view the margin is 25, and 25 / 0.2695 is about 92.8.
    const QPointF origin(((width() - fitW) / 2) / fit, ((height() - fitH) / 2) / fit);
    return paintTransform().map(origin + picturePoint);
}

void CCutView::onMinviewWheelEvt(int num, QPointF pos)
{
    if (num != 0) {
        // The navigator sends its own position; the zoom keeps the picture
        // point under it in place, so it is turned into the view point that
        // shows that picture point.
        const QPointF p = navigatorToView(pos);
        const int direction = num > 0 ? 1 : -1;
        // The point is computed once, before the loop, because each zoomAt holds it in place.
        for (int i = 0; i < std::abs(num); ++i) {
            const double s = stepZoomLevel(direction);
            zoomAt(p, s);
            repaint();
        }
    }
    update();
}

void CCutView::onMinImgRectChanged(QPointF movePoint)
{
    if (scale <= 0 || navScale <= 0)
        return;
    // Converts navigator pixels to view pixels: with navScale 0.05 and scale 0.2, g is 0.25 and a
    // vector of 10 pans by 40. The vector runs from the pointer to the frame's centre, so pressing
    // to the right of the frame moves the picture left.
    const double g = navScale / scale;
    pan.rx() += int(movePoint.x() / g);
    pan.ry() += int(movePoint.y() / g);
    repaint();
}

void CCutView::onRotate(int a)
{
    // Off while the zoom steps back, since each step repaints; it is set again just before the
    // repaint that shows the new angle.
    straightenPending = false;
    // Taken before the loop because onZoomOut lowers zoomIndex. The one step too many finds the
    // index at 0, sends no slider signal and applies the fit level once more, even when nothing
    // was zoomed.
    const int steps = zoomIndex + 1;
    for (int i = 0; i < steps; ++i)
        onZoomOut();
    zoomIndex = 0;
    pan = lastPan = QPoint();
    straightenPending = true;
    angle = a;
    repaint();
}

// ---- other events ---------------------------------------------------------

bool CCutView::eventFilter(QObject* watched, QEvent* event)
{
    // A child without a cursor of its own shows the view's, so the last resize or hand shape would
    // remain over the button and the label. The event is passed on, not consumed.
    if ((watched == pbtCut || watched == sizeLabel) && event->type() == QEvent::Enter)
        setCursor(Qt::ArrowCursor);
    return QWidget::eventFilter(watched, event);
}

void CCutView::keyPressEvent(QKeyEvent* event)
{
    // Returning without ignoring the event leaves it accepted, so Return does not travel on to the
    // dialog.
    if (event->key() == Qt::Key_Return)
        return;
    QWidget::keyPressEvent(event);
}

void CCutView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setCursor(Qt::ArrowCursor);
}
