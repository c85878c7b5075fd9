#pragma once

// Orientation and the extended (128-element) descriptor of SURF keypoints,
// both built from Haar wavelet responses read off the integral image.
//
// With s = 1.2 * L / 9 the Gaussian scale of a point found with filter L:
//  - orientation: responses of side 4s at the points of a grid of spacing s
//    within radius 6s, weighted by a Gaussian of sigma 2.5s; a window of 60
//    degrees slides round the circle of response directions and the largest
//    sum of the responses inside it gives the direction;
//  - descriptor: a square of side 20s turned to that direction, split into
//    4 x 4 sub-squares of 5 x 5 samples; responses of side 2s, turned into
//    the square's frame and weighted by a Gaussian of sigma 3.3s, add up per
//    sub-square to the sums of dx and |dx| apart for dy < 0 and dy >= 0, and
//    of dy and |dy| apart for dx < 0 and dx >= 0; the 128 values are scaled
//    to unit length, which removes the picture's contrast.
// Responses are taken at fractional positions (bilinear in the integral
// image, which is exact for a picture of constant pixels), so a turned or
// shifted picture samples the same content. Where a wavelet reaches past the
// picture, each half is the mean of its part inside, so the border does not
// read as an edge.
// Stateless; may be called from several threads.

namespace Vesk {

class SurfIntegralImage;

class SurfDescriptor {
public:
    static constexpr int kLength = 128;

    // Dominant direction in radians, 0 <= angle < 2 pi; 0 on a flat patch.
    static float orientation(const SurfIntegralImage& integral, float x, float y, float filterSize);

    static void describe(const SurfIntegralImage& integral, float x, float y, float filterSize, float angle,
                         float* descriptor);
};

} // namespace Vesk
