#pragma once

// Small picture files of the other formats FreeImage reads, written byte by
// byte for the rows about them: whole ones of each kind the loader takes,
// and the damaged ones the rows refuse. Every picture has a gradient in
// it, so a reader that loses its place shows.

#include "PictureClaims.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace OtherPictureFiles {

using PictureClaims::putBe32;
using PictureClaims::putLe16;
using PictureClaims::putLe32;

inline void putBe16(QByteArray& b, std::uint32_t v)
{
    b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
}

// The sample of channel `c` (0 red, 1 green, 2 blue) at (x, y).
inline unsigned char sample(int x, int y, int c)
{
    return static_cast<unsigned char>(c == 0 ? x * 16 : c == 1 ? y * 20 : (x * y + 40));
}

// ------------------------------------------------------------------- TGA

// A 24-bit Targa file, rows from the top; run-length packets of one row
// each (with `runLength`), of raw pixels.
inline QByteArray tga(int width, int height, bool runLength)
{
    QByteArray b;
    b.append(char(0)).append(char(0)).append(char(runLength ? 10 : 2));
    b.append(QByteArray(5, '\0'));
    putLe16(b, 0);
    putLe16(b, 0);
    putLe16(b, std::uint32_t(width));
    putLe16(b, std::uint32_t(height));
    b.append(char(24)).append(char(0x20));
    for (int y = 0; y < height; ++y) {
        if (runLength)
            b.append(char(width - 1)); // one raw packet (width at most 128)
        for (int x = 0; x < width; ++x)
            b.append(char(sample(x, y, 2))).append(char(sample(x, y, 1))).append(char(sample(x, y, 0)));
    }
    return b;
}

// A TGA 2.0 file whose postage stamp claims `stampSide` x `stampSide`
// pixels and holds `stampBytes` bytes.
inline QByteArray tgaWithStamp(int stampSide, int stampBytes)
{
    QByteArray b = tga(4, 4, false);
    const std::uint32_t stampAt = std::uint32_t(b.size());
    b.append(char(stampSide)).append(char(stampSide)).append(QByteArray(stampBytes, '\x55'));
    const std::uint32_t extensionAt = std::uint32_t(b.size());
    QByteArray extension(495, '\0');
    extension[0] = char(0xEF); // its own size, 495
    extension[1] = char(0x01);
    for (int i = 0; i < 4; ++i)
        extension[486 + i] = char((stampAt >> (8 * i)) & 0xFF);
    b.append(extension);
    putLe32(b, extensionAt);
    putLe32(b, 0);
    b.append(QByteArray("TRUEVISION-XFILE.\0", 18));
    return b;
}

// ------------------------------------------------------------------- PCX

// A 24-bit PCX file (three planes of 8 bits), run-length coded; rows of
// `rowBytes` bytes a plane (0: the width, made even).
inline QByteArray pcx(int width, int height, int rowBytes = 0)
{
    const int planeRow = rowBytes ? rowBytes : width + (width & 1);
    QByteArray b;
    b.append(char(10)).append(char(5)).append(char(1)).append(char(8));
    putLe16(b, 0);
    putLe16(b, 0);
    putLe16(b, std::uint32_t(width - 1));
    putLe16(b, std::uint32_t(height - 1));
    putLe16(b, 72);
    putLe16(b, 72);
    b.append(QByteArray(48, '\0'));
    b.append(char(0)).append(char(3));
    putLe16(b, std::uint32_t(planeRow));
    putLe16(b, 1);
    b.append(QByteArray(58, '\0'));
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < planeRow; ++x) {
                const unsigned char v = x < width ? sample(x, y, c) : 0;
                if (v >= 0xC0)
                    b.append(char(0xC1)); // a run of one, for a value that looks like a run
                b.append(char(v));
            }
    return b;
}

// A one-plane 8-bit PCX file whose rows claim `rowBytes` bytes, coded in
// runs of 63.
inline QByteArray pcxGreyRows(int width, int height, int rowBytes)
{
    QByteArray b;
    b.append(char(10)).append(char(5)).append(char(1)).append(char(8));
    putLe16(b, 0);
    putLe16(b, 0);
    putLe16(b, std::uint32_t(width - 1));
    putLe16(b, std::uint32_t(height - 1));
    putLe16(b, 72);
    putLe16(b, 72);
    b.append(QByteArray(48, '\0'));
    b.append(char(0)).append(char(1));
    putLe16(b, std::uint32_t(rowBytes));
    putLe16(b, 2);
    b.append(QByteArray(58, '\0'));
    for (int y = 0; y < height; ++y)
        for (int done = 0; done < rowBytes; done += 63)
            b.append(char(0xC0 | 63)).append(char(0x5A));
    return b;
}

// ------------------------------------------------------------ Sun raster

// `pixels` follow a 32-byte header.
inline QByteArray rasHeader(int width, int height, int depth, int type, int mapType, int mapLength, int length)
{
    QByteArray b;
    putBe32(b, 0x59A66A95);
    putBe32(b, std::uint32_t(width));
    putBe32(b, std::uint32_t(height));
    putBe32(b, std::uint32_t(depth));
    putBe32(b, std::uint32_t(length));
    putBe32(b, std::uint32_t(type));
    putBe32(b, std::uint32_t(mapType));
    putBe32(b, std::uint32_t(mapLength));
    return b;
}

// A 24-bit Sun raster file, its rows (BGR, made even) in byte runs.
inline QByteArray rasRunLength(int width, int height)
{
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            rows.append(char(sample(x, y, 2))).append(char(sample(x, y, 1))).append(char(sample(x, y, 0)));
        if ((width * 3) & 1)
            rows.append('\0');
    }
    QByteArray coded;
    for (int i = 0; i < rows.size(); ++i) {
        if (static_cast<unsigned char>(rows[i]) == 0x80)
            coded.append(char(0x80)).append(char(0)); // the byte 0x80 itself
        else
            coded.append(rows[i]);
    }
    return rasHeader(width, height, 24, 2, 0, 0, coded.size()) + coded;
}

// ------------------------------------------------------------------- SGI

inline QByteArray sgiHeader(int width, int height, int channels, bool runLength)
{
    QByteArray b;
    putBe16(b, 474);
    b.append(char(runLength ? 1 : 0)).append(char(1));
    putBe16(b, 3);
    putBe16(b, std::uint32_t(width));
    putBe16(b, std::uint32_t(height));
    putBe16(b, std::uint32_t(channels));
    putBe32(b, 0);
    putBe32(b, 255);
    return b.leftJustified(512, '\0');
}

// An RGB SGI file; run-length rows of literal packets, channel by channel,
// bottom row first.
inline QByteArray sgiRunLength(int width, int height)
{
    QByteArray rows;
    QByteArray starts;
    QByteArray lengths;
    const int tables = 8 * height * 3;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y) {
            QByteArray row;
            for (int x = 0; x < width; x += 127) {
                const int n = std::min(127, width - x);
                row.append(char(0x80 | n));
                for (int i = 0; i < n; ++i)
                    row.append(char(sample(x + i, height - 1 - y, c)));
            }
            row.append('\0');
            putBe32(starts, std::uint32_t(512 + tables + rows.size()));
            putBe32(lengths, std::uint32_t(row.size()));
            rows.append(row);
        }
    return sgiHeader(width, height, 3, true) + starts + lengths + rows;
}

inline QByteArray sgiVerbatim(int width, int height)
{
    QByteArray b = sgiHeader(width, height, 3, false);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                b.append(char(sample(x, height - 1 - y, c)));
    return b;
}

// ------------------------------------------------------------------- DDS

// A DirectDraw surface: 32-bit BGRA rows, or DXT1 blocks of two colours.
inline QByteArray dds(int width, int height, bool dxt1)
{
    QByteArray b("DDS ", 4);
    putLe32(b, 124);
    putLe32(b, dxt1 ? 0x81007 : 0x100F);
    putLe32(b, std::uint32_t(height));
    putLe32(b, std::uint32_t(width));
    putLe32(b, std::uint32_t(dxt1 ? width * height / 2 : width * 4));
    putLe32(b, 0);
    putLe32(b, 0);
    b.append(QByteArray(44, '\0'));
    putLe32(b, 32);
    if (dxt1) {
        putLe32(b, 0x4);
        b.append("DXT1", 4);
        b.append(QByteArray(20, '\0'));
    } else {
        putLe32(b, 0x41);
        putLe32(b, 0);
        putLe32(b, 32);
        putLe32(b, 0xFF0000);
        putLe32(b, 0xFF00);
        putLe32(b, 0xFF);
        putLe32(b, 0xFF000000);
    }
    putLe32(b, 0x1000);
    b.append(QByteArray(16, '\0'));
    if (dxt1) {
        for (int i = 0; i < (width / 4) * (height / 4); ++i) {
            putLe16(b, 0xF800);
            putLe16(b, std::uint32_t(0x001F + i));
            putLe32(b, 0x55AA55AA);
        }
    } else {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                b.append(char(sample(x, y, 2))).append(char(sample(x, y, 1))).append(char(sample(x, y, 0)))
                    .append(char(0xFF));
    }
    return b;
}

// ------------------------------------------------------------------- IFF

inline QByteArray iffChunk(const char* type, const QByteArray& data)
{
    QByteArray b(type, 4);
    putBe32(b, std::uint32_t(data.size()));
    b.append(data);
    if (data.size() & 1)
        b.append('\0');
    return b;
}

inline QByteArray iffBitmapHeader(int width, int height, int planes, int compression)
{
    QByteArray b;
    putBe16(b, std::uint32_t(width));
    putBe16(b, std::uint32_t(height));
    putBe32(b, 0);
    b.append(char(planes)).append(char(0)).append(char(compression)).append(char(0));
    putBe16(b, 0);
    b.append(char(10)).append(char(11));
    putBe16(b, std::uint32_t(width));
    putBe16(b, std::uint32_t(height));
    return b;
}

inline QByteArray iffForm(const char* type, const QByteArray& chunks)
{
    QByteArray b("FORM", 4);
    putBe32(b, std::uint32_t(4 + chunks.size()));
    return b + QByteArray(type, 4) + chunks;
}

// A 24-plane ILBM picture; its rows in ByteRun1 literal runs with
// `compression`, else plain; its body cut to `bodyBytes` when that is
// given (the chunk then says so too).
inline QByteArray ilbm(int width, int height, bool compression, int bodyBytes = -1)
{
    const int planeBytes = (width + 15) / 16 * 2;
    QByteArray body;
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < 3; ++c)
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray plane(planeBytes, '\0');
                for (int x = 0; x < width; ++x)
                    if ((sample(x, y, c) >> bit) & 1)
                        plane[x / 8] = char(plane[x / 8] | (0x80 >> (x % 8)));
                if (compression)
                    body.append(char(planeBytes - 1));
                body.append(plane);
            }
    if (bodyBytes >= 0)
        body.truncate(bodyBytes);
    return iffForm("ILBM", iffChunk("BMHD", iffBitmapHeader(width, height, 24, compression ? 1 : 0))
                               + iffChunk("BODY", body));
}

// A packed (PBM) picture of 8 bits a pixel: each row to an even count of
// bytes, in one ByteRun1 literal run.
inline QByteArray packedIff(int width, int height)
{
    const int line = (width + 1) & ~1;
    QByteArray body;
    for (int y = 0; y < height; ++y) {
        body.append(char(line - 1));
        for (int x = 0; x < line; ++x)
            body.append(char(x < width ? sample(x, y, 1) : 0));
    }
    return iffForm("PBM ", iffChunk("BMHD", iffBitmapHeader(width, height, 8, 1)) + iffChunk("BODY", body));
}

// ----------------------------------------------------------------- Koala

inline QByteArray koala()
{
    QByteArray b("\x00\x60", 2);
    for (int i = 0; i < 10000; ++i)
        b.append(char((i * 7) & 0xFF));
    b.append(char(6)); // the background colour
    return b;
}

// --------------------------------------------------------------- PhotoCD

// An image pack of the sizes a PhotoCD reader takes: the 768 x 512 base
// picture at its place, in YCC rows of a gradient. A few kilobytes more
// than it needs: a file of exactly that size looks like a camera's raw
// file to the raw reader's table of headerless files.
inline QByteArray photoCd()
{
    QByteArray b(0x30000, '\0');
    for (int y = 0; y < 512; y += 2) {
        for (int line = 0; line < 2; ++line)
            for (int x = 0; x < 768; ++x)
                b.append(char((x / 3 + y / 2) & 0xFF));
        for (int x = 0; x < 768; ++x)
            b.append(char(x < 384 ? 156 : 137)); // chroma near grey
    }
    return b + QByteArray(4096, '\0');
}

// ------------------------------------------------------------------ WBMP

inline void putMultiByte(QByteArray& b, std::uint32_t v)
{
    if (v >= 0x80)
        b.append(char(0x80 | (v >> 7)));
    b.append(char(v & 0x7F));
}

inline QByteArray wbmp(int width, int height, int rows)
{
    QByteArray b("\x00\x00", 2);
    putMultiByte(b, std::uint32_t(width));
    putMultiByte(b, std::uint32_t(height));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < (width + 7) / 8; ++x)
            b.append(char((x + y) & 1 ? 0xF0 : 0x0F));
    return b;
}

// ------------------------------------------------------------- XBM, XPM

// An X11 bitmap's text, with `values` of its bits written.
inline QByteArray xbm(int width, int height, int values, bool x10 = false)
{
    QByteArray b = QStringLiteral("#define test_width %1\n#define test_height %2\nstatic %3 test_bits[] = {\n")
                       .arg(width)
                       .arg(height)
                       .arg(x10 ? QStringLiteral("short") : QStringLiteral("char"))
                       .toLatin1();
    for (int i = 0; i < values; ++i)
        b.append(QStringLiteral("0x%1, ")
                     .arg((i * 37) & (x10 ? 0xFFFF : 0xFF), x10 ? 4 : 2, 16, QLatin1Char('0'))
                     .toLatin1());
    return b + "};\n";
}

// An X11 pixmap of two colours whose rows hold `rowChars` characters.
inline QByteArray xpm(int width, int height, int rowChars)
{
    QByteArray b = QStringLiteral("/* XPM */\nstatic char *test[] = {\n\"%1 %2 2 1\",\n\"a c #102030\",\n"
                                  "\"b c #F0E0D0\",\n")
                       .arg(width)
                       .arg(height)
                       .toLatin1();
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        for (int x = 0; x < rowChars; ++x)
            row.append((x + y) & 1 ? 'a' : 'b');
        b.append('"').append(row).append("\",\n");
    }
    return b + "};\n";
}

// ------------------------------------------------------------- Dr. Halo

// An 8-bit Dr. Halo picture: the 8-byte header, then each row as its length
// and runs of literal bytes, ended by 0 (the reader passes over each row's
// length).
inline QByteArray cut(int width, int height)
{
    QByteArray b;
    putLe16(b, std::uint32_t(width));
    putLe16(b, std::uint32_t(height));
    putLe16(b, 0);
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        for (int x = 0; x < width; x += 127) {
            const int n = std::min(127, width - x);
            row.append(char(n));
            for (int i = 0; i < n; ++i)
                row.append(char(sample(x + i, y, 1)));
        }
        row.append('\0');
        putLe16(b, std::uint32_t(row.size()));
        b.append(row);
    }
    return b;
}

} // namespace OtherPictureFiles
