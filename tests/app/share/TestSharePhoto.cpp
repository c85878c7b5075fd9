// The picture as it goes to the sharing service: its size, its colours and
// its profile.
#include "SharePhoto.h"

#include "picturefiles/FreeImageBitmap.h"
#include "FileBytes.h"
#include "IptcFiles.h"
#include "SavedExif.h"
#include "SpecialFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

const QString DataDir = QStringLiteral(BRIVANE_TEST_DATA_DIR);

using Bitmap = Vesk::FreeImageBitmap;

// A flat w x h JPEG of one colour (RGB), with the profile's bytes embedded
// when given.
void writeJpeg(const QString& path, int w, int h, RGBQUAD colour, const QByteArray& profile)
{
    Bitmap b(FreeImage_Allocate(w, h, 24));
    ASSERT_TRUE(b);
    FreeImage_FillBackground(b.get(), &colour);
    if (!profile.isEmpty())
        FreeImage_CreateICCProfile(b.get(), const_cast<char*>(profile.data()), profile.size());
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, b.get(), QFile::encodeName(path).constData(), 95));
}

RGBQUAD centre(FIBITMAP* b)
{
    RGBQUAD c{};
    FreeImage_GetPixelColor(b, FreeImage_GetWidth(b) / 2, FreeImage_GetHeight(b) / 2, &c);
    return c;
}

TEST(SharePhoto, UploadSizeKeepsTheLongSideWithin1600)
{
    const struct {
        int w, h, outW, outH;
    } cases[] = {
        {2560, 1600, 1600, 1000}, {1601, 900, 1600, 899}, {900, 1601, 899, 1600}, {1600, 1600, 1600, 1600},
        {1600, 1599, 1600, 1599}, {4000, 1, 1600, 0}, {0, 10, 0, 0}, {640, 480, 640, 480},
    };
    for (const auto& c : cases) {
        const QSize s = SharePhoto::uploadSize(c.w, c.h);
        EXPECT_EQ(s.width(), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(s.height(), c.outH) << c.w << "x" << c.h;
    }
}

TEST(SharePhoto, ACameraJpegInAdobeRgbArrivesShrunkConvertedAndTaggedSrgb)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("Photo.jpg"));
    const QString srgb = DataDir + QStringLiteral("/icc/sRGB.icc");
    const QByteArray adobe = fileBytes(DataDir + QStringLiteral("/icc/AdobeRGB1998.icc"));
    ASSERT_FALSE(adobe.isEmpty());

    // The camera picture, given an Adobe RGB profile.
    {
        Bitmap camera(FreeImage_Load(FIF_JPEG, (DataDir + "/kde_FallenLeaf_2560x1600.jpg").toUtf8().constData(), 0));
        ASSERT_TRUE(camera);
        FreeImage_CreateICCProfile(camera.get(), const_cast<char*>(adobe.data()), adobe.size());
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, camera.get(), QFile::encodeName(photo).constData(), 90));
    }
    const SharePhoto::Outcome out = SharePhoto::prepareForUpload(photo, srgb);
    EXPECT_TRUE(out.loaded);
    EXPECT_TRUE(out.written);
    EXPECT_TRUE(out.converted);
    // The picture on its way out is its owner's alone.
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(photo) & everyone, QFile::ReadOwner | QFile::WriteOwner);
    Bitmap sent(FreeImage_Load(FIF_JPEG, QFile::encodeName(photo).constData(), 0));
    ASSERT_TRUE(sent);
    EXPECT_EQ(FreeImage_GetWidth(sent.get()), 1600u);
    EXPECT_EQ(FreeImage_GetHeight(sent.get()), 1000u);
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(sent.get());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(QByteArray(static_cast<const char*>(profile->data), profile->size), fileBytes(srgb));
}

// The saved photo carries the opened file's EXIF, here a camera's with its
// size and a thumbnail; the shrunk copy that goes out states its own size
// and carries no thumbnail.
TEST(SharePhoto, TheShrunkCopyStatesItsOwnSizeAndCarriesNoThumbnail)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("Photo.jpg"));
    const QString camera = DataDir + QStringLiteral("/iphone_orientation6_48x48.jpg");
    {
        Bitmap metadata(FreeImage_Load(FIF_JPEG, QFile::encodeName(camera).constData(), FIF_LOAD_NOPIXELS));
        Bitmap picture(FreeImage_Allocate(2000, 1000, 24));
        ASSERT_TRUE(metadata && picture);
        FreeImage_CloneMetadata(picture.get(), metadata.get());
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, picture.get(), QFile::encodeName(photo).constData(), 90));
    }
    const SavedExif saved = savedExif(photo);
    ASSERT_TRUE(saved.thumbnail);
    ASSERT_EQ(saved.pixelX, 2448);

    ASSERT_TRUE(SharePhoto::prepareForUpload(photo, DataDir + QStringLiteral("/icc/sRGB.icc")).written);
    const SavedExif sent = savedExif(photo);
    ASSERT_TRUE(sent.loaded);
    EXPECT_FALSE(sent.thumbnail);
    EXPECT_EQ(saved.thumbnailJpeg, savedExif(camera).thumbnailJpeg);
    expectNoThumbnailBytesOf(saved, sent);
    EXPECT_EQ(sent.pixelX, 1600);
    EXPECT_EQ(sent.pixelY, 800);
    EXPECT_EQ(sent.make, saved.make);
}

TEST(SharePhoto, ColoursAreConvertedOnlyWithBothProfiles)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("Photo.jpg"));
    const QString srgb = DataDir + QStringLiteral("/icc/sRGB.icc");
    const QByteArray adobe = fileBytes(DataDir + QStringLiteral("/icc/AdobeRGB1998.icc"));
    const RGBQUAD green{60, 200, 30, 0}; // blue, green, red

    // What Little CMS makes of the colour, for comparison.
    cmsHPROFILE from = cmsOpenProfileFromMem(adobe.constData(), adobe.size());
    cmsHPROFILE to = cmsOpenProfileFromFile(srgb.toUtf8().constData(), "r");
    ASSERT_TRUE(from && to);
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGR_8, to, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    unsigned char in[3] = {green.rgbBlue, green.rgbGreen, green.rgbRed}, expected[3];
    cmsDoTransform(t, in, expected, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    ASSERT_GT(std::abs(expected[0] - in[0]) + std::abs(expected[1] - in[1]) + std::abs(expected[2] - in[2]), 20)
        << "the colour must show the conversion";

    const struct {
        const char* what;
        bool withProfile;
        bool withSrgb;
        bool converted;
    } cases[] = {
        {"both profiles", true, true, true},
        {"no embedded profile", false, true, false},
        {"no sRGB.icc", true, false, false},
    };
    for (const auto& c : cases) {
        writeJpeg(photo, 1601, 900, green, c.withProfile ? adobe : QByteArray());
        const SharePhoto::Outcome out
            = SharePhoto::prepareForUpload(photo, c.withSrgb ? srgb : dir.filePath(QStringLiteral("sRGB.icc")));
        EXPECT_TRUE(out.written) << c.what;
        EXPECT_EQ(out.converted, c.converted) << c.what;
        Bitmap sent(FreeImage_Load(FIF_JPEG, QFile::encodeName(photo).constData(), 0));
        ASSERT_TRUE(sent) << c.what;
        EXPECT_EQ(FreeImage_GetWidth(sent.get()), 1600u) << c.what;
        EXPECT_EQ(FreeImage_GetHeight(sent.get()), 899u) << c.what;
        const FIICCPROFILE* profile = FreeImage_GetICCProfile(sent.get());
        EXPECT_EQ(profile && profile->size > 0, c.converted) << c.what;
        const RGBQUAD got = centre(sent.get());
        const unsigned char* want = c.converted ? expected : in;
        EXPECT_NEAR(got.rgbBlue, want[0], 4) << c.what;
        EXPECT_NEAR(got.rgbGreen, want[1], 4) << c.what;
        EXPECT_NEAR(got.rgbRed, want[2], 4) << c.what;
    }
}

// The saved photo's captions in other languages than English, with their
// keywords in order, go out as other programs read them in the saved photo:
// the library's own writer of the shrunk copy dropped the character set and
// turned the keywords round. A caption and keywords longer than a JPEG
// segment holds (over two in the saved photo, as exiftool writes them) go
// out whole, every dataset in its order.
struct ShareCaptionCase {
    std::string name;
    bool longCaption;
};

void PrintTo(const ShareCaptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharePhotoCaptions : public ::testing::TestWithParam<ShareCaptionCase> {};

TEST_P(SharePhotoCaptions, GoOutAsTheSavedPhotoHoldsThem)
{
    const ShareCaptionCase& c = GetParam();
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("Photo.jpg"));
    const std::vector<IptcFiles::Dataset> datasets = IptcFiles::sourceCaptions(c.longCaption);
    const QByteArray saved = IptcFiles::jpegWithDatasets(datasets);
    ASSERT_FALSE(saved.isEmpty());
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(saved), saved.size());
    }
    ASSERT_TRUE(SharePhoto::prepareForUpload(photo, DataDir + QStringLiteral("/icc/sRGB.icc")).written);
    const QByteArray sent = fileBytes(photo);
    ASSERT_NE(sent, saved);
    IptcFiles::expectSavedCaptions(sent, c.longCaption);
}

INSTANTIATE_TEST_SUITE_P(Photos, SharePhotoCaptions,
                         ::testing::Values(ShareCaptionCase{"utf8_caption_and_keywords", false},
                                           ShareCaptionCase{"long_caption_and_keywords", true}),
                         [](const auto& info) { return info.param.name; });

TEST(SharePhoto, WhatDoesNotLoadIsLeftAsItWas)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("Photo.jpg"));
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const SharePhoto::Outcome out = SharePhoto::prepareForUpload(photo, DataDir + QStringLiteral("/icc/sRGB.icc"));
    EXPECT_FALSE(out.loaded);
    EXPECT_FALSE(out.written);
    EXPECT_EQ(fileBytes(photo), QByteArray("not a picture"));
    EXPECT_FALSE(SharePhoto::prepareForUpload(dir.filePath(QStringLiteral("missing.jpg")), QString()).loaded);
}

// A named pipe where sRGB.icc should be is no profile, at once: the photo
// goes out unconverted, with no profile claimed.
TEST(SharePhoto, APipeForTheSrgbProfileIsNoProfile)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("Photo.jpg"));
    const QString pipe = dir.filePath(QStringLiteral("sRGB.icc"));
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    writeJpeg(photo, 40, 30, RGBQUAD{60, 200, 30, 0}, fileBytes(DataDir + QStringLiteral("/icc/AdobeRGB1998.icc")));
    SharePhoto::Outcome out;
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(pipe, [&] { out = SharePhoto::prepareForUpload(photo, pipe); }));
    EXPECT_TRUE(out.written);
    EXPECT_FALSE(out.converted);
}

} // namespace
