// Camera raw import end to end: kit DNG files written by the test, developed
// by the engine's own decoder through the image importer node.

#include "ManagerFixture.h"
#include "TestImageFileLoaderSupport.h"

#include "KitDng.h"

#include "raw/RawDevelopment.h"
#include "scene/CImageEntity.h"
#include "scene/CImageImporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace Vesk;
using ManagerTest::ManagerScene;
using TestSupport::FreeImageSession;
using TestSupport::ScratchDirectory;

namespace {

// A grey-to-colour ramp of width x height, as an sRGB camera's DNG.
std::vector<std::uint8_t> kitDng(int width, int height)
{
    // The mosaic is RGGB: red sits on even rows and even columns, blue on odd rows and odd
    // columns, and the rest is green. Samples are stored row by row.
    RawTestKit::KitDngOptions o;
    o.width = width;
    o.height = height;
    o.colorMatrix = RawTestKit::srgbCameraMatrix();
    o.samples.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool red = y % 2 == 0 && x % 2 == 0;
            const bool blue = y % 2 == 1 && x % 2 == 1;
            // Brightness depends on x and the filter colour, never on y. The red sample at x = 10
            // is 2000 + 1500 + 9000 = 12500. The widest file here, 160 pixels, peaks at 34700 for
            // x = 158, so the cast to 16 bits loses nothing.
            const int v = 2000 + 150 * x + (red ? 9000 : 0) + (blue ? 3000 : 0);
            o.samples[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint16_t>(v);
        }
    }
    return RawTestKit::writeKitDng(o);
}

bool writeFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    return TestSupport::writeAll(path, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<int>(bytes.size())));
}

// Each instance has its own scene, so two of them can both use the name "Source". A failed
// dynamic_cast leaves a null pointer, which a test has to check before use.
struct Instance {
    Instance()
    {
        target = dynamic_cast<CImageEntity*>(scene.create("ImageEntity", "Source"));
        importer = dynamic_cast<CImageImporter*>(scene.create("ImageImporter", "Importer"));
    }
    void prepare(const QString& path)
    {
        // Work stays off until target, path and options are all set.
        importer->enableWork(false);
        importer->setTargetEntityName("Source");
        importer->setSourceImagePath(path);
        importer->setLoadFullTag(true);
        importer->enableWork(true);
    }
    ManagerScene scene;
    CImageEntity* target = nullptr;
    CImageImporter* importer = nullptr;
};

class KitDngImportTest : public ::testing::Test {
protected:
    // Declared before the scratch directory, so the session is opened first and closed last.
    FreeImageSession session;
    ScratchDirectory files{false};
};

TEST_F(KitDngImportTest, TheImageLibraryTakesKitDngForRaw)
{
    ASSERT_TRUE(writeFile(files.path("kit.dng"), kitDng(120, 80)));
    EXPECT_EQ(FreeImage_GetFileType(files.path("kit.dng").toLocal8Bit().constData(), 0), FIF_RAW);
}

TEST_F(KitDngImportTest, ImporterDevelopsTheFile)
{
    ASSERT_TRUE(writeFile(files.path("kit.dng"), kitDng(120, 80)));
    Instance one;
    ASSERT_NE(one.importer, nullptr);
    // A bare file name, not files.path(): it has to resolve to the scratch directory.
    one.prepare("kit.dng");
    one.importer->work(true);
    EXPECT_EQ(one.importer->getLastError(nullptr), 0);
    ASSERT_EQ(one.target->getImageCount(), 1);
    const cv::Mat* picture = one.target->getImage(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->type(), CV_16UC3);
    // The developed picture is eight pixels smaller each way than the mosaic: 120 x 80 becomes 112
    // x 72.
    EXPECT_EQ(one.importer->getSourceWidth(), 112);
    EXPECT_EQ(one.importer->getSourceHeight(), 72);
    // Red grows to the right: the developed picture kept its orientation.
    const cv::Mat& p = *picture;
    // Channel 2 is red in OpenCV's BGR order. Five pixels in from either edge, a mirrored picture
    // would reverse the comparison.
    EXPECT_LT(p.at<cv::Vec3w>(p.rows / 2, 5)[2], p.at<cv::Vec3w>(p.rows / 2, p.cols - 5)[2]);
    EXPECT_EQ(rawDevelopmentInProgress(), nullptr);
}

TEST_F(KitDngImportTest, TwoImportersInTwoThreadsBothDevelop)
{
    // The two sizes are transposed, so results swapped between the importers would show up as 92
    // against 152.
    ASSERT_TRUE(writeFile(files.path("a.dng"), kitDng(160, 100)));
    ASSERT_TRUE(writeFile(files.path("b.dng"), kitDng(100, 160)));
    Instance first;
    Instance second;
    first.prepare("a.dng");
    second.prepare("b.dng");
    std::thread a([&] { first.importer->work(true); });
    std::thread b([&] { second.importer->work(true); });
    // Both joins come before any result is read, and keep the instances captured by reference
    // alive while the threads run.
    a.join();
    b.join();
    EXPECT_EQ(first.importer->getLastError(nullptr), 0);
    EXPECT_EQ(second.importer->getLastError(nullptr), 0);
    EXPECT_EQ(first.importer->getSourceWidth(), 152);
    EXPECT_EQ(second.importer->getSourceWidth(), 92);
    EXPECT_EQ(second.importer->getSourceHeight(), 152);
    EXPECT_EQ(rawDevelopmentInProgress(), nullptr);
}

} // namespace
