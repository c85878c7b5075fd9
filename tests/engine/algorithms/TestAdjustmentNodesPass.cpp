// Each value-recording node through a whole run on a real camera picture:
// begin node, the node, end node. The end node's picture must equal the
// one-pass apply run directly with a context written out by hand from the
// node's formulas, so what the node records is exactly what reaches the
// picture.

#include "AdjustmentNodeScene.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/ApplyAlgColorMap.h"
#include "algorithms/CAlgorithmAberration.h"
#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmCurve.h"
#include "algorithms/CAlgorithmExposure.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "algorithms/CAlgorithmLensCorrection.h"
#include "algorithms/CAlgorithmLightDark.h"
#include "algorithms/CAlgorithmWhiteBlackPoint.h"
#include "scene/CImageEntity.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

using namespace AdjustmentNodes;

namespace {

// The camera JPEG as 8-bit BGR rows, top row first.
cv::Mat cameraPicture()
{
    const char* path = BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg";
    FIBITMAP* raw = FreeImage_Load(FreeImage_GetFileType(path, 0), path, 0);
    // A picture that cannot be loaded comes back empty, and the size checks at the start of the
    // test then fail.
    if (!raw)
        return cv::Mat();
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(raw);
    // The conversion made a bitmap of its own, so the loaded one is freed at once, before the null
    // check, and no path leaks it.
    FreeImage_Unload(raw);
    if (!rgb)
        return cv::Mat();
    const int width = static_cast<int>(FreeImage_GetWidth(rgb));
    const int height = static_cast<int>(FreeImage_GetHeight(rgb));
    // Rows are copied one at a time because they have to be turned over, and because FreeImage may
    // pad its rows while this picture does not.
    cv::Mat picture(height, width, CV_8UC3);
    // FreeImage keeps rows bottom-up, in blue-green-red order on this machine.
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.ptr(y), FreeImage_GetScanLine(rgb, height - 1 - y), static_cast<std::size_t>(width) * 3);
    FreeImage_Unload(rgb);
    return picture;
}

// The curve's x for level i (i / 1023), and its clip.
double at(int i)
{
    // The factor is 1 / 1023, so level 1023 lands at 1 to within rounding.
    return i * 0.0009775171065493646;
}
// Truncates rather than rounds: 511.9 gives 511. A formula that lands just below a whole number
// therefore ends one level lower.
int clip(double v)
{
    return v > 1023 ? 1023 : v < 0 ? 0 : static_cast<int>(v);
}
int limit(int v)
{
    return std::min(std::max(v, 0), 1023);
}

// A curve into a fresh context: composing after the identity is the curve.
void curveOf(SAlgColorMap& c, const std::function<int(int)>& level)
{
    for (int i = 0; i < 1024; ++i)
        c.toneCurve[i] = level(i);
    // Added with |= so that other stages already set in the context stay on.
    c.stageFlags |= SAlgColorMap::CurveStage;
}

// One node in two forms: `set` drives the real node through its setters, and `byHand` writes what
// that node should have recorded into a fresh context.
struct PassCase {
    const char* name;
    const char* type;
    std::function<void(CBaseObject*)> set;
    std::function<void(SAlgColorMap&)> byHand;
};

// Wraps a body written for one node type so that cases for different types fit the same field. The
// body is captured by value because the returned function outlives this call.
template <typename Node> std::function<void(CBaseObject*)> setting(std::function<void(Node*)> body)
{
    return [body](CBaseObject* object) {
        auto* node = dynamic_cast<Node*>(object);
        // A failed assertion leaves only this lambda; the test goes on with the node unset.
        ASSERT_NE(node, nullptr);
        body(node);
    };
}

class ThroughThePass : public testing::TestWithParam<PassCase> { };

TEST_P(ThroughThePass, GivesThePictureOfTheContextWrittenByHand)
{
    const cv::Mat picture = cameraPicture();
    ASSERT_EQ(picture.cols, 400);
    ASSERT_EQ(picture.rows, 266);

    NodeScene scene;
    auto* in = dynamic_cast<CImageEntity*>(scene.create("ImageEntity", "In"));
    auto* out = dynamic_cast<CImageEntity*>(scene.create("ImageEntity", "Out"));
    // The entity gets its own pixels, so `picture` stays unchanged for the direct apply and the
    // last comparison.
    in->addImage(picture.clone());
    const auto wired = [](const QString& next) {
        PropertyValueMap values;
        values.insert("source_name", text("In"));
        values.insert("target_name", text("Out"));
        values.insert("post_work_object", text(next));
        return values;
    };
    // The chain is made from its end to its start, so the object that each one names as next
    // already exists.
    scene.create("AlgorithmGlobalEnd", "End", nullptr, wired("NONE"));
    CBaseObject* node = scene.create(GetParam().type, "Node", nullptr, wired("End"));
    ASSERT_NE(node, nullptr);
    // Setters run their node at once. What that records does not count, because the begin node
    // starts a fresh context when it works below.
    GetParam().set(node);
    CBaseObject* begin = scene.create("AlgorithmGlobalBegin", "Begin", nullptr, wired("Node"));
    begin->work(true);
    EXPECT_EQ(node->getLastError(nullptr), AE_NONE);
    // Stops here if the chain delivered no picture, since the comparisons below dereference it.
    ASSERT_NE(out->getImage(0), nullptr);

    ContextPtr context = freshContext();
    GetParam().byHand(*context);
    cv::Mat expected(picture.size(), CV_8UC3, cv::Scalar::all(0));
    // With no window and no second picture the pass neither resamples through a window nor blends,
    // so a difference comes from the recorded context.
    ASSERT_TRUE(applyAlgColorMap(nullptr, picture, nullptr, expected, *context));
    // NORM_INF is the largest difference in any channel of any pixel, so zero means the pictures
    // are identical.
    EXPECT_EQ(cv::norm(*out->getImage(0), expected, cv::NORM_INF), 0.0);
    // And the node did change the picture.
    EXPECT_GT(cv::norm(*out->getImage(0), picture, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    AdjustmentNodes, ThroughThePass,
    testing::Values(
        PassCase{"Brightness", "AlgorithmGlobalBrightness",
                 setting<CAlgorithmGlobalBrightness>([](auto* n) { n->setValue(-60); }),
                 [](SAlgColorMap& c) {
                     // For -60, b is about -2.357, k 4.333, q 2.778 and d -1.667. The curve keeps
                     // both ends, and x = 0.5 gives 2.1667 - 1.9437 = 0.223, about level 228,
                     // which darkens the middle. Keep the grouping as written: the last bit can
                     // decide a level once clip truncates.
                     const double b = 141.421356237 / -60, k = 1 - b * 1.41421356237, q = (b * 0.5) * b,
                                  d = b * 0.707106781188095;
                     curveOf(c, [&](int i) {
                         const double x = at(i);
                         return clip((((1 - x) - d) - std::sqrt(((x * 2.82842712474) * b + k) + q)) * 1023);
                     });
                 }},
        PassCase{"Contrast", "AlgorithmGlobalContrast",
                 setting<CAlgorithmGlobalContrast>([](auto* n) { n->setValue(70); }),
                 [](SAlgColorMap& c) {
                     // k = 0.7 × 167, truncated.
                     curveOf(c, [](int i) { return limit(i + (((i - 511) * (1024 - i) * i) / 128) * 116 / 131072); });
                 }},
        PassCase{"Exposure", "AlgorithmExposure", setting<CAlgorithmExposure>([](auto* n) { n->setExposureValue(40); }),
                 [](SAlgColorMap& c) { curveOf(c, [](int i) { return limit(i + (i * (1023 - i) * 40) / 65536); }); }},
        PassCase{"ShadowsAndHighlights", "AlgorithmLightDark",
                 setting<CAlgorithmLightDark>([](auto* n) {
                     n->setLightValue(-50);
                     n->setDarkValue(30);
                 }),
                 [](SAlgColorMap& c) {
                     // Highlights -50: p = 50·68/100 = 34; shadows 30: q = 30·68/100 = 20.
                     const double tL = std::tan(134 * 0.00785398163397425);
                     // The factor is pi / 400, so 100 would give tan(45°) = 1, where both halves
                     // become the straight diagonal. Here tD is about 1.376 and tL about 1.753.
                     const double tD = std::tan(120 * 0.00785398163397425);
                     curveOf(c, [&](int i) {
                         const double x = at(i);
                         // Shadows shape the lower half alone and highlights the upper. Both
                         // formulas give 0.5 at x = 0.5 whatever tD and tL are, so the halves join
                         // without a step.
                         if (i < 512)
                             return clip(((((tD - 1) * 4) * x) * x * x + (((1 - tD) * 4) * x) * x + x * tD) * 1023);
                         return clip(
                             ((((((tL - 1) * 4) * x) * x * x + (((1 - tL) * 8) * x) * x) + (tL * 5 - 4) * x) + 1 - tL)
                             * 1023);
                     });
                 }},
        PassCase{"WhiteAndBlackPoint", "AlgorithmWhiteBlackPoint",
                 setting<CAlgorithmWhiteBlackPoint>([](auto* n) {
                     // A white value of 30 moves the white point down from 255 to 225. Between the
                     // two points the levels are stretched: 475 gives 427 * 1023 / 854 = 511.
                     n->setWhiteValue(30);
                     n->setBlackValue(12);
                 }),
                 [](SAlgColorMap& c) {
                     // White point 225: 225·1023/255 = 902; black point 12: 48.
                     curveOf(c, [](int i) { return i <= 48 ? 0 : i >= 902 ? 1023 : (i - 48) * 1023 / (902 - 48); });
                 }},
        PassCase{"Saturation", "AlgorithmGlobalSaturation",
                 setting<CAlgorithmGlobalSaturation>([](auto* n) { n->setValue(45); }),
                 [](SAlgColorMap& c) {
                     // The curve itself keeps its initial values; the stage is switched on
                     // although only the gain changes.
                     c.stageFlags |= SAlgColorMap::CurveStage;
                     // 45 * 256 / 100 is cut to 115, so the gain is 371, where 256 stands for
                     // unchanged colour.
                     c.saturationGain = 256 + 45 * 256 / 100;
                 }},
        PassCase{"Curve", "AlgorithmCurve",
                 setting<CAlgorithmCurve>([](auto* n) { n->setCurveValue(QPolygon({{0, 256}, {256, 0}, {256, 256}})); }),
                 [](SAlgColorMap& c) {
                     // The straight diagonal, fourteen levels one lower.
                     const std::set<int> lower = {9, 13, 18, 26, 36, 52, 72, 104, 144, 208, 288, 416, 576, 832};
                     curveOf(c, [&](int i) { return lower.count(i) ? i - 1 : i; });
                 }},
        PassCase{"Colour", "AlgorithmColor", setting<CAlgorithmColor>([](auto* n) { n->setTintValue(549); }),
                 [](SAlgColorMap& c) {
                     // The gains lie close to 8192, which means unchanged, yet they can move a
                     // byte: in the arithmetic of AdjustmentReference.h a green of 100 is 12800,
                     // becomes 12800 * 8189 >> 13 = 12795, and 12795 >> 7 is 99.
                     c.wbGainRed = 8195;
                     c.wbGainGreen = 8189;
                     c.wbGainBlue = 8196;
                     c.pipelineFlags |= SAlgColorMap::WhiteBalanceValid;
                 }},
        PassCase{"Vignette", "AlgorithmLensCorrection",
                 setting<CAlgorithmLensCorrection>([](auto* n) {
                     // Past the node's limit on purpose: the context written by hand holds -100,
                     // so this case also covers the clamping.
                     n->setAmountValue(-160);
                     n->setMidpointValue(40);
                 }),
                 [](SAlgColorMap& c) {
                     // No flag is set here, since a nonzero amount is enough to turn the vignette
                     // on.
                     c.vignetteAmount = -100;
                     c.vignetteMidpoint = 40;
                 }},
        PassCase{"Aberration", "AlgorithmAberration",
                 setting<CAlgorithmAberration>([](auto* n) {
                     n->setRedValue(30);
                     n->setBlueValue(-20);
                 }),
                 [](SAlgColorMap& c) {
                     // A red value of 30 scales by 19 / 32768, which at the left or right edge,
                     // 200 pixels from the centre, shifts the sample by about 0.12 pixel. Blue has
                     // the opposite sign and moves the other way.
                     c.aberrationRed = 30;
                     c.aberrationBlue = -20;
                 }}),
    [](const testing::TestParamInfo<PassCase>& info) { return info.param.name; });

} // namespace
