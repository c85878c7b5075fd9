// What the pipeline nodes add around the merge module and Quillet's XDll on a
// 24-megapixel bracket: the merge node beside the module alone, the
// tone-mapping node with each operator beside XDll alone (the same block,
// tables built beforehand), and the interactive road (resize-merge: the
// Balancer on the 1800-pixel fit) beside XDll alone on the fitted picture.
//
//   OMP_WAIT_POLICY=passive build/release/bin/bench_hdr_nodes [--runs N] [--16] [scene.exr]
//
// The bracket: the scene (default courtyard_256x128.exr of the test data) is
// magnified to 6000 x 4000 (bilinear), its median luminance put at 0.18, and
// exposed at -2, 0 and +2 EV with the sRGB curve, 8 bits (or 16). It is a
// still bracket: alignment is off in both the node and the module run, so
// both do the same work. Times are the best of N runs (default 3).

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

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ManagerTest;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

using Clock = std::chrono::steady_clock;

double best(int runs, const std::function<void()>& prepare, const std::function<void()>& timed)
{
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const auto start = Clock::now();
        timed();
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return fastest;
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
// the block as the node fills it, tables and buffers made before the clock.
double xdllAlone(int runs, CAlgorithmToneMappingFactory* factory, CImageEntity* entity, int op, bool fit)
{
    Vesk::CPlanarImage image(*entity->getImage(0));
    tomParam record;
    entity->getTomParam(&record);
    const float* luminance = record.luminance;
    std::vector<float> resized;
    if (fit)
        image = CAlgorithmToneMapping::resizeMergeImage(image, luminance, resized);
    const int w = image.width(), h = image.height();
    static TMOTables tables = [] {
        TMOTables t;
        t.build();
        return t;
    }();
    std::vector<float> work(static_cast<size_t>(w) * h);
    cv::Mat output(h, w, CV_8UC3);
    TMOParamBlock block;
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
    auto guess = factory->getBestGuessOffsetFunc();
    auto tmo = factory->getTMOFunc();
    return best(runs, [] {}, [&] {
        if (op != TMO_BALANCER) {
            float key = 0.0f;
            block.detailOrOffset = tmoScaleOffset(guess(22.0, &key, block.maxLuminance, block.clampedMinLuminance, w, h, 0,
                                                        0, 0, block.luminance));
        }
        tmo(&block, &noProgress);
    });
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
    const double module = best(runs, [] {}, [&] {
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
    });
    const double mergeNode = best(
        runs,
        [&] {
            nodes.merged->clearImages();
            nodes.in->clearImages();
            for (const cv::Mat& f : frames)
                nodes.in->addImage(f);
        },
        [&] { nodes.merge->work(true); });
    std::printf("%-28s %8.3f s\n%-28s %8.3f s  (%+.1f %%)\n", "merge module alone", module, "merge node", mergeNode,
                100.0 * (mergeNode - module) / module);

    struct Op {
        const char* name;
        CAlgorithmToneMapping::EToneMappingType type;
        int op;
    };
    for (const Op& op : {Op{"Balancer", CAlgorithmToneMapping::LTB, TMO_BALANCER},
                         Op{"Enhancer", CAlgorithmToneMapping::LTE, TMO_ENHANCER},
                         Op{"Compressor", CAlgorithmToneMapping::FTC, TMO_COMPRESSOR}}) {
        const double alone = xdllAlone(runs, factory, nodes.merged, op.op, false);
        nodes.setType(op.type);
        nodes.tone->setResizeMerge(false);
        const double node = best(runs, [&] { nodes.out->clearImages(); }, [&] { nodes.tone->work(true); });
        std::printf("%-28s %8.3f s\n%-28s %8.3f s  (%+.1f %%)\n", (std::string("XDll alone, ") + op.name).c_str(),
                    alone, (std::string("tone-mapping node, ") + op.name).c_str(), node,
                    100.0 * (node - alone) / alone);
    }

    // The interactive road: the Balancer on the fit of the merge result.
    const double aloneFit = xdllAlone(runs, factory, nodes.merged, TMO_BALANCER, true);
    nodes.setType(CAlgorithmToneMapping::LTB);
    nodes.tone->setResizeMerge(true);
    const double fitted = best(runs, [&] { nodes.out->clearImages(); }, [&] { nodes.tone->work(true); });
    std::printf("%-28s %8.3f s\n%-28s %8.3f s  (%+.1f %%; the node's shrink included)\n",
                "XDll alone, fitted Balancer", aloneFit, "node, resize-merge Balancer", fitted,
                100.0 * (fitted - aloneFit) / aloneFit);
    return 0;
}
