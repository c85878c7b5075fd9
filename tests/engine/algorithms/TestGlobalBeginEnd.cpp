// The begin and end nodes of a run of global adjustments: the fresh context,
// the 8-bit target, the failures they report, the view window and the save
// run.

#include "ManagerFixture.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/ApplyAlgColorMap.h"
#include "algorithms/CAlgorithmGlobalBegin.h"
#include "algorithms/CAlgorithmGlobalEnd.h"
#include "algorithms/SAlgColorMap.h"
#include "algorithms/TransformParam.h"
#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <random>

using namespace ManagerTest;

namespace {

// Runs the begin and end nodes between named image entities and checks the target's pixels, the
// error, the log lines and whether the chain went on. The nodes are given their source, target and
// next node by name, and work on one adjustment context reached through the manager. Begin
// replaces that context with a fresh one, so tests that set a vignette or gains for the end node
// leave begin out. The end node applies the context to the source and leaves an 8-bit picture in
// the target; a view window changes the result there just for sources above a certain size.
const QString MissingText = QStringLiteral("Can not execute algorithm with none image source:%1");
const QString BeginMismatch = QStringLiteral(
    "Unmatching width or height when beginning global algorithms! this will result in Degradation Of Performance");
const QString EndMismatch = QStringLiteral(
    "Unmatching width or height when apply global algorithms! this will result in Degradation Of Performance");

// The upper bound of RNG::UNIFORM is exclusive, so 256 and 65536 let every value of 8-bit and
// 16-bit samples occur. The fixed seed makes the picture the same in each run. Width comes first
// here, while cv::Mat takes rows first.
cv::Mat noise(int width, int height, int type, unsigned seed)
{
    cv::Mat picture(height, width, type);
    cv::RNG random(seed);
    random.fill(picture, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_8U ? 256 : 65536);
    return picture;
}

struct RunScene : ManagerScene {
    // An empty picture leaves the entity without an image, which is how the tests get a missing
    // source or a target still to be made. The cast gives null if create() returns null or another
    // type, and then nothing is added.
    CImageEntity* entity(const QString& name, const cv::Mat& picture = cv::Mat())
    {
        auto* e = dynamic_cast<CImageEntity*>(create("ImageEntity", name));
        if (e && !picture.empty())
            e->addImage(picture);
        return e;
    }
    PropertyValueMap wired(const QString& source, const QString& target, const QString& next = "NONE")
    {
        PropertyValueMap values;
        values.insert("source_name", text(source));
        values.insert("target_name", text(target));
        values.insert("post_work_object", text(next));
        return values;
    }
    // The name is fixed to Begin, and to End for the end node below, so one node can name the
    // other as its next object.
    CAlgorithmGlobalBegin* begin(const QString& source, const QString& target, const QString& next = "NONE")
    {
        return dynamic_cast<CAlgorithmGlobalBegin*>(
            create("AlgorithmGlobalBegin", "Begin", nullptr, wired(source, target, next)));
    }
    CAlgorithmGlobalEnd* end(const QString& source, const QString& target, const QString& next = "NONE")
    {
        return dynamic_cast<CAlgorithmGlobalEnd*>(
            create("AlgorithmGlobalEnd", "End", nullptr, wired(source, target, next)));
    }
    // An unchecked cast. Call it again after a begin node has run, since the context may be a new
    // object by then.
    SAlgColorMap* context() const { return static_cast<SAlgColorMap*>(manager->getAlgColorMap()); }
    // Compares the whole text, so the caller fills in arguments such as the entity name first;
    // lines on channels other than 0 are not counted.
    int lines(const QString& text, int level) const
    {
        int n = 0;
        for (const LogRecorder::Line& line : log.lines)
            n += line.text == text && line.level == level && line.channel == 0 ? 1 : 0;
        return n;
    }
};

QString errorOf(CBaseObject* node, int* code)
{
    QString text;
    *code = node->getLastError(&text);
    return text;
}

TEST(GlobalBegin, GivesTheEngineAFreshContext)
{
    RunScene scene;
    scene.entity("In", noise(8, 6, CV_8UC3, 1));
    scene.entity("Out");
    CAlgorithmGlobalBegin* begin = scene.begin("In", "Out");
    ASSERT_NE(scene.context(), nullptr);
    scene.context()->saturationGain = 400;
    scene.context()->stageFlags = SAlgColorMap::CurveStage;
    begin->work(true);
    ASSERT_NE(scene.context(), nullptr);
    EXPECT_EQ(scene.context()->saturationGain, 256);
    EXPECT_EQ(scene.context()->stageFlags, 0);
    EXPECT_EQ(begin->getLastError(nullptr), AE_NONE);
}

struct MissingCase {
    const char* name;
    bool beginNode;
    cv::Mat source;
};

class MissingSource : public testing::TestWithParam<MissingCase> { };

TEST_P(MissingSource, ReportsTheTextAndStopsTheChain)
{
    RunScene scene;
    scene.entity("In", GetParam().source);
    CImageEntity* out = scene.entity("Out");
    ProbeNode* next = scene.probe("Next");
    CAlgorithmNode* node = GetParam().beginNode ? static_cast<CAlgorithmNode*>(scene.begin("In", "Out", "Next"))
                                                : static_cast<CAlgorithmNode*>(scene.end("In", "Out", "Next"));
    // A marker: begin would put 256 here if it reset the context before finding the source
    // missing.
    scene.context()->saturationGain = 300;
    node->work(true);
    int code = 0;
    EXPECT_EQ(errorOf(node, &code), MissingText.arg("In"));
    EXPECT_EQ(code, AE_MISSING_IMAGE);
    EXPECT_EQ(scene.lines(MissingText.arg("In"), LML_ROUTINE), 1);
    EXPECT_EQ(next->works, 0);
    EXPECT_EQ(out->getImageCount(), 0);
    // The context is not reset.
    EXPECT_EQ(scene.context()->saturationGain, 300);
}

// A picture one pixel wide or high counts as missing for begin. The end node has no such row, as
// it accepts a source one pixel wide; see OnePixelWideSourceWithAberrationStaysInside.
INSTANTIATE_TEST_SUITE_P(Nodes, MissingSource,
                         testing::Values(MissingCase{"BeginWithoutPicture", true, cv::Mat()},
                                         MissingCase{"BeginOnePixelWide", true, noise(1, 20, CV_8UC3, 2)},
                                         MissingCase{"BeginOnePixelHigh", true, noise(20, 1, CV_8UC3, 2)},
                                         MissingCase{"EndWithoutPicture", false, cv::Mat()}),
                         [](const testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

TEST(GlobalBeginEnd, TargetOfAnotherSizeIsLoggedAndRemade)
{
    RunScene scene;
    const cv::Mat input = noise(12, 10, CV_8UC3, 3);
    scene.entity("In", input);
    CImageEntity* out = scene.entity("Out", cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(1)));
    scene.begin("In", "Out")->work(true);
    EXPECT_EQ(scene.lines(BeginMismatch, LML_WARNING), 1);
    ASSERT_NE(out->getImage(0), nullptr);
    EXPECT_EQ(out->getImage(0)->cols, 12);

    out->setImage(cv::Mat(3, 5, CV_8UC3), 0);
    CAlgorithmGlobalEnd* end = scene.end("In", "Out");
    end->work(true);
    EXPECT_EQ(scene.lines(EndMismatch, LML_WARNING), 1);
    // The begin node's fresh context: the picture comes through unchanged.
    EXPECT_EQ(cv::norm(*out->getImage(0), input, cv::NORM_INF), 0.0);
    // A target of the right size but not 8-bit is remade without a line.
    out->setImage(cv::Mat(10, 12, CV_16UC3), 0);
    end->work(true);
    EXPECT_EQ(scene.lines(EndMismatch, LML_WARNING), 1);
    EXPECT_EQ(out->getImage(0)->type(), CV_8UC3);
}

TEST(GlobalBeginEnd, SixteenBitSourceFillsAnEightBitTarget)
{
    RunScene scene;
    const cv::Mat words = noise(9, 7, CV_16UC3, 4);
    scene.entity("In", words);
    CImageEntity* out = scene.entity("Out");
    // Not run directly: begin has End as its next object and starts it, with the context it has
    // just made fresh.
    scene.end("In", "Out");
    scene.begin("In", "Out", "End")->work(true);
    const cv::Mat* picture = out->getImage(0);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->type(), CV_8UC3);
    // 27 is 9 pixels of 3 channels. The low byte is dropped without rounding, so 511 becomes 1 and
    // 65535 becomes 255.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 27; ++x)
            ASSERT_EQ(picture->ptr<std::uint8_t>(y)[x], words.ptr<std::uint16_t>(y)[x] >> 8);
}

TEST(GlobalBeginEnd, SixteenBitRunInPlaceReadsTheSourceBeforeReplacingIt)
{
    RunScene scene;
    const cv::Mat words = noise(9, 7, CV_16UC3, 8);
    // cv::Mat copies share their pixels, so the entity gets a clone and words stays intact for the
    // comparison.
    CImageEntity* picture = scene.entity("Picture", words.clone());
    scene.end("Picture", "Picture");
    scene.begin("Picture", "Picture", "End")->work(true);
    ASSERT_NE(picture->getImage(0), nullptr);
    ASSERT_EQ(picture->getImage(0)->type(), CV_8UC3);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 27; ++x)
            ASSERT_EQ(picture->getImage(0)->ptr<std::uint8_t>(y)[x], words.ptr<std::uint16_t>(y)[x] >> 8);
}

// Unlike a missing source, a source the pass refuses does not stop the chain: the next node works
// once and the target keeps its pixels.
TEST(GlobalEnd, RefusedPassIsReportedAndTheChainRuns)
{
    RunScene scene;
    CPlanarImage planar(6, 5);
    scene.entity("In", planar.mat());
    const cv::Mat before(5, 6, CV_8UC3, cv::Scalar(1, 2, 3));
    CImageEntity* out = scene.entity("Out", before.clone());
    ProbeNode* next = scene.probe("Next");
    CAlgorithmGlobalEnd* end = scene.end("In", "Out", "Next");
    end->work(true);
    int code = 0;
    const QString text = errorOf(end, &code);
    EXPECT_EQ(code, AE_UNUSABLE_IMAGE);
    EXPECT_TRUE(text.contains("In")) << text.toStdString();
    EXPECT_EQ(next->works, 1);
    EXPECT_EQ(cv::norm(*out->getImage(0), before, cv::NORM_INF), 0.0);
}

// The bytes the end node writes for a source of that size, with a
// brightening vignette so that the view window's centre shows.
cv::Mat endResult(int width, int height, bool windowed, bool saveRun)
{
    RunScene scene;
    scene.entity("In", cv::Mat(height, width, CV_8UC3, cv::Scalar::all(100)));
    CImageEntity* out = scene.entity("Out");
    CAlgorithmGlobalEnd* end = scene.end("In", "Out");
    // Set directly in the manager's context, with no begin node in the scene to reset it before
    // the pass.
    scene.context()->vignetteAmount = 80;
    if (windowed)
        end->createTransformParam(0, 0, width * 2, height * 2);
    end->setIsSavethread(saveRun);
    end->work(true);
    // A clone, so the result does not depend on the scene, which is destroyed on return; an empty
    // Mat stands for no picture.
    return out->getImage(0) ? out->getImage(0)->clone() : cv::Mat();
}

TEST(GlobalEnd, ViewWindowOnlyForLargerSourcesAndNeverInASaveRun)
{
    struct Size {
        int width, height;
        bool usesWindow;
    };
    // 512 by 340 still ignores the window. One side above its limit is enough: 513 by 10 passes in
    // width alone, 10 by 341 in height alone.
    for (const Size& size : {Size{512, 340, false}, Size{513, 10, true}, Size{10, 341, true}}) {
        const cv::Mat plain = endResult(size.width, size.height, false, false);
        const cv::Mat windowed = endResult(size.width, size.height, true, false);
        const cv::Mat saved = endResult(size.width, size.height, true, true);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(cv::norm(plain, windowed, cv::NORM_INF) > 0, size.usesWindow) << size.width << "x" << size.height;
        EXPECT_EQ(cv::norm(plain, saved, cv::NORM_INF), 0.0) << size.width << "x" << size.height;
    }
}

TEST(GlobalEnd, EmptyWindowRemovesTheRecord)
{
    RunScene scene;
    CAlgorithmGlobalEnd* end = scene.end("NONE", "NONE");
    EXPECT_EQ(end->getTransformParam(), nullptr);
    end->createTransformParam(10, 20, 800, 600);
    ASSERT_NE(end->getTransformParam(), nullptr);
    // The offset is kept in fixed point with 15 fractional bits: 10 * 32768 = 327680.
    EXPECT_EQ(end->getTransformParam()->m02, 10 * 32768);
    // Empty in width, as the first value has reached the third; 10, 600, 800, 600 below is empty
    // in height. The record is made again in between so that the second removal has something to
    // remove.
    end->createTransformParam(800, 20, 800, 600);
    EXPECT_EQ(end->getTransformParam(), nullptr);
    end->createTransformParam(10, 20, 800, 600);
    end->createTransformParam(10, 600, 800, 600);
    EXPECT_EQ(end->getTransformParam(), nullptr);
}

TEST(GlobalEnd, InPlaceWithTheWindowMatchesOutOfPlace)
{
    const cv::Mat source = noise(600, 400, CV_8UC3, 5);
    auto run = [&source](bool inPlace) {
        RunScene scene;
        CImageEntity* in = scene.entity("In", source.clone());
        CImageEntity* out = inPlace ? in : scene.entity("Out");
        CAlgorithmGlobalEnd* end = scene.end("In", inPlace ? "In" : "Out");
        SAlgColorMap* cm = scene.context();
        cm->aberrationRed = 70;
        cm->aberrationBlue = -50;
        cm->vignetteAmount = -40;
        cm->pipelineFlags = SAlgColorMap::WhiteBalanceValid;
        cm->wbGainBlue = 9000;
        // 600 by 400 exceeds 512 by 340, so the window really takes part in both runs.
        end->createTransformParam(100, 60, 1200, 800);
        end->work(true);
        EXPECT_EQ(end->getLastError(nullptr), AE_NONE);
        return out->getImage(0)->clone();
    };
    const cv::Mat apart = run(false);
    const cv::Mat inPlace = run(true);
    EXPECT_EQ(cv::norm(apart, inPlace, cv::NORM_INF), 0.0);
    // Guards against a pass that does nothing, which would make both runs equal as well.
    EXPECT_GT(cv::norm(apart, source, cv::NORM_INF), 0.0);
}

TEST(GlobalEnd, OnePixelWideSourceWithAberrationStaysInside)
{
    RunScene scene;
    const cv::Mat column = noise(1, 400, CV_8UC3, 6);
    scene.entity("In", column);
    CImageEntity* out = scene.entity("Out");
    CAlgorithmGlobalEnd* end = scene.end("In", "Out");
    scene.context()->aberrationRed = 100;
    scene.context()->aberrationBlue = -100;
    // 400 rows are above the height limit of 340, so the window applies although the width is 1.
    // Both aberration settings are far from zero, yet the column must come through unchanged.
    end->createTransformParam(0, 0, 2, 800);
    end->work(true);
    ASSERT_NE(out->getImage(0), nullptr);
    EXPECT_EQ(cv::norm(*out->getImage(0), column, cv::NORM_INF), 0.0);
}

} // namespace
