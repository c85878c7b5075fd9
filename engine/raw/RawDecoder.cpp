/*
 * Routes the importer's raw operations through a replaceable table of two functions and works out
 * the developed size. Each operation looks up the recorded context itself, so nothing works before
 * one is recorded. Developing comes first, because the size is computed from context fields that
 * it fills. A conversion that ends with the cancel flag set also ends the development.
 */
#include "raw/RawDecoder.h"

#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopment.h"
#include "raw/RawDevelopDriver.h"
#include "raw/RawOutputStage.h"

#include "ReadOnlyFile.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace Vesk {

namespace {

int developBuiltIn(RawDevelopContext& context, const Platform::ReadOnlyFile& file)
{
    return developRawFile(context, file);
}

const RawDecoderOperations s_builtin = {&developBuiltIn, &developRawOutput};
std::atomic<const RawDecoderOperations*> s_operations{&s_builtin};

} // namespace

void setRawDecoderOperations(const RawDecoderOperations* operations)
{
    // Null never reaches the pointer, so callers can use the loaded table without a test.
    s_operations.store(operations ? operations : &s_builtin);
}

int developRawImage(const Platform::ReadOnlyFile& file)
{
    RawDevelopContext* context = rawDevelopmentInProgress();
    if (!context)
        return RawDevelopDecodeError;
    return s_operations.load()->develop(*context, file);
}

int developRawImage(const QString& path)
{
    // Tested before the open, so without a recorded context the file is not opened at all.
    if (!rawDevelopmentInProgress())
        return RawDevelopDecodeError;
    return developRawImage(Platform::ReadOnlyFile::open(path));
}

void getRawOutputSize(int& width, int& height)
{
    const RawDevelopContext* context = rawDevelopmentInProgress();
    if (!context) {
        width = height = 0;
        return;
    }
    int w = context->rawWidth;
    int h = context->rawHeight;
    // With fujiWidth 1000 and rawHeight 3000 the size becomes 2001 x 4001; a border of 4 then
    // leaves 1993 x 3993.
    if (context->fujiLayout) {
        w = context->fujiWidth * 2 + 1;
        h = (context->rawHeight - context->fujiWidth) * 2 + 1;
    } else if (context->d1xLayout) {
        h = context->rawHeight * 2 - 1;
    }
    if (context->orientation == 90 || context->orientation == 270)
        std::swap(w, h);
    width = std::max(0, w - 2 * context->border);
    height = std::max(0, h - 2 * context->border);
}

cv::Mat convertRawToImage(int intent, int width, int height, int factor)
{
    RawDevelopContext* context = rawDevelopmentInProgress();
    if (!context || width <= 0 || height <= 0)
        return cv::Mat();
    context->workingSpace = QStringLiteral("sRGB");
    context->renderingIntent = intent;
    cv::Mat image = s_operations.load()->convert(*context, width, height, std::max(1, factor));
    // Read after the conversion, so a cancel that arrives while it runs also discards the finished
    // picture.
    if (context->cancel.load()) {
        // A cancelled development leaves nothing behind: the picture, the
        // context and the record all go.
        endRawDevelopment();
        return cv::Mat();
    }
    if (!image.empty() && image.type() != CV_16UC3)
        return cv::Mat();
    return image;
}

} // namespace Vesk
