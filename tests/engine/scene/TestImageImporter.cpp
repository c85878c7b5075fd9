// The image importer node in a real scene: its type, its setters, and import
// runs into a real image entity (failures and the placeholder, fitting to a
// target size, resizing into the entity, raw progress and cancel).

#include "ManagerFixture.h"
#include "FloatPictureFixtures.h"
#include "StreamCapture.h"
#include "UnreadableFile.h"
#include "TestImageFileLoaderSupport.h"

#include "raw/RawDecoder.h"
#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopment.h"
#include "scene/CImageEntity.h"
#include "scene/CImageImporter.h"
#include "scene/CImageImporterFactory.h"
#include "picturefiles/ImageImportProgress.h"

#include "ReadOnlyFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <functional>
#include <vector>

using namespace Vesk;
using ManagerTest::ManagerScene;
using TestSupport::FreeImageSession;
using TestSupport::ScratchDirectory;

namespace {

// Wraps a number as the typed value that createObject expects in its property map.
SPropertyValue number(int value) { return SPropertyValue(PT_INT, CAny(value)); }

// The stand-in camera-raw decoder: develops every file to rawWidth x rawHeight
// with the progress steps of the "hphd" method, and can cancel through the
// importer while it develops, as the GUI thread would.
struct FakeDecoder {
    bool block = false; // wait inside the development for release or cancel
    int rawWidth = 1000;
    int rawHeight = 800;
    QString failName; // files whose name ends so fail to develop
    // When set, the development calls cancelImporter on this node in the middle of its work, on
    // the thread that is developing.
    CImageImporter* cancelFrom = nullptr;
    // Whether the context's cancel flag was already up when cancelImporter returned.
    bool sawCancelFlag = false;
};
FakeDecoder g_decoder;
// Set by a blocking development when it has started, and by the test to let
// it go on.
std::atomic<bool> g_entered{false};
// Both flags are atomic because the test's thread and the developing thread use them at the same
// time.
std::atomic<bool> g_release{false};

// Reports its progress, then blocks or cancels if asked to, then fills in the size and answers. A
// cancel does not change the answer, which is still RawDevelopOk, so a cancelled run fails only if
// the caller looks at the cancel flag itself.
int fakeDevelop(RawDevelopContext& context, const Platform::ReadOnlyFile& file)
{
    for (int percent : {10, 20, 30, 35, 40, 60, 70, 80})
        logLoadProgress(percent);
    if (g_decoder.block) {
        g_entered = true;
        // The deadline keeps a case that neither releases nor cancels from hanging forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!g_release && !context.cancel && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (g_decoder.cancelFrom) {
        g_decoder.cancelFrom->cancelImporter();
        g_decoder.sawCancelFlag = context.cancel.load();
    }
    context.rawWidth = g_decoder.rawWidth;
    context.rawHeight = g_decoder.rawHeight;
    // Compares the end of the name, so it matches whether or not the name carries a folder.
    if (!g_decoder.failName.isEmpty() && file.name().endsWith(g_decoder.failName))
        return RawDevelopDecodeError;
    return RawDevelopOk;
}

// Gives a solid 16-bit picture with blue 1000, green 2000 and red 3000. The size is divided by the
// factor in whole numbers, so 992 x 792 at factor 2 gives 496 x 396.
cv::Mat fakeConvert(RawDevelopContext&, int width, int height, int factor)
{
    return cv::Mat(height / factor, width / factor, CV_16UC3, cv::Scalar(1000, 2000, 3000));
}

// Handed over by address, so it has static storage and stays valid for as long as it is installed.
const RawDecoderOperations kFakeDecoder = {&fakeDevelop, &fakeConvert};

// A scene with one target entity, "Source", and one importer, plus helpers that write files and
// run imports the way a host does. The members are destroyed in reverse order, so the scene goes
// before the scratch directory and the FreeImage session that its imports use.
class ImporterTest : public ::testing::Test {
protected:
    // The size of 512 x 340 is what imports without target adjustment are resized to, and many
    // cases expect it. A failed assertion here keeps the test body from running on null pointers.
    void SetUp() override
    {
        PropertyValueMap size;
        size.insert("width", number(512));
        size.insert("height", number(340));
        target = dynamic_cast<CImageEntity*>(scene.create("ImageEntity", "Source", nullptr, size));
        importer = dynamic_cast<CImageImporter*>(scene.create("ImageImporter", "Importer"));
        ASSERT_NE(target, nullptr);
        ASSERT_NE(importer, nullptr);
    }

    // As the host runs an import: work off, values set, work on, one run.
    void run(const QString& sourcePath, const std::function<void()>& configure = nullptr)
    {
        prepare(importer, sourcePath, configure);
        // Lines logged while the values were being set are dropped, so what a case reads
        // afterwards belongs to this run.
        scene.log.lines.clear();
        importer->work(true);
    }
    // Takes the node as an argument so that importers of other engine instances can be prepared in
    // the same way.
    static void prepare(CImageImporter* node, const QString& sourcePath,
                        const std::function<void()>& configure = nullptr)
    {
        // A changed value starts an import while work is enabled, so work goes off first;
        // otherwise the setters below would run imports with half of the settings.
        node->enableWork(false);
        node->setTargetEntityName("Source");
        node->setSourceImagePath(sourcePath);
        // Runs after the path and the target name are set and while work is still off, so a case
        // can change several values without starting a run.
        if (configure)
            configure();
        node->enableWork(true);
    }

    // A small JPEG of one colour in the current (scratch) directory.
    QString jpeg(const QString& name, int width, int height, BYTE red = 200, BYTE green = 120, BYTE blue = 40)
    {
        // Writes to the full path but returns the bare name, which the importer resolves against
        // the current directory. The helper returns a value, so it can use EXPECT but not ASSERT.
        TestSupport::Bitmap bitmap = TestSupport::makeSolidRgb8(width, height, red, green, blue);
        EXPECT_TRUE(TestSupport::save(FIF_JPEG, bitmap.get(), files.path(name), JPEG_QUALITYGOOD));
        return name;
    }

    // Returns the message, and the code as well when a place for it is given.
    QString lastError(int* code = nullptr)
    {
        QString message;
        const int c = importer->getLastError(&message);
        if (code)
            *code = c;
        return message;
    }

    // What the engine log received on one channel, in order.
    QStringList logged(int channel) const
    {
        // In these cases channel 0 carries the messages and channel 1 the progress numbers,
        // written as text.
        QStringList texts;
        for (const auto& line : scene.log.lines)
            if (line.channel == channel)
                texts << line.text;
        return texts;
    }

    FreeImageSession session;
    ScratchDirectory files{false}; // the current directory while the test runs
    ManagerScene scene;
    CImageEntity* target = nullptr;
    CImageImporter* importer = nullptr;
};

TEST_F(ImporterTest, FactoryDescribesTheType)
{
    CBaseObjectFactory* factory = scene.manager->getObjectFactory("ImageImporter");
    ASSERT_NE(dynamic_cast<CImageImporterFactory*>(factory), nullptr);
    EXPECT_EQ(factory->getTypeDisplayName(), "Image Importer");
    EXPECT_EQ(factory->getObjectType(), 15u);
    EXPECT_EQ(factory->getIcon(), "images/pginstance.svg");
    EXPECT_EQ(factory->getCapabilities(), 4095u);
    EXPECT_TRUE(factory->isAddToObjectList());
    EXPECT_TRUE(factory->isRequirePlacement());
    const CPropertyDef* layer = factory->findPropertyDefinition("layer");
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->canRead());
    EXPECT_TRUE(layer->canWrite());
    const CPropertyDef* targetName = factory->findPropertyDefinition("target_name");
    ASSERT_NE(targetName, nullptr);
    EXPECT_EQ(targetName->getOptions(), factory->getEntityNameOptions());

    // The node's own properties, in order, with their start values; only the
    // two reported sizes are read-only.
    struct Expected {
        const char* name;
        QVariant start;
        bool canWrite;
    };
    // The order counts, since the list is compared with the node's properties index by index.
    const std::vector<Expected> expected = {
        {"source_path", QString(""), true},  {"source_width", -1, false},      {"source_height", -1, false},
        {"target_name", QString(""), true},  {"adjust_target_size", false, true}, {"target_width", -1, true},
        {"target_height", -1, true},         {"read_preview", false, true},   {"read_32f", false, true},
        {"alignment", false, true},          {"colorspace", 0, true},         {"intent", 0, true},
        {"skip", 0, true},                   {"screen_Width", 0, true},       {"screen_Height", 0, true},
    };
    PropertyValueMap init;
    init.insert("init", SPropertyValue(PT_BOOL, CAny(true)));
    CBaseObject* fresh = scene.manager->createObject(nullptr, "ImageImporter", init, false, false);
    ASSERT_NE(fresh, nullptr);
    // The fixture has already made an importer with a name of its own, and that one does not use
    // up number 0.
    EXPECT_EQ(fresh->getName(), "ImageImporter#0");
    std::vector<QString> own;
    // Keeps the properties that the importer's factory defines and the plain node's factory does
    // not, which leaves those the importer adds itself.
    for (IPropertyBase* property : fresh->getProperties()->getPropertyVector())
        if (factory->findPropertyDefinition(property->getName()) &&
            !scene.manager->getObjectFactory("Node")->findPropertyDefinition(property->getName()))
            own.push_back(property->getName());
    ASSERT_EQ(own.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(own[i], expected[i].name);
        IPropertyBase* property = fresh->getProperty(expected[i].name);
        EXPECT_EQ(property->getDefinition()->canWrite(), expected[i].canWrite);
        const CAny value = property->getAnyValue();
        // The type of the expected start value picks the cast, because the stored value has to be
        // read as exactly its own type.
        if (expected[i].start.type() == QVariant::String)
            EXPECT_EQ(any_cast<QString>(value), expected[i].start.toString());
        else if (expected[i].start.type() == QVariant::Bool)
            EXPECT_EQ(any_cast<bool>(value), expected[i].start.toBool());
        else
            EXPECT_EQ(any_cast<int>(value), expected[i].start.toInt());
    }
}

// Uses no fixture, because a scene made beforehand would already have installed the log whose
// arrival and removal are checked here.
TEST(ImporterFactoryTest, InstallsItsLogOnlyWhenNoneIsSetAndRemovesItWithItself)
{
    // The log is shared by the whole process. If an earlier case had left one behind, the checks
    // below would prove nothing, so the test stops here.
    ASSERT_FALSE(hasImportLog());
    {
        // The nested blocks destroy the second scene while the first is alive, which shows that a
        // factory removes the log only if it installed it.
        ManagerScene first;
        EXPECT_TRUE(hasImportLog());
        logImportMessage("to the first instance", LML_ROUTINE, 0);
        EXPECT_EQ(first.log.count("to the first instance"), 1);
        {
            ManagerScene second; // finds the first log set and leaves it
            logImportMessage("still the first", LML_ROUTINE, 0);
            EXPECT_EQ(first.log.count("still the first"), 1);
            EXPECT_EQ(second.log.count("still the first"), 0);
        }
        EXPECT_TRUE(hasImportLog()) << "the second factory removed a log it did not install";
    }
    EXPECT_FALSE(hasImportLog()) << "the process kept the log of a dead instance";
}

TEST_F(ImporterTest, EveryChangedValueRunsWhileWorkIsEnabled)
{
    jpeg("a.jpg", 16, 8);
    const QString started = "Importing image with param:";
    // Counts runs by their first message, which each import logs as it starts.
    auto runs = [&] {
        int n = 0;
        for (const auto& line : scene.log.lines)
            n += line.text.startsWith(started) ? 1 : 0;
        return n;
    };

    // The path is kept relative to the current directory.
    importer->enableWork(false);
    importer->setTargetEntityName("Source");
    // Given as a full path, kept as "a.jpg".
    importer->setSourceImagePath(files.path("a.jpg"));
    EXPECT_EQ(importer->getSourceImagePath(), "a.jpg");
    EXPECT_EQ(runs(), 0);
    importer->enableWork(true);

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"skip", [&] { importer->setSkip(2); }},
        {"read_32f", [&] { importer->setRead32F(true); }},
        {"alignment", [&] { importer->setAlignment(true); }},
        {"colorspace", [&] { importer->setColorSpace(1); }},
        {"intent", [&] { importer->setIntent(1); }},
        {"target_width", [&] { importer->setTargetWidth(64); }},
        {"source_path", [&] { importer->setSourceImagePath("./a.jpg"); }},
    };
    // Work stays enabled through the loop, so each setter alone must start exactly one run.
    // "./a.jpg" names the same file, yet it counts as a changed path.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.first);
        scene.log.lines.clear();
        change.second();
        EXPECT_EQ(runs(), 1);
        // None of these values changes the pixels of a plain JPEG.
        ASSERT_EQ(target->getImageCount(), 1);
        // The target width of 64 has no effect here because target adjustment is off; the picture
        // still takes the entity's 512 x 340.
        EXPECT_EQ(target->getImage(0)->size(), cv::Size(512, 340));
        EXPECT_EQ(importer->getLastError(nullptr), 0);
    }
    scene.log.lines.clear();
    // The first row of the table already set 2.
    importer->setSkip(2); // unchanged: no run
    importer->setLoadFullTag(true); // a plain member: no run
    EXPECT_EQ(runs(), 0);
}

TEST_F(ImporterTest, EmptySecondPartLeavesOnlyThePlaceholder)
{
    jpeg("a.jpg", 40, 30);
    // The separator leaves an empty second name. The first file loads, the empty part fails, and
    // the failure replaces the lone picture with the 1 x 1 placeholder.
    run("a.jpg;");

    int code = 0;
    // The message carries the whole source path with its separator, not just the part that failed.
    EXPECT_EQ(lastError(&code), "Can not load image:a.jpg;");
    EXPECT_EQ(code, -1);
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_EQ(target->getImage(0)->size(), cv::Size(1, 1));
    EXPECT_EQ(target->getImage(0)->type(), CV_8UC3);
    // Non-raw files announce themselves with -1 on the progress channel.
    EXPECT_EQ(logged(1), QStringList({"-1", "-1"}));
    EXPECT_TRUE(logged(0).contains("Can not load image:a.jpg;"));
}

TEST_F(ImporterTest, UnreadableThirdFileKeepsTheFirstTwo)
{
    jpeg("one.jpg", 40, 30, 250, 10, 10);
    jpeg("two.jpg", 40, 30, 10, 10, 250);
    ASSERT_TRUE(TestSupport::writeAll(files.path("three.jpg"), QByteArray("not a picture at all")));
    // Set ahead of the run: this one is a plain member and starts no import.
    importer->setLoadFullTag(true); // keep the pictures as they are
    run("one.jpg;two.jpg;three.jpg", [&] {
        importer->setAdjustTargetSize(true);
        // A width of 0 turns fitting off, so both pictures stay at 40 x 30, match each other and
        // are stored side by side.
        importer->setTargetWidth(0);
    });

    int code = 0;
    EXPECT_EQ(lastError(&code), "Can not load image:one.jpg;two.jpg;three.jpg");
    EXPECT_EQ(code, -1);
    // Two pictures refuse the placeholder.
    ASSERT_EQ(target->getImageCount(), 2);
    EXPECT_EQ(target->getImage(0)->size(), cv::Size(40, 30));
    EXPECT_EQ(target->getImage(1)->size(), cv::Size(40, 30));
    // In file order; JPEG keeps a solid colour within a few levels.
    const cv::Vec3b first = target->getImage(0)->at<cv::Vec3b>(15, 20);
    const cv::Vec3b second = target->getImage(1)->at<cv::Vec3b>(15, 20);
    // Pixels are stored blue, green, red: index 2 is the red of the first file and index 0 the
    // blue of the second.
    EXPECT_NEAR(first[2], 250, 6);
    EXPECT_NEAR(second[0], 250, 6);
}

// A target box and the size that a 3000 x 2000 picture must have after fitting into it.
struct FitCase {
    const char* name;
    int targetWidth;
    int targetHeight;
    // The size expected in the entity once the import is done.
    cv::Size placed;
};

// Adds the parameter through WithParamInterface, because TestWithParam would bring in a second
// Test base beside the fixture's.
class ImporterFitTest : public ImporterTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(ImporterFitTest, AdjustTargetSizeFitsThePicture)
{
    jpeg("wide.jpg", 3000, 2000);
    run("wide.jpg", [&] {
        importer->setAdjustTargetSize(true);
        importer->setTargetWidth(GetParam().targetWidth);
        importer->setTargetHeight(GetParam().targetHeight);
    });

    EXPECT_EQ(importer->getLastError(nullptr), 0);
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_EQ(target->getImage(0)->size(), GetParam().placed);
    // The reported size is the file's, before fitting.
    EXPECT_EQ(importer->getSourceWidth(), 3000);
    EXPECT_EQ(importer->getSourceHeight(), 2000);
    EXPECT_TRUE(importer->canWork());
}

// Fitting keeps the proportions. For the box of 200 x 200 the width decides: 200 / 3000 scales
// 2000 to 133.3, stored as 133. A width of 0 leaves the picture alone, and a box of 6000 x 6000
// enlarges it twofold to 6000 x 4000.
INSTANTIATE_TEST_SUITE_P(Targets, ImporterFitTest,
                         ::testing::Values(FitCase{"Box200", 200, 200, cv::Size(200, 133)},
                                           FitCase{"NoWidth", 0, 200, cv::Size(3000, 2000)},
                                           FitCase{"Grows", 6000, 6000, cv::Size(6000, 4000)}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

TEST_F(ImporterTest, AdjustTargetSizeRefusesASecondSize)
{
    jpeg("small.jpg", 40, 30);
    jpeg("large.jpg", 80, 60);
    // With adjustment on, pictures enter at their own size and the second is added beside the
    // first. 80 x 60 does not match the stored 40 x 30, so the run fails.
    run("small.jpg;large.jpg", [&] {
        importer->setLoadFullTag(true);
        importer->setAdjustTargetSize(true);
    });

    int code = 0;
    EXPECT_EQ(lastError(&code),
              "Can not load image:small.jpg;large.jpg, different format with target image entity:Source");
    EXPECT_EQ(code, -1);
    // The first file was the only picture, so the placeholder replaced it.
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_EQ(target->getImage(0)->size(), cv::Size(1, 1));
}

TEST_F(ImporterTest, WithoutAdjustTheEntityKeepsItsSize)
{
    jpeg("red.jpg", 64, 48, 250, 0, 0);
    jpeg("blue.jpg", 100, 30, 0, 0, 250);

    // The picture is stretched to the entity's size without keeping its proportions: 64 x 48
    // becomes 512 x 340.
    run("red.jpg");
    ASSERT_EQ(target->getImageCount(), 1);
    // This points into the entity, so it is read only before the next run changes the picture.
    const cv::Mat* first = target->getImage(0);
    EXPECT_EQ(first->size(), cv::Size(512, 340));
    EXPECT_EQ(first->type(), CV_8UC3);
    EXPECT_NEAR(first->at<cv::Vec3b>(170, 256)[2], 250, 6);
    EXPECT_EQ(importer->getSourceWidth(), 64);

    // The second file of a run lands on the same picture.
    run("red.jpg;blue.jpg");
    EXPECT_EQ(importer->getLastError(nullptr), 0);
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_EQ(target->getImage(0)->size(), cv::Size(512, 340));
    // The centre pixel is now blue with no red left, so the second file replaced the first instead
    // of being added.
    EXPECT_NEAR(target->getImage(0)->at<cv::Vec3b>(170, 256)[0], 250, 6);
    EXPECT_NEAR(target->getImage(0)->at<cv::Vec3b>(170, 256)[2], 0, 6);
    // The reported size is that of the last file read, before it was resized.
    EXPECT_EQ(importer->getSourceWidth(), 100);
    EXPECT_EQ(importer->getSourceHeight(), 30);
}

TEST_F(ImporterTest, WithoutAdjustADeeperFileReplacesTheFirstPicture)
{
    jpeg("eight.jpg", 32, 32);
    TestSupport::Bitmap deep = TestSupport::makeRgb16(32, 32, [](int, int, FIRGB16& p) {
        p.red = 60000;
        p.green = 30000;
        p.blue = 1000;
    });
    ASSERT_TRUE(TestSupport::save(FIF_PNG, deep.get(), files.path("sixteen.png")));

    // The 8-bit picture is stored first, and the 16-bit one does not match its depth. Without
    // adjustment this is no failure: the importer logs the difference, replaces the picture and
    // ends with code 0, and the entity keeps its size.
    run("eight.jpg;sixteen.png", [&] { importer->setLoadFullTag(true); });

    EXPECT_EQ(importer->getLastError(nullptr), 0);
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_EQ(target->getImage(0)->size(), cv::Size(512, 340));
    EXPECT_EQ(target->getImage(0)->type(), CV_16UC3);
    // Stored blue, green, red, so the order is the reverse of the one written above. A solid
    // picture keeps its exact values through the resize.
    EXPECT_EQ(target->getImage(0)->at<cv::Vec3w>(100, 100), cv::Vec3w(1000, 30000, 60000));
    EXPECT_TRUE(logged(0).contains(
        "load image:eight.jpg;sixteen.png, different format with target image entity:Source"));
}

TEST_F(ImporterTest, SeveralFilesShrinkToTheScreenUnlessLoadFull)
{
    jpeg("a.jpg", 400, 300);
    jpeg("b.jpg", 400, 300);
    // A target width of 0 turns fitting to the target off, so any change of size comes from the
    // screen box of 100 x 100.
    auto fitToScreen = [&] {
        importer->setAdjustTargetSize(true);
        importer->setTargetWidth(0);
        importer->setScreenWidth(100);
        importer->setScreenHeight(100);
    };

    // One file: 8-bit pictures keep their size.
    run("a.jpg", fitToScreen);
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_EQ(target->getImage(0)->size(), cv::Size(400, 300));

    // Several: the largest whole factor that stays above the screen box (3).
    run("a.jpg;b.jpg", fitToScreen);
    ASSERT_EQ(target->getImageCount(), 2);
    // Factor 3 gives 400 / 3 = 133 by 300 / 3 = 100, which still covers the box; factor 4 would
    // give 100 x 75 and fall below its height.
    EXPECT_EQ(target->getImage(1)->size(), cv::Size(133, 100));
    // Unlike fitting to a target, shrinking to the screen changes the reported size as well.
    EXPECT_EQ(importer->getSourceWidth(), 133);

    // The multi-file state stays with the node; load-full turns shrinking off.
    importer->setLoadFullTag(true);
    run("a.jpg", fitToScreen);
    EXPECT_EQ(target->getImage(0)->size(), cv::Size(400, 300));
}

TEST_F(ImporterTest, PreviewRunsReportNoProgress)
{
    jpeg("a.jpg", 64, 48);
    // A normal run of a JPEG puts -1 on the progress channel; a preview leaves that channel
    // silent.
    run("a.jpg", [&] { importer->setReadPreview(true); });
    EXPECT_EQ(importer->getLastError(nullptr), 0);
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_TRUE(logged(1).isEmpty());
}

// A Radiance file that stores its scanlines as columns is placed upright:
// the reported size is the picture's, not the scanlines'.
TEST_F(ImporterTest, RadianceColumnsArePlacedUpright)
{
    // The matrix has 4 rows and 7 columns, so a picture placed on its side would report 4 x 7.
    cv::Mat picture(4, 7, CV_32FC3, cv::Scalar(0.5f, 1.0f, 2.0f));
    ASSERT_TRUE(TestSupport::writeAll(files.path("columns.hdr"),
                                      QByteArray::fromStdString(FloatPictureFixtures::radianceBytes(picture, "+X +Y"))));
    importer->setLoadFullTag(true);
    // With adjustment on, the picture keeps its own size, so the entity shows how it was placed.
    run("columns.hdr", [&] { importer->setAdjustTargetSize(true); });

    EXPECT_EQ(importer->getLastError(nullptr), 0);
    EXPECT_EQ(importer->getSourceWidth(), 7);
    EXPECT_EQ(importer->getSourceHeight(), 4);
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_EQ(target->getImage(0)->size(), cv::Size(7, 4));
}

// A file its format's reader refuses: the reason beside the file's name in
// the log, then the usual message with the source path.
TEST_F(ImporterTest, RefusedFloatFileLogsTheFormatsReason)
{
    ASSERT_TRUE(TestSupport::writeAll(files.path("xyz.hdr"),
                                      QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n\x80\x80\x80\x81")));
    run("xyz.hdr");

    int code = 0;
    EXPECT_EQ(lastError(&code), "Can not load image:xyz.hdr");
    EXPECT_EQ(code, -1);
    const QStringList messages = logged(0);
    const int reason = messages.indexOf(
        "Can not load image:xyz.hdr: the Radiance pixel format \"32-bit_rle_xyze\" is not read, only 32-bit_rle_rgbe");
    // This has to hold for the next check to mean anything: indexOf answers -1 when the reason is
    // missing, and the plain message at index 0 would then pass as reason + 1.
    EXPECT_GE(reason, 0) << messages.join('\n').toStdString();
    EXPECT_EQ(messages.indexOf("Can not load image:xyz.hdr"), reason + 1);
}

// The main program's workers switch their logs' default output off and keep
// the routine lines: the reason of a refused file still reaches standard
// error. A render's file of two colour layers, neither of them the picture.
TEST_F(ImporterTest, RefusalReasonReachesStandardErrorFromAQuietLog)
{
    using namespace FloatPictureFixtures;
    ExrLayout layers;
    layers.display = layers.data = box(0, 0, 15, 9);
    // Two layers each have R, G and B and no channels go by the bare names, so nothing says which
    // layer is the picture.
    ASSERT_TRUE(writeExr(files.path("render passes.exr").toStdString(), layers,
                         {"ViewLayer.Combined.R", "ViewLayer.Combined.G", "ViewLayer.Combined.B",
                          "ViewLayer.Diffuse.R", "ViewLayer.Diffuse.G", "ViewLayer.Diffuse.B"},
                         [](const std::string&, int, int) { return 0.5f; }));
    // With the default output off, what arrives on standard error below does not depend on the
    // log's normal printing.
    scene.base->getLog()->enableDefaultOutput(false);

    // The capture has to be in place before the run and is read right after it.
    StreamCapture errors(stderr);
    run("render passes.exr");
    const QString errorText = errors.text();

    EXPECT_EQ(importer->getLastError(nullptr), -1);
    EXPECT_TRUE(errorText.contains("Can not load image:render passes.exr: 2 layers hold R, G and B channels "
                                   "(ViewLayer.Combined, ViewLayer.Diffuse) and the file has no R, G and B of its "
                                   "own, so which layer is the picture is not known\n"))
        << qPrintable(errorText);
    EXPECT_TRUE(errorText.contains("Can not load image:render passes.exr\n")) << qPrintable(errorText);
}

// What a user may name as a picture that is none: each refusal says why, in
// the log and on standard error (which gets it from a quiet log too, as the
// main program's workers keep theirs), for a source and for a thumbnail.
struct RefusalCase {
    // A way to name something that is no readable picture, and the reason the importer must give
    // for it.
    const char* name;
    const char* file;
    // Tells makeAndRun what to put at the path before the import.
    enum Kind { Folder, Empty, TextNamedAsPicture, Unreadable } kind;
    // Runs the import as a thumbnail read, which must give the same reason as a full one.
    bool preview;
    // The text expected after the file name and a colon.
    const char* reason;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds the making of unusable files to the importer fixture. An assertion that fails inside
// makeAndRun leaves only that method, so the test must ask for fatal failures afterwards.
class ImporterRefusal : public ImporterTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Makes the file, then runs the import of it as the host does.
    void makeAndRun(const RefusalCase& c, QString& skipped)
    {
        const QString path = files.path(QString::fromLatin1(c.file));
        switch (c.kind) {
        case RefusalCase::Folder: ASSERT_TRUE(QDir().mkdir(path)); break;
        case RefusalCase::Empty: ASSERT_TRUE(TestSupport::writeAll(path, QByteArray())); break;
        case RefusalCase::TextNamedAsPicture:
            ASSERT_TRUE(TestSupport::writeAll(path, QByteArray("Day 1: harbour at dawn, bracket of five.\n")));
            break;
        case RefusalCase::Unreadable:
            // A whole picture, which the user may not read.
            ASSERT_TRUE(UnreadableFile::make(path, TestSupport::readAll(files.path(jpeg("whole.jpg", 40, 30)))));
            break;
        }
        // Prepares the node and clears the log as run() does, but keeps the work call separate,
        // because the unreadable case has to wrap it.
        prepare(importer, QString::fromLatin1(c.file), [&] { importer->setReadPreview(c.preview); });
        scene.log.lines.clear();
        // The helper performs the read itself and returns a text when the case cannot be tried
        // here; the test then skips with that text.
        if (c.kind == RefusalCase::Unreadable)
            skipped = UnreadableFile::readWithoutOverride(path, [&] { importer->work(true); });
        else
            importer->work(true);
    }
};

TEST_P(ImporterRefusal, SaysWhyInTheLogAndOnStandardError)
{
    const RefusalCase& c = GetParam();
    scene.base->getLog()->enableDefaultOutput(false);
    QString skipped;
    StreamCapture errors(stderr);
    makeAndRun(c, skipped);
    const QString errorText = errors.text();
    // A file that could not be made ends the test here, before checks that would only report
    // follow-on failures.
    if (HasFatalFailure())
        return;
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();

    const QString file = QString::fromLatin1(c.file);
    const QString withReason = QStringLiteral("Can not load image:%1: %2").arg(file, QLatin1String(c.reason));
    const QString plain = QStringLiteral("Can not load image:%1").arg(file);
    int code = 0;
    EXPECT_EQ(lastError(&code), plain);
    EXPECT_EQ(code, -1);
    const QStringList messages = logged(0);
    const int reason = messages.indexOf(withReason);
    // Checked before the order, because a missing reason gives -1, and -1 + 1 would match a plain
    // message at index 0.
    EXPECT_GE(reason, 0) << messages.join('\n').toStdString();
    EXPECT_EQ(messages.indexOf(plain), reason + 1) << messages.join('\n').toStdString();
    // Standard error may carry other lines, so only the order is checked there. The line break
    // matters: the line with the reason starts with the same text as the plain message, and only
    // the break tells the two apart.
    const int reasonOnStderr = errorText.indexOf(withReason + QLatin1Char('\n'));
    EXPECT_GE(reasonOnStderr, 0) << qPrintable(errorText);
    EXPECT_GT(errorText.indexOf(plain + QLatin1Char('\n')), reasonOnStderr) << qPrintable(errorText);
}

// Each kind of file appears twice, as a source and as a preview, with the same reason both times.
INSTANTIATE_TEST_SUITE_P(
    Files, ImporterRefusal,
    ::testing::Values(
        RefusalCase{"folder", "trip.jpg", RefusalCase::Folder, false, "Is a folder, not a file"},
        RefusalCase{"folder_preview", "trip.jpg", RefusalCase::Folder, true, "Is a folder, not a file"},
        RefusalCase{"empty", "empty.jpg", RefusalCase::Empty, false, "The file is empty"},
        RefusalCase{"empty_preview", "empty.jpg", RefusalCase::Empty, true, "The file is empty"},
        RefusalCase{"text_named_as_picture", "notes.png", RefusalCase::TextNamedAsPicture, false,
                    "Not a picture format the program reads"},
        RefusalCase{"text_named_as_picture_preview", "notes.png", RefusalCase::TextNamedAsPicture, true,
                    "Not a picture format the program reads"},
        RefusalCase{"unreadable", "unreadable.jpg", RefusalCase::Unreadable, false, "Permission denied"},
        RefusalCase{"unreadable_preview", "unreadable.jpg", RefusalCase::Unreadable, true, "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImporterTest, UnknownTargetSucceedsWithoutPictures)
{
    jpeg("a.jpg", 16, 16);
    scene.log.lines.clear();
    importer->enableWork(false);
    importer->setTargetEntityName("Nobody");
    importer->setSourceImagePath("a.jpg");
    importer->setAdjustTargetSize(true);
    importer->setTargetWidth(200);
    importer->setTargetHeight(100);
    // Enabling work does not start an import by itself: the message list checked below holds a
    // single start, the one from work(true).
    importer->enableWork(true);
    importer->work(true);

    // Starts at a value the importer does not report in these cases, so the 0 below must have been
    // written by the call.
    int code = -5;
    // An unknown target is no failure: the run ends with the success message and code 0, and no
    // entity receives a picture.
    EXPECT_EQ(lastError(&code), "Load image a.jpg successfully!");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(target->getImageCount(), 0);
    EXPECT_EQ(logged(0), QStringList({"Importing image with param:\n\t target=Nobody \n\t source_path=a.jpg \n\t "
                                      "adjust_targetsize=1 \n\t target_width=200,target_height=100"}));

    // The stale entry shows that the list is emptied even when there is nothing to put in it.
    QVector<SContextObject> objects{SContextObject(1, nullptr, "stale")};
    EXPECT_FALSE(importer->getContextObjectList(objects));
    EXPECT_TRUE(objects.isEmpty());
    importer->setTargetEntityName("Source");
    // The answer is false with and without a target, so a caller has to look at the list to see
    // whether an object was found.
    EXPECT_FALSE(importer->getContextObjectList(objects));
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0].kind, SContextObject::Output);
    EXPECT_EQ(objects[0].object, target);
    EXPECT_EQ(objects[0].text, "output image entity");
}

TEST_F(ImporterTest, AChainBackToTheImporterDoesNotImportAgain)
{
    jpeg("a.jpg", 16, 16);
    // Names the importer as the object to work after itself, which would import without end if the
    // node could be entered again from its own run.
    run("a.jpg", [&] { importer->getProperties()->setValue("post_work_object", "Importer"); });
    int starts = 0;
    for (const auto& line : scene.log.lines)
        starts += line.text.startsWith("Importing image with param:") ? 1 : 0;
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(importer->getLastError(nullptr), 0);
    EXPECT_EQ(target->getImageCount(), 1);
}

TEST_F(ImporterTest, DisabledWorkDoesNothing)
{
    jpeg("a.jpg", 16, 16);
    importer->enableWork(false);
    importer->setTargetEntityName("Source");
    importer->setSourceImagePath("a.jpg");
    scene.log.lines.clear();
    // With work disabled the call logs nothing, and the last error stays at its start values of 0
    // and an empty text.
    importer->work(true);
    EXPECT_TRUE(scene.log.lines.isEmpty());
    EXPECT_EQ(target->getImageCount(), 0);
    EXPECT_EQ(importer->getLastError(nullptr), 0);
    EXPECT_EQ(lastError(), "");
}

// Camera raw files through the stand-in decoder.
class ImporterRawTest : public ImporterTest {
protected:
    void SetUp() override
    {
        ImporterTest::SetUp();
        g_decoder = FakeDecoder();
        g_entered = false;
        g_release = false;
        setRawDecoderOperations(&kFakeDecoder);
    }
    void TearDown() override
    {
        setRawDecoderOperations(nullptr);
        EXPECT_EQ(rawDevelopmentInProgress(), nullptr) << "a development outlived its run";
    }

    // A file FreeImage takes for camera raw by its content: a Fuji signature.
    QString raw(const QString& name)
    {
        QByteArray bytes("FUJIFILMCCD-RAW 0201FF383501");
        bytes.append(QByteArray(4096, '\x11'));
        EXPECT_TRUE(TestSupport::writeAll(files.path(name), bytes));
        return name;
    }

    // Picks a screen for which factor 2 is the largest that fits: 992 x 792 gives 496 x 396, still
    // above 400 x 300, while factor 3 would give 330 x 264.
    void screen()
    {
        importer->setScreenWidth(400);
        importer->setScreenHeight(300);
    }
};

TEST_F(ImporterRawTest, ThreeFilesReportOneRisingProgress)
{
    // Each file's percentage is divided by three and raised by 33 for each file already done, so
    // the second file's 10 becomes 3 + 33 = 36 and the whole run rises without falling back.
    run(raw("a.raf") + ";" + raw("b.raf") + ";" + raw("c.raf"), [&] { screen(); });

    EXPECT_EQ(importer->getLastError(nullptr), 0);
    std::vector<int> progress;
    for (const QString& text : logged(1))
        progress.push_back(text.toInt());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 3); // 10 / 3
    EXPECT_EQ(progress.back(), 99); // 100 / 3 + 2 * 33
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Developed at the screen factor (992 x 792 halved), then into the entity.
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_EQ(importer->getSourceWidth(), 496);
    EXPECT_EQ(importer->getSourceHeight(), 396);
    EXPECT_EQ(target->getImage(0)->type(), CV_16UC3);
}

TEST_F(ImporterRawTest, FailedDevelopmentNamesTheFileThenThePath)
{
    // Only the second file fails, so the run already has a picture in the entity when the error
    // comes.
    g_decoder.failName = "bad.raf";
    run(raw("good.raf") + ";" + raw("bad.raf"), [&] { screen(); });

    int code = 0;
    EXPECT_EQ(lastError(&code), "Can not load image:good.raf;bad.raf");
    EXPECT_EQ(code, -1);
    const QStringList messages = logged(0);
    const int fileMessage = messages.indexOf("Can not load image:bad.raf");
    EXPECT_GE(fileMessage, 0);
    // The message for the file comes right before the one for the whole path, and the message kept
    // as last error is the second.
    EXPECT_EQ(messages.indexOf("Can not load image:good.raf;bad.raf"), fileMessage + 1);
    // The first file was the only picture: the placeholder replaced it.
    ASSERT_EQ(target->getImageCount(), 1);
    EXPECT_EQ(target->getImage(0)->size(), cv::Size(1, 1));
}

TEST_F(ImporterRawTest, CancelStopsTheDevelopmentInProgress)
{
    // Nothing in progress: nothing happens.
    importer->cancelImporter();
    EXPECT_EQ(rawDevelopmentInProgress(), nullptr);

    g_decoder.cancelFrom = importer;
    run(raw("a.raf"), [&] { screen(); });
    EXPECT_TRUE(g_decoder.sawCancelFlag);
    int code = 0;
    EXPECT_EQ(lastError(&code), "Can not load image:a.raf");
    EXPECT_EQ(code, -1);
}

// A development blocked until released or cancelled, driven from a worker
// thread as the host's import worker drives it.
class ImporterThreadTest : public ImporterRawTest {
protected:
    // The blocking flag is set after the base SetUp, which resets the decoder's settings. The
    // import is prepared but not started; each case starts it on a thread of its own.
    void SetUp() override
    {
        ImporterRawTest::SetUp();
        g_decoder.block = true;
        prepare(importer, raw("a.raf"), [&] { screen(); });
    }

    // Answers false when the development has not started within a minute, so that a case fails
    // instead of waiting forever.
    static bool waitForEntered()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!g_entered && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return g_entered;
    }

    // A second engine instance with its own entity and importer.
    struct OtherInstance {
        // The entity gets no size of its own; what matters in these cases is when a run ends and
        // with which code.
        OtherInstance()
        {
            scene.create("ImageEntity", "Source");
            importer = dynamic_cast<CImageImporter*>(scene.create("ImageImporter", "Importer"));
        }
        // Declared before the importer pointer, which refers to a node made in this scene.
        ManagerScene scene;
        CImageImporter* importer = nullptr;
    };
};

TEST_F(ImporterThreadTest, CancelFromAnotherThreadEndsTheRun)
{
    std::thread worker([&] { importer->work(true); });
    // Without this wait the cancel could come before the development exists, and it would then do
    // nothing.
    ASSERT_TRUE(waitForEntered());
    ASSERT_NE(rawDevelopmentInProgress(), nullptr);
    importer->cancelImporter(); // returns without waiting for the development
    // g_release is never set here, so the cancel flag is what lets the blocked development go on
    // and the thread end.
    worker.join();

    int code = 0;
    EXPECT_EQ(lastError(&code), "Can not load image:a.raf");
    EXPECT_EQ(code, -1);
}

TEST_F(ImporterThreadTest, OnlyPreviewsRunBesideAnImport)
{
    jpeg("b.jpg", 32, 24);
    OtherInstance full;
    OtherInstance preview;
    prepare(full.importer, "b.jpg");
    prepare(preview.importer, "b.jpg", [&] { preview.importer->setReadPreview(true); });

    // Holds the first import open inside its development until g_release is set.
    std::thread worker([&] { importer->work(true); });
    ASSERT_TRUE(waitForEntered());
    auto fullRun = std::async(std::launch::async, [&] { full.importer->work(true); });
    auto previewRun = std::async(std::launch::async, [&] { preview.importer->work(true); });

    // The preview must finish while the first import is still blocked.
    EXPECT_EQ(previewRun.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // However long it is given, the second import waits for the first.
    EXPECT_EQ(fullRun.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Lets the first import end, after which the waiting one gets its turn; both threads must be
    // done before the error codes are read.
    g_release = true;
    worker.join();
    fullRun.wait();

    EXPECT_EQ(importer->getLastError(nullptr), 0);
    EXPECT_EQ(full.importer->getLastError(nullptr), 0);
    EXPECT_EQ(preview.importer->getLastError(nullptr), 0);
}

} // namespace
