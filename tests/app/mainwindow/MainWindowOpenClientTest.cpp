// Opening pictures through a real engine client: a folder's first thumbnail
// reaches its tile, the view's placeholder and the bottom bar, and the GUI
// thread keeps handling events while a large picture is imported.
#include "ActionLabel.h"
#include "RealClientWindow.h"

#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

class OpenOverClient : public RealClientWindowTest
{
};

TEST_F(OpenOverClient, FolderLoadFillsTheFirstTileThePlaceholderAndTheName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(kKart, folder.filePath(QStringLiteral("kart_a.jpg"))));
    ASSERT_TRUE(QFile::copy(kKart, folder.filePath(QStringLiteral("kart_b.jpg"))));
    CMainWindow& window = this->window();
    window.openFolder(folder.path());
    ASSERT_TRUE(waitUntil([&] { return window.sourcePaths().size() == 2; }));
    const QString first = QFileInfo(window.sourcePaths().first()).fileName();
    ASSERT_TRUE(waitUntil([&] { return window.iconArrived().value(0); }));
    ActionLabel* tile = window.tileAt(0);
    EXPECT_EQ(tile->property("src_width").toInt(), 400);
    EXPECT_EQ(tile->property("src_height").toInt(), 266);
    EXPECT_FALSE(tile->thumbnail().isNull());
    EXPECT_FALSE(view()->placeholderImage().isNull());
    EXPECT_EQ(window.imageName(), first);
    // The picture itself arrives and ends the busy state.
    EXPECT_TRUE(waitUntilIdle());
}

TEST_F(OpenOverClient, EventsAreHandledWhileALargePictureImports)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.jpg"));
    {
        // About 6000 x 4000 with some structure, so decoding takes its time.
        QImage picture(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        ASSERT_TRUE(picture.save(path, "JPG", 90));
    }
    window().openFile(path);
    ASSERT_TRUE(waitUntil([&] { return client().isImporting(); }));

    bool handled = false;
    bool importingThen = false;
    QTimer::singleShot(0, &window(), [&] {
        handled = true;
        importingThen = client().isImporting();
    });
    ASSERT_TRUE(waitUntil([&] { return handled; }));
    EXPECT_TRUE(importingThen);
    EXPECT_TRUE(waitUntilIdle());
}

} // namespace
