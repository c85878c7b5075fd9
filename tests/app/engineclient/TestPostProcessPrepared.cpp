// Post-process workers as the client makes them (prepareEngine): the engine is
// built in the worker's thread and released there, the direct changes made
// before it exists keep their place among the posts, the picture kept with
// each answer, a stop that does not wait for the running command, and the
// wait for a clearing of the client's entities before the engine is built.

#include "PostProcessRig.h"
#include "WorkingFolderFixture.h"

#include "EntityClearing.h"

#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"

#include <QDeadlineTimer>

using namespace ClientTest;

namespace {

constexpr int kPreparedBrightness = 9;
constexpr int kPreparedNoise = 32;

// A prepared worker over the client's full-size or small entities, with a
// recorder; not started until start().
class PreparedRig : public PostRig {
public:
    PreparedRig(bool small, const cv::Mat& cache) : PostRig(small, cache, cv::Mat(), Engine::Prepared) {}

    QImage resultPicture() const
    {
        result->lock();
        QImage copy;
        if (result->getImageCount() > 0)
            if (QImage* picture = result->getQImage(0))
                copy = picture->copy();
        result->unlock();
        return copy;
    }
};

// Until `gate` holds a waiter; false after a minute (a stuck worker).
bool someoneWaitsAt(const EntityClearing& gate)
{
    QDeadlineTimer deadline(60000);
    while (gate.waiting() == 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

CPostProcessThread::ParameterValues valuesWith(int brightness, int contrast)
{
    CPostProcessThread::ParameterValues values{};
    values[kPreparedBrightness] = brightness;
    values[10] = contrast;
    return values;
}

} // namespace

class PreparedPostProcessWorker : public WorkingFolderFixture { };

TEST_F(PreparedPostProcessWorker, BuildsItsEngineInItsThreadAndReleasesItWhenItsLoopEnds)
{
    // The small worker renders the whole cache at its own size.
    PreparedRig rig(true, gradientPicture(120, 80, CV_8UC3));
    EXPECT_EQ(rig.worker->base(), nullptr);
    EXPECT_TRUE(rig.worker->keepsAnswerPictures());
    rig.start();
    ASSERT_TRUE(rig.worker->postCommand(kPreparedNoise, -1, 7, false, false));
    ASSERT_TRUE(rig.recorder->waitFor(7));
    ASSERT_EQ(rig.recorder->answersFor(7).size(), 1);
    EXPECT_EQ(rig.recorder->answersFor(7).first().code, 0) << rig.recorder->answersFor(7).first().message.toStdString();
    ASSERT_NE(rig.worker->base(), nullptr);
    EXPECT_EQ(rig.result->getImage(0)->size(), cv::Size(120, 80));

    QDeadlineTimer deadline(60000);
    while (!rig.worker->requestStop() && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(rig.worker->wait(deadline));
    // Released by the worker's own thread before it ended; the client's
    // picture stays.
    EXPECT_EQ(rig.worker->base(), nullptr);
    EXPECT_EQ(rig.result->getImage(0)->size(), cv::Size(120, 80));
}

TEST_F(PreparedPostProcessWorker, DirectChangesBeforeTheEngineExistsKeepTheirPlaceAmongThePosts)
{
    PreparedRig rig(false, gradientPicture(120, 80, CV_8UC3));
    // Posted before the thread runs: the setter, then a whole set that stores
    // other values without running, then one more setter.
    EXPECT_TRUE(rig.worker->postCommand(kPreparedBrightness, 10, 1, false, false));
    rig.worker->applyParameterSet(valuesWith(20, 30));
    rig.worker->setOrgSize(4000, 3000);
    EXPECT_TRUE(rig.worker->postCommand(10, 40, 2, false, false));
    rig.start();
    ASSERT_TRUE(rig.drained());
    // In posting order: 10 stored and run, 20 and 30 stored, 40 stored and run.
    EXPECT_EQ(rig.node<CAlgorithmGlobalBrightness>("AlgorithmGlobal_Brightness#0")->getValue(), 20);
    EXPECT_EQ(rig.node<CAlgorithmGlobalContrast>("AlgorithmGlobal_Contrast#0")->getValue(), 40);
    EXPECT_EQ(rig.recorder->answersFor(1).size(), 1);
    EXPECT_EQ(rig.recorder->answersFor(2).size(), 1);
    // The stand-in commands of the direct changes answer nothing.
    for (const Finish& answer : rig.recorder->finished())
        EXPECT_NE(answer.cmdId, -1) << answer.message.toStdString();

    // Once the engine exists, a direct change is made at once again.
    rig.worker->applyParameterSet(valuesWith(-15, 5));
    EXPECT_EQ(rig.node<CAlgorithmGlobalBrightness>("AlgorithmGlobal_Brightness#0")->getValue(), -15);
    EXPECT_EQ(rig.node<CAlgorithmGlobalContrast>("AlgorithmGlobal_Contrast#0")->getValue(), 5);
}

TEST_F(PreparedPostProcessWorker, EachAnswerKeepsThePictureItStandsFor)
{
    PreparedRig rig(true, gradientPicture(120, 80, CV_8UC3));
    rig.start();
    EXPECT_TRUE(rig.worker->answerPicture().isNull());
    ASSERT_TRUE(rig.worker->postCommand(kPreparedNoise, -1, 3, false, false));
    ASSERT_TRUE(rig.recorder->waitFor(3));
    const QImage first = rig.worker->answerPicture();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, rig.resultPicture());

    ASSERT_TRUE(rig.worker->postCommand(kPreparedBrightness, 60, 4, false, false));
    ASSERT_TRUE(rig.recorder->waitFor(4));
    const QImage brighter = rig.worker->answerPicture();
    EXPECT_EQ(brighter, rig.resultPicture());
    EXPECT_NE(brighter, first);
    // A copy of its own: the worker's next commands leave it as it is.
    const QImage kept = brighter.copy();
    ASSERT_TRUE(rig.worker->postCommand(kPreparedBrightness, -60, 5, false, false));
    ASSERT_TRUE(rig.recorder->waitFor(5));
    EXPECT_EQ(brighter, kept);
}

TEST_F(PreparedPostProcessWorker, AWorkerMadeWithInitEngineKeepsNoAnswerPictures)
{
    PostRig rig(true, gradientPicture(120, 80, CV_8UC3));
    EXPECT_FALSE(rig.worker->keepsAnswerPictures());
    rig.render();
    EXPECT_TRUE(rig.worker->answerPicture().isNull());
}

TEST_F(PreparedPostProcessWorker, AStopDuringACommandReturnsBeforeTheCommandEnds)
{
    PreparedRig rig(false, gradientPicture(120, 80, CV_8UC3));
    rig.start();
    ASSERT_TRUE(rig.worker->postCommand(kPreparedNoise, -1, 1, false, false));
    ASSERT_TRUE(rig.recorder->waitFor(1));
    {
        // The next command's chain waits at the rotation's picture.
        EntityGate gate(rig.node<CImageEntity>("RotateImageEntity"));
        ASSERT_TRUE(rig.worker->postCommand(kPreparedNoise, 100, 2, false, false));
        QDeadlineTimer busy(60000);
        while (!lockedElsewhere(rig.cache) && !busy.hasExpired())
            QThread::msleep(1);
        ASSERT_TRUE(lockedElsewhere(rig.cache));
        EXPECT_FALSE(rig.worker->requestStop());
        EXPECT_TRUE(rig.recorder->answersFor(2).isEmpty());
        gate.open();
    }
    QDeadlineTimer deadline(60000);
    while (!rig.worker->requestStop() && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(rig.worker->wait(deadline));
    // The running command ended and answered.
    EXPECT_EQ(rig.recorder->answersFor(2).size(), 1);
    EXPECT_EQ(rig.worker->base(), nullptr);
}

TEST_F(PreparedPostProcessWorker, WaitsForItsGateWithThePostsQueuedAndRendersWhatTheClearingLeft)
{
    PreparedRig rig(true, gradientPicture(120, 80, CV_8UC3));
    CImageEntity* cache = rig.cache;
    auto gate = std::make_shared<EntityClearing>([cache] {
        cache->clearImages();
        cache->addImage(gradientPicture(60, 40, CV_8UC3));
    });
    rig.worker->setStartGate(gate);
    rig.start();
    ASSERT_TRUE(someoneWaitsAt(*gate));
    // Posts made meanwhile return at once and wait in the queue.
    EXPECT_TRUE(rig.worker->postCommand(kPreparedNoise, -1, 1, false, false));
    EXPECT_TRUE(rig.worker->postCommand(kPreparedBrightness, 30, 2, false, false));
    EXPECT_EQ(rig.worker->base(), nullptr);
    EXPECT_TRUE(rig.recorder->finished().isEmpty());

    gate->run();
    ASSERT_TRUE(rig.recorder->waitFor(2));
    const QVector<Finish> answers = rig.recorder->finished();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers.at(0).cmdId, 1);
    EXPECT_EQ(answers.at(1).cmdId, 2);
    EXPECT_EQ(answers.at(1).code, 0) << answers.at(1).message.toStdString();
    // The picture the clearing left, not the one before it.
    EXPECT_EQ(rig.worker->answerPicture().size(), QSize(60, 40));
}

TEST_F(PreparedPostProcessWorker, AStopWhileItWaitsForItsGateEndsItWithoutAnEngine)
{
    PreparedRig rig(false, gradientPicture(120, 80, CV_8UC3));
    auto gate = std::make_shared<EntityClearing>(nullptr);
    rig.worker->setStartGate(gate);
    rig.start();
    ASSERT_TRUE(someoneWaitsAt(*gate));
    EXPECT_TRUE(rig.worker->postCommand(kPreparedNoise, -1, 1, false, false));
    EXPECT_TRUE(rig.worker->requestStop());
    ASSERT_TRUE(rig.worker->wait(QDeadlineTimer(60000)));
    EXPECT_FALSE(gate->isOpen());
    EXPECT_EQ(rig.worker->base(), nullptr);
    EXPECT_TRUE(rig.recorder->finished().isEmpty());
    // The client's picture was never touched.
    EXPECT_EQ(rig.result->getImageCount(), 0);
}
