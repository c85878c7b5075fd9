#pragma once

// Draws the red, green and blue histograms of a set of counts into a picture:
// smoothed, scaled to the picture's height, as three filled graphs with mixed
// colours where they overlap and a short shade above each layer's top.
// Safe to call from any thread (no shared state).

#include "HistogramCounts.h"

#include <QImage>

// `picture` must be QImage::Format_RGB888; it is drawn over completely above
// the graphs' background, which the caller fills. Other formats are left
// untouched.
void renderHistogram(QImage& picture, const HistogramCounts& counts);
