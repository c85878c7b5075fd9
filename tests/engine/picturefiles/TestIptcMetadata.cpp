// A TIFF file's IPTC-NAA block, read by us since FreeImage's TIFF reader
// reads past its end: the block's bytes as the first directory places them
// (any type writers use, either byte order, BigTIFF; an entry that lies
// about its place or size gives only what lies in the file, within a
// bound), its datasets (each length checked, what was whole kept), and the
// tags made of them, which must be the ones FreeImage's JPEG reader makes
// of the same datasets so that its JPEG writer writes them back.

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

} // namespace
