// The other formats FreeImage reads that the loader takes: Targa, PCX, Sun
// raster, SGI, DirectDraw surfaces, IFF, Dr. Halo, Koala, PhotoCD, WBMP and
// XPM. FreeImage's readers of these take their data a byte or a block at a
// time and go on with whatever their buffers held when the file has ended,
// and some of them trust the header's numbers where those decide how much
// they copy. So each file is followed here as its reader follows it: the
// header fields the reader relies on are checked against what the picture
// needs, and the pixel data (the run-length packets one by one, where it is
// compressed) must all be in the file.

#include "picturefiles/PictureFileCapacityDetail.h"
#include "picturefiles/PictureFileWindow.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>

namespace Vesk {
namespace PictureFileCapacity {
namespace Capacity {

namespace {

// The bytes of the file from `start` on (none when it starts past the end).
Bytes heldFrom(PictureFileWindow& file, Bytes start)
{
    return file.size() > start ? file.size() - start : 0;
}

// "<what> ends after <done> of the <needed> <units> its <width> x <height>
// picture needs".
QString endsAfter(const QString& what, Bytes done, Bytes needed, const QString& units, Bytes width, Bytes height)
{
    return QStringLiteral("%1 ends after %2 of the %3 %4 its %5 x %6 picture needs")
        .arg(what)
        .arg(done)
        .arg(needed)
        .arg(units)
        .arg(width)
        .arg(height);
}

// ----------------------------------------------------------------- Targa

// The TGA 2.0 postage stamp: the reader copies the stamp's rows from the
// bytes between the stamp's offset and the footer, as many as the stamp's
// own width and height claim.
QString tgaStampShortfall(PictureFileWindow& file, unsigned depth)
{
    static const char kSignature[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                        'N', '-', 'X', 'F', 'I', 'L', 'E', '.', '\0'};
    if (file.size() < 26)
        return QString();
    const unsigned char* signature = file.exactly(file.size() - 18, 18);
    if (!signature || std::memcmp(signature, kSignature, 18) != 0)
        return QString();
    const Bytes footer = file.size() - 26;
    const unsigned char* offsets = file.exactly(footer, 4);
    const Bytes extension = offsets ? le32(offsets) : 0;
    if (extension == 0)
        return QString();
    constexpr Bytes kExtensionBytes = 495;
    constexpr Bytes kStampOffsetAt = 486;
    const unsigned char* stampOffset = file.exactly(extension + kStampOffsetAt, 4);
    if (add(extension, kExtensionBytes) > file.size() || !stampOffset)
        return QStringLiteral("the TGA extension area lies past the end of the file");
    const Bytes stamp = le32(stampOffset);
    if (stamp == 0 || stamp >= footer)
        return QString();
    const Bytes held = footer - stamp;
    const unsigned char* size = file.exactly(stamp, 2);
    if (held < 2 || !size)
        return QString(); // no stamp data: the reader makes no stamp
    const Bytes rowBytes = Bytes(depth) * size[0] / 8;
    const Bytes needed = rowBytes * size[1];
    if (needed <= held - 2)
        return QString();
    return tooFew(QStringLiteral("the TGA postage stamp"), held - 2, needed, size[0], size[1], QString());
}

QString tgaShortfall(PictureFileWindow& file)
{
    const unsigned char* h = file.exactly(0, 18);
    if (!h)
        return QStringLiteral("the TGA file is shorter than its 18-byte header");
    const unsigned idLength = h[0];
    const unsigned mapType = h[1];
    const unsigned type = h[2];
    const Bytes mapLength = le16(h + 5);
    const unsigned mapBits = h[7];
    const Bytes width = le16(h + 12);
    const Bytes height = le16(h + 14);
    const unsigned depth = h[16];
    // The stamp is read with the header, also for a picture the reader
    // then leaves.
    const QString stamp = tgaStampShortfall(file, depth);
    if (!stamp.isEmpty())
        return stamp;
    if (width == 0 || height == 0)
        return QString();
    Bytes pixelBytes = 0;
    Bytes start = 18 + idLength; // where the reader takes the pixels from
    bool decoded = false;
    switch (depth) {
    case 8:
        pixelBytes = 1;
        if (mapType > 0)
            start += mapLength * mapBits / 8; // the colour map it reads
        decoded = type == 1 || type == 3 || type == 9 || type == 11;
        break;
    case 15:
    case 16:
        pixelBytes = 2;
        if (mapType != 0)
            start += (mapBits + 7) / 8 * mapLength; // the colour map it passes over
        decoded = type == 2 || type == 10;
        break;
    case 24:
    case 32:
        pixelBytes = depth / 8; // a colour map is not passed over
        decoded = type == 2 || type == 10;
        break;
    default:
        break;
    }
    // The reader allocates the picture before it looks at its kind.
    if (!decoded)
        return QStringLiteral("TGA pictures of type %1 at %2 bits a pixel are not read by the image library")
            .arg(type)
            .arg(depth);
    const Bytes pixels = width * height;
    const Bytes held = heldFrom(file, start);
    if (type < 9) {
        const Bytes needed = pixels * pixelBytes;
        if (held >= needed)
            return QString();
        return tooFew(QStringLiteral("the TGA pixel data"), held, needed, width, height, QString());
    }
    // The reader buffers the run-length data in blocks of the bytes a row
    // has on average, and takes a pixel from one block: it reads past its
    // block where a pixel is larger.
    if (held / height < pixelBytes)
        return QStringLiteral("the TGA run-length data holds %1 bytes, fewer than a %2-byte pixel for each of its "
                              "%3 rows")
            .arg(held)
            .arg(pixelBytes)
            .arg(height);
    PictureFileCursor in(file, start);
    Bytes done = 0;
    while (done < pixels) {
        const int packet = in.next();
        if (packet < 0)
            return endsAfter(QStringLiteral("the TGA run-length data"), done, pixels, QStringLiteral("pixels"),
                             width, height);
        const Bytes count = Bytes(packet & 0x7F) + 1;
        if (count > pixels - done)
            return QStringLiteral("a TGA run-length packet runs past the end of the %1 x %2 picture")
                .arg(width)
                .arg(height);
        if (!in.skip((packet & 0x80) ? pixelBytes : count * pixelBytes))
            return endsAfter(QStringLiteral("the TGA run-length data"), done, pixels, QStringLiteral("pixels"),
                             width, height);
        done += count;
    }
    return QString();
}

// ------------------------------------------------------------------- PCX

QString pcxShortfall(PictureFileWindow& file)
{
    const unsigned char* h = file.exactly(0, 128);
    if (!h || h[0] != 0x0A || h[1] > 5 || h[2] > 1 || (h[3] != 1 && h[3] != 8))
        return QString(); // the reader refuses it by itself
    const unsigned bits = h[3];
    const bool runLength = h[2] == 1;
    const int columns = int(le16(h + 8)) - int(le16(h + 4)) + 1;
    const int rows = int(le16(h + 10)) - int(le16(h + 6)) + 1;
    const unsigned planes = h[65];
    const Bytes rowBytes = le16(h + 66); // a plane's
    if (columns <= 0 || rows <= 0)
        return QString(); // no picture the library allocates
    const Bytes width = Bytes(columns);
    const Bytes height = Bytes(rows);
    const bool onePlane = planes == 1;
    const bool fourPlanes = planes == 4 && bits == 1;
    const bool threePlanes = planes == 3 && bits == 8;
    // The reader allocates the picture before it looks at its kind.
    if (!onePlane && !fourPlanes && !threePlanes)
        return QStringLiteral("PCX pictures of %1 planes of %2 bits are not read by the image library")
            .arg(planes)
            .arg(bits);
    // The reader puts a plane's row where the picture's row is (one
    // plane), or takes the picture's pixels from the planes' rows.
    const Bytes pictureRow = (width * bits + 31) / 32 * 4;
    const Bytes planeRowNeeded = fourPlanes ? (width + 7) / 8 : width;
    if (onePlane ? rowBytes > pictureRow : rowBytes < planeRowNeeded)
        return QStringLiteral("the PCX header's %1 bytes a row do not fit its %2 x %3 picture")
            .arg(rowBytes)
            .arg(width)
            .arg(height);
    if (!runLength && !threePlanes)
        return QStringLiteral("uncompressed PCX pictures of one or four planes are not read: the image library's "
                              "reader passes over most of each row's bytes and runs past the end of the file");
    const Bytes lineBytes = rowBytes * planes;
    if (!runLength) {
        const Bytes needed = lineBytes * height;
        const Bytes held = heldFrom(file, 128);
        if (held >= needed)
            return QString();
        return tooFew(QStringLiteral("the PCX pixel data"), held, needed, width, height, QString());
    }
    // Runs end with their row: the reader starts every row afresh. A run
    // byte with a count of 0 repeats its value 256 times.
    PictureFileCursor in(file, 128);
    for (Bytes y = 0; y < height; ++y) {
        for (Bytes done = 0; done < lineBytes;) {
            const int c = in.next();
            Bytes run = 1;
            if (c >= 0 && (c & 0xC0) == 0xC0) {
                run = (c & 0x3F) ? Bytes(c & 0x3F) : 256;
                if (in.next() < 0)
                    return endsAfter(QStringLiteral("the PCX run-length data"), y, height, QStringLiteral("rows"),
                                     width, height);
            }
            if (c < 0)
                return endsAfter(QStringLiteral("the PCX run-length data"), y, height, QStringLiteral("rows"), width,
                                 height);
            done += std::min(run, lineBytes - done);
        }
    }
    return QString();
}

// ------------------------------------------------------------ Sun raster

QString rasShortfall(PictureFileWindow& file)
{
    const unsigned char* magic = file.exactly(0, 4);
    if (!magic || be32(magic) != 0x59A66A95)
        return QString();
    const unsigned char* h = file.exactly(0, 32);
    if (!h)
        return QStringLiteral("the Sun raster file is shorter than its 32-byte header");
    const Bytes width = be32(h + 4);
    const Bytes height = be32(h + 8);
    const Bytes depth = be32(h + 12);
    const Bytes type = be32(h + 20);
    const Bytes mapType = be32(h + 24);
    const Bytes mapLength = be32(h + 28);
    if ((depth != 1 && depth != 8 && depth != 24 && depth != 32) || width == 0 || height == 0)
        return QString(); // the reader refuses it by itself
    // Refused by the reader too, but after it has allocated the picture.
    if (type > 5)
        return QStringLiteral("Sun raster pictures of type %1 are not read by the image library").arg(type);
    if (width > 0xFFFF || height > 0xFFFF)
        return QStringLiteral("the Sun raster picture is %1 x %2 pixels: the image library's reader counts rows "
                              "and columns in 16 bits")
            .arg(width)
            .arg(height);
    Bytes start = 32;
    if (mapType == 1) {
        if (depth > 8 && mapLength >= 3)
            return QStringLiteral("the Sun raster file has a colour map for its %1-bit pixels, which the image "
                                  "library's reader writes into a palette the picture does not have")
                .arg(depth);
        const Bytes colours = Bytes(1) << depth;
        if (3 * colours <= mapLength)
            return QStringLiteral("the Sun raster colour map of %1 bytes is larger than the image library's reader "
                                  "takes for %2-bit pixels")
                .arg(mapLength)
                .arg(depth);
        start += mapLength / 3 * 3;
    } else if (mapType == 2) {
        if (mapLength > heldFrom(file, 32))
            return QStringLiteral("the Sun raster colour map of %1 bytes lies past the end of the file")
                .arg(mapLength);
        start += mapLength;
    }
    // Each row, with the fill byte the reader takes when its count of
    // bytes (of columns, for 24 and 32 bits) is odd.
    const Bytes count = depth == 1 ? (width + 7) / 8 : width;
    const Bytes rowBytes = (depth == 1 ? count : width * (depth / 8)) + count % 2;
    const Bytes needed = rowBytes * height;
    if (type != 2) {
        const Bytes held = heldFrom(file, start);
        if (held >= needed)
            return QString();
        return tooFew(QStringLiteral("the Sun raster pixel data"), held, needed, width, height, QString());
    }
    // Byte runs: 0x80, a count n and a value make n + 1 bytes; 0x80 and 0
    // make the byte 0x80; runs carry on from one row to the next.
    PictureFileCursor in(file, start);
    for (Bytes done = 0; done < needed;) {
        const int c = in.next();
        int repeats = 0;
        if (c == 0x80) {
            repeats = in.next();
            if (repeats > 0 && in.next() < 0)
                repeats = -1;
        }
        if (c < 0 || repeats < 0)
            return endsAfter(QStringLiteral("the Sun raster run-length data"), done, needed,
                             QStringLiteral("bytes"), width, height);
        done += Bytes(repeats) + 1;
    }
    return QString();
}

// ------------------------------------------------------------------- SGI

QString sgiShortfall(PictureFileWindow& file)
{
    const unsigned char* h = file.exactly(0, 512);
    if (!h || be16(h) != 474 || h[3] != 1 || be32(h + 104) != 0)
        return QString(); // the reader refuses it by itself
    const bool runLength = h[2] == 1;
    const unsigned dimension = be16(h + 4);
    const Bytes width = be16(h + 6);
    const Bytes height = dimension < 2 ? 1 : be16(h + 8);
    const Bytes channels = dimension < 3 ? 1 : be16(h + 10);
    if (channels == 0 || channels > 4)
        return QStringLiteral("the SGI picture has %1 channels").arg(channels);
    if (width == 0 || height == 0)
        return QString();
    if (runLength) {
        // Two tables of a 32-bit value for each row of each channel; the
        // rows themselves may be shared, and the reader stops at the end
        // of the file.
        const Bytes needed = 8 * height * channels;
        const Bytes held = heldFrom(file, 512);
        if (held >= needed)
            return QString();
        return QStringLiteral("the SGI row tables need %1 bytes, more than the %2 the file holds after its header")
            .arg(needed)
            .arg(held);
    }
    const Bytes needed = width * height * channels;
    const Bytes held = heldFrom(file, 512);
    if (held >= needed)
        return QString();
    return tooFew(QStringLiteral("the SGI pixel data"), held, needed, width, height, QString());
}

// ------------------------------------------------------ DirectDraw surface

QString ddsShortfall(PictureFileWindow& file)
{
    const unsigned char* h = file.exactly(0, 128);
    if (!h || std::memcmp(h, "DDS ", 4) != 0 || le32(h + 4) != 124 || le32(h + 76) != 32)
        return QStringLiteral("the file has no DirectDraw surface header of the layout the image library's "
                              "reader takes");
    constexpr std::uint32_t kPitch = 0x8, kFourCc = 0x4, kRgb = 0x40;
    const std::uint32_t flags = le32(h + 8);
    const std::uint32_t pixelFlags = le32(h + 80);
    // The reader drops the rows and columns past the last whole 4 x 4 block.
    const std::int32_t rows = std::int32_t(le32(h + 12)) & ~3;
    const std::int32_t columns = std::int32_t(le32(h + 16)) & ~3;
    if (rows <= 0 || columns <= 0)
        return QString(); // no picture the library allocates
    const Bytes width = Bytes(columns);
    const Bytes height = Bytes(rows);
    Bytes needed = 0;
    if (pixelFlags & kRgb) {
        const Bytes bits = le32(h + 88);
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return QString(); // the library allocates no such picture
        const Bytes line = (width * bits + 7) / 8;
        const std::int32_t pitch = (flags & kPitch) ? std::int32_t(le32(h + 20)) : std::int32_t(line);
        if (pitch < 0)
            return QStringLiteral("the DirectDraw surface's rows are %1 bytes apart").arg(pitch);
        needed = add(multiply(height - 1, Bytes(pitch)), line);
    } else if (pixelFlags & kFourCc) {
        Bytes blockBytes = 0;
        if (std::memcmp(h + 84, "DXT1", 4) == 0)
            blockBytes = 8;
        else if (std::memcmp(h + 84, "DXT3", 4) == 0 || std::memcmp(h + 84, "DXT5", 4) == 0)
            blockBytes = 16;
        else
            return QString(); // a coding the reader does not decode
        needed = width / 4 * (height / 4) * blockBytes;
    } else {
        return QString();
    }
    const Bytes held = heldFrom(file, 128);
    if (held >= needed)
        return QString();
    return tooFew(QStringLiteral("the DirectDraw surface's pixel data"), held, needed, width, height, QString());
}

// ------------------------------------------------------------------- IFF

struct IffPicture {
    bool packed = false; // PBM: a byte a pixel (or three), not planes
    Bytes width = 0;
    Bytes height = 0;
    unsigned planes = 0;
    unsigned compression = 0;
};

// The BODY chunk's data from `at`, as the reader unpacks it row by row.
QString iffBodyShortfall(PictureFileWindow& file, Bytes at, const IffPicture& p)
{
    const QString what = QStringLiteral("the IFF picture data");
    PictureFileCursor in(file, at);
    if (p.packed) {
        // Rows of whole bytes (8 or 24 bits a pixel), each to an even count.
        const Bytes depth = p.planes > 8 ? 24 : 8;
        const Bytes line = ((p.width * depth + 7) / 8 + 1) & ~Bytes(1);
        for (Bytes y = 0; y < p.height; ++y) {
            if (p.compression != 1) {
                if (!in.skip(line))
                    return endsAfter(what, y, p.height, QStringLiteral("rows"), p.width, p.height);
                continue;
            }
            for (Bytes done = 0; done < line;) {
                const int c = in.next();
                if (c < 0)
                    return endsAfter(what, y, p.height, QStringLiteral("rows"), p.width, p.height);
                if (c == 128)
                    continue;
                const Bytes run = c < 128 ? Bytes(c) + 1 : Bytes(257 - c);
                // The reader writes every byte of a run, past the row too.
                if (run > line - done)
                    return QStringLiteral("a run of the IFF picture data runs past the end of its row");
                if (!in.skip(c < 128 ? run : 1))
                    return endsAfter(what, y, p.height, QStringLiteral("rows"), p.width, p.height);
                done += run;
            }
        }
        return QString();
    }
    // Planes of 16-pixel words; runs that pass a row's end are cut short by
    // the reader, which then takes fewer bytes.
    const Bytes rowBytes = (p.width + 15) / 16 * 2 * p.planes;
    for (Bytes y = 0; y < p.height; ++y) {
        if (!p.compression) {
            if (!in.skip(rowBytes))
                return endsAfter(what, y, p.height, QStringLiteral("rows"), p.width, p.height);
            continue;
        }
        for (Bytes done = 0; done < rowBytes;) {
            const int c = in.next();
            if (c < 0)
                return endsAfter(what, y, p.height, QStringLiteral("rows"), p.width, p.height);
            const int t = c < 128 ? c : c - 256;
            if (t >= 0) {
                if (!in.skip(std::min(Bytes(t) + 1, rowBytes - done)))
                    return endsAfter(what, y, p.height, QStringLiteral("rows"), p.width, p.height);
                done += Bytes(t) + 1;
            } else if (t != -128) {
                if (in.next() < 0)
                    return endsAfter(what, y, p.height, QStringLiteral("rows"), p.width, p.height);
                done += Bytes(1 - t);
            }
        }
    }
    return QString();
}

// The reader walks the form's chunks by the form's size, taking each
// chunk's size (and pad byte) from what is left, up to the BODY chunk.
QString iffShortfall(PictureFileWindow& file)
{
    const unsigned char* form = file.exactly(0, 12);
    if (!form || std::memcmp(form, "FORM", 4) != 0
        || (std::memcmp(form + 8, "ILBM", 4) != 0 && std::memcmp(form + 8, "PBM ", 4) != 0))
        return QString();
    IffPicture picture;
    picture.packed = std::memcmp(form + 8, "PBM ", 4) == 0;
    bool header = false;
    const std::uint32_t formSize = be32(form + 4);
    if (formSize < 4)
        return QStringLiteral("the IFF form's size is smaller than its type");
    Bytes left = formSize - 4;
    Bytes at = 12;
    while (left != 0) {
        const unsigned char* chunk = file.exactly(at, 8);
        if (!chunk)
            return QStringLiteral("the IFF file ends inside its form");
        const Bytes size = be32(chunk + 4);
        if (add(at + 8, size) > file.size())
            return QStringLiteral("an IFF chunk of %1 bytes runs past the end of the file").arg(size);
        if (std::memcmp(chunk, "BMHD", 4) == 0) {
            const unsigned char* bmhd = file.exactly(at + 8, 20);
            if (size < 20 || !bmhd)
                return QStringLiteral("the IFF bitmap header is shorter than 20 bytes");
            picture.width = be16(bmhd);
            picture.height = be16(bmhd + 2);
            picture.planes = bmhd[8] + (bmhd[9] & 1);
            picture.compression = bmhd[10];
            if (picture.planes > 8 && picture.planes != 24)
                return QString(); // the reader refuses it by itself
            header = true;
        } else if (std::memcmp(chunk, "CMAP", 4) == 0 && !header) {
            return QString();
        } else if (std::memcmp(chunk, "BODY", 4) == 0) {
            if (!header || picture.width == 0 || picture.height == 0)
                return QString();
            return iffBodyShortfall(file, at + 8, picture);
        }
        const Bytes padded = size + (size & 1);
        if (padded + 8 > left)
            return QStringLiteral("the IFF chunks do not add up to the size of their form");
        left -= padded + 8;
        at += 8 + padded;
    }
    // The reader allocates the picture at its header, and looks for its
    // data up to the end of the form.
    return header ? QStringLiteral("the IFF form holds no BODY chunk with the picture data") : QString();
}

// ------------------------------------------------------------- Dr. Halo

// An 8-byte header (width, height, then the reserved word and the first
// row's length, which the reader passes over), then rows of runs from the
// top row down; a run of count 0 ends a row (and the next row's length
// that follows it), and the reader writes the next runs a row lower, below
// the picture too.
QString cutShortfall(PictureFileWindow& file)
{
    const unsigned char* h = file.exactly(0, 8);
    if (!h || le16(h) == 0 || le16(h + 2) == 0)
        return QString(); // the reader refuses it by itself
    const Bytes width = le16(h);
    const Bytes height = le16(h + 2);
    const Bytes pixels = width * height;
    PictureFileCursor in(file, 8);
    std::int64_t row = std::int64_t(height) - 1;
    Bytes column = 0;
    for (Bytes done = 0; done < pixels;) {
        const int c = in.next();
        if (c < 0)
            return endsAfter(QStringLiteral("the Dr. Halo picture data"), done, pixels, QStringLiteral("pixels"),
                             width, height);
        if (c == 0) {
            --row;
            column = 0;
            in.next();
            in.next();
            continue;
        }
        const Bytes count = Bytes(c & 0x7F);
        if (column + count > width)
            return QStringLiteral("a run of the Dr. Halo picture data passes the end of its %1-pixel row").arg(width);
        if (count && row < 0)
            return QStringLiteral("the Dr. Halo picture data holds more rows than its %1 x %2 picture")
                .arg(width)
                .arg(height);
        if (!in.skip((c & 0x80) ? 1 : count))
            return endsAfter(QStringLiteral("the Dr. Halo picture data"), done, pixels, QStringLiteral("pixels"),
                             width, height);
        column += count;
        done += count;
    }
    return QString();
}

// ----------------------------------------------------- Koala, PhotoCD, WBMP

// A Commodore 64 Koala picture: 10001 bytes, after a two-byte load address
// when the file begins with it.
QString koalaShortfall(PictureFileWindow& file)
{
    const unsigned char* address = file.exactly(0, 2);
    const Bytes needed = address && address[0] == 0x00 && address[1] == 0x60 ? 10003 : 10001;
    if (file.size() >= needed)
        return QString();
    return tooFew(QStringLiteral("the Koala file"), file.size(), needed, 320, 200, QString());
}

// A PhotoCD image pack: the reader takes the 768 x 512 base picture (and a
// preview its 384 x 256 one, before it) from fixed places.
QString pcdShortfall(PictureFileWindow& file)
{
    constexpr Bytes kBaseAt = 0x30000;
    const Bytes needed = kBaseAt + 768 * 512 * 3 / 2;
    if (file.size() >= needed)
        return QString();
    return tooFew(QStringLiteral("the PhotoCD file"), file.size(), needed, 768, 512,
                  QStringLiteral(" at its place in the image pack"));
}

// WBMP type 0: a type of 0, a header octet, the width and height as
// multi-byte integers (the reader keeps their low 16 bits), and the rows.
QString wbmpShortfall(PictureFileWindow& file)
{
    PictureFileCursor in(file, 0);
    const int type = in.next();
    const int fixedHeader = in.next();
    if (type != 0 || fixedHeader < 0)
        return QStringLiteral("the file has no header of a WBMP picture of type 0");
    if (fixedHeader & 0x80)
        return QStringLiteral("WBMP extension headers are not read: the image library's reader of them does not "
                              "stop at the end of the file");
    Bytes size[2] = {0, 0};
    for (Bytes& side : size) {
        std::uint32_t value = 0;
        int c = 0;
        int n = 0;
        do {
            c = in.next();
            if (c < 0 || ++n > 5)
                return QStringLiteral("the WBMP header ends before its width and height");
            value = (value << 7) + std::uint32_t(c & 0x7F);
        } while (c & 0x80);
        side = value & 0xFFFF;
    }
    if (size[0] == 0 || size[1] == 0)
        return QString();
    const Bytes needed = (size[0] + 7) / 8 * size[1];
    const Bytes held = heldFrom(file, in.position());
    if (held >= needed)
        return QString();
    return tooFew(QStringLiteral("the WBMP pixel data"), held, needed, size[0], size[1], QString());
}

// ------------------------------------------------------------------- XPM

// The text of the next C string: what follows the next double quote up to
// the one after it. The reader keeps it up to its first NUL byte.
bool xpmString(PictureFileCursor& in, QByteArray* text)
{
    int c = in.next();
    while (c >= 0 && c != '"')
        c = in.next();
    if (c < 0)
        return false;
    text->clear();
    bool cut = false;
    for (c = in.next(); c >= 0 && c != '"'; c = in.next()) {
        cut = cut || c == 0;
        if (!cut)
            text->append(char(c));
    }
    return c >= 0;
}

// "%d" as the reader's scanf takes it; false at no number, and `plain`
// false for one the loader does not take as a size (a sign, or more than 9
// digits).
bool xpmNumber(const QByteArray& text, int* at, Bytes* value, bool* plain)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (*at < text.size() && space(text[*at]))
        ++*at;
    bool signedValue = false;
    if (*at < text.size() && (text[*at] == '+' || text[*at] == '-')) {
        signedValue = true;
        ++*at;
    }
    const int first = *at;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9')
        ++*at;
    if (*at == first)
        return false;
    int digits = first;
    while (digits < *at - 1 && text[digits] == '0')
        ++digits;
    *plain = *plain && !signedValue && *at - digits <= 9;
    *value = 0;
    for (int i = digits; i < *at && *plain; ++i)
        *value = *value * 10 + Bytes(text[i] - '0');
    return true;
}

QString xpmShortfall(PictureFileWindow& file)
{
    PictureFileCursor in(file, 0);
    int c = in.next();
    while (c >= 0 && c != '{')
        c = in.next();
    QByteArray text;
    if (c < 0 || !xpmString(in, &text))
        return QString(); // the reader refuses it by itself
    Bytes numbers[4] = {0, 0, 0, 0};
    bool plain = true;
    int at = 0;
    for (Bytes& n : numbers)
        if (!xpmNumber(text, &at, &n, &plain))
            return QString();
    if (!plain)
        return QStringLiteral("the XPM header's numbers are no sizes of a picture");
    const Bytes width = numbers[0];
    const Bytes height = numbers[1];
    const Bytes colours = numbers[2];
    const Bytes charsPerPixel = numbers[3];
    if (width == 0 || height == 0)
        return QStringLiteral("the XPM header gives a picture of %1 x %2 pixels").arg(width).arg(height);
    // The reader takes a colour's key, and each pixel's, as that many
    // characters of its string whatever the string's length.
    for (Bytes i = 0; i < colours; ++i) {
        if (!xpmString(in, &text))
            return endsAfter(QStringLiteral("the XPM file"), i, colours, QStringLiteral("colours"), width, height);
        if (Bytes(text.size()) < charsPerPixel)
            return QStringLiteral("XPM colour %1 is shorter than the %2 characters of its key")
                .arg(i + 1)
                .arg(charsPerPixel);
    }
    const Bytes rowChars = multiply(width, charsPerPixel);
    for (Bytes y = 0; y < height; ++y) {
        if (!xpmString(in, &text))
            return endsAfter(QStringLiteral("the XPM file"), y, height, QStringLiteral("rows"), width, height);
        if (Bytes(text.size()) < rowChars)
            return QStringLiteral("XPM row %1 holds %2 characters, fewer than the %3 of its %4 pixels")
                .arg(y + 1)
                .arg(text.size())
                .arg(rowChars)
                .arg(width);
    }
    return QString();
}

} // namespace

QString otherShortfall(PictureFileWindow& file, int format)
{
    switch (format) {
    case FIF_TARGA:
        return tgaShortfall(file);
    case FIF_PCX:
        return pcxShortfall(file);
    case FIF_RAS:
        return rasShortfall(file);
    case FIF_SGI:
        return sgiShortfall(file);
    case FIF_DDS:
        return ddsShortfall(file);
    case FIF_IFF:
        return iffShortfall(file);
    case FIF_CUT:
        return cutShortfall(file);
    case FIF_KOALA:
        return koalaShortfall(file);
    case FIF_PCD:
        return pcdShortfall(file);
    case FIF_WBMP:
        return wbmpShortfall(file);
    case FIF_XPM:
        return xpmShortfall(file);
    default:
        return QString();
    }
}

} // namespace Capacity
} // namespace PictureFileCapacity
} // namespace Vesk
