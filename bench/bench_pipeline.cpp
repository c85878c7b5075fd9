// The whole save chain of the pipeline scene "bracket_to_files.vesk", from
// three 24-megapixel JPEG files to a saved JPEG: import, aligned merge,
// Balancer, noise reduction, crop (whole picture), rotation (none), the
// global adjustments, sharpening and the save.
//
//   OMP_WAIT_POLICY=passive build/release/bin/bench_pipeline [--runs N] [scene.exr]
//
// The bench writes the bracket itself: the scene (default
// courtyard_256x128.exr of the test data) magnified to 6000 x 4000
// (bilinear), its median luminance put at 0.18, exposed at -2, 0 and +2 EV
// with the sRGB curve, the outer frames shifted a few pixels, saved as JPEG
// (quality 90). It then runs the scene twice per round: once stage by stage
// (every node's chain link cut, each node run on its own and timed), once
// whole, as the save worker drives it (the importer's work, then the noise
// node's). Figures are the best of N rounds (default 1): wall clock and
// processor time of all threads; and the peak resident memory.

#include "BracketSynth.h"
#include "ExrScene.h"
#include "ManagerFixture.h"

#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmSave.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CROIMaker.h"
#include "scene/CImageImporter.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/resource.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ManagerTest;

namespace {

// 6000 x 4000 gives the 24 million pixels. The size serves twice: the frames are written with it
// and configure() hands it to the sharpening node, so both must come from these constants.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
const QString DataDir = QStringLiteral(BRIVANE_TEST_DATA_DIR);

using Clock = std::chrono::steady_clock;

// Adds user and system time of the whole process, all threads included, so a step that keeps four
// cores busy for 1 s reads about 4 s. Only the difference of two readings is of use.
double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Linux gives ru_maxrss in kilobytes, hence the division by 1024. It is a high-water mark that
// never falls: it includes making the bracket as well as the runs.
double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct Times {
    // Both start above any real reading, so the first keepBest() call replaces them.
    double wall = 1e30;
    double cpu = 1e30;
    // The two minima are kept apart and may come from different rounds: 900 ms wall with 3000 ms
    // processor, then 950 with 2800, leaves 900 and 2800.
    void keepBest(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

// Runs the step once on the calling thread. The wall clock is started last and read first, so the
// getrusage calls stay outside the wall time.
Times timeOnce(const std::function<void()>& step)
{
    const double cpu0 = processorSeconds();
    const auto t0 = Clock::now();
    step();
    Times t;
    t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    t.cpu = processorSeconds() - cpu0;
    return t;
}

// Takes an 8-bit B, G, R picture. Returns false when the bitmap cannot be allocated or the file
// cannot be saved.
bool writeJpeg(const cv::Mat& picture, const QString& path)
{
    FIBITMAP* bitmap = FreeImage_Allocate(picture.cols, picture.rows, 24);
    if (!bitmap)
        return false;
    for (int y = 0; y < picture.rows; ++y) {
        // FreeImage keeps the bottom line first, so row 0 of the picture goes to scan line rows -
        // 1; without the flip the frames would be upside down.
        BYTE* line = FreeImage_GetScanLine(bitmap, picture.rows - 1 - y);
        const auto* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < picture.cols; ++x) {
            // The FI_RGBA_ constants hold the platform's byte order within a pixel; the source
            // order is fixed at B, G, R, so red is element 2.
            line[3 * x + FI_RGBA_RED] = row[x][2];
            line[3 * x + FI_RGBA_GREEN] = row[x][1];
            line[3 * x + FI_RGBA_BLUE] = row[x][0];
        }
    }
    const bool saved = FreeImage_Save(FIF_JPEG, bitmap, QFile::encodeName(path).constData(), 90);
    FreeImage_Unload(bitmap);
    return saved;
}

// The scene file loaded in the working folder, the settings of a save.
struct Scene : ManagerScene {
    // What loadScene() answered; main() goes on only when it is 1.
    int loaded = 0;
    explicit Scene(const QString& scenePath) { loaded = manager->loadScene(scenePath, false); }

    // The cast gives null when the object is not a T, so a name and its type must both match the
    // scene file.
    template <typename T> T* find(const char* name) { return dynamic_cast<T*>(manager->findObject(name, 0)); }

    // Must run before the first work() call on the scene. The files are one string of names joined
    // with ';', given to the importer and to the save node alike.
    void configure(const QString& files, const QString& output)
    {
        // Changes a node's settings while its work is switched off, then switches it on again,
        // since the timed work() calls come later.
        auto withWorkOff = [](CBaseObject* node, const std::function<void()>& body) {
            node->enableWork(false);
            body();
            node->enableWork(true);
        };
        auto* importer = find<CImageImporter>("ImageImporter#0");
        auto* merge = find<CAlgorithmMerge>("AlgorithmMerge");
        auto* tone = find<CAlgorithmToneMapping>("AlgorithmToneMapping");
        auto* save = find<CAlgorithmSave>("Algorithm_Save#0");
        // As the save worker's importer mode sets it: full size, no preview.
        importer->setLoadFullTag(true);
        withWorkOff(importer, [&] {
            importer->setReadPreview(false);
            importer->setSkip(1);
            importer->setSourceImagePath(files);
        });
        // The outer frames are written shifted, so the alignment has real displacements to find.
        merge->setAlignment(true);
        merge->setAntiGhost(false);
        withWorkOff(tone, [&] { tone->setTMOType(CAlgorithmToneMapping::LTB); });
        withWorkOff(save, [&] {
            save->setLoadFileName(files);
            save->setSaveImagePath(output);
            save->setQualityType(CAlgorithmSave::HIGH);
        });
        auto* b = find<CAlgorithmGlobalBrightness>("AlgorithmGlobal_Brightness#0");
        withWorkOff(b, [&] { b->setValue(20); });
        auto* c = find<CAlgorithmGlobalContrast>("AlgorithmGlobal_Contrast#0");
        withWorkOff(c, [&] { c->setValue(15); });
        auto* s = find<CAlgorithmGlobalSaturation>("AlgorithmGlobal_Saturation#0");
        withWorkOff(s, [&] { s->setValue(30); });
        auto* colour = find<CAlgorithmColor>("AlgorithmColor#0");
        withWorkOff(colour, [&] { colour->setTempValue(5200); });
        auto* detail = find<CAlgorithmSmoothAndSharp>("AlgorithmSmoothAndSharp#0");
        withWorkOff(detail, [&] {
            detail->setAmountValue(40);
            detail->setOrgSize(kWidth, kHeight);
        });
        auto* cutter = find<CROIMaker>("ROIMaker#0");
        withWorkOff(cutter, [&] { cutter->needSetRoI(false); });
        auto* noise = find<CAlgorithmNoise>("Algorithm_Noise#0");
        withWorkOff(noise, [&] { noise->setValue(20); });
    }

    // Cuts a node's link to the next one.
    void unlink(const char* name)
    {
        CBaseObject* node = manager->findObject(name, 0);
        node->enableWork(false);
        node->getProperty("post_work_object")->setAnyValue(CAny(QStringLiteral("NONE")));
        node->enableWork(true);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 1;
    std::string scenePath = std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            scenePath = argv[i];
    }

    // Declared before anything is written: the folder and all files in it go when main() returns.
    // The names used below are relative, so they land here once the current folder is changed.
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    QFile::copy(DataDir + "/icc/sRGB.icc", "sRGB.icc");
    QFile::copy(DataDir + "/icc/AdobeRGB1998.icc", "AdobeRGB.icc");
    QFile::copy(DataDir + "/icc/ProPhotoRGB.icc", "Prophoto.icc");
    const QString pipeline = DataDir + "/pipelines/bracket_to_files.vesk";

    QStringList names;
    {
        cv::Mat scene;
        // The default scene is stretched by 23.4 across and 31.25 down, so proportions are not
        // kept. The median is set afterwards because interpolation changes the distribution of
        // values.
        cv::resize(readExrScene(scenePath), scene, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
        scene = BracketSynth::normaliseMedian(scene, 0.18);
        // Pixels right and down for each frame, in the order of the EVs below; the 0 EV frame
        // stays in place.
        const int shifts[3][2] = {{6, 4}, {0, 0}, {-4, 6}};
        int i = 0;
        for (double ev : {-2.0, 0.0, 2.0}) {
            const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, shifts[i][0], 0, 1, shifts[i][1]);
            cv::Mat frame;
            // Whole-pixel shifts with nearest sampling move the values without blending them, and
            // the replicated border fills the uncovered edge, where a constant one would leave
            // black strips.
            cv::warpAffine(BracketSynth::expose(scene, ev, CV_8U), frame, move, scene.size(), cv::INTER_NEAREST,
                           cv::BORDER_REPLICATE);
            // The increment also selects the next row of shifts, so it has to come after the
            // matrix is built.
            const QString name = QStringLiteral("frame%1.jpg").arg(i++);
            if (!writeJpeg(frame, name)) {
                std::fprintf(stderr, "can not write %s\n", qPrintable(name));
                return 1;
            }
            names << name;
        }
    }
    const QString files = names.join(';');

    const char* stageNames[] = {"import (3 JPEG files)", "merge (aligned)", "tone mapping (Balancer)",
                                "noise reduction", "crop (whole picture)", "rotation (none)",
                                "adjustments (begin to end)", "sharpening", "save (JPEG, high)"};
    // Runs parallel to stageNames, in chain order, and both must have stageCount entries. The
    // adjustments are entered at their begin node and run to their end node as one stage.
    const char* nodes[] = {"ImageImporter#0", "AlgorithmMerge", "AlgorithmToneMapping", "Algorithm_Noise#0",
                           "ROIMaker#0", "Rotate#0", "AlgorithmGlobalBegin#0", "AlgorithmSmoothAndSharp#0",
                           "Algorithm_Save#0"};
    constexpr int stageCount = 9;
    std::vector<Times> stages(stageCount);
    Times whole;
    int failures = 0;
    int savedWidth = 0;
    int savedHeight = 0;

    for (int round = 0; round < runs; ++round) {
        {
            // Each half loads its own scene, and the block destroys it before the next, so the
            // whole run does not start from the nodes of the staged one.
            Scene scene(pipeline);
            if (scene.loaded != 1) {
                std::fprintf(stderr, "can not load %s\n", qPrintable(pipeline));
                return 1;
            }
            scene.base->getLog()->enableDefaultOutput(false);
            scene.configure(files, QStringLiteral("stages.jpg"));
            // The list differs from nodes[] in two places: the adjustments are cut after their end
            // node, which keeps the group linked inside, and the save node is left out as the
            // last.
            for (const char* name : {"ImageImporter#0", "AlgorithmMerge", "AlgorithmToneMapping", "Algorithm_Noise#0",
                                     "ROIMaker#0", "Rotate#0", "AlgorithmGlobalEnd#0", "AlgorithmSmoothAndSharp#0"})
                scene.unlink(name);
            for (int s = 0; s < stageCount; ++s) {
                CBaseObject* node = scene.manager->findObject(nodes[s], 0);
                const Times t = timeOnce([&] { node->work(true); });
                stages[s].keepBest(t.wall, t.cpu);
                // An error is counted but does not stop the round, so the later stages are still
                // run and timed.
                if (node->getLastError(nullptr) != 0)
                    ++failures;
            }
        }
        {
            Scene scene(pipeline);
            scene.base->getLog()->enableDefaultOutput(false);
            scene.configure(files, QStringLiteral("whole.jpg"));
            CBaseObject* importer = scene.manager->findObject("ImageImporter#0", 0);
            CBaseObject* noise = scene.manager->findObject("Algorithm_Noise#0", 0);
            // The links are intact here, so each call carries on through the nodes behind it; two
            // calls are needed to cover the chain, and one timing spans both.
            const Times t = timeOnce([&] {
                importer->work(true);
                noise->work(true);
            });
            whole.keepBest(t.wall, t.cpu);
            if (noise->getLastError(nullptr) != 0 || !QFile::exists("whole.jpg"))
                ++failures;
            // Read back outside the timed step, only to report the size of the saved picture.
            FIBITMAP* saved = FreeImage_Load(FIF_JPEG, "whole.jpg", JPEG_FAST);
            if (saved) {
                savedWidth = static_cast<int>(FreeImage_GetWidth(saved));
                savedHeight = static_cast<int>(FreeImage_GetHeight(saved));
                FreeImage_Unload(saved);
            }
        }
    }

    std::printf("pipeline scene, 3 x %d x %d JPEG bracket to a JPEG (best of %d)\n", kWidth, kHeight, runs);
    double sum = 0;
    for (int s = 0; s < stageCount; ++s) {
        std::printf("  %-30s %8.0f ms wall %8.0f ms processor\n", stageNames[s], 1e3 * stages[s].wall,
                    1e3 * stages[s].cpu);
        // Adds the best wall time of each stage, possibly from different rounds, so with several
        // runs the sum can be below that of any single round.
        sum += stages[s].wall;
    }
    std::printf("  %-30s %8.0f ms wall\n", "sum of the stages", 1e3 * sum);
    std::printf("  %-30s %8.0f ms wall %8.0f ms processor\n", "whole chain, as the worker runs it", 1e3 * whole.wall,
                1e3 * whole.cpu);
    std::printf("  %-30s %8.0f MB\n", "peak memory (resident)", peakMegabytes());
    std::printf("  %-30s %d x %d\n", "saved picture", savedWidth, savedHeight);
    if (failures)
        std::printf("  %d stage(s) answered an error\n", failures);
    // Leaves the temporary folder before its destructor removes it.
    QDir::setCurrent(previous);
    return failures ? 1 : 0;
}
