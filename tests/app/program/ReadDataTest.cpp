// ReadData with a fake converter first on PATH (tests/app/program/FakeDcraw.cpp):
// the converter's arguments, the pictures it sends and the ways it fails.

#include "ReadData.h"

#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <memory>

namespace {

// Runs ReadData with a fake dcraw found first on PATH and checks the command line it gets, the
// image made from its output and the null result on failure. A test calls send() to store the
// converter's output, then read(), which wraps the returned image in an owning pointer. The fake
// leaves its arguments and process id in the record folder, where arguments() and converterPid()
// pick them up after the run. Settings reach the fake through environment variables, which belong
// to the whole process and are therefore undone in TearDown().
struct ImageRelease {
    // cvReleaseImage wants the address of the pointer and sets it to null, so it is given the
    // local copy.
    void operator()(IplImage* image) const { cvReleaseImage(&image); }
};
using Image = std::unique_ptr<IplImage, ImageRelease>;

// The size is passed as text so that tests can also build broken headers: "2 2" gives P6, 2 2 and
// 255 on three lines, and "x 2" puts a letter where the width belongs.
QByteArray header(const char* size, const char* maximum = "255") { return QByteArray("P6\n") + size + "\n" + maximum + "\n"; }

class ReadDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bin.isValid());
        ASSERT_TRUE(m_record.isValid());
        ASSERT_TRUE(QFile::link(QStringLiteral(FAKE_DCRAW_PATH), m_bin.filePath(QStringLiteral("dcraw"))));
        m_path = qgetenv("PATH");
        // The link's folder goes in front, so the fake is found before a real dcraw that may be
        // installed.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ":" + m_path);
        qputenv("FAKE_DCRAW_RECORD", QFile::encodeName(m_record.path()));
        // The space in the name would show up as two recorded arguments if the path were split on
        // its way to the converter.
        m_raw = m_record.filePath(QStringLiteral("IMG 0001.NEF"));
    }

    void TearDown() override
    {
        qputenv("PATH", m_path);
        // A value left set, such as the "hang" of one test, would change how the fake behaves in
        // the next.
        for (const char* name : {"FAKE_DCRAW_RECORD", "FAKE_DCRAW_OUTPUT", "FAKE_DCRAW_ERRORS", "FAKE_DCRAW_THEN"})
            qunsetenv(name);
    }

    // What the converter writes to standard output.
    void send(const QByteArray& bytes)
    {
        const QString file = m_record.filePath(QStringLiteral("output"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
        // The fake gets a file name and not the bytes, because an environment variable cannot hold
        // the zero bytes found in picture data.
        qputenv("FAKE_DCRAW_OUTPUT", QFile::encodeName(file));
    }

    Image read(int quality = 0, int bits = 8, int whiteBalance = 0)
    {
        return Image(ReadData(QFile::encodeName(m_raw).constData(), quality, bits, whiteBalance));
    }

    QStringList arguments() const
    {
        QFile file(m_record.filePath(QStringLiteral("args")));
        // No record file means that the fake did not run; the marker lets a test expect exactly
        // that.
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not started>")};
        QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
        // The text ends in a line break, so splitting leaves an empty entry at the end: "-c" and
        // "-h", each with its break, give three entries.
        lines.removeLast();
        return lines;
    }

    pid_t converterPid() const
    {
        QFile file(m_record.filePath(QStringLiteral("pid")));
        // Gives 0 when nothing was recorded. Callers must rule that out before using kill(), for
        // which 0 means the caller's whole process group.
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().toInt()) : 0;
    }

    QTemporaryDir m_bin;
    QTemporaryDir m_record;
    QByteArray m_path;
    QString m_raw;
};

// Twelve bytes fill a picture of 2 x 2 pixels with three samples of one byte.
const QByteArray kPixels8 = QByteArray::fromHex("0102030405060708090a0b0c");

} // namespace

struct ArgumentCase {
    const char* name;
    int quality;
    int bits;
    int whiteBalance;
    QStringList options;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second Test base
// beside the fixture's.
class ConverterArguments : public ReadDataTest, public ::testing::WithParamInterface<ArgumentCase> { };

TEST_P(ConverterArguments, OptionsThenTheAbsolutePath)
{
    const ArgumentCase& c = GetParam();
    // One pixel has three samples, so 3 bytes are sent, or 6 at 16 bits. For 12 bits the converter
    // is still expected to send one byte a sample.
    send(header("1 1", c.bits == 16 ? "65535" : "255") + QByteArray(c.bits == 16 ? 6 : 3, '\x7f'));
    EXPECT_TRUE(read(c.quality, c.bits, c.whiteBalance));
    EXPECT_EQ(arguments(), QStringList({QStringLiteral("-c")}) + c.options + QStringList({m_raw}));
}

// Quality -1 asks for half size, 0 to 3 pass through, and the values outside, 7 and -2, become 0.
// Only 16 bits adds -4, and a white balance other than 0 adds -w, negative ones included.
INSTANTIATE_TEST_SUITE_P(
    Options, ConverterArguments,
    ::testing::Values(ArgumentCase{"HalfSize", -1, 8, 0, {"-h"}}, ArgumentCase{"QualityZero", 0, 8, 0, {"-q", "0"}},
                      ArgumentCase{"QualityThree", 3, 8, 0, {"-q", "3"}},
                      ArgumentCase{"QualitySevenIsZero", 7, 8, 0, {"-q", "0"}},
                      ArgumentCase{"QualityMinusTwoIsZero", -2, 8, 0, {"-q", "0"}},
                      ArgumentCase{"TwelveBitsGiveNoFour", 1, 12, 0, {"-q", "1"}},
                      ArgumentCase{"SixteenBitsAndCameraWhiteBalance", 3, 16, 1, {"-q", "3", "-4", "-w"}},
                      ArgumentCase{"AnyNonZeroWhiteBalance", 2, 8, -5, {"-q", "2", "-w"}}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

TEST_F(ReadDataTest, RelativePathIsMadeAbsolute)
{
    send(header("1 1") + "abc");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_record.path()));
    // The leading dash is the point: passed on as it stands, the name would look like an option to
    // the converter.
    Image image(ReadData("-rf.nef", 0, 8, 0));
    QDir::setCurrent(previous);
    EXPECT_TRUE(image);
    EXPECT_EQ(arguments().last(), m_record.filePath(QStringLiteral("-rf.nef")));
}

TEST_F(ReadDataTest, EightBitPictureHasPackedRows)
{
    // Asking for 12 bits must give the same 8-bit image as asking for 8.
    for (int bits : {8, 12}) {
        SCOPED_TRACE(bits);
        send(header("2 2") + kPixels8);
        Image image = read(0, bits);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 2);
        EXPECT_EQ(image->depth, IPL_DEPTH_8U);
        EXPECT_EQ(image->nChannels, 3);
        EXPECT_EQ(image->align, 1);
        // Two pixels of three bytes make 6. With rows padded to 4 bytes it would be 8, and the
        // comparison of 12 bytes in one piece would run into padding.
        EXPECT_EQ(image->widthStep, 6);
        EXPECT_EQ(QByteArray(image->imageData, 12), kPixels8);
        EXPECT_EQ(arguments().count(QStringLiteral("-4")), 0);
    }
}

// The converter's 16-bit samples come high byte first, while the image holds them in the machine's
// own order. On a little-endian machine 12 34 left unswapped would read as 0x3412.
TEST_F(ReadDataTest, SixteenBitSamplesAreSwappedIncludingAnOddCount)
{
    // 3 x 1 pixels: nine samples, an odd count.
    send(header("3 1", "65535") + QByteArray::fromHex("1234" "0001" "ff00" "abcd" "0000" "ffff" "8000" "0080" "7f7f"));
    Image image = read(0, 16);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->depth, IPL_DEPTH_16U);
    // Three pixels of three samples of two bytes.
    EXPECT_EQ(image->widthStep, 18);
    const auto* samples = reinterpret_cast<const quint16*>(image->imageData);
    const quint16 expected[9] = {0x1234, 0x0001, 0xff00, 0xabcd, 0x0000, 0xffff, 0x8000, 0x0080, 0x7f7f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(samples[i], expected[i]) << "sample " << i;
}

TEST_F(ReadDataTest, ComplaintsOnStandardErrorAreNotMixedIntoThePicture)
{
    qputenv("FAKE_DCRAW_ERRORS", "dcraw: warning: this is not a picture\n");
    send(header("2 2") + kPixels8);
    Image image = read();
    ASSERT_TRUE(image);
    EXPECT_EQ(QByteArray(image->imageData, 12), kPixels8);
}

TEST_F(ReadDataTest, OtherHeaderEndsTheConverter)
{
    send("P5\n2 2\n255\n" + kPixels8);
    // The fake stays alive after its output, so ReadData has to end it; waiting for it to exit
    // would hang.
    qputenv("FAKE_DCRAW_THEN", "hang");
    EXPECT_FALSE(read());
    const pid_t converter = converterPid();
    ASSERT_GT(converter, 0);
    // Ended and reaped: the process is gone.
    EXPECT_EQ(::kill(converter, 0), -1);
    // Signal 0 sends nothing and just looks the process up. A dead child that was not reaped would
    // still be found, so this error shows that it was waited for too.
    EXPECT_EQ(errno, ESRCH);
}

struct BadOutput {
    const char* name;
    QByteArray bytes;
};

class BadConverterOutput : public ReadDataTest, public ::testing::WithParamInterface<BadOutput> { };

TEST_P(BadConverterOutput, GivesNull)
{
    send(GetParam().bytes);
    EXPECT_FALSE(read());
}

// The rows cut the output off at successive points of the header and then one byte short of the 12
// pixel bytes. The huge number does not fit in 64 bits. Comment lines are allowed by the PPM
// format but are refused here, and the endless line has no break at which reading could stop.
INSTANTIATE_TEST_SUITE_P(
    Outputs, BadConverterOutput,
    ::testing::Values(BadOutput{"Nothing", QByteArray()}, BadOutput{"CutInTheMagic", "P"},
                      BadOutput{"CutInTheWidth", "P6\n2"}, BadOutput{"CutInTheHeight", "P6\n2 2"},
                      BadOutput{"CutInTheMaximum", "P6\n2 2\n25"},
                      BadOutput{"CutInThePixels", header("2 2") + kPixels8.left(11)},
                      BadOutput{"NoPixels", header("2 2")}, BadOutput{"WidthZero", header("0 2") + kPixels8},
                      BadOutput{"HeightZero", header("2 0") + kPixels8},
                      BadOutput{"NoDigits", header("x 2") + kPixels8},
                      BadOutput{"Width70000", header("70000 1") + kPixels8},
                      BadOutput{"Height70000", header("1 70000") + kPixels8},
                      BadOutput{"HugeNumber", header("99999999999999999999 1") + kPixels8},
                      BadOutput{"CommentLine", "P6\n# made by hand\n2 2\n255\n" + kPixels8},
                      BadOutput{"MagicWithCarriageReturn", "P6\r\n2 2\n255\n" + kPixels8},
                      BadOutput{"EndlessMagicLine", QByteArray(100000, 'P')},
                      BadOutput{"ComplaintInsteadOfAPicture", "Cannot decode file IMG 0001.NEF\n"}),
    [](const ::testing::TestParamInfo<BadOutput>& info) { return std::string(info.param.name); });

TEST_F(ReadDataTest, NoConverterGivesNull)
{
    QTemporaryDir empty;
    // Replaces PATH instead of extending it, so an installed dcraw cannot be found either;
    // TearDown() puts the old value back.
    qputenv("PATH", QFile::encodeName(empty.path()));
    send(header("1 1") + "abc");
    EXPECT_FALSE(read());
    EXPECT_EQ(arguments(), QStringList({QStringLiteral("<not started>")}));
}

TEST_F(ReadDataTest, NullOrEmptyPathGivesNull)
{
    // A good picture stands ready, so a null result must come from the path.
    send(header("1 1") + "abc");
    EXPECT_EQ(ReadData(nullptr, 0, 8, 0), nullptr);
    EXPECT_EQ(ReadData("", 0, 8, 0), nullptr);
}

TEST(ReadDataExport, FoundByItsPlainName)
{
    // A C++ function is normally exported under a mangled name. Finding it by the plain one needs
    // C linkage and an entry in the dynamic symbol table.
    void* symbol = ::dlsym(RTLD_DEFAULT, "ReadData");
    EXPECT_EQ(symbol, reinterpret_cast<void*>(&ReadData));
}
