// An import of several files looks at each file once before it decodes them
// side by side (camera raw files keep to one decode at a time), and the
// decode reads the file that was looked at: each name is opened once, so a
// file renamed over a name after that look is never what is decoded.
//
// The test program stands in front of the C library's open functions
// (FileOpenWatch.h) and counts the opens of each file.

#include "FileOpenWatch.h"
#include "ManagerFixture.h"
#include "TestImageFileLoaderSupport.h"

#include "scene/CImageEntity.h"
#include "scene/CImageImporter.h"

#include <gtest/gtest.h>

using namespace Vesk;
using ManagerTest::ManagerScene;
using TestSupport::FreeImageSession;
using TestSupport::ScratchDirectory;

namespace {

class BracketImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = dynamic_cast<CImageEntity*>(scene.create("ImageEntity", "Source"));
        importer = dynamic_cast<CImageImporter*>(scene.create("ImageImporter", "Importer"));
        ASSERT_NE(target, nullptr);
        ASSERT_NE(importer, nullptr);
    }

    // Three exposures of one size, as the main program names them.
    QStringList bracket()
    {
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("shot%1.jpg").arg(i);
            TestSupport::Bitmap bitmap = TestSupport::makeSolidRgb8(64, 48, BYTE(60 * i), 120, 40);
            EXPECT_TRUE(TestSupport::save(FIF_JPEG, bitmap.get(), files.path(name), JPEG_QUALITYGOOD));
            names << files.path(name);
        }
        return names;
    }

    void run(const QStringList& paths)
    {
        importer->enableWork(false);
        importer->setTargetEntityName("Source");
        importer->setAdjustTargetSize(true);
        importer->setSourceImagePath(paths.join(QLatin1Char(';')));
        importer->setLoadFullTag(true);
        importer->enableWork(true);
        importer->work(true);
    }

    FreeImageSession session;
    ScratchDirectory files{false}; // the current directory while the test runs
    ManagerScene scene;
    CImageEntity* target = nullptr;
    CImageImporter* importer = nullptr;
};

TEST_F(BracketImport, OpensEachFileOnce)
{
    const QStringList paths = bracket();
    FileOpenWatch watch(paths);
    run(paths);
    QString message;
    EXPECT_EQ(importer->getLastError(&message), 0) << message.toStdString();
    EXPECT_EQ(target->getImageCount(), 3);
    for (const QString& path : paths)
        EXPECT_EQ(watch.opens(path), 1) << path.toStdString();
}

} // namespace
