/*
 * Turns counts into bar heights and paints them in three passes. Each channel is smoothed and
 * mixed with its raw counts, one scale M is derived for all three, and the scaled bars are kept
 * per bin along with their sorted heights. The passes then paint where at least one, two and all
 * three bars reach, so they must run in this order, each drawing over the last.
 */
#include "HistogramRender.h"

#include "ChannelTriples.h"

#include <algorithm>
#include <cmath>

namespace {

// A Gaussian of variance 4.5 over nine bins; the weights sum to 1.
constexpr double kWeights[5] = {0.194332301397444, 0.173896183817453, 0.12460206049450016,
                                0.071490858439652, 0.032844746549672905};

struct Rgb {
    uchar r, g, b;
};
constexpr Rgb kBlue{43, 91, 179};
constexpr Rgb kGreen{72, 180, 72};
constexpr Rgb kRed{205, 39, 39};
constexpr Rgb kCyan{48, 228, 228};
constexpr Rgb kMagenta{214, 5, 180};
constexpr Rgb kYellow{215, 204, 54};
constexpr Rgb kGrey{149, 149, 149};

void put(uchar* px, Rgb c)
{
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
}

// Darkens up to five rows above a layer's top edge; d >= 1 is the distance.
void shade(uchar* px, int64_t d)
{
    if (d > 5)
        return;
    // The factor climbs from 49/67 at d = 1 to 65/67 at d = 5, so 200 becomes 146 right above the
    // edge and 194 at the far end.
    const int f = int((10 - d) * d + 40);
    for (int i = 0; i < 3; ++i)
        px[i] = uchar(px[i] * f / 67);
}

} // namespace

void renderHistogram(QImage& picture, const HistogramCounts& counts)
{
    if (picture.format() != QImage::Format_RGB888 || picture.width() <= 0 || picture.height() <= 0)
        return;
    const int W = picture.width();
    const int H = picture.height();
    // Channel order blue, green, red: the order the passes test the bars in.
    const std::array<int64_t, 256>* hist[3] = {&counts.blue, &counts.green, &counts.red};

    int64_t blended[3][256];
    int64_t peak = 0;
    double sum6 = 0;
    for (int k = 0; k < 3; ++k) {
        const auto& h = *hist[k];
        for (int c = 0; c < 256; ++c) {
            double s = kWeights[0] * double(h[c]);
            // Past either end the end bin is repeated, so the weights still sum to 1.
            for (int d = 1; d <= 4; ++d)
                s += kWeights[d] * (double(h[std::max(c - d, 0)]) + double(h[std::min(c + d, 255)]));
            const int64_t smoothed = int64_t(s);
            const int64_t b = (3 * h[c] + 7 * smoothed) / 10;
            blended[k][c] = b;
            // Bins near the ends do not count towards the peak, so a spike at pure black or white
            // can run off the top instead of flattening the rest.
            if (c >= 9 && c <= 246)
                peak = std::max(peak, smoothed);
            const double bd = double(b);
            sum6 += bd * bd * bd * bd * bd * bd;
        }
    }
    const int64_t byPower = int64_t(std::pow(sum6, 1.0 / 6.0) / 768.0);
    // The 3 keeps M above zero when all counts are zero, since M divides below.
    int64_t M = std::max(peak, byPower) + 3;

    int64_t empty = 0;
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 256; ++c)
            if (blended[k][c] < M)
                empty += M - blended[k][c];
    const double r = double(empty) / (768.0 * double(M));
    // Graphs filling more than half the area are shrunk: at r = 0.25 M grows by half, leaving bars
    // two thirds as tall.
    if (r < 0.5)
        M = int64_t((1.0 - r) * 2.0 * double(M));

    int64_t bars[3][256];
    ChannelTriples triples;
    for (int c = 0; c < 256; ++c) {
        // A bar exceeds H - 1 where its bin tops M; the comparisons below then fill the whole
        // column.
        for (int k = 0; k < 3; ++k)
            bars[k][c] = blended[k][c] * (H - 1) / M;
        triples.appendSortedTriple(bars[0][c], bars[1][c], bars[2][c]);
    }

    const int64_t lastColumn = std::max(W - 1, 1);
    for (int pass = 0; pass < 3; ++pass) {
        for (int x = 0; x < W; ++x) {
            const int c = int(255 * int64_t(x) / lastColumn);
            const int64_t vb = bars[0][c], vg = bars[1][c], vr = bars[2][c];
            for (int y = 0; y < H; ++y) {
                uchar* px = picture.scanLine(y) + 3 * x;
                const int64_t L = H - 1 - y;
                const bool inB = L <= vb, inG = L <= vg, inR = L <= vr;
                // The colour chosen here lasts only where a single bar reaches; the later passes
                // repaint every overlap.
                if (pass == 0) {
                    if (inB)
                        put(px, kBlue);
                    else if (inG)
                        put(px, kGreen);
                    else if (inR)
                        put(px, kRed);
                    else
                        shade(px, L - triples.high[c]);
                } else if (pass == 1) {
                    if (inB && inG)
                        put(px, kCyan);
                    else if (inB && inR)
                        put(px, kMagenta);
                    else if (inG && inR)
                        put(px, kYellow);
                    else
                        shade(px, L - triples.mid[c]);
                } else {
                    if (inB && inG && inR)
                        put(px, kGrey);
                    else
                        shade(px, L - triples.low[c]);
                }
            }
        }
    }
}
