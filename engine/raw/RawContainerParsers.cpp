// Raw containers that are not TIFF: each parser reads its container's
// directory and fills the decoder's fields. They report nothing: a container
// that does not match leaves the fields as far as they were set.
//
// Every walk is bounded by the data: counts are limited by the bytes left,
// each step must move forward, and nested structures have a depth limit, so
// that a damaged or hostile file cannot make a walk repeat or recurse for
// ever.

#include "raw/RawDecoderCore.h"
#include "raw/RawParseSupport.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace Vesk {

namespace {

using RawParse::offsetField;
using RawParse::setText;
using RawParse::skip;

// Deepest nesting of CIFF heaps and RIFF lists that is followed.
constexpr int kMaximumNesting = 8;

// A frame size kept in a 16-bit field; larger values make identification
// refuse the file.
std::uint16_t sizeField(RawDecoder& decoder, std::uint32_t value)
{
    // The cast keeps only the low 16 bits, so 0x10001 is stored as 1. The flag is then the sole
    // trace that the size did not fit.
    if (value > 0xFFFF)
        decoder.sizeOverflow = true;
    return static_cast<std::uint16_t>(value);
}

// A decimal number from text, kept within 32 bits.
int decimal(const char* text)
{
    // Text without a leading number gives 0. Where long has 64 bits the clamp stops a large value
    // from wrapping in the cast: "4294967297" becomes 2147483647, not 1.
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// Takes the bit pattern itself, not its numeric value: 0x3F800000 gives 1.0. The copy through
// memcpy avoids reading an integer through a float pointer, which the language leaves undefined.
float floatFromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Seconds since the epoch read as UTC, composed again as local time.
void utcToLocal(std::int64_t& timestamp)
{
    // The clock fields stay the same and only their zone changes. For a stored 12:00 on a machine
    // two hours ahead of UTC, the result is the instant of 12:00 local time, 7200 seconds less
    // than before.
    const std::time_t seconds = static_cast<std::time_t>(timestamp);
    std::tm broken = {};
    if (!gmtime_r(&seconds, &broken))
        return;
    // A negative value makes mktime work out for itself whether daylight saving applied on that
    // date. The zero left by gmtime_r would force standard time.
    broken.tm_isdst = -1;
    const std::time_t local = std::mktime(&broken);
    // mktime returns -1 on failure, and the timestamp then keeps the value it came with.
    if (local != static_cast<std::time_t>(-1))
        timestamp = local;
}

std::int64_t position(const RawDecoder& decoder)
{
    return decoder.stream->position;
}

// True while the position lies inside the data.
bool insideData(const RawDecoder& decoder)
{
    return decoder.stream->position >= 0 && decoder.stream->position < decoder.stream->size;
}

std::int64_t bytesLeft(const RawDecoder& decoder)
{
    return decoder.stream->bytesLeft();
}

// The four bytes get no terminating zero, so callers compare them with memcmp. A false result
// means that the data ended early and the array must not be used.
bool readTag(RawDecoder& decoder, char (&tag)[4])
{
    return decoder.stream->readItems(tag, 1, 4) == 4;
}

// Character `index` of `table` as a digit, or -1 when the index lies outside
// the table.
int digitAt(const char* table, int index)
{
    if (index < 0 || index >= static_cast<int>(std::strlen(table)))
        return -1;
    // The tables may hold the character after '9' to reach past one digit: ':' gives 10.
    return table[index] - '0';
}

// --- Canon CIFF heap ----------------------------------------------------------

void readCrwHeap(RawDecoder& d, std::int64_t offset, std::int64_t length, int depth,
                 std::vector<std::int64_t>& enclosing)
{
    // The last four bytes of a heap are needed to find its directory, hence the least length.
    // `enclosing` holds the start of each heap still being walked, so a record that points back to
    // one of them ends here instead of recursing again.
    if (depth > kMaximumNesting || length < 4
        || std::find(enclosing.begin(), enclosing.end(), offset) != enclosing.end())
        return;
    // The heap ends with the offset of its directory, counted from the start of the heap. A heap
    // at 26 with length 1000 has that word at 1022.
    d.seek(offset + length - 4);
    d.seek(offset + d.read_u32());
    const unsigned records = d.read_u16();
    // This return comes before the push below. From the push on, the function must run through to
    // the pop at its end.
    if (records > 100)
        return;
    enclosing.push_back(offset);
    // Index into the digit tables below. Record 0x102A sets it and 0x10A9 may remap it, so the
    // order of records matters. While it is -1, digitAt refuses it and no table is used. It is
    // local to this call, so a nested heap starts again from -1.
    int w = -1;
    // XORed onto the multiplier words of record 0x0032, the first for even words and the second
    // for odd ones. The branch that finds a different first word clears both, which leaves the
    // words as read.
    unsigned key[2] = {0x2784, 0x21C1};
    for (unsigned record = 0; record < records && insideData(d); ++record) {
        const unsigned type = d.read_u16();
        const std::uint32_t size = d.read_u32();
        // Record offsets count from the start of the heap, not of the file.
        const std::int64_t data = offset + d.read_u32();
        // Taken before anything else moves the stream. The nested walk and the cases below leave
        // the position anywhere, and the seek at the end of the loop returns to this directory.
        const std::int64_t next = position(d);
        // These two type groups are heaps themselves, with the record's offset and size as their
        // bounds. Their records are applied before the rest of this directory.
        if ((type >> 8) == 0x28 || (type >> 8) == 0x30)
            readCrwHeap(d, data, size, depth + 1, enclosing);
        d.seek(data);
        switch (type) {
        case 0x0032:
            // The size tells two layouts apart. Here the words are divisors: 512 gives 1024 / 512
            // = 2. The index i ^ (i >> 1) runs 0, 1, 3, 2, so the last two words change places.
            if (size == 768) {
                skip(d, 72);
                for (int i = 0; i < 4; ++i) {
                    const unsigned v = d.read_u16();
                    // A zero word gives no multiplier rather than a division by zero.
                    d.cameraMultipliers[i ^ (i >> 1)] = v ? 1024.0f / v : 0.0f;
                }
                // Index 0 replaces the first multiplier just read with -1, whatever the words
                // held.
                if (w == 0)
                    d.cameraMultipliers[0] = -1;
            } else if (d.cameraMultipliers[0] == 0) {
                // The first word chooses both the table and whether the words are masked. This
                // branch runs only while no first multiplier has been set, so it does not replace
                // one found earlier.
                const unsigned v = d.read_u16();
                int k;
                if (v == 0x2784) {
                    // With w = 5 the second table gives ':' = 10, and the added 2 makes set 12.
                    // The test before the addition keeps -1 from turning into a valid-looking 1.
                    k = digitAt(std::strstr(d.model, "Pro1") ? "012346000000000000" : "01345:000000006008", w);
                    if (k >= 0)
                        k += 2;
                } else {
                    k = digitAt("023457000000006000", w);
                    key[0] = key[1] = 0;
                }
                // An index with no character in its table sets nothing.
                if (k >= 0) {
                    // Each set is four words, 8 bytes. With the word already read, set k begins 80
                    // + 8k bytes into the record: set 3 at byte 104.
                    skip(d, 78 + 8 * k);
                    // The index runs 1, 0, 2, 3 here, so the first two words change places. The
                    // mask is chosen by the word's place in the file, not by its slot.
                    for (int i = 0; i < 4; ++i)
                        d.cameraMultipliers[i ^ (i >> 1) ^ 1] = static_cast<float>(d.read_u16() ^ key[i & 1]);
                }
                if (w == 0)
                    d.cameraMultipliers[0] = -1;
            }
            break;
        case 0x080A: {
            // Maker and model are two zero-terminated strings back to back, while each read takes
            // up to 64 bytes.
            d.stream->readText(d.make, 64);
            d.make[63] = '\0';
            // Moves back to just past the maker's zero. A maker of 5 characters gives 5 - 63 =
            // -58, and 64 - 58 = 6 is the first byte of the model.
            skip(d, static_cast<std::int64_t>(std::strlen(d.make)) - 63);
            d.stream->readText(d.model, 64);
            d.model[63] = '\0';
            break;
        }
        case 0x0810:
            d.stream->readText(d.artist, 64);
            d.artist[63] = '\0';
            break;
        case 0x102A: {
            skip(d, 4);
            // The exposure words are logarithms to base 2. A word of 160 gives 160 / 32 - 4 = 1,
            // so 2 * 50 = ISO 100.
            d.isoSpeed = static_cast<float>(std::pow(2.0, d.read_u16() / 32.0 - 4) * 50);
            skip(d, 2);
            // Read as signed: 192 gives 2^3 = 8. For the shutter below, 224 gives 2^-7 = 1/128 s,
            // and a negative word gives a time above one second: -32 makes 2 s.
            d.aperture = static_cast<float>(std::pow(2.0, static_cast<std::int16_t>(d.read_u16()) / 64.0));
            d.shutter = static_cast<float>(std::pow(2.0, -static_cast<std::int16_t>(d.read_u16()) / 32.0));
            skip(d, 2);
            w = static_cast<int>(d.read_u16());
            // The tables used with record 0x0032 have 18 characters, so 17 is the last index they
            // can answer. Larger values fall back to 0.
            if (w > 17)
                w = 0;
            skip(d, 32);
            // An exposure beyond a million seconds is not taken as a time. The word 32 bytes after
            // the index then gives it in tenths of a second: 300 becomes 30 s.
            if (d.shutter > 1000000)
                d.shutter = static_cast<float>(d.read_u16() / 10.0);
            break;
        }
        case 0x102C:
            // The first word chooses between two layouts. The multipliers begin at byte 120 in one
            // and at byte 100 in the other, and their slot orders differ: 2, 3, 0, 1 against 1, 0,
            // 2, 3.
            if (d.read_u16() > 512) {
                skip(d, 118);
                for (int i = 0; i < 4; ++i)
                    d.cameraMultipliers[i ^ 2] = static_cast<float>(d.read_u16());
            } else {
                skip(d, 98);
                for (int i = 0; i < 4; ++i)
                    d.cameraMultipliers[i ^ (i >> 1) ^ 1] = static_cast<float>(d.read_u16());
            }
            break;
        case 0x1031:
            skip(d, 2);
            d.rawWidth = static_cast<std::uint16_t>(d.read_u16());
            d.rawHeight = static_cast<std::uint16_t>(d.read_u16());
            break;
        case 0x10A9:
            if (size > 66) {
                // This table has ten characters, so an index from 10 to 17 sets nothing.
                const int index = digitAt("0134567028", w);
                if (index >= 0) {
                    // The mapped digit replaces the index for the records that follow in this heap
                    // as well. An index of 2 maps to 3, and the words are then read from byte 2 +
                    // 24 = 26.
                    w = index;
                    skip(d, 2 + 8 * w);
                    for (int i = 0; i < 4; ++i)
                        d.cameraMultipliers[i ^ (i >> 1)] = static_cast<float>(d.read_u16());
                }
            }
            break;
        case 0x180E:
            // The stored seconds count a clock reading, so they are composed again as local time
            // before use.
            d.timestamp = d.read_u32();
            utcToLocal(d.timestamp);
            break;
        case 0x1810:
            skip(d, 12);
            d.flip = static_cast<int>(d.read_u32());
            break;
        case 0x1818: {
            skip(d, 4);
            const float f1 = floatFromBits(d.read_u32());
            const float f2 = floatFromBits(d.read_u32());
            // Both values are logarithms to base 2, the aperture one in half steps: f1 = 7 gives
            // 1/128 s and f2 = 6 gives 2^3 = 8.
            d.shutter = static_cast<float>(std::pow(2.0, -static_cast<double>(f1)));
            d.aperture = static_cast<float>(std::pow(2.0, static_cast<double>(f2) / 2));
            break;
        }
        case 0x1835:
            d.compression = static_cast<int>(d.read_u32());
            break;
        case 0x2007:
            d.thumbOffset = offsetField(data);
            d.thumbLength = static_cast<int>(std::min<std::uint32_t>(size, INT32_MAX));
            break;
        case 0x5029: {
            // For this type and the 0x58 ones below, the size word is itself the value and the
            // data offset is not used. The upper half is the length and the lower half its unit:
            // 0x06400002 is 1600 in unit 2, so 1600 / 32 = 50.
            const std::int32_t value = static_cast<std::int32_t>(size);
            d.focalLength = static_cast<float>(value >> 16);
            if ((value & 0xFFFF) == 2)
                d.focalLength /= 32;
            break;
        }
        case 0x580E:
            d.timestamp = size;
            utcToLocal(d.timestamp);
            break;
        case 0x5813:
            d.flashUsed = floatFromBits(size);
            break;
        case 0x5814:
            d.exposureValue = floatFromBits(size);
            break;
        case 0x5817:
            d.shotOrder = static_cast<int>(size);
            break;
        case 0x5834:
            d.uniqueId = size;
            break;
        default:
            break;
        }
        d.seek(next);
    }
    // Only heaps still open stay listed. Two sibling records may therefore name the same heap, and
    // each of them is followed.
    enclosing.pop_back();
}

// --- RIFF ----------------------------------------------------------------------

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads one chunk and, for a list, calls itself for each chunk inside. The caller relies on the
// position having moved on afterwards, and stops when it has not.
void readRiffChunk(RawDecoder& d, int depth)
{
    char kind[4];
    if (!readTag(d, kind))
        return;
    const std::uint32_t size = d.read_u32();
    // The size counts from the byte after the 8-byte chunk head, which is where the stream now
    // stands.
    const std::int64_t end = position(d) + size;
    if (!std::memcmp(kind, "RIFF", 4) || !std::memcmp(kind, "LIST", 4)) {
        // A list nested too deeply is stepped over whole, so the chunks after it in the enclosing
        // list are still read.
        if (depth >= kMaximumNesting) {
            d.seek(end);
            return;
        }
        // A list starts with a four-byte type of its own, ahead of its first chunk.
        skip(d, 4);
        // Another chunk is read only while the 8 bytes of its head still fit before the end of the
        // list.
        while (position(d) + 7 < end && insideData(d)) {
            const std::int64_t before = position(d);
            readRiffChunk(d, depth + 1);
            // A chunk that could not be read may leave the position where it was. Without this
            // test the loop would read the same place again.
            if (position(d) <= before)
                return;
        }
    } else if (!std::memcmp(kind, "nctg", 4)) {
        while (position(d) + 7 < end && insideData(d)) {
            const std::int64_t start = position(d);
            const unsigned tag = d.read_u16();
            // This chunk holds records of a 16-bit tag and a 16-bit size. Only tags 19 and 20 with
            // exactly 20 bytes are passed on as a capture time.
            const unsigned tagSize = d.read_u16();
            if ((tag == 19 || tag == 20) && tagSize == 20)
                d.read_capture_time(false);
            // Counted from the start of the record, so it does not matter how much
            // read_capture_time consumed. A record of size 0 still moves the walk on by 4 bytes.
            d.seek(start + 4 + tagSize);
        }
    } else if (!std::memcmp(kind, "IDIT", 4) && size < 64) {
        // The size test above keeps text[size] inside this buffer. The read may run on into the
        // next chunk, and the zero written at `size` cuts that part off.
        char text[65] = {};
        d.stream->readText(text, 64);
        text[size] = '\0';
        // One more than the 64 characters that the %64s below may store, to leave room for the
        // terminating zero.
        char month[65] = {};
        std::tm t = {};
        // Expects text such as "Mon Mar 10 12:30:45 2008". The weekday is matched but not stored
        // or counted, so a full match gives 6. With fewer the timestamp stays as it was.
        if (std::sscanf(text, "%*s %64s %d %d:%d:%d %d", month, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec,
                        &t.tm_year)
            == 6) {
            int index = 0;
            while (index < 12 && strcasecmp(kMonths[index], month))
                ++index;
            // std::tm counts months from 0 and years from 1900: "Mar" gives 2 and 2008 gives 108.
            t.tm_mon = index;
            t.tm_year -= 1900;
            t.tm_isdst = -1;
            const std::time_t seconds = std::mktime(&t);
            // A failed conversion gives -1, so only a positive result replaces the timestamp.
            if (seconds > 0)
                d.timestamp = seconds;
        }
        // The walk goes on after the chunk, not after the 64 bytes read.
        d.seek(end);
    } else {
        d.seek(end);
    }
}

} // namespace

// --- Minolta MRW -----------------------------------------------------------------

void RawDecoder::parse_minolta_mrw(std::int64_t base)
{
    seek(base);
    if (stream->readByte() != 0 || stream->readByte() != 'M' || stream->readByte() != 'R')
        return;
    const std::uint16_t savedOrder = byteOrder;
    const int orderByte = stream->readByte();
    // The fourth byte of the file is one letter of the order mark. Multiplying by 0x101 doubles
    // it: 0x4D becomes 0x4D4D. At the end of the data it counts as 0.
    const std::uint16_t order = static_cast<std::uint16_t>((orderByte < 0 ? 0 : orderByte) * 0x101);
    byteOrder = order;
    // The length leaves out the first 8 bytes, hence the 8. This is the end of the blocks, and
    // also where the image data begins.
    const std::int64_t end = base + static_cast<std::int64_t>(read_u32()) + 8;
    // Kept apart from the fields until the walk is over, so that the sizes from PRD stand whatever
    // the TIFF walk in TTW puts into rawWidth and rawHeight. Without a PRD block both end as 0.
    unsigned lines = 0, samples = 0;
    while (position(*this) < end && insideData(*this)) {
        const std::int64_t start = position(*this);
        unsigned char tagBytes[4] = {};
        stream->readItems(tagBytes, 1, 4);
        // Put together byte by byte so that the tag does not depend on the file's byte order. The
        // length after it does.
        const std::uint32_t tag = static_cast<std::uint32_t>(tagBytes[0]) << 24 | tagBytes[1] << 16
                                  | tagBytes[2] << 8 | tagBytes[3];
        const std::uint32_t length = read_u32();
        switch (tag) {
        case 0x00505244:   // PRD
            skip(*this, 8);
            lines = read_u16();
            samples = read_u16();
            break;
        case 0x00574247: {   // WBG
            skip(*this, 4);
            // The comparison uses the model known when this block is met. For the one model named,
            // the slot order 0, 1, 3, 2 becomes 3, 2, 0, 1.
            const int turn = std::strcmp(model, "DiMAGE A200") ? 0 : 3;
            for (int i = 0; i < 4; ++i)
                cameraMultipliers[i ^ (i >> 1) ^ turn] = static_cast<float>(read_u16());
            break;
        }
        case 0x00545457:   // TTW
            read_tiff_chain(position(*this));
            dataOffset = offsetField(end);
            // The embedded TIFF set its own order; the blocks keep theirs.
            byteOrder = order;
            break;
        default:
            break;
        }
        // The length excludes the tag and the length field, so even an empty block moves the walk
        // on by 8 bytes.
        seek(start + static_cast<std::int64_t>(length) + 8);
    }
    rawHeight = static_cast<std::uint16_t>(lines);
    rawWidth = static_cast<std::uint16_t>(samples);
    // The caller goes on in its own byte order, not in that of this container.
    byteOrder = savedOrder;
}

// --- Companion JPEG ---------------------------------------------------------------

QString RawDecoder::companionJpegName(const QString& rawName)
{
    // Only names with an 8-character base and a 3-character extension have a companion. The
    // separators are looked for as well so that a dot in a folder name is not taken for the
    // extension.
    const int dot = rawName.lastIndexOf(QLatin1Char('.'));
    const int slash = std::max(rawName.lastIndexOf(QLatin1Char('/')), rawName.lastIndexOf(QLatin1Char('\\')));
    const int baseStart = slash + 1;
    if (dot < baseStart || rawName.size() - dot != 4 || dot - baseStart != 8)
        return QString();
    QString name = rawName;
    const QString extension = rawName.mid(dot);
    if (extension.compare(QLatin1String(".jpg"), Qt::CaseInsensitive) != 0) {
        // The case of the new extension follows the first letter of the old one.
        name.replace(dot, 4, extension.at(1).isUpper() ? QStringLiteral(".JPG") : QStringLiteral(".jpg"));
        // A base that begins with a digit has its halves swapped: "1234ABCD.RAW" becomes
        // "ABCD1234.JPG".
        if (name.at(baseStart).isDigit()) {
            const QString first = name.mid(baseStart, 4);
            const QString last = name.mid(baseStart + 4, 4);
            name.replace(baseStart, 8, last + first);
        }
    } else {
        // Add one to the number that ends the base name; 9 carries.
        for (int i = dot - 1; i >= baseStart && name.at(i).isDigit(); --i) {
            // "IMG_0199.jpg" becomes "IMG_0200.jpg": both nines turn to 0 and the 1 turns to 2.
            // With nines alone the carry drops off the front, so "99999999" becomes "00000000".
            if (name.at(i) != QLatin1Char('9')) {
                name[i] = QChar(name.at(i).unicode() + 1);
                break;
            }
            name[i] = QLatin1Char('0');
        }
    }
    // A JPEG whose base does not end in a digit comes out unchanged. It must not be named as its
    // own companion, so the result is empty.
    return name == rawName ? QString() : name;
}

// Borrows the decoder for a second file: `stream` points at the companion during the TIFF walk, so
// the metadata found there lands in the fields of the raw file.
void RawDecoder::parse_external_jpeg()
{
    const QString companion = companionJpegName(fileName);
    if (companion.isEmpty())
        return;
    std::unique_ptr<MemoryStream> jpeg = MemoryStream::openMemoryStream(companion);
    if (jpeg) {
        MemoryStream* const rawStream = stream;
        stream = jpeg.get();
        // In a JPEG that opens with an Exif segment the TIFF header is at byte 12: two for the
        // start marker, two for the segment marker, two for its length and six for the Exif
        // signature.
        read_tiff_chain(12);
        // An offset found in the companion means nothing in the raw file, and the raw stream is
        // put back just below.
        thumbOffset = 0;
        rawCount = 1;
        // Put back before the companion is released; otherwise `stream` would point at a destroyed
        // object.
        stream = rawStream;
        jpeg.reset();
    }
    // Judged by the timestamp alone. The message also appears when the companion could not be
    // opened, and it stays away when a timestamp was known before.
    if (!timestamp)
        std::fprintf(stderr, "Failed to read metadata from %s\n", companion.toLocal8Bit().constData());
}

// --- Canon CIFF ---------------------------------------------------------------------

void RawDecoder::parse_crw_heap(std::int64_t offset, std::int64_t length)
{
    // One list serves the whole recursion, so each level can see all the heaps it is nested in.
    std::vector<std::int64_t> enclosing;
    readCrwHeap(*this, offset, length, 0, enclosing);
}

// --- Rollei ---------------------------------------------------------------------------

void RawDecoder::parse_rollei_header()
{
    seek(0);
    std::tm t = {};
    for (;;) {
        char line[128] = {};
        int length = 0;
        int c = 0;
        // A line of more than 127 characters is not dropped: the rest of it is read as the next
        // line.
        while (length < 127 && (c = stream->readByte()) >= 0 && c != '\n')
            line[length++] = static_cast<char>(c);
        // An empty line also has length 0, but there c is the line feed, so only the end of the
        // data stops the walk here.
        if (length == 0 && c < 0)
            break;
        if (!std::strncmp(line, "EOHD", 4))
            break;
        char* const equals = std::strchr(line, '=');
        if (equals) {
            *equals = '\0';
            // The equals sign has just been overwritten with a zero, which leaves the key alone in
            // `line`. Keys are padded to three characters, so the blanks in "X  " are part of the
            // comparison.
            const char* const value = equals + 1;
            if (!std::strcmp(line, "DAT"))
                std::sscanf(value, "%d.%d.%d", &t.tm_mday, &t.tm_mon, &t.tm_year);
            else if (!std::strcmp(line, "TIM"))
                std::sscanf(value, "%d:%d:%d", &t.tm_hour, &t.tm_min, &t.tm_sec);
            else if (!std::strcmp(line, "HDR"))
                thumbOffset = decimal(value);
            else if (!std::strcmp(line, "X  "))
                rawWidth = static_cast<std::uint16_t>(decimal(value));
            else if (!std::strcmp(line, "Y  "))
                rawHeight = static_cast<std::uint16_t>(decimal(value));
            else if (!std::strcmp(line, "TX "))
                thumbWidth = decimal(value);
            else if (!std::strcmp(line, "TY "))
                thumbHeight = decimal(value);
        }
        // Tested only after the line was handled, so that a last line without a line feed still
        // counts.
        if (c < 0)
            break;
    }
    // The text has full years and months from 1: "5.3.2004" becomes year 104, month 2. Without a
    // date line the year falls to -1900, mktime gives no positive value and the timestamp is left
    // alone.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    if (seconds > 0)
        timestamp = seconds;
    // The image follows the thumbnail, which takes two bytes per pixel. An offset of 4096 and a
    // size of 320 by 240 give 4096 + 153600 = 157696. The product is formed in 64 bits so that it
    // cannot overflow an int.
    dataOffset = offsetField(static_cast<std::int64_t>(thumbOffset)
                             + static_cast<std::int64_t>(thumbWidth) * thumbHeight * 2);
    setText(make, sizeof make, "Rollei");
    setText(model, sizeof model, "d530flex");
}

// --- Sinar IA ---------------------------------------------------------------------------

void RawDecoder::parse_sinar_ia()
{
    byteOrder = 0x4949;
    seek(4);
    // The entry count is at byte 4 and the offset of the directory at byte 8.
    std::int64_t entries = read_u32();
    seek(read_u32());
    // An entry takes 16 bytes: offset, length and an 8-character name. With 160 bytes left, at
    // most 10 are walked whatever the count says.
    entries = std::min<std::int64_t>(entries, bytesLeft(*this) / 16);
    while (entries-- > 0) {
        const std::uint32_t offset = read_u32();
        read_u32();   // length
        // One byte longer than the stored name, so that a name filling all 8 characters still ends
        // in a zero.
        char name[9] = {};
        stream->readItems(name, 1, 8);
        if (!std::strcmp(name, "META"))
            metaOffset = offsetField(offset);
        else if (!std::strcmp(name, "THUMB"))
            thumbOffset = offsetField(offset);
        else if (!std::strcmp(name, "RAW0"))
            dataOffset = offsetField(offset);
    }
    // Done after the walk, since the META entry may stand anywhere in the directory.
    seek(static_cast<std::int64_t>(metaOffset) + 20);
    stream->readText(make, 64);
    make[63] = '\0';
    // Maker and model share one text: everything after the first blank is the model. Without a
    // blank the whole text is the maker and the model is not touched.
    if (char* const blank = std::strchr(make, ' ')) {
        setText(model, sizeof model, blank + 1);
        *blank = '\0';
    }
    // The sizes follow directly on the 64-byte text, so this depends on the read above having
    // taken all of it.
    rawWidth = static_cast<std::uint16_t>(read_u16());
    rawHeight = static_cast<std::uint16_t>(read_u16());
    skip(*this, 4);
    thumbWidth = static_cast<int>(read_u16());
    thumbHeight = static_cast<int>(read_u16());
    loadRaw = &RawDecoder::unpacked16_load_raw;
    whiteLevel = 0x3FFF;
}

// --- Phase One ------------------------------------------------------------------------------

void RawDecoder::parse_phase_one_header(std::int64_t base)
{
    // Starts from the defaults so that tags absent from this directory do not keep values from an
    // earlier parse.
    phaseOneInfo = PhaseOneInfo();
    seek(base);
    // Read before the byte order is known. That works for a mark of one repeated byte, such as
    // 0x49494949, which is the same in either order.
    byteOrder = static_cast<std::uint16_t>(read_u32() & 0xFFFF);
    if ((read_u32() & ~0xFFu) != 0x52617700)
        return;
    // Offsets in this container count from `base`, so it may lie inside another file.
    seek(base + read_u32());
    std::int64_t entries = read_u32();
    read_u32();
    // Each entry is four 32-bit words, and the count is limited to what the remaining bytes can
    // hold.
    entries = std::min<std::int64_t>(entries, bytesLeft(*this) / 16);
    while (entries-- > 0) {
        const unsigned tag = read_u32();
        const unsigned type = read_u32();
        const std::uint32_t length = read_u32();
        const std::uint32_t data = read_u32();
        // Some tags make the stream jump to their data, so the place of the next entry is noted
        // first.
        const std::int64_t next = position(*this);
        (void)type;
        switch (tag) {
        case 0x100:
            // The two low bits pick a character of the string, so any value stays within it: 1
            // gives 6.
            flip = "0653"[data & 3] - '0';
            break;
        case 0x106: {
            seek(base + data);
            float romm[3][3];
            // Type 11 is the TIFF code for a 32-bit float. The nine values fill the matrix row by
            // row.
            for (int i = 0; i < 9; ++i)
                romm[i / 3][i % 3] = static_cast<float>(read_tiff_real(11));
            romm_to_camera_matrix(romm);
            break;
        }
        case 0x107:
            seek(base + data);
            // Three values only; the fourth multiplier keeps what it had.
            for (int c = 0; c < 3; ++c)
                cameraMultipliers[c] = static_cast<float>(read_tiff_real(11));
            break;
        case 0x108: rawWidth = sizeField(*this, data); break;
        case 0x109: rawHeight = sizeField(*this, data); break;
        case 0x10A: leftMargin = sizeField(*this, data); break;
        case 0x10B: topMargin = sizeField(*this, data); break;
        case 0x10C: width = sizeField(*this, data); break;
        case 0x10D: height = sizeField(*this, data); break;
        case 0x10E: phaseOneInfo.format = static_cast<std::int32_t>(data); break;
        case 0x10F: dataOffset = offsetField(base + data); break;
        case 0x110: {
            metaOffset = offsetField(base + data);
            // The metadata buffer is sized from this: never beyond the file.
            const std::int64_t available = metaOffset < 0 ? 0 : std::max<std::int64_t>(0, stream->size - metaOffset);
            // A stated length of 5000 with only 1000 bytes behind the offset gives 1000. An offset
            // past the end, or a negative one, gives 0.
            metaLength = static_cast<int>(std::min<std::int64_t>(length, available));
            break;
        }
        // Records where the entry's own data word lies, the last four bytes before the next entry,
        // not the place that word names.
        case 0x112: phaseOneInfo.keyOffset = offsetField(next - 4); break;
        case 0x210: phaseOneInfo.tag210 = floatFromBits(data); break;
        case 0x21A: phaseOneInfo.tag21a = static_cast<std::int32_t>(data); break;
        case 0x21C: stripOffset = offsetField(base + data); break;
        case 0x21D: phaseOneInfo.black = static_cast<std::int32_t>(data); break;
        case 0x222: phaseOneInfo.splitColumn = static_cast<std::int32_t>(data); break;
        case 0x223: phaseOneInfo.blackOffset = offsetField(base + data); break;
        case 0x301: {
            seek(base + data);
            char text[64] = {};
            stream->readText(text, 63);
            text[63] = '\0';
            // Drops " camera" and all that follows it, so that only the name in front becomes the
            // model.
            if (char* const cut = std::strstr(text, " camera"))
                *cut = '\0';
            setText(model, sizeof model, text);
            break;
        }
        default:
            break;
        }
        seek(next);
    }
    // Chosen after the walk because the format tag may come anywhere. Without it the default from
    // the reset above decides.
    loadRaw = phaseOneInfo.format < 3 ? &RawDecoder::phase_one_load_raw_u : &RawDecoder::phase_one_load_raw_c;
    whiteLevel = 0xFFFF;
    setText(make, sizeof make, "Phase One");
    // The fallback by sensor height is used only when neither tag 0x301 nor an earlier step has
    // given a model.
    if (!model[0]) {
        switch (rawHeight) {
        case 2060: setText(model, sizeof model, "LightPhase"); break;
        case 2682: setText(model, sizeof model, "H 10"); break;
        case 4128: setText(model, sizeof model, "H 20"); break;
        case 5488: setText(model, sizeof model, "H 25"); break;
        default: break;
        }
    }
}

// --- Fuji RAF -----------------------------------------------------------------------------------

void RawDecoder::parse_fuji_raf_dir(std::int64_t offset)
{
    seek(offset);
    const unsigned entries = read_u32();
    if (entries > 255)
        return;
    for (unsigned entry = 0; entry < entries && insideData(*this); ++entry) {
        const unsigned tag = read_u16();
        const unsigned length = read_u16();
        // The value lies directly behind the 4-byte entry head, and an entry of length 0 still
        // moves the walk on by those 4 bytes.
        const std::int64_t next = position(*this) + length;
        switch (tag) {
        case 0x100:
            rawHeight = static_cast<std::uint16_t>(read_u16());
            rawWidth = static_cast<std::uint16_t>(read_u16());
            break;
        case 0x121:
            height = static_cast<std::uint16_t>(read_u16());
            width = static_cast<std::uint16_t>(read_u16());
            if (width == 4284)
                width = 4287;
            break;
        case 0x130: {
            const int first = stream->readByte();
            const int second = stream->readByte();
            // The layout is the top bit of the first byte, so it is 0 or 1, and the end of the
            // data counts as 1. fujiWidth is set when bit 3 of the second byte is clear.
            fujiLayout = first < 0 ? 1 : first >> 7;
            fujiWidth = second < 0 ? 0 : !(second & 8);
            break;
        }
        case 0x2FF0:
            // Slots are filled in the order 1, 0, 3, 2.
            for (int c = 0; c < 4; ++c)
                cameraMultipliers[c ^ 1] = static_cast<float>(read_u16());
            break;
        case 0xC000: {
            // This entry is read as little-endian whatever the directory uses. The old order must
            // come back before the next tag is read.
            const std::uint16_t order = byteOrder;
            byteOrder = 0x4949;
            width = sizeField(*this, read_u32());
            height = sizeField(*this, read_u32());
            byteOrder = order;
            break;
        }
        default:
            break;
        }
        seek(next);
    }
    // Applied after the walk, since the layout entry may follow the size entries. With layout 1
    // the height doubles and the width halves, so 1440 by 4287 becomes 2880 by 2143; with 0 both
    // stay.
    height = static_cast<std::uint16_t>(height << fujiLayout);
    width = static_cast<std::uint16_t>(width >> fujiLayout);
}

// --- Raw data inside a JPEG file ---------------------------------------------------------------------

void RawDecoder::parse_jpeg_markers()
{
    seek(0);
    if (stream->readByte() != 0xFF || stream->readByte() != 0xD8)
        return;
    for (;;) {
        if (stream->readByte() != 0xFF)
            break;
        const int marker = stream->readByte();
        // After marker 0xDA comes the coded image data, which cannot be walked by segment lengths.
        if (marker < 0 || marker == 0xDA)
            break;
        // JPEG lengths are big-endian. This is set again for each segment because the probe below
        // changes the order.
        byteOrder = 0x4D4D;
        const unsigned field = read_u16();
        // A length below that of its own field cannot move the walk on.
        if (field < 2 || stream->endOfFile)
            break;
        const std::int64_t length = field - 2;
        const std::int64_t start = position(*this);
        // These two markers open frame headers: one byte of sample precision, then height before
        // width.
        if (marker == 0xC0 || marker == 0xC3) {
            skip(*this, 1);
            rawHeight = static_cast<std::uint16_t>(read_u16());
            rawWidth = static_cast<std::uint16_t>(read_u16());
        }
        // Each segment is probed for a CIFF header: byte order, heap offset, then the signature
        // word. The order must be set first, since the two words after it are read with it.
        byteOrder = static_cast<std::uint16_t>(read_u16());
        const std::uint32_t heap = read_u32();
        if (read_u32() == 0x48454150) {
            ciffOffset = offsetField(start + heap);
            ciffLength = static_cast<int>(std::max<std::int64_t>(0, length - heap));
            // The heap runs from its offset to the end of the segment. When the offset lies beyond
            // that end the length is negative, and readCrwHeap turns it away.
            parse_crw_heap(start + heap, length - heap);
        }
        // An Exif segment has a six-byte signature ahead of its TIFF header, hence the 6.
        if (read_tiff_chain(start + 6) == 1)
            select_tiff_loader();
        // Counted from the noted start, so whatever the probes consumed does not matter.
        seek(start + length);
    }
}

// --- RIFF ----------------------------------------------------------------------------------------------

void RawDecoder::parse_riff_chunk()
{
    // RIFF sizes are little-endian, so the order is set before the first chunk head is read.
    byteOrder = 0x4949;
    readRiffChunk(*this, 0);
}

// --- SMaL ----------------------------------------------------------------------------------------------

void RawDecoder::parse_smal_header(std::int64_t offset, std::int64_t fileLength)
{
    const std::uint16_t savedOrder = byteOrder;
    byteOrder = 0x4949;
    seek(offset + 2);
    const int version = stream->readByte();
    if (version == 6)
        skip(*this, 5);
    // The header repeats the length of the file, which serves as the check that this is the
    // format. Version 6 has five more bytes ahead of it. A mismatch gives the caller its byte
    // order back.
    if (version < 0 || static_cast<std::int64_t>(read_u32()) != fileLength) {
        byteOrder = savedOrder;
        return;
    }
    // Only versions above 6 store the offset here. For the others dataOffset keeps its value and
    // the sizes follow at once.
    if (version > 6)
        dataOffset = offsetField(read_u32());
    height = rawHeight = static_cast<std::uint16_t>(read_u16());
    width = rawWidth = static_cast<std::uint16_t>(read_u16());
    setText(make, sizeof make, "SMaL");
    std::snprintf(model, sizeof model, "v%d %dx%d", version, width, height);
    // Versions other than 6 and 9 leave loadRaw as it was.
    if (version == 6)
        loadRaw = &RawDecoder::smal6_load_raw;
    if (version == 9)
        loadRaw = &RawDecoder::smal9_load_raw;
}

// --- CINE ----------------------------------------------------------------------------------------------

void RawDecoder::parse_cine_header()
{
    byteOrder = 0x4949;
    seek(4);
    // Acts as a factor for the frame count below: any other value in this word makes rawCount 0.
    int frames = read_u16() == 2 ? 1 : 0;
    skip(*this, 14);
    // The product is formed in 64 bits and then capped, so a large count cannot turn negative.
    frames = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(frames) * read_u32(), INT32_MAX));
    rawCount = frames;
    const std::uint32_t headerOffset = read_u32();
    const std::uint32_t setupOffset = read_u32();
    const std::uint32_t imageTable = read_u32();
    timestamp = read_u32();
    // The second time word wins when it is not zero.
    if (const std::uint32_t later = read_u32())
        timestamp = later;

    seek(static_cast<std::int64_t>(headerOffset) + 4);
    rawWidth = sizeField(*this, read_u32());
    rawHeight = sizeField(*this, read_u32());
    skip(*this, 2);
    // Any other bit depth leaves loadRaw untouched.
    switch (read_u16()) {
    case 8: loadRaw = &RawDecoder::eight_bit_load_raw; break;
    case 16: loadRaw = &RawDecoder::unpacked16_load_raw; break;
    default: break;
    }

    seek(static_cast<std::int64_t>(setupOffset) + 792);
    setText(make, sizeof make, "CINE");
    std::snprintf(model, sizeof model, "%u", read_u32());
    skip(*this, 12);
    // The top byte of the word is ignored. A value other than 3 or 4 is reported through notRaw,
    // and the rest of the header is still read.
    switch (read_u32() & 0xFFFFFF) {
    case 3: cfaPattern = 0x94949494; break;
    case 4: cfaPattern = 0x49494949; break;
    default: notRaw(QStringLiteral("its colour filter layout is not one the decoder reads")); break;
    }
    skip(*this, 72);
    // The angle is reduced to one turn before the choice: 450 gives (450 + 3600) % 360 = 90, so
    // flip is 7. Angles that are no quarter turn leave flip alone.
    switch ((static_cast<std::int64_t>(read_u32()) + 3600) % 360) {
    case 0: flip = 2; break;
    case 90: flip = 7; break;
    case 180: flip = 1; break;
    case 270: flip = 4; break;
    default: break;
    }
    cameraMultipliers[0] = floatFromBits(read_u32());
    cameraMultipliers[2] = floatFromBits(read_u32());
    // A bit count outside 1..16 gives no white level rather than 2^n for n
    // past the word.
    const std::uint32_t bits = read_u32();
    // 12 bits give 4096 - 1 = 4095.
    whiteLevel = bits >= 1 && bits <= 16 ? (1u << bits) - 1 : 0;
    skip(*this, 668);
    // The exposure is stored in nanoseconds: 500000 becomes 0.0005 s.
    shutter = static_cast<float>(read_u32() / 1e9);

    seek(imageTable);
    // Only the first entry of the table is used, and the image begins 8 bytes after the place it
    // names.
    dataOffset = offsetField(static_cast<std::int64_t>(read_u32()) + 8);
}

// --- RED ONE ---------------------------------------------------------------------------------------------

void RawDecoder::parse_red_header()
{
    byteOrder = 0x4D4D;
    rawCount = 0;
    seek(52);
    width = sizeField(*this, read_u32());
    height = sizeField(*this, read_u32());
    const std::int64_t size = stream->size;
    // The tail is what lies beyond the last full block of 512 bytes. A file of 10340 bytes has a
    // tail of 100 bytes at 10240.
    const std::int64_t tail = size % 512;
    seek(size - tail);
    // The tail must open with its own length and then the signature word. Only then are the frame
    // count and the table of offsets taken from it.
    if (read_u32() == tail && read_u32() == 0x52454F42) {
        const std::uint32_t table = read_u32();
        skip(*this, 12);
        rawCount = static_cast<int>(std::min<std::uint32_t>(read_u32(), INT32_MAX));
        seek(static_cast<std::int64_t>(table) + 8);
        dataOffset = offsetField(read_u32());
        return;
    }
    std::fprintf(stderr, "%s: Tail is missing, parsing from head...\n", fileName.toLocal8Bit().constData());
    seek(0);
    for (;;) {
        const std::int64_t start = position(*this);
        // The length includes the 8-byte head, so the next chunk begins at start + length.
        const std::uint32_t length = read_u32();
        if (length == 0xFFFFFFFF)
            break;
        char kind[4] = {};
        stream->readItems(kind, 1, 4);
        // The increment runs only for chunks of this kind: all of them are counted, and the first
        // one gives the data offset.
        if (!std::memcmp(kind, "REDV", 4) && rawCount++ == 0)
            dataOffset = offsetField(start);
        // A chunk shorter than its own head cannot move the walk on.
        if (length < 8)
            break;
        seek(start + length);
    }
}

// --- Foveon ------------------------------------------------------------------------------------------------

namespace {

// A string of 16-bit characters, at most 63, kept as 8-bit text.
void readWideText(RawDecoder& d, std::int64_t at, char (&text)[64])
{
    d.seek(at);
    int length = 0;
    while (length < 63) {
        const unsigned c = d.read_u16();
        // Only the low byte of each character is kept, and a low byte of zero ends the text
        // whatever the high byte holds.
        if ((c & 0xFF) == 0 || d.stream->endOfFile)
            break;
        text[length++] = static_cast<char>(c & 0xFF);
    }
    text[length] = '\0';
}

} // namespace

void RawDecoder::parse_foveon_sections()
{
    byteOrder = 0x4949;
    seek(36);
    flip = static_cast<int>(read_u32());
    // The last four bytes of the file hold the offset of the section directory.
    seek(static_cast<std::int64_t>(stream->size) - 4);
    seek(read_u32());
    char tag[4];
    if (!readTag(*this, tag) || std::memcmp(tag, "SECd", 4))
        return;
    read_u32();
    std::int64_t sections = read_u32();
    // A directory entry is three 32-bit words: offset, length and kind.
    sections = std::min<std::int64_t>(sections, bytesLeft(*this) / 12);
    int images = 0;
    while (sections-- > 0) {
        const std::uint32_t offset = read_u32();
        const std::uint32_t length = read_u32();
        const std::uint32_t kindWord = read_u32();
        const std::int64_t next = position(*this);
        // Words are read as little-endian here, so taking the bytes from the lowest up gives the
        // four letters in file order.
        const char kind[4] = {static_cast<char>(kindWord), static_cast<char>(kindWord >> 8),
                              static_cast<char>(kindWord >> 16), static_cast<char>(kindWord >> 24)};
        seek(offset);
        char head[4];
        if (!readTag(*this, head) || std::memcmp(head, "SEC", 3) || head[3] != kind[0])
            return;
        if (!std::memcmp(kind, "IMAG", 4) || !std::memcmp(kind, "IMA2", 4)) {
            skip(*this, 8);
            const std::uint32_t k = read_u32();
            const std::uint32_t w = read_u32();
            const std::uint32_t h = read_u32();
            // A later image replaces an earlier one only when it is larger in both directions. An
            // unknown k clears the loader, so one chosen for a smaller image does not stay in
            // place.
            if (w > rawWidth && h > rawHeight) {
                switch (k) {
                case 5: loadFlags = 1; loadRaw = &RawDecoder::foveon_tree_load_raw; break;
                case 6: loadRaw = &RawDecoder::foveon_tree_load_raw; break;
                case 30: loadRaw = &RawDecoder::foveon_huff_load_raw; break;
                default: loadRaw = nullptr; break;
                }
                rawWidth = sizeField(*this, w);
                rawHeight = sizeField(*this, h);
                dataOffset = offsetField(static_cast<std::int64_t>(offset) + 28);
            }
            seek(static_cast<std::int64_t>(offset) + 28);
            const int b0 = stream->readByte();
            const int b1 = stream->readByte();
            const std::int64_t data = static_cast<std::int64_t>(length) - 28;
            // Image data that opens with the JPEG start marker is a preview. The longest one found
            // is kept as the thumbnail.
            if (b0 == 0xFF && b1 == 0xD8 && data > thumbLength) {
                thumbOffset = offsetField(static_cast<std::int64_t>(offset) + 28);
                thumbLength = static_cast<int>(std::min<std::int64_t>(data, INT32_MAX));
            }
            // Counts all image sections. If no JPEG has turned up by the second, that section
            // becomes the thumbnail, with its own width and height.
            if (++images == 2 && !thumbLength) {
                thumbOffset = offsetField(static_cast<std::int64_t>(offset) + 24);
                thumbWidth = static_cast<int>(std::min<std::uint32_t>(w, INT32_MAX));
                thumbHeight = static_cast<int>(std::min<std::uint32_t>(h, INT32_MAX));
            }
        } else if (!std::memcmp(kind, "CAMF", 4)) {
            metaOffset = offsetField(static_cast<std::int64_t>(offset) + 8);
            // The metadata buffer is sized from this: never beyond the file.
            const std::int64_t available = metaOffset < 0 ? 0 : std::max<std::int64_t>(0, stream->size - metaOffset);
            metaLength = static_cast<int>(
                std::max<std::int64_t>(0, std::min<std::int64_t>(static_cast<std::int64_t>(length) - 28, available)));
        } else if (!std::memcmp(kind, "PROP", 4)) {
            skip(*this, 4);
            // The count is at byte 8 of the section and the table of pairs at byte 24. A pair is
            // two 32-bit words, hence the 8.
            const std::int64_t pairs = std::min<std::int64_t>(read_u32(), bytesLeft(*this) / 8);
            skip(*this, 12);
            // The texts begin after the full table, so this uses `pairs` and not the smaller
            // `kept`.
            const std::int64_t textBase = static_cast<std::int64_t>(offset) + 8 * pairs + 24;
            const int kept = static_cast<int>(std::min<std::int64_t>(pairs, 256));
            // All positions are read before any text, because readWideText moves the stream away
            // from the table. They count 16-bit characters: with the section at 1000 and 10 pairs
            // the texts begin at 1104, and position 5 is byte 1114.
            std::vector<std::int64_t> positions(2 * static_cast<std::size_t>(kept));
            for (std::size_t i = 0; i < positions.size(); ++i)
                positions[i] = static_cast<std::int64_t>(read_u32()) * 2 + textBase;
            for (int i = 0; i < kept; ++i) {
                char name[64], value[64];
                readWideText(*this, positions[2 * i], name);
                readWideText(*this, positions[2 * i + 1], value);
                // The values are text. EXPTIME is in microseconds, so "4000" becomes 0.004 s.
                if (!std::strcmp(name, "ISO"))
                    isoSpeed = static_cast<float>(decimal(value));
                else if (!std::strcmp(name, "CAMMANUF"))
                    setText(make, sizeof make, value);
                else if (!std::strcmp(name, "CAMMODEL"))
                    setText(model, sizeof model, value);
                else if (!std::strcmp(name, "WB_DESC"))
                    setText(model2, sizeof model2, value);
                else if (!std::strcmp(name, "TIME"))
                    timestamp = decimal(value);
                else if (!std::strcmp(name, "EXPTIME"))
                    shutter = static_cast<float>(decimal(value) / 1e6);
                else if (!std::strcmp(name, "APERTURE"))
                    aperture = static_cast<float>(std::atof(value));
                else if (!std::strcmp(name, "FLENGTH"))
                    focalLength = static_cast<float>(std::atof(value));
            }
            // Done once after all pairs, since a second call would shift the time again.
            utcToLocal(timestamp);
        }
        seek(next);
    }
    isFoveon = 1;
}

} // namespace Vesk
