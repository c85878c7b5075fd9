// Whole files of the makers whose loaders need their makers' notes: the kit
// writes a TIFF file with the maker note that points the loader at its data,
// and identification, the maker note and the loader bring the samples back.

#include "HuffmanCode.h"
#include "MakerRawEncoders.h"
#include "RawBitWriter.h"
#include "RawDecoderTestSupport.h"
#include "RawPackers.h"
#include "TiffWriter.h"

#include "raw/RawDecoderCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Vesk;
using namespace RawTestKit;

namespace {

struct Loaded {
    std::unique_ptr<RawDecoder> decoder;
    ProtectedRun run;
};

// Identification and loading as the decode driver runs them (size floor
// lowered for the small kit files).
Loaded identifyAndLoad(const std::vector<std::uint8_t>& bytes)
{
    Loaded out;
    out.decoder = decoderOver(bytes);
    RawDecoder& d = *out.decoder;
    d.limits.minimumFileSize = 0;
    out.run = runCaptured(d, [&] {
        d.identifyRawFormat();
        if (d.rawCount == 0)
            return;
        d.allocateFrame();
        d.seek(d.dataOffset);
        d.loadRawData();
    });
    return out;
}

void put16(std::vector<std::uint8_t>& out, unsigned v, bool big)
{
    appendU16(out, v, big);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v, bool big)
{
    appendU32(out, v, big);
}

// A maker-note directory of one entry of undefined bytes whose offset is
// `valueAt` (counted from the note's own base), then the bytes.
std::vector<std::uint8_t> oneEntryDirectory(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint8_t>& value,
                                            std::uint32_t valueAt, bool big)
{
    std::vector<std::uint8_t> out;
    put16(out, 1, big);
    put16(out, tag, big);
    put16(out, type, big);
    put32(out, static_cast<std::uint32_t>(value.size()), big);
    put32(out, valueAt, big);
    put32(out, 0, big);
    return out;
}

// Smooth 12-bit samples.
std::vector<int> smoothSamples(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int> out;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            out.push_back(1000 + 20 * r + 15 * c + static_cast<int>(random() % 40));
    return out;
}

std::vector<int> pixels(const RawDecoder& d, int width, int height)
{
    std::vector<int> out;
    if (d.rawImage.size() < static_cast<std::size_t>(d.rawWidth) * height || d.rawWidth < width)
        return out;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            out.push_back(d.rawImage[static_cast<std::size_t>(r) * d.rawWidth + c]);
    return out;
}

const TreeSource kNikonTree0 = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0},
    {0x05, 0x04, 0x03, 0x06, 0x02, 0x07, 0x01, 0x00, 0x08, 0x09, 0x0b, 0x0a, 0x0c, 0x00, 0x00, 0x00}};

// A big-endian NEF of a "D90": the Nikon maker note (its own TIFF header)
// holds the 0x8c curve data: version 0x44 0x20, the four vertical
// predictors, a five-point curve spread over the 12-bit range and no split
// row (0 at +562); the data is coded with the first tree.
TEST(MakerWholeFiles, NikonNefWithTheCurveOfItsMakerNote)
{
    // The D90's visible frame is 42 columns narrower than its data.
    const int width = 64, height = 22;
    const std::vector<int> values = smoothSamples(width, height, 90);
    const int vertical[4] = {1000, 1000, 1000, 1000};
    const std::vector<unsigned> points = {0, 500, 1500, 2500, 4000};

    std::vector<std::uint8_t> curve = {0x44, 0x20};
    for (int v : vertical)
        put16(curve, static_cast<unsigned>(v), true);
    put16(curve, static_cast<unsigned>(points.size()), true);
    for (unsigned p : points)
        put16(curve, p, true);
    curve.resize(564, 0);

    std::vector<std::uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    const std::vector<std::uint8_t> directory = oneEntryDirectory(0x8C, 7, curve, 8 + 18, true);
    note.insert(note.end(), directory.begin(), directory.end());
    note.insert(note.end(), curve.begin(), curve.end());

    std::vector<const TreeSource*> trees(height, &kNikonTree0);
    const std::vector<std::uint8_t> data =
        encodeNikonData(alternatingDifferences(values, width, height, vertical), width, trees);

    TiffWriter tiff(true);
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "NIKON CORPORATION");
    tiff.addAscii(ifd, 272, "D90");
    tiff.addLong(ifd, 256, {static_cast<std::uint32_t>(width)});
    tiff.addLong(ifd, 257, {static_cast<std::uint32_t>(height)});
    tiff.addShort(ifd, 258, {12});
    tiff.addShort(ifd, 259, {34713});
    tiff.addShort(ifd, 262, {32803});
    std::vector<std::uint8_t> padded = data;
    padded.insert(padded.end(), 16, 0);
    tiff.addData(ifd, 273, 279, padded);
    const int exif = tiff.addSubIfd(ifd, 34665);
    tiff.addRaw(exif, 37500, 7, static_cast<std::uint32_t>(note.size()), note);

    Loaded l = identifyAndLoad(tiff.build());
    ASSERT_EQ(l.run.code, 0) << l.run.messages;
    RawDecoder& d = *l.decoder;
    EXPECT_STREQ(d.model, "D90");
    EXPECT_EQ(d.rawCount, 1u) << d.make << " " << d.model;
    ASSERT_EQ(d.rawWidth, width);
    ASSERT_EQ(d.rawHeight, height);
    // The curve between its points: four steps of 1024.
    auto curveAt = [&](int h) {
        const int i = h / 1024;
        return (static_cast<int>(points[i]) * (1024 - h % 1024) + static_cast<int>(points[i + 1]) * (h % 1024)) / 1024;
    };
    std::vector<int> expected;
    for (int v : values)
        expected.push_back(curveAt(v));
    EXPECT_EQ(pixels(d, width, height), expected);
}

// A little-endian Pentax file: the maker note ("AOC", offsets counted from
// the file's start) holds the code table in tag 0x220; the data (compression
// 65535) is coded with it.
TEST(MakerWholeFiles, PentaxWithTheTableOfItsMakerNote)
{
    const int width = 24, height = 22;
    const std::vector<int> values = smoothSamples(width, height, 36);
    const HuffmanCode code({2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const int zero[4] = {0, 0, 0, 0};
    RawBitWriter writer;
    for (const int diff : alternatingDifferences(values, width, height, zero))
        putDifference(writer, code, diff);
    writer.flushWithZeros();
    std::vector<std::uint8_t> data = writer.bytes();
    data.insert(data.end(), 16, 0);
    const std::vector<std::uint8_t> table = pentaxCodeTable(code, 13, false);

    // The note's value offset is absolute: written with a marker first, then
    // patched once the note's place in the file is known.
    auto buildWith = [&](std::uint32_t tableAt) {
        std::vector<std::uint8_t> note = {'A', 'O', 'C', 0, 'I', 'I'};
        const std::vector<std::uint8_t> directory = oneEntryDirectory(0x220, 7, table, tableAt, false);
        note.insert(note.end(), directory.begin(), directory.end());
        note.insert(note.end(), table.begin(), table.end());
        TiffWriter tiff(false);
        const int ifd = tiff.addIfd();
        tiff.addAscii(ifd, 271, "PENTAX Corporation");
        tiff.addAscii(ifd, 272, "PENTAX K10D");
        tiff.addLong(ifd, 256, {static_cast<std::uint32_t>(width)});
        tiff.addLong(ifd, 257, {static_cast<std::uint32_t>(height)});
        tiff.addShort(ifd, 258, {12});
        tiff.addShort(ifd, 259, {65535});
        tiff.addShort(ifd, 262, {32803});
        tiff.addData(ifd, 273, 279, data);
        const int exif = tiff.addSubIfd(ifd, 34665);
        tiff.addRaw(exif, 37500, 7, static_cast<std::uint32_t>(note.size()), note);
        return std::make_pair(tiff.build(), note);
    };
    auto first = buildWith(0xA5A5A5A5u);
    const auto at = std::search(first.first.begin(), first.first.end(), first.second.begin(), first.second.end());
    ASSERT_NE(at, first.first.end());
    const std::uint32_t noteAt = static_cast<std::uint32_t>(at - first.first.begin());
    const std::uint32_t tableAt = noteAt + 6 + 18;
    auto second = buildWith(tableAt);
    ASSERT_EQ(second.first.size(), first.first.size());

    Loaded l = identifyAndLoad(second.first);
    ASSERT_EQ(l.run.code, 0) << l.run.messages;
    RawDecoder& d = *l.decoder;
    ASSERT_EQ(d.rawWidth, width);
    ASSERT_EQ(d.rawHeight, height);
    EXPECT_EQ(pixels(d, width, height), values);
}

// An RW2-like file: tag 280 of the main directory points at Panasonic blocks
// (and selects the 0x2008 split).
TEST(MakerWholeFiles, PanasonicDataOfTag280)
{
    const int width = 28, height = 22;
    std::mt19937 random(280);
    std::vector<int> samples;
    for (int block = 0; block < width * height / 14; ++block) {
        int last[2] = {static_cast<int>(random() % 3000) + 500, static_cast<int>(random() % 3000) + 500};
        for (int i = 0; i < 14; ++i) {
            int& p = last[i & 1];
            if (i >= 2)
                p = std::clamp(p + static_cast<int>(random() % 201) - 100, 300, 3900);
            samples.push_back(p);
        }
    }
    std::vector<std::uint8_t> data = encodePanasonic(samples, 0x2008);
    TiffWriter tiff(false);
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Panasonic");
    tiff.addAscii(ifd, 272, "DMC-G1");
    tiff.addLong(ifd, 256, {static_cast<std::uint32_t>(width)});
    tiff.addLong(ifd, 257, {static_cast<std::uint32_t>(height)});
    tiff.addShort(ifd, 258, {12});
    tiff.addData(ifd, 280, 0, data);

    Loaded l = identifyAndLoad(tiff.build());
    ASSERT_EQ(l.run.code, 0) << l.run.messages;
    RawDecoder& d = *l.decoder;
    EXPECT_EQ(d.loadFlags, 0x2008u);
    ASSERT_EQ(d.rawWidth, width);
    ASSERT_EQ(d.rawHeight, height);
    EXPECT_EQ(pixels(d, width, height), samples);
}

// An ORF-like file: tag 0x2010 of the Olympus maker note ("OLYMPUS", offsets
// from the note's start) selects the Olympus loader. Every column codes a
// zero magnitude with low bits (row + 2 column) mod 4, so each sample is its
// prediction plus those bits; the predictions are worked out here as the
// format defines them (two columns left, two rows up, or the gradient rule).
TEST(MakerWholeFiles, OlympusSelectedByTag2010)
{
    const int width = 24, height = 22;
    RawBitWriter writer;
    std::vector<int> expected(static_cast<std::size_t>(width) * height, 0);
    auto at = [&](int r, int c) { return expected[static_cast<std::size_t>(r) * width + c]; };
    for (int r = 0; r < height; ++r) {
        int small[2] = {0, 0};    // zero magnitudes so far, by column parity
        for (int c = 0; c < width; ++c) {
            const int low = (r + 2 * c) % 4;
            const int nbits = small[c & 1] < 3 ? 4 : 2;
            ++small[c & 1];
            writer.put(static_cast<std::uint32_t>(low), 3);   // sign clear
            writer.put(1, 1);                                 // no high bits
            writer.put(0, nbits);
            int pred;
            if (r < 2 && c < 2) {
                pred = 0;
            } else if (r < 2) {
                pred = at(r, c - 2);
            } else if (c < 2) {
                pred = at(r - 2, c);
            } else {
                const int w = at(r, c - 2), n = at(r - 2, c), nw = at(r - 2, c - 2);
                if ((w < nw && nw < n) || (n < nw && nw < w))
                    pred = (std::abs(w - nw) > 32 || std::abs(n - nw) > 32) ? w + n - nw : (w + n) >> 1;
                else
                    pred = std::abs(w - nw) > std::abs(n - nw) ? w : n;
            }
            expected[static_cast<std::size_t>(r) * width + c] = pred + low;
        }
    }
    writer.flushWithZeros();
    // Sized first and copied into: GCC 12 warns, wrongly, about insert here.
    const auto& coded = writer.bytes();
    std::vector<std::uint8_t> data(7 + coded.size() + 16, 0);
    std::fill(data.begin(), data.begin() + 7, std::uint8_t(0x5A));
    std::copy(coded.begin(), coded.end(), data.begin() + 7);

    std::vector<std::uint8_t> note = {'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'I', 'I', 3, 0};
    put16(note, 1, false);
    put16(note, 0x2010, false);
    put16(note, 13, false);
    put32(note, 1, false);
    put32(note, 0, false);
    put32(note, 0, false);
    TiffWriter tiff(false);
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "OLYMPUS IMAGING CORP.");
    tiff.addAscii(ifd, 272, "E-3");
    tiff.addLong(ifd, 256, {static_cast<std::uint32_t>(width)});
    tiff.addLong(ifd, 257, {static_cast<std::uint32_t>(height)});
    tiff.addShort(ifd, 258, {12});
    tiff.addShort(ifd, 259, {1});
    tiff.addShort(ifd, 262, {32803});
    tiff.addData(ifd, 273, 279, data);
    const int exif = tiff.addSubIfd(ifd, 34665);
    tiff.addRaw(exif, 37500, 7, static_cast<std::uint32_t>(note.size()), note);
    // Olympus files take their mosaic from the EXIF CFA pattern (2 x 2, RGGB).
    tiff.addRaw(exif, 41730, 7, 8, {2, 0, 2, 0, 0, 1, 1, 2});

    Loaded l = identifyAndLoad(tiff.build());
    ASSERT_EQ(l.run.code, 0) << l.run.messages;
    RawDecoder& d = *l.decoder;
    EXPECT_TRUE(d.loadRaw == &RawDecoder::olympus_orf_load_raw);
    EXPECT_NE(d.cfaPattern, 0u);
    ASSERT_EQ(d.rawWidth, width);
    ASSERT_EQ(d.rawHeight, height);
    EXPECT_EQ(pixels(d, width, height), expected);
}

} // namespace
