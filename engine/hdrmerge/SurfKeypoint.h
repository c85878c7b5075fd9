#pragma once

// One SURF interest point as feature matching reads it. Coordinates are in
// pixels of the picture it was detected on, with pixel centres at whole
// numbers. A plain value type.

#include "core/VeskExport.h"

namespace Vesk {

struct VESK_EXPORT SurfKeypoint {
    float x = 0.0f;
    float y = 0.0f;
    // Sign of the Hessian's trace: -1 for a bright blob on a darker
    // surround, +1 for a dark blob on a brighter one. Keypoints of opposite
    // sign never match.
    int laplacian = 0;
    // Side in pixels of the box filter at the interpolated scale (9 is the
    // finest); the Gaussian scale of the point is 1.2 * size / 9.
    int size = 0;
    // Dominant orientation in degrees, 0 <= direction < 360, measured from the
    // +x axis towards +y (clockwise on screen, since y grows downwards).
    float direction = 0.0f;
    // Determinant of the approximated Hessian at the interpolated extremum.
    float hessian = 0.0f;
};

} // namespace Vesk
