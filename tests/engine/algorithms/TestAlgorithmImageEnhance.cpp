// The enhancement node: what it hands to LDRTMO (through a recording stand-in
// for Sarnowe), the pictures it accepts, its target, its failures, and its
// progress on channel 5; then the real Sarnowe through its entry point.

#include "NodeScene.h"
#include "RecordingSarnowe.h"

#include "algorithms/AlgorithmLibraries.h"
#include "algorithms/CAlgorithmImageEnhance.h"
#include "algorithms/ProgressLog.h"
#include "scene/CDynLib.h"
#include "scene/CDynLibManager.h"
#include "scene/CImageEntity.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <thread>

using namespace ManagerTest;

namespace {

// The tests look up logged lines by this text, so a change of wording in the node must be repeated
// here. Otherwise the test that expects one notice finds 0, while those that expect none keep
// passing without proving anything.
const QString Mismatch
    = "Unmatching width or height when do ImageEnhance! this will result in Degradation Of Performance";

// A picture with structure in every channel, so an enhancement has something
// to change.
cv::Mat texture(int width, int height, int type = CV_8UC3)
{
    // The pattern is built in 8 bits with three channels first, because the 16-bit and float
    // pictures below are scaled from it.
    cv::Mat picture(height, width, CV_8UC3);
    // The modulo keeps the first channel in 0..255 and the second in 20..219, so no cast wraps.
    // With width 8, the pixel at x=5, y=4 gets 35+12=47, 20+20=40 and, being in the right half,
    // 220.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>((x * 7 + y * 3) % 256),
                                                    static_cast<uchar>((x * y) % 200 + 20),
                                                    static_cast<uchar>(x < width / 2 ? 30 : 220));
    if (type == CV_8UC3)
        return picture;
    // A factor of 257 stretches 255 to 65535, the full 16-bit range, and 1/255 brings floats into
    // 0..1. convertTo changes only the depth, so both keep three channels whatever count the type
    // asks for. Types of other depths or channel counts, such as CV_8UC4, become a flat picture of
    // 100.
    cv::Mat converted;
    if (CV_MAT_DEPTH(type) == CV_16U)
        picture.convertTo(converted, CV_16UC3, 257.0);
    else if (CV_MAT_DEPTH(type) == CV_32F)
        picture.convertTo(converted, CV_32FC3, 1.0 / 255.0);
    else
        converted = cv::Mat(height, width, type, cv::Scalar::all(100));
    return converted;
}

// Members are initialised in declaration order, so both entities exist before the node that refers
// to them by name. The call is written NodeScene::node because the member called node hides the
// base's template of that name.
struct EnhanceScene : NodeScene {
    CImageEntity* in = entity("In");
    CImageEntity* out = entity("Out");
    // "In" -> Enhance -> "Out", then "Next" in the chain.
    CAlgorithmImageEnhance* node = NodeScene::node<CAlgorithmImageEnhance>(
        "AlgorithmImageEnhance", "Enhance", {{"source_name", "In"}, {"target_name", "Out"}});

    // Gives the node's last error code and, when a string is passed, fills in its message as well.
    int error(QString* message = nullptr) { return node->getLastError(message); }
};

// Points the node's Sarnowe at the recording stand-in for one test.
class RecordingLibrary {
public:
    explicit RecordingLibrary(CBase* base, int result = 0)
    {
        AlgorithmLibraries::setName(OL_SARNOWE, "VeskTestRecordingSarnowe.dll");
        CDynLib* library = base->getDynLibManager()->load(AlgorithmLibraries::name(OL_SARNOWE));
        m_last = reinterpret_cast<LastLdrCallFunc>(library->getSymbol("brivaneLastLdrCall"));
        auto reset = reinterpret_cast<ResetLdrFunc>(library->getSymbol("brivaneResetLdr"));
        if (reset)
            reset(result);
    }
    ~RecordingLibrary() { AlgorithmLibraries::restoreNames(); }
    // A copy would restore the library names when it died, while the original still needed the
    // substitution.
    RecordingLibrary(const RecordingLibrary&) = delete;
    RecordingLibrary& operator=(const RecordingLibrary&) = delete;

    bool usable() const { return m_last != nullptr; }
    // Returns a reference to the library's own record and calls through m_last, so usable() has to
    // hold first.
    const RecordedLdrCall& last() const { return *m_last(); }

private:
    LastLdrCallFunc m_last = nullptr;
};

// Size and type are compared first because cv::norm raises an error on pictures that differ in
// either. NORM_INF is the largest difference in any channel, so a single value off by 1 already
// makes the pictures unequal.
bool equal(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

} // namespace

// --- What the node hands to LDRTMO ------------------------------------------

struct StrengthCase {
    const char* name;
    // The strength set on the node; passed is what LDRTMO must receive after clamping.
    int value;
    double passed;
};

class EnhanceStrength : public ::testing::TestWithParam<StrengthCase> { };

TEST_P(EnhanceStrength, ClampedAndPassedWithTheFixedArguments)
{
    EnhanceScene scene;
    RecordingLibrary recording(scene.base.get());
    ASSERT_TRUE(recording.usable());
    // The picture has to be in place before setValue, which runs the node at once. Seven by five
    // catches swapped dimensions, and a row of 21 bytes would expose padding to a multiple of
    // four.
    scene.in->addImage(texture(7, 5));
    scene.node->setValue(GetParam().value); // a changed value runs the node

    const RecordedLdrCall& call = recording.last();
    ASSERT_EQ(call.calls, 1);
    EXPECT_EQ(call.strength, GetParam().passed);
    EXPECT_EQ(call.width, 7);
    EXPECT_EQ(call.height, 5);
    EXPECT_EQ(call.rowSkip, 0);
    EXPECT_EQ(call.channels, 3);
    EXPECT_EQ(call.dither, 0);
    EXPECT_EQ(call.keepColour, 1);
    EXPECT_TRUE(call.progress);
    // Equal addresses show that the library works directly on the entities' pixels, with no
    // temporary copy on either side.
    EXPECT_EQ(call.src, scene.in->getImage(0)->data);
    ASSERT_NE(scene.out->getImage(0), nullptr);
    EXPECT_EQ(call.dst, scene.out->getImage(0)->data);
    // The stand-in writes 255 - source.
    cv::Mat expected = cv::Scalar::all(255) - *scene.in->getImage(0);
    // The first source pixel (0, 20, 30), for example, must come out as (255, 235, 225).
    EXPECT_TRUE(equal(*scene.out->getImage(0), expected));
    EXPECT_EQ(scene.error(), AE_NONE);
    EXPECT_EQ(scene.next->works, 1);
}

// Zero is missing on purpose: the node starts at strength 0 and only a changed value runs it, so
// that value is checked on clampedStrength directly. The lambda turns each name into a test name,
// so names must be unique within the list and free of spaces.
INSTANTIATE_TEST_SUITE_P(Values, EnhanceStrength,
                         ::testing::Values(StrengthCase{"Above", 250, 100.0}, StrengthCase{"Below", -3, 0.0},
                                           StrengthCase{"Inside", 42, 42.0}, StrengthCase{"Top", 100, 100.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EnhanceStrength, AsLDRTMOTakesIt)
{
    EXPECT_EQ(CAlgorithmImageEnhance::clampedStrength(250), 100.0);
    EXPECT_EQ(CAlgorithmImageEnhance::clampedStrength(-3), 0.0);
    EXPECT_EQ(CAlgorithmImageEnhance::clampedStrength(0), 0.0);
    EXPECT_EQ(CAlgorithmImageEnhance::clampedStrength(57), 57.0);
}

// --- The target ----------------------------------------------------------------

TEST(EnhanceTarget, PictureOfTheSourceSizeIsKeptAndFilled)
{
    EnhanceScene scene;
    RecordingLibrary recording(scene.base.get());
    ASSERT_TRUE(recording.usable());
    scene.in->addImage(texture(8, 6));
    scene.out->addImage(cv::Mat(6, 8, CV_8UC3, cv::Scalar(1, 2, 3)));
    // Both addresses are remembered because the same cv::Mat object could still have been given a
    // new pixel buffer.
    const cv::Mat* before = scene.out->getImage(0);
    const uchar* pixels = before->data;

    scene.node->work(true);
    EXPECT_EQ(scene.out->getImage(0), before);
    EXPECT_EQ(scene.out->getImage(0)->data, pixels);
    EXPECT_EQ(recording.last().dst, pixels);
    EXPECT_EQ(scene.count(Mismatch, LML_WARNING, 0), 0);
    EXPECT_EQ(scene.error(), AE_NONE);
}

struct ReplacedCase {
    const char* name;
    int width;
    int height;
    int type;
};

class EnhanceTargetReplaced : public ::testing::TestWithParam<ReplacedCase> { };

// Another size, or not 8 bits: the level-2 notice, then a picture of the
// source's size.
TEST_P(EnhanceTargetReplaced, AfterTheNotice)
{
    EnhanceScene scene;
    RecordingLibrary recording(scene.base.get());
    ASSERT_TRUE(recording.usable());
    scene.in->addImage(texture(8, 6));
    // cv::Mat takes rows before columns, so the height comes first here, unlike in texture().
    scene.out->addImage(cv::Mat(GetParam().height, GetParam().width, GetParam().type, cv::Scalar::all(0)));

    scene.node->work(true);
    EXPECT_EQ(scene.count(Mismatch, LML_WARNING, 0), 1);
    const cv::Mat* picture = scene.out->getImage(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->cols, 8);
    EXPECT_EQ(picture->rows, 6);
    EXPECT_EQ(picture->type(), CV_8UC3);
    EXPECT_EQ(recording.last().dst, picture->data);
    EXPECT_EQ(scene.error(), AE_NONE);
}

// Each case departs from an 8 by 6 CV_8UC3 picture in one property only. FourChannels has the
// right size and depth, so it shows that the channel count alone is enough to replace the target.
INSTANTIATE_TEST_SUITE_P(Targets, EnhanceTargetReplaced,
                         ::testing::Values(ReplacedCase{"Wider", 9, 6, CV_8UC3}, ReplacedCase{"Lower", 8, 5, CV_8UC3},
                                           ReplacedCase{"SixteenBit", 8, 6, CV_16UC3},
                                           ReplacedCase{"FourChannels", 8, 6, CV_8UC4}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Pictures the node refuses ----------------------------------------------

TEST(EnhanceSource, WithoutAPictureIsReportedWithoutTheChain)
{
    EnhanceScene scene;
    RecordingLibrary recording(scene.base.get());
    scene.node->work(true);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_MISSING_IMAGE);
    EXPECT_EQ(message, "Can not execute IE algorithm with none image source:In");
    EXPECT_EQ(scene.count(message, LML_ROUTINE, 0), 1);
    EXPECT_EQ(scene.next->works, 0);
    // The count was reset when the recording was created, so 0 means that LDRTMO was not reached
    // in this run.
    EXPECT_EQ(recording.last().calls, 0);
}

struct RefusedCase {
    const char* name;
    int pictures;
    int type;
};

class EnhanceRefused : public ::testing::TestWithParam<RefusedCase> { };

// LDRTMO reads one picture of three bytes a pixel: anything else is reported
// (the target stays as it was, nothing is called, the chain stops).
TEST_P(EnhanceRefused, UnusableSourceLeavesTheTarget)
{
    EnhanceScene scene;
    RecordingLibrary recording(scene.base.get());
    ASSERT_TRUE(recording.usable());
    for (int i = 0; i < GetParam().pictures; ++i)
        scene.in->addImage(texture(8, 6, GetParam().type));
    // The target is 4 by 3, unlike the 8 by 6 source, so a node that prepared its target before
    // checking the source would replace it and log the mismatch notice. The checks below rule out
    // both.
    cv::Mat kept(3, 4, CV_8UC3, cv::Scalar(9, 8, 7));
    scene.out->addImage(kept);
    const cv::Mat* before = scene.out->getImage(0);

    scene.node->work(true);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_UNUSABLE_IMAGE);
    EXPECT_TRUE(message.contains("In")) << message.toStdString();
    EXPECT_EQ(scene.count(message, LML_ROUTINE, 0), 1);
    EXPECT_EQ(recording.last().calls, 0);
    EXPECT_EQ(scene.next->works, 0);
    EXPECT_EQ(scene.out->getImage(0), before);
    EXPECT_TRUE(equal(*scene.out->getImage(0), kept));
    EXPECT_EQ(scene.count(Mismatch, LML_WARNING, 0), 0);
}

// TwoPictures uses the accepted type, so only the number of pictures can cause its refusal. The
// other cases hold a single picture and fail on depth or channel count.
INSTANTIATE_TEST_SUITE_P(Sources, EnhanceRefused,
                         ::testing::Values(RefusedCase{"TwoPictures", 2, CV_8UC3},
                                           RefusedCase{"SixteenBit", 1, CV_16UC3},
                                           RefusedCase{"Float", 1, CV_32FC3}, RefusedCase{"FourChannels", 1, CV_8UC4},
                                           RefusedCase{"Grey", 1, CV_8UC1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The library -------------------------------------------------------------

struct LibraryCase {
    const char* name;
    const char* library;
};

class EnhanceLibrary : public ::testing::TestWithParam<LibraryCase> { };

// A missing library or entry: -4, the target keeps the picture the node
// made for it, and the chain stops.
TEST_P(EnhanceLibrary, MissingGivesMinusFour)
{
    EnhanceScene scene;
    // The name is set by hand because these libraries have no recording entries to look up. It
    // must be set before the run.
    AlgorithmLibraries::setName(OL_SARNOWE, GetParam().library);
    scene.in->addImage(texture(8, 6));
    scene.out->addImage(cv::Mat(6, 8, CV_8UC3, cv::Scalar(4, 5, 6)));
    scene.node->work(true);
    // Restored before any assertion, since a failing ASSERT leaves the function at once and would
    // carry the wrong name into later tests.
    AlgorithmLibraries::restoreNames();

    QString message;
    EXPECT_EQ(scene.error(&message), AE_MISSING_LIBRARY);
    EXPECT_TRUE(message.contains("LDRTMO")) << message.toStdString();
    EXPECT_EQ(scene.count(message, LML_ROUTINE, 0), 1);
    EXPECT_EQ(scene.next->works, 0);
    ASSERT_NE(scene.out->getImage(0), nullptr);
    EXPECT_TRUE(equal(*scene.out->getImage(0), cv::Mat(6, 8, CV_8UC3, cv::Scalar(4, 5, 6))));
}

// NoFile fails when the library is loaded, NoEntry when LDRTMO is looked up in it; both must end
// in the same error.
INSTANTIATE_TEST_SUITE_P(Libraries, EnhanceLibrary,
                         ::testing::Values(LibraryCase{"NoFile", "VeskNoSuchLibrary.dll"},
                                           LibraryCase{"NoEntry", "VeskTestNoEntries.dll"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Here -4 comes from LDRTMO itself. It must be reported as a failed operation and not be mistaken
// for the node's own missing-library code; the one recorded call shows that the library was
// reached.
TEST(EnhanceLibraryResult, NegativeIsAFailedOperation)
{
    EnhanceScene scene;
    RecordingLibrary recording(scene.base.get(), -4);
    ASSERT_TRUE(recording.usable());
    scene.in->addImage(texture(8, 6));
    scene.node->work(true);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_OPERATION_FAILED);
    EXPECT_EQ(scene.count(message, LML_ROUTINE, 0), 1);
    EXPECT_EQ(scene.next->works, 0);
    EXPECT_EQ(recording.last().calls, 1);
}

// --- Progress ----------------------------------------------------------------

TEST(EnhanceProgress, ReachesChannelFiveOfTheRunningEngineOnly)
{
    EnhanceScene scene;
    RecordingLibrary recording(scene.base.get());
    ASSERT_TRUE(recording.usable());
    scene.in->addImage(texture(8, 6));
    scene.node->work(true);
    EXPECT_EQ(scene.channel(5), QStringList({"1", "100"}));
    EXPECT_EQ(scene.count("100", LML_ROUTINE, 5), 1);

    // Outside a run the progress goes nowhere.
    EXPECT_EQ(ProgressLog::current(), nullptr);
    // The callback is static and finds its log through ProgressLog::current(). With no run active
    // that is null, so the 50 is dropped and the channel keeps its two lines.
    CAlgorithmImageEnhance::enhanceProgressCallback(50);
    EXPECT_EQ(scene.channel(5).size(), 2);
}

TEST(EnhanceProgress, ScopesNestAndRestore)
{
    ManagerScene a;
    ManagerScene b;
    // The engines' own start-up lines (libraries their factories load) come before.
    const int beforeA = a.log.lines.size();
    // The counts taken before the scopes double as the index of the first line added afterwards.
    const int beforeB = b.log.lines.size();
    {
        ProgressLog::Scope outer(a.base->getLog());
        {
            ProgressLog::Scope inner(b.base->getLog());
            // The innermost scope wins, so 7 goes to b. When that scope closes, a's log is current
            // again and receives the 8.
            CAlgorithmImageEnhance::enhanceProgressCallback(7);
        }
        CAlgorithmImageEnhance::enhanceProgressCallback(8);
    }
    EXPECT_EQ(ProgressLog::current(), nullptr);
    // The size is asserted before indexing, because the new line may be read only if it exists.
    ASSERT_EQ(a.log.lines.size(), beforeA + 1);
    EXPECT_EQ(a.log.lines[beforeA].text, "8");
    EXPECT_EQ(a.log.lines[beforeA].channel, 5);
    ASSERT_EQ(b.log.lines.size(), beforeB + 1);
    EXPECT_EQ(b.log.lines[beforeB].text, "7");
}

// --- The real Sarnowe ---------------------------------------------------------

TEST(EnhanceSarnowe, StrengthZeroCopiesAndAStrengthChangesThePicture)
{
    // No RecordingLibrary is created, so the node loads the library under its regular name.
    EnhanceScene scene;
    scene.in->addImage(texture(48, 32));
    scene.node->work(true); // strength 0
    ASSERT_EQ(scene.error(), AE_NONE);
    ASSERT_NE(scene.out->getImage(0), nullptr);
    EXPECT_TRUE(equal(*scene.out->getImage(0), *scene.in->getImage(0)));
    EXPECT_EQ(scene.channel(5).last(), "100");

    // 80 differs from the starting 0, so this triggers the second run, which is why the next node
    // has worked twice at the end.
    scene.node->setValue(80);
    ASSERT_EQ(scene.error(), AE_NONE);
    const cv::Mat* picture = scene.out->getImage(0);
    EXPECT_EQ(picture->size(), scene.in->getImage(0)->size());
    EXPECT_EQ(picture->type(), CV_8UC3);
    EXPECT_FALSE(equal(*picture, *scene.in->getImage(0)));
    EXPECT_EQ(scene.next->works, 2);
}

// Two engines enhance on two threads while a third destroys its nodes: each
// engine's log receives the progress of its own runs, and only those.
TEST(EnhanceSarnowe, TwoEnginesOnTwoThreadsWhileAThirdDestroysItsNodes)
{
    constexpr int Runs = 3;
    auto first = std::make_unique<EnhanceScene>();
    auto second = std::make_unique<EnhanceScene>();
    auto third = std::make_unique<EnhanceScene>();
    first->in->addImage(texture(96, 64));
    second->in->addImage(texture(64, 96));
    third->in->addImage(texture(8, 8));
    // The third engine completes a run before the threads start, so it is destroyed after having
    // used the library.
    third->node->setValue(30);
    // Taken now because the scene no longer exists when the value is checked at the end.
    const int thirdLines = third->channel(5).size();

    // Counts the threads that have reached their loop, so that the main thread does not destroy
    // the third engine before both are under way.
    std::atomic<int> started{0};
    auto run = [&started](EnhanceScene* scene) {
        ++started;
        // Gives 20, 40 and 60. Each differs from the value before it and from the initial 0, so
        // each call really runs the node; starting at i = 0 would lose a run.
        for (int i = 1; i <= Runs; ++i)
            scene->node->setValue(i * 20);
    };
    std::thread a(run, first.get());
    std::thread b(run, second.get());
    while (started < 2)
        std::this_thread::yield();
    third.reset();
    // Both threads must finish before their scenes are read below, as the logs and counters are
    // still changing until then.
    a.join();
    b.join();

    for (EnhanceScene* scene : {first.get(), second.get()}) {
        EXPECT_EQ(scene->error(), AE_NONE);
        // Each run reports 100 once, so a line that strayed into the other engine's log would
        // leave one count above 3 and the other below.
        EXPECT_EQ(scene->count("100", LML_ROUTINE, 5), Runs);
        EXPECT_EQ(scene->next->works, Runs);
    }
    EXPECT_GT(thirdLines, 0);
}
