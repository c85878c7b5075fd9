/*
 * Fills picture 0 of the target from picture 0 of the source, either as a plain copy or as a
 * region scaled over the whole target, as m_crop decides. process() first brings the target to the
 * source's pixel type, then tests the region, and resizes through a temporary, so source and
 * target may be one entity. Once a source picture is found, each failure is reported and still
 * returns true. The region property's setter ends in forceAndRun, so a new region leads back to
 * process().
 */
#include "algorithms/CROIMaker.h"

#include "scene/CImageEntity.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace Vesk {

CROIMaker::CROIMaker(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CROIMaker::~CROIMaker() = default;

void CROIMaker::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    // The default selects the whole source, because process() replaces a width or height of zero
    // or less with the source's own.
    m_roi = createProperty<QVector4D>("roi", QVector4D(0, 0, -1, -1),
                                      bindPropertySetter<CROIMaker, QVector4D, &CROIMaker::_setROI>(this));
    CAlgorithmNode::createProperties(values);
}

int CROIMaker::neededEntities() const
{
    // process() dereferences both entities without a null test, so it depends on both flags being
    // asked for here.
    return NeedSource | NeedTarget;
}

namespace {

// A region component a C++ int can hold after truncation.
bool fitsInt(float value)
{
    // The upper test is strict because INT_MAX becomes 2147483648 as a float, one more than an int
    // holds, while INT_MIN converts exactly and may be equal. NaN and the infinities fail
    // isfinite.
    return std::isfinite(value) && value >= static_cast<float>(std::numeric_limits<int>::min())
        && value < static_cast<float>(std::numeric_limits<int>::max());
}

} // namespace

bool CROIMaker::process(const SEntities& entities)
{
    CImageEntity* targetEntity = entities.target;
    const cv::Mat* source = entities.source->getImage(0);
    if (!source) {
        reportMissingSource();
        return false;
    }
    if (source->dims != 2) {
        // The planar merge result has no region form.
        reportFailure(AE_UNUSABLE_IMAGE, PlanarText.arg(getSourceEntityName()));
        return true;
    }
    const int depth = CImageEntity::depthCode(*source);
    const int channels = CImageEntity::channelCount(*source);

    if (!m_crop) {
        const cv::Mat* current = targetEntity->getImage(0);
        // When source and target are one entity this holds, so createImage is not called while
        // `source` still points at that entity's picture.
        const bool fits = current && current->dims == 2 && current->size == source->size
            && current->type() == source->type();
        if (!fits && !targetEntity->createImage(source->cols, source->rows, depth, channels, 0)) {
            reportFailure(AE_UNUSABLE_IMAGE, StoreText.arg(getTargetEntityName()));
            return true;
        }
        cv::Mat* target = targetEntity->getImage(0);
        if (target != source)
            source->copyTo(*target);
        return true;
    }

    const cv::Mat* current = targetEntity->getImage(0);
    if (!current || current->dims != 2 || current->type() != source->type()) {
        // Only the pixel type has to follow the source. The size is the target's own, since the
        // region is scaled to it; the entity's size serves when it has no two-dimensional picture.
        const int width = current && current->dims == 2 ? current->cols : targetEntity->getWidth();
        const int height = current && current->dims == 2 ? current->rows : targetEntity->getHeight();
        if (width <= 0 || height <= 0) {
            reportFailure(AE_BAD_VALUE, ZeroSizeText.arg(getTargetEntityName()).arg(width).arg(height));
            return true;
        }
        if (!targetEntity->createImage(width, height, depth, channels, 0)) {
            reportFailure(AE_UNUSABLE_IMAGE, StoreText.arg(getTargetEntityName()));
            return true;
        }
    }
    cv::Mat* target = targetEntity->getImage(0);

    const QVector4D roi = getROI();
    if (!fitsInt(roi.x()) || !fitsInt(roi.y()) || !fitsInt(roi.z()) || !fitsInt(roi.w())) {
        reportFailure(AE_BAD_VALUE, BadRegionText.arg(getSourceEntityName()));
        return true;
    }
    const float x = roi.x();
    const float y = roi.y();
    const float w = roi.z() <= 0.0f ? static_cast<float>(source->cols) : roi.z();
    const float h = roi.w() <= 0.0f ? static_cast<float>(source->rows) : roi.w();

    // What of the target would show the region's part inside the source.
    float visibleWidth = static_cast<float>(target->cols);
    float visibleHeight = static_cast<float>(target->rows);
    // Target pixels per region unit; they only serve the visibility test below. With a 100-column
    // source, a 1-column target, x 95 and w 10, the scale is 0.1 and 5 columns hang over, so
    // trunc(1 - 0.5) gives 0 and the region is refused although source columns remain.
    const float scaleX = visibleWidth / w;
    const float scaleY = visibleHeight / h;
    if (x < 0.0f)
        visibleWidth -= std::trunc(-x * scaleX);
    if (y < 0.0f)
        visibleHeight -= std::trunc(-y * scaleY);
    if (x + w > static_cast<float>(source->cols))
        visibleWidth = std::trunc(visibleWidth - (x + w - static_cast<float>(source->cols)) * scaleX);
    if (y + h > static_cast<float>(source->rows))
        visibleHeight = std::trunc(visibleHeight - (y + h - static_cast<float>(source->rows)) * scaleY);

    // Clipped in 64 bits: x + w may pass the int range.
    const long long left = std::max<long long>(0, static_cast<long long>(x));
    const long long top = std::max<long long>(0, static_cast<long long>(y));
    // Start and size are truncated separately: x 10.7 with w 5.6 covers columns 10 to 14. A width
    // of 0.5 becomes 0, so right equals left and the region is refused.
    const long long right = std::min<long long>(source->cols, static_cast<long long>(x) + static_cast<long long>(w));
    const long long bottom = std::min<long long>(source->rows, static_cast<long long>(y) + static_cast<long long>(h));
    if (!(visibleWidth > 0.0f && visibleHeight > 0.0f) || right <= left || bottom <= top) {
        reportFailure(AE_BAD_VALUE, BadRegionText.arg(getSourceEntityName()));
        return true;
    }
    const cv::Rect rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                        static_cast<int>(bottom - top));
    try {
        cv::Mat scaled;
        // The clipped rectangle is stretched over the full target, without a border for the part
        // outside: x -20 with w 60 spreads source columns 0 to 39 over it. The result has the
        // target's size and type, so copyTo keeps the target's buffer.
        cv::resize((*source)(rect), scaled, target->size(), 0, 0, cv::INTER_AREA);
        // Into the target's own pixels (source and target may be one entity).
        scaled.copyTo(*target);
    } catch (const cv::Exception&) {
        reportFailure(AE_OUT_OF_MEMORY, StoreText.arg(getTargetEntityName()));
    }
    return true;
}

QString CROIMaker::missingSourceText() const
{
    return QStringLiteral("Can not execute make roi algorithm with none image source:%1");
}

bool CROIMaker::_setROI(IPropertyBase*, const QVector4D& value)
{
    return forceAndRun(m_roi, value);
}

void CROIMaker::setROI(QVector4D value)
{
    // Until createProperties() has run there is no property, and the value is dropped.
    if (m_roi)
        m_roi->setValue(value);
}

QVector4D CROIMaker::getROI()
{
    return m_roi ? m_roi->getValue() : QVector4D();
}

void CROIMaker::needSetRoI(bool crop)
{
    m_crop = crop;
}

const QString CROIMaker::PlanarText = QStringLiteral("Can not make roi of a planar image source:%1");
const QString CROIMaker::ZeroSizeText =
    QStringLiteral("Can not make roi into %1 of %2 x %3: the target size must be positive");
const QString CROIMaker::BadRegionText = QStringLiteral("The region of interest leaves nothing visible of %1");
const QString CROIMaker::StoreText = QStringLiteral("Can not store the region of interest in %1");

} // namespace Vesk
