#pragma once

// The adjustment context: one fixed-point record into which the global
// adjustment nodes write their settings between a begin node and an end node,
// and which the one-pass apply (ApplyAlgColorMap.h) reads. Each engine
// instance's object manager owns one (made and freed through the functions
// below, which this library hands the manager); the image-blend node makes a
// private one.
//
// Scales: samples are Q15 in the pass, white-balance gains Q13 (8192 = 1.0),
// saturation gain Q8 (256 = 1.0), the tone curve maps levels 0..1023. The
// reserved members of the stored layout (channel tables, colour matrix, hue
// fields) are left out: nothing reads them.
//
// A plain record without locks: an engine instance is used by one thread at a
// time.

#include "core/VeskExport.h"

namespace Vesk {

struct SAlgColorMap {
    // stageFlags bits.
    static constexpr int CurveStage = 1; // colour stage with the tone curve
    static constexpr int TwoImageBlend = 4;
    // pipelineFlags bits.
    static constexpr int WhiteBalanceValid = 8;
    static constexpr int CurveSize = 1024;

    int stageFlags = 0;
    int pipelineFlags = 0;
    // Input level to output level, both 0..1023; identity at first.
    int toneCurve[CurveSize];
    int wbGainRed = 32768;
    int wbGainGreen = 32768;
    int wbGainBlue = 32768;
    int vignetteAmount = 0; // -100..100: negative darkens the corners
    int vignetteMidpoint = 0; // -150..150: the reach
    int saturationGain = 256;
    int blendWeight = 0; // share of the first image, percent
    int aberrationRed = 0;
    int aberrationBlue = 0;

    SAlgColorMap();
};

// A new context with the initial values (identity curve, gains 1.0, no flag).
VESK_EXPORT SAlgColorMap* createAlgColorMap();
// Frees a context of createAlgColorMap; null is fine.
VESK_EXPORT void releaseAlgColorMap(SAlgColorMap* context);
// Composes `newCurve` (1024 levels) after the context's curve: entry i
// becomes newCurve[toneCurve[i]], so curves apply in the order the nodes run;
// then turns the curve stage on. Levels outside 0..1023 are clamped into it.
VESK_EXPORT void composeCurve(const int* newCurve, SAlgColorMap* context);

} // namespace Vesk
