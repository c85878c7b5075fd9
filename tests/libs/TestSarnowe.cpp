// The enhancement library as the engine uses it: loaded with dlopen from the
// program folder and called through LDRTMO with the arguments 3, 0, 1.

#include "ToneMapTestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <set>
#include <thread>

using namespace ToneMapTest;

namespace {

// The library gets a single row padding, taken from `src`, so `dst` must be built with the same
// width, height and skip, or rows would land in the wrong place.
int enhance(Picture8& dst, const Picture8& src, double strength, LDRProgressFunc progress = nullptr)
{
    return entries().ldrtmo(dst.data.data(), src.data.data(), src.skip, src.width, src.height, strength, 3, 0, 1,
                            progress);
}

// A photograph-like test card: an 8-bit ramp from deep shadow to near white
// with fine texture, a pure-white patch (clipped sky) and a saturated colour.
Picture8 testCard(int w = 200, int h = 80, int skip = 0)
{
    // The 0xA5 fill survives only in the padding, since every pixel is painted below. Source
    // padding can thus be told from the fill a test gives its destination.
    Picture8 p(w, h, skip, 0xA5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.px(x, y);
            // Integer ramp from 6 at the left to 246 at the right: at w = 200, x = 83 gives 6 +
            // 19920 / 199 = 106. It needs w of at least 2, as a width of 1 would divide by zero.
            const int base = 6 + 240 * x / (w - 1);
            const int v = std::clamp(base + int(6 * std::sin(x * 1.3) * std::sin(y * 0.9)), 0, 255);
            px[0] = px[1] = px[2] = uint8_t(v);
            if (y < h / 4 && x > w * 3 / 4)
                px[0] = px[1] = px[2] = 255;
            // At 200 x 80 this covers columns 67 to 99 and rows 61 to 79, clear of the white patch
            // in rows 0 to 19.
            if (y > h * 3 / 4 && x > w / 3 && x < w / 2) {
                px[0] = 30;
                px[1] = 40;
                px[2] = uint8_t(std::min(255, 60 + v / 2));
            }
        }
    return p;
}

} // namespace

TEST(SarnoweLibrary, ExportsOnlyLdrtmo)
{
    ASSERT_NE(entries().ldrtmo, nullptr) << "LDRTMO not found in libSarnowe.so";
    const std::set<std::string> code = sarnoweLibrary().exportedCode();
    // Checked apart from the comparison below, so that a listing that came back empty is reported
    // as such and not as a missing export.
    ASSERT_FALSE(code.empty()) << "nm found no code in " << sarnoweLibrary().path();
    EXPECT_EQ(code, std::set<std::string>{"LDRTMO"});
}

TEST(SarnoweLibrary, StrengthZeroLeavesThePictureAsItIs)
{
    const Picture8 src = testCard(123, 45, 5);
    Picture8 dst(123, 45, 5, 0x11);
    ASSERT_EQ(enhance(dst, src, 0.0), 0);
    for (int y = 0; y < src.height; ++y) {
        ASSERT_EQ(0, std::memcmp(src.px(0, y), dst.px(0, y), 3 * src.width)) << "row " << y;
        // Source padding holds 0xA5 and the destination's 0x11, so a library that copied whole
        // rows, padding included, would fail here. Rows are 3 * 123 + 5 = 374 bytes, which puts
        // the first padding byte of row 1 at 743.
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(dst.data[y * dst.rowBytes() + 3 * dst.width + i], 0x11) << "padding of row " << y;
    }
    // Negative and NaN strengths count as 0.
    Picture8 neg(123, 45, 5), nan(123, 45, 5);
    ASSERT_EQ(enhance(neg, src, -30.0), 0);
    ASSERT_EQ(enhance(nan, src, std::nan("")), 0);
    for (int y = 0; y < src.height; ++y) {
        ASSERT_EQ(0, std::memcmp(src.px(0, y), neg.px(0, y), 3 * src.width));
        ASSERT_EQ(0, std::memcmp(src.px(0, y), nan.px(0, y), 3 * src.width));
    }
}

TEST(SarnoweLibrary, StrengthLowersContrastMonotonically)
{
    const Picture8 src = testCard();
    std::vector<float> spread;
    // The strengths must stay in rising order, because each spread is compared with the one before
    // it.
    for (double strength : {0.0, 20.0, 40.0, 60.0, 80.0, 100.0}) {
        Picture8 dst(src.width, src.height);
        ASSERT_EQ(enhance(dst, src, strength), 0);
        spread.push_back(contrastSpread(dst));
    }
    for (std::size_t i = 1; i < spread.size(); ++i)
        EXPECT_LE(spread[i], spread[i - 1] + 0.05f) << "strength step " << i; // 0.05 stop: percentile rounding
    // The tolerance above would let a spread that never falls pass, so the whole way from 0 to 100
    // must also take off more than 0.7 stop.
    EXPECT_GT(spread.front() - spread.back(), 0.7f) << "strength barely changes the picture";
}

TEST(SarnoweLibrary, ShadowsComeUpWhiteStaysWhite)
{
    const Picture8 src = testCard();
    Picture8 dst(src.width, src.height);
    ASSERT_EQ(enhance(dst, src, 80.0), 0);
    // Deep shadow (left end of the ramp) is lifted by a clear margin.
    double before = 0.0, after = 0.0;
    // These rows and columns miss both the white and the coloured patch. The ramp there runs from
    // about 18 to 40, and both sums cover the same 800 pixels, so their ratio is that of the
    // means.
    for (int y = 20; y < 60; ++y)
        for (int x = 10; x < 30; ++x) {
            before += src.px(x, y)[1];
            after += dst.px(x, y)[1];
        }
    EXPECT_GT(after, before * 1.3);
    // Clipped white has nothing to recover: it stays white.
    for (int y = 0; y < src.height / 4; ++y)
        for (int x = src.width * 3 / 4 + 3; x < src.width; ++x)
            ASSERT_GE(dst.px(x, y)[1], 250) << x << "," << y;
    // Hue survives: the red patch is still red.
    const uint8_t* red = dst.px(src.width * 5 / 12, src.height * 7 / 8);
    // The sample at (83, 70) lies well inside the coloured patch, where the input is 30, 40, 113
    // in B, G, R. A margin of 20 codes leaves room for the colour to weaken but not to turn grey.
    EXPECT_GT(red[2], red[1] + 20);
    EXPECT_GT(red[2], red[0] + 20);
}

TEST(SarnoweLibrary, NoHaloBesideAHardEdge)
{
    // A black wall (code 8) against a white-ish sky (code 245): about eight
    // stops in linear light, the most an 8-bit picture holds.
    const int w = 400, h = 20, edge = 200;
    Picture8 src(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src.px(x, y)[0] = src.px(x, y)[1] = src.px(x, y)[2] = x < edge ? 8 : 245;
    Picture8 dst(w, h);
    ASSERT_EQ(enhance(dst, src, 100.0), 0);
    // Each side is measured against its own output far from the edge, so the test leaves the
    // levels themselves open and demands only that they stay level up to the edge.
    const int darkFar = dst.px(8, h / 2)[1], brightFar = dst.px(w - 9, h / 2)[1];
    constexpr int kFew = 4;
    // Columns 196 to 203 around the edge are left out, as are the outer four at each end of the
    // row. Elsewhere one code of difference is allowed.
    for (int x = 4; x < edge - kFew; ++x)
        ASSERT_NEAR(dst.px(x, h / 2)[1], darkFar, 1) << "dark side, " << edge - x << " px from the edge";
    for (int x = edge + kFew; x < w - 4; ++x)
        ASSERT_NEAR(dst.px(x, h / 2)[1], brightFar, 1) << "bright side, " << x - edge << " px from the edge";
}

TEST(SarnoweLibrary, InPlaceEqualsSeparateBuffers)
{
    const Picture8 src = testCard(97, 61, 3);
    Picture8 separate(97, 61, 3);
    ASSERT_EQ(enhance(separate, src, 70.0), 0);
    Picture8 inPlace = src;
    // Source and destination are the same buffer here, so a library that read a pixel's neighbours
    // after overwriting them would give another picture. Only pixels are compared, since the
    // padding was 0xA5 in one picture and 0 in the other.
    ASSERT_EQ(entries().ldrtmo(inPlace.data.data(), inPlace.data.data(), 3, 97, 61, 70.0, 3, 0, 1, nullptr), 0);
    for (int y = 0; y < src.height; ++y)
        ASSERT_EQ(0, std::memcmp(separate.px(0, y), inPlace.px(0, y), 3 * src.width)) << "row " << y;
}

TEST(SarnoweLibrary, ThreadCountDoesNotChangeTheResult)
{
    const Picture8 src = testCard(301, 77);
    Picture8 one(301, 77), four(301, 77);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    ASSERT_EQ(enhance(one, src, 80.0), 0);
    omp_set_num_threads(4);
    ASSERT_EQ(enhance(four, src, 80.0), 0);
    // The thread setting outlives the test, so the saved count is put back for those that run
    // after it.
    omp_set_num_threads(saved);
    // Whole buffers can be compared because neither picture has padding.
    EXPECT_EQ(one.data, four.data);
}

struct FlatCase {
    const char* name;
    int width, height;
    uint8_t value;
    // Both bounds are inclusive and hold for all three channels.
    int low, high; // where the output must lie
};

class SarnoweFlatTest : public testing::TestWithParam<FlatCase> {};

TEST_P(SarnoweFlatTest, FlatPicturesStayFlatAndSane)
{
    const FlatCase& c = GetParam();
    Picture8 src(c.width, c.height, 1, c.value);
    Picture8 dst(c.width, c.height, 1, 0xA5);
    ASSERT_EQ(enhance(dst, src, 100.0), 0);
    // Starting from the opposite ends makes the first pixel set both bounds. One pair serves all
    // channels, so the spread limit of 1 also catches a grey that takes on a tint.
    int lo = 255, hi = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x)
            for (int k = 0; k < 3; ++k) {
                lo = std::min(lo, int(dst.px(x, y)[k]));
                hi = std::max(hi, int(dst.px(x, y)[k]));
            }
        ASSERT_EQ(dst.data[y * dst.rowBytes() + 3 * c.width], 0xA5) << "padding of row " << y;
    }
    EXPECT_LE(hi - lo, 1);
    EXPECT_GE(lo, c.low);
    EXPECT_LE(hi, c.high);
}

// The last three cases have a width or height of 1, where a pixel has no neighbour in at least one
// direction. Each name becomes part of the test's name, so it must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Pictures, SarnoweFlatTest,
                         testing::Values(FlatCase{"Black", 40, 30, 0, 0, 0}, FlatCase{"White", 40, 30, 255, 254, 255},
                                         FlatCase{"MidGrey", 40, 30, 118, 100, 200},
                                         FlatCase{"OnePixel", 1, 1, 60, 55, 200},
                                         FlatCase{"OneRow", 77, 1, 30, 25, 200},
                                         FlatCase{"OneColumn", 1, 77, 200, 150, 255}),
                         [](const testing::TestParamInfo<FlatCase>& info) { return info.param.name; });

TEST(SarnoweLibrary, FourthByteIsCarriedOver)
{
    const int w = 33, h = 9;
    std::vector<uint8_t> src(4 * w * h), dst(4 * w * h, 0);
    // Every fourth byte sits at an odd index, and an odd index times 37 stays odd after the wrap
    // to 8 bits (3 gives 111, 7 gives 3). It is therefore never 0, and a byte left at the
    // destination's initial 0 cannot pass as copied.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t((i * 37) & 255);
    ASSERT_EQ(entries().ldrtmo(dst.data(), src.data(), 0, w, h, 60.0, 4, 0, 1, nullptr), 0);
    for (std::size_t i = 3; i < src.size(); i += 4)
        ASSERT_EQ(dst[i], src[i]);
}

// Each call spoils one argument of an otherwise usable set: destination, source, width, height,
// padding, then bytes per pixel. A refusal is a negative result, and the fill of 7 must outlast
// all the calls.
TEST(SarnoweLibrary, UnusableArgumentsAreRefusedWithoutWriting)
{
    std::vector<uint8_t> src(10 * 10 * 3, 100), dst(10 * 10 * 3, 7);
    const LDRTMOFunc f = entries().ldrtmo;
    EXPECT_LT(f(nullptr, src.data(), 0, 10, 10, 50.0, 3, 0, 1, nullptr), 0);
    EXPECT_LT(f(dst.data(), nullptr, 0, 10, 10, 50.0, 3, 0, 1, nullptr), 0);
    EXPECT_LT(f(dst.data(), src.data(), 0, 0, 10, 50.0, 3, 0, 1, nullptr), 0);
    EXPECT_LT(f(dst.data(), src.data(), 0, 10, -1, 50.0, 3, 0, 1, nullptr), 0);
    EXPECT_LT(f(dst.data(), src.data(), -2, 10, 10, 50.0, 3, 0, 1, nullptr), 0);
    EXPECT_LT(f(dst.data(), src.data(), 0, 10, 10, 50.0, 2, 0, 1, nullptr), 0);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; }));
}

namespace {
// The progress callback is a plain function that receives just the percentage, so what it records
// has to live in globals.
std::vector<int> g_progress;
std::thread::id g_thread;
bool g_offThread = false;
void record(int p)
{
    g_progress.push_back(p);
    // Once set the flag stays set, so a single call from another thread is enough to fail the
    // test.
    g_offThread = g_offThread || std::this_thread::get_id() != g_thread;
}
} // namespace

TEST(SarnoweLibrary, ProgressRisesToHundredOnTheCallingThread)
{
    const Picture8 src = testCard(300, 200);
    Picture8 dst(300, 200);
    g_progress.clear();
    // Must be stored before the run, since `record` compares every call with it.
    g_thread = std::this_thread::get_id();
    ASSERT_EQ(enhance(dst, src, 80.0, record), 0);
    // A lone final 100 would satisfy the checks below, so at least three reports are required.
    // Repeated values are allowed, as the order check accepts equal neighbours.
    ASSERT_GE(g_progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(g_progress.begin(), g_progress.end()));
    EXPECT_EQ(g_progress.back(), 100);
    EXPECT_FALSE(g_offThread);
}
