#include "hdrmerge/TransferCurve.h"

namespace Vesk {

void setTransferCurve(TransferCurve& curve, float offset, float exponent)
{
    curve.offset = offset;
    curve.exponent = exponent;
    if (exponent == 1.f) {
        curve.encodedKnee = 1e7f;
        curve.linearKnee = 1e7f;
        curve.toeSlope = 1.f;
        curve.invToeSlope = 1.f;
        curve.invExponent = 1.f;
        curve.invOnePlusOffset = 1.f / (1.f + offset);
        return;
    }
    curve.invExponent = 1.f / exponent;
    if (offset == 0.f) {
        // Pure power curve: no toe at all.
        curve.encodedKnee = 0.f;
        curve.linearKnee = 0.f;
        curve.toeSlope = 1.f;
        curve.invToeSlope = 1.f;
        curve.invOnePlusOffset = 1.f;
        return;
    }
    // The toe slope at which the line through the origin touches the power
    // segment, so that value and slope are continuous at the knee.
    const float p1 = std::pow((exponent - 1.f) / offset, exponent - 1.f);
    const float p2 = std::pow((offset + 1.f) / exponent, exponent);
    curve.toeSlope = p1 * p2;
    curve.invToeSlope = 1.f / curve.toeSlope;
    curve.encodedKnee = offset / (exponent - 1.f);
    curve.linearKnee = curve.encodedKnee / curve.toeSlope;
    curve.invOnePlusOffset = 1.f / (1.f + offset);
}

int sampleResponse(const TransferCurve& curve, float* table, int n, bool linear)
{
    if (!table || n < 2)
        return 0;
    const float step = 1.f / static_cast<float>(n - 1);
    auto f = [&](float v) { return linear ? curveToLinear(curve, v) : curveToLog2(curve, v); };
    table[0] = f(0.4f * step);
    for (int i = 1; i < n; ++i)
        table[i] = f(static_cast<float>(i) * step);
    return 0;
}

} // namespace Vesk
