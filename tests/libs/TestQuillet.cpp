// The tone-mapping library as the engine uses it: loaded with dlopen from the
// program folder, entries found by name, blocks filled as the tone-mapping
// node fills them.

#include "ToneMapTestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cstdio>
#include <limits>
#include <set>
#include <thread>

using namespace ToneMapTest;

namespace {

const char* nameOf(TMOOperator op)
{
    return op == TMO_BALANCER ? "Balancer" : (op == TMO_ENHANCER ? "Enhancer" : "Compressor");
}

std::string opName(const testing::TestParamInfo<TMOOperator>& info) { return nameOf(info.param); }

RunSettings defaults(TMOOperator op)
{
    RunSettings s;
    s.op = op;
    s.strength = defaultStrength(op);
    s.second = defaultSecond(op);
    return s;
}

// A 12-stop horizontal ramp with half a stop of texture on it, a warm tint,
// and a window 4 stops above the ramp's top: a small stand-in for a real scene.
FloatPicture texturedScene(int w = 192, int h = 96, float scale = 1.0f)
{
    FloatPicture p = makePicture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float stops = -6.0f + 12.0f * x / (w - 1) + 0.5f * std::sin(x * 0.9f) * std::sin(y * 0.7f);
            if (x > w * 3 / 4 && y < h / 3)
                stops = 10.0f;
            const float L = scale * std::exp2(stops);
            float* px = p.at(x, y);
            px[0] = 0.8f * L;
            px[1] = 1.0f * L;
            px[2] = 1.15f * L;
        }
    return p;
}

bool paddingIntact(const Picture8& p)
{
    for (int y = 0; y < p.height; ++y)
        for (int i = 0; i < p.skip; ++i)
            if (p.data[y * p.rowBytes() + 3 * p.width + i] != 0xA5)
                return false;
    return true;
}

class QuilletTest : public testing::TestWithParam<TMOOperator> {
protected:
    void SetUp() override
    {
        ASSERT_NE(entries().xdll, nullptr);
        ASSERT_NE(entries().bestGuessOffset, nullptr);
    }
};

} // namespace

TEST(QuilletLibrary, ExportsOnlyItsTwoEntries)
{
    ASSERT_NE(entries().xdll, nullptr) << "XDll not found in libQuillet.so";
    ASSERT_NE(entries().bestGuessOffset, nullptr) << "bestGuessOffset not found in libQuillet.so";
    // The dynamic symbol table holds nothing else of ours: every helper,
    // including the statically linked shared core, is hidden.
    const std::set<std::string> code = quilletLibrary().exportedCode();
    ASSERT_FALSE(code.empty()) << "nm found no code in " << quilletLibrary().path();
    EXPECT_EQ(code, (std::set<std::string>{"XDll", "bestGuessOffset"}));
}

TEST(QuilletLibrary, OperatorsGiveDifferentPictures)
{
    HdrInput in = split(texturedScene());
    Picture8 pictures[3];
    const TMOOperator ops[3] = {TMO_BALANCER, TMO_ENHANCER, TMO_COMPRESSOR};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(runOperator(in, defaults(ops[i]), pictures[i]), 0);
    // Mean differences of a few code values at least: three distinct looks,
    // not one picture with rounding noise.
    EXPECT_GT(meanAbsDifference(pictures[0], pictures[1]), 3.0);
    EXPECT_GT(meanAbsDifference(pictures[0], pictures[2]), 3.0);
    EXPECT_GT(meanAbsDifference(pictures[1], pictures[2]), 3.0);
}

TEST_P(QuilletTest, StrengthLowersContrastMonotonically)
{
    HdrInput in = split(texturedScene());
    RunSettings s = defaults(GetParam());
    std::vector<float> spread;
    for (int strength : {0, 20, 40, 60, 80, 100}) {
        s.strength = strength;
        Picture8 out;
        ASSERT_EQ(runOperator(in, s, out), 0);
        spread.push_back(contrastSpread(out));
    }
    for (std::size_t i = 1; i < spread.size(); ++i)
        EXPECT_LE(spread[i], spread[i - 1] + 0.05f) << "strength step " << i; // 0.05 stop: rounding of the percentiles
    EXPECT_GT(spread.front() - spread.back(), 1.5f) << "strength barely changes the picture";
}

TEST(QuilletLibrary, FillLightLiftsTheShadowsOnly)
{
    HdrInput in = split(texturedScene());
    RunSettings s = defaults(TMO_ENHANCER);
    // Mean green code of the darkest eighth (left end of the ramp) and of the
    // bright window, for fill light 0, 50 and 100.
    std::vector<double> dark, window;
    for (int fill : {0, 50, 100}) {
        s.second = fill;
        Picture8 out;
        ASSERT_EQ(runOperator(in, s, out), 0);
        double d = 0.0, wnd = 0.0;
        int nd = 0, nw = 0;
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x) {
                if (x < in.width / 8) {
                    d += out.px(x, y)[1];
                    ++nd;
                } else if (x > in.width * 3 / 4 + 4 && y < in.height / 3 - 4) {
                    wnd += out.px(x, y)[1];
                    ++nw;
                }
            }
        dark.push_back(d / nd);
        window.push_back(wnd / nw);
    }
    EXPECT_GT(dark[1], dark[0] + 3.0);
    EXPECT_GT(dark[2], dark[1] + 3.0);
    EXPECT_NEAR(window[2], window[0], 4.0); // highlights are not what fill light is for
}

TEST(QuilletLibrary, LocalLightingKeepsMoreLocalContrast)
{
    HdrInput in = split(texturedScene());
    RunSettings s = defaults(TMO_BALANCER);
    // The texture rides on a smooth ramp: its contrast is the spread of each
    // pixel's log luminance around the mean of its column.
    std::vector<double> texture;
    for (int local : {0, 50, 100}) {
        s.second = local;
        Picture8 out;
        ASSERT_EQ(runOperator(in, s, out), 0);
        double sum = 0.0;
        int n = 0;
        for (int x = 4; x < in.width * 3 / 4 - 4; ++x) {
            double mean = 0.0;
            for (int y = 0; y < in.height; ++y)
                mean += logLuminance(out.px(x, y));
            mean /= in.height;
            for (int y = 0; y < in.height; ++y) {
                const double d = logLuminance(out.px(x, y)) - mean;
                sum += d * d;
                ++n;
            }
        }
        texture.push_back(std::sqrt(sum / n));
    }
    EXPECT_GT(texture[1], texture[0] * 1.1);
    EXPECT_GT(texture[2], texture[1] * 1.1);
}

TEST_P(QuilletTest, NoHaloBesideTenStopEdge)
{
    // Left half 2^-5, right half 2^5: a flat dark wall against a flat bright
    // sky. Beyond a few pixels from the edge both sides must stay flat.
    const int w = 512, h = 24, edge = 256;
    FloatPicture p = makePicture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float L = std::exp2(x < edge ? -5.0f : 5.0f);
            p.at(x, y)[0] = p.at(x, y)[1] = p.at(x, y)[2] = L;
        }
    HdrInput in = split(p);
    Picture8 out;
    ASSERT_EQ(runOperator(in, defaults(GetParam()), out), 0);
    // Column means of the green code value: the dither averages out.
    std::vector<double> prof(w, 0.0);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            prof[x] += out.px(x, y)[1];
        prof[x] /= h;
    }
    const double darkFar = prof[16], brightFar = prof[w - 17];
    EXPECT_GT(brightFar - darkFar, 60.0) << "the edge itself must survive";
    constexpr int kFew = 4;
    constexpr double kTolerance = 1.0; // code values
    for (int x = 4; x < edge - kFew; ++x)
        ASSERT_NEAR(prof[x], darkFar, kTolerance) << "dark side, " << edge - x << " px from the edge";
    for (int x = edge + kFew; x < w - 4; ++x)
        ASSERT_NEAR(prof[x], brightFar, kTolerance) << "bright side, " << x - edge << " px from the edge";
}

TEST_P(QuilletTest, SoftEdgesStayMonotonic)
{
    // Edges of 2, 4 and 6 stops blurred over 8 pixels, on textured ground: the
    // profile across each must rise steadily, with no dip or bump (the
    // gradient reversal of edge-aware filters) beside or inside the slope.
    const int w = 1200, h = 64;
    for (float stops : {2.0f, 4.0f, 6.0f}) {
        FloatPicture p = makePicture(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float t = std::clamp((x - 600.0f) / 8.0f + 0.5f, 0.0f, 1.0f);
                const float tex = ((x + y) & 1) ? 0.15f : -0.15f; // a checkerboard: every column alike
                const float L = std::exp2(-stops / 2 + stops * t + tex);
                p.at(x, y)[0] = p.at(x, y)[1] = p.at(x, y)[2] = L;
            }
        HdrInput in = split(p);
        Picture8 out;
        ASSERT_EQ(runOperator(in, defaults(GetParam()), out), 0);
        std::vector<double> prof(w, 0.0);
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                prof[x] += out.px(x, y)[1];
            prof[x] /= h;
        }
        // Texture averages out over the column; what is left is the edge.
        for (int x = 560; x < 640; ++x)
            ASSERT_GE(prof[x + 1], prof[x] - 1.0) << stops << " stops, x = " << x;
    }
}

TEST_P(QuilletTest, ExposureOfTheInputDoesNotMatter)
{
    // Luminance has no fixed unit: a merge result and the same scene 16 times
    // brighter must give the same picture.
    HdrInput a = split(texturedScene(192, 96, 1.0f));
    HdrInput b = split(texturedScene(192, 96, 16.0f));
    Picture8 pa, pb;
    ASSERT_EQ(runOperator(a, defaults(GetParam()), pa), 0);
    ASSERT_EQ(runOperator(b, defaults(GetParam()), pb), 0);
    EXPECT_LT(meanAbsDifference(pa, pb), 0.5); // dither and table steps only
}

TEST_P(QuilletTest, PreviewAndFullSizeLookTheSame)
{
    // The engine tone-maps a shrunken merge result for the screen and the
    // full one for saving: every spatial scale of the operators is relative
    // to the picture, so the two agree once the big one is shrunk back.
    const auto scene = [](int w, int h) {
        FloatPicture p = makePicture(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
                float stops = -6.0f + 12.0f * u + 0.7f * std::sin(6.2832f * 12.0f * u) * std::sin(6.2832f * 6.0f * v);
                if (u > 0.75f && v < 0.33f)
                    stops = 9.0f;
                const float L = std::exp2(stops);
                p.at(x, y)[0] = 0.9f * L;
                p.at(x, y)[1] = L;
                p.at(x, y)[2] = 1.1f * L;
            }
        return p;
    };
    constexpr int k = 4;
    HdrInput small = split(scene(160, 80)), big = split(scene(160 * k, 80 * k));
    Picture8 ps, pb;
    ASSERT_EQ(runOperator(small, defaults(GetParam()), ps), 0);
    ASSERT_EQ(runOperator(big, defaults(GetParam()), pb), 0);
    double sum = 0.0;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double box = 0.0;
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i)
                        box += pb.px(k * x + i, k * y + j)[c];
                sum += std::abs(box / (k * k) - ps.px(x, y)[c]);
            }
    // Mean difference in code values; what remains is the finer sampling of
    // edges and texture in the big picture.
    EXPECT_LT(sum / (3.0 * small.width * small.height), 1.5); // measured 0.4 to 0.5
}

TEST_P(QuilletTest, ThreadCountDoesNotChangeTheResult)
{
    HdrInput in = split(texturedScene(301, 77)); // odd sizes: uneven row blocks
    const int saved = omp_get_max_threads();
    Picture8 one, four;
    omp_set_num_threads(1);
    ASSERT_EQ(runOperator(in, defaults(GetParam()), one), 0);
    omp_set_num_threads(4);
    ASSERT_EQ(runOperator(in, defaults(GetParam()), four), 0);
    omp_set_num_threads(saved);
    EXPECT_EQ(one.data, four.data);
}

TEST_P(QuilletTest, RowSkipIsHonoured)
{
    HdrInput in = split(texturedScene(61, 23));
    RunSettings s = defaults(GetParam());
    Picture8 packed, padded;
    ASSERT_EQ(runOperator(in, s, packed), 0);
    s.skip = 7;
    ASSERT_EQ(runOperator(in, s, padded), 0);
    EXPECT_TRUE(paddingIntact(padded));
    for (int y = 0; y < in.height; ++y)
        ASSERT_EQ(0, std::memcmp(packed.px(0, y), padded.px(0, y), 3 * in.width)) << "row " << y;
}

namespace {
std::vector<int> g_progress;
std::thread::id g_progressThread;
bool g_progressOffThread = false;
void recordProgress(int p)
{
    g_progress.push_back(p);
    if (std::this_thread::get_id() != g_progressThread)
        g_progressOffThread = true;
}
} // namespace

TEST_P(QuilletTest, ProgressRisesToHundredOnTheCallingThread)
{
    HdrInput in = split(texturedScene(256, 200));
    RunSettings s = defaults(GetParam());
    s.progress = recordProgress;
    g_progress.clear();
    g_progressThread = std::this_thread::get_id();
    g_progressOffThread = false;
    Picture8 out;
    ASSERT_EQ(runOperator(in, s, out), 0);
    ASSERT_GE(g_progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(g_progress.begin(), g_progress.end()));
    EXPECT_GE(g_progress.front(), 0);
    EXPECT_EQ(g_progress.back(), 100);
    EXPECT_FALSE(g_progressOffThread);
}

// Degenerate pictures: each must give a picture (never NaN garbage, never a
// crash) with the property named.
struct DegenerateCase {
    const char* name;
    int width, height;
    float (*luminance)(int x, int y);
    enum Expect { Black, Uniform, Anything } expect;
};

namespace {
float black(int, int) { return 0.0f; }
float uniform(int, int) { return 3.7f; }
float hugeRange(int x, int y) { return std::exp2(-125.0f + 250.0f * ((x + 7 * y) % 64) / 63.0f); }
float specks(int x, int y)
{
    if (x == 3 && y == 2)
        return std::numeric_limits<float>::quiet_NaN();
    return (x == 5 && y == 1) ? std::numeric_limits<float>::infinity() : 0.25f;
}
float ramp(int x, int) { return std::exp2(x * 0.1f); }
} // namespace

class QuilletDegenerateTest : public testing::TestWithParam<std::tuple<TMOOperator, DegenerateCase>> {};

TEST_P(QuilletDegenerateTest, GivesASanePicture)
{
    const TMOOperator op = std::get<0>(GetParam());
    const DegenerateCase& c = std::get<1>(GetParam());
    FloatPicture p = makePicture(c.width, c.height);
    HdrInput in = split(p);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const std::size_t i = std::size_t(y) * c.width + x;
            in.luminance[i] = c.luminance(x, y);
        }
    if (std::string(c.name) == "SpecksOfNaNAndInfinity") {
        // Broken ratios too: NaN, infinite and negative.
        in.planes[0] = std::nanf("");
        in.planes[1 + in.width * in.height] = INFINITY;
        in.planes[2] = -3.0f;
    }
    in.maxLum = 0.0f;
    for (float L : in.luminance)
        if (std::isfinite(L))
            in.maxLum = std::max(in.maxLum, L);
    RunSettings s = defaults(op);
    s.skip = 2;
    Picture8 out;
    ASSERT_EQ(runOperator(in, s, out), 0);
    EXPECT_TRUE(paddingIntact(out));
    int lo = 255, hi = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const bool broken = (y == 0 && x <= 2) || (x == 3 && y == 2) || (x == 5 && y == 1);
            if (std::string(c.name) == "SpecksOfNaNAndInfinity" && broken)
                continue; // the broken pixels themselves may show anything
            for (int k = 0; k < 3; ++k) {
                lo = std::min(lo, int(out.px(x, y)[k]));
                hi = std::max(hi, int(out.px(x, y)[k]));
            }
        }
    switch (c.expect) {
    case DegenerateCase::Black:
        EXPECT_LE(hi, 2) << "a picture without light stays black";
        break;
    case DegenerateCase::Uniform:
        EXPECT_LE(hi - lo, 1) << "a flat scene stays flat (one code value of dither)";
        EXPECT_GT(lo, 60) << "and lands in the mid tones";
        EXPECT_LT(hi, 200);
        break;
    case DegenerateCase::Anything:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Operators, QuilletTest, testing::Values(TMO_BALANCER, TMO_ENHANCER, TMO_COMPRESSOR), opName);

INSTANTIATE_TEST_SUITE_P(
    Pictures, QuilletDegenerateTest,
    testing::Combine(testing::Values(TMO_BALANCER, TMO_ENHANCER, TMO_COMPRESSOR),
                     testing::Values(DegenerateCase{"Black", 40, 30, black, DegenerateCase::Black},
                                     DegenerateCase{"Uniform", 40, 30, uniform, DegenerateCase::Uniform},
                                     DegenerateCase{"OnePixel", 1, 1, uniform, DegenerateCase::Uniform},
                                     DegenerateCase{"OneRow", 97, 1, ramp, DegenerateCase::Anything},
                                     DegenerateCase{"OneColumn", 1, 53, ramp, DegenerateCase::Anything},
                                     DegenerateCase{"HugeRange", 64, 48, hugeRange, DegenerateCase::Anything},
                                     DegenerateCase{"SpecksOfNaNAndInfinity", 40, 30, specks, DegenerateCase::Uniform})),
    [](const testing::TestParamInfo<std::tuple<TMOOperator, DegenerateCase>>& info) {
        return std::string(nameOf(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

TEST(QuilletLibrary, UnusableBlocksAreRefusedWithoutWriting)
{
    HdrInput in = split(texturedScene(16, 8));
    TMOTables tables;
    tables.build();
    std::vector<uint8_t> out(16 * 8 * 3, 0x5A);
    const auto valid = [&] {
        TMOParamBlock b;
        std::memset(&b, 0, sizeof b);
        b.width = 16;
        b.height = 8;
        b.planes = in.planes.data();
        b.luminance = in.luminance.data();
        b.strength = 0.5f;
        b.midTone = 0.5f;
        b.output = out.data();
        tmoAttachTables(b, tables, TMO_BALANCER);
        return b;
    };
    struct Case {
        const char* name;
        void (*spoil)(TMOParamBlock&);
    } cases[] = {
        {"zero width", [](TMOParamBlock& b) { b.width = 0; }},
        {"negative height", [](TMOParamBlock& b) { b.height = -3; }},
        {"no planes", [](TMOParamBlock& b) { b.planes = nullptr; }},
        {"no luminance", [](TMOParamBlock& b) { b.luminance = nullptr; }},
        {"no output", [](TMOParamBlock& b) { b.output = nullptr; }},
        {"negative row skip", [](TMOParamBlock& b) { b.rowSkip = -1; }},
        {"no tables",
         [](TMOParamBlock& b) {
             b.srgbToLinear = b.logTable = b.expTable = b.eighthPowerTable = nullptr;
             b.linearToSrgb = nullptr;
         }},
        {"Balancer missing one table", [](TMOParamBlock& b) { b.logTable = nullptr; }},
        {"Enhancer tables plus one more",
         [](TMOParamBlock& b) {
             b.srgbToLinear = b.logTable = nullptr; // leaves linear-to-sRGB, eighth power and exponential
         }},
    };
    EXPECT_LT(entries().xdll(nullptr, nullptr), 0);
    for (const Case& c : cases) {
        TMOParamBlock b = valid();
        c.spoil(b);
        EXPECT_LT(entries().xdll(&b, nullptr), 0) << c.name;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0x5A; })) << c.name;
    }
    TMOParamBlock ok = valid();
    EXPECT_EQ(entries().xdll(&ok, nullptr), 0) << "the unspoilt block works, and without a work buffer";
}

TEST(QuilletLibrary, OffsetFollowsTheScene)
{
    HdrInput a = split(texturedScene(128, 64, 1.0f));
    HdrInput b = split(texturedScene(128, 64, 8.0f));
    float keyA = 0.0f, keyB = 0.0f;
    const float offA = entries().bestGuessOffset(22.0, &keyA, a.maxLum, 0.0f, a.width, a.height, 0, 0, 0, a.luminance.data());
    const float offB = entries().bestGuessOffset(22.0, &keyB, b.maxLum, 0.0f, b.width, b.height, 0, 0, 0, b.luminance.data());
    ASSERT_TRUE(std::isfinite(offA) && offA > 0.0f);
    // In luminance units: a scene 8 times brighter has an 8 times larger
    // offset and key (within the histogram's resolution).
    EXPECT_NEAR(offB / offA, 8.0f, 8.0f * 0.03f);
    EXPECT_NEAR(keyB / keyA, 8.0f, 8.0f * 0.03f);
    // The key lies inside the scene's range: the ramp spans 2^-6 .. 2^6.
    EXPECT_GT(keyA, std::exp2(-6.0f));
    EXPECT_LT(keyA, std::exp2(6.0f));
    // Missing or bad tables give "no estimate", never a crash.
    EXPECT_EQ(entries().bestGuessOffset(22.0, nullptr, 1.0f, 0.0f, 10, 10, 0, 0, 0, nullptr), 0.0f);
    EXPECT_EQ(entries().bestGuessOffset(22.0, nullptr, 1.0f, 0.0f, 0, 10, 0, 0, 0, a.luminance.data()), 0.0f);
    // Nonsense extremes are not trusted.
    const float offC = entries().bestGuessOffset(22.0, nullptr, NAN, -1.0f, a.width, a.height, 0, 0, 0, a.luminance.data());
    EXPECT_NEAR(offC / offA, 1.0f, 0.03f);
}
