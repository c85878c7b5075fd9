#pragma once

// White balance from a daylight illuminant: the control scales of the
// adjustment panel (temperature 0..9000 with 4500 = 6504 K, tint 0..1100
// with 550 = green factor 1.001), the illuminant's colour, the Q13 gains the
// colour node records, and the shades-of-grey estimate (Minkowski norm 6) of
// the automatic node with the fit of a temperature and a green factor to it.
//
// Pure functions in double precision with the operations in the written
// order (no -ffast-math: the gains and estimates are compared level for
// level). Thread-safe: no state; the two that record gains write only the
// context they are given.

#include "core/VeskExport.h"

#include <opencv2/core.hpp>

namespace Vesk {

struct SAlgColorMap;

// Relative linear red, green and blue, the largest 1.
struct SDaylightRgb {
    double red = 1;
    double green = 1;
    double blue = 1;
};

// The colour of a light as a daylight temperature and a green factor.
struct SLightEstimate {
    double kelvin = 6504;
    double greenFactor = 1.001;
};

// The ends of the control scales (the adjustment panel's sliders and the
// presets file hold nothing outside them).
constexpr int TemperatureScaleMin = 0;
constexpr int TemperatureScaleMax = 9000;
constexpr int TintScaleMin = 0;
constexpr int TintScaleMax = 1100;

// The physical range of the daylight model: temperature in kelvin and the
// green factor. Every estimate and illuminant is clamped to it.
constexpr double KelvinMin = 1200;
constexpr double KelvinMax = 12000;
constexpr double GreenFactorMin = 0.02;
constexpr double GreenFactorMax = 5;

// Control scale to physical value: 0 → 3000 K, 4500 → 6504 K, 9000 →
// 12000 K; tint 0 → 0.5, 550 → 1.001, 1100 → 1.6. Unbounded: a value off
// the scale maps off the physical range.
VESK_EXPORT double temperatureToKelvin(double temperature);
VESK_EXPORT double tintToGreenFactor(double tint);
// And back; an estimate below 3000 K gives a negative temperature.
VESK_EXPORT double kelvinToTemperature(double kelvin);
VESK_EXPORT double greenFactorToTint(double greenFactor);

// The daylight illuminant of that temperature (clamped to 1200..12000 K)
// with its green divided by the green factor (clamped to 0.02..5).
VESK_EXPORT SDaylightRgb daylightRgbFromTemperature(double kelvin, double greenFactor);

// The Q13 gains (8192 = 1.0) that neutralise a light, their luma-weighted
// sum 8192. `recorded` is false for exactly 6504 K with 1.001, which the
// colour node leaves alone (the gains are then 8192, as the pass behaves).
struct SWhiteBalanceGains {
    int red = 8192;
    int green = 8192;
    int blue = 8192;
    bool recorded = false;
};

VESK_EXPORT SWhiteBalanceGains whiteBalanceGains(double kelvin, double greenFactor);

// The gains the colour node records for a temperature and tint on the
// control scales, each held to its scale first: what a picture rendered
// with those values has been multiplied by.
VESK_EXPORT SWhiteBalanceGains controlScaleGains(int temperature, int tint);

// Records the gains in `context` and sets the valid bit of pipelineFlags;
// nothing when !gains.recorded.
VESK_EXPORT void recordWhiteBalanceGains(SAlgColorMap* context, const SWhiteBalanceGains& gains);

// The daylight temperature whose blue-to-red ratio matches b / r (bisection
// over 1000..20000 K), and the green factor that matches g; the result is
// clamped to 1200..12000 K and 0.02..5. r, g, b are the light's channels
// divided by its luma (any common scale fits the same light). `evaluations`,
// when given, receives how many temperatures the bisection evaluated.
VESK_EXPORT SLightEstimate fitTemperatureTint(double r, double g, double b, int* evaluations = nullptr);

enum class EGreyEstimate {
    Estimated,
    // Not a picture of three 8-bit or 16-bit channels (float, planar, other
    // channel counts).
    UnusableImage,
    // No pixel counted (all near clipping, or none at all), or what counted
    // has no red and no green to measure the light by.
    NothingCounted
};

// Shades-of-grey estimate of the light of `image` (BGR): pixels with every
// channel below 250 count; a 16-bit sample is brought to the 8-bit scale
// (v >> 8) first. Writes `estimate` only when it returns Estimated. Rows are
// counted in parallel; the sums are integers, so the result does not depend
// on the number of threads.
VESK_EXPORT EGreyEstimate estimateGreyWhiteBalance(const cv::Mat& image, SLightEstimate* estimate);

} // namespace Vesk
