// The import worker with a real engine instance: source imports, thumbnails,
// unreadable files, a worker deleted while it still runs, and workers that
// build their engine in their own thread, wait for a clearing of the
// entities they fill, or are cancelled before they import.

#include "ClientScene.h"
#include "WorkingFolderFixture.h"

#include "CImportThread.h"
#include "EntityClearing.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <memory>

using namespace ClientTest;

namespace {
const QString kJpeg = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");
const QRegularExpression kSizeText(QStringLiteral("^\\d+,\\d+$"));
} // namespace

class ImportThread : public WorkingFolderFixture { };

TEST_F(ImportThread, SourceImportFillsTheClientEntityAndForwardsProgress)
{
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    CImageEntity* merge = client.entity("MergeResultImageEntity");
    CImportThread worker;
    ASSERT_TRUE(worker.initEngine(kJpeg, source, merge, false, false, 0, 0, 1, 1024, 768, 7));
    ASSERT_NE(worker.base(), nullptr);

    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_GE(answer.code, 0) << answer.message.toStdString();
    EXPECT_EQ(answer.message, "400,266");
    EXPECT_EQ(answer.cmdId, 7);
    EXPECT_EQ(worker.sourceWidth(), 400);
    EXPECT_EQ(worker.sourceHeight(), 266);

    // The pixels went to the client's entity, not the worker's.
    ASSERT_EQ(source->getImageCount(), 1);
    EXPECT_EQ(source->getImage(0)->cols, 400);
    EXPECT_EQ(source->getImage(0)->rows, 266);
    EXPECT_EQ(source->getImage(0)->type(), CV_8UC3);

    // Progress on channel 1, each message with the request's id; channel 0
    // (the engine's own chatter) stays behind.
    EXPECT_GT(answer.countOnChannel(1), 0);
    EXPECT_EQ(answer.countOnChannel(0), 0);
    for (const LogLine& line : answer.log)
        EXPECT_EQ(line.cmdId, 7) << line.text.toStdString();
}

TEST_F(ImportThread, ThumbnailAnswersTheSizeAndForwardsNothing)
{
    ClientScene client;
    CImageEntity* icon = client.entity("IconImageEntity");
    CImportThread worker;
    ASSERT_TRUE(worker.initEngine(kJpeg, nullptr, icon, true, false, 0, 0, 1, 96, 64, 2));

    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_GE(answer.code, 0) << answer.message.toStdString();
    EXPECT_TRUE(kSizeText.match(answer.message).hasMatch()) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 2);
    EXPECT_TRUE(answer.log.isEmpty());

    ASSERT_EQ(icon->getImageCount(), 1);
    EXPECT_LE(icon->getImage(0)->cols, 96);
    EXPECT_LE(icon->getImage(0)->rows, 64);
}

TEST_F(ImportThread, UnreadableFileAnswersTheImportersErrorWithoutASize)
{
    ASSERT_TRUE(writeFile("broken.jpg", QByteArray("\xff\xd8\xff\xe0 not really a picture", 26)));
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    CImportThread worker;
    ASSERT_TRUE(worker.initEngine(path("broken.jpg"), source, client.entity("MergeResultImageEntity"), false, false, 0,
                                  0, 1, 1024, 768, 9));

    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.code, -1);
    EXPECT_TRUE(answer.message.startsWith("Can not load image:")) << answer.message.toStdString();
    EXPECT_FALSE(kSizeText.match(answer.message).hasMatch());
    EXPECT_EQ(answer.cmdId, 9);
}

TEST_F(ImportThread, DeletingARunningWorkerWaitsForItsRun)
{
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    int answers = 0;
    {
        auto* worker = new CImportThread;
        ASSERT_TRUE(worker->initEngine(kJpeg, source, client.entity("MergeResultImageEntity"), false, false, 0, 0, 1,
                                       1024, 768, 3));
        QObject::connect(
            worker, qOverload<int, QString, int>(&CImportThread::finished), worker,
            [&answers](int, QString, int) { ++answers; }, Qt::DirectConnection);
        worker->start();
        delete worker; // waits for run() to return, then releases the engine
    }
    // The import ran to its end before the engine went away.
    EXPECT_EQ(answers, 1);
    ASSERT_EQ(source->getImageCount(), 1);
    EXPECT_EQ(source->getImage(0)->cols, 400);
}

TEST_F(ImportThread, ReleaseEndsTheSharingAndKeepsTheClientsPictures)
{
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    CImportThread worker;
    ASSERT_TRUE(worker.initEngine(kJpeg, source, client.entity("MergeResultImageEntity"), false, false, 0, 0, 1, 1024,
                                  768, 5));
    ASSERT_EQ(runWorker(worker).code, 0);
    worker.releaseEngine();
    EXPECT_EQ(worker.base(), nullptr);
    EXPECT_EQ(source->getImageCount(), 1);
    // A second request on the same worker builds a new engine.
    ASSERT_TRUE(worker.initEngine(kJpeg, source, client.entity("MergeResultImageEntity"), false, false, 0, 0, 1, 1024,
                                  768, 6));
    const Answer again = runWorker(worker);
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.cmdId, 6);
}

// --- Workers that build their engine in their own thread -------------------------

namespace {

// The picture a request imports into: the source entity for a source import,
// the thumbnail entity otherwise.
struct PreparedRequest {
    const char* name;
    bool iconMode;
    const char* target;
};

void PrintTo(const PreparedRequest& request, std::ostream* out) { *out << request.name; }

// Polls `done` until it holds; false after a minute (a stuck worker).
bool eventually(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Prepares `worker` for the kart picture as the client does.
void prepare(CImportThread& worker, ClientScene& client, bool iconMode, int cmdId)
{
    if (iconMode)
        worker.prepareEngine(kJpeg, nullptr, client.entity("IconImageEntity"), true, false, 0, 0, 1, 96, 64, cmdId);
    else
        worker.prepareEngine(kJpeg, client.entity("SourceImageEntity"), client.entity("MergeResultImageEntity"), false,
                             false, 0, 0, 1, 1024, 768, cmdId);
}

} // namespace

class PreparedImport : public ImportThread, public ::testing::WithParamInterface<PreparedRequest> { };

TEST_P(PreparedImport, BuildsItsEngineInItsThreadAndAnswersAsAnInitialisedWorker)
{
    const PreparedRequest request = GetParam();
    ClientScene client;
    CImportThread worker;
    prepare(worker, client, request.iconMode, 4);
    // Nothing built in the creating thread.
    EXPECT_EQ(worker.base(), nullptr);

    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_GE(answer.code, 0) << answer.message.toStdString();
    EXPECT_TRUE(kSizeText.match(answer.message).hasMatch()) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 4);
    // Progress of a source import only, with the request's id.
    EXPECT_EQ(answer.log.isEmpty(), request.iconMode);
    for (const LogLine& line : answer.log)
        EXPECT_EQ(line.cmdId, 4) << line.text.toStdString();
    // Released in the worker's thread before it answered; the picture stays
    // in the client's entity.
    EXPECT_EQ(worker.base(), nullptr);
    CImageEntity* target = client.entity(request.target);
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_GT(target->getImage(0)->cols, 0);
    if (!request.iconMode) {
        EXPECT_EQ(answer.message, "400,266");
        EXPECT_EQ(worker.sourceWidth(), 400);
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, PreparedImport,
                         ::testing::Values(PreparedRequest{"SourceImport", false, "SourceImageEntity"},
                                           PreparedRequest{"Thumbnail", true, "IconImageEntity"}),
                         [](const ::testing::TestParamInfo<PreparedRequest>& info) { return info.param.name; });

TEST_F(ImportThread, APreparedImportWaitsForTheClearingOfItsEntities)
{
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    source->addImage(cv::Mat(5, 7, CV_8UC3, cv::Scalar(1, 2, 3)));
    std::atomic<int> answers{0};
    int answersWhenCleared = -1;
    auto gate = std::make_shared<EntityClearing>([&] {
        answersWhenCleared = answers.load();
        source->clearImages();
    });
    CImportThread worker;
    prepare(worker, client, false, 6);
    worker.setStartGate(gate);
    QObject::connect(
        &worker, qOverload<int, QString, int>(&CImportThread::finished), &worker,
        [&answers](int, QString, int) { ++answers; }, Qt::DirectConnection);
    worker.start();
    ASSERT_TRUE(eventually([&] { return gate->waiting() == 1 || answers.load() > 0; }));
    EXPECT_EQ(answers.load(), 0);
    EXPECT_EQ(worker.base(), nullptr);

    gate->run();
    ASSERT_TRUE(worker.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(answersWhenCleared, 0);
    EXPECT_EQ(answers.load(), 1);
    // The clearing came first: the imported picture is the one that stays.
    ASSERT_EQ(source->getImageCount(), 1);
    EXPECT_EQ(source->getImage(0)->cols, 400);
}

// When a cancel reaches a prepared worker: before it starts, or while it
// waits for a clearing that never ends.
struct EarlyCancel {
    const char* name;
    bool whileWaiting;
};

void PrintTo(const EarlyCancel& cancel, std::ostream* out) { *out << cancel.name; }

class CancelledImport : public ImportThread, public ::testing::WithParamInterface<EarlyCancel> { };

TEST_P(CancelledImport, AnswersAnErrorAndLeavesTheEntitiesAlone)
{
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    source->addImage(cv::Mat(5, 7, CV_8UC3, cv::Scalar(1, 2, 3)));
    auto gate = std::make_shared<EntityClearing>(nullptr);
    CImportThread worker;
    prepare(worker, client, false, 8);
    worker.setStartGate(gate);
    QSignalSpy finished(&worker, qOverload<int, QString, int>(&CImportThread::finished));
    if (GetParam().whileWaiting) {
        worker.start();
        ASSERT_TRUE(eventually([&] { return gate->waiting() == 1; }));
        worker.cancel();
    } else {
        worker.cancel();
        worker.start();
    }
    ASSERT_TRUE(worker.wait(QDeadlineTimer(60000)));
    EXPECT_FALSE(gate->isOpen());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_LT(finished.first().at(0).toInt(), 0);
    EXPECT_EQ(finished.first().at(2).toInt(), 8);
    EXPECT_EQ(worker.base(), nullptr);
    ASSERT_EQ(source->getImageCount(), 1);
    EXPECT_EQ(source->getImage(0)->cols, 7);
}

INSTANTIATE_TEST_SUITE_P(Moments, CancelledImport,
                         ::testing::Values(EarlyCancel{"BeforeItStarts", false},
                                           EarlyCancel{"WhileItWaitsForAClearing", true}),
                         [](const ::testing::TestParamInfo<EarlyCancel>& info) { return info.param.name; });
