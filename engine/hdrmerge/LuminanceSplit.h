#pragma once

// The luminance split and tone key: after the radiance merge the planar buffer
// becomes three chroma ratio planes (channel / luminance) plus a luminance
// plane, and a histogram of log luminance gives the clamped minimum and the
// offset that tone mapping uses.

#include "core/VeskExport.h"
#include "hdrmerge/HdrMergeContext.h"

namespace Vesk {

// The floor of every stored luminance: the single-precision value nearest 1e-40.
constexpr float kLuminanceFloor = 1e-40f;

// luminance: at least crop width x crop height floats, row-major. data: the
// buffer given to mergeExposures (B, G, R planes of the crop size), turned in
// place into ratios to luminance; black pixels get luminance 1e-40 and ratios 1.
// Fills the extreme luminances, the clamped minimum max(min, max / 2^range)
// and the key offset. Does nothing (and logs an error) on null arguments.
VESK_EXPORT void splitLuminanceAndKey(HdrMergeContext* context, float* luminance, float* maxLuminance,
                                      float* minLuminance, float* data, float range, float* clampedMin,
                                      float* keyOffset);

// Clamps the luminance rows to the clamped minimum (written back) and returns
// the offset x for which, shifted by x, the log-average sits at the automatic
// key fraction of the log range. All-equal luminance gives key 0.35 and offset 0.
VESK_EXPORT float estimateToneKey(float* clampedMin, float maxLuminance, float minLuminance, int width, int height,
                                  float* const* rows, double range);

} // namespace Vesk
