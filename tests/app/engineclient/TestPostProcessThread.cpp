// The post-process workers with real engine instances over the post-process
// scene: posting and coalescing while a command runs, the commands of the
// node table and their answers, the pictures they render, and the direct
// save.

#include "PostProcessRig.h"
#include "WorkingFolderFixture.h"

#include "algorithms/CAlgorithmAutoWhiteBalance.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmGlobalEnd.h"
#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmImageBlend.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CAlgorithmWhiteBlackPoint.h"
#include "algorithms/CROIMaker.h"
#include "algorithms/CRotate.h"
#include "algorithms/TransformParam.h"

#include <QFile>
#include <QRegularExpression>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

using namespace ClientTest;

namespace {

// Command ids of the node table. The refusal texts checked further down contain the same numbers,
// as in "algorithm 9 not exist in setPipeline()", so an id changed here has to change there too.
constexpr int kBrightness = 9;
constexpr int kBlend = 8;
constexpr int kNoise = 32;

// Averages the three channel means. It expects three channels: cv::mean leaves the missing entries
// of a one-channel picture at 0, which would give a third of the real mean.
double meanOf(const cv::Mat& picture)
{
    const cv::Scalar m = cv::mean(picture);
    return (m[0] + m[1] + m[2]) / 3.0;
}

// Size and type are compared first because cv::norm raises an error on pictures that differ in
// either; the && stops before that. A NORM_INF of 0 means that not one sample differs.
bool samePicture(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// A picture of one colour.
cv::Mat flatPicture(int width, int height, cv::Vec3b bgr)
{
    return cv::Mat(height, width, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
}

} // namespace

class PostProcessWorker : public WorkingFolderFixture { };

// Queue and latest-request slot.

TEST_F(PostProcessWorker, APostToAnIdleWorkerIsQueuedAndAnsweredWithItsId)
{
    PostRig rig(true, gradientPicture(120, 80, CV_8UC3));
    // The fourth argument allows the post to be coalesced. An idle worker is running nothing that
    // could hold it back, so it is queued like any other and the call says true.
    EXPECT_TRUE(rig.worker->postCommand(kNoise, -1, 7, true, false));
    ASSERT_TRUE(rig.recorder->waitFor(7));
    const QVector<Finish> answers = rig.recorder->answersFor(7);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().code, 0) << answers.first().message.toStdString();
    ASSERT_EQ(rig.result->getImageCount(), 1);
    EXPECT_EQ(rig.result->getImage(0)->size(), cv::Size(120, 80));
}

TEST_F(PostProcessWorker, CoalescedPostsWhileBusyRunOnceWithTheNewestId)
{
    PostRig rig(false, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    LogTap tap;
    // The tap listens to the engine's own log, because the lines about held-back posts are counted
    // there. It is a local declared after the rig and so destroyed before it, hence the removal
    // after the drain: the log must not keep a pointer to a dead listener.
    rig.worker->base()->getLog()->addListener(&tap);
    {
        // The noise command's chain waits at the rotation's picture.
        EntityGate gate(rig.node<CImageEntity>("RotateImageEntity"));
        EXPECT_TRUE(rig.worker->postCommand(kNoise, 100, 50, false, false));
        // The posts below must meet a running command. Without this wait the first of them could
        // find an idle worker, be queued and return true.
        ASSERT_TRUE(rig.waitUntilBusy());
        // Posts the values 5, 10, ... 50 under the ids 101 to 110. Each returns false because it
        // goes to the latest-request slot instead of the queue, and each replaces the one before
        // it, so value 50 with id 110 is what remains.
        for (int i = 1; i <= 10; ++i)
            EXPECT_FALSE(rig.worker->postCommand(kBrightness, i * 5, 100 + i, true, false)) << i;
        // The gate has to open before the drain below, which waits for the worker; with the chain
        // still held, the drain could not finish.
        gate.open();
    }
    rig.drain();
    rig.worker->base()->getLog()->removeListener(&tap);

    // The line is logged for each held-back post, so there are ten of them although the last
    // request is served in the end. The 9 at its end is the brightness id.
    const QStringList busy = tap.texts().filter(QStringLiteral("thread is working, ignore Pipeline command: 9"));
    EXPECT_EQ(busy.size(), 10);
    EXPECT_EQ(rig.recorder->answersFor(50).size(), 1);
    // The replaced requests 101 to 109 get no answer whatever, not even a refusal. A caller that
    // coalesces may therefore wait for its newest id only.
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(rig.recorder->answersFor(100 + i).isEmpty()) << i;
    EXPECT_EQ(rig.recorder->answersFor(110).size(), 1);
    EXPECT_EQ(rig.node<CAlgorithmGlobalBrightness>("AlgorithmGlobal_Brightness#0")->getValue(), 50);
}

TEST_F(PostProcessWorker, ACoalescedRepeatOfTheCommandJustTakenIsNotRunAgain)
{
    PostRig rig(false, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    {
        EntityGate gate(rig.node<CImageEntity>("RotateImageEntity"));
        // Taken at once, then the same request again while it runs. The
        // render's answer can come before its pass ends: the first post is
        // then served by that pass's slot rather than queued (the post says
        // false), and the repeat must not run again either way.
        rig.worker->postCommand(kNoise, 40, 60, true, false);
        ASSERT_TRUE(rig.waitUntilBusy());
        // Here false is certain, because the worker is known to be busy. The request equals the
        // running one in id, value and flags, and that equality is what keeps it from being run
        // after the pass.
        EXPECT_FALSE(rig.worker->postCommand(kNoise, 40, 60, true, false));
        gate.open();
    }
    rig.drain();
    // Noise answers every run, so a second run would show.
    EXPECT_EQ(rig.recorder->answersFor(60).size(), 1);
}

TEST_F(PostProcessWorker, ANonCoalescablePostWaitsForThePass)
{
    PostRig rig(false, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    EntityGate gate(rig.node<CImageEntity>("RotateImageEntity"));
    EXPECT_TRUE(rig.worker->postCommand(kNoise, 30, 70, false, false));
    ASSERT_TRUE(rig.waitUntilBusy());
    // The post is made from a second thread because it blocks while the noise command runs. Made
    // on the test's own thread it would never reach gate.open(), and both sides would wait for
    // each other.
    std::future<int> answersWhenPosted = std::async(std::launch::async, [&rig] {
        const bool queued = rig.worker->postCommand(kBrightness, 12, 71, false, false);
        // Takes the count of answers to 70 at the moment the post returns, or -1 if the post was
        // not queued. The single value 1 checked below thus proves two things: the post said true,
        // and the noise command had already answered.
        return queued ? rig.recorder->answersFor(70).size() : -1;
    });
    // The post has had time to try the queue; it must still be waiting.
    EXPECT_EQ(answersWhenPosted.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    gate.open();
    // It returned true, and only after the running command had answered.
    EXPECT_EQ(answersWhenPosted.get(), 1);
    rig.drain();
    EXPECT_EQ(rig.recorder->answersFor(71).size(), 1);
}

TEST_F(PostProcessWorker, DestroyingABusyWorkerWaitsForTheCommand)
{
    PostRig rig(false, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    auto gate = std::make_unique<EntityGate>(rig.node<CImageEntity>("RotateImageEntity"));
    EXPECT_TRUE(rig.worker->postCommand(kNoise, 20, 80, false, false));
    ASSERT_TRUE(rig.waitUntilBusy());
    // The gate has to be opened from another thread, since the reset below blocks this one until
    // the held command ends. The 50 ms give the reset time to begin while the command is still
    // running.
    std::thread opener([&gate] {
        QThread::msleep(50);
        gate->open();
    });
    // Blocks until the command has ended; only then is the engine released.
    rig.worker.reset();
    // Joined before the test ends because the thread uses the gate by reference, and because
    // destroying a std::thread that is still joinable ends the program.
    opener.join();
    // The recorder belongs to the rig and not to the worker, so the answer can still be counted
    // after the worker is gone.
    EXPECT_EQ(rig.recorder->answersFor(80).size(), 1);
}

// Setter commands.

TEST_F(PostProcessWorker, ARepeatedSetterValueIsNotAnswered)
{
    PostRig rig(true, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    // The setter compares the new value with the stored one. 10 is a change and is answered, the
    // second 10 is not, and 11 is again. A caller must not wait for the id of an unchanged value.
    EXPECT_EQ(rig.command(kBrightness, 10, 1).size(), 1);
    EXPECT_TRUE(rig.command(kBrightness, 10, 2).isEmpty());
    EXPECT_EQ(rig.command(kBrightness, 11, 3).size(), 1);
}

TEST_F(PostProcessWorker, ASwitchedOffNodeStoresTheValueAndAnswersZero)
{
    PostRig rig(true, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    const cv::Mat before = rig.output();
    // Posted ahead of the value, so the node is already off when the 60 arrives.
    EXPECT_TRUE(rig.worker->postEnable(kBrightness, false));
    const QVector<Finish> answers = rig.command(kBrightness, 60, 4);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().code, 0);
    EXPECT_TRUE(answers.first().message.isEmpty());
    auto* brightness = rig.node<CAlgorithmGlobalBrightness>("AlgorithmGlobal_Brightness#0");
    // Code 0 with an empty message means here that the value was stored, not that it was rendered:
    // the node holds 60 while the output stays as it was.
    EXPECT_EQ(brightness->getValue(), 60);
    EXPECT_FALSE(brightness->canWork());
    EXPECT_TRUE(samePicture(rig.output(), before));
    // Switched on again, the stored value is no change of its own.
    rig.worker->postEnable(kBrightness, true);
    EXPECT_TRUE(rig.command(kBrightness, 60, 5).isEmpty());
    EXPECT_TRUE(brightness->canWork());
}

TEST_F(PostProcessWorker, BrightnessRaisesTheOutputsMean)
{
    PostRig rig(true, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    const double before = meanOf(rig.output());
    const QVector<Finish> answers = rig.command(kBrightness, 50, 6);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().code, 0) << answers.first().message.toStdString();
    // The margin of 5 levels asks for a real shift of the picture, more than rounding in the
    // adjustments could give.
    EXPECT_GT(meanOf(rig.output()), before + 5.0);
}

TEST_F(PostProcessWorker, TemperatureAndTintAndTheCurveCompareAsAWhole)
{
    PostRig rig(true, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    auto* color = rig.node<CAlgorithmColor>("AlgorithmColor#0");
    // Command 23 takes temperature and tint together, in this order, as one list.
    rig.worker->postIntList(23, {5200, 600}, 8, false);
    rig.drain();
    EXPECT_EQ(rig.recorder->answersFor(8).size(), 1);
    EXPECT_EQ(color->getTempValue(), 5200);
    EXPECT_EQ(color->getTintValue(), 600);
    rig.worker->postIntList(23, {5200, 600}, 9, false);
    // Only the tint differs from the stored pair, 610 against 600, and that is enough for an
    // answer. The post before it repeats both values and gets none.
    rig.worker->postIntList(23, {5200, 610}, 10, false);
    rig.drain();
    EXPECT_TRUE(rig.recorder->answersFor(9).isEmpty());
    EXPECT_EQ(rig.recorder->answersFor(10).size(), 1);

    const QPolygon curve({QPoint(0, 0), QPoint(128, 150), QPoint(255, 255)});
    // The curve follows the same rule: the points are compared as one value, so the second post of
    // an equal polygon is no change.
    rig.worker->postPoints(17, curve, 11, false);
    rig.worker->postPoints(17, curve, 12, false);
    rig.drain();
    EXPECT_EQ(rig.recorder->answersFor(11).size(), 1);
    EXPECT_TRUE(rig.recorder->answersFor(12).isEmpty());
}

TEST_F(PostProcessWorker, ASetterWhoseNodeTheSceneLacksIsAnsweredWithAMessage)
{
    // A scene without the brightness node.
    QFile scene(path("pipelines/postprocess.vesk"));
    ASSERT_TRUE(scene.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(scene.readAll());
    scene.close();
    // Cuts the node's element out of the scene text. The lazy .*? stops at the first closing tag,
    // so the objects after it stay, and the dot has to match line breaks because an element may
    // span several lines.
    text.remove(QRegularExpression(
        QStringLiteral("<Object name=\"AlgorithmGlobal_Brightness#0\".*?</Object>"),
        QRegularExpression::DotMatchesEverythingOption));
    // The changed scene must be in place before the rig is made, since the engine builds its nodes
    // from this file.
    ASSERT_TRUE(writeFile("pipelines/postprocess.vesk", text.toUtf8()));

    PostRig rig(true, gradientPicture(60, 40, CV_8UC3));
    const QVector<Finish> answers = rig.command(kBrightness, 10, 13);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().code, -1);
    EXPECT_EQ(answers.first().message, "algorithm 9 not exist in setPipeline()");
    // The contrast node is still there and answers.
    EXPECT_EQ(rig.command(10, 10, 14).size(), 1);
}

TEST_F(PostProcessWorker, AppliedParametersAreStoredWithoutRunning)
{
    PostRig rig(true, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    const cv::Mat before = rig.output();
    // The render above has answered already, so the check below works with the difference and not
    // with an absolute count.
    const int answersBefore = rig.recorder->finished().size();
    CPostProcessThread::ParameterValues values{};
    // The indexes are command ids, the same as for posts: 9 is read back from the brightness node
    // and 32 from noise. Temperature and tint, posted together as command 23, have separate places
    // here at 18 and 19.
    values[9] = 25;
    values[10] = -15;
    values[11] = 30;
    values[15] = 240;
    values[16] = 12;
    values[18] = 5600;
    values[19] = 580;
    values[32] = 20;
    rig.worker->applyParameterSet(values);
    rig.worker->setOrgSize(2400, 1600);
    // The drain comes before the checks so that a run started by the direct changes would have
    // ended and shown itself in the output or in the number of answers.
    rig.drain();
    EXPECT_TRUE(samePicture(rig.output(), before));
    // Only the barrier answered.
    EXPECT_EQ(rig.recorder->finished().size(), answersBefore + 1);
    EXPECT_EQ(rig.node<CAlgorithmGlobalBrightness>("AlgorithmGlobal_Brightness#0")->getValue(), 25);
    EXPECT_EQ(rig.node<CAlgorithmGlobalContrast>("AlgorithmGlobal_Contrast#0")->getValue(), -15);
    EXPECT_EQ(rig.node<CAlgorithmGlobalSaturation>("AlgorithmGlobal_Saturation#0")->getValue(), 30);
    EXPECT_EQ(rig.node<CAlgorithmWhiteBlackPoint>("AlgorithmGlobal_WhiteBlackPoint#0")->getWhiteValue(), 240);
    EXPECT_EQ(rig.node<CAlgorithmWhiteBlackPoint>("AlgorithmGlobal_WhiteBlackPoint#0")->getBlackValue(), 12);
    EXPECT_EQ(rig.node<CAlgorithmColor>("AlgorithmColor#0")->getTempValue(), 5600);
    EXPECT_EQ(rig.node<CAlgorithmColor>("AlgorithmColor#0")->getTintValue(), 580);
    EXPECT_EQ(rig.node<CAlgorithmNoise>("Algorithm_Noise#0")->getValue(), 20);
    EXPECT_EQ(rig.node<CAlgorithmSmoothAndSharp>("Algorithm_SmoonthSharp#0")->getOrgWidth(), 2400);
    // The stored brightness is the current value: posting it changes nothing.
    EXPECT_TRUE(rig.command(kBrightness, 25, 15).isEmpty());
}

// Blend and noise, the keep-value commands.

TEST_F(PostProcessWorker, BlendMinusOneRerunsOnBothAndAnswersOnTheSmallWorkerOnly)
{
    const cv::Mat cache = flatPicture(80, 60, {40, 40, 40});
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "small" : "full");
        PostRig rig(small, cache, flatPicture(80, 60, {240, 240, 240}));
        if (!small)
            rig.viewWholeCache();
        rig.render();
        EXPECT_EQ(rig.command(kBlend, 30, 20).size(), 1);
        const double blended = meanOf(rig.output());
        // The cache alone has a mean of 40, so a mean above 80 needs the enhancement picture of
        // 240 mixed in.
        EXPECT_GT(blended, 80.0);
        // A new enhancement picture: blend -1 mixes it in again at 30.
        rig.enhanceResult->setImage(flatPicture(80, 60, {140, 140, 140}), 0);
        const QVector<Finish> answers = rig.command(kBlend, -1, 21);
        // The full-size worker runs the blend again without a word, as the changed mean below
        // shows; only the small one answers. Waiting for id 21 on the full-size worker would not
        // end.
        EXPECT_EQ(answers.size(), small ? 1 : 0);
        EXPECT_LT(meanOf(rig.output()), blended - 10.0);
        // The -1 is a request to run with the value already held and is not stored itself, so the
        // node still has 30.
        EXPECT_EQ(rig.node<CAlgorithmImageBlend>("AlgorithmImage_Blend#0")->getValue(), 30);
    }
}

TEST_F(PostProcessWorker, AFlaggedBlendStoresItsValueRunsNothingAndAnswersNothing)
{
    PostRig rig(true, flatPicture(80, 60, {40, 40, 40}), flatPicture(80, 60, {240, 240, 240}));
    rig.render();
    const cv::Mat before = rig.output();
    // The last argument is the flag. The command then only stores its value: there is no new
    // picture and no answer to wait for.
    EXPECT_TRUE(rig.command(kBlend, 50, 22, true).isEmpty());
    EXPECT_EQ(rig.node<CAlgorithmImageBlend>("AlgorithmImage_Blend#0")->getValue(), 50);
    EXPECT_TRUE(samePicture(rig.output(), before));
}

TEST_F(PostProcessWorker, NoiseMinusOneMeasuresTheLightAndAlwaysAnswers)
{
    // A warm cast for the white balance to find.
    PostRig rig(false, gradientPicture(120, 80, CV_8UC3));
    auto* whiteBalance = rig.node<CAlgorithmAutoWhiteBalance>("AlgorithmAuto_WhiteBalance#0");
    // There is deliberately no render before this point: 0 is the state before any measurement,
    // and the noise command below has to be what changes it.
    EXPECT_EQ(whiteBalance->getTempValue(), 0);
    EXPECT_EQ(rig.command(kNoise, -1, 23).size(), 1);
    EXPECT_GT(whiteBalance->getTempValue(), 0);
    // The same -1 again is answered again. Noise is not held to the setters' rule that an
    // unchanged value stays silent.
    EXPECT_EQ(rig.command(kNoise, -1, 24).size(), 1);
    // Switched off, noise still answers (and the measurement still runs).
    rig.worker->postEnable(kNoise, false);
    const QVector<Finish> answers = rig.command(kNoise, 40, 25);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().code, 0);
    EXPECT_EQ(rig.node<CAlgorithmNoise>("Algorithm_Noise#0")->getValue(), 40);
}

TEST_F(PostProcessWorker, TheWhiteBalanceReportIsLoggedByTheFullWorkerOnly)
{
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "small" : "full");
        PostRig rig(small, gradientPicture(120, 80, CV_8UC3));
        rig.render();
        auto* whiteBalance = rig.node<CAlgorithmAutoWhiteBalance>("AlgorithmAuto_WhiteBalance#0");
        // The report is the text "temperature,tint". Comparing it with the node's own numbers
        // works because this picture's light lies inside the panel's scales; outside them the
        // report is limited and the two would differ.
        const QString expected = QStringLiteral("%1,%2").arg(whiteBalance->getTempValue()).arg(whiteBalance->getTintValue());
        // The command has no finished answer on either worker. Its result comes as a log line on
        // channel 10, which carries the command's id so that the caller can match it.
        EXPECT_TRUE(rig.command(24, 0, 26).isEmpty());
        QVector<LogLine> reports;
        for (const LogLine& line : rig.recorder->log())
            if (line.channel == 10)
                reports.append(line);
        if (small) {
            EXPECT_TRUE(reports.isEmpty());
        } else {
            ASSERT_EQ(reports.size(), 1);
            EXPECT_EQ(reports.first().text, expected);
            EXPECT_EQ(reports.first().level, 1);
            EXPECT_EQ(reports.first().cmdId, 26);
        }
    }
}

// Pictures whose light lies past the ends of the panel's scales: the
// report carries the nearest end (temperature 0..9000, tint 0..1100); a
// light inside them is reported as estimated.
struct WhiteBalanceReportCase {
    const char* name;
    cv::Vec3b bgr;
    const char* report;
};

// GoogleTest finds this overload through the type's namespace and uses it to print a parameter.
// Without it the struct would be shown as raw bytes.
void PrintTo(const WhiteBalanceReportCase& c, std::ostream* out)
{
    *out << c.name;
}

class WhiteBalanceReport : public WorkingFolderFixture,
                           public ::testing::WithParamInterface<WhiteBalanceReportCase> { };

TEST_P(WhiteBalanceReport, StaysWithinThePanelsRanges)
{
    // One flat colour fixes the light to be estimated, so the expected report depends on the three
    // channel values alone. They are in blue, green, red order.
    PostRig rig(false, flatPicture(40, 30, GetParam().bgr));
    rig.render();
    EXPECT_TRUE(rig.command(24, 0, 31).isEmpty());
    QStringList reports;
    for (const LogLine& line : rig.recorder->log())
        if (line.channel == 10)
            reports.append(line.text);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().toStdString(), GetParam().report);
}

// In the magenta rows the green factor is red or blue over green: 200 / 100 = 2.0, while 240 / 20
// = 12 is held at 5. 160 / 100 = 1.6 gives 1101, one past the end of the tint scale. Each scale is
// limited by itself: the magenta and green rows keep their temperature of 4501 and have only the
// tint moved to 1100 or 0.
INSTANTIATE_TEST_SUITE_P(
    Casts, WhiteBalanceReport,
    ::testing::Values(
        // Estimated tint 1469 and 4222 (green factors 2.0 and the
        // estimate's bound 5).
        WhiteBalanceReportCase{"MagentaCast", {200, 100, 200}, "4501,1100"},
        WhiteBalanceReportCase{"DeepMagentaCast", {240, 20, 240}, "4501,1100"},
        // Just past the end: 1101.
        WhiteBalanceReportCase{"MagentaJustPastTheEnd", {160, 100, 160}, "4501,1100"},
        // Estimated tint -218 and -456.
        WhiteBalanceReportCase{"GreenCast", {60, 200, 60}, "4501,0"},
        WhiteBalanceReportCase{"DeepGreenCast", {20, 240, 20}, "4501,0"},
        // Redder than 3000 K: temperature -1867, tint -12.
        WhiteBalanceReportCase{"LightBelow3000K", {0, 60, 200}, "0,0"},
        // Inside the ranges nothing changes.
        WhiteBalanceReportCase{"WarmLight", {100, 120, 140}, "3061,574"},
        WhiteBalanceReportCase{"MildMagenta", {130, 110, 130}, "4501,717"}),
    [](const auto& info) { return std::string(info.param.name); });

// View region, crop, cut and rotate.

TEST_F(PostProcessWorker, APreviewNarrowerThanOnePixelRendersTwoPixelsWide)
{
    PostRig rig(false, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    // The first two arguments are the size of the view. The width of 0.4 is raised to 2 pixels and
    // the request succeeds with code 0, while the height of 30 is used as it is.
    rig.worker->postGetPreview(0.4, 30, 0, 0, 120, 80, 120, 80, 1, 1, 0, 27, false);
    ASSERT_TRUE(rig.recorder->waitFor(27));
    EXPECT_EQ(rig.recorder->answersFor(27).first().code, 0);
    EXPECT_EQ(rig.output().size(), cv::Size(2, 30));
}

TEST_F(PostProcessWorker, APreviewOnTheSmallWorkerIsRefused)
{
    PostRig rig(true, gradientPicture(60, 40, CV_8UC3));
    rig.worker->postGetPreview(60, 40, 0, 0, 60, 40, 60, 40, 1, 1, 0, 28, false);
    ASSERT_TRUE(rig.recorder->waitFor(28));
    // The refusal is an ordinary answer with code -1, so a caller waiting for the id is still
    // released.
    EXPECT_EQ(rig.recorder->answersFor(28).first().code, -1);
    EXPECT_EQ(rig.recorder->answersFor(28).first().message, "Can not doing GetPreview in small mode!");
}

struct WindowCase {
    const char* name;
    int rotation;
    CPostProcessThread::ViewWindow expected;
};

// viewWindow is a static calculation on its arguments, so these cases need neither an engine nor
// the working folder.
class ViewWindows : public ::testing::TestWithParam<WindowCase> { };

// Region (10, 20, 100, 50) of an 800 x 600 picture at scale 0.5.
TEST_P(ViewWindows, FollowTheRotation)
{
    const WindowCase& c = GetParam();
    CPostProcessThread::ViewWindow window;
    ASSERT_TRUE(CPostProcessThread::viewWindow(10, 20, 100, 50, 800, 600, 0.5, c.rotation, &window));
    EXPECT_EQ(window.left, c.expected.left);
    EXPECT_EQ(window.top, c.expected.top);
    EXPECT_EQ(window.fullWidth, c.expected.fullWidth);
    EXPECT_EQ(window.fullHeight, c.expected.fullHeight);
}

// At scale 0.5 the region is (5, 10, 50, 25) in a picture of 400 x 300. At 90 degrees the sides
// swap: left is the old top 10, and top is 400 - 5 - 50 = 345. At 180 left is 345 and top is 300 -
// 10 - 25 = 265. At 270 left is 265 and top is the old left 5. An angle that is no quarter turn,
// such as 45, is treated like 0.
INSTANTIATE_TEST_SUITE_P(Rotations, ViewWindows,
                         ::testing::Values(WindowCase{"r0", 0, {5, 10, 400, 300}},
                                           WindowCase{"r90", 90, {10, 345, 300, 400}},
                                           WindowCase{"r180", 180, {345, 265, 400, 300}},
                                           WindowCase{"r270", 270, {265, 5, 300, 400}},
                                           WindowCase{"r45", 45, {5, 10, 400, 300}}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST(ViewWindow, ValuesBeyondTheIntRangeAreRefused)
{
    CPostProcessThread::ViewWindow window;
    // Converting a double that does not fit into an int is undefined in C++, so the function has
    // to say false before it converts. The infinite scale in the last case fails in two ways: 0
    // times infinity is NaN, and 100 times infinity stays infinite.
    EXPECT_FALSE(CPostProcessThread::viewWindow(1e12, 0, 10, 10, 100, 100, 1, 0, &window));
    EXPECT_FALSE(CPostProcessThread::viewWindow(std::nan(""), 0, 10, 10, 100, 100, 1, 0, &window));
    EXPECT_FALSE(CPostProcessThread::viewWindow(0, 0, 10, 10, 100, 100, std::numeric_limits<double>::infinity(), 0,
                                                &window));
}

TEST_F(PostProcessWorker, APreviewSetsTheEndNodesViewWindowAndTheRotation)
{
    PostRig rig(false, gradientPicture(120, 80, CV_8UC3));
    rig.render();
    // The region as the view sends it is times the preview scale (2 here).
    rig.worker->postGetPreview(60, 40, 20, 40, 200, 100, 800, 600, 0.5, 2, 90, 29, false);
    ASSERT_TRUE(rig.recorder->waitFor(29));
    const TransformParam* window = rig.node<CAlgorithmGlobalEnd>("AlgorithmGlobalEnd")->getTransformParam();
    ASSERT_NE(window, nullptr);
    // The region 20, 40, 200, 100 divided by the preview scale 2 is 10, 20, 100, 50, so the
    // numbers are those of the r90 row above. The full size comes from the 800 x 600 of the
    // request, undivided, and not from the 120 x 80 cache.
    EXPECT_EQ(window->left, 10);
    EXPECT_EQ(window->top, 345);
    EXPECT_EQ(window->fullWidth, 300);
    EXPECT_EQ(window->fullHeight, 400);
    EXPECT_EQ(rig.node<CRotate>("Rotate#0")->getValue(), 90);
}

struct BadViewCase {
    const char* name;
    int pid;
    QVector<double> doubles;
};

class BadViewValues : public WorkingFolderFixture, public ::testing::WithParamInterface<BadViewCase> { };

TEST_P(BadViewValues, AreAnsweredWithMinusOne)
{
    const BadViewCase& c = GetParam();
    PostRig rig(false, gradientPicture(60, 40, CV_8UC3));
    // Posted as a bare list instead of through postGetPreview, whose fixed arguments could not
    // express a list that is too short.
    rig.worker->postDoubleList(c.pid, c.doubles, 30, false);
    rig.drain();
    const QVector<Finish> answers = rig.recorder->answersFor(30);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().code, -1);
    // Only the presence of a text is required, so the wording of these refusals may change freely.
    EXPECT_FALSE(answers.first().message.isEmpty());
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// 36 is the preview and 39 the crop. The sizes 1e11 and 3e9 are finite but lie past the int
// maximum of 2147483647. The preview scale, last in its list, divides the region, so 0 is refused
// too.
INSTANTIATE_TEST_SUITE_P(
    PreviewAndCrop, BadViewValues,
    ::testing::Values(BadViewCase{"PreviewNaNWidth", 36, {kNaN, 40, 0, 0, 60, 40, 60, 40, 1, 1}},
                      BadViewCase{"PreviewHugeHeight", 36, {60, 1e11, 0, 0, 60, 40, 60, 40, 1, 1}},
                      BadViewCase{"PreviewZeroScale", 36, {60, 40, 0, 0, 60, 40, 60, 40, 1, 0}},
                      BadViewCase{"PreviewInfiniteZoom", 36, {60, 40, 0, 0, 60, 40, 60, 40, kInf, 1}},
                      BadViewCase{"PreviewTooFew", 36, {60, 40}},
                      BadViewCase{"CropNaNX", 39, {kNaN, 0, 10, 10, 60, 40}},
                      BadViewCase{"CropHugeWidth", 39, {0, 0, 3e9, 10, 60, 40}},
                      BadViewCase{"CropInfiniteViewHeight", 39, {0, 0, 10, 10, 60, -kInf}},
                      BadViewCase{"CropTooFew", 39, {0, 0, 10}}),
    [](const ::testing::TestParamInfo<BadViewCase>& info) { return info.param.name; });

struct CropCase {
    const char* name;
    bool small;
};

class CropRegion : public WorkingFolderFixture, public ::testing::WithParamInterface<CropCase> { };

TEST_P(CropRegion, GivesAnOutputOfTheRegionsSize)
{
    PostRig rig(GetParam().small, gradientPicture(120, 80, CV_8UC3));
    // The full-size worker renders what its view shows, so the view is set to the whole cache
    // first; otherwise there would be no complete picture to cut the expected region from.
    if (!GetParam().small)
        rig.viewWholeCache();
    rig.render();
    const cv::Mat whole = rig.output();
    ASSERT_EQ(whole.size(), cv::Size(120, 80));
    // The view of the full worker is as large as the region.
    rig.worker->postDoubleList(39, {30, 20, 60, 40, 60, 40}, 31, false);
    rig.drain();
    const QVector<Finish> answers = rig.recorder->answersFor(31);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().code, 0) << answers.first().message.toStdString();
    const cv::Mat output = rig.output();
    ASSERT_EQ(output.size(), cv::Size(60, 40));
    // The adjustments work pixel by pixel: the output is the region of the
    // whole picture's render.
    EXPECT_LE(cv::norm(output, whole(cv::Rect(30, 20, 60, 40)), cv::NORM_INF), 1.0);
    int cropLines = 0;
    for (const LogLine& line : rig.recorder->log())
        cropLines += line.channel == 12 && line.cmdId == 31 ? 1 : 0;
    // Both workers report a crop once, on log channel 12 and under the id of the command, besides
    // the finished answer.
    EXPECT_EQ(cropLines, 1);
}

INSTANTIATE_TEST_SUITE_P(Workers, CropRegion, ::testing::Values(CropCase{"full", false}, CropCase{"small", true}),
                         [](const ::testing::TestParamInfo<CropCase>& info) { return info.param.name; });

TEST_F(PostProcessWorker, ACropOfWidthZeroSwitchesBothRegionsOffAndStillRuns)
{
    const cv::Mat cache = gradientPicture(120, 80, CV_8UC3);
    PostRig rig(false, cache);
    rig.render();
    // Sets a real region first, so that the second post has something to switch off.
    rig.worker->postDoubleList(39, {30, 20, 60, 40, 60, 40}, 32, false);
    // The width alone decides: position, height and view size are still filled in, yet a width of
    // 0 means no region.
    rig.worker->postDoubleList(39, {30, 20, 0, 40, 60, 40}, 33, false);
    rig.drain();
    ASSERT_EQ(rig.recorder->answersFor(33).size(), 1);
    EXPECT_EQ(rig.recorder->answersFor(33).first().code, 0);
    EXPECT_FALSE(rig.node<CROIMaker>("CutROIMaker")->isRoINeeded());
    EXPECT_FALSE(rig.node<CROIMaker>("MainROIMaker")->isRoINeeded());
    // The crop node ran: the whole cache is back.
    EXPECT_EQ(rig.output().size(), cache.size());
}

TEST_F(PostProcessWorker, CutAndRotateTurnsTheWholeCachePicture)
{
    PostRig rig(false, gradientPicture(120, 80, CV_8UC3));
    rig.viewWholeCache();
    rig.render();
    const cv::Mat whole = rig.output();
    // The view shows a small region, turned by 90 degrees.
    rig.worker->postGetPreview(30, 20, 10, 10, 30, 20, 120, 80, 1, 1, 90, 34, false);
    ASSERT_TRUE(rig.recorder->waitFor(34));
    // Confirms the starting point: the 30 x 20 region shown turned, so 20 x 30. The command below
    // must then give the whole cache and not this region.
    ASSERT_EQ(rig.output().size(), cv::Size(20, 30));

    rig.worker->postCommand(34, 0, 35, false, false);
    ASSERT_TRUE(rig.recorder->waitFor(35));
    EXPECT_EQ(rig.recorder->answersFor(35).first().code, 0);
    cv::Mat turned;
    // The expected picture is the unrotated render from before the preview, turned here from 120 x
    // 80 to 80 x 120. The angle is not part of the command; it is the one the preview left in the
    // rotation node.
    cv::rotate(whole, turned, cv::ROTATE_90_COUNTERCLOCKWISE); // the rotation node's sense of 90
    const cv::Mat output = rig.output();
    ASSERT_EQ(output.size(), turned.size());
    EXPECT_LE(cv::norm(output, turned, cv::NORM_INF), 1.0);
    int rotationLines = 0;
    for (const LogLine& line : rig.recorder->log())
        rotationLines += line.channel == 11 ? 1 : 0;
    // Lines of channel 11 are counted whatever their command id, so the preview, which also turned
    // the picture, must not have logged one.
    EXPECT_EQ(rotationLines, 1);
    // The working picture is the view's own again.
    EXPECT_EQ(rig.node<CImageEntity>("WorkingImageEntity")->getShareImageEntityPointer(), nullptr);
}

TEST_F(PostProcessWorker, RecomputeAnswersZero)
{
    PostRig rig(true, gradientPicture(60, 40, CV_8UC3));
    rig.render();
    const QVector<Finish> answers = rig.command(35, 0, 36);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().code, 0);
    EXPECT_TRUE(answers.first().message.isEmpty());
}

// Unsupported ids and the enable switch.

TEST_F(PostProcessWorker, UnsupportedIdsAndMissingEnableTargetsAreAnswered)
{
    PostRig rig(true, gradientPicture(60, 40, CV_8UC3));
    for (const int pid : {0, 6, 20, 21, 22, 33, 38, 41, -5}) {
        // The answer ids run from 195 for pid -5 to 241 for pid 41, one for each pid, so every
        // refusal is matched to its own command.
        const QVector<Finish> answers = rig.command(pid, 1, 200 + pid);
        ASSERT_EQ(answers.size(), 1) << pid;
        EXPECT_EQ(answers.first().code, -1);
        EXPECT_EQ(answers.first().message, QStringLiteral("pid is invalid or not be supported by setPipeline: %1!").arg(pid));
    }
    // The enable request carries the target in its value and command id -1.
    rig.worker->postEnable(5, true);
    rig.drain();
    const QVector<Finish> enable = rig.recorder->answersFor(-1);
    ASSERT_EQ(enable.size(), 1);
    EXPECT_EQ(enable.first().code, -1);
    EXPECT_EQ(enable.first().message, "algorithm 5 not exist in enablePipeline()");
    rig.worker->postEnable(kBrightness, false);
    // The switch is carried out in the worker's thread, so the node is read only after the drain.
    rig.drain();
    EXPECT_FALSE(rig.node("AlgorithmGlobal_Brightness#0")->canWork());
    rig.worker->postEnable(kBrightness, true);
    rig.drain();
    EXPECT_TRUE(rig.node("AlgorithmGlobal_Brightness#0")->canWork());
    // Still the one refusal of target 5: a switch that succeeds answers nothing, and a caller
    // cannot wait for it by id.
    EXPECT_EQ(rig.recorder->answersFor(-1).size(), 1);
}
