#pragma once

// The one table of the adjustment panel's 28 slider rows, in form order. The
// form is built from it (ui_AlgorithmWidget.h) and the panel's per-control
// properties and connections come from it (CAlgorithmWidget.cpp). Each row
// names its adjustment parameter; range and default come from the parameter
// catalogue (AdjustmentParameters.h).

#include "AdjustmentParameters.h"
#include "ui_AlgorithmWidget.h"

#include <array>

namespace AlgorithmSliderTable {

// Which container of the form a row sits in.
enum class Body { BalancerPage, EnhancerPage, CompressorPage, Basic, Colour, Noise, ToneAdjustment, Vignettes,
                  AutoEnhancement, Detail };

// How a row is laid out: the shown groups' caption over icon, slider and box;
// the exposure row (slider and box under the caption); a grid with caption
// and box in row 0 and the slider under them; the auto enhancement rows
// (caption and box in a row, the slider under them).
enum class Layout { Shown, Exposure, Grid, Auto };

// How the slider's value reaches the engine client.
enum class Sends { Live, Release, ColourLink, LiveAndColourLink, Amount };

// The box's validator: none, 0 to 100, -100 to 100, -150 to 150.
enum class Validator { None, Percent, Signed100, Signed150 };

// How a position is shown in the box: percent of the range, the position
// itself (range -100..100), an integer or a fractional display range.
enum class Display { Percent, Identity, IntRange, RealRange };

constexpr int kNoId = -1;
constexpr int kNoWait = -1;

struct Row
{
    QSlider* Ui::AlgorithmWidget::*slider;
    const char* sliderName;
    QLineEdit* Ui::AlgorithmWidget::*lineEdit;
    const char* lineEditName;
    const char* captionName; // object name of the caption label
    const char* caption;     // translated in the context "AlgorithmWidget"
    const char* icon;        // picture of the shown groups' rows, else null
    Body body;
    Layout layout;
    int group;
    int pageStep;
    Vesk::AlgorithmParameterId parameter;
    bool carriesId; // the "algorithm" property: all but red, green and blue
    int wait;       // the "wait" property, kNoWait when the slider has none
    Sends sends;
    const char* firstText;
    Validator validator;
    Display display;
    double showMin; // display range, IntRange and RealRange only
    double showMax;
    bool followsSlider; // carries "lineEdit" (every row)
    bool narrowBox;     // 30 x 17 instead of 41 x 17
    bool tintedBox;     // grey background

    // The slider's range and default position, from the catalogue.
    int minimum() const;
    int maximum() const;
    int defaultValue() const;
    // The "algorithm" property: the parameter id, kNoId without one.
    int id() const;
};

constexpr int kRowCount = 28;
const std::array<Row, kRowCount>& rows();

// Row indexes the panel names directly.
enum RowIndex {
    BalancerStrength = 0, BalancerLighting, EnhancerStrength, EnhancerFill, CompressorStrength, Brightness,
    Contrast, Saturation, WhitePoint, BlackPoint, Temperature, Tint, Red, Green, Blue, NoiseStrength, Exposure,
    Shadows, Highlights, VignetteAmount, VignetteMidpoint, BlendAmount, EnhanceStrength, DetailAmount,
    DetailRadius, DetailThreshold, AberrationRC, AberrationBY
};

// The parameter a control's "algorithm" property names.
Vesk::AlgorithmParameterId parameterOf(const QObject* control);

// The three validators' regular expressions.
const char* validatorPattern(Validator v);

} // namespace AlgorithmSliderTable
