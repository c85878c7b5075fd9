// The Radiance writer: run-length packets, the shared-exponent conversion,
// the file's bytes, and files read back by FreeImage's own Radiance reader.

#include "algorithms/RadianceWriter.h"
#include "scene/CPlanarImage.h"

#include "ExrScene.h"
#include "MergeSplit.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using Vesk::CPlanarImage;

namespace {

using Bytes = std::vector<unsigned char>;

// The empty line ends the header. The size line follows it and differs per picture, so the tests
// append it themselves.
const std::string Header = "#?RADIANCE\n# Written by HDR Brivane\nFORMAT=32-bit_rle_rgbe\n\n";

// Binary mode keeps bytes such as 10 and 13 unchanged. A file that cannot be opened yields an
// empty vector, so the tests assert that the write succeeded before comparing contents.
Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

Bytes encode(const Bytes& row)
{
    // The encoder gets a bare pointer and no capacity, so the buffer must have the worst-case size
    // before the call; afterwards it is cut to the length returned.
    Bytes out(Vesk::rleComponentBound(static_cast<int>(row.size())));
    out.resize(Vesk::encodeRleComponent(row.data(), static_cast<int>(row.size()), out.data()));
    return out;
}

// The reader's side of the packets; false on a malformed stream.
bool decode(const Bytes& packets, Bytes& row)
{
    row.clear();
    for (std::size_t i = 0; i < packets.size();) {
        const int head = packets[i++];
        // A head above 128 is a run: 138 repeats the next byte 138 - 128 = 10 times. Heads 1 to
        // 128 announce that many literal bytes, so 128 itself is a literal.
        if (head > 128) {
            if (i >= packets.size())
                return false;
            row.insert(row.end(), static_cast<std::size_t>(head - 128), packets[i++]);
        } else {
            // A head of 0 would carry no data, and a count beyond the remaining bytes would read
            // past the end; both are checked before copying.
            if (head == 0 || i + static_cast<std::size_t>(head) > packets.size())
                return false;
            row.insert(row.end(), packets.begin() + static_cast<long>(i), packets.begin() + static_cast<long>(i) + head);
            i += static_cast<std::size_t>(head);
        }
    }
    return true;
}

Bytes repeated(std::size_t n, unsigned char v) { return Bytes(n, v); }

Bytes distinct(std::size_t n)
{
    Bytes b(n);
    // Neighbours always differ, even at the wrap from 250 to 0, so no run can form. The period of
    // 251 does not match the packet size of 128, so a literal packet taken from the wrong offset
    // shows up.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(i % 251);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct RleCase {
    const char* name;
    Bytes row;
    Bytes packets;
};

std::vector<RleCase> rleCases()
{
    // The 300 bytes split into literals of 128, 128 and 44.
    const Bytes d = distinct(300);
    // Four equal bytes make a run of their own, while a pair does so only when nothing else would
    // share its literal. In {5, 5, 2, 2, 2, 2} the pair directly precedes a run and becomes {130,
    // 5}; in {5, 5, 1, 2, 2, 2, 2} the 1 intervenes and the literal {3, 5, 5, 1} takes it in.
    // Three equal bytes at the end after a 1 join that literal too. The 200 equal bytes split as
    // 127 + 73, giving heads 255 and 201.
    return {
        {"TenEqualBytesAreOneRun", repeated(10, 7), {138, 7}},
        {"ShortRunBeforeLongRun", {5, 5, 2, 2, 2, 2}, {130, 5, 132, 2}},
        {"LiteralBeforeLongRun", {5, 5, 1, 2, 2, 2, 2}, {3, 5, 5, 1, 132, 2}},
        {"ThreeHundredDistinctBytes", distinct(300),
         concat({{128}, Bytes(d.begin(), d.begin() + 128), {128}, Bytes(d.begin() + 128, d.begin() + 256), {44},
                 Bytes(d.begin() + 256, d.end())})},
        // Runs longer than 127 are cut into packets of at most 127.
        {"RunLongerThanAPacket", repeated(200, 9), {255, 9, 201, 9}},
        {"ShortRunAtTheEnd", {7, 7}, {130, 7}},
        {"ThreeEqualBytesAtTheEndStayLiteral", {1, 2, 2, 2}, {4, 1, 2, 2, 2}},
        {"OneByte", {42}, {1, 42}},
        {"NothingForAnEmptyRow", {}, {}},
        {"LiteralBetweenRuns", concat({repeated(4, 0), {1, 2}, repeated(5, 3)}), {132, 0, 2, 1, 2, 133, 3}},
    };
}

class RleComponent : public testing::TestWithParam<RleCase> {};

TEST_P(RleComponent, PacketsAsTheFormatWantsThem)
{
    // Compares exact packets, since a different but decodable split would pass a round trip.
    EXPECT_EQ(encode(GetParam().row), GetParam().packets);
}

TEST_P(RleComponent, WrittenToAFileTheSame)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Covers the empty row too, where the length is 0 and the call must still succeed and write
    // nothing.
    ASSERT_TRUE(Vesk::writeRleComponent(file, GetParam().row.data(), static_cast<int>(GetParam().row.size())));
    // The position after writing is the byte count, as the temporary file started empty and is
    // open in binary mode.
    Bytes written(static_cast<std::size_t>(std::ftell(file)));
    std::rewind(file);
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    std::fclose(file);
    EXPECT_EQ(written, GetParam().packets);
}

INSTANTIATE_TEST_SUITE_P(Cases, RleComponent, testing::ValuesIn(rleCases()),
                         [](const testing::TestParamInfo<RleCase>& info) { return std::string(info.param.name); });

// Rows mixing runs of every length with noise decode to themselves and never
// overrun the bound.
TEST(RleComponentRoundTrip, MixedRowsDecodeToThemselves)
{
    // A fixed seed makes each run produce the same rows, so a reported trial number can be
    // reproduced.
    unsigned state = 12345u;
    // The comma expression advances the state first and then returns bits 16 to 30 of it, a value
    // from 0 to 32767; the low bits of such a generator vary too regularly.
    auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fffu; };
    for (int trial = 0; trial < 200; ++trial) {
        Bytes row;
        const std::size_t length = 1 + next() % 700;
        while (row.size() < length) {
            const unsigned kind = next() % 3;
            // Kind 0 adds a run of 1 to 5 bytes, around the point where runs begin to pay; kind 1
            // adds up to 300, past the packet limit; kind 2 adds a single byte of noise.
            const std::size_t n = kind == 0 ? 1 + next() % 5 : (kind == 1 ? 1 + next() % 300 : 1);
            // Runs draw from just four values, so adjacent pieces often merge into longer ones.
            const unsigned char v = static_cast<unsigned char>(next() % (kind == 2 ? 256 : 4));
            // The last piece is trimmed so that the row ends at the chosen length.
            row.insert(row.end(), std::min(n, length - row.size()), v);
        }
        const Bytes packets = encode(row);
        // The bound has to hold for incompressible rows as well, as callers size their buffers by
        // it.
        ASSERT_LE(packets.size(), Vesk::rleComponentBound(static_cast<int>(row.size())));
        Bytes back;
        ASSERT_TRUE(decode(packets, back)) << "trial " << trial;
        ASSERT_EQ(back, row) << "trial " << trial;
    }
}

struct RgbeCase {
    const char* name;
    // Components are given red first, the order of the RGBE bytes, while the planar pictures below
    // are blue first.
    float red, green, blue;
    std::array<unsigned char, 4> rgbe;
};

class RgbeConversion : public testing::TestWithParam<RgbeCase> {};

TEST_P(RgbeConversion, Bytes)
{
    const RgbeCase& c = GetParam();
    // Starts from ones so that black has to be written as four zeros and cannot pass by being left
    // alone.
    unsigned char rgbe[4] = {1, 1, 1, 1};
    Vesk::radianceToRgbe(c.red, c.green, c.blue, rgbe);
    EXPECT_EQ((std::array<unsigned char, 4>{rgbe[0], rgbe[1], rgbe[2], rgbe[3]}), c.rgbe);
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// The largest component is written as m x 2^e with m from 0.5 up to 1; the exponent byte is e +
// 128 and the components are scaled by 256 / 2^e. For 1.0 = 0.5 x 2^1 that gives 129 and a factor
// of 128, so 0.5 becomes 64. Non-finite and negative components become zero before the largest is
// chosen: with {0.5, Inf, 0.25} the 0.5 sets the exponent. For 3e38, about 0.88 x 2^128, the
// exponent byte would be 256, so the result is held at 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, RgbeConversion,
    testing::Values(RgbeCase{"Black", 0, 0, 0, {0, 0, 0, 0}},
                    RgbeCase{"LargestExactlyOne", 1.0f, 0.5f, 0.25f, {128, 64, 32, 129}},
                    RgbeCase{"GreenLargest", 0.25f, 1.0f, 0.0f, {32, 128, 0, 129}},
                    // 3 = 0.75 x 2^2: E = 130, bytes x 64, truncated.
                    RgbeCase{"Truncated", 3.0f, 0.01f, 2.99f, {192, 0, 191, 130}},
                    RgbeCase{"JustBelowOne", 0.999f, 0.0f, 0.0f, {255, 0, 0, 128}},
                    RgbeCase{"BelowTheBlackLimit", 1e-33f, 1e-33f, 1e-33f, {0, 0, 0, 0}},
                    RgbeCase{"NaNComponentIsZero", NaN, 1.0f, 0.5f, {0, 128, 64, 129}},
                    RgbeCase{"InfiniteComponentIsZero", 0.5f, Inf, 0.25f, {128, 0, 64, 128}},
                    RgbeCase{"NegativeComponentIsZero", -4.0f, 0.5f, 0.5f, {0, 128, 128, 128}},
                    RgbeCase{"AllNonFiniteIsBlack", NaN, -Inf, Inf, {0, 0, 0, 0}},
                    // Beyond 2^127 the exponent byte would wrap to 0.
                    RgbeCase{"BeyondTheRangeIsClamped", 3e38f, 0.0f, 0.0f, {255, 0, 0, 255}}),
    [](const testing::TestParamInfo<RgbeCase>& info) { return std::string(info.param.name); });

// A planar picture and its luminance table from per-pixel radiance.
struct Planar {
    // Holds each channel divided by the pixel's luminance; neither member alone is radiance, only
    // their product is.
    CPlanarImage image;
    std::vector<float> luminance;
};

Planar split(const cv::Mat& bgr)
{
    const MergeSplit m = splitLikeMerge(bgr);
    Planar p{CPlanarImage(m.width, m.height), m.luminance};
    // Copies the planes as one block, which relies on both sides storing them one after another in
    // the same order and size.
    std::copy(m.planes.begin(), m.planes.end(), p.image.data());
    return p;
}

// Radiance of pixel i, channel k (0 blue), as the writer forms it.
float radianceAt(const Planar& p, std::size_t i, int k)
{
    // The product of two floats is exact in double, so the only rounding is the one back to float.
    return static_cast<float>(double(p.image.plane(k)[i]) * double(p.luminance[i]));
}

// Ties FreeImage's start and shutdown to a scope, so the shutdown also happens when an assertion
// returns early.
class FreeImageSession {
public:
    FreeImageSession() { FreeImage_Initialise(FALSE); }
    ~FreeImageSession() { FreeImage_DeInitialise(); }
};

// Reads the file with FreeImage and checks every channel against the
// radiance within RGBE's precision: the exponent is shared, so each channel
// is exact to 1/256 of 2^E, that is within 1/128 of the pixel's largest
// component (which is at least half of 2^E).
void expectReadsBack(const std::string& path, const Planar& p)
{
    // Declared before the bitmap is loaded, so the library stays initialised until after the
    // unload at the end.
    FreeImageSession session;
    FIBITMAP* bitmap = FreeImage_Load(FIF_HDR, path.c_str(), 0);
    ASSERT_NE(bitmap, nullptr);
    const int width = p.image.width();
    const int height = p.image.height();
    ASSERT_EQ(FreeImage_GetImageType(bitmap), FIT_RGBF);
    ASSERT_EQ(int(FreeImage_GetWidth(bitmap)), width);
    ASSERT_EQ(int(FreeImage_GetHeight(bitmap)), height);
    // Stops after about five mismatches, as a wrong scanline would otherwise report thousands of
    // pixels.
    int failures = 0;
    for (int y = 0; y < height && failures < 5; ++y) {
        // FreeImage stores rows bottom up.
        const FIRGBF* line = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(bitmap, height - 1 - y));
        for (int x = 0; x < width && failures < 5; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            const float b = radianceAt(p, i, 0), g = radianceAt(p, i, 1), r = radianceAt(p, i, 2);
            const float largest = std::max({r, g, b});
            // Radiance below 1e-32 (the merge's black floor is 1e-40) is black.
            const float tolerance = largest > 1e-32f ? largest / 128.0f : 1e-32f;
            // Picks the fields by name into blue, green, red order, so the comparison does not
            // depend on how FIRGBF lays them out.
            const float read[3] = {line[x].blue, line[x].green, line[x].red};
            const float want[3] = {b, g, r};
            // The test is written as not (difference <= tolerance) so that a NaN read from the
            // file counts as a failure; a plain > would let it through.
            for (int k = 0; k < 3; ++k)
                if (!(std::fabs(read[k] - want[k]) <= tolerance)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": read " << read[k]
                                  << ", radiance " << want[k];
                    ++failures;
                }
        }
    }
    FreeImage_Unload(bitmap);
}

// Each test gets its own temporary directory, removed with the fixture, so a file name can recur
// between tests without one seeing another's output.
class RadianceFile : public testing::Test {
protected:
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }
    QTemporaryDir m_dir;
};

TEST_F(RadianceFile, SmallPictureIsWrittenFlatWithItsHeader)
{
    // Radiance per pixel, red, green, blue; luminance 2 with ratios of half.
    const float radiance[2][4][3] = {{{1, 0.5f, 0.25f}, {0, 0, 0}, {2, 2, 2}, {3, 0, 0}},
                                     {{0.5f, 0.5f, 0.5f}, {0, 1, 0}, {0, 0, 1}, {0.25f, 0.25f, 0.25f}}};
    Planar p{CPlanarImage(4, 2), std::vector<float>(8, 2.0f)};
    // The table lists red first and the planes are blue first, hence the index 2 - k. Dividing by
    // the luminance of 2 makes the product return the listed radiance.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                p.image.plane(k)[y * 4 + x] = radiance[y][x][2 - k] / 2.0f;
    const std::string file = path("small.hdr");
    ASSERT_TRUE(Vesk::writeRadianceFile(p.image.mat(), file.c_str(), p.luminance.data()));

    const std::string text = Header + "-Y 2 +X 4\n";
    Bytes expected(text.begin(), text.end());
    // A width of 4 is below the run-length minimum of 8, so pixels follow as plain groups of four
    // bytes. Radiance 3 = 0.75 x 2^2 gives 192 with exponent 130, and 0.25 = 0.5 x 2^-1 gives 128
    // with exponent 127.
    const Bytes pixels = {128, 64, 32, 129, 0, 0, 0, 0, 128, 128, 128, 130, 192, 0, 0, 130,
                          128, 128, 128, 128, 0, 128, 0, 129, 0, 0, 128, 129, 128, 128, 128, 127};
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(readAll(file), expected);
}

TEST_F(RadianceFile, RunLengthScanlinesCarryTheirMarker)
{
    // One row of 8 equal pixels: the marker, then each component as one run.
    Planar p{CPlanarImage(8, 1), std::vector<float>(8, 1.0f)};
    for (int x = 0; x < 8; ++x) {
        p.image.plane(0)[x] = 0.25f;
        p.image.plane(1)[x] = 0.5f;
        p.image.plane(2)[x] = 1.0f;
    }
    const std::string file = path("row.hdr");
    ASSERT_TRUE(Vesk::writeRadianceFile(p.image.mat(), file.c_str(), p.luminance.data()));
    const std::string text = Header + "-Y 1 +X 8\n";
    Bytes expected(text.begin(), text.end());
    // The marker is 2, 2 and then the width in two bytes, high byte first. The components follow
    // separately in red, green, blue, exponent order, each a run of eight with head 128 + 8 = 136.
    const Bytes scanline = {2, 2, 0, 8, 136, 128, 136, 64, 136, 32, 136, 129};
    expected.insert(expected.end(), scanline.begin(), scanline.end());
    EXPECT_EQ(readAll(file), expected);
}

TEST_F(RadianceFile, NonFiniteAndNegativeRadianceIsWrittenBlack)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The bad values come in through the luminance table while the ratios are all 1, so the
    // products are NaN, -1 and infinity.
    Planar p{CPlanarImage(3, 1), {nan, -1.0f, inf}};
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x < 3; ++x)
            p.image.plane(k)[x] = 1.0f;
    const std::string file = path("bad.hdr");
    ASSERT_TRUE(Vesk::writeRadianceFile(p.image.mat(), file.c_str(), p.luminance.data()));
    const Bytes bytes = readAll(file);
    // Three pixels are written flat at four bytes each. The size is asserted first because the
    // next line steps back 12 bytes from the end.
    ASSERT_EQ(bytes.size(), Header.size() + std::string("-Y 1 +X 3\n").size() + 12);
    EXPECT_EQ(Bytes(bytes.end() - 12, bytes.end()), Bytes(12, 0));
}

TEST_F(RadianceFile, CourtyardReadsBackWithinRgbePrecision)
{
    const Planar p = split(readExrScene(BRIVANE_TEST_DATA_DIR "/courtyard_256x128.exr"));
    const std::string file = path("courtyard.hdr");
    ASSERT_TRUE(Vesk::writeRadianceFile(p.image.mat(), file.c_str(), p.luminance.data()));
    // Checks against the planar values the writer was given, so precision lost in splitting the
    // scene does not count against the file.
    expectReadsBack(file, p);
}

// Widths on both sides of the run-length limits (8 and 32767) and packet
// sizes (128), heights over one batch of rows.
class RadianceSizes : public testing::TestWithParam<cv::Size> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(RadianceSizes, ReadBackWithFreeImage)
{
    const cv::Size size = GetParam();
    const Planar p = split(syntheticRadiance(size.width, size.height));
    const std::string file = m_dir.filePath("odd.hdr").toStdString();
    ASSERT_TRUE(Vesk::writeRadianceFile(p.image.mat(), file.c_str(), p.luminance.data()));
    expectReadsBack(file, p);
}

// Widths 8 and 32767 are the first and last to be run-length coded; 7 and 32768 fall just outside
// and are written flat. 129 and 301 need more than one packet per component when a row has no
// runs.
INSTANTIATE_TEST_SUITE_P(Sizes, RadianceSizes,
                         testing::Values(cv::Size(1, 1), cv::Size(7, 3), cv::Size(8, 2), cv::Size(9, 5),
                                         cv::Size(129, 3), cv::Size(301, 131), cv::Size(32767, 1),
                                         cv::Size(32768, 2)),
                         [](const testing::TestParamInfo<cv::Size>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // size is joined with an x.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(RadianceFile, SameBytesWhateverTheThreadCount)
{
    const Planar p = split(syntheticRadiance(333, 300));
    // The thread count outlives this test, so it is saved here and put back before the comparison.
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const std::string one = path("one.hdr");
    ASSERT_TRUE(Vesk::writeRadianceFile(p.image.mat(), one.c_str(), p.luminance.data()));
    omp_set_num_threads(4);
    const std::string four = path("four.hdr");
    ASSERT_TRUE(Vesk::writeRadianceFile(p.image.mat(), four.c_str(), p.luminance.data()));
    omp_set_num_threads(before);
    // Rows may be encoded in parallel but must reach the file in picture order; a dependence on
    // scheduling would show up as differing bytes.
    EXPECT_EQ(readAll(one), readAll(four));
}

TEST_F(RadianceFile, RefusalsCreateNoFile)
{
    const Planar p = split(syntheticRadiance(16, 4));
    struct Refusal {
        const char* name;
        cv::Mat image;
        const float* luminance;
    };
    // Each entry breaks one condition and leaves the rest valid, so a refusal points to a single
    // check: planar layout, float depth, non-empty picture, luminance present.
    const Refusal refusals[] = {
        {"interleaved float picture", cv::Mat(4, 16, CV_32FC3, cv::Scalar::all(1)), p.luminance.data()},
        {"8-bit picture", cv::Mat(4, 16, CV_8UC3, cv::Scalar::all(1)), p.luminance.data()},
        {"empty picture", cv::Mat(), p.luminance.data()},
        {"no luminance table", p.image.mat(), nullptr},
    };
    for (const Refusal& r : refusals) {
        // The name is reused on purpose of no cleanup: a refusal must happen before the file is
        // opened, and a file left behind would fail the existence check.
        const std::string file = path("refused.hdr");
        EXPECT_FALSE(Vesk::writeRadianceFile(r.image, file.c_str(), r.luminance)) << r.name;
        EXPECT_FALSE(exists(file)) << r.name;
    }
    EXPECT_FALSE(Vesk::writeRadianceFile(p.image.mat(), nullptr, p.luminance.data()));
    const std::string missing = path("missing/folder.hdr");
    // Here the arguments are valid and opening the file is what fails, because the writer does not
    // create the missing folder.
    EXPECT_FALSE(Vesk::writeRadianceFile(p.image.mat(), missing.c_str(), p.luminance.data()));
    EXPECT_FALSE(exists(missing));
}

TEST(RadianceWriteFailure, FullDiskIsReported)
{
    // The header alone fits in the stream's buffer and fails only at the
    // close; a larger picture fails in the middle of the rows.
    for (const cv::Size size : {cv::Size(2, 1), cv::Size(400, 300)}) {
        const Planar p = split(syntheticRadiance(size.width, size.height));
        // On Linux, writes to /dev/full fail with a no-space error. Buffered output hides this
        // until a flush, so the result of the close has to count towards the return value as well
        // as that of each write.
        EXPECT_FALSE(Vesk::writeRadianceFile(p.image.mat(), "/dev/full", p.luminance.data())) << size;
    }
}

} // namespace
