// The post-process workers on a real photo: an 1800 x 1200 cache and its
// 510 x 340 copy. Min and median of 50 rounds of
// - one brightness command from its post to its finished answer, on each
//   worker (the full-size one rendering the whole cache);
// - a burst of 100 coalescible brightness posts: commands run, time from the
//   first post to the last answer, the value the output ends with, and the
//   GUI thread's time per post.
// Runs in the program's folder (the bin folder), where the settings files and
// scenes are:
//   build/release/bin/bench_postprocess

#include "CDummyShellSystem.h"
#include "CPostProcessThread.h"

#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QWaitCondition>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

struct Figures {
    double min = 0;
    double median = 0;
};

// Takes the values by copy, so sorting leaves the caller's order alone. The list must not be
// empty. The median is the element at index size / 2: with 50 rounds that is index 25, the 26th
// smallest, with no averaging of the two middle values.
Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2]};
}

CImageEntity* makeEntity(CBase* base, const QString& name)
{
    PropertyValueMap values;
    values.insert(QStringLiteral("name"), SPropertyValue(PT_STRING, CAny(name)));
    // The cast gives null when the created object is not a CImageEntity; the callers use the
    // pointer without testing it.
    return dynamic_cast<CImageEntity*>(
        base->getObjectManager()->createObject(nullptr, QStringLiteral("ImageEntity"), values, false, false));
}

// Reads the test photo from disk on each call and scales it to exactly width x height, without
// keeping its proportions. An unreadable file ends the program with status 2.
cv::Mat photo(int width, int height)
{
    const char* path = BRIVANE_TEST_DATA_DIR "/kde_FallenLeaf_2560x1600.jpg";
    FIBITMAP* loaded = FreeImage_Load(FIF_JPEG, path, JPEG_ACCURATE);
    if (!loaded) {
        std::fprintf(stderr, "bench_postprocess: cannot read %s\n", path);
        std::exit(2);
    }
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    const int w = static_cast<int>(FreeImage_GetWidth(rgb));
    const int h = static_cast<int>(FreeImage_GetHeight(rgb));
    cv::Mat full(h, w, CV_8UC3);
    // FreeImage keeps the bottom row first, so row y of the matrix comes from scan line h - 1 - y.
    // Rows are copied one at a time because FreeImage pads its scan lines to a multiple of four
    // bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(full.ptr(y), FreeImage_GetScanLine(rgb, h - 1 - y), std::size_t(w) * 3);
    FreeImage_Unload(rgb);
    cv::Mat scaled;
    cv::resize(full, scaled, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return scaled;
}

// Gives an empty string where the file cannot be opened.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string text;
    std::getline(file, text);
    return text;
}

// Counts the finished answers and keeps the time and id of the last one.
class Answers {
public:
    explicit Answers(CPostProcessThread& worker, const QElapsedTimer& clock)
        : m_clock(clock)
    {
        // The direct connection runs the lambda in the thread that emits the signal, so the time
        // is taken at the emission itself. A queued one would need an event loop, and main never
        // starts one.
        QObject::connect(
            &worker, qOverload<int, QString, int>(&CPostProcessThread::finished), &worker,
            [this](int, QString, int cmdId) {
                QMutexLocker locker(&m_mutex);
                ++m_count;
                m_lastId = cmdId;
                m_lastAt = m_clock.nsecsElapsed();
                m_arrived.wakeAll();
            },
            Qt::DirectConnection);
    }
    // Ids posted here are positive, so -1 matches none of them. The old time may stay, since the
    // next answer sets it together with the id.
    void reset()
    {
        QMutexLocker locker(&m_mutex);
        m_count = 0;
        m_lastId = -1;
    }
    // Waits for the answer `cmdId`; its time on the clock in ns.
    qint64 waitFor(int cmdId)
    {
        QMutexLocker locker(&m_mutex);
        // Only the newest id is kept, so wait for the last command posted: an id already replaced
        // by a later answer would never match, and there is no timeout. The loop also covers
        // spurious wake-ups and answers to earlier commands.
        while (m_lastId != cmdId)
            m_arrived.wait(&m_mutex);
        return m_lastAt;
    }
    int count()
    {
        QMutexLocker locker(&m_mutex);
        return m_count;
    }

private:
    // A reference, so the clock must outlive this object; main declares it before the workers.
    const QElapsedTimer& m_clock;
    QMutex m_mutex;
    QWaitCondition m_arrived;
    int m_count = 0;      // guarded by m_mutex
    int m_lastId = -1;    // guarded by m_mutex
    qint64 m_lastAt = 0;  // guarded by m_mutex
};

struct Worker {
    Worker(bool small, CImageEntity* cache, CImageEntity* result, CImageEntity* enhance, const QElapsedTimer& clock)
        : thread(small)
        , answers(thread, clock)
    {
        // Both members exist by now, so the answers are already connected when the thread starts
        // and none can be missed.
        thread.initEngine(cache, result, enhance);
        thread.start();
    }
    // Declared before the answers because members are built in this order and the answers connect
    // to the thread.
    CPostProcessThread thread;
    Answers answers;
};

void benchWorker(const char* name, Worker& worker, const QElapsedTimer& clock, int rounds)
{
    auto* brightness = dynamic_cast<CAlgorithmGlobalBrightness*>(
        worker.thread.base()->getObjectManager()->findObject(QStringLiteral("AlgorithmGlobal_Brightness#0"), 0));
    // The first id used is 1001, clear of the ids 1 and 2 that main has already waited for.
    int cmdId = 1000;

    // One command, post to answer.
    std::vector<double> single;
    for (int round = 0; round < rounds; ++round) {
        const qint64 start = clock.nsecsElapsed();
        // The values alternate 11, 10, 11, so no post repeats the one before it. Waiting for each
        // answer keeps these posts from piling up.
        worker.thread.postCommand(9, round % 2 ? 10 : 11, ++cmdId, true, false);
        single.push_back((worker.answers.waitFor(cmdId) - start) / 1e6);
    }
    const Figures one = figures(single);
    std::printf("%s worker, one brightness command, post to finished: min %.2f ms, median %.2f ms\n", name, one.min,
                one.median);

    // Bursts of 100 coalescible posts.
    std::vector<double> lastAnswer, perPost, executed;
    int wrongFinal = 0;
    for (int round = 0; round < rounds; ++round) {
        // Sets the value to 0 and waits, so that the burst starts with nothing pending. The reset
        // comes after the wait, or this answer would be counted as part of the burst.
        worker.thread.postCommand(9, 0, ++cmdId, false, false);
        worker.answers.waitFor(cmdId);
        worker.answers.reset();
        qint64 posting = 0;
        const qint64 start = clock.nsecsElapsed();
        for (int i = 1; i <= 100; ++i) {
            const qint64 before = clock.nsecsElapsed();
            worker.thread.postCommand(9, i, ++cmdId, true, false);
            posting += clock.nsecsElapsed() - before;
        }
        // The count and the last id change under one lock, so the count read below includes this
        // answer.
        const qint64 end = worker.answers.waitFor(cmdId);
        lastAnswer.push_back((end - start) / 1e6);
        // Nanoseconds for 100 posts to microseconds for one: 250,000 ns in all gives 2.5 us.
        perPost.push_back(posting / 100.0 / 1e3);
        executed.push_back(worker.answers.count());
        // The burst posts 1 to 100 in order, so 100 is the value it must end with.
        if (brightness && brightness->getValue() != 100)
            ++wrongFinal;
    }
    const Figures last = figures(lastAnswer);
    const Figures post = figures(perPost);
    const Figures runs = figures(executed);
    const long overThree = std::count_if(executed.begin(), executed.end(), [](double n) { return n > 3; });
    std::printf("%s worker, burst of 100 coalescible posts: commands run min %.0f median %.0f max %.0f; to the last "
                "answer min %.2f ms median %.2f ms; GUI time per post min %.2f us median %.2f us; last value shown "
                "in %d of %d rounds; rounds running more than three commands: %ld\n",
                name, runs.min, runs.median, *std::max_element(executed.begin(), executed.end()), last.min,
                last.median, post.min, post.median, rounds - wrongFinal, rounds, overThree);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The settings file is named without a folder, so the current folder has to be set before the
    // base is created.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    std::printf("load average: %s\n", loadAverage().c_str());

    CBase* client = Vesk_CreateBase(QStringLiteral("bench-client.cfg"), {}, QStringLiteral("Vesk.dmp"));
    auto* shell = new CDummyShellSystem(client);
    client->initialise(shell);
    client->getLog()->enableDefaultOutput(false);
    CImageEntity* cache = makeEntity(client, QStringLiteral("LDRCacheImageEntity"));
    CImageEntity* cacheSmall = makeEntity(client, QStringLiteral("LDRCacheImageEntitySmall"));
    CImageEntity* result = makeEntity(client, QStringLiteral("ResultImageEntity"));
    CImageEntity* resultSmall = makeEntity(client, QStringLiteral("ResultImageEntitySmall"));
    CImageEntity* enhance = makeEntity(client, QStringLiteral("IEResultImageEntity"));
    CImageEntity* enhanceSmall = makeEntity(client, QStringLiteral("IEResultImageEntitySmall"));
    const int width = 1800;
    const int height = 1200;
    // Both caches get their pictures before any worker is given them. The two sizes share the
    // proportion 3:2.
    cache->addImage(photo(width, height));
    cacheSmall->addImage(photo(510, 340));

    QElapsedTimer clock;
    clock.start();
    const int rounds = 50;
    {
        // The block destroys both workers, which were handed the scene's entities, before the
        // scene is ended below.
        Worker full(false, cache, result, enhance, clock);
        Worker small(true, cacheSmall, resultSmall, enhanceSmall, clock);
        // The view shows the whole cache at its own size; the chain runs once.
        full.thread.postGetPreview(width, height, 0, 0, width, height, width, height, 1, 1, 0, 1, false);
        full.answers.waitFor(1);
        full.thread.postCommand(32, -1, 2, false, false);
        full.answers.waitFor(2);
        small.thread.postCommand(32, -1, 2, false, false);
        small.answers.waitFor(2);

        benchWorker("small", small, clock, rounds);
        benchWorker("full-size", full, clock, rounds);
    }

    client->getObjectManager()->terminateScene();
    Vesk_ReleaseBase(client);
    // The base was initialised with this shell, so the shell is deleted only after the base is
    // released.
    delete shell;
    return 0;
}
