#pragma once

// The white-balance model of the adjustment panel's colour group: the slider
// positions of temperature (0..9000, 4500 = 6504 K) and tint (0..1100,
// 550 = green factor 1.001) as physical values, the white point gains of a
// daylight light of that temperature and tint, the temperature and tint whose
// white point matches a colour, the colour a picked point had before the
// balance in force, and the red, green and blue slider values (gain
// 200 - value, 200 neutral) that stand for a temperature and tint.
//
// Plain functions of doubles, evaluated in the written order; no state, so
// safe from any thread. Every input is limited first: nothing here fails.

namespace ColorTemperature {

// Temperature into [1200, 12000] K, tint into [0.02, 5].
void clampTemperatureTint(double& temperature, double& tint);

// The normalised white point gains (the largest 1) of a daylight light of
// `temperature` kelvin with its green divided by `tint`. Both are limited
// first.
void temperatureTintToRgb(double temperature, double tint, double& red, double& green, double& blue);

// The temperature and tint whose white point has the blue-to-red and
// green-to-red ratios of (red, green, blue), limited by clampTemperatureTint.
// Black is fine (a tiny offset keeps the ratios defined). Returns how many
// white points the search evaluated.
int rgbToTemperatureTint(double red, double green, double blue, double& temperature, double& tint);

// The colour that a picture rendered with the white balance of these slider
// positions showed as (red, green, blue) had before the balance: the
// engine's own gains for the positions divided out again. The picture on
// screen carries the balance in force, and a pick must name the light of
// the picture under it.
void removeWhiteBalance(int temperaturePosition, int tintPosition, double& red, double& green, double& blue);

// The red, green and blue slider values for a temperature and tint: gains
// averaging 200, none above 300, as 200 - gain truncated. A value may fall
// outside the sliders' -100..100; the slider limits it when set.
void temperatureTintToRgbSliders(double temperature, double tint, int& red, int& green, int& blue);

// Slider positions and physical values (piecewise linear through the break
// points 4500 <-> 6504 K and 550 <-> 1.001). A position that goes to a slider
// is the result truncated toward zero.
double temperatureFromPosition(double position);
double tintFromPosition(double position);
double positionFromTemperature(double temperature);
double positionFromTint(double tint);

} // namespace ColorTemperature
