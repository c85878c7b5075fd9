#pragma once

// Picture files that carry an EXIF block where the image library's readers
// meet one, for the tests of the blocks the loader hides from the library:
// an APP1 segment of a JPEG file (before the first scan, between two scans
// of a progressive file, after the last one), the thumbnail a block points
// to (itself a JPEG stream with blocks of its own), a WebP file's EXIF
// chunk. The damaged block is the one that ended the program: a first
// directory claiming 65535 entries in a few dozen bytes, which the
// library's EXIF reader reads without a look at the block's end. The whole
// block holds orientation 6 (turned a quarter clockwise: a 16 x 12 picture
// reads 12 x 16) and a camera name, so that a test sees it kept. Needs
// FreeImage.

#include <FreeImage.h>

#include <QByteArray>
#include <QtEndian>

#include <array>
#include <vector>

namespace ExifBlockFiles {

inline QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

const QByteArray kSignature("Exif\0\0", 6);
const QByteArray kBigEndianHeader("MM\0*\0\0\0\x08", 8); // first directory at 8

using Entry = std::array<quint32, 4>; // tag, type, count, value field

// A big-endian directory of entries and its link to the next.
inline QByteArray directory(const std::vector<Entry>& entries, quint32 next = 0)
{
    QByteArray b = be16(quint16(entries.size()));
    for (const Entry& e : entries)
        b += be16(quint16(e[0])) + be16(quint16(e[1])) + be32(e[2]) + be32(e[3]);
    return b + be32(next);
}

inline int directoryBytes(int entries)
{
    return 2 + 12 * entries + 4;
}

const Entry kTurned{0x0112, 3, 1, 6u << 16}; // orientation 6, a SHORT
const QByteArray kMake("Brivane Kit\0", 12);

// The block that ended the program.
inline QByteArray damagedBlock()
{
    return kSignature + kBigEndianHeader + be16(0xFFFF) + QByteArray(24, '\0');
}

// A whole block: orientation 6 and the camera's make, and a second directory
// pointing to `thumbnail` (a JPEG stream) after it when one is given;
// `thumbnailLength` in place of the thumbnail's own length when not 0.
inline QByteArray wholeBlock(const QByteArray& thumbnail = QByteArray(), quint32 thumbnailOffset = 0,
                             quint32 thumbnailLength = 0)
{
    const quint32 first = 8;
    const quint32 make = first + quint32(directoryBytes(2));
    const quint32 second = make + quint32(kMake.size());
    QByteArray tiff = kBigEndianHeader;
    if (thumbnail.isEmpty() && thumbnailLength == 0)
        return kSignature + tiff + directory({{0x010F, 2, quint32(kMake.size()), make}, kTurned}) + kMake;
    const quint32 at = second + quint32(directoryBytes(2));
    tiff += directory({{0x010F, 2, quint32(kMake.size()), make}, kTurned}, second) + kMake;
    tiff += directory({{0x0201, 4, 1, thumbnailOffset ? thumbnailOffset : at},
                       {0x0202, 4, 1, thumbnailLength ? thumbnailLength : quint32(thumbnail.size())}});
    return kSignature + tiff + thumbnail;
}

// A segment of `marker` around `payload`.
inline QByteArray segment(unsigned marker, const QByteArray& payload)
{
    const int length = payload.size() + 2;
    return QByteArray(1, '\xFF') + char(marker) + char(length >> 8) + char(length & 0xFF) + payload;
}

// An APP1 segment of `payload`.
inline QByteArray app1(const QByteArray& payload)
{
    return segment(0xE1, payload);
}

// A small picture with some texture, encoded by FreeImage as `format`.
inline QByteArray picture(int width, int height, FREE_IMAGE_FORMAT format, int flags = 0)
{
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = BYTE(x * 5 + y);
            row[3 * x + 1] = BYTE((x ^ y) * 7);
            row[3 * x + 2] = BYTE(y * 3 + (x & 7) * 20);
        }
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray bytes;
    if (FreeImage_SaveToMemory(format, bitmap, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        if (FreeImage_AcquireMemory(memory, &data, &size))
            bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

inline QByteArray jpeg(int width, int height, bool progressive = false)
{
    return picture(width, height, FIF_JPEG, progressive ? JPEG_PROGRESSIVE : 0);
}

// The JPEG stream with `segment` right after its start marker.
inline QByteArray afterStart(const QByteArray& jpeg, const QByteArray& segment)
{
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// ... right before its second start-of-scan marker (between the first two
// scans of a progressive stream); empty when it has one scan.
inline QByteArray beforeSecondScan(const QByteArray& jpeg, const QByteArray& segment)
{
    // The coded data stuffs a zero after every 0xFF: 0xFF 0xDA is a marker.
    const int first = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const int second = first < 0 ? -1 : jpeg.indexOf(QByteArray("\xFF\xDA", 2), first + 2);
    return second < 0 ? QByteArray() : jpeg.left(second) + segment + jpeg.mid(second);
}

// ... after its last scan, right before its end marker.
inline QByteArray beforeEnd(const QByteArray& jpeg, const QByteArray& segment)
{
    if (!jpeg.endsWith("\xFF\xD9"))
        return QByteArray();
    return jpeg.left(jpeg.size() - 2) + segment + jpeg.right(2);
}

// A JFIF extension segment (APP0, "JFXX", a zero byte, the code 0x10)
// holding `thumbnail`, a JPEG stream, which FreeImage's JPEG reader loads as
// the picture's thumbnail.
inline QByteArray jfifThumbnail(const QByteArray& thumbnail)
{
    const QByteArray payload = QByteArray("JFXX\0\x10", 6) + thumbnail;
    const int length = payload.size() + 2;
    return QByteArray("\xFF\xE0", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

// The JPEG stream with its first frame claiming `width` x `height` pixels,
// whatever its scans hold.
inline QByteArray claimingSize(QByteArray jpeg, quint16 width, quint16 height)
{
    const int frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return QByteArray();
    jpeg.replace(frame + 5, 2, be16(height));
    jpeg.replace(frame + 7, 2, be16(width));
    return jpeg;
}

// A 16 x 12 JPEG file whose APP1 segment right after the start marker is
// `block`.
inline QByteArray jpegWithBlock(const QByteArray& block)
{
    return afterStart(jpeg(16, 12), app1(block));
}

// A whole block whose thumbnail (8 x 6) carries `thumbnailBlock`.
inline QByteArray blockWithThumbnailBlock(const QByteArray& thumbnailBlock)
{
    return wholeBlock(afterStart(jpeg(8, 6), app1(thumbnailBlock)));
}

// `block` at the bottom of `levels` whole blocks, each the next one's
// thumbnail's (an 8 x 6 JPEG stream).
inline QByteArray blockNested(const QByteArray& block, int levels)
{
    QByteArray nested = block;
    for (int i = 0; i < levels; ++i)
        nested = blockWithThumbnailBlock(nested);
    return nested;
}

// A 16 x 12 WebP file (VP8X, the picture, an EXIF chunk of each of
// `payloads` in their order), written around the picture chunk FreeImage's
// WebP writer makes. The format allows one EXIF chunk; dwebp, ImageMagick
// and Pillow read a file of more by the first.
inline QByteArray webpWithExifChunks(const std::vector<QByteArray>& payloads)
{
    const QByteArray simple = picture(16, 12, FIF_WEBP);
    if (simple.size() < 20 || !simple.startsWith("RIFF") || simple.mid(8, 4) != "WEBP")
        return QByteArray();
    QByteArray image;
    for (int at = 12; at + 8 <= simple.size();) {
        const QByteArray id = simple.mid(at, 4);
        const int length = int(qFromLittleEndian<quint32>(simple.constData() + at + 4));
        if (id == "VP8 " || id == "VP8L") {
            image = simple.mid(at, 8 + length + (length & 1));
            break;
        }
        at += 8 + length + (length & 1);
    }
    if (image.isEmpty())
        return QByteArray();
    // VP8X: flags (EXIF 0x08), three reserved bytes, canvas width - 1 and
    // height - 1 in three bytes each.
    const QByteArray vp8x = QByteArray("VP8X", 4) + le32(10) + QByteArray("\x08\0\0\0", 4)
        + QByteArray("\x0F\0\0\x0B\0\0", 6);
    QByteArray exif;
    for (const QByteArray& payload : payloads) {
        exif += QByteArray("EXIF", 4) + le32(quint32(payload.size())) + payload;
        if (payload.size() & 1)
            exif += '\0';
    }
    const QByteArray body = QByteArray("WEBP", 4) + vp8x + image + exif;
    return QByteArray("RIFF", 4) + le32(quint32(body.size())) + body;
}

// ... with one EXIF chunk, of `payload`.
inline QByteArray webpWithExifChunk(const QByteArray& payload)
{
    return webpWithExifChunks({payload});
}

// The EXIF block of a JPEG file: its first APP1 segment that starts with
// the signature, before the first scan; empty without one.
inline QByteArray exifBlockOf(const QByteArray& jpeg)
{
    const auto byte = [&](int at) { return static_cast<unsigned char>(jpeg[at]); };
    for (int at = 2; at + 4 <= jpeg.size() && byte(at) == 0xFF;) {
        const unsigned marker = byte(at + 1);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const int length = (byte(at + 2) << 8) | byte(at + 3);
        const QByteArray payload = jpeg.mid(at + 4, length - 2);
        if (marker == 0xE1 && payload.startsWith(kSignature))
            return payload;
        at += 2 + length;
    }
    return QByteArray();
}

} // namespace ExifBlockFiles
