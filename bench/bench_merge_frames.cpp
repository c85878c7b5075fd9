// Merges a bracket of picture files both ways, plain and with ghost
// reduction, as the merge node does, and writes each radiance (before the
// luminance split) as a float OpenEXR file, so that the two can be compared
// with each other and with the scene.
//
//   OMP_WAIT_POLICY=passive build/release-tests/bin/bench_merge_frames [options] FRAME[@EV] ...
//     --out DIR   where plain.exr, ghost.exr and mask.png go (.)
//     --16        widen 8-bit frames to 16 bits (v * 257) before merging
//     --align     align the frames first, as with the option on
//   MERGE_FRAMES_CHAINS=1 in the environment also prints the reference input
//   and the chained B, G, R curves from the brightest input to each other.
//
// EVs after '@' are only printed beside the estimated exposures: the merge
// estimates its own. Prints the estimated exposures of each merge, the
// number of pixels the ghost mask marks ("ghost mask nonzero pixels N") and
// each merge's time.

#include "hdrmerge/HdrMerge.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

struct Frame {
    std::string path;
    std::string ev;
    cv::Mat pixels;
};

cv::Mat readFrame(const std::string& path, bool widen)
{
    cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED | cv::IMREAD_ANYDEPTH);
    if (image.empty())
        return image;
    if (image.channels() == 1)
        cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
    else if (image.channels() == 4)
        cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
    if (widen && image.depth() == CV_8U)
        image.convertTo(image, CV_16UC3, 257.0);
    return image;
}

bool writeFloatExr(const std::string& path, const std::vector<float>& planar, int width, int height)
{
    // Planar B, G, R in; interleaved R, G, B channels out.
    const size_t plane = static_cast<size_t>(width) * height;
    Imf::Header header(width, height);
    header.compression() = Imf::ZIP_COMPRESSION;
    const char* names[3] = { "B", "G", "R" };
    Imf::FrameBuffer buffer;
    for (int c = 0; c < 3; ++c) {
        header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        buffer.insert(names[c],
                      Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(planar.data() + c * plane)),
                                 sizeof(float), sizeof(float) * width));
    }
    try {
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(buffer);
        file.writePixels(height);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        return false;
    }
    return true;
}

// One merge as the merge node runs it; returns the planar radiance.
std::vector<float> merge(const std::vector<Frame>& frames, bool ghost, bool align, int& width, int& height,
                         std::vector<float>& exposures, long& marked, cv::Mat& maskPicture, cv::Mat& maskWords,
                         double& seconds)
{
    std::vector<cv::Mat> images;
    for (const Frame& f : frames)
        images.push_back(f.pixels.clone());
    const auto start = std::chrono::steady_clock::now();
    HdrMergeContext* context = createMerger(images.data(), static_cast<int>(images.size()));
    if (!context)
        return {};
    width = images[0].cols;
    height = images[0].rows;
    if (align && images.size() > 1)
        alignImages(context, &width, &height);
    setDefaultResponse(context);
    if (ghost) {
        deghostImages(context);
        if (std::getenv("MERGE_FRAMES_CHAINS")) {
            // The chained curves from the brightest input to each darker one, per channel.
            const int last = context->count() - 1;
            int reference = 0;
            while (reference < last && pairConsistent(context, reference))
                ++reference;
            std::printf("reference %d\n", reference);
            std::vector<HermiteSpline>* lists[3] = { &context->bCurves, &context->gCurves, &context->rCurves };
            for (int j = 0; j < last; ++j) {
                for (int c = 0; c < 3; ++c) {
                    uint8_t t[256];
                    chainTable(*lists[c], last, j, t);
                    std::printf("chain %d->%d c%d:", last, j, c);
                    for (int v = 0; v < 256; ++v)
                        std::printf(" %d", t[v]);
                    std::printf("\n");
                }
            }
        }
    }
    std::vector<float> buffer(static_cast<size_t>(width) * height * 3);
    float range = 0.f;
    mergeExposures(context, buffer.data(), &range);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    exposures = context->exposures;
    marked = 0;
    if (!context->ghostMask.empty()) {
        const CropRect& crop = context->crop;
        cv::Mat words = context->ghostMask(cv::Rect(crop.left, crop.top, crop.width(), crop.height()));
        cv::Mat any;
        if (words.type() == CV_16UC1)
            words.convertTo(any, CV_32S);
        else
            any = words;
        marked = cv::countNonZero(any);
        std::printf("marked share per input:");
        for (int k = 0; k < context->count(); ++k) {
            cv::Mat bit;
            cv::bitwise_and(any, cv::Scalar(1 << k), bit);
            std::printf(" %.3f", static_cast<double>(cv::countNonZero(bit)) / static_cast<double>(any.total()));
        }
        std::printf("\n");
        maskWords = any;
        maskPicture = cv::Mat(any.size(), CV_8UC1);
        for (int y = 0; y < any.rows; ++y)
            for (int x = 0; x < any.cols; ++x)
                maskPicture.at<uint8_t>(y, x) = any.at<int32_t>(y, x) ? 255 : 0;
    }
    destroyMerger(context);
    delete context;
    return buffer;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out = ".";
    bool widen = false;
    bool align = false;
    std::vector<Frame> frames;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--16") {
            widen = true;
        } else if (a == "--align") {
            align = true;
        } else {
            Frame f;
            const size_t at = a.rfind('@');
            f.path = at == std::string::npos ? a : a.substr(0, at);
            f.ev = at == std::string::npos ? "?" : a.substr(at + 1);
            f.pixels = readFrame(f.path, widen);
            if (f.pixels.empty()) {
                std::fprintf(stderr, "cannot read %s\n", f.path.c_str());
                return 2;
            }
            frames.push_back(std::move(f));
        }
    }
    if (frames.empty()) {
        std::fprintf(stderr, "usage: %s [--out DIR] [--16] [--align] FRAME[@EV] ...\n", argv[0]);
        return 2;
    }

    for (bool ghost : { false, true }) {
        int width = 0, height = 0;
        std::vector<float> exposures;
        long marked = 0;
        cv::Mat mask, words;
        double seconds = 0.0;
        const std::vector<float> radiance
            = merge(frames, ghost, align, width, height, exposures, marked, mask, words, seconds);
        if (radiance.empty()) {
            std::fprintf(stderr, "the frames cannot be merged (mixed or unsupported types)\n");
            return 2;
        }
        const std::string name = ghost ? "ghost" : "plain";
        std::printf("%s: %d x %d, %.3f s, exposures", name.c_str(), width, height, seconds);
        for (float e : exposures)
            std::printf(" %.3f", e);
        std::printf("\n");
        if (ghost) {
            std::printf("ghost mask nonzero pixels %ld\n", marked);
            if (!mask.empty()) {
                cv::imwrite(out + "/mask.png", mask);
                // The mask's bits, one per input (bit k: input k, darkest first).
                cv::Mat bits;
                words.convertTo(bits, CV_16U);
                cv::imwrite(out + "/mask-bits.png", bits);
            }
        }
        if (!writeFloatExr(out + "/" + name + ".exr", radiance, width, height))
            return 1;
    }
    std::printf("given EVs");
    for (const Frame& f : frames)
        std::printf(" %s", f.ev.c_str());
    std::printf("\n");
    return 0;
}
