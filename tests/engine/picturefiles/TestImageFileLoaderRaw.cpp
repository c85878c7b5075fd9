// The camera-raw road of the image-file loader, driven through a stand-in
// decoder: development, shrink factor, progress, failure, cancel, SRF files;
// and the files LibRaw reads (SRF files, previews) that cannot give a
// picture, each refused with its reason.

#include "TestImageFileLoaderSupport.h"

#include "CaseName.h"

#include "raw/RawDecoder.h"
#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopment.h"
#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageImportProgress.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

using namespace TestSupport;
using namespace Vesk;
namespace Loader = Vesk::ImageFileLoader;

namespace {

// What the stand-in decoder does and saw; reset by the fixture.
struct FakeDecoderState {
    int developResult = RawDevelopOk;
    bool throwInDevelop = false;
    bool cancelInConvert = false;
    int rawWidth = 1000;
    int rawHeight = 800;
    int developCalls = 0;
    int convertCalls = 0;
    int lastFactor = 0;
    QString lastMethod;
};
FakeDecoderState g_fake;

int fakeDevelop(RawDevelopContext& context, const Platform::ReadOnlyFile&)
{
    ++g_fake.developCalls;
    g_fake.lastMethod = context.demosaicMethod;
    if (g_fake.throwInDevelop)
        throw std::runtime_error("decoder failure");
    // The decoder's own steps: start, decoding, colour set-up, "hphd" demosaic.
    for (int percent : {10, 20, 30, 35, 40, 60, 70, 80})
        logLoadProgress(percent);
    if (g_fake.developResult != RawDevelopOk)
        return g_fake.developResult;
    context.rawWidth = g_fake.rawWidth;
    context.rawHeight = g_fake.rawHeight;
    return RawDevelopOk;
}

cv::Mat fakeConvert(RawDevelopContext&, int width, int height, int factor)
{
    ++g_fake.convertCalls;
    g_fake.lastFactor = factor;
    if (g_fake.cancelInConvert)
        cancelRawDevelopment(); // as the GUI thread would, while the conversion runs
    return cv::Mat(height / factor, width / factor, CV_16UC3, cv::Scalar(1000, 2000, 3000));
}

const RawDecoderOperations kFakeDecoder = {&fakeDevelop, &fakeConvert};

// A file FreeImage takes for camera raw by its content: a Fuji signature.
bool writeFakeRaw(const QString& path)
{
    QByteArray bytes("FUJIFILMCCD-RAW 0201FF383501");
    bytes.append(QByteArray(4096, '\x11'));
    return writeAll(path, bytes);
}

class RawRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = FakeDecoderState();
        setRawDecoderOperations(&kFakeDecoder);
        startImportProgress(1);
    }
    void TearDown() override
    {
        setRawDecoderOperations(nullptr);
        EXPECT_EQ(rawDevelopmentInProgress(), nullptr) << "a development outlived its file";
    }

    QString rawFile(const QString& name)
    {
        const QString path = m_dir.path(name);
        EXPECT_TRUE(writeFakeRaw(path));
        return path;
    }

    FreeImageSession m_session;
    ScratchDirectory m_dir{true};
    ImportLogRecorder m_log;
};

TEST_F(RawRoadTest, DevelopsAtTheScreenFactor)
{
    const QString path = rawFile("shot.raf");
    ASSERT_EQ(Loader::contentType(path), FIF_RAW);
    ImageFileDecodeOptions options;
    options.screenWidth = 400;
    options.screenHeight = 300;
    const ImageFileDecodeResult result = Loader::decodeImageFile(path, options);

    // 1000 x 800 less a border of 4 on each side: 992 x 792; the screen box
    // allows a factor of min(2.48, 2.64) = 2.
    ASSERT_EQ(result.image.type(), CV_16UC3);
    EXPECT_EQ(result.image.size(), cv::Size(496, 396));
    EXPECT_EQ(g_fake.lastFactor, 2);
    EXPECT_EQ(g_fake.lastMethod, QStringLiteral("hphd"));
    EXPECT_TRUE(result.fileError.isEmpty());
    EXPECT_EQ(m_log.progress(), (std::vector<int>{10, 10, 20, 30, 35, 40, 60, 70, 80, 100}));

    options.loadFull = true;
    EXPECT_EQ(Loader::decodeImageFile(path, options).image.size(), cv::Size(992, 792));
    EXPECT_EQ(g_fake.lastFactor, 1);
}

TEST_F(RawRoadTest, ThreeFilesShareOneProgressScale)
{
    startImportProgress(3);
    ImageFileDecodeOptions options;
    options.screenWidth = 400;
    options.screenHeight = 300;
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(Loader::decodeImageFile(rawFile(QStringLiteral("f%1.raf").arg(i)), options).image.empty());

    const std::vector<int> progress = m_log.progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 3);  // 10 / 3
    EXPECT_EQ(progress.back(), 99);  // 100 / 3 + 2 * 33
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 33), 1); // the first file's end
}

struct FailureCase {
    const char* name;
    int developResult;
    bool throwInDevelop;
};

class RawFailureTest : public RawRoadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RawFailureTest, FailedDevelopmentNamesTheFile)
{
    g_fake.developResult = GetParam().developResult;
    g_fake.throwInDevelop = GetParam().throwInDevelop;
    const QString path = rawFile("broken.raf");
    const ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions());
    EXPECT_TRUE(result.image.empty());
    EXPECT_EQ(result.fileError, QStringLiteral("Can not load image:") + path);
    EXPECT_EQ(g_fake.convertCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawFailureTest,
                         ::testing::Values(FailureCase{"unknown_format", RawDevelopUnknownFormat, false},
                                           FailureCase{"cannot_open", RawDevelopCannotOpen, false},
                                           FailureCase{"decode_error", RawDevelopDecodeError, false},
                                           FailureCase{"decoder_throws", RawDevelopOk, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawRoadTest, CancelledConversionGivesNoImageAndNoFileMessage)
{
    g_fake.cancelInConvert = true;
    const ImageFileDecodeResult result = Loader::decodeImageFile(rawFile("cancel.raf"), ImageFileDecodeOptions());
    EXPECT_EQ(g_fake.convertCalls, 1);
    EXPECT_TRUE(result.image.empty());
    EXPECT_TRUE(result.fileError.isEmpty());
    EXPECT_EQ(m_log.progress().back(), 100);
}

TEST_F(RawRoadTest, OnlyUpperCaseSrfTakesFreeImagesRawReader)
{
    // Lower case goes to the decoder like any raw file.
    EXPECT_FALSE(Loader::decodeImageFile(rawFile("camera.srf"), ImageFileDecodeOptions()).image.empty());
    EXPECT_EQ(g_fake.developCalls, 1);

    // Upper case is developed by FreeImage, which cannot read this stand-in:
    // no image, no decoder call, and the first step logged as it stands.
    startImportProgress(3);
    const std::size_t before = m_log.progress().size();
    const ImageFileDecodeResult result = Loader::decodeImageFile(rawFile("CAMERA.SRF"), ImageFileDecodeOptions());
    EXPECT_TRUE(result.image.empty());
    EXPECT_EQ(g_fake.developCalls, 1);
    ASSERT_GT(m_log.progress().size(), before);
    EXPECT_EQ(m_log.progress()[before], 10);
}

TEST_F(RawRoadTest, PreviewNeverReachesTheDecoder)
{
    ImageFileDecodeOptions options;
    options.preview = true;
    const ImageFileDecodeResult result = Loader::decodeImageFile(rawFile("thumb.raf"), options);
    EXPECT_EQ(g_fake.developCalls, 0);
    EXPECT_TRUE(m_log.progress().empty());
    EXPECT_TRUE(result.image.empty()); // the stand-in has no embedded preview
}

TEST_F(RawRoadTest, BuiltInDecoderKnowsNoFormatYet)
{
    setRawDecoderOperations(nullptr);
    const QString path = rawFile("real.raf");
    int width = -1;
    int height = -1;
    EXPECT_EQ(Loader::loadRaw(path, QStringLiteral("hphd"), width, height), 0);
    EXPECT_EQ(width, -1);
    const ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions());
    EXPECT_TRUE(result.image.empty());
    // The stand-in is far below the size of any camera raw file, and the
    // decoder says so.
    EXPECT_EQ(result.fileError.toStdString(),
              (QStringLiteral("Can not load image:") + path
               + QStringLiteral(": the file is 4124 bytes long, shorter than the 100000 bytes below which nothing "
                                "is read as camera raw"))
                  .toStdString());
}

// ---------------------------------------- files LibRaw reads, refused

// Real camera files whose image data were cut down to a few bytes, whole or
// cut shorter still, as SRF files (LibRaw develops those) or for a preview
// (LibRaw develops the raw data of a file without a preview it reads).
// LibRaw read past the end of the file and developed the stream's zeros: a
// flat grey 3039 x 2014 picture of the NIKON D70 sample; found no data where
// the DNG sample's tile lies and left its frame black; or gave up the file
// before the development, and the loader said nothing (the Canon sample,
// which LibRaw does not take for camera raw, and files cut shorter).
struct LibRawRefusalCase {
    const char* name;
    const char* sample;  // under raw/ in the test data
    int keep;            // the first bytes of it kept; 0: all
    const char* file;    // written under this name
    bool preview;
    const char* reason;  // the file error's end, after the path
};

void PrintTo(const LibRawRefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

const LibRawRefusalCase kLibRawRefusals[] = {
    {"nikon_nef_named_srf", "Nikon.nef", 0, "NIKON.SRF", false, "its raw data run past the end of the file"},
    {"nikon_nef_first_4_kb_named_srf", "Nikon.nef", 4096, "CUT.SRF", false,
     "its raw data run past the end of the file"},
    {"fujifilm_raf_first_16_kb_named_srf", "FujiFilm.raf", 16384, "CUT.SRF", false,
     "its raw data run past the end of the file"},
    {"dng_named_srf", "DNG.dng", 0, "DNG.SRF", false,
     "its raw data are not in the file: LibRaw read 2 bytes of them for 3516 x 2328 pixels"},
    {"canon_cr2_named_srf", "CanonRaw.cr2", 0, "CANON.SRF", false,
     "LibRaw does not read it as camera raw (unknown format)"},
    {"nikon_nef_preview", "Nikon.nef", 0, "D70.nef", true, "its raw data run past the end of the file"},
    {"dng_preview", "DNG.dng", 0, "350D.dng", true,
     "its raw data are not in the file: LibRaw read 2 bytes of them for 3516 x 2328 pixels"},
};

class LibRawRefusal : public ::testing::TestWithParam<LibRawRefusalCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{true};
};

TEST_P(LibRawRefusal, NamesTheReason)
{
    const LibRawRefusalCase& c = GetParam();
    const QByteArray sample = readAll(testData(QStringLiteral("raw/") + QString::fromLatin1(c.sample)));
    ASSERT_FALSE(sample.isEmpty());
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    ASSERT_TRUE(writeAll(path, c.keep ? sample.left(c.keep) : sample));
    ImageFileDecodeOptions options;
    options.preview = c.preview;
    const ImageFileDecodeResult result = Loader::decodeImageFile(path, options);
    EXPECT_TRUE(result.image.empty()) << result.image.cols << " x " << result.image.rows;
    EXPECT_EQ(result.fileError.toStdString(),
              (QStringLiteral("Can not load image:%1: ").arg(path) + QString::fromLatin1(c.reason)).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Samples, LibRawRefusal, ::testing::ValuesIn(kLibRawRefusals), caseName<LibRawRefusalCase>);

} // namespace
