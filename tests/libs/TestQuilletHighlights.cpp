// What a photographer sees first in a tone-mapped picture: light sources and
// the sun come out white, something brighter in the scene never comes out
// darker than what surrounds it, and an edge of a stop or two between large
// areas stays visible. Checked on two real scenes (small copies) with
// pictures painted into them, in every mode at its default settings.

#include "ToneMapTestSupport.h"

#include "ExrScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

using namespace ToneMapTest;

namespace {

const char* nameOf(TMOOperator op)
{
    return op == TMO_BALANCER ? "Balancer" : (op == TMO_ENHANCER ? "Enhancer" : "Compressor");
}

RunSettings defaults(TMOOperator op)
{
    RunSettings s;
    s.op = op;
    s.strength = defaultStrength(op);
    s.second = defaultSecond(op);
    return s;
}

FloatPicture loadScene(const std::string& name)
{
    const cv::Mat m = readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/" + name + "_256x128.exr");
    FloatPicture p = makePicture(m.cols, m.rows);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            for (int c = 0; c < 3; ++c)
                p.at(x, y)[c] = m.at<cv::Vec3f>(y, x)[c];
    return p;
}

float luminanceOf(const float* bgr) { return 0.114f * bgr[0] + 0.587f * bgr[1] + 0.299f * bgr[2]; }

// Luma of a displayed pixel on its code values (Rec. 709 weights).
double luma(const uint8_t* p) { return 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2]; }

// Mean scene luminance, or mean output luma, over the ring r0 <= r < r1
// around (cx, cy).
template <typename F>
double ringMean(int w, int h, int cx, int cy, float r0, float r1, F value)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float r = std::hypot(float(x - cx), float(y - cy));
            if (r >= r0 && r < r1) {
                sum += value(x, y);
                ++n;
            }
        }
    return n ? sum / n : 0.0;
}

// Colours as ratios to luminance (B, G, R): a setting sun and neutral light.
struct Colour {
    const char* name;
    float b, g, r;
};
const Colour kOrange{"Orange", 0.08f, 0.45f, 1.0f};
const Colour kNeutral{"Neutral", 1.0f, 1.0f, 1.0f};

void paint(FloatPicture& p, int x, int y, float L, const Colour& c)
{
    const float k = L / (0.114f * c.b + 0.587f * c.g + 0.299f * c.r);
    float* px = p.at(x, y);
    px[0] = k * c.b;
    px[1] = k * c.g;
    px[2] = k * c.r;
}

// A small bright disc painted into a scene: a lamp on a wall, the sun in the sky.
struct DiscCase {
    const char* name;
    const char* scene;
    int x, y;    // centre, in the 256 x 128 scene
    float stops; // above the mean luminance around it
    Colour colour;
};

constexpr float kDiscRadius = 2.5f;

class DiscTest : public testing::TestWithParam<std::tuple<TMOOperator, DiscCase>> {};

TEST_P(DiscTest, LightIsWhiteBrighterThanItsSurroundAndLeavesNoHalo)
{
    const TMOOperator op = std::get<0>(GetParam());
    const DiscCase& c = std::get<1>(GetParam());
    FloatPicture scene = loadScene(c.scene);
    const int w = scene.width, h = scene.height;
    const double around =
        ringMean(w, h, c.x, c.y, 4.0f, 8.0f, [&](int x, int y) { return luminanceOf(scene.at(x, y)); });
    const auto withDiscAt = [&](int cx) {
        FloatPicture p = scene;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::hypot(float(x - cx), float(y - c.y)) <= kDiscRadius)
                    paint(p, x, y, static_cast<float>(around * std::exp2(c.stops)), c.colour);
        return p;
    };
    // The picture to compare with holds the same disc half a picture away: a
    // light may change the exposure of the whole picture a little (it moves
    // the scene's bright end), which is no halo.
    const FloatPicture lit = withDiscAt(c.x);
    const FloatPicture elsewhere = withDiscAt((c.x + w / 2) % w);

    HdrInput plainIn = split(elsewhere), litIn = split(lit);
    Picture8 plain, out;
    ASSERT_EQ(runOperator(plainIn, defaults(op), plain), 0);
    ASSERT_EQ(runOperator(litIn, defaults(op), out), 0);

    const uint8_t* centre = out.px(c.x, c.y);
    for (int k = 0; k < 3; ++k)
        EXPECT_GE(centre[k], 245) << "channel " << k << " of the light: a light source reads as white";
    const double surround = ringMean(w, h, c.x, c.y, 4.0f, 8.0f, [&](int x, int y) { return luma(out.px(x, y)); });
    EXPECT_GT(luma(centre), surround + 10.0) << "the light must stand out above what surrounds it";

    // Beyond a few pixels from the disc the picture is the one without it:
    // mean difference per ring of 4 pixels, in code values.
    for (float r = kDiscRadius + 3.0f; r < 40.0f; r += 4.0f) {
        const double diff = ringMean(w, h, c.x, c.y, r, r + 4.0f, [&](int x, int y) {
            double d = 0.0;
            for (int k = 0; k < 3; ++k)
                d += std::abs(int(out.px(x, y)[k]) - int(plain.px(x, y)[k]));
            return d / 3.0;
        });
        EXPECT_LT(diff, 1.5) << "halo at " << r << " px from the centre";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, DiscTest,
    testing::Combine(testing::Values(TMO_BALANCER, TMO_ENHANCER, TMO_COMPRESSOR),
                     testing::Values(DiscCase{"LampOnWall", "courtyard", 195, 72, 9.0f, kNeutral},
                                     DiscCase{"SunInSky", "courtyard", 140, 33, 10.0f, kOrange},
                                     DiscCase{"LampOnPath", "forest", 100, 88, 8.0f, kNeutral},
                                     DiscCase{"SunInClouds", "forest", 180, 14, 10.0f, kOrange})),
    [](const testing::TestParamInfo<std::tuple<TMOOperator, DiscCase>>& info) {
        return std::string(nameOf(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// A window beside a curtain: two flat grey areas 1.5 stops apart, together a
// quarter of the picture, painted into a real scene at levels around its key.
struct StepCase {
    const char* name;
    const char* scene;
    float fromKey; // stops of the darker side above the scene's key
};

class StepTest : public testing::TestWithParam<std::tuple<TMOOperator, StepCase>> {};

TEST_P(StepTest, StepOfOneAndAHalfStopsStaysVisibleAndGrey)
{
    const TMOOperator op = std::get<0>(GetParam());
    const StepCase& c = std::get<1>(GetParam());
    FloatPicture p = loadScene(c.scene);
    const int w = p.width, h = p.height;
    double logSum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            logSum += std::log2(std::max(luminanceOf(p.at(x, y)), 1e-6f));
    const float key = static_cast<float>(std::exp2(logSum / (double(w) * h)));
    const int x0 = w / 4, x1 = w / 2, x2 = 3 * w / 4, y0 = h / 4, y1 = 3 * h / 4;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x2; ++x)
            paint(p, x, y, key * std::exp2(c.fromKey + (x < x1 ? 0.0f : 1.5f)), kNeutral);
    HdrInput in = split(p);
    Picture8 out;
    ASSERT_EQ(runOperator(in, defaults(op), out), 0);

    // Mean codes inside each side, away from the step and the painted border.
    const auto mean = [&](int xa, int xb, int k) {
        double sum = 0.0;
        int n = 0;
        for (int y = y0 + 6; y < y1 - 6; ++y)
            for (int x = xa; x < xb; ++x, ++n)
                sum += out.px(x, y)[k];
        return sum / n;
    };
    const double dark = mean(x0 + 6, x1 - 6, 1), bright = mean(x1 + 6, x2 - 6, 1);
    EXPECT_GE(bright - dark, 20.0) << "dark side " << dark << ", bright side " << bright;
    for (int side = 0; side < 2; ++side) {
        const int xa = side ? x1 + 6 : x0 + 6, xb = side ? x2 - 6 : x1 - 6;
        EXPECT_NEAR(mean(xa, xb, 0), mean(xa, xb, 1), 1.5) << "grey stays grey (blue), side " << side;
        EXPECT_NEAR(mean(xa, xb, 2), mean(xa, xb, 1), 1.5) << "grey stays grey (red), side " << side;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, StepTest,
    testing::Combine(testing::Values(TMO_BALANCER, TMO_ENHANCER, TMO_COMPRESSOR),
                     testing::Values(StepCase{"CourtyardAtKey", "courtyard", 0.0f},
                                     StepCase{"CourtyardAboveKey", "courtyard", 1.5f},
                                     StepCase{"ForestAtKey", "forest", 0.0f}, StepCase{"CourtyardWindow", "courtyard", 3.5f}, StepCase{"ForestBright", "forest", 3.0f}, StepCase{"CourtyardBelow", "courtyard", -2.0f})),
    [](const testing::TestParamInfo<std::tuple<TMOOperator, StepCase>>& info) {
        return std::string(nameOf(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// Patches of grey, a warm and a sky colour at levels a stop apart, from the
// mid tones up to far beyond the brightest of the scene around them: a patch
// a stop or more brighter in the scene never comes out darker.
class OrderTest : public testing::TestWithParam<TMOOperator> {};

TEST_P(OrderTest, BrighterPatchesNeverComeOutDarker)
{
    const Colour colours[] = {kNeutral, kOrange, {"Sky", 1.6f, 1.0f, 0.7f}};
    constexpr int kLevels = 12, kPatch = 10;
    FloatPicture p = loadScene("courtyard");
    struct Patch {
        float stops;
        int x, y;
    };
    std::vector<Patch> patches;
    for (int i = 0; i < kLevels; ++i)
        for (int k = 0; k < 3; ++k) {
            // Levels -1 .. 10 stops around the scene's brightest tenth of a
            // per cent (about 24 in this scene), colours in rows, on the
            // floor of the courtyard.
            const Patch q{-1.0f + i + 0.3f * k, 8 + i * (kPatch + 10), 70 + k * (kPatch + 5)};
            patches.push_back(q);
            for (int y = q.y; y < q.y + kPatch; ++y)
                for (int x = q.x; x < q.x + kPatch; ++x)
                    paint(p, x, y, 24.0f * std::exp2(q.stops), colours[k]);
        }
    HdrInput in = split(p);
    Picture8 out;
    ASSERT_EQ(runOperator(in, defaults(GetParam()), out), 0);
    std::vector<double> lumas;
    for (const Patch& q : patches) {
        double sum = 0.0;
        for (int y = q.y + 3; y < q.y + kPatch - 3; ++y)
            for (int x = q.x + 3; x < q.x + kPatch - 3; ++x)
                sum += luma(out.px(x, y));
        lumas.push_back(sum / 16.0);
    }
    // The Enhancer's local contrast at the scale of objects lifts a patch
    // against darker surroundings by up to about a stop (what it is for), so
    // there areas must be two stops apart.
    const float apart = GetParam() == TMO_ENHANCER ? 2.0f : 1.0f;
    for (std::size_t a = 0; a < patches.size(); ++a)
        for (std::size_t b = 0; b < patches.size(); ++b)
            if (patches[b].stops >= patches[a].stops + apart) {
                EXPECT_GE(lumas[b], lumas[a] - 1.0) << "patch at " << patches[b].stops << " stops (luma " << lumas[b]
                                                    << ") against " << patches[a].stops << " (luma " << lumas[a] << ")";
            }
}

INSTANTIATE_TEST_SUITE_P(Operators, OrderTest, testing::Values(TMO_BALANCER, TMO_ENHANCER, TMO_COMPRESSOR),
                         [](const testing::TestParamInfo<TMOOperator>& info) { return std::string(nameOf(info.param)); });

} // namespace
