#include "hdrmerge/AlignmentRefinement.h"

#include "hdrmerge/DownscaleForMatching.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Vesk {

namespace {

// Patch side 2 * 10 + 1 on the refinement level.
constexpr int kPatchRadius = 10;
// How far (level pixels) a patch is looked for around where the homography
// puts it: keypoint homographies stray by a few full-resolution pixels.
constexpr int kSearchRadius = 6;
// Patches are picked one per cell of a grid of about this many cells.
constexpr int kTargetPatches = 768;
// Half side of the window whose structure tensor rates a candidate.
constexpr int kTensorRadius = 3;
// Mean squared gradient (grey levels per pixel) in the weaker direction that
// makes a patch textured: below it, noise would decide the match.
constexpr float kMinTexture = 4.0f;
// Samples at or above this are taken as clipped: a clipped edge moves with
// the exposure, so such patches say nothing about the geometry.
constexpr float kClipped = 250.0f;
constexpr float kMinCorrelation = 0.7f;
constexpr int kLucasKanadeSteps = 8;
// A refined patch may move at most this far (level pixels) from the best
// whole-pixel correlation.
constexpr float kMaxRefinementMove = 1.5f;
// Refit: reprojection threshold in level pixels, and what must agree.
constexpr double kRefitThreshold = 0.5;
constexpr int kMinRefitInliers = 20;
constexpr double kMinInlierShare = 0.5;
// Fewer matched patches than this are refitted with a similarity, not a
// homography.
constexpr int kMinPerspectivePatches = 60;
// Gaussian smoothing (level pixels) of both pictures before patch matching.
constexpr double kSmoothing = 1.0;
// A pair keeps the identity unless the refit lowers the squared residual sum
// of its inliers by more than this many times the matching's noise variance.
// Were the pair still, the eight free parameters of a homography would take up
// about four noise variances of that sum, give or take two: the margin keeps
// noise from passing for motion, while a real shift of a quarter pixel over a
// few hundred patches lowers the sum by far more.
constexpr double kIdentityMargin = 16.0;
// Below this RMS move (level pixels) over the inliers, a fit is taken for the
// matching's own systematic error (quantisation, exposure) rather than motion.
constexpr double kStillMotion = 0.1;

struct Candidate {
    int x = 0;
    int y = 0;
};

struct PatchMatch {
    bool found = false;
    cv::Point2f from; // level coordinates
    cv::Point2f to;
};

cv::Matx33d levelHomography(const cv::Mat& homography, int factor)
{
    cv::Matx33d h;
    homography.convertTo(cv::Mat(3, 3, CV_64F, h.val), CV_64F);
    const cv::Matx33d s(factor, 0, 0, 0, factor, 0, 0, 0, 1);
    const cv::Matx33d sInverse(1.0 / factor, 0, 0, 0, 1.0 / factor, 0, 0, 0, 1);
    return sInverse * h * s;
}

bool project(const cv::Matx33d& h, double x, double y, double& u, double& v)
{
    const double w = h(2, 0) * x + h(2, 1) * y + h(2, 2);
    if (!(w > 1e-9))
        return false;
    u = (h(0, 0) * x + h(0, 1) * y + h(0, 2)) / w;
    v = (h(1, 0) * x + h(1, 1) * y + h(1, 2)) / w;
    return std::isfinite(u) && std::isfinite(v);
}

// Bilinear sample with its gradient; positions are clamped into the picture,
// so nothing outside it is ever read (the callers keep away from the edges).
float sample(const cv::Mat& image, float x, float y, float& gx, float& gy)
{
    const float maxX = static_cast<float>(image.cols - 1);
    const float maxY = static_cast<float>(image.rows - 1);
    x = std::min(std::max(x, 0.0f), maxX);
    y = std::min(std::max(y, 0.0f), maxY);
    int ix = static_cast<int>(x);
    int iy = static_cast<int>(y);
    ix = std::min(ix, image.cols - 2);
    iy = std::min(iy, image.rows - 2);
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const uchar* r0 = image.ptr<uchar>(iy) + ix;
    const uchar* r1 = image.ptr<uchar>(iy + 1) + ix;
    const float a = r0[0], b = r0[1], c = r1[0], d = r1[1];
    gx = (1.0f - fy) * (b - a) + fy * (d - c);
    gy = (1.0f - fx) * (c - a) + fx * (d - b);
    return (1.0f - fy) * ((1.0f - fx) * a + fx * b) + fy * ((1.0f - fx) * c + fx * d);
}

// The most textured position of one cell (smallest structure-tensor
// eigenvalue over a 7 x 7 window), or none below kMinTexture.
bool bestInCell(const cv::Mat& level, int x0, int y0, int x1, int y1, Candidate& best)
{
    const int k = kTensorRadius;
    const int rw = x1 - x0 + 2 * k;
    const int rh = y1 - y0 + 2 * k;
    // Gradient products over the cell widened by the window, then window
    // sums down the columns, then along the rows.
    std::vector<float> xx(static_cast<size_t>(rw) * rh), yy(xx.size()), xy(xx.size());
    for (int j = 0; j < rh; ++j) {
        const int y = y0 - k + j;
        const uchar* up = level.ptr<uchar>(y - 1);
        const uchar* row = level.ptr<uchar>(y);
        const uchar* down = level.ptr<uchar>(y + 1);
        for (int i = 0; i < rw; ++i) {
            const int x = x0 - k + i;
            const float gx = 0.5f * (static_cast<float>(row[x + 1]) - row[x - 1]);
            const float gy = 0.5f * (static_cast<float>(down[x]) - up[x]);
            const size_t at = static_cast<size_t>(j) * rw + i;
            xx[at] = gx * gx;
            yy[at] = gy * gy;
            xy[at] = gx * gy;
        }
    }
    const int ch = y1 - y0;
    std::vector<float> cxx(static_cast<size_t>(rw) * ch), cyy(cxx.size()), cxy(cxx.size());
    for (int i = 0; i < rw; ++i) {
        float sxx = 0, syy = 0, sxy = 0;
        for (int j = 0; j < 2 * k + 1; ++j) {
            const size_t at = static_cast<size_t>(j) * rw + i;
            sxx += xx[at];
            syy += yy[at];
            sxy += xy[at];
        }
        for (int j = 0; j < ch; ++j) {
            const size_t out = static_cast<size_t>(j) * rw + i;
            cxx[out] = sxx;
            cyy[out] = syy;
            cxy[out] = sxy;
            if (j + 1 < ch) {
                const size_t add = static_cast<size_t>(j + 2 * k + 1) * rw + i;
                const size_t drop = static_cast<size_t>(j) * rw + i;
                sxx += xx[add] - xx[drop];
                syy += yy[add] - yy[drop];
                sxy += xy[add] - xy[drop];
            }
        }
    }
    const float area = static_cast<float>((2 * k + 1) * (2 * k + 1));
    float bestScore = kMinTexture * area;
    bool found = false;
    const int cw = x1 - x0;
    for (int j = 0; j < ch; ++j) {
        const size_t base = static_cast<size_t>(j) * rw;
        float sxx = 0, syy = 0, sxy = 0;
        for (int i = 0; i < 2 * k + 1; ++i) {
            sxx += cxx[base + i];
            syy += cyy[base + i];
            sxy += cxy[base + i];
        }
        for (int i = 0; i < cw; ++i) {
            const float half = 0.5f * (sxx - syy);
            const float weaker = 0.5f * (sxx + syy) - std::sqrt(half * half + sxy * sxy);
            if (weaker > bestScore) {
                bestScore = weaker;
                best = { x0 + i, y0 + j };
                found = true;
            }
            if (i + 1 < cw) {
                sxx += cxx[base + i + 2 * k + 1] - cxx[base + i];
                syy += cyy[base + i + 2 * k + 1] - cyy[base + i];
                sxy += cxy[base + i + 2 * k + 1] - cxy[base + i];
            }
        }
    }
    return found;
}

// Finds the patch of `from` centred on `c` in `to`. Positions are searched in
// `from` coordinates: the patch pixel at p + d is compared with `to` at
// h(p + d + t), so the homography's local turn and scale are undone and only
// a residual shift t is sought.
PatchMatch matchPatch(const cv::Mat& from, const cv::Mat& to, const cv::Matx33d& h, const float* tones, Candidate c)
{
    PatchMatch result;
    constexpr int r = kPatchRadius;
    constexpr int s = kSearchRadius;
    constexpr int side = 2 * r + 1;
    constexpr int wide = 2 * (r + s) + 1;
    constexpr int n = side * side;

    // The window's corners must land inside `to` with a pixel to spare.
    for (int corner = 0; corner < 4; ++corner) {
        const double x = c.x + ((corner & 1) ? r + s + 2 : -(r + s + 2));
        const double y = c.y + ((corner & 2) ? r + s + 2 : -(r + s + 2));
        double u, v;
        if (!project(h, x, y, u, v) || u < 1.0 || v < 1.0 || u > to.cols - 2.0 || v > to.rows - 2.0)
            return result;
    }

    float templ[n];
    double sum = 0.0, sumSq = 0.0;
    for (int j = 0; j < side; ++j) {
        const uchar* row = from.ptr<uchar>(c.y - r + j) + (c.x - r);
        for (int i = 0; i < side; ++i) {
            if (row[i] >= kClipped)
                return result;
            const float v = tones[row[i]];
            templ[j * side + i] = v;
            sum += v;
            sumSq += static_cast<double>(v) * v;
        }
    }
    const double mean = sum / n;
    const double norm = std::sqrt(std::max(0.0, sumSq - sum * mean));
    if (norm < 1e-3)
        return result;
    float centred[n];
    for (int k = 0; k < n; ++k)
        centred[k] = static_cast<float>((templ[k] - mean) / norm);

    float window[wide * wide];
    for (int j = 0; j < wide; ++j) {
        for (int i = 0; i < wide; ++i) {
            double u, v;
            if (!project(h, c.x - r - s + i, c.y - r - s + j, u, v))
                return result;
            float gx, gy;
            const float value = sample(to, static_cast<float>(u), static_cast<float>(v), gx, gy);
            if (value >= kClipped)
                return result;
            window[j * wide + i] = value;
        }
    }

    float bestScore = -2.0f;
    int bestX = 0, bestY = 0;
    for (int ty = -s; ty <= s; ++ty) {
        for (int tx = -s; tx <= s; ++tx) {
            double dot = 0.0, ws = 0.0, wss = 0.0;
            for (int j = 0; j < side; ++j) {
                const float* w = window + (j + s + ty) * wide + (s + tx);
                const float* t = centred + j * side;
                for (int i = 0; i < side; ++i) {
                    dot += static_cast<double>(t[i]) * w[i];
                    ws += w[i];
                    wss += static_cast<double>(w[i]) * w[i];
                }
            }
            const double spread = wss - ws * ws / n;
            if (spread <= 1e-6)
                continue;
            const float score = static_cast<float>(dot / std::sqrt(spread));
            if (score > bestScore) {
                bestScore = score;
                bestX = tx;
                bestY = ty;
            }
        }
    }
    // A best shift on the rim of the search may lie beyond it.
    if (bestScore < kMinCorrelation || std::abs(bestX) == s || std::abs(bestY) == s)
        return result;

    // Local Jacobian of h at the patch centre: turns `to` gradients into
    // gradients with respect to the shift in `from` coordinates.
    double u0, v0, ux, vx, uy, vy;
    if (!project(h, c.x, c.y, u0, v0) || !project(h, c.x + 1.0, c.y, ux, vx) || !project(h, c.x, c.y + 1.0, uy, vy))
        return result;
    const double j00 = ux - u0, j10 = vx - v0, j01 = uy - u0, j11 = vy - v0;

    // Gauss-Newton on e(d) = gain * T(d) + offset - I(h(p + d + t)).
    double tx = bestX, ty = bestY, gain = 1.0, offset = 0.0;
    for (int step = 0; step < kLucasKanadeSteps; ++step) {
        double a[4][4] = {};
        double b[4] = {};
        for (int j = 0; j < side; ++j) {
            for (int i = 0; i < side; ++i) {
                double u, v;
                if (!project(h, c.x - r + i + tx, c.y - r + j + ty, u, v))
                    return result;
                float gx, gy;
                const float value = sample(to, static_cast<float>(u), static_cast<float>(v), gx, gy);
                const double t = templ[j * side + i];
                const double e = gain * t + offset - value;
                // d e / d (tx, ty, gain, offset)
                const double jac[4] = { -(gx * j00 + gy * j10), -(gx * j01 + gy * j11), t, 1.0 };
                for (int p = 0; p < 4; ++p) {
                    b[p] -= jac[p] * e;
                    for (int q = p; q < 4; ++q)
                        a[p][q] += jac[p] * jac[q];
                }
            }
        }
        for (int p = 0; p < 4; ++p)
            for (int q = 0; q < p; ++q)
                a[p][q] = a[q][p];
        cv::Matx44d m(a[0][0], a[0][1], a[0][2], a[0][3], a[1][0], a[1][1], a[1][2], a[1][3], a[2][0], a[2][1],
                      a[2][2], a[2][3], a[3][0], a[3][1], a[3][2], a[3][3]);
        cv::Vec4d delta;
        if (!cv::solve(m, cv::Vec4d(b[0], b[1], b[2], b[3]), delta, cv::DECOMP_CHOLESKY))
            return result;
        tx += delta[0];
        ty += delta[1];
        gain += delta[2];
        offset += delta[3];
        if (!std::isfinite(tx) || !std::isfinite(ty)
            || std::fabs(tx - bestX) > kMaxRefinementMove || std::fabs(ty - bestY) > kMaxRefinementMove)
            return result;
        if (std::fabs(delta[0]) < 0.005 && std::fabs(delta[1]) < 0.005)
            break;
    }
    double u, v;
    if (!project(h, c.x + tx, c.y + ty, u, v))
        return result;
    result.found = true;
    result.from = cv::Point2f(static_cast<float>(c.x), static_cast<float>(c.y));
    result.to = cv::Point2f(static_cast<float>(u), static_cast<float>(v));
    return result;
}

// Grey levels of `from` carried to those of `to` by matching the two
// pictures' histograms. Exposures apart differ by a curve, not by a gain and
// an offset: an edge darkened by the curve is lopsided, and fitting a straight
// gain and offset to it moves its best position by a large part of a pixel,
// more the further apart the exposures are. With the template's levels in
// `to`'s tones first, the fitted gain and offset only mop up what is left.
void matchTones(const cv::Mat& from, const cv::Mat& to, float tones[256])
{
    double fromCount[256] = {}, toCount[256] = {};
    for (int y = 0; y < from.rows; ++y) {
        const uchar* row = from.ptr<uchar>(y);
        for (int x = 0; x < from.cols; ++x)
            fromCount[row[x]] += 1.0;
    }
    for (int y = 0; y < to.rows; ++y) {
        const uchar* row = to.ptr<uchar>(y);
        for (int x = 0; x < to.cols; ++x)
            toCount[row[x]] += 1.0;
    }
    // Cumulative shares; a level's samples sit at the middle of its share.
    double toCdf[257];
    toCdf[0] = 0.0;
    const double toTotal = static_cast<double>(to.total()), fromTotal = static_cast<double>(from.total());
    for (int v = 0; v < 256; ++v)
        toCdf[v + 1] = toCdf[v] + toCount[v] / toTotal;
    double below = 0.0;
    int w = 0;
    for (int v = 0; v < 256; ++v) {
        const double share = fromCount[v] / fromTotal;
        const double middle = below + 0.5 * share;
        below += share;
        // to level w spans [toCdf[w], toCdf[w + 1]): place `middle` within it.
        while (w < 255 && toCdf[w + 1] <= middle)
            ++w;
        const double span = toCdf[w + 1] - toCdf[w];
        const double within = span > 0.0 ? (middle - toCdf[w]) / span : 0.5;
        tones[v] = static_cast<float>(w - 0.5 + std::min(1.0, std::max(0.0, within)));
    }
}

} // namespace

double squaredResidualSum(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
                          const cv::Matx33d& h)
{
    double sum = 0.0;
    for (size_t k = 0; k < from.size() && k < to.size(); ++k) {
        double u, v;
        if (!project(h, from[k].x, from[k].y, u, v))
            return std::numeric_limits<double>::infinity();
        sum += (u - to[k].x) * (u - to[k].x) + (v - to[k].y) * (v - to[k].y);
    }
    return sum;
}

bool motionIsSignificant(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
                         const cv::Mat& homography, double stillMotion)
{
    const int n = static_cast<int>(std::min(from.size(), to.size()));
    if (n <= 4 || homography.rows != 3 || homography.cols != 3)
        return true;
    cv::Matx33d h;
    homography.convertTo(cv::Mat(3, 3, CV_64F, h.val), CV_64F);
    const double fitSum = squaredResidualSum(from, to, h);
    const double identitySum = squaredResidualSum(from, to, cv::Matx33d::eye());
    if (!std::isfinite(fitSum))
        return false;
    // Noise variance per point from the fit: eight parameters over 2n values.
    const double noise = 2.0 * fitSum / (2 * n - 8);
    const double gain = identitySum - fitSum;
    return gain > kIdentityMargin * noise && gain > n * stillMotion * stillMotion;
}

int refinementFactorFor(int width, int height)
{
    int factor = 1;
    while (std::max(width, height) > kRefinementLongSide) {
        width /= 2;
        height /= 2;
        factor *= 2;
    }
    return factor;
}

cv::Mat refinementLevel(const cv::Mat& image, int& factor)
{
    factor = 1;
    if (image.empty() || image.dims != 2)
        return cv::Mat();
    factor = refinementFactorFor(image.cols, image.rows);
    cv::Mat level;
    try {
        float scale = 1.0f;
        if (factor == 1) {
            level.create(image.rows, image.cols, CV_8UC1);
            if (!downscaleForMatching(level, image, scale))
                return cv::Mat();
            return level;
        }
        // Exact halvings keep level pixel i on source pixel 2i.
        cv::Mat source = image;
        for (int f = 2; f <= factor; f *= 2) {
            cv::Mat half(source.rows / 2, source.cols / 2, CV_8UC1);
            if (!downscaleForMatching(half, source, scale))
                return cv::Mat();
            source = half;
        }
        level = source;
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
    return level;
}

HomographyRefinement refinePairHomography(const cv::Mat& fromLevel, const cv::Mat& toLevel, int factor,
                                          cv::Mat& homography)
{
    HomographyRefinement outcome;
    constexpr int margin = kPatchRadius + kSearchRadius + kTensorRadius + 2;
    if (factor < 1 || fromLevel.type() != CV_8UC1 || toLevel.type() != CV_8UC1 || homography.rows != 3
        || homography.cols != 3 || (homography.type() != CV_32F && homography.type() != CV_64F)
        || fromLevel.cols <= 2 * margin + 8 || fromLevel.rows <= 2 * margin + 8 || toLevel.cols <= 2 * margin + 8
        || toLevel.rows <= 2 * margin + 8 || !cv::checkRange(homography))
        return outcome;
    const cv::Matx33d h = levelHomography(homography, factor);

    // One candidate per grid cell over the part of `from` away from its edges.
    const int usableWidth = fromLevel.cols - 2 * margin;
    const int usableHeight = fromLevel.rows - 2 * margin;
    const int cell = std::max(16, static_cast<int>(std::sqrt(static_cast<double>(usableWidth) * usableHeight
                                                             / kTargetPatches)));
    const int cols = std::max(1, usableWidth / cell);
    const int rows = std::max(1, usableHeight / cell);
    std::vector<Candidate> candidates(static_cast<size_t>(cols) * rows);
    std::vector<char> have(candidates.size(), 0);
#pragma omp parallel for schedule(dynamic, 4)
    for (int k = 0; k < cols * rows; ++k) {
        const int gx = k % cols, gy = k / cols;
        const int x0 = margin + gx * usableWidth / cols;
        const int x1 = margin + (gx + 1) * usableWidth / cols;
        const int y0 = margin + gy * usableHeight / rows;
        const int y1 = margin + (gy + 1) * usableHeight / rows;
        have[k] = bestInCell(fromLevel, x0, y0, x1, y1, candidates[k]) ? 1 : 0;
    }

    float tones[256];
    matchTones(fromLevel, toLevel, tones);
    // Sampling `to` between its pixels averages its noise away, sampling it on
    // them does not: with the template taken on whole pixels, the residual
    // then falls toward half-pixel shifts, which pulls a still pair's
    // estimate off zero. Both pictures smoothed alike first leave little noise
    // for the interpolation to average.
    cv::Mat fromSmooth, toSmooth;
    try {
        cv::GaussianBlur(fromLevel, fromSmooth, cv::Size(5, 5), kSmoothing, kSmoothing, cv::BORDER_REPLICATE);
        cv::GaussianBlur(toLevel, toSmooth, cv::Size(5, 5), kSmoothing, kSmoothing, cv::BORDER_REPLICATE);
    } catch (const cv::Exception&) {
        return outcome;
    }
    std::vector<PatchMatch> matches(candidates.size());
#pragma omp parallel for schedule(dynamic, 8)
    for (int k = 0; k < static_cast<int>(candidates.size()); ++k) {
        if (have[k])
            matches[k] = matchPatch(fromSmooth, toSmooth, h, tones, candidates[k]);
    }

    // Gathered in grid order, so the fit does not depend on the thread count.
    std::vector<cv::Point2f> fromPoints, toPoints;
    for (size_t k = 0; k < candidates.size(); ++k) {
        outcome.patches += have[k];
        if (matches[k].found) {
            fromPoints.push_back(matches[k].from * static_cast<float>(factor));
            toPoints.push_back(matches[k].to * static_cast<float>(factor));
        }
    }
    outcome.matched = static_cast<int>(fromPoints.size());
    if (outcome.matched < kMinRefitInliers)
        return outcome;

    std::vector<unsigned char> mask;
    cv::Mat refit;
    try {
        if (outcome.matched >= kMinPerspectivePatches) {
            refit = cv::findHomography(fromPoints, toPoints, cv::RANSAC, kRefitThreshold * factor, mask);
        } else {
            // Few patches, often from one part of the frame: the perspective
            // terms of a homography fitted to them would swing the far side of
            // the frame by more than the patches are good to. A shift, turn
            // and scale is all they can say.
            const cv::Mat similarity = cv::estimateAffinePartial2D(fromPoints, toPoints, mask, cv::RANSAC,
                                                                   kRefitThreshold * factor);
            if (!similarity.empty()) {
                refit = cv::Mat::eye(3, 3, CV_64F);
                similarity.copyTo(refit.rowRange(0, 2));
            }
        }
    } catch (const cv::Exception&) {
        return outcome;
    }
    if (refit.empty() || refit.rows != 3 || refit.cols != 3 || !cv::checkRange(refit)
        || mask.size() != fromPoints.size())
        return outcome;
    double sum = 0.0;
    const cv::Matx33d fit(refit.ptr<double>());
    for (size_t k = 0; k < mask.size(); ++k) {
        if (!mask[k])
            continue;
        double u, v;
        if (!project(fit, fromPoints[k].x, fromPoints[k].y, u, v))
            return outcome;
        sum += (u - toPoints[k].x) * (u - toPoints[k].x) + (v - toPoints[k].y) * (v - toPoints[k].y);
        ++outcome.inliers;
    }
    outcome.rms = outcome.inliers > 0 ? std::sqrt(sum / outcome.inliers) : 0.0;
    if (outcome.inliers < kMinRefitInliers || outcome.inliers < kMinInlierShare * outcome.matched)
        return outcome;
    // A still pair (a tripod bracket) must not be resampled for a fit to the
    // matching's noise.
    std::vector<cv::Point2f> inFrom, inTo;
    for (size_t k = 0; k < mask.size(); ++k) {
        if (mask[k]) {
            inFrom.push_back(fromPoints[k]);
            inTo.push_back(toPoints[k]);
        }
    }
    outcome.identityRms = std::sqrt(squaredResidualSum(inFrom, inTo, cv::Matx33d::eye()) / outcome.inliers);
    if (!motionIsSignificant(inFrom, inTo, refit, kStillMotion * factor)) {
        homography = cv::Mat::eye(3, 3, CV_32F);
        outcome.applied = true;
        outcome.identity = true;
        return outcome;
    }
    refit.convertTo(homography, CV_32F);
    outcome.applied = true;
    return outcome;
}

} // namespace Vesk
