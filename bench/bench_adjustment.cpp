// One adjustment through the engine client, as the adjustment panel drives
// it: a 24 MP JPEG (a test photo upscaled to 6000 x 4000) loaded through the
// client, a 1620 x 1080 view of it, then brightness moves
// (setAlgorithmValue(9, v, 1, coalesce, no flag)) timed from the call to the
// small preview and to the full-size view (50 rounds, min and median), and a
// burst of 100 coalescible moves in one GUI turn: commands each worker ran,
// time to the last answer, the value each worker shows, GUI time per call.
// Runs in the program's folder (the bin folder), where the settings files and
// scenes are:
//   build/release/bin/bench_adjustment

#include "CPostProcessThread.h"
#include "CVxClient.h"

#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "scene/CBase.h"
#include "scene/CObjectManager.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using Vesk::CVxClient;

namespace {

const char* const kPhoto = BRIVANE_TEST_DATA_DIR "/kde_FallenLeaf_2560x1600.jpg";
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kViewWidth = 1620;
constexpr int kViewHeight = 1080;

struct Figures {
    double min = 0;
    double median = 0;
};

Figures figures(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// Every answer of the client with the moment it arrived.
struct Answer {
    QString signal;
    int cmdId;
    qint64 ns;
};

class Recorder {
public:
    Recorder(CVxClient& client, QElapsedTimer& clock)
    {
        auto add = [this, &clock](const char* signal, int cmdId) {
            m_answers.push_back({QString::fromLatin1(signal), cmdId, clock.nsecsElapsed()});
        };
        QObject::connect(&client, &CVxClient::updatePreview, &client,
                         [add](int id, const QImage&) { add("updatePreview", id); });
        QObject::connect(&client, &CVxClient::updateSmallPreview, &client,
                         [add](int id, const QImage&) { add("updateSmallPreview", id); });
        QObject::connect(&client, qOverload<int, int, int, int, int, int, QString, bool, QString, QString, QString, bool>(
                                      &CVxClient::updateWorkingImg),
                         &client, [add](int id, int, int, int, int, int, QString, bool, QString, QString, QString, bool) {
                             add("updateWorkingImg", id);
                         });
        QObject::connect(&client, &CVxClient::resetOK, &client, [add](int id) { add("resetOK", id); });
        QObject::connect(&client, &CVxClient::pipelineError, &client, [](int id, int code, QString text) {
            std::printf("  pipeline error %d (id %d): %s\n", code, id, qPrintable(text));
        });
    }

    // The moment of the first answer `signal` with `cmdId` from index `from`
    // on; -1 when none came within the time.
    qint64 waitFor(const QString& signal, int cmdId, int from = 0, int timeoutMs = 600000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (size_t i = size_t(from); i < m_answers.size(); ++i)
                if (m_answers[i].signal == signal && m_answers[i].cmdId == cmdId)
                    return m_answers[i].ns;
            if (deadline.hasExpired())
                return -1;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
    }

    int size() const { return int(m_answers.size()); }
    const std::vector<Answer>& answers() const { return m_answers; }

private:
    std::vector<Answer> m_answers;
};

bool writeUpscaledPhoto(const QString& path)
{
    FIBITMAP* photo = FreeImage_Load(FIF_JPEG, kPhoto, 0);
    if (!photo)
        return false;
    FIBITMAP* large = FreeImage_Rescale(photo, kWidth, kHeight, FILTER_BILINEAR);
    FreeImage_Unload(photo);
    if (!large)
        return false;
    const QByteArray name = QFile::encodeName(path);
    const bool saved = FreeImage_Save(FIF_JPEG, large, name.constData(), JPEG_QUALITYGOOD);
    FreeImage_Unload(large);
    return saved;
}

// The brightness a post-process worker's node holds.
int shownBrightness(CVxClient& client, bool small)
{
    for (Vesk::CPostProcessThread* worker : client.findChildren<Vesk::CPostProcessThread*>()) {
        if (worker->isSmall() != small || !worker->base())
            continue;
        auto* node = dynamic_cast<Vesk::CAlgorithmGlobalBrightness*>(
            worker->base()->getObjectManager()->findObject(QStringLiteral("AlgorithmGlobal_Brightness#0"), 0));
        return node ? node->getValue() : -1000;
    }
    return -1000;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    FreeImage_Initialise(FALSE);

    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("photo_6000x4000.jpg"));
    if (!folder.isValid() || !writeUpscaledPhoto(photo)) {
        std::fprintf(stderr, "cannot write the 24 MP photo\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    CVxClient client;
    Recorder recorder(client, clock);
    client.reset(Vesk::CommandId::Load);
    if (recorder.waitFor(QStringLiteral("resetOK"), -1) < 0)
        return 1;

    // The load, to its first previews.
    const qint64 loadStart = clock.nsecsElapsed();
    client.loadImages(photo, false, false, Vesk::CommandId::Load, 0, 0, kViewWidth, kViewHeight);
    client.firstToneMapPending = true;
    const qint64 loaded = recorder.waitFor(QStringLiteral("updateWorkingImg"), -1);
    const qint64 small = recorder.waitFor(QStringLiteral("updateSmallPreview"), -1);
    const qint64 full = recorder.waitFor(QStringLiteral("updatePreview"), -1);
    if (loaded < 0 || small < 0 || full < 0) {
        std::fprintf(stderr, "the load did not answer\n");
        return 1;
    }
    int cacheWidth = 0;
    int cacheHeight = 0;
    client.getLDRCacheSize(&cacheWidth, &cacheHeight);
    std::printf("load of a %d x %d JPEG (cache %d x %d): working picture %.0f ms, small preview %.0f ms, "
                "view %.0f ms\n",
                kWidth, kHeight, cacheWidth, cacheHeight, (loaded - loadStart) / 1e6, (small - loadStart) / 1e6,
                (full - loadStart) / 1e6);

    // The view: the whole picture at the display size.
    const double previewScale = double(cacheWidth) / kWidth;
    const double zoom = double(kViewWidth) / kWidth;
    int from = recorder.size();
    qint64 start = clock.nsecsElapsed();
    client.getPreview(kViewWidth, kViewHeight, 0, 0, cacheWidth, cacheHeight, 0, Vesk::CommandId::Live, Vesk::Coalescing::Queue, zoom, previewScale);
    const qint64 view = recorder.waitFor(QStringLiteral("updatePreview"), 1, from);
    std::printf("view of %d x %d: %.1f ms\n", kViewWidth, kViewHeight, (view - start) / 1e6);

    // Single moves, one at a time.
    std::vector<double> smallMs;
    std::vector<double> fullMs;
    for (int round = 0; round < 50; ++round) {
        const int value = (round % 2 == 0) ? 40 : -40;
        from = recorder.size();
        start = clock.nsecsElapsed();
        client.setAlgorithmValue(Vesk::AlgorithmParameterId::Brightness, value, Vesk::CommandId::Live, Vesk::Coalescing::KeepNewest, Vesk::ValueEffect::Run);
        const qint64 smallAt = recorder.waitFor(QStringLiteral("updateSmallPreview"), 1, from);
        const qint64 fullAt = recorder.waitFor(QStringLiteral("updatePreview"), 1, from);
        if (smallAt < 0 || fullAt < 0)
            return 1;
        smallMs.push_back((smallAt - start) / 1e6);
        fullMs.push_back((fullAt - start) / 1e6);
    }
    const Figures smallFigures = figures(smallMs);
    const Figures fullFigures = figures(fullMs);
    std::printf("brightness to small preview: min %.1f ms, median %.1f ms (aim < 50)\n", smallFigures.min,
                smallFigures.median);
    std::printf("brightness to view:          min %.1f ms, median %.1f ms (aim < 300)\n", fullFigures.min,
                fullFigures.median);

    // A burst of 100 moves in one GUI turn.
    from = recorder.size();
    start = clock.nsecsElapsed();
    QElapsedTimer gui;
    gui.start();
    for (int i = 1; i <= 100; ++i)
        client.setAlgorithmValue(Vesk::AlgorithmParameterId::Brightness, i, Vesk::CommandId::MergeSet, Vesk::Coalescing::KeepNewest, Vesk::ValueEffect::Run);
    const double guiUs = gui.nsecsElapsed() / 1e3 / 100.0;
    // The recompute queues behind the burst on both workers: once it answers,
    // every answer of the burst has arrived.
    client.refreshAlgorithm(Vesk::AlgorithmParameterId::Recompute, Vesk::CommandId::Release);
    recorder.waitFor(QStringLiteral("updatePreview"), 3, from);
    recorder.waitFor(QStringLiteral("updateSmallPreview"), 3, from);
    int fullCommands = 0;
    int smallCommands = 0;
    qint64 last = start;
    for (size_t i = size_t(from); i < recorder.answers().size(); ++i) {
        const Answer& answer = recorder.answers()[i];
        if (answer.cmdId != 2)
            continue;
        fullCommands += answer.signal == QLatin1String("updatePreview") ? 1 : 0;
        smallCommands += answer.signal == QLatin1String("updateSmallPreview") ? 1 : 0;
        last = std::max(last, answer.ns);
    }
    std::printf("burst of 100 moves: %d commands on the full worker, %d on the small one (aim <= 3), last answer "
                "after %.1f ms, shown values %d and %d (last sent 100), GUI time %.1f us a call\n",
                fullCommands, smallCommands, (last - start) / 1e6, shownBrightness(client, false),
                shownBrightness(client, true), guiUs);
    return 0;
}
