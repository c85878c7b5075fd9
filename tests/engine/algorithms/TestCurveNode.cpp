// The tone curve node: the natural spline through the editor's control
// points, sampled into 1024 levels and composed into the adjustment context;
// lists it cannot use are reported and record nothing.

#include "AdjustmentNodeScene.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/CAlgorithmCurve.h"
#include "algorithms/CAlgorithmExposure.h"

#include <gtest/gtest.h>

#include <QPolygon>

#include <set>
#include <vector>

using namespace AdjustmentNodes;

namespace {

// Runs the curve node inside a small scene and reads back the table it leaves in the adjustment
// context. A run sets the points, calls fresh() on the scene and then work(true); the checks look
// at the table, the stage flags, the last error and how often the scene's next node worked. Usable
// lists are checked level by level, while unusable ones must leave the table as the node before
// them made it.
struct CurveRun {
    NodeScene scene;
    CAlgorithmCurve* node = nullptr;

    // A null pointer keeps the node's own default curve. That differs from passing an empty
    // polygon, which is set and then refused.
    explicit CurveRun(const QPolygon* points)
    {
        node = scene.node<CAlgorithmCurve>("AlgorithmCurve");
        if (points)
            node->setCurveValue(*points);
        scene.fresh();
        node->work(true);
    }
    const int* curve() const { return scene.context()->toneCurve; }
};

QPolygon list(std::initializer_list<QPoint> points)
{
    return QPolygon(QVector<QPoint>(points));
}

TEST(CurveNode, DefaultDiagonalHasFourteenLevelsOneLower)
{
    CurveRun run(nullptr);
    EXPECT_EQ(run.node->getLastError(nullptr), AE_NONE);
    EXPECT_EQ(run.scene.context()->stageFlags, SAlgColorMap::CurveStage);
    // std::set::count gives 0 or 1, so it can pick the expected level directly: k = 9 must record
    // 8, k = 10 must record 10.
    const std::set<int> lower = {9, 13, 18, 26, 36, 52, 72, 104, 144, 208, 288, 416, 576, 832};
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ(run.curve()[k], lower.count(k) ? k - 1 : k) << k;
    EXPECT_EQ(run.scene.next->works, 1);
}

// The last of the points is not on the curve but gives the width and height the others are
// measured in, with y counted downwards. For {0, 200} with {256, 256} the height is 256 - 200 =
// 56, and 56 * 1023 / 256 = 223.8 is recorded as 223.
struct SplineCase {
    const char* name;
    QPolygon points;
    std::vector<std::pair<int, int>> entries; // level → recorded level
};

class Spline : public testing::TestWithParam<SplineCase> { };

TEST_P(Spline, SamplesTheLevels)
{
    CurveRun run(&GetParam().points);
    EXPECT_EQ(run.node->getLastError(nullptr), AE_NONE);
    for (const auto& [level, expected] : GetParam().entries)
        EXPECT_EQ(run.curve()[level], expected) << "level " << level;
    for (int k = 0; k < 1024; ++k)
        ASSERT_TRUE(run.curve()[k] >= 0 && run.curve()[k] <= 1023) << k;
}

// Both ends are included: range(944, 1023, 1023) gives 80 entries. With from above to, the result
// is empty.
std::vector<std::pair<int, int>> range(int from, int to, int level)
{
    std::vector<std::pair<int, int>> entries;
    for (int k = from; k <= to; ++k)
        entries.emplace_back(k, level);
    return entries;
}

std::vector<std::pair<int, int>> joined(std::vector<std::pair<int, int>> a, const std::vector<std::pair<int, int>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    CurveNode, Spline,
    testing::Values(
        SplineCase{"ThreePointArc",
                   list({{0, 256}, {128, 100}, {256, 0}, {256, 256}}),
                   {{255, 331}, {511, 622}, {767, 843}, {0, 0}, {1023, 1023}}},
        SplineCase{"BlackLifted", list({{0, 200}, {256, 0}, {256, 256}}), {{0, 223}, {1023, 1023}}},
        // Levels 0 to 79 lie left of the first point; the line from it gives
        // 0 at 80.
        SplineCase{"FlatBeyondTheEnds", list({{20, 256}, {236, 0}, {256, 256}}),
                   joined(joined(range(0, 80, 0), {{81, 1}}), range(944, 1023, 1023))},
        // Every sample that falls on a control point takes its level,
        // however wildly the spline swings between them (300 to 301).
        SplineCase{"SamplesOnControlPoints",
                   list({{0, 900}, {100, 50}, {300, 1000}, {301, 600}, {700, 10}, {1023, 400}, {1023, 1023}}),
                   {{0, 123}, {100, 973}, {300, 22}, {301, 422}, {700, 1013}, {1023, 623}}},
        // Points far outside the editor: clipped, never outside 0..1023.
        SplineCase{"FarOutsideIsClipped",
                   list({{-5000, 90000}, {10, -70000}, {20, 80000}, {2000000000, -2000000000}, {100, 100}}),
                   {{0, 1023}}}),
    [](const testing::TestParamInfo<SplineCase>& info) { return info.param.name; });

TEST(CurveNode, ListRoundTripsAsGivenEvenWhenUnusable)
{
    NodeScene scene;
    auto* node = scene.node<CAlgorithmCurve>("AlgorithmCurve");
    for (const QPolygon& points : {list({{0, 200}, {64, 100}, {256, 0}, {256, 256}}), list({{5, 5}}), QPolygon()}) {
        node->setCurveValue(points);
        EXPECT_EQ(node->getCurveValue(), points);
    }
}

struct BadList {
    const char* name;
    QPolygon points;
};

class BadLists : public testing::TestWithParam<BadList> { };

// The exposure node runs first on the same context, so its entry of 257 at level 255 shows that
// the bad list neither reset nor replaced the table.
TEST_P(BadLists, RecordNothingReportAndRunTheChain)
{
    NodeScene scene;
    auto* exposure = scene.node<CAlgorithmExposure>("AlgorithmExposure", "Exposure");
    auto* node = scene.node<CAlgorithmCurve>("AlgorithmCurve", "Curve");
    exposure->setExposureValue(1);
    node->setCurveValue(GetParam().points);
    scene.fresh();
    // Zeroed so that the count at the end covers just the two work() calls below, one pass down
    // the chain for each node.
    scene.next->works = 0;
    exposure->work(true);
    node->work(true);

    // The exposure recorded before the curve node still reaches the picture.
    EXPECT_EQ(scene.context()->toneCurve[255], 257);
    EXPECT_EQ(scene.context()->toneCurve[1023], 1023);
    // The exposure node has already set CurveStage, so the flag shows here that the refusal does
    // not clear it.
    EXPECT_EQ(scene.context()->stageFlags, SAlgColorMap::CurveStage);
    QString message;
    EXPECT_EQ(node->getLastError(&message), AE_BAD_VALUE);
    EXPECT_TRUE(message.startsWith("Can not use the tone curve of Curve: ")) << message.toStdString();
    EXPECT_EQ(scene.lines(message, LML_ROUTINE), 1);
    EXPECT_EQ(scene.next->works, 2);
}

// The rules broken here are: at least two control points besides the size, x strictly increasing,
// and a width and height above zero. {0, 256}, {256, 256} therefore holds a single control point,
// since its last point is the size.
INSTANTIATE_TEST_SUITE_P(
    CurveNode, BadLists,
    testing::Values(BadList{"Empty", QPolygon()}, BadList{"OnlyTheReferenceSize", list({{256, 256}})},
                    BadList{"OneControlPoint", list({{0, 256}, {256, 256}})},
                    BadList{"EqualX", list({{0, 256}, {100, 100}, {100, 50}, {256, 0}, {256, 256}})},
                    BadList{"DecreasingX", list({{0, 256}, {200, 100}, {100, 50}, {256, 0}, {256, 256}})},
                    BadList{"ZeroWidth", list({{0, 256}, {256, 0}, {0, 256}})},
                    BadList{"ZeroHeight", list({{0, 256}, {256, 0}, {256, 0}})},
                    BadList{"NegativeSize", list({{0, 256}, {256, 0}, {-256, -256}})}),
    [](const testing::TestParamInfo<BadList>& info) { return info.param.name; });

TEST(CurveNode, UsableListAfterABadOneClearsTheError)
{
    NodeScene scene;
    auto* node = scene.node<CAlgorithmCurve>("AlgorithmCurve");
    node->setCurveValue(QPolygon());
    node->work(true);
    // Stops here unless the error was really set, since AE_NONE at the end would otherwise prove
    // nothing.
    ASSERT_EQ(node->getLastError(nullptr), AE_BAD_VALUE);
    node->setCurveValue(list({{0, 200}, {256, 0}, {256, 256}}));
    scene.fresh();
    node->work(true);
    EXPECT_EQ(node->getLastError(nullptr), AE_NONE);
    // The same 223 as a first run with this list gives, so the refused list leaves nothing behind.
    EXPECT_EQ(scene.context()->toneCurve[0], 223);
}

} // namespace
