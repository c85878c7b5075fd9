/*
 * Runs the LDRTMO entry of a dynamically loaded library on the source entity's picture and lets it
 * write into the target's. process first checks the source, then brings the target to the same
 * size, format and row layout, and only then looks up the library and calls it. A changed strength
 * reaches _setStrenthValue through the property and runs the node again. Each failure on the way
 * is reported and ends the run with false.
 */
#include "algorithms/CAlgorithmImageEnhance.h"

#include "algorithms/AlgorithmLibraries.h"
#include "algorithms/EntityLock.h"
#include "algorithms/ProgressLog.h"
#include "scene/CBase.h"
#include "scene/CDynLib.h"
#include "scene/CDynLibManager.h"
#include "scene/CImageEntity.h"

#include "LDRToneMap.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace Vesk {

CAlgorithmImageEnhance::CAlgorithmImageEnhance(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmImageEnhance::~CAlgorithmImageEnhance() = default;

void CAlgorithmImageEnhance::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_strength = createProperty<int>(
        "strenth_value", 0,
        bindPropertySetter<CAlgorithmImageEnhance, int, &CAlgorithmImageEnhance::_setStrenthValue>(this));
    CAlgorithmNode::createProperties(values);
}

// process relies on this: it uses the source and target pointers without checking them for null.
int CAlgorithmImageEnhance::neededEntities() const
{
    return NeedSource | NeedTarget;
}

// Static, because the callback receives nothing but the percentage and so could not find a node
// object.
void CAlgorithmImageEnhance::enhanceProgressCallback(int percent)
{
    ProgressLog::write(EnhanceProgressChannel, percent);
}

// For example, 130 becomes 100.0 and -5 becomes 0.0.
double CAlgorithmImageEnhance::clampedStrength(int value)
{
    return static_cast<double>(std::clamp(value, 0, 100));
}

bool CAlgorithmImageEnhance::process(const SEntities& entities)
{
    CImageEntity* source = entities.source;
    CImageEntity* target = entities.target;
    // Held until process returns, library call included, since that call works on raw pointers
    // into both pictures.
    EntityLock locks(source, target);

    const cv::Mat* picture = source->getImage(0);
    if (!picture) {
        reportMissingSource();
        return false;
    }
    // LDRTMO reads three bytes a pixel of one picture; anything else would be
    // read past its rows or as the wrong kind of sample.
    if (source->getImageCount() > 1) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not enhance %1: it holds %2 images, one is needed")
                          .arg(source->getName())
                          .arg(source->getImageCount()));
        return false;
    }
    if (CImageEntity::depthCode(*picture) != CImageEntity::DepthU8 || CImageEntity::channelCount(*picture) != 3) {
        reportFailure(AE_UNUSABLE_IMAGE, QStringLiteral("Can not enhance %1: %2-bit image with %3 channels, "
                                                        "8-bit with 3 channels is needed")
                                             .arg(source->getName())
                                             .arg(CImageEntity::depthCode(*picture))
                                             .arg(CImageEntity::channelCount(*picture)));
        return false;
    }

    const int width = picture->cols;
    const int height = picture->rows;
    const cv::Mat* current = target->getImage(0);
    // The row skip is one value for both pictures: they need one row layout.
    const bool fits = current && current->cols == width && current->rows == height && current->type() == CV_8UC3
        && current->step[0] == picture->step[0];
    // An empty target is filled without the mismatch line; only an existing picture that does not
    // fit is logged.
    if (!fits) {
        if (current)
            logSizeMismatch();
        if (!target->createImage(width, height, CImageEntity::DepthU8, 3, 0)) {
            // The pictures of an entity share one size and format, so with several present the
            // failure is put down to that rather than to memory.
            reportFailure(target->getImageCount() > 1 ? AE_UNUSABLE_IMAGE : AE_OUT_OF_MEMORY,
                          QStringLiteral("Can not create the target image %1 of %2 x %3")
                              .arg(target->getName())
                              .arg(width)
                              .arg(height));
            return false;
        }
        // createImage may have replaced the picture, so the pointer fetched before it must not be
        // used any more.
        current = target->getImage(0);
        picture = source->getImage(0); // the same entity may have been named twice
        // A new picture can still have other row padding than the source. With a width of 101, a
        // source step of 304 and a target step of 303 would need skips of 1 and 0, and LDRTMO
        // takes only one.
        if (!current || current->step[0] != picture->step[0]) {
            reportFailure(AE_UNUSABLE_IMAGE,
                          QStringLiteral("Can not enhance %1 into %2: the rows of the two images differ in layout")
                              .arg(source->getName(), target->getName()));
            return false;
        }
    }

    const double strength = clampedStrength(getValue());
    // Every link may be null: a missing base, manager, library or entry all end in the one check
    // below.
    CDynLibManager* libraries = getBase() ? getBase()->getDynLibManager() : nullptr;
    CDynLib* library = libraries ? libraries->load(AlgorithmLibraries::name(OL_SARNOWE)) : nullptr;
    // The compiler cannot check this cast; LDRTMOFunc has to match the library's real signature.
    auto enhance = library ? reinterpret_cast<LDRTMOFunc>(library->getSymbol(QStringLiteral("LDRTMO"))) : nullptr;
    if (!enhance) {
        reportFailure(AE_MISSING_LIBRARY, QStringLiteral("Can not enhance %1: the entry LDRTMO of %2 is missing")
                                              .arg(source->getName(), AlgorithmLibraries::name(OL_SARNOWE)));
        return false;
    }

    // Bytes between the end of one row's pixels and the start of the next: a step of 304 at width
    // 101 gives 304 - 303 = 1, rows without padding give 0.
    const int rowSkip = static_cast<int>(picture->step[0]) - 3 * width;
    int result = 0;
    {
        // getBase() cannot be null here, as enhance was found through it. The scope covers just
        // the call, during which the callback needs a log.
        ProgressLog::Scope progress(getBase()->getLog());
        // 3 bytes a pixel, no dither, colour kept.
        result = enhance(current->data, picture->data, rowSkip, width, height, strength, 3, 0, 1,
                         &CAlgorithmImageEnhance::enhanceProgressCallback);
    }
    // Only negative results count as failure; 0 and above pass.
    if (result < 0) {
        reportFailure(AE_OPERATION_FAILED,
                      QStringLiteral("Enhancement of %1 failed (LDRTMO returned %2)").arg(source->getName()).arg(result));
        return false;
    }
    return true;
}

QString CAlgorithmImageEnhance::missingSourceText() const
{
    return QStringLiteral("Can not execute IE algorithm with none image source:%1");
}

const char* CAlgorithmImageEnhance::mismatchText() const
{
    // The macro only marks the text for translation and returns it unchanged, so translating is
    // left to the caller.
    return QT_TRANSLATE_NOOP(
        "Algorithm", "Unmatching width or height when do ImageEnhance! this will result in Degradation Of Performance");
}

bool CAlgorithmImageEnhance::_setStrenthValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_strength, value);
}

// Before createProperties has run there is no property: a value set then is dropped, and getValue
// gives 0.
void CAlgorithmImageEnhance::setValue(int value)
{
    if (m_strength)
        m_strength->setValue(value);
}

int CAlgorithmImageEnhance::getValue() const
{
    return m_strength ? m_strength->getValue() : 0;
}

} // namespace Vesk
