#pragma once

// The ghost-aware radiance merge: the picture is built from the brightest
// input, and progressively darker inputs take over only where the brighter
// picture approaches saturation, never at pixels where the ghost mask marks
// them. Values of different inputs are made comparable by radiance tables
// built along the luminance transfer curves; the result is linear radiance on
// the scale of input 0 (the darkest), which the radiance merge then brings to
// its common scale.
//
// An input with a channel at or above the clip level (`clippedSampleLevel`)
// has no say where another input that the mask does not mark holds the pixel
// below it: it is passed over like a marked input.

#include "core/VeskExport.h"
#include "hdrmerge/HdrMergeContext.h"

namespace Vesk {

// Saturation constants of one sample depth.
struct GhostMergeLimits {
    int levels;    // table entries, sample values
    int top;       // last fully usable value
    int ramp;      // width of the blend toward saturation
    int saturated; // marker: this input is saturated for every higher value
};
VESK_EXPORT GhostMergeLimits ghostMergeLimits(bool is16Bit);

// Whether the context holds a ghost mask that the merge can use.
VESK_EXPORT bool hasUsableGhostMask(const HdrMergeContext& context);

// Ratio of linear values darker / brighter of one neighbouring pair, measured
// on its luminance curve just below saturation.
VESK_EXPORT float exposureRatio(HermiteSpline& luminanceCurve, const TransferCurve& transfer);

// Radiance (input 0's scale) of every sample value of input `input`: taken from
// the brightest input in which that level is still unsaturated, blended across
// the saturation ramp. table holds ghostMergeLimits().levels floats.
VESK_EXPORT void buildRadianceTable(const std::vector<float>& ratios, int input, HdrMergeContext& context,
                                    const TransferCurve& transfer, float* table);

// Writes the merge of the context's inputs into its output rows. Returns 0.
int mergeWithGhostMask(HdrMergeContext* context);

} // namespace Vesk
