// The engine client's workers: set-up and release of each worker's engine
// (min and median of 50), a 3 x 24 MP bracket through the tone-mapping worker
// and a 24 MP photo through the enhancement worker. Runs in the program's
// folder (the bin folder), where the settings files and scenes are:
//   build/release/bin/bench_workers

#include "CDummyShellSystem.h"
#include "CIEThread.h"
#include "CImportThread.h"
#include "CTMOThread.h"

#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <opencv2/core.hpp>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());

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

    client->getObjectManager()->terminateScene();
    Vesk_ReleaseBase(client);
    delete shell;
    return 0;
}
