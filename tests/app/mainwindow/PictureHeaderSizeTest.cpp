// Picture sizes read from file headers: for every kind of file the merge
// source picker may meet, the header's size is the one the engine's
// thumbnail import reports, or no size at all where the import would refuse
// the file or report another size.

#include "PictureHeaderSize.h"
#include "SpecialFiles.h"

#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageFileLoader.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Bitmap = Vesk::FreeImageBitmap;

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 7, (x + y) * 3));
    return image;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray jpegBytes(int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture(width, height).save(&buffer, "JPG", 90);
    return bytes;
}

// An EXIF block (big-endian) that holds only the orientation tag.
QByteArray exifOrientation(quint16 orientation)
{
    const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,                   // header, first directory at 8
                         0, 1,                                          // one entry
                         0x01, 0x12, 0, 3, 0, 0, 0, 1,                  // Orientation, SHORT, 1 value
                         char(orientation >> 8), char(orientation & 0xFF), 0, 0, // the value
                         0, 0, 0, 0};                                   // no next directory
    QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff);
    const int length = payload.size() + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

// A JPEG whose EXIF orientation asks for a turn.
QByteArray turnedJpegBytes(int width, int height, quint16 orientation)
{
    QByteArray bytes = jpegBytes(width, height);
    bytes.insert(2, exifOrientation(orientation)); // right after the start-of-image marker
    return bytes;
}

bool saveWithFreeImage(const QString& path, FREE_IMAGE_FORMAT format, int width, int height, bool palette = false)
{
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return false;
    const QImage image = picture(width, height);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const QRgb c = image.pixel(x, y);
            row[3 * x + FI_RGBA_RED] = BYTE(qRed(c));
            row[3 * x + FI_RGBA_GREEN] = BYTE(qGreen(c));
            row[3 * x + FI_RGBA_BLUE] = BYTE(qBlue(c));
        }
    }
    if (palette) {
        Bitmap quantised(FreeImage_ColorQuantize(bitmap.get(), FIQ_WUQUANT));
        return quantised && FreeImage_Save(format, quantised.get(), QFile::encodeName(path).constData(), 0);
    }
    return FreeImage_Save(format, bitmap.get(), QFile::encodeName(path).constData(), 0);
}

// The size the thumbnail import reports: its decode's picture, or 0 x 0.
QSize importedSize(const QString& path)
{
    Vesk::ImageFileDecodeOptions options;
    options.preview = true;
    const cv::Mat image = Vesk::ImageFileLoader::decodeImageFile(path, options).image;
    return QSize(image.cols, image.rows);
}

struct HeaderCase {
    const char* name;
    const char* file;
    std::function<bool(const QString&)> make;
    QSize expected; // invalid: the header does not tell
};

TEST(PictureHeaderSize, IsTheSizeTheThumbnailImportReports)
{
    const HeaderCase cases[] = {
        {"JPEG", "a.jpg", [](const QString& p) { return writeBytes(p, jpegBytes(48, 32)); }, QSize(48, 32)},
        {"JPEG turned a quarter by EXIF", "b.jpg",
         [](const QString& p) { return writeBytes(p, turnedJpegBytes(48, 32, 6)); }, QSize(32, 48)},
        {"JPEG turned a half by EXIF", "c.jpg",
         [](const QString& p) { return writeBytes(p, turnedJpegBytes(48, 32, 3)); }, QSize(48, 32)},
        {"PNG", "d.png", [](const QString& p) { return picture(40, 30).save(p, "PNG"); }, QSize(40, 30)},
        {"BMP", "e.bmp", [](const QString& p) { return picture(41, 29).save(p, "BMP"); }, QSize(41, 29)},
        {"PNG named .jpg", "f.jpg", [](const QString& p) { return picture(36, 20).save(p, "PNG"); }, QSize(36, 20)},
        {"TIFF", "g.tif", [](const QString& p) { return saveWithFreeImage(p, FIF_TIFF, 44, 22); }, QSize(44, 22)},
        {"GIF", "h.gif", [](const QString& p) { return saveWithFreeImage(p, FIF_GIF, 30, 18, true); }, QSize(30, 18)},
        {"Targa", "i.tga", [](const QString& p) { return saveWithFreeImage(p, FIF_TARGA, 26, 14); }, QSize(26, 14)},
        {"JPEG cut short", "j.jpg", [](const QString& p) { return writeBytes(p, jpegBytes(48, 32).left(400)); },
         QSize()},
        {"text named .jpg", "k.jpg", [](const QString& p) { return writeBytes(p, "not a picture at all"); }, QSize()},
        {"missing", "l.jpg", [](const QString&) { return true; }, QSize()},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(c.make(path));
        const QSize size = pictureHeaderSize(path);
        EXPECT_EQ(size, c.expected);
        // Where the header tells, the import agrees; where it does not, the
        // picker asks the client as before.
        if (c.expected.isValid()) {
            EXPECT_EQ(importedSize(path), c.expected);
        }
    }
}

// A named pipe named like a picture has no size, told at once: the picker
// does not wait for a writer.
TEST(PictureHeaderSize, APipeHasNoSize)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, path));
    QSize size(1, 1);
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(path, [&] { size = pictureHeaderSize(path); }));
    EXPECT_FALSE(size.isValid());
}

} // namespace
