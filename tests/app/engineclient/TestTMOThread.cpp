// The tone-mapping worker with a real engine instance: its set-up and
// release, the merge it runs, the resize-merge switch and its failures.

#include "BracketSynth.h"
#include "ClientScene.h"
#include "CourtyardScene.h"
#include "ExrScene.h"
#include "WorkingFolderFixture.h"

#include "CTMOThread.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "scene/CObjectManager.h"
#include "scene/CPlanarImage.h"
#include "scene/tomParam.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

using namespace ClientTest;

namespace {

// The tone-mapping node's processing is not part of the engine yet: the node
// takes its values and passes the work chain on, but writes no picture.
const CTMOThread::ParameterValues kValues{2, 61, 47, 39, 12, 73, 0, -1};

// The pointers are what initEngine receives, and they belong to the scene in client. Each test
// declares this struct before its CTMOThread, so the worker is destroyed first and the entities
// outlive it.
struct ToneMapClient {
    ClientScene client;
    // The pointers are filled by default initialisers that call client, and members initialise in
    // declaration order, so client has to stay the first member.
    CImageEntity* source = client.entity("SourceImageEntity");
    CImageEntity* merge = client.entity("MergeResultImageEntity");
    CImageEntity* cache = client.entity("LDRCacheImageEntity");
};

// Searches the worker's own object manager, not the client's scene. The cast gives null when the
// object has another type, so check the result before use. Call it only while the engine exists,
// because base() is null after releaseEngine.
template <typename T> T* workerNode(CTMOThread& worker, const char* name)
{
    return dynamic_cast<T*>(worker.base()->getObjectManager()->findObject(name, 0));
}

} // namespace

class TMOThread : public WorkingFolderFixture { };

// Checks initEngine alone: the worker is never started, so what is read back from the nodes was
// put there during set-up.
TEST_F(TMOThread, SetUpHandsTheValuesToTheNodesAndSharesTheClientsEntities)
{
    ToneMapClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(64, 48, CV_8UC3)));
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, kValues, "a.jpg;b.jpg", true, true, 1));
    ASSERT_NE(worker.base(), nullptr);

    // This local is the worker's merge node, while c.merge is the client's result entity.
    auto* merge = workerNode<CAlgorithmMerge>(worker, "AlgorithmMerge");
    auto* toneMapping = workerNode<CAlgorithmToneMapping>(worker, "AlgorithmToneMapping");
    ASSERT_TRUE(merge && toneMapping);
    EXPECT_TRUE(merge->isAlignment());
    EXPECT_TRUE(merge->isAntiGhost());
    EXPECT_TRUE(merge->canWork());
    // The values in kValues are all different, so two swapped parameters would show up here. Type
    // 2 reads back as LTE, then 61 and 47 as the LTB pair, 39 and 12 as the LTE pair, and 73 as
    // the FTC strength.
    EXPECT_EQ(toneMapping->getTOMType(), CAlgorithmToneMapping::LTE);
    EXPECT_EQ(toneMapping->getLTBStrengthValue(), 61);
    EXPECT_EQ(toneMapping->getLTBLocalLightingValue(), 47);
    EXPECT_EQ(toneMapping->getLTEStrengthValue(), 39);
    EXPECT_EQ(toneMapping->getLTEFillLightValue(), 12);
    EXPECT_EQ(toneMapping->getFTCStrengthValue(), 73);
    EXPECT_EQ(toneMapping->getSourceFileName(), "a.jpg;b.jpg");
    EXPECT_TRUE(toneMapping->isResizeNone());
    EXPECT_TRUE(toneMapping->canWork());
    // Setting the values ran nothing: no merge result yet.
    EXPECT_EQ(c.merge->getImageCount(), 0);

    // The worker has entities of its own under these names, each sharing one of the client's. The
    // null assertion here also covers the unchecked lookups of the same three names after the
    // loop.
    for (const char* name : {"SourceImageEntity", "MergeResultImageEntity", "OutputImageEntity"}) {
        auto* own = dynamic_cast<CImageEntity*>(worker.base()->getObjectManager()->findObject(name, 0));
        ASSERT_NE(own, nullptr) << name;
        EXPECT_NE(own->getShareImageEntityPointer(), nullptr) << name;
    }
    EXPECT_EQ(workerNode<CImageEntity>(worker, "SourceImageEntity")->getOwner(), c.source);
    EXPECT_EQ(workerNode<CImageEntity>(worker, "MergeResultImageEntity")->getOwner(), c.merge);
    // The one pair whose names differ: the worker's output is the client's LDR cache, so what the
    // tone mapping writes as output lands there.
    EXPECT_EQ(workerNode<CImageEntity>(worker, "OutputImageEntity")->getOwner(), c.cache);

    // The node pointers fetched above must not be used from here on. The client's source still has
    // its picture, so release drops the sharing but not the shared data.
    worker.releaseEngine();
    EXPECT_EQ(worker.base(), nullptr);
    EXPECT_EQ(c.source->getImageCount(), 1);
}

// One row of the parameterised test. The name becomes the test's suffix, so GoogleTest needs it to
// be unique and made of letters, digits or underscores.
struct ResizeCase {
    const char* name;
    bool filledMergeResult;
    bool resizeMerge;
};

class TMOResizeMerge : public WorkingFolderFixture, public ::testing::WithParamInterface<ResizeCase> { };

// The switch is already set when initEngine returns, without a run. The merge result therefore has
// to be filled before that call, as a picture added later would not be seen by it.
TEST_P(TMOResizeMerge, OnlyAnEmptyMergeResultIsShrunkBeforeToneMapping)
{
    ToneMapClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(64, 48, CV_8UC3)));
    if (GetParam().filledMergeResult) {
        // The test writes no pixel values into this picture; its presence alone is meant to turn
        // the switch off.
        ASSERT_TRUE(c.merge->addImage(CPlanarImage(64, 48).mat()));
    }
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, kValues, QString(), false, false, 1));
    auto* toneMapping = workerNode<CAlgorithmToneMapping>(worker, "AlgorithmToneMapping");
    ASSERT_NE(toneMapping, nullptr);
    EXPECT_EQ(toneMapping->isResizeMerge(), GetParam().resizeMerge);
}

INSTANTIATE_TEST_SUITE_P(MergeResult, TMOResizeMerge,
                         ::testing::Values(ResizeCase{"Empty", false, true}, ResizeCase{"Filled", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Type 0 applies no tone-mapping type, yet the merge node still runs and leaves a planar result
// for a single 8-bit picture. The 15 given to initEngine has to come back as the answer's command
// id.
TEST_F(TMOThread, TypeNoneOnOneEightBitSourceStillMergesAndAnswers)
{
    ToneMapClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(96, 64, CV_8UC3)));
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, {0, 58, 45, 42, 0, 58, 0, -1}, QString(), false, false,
                                  15));
    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.code, 0) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 15);

    ASSERT_EQ(c.merge->getImageCount(), 1);
    const cv::Mat* merged = c.merge->getImage(0);
    ASSERT_TRUE(CPlanarImage::isPlanar(*merged));
    // The size of a planar picture is read through the entity's static helpers, whereas the
    // interleaved source further down is read from cols directly.
    EXPECT_EQ(CImageEntity::imageWidth(*merged), 96);
    EXPECT_EQ(CImageEntity::imageHeight(*merged), 64);
    // One picture is not a bracket: the source keeps it.
    ASSERT_EQ(c.source->getImageCount(), 1);
    EXPECT_EQ(c.source->getImage(0)->cols, 96);

    // Release clears the worker's own entities and leaves the client's.
    worker.releaseEngine();
    EXPECT_EQ(c.merge->getImageCount(), 1);
}

// Pins the order of a run: nodes, then the answer step, then the answer. The step only records
// what it sees, and the checks follow on the test's thread once runWorker has returned.
TEST_F(TMOThread, TheAnswerStepRunsInTheWorkerAfterTheNodesAndBeforeTheAnswer)
{
    ToneMapClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(96, 64, CV_8UC3)));
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, {0, 58, 45, 42, 0, 58, 0, -1}, QString(), false, false,
                                  15));
    // Atomic because the slot and the step run during the worker's run, outside the test's own
    // thread.
    std::atomic<bool> answered{false};
    // The direct connection sets the flag at the moment of the emit. The worker object lives in
    // the test's thread, so a queued slot would wait for that thread's event loop, and an answer
    // sent too early could go unnoticed by the step.
    QObject::connect(
        &worker, qOverload<int, QString, int>(&CTMOThread::finished), &worker,
        [&answered](int, QString, int) { answered = true; }, Qt::DirectConnection);
    // The defaults are chosen to fail: no thread, code 1, already answered, -1 pictures, source
    // not free. A step that never ran cannot pass for one that saw the right state.
    struct Seen {
        QThread* thread = nullptr;
        int code = 1;
        bool answeredBefore = true;
        int mergedPictures = -1;
        bool sourceFree = false;
    } seen;
    // With this set the test makes no releaseEngine call of its own, and base() is still expected
    // to be null after the run.
    worker.setReleaseEngineInRun(true);
    // The step captures c, answered and seen by reference, so they have to stay alive until the
    // run is over.
    worker.setAnswerStep([&](int code) {
        seen.thread = QThread::currentThread();
        seen.code = code;
        seen.answeredBefore = answered.load();
        seen.mergedPictures = c.merge->getImageCount();
        seen.sourceFree = !lockedElsewhere(c.source);
    });
    const Answer answer = runWorker(worker);
    ASSERT_EQ(answer.answers, 1);
    EXPECT_EQ(seen.thread, static_cast<QThread*>(&worker));
    EXPECT_EQ(seen.code, answer.code);
    EXPECT_FALSE(seen.answeredBefore);
    EXPECT_EQ(seen.mergedPictures, 1);
    // The client's entities are free for the step's own derivations.
    EXPECT_TRUE(seen.sourceFree);
    // Released in the run, before the answer.
    EXPECT_EQ(worker.base(), nullptr);
    EXPECT_EQ(c.merge->getImageCount(), 1);
}

TEST_F(TMOThread, BracketMergesIntoAPlanarFloatResultWithProgressOnChannelNine)
{
    const cv::Mat scene = courtyardScene();
    ToneMapClient c;
    // Three exposures two stops apart, as relative light 1/4, 1 and 4, give the merge a real
    // bracket to combine.
    for (double ev : {-2.0, 0.0, 2.0})
        ASSERT_TRUE(c.source->addImage(BracketSynth::expose(scene, ev, CV_8U)));
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, {1, 58, 45, 42, 0, 58, 0, -1}, "a.jpg;b.jpg;c.jpg",
                                  false, false, 10));
    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.code, 0) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 10);

    ASSERT_EQ(c.merge->getImageCount(), 1);
    EXPECT_TRUE(CPlanarImage::isPlanar(*c.merge->getImage(0)));
    // 32 bits per channel, which is floating point, although the sources have 8.
    EXPECT_EQ(c.merge->getDepth(), 32);
    EXPECT_EQ(CImageEntity::imageWidth(*c.merge->getImage(0)), scene.cols);
    tomParam record;
    // The merge leaves a record beside the picture. It needs a luminance table and a non-empty
    // luminance range, the same data that AFilledMergeResultIsNotMergedAgain builds by hand.
    c.merge->getTomParam(&record);
    EXPECT_NE(record.luminance, nullptr);
    EXPECT_GT(record.maxLuminance, record.minLuminance);

    EXPECT_GT(answer.countOnChannel(CAlgorithmMerge::MergeProgressChannel), 0);
    EXPECT_EQ(answer.countOnChannel(0), 0);
    // Progress lines carry the command id given to initEngine, just as the answer does.
    for (const LogLine& line : answer.log)
        EXPECT_EQ(line.cmdId, 10);
}

TEST_F(TMOThread, HoldsTheClientsEntitiesForTheWholeRun)
{
    ToneMapClient c;
    // The factors are 0.25, 1 and 4, and OpenCV saturates 8-bit results: a pixel of 100 becomes
    // 25, 100 and 255.
    for (double ev : {-2.0, 0.0, 2.0})
        ASSERT_TRUE(c.source->addImage(gradientPicture(96, 64, CV_8UC3) * std::pow(2.0, ev)));
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, kValues, QString(), false, false, 11));
    // The merge node locks its own two entities; the cache, which the tone
    // mapping writes afterwards, is held by the worker from the start.
    LockProbe<CTMOThread> probe(worker, CAlgorithmMerge::MergeProgressChannel, c.cache);
    const Answer answer = runWorker(worker);
    ASSERT_EQ(answer.code, 0) << answer.message.toStdString();
    // Without at least one message the comparison below would hold trivially as 0 == 0.
    EXPECT_GT(probe.messages.load(), 0);
    EXPECT_EQ(probe.locked.load(), probe.messages.load());
    // The locks end with the run; the test has not called releaseEngine at this point.
    for (CImageEntity* entity : {c.source, c.merge, c.cache})
        EXPECT_FALSE(lockedElsewhere(entity)) << entity->getName().toStdString();
}

TEST_F(TMOThread, AFilledMergeResultIsNotMergedAgain)
{
    ToneMapClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(64, 48, CV_8UC3)));
    // A merge result as the merge node leaves it: planar float with its
    // luminance table and record.
    CPlanarImage planes(64, 48);
    // Fills each plane with one constant: 0.25, 0.5 and 0.75 for channels 0, 1 and 2.
    for (int channel = 0; channel < 3; ++channel)
        std::fill(planes.plane(channel), planes.plane(channel) + 64 * 48, 0.25f + 0.25f * channel);
    ASSERT_TRUE(c.merge->addImage(planes.mat()));
    std::vector<float> luminance(64 * 48);
    // A ramp along each row, with i % 64 as the column: 0.05 at column 0 and 0.95 at column 63,
    // matching the minimum and maximum set in the record below.
    for (std::size_t i = 0; i < luminance.size(); ++i)
        luminance[i] = 0.05f + 0.9f * float(i % 64) / 63.0f;
    tomParam record;
    record.maxLuminance = 0.95f;
    record.minLuminance = 0.05f;
    record.clampedMinLuminance = 0.05f;
    record.dynamicRange = 16.0f;
    // The record points into the vector, which is declared before the worker and so stays valid
    // for the whole run.
    record.luminance = luminance.data();
    c.merge->setTomParam(&record, 64, 48);
    // Taken before the run so that picture identity can be compared: the same address afterwards,
    // together with no message on the merge channel, shows that the merge was skipped.
    const cv::Mat* before = c.merge->getImage(0);
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, kValues, QString(), false, false, 2));
    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.code, 0) << answer.message.toStdString();
    EXPECT_EQ(c.merge->getImage(0), before);
    EXPECT_EQ(answer.countOnChannel(CAlgorithmMerge::MergeProgressChannel), 0);
}

// An empty source does not stop initEngine; the failure appears only in the run. It still gives
// exactly one answer, with the merge node's code and text, and nothing reaches the cache.
TEST_F(TMOThread, AnEmptySourceAnswersTheMergeNodesFailure)
{
    ToneMapClient c;
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, kValues, QString(), false, false, 3));
    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.code, AE_MISSING_IMAGE);
    EXPECT_EQ(answer.message, "Can not execute merge algorithm with none image source:SourceImageEntity");
    EXPECT_EQ(answer.cmdId, 3);
    EXPECT_EQ(c.cache->getImageCount(), 0);
}

// --- Tone mapping end to end ---------------------------------------------------------

TEST_F(TMOThread, TypeNoneFitsTheSourceWithin1800PixelsIntoTheCache)
{
    // The longer side sets the scale: 1800 / 2400 = 0.75, so 2400 x 1200 becomes 1800 x 900 with
    // its proportions kept.
    ToneMapClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(2400, 1200, CV_8UC3)));
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, {0, 58, 45, 42, 0, 58, 0, -1}, QString(), false, false,
                                  15));
    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.code, 0) << answer.message.toStdString();
    ASSERT_EQ(c.cache->getImageCount(), 1);
    const cv::Mat* cache = c.cache->getImage(0);
    EXPECT_EQ(cache->type(), CV_8UC3);
    EXPECT_LE(std::max(cache->cols, cache->rows), 1800);
    EXPECT_EQ(cache->cols, 1800);
    EXPECT_EQ(cache->rows, 900);
}

// Follows a bracket through both nodes: the merge fills the planar result, then the tone mapping
// writes an 8-bit picture of the scene's size into the cache. Each stage has to report progress on
// its own channel.
TEST_F(TMOThread, BracketToneMapsIntoAnEightBitCacheWithProgressOnChannelThree)
{
    const cv::Mat scene = courtyardScene();
    ToneMapClient c;
    for (double ev : {-2.0, 0.0, 2.0})
        ASSERT_TRUE(c.source->addImage(BracketSynth::expose(scene, ev, CV_8U)));
    CTMOThread worker;
    ASSERT_TRUE(worker.initEngine(c.source, c.merge, c.cache, {1, 58, 45, 42, 0, 58, 0, -1}, QString(), false, false,
                                  10));
    const Answer answer = runWorker(worker);
    EXPECT_EQ(answer.code, 0) << answer.message.toStdString();
    EXPECT_TRUE(CPlanarImage::isPlanar(*c.merge->getImage(0)));
    ASSERT_EQ(c.cache->getImageCount(), 1);
    EXPECT_TRUE(c.cache->isLDR());
    EXPECT_EQ(c.cache->getImage(0)->cols, scene.cols);
    EXPECT_EQ(c.cache->getImage(0)->rows, scene.rows);
    EXPECT_GT(answer.countOnChannel(CAlgorithmMerge::MergeProgressChannel), 0);
    EXPECT_GT(answer.countOnChannel(3), 0);
    for (const LogLine& line : answer.log)
        EXPECT_EQ(line.cmdId, 10);
}
