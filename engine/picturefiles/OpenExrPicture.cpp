#include "picturefiles/OpenExrPicture.h"

#include "picturefiles/OpenExrFileChecks.h"
#include "picturefiles/PictureSizeLimit.h"

#include "ReadOnlyFile.h"
#include "ReadOnlyFileDevice.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>
#include <Iex.h>

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace Vesk {
namespace OpenExrReader {

namespace {

using Imath::Box2i;
using Imath::V2i;
using OpenExrFileChecks::Span;
using OpenExrFileChecks::extent;
using OpenExrFileChecks::shared;

// Rows of a data window wider than the display window go through a scratch
// strip of about this many pixels.
constexpr std::int64_t kStripPixels = std::int64_t(1) << 20;

// At most this many channel or layer names go into a refusal.
constexpr int kNamesShown = 8;

enum class Kind { None, Rgb, Luminance };

struct ChannelChoice {
    Kind kind = Kind::None;
    std::string prefix;  // "" or a layer name with its dot
    QString reason;      // why nothing is read, for Kind::None
};

bool hasRgb(const Imf::ChannelList& channels, const std::string& prefix)
{
    return channels.findChannel(prefix + "R") && channels.findChannel(prefix + "G") &&
           channels.findChannel(prefix + "B");
}

QString nameList(const std::vector<std::string>& names)
{
    QStringList shown;
    for (size_t i = 0; i < names.size() && i < size_t(kNamesShown); ++i)
        shown << QString::fromStdString(names[i]);
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > size_t(kNamesShown))
        text += QStringLiteral(" and %1 more").arg(names.size() - size_t(kNamesShown));
    return text;
}

ChannelChoice chooseChannels(const Imf::ChannelList& channels)
{
    ChannelChoice choice;
    if (channels.findChannel("R") || channels.findChannel("G") || channels.findChannel("B")) {
        choice.kind = Kind::Rgb;
        return choice;
    }
    if (channels.findChannel("Y")) {
        choice.kind = Kind::Luminance;
        return choice;
    }
    std::set<std::string> layers;
    channels.layers(layers);
    std::vector<std::string> coloured;
    for (const std::string& layer : layers)
        if (hasRgb(channels, layer + "."))
            coloured.push_back(layer);
    if (coloured.size() == 1) {
        choice.kind = Kind::Rgb;
        choice.prefix = coloured.front() + ".";
        return choice;
    }
    if (coloured.size() > 1) {
        choice.reason = QStringLiteral("%1 layers hold R, G and B channels (%2) and the file has no R, G and B "
                                       "of its own, so which layer is the picture is not known")
                            .arg(coloured.size())
                            .arg(nameList(coloured));
        return choice;
    }
    std::vector<std::string> names;
    for (Imf::ChannelList::ConstIterator i = channels.begin(); i != channels.end(); ++i)
        names.emplace_back(i.name());
    choice.reason = names.empty()
        ? QStringLiteral("the file has no channels")
        : QStringLiteral("no R, G, B or Y channel to read (the file has %1)").arg(nameList(names));
    return choice;
}

// Blue, green and red of the file's pixel (x, y) go to
// `first` + (x - origin.x) * 12 + (y - origin.y) * rowBytes; channels the
// file lacks are filled with 0.
Imf::FrameBuffer bgrFrame(const std::string& prefix, float* first, V2i origin, size_t rowBytes)
{
    static const char* const names[3] = {"B", "G", "R"};
    Imf::FrameBuffer frame;
    for (int c = 0; c < 3; ++c)
        frame.insert(prefix + names[c],
                     Imf::Slice::Make(Imf::FLOAT, first + c, origin, 0, 0, 3 * sizeof(float), rowBytes));
    return frame;
}

void readRgb(Imf::InputFile& file, const std::string& prefix, const Box2i& display, cv::Mat& canvas)
{
    const Box2i data = file.header().dataWindow();
    const Span rows = shared(data.min.y, data.max.y, display.min.y, display.max.y);
    const Span columns = shared(data.min.x, data.max.x, display.min.x, display.max.x);
    if (rows.empty() || columns.empty())
        return;
    if (columns.first == data.min.x && columns.last == data.max.x) {
        // Every column of the data window lies on the canvas: straight in.
        file.setFrameBuffer(bgrFrame(prefix, canvas.ptr<float>(0), display.min, canvas.step));
        file.readPixels(rows.first, rows.last);
        return;
    }
    // OpenEXR writes whole rows of the data window: those that stick out of
    // the display window go through a strip and only their shared part is
    // kept.
    const std::int64_t width = extent(data.min.x, data.max.x);
    const int stripRows = int(std::clamp<std::int64_t>(kStripPixels / width, 1, rows.size()));
    cv::Mat strip(stripRows, int(width), CV_32FC3);
    const int fromX = columns.first - data.min.x;
    const int toX = columns.first - display.min.x;
    for (std::int64_t y = rows.first; y <= rows.last; y += stripRows) {
        const int first = int(y);
        const int last = int(std::min<std::int64_t>(rows.last, y + stripRows - 1));
        file.setFrameBuffer(bgrFrame(prefix, strip.ptr<float>(0), V2i(data.min.x, first), strip.step));
        file.readPixels(first, last);
        const int count = last - first + 1;
        strip(cv::Rect(fromX, 0, columns.size(), count))
            .copyTo(canvas(cv::Rect(toX, first - display.min.y, columns.size(), count)));
    }
}

// The base address at which OpenEXR finds pixel (x, y) at
// `first` + (x - originX) + (y - originY) * width. Computed on integers: far
// from the origin, pointer arithmetic would leave the address space.
Imf::Rgba* rgbaBase(Imf::Rgba* first, int originX, int originY, std::int64_t width)
{
    const std::int64_t offset = std::int64_t(originX) + std::int64_t(originY) * width;
    return reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::uintptr_t>(first) -
                                        std::uintptr_t(offset) * sizeof(Imf::Rgba));
}

// Luminance and chroma come out of OpenEXR's RGBA reader as half red, green
// and blue, a strip at a time.
void readLuminance(Imf::IStream& stream, const Box2i& display, cv::Mat& canvas, bool& hasAlpha)
{
    stream.seekg(0);
    Imf::RgbaInputFile file(stream, Imf::globalThreadCount());
    hasAlpha = (file.channels() & Imf::WRITE_A) != 0;
    const Box2i data = file.dataWindow();
    const Span rows = shared(data.min.y, data.max.y, display.min.y, display.max.y);
    const Span columns = shared(data.min.x, data.max.x, display.min.x, display.max.x);
    if (rows.empty() || columns.empty())
        return;
    const std::int64_t width = extent(data.min.x, data.max.x);
    const int stripRows = int(std::clamp<std::int64_t>(kStripPixels / width, 1, rows.size()));
    std::vector<Imf::Rgba> strip(size_t(width) * size_t(stripRows));
    for (std::int64_t y = rows.first; y <= rows.last; y += stripRows) {
        const int first = int(y);
        const int last = int(std::min<std::int64_t>(rows.last, y + stripRows - 1));
        file.setFrameBuffer(rgbaBase(strip.data(), data.min.x, first, width), 1, size_t(width));
        file.readPixels(first, last);
        for (int row = first; row <= last; ++row) {
            const Imf::Rgba* src = strip.data() + size_t(row - first) * size_t(width) + (columns.first - data.min.x);
            float* dst = canvas.ptr<float>(row - display.min.y) + 3 * (columns.first - display.min.x);
            for (int x = 0; x < columns.size(); ++x) {
                dst[3 * x] = src[x].b;
                dst[3 * x + 1] = src[x].g;
                dst[3 * x + 2] = src[x].r;
            }
        }
    }
}

// Before the header is read the size is not known (0).
QString notEnoughMemory(std::int64_t width, std::int64_t height)
{
    return width > 0 ? QStringLiteral("not enough memory for a picture of %1 x %2 pixels").arg(width).arg(height)
                     : QStringLiteral("not enough memory to read the file's header");
}

// The file, opened once, as OpenEXR's readers read it. A read that the file
// cannot fill throws, as OpenEXR's own file stream does: the header parser
// relies on it to stop.
class FileStream : public Imf::IStream {
public:
    FileStream(QIODevice& file, const QByteArray& name) : Imf::IStream(name.constData()), m_file(file) {}

    bool read(char c[], int n) override
    {
        const qint64 got = m_file.read(c, n);
        if (got != n)
            throw Iex::InputExc(got < 0 ? "Error reading the file: " + m_file.errorString().toStdString()
                                        : "Early end of file: read " + std::to_string(std::max<qint64>(got, 0)) +
                                              " out of " + std::to_string(n) + " requested bytes.");
        return true;
    }

    uint64_t tellg() override { return uint64_t(m_file.pos()); }

    void seekg(uint64_t position) override
    {
        if (position > uint64_t(std::numeric_limits<qint64>::max()) || !m_file.seek(qint64(position)))
            throw Iex::InputExc("Cannot seek to byte " + std::to_string(position) + " of the file.");
    }

private:
    QIODevice& m_file;
};

} // namespace

OpenExrPicture read(const Platform::ReadOnlyFile& file, std::int64_t maximumPixels)
{
    OpenExrPicture picture;
    if (!file.isOpen()) {
        picture.reason = file.openErrorString();
        return picture;
    }
    Platform::ReadOnlyFileDevice source(file);
    std::int64_t width = 0;
    std::int64_t height = 0;
    try {
        picture.reason = OpenExrFileChecks::refusal(source, maximumPixels);
        if (!picture.reason.isEmpty())
            return picture;
        FileStream stream(source, QFile::encodeName(file.name()));
        stream.seekg(0);
        Imf::InputFile input(stream, Imf::globalThreadCount());
        // Reading on would make up the missing pixels.
        if (!input.isComplete()) {
            picture.reason = QStringLiteral("the file is incomplete: some of its pixels were never written");
            return picture;
        }
        const Imf::Header& header = input.header();
        const Box2i display = header.displayWindow();
        width = extent(display.min.x, display.max.x);
        height = extent(display.min.y, display.max.y);
        // The walk has judged these already unless it could not follow the
        // headers to their end.
        picture.reason = OpenExrFileChecks::windowsRefusal(display, header.dataWindow(), maximumPixels);
        if (!picture.reason.isEmpty())
            return picture;
        const ChannelChoice choice = chooseChannels(header.channels());
        if (choice.kind == Kind::None) {
            picture.reason = choice.reason;
            return picture;
        }
        cv::Mat canvas(int(height), int(width), CV_32FC3, cv::Scalar::all(0));
        if (choice.kind == Kind::Rgb) {
            picture.hasAlpha = header.channels().findChannel(choice.prefix + "A") != nullptr;
            readRgb(input, choice.prefix, display, canvas);
        } else {
            readLuminance(stream, display, canvas, picture.hasAlpha);
        }
        picture.image = canvas;
    } catch (const std::bad_alloc&) {
        picture.reason = notEnoughMemory(width, height);
    } catch (const cv::Exception& e) {
        picture.reason = e.code == cv::Error::StsNoMem ? notEnoughMemory(width, height) : QString::fromStdString(e.msg);
    } catch (const std::exception& e) {
        picture.reason = QString::fromLocal8Bit(e.what());
    }
    if (!picture.reason.isEmpty())
        picture.image.release();
    return picture;
}

OpenExrPicture read(const QString& path, std::int64_t maximumPixels)
{
    return read(Platform::ReadOnlyFile::open(path), maximumPixels);
}

bool freeImageMayRead(const Platform::ReadOnlyFile& file)
{
    if (!file.isOpen())
        return false;
    Platform::ReadOnlyFileDevice source(file);
    try {
        if (!OpenExrFileChecks::refusal(source, largestFloatPicturePixels()).isEmpty())
            return false;
        FileStream stream(source, QFile::encodeName(file.name()));
        stream.seekg(0);
        Imf::InputFile input(stream);
        const Box2i display = input.header().displayWindow();
        const Box2i data = input.header().dataWindow();
        return input.isComplete() && display.intersects(data.min) && display.intersects(data.max);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace OpenExrReader
} // namespace Vesk
