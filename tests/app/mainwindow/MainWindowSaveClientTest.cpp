// Saving through a real engine client: a turned JPEG saved as JPEG and as
// 16-bit TIFF, and a merged bracket saved as a Radiance file, each written
// by the save worker at full size; a TIFF file's captions in the JPEG file
// it is saved as, and a caption in any language of a JPEG or TIFF photo read
// in it as the photo says.
#include "CourtyardBracket.h"
#include "FileBytes.h"
#include "FreeImagePicture.h"
#include "IptcFiles.h"
#include "ModalDialogScript.h"
#include "SaveController.h"
#include "ScriptedFileDialogs.h"

#include <FreeImage.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>

#include <ostream>
#include <string>

namespace {

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

struct SavedFile {
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    FREE_IMAGE_TYPE type = FIT_UNKNOWN;
    int width = 0;
    int height = 0;
    unsigned bitsPerPixel = 0;
};

SavedFile inspect(const QString& path)
{
    SavedFile saved;
    const QByteArray name = QFile::encodeName(path);
    saved.format = FreeImage_GetFileType(name.constData(), 0);
    if (saved.format == FIF_UNKNOWN)
        return saved;
    FreeImageBitmap bitmap(FreeImage_Load(saved.format, name.constData(), 0));
    if (!bitmap)
        return saved;
    saved.type = FreeImage_GetImageType(bitmap.get());
    saved.width = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
    saved.height = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
    saved.bitsPerPixel = FreeImage_GetBPP(bitmap.get());
    return saved;
}

class SaveOverClient : public CourtyardMergeTest
{
protected:
    QStringList filterEntries() const { return SaveController::saveFileFilter().split(QStringLiteral(";;")); }

    // Saves through "Save As" with the filter entry; true when the window
    // answered with message 1 and is idle again.
    bool saveAs(const QString& file, int entry)
    {
        dialogs.saves << file;
        dialogs.saveFilters << filterEntries().value(entry);
        script.clear();
        script.answer({QStringLiteral("ok_btn")});
        if (!window().onsaveFileAs())
            return false;
        return waitUntil([&] { return !script.seen().isEmpty(); }) && waitUntilIdle()
               && script.messageIds() == QVector<int>{1};
    }

    ScriptedFileDialogs dialogs;
    ModalDialogScript script;
};

TEST_F(SaveOverClient, ATurnedPictureIsSavedAsJpegAndAs16BitTiff)
{
    ASSERT_TRUE(QFile::copy(kKart, path("kart.jpg")));
    ASSERT_TRUE(showWindow());
    window().openFile(path("kart.jpg"));
    // The load's own picture (command -1) sets the panel up for it: a turn
    // made before it arrives would be taken for part of the load.
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), -1));
    ASSERT_TRUE(waitUntil([&] { return window().actSave->isEnabled() && !window().isBusy(); }));
    ASSERT_TRUE(waitForShown(QSize(400, 266)));

    window().onRotateClockwise();
    ASSERT_TRUE(waitForShown(QSize(266, 400)));

    ASSERT_TRUE(saveAs(path("turned.jpg"), 0));
    EXPECT_FALSE(window().isWindowModified());
    EXPECT_FALSE(window().isModifiedFlag());
    const SavedFile jpeg = inspect(path("turned.jpg"));
    EXPECT_EQ(jpeg.format, FIF_JPEG);
    EXPECT_EQ(jpeg.width, 266);
    EXPECT_EQ(jpeg.height, 400);

    // Without a suffix: the 16-bit filter completes it.
    ASSERT_TRUE(saveAs(path("turned16"), 4));
    const SavedFile tiff = inspect(path("turned16.tif"));
    EXPECT_EQ(tiff.format, FIF_TIFF);
    EXPECT_EQ(tiff.type, FIT_RGB16);
    EXPECT_EQ(tiff.bitsPerPixel, 48u);
    EXPECT_EQ(tiff.width, 266);
    EXPECT_EQ(tiff.height, 400);
}

// The captions, keywords, by-line and copyright of a TIFF file opened in
// the window reach the JPEG file it is saved as.
TEST_F(SaveOverClient, ATiffsCaptionsReachTheJpegItIsSavedAs)
{
    const QByteArray captions = IptcFiles::blockOf(IptcFiles::captionDatasets());
    ASSERT_TRUE(writeBytes(path("kart.tif"), IptcFiles::photoAsTiff(kKart, IptcFiles::kLong, captions)));
    ASSERT_TRUE(showWindow());
    window().openFile(path("kart.tif"));
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), -1));
    ASSERT_TRUE(waitUntil([&] { return window().actSave->isEnabled() && !window().isBusy(); }));
    ASSERT_TRUE(waitForShown(QSize(400, 266)));

    ASSERT_TRUE(saveAs(path("captioned.jpg"), 0));
    const FreeImageBitmap saved(FreeImage_Load(FIF_JPEG, QFile::encodeName(path("captioned.jpg")).constData(), 0));
    IptcFiles::expectCaptions(fileBytes(path("captioned.jpg")), saved.get());
}

// A JPEG or TIFF photo opened in the window whose IPTC block says UTF-8,
// with a caption in French and Chinese and three keywords: the JPEG file it
// is saved as reads as the photo does, the keywords in their order.
struct Utf8SourceCase {
    std::string name; // also the photo's file name
    bool tiff;
};

void PrintTo(const Utf8SourceCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveOverClientUtf8 : public SaveOverClient, public ::testing::WithParamInterface<Utf8SourceCase>
{
};

TEST_P(SaveOverClientUtf8, ACaptionInAnyLanguageReadsInTheJpegAsWritten)
{
    const Utf8SourceCase& c = GetParam();
    const QByteArray block = IptcFiles::blockOf(IptcFiles::utf8CaptionDatasets());
    const QString photo = path(QString::fromStdString(c.name) + (c.tiff ? ".tif" : ".jpg"));
    ASSERT_TRUE(writeBytes(photo, c.tiff ? IptcFiles::photoAsTiff(kKart, IptcFiles::kLong, block)
                                         : IptcFiles::jpegWithIptc(fileBytes(kKart), block)));
    ASSERT_TRUE(showWindow());
    window().openFile(photo);
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), -1));
    ASSERT_TRUE(waitUntil([&] { return window().actSave->isEnabled() && !window().isBusy(); }));
    ASSERT_TRUE(waitForShown(QSize(400, 266)));

    ASSERT_TRUE(saveAs(path("captioned.jpg"), 0));
    IptcFiles::expectUtf8Captions(fileBytes(path("captioned.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Photos, SaveOverClientUtf8,
                         ::testing::Values(Utf8SourceCase{"jpeg_utf8_caption_and_keywords", false},
                                           Utf8SourceCase{"tiff_utf8_caption_and_keywords", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SaveOverClient, AMergedBracketIsSavedAsARadianceFileOfTheMergedSize)
{
    ASSERT_TRUE(showMergedCourtyard());

    ASSERT_TRUE(saveAs(path("merged.hdr"), 5));
    EXPECT_EQ(dialogs.calls.last().dir.section(QLatin1Char('/'), -1), QStringLiteral("IMG_0001_1And2More"));
    const SavedFile radiance = inspect(path("merged.hdr"));
    EXPECT_EQ(radiance.format, FIF_HDR);
    EXPECT_EQ(radiance.type, FIT_RGBF);
    EXPECT_EQ(radiance.width, 256);
    EXPECT_EQ(radiance.height, 128);
    QFile file(path("merged.hdr"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(10).startsWith("#?RADIANCE"));
}

} // namespace
