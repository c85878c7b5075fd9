/*
 * Makes, recognises and slices the three-plane float form over one shared cv::Mat. Both
 * constructors defined here leave the matrix empty on unsuitable input, and the accessors answer
 * that state with null or an empty matrix, so callers test the result.
 */
#include "scene/CPlanarImage.h"

namespace Vesk {

CPlanarImage::CPlanarImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // The slowest dimension comes first: 640 x 480 gives {3, 480, 640}.
    const int sizes[3] = {PlaneCount, height, width};
    m_image = cv::Mat(3, sizes, CV_32F, cv::Scalar(0));
}

CPlanarImage::CPlanarImage(const cv::Mat& image)
{
    if (isPlanar(image))
        m_image = image;
}

bool CPlanarImage::isPlanar(const cv::Mat& image)
{
    return image.dims == 3 && image.type() == CV_32FC1 && image.size[0] == PlaneCount && image.size[1] > 0
        && image.size[2] > 0 && image.isContinuous();
}

float* CPlanarImage::plane(int index)
{
    if (empty() || index < 0 || index >= PlaneCount)
        return nullptr;
    return data() + planeSize() * static_cast<std::size_t>(index);
}

const float* CPlanarImage::plane(int index) const
{
    if (empty() || index < 0 || index >= PlaneCount)
        return nullptr;
    return data() + planeSize() * static_cast<std::size_t>(index);
}

cv::Mat CPlanarImage::planeMat(int index) const
{
    if (empty() || index < 0 || index >= PlaneCount)
        return cv::Mat();
    // A view through the reference count: it keeps the pixels alive.
    const int h = height();
    // Flattened to 3h rows, plane 1 of a 480-row picture is rows 480 to 959; the reshape needs the
    // continuous storage that isPlanar demands.
    return m_image.reshape(1, PlaneCount * h).rowRange(index * h, (index + 1) * h);
}

CPlanarImage CPlanarImage::clone() const
{
    CPlanarImage copy;
    copy.m_image = m_image.clone();
    return copy;
}

} // namespace Vesk
