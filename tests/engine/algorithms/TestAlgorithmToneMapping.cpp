// The tone-mapping node: every field of the block it hands to XDll (through a
// recording stand-in for Quillet), the fit sizes, the road without an
// operator with an injected raw preview, the failures and their codes, the
// progress on channel 3; then the real Quillet after a real merge.

#include "BracketSynth.h"
#include "CourtyardScene.h"
#include "ExrScene.h"
#include "NodeScene.h"
#include "RankCorrelation.h"
#include "RecordingQuillet.h"

#include "algorithms/AlgorithmLibraries.h"
#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CAlgorithmToneMappingFactory.h"
#include "algorithms/PreviewMatch.h"
#include "algorithms/ProgressLog.h"
#include "algorithms/RawPreview.h"
#include "scene/CDynLib.h"
#include "scene/CDynLibManager.h"
#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"

#include "TMOTables.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>

using namespace ManagerTest;
using RankCorrelation::rankCorrelation;

namespace {

const char* const Recording = "VeskTestRecordingQuillet.dll";
// Also records the calls to XDll but has no bestGuessOffset entry, which separates the operator
// that works without an estimate from the two that need one.
const char* const RecordingWithoutGuess = "VeskTestQuilletWithoutGuess.dll";

// The factory loads Quillet when the engine registers its factories: the
// name is chosen before the scene exists and restored after it is gone.
struct QuilletChoice {
    // A null name leaves the configured library in place, which is how a test asks for the real
    // one.
    explicit QuilletChoice(const char* name)
    {
        if (name)
            AlgorithmLibraries::setName(OL_QUILLET, name);
    }
    ~QuilletChoice() { AlgorithmLibraries::restoreNames(); }
};

// The order of the bases matters: C++ constructs QuilletChoice before NodeScene and destroys it
// after, so the name is set before the engine loads its libraries. With the bases swapped the
// engine would start with the default name.
struct ToneScene : QuilletChoice, NodeScene {
    // Member initializers run in the order of declaration, so the three entities exist by the time
    // the node below is created with their names.
    CImageEntity* in = entity("In");
    CImageEntity* merged = entity("Merged");
    CImageEntity* out = entity("Out");
    // "In" and "Merged" -> ToneMap -> "Out", then "Next" in the chain.
    CAlgorithmToneMapping* node = NodeScene::node<CAlgorithmToneMapping>(
        "AlgorithmToneMapping", "ToneMap",
        {{"source_name", "In"}, {"merge_result_name", "Merged"}, {"target_name", "Out"}});
    // Stays null for the real library and for a library without the recording entry, so last() may
    // be called only when this is set.
    LastTmoCallFunc lastCall = nullptr;

    // `library` null: the real Quillet. The stand-in's XDll returns `result`
    // and its bestGuessOffset `offset`.
    explicit ToneScene(const char* library = Recording, int result = 0, float offset = 1.0f)
        : QuilletChoice(library)
    {
        if (library) {
            // Asks this engine's own library manager for the name its factory was given. load has
            // to return an object even for a file that does not exist, because the "NoFile" case
            // calls getSymbol on it.
            CDynLib* loaded = base->getDynLibManager()->load(library);
            lastCall = reinterpret_cast<LastTmoCallFunc>(loaded->getSymbol("brivaneLastTmoCall"));
            if (auto reset = reinterpret_cast<ResetTmoFunc>(loaded->getSymbol("brivaneResetTmo")))
                reset(result, offset);
        }
    }
    const RecordedTmoCall& last() const { return *lastCall(); }
    int error(QString* message = nullptr) { return node->getLastError(message); }
    // Runs with `type` without the change handler running the node first.
    void runWith(CAlgorithmToneMapping::EToneMappingType type)
    {
        // With work disabled the type change starts nothing, so work(true) is the single run.
        // Checks such as calls == 1 and next->works == 1 depend on that. Work stays enabled
        // afterwards, so a later setter can start a run of its own.
        node->enableWork(false);
        node->setTMOType(type);
        node->enableWork(true);
        node->work(true);
    }
};

// A planar merge result of W x H with a luminance ramp (0.01 .. 10.01) and
// its record, as the merge node leaves it.
tomParam fillMergeResult(CImageEntity* entity, int width, int height)
{
    // Takes width before height, the reverse of cv::Mat's rows and columns: a result of 7 x 5
    // belongs to cv::Mat(5, 7, ...).
    Vesk::CPlanarImage planar(width, height);
    // The planes hold the constants 0.8, 1.0 and 1.2, so they differ from one another.
    for (int p = 0; p < 3; ++p)
        std::fill(planar.plane(p), planar.plane(p) + planar.planeSize(), 0.8f + 0.2f * p);
    std::vector<float> table(planar.planeSize());
    // The ramp starts at 0.01 and stays just below 10.01. For 7 x 5 the last of the 35 values is
    // 0.01 + 10 * 34 / 35, about 9.72.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = 0.01f + 10.0f * static_cast<float>(i) / static_cast<float>(table.size());
    tomParam record;
    // The ramp rises, so its last value is the maximum and its first the minimum.
    record.maxLuminance = table.back();
    record.minLuminance = table.front();
    // Deliberately different from the true minimum of 0.01, so that a test can tell which of the
    // two the node passed on.
    record.clampedMinLuminance = 0.02f;
    record.dynamicRange = 22.0f;
    record.keyOffset = 0.5f;
    record.luminance = table.data();
    entity->addImage(planar.mat());
    entity->setTomParam(&record, width, height);
    // Until here record.luminance points into the local vector, which dies on return. Reading the
    // record back replaces it with the entity's pointer, which tests compare with the address the
    // operator receives. It is valid no longer than the entity keeps that table.
    entity->getTomParam(&record); // the entity's own table
    return record;
}

// Size and type are compared first because cv::norm throws on pictures that do not match. An
// infinity norm of 0 then means that no channel of any pixel differs.
bool equal(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// The stand-in's pattern: byte c of pixel x on row y is x + 2y + 3c (mod 256).
bool holdsPattern(const cv::Mat& picture)
{
    // The picture has to be CV_8UC3, since at<cv::Vec3b> does not convert. Example: x = 6, y = 4,
    // c = 2 gives 6 + 8 + 6 = 20. An empty picture passes, as there is nothing to compare.
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            for (int c = 0; c < 3; ++c)
                if (picture.at<cv::Vec3b>(y, x)[c] != static_cast<uchar>((x + 2 * y + 3 * c) & 255))
                    return false;
    return true;
}

const TMOTables& referenceTables()
{
    // The lambda is called on the spot, so the tables are built once, on first use, and shared by
    // the parameterized tests.
    static TMOTables tables = [] {
        TMOTables t;
        t.build();
        return t;
    }();
    return tables;
}

// Compares bit by bit, with no tolerance for floats. The table must hold at least as many elements
// as the reference, because that many are read.
template <typename T> bool sameTable(const T* table, const std::vector<T>& reference)
{
    return table && std::memcmp(table, reference.data(), reference.size() * sizeof(T)) == 0;
}

} // namespace

// --- The block, field by field --------------------------------------------------

struct OperatorCase {
    const char* name;
    CAlgorithmToneMapping::EToneMappingType type;
    // Which tables the operator must receive, in the order of the initializers below: the Balancer
    // gets all five, the Enhancer linearToSrgb and eighth, the Compressor srgbToLinear and exp.
    bool srgbToLinear, linearToSrgb, log, exp, eighth;
};

class ToneMappingBlock : public ::testing::TestWithParam<OperatorCase> { };

TEST_P(ToneMappingBlock, EveryFieldForTheOperator)
{
    ToneScene scene(Recording, 0, 2.0f);
    ASSERT_NE(scene.lastCall, nullptr);
    scene.in->addImage(cv::Mat(5, 7, CV_8UC3, cv::Scalar::all(1)));
    scene.in->addImage(cv::Mat(5, 7, CV_8UC3, cv::Scalar::all(2)));
    const tomParam record = fillMergeResult(scene.merged, 7, 5);
    // Five setters follow. With work enabled their changes could run the node, and the count of
    // one call below would fail.
    scene.node->enableWork(false);
    // The three strengths differ, so a node that reads another operator's setting produces a wrong
    // number further down.
    scene.node->setLTBStrengthValue(30);
    scene.node->setLTEStrengthValue(40);
    scene.node->setFTCStrengthValue(60);
    scene.node->setLTBLocalLightingValue(25);
    scene.node->setLTEFillLightValue(70);
    scene.node->enableWork(true);
    scene.runWith(GetParam().type);

    QString message;
    ASSERT_EQ(scene.error(&message), AE_NONE) << message.toStdString();
    const RecordedTmoCall& call = scene.last();
    // The recording describes one call, so the fields below are meaningful only if there was
    // exactly one.
    ASSERT_EQ(call.calls, 1);
    const TMOParamBlock& b = call.block;
    EXPECT_EQ(b.width, 7);
    EXPECT_EQ(b.height, 5);
    // Without a resize the operator works on the entity's own planes and luminance table. The
    // addresses are compared, so a copy with equal values would fail.
    EXPECT_EQ(b.planes, Vesk::CPlanarImage(*scene.merged->getImage(0)).data());
    EXPECT_EQ(b.luminance, record.luminance);
    EXPECT_NE(b.work, nullptr);
    // The work buffer must be separate memory, so that writing to it leaves the entity's luminance
    // table as it was.
    EXPECT_NE(b.work, b.luminance);
    EXPECT_EQ(b.maxLuminance, record.maxLuminance);
    // This is the clamped minimum from the record, not the ramp's true minimum of 0.01.
    EXPECT_EQ(b.clampedMinLuminance, 0.02f);
    // The record's keyOffset of 0.5 arrives as the block's midTone.
    EXPECT_EQ(b.midTone, 0.5f);
    EXPECT_EQ(b.reserved, 0);
    EXPECT_TRUE(call.progress);
    ASSERT_NE(scene.out->getImage(0), nullptr);
    // The operator writes straight into the target entity's pixels, so the target has to have its
    // final size before the call.
    EXPECT_EQ(b.output, scene.out->getImage(0)->data);
    // An entity keeps its pictures continuous: the row skip is 0.
    EXPECT_EQ(b.rowSkip, static_cast<int>(scene.out->getImage(0)->step[0]) - 3 * 7);
    // A row of 7 pixels takes 3 * 7 = 21 bytes, and a continuous picture has a step of 21 as well,
    // so nothing is skipped.
    EXPECT_EQ(b.rowSkip, 0);
    EXPECT_TRUE(holdsPattern(*scene.out->getImage(0)));

    // The operator is told only by the tables; the set ones are the shared,
    // exact tables.
    const TMOTables& reference = referenceTables();
    EXPECT_EQ(b.srgbToLinear != nullptr, GetParam().srgbToLinear);
    EXPECT_EQ(b.linearToSrgb != nullptr, GetParam().linearToSrgb);
    EXPECT_EQ(b.logTable != nullptr, GetParam().log);
    EXPECT_EQ(b.expTable != nullptr, GetParam().exp);
    EXPECT_EQ(b.eighthPowerTable != nullptr, GetParam().eighth);
    // A null table passes in these five lines, because the five above have already settled which
    // ones may be null.
    EXPECT_TRUE(!b.srgbToLinear || sameTable(b.srgbToLinear, reference.srgbToLinear));
    EXPECT_TRUE(!b.linearToSrgb || sameTable(b.linearToSrgb, reference.linearToSrgb));
    EXPECT_TRUE(!b.logTable || sameTable(b.logTable, reference.logTable));
    EXPECT_TRUE(!b.expTable || sameTable(b.expTable, reference.expTable));
    EXPECT_TRUE(!b.eighthPowerTable || sameTable(b.eighthPowerTable, reference.eighthPower));

    // Strength, field 32, fill light, the offset's estimate, progress.
    switch (GetParam().type) {
    case CAlgorithmToneMapping::LTB:
        // Strength is inverted: 1 - 30 / 100 = 0.7. Local lighting is treated the same way in the
        // next line, 1 - 25 / 100 = 0.75.
        EXPECT_FLOAT_EQ(b.strength, 0.7f);
        EXPECT_FLOAT_EQ(b.detailOrOffset, 0.75f);
        EXPECT_EQ(b.fillLight, 0.0f);
        // The Balancer fills detailOrOffset from its local lighting, so no estimate is requested.
        EXPECT_EQ(call.guessCalls, 0);
        EXPECT_EQ(scene.channel(3), QStringList({"50", "100"}));
        break;
    case CAlgorithmToneMapping::LTE:
        // 1 - 40 / 100 = 0.6. Fill light is not inverted: 70 becomes 0.7.
        EXPECT_FLOAT_EQ(b.strength, 0.6f);
        EXPECT_FLOAT_EQ(b.fillLight, 0.7f);
        // The estimate of 2 is multiplied by 50 to the power 3/32, about 1.443, which gives about
        // 2.886.
        EXPECT_FLOAT_EQ(b.detailOrOffset, 2.0f * std::pow(50.0f, 3.0f / 32.0f));
        // The Enhancer's first progress comes from the node.
        EXPECT_EQ(scene.channel(3), QStringList({"1", "50", "100"}));
        break;
    default:
        // The Compressor reads its own strength: 1 - 60 / 100 = 0.4. It shares the estimate's
        // scaling with the Enhancer but gets no fill light.
        EXPECT_FLOAT_EQ(b.strength, 0.4f);
        EXPECT_EQ(b.fillLight, 0.0f);
        EXPECT_FLOAT_EQ(b.detailOrOffset, 2.0f * std::pow(50.0f, 3.0f / 32.0f));
        EXPECT_EQ(scene.channel(3), QStringList({"50", "100"}));
        break;
    }
    if (GetParam().type != CAlgorithmToneMapping::LTB) {
        EXPECT_EQ(call.guessCalls, 1);
        // The value is the record's dynamicRange, although the recorded field is called
        // guessMidTone.
        EXPECT_EQ(call.guessMidTone, 22.0);
        EXPECT_TRUE(call.guessKey);
        // The key the node passes in has to hold 0 before the call.
        EXPECT_EQ(call.guessKeyBefore, 0.0f);
        EXPECT_EQ(call.guessMax, record.maxLuminance);
        EXPECT_EQ(call.guessMin, 0.02f); // the clamped minimum
        EXPECT_EQ(call.guessWidth, 7);
        EXPECT_EQ(call.guessHeight, 5);
        EXPECT_EQ(call.guessReserved[0], 0);
        EXPECT_EQ(call.guessReserved[1], 0);
        EXPECT_EQ(call.guessReserved[2], 0);
        // The estimate is computed from the same table as the operator's, not from a copy.
        EXPECT_EQ(call.guessLuminance, record.luminance);
    }
    // The successor in the chain runs once, which also shows that the setters above started no
    // run.
    EXPECT_EQ(scene.next->works, 1);
}

INSTANTIATE_TEST_SUITE_P(Operators, ToneMappingBlock,
                         ::testing::Values(OperatorCase{"Balancer", CAlgorithmToneMapping::LTB, true, true, true, true, true},
                                           OperatorCase{"Enhancer", CAlgorithmToneMapping::LTE, false, true, false, false, true},
                                           OperatorCase{"Compressor", CAlgorithmToneMapping::FTC, true, false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One number serves as both strength and local lighting, so a single run checks the clamping of
// two settings.
struct ClampCase {
    const char* name;
    int value;
    float strength; // field 28
    float detail; // field 32 of the Balancer (local lighting = value)
};

class ToneMappingClamp : public ::testing::TestWithParam<ClampCase> { };

TEST_P(ToneMappingClamp, StrengthAndLocalLighting)
{
    ToneScene scene;
    scene.in->addImage(cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(1)));
    fillMergeResult(scene.merged, 4, 3);
    scene.node->enableWork(false);
    scene.node->setLTBLocalLightingValue(GetParam().value);
    scene.node->setTMOType(CAlgorithmToneMapping::LTB);
    scene.node->enableWork(true);
    // Work is enabled again by now, so this change triggers the run. Calling work(true) as well
    // would make it two calls.
    scene.node->setLTBStrengthValue(GetParam().value); // runs the node
    ASSERT_EQ(scene.last().calls, 1);
    EXPECT_EQ(scene.last().block.strength, GetParam().strength);
    EXPECT_EQ(scene.last().block.detailOrOffset, GetParam().detail);
}

// The value is limited to 0..100 and then inverted: 150 counts as 100 and gives 0, -5 counts as 0
// and gives 1, and 50 gives 0.5. These results are exact in float, so the test can use EXPECT_EQ.
INSTANTIATE_TEST_SUITE_P(Values, ToneMappingClamp,
                         ::testing::Values(ClampCase{"Above", 150, 0.0f, 0.0f}, ClampCase{"Below", -5, 1.0f, 1.0f},
                                           ClampCase{"Top", 100, 0.0f, 0.0f}, ClampCase{"Half", 50, 0.5f, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OffsetCase {
    const char* name;
    float raw;
    float offset;
};

class ToneMappingOffset : public ::testing::TestWithParam<OffsetCase> { };

// The estimate's scaling, the negative branch included (Quillet itself never
// returns a negative estimate).
TEST_P(ToneMappingOffset, ScaledEstimate)
{
    ToneScene scene(Recording, 0, GetParam().raw);
    scene.in->addImage(cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(1)));
    fillMergeResult(scene.merged, 4, 3);
    // The Compressor is used because the Balancer would not ask for an estimate.
    scene.runWith(CAlgorithmToneMapping::FTC);
    ASSERT_EQ(scene.last().calls, 1);
    // The tolerance is needed because 1.443 in the table is a rounded value.
    EXPECT_NEAR(scene.last().block.detailOrOffset, GetParam().offset, 1e-3);
}

// A positive estimate is multiplied by about 1.443. The estimate -1 becomes the positive 0.640625,
// so the two signs are not mirror images, and 0 stays 0.
INSTANTIATE_TEST_SUITE_P(Estimates, ToneMappingOffset,
                         ::testing::Values(OffsetCase{"MinusOne", -1.0f, 0.640625f}, OffsetCase{"One", 1.0f, 1.443f},
                                           OffsetCase{"Zero", 0.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The merge result's size decides: the target is re-made when it differs.
TEST(ToneMappingTarget, MadeToTheMergeResultsSize)
{
    // Three sizes compete: 9 x 9 in the source, 8 x 6 in the merge result and 2 x 2 in the target,
    // which has the wrong depth as well.
    ToneScene scene;
    scene.in->addImage(cv::Mat(9, 9, CV_8UC3, cv::Scalar::all(1)));
    scene.in->addImage(cv::Mat(9, 9, CV_8UC3, cv::Scalar::all(2)));
    fillMergeResult(scene.merged, 8, 6); // an aligned bracket's crop
    scene.out->addImage(cv::Mat(2, 2, CV_16UC3));
    scene.runWith(CAlgorithmToneMapping::LTB);
    ASSERT_EQ(scene.error(), AE_NONE);
    // The unsuitable picture is replaced. A second one next to it would leave consumers of picture
    // 0 with the old one.
    ASSERT_EQ(scene.out->getImageCount(), 1);
    EXPECT_EQ(scene.out->getImage(0)->cols, 8);
    EXPECT_EQ(scene.out->getImage(0)->rows, 6);
    EXPECT_EQ(scene.out->getImage(0)->type(), CV_8UC3);
    EXPECT_TRUE(holdsPattern(*scene.out->getImage(0)));
}

TEST(ToneMappingResizeMerge, OperatorReceivesTheFitSize)
{
    ToneScene scene;
    scene.in->addImage(cv::Mat(1, 1, CV_8UC3));
    scene.in->addImage(cv::Mat(1, 1, CV_8UC3)); // the merge node's placeholders
    const tomParam record = fillMergeResult(scene.merged, 2000, 1000);
    // Asks the node to shrink the merge result before the operator sees it.
    scene.node->setResizeMerge(true);
    scene.runWith(CAlgorithmToneMapping::LTB);
    ASSERT_EQ(scene.error(), AE_NONE);
    const RecordedTmoCall& call = scene.last();
    // The longer side of 2000 is brought to 1800, a factor of 0.9, so the height of 1000 becomes
    // 900.
    EXPECT_EQ(call.block.width, 1800);
    EXPECT_EQ(call.block.height, 900);
    // Scaling needs a table of its own, because writing the smaller one into the entity would
    // spoil the full-size result.
    EXPECT_NE(call.block.luminance, record.luminance);
    // The ramp scaled: its ends stay near the entity's own.
    EXPECT_NEAR(call.firstLuminance, record.luminance[0], 0.01);
    // Scaling averages neighbours at the edges, but the ramp rises by just 0.000005 per value, so
    // 0.01 leaves ample room.
    EXPECT_NEAR(call.lastLuminance, record.luminance[2000 * 1000 - 1], 0.01);
    EXPECT_EQ(scene.out->getImage(0)->cols, 1800);
    EXPECT_EQ(scene.out->getImage(0)->rows, 900);
    // The entity's table is its own still.
    tomParam kept;
    // Read back after the run: the same address here and the width of 2000 below show that the
    // merge result can be used again at full size.
    scene.merged->getTomParam(&kept);
    EXPECT_EQ(kept.luminance, record.luminance);
    EXPECT_EQ(Vesk::CPlanarImage(*scene.merged->getImage(0)).width(), 2000);
}

// A picture's size and the size expected after fitting it.
struct FitCase {
    const char* name;
    int width, height, fitWidth, fitHeight;
};

class ToneMappingFit : public ::testing::TestWithParam<FitCase> { };

TEST_P(ToneMappingFit, Size)
{
    // fitSize is static and depends on its two arguments alone, so no scene is needed.
    const cv::Size size = CAlgorithmToneMapping::fitSize(GetParam().width, GetParam().height);
    EXPECT_EQ(size.width, GetParam().fitWidth);
    EXPECT_EQ(size.height, GetParam().fitHeight);
}

// The longer side is limited to 1800 and the other follows in proportion: 4000 x 3000 gives 3000 *
// 1800 / 4000 = 1350, and 1000 x 2400 gives 1000 * 1800 / 2400 = 750. Sizes at or below the limit
// stay as they are, so nothing is enlarged.
INSTANTIATE_TEST_SUITE_P(Sizes, ToneMappingFit,
                         ::testing::Values(FitCase{"Landscape", 4000, 3000, 1800, 1350},
                                           FitCase{"Wide", 2000, 1000, 1800, 900},
                                           FitCase{"Portrait", 1000, 2400, 750, 1800},
                                           FitCase{"AtTheLimit", 1800, 10, 1800, 10},
                                           FitCase{"Below", 1799, 1799, 1799, 1799}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Without an operator ------------------------------------------------------------

TEST(ToneMappingNone, MergedBracketRunsTheBalancer)
{
    ToneScene scene;
    // Two 1 x 1 pictures stand for a bracket that has been merged already; the real content is in
    // "Merged".
    scene.in->addImage(cv::Mat(1, 1, CV_8UC3));
    scene.in->addImage(cv::Mat(1, 1, CV_8UC3));
    fillMergeResult(scene.merged, 4, 3);
    scene.runWith(CAlgorithmToneMapping::NONE);
    EXPECT_EQ(scene.error(), AE_NONE);
    // The node changes its own type and not merely the operator of this run, so the Balancer stays
    // selected afterwards.
    EXPECT_EQ(scene.node->getTOMType(), CAlgorithmToneMapping::LTB);
    EXPECT_EQ(scene.last().calls, 1);
    EXPECT_NE(scene.last().block.logTable, nullptr);
}

TEST(ToneMappingNone, FloatPictureRunsTheBalancer)
{
    // A single picture is enough here: its float depth alone sends the node to the Balancer.
    ToneScene scene;
    scene.in->addImage(cv::Mat(3, 4, CV_32FC3, cv::Scalar::all(0.5)));
    fillMergeResult(scene.merged, 4, 3);
    scene.runWith(CAlgorithmToneMapping::NONE);
    EXPECT_EQ(scene.node->getTOMType(), CAlgorithmToneMapping::LTB);
    EXPECT_EQ(scene.last().calls, 1);
}

TEST(ToneMappingNone, EightBitSourceIsCopiedOrFitted)
{
    ToneScene scene;
    cv::Mat picture(6, 5, CV_8UC3);
    cv::randu(picture, 0, 256);
    scene.in->addImage(picture);
    // A merge result is present, yet the operator must not be called: with one 8-bit picture and
    // the type NONE the target comes from the source.
    fillMergeResult(scene.merged, 5, 6);
    scene.runWith(CAlgorithmToneMapping::NONE);
    ASSERT_EQ(scene.error(), AE_NONE);
    EXPECT_EQ(scene.node->getTOMType(), CAlgorithmToneMapping::NONE);
    EXPECT_EQ(scene.last().calls, 0);
    EXPECT_TRUE(equal(*scene.out->getImage(0), picture));
    // The target has pixels of its own, so a later node can write to it without changing the
    // test's picture.
    EXPECT_NE(scene.out->getImage(0)->data, picture.data);
    EXPECT_EQ(scene.next->works, 1);

    // On this road the source decides the size: 4000 x 3000 is fitted to 1800 x 1350, while the
    // merge result of 2 x 2 has no influence.
    ToneScene large;
    large.in->addImage(cv::Mat(3000, 4000, CV_8UC3, cv::Scalar(10, 20, 30)));
    fillMergeResult(large.merged, 2, 2);
    large.node->setResizeNone(true);
    large.runWith(CAlgorithmToneMapping::NONE);
    ASSERT_EQ(large.error(), AE_NONE);
    EXPECT_EQ(large.out->getImage(0)->cols, 1800);
    EXPECT_EQ(large.out->getImage(0)->rows, 1350);
    // Interpolating a uniform picture keeps its colour, so a single pixel in the middle can be
    // compared exactly.
    EXPECT_EQ(large.out->getImage(0)->at<cv::Vec3b>(700, 900), cv::Vec3b(10, 20, 30));
}

namespace {

// Kept at namespace scope because the loader is installed as a plain function pointer and cannot
// carry state.
cv::Mat g_preview; // what the injected loader answers
QString g_previewPath;

cv::Mat injectedPreview(const QString& path)
{
    // Notes the path and answers the prepared picture whatever the path is, so a test can check
    // the name and the result separately.
    g_previewPath = path;
    return g_preview;
}

// Puts the test's loader in place for one test.
struct InjectedPreview {
    // Clears the path left by an earlier test, so that a recorded path belongs to the current one.
    explicit InjectedPreview(const cv::Mat& preview)
    {
        g_preview = preview;
        g_previewPath.clear();
        RawPreview::setLoader(&injectedPreview);
    }
    // Takes the loader out even when an ASSERT leaves the test early, and drops the shared picture
    // so that it does not reach the next test.
    ~InjectedPreview()
    {
        RawPreview::setLoader(nullptr);
        g_preview = cv::Mat();
    }
};

// A dark picture: its largest values are 3510, 4520 and 8400 of 65535, so nothing overflows. Each
// channel follows its own rule, so swapped channels or axes are noticed.
cv::Mat rawPicture()
{
    cv::Mat picture(6, 8, CV_16UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3w>(y, x) = cv::Vec3w(static_cast<ushort>(x * 500 + 10), static_cast<ushort>(y * 900 + 20),
                                                    static_cast<ushort>((x + y) * 700));
    return picture;
}

} // namespace

TEST(ToneMappingNone, SixteenBitWithoutAPreviewIsScaled)
{
    ToneScene scene;
    // The braces matter: with parentheses around cv::Mat() this would declare a function, and no
    // loader would be installed.
    InjectedPreview none{cv::Mat()};
    const cv::Mat picture = rawPicture();
    scene.in->addImage(picture);
    fillMergeResult(scene.merged, 8, 6);
    // The name has to be set before the run, since the loader receives it as its path.
    scene.node->setSourceFileName("/photos/IMG_0001.CR2");
    scene.runWith(CAlgorithmToneMapping::NONE);
    ASSERT_EQ(scene.error(), AE_NONE);
    EXPECT_EQ(g_previewPath, "/photos/IMG_0001.CR2");
    const cv::Mat& out = *scene.out->getImage(0);
    ASSERT_EQ(out.type(), CV_8UC3);
    // The conversion cuts off and does not round: 3510 / 65535 * 255 is about 13.66 and becomes
    // 13. The same expression is used here so that both sides cut off alike.
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.at<cv::Vec3b>(y, x)[c],
                          static_cast<uchar>(static_cast<int>(picture.at<cv::Vec3w>(y, x)[c] / 65535.0 * 255.0)));
    EXPECT_EQ(scene.last().calls, 0);
}

// The built-in loader answers an empty picture for what it cannot read: the
// node then takes the plain conversion.
TEST(ToneMappingNone, FreeImageLoaderWithoutAReadableFile)
{
    // Covers an empty path, a missing file, and the same missing file through load, which takes
    // the built-in road only while no test loader is installed.
    EXPECT_TRUE(RawPreview::loadWithFreeImage(QString()).empty());
    EXPECT_TRUE(RawPreview::loadWithFreeImage("/nonexistent/IMG_0001.CR2").empty());
    EXPECT_TRUE(RawPreview::load("/nonexistent/IMG_0001.CR2").empty());
}

// With a preview the picture is moved by the match table of the two
// histograms, pixel by pixel, then brought to 8 bits; resize-none fits it.
TEST(ToneMappingNone, SixteenBitMatchedToTheInjectedPreview)
{
    // Grey columns from 120 to 230, much brighter than the 16-bit picture they are matched with.
    cv::Mat preview(10, 12, CV_8UC3);
    for (int y = 0; y < preview.rows; ++y)
        for (int x = 0; x < preview.cols; ++x)
            preview.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<uchar>(120 + x * 10));
    const cv::Mat picture = rawPicture();

    // The expected result is made with the same PreviewMatch functions, so this test fixes which
    // steps the node takes and in what order; it does not judge the match table itself.
    cv::Mat expected = picture.clone();
    // Both histograms are taken before a pixel is changed. The source histogram comes from the
    // untouched picture, as the node must also do it.
    const auto table = PreviewMatch::buildPreviewMatchTable(PreviewMatch::previewHistogram(preview),
                                                            PreviewMatch::sourceHistogram(picture));
    // ptr addresses the row as single 16-bit values, so pixel x begins at 3 * x, and the match is
    // applied to three channels at a time.
    for (int y = 0; y < expected.rows; ++y)
        for (int x = 0; x < expected.cols; ++x)
            PreviewMatch::applyPreviewMatch(expected.ptr<uint16_t>(y) + 3 * x, table);
    cv::Mat expected8;
    ASSERT_TRUE(PreviewMatch::toEightBits(expected, expected8));

    ToneScene scene;
    // No file name is set here. The injected loader ignores the path, so the preview is found all
    // the same.
    InjectedPreview injected(preview);
    scene.in->addImage(picture);
    fillMergeResult(scene.merged, 8, 6);
    scene.runWith(CAlgorithmToneMapping::NONE);
    ASSERT_EQ(scene.error(), AE_NONE);
    EXPECT_TRUE(equal(*scene.out->getImage(0), expected8));
    // The bright preview lifts the dark picture.
    EXPECT_GT(cv::mean(*scene.out->getImage(0))[1], cv::mean(picture)[1] / 257.0 + 20.0);
    // The source itself is untouched.
    EXPECT_TRUE(equal(*scene.in->getImage(0), picture));

    // The preview injected above is still in place. The height of 1900 is the longer side and
    // becomes 1800, and the width becomes 950 * 1800 / 1900 = 900.
    ToneScene fitted;
    fitted.in->addImage(cv::Mat(1900, 950, CV_16UC3, cv::Scalar(1000, 2000, 3000)));
    fillMergeResult(fitted.merged, 2, 2);
    fitted.node->setResizeNone(true);
    fitted.runWith(CAlgorithmToneMapping::NONE);
    ASSERT_EQ(fitted.error(), AE_NONE);
    EXPECT_EQ(fitted.out->getImage(0)->rows, 1800);
    EXPECT_EQ(fitted.out->getImage(0)->cols, 900);
    EXPECT_EQ(fitted.out->getImage(0)->type(), CV_8UC3);
}

// --- Failures ---------------------------------------------------------------------

TEST(ToneMappingFailure, MissingPictures)
{
    ToneScene scene;
    // Source and merge result are both without a picture, and the source is reported first.
    scene.runWith(CAlgorithmToneMapping::LTB);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_MISSING_IMAGE);
    EXPECT_EQ(message, "Can not execute tone mapping algorithm with none image source:In");
    // The message kept as the last error is also logged, and exactly once.
    EXPECT_EQ(scene.count(message, LML_ROUTINE, 0), 1);

    scene.in->addImage(cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(1)));
    // The type is already set and work is enabled, so a plain run is enough. With the source
    // present the complaint moves on to "Merged".
    scene.node->work(true);
    EXPECT_EQ(scene.error(&message), AE_MISSING_IMAGE);
    EXPECT_EQ(message, "Can not execute tone mapping algorithm with none image source:Merged");
    EXPECT_EQ(scene.next->works, 0);
    EXPECT_EQ(scene.last().calls, 0);
}

TEST(ToneMappingFailure, MissingEntitiesPassThroughSilently)
{
    ToneScene scene;
    // Here the entity itself is missing, not just its picture. That is no error: the node does
    // nothing and lets the chain continue.
    scene.node->setTargetEntityName("NONE");
    scene.runWith(CAlgorithmToneMapping::LTB);
    EXPECT_EQ(scene.error(), AE_NONE);
    // At least one and not exactly one, because setTargetEntityName is called with work enabled
    // and may start a run before runWith does.
    EXPECT_GE(scene.next->works, 1);
    EXPECT_EQ(scene.last().calls, 0);
}

TEST(ToneMappingFailure, UnknownTypeCallsNothingAfterSizingTheTarget)
{
    ToneScene scene;
    scene.in->addImage(cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(1)));
    fillMergeResult(scene.merged, 4, 3);
    scene.node->enableWork(false);
    // 7 is outside the enumeration's named operators, so it gets past the setter and is rejected
    // during the run.
    scene.node->setTMOType(static_cast<CAlgorithmToneMapping::EToneMappingType>(7));
    scene.node->enableWork(true);
    scene.node->work(true);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_BAD_VALUE);
    EXPECT_EQ(scene.count(message, LML_ROUTINE, 0), 1);
    EXPECT_EQ(scene.last().calls, 0);
    EXPECT_EQ(scene.next->works, 0);
    ASSERT_NE(scene.out->getImage(0), nullptr);
    // The target already has the merge result's width, which shows that it is sized before the
    // type is examined.
    EXPECT_EQ(scene.out->getImage(0)->cols, 4);
    // countNonZero accepts one channel only, so reshape(1) lays the three channels side by side.
    // Zero everywhere means that nothing was drawn.
    EXPECT_EQ(cv::countNonZero(scene.out->getImage(0)->reshape(1)), 0);
}

// planar selects the layout of the merge result, table whether a luminance record goes with it.
struct UnusableCase {
    const char* name;
    bool planar;
    bool table;
};

class ToneMappingUnusable : public ::testing::TestWithParam<UnusableCase> { };

TEST_P(ToneMappingUnusable, MergeResultIsRefusedBeforeAnyCall)
{
    ToneScene scene;
    scene.in->addImage(cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(1)));
    if (GetParam().planar)
        scene.merged->addImage(Vesk::CPlanarImage(4, 3).mat());
    else
        scene.merged->addImage(cv::Mat(3, 4, CV_32FC3, cv::Scalar::all(1)));
    if (GetParam().table) {
        // 4 x 3 = 12 values, one per pixel. The vector is gone before the run, so the entity
        // cannot rely on the test's memory.
        std::vector<float> table(12, 1.0f);
        tomParam record;
        record.luminance = table.data();
        scene.merged->setTomParam(&record, 4, 3);
    }
    scene.runWith(CAlgorithmToneMapping::FTC);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_UNUSABLE_IMAGE);
    EXPECT_TRUE(message.contains("Merged")) << message.toStdString();
    EXPECT_EQ(scene.last().calls, 0);
    // The Compressor would need an estimate, so this shows that the result is refused even before
    // that first call into the library.
    EXPECT_EQ(scene.last().guessCalls, 0);
    EXPECT_EQ(scene.next->works, 0);
}

// Each case lacks just one of the two requirements, so neither check can stand in for the other.
INSTANTIATE_TEST_SUITE_P(Results, ToneMappingUnusable,
                         ::testing::Values(UnusableCase{"InterleavedWithTable", false, true},
                                           UnusableCase{"PlanarWithoutTable", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToneMappingFailure, SixteenBitGreyIsRefused)
{
    ToneScene scene;
    // With the type NONE a 16-bit picture is converted to 8 bits, and that road expects three
    // channels.
    scene.in->addImage(cv::Mat(3, 4, CV_16UC1, cv::Scalar::all(100)));
    fillMergeResult(scene.merged, 4, 3);
    scene.runWith(CAlgorithmToneMapping::NONE);
    EXPECT_EQ(scene.error(), AE_UNUSABLE_IMAGE);
    EXPECT_EQ(scene.next->works, 0);
}

TEST(ToneMappingFailure, NegativeOperatorResultIsAFailedOperation)
{
    ToneScene scene(Recording, -3);
    scene.in->addImage(cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(1)));
    fillMergeResult(scene.merged, 4, 3);
    scene.runWith(CAlgorithmToneMapping::LTE);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_OPERATION_FAILED);
    EXPECT_EQ(scene.count(message, LML_ROUTINE, 0), 1);
    // One call and no successor: the error comes from the operator's result, and the chain stops
    // even though the target was handed over.
    EXPECT_EQ(scene.last().calls, 1);
    EXPECT_EQ(scene.next->works, 0);
}

// entry is the function name that the error message must contain.
struct LibraryCase {
    const char* name;
    const char* library;
    CAlgorithmToneMapping::EToneMappingType type;
    const char* entry;
};

class ToneMappingLibrary : public ::testing::TestWithParam<LibraryCase> { };

// A missing library or entry: -4 naming the entry, nothing called, the target
// as step one sized it, no chain.
TEST_P(ToneMappingLibrary, MissingGivesMinusFour)
{
    ToneScene scene(GetParam().library);
    scene.in->addImage(cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(1)));
    fillMergeResult(scene.merged, 4, 3);
    scene.runWith(GetParam().type);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_MISSING_LIBRARY);
    EXPECT_TRUE(message.contains(GetParam().entry)) << message.toStdString();
    EXPECT_EQ(scene.count(message, LML_ROUTINE, 0), 1);
    EXPECT_EQ(scene.next->works, 0);
    ASSERT_NE(scene.out->getImage(0), nullptr);
    EXPECT_EQ(scene.out->getImage(0)->cols, 4);
    // lastCall is null when the library has no recording. Where it exists, XDll must stay uncalled
    // although it is available, so a missing estimate has to be noticed before the operator
    // starts.
    EXPECT_TRUE(!scene.lastCall || scene.last().calls == 0);
}

// The Compressor needs both entries, and with neither present XDll is the one named. The last two
// cases have XDll and lack the estimate, so bestGuessOffset is named instead.
INSTANTIATE_TEST_SUITE_P(
    Libraries, ToneMappingLibrary,
    ::testing::Values(LibraryCase{"NoFile", "VeskNoSuchLibrary.dll", CAlgorithmToneMapping::LTB, "XDll"},
                      LibraryCase{"NoEntries", "VeskTestNoEntries.dll", CAlgorithmToneMapping::FTC, "XDll"},
                      LibraryCase{"NoEstimateForTheEnhancer", RecordingWithoutGuess, CAlgorithmToneMapping::LTE,
                                  "bestGuessOffset"},
                      LibraryCase{"NoEstimateForTheCompressor", RecordingWithoutGuess, CAlgorithmToneMapping::FTC,
                                  "bestGuessOffset"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToneMappingLibrary, BalancerNeedsNoEstimate)
{
    // The same library makes the Enhancer and the Compressor fail, so success here shows that the
    // estimate is looked for only when the operator uses it.
    ToneScene scene(RecordingWithoutGuess);
    ASSERT_NE(scene.lastCall, nullptr);
    scene.in->addImage(cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(1)));
    fillMergeResult(scene.merged, 4, 3);
    scene.runWith(CAlgorithmToneMapping::LTB);
    EXPECT_EQ(scene.error(), AE_NONE);
    EXPECT_EQ(scene.last().calls, 1);
}

TEST(ToneMappingFactory, EntriesOfTheLoadedLibrary)
{
    ToneScene recording;
    auto* factory = dynamic_cast<CAlgorithmToneMappingFactory*>(recording.node->getFactoryDynamic());
    ASSERT_NE(factory, nullptr);
    EXPECT_NE(factory->getTMOFunc(), nullptr);
    EXPECT_NE(factory->getBestGuessOffsetFunc(), nullptr);
    EXPECT_EQ(factory->getLibraryName(), Recording);

    // The factory is still registered when its library cannot be loaded. It answers null for both
    // functions, and the error appears only when the node runs.
    ToneScene missing("VeskNoSuchLibrary.dll");
    auto* without = dynamic_cast<CAlgorithmToneMappingFactory*>(missing.node->getFactoryDynamic());
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->getTMOFunc(), nullptr);
    EXPECT_EQ(without->getBestGuessOffsetFunc(), nullptr);
}

// --- Progress ---------------------------------------------------------------------

TEST(ToneMappingProgress, NowhereOutsideARun)
{
    ToneScene scene;
    // No run is active on this thread, so there is no log to receive progress.
    EXPECT_EQ(ProgressLog::current(), nullptr);
    // The callback receives just a percentage, without a log or node, so it has to find the log
    // through ProgressLog::current(). Outside a run the value is dropped.
    CAlgorithmToneMapping::toneMappingProgressCallback(40);
    EXPECT_TRUE(scene.channel(3).isEmpty());
    {
        // Makes this engine's log the current one until the block ends.
        ProgressLog::Scope running(scene.base->getLog());
        CAlgorithmToneMapping::toneMappingProgressCallback(40);
    }
    EXPECT_EQ(scene.channel(3), QStringList({"40"}));
    // One line and not two: the value reported before the scope was not kept for later.
    EXPECT_EQ(scene.count("40", LML_ROUTINE, 3), 1);
}

// --- The real Quillet after a real merge ----------------------------------------------

namespace {

// The merge node of the same engine fills "Merged" from the bracket in "In".
CAlgorithmMerge* addMerge(ToneScene& scene)
{
    // The target is the entity that the tone-mapping node reads as its merge result, so the two
    // nodes are linked by this name alone.
    PropertyValueMap values;
    values.insert("source_name", text("In"));
    values.insert("target_name", text("Merged"));
    return dynamic_cast<CAlgorithmMerge*>(scene.create("AlgorithmMerge", "Merge", nullptr, values));
}

} // namespace

// depth is the bit depth of the exposures, so each operator is tried on an 8-bit and a 16-bit
// bracket.
struct RealCase {
    const char* name;
    int depth;
    CAlgorithmToneMapping::EToneMappingType type;
};

class ToneMappingQuillet : public ::testing::TestWithParam<RealCase> { };

TEST_P(ToneMappingQuillet, BracketThroughMergeAndOperator)
{
    const cv::Mat& truth = courtyardScene();
    // Null selects the real library. lastCall stays null, so this test must not use last().
    ToneScene scene(nullptr);
    // Three exposures, two stops below, at and two stops above the middle one, are made from a
    // scene whose true values are known.
    for (double ev : {-2.0, 0.0, 2.0})
        ASSERT_TRUE(scene.in->addImage(BracketSynth::expose(truth, ev, GetParam().depth)));
    CAlgorithmMerge* merge = addMerge(scene);
    ASSERT_NE(merge, nullptr);
    // The merge has to finish first: it supplies the planar picture and the luminance record
    // without which the operator refuses to start.
    merge->work(true);
    ASSERT_EQ(merge->getLastError(nullptr), AE_NONE);
    scene.node->enableWork(false);
    scene.node->setLTBStrengthValue(60);
    scene.node->setLTEStrengthValue(60);
    scene.node->setFTCStrengthValue(60);
    scene.node->setLTBLocalLightingValue(40);
    scene.node->setLTEFillLightValue(30);
    scene.node->enableWork(true);
    scene.runWith(GetParam().type);

    QString message;
    ASSERT_EQ(scene.error(&message), AE_NONE) << message.toStdString();
    const cv::Mat& out = *scene.out->getImage(0);
    ASSERT_EQ(out.type(), CV_8UC3);
    ASSERT_EQ(out.cols, truth.cols);
    ASSERT_EQ(out.rows, truth.rows);
    double low = 0, high = 0;
    // minMaxLoc finds positions in single-channel data only, and reshape(1) provides that view
    // without copying.
    cv::minMaxLoc(out.reshape(1), &low, &high);
    // A flat or nearly black result would have the right size and type too, so some contrast is
    // demanded.
    EXPECT_GT(high - low, 100.0);

    std::vector<double> shown, scene_;
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const cv::Vec3b p = out.at<cv::Vec3b>(y, x);
            const cv::Vec3f t = truth.at<cv::Vec3f>(y, x);
            // OpenCV stores blue first, so 0.114 belongs to channel 0 and 0.299 to channel 2. The
            // true scene is weighted in the same way.
            shown.push_back(0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]);
            scene_.push_back(0.114 * t[0] + 0.587 * t[1] + 0.299 * t[2]);
        }
    // Tone mapping bends the brightness scale, so values cannot be compared directly. Ranks can:
    // what is brighter in the scene should mostly be brighter in the picture.
    EXPECT_GT(rankCorrelation(shown, scene_), 0.9);
    EXPECT_EQ(scene.channel(3).last(), "100");
    EXPECT_EQ(scene.node->getTOMType(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Brackets, ToneMappingQuillet,
                         ::testing::Values(RealCase{"EightBitBalancer", CV_8U, CAlgorithmToneMapping::LTB},
                                           RealCase{"EightBitEnhancer", CV_8U, CAlgorithmToneMapping::LTE},
                                           RealCase{"EightBitCompressor", CV_8U, CAlgorithmToneMapping::FTC},
                                           RealCase{"SixteenBitBalancer", CV_16U, CAlgorithmToneMapping::LTB},
                                           RealCase{"SixteenBitEnhancer", CV_16U, CAlgorithmToneMapping::LTE},
                                           RealCase{"SixteenBitCompressor", CV_16U, CAlgorithmToneMapping::FTC}),
                         [](const auto& info) { return std::string(info.param.name); });

// The merged bracket left as placeholders with the type NONE: the Balancer
// runs on the real library, shrunk for the interactive road.
TEST(ToneMappingQuilletRoads, PlaceholdersWithNoneAndResizeMerge)
{
    ToneScene scene(nullptr);
    for (double ev : {-2.0, 0.0, 2.0})
        ASSERT_TRUE(scene.in->addImage(BracketSynth::expose(courtyardScene(), ev, CV_8U)));
    CAlgorithmMerge* merge = addMerge(scene);
    merge->work(true);
    // The merge has replaced the exposures, so the tone-mapping node cannot take its size or
    // pixels from the source.
    ASSERT_EQ(scene.in->getImage(0)->cols, 1); // placeholders
    scene.node->setResizeMerge(true);
    scene.runWith(CAlgorithmToneMapping::NONE);
    ASSERT_EQ(scene.error(), AE_NONE);
    EXPECT_EQ(scene.node->getTOMType(), CAlgorithmToneMapping::LTB);
    // The width stays that of the scene, because fitting leaves a picture within the 1800 limit
    // unchanged.
    EXPECT_EQ(scene.out->getImage(0)->cols, courtyardScene().cols);
    EXPECT_FALSE(scene.channel(3).isEmpty());
}

// Two engines tone-map on two threads while a third destroys its nodes: each
// engine's log receives the progress of its own runs only.
TEST(ToneMappingQuilletRoads, TwoEnginesOnTwoThreadsWhileAThirdDestroysItsNodes)
{
    constexpr int Runs = 3;
    // Held by pointers so that the third scene can be destroyed in the middle of the test.
    auto first = std::make_unique<ToneScene>(nullptr);
    auto second = std::make_unique<ToneScene>(nullptr);
    auto third = std::make_unique<ToneScene>(nullptr);
    // The two placeholders make each source look like a merged bracket.
    for (ToneScene* scene : {first.get(), second.get(), third.get()}) {
        scene->in->addImage(cv::Mat(1, 1, CV_8UC3));
        scene->in->addImage(cv::Mat(1, 1, CV_8UC3));
    }
    fillMergeResult(first->merged, 96, 64);
    fillMergeResult(second->merged, 64, 96);
    fillMergeResult(third->merged, 8, 8);
    // The third engine completes a run first, so it has used the library before it is destroyed.
    // Its progress lines are counted now because its log goes with it.
    third->runWith(CAlgorithmToneMapping::LTB);
    ASSERT_EQ(third->error(), AE_NONE);
    const int thirdLines = third->channel(3).size();

    // Counts the threads that have begun, so that the destruction below does not happen before
    // both are under way.
    std::atomic<int> started{0};
    auto run = [&started](ToneScene* scene) {
        ++started;
        // The strengths are 20, 40 and 60, a new value on each pass, so each one counts as a
        // change and starts a run.
        for (int i = 1; i <= Runs; ++i)
            scene->node->setLTEStrengthValue(i * 20); // changes run the node
    };
    for (ToneScene* scene : {first.get(), second.get()}) {
        // The type is set while work is disabled. Otherwise this change could add a run and the
        // totals below would exceed Runs.
        scene->node->enableWork(false);
        scene->node->setTMOType(CAlgorithmToneMapping::LTE);
        scene->node->enableWork(true);
    }
    std::thread a(run, first.get());
    std::thread b(run, second.get());
    while (started < 2)
        std::this_thread::yield();
    // Destroys the whole third scene, nodes and engine included, while the other two may still be
    // inside the operator.
    third.reset();
    // Both threads have to end before the logs and counters are read, as the checks below take no
    // lock.
    a.join();
    b.join();

    for (ToneScene* scene : {first.get(), second.get()}) {
        EXPECT_EQ(scene->error(), AE_NONE);
        // The Enhancer logs one "1" and one "100" per run, so each log must hold exactly three of
        // both. A line that strayed into the other engine's log would raise one count and lower
        // the other.
        EXPECT_EQ(scene->count("1", LML_ROUTINE, 3), Runs);
        EXPECT_EQ(scene->count("100", LML_ROUTINE, 3), Runs);
        EXPECT_EQ(scene->next->works, Runs);
    }
    EXPECT_GT(thirdLines, 0);
}
