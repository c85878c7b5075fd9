#pragma once

// The output stage of a raw development: from the decoded samples and the
// green plane (RawDemosaic.h) to a 16-bit, three-channel BGR picture in the
// sRGB working space, optionally reduced by an integer step.
//
// While it is developed, every row of the picture holds three planes of w'
// samples (blue, green, red); the last step rewrites each row as w' BGR
// triples. Every step checks the context's cancel flag and stops when it is
// set (the functions that can stop return false); the caller then ends the
// development. Thread use: one call per context; parallel loops inside write
// disjoint rows (or bands of rows), so results do not depend on the thread
// count.

#include "core/VeskExport.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace Vesk {

struct RawDevelopContext;

// The part of the frame that one developed picture covers, in frame
// coordinates: first column x0, first row y0, samples per line n, lines m,
// and for Fuji sensors the diagonal half width f.
struct RawSourceWindow {
    int x0 = 0;
    int y0 = 0;
    int n = 0;
    int m = 0;
    int f = 0;
};

// 0, 1, 2, 3 for a turn of 0, 90, 180, 270 degrees (taken modulo 360).
VESK_EXPORT int rotationCode(int degrees);

// The window of a picture of `width` x `height` developed pixels (before the
// step) taken every `step` frame pixels.
VESK_EXPORT RawSourceWindow computeSourceWindow(const RawDevelopContext& context, int width, int height, int step);

// Red and blue of `count` samples of frame row `row`, from column `x0` every
// `step` columns, from the samples and the green rows around (`greenAbove`
// null at row 0, `greenBelow` null at the last row).
VESK_EXPORT void interpolateRedBlueRow(const RawDevelopContext& context, int row, int x0, int count, int step,
                                       const std::uint16_t* greenAbove, const std::uint16_t* green,
                                       const std::uint16_t* greenBelow, std::uint16_t* red, std::uint16_t* blue);

// Fills the three planes of `picture` (CV_16UC3, (width / step) x (height /
// step)): lines, layout, turn, Fuji fill, false-colour suppression (step 1),
// white gain and conversion to the working space.
VESK_EXPORT bool writeDevelopedImage(RawDevelopContext& context, int width, int height, int step, cv::Mat& picture);

// Median-filtered chroma (YIQ) on rows 1 .. h' - 2 of a planar picture.
VESK_EXPORT bool suppressFalseColour(RawDevelopContext& context, cv::Mat& picture);
// Y, I, Q (integers, x1000) of `count` pixels given as planes.
VESK_EXPORT void rowToYiq(const std::uint16_t* red, const std::uint16_t* green, const std::uint16_t* blue, int count,
                          int* y, int* i, int* q);
// R, G, B of one pixel from its own Y and filtered I, Q.
VESK_EXPORT void rowFromYiq(int y, int i, int q, std::uint16_t& red, std::uint16_t& green, std::uint16_t& blue);

// Every sample of the planar picture times the context's white gain.
VESK_EXPORT void applyWhiteGain(const RawDevelopContext& context, cv::Mat& picture);
// Camera colours to the context's working space through the camera-to-XYZ
// matrix `cameraToXyz` (planar picture).
VESK_EXPORT void convertToWorkingSpace(const RawDevelopContext& context, cv::Mat& picture,
                                       const double (*cameraToXyz)[3]);

// The context's 65536-entry sRGB encoding table; false when cancelled.
VESK_EXPORT bool buildSrgbEncodeTable(RawDevelopContext& context);
// Every sample v of `picture` becomes trunc(65536 x table[v]).
VESK_EXPORT void encodeSrgbSamples(const RawDevelopContext& context, cv::Mat& picture);

// The whole stage: the picture as BGR triples, or empty when cancelled (the
// cancel flag is left set for the caller).
VESK_EXPORT cv::Mat developRawOutput(RawDevelopContext& context, int width, int height, int step);

} // namespace Vesk
