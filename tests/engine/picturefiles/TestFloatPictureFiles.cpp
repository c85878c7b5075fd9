// OpenEXR and Radiance files as other tools write them: data windows that
// differ from the display window (overscan), luminance and chroma, layer-named
// channels, every storage of OpenEXR against OpenEXR's own decode and the
// reading FreeImage gave, Radiance files in every pixel order, and the
// refusals with their reasons.

#include "FloatPictureFixtures.h"
#include "TestImageFileLoaderSupport.h"

#include "picturefiles/ImageFileLoader.h"

#include <ImfBoxAttribute.h>
#include <ImfChromaticitiesAttribute.h>
#include <ImfCompressionAttribute.h>
#include <ImfDeepImageStateAttribute.h>
#include <ImfDoubleAttribute.h>
#include <ImfEnvmapAttribute.h>
#include <ImfFloatAttribute.h>
#include <ImfFloatVectorAttribute.h>
#include <ImfIntAttribute.h>
#include <ImfKeyCodeAttribute.h>
#include <ImfLineOrderAttribute.h>
#include <ImfMatrixAttribute.h>
#include <ImfOutputFile.h>
#include <ImfPreviewImage.h>
#include <ImfRationalAttribute.h>
#include <ImfStringAttribute.h>
#include <ImfStringVectorAttribute.h>
#include <ImfTileDescriptionAttribute.h>
#include <ImfTimeCodeAttribute.h>
#include <ImfVecAttribute.h>

#include <opencv2/core.hpp>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

using namespace TestSupport;
using namespace FloatPictureFixtures;
using Vesk::ImageFileDecodeOptions;
using Vesk::ImageFileDecodeResult;
namespace Loader = Vesk::ImageFileLoader;

namespace {

// Only the last letter of the name counts, so a layered name works like a plain one:
// "ViewLayer.Combined.G" gives 1, the same as "G". Names ending in anything other than R, G or B,
// such as A or Z, share index 3.
int channelIndex(const std::string& channel)
{
    // back() on an empty string is undefined, so an empty name is given a letter that matches no
    // colour and falls through to 3.
    const char last = channel.empty() ? '?' : channel.back();
    return last == 'R' ? 0 : last == 'G' ? 1 : last == 'B' ? 2 : 3;
}

// Exact in half precision over the windows used here (steps of 1/8, below 32).
float windowValue(const std::string& channel, int x, int y)
{
    // A slip of one column changes the value by 0.25, of one row by 0.125, and a swapped channel
    // by at least 4, so such a mistake shows in a plain comparison. For example G at (2, 4) is 0.5
    // + 0.5 + 0.5 + 4 = 5.5.
    return 0.5f + 0.25f * float(x) + 0.125f * float(y) + 4.0f * float(channelIndex(channel));
}

// A scene with some range for the storage rows: up to about 40.
float sceneValue(const std::string& channel, int x, int y)
{
    const int k = channelIndex(channel);
    // The product rises smoothly across the picture, and the modulo term lays a small pattern of 0
    // to 0.4 over it so that neighbouring samples do not follow a plain ramp. In the 71 x 46
    // pictures, B at the far corner (70, 45) is 0.02 * 71 * 14.5 * 2, about 41.2, and the pattern
    // adds 0 there.
    return 0.02f * float(1 + x) * (1.0f + 0.3f * float(y)) * (1.0f + 0.5f * float(k)) + float((x * 7 + y * 3) % 5) * 0.1f;
}

// Comparing bytes instead of numbers lets a NaN match the same NaN, which == would refuse, and
// tells 0 from -0. Two empty matrices of the same type count as equal, so a test that needs a
// picture has to assert its type or size beforehand.
bool sameBits(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are settled first because memcmp below takes its length from a alone and would
    // run past the rows of a smaller b.
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    // Rows are compared one at a time because a matrix that is a crop of a larger one has foreign
    // bytes between its rows.
    for (int y = 0; y < a.rows; ++y)
        if (std::memcmp(a.ptr(y), b.ptr(y), a.cols * a.elemSize()) != 0)
            return false;
    return true;
}

class FloatPictureFileTest : public ::testing::Test {
protected:
    // loadFull is set in both modes, so the preview flag is the only difference between two calls
    // on one path. The tests expect CV_32FC3 for the full picture and CV_8UC3 for the preview,
    // both with blue first.
    ImageFileDecodeResult decode(const QString& path, bool preview)
    {
        ImageFileDecodeOptions options;
        options.preview = preview;
        options.loadFull = true;
        return Loader::decodeImageFile(path, options);
    }

    // Only builds a path, as the std::string that the OpenEXR writers take; the tests turn it back
    // into a QString for the loader. Asking for the same name twice gives the same path, so a
    // later write replaces the earlier file.
    std::string file(const char* name) const { return m_dir.path(QString::fromLatin1(name)).toStdString(); }

    // Builds the whole message the loader reports, and the tests compare it for equality, so a
    // change of wording in the loader has to be repeated here and in the case tables. Both
    // arguments go into one arg() call, which keeps a "%2" inside the path from being taken for
    // the place of the reason.
    static QString refusal(const std::string& path, const QString& reason)
    {
        return QStringLiteral("Can not load image:%1: %2").arg(QString::fromStdString(path), reason);
    }

    // Members are destroyed in reverse order, so the FreeImage session, declared first, outlasts
    // the directory and the log recorder. Bitmaps are locals of the test bodies and are gone
    // before it ends.
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
    ImportLogRecorder m_log;
};

// ------------------------------------------------------- OpenEXR windows

struct WindowCase {
    // Becomes the last part of the test's name, so it has to be unique within its suite and made
    // of letters, digits and underscores.
    const char* name;
    // Both corners of a box belong to it: box(0, 0, 15, 9) is 16 x 10 pixels.
    Box2i display;
    Box2i data;
    bool tiled;
};

class ExrWindowTest : public FloatPictureFileTest, public ::testing::WithParamInterface<WindowCase> {};

// The picture is the display window: the data window's pixels where they
// fall inside it, 0 elsewhere, whatever sticks out left out.
TEST_P(ExrWindowTest, PictureIsTheDisplayWindow)
{
    const WindowCase& c = GetParam();
    const std::string path = file("window.exr");
    ExrLayout layout;
    layout.display = c.display;
    layout.data = c.data;
    layout.tiled = c.tiled;
    ASSERT_TRUE(writeExr(path, layout, {"R", "G", "B"}, windowValue));

    const ImageFileDecodeResult full = decode(QString::fromStdString(path), false);
    // The + 1 is needed because the maximum corner is part of the window: x from 10 to 25 is 16
    // columns.
    const cv::Size size(c.display.max.x - c.display.min.x + 1, c.display.max.y - c.display.min.y + 1);
    // The type is asserted before any pixel is looked at, since at<cv::Vec3f> on an empty or 8-bit
    // matrix would read memory that is not there. The loader's own reason is printed when this
    // fails.
    ASSERT_EQ(full.image.type(), CV_32FC3) << full.fileError.toStdString();
    ASSERT_EQ(full.image.size(), size);
    for (int row = 0; row < size.height; ++row)
        for (int column = 0; column < size.width; ++column) {
            // Rows and columns of the result count from the display window's corner, while the
            // file's values are functions of window coordinates. With the display window at (10,
            // 20), row 0, column 0 has to hold the value of x = 10, y = 20.
            const int x = c.display.min.x + column;
            const int y = c.display.min.y + row;
            // The data window's edges are inclusive too. For the data window (3, 2) to (10, 6) in
            // a display window at the origin, columns 3 to 10 of rows 2 to 6 hold samples and the
            // rest must be 0.
            const bool inData = x >= c.data.min.x && x <= c.data.max.x && y >= c.data.min.y && y <= c.data.max.y;
            // The result is in OpenCV's order, blue first, so the expected vector is built B, G, R
            // although the file is written from R, G, B.
            const cv::Vec3f expected = inData ? cv::Vec3f(windowValue("B", x, y), windowValue("G", x, y),
                                                          windowValue("R", x, y))
                                              : cv::Vec3f(0, 0, 0);
            // Half samples of 1/8 steps come back exactly.
            ASSERT_EQ(full.image.at<cv::Vec3f>(row, column), expected) << x << "," << y;
        }

    // Only type and size are checked, as tone mapping changes the values. The size matters even
    // where the two windows share no pixel: the preview must still be a whole picture, not an
    // empty one.
    const ImageFileDecodeResult preview = decode(QString::fromStdString(path), true);
    ASSERT_EQ(preview.image.type(), CV_8UC3) << preview.fileError.toStdString();
    EXPECT_EQ(preview.image.size(), size);
}

// The cases move one edge at a time or several together, so that a wrong offset and a wrong clip
// fail separately. In the last case the windows do not meet at all, and the file must still read,
// as a picture of zeros.
INSTANTIATE_TEST_SUITE_P(
    Windows, ExrWindowTest,
    ::testing::Values(WindowCase{"overscan_above_and_left", box(0, 0, 15, 9), box(-4, -3, 19, 12), false},
                      WindowCase{"overscan_tiled", box(0, 0, 15, 9), box(-4, -3, 19, 12), true},
                      WindowCase{"overscan_above_only", box(0, 0, 15, 9), box(0, -3, 15, 9), false},
                      WindowCase{"data_inside_display", box(0, 0, 15, 9), box(3, 2, 10, 6), false},
                      WindowCase{"data_past_right_and_bottom", box(0, 0, 15, 9), box(4, 2, 25, 12), false},
                      WindowCase{"data_left_of_display", box(0, 0, 15, 9), box(-4, 0, 10, 9), false},
                      WindowCase{"display_away_from_origin", box(10, 20, 25, 29), box(10, 20, 25, 29), false},
                      WindowCase{"data_apart_from_display", box(0, 0, 15, 9), box(100, 100, 110, 105), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A real scene written with overscan, as a compositing tool would: the
// display window shows exactly the pixels it held.
TEST_F(FloatPictureFileTest, RealSceneWithOverscanShowsTheDisplayWindow)
{
    // The scene is read through OpenEXR itself, not through the loader, so that the expected
    // pixels do not depend on the code under test.
    const std::string source = testData(QStringLiteral("courtyard_256x128.exr")).toStdString();
    const cv::Mat scene = openExrDecode(source);
    ASSERT_EQ(scene.size(), cv::Size(256, 128));
    // Display window: the middle 200 x 100; the data window spans the scene.
    const std::string path = file("courtyard_overscan.exr");
    ExrLayout layout;
    layout.display = box(0, 0, 199, 99);
    // The margins are half of what is left over: (256 - 200) / 2 = 28 columns and (128 - 100) / 2
    // = 14 rows. The window therefore runs from -28 to 227 and from -14 to 113, which is 256 x 128
    // again.
    layout.data = box(-28, -14, 227, 113);
    ASSERT_TRUE(writeExr(path, layout, {"R", "G", "B"}, [&](const std::string& c, int x, int y) {
        // The offsets bring window coordinates back to matrix indices: x = -28 is column 0 and y =
        // -14 is row 0. 2 - channelIndex turns R, G, B (0, 1, 2) into OpenCV's positions 2, 1, 0;
        // a fourth channel would give -1, so this writer serves these three only.
        return scene.at<cv::Vec3f>(y + 14, x + 28)[2 - channelIndex(c)];
    }));

    const ImageFileDecodeResult full = decode(QString::fromStdString(path), false);
    ASSERT_EQ(full.image.size(), cv::Size(200, 100)) << full.fileError.toStdString();
    // The scene's samples are half already: they come back exactly.
    EXPECT_TRUE(sameBits(full.image, scene(cv::Rect(28, 14, 200, 100)).clone()));
    EXPECT_EQ(decode(QString::fromStdString(path), true).image.size(), cv::Size(200, 100));
}

// FreeImage's own loading is never handed a data window outside the display
// window, where its plug-in writes outside its bitmap.
TEST_F(FloatPictureFileTest, FreeImageLoadRefusesOverscan)
{
    const std::string path = file("overscan.exr");
    ExrLayout layout;
    layout.display = box(0, 0, 15, 9);
    layout.data = box(-4, -3, 19, 12);
    ASSERT_TRUE(writeExr(path, layout, {"R", "G", "B"}, windowValue));
    // This is the same layout that decodeImageFile reads in the window cases above. loadBitmap
    // hands out a FreeImage bitmap instead, and has to return none for such a file in either mode.
    for (bool preview : {false, true}) {
        Bitmap bitmap(Loader::loadBitmap(QString::fromStdString(path), preview));
        EXPECT_FALSE(bitmap);
    }
}

// A header may claim any display window; the picture is refused before
// anything of that size is allocated.
TEST_F(FloatPictureFileTest, HugeDisplayWindowIsRefusedWithItsSize)
{
    struct Huge {
        Box2i display;
        const char* size;
    };
    // The first window is large both ways: 100000 * 100000 is 10 thousand million pixels. The
    // second is a single row whose width, 1000000000 + 1000000000 + 1 = 2000000001, still fits an
    // int but lies far past the pixel limit, so the limit has to be applied to it as well.
    for (const Huge& h : {Huge{box(0, 0, 99999, 99999), "100000 x 100000"},
                          Huge{box(-1000000000, 0, 1000000000, 0), "2000000001 x 1"}}) {
        SCOPED_TRACE(h.size);
        const std::string path = file("huge.exr");
        ExrLayout layout;
        layout.display = h.display;
        // One stored pixel keeps the file tiny, so the claimed size comes from the header alone.
        layout.data = box(0, 0, 0, 0);
        ASSERT_TRUE(writeExr(path, layout, {"R", "G", "B"}, windowValue));
        // A preview gets no exception: it is refused with the same words as the full picture.
        for (bool preview : {false, true}) {
            const ImageFileDecodeResult result = decode(QString::fromStdString(path), preview);
            EXPECT_TRUE(result.image.empty());
            EXPECT_EQ(result.fileError,
                      refusal(path, QStringLiteral("the picture is %1 pixels, more than the 120000000 pixels that "
                                                   "can be read")
                                        .arg(QLatin1String(h.size))));
        }
    }
}

// A header attribute whose size runs past the end of the file is refused
// before OpenEXR fills memory of that size for it.
TEST_F(FloatPictureFileTest, AttributeLongerThanTheFileIsRefusedWithItsName)
{
    const std::string path = file("attribute.exr");
    ExrLayout layout;
    layout.display = layout.data = box(0, 0, 7, 3);
    ASSERT_TRUE(writeExr(path, layout, {"R", "G", "B"}, windowValue));
    QByteArray bytes = readAll(QString::fromStdString(path));
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // It is twice 11 letters and a zero, 24 bytes: the attribute's name followed by its type,
    // which here are the same word.
    const QByteArray attribute("compression\0compression\0", 24);
    // An OpenEXR header stores an attribute as name, type, a four-byte size and then the value, so
    // the size begins right after the bytes searched for. A search that finds nothing gives -1,
    // which the next assertion stops before anything is overwritten.
    const int at = bytes.indexOf(attribute);
    ASSERT_GT(at, 0);
    // Size 0x7FFFFFF0, little-endian.
    bytes.replace(at + attribute.size(), 4, QByteArray("\xF0\xFF\xFF\x7F", 4));
    ASSERT_TRUE(writeAll(QString::fromStdString(path), bytes));

    const ImageFileDecodeResult result = decode(QString::fromStdString(path), false);
    EXPECT_TRUE(result.image.empty());
    // 0x7FFFFFF0 is 2147483632. It is still positive as a signed 32-bit number, so a check for
    // negative sizes alone would let it through.
    EXPECT_EQ(result.fileError, refusal(path, QStringLiteral("the header gives its attribute \"compression\" "
                                                             "2147483632 bytes, more than the file holds")));
}

// Before OpenEXR reads a file its headers are followed as OpenEXR reads
// them, and a value whose reading does not end at its given size is
// refused: an attribute of every type OpenEXR knows, as OpenEXR writes it,
// passes that, and so does a preview image in the header.
TEST_F(FloatPictureFileTest, AttributesOfEveryTypeRead)
{
    const std::string path = file("attributes.exr");
    // This constructor sets both the display and the data window to 6 x 4, so the windows play no
    // part in the result.
    Imf::Header header(6, 4);
    for (const char* name : {"R", "G", "B"})
        header.channels().insert(name, Imf::Channel(Imf::HALF));
    header.insert("box2f", Imf::Box2fAttribute(Imath::Box2f(Imath::V2f(0.5f, 1), Imath::V2f(2, 3))));
    header.insert("box2i", Imf::Box2iAttribute(box(1, 2, 3, 4)));
    header.insert("chromaticities", Imf::ChromaticitiesAttribute(Imf::Chromaticities()));
    // Stored under a name of its own because "compression" is the attribute that sets how the
    // file's pixels are packed. otherLineOrder below keeps clear of "lineOrder" for the same
    // reason.
    header.insert("otherCompression", Imf::CompressionAttribute(Imf::PIZ_COMPRESSION));
    header.insert("deepImageState", Imf::DeepImageStateAttribute(Imf::DIS_TIDY));
    header.insert("double", Imf::DoubleAttribute(2.5));
    header.insert("envmap", Imf::EnvmapAttribute(Imf::ENVMAP_CUBE));
    header.insert("float", Imf::FloatAttribute(1.5f));
    header.insert("floatvector", Imf::FloatVectorAttribute({1.0f, 2.0f, 3.0f}));
    header.insert("int", Imf::IntAttribute(7));
    header.insert("keycode", Imf::KeyCodeAttribute(Imf::KeyCode(1, 2, 3, 4, 5, 4, 64)));
    header.insert("otherLineOrder", Imf::LineOrderAttribute(Imf::DECREASING_Y));
    header.insert("m33d", Imf::M33dAttribute(Imath::M33d()));
    header.insert("m33f", Imf::M33fAttribute(Imath::M33f()));
    header.insert("m44d", Imf::M44dAttribute(Imath::M44d()));
    header.insert("m44f", Imf::M44fAttribute(Imath::M44f()));
    header.insert("rational", Imf::RationalAttribute(Imf::Rational(24000, 1001)));
    header.insert("string", Imf::StringAttribute("a camera"));
    header.insert("emptyString", Imf::StringAttribute(""));
    header.insert("stringvector", Imf::StringVectorAttribute({"left", "", "right"}));
    // The tile description that makes a file tiled is called "tiles"; under this other name it is
    // only a value in the header and the file stays a scanline file.
    header.insert("tiledesc", Imf::TileDescriptionAttribute(Imf::TileDescription(32, 16, Imf::MIPMAP_LEVELS)));
    header.insert("timecode", Imf::TimeCodeAttribute(Imf::TimeCode(1, 2, 3, 4)));
    header.insert("v2d", Imf::V2dAttribute(Imath::V2d(1, 2)));
    header.insert("v2f", Imf::V2fAttribute(Imath::V2f(1, 2)));
    header.insert("v2i", Imf::V2iAttribute(V2i(1, 2)));
    header.insert("v3d", Imf::V3dAttribute(Imath::V3d(1, 2, 3)));
    header.insert("v3f", Imf::V3fAttribute(Imath::V3f(1, 2, 3)));
    header.insert("v3i", Imf::V3iAttribute(Imath::V3i(1, 2, 3)));
    Imf::PreviewImage preview(3, 2);
    // The preview image is an attribute with its own layout, a width and a height followed by four
    // bytes a pixel, so it exercises a separate path through the header.
    header.setPreviewImage(preview);
    std::vector<half> pixels(6 * 4 * 3, half(0.5f));
    {
        // The inner block matters: the file is completed when out is destroyed, and the decoding
        // below needs it complete.
        Imf::OutputFile out(path.c_str(), header);
        Imf::FrameBuffer frame;
        // The three channels lie interleaved in one buffer. Channel c starts c halves in, the next
        // pixel is 3 * 2 = 6 bytes on and the next row 6 * 6 = 36 bytes on.
        for (int c = 0; c < 3; ++c)
            frame.insert(c == 0 ? "R" : c == 1 ? "G" : "B",
                         Imf::Slice(Imf::HALF, reinterpret_cast<char*>(pixels.data() + c), 3 * sizeof(half),
                                    6 * 3 * sizeof(half)));
        out.setFrameBuffer(frame);
        out.writePixels(4);
    }
    for (bool preview : {false, true}) {
        // The size is enough here, because a refused header would leave the image empty and so
        // fail the comparison.
        const ImageFileDecodeResult result = decode(QString::fromStdString(path), preview);
        EXPECT_EQ(result.image.size(), cv::Size(6, 4)) << result.fileError.toStdString();
    }
}

// ---------------------------------------------- OpenEXR channel choices

struct LuminanceCase {
    const char* name;
    // Flags for OpenEXR's RGBA writer, which is given red, green and blue and makes the luminance
    // and chroma channels from them.
    Imf::RgbaChannels channels;
};

class ExrLuminanceTest : public FloatPictureFileTest, public ::testing::WithParamInterface<LuminanceCase> {};

// Luminance with or without chroma comes out as OpenEXR's RGBA interface
// makes it, every row of it.
TEST_P(ExrLuminanceTest, ReadsAsOpenExrTurnsItIntoRgb)
{
    const std::string path = file("luminance.exr");
    // The colours differ by 0.3 from channel to channel, so there is real chroma to store: at (0,
    // 0) R is 0.1, G 0.4 and B 0.7. Alpha is a constant 0.5 and has no place in the three-channel
    // result.
    ASSERT_TRUE(writeRgbaExr(path, 16, 10, GetParam().channels, [](const std::string& c, int x, int y) {
        return c == "A" ? 0.5f : 0.1f * float(x + 1) + 0.05f * float(y) + 0.3f * float(channelIndex(c));
    }));
    // The reference is decoded from the same file, so what is lost in storing luminance and chroma
    // is in both pictures and they can be compared bit for bit.
    const cv::Mat expected = openExrRgbaDecode(path);

    const ImageFileDecodeResult full = decode(QString::fromStdString(path), false);
    ASSERT_EQ(full.image.type(), CV_32FC3) << full.fileError.toStdString();
    EXPECT_TRUE(sameBits(full.image, expected));
    // No black last row, and grey stays grey without chroma.
    const cv::Vec3f last = full.image.at<cv::Vec3f>(9, 8);
    // Green was written here as 0.1 * 9 + 0.05 * 9 + 0.3 = 1.65. The bound of 0.5 sits far below
    // that and far above the 0 of a row that was not filled.
    EXPECT_GT(last[1], 0.5f);
    // WRITE_C is one bit of both WRITE_YC and WRITE_YCA, so this holds only for the files without
    // chroma, where the three colours have to be equal exactly.
    if (!(GetParam().channels & Imf::WRITE_C)) {
        EXPECT_TRUE(last[0] == last[1] && last[2] == last[1]);
    }

    const ImageFileDecodeResult preview = decode(QString::fromStdString(path), true);
    ASSERT_EQ(preview.image.type(), CV_8UC3) << preview.fileError.toStdString();
    EXPECT_EQ(preview.image.size(), cv::Size(16, 10));
}

INSTANTIATE_TEST_SUITE_P(Channels, ExrLuminanceTest,
                         ::testing::Values(LuminanceCase{"luminance_chroma", Imf::WRITE_YC},
                                           LuminanceCase{"luminance_chroma_alpha", Imf::WRITE_YCA},
                                           LuminanceCase{"luminance_only", Imf::WRITE_Y},
                                           LuminanceCase{"luminance_alpha", Imf::WRITE_YA}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LayerCase {
    const char* name;
    // Written with windowValue, which goes by the last letter, so a layer's R holds the same
    // values as a plain R. Two layers with the same letters hold the same pixels, and could not be
    // told apart by value.
    std::vector<std::string> channels;
    const char* reason; // empty: read as the picture
};

class ExrLayerTest : public FloatPictureFileTest, public ::testing::WithParamInterface<LayerCase> {};

// Channels named after layers, as Blender writes them: the one layer with
// R, G and B is the picture; otherwise the file is refused with the reason.
TEST_P(ExrLayerTest, OneColourLayerIsReadOthersAreRefusedWithTheReason)
{
    const LayerCase& c = GetParam();
    const std::string path = file("layers.exr");
    ExrLayout layout;
    layout.display = layout.data = box(0, 0, 11, 7);
    ASSERT_TRUE(writeExr(path, layout, c.channels, windowValue));

    for (bool preview : {false, true}) {
        const ImageFileDecodeResult result = decode(QString::fromStdString(path), preview);
        // The first character decides the branch. A refusal must leave no image and give this
        // exact reason in both modes; continue then skips the checks meant for a picture.
        if (*c.reason) {
            EXPECT_TRUE(result.image.empty());
            EXPECT_EQ(result.fileError, refusal(path, QString::fromLatin1(c.reason)));
            continue;
        }
        ASSERT_FALSE(result.image.empty()) << result.fileError.toStdString();
        EXPECT_EQ(result.image.size(), cv::Size(12, 8));
        if (!preview) {
            // The bottom right corner is R = 0.5 + 2.75 + 0.875 = 4.125, G = 8.125 and B = 12.125.
            // Had the depth or alpha channel been taken for a colour, it would show as 16.125.
            EXPECT_EQ(result.image.at<cv::Vec3f>(7, 11),
                      cv::Vec3f(windowValue("B", 11, 7), windowValue("G", 11, 7), windowValue("R", 11, 7)));
        }
    }
}

// The refusals name channels in the order OpenEXR keeps them, sorted by name, not in the order
// they were written: layer_without_blue is written R then G but reported G then R.
INSTANTIATE_TEST_SUITE_P(
    Layers, ExrLayerTest,
    ::testing::Values(
        LayerCase{"blender_view_layer",
                  {"ViewLayer.Combined.R", "ViewLayer.Combined.G", "ViewLayer.Combined.B", "ViewLayer.Combined.A",
                   "ViewLayer.Depth.Z"},
                  ""},
        LayerCase{"two_colour_layers",
                  {"ViewLayer.Combined.R", "ViewLayer.Combined.G", "ViewLayer.Combined.B", "ViewLayer.Diffuse.R",
                   "ViewLayer.Diffuse.G", "ViewLayer.Diffuse.B"},
                  "2 layers hold R, G and B channels (ViewLayer.Combined, ViewLayer.Diffuse) and the file has no R, "
                  "G and B of its own, so which layer is the picture is not known"},
        LayerCase{"depth_only", {"Z"}, "no R, G, B or Y channel to read (the file has Z)"},
        LayerCase{"layer_without_blue",
                  {"ViewLayer.Combined.R", "ViewLayer.Combined.G", "ViewLayer.Depth.Z"},
                  "no R, G, B or Y channel to read (the file has ViewLayer.Combined.G, ViewLayer.Combined.R, "
                  "ViewLayer.Depth.Z)"}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------- OpenEXR storage, as before

struct StorageCase {
    // The cases below are filled by position, and secondPart and alpha are neighbouring bools, so
    // swapping two values or inserting a field between them would still compile and quietly test
    // something else.
    const char* name;
    Imf::Compression compression;
    Imf::PixelType type;
    bool tiled;
    Imf::LevelMode levels;
    bool secondPart;
    bool alpha;
    Imf::LineOrder lineOrder;
};

// Fills in what the plain scanline cases share: untiled, one level, no second part, no alpha, rows
// from the top. Only cases that depart from this are written out in full in the table.
StorageCase scanlines(const char* name, Imf::Compression compression, Imf::PixelType type)
{
    return {name, compression, type, false, Imf::ONE_LEVEL, false, false, Imf::INCREASING_Y};
}

class ExrStorageTest : public FloatPictureFileTest, public ::testing::WithParamInterface<StorageCase> {};

// Files whose data window is their display window read exactly as OpenEXR
// decodes them and as FreeImage read them before; previews are tone-mapped
// exactly as FreeImage's own bitmap was.
TEST_P(ExrStorageTest, ReadsAsOpenExrDecodesItAndAsBefore)
{
    const StorageCase& c = GetParam();
    const std::string path = file("storage.exr");
    ExrLayout layout;
    // 71 x 46 pixels do not divide evenly into the blocks OpenEXR packs. ZIP takes 16 rows at a
    // time, which leaves a last block of 14, and B44 works on 4 x 4 pixels, which leaves 3 columns
    // and 2 rows over.
    layout.display = layout.data = box(0, 0, 70, 45);
    layout.compression = c.compression;
    layout.type = c.type;
    layout.tiled = c.tiled;
    layout.levels = c.levels;
    layout.secondPart = c.secondPart;
    layout.lineOrder = c.lineOrder;
    std::vector<std::string> channels = {"R", "G", "B"};
    // The result is still expected to have three channels, so the extra channel must neither shift
    // the colours nor appear in the picture.
    if (c.alpha)
        channels.push_back("A");
    ASSERT_TRUE(writeExr(path, layout, channels, sceneValue));

    // The references come from the written file and not from sceneValue, because B44, DWAA and
    // DWAB lose precision, as do half samples and PXR24 with float ones. Every reader gets the
    // same stored bytes, so exact equality can still be asked for.
    const cv::Mat decoded = openExrDecode(path);
    // One bitmap serves both comparisons: turned into a matrix for the full picture, and
    // tone-mapped for the preview.
    Bitmap before(FreeImage_Load(FIF_EXR, path.c_str(), 0));
    ASSERT_TRUE(before);
    const ImageFileDecodeResult full = decode(QString::fromStdString(path), false);
    ASSERT_EQ(full.image.type(), CV_32FC3) << full.fileError.toStdString();
    EXPECT_TRUE(sameBits(full.image, decoded));
    EXPECT_TRUE(sameBits(full.image, Loader::floatBitmapToImage(before.get())));

    const ImageFileDecodeResult preview = decode(QString::fromStdString(path), true);
    ASSERT_EQ(preview.image.type(), CV_8UC3) << preview.fileError.toStdString();
    // Exact equality means that the preview path must use the same tone mapping on the same float
    // values; even a rounding difference of one grey level fails.
    EXPECT_TRUE(sameBits(preview.image, Loader::toneMapFloatBitmap(before.get(), 0)));
}

// The half rows go through ten kinds of compression and the float rows through five. The last five
// cases each change one thing besides: mipmapped tiles, ripmapped tiles, a second part, an alpha
// channel, or rows stored from the bottom.
INSTANTIATE_TEST_SUITE_P(
    Storage, ExrStorageTest,
    ::testing::Values(scanlines("none_half", Imf::NO_COMPRESSION, Imf::HALF),
                      scanlines("rle_half", Imf::RLE_COMPRESSION, Imf::HALF),
                      scanlines("zips_half", Imf::ZIPS_COMPRESSION, Imf::HALF),
                      scanlines("zip_half", Imf::ZIP_COMPRESSION, Imf::HALF),
                      scanlines("piz_half", Imf::PIZ_COMPRESSION, Imf::HALF),
                      scanlines("pxr24_half", Imf::PXR24_COMPRESSION, Imf::HALF),
                      scanlines("b44_half", Imf::B44_COMPRESSION, Imf::HALF),
                      scanlines("b44a_half", Imf::B44A_COMPRESSION, Imf::HALF),
                      scanlines("dwaa_half", Imf::DWAA_COMPRESSION, Imf::HALF),
                      scanlines("dwab_half", Imf::DWAB_COMPRESSION, Imf::HALF),
                      scanlines("none_float", Imf::NO_COMPRESSION, Imf::FLOAT),
                      scanlines("zip_float", Imf::ZIP_COMPRESSION, Imf::FLOAT),
                      scanlines("piz_float", Imf::PIZ_COMPRESSION, Imf::FLOAT),
                      scanlines("pxr24_float", Imf::PXR24_COMPRESSION, Imf::FLOAT),
                      scanlines("dwab_float", Imf::DWAB_COMPRESSION, Imf::FLOAT),
                      StorageCase{"tiled_mipmaps", Imf::ZIP_COMPRESSION, Imf::HALF, true, Imf::MIPMAP_LEVELS, false,
                                  false, Imf::INCREASING_Y},
                      StorageCase{"tiled_ripmaps_float", Imf::PIZ_COMPRESSION, Imf::FLOAT, true, Imf::RIPMAP_LEVELS,
                                  false, false, Imf::INCREASING_Y},
                      StorageCase{"two_parts", Imf::ZIP_COMPRESSION, Imf::HALF, false, Imf::ONE_LEVEL, true, false,
                                  Imf::INCREASING_Y},
                      StorageCase{"with_alpha", Imf::ZIP_COMPRESSION, Imf::HALF, false, Imf::ONE_LEVEL, false, true,
                                  Imf::INCREASING_Y},
                      StorageCase{"decreasing_rows", Imf::ZIP_COMPRESSION, Imf::HALF, false, Imf::ONE_LEVEL, false,
                                  false, Imf::DECREASING_Y}),
    [](const auto& info) { return std::string(info.param.name); });

// Negative, infinite and NaN samples pass as they are, as they always did.
TEST_F(FloatPictureFileTest, SpecialSamplesPassUnchanged)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Held in the order of the columns they go to: column 0 is NaN, column 2 is -inf and column 3
    // is -1.5.
    const float special[5] = {nan, inf, -inf, -1.5f, 1e30f};
    const std::string path = file("special.exr");
    ExrLayout layout;
    layout.display = layout.data = box(0, 0, 7, 3);
    // Full float is needed for 1e30, as a half ends at 65504 and would turn it into infinity.
    layout.type = Imf::FLOAT;
    ASSERT_TRUE(writeExr(path, layout, {"R", "G", "B"}, [&](const std::string& c, int x, int y) {
        // Only red in row 1, columns 0 to 4, is special. The test on x comes before the lookup and
        // keeps it inside the array of five.
        return c == "R" && y == 1 && x < 5 ? special[x] : windowValue(c, x, y);
    }));
    Bitmap before(FreeImage_Load(FIF_EXR, path.c_str(), 0));
    ASSERT_TRUE(before);
    const ImageFileDecodeResult full = decode(QString::fromStdString(path), false);
    ASSERT_EQ(full.image.type(), CV_32FC3) << full.fileError.toStdString();
    // Position 2 is red. NaN is not equal even to itself, so it needs isnan where the next checks
    // can use equality.
    EXPECT_TRUE(std::isnan(full.image.at<cv::Vec3f>(1, 0)[2]));
    EXPECT_EQ(full.image.at<cv::Vec3f>(1, 2)[2], -inf);
    EXPECT_EQ(full.image.at<cv::Vec3f>(1, 3)[2], -1.5f);
    // The comparison by bytes also covers the samples not named above, +inf and 1e30, as well as
    // the ordinary ones around them.
    EXPECT_TRUE(sameBits(full.image, Loader::floatBitmapToImage(before.get())));
    EXPECT_TRUE(sameBits(decode(QString::fromStdString(path), true).image, Loader::toneMapFloatBitmap(before.get(), 0)));
}

// A render's fireflies: a few NaN and infinite samples among a scene. The
// preview is tone-mapped with the statistics of the finite pixels (one
// infinite sample used to make it black): it is the preview of the same
// scene with those pixels mended, but for themselves. The full picture
// keeps them as they are (SpecialSamplesPassUnchanged).
TEST_F(FloatPictureFileTest, NonFiniteSamplesLeaveThePreviewAsTheScenesOwn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Firefly {
        int x;
        int y;
        const char* channel;
        float value;
    };
    // Column, row, channel, value. The five lie in five different pixels, two of them side by
    // side, and one channel is bad in each: the other two channels of the same pixel stay ordinary
    // numbers.
    const Firefly fireflies[] = {{3, 2, "R", inf}, {40, 20, "G", nan}, {17, 30, "B", -inf}, {60, 5, "R", nan},
                                 {61, 5, "G", inf}};
    // Returns the function that writeExr calls for its samples. withFireflies is captured by copy
    // because it is a parameter and is gone once scene returns; the array is captured by reference
    // and lives as long as the test.
    auto scene = [&](bool withFireflies) {
        return [&, withFireflies](const std::string& c, int x, int y) {
            for (const Firefly& f : fireflies)
                if (withFireflies && f.x == x && f.y == y && c == f.channel)
                    return f.value;
            return sceneValue(c, x, y);
        };
    };
    ExrLayout layout;
    layout.display = layout.data = box(0, 0, 70, 45);
    layout.type = Imf::FLOAT;
    const std::string path = file("fireflies.exr");
    const std::string mended = file("mended.exr");
    ASSERT_TRUE(writeExr(path, layout, {"R", "G", "B"}, scene(true)));
    ASSERT_TRUE(writeExr(mended, layout, {"R", "G", "B"}, scene(false)));

    const cv::Mat expected = decode(QString::fromStdString(mended), true).image;
    ASSERT_EQ(expected.type(), CV_8UC3);
    Bitmap bitmap(FreeImage_Load(FIF_EXR, path.c_str(), 0));
    ASSERT_TRUE(bitmap);
    // The same demand is made of both ways to a preview: the loader's own decoding, and tone
    // mapping of a bitmap that FreeImage loaded.
    for (const cv::Mat& preview :
         {decode(QString::fromStdString(path), true).image, Loader::toneMapFloatBitmap(bitmap.get(), 0)}) {
        ASSERT_EQ(preview.size(), expected.size());
        const cv::Scalar mean = cv::mean(preview);
        // Guards the comparison below, which two black pictures would pass with a difference of 0.
        // The sum of the three channel means has to exceed 100.
        EXPECT_GT(mean[0] + mean[1] + mean[2], 100.0);
        // The mended scene's own values of the five pixels move its
        // statistics a little from those of the other 3261: two grey
        // levels at most elsewhere (one infinite sample made it all 0).
        cv::Mat difference;
        // absdiff works without a sign, so 3 against 5 gives 2 and not a wrapped 254.
        cv::absdiff(preview, expected, difference);
        // The five pixels are blanked in the difference, since what a NaN or infinite sample
        // itself looks like in the preview is not compared here. at() takes the row first, hence y
        // before x.
        for (const Firefly& f : fireflies)
            difference.at<cv::Vec3b>(f.y, f.x) = cv::Vec3b(0, 0, 0);
        double largest = 0;
        // minMaxLoc takes a single channel only, so the three are laid side by side first; the
        // result is the worst difference in any channel of any pixel.
        cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
        EXPECT_LE(largest, 2.0);
    }
}

// The scenes of the tests' data, stored as ZIP half: as OpenEXR decodes them
// and as FreeImage read them.
TEST_F(FloatPictureFileTest, RealScenesReadAsBefore)
{
    for (const char* name : {"courtyard_256x128.exr", "forest_256x128.exr"}) {
        SCOPED_TRACE(name);
        const QString path = testData(QString::fromLatin1(name));
        // FreeImage and OpenEXR take the path as bytes, so it is put into the system's file name
        // encoding, while the loader gets the QString itself.
        const QByteArray native = QFile::encodeName(path);
        Bitmap before(FreeImage_Load(FIF_EXR, native.constData(), 0));
        ASSERT_TRUE(before);
        const cv::Mat full = decode(path, false).image;
        EXPECT_TRUE(sameBits(full, openExrDecode(native.toStdString())));
        EXPECT_TRUE(sameBits(full, Loader::floatBitmapToImage(before.get())));
        EXPECT_TRUE(sameBits(decode(path, true).image, Loader::toneMapFloatBitmap(before.get(), 0)));
    }
}

// ------------------------------------------------- Radiance pixel orders

// A 7 x 4 picture whose every pixel differs and holds no symmetry.
cv::Mat orderPicture()
{
    // Each pixel tells where it belongs: green is 1 + row and red 1 + column, so row 3, column 6
    // is (0.5, 4, 7) in blue, green, red. Width and height differ too, so a picture left lying on
    // its side shows in its size.
    cv::Mat picture(4, 7, CV_32FC3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            picture.at<cv::Vec3f>(y, x) = cv::Vec3f(0.5f, 1.0f + float(y), 1.0f + float(x));
    return picture;
}

struct OrderCase {
    const char* name;
    // The two axes of the resolution line without their counts. The first is the one that changes
    // slowest in the file, and its sign gives the direction: "-Y +X" is rows from the top, each
    // from left to right.
    const char* marks;
};

class RadianceOrderTest : public FloatPictureFileTest, public ::testing::WithParamInterface<OrderCase> {};

// Whatever order the file stores its pixels in, the picture comes upright:
// the same as the file of the usual order, full and preview.
TEST_P(RadianceOrderTest, ReadsUprightAsTheUsualOrder)
{
    const cv::Mat picture = orderPicture();
    const QString usual = m_dir.path(QStringLiteral("usual.hdr"));
    const QString stored = m_dir.path(QStringLiteral("stored.hdr"));
    ASSERT_TRUE(writeAll(usual, QByteArray::fromStdString(radianceBytes(picture, "-Y +X"))));
    ASSERT_TRUE(writeAll(stored, QByteArray::fromStdString(radianceBytes(picture, GetParam().marks))));

    // The usual file is checked against known numbers before it serves as the reference, since two
    // readings wrong in the same way would agree.
    const ImageFileDecodeResult expected = decode(usual, false);
    ASSERT_EQ(expected.image.size(), cv::Size(7, 4));
    // RGBE keeps these small whole numbers to within a 64th.
    EXPECT_NEAR(expected.image.at<cv::Vec3f>(3, 6)[2], 7.0f, 1.0f / 64);
    // The bound follows from the shared exponent. The largest channel of this pixel is 7, so its
    // channels are counted in steps of 8 / 256 = 1/32, and half a step is 1/64.
    EXPECT_NEAR(expected.image.at<cv::Vec3f>(3, 6)[1], 4.0f, 1.0f / 64);
    const ImageFileDecodeResult full = decode(stored, false);
    ASSERT_EQ(full.image.type(), CV_32FC3) << full.fileError.toStdString();
    // Equality can be exact although RGBE rounds, because both files are made from one picture and
    // hold the same rounded pixels in another order.
    EXPECT_TRUE(sameBits(full.image, expected.image));
    const ImageFileDecodeResult preview = decode(stored, true);
    ASSERT_EQ(preview.image.type(), CV_8UC3) << preview.fileError.toStdString();
    EXPECT_TRUE(sameBits(preview.image, decode(usual, true).image));
}

// With X named first the file stores columns, so its scanlines are 4 pixels long and there are 7
// of them. These four orders need rows and columns exchanged, the four with Y first at most a
// mirroring.
INSTANTIATE_TEST_SUITE_P(Orders, RadianceOrderTest,
                         ::testing::Values(OrderCase{"rows_from_top_left_to_right", "-Y +X"},
                                           OrderCase{"rows_from_top_right_to_left", "-Y -X"},
                                           OrderCase{"rows_from_bottom_right_to_left", "+Y -X"},
                                           OrderCase{"rows_from_bottom_left_to_right", "+Y +X"},
                                           OrderCase{"columns_from_left_top_down", "+X -Y"},
                                           OrderCase{"columns_from_right_top_down", "-X -Y"},
                                           OrderCase{"columns_from_right_bottom_up", "-X +Y"},
                                           OrderCase{"columns_from_left_bottom_up", "+X +Y"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Run-length coded scanlines (FreeImage writes them) read upright too: the
// same bytes stored bottom row first, right to left, are the picture turned
// half round.
TEST_F(FloatPictureFileTest, RunLengthCodedRadianceTurnsUpright)
{
    // Radiance scanlines are run-length coded only from 8 pixels wide, so the 7-pixel picture of
    // the order cases would not do here.
    Bitmap bitmap = makeRgbF(40, 24, [](int x, int y, FIRGBF& p) {
        p.red = 1.0f + 0.1f * float(x);
        p.green = 0.5f + 0.2f * float(y);
        p.blue = float((x + y) % 3);
    });
    const QString usual = m_dir.path(QStringLiteral("usual.hdr"));
    ASSERT_TRUE(save(FIF_HDR, bitmap.get(), usual));
    QByteArray bytes = readAll(usual);
    // The search includes the line end, so the match is the whole tail of the resolution line, 12
    // bytes, and the assertion stops the test if FreeImage wrote the line in another form.
    const int line = bytes.indexOf("-Y 24 +X 40\n");
    ASSERT_GT(line, 0);
    // The replacement has the same length and only the two signs differ, so the coded pixels
    // behind it stay where they are.
    bytes.replace(line, 12, "+Y 24 -X 40\n");
    const QString turned = m_dir.path(QStringLiteral("turned.hdr"));
    ASSERT_TRUE(writeAll(turned, bytes));

    const cv::Mat expected = decode(usual, false).image;
    ASSERT_EQ(expected.size(), cv::Size(40, 24));
    cv::Mat halfRound;
    // -1 mirrors both axes, which is a half turn: the first stored pixel, at row 0, column 0 of
    // the usual file, goes to row 23, column 39.
    cv::flip(expected, halfRound, -1);
    EXPECT_TRUE(sameBits(decode(turned, false).image, halfRound));
}

struct HeaderCase {
    const char* name;
    std::string bytes;
    const char* reason; // empty: read as the usual file
};

class RadianceHeaderTest : public FloatPictureFileTest, public ::testing::WithParamInterface<HeaderCase> {};

// 24 bytes, four for each of the 3 x 2 pixels. sizeof counts the closing zero as well, which is
// why header() takes one off.
const char kPixels[] = "\x80\x80\x80\x81\x80\x80\x80\x81\x80\x80\x80\x81\x80\x80\x80\x81\x80\x80\x80\x81\x80\x80\x80"
                       "\x81";

// Headers FreeImage cannot read are refused with the reason; the quirks it
// reads stay read.
TEST_P(RadianceHeaderTest, RefusalsSayWhy)
{
    const HeaderCase& c = GetParam();
    const QString path = m_dir.path(QStringLiteral("header.hdr"));
    ASSERT_TRUE(writeAll(path, QByteArray::fromStdString(c.bytes)));
    for (bool preview : {false, true}) {
        const ImageFileDecodeResult result = decode(path, preview);
        if (*c.reason) {
            EXPECT_TRUE(result.image.empty());
            EXPECT_EQ(result.fileError, refusal(path.toStdString(), QString::fromLatin1(c.reason)));
        } else {
            // The size alone shows that the file was read, since a refusal leaves the image empty.
            EXPECT_EQ(result.image.size(), cv::Size(3, 2)) << result.fileError.toStdString();
        }
    }
}

// The blank line that ends a Radiance header comes from the "\n" after lines, so lines must be
// empty or end in a line end of its own. resolution has to bring its line end too, or the pixels
// would run into it.
std::string header(const std::string& lines, const std::string& resolution)
{
    return "#?RADIANCE\n" + lines + "\n" + resolution + std::string(kPixels, sizeof kPixels - 1);
}

const std::string kRgbe = "FORMAT=32-bit_rle_rgbe\n";

// 4294967299 is 2^32 + 3 and would pass for a width of 3 if cut to 32 bits. The 240 bytes are 20
// scanlines of at least 12: a 4-byte start, then for each of the four components one 2-byte run,
// which can cover 30 pixels. The comment line of 70000 letters is there to outgrow 64 KiB, which
// is 65536 bytes. The last three cases are irregular but must read.
INSTANTIATE_TEST_SUITE_P(
    Headers, RadianceHeaderTest,
    ::testing::Values(
        HeaderCase{"no_pixel_format", header("", "-Y 2 +X 3\n"),
                   "the Radiance header names no pixel format (FORMAT=32-bit_rle_rgbe)"},
        HeaderCase{"xyze_pixels", header("FORMAT=32-bit_rle_xyze\n", "-Y 2 +X 3\n"),
                   "the Radiance pixel format \"32-bit_rle_xyze\" is not read, only 32-bit_rle_rgbe"},
        HeaderCase{"windows_line_ends",
                   "#?RADIANCE\r\nFORMAT=32-bit_rle_rgbe\r\n\r\n-Y 2 +X 3\r\n" + std::string(kPixels, 24),
                   "the lines of the Radiance header end in CR LF"},
        HeaderCase{"same_axis_twice", header(kRgbe, "-Y 2 +Y 3\n"),
                   "the Radiance resolution line \"-Y 2 +Y 3\" is not understood"},
        HeaderCase{"no_pixels_in_a_row", header(kRgbe, "-Y 2 +X 0\n"),
                   "the Radiance resolution line \"-Y 2 +X 0\" is not understood"},
        HeaderCase{"small_letters", header(kRgbe, "-y 2 +x 3\n"),
                   "the Radiance resolution line \"-y 2 +x 3\" is not understood"},
        HeaderCase{"count_missing", header(kRgbe, "-Y 2 +X\n"),
                   "the Radiance resolution line \"-Y 2 +X\" is not understood"},
        HeaderCase{"count_past_int", header(kRgbe, "-Y 2 +X 4294967299\n"),
                   "the Radiance resolution line \"-Y 2 +X 4294967299\" is not understood"},
        HeaderCase{"file_ends_in_header", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n",
                   "the file ends inside the Radiance header"},
        HeaderCase{"header_without_end", "#?RADIANCE\n# " + std::string(70000, 'x') + "\n\n-Y 2 +X 3\n",
                   "the Radiance header does not end within its first 64 KiB"},
        HeaderCase{"huge_picture", header(kRgbe, "-Y 100000 +X 100000\n"),
                   "the picture is 100000 x 100000 pixels, more than the 120000000 pixels that can be read"},
        HeaderCase{"pixels_cut_short", header(kRgbe, "-Y 20 +X 30\n"),
                   "the file holds 24 bytes of pixels, fewer than the 240 that its 20 scanlines of 30 pixels take at "
                   "the least"},
        // Enough bytes for a coded scanline, but a literal run of no pixels.
        HeaderCase{"run_of_no_pixels",
                   "#?RADIANCE\n" + kRgbe + "\n-Y 1 +X 30\n" + std::string("\x02\x02\x00\x1e\x00\x00", 6) +
                       std::string(64, '\x81'),
                   "the Radiance pixel data could not be decoded"},
        HeaderCase{"text_after_the_counts", header(kRgbe, "-Y 2 +X 3 from a scanner\n"), ""},
        HeaderCase{"counts_with_plus", header(kRgbe, "-Y +2 +X +3\n"), ""},
        HeaderCase{"exposure_and_spaces", header("EXPOSURE=2.0\n" + kRgbe, "-Y  2\t+X  3\n"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
