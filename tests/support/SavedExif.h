#pragma once

// What a JPEG file's metadata says, as FreeImage reads it back: the pixel
// size its EXIF states, whether it carries a thumbnail, its orientation and
// camera, and its XMP packet; and, read from the file's own bytes, the
// thumbnail's JPEG stream that its IFD1 points to.

#include "picturefiles/FreeImageBitmap.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

struct SavedExif {
    bool loaded = false;
    long pixelX = -1; // PixelXDimension, -1 without the tag
    long pixelY = -1;
    bool thumbnail = false; // FreeImage loads IFD1's thumbnail with the picture
    long orientation = -1;
    QString make;
    QString model;
    QByteArray xmp; // the XMP packet
    unsigned exifTags = 0; // of the Exif IFD: the shot's exposure, dates, lens
    QByteArray file;         // the whole file
    QByteArray thumbnailJpeg; // IFD1's JPEG stream as it lies in the file; empty without one
};

// The JPEG stream of the thumbnail that IFD1 of the file's EXIF segment
// (APP1, "Exif\0\0") points to (JPEGInterchangeFormat and its length);
// empty when there is none or it lies outside the segment. Read from the
// bytes, not through FreeImage, which sees no thumbnail once IFD0's link to
// IFD1 is cut, whether its bytes are still in the file or not.
inline QByteArray exifThumbnailJpeg(const QByteArray& file)
{
    const auto byte = [](const QByteArray& b, qint64 at) { return static_cast<unsigned char>(b[int(at)]); };
    if (!file.startsWith("\xFF\xD8"))
        return QByteArray();
    QByteArray tiff;
    // Segments up to the first scan: marker, big-endian length, contents.
    for (qint64 at = 2; at + 4 <= file.size() && byte(file, at) == 0xFF;) {
        const unsigned marker = byte(file, at + 1);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qint64 length = (byte(file, at + 2) << 8) | byte(file, at + 3);
        const QByteArray contents = file.mid(int(at + 4), int(length - 2));
        if (marker == 0xE1 && contents.startsWith(QByteArray("Exif\0\0", 6))) {
            tiff = contents.mid(6);
            break;
        }
        at += 2 + length;
    }
    const bool intel = tiff.startsWith("II");
    // -1 past the end.
    const auto number = [&](qint64 at, int bytes) -> qint64 {
        if (at < 0 || at + bytes > tiff.size())
            return -1;
        qint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= qint64(byte(tiff, at + (intel ? i : bytes - 1 - i))) << (8 * i);
        return value;
    };
    const qint64 ifd0 = number(4, 4);
    const qint64 ifd1 = number(ifd0 + 2 + 12 * number(ifd0, 2), 4);
    const qint64 entries = number(ifd1, 2);
    if (ifd1 <= 0 || entries < 0)
        return QByteArray();
    qint64 offset = -1;
    qint64 length = -1;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = ifd1 + 2 + 12 * i;
        const qint64 tag = number(entry, 2);
        const qint64 value = number(entry + 8, number(entry + 2, 2) == 3 ? 2 : 4); // SHORT or LONG
        if (tag == 0x0201)
            offset = value;
        else if (tag == 0x0202)
            length = value;
    }
    if (offset < 0 || length <= 0 || offset + length > tiff.size())
        return QByteArray();
    return tiff.mid(int(offset), int(length));
}

// A SHORT or LONG tag's value; -1 without it.
inline long exifNumber(FIBITMAP* bitmap, FREE_IMAGE_MDMODEL model, const char* key)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(model, bitmap, key, &tag) || !tag || !FreeImage_GetTagValue(tag))
        return -1;
    switch (FreeImage_GetTagType(tag)) {
    case FIDT_SHORT: return *static_cast<const WORD*>(FreeImage_GetTagValue(tag));
    case FIDT_LONG: return static_cast<long>(*static_cast<const DWORD*>(FreeImage_GetTagValue(tag)));
    default: return -1;
    }
}

inline QString exifText(FIBITMAP* bitmap, const char* key)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, key, &tag) || !tag)
        return QString();
    return QString::fromLatin1(FreeImage_TagToString(FIMD_EXIF_MAIN, tag));
}

inline SavedExif savedExif(const QString& path)
{
    SavedExif exif;
    const Vesk::FreeImageBitmap bitmap(FreeImage_Load(FIF_JPEG, QFile::encodeName(path).constData(), JPEG_DEFAULT));
    if (!bitmap)
        return exif;
    exif.loaded = true;
    exif.pixelX = exifNumber(bitmap.get(), FIMD_EXIF_EXIF, "PixelXDimension");
    exif.pixelY = exifNumber(bitmap.get(), FIMD_EXIF_EXIF, "PixelYDimension");
    exif.thumbnail = FreeImage_GetThumbnail(bitmap.get()) != nullptr;
    exif.orientation = exifNumber(bitmap.get(), FIMD_EXIF_MAIN, "Orientation");
    exif.make = exifText(bitmap.get(), "Make");
    exif.model = exifText(bitmap.get(), "Model");
    exif.exifTags = FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, bitmap.get());
    FITAG* xmp = nullptr;
    if (FreeImage_GetMetadata(FIMD_XMP, bitmap.get(), "XMLPacket", &xmp) && xmp && FreeImage_GetTagValue(xmp))
        exif.xmp = QByteArray(static_cast<const char*>(FreeImage_GetTagValue(xmp)),
                              static_cast<int>(FreeImage_GetTagLength(xmp)));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        exif.file = file.readAll();
    exif.thumbnailJpeg = exifThumbnailJpeg(exif.file);
    return exif;
}

// Camera JPEGs of the test data whose EXIF states the camera's pixel size
// and carries a thumbnail of the unedited picture.
struct CameraJpeg {
    const char* name;
    const char* file;
};

inline const CameraJpeg cameraJpegs[] = {
    // Turned by its EXIF (orientation 6): the thumbnail lies sideways.
    {"IphoneTurned", "iphone_orientation6_48x48.jpg"},
    // An interoperability IFD, and XMP that states the size too.
    {"NikonWithXmp", "nikon_d100_400x266.jpg"},
};

// Whether the saved file holds the source's thumbnail, by its bytes: a
// link cut with the thumbnail left behind hides it from readers, not from
// anyone who looks at the file.
inline void expectNoThumbnailBytesOf(const SavedExif& source, const SavedExif& saved)
{
    ASSERT_GT(source.thumbnailJpeg.size(), 100) << "a source with a thumbnail of its own";
    ASSERT_FALSE(saved.file.isEmpty());
    EXPECT_EQ(saved.file.indexOf(source.thumbnailJpeg), -1) << "the source's thumbnail is still in the file";
    EXPECT_TRUE(saved.thumbnailJpeg.isEmpty());
}

// A saved JPEG's metadata describes the saved `width` x `height` upright
// picture, with no thumbnail (neither linked nor left in its bytes), and
// keeps the source's camera and shot.
inline void expectMetadataOfSavedPicture(const SavedExif& saved, const SavedExif& source, long width, long height)
{
    // A source that shows the fault: a thumbnail and another size.
    ASSERT_TRUE(source.thumbnail);
    ASSERT_NE(source.pixelX, width);
    ASSERT_TRUE(saved.loaded);
    EXPECT_FALSE(saved.thumbnail);
    expectNoThumbnailBytesOf(source, saved);
    EXPECT_EQ(saved.pixelX, width);
    EXPECT_EQ(saved.pixelY, height);
    EXPECT_EQ(saved.orientation, 1);
    EXPECT_FALSE(source.make.isEmpty());
    EXPECT_EQ(saved.make, source.make);
    EXPECT_EQ(saved.model, source.model);
    EXPECT_EQ(saved.exifTags, source.exifTags);
    if (source.xmp.contains("exif:PixelXDimension=")) {
        const auto quoted = [](long value) { return "\"" + QByteArray::number(static_cast<qlonglong>(value)) + "\""; };
        EXPECT_TRUE(saved.xmp.contains("exif:PixelXDimension=" + quoted(width)));
        EXPECT_TRUE(saved.xmp.contains("exif:PixelYDimension=" + quoted(height)));
    }
}
