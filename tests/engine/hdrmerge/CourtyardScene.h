#pragma once

// The courtyard scene of tests/data as the bracket tests use it: linear BGR
// radiance with its median brought to 0.18, so that a -2/0/+2 EV bracket
// spans it well. Read once for the test program and shared: a copy of the
// cv::Mat shares its pixels, so never write into it. Needs
// BRIVANE_TEST_DATA_DIR.

#include "BracketSynth.h"
#include "ExrScene.h"

#include <opencv2/core.hpp>

#include <string>

inline const cv::Mat& courtyardScene()
{
    static const cv::Mat scene = BracketSynth::normaliseMedian(
        readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr"), 0.18);
    return scene;
}
