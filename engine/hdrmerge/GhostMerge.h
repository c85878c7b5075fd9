#pragma once

// The ghost-aware radiance merge: the picture is built from the brightest
// input, and progressively darker inputs take over only where the brighter
// picture approaches saturation, never at pixels where the ghost mask marks
// them. Values of different inputs are made comparable by radiance tables
// built along the luminance transfer curves and scaled by the exposures the
// radiance merge estimated; the result is linear radiance on the scale of
// input 0 (the darkest), which the radiance merge then brings to its common
// scale.
//
// Clipping (see RadianceMerge.h): the input that ends the descent counts, by
// its say (`clipSayTable`), against the brighter values it comes in over, so
// that a clipped one gives way to a brighter input that holds the pixel below
// the clip level. Where every input, marked or not, nears the clip level, the
// darkest input takes over in step with the largest say left: a mark there
// stems from a band predicted from a clipped value and says nothing.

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
// on its luminance curve just below saturation. The merge itself scales the
// inputs by the estimated exposures (this reading is off where the brighter
// input has few unclipped bright pixels); it is kept as a measurement.
VESK_EXPORT float exposureRatio(HermiteSpline& luminanceCurve, const TransferCurve& transfer);

// Radiance (input 0's scale) of every sample value of input `input`: taken from
// the brightest input in which that level is still unsaturated, blended across
// the saturation ramp. table holds ghostMergeLimits().levels floats.
VESK_EXPORT void buildRadianceTable(const std::vector<float>& ratios, int input, HdrMergeContext& context,
                                    const TransferCurve& transfer, float* table);

// Writes the merge of the context's inputs into its output rows. Returns 0.
int mergeWithGhostMask(HdrMergeContext* context);

} // namespace Vesk
