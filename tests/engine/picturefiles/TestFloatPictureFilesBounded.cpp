// OpenEXR and Radiance files of a few hundred bytes that claim far more than
// they hold, each read in a process of its own whose memory is bounded
// (BoundedDecode.h): refused with the reason, full and preview, before
// anything of the claimed size is allocated. And files that hold their
// pictures in as few bytes as their formats allow, which still read.

#include "BoundedDecode.h"
#include "FloatPictureFixtures.h"
#include "TestImageFileLoaderSupport.h"

#include "picturefiles/RadianceLayout.h"

#include <ImfOutputFile.h>
#include <ImfTiledOutputFile.h>

#include <QtEndian>

#include <functional>
#include <ostream>
#include <string>

using namespace TestSupport;
using namespace FloatPictureFixtures;

namespace {

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le64(quint64 value)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// One header attribute as OpenEXR stores it: name, type, size, value. The
// size is the value's unless given.
QByteArray attribute(const char* name, const char* type, const QByteArray& value, qint64 size = -1)
{
    return QByteArray(name) + '\0' + type + '\0' + le32(quint32(size < 0 ? value.size() : size)) + value;
}

// An attribute whose value OpenEXR would fill close to 2 GB for, were it
// read: the file ends long before.
QByteArray hugeAttribute(const char* type)
{
    return attribute("s", type, QByteArray(), 0x7ffffff0);
}

// Where the size of the `occurrence`-th attribute `name` of `type` stands.
int sizeFieldOf(const QByteArray& file, const char* name, const char* type, int occurrence = 0)
{
    const QByteArray key = QByteArray(name) + '\0' + type + '\0';
    int at = -1;
    for (int i = 0; i <= occurrence; ++i) {
        at = file.indexOf(key, at + 1);
        if (at < 0)
            return -1;
    }
    return at + key.size();
}

quint32 sizeAt(const QByteArray& file, int at)
{
    return qFromLittleEndian<quint32>(file.constData() + at);
}

// An 8 x 4 half RGB file (of two parts) as OpenEXR writes it.
QByteArray smallExr(const ScratchDirectory& dir, bool twoParts)
{
    const std::string path = dir.path(QStringLiteral("small.exr")).toStdString();
    ExrLayout layout;
    layout.display = layout.data = box(0, 0, 7, 3);
    layout.secondPart = twoParts;
    if (!writeExr(path, layout, {"R", "G", "B"}, [](const std::string&, int x, int y) { return 0.25f * (x + y); }))
        return QByteArray();
    return readAll(QString::fromStdString(path));
}

// `hidden` put at the end of the value of an attribute, whose size grows to
// cover it: OpenEXR, which reads the value by its type, reads `hidden` as
// the next attribute; a walk that skips values by their sizes never sees it.
QByteArray hiddenInValue(QByteArray file, const char* name, const char* type, const QByteArray& hidden,
                         int occurrence = 0)
{
    const int at = sizeFieldOf(file, name, type, occurrence);
    if (at < 0)
        return QByteArray();
    const quint32 size = sizeAt(file, at);
    file.insert(at + 4 + int(size), hidden);
    file.replace(at, 4, le32(size + quint32(hidden.size())));
    return file;
}

// The channel list of the small file (B, G and R, then its end) given a size
// that ends before its end, and a channel Z added whose 16 bytes read as the
// type "s" and the size 24 to a walk that takes the size at its word: it
// skips the rest of Z, the list's end and a huge string; OpenEXR reads the
// channel and then the string.
QByteArray hiddenAfterShortChannelList(QByteArray file)
{
    const int at = sizeFieldOf(file, "channels", "chlist");
    if (at < 0)
        return QByteArray();
    const int listEnd = at + 4 + int(sizeAt(file, at)) - 1;
    QByteArray channelZ = QByteArray("Z\0s\0", 4) + le32(24) + QByteArray(10, '\0');
    file.replace(listEnd, 1, channelZ + '\0' + hugeAttribute("string"));
    file.replace(at, 4, le32(sizeAt(file, at) - 1));
    return file;
}

// A file of 10900 x 10900 half RGB pixels (DWAB, 43 chunks of 256 rows; or
// 22 x 22 tiles of 512) with its header and table of chunk positions and no
// pixels, written by OpenEXR; the table is then filled by `position` (from
// the table's end and the chunk's index).
QByteArray emptyLargeExr(const ScratchDirectory& dir, bool tiled,
                         const std::function<quint64(quint64 tableEnd, int chunk)>& position)
{
    const QString path = dir.path(QStringLiteral("large.exr"));
    const QByteArray name = QFile::encodeName(path);
    const int chunks = tiled ? 22 * 22 : (10900 + 255) / 256;
    try {
        Imf::Header header(10900, 10900);
        for (const char* channel : {"R", "G", "B"})
            header.channels().insert(channel, Imf::Channel(Imf::HALF));
        if (tiled) {
            header.compression() = Imf::ZIP_COMPRESSION;
            header.setTileDescription(Imf::TileDescription(512, 512));
            Imf::TiledOutputFile out(name.constData(), header);
        } else {
            header.compression() = Imf::DWAB_COMPRESSION;
            Imf::OutputFile out(name.constData(), header);
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return QByteArray();
    }
    QByteArray bytes = readAll(path);
    const int table = bytes.size() - 8 * chunks;
    for (int i = 0; i < chunks; ++i)
        bytes.replace(table + 8 * i, 8, le64(position(quint64(bytes.size()), i)));
    return bytes;
}

// A Radiance header for a resolution line, and `bytes` of pixels.
QByteArray radiance(const char* resolution, const QByteArray& pixels)
{
    return QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n") + resolution + '\n' + pixels;
}

QByteArray repeated(const QByteArray& unit, int times)
{
    QByteArray bytes;
    for (int i = 0; i < times; ++i)
        bytes += unit;
    return bytes;
}

// Scanline starts of run-length coding for 10000 pixels, nothing more.
QByteArray codedStarts(int count)
{
    return repeated(QByteArray("\x02\x02\x27\x10", 4), count);
}

// A pixel followed by pixels 1, 1, 1, 255, which the old run-length form
// read as "repeat the pixel before" (255 times, then 255 << 8 times, ...).
QByteArray oldRunLengths(int count)
{
    return QByteArray("\x80\x80\x80\x81", 4) + repeated(QByteArray("\x01\x01\x01\xFF", 4), count);
}

QString radianceShort(qint64 held, qint64 least, int scanlines, int length)
{
    return QStringLiteral("the file holds %1 bytes of pixels, fewer than the %2 that its %3 scanlines of %4 pixels "
                          "take at the least")
        .arg(held)
        .arg(least)
        .arg(scanlines)
        .arg(length);
}

struct HostileCase {
    const char* name;
    const char* file;
    std::function<QByteArray(const ScratchDirectory&)> bytes;
    std::function<QString(const QByteArray&)> reason;
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostileFloatFileTest : public ::testing::TestWithParam<HostileCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(HostileFloatFileTest, IsRefusedWithItsReasonWithinTheBound)
{
    const HostileCase& c = GetParam();
    const QByteArray bytes = c.bytes(m_dir);
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    ASSERT_TRUE(writeAll(path, bytes));
    const QString expected = QStringLiteral("Can not load image:%1: %2").arg(path, c.reason(bytes));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview);
        EXPECT_TRUE(d.refused()) << d;
        EXPECT_EQ(d.fileError, expected) << d;
    }
}

std::function<QString(const QByteArray&)> says(const QString& reason)
{
    return [reason](const QByteArray&) { return reason; };
}

QString channelsTake(int read, int given)
{
    return QStringLiteral("the value of its attribute \"channels\" (chlist) takes %1 bytes, not the %2 the header "
                          "gives it")
        .arg(read)
        .arg(given);
}

// The small file's channel list: three channels of 2 + 16 bytes, and its end.
constexpr int kChannelListBytes = 3 * 18 + 1;

QString pastTheEnd(const QByteArray& bytes)
{
    return QStringLiteral("the file ends before its pixels: it is %1 bytes long, and a chunk of them is said to lie "
                          "at byte %1")
        .arg(bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFloatFileTest,
    ::testing::Values(
        HostileCase{"exr_string_hidden_in_the_channel_list", "hidden.exr",
                    [](const ScratchDirectory& dir) {
                        return hiddenInValue(smallExr(dir, false), "channels", "chlist", hugeAttribute("string"));
                    },
                    says(channelsTake(kChannelListBytes, kChannelListBytes + 13))},
        HostileCase{"exr_stringvector_hidden_in_the_channel_list", "hidden.exr",
                    [](const ScratchDirectory& dir) {
                        return hiddenInValue(smallExr(dir, false), "channels", "chlist",
                                             hugeAttribute("stringvector"));
                    },
                    says(channelsTake(kChannelListBytes, kChannelListBytes + 19))},
        HostileCase{"exr_channel_list_ending_after_its_size", "late.exr",
                    [](const ScratchDirectory& dir) { return hiddenAfterShortChannelList(smallExr(dir, false)); },
                    says(channelsTake(kChannelListBytes + 18, kChannelListBytes - 1))},
        HostileCase{"exr_string_hidden_in_the_second_parts_channel_list", "parts.exr",
                    [](const ScratchDirectory& dir) {
                        return hiddenInValue(smallExr(dir, true), "channels", "chlist", hugeAttribute("string"), 1);
                    },
                    says(channelsTake(kChannelListBytes, kChannelListBytes + 13))},
        HostileCase{"exr_string_hidden_behind_the_compression", "compression.exr",
                    [](const ScratchDirectory& dir) {
                        return hiddenInValue(smallExr(dir, false), "compression", "compression",
                                             hugeAttribute("string"));
                    },
                    says(QStringLiteral("the value of its attribute \"compression\" (compression) takes 1 byte, not "
                                        "the 14 the header gives it"))},
        HostileCase{"exr_scanline_chunks_past_the_end", "scanlines.exr",
                    [](const ScratchDirectory& dir) {
                        return emptyLargeExr(dir, false,
                                             [](quint64 end, int chunk) { return end + 1000 * quint64(chunk); });
                    },
                    pastTheEnd},
        HostileCase{"exr_tiles_past_the_end", "tiles.exr",
                    [](const ScratchDirectory& dir) {
                        return emptyLargeExr(dir, true,
                                             [](quint64 end, int chunk) { return end + 1000 * quint64(chunk); });
                    },
                    pastTheEnd},
        HostileCase{"exr_chunks_inside_the_header", "inside.exr",
                    [](const ScratchDirectory& dir) {
                        return emptyLargeExr(dir, false, [](quint64, int chunk) { return 20 + 24 * quint64(chunk); });
                    },
                    [](const QByteArray& bytes) {
                        return QStringLiteral("a chunk of its pixels is said to lie at byte 20, inside its headers "
                                              "and tables (which end at byte %1)")
                            .arg(bytes.size());
                    }},
        HostileCase{"exr_chunks_at_one_place", "one_place.exr",
                    [](const ScratchDirectory& dir) {
                        // Every chunk at the table's end, where one chunk's
                        // header (row 0, no bytes) stands.
                        return emptyLargeExr(dir, false, [](quint64 end, int) { return end; }) + le32(0) + le32(0);
                    },
                    [](const QByteArray& bytes) {
                        return QStringLiteral("two chunks of its pixels are said to lie at bytes %1 and %1, too "
                                              "close together for both to be there")
                            .arg(bytes.size() - 8);
                    }},
        HostileCase{"radiance_coded_rows", "rows.hdr",
                    [](const ScratchDirectory&) { return radiance("-Y 11900 +X 10000", codedStarts(1750)); },
                    says(radianceShort(7000, 11900LL * (4 + 8 * 79), 11900, 10000))},
        HostileCase{"radiance_coded_columns", "columns.hdr",
                    [](const ScratchDirectory&) { return radiance("+X 11900 -Y 10000", codedStarts(1750)); },
                    says(radianceShort(7000, 11900LL * (4 + 8 * 79), 11900, 10000))},
        HostileCase{"radiance_flat_rows_too_long_to_code", "wide.hdr",
                    [](const ScratchDirectory&) { return radiance("-Y 3000 +X 40000", QByteArray(7000, '\x80')); },
                    says(radianceShort(7000, 4LL * 40000 * 3000, 3000, 40000))},
        HostileCase{"radiance_flat_rows_too_short_to_code", "narrow.hdr",
                    [](const ScratchDirectory&) { return radiance("-Y 30000000 +X 4", QByteArray(7000, '\x80')); },
                    says(radianceShort(7000, 4LL * 4 * 30000000, 30000000, 4))},
        HostileCase{"radiance_flat_columns_too_long_to_code", "tall.hdr",
                    [](const ScratchDirectory&) { return radiance("-X 3000 +Y 40000", QByteArray(7000, '\x80')); },
                    says(radianceShort(7000, 4LL * 40000 * 3000, 3000, 40000))},
        HostileCase{"radiance_old_run_lengths", "old.hdr",
                    [](const ScratchDirectory&) { return radiance("-Y 11900 +X 10000", oldRunLengths(1749)); },
                    says(radianceShort(7000, 11900LL * (4 + 8 * 79), 11900, 10000))},
        HostileCase{"radiance_old_run_lengths_in_columns", "old_columns.hdr",
                    [](const ScratchDirectory&) { return radiance("-X 7 +Y 17000000", oldRunLengths(1749)); },
                    says(radianceShort(7000, 4LL * 7 * 17000000, 7, 17000000))}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------- files that hold what they claim

// Constant colours, as highly compressed as each format stores them, read
// within the same bound.
struct CompactCase {
    const char* name;
    const char* file;
    std::function<bool(const std::string& path)> write;
    cv::Size size;
};

void PrintTo(const CompactCase& c, std::ostream* out)
{
    *out << c.name;
}

class CompactFloatFileTest : public ::testing::TestWithParam<CompactCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(CompactFloatFileTest, ReadsWithinTheBound)
{
    const CompactCase& c = GetParam();
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    ASSERT_TRUE(c.write(path.toStdString()));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview);
        EXPECT_TRUE(d.read) << d;
        EXPECT_EQ(d.size, c.size) << d;
    }
}

float skyBlue(const std::string& channel, int, int)
{
    return channel == "B" ? 2.0f : channel == "G" ? 1.0f : 0.5f;
}

bool constantExr(const std::string& path, Imf::Compression compression, bool tiled, Imf::LevelMode levels)
{
    ExrLayout layout;
    layout.display = layout.data = box(0, 0, 2047, 2047);
    layout.compression = compression;
    layout.tiled = tiled;
    layout.levels = levels;
    return writeExr(path, layout, {"R", "G", "B"}, skyBlue);
}

// A sky of one colour as FreeImage codes it, with `marks` on the resolution
// line in place of the usual "-Y 1500 +X 2000" (the same scanlines).
bool constantRadiance(const std::string& path, const char* marks)
{
    Bitmap sky = makeRgbF(2000, 1500, [](int, int, FIRGBF& p) {
        p.red = 0.5f;
        p.green = 1.0f;
        p.blue = 2.0f;
    });
    const QString file = QString::fromStdString(path);
    if (!save(FIF_HDR, sky.get(), file))
        return false;
    QByteArray bytes = readAll(file);
    const int line = bytes.indexOf("-Y 1500 +X 2000\n");
    return line > 0 && writeAll(file, bytes.replace(line, 15, marks));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CompactFloatFileTest,
    ::testing::Values(
        CompactCase{"exr_run_length_scanlines", "rle.exr",
                    [](const std::string& path) { return constantExr(path, Imf::RLE_COMPRESSION, false, {}); },
                    cv::Size(2048, 2048)},
        CompactCase{"exr_zip_tiles_with_mipmaps", "tiles.exr",
                    [](const std::string& path) {
                        return constantExr(path, Imf::ZIP_COMPRESSION, true, Imf::MIPMAP_LEVELS);
                    },
                    cv::Size(2048, 2048)},
        CompactCase{"exr_dwab_scanlines", "dwab.exr",
                    [](const std::string& path) { return constantExr(path, Imf::DWAB_COMPRESSION, false, {}); },
                    cv::Size(2048, 2048)},
        CompactCase{"radiance_rows", "rows.hdr",
                    [](const std::string& path) { return constantRadiance(path, "-Y 1500 +X 2000"); },
                    cv::Size(2000, 1500)},
        CompactCase{"radiance_columns", "columns.hdr",
                    [](const std::string& path) { return constantRadiance(path, "+X 1500 -Y 2000"); },
                    cv::Size(1500, 2000)}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture of one colour, which FreeImage codes in runs as long as they
// come, takes exactly the least bytes its scanlines can take: the bound
// refuses nothing that FreeImage itself writes.
TEST(RadianceLeastBytes, OneColourTakesExactlyTheLeast)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    for (int length : {1, 7, 8, 127, 128, 254, 255, 32767, 32768}) {
        SCOPED_TRACE(length);
        Bitmap picture = makeRgbF(length, 3, [](int, int, FIRGBF& p) {
            p.red = 0.5f;
            p.green = 1.0f;
            p.blue = 2.0f;
        });
        const QString path = dir.path(QStringLiteral("one_colour.hdr"));
        ASSERT_TRUE(save(FIF_HDR, picture.get(), path));
        const QByteArray bytes = readAll(path);
        const Vesk::RadianceLayout layout = Vesk::readRadianceLayout(bytes, 1 << 20);
        ASSERT_TRUE(layout.valid) << layout.reason.toStdString();
        EXPECT_EQ(bytes.size() - layout.pixelOffset, Vesk::leastRadiancePixelBytes(layout));
        const BoundedDecode d = boundedDecode(path, false);
        EXPECT_TRUE(d.read) << d;
    }
}

} // namespace
