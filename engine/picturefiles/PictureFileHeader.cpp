#include "picturefiles/PictureFileHeader.h"

#include "picturefiles/FileByteOrder.h"
#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/JpegMarkerWalk.h"
#include "picturefiles/PictureFileWindow.h"
#include "picturefiles/XbmPictureText.h"

#include "ReadOnlyFile.h"
#include "ReadOnlyFileDevice.h"

#include <FreeImage.h>

#include <cstring>

namespace Vesk {
namespace PictureFileHeader {

namespace {

// The bytes of a header, read from the file as they are asked for. Every
// read is bounded by the file: a length that points past its end ends the
// walk instead of being followed.
class HeaderBytes {
public:
    explicit HeaderBytes(QIODevice& file)
        : m_file(file)
    {
    }

    bool read(unsigned char* out, int count) { return m_file.read(reinterpret_cast<char*>(out), count) == count; }

    // The next byte, or -1 at the end of the file.
    int next()
    {
        char c = 0;
        return m_file.getChar(&c) ? static_cast<unsigned char>(c) : -1;
    }

    bool skip(qint64 count)
    {
        if (count < 0 || count > m_file.size() - m_file.pos())
            return false;
        return m_file.seek(m_file.pos() + count);
    }

    bool seek(qint64 position) { return position >= 0 && position <= m_file.size() && m_file.seek(position); }
    qint64 position() const { return m_file.pos(); }
    qint64 size() const { return m_file.size(); }

private:
    QIODevice& m_file;
};

using FileByteOrder::be16;
using FileByteOrder::be32;
using FileByteOrder::le16;
using FileByteOrder::le32;

ClaimedSize sized(std::int64_t width, std::int64_t height)
{
    ClaimedSize size;
    size.known = true;
    size.width = width;
    size.height = height;
    return size;
}

// The frame of the first SOF segment: libjpeg decodes the picture of the
// first frame header and refuses a second. Bytes between segments are
// skipped as libjpeg skips them (it warns of "extraneous bytes").
ClaimedSize jpegSize(const Platform::ReadOnlyFile& file)
{
    PictureFileWindow window(file);
    JpegMarkerWalk walk(window, 0);
    if (!walk.startOfImage())
        return {};
    JpegSegment segment;
    for (;;) {
        if (walk.nextSegment(segment) != JpegStep::Segment || segment.marker == JpegMarkers::kStartOfScan)
            return {}; // the end, or a scan, before any frame header
        if (JpegMarkers::isStartOfFrame(segment.marker)) {
            // precision, lines, samples a line
            const unsigned char* header = segment.dataLength < 5 ? nullptr : window.exactly(segment.dataAt, 5);
            if (!header)
                return {};
            return sized(be16(header + 3), be16(header + 1));
        }
        if (!walk.passSegment(segment))
            return {};
    }
}

// The first frame's image descriptor: FreeImage loads the first frame at its
// own size, not at the logical screen's.
ClaimedSize gifSize(HeaderBytes& in)
{
    unsigned char header[13];
    if (!in.read(header, 13) || std::memcmp(header, "GIF8", 4) != 0)
        return {};
    if (header[10] & 0x80) // a global colour table
        if (!in.skip(3 << ((header[10] & 7) + 1)))
            return {};
    for (;;) {
        const int block = in.next();
        if (block == 0x2C) {
            unsigned char descriptor[8]; // left, top, width, height
            if (!in.read(descriptor, 8))
                return {};
            return sized(le16(descriptor + 4), le16(descriptor + 6));
        }
        if (block != 0x21 || in.next() < 0)
            return {}; // the trailer, the end of the file, or not a GIF block
        // An extension: sub-blocks up to an empty one.
        for (int length = in.next(); length != 0; length = in.next())
            if (length < 0 || !in.skip(length))
                return {};
    }
}

// The BMHD chunk of an ILBM or PBM form.
ClaimedSize iffSize(HeaderBytes& in)
{
    unsigned char form[12];
    if (!in.read(form, 12) || std::memcmp(form, "FORM", 4) != 0)
        return {};
    unsigned char chunk[8];
    while (in.read(chunk, 8)) {
        const std::uint32_t length = be32(chunk + 4);
        if (std::memcmp(chunk, "BMHD", 4) == 0) {
            unsigned char size[4];
            if (length < 4 || !in.read(size, 4))
                return {};
            return sized(be16(size), be16(size + 2));
        }
        if (std::memcmp(chunk, "BODY", 4) == 0 || !in.skip(qint64(length) + (length & 1)))
            return {};
    }
    return {};
}

// The first picture a MNG stream holds, a PNG (IHDR) or a JNG (JHDR): that
// is what FreeImage loads, whatever frame size the MHDR chunk gives.
ClaimedSize mngSize(HeaderBytes& in)
{
    unsigned char signature[8];
    if (!in.read(signature, 8))
        return {};
    unsigned char chunk[8];
    while (in.read(chunk, 8)) {
        const std::uint32_t length = be32(chunk);
        if (std::memcmp(chunk + 4, "IHDR", 4) == 0 || std::memcmp(chunk + 4, "JHDR", 4) == 0) {
            unsigned char size[8];
            if (length < 8 || !in.read(size, 8))
                return {};
            return sized(be32(size), be32(size + 4));
        }
        if (std::memcmp(chunk + 4, "MEND", 4) == 0 || !in.skip(qint64(length) + 4)) // data, CRC
            return {};
    }
    return {};
}

// A WBMP multi-byte integer: seven bits a byte, high bit set on all but the
// last; more than 32 bits is no size.
bool wbmpInteger(HeaderBytes& in, std::int64_t& value)
{
    value = 0;
    for (int n = 0; n < 5; ++n) {
        const int c = in.next();
        if (c < 0)
            return false;
        value = (value << 7) | (c & 0x7F);
        if (!(c & 0x80))
            return true;
    }
    return false;
}

ClaimedSize wbmpSize(HeaderBytes& in)
{
    std::int64_t type = 0;
    if (!wbmpInteger(in, type) || type != 0)
        return {};
    const int fixed = in.next();
    // Extension headers come in several forms; a type-0 picture has none.
    if (fixed < 0 || (fixed & 0x80))
        return {};
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (!wbmpInteger(in, width) || !wbmpInteger(in, height))
        return {};
    return sized(width, height);
}

// The sizes FreeImage's reader takes from the header's "#define" lines (the
// last of each before the declaration of the bits).
ClaimedSize xbmSize(const Platform::ReadOnlyFile& file)
{
    PictureFileWindow window(file);
    const XbmPictureText::Header header = XbmPictureText::readHeader(window);
    if (!header.read || !header.refusal.isEmpty())
        return {};
    return sized(header.width, header.height);
}

ClaimedSize ddsSize(HeaderBytes& in)
{
    unsigned char header[20]; // magic, header size, flags, height, width
    if (!in.read(header, 20) || std::memcmp(header, "DDS ", 4) != 0)
        return {};
    return sized(le32(header + 16), le32(header + 12));
}

ClaimedSize sgiSize(HeaderBytes& in)
{
    unsigned char header[10]; // magic, storage, bytes a sample, dimension, x, y
    if (!in.read(header, 10) || be16(header) != 474)
        return {};
    return sized(be16(header + 6), be16(header + 8));
}

// The SIZ segment that follows a JPEG 2000 codestream's SOC marker: the
// reference grid less the image offset.
ClaimedSize codestreamSize(HeaderBytes& in)
{
    unsigned char siz[24]; // SOC, SIZ, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz
    if (!in.read(siz, 24) || be16(siz) != 0xFF4F || be16(siz + 2) != 0xFF51)
        return {};
    const std::uint32_t x = be32(siz + 8);
    const std::uint32_t y = be32(siz + 12);
    const std::uint32_t x0 = be32(siz + 16);
    const std::uint32_t y0 = be32(siz + 20);
    if (x <= x0 || y <= y0)
        return {};
    return sized(x - x0, y - y0);
}

// One JPEG 2000 box header: its type and where its content begins and ends.
bool nextBox(HeaderBytes& in, qint64 end, char type[4], qint64& contentEnd)
{
    unsigned char header[8];
    const qint64 start = in.position();
    if (start + 8 > end || !in.read(header, 8))
        return false;
    std::memcpy(type, header + 4, 4);
    const std::uint32_t length = be32(header);
    if (length == 0) {
        contentEnd = end; // to the end of the file
    } else if (length == 1) {
        unsigned char large[8];
        if (!in.read(large, 8))
            return false;
        const quint64 extended = (quint64(be32(large)) << 32) | be32(large + 4);
        if (extended < 16 || extended > quint64(end - start))
            return false;
        contentEnd = start + qint64(extended);
    } else {
        if (length < 8 || length > quint64(end - start))
            return false;
        contentEnd = start + length;
    }
    return true;
}

// A JP2 file: the image header box of its header box, and the codestream;
// whichever claims more is what OpenJPEG may allocate.
ClaimedSize jp2Size(HeaderBytes& in)
{
    ClaimedSize largest;
    // Sides of 32 bits each: their product fits 64 bits unsigned.
    auto pixels = [](const ClaimedSize& size) { return std::uint64_t(size.width) * std::uint64_t(size.height); };
    auto keep = [&largest, &pixels](const ClaimedSize& size) {
        if (size.known && (!largest.known || pixels(size) > pixels(largest)))
            largest = size;
    };
    const qint64 end = in.size();
    char type[4];
    qint64 contentEnd = 0;
    while (nextBox(in, end, type, contentEnd)) {
        if (std::memcmp(type, "jp2h", 4) == 0) {
            char inner[4];
            qint64 innerEnd = 0;
            while (nextBox(in, contentEnd, inner, innerEnd)) {
                if (std::memcmp(inner, "ihdr", 4) == 0) {
                    unsigned char size[8]; // height, width
                    if (innerEnd - in.position() >= 8 && in.read(size, 8))
                        keep(sized(be32(size + 4), be32(size)));
                    break;
                }
                if (!in.seek(innerEnd))
                    break;
            }
        } else if (std::memcmp(type, "jp2c", 4) == 0) {
            keep(codestreamSize(in));
            break;
        }
        if (!in.seek(contentEnd))
            break;
    }
    return largest;
}

// The readers of these follow their headers' numbers already when they
// are asked for the header alone (a Targa postage stamp, a Sun raster
// colour map, an XPM colour table), or are never given a file (PSD): the
// size is read here from the few bytes that hold it.
ClaimedSize tgaSize(HeaderBytes& in)
{
    unsigned char header[18];
    if (!in.read(header, 18))
        return {};
    return sized(le16(header + 12), le16(header + 14));
}

ClaimedSize rasSize(HeaderBytes& in)
{
    unsigned char header[12]; // magic, width, height
    if (!in.read(header, 12) || be32(header) != 0x59A66A95)
        return {};
    return sized(be32(header + 4), be32(header + 8));
}

// The window's sides, each to its last column or row.
ClaimedSize pcxSize(HeaderBytes& in)
{
    unsigned char header[12];
    if (!in.read(header, 12) || header[0] != 0x0A)
        return {};
    const std::int64_t width = std::int64_t(le16(header + 8)) - le16(header + 4) + 1;
    const std::int64_t height = std::int64_t(le16(header + 10)) - le16(header + 6) + 1;
    if (width <= 0 || height <= 0)
        return {};
    return sized(width, height);
}

ClaimedSize cutSize(HeaderBytes& in)
{
    unsigned char header[4];
    if (!in.read(header, 4))
        return {};
    return sized(le16(header), le16(header + 2));
}

// The first two numbers of the first C string after the first "{".
ClaimedSize xpmSize(HeaderBytes& in)
{
    int c = in.next();
    while (c >= 0 && c != '{')
        c = in.next();
    while (c >= 0 && c != '"')
        c = in.next();
    std::int64_t sides[2] = {0, 0};
    for (std::int64_t& side : sides) {
        for (c = in.next(); c == ' ' || c == '\t'; c = in.next()) {
        }
        int digits = 0;
        for (; c >= '0' && c <= '9'; c = in.next()) {
            if (++digits > 9)
                return {}; // no size the loader takes
            side = side * 10 + (c - '0');
        }
        if (!digits)
            return {};
    }
    return sized(sides[0], sides[1]);
}

ClaimedSize psdSize(HeaderBytes& in)
{
    unsigned char header[22]; // signature, version, reserved, channels, height, width
    if (!in.read(header, 22) || std::memcmp(header, "8BPS", 4) != 0)
        return {};
    return sized(be32(header + 18), be32(header + 14));
}

ClaimedSize freeImageHeaderSize(const Platform::ReadOnlyFile& file, int format, int flags)
{
    const FreeImageBitmap header(ImageLibraryFile::load(format, file, flags | FIF_LOAD_NOPIXELS));
    if (!header)
        return {};
    return sized(FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get()));
}

} // namespace

ClaimedSize claimedSize(const Platform::ReadOnlyFile& file, int format, int flags)
{
    const FREE_IMAGE_FORMAT fif = static_cast<FREE_IMAGE_FORMAT>(format);
    switch (fif) {
    case FIF_RAW:
    case FIF_ICO: // formats the loader does not read, whose readers are
    case FIF_JXR: // not to be given a file at all
    case FIF_PICT:
        return {};
    case FIF_KOALA:
        return sized(320, 200); // the format has one size
    case FIF_PCD: // the image pack's pictures have their sizes
        return flags == PCD_BASEDIV4 ? sized(192, 128) : flags == PCD_BASEDIV16 ? sized(384, 256) : sized(768, 512);
    default:
        break;
    }
    const bool ownReader = fif == FIF_JPEG || fif == FIF_GIF || fif == FIF_IFF || fif == FIF_MNG || fif == FIF_JNG
        || fif == FIF_WBMP || fif == FIF_XBM || fif == FIF_DDS || fif == FIF_SGI || fif == FIF_J2K || fif == FIF_JP2
        || fif == FIF_TARGA || fif == FIF_RAS || fif == FIF_PCX || fif == FIF_CUT || fif == FIF_XPM || fif == FIF_PSD;
    if (!ownReader)
        return FreeImage_FIFSupportsNoPixels(fif) ? freeImageHeaderSize(file, format, flags) : ClaimedSize();

    if (!file.isOpen())
        return {};
    if (fif == FIF_JPEG)
        return jpegSize(file);
    if (fif == FIF_XBM)
        return xbmSize(file);
    Platform::ReadOnlyFileDevice device(file);
    HeaderBytes in(device);
    switch (fif) {
    case FIF_GIF:
        return gifSize(in);
    case FIF_IFF:
        return iffSize(in);
    case FIF_MNG:
    case FIF_JNG:
        return mngSize(in);
    case FIF_TARGA:
        return tgaSize(in);
    case FIF_RAS:
        return rasSize(in);
    case FIF_PCX:
        return pcxSize(in);
    case FIF_CUT:
        return cutSize(in);
    case FIF_XPM:
        return xpmSize(in);
    case FIF_PSD:
        return psdSize(in);
    case FIF_WBMP:
        return wbmpSize(in);
    case FIF_DDS:
        return ddsSize(in);
    case FIF_SGI:
        return sgiSize(in);
    case FIF_J2K:
        return codestreamSize(in);
    case FIF_JP2:
        return jp2Size(in);
    default:
        return {};
    }
}

} // namespace PictureFileHeader
} // namespace Vesk
