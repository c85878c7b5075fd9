#pragma once

// The Fast-Hessian detector of SURF: determinants of box-filter
// approximations of the Hessian over a scale space of octaves, kept where
// they exceed a threshold and every neighbour in a 3 x 3 x 3 block of
// (scale, row, column), and refined to sub-sample position and scale with a
// quadratic fit.
//
// Octave o samples every 2^o-th pixel and holds layersPerOctave + 2 filter
// sizes (9 + 6 l) * 2^o: 9, 15, 21, 27, then 18, 30, 42, 54, and so on.
// Maxima are sought in the inner layers only, since the outer ones serve as
// neighbours. A filter of size L is split in thirds: the second-derivative
// filters Dxx and Dyy have lobes L / 3 long and (2 L / 3 - 2^o) wide
// (weights 1, -2, 1); Dxy has four square lobes of L / 3 with a gap of 2^o
// between them. Responses are divided by 2 L^2 / 9, the nominal area of one
// Dxx or Dyy lobe, which makes them comparable across scales (and puts the
// determinant in squared grey levels), and det = Dxx Dyy - (0.9 Dxy)^2, the
// 0.9 making up for the box approximation of the Gaussian's mixed derivative.
// Stateless apart from its parameters; detect() may run on several threads.

#include "hdrmerge/SurfKeypoint.h"

#include <vector>

namespace Vesk {

class SurfIntegralImage;

class SurfHessianPyramid {
public:
    // Counts are kept within 1 to 16.
    SurfHessianPyramid(int octaves, int layersPerOctave);

    // Fills `keypoints` (direction left at 0) and, in the same order, the
    // interpolated filter size of each as a float, which orientation and
    // description use in place of the rounded `size`. The order is fixed
    // (octave, band of rows, layer, row, column) whatever the number of threads.
    void detect(const SurfIntegralImage& integral, double threshold, std::vector<SurfKeypoint>& keypoints,
                std::vector<float>& filterSizes) const;

private:
    int m_octaves;
    int m_layers;
};

} // namespace Vesk
