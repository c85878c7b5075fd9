// The global tone nodes (brightness, contrast, exposure, shadows and
// highlights, white and black point, saturation) and the lens nodes
// (vignette, chromatic aberration): what each records in the adjustment
// context, what it leaves alone, and that the work chain always runs on.

#include "AdjustmentNodeScene.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/CAlgorithmAberration.h"
#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmCurve.h"
#include "algorithms/CAlgorithmExposure.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "algorithms/CAlgorithmLensCorrection.h"
#include "algorithms/CAlgorithmLightDark.h"
#include "algorithms/CAlgorithmWhiteBlackPoint.h"
#include "algorithms/ToneCurves.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace AdjustmentNodes;

namespace {

// Sets the values of one or more nodes of a run (in the order they run).
using Setup = std::function<void(NodeScene&, std::vector<CBaseObject*>&)>;

// Builds a Setup that creates one Node and hands it to `set`. The caller names Node explicitly, so
// a generic lambda such as brightness() passes converts to std::function<void(Node*)>. `type` is
// kept as a bare pointer, so it must outlive the Setup; the string literals used here do.
template <typename Node> Setup make(const char* type, std::function<void(Node*)> set)
{
    return [type, set](NodeScene& scene, std::vector<CBaseObject*>& nodes) {
        // The index makes names differ within a run: the first node is Node0, the second Node1.
        Node* node = scene.node<Node>(type, QStringLiteral("Node%1").arg(nodes.size()));
        // A fatal assertion leaves only this lambda, which is why it returns void. The failed node
        // is not added, and the caller carries on with a shorter list.
        ASSERT_NE(node, nullptr) << type;
        set(node);
        // The node joins the list after its values are set, and the list order is the order in
        // which runFresh runs the nodes.
        nodes.push_back(node);
    };
}

Setup brightness(int v)
{
    return make<CAlgorithmGlobalBrightness>("AlgorithmGlobalBrightness", [v](auto* n) { n->setValue(v); });
}
Setup contrast(int v)
{
    return make<CAlgorithmGlobalContrast>("AlgorithmGlobalContrast", [v](auto* n) { n->setValue(v); });
}
Setup exposure(int v)
{
    return make<CAlgorithmExposure>("AlgorithmExposure", [v](auto* n) { n->setExposureValue(v); });
}
// Highlights come first and shadows second, so lightDark(0, 100) changes the shadows alone.
Setup lightDark(int light, int dark)
{
    return make<CAlgorithmLightDark>("AlgorithmLightDark", [light, dark](auto* n) {
        n->setLightValue(light);
        n->setDarkValue(dark);
    });
}
Setup whiteBlack(int white, int black)
{
    return make<CAlgorithmWhiteBlackPoint>("AlgorithmWhiteBlackPoint", [white, black](auto* n) {
        n->setWhiteValue(white);
        n->setBlackValue(black);
    });
}
Setup saturation(int v)
{
    return make<CAlgorithmGlobalSaturation>("AlgorithmGlobalSaturation", [v](auto* n) { n->setValue(v); });
}
Setup lens(int amount, int midpoint)
{
    return make<CAlgorithmLensCorrection>("AlgorithmLensCorrection", [amount, midpoint](auto* n) {
        n->setAmountValue(amount);
        n->setMidpointValue(midpoint);
    });
}
Setup aberration(int red, int blue)
{
    return make<CAlgorithmAberration>("AlgorithmAberration", [red, blue](auto* n) {
        n->setRedValue(red);
        n->setBlueValue(blue);
    });
}

// Makes the nodes, then runs them in order on a fresh context; each run's
// chain reaches the probe.
void runFresh(NodeScene& scene, const std::vector<Setup>& setups)
{
    std::vector<CBaseObject*> nodes;
    for (const Setup& setup : setups)
        setup(scene, nodes);
    scene.fresh();
    scene.next->works = 0;
    for (CBaseObject* node : nodes) {
        node->work(true);
        EXPECT_EQ(node->getLastError(nullptr), AE_NONE) << node->getName().toStdString();
    }
    // One arrival at the probe per node: a node that records nothing must still pass the work on,
    // and none may pass it on twice.
    EXPECT_EQ(scene.next->works, static_cast<int>(nodes.size()));
}

// ---- neutral values --------------------------------------------------------

struct NeutralCase {
    const char* name;
    Setup setup;
};

// Carries no state of its own; each case builds its scene in the test body, so no context leaks
// from one case to the next.
class NeutralValues : public testing::TestWithParam<NeutralCase> { };

TEST_P(NeutralValues, LeaveTheContextUntouchedAndRunTheChain)
{
    NodeScene scene;
    runFresh(scene, {GetParam().setup});
    // Fatal, because the next line dereferences the context.
    ASSERT_NE(scene.context(), nullptr);
    EXPECT_TRUE(isInitial(*scene.context()));
}

// Neutral is wider than zero. Contrast -1 to -3 records nothing, while -4 already records a curve
// (ContrastMinus4 below), and white and black values below 0 act as 0. The smallest int guards the
// arithmetic on such values against overflow.
INSTANTIATE_TEST_SUITE_P(
    ToneNodes, NeutralValues,
    testing::Values(NeutralCase{"Brightness0", brightness(0)}, NeutralCase{"Exposure0", exposure(0)},
                    NeutralCase{"Saturation0", saturation(0)}, NeutralCase{"Contrast0", contrast(0)},
                    NeutralCase{"ContrastMinus1", contrast(-1)}, NeutralCase{"ContrastMinus2", contrast(-2)},
                    NeutralCase{"ContrastMinus3", contrast(-3)}, NeutralCase{"LightDarkBoth0", lightDark(0, 0)},
                    NeutralCase{"WhiteBlack0", whiteBlack(0, 0)}, NeutralCase{"WhiteBlackBelow0", whiteBlack(-7, -3)},
                    NeutralCase{"WhiteBlackFarBelow",
                                whiteBlack(std::numeric_limits<int>::min(), std::numeric_limits<int>::min())}),
    [](const testing::TestParamInfo<NeutralCase>& info) { return info.param.name; });

// ---- tone curves -----------------------------------------------------------

struct CurveCase {
    const char* name;
    // Run in this order on one context, so a later curve acts on the result of an earlier one.
    std::vector<Setup> run;
    std::vector<std::pair<int, int>> entries; // level → recorded level
};

class ToneCurve : public testing::TestWithParam<CurveCase> { };

TEST_P(ToneCurve, RecordsTheLevels)
{
    NodeScene scene;
    runFresh(scene, GetParam().run);
    const SAlgColorMap& c = *scene.context();
    // An exact comparison: the curve stage is switched on and no other stage with it.
    EXPECT_EQ(c.stageFlags, SAlgColorMap::CurveStage);
    for (const auto& [level, expected] : GetParam().entries)
        EXPECT_EQ(c.toneCurve[level], expected) << "level " << level;
    // Every level has to stay within 0 to 1023, also between the listed entries, because a
    // following curve uses it as an index into its own 1024 entries.
    for (int level : c.toneCurve)
        ASSERT_TRUE(level >= 0 && level <= 1023) << level;
}

// The levels cases can be followed by hand. White value 127 puts white at 128 of 255, which is
// level 513 of 1023: 512 * 1023 / 513 gives 1021 and 256 * 1023 / 513 gives 510, both rounded
// down. Black value 1 puts black at level 4, so 4 gives 0 and 5 gives 1. Values past a node's
// range repeat the result at its limit, as brightness 900 does for 150 and exposure -500 for -100.
INSTANTIATE_TEST_SUITE_P(
    ToneNodes, ToneCurve,
    testing::Values(
        CurveCase{"Brightness1", {brightness(1)}, {{1023, 1022}, {255, 258}, {0, 0}}},
        CurveCase{"BrightnessMinus1", {brightness(-1)}, {{255, 251}}},
        CurveCase{"Brightness150", {brightness(150)}, {{0, 682}, {1023, 1022}}},
        CurveCase{"BrightnessMinus150", {brightness(-150)}, {{0, 0}, {1023, 340}}},
        // Clamped to 150.
        CurveCase{"Brightness900", {brightness(900)}, {{0, 682}, {1023, 1022}}},
        CurveCase{"Contrast100", {contrast(100)}, {{359, 0}, {663, 1023}, {511, 511}}},
        CurveCase{"ContrastMinus100", {contrast(-100)}, {{1023, 1022}, {255, 353}, {511, 511}}},
        CurveCase{"ContrastMinus4", {contrast(-4)}, {{511, 511}}},
        CurveCase{"Exposure1", {exposure(1)}, {{255, 257}, {0, 0}, {1023, 1023}}},
        CurveCase{"Exposure100", {exposure(100)}, {{511, 910}}},
        CurveCase{"ExposureMinus100", {exposure(-100)}, {{511, 112}}},
        CurveCase{"ExposureMinus500", {exposure(-500)}, {{511, 112}}},
        CurveCase{"Shadows100", {lightDark(0, 100)}, {{255, 440}}},
        CurveCase{"Highlights100", {lightDark(100, 0)}, {{767, 830}, {511, 511}}},
        CurveCase{"BlackValue1", {whiteBlack(0, 1)}, {{0, 0}, {4, 0}, {5, 1}, {1023, 1023}}},
        CurveCase{"WhiteValue127", {whiteBlack(127, 0)}, {{512, 1021}, {513, 1023}, {256, 510}}},
        CurveCase{"BrightnessThenContrast", {brightness(50), contrast(50)}, {{255, 468}, {511, 995}}}),
    [](const testing::TestParamInfo<CurveCase>& info) { return info.param.name; });

TEST(ToneCurves, ContrastHundredFlattensBothEnds)
{
    int curve[1024];
    ASSERT_TRUE(buildContrastCurve(100, curve));
    for (int i = 0; i <= 359; ++i)
        ASSERT_EQ(curve[i], 0) << i;
    // Together with the loops this pins the exact edges: 360 is the first level above black and
    // 662 the last below white.
    EXPECT_GT(curve[360], 0);
    EXPECT_LT(curve[662], 1023);
    for (int i = 663; i <= 1023; ++i)
        ASSERT_EQ(curve[i], 1023) << i;
}

TEST(ToneCurves, ContrastKeepsTheMiddleAtEveryStrength)
{
    int curve[1024];
    for (int v = -100; v <= 100; ++v) {
        // The builder returns false for strengths that need no curve, and the array is read only
        // after a successful build, since it starts uninitialised.
        if (buildContrastCurve(v, curve)) {
            ASSERT_EQ(curve[511], 511) << v;
        }
    }
}

TEST(ToneCurves, WhiteValuesPastTheClampGiveOneCurve)
{
    int at127[1024], at200[1024];
    ASSERT_TRUE(buildLevelsCurve(whitePointFromValue(127), 0, at127));
    ASSERT_TRUE(buildLevelsCurve(whitePointFromValue(200), 0, at200));
    EXPECT_TRUE(std::equal(std::begin(at127), std::end(at127), std::begin(at200)));
    // The white point stays within 128 to 255 even at the limits of int, where a plain 255 - value
    // would overflow for the smallest one.
    EXPECT_EQ(whitePointFromValue(std::numeric_limits<int>::min()), 255);
    EXPECT_EQ(whitePointFromValue(std::numeric_limits<int>::max()), 128);
}

TEST(ToneCurves, NeutralLightDarkHalfComesOutOneBelow)
{
    // Highlights only: the lower half is built from shadows 0, whose tangent
    // lies just below 1.
    int curve[1024];
    ASSERT_TRUE(buildLightDarkCurve(40, 0, curve));
    int below = 0;
    // Counts the levels that come out exactly one lower: 100 lands a hair below 100 and ends up as
    // 99. Level 0 is left out, having nothing below it. The test asks for more than 400 of the 511
    // levels, not for all of them.
    for (int i = 1; i < 512; ++i)
        below += curve[i] == i - 1 ? 1 : 0;
    EXPECT_GT(below, 400);
}

// The node that runs later looks up the earlier node's output, so exposure before contrast gives
// k[e[i]] and the reverse order e[k[i]]. Swapping the composition in a node would break both
// comparisons.
TEST(ToneCurves, TwoCurvesComposeInTheOrderTheyRun)
{
    NodeScene forward, backward;
    runFresh(forward, {exposure(60), contrast(40)});
    runFresh(backward, {contrast(40), exposure(60)});
    int e[1024], k[1024];
    ASSERT_TRUE(buildExposureCurve(60, e));
    ASSERT_TRUE(buildContrastCurve(40, k));
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(forward.context()->toneCurve[i], k[e[i]]) << i;
        ASSERT_EQ(backward.context()->toneCurve[i], e[k[i]]) << i;
    }
}

TEST(ToneNodes, SettingAValueRecordsAtOnce)
{
    NodeScene scene;
    auto* node = scene.node<CAlgorithmExposure>("AlgorithmExposure");
    // The context is renewed before the setter here, unlike in runFresh, because what the setter
    // itself records is under test. There is no call to work(), and the probe must be reached
    // exactly once.
    scene.fresh();
    node->setExposureValue(1);
    EXPECT_EQ(scene.context()->toneCurve[255], 257);
    EXPECT_EQ(scene.next->works, 1);
}

// ---- saturation ------------------------------------------------------------

TEST(Saturation, GainFromTheValue)
{
    struct Case {
        int value, gain;
    };
    // The gain is 256 + value * 256 / 100 with the fraction dropped towards zero, so 256 means
    // unchanged. For -1, -2.56 becomes -2 and the gain 254; for -33, -84.48 becomes -84 and the
    // gain 172. Values beyond 100 either way are held there, giving 0 or 512.
    for (const Case& c : {Case{-1, 254}, Case{1, 258}, Case{-100, 0}, Case{100, 512}, Case{50, 384}, Case{-33, 172},
                          Case{400, 512}, Case{-400, 0}}) {
        NodeScene scene;
        runFresh(scene, {saturation(c.value)});
        EXPECT_EQ(scene.context()->saturationGain, c.gain) << c.value;
        // The gain acts in the colour stage with the curve (identity here).
        EXPECT_EQ(scene.context()->stageFlags, SAlgColorMap::CurveStage) << c.value;
        const ContextPtr initial = freshContext();
        EXPECT_TRUE(std::equal(std::begin(initial->toneCurve), std::end(initial->toneCurve),
                               std::begin(scene.context()->toneCurve)));
    }
}

// Gains do not multiply up as curves compose: 50 alone gives 384, and the later -1 leaves 254,
// where a product would give about 381.
TEST(Saturation, LaterNodeReplacesTheGain)
{
    NodeScene scene;
    runFresh(scene, {saturation(50), saturation(-1)});
    EXPECT_EQ(scene.context()->saturationGain, 254);
}

// ---- lens ------------------------------------------------------------------

struct LensCase {
    const char* name;
    Setup setup;
    // The values expected in the context, after any limiting by the node.
    int amount, midpoint, red, blue;
};

class LensValues : public testing::TestWithParam<LensCase> { };

TEST_P(LensValues, AreRecordedOnEveryRun)
{
    NodeScene scene;
    runFresh(scene, {GetParam().setup});
    const SAlgColorMap& c = *scene.context();
    EXPECT_EQ(c.vignetteAmount, GetParam().amount);
    EXPECT_EQ(c.vignetteMidpoint, GetParam().midpoint);
    EXPECT_EQ(c.aberrationRed, GetParam().red);
    EXPECT_EQ(c.aberrationBlue, GetParam().blue);
    // Lens values are stored without raising a stage or pipeline flag, unlike the curve and
    // saturation nodes.
    EXPECT_EQ(c.stageFlags, 0);
    EXPECT_EQ(c.pipelineFlags, 0);
}

// The amount is held to -100 to 100 and the midpoint to -150 to 150, while the aberration values
// pass through unlimited, up to the extremes of int. An amount of 0 still records its midpoint.
INSTANTIATE_TEST_SUITE_P(
    LensNodes, LensValues,
    testing::Values(LensCase{"Amount150", lens(150, 0), 100, 0, 0, 0},
                    LensCase{"AmountMinus101", lens(-101, 0), -100, 0, 0, 0},
                    LensCase{"Midpoint200", lens(30, 200), 30, 150, 0, 0},
                    LensCase{"MidpointMinus151", lens(30, -151), 30, -150, 0, 0},
                    LensCase{"AmountZeroKeepsMidpoint", lens(0, 77), 0, 77, 0, 0},
                    LensCase{"AberrationAsItIs", aberration(250, -1000), 0, 0, 250, -1000},
                    LensCase{"AberrationExtremes", aberration(std::numeric_limits<int>::max(),
                                                              std::numeric_limits<int>::min()),
                             0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}),
    [](const testing::TestParamInfo<LensCase>& info) { return info.param.name; });

// Lens nodes have no neutral shortcut: zeros are written like other values. If they were skipped,
// the 40, 20 and 10, 20 of the first two nodes would remain in the context.
TEST(LensNodes, ZeroValuesOverwriteAnEarlierNode)
{
    NodeScene scene;
    runFresh(scene, {lens(40, 20), aberration(10, 20), lens(0, 0), aberration(0, 0)});
    EXPECT_TRUE(isInitial(*scene.context()));
}

// ---- work switched off -----------------------------------------------------

class WorkOff : public testing::TestWithParam<NeutralCase> { };

// Does not use runFresh, which expects the probe to be reached; a node with its work switched off
// must also stop the chain.
TEST_P(WorkOff, LeavesTheContextAsItWas)
{
    NodeScene scene;
    std::vector<CBaseObject*> nodes;
    GetParam().setup(scene, nodes);
    // Guards nodes[0] below, since a failed creation leaves the list empty.
    ASSERT_EQ(nodes.size(), 1u);
    // Switched off after the values are set, and the context is renewed afterwards, so nothing the
    // setters recorded earlier can be mistaken for the result of work().
    disableWork(nodes[0]);
    scene.fresh();
    scene.next->works = 0;
    nodes[0]->work(true);
    EXPECT_TRUE(isInitial(*scene.context()));
    EXPECT_EQ(scene.next->works, 0);
}

// The values are far from neutral on purpose: a neutral tone node leaves the context untouched
// even when switched on, and the test would prove little. The curve node keeps its defaults.
INSTANTIATE_TEST_SUITE_P(
    AdjustmentNodes, WorkOff,
    testing::Values(NeutralCase{"Brightness", brightness(40)}, NeutralCase{"Contrast", contrast(40)},
                    NeutralCase{"Exposure", exposure(40)}, NeutralCase{"LightDark", lightDark(40, 40)},
                    NeutralCase{"WhiteBlack", whiteBlack(40, 40)}, NeutralCase{"Saturation", saturation(40)},
                    NeutralCase{"Lens", lens(40, 40)}, NeutralCase{"Aberration", aberration(40, 40)},
                    NeutralCase{"Colour", make<CAlgorithmColor>("AlgorithmColor",
                                                                [](auto* n) { n->setTempValue(100); })},
                    NeutralCase{"Curve", make<CAlgorithmCurve>("AlgorithmCurve", [](auto*) {})}),
    [](const testing::TestParamInfo<NeutralCase>& info) { return info.param.name; });

} // namespace
