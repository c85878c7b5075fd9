// One photographer's session at 24 megapixels, as the bracket journey of the
// acceptance tests runs it: the program started, a hand-held bracket of three
// exposures chosen in the merge picker with alignment and ghost reduction,
// merged and tone-mapped, the three tone-mapping modes tried, one brightness
// drag, and a 16-bit TIFF saved. Each step prints its wall time and the
// process's peak resident memory so far (VmHWM).
//
//   OMP_WAIT_POLICY=passive tests/support/run-under-xvfb.sh build/release/bin/bench_session [scene.exr]
//
// Under an X server (DISPLAY set) the window is a real one; without, the
// offscreen platform is used. "start" is timed in this process from the
// creation of the QApplication to the main window exposed on screen, with
// what main does in between (program folder and names, resources, engine
// files check, engine client, style sheet, window); the instance guard, the
// update check and the hand-over attempt before it are left out.
//
// The bracket is made before the clock starts, in a child process (so that
// its making counts in neither time nor memory): the central 768 x 512
// pixels of an HDR scene (default: the courtyard panorama of the
// repository's test material, tests/data/courtyard_1024x512.exr; a smaller
// scene is taken whole) magnified to 6000 x 4000 (bilinear: a cubic one
// would ring round the lights), median luminance 0.18, exposed at -2, 0 and
// +2 EV, sRGB-encoded and written as JPEG files IMG_0001..3.JPG; the 0 EV
// frame after a move of 40 px right, 25 px up and a turn of 0.5 degrees.
//
// Runs in the program's folder (bin), whose settings files and scenes the
// client reads; the settings store and the runtime folder are temporary.

#include "BenchData.h"
#include "BrivaneResources.h"
#include "CAlgorithmWidget.h"
#include "CFileDialogs.h"
#include "CMainWindow.h"
#include "CMergeHDRWidget.h"
#include "CRenderViewWidget.h"
#include "CVxClient.h"
#include "EventLoopWait.h"
#include "ExrScene.h"
#include "ModalDialogScript.h"
#include "PipelineCheck.h"
#include "ProgramStartup.h"
#include "SaveController.h"


#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kCropWidth = 768;
constexpr int kCropHeight = 512;
constexpr double kMoveX = 40.0;
constexpr double kMoveY = -25.0;
constexpr double kTurnDegrees = 0.5;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's peak resident memory so far, in MiB.
double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1.0;
}

// The bracket's files, darkest first; false when the scene cannot be used.
bool writeBracket(const std::string& scenePath, const QStringList& files)
{
    const cv::Mat scene = readExrScene(scenePath);
    cv::Mat large;
    if (scene.cols >= kCropWidth && scene.rows >= kCropHeight) {
        const cv::Rect crop((scene.cols - kCropWidth) / 2, (scene.rows - kCropHeight) / 2, kCropWidth, kCropHeight);
        cv::resize(scene(crop), large, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
    } else if (!scene.empty()) {
        cv::resize(scene, large, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
    } else {
        return false;
    }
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
        table[size_t(i)] = static_cast<uchar>(std::lround(e * 255));
    }
    int index = 0;
    for (double ev : {-2.0, 0.0, 2.0}) {
        // The moved frame gets pixels of its own: warped into a header that
        // shares `large`, it would move the scene for the frames after it.
        cv::Mat source;
        if (ev == 0.0) {
            cv::Mat move = cv::getRotationMatrix2D(cv::Point2f(kWidth / 2.f, kHeight / 2.f), kTurnDegrees, 1.0);
            move.at<double>(0, 2) += kMoveX;
            move.at<double>(1, 2) += kMoveY;
            cv::warpAffine(large, source, move, large.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT101);
        } else {
            source = large;
        }
        const double exposure = gain * std::exp2(ev);
        cv::Mat frame(kHeight, kWidth, CV_8UC3);
        for (int y = 0; y < kHeight; ++y) {
            const cv::Vec3f* in = source.ptr<cv::Vec3f>(y);
            cv::Vec3b* out = frame.ptr<cv::Vec3b>(y);
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double l = std::clamp(double(in[x][c]) * exposure, 0.0, 1.0);
                    out[x][c] = table[size_t(l * 4096 + 0.5)];
                }
        }
        if (!cv::imwrite(QFile::encodeName(files.at(index++)).toStdString(), frame, {cv::IMWRITE_JPEG_QUALITY, 95}))
            return false;
    }
    return true;
}

// The picker's browse answers the bracket; the save dialog one path with
// one filter entry.
class SessionDialogs : public CFileDialogs {
public:
    QStringList bracket;
    QString savePath;
    QString saveFilter;
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return bracket; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&, QString* selectedFilter) override
    {
        if (selectedFilter)
            *selectedFilter = saveFilter;
        return savePath;
    }
};

struct Step {
    const char* name;
    double ms;
    double peak;
    bool ok;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    QTemporaryDir runtime;
    QTemporaryDir pictures;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const std::string scenePath = argc > 1 ? argv[1] : benchDataFile("courtyard_1024x512.exr");
    if (!benchInputReadable(scenePath, "the bracket is made from an OpenEXR scene, given as the argument"))
        return 1;
    QStringList bracket;
    for (int i = 1; i <= 3; ++i)
        bracket << QDir(pictures.path()).filePath(QStringLiteral("IMG_000%1.JPG").arg(i));
    // The bracket from a child process: its memory is not the session's.
    const pid_t child = fork();
    if (child == 0)
        _exit(writeBracket(scenePath, bracket) ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the bracket could not be made from %s\n", scenePath.c_str());
        return 1;
    }

    std::vector<Step> steps;
    const Clock::time_point journey = Clock::now();

    // Start: as main does after its guard, to the window on screen.
    Clock::time_point t = Clock::now();
    QApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QCoreApplication::setApplicationName(QStringLiteral("vovevizavi"));
    initBrivaneResources();
    if (!Vesk::checkPipelines().isEmpty()) {
        std::fprintf(stderr, "the engine files are missing: run from the build's bin folder\n");
        return 1;
    }
    auto* client = new Vesk::CVxClient;
    gVxClient = client;
    client->reset(Vesk::CommandId::Load, QString());
    app.setStyleSheet(ProgramStartup::readStyleSheet());
    auto* window = new CMainWindow(client->getBase());
    window->setApplication(&app);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window->show();
    bool ok = waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    steps.push_back({"start to window shown", msSince(t), peakMiB(), ok});

    int previews = 0;
    int lastPreviewCmd = 0;
    Clock::time_point lastPreviewAt = Clock::now();
    std::vector<std::pair<double, QString>> timeline;
    QObject::connect(client, &Vesk::CVxClient::updatePreview, [&](int cmd, const QImage& image) {
        ++previews;
        lastPreviewCmd = cmd;
        lastPreviewAt = Clock::now();
        timeline.push_back({msSince(journey), QStringLiteral("updatePreview %1 (%2 x %3)")
                                                  .arg(cmd)
                                                  .arg(image.width())
                                                  .arg(image.height())});
    });
    QObject::connect(client, &Vesk::CVxClient::resetOK,
                     [&](int cmd) { timeline.push_back({msSince(journey), QStringLiteral("resetOK %1").arg(cmd)}); });
    QObject::connect(client, &Vesk::CVxClient::updateIcon, [&](int cmd, const QImage&, int, int, int) {
        timeline.push_back({msSince(journey), QStringLiteral("updateIcon %1").arg(cmd)});
    });
    QObject::connect(client, &Vesk::CVxClient::updateHDRIcon, [&](int cmd, const QImage&, int, int, int) {
        timeline.push_back({msSince(journey), QStringLiteral("updateHDRIcon %1").arg(cmd)});
    });
    QObject::connect(client, &Vesk::CVxClient::saveOK, [&](int cmd, bool saved) {
        timeline.push_back({msSince(journey), QStringLiteral("saveOK %1 %2").arg(cmd).arg(saved)});
    });
    CRenderViewWidget* view = window->renderView();
    auto fitted = [&] {
        const QImage shown = view->image();
        if (shown.isNull() || view->sourceHeight() <= 0 || window->isBusy())
            return false;
        return std::abs(double(shown.width()) / shown.height() - double(view->sourceWidth()) / view->sourceHeight())
               < 0.02;
    };

    // Open: the bracket chosen in the picker (alignment and ghost reduction
    // on), checked and handed over, to the first picture in the view.
    SessionDialogs dialogs;
    dialogs.bracket = bracket;
    CFileDialogs::install(&dialogs);
    CMergeHDRWidget* picker = window->mergePicker();
    t = Clock::now();
    QTimer::singleShot(0, picker, [picker] {
        picker->selectImagePushButton->click();
        if (!picker->alignmentCheckBox->isChecked())
            picker->alignmentCheckBox->click();
        if (!picker->deghostingCheckBox->isChecked())
            picker->deghostingCheckBox->click();
        picker->startMergeHDRPushButton->click();
    });
    QTimer::singleShot(600000, picker, [picker] { picker->hide(); });
    window->actCreateHDR->trigger();
    const double pickerClosed = msSince(t);
    ok = waitUntil([&] { return !view->placeholderImage().isNull() || !view->image().isNull(); });
    steps.push_back({"open of the bracket to first preview", msSince(t), peakMiB(), ok});
    std::printf("  (the picker's check took %.0f ms of it)\n", pickerClosed);

    // Merge and tone-map, to the merged picture fitted in the view.
    t = Clock::now();
    ok = waitUntil([&] { return window->imageName() == QLatin1String("IMG_0001_1And2More") && previews > 0
                                && window->actSave->isEnabled() && fitted(); });
    steps.push_back({"merge and tone-map to merged preview", msSince(t), peakMiB(), ok});
    std::printf("  merged: %d x %d\n", view->sourceWidth(), view->sourceHeight());

    // A request may be answered more than once (the full-size and the fitted
    // picture): a step ends with the last answer before 300 ms of quiet, and
    // is timed to that answer.
    auto settle = [&](Clock::time_point start) {
        waitUntil([&] {
            return !window->isBusy()
                   && std::chrono::duration<double, std::milli>(Clock::now() - lastPreviewAt).count() > 300;
        });
        return std::chrono::duration<double, std::milli>(lastPreviewAt - start).count();
    };
    steps.back().ms = std::max(steps.back().ms, settle(t));

    // The three modes, the start mode last.
    CAlgorithmWidget* panel = window->algorithmWidget();
    for (auto [button, name] : {std::pair<QRadioButton*, const char*>{panel->EnhancerRadioButton, "Tone Enhancer"},
                                std::pair<QRadioButton*, const char*>{panel->CompressorRadioButton, "Tone Compressor"},
                                std::pair<QRadioButton*, const char*>{panel->BalancerRadioButton, "Tone Balancer"}}) {
        const int before = previews;
        t = Clock::now();
        button->click();
        ok = waitUntil([&] { return previews > before && lastPreviewCmd == 3 && fitted(); });
        steps.push_back({name, settle(t), peakMiB(), ok});
    }

    // One brightness move, released, to the picture it gives in the view.
    QSlider* brightness = panel->horizontalSlider_8;
    {
        const int before = previews;
        const QImage shownBefore = view->image();
        t = Clock::now();
        brightness->setSliderDown(true);
        brightness->setSliderPosition(40);
        brightness->setSliderDown(false);
        ok = waitUntil([&] { return previews > before && !window->isBusy() && view->image() != shownBefore; });
        const double shown = msSince(t);
        steps.push_back({"slider move to updated preview", shown, peakMiB(), ok});
        std::printf("  (the brightness move's last answer came after %.0f ms)\n", settle(t));
    }

    // A 16-bit TIFF through Save As; message 1 ends it.
    dialogs.savePath = QDir(pictures.path()).filePath(QStringLiteral("session.tif"));
    dialogs.saveFilter = SaveController::saveFileFilter().split(QStringLiteral(";;")).value(4);
    ModalDialogScript script;
    script.answer({QStringLiteral("ok_btn")});
    t = Clock::now();
    window->actSaveAs->trigger();
    ok = waitUntil([&] { return !script.seen().isEmpty(); });
    steps.push_back({"save of a 16-bit TIFF", msSince(t), peakMiB(), ok && QFile::exists(dialogs.savePath)});
    waitUntil([&] { return !window->isBusy(); });
    const double whole = msSince(journey);
    double stepsSum = 0;
    for (const Step& step : steps)
        stepsSum += step.ms;

    std::printf("\n24 MP session (3 x %d x %d bracket, %d cores, %s)\n", kWidth, kHeight, QThread::idealThreadCount(),
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-40s %9s %12s\n", "step", "wall ms", "peak MiB");
    bool allOk = true;
    for (const Step& step : steps) {
        std::printf("%-40s %9.0f %12.0f%s\n", step.name, step.ms, step.peak, step.ok ? "" : "  (did not finish)");
        allOk = allOk && step.ok;
    }
    std::printf("%-40s %9.0f\n", "sum of the steps", stepsSum);
    std::printf("%-40s %9.0f %12.0f\n", "whole session (wall, waits included)", whole, peakMiB());
    std::printf("saved %s: %lld bytes\n", qPrintable(QFileInfo(dialogs.savePath).fileName()),
                static_cast<long long>(QFileInfo(dialogs.savePath).size()));
    std::printf("\ntimeline (ms from the start):\n");
    for (const auto& [ms, what] : timeline)
        std::printf("  %8.0f  %s\n", ms, qPrintable(what));
    std::fflush(stdout);

    CFileDialogs::install(nullptr);
    window->setModified(false);
    window->close();
    delete window;
    gVxClient = nullptr;
    delete client;
    return allOk ? 0 : 2;
}
