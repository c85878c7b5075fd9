// Probes of the data of headerless raw files: files of the same size from
// different cameras are told apart by patterns in their bytes. Bytes past the
// end of the data read as 0xFF, as every read of the stream does, except
// where a probe says otherwise.

#include "raw/RawDecoderCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Vesk {

namespace {

// `count` bytes at `offset`, each 0xFF (or `fill`) where the data ends.
std::vector<unsigned char> bytesAt(RawDecoder& decoder, std::int64_t offset, std::size_t count, unsigned char fill = 0xFF)
{
    std::vector<unsigned char> bytes(count, fill);
    decoder.seek(offset);
    decoder.stream->readItems(bytes.data(), 1, static_cast<std::int64_t>(count));
    return bytes;
}

std::int64_t tailStart(const RawDecoder& decoder, std::int64_t count)
{
    // Clamped so that a file shorter than `count` is taken from its start: 300 bytes with a count
    // of 424 give 0, and the caller then reads 300.
    return std::max<std::int64_t>(0, decoder.stream->size - count);
}

// Row assembly of the bit-packed layout: words of `wordBits` bits with their
// bytes least significant first, samples taken most significant bits first.
std::vector<int> packedRow(RawDecoder& decoder, std::int64_t offset, int count, int bitsPerSample, int wordBits)
{
    decoder.seek(offset);
    std::vector<int> row(static_cast<std::size_t>(count));
    std::uint64_t buffer = 0;
    int valid = 0;
    for (int& sample : row) {
        while (valid < bitsPerSample) {
            std::uint64_t word = 0;
            for (int b = 0; b < wordBits / 8; ++b) {
                const int c = decoder.stream->readByte();
                word |= static_cast<std::uint64_t>(c < 0 ? 0xFF : c) << (8 * b);
            }
            // Fewer than 16 bits are left over here and a word adds at most 32, so 64 bits
            // suffice. With 12-bit samples and 16-bit words, the bytes 34 12 78 56 make 0x1234 and
            // 0x5678, and the samples 0x123 and 0x456.
            buffer = (buffer << wordBits) | word;
            valid += wordBits;
        }
        valid -= bitsPerSample;
        sample = static_cast<int>((buffer >> valid) & ((1u << bitsPerSample) - 1));
    }
    return row;
}

} // namespace

bool RawDecoder::canon_s2is_probe()
{
    for (int k = 0; k < 100; ++k) {
        // Looks at one byte in every 3340; the first above 15, or the end of the data, settles the
        // answer as true.
        seek(3284 + 3340 * k);
        const int c = stream->readByte();
        if (c < 0 || c > 15)
            return true;
    }
    return false;
}

bool RawDecoder::nikon_probe_compressed()
{
    // Filled with 0 because a nonzero byte means true below: the missing part of a short file must
    // not decide it.
    const std::vector<unsigned char> bytes = bytesAt(*this, dataOffset, 256, 0);
    for (int i = 15; i < 256; i += 16)
        if (bytes[static_cast<std::size_t>(i)])
            return true;
    return false;
}

bool RawDecoder::nikon_e995_probe()
{
    const std::int64_t start = tailStart(*this, 2000);
    const std::vector<unsigned char> bytes = bytesAt(*this, start, static_cast<std::size_t>(stream->size - start));
    int histogram[256] = {};
    for (unsigned char b : bytes)
        ++histogram[b];
    // Needs 800 matching bytes in all, so a shorter file gives false.
    return histogram[0x00] >= 200 && histogram[0x55] >= 200 && histogram[0xAA] >= 200 && histogram[0xFF] >= 200;
}

bool RawDecoder::nikon_e2100_probe()
{
    seek(0);
    for (int block = 0; block < 1024; ++block) {
        unsigned char t[12];
        // Refilled for each block, so bytes missing at the end have all their bits set and pass
        // the test.
        std::fill(t, t + 12, 0xFF);
        stream->readItems(t, 1, 12);
        // Requires bits 4 and 5 in bytes 2, 4, 7 and 9, and bits 0 and 1 in bytes 1, 6, 8 and 11;
        // one failing block ends the probe.
        if ((((t[2] & t[4] & t[7] & t[9]) >> 4) & t[1] & t[6] & t[8] & t[11] & 3) != 3)
            return false;
    }
    return true;
}

void RawDecoder::nikon_3700_probe()
{
    const std::vector<unsigned char> bytes = bytesAt(*this, 3072, 24);
    // Low bits 3 in byte 8 and 2 in byte 20 give the key 0x32. A key without a row leaves make and
    // model as they were.
    const int bits = (bytes[8] & 3) << 4 | (bytes[20] & 3);
    struct Row {
        int key;
        const char* make;
        const char* model;
    };
    static const Row rows[] = {{0x00, "PENTAX", "Optio 33WR"},
                               {0x03, "NIKON", "E3200"},
                               {0x32, "NIKON", "E3700"},
                               {0x33, "OLYMPUS", "C740UZ"}};
    for (const Row& row : rows) {
        if (row.key == bits) {
            std::snprintf(make, sizeof make, "%s", row.make);
            std::snprintf(model, sizeof model, "%s", row.model);
        }
    }
}

bool RawDecoder::minolta_z2_probe()
{
    const std::int64_t start = tailStart(*this, 424);
    const std::vector<unsigned char> bytes = bytesAt(*this, start, static_cast<std::size_t>(stream->size - start));
    return std::count_if(bytes.begin(), bytes.end(), [](unsigned char b) { return b != 0; }) > 20;
}

// Reads from the current position, so the caller must seek first. Samples two apart are compared
// in both byte orders and the smoother order wins: bytes 01 00 against 01 01 differ by 1 read
// big-endian, but by 256 read little-endian. A tie gives 0x4949.
std::uint16_t RawDecoder::guess_sample_order()
{
    std::vector<unsigned char> bytes(2 * 65536, 0xFF);
    stream->readItems(bytes.data(), 1, static_cast<std::int64_t>(bytes.size()));
    double sums[2] = {};
    for (std::size_t i = 2; i < 65536; ++i) {
        const unsigned char* w = &bytes[2 * i];
        const unsigned char* v = &bytes[2 * (i - 2)];
        const double big = (w[0] << 8 | w[1]) - (v[0] << 8 | v[1]);
        const double little = (w[1] << 8 | w[0]) - (v[1] << 8 | v[0]);
        sums[0] += big * big;
        sums[1] += little * little;
    }
    return sums[0] < sums[1] ? 0x4D4D : 0x4949;
}

int RawDecoder::green_mismatch_score(int bitsPerSample, int wordBits, std::int64_t offset0, std::int64_t offset1)
{
    // These ranges are what packedRow relies on: whole-byte words, and samples that fit its 64-bit
    // buffer.
    if (bitsPerSample < 1 || bitsPerSample > 16 || wordBits < 8 || wordBits > 32 || wordBits % 8)
        return 0;
    // The row buffers of the layout hold 2064 samples.
    const int count = std::min<int>(width, 2064);
    if (count < 2)
        return 0;
    const std::vector<int> row0 = packedRow(*this, offset0, count, bitsPerSample, wordBits);
    const std::vector<int> row1 = packedRow(*this, offset1, count, bitsPerSample, wordBits);
    double sums[2] = {};
    // Compares diagonal neighbours: sums[0] collects row0's even columns with row1's odd ones,
    // sums[1] the other diagonal. In a two-by-two mosaic the greens share a diagonal, which tends
    // to give the smaller sum.
    for (int c = 0; c < count - 1; ++c) {
        sums[c & 1] += std::abs(row0[c] - row1[c + 1]);
        sums[~c & 1] += std::abs(row1[c] - row0[c + 1]);
    }
    // Equal rows give no ratio to take.
    if (sums[0] == 0 || sums[1] == 0)
        return 0;
    // The sign tells which diagonal matches better: sums of 100 and 200 give -69, and swapped they
    // give 69.
    return static_cast<int>(100 * std::log(sums[0] / sums[1]));
}

} // namespace Vesk
