#pragma once

// A 32-bit float picture stored plane by plane: three planes of width x
// height floats one after another, blue, then green, then red, each row by
// row without padding. The merge result has this form (the chroma ratios of
// every pixel to its luminance), and an image entity holds it beside its
// interleaved pictures.
//
// Inside an entity such a picture is a cv::Mat of three dimensions
// (3 x height x width, CV_32F, continuous); this class makes, recognises and
// reads that form. Copies share the pixels, as cv::Mat copies do. Not
// thread-safe beyond what cv::Mat is; an entity's lock guards what it holds.

#include "core/VeskExport.h"

#include <opencv2/core.hpp>

#include <cstddef>

namespace Vesk {

class VESK_EXPORT CPlanarImage {
public:
    static constexpr int PlaneCount = 3;

    CPlanarImage() = default;
    // Zero-filled planes of that size; an empty picture for a size that is
    // not positive. Running out of memory throws (cv::Exception).
    CPlanarImage(int width, int height);
    // A view of `image` when it has the planar form; an empty picture otherwise.
    explicit CPlanarImage(const cv::Mat& image);

    // Whether `image` has the planar form described above.
    static bool isPlanar(const cv::Mat& image);

    bool empty() const { return m_image.empty(); }
    int width() const { return empty() ? 0 : m_image.size[2]; }
    int height() const { return empty() ? 0 : m_image.size[1]; }
    // Floats in one plane.
    std::size_t planeSize() const { return static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()); }
    std::size_t byteSize() const { return planeSize() * PlaneCount * sizeof(float); }

    // The three planes from the first float on; null when empty.
    float* data() { return empty() ? nullptr : m_image.ptr<float>(); }
    const float* data() const { return empty() ? nullptr : m_image.ptr<float>(); }
    // Plane 0 blue, 1 green, 2 red; null when empty or out of range.
    float* plane(int index);
    const float* plane(int index) const;
    // A height x width CV_32FC1 view of one plane (no copy; it shares the
    // pixels' reference count); empty when the picture is empty or the index
    // out of range.
    cv::Mat planeMat(int index) const;

    // A deep copy.
    CPlanarImage clone() const;
    // The form an image entity stores (shares the pixels).
    const cv::Mat& mat() const { return m_image; }

private:
    cv::Mat m_image;
};

} // namespace Vesk
