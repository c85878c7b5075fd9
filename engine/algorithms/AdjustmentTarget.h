#pragma once

// The target picture of a run of global adjustments: the one-pass apply
// writes an 8-bit 3-channel picture of the source's size, whatever the
// source's depth, so the begin and end nodes make the target that form.

#include <QString>

#include <opencv2/core.hpp>

namespace Vesk {

class CImageEntity;

struct AdjustmentTarget {
    // Whether `picture` (null for none) is an 8-bit 3-channel picture of
    // that size.
    static bool fits(const cv::Mat* picture, int width, int height);
    // Whether `picture` exists with another width or height.
    static bool hasOtherSize(const cv::Mat* picture, int width, int height);
    // Re-creates the target's first picture in that form (zero-filled).
    // False when it cannot: `code` and `message` then say why (a target
    // holding several pictures keeps their one size; or memory ran out).
    static bool make(CImageEntity* target, int width, int height, int* code, QString* message);
};

} // namespace Vesk
