// The enhancement worker with a real engine instance and the real
// enhancement library: strength 0 runs too, the result takes the size of the
// client's output entity, and a picture the node cannot use is answered.

#include "ClientScene.h"
#include "WorkingFolderFixture.h"

#include "CIEThread.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/CAlgorithmImageEnhance.h"
#include "scene/CObjectManager.h"

using namespace ClientTest;

namespace {

// The two pointers are looked up through `client`, so it has to stay the first member: members are
// initialised in the order they are declared.
struct EnhanceClient {
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    CImageEntity* result = client.entity("IEResultImageEntity");
};

} // namespace

class IEThread : public WorkingFolderFixture { };

// One run on the fixed 120x80 source: the strength given to initEngine and the size set on the
// result entity beforehand. `name` becomes the test's suffix.
struct EnhanceCase {
    const char* name;
    int strength;
    int outputWidth;
    int outputHeight;
};

// TEST_P needs the parameter interface, and gtest wants one fixture class per suite, so these runs
// cannot share IEThread with the TEST_F cases.
class IEThreadRuns : public WorkingFolderFixture, public ::testing::WithParamInterface<EnhanceCase> { };

TEST_P(IEThreadRuns, AnswersAndLeavesTheResultAtTheOutputEntitysSize)
{
    const EnhanceCase& p = GetParam();
    EnhanceClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(120, 80, CV_8UC3)));
    // The result entity holds no picture yet; its width and height alone tell the worker what size
    // to produce.
    c.result->setWidth(p.outputWidth);
    c.result->setHeight(p.outputHeight);
    CIEThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.result, p.strength, 21));
    ASSERT_NE(worker.base(), nullptr);
    // The cast gives null both when the object is absent and when it has another class, so the
    // assert below covers both before `node` is used.
    auto* node = dynamic_cast<CAlgorithmImageEnhance*>(
        worker.base()->getObjectManager()->findObject("Algorithm_ImageEnhance", 0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getValue(), p.strength);
    EXPECT_TRUE(node->canWork());
    EXPECT_EQ(c.result->getImageCount(), 0); // setting the strength ran nothing

    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.code, 0) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 21);
    ASSERT_EQ(c.result->getImageCount(), 1);
    EXPECT_EQ(c.result->getImage(0)->type(), CV_8UC3);
    EXPECT_EQ(c.result->getImage(0)->cols, p.outputWidth);
    EXPECT_EQ(c.result->getImage(0)->rows, p.outputHeight);
    // The source is read, never written.
    ASSERT_EQ(c.source->getImageCount(), 1);
    // NORM_INF is the largest absolute difference over all pixels and channels, so 0.0 means the
    // source still equals a freshly made gradient exactly.
    EXPECT_EQ(cv::norm(*c.source->getImage(0), gradientPicture(120, 80, CV_8UC3), cv::NORM_INF), 0.0);
    EXPECT_EQ(answer.countOnChannel(0), 0);
    for (const LogLine& line : answer.log)
        EXPECT_EQ(line.cmdId, 21);

    // The result picture lives in the client's entity, so it has to outlast the engine that made
    // it.
    worker.releaseEngine();
    EXPECT_EQ(worker.base(), nullptr);
    EXPECT_EQ(c.result->getImageCount(), 1);
}

// From the 120x80 source (3:2), 60x40 halves both sides, while 90x30 is 3:1, so the picture must
// be stretched to the entity's size rather than fitted inside it.
INSTANTIATE_TEST_SUITE_P(Strengths, IEThreadRuns,
                         ::testing::Values(EnhanceCase{"StrengthZeroSameSize", 0, 120, 80},
                                           EnhanceCase{"StrengthZeroSmallerCache", 0, 60, 40},
                                           EnhanceCase{"FullStrengthOtherRatio", 100, 90, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IEThread, HoldsTheClientsEntitiesForTheWholeRun)
{
    EnhanceClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(120, 80, CV_8UC3)));
    c.result->setWidth(60);
    c.result->setHeight(40);
    CIEThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.result, 40, 24));
    // The enhancement node locks only its own entities; the client's result,
    // written later by the resize, is held by the worker from the start.
    LockProbe<CIEThread> probe(worker, CAlgorithmImageEnhance::EnhanceProgressChannel, c.result);
    const Answer answer = runWorker(worker);
    ASSERT_EQ(answer.code, 0) << answer.message.toStdString();
    // Without at least one progress message the next comparison would pass as 0 == 0 and prove
    // nothing about the lock.
    EXPECT_GT(probe.messages.load(), 0);
    EXPECT_EQ(probe.locked.load(), probe.messages.load());
    // And lets go of both when it answers.
    EXPECT_FALSE(lockedElsewhere(c.source));
    EXPECT_FALSE(lockedElsewhere(c.result));
}

TEST_F(IEThread, ASixteenBitSourceAnswersTheNodesFailure)
{
    EnhanceClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(40, 30, CV_16UC3)));
    c.result->setWidth(40);
    c.result->setHeight(30);
    CIEThread worker;
    // Starting the engine does not look at the pixel type: this succeeds, and the failure comes
    // only with the run's single answer, leaving the result entity empty.
    ASSERT_TRUE(worker.initEngine(c.source, c.result, 50, 22));
    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.code, AE_UNUSABLE_IMAGE);
    EXPECT_TRUE(answer.message.startsWith("Can not enhance")) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 22);
    EXPECT_EQ(c.result->getImageCount(), 0);
}

TEST_F(IEThread, AnEmptySourceAnswersTheMissingImage)
{
    EnhanceClient c;
    CIEThread worker;
    // An empty source does not stop the start either; the missing picture is reported by the run.
    ASSERT_TRUE(worker.initEngine(c.source, c.result, 50, 23));
    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.code, AE_MISSING_IMAGE);
    // The text names InputImageEntity, not the client's SourceImageEntity, so a caller cannot
    // match it against its own entity names.
    EXPECT_EQ(answer.message, "Can not execute IE algorithm with none image source:InputImageEntity");
}
