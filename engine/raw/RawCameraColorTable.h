#pragma once

// The built-in camera colour table (generated from data/camera_colour_matrices.tsv)
// and the four fixed matrices of cameras outside it. Read-only data.

#include "core/VeskExport.h"

#include <cstdint>

namespace Vesk {

struct CameraColorRow {
    const char* name;           // prefix of "make model"; the first match wins
    std::uint16_t black;        // 0: the row gives none
    std::uint16_t maximum;      // 0: the row gives none
    std::int16_t matrix[12];    // 10000 x camera-from-XYZ (D65), 4 rows of 3; 0 first: none
};

constexpr int kCameraColorRows = 343;
VESK_EXPORT extern const CameraColorRow cameraColorTable[kCameraColorRows];

// Camera-to-RGB matrices, `colorCount` values a row: 0 Foveon, 1 Kodak DC20
// and DC25, 2 Logitech Fotoman Pixtura, 3 Nikon E880, E900 and E990.
VESK_EXPORT extern const float builtinColorMatrices[4][12];

} // namespace Vesk
