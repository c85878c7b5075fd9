/*
 * Tests a picture against the 8-bit 3-channel form and re-creates a target in it through its image
 * entity, turning a failed creation into an error code and message.
 */
#include "algorithms/AdjustmentTarget.h"

#include "algorithms/AlgorithmErrors.h"
#include "scene/CImageEntity.h"

namespace Vesk {

bool AdjustmentTarget::fits(const cv::Mat* picture, int width, int height)
{
    return picture && picture->dims == 2 && picture->type() == CV_8UC3 && picture->cols == width
        && picture->rows == height;
}

bool AdjustmentTarget::hasOtherSize(const cv::Mat* picture, int width, int height)
{
    // Depth and channels don't count: a 16-bit picture of the right size gets false both here and
    // from fits().
    return picture && (CImageEntity::imageWidth(*picture) != width || CImageEntity::imageHeight(*picture) != height);
}

bool AdjustmentTarget::make(CImageEntity* target, int width, int height, int* code, QString* message)
{
    // On success `code` and `message` stay untouched, so only a false result gives them meaning.
    if (target->createImage(width, height, CImageEntity::DepthU8, 3, 0))
        return true;
    // The cause is inferred from the image count: two images give AE_UNUSABLE_IMAGE, none or one
    // AE_OUT_OF_MEMORY.
    if (target->getImageCount() > 1) {
        *code = AE_UNUSABLE_IMAGE;
        *message = QStringLiteral("Can not resize the first of several images of %1 to %2 x %3")
                       .arg(target->getName())
                       .arg(width)
                       .arg(height);
    } else {
        *code = AE_OUT_OF_MEMORY;
        *message = QStringLiteral("Can not create the target image %1 of %2 x %3")
                       .arg(target->getName())
                       .arg(width)
                       .arg(height);
    }
    return false;
}

} // namespace Vesk
