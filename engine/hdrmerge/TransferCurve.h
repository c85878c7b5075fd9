#pragma once

// The camera transfer curve of the merge module: a gamma curve with a linear
// toe (the sRGB shape) that turns encoded sample values (0 ... 1) into linear
// light. Plain data; safe to read from several threads.

#include "core/VeskExport.h"

#include <cmath>

namespace Vesk {

struct TransferCurve {
    float offset = 1.f;           // a
    float exponent = 1.f;         // gamma
    float invExponent = 1.f;      // 1 / gamma
    float toeSlope = 1.f;         // phi, slope of the linear toe
    float invToeSlope = 1.f;      // 1 / phi
    float encodedKnee = 1e7f;     // a / (gamma - 1): end of the toe, encoded
    float linearKnee = 1e7f;      // encodedKnee / phi: end of the toe, linear
    float invOnePlusOffset = 1.f; // 1 / (1 + a)
};

// Offset and exponent of the response assumed for every camera: sRGB's.
constexpr float kDefaultResponseOffset = 0.055f;
constexpr float kDefaultResponseExponent = 2.4f;

// Exponent 1 gives the identity on 0 ... 1e7; offset 0 a pure power curve.
VESK_EXPORT void setTransferCurve(TransferCurve& curve, float offset, float exponent);

inline float curveToLinear(const TransferCurve& curve, float v)
{
    if (v <= curve.encodedKnee)
        return v * curve.invToeSlope;
    return std::pow((v + curve.offset) * curve.invOnePlusOffset, curve.exponent);
}

// log2 of the linear value, through the natural logarithm so that every stage
// that samples the curve agrees to the last bit. -infinity at 0.
inline float curveToLog2(const TransferCurve& curve, float v)
{
    return std::log(curveToLinear(curve, v)) * 1.442695f;
}

// Fills table[0 .. n-1] with the curve at i / (n - 1), linear or log2. The first
// entry is taken at 0.4 of a step so that its logarithm stays finite. Returns 0.
VESK_EXPORT int sampleResponse(const TransferCurve& curve, float* table, int n, bool linear);

} // namespace Vesk
