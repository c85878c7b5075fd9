// The batch output writer: the picture's orientation and pixels, the format
// by extension, the profile, the source's metadata with its EXIF
// orientation reset, and that a failed write touches nothing.

#include "BatchOutputWriter.h"

#include "ExifBlock.h"
#include "FileBytes.h"
#include "IptcFiles.h"
#include "ManagerFixture.h"
#include "SavedExif.h"
#include "StreamCapture.h"

#include "scene/CImageEntity.h"
#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageLibraryFile.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Vesk;
using namespace ManagerTest;

namespace {

using Bitmap = Vesk::FreeImageBitmap;

const QString DataDir = QStringLiteral(BRIVANE_TEST_DATA_DIR);

// Runs the test with the working folder (where the profiles are looked for)
// set to an empty temporary folder.
class WorkingFolder {
public:
    WorkingFolder() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~WorkingFolder() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

struct WriterScene : ManagerScene {
    WriterScene()
    {
        output = dynamic_cast<CImageEntity*>(create("ImageEntity", "OutputImageEntity"));
        job.outputFolder = out.path();
        job.quality = 1;
        job.colourSpace = 0;
    }
    // A w x h picture whose pixel (x, y) is (B, G, R) = (x * 10, y * 10, 200).
    void picture(int w, int h)
    {
        cv::Mat m(h, w, CV_8UC3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 10), static_cast<uchar>(y * 10), 200);
        ASSERT_TRUE(output->addImage(m));
    }
    bool write(const QString& name, const QString& sources = QString())
    {
        return writeOutputImage(output, job, name, sources, base->getLog());
    }
    QString outPath(const QString& name) const { return out.filePath(name); }

    QTemporaryDir out;
    CImageEntity* output = nullptr;
    BatchJobState job;
};

Bitmap load(const QString& path, int flags = 0)
{
    const QByteArray name = QFile::encodeName(path);
    return Bitmap(FreeImage_Load(FreeImage_GetFileType(name.constData(), 0), name.constData(), flags));
}

// The EXIF Orientation a file reads as, 0 without the tag.
int orientation(const QString& path)
{
    Bitmap bitmap = load(path, FIF_LOAD_NOPIXELS);
    if (!bitmap)
        return -1;
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap.get(), "Orientation", &tag) || !tag)
        return 0;
    return *static_cast<const WORD*>(FreeImage_GetTagValue(tag));
}

// A small JPEG carrying a raw EXIF block whose IFD0 holds Orientation 6, in
// the given byte order.
void writeJpegWithOrientation(const QString& path, bool bigEndian)
{
    std::vector<unsigned char> block = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](unsigned v) {
        if (bigEndian) {
            block.push_back(static_cast<unsigned char>(v >> 8));
            block.push_back(static_cast<unsigned char>(v));
        } else {
            block.push_back(static_cast<unsigned char>(v));
            block.push_back(static_cast<unsigned char>(v >> 8));
        }
    };
    auto u32 = [&](unsigned v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    block.push_back(bigEndian ? 'M' : 'I');
    block.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    u32(8);
    u16(1);      // one entry
    u16(0x0112); // Orientation
    u16(3);      // SHORT
    u32(1);
    u16(6); // value, left-justified in the 4-byte field
    u16(0);
    u32(0); // no next IFD

    Bitmap bitmap(FreeImage_Allocate(8, 8, 24));
    ExifBlock::attach(bitmap.get(), block);
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, bitmap.get(), QFile::encodeName(path).constData(), 0));
}

TEST(BatchOutputWriter, CameraJpegWithOrientation6Gives1)
{
    WorkingFolder cwd;
    const QString source = DataDir + "/iphone_orientation6_48x48.jpg";
    ASSERT_EQ(orientation(source), 6);
    WriterScene scene;
    scene.picture(6, 4);
    ASSERT_TRUE(scene.write("IMG_WJ.jpg", source));
    EXPECT_EQ(orientation(scene.outPath("IMG_WJ.jpg")), 1);
    // The rest of the camera's EXIF came along.
    Bitmap written = load(scene.outPath("IMG_WJ.jpg"), FIF_LOAD_NOPIXELS);
    EXPECT_GT(FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, written.get()), 0u);
}

TEST(BatchOutputWriter, ResetsBothByteOrders)
{
    WorkingFolder cwd;
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const QString source = cwd.path() + (bigEndian ? "/mm.jpg" : "/ii.jpg");
        writeJpegWithOrientation(source, bigEndian);
        ASSERT_EQ(orientation(source), 6);
        WriterScene scene;
        scene.picture(4, 4);
        ASSERT_TRUE(scene.write("out.jpg", source));
        EXPECT_EQ(orientation(scene.outPath("out.jpg")), 1);
    }
}

class BatchCameraMetadata : public ::testing::TestWithParam<CameraJpeg> {};

// The source's EXIF describes the camera's picture; the written JPEG (6 x 4)
// states its own size and carries no thumbnail of the unedited picture.
TEST_P(BatchCameraMetadata, JpegStatesTheWrittenSizeAndCarriesNoThumbnail)
{
    WorkingFolder cwd;
    const QString source = DataDir + "/" + GetParam().file;
    WriterScene scene;
    scene.picture(6, 4);
    ASSERT_TRUE(scene.write("out.jpg", source));
    expectMetadataOfSavedPicture(savedExif(scene.outPath("out.jpg")), savedExif(source), 6, 4);
}

// FreeImage writes no EXIF into a TIFF file; handed the camera's tags, it
// passes them to libtiff, which prints a warning on standard error for
// each.
TEST_P(BatchCameraMetadata, TiffTakesNoExifAndLibtiffPrintsNothing)
{
    WorkingFolder cwd;
    const QString source = DataDir + "/" + GetParam().file;
    WriterScene scene;
    scene.picture(6, 4);
    StreamCapture errors(stderr);
    const bool written = scene.write("out.tif", source);
    const QString printed = errors.text();
    ASSERT_TRUE(written);
    EXPECT_FALSE(printed.contains("tag", Qt::CaseInsensitive)) << printed.left(400).toStdString();
    Bitmap tiff = load(scene.outPath("out.tif"), FIF_LOAD_NOPIXELS);
    ASSERT_TRUE(tiff);
    EXPECT_EQ(exifText(tiff.get(), "Make"), QString());
    EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, tiff.get()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cameras, BatchCameraMetadata, ::testing::ValuesIn(cameraJpegs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchOutputWriter, GroupTakesMetadataFromItsSecondFile)
{
    WorkingFolder cwd;
    const QString camera = DataDir + "/iphone_orientation6_48x48.jpg";
    const QString plain = DataDir + "/kart_green_400x266.jpg"; // no EXIF
    WriterScene scene;
    scene.picture(4, 4);
    ASSERT_TRUE(scene.write("a.jpg", plain + ";" + camera + ";" + plain));
    EXPECT_EQ(orientation(scene.outPath("a.jpg")), 1);
    ASSERT_TRUE(scene.write("b.jpg", camera + ";" + plain));
    EXPECT_EQ(orientation(scene.outPath("b.jpg")), 0);
    // A source that cannot be read: written without metadata.
    ASSERT_TRUE(scene.write("c.jpg", cwd.path() + "/missing.jpg"));
    EXPECT_EQ(orientation(scene.outPath("c.jpg")), 0);
}

// A bracket of TIFF files with IPTC captions (the group's second file
// gives them): the JPEG file carries them as a JPEG bracket's, the TIFF
// file none (FreeImage's TIFF writer would cut the block short).
TEST(BatchOutputWriter, JpegCarriesTheCaptionsOfTiffSources)
{
    WorkingFolder cwd;
    const QString plain = cwd.path() + "/plain.tif";
    const QString captioned = cwd.path() + "/captioned.tif";
    const Bitmap plainBitmap(FreeImage_Allocate(4, 4, 24));
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, plainBitmap.get(), QFile::encodeName(plain).constData(), 0));
    ASSERT_TRUE(writeBytes(captioned, IptcFiles::captionedTiff()));
    WriterScene scene;
    scene.picture(4, 4);
    ASSERT_TRUE(scene.write("a.jpg", plain + ";" + captioned + ";" + plain));
    const Bitmap saved = load(scene.outPath("a.jpg"));
    IptcFiles::expectCaptions(fileBytes(scene.outPath("a.jpg")), saved.get());
    ASSERT_TRUE(scene.write("a.tif", plain + ";" + captioned));
    EXPECT_EQ(ImageLibraryFile::iptcEntryOffset(scene.outPath("a.tif")), -1);
}

// A bracket of JPEG or TIFF files whose IPTC block says UTF-8, with a
// caption in French and Chinese and three keywords (the group's second
// file gives them): the JPEG file reads as the source does, the keywords in
// their order.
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

class BatchUtf8Captions : public ::testing::TestWithParam<Utf8SourceCase> {};

TEST_P(BatchUtf8Captions, ReadInTheJpegAsWritten)
{
    const Utf8SourceCase& c = GetParam();
    WorkingFolder cwd;
    const QString plain = cwd.path() + "/plain.tif";
    const Bitmap plainBitmap(FreeImage_Allocate(4, 4, 24));
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, plainBitmap.get(), QFile::encodeName(plain).constData(), 0));
    const QString captioned = cwd.path() + "/" + QString::fromStdString(c.name) + (c.tiff ? ".tif" : ".jpg");
    const std::vector<IptcFiles::Dataset> datasets = IptcFiles::sourceCaptions(c.longCaption);
    ASSERT_TRUE(writeBytes(captioned,
                           c.tiff ? IptcFiles::tiffWithDatasets(datasets) : IptcFiles::jpegWithDatasets(datasets)));
    WriterScene scene;
    scene.picture(4, 4);
    ASSERT_TRUE(scene.write("a.jpg", plain + ";" + captioned + ";" + plain));
    const QByteArray saved = fileBytes(scene.outPath("a.jpg"));
    IptcFiles::expectSavedCaptions(saved, c.longCaption);
}

INSTANTIATE_TEST_SUITE_P(Sources, BatchUtf8Captions,
                         ::testing::Values(Utf8SourceCase{"jpeg_utf8_caption_and_keywords", false},
                                           Utf8SourceCase{"tiff_utf8_caption_and_keywords", true},
                                           Utf8SourceCase{"jpeg_long_caption_and_keywords", false, true},
                                           Utf8SourceCase{"tiff_long_caption_and_keywords", true, true}),
                         [](const auto& info) { return info.param.name; });

TEST(BatchOutputWriter, KeepsOrientationAndPixels)
{
    WorkingFolder cwd;
    WriterScene scene;
    scene.picture(5, 3);
    ASSERT_TRUE(scene.write("p.png"));
    Bitmap png = load(scene.outPath("p.png"));
    ASSERT_TRUE(png);
    ASSERT_EQ(FreeImage_GetWidth(png.get()), 5u);
    ASSERT_EQ(FreeImage_GetHeight(png.get()), 3u);
    ASSERT_EQ(FreeImage_GetBPP(png.get()), 24u);
    for (int y = 0; y < 3; ++y) {
        const BYTE* line = FreeImage_GetScanLine(png.get(), 2 - y); // bottom-up
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(line[x * 3 + FI_RGBA_BLUE], x * 10) << x << "," << y;
            EXPECT_EQ(line[x * 3 + FI_RGBA_GREEN], y * 10) << x << "," << y;
            EXPECT_EQ(line[x * 3 + FI_RGBA_RED], 200) << x << "," << y;
        }
    }
}

TEST(BatchOutputWriter, JpegQualityFollowsTheJob)
{
    WorkingFolder cwd;
    WriterScene scene;
    scene.picture(16, 16);
    // What FreeImage makes of the same bitmap with a given flag.
    auto encoded = [&](int flags) {
        Bitmap bitmap(FreeImage_Allocate(16, 16, 24));
        const cv::Mat* m = scene.output->getImage(0);
        for (int row = 0; row < 16; ++row)
            std::memcpy(FreeImage_GetScanLine(bitmap.get(), 15 - row), m->ptr<unsigned char>(row), 48);
        FIMEMORY* memory = FreeImage_OpenMemory();
        FreeImage_SaveToMemory(FIF_JPEG, bitmap.get(), memory, flags);
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
        FreeImage_CloseMemory(memory);
        return bytes;
    };
    auto written = [&](const QString& name) {
        QFile file(scene.outPath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    scene.job.quality = 1;
    ASSERT_TRUE(scene.write("good.jpg"));
    EXPECT_EQ(written("good.jpg"), encoded(JPEG_QUALITYGOOD));
    scene.job.quality = -1;
    ASSERT_TRUE(scene.write("default.jpeg"));
    EXPECT_EQ(written("default.jpeg"), encoded(JPEG_DEFAULT));
    scene.job.quality = 0;
    ASSERT_TRUE(scene.write("normal.jpg"));
    EXPECT_EQ(written("normal.jpg"), encoded(JPEG_QUALITYNORMAL));
}

TEST(BatchOutputWriter, CapitalJpgMatchesNoFormat)
{
    WorkingFolder cwd;
    WriterScene scene;
    scene.picture(4, 4);
    EXPECT_FALSE(scene.write("IMG.JPG"));
    EXPECT_TRUE(QDir(scene.out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(BatchOutputWriter, BmpGetsNoProfile)
{
    WorkingFolder cwd;
    ASSERT_TRUE(QFile::copy(DataDir + "/icc/sRGB.icc", cwd.path() + "/sRGB.icc"));
    WriterScene scene;
    scene.picture(4, 4);
    ASSERT_TRUE(scene.write("p.tif"));
    ASSERT_TRUE(scene.write("p.bmp"));
    Bitmap tif = load(scene.outPath("p.tif"));
    Bitmap bmp = load(scene.outPath("p.bmp"));
    ASSERT_TRUE(tif && bmp);
    EXPECT_EQ(FreeImage_GetICCProfile(tif.get())->size, static_cast<DWORD>(QFileInfo(cwd.path() + "/sRGB.icc").size()));
    EXPECT_EQ(FreeImage_GetICCProfile(bmp.get())->size, 0u);
    // Adobe RGB asks for its own file, which is not there.
    scene.job.colourSpace = 1;
    ASSERT_TRUE(scene.write("q.tif"));
    Bitmap adobe = load(scene.outPath("q.tif"));
    EXPECT_EQ(FreeImage_GetICCProfile(adobe.get())->size, 0u);
}

TEST(BatchOutputWriter, FailuresLeaveFilesAsTheyWere)
{
    WorkingFolder cwd;
    WriterScene scene;
    // No picture in the entity: nothing written, the old file kept.
    QFile old(scene.outPath("x.jpg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_FALSE(scene.write("x.jpg"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();

    // A name taken by a folder.
    scene.picture(4, 4);
    ASSERT_TRUE(QDir(scene.out.path()).mkdir("taken.jpg"));
    EXPECT_FALSE(scene.write("taken.jpg"));
    EXPECT_TRUE(QFileInfo(scene.outPath("taken.jpg")).isDir());
    // No output folder at all: never the file system's root.
    scene.job.outputFolder.clear();
    EXPECT_FALSE(scene.write("z.jpg"));
    // An output folder that does not exist.
    scene.job.outputFolder = scene.out.path() + "/none";
    EXPECT_FALSE(scene.write("y.jpg"));
    EXPECT_EQ(QDir(scene.out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"taken.jpg", "x.jpg"}));
}

// A source whose IPTC block runs past the megabyte read: the picture is
// written, and the log names what its file lacks.
TEST(BatchOutputWriter, WhatTheMetadataLeavesOutIsLogged)
{
    WorkingFolder cwd;
    WriterScene scene;
    scene.picture(6, 4);
    const QString source = QDir(cwd.path()).filePath("two_megabytes.jpg");
    ASSERT_TRUE(writeBytes(source, IptcFiles::jpegWithDatasets(IptcFiles::twoMegabyteDatasets())));
    ASSERT_TRUE(scene.write("out.jpg", source));
    std::vector<QString> warnings;
    for (const LogRecorder::Line& line : scene.log.lines)
        if (line.level == 2 && line.channel == 0)
            warnings.push_back(line.text);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings.front().startsWith(scene.outPath("out.jpg") + " was saved without the last "))
        << warnings.front().toStdString();
    EXPECT_TRUE(warnings.front().contains("IPTC")) << warnings.front().toStdString();
}

TEST(BatchOutputWriter, MissingOutputEntityIsLogged)
{
    WorkingFolder cwd;
    WriterScene scene;
    CBaseObject* probe = scene.probe("NotAnEntity");
    EXPECT_FALSE(writeOutputImage(probe, scene.job, "a.jpg", QString(), scene.base->getLog()));
    EXPECT_FALSE(writeOutputImage(nullptr, scene.job, "a.jpg", QString(), scene.base->getLog()));
    int lines = 0;
    for (const LogRecorder::Line& line : scene.log.lines)
        lines += line.text == "Can not find image entity OutputImageEntity!" && line.level == 3 && line.channel == 0;
    EXPECT_EQ(lines, 2);
}

} // namespace
