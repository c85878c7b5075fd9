#pragma once

// The view window of a zoomed preview: which part of the processed picture
// the target shows. Window pixel (x, y) samples picture position
// (m00·x + m01·y + m02, m10·x + m11·y + m12), a Q15 matrix; the records made
// here are a pure shift by (left, top). An end node owns its record.

#include "core/VeskExport.h"

#include <memory>

namespace Vesk {

struct VESK_EXPORT TransformParam {
    // The largest |value| a record accepts: positions times 32768 then fit
    // in 32 bits.
    static constexpr int MaxCoordinate = 65535;

    int left = 0;
    int top = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    int m00 = 32768, m01 = 0, m02 = 0;
    int m10 = 0, m11 = 32768, m12 = 0;

    // A record for that window; null (no window) when left >= fullWidth, top
    // >= fullHeight or any value lies outside -MaxCoordinate..MaxCoordinate.
    static std::unique_ptr<TransformParam> make(int left, int top, int fullWidth, int fullHeight);
};

} // namespace Vesk
