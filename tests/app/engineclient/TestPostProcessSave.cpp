// The direct save of the full-size post-process worker: the result rendered at
// the cache's full size and written as JPEG, PNG, 16-bit TIFF (with the
// colour space's profile) or BMP (converted to sRGB, no profile), then the
// view put back; failures answer saveFinished(false) and leave no file.

#include "PostProcessRig.h"
#include "WorkingFolderFixture.h"

#include "ResultFileWriter.h"

#include "algorithms/CROIMaker.h"
#include "picturefiles/FileIccProfile.h"
#include "picturefiles/FreeImageBitmap.h"
#include "FileBytes.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QVector4D>

#include <cstdlib>
#include <memory>

using namespace ClientTest;

namespace {

using BitmapPtr = Vesk::FreeImageBitmap;
// The image library writes a PNG file's profile but does not read it back.
using Vesk::FileIccProfile::pngProfile;

BitmapPtr load(const QString& path, FREE_IMAGE_FORMAT* format = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT found = FreeImage_GetFileType(name.constData(), 0);
    if (format)
        *format = found;
    FIBITMAP* bitmap = found == FIF_UNKNOWN ? nullptr : FreeImage_Load(found, name.constData(), 0);
    return BitmapPtr(bitmap);
}

QByteArray iccOf(FIBITMAP* bitmap)
{
    FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap);
    return icc && icc->size ? QByteArray(static_cast<const char*>(icc->data), static_cast<int>(icc->size))
                            : QByteArray();
}

// Grey on the left half, saturated colours on the right: a profile
// conversion keeps the one and moves the other.
cv::Mat greyAndColours(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uchar v = static_cast<uchar>(40 + 180 * x / width);
            picture.at<cv::Vec3b>(y, x) = x < width / 2 ? cv::Vec3b(v, v, v)
                                                         : cv::Vec3b(20, static_cast<uchar>(60 + y), 230);
        }
    return picture;
}

// The rendered result at full size, as the save wrote it.
cv::Mat pixelsOf(FIBITMAP* bitmap)
{
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.ptr(y), FreeImage_GetScanLine(bitmap, height - 1 - y), std::size_t(width) * 3);
    return picture;
}

class PostProcessSave : public WorkingFolderFixture {
protected:
    // A full-size worker whose view shows a reduced region, as the screen has it.
    void SetUp() override
    {
        WorkingFolderFixture::SetUp();
        cache = greyAndColours(120, 80);
        rig = std::make_unique<PostRig>(false, cache);
        rig->viewWholeCache();
        rig->render();
        // What a save must write: the whole picture rendered at full size.
        render = rig->output();
        ASSERT_EQ(render.size(), cache.size());
        rig->worker->postGetPreview(40, 30, 10, 10, 60, 45, 120, 80, 1, 1, 0, 500, false);
        ASSERT_TRUE(rig->recorder->waitFor(500));
        ASSERT_EQ(rig->output().size(), cv::Size(40, 30));
    }
    void TearDown() override
    {
        rig.reset();
        WorkingFolderFixture::TearDown();
    }

    // Posts a save and returns its answer.
    bool save(const QString& file, int colourSpace, int quality, bool sixteen, int cmdId)
    {
        rig->worker->postSave(path(file), colourSpace, quality, sixteen, cmdId, false);
        rig->drain();
        const QVector<SaveAnswer> answers = rig->recorder->saves();
        int found = 0;
        bool ok = false;
        for (const SaveAnswer& answer : answers)
            if (answer.cmdId == cmdId) {
                ++found;
                ok = answer.ok;
            }
        EXPECT_EQ(found, 1) << file.toStdString();
        EXPECT_TRUE(rig->recorder->answersFor(cmdId).isEmpty()); // no finished for a save
        return ok;
    }

    // No temporary file is left in the folder.
    void expectNoLeftovers()
    {
        const QStringList hidden = QDir(path(".")).entryList(QStringList{QStringLiteral(".*.*")},
                                                             QDir::Files | QDir::Hidden);
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(' ').toStdString();
    }

    cv::Mat cache;
    cv::Mat render;
    std::unique_ptr<PostRig> rig;
};

} // namespace

struct FormatCase {
    const char* name;
    const char* file;
    int colourSpace;
    bool sixteen;
    FREE_IMAGE_FORMAT format;
    FREE_IMAGE_TYPE type;
    const char* profile; // embedded profile file, or null for none
    bool exact;          // pixels equal the render
};

class SaveFormats : public PostProcessSave, public ::testing::WithParamInterface<FormatCase> { };

TEST_P(SaveFormats, WriteTheFullSizeResult)
{
    const FormatCase& c = GetParam();
    EXPECT_TRUE(save(QString::fromLatin1(c.file), c.colourSpace, 2, c.sixteen, 501));
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    BitmapPtr bitmap = load(path(QString::fromLatin1(c.file)), &format);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(FreeImage_GetImageType(bitmap.get()), c.type);
    EXPECT_EQ(FreeImage_GetWidth(bitmap.get()), 120u);
    EXPECT_EQ(FreeImage_GetHeight(bitmap.get()), 80u);
    const QByteArray profile
        = c.format == FIF_PNG ? pngProfile(path(QString::fromLatin1(c.file))) : iccOf(bitmap.get());
    if (c.profile)
        EXPECT_EQ(profile, fileBytes(path(QString::fromLatin1(c.profile))));
    else
        EXPECT_TRUE(profile.isEmpty());

    if (c.type == FIT_RGB16) {
        // Each sample is 257 times the 8-bit one, bottom-up rows.
        for (int y : {0, 40, 79})
            for (int x : {0, 30, 100}) {
                const auto* row = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(bitmap.get(), 79 - y));
                const cv::Vec3b v = render.at<cv::Vec3b>(y, x);
                EXPECT_EQ(row[x].red, 257 * v[2]) << x << "," << y;
                EXPECT_EQ(row[x].green, 257 * v[1]);
                EXPECT_EQ(row[x].blue, 257 * v[0]);
            }
    } else if (c.exact) {
        EXPECT_EQ(cv::norm(pixelsOf(bitmap.get()), render, cv::NORM_INF), 0.0);
    } else if (c.format == FIF_JPEG) {
        // JPEG at high quality: a small mean error.
        EXPECT_LE(cv::norm(pixelsOf(bitmap.get()), render, cv::NORM_L1) / render.total() / 3, 4.0);
    }
    expectNoLeftovers();
    // The view is the screen's again.
    EXPECT_EQ(rig->output().size(), cv::Size(40, 30));
    EXPECT_EQ(rig->node<CROIMaker>("MainROIMaker")->getROI(), QVector4D(10, 10, 60, 45));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveFormats,
    ::testing::Values(FormatCase{"Jpeg", "out.jpg", 0, false, FIF_JPEG, FIT_BITMAP, "sRGB.icc", false},
                      FormatCase{"JpegUpperCase", "OUT.JPG", 1, false, FIF_JPEG, FIT_BITMAP, "AdobeRGB.icc", false},
                      FormatCase{"JpegAskedSixteen", "out.jpeg", 0, true, FIF_JPEG, FIT_BITMAP, "sRGB.icc", false},
                      FormatCase{"Png", "out.png", 2, false, FIF_PNG, FIT_BITMAP, "Prophoto.icc", true},
                      FormatCase{"Tiff16", "out.tif", 1, true, FIF_TIFF, FIT_RGB16, "AdobeRGB.icc", true},
                      FormatCase{"Tiff8", "out.TIFF", 0, false, FIF_TIFF, FIT_BITMAP, "sRGB.icc", true},
                      FormatCase{"BmpSrgb", "out.bmp", 0, false, FIF_BMP, FIT_BITMAP, nullptr, true}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST_F(PostProcessSave, BmpIsConvertedToSrgbWithoutAProfile)
{
    EXPECT_TRUE(save(QStringLiteral("adobe.bmp"), 1, 0, false, 502));
    BitmapPtr bitmap = load(path(QStringLiteral("adobe.bmp")));
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(iccOf(bitmap.get()).isEmpty());
    const cv::Mat written = pixelsOf(bitmap.get());
    ASSERT_EQ(written.size(), cache.size());
    // Grey stays grey (within rounding of the transform); the saturated
    // colours, read as Adobe RGB, lie outside sRGB and move.
    for (int x = 0; x < 60; x += 7) {
        const cv::Vec3b p = written.at<cv::Vec3b>(40, x);
        EXPECT_LE(std::abs(p[0] - p[1]), 2) << x;
        EXPECT_LE(std::abs(p[2] - p[1]), 2) << x;
    }
    EXPECT_GT(cv::norm(written.colRange(60, 120), render.colRange(60, 120), cv::NORM_INF), 10.0);
}

TEST_F(PostProcessSave, FailuresAnswerFalseAndLeaveNoFile)
{
    ASSERT_TRUE(writeFile("keep.txt", "earlier"));
    EXPECT_FALSE(save(QStringLiteral("keep.txt"), 0, 0, false, 503));
    EXPECT_EQ(fileBytes(path("keep.txt")), QByteArray("earlier"));
    EXPECT_FALSE(save(QStringLiteral("tif"), 0, 0, false, 504)); // an ending without its dot
    EXPECT_FALSE(exists("tif"));
    EXPECT_FALSE(save(QStringLiteral("missing/out.png"), 0, 0, false, 505));
    EXPECT_FALSE(exists("missing/out.png"));
    expectNoLeftovers();
}

TEST_F(PostProcessSave, ASaveWithoutAProfileFileWritesNone)
{
    ASSERT_TRUE(removeFile("AdobeRGB.icc"));
    EXPECT_TRUE(save(QStringLiteral("noprofile.png"), 1, 0, false, 506));
    ASSERT_TRUE(load(path(QStringLiteral("noprofile.png"))));
    EXPECT_TRUE(pngProfile(path(QStringLiteral("noprofile.png"))).isEmpty());
    // BMP with the profile missing keeps the pixels as they are.
    EXPECT_TRUE(save(QStringLiteral("noprofile.bmp"), 1, 0, false, 507));
    BitmapPtr bmp = load(path(QStringLiteral("noprofile.bmp")));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(cv::norm(pixelsOf(bmp.get()), render, cv::NORM_INF), 0.0);
}
