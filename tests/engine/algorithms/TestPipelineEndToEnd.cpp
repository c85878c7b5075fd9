// The pipeline as the save worker drives it: the scene file
// "pipelines/bracket_to_files.vesk" loaded into a real engine, a bracket of
// picture files imported, merged, tone-mapped, adjusted and saved in several
// formats; every saved file read back; failures followed to the chain's
// start.

#include "BracketSynth.h"
#include "CourtyardScene.h"
#include "ExrScene.h"
#include "FreeImagePicture.h"
#include "ManagerFixture.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/CAlgorithmAberration.h"
#include "algorithms/CAlgorithmAutoWhiteBalance.h"
#include "algorithms/CAlgorithmExposure.h"
#include "algorithms/CAlgorithmGlobalEnd.h"
#include "algorithms/CAlgorithmImageBlend.h"
#include "algorithms/CAlgorithmImageEnhance.h"
#include "algorithms/CAlgorithmLightDark.h"
#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmCurve.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "algorithms/CAlgorithmLensCorrection.h"
#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmSave.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CAlgorithmWhiteBlackPoint.h"
#include "algorithms/CROIMaker.h"
#include "algorithms/CRotate.h"
#include "scene/CImageEntity.h"
#include "scene/CImageImporter.h"
#include "scene/CPlanarImage.h"
#include "scene/tomParam.h"
#include "FileBytes.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QDir>
#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace ManagerTest;

namespace {

const QString DataDir = QStringLiteral(BRIVANE_TEST_DATA_DIR);

using Bitmap = FreeImageBitmap;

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

QString exifText(FIBITMAP* bitmap, const char* key, FREE_IMAGE_MDMODEL model = FIMD_EXIF_MAIN)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(model, bitmap, key, &tag) || !tag)
        return QString();
    return QString::fromLatin1(FreeImage_TagToString(model, tag));
}

int orientationOf(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag)
        return -1;
    return *static_cast<const unsigned short*>(FreeImage_GetTagValue(tag));
}

// An 8-bit BGR picture from a 24-bit bitmap (FreeImage's rows run bottom up).
cv::Mat pictureOf(FIBITMAP* bitmap)
{
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        const BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x)
                = cv::Vec3b(line[3 * x + FI_RGBA_BLUE], line[3 * x + FI_RGBA_GREEN], line[3 * x + FI_RGBA_RED]);
    }
    return picture;
}

// Writes a BGR picture of 8 or 16 bits per sample; a JPEG takes the metadata
// of `metadataFrom`.
bool writePicture(const cv::Mat& picture, const QString& path, FIBITMAP* metadataFrom = nullptr)
{
    const bool deep = picture.depth() == CV_16U;
    const Bitmap bitmap = bitmapFromPicture(picture);
    if (!bitmap)
        return false;
    if (metadataFrom)
        FreeImage_CloneMetadata(bitmap.get(), metadataFrom);
    const FREE_IMAGE_FORMAT format = deep ? FIF_TIFF : FIF_JPEG;
    return FreeImage_Save(format, bitmap.get(), QFile::encodeName(path).constData(), deep ? 0 : JPEG_QUALITYSUPERB);
}

cv::Mat shifted(const cv::Mat& picture, int dx, int dy)
{
    const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::Mat out;
    cv::warpAffine(picture, out, move, picture.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    return out;
}

// The scene file loaded into a real engine, in a scratch folder made the
// working folder with the three profiles under the names the save node reads.
struct PipelineScene : ManagerScene {
    PipelineScene()
    {
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QFile::copy(DataDir + "/icc/sRGB.icc", dir.filePath("sRGB.icc"));
        QFile::copy(DataDir + "/icc/AdobeRGB1998.icc", dir.filePath("AdobeRGB.icc"));
        QFile::copy(DataDir + "/icc/ProPhotoRGB.icc", dir.filePath("Prophoto.icc"));
        loaded = manager->loadScene(DataDir + "/pipelines/bracket_to_files.vesk", false);
        importer = find<CImageImporter>("ImageImporter#0");
        merge = find<CAlgorithmMerge>("AlgorithmMerge");
        tone = find<CAlgorithmToneMapping>("AlgorithmToneMapping");
        noise = find<CAlgorithmNoise>("Algorithm_Noise#0");
        save = find<CAlgorithmSave>("Algorithm_Save#0");
        input = find<CImageEntity>("InputImageEntity");
        merged = find<CImageEntity>("MergeResultImageEntity");
        output = find<CImageEntity>("OutputImageEntity");
        working = find<CImageEntity>("WorkingImageEntity");
        cropped = find<CImageEntity>("CropImageEntity");
        rotated = find<CImageEntity>("RotateImageEntity");
    }
    ~PipelineScene() { QDir::setCurrent(previous); }

    template <typename T> T* find(const QString& name) { return dynamic_cast<T*>(manager->findObject(name, 0)); }

    // Writes the -2/0/+2 EV bracket, the outer frames shifted a few pixels;
    // answers the names joined as the importer reads them.
    QString writeBracket(int depth)
    {
        Bitmap camera = load(DataDir + "/nikon_d100_400x266.jpg", FIF_JPEG);
        QStringList names;
        const int shifts[3][2] = {{3, 2}, {0, 0}, {-2, 3}};
        int i = 0;
        for (double ev : {-2.0, 0.0, 2.0}) {
            const cv::Mat frame = shifted(BracketSynth::expose(courtyardScene(), ev, depth), shifts[i][0], shifts[i][1]);
            const QString name = QString("frame%1.%2").arg(i).arg(depth == CV_16U ? "tif" : "jpg");
            EXPECT_TRUE(writePicture(frame, dir.filePath(name), depth == CV_16U ? nullptr : camera.get()));
            names << name;
            ++i;
        }
        return names.join(';');
    }

    // What the save worker does: the values set with work off, then the
    // importer's chain and the noise node's chain.
    void run(const QString& files)
    {
        importer->enableWork(false);
        importer->setSourceImagePath(files);
        importer->enableWork(true);
        save->enableWork(false);
        save->setLoadFileName(files);
        save->setSaveImagePath(QString());
        save->enableWork(true);
        importer->work(true);
        noise->work(true);
    }
    // The save path changed with work off, then the save node run again.
    int saveAs(const QString& path, QString* message = nullptr)
    {
        save->enableWork(false);
        save->setSaveImagePath(path);
        save->enableWork(true);
        save->work(true);
        return save->getLastError(message);
    }
    void setAdjustments()
    {
        auto set = [this](const QString& name, auto body) {
            CAlgorithmNode* node = find<CAlgorithmNode>(name);
            ASSERT_NE(node, nullptr) << name.toStdString();
            node->enableWork(false);
            body(node);
            node->enableWork(true);
        };
        set("AlgorithmGlobal_Brightness#0",
            [](CAlgorithmNode* n) { static_cast<CAlgorithmGlobalBrightness*>(n)->setValue(20); });
        set("AlgorithmGlobal_Contrast#0",
            [](CAlgorithmNode* n) { static_cast<CAlgorithmGlobalContrast*>(n)->setValue(15); });
        set("AlgorithmGlobal_Saturation#0",
            [](CAlgorithmNode* n) { static_cast<CAlgorithmGlobalSaturation*>(n)->setValue(30); });
        set("AlgorithmGlobal_WhiteBlackPoint#0",
            [](CAlgorithmNode* n) { static_cast<CAlgorithmWhiteBlackPoint*>(n)->setBlackValue(5); });
        set("AlgorithmColor#0", [](CAlgorithmNode* n) { static_cast<CAlgorithmColor*>(n)->setTempValue(5200); });
        set("AlgorithmSmoothAndSharp#0",
            [](CAlgorithmNode* n) { static_cast<CAlgorithmSmoothAndSharp*>(n)->setAmountValue(40); });
        // The whole picture unless a test asks for a crop.
        set("ROIMaker#0", [](CAlgorithmNode* n) { static_cast<CROIMaker*>(n)->needSetRoI(false); });
        set("Algorithm_Noise#0", [](CAlgorithmNode* n) { static_cast<CAlgorithmNoise*>(n)->setValue(20); });
    }

    // A crop in unrotated pixels and a turn, as the save worker sets them:
    // the crop entity takes the rectangle's size.
    void setCropAndTurn(const cv::Rect& rect, int degrees)
    {
        cropped->enableWork(false);
        cropped->setWidth(rect.width);
        cropped->setHeight(rect.height);
        cropped->enableWork(true);
        auto* cutter = find<CROIMaker>("ROIMaker#0");
        auto* turner = find<CRotate>("Rotate#0");
        ASSERT_TRUE(cutter && turner);
        cutter->enableWork(false);
        cutter->setROI(QVector4D(rect.x, rect.y, rect.width, rect.height));
        cutter->needSetRoI(true);
        cutter->enableWork(true);
        turner->enableWork(false);
        turner->setValue(degrees);
        turner->enableWork(true);
    }

    QString previous;
    int loaded = 0;
    CImageImporter* importer = nullptr;
    CAlgorithmMerge* merge = nullptr;
    CAlgorithmToneMapping* tone = nullptr;
    CAlgorithmNoise* noise = nullptr;
    CAlgorithmSave* save = nullptr;
    CImageEntity* input = nullptr;
    CImageEntity* merged = nullptr;
    CImageEntity* output = nullptr;
    CImageEntity* working = nullptr;
    CImageEntity* cropped = nullptr;
    CImageEntity* rotated = nullptr;
};

// Plane x luminance of the merge result at (x, y), in B, G, R order.
cv::Vec3f radiance(CImageEntity* merged, int x, int y)
{
    const Vesk::CPlanarImage planes(*merged->getImage(0));
    tomParam record;
    merged->getTomParam(&record);
    const size_t i = static_cast<size_t>(y) * planes.width() + x;
    const float l = record.luminance ? record.luminance[i] : 0.0f;
    return cv::Vec3f(planes.plane(0)[i] * l, planes.plane(1)[i] * l, planes.plane(2)[i] * l);
}

} // namespace

TEST(PipelineEndToEnd, SceneFileHoldsEveryNameTheWorkersLookUp)
{
    PipelineScene scene;
    ASSERT_EQ(scene.loaded, 1);
    for (const char* name :
         {"InputImageEntity", "MergeResultImageEntity", "LDRCacheImageEntity", "WorkingImageEntity",
          "OutputImageEntity", "ImageImporter#0", "AlgorithmMerge", "AlgorithmToneMapping", "Algorithm_Noise#0",
          "AlgorithmGlobalBegin#0", "AlgorithmGlobal_Brightness#0", "AlgorithmGlobal_Contrast#0",
          "AlgorithmGlobal_Saturation#0", "AlgorithmGlobal_WhiteBlackPoint#0", "AlgorithmColor#0",
          "AlgorithmCurve#0", "AlgorithmLensCorrection#0", "AlgorithmAberration#0", "AlgorithmGlobalEnd#0",
          "AlgorithmSmoothAndSharp#0", "Rotate#0", "ROIMaker#0", "Algorithm_Save#0"})
        EXPECT_NE(scene.manager->findObject(name, 0), nullptr) << name;
}

namespace {

// How far the merged green follows the scene's: the median distance of
// log2(merged / true) from its median, at the best offset of the merged
// frame in the scene (an aligned merge keeps the frames' common part).
double sceneSpread(CImageEntity* merged)
{
    const cv::Mat& truth = courtyardScene();
    const Vesk::CPlanarImage planes(*merged->getImage(0));
    double bestSpread = 1e9;
    for (int dy = 0; dy <= truth.rows - planes.height(); ++dy)
        for (int dx = 0; dx <= truth.cols - planes.width(); ++dx) {
            std::vector<double> ratios;
            for (int y = 2; y < planes.height() - 2; y += 4)
                for (int x = 2; x < planes.width() - 2; x += 4) {
                    const double t = truth.at<cv::Vec3f>(y + dy, x + dx)[1];
                    const double m = radiance(merged, x, y)[1];
                    if (t > 0.0 && m > 0.0)
                        ratios.push_back(std::log2(m / t));
                }
            std::sort(ratios.begin(), ratios.end());
            if (ratios.size() < 100)
                continue;
            const double median = ratios[ratios.size() / 2];
            std::vector<double> spread;
            for (double r : ratios)
                spread.push_back(std::abs(r - median));
            std::sort(spread.begin(), spread.end());
            bestSpread = std::min(bestSpread, spread[spread.size() / 2]);
        }
    return bestSpread;
}

// Little CMS's own sRGB to `profile` transform of an 8-bit BGR picture.
cv::Mat littleCmsTransform(const cv::Mat& picture, const QString& srgb, const QString& profile, int intent)
{
    cmsHPROFILE from = cmsOpenProfileFromFile(QFile::encodeName(srgb).constData(), "r");
    cmsHPROFILE to = cmsOpenProfileFromFile(QFile::encodeName(profile).constData(), "r");
    cv::Mat out(picture.size(), CV_8UC3);
    if (from && to) {
        cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGR_8, to, TYPE_BGR_8, static_cast<cmsUInt32Number>(intent), 0);
        for (int y = 0; t && y < picture.rows; ++y)
            cmsDoTransform(t, picture.ptr(y), out.ptr(y), static_cast<cmsUInt32Number>(picture.cols));
        if (t)
            cmsDeleteTransform(t);
    }
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
    return out;
}

double meanDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::mean(difference.reshape(1))[0];
}

// The same over the means of 4x4 blocks: JPEG keeps a block's mean colour
// while its chroma subsampling and quantisation move single pixels of
// sharpened detail by several levels, which is no fault of the colour
// conversion checked here.
double blockMeanDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat smallA, smallB;
    const cv::Size size(a.cols / 4, a.rows / 4);
    cv::resize(a, smallA, size, 0, 0, cv::INTER_AREA);
    cv::resize(b, smallB, size, 0, 0, cv::INTER_AREA);
    return meanDifference(smallA, smallB);
}

} // namespace

TEST(PipelineEndToEnd, EightBitBracketToSavedFiles)
{
    PipelineScene scene;
    ASSERT_EQ(scene.loaded, 1);
    ASSERT_TRUE(scene.importer && scene.merge && scene.tone && scene.noise && scene.save && scene.output);
    ASSERT_TRUE(scene.working && scene.cropped && scene.rotated);
    const QString files = scene.writeBracket(CV_8U);
    scene.merge->setAlignment(true);
    scene.merge->setAntiGhost(true);
    scene.tone->enableWork(false);
    scene.tone->setTMOType(CAlgorithmToneMapping::LTB);
    scene.tone->enableWork(true);
    scene.setAdjustments();
    // A crop in unrotated pixels, then a quarter turn.
    const cv::Rect crop(20, 10, 180, 90);
    scene.setCropAndTurn(crop, 90);
    scene.run(files);

    QString message;
    ASSERT_EQ(scene.merge->getLastError(&message), AE_NONE) << message.toStdString();
    ASSERT_EQ(scene.tone->getLastError(&message), AE_NONE) << message.toStdString();
    ASSERT_NE(scene.output->getImage(0), nullptr);
    const cv::Mat shown = scene.output->getImage(0)->clone();
    ASSERT_EQ(shown.type(), CV_8UC3);
    // The aligned merge keeps the frames' common part: a few pixels less.
    const Vesk::CPlanarImage mergedPlanes(*scene.merged->getImage(0));
    EXPECT_GE(mergedPlanes.width(), courtyardScene().cols - 12);
    EXPECT_GE(mergedPlanes.height(), courtyardScene().rows - 12);
    ASSERT_EQ(scene.working->getImage(0)->cols, mergedPlanes.width());
    // The crop's rectangle of the working picture, turned counter-clockwise,
    // is what the adjustments start from; the output has its turned size.
    cv::Mat expectedTurn;
    cv::rotate((*scene.working->getImage(0))(crop), expectedTurn, cv::ROTATE_90_COUNTERCLOCKWISE);
    ASSERT_NE(scene.rotated->getImage(0), nullptr);
    EXPECT_EQ(cv::norm(*scene.rotated->getImage(0), expectedTurn, cv::NORM_INF), 0.0);
    EXPECT_EQ(shown.cols, crop.height);
    EXPECT_EQ(shown.rows, crop.width);
    // The adjustments changed it.
    EXPECT_GT(meanDifference(shown, expectedTurn), 2.0);

    // The PNG holds the output picture as it stands, with the profile chunk.
    ASSERT_EQ(scene.saveAs("out.png", &message), AE_NONE) << message.toStdString();
    {
        Bitmap png = load(scene.dir.filePath("out.png"), FIF_PNG);
        ASSERT_TRUE(png);
        EXPECT_EQ(cv::norm(pictureOf(png.get()), shown, cv::NORM_INF), 0.0);
        // FreeImage's PNG loader does not report iCCP: read the chunk.
        EXPECT_TRUE(fileBytes(scene.dir.filePath("out.png")).contains("iCCP"));
    }
    // The 16-bit TIFF holds byte x 256 and sRGB's profile.
    scene.save->setIsTif16(true);
    ASSERT_EQ(scene.saveAs("out.tif", &message), AE_NONE) << message.toStdString();
    scene.save->setIsTif16(false);
    {
        Bitmap tif = load(scene.dir.filePath("out.tif"), FIF_TIFF);
        ASSERT_TRUE(tif);
        ASSERT_EQ(FreeImage_GetImageType(tif.get()), FIT_RGB16);
        ASSERT_EQ(static_cast<int>(FreeImage_GetWidth(tif.get())), shown.cols);
        ASSERT_EQ(static_cast<int>(FreeImage_GetHeight(tif.get())), shown.rows);
        EXPECT_EQ(iccOf(tif.get()), fileBytes(scene.dir.filePath("sRGB.icc")));
        int wrong = 0;
        for (int y = 0; y < shown.rows; ++y) {
            const auto* line = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(tif.get(), shown.rows - 1 - y));
            for (int x = 0; x < shown.cols; ++x) {
                const cv::Vec3b p = shown.at<cv::Vec3b>(y, x);
                wrong += line[x].red != p[2] * 257 || line[x].green != p[1] * 257 || line[x].blue != p[0] * 257;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // The JPEG, HIGH in Adobe RGB, carries the camera's EXIF, upright, and
    // Adobe RGB's profile; its pixels are Little CMS's transform of the output.
    scene.save->setQualityType(CAlgorithmSave::HIGH);
    scene.output->setColorSpace(1);
    ASSERT_EQ(scene.saveAs("out.jpg", &message), AE_NONE) << message.toStdString();
    scene.output->setColorSpace(0);
    {
        Bitmap jpeg = load(scene.dir.filePath("out.jpg"), FIF_JPEG);
        Bitmap camera = load(DataDir + "/nikon_d100_400x266.jpg", FIF_JPEG);
        ASSERT_TRUE(jpeg && camera);
        EXPECT_EQ(iccOf(jpeg.get()), fileBytes(scene.dir.filePath("AdobeRGB.icc")));
        EXPECT_TRUE(exifText(jpeg.get(), "Make").startsWith("NIKON"));
        EXPECT_EQ(exifText(jpeg.get(), "Make"), exifText(camera.get(), "Make"));
        EXPECT_EQ(exifText(jpeg.get(), "Model"), exifText(camera.get(), "Model"));
        EXPECT_FALSE(exifText(camera.get(), "DateTimeOriginal", FIMD_EXIF_EXIF).isEmpty());
        EXPECT_EQ(exifText(jpeg.get(), "DateTimeOriginal", FIMD_EXIF_EXIF),
                  exifText(camera.get(), "DateTimeOriginal", FIMD_EXIF_EXIF));
        EXPECT_EQ(orientationOf(jpeg.get()), 1);
        const cv::Mat read = pictureOf(jpeg.get());
        ASSERT_EQ(read.size(), shown.size());
        const cv::Mat expected = littleCmsTransform(shown, scene.dir.filePath("sRGB.icc"),
                                                    scene.dir.filePath("AdobeRGB.icc"), scene.output->getIntent());
        EXPECT_LT(blockMeanDifference(read, expected), 2.0);
        EXPECT_LT(meanDifference(read, expected), 4.0);
        // Adobe RGB is not sRGB: the unconverted pixels are further off.
        EXPECT_GT(blockMeanDifference(read, shown), 2.0 * blockMeanDifference(read, expected));
    }
    // The merge result as radiance: the ".hdr" read back through FreeImage,
    // the ".exr" through OpenEXR.
    for (const char* name : {"out.hdr", "out.exr"}) {
        ASSERT_EQ(scene.saveAs(name, &message), AE_NONE) << name << message.toStdString();
        const bool hdr = QString(name).endsWith(".hdr");
        cv::Mat saved; // BGR float
        if (hdr) {
            Bitmap bitmap = load(scene.dir.filePath(name), FIF_HDR);
            ASSERT_TRUE(bitmap) << name;
            ASSERT_EQ(FreeImage_GetImageType(bitmap.get()), FIT_RGBF) << name;
            const int width = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
            const int height = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
            saved.create(height, width, CV_32FC3);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const auto& p = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(bitmap.get(), height - 1 - y))[x];
                    saved.at<cv::Vec3f>(y, x) = cv::Vec3f(p.blue, p.green, p.red);
                }
        } else {
            saved = readExrScene(QFile::encodeName(scene.dir.filePath(name)).toStdString());
        }
        ASSERT_EQ(saved.cols, mergedPlanes.width()) << name;
        ASSERT_EQ(saved.rows, mergedPlanes.height()) << name;
        // RGBE keeps every channel to the pixel's shared exponent, so its
        // error follows the pixel's largest channel; half floats keep each
        // value to about a thousandth of itself.
        const float tolerance = hdr ? 0.01f : 0.002f;
        int wrong = 0;
        for (int y = 0; y < saved.rows; y += 7)
            for (int x = 0; x < saved.cols; x += 5) {
                const cv::Vec3f got = saved.at<cv::Vec3f>(y, x);
                const cv::Vec3f expected = radiance(scene.merged, x, y);
                const float largest = std::max(expected[0], std::max(expected[1], expected[2]));
                for (int c = 0; c < 3; ++c) {
                    const float scale = hdr ? largest : std::abs(expected[c]);
                    wrong += std::abs(got[c] - expected[c]) > 2 * tolerance * std::max(scale, 1e-6f);
                }
            }
        EXPECT_EQ(wrong, 0) << name;
    }

    // The ratios between pixels follow the scene: merged over true green is
    // one constant up to the merge's error.
    EXPECT_LT(sceneSpread(scene.merged), 0.1); // a median error under 7 %
    EXPECT_EQ(scene.save->getLastError(nullptr), AE_NONE);
}

// The 16-bit bracket with the Enhancer, saved as a JPEG.
TEST(PipelineEndToEnd, SixteenBitBracketWithTheEnhancer)
{
    PipelineScene scene;
    ASSERT_EQ(scene.loaded, 1);
    const QString files = scene.writeBracket(CV_16U);
    scene.merge->setAlignment(true);
    scene.tone->enableWork(false);
    scene.tone->setTMOType(CAlgorithmToneMapping::LTE);
    scene.tone->enableWork(true);
    scene.setAdjustments();
    scene.run(files);

    QString message;
    ASSERT_EQ(scene.merge->getLastError(&message), AE_NONE) << message.toStdString();
    ASSERT_EQ(scene.tone->getLastError(&message), AE_NONE) << message.toStdString();
    EXPECT_EQ(scene.tone->getTOMType(), CAlgorithmToneMapping::LTE);
    EXPECT_EQ(CImageEntity::depthCode(*scene.input->getImage(0)), CImageEntity::depthCode(cv::Mat(1, 1, CV_16UC3)));
    ASSERT_NE(scene.output->getImage(0), nullptr);
    const cv::Mat shown = scene.output->getImage(0)->clone();
    ASSERT_EQ(shown.type(), CV_8UC3);
    cv::Scalar mean, deviation;
    cv::meanStdDev(shown.reshape(1), mean, deviation);
    EXPECT_GT(deviation[0], 10.0); // not flat
    EXPECT_LT(sceneSpread(scene.merged), 0.1);

    scene.save->setQualityType(CAlgorithmSave::HIGH);
    ASSERT_EQ(scene.saveAs("enhanced.jpg", &message), AE_NONE) << message.toStdString();
    Bitmap jpeg = load(scene.dir.filePath("enhanced.jpg"), FIF_JPEG);
    ASSERT_TRUE(jpeg);
    const cv::Mat read = pictureOf(jpeg.get());
    ASSERT_EQ(read.size(), shown.size());
    EXPECT_LT(blockMeanDifference(read, shown), 2.0);
    // Sixteen-bit TIFF sources carry no camera block.
    EXPECT_TRUE(exifText(jpeg.get(), "Make").isEmpty());
}

// The OpenEXR file as one float source; without an operator the tone mapping
// takes the Balancer.
TEST(PipelineEndToEnd, OpenExrWithoutAnOperatorTakesTheBalancer)
{
    PipelineScene scene;
    ASSERT_EQ(scene.loaded, 1);
    ASSERT_TRUE(QFile::copy(DataDir + "/courtyard_256x128.exr", scene.dir.filePath("courtyard.exr")));
    scene.tone->enableWork(false);
    scene.tone->setTMOType(CAlgorithmToneMapping::NONE);
    scene.tone->enableWork(true);
    // No crop, as the worker sets it without one.
    scene.find<CROIMaker>("ROIMaker#0")->needSetRoI(false);
    scene.run("courtyard.exr");

    QString message;
    ASSERT_EQ(scene.merge->getLastError(&message), AE_NONE) << message.toStdString();
    ASSERT_EQ(scene.tone->getLastError(&message), AE_NONE) << message.toStdString();
    EXPECT_EQ(scene.tone->getTOMType(), CAlgorithmToneMapping::LTB);
    const Vesk::CPlanarImage planes(*scene.merged->getImage(0));
    EXPECT_EQ(planes.width(), courtyardScene().cols);
    EXPECT_EQ(planes.height(), courtyardScene().rows);
    ASSERT_NE(scene.output->getImage(0), nullptr);
    const cv::Mat shown = scene.output->getImage(0)->clone();
    ASSERT_EQ(shown.type(), CV_8UC3);
    EXPECT_EQ(shown.cols, courtyardScene().cols);
    cv::Scalar mean, deviation;
    cv::meanStdDev(shown.reshape(1), mean, deviation);
    EXPECT_GT(deviation[0], 10.0);

    // The float road keeps the file's own values: plane x luminance is the
    // scene up to one common factor.
    const cv::Mat file = readExrScene(QFile::encodeName(scene.dir.filePath("courtyard.exr")).toStdString());
    int far = 0, counted = 0;
    double factor = 0.0;
    for (int y = 1; y < file.rows; y += 5)
        for (int x = 1; x < file.cols; x += 5) {
            const double t = file.at<cv::Vec3f>(y, x)[1];
            const double m = radiance(scene.merged, x, y)[1];
            if (t <= 1e-4)
                continue;
            if (factor == 0.0)
                factor = m / t;
            ++counted;
            far += std::abs(m / t - factor) > 0.01 * factor;
        }
    EXPECT_GT(counted, 100);
    EXPECT_EQ(far, 0);

    ASSERT_EQ(scene.saveAs("from_exr.png", &message), AE_NONE) << message.toStdString();
    Bitmap png = load(scene.dir.filePath("from_exr.png"), FIF_PNG);
    ASSERT_TRUE(png);
    EXPECT_EQ(cv::norm(pictureOf(png.get()), shown, cv::NORM_INF), 0.0);
}

// What the workers and the batch set and read, on the scene's own nodes and on
// the nodes the post-process and save scenes add: every value reaches its
// node and reads back; a run with them reports on the channels the workers
// listen to.
TEST(PipelineEndToEnd, WorkersSettersAndGettersReachTheNodes)
{
    PipelineScene scene;
    ASSERT_EQ(scene.loaded, 1);
    // The batch scene's names.
    for (const char* name :
         {"AlgorithmToneMapping", "AlgorithmGlobal_Brightness#0", "AlgorithmGlobal_Contrast#0",
          "AlgorithmGlobal_Saturation#0", "AlgorithmGlobal_WhiteBlackPoint#0", "AlgorithmColor#0", "Algorithm_Noise#0",
          "AlgorithmMerge", "Algorithm_Save#0", "ImageImporter#0", "MergeResultImageEntity", "InputImageEntity",
          "LDRCacheImageEntity", "WorkingImageEntity", "OutputImageEntity"})
        EXPECT_NE(scene.manager->findObject(name, 0), nullptr) << name;

    auto* brightness = scene.find<CAlgorithmGlobalBrightness>("AlgorithmGlobal_Brightness#0");
    auto* contrast = scene.find<CAlgorithmGlobalContrast>("AlgorithmGlobal_Contrast#0");
    auto* saturation = scene.find<CAlgorithmGlobalSaturation>("AlgorithmGlobal_Saturation#0");
    auto* points = scene.find<CAlgorithmWhiteBlackPoint>("AlgorithmGlobal_WhiteBlackPoint#0");
    auto* colour = scene.find<CAlgorithmColor>("AlgorithmColor#0");
    auto* curve = scene.find<CAlgorithmCurve>("AlgorithmCurve#0");
    auto* vignette = scene.find<CAlgorithmLensCorrection>("AlgorithmLensCorrection#0");
    auto* aberration = scene.find<CAlgorithmAberration>("AlgorithmAberration#0");
    auto* detail = scene.find<CAlgorithmSmoothAndSharp>("AlgorithmSmoothAndSharp#0");
    auto* end = scene.find<CAlgorithmGlobalEnd>("AlgorithmGlobalEnd#0");
    auto* cutter = scene.find<CROIMaker>("ROIMaker#0");
    auto* turner = scene.find<CRotate>("Rotate#0");
    ASSERT_TRUE(brightness && contrast && saturation && points && colour && curve && vignette && aberration && detail
                && end && cutter && turner);
    // The nodes of the other workers' scenes, beside this one's.
    auto make = [&](const char* type, const char* name) { return scene.create(type, name); };
    auto* blend = dynamic_cast<CAlgorithmImageBlend*>(make("AlgorithmImageBlend", "AlgorithmImage_Blend#0"));
    auto* exposure = dynamic_cast<CAlgorithmExposure*>(make("AlgorithmExposure", "AlgorithmGlobal_Exposure#0"));
    auto* lightDark = dynamic_cast<CAlgorithmLightDark*>(make("AlgorithmLightDark", "AlgorithmGlobal_LightDark#0"));
    auto* enhance = dynamic_cast<CAlgorithmImageEnhance*>(make("AlgorithmImageEnhance", "Algorithm_ImageEnhance#0"));
    PropertyValueMap balanceNames;
    balanceNames.insert("source_name", text("OutputImageEntity"));
    auto* balance = dynamic_cast<CAlgorithmAutoWhiteBalance*>(
        scene.create("AlgorithmAutoWhiteBalance", "AlgorithmAuto_WhiteBalance#0", nullptr, balanceNames));
    ASSERT_TRUE(blend && exposure && lightDark && enhance && balance);

    // Every setter with work off, as the workers call them.
    std::vector<CBaseObject*> all {scene.tone, scene.merge, scene.save, scene.noise, brightness, contrast, saturation,
                                   points, colour, curve, vignette, aberration, detail, end, cutter, turner, blend,
                                   exposure, lightDark, enhance};
    for (CBaseObject* node : all)
        node->enableWork(false);
    scene.tone->setTMOType(CAlgorithmToneMapping::LTB);
    scene.tone->setLTBStrengthValue(70);
    scene.tone->setLTBLocalLightingValue(40);
    scene.tone->setLTEStrengthValue(55);
    scene.tone->setLTEFillLightValue(25);
    scene.tone->setFTCStrengthValue(65);
    scene.tone->setResizeMerge(true);
    scene.tone->setResizeNone(true);
    scene.merge->setAlignment(true);
    scene.merge->setAntiGhost(true);
    scene.save->setQualityType(1);
    scene.save->setIsTif16(true);
    scene.save->setSaveImagePath("setters.tif");
    blend->setValue(35);
    brightness->setValue(12);
    contrast->setValue(-8);
    saturation->setValue(20);
    exposure->setExposureValue(6);
    lightDark->setDarkValue(15);
    lightDark->setLightValue(-10);
    points->setWhiteValue(245);
    points->setBlackValue(6);
    const QPolygon curvePoints(QVector<QPoint> {{0, 0}, {64, 80}, {192, 200}, {255, 255}});
    curve->setCurveValue(curvePoints);
    colour->setTempValue(6100);
    colour->setTintValue(-12);
    detail->setAmountValue(50);
    detail->setRadiusValue(2.7);
    detail->setThresholdValue(4);
    detail->setOrgSize(640, 480);
    aberration->setRedValue(3);
    aberration->setBlueValue(-2);
    vignette->setAmountValue(-30);
    vignette->setMidpointValue(60);
    scene.noise->setValue(25);
    turner->setValue(180);
    cutter->setROI(QVector4D(4, 6, 100, 50));
    cutter->needSetRoI(false);
    enhance->setValue(45);
    end->setIsSavethread(true);
    for (CBaseObject* node : all)
        node->enableWork(true);

    EXPECT_EQ(scene.tone->getTOMType(), CAlgorithmToneMapping::LTB);
    EXPECT_EQ(scene.tone->getLTBStrengthValue(), 70);
    EXPECT_EQ(scene.tone->getLTBLocalLightingValue(), 40);
    EXPECT_EQ(scene.tone->getLTEStrengthValue(), 55);
    EXPECT_EQ(scene.tone->getLTEFillLightValue(), 25);
    EXPECT_EQ(scene.tone->getFTCStrengthValue(), 65);
    EXPECT_TRUE(scene.tone->isResizeMerge());
    EXPECT_TRUE(scene.tone->isResizeNone());
    EXPECT_TRUE(scene.merge->isAlignment());
    EXPECT_TRUE(scene.merge->isAntiGhost());
    EXPECT_EQ(scene.save->getQualityType(), CAlgorithmSave::MIDDLE);
    EXPECT_TRUE(scene.save->isTif16());
    EXPECT_EQ(scene.save->getSaveImagePath(), "setters.tif");
    EXPECT_EQ(blend->getValue(), 35);
    EXPECT_EQ(brightness->getValue(), 12);
    EXPECT_EQ(contrast->getValue(), -8);
    EXPECT_EQ(saturation->getValue(), 20);
    EXPECT_EQ(exposure->getExposureValue(), 6);
    EXPECT_EQ(lightDark->getDarkValue(), 15);
    EXPECT_EQ(lightDark->getLightValue(), -10);
    EXPECT_EQ(points->getWhiteValue(), 245);
    EXPECT_EQ(points->getBlackValue(), 6);
    EXPECT_EQ(curve->getCurveValue(), curvePoints);
    EXPECT_EQ(colour->getTempValue(), 6100);
    EXPECT_EQ(colour->getTintValue(), -12);
    EXPECT_EQ(detail->getAmountValue(), 50);
    EXPECT_EQ(detail->getRadiusValue(), 2.0); // truncated to a whole radius
    EXPECT_EQ(detail->getThresholdValue(), 4);
    EXPECT_EQ(detail->getOrgWidth(), 640);
    EXPECT_EQ(detail->getOrgHeight(), 480);
    EXPECT_EQ(aberration->getRedValue(), 3);
    EXPECT_EQ(aberration->getBlueValue(), -2);
    EXPECT_EQ(vignette->getAmountValue(), -30);
    EXPECT_EQ(vignette->getMidpointValue(), 60);
    EXPECT_EQ(scene.noise->getValue(), 25);
    EXPECT_EQ(turner->getValue(), 180);
    EXPECT_EQ(cutter->getROI(), QVector4D(4, 6, 100, 50));
    EXPECT_FALSE(cutter->isRoINeeded());
    EXPECT_EQ(enhance->getValue(), 45);
    EXPECT_TRUE(end->isSavethread());

    // The run with them: progress on the import (1), tone-mapping (3), noise
    // (4), ghost (8) and merge (9) channels, the 16-bit TIFF written.
    const QString files = scene.writeBracket(CV_8U);
    scene.importer->enableWork(false);
    scene.importer->setSourceImagePath(files);
    scene.importer->enableWork(true);
    scene.importer->work(true);
    scene.noise->work(true);
    QString message;
    EXPECT_EQ(scene.save->getLastError(&message), AE_NONE) << message.toStdString();
    EXPECT_TRUE(QFile::exists(scene.dir.filePath("setters.tif")));
    for (int channel : {1, 3, 4, 8, 9}) {
        int lines = 0;
        for (const LogRecorder::Line& line : scene.log.lines)
            lines += line.channel == channel ? 1 : 0;
        EXPECT_GT(lines, 0) << "channel " << channel;
    }
    // Half a turn keeps the size.
    const Vesk::CPlanarImage planes(*scene.merged->getImage(0));
    ASSERT_NE(scene.output->getImage(0), nullptr);
    EXPECT_EQ(scene.output->getImage(0)->cols, planes.width());

    // The white balance node's estimate reads back once it ran (0 and 0
    // before). The engine keeps it on the control scales without clamping
    // it to the panel's ranges: a strongly tinted picture goes past them.
    EXPECT_EQ(balance->getTempValue(), 0);
    balance->work(true);
    EXPECT_EQ(balance->getLastError(nullptr), AE_NONE);
    EXPECT_GT(balance->getTempValue(), 0);
    EXPECT_GT(balance->getTintValue(), 0);
}

// Failures reach the node the worker reads, with the failing node's text.
TEST(PipelineEndToEnd, FailuresFollowTheChainToItsStart)
{
    PipelineScene scene;
    ASSERT_EQ(scene.loaded, 1);
    const QString files = scene.writeBracket(CV_8U);
    scene.run(files);
    QString message;
    ASSERT_EQ(scene.tone->getLastError(&message), AE_NONE) << message.toStdString();

    // A good run through the noise node's chain: code 0 where the worker
    // reads it.
    scene.save->enableWork(false);
    scene.save->setSaveImagePath("good.jpg");
    scene.save->enableWork(true);
    scene.noise->work(true);
    EXPECT_EQ(scene.noise->getLastError(&message), AE_NONE) << message.toStdString();
    EXPECT_TRUE(QFile::exists(scene.dir.filePath("good.jpg")));

    // A save path in a missing folder: the save node's code and text, at the
    // save node and at the start of its chain.
    EXPECT_EQ(scene.saveAs("missing/out.jpg", &message), AE_NOT_WRITTEN);
    EXPECT_FALSE(message.isEmpty());
    const QString saveText = message;
    scene.noise->work(true);
    EXPECT_EQ(scene.noise->getLastError(&message), AE_NOT_WRITTEN);
    EXPECT_EQ(message, saveText);
    EXPECT_FALSE(QFile::exists(scene.dir.filePath("missing/out.jpg")));
    EXPECT_FALSE(QDir(scene.dir.filePath("missing")).exists());

    // An emptied merge result: the tone mapping answers for its chain.
    scene.merged->clearImages();
    scene.tone->work(true);
    EXPECT_EQ(scene.tone->getLastError(&message), AE_MISSING_IMAGE);
    EXPECT_TRUE(message.contains("MergeResultImageEntity")) << message.toStdString();

    // An emptied source: the merge answers for the first chain.
    scene.input->clearImages();
    scene.merged->clearImages();
    scene.merge->work(true);
    EXPECT_EQ(scene.merge->getLastError(&message), AE_MISSING_IMAGE);
    EXPECT_EQ(message, "Can not execute merge algorithm with none image source:InputImageEntity");
}
