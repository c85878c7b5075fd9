// Writes a 6000 x 4000 radiance picture (courtyard_256x128.exr upsampled)
// with each HDR writer and, for comparison, with the libraries' own writers:
//   - the engine's Radiance writer against FreeImage's Radiance save of the
//     same radiance (an RGBF bitmap, FIF_HDR);
//   - Pelmard's writeEXR against OpenEXR's own OutputFile write of the same
//     half data with the same (PIZ) compression.
// Only the writes are timed: the bitmap and the half data are made before.
//
//   bench_hdr_writers [output folder] [--runs N] [--size WxH]
//
// The files are written into the output folder, or without one into a
// temporary folder of the bench's own, and removed at the end.

#include "BenchData.h"
#include "ExrScene.h"
#include "Pelmard.h"

#include "algorithms/RadianceWriter.h"
#include "scene/CPlanarImage.h"

#include <FreeImage.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>
#include <half.h>

#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <omp.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The merge result's form: chroma-ratio planes and luminance, as the merge
// node splits a float picture.
void split(const cv::Mat& bgr, Vesk::CPlanarImage& planes, std::vector<float>& luminance)
{
    // The plane and luminance buffers are sized here, before the parallel loop, so the threads
    // only fill them. Elements are addressed as y * cols + x, which counts on planes stored
    // without padding between rows.
    planes = Vesk::CPlanarImage(bgr.cols, bgr.rows);
    luminance.assign(planes.planeSize(), 0.0f);
    float* b = planes.plane(0);
    float* g = planes.plane(1);
    float* r = planes.plane(2);
#pragma omp parallel for
    // Each thread writes only the elements of its own rows, so no locking is needed.
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3f c = bgr.at<cv::Vec3f>(y, x);
            const std::size_t i = std::size_t(y) * std::size_t(bgr.cols) + std::size_t(x);
            // OpenCV keeps the channels as B, G, R, so c[2] is red and takes the weight 0.299. A
            // pixel (0.5, 1, 2) gives L = 0.598 + 0.587 + 0.057 = 1.242 and the ratios 0.403,
            // 0.805 and 1.610.
            float L = float(0.299f * double(c[2]) + 0.587f * double(c[1]) + 0.114f * double(c[0]));
            // A black pixel, or one with a negative sum, would have no usable ratio. It becomes
            // neutral, with all ratios 1 and a tiny positive luminance, so nothing is divided by
            // zero.
            if (L < 1e-40f) {
                L = 1e-40f;
                b[i] = g[i] = r[i] = 1.0f;
            } else {
                const float inv = 1.0f / L;
                b[i] = c[0] * inv;
                g[i] = c[1] * inv;
                r[i] = c[2] * inv;
            }
            luminance[i] = L;
        }
}

// Wall-clock time of one call in seconds, on a clock that never steps back. The call's own result
// comes out through ok; a time is returned even when it failed, so the caller has to check ok.
double seconds(const std::function<bool()>& run, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Size in bytes, or -1 if the file cannot be queried.
long long fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// One writer under test: run writes the file at path and returns true on success. The times stay
// in run order until the report sorts them.
struct Timing {
    const char* name;
    std::string path;
    std::function<bool()> run;
    std::vector<double> times;
};

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    int runs = 3;
    int width = 6000, height = 4000;
    for (int i = 1; i < argc; ++i) {
        // At least one run is forced, since the report reads the first and the middle element of
        // times. Text that is no number counts as 0 and so becomes 1.
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else
            folder = argv[i];
    }
    // Declared at function level because the folder is deleted with this object, which has to
    // outlive all the writes.
    QTemporaryDir scratch;
    if (folder.empty()) {
        if (!scratch.isValid()) {
            std::fprintf(stderr, "cannot make a temporary folder: %s\n", qPrintable(scratch.errorString()));
            return 1;
        }
        folder = scratch.path().toStdString();
    }

    const std::string scenePath = benchDataFile("courtyard_256x128.exr");
    if (!benchInputReadable(scenePath, "the radiance is made from the repository's test material"))
        return 1;
    const cv::Mat source = readExrScene(scenePath);
    cv::Mat scene;
    // The target size is given outright, so the source's proportions are not kept.
    cv::resize(source, scene, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    Vesk::CPlanarImage planes;
    std::vector<float> luminance;
    split(scene, planes, luminance);
    const std::size_t pixels = planes.planeSize();

    // The same radiance for the libraries' own writers, formed as the
    // writers form it.
    FreeImage_Initialise(FALSE);
    FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGBF, width, height);
    std::vector<half> halfR(pixels), halfG(pixels), halfB(pixels);
    for (int y = 0; y < height; ++y) {
        // FreeImage numbers scanlines from the bottom: with a height of 4000, picture row 0 goes
        // to scanline 3999. The half arrays stay top-down, as OpenEXR expects them.
        FIRGBF* line = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bitmap, height - 1 - y));
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            // Ratio times luminance gives the radiance back, as 1.610 * 1.242 = 2.0 for red. Plane
            // 2 is red and plane 0 blue.
            line[x].red = planes.plane(2)[i] * luminance[i];
            line[x].green = planes.plane(1)[i] * luminance[i];
            line[x].blue = planes.plane(0)[i] * luminance[i];
            // The 1e-40 of black pixels is below the half range and becomes 0.
            halfR[i] = half(line[x].red);
            halfG[i] = half(line[x].green);
            halfB[i] = half(line[x].blue);
        }
    }
    // With a count of 0 OpenEXR works in the calling thread alone. A count already set is kept.
    if (Imf::globalThreadCount() == 0)
        Imf::setGlobalThreadCount(int(std::thread::hardware_concurrency()));

    // The order matters: the lambdas and the final ratios address the entries by index. The run
    // members are filled afterwards because they refer to this vector themselves.
    std::vector<Timing> timings = {
        {"Radiance: engine writer", folder + "/bench_hdr_writers_engine.hdr", {}, {}},
        {"Radiance: FreeImage save", folder + "/bench_hdr_writers_freeimage.hdr", {}, {}},
        {"OpenEXR: Pelmard writeEXR", folder + "/bench_hdr_writers_pelmard.exr", {}, {}},
        {"OpenEXR: OutputFile, half PIZ", folder + "/bench_hdr_writers_openexr.exr", {}, {}},
    };
    // The writer receives ratios and luminance separately, so whatever it does to combine them
    // counts in its time.
    timings[0].run = [&] { return Vesk::writeRadianceFile(planes.mat(), timings[0].path.c_str(), luminance.data()); };
    timings[1].run = [&] { return FreeImage_Save(FIF_HDR, bitmap, timings[1].path.c_str(), 0) != FALSE; };
    // writeEXR reports success as 0, turned into true here.
    timings[2].run = [&] {
        return writeEXR(timings[2].path.c_str(), planes.plane(0), planes.plane(1), planes.plane(2), luminance.data(),
                        width, height)
            == 0;
    };
    timings[3].run = [&] {
        // OpenEXR reports errors by exception. The file object also lives inside this block, so
        // finishing and closing the file is part of the measured time.
        try {
            Imf::Header header(width, height);
            header.compression() = Imf::PIZ_COMPRESSION;
            for (const char* name : {"R", "G", "B"})
                header.channels().insert(name, Imf::Channel(Imf::HALF));
            Imf::OutputFile file(timings[3].path.c_str(), header, Imf::globalThreadCount());
            Imf::FrameBuffer frame;
            // Strides are in bytes: 6000 pixels of 2 bytes make rows of 12000.
            const std::size_t row = sizeof(half) * std::size_t(width);
            frame.insert("R", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(halfR.data()), sizeof(half), row));
            frame.insert("G", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(halfG.data()), sizeof(half), row));
            frame.insert("B", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(halfB.data()), sizeof(half), row));
            file.setFrameBuffer(frame);
            file.writePixels(height);
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "OpenEXR: %s\n", e.what());
            return false;
        }
    };

    std::printf("%d x %d radiance from courtyard_256x128.exr; %d OpenMP threads, %d OpenEXR threads; %d runs\n", width,
                height, omp_get_max_threads(), Imf::globalThreadCount(), runs);
    // Interleaved runs, so a change in the machine's load touches every writer.
    for (int run = 0; run < runs; ++run)
        for (Timing& t : timings) {
            bool ok = false;
            t.times.push_back(seconds(t.run, ok));
            if (!ok) {
                std::fprintf(stderr, "%s failed\n", t.name);
                return 1;
            }
        }
    for (Timing& t : timings) {
        // Sorting puts the best time first and the median at size / 2: index 1 of 3 runs, the
        // upper middle one of 4. The ratios below rely on this order too.
        std::sort(t.times.begin(), t.times.end());
        std::printf("%-32s best %.3f s, median %.3f s; %.1f MB\n", t.name, t.times.front(),
                    t.times[t.times.size() / 2], double(fileSize(t.path)) / 1e6);
    }
    // Below 1 the first-named writer is the faster: 0.30 s against 0.60 s prints 0.50.
    std::printf("ratios (median): engine / FreeImage %.2f, Pelmard / OpenEXR %.2f\n",
                timings[0].times[runs / 2] / timings[1].times[runs / 2],
                timings[2].times[runs / 2] / timings[3].times[runs / 2]);
    // The second writer's lambda refers to this bitmap, so it can be released only after the last
    // run, and before the library shuts down.
    FreeImage_Unload(bitmap);
    FreeImage_DeInitialise();
    for (const Timing& t : timings)
        std::remove(t.path.c_str());
    return 0;
}
