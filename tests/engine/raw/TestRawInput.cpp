// The raw decoder's input: the memory stream, typed reads, the bit reader,
// Huffman tables, the 64-bit reader and the failure reports.

#include "RawDecoderTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Twelve bytes are asked for as three items of four, and ten are left. All ten are copied, yet the
// result is 10 / 4 = 2, so the return value alone does not tell how many bytes arrived.
TEST(RawMemoryStream, ReadItemsCopiesWhatIsLeftAndCountsWholeItems)
{
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto stream = MemoryStream::fromBytes(bytes);
    unsigned char target[12];
    // The filler shows where copying stopped: byte 9 is data, byte 10 must be untouched.
    std::memset(target, 0xEE, sizeof target);
    EXPECT_EQ(stream->readItems(target, 4, 3), 2);
    EXPECT_EQ(stream->position, 10);
    EXPECT_TRUE(stream->endOfFile);
    EXPECT_EQ(target[9], 9);
    EXPECT_EQ(target[10], 0xEE);
    EXPECT_EQ(stream->readByte(), -1);
}

// A position before the start is treated like one past the end. Offsets taken from a damaged file
// can put it there, and reads must then report nothing instead of touching memory outside the
// data.
TEST(RawMemoryStream, ReadsOutsideTheDataFindNothing)
{
    auto stream = MemoryStream::fromBytes(std::vector<std::uint8_t>{1, 2, 3});
    stream->position = -2;
    EXPECT_EQ(stream->readByte(), -1);
    EXPECT_TRUE(stream->endOfFile);
    unsigned char target[4] = {};
    stream->position = 3;
    EXPECT_EQ(stream->readItems(target, 1, 4), 0);
    char text[4];
    EXPECT_EQ(stream->readText(text, 4), nullptr);
}

// Unlike fgets, the read runs on past the newline, and no zero is written when the data give out.
// The fourth character is still the filler 'x', so the text must not be used as a C string in this
// case.
TEST(RawMemoryStream, ReadTextStopsAtTheEndWithoutTerminator)
{
    auto stream = MemoryStream::fromBytes(std::vector<std::uint8_t>{'a', '\n', 'b'});
    char text[8];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(stream->readText(text, 8), text);
    EXPECT_EQ(std::string(text, 4), std::string("a\nbx"));
    EXPECT_EQ(stream->position, 3);
}

TEST(RawMemoryStream, ScanReadsNumbersAndStopsAtTheEnd)
{
    const std::string text = "  42 -7.5e1x 12";
    auto stream = MemoryStream::fromBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
    int i = 0;
    float f = 0;
    EXPECT_EQ(stream->scan("%d", &i), 1);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(stream->scan("%f", &f), 1);
    EXPECT_FLOAT_EQ(f, -75.0f);
    // A failed conversion returns 0, and the step after it moves the stream on so that the 12 can
    // be read.
    EXPECT_EQ(stream->scan("%d", &i), 0);   // "x" is no number
    stream->position += 1;
    EXPECT_EQ(stream->scan("%d", &i), 1);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(stream->position, static_cast<int>(text.size()));
    // At the end of the data the result is 0, where the C library's scanf would give EOF, so
    // callers compare against the number of fields they want.
    EXPECT_EQ(stream->scan("%d", &i), 0);
}

// A file that cannot be opened gives a null stream, which callers can tell from an empty one.
// After close the stream can still be asked for bytes and answers -1.
TEST(RawMemoryStream, OpensWholeFilesAndRefusesMissingOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(MemoryStream::openMemoryStream(dir.filePath("missing.nef")), nullptr);
    QFile file(dir.filePath("small.raw"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x01\x02\x03", 3);
    file.close();
    auto stream = MemoryStream::openMemoryStream(file.fileName());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size, 3);
    EXPECT_EQ(stream->readByte(), 1);
    stream->close();
    EXPECT_EQ(stream->readByte(), -1);
}

// From position 1 only 0x34 and 0x12 remain. They keep their places as the low bytes, and the two
// missing ones read as 0xFF, with no failure raised.
TEST(RawDecoderReads, ShortWordKeepsTheBytesLeftAndFillsWithOnes)
{
    auto decoder = decoderOver({0x00, 0x34, 0x12});
    decoder->stream->position = 1;
    EXPECT_EQ(decoder->read_u32(), 0xFFFF1234u);
    EXPECT_EQ(decoder->stream->position, 3);
    EXPECT_TRUE(decoder->stream->endOfFile);
}

// 0x4D4D is the TIFF mark "MM", high byte first, and 0x4949 is "II", low byte first. The order is
// consulted at each read, so changing it between two reads of the same byte pair swaps the result.
TEST(RawDecoderReads, WordsFollowTheByteOrder)
{
    auto decoder = decoderOver({0x12, 0x34, 0x12, 0x34});
    decoder->byteOrder = 0x4D4D;
    EXPECT_EQ(decoder->read_u16(), 0x1234u);
    decoder->byteOrder = 0x4949;
    EXPECT_EQ(decoder->read_u16(), 0x3412u);
}

TEST(RawDecoderReads, TiffRealsByType)
{
    std::vector<std::uint8_t> bytes = {
        0x07,                                           // type 7: one byte
        0xFF, 0xFE,                                     // type 8: -2
        0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, // type 5: 3/4
        0xFF, 0xFF, 0xFF, 0xFD, 0x00, 0x00, 0x00, 0x02, // type 10: -3/2
        0x3F, 0xC0, 0x00, 0x00,                         // type 11: 1.5f
        0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18, // type 12: pi
    };
    auto decoder = decoderOver(bytes);
    decoder->byteOrder = 0x4D4D;
    // The calls must follow the order of the bytes above, as each one consumes exactly the width
    // of its type.
    EXPECT_EQ(decoder->read_tiff_real(7), 7);
    EXPECT_EQ(decoder->stream->position, 1);
    EXPECT_EQ(decoder->read_tiff_real(8), -2);
    EXPECT_DOUBLE_EQ(decoder->read_tiff_real(5), 0.75);
    EXPECT_DOUBLE_EQ(decoder->read_tiff_real(10), -1.5);
    EXPECT_DOUBLE_EQ(decoder->read_tiff_real(11), 1.5);
    EXPECT_DOUBLE_EQ(decoder->read_tiff_real(12), 3.141592653589793);
    EXPECT_EQ(decoder->read_tiff_real(7), -1);     // at the end
    EXPECT_EQ(decoder->read_tiff_int(3), 0xFFFFu);
}

// Unlike a single word read, an array cut short is a failure: five bytes hold two whole words of
// the three wanted. The words that did arrive are still stored.
TEST(RawDecoderReads, ShortWordArrayIsAnEndOfFileReport)
{
    auto decoder = decoderOver({1, 0, 2, 0, 3});
    std::vector<std::uint16_t> words(3, 0);
    const ProtectedRun run = runCaptured(*decoder, [&] { decoder->read_u16_array(words.data(), 3); });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.messages, kEndOfFile);
    EXPECT_EQ(words[1], 2);
}

TEST(RawDecoderReads, FindsFourByteMarkersInAHeader)
{
    unsigned char header[32] = {};
    // Offset 28 is the last place where four bytes fit in a header of 32, so this checks that the
    // search reaches its end.
    std::memcpy(header + 28, "FOVb", 4);
    EXPECT_EQ(RawDecoder::find_bytes(header, reinterpret_cast<const unsigned char*>("FOVb")), 28);
    EXPECT_EQ(RawDecoder::find_bytes(header, reinterpret_cast<const unsigned char*>("ARRI")), -1);
}

// A dataError of -1 silences one report: the run still fails with code 1 but prints nothing. The
// next failure on the same decoder is printed, with the stream position in hexadecimal.
TEST(RawDecoderFailures, FirstReportIsSilentWhenAsked)
{
    auto decoder = decoderOver({1, 2, 3});
    decoder->dataError = -1;
    ProtectedRun run = runCaptured(*decoder, [&] { decoder->failCorruptData(); });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.messages, "");
    decoder->stream->position = 2;
    run = runCaptured(*decoder, [&] { decoder->failCorruptData(); });
    EXPECT_EQ(run.messages, "test.raw: Corrupt data near 0x2\n");
    run = runCaptured(*decoder, [&] { decoder->failOutOfMemory("make_decoder()"); });
    EXPECT_EQ(run.messages, "test.raw: Out of memory in make_decoder()\n");
}

// The source is 16 counts, one per code length from 1 to 16, followed by the symbols. Entry 0 of
// the table holds the longest length, 9, and 512 entries follow, one for each 9-bit value. An
// entry has the length in its high byte and the symbol in its low byte.
TEST(RawHuffman, NineBitTableFromTheLengthCounts)
{
    std::vector<std::uint8_t> source = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int s = 0; s < 12; ++s)
        source.push_back(static_cast<std::uint8_t>(s));
    auto decoder = decoderOver({});
    const unsigned char* cursor = source.data();
    const std::vector<std::uint16_t> table = decoder->make_decoder(cursor, source.data() + source.size());
    EXPECT_EQ(cursor, source.data() + source.size());
    ASSERT_EQ(table.size(), 513u);
    EXPECT_EQ(table[0], 9);
    // A code of length 2 covers 2^(9-2) = 128 entries, hence 1 to 128 for symbol 0. The codes in
    // this table fill 511 entries in all, which leaves the last one empty.
    for (int i = 1; i <= 128; ++i)
        ASSERT_EQ(table[i], 0x0200) << i;
    EXPECT_EQ(table[129], 0x0301);   // first length-3 code, symbol 1
    EXPECT_EQ(table[512], 0x0000);   // the all-ones code of length 9 is free
}

// The end pointer overrules the counts, which come from the file. At length 8 each code fills one
// entry, so the two symbols present give entries 1 and 2, and the rest stay zero.
TEST(RawHuffman, CountsBeyondTheSegmentStopAtItsEnd)
{
    // Promises 200 symbols of length 8 and holds two.
    std::vector<std::uint8_t> source = {0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 7, 9};
    auto decoder = decoderOver({});
    const unsigned char* cursor = source.data();
    const auto table = decoder->make_decoder(cursor, source.data() + source.size());
    EXPECT_EQ(cursor, source.data() + source.size());
    EXPECT_EQ(table[1], 0x0807);
    EXPECT_EQ(table[2], 0x0809);
    EXPECT_EQ(table[3], 0);
}

// With zeroAfterFF set, a zero after 0xFF is dropped and the 0xFF kept, so three bytes give just
// the sixteen bits wanted.
TEST(RawBitReader, StuffedFfIsData)
{
    auto decoder = decoderOver({0xFF, 0x00, 0x12});
    decoder->zeroAfterFF = true;
    EXPECT_EQ(decoder->bitReader.read(16), 0xFF12u);
}

// 0xFF followed by a non-zero byte is a marker, which ends the bit data. Only the 8 bits of 0xAB
// are available for a read of 16. The report names position 3 because both marker bytes have been
// consumed.
TEST(RawBitReader, MarkerMidCodeIsCorruptDataNotEndOfFile)
{
    auto decoder = decoderOver({0xAB, 0xFF, 0xD3});
    decoder->zeroAfterFF = true;
    const ProtectedRun run = runCaptured(*decoder, [&] { decoder->bitReader.read(16); });
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(decoder->bitReader.stopped);
    EXPECT_EQ(run.messages, "test.raw: Corrupt data near 0x3\n");
}

TEST(RawBitReader, BadCountsAndExhaustedDataAreReported)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int count;
        std::string message;
    };
    // A count of 26 is refused before any byte is read, so the position is still 0 although enough
    // data is there. The other two cases ask for a valid count and fail for lack of data.
    const std::vector<Case> cases = {
        {"count above 25", {1, 2, 3, 4}, 26, "test.raw: Corrupt data near 0x0\n"},
        {"bits run out", {0x12}, 12, kEndOfFile},
        {"nothing at all", {}, 1, kEndOfFile},
    };
    for (const Case& c : cases) {
        auto decoder = decoderOver(c.bytes);
        const ProtectedRun run = runCaptured(*decoder, [&] { decoder->bitReader.read(c.count); });
        EXPECT_EQ(run.code, 1) << c.name;
        EXPECT_EQ(run.messages, c.message) << c.name;
    }
}

// 0xA5 starts with 101, which is 5. Its last five bits and the first four of 0x3C give 0 0101
// 0011, or 0x053.
TEST(RawBitReader, ReadsAcrossBytesAndResets)
{
    auto decoder = decoderOver({0xA5, 0x3C, 0xFF});
    EXPECT_EQ(decoder->bitReader.read(3), 0x5u);
    EXPECT_EQ(decoder->bitReader.read(9), 0x053u);
    EXPECT_EQ(decoder->bitReader.read(0), 0u);
    // A count of -1 resets the reader: the four bits left of 0x3C are discarded, so the next read
    // starts at the following whole byte.
    decoder->bitReader.read(-1);
    EXPECT_EQ(decoder->bitReader.validBits, 0);
    // Without stuffing 0xFF is plain data.
    EXPECT_EQ(decoder->bitReader.read(8), 0xFFu);
}

// The four bytes form one word, 0x12345678, handed out from the top: 12 bits give 0x123 and the
// remaining 20 give 0x45678. A count of 0 takes nothing.
TEST(RawPhaseOneBits, WordsInByteOrderThenTheEndOfTheData)
{
    auto decoder = decoderOver({0x12, 0x34, 0x56, 0x78});
    decoder->byteOrder = 0x4D4D;
    EXPECT_EQ(decoder->phase_one_bits(0), 0u);
    EXPECT_EQ(decoder->phase_one_bits(12), 0x123u);
    EXPECT_EQ(decoder->phase_one_bits(20), 0x45678u);
    // Bits from beyond the end would read as ones: the data was cut short.
    const ProtectedRun run = runCaptured(*decoder, [&] { decoder->phase_one_bits(8); });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.messages, kEndOfFile);
}

TEST(RawPhaseOneBits, AWordCutShortServesTheBitsItHas)
{
    // Three bytes of a big-endian word: its first 24 bits are there.
    auto big = decoderOver({0x12, 0x34, 0x56});
    big->byteOrder = 0x4D4D;
    // The value is checked inside the captured run, so a premature end-of-file report would show
    // in the code tested next.
    ProtectedRun run = runCaptured(*big, [&] { EXPECT_EQ(big->phase_one_bits(24), 0x123456u); });
    EXPECT_EQ(run.code, 0) << run.messages;
    run = runCaptured(*big, [&] { big->phase_one_bits(1); });
    EXPECT_EQ(run.messages, kEndOfFile);
    // In little-endian order the missing byte holds the word's first bits.
    auto little = decoderOver({0x12, 0x34, 0x56});
    little->byteOrder = 0x4949;
    run = runCaptured(*little, [&] { little->phase_one_bits(1); });
    EXPECT_EQ(run.messages, kEndOfFile);
}

} // namespace
