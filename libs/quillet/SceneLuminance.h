#pragma once

// What the operators need to know about the scene's brightness, measured on
// log2 values with a histogram (robust against a few extreme pixels such as
// the sun, hot pixels or black borders).
//
// The operators tone-map a colour norm rather than luminance: the largest of
// the three channels (luminance x the largest ratio). Mapping it into the
// display range keeps every channel in range by construction, so bright
// saturated colours (a blue sky, a red lamp) keep their colour instead of
// being pushed out of gamut and bleached towards white.

#include "TMOParamBlock.h"

#include "RowLoop.h"

namespace Quillet {

struct SceneStats {
    float lo = 0.0f, hi = 0.0f; // every log2 luminance is clamped into this range
    float black = 0.0f;         // 0.1st percentile of log2 luminance
    float white = 0.0f;         // 99.9th percentile
    float key = 0.0f;           // log-average of the scene (1st to 99th percentile), within [lo, hi]

    // Everything at the luminance floor (black pixels of a merge result hold
    // 1e-40): a picture without light, which stays black rather than being
    // exposed up to a grey.
    bool noLight() const { return white < -99.0f; }
};

// Log2 of the block's colour norm after sanitising (NaN, infinities, zero and
// negatives become usable values), written to `logNorm` (W x H): finite, within
// +-100, not yet clamped to stats.lo..hi (every consumer clamps or tolerates
// the outliers). Reports progress from..to.
SceneStats measureScene(const TMOParamBlock& block, float* logNorm, ToneCore::Progress& progress, int from, int to);

// Statistics of log2 luminance alone (no colour), without storing anything.
SceneStats measureLuminance(const float* luminance, int width, int height, float maxHint, float minHint);

// log2 of the luminance offset that puts the scene's key at display level
// `midLinear` (0..1, linear) and its white at 1 under the logarithmic mapping
// log(1 + L / offset) / log(1 + white / offset). Scenes whose range needs no
// compression get a large offset (the mapping is then nearly linear).
double estimateLogOffset(const SceneStats& stats, double midLinear);

// log2 of the offset a host passed in the block (from bestGuessOffset), or
// the estimate above when it passed none or nonsense; kept within reach of
// the scene's range.
double logOffsetFrom(float offset, const SceneStats& stats, double midLinear);

} // namespace Quillet
