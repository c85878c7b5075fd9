// What the pipeline nodes add around the merge module and Quillet's XDll on a
// 24-megapixel bracket: the merge node beside the module alone, the
// tone-mapping node with each operator beside XDll alone (the same block,
// tables built beforehand), and the interactive road (resize-merge: the
// Balancer on the 1800-pixel fit) beside XDll alone on the fitted picture.
//
//   OMP_WAIT_POLICY=passive build/release/bin/bench_hdr_nodes [--runs N] [--16] [--fresh-work] [scene.exr]
//     --fresh-work  XDll alone gets a new work buffer for every call, as the
//                   node does: separates the first touch of that buffer
//                   (page faults, heavy on a loaded machine) from the rest
//
// The bracket: the scene (default courtyard_256x128.exr of the test data) is
// magnified to 6000 x 4000 (bilinear), its median luminance put at 0.18, and
// exposed at -2, 0 and +2 EV with the sRGB curve, 8 bits (or 16). It is a
// still bracket: alignment is off in both the node and the module run, so
// both do the same work. Times are the best of N runs (default 3), wall
// clock and processor time of all threads.

#include "BracketSynth.h"
#include "ExrScene.h"
#include "ManagerFixture.h"

#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CAlgorithmToneMappingFactory.h"
#include "hdrmerge/HdrMerge.h"
#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"

#include "TMOParamBlock.h"
#include "TMOTables.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ManagerTest;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

using Clock = std::chrono::steady_clock;

// Wall time and processor time (user and system, every thread) of one call.
// On a busy machine the processor time is the steadier of the two.
struct Times {
    double wall = 1e30;
    double cpu = 1e30;
};

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + 1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

Times once(const std::function<void()>& prepare, const std::function<void()>& timed)
{
    prepare();
    const double cpu = cpuSeconds();
    const auto start = Clock::now();
    timed();
    Times t;
    t.wall = std::chrono::duration<double>(Clock::now() - start).count();
    t.cpu = cpuSeconds() - cpu;
    return t;
}

void noProgress(int) { }

struct NodeScene : ManagerScene {
    CImageEntity* in = nullptr;
    CImageEntity* merged = nullptr;
    CImageEntity* out = nullptr;
    CAlgorithmMerge* merge = nullptr;
    CAlgorithmToneMapping* tone = nullptr;

    NodeScene()
    {
        in = dynamic_cast<CImageEntity*>(create("ImageEntity", "In"));
        merged = dynamic_cast<CImageEntity*>(create("ImageEntity", "Merged"));
        out = dynamic_cast<CImageEntity*>(create("ImageEntity", "Out"));
        PropertyValueMap m;
        m.insert("source_name", text("In"));
        m.insert("target_name", text("Merged"));
        merge = dynamic_cast<CAlgorithmMerge*>(create("AlgorithmMerge", "Merge", nullptr, m));
        PropertyValueMap t;
        t.insert("source_name", text("In"));
        t.insert("merge_result_name", text("Merged"));
        t.insert("target_name", text("Out"));
        tone = dynamic_cast<CAlgorithmToneMapping*>(create("AlgorithmToneMapping", "ToneMap", nullptr, t));
        tone->enableWork(false);
        tone->setLTBStrengthValue(60);
        tone->setLTEStrengthValue(60);
        tone->setFTCStrengthValue(60);
        tone->setLTBLocalLightingValue(40);
        tone->setLTEFillLightValue(30);
        tone->enableWork(true);
    }
    void setType(CAlgorithmToneMapping::EToneMappingType type)
    {
        tone->enableWork(false);
        tone->setTMOType(type);
        tone->enableWork(true);
    }
};

// XDll alone on the merge result of `entity`, optionally on the fitted copy:
// the block as the node fills it, tables and buffers made before the clock
// (bestGuessOffset inside it for the Enhancer and the Compressor, as in the
// node).
struct XDllAlone {
    Vesk::CPlanarImage image;
    std::vector<float> resized;
    std::vector<float> work;
    cv::Mat output;
    TMOParamBlock block;
    CAlgorithmToneMappingFactory* factory = nullptr;
    int op = TMO_BALANCER;
    static bool freshWork; // a new work buffer for every call, as the node allocates one

    XDllAlone(CAlgorithmToneMappingFactory* f, CImageEntity* entity, int which, bool fit)
        : image(*entity->getImage(0))
        , factory(f)
        , op(which)
    {
        static TMOTables tables = [] {
            TMOTables t;
            t.build();
            return t;
        }();
        tomParam record;
        entity->getTomParam(&record);
        const float* luminance = record.luminance;
        if (fit)
            image = CAlgorithmToneMapping::resizeMergeImage(image, luminance, resized);
        const int w = image.width(), h = image.height();
        work.resize(static_cast<size_t>(w) * h);
        output.create(h, w, CV_8UC3);
        std::memset(&block, 0, sizeof block);
        block.width = w;
        block.height = h;
        block.planes = image.data();
        block.luminance = const_cast<float*>(luminance);
        block.work = work.data();
        block.maxLuminance = record.maxLuminance;
        block.clampedMinLuminance = record.clampedMinLuminance;
        block.strength = 0.4f;
        block.midTone = 0.5f;
        block.output = output.data;
        tmoAttachTables(block, tables, static_cast<TMOOperator>(op));
        block.detailOrOffset = op == TMO_BALANCER ? 0.6f : 0.0f;
        block.fillLight = op == TMO_ENHANCER ? 0.3f : 0.0f;
    }
    void operator()()
    {
        if (op != TMO_BALANCER) {
            float key = 0.0f;
            block.detailOrOffset = tmoScaleOffset(factory->getBestGuessOffsetFunc()(
                22.0, &key, block.maxLuminance, block.clampedMinLuminance, block.width, block.height, 0, 0, 0,
                block.luminance));
        }
        std::unique_ptr<float[]> fresh;
        if (freshWork) {
            fresh.reset(new float[static_cast<size_t>(block.width) * block.height]);
            block.work = fresh.get();
        }
        factory->getTMOFunc()(&block, &noProgress);
        block.work = work.data();
    }
};

bool XDllAlone::freshWork = false;

// Best times of the two ways, run alternately so that a change of the
// machine's load hits both alike.
struct Pair {
    Times alone;
    Times node;
};

Pair alternate(int runs, const std::function<void()>& prepareAlone, const std::function<void()>& alone,
               const std::function<void()>& prepareNode, const std::function<void()>& node)
{
    Pair p;
    for (int i = 0; i < runs; ++i) {
        const Times a = once(prepareAlone, alone);
        const Times n = once(prepareNode, node);
        p.alone.wall = std::min(p.alone.wall, a.wall);
        p.alone.cpu = std::min(p.alone.cpu, a.cpu);
        p.node.wall = std::min(p.node.wall, n.wall);
        p.node.cpu = std::min(p.node.cpu, n.cpu);
    }
    return p;
}

void print(const char* alone, const char* node, const Pair& p)
{
    std::printf("%-30s %8.3f s wall %8.3f s cpu\n%-30s %8.3f s wall %8.3f s cpu  (%+.1f %% wall, %+.1f %% cpu)\n", alone,
                p.alone.wall, p.alone.cpu, node, p.node.wall, p.node.cpu,
                100.0 * (p.node.wall - p.alone.wall) / p.alone.wall, 100.0 * (p.node.cpu - p.alone.cpu) / p.alone.cpu);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    int depth = CV_8U;
    std::string path = std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--fresh-work")
            XDllAlone::freshWork = true;
        else if (arg == "--16")
            depth = CV_16U;
        else
            path = arg;
    }

    cv::Mat scene = readExrScene(path);
    cv::Mat large;
    cv::resize(scene, large, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
    large = BracketSynth::normaliseMedian(large, 0.18);
    std::vector<cv::Mat> frames;
    for (double ev : {-2.0, 0.0, 2.0})
        frames.push_back(BracketSynth::expose(large, ev, depth));
    std::printf("bracket: 3 x %d x %d, %d-bit, best of %d runs\n", kWidth, kHeight, depth == CV_16U ? 16 : 8, runs);

    NodeScene nodes;
    // The percentages would flood the terminal.
    nodes.base->getLog()->enableDefaultOutput(false);
    auto* factory = dynamic_cast<CAlgorithmToneMappingFactory*>(nodes.tone->getFactoryDynamic());
    if (!factory || !factory->getTMOFunc()) {
        std::fprintf(stderr, "libQuillet.so is missing next to libVesk.so\n");
        return 1;
    }

    // The module alone: the node's calls in its order, alignment off.
    auto moduleAlone = [&] {
        HdrMergeContext* context = createMerger(frames.data(), 3);
        const int w = context->crop.width(), h = context->crop.height();
        setDefaultResponse(context);
        Vesk::CPlanarImage planar(w, h);
        std::vector<float> table(static_cast<size_t>(w) * h);
        float range = 0.0f;
        mergeExposures(context, planar.data(), &range);
        tomParam r;
        splitLuminanceAndKey(context, table.data(), &r.maxLuminance, &r.minLuminance, planar.data(), range,
                             &r.clampedMinLuminance, &r.keyOffset);
        destroyMerger(context);
        delete context;
    };
    auto refill = [&] {
        nodes.merged->clearImages();
        nodes.in->clearImages();
        for (const cv::Mat& f : frames)
            nodes.in->addImage(f);
    };
    print("merge module alone", "merge node",
          alternate(runs, [] {}, moduleAlone, refill, [&] { nodes.merge->work(true); }));

    struct Op {
        const char* name;
        CAlgorithmToneMapping::EToneMappingType type;
        int op;
    };
    // The target keeps its picture between runs, as in the program.
    for (const Op& op : {Op{"Balancer", CAlgorithmToneMapping::LTB, TMO_BALANCER},
                         Op{"Enhancer", CAlgorithmToneMapping::LTE, TMO_ENHANCER},
                         Op{"Compressor", CAlgorithmToneMapping::FTC, TMO_COMPRESSOR}}) {
        XDllAlone alone(factory, nodes.merged, op.op, false);
        nodes.setType(op.type);
        nodes.tone->setResizeMerge(false);
        print((std::string("XDll alone, ") + op.name).c_str(), (std::string("tone-mapping node, ") + op.name).c_str(),
              alternate(runs, [] {}, std::ref(alone), [] {}, [&] { nodes.tone->work(true); }));
    }

    // The interactive road: the Balancer on the fit of the merge result (the
    // node's shrink included in its time).
    XDllAlone fitted(factory, nodes.merged, TMO_BALANCER, true);
    nodes.setType(CAlgorithmToneMapping::LTB);
    nodes.tone->setResizeMerge(true);
    print("XDll alone, fitted Balancer", "node, resize-merge Balancer",
          alternate(runs, [] {}, std::ref(fitted), [] {}, [&] { nodes.tone->work(true); }));
    return 0;
}
