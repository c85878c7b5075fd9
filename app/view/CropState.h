#pragma once

// One step of the crop view's history: where the picture of that step lies
// in the picture the crop dialog started with.

#include <QPointF>
#include <QVector>

struct CropState {
    // x, y, width, height in pixels of the picture the step cut; width and
    // height are the size of the picture the step produced.
    QVector<double> box{0, 0, 0, 0};
    // Top-left corner of the crop in the initial picture's pixel grid,
    // before any straightening.
    QPointF offset;
    // Sum of the steps' straightening angles, degrees.
    double angle = 0;
};
