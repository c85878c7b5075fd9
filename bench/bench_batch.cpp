// The batch worker on a folder of brackets: 10 brackets of three 6-megapixel
// camera JPEGs (-2, 0, +2 EV), grouped by three, aligned, merged, tone-mapped
// with the Balancer and written as JPEG and Radiance HDR, as the batch window
// asks. The strengths and adjustments are the batch window's defaults, read
// from its settings dialog as the window leaves it on opening. Prints seconds
// per bracket (min and median of the runs), wall and CPU time of each job, the
// mean colour of one output, then one bracket stage by stage through the same
// scene.
//
//   OMP_WAIT_POLICY=passive build/release/bin/bench_batch [--runs N] [scene.exr]
//
// Runs in the program's folder (the bin folder), where "batch.cfg", its scene
// and the colour profiles are. The bracket is made from a real HDR scene
// (default: the courtyard panorama of the repository's test material,
// tests/data/courtyard_1024x512.exr): its central 768 x 512 pixels magnified
// to 3000 x 2000, exposed at -2, 0 and +2 EV (median luminance 0.18 at 0 EV),
// sRGB-encoded, the outer frames shifted by a few pixels, written as JPEG
// (quality "good") with a camera's metadata.

#include "BatchJobText.h"
#include "BatchOutputWriter.h"
#include "BenchData.h"
#include "CBatchSettingParams.h"
#include "CBatchThread.h"
#include "WorkerEngine.h"

#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmSave.h"
#include "core/CAny.h"
#include "core/CBaseObject.h"
#include "core/IPropertyBase.h"
#include "scene/CBase.h"
#include "scene/CImageImporter.h"
#include "scene/ILogListener.h"

#include <FreeImage.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImathBox.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;
constexpr int kBrackets = 10;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

cv::Mat readScene(const std::string& path)
{
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        const int width = window.max.x - window.min.x + 1;
        const int height = window.max.y - window.min.y + 1;
        cv::Mat scene(height, width, CV_32FC3);
        Imf::FrameBuffer buffer;
        char* base = reinterpret_cast<char*>(scene.ptr<float>(0)) - (window.min.x + window.min.y * width) * 12;
        buffer.insert("B", Imf::Slice(Imf::FLOAT, base, 12, 12 * width));
        buffer.insert("G", Imf::Slice(Imf::FLOAT, base + 4, 12, 12 * width));
        buffer.insert("R", Imf::Slice(Imf::FLOAT, base + 8, 12, 12 * width));
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        return cv::max(scene, 0.0f);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        return cv::Mat();
    }
}

double srgbEncode(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// The three exposures, 8-bit BGR.
std::vector<cv::Mat> makeBracket(const cv::Mat& scene)
{
    const int cropW = std::min(768, scene.cols);
    const int cropH = std::min(512, scene.rows);
    const cv::Mat crop = scene(cv::Rect((scene.cols - cropW) / 2, (scene.rows - cropH) / 2, cropW, cropH));
    cv::Mat big;
    cv::resize(crop, big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
    big = cv::max(big, 0.0f);
    std::vector<float> lum;
    for (int y = 0; y < big.rows; y += 4)
        for (int x = 0; x < big.cols; x += 4) {
            const cv::Vec3f p = big.at<cv::Vec3f>(y, x);
            lum.push_back(0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2]);
        }
    std::nth_element(lum.begin(), lum.begin() + lum.size() / 2, lum.end());
    const double gain = 0.18 / std::max(1e-6f, lum[lum.size() / 2]);
    const int shifts[3][2] = {{4, -3}, {0, 0}, {-3, 5}};
    std::vector<cv::Mat> frames;
    std::vector<uchar> table(4096);
    for (int k = 0; k < 3; ++k) {
        const double scale = gain * std::pow(2.0, 2.0 * (k - 1));
        cv::Mat frame(kHeight, kWidth, CV_8UC3);
        for (int y = 0; y < kHeight; ++y) {
            const int sy = std::clamp(y + shifts[k][1], 0, kHeight - 1);
            for (int x = 0; x < kWidth; ++x) {
                const int sx = std::clamp(x + shifts[k][0], 0, kWidth - 1);
                const cv::Vec3f p = big.at<cv::Vec3f>(sy, sx);
                cv::Vec3b& out = frame.at<cv::Vec3b>(y, x);
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<uchar>(std::floor(srgbEncode(p[c] * scale) * 255.0 + 0.5));
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

QByteArray encodeJpeg(const cv::Mat& picture, FIBITMAP* metadata)
{
    FIBITMAP* bitmap = FreeImage_Allocate(picture.cols, picture.rows, 24);
    for (int y = 0; y < picture.rows; ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap, picture.rows - 1 - y), picture.ptr(y), picture.cols * 3);
    if (metadata)
        FreeImage_CloneMetadata(bitmap, metadata);
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, JPEG_QUALITYGOOD);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

struct Quiet : ILogListener {
    int errors = 0;
    void onLogMessage(const QString& text, ELogMessageLevel level, int, const QString&) override
    {
        if (level >= LML_ERROR) {
            ++errors;
            std::fprintf(stderr, "  engine: %s\n", qPrintable(text));
        }
    }
};

// The strengths and adjustments a job of the batch window carries when the
// user has changed none: the settings dialog's, set to the Balancer and
// reset as the window does when it opens, read slider by slider as the
// window reads them when it starts.
void takeWindowDefaults(BatchJobChoices* choices)
{
    CBatchSettingParams s;
    s.setMode(CBatchSettingParams::Balancer);
    s.onResetPanel();
    choices->ltbStrength = s.horizontalSlider->value();
    choices->ltbLocalLighting = s.horizontalSlider_2->value();
    choices->temperature = s.horizontalSlider_batch_setting_Temp->value();
    choices->tint = s.horizontalSlider_batch_setting_Tint->value();
    choices->brightness = s.horizontalSlider_brightness->value();
    choices->contrast = s.horizontalSlider_Contrast->value();
    choices->saturation = s.horizontalSlider_Saturation->value();
    choices->whitePoint = s.horizontalSlider_batchsetting_WhitePoint->value();
    choices->blackPoint = s.horizontalSlider_batchsetting_BlackPoint->value();
    choices->noise = s.horizontalSlider_batchsetting_Noise->value();
}

// The mean of each channel of a written JPEG (B, G, R), to show the cast
// the job's colour settings give; all -1 when it cannot be read.
cv::Scalar meanColour(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    FIBITMAP* bitmap = FreeImage_Load(FIF_JPEG, name.constData());
    if (!bitmap)
        return cv::Scalar::all(-1);
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(bitmap);
    FreeImage_Unload(bitmap);
    if (!rgb)
        return cv::Scalar::all(-1);
    const cv::Mat pixels(static_cast<int>(FreeImage_GetHeight(rgb)), static_cast<int>(FreeImage_GetWidth(rgb)),
                         CV_8UC3, FreeImage_GetBits(rgb), FreeImage_GetPitch(rgb));
    const cv::Scalar mean = cv::mean(pixels); // FreeImage's order on this platform: B, G, R
    FreeImage_Unload(rgb);
    return mean;
}

void breakChain(CBaseObject* node)
{
    if (!node)
        return;
    node->enableWork(false);
    if (IPropertyBase* next = node->getProperty(QStringLiteral("post_work_object")))
        next->setAnyValue(CAny(QStringLiteral("NONE")));
    node->enableWork(true);
}

// Wall seconds of `step`; its CPU seconds go to `cpu` when given.
template <typename F> double timed(F step, double* cpu = nullptr)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    step();
    if (cpu)
        *cpu = cpuSeconds() - cpu0;
    return timer.nsecsElapsed() / 1e9;
}

// One bracket node by node through the batch scene, the chain cut after the
// importer, the merge and the tone mapping.
void stages(const QString& input, const QString& output, const QStringList& files)
{
    Quiet quiet;
    WorkerEngine engine;
    engine.create(QStringLiteral("batch.cfg"), &quiet);
    auto* importer = engine.node<CImageImporter>(QStringLiteral("ImageImporter#0"));
    auto* merge = engine.node<CAlgorithmMerge>(QStringLiteral("AlgorithmMerge"));
    CBaseObject* tone = engine.object(QStringLiteral("AlgorithmToneMapping"));
    CBaseObject* noise = engine.object(QStringLiteral("Algorithm_Noise#0"));
    auto* save = engine.node<CAlgorithmSave>(QStringLiteral("Algorithm_Save#0"));
    if (!importer || !merge || !tone || !noise || !save) {
        std::fprintf(stderr, "the batch scene is incomplete\n");
        return;
    }
    breakChain(importer);
    breakChain(merge);
    breakChain(tone);
    QStringList paths;
    for (const QString& f : files)
        paths << input + "/" + f;
    const QString sources = paths.join(';');
    merge->enableWork(false);
    merge->setAlignment(true);
    merge->enableWork(true);
    importer->enableWork(false);
    importer->setAdjustTargetSize(true);
    importer->setReadPreview(false);
    importer->setLoadFullTag(true);
    importer->setSourceImagePath(sources);
    importer->setColorSpace(0);
    importer->setIntent(0);
    importer->setSkip(1);
    importer->setScreenWidth(1);
    importer->setScreenHeight(1);
    importer->enableWork(true);
    double cImport = 0, cMerge = 0, cTone = 0;
    const double tImport = timed([&] { importer->work(true); }, &cImport);
    const double tMerge = timed([&] { merge->work(true); }, &cMerge);
    const double tTone = timed([&] { tone->work(true); }, &cTone);
    const double tAdjust = timed([&] { noise->work(true); });
    BatchJobState job;
    job.outputFolder = output;
    job.quality = 1;
    job.colourSpace = 0;
    const double tJpeg = timed([&] {
        writeOutputImage(engine.object(QStringLiteral("OutputImageEntity")), job, "stages.jpg", sources,
                         engine.base()->getLog());
    });
    const double tHdr = timed([&] {
        save->enableWork(false);
        save->setSaveImagePath(output + "/stages.hdr");
        save->setQualityType(1);
        save->enableWork(true);
        save->work(true);
    });
    std::printf("stages of one bracket (wall, CPU): import %.3f s (%.3f), align+merge %.3f s (%.3f), tone mapping "
                "%.3f s (%.3f), noise+adjustments %.3f s, JPEG write %.3f s, HDR write %.3f s (errors: %d)\n",
                tImport, cImport, tMerge, cMerge, tTone, cTone, tAdjust, tJpeg, tHdr, quiet.errors);
    engine.release(&quiet);
}

} // namespace

int main(int argc, char** argv)
{
    // The settings dialog is a widget; nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    int runs = 3;
    std::string path = benchDataFile("courtyard_1024x512.exr");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            path = arg;
    }
    if (!benchInputReadable(path, "the bracket is made from an OpenEXR scene, given as the last argument"))
        return 1;
    const cv::Mat scene = readScene(path);
    if (scene.empty()) {
        std::fprintf(stderr, "no scene\n");
        return 1;
    }

    QTemporaryDir folders;
    const QString input = folders.path() + "/in";
    const QString output = folders.path() + "/out";
    QDir().mkpath(input);
    QDir().mkpath(output);
    const QByteArray camera = QFile::encodeName(QStringLiteral(BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg"));
    FIBITMAP* metadata = FreeImage_Load(FIF_JPEG, camera.constData(), FIF_LOAD_NOPIXELS);
    const std::vector<cv::Mat> frames = makeBracket(scene);
    QByteArray bytes[3];
    for (int k = 0; k < 3; ++k)
        bytes[k] = encodeJpeg(frames[k], metadata);
    if (metadata)
        FreeImage_Unload(metadata);
    for (int b = 0; b < kBrackets; ++b)
        for (int k = 0; k < 3; ++k) {
            QFile file(QStringLiteral("%1/IMG_%2.jpg").arg(input).arg(b * 3 + k, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(bytes[k]);
        }
    std::printf("%d brackets of 3 x %d x %d JPEG (%d, %d, %d kB)\n", kBrackets, kWidth, kHeight,
                int(bytes[0].size() / 1024), int(bytes[1].size() / 1024), int(bytes[2].size() / 1024));

    BatchJobChoices choices;
    choices.inputFolder = input;
    choices.outputFolder = output;
    choices.overwrite = true;
    choices.jpegOutput = true;
    choices.hdrOutput = true;
    choices.mode = BatchModeCompose;
    choices.groupSize = "3";
    choices.alignment = true;
    choices.toneMapping = 1;
    takeWindowDefaults(&choices);
    std::printf("Balancer %d/%d, temperature %d, tint %d, brightness %d, contrast %d, saturation %d, white %d, "
                "black %d, noise %d\n",
                choices.ltbStrength, choices.ltbLocalLighting, choices.temperature, choices.tint, choices.brightness,
                choices.contrast, choices.saturation, choices.whitePoint, choices.blackPoint, choices.noise);
    const QString text = writeBatchJob(choices);

    std::vector<double> perBracket;
    for (int run = 0; run < runs; ++run) {
        CBatchThread worker;
        QString last;
        int errors = 0;
        QObject::connect(&worker, &CBatchThread::finishBathMsg, &worker,
                         [&last](QString message, int) { last = message; }, Qt::DirectConnection);
        QObject::connect(&worker, &CBatchThread::log, &worker,
                         [&errors](QString message, int level, int, int) {
                             if (level >= LML_ERROR) {
                                 ++errors;
                                 std::fprintf(stderr, "  engine: %s\n", qPrintable(message));
                             }
                         },
                         Qt::DirectConnection);
        worker.initEngine(text, -1);
        const double cpu0 = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        worker.start();
        worker.wait();
        const double wall = timer.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds() - cpu0;
        perBracket.push_back(wall / kBrackets);
        std::printf("run %d: %.2f s wall, %.2f s CPU (%.1fx), %.3f s per bracket, last report %s, errors %d\n",
                    run + 1, wall, cpu, cpu / wall, wall / kBrackets, qPrintable(last), errors);
    }
    std::sort(perBracket.begin(), perBracket.end());
    std::printf("seconds per bracket: min %.3f, median %.3f over %d runs\n", perBracket.front(),
                perBracket[perBracket.size() / 2], runs);
    const QStringList written = QDir(output).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    if (!written.isEmpty()) {
        const cv::Scalar mean = meanColour(output + "/" + written.first());
        std::printf("mean colour of %s (R, G, B): %.1f, %.1f, %.1f\n", qPrintable(written.first()), mean[2], mean[1],
                    mean[0]);
    }

    stages(input, output, {"IMG_0000.jpg", "IMG_0001.jpg", "IMG_0002.jpg"});
    return 0;
}
