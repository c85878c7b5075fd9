// The engine client's workers: set-up and release of each worker's engine
// (min and median of 50), a 3 x 24 MP bracket through the tone-mapping worker
// and a 24 MP photo through the enhancement worker; then the save worker: the
// merged 3 x 24 MP bracket (the tone-mapping worker's merge result) to a
// Radiance file, and a 24 MP photo (the test photo magnified) to a JPEG with
// brightness, exposure, a crop and a quarter turn. The peak memory printed is
// the process's peak so far. Runs in the program's folder (the bin folder),
// where the settings files, scenes and colour profiles are:
//   build/release/bin/bench_workers [test photo]

#include "CDummyShellSystem.h"
#include "CIEThread.h"
#include "CImportThread.h"
#include "CSaveThread.h"
#include "CTMOThread.h"

#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <sys/resource.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Vesk;

namespace {

struct Figures {
    double min = 0;
    double median = 0;
};

Figures measure(int runs, const std::function<void()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

CImageEntity* makeEntity(CBase* base, const QString& name)
{
    PropertyValueMap values;
    values.insert(QStringLiteral("name"), SPropertyValue(PT_STRING, CAny(name)));
    return dynamic_cast<CImageEntity*>(
        base->getObjectManager()->createObject(nullptr, QStringLiteral("ImageEntity"), values, false, false));
}

cv::Mat bracketPicture(int width, int height, double gain)
{
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        auto* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            const double radiance = 0.02 + 2.0 * u * u * (0.3 + v) + 0.1 * ((x / 64 + y / 64) % 2);
            const double value = std::min(255.0, 255.0 * std::pow(radiance * gain, 1.0 / 2.2));
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>(value * 0.8), cv::saturate_cast<uchar>(value),
                               cv::saturate_cast<uchar>(value * 0.9));
        }
    }
    return picture;
}

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The test photo as an 8-bit BGR picture magnified to width x height.
cv::Mat magnifiedPhoto(const QString& path, int width, int height)
{
    FIBITMAP* loaded = FreeImage_Load(FIF_JPEG, QFile::encodeName(path).constData(), 0);
    if (!loaded)
        return cv::Mat();
    FIBITMAP* bitmap = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    if (!bitmap)
        return cv::Mat();
    const int w = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int h = static_cast<int>(FreeImage_GetHeight(bitmap));
    cv::Mat photo(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        const BYTE* line = FreeImage_GetScanLine(bitmap, h - 1 - y);
        for (int x = 0; x < w; ++x)
            photo.at<cv::Vec3b>(y, x)
                = cv::Vec3b(line[3 * x + FI_RGBA_BLUE], line[3 * x + FI_RGBA_GREEN], line[3 * x + FI_RGBA_RED]);
    }
    FreeImage_Unload(bitmap);
    cv::Mat large;
    cv::resize(photo, large, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    return large;
}

// One save through the worker, timed from the start of its thread to its
// answer; answers the worker's code.
int timedSave(CSaveThread& worker, double& ms)
{
    int code = 0;
    QObject::connect(&worker, qOverload<int, QString, int>(&CSaveThread::finished), &worker,
                     [&code](int answer, const QString&, int) { code = answer; }, Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    worker.start();
    worker.wait();
    ms = timer.nsecsElapsed() / 1e6;
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    const QString photoPath = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                       : QStringLiteral(BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg");
    QTemporaryDir outputs;

    CBase* client = Vesk_CreateBase(QStringLiteral("bench-client.cfg"), {}, QStringLiteral("Vesk.dmp"));
    auto* shell = new CDummyShellSystem(client);
    client->initialise(shell);
    client->getLog()->enableDefaultOutput(false);
    CImageEntity* source = makeEntity(client, QStringLiteral("SourceImageEntity"));
    CImageEntity* merge = makeEntity(client, QStringLiteral("MergeResultImageEntity"));
    CImageEntity* cache = makeEntity(client, QStringLiteral("LDRCacheImageEntity"));
    CImageEntity* enhanced = makeEntity(client, QStringLiteral("IEResultImageEntity"));
    CImageEntity* icon = makeEntity(client, QStringLiteral("IconImageEntity"));

    const int runs = 50;
    const Figures importSetUp = measure(runs, [&] {
        CImportThread worker;
        worker.initEngine(QStringLiteral("none.jpg"), nullptr, icon, true, false, 0, 0, 1, 96, 64, 1);
        worker.releaseEngine();
    });
    const Figures tmoSetUp = measure(runs, [&] {
        CTMOThread worker;
        worker.initEngine(source, merge, cache, {0, 58, 45, 42, 0, 58, 0, -1}, QString(), false, false, 1);
        worker.releaseEngine();
    });
    const Figures ieSetUp = measure(runs, [&] {
        CIEThread worker;
        worker.initEngine(source, enhanced, 0, 1);
        worker.releaseEngine();
    });
    std::printf("engine set-up and release (ms, %d runs): import min %.2f median %.2f; tone mapping min %.2f "
                "median %.2f; enhancement min %.2f median %.2f\n",
                runs, importSetUp.min, importSetUp.median, tmoSetUp.min, tmoSetUp.median, ieSetUp.min,
                ieSetUp.median);

    const int width = 6000;
    const int height = 4000;
    for (double gain : {0.25, 1.0, 4.0})
        source->addImage(bracketPicture(width, height, gain));
    {
        CTMOThread worker;
        worker.initEngine(source, merge, cache, {1, 58, 45, 42, 0, 58, 0, -1}, QString(), false, false, 1);
        QElapsedTimer timer;
        timer.start();
        worker.start();
        worker.wait();
        std::printf("tone-mapping worker, 3 x %d x %d bracket: %.0f ms\n", width, height, timer.nsecsElapsed() / 1e6);
    }
    {
        // The program's order: the tone-mapping worker merged the bracket
        // into the client's merge result, which the save worker shares.
        CSaveThread::ParameterValues values {};
        values[0] = 1;
        CSaveThread worker;
        worker.initEngine(outputs.filePath(QStringLiteral("bracket.hdr")), QString(), source, merge, values,
                          {0, 0, 0, 0, 0}, 0, 2, false, 1, false, false, false);
        double ms = 0;
        const int code = timedSave(worker, ms);
        std::printf("save worker, merged 3 x %d x %d bracket to .hdr: %.0f ms (answer %d), peak memory so far %.0f MB\n",
                    width, height, ms, code, peakMegabytes());
        worker.releaseEngine();
    }

    source->clearImages();
    source->addImage(bracketPicture(width, height, 1.0));
    enhanced->setWidth(width);
    enhanced->setHeight(height);
    {
        CIEThread worker;
        worker.initEngine(source, enhanced, 50, 1);
        QElapsedTimer timer;
        timer.start();
        worker.start();
        worker.wait();
        std::printf("enhancement worker, %d x %d photo: %.0f ms\n", width, height, timer.nsecsElapsed() / 1e6);
    }

    {
        // A 24 MP photo to a JPEG: brightness, exposure, a crop, a quarter
        // turn; the tone mapping copies the 8-bit picture.
        source->clearImages();
        merge->clearImages();
        const cv::Mat photo = magnifiedPhoto(photoPath, width, height);
        if (photo.empty()) {
            std::fprintf(stderr, "can not read %s\n", qPrintable(photoPath));
            return 1;
        }
        source->addImage(photo);
        CSaveThread::ParameterValues values {};
        values[9] = 20;  // brightness
        values[12] = 30; // exposure
        values[33] = 90;
        CSaveThread worker;
        worker.initEngine(outputs.filePath(QStringLiteral("photo.jpg")), photoPath, source, merge, values,
                          {300, 200, 5400, 3600, 1}, 0, 2, false, 2, false, false, false);
        double ms = 0;
        const int code = timedSave(worker, ms);
        std::printf("save worker, %d x %d photo to JPEG (brightness, exposure, crop 5400 x 3600, 90 degrees): %.0f ms "
                    "(answer %d), peak memory so far %.0f MB\n",
                    width, height, ms, code, peakMegabytes());
        worker.releaseEngine();
    }

    client->getObjectManager()->terminateScene();
    Vesk_ReleaseBase(client);
    delete shell;
    return 0;
}
