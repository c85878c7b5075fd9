// How long the GUI thread of the real main window is kept from its events
// while the engine client works: a 24-megapixel JPEG opened, a 3 x 24 MP
// bracket merged, 50 live brightness values sent as the panel sends them, a
// quarter turn and a JPEG save, all offscreen; between the open and the merge
// two clicks on thumbnail tiles of the strip load the other exposures.
//
//   OMP_WAIT_POLICY=passive build/release/bin/bench_window_latency [scene.exr] |
//       grep -E '^(open|tiles|merge|adjust|rotate|save|bracket|saved) |^   '
//
// The pictures are made from a real HDR scene (default: the courtyard
// panorama of the repository's test material, tests/data/courtyard_1024x512.exr)
// as bench_align makes its bracket, without the hand-held moves and the
// noise: the central 768 x 512 pixels magnified to 6000 x 4000 (bicubic),
// exposed at -2, 0 and +2 EV (median luminance 0.18 at 0 EV), sRGB-encoded
// and written as JPEG files IMG_0001..3.JPG; the 0 EV file is the one opened
// alone.
//
// A 5 ms timer in the GUI thread records the time between its ticks; per
// step the longest gap and the 99th percentile are printed, with the time
// each request call itself took in the GUI thread (the slowest of each kind;
// a call that blocks shows there), the times to the placeholder, the picture,
// the merged picture and the saved file, and the longest time the window's
// own handling of one rendered picture (updatePreview) and of one small
// preview (updateSmallPreview) held the GUI thread. The engine's own messages
// go to the same output: keep the lines that start with a step's name or with
// spaces. Runs in the program's folder (bin), whose settings files and scenes
// the client reads; the settings store and the runtime folder are temporary.

#include "CFileDialogs.h"
#include "CMainWindow.h"
#include "CRenderViewWidget.h"
#include "ActionLabel.h"
#include "CVxClient.h"
#include "BenchData.h"
#include "EventLoopWait.h"
#include "BrivaneResources.h"
#include "ModalDialogScript.h"

#include <ImfArray.h>
#include <ImfRgbaFile.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>


namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kCropWidth = 768;
constexpr int kCropHeight = 512;
constexpr auto kBrightnessId = Vesk::AlgorithmParameterId::Brightness;
constexpr int kLiveCmd = Vesk::toInt(Vesk::CommandId::Live);

cv::Mat readScene(const std::string& path)
{
    Imf::RgbaInputFile file(path.c_str());
    const Imath::Box2i dw = file.dataWindow();
    const int w = dw.max.x - dw.min.x + 1;
    const int h = dw.max.y - dw.min.y + 1;
    Imf::Array2D<Imf::Rgba> pixels(h, w);
    file.setFrameBuffer(&pixels[0][0] - dw.min.x - dw.min.y * w, 1, w);
    file.readPixels(dw.min.y, dw.max.y);
    cv::Mat scene(h, w, CV_32FC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Imf::Rgba& p = pixels[y][x];
            scene.at<cv::Vec3f>(y, x) = cv::Vec3f(float(p.b), float(p.g), float(p.r));
        }
    return scene;
}

// The bracket's files; the 0 EV one second.
QStringList writeBracket(const cv::Mat& scene, const QDir& folder)
{
    const cv::Rect crop((scene.cols - kCropWidth) / 2, (scene.rows - kCropHeight) / 2, kCropWidth, kCropHeight);
    cv::Mat large;
    cv::resize(scene(crop), large, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
    std::vector<float> lum;
    for (int y = 0; y < large.rows; y += 8)
        for (int x = 0; x < large.cols; x += 8) {
            const cv::Vec3f p = large.at<cv::Vec3f>(y, x);
            lum.push_back(0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2]);
        }
    std::nth_element(lum.begin(), lum.begin() + lum.size() / 2, lum.end());
    const double gain = 0.18 / std::max(1e-12f, lum[lum.size() / 2]);
    std::vector<uchar> table(4097);
    for (int i = 0; i <= 4096; ++i) {
        const double l = i / 4096.0;
        const double e = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
        table[i] = static_cast<uchar>(std::lround(e * 255));
    }
    QStringList files;
    int index = 1;
    for (double ev : {-2.0, 0.0, 2.0}) {
        const double exposure = gain * std::exp2(ev);
        cv::Mat frame(kHeight, kWidth, CV_8UC3);
        for (int y = 0; y < kHeight; ++y) {
            const cv::Vec3f* in = large.ptr<cv::Vec3f>(y);
            cv::Vec3b* out = frame.ptr<cv::Vec3b>(y);
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double l = std::clamp(double(in[x][c]) * exposure, 0.0, 1.0);
                    out[x][c] = table[static_cast<int>(l * 4096 + 0.5)];
                }
        }
        const QString file = folder.filePath(QStringLiteral("IMG_000%1.JPG").arg(index++));
        cv::imwrite(QFile::encodeName(file).toStdString(), frame, {cv::IMWRITE_JPEG_QUALITY, 95});
        files << file;
    }
    return files;
}

// The gaps between the ticks of a 5 ms timer in the GUI thread, per step.
class GapRecorder : public QObject {
public:
    GapRecorder()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_gaps.push_back((now - m_last) / 1e6);
            m_last = now;
        });
    }
    void start(const char* step)
    {
        m_step = step;
        m_gaps.clear();
        m_calls.clear();
        m_clock.start();
        m_last = -1;
        m_timer.start();
    }
    double now() const { return m_clock.nsecsElapsed() / 1e6; }
    // Runs a request and keeps how long it held the GUI thread.
    void call(const char* name, const std::function<void()>& request)
    {
        const double begin = now();
        request();
        m_calls.push_back({name, now() - begin});
    }
    void finish(const std::vector<std::pair<const char*, double>>& marks)
    {
        m_timer.stop();
        std::vector<double> sorted = m_gaps;
        std::sort(sorted.begin(), sorted.end());
        const double longest = sorted.empty() ? 0 : sorted.back();
        const double p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        std::printf("%-8s ticks %5zu  longest gap %7.1f ms  p99 %6.1f ms%s\n", m_step, m_gaps.size(), longest, p99,
                    longest > 100 ? "  (over 100 ms)" : "");
        // The slowest call of each kind, slowest first, with how many ran.
        std::vector<std::pair<std::string, double>> slowest;
        std::vector<int> counts;
        for (const auto& [name, ms] : m_calls) {
            auto same = std::find_if(slowest.begin(), slowest.end(), [&](const auto& s) { return s.first == name; });
            if (same == slowest.end()) {
                slowest.push_back({name, ms});
                counts.push_back(1);
            } else {
                same->second = std::max(same->second, ms);
                ++counts[size_t(same - slowest.begin())];
            }
        }
        std::vector<size_t> order(slowest.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return slowest[a].second > slowest[b].second; });
        for (size_t i : order)
            std::printf("         call %-20s (x%2d) %7.1f ms in the GUI thread (slowest)\n", slowest[i].first.c_str(),
                        counts[i], slowest[i].second);
        for (const auto& [name, ms] : marks)
            std::printf("         %-37s %7.1f ms\n", name, ms);
        std::fflush(stdout);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    const char* m_step = "";
    std::vector<double> m_gaps;
    std::vector<std::pair<std::string, double>> m_calls;
};

// How long the window's slots of one client signal hold the GUI thread: the
// signal's first slot (connected before the window) starts the clock, its last
// (connected after) stops it. Wall time, and the GUI thread's own processor
// time, which leaves out the time it was kept off the processor by others.
class HandlerClock {
public:
    void begin()
    {
        m_clock.start();
        m_cpuStart = threadCpuMs();
    }
    void end()
    {
        if (!m_clock.isValid())
            return;
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
        m_longestCpu = std::max(m_longestCpu, threadCpuMs() - m_cpuStart);
        m_clock.invalidate();
    }
    // The longest wall and processor times since the last call.
    std::pair<double, double> takeLongest()
    {
        const std::pair<double, double> longest{m_longest, m_longestCpu};
        m_longest = m_longestCpu = 0;
        return longest;
    }

private:
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }

    QElapsedTimer m_clock;
    double m_cpuStart = 0;
    double m_longest = 0;
    double m_longestCpu = 0;
};

// The save dialog answers one path with the JPEG filter.
class OneSaveDialog : public CFileDialogs {
public:
    QString path;
    QString saveFileName(QWidget*, const QString&, const QString&, const QString& filter,
                         QString* selectedFilter) override
    {
        if (selectedFilter)
            *selectedFilter = filter.section(QStringLiteral(";;"), 0, 0);
        return path;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initBrivaneResources();
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    const std::string scenePath = argc > 1 ? argv[1] : benchDataFile("courtyard_1024x512.exr");
    if (!benchInputReadable(scenePath, "the bracket is made from an OpenEXR scene of at least 768 x 512, "
                                       "given as the argument"))
        return 1;
    const cv::Mat scene = readScene(scenePath);
    if (scene.cols < kCropWidth || scene.rows < kCropHeight) {
        std::fprintf(stderr, "the scene must be an HDR image of at least %d x %d\n", kCropWidth, kCropHeight);
        return 1;
    }
    QTemporaryDir pictures;
    const QStringList bracket = writeBracket(scene, QDir(pictures.path()));
    std::printf("bracket of 3 x %d x %d JPEG files written; %d cores\n", kWidth, kHeight, QThread::idealThreadCount());

    Vesk::CVxClient client;
    gVxClient = &client;
    bool resetDone = false;
    QObject::connect(&client, &Vesk::CVxClient::resetOK, [&](int) { resetDone = true; });
    client.reset(Vesk::CommandId::Load);
    waitUntil([&] { return resetDone; });
    int previews = 0;
    int lastPreviewCmd = 0;
    HandlerClock previewHandling;
    HandlerClock smallPreviewHandling;
    QObject::connect(&client, &Vesk::CVxClient::updatePreview, [&](int cmd, const QImage&) {
        ++previews;
        lastPreviewCmd = cmd;
        previewHandling.begin();
    });
    QObject::connect(&client, &Vesk::CVxClient::updateSmallPreview,
                     [&](int, const QImage&) { smallPreviewHandling.begin(); });

    CMainWindow window(client.getBase());
    window.setAttribute(Qt::WA_QuitOnClose, false);
    window.resize(1280, 800);
    window.show();
    waitUntil([&] { return window.isVisible(); });
    QObject::connect(&client, &Vesk::CVxClient::updatePreview, [&](int, const QImage&) { previewHandling.end(); });
    QObject::connect(&client, &Vesk::CVxClient::updateSmallPreview,
                     [&](int, const QImage&) { smallPreviewHandling.end(); });
    GapRecorder gaps;
    auto handling = [&]() -> std::vector<std::pair<const char*, double>> {
        const auto preview = previewHandling.takeLongest();
        const auto small = smallPreviewHandling.takeLongest();
        return {{"updatePreview handling (longest)", preview.first},
                {"  its processor time (longest)", preview.second},
                {"updateSmallPreview handling (longest)", small.first},
                {"  its processor time (longest)", small.second}};
    };
    auto withHandling = [&](std::vector<std::pair<const char*, double>> marks) {
        for (const auto& mark : handling())
            marks.push_back(mark);
        return marks;
    };
    auto ready = [&] { return window.actSave->isEnabled() && !window.isBusy(); };

    // Open the 0 EV file alone.
    gaps.start("open");
    gaps.call("openFile", [&] { window.openFile(bracket.at(1)); });
    waitUntil([&] { return !window.renderView()->placeholderImage().isNull(); });
    const double placeholder = gaps.now();
    waitUntil([&] { return previews > 0 && ready(); });
    gaps.finish(withHandling({{"to placeholder", placeholder}, {"to picture", gaps.now()}}));

    // The bracket's folder in the strip with every thumbnail fetched (the
    // strip fetches only the first by itself), then two clicks on the tiles
    // of the other exposures, the second after the first picture is shown.
    const int beforeFolder = previews;
    window.openFolder(pictures.path());
    waitUntil([&] { return previews > beforeFolder && ready(); });
    for (const QString& path : window.sourcePaths()) {
        waitUntil([&] { return !client.isIconImporting(); });
        window.requestNextIcon(path);
        const int i = window.sourcePaths().indexOf(path);
        waitUntil([&] { return window.iconArrived().value(i, true); });
    }
    gaps.start("tiles");
    for (int click = 0; click < 2; ++click) {
        ActionLabel* clicked = nullptr;
        for (int i = 0; i < window.dirLayout()->count() && !clicked; ++i)
            if (ActionLabel* tile = window.tileAt(i);
                tile && tile != window.currentTile() && !tile->image().isNull())
                clicked = tile;
        if (!clicked) {
            std::fprintf(stderr, "no tile with a thumbnail to click\n");
            return 1;
        }
        const int beforeClick = previews;
        gaps.call("tile click", [&] { emit clicked->pressClicked(); });
        waitUntil([&] { return previews > beforeClick && ready(); });
    }
    // The view's own part of a click: the tile's picture as placeholder.
    for (int i = 0; i < window.dirLayout()->count(); ++i)
        if (ActionLabel* tile = window.tileAt(i); tile && !tile->image().isNull())
            gaps.call("showTileImage", [&] { window.renderView()->showTileImage(tile, tile->image()); });
    gaps.finish(withHandling({{"to second tile's picture", gaps.now()}}));

    // Merge the bracket.
    gaps.start("merge");
    gaps.call("setMergeSources", [&] { window.setMergeSources(bracket, false, false); });
    waitUntil([&] { return window.imageName() == QLatin1String("IMG_0001_1And2More") && ready(); });
    gaps.finish(withHandling({{"to merged picture", gaps.now()}}));

    // 50 live brightness values, one a GUI turn of about 16 ms, as a drag
    // of the slider sends them.
    gaps.start("adjust");
    const int before = previews;
    for (int i = 0; i < 50; ++i) {
        gaps.call("setAlgorithmValue", [&] {
            client.setAlgorithmValue(kBrightnessId, (i * 7) % 100 - 50, Vesk::CommandId::Live, Vesk::Coalescing::KeepNewest);
        });
        QElapsedTimer turn;
        turn.start();
        while (turn.elapsed() < 16)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    waitUntil([&] { return previews > before && lastPreviewCmd == kLiveCmd; });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    gaps.finish(withHandling({{"to last live picture", gaps.now() - 500}}));

    // A quarter turn.
    gaps.start("rotate");
    const int beforeTurn = previews;
    gaps.call("onRotateClockwise", [&] { window.onRotateClockwise(); });
    // The turned picture is the next one the client renders.
    waitUntil([&] { return previews > beforeTurn && !window.isBusy(); });
    gaps.finish(withHandling({{"to turned picture", gaps.now()}}));

    // Save as JPEG through the window; message 1 ends it.
    OneSaveDialog dialogs;
    dialogs.path = QDir(pictures.path()).filePath(QStringLiteral("saved.jpg"));
    CFileDialogs::install(&dialogs);
    ModalDialogScript script;
    script.answer({QStringLiteral("ok_btn")});
    gaps.start("save");
    gaps.call("onsaveFileAs", [&] { window.onsaveFileAs(); });
    waitUntil([&] { return !script.seen().isEmpty(); });
    const double saved = gaps.now();
    waitUntil([&] { return !window.isBusy(); });
    gaps.finish(withHandling({{"to saved file", saved}}));
    CFileDialogs::install(nullptr);
    std::printf("saved %s: %lld bytes\n", qPrintable(QFileInfo(dialogs.path).fileName()),
                static_cast<long long>(QFileInfo(dialogs.path).size()));

    window.setModified(false);
    window.close();
    gVxClient = nullptr;
    return 0;
}
