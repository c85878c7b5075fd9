// Bad input across every pipeline node type: each node, alone in a scratch
// scene, meets missing, unusable or tiny pictures, a target entity of size 0
// and the bad values of its own properties. Every case either succeeds or
// answers a negative code with a message; none crashes (the sanitizer build
// runs this), and the source picture stays as it was.

#include "NodeScene.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/CAlgorithmCurve.h"
#include "algorithms/CAlgorithmNode.h"
#include "algorithms/CAlgorithmSave.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CROIMaker.h"
#include "scene/CBuiltinFactories.h"
#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"
#include "scene/tomParam.h"

#include <gtest/gtest.h>

#include <QPolygon>
#include <QVector4D>

#include <opencv2/core.hpp>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ManagerTest;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

// A picture with a gradient, so that a change anywhere shows.
cv::Mat gradient(int width, int height, int type)
{
    cv::Mat picture(height, width, type);
    const double top = CV_MAT_DEPTH(type) == CV_16U ? 65535.0 : 255.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < picture.channels(); ++c) {
                const double v = top * ((x * 7 + y * 13 + c * 50) % 97) / 96.0;
                if (CV_MAT_DEPTH(type) == CV_16U)
                    picture.ptr<ushort>(y)[x * picture.channels() + c] = static_cast<ushort>(v);
                else
                    picture.ptr<uchar>(y)[x * picture.channels() + c] = static_cast<uchar>(v);
            }
    return picture;
}

cv::Mat planarPicture(int width, int height)
{
    CPlanarImage planes(width, height);
    for (std::size_t i = 0; i < planes.planeSize() * CPlanarImage::PlaneCount; ++i)
        planes.data()[i] = 0.01f * static_cast<float>(i % 211);
    return planes.mat();
}

// The bytes of a picture of any layout, with its shape.
struct Snapshot {
    std::vector<int> shape;
    int type = -1;
    std::vector<unsigned char> bytes;

    static Snapshot of(const cv::Mat* picture)
    {
        Snapshot s;
        if (!picture)
            return s;
        s.shape.assign(picture->size.p, picture->size.p + picture->dims);
        s.type = picture->type();
        const cv::Mat copy = picture->isContinuous() ? *picture : picture->clone();
        const std::size_t size = copy.total() * copy.elemSize();
        s.bytes.assign(copy.data, copy.data + size);
        return s;
    }
    bool operator==(const Snapshot& o) const { return shape == o.shape && type == o.type && bytes == o.bytes; }
};

// The scratch scene: "Src" and "Dst", the second entities "Merge" and
// "Blend" that some nodes read, and the node under test between them.
struct BadInputScene : NodeScene {
    CImageEntity* source = entity("Src");
    CImageEntity* target = entity("Dst");
    CImageEntity* merge = entity("Merge");
    CImageEntity* blend = entity("Blend");
    CAlgorithmNode* node = nullptr;
    // The node whose work starts the run: the node itself unless a case
    // puts it in a longer chain.
    CBaseObject* start = nullptr;

    void make(const QString& type, PropertyValueMap values = PropertyValueMap())
    {
        values.insert("source_name", text("Src"));
        values.insert("target_name", text("Dst"));
        if (!values.contains("post_work_object"))
            values.insert("post_work_object", text("Next"));
        values.insert("enable_work", SPropertyValue(PT_BOOL, CAny(false)));
        if (type == "AlgorithmToneMapping") {
            values.insert("merge_result_name", text("Merge"));
            // The Balancer on a small merge result, so that the source cases
            // reach the operator.
            if (!values.contains("tom_type"))
                values.insert("tom_type", SPropertyValue(PT_INT, CAny(1)));
            if (!merge->getImage(0))
                fillMerge(24, 16);
        }
        if (type == "AlgorithmSaveImage")
            values.insert("merge_name", text("Merge"));
        if (type == "AlgorithmImageBlend")
            values.insert("blend_name", text("Blend"));
        node = dynamic_cast<CAlgorithmNode*>(create(type, type + " under test", nullptr, values));
    }

    // A merge result as the merge node leaves it: planes and luminance.
    void fillMerge(int width, int height)
    {
        merge->clearImages();
        merge->addImage(planarPicture(width, height));
        std::vector<float> luminance(static_cast<std::size_t>(width) * height);
        for (std::size_t i = 0; i < luminance.size(); ++i)
            luminance[i] = 0.05f + 0.02f * static_cast<float>(i % 50);
        tomParam record;
        record.maxLuminance = 1.03f;
        record.minLuminance = 0.05f;
        record.clampedMinLuminance = 0.05f;
        record.dynamicRange = 16.0f;
        record.luminance = luminance.data();
        merge->setTomParam(&record, width, height); // keeps its own copy
    }
};

struct PictureCase {
    const char* name;
    std::function<void(BadInputScene&)> prepare;
};

const std::vector<PictureCase>& pictureCases()
{
    static const std::vector<PictureCase> cases = {
        {"NoSourcePicture", [](BadInputScene&) {}},
        {"SixteenBitSource", [](BadInputScene& s) { s.source->addImage(gradient(24, 16, CV_16UC3)); }},
        {"PlanarFloatSource", [](BadInputScene& s) { s.source->addImage(planarPicture(24, 16)); }},
        {"OnePixel", [](BadInputScene& s) { s.source->addImage(gradient(1, 1, CV_8UC3)); }},
        {"GreySource", [](BadInputScene& s) { s.source->addImage(gradient(24, 16, CV_8UC1)); }},
        {"TargetOfSizeZero",
         [](BadInputScene& s) {
             s.source->addImage(gradient(24, 16, CV_8UC3));
             s.target->setWidth(0);
             s.target->setHeight(0);
         }},
    };
    return cases;
}

struct NodeCase {
    QString type;
    PictureCase picture;
};

std::vector<NodeCase> everyNodeWithEveryPicture()
{
    std::vector<NodeCase> cases;
    for (int slot = BFS_ALGORITHM_GLOBAL_CONVERT_GRAY; slot < BFS_COUNT; ++slot)
        for (const PictureCase& picture : pictureCases())
            cases.push_back({CBuiltinFactories::typeName(slot), picture});
    return cases;
}

// Runs the node once and checks the outcome: success, or a negative code
// with a message; the source picture as it was.
int runAndCheck(BadInputScene& scene)
{
    const Snapshot before = Snapshot::of(scene.source->getImage(0));
    const int count = scene.source->getImageCount();
    scene.node->enableWork(true);
    (scene.start ? scene.start : scene.node)->work(true);
    QString message;
    const int code = scene.node->getLastError(&message);
    EXPECT_LE(code, 0);
    if (code < 0) {
        EXPECT_FALSE(message.isEmpty()) << "code " << code;
    }
    EXPECT_EQ(scene.source->getImageCount(), count);
    EXPECT_TRUE(Snapshot::of(scene.source->getImage(0)) == before) << "the source picture changed";
    return code;
}

class EveryNodeBadPicture : public ::testing::TestWithParam<NodeCase> { };

TEST_P(EveryNodeBadPicture, FailsCleanlyAndKeepsTheSource)
{
    BadInputScene scene;
    scene.make(GetParam().type);
    ASSERT_NE(scene.node, nullptr) << GetParam().type.toStdString();
    // The save node writes into the scratch folder.
    if (auto* save = dynamic_cast<CAlgorithmSave*>(scene.node))
        save->setSaveImagePath(scene.dir.filePath("bad.png"));
    GetParam().picture.prepare(scene);
    runAndCheck(scene);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, EveryNodeBadPicture, ::testing::ValuesIn(everyNodeWithEveryPicture()),
                         [](const auto& info) {
                             return info.param.type.toStdString() + "_" + info.param.picture.name;
                         });

// Bad values of the nodes' own settings, on a good 8-bit picture. `make`
// builds the node (with creation values where a setter would refuse the
// value); `set` applies setters afterwards.
struct ValueCase {
    const char* name;
    QString type;
    std::function<void(BadInputScene&)> make;
    std::function<void(BadInputScene&)> set;
    int code = 1; // the answer the case must give; 1 for any allowed one
};

class NodeBadValue : public ::testing::TestWithParam<ValueCase> { };

TEST_P(NodeBadValue, FailsCleanlyAndKeepsTheSource)
{
    BadInputScene scene;
    scene.source->addImage(gradient(24, 16, CV_8UC3));
    scene.target->setWidth(12);
    scene.target->setHeight(8);
    if (GetParam().make)
        GetParam().make(scene);
    else
        scene.make(GetParam().type);
    ASSERT_NE(scene.node, nullptr);
    if (GetParam().set)
        GetParam().set(scene);
    const int code = runAndCheck(scene);
    if (GetParam().code != 1) {
        EXPECT_EQ(code, GetParam().code);
    }
}

std::function<void(BadInputScene&)> region(QVector4D value)
{
    return [value](BadInputScene& s) {
        auto* cutter = dynamic_cast<CROIMaker*>(s.node);
        cutter->setROI(value);
        cutter->needSetRoI(true);
    };
}

std::function<void(BadInputScene&)> radius(double value)
{
    return [value](BadInputScene& s) {
        auto* detail = dynamic_cast<CAlgorithmSmoothAndSharp*>(s.node);
        detail->setAmountValue(80);
        detail->setRadiusValue(value);
    };
}

// The curve node between a begin and an end node, so that the end node
// applies the list to the picture.
std::function<void(BadInputScene&)> curve(QPolygon points)
{
    return [points](BadInputScene& s) {
        PropertyValueMap endValues;
        endValues.insert("source_name", text("Src"));
        endValues.insert("target_name", text("Dst"));
        s.create("AlgorithmGlobalEnd", "End", nullptr, endValues);
        PropertyValueMap values;
        values.insert("post_work_object", text("End"));
        s.make("AlgorithmCurve", values);
        PropertyValueMap beginValues;
        beginValues.insert("post_work_object", text(s.node->getName()));
        s.start = s.create("AlgorithmGlobalBegin", "Begin", nullptr, beginValues);
        dynamic_cast<CAlgorithmCurve*>(s.node)->setCurveValue(points);
    };
}

const int IntMin = std::numeric_limits<int>::min();
const int IntMax = std::numeric_limits<int>::max();

INSTANTIATE_TEST_SUITE_P(
    Values, NodeBadValue,
    ::testing::Values(
        ValueCase {"RegionOutsideThePicture", "ROIMaker", nullptr, region(QVector4D(40, 30, 10, 10)), AE_BAD_VALUE},
        ValueCase {"EmptyRegion", "ROIMaker", nullptr, region(QVector4D(0, 0, 0, 0))},
        ValueCase {"NaNRegion", "ROIMaker", nullptr, region(QVector4D(NaN, 2, 10, NaN)), AE_BAD_VALUE},
        ValueCase {"HugeRegion", "ROIMaker", nullptr, region(QVector4D(-3e9f, 0, 6e9f, 1e30f))},
        ValueCase {"NaNRadius", "AlgorithmSmoothAndSharp", nullptr, radius(std::numeric_limits<double>::quiet_NaN())},
        ValueCase {"HugeRadius", "AlgorithmSmoothAndSharp", nullptr, radius(1e300)},
        ValueCase {"ToneMappingTypeSeven", "AlgorithmToneMapping",
                   [](BadInputScene& s) {
                       PropertyValueMap values;
                       values.insert("tom_type", SPropertyValue(PT_INT, CAny(7)));
                       s.make("AlgorithmToneMapping", values);
                   },
                   nullptr, AE_BAD_VALUE},
        ValueCase {"ToneMappingOfAOnePixelMerge", "AlgorithmToneMapping",
                   [](BadInputScene& s) {
                       s.fillMerge(1, 1);
                       s.make("AlgorithmToneMapping");
                   },
                   nullptr},
        ValueCase {"EnhancerOfAOnePixelMerge", "AlgorithmToneMapping",
                   [](BadInputScene& s) {
                       s.fillMerge(1, 1);
                       PropertyValueMap values;
                       values.insert("tom_type", SPropertyValue(PT_INT, CAny(2)));
                       s.make("AlgorithmToneMapping", values);
                   },
                   nullptr},
        ValueCase {"CurveWithoutPoints", "AlgorithmCurve", curve(QPolygon()), nullptr},
        ValueCase {"CurveOfOnePoint", "AlgorithmCurve", curve(QPolygon({QPoint(100, 100)})), nullptr},
        ValueCase {"CurveOutOfRange", "AlgorithmCurve",
                   curve(QPolygon({QPoint(-500, -40), QPoint(128, 9000), QPoint(100000, -100000)})), nullptr},
        ValueCase {"CurveUnsortedWithRepeats", "AlgorithmCurve",
                   curve(QPolygon({QPoint(200, 10), QPoint(50, 250), QPoint(50, 0), QPoint(200, 10), QPoint(0, 255)})),
                   nullptr},
        ValueCase {"CurveExtremeIntegers", "AlgorithmCurve",
                   curve(QPolygon({QPoint(IntMin, IntMin), QPoint(0, IntMax), QPoint(IntMax, IntMax)})), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
