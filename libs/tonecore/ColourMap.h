#pragma once

// Per-pixel colour handling shared by the operators: from a display luminance
// and the scene's colour ratios to display-linear B, G, R.

#include "FastMath.h"

#include <cmath>

namespace ToneCore {

// Luminance weights of the ratios (the merge result's definition of luminance).
constexpr float kWeightB = 0.114f, kWeightG = 0.587f, kWeightR = 0.299f;

// Luminance weights of display (sRGB, Rec. 709) light.
constexpr float kDisplayB = 0.0722f, kDisplayG = 0.7152f, kDisplayR = 0.2126f;

// Largest ratio a non-negative colour can have (pure blue: 1 / 0.114).
constexpr float kMaxRatio = 8.78f;

// Saturation exponent for a tone curve of slope c (log-log: 1 keeps contrast,
// below 1 compresses it). Keeping the colour ratios exactly while contrast is
// compressed looks a little garish; easing them towards grey in proportion
// to the compression looks natural. (The luminance-ratio fit of Mantiuk et
// al. 2009 desaturates far more, which suits luminance-based colour
// transfer; on the channel-norm transfer used here it bleaches blue skies.)
inline float saturationForSlope(float c)
{
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return 1.0f - 0.3f * (1.0f - c);
}

inline float saneRatio(float r)
{
    return r > 0.0f ? (r < kMaxRatio ? r : kMaxRatio) : 0.0f; // NaN -> 0
}

// The colour norm of a pixel relative to its luminance: its largest ratio,
// never below 1 (which any consistent colour satisfies anyway).
inline float colourNorm(float rb, float rg, float rr)
{
    const float m = saneRatio(rb) > saneRatio(rg) ? saneRatio(rb) : saneRatio(rg);
    const float n = m > saneRatio(rr) ? m : saneRatio(rr);
    return n > 1.0f ? n : 1.0f;
}

// Display-linear colour of a pixel whose norm (largest channel) should become
// y (0..1), from the scene's ratios to luminance, with saturation exponent s
// (1 keeps the colour, below 1 moves the smaller channels towards the largest).
// Every channel stays within 0..y.
inline void colourFromRatios(float y, float rb, float rg, float rr, float s, float& ob, float& og, float& orr)
{
    rb = saneRatio(rb);
    rg = saneRatio(rg);
    rr = saneRatio(rr);
    const float inv = 1.0f / colourNorm(rb, rg, rr);
    rb *= inv;
    rg *= inv;
    rr *= inv;
    if (s != 1.0f) {
        rb = rb > 1e-6f ? fastExp2(s * fastLog2(rb)) : 0.0f;
        rg = rg > 1e-6f ? fastExp2(s * fastLog2(rg)) : 0.0f;
        rr = rr > 1e-6f ? fastExp2(s * fastLog2(rr)) : 0.0f;
    }
    ob = y * rb;
    og = y * rg;
    orr = y * rr;
}

// Share of white in a pixel's colour for display log2 value `logY` (before
// the highlight shoulder): 0 up to `from`, 1 from `at` on, smooth between.
// A display can show a colour no brighter than its largest channel at full
// scale, so a light source kept at its full colour ratio comes out darker
// than the sky around it (an orange sun at full red has the luma of a mid
// grey); joining the smaller channels to the largest as the value passes the
// top of the range makes brighter always lighter, lets lamps, specular
// glints and the sun end white as cameras show them, and keeps the hue (the
// channels keep their order).
inline float whiteShare(float logY, float from, float at)
{
    const float t = clampValue((logY - from) / (at - from), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Soft highlight shoulder: identity up to `knee`, then an exponential roll-off
// that reaches 1 only at infinity, with a continuous slope.
inline float shoulder(float y, float knee)
{
    if (y <= knee)
        return y;
    const float room = 1.0f - knee;
    return knee + room * (1.0f - fastExp2(-1.44269504f * (y - knee) / room));
}

// Soft toe: deepens the darkest tones (those near `flare` and below) so that
// blacks stay black; values well above it are shifted down by about `flare`.
inline float toe(float y, float flare)
{
    return y > 0.0f ? y * y / (y + flare) : 0.0f;
}

} // namespace ToneCore
