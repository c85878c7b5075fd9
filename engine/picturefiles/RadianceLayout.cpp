#include "picturefiles/RadianceLayout.h"

#include "picturefiles/PictureSizeLimit.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Vesk {
namespace RadianceLayoutReading {

namespace {

// The only pixel format FreeImage reads.
const char kRgbeFormat[] = "32-bit_rle_rgbe";

// A line of the file as a message shows it: at most 60 characters, anything
// but printable ASCII as '?'.
QString shown(const QByteArray& line)
{
    QString text;
    for (int i = 0; i < line.size() && i < 60; ++i) {
        const char c = line.at(i);
        text += c >= 0x20 && c < 0x7F ? QChar::fromLatin1(c) : QLatin1Char('?');
    }
    if (line.size() > 60)
        text += QStringLiteral("...");
    return text;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// "+X", "-X", "+Y" or "-Y".
bool readMark(const QByteArray& token, char& sign, char& axis)
{
    if (token.size() != 2 || (token[0] != '+' && token[0] != '-') || (token[1] != 'X' && token[1] != 'Y'))
        return false;
    sign = token[0];
    axis = token[1];
    return true;
}

// Decimal digits after an optional '+', from 1 to INT_MAX.
bool readCount(const QByteArray& token, int& count)
{
    int i = token.startsWith('+') ? 1 : 0;
    if (i == token.size())
        return false;
    long long value = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return false;
        value = value * 10 + (token[i] - '0');
        if (value > INT_MAX)
            return false;
    }
    count = int(value);
    return count > 0;
}

RadianceLayout refused(const QString& reason)
{
    RadianceLayout layout;
    layout.reason = reason;
    return layout;
}

// Copies the stored scanlines into `upright`: with `columns` each scanline
// is a column of it, `fromBottom` and `fromRight` say where the counting
// starts. Tiles keep both sides of a quarter turn in the cache.
template <class CopyPixel>
void turn(const cv::Mat& scanlines, cv::Mat& upright, bool columns, bool fromBottom, bool fromRight,
          CopyPixel copyPixel)
{
    const std::ptrdiff_t pixelBytes = std::ptrdiff_t(scanlines.elemSize());
    const std::ptrdiff_t scanlineBytes = std::ptrdiff_t(scanlines.step);
    // Byte steps in the stored pixels for one row down and one column right
    // of the upright picture.
    std::ptrdiff_t down = columns ? pixelBytes : scanlineBytes;
    std::ptrdiff_t right = columns ? scanlineBytes : pixelBytes;
    const uchar* topLeft = scanlines.data;
    if (fromBottom) {
        topLeft += (upright.rows - 1) * down;
        down = -down;
    }
    if (fromRight) {
        topLeft += (upright.cols - 1) * right;
        right = -right;
    }
    constexpr int kTile = 32;
    for (int top = 0; top < upright.rows; top += kTile)
        for (int left = 0; left < upright.cols; left += kTile)
            for (int row = top; row < std::min(upright.rows, top + kTile); ++row) {
                const uchar* in = topLeft + row * down + left * right;
                uchar* out = upright.ptr(row) + left * pixelBytes;
                for (int column = left; column < std::min(upright.cols, left + kTile); ++column) {
                    copyPixel(out, in);
                    out += pixelBytes;
                    in += right;
                }
            }
}

} // namespace

} // namespace RadianceLayoutReading

RadianceLayout readRadianceLayout(const QByteArray& head, std::int64_t maximumPixels)
{
    using namespace RadianceLayoutReading;
    // A head shorter than the most that is read is the whole file.
    const bool wholeFile = head.size() < kRadianceHeaderBytes;
    const QString cutShort = wholeFile ? QStringLiteral("the file ends inside the Radiance header")
                                       : QStringLiteral("the Radiance header does not end within its first %1 KiB")
                                             .arg(kRadianceHeaderBytes / 1024);
    if (!head.startsWith("#?"))
        return refused(QStringLiteral("the file does not begin with a Radiance header (\"#?RADIANCE\")"));

    QByteArray format;
    int position = 0;
    for (;;) {
        const int end = head.indexOf('\n', position);
        if (end < 0)
            return refused(cutShort);
        const QByteArray line = head.mid(position, end - position);
        position = end + 1;
        if (line.endsWith('\r'))
            return refused(QStringLiteral("the lines of the Radiance header end in CR LF"));
        if (line.isEmpty())
            break; // the first line is never empty: it starts with "#?"
        if (line.startsWith("FORMAT="))
            format = line.mid(7);
    }
    if (format.isNull())
        return refused(QStringLiteral("the Radiance header names no pixel format (FORMAT=%1)").arg(kRgbeFormat));
    if (format != kRgbeFormat)
        return refused(QStringLiteral("the Radiance pixel format \"%1\" is not read, only %2")
                           .arg(shown(format), QLatin1String(kRgbeFormat)));

    const int end = head.indexOf('\n', position);
    if (end < 0)
        return refused(cutShort);
    const QByteArray line = head.mid(position, end - position);
    QByteArray tokens[4];
    int offsets[4] = {};
    int count = 0;
    for (int i = 0; count < 4 && i < line.size();) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const int start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start) {
            tokens[count] = line.mid(start, i - start);
            offsets[count++] = position + start;
        }
    }
    RadianceLayout layout;
    if (count < 4 || !readMark(tokens[0], layout.firstSign, layout.firstAxis) ||
        !readCount(tokens[1], layout.scanlineCount) || !readMark(tokens[2], layout.secondSign, layout.secondAxis) ||
        !readCount(tokens[3], layout.scanlineLength) || layout.firstAxis == layout.secondAxis)
        return refused(QStringLiteral("the Radiance resolution line \"%1\" is not understood").arg(shown(line)));

    const bool rows = layout.firstAxis == 'Y';
    layout.width = rows ? layout.scanlineLength : layout.scanlineCount;
    layout.height = rows ? layout.scanlineCount : layout.scanlineLength;
    const QString tooLarge = pictureSizeRefusal(layout.width, layout.height, maximumPixels);
    if (!tooLarge.isEmpty())
        return refused(tooLarge);
    layout.firstMarkOffset = offsets[0];
    layout.secondMarkOffset = offsets[2];
    layout.pixelOffset = end + 1;
    layout.valid = true;
    return layout;
}

std::int64_t leastRadiancePixelBytes(const RadianceLayout& layout)
{
    const std::int64_t length = layout.scanlineLength;
    const std::int64_t count = layout.scanlineCount;
    if (length < 8 || length > 0x7fff)
        return 4 * length * count;
    return (4 + 8 * ((length + 126) / 127)) * count;
}

cv::Mat turnRadianceUpright(const cv::Mat& scanlines, const RadianceLayout& layout)
{
    if (layout.isUsualOrder())
        return scanlines;
    const bool columns = layout.firstAxis == 'X';
    cv::Mat upright(columns ? scanlines.cols : scanlines.rows, columns ? scanlines.rows : scanlines.cols,
                    scanlines.type());
    // +Y counts from the bottom row, -X from the right column.
    const bool fromBottom = (columns ? layout.secondSign : layout.firstSign) == '+';
    const bool fromRight = (columns ? layout.firstSign : layout.secondSign) == '-';
    const size_t pixelBytes = scanlines.elemSize();
    // The copy of one pixel is inlined for the sizes met here (float
    // blue-green-red, and the fuzzer's whole numbers).
    if (pixelBytes == 12)
        RadianceLayoutReading::turn(scanlines, upright, columns, fromBottom, fromRight,
                                    [](uchar* out, const uchar* in) { std::memcpy(out, in, 12); });
    else if (pixelBytes == 4)
        RadianceLayoutReading::turn(scanlines, upright, columns, fromBottom, fromRight,
                                    [](uchar* out, const uchar* in) { std::memcpy(out, in, 4); });
    else
        RadianceLayoutReading::turn(scanlines, upright, columns, fromBottom, fromRight,
                                    [pixelBytes](uchar* out, const uchar* in) { std::memcpy(out, in, pixelBytes); });
    return upright;
}

} // namespace Vesk
