// The ghost-aware merge: at a pixel the mask marks, the plain merge of the
// inputs it leaves; elsewhere the plain merge itself.

#include "hdrmerge/HdrMerge.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

using Samples = std::array<int, 3>; // B, G, R

// Three inputs of 1 x 3 pixels, equal exposures (the tests fix them at 0):
// pixel 0 the case under test, pixel 1 black in every input and pixel 2
// white in every input, so that the merge's scale is known: the log2
// midpoint of those two, the lowest and the highest value there can be.
struct Bracket {
    std::vector<cv::Mat> images;
    double midpoint = 0.0; // log2
};

constexpr int kLow = 0;
constexpr int kHigh = 255;

double logRadiance(int sample, bool sixteen)
{
    const int levels = sixteen ? 65536 : 256;
    std::vector<float> table(levels);
    sampleResponse(defaultCurve(), table.data(), levels, false);
    return table[sample];
}

Bracket bracketOf(const std::vector<Samples>& pixel, bool sixteen)
{
    const int scale = sixteen ? 257 : 1;
    Bracket bracket;
    for (const Samples& s : pixel) {
        cv::Mat image(1, 3, sixteen ? CV_16UC3 : CV_8UC3);
        for (int x = 0; x < 3; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int v = (x == 0 ? s[c] : (x == 1 ? kLow : kHigh)) * scale;
                if (sixteen)
                    image.at<cv::Vec3w>(0, x)[c] = static_cast<uint16_t>(v);
                else
                    image.at<cv::Vec3b>(0, x)[c] = static_cast<uint8_t>(v);
            }
        }
        bracket.images.push_back(image);
    }
    bracket.midpoint = 0.5 * (logRadiance(kLow * scale, sixteen) + logRadiance(kHigh * scale, sixteen));
    return bracket;
}

// Merged planes (B, G, R of the three pixels) with the given mask words.
std::vector<float> merge(const Bracket& bracket, const std::vector<uint32_t>& mask, int maskType)
{
    ContextPtr context = contextOf(bracket.images);
    EXPECT_NE(context, nullptr);
    if (!context)
        return {};
    context->exposures.assign(bracket.images.size(), 0.f);
    if (!mask.empty()) {
        context->ghostMask = cv::Mat::zeros(1, 3, maskType);
        for (int x = 0; x < 3; ++x) {
            if (maskType == CV_16UC1)
                context->ghostMask.at<uint16_t>(0, x) = static_cast<uint16_t>(mask[x]);
            else
                context->ghostMask.at<int32_t>(0, x) = static_cast<int32_t>(mask[x]);
        }
    }
    std::vector<float> planes(9);
    float range = 0.f;
    EXPECT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    return planes;
}

} // namespace

// Which inputs give a marked pixel: the unmarked ones, through the plain
// merge's conversion; marked ones only where every input nears the clip
// level, and then the darkest. Cases where the inputs that count agree, or
// where one counts, so that the value is known without the weights.
TEST(GhostMerge, MarkedInputsGiveWayToTheOthers)
{
    struct Case {
        std::string name;
        std::vector<Samples> samples; // inputs 0 (darkest) to 2, already in brightness order
        uint32_t bits;                // bit k: input k is marked at pixel 0
        // The expected log2 value of pixel 0: shares of the inputs' own
        // estimates (they sum to 1); -1 stands for the darkest input's say.
        std::vector<double> shares;
    };
    const std::vector<Case> cases {
        { "the brightest marked: the two that agree", { { 60, 50, 40 }, { 60, 50, 40 }, { 200, 150, 90 } }, 4u,
          { 0.5, 0.5, 0.0 } },
        { "the darker two marked: the brightest alone", { { 10, 20, 30 }, { 90, 80, 70 }, { 120, 130, 140 } }, 3u,
          { 0.0, 0.0, 1.0 } },
        // (Equal sums of samples: the sort by brightness keeps their order.)
        { "the middle marked: the outer two that agree", { { 60, 60, 60 }, { 40, 60, 80 }, { 60, 60, 60 } }, 2u,
          { 0.5, 0.0, 0.5 } },
        // The unmarked input clips; the marked ones hold the pixel below the
        // clip level: they still show something else, so the clipped input
        // (the only one that counts) gives its lower bound.
        { "the one left clips: it stays", { { 60, 50, 40 }, { 100, 90, 80 }, { 255, 255, 200 } }, 3u,
          { 0.0, 0.0, 1.0 } },
        // Where every input clips, a mark (a band predicted from a clipped
        // value) says nothing: the darkest input, which clips least, gives
        // the pixel, not the brighter clipped ones.
        { "every input clips: the darkest, though marked", { { 120, 236, 255 }, { 250, 255, 255 }, { 255, 255, 255 } },
          1u, { 1.0, 0.0, 0.0 } },
        // The darkest on the clip ramp (largest channel 232: at 8 bits half
        // way, a say of 1/2), marked; the others clip: it takes its say's
        // share from the brighter unmarked ones' own fallback, the darker of them.
        { "the darkest on the ramp, marked, the others clipped",
          { { 120, 200, 232 }, { 250, 255, 255 }, { 255, 255, 255 } }, 1u, { -1.0, -1.0, 0.0 } },
    };
    for (const bool sixteen : { false, true }) {
        for (const Case& c : cases) {
            const Bracket bracket = bracketOf(c.samples, sixteen);
            const std::vector<float> planes = merge(bracket, { c.bits, 0u, 0u }, CV_16UC1);
            ASSERT_EQ(planes.size(), 9u);
            const int scale = sixteen ? 257 : 1;
            std::vector<double> shares = c.shares;
            if (shares[0] < 0.0) {
                const double say = clipSayTable(sixteen)[232 * scale];
                shares = { 1.0 - say, say, 0.0 };
            }
            for (int ch = 0; ch < 3; ++ch) {
                double expected = 0.0;
                for (int k = 0; k < 3; ++k)
                    expected += shares[k] * logRadiance(c.samples[k][ch] * scale, sixteen);
                EXPECT_NEAR(std::log2(planes[ch * 3]), expected - bracket.midpoint, 1e-4)
                    << c.name << (sixteen ? ", 16-bit" : ", 8-bit") << ", channel " << ch;
            }
        }
    }
}

// What a marked input shows at its marked pixel does not reach the result
// (unless every input clips); and pixels the mask leaves alone get the plain
// merge's value bit for bit, whatever the mask's word size.
TEST(GhostMerge, MarkedSamplesDoNotCountAndUnmarkedPixelsArePlain)
{
    const std::vector<Samples> base { { 40, 60, 80 }, { 90, 110, 130 }, { 150, 170, 190 } };
    for (const int maskType : { CV_16UC1, CV_32SC1 }) {
        const std::vector<float> plain = merge(bracketOf(base, false), {}, maskType);
        const std::vector<float> marked = merge(bracketOf(base, false), { 2u, 0u, 0u }, maskType);
        std::vector<Samples> changed = base;
        changed[1] = { 5, 230, 17 }; // the marked input shows something else entirely
        const std::vector<float> markedChanged = merge(bracketOf(changed, false), { 2u, 0u, 0u }, maskType);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(marked[ch * 3], markedChanged[ch * 3]) << "channel " << ch;
            for (int x = 1; x < 3; ++x)
                EXPECT_EQ(marked[ch * 3 + x], plain[ch * 3 + x]) << "pixel " << x << ", channel " << ch;
        }
        // A mask of zeros changes nothing at all.
        EXPECT_EQ(merge(bracketOf(base, false), { 0u, 0u, 0u }, maskType), plain);
    }
}
