/*
 * Describes the slider rows as constant data and answers questions about them. A caller gets the
 * table from rows(), finds a row by its index, and asks that row for range, default and id. Those
 * answers are looked up in the parameter catalogue by the row's parameter, so the table holds no
 * numbers for them. parameterOf() goes the other way, from a control's stored property back to a
 * parameter, and validatorPattern() turns a row's validator kind into a regular expression.
 * Nothing here changes after start-up, so the functions can be called in any order.
 */
#include "AlgorithmSliderTable.h"

#include <QtGlobal>

namespace AlgorithmSliderTable {

namespace {

using F = Ui::AlgorithmWidget;
using P = Vesk::AlgorithmParameterId;
// The names label bare booleans in the rows below. Row is filled by position, so a field added in
// the middle of Row shifts the later values, and two neighbouring flags that trade places still
// compile.
constexpr bool kWithId = true;
// For red, green and blue, which send through the colour link alone. Their rows still name a
// parameter, because range and default are looked up by it.
constexpr bool kWithoutId = false;
constexpr bool kFollows = true;
// Set on the Grid and Auto rows; the Shown rows and the exposure row keep the wider box.
constexpr bool kNarrow = true;
// Independent of the narrow flag: horizontalSlider_6 has a narrow box without the tint, while
// horizontalSlider_7 beside it has both.
constexpr bool kTinted = true;

// Columns: slider, box, caption, icon, body, layout, group, page step, the
// parameter (its range and default are the catalogue's) and whether the
// slider carries its id, "wait", sending, first text, validator, display
// (range), box follows the slider, narrow box, tinted box.
const std::array<Row, kRowCount> kRows = {{
    {&F::horizontalSlider, "horizontalSlider", &F::lineEdit_1, "lineEdit_1", "label_1",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Strength"), "strength.png", Body::BalancerPage, Layout::Shown,
     0, 10, P::BalancerStrength, kWithId,
     1, Sends::Release, "58", Validator::Percent, Display::Percent, 0, 0, kFollows, false, false},
    {&F::horizontalSlider_2, "horizontalSlider_2", &F::lineEdit_2, "lineEdit_2", "label_2",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Local Lighting"), "localLighting.png", Body::BalancerPage, Layout::Shown,
     0, 10, P::BalancerLocalLighting, kWithId,
     1, Sends::Release, "45", Validator::Percent, Display::Percent, 0, 0, kFollows, false,
     false},
    {&F::horizontalSlider_3, "horizontalSlider_3", &F::lineEdit_3, "lineEdit_3", "label_3",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Strength"), "strength.png", Body::EnhancerPage, Layout::Shown,
     0, 10, P::EnhancerStrength, kWithId,
     1, Sends::Release, "42", Validator::Percent, Display::Percent, 0, 0, kFollows, false, false},
    {&F::horizontalSlider_4, "horizontalSlider_4", &F::lineEdit_4, "lineEdit_4", "label_4",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Fill Light"), "localLighting.png", Body::EnhancerPage, Layout::Shown,
     0, 10, P::EnhancerFillLight, kWithId,
     1, Sends::Release, "0", Validator::Percent, Display::Percent, 0, 0, kFollows, false, false},
    {&F::horizontalSlider_5, "horizontalSlider_5", &F::lineEdit_5, "lineEdit_5", "label_5",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Strength"), "strength.png", Body::CompressorPage, Layout::Shown,
     0, 10, P::CompressorStrength, kWithId,
     1, Sends::Release, "58", Validator::Percent, Display::Percent, 0, 0, kFollows, false, false},
    {&F::horizontalSlider_8, "horizontalSlider_8", &F::lineEdit_8, "lineEdit_8", "label_8",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Brightness"), "brightness.png", Body::Basic, Layout::Shown,
     2, 10, P::Brightness, kWithId,
     kNoWait, Sends::Live, "0", Validator::Signed150, Display::IntRange, -150, 150, kFollows, false,
     false},
    {&F::horizontalSlider_9, "horizontalSlider_9", &F::lineEdit_9, "lineEdit_9", "label_9",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Contrast"), "contrast.png", Body::Basic, Layout::Shown,
     2, 10, P::Contrast, kWithId,
     kNoWait, Sends::Live, "0", Validator::Signed100, Display::Identity, 0, 0, kFollows, false, false},
    {&F::horizontalSlider_10, "horizontalSlider_10", &F::lineEdit_10, "lineEdit_10", "label_10",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Saturation"), "saturation.png", Body::Basic, Layout::Shown,
     2, 10, P::Saturation, kWithId,
     kNoWait, Sends::Live, "0", Validator::Signed100, Display::Identity, 0, 0, kFollows, false, false},
    // White and black point belong to the tone adjustment group (3) but sit
    // in the basic adjustment body.
    {&F::horizontalSlider_14, "horizontalSlider_14", &F::lineEdit_14, "lineEdit_14", "label_14",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "White"), "whitePoint.png", Body::Basic, Layout::Shown,
     3, 10, P::WhitePoint, kWithId,
     kNoWait, Sends::Live, "0", Validator::Percent, Display::IntRange, 0, 100, kFollows, false, false},
    {&F::horizontalSlider_15, "horizontalSlider_15", &F::lineEdit_15, "lineEdit_15", "label_15",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Black"), "blackPoint.png", Body::Basic, Layout::Shown,
     3, 10, P::BlackPoint, kWithId,
     kNoWait, Sends::Live, "0", Validator::Percent, Display::IntRange, 0, 100, kFollows, false, false},
    {&F::tempSlider, "tempSlider", &F::lineEdit_16, "lineEdit_16", "label_16",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Temperature"), "temperature.png", Body::Colour, Layout::Shown,
     4, 900, P::Temperature, kWithId,
     kNoWait, Sends::LiveAndColourLink, "0", Validator::Signed100, Display::IntRange, -100, 100,
     kFollows, false, false},
    {&F::tintSlider, "tintSlider", &F::lineEdit_17, "lineEdit_17", "label_17",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Tint"), "tint.png", Body::Colour, Layout::Shown, 4, 110, P::Tint, kWithId,
     kNoWait, Sends::LiveAndColourLink, "0", Validator::Signed100, Display::IntRange, -100, 100, kFollows, false,
     false},
    {&F::redSlider, "redSlider", &F::lineEdit_18, "lineEdit_18", "label_18",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Red"), "red.png", Body::Colour, Layout::Shown, 4, 10, P::Red, kWithoutId,
     kNoWait, Sends::ColourLink, "0", Validator::Signed100, Display::Identity, 0, 0, kFollows, false, false},
    {&F::greenSlider, "greenSlider", &F::lineEdit_19, "lineEdit_19", "label_19",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Green"), "green.png", Body::Colour, Layout::Shown,
     4, 10, P::Green, kWithoutId,
     kNoWait, Sends::ColourLink, "0", Validator::Signed100, Display::Identity, 0, 0, kFollows, false, false},
    {&F::blueSlider, "blueSlider", &F::lineEdit_20, "lineEdit_20", "label_20",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Blue"), "blue.png", Body::Colour, Layout::Shown, 4, 10, P::Blue, kWithoutId,
     kNoWait, Sends::ColourLink, "0", Validator::Signed100, Display::Identity, 0, 0, kFollows, false, false},
    {&F::horizontalSlider_28, "horizontalSlider_28", &F::lineEdit_28, "lineEdit_28", "middle20",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Strength"), "noise.png", Body::Noise, Layout::Shown,
     7, 10, P::NoiseStrength, kWithId,
     1, Sends::Release, "0", Validator::Percent, Display::Percent, 0, 0, kFollows, false, false},
    {&F::horizontalSlider_11, "horizontalSlider_11", &F::lineEdit_11, "lineEdit_11", "middle7",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Exposure"), nullptr, Body::ToneAdjustment, Layout::Exposure,
     3, 10, P::Exposure, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::RealRange, -4.0, 4.0, kFollows, false, false},
    {&F::horizontalSlider_12, "horizontalSlider_12", &F::lineEdit_12, "lineEdit_12", "label_12",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Shadows"), nullptr, Body::ToneAdjustment, Layout::Grid,
     3, 10, P::Shadows, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::Identity, 0, 0, kFollows, kNarrow, kTinted},
    {&F::horizontalSlider_13, "horizontalSlider_13", &F::lineEdit_13, "lineEdit_13", "label_13",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Highlights"), nullptr, Body::ToneAdjustment, Layout::Grid,
     3, 10, P::Highlights, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::Identity, 0, 0, kFollows, kNarrow, kTinted},
    {&F::horizontalSlider_26, "horizontalSlider_26", &F::lineEdit_26, "lineEdit_26", "label_26",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Amount"), nullptr, Body::Vignettes, Layout::Grid,
     6, 10, P::VignetteAmount, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::Identity, 0, 0, kFollows, kNarrow, kTinted},
    {&F::horizontalSlider_27, "horizontalSlider_27", &F::lineEdit_27, "lineEdit_27", "label_27",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Midpoint"), nullptr, Body::Vignettes, Layout::Grid,
     6, 30, P::VignetteMidpoint, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::Percent, 0, 0, kFollows, kNarrow, kTinted},
    {&F::horizontalSlider_7, "horizontalSlider_7", &F::lineEdit_7, "lineEdit_7", "label_7",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Amount"), nullptr, Body::AutoEnhancement, Layout::Auto,
     1, 10, P::EnhanceAmount, kWithId,
     0, Sends::Amount, "0", Validator::Percent, Display::Percent, 0, 0, kFollows, kNarrow, kTinted},
    {&F::horizontalSlider_6, "horizontalSlider_6", &F::lineEdit_6, "lineEdit_6", "label_6",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Strength"), nullptr, Body::AutoEnhancement, Layout::Auto,
     1, 10, P::EnhanceStrength, kWithId,
     1, Sends::Release, "80", Validator::Percent, Display::Percent, 0, 0, kFollows, kNarrow, false},
    {&F::horizontalSlider_21, "horizontalSlider_21", &F::lineEdit_21, "lineEdit_21", "label_21",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Amount"), nullptr, Body::Detail, Layout::Grid,
     5, 10, P::DetailAmount, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::Identity, 0, 0, kFollows, kNarrow, kTinted},
    {&F::horizontalSlider_22, "horizontalSlider_22", &F::lineEdit_22, "lineEdit_22", "label_22",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Radius"), nullptr, Body::Detail, Layout::Grid,
     5, 100, P::DetailRadius, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::RealRange, 0.0, 10.0, kFollows, kNarrow, kTinted},
    {&F::horizontalSlider_23, "horizontalSlider_23", &F::lineEdit_23, "lineEdit_23", "label_23",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "Threshold"), nullptr, Body::Detail, Layout::Grid,
     5, 10, P::DetailThreshold, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::Percent, 0, 0, kFollows, kNarrow, kTinted},
    {&F::horizontalSlider_24, "horizontalSlider_24", &F::lineEdit_24, "lineEdit_24", "label_24",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "R/C"), nullptr, Body::Detail, Layout::Grid,
     5, 10, P::AberrationRedCyan, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::Identity, 0, 0, kFollows, kNarrow, kTinted},
    {&F::horizontalSlider_25, "horizontalSlider_25", &F::lineEdit_25, "lineEdit_25", "label_25",
     QT_TRANSLATE_NOOP("AlgorithmWidget", "B/Y"), nullptr, Body::Detail, Layout::Grid,
     5, 10, P::AberrationBlueYellow, kWithId,
     kNoWait, Sends::Live, "0", Validator::None, Display::Identity, 0, 0, kFollows, kNarrow, kTinted},
}};

} // namespace

// Gives out a reference to the one table, valid for the life of the program. A row's position is
// its identity: it must agree with RowIndex, and the form stores the row's slider and box under
// the same index. Numbers in the widget names do not follow it; horizontalSlider_8 is row 5,
// Brightness. Moving, adding or removing a row therefore means changing RowIndex and perhaps
// kRowCount with it.
const std::array<Row, kRowCount>& rows()
{
    return kRows;
}

// Asks the catalogue on each call instead of keeping a copy, so a changed range there reaches the
// form without an edit to the table.
int Row::minimum() const
{
    return Vesk::AdjustmentParameters::of(parameter).minimum;
}

// Comes from the same catalogue entry as minimum(), which keeps the two ends of the range
// consistent.
int Row::maximum() const
{
    return Vesk::AdjustmentParameters::of(parameter).maximum;
}

// This is a slider position, not the text of the box. The box starts with firstText, a separate
// column, so a new default in the catalogue leaves the first text as it was.
int Row::defaultValue() const
{
    return Vesk::AdjustmentParameters::of(parameter).defaultValue;
}

// Tests the flag before using the parameter: red, green and blue give kNoId, which is -1, although
// their parameter field is filled in.
int Row::id() const
{
    return carriesId ? Vesk::toInt(parameter) : kNoId;
}

// Reads back the number kept in the control's dynamic "algorithm" property. A null control gives
// kNoId cast to the enum, so callers should compare with that value before they treat the result
// as a parameter.
Vesk::AlgorithmParameterId parameterOf(const QObject* control)
{
    // The cast does not check that the number names a parameter. A control without the property
    // yields an invalid QVariant, whose toInt() is 0 and not -1, so "no id" must be stored
    // explicitly to be read back as kNoId.
    return static_cast<Vesk::AlgorithmParameterId>(control ? control->property("algorithm").toInt() : kNoId);
}

// Returns a string literal that the caller must not free, or null for Validator::None. Test for
// null before building a regular expression from it.
const char* validatorPattern(Validator v)
{
    // Without a default label, compilers that warn about unhandled enumerators can point here when
    // Validator grows.
    switch (v) {
    case Validator::Percent:
        // Accepts 100, then 10 to 99, then a single digit. The longest form stands first; with the
        // order reversed, a matcher that takes the first fitting branch would stop after the "1"
        // of "100". "07" does not fit as a whole, since two digits must start with 1 to 9. There
        // is no end anchor, so the upper limit holds where the whole text has to match, as Qt's
        // regular expression validators demand.
        return "(^([1][0][0]|[1-9][0-9]|[0-9]))";
    case Validator::Signed100:
        // The percent pattern twice, once behind a minus sign. "-100" and "-0" fit; a leading plus
        // does not.
        return "(^-([1][0][0]|[1-9][0-9]|[0-9]))|(^([1][0][0]|[1-9][0-9]|[0-9]))";
    case Validator::Signed150:
        // Three digits are split in two so that the limit falls at 150: 100 to 149 match the first
        // branch and 150 the second. 151 fits neither, and the shorter branches would cover just
        // part of it. The minus half repeats the same alternatives.
        return "(^-([1][0-4][0-9]|[1][5][0]|[1-9][0-9]|[0-9]))|(^([1][0-4][0-9]|[1][5][0]|[1-9][0-9]|[0-9]))";
    // Leaves the switch for the null return below, which also catches a value outside the
    // enumeration.
    case Validator::None:
        break;
    }
    return nullptr;
}

} // namespace AlgorithmSliderTable
