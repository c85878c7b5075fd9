// The save node: the FreeImage road (formats, flags, colour conversion,
// profiles, metadata), the ".hdr" and ".exr" roads, and its failures, which
// never leave a partial file in place of an earlier one.

#include "ManagerFixture.h"

#include "algorithms/AlgorithmLibraries.h"
#include "algorithms/CAlgorithmSave.h"
#include "algorithms/PictureFileWriter.h"
#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"
#include "picturefiles/FreeImageBitmap.h"
#include "scene/tomParam.h"
#include "CaseName.h"
#include "FileBytes.h"
#include "IptcFiles.h"
#include "SavedExif.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace ManagerTest;

namespace {

const QString DataDir = QStringLiteral(BRIVANE_TEST_DATA_DIR);

using Bitmap = Vesk::FreeImageBitmap;

Bitmap load(const QString& path, FREE_IMAGE_FORMAT format)
{
    return Bitmap(FreeImage_Load(format, QFile::encodeName(path).constData(), 0));
}

QByteArray iccOf(FIBITMAP* bitmap)
{
    FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap);
    return icc && icc->size ? QByteArray(static_cast<const char*>(icc->data), static_cast<int>(icc->size))
                            : QByteArray();
}

int orientationOf(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag)
        return -1;
    return *static_cast<const unsigned short*>(FreeImage_GetTagValue(tag));
}

// A scratch folder made current, holding the three profiles under the names
// the node reads, a 7x5 picture with distinct pixels and a save node.
struct SaveScene : ManagerScene {
    SaveScene()
    {
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QFile::copy(DataDir + "/icc/sRGB.icc", dir.filePath("sRGB.icc"));
        QFile::copy(DataDir + "/icc/AdobeRGB1998.icc", dir.filePath("AdobeRGB.icc"));
        QFile::copy(DataDir + "/icc/ProPhotoRGB.icc", dir.filePath("Prophoto.icc"));
        picture = cv::Mat(5, 7, CV_8UC3);
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols; ++x)
                picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(30 * x + 5), static_cast<uchar>(40 * y + 7),
                                                        static_cast<uchar>(200 - 9 * x - 11 * y));
        source = dynamic_cast<CImageEntity*>(create("ImageEntity", "Picture"));
        source->addImage(picture);
        merge = dynamic_cast<CImageEntity*>(create("ImageEntity", "Merged"));
        PropertyValueMap values;
        values.insert("source_name", text("Picture"));
        values.insert("merge_name", text("Merged"));
        node = dynamic_cast<CAlgorithmSave*>(create("AlgorithmSaveImage", "Saver", nullptr, values));
        node->setLoadFileName(QString());
    }
    ~SaveScene()
    {
        CAlgorithmSave::setReplaceSeam({});
        AlgorithmLibraries::restoreNames();
        QDir::setCurrent(previous);
    }
    // Runs the node on the path (the path's handler runs it).
    int save(const QString& path, QString* message = nullptr)
    {
        node->setSaveImagePath(path);
        node->work(true); // the same path again changes nothing, so run it
        return node->getLastError(message);
    }
    // Every file of the folder that is not a profile.
    QStringList written() const
    {
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll("sRGB.icc");
        files.removeAll("AdobeRGB.icc");
        files.removeAll("Prophoto.icc");
        files.removeAll("manager.cfg");
        for (auto it = files.begin(); it != files.end();)
            it = it->endsWith(".log") ? files.erase(it) : it + 1;
        return files;
    }
    // A small merge result: planes of ratios and a luminance table.
    void fillMerge(int width, int height)
    {
        CPlanarImage planes(width, height);
        std::vector<float> luminance(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < luminance.size(); ++i) {
            planes.plane(0)[i] = 0.5f + 0.01f * i;
            planes.plane(1)[i] = 1.0f;
            planes.plane(2)[i] = 1.5f - 0.01f * i;
            luminance[i] = 0.25f * (1 + i % 7);
        }
        merge->addImage(planes.mat());
        tomParam record;
        record.luminance = luminance.data();
        merge->setTomParam(&record, width, height);
    }

    QString previous;
    cv::Mat picture;
    CImageEntity* source = nullptr;
    CImageEntity* merge = nullptr;
    CAlgorithmSave* node = nullptr;
};

// The reference bitmap of the picture with sRGB's profile: what FreeImage
// itself writes with the same flags.
Bitmap referenceBitmap(const cv::Mat& picture, const QString& profile)
{
    Bitmap bitmap(FreeImage_Allocate(picture.cols, picture.rows, 24));
    for (int y = 0; y < picture.rows; ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), picture.rows - 1 - y), picture.ptr(y), picture.cols * 3);
    QByteArray icc = fileBytes(profile);
    FreeImage_CreateICCProfile(bitmap.get(), icc.data(), icc.size());
    return bitmap;
}

struct QualityCase {
    const char* name;
    CAlgorithmSave::ESaveQualityType quality;
    int flags;
};

class SaveJpegQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(SaveJpegQuality, UpperCaseEndingIsJpegWithTheQualityFlags)
{
    SaveScene scene;
    scene.node->setQualityType(GetParam().quality);
    ASSERT_EQ(scene.save("shot.JPG"), 0);
    Bitmap reference = referenceBitmap(scene.picture, scene.dir.filePath("sRGB.icc"));
    const QString expected = scene.dir.filePath("expected.jpeg");
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, reference.get(), QFile::encodeName(expected).constData(), GetParam().flags));
    EXPECT_EQ(fileBytes(scene.dir.filePath("shot.JPG")), fileBytes(expected));
}

INSTANTIATE_TEST_SUITE_P(Qualities, SaveJpegQuality,
                         ::testing::Values(QualityCase{"Low", CAlgorithmSave::LOW, 512},
                                           QualityCase{"Middle", CAlgorithmSave::MIDDLE, 256},
                                           QualityCase{"High", CAlgorithmSave::HIGH, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AlgorithmSave, AdobeJpegIsConvertedAndCarriesTheProfile)
{
    SaveScene scene;
    scene.source->setColorSpace(1);
    scene.node->setQualityType(CAlgorithmSave::MIDDLE);
    ASSERT_EQ(scene.save("adobe.JPG"), 0);
    Bitmap saved = load(scene.dir.filePath("adobe.JPG"), FIF_JPEG);
    ASSERT_TRUE(saved);
    EXPECT_EQ(iccOf(saved.get()), fileBytes(scene.dir.filePath("AdobeRGB.icc")));
    // Converted: the saturated red of the corner moves towards grey.
    Bitmap plain = load(scene.dir.filePath("adobe.JPG"), FIF_JPEG);
    ASSERT_EQ(scene.save("plain.jpg"), 0);
    scene.source->setColorSpace(0);
    ASSERT_EQ(scene.save("plain.jpg"), 0);
    Bitmap unconverted = load(scene.dir.filePath("plain.jpg"), FIF_JPEG);
    EXPECT_EQ(iccOf(unconverted.get()), fileBytes(scene.dir.filePath("sRGB.icc")));
    EXPECT_NE(std::memcmp(FreeImage_GetScanLine(saved.get(), 4), FreeImage_GetScanLine(unconverted.get(), 4), 21), 0);
}

TEST(AlgorithmSave, BmpHasNoConversionAndNoProfile)
{
    SaveScene scene;
    scene.source->setColorSpace(2);
    ASSERT_EQ(scene.save("flat.bmp"), 0);
    Bitmap saved = load(scene.dir.filePath("flat.bmp"), FIF_BMP);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(iccOf(saved.get()).isEmpty());
    for (int y = 0; y < scene.picture.rows; ++y)
        EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(saved.get(), scene.picture.rows - 1 - y), scene.picture.ptr(y), 21),
                  0);
}

TEST(AlgorithmSave, SixteenBitTiffIsUncompressedBytesTimes257)
{
    for (const char* name : {"deep.tiff", "deep.tif", "deep.png"}) {
        SaveScene scene;
        // Black and white at the corners: 0 stays 0, 255 must reach 65535.
        scene.picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
        scene.picture.at<cv::Vec3b>(4, 6) = cv::Vec3b(255, 255, 255);
        scene.node->setIsTif16(true);
        ASSERT_EQ(scene.save(name), 0) << name;
        const bool png = QString(name).endsWith(".png");
        Bitmap saved = load(scene.dir.filePath(name), png ? FIF_PNG : FIF_TIFF);
        ASSERT_TRUE(saved);
        EXPECT_EQ(FreeImage_GetImageType(saved.get()), FIT_RGB16);
        EXPECT_EQ(FreeImage_GetBPP(saved.get()), 48u);
        if (!png) {
            EXPECT_EQ(iccOf(saved.get()), fileBytes(scene.dir.filePath("sRGB.icc")));
        }
        // Uncompressed: the strips hold every sample.
        EXPECT_GE(QFileInfo(scene.dir.filePath(name)).size(), 7 * 5 * 6);
        for (int y = 0; y < 5; ++y) {
            const auto* line = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(saved.get(), 4 - y));
            for (int x = 0; x < 7; ++x) {
                const cv::Vec3b p = scene.picture.at<cv::Vec3b>(y, x);
                EXPECT_EQ(line[x].red, p[2] * 257);
                EXPECT_EQ(line[x].green, p[1] * 257);
                EXPECT_EQ(line[x].blue, p[0] * 257);
            }
        }
        const auto* top = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(saved.get(), 0));
        EXPECT_EQ(top[6].red, 65535) << name << ": white is the top of the 16-bit range";
    }
}

TEST(AlgorithmSave, ProPhotoSixteenBitIsLittleCmsOwnTransform)
{
    SaveScene scene;
    scene.source->setColorSpace(2);
    scene.source->setIntent(INTENT_RELATIVE_COLORIMETRIC);
    scene.node->setIsTif16(true);
    ASSERT_EQ(scene.save("pro.tif"), 0);
    Bitmap saved = load(scene.dir.filePath("pro.tif"), FIF_TIFF);
    ASSERT_TRUE(saved);
    EXPECT_EQ(iccOf(saved.get()), fileBytes(scene.dir.filePath("Prophoto.icc")));

    cmsHPROFILE from = cmsOpenProfileFromFile(QFile::encodeName(scene.dir.filePath("sRGB.icc")).constData(), "r");
    cmsHPROFILE to = cmsOpenProfileFromFile(QFile::encodeName(scene.dir.filePath("Prophoto.icc")).constData(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGR_8, to, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<unsigned short> expected(7 * 3);
    for (int y = 0; y < 5; ++y) {
        cmsDoTransform(t, scene.picture.ptr(y), expected.data(), 7);
        EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(saved.get(), 4 - y), expected.data(), 7 * 6), 0) << y;
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

TEST(AlgorithmSave, PngCarriesTheProfileChunk)
{
    SaveScene scene;
    scene.source->setColorSpace(1);
    ASSERT_EQ(scene.save("web.png"), 0);
    // FreeImage's PNG loader does not report iCCP: read the chunk.
    EXPECT_TRUE(fileBytes(scene.dir.filePath("web.png")).contains("iCCP"));
}

TEST(AlgorithmSave, SixteenBitFlagWithJpegWritesEightBits)
{
    SaveScene scene;
    scene.node->setIsTif16(true);
    ASSERT_EQ(scene.save("eight.jpg"), 0);
    Bitmap saved = load(scene.dir.filePath("eight.jpg"), FIF_JPEG);
    ASSERT_TRUE(saved);
    EXPECT_EQ(FreeImage_GetBPP(saved.get()), 24u);
    bool logged = false;
    for (const auto& line : scene.log.lines)
        logged |= line.level == 2 && line.text.contains("eight.jpg");
    EXPECT_TRUE(logged);
}

TEST(AlgorithmSave, MetadataComesFromTheSecondNameAndOrientationBecomesOne)
{
    const QString iphone = DataDir + "/iphone_orientation6_48x48.jpg";
    struct Case {
        const char* name;
        bool firstIsIphone;
        bool joined;
    };
    for (const Case& c : {Case{"second is the camera file", false, true}, Case{"second has a comment", true, true},
                          Case{"single camera file", true, false}}) {
        SaveScene scene;
        // A JPEG with a comment and no EXIF.
        const QString commented = scene.dir.filePath("commented.jpg");
        {
            Bitmap b(FreeImage_Allocate(4, 4, 24));
            FITAG* tag = FreeImage_CreateTag();
            const char comment[] = "first file";
            FreeImage_SetTagKey(tag, "Comment");
            FreeImage_SetTagType(tag, FIDT_ASCII);
            FreeImage_SetTagCount(tag, sizeof(comment));
            FreeImage_SetTagLength(tag, sizeof(comment));
            FreeImage_SetTagValue(tag, comment);
            FreeImage_SetMetadata(FIMD_COMMENTS, b.get(), "Comment", tag);
            FreeImage_DeleteTag(tag);
            ASSERT_TRUE(FreeImage_Save(FIF_JPEG, b.get(), QFile::encodeName(commented).constData(), 0));
        }
        const QString first = c.firstIsIphone ? iphone : commented;
        const QString second = c.firstIsIphone ? commented : iphone;
        scene.node->setLoadFileName(c.joined ? first + ";" + second : first);
        ASSERT_EQ(scene.save("meta.jpg"), 0);
        Bitmap saved = load(scene.dir.filePath("meta.jpg"), FIF_JPEG);
        ASSERT_TRUE(saved);
        const bool fromIphone = c.joined ? !c.firstIsIphone : c.firstIsIphone;
        FITAG* make = nullptr;
        EXPECT_EQ(FreeImage_GetMetadata(FIMD_EXIF_MAIN, saved.get(), "Make", &make) == TRUE, fromIphone) << c.name;
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, saved.get()) > 0, !fromIphone) << c.name;
        if (fromIphone) {
            EXPECT_TRUE(QString(FreeImage_TagToString(FIMD_EXIF_MAIN, make)).startsWith("Apple"));
            EXPECT_EQ(orientationOf(saved.get()), 1) << c.name; // parsed from the rewritten raw block
        }
    }
}

class SaveCameraMetadata : public ::testing::TestWithParam<CameraJpeg> {};

// The opened file's EXIF describes the camera's picture; the saved JPEG
// (7 x 5) states its own size and carries no thumbnail of the unedited
// picture.
TEST_P(SaveCameraMetadata, JpegStatesTheSavedSizeAndCarriesNoThumbnail)
{
    const QString source = DataDir + "/" + GetParam().file;
    SaveScene scene;
    scene.node->setLoadFileName(source);
    ASSERT_EQ(scene.save("saved.jpg"), 0);
    expectMetadataOfSavedPicture(savedExif(scene.dir.filePath("saved.jpg")), savedExif(source), 7, 5);
}

INSTANTIATE_TEST_SUITE_P(Cameras, SaveCameraMetadata, ::testing::ValuesIn(cameraJpegs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AlgorithmSave, TiffAndPngTakeNoExif)
{
    for (const char* name : {"meta.tif", "meta.png"}) {
        SaveScene scene;
        scene.node->setLoadFileName(DataDir + "/iphone_orientation6_48x48.jpg");
        ASSERT_EQ(scene.save(name), 0);
        EXPECT_FALSE(fileBytes(scene.dir.filePath(name)).contains("Apple")) << name;
    }
}

// A camera JPEG with IPTC and XMP: the TIFF keeps the XMP and leaves the IPTC
// out, which FreeImage's own TIFF reader overruns (AddressSanitizer's build).
TEST(AlgorithmSave, TiffFromACameraJpegOpensAgain)
{
    for (const char* name : {"camera.tif", "camera.png"}) {
        SaveScene scene;
        scene.node->setLoadFileName(DataDir + "/nikon_d100_400x266.jpg");
        ASSERT_EQ(scene.save(name), 0) << name;
        const bool png = QString(name).endsWith(".png");
        Bitmap saved = load(scene.dir.filePath(name), png ? FIF_PNG : FIF_TIFF);
        ASSERT_TRUE(saved) << name;
        EXPECT_EQ(FreeImage_GetWidth(saved.get()), 7u) << name;
        EXPECT_GT(FreeImage_GetMetadataCount(FIMD_XMP, saved.get()), 0u) << name;
    }
}

// The captions, keywords, by-line and copyright of a TIFF file the picture
// was opened from (Photoshop's block: 32-bit values, big-endian file) reach
// the JPEG file saved from it, as a JPEG file's do.
TEST(AlgorithmSave, JpegCarriesTheCaptionsOfATiffSource)
{
    QTemporaryDir sources;
    const QString source = sources.filePath("captioned.tif");
    ASSERT_TRUE(writeBytes(source, IptcFiles::captionedTiff(IptcFiles::kLong, true)));
    SaveScene scene;
    scene.node->setLoadFileName(source);
    ASSERT_EQ(scene.save("saved.jpg"), 0);
    const Bitmap saved = load(scene.dir.filePath("saved.jpg"), FIF_JPEG);
    IptcFiles::expectCaptions(fileBytes(scene.dir.filePath("saved.jpg")), saved.get());
}

// A JPEG or TIFF file the picture was opened from whose IPTC block says
// UTF-8, with a caption in French and Chinese and three keywords: the JPEG
// file saved from it reads as the source does, the keywords in their order.
struct Utf8SourceCase {
    std::string name; // also the source file's name
    bool tiff;
    // A caption of 30 KB and 40 keywords of 1 KB, more than a JPEG segment
    // holds (a JPEG source's over two, as exiftool writes it): every
    // dataset comes, in its order.
    bool longCaption = false;
};

void PrintTo(const Utf8SourceCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveUtf8Captions : public ::testing::TestWithParam<Utf8SourceCase> {};

TEST_P(SaveUtf8Captions, ReadInTheSavedJpegAsWritten)
{
    const Utf8SourceCase& c = GetParam();
    QTemporaryDir sources;
    const QString source = sources.filePath(QString::fromStdString(c.name) + (c.tiff ? ".tif" : ".jpg"));
    const std::vector<IptcFiles::Dataset> datasets = IptcFiles::sourceCaptions(c.longCaption);
    ASSERT_TRUE(
        writeBytes(source, c.tiff ? IptcFiles::tiffWithDatasets(datasets) : IptcFiles::jpegWithDatasets(datasets)));
    SaveScene scene;
    scene.node->setLoadFileName(source);
    ASSERT_EQ(scene.save("saved.jpg"), 0);
    const QByteArray saved = fileBytes(scene.dir.filePath("saved.jpg"));
    IptcFiles::expectSavedCaptions(saved, c.longCaption);
}

INSTANTIATE_TEST_SUITE_P(Sources, SaveUtf8Captions,
                         ::testing::Values(Utf8SourceCase{"jpeg_utf8_caption_and_keywords", false},
                                           Utf8SourceCase{"tiff_utf8_caption_and_keywords", true},
                                           Utf8SourceCase{"jpeg_long_caption_and_keywords", false, true},
                                           Utf8SourceCase{"tiff_long_caption_and_keywords", true, true}),
                         caseName<Utf8SourceCase>);

// A source whose IPTC block runs past the megabyte read: the picture is
// saved, and the log names what its file lacks.
TEST(AlgorithmSave, WhatTheMetadataLeavesOutIsLogged)
{
    QTemporaryDir sources;
    const QString source = sources.filePath("two_megabytes.jpg");
    ASSERT_TRUE(writeBytes(source, IptcFiles::jpegWithDatasets(IptcFiles::twoMegabyteDatasets())));
    SaveScene scene;
    scene.node->setLoadFileName(source);
    ASSERT_EQ(scene.save("saved.jpg"), 0);
    std::vector<QString> warnings;
    for (const auto& line : scene.log.lines)
        if (line.level == 2 && line.channel == 0)
            warnings.push_back(line.text);
    // One for each run of the node (setting the path runs it too).
    ASSERT_FALSE(warnings.empty());
    for (const QString& warning : warnings) {
        EXPECT_TRUE(warning.startsWith("saved.jpg was saved without the last ")) << warning.toStdString();
        EXPECT_TRUE(warning.contains("IPTC")) << warning.toStdString();
    }
}

TEST(AlgorithmSave, MergeResultReadsBackAsPlaneTimesLuminance)
{
    for (const char* name : {"merged.hdr", "merged.exr"}) {
        SaveScene scene;
        scene.fillMerge(6, 4);
        ASSERT_EQ(scene.save(name), 0) << name;
        const bool hdr = QString(name).endsWith(".hdr");
        Bitmap saved = load(scene.dir.filePath(name), hdr ? FIF_HDR : FIF_EXR);
        ASSERT_TRUE(saved) << name;
        ASSERT_EQ(FreeImage_GetImageType(saved.get()), FIT_RGBF);
        const float tolerance = hdr ? 0.01f : 0.002f; // shared exponent; half floats
        for (int i = 0; i < 24; ++i) {
            const auto* line = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(saved.get(), 3 - i / 6));
            const float l = 0.25f * (1 + i % 7);
            EXPECT_NEAR(line[i % 6].blue, (0.5f + 0.01f * i) * l, tolerance * 2) << name << i;
            EXPECT_NEAR(line[i % 6].green, l, tolerance * 2) << name << i;
            EXPECT_NEAR(line[i % 6].red, (1.5f - 0.01f * i) * l, tolerance * 2) << name << i;
        }
        EXPECT_EQ(scene.written(), QStringList{name});
    }
}

TEST(AlgorithmSave, MergeWithoutPictureNamesTheSource)
{
    for (const char* name : {"none.hdr", "none.exr"}) {
        SaveScene scene;
        QString message;
        EXPECT_EQ(scene.save(name, &message), -1);
        EXPECT_EQ(message, "Can not execute save algorithm with none image source:Picture");
        EXPECT_TRUE(scene.written().isEmpty());
    }
}

TEST(AlgorithmSave, FailuresHaveCodesAndLeaveNoFile)
{
    SaveScene scene;
    QString message;
    EXPECT_EQ(scene.save(scene.dir.filePath("missing/shot.jpg"), &message), -6);
    EXPECT_TRUE(message.contains("shot.jpg"));
    EXPECT_EQ(scene.save("shot.gif", &message), -3);
    EXPECT_TRUE(message.contains("shot.gif"));
    // An 8-bit picture is no merge result.
    scene.merge->addImage(scene.picture);
    EXPECT_EQ(scene.save("shot.hdr"), -2);
    EXPECT_EQ(scene.save("shot.exr"), -2);
    scene.merge->clearImages();
    scene.source->clearImages();
    scene.source->addImage(cv::Mat(2, 2, CV_8UC1, cv::Scalar(3)));
    EXPECT_EQ(scene.save("grey.png"), -2);
    EXPECT_TRUE(scene.written().isEmpty());

    scene.fillMerge(3, 2);
    AlgorithmLibraries::setName(OL_PELMARD, "VeskTestMissing.dll");
    EXPECT_EQ(scene.save("lost.exr", &message), -4);
    EXPECT_TRUE(message.contains("lost.exr"));
    AlgorithmLibraries::setName(OL_PELMARD, "VeskTestNoEntries.dll");
    EXPECT_EQ(scene.save("lost2.exr"), -4);
    EXPECT_TRUE(scene.written().isEmpty());
}

TEST(AlgorithmSave, FailedReplaceKeepsTheEarlierFile)
{
    for (const char* name : {"keep.jpg", "keep.hdr"}) {
        SaveScene scene;
        scene.fillMerge(3, 2);
        const QByteArray earlier("the user's earlier picture");
        {
            QFile file(scene.dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        QString seen;
        CAlgorithmSave::setReplaceSeam([&seen](const QString& temporary) {
            seen = temporary;
            return QFileInfo(temporary).size() == 0; // a complete file is there
        });
        EXPECT_EQ(scene.save(name), -6) << name;
        EXPECT_FALSE(seen.isEmpty());
        EXPECT_EQ(fileBytes(scene.dir.filePath(name)), earlier);
        EXPECT_EQ(scene.written(), QStringList{name});
        // Without the seam the same save replaces it.
        CAlgorithmSave::setReplaceSeam({});
        EXPECT_EQ(scene.save(name), 0);
        EXPECT_NE(fileBytes(scene.dir.filePath(name)), earlier);
        EXPECT_EQ(scene.written(), QStringList{name});
    }
}

// A disk that fills up during the save: the node reports the failure with
// the system's text for it (the save worker answers it, and the window
// shows its save failure), and the earlier picture stays as it was.
TEST(AlgorithmSave, AFullDiskFailsTheSaveAndKeepsTheEarlierFile)
{
    for (const char* name : {"full.jpg", "full.png", "full.bmp", "full.tif"}) {
        SCOPED_TRACE(name);
        SaveScene scene;
        scene.node->setIsTif16(true);
        const QByteArray earlier(200000, 'e');
        {
            QFile file(scene.dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(earlier), earlier.size());
        }
        QString message;
        Vesk::setTemporaryFileRoomForTests(100, ENOSPC);
        const int code = scene.save(name, &message);
        Vesk::setTemporaryFileRoomForTests(-1, ENOSPC);
        EXPECT_EQ(code, -6);
        EXPECT_TRUE(message.contains(name)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(": " + QString::fromLocal8Bit(std::strerror(ENOSPC)))) << message.toStdString();
        EXPECT_TRUE(fileBytes(scene.dir.filePath(name)) == earlier);
        EXPECT_EQ(scene.written(), QStringList{name});
    }
}

// What saves killed half-way left beside the pictures (this program's
// hidden temporary files that no process holds and nobody wrote for long)
// goes with the first save into their folder; another program's hidden
// file stays, and the saves themselves leave nothing beside their files.
TEST(AlgorithmSave, LeftOversOfKilledSavesGoWithTheNextSave)
{
    SaveScene scene;
    scene.fillMerge(3, 2);
    const QString foreign = QStringLiteral(".shot.jpg.Xy12Ab"); // rsync's file in flight
    for (const QString& name :
         {QStringLiteral(".shot.jpg.brivane-Xy12Ab"), QStringLiteral(".shot.hdr.brivane-Xy12Ab"), foreign}) {
        QFile file(scene.dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        ASSERT_TRUE(file.flush()); // written before its time is set back
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    for (const char* name : {"shot.jpg", "shot.hdr"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(scene.save(name), 0);
    }
    EXPECT_EQ(scene.written(), (QStringList{foreign, "shot.hdr", "shot.jpg"}));
}

TEST(AlgorithmSave, MissingSourceEntityIsReportedAndTheChainRuns)
{
    SaveScene scene;
    scene.node->setSourceEntityName("Nowhere");
    QString message;
    EXPECT_EQ(scene.save("x.jpg", &message), -1);
    EXPECT_TRUE(message.contains("Nowhere"));
    EXPECT_TRUE(scene.written().isEmpty());
}

TEST(AlgorithmSave, PathIsStoredRelativeToTheCurrentFolder)
{
    SaveScene scene;
    scene.node->setSaveImagePath(scene.dir.filePath("sub/../rel.png"));
    EXPECT_EQ(scene.node->getSaveImagePath(), "rel.png");
    EXPECT_TRUE(QFileInfo::exists(scene.dir.filePath("rel.png")));
}

} // namespace
