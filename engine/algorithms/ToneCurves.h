#pragma once

// The tone curves of the global tone nodes (brightness, contrast, exposure,
// shadows and highlights, white and black point) and the saturation gain.
// Pure functions: each fills a table of SAlgColorMap::CurveSize (1024) ints,
// input level 0..1023 to output level 0..1023, and says whether there is a
// curve at all; for its neutral value(s) a builder fills nothing and returns
// false, and the node then records nothing. The node composes a built table
// into its engine's context with composeCurve (SAlgColorMap.h).
//
// Every builder clamps its value(s) into the range it works on, so any int is
// a valid argument. Double precision with the operations in the written
// order, and 32-bit integer arithmetic where the integer builders use it: the
// tables are part of what the pictures look like, level for level (built
// without -ffast-math for that reason). Thread-safe: no state.

#include "core/VeskExport.h"

namespace Vesk {

// A level from a double: above 1023 gives 1023, below 0 (or not a number)
// gives 0, anything else is truncated toward zero.
VESK_EXPORT int clipLevel(double value);

// Brightness -150..150: an arc through the two corners, lifted for positive
// values. Neutral: 0.
VESK_EXPORT bool buildBrightnessCurve(int value, int* curve);
// Contrast -100..100: an S-curve about level 511 (flattened for negative
// values). Neutral: every value whose strength truncates to 0 (0, -1, -2, -3).
VESK_EXPORT bool buildContrastCurve(int value, int* curve);
// Exposure -100..100. Neutral: 0.
VESK_EXPORT bool buildExposureCurve(int value, int* curve);
// Highlights (`light`) and shadows (`dark`), -100..100 each: the lower half
// of the curve from the shadows, the upper half from the highlights. Neutral:
// both 0.
VESK_EXPORT bool buildLightDarkCurve(int light, int dark, int* curve);
// Levels from a white point 128..255 and a black point 0..127 (8-bit levels).
// Neutral: 255 and 0.
VESK_EXPORT bool buildLevelsCurve(int whitePoint, int blackPoint, int* curve);

// The white point that a white value names: 255 - value, clamped to 128..255
// (computed wide, so that no int overflows).
VESK_EXPORT int whitePointFromValue(int whiteValue);

// The Q8 saturation gain for a saturation of -100..100 (256 + v·256/100,
// truncated): 0 at -100, 256 at 0, 512 at 100.
VESK_EXPORT int saturationGainFromValue(int value);

} // namespace Vesk
