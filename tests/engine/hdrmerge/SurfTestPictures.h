#pragma once

// Pictures for the SURF tests: the grey photograph from the test data, and
// synthetic scenes of Gaussian blobs whose centres and scales are known.

#include <FreeImage.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace SurfTest {

// Loads an 8-bit grey picture through FreeImage (empty on failure).
inline cv::Mat loadGrey(const std::string& path)
{
    FIBITMAP* raw = FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
    if (!raw)
        return cv::Mat();
    FIBITMAP* grey = FreeImage_ConvertToGreyscale(raw);
    FreeImage_Unload(raw);
    if (!grey)
        return cv::Mat();
    const int w = static_cast<int>(FreeImage_GetWidth(grey));
    const int h = static_cast<int>(FreeImage_GetHeight(grey));
    cv::Mat out(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) {
        // FreeImage stores rows bottom-up.
        const BYTE* src = FreeImage_GetScanLine(grey, h - 1 - y);
        std::copy(src, src + w, out.ptr<uchar>(y));
    }
    FreeImage_Unload(grey);
    return out;
}

inline cv::Mat loadPhoto()
{
    return loadGrey(std::string(BRIVANE_TEST_DATA_DIR) + "/kart_green_400x266.jpg");
}

struct Blob {
    double x, y;      // centre, pixel centres at whole numbers
    double sigma;     // Gaussian standard deviation in pixels
    double amplitude; // added to the background at the centre (negative: dark blob)
};

// A soft straight edge: the side where nx * x + ny * y > offset is brighter
// by `amplitude`, with an error-function profile of the given width.
struct Edge {
    double nx, ny;
    double offset;
    double width;
    double amplitude;
};

// Renders blobs and edges over a flat background, rounded and clamped to 8 bits.
inline cv::Mat renderBlobs(int width, int height, double background, const std::vector<Blob>& blobs,
                           const std::vector<Edge>& edges = {})
{
    cv::Mat out(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y) {
        uchar* row = out.ptr<uchar>(y);
        for (int x = 0; x < width; ++x) {
            double v = background;
            for (const Blob& b : blobs) {
                const double dx = x - b.x, dy = y - b.y;
                v += b.amplitude * std::exp(-(dx * dx + dy * dy) / (2.0 * b.sigma * b.sigma));
            }
            for (const Edge& e : edges) {
                const double t = e.nx * x + e.ny * y - e.offset;
                v += e.amplitude * 0.5 * (1.0 + std::erf(t / (std::sqrt(2.0) * e.width)));
            }
            row[x] = static_cast<uchar>(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    return out;
}

// Squared Euclidean distance of two descriptor rows.
inline double descriptorDistance(const cv::Mat& a, int rowA, const cv::Mat& b, int rowB)
{
    const float* p = a.ptr<float>(rowA);
    const float* q = b.ptr<float>(rowB);
    double sum = 0.0;
    for (int k = 0; k < a.cols; ++k)
        sum += (static_cast<double>(p[k]) - q[k]) * (static_cast<double>(p[k]) - q[k]);
    return sum;
}

// Signed difference b - a of two directions in degrees, in (-180, 180].
inline double angleDifference(double a, double b)
{
    double d = std::fmod(b - a, 360.0);
    if (d <= -180.0)
        d += 360.0;
    if (d > 180.0)
        d -= 360.0;
    return d;
}

} // namespace SurfTest
