// The import worker with a real engine instance: source imports, thumbnails,
// unreadable files, and a worker deleted while it still runs.

#include "ClientScene.h"
#include "WorkingFolderFixture.h"

#include "CImportThread.h"

#include <QRegularExpression>

using namespace ClientTest;

namespace {
const QString kJpeg = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");
// Anchored at both ends, so a size such as 400,266 matches while an error text that merely
// contains numbers does not.
const QRegularExpression kSizeText(QStringLiteral("^\\d+,\\d+$"));
} // namespace

class ImportThread : public WorkingFolderFixture { };

TEST_F(ImportThread, SourceImportFillsTheClientEntityAndForwardsProgress)
{
    // The client is declared before the worker, so the worker is destroyed first and the entities
    // it was given still exist at that moment.
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    CImageEntity* merge = client.entity("MergeResultImageEntity");
    CImportThread worker;
    ASSERT_TRUE(worker.initEngine(kJpeg, source, merge, false, false, 0, 0, 1, 1024, 768, 7));
    // The engine already exists here, before start(): initEngine builds it in the calling thread.
    ASSERT_NE(worker.base(), nullptr);

    // runWorker connects its spies before starting the worker and returns only after wait(), so
    // the counts and texts below are final.
    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_GE(answer.code, 0) << answer.message.toStdString();
    // The size is that of the 400 by 266 test picture itself; it fits within the requested 1024 by
    // 768.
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
    // This loop would pass on an empty log. The channel 1 count above guarantees that it looks at
    // one line or more.
    for (const LogLine& line : answer.log)
        EXPECT_EQ(line.cmdId, 7) << line.text.toStdString();
}

TEST_F(ImportThread, ThumbnailAnswersTheSizeAndForwardsNothing)
{
    ClientScene client;
    CImageEntity* icon = client.entity("IconImageEntity");
    CImportThread worker;
    // A thumbnail request has no source entity: the null takes its place and the icon stands where
    // the other tests pass the merge result.
    ASSERT_TRUE(worker.initEngine(kJpeg, nullptr, icon, true, false, 0, 0, 1, 96, 64, 2));

    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_GE(answer.code, 0) << answer.message.toStdString();
    // Only the form of the size is checked here; the limits are checked on the picture further
    // down.
    EXPECT_TRUE(kSizeText.match(answer.message).hasMatch()) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 2);
    EXPECT_TRUE(answer.log.isEmpty());

    // Fatal on purpose, since the next lines dereference image 0.
    ASSERT_EQ(icon->getImageCount(), 1);
    // Upper limits only. Scaling 400 by 266 to a width of 96 is a factor of 0.24, which gives a
    // height of 63.84, so a picture that keeps its proportions comes close to both limits.
    EXPECT_LE(icon->getImage(0)->cols, 96);
    EXPECT_LE(icon->getImage(0)->rows, 64);
}

TEST_F(ImportThread, UnreadableFileAnswersTheImportersErrorWithoutASize)
{
    // The explicit length makes the array take 26 bytes: four leading bytes, 21 of text and the
    // literal's terminating zero.
    ASSERT_TRUE(writeFile("broken.jpg", QByteArray("\xff\xd8\xff\xe0 not really a picture", 26)));
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    CImportThread worker;
    ASSERT_TRUE(worker.initEngine(path("broken.jpg"), source, client.entity("MergeResultImageEntity"), false, false, 0,
                                  0, 1, 1024, 768, 9));

    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.code, -1);
    // Only the start of the message is compared, so what follows the colon may vary.
    EXPECT_TRUE(answer.message.startsWith("Can not load image:")) << answer.message.toStdString();
    EXPECT_FALSE(kSizeText.match(answer.message).hasMatch());
    EXPECT_EQ(answer.cmdId, 9);
}

TEST_F(ImportThread, DeletingARunningWorkerWaitsForItsRun)
{
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    // Declared outside the block because the worker's thread writes it through a reference and it
    // is read after the worker is gone.
    int answers = 0;
    {
        auto* worker = new CImportThread;
        ASSERT_TRUE(worker->initEngine(kJpeg, source, client.entity("MergeResultImageEntity"), false, false, 0, 0, 1,
                                       1024, 768, 3));
        // qOverload picks the signal with three arguments, since QThread has a finished() of its
        // own. The direct connection runs the lambda in the emitting thread; a queued call would
        // need an event loop, which this test never runs.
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
    // The count is read after the engine is gone, so the picture must belong to the client's
    // entity.
    EXPECT_EQ(source->getImageCount(), 1);
    // A second request on the same worker builds a new engine.
    ASSERT_TRUE(worker.initEngine(kJpeg, source, client.entity("MergeResultImageEntity"), false, false, 0, 0, 1, 1024,
                                  768, 6));
    const Answer again = runWorker(worker);
    EXPECT_EQ(again.code, 0);
    // The id is 6 and not the 5 of the first request, so the answer comes from the second run.
    EXPECT_EQ(again.cmdId, 6);
}
