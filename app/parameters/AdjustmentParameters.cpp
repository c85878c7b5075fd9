/*
 * Ties each adjustment value to the processing node that holds it. The constant table kRows gives
 * every row its range, default, stage, node names for the three pipelines and a setter and getter;
 * the lookups hand out pointers and references into it. A setter or getter casts the node to the
 * class it expects and answers false when it is another, so a row and a node can be paired at run
 * time. To write a value, a caller finds the row, takes the node's name from node(), gets hold of
 * that node itself and passes it to store() with the value, clamped beforehand.
 */
#include "AdjustmentParameters.h"

#include "algorithms/CAlgorithmAberration.h"
#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmCurve.h"
#include "algorithms/CAlgorithmExposure.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "algorithms/CAlgorithmImageBlend.h"
#include "algorithms/CAlgorithmImageEnhance.h"
#include "algorithms/CAlgorithmLensCorrection.h"
#include "algorithms/CAlgorithmLightDark.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CAlgorithmWhiteBlackPoint.h"
#include "core/CBaseObject.h"

#include <algorithm>

namespace Vesk {

namespace {

using Id = AlgorithmParameterId;
using Stage = ParameterStage;

// An int setter and getter pair of a node class, as catalogue functions.
template <typename T, void (T::*Set)(int), int (T::*Get)() const> struct IntAccess {
    // The result says whether the node is a T, not whether it accepted the number. A null node
    // also gives false, since dynamic_cast of null is null. The range is not checked here; that is
    // what AdjustmentParameter::clamp is for.
    static bool set(CBaseObject* node, const ParameterValue& v)
    {
        T* typed = dynamic_cast<T*>(node);
        if (typed)
            (typed->*Set)(v.value);
        return typed != nullptr;
    }
    // On a false result *v is left as it was, so the caller must look at the result before using
    // the number. Only value is written; points keeps what it held.
    static bool get(CBaseObject* node, ParameterValue* v)
    {
        T* typed = dynamic_cast<T*>(node);
        if (typed)
            v->value = (typed->*Get)();
        return typed != nullptr;
    }
};

// Written out because the node takes an enum, which the int signatures of IntAccess do not fit. A
// number outside the range is dropped before the cast, yet the result is still true: with 7 on a
// tone-mapping node, setTMOType is not called and the node keeps its operator.
bool setToneMappingType(CBaseObject* node, const ParameterValue& v)
{
    auto* typed = dynamic_cast<CAlgorithmToneMapping*>(node);
    // The node has an operator for 0 to 3 only.
    if (typed && v.value >= CAlgorithmToneMapping::NONE && v.value <= CAlgorithmToneMapping::FTC)
        typed->setTMOType(static_cast<CAlgorithmToneMapping::EToneMappingType>(v.value));
    return typed != nullptr;
}

// Hands the node's enum back as the plain number that setToneMappingType takes, so a value read
// here can be stored again unchanged.
bool getToneMappingType(CBaseObject* node, ParameterValue* v)
{
    auto* typed = dynamic_cast<CAlgorithmToneMapping*>(node);
    if (typed)
        v->value = static_cast<int>(typed->getTOMType());
    return typed != nullptr;
}

// The curve travels in points; value is ignored. No check of the points is made on the way to the
// node.
bool setCurve(CBaseObject* node, const ParameterValue& v)
{
    auto* typed = dynamic_cast<CAlgorithmCurve*>(node);
    if (typed)
        typed->setCurveValue(v.points);
    return typed != nullptr;
}

// Fills points only and leaves value alone, the reverse of what the IntAccess getters do.
bool getCurve(CBaseObject* node, ParameterValue* v)
{
    auto* typed = dynamic_cast<CAlgorithmCurve*>(node);
    if (typed)
        v->points = typed->getCurveValue();
    return typed != nullptr;
}

// The radius is a double on the node; the stored number is its whole part.
bool setRadius(CBaseObject* node, const ParameterValue& v)
{
    // Written out because the types differ: the widening to double is exact for every int, so 150
    // reaches the node as 150.0.
    auto* typed = dynamic_cast<CAlgorithmSmoothAndSharp*>(node);
    if (typed)
        typed->setRadiusValue(static_cast<double>(v.value));
    return typed != nullptr;
}

// The cast cuts towards zero and does not round: a radius of 150.7 on the node reads as 150.
// Reading and storing again would therefore drop the fraction of a radius that was not set through
// setRadius.
bool getRadius(CBaseObject* node, ParameterValue* v)
{
    auto* typed = dynamic_cast<CAlgorithmSmoothAndSharp*>(node);
    if (typed)
        v->value = static_cast<int>(typed->getRadiusValue());
    return typed != nullptr;
}

using TM = CAlgorithmToneMapping;
using LTBStrength = IntAccess<TM, &TM::setLTBStrengthValue, &TM::getLTBStrengthValue>;
using LTBLighting = IntAccess<TM, &TM::setLTBLocalLightingValue, &TM::getLTBLocalLightingValue>;
using LTEStrength = IntAccess<TM, &TM::setLTEStrengthValue, &TM::getLTEStrengthValue>;
using LTEFill = IntAccess<TM, &TM::setLTEFillLightValue, &TM::getLTEFillLightValue>;
using FTCStrength = IntAccess<TM, &TM::setFTCStrengthValue, &TM::getFTCStrengthValue>;
using Enhance = IntAccess<CAlgorithmImageEnhance, &CAlgorithmImageEnhance::setValue, &CAlgorithmImageEnhance::getValue>;
using Blend = IntAccess<CAlgorithmImageBlend, &CAlgorithmImageBlend::setValue, &CAlgorithmImageBlend::getValue>;
using Brightness =
    IntAccess<CAlgorithmGlobalBrightness, &CAlgorithmGlobalBrightness::setValue, &CAlgorithmGlobalBrightness::getValue>;
using Contrast =
    IntAccess<CAlgorithmGlobalContrast, &CAlgorithmGlobalContrast::setValue, &CAlgorithmGlobalContrast::getValue>;
using Saturation = IntAccess<CAlgorithmGlobalSaturation, &CAlgorithmGlobalSaturation::setValue,
                             &CAlgorithmGlobalSaturation::getValue>;
using Exposure =
    IntAccess<CAlgorithmExposure, &CAlgorithmExposure::setExposureValue, &CAlgorithmExposure::getExposureValue>;
using Shadows = IntAccess<CAlgorithmLightDark, &CAlgorithmLightDark::setDarkValue, &CAlgorithmLightDark::getDarkValue>;
using Highlights =
    IntAccess<CAlgorithmLightDark, &CAlgorithmLightDark::setLightValue, &CAlgorithmLightDark::getLightValue>;
using WhitePoint = IntAccess<CAlgorithmWhiteBlackPoint, &CAlgorithmWhiteBlackPoint::setWhiteValue,
                             &CAlgorithmWhiteBlackPoint::getWhiteValue>;
using BlackPoint = IntAccess<CAlgorithmWhiteBlackPoint, &CAlgorithmWhiteBlackPoint::setBlackValue,
                             &CAlgorithmWhiteBlackPoint::getBlackValue>;
using Temperature = IntAccess<CAlgorithmColor, &CAlgorithmColor::setTempValue, &CAlgorithmColor::getTempValue>;
using Tint = IntAccess<CAlgorithmColor, &CAlgorithmColor::setTintValue, &CAlgorithmColor::getTintValue>;
using DetailAmount = IntAccess<CAlgorithmSmoothAndSharp, &CAlgorithmSmoothAndSharp::setAmountValue,
                               &CAlgorithmSmoothAndSharp::getAmountValue>;
using DetailThreshold = IntAccess<CAlgorithmSmoothAndSharp, &CAlgorithmSmoothAndSharp::setThresholdValue,
                                  &CAlgorithmSmoothAndSharp::getThresholdValue>;
using AberrationRed =
    IntAccess<CAlgorithmAberration, &CAlgorithmAberration::setRedValue, &CAlgorithmAberration::getRedValue>;
using AberrationBlue =
    IntAccess<CAlgorithmAberration, &CAlgorithmAberration::setBlueValue, &CAlgorithmAberration::getBlueValue>;
using VignetteAmount = IntAccess<CAlgorithmLensCorrection, &CAlgorithmLensCorrection::setAmountValue,
                                 &CAlgorithmLensCorrection::getAmountValue>;
using VignetteMidpoint = IntAccess<CAlgorithmLensCorrection, &CAlgorithmLensCorrection::setMidpointValue,
                                   &CAlgorithmLensCorrection::getMidpointValue>;
using Noise = IntAccess<CAlgorithmNoise, &CAlgorithmNoise::setValue, &CAlgorithmNoise::getValue>;

// Node names: the post-process and batch scenes number their nodes ("#0"),
// the save scene does not; the tone-mapping and enhancement scenes name
// their one node of each kind plainly.
const std::array<AdjustmentParameter, AdjustmentParameters::RowCount> kRows = {{
    // id, preset key, min, max, default, stage, node type, live, save, batch node, setter, getter
    {Id::ToneMappingType, "EPA_TONEMAPPING", 0, 3, 0, Stage::ToneMapping, "AlgorithmToneMapping",
     "AlgorithmToneMapping", "AlgorithmToneMapping", "AlgorithmToneMapping", setToneMappingType, getToneMappingType},
    {Id::BalancerStrength, "EPA_LTB_STRENGTH", 0, 100, 58, Stage::ToneMapping, "AlgorithmToneMapping",
     "AlgorithmToneMapping", "AlgorithmToneMapping", "AlgorithmToneMapping", LTBStrength::set, LTBStrength::get},
    {Id::BalancerLocalLighting, "EPA_LTB_LOCAL_LIGHTING", 0, 100, 45, Stage::ToneMapping, "AlgorithmToneMapping",
     "AlgorithmToneMapping", "AlgorithmToneMapping", "AlgorithmToneMapping", LTBLighting::set, LTBLighting::get},
    {Id::EnhancerStrength, "EPA_LTE_STRENGTH", 0, 100, 42, Stage::ToneMapping, "AlgorithmToneMapping",
     "AlgorithmToneMapping", "AlgorithmToneMapping", "AlgorithmToneMapping", LTEStrength::set, LTEStrength::get},
    {Id::EnhancerFillLight, "EPA_LTE_FILL_LIGHT", 0, 100, 0, Stage::ToneMapping, "AlgorithmToneMapping",
     "AlgorithmToneMapping", "AlgorithmToneMapping", "AlgorithmToneMapping", LTEFill::set, LTEFill::get},
    {Id::CompressorStrength, "EPA_FTC_STRENGTH", 0, 100, 58, Stage::ToneMapping, "AlgorithmToneMapping",
     "AlgorithmToneMapping", "AlgorithmToneMapping", "AlgorithmToneMapping", FTCStrength::set, FTCStrength::get},
    // The batch scene has no enhancement, blend or detail step: a job that
    // names them is told so (its window never writes them).
    {Id::EnhanceStrength, "EPA_IE_STRENGTH", 0, 100, 80, Stage::Enhancement, "AlgorithmImageEnhance",
     "Algorithm_ImageEnhance", "Algorithm_ImageEnhance", nullptr, Enhance::set, Enhance::get},
    {Id::EnhanceAmount, "EPA_BLEND", 0, 100, 0, Stage::PostProcess, "AlgorithmImageBlend", "AlgorithmImage_Blend#0",
     "AlgorithmImage_Blend", nullptr, Blend::set, Blend::get},
    {Id::Brightness, "EPA_BRIGHTNESS", -150, 150, 0, Stage::PostProcess, "AlgorithmGlobalBrightness",
     "AlgorithmGlobal_Brightness#0", "AlgorithmGlobal_Brightness", "AlgorithmGlobal_Brightness#0", Brightness::set,
     Brightness::get},
    {Id::Contrast, "EPA_CONTRAST", -100, 100, 0, Stage::PostProcess, "AlgorithmGlobalContrast",
     "AlgorithmGlobal_Contrast#0", "AlgorithmGlobal_Contrast", "AlgorithmGlobal_Contrast#0", Contrast::set,
     Contrast::get},
    {Id::Saturation, "EPA_SATURATION", -100, 100, 0, Stage::PostProcess, "AlgorithmGlobalSaturation",
     "AlgorithmGlobal_Saturation#0", "AlgorithmGlobal_Saturation", "AlgorithmGlobal_Saturation#0", Saturation::set,
     Saturation::get},
    {Id::Exposure, "EPA_EXPOSURE", -100, 100, 0, Stage::PostProcess, "AlgorithmExposure", "AlgorithmGlobal_Exposure#0",
     "AlgorithmGlobal_Exposure", "AlgorithmGlobal_Exposure#0", Exposure::set, Exposure::get},
    {Id::Shadows, "EPA_SHADOWS", -100, 100, 0, Stage::PostProcess, "AlgorithmLightDark", "AlgorithmGlobal_LightDark#0",
     "AlgorithmGlobal_LightDark", "AlgorithmGlobal_LightDark#0", Shadows::set, Shadows::get},
    {Id::Highlights, "EPA_HIGHLIGHTS", -100, 100, 0, Stage::PostProcess, "AlgorithmLightDark",
     "AlgorithmGlobal_LightDark#0", "AlgorithmGlobal_LightDark", "AlgorithmGlobal_LightDark#0", Highlights::set,
     Highlights::get},
    {Id::WhitePoint, "EPA_WHITE_POINT", 0, 127, 0, Stage::PostProcess, "AlgorithmWhiteBlackPoint",
     "AlgorithmGlobal_WhiteBlackPoint#0", "AlgorithmGlobal_WhiteBlackPoint", "AlgorithmGlobal_WhiteBlackPoint#0",
     WhitePoint::set, WhitePoint::get},
    {Id::BlackPoint, "EPA_BLACK_POINT", 0, 127, 0, Stage::PostProcess, "AlgorithmWhiteBlackPoint",
     "AlgorithmGlobal_WhiteBlackPoint#0", "AlgorithmGlobal_WhiteBlackPoint", "AlgorithmGlobal_WhiteBlackPoint#0",
     BlackPoint::set, BlackPoint::get},
    {Id::ToneCurve, nullptr, 0, 0, 0, Stage::PostProcess, "AlgorithmCurve", "AlgorithmGlobal_Curve#0",
     "AlgorithmGlobal_Curve", "AlgorithmGlobal_Curve#0", setCurve, getCurve},
    {Id::Temperature, "EPA_TEMP", 0, 9000, 4500, Stage::PostProcess, "AlgorithmColor", "AlgorithmColor#0",
     "AlgorithmColor", "AlgorithmColor#0", Temperature::set, Temperature::get},
    {Id::Tint, "EPA_TINT", 0, 1100, 550, Stage::PostProcess, "AlgorithmColor", "AlgorithmColor#0", "AlgorithmColor",
     "AlgorithmColor#0", Tint::set, Tint::get},
    // Red, green and blue are the panel's view of temperature and tint.
    {Id::Red, "EPA_R", -100, 100, 0, Stage::PanelOnly, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {Id::Green, "EPA_G", -100, 100, 0, Stage::PanelOnly, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {Id::Blue, "EPA_B", -100, 100, 0, Stage::PanelOnly, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {Id::DetailAmount, "EPA_SMOOTHSHARP_AMOUNT", -100, 100, 0, Stage::PostProcess, "AlgorithmSmoothAndSharp",
     "Algorithm_SmoonthSharp#0", "Algorithm_SmoonthSharp", nullptr, DetailAmount::set, DetailAmount::get},
    {Id::DetailRadius, "EPA_SMOOTHSHARP_RADIUS", 0, 1000, 150, Stage::PostProcess, "AlgorithmSmoothAndSharp",
     "Algorithm_SmoonthSharp#0", "Algorithm_SmoonthSharp", nullptr, setRadius, getRadius},
    {Id::DetailThreshold, "EPA_SMOOTHSHARP_THRESHOLD", 0, 100, 0, Stage::PostProcess, "AlgorithmSmoothAndSharp",
     "Algorithm_SmoonthSharp#0", "Algorithm_SmoonthSharp", nullptr, DetailThreshold::set, DetailThreshold::get},
    {Id::AberrationRedCyan, "EPA_ABERRATION_RED", -100, 100, 0, Stage::PostProcess, "AlgorithmAberration",
     "Algorithm_Aberration#0", "Algorithm_Aberration", "Algorithm_Aberration#0", AberrationRed::set,
     AberrationRed::get},
    {Id::AberrationBlueYellow, "EPA_ABERRATION_BLUE", -100, 100, 0, Stage::PostProcess, "AlgorithmAberration",
     "Algorithm_Aberration#0", "Algorithm_Aberration", "Algorithm_Aberration#0", AberrationBlue::set,
     AberrationBlue::get},
    {Id::VignetteAmount, "EPA_LENS_AMOUNT", -100, 100, 0, Stage::PostProcess, "AlgorithmLensCorrection",
     "Algorithm_LensCorrection#0", "Algorithm_LensCorrection", "Algorithm_LensCorrection#0", VignetteAmount::set,
     VignetteAmount::get},
    {Id::VignetteMidpoint, "EPA_LENS_MIDPOINT", -150, 150, 0, Stage::PostProcess, "AlgorithmLensCorrection",
     "Algorithm_LensCorrection#0", "Algorithm_LensCorrection", "Algorithm_LensCorrection#0", VignetteMidpoint::set,
     VignetteMidpoint::get},
    {Id::NoiseStrength, "EPA_NOISE_STRENGTH", 0, 100, 0, Stage::PostProcess, "AlgorithmNoise", "Algorithm_Noise#0",
     "Algorithm_Noise", "Algorithm_Noise#0", Noise::set, Noise::get},
}};

} // namespace

// May be null, and the caller has to check before looking the node up. Red, Green and Blue have no
// node in any pipeline; EnhanceStrength, EnhanceAmount and the three detail rows have none in
// Batch. The name depends on the pipeline: Brightness is "AlgorithmGlobal_Brightness#0" for Live
// and Batch but "AlgorithmGlobal_Brightness" for Save.
const char* AdjustmentParameter::node(Pipeline pipeline) const
{
    switch (pipeline) {
    case Pipeline::Live: return liveNode;
    case Pipeline::Save: return saveNode;
    case Pipeline::Batch: return batchNode;
    }
    // Reached when the pipeline matches no case. The switch has no default label, so compilers can
    // warn when an enumerator is added without a case.
    return nullptr;
}

// Save and Batch each use one file whatever the stage, while Live has one per stage: Temperature
// gives "save.cfg" for Save and "postprocess.cfg" for Live. A file name does not prove that the
// row has a node there, since Red also gives "save.cfg"; ask node() for that.
QString AdjustmentParameter::settingsFile(Pipeline pipeline) const
{
    switch (pipeline) {
    case Pipeline::Save: return QStringLiteral("save.cfg");
    case Pipeline::Batch: return QStringLiteral("batch.cfg");
    // Live leaves the first switch here and is settled by the stage below.
    case Pipeline::Live: break;
    }
    switch (stage) {
    case ParameterStage::ToneMapping: return QStringLiteral("tmo.cfg");
    case ParameterStage::Enhancement: return QStringLiteral("ie.cfg");
    case ParameterStage::PostProcess: return QStringLiteral("postprocess.cfg");
    case ParameterStage::PanelOnly: break;
    }
    // Empty for a panel-only row in the Live pipeline, which has no settings file; callers must
    // not open the result unchecked.
    return QString();
}

// Takes the one value of this row out of a full set. The array is indexed by the id's number, not
// by the row's place in the table, and its length is not checked: it must reach at least as far as
// toInt(id). With null values a row other than the curve gets a default ParameterValue. The curve
// row uses curve alone, so values may be null for it.
ParameterValue AdjustmentParameter::valueIn(const int* values, const QPolygon& curve) const
{
    ParameterValue v;
    if (id == AlgorithmParameterId::ToneCurve)
        v.points = curve;
    else if (values)
        v.value = values[toInt(id)];
    return v;
}

// Brings a number into the row's range, for example 200 to 150 for Brightness. The curve row has
// the range 0 to 0 and so gives 0 for any number; its points are not touched by this.
int AdjustmentParameter::clamp(int value) const
{
    // The type is a choice and not a scale, so the nearest limit would pick an unrelated operator:
    // 7 becomes 0, the row's default, and not 3.
    if (id == AlgorithmParameterId::ToneMappingType)
        return value >= minimum && value <= maximum ? value : 0;
    // std::clamp is undefined when the minimum exceeds the maximum, so each row added to the table
    // has to keep them in order.
    return std::clamp(value, minimum, maximum);
}

// The rows come in table order and stay valid as long as the program runs. Use find() or of() to
// go from an id to its row rather than taking the id as an index.
const std::array<AdjustmentParameter, AdjustmentParameters::RowCount>& AdjustmentParameters::all()
{
    return kRows;
}

// Takes a plain int so that numbers from outside the enum can be tested too; one without a row
// gives null. It is a search from the front, so if two rows shared an id the second would never be
// found.
const AdjustmentParameter* AdjustmentParameters::find(int id)
{
    for (const AdjustmentParameter& row : kRows)
        if (toInt(row.id) == id)
            return &row;
    return nullptr;
}

// For ids that are known to have a row. An id without one stops a debug build at the assertion;
// where assertions are compiled out, the caller gets the first row, ToneMappingType, so a new
// enumerator needs its row in the table at the same time.
const AdjustmentParameter& AdjustmentParameters::of(AlgorithmParameterId id)
{
    const AdjustmentParameter* row = find(toInt(id));
    Q_ASSERT(row);
    return row ? *row : kRows.front();
}

// Decided by the stage and not by the name: EnhanceStrength counts, but EnhanceAmount is a
// post-process row and does not. A number without a row gives false.
bool AdjustmentParameters::keptByClient(int id)
{
    const AdjustmentParameter* row = find(id);
    return row && (row->stage == ParameterStage::ToneMapping || row->stage == ParameterStage::Enhancement);
}

// Writes one value to one node. False means a null node, a row without a setter (Red, Green, Blue)
// or a node of another class than the row expects. True means only that the class was right: the
// value is passed on unclamped, and a tone-mapping type outside 0 to 3 is ignored by its setter
// and still reported as true.
bool AdjustmentParameters::store(const AdjustmentParameter& parameter, CBaseObject* node, const ParameterValue& value)
{
    // Tested before enableWork, so a null node is not dereferenced and a panel-only row leaves the
    // node entirely alone.
    if (!node || !parameter.set)
        return false;
    // The setter runs between the two calls, and the result is kept in a variable so that work is
    // switched on again even when the class was wrong; an early return in between would leave it
    // off. The earlier state is not remembered: a node whose work was off before the call comes
    // out with it on.
    node->enableWork(false);
    const bool set = parameter.set(node, value);
    node->enableWork(true);
    return set;
}

} // namespace Vesk
