/*
 * Tests the planar float picture and the image entity on a real engine root: storing pictures,
 * following their format, sharing through links, resizing, converting and locking. The fixture
 * builds the root first and then the manager and factories that take its pointer. A helper makes
 * entities under one root object and registers their names, so that cases can link them by pointer
 * or by name. Calls on a linked entity act on the last entity of its chain, so many cases write
 * through one entity and check another. Cases that count log lines clear the recorder or note its
 * size first.
 */
#include "SceneFixture.h"
#include "SceneTestSupport.h"

#include "scene/CImageEntity.h"
#include "scene/CImageEntityFactory.h"
#include "scene/CPlanarImage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QThread>

#include <atomic>
#include <memory>

using namespace Vesk;

namespace {

// A real engine root and log, the registry double of the object-model tests
// and the real entity factory; entities hang under a plain root object.
class EntityScene : public ::testing::Test {
protected:
    // The base comes first because the manager and both factories take its pointer. The recorder
    // is attached right after it, so lines logged while the factories are built are recorded too.
    // The members are declared in the same order and are therefore destroyed in reverse, with the
    // base outliving its users.
    void SetUp() override
    {
        base = std::make_unique<CBase>(dir.filePath("entity.cfg"), QMap<QString, QString>());
        base->getLog()->addListener(&log);
        manager = std::make_unique<SceneTest::FakeObjectManager>(base.get());
        rootFactory = std::make_unique<SceneTest::TestNodeFactory>(base.get(), "Node", 13);
        factory = std::make_unique<CImageEntityFactory>(base.get(), nullptr);
        manager->factories = {factory.get()};
        PropertyValueMap none;
        root = rootFactory->createObject(nullptr, none);
    }

    // Members are destroyed after this method returns, so the root object is still destroyed with
    // its factory, manager and base alive. Lines logged while the members go are no longer
    // recorded.
    void TearDown() override
    {
        root->destroy(false);
        base->getLog()->removeListener(&log);
    }

    // Makes an entity from a name alone, without any size or init value, so it starts with its
    // default properties. Registering the name lets a case link to the entity by that name.
    CImageEntity* entity(const QString& name)
    {
        PropertyValueMap values;
        values.insert("name", SPropertyValue(PT_STRING, CAny(name)));
        auto* made = dynamic_cast<CImageEntity*>(factory->createObject(&root, values));
        manager->registerObjectName(made->getName(), made);
        root->addChild(made);
        return made;
    }

    // The cast needs the exact type, so this fits bool properties only. The property must exist,
    // as its pointer is used unchecked.
    bool formatFlag(CImageEntity* e, const char* name)
    {
        return any_cast<bool>(e->getProperty(name)->getAnyValue());
    }

    QTemporaryDir dir;
    LogRecorder log;
    std::unique_ptr<CBase> base;
    std::unique_ptr<SceneTest::FakeObjectManager> manager;
    std::unique_ptr<SceneTest::TestNodeFactory> rootFactory;
    std::unique_ptr<CImageEntityFactory> factory;
    CBaseObject* root = nullptr;
};

// Takes the width first, while cv::Mat takes rows first, hence the swap inside. The fill value
// goes to each channel, so picture(6, 4, CV_8UC3, 10) has 10 in blue, green and red.
cv::Mat picture(int width, int height, int type, double fill = 0.0)
{
    return cv::Mat(height, width, type, cv::Scalar::all(fill));
}

} // namespace

TEST(PlanarImage, PlanesFollowEachOtherBlueGreenRed)
{
    CPlanarImage image(5, 3);
    ASSERT_FALSE(image.empty());
    // 15 pixels with three 4-byte floats each make 180 bytes.
    EXPECT_EQ(image.byteSize(), 5u * 3u * 12u);
    // A plane holds 5 * 3 = 15 floats, so green starts 15 floats after blue. Valid planes are 0 to
    // 2; index 3 answers null.
    EXPECT_EQ(image.plane(1), image.data() + 15);
    EXPECT_EQ(image.plane(3), nullptr);
    // Index 14 is row 2, column 4, because 2 * 5 + 4 = 14; the matrix view below reads the same
    // element by row and column.
    image.plane(2)[14] = 4.0f; // red, last pixel
    const cv::Mat red = image.planeMat(2);
    EXPECT_EQ(red.size(), cv::Size(5, 3));
    EXPECT_EQ(red.at<float>(2, 4), 4.0f);
    EXPECT_TRUE(CPlanarImage::isPlanar(image.mat()));
    EXPECT_FALSE(CPlanarImage::isPlanar(cv::Mat(3, 5, CV_32FC3)));
    const CPlanarImage copy = image.clone();
    // Changing the original after cloning shows that the clone has pixels of its own.
    image.plane(2)[14] = 0.0f;
    EXPECT_EQ(copy.plane(2)[14], 4.0f);
    // Both a zero width and a matrix that is not planar, here a plain one-channel one, give an
    // empty picture.
    EXPECT_TRUE(CPlanarImage(0, 3).empty());
    EXPECT_TRUE(CPlanarImage(cv::Mat(3, 5, CV_32FC1)).empty());
}

TEST_F(EntityScene, FactoryDescribesTheTypeAndNamesByInit)
{
    EXPECT_EQ(factory->getTypeName(), "ImageEntity");
    EXPECT_EQ(factory->getObjectType(), 14u);
    EXPECT_EQ(factory->getCapabilities(), 4095u);
    EXPECT_TRUE(factory->findPropertyDefinition("layer")->canWrite());
    EXPECT_EQ(factory->findPropertyDefinition("share_image_entity")->getOptions(), factory->getEntityNameOptions());

    PropertyValueMap values;
    // With init and no name given, the factory makes the name from the type name and a number, so
    // the first object is "ImageEntity#0".
    values.insert("init", EmptyStringValue);
    values.insert("width", SPropertyValue(PT_INT, CAny(640)));
    CBaseObject* made = factory->createObject(&root, values);
    EXPECT_EQ(made->getName(), "ImageEntity#0");
    EXPECT_EQ(made->getParent(), root);
    EXPECT_EQ(factory->getInstanceCount(), 1);
    auto* e = dynamic_cast<CImageEntity*>(made);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getWidth(), 640); // applied raw: no resize, no work
    EXPECT_EQ(e->getShareImageEntity(), "NONE");
    EXPECT_FALSE(e->onCommand("help", 0, nullptr, nullptr, QVariant()).isValid());
    // The test never adds this object to the root's children, as the fixture's helper would, so it
    // destroys the object itself.
    made->destroy(false);
}

TEST_F(EntityScene, EmptyEntityAnswersWithItsProperties)
{
    // The engine's own start-up lines (libraries its factories load) come before.
    const int before = log.messages.size();
    CImageEntity* e = entity("Empty");
    EXPECT_EQ(e->getImageCount(), 0);
    EXPECT_TRUE(e->isLDR());
    EXPECT_EQ(e->getDepth(), 0);
    EXPECT_EQ(e->getChannelCount(), 0);
    // A missing picture is answered in two ways: getImage and getBuffer return null, while
    // getQImage and getByteArray return a pointer to an empty object. Callers of the latter two
    // must test the object and not just the pointer.
    EXPECT_EQ(e->getImage(0), nullptr);
    EXPECT_EQ(e->getImage(-1), nullptr);
    QImage* converted = e->getQImage(0);
    ASSERT_NE(converted, nullptr);
    EXPECT_TRUE(converted->isNull());
    // Without a picture the size comes from the properties, which start at 128 by 128.
    EXPECT_EQ(e->getWidth(), 128);
    EXPECT_EQ(e->getHeight(), 128);
    EXPECT_EQ(e->getBuffer(nullptr, 0), nullptr);
    EXPECT_TRUE(e->getByteArray(0)->isEmpty());
    EXPECT_EQ(log.messages.size(), before); // an invalid index is not an error worth a line
}

TEST_F(EntityScene, FirstPictureSetsTheFormatAndOthersMustMatchIt)
{
    CImageEntity* e = entity("Store");
    ASSERT_TRUE(e->addImage(picture(40, 30, CV_16UC3)));
    EXPECT_EQ(e->getWidth(), 40);
    EXPECT_EQ(e->getHeight(), 30);
    EXPECT_TRUE(formatFlag(e, "uint16_format"));
    EXPECT_FALSE(formatFlag(e, "float_format"));
    EXPECT_EQ(e->getDepth(), 16);
    EXPECT_FALSE(e->isLDR());

    struct Case {
        const char* name;
        cv::Mat image;
        bool accepted;
    };
    // Each refused row differs from the stored 40 x 30 16-bit picture in one respect, or holds no
    // usable picture at all. The channel count is not part of the match, so the one-channel
    // picture is accepted beside the three-channel one.
    const Case cases[] = {
        {"other width", picture(41, 30, CV_16UC3), false},
        {"other height", picture(40, 31, CV_16UC3), false},
        {"other depth", picture(40, 30, CV_8UC3), false},
        {"unsupported depth", picture(40, 30, CV_64FC3), false},
        {"empty", cv::Mat(), false},
        {"other channel count", picture(40, 30, CV_16UC1), true},
    };
    // Starts at the one picture already stored; the single accepted row brings it to 2, which the
    // setImage checks below rely on.
    int expected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e->addImage(c.image), c.accepted);
        expected += c.accepted ? 1 : 0;
        EXPECT_EQ(e->getImageCount(), expected);
    }
    // With two pictures setImage wants a compatible one...
    EXPECT_FALSE(e->setImage(picture(8, 8, CV_16UC3), 0));
    EXPECT_TRUE(e->setImage(picture(40, 30, CV_16UC3, 7), 1));
    EXPECT_EQ(e->getImage(1)->at<cv::Vec3w>(0, 0)[0], 7);
    // Index 2 equals the count, and setImage does not append there.
    EXPECT_FALSE(e->setImage(picture(40, 30, CV_16UC3), 2));
    // ...with one it takes any and the properties follow it.
    ASSERT_TRUE(e->removeImage(1));
    EXPECT_FALSE(e->removeImage(1));
    // The size, the depth and the channel type may all change here, because no second picture has
    // to stay compatible. Both format flags must move together with the picture.
    ASSERT_TRUE(e->setImage(picture(9, 5, CV_32FC3), 0));
    EXPECT_EQ(e->getWidth(), 9);
    EXPECT_EQ(e->getHeight(), 5);
    EXPECT_TRUE(formatFlag(e, "float_format"));
    EXPECT_FALSE(formatFlag(e, "uint16_format"));
}

TEST_F(EntityScene, CloneAndCreateCopyOrMakeTheirPictures)
{
    CImageEntity* e = entity("Made");
    cv::Mat source = picture(6, 4, CV_8UC3, 10);
    // On an empty entity, index 0 adds the first picture.
    ASSERT_TRUE(e->cloneImage(source, 0));
    source.setTo(cv::Scalar::all(99));
    EXPECT_EQ(e->getImage(0)->at<cv::Vec3b>(3, 5)[2], 10); // a deep copy
    ASSERT_TRUE(e->addImage(picture(6, 4, CV_8UC3)));
    EXPECT_FALSE(e->cloneImage(picture(7, 4, CV_8UC3), 0)); // two held: must be compatible
    ASSERT_TRUE(e->removeImage(1));
    EXPECT_TRUE(e->cloneImage(picture(7, 4, CV_8UC3), 0)); // one held: any size
    EXPECT_EQ(e->getWidth(), 7);

    // The arguments are width, height, bits per channel, channels and index. The only picture is
    // replaced, so 7 x 4 becomes 6 x 4, the count stays 1 and the last pixel reads zero.
    ASSERT_TRUE(e->createImage(6, 4, 8, 3, 0));
    EXPECT_EQ(e->getImageCount(), 1);
    EXPECT_EQ(e->getImage(0)->at<cv::Vec3b>(3, 5)[2], 0);
    EXPECT_FALSE(e->createImage(6, 4, 12, 3, 0)); // no such depth code
    // A zero width and a count of five channels are refused as well.
    EXPECT_FALSE(e->createImage(0, 4, 8, 3, 0));
    EXPECT_FALSE(e->createImage(6, 4, 8, 5, 0));
    e->clearImages();
    // The entity was just emptied, so index 0 adds a picture again, this time with one 32-bit
    // channel.
    ASSERT_TRUE(e->createImage(3, 2, 32, 1, 0));
    EXPECT_EQ(e->getDepth(), 32);
    EXPECT_EQ(e->getChannelCount(), 1);
}

// Builds the chain A -> B -> C, one link by pointer and one by name, and checks that reads and
// writes through A reach C.
TEST_F(EntityScene, ChainOfLinksActsOnTheLastEntity)
{
    CImageEntity* a = entity("A");
    CImageEntity* b = entity("B");
    CImageEntity* c = entity("C");
    ASSERT_TRUE(a->addImage(picture(20, 10, CV_8UC3)));
    a->setShareImageEntity(b);
    b->setShareImageEntity("C"); // by name, through the property's setter
    EXPECT_EQ(b->getShareImageEntity(), "C");
    // Linking by pointer leaves the name property empty, while linking by name keeps the name.
    // Code that needs the link itself should therefore ask for the pointer.
    EXPECT_EQ(a->getShareImageEntity(), "");
    EXPECT_EQ(a->getShareImageEntityPointer(), b);
    EXPECT_EQ(a->getOwner(), c);

    EXPECT_EQ(a->getImageCount(), 0); // A's own picture is out of reach
    ASSERT_TRUE(c->addImage(picture(300, 200, CV_8UC3)));
    EXPECT_EQ(a->getImageCount(), 1);
    EXPECT_EQ(a->getWidth(), 300);
    EXPECT_TRUE(a->addImage(picture(300, 200, CV_8UC3)));
    EXPECT_EQ(c->getImageCount(), 2);
    // Setting the width through A resizes C's pictures from 300 to 150 columns, and both entities
    // hand out the same matrix.
    a->setWidth(150);
    EXPECT_EQ(c->getWidth(), 150);
    EXPECT_EQ(c->getImage(1)->cols, 150);
    EXPECT_EQ(a->getImage(1), c->getImage(1));
    a->setExifInfo("maker", "model", "1/60", "", "", "");
    // The texts keep the order of the arguments, so index 1 is the second one, "model".
    EXPECT_EQ(c->getExifInfo()->texts[1], "model");

    // Unlinked, A reaches its own picture again; a link to itself is none.
    a->setShareImageEntity(nullptr);
    EXPECT_EQ(a->getImageCount(), 1);
    EXPECT_EQ(a->getWidth(), 20);
    a->setShareImageEntity(a);
    EXPECT_EQ(a->getShareImageEntityPointer(), nullptr);
    // B was linked to C until here, so naming itself clears an existing link. That differs from a
    // link that would close a longer cycle, which is refused and leaves the old link in place.
    b->setShareImageEntity("B");
    EXPECT_EQ(b->getShareImageEntityPointer(), nullptr);
    // Links B again so that "NONE" has a link to clear.
    b->setShareImageEntity("C");
    b->setShareImageEntity("NONE");
    EXPECT_EQ(b->getShareImageEntityPointer(), nullptr);
}

// A link is refused when following the chain from the new target leads back to the entity being
// linked. With A -> B -> C in place, linking C to A would come back to C, and linking B to A would
// come back to B.
TEST_F(EntityScene, LinkThatClosesACycleIsRefused)
{
    CImageEntity* a = entity("A");
    CImageEntity* b = entity("B");
    CImageEntity* c = entity("C");
    a->setShareImageEntity("B");
    b->setShareImageEntity(c);
    // Cleared so that the count of 3 below covers the refused links alone, one line for each: by
    // pointer, by name, and the one on B.
    log.messages.clear();

    c->setShareImageEntity(a); // C -> A -> B -> C
    EXPECT_EQ(c->getShareImageEntityPointer(), nullptr);
    c->setShareImageEntity("A");
    EXPECT_EQ(c->getShareImageEntityPointer(), nullptr);
    EXPECT_EQ(c->getShareImageEntity(), "NONE"); // the refused name is not kept
    b->setShareImageEntity("A"); // B -> A -> B
    EXPECT_EQ(b->getShareImageEntityPointer(), c); // the old link stays
    EXPECT_EQ(log.messages.size(), 3);
    EXPECT_EQ(a->getOwner(), c);
}

TEST_F(EntityScene, OwnerGoingAwayUnlinksItsSharers)
{
    CImageEntity* a = entity("A");
    CImageEntity* b = entity("B");
    ASSERT_TRUE(a->addImage(picture(4, 4, CV_8UC3)));
    a->setShareImageEntity(b);
    // Destroying B resets the pointer in A, after which A answers with its own picture again.
    b->destroy(true);
    EXPECT_EQ(a->getShareImageEntityPointer(), nullptr);
    EXPECT_EQ(a->getImageCount(), 1);
}

TEST_F(EntityScene, LinksMadeFromSeveralThreadsAtOnceAreAllKnownToTheirOwner)
{
    // Engines of several worker threads link their entities to one entity of
    // the client's scene and unlink them, all at once.
    CImageEntity* owner = entity("Owner");
    ASSERT_TRUE(owner->addImage(picture(4, 4, CV_8UC3)));
    std::vector<CImageEntity*> sharers;
    // The entities are made on this thread before the workers start, so linking and unlinking is
    // the only work that runs in parallel.
    for (int i = 0; i < 6; ++i)
        sharers.push_back(entity(QStringLiteral("Sharer%1").arg(i)));
    std::vector<std::thread> threads;
    for (CImageEntity* sharer : sharers)
        threads.emplace_back([sharer, owner] {
            // Six threads with 300 rounds of a link and an unlink change the owner's set of
            // sharers 3600 times.
            for (int round = 0; round < 300; ++round) {
                sharer->setShareImageEntity(owner);
                sharer->setShareImageEntity(static_cast<CImageEntity*>(nullptr));
            }
            // Each thread ends linked, which the checks after the join depend on.
            sharer->setShareImageEntity(owner);
        });
    for (std::thread& thread : threads)
        thread.join();
    // The sharers hold no picture themselves, so a count of 1 can only come from the owner.
    for (CImageEntity* sharer : sharers)
        EXPECT_EQ(sharer->getImageCount(), 1);
    // Every sharer is told when the owner goes: none was lost on the way.
    owner->destroy(true);
    for (CImageEntity* sharer : sharers)
        EXPECT_EQ(sharer->getShareImageEntityPointer(), nullptr);
}

TEST_F(EntityScene, WidthThenHeightResizeEveryPictureButAPlanarOne)
{
    CImageEntity* e = entity("Preview");
    ASSERT_TRUE(e->addImage(picture(3000, 2000, CV_8UC3, 50)));
    ASSERT_TRUE(e->addImage(picture(3000, 2000, CV_8UC1, 60)));
    // Each setter resizes at once, so setting width and then height resamples the pictures twice,
    // by way of 512 x 2000.
    e->setWidth(512);
    EXPECT_EQ(e->getImage(0)->size(), cv::Size(512, 2000)); // height still 2000
    e->setHeight(340);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(e->getImage(i)->size(), cv::Size(512, 340));
        EXPECT_EQ(e->getImage(i)->channels(), i == 0 ? 3 : 1);
    }
    // A flat picture stays flat under bilinear resizing.
    EXPECT_EQ(e->getImage(0)->at<cv::Vec3b>(100, 100), cv::Vec3b(50, 50, 50));
    // resizeImage returns a resized copy and leaves the stored picture at 512 x 340.
    cv::Mat copy = e->resizeImage(10, 10, 1);
    EXPECT_EQ(copy.size(), cv::Size(10, 10));
    EXPECT_EQ(e->getImage(1)->size(), cv::Size(512, 340));

    CImageEntity* merged = entity("Merged");
    CPlanarImage planes(64, 48);
    ASSERT_TRUE(merged->addImage(planes.mat()));
    EXPECT_EQ(merged->getWidth(), 64);
    EXPECT_EQ(merged->getDepth(), 32);
    EXPECT_EQ(merged->getChannelCount(), 3);
    // The setters leave a planar picture at 64 x 48, and resizeImage answers an empty matrix for
    // it.
    merged->setWidth(32);
    merged->setHeight(16);
    ASSERT_TRUE(CPlanarImage::isPlanar(*merged->getImage(0)));
    EXPECT_EQ(CPlanarImage(*merged->getImage(0)).width(), 64);
    EXPECT_TRUE(merged->resizeImage(8, 8, 0).empty());
}

TEST_F(EntityScene, QImageFollowsTheRealRowStepAndSwapsToTrueColours)
{
    CImageEntity* e = entity("View");
    // 5 pixels of 3 bytes: rows of 15 bytes, no 4-byte padding in the store.
    cv::Mat wide(3, 8, CV_8UC3);
    for (int y = 0; y < wide.rows; ++y)
        for (int x = 0; x < wide.cols; ++x)
            wide.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(10 * y), uchar(100 + x + y));
    // A region of a wider picture: its rows are 24 bytes apart.
    const cv::Mat odd = wide(cv::Rect(1, 0, 5, 3));
    ASSERT_TRUE(e->addImage(odd));
    QImage* converted = e->getQImage(0);
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const QRgb rgb = converted->pixel(x, y);
            EXPECT_EQ(qRed(rgb), 100 + (x + 1) + y) << x << "," << y;
            EXPECT_EQ(qGreen(rgb), 10 * y);
            EXPECT_EQ(qBlue(rgb), x + 1);
        }
    EXPECT_EQ(e->getQImage(0), converted); // the owner's one member

    CImageEntity* deep = entity("Deep");
    ASSERT_TRUE(deep->addImage(picture(5, 3, CV_16UC3)));
    log.messages.clear();
    // A 16-bit picture gives a pointer to a null QImage and one error line, whereas the planar
    // picture at the end gives a null pointer. Callers have to handle both answers.
    converted = deep->getQImage(0);
    ASSERT_NE(converted, nullptr);
    EXPECT_TRUE(converted->isNull());
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_EQ(log.messages[0].text, "Image cannot be converted.");
    EXPECT_EQ(log.messages[0].level, LML_ERROR);
    EXPECT_EQ(log.messages[0].channel, 0);

    CImageEntity* merged = entity("Merged");
    ASSERT_TRUE(merged->addImage(CPlanarImage(5, 3).mat()));
    EXPECT_EQ(merged->getQImage(0), nullptr);
}

TEST_F(EntityScene, BuffersAndByteArraysCopyWholePictures)
{
    CImageEntity* e = entity("Bytes");
    ASSERT_TRUE(e->addImage(picture(3, 2, CV_8UC3, 1)));
    int size = 0;
    unsigned char* data = e->getBuffer(&size, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 18);
    const QByteArray* view = e->getByteArray(0);
    EXPECT_EQ(view->size(), 18);
    EXPECT_EQ(view->constData(), reinterpret_cast<const char*>(data)); // a view, not a copy

    // The picture has 3 * 2 * 3 = 18 bytes, so an array one byte short is refused.
    QByteArray shorter(17, 5);
    EXPECT_FALSE(e->setByteArray(&shorter, 0));
    QByteArray whole(18, 5);
    EXPECT_TRUE(e->setByteArray(&whole, 0));
    // Row 1, column 2, channel 2 is the last of the 18 bytes, so the copy reached the end.
    EXPECT_EQ(e->getImage(0)->at<cv::Vec3b>(1, 2)[2], 5);
    const unsigned char nines[18] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(e->setBuffer(nines, 0));
    EXPECT_EQ(e->getImage(0)->at<cv::Vec3b>(0, 0)[0], 9);
    EXPECT_FALSE(e->setBuffer(nullptr, 0));
    EXPECT_FALSE(e->setByteArray(nullptr, 0));

    // A one-channel picture has neither a buffer nor a byte array; each of the two calls logs its
    // own line.
    ASSERT_TRUE(e->setImage(picture(3, 2, CV_8UC1), 0));
    log.messages.clear();
    EXPECT_EQ(e->getBuffer(&size, 0), nullptr);
    EXPECT_TRUE(e->getByteArray(0)->isEmpty());
    EXPECT_EQ(log.texts(), QStringList({"Image cannot be converted.", "Image cannot be converted."}));
}

TEST_F(EntityScene, FormatFlagsExcludeEachOther)
{
    CImageEntity* e = entity("Flags");
    auto* f32 = dynamic_cast<TProperty<bool>*>(e->getProperty("float_format"));
    auto* u16 = dynamic_cast<TProperty<bool>*>(e->getProperty("uint16_format"));
    // Setting one flag clears the other, but clearing a flag does not bring the other back, so
    // both can be false at once.
    u16->setValue(true);
    f32->setValue(true);
    EXPECT_FALSE(u16->getValue());
    f32->setValue(false);
    EXPECT_FALSE(u16->getValue());
    u16->setValue(true);
    EXPECT_FALSE(f32->getValue());
    f32->setValue(false); // already false: nothing happens
    EXPECT_TRUE(u16->getValue());

    // Switching a loaded entity to another depth leaves it waiting for new pictures.
    ASSERT_TRUE(e->load(true));
    ASSERT_TRUE(e->addImage(picture(4, 4, CV_8UC3)));
    // The stored 8-bit picture does not fit the float format, so it is dropped while the entity
    // stays loaded.
    f32->setValue(true);
    EXPECT_EQ(e->getImageCount(), 0);
    EXPECT_TRUE(e->isLoaded());
}

TEST_F(EntityScene, LuminanceDescriptionIsACopyTheEntityOwns)
{
    CImageEntity* a = entity("A");
    CImageEntity* owner = entity("Owner");
    a->setShareImageEntity(owner);

    // Six entries for a table of 3 x 2, rising in steps of 0.5 to 2.5 at index 5, the value read
    // back below.
    auto table = std::make_unique<float[]>(6);
    for (int i = 0; i < 6; ++i)
        table[i] = 0.5f * i;
    tomParam record;
    record.maxLuminance = 2.5f;
    record.minLuminance = 1e-3f;
    record.clampedMinLuminance = 2e-3f;
    record.dynamicRange = 14.0f;
    record.keyOffset = 0.25f;
    record.luminance = table.get();
    a->setTomParam(&record, 3, 2);
    table.reset(); // the caller's table may go at once

    tomParam read;
    // The record was set through A and is read from the owner, so it follows the link as the
    // pictures do.
    owner->getTomParam(&read);
    EXPECT_EQ(read.maxLuminance, 2.5f);
    EXPECT_EQ(read.keyOffset, 0.25f);
    ASSERT_NE(read.luminance, nullptr);
    EXPECT_EQ(read.luminance[5], 2.5f);

    // A table too large to allocate is refused and the record stays.
    tomParam huge = record;
    float one = 1.0f;
    huge.luminance = &one;
    huge.maxLuminance = 9.0f;
    // 32768 * 32768 entries of 4 bytes would take 4 GiB, while the source holds a single float.
    // The refusal must therefore come before anything is copied from it.
    a->setTomParam(&huge, 1 << 15, 1 << 15);
    tomParam after;
    a->getTomParam(&after);
    EXPECT_EQ(after.maxLuminance, 2.5f);
    // The same pointer as before shows that the old table was neither freed nor replaced.
    EXPECT_EQ(after.luminance, read.luminance);
}

TEST_F(EntityScene, UnloadingALinkedEntityEmptiesItsOwner)
{
    CImageEntity* worker = entity("Worker");
    CImageEntity* client = entity("Client");
    ASSERT_TRUE(client->addImage(picture(4, 4, CV_8UC3)));
    ASSERT_TRUE(worker->load(true));
    worker->setShareImageEntity(client);
    // Unloading acts through the link: the client loses its picture although it was the worker
    // that was loaded.
    EXPECT_TRUE(worker->unload());
    EXPECT_FALSE(worker->isLoaded());
    EXPECT_EQ(client->getImageCount(), 0);
}

TEST_F(EntityScene, LockTakesTheOwnersMutex)
{
    CImageEntity* worker = entity("Worker");
    CImageEntity* client = entity("Client");
    worker->setShareImageEntity(client);
    worker->lock();
    worker->lock(); // recursive
    EXPECT_EQ(worker->getImageCount(), 0); // accessors work under the caller's lock

    // Starts at -1 so that a thread which never ran cannot pass for one that was refused, which
    // stores 0.
    std::atomic<int> otherThreadGotIt{-1};
    // The attempt needs another thread, because the mutex is recursive and would let this one in
    // again.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        const bool got = client->tryLock();
        if (got)
            client->unlock();
        otherThreadGotIt = got ? 1 : 0;
    }));
    thread->start();
    thread->wait();
    EXPECT_EQ(otherThreadGotIt, 0);
    // Two locks need two unlocks before the owner's mutex is free.
    worker->unlock();
    worker->unlock();
    EXPECT_TRUE(client->tryLock());
    client->unlock();
}
