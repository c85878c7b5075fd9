// The nodes that change whole pictures after tone mapping: blend, grey,
// noise reduction, sharpening, resize, crop and rotation, and the failures
// each reports for pictures it cannot use.

#include "ManagerFixture.h"

#include "algorithms/CAlgorithmGlobalConvertGray.h"
#include "algorithms/CAlgorithmImageBlend.h"
#include "algorithms/CAlgorithmNode.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmResize.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CROIMaker.h"
#include "algorithms/CRotate.h"
#include "algorithms/UnsharpMask.h"
#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"
#include "scene/tomParam.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <limits>

using namespace ManagerTest;

namespace {

SPropertyValue boolValue(bool value) { return SPropertyValue(PT_BOOL, CAny(value)); }

// Scene shared by the tests below. A picture goes into a source entity, a node reads it by entity
// name and writes to the target entity, and then the probe named "Counter" runs as the next link
// of the chain. The probe's works count tells whether, and how often, a node let the chain go on.
struct PictureScene : ManagerScene {
    CImageEntity* entity(const QString& name, const cv::Mat& picture = cv::Mat())
    {
        // The cast gives null when the manager made nothing or another type. An empty picture is
        // not added, so the entity then holds none and getImage(0) stays null until a node makes
        // one.
        auto* e = dynamic_cast<CImageEntity*>(create("ImageEntity", name));
        if (e && !picture.empty())
            e->addImage(picture);
        return e;
    }
    CAlgorithmNode* node(const QString& type, const QString& source = "Source", const QString& target = "Target",
                         PropertyValueMap values = PropertyValueMap())
    {
        // The node finds its entities by these names when it works, so tests can swap or clear an
        // entity's pictures between runs. A node's type is also its object name, so two nodes of
        // one type in a scene share a name and are told apart by the returned pointers.
        values.insert("source_name", text(source));
        values.insert("target_name", text(target));
        values.insert("post_work_object", text("Counter"));
        return dynamic_cast<CAlgorithmNode*>(create(type, type, nullptr, values));
    }
    QString error(CAlgorithmNode* node) const
    {
        // Fetches the message alone. Tests that want the code call getLastError with a null
        // pointer and use its return value.
        QString message;
        node->getLastError(&message);
        return message;
    }
};

// A 4 x 2 picture whose every pixel differs: (x, y) holds (x, y, 7).
cv::Mat numbered(int width = 4, int height = 2)
{
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(y), 7);
    return picture;
}

bool same(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type come first because cv::norm throws on pictures that differ in either; the
    // short circuit turns such a pair into a plain false. A largest difference of 0 then means
    // that every channel of every pixel is equal.
    return a.size == b.size && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

TEST(GreyNode, PureRedBecomesOpenCvsWeightedGrey)
{
    PictureScene scene;
    ProbeNode* counter = scene.probe("Counter");
    // Pictures are in BGR order, so (0, 0, 255) is pure red. Its grey is 0.299 * 255 = 76.2, hence
    // 76, written to all three channels: the target stays a colour picture.
    scene.entity("Source", cv::Mat(2, 3, CV_8UC3, cv::Scalar(0, 0, 255)));
    CImageEntity* target = scene.entity("Target");
    CAlgorithmNode* grey = scene.node("AlgorithmGlobalConvertGray");
    grey->work(true);
    EXPECT_EQ(grey->getLastError(nullptr), AE_NONE);
    ASSERT_NE(target->getImage(0), nullptr);
    EXPECT_TRUE(same(*target->getImage(0), cv::Mat(2, 3, CV_8UC3, cv::Scalar(76, 76, 76))));
    EXPECT_EQ(counter->works, 1);
}

TEST(GreyNode, SixteenBitKeepsItsDepthAndAMissingPictureStillRunsTheChain)
{
    PictureScene scene;
    ProbeNode* counter = scene.probe("Counter");
    CImageEntity* source = scene.entity("Source", cv::Mat(2, 2, CV_16UC3, cv::Scalar(0, 0, 65535)));
    // A target of another format is made anew with the source's.
    CImageEntity* target = scene.entity("Target", cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)));
    CAlgorithmNode* grey = scene.node("AlgorithmGlobalConvertGray");
    grey->work(true);
    ASSERT_EQ(target->getImage(0)->type(), CV_16UC3);
    // 0.299 * 65535 is about 19595. The tolerance of 2 leaves room for the rounding of integer
    // weights, while a result that went through 8 bits would miss it.
    EXPECT_NEAR(target->getImage(0)->at<cv::Vec3w>(1, 1)[0], 0.299 * 65535, 2.0);

    // The entity stays and only its pictures go. The node reports the missing picture but still
    // runs the chain, so the count goes from 1 to 2; the noise and blend nodes stop the chain in
    // failures tested further down.
    source->clearImages();
    grey->work(true);
    EXPECT_EQ(grey->getLastError(nullptr), AE_MISSING_IMAGE);
    EXPECT_EQ(counter->works, 2);
}

TEST(RotateNode, QuarterTurnsAndOtherAngles)
{
    PictureScene scene;
    ProbeNode* counter = scene.probe("Counter");
    const cv::Mat picture = numbered();
    scene.entity("Source", picture);
    CImageEntity* target = scene.entity("Target");
    auto* rotate = dynamic_cast<CRotate*>(scene.node("Rotate"));
    ASSERT_NE(rotate, nullptr);

    rotate->setValue(90); // a change runs the node
    ASSERT_NE(target->getImage(0), nullptr);
    // A copy of its own, because a cv::Mat header shares its pixels and the next turn may write
    // into the same ones.
    const cv::Mat turned = target->getImage(0)->clone();
    EXPECT_EQ(turned.cols, 2);
    EXPECT_EQ(turned.rows, 4);
    // Counter-clockwise: the top-left pixel is the source's top-right one.
    EXPECT_EQ(turned.at<cv::Vec3b>(0, 0), picture.at<cv::Vec3b>(0, 3));
    // A quarter turn sends source column x, row y to column y, row 3 - x. So (3, 0) lands at the
    // top left and (0, 0) at the bottom left, and the 4 x 2 picture becomes 2 x 4.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(turned.at<cv::Vec3b>(3 - x, y), picture.at<cv::Vec3b>(y, x));

    // Three quarter turns bring the source's bottom-left pixel, row 1 column 0, to the top left; a
    // half turn brings the bottom-right one, row 1 column 3.
    rotate->setValue(270);
    EXPECT_EQ(target->getImage(0)->at<cv::Vec3b>(0, 0), picture.at<cv::Vec3b>(1, 0));
    rotate->setValue(180);
    EXPECT_EQ(target->getImage(0)->at<cv::Vec3b>(0, 0), picture.at<cv::Vec3b>(1, 3));

    // Cloned so that the comparison after the next call is with the old pixels and not with the
    // target's own buffer, which would equal itself whatever the node did.
    const cv::Mat before = target->getImage(0)->clone();
    // An angle that is not a quarter turn leaves the target's last picture alone, reports nothing
    // here and still runs the chain. The count of 5 below is one run each for 90, 270, 180, 45 and
    // 0.
    rotate->setValue(45);
    EXPECT_TRUE(same(*target->getImage(0), before));
    rotate->setValue(0);
    EXPECT_TRUE(same(*target->getImage(0), picture));
    EXPECT_EQ(counter->works, 5);

    // Any channel count of 8 bits.
    scene.entity("Grey", cv::Mat(1, 3, CV_8UC1, cv::Scalar(9)));
    // The value is 0 at this point, so setting 90 is a change and runs the node on the new source.
    // The 3 x 1 grey picture comes out 3 rows high, and the target's 8-bit BGR picture gives way
    // to a one-channel one.
    rotate->setSourceEntityName("Grey");
    rotate->setValue(90);
    EXPECT_EQ(rotate->getLastError(nullptr), AE_NONE);
    EXPECT_EQ(target->getImage(0)->type(), CV_8UC1);
    EXPECT_EQ(target->getImage(0)->rows, 3);
}

TEST(ResizeNode, KeepRatioShrinksButNeverEnlarges)
{
    PictureScene scene;
    scene.probe("Counter");
    scene.entity("Source", cv::Mat(3000, 4000, CV_8UC3, cv::Scalar(5, 6, 7)));
    CImageEntity* small = scene.entity("Small");
    // Width and height of an entity without a picture are the box the result must fit. For 4000 x
    // 3000 in 1000 x 1000 the smaller of 1000 / 4000 and 1000 / 3000 counts, 0.25, which gives
    // 1000 x 750.
    small->setWidth(1000);
    small->setHeight(1000);
    CImageEntity* large = scene.entity("Large");
    large->setWidth(5000);
    large->setHeight(5000);
    PropertyValueMap values;
    values.insert("keep_ratio", boolValue(true));
    scene.node("AlgorithmResize", "Source", "Small", values)->work(true);
    ASSERT_NE(small->getImage(0), nullptr);
    EXPECT_EQ(small->getImage(0)->cols, 1000);
    EXPECT_EQ(small->getImage(0)->rows, 750);
    EXPECT_EQ(small->getImage(0)->at<cv::Vec3b>(10, 10), cv::Vec3b(5, 6, 7));

    // The box would allow a factor of 1.25, that is 5000 x 3750, but with keep_ratio the factor
    // stops at 1 and the picture keeps its 4000 x 3000.
    CAlgorithmNode* enlarge = scene.node("AlgorithmResize", "Source", "Large", values);
    enlarge->work(true);
    ASSERT_NE(large->getImage(0), nullptr);
    EXPECT_EQ(large->getImage(0)->cols, 4000);
    EXPECT_EQ(large->getImage(0)->rows, 3000);
}

TEST(ResizeNode, PlanarResultIsScaledWithItsLuminanceTable)
{
    PictureScene scene;
    scene.probe("Counter");
    CPlanarImage planes(4, 2);
    // Each plane holds one constant, 0.25 for plane 0, 0.5 for plane 1 and 0.75 for plane 2.
    // Scaling a constant plane leaves its value, so the check of plane 2 shows that planes are
    // neither mixed nor swapped.
    for (int p = 0; p < CPlanarImage::PlaneCount; ++p)
        planes.planeMat(p).setTo(cv::Scalar(0.25 * (p + 1)));
    CImageEntity* source = scene.entity("Source", planes.mat());
    // One luminance per pixel, row by row: 4 columns by 2 rows, rising from left to right. The
    // size handed to setTomParam has to match these 8 entries.
    float table[8] = {1, 2, 3, 4, 1, 2, 3, 4};
    tomParam record;
    record.maxLuminance = 4.0f;
    record.minLuminance = 1.0f;
    record.keyOffset = 0.5f;
    record.dynamicRange = 14.0f;
    record.luminance = table;
    source->setTomParam(&record, 4, 2);

    CImageEntity* target = scene.entity("Target");
    target->setWidth(2);
    target->setHeight(1);
    scene.node("AlgorithmResize")->work(true);
    ASSERT_NE(target->getImage(0), nullptr);
    const CPlanarImage scaled(*target->getImage(0));
    ASSERT_FALSE(scaled.empty());
    EXPECT_EQ(scaled.width(), 2);
    EXPECT_EQ(scaled.height(), 1);
    EXPECT_FLOAT_EQ(scaled.plane(2)[1], 0.75f);
    tomParam out;
    target->getTomParam(&out);
    // The scalar fields describe the picture as a whole and pass through unscaled; only the table
    // shrinks with the picture.
    EXPECT_FLOAT_EQ(out.maxLuminance, 4.0f);
    EXPECT_FLOAT_EQ(out.minLuminance, 1.0f);
    EXPECT_FLOAT_EQ(out.keyOffset, 0.5f);
    EXPECT_FLOAT_EQ(out.dynamicRange, 14.0f);
    ASSERT_NE(out.luminance, nullptr);
    // The two entries left must stay within the old range of 1 to 4 and keep the rise from left to
    // right. The checks leave the exact values, and so the choice of interpolation, open.
    EXPECT_GE(out.luminance[0], 1.0f);
    EXPECT_LE(out.luminance[1], 4.0f);
    EXPECT_LT(out.luminance[0], out.luminance[1]);
}

TEST(CropNode, WholeRegionCopyAndSameRegionTwice)
{
    PictureScene scene;
    ProbeNode* counter = scene.probe("Counter");
    cv::Mat picture(4, 4, CV_8UC3, cv::Scalar(0, 0, 0));
    // The left half is coloured and the right half black. Scaled to 2 x 2, each target pixel
    // stands for a block of 2 x 2 source pixels of one colour, so the expected values are exact.
    picture(cv::Rect(0, 0, 2, 4)).setTo(cv::Scalar(200, 100, 40));
    scene.entity("Source", picture);
    CImageEntity* target = scene.entity("Target");
    target->setWidth(2);
    target->setHeight(2);
    auto* crop = dynamic_cast<CROIMaker*>(scene.node("ROIMaker"));
    ASSERT_NE(crop, nullptr);

    crop->work(true); // roi (0, 0, -1, -1): the whole source
    ASSERT_NE(target->getImage(0), nullptr);
    EXPECT_EQ(target->getImage(0)->at<cv::Vec3b>(1, 0), cv::Vec3b(200, 100, 40));
    EXPECT_EQ(target->getImage(0)->at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 0));

    // The region is x, y, width, height: the top of the black right half. Setting it runs the node
    // at once, which makes the second count.
    crop->setROI(QVector4D(2, 0, 2, 2));
    EXPECT_EQ(counter->works, 2);
    EXPECT_EQ(target->getImage(0)->at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    // An equal region is no change, so neither the node nor the chain runs again and the count
    // stays at 2.
    crop->setROI(QVector4D(2, 0, 2, 2));
    EXPECT_EQ(counter->works, 2);

    // With the region switched off the node hands on the source at its own 4 x 4 size, although a
    // region is still set and the target was 2 x 2.
    crop->needSetRoI(false);
    crop->work(true);
    EXPECT_TRUE(same(*target->getImage(0), picture));
}

// A noisy step edge: the filter keeps the edge and calms the flat parts.
cv::Mat noisyEdge()
{
    cv::Mat picture(16, 16, CV_8UC3, cv::Scalar(40, 40, 40));
    picture(cv::Rect(8, 0, 8, 16)).setTo(cv::Scalar(200, 200, 200));
    cv::Mat noise(16, 16, CV_8UC3);
    // The fixed seed makes every call return the same picture, which the tests rely on when they
    // work out the expected result apart from the node. The upper bound 12 is exclusive, so the
    // noise is 0 to 11 and the brightest value 211: nothing saturates and the step of 160 stays
    // clear.
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 12);
    return picture + noise;
}

TEST(NoiseNode, StrengthsCopyFilterAndCap)
{
    PictureScene scene;
    ProbeNode* counter = scene.probe("Counter");
    const cv::Mat picture = noisyEdge();
    scene.entity("Source", picture);
    // A target of another format is made anew rather than overrun.
    CImageEntity* target = scene.entity("Target", cv::Mat(16, 16, CV_8UC1, cv::Scalar(3)));
    auto* noise = dynamic_cast<CAlgorithmNoise*>(scene.node("AlgorithmNoise"));
    ASSERT_NE(noise, nullptr);

    // Strengths of 0 and below copy the source without filtering, and each still runs the chain
    // once.
    for (int strength : {0, -1}) {
        noise->setValue(strength);
        EXPECT_TRUE(same(*target->getImage(0), picture)) << strength;
    }

    // Strengths above 100 count as 100. The strength is the filter's colour sigma, while the
    // diameter of 11 and the space sigma of 5 stay fixed, as the case of 60 in the next test shows
    // too.
    noise->setValue(250);
    cv::Mat expected;
    cv::bilateralFilter(picture, expected, 11, 100, 5.0, cv::BORDER_REPLICATE);
    EXPECT_TRUE(same(*target->getImage(0), expected));
    // Makes sure the filter changes this picture at all; otherwise a node that merely copied would
    // pass the check above.
    EXPECT_FALSE(same(expected, picture));
    EXPECT_EQ(noise->getLastError(nullptr), AE_NONE);
    EXPECT_FLOAT_EQ(noise->getScaleValue(), 1.0f);
    EXPECT_EQ(counter->works, 3);
}

TEST(NoiseNode, FiltersInPlaceAndIntoAnotherTargetAlike)
{
    PictureScene scene;
    scene.probe("Counter");
    const cv::Mat picture = noisyEdge();
    // Cloned because this node overwrites its own source, and the untouched picture is still
    // needed for the other node and for the expected result.
    CImageEntity* both = scene.entity("Both", picture.clone());
    CImageEntity* target = scene.entity("Target", cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
    scene.entity("Source", picture);
    auto* inPlace = dynamic_cast<CAlgorithmNoise*>(scene.node("AlgorithmNoise", "Both", "Both"));
    auto* apart = dynamic_cast<CAlgorithmNoise*>(scene.node("AlgorithmNoise", "Source", "Target"));
    ASSERT_TRUE(inPlace && apart);
    // The target already has the right size and type, so the node must fill the buffer it finds.
    // The address taken here is compared at the end.
    const uchar* pixels = target->getImage(0)->data;
    // cv::bilateralFilter cannot write over its own input, so the node has to filter from a
    // separate copy of the pixels. Reading neighbours that were already filtered would give
    // another result than the node with two entities.
    inPlace->setValue(60);
    apart->setValue(60);
    cv::Mat expected;
    cv::bilateralFilter(picture, expected, 11, 60, 5.0, cv::BORDER_REPLICATE);
    EXPECT_TRUE(same(*both->getImage(0), expected));
    EXPECT_TRUE(same(*target->getImage(0), expected));
    EXPECT_EQ(target->getImage(0)->data, pixels); // written into its own pixels
}

TEST(NoiseNode, SeveralPicturesOrSixteenBitsAreRefusedWithoutTheChain)
{
    PictureScene scene;
    ProbeNode* counter = scene.probe("Counter");
    CImageEntity* source = scene.entity("Source", noisyEdge());
    // A second picture in the entity makes the source unusable although each one alone would do.
    // The node then leaves the target without a picture and does not run the chain. The 16-bit
    // source is the Noise16 row of the table for NodeBadInput.
    source->addImage(noisyEdge());
    CImageEntity* target = scene.entity("Target");
    CAlgorithmNode* noise = scene.node("AlgorithmNoise");
    noise->work(true);
    EXPECT_EQ(noise->getLastError(nullptr), AE_UNUSABLE_IMAGE);
    EXPECT_EQ(scene.error(noise), CAlgorithmNoise::UnusableText.arg("Source"));
    EXPECT_EQ(target->getImage(0), nullptr);
    EXPECT_EQ(counter->works, 0);
}

cv::Mat randomPicture(int width, int height, int seed)
{
    cv::Mat picture(height, width, CV_8UC3);
    cv::RNG rng(seed);
    // The upper bound is exclusive, so bytes run from 0 to 255. Equal arguments give equal
    // pictures, and different seeds give pictures that can be told apart.
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

// A blend node with both of its pictures in place. The two are of one size but from different
// seeds, so a result shows which of them it came from.
struct BlendScene : PictureScene {
    BlendScene()
    {
        // The base class and the members' initialisers below run before this body, so the scene is
        // ready and both pictures are filled when they are handed to the entities.
        counter = probe("Counter");
        entity("Source", sourcePicture);
        entity("Enhanced", blendPicture);
        target = entity("Target");
        PropertyValueMap values;
        values.insert("blend_name", text("Enhanced"));
        blend = dynamic_cast<CAlgorithmImageBlend*>(node("AlgorithmImageBlend", "Source", "Target", values));
    }
    const cv::Mat sourcePicture = randomPicture(7, 5, 1);
    const cv::Mat blendPicture = randomPicture(7, 5, 2);
    ProbeNode* counter = nullptr;
    CImageEntity* target = nullptr;
    CAlgorithmImageBlend* blend = nullptr;
};

// The weight is the value held to 0 to 100, times 256, divided by 100 and cut to a whole number: 1
// gives 2 (from 2.56), 50 gives 128, and 250 counts as 100 and gives 256. The initial -1 counts as
// 0.
struct BlendCase {
    const char* name;
    int value;
    int weight; // the blend picture's share in 256ths; 0 passes the source
};

class BlendValue : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendValue, MixesTheBlendPictureByItsShare)
{
    const BlendCase& c = GetParam();
    BlendScene scene;
    ASSERT_NE(scene.blend, nullptr);
    // While work is off, setting the value does not run the node. Switching it on again does not
    // run it either, so the one explicit call accounts for the count of 1.
    scene.blend->enableWork(false);
    scene.blend->setValue(c.value);
    scene.blend->enableWork(true);
    scene.blend->work(true);
    EXPECT_EQ(scene.blend->getLastError(nullptr), AE_NONE);
    ASSERT_NE(scene.target->getImage(0), nullptr);
    cv::Mat expected(scene.sourcePicture.size(), CV_8UC3);
    // Runs over the bytes as one block, which works because freshly allocated cv::Mat rows lie
    // without gaps. Example for weight 128 with bytes 10 and 21: (128 * 10 + 128 * 21) >> 8 = 3968
    // >> 8 = 15, cut and not rounded. The sum is at most 256 * 255, so the result fits a byte, and
    // weight 256 gives the blend picture exactly.
    for (int i = 0; i < static_cast<int>(expected.total() * 3); ++i)
        expected.data[i] = static_cast<uchar>(
            ((256 - c.weight) * scene.sourcePicture.data[i] + c.weight * scene.blendPicture.data[i]) >> 8);
    EXPECT_TRUE(same(*scene.target->getImage(0), expected));
    EXPECT_EQ(scene.counter->works, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BlendValue,
    ::testing::Values(BlendCase{"Initial", -1, 0}, BlendCase{"Zero", 0, 0}, BlendCase{"One", 1, 2},
                      BlendCase{"Half", 50, 128}, BlendCase{"Hundred", 100, 256}, BlendCase{"Above", 250, 256}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST(BlendNode, PassThroughNeedsNoBlendPicture)
{
    PictureScene scene;
    ProbeNode* counter = scene.probe("Counter");
    const cv::Mat picture = randomPicture(3, 3, 4);
    scene.entity("Source", picture);
    CImageEntity* target = scene.entity("Target", cv::Mat(3, 3, CV_16UC3, cv::Scalar(1, 1, 1)));
    CAlgorithmNode* blend = scene.node("AlgorithmImageBlend");
    // With a share of 0 the node must not look for the blend picture, or it would report a missing
    // one as it does for a value of 30 below.
    blend->work(true); // blend_value -1, blend_name empty
    EXPECT_EQ(blend->getLastError(nullptr), AE_NONE);
    // A target of another format is made anew as 8-bit BGR, not overrun.
    EXPECT_TRUE(same(*target->getImage(0), picture));
    EXPECT_EQ(counter->works, 1);
}

TEST(BlendNode, BlendPictureOfAnotherSizePassesTheSourceOnWithItsCode)
{
    BlendScene scene;
    auto* enhanced = dynamic_cast<CImageEntity*>(scene.manager->findObject("Enhanced", 14));
    ASSERT_NE(enhanced, nullptr);
    enhanced->clearImages();
    // 8 x 5 against the source's 7 x 5: the pixels do not pair up, so there is nothing to mix.
    // This failure still fills the target and runs the chain, unlike a blend picture that is
    // missing altogether.
    enhanced->addImage(randomPicture(8, 5, 3));
    scene.blend->setValue(60);
    EXPECT_EQ(scene.blend->getLastError(nullptr), AE_UNUSABLE_IMAGE);
    EXPECT_EQ(scene.error(scene.blend), CAlgorithmImageBlend::BlendMismatchText.arg("Enhanced", "Source"));
    // Not a freshly made black picture: the source as for a share of 0.
    EXPECT_TRUE(same(*scene.target->getImage(0), scene.sourcePicture));
    EXPECT_EQ(scene.counter->works, 1);
}

TEST(BlendNode, MissingBlendPictureStopsTheChain)
{
    BlendScene scene;
    auto* enhanced = dynamic_cast<CImageEntity*>(scene.manager->findObject("Enhanced", 14));
    // The entity is still found by name but holds no picture. With a share above 0 that is an
    // error that stops the chain, so the count stays at 0.
    enhanced->clearImages();
    scene.blend->setValue(30);
    EXPECT_EQ(scene.blend->getLastError(nullptr), AE_MISSING_IMAGE);
    EXPECT_EQ(scene.error(scene.blend), CAlgorithmImageBlend::MissingBlendImageText.arg("Enhanced"));
    EXPECT_EQ(scene.counter->works, 0);
}

// The expected bytes of the sharpening node: the mask at the radius the node
// must work out.
cv::Mat masked(const cv::Mat& source, int amount, double radius, int threshold)
{
    cv::Mat out(source.size(), CV_8UC3);
    // An EXPECT and not an ASSERT, since GoogleTest's ASSERT macros return without a value and do
    // not compile in a function that returns a picture.
    EXPECT_TRUE(unsharpMask(source, out, amount, radius, threshold));
    return out;
}

// The radius is the value divided by 100, at most 10, times the smaller of width / orgWidth and
// height / orgHeight when an original size is given; 0 x 0 means none. For 1000 x 750 of 4000 x
// 3000, 1.5 becomes 0.375. For 100 x 100 of 200 x 400 the ratios are 0.5 and 0.25, so 4.0 becomes
// 1.0.
struct SharpenCase {
    const char* name;
    int width;
    int height;
    int radiusValue; // hundredths of a pixel
    int orgWidth;
    int orgHeight;
    double radius; // what the node must use
};

class SharpenRadius : public ::testing::TestWithParam<SharpenCase> {};

TEST_P(SharpenRadius, ScalesTheRadiusToTheWorkingSize)
{
    const SharpenCase& c = GetParam();
    PictureScene scene;
    ProbeNode* counter = scene.probe("Counter");
    const cv::Mat picture = randomPicture(c.width, c.height, c.width);
    scene.entity("Source", picture);
    // Stale bytes of the right size: the source, not these, is the base.
    CImageEntity* target = scene.entity("Target", cv::Mat(c.height, c.width, CV_8UC3, cv::Scalar(30, 60, 90)));
    auto* sharpen = dynamic_cast<CAlgorithmSmoothAndSharp*>(scene.node("AlgorithmSmoothAndSharp"));
    ASSERT_NE(sharpen, nullptr);
    // Holds the node back until size, radius and amount are all set; each setter would otherwise
    // run it and the count at the end would not be 1.
    sharpen->enableWork(false);
    sharpen->setOrgSize(c.orgWidth, c.orgHeight);
    sharpen->setRadiusValue(c.radiusValue);
    sharpen->setAmountValue(100);
    sharpen->enableWork(true);
    sharpen->work(true);
    EXPECT_EQ(sharpen->getLastError(nullptr), AE_NONE);
    // The bytes are compared, not the radius itself, so a case proves something only where another
    // radius would give other bytes. The test after the table checks that for the smallest radii.
    const cv::Mat expected = masked(picture, 100, c.radius, 0);
    EXPECT_TRUE(same(*target->getImage(0), expected));
    EXPECT_EQ(counter->works, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Radii, SharpenRadius,
    ::testing::Values(SharpenCase{"FullSize", 40, 30, 150, 0, 0, 1.5},
                      SharpenCase{"Preview", 1000, 750, 150, 4000, 3000, 0.375},
                      SharpenCase{"ExactlyATenth", 20, 20, 10, 0, 0, 0.1},
                      SharpenCase{"OnePointOne", 20, 20, 110, 0, 0, 1.1},
                      SharpenCase{"Six", 40, 20, 600, 0, 0, 6.0},
                      SharpenCase{"HeldToTen", 30, 30, 2500, 0, 0, 10.0},
                      SharpenCase{"SmallerRatioCounts", 100, 100, 400, 200, 400, 1.0},
                      SharpenCase{"SmallPreview", 128, 6, 150, 0, 0, 1.5 * static_cast<double>(0.1f)},
                      SharpenCase{"SmallPreviewBelowATenth", 128, 6, 90, 0, 0, 0.0}),
    [](const ::testing::TestParamInfo<SharpenCase>& info) { return std::string(info.param.name); });

TEST(SharpenNode, ExactlyATenthAndTheSmallPreviewRuleChangeWhatTheyShould)
{
    // The radii of the table above really differ in effect.
    const cv::Mat picture = randomPicture(128, 6, 128);
    // The same picture as in the 128 x 6 rows, whose seed is their width. Radii of 0.1 and 0.09
    // change nothing, 0.15 does, and 0.15 differs from 1.5, so the SmallPreview row would fail if
    // the radius were not cut.
    EXPECT_TRUE(same(masked(picture, 100, 0.1, 0), picture));
    EXPECT_TRUE(same(masked(picture, 100, 0.09, 0), picture));
    EXPECT_FALSE(same(masked(picture, 100, 0.15, 0), picture));
    EXPECT_FALSE(same(masked(picture, 100, 0.15, 0), masked(picture, 100, 1.5, 0)));
}

TEST(SharpenNode, SharpensInPlaceWhenSourceAndTargetAreOneEntity)
{
    PictureScene scene;
    scene.probe("Counter");
    const cv::Mat picture = randomPicture(9, 21, 6);
    CImageEntity* entity = scene.entity("Picture", picture.clone());
    auto* sharpen
        = dynamic_cast<CAlgorithmSmoothAndSharp*>(scene.node("AlgorithmSmoothAndSharp", "Picture", "Picture"));
    // Runs the node with the amount still 0, which has to leave the shared picture untouched: the
    // next run sharpens what this one left.
    sharpen->setThresholdValue(5);
    EXPECT_TRUE(same(*entity->getImage(0), picture)); // amount 0: nothing
    sharpen->setAmountValue(-40);
    EXPECT_EQ(sharpen->getLastError(nullptr), AE_NONE);
    // No radius was set, so 1.5 is the node's initial one. The expected bytes come from the
    // untouched picture, which shows that the node does not read pixels it has already
    // overwritten.
    EXPECT_TRUE(same(*entity->getImage(0), masked(picture, -40, 1.5, 5)));
}

TEST(SharpenNode, NaNRadiusCountsAsNone)
{
    PictureScene scene;
    scene.probe("Counter");
    const cv::Mat picture = randomPicture(6, 6, 8);
    scene.entity("Source", picture);
    CImageEntity* target = scene.entity("Target");
    auto* sharpen = dynamic_cast<CAlgorithmSmoothAndSharp*>(scene.node("AlgorithmSmoothAndSharp"));
    // This run already sharpens into the target with the initial radius. The NaN radius must then
    // bring the plain source back, so a node that only skipped its work would fail the last check.
    sharpen->setAmountValue(100);
    sharpen->setRadiusValue(std::numeric_limits<double>::quiet_NaN());
    // NaN is unequal to everything, itself included, so this check fails if the node stores the
    // value as it came.
    EXPECT_EQ(sharpen->getRadiusValue(), 0.0);
    EXPECT_EQ(sharpen->getLastError(nullptr), AE_NONE);
    EXPECT_TRUE(same(*target->getImage(0), picture));
}

// Every node against pictures and values it cannot use: a code and a
// message, no crash.
struct BadInput {
    const char* name;
    const char* node;
    cv::Mat source;      // empty: the source entity holds no picture
    int targetWidth;     // of the target entity, when it has no picture
    int targetHeight;
    QVector4D roi;
    // The code work() must leave. Rows with AE_NONE hold input that is extreme but still usable,
    // such as a single pixel.
    int expected;
    // In hundredths of a pixel. It stands last and has a default so that the rows for other nodes
    // can leave it out.
    double radius = 150; // of the sharpening node, which runs at amount 100
};

class NodeBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(NodeBadInput, ReportsItsCodeAndMessage)
{
    const BadInput& c = GetParam();
    PictureScene scene;
    scene.probe("Counter");
    scene.entity("Source", c.source);
    CImageEntity* target = scene.entity("Target");
    if (c.targetWidth >= 0) {
        target->setWidth(c.targetWidth);
        target->setHeight(c.targetHeight);
    }
    CAlgorithmNode* node = scene.node(c.node);
    ASSERT_NE(node, nullptr);
    // Region, amount and radius are set with work off, so the code read below comes from the one
    // run with all of them in place and not from a half-set node.
    node->enableWork(false);
    if (auto* crop = dynamic_cast<CROIMaker*>(node))
        crop->setROI(c.roi);
    if (auto* sharpen = dynamic_cast<CAlgorithmSmoothAndSharp*>(node)) {
        sharpen->setAmountValue(100);
        sharpen->setRadiusValue(c.radius);
    }
    node->enableWork(true);
    node->work(true);
    EXPECT_EQ(node->getLastError(nullptr), c.expected);
    // A message is asked for only with a failure; the rows that succeed say nothing about the
    // text.
    if (c.expected != AE_NONE) {
        EXPECT_FALSE(scene.error(node).isEmpty());
    }
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
// A width and height of -1 stand for the whole source. Only the crop node gets the region, so in
// the rows of other nodes this just fills the place.
const QVector4D Whole(0, 0, -1, -1);

// Pictures made without a value have undefined pixels, which is fine as only codes and messages
// are checked. Resize and crop take their output size from the target, so 0 x 0 is a bad value
// there, while blend and sharpen accept it. The region at (5, 5) lies wholly outside the 2 x 2
// source, and 1e20 does not fit an int, so it has to be refused before any conversion. A radius of
// 1e300 is no error: it is held to the limit.
INSTANTIATE_TEST_SUITE_P(
    PictureNodes, NodeBadInput,
    ::testing::Values(
        BadInput{"GreyMissing", "AlgorithmGlobalConvertGray", cv::Mat(), 4, 4, Whole, AE_MISSING_IMAGE},
        BadInput{"GreyFloat", "AlgorithmGlobalConvertGray", cv::Mat(2, 2, CV_32FC3), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"GreyPlanar", "AlgorithmGlobalConvertGray", CPlanarImage(2, 2).mat(), 4, 4, Whole,
                 AE_UNUSABLE_IMAGE},
        BadInput{"GreyOnePixel", "AlgorithmGlobalConvertGray", cv::Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3)), 4, 4, Whole,
                 AE_NONE},
        BadInput{"RotateMissing", "Rotate", cv::Mat(), 4, 4, Whole, AE_MISSING_IMAGE},
        BadInput{"Rotate16", "Rotate", cv::Mat(2, 2, CV_16UC3), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"RotatePlanar", "Rotate", CPlanarImage(2, 2).mat(), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"RotateOnePixel", "Rotate", cv::Mat(1, 1, CV_8UC3), 4, 4, Whole, AE_NONE},
        BadInput{"ResizeMissing", "AlgorithmResize", cv::Mat(), 4, 4, Whole, AE_MISSING_IMAGE},
        BadInput{"ResizeZeroTarget", "AlgorithmResize", cv::Mat(2, 2, CV_8UC3), 0, 0, Whole, AE_BAD_VALUE},
        BadInput{"ResizeOnePixel", "AlgorithmResize", cv::Mat(1, 1, CV_16UC3), 3, 2, Whole, AE_NONE},
        BadInput{"CropMissing", "ROIMaker", cv::Mat(), 4, 4, Whole, AE_MISSING_IMAGE},
        BadInput{"CropPlanar", "ROIMaker", CPlanarImage(2, 2).mat(), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"CropZeroTarget", "ROIMaker", cv::Mat(2, 2, CV_8UC3), 0, 0, Whole, AE_BAD_VALUE},
        BadInput{"CropEmptyRegion", "ROIMaker", cv::Mat(2, 2, CV_8UC3), 4, 4, QVector4D(5, 5, 2, 2), AE_BAD_VALUE},
        BadInput{"CropNaNRegion", "ROIMaker", cv::Mat(2, 2, CV_8UC3), 4, 4, QVector4D(NaN, 0, 1, 1), AE_BAD_VALUE},
        BadInput{"CropHugeRegion", "ROIMaker", cv::Mat(2, 2, CV_8UC3), 4, 4, QVector4D(0, 0, 1e20f, 1), AE_BAD_VALUE},
        BadInput{"NoiseMissing", "AlgorithmNoise", cv::Mat(), 4, 4, Whole, AE_MISSING_IMAGE},
        BadInput{"Noise16", "AlgorithmNoise", cv::Mat(2, 2, CV_16UC3), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"NoisePlanar", "AlgorithmNoise", CPlanarImage(2, 2).mat(), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"NoiseOnePixel", "AlgorithmNoise", cv::Mat(1, 1, CV_8UC3), 4, 4, Whole, AE_NONE},
        BadInput{"CropOnePixel", "ROIMaker", cv::Mat(1, 1, CV_8UC3), 1, 1, Whole, AE_NONE},
        BadInput{"BlendMissing", "AlgorithmImageBlend", cv::Mat(), 4, 4, Whole, AE_MISSING_IMAGE},
        BadInput{"Blend16", "AlgorithmImageBlend", cv::Mat(2, 2, CV_16UC3), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"BlendPlanar", "AlgorithmImageBlend", CPlanarImage(2, 2).mat(), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"BlendOnePixel", "AlgorithmImageBlend", cv::Mat(1, 1, CV_8UC3), 0, 0, Whole, AE_NONE},
        BadInput{"SharpenMissing", "AlgorithmSmoothAndSharp", cv::Mat(), 4, 4, Whole, AE_MISSING_IMAGE},
        BadInput{"Sharpen16", "AlgorithmSmoothAndSharp", cv::Mat(2, 2, CV_16UC3), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"SharpenGrey", "AlgorithmSmoothAndSharp", cv::Mat(2, 2, CV_8UC1), 4, 4, Whole, AE_UNUSABLE_IMAGE},
        BadInput{"SharpenPlanar", "AlgorithmSmoothAndSharp", CPlanarImage(2, 2).mat(), 4, 4, Whole,
                 AE_UNUSABLE_IMAGE},
        BadInput{"SharpenOnePixel", "AlgorithmSmoothAndSharp", cv::Mat(1, 1, CV_8UC3), 0, 0, Whole, AE_NONE, 600},
        BadInput{"SharpenNaNRadius", "AlgorithmSmoothAndSharp", cv::Mat(3, 3, CV_8UC3), 4, 4, Whole, AE_NONE,
                 std::numeric_limits<double>::quiet_NaN()},
        BadInput{"SharpenHugeRadius", "AlgorithmSmoothAndSharp", cv::Mat(3, 3, CV_8UC3), 4, 4, Whole, AE_NONE,
                 1e300}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

} // namespace
