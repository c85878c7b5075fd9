#include "hdrmerge/ExposureEstimation.h"

#include <algorithm>

#include <cmath>
#include <cstdint>

namespace Vesk {

namespace {

template <typename T>
void countChannels(const cv::Mat& image, int levels, const CropRect& crop, uint64_t* counts)
{
    // counts: 3 x levels, summed over threads.
#pragma omp parallel
    {
        std::vector<uint32_t> local(3 * static_cast<size_t>(levels), 0u);
        uint32_t* hb = local.data();
        uint32_t* hg = hb + levels;
        uint32_t* hr = hg + levels;
#pragma omp for schedule(dynamic, 16)
        for (int y = crop.top; y < crop.bottom; ++y) {
            const T* p = image.ptr<T>(y) + 3 * crop.left;
            const T* end = p + 3 * crop.width();
            for (; p < end; p += 3) {
                ++hb[p[0]];
                ++hg[p[1]];
                ++hr[p[2]];
            }
        }
#pragma omp critical(hdrmerge_cdf)
        for (size_t v = 0; v < local.size(); ++v)
            counts[v] += local[v];
    }
}

} // namespace

void buildChannelCdfs(const std::vector<cv::Mat>& images, int levels, float* histograms, const CropRect& crop)
{
    const int count = static_cast<int>(images.size());
    if (count == 0)
        return;
    const float k = 1.f / static_cast<float>(static_cast<double>(images[0].cols) * images[0].rows);
    std::vector<uint64_t> counts(3 * static_cast<size_t>(levels));
    for (int i = 0; i < count; ++i) {
        std::fill(counts.begin(), counts.end(), 0u);
        if (levels == 65536)
            countChannels<uint16_t>(images[i], levels, crop, counts.data());
        else
            countChannels<uint8_t>(images[i], levels, crop, counts.data());
        for (int c = 0; c < 3; ++c) {
            const uint64_t* h = counts.data() + static_cast<size_t>(c) * levels;
            float* out = histograms + (static_cast<size_t>(i) * 3 + c) * levels;
            uint64_t cumulative = 0;
            for (int v = 0; v < levels; ++v) {
                cumulative += h[v];
                out[v] = static_cast<float>(cumulative) * k;
            }
        }
    }
}

bool inverseCdf(const float* cdf, int levels, float q, const float* logResponse, float& position, float& width)
{
    position = 0.f;
    width = 0.f;
    if (levels < 3 || cdf[0] >= q || cdf[levels - 2] <= q)
        return false;
    int lo = 0;
    int hi = levels - 2;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (cdf[mid] <= q)
            lo = mid;
        else
            hi = mid;
    }
    width = logResponse[hi] - logResponse[lo];
    const float c = 1.f / static_cast<float>(levels);
    // Linear within the bin: (lo + 1)/L at cdf[lo] up to (lo + 2)/L at cdf[hi].
    position = (static_cast<float>(hi + 1) * c * (q - cdf[lo]) + c * static_cast<float>(lo + 1) * (cdf[hi] - q))
        / (cdf[hi] - cdf[lo]);
    return true;
}

void sampleCdfQuantiles(const float* histograms, int count, int levels, float* samples, float* weights,
                        const TransferCurve& curve)
{
    std::vector<float> resp(levels);
    const float inv = 1.f / static_cast<float>(levels);
    for (int v = 0; v < levels; ++v)
        resp[v] = curveToLog2(curve, static_cast<float>(v) * inv);

    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            const float* cdf = histograms + (static_cast<size_t>(i) * 3 + c) * levels;
            for (int k = 1; k <= kExposureQuantiles; ++k) {
                const size_t index = static_cast<size_t>(3 * i + c) * kExposureQuantiles + (k - 1);
                const float q = static_cast<float>(k) / 33.f;
                float position = 0.f, width = 0.f;
                const bool found = inverseCdf(cdf, levels, q, resp.data(), position, width);
                // A bin without a response step carries no information about
                // the exposure; an infinite step (the first bin) gives weight 0.
                if (found && position > 0.0078125f && position < 0.9921875f && width > 0.f) {
                    samples[index] = curveToLog2(curve, position);
                    const float u = (position - 0.0078125f) * 1.0158730745315552f;
                    const float uu = u * (1.f - u);
                    weights[index] = uu * uu / width;
                } else {
                    samples[index] = -1.f;
                    weights[index] = -1.f;
                }
            }
        }
    }
}

int solveExposureOffsets(int count, float* exposures, const float* samples, const float* weights)
{
    if (count < 1)
        return HDR_MERGE_TOO_LITTLE_DATA;
    auto at = [](int input, int slot) {
        // slot = 3*(k-1) + c  ->  index (3*input + c)*32 + (k-1)
        return static_cast<size_t>(3 * input + slot % 3) * kExposureQuantiles + slot / 3;
    };
    std::vector<int> slotNumber(kExposureSlots, -1);
    int slotsInUse = 0;
    int rows = 0;
    for (int slot = 0; slot < kExposureSlots; ++slot) {
        int seen = 0;
        for (int i = 0; i < count; ++i)
            seen += weights[at(i, slot)] > 0.f ? 1 : 0;
        // A scene value seen by one input says nothing about the exposures.
        if (seen < 2)
            continue;
        slotNumber[slot] = slotsInUse++;
        rows += seen;
    }
    const int variables = count - 1 + slotsInUse;
    if (slotsInUse == 0 || variables > rows)
        return HDR_MERGE_TOO_LITTLE_DATA;

    cv::Mat lhs = cv::Mat::zeros(rows, variables, CV_32F);
    cv::Mat rhs = cv::Mat::zeros(rows, 1, CV_32F);
    int row = 0;
    for (int slot = 0; slot < kExposureSlots; ++slot) {
        if (slotNumber[slot] < 0)
            continue;
        for (int i = 0; i < count; ++i) {
            const float w = weights[at(i, slot)];
            if (!(w > 0.f))
                continue;
            float* r = lhs.ptr<float>(row);
            if (i > 0)
                r[i - 1] = -w;
            r[count - 1 + slotNumber[slot]] = -w;
            rhs.at<float>(row) = -w * samples[at(i, slot)];
            ++row;
        }
    }
    cv::Mat solution;
    if (!cv::solve(lhs, rhs, solution, cv::DECOMP_SVD))
        return HDR_MERGE_TOO_LITTLE_DATA;
    for (int i = 1; i < count; ++i) {
        if (!std::isfinite(solution.at<float>(i - 1)))
            return HDR_MERGE_TOO_LITTLE_DATA;
    }
    exposures[0] = 0.f;
    for (int i = 1; i < count; ++i)
        exposures[i] = solution.at<float>(i - 1);
    return HDR_MERGE_OK;
}

namespace {

// The sample value (levels scale) below which a share `q` of a histogram lies.
int quantileValue(const float* cdf, int levels, float q)
{
    for (int v = 0; v < levels; ++v) {
        if (cdf[v] >= q)
            return v;
    }
    return levels - 1;
}

// A bracket whose black is lifted (film, a picture style, a scanner): the
// darkest values of every frame sit on a floor that carries no exposure.
// Quantiles of a frame that lie near that floor would say that frames two
// stops apart differ by a fraction of a stop, or by less than nothing.
// Samples whose linear value is not at least four times the floor's (three
// quarters signal) are dropped. A floor below 4 of 255 counts as black.
void dropSamplesNearTheFloor(const float* histograms, int count, int levels, float* samples, float* weights,
                             const TransferCurve& curve)
{
    const int lifted = 4 * (levels / 256);
    for (int c = 0; c < 3; ++c) {
        int floor = levels - 1;
        for (int i = 0; i < count; ++i)
            floor = std::min(floor, quantileValue(histograms + (static_cast<size_t>(i) * 3 + c) * levels, levels, 0.005f));
        if (floor < lifted)
            continue;
        const float limit = std::log2(4.f * curveToLinear(curve, static_cast<float>(floor) / static_cast<float>(levels)));
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < kExposureQuantiles; ++k) {
                const size_t index = static_cast<size_t>(3 * i + c) * kExposureQuantiles + k;
                if (weights[index] > 0.f && samples[index] < limit) {
                    samples[index] = -1.f;
                    weights[index] = -1.f;
                }
            }
        }
    }
}

// Whether input i has a sample in a slot that another input shares: only
// then does the solve hold an equation for its exposure.
bool hasEquations(int count, int i, const float* weights)
{
    for (int slot = 0; slot < kExposureSlots; ++slot) {
        const auto at = [slot](int input) {
            return static_cast<size_t>(3 * input + slot % 3) * kExposureQuantiles + slot / 3;
        };
        if (!(weights[at(i)] > 0.f))
            continue;
        for (int j = 0; j < count; ++j) {
            if (j != i && weights[at(j)] > 0.f)
                return true;
        }
    }
    return false;
}

float medianOf(std::vector<float> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Offsets of inputs sorted darkest first rise, each step at least a quarter
// of the typical one. A bracket whose typical step is under half a stop
// (identical frames, or nearly) is taken as it is.
bool stepsAreCredible(const std::vector<float>& exposures)
{
    std::vector<float> steps;
    for (size_t i = 1; i < exposures.size(); ++i)
        steps.push_back(exposures[i] - exposures[i - 1]);
    if (steps.empty())
        return true;
    const float typical = medianOf(steps);
    if (!(typical > 0.5f))
        return true;
    return std::all_of(steps.begin(), steps.end(), [typical](float s) { return s >= 0.25f * typical; });
}

// Solves the offsets of the inputs that have equations among themselves;
// the others take the typical step between those from their nearest
// neighbour with a say (between two, in proportion). Input 0 stays the
// anchor. Leaves `exposures` as they are when fewer than two inputs have a
// say or the solve finds too little.
void solveAmongInputsWithASay(int count, const std::vector<float>& samples, const std::vector<float>& weights,
                              std::vector<float>& exposures)
{
    std::vector<int> said;
    for (int i = 0; i < count; ++i) {
        if (hasEquations(count, i, weights.data()))
            said.push_back(i);
    }
    const int n = static_cast<int>(said.size());
    if (n < 2)
        return;
    std::vector<float> subSamples(static_cast<size_t>(n) * kExposureSlots);
    std::vector<float> subWeights(subSamples.size());
    for (int k = 0; k < n; ++k) {
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(said[k]) * kExposureSlots, kExposureSlots,
                    subSamples.begin() + static_cast<std::ptrdiff_t>(k) * kExposureSlots);
        std::copy_n(weights.begin() + static_cast<std::ptrdiff_t>(said[k]) * kExposureSlots, kExposureSlots,
                    subWeights.begin() + static_cast<std::ptrdiff_t>(k) * kExposureSlots);
    }
    std::vector<float> solved(n, 0.f);
    if (solveExposureOffsets(n, solved.data(), subSamples.data(), subWeights.data()) != HDR_MERGE_OK)
        return;
    // The typical step between neighbours with a say, per input between them.
    std::vector<float> steps;
    for (int k = 1; k < n; ++k)
        steps.push_back((solved[k] - solved[k - 1]) / static_cast<float>(said[k] - said[k - 1]));
    const float step = std::max(0.f, medianOf(steps));
    std::vector<float>& e = exposures;
    for (int k = 0; k < n; ++k)
        e[said[k]] = solved[k];
    for (int i = said.front() - 1; i >= 0; --i)
        e[i] = e[i + 1] - step;
    for (int k = 1; k < n; ++k) {
        for (int i = said[k - 1] + 1; i < said[k]; ++i)
            e[i] = e[said[k - 1]] + (e[said[k]] - e[said[k - 1]]) * static_cast<float>(i - said[k - 1])
                / static_cast<float>(said[k] - said[k - 1]);
    }
    for (int i = said.back() + 1; i < count; ++i)
        e[i] = e[i - 1] + step;
    const float anchor = e[0];
    for (float& v : e)
        v -= anchor;
}

} // namespace

int estimateExposures(HdrMergeContext* context)
{
    if (!context)
        return HDR_MERGE_TOO_LITTLE_DATA;
    if (!context->exposures.empty())
        return HDR_MERGE_ALREADY_SET;
    const int count = context->count();
    context->exposures.assign(count, 0.f);
    if (count < 2 || !context->cropInsideFrame())
        return HDR_MERGE_OK; // nothing to relate: the one input is the anchor

    const int levels = context->levels;
    std::vector<float> histograms(static_cast<size_t>(count) * 3 * levels);
    buildChannelCdfs(context->images, levels, histograms.data(), context->crop);
    std::vector<float> samples(static_cast<size_t>(count) * kExposureSlots);
    std::vector<float> weights(samples.size());
    sampleCdfQuantiles(histograms.data(), count, levels, samples.data(), weights.data(), context->transfer);
    std::vector<float>& e = context->exposures;
    solveExposureOffsets(count, e.data(), samples.data(), weights.data());
    if (stepsAreCredible(e))
        return HDR_MERGE_OK;

    // The inputs are sorted darkest first, so the offsets must rise; where a
    // step went backwards or nearly vanished, frames that are nearly black on
    // a lifted floor misled the solve. Without the samples near the floor
    // such frames have no say: the others are solved among themselves, and
    // these take the bracket's typical step from their nearest neighbour
    // with a say.
    dropSamplesNearTheFloor(histograms.data(), count, levels, samples.data(), weights.data(), context->transfer);
    solveAmongInputsWithASay(count, samples, weights, e);
    return HDR_MERGE_OK;
}

} // namespace Vesk
