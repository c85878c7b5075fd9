#pragma once

// The radiance merge: turns the sorted (and possibly aligned) inputs of a merge
// context into linear radiance in the caller's planar buffer. One input is a
// plain conversion to linear light; several inputs are averaged in log2 with
// a bell-shaped weight shifted per input by its exposure.
//
// Ghost reduction: where the context's ghost mask marks inputs at a pixel
// (they show something else there than the reference input), the pixel is
// the same average over the inputs left, with the same conversion of each
// channel, exposures, weights and clip rule; only where every input nears the
// clip level does the darkest take over even if marked. A pixel the mask
// does not mark gets the plain merge's value, bit for bit: camera responses
// other than the one assumed (film, picture styles, lifted blacks) then move
// both merges alike, and a marked pixel's colour agrees with its neighbours.
//
// Clipping: an input whose pixel has any channel at or above
// `clippedSampleLevel` only says that the light there was at least that
// bright, whatever its other channels show. In either merge an input's say in
// a pixel falls smoothly from full to nothing over the `clipRampWidth` values
// below that level of its largest channel (`clipSayTable`), and where every
// input has lost its say the darkest input, which clips least, gives the
// pixel alone. The darkest takes over gradually, in step with the largest say
// left, so that a channel wandering about the level (as JPEG blocks make it)
// leaves neither edges nor squares. A pixel whose samples lie below the ramp
// in every input merges exactly as without the rule.
//
// Scale: with several inputs the result has the plain merge's log range
// centred on 1.0 (largest x smallest value = 1), with ghost reduction too.

#include "core/VeskExport.h"
#include "hdrmerge/HdrMergeContext.h"

namespace Vesk {

// buffer: three planes of crop width x crop height floats, B then G then R.
// range receives max exposure - min exposure + 12. Returns 0, -5 without a
// transfer curve (nothing changes), or -1 for a null buffer or a crop outside
// the inputs.
VESK_EXPORT int mergeExposures(HdrMergeContext* context, float* buffer, float* range);

// Chooses the merge for the context's inputs and writes its output rows.
int mergeRadiance(HdrMergeContext* context);

// The sample value from which a channel counts as clipped: 240 of 255, 61440
// of 65535 (JPEG leaves clipped areas a few values below the top).
VESK_EXPORT int clippedSampleLevel(bool is16Bit);
// How many sample values below the clip level an input's say takes to fall
// from full to nothing: 16 of 255, 4096 of 65535.
VESK_EXPORT int clipRampWidth(bool is16Bit);
// An input's say in a pixel, indexed by the pixel's largest sample: 1 below
// the ramp, 0 from the clip level on, a smoothstep between. 256 or 65536
// entries.
VESK_EXPORT std::vector<float> clipSayTable(bool is16Bit);

// W[i] = p^3 (1 - p)^2 with p = (i + 1) / (n + 1): near 0 at both ends, peak at p = 0.6.
VESK_EXPORT void buildMergeWeights(int n, float* table);

// Per input the integer shift into the weight table: t = floor(weightConstant * n),
// +t for the most exposed input, -t for the least exposed, interpolated between.
VESK_EXPORT std::vector<int> mergeWeightShifts(const std::vector<float>& exposures, int n, float weightConstant);

// Several inputs: writes the weighted mean log2 radiance of every crop pixel
// into the output rows and returns the range of the plain merge's values.
// ghostMask: null, or a mask as the context holds it (one bit per input,
// over input 0's frame); a pixel leaves out the inputs it marks there.
void mergeWeightedLog(const std::vector<cv::Mat>& images, MergeOutputImage& output, const float* exposures,
                      const float* logTable, float weightConstant, const CropRect& crop, const cv::Mat* ghostMask,
                      float& maxValue, float& minValue);

// Every value v becomes 2^(v - (max + min) / 2): the log range centred on 1.0.
void exponentiateAroundMidpoint(MergeOutputImage& output, float maxValue, float minValue);

} // namespace Vesk
