/*
 * Turns a source entity's pictures into three colour planes and a separate luminance table. A
 * float picture is split directly, while other depths go through the merge module; both roads fill
 * local results, which process() moves into the node and the target only after success. The target
 * is handed the address of the node's own record, and that record points into m_luminance, so the
 * order of swap, pointer and hand-over matters. The module's static hooks find the log through the
 * progress scope that process() opens.
 */
#include "algorithms/CAlgorithmMerge.h"

#include "algorithms/EntityLock.h"
#include "algorithms/ProgressLog.h"
#include "hdrmerge/HdrMerge.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CPlanarImage.h"

#include <opencv2/core.hpp>

#include <cfloat>
#include <cmath>
#include <memory>
#include <new>

namespace Vesk {

namespace {

// Luminance weights: single-precision constants, the sum formed in double.
constexpr float WeightRed = 0.299f;
constexpr float WeightGreen = 0.587f;
constexpr float WeightBlue = 0.114f;

// Deleter of the context pointer in mergeBracket(), so that each early return there also frees the
// module's data. destroyMerger() needs the context still alive and therefore runs before the
// delete.
struct MergerRelease {
    void operator()(HdrMergeContext* context) const
    {
        destroyMerger(context);
        delete context;
    }
};

// Row extremes, reduced after the parallel rows: max and min are exact in
// any order.
struct RowExtremes {
    // FLT_MIN is the smallest positive normal float, not the most negative one, so the reduced
    // maximum is always above zero.
    double maximum = FLT_MIN;
    double minimum = FLT_MAX;
};

// The planar result of `width` x `height` and its luminance table, zeroed,
// for both roads; false when memory runs out.
bool makeResult(int width, int height, CPlanarImage& result, std::vector<float>& table)
{
    // OpenCV reports a failed allocation with its own exception, the vector with std::bad_alloc.
    // Both end as false, so the caller can report them through the node's error code.
    try {
        result = CPlanarImage(width, height);
        // The cast makes the product a std::size_t: 50000 x 50000 is 2500000000, which a 32-bit
        // int cannot hold.
        table.assign(static_cast<std::size_t>(width) * height, 0.0f);
        return true;
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

CAlgorithmMerge::CAlgorithmMerge(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmMerge::~CAlgorithmMerge() = default;

void CAlgorithmMerge::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    CAlgorithmNode::createProperties(values);
}

// work() calls process() only when both entities were found, which is why process() uses the two
// pointers without a null check.
int CAlgorithmMerge::neededEntities() const
{
    return NeedSource | NeedTarget;
}

void CAlgorithmMerge::mergeProgressCallback(int percent)
{
    ProgressLog::write(MergeProgressChannel, percent);
}

void CAlgorithmMerge::mergeLogHook(int level, const char* message)
{
    CLog* log = ProgressLog::current();
    if (!log || !message)
        return;
    // A level outside LML_ROUTINE to LML_ERROR is moved to the nearer end before the cast, so the
    // log receives a level within its own range.
    const int clamped = level < LML_ROUTINE ? LML_ROUTINE : (level > LML_ERROR ? LML_ERROR : level);
    log->logMessage(QString::fromUtf8(message), static_cast<ELogMessageLevel>(clamped), 0, QString());
}

void CAlgorithmMerge::getTomParam(tomParam* out) const
{
    if (out)
        *out = m_tomParam;
}

bool CAlgorithmMerge::process(const SEntities& entities)
{
    CImageEntity* source = entities.source;
    CImageEntity* target = entities.target;
    // The module warps the source's pictures in place: both entities stay
    // locked for the whole merge, source first.
    EntityLock locks(source, target);

    // The result is computed once per filling of the target.
    if (target->getImage(0))
        return true;
    const cv::Mat* first = source->getImage(0);
    if (!first) {
        reportMissingSource();
        return false;
    }
    // Starting values only: mergeBracket() replaces both with the size of its crop, and
    // setTomParam() below needs the size of the result, not of the source.
    int width = CImageEntity::imageWidth(*first);
    int height = CImageEntity::imageHeight(*first);
    // The 1x1 placeholders of an earlier merge.
    if (width == 1 && height == 1)
        return true;
    if (CPlanarImage::isPlanar(*first)) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not merge %1: it holds a merge result already").arg(source->getName()));
        return false;
    }

    // Opened before either road runs: the static hooks have no node to ask and reach the log
    // through this scope.
    ProgressLog::Scope progress(getBase() ? getBase()->getLog() : nullptr);
    // The roads write to locals, so a failed one leaves m_luminance and m_tomParam as the last
    // successful merge set them.
    cv::Mat planar;
    std::vector<float> table;
    tomParam record;
    // The first picture alone picks the road. A float one is split and any further pictures are
    // not read; every other depth goes to the module, even a single picture.
    const bool done = CImageEntity::depthCode(*first) == CImageEntity::DepthF32
        ? splitFloatPicture(*first, planar, table, record)
        : mergeBracket(source, width, height, planar, table, record);
    if (!done)
        return false;

    // The swap comes before data(), so that the record points into the buffer the member now owns.
    // The previous table goes away with the local one when this call ends, which invalidates
    // pointers handed out by earlier getTomParam() calls.
    m_luminance.swap(table);
    record.luminance = m_luminance.data();
    m_tomParam = record;
    if (!target->addImage(planar)) {
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not store the merge result in %1").arg(target->getName()));
        return false;
    }
    // Takes the member's address, not that of the local record, which ends with this call.
    target->setTomParam(&m_tomParam, width, height);

    // A bracket is consumed: the source keeps its count and depth as 1x1
    // placeholders, so a later run does not merge it again.
    const int count = source->getImageCount();
    if (count > 1) {
        // Read before clearImages(), which drops the picture it is read from. Three 16-bit
        // exposures, for example, become three 1x1 pictures of 16 bits and 3 channels; a later run
        // with an empty target then stops at the 1x1 check.
        const int depth = source->getImage(0)->depth();
        source->clearImages();
        for (int i = 0; i < count; ++i)
            source->addImage(cv::Mat(1, 1, CV_MAKETYPE(depth, 3), cv::Scalar::all(0)));
    }
    return true;
}

// Divides each pixel by its luminance: the planes receive the ratios and the table the luminance,
// so their product gives the colour back, up to rounding, for pixels at or above the floor. A scan
// for unusable samples comes first, then the rows are split in parallel and their extremes
// combined.
bool CAlgorithmMerge::splitFloatPicture(const cv::Mat& picture, cv::Mat& planar, std::vector<float>& table,
                                        tomParam& record)
{
    if (picture.dims != 2 || picture.channels() != 3) {
        reportFailure(AE_UNUSABLE_IMAGE, QStringLiteral("Can not split the float image: %1 channels, 3 are needed")
                                             .arg(picture.channels()));
        return false;
    }
    const int width = picture.cols;
    const int height = picture.rows;

    // NaN and negative samples become 0, +Inf the largest finite sample: a
    // ratio to a luminance of infinity or NaN would poison every later stage.
    cv::Mat clean = picture;
    // Stays 0 when the picture has no positive finite sample; +Inf is then replaced by 0 as well.
    float largest = 0.0f;
    bool unusable = false;
    // This pass only reads, so a picture without unusable samples is never copied.
    for (int y = 0; y < height; ++y) {
        const float* row = picture.ptr<float>(y);
        for (int x = 0; x < width * 3; ++x) {
            const float v = row[x];
            if (std::isfinite(v)) {
                if (v > largest)
                    largest = v;
                if (v < 0.0f)
                    unusable = true;
            } else {
                unusable = true;
            }
        }
    }
    if (unusable) {
        // A cv::Mat copy shares its pixels, so repairing the samples without a clone would change
        // the source entity's own picture.
        clean = picture.clone();
        for (int y = 0; y < height; ++y) {
            float* row = clean.ptr<float>(y);
            for (int x = 0; x < width * 3; ++x) {
                float& v = row[x];
                // The sign is tested before isinf(), so -Inf becomes 0 and only +Inf reaches the
                // replacement by the largest sample.
                if (std::isnan(v) || v < 0.0f)
                    v = 0.0f;
                else if (std::isinf(v))
                    v = largest;
            }
        }
        if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
            log->logMessage(QStringLiteral("The float image holds samples that are not finite or negative: "
                                           "NaN and negative ones were read as 0, +Inf as %1")
                                .arg(static_cast<double>(largest)),
                            LML_WARNING, 0, QString());
    }

    CPlanarImage result;
    if (!makeResult(width, height, result, table)) {
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not make the merge result of %1 x %2").arg(width).arg(height));
        return false;
    }

    float* blue = result.plane(0);
    float* green = result.plane(1);
    float* red = result.plane(2);
    float* luminance = table.data();
    // One entry per row: each row writes only its own, so the parallel body needs no lock.
    std::vector<RowExtremes> extremes(static_cast<std::size_t>(height));
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const float* row = clean.ptr<float>(y);
            RowExtremes& e = extremes[static_cast<std::size_t>(y)];
            for (int x = 0; x < width; ++x) {
                const float b = row[3 * x];
                const float g = row[3 * x + 1];
                const float r = row[3 * x + 2];
                float l = static_cast<float>(static_cast<double>(WeightRed) * r + static_cast<double>(WeightGreen) * g
                                             + static_cast<double>(WeightBlue) * b);
                // Planes and table share one packed index without row padding: x = 5, y = 2 in a
                // picture 100 wide is element 205 in all four.
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                if (l < kLuminanceFloor) {
                    // Dividing by a luminance near zero would blow up the ratios. Such a pixel
                    // becomes neutral instead, with all ratios 1 and the floor as its luminance.
                    blue[i] = green[i] = red[i] = 1.0f;
                    l = kLuminanceFloor;
                } else {
                    // With b = 0.5, g = 1 and r = 2 the luminance is 0.057 + 0.587 + 0.598 =
                    // 1.242, and the stored ratios are about 0.403, 0.805 and 1.610.
                    const float inv = static_cast<float>(1.0 / static_cast<double>(l));
                    blue[i] = b * inv;
                    green[i] = g * inv;
                    red[i] = r * inv;
                }
                luminance[i] = l;
                if (l > e.maximum)
                    e.maximum = l;
                if (l < e.minimum)
                    e.minimum = l;
            }
        }
    });
    RowExtremes all;
    for (const RowExtremes& e : extremes) {
        if (e.maximum > all.maximum)
            all.maximum = e.maximum;
        if (e.minimum < all.minimum)
            all.minimum = e.minimum;
    }
    // Only the two extremes are set on this road; the other fields keep the defaults of a fresh
    // record.
    record = tomParam();
    record.maxLuminance = static_cast<float>(all.maximum);
    record.minLuminance = static_cast<float>(all.minimum);
    planar = result.mat();
    return true;
}

// Takes the exposures through the module in a fixed order: context, alignment, response, ghost
// reduction, merge, split. The incoming width and height are not read; both are overwritten with
// the crop's size once alignment is over.
bool CAlgorithmMerge::mergeBracket(CImageEntity* source, int& width, int& height, cv::Mat& planar,
                                     std::vector<float>& table, tomParam& record)
{
    // Shallow headers: the module reads, and warps in place, the source's own
    // pixels.
    const int count = source->getImageCount();
    std::vector<cv::Mat> pictures;
    pictures.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        pictures.push_back(*source->getImage(i));

    // Both hooks are installed before the context is created, so that messages from its creation
    // can reach the log too.
    setMergeProgressCallback(&CAlgorithmMerge::mergeProgressCallback);
    setMergeLogHook(&CAlgorithmMerge::mergeLogHook);

    // `pictures` is declared before the context and is therefore destroyed after it, so the
    // headers passed here stay valid for the context's whole life.
    std::unique_ptr<HdrMergeContext, MergerRelease> context(createMerger(pictures.data(), count));
    if (!context) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not merge the images of %1: the merge takes 8-bit or 16-bit images with 3 "
                                     "channels, all of one type and size")
                          .arg(source->getName()));
        return false;
    }
    // A single picture has nothing to be aligned with. A negative result is only a warning, not a
    // failure of the node.
    if (count > 1 && m_alignment) {
        const int aligned = alignImages(context.get(), nullptr, nullptr);
        if (aligned < 0) {
            if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
                log->logMessage(QStringLiteral("Alignment of the images of %1 failed (%2); they are merged unaligned")
                                    .arg(source->getName())
                                    .arg(aligned),
                                LML_WARNING, 0, QString());
        }
    }
    // The result has the size of the crop the context holds, whatever the
    // alignment did: the module writes exactly that many values.
    width = context->crop.width();
    height = context->crop.height();
    setDefaultResponse(context.get());

    CPlanarImage result;
    if (!makeResult(width, height, result, table)) {
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not make the merge result of %1 x %2").arg(width).arg(height));
        return false;
    }

    if (m_antiGhost) {
        ProgressLog::write(GhostNoticeChannel, 0);
        deghostImages(context.get());
    }
    // Filled by mergeExposures(), then passed on to the split and kept in the record as its
    // dynamic range.
    float range = 0.0f;
    const int merged = mergeExposures(context.get(), result.data(), &range);
    if (merged < 0) {
        reportFailure(AE_OPERATION_FAILED,
                      QStringLiteral("The merge of the images of %1 failed (%2)").arg(source->getName()).arg(merged));
        return false;
    }
    // Reset before the split, which writes four of the record's fields through pointers; a later
    // reset would lose them.
    record = tomParam();
    splitLuminanceAndKey(context.get(), table.data(), &record.maxLuminance, &record.minLuminance, result.data(), range,
                         &record.clampedMinLuminance, &record.keyOffset);
    record.dynamicRange = range;
    planar = result.mat();
    return true;
}

// reportMissingSource() puts the value of source_name in place of %1.
QString CAlgorithmMerge::missingSourceText() const
{
    return QStringLiteral("Can not execute merge algorithm with none image source:%1");
}

// Takes effect at the next real merge: while the target still holds a picture, process() returns
// before it gets to mergeBracket(). The same goes for setAntiGhost(), and the float road reads
// neither flag.
void CAlgorithmMerge::setAlignment(bool alignment)
{
    m_alignment = alignment;
}

void CAlgorithmMerge::setAntiGhost(bool antiGhost)
{
    m_antiGhost = antiGhost;
}

void CAlgorithmMerge::setIsSaveHDR(bool save)
{
    m_saveHDR = save;
}

} // namespace Vesk
