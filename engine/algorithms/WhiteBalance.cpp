#include "algorithms/WhiteBalance.h"

#include "algorithms/SAlgColorMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace Vesk {

namespace {

// A pixel with a channel at this level or above is near clipping: its colour
// says little about the light.
constexpr int Bins = 250;
// Minkowski norm 6: the mean of the sixth powers, then the sixth root.
constexpr double RootExponent = 0.16666666666666666;

// Pixels counted, then the red, green and blue histograms.
using Counts = std::array<std::uint64_t, 1 + 3 * Bins>;

template <typename T, int Shift> void countRows(const cv::Mat& image, Counts& totals)
{
    const int rows = image.rows;
    const int cols = image.cols;
#pragma omp parallel if (std::int64_t(rows) * cols >= 65536)
    {
        Counts local{};
#pragma omp for schedule(static)
        for (int y = 0; y < rows; ++y) {
            const T* p = image.ptr<T>(y);
            for (int x = 0; x < cols; ++x, p += 3) {
                const int blue = p[0] >> Shift;
                const int green = p[1] >> Shift;
                const int red = p[2] >> Shift;
                if (blue < Bins && green < Bins && red < Bins) {
                    ++local[0];
                    ++local[1 + red];
                    ++local[1 + Bins + green];
                    ++local[1 + 2 * Bins + blue];
                }
            }
        }
#pragma omp critical(vesk_grey_white_balance)
        for (std::size_t i = 0; i < totals.size(); ++i)
            totals[i] += local[i];
    }
}

// (Σ bin[i]·i⁶ / count)^(1/6), the sum in ascending order.
double minkowskiMean(const std::uint64_t* bins, std::uint64_t count)
{
    double sum = 0;
    for (int i = 0; i < Bins; ++i) {
        const double power = 1.0 * i * i * i * i * i * i;
        sum += static_cast<double>(bins[i]) * power;
    }
    return std::pow(sum / static_cast<double>(count), RootExponent);
}

} // namespace

double temperatureToKelvin(double temperature)
{
    if (temperature <= 4500)
        return temperature / 4500 * 3504 + 3000;
    return (temperature - 4500) / 4500 * 5496 + 6504;
}

double tintToGreenFactor(double tint)
{
    if (tint <= 550)
        return tint * 0.501 / 550 + 0.5;
    return (tint - 550) * 0.599 / 550 + 1.001;
}

double kelvinToTemperature(double kelvin)
{
    if (kelvin <= 6504)
        return (kelvin - 3000) / 3504 * 4500;
    return (kelvin - 6504) / 5496 * 4500 + 4500;
}

double greenFactorToTint(double greenFactor)
{
    if (greenFactor <= 1.001)
        return (greenFactor - 0.5) * 550 / 0.501;
    return (greenFactor - 1.001) * 550 / 0.599 + 550;
}

SDaylightRgb daylightRgbFromTemperature(double kelvin, double greenFactor)
{
    const double k = std::clamp(kelvin, KelvinMin, KelvinMax);
    const double g = std::clamp(greenFactor, GreenFactorMin, GreenFactorMax);
    // Chromaticity x of the daylight locus in three pieces.
    const double k2 = k * k;
    double x;
    if (k <= 4000)
        x = 274750000 / (k2 * k) - 985980 / k2 + 1174.44 / k + 0.145986;
    else if (k <= 7000)
        x = 2967800 / k2 - 4607000000 / (k2 * k) + 99.11 / k + 0.244063;
    else
        x = 1901800 / k2 - 2006400000 / (k2 * k) + 247.48 / k + 0.23704;
    const double y = x * 2.87 - (x * 3) * x - 0.275;
    // XYZ with Y = 1, then linear RGB with these exact coefficients.
    const double X = x / y;
    const double Z = (1 - x - y) / y;
    const double r = X * 3.24071 - 1.53726 - Z * 0.498571;
    const double gr = (1.87599 - X * 0.969258 + Z * 0.0415557) / g;
    const double b = X * 0.0556352 - 0.203996 + Z * 1.05707;
    double m = r;
    if (gr > m)
        m = gr;
    if (b > m)
        m = b;
    return SDaylightRgb{r / m, gr / m, b / m};
}

SWhiteBalanceGains whiteBalanceGains(double kelvin, double greenFactor)
{
    SWhiteBalanceGains gains;
    if (kelvin == 6504 && greenFactor == 1.001)
        return gains;
    const SDaylightRgb light = daylightRgbFromTemperature(kelvin, greenFactor);
    const double s = (1 / light.green) * 0.587 + (1 / light.red) * 0.299 + (1 / light.blue) * 0.114;
    gains.red = static_cast<int>((1 / light.red) / s * 8192);
    gains.green = static_cast<int>((1 / light.green) / s * 8192);
    gains.blue = static_cast<int>((1 / light.blue) / s * 8192);
    gains.recorded = true;
    return gains;
}

SWhiteBalanceGains controlScaleGains(int temperature, int tint)
{
    // Off the scales the illuminant's blue turns negative (below 0) and the
    // gains with it, or grows past what the pass's products hold; on them
    // every gain is positive and at most about four times unity.
    const int t = std::clamp(temperature, TemperatureScaleMin, TemperatureScaleMax);
    const int u = std::clamp(tint, TintScaleMin, TintScaleMax);
    return whiteBalanceGains(temperatureToKelvin(t), tintToGreenFactor(u));
}

void recordWhiteBalanceGains(SAlgColorMap* context, const SWhiteBalanceGains& gains)
{
    if (!context || !gains.recorded)
        return;
    context->wbGainRed = gains.red;
    context->wbGainGreen = gains.green;
    context->wbGainBlue = gains.blue;
    context->pipelineFlags |= SAlgColorMap::WhiteBalanceValid;
}

SLightEstimate fitTemperatureTint(double r, double g, double b, int* evaluations)
{
    int evaluated = 0;
    double low = 1000;
    double high = 20000;
    double k = 10500;
    const double target = b / r;
    SDaylightRgb light;
    for (;;) {
        const double t = k;
        light = daylightRgbFromTemperature(t, 1.0);
        ++evaluated;
        if (light.blue / light.red > target) {
            high = t;
            k = (low + t) * 0.5;
            if (!(t - low > 1))
                break;
        } else {
            low = t;
            k = (t + high) * 0.5;
            if (!(high - t > 1))
                break;
        }
    }
    if (evaluations)
        *evaluations = evaluated;
    // The green of the last temperature evaluated, not of the final k.
    const double green = (light.green / light.red) / (g / r);
    return SLightEstimate{std::clamp(k, KelvinMin, KelvinMax), std::clamp(green, GreenFactorMin, GreenFactorMax)};
}

EGreyEstimate estimateGreyWhiteBalance(const cv::Mat& image, SLightEstimate* estimate)
{
    Counts totals{};
    if (!image.empty()) {
        if (image.dims != 2 || (image.type() != CV_8UC3 && image.type() != CV_16UC3))
            return EGreyEstimate::UnusableImage;
        if (image.depth() == CV_8U)
            countRows<std::uint8_t, 0>(image, totals);
        else
            countRows<std::uint16_t, 8>(image, totals);
    }
    const std::uint64_t count = totals[0];
    if (count == 0)
        return EGreyEstimate::NothingCounted;
    const double red = minkowskiMean(&totals[1], count);
    const double green = minkowskiMean(&totals[1 + Bins], count);
    const double blue = minkowskiMean(&totals[1 + 2 * Bins], count);
    // Without red and green (black, or pure blue) the ratios below are 0/0:
    // no light to fit.
    if (!(red > 0 || green > 0))
        return EGreyEstimate::NothingCounted;
    const double luma = green * 0.587 + red * 0.299 + blue * 0.114;
    if (estimate)
        *estimate = fitTemperatureTint(red / luma, green / luma, blue / luma);
    return EGreyEstimate::Estimated;
}

} // namespace Vesk
