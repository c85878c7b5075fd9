#include "ColorTemperature.h"

#include "algorithms/WhiteBalance.h"

#include <algorithm>
#include <cmath>

namespace ColorTemperature {

namespace {

constexpr double kGainCap = 300;
// The offset that keeps black's ratios defined, as the single-precision
// 1e-20 it has always been (9.999999682655225e-21).
const double kEpsilon = double(1e-20f);

} // namespace

void clampTemperatureTint(double& temperature, double& tint)
{
    temperature = std::clamp(temperature, Vesk::KelvinMin, Vesk::KelvinMax);
    tint = std::clamp(tint, Vesk::GreenFactorMin, Vesk::GreenFactorMax);
}

void temperatureTintToRgb(double temperature, double tint, double& red, double& green, double& blue)
{
    // The engine's daylight model, so that the panel's links and the
    // rendered white balance agree to the last bit.
    const Vesk::SDaylightRgb light = Vesk::daylightRgbFromTemperature(temperature, tint);
    red = light.red;
    green = light.green;
    blue = light.blue;
}

int rgbToTemperatureTint(double red, double green, double blue, double& temperature, double& tint)
{
    // The engine's fit, the one the automatic white balance uses.
    int evaluations = 0;
    const Vesk::SLightEstimate light
        = Vesk::fitTemperatureTint(red + kEpsilon, green + kEpsilon, blue + kEpsilon, &evaluations);
    temperature = light.kelvin;
    tint = light.greenFactor;
    return evaluations;
}

void removeWhiteBalance(int temperaturePosition, int tintPosition, double& red, double& green, double& blue)
{
    const Vesk::SWhiteBalanceGains gains = Vesk::controlScaleGains(temperaturePosition, tintPosition);
    // Q13: 8192 is a gain of 1. The neutral positions have no gains at all,
    // which these unity ones stand for.
    constexpr double unity = 8192;
    red = red * unity / gains.red;
    green = green * unity / gains.green;
    blue = blue * unity / gains.blue;
}

void temperatureTintToRgbSliders(double temperature, double tint, int& red, int& green, int& blue)
{
    double R;
    double G;
    double B;
    temperatureTintToRgb(temperature, tint, R, G, B);
    const double mean = (R + G + B) / 3;
    double fR = R * 200 / mean;
    double fG = G * 200 / mean;
    double fB = B * 200 / mean;
    // Capped channel by channel in this order; the others keep their ratio.
    if (fR > kGainCap) {
        fG *= kGainCap / fR;
        fB *= kGainCap / fR;
        fR = kGainCap;
    }
    if (fG > kGainCap) {
        fR *= kGainCap / fG;
        fB *= kGainCap / fG;
        fG = kGainCap;
    }
    if (fB > kGainCap) {
        fR *= kGainCap / fB;
        fG *= kGainCap / fB;
        fB = kGainCap;
    }
    red = 200 - int(std::trunc(fR));
    green = 200 - int(std::trunc(fG));
    blue = 200 - int(std::trunc(fB));
}

double temperatureFromPosition(double position)
{
    return Vesk::temperatureToKelvin(position);
}

double tintFromPosition(double position)
{
    return Vesk::tintToGreenFactor(position);
}

double positionFromTemperature(double temperature)
{
    return Vesk::kelvinToTemperature(temperature);
}

double positionFromTint(double tint)
{
    return Vesk::greenFactorToTint(tint);
}

} // namespace ColorTemperature
