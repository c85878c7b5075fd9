/*
 * Turns adjustment values into 1024-entry level curves, and converts two more into a white point
 * and a saturation gain. The builders clamp their settings and return false, leaving the curve
 * untouched, for a neutral setting or a null curve. Otherwise they fill the whole table with
 * levels in 0..1023, the form composeCurve takes.
 */
#include "algorithms/ToneCurves.h"

#include "algorithms/SAlgColorMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Vesk {

namespace {

constexpr int Levels = SAlgColorMap::CurveSize;
constexpr int TopLevel = Levels - 1;
// The double nearest to 1/1023: the position of level i is i times it (not
// i / 1023, which rounds differently for a few levels).
constexpr double LevelStep = 0.0009775171065493646;
// π/400: a shadows or highlights value of 0 gives an angle just below π/4.
constexpr double AngleStep = 0.00785398163397425;

int limit(int value)
{
    return std::clamp(value, 0, TopLevel);
}

double position(int level)
{
    return level * LevelStep;
}

} // namespace

// Drops the fraction, so 767.9 gives 767. The range tests come before the cast, which is undefined
// for a double outside int; the negated test also sends NaN to 0.
int clipLevel(double value)
{
    if (value > TopLevel)
        return TopLevel;
    if (!(value >= 0))
        return 0;
    return static_cast<int>(value);
}

bool buildBrightnessCurve(int value, int* curve)
{
    const int v = std::clamp(value, -150, 150);
    if (v == 0 || !curve)
        return false;
    // At v = 100 the formula reduces to 2·sqrt(x) - x, which lifts 0.25 to 0.75; v = -100 mirrors
    // it, taking 0.75 to 0.25.
    const double b = 141.421356237 / v;
    const double c = 1 - b * 1.41421356237;
    const double q = (b * 0.5) * b;
    const double d = b * 0.707106781188095;
    for (int i = 0; i < Levels; ++i) {
        const double x = position(i);
        const double s = std::sqrt(((x * 2.82842712474) * b + c) + q);
        curve[i] = v > 0 ? clipLevel((s + ((1 - x) - d)) * 1023) : clipLevel((((1 - x) - d) - s) * 1023);
    }
    return true;
}

bool buildContrastCurve(int value, int* curve)
{
    const int v = std::clamp(value, -100, 100);
    const double scaled = v >= 0 ? v / 100.0 * 167 : v / 100.0 * 33;
    // The cast truncates, so values -3..-1 also give k = 0 and count as neutral.
    const std::int32_t k = std::max(static_cast<std::int32_t>(scaled), std::int32_t(-33));
    if (k == 0 || !curve)
        return false;
    for (std::int32_t i = 0; i < Levels; ++i) {
        // At most 289·224·800 before the first division: inside 32 bits.
        std::int32_t t = (i - 511) * (1024 - i) * i;
        // Dividing before multiplying by k keeps the product inside 32 bits. With value 30, k is
        // 50: level 256 drops by 149 to 107 and level 768 rises by 150 to 918.
        t = t / 128;
        t = t * k;
        t = t / 131072;
        curve[i] = limit(i + t);
    }
    return true;
}

bool buildExposureCurve(int value, int* curve)
{
    const std::int32_t v = std::clamp(value, -100, 100);
    if (v == 0 || !curve)
        return false;
    for (std::int32_t i = 0; i < Levels; ++i)
        curve[i] = limit(i + (i * (1023 - i) * v) / 65536);
    return true;
}

bool buildLightDarkCurve(int light, int dark, int* curve)
{
    const int l = std::clamp(light, -100, 100);
    const int d = std::clamp(dark, -100, 100);
    if ((l == 0 && d == 0) || !curve)
        return false;
    // The 68 % scale stops the angle at 168 steps, a slope of about 3.9; 200 steps would reach
    // π/2, where the tangent blows up. The other direction goes down to slope 0.
    const int p = l >= 0 ? -l : (-l * 68) / 100;
    const int q = d > 0 ? (d * 68) / 100 : d;
    const double tL = std::tan((p + 100) * AngleStep);
    const double tD = std::tan((q + 100) * AngleStep);
    // Lower half: 0 at black with slope tD, 0.5 at the middle.
    for (int i = 0; i < Levels / 2; ++i) {
        const double x = position(i);
        curve[i] = clipLevel(((((tD - 1) * 4) * x) * x * x + (((1 - tD) * 4) * x) * x + x * tD) * 1023);
    }
    // Upper half: 0.5 at the middle, 1 at white with slope tL.
    for (int i = Levels / 2; i < Levels; ++i) {
        const double x = position(i);
        curve[i] = clipLevel(
            ((((((tL - 1) * 4) * x) * x * x + (((1 - tL) * 8) * x) * x) + (tL * 5 - 4) * x) + 1 - tL) * 1023);
    }
    return true;
}

bool buildLevelsCurve(int whitePoint, int blackPoint, int* curve)
{
    const int w = std::clamp(whitePoint, 128, 255);
    const int b = std::clamp(blackPoint, 0, 127);
    if ((w == 255 && b == 0) || b > w || !curve)
        return false;
    // Points 200 and 20 become levels 802 and 80, so level 441 maps to 511. The clamps keep wv -
    // bv at 4 or more, so the division below is never by zero.
    const int wv = w * 1023 / 255;
    const int bv = b * 1023 / 255;
    for (int i = 0; i < Levels; ++i) {
        if (i <= bv)
            curve[i] = 0;
        else if (i >= wv)
            curve[i] = TopLevel;
        else
            curve[i] = (i - bv) * 1023 / (wv - bv);
    }
    return true;
}

int whitePointFromValue(int whiteValue)
{
    // The 64-bit subtraction cannot overflow for any int; 55 gives 200.
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t(255) - whiteValue, 128, 255));
}

int saturationGainFromValue(int value)
{
    const int v = std::clamp(value, -100, 100);
    return 256 + (v * 256) / 100;
}

} // namespace Vesk
