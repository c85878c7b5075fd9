// Damaged raw files through the whole road: every kit file and the camera
// files of the test data, cut short and with bits flipped, are developed and
// converted as the importer does. Each ends in a result of the contract (1,
// 2 or 100) without a sanitizer error or a context left behind, a refusal
// says why in words, and the undamaged file still develops to the same
// picture afterwards. Then the frame cap before any frame buffer is made.

#include "KitRawFiles.h"
#include "RawDevelopTestSupport.h"

#include "raw/RawDecoder.h"
#include "raw/RawDecoderCore.h"
#include "raw/RawDevelopDriver.h"
#include "raw/RawOutputStage.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// The size floor is lowered so that short kit files and their cuts reach the
// parsers; the frame cap stays small so that a flipped size stays quick.
int developSmall(RawDevelopContext& context, const Platform::ReadOnlyFile& file)
{
    RawDecoderLimits limits;
    limits.minimumFileSize = 0;
    limits.maximumFramePixels = 100000;
    return developRawFileWithLimits(context, file, limits);
}

const RawDecoderOperations kSmallFiles = {&developSmall, &developRawOutput};

struct Outcome {
    int code = 0;
    QString failure;   // the development's reason, for the importer's message
    cv::Mat picture;
    bool contextLeft = false;
};

Outcome developAndConvert(const QString& file, const QString& method)
{
    Outcome outcome;
    RawDevelopContext* context = createRawDevelopContext();
    context->demosaicMethod = method;
    beginRawDevelopment(context);
    outcome.code = developRawImage(file);
    outcome.failure = context->failure;
    if (outcome.code == RawDevelopOk) {
        int width = 0, height = 0;
        getRawOutputSize(width, height);
        outcome.picture = convertRawToImage(0, width, height, 1);
    }
    endRawDevelopment();
    outcome.contextLeft = rawDevelopmentInProgress() != nullptr;
    return outcome;
}

bool samePicture(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

struct Variant {
    std::string label;
    std::vector<std::uint8_t> bytes;
};

// Ten cuts spread over the file, then sixteen single-bit flips from a fixed
// seed: half of them in the first 512 bytes, where the structures are.
std::vector<Variant> damagedVariants(const std::vector<std::uint8_t>& bytes)
{
    std::vector<Variant> out;
    const std::size_t size = bytes.size();
    for (int k = 1; k <= 10; ++k) {
        const std::size_t cut = size * static_cast<std::size_t>(k) / 11;
        out.push_back({"cut at " + std::to_string(cut), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut)});
    }
    std::mt19937 random(20240611);
    for (int k = 0; k < 16; ++k) {
        const std::size_t span = k % 2 == 0 ? std::min<std::size_t>(size, 512) : size;
        const std::size_t at = random() % span;
        const int bit = static_cast<int>(random() % 8);
        Variant v{"bit " + std::to_string(bit) + " of byte " + std::to_string(at), bytes};
        v.bytes[at] ^= static_cast<std::uint8_t>(1u << bit);
        out.push_back(std::move(v));
    }
    return out;
}

struct NamedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool kit;   // a kit file develops; the camera files hold metadata only
};

std::vector<NamedFile> allFiles()
{
    std::vector<NamedFile> files;
    for (KitRawFile& f : kitRawFiles())
        files.push_back({f.name, std::move(f.bytes), true});
    const QDir cameras(QStringLiteral(BRIVANE_TEST_DATA_DIR "/raw"));
    for (const QString& name : cameras.entryList(QDir::Files, QDir::Name)) {
        QFile file(cameras.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        files.push_back({name.toStdString(), std::vector<std::uint8_t>(data.begin(), data.end()), false});
    }
    return files;
}

class RawMalformedFiles : public ::testing::TestWithParam<NamedFile> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        setRawDecoderOperations(&kSmallFiles);
    }
    void TearDown() override { setRawDecoderOperations(nullptr); }
    QString write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = m_dir.filePath(QString::fromStdString(name));
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_P(RawMalformedFiles, EndInAResultOfTheContractAndLeaveTheNextFileWhole)
{
    const NamedFile& file = GetParam();
    const QString original = write("original_" + file.name, file.bytes);
    testing::internal::CaptureStderr();
    const Outcome first = developAndConvert(original, QStringLiteral("hphd"));
    testing::internal::GetCapturedStderr();
    if (file.kit) {
        ASSERT_EQ(first.code, RawDevelopOk) << file.name;
        ASSERT_FALSE(first.picture.empty()) << file.name;
    } else {
        EXPECT_TRUE(first.code == RawDevelopUnknownFormat || first.code == RawDevelopDecodeError)
            << file.name << ": " << first.code;
    }

    int index = 0;
    for (const Variant& variant : damagedVariants(file.bytes)) {
        const QString damaged = write("damaged_" + std::to_string(index) + "_" + file.name, variant.bytes);
        const QString method = index % 3 == 2 ? QStringLiteral("vng4") : QStringLiteral("hphd");
        ++index;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const Outcome outcome = developAndConvert(damaged, method);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(outcome.code == RawDevelopOk || outcome.code == RawDevelopUnknownFormat
                    || outcome.code == RawDevelopDecodeError)
            << file.name << ", " << variant.label << ": " << outcome.code;
        EXPECT_FALSE(outcome.contextLeft) << file.name << ", " << variant.label;
        if (outcome.code != RawDevelopOk) {
            EXPECT_TRUE(outcome.picture.empty());
            EXPECT_FALSE(outcome.failure.isEmpty())
                << file.name << ", " << variant.label << ": refused without a reason";
        }
        QFile::remove(damaged);
    }

    testing::internal::CaptureStderr();
    const Outcome again = developAndConvert(original, QStringLiteral("hphd"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(again.code, first.code) << file.name;
    EXPECT_TRUE(samePicture(again.picture, first.picture)) << file.name;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, RawMalformedFiles, ::testing::ValuesIn(allFiles()),
                         [](const ::testing::TestParamInfo<NamedFile>& info) {
                             std::string name;
                             for (char c : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// --- the frame cap ----------------------------------------------------------

// The plain kit DNG with its raw directory's width and height (LONG values)
// rewritten.
std::vector<std::uint8_t> dngDeclaring(std::uint32_t width, std::uint32_t height)
{
    KitDngOptions o;
    o.width = 32;
    o.height = 32;
    o.samples.assign(32 * 32, 1000);
    o.colorMatrix = srgbCameraMatrix();
    std::vector<std::uint8_t> bytes = writeKitDng(o);
    EXPECT_TRUE(declareKitDngSize(bytes, 32, width, height));
    return bytes;
}

struct CapCase {
    const char* name;
    std::uint32_t width, height;
    std::int64_t cap;   // 0: the product's own
    const char* message;
};

class RawFrameCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(RawFrameCap, RefusesTheFrameBeforeAnyBufferIsMade)
{
    const CapCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.dng"));
    ASSERT_TRUE(writeBytes(file, dngDeclaring(c.width, c.height)));
    RawDecoder decoder;
    if (c.cap)
        decoder.limits.maximumFramePixels = c.cap;
    RawDecoderResult result;
    testing::internal::CaptureStderr();
    const int code = decodeRawFile(decoder, file, result);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 100);
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    // Refused by the size check, not by a failed allocation.
    EXPECT_EQ(messages.find("Out of memory"), std::string::npos) << messages;
    EXPECT_TRUE(decoder.image.empty());
    EXPECT_TRUE(decoder.rawImage.empty());
    EXPECT_TRUE(result.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RawFrameCap,
    ::testing::Values(CapCase{"TwoThousandSquareUnderOneMegapixel", 2000, 2000, 1000000, "Image too large (2000 x 2000)"},
                      CapCase{"LargestWordsUnderTheProductCap", 65535, 65535, 0, "Image too large (65535 x 65535)"}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

} // namespace
