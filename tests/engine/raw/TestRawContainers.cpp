// Raw containers that are not TIFF: small containers written here, the fields
// each parser sets from them, and damaged containers (huge counts, lengths
// that do not advance, nesting, truncation) that must end the walk cleanly.

#include "RawDecoderTestSupport.h"
#include "TiffWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <string>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Bytes in one byte order, with patches at earlier positions.
class Bytes {
public:
    // The byte order is fixed for the life of the object; the multi-byte writers and put32 follow
    // it, while u8 and text do not depend on it.
    explicit Bytes(bool bigEndian) : m_big(bigEndian) {}
    // Keeps the low eight bits only. Like the other appending calls it returns the object, so a
    // layout can be written as one chain in file order.
    Bytes& u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); return *this; }
    Bytes& u16(unsigned v)
    {
        return m_big ? u8(v >> 8).u8(v) : u8(v).u8(v >> 8);
    }
    Bytes& u32(std::uint32_t v)
    {
        return m_big ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16);
    }
    // The bits of the float are copied unchanged into an integer, so that it is written in the
    // chosen byte order like any other 32-bit word.
    Bytes& f32(float f)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    // No terminator is added. Text with a NUL inside needs a string built with an explicit length,
    // or it would end at the first NUL.
    Bytes& text(const std::string& s) { data.insert(data.end(), s.begin(), s.end()); return *this; }
    Bytes& zeros(std::size_t n) { data.resize(data.size() + n); return *this; }
    // Grows the data to n bytes and never cuts it. If more than n bytes are already written
    // nothing happens, and the next field lands later than the offset named.
    Bytes& padTo(std::size_t n) { if (data.size() < n) data.resize(n); return *this; }
    // Overwrites four bytes that must already exist, for lengths that are known only once the rest
    // is written.
    void put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<std::uint8_t>(m_big ? v >> (24 - 8 * i) : v >> (8 * i));
    }
    std::size_t size() const { return data.size(); }
    std::vector<std::uint8_t> data;

private:
    bool m_big;
};

// Runs `parse` on a decoder over `bytes`; the parse must return normally.
template <typename Parse>
std::unique_ptr<RawDecoder> parsed(const std::vector<std::uint8_t>& bytes, Parse parse,
                                   std::uint16_t order = 0x4949, std::string* messages = nullptr)
{
    // The byte order is set before the parse because some parsers read it from the decoder instead
    // of from the header. The decoder is returned even after a failed run, so the caller's field
    // checks still execute.
    auto decoder = decoderOver(bytes);
    decoder->byteOrder = order;
    const ProtectedRun run = runCaptured(*decoder, [&] { parse(*decoder); });
    EXPECT_EQ(run.code, 0) << run.messages;
    if (messages)
        *messages = run.messages;
    return decoder;
}

// --- Minolta MRW -----------------------------------------------------------

std::vector<std::uint8_t> mrw(bool withPrd, const std::string& extra = std::string())
{
    // Big-endian: an 8-byte head, then blocks of a 4-byte name, a length and a body. The PRD body
    // has 8 + 2 + 2 + 12 = 24 bytes and the WBG body 4 + 4 x 2 = 12. `extra` follows as raw bytes
    // and must bring its own block head.
    Bytes b(true);
    b.u8(0).text("MRM").u32(0);   // total length patched below
    if (withPrd) {
        b.text(std::string("\0PRD", 4)).u32(24).zeros(8).u16(1544).u16(2056).zeros(12);
    }
    b.text(std::string("\0WBG", 4)).u32(12).zeros(4).u16(100).u16(200).u16(300).u16(400);
    b.text(extra);
    // The total does not count the head itself: with both blocks the file has 60 bytes and the
    // field says 52.
    b.put32(4, static_cast<std::uint32_t>(b.size() - 8));
    return b.data;
}

TEST(RawContainerMrw, BlocksSetSizesAndWhiteBalance)
{
    auto d = parsed(mrw(true), [](RawDecoder& r) { r.parse_minolta_mrw(0); });
    EXPECT_EQ(d->rawHeight, 1544);
    EXPECT_EQ(d->rawWidth, 2056);
    // Index i ^ (i >> 1): the file's order R G G B lands as 0 1 3 2.
    EXPECT_EQ(d->cameraMultipliers[0], 100);
    EXPECT_EQ(d->cameraMultipliers[1], 200);
    EXPECT_EQ(d->cameraMultipliers[3], 300);
    EXPECT_EQ(d->cameraMultipliers[2], 400);
    EXPECT_EQ(d->byteOrder, 0x4949) << "the order before the parse returns";
}

// The sizes start at 77, so the zeros show that the parse clears them and does not merely leave
// them unset.
TEST(RawContainerMrw, NoPrdBlockLeavesNoSize)
{
    auto d = decoderOver(mrw(false));
    d->rawWidth = 77;
    d->rawHeight = 77;
    ASSERT_EQ(d->runProtected([&] { d->parse_minolta_mrw(0); }), 0);
    EXPECT_EQ(d->rawWidth, 0);
    EXPECT_EQ(d->rawHeight, 0);
}

// For this model the index is also turned by ^ 3: positions 0 1 3 2 become 3 2 0 1, so the first
// value in the file lands at 3 and the third at 0.
TEST(RawContainerMrw, A200TurnsTheMultipliers)
{
    auto d = decoderOver(mrw(true));
    // The model has to be known before the parse, which picks the order of the multipliers by it.
    std::strcpy(d->model, "DiMAGE A200");
    ASSERT_EQ(d->runProtected([&] { d->parse_minolta_mrw(0); }), 0);
    EXPECT_EQ(d->cameraMultipliers[3], 100);
    EXPECT_EQ(d->cameraMultipliers[2], 200);
    EXPECT_EQ(d->cameraMultipliers[0], 300);
    EXPECT_EQ(d->cameraMultipliers[1], 400);
}

// Both the block length and the total length reach far past the data. The PRD block comes before
// the damaged one, so its width must survive.
TEST(RawContainerMrw, HugeBlockLengthEndsTheWalk)
{
    auto bytes = mrw(true, std::string("\0XYZ\xFF\xFF\xFF\xF0", 8));
    Bytes b(true);
    b.data = bytes;
    b.put32(4, 0xFFFFFF00);   // a total length far past the data
    auto d = parsed(b.data, [](RawDecoder& r) { r.parse_minolta_mrw(0); });
    EXPECT_EQ(d->rawWidth, 2056);
}

// One letter of the signature differs. The preset 5 shows that the parse leaves before it clears
// the sizes, which it does for a recognised file without a PRD block.
TEST(RawContainerMrw, NotAnMrwChangesNothing)
{
    auto d = parsed(std::vector<std::uint8_t>{0, 'M', 'X', 'M', 0, 0, 0, 8}, [](RawDecoder& r) {
        r.rawWidth = 5;
        r.parse_minolta_mrw(0);
    });
    EXPECT_EQ(d->rawWidth, 5);
}

// --- Canon CIFF heap ----------------------------------------------------------

struct CiffRecord {
    std::uint16_t type;
    // Either the length of the stored data or, for records such as 0x5817 and 0x5029, the value
    // itself; those have no data.
    std::uint32_t length;
    std::vector<std::uint8_t> data;   // stored in the heap's data area when not empty
    // 0xFFFFFFFF means that the position of the record's data is used; any other value is written
    // to the directory as it stands.
    std::uint32_t offsetOverride = 0xFFFFFFFF;
};

// A little-endian heap starting at offset 0: data area, directory, and the
// directory's offset in the last 4 bytes.
std::vector<std::uint8_t> ciffHeap(const std::vector<CiffRecord>& records, unsigned countOverride = 0)
{
    // All data is written first, so that each record's offset is known when the directory is
    // written. A record without data gets the current position, which is also where the next
    // record's data starts.
    Bytes b(false);
    std::vector<std::uint32_t> offsets;
    for (const CiffRecord& r : records) {
        offsets.push_back(static_cast<std::uint32_t>(b.size()));
        b.data.insert(b.data.end(), r.data.begin(), r.data.end());
    }
    const std::uint32_t directory = static_cast<std::uint32_t>(b.size());
    // A count of 0 selects the real number of records, so an empty directory cannot be forced
    // through the override.
    b.u16(countOverride ? countOverride : static_cast<unsigned>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
        b.u16(records[i].type).u32(records[i].length).u32(
            records[i].offsetOverride != 0xFFFFFFFF ? records[i].offsetOverride : offsets[i]);
    b.u32(directory);
    return b.data;
}

// Exposure data with fixed values: 160 at byte 4, 256 at byte 8 and 64 at byte 10, from which the
// sensitivity, aperture and shutter are worked out. `w` at byte 14 is the white balance index that
// later table records use.
std::vector<std::uint8_t> exposureRecord(unsigned w)
{
    Bytes b(false);
    b.zeros(4).u16(160).zeros(2).u16(256).u16(64).zeros(2).u16(w).zeros(32).u16(0);
    return b.data;
}

std::unique_ptr<RawDecoder> parsedHeap(const std::vector<std::uint8_t>& heap)
{
    // The heap is given its full length, since the parser finds the directory through the last
    // four bytes of that range.
    return parsed(heap, [&](RawDecoder& r) { r.parse_crw_heap(0, static_cast<std::int64_t>(heap.size())); });
}

TEST(RawContainerCiff, RecordsSetTheirFields)
{
    Bytes names(false);
    // The 20 bytes hold two strings, each with its NUL: 6 for the make and 14 for the model.
    names.text(std::string("Canon\0Canon EOS D30\0", 20));
    Bytes size(false);
    // Width at byte 2 and height at byte 4, after a word that is skipped.
    size.zeros(2).u16(2224).u16(1456);
    Bytes time(false);
    time.u32(1000000000);
    auto d = parsedHeap(ciffHeap({{0x080A, 20, names.data},
                                  {0x1031, 6, size.data},
                                  {0x180E, 4, time.data},
                                  {0x1835, 4, Bytes(false).u32(2).data},
                                  {0x5817, 1234, {}},
                                  {0x102A, 48, exposureRecord(3)}}));
    EXPECT_STREQ(d->make, "Canon");
    EXPECT_STREQ(d->model, "Canon EOS D30");
    EXPECT_EQ(d->rawWidth, 2224);
    EXPECT_EQ(d->rawHeight, 1456);
    EXPECT_EQ(d->timestamp, 1000000000);   // UTC and local agree under TZ=UTC
    EXPECT_EQ(d->compression, 2);
    EXPECT_EQ(d->shotOrder, 1234);
    EXPECT_FLOAT_EQ(d->isoSpeed, 100);      // 2^(160/32 - 4) x 50
    EXPECT_FLOAT_EQ(d->aperture, 16);       // 2^(256/64)
    EXPECT_FLOAT_EQ(d->shutter, 0.25f);     // 2^(-64/32)
}

// The value sits in the length field: the focal length in the upper 16 bits and its unit in the
// lower. With 2 the 50 becomes 50 / 32 = 1.5625, with 1 it stays 50.
TEST(RawContainerCiff, FocalLengthInThirtySecondsWhenLowWordIsTwo)
{
    auto d = parsedHeap(ciffHeap({{0x5029, (50u << 16) | 2, {}}}));
    EXPECT_FLOAT_EQ(d->focalLength, 50.0f / 32);
    d = parsedHeap(ciffHeap({{0x5029, (50u << 16) | 1, {}}}));
    EXPECT_FLOAT_EQ(d->focalLength, 50.0f);
}

// All records are alike and valid, so only their number decides: 101 are refused as a whole, and
// 100 are read.
TEST(RawContainerCiff, HeapOfMoreThanHundredRecordsIsIgnored)
{
    Bytes size(false);
    size.zeros(2).u16(2224).u16(1456);
    std::vector<CiffRecord> records(101, CiffRecord{0x1031, 6, size.data});
    EXPECT_EQ(parsedHeap(ciffHeap(records))->rawWidth, 0);
    records.resize(100);
    EXPECT_EQ(parsedHeap(ciffHeap(records))->rawWidth, 2224);
}

// The multipliers are 1024 divided by the four words at byte 72: 1, 2, 4 and 8, placed at indices
// 0 1 3 2. With index 0 the first is then replaced by -1.
TEST(RawContainerCiff, WhiteBalanceIndexZeroMarksMultiplierAsUnset)
{
    Bytes table(false);
    table.zeros(72).u16(1024).u16(512).u16(256).u16(128).zeros(768 - 80);
    // The exposure record has to come first, because the table is read with the index it leaves
    // behind.
    auto d = parsedHeap(ciffHeap({{0x102A, 48, exposureRecord(0)}, {0x0032, 768, table.data}}));
    EXPECT_EQ(d->cameraMultipliers[0], -1);
    EXPECT_EQ(d->cameraMultipliers[1], 2);
    EXPECT_EQ(d->cameraMultipliers[3], 4);
    EXPECT_EQ(d->cameraMultipliers[2], 8);
}

// The index is used as a position in a table. Before an exposure record has set it there is no
// valid position, and the multipliers must stay 0 and not be read from somewhere else.
TEST(RawContainerCiff, IndexOutsideItsTableSetsNoMultipliers)
{
    Bytes table(false);
    table.u16(0x1234);
    for (int i = 0; i < 200; ++i)
        table.u16(700);
    // No 0x102A record: the index is still -1.
    auto d = parsedHeap(ciffHeap({{0x0032, 400, table.data}}));
    for (float m : d->cameraMultipliers)
        EXPECT_EQ(m, 0);
    // Every word is 900, so a multiplier read from a wrong position would show up as well.
    Bytes balance(false);
    for (int i = 0; i < 60; ++i)
        balance.u16(900);
    d = parsedHeap(ciffHeap({{0x10A9, 120, balance.data}}));
    for (float m : d->cameraMultipliers)
        EXPECT_EQ(m, 0);
    // With an index from 0x102A the same record sets them.
    d = parsedHeap(ciffHeap({{0x102A, 48, exposureRecord(1)}, {0x10A9, 120, balance.data}}));
    EXPECT_EQ(d->cameraMultipliers[0], 900);
}

// Following the record leads back to the same directory without end unless the nesting is limited.
// The value 7 shows that the record after it is still reached.
TEST(RawContainerCiff, HeapNestedInItselfEnds)
{
    // Record 0x300A points at the heap it lies in.
    std::vector<std::uint8_t> heap = ciffHeap({{0x300A, 0, {}, 0}, {0x5817, 7, {}}});
    Bytes b(false);
    b.data = heap;
    // Its length is the whole heap.
    b.put32(heap.size() - 4 - 2 * 10 + 2, static_cast<std::uint32_t>(heap.size()));
    auto d = parsedHeap(b.data);
    EXPECT_EQ(d->shotOrder, 7);
}

// --- Companion JPEG ------------------------------------------------------------

struct CompanionCase {
    // `label` becomes part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* label;
    const char* raw;
    const char* companion;
};

class RawCompanionName : public testing::TestWithParam<CompanionCase> {};

// A raw name takes the extension jpg in the same letter case and swaps the halves of the base name
// when it starts with digits: 1234ABCD becomes ABCD1234. A name that is already a jpg gets the
// next number instead, with carry from 0099 to 0100 and a wrap from 9999 to 0000.
TEST_P(RawCompanionName, FromTheRawName)
{
    EXPECT_EQ(RawDecoder::companionJpegName(QString::fromLatin1(GetParam().raw)),
              QString::fromLatin1(GetParam().companion));
}

INSTANTIATE_TEST_SUITE_P(
    Names, RawCompanionName,
    testing::Values(CompanionCase{"NextNumber", "/photos/IMG_0099.JPG", "/photos/IMG_0100.JPG"},
                    CompanionCase{"NumberWraps", "IMG_9999.JPG", "IMG_0000.JPG"},
                    CompanionCase{"UpperExtension", "ABCDEFGH.CRW", "ABCDEFGH.JPG"},
                    CompanionCase{"DigitsSwapHalves", "C:\\dcim\\1234ABCD.crw", "C:\\dcim\\ABCD1234.jpg"},
                    CompanionCase{"ShortBaseName", "IMG1.CRW", ""},
                    CompanionCase{"LongExtension", "ABCDEFGH.CRW2", ""},
                    CompanionCase{"NoNumberSameName", "ABCDEFGH.jpg", ""}),
    [](const testing::TestParamInfo<CompanionCase>& info) { return std::string(info.param.label); });

TEST(RawCompanionJpeg, CompanionIsReadOrMissingIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString rawPath = dir.filePath(QStringLiteral("ABCDEFGH.CRW"));
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 306, "2012:09:03 12:34:56");
    // Twelve bytes stand before the TIFF data: the start marker, the APP1 marker, a length of 0
    // and the six bytes of the Exif name. The time tag 306 follows inside the TIFF part.
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    const auto tiffBytes = tiff.build();
    jpeg.insert(jpeg.end(), tiffBytes.begin(), tiffBytes.end());

    auto d = decoderOver(std::vector<std::uint8_t>(64));
    d->fileName = rawPath;
    // The companion does not exist yet. That is reported as a message, while the run itself still
    // ends with code 0.
    ProtectedRun run = runCaptured(*d, [&] { d->parse_external_jpeg(); });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.messages, "Failed to read metadata from " + dir.filePath(QStringLiteral("ABCDEFGH.JPG")).toStdString()
                                + "\n");

    QFile file(dir.filePath(QStringLiteral("ABCDEFGH.JPG")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<qint64>(jpeg.size()));
    // Closing flushes the data, so the decoder reads a complete file when it opens the same path.
    file.close();
    d = decoderOver(std::vector<std::uint8_t>(64));
    d->fileName = rawPath;
    // A value that must be cleared: with 0 expected below, the parse has to reset the offset and
    // not just leave it alone.
    d->thumbOffset = 99;
    // The parse reads from another file for a while, and the decoder must be back on its own
    // stream afterwards.
    MemoryStream* const rawStream = d->stream;
    run = runCaptured(*d, [&] { d->parse_external_jpeg(); });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(d->timestamp, 1346675696);   // 2012-09-03 12:34:56 UTC
    EXPECT_EQ(d->rawCount, 1);
    EXPECT_EQ(d->thumbOffset, 0);
    EXPECT_EQ(d->stream, rawStream);
}

// --- Phase One ------------------------------------------------------------------

std::vector<std::uint8_t> phaseOne(unsigned format, unsigned entryCountOverride = 0, unsigned metaLength = 16)
{
    // A 16-byte head whose third word points to the directory at 16. The directory has a count and
    // a spare word, so entries begin at 24 and take 16 bytes each: tag, type, length, data.
    Bytes b(false);
    b.text("IIII").u32(0x52617701).u32(16).u32(0);
    struct E { std::uint32_t tag, data, length; };
    const std::vector<E> entries = {{0x100, 1, 4},      {0x108, 4000, 4},  {0x109, 2682, 4}, {0x10E, format, 4},
                                    {0x10F, 200, 4},    {0x110, 300, metaLength}, {0x21C, 400, 4},
                                    {0x21D, 1234, 4},   {0x222, 2000, 4},  {0x112, 77, 4}};
    b.u32(entryCountOverride ? entryCountOverride : static_cast<std::uint32_t>(entries.size())).u32(0);
    for (const E& e : entries)
        b.u32(e.tag).u32(4).u32(e.length).u32(e.data);
    // The 184 bytes written are filled up to 512, which gives the file a known size for the bounds
    // check.
    b.padTo(512);
    return b.data;
}

// Format 2 selects one loader and 3 the other. The orientation value 1 in the first entry gives
// flip 6.
TEST(RawContainerPhaseOne, FormatChoosesTheLoader)
{
    auto d = parsed(phaseOne(2), [](RawDecoder& r) { r.parse_phase_one_header(0); });
    EXPECT_TRUE(d->loadRaw == &RawDecoder::phase_one_load_raw_u);
    EXPECT_EQ(d->phaseOneInfo.format, 2);
    d = parsed(phaseOne(3), [](RawDecoder& r) { r.parse_phase_one_header(0); });
    EXPECT_TRUE(d->loadRaw == &RawDecoder::phase_one_load_raw_c);
    EXPECT_STREQ(d->make, "Phase One");
    EXPECT_STREQ(d->model, "H 10") << "named from its height";
    EXPECT_EQ(d->flip, 6);
    EXPECT_EQ(d->rawWidth, 4000);
    EXPECT_EQ(d->dataOffset, 200);
    EXPECT_EQ(d->metaOffset, 300);
    EXPECT_EQ(d->metaLength, 16);
    EXPECT_EQ(d->stripOffset, 400);
    EXPECT_EQ(d->phaseOneInfo.black, 1234);
    EXPECT_EQ(d->phaseOneInfo.splitColumn, 2000);
    // The entry is the tenth, so its data word is at 24 + 144 + 12 = 180. For this tag the
    // position is kept and not the 77 stored there.
    EXPECT_EQ(d->phaseOneInfo.keyOffset, 24 + 9 * 16 + 12) << "position of the entry's data word";
    EXPECT_EQ(d->whiteLevel, 0xFFFFu);
}

// With a count of 0xFFFFFFFF the walk has to stop at the end of the file. The metadata length is
// cut to what is left after its offset: 512 - 300 = 212.
TEST(RawContainerPhaseOne, CountsAndLengthsBoundedByTheFile)
{
    auto d = parsed(phaseOne(2, 0xFFFFFFFF, 0x7FFFFFF0), [](RawDecoder& r) { r.parse_phase_one_header(0); });
    EXPECT_EQ(d->rawWidth, 4000);
    EXPECT_EQ(d->metaLength, 512 - 300);
}

// --- Fuji RAF ------------------------------------------------------------------------

std::vector<std::uint8_t> rafDirectory(unsigned count, bool padEntries)
{
    // Big-endian entries of a tag, a length and that many bytes of data. The first four carry the
    // values; with `padEntries` the rest are empty entries of an unused tag, so the count is true.
    Bytes b(true);
    b.u32(count);
    b.u16(0x100).u16(4).u16(2944).u16(4352);
    b.u16(0x121).u16(4).u16(1444).u16(2160);
    b.u16(0x130).u16(2).u8(0x80).u8(0x00);
    b.u16(0x2FF0).u16(8).u16(1).u16(2).u16(3).u16(4);
    if (padEntries)
        for (unsigned i = 4; i < count; ++i)
            b.u16(0x9999).u16(0);
    return b.data;
}

// The byte order is passed in as 0x4D4D because the directory itself has no mark for it.
TEST(RawContainerFuji, DirectorySetsSizesLayoutAndBalance)
{
    auto d = parsed(rafDirectory(4, false), [](RawDecoder& r) { r.parse_fuji_raf_dir(0); }, 0x4D4D);
    EXPECT_EQ(d->rawHeight, 2944);
    EXPECT_EQ(d->rawWidth, 4352);
    EXPECT_EQ(d->fujiLayout, 1);
    EXPECT_EQ(d->fujiWidth, 1);
    // Layout 1 doubles the stored height and halves the stored width: 1444 becomes 2888 and 2160
    // becomes 1080.
    EXPECT_EQ(d->height, 1444 * 2);
    EXPECT_EQ(d->width, 2160 / 2);
    // The first two values change places: 1 goes to index 1 and 2 to index 0.
    EXPECT_EQ(d->cameraMultipliers[1], 1);
    EXPECT_EQ(d->cameraMultipliers[0], 2);
}

// Both directories are complete and hold the same size entry, so only the count separates the
// refused 256 from the accepted 255.
TEST(RawContainerFuji, DirectoryOf256EntriesIsIgnored)
{
    EXPECT_EQ(parsed(rafDirectory(256, true), [](RawDecoder& r) { r.parse_fuji_raf_dir(0); }, 0x4D4D)->rawWidth, 0);
    EXPECT_EQ(parsed(rafDirectory(255, true), [](RawDecoder& r) { r.parse_fuji_raf_dir(0); }, 0x4D4D)->rawWidth,
              4352);
}

// --- CINE ---------------------------------------------------------------------------------

std::vector<std::uint8_t> cine(std::uint32_t rotation, std::uint32_t bits, std::uint32_t sensor = 3)
{
    // Three header words give the offsets of the parts that follow: 100 for the image header, 200
    // for the setup block and 1800 for the list of frame offsets. padTo places each part, so the
    // fields before it must not grow past its offset.
    Bytes b(false);
    b.text("CI").zeros(2).u16(2).zeros(14).u32(5).u32(100).u32(200).u32(1800);
    b.u32(1111).u32(2222);
    b.padTo(104).u32(1920).u32(1080).zeros(2).u16(16);
    // The setup fields start 792 bytes into the block: the number used as the model, then the
    // sensor type at 1008, the rotation at 1084, the two gains and the bit count at 1096.
    b.padTo(200 + 792).u32(4321).zeros(12).u32(sensor).zeros(72).u32(rotation).f32(1.5f).f32(2.5f).u32(bits);
    b.zeros(668).u32(20000000);
    // The offset of the first frame as a low and a high 32-bit half, which allows files beyond 4
    // GB.
    b.padTo(1800).u32(4000).u32(0);
    b.padTo(5000);
    return b.data;
}

TEST(RawContainerCine, HeaderFields)
{
    auto d = parsed(cine(450, 12), [](RawDecoder& r) { r.parse_cine_header(); });
    EXPECT_EQ(d->flip, 7) << "450 turns to 90";
    EXPECT_EQ(d->rawCount, 5);
    // Of the two time words, 1111 and 2222, the second is the one kept.
    EXPECT_EQ(d->timestamp, 2222);
    EXPECT_EQ(d->rawWidth, 1920);
    EXPECT_EQ(d->rawHeight, 1080);
    EXPECT_TRUE(d->loadRaw == &RawDecoder::unpacked16_load_raw);
    EXPECT_STREQ(d->make, "CINE");
    EXPECT_STREQ(d->model, "4321");
    EXPECT_EQ(d->cfaPattern, 0x94949494u);
    EXPECT_EQ(d->cameraMultipliers[0], 1.5f);
    EXPECT_EQ(d->cameraMultipliers[2], 2.5f);
    EXPECT_EQ(d->whiteLevel, 4095u);
    // 20000000 / 10^9 = 0.02, so the field counts nanoseconds.
    EXPECT_FLOAT_EQ(d->shutter, 0.02f);
    // The first frame starts at 4000, and its samples follow eight bytes later.
    EXPECT_EQ(d->dataOffset, 4008);
}

// The level is 2^bits - 1, and a shift by 32 or more is undefined for a 32-bit value. Counts of 0
// and above 16 therefore give 0, and 16 is the last valid one, with 65535.
TEST(RawContainerCine, BitCountOutsideRangeGivesNoWhiteLevel)
{
    for (std::uint32_t bits : {0u, 17u, 32u, 0xFFFFFFFFu})
        EXPECT_EQ(parsed(cine(0, bits), [](RawDecoder& r) { r.parse_cine_header(); })->whiteLevel, 0u) << bits;
    EXPECT_EQ(parsed(cine(0, 16), [](RawDecoder& r) { r.parse_cine_header(); })->whiteLevel, 0xFFFFu);
}

// An unknown sensor sets the raw count to 0 although the header names five frames. The walk goes
// on, as the rotation of 180 after it still gives flip 1.
TEST(RawContainerCine, UnknownSensorIsNotRaw)
{
    auto d = parsed(cine(180, 12, 7), [](RawDecoder& r) { r.parse_cine_header(); });
    EXPECT_EQ(d->rawCount, 0);
    EXPECT_EQ(d->flip, 1);
}

// --- RIFF -------------------------------------------------------------------------------------

Bytes riffChunk(const std::string& kind, const std::vector<std::uint8_t>& body)
{
    // The size field counts the body without the 8 bytes of name and size. No pad byte follows a
    // body of odd length.
    Bytes b(false);
    b.text(kind).u32(static_cast<std::uint32_t>(body.size()));
    b.data.insert(b.data.end(), body.begin(), body.end());
    return b;
}

std::vector<std::uint8_t> riff(const std::vector<Bytes>& chunks)
{
    // The outer body starts with its four-letter form type, and the chunks come directly after it.
    std::vector<std::uint8_t> body = {'A', 'V', 'I', ' '};
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.data.begin(), c.data.end());
    return riffChunk("RIFF", body).data;
}

std::vector<std::uint8_t> textBytes(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(RawContainerRiff, IditSetsTheCaptureTime)
{
    auto d = parsed(riff({riffChunk("IDIT", textBytes("Mon Sep 03 12:34:56 2012\n"))}),
                    [](RawDecoder& r) { r.parse_riff_chunk(); });
    EXPECT_EQ(d->timestamp, 1346675696);   // 2012-09-03 12:34:56 in UTC
}

// The second date is spelled with a small "sep", so the month must also be found without regard to
// letter case.
TEST(RawContainerRiff, WalkGoesOnAfterAShortIdit)
{
    // The first IDIT holds 4 bytes; the walk must find the second one after
    // them, not 64 bytes on.
    auto d = parsed(riff({riffChunk("IDIT", textBytes("junk")), riffChunk("IDIT", textBytes("Mon sep 03 12:34:56 2012"))}),
                    [](RawDecoder& r) { r.parse_riff_chunk(); });
    EXPECT_EQ(d->timestamp, 1346675696);
}

TEST(RawContainerRiff, NctgCaptureTime)
{
    Bytes tags(false);
    // Each tag is a number, a length and its data. Tag 5 with two bytes has to be stepped over to
    // reach tag 19, whose 20 bytes are the 19 characters of the time and a NUL.
    tags.u16(5).u16(2).u16(0).u16(19).u16(20).text("2012:09:03 12:34:56").u8(0);
    auto d = parsed(riff({riffChunk("LIST", [&] {
                                // A LIST body begins with its own four-letter type, and the inner
                                // chunk follows after it.
                                auto body = textBytes("ncdt");
                                auto inner = riffChunk("nctg", tags.data).data;
                                body.insert(body.end(), inner.begin(), inner.end());
                                return body;
                            }())}),
                    [](RawDecoder& r) { r.parse_riff_chunk(); });
    EXPECT_EQ(d->timestamp, 1346675696);
}

TEST(RawContainerRiff, DeepNestingAndHugeSizesEnd)
{
    // 40 LISTs inside one another, the IDIT at the bottom is beyond the
    // followed depth.
    Bytes inner = riffChunk("IDIT", textBytes("Mon Sep 03 12:34:56 2012"));
    // Each turn wraps the previous chunk in a new LIST, so the date ends up innermost and the
    // nesting grows by one level each time.
    for (int i = 0; i < 40; ++i) {
        auto body = textBytes("deep");
        body.insert(body.end(), inner.data.begin(), inner.data.end());
        inner = riffChunk("LIST", body);
    }
    auto d = parsed(riff({inner}), [](RawDecoder& r) { r.parse_riff_chunk(); });
    EXPECT_EQ(d->timestamp, 0);

    Bytes huge(false);
    huge.text("JUNK").u32(0xFFFFFFF0).zeros(16);
    // No field is compared: a normal return, which parsed() checks, is all that is asked when a
    // chunk claims almost 4 GB.
    parsed(riff({huge, riffChunk("IDIT", textBytes("x"))}), [](RawDecoder& r) { r.parse_riff_chunk(); });
}

// --- JPEG markers and RED walks ---------------------------------------------------------------

TEST(RawContainerJpeg, FrameSizeFromTheStartOfFrame)
{
    // The segment length counts its own two bytes: 2 + 1 + 2 + 2 + 10 = 17. Height comes before
    // width, as in every JPEG frame header.
    Bytes b(true);
    b.u16(0xFFD8).u16(0xFFC3).u16(2 + 15).u8(12).u16(1000).u16(1500).zeros(10).u16(0xFFDA);
    auto d = parsed(b.data, [](RawDecoder& r) { r.parse_jpeg_markers(); });
    EXPECT_EQ(d->rawHeight, 1000);
    EXPECT_EQ(d->rawWidth, 1500);
}

// A JPEG segment length includes its own two bytes, so 0 and 1 are impossible and could move the
// walk backwards. The 7 x 7 frame behind it would set the width if the walk went on.
TEST(RawContainerJpeg, SegmentLengthBelowTwoEndsTheWalk)
{
    for (unsigned length : {0u, 1u}) {
        Bytes b(true);
        b.u16(0xFFD8).u16(0xFFE0).u16(length).zeros(4).u16(0xFFC0).u16(9).u8(8).u16(7).u16(7);
        EXPECT_EQ(parsed(b.data, [](RawDecoder& r) { r.parse_jpeg_markers(); })->rawWidth, 0) << length;
    }
}

TEST(RawContainerRed, WalkFromTheHeadWhenTheTailIsMissing)
{
    Bytes b(true);
    b.u32(100).text("RED1").padTo(52).u32(4096).u32(2160);
    // Blocks of a length, a name and a body: 4 + 4 + 16 = 24 bytes each. The first starts at 100,
    // the length of the opening block, and becomes the data offset.
    b.padTo(100).u32(24).text("REDV").zeros(16);
    b.u32(24).text("REDV").zeros(16);
    b.u32(4).text("REDV");   // shorter than its own head: the walk ends
    b.padTo(1000);
    std::string messages;
    auto d = parsed(b.data, [](RawDecoder& r) { r.parse_red_header(); }, 0x4D4D, &messages);
    EXPECT_EQ(messages, "test.raw: Tail is missing, parsing from head...\n");
    EXPECT_EQ(d->width, 4096);
    EXPECT_EQ(d->height, 2160);
    // The third block is counted before its length of 4, less than its 8-byte head, ends the walk.
    EXPECT_EQ(d->rawCount, 3);
    EXPECT_EQ(d->dataOffset, 100);
}

TEST(RawContainerRed, TailGivesFramesAndOffset)
{
    Bytes b(true);
    b.u32(100).text("RED1").padTo(52).u32(4096).u32(2160);
    // The tail starts at 512, the last multiple of 512 in a file of 1000 bytes, and its length of
    // 488 must reach exactly to the end. It names the offset table at 600 and, at byte 536, the 3
    // frames.
    b.padTo(512).u32(1000 - 512).text("REOB").u32(600).zeros(12).u32(3);
    // The table has an 8-byte head, so its first entry, the offset of frame 0, is at 608.
    b.padTo(608).u32(4444).padTo(1000);
    std::string messages;
    auto d = parsed(b.data, [](RawDecoder& r) { r.parse_red_header(); }, 0x4D4D, &messages);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(d->rawCount, 3);
    EXPECT_EQ(d->dataOffset, 4444);
}

// --- SMaL, Rollei, Sinar, Foveon --------------------------------------------------------------------

TEST(RawContainerSmal, VersionsSixAndNine)
{
    Bytes six(false);
    six.zeros(2).u8(6).zeros(5).u32(0).u16(480).u16(640).padTo(600);
    // The file's own size at byte 8, which must agree with the size handed to the parser.
    six.put32(8, 600);
    auto d = parsed(six.data, [](RawDecoder& r) { r.parse_smal_header(0, 600); });
    EXPECT_STREQ(d->model, "v6 640x480");
    EXPECT_TRUE(d->loadRaw == &RawDecoder::smal6_load_raw);

    Bytes nine(false);
    // In version 9 the size follows the version byte directly at byte 3, then come the data
    // offset, the height and the width.
    nine.zeros(2).u8(9).u32(700).u32(64).u16(240).u16(320).padTo(700);
    d = parsed(nine.data, [](RawDecoder& r) { r.parse_smal_header(0, 700); });
    EXPECT_STREQ(d->make, "SMaL");
    EXPECT_STREQ(d->model, "v9 320x240");
    EXPECT_EQ(d->dataOffset, 64);
    EXPECT_TRUE(d->loadRaw == &RawDecoder::smal9_load_raw);

    // A size of 701 against the stored 700 means it is some other file: no name is set and the
    // byte order stays as it was.
    d = parsed(nine.data, [](RawDecoder& r) { r.parse_smal_header(0, 701); }, 0x4D4D);
    EXPECT_STREQ(d->make, "");
    EXPECT_EQ(d->byteOrder, 0x4D4D);
}

// Lines of a key and a value. The date is day, month, year, and EOHD ends the header, so the X of
// 9 after it must not replace 2000.
TEST(RawContainerRollei, TextHeader)
{
    const std::string text = "DSC-Image\nDAT=03.09.2012\nTIM=12:34:56\nHDR=1024\nX  =2000\nY  =1500\n"
                             "TX =100\nTY =80\nEOHD\nX  =9\n";
    auto d = parsed(textBytes(text), [](RawDecoder& r) { r.parse_rollei_header(); });
    EXPECT_EQ(d->timestamp, 1346675696);
    EXPECT_EQ(d->rawWidth, 2000);
    EXPECT_EQ(d->rawHeight, 1500);
    // The thumbnail of 100 x 80 pixels at two bytes each lies between header and raw data: 1024 +
    // 16000 = 17024.
    EXPECT_EQ(d->dataOffset, 1024 + 100 * 80 * 2);
    EXPECT_STREQ(d->make, "Rollei");
    EXPECT_STREQ(d->model, "d530flex");
}

TEST(RawContainerSinar, EntriesAndNames)
{
    Bytes b(false);
    // Three entries in a directory at 12, each 16 bytes: an offset, an unused word and a name
    // filled with NULs to eight bytes.
    b.text("PWAD").u32(3).u32(12);
    b.u32(100).u32(0).text(std::string("META\0\0\0\0", 8));
    b.u32(300).u32(0).text(std::string("RAW0\0\0\0\0", 8));
    b.u32(400).u32(0).text(std::string("THUMB\0\0\0", 8));
    // The META data begins at 100; the camera name is 20 bytes into it and the sizes are 64 bytes
    // after the name. The name is split at its first space into make and model.
    b.padTo(120).text("Sinar eMotion 75").padTo(184).u16(4992).u16(6668).zeros(4).u16(120).u16(90).padTo(600);
    auto d = parsed(b.data, [](RawDecoder& r) { r.parse_sinar_ia(); });
    EXPECT_STREQ(d->make, "Sinar");
    EXPECT_STREQ(d->model, "eMotion 75");
    EXPECT_EQ(d->dataOffset, 300);
    EXPECT_EQ(d->thumbOffset, 400);
    EXPECT_EQ(d->rawWidth, 4992);
    EXPECT_EQ(d->thumbHeight, 90);
}

// Writes two-byte characters with a two-byte terminator. The cast keeps a char above 127 from
// being sign-extended.
void wide(Bytes& b, const std::string& s)
{
    for (char c : s)
        b.u16(static_cast<unsigned char>(c));
    b.u16(0);
}

// The sections are found from the end: the last four bytes give the directory, which lists each
// section's offset, length and name. An argument of 0 keeps the true count of 2.
std::vector<std::uint8_t> foveon(std::uint32_t sectionCount = 0, std::uint32_t pairCount = 0)
{
    Bytes b(false);
    b.text("FOVb").padTo(36).u32(3).padTo(64);
    // Image section at 64.
    b.text("SECI").zeros(4).u32(0).u32(30).u32(2640).u32(1760).padTo(128);
    // Property section at 128: two pairs.
    const std::size_t prop = b.size();
    b.text("SECP").zeros(4).u32(pairCount ? pairCount : 2).zeros(12);
    std::vector<std::string> texts = {"CAMMODEL", "SD14", "ISO", "200"};
    std::vector<std::uint32_t> positions;
    // Positions count characters, not bytes, and include each terminator: the four texts start at
    // 0, 9, 14 and 18.
    std::uint32_t at = 0;
    for (const std::string& t : texts) {
        positions.push_back(at);
        at += static_cast<std::uint32_t>(t.size() + 1);
    }
    for (std::uint32_t p : positions)
        b.u32(p);
    for (const std::string& t : texts)
        wide(b, t);
    // Measured after the texts are written, as the directory entry below needs the length of the
    // finished section.
    const std::size_t propLength = b.size() - prop;
    const std::size_t directory = b.size();
    b.text("SECd").u32(0).u32(sectionCount ? sectionCount : 2);
    b.u32(64).u32(64).text("IMAG");
    b.u32(static_cast<std::uint32_t>(prop)).u32(static_cast<std::uint32_t>(propLength)).text("PROP");
    b.u32(static_cast<std::uint32_t>(directory));
    return b.data;
}

TEST(RawContainerFoveon, SectionsAndProperties)
{
    auto d = parsed(foveon(), [](RawDecoder& r) { r.parse_foveon_sections(); });
    EXPECT_EQ(d->isFoveon, 1);
    EXPECT_EQ(d->flip, 3);
    EXPECT_EQ(d->rawWidth, 2640);
    EXPECT_EQ(d->rawHeight, 1760);
    // The image data follows the 28-byte head of its section.
    EXPECT_EQ(d->dataOffset, 64 + 28);
    EXPECT_TRUE(d->loadRaw == &RawDecoder::foveon_huff_load_raw);
    EXPECT_STREQ(d->model, "SD14");
    EXPECT_EQ(d->isoSpeed, 200);
}

// The two real directory entries come first, so the image size is still read before the walk runs
// out of file.
TEST(RawContainerFoveon, HugeCountsEndCleanly)
{
    auto d = parsed(foveon(0xFFFFFFFF, 0x7FFFFFFF), [](RawDecoder& r) { r.parse_foveon_sections(); });
    EXPECT_EQ(d->rawWidth, 2640);
    EXPECT_STREQ(d->model, "") << "the properties' text lies elsewhere for so many pairs";
}

// --- Truncation ---------------------------------------------------------------------------------------

TEST(RawContainerTruncated, EveryPrefixParsesWithoutFault)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Left empty for the heap, whose parser needs the length of the cut data as an argument
        // and is called directly below.
        std::function<void(RawDecoder&)> parse;
    };
    Bytes table(false);
    table.zeros(72).u16(1024).u16(512).u16(256).u16(128).zeros(768 - 80);
    const std::vector<Case> cases = {
        {"mrw", mrw(true), [](RawDecoder& r) { r.parse_minolta_mrw(0); }},
        {"ciff", ciffHeap({{0x102A, 48, exposureRecord(0)}, {0x0032, 768, table.data}}), nullptr},
        {"phase one", phaseOne(3), [](RawDecoder& r) { r.parse_phase_one_header(0); }},
        {"raf", rafDirectory(8, true), [](RawDecoder& r) { r.parse_fuji_raf_dir(0); }},
        {"cine", cine(90, 12), [](RawDecoder& r) { r.parse_cine_header(); }},
        {"riff", riff({riffChunk("IDIT", textBytes("Mon Sep 03 12:34:56 2012"))}), [](RawDecoder& r) { r.parse_riff_chunk(); }},
        {"foveon", foveon(), [](RawDecoder& r) { r.parse_foveon_sections(); }},
    };
    for (const Case& c : cases) {
        // At most about a hundred cuts per container; one shorter than 194 bytes is cut at every
        // length.
        const std::size_t step = std::max<std::size_t>(1, c.bytes.size() / 97);
        for (std::size_t n = 0; n <= c.bytes.size(); n += step) {
            // Each prefix is a copy of its own, so the decoder has no access to the bytes after
            // the cut.
            const std::vector<std::uint8_t> prefix(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            auto d = decoderOver(prefix);
            const ProtectedRun run = runCaptured(*d, [&] {
                if (c.parse)
                    c.parse(*d);
                else
                    d->parse_crw_heap(0, static_cast<std::int64_t>(prefix.size()));
            });
            // Unlike the loaders, which may report corrupt data, these parsers must come back with
            // code 0 at whatever point the file ends.
            EXPECT_EQ(run.code, 0) << c.name << " cut at " << n;
        }
    }
}

// --- Real metadata-only files ----------------------------------------------------------------------

std::vector<std::uint8_t> readTestFile(const char* name)
{
    // Returns no bytes when the file cannot be opened; the caller turns that into a failure with
    // the file's name.
    QFile file(QStringLiteral(BRIVANE_TEST_DATA_DIR "/raw/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Unpadded: the CIFF heap and the Foveon directory are found from the end of
// the file.
TEST(RawContainerRealFiles, ContainersIdentifyWithTheirNames)
{
    struct Case {
        const char* file;
        const char* make;
        const char* model;
    };
    const Case cases[] = {
        {"FujiFilm.raf", "FUJIFILM", "S5Pro"},   // EXIF "FinePix S5Pro", cleaned
        {"CanonRaw.crw", "Canon", "EOS DIGITAL REBEL"},
        {"PhaseOne.iiq", "Leaf", "Credo 40"},
        // Cut before its section directory: nothing names it.
        {"Sigma.x3f", "", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = readTestFile(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        auto d = decoderOver(bytes);
        // These files hold metadata without the picture, so the lower limit on the file size is
        // lifted for them.
        d->limits.minimumFileSize = 0;
        // Runs the whole identification, so the choice of parser and the cleaning of the names are
        // covered too, not just one container parser.
        const ProtectedRun run = runCaptured(*d, [&] { d->identifyRawFormat(); });
        EXPECT_EQ(run.code, 0) << c.file << run.messages;
        EXPECT_STREQ(d->make, c.make) << c.file;
        EXPECT_STREQ(d->model, c.model) << c.file;
    }
}

} // namespace
