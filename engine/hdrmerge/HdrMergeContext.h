#pragma once

// The record of one HDR merge and the entry points that create and release it.
//
// The merge module is procedural: createMerger makes a context for one bracket
// of 8-bit or 16-bit 3-channel BGR exposures, the stages (alignment, ghost
// masks, radiance merge, luminance split) each take it first, and
// destroyMerger releases what it holds. Results are int codes:
//   0 success, -1 bad argument (null buffer, crop outside the inputs), -2 no spare image for alignment, -5 no transfer curve,
//   -7 already set or already estimated, -10 too little data for the exposure solve.
// Output buffers are supplied by the caller. One context is used by one thread
// at a time; the stages parallelise their pixel loops internally with OpenMP,
// always over rows in dynamic chunks of 16 (a core busy elsewhere then does
// not hold the others up), and every result is independent of the thread count.

#include "core/VeskExport.h"
#include "hdrmerge/HermiteSpline.h"
#include "hdrmerge/TransferCurve.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace Vesk {

enum HdrMergeResult {
    HDR_MERGE_OK = 0,
    HDR_MERGE_BAD_ARGUMENT = -1,
    HDR_MERGE_NO_SPARE_IMAGE = -2,
    HDR_MERGE_NO_TRANSFER_CURVE = -5,
    HDR_MERGE_ALREADY_SET = -7,
    HDR_MERGE_TOO_LITTLE_DATA = -10,
};

// The stretch of a transfer curve's input (values of the brighter input, on
// the curve's scale) for which its fit had evidence: pixels that hold those
// values in both inputs. Beyond it the curve is a guess; only its rise is known.
struct CurveSpan {
    float first = 0.f;
    float last = 1.f;
    bool empty = false; // no evidence at all (the brighter input clips everywhere)
};

// Input pixel coordinates, right and bottom exclusive.
struct CropRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

using ResponseSampleOp = int (*)(const TransferCurve& curve, float* table, int n, bool linear);

// The stages sample the camera response only through this record: an owned
// copy of the transfer curve and the operation that tabulates it.
struct ResponseSampler {
    std::unique_ptr<TransferCurve> data;
    ResponseSampleOp sample = nullptr;

    bool isSet() const { return data && sample; }
    int fill(float* table, int n, bool linear) const { return sample(*data, table, n, linear); }
};

// The caller's planar output seen as rows. The colour rows point into the
// buffer given to mergeExposures, the L rows into the luminance buffer given to
// splitLuminanceAndKey; the record and its row tables belong to the context.
struct MergeOutputImage {
    int width = 0;
    int height = 0;
    std::vector<float*> rowsR;
    std::vector<float*> rowsG;
    std::vector<float*> rowsB;
    std::vector<float*> rowsL;
};

// Ghost masks hold one bit per input and pixel in one word: 16-bit words for up
// to 16 inputs, 32-bit words for up to 32. A bracket with more inputs than that
// is merged without ghost reduction (with a warning).
constexpr int kMaxGhostMaskInputs = 32;

struct HdrMergeContext {
    // Entry k maps unit-range values of input k + 1 onto those of input k;
    // empty until the transfer curves between neighbours are fitted.
    std::vector<HermiteSpline> rCurves;
    std::vector<HermiteSpline> gCurves;
    std::vector<HermiteSpline> bCurves;
    std::vector<HermiteSpline> lumCurves;
    // Empty, or one entry per curve of the list of the same colour: where the
    // curves rest on evidence. Empty lists trust the curves everywhere.
    std::vector<CurveSpan> rSpans;
    std::vector<CurveSpan> gSpans;
    std::vector<CurveSpan> bSpans;
    std::vector<CurveSpan> lumSpans;
    bool curveSet = false;
    bool is16Bit = false;
    int levels = 256; // number of sample values: 256 or 65536
    // Every stage reads only the pixels inside; alignment may narrow it.
    CropRect crop;
    ResponseSampler response; // empty until the first mergeExposures
    TransferCurve transfer;
    // Empty, or rows x cols of input 0's frame, CV_16UC1 or CV_32SC1 (read as
    // unsigned): bit k set where input k disagrees with the reference input.
    cv::Mat ghostMask;
    std::unique_ptr<MergeOutputImage> output;
    // Shallow headers of the caller's images: the module never owns or
    // reallocates them, but alignment rewrites their pixels in place.
    std::vector<cv::Mat> images;
    // log2 exposure offset per input (input 0 has 0); empty until estimated.
    std::vector<float> exposures;

    int count() const { return static_cast<int>(images.size()); }

    // Whether there are inputs and the crop is a non-empty part of their frame:
    // every stage checks it before it reads pixels.
    bool cropInsideFrame() const
    {
        if (images.empty())
            return false;
        const cv::Mat& first = images.front();
        return crop.left >= 0 && crop.top >= 0 && crop.right <= first.cols && crop.bottom <= first.rows
            && crop.width() > 0 && crop.height() > 0;
    }
};

// A context for images[0 .. count-1], sorted darkest first, with the whole
// frame as crop, or null when the list is empty, an image is empty, image 0 is
// neither CV_8UC3 nor CV_16UC3, or any image differs from image 0 in type or
// size. The caller deletes the returned context after destroyMerger.
VESK_EXPORT HdrMergeContext* createMerger(const cv::Mat* images, int count);
// Releases everything the context holds, not the images and not the record itself.
VESK_EXPORT void destroyMerger(HdrMergeContext* context);
// The sRGB-shaped default response (offset 0.055, exponent 2.4): 0, or -7 when
// a curve is already set (the curve stays).
VESK_EXPORT int setDefaultResponse(HdrMergeContext* context);
// Reorders the images (and the exposures, when estimated) darkest first by the
// sum of their 8-bit-scale samples; an exchange sort, so equal images keep
// their order unless a third one moves past them.
VESK_EXPORT void sortByBrightness(HdrMergeContext* context);

} // namespace Vesk
