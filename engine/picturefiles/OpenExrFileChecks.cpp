#include "picturefiles/OpenExrFileChecks.h"

#include "picturefiles/PictureSizeLimit.h"

#include <ImfCompression.h>

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace Vesk {
namespace OpenExrFileChecks {

namespace {

using Imath::Box2i;
using Imath::V2i;

// The headers as OpenEXR reads them.
//
// OpenEXR reads each attribute into memory of the size the file claims
// before it finds the file too short, so a few hundred hostile bytes can make
// it fill gigabytes. And it reads most values by their type, not by the size
// the header gives them: a channel list runs to its own end, a number takes
// its own bytes. A value whose reading ends before its given size leaves the
// rest of it to be read as further attributes, which the size let no one
// see; one that ends after it reads into the next attribute. So every
// attribute is followed here as OpenEXR reads it, and a file is refused when
// any value claims more than the file holds, or when the reading of a value
// does not end where its size says. Of the first part the walk keeps what
// the checks of its pixels need.

// The version field's flags.
constexpr quint32 kTiledFlag = 0x200;
constexpr quint32 kNonImageFlag = 0x800;
constexpr quint32 kMultiPartFlag = 0x1000;

// The first 4 bytes of every OpenEXR file.
constexpr quint32 kMagic = 20000630;

// A name takes at most this many bytes with its NUL.
constexpr int kNameBytes = 256;

// The bytes OpenEXR reads for the value of each attribute type it knows
// whose size is its own.
struct FixedSize {
    const char* type;
    qint64 bytes;
};

constexpr FixedSize kFixedSizes[] = {
    {"box2i", 16},         {"box2f", 16},   {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
    {"double", 8},         {"envmap", 1},   {"float", 4},           {"int", 4},         {"keycode", 28},
    {"lineOrder", 1},      {"m33d", 72},    {"m33f", 36},           {"m44d", 128},      {"m44f", 64},
    {"rational", 8},       {"tiledesc", 9}, {"timecode", 8},        {"v2d", 16},        {"v2f", 8},
    {"v2i", 8},            {"v3d", 24},     {"v3f", 12},            {"v3i", 12},
};

// What the checks of the pixels need of the first part's header, with
// OpenEXR's defaults for what the header leaves out.
struct PartLayout {
    Box2i display{V2i(0, 0), V2i(63, 63)};
    Box2i data{V2i(0, 0), V2i(63, 63)};
    int compression = Imf::ZIP_COMPRESSION;
    bool hasTiles = false;
    quint32 tileWidth = 0;
    quint32 tileHeight = 0;
    QByteArray type;  // "scanlineimage", "tiledimage", ... in a file of parts
};

struct HeaderWalk {
    QString refusal;      // why the file is refused
    bool whole = false;   // every header was followed to its end
    quint32 version = 0;
    PartLayout first;
    qint64 tablesAt = 0;  // the first byte after the headers: the chunk tables
};

// Little-endian numbers and NUL-ended names read from the file; each false
// when the file ends first.
class FieldReader {
public:
    explicit FieldReader(QIODevice& file) : m_file(file) {}

    bool bytes(char* data, qint64 count) { return m_file.read(data, count) == count; }

    bool u32(quint32& value)
    {
        uchar b[4];
        if (!bytes(reinterpret_cast<char*>(b), 4))
            return false;
        value = quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
        return true;
    }

    bool i32(qint32& value)
    {
        quint32 bits = 0;
        if (!u32(bits))
            return false;
        value = qint32(bits);
        return true;
    }

    // As OpenEXR reads a name: its bytes up to a NUL within kNameBytes.
    // False too for a longer name, which OpenEXR refuses.
    bool name(QByteArray& text)
    {
        text.clear();
        char c = 0;
        while (text.size() < kNameBytes && m_file.getChar(&c)) {
            if (c == 0)
                return true;
            text += c;
        }
        return false;
    }

    bool skip(qint64 count) { return m_file.seek(m_file.pos() + count) && m_file.pos() <= m_file.size(); }

    qint64 pos() const { return m_file.pos(); }
    qint64 size() const { return m_file.size(); }

private:
    QIODevice& m_file;
};

// Skips a channel list as OpenEXR reads it: names, each with 16 bytes, up to
// an empty name. False when the file ends first or a name is too long.
bool skipChannelList(FieldReader& in)
{
    QByteArray name;
    for (;;) {
        if (!in.name(name))
            return false;
        if (name.isEmpty())
            return true;
        if (!in.skip(16))
            return false;
    }
}

// Whether the strings of a string vector, each a length and its bytes, fill
// its `size` exactly. OpenEXR refuses a length that runs past the value, but
// only once it has read it.
bool stringsFill(FieldReader& in, qint64 size)
{
    qint64 read = 0;
    while (read < size) {
        qint32 length = 0;
        if (!in.i32(length))
            return false;
        read += 4;
        if (length < 0 || length > size - read || !in.skip(length))
            return false;
        read += length;
    }
    return true;
}

QString valueSizeRefusal(const QByteArray& name, const QByteArray& type, quint64 read, qint64 size)
{
    return QStringLiteral("the value of its attribute \"%1\" (%2) takes %3, not the %4 the header gives it")
        .arg(QString::fromLatin1(name), QString::fromLatin1(type),
             read == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(read))
        .arg(size);
}

// Reads the value of one attribute, whose `size` bytes lie in the file, as
// OpenEXR reads it, and keeps what `part` needs of it. False when the walk
// cannot follow OpenEXR further (the file ends, or OpenEXR refuses the
// value), or with `refusal` set; else the file stands at the value's end.
bool readValue(FieldReader& in, const QByteArray& name, const QByteArray& type, qint64 size, PartLayout* part,
               QString& refusal)
{
    const qint64 start = in.pos();
    if (type == "chlist") {
        if (!skipChannelList(in))
            return false;
        if (in.pos() - start != size)
            refusal = valueSizeRefusal(name, type, quint64(in.pos() - start), size);
        return refusal.isEmpty();
    }
    if (type == "stringvector") {
        if (!stringsFill(in, size))
            refusal = QStringLiteral("the strings of its attribute \"%1\" (stringvector) do not fill the %2 bytes "
                                     "the header gives it")
                          .arg(QString::fromLatin1(name))
                          .arg(size);
        return refusal.isEmpty();
    }
    quint64 read = quint64(size); // strings and types OpenEXR does not know: as given
    if (type == "preview") {
        quint32 width = 0;
        quint32 height = 0;
        if (!in.u32(width) || !in.u32(height))
            return false;
        read = 8 + quint64(width) * height * 4;
    } else if (type == "floatvector") {
        read = quint64(size / 4 * 4);
    } else {
        for (const FixedSize& fixed : kFixedSizes)
            if (type == fixed.type)
                read = quint64(fixed.bytes);
    }
    if (read != quint64(size)) {
        refusal = valueSizeRefusal(name, type, read, size);
        return false;
    }
    if (part && !in.skip(start - in.pos())) // back to the value's start
        return false;
    if (part && (name == "displayWindow" || name == "dataWindow") && type == "box2i") {
        qint32 box[4] = {};
        for (qint32& v : box)
            if (!in.i32(v))
                return false;
        (name == "displayWindow" ? part->display : part->data) = Box2i(V2i(box[0], box[1]), V2i(box[2], box[3]));
    } else if (part && name == "compression" && type == "compression") {
        char c = 0;
        if (!in.bytes(&c, 1))
            return false;
        part->compression = uchar(c);
    } else if (part && name == "tiles" && type == "tiledesc") {
        if (!in.u32(part->tileWidth) || !in.u32(part->tileHeight))
            return false;
        part->hasTiles = true;
    } else if (part && name == "type" && type == "string" && size <= 64) {
        part->type.resize(int(size));
        if (!in.bytes(part->type.data(), size))
            return false;
    }
    return in.skip(start + size - in.pos());
}

// Follows every header of the file from its start.
HeaderWalk walkHeaders(QIODevice& file)
{
    HeaderWalk walk;
    FieldReader in(file);
    quint32 magic = 0;
    if (!file.seek(0) || !in.u32(magic) || magic != kMagic || !in.u32(walk.version))
        return walk; // OpenEXR says what it makes of it
    for (int part = 0;; ++part) {
        bool emptyHeader = true;
        for (;;) {
            QByteArray name;
            QByteArray type;
            qint32 size = 0;
            if (!in.name(name))
                return walk;
            if (name.isEmpty())
                break;
            emptyHeader = false;
            if (!in.name(type) || !in.i32(size))
                return walk;
            if (size < 0 || in.pos() + size > in.size()) {
                walk.refusal = QStringLiteral("the header gives its attribute \"%1\" %2 bytes, more than the file "
                                              "holds")
                                   .arg(QString::fromLatin1(name))
                                   .arg(size);
                return walk;
            }
            if (!readValue(in, name, type, size, part == 0 ? &walk.first : nullptr, walk.refusal))
                return walk;
        }
        // A file of several parts ends its headers with an empty one.
        if (!(walk.version & kMultiPartFlag) || (emptyHeader && part > 0)) {
            walk.whole = true;
            walk.tablesAt = in.pos();
            return walk;
        }
        if (emptyHeader)
            return walk; // no part at all: OpenEXR refuses that
    }
}

// The chunks of pixels the reading needs, before anything is allocated for
// them.
//
// After the headers each part has a table with the file position of each of
// its chunks (a block of scanlines, or a tile), the first part's table
// first, its full-resolution tiles first. OpenEXR allocates the picture's
// buffers from the header alone and finds a chunk missing only when it gets
// to it. A chunk that the rows read need must begin after the tables and
// leave room for its own header (its row or tile numbers and its size)
// before the end of the file, and no two of them can begin closer together
// than that. A position of 0 is a chunk never written: OpenEXR rebuilds
// such a table from the chunks themselves and calls the file incomplete,
// which the reader refuses as such.

// The scanlines in one chunk, by compression; 0 for a compression OpenEXR
// does not know (it refuses the file).
int linesPerChunk(int compression)
{
    switch (compression) {
    case Imf::NO_COMPRESSION:
    case Imf::RLE_COMPRESSION:
    case Imf::ZIPS_COMPRESSION:
        return 1;
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION:
        return 16;
    case Imf::PIZ_COMPRESSION:
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
    case Imf::DWAA_COMPRESSION:
        return 32;
    case Imf::DWAB_COMPRESSION:
        return 256;
    default:
        return 0;
    }
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

// Why the first part's file cannot hold the chunks that its rows shared with
// the display window need; empty when it can, or when the part is not one
// this check knows (deep data, a broken tile description: OpenEXR refuses
// those before it allocates pixels).
QString chunksMissing(QIODevice& file, const HeaderWalk& walk)
{
    const PartLayout& part = walk.first;
    const bool multiPart = (walk.version & kMultiPartFlag) != 0;
    bool tiled = (walk.version & kTiledFlag) != 0;
    if (multiPart) {
        if (part.type != "scanlineimage" && part.type != "tiledimage")
            return QString();
        tiled = part.type == "tiledimage";
    } else if (walk.version & kNonImageFlag) {
        return QString();
    }
    const std::int64_t width = extent(part.data.min.x, part.data.max.x);
    const std::int64_t height = extent(part.data.min.y, part.data.max.y);
    const Span rows = shared(part.data.min.y, part.data.max.y, part.display.min.y, part.display.max.y);
    if (width < 1 || height < 1 || rows.empty())
        return QString();

    // Rows in one chunk, chunks side by side, and the least bytes a chunk
    // takes: its header, with the part number in a file of parts.
    std::int64_t chunkRows = 0;
    std::int64_t across = 1;
    std::int64_t chunkHeader = 0;
    if (tiled) {
        if (!part.hasTiles || part.tileWidth == 0 || part.tileHeight == 0)
            return QString();
        chunkRows = part.tileHeight;
        across = ceilDiv(width, part.tileWidth);
        chunkHeader = 20; // tile x and y, level x and y, size
    } else {
        chunkRows = linesPerChunk(part.compression);
        if (chunkRows == 0)
            return QString();
        chunkHeader = 8; // first row, size
    }
    if (multiPart)
        chunkHeader += 4;

    const std::int64_t fileSize = file.size();
    const std::int64_t tableEnd = walk.tablesAt + 8 * ceilDiv(height, chunkRows) * across;
    if (tableEnd > fileSize)
        return QStringLiteral("the file ends inside its table of where its pixels lie: it is %1 bytes long, and "
                              "the table would end at byte %2")
            .arg(fileSize)
            .arg(tableEnd);
    const std::int64_t first = (rows.first - std::int64_t(part.data.min.y)) / chunkRows * across;
    const std::int64_t count = ((rows.last - std::int64_t(part.data.min.y)) / chunkRows + 1) * across - first;
    std::vector<quint64> offsets(size_t(count), 0);
    if (!file.seek(walk.tablesAt + 8 * first) ||
        file.read(reinterpret_cast<char*>(offsets.data()), 8 * count) != 8 * count)
        return QString();
    // A chunk that begins after this has no room for its own header.
    const quint64 lastStart = quint64(std::max<std::int64_t>(0, fileSize - chunkHeader));
    std::vector<quint64> written;
    written.reserve(offsets.size());
    for (quint64 offset : offsets) {
        offset = qFromLittleEndian(offset);
        if (offset == 0)
            continue;
        if (offset > lastStart)
            return QStringLiteral("the file ends before its pixels: it is %1 bytes long, and a chunk of them is "
                                  "said to lie at byte %2")
                .arg(fileSize)
                .arg(offset);
        if (offset < quint64(tableEnd))
            return QStringLiteral("a chunk of its pixels is said to lie at byte %1, inside its headers and tables "
                                  "(which end at byte %2)")
                .arg(offset)
                .arg(tableEnd);
        written.push_back(offset);
    }
    std::sort(written.begin(), written.end());
    for (size_t i = 1; i < written.size(); ++i)
        if (written[i] - written[i - 1] < quint64(chunkHeader))
            return QStringLiteral("two chunks of its pixels are said to lie at bytes %1 and %2, too close together "
                                  "for both to be there")
                .arg(written[i - 1])
                .arg(written[i]);
    return QString();
}

} // namespace

QString windowsRefusal(const Box2i& display, const Box2i& data, std::int64_t maximumPixels)
{
    const QString refusal = pictureSizeRefusal(extent(display.min.x, display.max.x),
                                               extent(display.min.y, display.max.y), maximumPixels);
    if (!refusal.isEmpty())
        return refusal;
    const QString dataRefusal =
        pictureSizeRefusal(extent(data.min.x, data.max.x), extent(data.min.y, data.max.y), maximumPixels);
    return dataRefusal.isEmpty() ? QString() : QStringLiteral("its data window: %1").arg(dataRefusal);
}

QString refusal(QIODevice& file, std::int64_t maximumPixels)
{
    const HeaderWalk walk = walkHeaders(file);
    if (!walk.refusal.isEmpty() || !walk.whole)
        return walk.refusal;
    const QString tooLarge = windowsRefusal(walk.first.display, walk.first.data, maximumPixels);
    return tooLarge.isEmpty() ? chunksMissing(file, walk) : tooLarge;
}

} // namespace OpenExrFileChecks
} // namespace Vesk
