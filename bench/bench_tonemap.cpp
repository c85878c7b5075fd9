// Tone-maps real HDR pictures with each operator at its default settings, the
// way the tone-mapping node drives the library, and an 8-bit photograph with
// the enhancement; prints times and peak memory and writes PNGs to look at.
//
//   bench_tonemap [output folder] [--hdr FILE]... [--photo FILE]... [--no-large] [--only NAME]
//
// The HDR pictures default to the courtyard and forest panoramas of the
// repository's test material (tests/data/*_1024x512.exr; each --hdr replaces
// them), the photographs to its kde_FallenLeaf_2560x1600.jpg (each --photo
// adds one); every picture is also run upsampled to 24 megapixels. Without an
// output folder the PNGs go to a new folder in the system's temporary folder,
// named on the first line and left there to look at.

#include "BenchData.h"
#include "ExrScene.h"
#include "LDRToneMap.h"
#include "TMOParamBlock.h"
#include "TMOTables.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <omp.h>
#include <stdlib.h>

namespace {

struct HdrInput {
    int width = 0, height = 0;
    std::vector<float> planes; // B, G, R ratios to luminance
    std::vector<float> luminance;
    float maxLum = 0.0f, minLum = 0.0f;
};

// The split of a float picture into luminance and ratios, as the merge node
// does it for an HDR file opened directly.
HdrInput split(const cv::Mat& bgr)
{
    HdrInput in;
    in.width = bgr.cols;
    in.height = bgr.rows;
    const std::size_t n = static_cast<std::size_t>(bgr.cols) * bgr.rows;
    in.planes.resize(3 * n);
    in.luminance.resize(n);
    double mx = 1.17549435e-38, mn = 3.40282347e38;
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3f* row = bgr.ptr<cv::Vec3f>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * bgr.cols + x;
            const float b = row[x][0], g = row[x][1], r = row[x][2];
            float L = static_cast<float>(0.299f * static_cast<double>(r) + 0.587f * static_cast<double>(g) +
                                         0.114f * static_cast<double>(b));
            if (L < 1e-40f) {
                L = 1e-40f;
                in.planes[i] = in.planes[i + n] = in.planes[i + 2 * n] = 1.0f;
            } else {
                const float inv = 1.0f / L;
                in.planes[i] = b * inv;
                in.planes[i + n] = g * inv;
                in.planes[i + 2 * n] = r * inv;
            }
            in.luminance[i] = L;
            mx = std::max(mx, static_cast<double>(L));
            mn = std::min(mn, static_cast<double>(L));
        }
    }
    in.maxLum = static_cast<float>(mx);
    in.minLum = static_cast<float>(mn);
    return in;
}

long statusKb(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    return -1;
}

long peakRssKb() { return statusKb("VmHWM:"); }
long rssKb() { return statusKb("VmRSS:"); }

void resetPeakRss()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// CPU time of the whole process (all threads), seconds. On a busy machine the
// wall time depends on what else runs; the CPU time is the work itself.
double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void noProgress(int) {}

struct OperatorRun {
    const char* name;
    TMOOperator op;
    int strength, second; // second: local lighting (Balancer) or fill light (Enhancer)
};

// Runs one operator as the node does and returns the picture. `extraKb`: what
// the library itself added at its peak, beyond input, work buffer and output.
cv::Mat runOperator(HdrInput& in, const OperatorRun& run, double& secs, double& cpu, double& offsetSecs, long& peakKb,
                    long& extraKb)
{
    cv::Mat out(in.height, in.width, CV_8UC3, cv::Scalar::all(0));
    std::vector<float> work(static_cast<std::size_t>(in.width) * in.height, 0.0f);
    TMOTables tables;
    tables.build();
    TMOParamBlock b;
    std::memset(&b, 0, sizeof b);
    b.width = in.width;
    b.height = in.height;
    b.planes = in.planes.data();
    b.luminance = in.luminance.data();
    b.work = work.data();
    b.maxLuminance = in.maxLum;
    b.clampedMinLuminance = 0.0f; // an HDR file opened directly has none
    b.strength = 1.0f - run.strength / 100.0f;
    b.midTone = 0.5f;
    b.output = out.data;
    b.rowSkip = static_cast<int32_t>(out.step[0] - 3 * in.width);
    tmoAttachTables(b, tables, run.op);
    const auto t1 = std::chrono::steady_clock::now();
    offsetSecs = 0.0;
    if (run.op == TMO_BALANCER) {
        b.detailOrOffset = 1.0f - run.second / 100.0f;
    } else {
        float scratch = 0.0f;
        const float raw = bestGuessOffset(22.0, &scratch, b.maxLuminance, b.clampedMinLuminance, b.width, b.height, 0,
                                          0, 0, b.luminance);
        b.detailOrOffset = tmoScaleOffset(raw);
        if (run.op == TMO_ENHANCER)
            b.fillLight = run.second / 100.0f;
    }
    resetPeakRss();
    const long before = rssKb();
    const auto t2 = std::chrono::steady_clock::now();
    offsetSecs = seconds(t1, t2);
    const double c0 = cpuSeconds();
    const int rc = XDll(&b, noProgress);
    const auto t3 = std::chrono::steady_clock::now();
    cpu = cpuSeconds() - c0;
    if (rc != 0)
        std::fprintf(stderr, "XDll returned %d\n", rc);
    secs = seconds(t2, t3);
    peakKb = peakRssKb();
    extraKb = peakKb - before;
    return out;
}

std::string baseName(const std::string& path)
{
    std::string s = path.substr(path.find_last_of('/') + 1);
    return s.substr(0, s.find_last_of('.'));
}

void benchHdr(const std::string& path, const std::string& outDir, bool large)
{
    cv::Mat bgr = readExrScene(path);
    const OperatorRun runs[] = {{"ltb", TMO_BALANCER, 58, 45}, {"lte", TMO_ENHANCER, 42, 0}, {"ftc", TMO_COMPRESSOR, 58, 0}};
    for (int pass = 0; pass < (large ? 2 : 1); ++pass) {
        HdrInput in;
        std::string tag = baseName(path);
        if (pass == 1) {
            // 24 megapixels at the picture's aspect ratio.
            const double scale = std::sqrt(24.0e6 / (static_cast<double>(bgr.cols) * bgr.rows));
            cv::Mat big;
            // Bilinear: no overshoot at the picture's 20-stop edges, which a
            // cubic kernel would turn into negative light and black seams.
            cv::resize(bgr, big, cv::Size(int(bgr.cols * scale + 0.5), int(bgr.rows * scale + 0.5)), 0, 0,
                       cv::INTER_LINEAR);
            in = split(big);
            tag += "_24mp";
        } else {
            in = split(bgr);
        }
        const double inputMb = (in.planes.size() + in.luminance.size()) * 4.0 / 1048576.0;
        std::printf("%s: %d x %d (%.1f MP), input %.0f MB, luminance %.3g .. %.3g\n", tag.c_str(), in.width,
                    in.height, in.width * double(in.height) / 1e6, inputMb, in.minLum, in.maxLum);
        for (const OperatorRun& run : runs) {
            double best = 1e9, bestCpu = 1e9, offsetSecs = 0.0;
            long peakKb = 0, extraKb = 0;
            cv::Mat out;
            for (int rep = 0; rep < 3; ++rep) {
                double secs, cpu, off;
                long pk, extra;
                out.release();
                out = runOperator(in, run, secs, cpu, off, pk, extra);
                bestCpu = std::min(bestCpu, cpu);
                if (secs < best) {
                    best = secs;
                    offsetSecs = off;
                }
                peakKb = std::max(peakKb, pk);
                extraKb = std::max(extraKb, extra);
            }
            // Peak: the whole process while the operator ran (input, work
            // buffer, output and whatever the library took on top).
            std::printf("  %-4s %6.3f s (cpu %6.3f s)  + bestGuessOffset %.3f s  peak RSS %4.0f MB = %.2f x input, "
                        "library's own %3.0f MB\n",
                        run.name, best, bestCpu, offsetSecs, peakKb / 1024.0, peakKb / 1024.0 / inputMb, extraKb / 1024.0);
            const std::string file = outDir + "/" + tag + "_" + run.name + ".png";
            if (pass == 0) {
                cv::imwrite(file, out);
            } else {
                // The big picture is written as a crop from its centre, at full resolution.
                const cv::Rect r(out.cols * 3 / 8, out.rows * 3 / 8, out.cols / 4, out.rows / 4);
                cv::imwrite(file, out(r));
            }
        }
    }
}

void benchPhoto(const std::string& path, const std::string& outDir, bool large)
{
    cv::Mat src = cv::imread(path, cv::IMREAD_COLOR);
    if (src.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return;
    }
    for (int pass = 0; pass < (large ? 2 : 1); ++pass) {
        cv::Mat in = src;
        std::string tag = baseName(path);
        if (pass == 1) {
            const double scale = std::sqrt(24.0e6 / (static_cast<double>(src.cols) * src.rows));
            cv::resize(src, in, cv::Size(int(src.cols * scale + 0.5), int(src.rows * scale + 0.5)), 0, 0,
                       cv::INTER_CUBIC);
            tag += "_24mp";
        }
        const double inputMb = in.total() * 3.0 / 1048576.0;
        std::printf("%s: %d x %d (%.1f MP), input %.0f MB\n", tag.c_str(), in.cols, in.rows, in.total() / 1e6, inputMb);
        for (int strength : {80, 40}) {
            cv::Mat out(in.size(), CV_8UC3, cv::Scalar::all(0));
            double best = 1e9, bestCpu = 1e9;
            long peakKb = 0, extraKb = 0;
            for (int rep = 0; rep < 3; ++rep) {
                resetPeakRss();
                const long before = rssKb();
                const auto t0 = std::chrono::steady_clock::now();
                const double c0 = cpuSeconds();
                LDRTMO(out.data, in.data, static_cast<int>(in.step[0] - 3 * in.cols), in.cols, in.rows, strength, 3,
                       0, 1, noProgress);
                bestCpu = std::min(bestCpu, cpuSeconds() - c0);
                best = std::min(best, seconds(t0, std::chrono::steady_clock::now()));
                peakKb = std::max(peakKb, peakRssKb());
                extraKb = std::max(extraKb, peakRssKb() - before);
            }
            // The process holds the photo, its 24 MP copy and the result.
            std::printf("  LDRTMO %3d %6.3f s (cpu %6.3f s)  peak RSS %4.0f MB, library's own %3.0f MB\n", strength,
                        best, bestCpu, peakKb / 1024.0, extraKb / 1024.0);
            const std::string file = outDir + "/" + tag + "_ie" + std::to_string(strength) + ".png";
            if (pass == 0)
                cv::imwrite(file, out);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string outDir;
    std::vector<std::string> hdrs;
    std::vector<std::string> photos = {benchDataFile("kde_FallenLeaf_2560x1600.jpg")};
    bool large = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--hdr" && i + 1 < argc)
            hdrs.push_back(argv[++i]);
        else if (a == "--photo" && i + 1 < argc)
            photos.push_back(argv[++i]);
        else if (a == "--no-large")
            large = false;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            outDir = a;
    }
    if (hdrs.empty())
        hdrs = {benchDataFile("courtyard_1024x512.exr"), benchDataFile("forest_1024x512.exr")};
    // --only NAME keeps the pictures whose file name contains NAME.
    const auto wanted = [&only](const std::string& p) {
        return only.empty() || p.substr(p.find_last_of('/') + 1).find(only) != std::string::npos;
    };
    for (const std::string& p : hdrs)
        if (wanted(p) && !benchInputReadable(p, "an OpenEXR picture to tone-map (others given with --hdr)"))
            return 1;
    for (const std::string& p : photos)
        if (wanted(p) && !benchInputReadable(p, "an 8-bit photograph to enhance (others given with --photo)"))
            return 1;
    if (outDir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench_tonemap-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("cannot make a folder for the PNGs");
            return 1;
        }
        outDir = pattern;
    }
    std::printf("PNGs in %s\n", outDir.c_str());
    std::printf("threads: %d\n", omp_get_max_threads());
    for (const std::string& p : hdrs)
        if (wanted(p))
            benchHdr(p, outDir, large);
    for (const std::string& p : photos)
        if (wanted(p))
            benchPhoto(p, outDir, large);
    return 0;
}
