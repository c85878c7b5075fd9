// Times the radiance merge (plain, and with ghost reduction) and the luminance
// split on a 3-exposure bracket of 24 megapixels (6000 x 4000) made in memory,
// at 8 and 16 bits per sample.
//   build/release/bin/bench_merge [--benchmark_filter=...]
// Counters: cpu_ms, the processor time of all threads for one timed step
// (run with OMP_WAIT_POLICY=passive so that idle threads do not spin): on a
// busy machine cpu_ms / cores estimates the unloaded time better than the
// wall clock; peak_rss_MB, the process's peak resident size (inputs and output
// buffers included); step_extra_MB, how far the peak rose above the resident
// size just before the timed step, i.e. what the step itself allocated. Run
// one benchmark per process (with a filter) for clean figures.

#include "hdrmerge/HdrMerge.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Vesk;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kStepsPerStop = 256;
constexpr int kBottomStop = -16; // scene index 0

// The scene as log2 radiance in 1/256 stops per sample (B, G, R): smooth
// gradients with ripples and a fixed pseudo-random texture, about 12 stops.
std::vector<uint16_t> sceneIndex()
{
    std::vector<uint16_t> s(static_cast<size_t>(kWidth) * kHeight * 3);
    {
#pragma omp parallel for schedule(static)
        for (int y = 0; y < kHeight; ++y) {
            uint32_t seed = 0x9e3779b9u ^ static_cast<uint32_t>(y * 2654435761u);
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const float texture = static_cast<float>(seed >> 24) / 255.f - 0.5f;
                const float stops = -10.f + 12.f * static_cast<float>(x) / kWidth
                    + 1.5f * std::sin(static_cast<float>(y) * 0.003f) + 0.3f * texture;
                for (int c = 0; c < 3; ++c) {
                    const float v = (stops + 0.4f * static_cast<float>(c - 1) - kBottomStop) * kStepsPerStop;
                    s[(static_cast<size_t>(y) * kWidth + x) * 3 + c] = static_cast<uint16_t>(std::max(0.f, v));
                }
            }
        }
    }
    return s;
}

// sRGB encoding of the scene at +ev stops, by table.
cv::Mat expose(const std::vector<uint16_t>& scene, int ev, bool sixteen)
{
    const int top = sixteen ? 65535 : 255;
    std::vector<uint16_t> table(65536 + 64 * kStepsPerStop);
    for (size_t i = 0; i < table.size(); ++i) {
        const double linear = std::exp2(static_cast<double>(i) / kStepsPerStop + kBottomStop + ev);
        const double c = std::min(linear, 1.0);
        const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        table[i] = static_cast<uint16_t>(std::lround(encoded * top));
    }
    cv::Mat image(kHeight, kWidth, sixteen ? CV_16UC3 : CV_8UC3);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < kHeight; ++y) {
        const uint16_t* s = scene.data() + static_cast<size_t>(y) * kWidth * 3;
        for (int i = 0; i < kWidth * 3; ++i) {
            if (sixteen)
                image.ptr<uint16_t>(y)[i] = table[s[i]];
            else
                image.ptr<uint8_t>(y)[i] = static_cast<uint8_t>(table[s[i]]);
        }
    }
    return image;
}

const std::vector<cv::Mat>& bracket(bool sixteen)
{
    static std::vector<cv::Mat> eight;
    static std::vector<cv::Mat> wide;
    std::vector<cv::Mat>& images = sixteen ? wide : eight;
    if (images.empty()) {
        const std::vector<uint16_t> scene = sceneIndex();
        images = { expose(scene, -2, sixteen), expose(scene, 0, sixteen), expose(scene, 2, sixteen) };
    }
    return images;
}

double peakRssMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double processCpuMilliseconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec * 1e-3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double currentRssMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;

void BM_MergeExposures(benchmark::State& state)
{
    const bool sixteen = state.range(0) == 16;
    std::vector<cv::Mat> images = bracket(sixteen);
    std::vector<float> planes(3 * kPixels, 0.f);
    const double before = currentRssMegabytes();
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        HdrMergeContext* context = createMerger(images.data(), static_cast<int>(images.size()));
        setDefaultResponse(context);
        state.ResumeTiming();
        const double cpu0 = processCpuMilliseconds();
        float range = 0.f;
        mergeExposures(context, planes.data(), &range);
        benchmark::DoNotOptimize(range);
        cpu += processCpuMilliseconds() - cpu0;
        state.PauseTiming();
        destroyMerger(context);
        delete context;
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["step_extra_MB"] = std::max(0.0, peakRssMegabytes() - before);
    state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(kPixels) * 1e-6 * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MergeExposures)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ghost reduction and the ghost-aware merge on the same bracket: deghostImages
// (transfer curves, reference, mask) and then mergeExposures, both timed.
void BM_DeghostAndMerge(benchmark::State& state)
{
    const bool sixteen = state.range(0) == 16;
    std::vector<cv::Mat> images = bracket(sixteen);
    std::vector<float> planes(3 * kPixels, 0.f);
    const double before = currentRssMegabytes();
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        HdrMergeContext* context = createMerger(images.data(), static_cast<int>(images.size()));
        setDefaultResponse(context);
        state.ResumeTiming();
        const double cpu0 = processCpuMilliseconds();
        deghostImages(context);
        float range = 0.f;
        mergeExposures(context, planes.data(), &range);
        benchmark::DoNotOptimize(range);
        cpu += processCpuMilliseconds() - cpu0;
        state.PauseTiming();
        destroyMerger(context);
        delete context;
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["step_extra_MB"] = std::max(0.0, peakRssMegabytes() - before);
}
BENCHMARK(BM_DeghostAndMerge)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SplitLuminanceAndKey(benchmark::State& state)
{
    std::vector<cv::Mat> images = bracket(false);
    HdrMergeContext* context = createMerger(images.data(), static_cast<int>(images.size()));
    setDefaultResponse(context);
    std::vector<float> merged(3 * kPixels);
    float range = 0.f;
    mergeExposures(context, merged.data(), &range);
    std::vector<float> planes(merged.size(), 0.f);
    std::vector<float> luminance(kPixels, 0.f);
    const double before = currentRssMegabytes();
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(planes.data(), merged.data(), merged.size() * sizeof(float));
        state.ResumeTiming();
        const double cpu0 = processCpuMilliseconds();
        float maxL = 0.f, minL = 0.f, clampedMin = 0.f, offset = 0.f;
        splitLuminanceAndKey(context, luminance.data(), &maxL, &minL, planes.data(), range, &clampedMin, &offset);
        benchmark::DoNotOptimize(offset);
        cpu += processCpuMilliseconds() - cpu0;
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    destroyMerger(context);
    delete context;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["step_extra_MB"] = std::max(0.0, peakRssMegabytes() - before);
}
BENCHMARK(BM_SplitLuminanceAndKey)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
