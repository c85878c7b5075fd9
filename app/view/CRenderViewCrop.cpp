// The image view's crop state: the crop dialog's record turned into a crop of
// the unrotated working picture, sent to the client as the crop region
// (parameter 39), restored from the adjustment history and handed to saves.
#include "CRenderViewWidget.h"

#include "CVxClient.h"
#include "IMainWindowServices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The engine's crop needs a few pixels on each side.
constexpr double kMinimumCropSide = 5;

// Raises a side shorter than the minimum and keeps [start, start + length)
// inside [lo, hi) where the picture allows.
void raiseShortSide(double& start, double& length, double lo, double hi)
{
    if (length > kMinimumCropSide)
        return;
    length = kMinimumCropSide;
    if (start + length > hi)
        start = hi - length;
    if (start < lo)
        start = lo;
    if (start < 0)
        start = 0;
}

// A whole pixel count from a record value; 0 for what no int can hold.
int wholePixels(double v)
{
    if (!std::isfinite(v) || v <= 0 || v >= double(std::numeric_limits<int>::max()))
        return 0;
    return int(std::trunc(v));
}

} // namespace

void CRenderViewWidget::applyCrop(const QVector<double>& record)
{
    if (record.size() < 7)
        return;
    const double X = record[0];
    const double Y = record[1];
    const double Wb = std::trunc(record[2]);
    const double Hb = std::trunc(record[3]);
    const double IW = record[5];
    const double IH = record[6];
    const double cx = m_cropRect.x();
    const double cy = m_cropRect.y();
    const double W = viewW();
    const double H = viewH();

    m_cropApplied = true;

    // The box is in the dialog's picture, the current crop turned by the
    // view's rotation: turn it back and move it by the crop in force.
    switch (m_rotation) {
    case 90:
        m_regionX = cx + (IH - (Y + Hb));
        m_regionY = cy + X;
        m_regionWidth = Hb;
        m_regionHeight = Wb;
        break;
    case 180:
        m_regionX = cx + (IW - (X + Wb));
        m_regionY = cy + (IH - (Y + Hb));
        m_regionWidth = Wb;
        m_regionHeight = Hb;
        break;
    case 270:
        m_regionX = cx + Y;
        m_regionY = cy + (IW - (X + Wb));
        m_regionWidth = Hb;
        m_regionHeight = Wb;
        break;
    default:
        m_regionX = cx + X;
        m_regionY = cy + Y;
        m_regionWidth = Wb;
        m_regionHeight = Hb;
        break;
    }
    // A tiny box: only its short side grows to the minimum, in place and
    // inside the dialog's picture (in unrotated pixels).
    const double pictureW = turned() ? IH : IW;
    const double pictureH = turned() ? IW : IH;
    raiseShortSide(m_regionX, m_regionWidth, cx, cx + pictureW);
    raiseShortSide(m_regionY, m_regionHeight, cy, cy + pictureH);

    // The cropped picture becomes the view's source.
    m_sourceWidth = wholePixels(m_regionWidth);
    m_sourceHeight = wholePixels(m_regionHeight);
    const double boxW = turned() ? m_regionHeight : m_regionWidth;
    const double boxH = turned() ? m_regionWidth : m_regionHeight;

    double fit = 1.0;
    if (!(boxW <= W && boxH <= H && m_zoomFactor <= 1))
        fit = std::min({W / boxW, H / boxH, 1.0});
    m_fitFactor = fit;
    m_zoomFactor = m_previewScale * fit;

    const double shownW = std::min(std::trunc(boxW * m_zoomFactor), W);
    const double shownH = std::min(std::trunc(boxH * m_zoomFactor), H);
    m_displayWidth = turned() ? shownH : shownW;
    m_displayHeight = turned() ? shownW : shownH;
    m_panExtentX = m_displayWidth;
    m_panExtentY = m_displayHeight;

    const double s = m_previewScale;
    const QVector<double> state{m_regionX * s,    m_regionY * s,       m_regionWidth * s,   m_regionHeight * s,
                                m_displayWidth,   m_displayHeight,     m_zoomFactor,        m_cropBoxRatio,
                                double(m_sourceWidth), double(m_sourceHeight)};
    emit updateCutValue(state);
    if (m_mainWindow)
        m_mainWindow->startProcessing();
    if (gVxClient)
        gVxClient->setAlgorithmDoubles(Vesk::AlgorithmParameterId::CropRegion, state, Vesk::CommandId::CropRegion);

    m_cropRect = QRectF(m_regionX, m_regionY, m_regionWidth, m_regionHeight);
    // From now on region coordinates are pixels of the cropped picture.
    m_regionX = 0;
    m_regionY = 0;
    if (m_mainWindow)
        m_mainWindow->setZoomSliderValue(m_zoomFactor);
    update();
}

void CRenderViewWidget::restoreCropState(const QVector<double>& record)
{
    if (record.size() < 10)
        return;
    // A record holds pixel counts and a zoom: what no picture can have
    // (infinite, not a number, beyond any int) reads as 0, a zoom as 1.
    QVector<double> state = record;
    for (double& v : state)
        if (!std::isfinite(v) || std::abs(v) >= double(std::numeric_limits<int>::max()))
            v = 0;
    if (state[6] <= 0)
        state[6] = 1.0;
    if (m_mainWindow)
        m_mainWindow->startProcessing();
    if (gVxClient)
        gVxClient->setAlgorithmDoubles(Vesk::AlgorithmParameterId::CropRegion, state, Vesk::CommandId::CropRegion,
                                       Vesk::Coalescing::KeepNewest);
    const double s = m_previewScale != 0 ? m_previewScale : 1.0;
    m_cropRect = QRectF(state[0] / s, state[1] / s, state[2] / s, state[3] / s);
    m_regionX = 0;
    m_regionY = 0;
    m_displayWidth = state[4] / s;
    m_displayHeight = state[5] / s;
    m_panExtentX = m_displayWidth;
    m_panExtentY = m_displayHeight;
    m_zoomFactor = state[6];
    m_cropBoxRatio = state[7];
    m_sourceWidth = wholePixels(state[8]);
    m_sourceHeight = wholePixels(state[9]);
    if (m_mainWindow)
        m_mainWindow->setZoomSliderValue(m_zoomFactor);
    update();
    // The history's base record covers the whole uncropped picture: that is
    // no crop, and a save must not carry one (the client's rescale of a crop
    // shaves pixels off HDR and merged pictures).
    int fullWidth = 0;
    int fullHeight = 0;
    if (gVxClient)
        gVxClient->getLDRCacheSize(&fullWidth, &fullHeight);
    const bool whole = m_cropRect.x() == 0 && m_cropRect.y() == 0 && fullWidth > 0 && fullHeight > 0
        && m_cropRect.width() == fullWidth && m_cropRect.height() == fullHeight;
    m_cropApplied = !whole;
}

void CRenderViewWidget::appendCropState(QVector<double>& out) const
{
    out << m_cropRect.x() << m_cropRect.y() << m_cropRect.width() << m_cropRect.height()
        << (m_cropApplied ? 1.0 : 0.0);
}

void CRenderViewWidget::resetCrop()
{
    m_cropHistoryIndex = -1;
    m_cropHistory.clear();
    m_cropBoxRatio = 0;
    m_cropRect = QRectF(0, 0, 0, 0);
    m_cropApplied = false;
}
