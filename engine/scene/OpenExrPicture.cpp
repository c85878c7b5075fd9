#include "scene/OpenExrPicture.h"

#include "scene/PictureSizeLimit.h"

#include "RegularFile.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace Vesk {
namespace OpenExrReader {

namespace {

using Imath::Box2i;
using Imath::V2i;

// Rows of a data window wider than the display window go through a scratch
// strip of about this many pixels.
constexpr std::int64_t kStripPixels = std::int64_t(1) << 20;

// At most this many channel or layer names go into a refusal.
constexpr int kNamesShown = 8;

// The version field's flag of a file of several parts.
constexpr quint32 kMultiPartFlag = 0x1000;

// An attribute or type name ends within this many bytes (255 characters
// with long names).
constexpr int kLongestName = 256;

// The bytes up to the next NUL, which is read too; null when there is none
// within kLongestName bytes.
QByteArray readName(QFile& file)
{
    QByteArray name("");
    char c = 0;
    while (file.getChar(&c)) {
        if (c == 0)
            return name;
        if (name.size() == kLongestName)
            break;
        name += c;
    }
    return QByteArray();
}

// OpenEXR reads each header attribute into memory of the size the header
// claims before it finds the file too short, so a few hundred hostile bytes
// can make it fill gigabytes. The attributes are walked here first, each
// value skipped by its size: the reason when one claims more than the file
// holds, empty when all fit or when the walk cannot tell (OpenEXR judges
// those).
QString attributePastTheEnd(const QString& path)
{
    QFile file(path);
    if (!Platform::openRegularFile(file))
        return QString();
    const QByteArray start = file.read(8);
    if (start.size() < 8)
        return QString();
    const quint32 version = quint32(uchar(start[4])) | quint32(uchar(start[5])) << 8 |
                            quint32(uchar(start[6])) << 16 | quint32(uchar(start[7])) << 24;
    for (;;) {
        bool emptyHeader = true;
        for (;;) {
            const QByteArray name = readName(file);
            if (name.isNull())
                return QString();
            if (name.isEmpty())
                break;
            emptyHeader = false;
            if (readName(file).isNull())
                return QString();
            const QByteArray size = file.read(4);
            if (size.size() < 4)
                return QString();
            const qint32 bytes = qint32(quint32(uchar(size[0])) | quint32(uchar(size[1])) << 8 |
                                        quint32(uchar(size[2])) << 16 | quint32(uchar(size[3])) << 24);
            if (bytes < 0 || file.pos() + bytes > file.size())
                return QStringLiteral("the header gives its attribute \"%1\" %2 bytes, more than the file holds")
                    .arg(QString::fromLatin1(name))
                    .arg(bytes);
            if (!file.seek(file.pos() + bytes))
                return QString();
        }
        // A file of several parts ends its headers with an empty one.
        if (!(version & kMultiPartFlag) || emptyHeader)
            return QString();
    }
}

std::int64_t extent(int first, int last)
{
    return std::int64_t(last) - first + 1;
}

// The rows or columns that two windows share; empty when last < first.
struct Span {
    int first;
    int last;
    bool empty() const { return last < first; }
    int size() const { return last - first + 1; }
};

Span shared(int firstA, int lastA, int firstB, int lastB)
{
    return {std::max(firstA, firstB), std::min(lastA, lastB)};
}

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
void readLuminance(const QByteArray& name, const Box2i& display, cv::Mat& canvas, bool& hasAlpha)
{
    Imf::RgbaInputFile file(name.constData(), Imf::globalThreadCount());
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

} // namespace

OpenExrPicture read(const QString& path, std::int64_t maximumPixels)
{
    OpenExrPicture picture;
    const QByteArray name = QFile::encodeName(path);
    std::int64_t width = 0;
    std::int64_t height = 0;
    picture.reason = attributePastTheEnd(path);
    if (!picture.reason.isEmpty())
        return picture;
    try {
        Imf::InputFile file(name.constData(), Imf::globalThreadCount());
        // Reading on would make up the missing pixels.
        if (!file.isComplete()) {
            picture.reason = QStringLiteral("the file is incomplete: some of its pixels were never written");
            return picture;
        }
        const Imf::Header& header = file.header();
        const Box2i display = header.displayWindow();
        const Box2i data = header.dataWindow();
        width = extent(display.min.x, display.max.x);
        height = extent(display.min.y, display.max.y);
        picture.reason = pictureSizeRefusal(width, height, maximumPixels);
        if (picture.reason.isEmpty()) {
            const QString dataRefusal =
                pictureSizeRefusal(extent(data.min.x, data.max.x), extent(data.min.y, data.max.y), maximumPixels);
            if (!dataRefusal.isEmpty())
                picture.reason = QStringLiteral("its data window: %1").arg(dataRefusal);
        }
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
            readRgb(file, choice.prefix, display, canvas);
        } else {
            readLuminance(name, display, canvas, picture.hasAlpha);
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

} // namespace OpenExrReader
} // namespace Vesk
