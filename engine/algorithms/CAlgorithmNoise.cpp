/*
 * Smooths an 8-bit picture with OpenCV's bilateral filter and puts the result into the target
 * entity, or copies the picture as it is when the strength is zero or less. process locks both
 * entities, checks the source, brings the target to the source's size and type, and then filters.
 * The public setter goes through the strength property, whose change handler passes the value to
 * forceAndRun. An unusable source makes process return false, while failures on the target side
 * are reported and still return true.
 */
#include "algorithms/CAlgorithmNoise.h"

#include "algorithms/EntityLock.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Vesk {

CAlgorithmNoise::CAlgorithmNoise(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmNoise::~CAlgorithmNoise() = default;

void CAlgorithmNoise::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    // The default of -1 falls into the copy branch of process, so a new node passes the picture
    // through until a strength is set.
    m_strength = createProperty<int>(
        "strenth_value", -1, bindPropertySetter<CAlgorithmNoise, int, &CAlgorithmNoise::_setStrenthValue>(this));
    // The base class gets the values last, once the node's three properties exist.
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmNoise::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmNoise::process(const SEntities& entities)
{
    // Taken before the first getImage, because the picture pointers stay in use until the filter
    // is done.
    EntityLock locks(entities.source, entities.target);
    const cv::Mat* source = entities.source->getImage(0);
    if (!source) {
        reportMissingSource();
        return false;
    }
    if (CImageEntity::depthCode(*source) != CImageEntity::DepthU8 || source->dims != 2
        || entities.source->getImageCount() > 1) {
        reportFailure(AE_UNUSABLE_IMAGE, UnusableText.arg(getSourceEntityName()));
        return false;
    }
    const int channels = CImageEntity::channelCount(*source);
    // There is an upper bound but no lower one: 250 becomes 100, while -1 stays -1 and selects the
    // plain copy.
    const int strength = std::min(getValue(), 100);

    // The target takes the source's format: a target of another depth or
    // channel count is made anew too (a plain byte copy would overrun it).
    const cv::Mat* current = entities.target->getImage(0);
    const bool fits = current && current->dims == 2 && current->cols == source->cols && current->rows == source->rows
        && current->type() == source->type();
    // When source and target are one entity, current is the source picture itself and fits is
    // true, so createImage can not replace the picture being read.
    if (!fits) {
        if (current && strength > 0 && (current->cols != source->cols || current->rows != source->rows))
            logSizeMismatch();
        if (!entities.target->createImage(source->cols, source->rows, CImageEntity::DepthU8, channels, 0)) {
            reportFailure(AE_UNUSABLE_IMAGE, StoreText.arg(getTargetEntityName()));
            return true;
        }
    }
    // Fetched again, because createImage may have replaced the picture that current pointed to.
    cv::Mat* target = entities.target->getImage(0);
    try {
        if (strength <= 0) {
            if (target != source)
                source->copyTo(*target);
            return true;
        }
        if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
            log->logMessage(QString(), LML_ROUTINE, NoiseLogChannel, QString());
        // bilateralFilter cannot work in place: a target that is the source
        // is filtered into a new picture and copied back; any other target
        // (already of the source's size and type, so not reallocated)
        // receives the filter's output directly.
        if (target->data == source->data) {
            cv::Mat filtered;
            // The strength is the colour sigma: the larger it is, the larger the colour
            // differences that still get averaged. The neighbourhood is 11 pixels across with a
            // spatial sigma of 5.
            cv::bilateralFilter(*source, filtered, 11, strength, 5.0, cv::BORDER_REPLICATE);
            filtered.copyTo(*target);
        } else {
            cv::bilateralFilter(*source, *target, 11, strength, 5.0, cv::BORDER_REPLICATE);
        }
    } catch (const cv::Exception&) {
        reportFailure(AE_OUT_OF_MEMORY, StoreText.arg(getTargetEntityName()));
    }
    return true;
}

QString CAlgorithmNoise::missingSourceText() const
{
    return QStringLiteral("Can not execute noise algorithm with none image source:%1");
}

const char* CAlgorithmNoise::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm", "Unmatching width or height when doing noise! this will result in Degradation Of Performance");
}

bool CAlgorithmNoise::_setStrenthValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_strength, value);
}

void CAlgorithmNoise::setValue(int value)
{
    if (m_strength)
        m_strength->setValue(value);
}

int CAlgorithmNoise::getValue() const
{
    // Without the property the answer is 0, which process treats as a plain copy.
    return m_strength ? m_strength->getValue() : 0;
}

void CAlgorithmNoise::setScaleValue(float) { }

float CAlgorithmNoise::getScaleValue()
{
    return 1.0f;
}

const QString CAlgorithmNoise::UnusableText =
    QStringLiteral("Can only execute noise algorithm on one 8bit image source:%1");
const QString CAlgorithmNoise::StoreText = QStringLiteral("Can not store the noise reduced image in %1");

} // namespace Vesk
