#pragma once

// What a JPEG file's metadata says, as FreeImage reads it back: the pixel
// size its EXIF states, whether it carries a thumbnail, its orientation and
// camera, and its XMP packet.

#include "scene/FreeImageBitmap.h"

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
};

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

// A saved JPEG's metadata describes the saved `width` x `height` upright
// picture, with no thumbnail, and keeps the source's camera and shot.
inline void expectMetadataOfSavedPicture(const SavedExif& saved, const SavedExif& source, long width, long height)
{
    // A source that shows the fault: a thumbnail and another size.
    ASSERT_TRUE(source.thumbnail);
    ASSERT_NE(source.pixelX, width);
    ASSERT_TRUE(saved.loaded);
    EXPECT_FALSE(saved.thumbnail);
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
