// The engine client's requests over the shipped scenes: where each parameter
// id goes, the small worker's copy of a crop region, parameter sets, the
// enhancement, tone mapping one worker at a time, saving, and the batch
// worker's relays.

#include "VxClientTest.h"

#include "CBatchThread.h"
#include "CIEThread.h"
#include "CPostProcessThread.h"
#include "CTMOThread.h"

#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmImageEnhance.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CROIMaker.h"
#include "scene/CBase.h"

#include <QMetaObject>

using namespace VxClientTest;
using Vesk::CVxClient;

namespace {

// The adjustment panel's start values (its sliders' default positions).
void panelDefaults(int* values)
{
    std::fill(values, values + CVxClient::ParameterCount, 0);
    std::copy(std::begin(kDefaultToneMapping), std::end(kDefaultToneMapping), values);
    values[7] = 80;
    values[18] = 4500; // temperature
    values[19] = 550;  // tint
    values[26] = 150;  // detail radius
}

} // namespace

TEST_F(VxClient, ListsForToneMappingIdsAreIgnored)
{
    ASSERT_TRUE(load(kKart, -1));
    answers().clear();
    client().setAlgorithmValues(Vesk::AlgorithmParameterId::EnhancerStrength, {1, 2}, static_cast<Vesk::CommandId>(31));
    client().setAlgorithmPoints(Vesk::AlgorithmParameterId::EnhancerStrength, {QPoint(0, 0), QPoint(10, 10)}, static_cast<Vesk::CommandId>(32));
    client().setAlgorithmValues(Vesk::AlgorithmParameterId::ToneMappingType, {1, 2}, static_cast<Vesk::CommandId>(33)); // posted: unknown to the workers
    ASSERT_TRUE(barrier());
    EXPECT_EQ(answers().of(QString(), 31).size() + answers().of(QString(), 32).size(), 0);
    EXPECT_EQ(answers().count("updateSmallPreview", 33), 1);
    EXPECT_TRUE(client().findChildren<Vesk::CTMOThread*>().isEmpty());
}

TEST_F(VxClient, ADisabledToneMappingValueIsKeptUntilRefreshed)
{
    ASSERT_TRUE(load(kKart, -1));
    answers().clear();
    client().enableAlgorithm(Vesk::AlgorithmParameterId::BalancerLocalLighting, false);
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::BalancerLocalLighting, 70, Vesk::CommandId::Release);
    EXPECT_TRUE(client().findChildren<Vesk::CTMOThread*>().isEmpty());
    ASSERT_EQ(answers().count("pipelineInfo", 3), 1);
    EXPECT_EQ(answers().of("pipelineInfo", 3).first().args, (QVariantList{3, 3, QString()}));

    client().refreshAlgorithm(Vesk::AlgorithmParameterId::BalancerLocalLighting, Vesk::CommandId::Release);
    const QList<Vesk::CTMOThread*> workers = client().findChildren<Vesk::CTMOThread*>();
    ASSERT_EQ(workers.size(), 1);
    auto* toneMapping = dynamic_cast<Vesk::CAlgorithmToneMapping*>(
        workers.first()->base()->getObjectManager()->findObject(QStringLiteral("AlgorithmToneMapping"), 0));
    ASSERT_NE(toneMapping, nullptr);
    EXPECT_EQ(toneMapping->getLTBLocalLightingValue(), 70);
    ASSERT_TRUE(waitFor("updateWorkingImg", 3));
}

// --- Parameter sets --------------------------------------------------------------------

TEST_F(VxClient, AnUnchangedParameterSetRestartsThePostProcessingWithIdThree)
{
    ASSERT_TRUE(load(kKart, -1));
    answers().clear();
    int values[CVxClient::ParameterCount] = {};
    std::copy(std::begin(kDefaultToneMapping), std::end(kDefaultToneMapping), values);
    values[9] = 25;
    client().applyParameterSet(values, {});
    EXPECT_TRUE(client().findChildren<Vesk::CTMOThread*>().isEmpty());
    ASSERT_TRUE(waitFor("updatePreview", 3));
    ASSERT_TRUE(waitFor("updateSmallPreview", 3));
    EXPECT_EQ(answers().count("updateWorkingImg", 3), 0);

    // A changed tone-mapping value runs tone mapping with id 3 instead.
    values[0] = 1;
    client().applyParameterSet(values, {});
    EXPECT_EQ(client().findChildren<Vesk::CTMOThread*>().size(), 1);
    ASSERT_TRUE(waitFor("updateWorkingImg", 3));
}

// A whole set that does not blend the enhancement in still holds a strength:
// the client keeps it, so that a later blend shows, and a save writes, the
// enhancement the panel's strength stands for.
class VxClientSetStrength : public VxClient {
protected:
    // Sends one value as the panel does on release and waits for the screen.
    bool send(Vesk::AlgorithmParameterId id, int value)
    {
        answers().clear();
        client().setAlgorithmValue(id, value, Vesk::CommandId::Release);
        return waitForNo<Vesk::CIEThread>() && waitFor("updatePreview", 3) && waitFor("updateSmallPreview", 3);
    }
    QImage screen() { return answers().of("updatePreview", 3).last().image(); }

    // Saves with the panel's values (blend 100 at `strength`) and reads the file back.
    QImage save(const char* name, int strength)
    {
        int values[CVxClient::ParameterCount] = {};
        panelDefaults(values);
        values[7] = strength;
        values[8] = 100;
        QVector<double> crop;
        answers().clear();
        client().saveImage(path(QString::fromLatin1(name)), values, crop, 0, 2, false, Vesk::CommandId::Save);
        if (!waitFor("saveOK", 9) || answers().of("saveOK", 9).first().args != (QVariantList{9, true}))
            return QImage();
        return QImage(path(QString::fromLatin1(name)));
    }

    // The strength of the enhancement worker running now, or -1.
    int enhancingStrength()
    {
        const QList<Vesk::CIEThread*> workers = client().findChildren<Vesk::CIEThread*>();
        if (workers.size() != 1 || !workers.first()->base())
            return -1;
        auto* enhance = dynamic_cast<Vesk::CAlgorithmImageEnhance*>(
            workers.first()->base()->getObjectManager()->findObject(QStringLiteral("Algorithm_ImageEnhance"), 0));
        return enhance ? enhance->getValue() : -1;
    }
};

TEST_F(VxClientSetStrength, ASetWithoutBlendKeepsItsStrengthForTheNextBlendAndTheSave)
{
    ASSERT_TRUE(load(kKart, -1));
    using P = Vesk::AlgorithmParameterId;
    // What the screen and the file show at strength 90 and at strength 20,
    // each reached by the strength slider.
    ASSERT_TRUE(send(P::EnhanceStrength, 90));
    ASSERT_TRUE(send(P::EnhanceAmount, 100));
    const QImage screen90 = screen();
    const QImage file90 = save("strength90.png", 90);
    ASSERT_TRUE(send(P::EnhanceAmount, 0));
    ASSERT_TRUE(send(P::EnhanceStrength, 20));
    ASSERT_TRUE(send(P::EnhanceAmount, 100));
    const QImage screen20 = screen();
    const QImage file20 = save("strength20.png", 20);
    ASSERT_TRUE(send(P::EnhanceAmount, 0));
    ASSERT_FALSE(file90.isNull());
    ASSERT_FALSE(file20.isNull());
    // The two strengths differ plainly, on screen and in the file.
    ASSERT_GT(meanDifference(screen90, screen20), 3.0);
    ASSERT_GT(meanDifference(file90, file20), 3.0);

    // A preset at strength 90 that does not blend: nothing to enhance now.
    int values[CVxClient::ParameterCount] = {};
    panelDefaults(values);
    values[7] = 90;
    values[8] = 0;
    answers().clear();
    client().applyParameterSet(values, {});
    EXPECT_TRUE(client().findChildren<Vesk::CIEThread*>().isEmpty());
    ASSERT_TRUE(waitFor("updatePreview", 3));
    ASSERT_TRUE(waitFor("updateSmallPreview", 3));

    // The save blends at the set's strength (within a level on average: the
    // same chain on the same picture).
    const QImage saved = save("after_set.png", 90);
    ASSERT_FALSE(saved.isNull());
    EXPECT_LE(meanDifference(saved, file90), 1.0) << "against strength 20: " << meanDifference(saved, file20);

    // The first blend has the picture made at the set's strength, then shows it.
    answers().clear();
    client().setAlgorithmValue(P::EnhanceAmount, 100, Vesk::CommandId::Release);
    EXPECT_EQ(enhancingStrength(), 90);
    ASSERT_TRUE(waitForNo<Vesk::CIEThread>());
    ASSERT_TRUE(waitFor("updatePreview", 3));
    ASSERT_TRUE(waitFor("updateSmallPreview", 3));
    EXPECT_LE(meanDifference(screen(), screen90), 1.0) << "against strength 20: " << meanDifference(screen(), screen20);

    // The panel's first blend after such a set sends the amount to wait and
    // the unchanged strength: the picture is made once and the screen answers.
    ASSERT_TRUE(send(P::EnhanceAmount, 0));
    values[7] = 20;
    answers().clear();
    client().applyParameterSet(values, {});
    ASSERT_TRUE(waitFor("updatePreview", 3));
    answers().clear();
    client().setAlgorithmValue(P::EnhanceAmount, 100, Vesk::CommandId::Release, Vesk::Coalescing::Queue,
                               Vesk::ValueEffect::StoreOnly);
    client().setAlgorithmValue(P::EnhanceStrength, 20, Vesk::CommandId::Release);
    EXPECT_EQ(client().findChildren<Vesk::CIEThread*>().size(), 1);
    EXPECT_EQ(enhancingStrength(), 20);
    ASSERT_TRUE(waitForNo<Vesk::CIEThread>());
    ASSERT_TRUE(waitFor("updatePreview", 3));
    ASSERT_TRUE(waitFor("updateSmallPreview", 3));
    EXPECT_LE(meanDifference(screen(), screen20), 1.0);
}

// --- Enhancement ------------------------------------------------------------------------

TEST_F(VxClient, TheLastEnhancementAnswersWithOneRenderedPictureAndReachesTheBlend)
{
    ASSERT_TRUE(load(kKart, -1));
    answers().clear();
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::EnhanceStrength, 80, Vesk::CommandId::Release);
    ASSERT_EQ(client().findChildren<Vesk::CIEThread*>().size(), 1);
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::EnhanceStrength, 80, Vesk::CommandId::Release); // unchanged: nothing more
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::EnhanceStrength, 60, Vesk::CommandId::Release); // waits for the running one
    EXPECT_EQ(client().findChildren<Vesk::CIEThread*>().size(), 1);
    ASSERT_TRUE(waitForNo<Vesk::CIEThread>());
    // The superseded enhancement answers nothing; the last one re-runs the
    // post-processing once, so the window that waits for it hears back.
    ASSERT_TRUE(waitFor("updatePreview", 3));
    ASSERT_TRUE(waitFor("updateSmallPreview", 3));
    EXPECT_EQ(answers().count("updatePreview", 3), 1);
    for (const ClientAnswer& answer : answers().all())
        EXPECT_TRUE(answer.signal == "pipelineInfo" || answer.signal == "updatePreview"
                    || answer.signal == "updateSmallPreview")
            << answer.signal.toStdString();

    // The enhancement picture has the cache's size, its small copy the small
    // cache's, so both workers can blend it.
    Vesk::CImageEntity* enhanced = entity("IEResultImageEntity");
    Vesk::CImageEntity* enhancedSmall = entity("IEResultImageEntitySmall");
    ASSERT_EQ(enhanced->getImageCount(), 1);
    ASSERT_EQ(enhancedSmall->getImageCount(), 1);
    EXPECT_EQ(picture("IEResultImageEntity").size(), picture("LDRCacheImageEntity").size());
    EXPECT_EQ(picture("IEResultImageEntitySmall").size(), picture("LDRCacheImageEntitySmall").size());

    // A blend amount now mixes it in on both workers.
    answers().clear();
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::EnhanceAmount, 100, Vesk::CommandId::Release);
    ASSERT_TRUE(waitFor("updateSmallPreview", 3));
    EXPECT_EQ(answers().count("pipelineError", 3), 0);
}

// --- Tone mapping one worker at a time --------------------------------------------------

TEST_F(VxClient, QuickToneMappingChangesRunOneWorkerAtATimeAndEndWithTheLastValues)
{
    ASSERT_TRUE(load(kCourtyard, -1));
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::ToneMappingType, 1, Vesk::CommandId::Release); // Balancer
    ASSERT_TRUE(waitFor("updateWorkingImg", 3));
    ASSERT_TRUE(waitForNo<Vesk::CTMOThread>());
    answers().clear();

    for (int strength : {20, 35, 50, 65, 80}) {
        client().setAlgorithmValue(Vesk::AlgorithmParameterId::BalancerStrength, strength, static_cast<Vesk::CommandId>(4));
        EXPECT_EQ(client().findChildren<Vesk::CTMOThread*>().size(), 1);
    }
    ASSERT_TRUE(waitFor("updateWorkingImg", 4));
    ASSERT_TRUE(waitForNo<Vesk::CTMOThread>());
    ASSERT_TRUE(waitFor("updateSmallPreview", 4));
    // The first run's answer is dropped; the waiting one answers once.
    EXPECT_EQ(answers().count("updateWorkingImg", 4), 1);
    const QImage burst = picture("LDRCacheImageEntity");
    ASSERT_FALSE(burst.isNull());

    // One run with the last values gives the same cache.
    client().refreshAlgorithm(Vesk::AlgorithmParameterId::BalancerStrength, static_cast<Vesk::CommandId>(5));
    ASSERT_TRUE(waitFor("updateWorkingImg", 5));
    EXPECT_EQ(picture("LDRCacheImageEntity"), burst);
}

// --- Saving -----------------------------------------------------------------------------

TEST_F(VxClient, ASaveMatchesTheFullSizeRenderingOfTheScreenCurveIncluded)
{
    ASSERT_TRUE(load(kKart, -1));
    // The adjustment panel's values: its defaults, then two sliders moved.
    int values[CVxClient::ParameterCount] = {};
    panelDefaults(values);
    client().applyParameterSet(values, {});
    ASSERT_TRUE(waitFor("updatePreview", 3));
    values[9] = 30;  // brightness
    values[12] = 25; // exposure
    values[33] = 90; // rotation
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::Brightness, values[9], Vesk::CommandId::Live);
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::Exposure, values[12], Vesk::CommandId::Live);
    // A tone curve that lifts the middle (points, then the editor's size).
    client().setAlgorithmPoints(Vesk::AlgorithmParameterId::ToneCurve, {QPoint(0, 256), QPoint(128, 80), QPoint(256, 0), QPoint(256, 256)}, Vesk::CommandId::Live);
    // The view turns the picture: its region request sets the rotation.
    client().getPreview(266, 400, 0, 0, 400, 266, 90, Vesk::CommandId::Live, Vesk::Coalescing::Queue, 1.0, 1.0);
    const QVector<double> region{40, 30, 300, 200, 400, 266};
    client().setAlgorithmDoubles(Vesk::AlgorithmParameterId::CropRegion, region, Vesk::CommandId::CropRegion);
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::CutAndRotate, 0, Vesk::CommandId::FullImage);
    ASSERT_TRUE(waitFor("updateFullImg", Vesk::toInt(Vesk::CommandId::FullImage)));
    const QImage screen = answers().of("updateFullImg", Vesk::toInt(Vesk::CommandId::FullImage)).first().image();
    ASSERT_EQ(screen.size(), QSize(200, 300));

    // The crop travels in the reduced picture's pixels; the client takes its
    // edges to the merge result's, which has the reduced picture's size
    // here: the screen's region, unchanged.
    QVector<double> crop{40, 30, 300, 200, 1};
    client().saveImage(path("out.png"), values, crop, 0, 2, false, Vesk::CommandId::Save);
    ASSERT_TRUE(waitFor("saveOK", 9));
    EXPECT_EQ(answers().of("saveOK", 9).first().args, (QVariantList{9, true}));
    const QImage saved(path("out.png"));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(200, 300));
    EXPECT_EQ(crop, (QVector<double>{40, 30, 300, 200, 1}));
    // Within 2 levels on average of what the screen shows.
    const QImage scaled = saved.scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(meanDifference(scaled, screen), 2.0);
}

TEST_F(VxClient, ASaveIntoAMissingFolderAnswersFalse)
{
    ASSERT_TRUE(load(kKart, -1));
    int values[CVxClient::ParameterCount] = {};
    QVector<double> crop;
    client().saveImage(path("no such folder/out.jpg"), values, crop, 0, 2, false, Vesk::CommandId::Save);
    ASSERT_TRUE(waitFor("saveOK", 9));
    EXPECT_EQ(answers().of("saveOK", 9).first().args, (QVariantList{9, false}));
}

// --- Batch ------------------------------------------------------------------------------

TEST_F(VxClient, TheBatchWorkerIsDeletedWhenItEndsAndItsReportsAreRelayed)
{
    // Without a worker, pause and stop do nothing.
    client().pauseBatch();
    client().stopBatch();
    client().startBatch(QString(), Vesk::CommandId::Load);
    EXPECT_EQ(client().findChildren<Vesk::CBatchThread*>().size(), 1);
    ASSERT_TRUE(waitForNo<Vesk::CBatchThread>());
    client().stopBatch();

    // Every report reaches the windows unchanged.
    answers().clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(&client(), "onUpdateBathMsg", Q_ARG(QString, QStringLiteral("2,5,0,0")),
                                          Q_ARG(int, -1)));
    ASSERT_EQ(answers().named("updateBatchMsg").size(), 1);
    EXPECT_EQ(answers().named("updateBatchMsg").first().args, (QVariantList{QStringLiteral("2,5,0,0"), -1}));
}

TEST_F(VxClient, ABurstOfMovesInOneTurnRunsOnceOnEachWorkerWithTheLastValue)
{
    ASSERT_TRUE(load(kKart, -1));
    answers().clear();
    for (int value = 1; value <= 100; ++value)
        client().setAlgorithmValue(Vesk::AlgorithmParameterId::Brightness, value, Vesk::CommandId::MergeSet, Vesk::Coalescing::KeepNewest);
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::Contrast, 5, Vesk::CommandId::MergeSet, Vesk::Coalescing::KeepNewest); // another slider, kept beside it
    ASSERT_TRUE(barrier());
    EXPECT_EQ(answers().count("updatePreview", 2), 2);
    EXPECT_EQ(answers().count("updateSmallPreview", 2), 2);
    for (Vesk::CPostProcessThread* worker : client().findChildren<Vesk::CPostProcessThread*>()) {
        auto* brightness = dynamic_cast<Vesk::CAlgorithmGlobalBrightness*>(
            worker->base()->getObjectManager()->findObject(QStringLiteral("AlgorithmGlobal_Brightness#0"), 0));
        ASSERT_NE(brightness, nullptr);
        EXPECT_EQ(brightness->getValue(), 100);
    }

    // The signals the client only declares never come.
    EXPECT_TRUE(answers().named("loadFullOK").isEmpty());
    EXPECT_TRUE(answers().named("updateExif").isEmpty());
    EXPECT_TRUE(answers().named("pipelineError").isEmpty());
}
