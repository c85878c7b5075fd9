// Speed of the engine's SURF on a 1200 x 800 grey picture, the largest level
// that alignment detects features on.
//
//   bench_surf [benchmark flags] [picture]
//
// The picture (any format FreeImage reads; default: the grey photograph of
// the test data) is converted to grey, scaled to cover 1200 x 800 and cut to
// that size. Each case runs with 1 thread and with every core.
//
// OpenMP threads spin while they wait by default; on a machine already busy
// with other work that costs more than it saves, and OMP_WAIT_POLICY=passive
// gives the steadier figure.

#include "hdrmerge/SurfExtractor.h"

#include "SurfTestPictures.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

cv::Mat g_picture;

cv::Mat coverAndCut(const cv::Mat& grey, int width, int height)
{
    const double s = std::max(double(width) / grey.cols, double(height) / grey.rows);
    cv::Mat scaled;
    cv::resize(grey, scaled, cv::Size(), s, s, s < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
    return scaled(cv::Rect((scaled.cols - width) / 2, (scaled.rows - height) / 2, width, height)).clone();
}

int threadsFor(const benchmark::State& state)
{
    return state.range(0) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(0));
}

void BM_SurfExtract(benchmark::State& state)
{
    omp_set_num_threads(threadsFor(state));
    const Vesk::SurfExtractor surf;
    std::vector<Vesk::SurfKeypoint> keypoints;
    cv::Mat descriptors;
    for (auto _ : state) {
        surf.extract(g_picture, Vesk::SurfExtractor::kDefaultHessianThreshold, keypoints, descriptors);
        benchmark::DoNotOptimize(descriptors.data);
    }
    state.counters["keypoints"] = static_cast<double>(keypoints.size());
    state.counters["threads"] = threadsFor(state);
}

void BM_SurfDetect(benchmark::State& state)
{
    omp_set_num_threads(threadsFor(state));
    const Vesk::SurfExtractor surf;
    std::vector<Vesk::SurfKeypoint> keypoints;
    for (auto _ : state) {
        surf.detect(g_picture, Vesk::SurfExtractor::kDefaultHessianThreshold, keypoints);
        benchmark::DoNotOptimize(keypoints.data());
    }
    state.counters["keypoints"] = static_cast<double>(keypoints.size());
    state.counters["threads"] = threadsFor(state);
}

// Argument: thread count, 0 for every core.
BENCHMARK(BM_SurfExtract)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SurfDetect)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string path = argc > 1 ? argv[1] : std::string(BRIVANE_TEST_DATA_DIR) + "/kart_green_400x266.jpg";
    const cv::Mat grey = SurfTest::loadGrey(path);
    if (grey.empty()) {
        std::fprintf(stderr, "bench_surf: cannot read %s\n", path.c_str());
        return 1;
    }
    g_picture = coverAndCut(grey, 1200, 800);
    std::printf("picture: %s, %dx%d grey\n", path.c_str(), g_picture.cols, g_picture.rows);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
