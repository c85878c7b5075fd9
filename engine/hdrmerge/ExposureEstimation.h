#pragma once

// Exposure estimation: the log2 exposure offset of every input relative to the
// darkest one, from the pictures alone. For every input and colour channel the
// cumulative histogram over the crop is read at 32 fixed quantiles; the values
// found there, in log2 linear light, feed one weighted least-squares system
// with one unknown scene value per (quantile, channel) slot and one unknown
// offset per input.

#include "core/VeskExport.h"
#include "hdrmerge/HdrMergeContext.h"

namespace Vesk {

constexpr int kExposureQuantiles = 32;
constexpr int kExposureSlots = 3 * kExposureQuantiles;

// Fills context->exposures (input 0 gets 0). Returns 0, also when the solve
// found too little data (the offsets then stay 0), or -7 when the context
// already has exposures (they stay).
VESK_EXPORT int estimateExposures(HdrMergeContext* context);

// count x 3 x levels cumulative histograms (input, then channel B G R, then
// value) over the crop, each divided by the number of pixels of input 0's
// whole frame.
VESK_EXPORT void buildChannelCdfs(const std::vector<cv::Mat>& images, int levels, float* histograms,
                                  const CropRect& crop);

// For each input, channel and quantile k/33 (k = 1 ... 32) the log2 linear value
// and its weight; -1 in both for a rejected quantile. Index (3*i + c)*32 + k-1.
VESK_EXPORT void sampleCdfQuantiles(const float* histograms, int count, int levels, float* samples,
                                    float* weights, const TransferCurve& curve);

// Position (unit range) of quantile q in one cumulative histogram of `levels`
// entries, and the log2 step of the response across that bin (infinite in the
// first bin). False when q falls below the first or beyond the second-to-last
// entry.
VESK_EXPORT bool inverseCdf(const float* cdf, int levels, float q, const float* logResponse,
                            float& position, float& width);

// Weighted least squares e_i + g_slot = sample. Returns 0 with exposures[0] = 0
// and the solved offsets, or -10 (exposures untouched) when there are no slots
// seen by two inputs or more unknowns than equations.
VESK_EXPORT int solveExposureOffsets(int count, float* exposures, const float* samples, const float* weights);

} // namespace Vesk
