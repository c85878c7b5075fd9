#include "picturefiles/PictureFileCapacity.h"

#include "picturefiles/BmpHeaders.h"
#include "picturefiles/GifCodeStream.h"
#include "picturefiles/GifBlockWalk.h"
#include "picturefiles/Jpeg2000Tiles.h"
#include "picturefiles/JpegMarkerWalk.h"
#include "picturefiles/JpegStreamWalk.h"
#include "picturefiles/PictureFileWindow.h"
#include "picturefiles/PictureFileCapacityDetail.h"
#include "picturefiles/XbmPictureText.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace Vesk {
namespace PictureFileCapacity {

using Capacity::Bytes;
using Capacity::add;
using Capacity::kDeflateBestRatio;
using Capacity::be16;
using Capacity::be32;
using Capacity::le16;
using Capacity::le32;
using Capacity::multiply;

namespace {

// ------------------------------------------------------------------- BMP

// Uncompressed rows are padded to whole 32-bit words, bottom row first (or
// top row first for a negative height); FreeImage reads them from the
// offset the file header gives, which may not lie inside the headers
// (BmpHeaders::libraryRefusal). The headers of every length read the same
// here: the fields after the first 40 bytes (masks, colour space) do not
// change what the pixels take. Run-length pixels (RLE8, RLE4) have no
// bound: an end-of-bitmap escape may end the picture after any row,
// leaving the rest at colour 0, so two bytes describe a picture of any
// size; they only have to be there.
QString bmpShortfall(PictureFileWindow& file)
{
    // Pixels FreeImage would misread are not given to it, whatever their size.
    const QString refused = BmpHeaders::read(file).libraryRefusal(file);
    if (!refused.isEmpty())
        return refused;
    const unsigned char* head = file.exactly(0, 18);
    if (!head || head[0] != 'B' || head[1] != 'M')
        return QString();
    const std::uint32_t pixelOffset = le32(head + 10);
    const std::uint32_t headerBytes = le32(head + 14);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    if (headerBytes == 12) { // OS/2 1.x: 16-bit sides
        const unsigned char* core = file.exactly(14, 12);
        if (!core)
            return QString();
        width = le16(core + 4);
        height = le16(core + 6);
        bits = le16(core + 10);
    } else if (headerBytes >= 16 && headerBytes <= 4096) {
        // Windows 3 and later, OS/2 2.x: the fields a header holds are those
        // of its length; the compression is 0 when it has none.
        const std::size_t known = std::min<std::size_t>(headerBytes, 40);
        const unsigned char* info = file.exactly(14, known);
        if (!info)
            return QString();
        width = static_cast<std::int32_t>(le32(info + 4));
        height = static_cast<std::int32_t>(le32(info + 8));
        bits = le16(info + 14);
        compression = known >= 20 ? le32(info + 16) : 0;
    } else {
        return QString();
    }
    if (height < 0)
        height = -height; // rows top down
    if (width <= 0 || height <= 0)
        return QString();

    const Bytes dataStart = std::max<Bytes>(pixelOffset, Bytes(14) + headerBytes);
    const Bytes held = file.size() > dataStart ? file.size() - dataStart : 0;
    constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
    if (compression == kRle8 || compression == kRle4) {
        if (held >= 2)
            return QString();
        return QStringLiteral("the BMP file holds no run-length pixel data for its %1 x %2 picture")
            .arg(width)
            .arg(height);
    }
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return QString();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return QString();
    const Bytes rowBits = multiply(Bytes(width), bits);
    const Bytes stride = (rowBits / 32 + (rowBits % 32 != 0)) * 4;
    // The last row's padding may be left out.
    const Bytes needed = add(multiply(stride, Bytes(height - 1)), rowBits / 8 + (rowBits % 8 != 0));
    if (held >= needed)
        return QString();
    return Capacity::tooFew(QStringLiteral("the BMP pixel data"), held, needed, width, height,
                            QStringLiteral(" at %1 bits a pixel").arg(bits));
}

// ------------------------------------------------------------- PNM, PFM

// The header of a Netpbm file: its numbers and where its pixels begin.
struct PnmHeader {
    Bytes numbers[3] = {0, 0, 0};
    Bytes pixelStart = 0;
    QString refusal; // set when the header cannot end in a reasonable span
    bool read = false;
};

// As FreeImage reads it: before each number every byte that is not a digit
// is passed over (white space, but also any other byte), a '#' among them
// starting a comment that runs to the end of its line; a number is a run of
// digits, and the byte that ends it is taken with it, so the pixels start
// after the byte that ends the last number. PFM headers have the same form
// with a real number (scale and byte order) last, which is read as a word
// up to white space.
PnmHeader readPnmHeader(PictureFileWindow& file, int count, bool lastIsWord)
{
    // Past this a header is no longer a header: longer runs of comment are
    // refused, as the Radiance reader refuses long headers.
    constexpr Bytes kMaxHeaderBytes = 64 * 1024;
    PnmHeader header;
    Bytes at = 2;
    auto byteAt = [&file](Bytes offset, int* value) {
        std::size_t available = 0;
        const unsigned char* p = file.bytesAt(offset, PictureFileWindow::kWindowBytes, &available);
        if (!p)
            return false;
        *value = p[0];
        return true;
    };
    auto isSpace = [](int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
    for (int n = 0; n < count; ++n) {
        const bool word = lastIsWord && n == count - 1;
        int c = 0;
        // Whatever comes before the number, and comments.
        for (;;) {
            if (at >= kMaxHeaderBytes) {
                if (file.size() > kMaxHeaderBytes)
                    header.refusal = QStringLiteral("the header does not end within its first %1 KiB")
                                         .arg(kMaxHeaderBytes / 1024);
                return header;
            }
            if (!byteAt(at, &c))
                return header;
            if (c == '#') {
                while (byteAt(at, &c) && c != '\n' && c != '\r' && at < kMaxHeaderBytes)
                    ++at;
                continue;
            }
            if (word ? !isSpace(c) : isDigit(c))
                break;
            ++at;
        }
        Bytes value = 0;
        int digits = 0;
        while (byteAt(at, &c) && (word ? !isSpace(c) : isDigit(c)) && at < kMaxHeaderBytes) {
            if (!word) {
                if (++digits > 9)
                    return header; // past what FreeImage's int holds: not judged
                value = value * 10 + Bytes(c - '0');
            }
            ++at;
        }
        if (!word && digits == 0)
            return header;
        header.numbers[n] = value;
    }
    header.pixelStart = at + 1; // the one byte that ends the header
    header.read = true;
    return header;
}

QString pnmShortfall(PictureFileWindow& file)
{
    const unsigned char* magic = file.exactly(0, 2);
    if (!magic)
        return QString();
    const bool pfm = magic[0] == 'P' && (magic[1] == 'F' || magic[1] == 'f');
    const int kind = magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6' ? magic[1] - '0' : 0;
    if (!pfm && !kind)
        return QString();
    const bool bilevel = kind == 1 || kind == 4;
    const QString name = pfm ? QStringLiteral("PFM")
        : bilevel            ? QStringLiteral("PBM")
        : kind == 2 || kind == 5 ? QStringLiteral("PGM")
                                 : QStringLiteral("PPM");
    const PnmHeader header = readPnmHeader(file, bilevel ? 2 : 3, pfm);
    if (!header.refusal.isEmpty())
        return QStringLiteral("the %1 file: %2").arg(name, header.refusal);
    const Bytes width = header.numbers[0];
    const Bytes height = header.numbers[1];
    const Bytes maximum = header.numbers[2];
    if (!header.read || width == 0 || height == 0 || (!bilevel && !pfm && (maximum == 0 || maximum > 65535)))
        return QString();

    const Bytes pixels = multiply(width, height);
    const Bytes channels = kind == 3 || kind == 6 || (pfm && magic[1] == 'F') ? 3 : 1;
    const Bytes sampleBytes = maximum > 255 ? 2 : 1;
    Bytes needed = 0;
    QString how;
    switch (kind) {
    case 4: // eight pixels a byte, each row to a whole byte
        needed = multiply((width + 7) / 8, height);
        break;
    case 5:
    case 6:
        needed = multiply(multiply(pixels, channels), sampleBytes);
        break;
    case 1: // digits that need no white space between them
        needed = pixels;
        how = QStringLiteral(" written in digits");
        break;
    case 2:
    case 3: // a digit and a white-space byte a sample, but for the last
        needed = multiply(multiply(pixels, channels), 2) - 1;
        how = QStringLiteral(" written in digits");
        break;
    default: // PFM: 32-bit floats
        needed = multiply(multiply(pixels, channels), 4);
        break;
    }
    const Bytes held = file.size() > header.pixelStart ? file.size() - header.pixelStart : 0;
    if (held >= needed)
        return QString();
    return Capacity::tooFew(QStringLiteral("the %1 pixel data").arg(name), held, needed, width, height, how);
}

// ------------------------------------------------------------------- PNG

QString pngShortfall(PictureFileWindow& file)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const unsigned char* head = file.exactly(0, 33);
    if (!head || std::memcmp(head, kSignature, 8) != 0 || be32(head + 8) != 13
        || std::memcmp(head + 12, "IHDR", 4) != 0)
        return QString();
    const Bytes width = be32(head + 16);
    const Bytes height = be32(head + 20);
    const unsigned depth = head[24];
    const unsigned colourType = head[25];
    const bool interlaced = head[28] == 1;
    constexpr Bytes kMaxSide = 0x7FFFFFFF; // PNG's own limit
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return QString();
    Bytes channels = 0;
    switch (colourType) {
    case 0: channels = 1; break; // grey
    case 2: channels = 3; break; // RGB
    case 3: channels = 1; break; // palette
    case 4: channels = 2; break; // grey, alpha
    case 6: channels = 4; break; // RGBA
    default: return QString();
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return QString();

    // What deflate has to produce: every row with its filter byte; an
    // interlaced picture in its seven passes, an empty pass without any.
    auto filteredBytes = [&](Bytes columns, Bytes rows) {
        if (columns == 0 || rows == 0)
            return Bytes(0);
        const Bytes rowBits = multiply(multiply(columns, channels), depth);
        return multiply(rows, add(1, rowBits / 8 + (rowBits % 8 != 0)));
    };
    Bytes filtered = 0;
    if (interlaced) {
        static const unsigned kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : kPass) {
            const Bytes columns = width > pass[0] ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
            const Bytes rows = height > pass[1] ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
            filtered = add(filtered, filteredBytes(columns, rows));
        }
    } else {
        filtered = filteredBytes(width, height);
    }
    const Bytes needed = filtered / kDeflateBestRatio;
    if (needed > file.size())
        return Capacity::tooFew(QStringLiteral("the PNG file"), file.size(), needed, width, height,
                                Capacity::bestRatio(QStringLiteral("deflate"), kDeflateBestRatio));

    // The chunks after the header, until the image data is known to be enough.
    Bytes held = 0;
    Bytes at = 33;
    while (held < needed) {
        const unsigned char* chunk = file.exactly(at, 8);
        if (!chunk)
            break;
        const Bytes length = be32(chunk);
        if (length > 0x7FFFFFFF)
            return QString(); // libpng refuses it by itself
        const Bytes dataStart = at + 8;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0)
            held += std::min(length, file.size() > dataStart ? file.size() - dataStart : 0);
        else if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            break;
        at = dataStart + length + 4; // and the CRC
    }
    if (held >= needed)
        return QString();
    return Capacity::tooFew(QStringLiteral("the PNG image data"), held, needed, width, height,
                            Capacity::bestRatio(QStringLiteral("deflate"), kDeflateBestRatio));
}

// ------------------------------------------------------------------- GIF

// GIF's LZW codes are at most 12 bits and its table at most 4096 entries;
// a code of w bits names an entry below 2^w, and every entry is one byte
// longer at most than an earlier one, so a code gives at most 2^w bytes. The
// ratio 2^w bytes for w bits is highest at w = 12: 4096 bytes (pixels) for
// 12 bits, 8192 pixels for 3 bytes of data.
constexpr Bytes kGifLzwPixels = 8192;
constexpr Bytes kGifLzwBytes = 3;

// FreeImage loads a GIF's first frame at the frame's own size (the logical
// screen matters only for the playback it is not asked for here).
QString gifShortfall(PictureFileWindow& file)
{
    GifBlockWalk walk(file);
    GifFrame frame;
    if (!walk.header() || !walk.nextFrame(frame))
        return QString();
    const Bytes pixels = frame.width * frame.height;
    if (pixels == 0)
        return QString();
    const Bytes needed = pixels / kGifLzwPixels * kGifLzwBytes;
    Bytes held = 0;
    walk.passSubBlocks(&held, needed);
    if (held < needed)
        return Capacity::tooFew(QStringLiteral("the first GIF frame's data"), held, needed, frame.width, frame.height,
                                Capacity::bestRatio(QStringLiteral("LZW"), kGifLzwPixels / kGifLzwBytes));
    // Enough bytes for the frame at best; whether their codes make it.
    if (frame.minimumCodeSize < 0)
        return QString();
    return GifCodeStream::shortfall(file, frame.dataAt, unsigned(frame.minimumCodeSize), frame.width, frame.height);
}

// ------------------------------------------------------------------ JPEG

// What a JPEG frame claims, from its start-of-frame segment.
struct JpegFrame {
    Bytes width = 0;
    Bytes height = 0;
    Bytes blocks = 0;        // 8 x 8 blocks of all components, none padded
    Bytes bitsPerBlock = 0;  // the least a block costs; 0: no bound
};

// Every block of every component is coded once with its DC coefficient. In
// a sequential Huffman frame (SOF0, SOF1) a block costs at least a DC code
// and an AC code (end-of-block, or a coefficient), each at least one bit. In
// a progressive Huffman frame (SOF2) the first DC scan gives every block a
// code of at least one bit; the AC scans may then skip whole runs of blocks.
// Arithmetic coding (SOF9 to SOF11) has no such floor: its decisions cost a
// small fraction of a bit, and the JPEG library reads a scan that ends early
// as zeros without a word, so a few hundred bytes are a legitimate
// 16-megapixel picture. Lossless and hierarchical frames are left to the
// JPEG library, which does not read them.
JpegFrame readJpegFrame(unsigned marker, const unsigned char* segment, std::size_t length)
{
    JpegFrame frame;
    if (length < 6)
        return frame;
    frame.height = be16(segment + 1);
    frame.width = be16(segment + 3);
    const unsigned components = segment[5];
    if (components == 0 || length < 6 + 3 * std::size_t(components) || frame.width == 0 || frame.height == 0)
        return frame;
    if (marker == 0xC0 || marker == 0xC1)
        frame.bitsPerBlock = 2;
    else if (marker == 0xC2)
        frame.bitsPerBlock = 1;
    else
        return frame;
    unsigned maxH = 1;
    unsigned maxV = 1;
    for (unsigned c = 0; c < components; ++c) {
        const unsigned factors = segment[6 + 3 * c + 1];
        maxH = std::max(maxH, factors >> 4);
        maxV = std::max(maxV, factors & 15);
    }
    for (unsigned c = 0; c < components; ++c) {
        const unsigned factors = segment[6 + 3 * c + 1];
        const Bytes h = std::max(1u, factors >> 4);
        const Bytes v = std::max(1u, factors & 15);
        const Bytes columns = (frame.width * h + maxH - 1) / maxH;
        const Bytes rows = (frame.height * v + maxV - 1) / maxV;
        frame.blocks += ((columns + 7) / 8) * ((rows + 7) / 8);
    }
    return frame;
}

QString blockFloor(const JpegFrame& frame)
{
    return frame.bitsPerBlock == 2 ? QStringLiteral(" (two bits for every 8 x 8 block of each component)")
                                   : QStringLiteral(" (one bit for every 8 x 8 block of each component)");
}

QString jpegFileShortfall(PictureFileWindow& file)
{
    JpegMarkerWalk start(file, 0);
    if (!start.startOfImage())
        return QString();
    return PictureFileCapacity::jpegShortfall(JpegStreamWalk::walk(file, 2, file.size()), file.size(),
                                              QStringLiteral("the JPEG file"), QStringLiteral("the JPEG scan data"));
}

} // namespace

namespace {

// The check of files of `format`; none for a format without one.
std::function<QString(PictureFileWindow&)> checkOf(int format)
{
    switch (format) {
    case FIF_BMP:
        return bmpShortfall;
    case FIF_PNG:
        return pngShortfall;
    case FIF_GIF:
        return gifShortfall;
    case FIF_JPEG:
        return jpegFileShortfall;
    case FIF_TIFF:
        return Capacity::tiffShortfall;
    case FIF_J2K:
    case FIF_JP2:
        return [format](PictureFileWindow& file) { return Jpeg2000Tiles::shortfall(file, format == FIF_JP2); };
    case FIF_XBM:
        return XbmPictureText::shortfall;
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PFM:
        return pnmShortfall;
    case FIF_TARGA:
    case FIF_PCX:
    case FIF_RAS:
    case FIF_SGI:
    case FIF_DDS:
    case FIF_IFF:
    case FIF_CUT:
    case FIF_KOALA:
    case FIF_PCD:
    case FIF_WBMP:
    case FIF_XPM:
        return [format](PictureFileWindow& file) { return Capacity::otherShortfall(file, format); };
    default:
        return {};
    }
}

} // namespace

QString shortfall(const Platform::ReadOnlyFile& file, int format)
{
    const std::function<QString(PictureFileWindow&)> check = checkOf(format);
    if (!check || !file.isOpen())
        return QString();
    PictureFileWindow window(file);
    return check(window);
}

QString jpegShortfall(const JpegStreamWalk& walk, std::uint64_t streamBytes, const QString& what,
                      const QString& scanWhat)
{
    if (!walk.frameMarker || walk.badLength)
        return QString(); // the JPEG library fails on it by itself
    const JpegFrame frame = readJpegFrame(walk.frameMarker, walk.frameHeader.data(), walk.frameHeader.size());
    if (frame.bitsPerBlock == 0)
        return QString();
    const Bytes needed = multiply(frame.blocks, frame.bitsPerBlock) / 8;
    if (needed > streamBytes)
        return Capacity::tooFew(what, streamBytes, needed, frame.width, frame.height, blockFloor(frame));
    if (walk.scanBytes >= needed)
        return QString();
    return Capacity::tooFew(scanWhat, walk.scanBytes, needed, frame.width, frame.height, blockFloor(frame));
}

QString shortfall(const QString& path, int format)
{
    return shortfall(Platform::ReadOnlyFile::open(path), format);
}

} // namespace PictureFileCapacity
} // namespace Vesk
