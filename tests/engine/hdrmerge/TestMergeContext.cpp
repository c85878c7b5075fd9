/*
 * Checks how a merge context is created, sorted, given its default response and torn down, and how
 * the transfer curve maps encoded values to linear light. The context tests pass small flat images
 * through createMerger and read the context's fields directly. Images are recognised by their data
 * pointers, because cv::Mat copies share one pixel buffer. The curve tests need no images: they
 * compare the curve's derived fields and values with worked numbers.
 */
#include "hdrmerge/HdrMerge.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

// A refused list comes back as a null pointer, so callers check the result before they dereference
// it.
ContextPtr makeContext(const std::vector<cv::Mat>& images)
{
    return ContextPtr(createMerger(images.data(), static_cast<int>(images.size())));
}

// cv::Size is width then height, so the default image is 8 wide and 6 high; the crop and buffer
// sizes below follow from that.
cv::Mat flat(int type, double value, cv::Size size = cv::Size(8, 6))
{
    return cv::Mat(size, type, cv::Scalar::all(value));
}

struct RefusedCase {
    std::string name;
    std::vector<cv::Mat> images;
};

} // namespace

TEST(MergeContext, RefusesUnsupportedOrMismatchedLists)
{
    // The size cases differ in one dimension each, 8 x 7 by height and 9 x 6 by width. The last
    // one differs only in the third image, so comparing just the first two would let it through.
    const std::vector<RefusedCase> cases {
        { "empty list", {} },
        { "empty image", { cv::Mat() } },
        { "one channel", { flat(CV_8UC1, 10) } },
        { "float input", { flat(CV_32FC3, 0.5) } },
        { "four channels", { flat(CV_8UC4, 10) } },
        { "8-bit then 16-bit", { flat(CV_8UC3, 10), flat(CV_16UC3, 1000) } },
        { "16-bit then 8-bit", { flat(CV_16UC3, 1000), flat(CV_8UC3, 10) } },
        { "sizes differ", { flat(CV_8UC3, 10), flat(CV_8UC3, 20, cv::Size(8, 7)) } },
        { "later size differs", { flat(CV_16UC3, 10), flat(CV_16UC3, 20), flat(CV_16UC3, 30, cv::Size(9, 6)) } },
    };
    for (const RefusedCase& c : cases)
        EXPECT_EQ(makeContext(c.images), nullptr) << c.name;
    // A null array with a non-zero count cannot come from makeContext, whose pointer and count
    // belong to the same vector.
    EXPECT_EQ(createMerger(nullptr, 3), nullptr);
}

TEST(MergeContext, StartsWithFullCropAndIdentityCurve)
{
    const std::vector<cv::Mat> eight { flat(CV_8UC3, 10), flat(CV_8UC3, 20) };
    ContextPtr context = makeContext(eight);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(context->is16Bit);
    EXPECT_EQ(context->levels, 256);
    EXPECT_EQ(context->crop.left, 0);
    EXPECT_EQ(context->crop.top, 0);
    EXPECT_EQ(context->crop.right, 8);
    EXPECT_EQ(context->crop.bottom, 6);
    EXPECT_FALSE(context->curveSet);
    EXPECT_TRUE(context->exposures.empty());
    EXPECT_TRUE(context->lumCurves.empty());
    EXPECT_TRUE(context->ghostMask.empty());
    // The curve already works as an identity here, although curveSet is still false.
    EXPECT_FLOAT_EQ(curveToLinear(context->transfer, 0.37f), 0.37f);

    const std::vector<cv::Mat> sixteen { flat(CV_16UC3, 1000) };
    ContextPtr wide = makeContext(sixteen);
    ASSERT_NE(wide, nullptr);
    EXPECT_TRUE(wide->is16Bit);
    EXPECT_EQ(wide->levels, 65536);
}

TEST(MergeContext, SortsDarkestFirstAndCarriesExposures)
{
    const std::vector<cv::Mat> images { flat(CV_8UC3, 200), flat(CV_8UC3, 40), flat(CV_8UC3, 120) };
    ContextPtr context = makeContext(images);
    ASSERT_NE(context, nullptr);
    // Brightness 200, 40, 120 sorts to 40, 120, 200, which is input order 1, 2, 0. Equal data
    // pointers also show that the context shares the callers' pixels.
    EXPECT_EQ(context->images[0].data, images[1].data);
    EXPECT_EQ(context->images[1].data, images[2].data);
    EXPECT_EQ(context->images[2].data, images[0].data);

    // Exposures travel with their images when the order changes again.
    context->exposures = { 0.f, 1.f, 2.f };
    // Both lists are swapped in step, giving images 200, 120, 40 with exposures 2, 1, 0. Sorting
    // the images alone would leave the exposures reversed.
    std::swap(context->images[0], context->images[2]);
    std::swap(context->exposures[0], context->exposures[2]);
    sortByBrightness(context.get());
    EXPECT_EQ(context->images[0].data, images[1].data);
    EXPECT_EQ(context->exposures, (std::vector<float> { 0.f, 1.f, 2.f }));

    // 16-bit inputs compare by their high bytes.
    const std::vector<cv::Mat> wide { flat(CV_16UC3, 0x9000), flat(CV_16UC3, 0x10ff) };
    // The high bytes are 0x90 and 0x10, so the second image comes first; the low bytes, 0x00 and
    // 0xff, would order them the other way.
    ContextPtr sixteen = makeContext(wide);
    ASSERT_NE(sixteen, nullptr);
    EXPECT_EQ(sixteen->images[0].data, wide[1].data);
}

TEST(MergeContext, EqualBrightnessKeepsOrder)
{
    // Same sum of samples, different pictures.
    cv::Mat first = flat(CV_8UC3, 0);
    first.setTo(cv::Scalar(100, 0, 0));
    cv::Mat second = flat(CV_8UC3, 0);
    second.setTo(cv::Scalar(0, 0, 100));
    const std::vector<cv::Mat> images { first, second };
    ContextPtr context = makeContext(images);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->images[0].data, first.data);
    EXPECT_EQ(context->images[1].data, second.data);
}

TEST(MergeContext, DestroyReleasesHoldingsButNotTheImages)
{
    std::vector<cv::Mat> images { flat(CV_8UC3, 20), flat(CV_8UC3, 90) };
    // Held as a raw pointer because the test calls destroyMerger itself and then reads the emptied
    // fields; the struct stays valid until the delete.
    HdrMergeContext* context = createMerger(images.data(), 2);
    ASSERT_NE(context, nullptr);
    setDefaultResponse(context);
    // Three planes of 8 x 6 floats, 144 in all.
    std::vector<float> planes(3 * 8 * 6);
    float range = 0.f;
    ASSERT_EQ(mergeExposures(context, planes.data(), &range), 0);
    destroyMerger(context);
    EXPECT_TRUE(context->images.empty());
    EXPECT_TRUE(context->exposures.empty());
    EXPECT_EQ(context->output, nullptr);
    EXPECT_FALSE(context->response.isSet());
    delete context;
    // The caller's pixels are untouched and still its own.
    EXPECT_EQ(images[0].at<cv::Vec3b>(0, 0), cv::Vec3b(20, 20, 20));
    // OpenCV leaves u null for a Mat that does not own its buffer, so this comes before reading
    // the reference count.
    ASSERT_NE(images[1].u, nullptr);
    EXPECT_EQ(images[1].u->refcount, 1); // the context let go of its references
}

TEST(MergeContext, DefaultResponseIsSetOnce)
{
    const std::vector<cv::Mat> images { flat(CV_8UC3, 20) };
    ContextPtr context = makeContext(images);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(setDefaultResponse(context.get()), 0);
    EXPECT_TRUE(context->curveSet);
    // A copy by value, so the change to the context's curve below does not reach it.
    const TransferCurve first = context->transfer;
    setTransferCurve(context->transfer, 0.1f, 2.f); // a curve someone else set
    // The second call is refused with -7 and must leave the exponent at 2 instead of putting back
    // 2.4.
    EXPECT_EQ(setDefaultResponse(context.get()), -7);
    EXPECT_FLOAT_EQ(context->transfer.exponent, 2.f);
    EXPECT_FLOAT_EQ(first.exponent, 2.4f);
}

TEST(TransferCurve, DefaultKneesAndValues)
{
    TransferCurve curve;
    setTransferCurve(curve, kDefaultResponseOffset, kDefaultResponseExponent);
    EXPECT_NEAR(curve.toeSlope, 12.9232f, 1e-3f);
    EXPECT_NEAR(curve.encodedKnee, 0.0392857f, 1e-6f);
    // The linear knee is the encoded knee divided by the toe slope: 0.0392857 / 12.9232 =
    // 0.0030399.
    EXPECT_NEAR(curve.linearKnee, 0.0030399f, 1e-6f);
    EXPECT_NEAR(curve.invExponent, 1.f / 2.4f, 1e-7f);
    EXPECT_NEAR(curveToLinear(curve, 0.5f), 0.2140f, 1e-4f);
    // 0.02 lies below the encoded knee, so it falls on the straight toe and is simply divided by
    // the slope.
    EXPECT_NEAR(curveToLinear(curve, 0.02f), 0.02f / curve.toeSlope, 1e-9f);
    EXPECT_NEAR(curveToLinear(curve, 0.02f), 0.0015476f, 1e-6f);
    EXPECT_NEAR(curveToLinear(curve, 1.f), 1.f, 1e-6f);
    // Continuous at the knee: the toe meets the power segment.
    const float knee = curve.encodedKnee;
    EXPECT_NEAR(curveToLinear(curve, knee * 0.9999f), curveToLinear(curve, knee * 1.0001f), 1e-6f);

    std::vector<float> table(256);
    sampleResponse(curve, table.data(), 256, false);
    // Sample 0 is read as 0.4 of a level, which keeps its logarithm finite; 1.442695 is 1 / ln 2
    // and turns the natural logarithm into log2.
    EXPECT_FLOAT_EQ(table[0], std::log(curveToLinear(curve, 0.4f / 255.f)) * 1.442695f);
    EXPECT_FLOAT_EQ(table[255], curveToLog2(curve, 1.f));
    sampleResponse(curve, table.data(), 256, true);
    // With the last argument true the table holds linear values: 0.4 / 255 / 12.9232 is about
    // 0.000121.
    EXPECT_NEAR(table[0], 0.000121f, 1e-6f);
    EXPECT_NEAR(table[255], 1.f, 1e-6f);
}

TEST(TransferCurve, IdentityAndPurePower)
{
    TransferCurve identity;
    setTransferCurve(identity, 1.f, 1.f);
    // With the knee this far up, both values below lie on the toe, even 5000, which is well
    // outside the 0 to 1 range.
    EXPECT_FLOAT_EQ(identity.encodedKnee, 1e7f);
    EXPECT_FLOAT_EQ(curveToLinear(identity, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(curveToLinear(identity, 5000.f), 5000.f);

    TransferCurve power;
    setTransferCurve(power, 0.f, 2.f);
    // A knee at 0 leaves no toe, so the curve is a plain square: 0.5 gives 0.25, and 0, right at
    // the knee, must still give 0.
    EXPECT_FLOAT_EQ(power.encodedKnee, 0.f);
    EXPECT_FLOAT_EQ(curveToLinear(power, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(curveToLinear(power, 0.f), 0.f);
}
