// The output stage's row interpolation and false-colour filter against the
// rules written out plainly, sample by sample: the stage computes the inside
// of a frame without the edge cases and the filter in separable sums, and
// must give exactly what the rules give, at the frame's edges too.

#include "RawDevelopTestSupport.h"

#include "raw/RawOutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Vesk;
using namespace RawTestKit;

namespace {

unsigned colourAt(std::uint32_t pattern, int row, int column)
{
    return (pattern >> (((row & 7) * 2 + (column & 1)) * 2)) & 3;
}

std::uint16_t clip(long long v)
{
    return static_cast<std::uint16_t>(std::min<long long>(std::max<long long>(v, 0), 65535));
}

// Red and blue of frame (r, x) as the rule states them: a red (blue) site
// keeps its sample and takes the other colour from the green differences of
// its diagonal neighbours that exist; any other site takes its row's colour
// from the left and right neighbours and the other colour from the rows above
// and below (one side at the frame's edges).
void ruleAt(const RawDevelopContext& c, const std::vector<std::uint16_t>& G, int r, int x, std::uint16_t& red,
            std::uint16_t& blue)
{
    const RawDecoderResult& res = c.result;
    const int W = res.width, H = res.height;
    auto S = [&](int y, int col) -> int { return res.rows[y][col]; };
    auto g = [&](int y, int col) -> int { return G[static_cast<std::size_t>(y) * W + col]; };
    const bool redRow = colourAt(res.cfaPattern, r, 0) == 0 || colourAt(res.cfaPattern, r, 1) == 0;
    std::uint16_t& own = redRow ? red : blue;
    std::uint16_t& other = redRow ? blue : red;
    if (colourAt(res.cfaPattern, r, x) == (redRow ? 0u : 2u)) {
        own = static_cast<std::uint16_t>(S(r, x));
        int sum = 0, n = 0;
        for (int dr : {-1, 1}) {
            for (int dc : {-1, 1}) {
                if (r + dr >= 0 && r + dr < H && x + dc >= 0 && x + dc < W) {
                    sum += S(r + dr, x + dc) - g(r + dr, x + dc);
                    ++n;
                }
            }
        }
        other = clip(g(r, x) + (n ? sum / n : 0));
        return;
    }
    const int h = x == 0       ? S(r, 1) + g(r, 0) - g(r, 1)
                  : x == W - 1 ? S(r, W - 2) + g(r, W - 1) - g(r, W - 2)
                               : g(r, x) + (S(r, x - 1) + S(r, x + 1) - g(r, x - 1) - g(r, x + 1)) / 2;
    const int v = r == 0       ? S(1, x) - g(r, x) + g(r + 1, x)
                  : r == H - 1 ? S(H - 2, x) - g(r, x) + g(r - 1, x)
                               : g(r, x) + (S(r - 1, x) + S(r + 1, x) - g(r - 1, x) - g(r + 1, x)) / 2;
    own = clip(h);
    other = clip(v);
}

TEST(RawOutputStage, RedBlueRowsFollowTheRuleAtEveryPlace)
{
    // Full-range noise (so that both clips happen), an odd frame, four
    // layouts, rows outside the frame, steps 1 to 3 and windows that start
    // before the frame and run past it.
    const int W = 17, H = 13;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(0, 65535);
    for (std::uint32_t pattern : {0x94949494u, 0x16161616u, 0x61616161u, 0x49494949u}) {
        std::vector<int> samples(W * H);
        for (int& v : samples)
            v = noise(random);
        auto context = frameContext(W, H, pattern, [&](int y, int x, int) { return samples[y * W + x]; });
        std::vector<std::uint16_t> green(static_cast<std::size_t>(W) * H);
        for (auto& v : green)
            v = static_cast<std::uint16_t>(noise(random));
        for (int r = -1; r <= H; ++r) {
            const std::uint16_t* gc = r >= 0 && r < H ? green.data() + r * W : nullptr;
            const std::uint16_t* gp = gc && r > 0 ? gc - W : nullptr;
            const std::uint16_t* gn = gc && r < H - 1 ? gc + W : nullptr;
            for (int s : {1, 2, 3}) {
                for (int x0 : {-3, -1, 0, 1, 2}) {
                    const int count = (W + 3 - x0) / s;
                    std::vector<std::uint16_t> red(count, 7), blue(count, 7);
                    interpolateRedBlueRow(*context, r, x0, count, s, gp, gc, gn, red.data(), blue.data());
                    for (int j = 0; j < count; ++j) {
                        const int x = x0 + j * s;
                        std::uint16_t er = 0, eb = 0;
                        if (r >= 0 && r < H && x >= 0 && x < W)
                            ruleAt(*context, green, r, x, er, eb);
                        ASSERT_EQ(red[j], er) << std::hex << pattern << std::dec << " row " << r << " x " << x
                                              << " step " << s;
                        ASSERT_EQ(blue[j], eb) << std::hex << pattern << std::dec << " row " << r << " x " << x
                                               << " step " << s;
                    }
                }
            }
        }
    }
}

TEST(RawOutputStage, FalseColourFilterIsTheMeanOfTheMediansAround)
{
    // Tall enough for several bands of rows. Inside rows 1 .. h - 2 and
    // columns 1 .. w - 2 a pixel keeps its luma and takes the mean of the
    // nine medians (of nine chroma values each) around it; the medians of the
    // first and last rows and of columns 0, w - 2 and w - 1 are the pixel's
    // own chroma.
    const int w = 23, h = 70;
    std::mt19937 random(9);
    std::uniform_int_distribution<int> noise(0, 65535);
    cv::Mat picture(h, w, CV_16UC3);
    for (int y = 0; y < h; ++y) {
        std::uint16_t* row = picture.ptr<std::uint16_t>(y);
        for (int x = 0; x < 3 * w; ++x)
            row[x] = static_cast<std::uint16_t>(noise(random));
    }
    // Planes of a row: blue, green, red.
    std::vector<int> Y(w * h), I(w * h), Q(w * h);
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* row = picture.ptr<std::uint16_t>(y);
        rowToYiq(row + 2 * w, row + w, row, w, &Y[y * w], &I[y * w], &Q[y * w]);
    }
    auto medians = [&](const std::vector<int>& v) {
        std::vector<int> m(v);
        for (int y = 1; y < h - 1; ++y) {
            for (int x = 1; x <= w - 3; ++x) {
                int nine[9], k = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx)
                        nine[k++] = v[(y + dy) * w + x + dx];
                }
                std::nth_element(nine, nine + 4, nine + 9);
                m[y * w + x] = nine[4];
            }
        }
        return m;
    };
    const std::vector<int> mi = medians(I), mq = medians(Q);
    cv::Mat expected = picture.clone();
    for (int y = 1; y < h - 1; ++y) {
        std::uint16_t* row = expected.ptr<std::uint16_t>(y);
        for (int x = 1; x < w - 1; ++x) {
            int si = 0, sq = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    si += mi[(y + dy) * w + x + dx];
                    sq += mq[(y + dy) * w + x + dx];
                }
            }
            rowFromYiq(Y[y * w + x], si / 9, sq / 9, row[2 * w + x], row[w + x], row[x]);
        }
    }
    auto context = frameContext(w, h, kRggb, [](int, int, int) { return 0; });
    ASSERT_TRUE(suppressFalseColour(*context, picture));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 3 * w; ++x)
            ASSERT_EQ(picture.ptr<std::uint16_t>(y)[x], expected.ptr<std::uint16_t>(y)[x]) << y << "," << x;
    }
}

} // namespace
