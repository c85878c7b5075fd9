// The detail nodes on a 6000 x 4000 8-bit photograph-like picture: the noise
// node at strengths 50 and 100 beside cv::bilateralFilter with the same
// arguments, and the sharpening node at radius 1.5 (5 taps) and 10 (27 taps),
// amount 100, threshold 0, beside cv::GaussianBlur of the same kernel size
// plus cv::addWeighted, all in one run. Prints the median of a few runs in
// milliseconds and the ratio of each node to its OpenCV counterpart, with
// every thread and again on one thread.
//
//   OMP_WAIT_POLICY=passive build/release/bin/bench_detail [--runs N]

#include "MedianMillis.h"

#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CObjectManager.h"

#include <omp.h>

#include <QDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

// Builds one synthetic picture, puts it in a source entity and runs two algorithm nodes on it,
// each followed by the OpenCV calls it is compared with. The nodes find their input and output
// through the entity names given at creation. The outer loop sets the thread count for OpenMP and
// OpenCV together, so that both sides of a ratio run under the same limit. A missing object or a
// node error ends the program with status 1.
constexpr int Width = 6000;
constexpr int Height = 4000;

SPropertyValue text(const QString& v) { return SPropertyValue(PT_STRING, CAny(v)); }

// Smooth shading, hard-edged shapes, fine texture and sensor noise: what a
// tone-mapped photograph holds, so that neither the filter's edge test nor
// the mask's threshold sees only flat areas or only noise.
cv::Mat photographLike()
{
    cv::Mat picture(Height, Width, CV_8UC3);
    for (int y = 0; y < Height; ++y) {
        cv::Vec3b* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < Width; ++x) {
            // Brightness grows downwards from 60 to nearly 180; at x 3000, y 2000 sky is 120 and
            // the first channel 140.
            const double sky = 60.0 + 120.0 * y / Height;
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>(sky + 40.0 * x / Width),
                               cv::saturate_cast<uchar>(sky * 0.9 + 20.0 * std::sin(x * 0.002)),
                               cv::saturate_cast<uchar>(sky * 0.7 + 30.0 * std::cos(y * 0.003)));
        }
    }
    // The fixed seed gives the same shapes and noise on every run, which keeps timings comparable.
    cv::RNG rng(2026);
    for (int i = 0; i < 400; ++i) {
        const cv::Point centre(rng.uniform(0, Width), rng.uniform(0, Height));
        const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        if (i % 2)
            cv::circle(picture, centre, rng.uniform(20, 400), colour, cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(picture, cv::Rect(centre, cv::Size(rng.uniform(20, 600), rng.uniform(20, 600))), colour,
                          cv::FILLED);
    }
    // Each line drops 300 rows across the width; those starting near the bottom leave the picture
    // and are clipped.
    for (int y = 0; y < Height; y += 7)
        cv::line(picture, cv::Point(0, y), cv::Point(Width - 1, y + 300), cv::Scalar(30, 30, 30), 1, cv::LINE_AA);
    // Signed 16-bit, because about half of the noise (standard deviation 4) is negative and an
    // unsigned type would cut it to 0. The sum is then saturated back to 8 bits.
    cv::Mat noise(Height, Width, CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 4);
    cv::Mat noisy;
    cv::add(picture, noise, noisy, cv::noArray(), CV_8UC3);
    return noisy;
}

// Every radius from 1.9 up gets 27 taps, so adding a radius to the list in main needs a matching
// case here.
int tapsOf(double radius)
{
    return radius < 1.9 ? 5 : 27; // the two radii measured here
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    // A value that is not a number, or is below 1, becomes 1 run; a final --runs without a value
    // is ignored.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));

    const cv::Mat picture = photographLike();
    CBase base(QDir::temp().filePath("bench_detail.cfg"), QMap<QString, QString>());
    CObjectManager manager(&base);
    // Gives null when the created object is not a CImageEntity; the check before the picture is
    // added catches that.
    auto entity = [&](const QString& name) {
        PropertyValueMap values;
        values.insert("name", text(name));
        return dynamic_cast<CImageEntity*>(manager.createObject(nullptr, "ImageEntity", values, false, false));
    };
    CImageEntity* source = entity("Source");
    CImageEntity* target = entity("Target");
    // The two names must match those of the entities created above.
    auto node = [&](const QString& type) {
        PropertyValueMap values;
        values.insert("name", text(type));
        values.insert("source_name", text("Source"));
        values.insert("target_name", text("Target"));
        return manager.createObject(nullptr, type, values, false, false);
    };
    auto* noise = dynamic_cast<CAlgorithmNoise*>(node("AlgorithmNoise"));
    auto* sharpen = dynamic_cast<CAlgorithmSmoothAndSharp*>(node("AlgorithmSmoothAndSharp"));
    if (!source || !target || !noise || !sharpen) {
        std::fprintf(stderr, "cannot make the scene\n");
        return 1;
    }
    source->addImage(picture);

    // Read before the loop, since omp_set_num_threads changes what this call returns. Where the
    // maximum is 1, both passes measure the same thing.
    const int allThreads = omp_get_max_threads();
    for (int threads : {allThreads, 1}) {
        omp_set_num_threads(threads);
        cv::setNumThreads(threads);
        std::printf("\n%d thread(s), %d x %d, median of %d runs\n", threads, Width, Height, runs);
        std::printf("%-34s %10s %12s %7s\n", "case", "node ms", "OpenCV ms", "ratio");

        for (int strength : {50, 100}) {
            // The strength is set between the two enableWork calls and outside the lambda, so the
            // clock covers only work(true).
            noise->enableWork(false);
            noise->setValue(strength);
            noise->enableWork(true);
            const double nodeMs = millis([&] { noise->work(true); }, runs);
            // Asked once after all the runs; a negative value counts as failure and stops before a
            // meaningless ratio is printed.
            if (noise->getLastError(nullptr) < 0) {
                std::fprintf(stderr, "the noise node failed\n");
                return 1;
            }
            // Declared outside the lambda so that its buffer is allocated in the first run and
            // reused by the later ones.
            cv::Mat filtered;
            const double cvMs = millis(
                [&] { cv::bilateralFilter(picture, filtered, 11, strength, 5.0, cv::BORDER_REPLICATE); }, runs);
            const std::string name = "noise, strength " + std::to_string(strength);
            // A ratio above 1 means the node is slower: 300 ms against 200 ms prints 1.50.
            std::printf("%-34s %10.1f %12.1f %7.2f\n", name.c_str(), nodeMs, cvMs, nodeMs / cvMs);
        }

        for (double radius : {1.5, 10.0}) {
            sharpen->enableWork(false);
            // The setter is given hundredths: radius 1.5 is passed as 150 and 10 as 1000.
            sharpen->setRadiusValue(radius * 100);
            sharpen->setAmountValue(100);
            sharpen->setThresholdValue(0);
            sharpen->enableWork(true);
            const double nodeMs = millis([&] { sharpen->work(true); }, runs);
            if (sharpen->getLastError(nullptr) < 0) {
                std::fprintf(stderr, "the sharpening node failed\n");
                return 1;
            }
            const int taps = tapsOf(radius);
            cv::Mat blurred, sharpened;
            const double cvMs = millis(
                [&] {
                    cv::GaussianBlur(picture, blurred, cv::Size(taps, taps), radius, radius, cv::BORDER_REFLECT);
                    // Twice the picture minus the blur equals the picture plus its full difference
                    // from the blur, the counterpart of amount 100: a value of 100 over a blur of
                    // 90 becomes 110. Results outside 0 to 255 are saturated.
                    cv::addWeighted(picture, 2.0, blurred, -1.0, 0.0, sharpened);
                },
                runs);
            // Four characters of the six-decimal text are kept, so the radii appear as 1.50 and
            // 10.0.
            const std::string name = "sharpen, radius " + std::to_string(radius).substr(0, 4) + " ("
                + std::to_string(taps) + " taps)";
            std::printf("%-34s %10.1f %12.1f %7.2f\n", name.c_str(), nodeMs, cvMs, nodeMs / cvMs);
        }
    }
    return 0;
}
