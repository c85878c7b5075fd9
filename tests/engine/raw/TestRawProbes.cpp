// Probes of headerless raw files, on files made at the sizes they look at.

#include "RawDecoderTestSupport.h"

#include <cstring>

using namespace Vesk;
using namespace RawTestKit;

namespace {

TEST(RawProbe, E995NeedsTwoHundredOfEachMarkerValue)
{
    for (int each : {199, 200}) {
        std::vector<std::uint8_t> bytes(5000, 0x12);
        const std::uint8_t values[4] = {0x00, 0x55, 0xAA, 0xFF};
        for (int v = 0; v < 4; ++v)
            for (int i = 0; i < each; ++i)
                bytes[3000 + v * 250 + i] = values[v];
        auto d = decoderOver(bytes);
        EXPECT_EQ(d->nikon_e995_probe(), each == 200) << each;
    }
}

TEST(RawProbe, Z2TailCountsNonZeroBytes)
{
    for (int nonZero : {20, 21}) {
        std::vector<std::uint8_t> bytes(3000, 0x7F);
        std::fill(bytes.end() - 424, bytes.end(), 0);
        for (int i = 0; i < nonZero; ++i)
            bytes[bytes.size() - 1 - 20 * i] = 1;
        auto d = decoderOver(bytes);
        EXPECT_EQ(d->minolta_z2_probe(), nonZero == 21) << nonZero;
    }
}

TEST(RawProbe, SampleOrderFromSmoothData)
{
    for (bool bigEndian : {false, true}) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 70000; ++i) {
            const unsigned v = 1000 + (i % 3000);   // a slow ramp, wrapping now and then
            bytes.push_back(static_cast<std::uint8_t>(bigEndian ? v >> 8 : v));
            bytes.push_back(static_cast<std::uint8_t>(bigEndian ? v : v >> 8));
        }
        auto d = decoderOver(bytes);
        EXPECT_EQ(d->guess_sample_order(), bigEndian ? 0x4D4D : 0x4949);
    }
}

TEST(RawProbe, Key3700NamesTheCamera)
{
    struct Case {
        std::uint8_t byte8, byte20;
        const char* make;
        const char* model;
    };
    for (const Case& c : {Case{0x03, 0x02, "NIKON", "E3700"}, Case{0x00, 0x00, "PENTAX", "Optio 33WR"},
                          Case{0xFC, 0x03, "NIKON", "E3200"}, Case{0x03, 0x03, "OLYMPUS", "C740UZ"},
                          Case{0x01, 0x00, "", ""}}) {
        std::vector<std::uint8_t> bytes(4000, 0);
        bytes[3072 + 8] = c.byte8;
        bytes[3072 + 20] = c.byte20;
        auto d = decoderOver(bytes);
        d->nikon_3700_probe();
        EXPECT_STREQ(d->make, c.make);
        EXPECT_STREQ(d->model, c.model);
    }
}

TEST(RawProbe, CompressedNikonAndOtherPatterns)
{
    std::vector<std::uint8_t> bytes(400000, 0);
    auto d = decoderOver(bytes);
    d->dataOffset = 100;
    EXPECT_FALSE(d->nikon_probe_compressed());
    EXPECT_FALSE(d->canon_s2is_probe());
    EXPECT_FALSE(d->nikon_e2100_probe());
    bytes[100 + 47] = 1;
    bytes[3284 + 3340 * 99] = 16;
    d = decoderOver(bytes);
    d->dataOffset = 100;
    EXPECT_TRUE(d->nikon_probe_compressed());
    EXPECT_TRUE(d->canon_s2is_probe());
    // Past the end of the data the compressed probe finds zeros.
    d->dataOffset = 399900;
    EXPECT_FALSE(d->nikon_probe_compressed());
}

TEST(RawProbe, GreenMismatchOfEqualRowsIsZero)
{
    std::vector<std::uint8_t> bytes(4096, 0x40);
    auto d = decoderOver(bytes);
    d->width = 100;
    EXPECT_EQ(d->green_mismatch_score(12, 32, 0, 1024), 0);
    // Rows whose odd columns differ: one sum grows, the other stays 0 -> 0.
    // Rows that differ by one in every other sample give a finite score.
    for (int i = 0; i < 200; ++i)
        bytes[1024 + i] = static_cast<std::uint8_t>(i % 4 == 0 ? 0x41 : 0x40);
    for (int i = 0; i < 200; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0x50 : 0x40);
    d = decoderOver(bytes);
    d->width = 100;
    const int score = d->green_mismatch_score(8, 8, 0, 1024);
    EXPECT_NE(score, 0);
    EXPECT_EQ(d->green_mismatch_score(8, 8, 1024, 0), -score);
    EXPECT_EQ(d->green_mismatch_score(40, 8, 0, 1024), 0) << "no such layout";
}

} // namespace
