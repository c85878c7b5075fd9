#pragma once

// The one catalogue of adjustment parameters. Every place that turns a
// parameter into something else reads it here: the panel's slider table
// (range and default), the presets file (its element name), the engine
// client (which worker a value starts), the live post-process worker, the
// tone-mapping and enhancement workers, the save worker, the batch job
// reader (node and setter in each scene) and the start-up check of the
// scenes (PipelineCatalog).
//
// The ids are the numbers stored in presets files, batch jobs and the
// panel's "algorithm" property: they never change. Ids from 33 on are
// commands of the post-process worker, not adjustments; they have no row.
//
// The table is constant data: any thread may read it. A setter changes its
// node through the node's exported setter, which runs the node unless its
// work is switched off: callers switch it off around a change that must not
// run anything.

#include "ClientCommands.h"

#include <QPolygon>
#include <QString>

#include <array>

namespace Vesk {

class CBaseObject;

enum class AlgorithmParameterId : int {
    ToneMappingType = 0,
    BalancerStrength = 1,
    BalancerLocalLighting = 2,
    EnhancerStrength = 3,
    EnhancerFillLight = 4,
    CompressorStrength = 5,
    // 6 carries nothing.
    EnhanceStrength = 7,
    EnhanceAmount = 8,
    Brightness = 9,
    Contrast = 10,
    Saturation = 11,
    Exposure = 12,
    Shadows = 13,
    Highlights = 14,
    WhitePoint = 15,
    BlackPoint = 16,
    ToneCurve = 17,
    Temperature = 18,
    Tint = 19,
    Red = 20,
    Green = 21,
    Blue = 22,
    // Commands and reports of the workers, not stored anywhere.
    TemperatureAndTint = 23,
    WhiteBalanceReport = 24,
    DetailAmount = 25,
    DetailRadius = 26,
    DetailThreshold = 27,
    AberrationRedCyan = 28,
    AberrationBlueYellow = 29,
    VignetteAmount = 30,
    VignetteMidpoint = 31,
    NoiseStrength = 32,
    // Entry 33 of a value array holds the picture's rotation for a save.
    Rotation = 33,
    CutAndRotate = 34,
    Recompute = 35,
    Preview = 36,
    Save = 37,
    CropRegion = 39,
    EnableStep = 40,
};

constexpr int toInt(AlgorithmParameterId id) { return static_cast<int>(id); }

// The pipelines a parameter reaches. Live is the scene of the worker that
// renders the screen: the tone-mapping worker for the tone-mapping values,
// the enhancement worker for its strength, the post-process workers for the
// rest.
enum class Pipeline { Live, Save, Batch };

// What a change of the parameter starts: the tone-mapping worker, the
// enhancement worker, a post-process run, or nothing (values the panel and
// the presets keep for themselves).
enum class ParameterStage { ToneMapping, Enhancement, PostProcess, PanelOnly };

// One value as a node takes it: a number, or the tone curve's points.
struct ParameterValue {
    int value = 0;
    QPolygon points;
};

struct AdjustmentParameter {
    AlgorithmParameterId id;
    // Element of the presets file; null for the tone curve, which the file
    // keeps as its point list.
    const char* presetKey;
    // Slider positions (the stored numbers, not the numbers shown).
    int minimum;
    int maximum;
    int defaultValue;
    ParameterStage stage;
    // The node's factory type and its object name in each pipeline's scene
    // (null: the pipeline does not take the parameter).
    const char* nodeType;
    const char* liveNode;
    const char* saveNode;
    const char* batchNode;
    // The node's exported setter and getter; false when the object is not of
    // the node's class.
    bool (*set)(CBaseObject* node, const ParameterValue& value);
    bool (*get)(CBaseObject* node, ParameterValue* value);

    const char* node(Pipeline pipeline) const;
    // The settings file of the pipeline's engine ("postprocess.cfg" ...).
    QString settingsFile(Pipeline pipeline) const;
    // The value of this parameter in an array indexed by parameter id (the
    // tone curve takes `curve`).
    ParameterValue valueIn(const int* values, const QPolygon& curve) const;
    // Holds a stored number within the slider's range; a tone-mapping type
    // the panel does not have is none (0).
    int clamp(int value) const;
};

class AdjustmentParameters {
public:
    static constexpr int RowCount = 30;
    // Every adjustment parameter, in id order.
    static const std::array<AdjustmentParameter, RowCount>& all();
    // The row of an id; null for ids without one (6, 23, 24, 33 on).
    static const AdjustmentParameter* find(int id);
    // The row of an id that has one (every adjustment id of the enumeration).
    static const AdjustmentParameter& of(AlgorithmParameterId id);

    // The values the tone-mapping worker reads (ids 0 to 5) and the
    // enhancement strength (7): the client keeps them itself.
    static bool keptByClient(int id);

    // Sets the value on `node` (the parameter's node of some pipeline) with
    // the node's work switched off around the change, so that nothing runs.
    // False when the node is missing or not of the parameter's class.
    static bool store(const AdjustmentParameter& parameter, CBaseObject* node, const ParameterValue& value);
};

} // namespace Vesk
