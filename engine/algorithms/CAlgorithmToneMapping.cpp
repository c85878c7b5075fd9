/*
 * Turns a source picture or a merged high-range picture into an 8-bit BGR target. Property changes
 * lead through the handlers to runAfterChange, and process then locks the entities, gives the
 * target the source's size and settles the tone mapping type. With an operator chosen, runOperator
 * fills a parameter block from the merge result and calls the external library; without one,
 * runWithoutOperator copies, shrinks or converts the source. The library entries come from the
 * node's factory and are looked up for each run. The source file name and the two resize flags are
 * plain members that must be set before the run they are meant for.
 */
#include "algorithms/CAlgorithmToneMapping.h"

#include "algorithms/AlgorithmLibraries.h"
#include "algorithms/CAlgorithmToneMappingFactory.h"
#include "algorithms/EntityLock.h"
#include "algorithms/PreviewMatch.h"
#include "algorithms/ProgressLog.h"
#include "algorithms/RawPreview.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"

#include "TMOParamBlock.h"
#include "TMOTables.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace Vesk {

namespace {

// The five tables never change: built on first use, then shared read-only
// by every run of every engine instance (XDll only reads them).
TMOTables& sharedTables()
{
    // Initialising a function-local static is thread-safe in C++, so runs that arrive together
    // wait for one build instead of each starting their own.
    static TMOTables tables = [] {
        TMOTables built;
        built.build();
        return built;
    }();
    return tables;
}

// The display level of the scene's key for bestGuessOffset, in percent of
// white; it matches the block's midTone of 0.5.
constexpr double KeyLevelPercent = 22.0;
constexpr float MidTone = 0.5f;

// Accepts null and answers false for it, so callers can pass the result of getImage(0) straight
// in.
bool isEightBitBgr(const cv::Mat* picture, int width, int height)
{
    return picture && picture->dims == 2 && picture->type() == CV_8UC3 && picture->cols == width
        && picture->rows == height;
}

} // namespace

CAlgorithmToneMapping::CAlgorithmToneMapping(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmToneMapping::~CAlgorithmToneMapping() = default;

void CAlgorithmToneMapping::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    // The merge result uses the base class's second name: it is kept in m_secondName and reaches
    // process as entities.second.
    createSecondNameProperty(
        "merge_result_name",
        bindPropertySetter<CAlgorithmToneMapping, QString, &CAlgorithmToneMapping::_setMergeResultEntityName>(this));
    createTargetNameProperty();
    m_tomType = createProperty<int>(
        "tom_type", 0, bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setTOMType>(this));
    m_ltbStrength = createProperty<int>(
        "ltb_strength_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setLTBStrengthValue>(this));
    m_lteStrength = createProperty<int>(
        "lte_strength_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setLTEStrengthValue>(this));
    m_ftcStrength = createProperty<int>(
        "ftc_strength_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setFTCStrengthValue>(this));
    m_ltbLocalLighting = createProperty<int>(
        "ltb_locallighting_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setLTBLocalLightingValue>(this));
    m_lteFillLight = createProperty<int>(
        "lte_filllight_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setLTEFillLightValue>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmToneMapping::neededEntities() const
{
    // The merge result is not demanded here, so process tests entities.second for null itself.
    return NeedSource | NeedTarget;
}

void CAlgorithmToneMapping::toneMappingProgressCallback(int percent)
{
    // The library passes nothing but a percentage, so the log is supplied beforehand by the
    // ProgressLog::Scope that runOperator opens.
    ProgressLog::write(ToneMappingProgressChannel, percent);
}

cv::Size CAlgorithmToneMapping::fitSize(int width, int height)
{
    // A picture with both sides below the limit keeps its size. Otherwise the smaller ratio is at
    // most 1, so nothing is ever enlarged.
    if (width < FitLimit && height < FitLimit)
        return cv::Size(width, height);
    const float byHeight = static_cast<float>(FitLimit) / static_cast<float>(height);
    const float byWidth = static_cast<float>(FitLimit) / static_cast<float>(width);
    const float scale = std::min(byHeight, byWidth);
    // Adding 0.5 before the cast rounds to the nearest pixel. A picture 2 * FitLimit wide and
    // FitLimit high has the ratios 0.5 and 1, and becomes FitLimit wide and half as high.
    return cv::Size(static_cast<int>(width * scale + 0.5f), static_cast<int>(height * scale + 0.5f));
}

float CAlgorithmToneMapping::clampedFraction(int value)
{
    // Percent to fraction with the ends held: 35 gives 0.35, 150 gives 1 and -20 gives 0.
    return static_cast<float>(std::clamp(value, 0, 100)) / 100.0f;
}

// Shrinks the three-way split picture and its luminance table by the same rule, so that both keep
// matching sizes. On success `luminance` is redirected into `resized`, which the caller must
// therefore keep alive as long as the pointer is used. An empty image means missing input, an
// OpenCV error or lack of memory.
CPlanarImage CAlgorithmToneMapping::resizeMergeImage(const CPlanarImage& image, const float*& luminance,
                                                     std::vector<float>& resized)
{
    if (image.empty() || !luminance)
        return CPlanarImage();
    const cv::Size size = fitSize(image.width(), image.height());
    try {
        CPlanarImage small(size.width, size.height);
        for (int plane = 0; plane < CPlanarImage::PlaneCount; ++plane) {
            cv::Mat scaled;
            cv::resize(image.planeMat(plane), scaled, size, 0.0, 0.0, cv::INTER_LINEAR);
            // This header already has the size wanted, and with the same element type copyTo fills
            // the plane's own memory instead of allocating a new buffer.
            cv::Mat into = small.planeMat(plane);
            scaled.copyTo(into);
        }
        resized.assign(static_cast<std::size_t>(size.width) * size.height, 0.0f);
        // cv::Mat has no constructor for const data, hence the cast; the table is only the input
        // of the resize.
        const cv::Mat table(image.height(), image.width(), CV_32F, const_cast<float*>(luminance));
        // A header over the vector's memory with exactly the output size and type, so cv::resize
        // writes into `resized` directly.
        cv::Mat into(size.height, size.width, CV_32F, resized.data());
        cv::resize(table, into, size, 0.0, 0.0, cv::INTER_LINEAR);
        luminance = resized.data();
        return small;
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    // Both caught exceptions end up here, and the half-made table is dropped with them.
    resized.clear();
    return CPlanarImage();
}

CAlgorithmToneMappingFactory* CAlgorithmToneMapping::toneMappingFactory() const
{
    // Yields null when the node's factory is of another class; both callers test for that before
    // asking for a library entry.
    return dynamic_cast<CAlgorithmToneMappingFactory*>(getFactoryDynamic());
}

float CAlgorithmToneMapping::getLumoffset(int width, int height, float maximum, float minimum, float* luminance)
{
    CAlgorithmToneMappingFactory* factory = toneMappingFactory();
    const auto guess = factory ? factory->getBestGuessOffsetFunc() : nullptr;
    // The 0 is a fallback only: runOperator refuses LTE and FTC beforehand when this entry is
    // missing.
    if (!guess)
        return 0.0f;
    float key = 0.0f; // written by the library, not read
    const float raw = guess(KeyLevelPercent, &key, maximum, minimum, width, height, 0, 0, 0, luminance);
    return tmoScaleOffset(raw);
}

bool CAlgorithmToneMapping::process(const SEntities& entities)
{
    CImageEntity* source = entities.source;
    CImageEntity* mergeResult = entities.second;
    CImageEntity* target = entities.target;
    // Source, merge result, target: the order every node that reads them
    // takes their locks in.
    EntityLock locks(source, mergeResult, target);

    const cv::Mat* picture = source->getImage(0);
    if (!picture) {
        reportMissingSource();
        return false;
    }
    if (!mergeResult || !mergeResult->getImage(0)) {
        reportMissingImage(missingSourceText(), getMergeResultEntityName());
        return false;
    }

    // The target starts as an 8-bit picture of the source's size.
    const int width = CImageEntity::imageWidth(*picture);
    const int height = CImageEntity::imageHeight(*picture);
    // A target that already fits keeps its buffer. The size was read from the source beforehand,
    // because createImage may replace that very picture when both names mean one entity.
    if (!isEightBitBgr(target->getImage(0), width, height)) {
        if (!target->createImage(width, height, CImageEntity::DepthU8, 3, 0)) {
            reportFailure(target->getImageCount() > 1 ? AE_UNUSABLE_IMAGE : AE_OUT_OF_MEMORY,
                          QStringLiteral("Can not create the target image %1 of %2 x %3")
                              .arg(target->getName())
                              .arg(width)
                              .arg(height));
            return false;
        }
        picture = source->getImage(0); // the same entity may have been named twice
    }

    // A merged bracket (or its placeholders) and a float picture have no
    // 8-bit picture to copy: they take the Balancer.
    int type = m_tomType ? m_tomType->getValue() : NONE;
    if (type == NONE && (source->getImageCount() > 1 || CImageEntity::depthCode(*picture) == CImageEntity::DepthF32)) {
        // The new type is also stored, so getTOMType agrees with what was run. Going through
        // setValue instead would call _setTOMType and ask for another run while this one still
        // holds its locks.
        if (m_tomType)
            m_tomType->forceValue(LTB);
        type = LTB;
    }
    // The property is a plain int, so a value such as 7 can arrive here. It has to stop at this
    // point, since the switch in runOperator treats whatever is neither LTB nor LTE as FTC.
    if (type < NONE || type > FTC) {
        reportFailure(AE_BAD_VALUE, QStringLiteral("Can not tone-map %1: %2 is no tone mapping type (0 to 3)")
                                        .arg(getMergeResultEntityName())
                                        .arg(type));
        return false;
    }
    if (type == NONE)
        return runWithoutOperator(source, target);
    return runOperator(type, mergeResult, target);
}

// Checks the library, the merge result and the target in turn, then describes the job in one block
// for the library. The entity locks taken by process must be held throughout, because the block
// carries bare pointers to the pixels and the luminance.
bool CAlgorithmToneMapping::runOperator(int type, CImageEntity* mergeResult, CImageEntity* target)
{
    CAlgorithmToneMappingFactory* factory = toneMappingFactory();
    const auto tmo = factory ? factory->getTMOFunc() : nullptr;
    // LTB takes no brightness offset, so it still runs with a library that lacks bestGuessOffset.
    const bool needsOffset = type == LTE || type == FTC;
    if (!tmo || (needsOffset && !factory->getBestGuessOffsetFunc())) {
        reportFailure(AE_MISSING_LIBRARY, QStringLiteral("Can not tone-map %1: the entry %2 of %3 is missing")
                                              .arg(mergeResult->getName(),
                                                   tmo ? QStringLiteral("bestGuessOffset") : QStringLiteral("XDll"),
                                                   factory ? factory->getLibraryName()
                                                           : AlgorithmLibraries::name(OL_QUILLET)));
        return false;
    }

    const cv::Mat* merged = mergeResult->getImage(0);
    tomParam record;
    mergeResult->getTomParam(&record);
    // An ordinary picture in the merge entity is turned away here; the operators need separate
    // float planes together with the luminance table.
    if (!CPlanarImage::isPlanar(*merged) || !record.luminance) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not tone-map %1: it holds no merge result (planar float image with its "
                                     "luminance)")
                          .arg(mergeResult->getName()));
        return false;
    }
    CPlanarImage image(*merged);
    const float* luminance = record.luminance;
    // Declared outside the branch because `luminance` may point into it until the library call has
    // returned.
    std::vector<float> resizedTable;
    if (m_resizeMerge) {
        image = resizeMergeImage(image, luminance, resizedTable);
        if (image.empty()) {
            reportFailure(AE_OUT_OF_MEMORY,
                          QStringLiteral("Can not shrink the merge result %1").arg(mergeResult->getName()));
            return false;
        }
    }

    const int width = image.width();
    const int height = image.height();
    // The operator writes at the size of the merge result, perhaps shrunk, while process sized the
    // target after the source. If the two differ, the target is emptied and made again.
    if (!isEightBitBgr(target->getImage(0), width, height)) {
        target->clearImages();
        if (!target->createImage(width, height, CImageEntity::DepthU8, 3, 0)) {
            reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not create the target image %1 of %2 x %3")
                                                .arg(target->getName())
                                                .arg(width)
                                                .arg(height));
            return false;
        }
    }
    cv::Mat* output = target->getImage(0);

    // The operator's scratch space: it writes before it reads, so the
    // buffer is left uninitialised.
    std::unique_ptr<float[]> work;
    try {
        // One float for each pixel. The cast comes before the multiplication, so 50000 x 50000 is
        // computed as 2500000000 in 64 bits instead of overflowing an int.
        work.reset(new float[static_cast<std::size_t>(width) * height]);
    } catch (const std::bad_alloc&) {
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not tone-map %1: no memory for %2 x %3")
                                            .arg(mergeResult->getName())
                                            .arg(width)
                                            .arg(height));
        return false;
    }

    TMOParamBlock block;
    // Clears the fields that not every operator sets, such as fillLight, which is assigned for LTE
    // alone.
    std::memset(&block, 0, sizeof block);
    const int strength
        = type == LTB ? getLTBStrengthValue() : (type == LTE ? getLTEStrengthValue() : getFTCStrengthValue());
    block.width = width;
    block.height = height;
    block.planes = image.data();
    block.luminance = const_cast<float*>(luminance); // read only by XDll
    block.work = work.get();
    block.maxLuminance = record.maxLuminance;
    block.clampedMinLuminance = record.clampedMinLuminance;
    // The block counts the other way round from the property: a strength of 0 becomes 1.0, 30
    // becomes 0.7 and 100 becomes 0.
    block.strength = 1.0f - clampedFraction(strength);
    block.midTone = MidTone;
    block.output = output->data;
    // The bytes left over at the end of an output row, with three bytes to a pixel: a width of
    // 1001 and a row step of 3004 give 3004 - 3003 = 1, and a buffer without padding gives 0.
    block.rowSkip = static_cast<int32_t>(output->step[0]) - 3 * width;

    // Must stay alive until the library call is over, since the progress callback writes during
    // that call.
    ProgressLog::Scope progress(getBase() ? getBase()->getLog() : nullptr);
    switch (type) {
    case LTB:
        tmoAttachTables(block, sharedTables(), TMO_BALANCER);
        // detailOrOffset has two meanings. Here it is the inverted local lighting, so 25 gives
        // 0.75; in the other two cases it holds the brightness offset.
        block.detailOrOffset = 1.0f - clampedFraction(getLTBLocalLightingValue());
        break;
    case LTE:
        tmoAttachTables(block, sharedTables(), TMO_ENHANCER);
        // Unlike the strength, the fill light is not inverted: 40 gives 0.4.
        block.fillLight = clampedFraction(getLTEFillLightValue());
        block.detailOrOffset
            = getLumoffset(width, height, block.maxLuminance, block.clampedMinLuminance, block.luminance);
        toneMappingProgressCallback(1);
        break;
    // Stands for FTC, the only type left after the range check in process.
    default:
        tmoAttachTables(block, sharedTables(), TMO_COMPRESSOR);
        block.detailOrOffset
            = getLumoffset(width, height, block.maxLuminance, block.clampedMinLuminance, block.luminance);
        break;
    }

    // A negative return counts as failure; zero and positive values are accepted alike.
    const int result = tmo(&block, &CAlgorithmToneMapping::toneMappingProgressCallback);
    if (result < 0) {
        reportFailure(AE_OPERATION_FAILED, QStringLiteral("Tone mapping of %1 failed (XDll returned %2)")
                                               .arg(mergeResult->getName())
                                               .arg(result));
        return false;
    }
    return true;
}

// Chooses by the depth of the source: 16 bits are converted, 8 bits are copied or shrunk, and
// other depths leave the target as process prepared it and count as success.
bool CAlgorithmToneMapping::runWithoutOperator(CImageEntity* source, CImageEntity* target)
{
    const cv::Mat* picture = source->getImage(0);
    const int depth = CImageEntity::depthCode(*picture);
    if (depth == CImageEntity::DepthU16)
        return matchToPreview(*picture, target);
    if (depth != CImageEntity::DepthU8)
        return true; // nothing to bring to 8 bits
    if (!m_resizeNone) {
        if (target->cloneImage(*picture, 0))
            return true;
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not copy %1 into %2").arg(source->getName(), target->getName()));
        return false;
    }
    cv::Mat scaled;
    // Pictures below the limit pass through here as well, but fitSize then returns their own size.
    cv::resize(*picture, scaled, fitSize(picture->cols, picture->rows), 0.0, 0.0, cv::INTER_LINEAR);
    return storeTarget(target, scaled);
}

// Converts a 16-bit picture to 8 bits, first pulling its tones towards the preview found through
// m_sourceFileName. Without a preview it is converted directly. process must have given the target
// an 8-bit picture of the same size, because getImage(0) is dereferenced unchecked.
bool CAlgorithmToneMapping::matchToPreview(const cv::Mat& picture, CImageEntity* target)
{
    // The loop below advances three 16-bit values per pixel, so another channel count would mix up
    // neighbouring pixels.
    if (picture.dims != 2 || picture.type() != CV_16UC3) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not bring %1 to 8 bits: a 16-bit image with 3 channels is needed, it has %2")
                          .arg(getSourceEntityName())
                          .arg(CImageEntity::channelCount(picture)));
        return false;
    }
    cv::Mat* current = target->getImage(0);
    cv::Mat eight = *current; // the target's own pixels (8-bit, the source's size)

    const cv::Mat preview = RawPreview::load(m_sourceFileName);
    if (preview.empty()) {
        PreviewMatch::toEightBits(picture, eight);
    } else {
        // Histograms and table belong to this run: engine instances may run
        // the match at the same time.
        const std::vector<uint32_t> table = PreviewMatch::buildPreviewMatchTable(
            PreviewMatch::previewHistogram(preview), PreviewMatch::sourceHistogram(picture));
        // The match changes pixels in place, so it works on a copy and the source entity keeps its
        // values.
        cv::Mat matched = picture.clone();
        // Each task touches only its own rows and the table is only read, so the rows need no
        // locking between them.
        cv::parallel_for_(cv::Range(0, matched.rows), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                uint16_t* p = matched.ptr<uint16_t>(y);
                for (int x = 0; x < matched.cols; ++x, p += 3)
                    PreviewMatch::applyPreviewMatch(p, table);
            }
        });
        PreviewMatch::toEightBits(matched, eight);
    }
    // `eight` began as a header over the target's pixels. If its data pointer is unchanged, the
    // result is already in the target; otherwise the conversion got a new buffer that still has to
    // be stored.
    if (eight.data != current->data && !storeTarget(target, eight))
        return false;

    if (m_resizeNone) {
        // The result goes into a separate Mat because `eight` may still be the target's own
        // memory, which storeTarget then replaces.
        cv::Mat scaled;
        cv::resize(eight, scaled, fitSize(eight.cols, eight.rows), 0.0, 0.0, cv::INTER_LINEAR);
        return storeTarget(target, scaled);
    }
    return true;
}

bool CAlgorithmToneMapping::storeTarget(CImageEntity* target, const cv::Mat& picture)
{
    // An empty target has no picture 0 to replace, so the first one is added instead.
    const bool stored = target->getImageCount() == 0 ? target->addImage(picture) : target->setImage(picture, 0);
    if (!stored)
        reportFailure(AE_UNUSABLE_IMAGE, QStringLiteral("Can not store the tone-mapped image of %1 x %2 in %3")
                                             .arg(picture.cols)
                                             .arg(picture.rows)
                                             .arg(target->getName()));
    return stored;
}

QString CAlgorithmToneMapping::missingSourceText() const
{
    return QStringLiteral("Can not execute tone mapping algorithm with none image source:%1");
}

bool CAlgorithmToneMapping::_setMergeResultEntityName(IPropertyBase*, const QString&)
{
    // The value is not needed here: the property keeps it, and the run reads it from there.
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setTOMType(IPropertyBase*, const int&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setLTBStrengthValue(IPropertyBase*, const int&)
{
    // Called for a change of this strength whichever operator is selected, and the same holds for
    // the four handlers below.
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setLTEStrengthValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setFTCStrengthValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setLTBLocalLightingValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setLTEFillLightValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

void CAlgorithmToneMapping::setMergeResultEntityName(QString name)
{
    if (m_secondName)
        m_secondName->setValue(name);
}

QString CAlgorithmToneMapping::getMergeResultEntityName()
{
    return m_secondName ? m_secondName->getValue() : QString();
}

void CAlgorithmToneMapping::setLTBStrengthValue(int value)
{
    if (m_ltbStrength)
        m_ltbStrength->setValue(value);
}

int CAlgorithmToneMapping::getLTBStrengthValue() const
{
    // The unlimited property value; the range 0 to 100 is applied by clampedFraction when
    // runOperator fills its block.
    return m_ltbStrength ? m_ltbStrength->getValue() : 0;
}

void CAlgorithmToneMapping::setLTEStrengthValue(int value)
{
    if (m_lteStrength)
        m_lteStrength->setValue(value);
}

int CAlgorithmToneMapping::getLTEStrengthValue() const
{
    return m_lteStrength ? m_lteStrength->getValue() : 0;
}

void CAlgorithmToneMapping::setFTCStrengthValue(int value)
{
    if (m_ftcStrength)
        m_ftcStrength->setValue(value);
}

int CAlgorithmToneMapping::getFTCStrengthValue() const
{
    return m_ftcStrength ? m_ftcStrength->getValue() : 0;
}

void CAlgorithmToneMapping::setLTBLocalLightingValue(int value)
{
    if (m_ltbLocalLighting)
        m_ltbLocalLighting->setValue(value);
}

int CAlgorithmToneMapping::getLTBLocalLightingValue() const
{
    return m_ltbLocalLighting ? m_ltbLocalLighting->getValue() : 0;
}

void CAlgorithmToneMapping::setLTEFillLightValue(int value)
{
    if (m_lteFillLight)
        m_lteFillLight->setValue(value);
}

int CAlgorithmToneMapping::getLTEFillLightValue() const
{
    return m_lteFillLight ? m_lteFillLight->getValue() : 0;
}

void CAlgorithmToneMapping::setTMOType(EToneMappingType type)
{
    // Goes through setValue, so a changed type reaches _setTOMType and from there runAfterChange.
    if (m_tomType)
        m_tomType->setValue(static_cast<int>(type));
}

CAlgorithmToneMapping::EToneMappingType CAlgorithmToneMapping::getTOMType()
{
    // The cast checks nothing, so a stored number outside the enumeration comes back as it is; the
    // range is tested in process.
    return static_cast<EToneMappingType>(m_tomType ? m_tomType->getValue() : 0);
}

void CAlgorithmToneMapping::setSourceFileName(QString name)
{
    // Storing the name starts no run. It is read only by matchToPreview, that is, for a 16-bit
    // source without an operator.
    m_sourceFileName = name;
}

QString CAlgorithmToneMapping::getSourceFileName()
{
    return m_sourceFileName;
}

void CAlgorithmToneMapping::setResizeMerge(bool resize)
{
    // Read by runOperator alone, so it has no effect while the type is NONE.
    m_resizeMerge = resize;
}

void CAlgorithmToneMapping::setResizeNone(bool resize)
{
    // The counterpart for runs without an operator: it shrinks the 8-bit copy or the converted
    // 16-bit picture.
    m_resizeNone = resize;
}

} // namespace Vesk
