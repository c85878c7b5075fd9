// Raw files the decoder refuses, through the importer's road: the message
// names the file and says why, as it does for a frame its data cannot fill.
// Camera files of the test data whose every size field claims 10900 pixels
// (as they are, far below the size of any raw file, and padded past it), and
// a headerless Kodak file cut short, which only its name calls camera raw.
// Each is read by bounded_decode, in a process of its own with its memory
// bounded.

#include "BoundedDecode.h"
#include "RawDevelopTestSupport.h"

#include "picturefiles/ImageFileLoader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace Vesk;
using namespace RawTestKit;
using TestSupport::BoundedDecode;

namespace {

constexpr std::uint32_t kSide = 10900;
// Past the decoder's floor of 100,000 bytes, under which nothing is raw.
constexpr std::size_t kPaddedSize = 150000;
// The Kodak DCS200 writes headerless files of exactly this many bytes.
constexpr std::size_t kKodakDcs200Size = 1652736;

std::vector<std::uint8_t> cameraFile(const char* name)
{
    QFile file(QStringLiteral(BRIVANE_TEST_DATA_DIR "/raw/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Every image width and height of the TIFF file's directories (its chain,
// sub-directories and EXIF directory; tags 256, 257, 40962, 40963) set to
// `value`.
std::vector<std::uint8_t> everySizeField(std::vector<std::uint8_t> bytes, std::uint32_t value)
{
    const bool little = bytes.size() > 8 && bytes[0] == 'I';
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? bytes[at] | bytes[at + 1] << 8 : bytes[at] << 8 | bytes[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    auto put = [&](std::size_t at, std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * (little ? i : count - 1 - i)));
    };
    std::vector<std::uint32_t> directories = {u32(4)};
    std::vector<std::uint32_t> seen;
    while (!directories.empty()) {
        const std::uint32_t at = directories.back();
        directories.pop_back();
        if (at < 8 || at + 2 > bytes.size() || std::find(seen.begin(), seen.end(), at) != seen.end())
            continue;
        seen.push_back(at);
        const std::uint32_t count = u16(at);
        if (at + 2 + 12 * std::size_t(count) + 4 > bytes.size())
            continue;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = at + 2 + 12 * std::size_t(i);
            const std::uint32_t tag = u16(entry), type = u16(entry + 2), values = u32(entry + 4);
            if ((tag == 256 || tag == 257 || tag == 40962 || tag == 40963) && values == 1)
                put(entry + 8, value, type == 3 ? 2 : 4);
            if ((tag == 330 || tag == 34665) && values == 1) {
                directories.push_back(u32(entry + 8));
            } else if (tag == 330 && values > 1 && u32(entry + 8) + 4 * std::size_t(values) <= bytes.size()) {
                // An array of sub-directory offsets.
                for (std::uint32_t k = 0; k < values; ++k)
                    directories.push_back(u32(u32(entry + 8) + 4 * std::size_t(k)));
            }
        }
        directories.push_back(u32(at + 2 + 12 * std::size_t(count)));
    }
    return bytes;
}

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> bytes, std::size_t size)
{
    bytes.resize(std::max(bytes.size(), size), 0);
    return bytes;
}

// A headerless Kodak DCS200 file: eight-bit samples of a smooth pattern.
std::vector<std::uint8_t> kodakDcs200(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(64 + (i % 1536) / 16 + (i / 1536) % 32);
    return bytes;
}

struct RefusalCase {
    const char* name;   // the file's name
    std::function<std::vector<std::uint8_t>()> file;
    const char* reason; // a part of the reason a full decode gives
};

class RawRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A full decode names the decoder's reason; a preview (FreeImage's raw
// reader, or the loader when the library does not know the file) gives one
// too.
TEST_P(RawRefusal, NamesItsReason)
{
    const RefusalCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(c.name));
    const std::vector<std::uint8_t> bytes = c.file();
    ASSERT_GT(bytes.size(), 1000u);
    ASSERT_TRUE(writeBytes(path, bytes));
    const QString start = QStringLiteral("Can not load image:%1: ").arg(path);
    const BoundedDecode full = TestSupport::boundedDecode(path, false);
    ASSERT_TRUE(full.refused()) << full;
    EXPECT_TRUE(full.fileError.startsWith(start)) << full;
    EXPECT_TRUE(full.fileError.contains(QLatin1String(c.reason))) << full.fileError.toStdString();
    const BoundedDecode preview = TestSupport::boundedDecode(path, true);
    ASSERT_TRUE(preview.refused()) << preview;
    EXPECT_GT(preview.fileError.size(), start.size()) << preview;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RawRefusal,
    ::testing::Values(
        RefusalCase{"cr2_sizes_10900.cr2", [] { return everySizeField(cameraFile("CanonRaw.cr2"), kSide); },
                    "bytes long, shorter than the 100000 bytes below which nothing is read as camera raw"},
        RefusalCase{"nef_sizes_10900.nef", [] { return everySizeField(cameraFile("Nikon.nef"), kSide); },
                    "bytes long, shorter than the 100000 bytes"},
        // Past the floor: the raw picture's size lives in the lossless JPEG
        // data, which the test file does not hold.
        RefusalCase{"cr2_sizes_10900_padded.cr2",
                    [] { return padded(everySizeField(cameraFile("CanonRaw.cr2"), kSide), kPaddedSize); },
                    "its raw picture is 0 x 0 pixels, smaller than the 22 x 22 that can be developed"},
        // The largest picture is now the preview, of three 8-bit samples.
        RefusalCase{"nef_sizes_10900_padded.nef",
                    [] { return padded(everySizeField(cameraFile("Nikon.nef"), kSide), kPaddedSize); },
                    "its largest picture, 10900 x 10900 pixels of 3 samples of 8 bits, is a finished picture"},
        RefusalCase{"kodak_dcs200_cut_short.raw", [] { return kodakDcs200(kKodakDcs200Size - 52736); },
                    "no camera raw format is recognised in it (raw files without a header are recognised by "
                    "their exact size, and no camera's files are 1600000 bytes long)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        const std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

// The Kodak file whole is a picture: its refusal cut short is about the cut.
TEST(RawRefusalGuard, KodakDcs200WholeReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kodak_dcs200.raw"));
    ASSERT_TRUE(writeBytes(path, kodakDcs200(kKodakDcs200Size)));
    testing::internal::CaptureStderr();
    const ImageFileDecodeResult result = ImageFileLoader::decodeImageFile(path, ImageFileDecodeOptions());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.image.size(), cv::Size(1528, 1016)) << result.fileError.toStdString();
    EXPECT_TRUE(result.fileError.isEmpty()) << result.fileError.toStdString();
}

} // namespace
