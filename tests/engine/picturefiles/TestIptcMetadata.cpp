// A TIFF file's IPTC-NAA block, read by us since FreeImage's TIFF reader
// reads past its end: the block's bytes as the first directory places them
// (any type writers use, either byte order, BigTIFF; an entry that lies
// about its place or size gives only what lies in the file, within a
// bound), its datasets (each length checked, what was whole kept), and the
// tags made of them, which must be the ones FreeImage's JPEG reader makes
// of the same datasets so that its JPEG writer writes them back. A JPEG
// file's block, read from its Photoshop segments; and the segments that
// give a saved JPEG file a block as the source had it, which FreeImage's
// writer cannot: as many as the block takes, which our reader reads whole
// again.

#include "CaseName.h"
#include "IptcFiles.h"
#include "TestImageFileLoaderSupport.h"

#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/IptcMetadata.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>
#include <string>
#include <vector>

using namespace IptcFiles;
using TestSupport::Bitmap;
using TestSupport::FreeImageSession;

namespace {

std::vector<Dataset> fromReader(const std::vector<Vesk::Iptc::Dataset>& read)
{
    std::vector<Dataset> datasets;
    for (const Vesk::Iptc::Dataset& d : read)
        datasets.push_back({d.record, d.number, d.value});
    return datasets;
}

std::vector<Vesk::Iptc::Dataset> toReader(const std::vector<Dataset>& datasets)
{
    std::vector<Vesk::Iptc::Dataset> read;
    for (const Dataset& d : datasets)
        read.push_back({d.record, d.number, d.value});
    return read;
}

// ------------------------------------------------------------ the datasets

const Dataset kCaption{2, 120, "Harbour at dusk"};
const Dataset kKeyword{2, 25, "harbour"};
const Dataset kByLine{2, 80, "Ann Smith"};

struct DatasetCase {
    std::string name;
    QByteArray block;
    std::vector<Dataset> whole; // what is read
};

void PrintTo(const DatasetCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<DatasetCase> datasetCases()
{
    const QByteArray two = dataset(2, 120, kCaption.value) + dataset(2, 25, kKeyword.value);
    return {
        {"whole_datasets", two + dataset(2, 80, kByLine.value), {kCaption, kKeyword, kByLine}},
        {"empty_block", QByteArray(), {}},
        // A length past the block: a cut-short block, or one that lies.
        {"length_past_the_block", two + QByteArray("\x1c\x02\x50\x00\x28", 5) + "Ann", {kCaption, kKeyword}},
        {"length_of_the_block_plus_one", two + QByteArray("\x1c\x02\x50\x00\x04", 5) + "Ann", {kCaption, kKeyword}},
        {"header_cut_short", two + QByteArray("\x1c\x02\x50\x00", 4), {kCaption, kKeyword}},
        {"marker_alone_at_the_end", two + QByteArray("\x1c", 1), {kCaption, kKeyword}},
        // Writers pad the block with zeros (Photoshop to four bytes).
        {"zeros_after_the_last", two + QByteArray(3, '\0'), {kCaption, kKeyword}},
        {"no_marker_in_the_middle", dataset(2, 120, kCaption.value) + "\x1d" + dataset(2, 25, "lost"), {kCaption}},
        {"zero_length", dataset(2, 55, "") + two, {{2, 55, ""}, kCaption, kKeyword}},
        {"zero_length_last", two + dataset(2, 55, ""), {kCaption, kKeyword, {2, 55, ""}}},
        // The extended form: 0x8000 + the count of the length's bytes.
        {"extended_length", extendedDataset(2, 40, 4, 7, "special") + two, {{2, 40, "special"}, kCaption, kKeyword}},
        {"extended_length_of_eight_bytes", extendedDataset(2, 40, 8, 3, "abc"), {{2, 40, "abc"}}},
        {"extended_length_past_the_block", two + extendedDataset(2, 202, 4, 0xFFFFFFFFu, "preview"),
         {kCaption, kKeyword}},
        {"extended_length_of_all_ones", two + extendedDataset(2, 202, 8, ~std::uint64_t(0), "x"),
         {kCaption, kKeyword}},
        {"extended_length_of_no_bytes", two + extendedDataset(2, 40, 0, 0, "abc"), {kCaption, kKeyword}},
        {"extended_length_of_nine_bytes", two + extendedDataset(2, 40, 9, 3, "abc"), {kCaption, kKeyword}},
        {"extended_length_bytes_cut_short", two + extendedDataset(2, 40, 4, 3, "").left(7), {kCaption, kKeyword}},
        // Other records are read too (and left out later).
        {"other_records", dataset(1, 90, "\x1b%G") + two + dataset(3, 10, "x"),
         {{1, 90, "\x1b%G"}, kCaption, kKeyword, {3, 10, "x"}}},
    };
}

class IptcDatasets : public ::testing::TestWithParam<DatasetCase> {};

// Every dataset whole inside the block is read, nothing past a damaged one
// (AddressSanitizer sees a read past the block).
TEST_P(IptcDatasets, ReadsWhatIsWholeAndNothingPastIt)
{
    const DatasetCase& c = GetParam();
    // A copy of exactly the block's size: a read past it is caught.
    const QByteArray block(c.block.constData(), c.block.size());
    EXPECT_EQ(fromReader(Vesk::Iptc::readDatasets(block)), c.whole);
}

INSTANTIATE_TEST_SUITE_P(Blocks, IptcDatasets, ::testing::ValuesIn(datasetCases()), caseName<DatasetCase>);

// ------------------------------------------------ the block in a TIFF file

// 38 bytes: as 32-bit values, padded with two zeros.
const QByteArray kBlock = dataset(2, 120, kCaption.value) + dataset(2, 25, kKeyword.value) + dataset(2, 10, "5");

struct BlockCase {
    std::string name;
    IptcEntry entry;
    QByteArray expected; // the bytes read
};

void PrintTo(const BlockCase& c, std::ostream* out)
{
    *out << c.name;
}

IptcEntry entryOf(unsigned type, const QByteArray& block, bool bigEndian = false, bool bigTiff = false)
{
    IptcEntry entry;
    entry.type = type;
    entry.block = block;
    entry.bigEndian = bigEndian;
    entry.bigTiff = bigTiff;
    return entry;
}

std::vector<BlockCase> blockCases()
{
    const QByteArray kFour("\x1c\x02\x0a\x00", 4); // a dataset with an empty value
    const QByteArray padded = kBlock + QByteArray(2, '\0');
    IptcEntry pastTheFile = entryOf(kUndefined, kBlock);
    pastTheFile.offset = 1u << 20;
    IptcEntry cutShort = entryOf(kUndefined, kBlock);
    cutShort.count = 1000;
    IptcEntry fourBillionLongs = entryOf(kLong, kBlock);
    fourBillionLongs.count = 0xFFFFFFFFu;
    IptcEntry noCount = entryOf(kUndefined, kBlock);
    noCount.count = 0;
    IptcEntry countPastTheField = entryOf(kUndefined, QByteArray("\x1c\x02\x78\x00", 4));
    countPastTheField.count = 5; // more than the entry holds: an offset, to nowhere
    return {
        {"undefined_little_endian", entryOf(kUndefined, kBlock), kBlock},
        {"byte_big_endian", entryOf(kByte, kBlock, true), kBlock},
        // Photoshop's: 32-bit values, the stream's bytes in their order in
        // either byte order of file.
        {"long_little_endian", entryOf(kLong, kBlock), padded},
        {"long_big_endian", entryOf(kLong, kBlock, true), padded},
        {"undefined_in_the_entry", entryOf(kUndefined, kFour), kFour},
        {"long_in_the_entry", entryOf(kLong, kFour, true), kFour},
        {"bigtiff_undefined", entryOf(kUndefined, kBlock, false, true), kBlock},
        {"bigtiff_in_the_entry", entryOf(kUndefined, QByteArray("\x1c\x02\x0a\x00\x01", 5) + "5", false, true),
         QByteArray("\x1c\x02\x0a\x00\x01", 5) + "5"},
        {"offset_past_the_file", pastTheFile, QByteArray()},
        {"count_past_the_file", cutShort, kBlock},
        {"four_billion_longs", fourBillionLongs, padded},
        {"count_past_the_value_field", countPastTheField, QByteArray()},
        {"no_count", noCount, QByteArray()},
        {"short_type", entryOf(kShort, kBlock), QByteArray()},
        {"ascii_type", entryOf(kAscii, kBlock), QByteArray()},
    };
}

class TiffIptcBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(TiffIptcBlock, ReadsTheBytesTheEntryPointsToInTheFile)
{
    const BlockCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iptc.tif"));
    ASSERT_TRUE(TestSupport::writeAll(path, tiffWithIptc(c.entry)));
    const Platform::ReadOnlyFile file = Platform::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(Vesk::ImageLibraryFile::tiffIptcBlock(file), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Entries, TiffIptcBlock, ::testing::ValuesIn(blockCases()), caseName<BlockCase>);

// A block longer than the bound: its first part is read, and the datasets
// whole in it.
TEST(TiffIptcBlockBound, ALongerBlockIsReadToTheBound)
{
    const int bound = int(Vesk::ImageLibraryFile::kIptcBlockBound);
    QByteArray block = dataset(2, 120, kCaption.value);
    while (block.size() < bound + 4096)
        block += dataset(2, 25, QByteArray(1000, 'k'));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.tif"));
    ASSERT_TRUE(TestSupport::writeAll(path, tiffWithIptc(entryOf(kUndefined, block))));
    const Platform::ReadOnlyFile file = Platform::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.isOpen());
    const QByteArray read = Vesk::ImageLibraryFile::tiffIptcBlock(file);
    EXPECT_EQ(read, block.left(bound));
    const std::vector<Dataset> datasets = fromReader(Vesk::Iptc::readDatasets(read));
    ASSERT_FALSE(datasets.empty());
    EXPECT_EQ(datasets.front(), kCaption);
    EXPECT_EQ(datasets.size(), 1 + std::size_t(bound - (5 + kCaption.value.size())) / 1005);
}

// ------------------------------------------------------------- the tags

// A small JPEG file of FreeImage's with the datasets in its APP13 segment.
QByteArray jpegWith(const std::vector<Dataset>& datasets)
{
    Bitmap picture(FreeImage_Allocate(8, 8, 24));
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray jpeg;
    if (picture && FreeImage_SaveToMemory(FIF_JPEG, picture.get(), memory, 0)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        jpeg = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    FreeImage_CloseMemory(memory);
    return jpegWithIptc(jpeg, blockOf(datasets));
}

// The IPTC tags FreeImage's JPEG reader makes of the datasets.
std::map<std::string, Tag> freeImagesTags(const std::vector<Dataset>& datasets)
{
    QByteArray jpeg = jpegWith(datasets);
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(jpeg.data()), DWORD(jpeg.size()));
    Bitmap loaded(FreeImage_LoadFromMemory(FIF_JPEG, memory, 0));
    FreeImage_CloseMemory(memory);
    return loaded ? iptcTags(loaded.get()) : std::map<std::string, Tag>();
}

std::map<std::string, Tag> ourTags(const std::vector<Dataset>& datasets)
{
    Bitmap bitmap(FreeImage_Allocate(8, 8, 24));
    Vesk::Iptc::setMetadata(bitmap.get(), toReader(datasets));
    return iptcTags(bitmap.get());
}

class IptcTags : public ::testing::Test {
protected:
    FreeImageSession m_session;
};

// Every dataset FreeImage knows, repeated, joined or replaced as its JPEG
// reader does: the tags are FreeImage's own, id, key, type and bytes.
TEST_F(IptcTags, AreTheTagsFreeImagesJpegReaderMakes)
{
    std::vector<Dataset> datasets = {
        {2, 0, QByteArray("\x00\x04", 2)},
        {2, 25, "harbour"},
        {2, 120, "Harbour at dusk"},
        {2, 25, "boats; nets"},
        {2, 80, "Ann Smith"},
        {2, 55, ""},
        {2, 25, ""},
        {2, 116, "(c) 2024 Ann Smith"},
        {2, 80, "Bob Jones"},
        {2, 20, "sport"},
        {2, 20, "sailing"},
        {2, 25, "dusk"},
        {2, 101, "Espa\xc3\xb1" "a"},
        {2, 120, QByteArray("caption\0with a zero", 19)},
        {2, 0, QByteArray("\x00\x03", 2)},
    };
    // And one of every other number FreeImage has a key for.
    const std::map<std::string, Tag> all = freeImagesTags({});
    ASSERT_TRUE(all.empty());
    for (unsigned number = 1; number < 256; ++number) {
        const std::map<std::string, Tag> one = freeImagesTags({{2, number, "v"}});
        ASSERT_EQ(one.size(), 1u) << number;
        if (one.begin()->second.id != 0xFFFF && number != 25 && number != 20 && number != 80 && number != 116
            && number != 120 && number != 101)
            datasets.push_back({2, number, "value " + QByteArray::number(number)});
    }
    const std::map<std::string, Tag> expected = freeImagesTags(datasets);
    ASSERT_GT(expected.size(), 60u);
    EXPECT_EQ(ourTags(datasets), expected);
}

struct LeftOutCase {
    std::string name;
    std::vector<Dataset> datasets;
};

void PrintTo(const LeftOutCase& c, std::ostream* out)
{
    *out << c.name;
}

class IptcTagsLeftOut : public ::testing::TestWithParam<LeftOutCase> {
protected:
    FreeImageSession m_session;
};

// Datasets FreeImage's JPEG writer could not write back as themselves give
// no tag; the caption beside them still does.
TEST_P(IptcTagsLeftOut, GiveNoTag)
{
    std::vector<Dataset> datasets = GetParam().datasets;
    datasets.push_back(kCaption);
    const std::map<std::string, Tag> tags = ourTags(datasets);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags.begin()->first, "Caption-Abstract");
    EXPECT_EQ(tags.begin()->second.value, kCaption.value);
}

INSTANTIATE_TEST_SUITE_P(
    Datasets, IptcTagsLeftOut,
    ::testing::Values(
        // Written back as dataset 2:255.
        LeftOutCase{"number_without_a_key", {{2, 9, "9"}, {2, 250, "x"}}},
        LeftOutCase{"other_records", {{1, 90, "\x1b%G"}, {3, 120, "not a caption"}, {9, 25, "x"}}},
        // Two bytes of length would claim the extended form.
        LeftOutCase{"value_of_32_kb", {{2, 105, QByteArray(0x8000, 'h')}}},
        LeftOutCase{"record_version_of_three_bytes", {{2, 0, QByteArray("\x00\x04\x00", 3)}}}),
    caseName<LeftOutCase>);

// FreeImage fails the whole save when the datasets overfill the JPEG
// file's one segment: what does not fit is left out, in the datasets'
// order, the rest kept.
TEST_F(IptcTags, WhatDoesNotFitAJpegSegmentIsLeftOut)
{
    const QByteArray big(30000, 'x');
    const std::vector<Dataset> datasets = {
        {2, 120, big}, {2, 105, big}, {2, 110, big}, {2, 115, "source"}, {2, 25, "a;b"}, {2, 25, "c"},
    };
    const std::map<std::string, Tag> tags = ourTags(datasets);
    EXPECT_EQ(tags.count("Caption-Abstract"), 1u);
    EXPECT_EQ(tags.count("Headline"), 1u);
    EXPECT_EQ(tags.count("Credit"), 0u);
    EXPECT_EQ(tags.count("Source"), 1u);
    ASSERT_EQ(tags.count("Keywords"), 1u);
    EXPECT_EQ(tags.at("Keywords").value, "a;b;c");

    Bitmap bitmap(FreeImage_Allocate(8, 8, 24));
    Vesk::Iptc::setMetadata(bitmap.get(), toReader(datasets));
    FIMEMORY* memory = FreeImage_OpenMemory();
    EXPECT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, bitmap.get(), memory, 0));
    FreeImage_CloseMemory(memory);
}

// The most that fits: the segment FreeImage writes is then full (its
// length one short of the most a segment takes, as the resource is padded
// to an even length), so the bound is neither short of it nor past it.
TEST_F(IptcTags, FillTheJpegSegmentToItsLastByte)
{
    // FreeImage's own record version (7 bytes), 32767 + 5, and the rest.
    const int rest = 65506 - 7 - (5 + 32767) - 5;
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        const std::vector<Dataset> datasets = {{2, 120, QByteArray(32767, 'c')},
                                               {2, 105, QByteArray(rest + extra, 'h')}};
        Bitmap bitmap(FreeImage_Allocate(8, 8, 24));
        Vesk::Iptc::setMetadata(bitmap.get(), toReader(datasets));
        EXPECT_EQ(iptcTags(bitmap.get()).count("Headline"), extra ? 0u : 1u);
        FIMEMORY* memory = FreeImage_OpenMemory();
        ASSERT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, bitmap.get(), memory, 0));
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        const QByteArray jpeg(reinterpret_cast<const char*>(data), int(size));
        FreeImage_CloseMemory(memory);
        const int at = jpeg.indexOf("\xFF\xED");
        ASSERT_GT(at, 0);
        const int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        if (!extra) {
            EXPECT_EQ(length, 65534);
        }
        const std::vector<Dataset> written = jpegIptcDatasets(jpeg);
        EXPECT_EQ(valuesOf(written, 120), std::vector<QByteArray>{datasets[0].value});
        EXPECT_EQ(valuesOf(written, 105).size(), extra ? 0u : 1u);
    }
}

// ------------------------------------------------ the block in a JPEG file

const QByteArray kPhotoshop("Photoshop 3.0", 14);

// An image resource: its signature, number, name (a length byte and the
// bytes, padded to an even count), the size of its data and the data,
// padded to an even count.
QByteArray resource(unsigned id, const QByteArray& data, const QByteArray& name = QByteArray(),
                    const QByteArray& signature = "8BIM", std::int64_t size = -1)
{
    QByteArray bytes = signature;
    putNumber(bytes, id, 2, true);
    QByteArray pascal = char(name.size()) + name;
    if (pascal.size() & 1)
        pascal.append('\0');
    bytes += pascal;
    putNumber(bytes, size < 0 ? std::uint64_t(data.size()) : std::uint64_t(size), 4, true);
    bytes += data;
    if (data.size() & 1)
        bytes.append('\0');
    return bytes;
}

QByteArray segment(unsigned marker, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.append(char(0xFF)).append(char(marker));
    putNumber(bytes, std::uint64_t(payload.size()) + 2, 2, true);
    return bytes + payload;
}

// A small JPEG file of FreeImage's with the segments right after its start.
QByteArray jpegWithSegments(const QByteArray& segments)
{
    const QByteArray jpeg = jpegWithDatasets({});
    const int app13 = jpeg.indexOf("\xFF\xED");
    // jpegWithDatasets gives an empty block its own segment: taken out.
    const int length = (static_cast<unsigned char>(jpeg[app13 + 2]) << 8) | static_cast<unsigned char>(jpeg[app13 + 3]);
    return jpeg.left(2) + segments + jpeg.mid(app13 + 2 + length);
}

struct JpegBlockCase {
    std::string name;
    QByteArray file;
    QByteArray expected; // the block read
};

void PrintTo(const JpegBlockCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<JpegBlockCase> jpegBlockCases()
{
    FreeImageSession session;
    const QByteArray resolution = resource(0x03ED, QByteArray(16, '\x01'));
    const QByteArray iptc = resource(0x0404, kBlock);
    const QByteArray resources = resolution + resource(0x040D, "odd") + iptc;
    const QByteArray whole = jpegWithSegments(segment(0xED, kPhotoshop + resources));
    const int split = kPhotoshop.size() + resolution.size() + 7; // inside the IPTC resource's header
    const QByteArray twoSegments
        = segment(0xED, kPhotoshop + resources.left(split - kPhotoshop.size()))
        + segment(0xED, kPhotoshop + resources.mid(split - kPhotoshop.size()));
    const QByteArray plain = jpegWithSegments(QByteArray());
    const int scan = plain.indexOf("\xFF\xDA");
    const QByteArray cutShort = jpegWithSegments(segment(0xED, kPhotoshop + iptc));
    return {
        {"one_resource", jpegWithSegments(segment(0xED, kPhotoshop + iptc)), kBlock},
        {"after_other_resources", whole, kBlock},
        {"named_resources", jpegWithSegments(segment(0xED, kPhotoshop + resource(0x03ED, "r", "ab") +
                                                           resource(0x0404, kBlock, "iptc"))), kBlock},
        {"after_other_segments",
         jpegWithSegments(segment(0xE1, "Exif") + segment(0xED, "Adobe_CM") + segment(0xED, kPhotoshop + iptc)),
         kBlock},
        // Writers split a long run of resources over several segments.
        {"split_over_two_segments", jpegWithSegments(twoSegments), kBlock},
        {"first_of_two", jpegWithSegments(segment(0xED, kPhotoshop + iptc + resource(0x0404, "second"))), kBlock},
        {"no_photoshop_segment", jpegWithSegments(segment(0xED, "Adobe_CM")), QByteArray()},
        {"no_iptc_resource", jpegWithSegments(segment(0xED, kPhotoshop + resolution)), QByteArray()},
        {"another_signature_ends_the_walk",
         jpegWithSegments(segment(0xED, kPhotoshop + resource(0x03ED, "r", "", "MeSa") + iptc)), QByteArray()},
        // What lies in the segment of a resource that claims more.
        {"resource_past_its_segment",
         jpegWithSegments(segment(0xED, kPhotoshop + resource(0x0404, kBlock, "", "8BIM", 4000))), kBlock},
        {"size_field_cut_short", jpegWithSegments(segment(0xED, kPhotoshop + iptc.left(10))), QByteArray()},
        {"segment_past_the_end_of_the_file", cutShort.left(cutShort.indexOf(kBlock) + 20), kBlock.left(20)},
        // The segments after the first scan are the picture's data.
        {"after_the_scan", plain.left(scan) + plain.mid(scan, 20) + segment(0xED, kPhotoshop + iptc),
         QByteArray()},
        {"not_a_jpeg_file", tiffWithIptc(entryOf(kUndefined, kBlock)), QByteArray()},
        // A caption of 30 KB and 40 keywords of 1 KB, as exiftool writes
        // them over two segments.
        {"long_caption_over_two_segments", jpegWithIptc(plain, blockOf(longCaptionDatasets(true))),
         blockOf(longCaptionDatasets(true))},
    };
}

class JpegIptcBlock : public ::testing::TestWithParam<JpegBlockCase> {
protected:
    FreeImageSession m_session;
};

TEST_P(JpegIptcBlock, ReadsTheIptcResourceOfThePhotoshopSegments)
{
    const JpegBlockCase& c = GetParam();
    ASSERT_FALSE(c.file.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iptc.jpg"));
    ASSERT_TRUE(TestSupport::writeAll(path, c.file));
    const Platform::ReadOnlyFile file = Platform::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(Vesk::ImageLibraryFile::jpegIptcBlock(file), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegIptcBlock, ::testing::ValuesIn(jpegBlockCases()), caseName<JpegBlockCase>);

// ------------------------------------------------ the segment of a saved JPEG

// The datasets other programs read in the segments, and their own checks:
// whole APP13 segments, each "Photoshop 3.0" and its part of the run of one
// IPTC resource padded to an even length, every segment but the last full.
// `count`: how many segments there are.
std::vector<Dataset> segmentDatasets(const QByteArray& app13, int* count = nullptr)
{
    if (count)
        *count = 0;
    if (app13.isEmpty())
        return {};
    QByteArray run;
    int at = 0;
    int segments = 0;
    std::uint64_t last = 0;
    while (at + 18 <= app13.size()) {
        EXPECT_EQ(last, segments ? 65535u : 0u) << "segment " << segments << " before another";
        EXPECT_EQ(app13.mid(at, 2), QByteArray("\xFF\xED"));
        last = getNumber(app13, at + 2, 2, true);
        EXPECT_EQ(app13.mid(at + 4, 14), kPhotoshop);
        EXPECT_GT(last, 16u);
        run += app13.mid(at + 18, int(last) - 16);
        at += 2 + int(last);
        ++segments;
    }
    EXPECT_EQ(at, app13.size());
    if (count)
        *count = segments;
    EXPECT_EQ(run.left(8), QByteArray("8BIM\x04\x04\0\0", 8));
    const std::uint64_t size = run.size() >= 12 ? getNumber(run, 8, 4, true) : 0;
    EXPECT_EQ(std::uint64_t(run.size()) - 12, size + (size & 1));
    return jpegIptcDatasets(QByteArray("\xFF\xD8") + app13 + QByteArray("\xFF\xD9"));
}

struct SegmentCase {
    std::string name;
    std::vector<Dataset> datasets;
    std::vector<Dataset> written;
};

void PrintTo(const SegmentCase& c, std::ostream* out)
{
    *out << c.name;
}

const Dataset kUtf8{1, 90, QByteArray("\x1b%G", 3)};
const Dataset kVersion4{2, 0, QByteArray("\x00\x04", 2)};

std::vector<SegmentCase> segmentCases()
{
    const Dataset envelopeVersion{1, 0, QByteArray("\x00\x04", 2)};
    const Dataset version2{2, 0, QByteArray("\x00\x02", 2)};
    const QByteArray big(30000, 'x');
    // More than the run a JPEG file's reader reads: 7 + 34 x 30005 bytes
    // fit, the 35th dataset of 30000 bytes no longer does.
    std::vector<Dataset> pastTheBound;
    std::vector<Dataset> withinTheBound = {kVersion4};
    for (int i = 0; i < 36; ++i) {
        const Dataset value{2, 25, QByteArray(30000, char('a' + i % 26))};
        pastTheBound.push_back(value);
        if (i < 34)
            withinTheBound.push_back(value);
    }
    pastTheBound.push_back({2, 115, "source"});
    withinTheBound.push_back({2, 115, "source"});
    return {
        {"records_in_order_each_version_first",
         {kCaption, kUtf8, {2, 25, "cups"}, kVersion4, envelopeVersion, {2, 25, "colour"}},
         {envelopeVersion, kUtf8, kVersion4, kCaption, {2, 25, "cups"}, {2, 25, "colour"}}},
        {"the_standards_version_when_none", {kCaption}, {kVersion4, kCaption}},
        {"the_sources_version_whatever_it_says", {{2, 0, "\x65\xdc"}, kCaption}, {{2, 0, "\x65\xdc"}, kCaption}},
        {"first_version_only", {version2, kCaption, kVersion4}, {version2, kCaption}},
        {"the_envelope_alone", {kUtf8}, {kUtf8}},
        {"the_version_alone", {version2}, {version2}},
        // A transmission's: file format, date sent, envelope number.
        {"other_envelope_datasets_left_out",
         {{1, 20, QByteArray("\x00\x0b", 2)}, kUtf8, {1, 70, "20240101"}, {1, 40, "1"}, kCaption},
         {kUtf8, kVersion4, kCaption}},
        {"other_records_left_out", {{3, 10, "x"}, kCaption, {8, 10, "data"}, {9, 10, "y"}}, {kVersion4, kCaption}},
        {"repeated_empty_and_unknown_kept_as_they_were",
         {{2, 25, "boats; nets"}, {2, 25, ""}, kByLine, {2, 80, "Bob Jones"}, {2, 9, "9"}, {2, 250, "x"},
          {2, 101, "Espa\xc3\xb1" "a"}, {2, 120, QByteArray("caption\0with a zero", 19)}},
         {kVersion4, {2, 25, "boats; nets"}, {2, 25, ""}, kByLine, {2, 80, "Bob Jones"}, {2, 9, "9"},
          {2, 250, "x"}, {2, 101, "Espa\xc3\xb1" "a"}, {2, 120, QByteArray("caption\0with a zero", 19)}}},
        {"value_of_32_kb_in_the_extended_form", {{2, 202, QByteArray(0x8000, 'p')}},
         {kVersion4, {2, 202, QByteArray(0x8000, 'p')}}},
        {"what_does_not_fit_left_out_in_order", pastTheBound, withinTheBound},
        // More than one segment holds: the whole block, over several.
        {"more_than_one_segment_holds_whole",
         {{2, 120, big}, {2, 105, big}, {2, 110, big}, {2, 115, "source"}},
         {kVersion4, {2, 120, big}, {2, 105, big}, {2, 110, big}, {2, 115, "source"}}},
        {"nothing_of_records_1_and_2", {{3, 10, "x"}, {1, 20, QByteArray("\x00\x0b", 2)}}, {}},
        {"no_datasets", {}, {}},
    };
}

class IptcJpegSegment : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(IptcJpegSegment, HoldsTheDatasetsOtherProgramsRead)
{
    const SegmentCase& c = GetParam();
    const QByteArray app13 = Vesk::Iptc::jpegSegment(toReader(c.datasets));
    EXPECT_EQ(app13.isEmpty(), c.written.empty());
    EXPECT_EQ(segmentDatasets(app13), c.written);
}

INSTANTIATE_TEST_SUITE_P(Datasets, IptcJpegSegment, ::testing::ValuesIn(segmentCases()), caseName<SegmentCase>);

// ------------------------------------------ a block over several segments

struct SegmentsCase {
    std::string name;
    std::vector<Dataset> datasets; // in the order written: each comes back
    int segments;
};

void PrintTo(const SegmentsCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<SegmentsCase> segmentsCases()
{
    // The standard's record version (7 bytes), 32767 + 5, and the rest of
    // the 65506 bytes of datasets whose resource fills one segment.
    const int rest = 65506 - 7 - (5 + 32767) - 5;
    const Dataset caption{2, 120, QByteArray(32767, 'c')};
    return {
        // Guard: a segment's worth stays one segment, full to its last byte.
        {"fills_one_segment", {kVersion4, caption, {2, 105, QByteArray(rest, 'h')}}, 1},
        // The resource's padding, then a byte of it, past the first.
        {"its_padding_into_a_second_segment", {kVersion4, caption, {2, 105, QByteArray(rest + 1, 'h')}}, 2},
        {"a_byte_into_a_second_segment", {kVersion4, caption, {2, 105, QByteArray(rest + 2, 'h')}}, 2},
        // A caption of 30 KB and 40 keywords of 1 KB.
        {"long_caption_keywords_first", longCaptionDatasets(true), 2},
        {"long_caption_caption_first", longCaptionDatasets(false), 2},
        // A value in the extended form (5 + 4 bytes before it) filling
        // five segments, with the resource's padding; then a byte more.
        {"fills_five_segments", {kVersion4, {2, 202, QByteArray(5 * 65519 - 12 - 7 - 9 - 1, 'p')}}, 5},
        {"a_byte_into_a_sixth_segment", {kVersion4, {2, 202, QByteArray(5 * 65519 - 12 - 7 - 9 + 1, 'p')}}, 6},
    };
}

class IptcJpegSegments : public ::testing::TestWithParam<SegmentsCase> {};

// A block longer than one segment holds goes over as many as it takes, each
// full but the last: every dataset comes back, in its order, read by other
// programs and by our own reader of a JPEG file.
TEST_P(IptcJpegSegments, HoldTheWholeBlockInItsOrder)
{
    FreeImageSession session;
    const SegmentsCase& c = GetParam();
    const QByteArray app13 = Vesk::Iptc::jpegSegment(toReader(c.datasets));
    int segments = 0;
    EXPECT_EQ(segmentDatasets(app13, &segments), c.datasets);
    EXPECT_EQ(segments, c.segments);

    const QByteArray jpeg = jpegWithSegments(app13);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(TestSupport::writeAll(path, jpeg));
    const QByteArray block = Vesk::ImageLibraryFile::jpegIptcBlock(Platform::ReadOnlyFile::open(path));
    EXPECT_EQ(fromReader(Vesk::Iptc::readDatasets(block)), c.datasets);
    // FreeImage still loads the file.
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(jpeg.constData())),
                                            DWORD(jpeg.size()));
    Bitmap loaded(FreeImage_LoadFromMemory(FIF_JPEG, memory, 0));
    FreeImage_CloseMemory(memory);
    EXPECT_TRUE(loaded);
}

INSTANTIATE_TEST_SUITE_P(Blocks, IptcJpegSegments, ::testing::ValuesIn(segmentsCases()),
                         caseName<SegmentsCase>);

// The most that fits: the resource fills the run a JPEG file's reader reads
// (kIptcBlockBound), which that reader reads whole again; one byte more
// leaves the last dataset out.
TEST(IptcJpegSegmentBound, FillsTheRunItsReaderReads)
{
    FreeImageSession session;
    const int bound = int(Vesk::ImageLibraryFile::kIptcBlockBound);
    // The standard's record version, 34 datasets of 30000 bytes, and the
    // rest of the bound less the resource's header.
    std::vector<Dataset> datasets = {kVersion4};
    for (int i = 0; i < 34; ++i)
        datasets.push_back({2, 25, QByteArray(30000, char('a' + i % 26))});
    const int rest = bound - 12 - 7 - 34 * 30005 - 5;
    ASSERT_LT(rest, 0x8000);
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        std::vector<Dataset> all = datasets;
        all.push_back({2, 120, QByteArray(rest + extra, 'c')});
        const QByteArray app13 = Vesk::Iptc::jpegSegment(toReader(all));
        int segments = 0;
        const std::vector<Dataset> written = segmentDatasets(app13, &segments);
        EXPECT_EQ(written, extra ? datasets : all);
        // A megabyte takes 17 segments of 65519 bytes; without the last
        // dataset, 1020189 bytes take 16.
        EXPECT_EQ(segments, extra ? 16 : 17);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("saved.jpg"));
        ASSERT_TRUE(TestSupport::writeAll(path, jpegWithSegments(app13)));
        const QByteArray block = Vesk::ImageLibraryFile::jpegIptcBlock(Platform::ReadOnlyFile::open(path));
        EXPECT_EQ(fromReader(Vesk::Iptc::readDatasets(block)), written);
        if (!extra) {
            EXPECT_EQ(block.size(), bound - 12);
        }
    }
}

} // namespace
