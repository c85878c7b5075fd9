/*
 * Exercises the two updateEntity overloads of the scene manager: one copies raw pixel bytes into a
 * named image entity, the other resizes the picture of a source entity into it. Both find the
 * target by name and return it, or null when the update can't be done. Each test builds its own
 * scene, so nothing carries over between tests.
 */
#include "ManagerFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scene/CImageEntity.h"
#include "scene/CImageEntityFactory.h"

using namespace ManagerTest;

TEST(UpdateEntity, NameOfNoImageEntityIsLoggedAndGivesNull)
{
    ManagerScene scene;
    scene.create("Node", "plain");
    // 4 x 4 pixels of 3 bytes give a valid 48-byte buffer, so only the name can make the first
    // call fail.
    std::vector<char> pixels(4 * 4 * 3, 0);
    // "plain" exists but is a Node, while "missing" names no object; both must end in the same
    // warning.
    for (const char* name : {"plain", "missing"}) {
        scene.log.lines.clear();
        EXPECT_EQ(scene.manager->updateEntity(4, 4, 8, name, pixels.data()), nullptr);
        EXPECT_EQ(scene.manager->updateEntity(4, 4, name, nullptr), nullptr);
        // One line per overload. The assert also guards the indexing below.
        ASSERT_EQ(scene.log.lines.size(), 2);
        EXPECT_EQ(scene.log.lines[0].text, QString("Can not find image entity:%1").arg(name));
        EXPECT_EQ(scene.log.lines[0].level, LML_WARNING);
        EXPECT_EQ(scene.log.lines[0].channel, 0);
    }
}


namespace {

struct EntityScene : ManagerScene {
    EntityScene()
    {
        // Registered only when absent, so a scene that already has the factory keeps it.
        if (!manager->getObjectFactory("ImageEntity"))
            manager->registerObjectFactory(new CImageEntityFactory(base.get(), nullptr));
    }
    // Gives null if the created object is not an image entity, so callers check the result before
    // use.
    CImageEntity* entity(const QString& name)
    {
        return dynamic_cast<CImageEntity*>(create("ImageEntity", name));
    }
};

// Rows of a 640 x 480 BGR picture whose bytes follow their position.
std::vector<char> pattern(int width, int height)
{
    std::vector<char> bytes(static_cast<size_t>(width) * height * 3);
    // A 640-pixel row has 1920 bytes and 1920 % 251 is 163, so row 1 starts with 163 where row 0
    // starts with 0. A copy that shifted or repeated rows would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

} // namespace

TEST(UpdateEntity, PicturesOfAnotherSizeAreRemadeBeforeTheCopy)
{
    EntityScene scene;
    CImageEntity* target = scene.entity("target");
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->createImage(320, 240, CImageEntity::DepthU8, 3, 0));

    const std::vector<char> bytes = pattern(640, 480);
    EXPECT_EQ(scene.manager->updateEntity(640, 480, 8, "target", bytes.data()), target);
    const cv::Mat* image = target->getImage(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->cols, 640);
    EXPECT_EQ(image->rows, 480);
    EXPECT_EQ(image->type(), CV_8UC3);
    // One comparison over the whole buffer works only if the rows lie back to back, 1920 bytes
    // each.
    EXPECT_EQ(0, std::memcmp(image->data, bytes.data(), bytes.size()));

    // The same size, depth and channels: only the copy, into the same picture.
    const uchar* before = image->data;
    const std::vector<char> zeros(bytes.size(), 0);
    EXPECT_EQ(scene.manager->updateEntity(640, 480, 8, "target", zeros.data()), target);
    EXPECT_EQ(target->getImage(0)->data, before);
    // countNonZero takes a single channel, so reshape(1) views the 640 BGR pixels of a row as 1920
    // plain values.
    EXPECT_EQ(cv::countNonZero(target->getImage(0)->reshape(1)), 0);

    EXPECT_EQ(scene.manager->updateEntity(640, 480, 8, "target", nullptr), nullptr) << "no pixels";
    EXPECT_EQ(scene.manager->updateEntity(0, 480, 8, "target", bytes.data()), nullptr) << "no picture of that size";
}

TEST(UpdateEntity, SourceIsResizedIntoTheEntity)
{
    EntityScene scene;
    CImageEntity* source = scene.entity("source");
    CImageEntity* target = scene.entity("target");
    ASSERT_TRUE(source && target);
    // Only the source gets a picture here; the target's must come from updateEntity.
    ASSERT_TRUE(source->createImage(64, 48, CImageEntity::DepthU8, 3, 0));
    source->getImage(0)->setTo(cv::Scalar(10, 20, 30));

    EXPECT_EQ(scene.manager->updateEntity(32, 24, "target", source), target);
    const cv::Mat* image = target->getImage(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->cols, 32);
    EXPECT_EQ(image->rows, 24);
    // A flat picture stays flat under bilinear resizing.
    EXPECT_EQ(image->at<cv::Vec3b>(12, 16), cv::Vec3b(10, 20, 30));
}

