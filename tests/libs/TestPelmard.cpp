// The OpenEXR library as the save node uses it: loaded with dlopen from the
// program folder, writeEXR found by name, files read back with OpenEXR.

#include "Pelmard.h"

#include "ExrScene.h"
#include "MergeSplit.h"
#include "OutsideLibrary.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The library is loaded on the first call and the same handle serves the later calls in the
// process, since a function-local static is initialised once.
const OutsideLibrary& library()
{
    static OutsideLibrary pelmard("libPelmard.so");
    return pelmard;
}

WriteEXRFunc writeExr() { return library().entry<WriteEXRFunc>("writeEXR"); }

// The entry's pointer is called without a check, so this relies on the fixture's SetUp having
// found it. Planes go in as blue, green, red, followed by the luminance that multiplies them.
int write(const std::string& path, const MergeSplit& s)
{
    return writeExr()(path.c_str(), s.plane(0), s.plane(1), s.plane(2), s.luminance.data(), s.width, s.height);
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string rather than a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmard-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        // An empty path means mkdtemp failed and there is no folder to remove.
        if (!m_path.empty())
            std::filesystem::remove_all(m_path);
    }
    std::string file(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// One file read back: its header and its channels as floats (blue, green,
// red planes, like the input).
struct ExrContents {
    Imf::Header header;
    std::vector<float> planes[3];
};

// Reads with OpenEXR itself, so the result does not depend on the library under test. A file that
// is absent or malformed makes InputFile throw, which gtest reports as a failure of the running
// test.
ExrContents readBack(const std::string& path)
{
    Imf::InputFile file(path.c_str());
    // The header is copied because the file closes when this function returns.
    ExrContents c{file.header(), {}};
    const Imath::Box2i window = file.header().dataWindow();
    // The bounds of a data window are inclusive: 0 to 255 means 256 columns, hence the + 1.
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    Imf::FrameBuffer frame;
    const char* names[3] = {"B", "G", "R"};
    for (int k = 0; k < 3; ++k) {
        // The -1 stays in samples that readPixels does not write. The vectors must not be resized
        // after this, because the frame buffer keeps raw pointers into them.
        c.planes[k].assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1.0f);
        // Asking for FLOAT makes OpenEXR convert half samples while reading, so both kinds of file
        // compare the same way. Make shifts the base pointer so that the window's first pixel
        // lands on element 0, even if the window does not start at the origin.
        frame.insert(names[k], Imf::Slice::Make(Imf::FLOAT, c.planes[k].data(), window, sizeof(float),
                                                sizeof(float) * static_cast<std::size_t>(width)));
    }
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
    return c;
}

// Returns the names and leaves in type the pixel type of the last channel listed. A header without
// channels leaves type untouched, which is why callers start from UINT, a value that none of them
// expects.
std::set<std::string> channelNames(const Imf::Header& header, Imf::PixelType* type)
{
    std::set<std::string> names;
    for (Imf::ChannelList::ConstIterator i = header.channels().begin(); i != header.channels().end(); ++i) {
        names.insert(i.name());
        *type = i.channel().type;
    }
    return names;
}

// Half keeps 11 significant bits: rounding moves a normal value by at most
// 2^-11 of itself; below half's normal range (6.1e-5) steps are 2^-24.
void expectWithinHalfPrecision(const ExrContents& c, const MergeSplit& s)
{
    // The count is shared by the three channels, so a badly wrong picture stops after five
    // messages instead of printing one per sample.
    int failures = 0;
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < s.pixels() && failures < 5; ++i) {
            const float want = s.product(i, k);
            // For 1.0 the limit is 2^-11, about 0.00049. Below 2^-14 the relative part drops under
            // 2^-25, half of a 2^-24 step, and that floor takes over.
            const float tolerance = std::max(want * 0x1p-11f, 0x1p-25f);
            // Written as a negated <= so that a NaN fails: a comparison with NaN is false, whereas
            // a plain > would let it pass.
            if (!(std::fabs(c.planes[k][i] - want) <= tolerance)) {
                ADD_FAILURE() << "pixel " << i << " channel " << k << ": read " << c.planes[k][i] << ", want " << want;
                ++failures;
            }
        }
}

class Pelmard : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the bodies can call the entry
    // without testing it again.
    void SetUp() override { ASSERT_NE(writeExr(), nullptr) << "writeEXR not found in " << library().path(); }
    TempFolder m_folder;
};

TEST(PelmardLibrary, ExportsOnlyWriteExr)
{
    ASSERT_TRUE(library().loaded()) << library().error();
    EXPECT_NE(library().symbol("writeEXR"), nullptr);
    const std::set<std::string> code = library().exportedCode();
    // An empty set points to a failed symbol listing, which is reported apart from a wrong set of
    // exports.
    ASSERT_FALSE(code.empty()) << "nm found no code in " << library().path();
    EXPECT_EQ(code, (std::set<std::string>{"writeEXR"}));
}

TEST_F(Pelmard, CourtyardReadsBackAsHalfWithinItsPrecision)
{
    const MergeSplit s = splitLikeMerge(readExrScene(BRIVANE_TEST_DATA_DIR "/courtyard_256x128.exr"));
    const std::string path = m_folder.file("courtyard.exr");
    ASSERT_EQ(write(path, s), 0);
    const ExrContents c = readBack(path);

    Imf::PixelType type = Imf::UINT;
    EXPECT_EQ(channelNames(c.header, &type), (std::set<std::string>{"B", "G", "R"}));
    EXPECT_EQ(type, Imf::HALF);
    EXPECT_EQ(c.header.compression(), Imf::PIZ_COMPRESSION);
    EXPECT_EQ(c.header.lineOrder(), Imf::INCREASING_Y);
    // find returns end when the attribute is absent, so this requires a header without
    // chromaticities.
    EXPECT_EQ(c.header.find("chromaticities"), c.header.end());
    const Imath::Box2i window = c.header.dataWindow();
    EXPECT_EQ(window.min, Imath::V2i(0, 0));
    EXPECT_EQ(window.max, Imath::V2i(255, 127));
    EXPECT_EQ(c.header.displayWindow(), window);
    expectWithinHalfPrecision(c, s);
}

TEST_F(Pelmard, ValueBeyondHalfMakesAFloatFileWithExactValues)
{
    // The picture has 45 pixels; index 17 is row 1, column 8. Dividing by its luminance below
    // makes the red product come out at about 1e5.
    MergeSplit s = splitLikeMerge(syntheticRadiance(9, 5));
    // 1e5 lies beyond half's 65504: the whole file becomes 32-bit float.
    s.plane(2)[17] = 1e5f / s.luminance[17];
    const std::string path = m_folder.file("float.exr");
    ASSERT_EQ(write(path, s), 0);
    const ExrContents c = readBack(path);
    Imf::PixelType type = Imf::UINT;
    channelNames(c.header, &type);
    EXPECT_EQ(type, Imf::FLOAT);
    // Exact equality is fair here: a float file stores the product unrounded, and product() is
    // computed from the changed plane, so rounding in the division above does not matter.
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < s.pixels(); ++i)
            ASSERT_EQ(c.planes[k][i], s.product(i, k)) << "pixel " << i << " channel " << k;
}

TEST_F(Pelmard, LargestHalfStaysHalf)
{
    MergeSplit s = splitLikeMerge(syntheticRadiance(4, 4));
    for (int k = 0; k < 3; ++k)
        s.plane(k)[5] = 1.0f;
    // With the three ratios at 1 the products are exactly 65504, the largest finite half, so the
    // limit itself must not trigger the switch to float.
    s.luminance[5] = 65504.0f;
    const std::string path = m_folder.file("edge.exr");
    ASSERT_EQ(write(path, s), 0);
    const ExrContents c = readBack(path);
    Imf::PixelType type = Imf::UINT;
    channelNames(c.header, &type);
    EXPECT_EQ(type, Imf::HALF);
    EXPECT_EQ(c.planes[1][5], 65504.0f);
}

// NaN, infinities and negative values read 0, in a half file and in a float
// file alike.
class PelmardInvalidValues : public Pelmard, public testing::WithParamInterface<bool> {};

TEST_P(PelmardInvalidValues, ReadZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    MergeSplit s = splitLikeMerge(syntheticRadiance(6, 2));
    // Pixel 0 is black already; the others are lit.
    s.plane(0)[1] = nan;
    s.plane(1)[2] = -0.5f;
    s.plane(2)[3] = inf;
    // A bad luminance spoils the whole pixel, so pixels 4 and 5 are checked in three channels,
    // while a bad ratio spoils just its own channel.
    s.luminance[4] = -2.0f;
    s.luminance[5] = nan;
    s.plane(0)[6] = 0.0f;
    s.luminance[6] = inf; // 0 x infinity is NaN
    // The last of the 12 pixels gets a luminance far above 65504, so the same checks also run on a
    // float file.
    if (GetParam())
        s.luminance[11] = 1e6f;
    const std::string path = m_folder.file("invalid.exr");
    ASSERT_EQ(write(path, s), 0);
    const ExrContents c = readBack(path);
    EXPECT_EQ(c.planes[0][1], 0.0f);
    EXPECT_EQ(c.planes[1][2], 0.0f);
    EXPECT_EQ(c.planes[2][3], 0.0f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c.planes[k][4], 0.0f) << k;
        EXPECT_EQ(c.planes[k][5], 0.0f) << k;
    }
    EXPECT_EQ(c.planes[0][6], 0.0f);
    // The pixels' other channels are kept.
    EXPECT_GT(c.planes[1][1], 0.0f);
    EXPECT_GT(c.planes[2][2], 0.0f);
    EXPECT_GT(c.planes[1][3], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Files, PelmardInvalidValues, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Float" : "Half"; });

// Sizes around PIZ's 32-row blocks, and a tall picture written in several
// strips.
class PelmardSizes : public Pelmard, public testing::WithParamInterface<cv::Size> {};

// 33x65 makes two full blocks of 32 rows and one of a single row; 3x9000 makes 281 full blocks and
// one of 8 rows.
TEST_P(PelmardSizes, ReadBackWithinHalfPrecision)
{
    const MergeSplit s = splitLikeMerge(syntheticRadiance(GetParam().width, GetParam().height));
    const std::string path = m_folder.file("odd.exr");
    ASSERT_EQ(write(path, s), 0);
    const ExrContents c = readBack(path);
    const Imath::Box2i window = c.header.dataWindow();
    EXPECT_EQ(window.max, Imath::V2i(s.width - 1, s.height - 1));
    expectWithinHalfPrecision(c, s);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PelmardSizes,
                         testing::Values(cv::Size(1, 1), cv::Size(7, 3), cv::Size(33, 65), cv::Size(3, 9000),
                                         cv::Size(4099, 2)),
                         [](const testing::TestParamInfo<cv::Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(Pelmard, BadArgumentsAreRefusedWithoutAFile)
{
    const MergeSplit s = splitLikeMerge(syntheticRadiance(4, 3));
    const std::string path = m_folder.file("refused.exr");
    const char* p = path.c_str();
    const float* b = s.plane(0);
    const float* g = s.plane(1);
    const float* r = s.plane(2);
    const float* l = s.luminance.data();
    struct Case {
        const char* name;
        int result;
    };
    const WriteEXRFunc w = writeExr();
    // The calls run in order while the array is being built, before the checks below. The last
    // size is 2^31 + 65536 pixels, too many for a signed 32-bit count.
    const Case cases[] = {
        {"no path", w(nullptr, b, g, r, l, 4, 3)},
        {"empty path", w("", b, g, r, l, 4, 3)},
        {"no blue", w(p, nullptr, g, r, l, 4, 3)},
        {"no green", w(p, b, nullptr, r, l, 4, 3)},
        {"no red", w(p, b, g, nullptr, l, 4, 3)},
        {"no luminance", w(p, b, g, r, nullptr, 4, 3)},
        {"zero width", w(p, b, g, r, l, 0, 3)},
        {"zero height", w(p, b, g, r, l, 4, 0)},
        {"negative width", w(p, b, g, r, l, -4, 3)},
        // The planes are never read: the size is refused first.
        {"more than 2^31 pixels", w(p, b, g, r, l, 65536, 32769)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, -1) << c.name;
        EXPECT_FALSE(exists(path)) << c.name;
    }
}

TEST_F(Pelmard, UnwritableFilesAreReported)
{
    const MergeSplit s = splitLikeMerge(syntheticRadiance(4, 3));
    const std::string missing = m_folder.file("missing/folder.exr");
    // Failures to create or write the file return -2, distinct from the -1 for bad arguments. The
    // parent folder is not created on the caller's behalf.
    EXPECT_EQ(write(missing, s), -2);
    EXPECT_FALSE(exists(missing));
    // A full disk: a small file fails when it is flushed at the close, a
    // larger one in the middle of its pixels.
    EXPECT_EQ(write("/dev/full", s), -2);
    EXPECT_EQ(write("/dev/full", splitLikeMerge(syntheticRadiance(300, 200))), -2);
}

TEST_F(Pelmard, StartsOpenExrThreadPoolWhenItHasNoThreads)
{
    const unsigned hardware = std::thread::hardware_concurrency();
    if (hardware == 0)
        GTEST_SKIP() << "the number of hardware threads is unknown";
    // The thread count is global to OpenEXR, so the value found here is put back at the end for
    // later tests. Seeing the change from this side requires the test and the loaded library to
    // share one copy of OpenEXR.
    const int before = Imf::globalThreadCount();
    Imf::setGlobalThreadCount(0);
    const MergeSplit s = splitLikeMerge(syntheticRadiance(5, 5));
    ASSERT_EQ(write(m_folder.file("pool.exr"), s), 0);
    EXPECT_EQ(Imf::globalThreadCount(), static_cast<int>(hardware));
    // A pool the host has set up is left as it is.
    Imf::setGlobalThreadCount(2);
    ASSERT_EQ(write(m_folder.file("pool.exr"), s), 0);
    EXPECT_EQ(Imf::globalThreadCount(), 2);
    Imf::setGlobalThreadCount(before);
}

} // namespace
