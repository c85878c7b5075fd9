// The engine client's routing over the shipped scenes: which workers answer
// each parameter id, and the small worker's copy of a crop region.

#include "VxClientTest.h"

#include "CIEThread.h"
#include "CPostProcessThread.h"
#include "CTMOThread.h"

#include "algorithms/CROIMaker.h"
#include "scene/CBase.h"

using namespace VxClientTest;
using Vesk::CVxClient;

// --- Routing of post-process commands ----------------------------------------------

struct RouteCase {
    const char* name;
    int pid;
    int value;
    int cmdId;
    int fullPreviews;  // updatePreview answers with cmdId
    int fullImages;    // updateFullImg answers with cmdId
    int smallPreviews; // updateSmallPreview answers with cmdId
    int errors;        // pipelineError answers with cmdId
};

class VxClientRouting : public VxClient, public ::testing::WithParamInterface<RouteCase> { };

TEST_P(VxClientRouting, ReachesTheWorkersThatAnswer)
{
    const RouteCase& c = GetParam();
    ASSERT_TRUE(load(kKart, -1));
    // Settled: the loaded source's tone mapping and enhancement are over, so
    // every case starts alike (an unchanged enhancement strength asked for
    // a new picture only when the load's one had already come).
    ASSERT_TRUE(waitForNo<Vesk::CTMOThread>());
    ASSERT_TRUE(waitForNo<Vesk::CIEThread>());
    answers().clear();
    client().setAlgorithmValue(static_cast<Vesk::AlgorithmParameterId>(c.pid), c.value, static_cast<Vesk::CommandId>(c.cmdId));
    ASSERT_TRUE(barrier());
    EXPECT_EQ(answers().count("updatePreview", c.cmdId), c.fullPreviews);
    EXPECT_EQ(answers().count("updateFullImg", c.cmdId), c.fullImages);
    EXPECT_EQ(answers().count("updateSmallPreview", c.cmdId), c.smallPreviews);
    EXPECT_EQ(answers().count("pipelineError", c.cmdId), c.errors);
    EXPECT_TRUE(client().findChildren<Vesk::CTMOThread*>().isEmpty());
    EXPECT_TRUE(client().findChildren<Vesk::CIEThread*>().isEmpty());
    for (const ClientAnswer& answer : answers().of("updateFullImg", c.cmdId))
        EXPECT_EQ(answer.image().size(), QSize(400, 266)); // the whole cache, cut and turned
}

INSTANTIATE_TEST_SUITE_P(
    Ids, VxClientRouting,
    ::testing::Values(
        // Cut and rotate goes to the full-size worker only; id 15 asks for
        // the full picture.
        RouteCase{"CutRotateFullImage", 34, 0, 15, 0, 1, 0, 0},
        RouteCase{"CutRotateOtherId", 34, 0, 1, 1, 0, 0, 0},
        RouteCase{"BrightnessBoth", 9, 40, 1, 1, 0, 1, 0},
        // Id 6 carries nothing: both workers answer that they do not know it.
        RouteCase{"UnknownIdAnswersErrors", 6, 5, 21, 1, 0, 1, 2},
        // The enhancement strength, unchanged from its -1: nothing at all.
        RouteCase{"EnhancementUnchanged", 7, -1, 3, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The small worker's crop region --------------------------------------------------

struct CropCase {
    const char* name;
    QVector<double> region; // x, y, width, height, picture width, picture height
    QSize small;            // the small worker's cut picture
};

class VxClientCrop : public VxClient, public ::testing::WithParamInterface<CropCase> { };

TEST_P(VxClientCrop, TheSmallWorkerGetsTheRegionInItsOwnPixels)
{
    // A 4000 x 3000 cache and a 512 x 384 small one, as the scene leaves them.
    Vesk::CImageEntity* cache = entity("LDRCacheImageEntity");
    Vesk::CImageEntity* small = entity("LDRCacheImageEntitySmall");
    ASSERT_TRUE(cache && small);
    ASSERT_TRUE(cache->createImage(4000, 3000, 8, 3, 0));
    ASSERT_TRUE(small->createImage(512, 384, 8, 3, 0));
    // A first run of the whole chain (noise reduction 0) fills the workers'
    // intermediate pictures that the crop starts from.
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::NoiseStrength, 0, static_cast<Vesk::CommandId>(11));
    ASSERT_TRUE(waitFor("updateSmallPreview", 11));
    ASSERT_TRUE(waitFor("updatePreview", 11));
    client().setAlgorithmDoubles(Vesk::AlgorithmParameterId::CropRegion, GetParam().region, Vesk::CommandId::CropRegion);
    ASSERT_TRUE(waitFor("updateSmallPreview", 10));
    ASSERT_TRUE(waitFor("updatePreview", 10));
    // What the small worker was told: its cut picture's size and region. The
    // factors are 512 / 4000.5 and 384 / 3000.5: 2000 x 1500 becomes
    // 255.97 x 191.97, which the worker truncates.
    Vesk::CPostProcessThread* smallWorker = nullptr;
    for (Vesk::CPostProcessThread* worker : client().findChildren<Vesk::CPostProcessThread*>())
        if (worker->isSmall())
            smallWorker = worker;
    ASSERT_NE(smallWorker, nullptr);
    Vesk::CObjectManager* scene = smallWorker->base()->getObjectManager();
    auto* cut = dynamic_cast<Vesk::CImageEntity*>(scene->findObject(QStringLiteral("CutResultImageEntity"), 0));
    auto* region = dynamic_cast<Vesk::CROIMaker*>(scene->findObject(QStringLiteral("CutROIMaker"), 0));
    ASSERT_TRUE(cut && region);
    EXPECT_EQ(QSize(cut->getWidth(), cut->getHeight()), GetParam().small);
    // x and y scale by the same factors: 400 x 512 / 4000.5 and 300 x 384 / 3000.5.
    EXPECT_NEAR(region->getROI().x(), 51.1936, 1e-3);
    EXPECT_NEAR(region->getROI().y(), 38.3936, 1e-3);
    // (A 1 x 1 cut picture goes no further: the rotation node needs more.)
    if (GetParam().small.width() > 1) {
        EXPECT_EQ(answers().of("updateSmallPreview", 10).first().image().size(), GetParam().small);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Regions, VxClientCrop,
    ::testing::Values(CropCase{"Scaled", {400, 300, 2000, 1500, 4000, 3000}, QSize(255, 191)},
                      CropCase{"BelowOnePixelRaisedToOne", {400, 300, 5, 1500, 4000, 3000}, QSize(1, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

