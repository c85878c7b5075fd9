#include "ColorTemperature.h"

#include <algorithm>
#include <cmath>

namespace ColorTemperature {

namespace {

constexpr double kMinTemperature = 1200;
constexpr double kMaxTemperature = 12000;
constexpr double kMinTint = 0.02;
constexpr double kMaxTint = 5;
constexpr double kGainCap = 300;
// The offset that keeps black's ratios defined, as the single-precision
// 1e-20 it has always been (9.999999682655225e-21).
const double kEpsilon = double(1e-20f);

} // namespace

void clampTemperatureTint(double& temperature, double& tint)
{
    temperature = std::clamp(temperature, kMinTemperature, kMaxTemperature);
    tint = std::clamp(tint, kMinTint, kMaxTint);
}

void temperatureTintToRgb(double temperature, double tint, double& red, double& green, double& blue)
{
    double T = temperature;
    double u = tint;
    clampTemperatureTint(T, u);
    // Chromaticity x of the white point: the CIE daylight locus from 4000 K
    // up, a cubic of our own below it.
    const double T2 = T * T;
    const double T3 = T2 * T;
    double x;
    if (T <= 4000)
        x = 2.7475e8 / T3 - 985980 / T2 + 1174.44 / T + 0.145986;
    else if (T <= 7000)
        x = -4.607e9 / T3 + 2967800 / T2 + 99.11 / T + 0.244063;
    else
        x = -2.0064e9 / T3 + 1901800 / T2 + 247.48 / T + 0.23704;
    const double y = 2.87 * x - 3 * x * x - 0.275;
    const double X = x / y;
    const double Y = 1;
    const double Z = (1 - x - y) / y;
    // XYZ to linear sRGB (D65).
    double R = 3.24071 * X - 1.53726 * Y - 0.498571 * Z;
    double G = -0.969258 * X + 1.87599 * Y + 0.0415557 * Z;
    double B = 0.0556352 * X - 0.203996 * Y + 1.05707 * Z;
    G /= u;
    const double largest = std::max({R, G, B});
    red = R / largest;
    green = G / largest;
    blue = B / largest;
}

int rgbToTemperatureTint(double red, double green, double blue, double& temperature, double& tint)
{
    const double r = red + kEpsilon;
    const double g = green + kEpsilon;
    const double b = blue + kEpsilon;
    const double target = b / r;
    double low = 1000;
    double high = 20000;
    double T = 10500;
    double R = 1;
    double G = 1;
    double B = 1;
    int evaluations = 0;
    do {
        temperatureTintToRgb(T, 1, R, G, B);
        ++evaluations;
        if (B / R > target)
            high = T;
        else
            low = T;
        T = (low + high) / 2;
    } while (high - low > 1);
    temperature = T;
    tint = (G / R) / (g / r);
    clampTemperatureTint(temperature, tint);
    return evaluations;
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
    if (position <= 4500)
        return position / 4500 * 3504 + 3000;
    return (position - 4500) / 4500 * 5496 + 6504;
}

double tintFromPosition(double position)
{
    if (position <= 550)
        return position * 0.501 / 550 + 0.5;
    return (position - 550) * 0.599 / 550 + 1.001;
}

double positionFromTemperature(double temperature)
{
    if (temperature <= 6504)
        return (temperature - 3000) / 3504 * 4500;
    return (temperature - 6504) / 5496 * 4500 + 4500;
}

double positionFromTint(double tint)
{
    if (tint <= 1.001)
        return (tint - 0.5) * 550 / 0.501;
    return (tint - 1.001) * 550 / 0.599 + 550;
}

} // namespace ColorTemperature
