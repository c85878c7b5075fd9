/*
 * Turns a decoded raw frame into a finished 16-bit picture. developRawOutput allocates the
 * picture, and placeDevelopedImage finds the part of the frame to show, interpolates red and blue
 * line by line, writes the lines where the turn puts them and then smooths false colours. Until
 * the last pass a picture row holds three planes, blue, green and red, one after the other;
 * finishDevelopedImage applies gain, matrix and sRGB table and rewrites the row as BGR triples.
 * The encode table has to be built before that pass. A cancel comes back as false or an empty Mat,
 * while a failure inside a parallel region is kept in a flag and thrown as bad_alloc once the
 * region has ended.
 */
#include "raw/RawOutputStage.h"

#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopSteps.h"
#include "raw/RawLargeBlocks.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace Vesk {

namespace {

using rawsteps::cancelled;
using rawsteps::clipDouble;
using rawsteps::patternColour;
using rawsteps::runGuarded;

// Takes a wide integer so that sums of samples and colour differences are clamped before they are
// narrowed: -5 becomes 0 and 70000 becomes 65535, where a plain cast would wrap.
inline std::uint16_t clip16(long long v)
{
    return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

// a / s rounded up for positive a ("div" truncates toward zero).
inline int up(int a, int s)
{
    // up(7, 2) is 3 + 1 = 4. For negative a the truncated quotient is already the rounded-up one:
    // up(-3, 2) is -1. The divisor s must be positive.
    return a / s + (a % s > 0 ? 1 : 0);
}

// The three planes of one picture row.
struct PlaneRow {
    // The pointers lead into the picture's own memory, so writing through them changes the
    // picture; they own nothing.
    std::uint16_t* blue;
    std::uint16_t* green;
    std::uint16_t* red;
};

// Splits a row of 3 * cols samples into three runs of cols. With 4 columns blue is samples 0 to 3,
// green 4 to 7 and red 8 to 11. It fits only while the row is planar, not after the row has been
// turned into BGR triples.
inline PlaneRow planeRow(cv::Mat& picture, int y)
{
    std::uint16_t* row = picture.ptr<std::uint16_t>(y);
    const int w = picture.cols;
    return {row, row + w, row + 2 * w};
}

// One developed line: red, green, blue of n samples.
struct LineBuffers {
    std::vector<std::uint16_t> red, green, blue;
    // Sets the samples to zero as well as sizing them; a negative n gives empty lines.
    void resize(int n)
    {
        red.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
        green.assign(red.size(), 0);
        blue.assign(red.size(), 0);
    }
};

// Fills red, green and blue (n samples each) with frame row r, columns
// x0 + j * s.
void developLine(const RawDevelopContext& context, int r, const RawSourceWindow& window, int n, int s,
                 std::uint16_t* red, std::uint16_t* green, std::uint16_t* blue)
{
    const RawDecoderResult& res = context.result;
    const int W = res.width;
    const int H = res.height;
    // A source window may reach past the frame. Rows out there come out black, and no sample or
    // green pointer is formed for them.
    if (r < 0 || r >= H) {
        std::fill(red, red + n, 0);
        std::fill(green, green + n, 0);
        std::fill(blue, blue + n, 0);
        return;
    }
    // A non-zero pattern means one sample a pixel, with green already complete in greenPlane; red
    // and blue are worked out here. Without a pattern the row holds finished red, green, blue
    // triples that only need picking out.
    if (res.cfaPattern) {
        const std::uint16_t* G = context.greenPlane.data();
        const std::uint16_t* gc = G + static_cast<std::size_t>(r) * W;
        // A null pointer stands for a missing row above or below; interpolateRedBlueRow then takes
        // its edge rules.
        const std::uint16_t* gp = r > 0 ? gc - W : nullptr;
        const std::uint16_t* gn = r < H - 1 ? gc + W : nullptr;
        interpolateRedBlueRow(context, r, window.x0, n, s, gp, gc, gn, red, blue);
        for (int j = 0; j < n; ++j) {
            const int x = window.x0 + j * s;
            green[j] = (x >= 0 && x < W) ? gc[x] : 0;
        }
    } else {
        const std::uint16_t* p = res.rows[static_cast<std::size_t>(r)];
        for (int j = 0; j < n; ++j) {
            const int x = window.x0 + j * s;
            if (x < 0 || x >= W) {
                red[j] = green[j] = blue[j] = 0;
                continue;
            }
            red[j] = p[3 * x];
            green[j] = p[3 * x + 1];
            blue[j] = p[3 * x + 2];
        }
    }
}

void developLine(const RawDevelopContext& context, int r, const RawSourceWindow& window, int n, int s,
                 LineBuffers& line)
{
    developLine(context, r, window, n, s, line.red.data(), line.green.data(), line.blue.data());
}

// Stores one value of line k (of m lines of n samples) where the turn t puts it.
inline void placeRotated(cv::Mat& picture, int t, int k, int j, int m, int n, std::uint16_t r, std::uint16_t g,
                         std::uint16_t b)
{
    int y, x;
    switch (t) {
    case 0:
        y = k;
        x = j;
        break;
    case 2:
        y = m - 1 - k;
        x = n - 1 - j;
        break;
    case 1:
        y = j;
        x = m - 1 - k;
        break;
    default:
        y = n - 1 - j;
        x = k;
        break;
    }
    if (y < 0 || x < 0 || y >= picture.rows || x >= picture.cols)
        return;
    const PlaneRow row = planeRow(picture, y);
    row.red[x] = r;
    row.green[x] = g;
    row.blue[x] = b;
}

// Two different lines k go to different picture rows, or different columns under a quarter turn,
// so threads may place lines side by side without writing the same sample.
void placeRotatedLine(cv::Mat& picture, int t, int k, int m, int n, const LineBuffers& line)
{
    if (t == 0 || t == 2) {
        // A whole picture row: copied (or reversed) plane by plane.
        const int y = t == 0 ? k : m - 1 - k;
        if (y < 0 || y >= picture.rows)
            return;
        const PlaneRow row = planeRow(picture, y);
        for (int j = 0; j < n; ++j) {
            const int x = t == 0 ? j : n - 1 - j;
            if (x < 0 || x >= picture.cols)
                continue;
            row.red[x] = line.red[j];
            row.green[x] = line.green[j];
            row.blue[x] = line.blue[j];
        }
        return;
    }
    // Under a quarter turn each sample lands in another picture row, so the row pointers are found
    // anew for every sample.
    for (int j = 0; j < n; ++j)
        placeRotated(picture, t, k, j, m, n, line.red[j], line.green[j], line.blue[j]);
}

// Places one diagonal line of a Fuji frame. Sample j of line k goes to y = k + j - f, x = f - k +
// j, so x + y = 2j is even and only every second place is filled, like one colour of a chessboard.
// fujiFill closes the rest.
void placeFujiLine(cv::Mat& picture, int t, int k, int m, int n, int f, const LineBuffers& line)
{
    const int w = picture.cols;
    const int h = picture.rows;
    const int end = std::min({f + k + 1, 2 * m - k - f + 1, n});
    for (int j = std::abs(f - k); j < end; ++j) {
        const int y = k + j - f;
        const int x = f - k + j;
        int py, px;
        if (t == 0 || t == 2) {
            if (x < 0 || x >= w || y < 0 || y >= h)
                continue;
            py = t == 0 ? y : h - 1 - y;
            px = t == 0 ? x : w - 1 - x;
        } else {
            // x and y belong to the unturned picture, which under a quarter turn is h wide and w
            // high, so the limits change places.
            if (x < 0 || x >= h || y < 0 || y >= w)
                continue;
            py = t == 1 ? x : h - 1 - x;
            px = t == 1 ? w - 1 - y : y;
        }
        const PlaneRow row = planeRow(picture, py);
        row.red[px] = line.red[j];
        row.green[px] = line.green[j];
        row.blue[px] = line.blue[j];
    }
}

// The half-height rows of the D1X: even lines of the unturned picture are
// the developed lines, odd lines are interpolated between them. `history`
// holds lines 2k - 2, 2k - 4 and 2k - 6 (newest first).
void placeD1xLine(cv::Mat& picture, int t, int k, int m, int n, const LineBuffers& line,
                  std::vector<LineBuffers>& history)
{
    const int lines = 2 * m - 1;
    placeRotatedLine(picture, t, 2 * k, lines, n, line);
    auto channel = [](const LineBuffers& l, int c) -> const std::vector<std::uint16_t>& {
        return c == 0 ? l.red : (c == 1 ? l.green : l.blue);
    };
    LineBuffers odd;
    odd.resize(n);
    auto oddChannel = [&](int c) -> std::vector<std::uint16_t>& {
        return c == 0 ? odd.red : (c == 1 ? odd.green : odd.blue);
    };
    auto average = [&](const LineBuffers& a, const LineBuffers& b) {
        for (int c = 0; c < 3; ++c) {
            for (int j = 0; j < n; ++j)
                oddChannel(c)[j] = static_cast<std::uint16_t>((channel(a, c)[j] + channel(b, c)[j]) >> 1);
        }
    };
    if (k == 1 || k == 2) {
        average(line, history[0]);
        placeRotatedLine(picture, t, 2 * k - 1, lines, n, odd);
    } else if (k >= 3 && k == m - 1) {
        // At the last line nothing further will come, so both open gaps, 2k - 1 and 2k - 3, are
        // closed here with averages.
        average(line, history[0]);
        placeRotatedLine(picture, t, 2 * k - 1, lines, n, odd);
        average(history[0], history[1]);
        placeRotatedLine(picture, t, 2 * k - 3, lines, n, odd);
    } else if (k > 2) {
        // Four lines around the gap at 2k - 3, weighted -1, 9, 9, -1 sixteenths. The weights add
        // up to 1, but the result can leave the range of the inputs: 0, 1000, 1000, 0 gives 1125.
        // Hence the clip.
        for (int c = 0; c < 3; ++c) {
            for (int j = 0; j < n; ++j) {
                const double v = -0.0625 * channel(line, c)[j] + 0.5625 * channel(history[0], c)[j]
                                 + 0.5625 * channel(history[1], c)[j] - 0.0625 * channel(history[2], c)[j];
                oddChannel(c)[j] = clip16(static_cast<long long>(v));
            }
        }
        placeRotatedLine(picture, t, 2 * k - 3, lines, n, odd);
    }
    // Shift the history: the new line is now line 2k.
    std::rotate(history.rbegin(), history.rbegin() + 1, history.rend());
    // The rotation has brought the oldest entry to the front, where it is overwritten. This has to
    // come after the odd lines are drawn, because they count on history[0] still being the line
    // before this one.
    history[0] = line;
}

// The holes between the diagonal lines of a Fuji picture, per channel.
void fujiFill(cv::Mat& picture, int t)
{
    // Holes are filled in place. The neighbours a hole reads are places that placeFujiLine fills,
    // not other holes, so the order of filling does not alter the result.
    const int w = picture.cols;
    const int h = picture.rows;
    if (w < 3 || h < 3)
        return;
    // The parity of row + column at the filled places. Unturned it is even; a turn mirrors one or
    // both axes and may make it odd. For t = 1 the sum has the parity of w - 1, so an even width
    // gives a = 1.
    const int a = ((t == 1 && w % 2 == 0) || (t == 2 && ((w % 2) != (h % 2))) || (t == 3 && h % 2 == 0)) ? 1 : 0;
    auto plane = [&](int y, int c) -> std::uint16_t* {
        std::uint16_t* row = picture.ptr<std::uint16_t>(y);
        return row + c * w;
    };
    for (int j = 1 + a; j < w - 1; j += 2) {
        for (int c = 0; c < 3; ++c)
            plane(0, c)[j] = static_cast<std::uint16_t>((plane(1, c)[j] + plane(0, c)[j - 1] + plane(0, c)[j + 1]) / 3);
    }
    for (int i = 1; i < h - 1; ++i) {
        // The first hole of the row at column 1 or later. With a = 0, row 1 starts at column 2 and
        // row 2 at column 1. A start of 2 also means that column 0 is a hole, which is dealt with
        // after the loop.
        const int start = 2 - ((a + i + 1) % 2);
        for (int j = start; j < w - 1; j += 2) {
            // Differences are added up over the three channels, so that all channels of a pixel
            // share the same weights and no colour fringe arises from choosing a direction per
            // channel.
            int dh = 0, dv = 0;
            for (int c = 0; c < 3; ++c) {
                dh += std::abs(plane(i, c)[j + 1] - plane(i, c)[j - 1]);
                dv += std::abs(plane(i + 1, c)[j] - plane(i - 1, c)[j]);
            }
            // The smoother direction weighs more. With dh = 0 and dv = 99 the weights are 1 and
            // 0.01, so the hole follows its left and right neighbours. The 1 in the divisor keeps
            // flat areas from dividing by zero.
            const double eh = 1.0 / (1 + dh);
            const double ev = 1.0 / (1 + dv);
            for (int c = 0; c < 3; ++c) {
                const double v = (eh * (plane(i, c)[j - 1] + plane(i, c)[j + 1])
                                  + ev * (plane(i - 1, c)[j] + plane(i + 1, c)[j]))
                                 / (2 * (eh + ev));
                plane(i, c)[j] = clipDouble(v);
            }
        }
        if (start == 2) {
            for (int c = 0; c < 3; ++c)
                plane(i, c)[0] = static_cast<std::uint16_t>((plane(i + 1, c)[0] + plane(i - 1, c)[0] + plane(i, c)[1]) / 3);
        }
        // The last column is a hole in this row. It has no right neighbour, so the mean is taken
        // of the samples above, below and to the left.
        if ((a + i + w) % 2 == 0) {
            for (int c = 0; c < 3; ++c)
                plane(i, c)[w - 1] = static_cast<std::uint16_t>(
                    (plane(i + 1, c)[w - 1] + plane(i - 1, c)[w - 1] + plane(i, c)[w - 2]) / 3);
        }
    }
    // The same parity rule for the last row: b = 1 when column 1 is already filled there and the
    // first hole to close is column 2.
    const int b = ((a == 1 && h % 2 == 1) || (a == 0 && h % 2 == 0)) ? 1 : 0;
    for (int j = 1 + b; j < w - 1; j += 2) {
        for (int c = 0; c < 3; ++c)
            plane(h - 1, c)[j] = static_cast<std::uint16_t>(
                (plane(h - 2, c)[j] + plane(h - 1, c)[j - 1] + plane(h - 1, c)[j + 1]) / 3);
    }
}

inline int median3(int a, int b, int c)
{
    // For 5, 1, 3: the smaller of the first two is 1, the larger is 5, min(5, 3) is 3, and max(1,
    // 3) gives 3.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The sorted triples of the columns of three rows, one array a rank: written
// with min and max only, so that the compiler turns the loops into vector
// code (the branches of a sort mispredict on picture data).
struct ColumnTriples {
    // After medianRow's first loop lo[x] <= mid[x] <= hi[x] holds in each column.
    std::vector<int> lo, mid, hi;
    void resize(int w)
    {
        lo.resize(static_cast<std::size_t>(w));
        mid.resize(static_cast<std::size_t>(w));
        hi.resize(static_cast<std::size_t>(w));
    }
};

// Values are scaled by 1000 and kept as int. The largest chroma value is about 39 million, so even
// a sum of nine stays well below the limit of a 32-bit int.
struct YiqRow {
    std::vector<int> y, i, q;
    void resize(int w)
    {
        y.resize(static_cast<std::size_t>(w));
        i.resize(static_cast<std::size_t>(w));
        q.resize(static_cast<std::size_t>(w));
    }
};

void yiqOfRow(cv::Mat& picture, int row, YiqRow& out)
{
    const PlaneRow p = planeRow(picture, row);
    rowToYiq(p.red, p.green, p.blue, picture.cols, out.y.data(), out.i.data(), out.q.data());
}

// Medians of row `row` from the I (or Q) values of the rows around; the
// first and last rows keep their own values, as do columns 0, w - 2, w - 1.
void medianRow(const std::vector<int>* above, const std::vector<int>& own, const std::vector<int>* below, int w,
               std::vector<int>& out, ColumnTriples& columns)
{
    // Starting from a copy leaves the border columns, and rows without both neighbours, with their
    // own values.
    out = own;
    if (!above || !below || w < 4)
        return;
    // The restrict pointers promise that no two of these arrays overlap, so `out` must not be one
    // of the input rows.
    const int* __restrict a = above->data();
    const int* __restrict o = own.data();
    const int* __restrict b = below->data();
    int* __restrict lo = columns.lo.data();
    int* __restrict mid = columns.mid.data();
    int* __restrict hi = columns.hi.data();
    for (int x = 0; x < w; ++x) {
        const int smaller = std::min(a[x], o[x]);
        const int larger = std::max(a[x], o[x]);
        lo[x] = std::min(smaller, b[x]);
        hi[x] = std::max(larger, b[x]);
        mid[x] = std::max(smaller, std::min(larger, b[x]));
    }
    // The median of nine: the largest low, the median of the middles and the
    // smallest high, and the median of those three.
    int* __restrict result = out.data();
    for (int x = 1; x <= w - 3; ++x) {
        const int lows = std::max(std::max(lo[x - 1], lo[x]), lo[x + 1]);
        const int mids = median3(mid[x - 1], mid[x], mid[x + 1]);
        const int highs = std::min(std::min(hi[x - 1], hi[x]), hi[x + 1]);
        // Columns holding 1-2-3, 4-5-6 and 7-8-9 give lows 7, mids 5 and highs 3; their median, 5,
        // is also the median of all nine values.
        result[x] = median3(lows, mids, highs);
    }
}

} // namespace

int rotationCode(int degrees)
{
    // The second remainder brings negative angles into 0 to 359: -90 becomes 270 and so code 3.
    // Angles that are not a multiple of 90 count as unturned.
    const int d = ((degrees % 360) + 360) % 360;
    switch (d) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}

// Carries the wanted rectangle of the turned picture back into frame coordinates. x0 and y0 are
// the first frame column and row, n the samples a line and m the lines, both counted in steps. The
// turns must mirror those of placeRotated and placeFujiLine, or the picture is cut from the wrong
// side of the frame.
RawSourceWindow computeSourceWindow(const RawDevelopContext& context, int width, int height, int step)
{
    const RawDecoderResult& res = context.result;
    const int t = rotationCode(context.orientation);
    const int b = context.border;
    const int s = std::max(step, 1);
    int px = b, py = b, pw = width, ph = height;
    // Frame rows are half as high as picture rows here, so the offset and size along the frame's
    // rows are halved, and one more row is taken: a height of 100 with a border of 4 gives py = 2
    // and ph = 51. Under a quarter turn the picture's width runs along the frame's rows instead.
    if (context.d1xLayout) {
        if (t == 1 || t == 3) {
            px = b / 2;
            pw = width / 2 + 1;
        } else {
            py = b / 2;
            ph = height / 2 + 1;
        }
    }
    const int F = context.fujiWidth;
    // The size of the upright picture that a diagonal frame spans; it agrees with the limits on x
    // and y in placeFujiLine.
    const int FW = context.fujiLayout ? 2 * F + 1 : res.width;
    const int FH = context.fujiLayout ? 2 * (res.height - F) + 1 : res.height;
    int sx1, sy1, sx2, sy2;
    switch (t) {
    case 2:
        sx1 = FW - px - pw;
        sy1 = FH - py - ph;
        sx2 = sx1 + pw;
        sy2 = sy1 + ph;
        break;
    case 1:
        // After a clockwise turn the left edge of the picture is the bottom of the frame, so the
        // picture's x offset is counted back from FH.
        sx1 = py;
        sy1 = FH - px - pw;
        sx2 = sx1 + ph;
        sy2 = sy1 + pw;
        break;
    case 3:
        sx1 = FW - py - ph;
        sy1 = px;
        sx2 = sx1 + ph;
        sy2 = sy1 + pw;
        break;
    default:
        sx1 = px;
        sy1 = py;
        sx2 = px + pw;
        sy2 = py + ph;
        break;
    }
    RawSourceWindow window;
    if (context.fujiLayout) {
        // Solves placeFujiLine's equations for the frame: column = (x + y) / 2 and row = (y - x) /
        // 2 + F. The smallest column comes from the top left corner, the smallest row from the top
        // right, the largest column from the bottom right and the largest row from the bottom
        // left.
        window.x0 = (sx1 + sy1) / 2;
        window.y0 = (sy1 - sx2) / 2 + F;
        const int x2 = (sx2 + sy2) / 2 + 1;
        const int y2 = (sy2 - sx1) / 2 + F;
        // The line, counted from y0 in steps, whose first sample falls on the top left corner of
        // the window; placeFujiLine takes it as f.
        window.f = ((sx2 - sx1) / 2) / s;
        window.n = up(x2 - window.x0, s);
        window.m = up(y2 - window.y0, s);
    } else {
        window.x0 = sx1;
        window.y0 = sy1;
        window.n = up(sx2 - sx1, s);
        window.m = up(sy2 - sy1, s);
    }
    return window;
}

namespace {

// The rule of interpolateRedBlueRow for one sample of any row and column,
// the frame's edges included.
inline void redBlueAtAnyPlace(const RawDecoderResult& res, int r, int x, bool ownColour, const std::uint16_t* Gp,
                              const std::uint16_t* Gc, const std::uint16_t* Gn, std::uint16_t& ownOut,
                              std::uint16_t& otherOut)
{
    const int W = res.width;
    const int H = res.height;
    const auto S = [&](int row, int column) -> int { return res.rows[static_cast<std::size_t>(row)][column]; };
    // Red and blue are found through their difference from green, which changes less across a
    // picture than the colours do. ownColour means the sensor measured this sample in the row's
    // own non-green colour.
    if (ownColour) {
        ownOut = static_cast<std::uint16_t>(S(r, x));
        int sum = 0, n = 0;
        for (int dr = -1; dr <= 1; dr += 2) {
            const int rr = r + dr;
            const std::uint16_t* g = dr < 0 ? Gp : Gn;
            // Diagonal neighbours beyond the frame are left out and the mean is taken over the n
            // that remain, for instance a single one in a corner of the frame.
            if (rr < 0 || rr >= H || !g)
                continue;
            for (int dc = -1; dc <= 1; dc += 2) {
                const int cc = x + dc;
                if (cc < 0 || cc >= W)
                    continue;
                sum += S(rr, cc) - g[cc];
                ++n;
            }
        }
        otherOut = clip16(Gc[x] + (n ? sum / n : 0));
    } else {
        // A green place has the row's own colour to its left and right and the other colour above
        // and below. With green 100 here, side samples 210 and 230 and side greens 110 and 120,
        // the result is 100 + (440 - 230) / 2 = 205.
        int horizontal;
        if (x == 0)
            horizontal = S(r, 1) + Gc[0] - Gc[1];
        else if (x == W - 1)
            horizontal = S(r, W - 2) + Gc[W - 1] - Gc[W - 2];
        else
            horizontal = Gc[x] + (S(r, x - 1) + S(r, x + 1) - Gc[x - 1] - Gc[x + 1]) / 2;
        // In the first and last row only one vertical neighbour exists, and its difference from
        // green is used alone.
        int vertical;
        if (r == 0 || !Gp)
            vertical = S(1, x) - Gc[x] + Gn[x];
        else if (r == H - 1 || !Gn)
            vertical = S(H - 2, x) - Gc[x] + Gp[x];
        else
            vertical = Gc[x] + (S(r - 1, x) + S(r + 1, x) - Gp[x] - Gn[x]) / 2;
        ownOut = clip16(horizontal);
        otherOut = clip16(vertical);
    }
}

} // namespace

void interpolateRedBlueRow(const RawDevelopContext& context, int r, int x0, int count, int s,
                           const std::uint16_t* Gp, const std::uint16_t* Gc, const std::uint16_t* Gn,
                           std::uint16_t* red, std::uint16_t* blue)
{
    const RawDecoderResult& res = context.result;
    const int W = res.width;
    const int H = res.height;
    const std::uint32_t cfa = res.cfaPattern;
    // A row of the pattern holds green and either red or blue. Finding out which once lets the
    // loops below write through ownOut and otherOut without asking again for each sample.
    const bool redRow = patternColour(cfa, r, 0) == 0 || patternColour(cfa, r, 1) == 0;
    const unsigned own = redRow ? 0 : 2;
    std::uint16_t* ownOut = redRow ? red : blue;
    std::uint16_t* otherOut = redRow ? blue : red;
    if (r < 0 || r >= H) {
        std::fill(ownOut, ownOut + count, 0);
        std::fill(otherOut, otherOut + count, 0);
        return;
    }
    // The colour of a column depends on its parity only.
    const bool ownAt[2] = {patternColour(cfa, r, 0) == own, patternColour(cfa, r, 1) == own};
    // Columns 1 .. W - 2 of a row with a row above and below have all their
    // neighbours: samples [inner, innerEnd) take the rule without its edge
    // cases (the same sums, in the same integers).
    int inner = count, innerEnd = count;
    if (r > 0 && r < H - 1 && Gp && Gn && s >= 1 && W >= 3) {
        // The first j whose column is at least 1, and one past the last whose column is at most W
        // - 2. With x0 = 0, s = 3 and W = 10 this gives 1 and 3, that is columns 3 and 6. If the
        // row has no such samples, or is a border row, the range is empty.
        inner = x0 >= 1 ? 0 : std::min(count, (1 - x0 + s - 1) / s);
        innerEnd = x0 > W - 2 ? inner : std::max(inner, std::min(count, (W - 2 - x0) / s + 1));
    }
    auto anyPlace = [&](int j) {
        const int x = x0 + j * s;
        if (x < 0 || x >= W) {
            ownOut[j] = otherOut[j] = 0;
            return;
        }
        redBlueAtAnyPlace(res, r, x, ownAt[x & 1], Gp, Gc, Gn, ownOut[j], otherOut[j]);
    };
    for (int j = 0; j < inner; ++j)
        anyPlace(j);
    // In the frame's first and last row the row itself stands in for the missing neighbour, which
    // only keeps the index valid: the inner range is empty there and these pointers are not read.
    const std::uint16_t* __restrict Sp = res.rows[static_cast<std::size_t>(r > 0 ? r - 1 : r)];
    const std::uint16_t* __restrict Sc = res.rows[static_cast<std::size_t>(r)];
    const std::uint16_t* __restrict Sn = res.rows[static_cast<std::size_t>(r < H - 1 ? r + 1 : r)];
    for (int j = inner; j < innerEnd; ++j) {
        const int x = x0 + j * s;
        if (ownAt[x & 1]) {
            ownOut[j] = Sc[x];
            // All four diagonal neighbours exist here, so dividing by 4 gives the same value as
            // the counted mean of the edge version. The two versions have to be changed together.
            const int sum = (Sp[x - 1] - Gp[x - 1]) + (Sp[x + 1] - Gp[x + 1]) + (Sn[x - 1] - Gn[x - 1])
                            + (Sn[x + 1] - Gn[x + 1]);
            otherOut[j] = clip16(Gc[x] + sum / 4);
        } else {
            ownOut[j] = clip16(Gc[x] + (Sc[x - 1] + Sc[x + 1] - Gc[x - 1] - Gc[x + 1]) / 2);
            otherOut[j] = clip16(Gc[x] + (Sp[x] + Sn[x] - Gp[x] - Gn[x]) / 2);
        }
    }
    for (int j = std::max(inner, innerEnd); j < count; ++j)
        anyPlace(j);
}

void rowToYiq(const std::uint16_t* red, const std::uint16_t* green, const std::uint16_t* blue, int count, int* y,
              int* i, int* q)
{
    for (int x = 0; x < count; ++x) {
        const int R = red[x], G = green[x], B = blue[x];
        // The luma weights add up to 1000 and each set of chroma weights to 0, so a grey sample
        // has i = q = 0 and smoothing the chroma cannot tint it.
        y[x] = 299 * R + 587 * G + 114 * B;
        i[x] = 596 * R - 275 * G - 321 * B;
        q[x] = 212 * R - 523 * G + 311 * B;
    }
}

namespace {

// The body of rowFromYiq, inlined into the filter's inner loop (an exported
// function is called through the PLT there, once a pixel).
inline void pixelFromYiq(int y, int i, int q, std::uint16_t& red, std::uint16_t& green, std::uint16_t& blue)
{
    // The luma is divided as an integer and loses its fraction, while the chroma terms are divided
    // in floating point. Grey 100 comes in as y = 100000 with no chroma and goes out as 100 in all
    // channels.
    const int luma = y / 1000;
    red = clipDouble(luma + 0.956 * i / 1000 + 0.621 * q / 1000);
    green = clipDouble(luma - 0.272 * i / 1000 - 0.647 * q / 1000);
    blue = clipDouble(luma - 1.105 * i / 1000 + 1.702 * q / 1000);
}

} // namespace

// Despite its name it converts a single pixel.
void rowFromYiq(int y, int i, int q, std::uint16_t& red, std::uint16_t& green, std::uint16_t& blue)
{
    pixelFromYiq(y, i, q, red, green, blue);
}

namespace {

// Filters rows [a, b) of the picture; `halo` holds the YIQ of rows a - 2,
// a - 1, b and b + 1 as they were before any band wrote.
void filterBand(const RawDevelopContext& context, cv::Mat& picture, int a, int b, const std::vector<YiqRow>& halo,
                std::atomic<bool>& stop)
{
    const int w = picture.cols;
    const int h = picture.rows;
    // YIQ of rows a - 2 .. b + 1, four at a time; medians of three rows.
    YiqRow yiqRing[4];
    for (auto& r : yiqRing)
        r.resize(w);
    std::vector<int> medI[3], medQ[3];
    for (int k = 0; k < 3; ++k) {
        medI[k].resize(static_cast<std::size_t>(w));
        medQ[k].resize(static_cast<std::size_t>(w));
    }
    ColumnTriples columns;
    columns.resize(w);
    // Adding 8 keeps the index from going negative: row -1 uses slot 3. Four slots hold rows y - 2
    // to y + 1, which covers the three rows a median needs and the row being written.
    auto yiq = [&](int row) -> YiqRow& { return yiqRing[(row + 8) % 4]; };
    auto load = [&](int row) {
        if (row < 0 || row >= h)
            return;
        // The rows next to the band are copied from the halo, because another band may already
        // have rewritten them in the picture. Rows inside the band can be read directly: row y + 1
        // is loaded before this band, which is then writing row y - 1, gets to it.
        if (row == a - 2)
            yiq(row) = halo[0];
        else if (row == a - 1)
            yiq(row) = halo[1];
        else if (row == b)
            yiq(row) = halo[2];
        else if (row == b + 1)
            yiq(row) = halo[3];
        else
            yiqOfRow(picture, row, yiq(row));
    };
    load(a - 2);
    load(a - 1);
    std::vector<int> meanI(static_cast<std::size_t>(w)), meanQ(static_cast<std::size_t>(w));
    std::vector<int> columnI(static_cast<std::size_t>(w)), columnQ(static_cast<std::size_t>(w));
    // Runs one row beyond the band at both ends, since the mean for a row needs the medians of the
    // rows above and below it.
    for (int y = a - 1; y <= b; ++y) {
        // Stopping here leaves a partly filtered picture; the flag makes suppressFalseColour
        // return false so that it is not used.
        if (cancelled(context)) {
            stop.store(true);
            break;
        }
        load(y + 1);
        const bool edge = y <= 0 || y >= h - 1;
        YiqRow& own = yiq(y);
        if (edge) {
            medI[y % 3] = own.i;
            medQ[y % 3] = own.q;
        } else {
            medianRow(&yiq(y - 1).i, own.i, &yiq(y + 1).i, w, medI[y % 3], columns);
            medianRow(&yiq(y - 1).q, own.q, &yiq(y + 1).q, w, medQ[y % 3], columns);
        }
        // Output lags one row behind: only now are the medians of target - 1, target and target +
        // 1 all present. The first two rounds have no row to write yet.
        const int target = y - 1;
        if (target < a || target >= b)
            continue;
        // The mean of the nine medians around each sample: the three rows'
        // sums a column, then three columns (the same integer sum).
        {
            // (target + 2) % 3 is the slot of row target - 1, written so that the remainder is
            // taken of a sum and not of a difference.
            const int* __restrict i0 = medI[(target + 2) % 3].data();
            const int* __restrict i1 = medI[target % 3].data();
            const int* __restrict i2 = medI[(target + 1) % 3].data();
            const int* __restrict q0 = medQ[(target + 2) % 3].data();
            const int* __restrict q1 = medQ[target % 3].data();
            const int* __restrict q2 = medQ[(target + 1) % 3].data();
            int* __restrict ci = columnI.data();
            int* __restrict cq = columnQ.data();
            for (int x = 0; x < w; ++x) {
                ci[x] = i0[x] + i1[x] + i2[x];
                cq[x] = q0[x] + q1[x] + q2[x];
            }
            int* __restrict mi = meanI.data();
            int* __restrict mq = meanQ.data();
            for (int x = 1; x < w - 1; ++x) {
                mi[x] = (ci[x - 1] + ci[x] + ci[x + 1]) / 9;
                mq[x] = (cq[x - 1] + cq[x] + cq[x + 1]) / 9;
            }
        }
        // The luma is the unfiltered one, so detail stays and only colour is smoothed. Columns 0
        // and w - 1 are not written and keep their values.
        const YiqRow& luma = yiq(target);
        const PlaneRow p = planeRow(picture, target);
        for (int x = 1; x < w - 1; ++x)
            pixelFromYiq(luma.y[x], meanI[x], meanQ[x], p.red[x], p.green[x], p.blue[x]);
    }
}

} // namespace

bool suppressFalseColour(RawDevelopContext& context, cv::Mat& picture)
{
    const int w = picture.cols;
    const int h = picture.rows;
    if (h < 4)
        return !cancelled(context);
    // Every filtered value depends only on the unfiltered picture, so bands of
    // rows can run side by side: each band first keeps the YIQ of the two rows
    // above and below it, which neighbouring bands rewrite.
    const int inner = h - 2;   // rows 1 .. h - 2 are written
    // At most one band for each 16 rows and four for each thread, so that dynamic scheduling can
    // even out the load. With 100 inner rows and 8 threads there are 6 bands of 17 rows, the last
    // one shorter.
    const int bands = std::max(1, std::min(inner / 16, omp_get_max_threads() * 4));
    const int bandRows = (inner + bands - 1) / bands;
    std::vector<std::vector<YiqRow>> halos(static_cast<std::size_t>(bands));
    std::atomic<bool> failed{false};
#pragma omp parallel for schedule(static)
    // This loop has to finish for all bands before the first one is filtered. The barrier at the
    // end of the parallel loop sees to that.
    for (int band = 0; band < bands; ++band) {
        const int a = 1 + band * bandRows;
        const int b = std::min(h - 1, a + bandRows);
        std::vector<YiqRow>& halo = halos[static_cast<std::size_t>(band)];
        runGuarded(failed, [&] {
            halo.resize(4);
            const int rows[4] = {a - 2, a - 1, b, b + 1};
            for (int k = 0; k < 4; ++k) {
                halo[k].resize(w);
                if (rows[k] >= 0 && rows[k] < h && a < b)
                    yiqOfRow(picture, rows[k], halo[k]);
            }
        });
    }
    // An exception must not leave an OpenMP region, so a failure is only noted inside and thrown
    // from here.
    if (failed.load())
        throw std::bad_alloc();
    std::atomic<bool> stop{false};
#pragma omp parallel for schedule(dynamic)
    for (int band = 0; band < bands; ++band) {
        const int a = 1 + band * bandRows;
        const int b = std::min(h - 1, a + bandRows);
        // Rounding bandRows up can leave nothing for the last bands: 289 inner rows in 18 bands of
        // 17 are used up after 17 bands, and the last has a = b = 290.
        if (a >= b || failed.load())
            continue;
        runGuarded(failed, [&] { filterBand(context, picture, a, b, halos[static_cast<std::size_t>(band)], stop); });
    }
    if (failed.load())
        throw std::bad_alloc();
    return !stop.load() && !cancelled(context);
}

namespace {

// The camera-to-XYZ matrix times XYZ (D50) to linear sRGB; any other working
// space name is developed as sRGB too.
void workingSpaceMatrix(const double (*X)[3], double (&F)[3][3])
{
    // Laid out for a row vector on the left: the rows stand for X, Y and Z, the columns for red,
    // green and blue.
    static const double kXyzToSrgb[3][3] = {
        {3.13593293538656, -0.978702373022194, 0.0720490013929888},
        {-1.61878246026431, 1.91609508555177, -0.22919049060526},
        {-0.490913888760734, 0.0334453372795315, 1.40593851447263},
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            // F[i][j] is the share of camera colour i in output colour j, so the callers add up
            // over the first index.
            for (int k = 0; k < 3; ++k)
                sum += X[i][k] * kXyzToSrgb[k][j];
            F[i][j] = sum;
        }
    }
}

inline std::uint16_t encodeSample(const float* table, std::uint16_t sample)
{
    const float v = 65536.0f * table[sample];
    // The upper limit is tested before the cast, because converting a float beyond the integer's
    // range is undefined. Fractions are cut off, not rounded.
    return v >= 65535.0f ? 65535 : (v > 0 ? static_cast<std::uint16_t>(v) : 0);
}

} // namespace

void applyWhiteGain(const RawDevelopContext& context, cv::Mat& picture)
{
    const double gain = context.whiteGain;
    // All samples get the same factor, so this works on planar rows and on triples alike.
    const int samples = picture.cols * 3;
#pragma omp parallel for schedule(static)
    for (int y = 0; y < picture.rows; ++y) {
        std::uint16_t* row = picture.ptr<std::uint16_t>(y);
        for (int x = 0; x < samples; ++x)
            row[x] = clipDouble(row[x] * gain);
    }
}

// Expects planar rows and leaves them planar and linear. X has one row for each camera colour and
// one column for each of X, Y and Z.
void convertToWorkingSpace(const RawDevelopContext& context, cv::Mat& picture, const double (*X)[3])
{
    (void)context;
    double F[3][3];
    workingSpaceMatrix(X, F);
    const int w = picture.cols;
#pragma omp parallel for schedule(static)
    for (int y = 0; y < picture.rows; ++y) {
        const PlaneRow p = planeRow(picture, y);
        for (int x = 0; x < w; ++x) {
            // The three inputs are read before anything is stored, since each output depends on
            // all of them and overwrites one.
            const double r = p.red[x], g = p.green[x], b = p.blue[x];
            p.red[x] = clipDouble(r * F[0][0] + g * F[1][0] + b * F[2][0]);
            p.green[x] = clipDouble(r * F[0][1] + g * F[1][1] + b * F[2][1]);
            p.blue[x] = clipDouble(r * F[0][2] + g * F[1][2] + b * F[2][2]);
        }
    }
}

bool buildSrgbEncodeTable(RawDevelopContext& context)
{
    context.encodingTable.resize(65536);
    for (int i = 0; i < 65536; ++i) {
        // Asks about a cancel every 4096 entries. After a false return the table is only partly
        // filled and must not be used.
        if ((i & 4095) == 0 && cancelled(context))
            return false;
        const float x = static_cast<float>(i) / 65536.0f;
        // The sRGB curve: a straight piece near black, here entries 0 to 205 as 0.0031308 * 65536
        // is about 205.2, and a power curve above it.
        context.encodingTable[static_cast<std::size_t>(i)]
            = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    }
    return !cancelled(context);
}

// Needs the table of buildSrgbEncodeTable. Its 65536 entries cover all 16-bit values, so the
// lookup has no range check, and as the curve is the same for all colours the order of the samples
// does not matter.
void encodeSrgbSamples(const RawDevelopContext& context, cv::Mat& picture)
{
    const float* table = context.encodingTable.data();
    const int samples = picture.cols * picture.channels();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < picture.rows; ++y) {
        std::uint16_t* row = picture.ptr<std::uint16_t>(y);
        for (int x = 0; x < samples; ++x)
            row[x] = encodeSample(table, row[x]);
    }
}

namespace {

// Lines, layout, turn, Fuji fill and false-colour suppression: everything of
// the picture but its colours.
bool placeDevelopedImage(RawDevelopContext& context, int width, int height, int step, cv::Mat& picture)
{
    const int s = std::max(step, 1);
    const int t = rotationCode(context.orientation);
    const RawSourceWindow window = computeSourceWindow(context, width, height, s);
    const int wp = picture.cols;
    const int hp = picture.rows;
    // Under a quarter turn the developed lines become picture columns, so a line is as long as the
    // picture is high.
    const int lineLength = (t == 0 || t == 2) ? wp : hp;
    int lineCount = (t == 0 || t == 2) ? hp : wp;
    // Half-height rows: a line of the frame gives two picture lines. Rounded up
    // so that an odd picture height is filled to its last line.
    if (context.d1xLayout)
        lineCount = (lineCount + 1) / 2;
    int n = window.n;
    int m = window.m;
    // The window rounds up where the picture size rounds down: 101 columns at step 2 give 51
    // samples for 50 places. Fuji lines run diagonally and may be longer than a picture row, so
    // placeFujiLine checks each sample instead.
    if (!context.fujiLayout) {
        n = std::min(n, lineLength);
        m = std::min(m, lineCount);
    }
    // The ordinary layouts write every sample of the picture; the others
    // (and a window short of the picture) leave places that stay black.
    if (context.fujiLayout || context.d1xLayout || n < lineLength || m < lineCount)
        picture.setTo(cv::Scalar::all(0));
    if (n <= 0 || m <= 0)
        return !cancelled(context);
    if (context.result.cfaPattern && context.greenPlane.size() < static_cast<std::size_t>(context.result.width) * context.result.height)
        return false; // the demosaic stopped early: only a cancel leaves it so

    if (context.fujiLayout || context.d1xLayout) {
        LineBuffers line;
        line.resize(n);
        std::vector<LineBuffers> history(3);
        for (auto& l : history)
            l.resize(n);
        // Runs in order on one thread: placeD1xLine builds its odd lines from the lines placed
        // before.
        for (int k = 0; k < m; ++k) {
            if (cancelled(context))
                return false;
            developLine(context, window.y0 + k * s, window, n, s, line);
            if (context.fujiLayout)
                placeFujiLine(picture, t, k, m, n, window.f, line);
            else
                placeD1xLine(picture, t, k, m, n, line, history);
        }
        // Only after the last line, because a hole takes its neighbours from more than one
        // diagonal line.
        if (context.fujiLayout)
            fujiFill(picture, t);
    } else {
        std::atomic<bool> stop{false};
        std::atomic<bool> failed{false};
#pragma omp parallel
        {
            LineBuffers line;
            // Each thread has its own line buffer. If one cannot be allocated, the flag set here
            // keeps the loop below from using it.
            runGuarded(failed, [&] { line.resize(n); });
#pragma omp for schedule(static)
            for (int k = 0; k < m; ++k) {
                // An OpenMP loop cannot be left early, so after a cancel or a failure the
                // remaining rounds are run through without work.
                if (stop.load() || failed.load() || cancelled(context)) {
                    stop.store(true);
                    continue;
                }
                if (t == 0) {
                    // Unturned: line k is picture row k from its first sample.
                    const PlaneRow row = planeRow(picture, k);
                    // Writes straight into the picture without a copy; n was limited to the
                    // picture's width above, so no plane runs over into the next.
                    developLine(context, window.y0 + k * s, window, n, s, row.red, row.green, row.blue);
                } else {
                    developLine(context, window.y0 + k * s, window, n, s, line);
                    placeRotatedLine(picture, t, k, m, n, line);
                }
            }
        }
        // Tested before `stop`, because a failure sets that flag too and would otherwise look like
        // a cancel.
        if (failed.load())
            throw std::bad_alloc();
        if (stop.load())
            return false;
    }
    if (cancelled(context))
        return false;
    // Only full-size pictures from a mosaic are filtered; frames that came with three colours a
    // pixel have no interpolated colours to smooth.
    if (context.result.cfaPattern && s == 1 && hp >= 4) {
        if (!suppressFalseColour(context, picture))
            return false;
    }
    return !cancelled(context);
}


// White gain, working space, sRGB encoding and planes to BGR triples in one
// pass over the picture, row by row through a scratch line. Each sample goes
// through exactly the steps (and roundings) of applyWhiteGain,
// convertToWorkingSpace and encodeSrgbSamples in turn; one pass instead of
// four keeps a 24 MP picture in the caches once instead of four times.
bool finishDevelopedImage(RawDevelopContext& context, cv::Mat& picture)
{
    double F[3][3];
    workingSpaceMatrix(context.cameraToXyz, F);
    const double gain = context.whiteGain;
    const float* table = context.encodingTable.data();
    const int w = picture.cols;
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
#pragma omp parallel
    {
        // Triples cannot be written in place: the first one would cover the first three blue
        // samples before the second and third had been read.
        std::vector<std::uint16_t> scratch;
        runGuarded(failed, [&] { scratch.resize(static_cast<std::size_t>(w) * 3); });
#pragma omp for schedule(static)
        for (int y = 0; y < picture.rows; ++y) {
            if (stop.load() || failed.load() || cancelled(context)) {
                stop.store(true);
                continue;
            }
            const PlaneRow p = planeRow(picture, y);
            for (int x = 0; x < w; ++x) {
                // Clipped to 16 bits before the matrix, as in the separate steps; leaving this out
                // would change the result for bright samples.
                const double r = clipDouble(p.red[x] * gain);
                const double g = clipDouble(p.green[x] * gain);
                const double b = clipDouble(p.blue[x] * gain);
                // Planar order is blue, green, red: so are the triples.
                scratch[3 * x] = encodeSample(table, clipDouble(r * F[0][2] + g * F[1][2] + b * F[2][2]));
                scratch[3 * x + 1] = encodeSample(table, clipDouble(r * F[0][1] + g * F[1][1] + b * F[2][1]));
                scratch[3 * x + 2] = encodeSample(table, clipDouble(r * F[0][0] + g * F[1][0] + b * F[2][0]));
            }
            // The blue plane starts the row, so this overwrites all three planes at once. From
            // here on the row is no longer planar and planeRow must not be used on it.
            std::copy(scratch.begin(), scratch.end(), p.blue);
        }
    }
    if (failed.load())
        throw std::bad_alloc();
    return !stop.load() && !cancelled(context);
}

} // namespace

// Stops after the colour matrix: the picture stays planar and linear, and encoding and
// interleaving are left to the caller. On false its contents are incomplete.
bool writeDevelopedImage(RawDevelopContext& context, int width, int height, int step, cv::Mat& picture)
{
    if (!placeDevelopedImage(context, width, height, step, picture))
        return false;
    applyWhiteGain(context, picture);
    if (cancelled(context))
        return false;
    convertToWorkingSpace(context, picture, context.cameraToXyz);
    return !cancelled(context);
}

cv::Mat developRawOutput(RawDevelopContext& context, int width, int height, int step)
{
    const int s = std::max(step, 1);
    // A step larger than the width or height would give a picture without columns or rows, so this
    // too returns an empty Mat.
    if (width <= 0 || height <= 0 || width / s <= 0 || height / s <= 0 || context.result.rows.empty())
        return cv::Mat();
    cv::Mat picture(height / s, width / s, CV_16UC3);
    prepareLargeBlock(picture.data, picture.total() * picture.elemSize());
    if (cancelled(context))
        return cv::Mat();
    if (!placeDevelopedImage(context, width, height, s, picture))
        return cv::Mat();
    // Comes before finishDevelopedImage, which reads the table without checking that it is there.
    if (!buildSrgbEncodeTable(context))
        return cv::Mat();
    if (!finishDevelopedImage(context, picture))
        return cv::Mat();
    return picture;
}

} // namespace Vesk
