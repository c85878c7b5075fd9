// The save worker with a real engine instance: the whole chain recomputed on
// the client's full-size sources, the file the save node writes, crop and
// rotation, the adjustments the screen shows, and its failures.

#include "BracketSynth.h"
#include "ClientScene.h"
#include "CourtyardScene.h"
#include "ExrScene.h"
#include "WorkingFolderFixture.h"

#include "CImportThread.h"
#include "CSaveThread.h"
#include "CTMOThread.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/CAlgorithmGlobalEnd.h"
#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmSave.h"
#include "algorithms/PictureFileWriter.h"
#include "algorithms/CROIMaker.h"
#include "algorithms/CRotate.h"
#include "scene/CObjectManager.h"
#include "scene/CPlanarImage.h"
#include "picturefiles/FreeImageBitmap.h"
#include "FileBytes.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPolygon>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

using namespace ClientTest;

namespace {

// Members are initialised in the order they are declared, so client has to stay first: the other
// two look their entities up in it. The pointers are borrowed from that scene and are valid only
// as long as this struct lives.
struct SaveClient {
    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    CImageEntity* merge = client.entity("MergeResultImageEntity");
};

// Every adjustment at rest; tone mapping off.
CSaveThread::ParameterValues restValues()
{
    CSaveThread::ParameterValues values{};
    return values;
}

// x, y, width, height and a switch: with 0 as the fifth value the picture is saved whole, whatever
// the rectangle says.
const QVector<double> kNoCrop{0, 0, 0, 0, 0};

template <typename T> T* workerNode(CSaveThread& worker, const char* name)
{
    // The cast gives null when the object found under this name is not a T. The node is looked up
    // in the worker's own engine, so it is there only between initEngine and releaseEngine.
    return dynamic_cast<T*>(worker.base()->getObjectManager()->findObject(name, 0));
}

QByteArray iccOfFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    const Vesk::FreeImageBitmap bitmap(FreeImage_Load(format, name.constData(), 0));
    if (!bitmap)
        return QByteArray();
    // The profile FreeImage returns points into the bitmap, so its bytes are copied into the
    // QByteArray before the bitmap is released at the end of the function. An unreadable file and
    // a picture without a profile both give an empty array.
    FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap.get());
    return icc && icc->size ? QByteArray(static_cast<const char*>(icc->data), static_cast<int>(icc->size))
                            : QByteArray();
}

// The saved picture as the image library reads it: 8-bit pictures as BGR,
// 16-bit and float ones in the library's RGB order; empty when unreadable.
cv::Mat readBack(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    if (format == FIF_UNKNOWN)
        return cv::Mat();
    FIBITMAP* loaded = FreeImage_Load(format, name.constData(), 0);
    if (!loaded)
        return cv::Mat();
    // Stays -1 for a pixel type the switch does not know; the copy below is then skipped and the
    // result is an empty matrix.
    int type = -1;
    FIBITMAP* bitmap = loaded;
    switch (FreeImage_GetImageType(loaded)) {
    case FIT_BITMAP:
        type = CV_8UC3;
        // The conversion returns a second bitmap and leaves the first one alive, so loaded is kept
        // for its own unload. A failed conversion gives null, which the check before the copy
        // catches.
        if (FreeImage_GetBPP(loaded) != 24)
            bitmap = FreeImage_ConvertTo24Bits(loaded);
        break;
    case FIT_RGB16:
        type = CV_16UC3;
        break;
    case FIT_RGBF:
        type = CV_32FC3;
        break;
    default:
        break;
    }
    cv::Mat picture;
    if (type >= 0 && bitmap) {
        const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
        const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
        picture.create(height, width, type);
        // FreeImage stores rows from the bottom up and cv::Mat from the top down, so row 0 comes
        // from scan line height - 1. The length is the pixels' own size, 288 bytes for 96 pixels
        // of 8-bit BGR, which leaves out any padding at the end of a scan line.
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.ptr(y), FreeImage_GetScanLine(bitmap, height - 1 - y), picture.cols * picture.elemSize());
    }
    // Only a converted picture is a separate bitmap; without this comparison the same one would be
    // unloaded twice.
    if (bitmap && bitmap != loaded)
        FreeImage_Unload(bitmap);
    FreeImage_Unload(loaded);
    return picture;
}

// Saves the client's source to `path` and answers what the worker said.
Answer save(SaveClient& c, const QString& path, const CSaveThread::ParameterValues& values,
            const QVector<double>& crop = kNoCrop, int colourSpace = 0, bool tif16 = false,
            const QPolygon& curve = QPolygon())
{
    // Each call gets a worker of its own. The empty second argument means no source paths, hence
    // no camera data in the file, and 37 is the command id that comes back in the answer. The
    // set-up is checked with EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that
    // returns a value.
    CSaveThread worker;
    EXPECT_TRUE(worker.initEngine(path, QString(), c.source, c.merge, values, crop, colourSpace, 2, tif16, 37, false,
                                  false, false, curve));
    return runWorker(worker);
}

} // namespace

class SaveThread : public WorkingFolderFixture { };

TEST_F(SaveThread, SetUpHandsTheValuesToTheNodes)
{
    SaveClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(64, 48, CV_8UC3)));
    CSaveThread::ParameterValues values = restValues();
    values[32] = 40;
    // The rotation in degrees: it arrives in the Rotate node as 90.
    values[33] = 90;
    CSaveThread worker;
    // The crop's switch is 0 here, yet CutImageEntity is given its 20 by 10 size during set-up. No
    // runWorker follows: the test looks at the nodes as initEngine leaves them.
    ASSERT_TRUE(worker.initEngine("out.jpg", "a.jpg", c.source, c.merge, values, {4, 6, 20, 10, 0}, 1, 0, true, 5,
                                  false, false, false));
    auto* cut = workerNode<CROIMaker>(worker, "CutROIMaker");
    auto* rotate = workerNode<CRotate>(worker, "Rotate");
    auto* end = workerNode<CAlgorithmGlobalEnd>(worker, "AlgorithmGlobalEnd");
    auto* saveNode = workerNode<CAlgorithmSave>(worker, "Algorithm_Save");
    ASSERT_TRUE(cut && rotate && end && saveNode);
    EXPECT_EQ(rotate->getValue(), 90);
    EXPECT_TRUE(end->isSavethread());
    EXPECT_TRUE(rotate->canWork());
    EXPECT_TRUE(cut->canWork());
    EXPECT_EQ(workerNode<CImageEntity>(worker, "CutImageEntity")->getWidth(), 20);
    EXPECT_EQ(workerNode<CImageEntity>(worker, "CutImageEntity")->getHeight(), 10);
    EXPECT_EQ(workerNode<CImageEntity>(worker, "SourceImageEntity")->getOwner(), c.source);
    // Setting the values ran nothing.
    EXPECT_FALSE(QFileInfo::exists("out.jpg"));
    // Releasing drops the worker's engine, so the node pointers taken above must not be used from
    // here on. The client's source is a separate object and keeps its picture.
    worker.releaseEngine();
    EXPECT_EQ(worker.base(), nullptr);
    EXPECT_EQ(c.source->getImageCount(), 1);
}

// filled says whether the client's merge entity holds a picture before the worker is set up, and
// so also whether sharing is expected.
struct MergeShareCase {
    const char* name;
    bool filled;
};

class SaveMergeShare : public WorkingFolderFixture, public ::testing::WithParamInterface<MergeShareCase> { };

TEST_P(SaveMergeShare, OnlyAMergeResultWithAPictureIsShared)
{
    SaveClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(64, 48, CV_8UC3)));
    if (GetParam().filled) {
        ASSERT_TRUE(c.merge->addImage(CPlanarImage(64, 48).mat()));
    }
    CSaveThread worker;
    ASSERT_TRUE(worker.initEngine("out.png", QString(), c.source, c.merge, restValues(), kNoCrop, 0, 2, false, 1,
                                  false, false, false));
    auto* own = workerNode<CImageEntity>(worker, "MergeResultImageEntity");
    ASSERT_NE(own, nullptr);
    // Works in both directions: a filled result must be the owner, and an empty one must not,
    // because the worker then has to merge by itself.
    EXPECT_EQ(own->getOwner() == c.merge, GetParam().filled);
}

INSTANTIATE_TEST_SUITE_P(MergeResult, SaveMergeShare,
                         ::testing::Values(MergeShareCase{"Empty", false}, MergeShareCase{"Filled", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    const char* name;
    const char* file;
    int colourSpace;
    const char* profile;
    bool tif16;
    int depth;
};

class SaveFormats : public WorkingFolderFixture, public ::testing::WithParamInterface<FormatCase> { };

TEST_P(SaveFormats, WritesTheFullSizePictureWithTheColourSpacesProfile)
{
    const FormatCase& p = GetParam();
    SaveClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(96, 64, CV_8UC3)));
    const Answer answer = save(c, p.file, restValues(), kNoCrop, p.colourSpace, p.tif16);
    EXPECT_EQ(answer.answers, 1);
    ASSERT_EQ(answer.code, 0) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 37);
    const cv::Mat saved = readBack(p.file);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.cols, 96);
    EXPECT_EQ(saved.rows, 64);
    EXPECT_EQ(saved.depth(), p.depth);
    if (QString(p.file).endsWith(".png"))
        // FreeImage's PNG loader does not report iCCP (the chunk is
        // compressed): the chunk is there.
        EXPECT_TRUE(fileBytes(p.file).contains("iCCP"));
    else
        EXPECT_EQ(iccOfFile(p.file), fileBytes(p.profile));
    // The client's source stays as it was.
    EXPECT_EQ(c.source->getImageCount(), 1);
}

// The third value picks the profile: 0 for sRGB, 1 for Adobe RGB, 2 for ProPhoto. Only the TIFF
// case asks for 16 bits and expects CV_16U.
INSTANTIATE_TEST_SUITE_P(Formats, SaveFormats,
                         ::testing::Values(FormatCase{"JpegSrgb", "out.jpg", 0, "sRGB.icc", false, CV_8U},
                                           FormatCase{"JpegAdobe", "adobe.jpg", 1, "AdobeRGB.icc", false, CV_8U},
                                           FormatCase{"PngAdobe", "out.png", 1, "AdobeRGB.icc", false, CV_8U},
                                           FormatCase{"Tiff16ProPhoto", "out.tif", 2, "Prophoto.icc", true, CV_16U}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveThread, MergedBracketIsWrittenAsRadianceAtFullSize)
{
    const cv::Mat& scene = courtyardScene();
    SaveClient c;
    // Steps of 2 EV are a factor of four in light, so the outer frames differ by sixteen. The
    // client's merge entity stays empty, which leaves the merging to the worker.
    for (double ev : {-2.0, 0.0, 2.0})
        ASSERT_TRUE(c.source->addImage(BracketSynth::expose(scene, ev, CV_8U)));
    const Answer answer = save(c, "out.hdr", restValues());
    ASSERT_EQ(answer.code, 0) << answer.message.toStdString();
    const cv::Mat saved = readBack("out.hdr");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.depth(), CV_32F);
    EXPECT_EQ(saved.cols, scene.cols);
    EXPECT_EQ(saved.rows, scene.rows);
    EXPECT_GT(answer.countOnChannel(CAlgorithmMerge::MergeProgressChannel), 0);
}

TEST_F(SaveThread, CropAndRotationShapeTheSavedPicture)
{
    SaveClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(96, 64, CV_8UC3)));
    ASSERT_EQ(save(c, "plain.png", restValues()).code, 0);
    // The fifth value 0: the rectangle is set, the picture saved whole.
    ASSERT_EQ(save(c, "off.png", restValues(), {10, 8, 40, 30, 0}).code, 0);
    ASSERT_EQ(save(c, "cut.png", restValues(), {10, 8, 40, 30, 1}).code, 0);
    CSaveThread::ParameterValues turned = restValues();
    turned[33] = 90;
    ASSERT_EQ(save(c, "turned.png", turned).code, 0);

    const cv::Mat plain = readBack("plain.png");
    const cv::Mat off = readBack("off.png");
    const cv::Mat cut = readBack("cut.png");
    const cv::Mat rotated = readBack("turned.png");
    ASSERT_FALSE(plain.empty() || off.empty() || cut.empty() || rotated.empty());
    EXPECT_EQ(off.size(), plain.size());
    // With the switch off the file must match the plain save exactly. The cut and the turned
    // picture get a tolerance of one level instead.
    EXPECT_EQ(cv::norm(off, plain, cv::NORM_INF), 0.0);
    EXPECT_EQ(cut.cols, 40);
    EXPECT_EQ(cut.rows, 30);
    EXPECT_LE(cv::norm(cut, plain(cv::Rect(10, 8, 40, 30)), cv::NORM_INF), 1.0);
    // A quarter turn swaps 96 by 64 into 64 by 96. These checks stop the test because cv::norm
    // throws on pictures of different size.
    ASSERT_EQ(rotated.cols, 64);
    ASSERT_EQ(rotated.rows, 96);
    cv::Mat counterClockwise;
    // A value of 90 turns the picture counter-clockwise.
    cv::rotate(plain, counterClockwise, cv::ROTATE_90_COUNTERCLOCKWISE);
    EXPECT_LE(cv::norm(rotated, counterClockwise, cv::NORM_INF), 1.0);
}

// id is the index into ParameterValues that gets value. With -1 the test passes a curve instead,
// and value goes unused.
struct AdjustmentCase {
    const char* name;
    int id; // -1: the tone curve
    int value;
};

class SaveAdjustments : public WorkingFolderFixture, public ::testing::WithParamInterface<AdjustmentCase> { };

TEST_P(SaveAdjustments, EachOnScreenAdjustmentChangesTheSavedPicture)
{
    SaveClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(96, 64, CV_8UC3)));
    ASSERT_EQ(save(c, "rest.png", restValues()).code, 0);
    CSaveThread::ParameterValues values = restValues();
    QPolygon curve;
    if (GetParam().id >= 0)
        values[GetParam().id] = GetParam().value;
    else
        curve << QPoint(0, 0) << QPoint(100, 180) << QPoint(255, 255) << QPoint(255, 255); // the last: reference size
    const Answer answer = save(c, "changed.png", values, kNoCrop, 0, false, curve);
    ASSERT_EQ(answer.code, 0) << answer.message.toStdString();
    const cv::Mat rest = readBack("rest.png");
    const cv::Mat changed = readBack("changed.png");
    ASSERT_EQ(rest.size(), changed.size());
    // total() counts pixels, not channels: 96 by 64 gives 6144, so the differences summed over all
    // three channels must exceed 6144 levels, on average more than one per pixel. A stray level in
    // a few pixels is not enough.
    EXPECT_GT(cv::norm(rest, changed, cv::NORM_L1) / double(rest.total()), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Adjustments, SaveAdjustments,
                         ::testing::Values(AdjustmentCase{"Brightness", 9, 50}, AdjustmentCase{"Exposure", 12, 60},
                                           AdjustmentCase{"ToneCurve", -1, 0}, AdjustmentCase{"Vignette", 30, -80}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveThread, AnEmptySourceAnswersTheMergeErrorAndRunsNoFurther)
{
    SaveClient c;
    // The set-up still succeeds with no picture, as save() checks; the failure comes from the
    // merge once the worker runs, and it is reported in one answer.
    const Answer answer = save(c, "never.jpg", restValues());
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.code, AE_MISSING_IMAGE);
    EXPECT_EQ(answer.message, "Can not execute merge algorithm with none image source:SourceImageEntity");
    EXPECT_FALSE(QFileInfo::exists("never.jpg"));
}

TEST_F(SaveThread, AFolderThatDoesNotExistAnswersNegative)
{
    SaveClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(64, 48, CV_8UC3)));
    const Answer answer = save(c, "missing-folder/out.jpg", restValues());
    EXPECT_EQ(answer.answers, 1);
    EXPECT_LT(answer.code, 0);
    EXPECT_FALSE(QFileInfo::exists("missing-folder/out.jpg"));
}

// A disk that fills up while the picture is written: the worker answers the
// save node's failure with its cause (the client turns it into a failed
// save, and the window into its save failure message), and the earlier
// picture stays as it was, with nothing left beside it.
TEST_F(SaveThread, AFullDiskAnswersTheCauseAndKeepsTheEarlierPicture)
{
    SaveClient c;
    ASSERT_TRUE(c.source->addImage(gradientPicture(96, 64, CV_8UC3)));
    // Content that is no picture at all, so that a write to the file shows in the comparison at
    // the end.
    const QByteArray earlier(200000, 'e');
    {
        QFile file("out.png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(earlier), earlier.size());
    }
    // Hidden files are listed too, so a temporary file left behind would show. The list is taken
    // with out.png already in place.
    const QStringList before = QDir::current().entryList(QDir::Files | QDir::Hidden);
    // Leaves room for 300 bytes, less than the picture needs, and then fails with ENOSPC. The
    // setting lives outside the worker, so it is lifted with -1 right after the save and does not
    // reach later tests.
    Vesk::setTemporaryFileRoomForTests(300, ENOSPC);
    const Answer answer = save(c, "out.png", restValues(), kNoCrop, 0, true);
    Vesk::setTemporaryFileRoomForTests(-1, ENOSPC);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.code, AE_NOT_WRITTEN);
    // The system's own text for ENOSPC is looked up at run time, as its wording differs between
    // platforms.
    EXPECT_TRUE(answer.message.endsWith(": " + QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << answer.message.toStdString();
    // Compared inside EXPECT_TRUE so that a failure does not print 200000 bytes.
    EXPECT_TRUE(fileBytes("out.png") == earlier);
    EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden), before);
}

TEST_F(SaveThread, ForwardsEveryLogChannelChannelZeroIncluded)
{
    CSaveThread worker;
    QSignalSpy log(&worker, &CSaveThread::log);
    // The method is called directly, without initEngine or a run; only the forwarding to log is
    // tested. The third argument is the channel, and 0 must pass like any other number.
    worker.onLogMessage("general", LML_ERROR, 0, QString());
    worker.onLogMessage("progress", LML_ROUTINE, 9, QString());
    ASSERT_EQ(log.count(), 2);
    EXPECT_EQ(log.at(0).at(0).toString(), "general");
    EXPECT_EQ(log.at(0).at(2).toInt(), 0);
    EXPECT_EQ(log.at(1).at(2).toInt(), 9);
}

namespace {

const QString kCameraJpeg = QStringLiteral(BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg");

QString exifOf(const QString& path, FREE_IMAGE_MDMODEL model, const char* key)
{
    const QByteArray name = QFile::encodeName(path);
    const Vesk::FreeImageBitmap bitmap(FreeImage_Load(FIF_JPEG, name.constData(), 0));
    // The tag stays the bitmap's property and FreeImage_TagToString returns a buffer that the next
    // call reuses, so the text is copied into a QString at once. A file that does not load as JPEG
    // and a missing tag both give an empty string.
    FITAG* tag = nullptr;
    if (!bitmap || !FreeImage_GetMetadata(model, bitmap.get(), key, &tag) || !tag)
        return QString();
    return QString::fromLatin1(FreeImage_TagToString(model, tag));
}

// Writes the -2/0/+2 EV bracket of the courtyard as 8-bit JPEG files in the
// working folder; answers their names as the importer reads them.
QString writeBracketFiles(const cv::Mat& scene)
{
    QStringList names;
    int i = 0;
    for (double ev : {-2.0, 0.0, 2.0}) {
        const cv::Mat frame = BracketSynth::expose(scene, ev, CV_8U);
        FIBITMAP* bitmap = FreeImage_Allocate(frame.cols, frame.rows, 24);
        for (int y = 0; y < frame.rows; ++y) {
            BYTE* line = FreeImage_GetScanLine(bitmap, frame.rows - 1 - y);
            for (int x = 0; x < frame.cols; ++x) {
                const cv::Vec3b p = frame.at<cv::Vec3b>(y, x);
                // cv::Mat holds blue, green, red; FreeImage's byte order depends on the platform,
                // so the FI_RGBA constants place each channel.
                line[3 * x + FI_RGBA_RED] = p[2];
                line[3 * x + FI_RGBA_GREEN] = p[1];
                line[3 * x + FI_RGBA_BLUE] = p[0];
            }
        }
        const QString name = QStringLiteral("frame%1.jpg").arg(i++);
        EXPECT_TRUE(FreeImage_Save(FIF_JPEG, bitmap, QFile::encodeName(name).constData(), JPEG_QUALITYSUPERB));
        FreeImage_Unload(bitmap);
        names << name;
    }
    return names.join(';');
}

} // namespace

// The client's source filled by the import worker from a camera JPEG: the
// saved JPEG carries the camera's EXIF block, upright.
TEST_F(SaveThread, CameraExifReachesTheSavedJpeg)
{
    ASSERT_TRUE(QFile::copy(kCameraJpeg, "camera.jpg"));
    SaveClient c;
    {
        CImportThread importer;
        ASSERT_TRUE(importer.initEngine("camera.jpg", c.source, c.merge, false, false, 0, 0, 1, 1024, 768, 1));
        ASSERT_GE(runWorker(importer).code, 0);
    }
    ASSERT_EQ(c.source->getImageCount(), 1);
    CSaveThread worker;
    // The pixels come from the client's source; the path in the second argument is there for the
    // camera data.
    ASSERT_TRUE(worker.initEngine("with-exif.jpg", "camera.jpg", c.source, c.merge, restValues(), kNoCrop, 0, 2, false,
                                  4, false, false, false));
    const Answer answer = runWorker(worker);
    ASSERT_EQ(answer.code, 0) << answer.message.toStdString();
    EXPECT_TRUE(exifOf("with-exif.jpg", FIMD_EXIF_MAIN, "Make").startsWith("NIKON"));
    EXPECT_EQ(exifOf("with-exif.jpg", FIMD_EXIF_MAIN, "Model"), exifOf("camera.jpg", FIMD_EXIF_MAIN, "Model"));
    // exifOf answers a missing tag with an empty string, so without this check the comparison
    // below would also hold if neither file had the date.
    EXPECT_FALSE(exifOf("camera.jpg", FIMD_EXIF_EXIF, "DateTimeOriginal").isEmpty());
    EXPECT_EQ(exifOf("with-exif.jpg", FIMD_EXIF_EXIF, "DateTimeOriginal"),
              exifOf("camera.jpg", FIMD_EXIF_EXIF, "DateTimeOriginal"));
    // FreeImage's wording for an upright picture, orientation value 1.
    EXPECT_EQ(exifOf("with-exif.jpg", FIMD_EXIF_MAIN, "Orientation"), "top, left side");
    const cv::Mat saved = readBack("with-exif.jpg");
    EXPECT_EQ(saved.cols, 400);
    EXPECT_EQ(saved.rows, 266);

    // Without source paths the file has no camera block.
    ASSERT_EQ(save(c, "without-exif.jpg", restValues()).code, 0);
    EXPECT_TRUE(exifOf("without-exif.jpg", FIMD_EXIF_MAIN, "Make").isEmpty());
}

// Importer mode: the worker's scene loads the files again at full size and
// merges them itself; the client's entities are not touched.
TEST_F(SaveThread, ImporterModeLoadsAndMergesTheFilesItself)
{
    const cv::Mat& scene = courtyardScene();
    const QString files = writeBracketFiles(scene);
    SaveClient c;
    CSaveThread::ParameterValues values = restValues();
    values[0] = 1; // the Balancer
    values[1] = 58;
    values[2] = 45;
    CSaveThread worker;
    // The first of the three flags at the end switches importer mode on; files then names what to
    // load, and not just where the camera data comes from.
    ASSERT_TRUE(worker.initEngine("imported.jpg", files, c.source, c.merge, values, kNoCrop, 0, 2, false, 9, true,
                                  true, false));
    EXPECT_TRUE(worker.importerMode());
    // Nothing shared in importer mode.
    EXPECT_NE(workerNode<CImageEntity>(worker, "SourceImageEntity")->getOwner(), c.source);
    const Answer answer = runWorker(worker);
    ASSERT_EQ(answer.code, 0) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 9);
    EXPECT_GT(answer.countOnChannel(1), 0); // the import's progress
    EXPECT_GT(answer.countOnChannel(CAlgorithmMerge::MergeProgressChannel), 0);
    const cv::Mat saved = readBack("imported.jpg");
    ASSERT_FALSE(saved.empty());
    // A still bracket: the whole frame, or a few pixels less when aligned.
    EXPECT_GE(saved.cols, scene.cols - 8);
    EXPECT_LE(saved.cols, scene.cols);
    EXPECT_GE(saved.rows, scene.rows - 8);
    cv::Scalar mean, deviation;
    // reshape(1) puts all three channels into one, so deviation[0] covers every sample. A value
    // above 10 rules out a flat picture.
    cv::meanStdDev(saved.reshape(1), mean, deviation);
    EXPECT_GT(deviation[0], 10.0);
    EXPECT_EQ(c.source->getImageCount(), 0);
    EXPECT_EQ(c.merge->getImageCount(), 0);

    // A missing file answers the importer's error and writes nothing.
    CSaveThread missing;
    // The set-up accepts a file that is not there; the error arrives in the answer once the worker
    // runs.
    ASSERT_TRUE(missing.initEngine("never.jpg", "nowhere.jpg", c.source, c.merge, values, kNoCrop, 0, 2, false, 10,
                                   true, false, false));
    const Answer failed = runWorker(missing);
    EXPECT_LT(failed.code, 0);
    EXPECT_FALSE(failed.message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists("never.jpg"));
}

// Without a merge result of the client's, the worker merges the client's
// bracket itself. The client keeps its exposures, pixel for pixel (an
// aligning merge warps its pictures in place), and can save again.
struct ClientBracketCase {
    const char* name;
    bool alignment;
};

// GoogleTest calls this to print the parameter in its messages; without it the struct would appear
// as raw bytes, which include a pointer that can change between runs.
void PrintTo(const ClientBracketCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveClientBracket : public WorkingFolderFixture, public ::testing::WithParamInterface<ClientBracketCase> { };

TEST_P(SaveClientBracket, IsMergedFromACopyAndStaysTheClients)
{
    const cv::Mat& scene = courtyardScene();
    SaveClient c;
    std::vector<cv::Mat> kept;
    // Moves each frame to the right by shift and down by half of it, in whole numbers: 0, 3, 6
    // across and 0, 1, 3 down.
    int shift = 0;
    for (double ev : {-2.0, 0.0, 2.0}) {
        cv::Mat exposure = BracketSynth::expose(scene, ev, CV_8U);
        if (GetParam().alignment) {
            // A hand-held bracket: each exposure a few pixels off the last,
            // so that the alignment has something to warp.
            const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, shift, 0, 1, shift / 2);
            // Nearest-neighbour sampling with whole-pixel moves copies values unchanged, and the
            // uncovered edge repeats the border pixels in place of black.
            cv::warpAffine(exposure, exposure, move, exposure.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
            shift += 3;
        }
        // A cv::Mat copy shares its pixels, so only a clone is sure to stay as it was if the
        // worker changes the client's picture in place.
        kept.push_back(exposure.clone());
        ASSERT_TRUE(c.source->addImage(exposure));
    }
    ASSERT_EQ(c.merge->getImageCount(), 0);

    // Two saves from one client, each with its own worker: the second would start from altered
    // exposures if the first had changed them.
    for (const char* file : {"first.hdr", "again.png"}) {
        SCOPED_TRACE(file);
        CSaveThread worker;
        ASSERT_TRUE(worker.initEngine(file, QString(), c.source, c.merge, restValues(), kNoCrop, 0, 2, false, 5, false,
                                      false, false));
        // The node exists only after initEngine, and the setting has to be made before the run.
        if (GetParam().alignment)
            workerNode<CAlgorithmMerge>(worker, "AlgorithmMerge")->setAlignment(true);
        const Answer answer = runWorker(worker);
        ASSERT_EQ(answer.code, 0) << answer.message.toStdString();
        const cv::Mat saved = readBack(file);
        ASSERT_FALSE(saved.empty());
        // The whole frame, less the common crop of an aligned bracket.
        EXPECT_GE(saved.cols, scene.cols - 32);
        EXPECT_GE(saved.rows, scene.rows - 32);

        // The client's bracket, as it was; its merge result still empty.
        ASSERT_EQ(c.source->getImageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const cv::Mat* picture = c.source->getImage(i);
            ASSERT_NE(picture, nullptr);
            ASSERT_EQ(picture->size(), kept[i].size());
            EXPECT_EQ(cv::norm(*picture, kept[i], cv::NORM_INF), 0.0) << "exposure " << i;
        }
        EXPECT_EQ(c.merge->getImageCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Merge, SaveClientBracket,
                         ::testing::Values(ClientBracketCase{"Still", false}, ClientBracketCase{"Aligned", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A merged bracket saved as OpenEXR, read back through OpenEXR, holds what the
// Radiance file of the same merge holds, at full size.
TEST_F(SaveThread, MergedBracketIsWrittenAsOpenExrAtFullSize)
{
    const cv::Mat& scene = courtyardScene();
    SaveClient c;
    for (double ev : {-2.0, 0.0, 2.0})
        ASSERT_TRUE(c.source->addImage(BracketSynth::expose(scene, ev, CV_8U)));
    const Answer exr = save(c, "out.exr", restValues());
    ASSERT_EQ(exr.code, 0) << exr.message.toStdString();
    // The same bracket again for the Radiance file (the worker merged a copy
    // of it; the client's exposures are filled anew all the same).
    c.source->clearImages();
    for (double ev : {-2.0, 0.0, 2.0})
        ASSERT_TRUE(c.source->addImage(BracketSynth::expose(scene, ev, CV_8U)));
    ASSERT_EQ(save(c, "out.hdr", restValues()).code, 0);

    const cv::Mat fromExr = readExrScene("out.exr");
    ASSERT_EQ(fromExr.cols, scene.cols);
    ASSERT_EQ(fromExr.rows, scene.rows);
    cv::Mat fromHdr = readBack("out.hdr"); // RGB order
    ASSERT_EQ(fromHdr.size(), fromExr.size());
    // Brings the Radiance picture into the channel order of readExrScene, so that e[ch] and h[ch]
    // below are the same colour.
    cv::cvtColor(fromHdr, fromHdr, cv::COLOR_RGB2BGR);
    // Radiance shares one exponent per pixel: its step is relative to the
    // pixel's largest sample; half floats are finer.
    int far = 0;
    for (int y = 0; y < fromExr.rows; y += 3)
        for (int x = 0; x < fromExr.cols; x += 3) {
            const cv::Vec3f e = fromExr.at<cv::Vec3f>(y, x);
            const cv::Vec3f h = fromHdr.at<cv::Vec3f>(y, x);
            // The tolerance is one hundredth of this: with a largest sample of 2.0 the two files
            // may differ by 0.02. Radiance keeps 8 bits per channel under the shared exponent, a
            // step of at most 1/128 of the largest sample, so it fits. The floor of 1e-4 keeps the
            // tolerance above zero on black pixels.
            const float largest = std::max({e[0], e[1], e[2], 1e-4f});
            for (int ch = 0; ch < 3; ++ch)
                far += std::abs(e[ch] - h[ch]) > 0.01f * largest;
        }
    EXPECT_EQ(far, 0);
    cv::Scalar mean, deviation;
    cv::meanStdDev(fromExr.reshape(1), mean, deviation);
    // Two black pictures would agree as well; a deviation above zero shows that there is content.
    EXPECT_GT(deviation[0], 0.0);
}
