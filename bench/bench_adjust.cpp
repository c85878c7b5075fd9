// The one-pass apply of the global adjustments on a 24-megapixel picture,
// 8-bit and 16-bit, on 1 and 8 threads, each case beside a plain memcpy of
// the same source picture in the same run. Prints the best of a few runs in
// milliseconds and the ratio to the copy.
//
// The source is a photograph scaled up to 6000 x 4000; the usual set runs a
// second time on uniform noise, the worst case for the pass (every pixel
// saturated, the curve tables read at random).
//
//   OMP_WAIT_POLICY=passive build/release/bin/bench_adjust [repeats]

#include "algorithms/ApplyAlgColorMap.h"
#include "algorithms/SAlgColorMap.h"
#include "algorithms/TransformParam.h"

#include <omp.h>

#include <FreeImage.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

constexpr int Width = 6000;
constexpr int Height = 4000;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The best wall time of a few runs, and the calling thread's processor time
// in that run (the whole work on one thread: a figure a busy machine
// disturbs less than the wall time).
struct Timing {
    double wallMs = 1e30;
    double cpuMs = 0;
};

Timing best(int repeats, const std::function<void()>& run)
{
    Timing timing;
    for (int i = 0; i < repeats; ++i) {
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto stop = std::chrono::steady_clock::now();
        const double wall = std::chrono::duration<double, std::milli>(stop - start).count();
        if (wall < timing.wallMs) {
            timing.wallMs = wall;
            timing.cpuMs = threadCpuMs() - cpuStart;
        }
    }
    return timing;
}

// Brightness, contrast and a curve (the curve stage), saturation, white
// balance.
void usualSet(SAlgColorMap& cm)
{
    int curve[SAlgColorMap::CurveSize];
    for (int i = 0; i < SAlgColorMap::CurveSize; ++i) {
        const double x = i / 1023.0;
        curve[i] = static_cast<int>(std::lround(1023.0 * std::pow(x, 0.8)));
    }
    composeCurve(curve, &cm);
    for (int i = 0; i < SAlgColorMap::CurveSize; ++i) {
        const double x = i / 1023.0;
        curve[i] = static_cast<int>(std::lround(1023.0 * std::clamp(0.5 + (x - 0.5) * 1.2, 0.0, 1.0)));
    }
    composeCurve(curve, &cm);
    cm.saturationGain = 256 + 20 * 256 / 100;
    cm.wbGainRed = 9000;
    cm.wbGainGreen = 8192;
    cm.wbGainBlue = 7600;
    cm.pipelineFlags |= SAlgColorMap::WhiteBalanceValid;
}

// The test photograph, scaled up with a cubic filter; 16-bit as v·257.
cv::Mat photo(int type)
{
    const char* path = BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg";
    FIBITMAP* loaded = FreeImage_Load(FIF_JPEG, path, JPEG_ACCURATE);
    if (!loaded) {
        std::fprintf(stderr, "bench_adjust: cannot read %s\n", path);
        std::exit(2);
    }
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    const int w = static_cast<int>(FreeImage_GetWidth(rgb));
    const int h = static_cast<int>(FreeImage_GetHeight(rgb));
    cv::Mat small(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        std::memcpy(small.ptr(y), FreeImage_GetScanLine(rgb, h - 1 - y), std::size_t(w) * 3);
    FreeImage_Unload(rgb);
    cv::Mat big;
    cv::resize(small, big, cv::Size(Width, Height), 0, 0, cv::INTER_CUBIC);
    if (type == CV_16UC3)
        big.convertTo(big, CV_16UC3, 257.0);
    return big;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string text;
    std::getline(file, text);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("bench_adjust: %d x %d, best of %d, load %s\n", Width, Height, repeats, loadAverage().c_str());

    struct Setting {
        const char* name;
        std::function<void(SAlgColorMap&)> set;
        bool window;
    };
    const std::vector<Setting> settings = {
        {"(a) fresh", [](SAlgColorMap&) {}, false},
        {"(b) usual", usualSet, false},
        {"(c) usual+vignette",
         [](SAlgColorMap& cm) {
             usualSet(cm);
             cm.vignetteAmount = -40;
             cm.vignetteMidpoint = 20;
         },
         false},
        {"(d) usual+aberration",
         [](SAlgColorMap& cm) {
             usualSet(cm);
             cm.aberrationRed = 30;
             cm.aberrationBlue = -25;
         },
         false},
        {"(e) usual+window", usualSet, true},
    };
    const auto window = TransformParam::make(1500, 1000, Width * 2, Height * 2);

    for (int type : {CV_8UC3, CV_16UC3}) {
        const cv::Mat source = photo(type);
        cv::Mat noise(Height, Width, type);
        cv::randu(noise, 0, type == CV_8UC3 ? 256 : 65536);
        cv::Mat copy(Height, Width, type);
        cv::Mat target(Height, Width, CV_8UC3);
        const std::size_t bytes = source.total() * source.elemSize();
        for (int threads : {1, 8}) {
            omp_set_num_threads(threads);
            const Timing copyTime = best(repeats, [&] { std::memcpy(copy.data, source.data, bytes); });
            std::printf("\n%s, %d thread%s: memcpy %.1f ms, cpu %.1f ms (%zu MB)\n",
                        type == CV_8UC3 ? "8-bit" : "16-bit", threads, threads == 1 ? "" : "s", copyTime.wallMs,
                        copyTime.cpuMs, bytes / 1000000);
            for (const Setting& setting : settings) {
                std::unique_ptr<SAlgColorMap, void (*)(SAlgColorMap*)> cm(createAlgColorMap(), &releaseAlgColorMap);
                setting.set(*cm);
                const TransformParam* view = setting.window ? window.get() : nullptr;
                bool ok = true;
                const Timing time
                    = best(repeats, [&] { ok = applyAlgColorMap(view, source, nullptr, target, *cm) && ok; });
                std::printf("  %-22s %8.1f ms  %6.1f x copy", setting.name, time.wallMs, time.wallMs / copyTime.wallMs);
                if (threads == 1)
                    std::printf("   cpu %8.1f ms  %6.1f x copy's cpu", time.cpuMs, time.cpuMs / copyTime.cpuMs);
                std::printf("%s\n", ok ? "" : "  REFUSED");
            }
            std::unique_ptr<SAlgColorMap, void (*)(SAlgColorMap*)> cm(createAlgColorMap(), &releaseAlgColorMap);
            usualSet(*cm);
            const Timing time = best(repeats, [&] { applyAlgColorMap(nullptr, noise, nullptr, target, *cm); });
            std::printf("  %-22s %8.1f ms  %6.1f x copy\n", "(b) usual, on noise", time.wallMs,
                        time.wallMs / copyTime.wallMs);
        }
    }
    std::printf("\nload after: %s\n", loadAverage().c_str());
    return 0;
}
