// The engine client over the shipped scenes: loads of every kind of source
// and their answers, thumbnails, a failed load, clearing and destroying the
// client while workers run, loads made while a replaced worker still holds
// the pictures, and a client scene that lacks its entities.

#include "PostProcessRig.h"
#include "VxClientTest.h"

#include "CIEThread.h"
#include "CImportThread.h"
#include "CPostProcessThread.h"
#include "CSaveThread.h"
#include "CTMOThread.h"

using namespace VxClientTest;
using Vesk::CVxClient;

namespace {

// The arguments of one updateWorkingImg answer that these tests look at. Across the tests err is 0
// for a load that succeeded and -1 for one that failed, and a failed load also leaves width and
// height at 0 and isLoad false.
struct LoadedAnswer {
    int width = 0;
    int height = 0;
    int orgWidth = 0;
    int orgHeight = 0;
    int err = 0;
    bool isTIF16 = false;
    bool isLoad = false;
};

// Reads the answer by position: 1 to 4 are the sizes, 5 the error code, 7 the 16-bit TIFF flag and
// 11 the load flag; the other positions are not read. The signal needs at least twelve arguments,
// and a change in their order has to be followed here, because toInt and toBool turn a value that
// does not fit into 0 or false instead of reporting it.
LoadedAnswer workingImage(const ClientAnswer& answer)
{
    LoadedAnswer a;
    a.width = answer.args.at(1).toInt();
    a.height = answer.args.at(2).toInt();
    a.orgWidth = answer.args.at(3).toInt();
    a.orgHeight = answer.args.at(4).toInt();
    a.err = answer.args.at(5).toInt();
    a.isTIF16 = answer.args.at(7).toBool();
    a.isLoad = answer.args.at(11).toBool();
    return a;
}

} // namespace

TEST_F(VxClient, JpegLoadEndsInWorkingImagePreviewAndSmallPreviewWithOneId)
{
    ASSERT_TRUE(load(kLeaf, -1));
    // Every answer of the load carries its id, and it ends in these three.
    for (const ClientAnswer& answer : answers().all())
        EXPECT_EQ(answer.cmdId, -1) << answer.signal.toStdString();
    // Exactly one, and an ASSERT, because first() below must not be called on an empty list.
    ASSERT_EQ(answers().count("updateWorkingImg", -1), 1);
    const LoadedAnswer loaded = workingImage(answers().of("updateWorkingImg", -1).first());
    EXPECT_TRUE(loaded.isLoad);
    EXPECT_EQ(loaded.err, 0);
    EXPECT_FALSE(loaded.isTIF16);
    EXPECT_EQ(loaded.orgWidth, 2560);
    EXPECT_EQ(loaded.orgHeight, 1600);
    // Interactive work happens on a picture within 1800 pixels.
    EXPECT_GT(loaded.width, 0);
    // The source is 2560 pixels wide, so a load that skipped the reduction would fail here;
    // orgWidth and orgHeight above still give the unreduced size.
    EXPECT_LE(std::max(loaded.width, loaded.height), 1800);
    int cacheWidth = 0;
    int cacheHeight = 0;
    client().getLDRCacheSize(&cacheWidth, &cacheHeight);
    // The size told to the windows and the size of the cache the client works on have to agree.
    EXPECT_EQ(QSize(cacheWidth, cacheHeight), QSize(loaded.width, loaded.height));

    const QImage preview = answers().of("updatePreview", -1).first().image();
    const QImage small = answers().of("updateSmallPreview", -1).first().image();
    EXPECT_FALSE(preview.isNull());
    // An ASSERT, since the proportions check below divides by the height.
    ASSERT_FALSE(small.isNull());
    // For this 1.6 to 1 picture the width is the limit that binds: 512 across gives 320 down,
    // still under 340.
    EXPECT_LE(small.width(), 512);
    EXPECT_LE(small.height(), 340);
    // The small preview keeps the picture's proportions.
    EXPECT_NEAR(double(small.width()) / small.height(), 2560.0 / 1600.0, 0.02);

    // An 8-bit source stands for itself, at full size.
    EXPECT_EQ(client().getSourceImage().size(), QSize(2560, 1600));
    EXPECT_FALSE(client().isImporting());
}

TEST_F(VxClient, BracketLoadMergesTheExposures)
{
    const QString bracket = writeBracket();
    ASSERT_FALSE(bracket.isEmpty());
    // Id 2 here instead of -1: the answers carry whatever id the request was made with.
    ASSERT_TRUE(load(bracket, 2));
    const LoadedAnswer loaded = workingImage(answers().of("updateWorkingImg", 2).first());
    EXPECT_TRUE(loaded.isLoad);
    EXPECT_EQ(loaded.err, 0);
    EXPECT_EQ(QSize(loaded.width, loaded.height), QSize(256, 128));
    // The three exposures stay separate images within one entity, while their merge is a single
    // picture of 32-bit floats.
    EXPECT_EQ(entity("SourceImageEntity")->getImageCount(), 3);
    EXPECT_EQ(entity("MergeResultImageEntity")->getDepth(), Vesk::CImageEntity::DepthF32);
    // A merged source stands for itself by its first tone-mapped picture.
    EXPECT_EQ(client().getSourceImage().size(), QSize(256, 128));
    EXPECT_FALSE(answers().of("updateSmallPreview", 2).first().image().isNull());
}

TEST_F(VxClient, ExrLoadToneMapsTheHdrPicture)
{
    ASSERT_TRUE(load(kCourtyard, -1));
    const LoadedAnswer loaded = workingImage(answers().of("updateWorkingImg", -1).first());
    EXPECT_TRUE(loaded.isLoad);
    EXPECT_EQ(loaded.err, 0);
    EXPECT_EQ(QSize(loaded.width, loaded.height), QSize(256, 128));
    EXPECT_FALSE(loaded.isTIF16);
    // The reduced merge result that interactive tone mapping works on.
    EXPECT_EQ(entity("MergeResultImageEntitySmall")->getDepth(), Vesk::CImageEntity::DepthF32);
    const QImage source = client().getSourceImage();
    EXPECT_EQ(source.size(), QSize(256, 128));
    // Compares the pixels, not just the size: for an HDR source the picture that stands for it is
    // the tone-mapped cache itself.
    EXPECT_EQ(source, picture("LDRCacheImageEntity"));
}

TEST_F(VxClient, MissingFileAnswersErrorAndAnEmptySmallPreview)
{
    client().loadImages(path("nothing here.jpg"), false, false, Vesk::CommandId::Load, 0, 0, 1024, 768);
    // The small preview is the last answer of a failed load, so once it is here the working image
    // answer has come too.
    ASSERT_TRUE(waitFor("updateSmallPreview", -1));
    ASSERT_EQ(answers().count("updateWorkingImg", -1), 1);
    const LoadedAnswer failed = workingImage(answers().of("updateWorkingImg", -1).first());
    EXPECT_EQ(failed.err, -1);
    EXPECT_FALSE(failed.isLoad);
    EXPECT_EQ(QSize(failed.width, failed.height), QSize(0, 0));
    EXPECT_TRUE(answers().of("updateSmallPreview", -1).first().image().isNull());
    // The order counts as well as the content: the error comes first, then the empty picture.
    EXPECT_EQ(answers().sequence(), QStringList({"updateWorkingImg", "updateSmallPreview"}));
    EXPECT_FALSE(client().isImporting());
    // A failed import must stop there and not go on to start tone mapping.
    EXPECT_TRUE(client().findChildren<Vesk::CTMOThread*>().isEmpty());
}

TEST_F(VxClient, SixteenBitTiffReportsItselfOnce)
{
    ASSERT_TRUE(writeTiff16(path("deep.tif"), 120, 80));
    ASSERT_TRUE(load(path("deep.tif"), -1));
    const LoadedAnswer first = workingImage(answers().of("updateWorkingImg", -1).first());
    EXPECT_TRUE(first.isTIF16);
    EXPECT_TRUE(first.isLoad);
    // Kept for the comparison at the end: a later tone mapping must leave the source picture as it
    // was.
    const QImage source = client().getSourceImage();
    ASSERT_FALSE(source.isNull());

    // The next tone mapping of the same source is not the first one.
    client().refreshAlgorithm(Vesk::AlgorithmParameterId::BalancerStrength, Vesk::CommandId::Release);
    // Release travels as id 3, which tells this answer from the load's -1.
    ASSERT_TRUE(waitFor("updateWorkingImg", 3));
    EXPECT_FALSE(workingImage(answers().of("updateWorkingImg", 3).first()).isTIF16);
    EXPECT_EQ(client().getSourceImage(), source);
}

// --- Thumbnails ------------------------------------------------------------------

struct SizeTextCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // A negative code marks a failure; 0 and 2 both count as success in the cases below.
    int code;
    const char* text;
    QSize size;
};

class ThumbnailSizeText : public ::testing::TestWithParam<SizeTextCase> { };

// Each side is read on its own, and a part that is missing or unreadable becomes 0 without
// spoiling the other: "x,12" with code 2 gives 0 by 12. With code -1 the text is not used at all,
// so "640,480" gives 0 by 0.
TEST_P(ThumbnailSizeText, ReadsWidthAndHeightOfASuccessfulAnswer)
{
    EXPECT_EQ(CVxClient::thumbnailSize(GetParam().code, QString::fromLatin1(GetParam().text)), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ThumbnailSizeText,
    ::testing::Values(SizeTextCase{"WidthAndHeight", 0, "640,480", QSize(640, 480)},
                      SizeTextCase{"WidthAlone", 0, "640", QSize(640, 0)},
                      SizeTextCase{"FailureIgnoresNumbers", -1, "640,480", QSize(0, 0)},
                      SizeTextCase{"UnreadablePart", 2, "x,12", QSize(0, 12)},
                      SizeTextCase{"EmptyWidth", 0, ",12", QSize(0, 12)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VxClient, ThumbnailsAnswerTheirPictureAndTheSourceSize)
{
    client().loadIcon(kKart, 96, 64, 5);
    // Checked before any waiting, so the flag has to be set by the request itself, not by the
    // worker's progress.
    EXPECT_TRUE(client().isIconImporting());
    // The two kinds of thumbnail have a slot and a flag each, so this request does not push out
    // the one above.
    client().loadHDRIcon(path("missing.jpg"), 96, 64, 6);
    EXPECT_TRUE(client().isHDRIconImporting());
    ASSERT_TRUE(waitFor("updateIcon", 5));
    ASSERT_TRUE(waitFor("updateHDRIcon", 6));

    const ClientAnswer icon = answers().of("updateIcon", 5).first();
    EXPECT_GE(icon.args.at(2).toInt(), 0);
    // Arguments 3 and 4 give the size of the source file, not of the thumbnail, which is held to
    // 96 by 64 below.
    EXPECT_EQ(QSize(icon.args.at(3).toInt(), icon.args.at(4).toInt()), QSize(400, 266));
    ASSERT_FALSE(icon.image().isNull());
    EXPECT_LE(icon.image().width(), 96);
    EXPECT_LE(icon.image().height(), 64);

    const ClientAnswer missing = answers().of("updateHDRIcon", 6).first();
    // A missing file is still answered, with a negative code, a size of 0 by 0 and the importing
    // flag cleared, so a window that waits is not left waiting.
    EXPECT_LT(missing.args.at(2).toInt(), 0);
    EXPECT_EQ(QSize(missing.args.at(3).toInt(), missing.args.at(4).toInt()), QSize(0, 0));
    EXPECT_FALSE(client().isIconImporting());
    EXPECT_FALSE(client().isHDRIconImporting());
}

TEST_F(VxClient, AThumbnailPushedOutOfItsSlotIsDeletedWhenItAnswers)
{
    // Both requests use the one icon slot; the second takes it over before the first has been
    // answered.
    client().loadIcon(kLeaf, 96, 64, 1);
    client().loadIcon(kKart, 96, 64, 2);
    ASSERT_TRUE(waitFor("updateIcon", 2));
    // The first one's answer is dropped, and the worker does not linger.
    ASSERT_TRUE(waitForNo<Vesk::CImportThread>());
    // Means something only after the wait above: while the first worker lived, its answer could
    // still have come.
    EXPECT_EQ(answers().count("updateIcon", 1), 0);
    EXPECT_EQ(answers().named("updateIcon").size(), 1);
}

// --- Clearing and destroying with workers running --------------------------------

TEST_F(VxClient, ALoadDuringToneMappingLeavesOnlyTheNewPicture)
{
    ASSERT_TRUE(load(kCourtyard, -1));
    answers().clear();
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::ToneMappingType, 1, Vesk::CommandId::Release); // Balancer: a tone-mapping worker runs
    // Makes sure the worker is there when the next load comes in; without it the test would pass
    // without having stopped anything.
    ASSERT_EQ(client().findChildren<Vesk::CTMOThread*>().size(), 1);
    ASSERT_TRUE(load(kKart, 2));
    ASSERT_TRUE(barrier());
    // The stopped tone mapping answered nothing.
    EXPECT_EQ(answers().count("updateWorkingImg", 3), 0);
    EXPECT_EQ(answers().count("updatePreview", 3), 0);
    const LoadedAnswer loaded = workingImage(answers().of("updateWorkingImg", 2).first());
    EXPECT_EQ(QSize(loaded.width, loaded.height), QSize(400, 266));
    EXPECT_EQ(picture("LDRCacheImageEntity").size(), QSize(400, 266));
}

TEST_F(VxClient, DestroyingTheClientWithWorkersRunningWaitsForThem)
{
    // The enhancement and the save below need a loaded picture to work on.
    ASSERT_TRUE(load(kKart, -1));
    client().loadIcon(kLeaf, 96, 64, 1);
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::EnhanceStrength, 80, Vesk::CommandId::Release); // enhancement
    int values[CVxClient::ParameterCount] = {};
    QVector<double> crop;
    client().saveImage(path("out.png"), values, crop, 0, 2, false, Vesk::CommandId::Save);
    client().loadImages(kLeaf, false, false, static_cast<Vesk::CommandId>(4), 0, 0, 1024, 768);
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::Brightness, 30, Vesk::CommandId::Live, Vesk::Coalescing::KeepNewest);
    // There is nothing to check afterwards: the test passes when the client goes without a crash
    // or a hang while import, thumbnail, enhancement, save and post-processing work is under way.
    destroyClient();
}

TEST_F(VxClient, ResetsInARowLeaveOnePairOfWorkersThatServesTheNextLoad)
{
    // Each reset replaces workers that may still be building their engines.
    client().reset(Vesk::CommandId::Load);
    client().reset(Vesk::CommandId::Load);
    client().reset(Vesk::CommandId::Load);
    ASSERT_TRUE(load(kKart, 2));
    // Every reset is answered on its own, even when the next one replaces its workers at once.
    EXPECT_EQ(answers().count("resetOK", -1), 3);
    // The replaced pairs have to be gone by the time the load has ended, or the count would be
    // above two.
    EXPECT_EQ(client().findChildren<Vesk::CPostProcessThread*>().size(), 2);
    const LoadedAnswer loaded = workingImage(answers().of("updateWorkingImg", 2).first());
    EXPECT_EQ(QSize(loaded.width, loaded.height), QSize(400, 266));
    EXPECT_FALSE(answers().of("updatePreview", 2).first().image().isNull());
    EXPECT_FALSE(answers().of("updateSmallPreview", 2).first().image().isNull());
}

TEST_F(VxClient, DestroyingTheClientRightAfterAResetWaitsForTheReplacedWorkers)
{
    ASSERT_TRUE(load(kKart, -1));
    client().setAlgorithmValue(Vesk::AlgorithmParameterId::Brightness, 30, Vesk::CommandId::Live); // both workers run a command
    client().reset(Vesk::CommandId::Load);                   // and are replaced meanwhile
    client().loadImages(kLeaf, false, false, static_cast<Vesk::CommandId>(4), 0, 0, 1024, 768);
    destroyClient();
}

TEST_F(VxClient, ResetWaitsForASaveThatStillAnswers)
{
    ASSERT_TRUE(load(kKart, -1));
    int values[CVxClient::ParameterCount] = {};
    QVector<double> crop;
    client().saveImage(path("kept.png"), values, crop, 0, 2, false, Vesk::CommandId::Save);
    // Called straight after the save was started, so the save may still need the pictures that the
    // reset does away with.
    client().reset(Vesk::CommandId::Load);
    ASSERT_TRUE(waitFor("saveOK", 9));
    // Argument 1 is the success flag; the reset must not turn the save into a failure.
    EXPECT_TRUE(answers().of("saveOK", 9).first().args.at(1).toBool());
    EXPECT_TRUE(exists("kept.png"));
    EXPECT_EQ(answers().count("resetOK", -1), 1);
}

// --- Loads while a replaced worker still holds the pictures ------------------------

namespace {

// What comes before the load that the held lock must not hold up: the load
// alone, a reset first (as a merge set starts), or a second load right after
// the first, which calls the first off.
struct HeldLoad {
    const char* name;
    bool resetFirst;
    bool secondLoad;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// HeldLoad. Without it, a failing case would be printed as raw bytes.
void PrintTo(const HeldLoad& load, std::ostream* out) { *out << load.name; }

} // namespace

// VxClient is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LoadWhileHeld : public VxClient, public ::testing::WithParamInterface<HeldLoad> { };

// The lock is opened by the same thread that makes the load calls, and only after them. If a reset
// or a load waited for the lock in that thread, the test would hang instead of reaching open().
TEST_P(LoadWhileHeld, ReturnsAtOnceAndAnswersOnlyWithTheNewPicture)
{
    const HeldLoad how = GetParam();
    // The earlier picture is the leaf, 1.6 to 1, and the new one the kart, about 1.504 to 1, so a
    // preview made from the wrong picture falls outside the 0.02 allowed below.
    ASSERT_TRUE(load(kLeaf, -1));
    ASSERT_TRUE(barrier());
    answers().clear();
    // The id of the load that counts: MergeSet travels as 2 and Release as 3, so with a second
    // load the answers to expect are those with 3.
    const int newId = how.secondLoad ? 3 : 2;
    {
        // As the last command of a replaced post-process worker does: the
        // client's cache stays locked by another thread until opened.
        ClientTest::EntityGate held(entity("LDRCacheImageEntity"));
        if (how.resetFirst)
            client().reset(static_cast<Vesk::CommandId>(5));
        // With two loads the first one takes the leaf, so a called-off load that still got through
        // would show by its size.
        client().loadImages(how.secondLoad ? kLeaf : kKart, false, false, Vesk::CommandId::MergeSet, 0, 0, 1024, 768);
        if (how.secondLoad)
            client().loadImages(kKart, false, false, Vesk::CommandId::Release, 0, 0, 1024, 768);
        client().firstToneMapPending = true;
        // Back in the GUI thread with the lock still held: the import waits.
        EXPECT_TRUE(client().isImporting());
        // From here the import can get at the cache; everything waited for below depends on it.
        held.open();
    }
    ASSERT_TRUE(waitFor("updateWorkingImg", newId));
    ASSERT_TRUE(waitFor("updatePreview", newId));
    ASSERT_TRUE(waitFor("updateSmallPreview", newId));
    ASSERT_TRUE(barrier());

    const LoadedAnswer loaded = workingImage(answers().of("updateWorkingImg", newId).first());
    EXPECT_EQ(loaded.err, 0);
    EXPECT_EQ(QSize(loaded.orgWidth, loaded.orgHeight), QSize(400, 266));
    // Both the cache and the source must hold the kart, since a late write by the earlier work
    // could leave just one of them behind.
    EXPECT_EQ(picture("LDRCacheImageEntity").size(), QSize(400, 266));
    EXPECT_EQ(picture("SourceImageEntity").size(), QSize(400, 266));
    // Every preview of the new load shows the kart's proportions, none the
    // earlier picture's; the earlier picture and a called-off load answer
    // nothing more.
    for (const ClientAnswer& answer : answers().of("updateSmallPreview", newId))
        EXPECT_NEAR(double(answer.image().width()) / answer.image().height(), 400.0 / 266.0, 0.02);
    for (const ClientAnswer& answer : answers().all()) {
        // These two are left out of the id check; the reset above, for one, was made with id 5.
        if (answer.signal == QLatin1String("pipelineInfo") || answer.signal == QLatin1String("resetOK"))
            continue;
        EXPECT_TRUE(answer.cmdId == newId || answer.cmdId == 77) << answer.signal.toStdString() << " " << answer.cmdId;
    }
    EXPECT_FALSE(client().isImporting());
}

// OneLoad and ResetThenLoad expect their answers under id 2, TwoLoadsInARow under id 3.
INSTANTIATE_TEST_SUITE_P(Flows, LoadWhileHeld,
                         ::testing::Values(HeldLoad{"OneLoad", false, false}, HeldLoad{"ResetThenLoad", true, false},
                                           HeldLoad{"TwoLoadsInARow", false, true}),
                         [](const ::testing::TestParamInfo<HeldLoad>& info) { return info.param.name; });

// --- A client scene without its entities ------------------------------------------

TEST_F(VxClient, ASceneWithoutTheEntitiesFailsLoadsAndSaves)
{
    // A well-formed project with a single object, so the scene itself can be read and it is the
    // lookup of the other entities that fails.
    ASSERT_TRUE(writeFile("pipelines/client.vesk",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VESK_PROJECT version=\"1\">\n"
                          "  <Object name=\"IconImageEntity\" typename=\"ImageEntity\">\n"
                          "    <CustomProperties>\n    </CustomProperties>\n  </Object>\n</VESK_PROJECT>\n"));
    CVxClient bare;
    // A recorder of its own, because answers() listens to the fixture's client and not to this
    // one.
    ClientAnswers said;
    said.attach(&bare);
    bare.reset(Vesk::CommandId::Load);
    bare.loadImages(kKart, false, false, Vesk::CommandId::MergeSet, 0, 0, 1024, 768);
    int values[CVxClient::ParameterCount] = {};
    QVector<double> crop;
    bare.saveImage(path("never.png"), values, crop, 0, 2, false, Vesk::CommandId::Save);
    bare.loadHDRIcon(kKart, 96, 64, 6);
    // Each request still gets its closing answer, although nothing could be done for it.
    ASSERT_TRUE(said.waitFor("updateSmallPreview", 2));
    ASSERT_TRUE(said.waitFor("saveOK", 9));
    ASSERT_TRUE(said.waitFor("updateHDRIcon", 6));
    // Position 5 is the error code, as in workingImage.
    EXPECT_EQ(said.of("updateWorkingImg", 2).first().args.at(5).toInt(), -1);
    EXPECT_TRUE(said.of("updateSmallPreview", 2).first().image().isNull());
    EXPECT_FALSE(said.of("saveOK", 9).first().args.at(1).toBool());
    EXPECT_LT(said.of("updateHDRIcon", 6).first().args.at(2).toInt(), 0);
    EXPECT_FALSE(exists("never.png"));
    // Requests on the missing entities do nothing.
    bare.setAlgorithmValue(Vesk::AlgorithmParameterId::Brightness, 10, Vesk::CommandId::Live);
    bare.setAlgorithmDoubles(Vesk::AlgorithmParameterId::CropRegion, {1, 2, 3, 4, 5, 6}, Vesk::CommandId::CropRegion);
    EXPECT_FALSE(bare.getPreview(100, 100, 0, 0, 50, 50, 0, Vesk::CommandId::Live, Vesk::Coalescing::Queue, 1.0, 1.0));
    EXPECT_TRUE(bare.getSourceImage().isNull());
    // Locals are destroyed in reverse order, so the recorder would go before the client; it is
    // detached first, while both still exist.
    said.detach();
}
