// Raw development of a 24-megapixel kit DNG, stage by stage.
//
// Builds a 6000 x 4000 RGGB mosaic from a real photo (upsampled by nearest
// neighbour, so its edges stay sharp; linearised;
// the camera's colours sRGB), writes it as an uncompressed 16-bit DNG and as
// a DNG of lossless JPEG tiles, then develops each at shrink 1 and 3 in a
// child process of its own, so that the peak memory printed is the
// development's alone. At shrink 1 the child also prints the linear CPSNR of
// the result against the truth, beside OpenCV's bilinear demosaic.
//
//   bench_raw [folder for the two files]      (default: a temporary folder)

#include "RawDevelopTestSupport.h"

#include "raw/RawDemosaic.h"
#include "raw/RawOutputStage.h"
#include "picturefiles/ImageImportProgress.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

extern char** environ;

using namespace Vesk;
using namespace RawTestKit;
using Clock = std::chrono::steady_clock;

namespace {

const int kWidth = 6000;
const int kHeight = 4000;
#ifndef BENCH_RAW_UPSAMPLING
#define BENCH_RAW_UPSAMPLING cv::INTER_NEAREST
#endif

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// CPU time of the whole process (every thread): beside the wall time it shows
// how much work a stage is when the machine is shared.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

cv::Mat truthPicture()
{
    const cv::Mat photo = readPhoto(QStringLiteral(BRIVANE_TEST_DATA_DIR "/kde_FallenLeaf_2560x1600.jpg"));
    if (photo.empty())
        return cv::Mat();
    cv::Mat large;
    cv::resize(photo, large, cv::Size(kWidth, kHeight), 0, 0, BENCH_RAW_UPSAMPLING);
    return linearise(large);
}

double cpsnr(const cv::Mat& developed, const cv::Mat& truth, int offset, int margin, bool encoded)
{
    std::vector<double> decodeTable(65536);
    for (int i = 0; i < 65536; ++i)
        decodeTable[i] = encoded ? srgbToLinear(i / 65535.0) * 65535.0 : i;
    double squares = 0;
    long long count = 0;
    for (int y = margin; y < developed.rows - margin; ++y) {
        for (int x = margin; x < developed.cols - margin; ++x) {
            const cv::Vec3w d = developed.at<cv::Vec3w>(y, x);
            const cv::Vec3w t = truth.at<cv::Vec3w>(y + offset, x + offset);
            for (int c = 0; c < 3; ++c) {
                const double e = decodeTable[d[c]] - t[c];
                squares += e * e;
                ++count;
            }
        }
    }
    return 10 * std::log10(65535.0 * 65535.0 / (squares / count));
}

// One development in this process: the importer's calls, timed.
int developOnce(const QString& path, int shrink)
{
    std::map<int, Clock::time_point> marks;
    std::map<int, double> cpuMarks;
    startImportProgress(1);
    setImportLog(&marks, [&](const QString& text, int, int channel) {
        if (channel == 1) {
            marks[text.toInt()] = Clock::now();
            cpuMarks[text.toInt()] = processCpuSeconds();
        }
    });
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    RawDevelopContext* context = createRawDevelopContext();
    context->demosaicMethod = QStringLiteral("hphd");
    beginRawDevelopment(context);
    const int code = developRawImage(path);
    const auto developed = Clock::now();
    const double cpuDeveloped = processCpuSeconds();
    if (code != 1) {
        std::printf("  development failed: %d\n", code);
        return 1;
    }
    int width = 0, height = 0;
    getRawOutputSize(width, height);
    const cv::Mat picture = convertRawToImage(0, width, height, shrink);
    const auto converted = Clock::now();
    const double cpuConverted = processCpuSeconds();
    const double peak = peakMegabytes();
    clearImportLog(&marks);

    auto stage = [&](const char* name, int from, int to) {
        if (marks.count(from) && marks.count(to))
            std::printf("    %-34s %7.3f s  (cpu %6.3f s)\n", name, seconds(marks[from], marks[to]),
                        cpuMarks[to] - cpuMarks[from]);
    };
    std::printf("  %s, shrink %d, %d threads: %d x %d\n", qPrintable(path.section('/', -1)), shrink,
                omp_get_max_threads(), picture.cols, picture.rows);
    stage("read, identify", 10, 20);
    stage("load, black, scale, merge greens", 20, 30);
    stage("pixel plane, matrices", 30, 35);
    stage("hphd vertical pass", 40, 60);
    stage("hphd horizontal pass", 60, 70);
    stage("hphd green", 70, 80);
    std::printf("    %-34s %7.3f s  (cpu %6.3f s)\n", "output stage (convertRawToImage)", seconds(developed, converted),
                cpuConverted - cpuDeveloped);
    std::printf("    %-34s %7.3f s  (cpu %6.3f s)\n", "total", seconds(start, converted), cpuConverted - cpuStart);
    std::printf("    %-34s %7.1f MB\n", "peak memory (resident)", peak);
    // FNV-1a of the picture's bytes: a speed change must leave it as it was.
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < picture.rows; ++y) {
        const unsigned char* row = picture.ptr<unsigned char>(y);
        for (std::size_t i = 0; i < picture.cols * picture.elemSize(); ++i)
            hash = (hash ^ row[i]) * 1099511628211ull;
    }
    std::printf("    %-34s %016llx\n", "picture checksum", static_cast<unsigned long long>(hash));

    if (shrink == 1) {
        const cv::Mat truth = truthPicture();
        const double ours = cpsnr(picture, truth, 4, 12, true);
        const std::vector<std::uint16_t> samples = mosaicRggb(truth);
        const cv::Mat mosaic(kHeight, kWidth, CV_16UC1, const_cast<std::uint16_t*>(samples.data()));
        cv::Mat bilinear;
        cv::demosaicing(mosaic, bilinear, cv::COLOR_BayerBG2BGR);
        const double reference = cpsnr(bilinear, truth, 0, 16, false);
        std::printf("    linear CPSNR: %.2f dB (bilinear cv::demosaicing: %.2f dB)\n", ours, reference);
    }
    endRawDevelopment();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--develop") == 0)
        return developOnce(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));

    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const cv::Mat truth = truthPicture();
    if (truth.empty()) {
        std::fprintf(stderr, "bench_raw: cannot read the photo\n");
        return 1;
    }
    KitDngOptions options = srgbKitDng(truth);
    const QString plain = folder + "/leaf_plain.dng";
    const QString tiled = folder + "/leaf_ljpeg_tiles.dng";
    const auto t0 = Clock::now();
    if (!writeBytes(plain, writeKitDng(options)))
        return 1;
    options.losslessTiles = true;
    if (!writeBytes(tiled, writeKitDng(options)))
        return 1;
    std::printf("wrote the two DNG files in %.1f s\n", seconds(t0, Clock::now()));

    for (const QString& file : {plain, tiled}) {
        for (const char* shrink : {"1", "3"}) {
            const QByteArray path = file.toLocal8Bit();
            char* child[] = {argv[0], const_cast<char*>("--develop"), const_cast<char*>(path.constData()),
                             const_cast<char*>(shrink), nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, argv[0], nullptr, nullptr, child, environ) != 0)
                return 1;
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    return 0;
}
