// Makers' notes (EXIF tag 37500): the layout is told from the note's first
// ten bytes, then the note is walked as a directory whose tags set white
// balance, exposure, orientation, ids, black levels and data locations.
//
// Every loop is bounded by the note's entry count or by the bytes left in the
// file, so that a damaged note ends its walk instead of repeating for ever.

#include "raw/RawDecoderCore.h"
#include "raw/RawParseSupport.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace Vesk {

namespace {

using RawParse::offsetField;
using RawParse::skip;

// The two tables of the Nikon white-balance block scrambling, from
// engine/raw/data/nikon_wb_tables.txt (Image-ExifTool 12.57, Nikon.pm;
// Artistic License or GPL version 1 or later).
const std::uint8_t kNikonWbX0[256] = {
    0xc1, 0xbf, 0x6d, 0x0d, 0x59, 0xc5, 0x13, 0x9d, 0x83, 0x61, 0x6b, 0x4f, 0xc7, 0x7f, 0x3d, 0x3d,
    0x53, 0x59, 0xe3, 0xc7, 0xe9, 0x2f, 0x95, 0xa7, 0x95, 0x1f, 0xdf, 0x7f, 0x2b, 0x29, 0xc7, 0x0d,
    0xdf, 0x07, 0xef, 0x71, 0x89, 0x3d, 0x13, 0x3d, 0x3b, 0x13, 0xfb, 0x0d, 0x89, 0xc1, 0x65, 0x1f,
    0xb3, 0x0d, 0x6b, 0x29, 0xe3, 0xfb, 0xef, 0xa3, 0x6b, 0x47, 0x7f, 0x95, 0x35, 0xa7, 0x47, 0x4f,
    0xc7, 0xf1, 0x59, 0x95, 0x35, 0x11, 0x29, 0x61, 0xf1, 0x3d, 0xb3, 0x2b, 0x0d, 0x43, 0x89, 0xc1,
    0x9d, 0x9d, 0x89, 0x65, 0xf1, 0xe9, 0xdf, 0xbf, 0x3d, 0x7f, 0x53, 0x97, 0xe5, 0xe9, 0x95, 0x17,
    0x1d, 0x3d, 0x8b, 0xfb, 0xc7, 0xe3, 0x67, 0xa7, 0x07, 0xf1, 0x71, 0xa7, 0x53, 0xb5, 0x29, 0x89,
    0xe5, 0x2b, 0xa7, 0x17, 0x29, 0xe9, 0x4f, 0xc5, 0x65, 0x6d, 0x6b, 0xef, 0x0d, 0x89, 0x49, 0x2f,
    0xb3, 0x43, 0x53, 0x65, 0x1d, 0x49, 0xa3, 0x13, 0x89, 0x59, 0xef, 0x6b, 0xef, 0x65, 0x1d, 0x0b,
    0x59, 0x13, 0xe3, 0x4f, 0x9d, 0xb3, 0x29, 0x43, 0x2b, 0x07, 0x1d, 0x95, 0x59, 0x59, 0x47, 0xfb,
    0xe5, 0xe9, 0x61, 0x47, 0x2f, 0x35, 0x7f, 0x17, 0x7f, 0xef, 0x7f, 0x95, 0x95, 0x71, 0xd3, 0xa3,
    0x0b, 0x71, 0xa3, 0xad, 0x0b, 0x3b, 0xb5, 0xfb, 0xa3, 0xbf, 0x4f, 0x83, 0x1d, 0xad, 0xe9, 0x2f,
    0x71, 0x65, 0xa3, 0xe5, 0x07, 0x35, 0x3d, 0x0d, 0xb5, 0xe9, 0xe5, 0x47, 0x3b, 0x9d, 0xef, 0x35,
    0xa3, 0xbf, 0xb3, 0xdf, 0x53, 0xd3, 0x97, 0x53, 0x49, 0x71, 0x07, 0x35, 0x61, 0x71, 0x2f, 0x43,
    0x2f, 0x11, 0xdf, 0x17, 0x97, 0xfb, 0x95, 0x3b, 0x7f, 0x6b, 0xd3, 0x25, 0xbf, 0xad, 0xc7, 0xc5,
    0xc5, 0xb5, 0x8b, 0xef, 0x2f, 0xd3, 0x07, 0x6b, 0x25, 0x49, 0x95, 0x25, 0x49, 0x6d, 0x71, 0xc7,
};
// Indexed by the XOR of the key's four bytes to give the start of the running sum, while the first
// table is indexed by the low byte of the serial number to give its step factor. With 256 entries,
// a byte-sized index stays in range without a check.
const std::uint8_t kNikonWbX1[256] = {
    0xa7, 0xbc, 0xc9, 0xad, 0x91, 0xdf, 0x85, 0xe5, 0xd4, 0x78, 0xd5, 0x17, 0x46, 0x7c, 0x29, 0x4c,
    0x4d, 0x03, 0xe9, 0x25, 0x68, 0x11, 0x86, 0xb3, 0xbd, 0xf7, 0x6f, 0x61, 0x22, 0xa2, 0x26, 0x34,
    0x2a, 0xbe, 0x1e, 0x46, 0x14, 0x68, 0x9d, 0x44, 0x18, 0xc2, 0x40, 0xf4, 0x7e, 0x5f, 0x1b, 0xad,
    0x0b, 0x94, 0xb6, 0x67, 0xb4, 0x0b, 0xe1, 0xea, 0x95, 0x9c, 0x66, 0xdc, 0xe7, 0x5d, 0x6c, 0x05,
    0xda, 0xd5, 0xdf, 0x7a, 0xef, 0xf6, 0xdb, 0x1f, 0x82, 0x4c, 0xc0, 0x68, 0x47, 0xa1, 0xbd, 0xee,
    0x39, 0x50, 0x56, 0x4a, 0xdd, 0xdf, 0xa5, 0xf8, 0xc6, 0xda, 0xca, 0x90, 0xca, 0x01, 0x42, 0x9d,
    0x8b, 0x0c, 0x73, 0x43, 0x75, 0x05, 0x94, 0xde, 0x24, 0xb3, 0x80, 0x34, 0xe5, 0x2c, 0xdc, 0x9b,
    0x3f, 0xca, 0x33, 0x45, 0xd0, 0xdb, 0x5f, 0xf5, 0x52, 0xc3, 0x21, 0xda, 0xe2, 0x22, 0x72, 0x6b,
    0x3e, 0xd0, 0x5b, 0xa8, 0x87, 0x8c, 0x06, 0x5d, 0x0f, 0xdd, 0x09, 0x19, 0x93, 0xd0, 0xb9, 0xfc,
    0x8b, 0x0f, 0x84, 0x60, 0x33, 0x1c, 0x9b, 0x45, 0xf1, 0xf0, 0xa3, 0x94, 0x3a, 0x12, 0x77, 0x33,
    0x4d, 0x44, 0x78, 0x28, 0x3c, 0x9e, 0xfd, 0x65, 0x57, 0x16, 0x94, 0x6b, 0xfb, 0x59, 0xd0, 0xc8,
    0x22, 0x36, 0xdb, 0xd2, 0x63, 0x98, 0x43, 0xa1, 0x04, 0x87, 0x86, 0xf7, 0xa6, 0x26, 0xbb, 0xd6,
    0x59, 0x4d, 0xbf, 0x6a, 0x2e, 0xaa, 0x2b, 0xef, 0xe6, 0x78, 0xb6, 0x4e, 0xe0, 0x2f, 0xdc, 0x7c,
    0xbe, 0x57, 0x19, 0x32, 0x7e, 0x2a, 0xd0, 0xb8, 0xba, 0x29, 0x00, 0x3c, 0x52, 0x7d, 0xa8, 0x49,
    0x3b, 0x2d, 0xeb, 0x25, 0x49, 0xfa, 0xa3, 0xaa, 0x39, 0xa7, 0xc5, 0xa7, 0x50, 0x11, 0x36, 0xfb,
    0xc6, 0x67, 0x4a, 0xf5, 0xa5, 0x12, 0x65, 0x7e, 0xb0, 0xdf, 0xaf, 0x4e, 0xb3, 0x61, 0x7f, 0x2f,
};

// Dereferences `stream` unchecked, so a caller needs an open stream first; read_maker_note() tests
// for one before its first call.
std::int64_t where(const RawDecoder& d)
{
    return d.stream->position;
}

// The directory loops test this beside their entry count, so a count larger than the file can
// satisfy stops at the end of the data.
bool atEnd(const RawDecoder& d)
{
    return d.stream->bytesLeft() <= 0;
}

// 64 bytes of text into a field of 64, always terminated.
void readField(RawDecoder& d, char (&field)[64])
{
    // Clearing first keeps the tail of an earlier, longer name from surviving behind a shorter
    // one.
    std::memset(field, 0, sizeof field);
    d.stream->readText(field, 64);
    field[63] = '\0';
}

// Red and blue as 16-bit words over 256, in big-endian order.
void readPairOver256(RawDecoder& d)
{
    // The order stays big-endian on return. The walk in read_maker_note() sets the note's own
    // order again before its next entry, and ByteOrderRestore puts back the caller's at the end. A
    // stored word of 384 gives 1.5; the green multipliers are left as they were.
    d.byteOrder = 0x4D4D;
    d.cameraMultipliers[0] = d.read_u16() / 256.0f;
    d.cameraMultipliers[2] = d.read_u16() / 256.0f;
}

// Four white-balance words stored red, green, green, blue, then (after a gap
// that depends on the record's size) the four small-raw words the same way.
void readRggbGroup(RawDecoder& d, unsigned count)
{
    // `c ^ (c >> 1)` turns 0, 1, 2, 3 into 0, 1, 3, 2: the third stored word, the second green,
    // goes to index 3 and the fourth, blue, to index 2.
    for (int c = 0; c < 4; ++c)
        d.cameraMultipliers[c ^ (c >> 1)] = static_cast<float>(d.read_u16());
    skip(d, count == 1312 ? 112 : 22);
    for (int c = 0; c < 4; ++c)
        d.ycbcrMultipliers[c ^ (c >> 1)] = static_cast<float>(d.read_u16());
}

// The note's head, read as text up to its first zero byte, is `text`.
bool textIs(const char* bytes, const char* text)
{
    // Needs a terminated `bytes`. The match is exact up to the zero byte, so a signature followed
    // directly by another character does not match; startsWith() serves those.
    return std::strcmp(bytes, text) == 0;
}

bool startsWith(const char* bytes, const char* text)
{
    return std::strncmp(bytes, text, std::strlen(text)) == 0;
}

// Scope guard that puts the decoder's byte order back on whichever path leaves the scope,
// including an early return or an exception. read_maker_note() changes the order repeatedly and
// calls itself, so its caller would otherwise go on reading in the note's order. The guard holds a
// reference, so the decoder must outlive it, and it cannot be copied, which leaves one object in
// charge of the restore.
class ByteOrderRestore {
public:
    explicit ByteOrderRestore(RawDecoder& decoder) : m_decoder(decoder), m_order(decoder.byteOrder) {}
    ~ByteOrderRestore() { m_decoder.byteOrder = m_order; }
    ByteOrderRestore(const ByteOrderRestore&) = delete;
    ByteOrderRestore& operator=(const ByteOrderRestore&) = delete;

private:
    RawDecoder& m_decoder;
    std::uint16_t m_order;
};

// The camera stores its white-balance block scrambled with a key stream
// drawn from its serial number and the four bytes of the shutter count.
void unscrambleNikonWhiteBalance(unsigned char* block, std::uint32_t serial, std::uint32_t key)
{
    // Shifts bind tighter than XOR, so this folds the four bytes into one: a key of 0x00001234
    // gives 0x12 ^ 0x34 = 0x26.
    const unsigned char keyBytes = static_cast<unsigned char>(key ^ key >> 8 ^ key >> 16 ^ key >> 24);
    unsigned char ci = kNikonWbX0[serial & 0xFF];
    unsigned char cj = kNikonWbX1[keyBytes];
    unsigned char ck = 0x60;
    // The mask is a running sum modulo 256: the first byte adds ci * 0x60, the second ci * 0x61,
    // and so on. A byte's mask depends on its index, so the block has to be processed from its
    // first byte. Because the mask is applied by XOR, a second run with the same serial and key
    // would scramble the block again. The length must agree with the caller's 324-byte block.
    for (int i = 0; i < 324; ++i) {
        cj = static_cast<unsigned char>(cj + ci * ck);
        block[i] ^= cj;
        ++ck;
    }
}

} // namespace

// Walks a small directory for just two tags, which the caller names because they differ between
// makers. The offset is stored relative to `base` and made absolute here; the length is taken as
// it stands.
void RawDecoder::read_thumb_note(std::int64_t base, unsigned offsetTag, unsigned lengthTag)
{
    unsigned entries = read_u16();
    while (entries-- && !atEnd(*this)) {
        unsigned tag, type, count;
        const std::int64_t next = read_tiff_entry(base, tag, type, count);
        if (tag == offsetTag)
            thumbOffset = offsetField(base + read_u32());
        if (tag == lengthTag)
            thumbLength = offsetField(read_u32());
        // Goes on from the position that read_tiff_entry() returned, wherever reading the value
        // has left the stream.
        seek(next);
    }
}

// Works in two stages. The ten-byte head decides the byte order, the base that offsets count from
// and where the directory starts; then each entry runs through a chain of separate `if`s, so one
// tag can trigger several of them. `wbi`, `serial`, `ver97` and `wbBlock` carry values from
// earlier entries to later ones, which makes the order of entries matter. `upperTag` is 0 for the
// main note and marks the entries of a nested directory.
void RawDecoder::read_maker_note(std::int64_t base, int upperTag)
{
    if (!stream || !std::strcmp(make, "Nokia"))
        return;
    const ByteOrderRestore restore(*this);
    // Kept because some makers count their offsets from the first byte of the note, and because a
    // note without a known signature is read again from here.
    const std::int64_t start = where(*this);
    // One byte more than is read, so the text stays terminated for strcmp() even when all ten
    // bytes are non-zero.
    char head[11] = {};
    stream->readItems(head, 1, 10);
    if (!std::strncmp(head, "KDK", 3) || !std::strncmp(head, "VER", 3) || !std::strncmp(head, "IIII", 4)
        || !std::strncmp(head, "MMMM", 4))
        return;

    if (startsWith(head, "KC") || startsWith(head, "MLY")) {
        // Konica and Minolta: the multipliers lie among the words before the
        // image data, as w1 256 w2 256.
        byteOrder = 0x4D4D;
        unsigned w[4] = {};
        // The search ends at the image data or at byte 16384, whichever comes first, and needs two
        // bytes left for a whole word.
        while (where(*this) < dataOffset && where(*this) < 16384 && stream->bytesLeft() >= 2) {
            w[0] = w[1];
            w[1] = w[2];
            w[2] = w[3];
            w[3] = read_u16();
            // `w` is a sliding window with the newest word last. The consecutive words 400, 350,
            // 256, 256 match and give red 400 and blue 350; the limits 256 and 640 are themselves
            // excluded. The search runs on after a match, so the last one found wins.
            if (w[2] == 256 && w[3] == 256 && w[0] > 256 && w[0] < 640 && w[1] > 256 && w[1] < 640) {
                cameraMultipliers[0] = static_cast<float>(w[0]);
                cameraMultipliers[1] = 256;
                cameraMultipliers[2] = static_cast<float>(w[1]);
                cameraMultipliers[3] = 256;
            }
        }
        return;
    }
    if (textIs(head, "Nikon")) {
        // A TIFF header of its own follows the signature and version bytes.
        base = where(*this);
        byteOrder = static_cast<std::uint16_t>(read_u16());
        if (read_u16() != 42)
            return;
        const std::int64_t offset = read_u32();
        // The directory offset counts from the start of that header, of which eight bytes (order,
        // 42, offset) are already read. An offset of 8 therefore skips nothing.
        skip(*this, offset - 8);
    } else if (textIs(head, "OLYMPUS")) {
        base = start;
        // Steps back to byte 8, where the byte order mark stands; after it and two skipped bytes
        // the directory starts at byte 12.
        skip(*this, -2);
        byteOrder = static_cast<std::uint16_t>(read_u16());
        skip(*this, 2);
    } else if (startsWith(head, "SONY") || textIs(head, "Panasonic")) {
        byteOrder = 0x4949;
        // The directory starts at byte 12 and `base` stays as the caller gave it, unlike the
        // FUJIFILM case below, where offsets count from the note's start.
        skip(*this, 2);
    } else if (startsWith(head, "FUJIFILM")) {
        base = start;
        byteOrder = 0x4949;
        skip(*this, 2);
    } else if (textIs(head, "OLYMP") || textIs(head, "LEICA") || textIs(head, "Ricoh") || textIs(head, "EPSON")) {
        // An eight-byte head: two of the ten bytes read already belong to the directory. The next
        // case gives back four, for a six-byte head.
        skip(*this, -2);
    } else if (textIs(head, "AOC") || textIs(head, "QVC")) {
        skip(*this, -4);
    } else {
        // No known signature, so the directory begins at the note's first byte and the bytes read
        // as a head are read again as entries.
        seek(start);
        if (!std::strncmp(make, "SAMSUNG", 7))
            base = start;
    }

    unsigned entries = read_u16();
    // A larger count ends the walk before a single entry is read.
    if (entries > 1000)
        return;
    // Some branches below force a byte order of their own, so the note's order is kept to start
    // each entry afresh.
    const std::uint16_t noteOrder = byteOrder;
    const bool nikon = std::strstr(make, "NIKON") != nullptr;
    const bool pentax = std::strstr(make, "PENTAX") != nullptr;
    // Set by tag 4 and used by tags 0x29 and 0xA4 to pick a white-balance set; it is still 0 if
    // those come first.
    unsigned wbi = 0;
    // Tag 0x1D fills the serial and tag 0x97 the version and the scrambled block; tag 0xA7 brings
    // the key and combines them.
    std::uint32_t serial = 0;
    int ver97 = 0;
    unsigned char wbBlock[324] = {};

    while (entries-- && !atEnd(*this)) {
        byteOrder = noteOrder;
        unsigned tag, type, count;
        const std::int64_t next = read_tiff_entry(base, tag, type, count);
        // Keeps nested tags apart from those of the main note: entry 0x0100 in directory 0x2040
        // becomes 0x20400100. With `upperTag` 0 the tag is unchanged.
        tag |= static_cast<unsigned>(upperTag) << 16;
        // Renames the two tags to those that the red (0x1017) and blue (0x1018) branches further
        // down handle.
        if (pentax && (tag == 0x1B || tag == 0x1C))
            tag = tag == 0x1B ? 0x1018 : 0x1017;

        // Fills in the speed only if none is known yet; the exposure values of tag 4 keep to the
        // same rule.
        if (tag == 2 && nikon && isoSpeed == 0) {
            skip(*this, 2);
            isoSpeed = static_cast<float>(read_u16());
        }
        if (tag == 4 && count > 26 && count < 35) {
            skip(*this, 4);
            unsigned i = read_u16();
            // 0x7FFF marks an absent value. A word of 128 gives 50 and 160 gives 100, so 32 steps
            // double the speed.
            if (i != 0x7FFF && isoSpeed == 0)
                isoSpeed = static_cast<float>(50 * std::pow(2.0, i / 32.0 - 4));
            skip(*this, 2);
            i = read_u16();
            // 64 steps double the aperture number: a word of 128 gives 4.0.
            if (i != 0x7FFF && aperture == 0)
                aperture = static_cast<float>(std::pow(2.0, i / 64.0));
            i = read_u16();
            // The word is signed: 192 gives 2^-6, or 1/64, and 0xFFE0 (-32) gives 2.
            if (i != 0xFFFF && shutter == 0)
                shutter = static_cast<float>(std::pow(2.0, -static_cast<std::int16_t>(i) / 32.0));
            skip(*this, 2);
            wbi = read_u16();
            skip(*this, 2);
            shotOrder = static_cast<int>(read_u16());
        }
        if ((tag == 4 || tag == 0x114) && !std::strncmp(make, "KONICA", 6)) {
            skip(*this, tag == 4 ? 140 : 160);
            switch (read_u16()) {
            case 72: flip = 0; break;
            case 76: flip = 6; break;
            case 82: flip = 5; break;
            default: break;
            }
        }
        if (tag == 7 && type == 2 && count > 20)
            readField(*this, model2);
        if (tag == 8 && type == 4)
            shotOrder = static_cast<int>(read_u32());
        if (tag == 9 && !std::strcmp(make, "Canon"))
            readField(*this, artist);
        if (tag == 0xC && count == 4) {
            cameraMultipliers[0] = static_cast<float>(read_tiff_real(static_cast<int>(type)));
            cameraMultipliers[2] = static_cast<float>(read_tiff_real(static_cast<int>(type)));
        }
        // The word is read only once tag and type match, so other entries keep their position for
        // the branches below.
        if (tag == 0xD && type == 7 && read_u16() == 0xAAAA) {
            // Searches for the end marker 0xbbbb, then for the word 257 that
            // precedes the orientation code; both searches stop at the end of
            // the file as well as at the end of the field.
            std::int64_t i = 2;
            // `c` holds the last bytes read, of which the low 16 bits are compared, so the marker
            // is found at odd offsets too. `i` starts at 2 for the word already consumed.
            std::uint32_t c = 2;
            while ((c & 0xFFFF) != 0xBBBB && i < count && !atEnd(*this)) {
                c = c << 8 | static_cast<std::uint32_t>(stream->readByte());
                ++i;
            }
            // The signed cast matters: for a count below 5 the limit turns negative and the loop
            // is skipped, where unsigned arithmetic would wrap to a huge limit.
            while (i + 4 < static_cast<std::int64_t>(count) - 5 && !atEnd(*this)) {
                i += 4;
                if (read_u32() == 257) {
                    // Ends the search after this match, since `i` then lies beyond the loop's
                    // limit.
                    i = count;
                    skip(*this, 4);
                    const int code = stream->readByte();
                    // Codes 0, 1 and 2 become flip 0, 6 and 5; another code, or a negative result
                    // from the read, leaves flip alone.
                    if (code >= 0 && code < 3)
                        flip = "065"[code] - '0';
                }
            }
        }
        if (tag == 0x10 && type == 4)
            uniqueId = read_u32();
        if (tag == 0x11 && rawCount && !std::strncmp(make, "NIKON", 5)) {
            seek(base + read_u32());
            read_tiff_directory(base);
        }
        if (tag == 0x14 && type == 7) {
            if (count == 2560) {
                skip(*this, 1248);
                readPairOver256(*this);
            } else {
                char buffer[11] = {};
                stream->readItems(buffer, 1, 10);
                if (!std::strncmp(buffer, "NRW ", 4)) {
                    // strcmp() gives 0 on a match, so it is "0100" that takes the long skip of
                    // 1546 bytes. Both distances count from the end of the ten bytes just read.
                    skip(*this, std::strcmp(buffer + 4, "0100") ? 46 : 1546);
                    // Green becomes the sum of two words, while red and blue are single words
                    // times 4. Red 300 with greens of 200 and 200 gives 1200 against 400.
                    cameraMultipliers[0] = static_cast<float>(read_u32()) * 4;
                    const float g1 = static_cast<float>(read_u32());
                    cameraMultipliers[1] = g1 + static_cast<float>(read_u32());
                    cameraMultipliers[2] = static_cast<float>(read_u32()) * 4;
                }
            }
        }
        if (tag == 0x15 && type == 2 && rawCount)
            readField(*this, model);
        // Reads up to a zero byte or a failed read. A character that is not a digit still counts,
        // by its code modulo 10: "12A" gives 125, as 'A' is 65. Long text wraps in 32 bits, and
        // the unscrambling uses only the low byte.
        if (tag == 0x1D) {
            for (int b; (b = stream->readByte()) > 0;)
                serial = serial * 10 + static_cast<std::uint32_t>(std::isdigit(b) ? b - '0' : b % 10);
        }
        if (tag == 0x29 && type == 1) {
            // The string holds one digit for each `wbi` from 0 to 17, and larger values fall back
            // to set 0. A `wbi` of 5 picks digit 7 and skips 7 * 32 + 8 = 232 bytes.
            const int k = wbi < 18 ? "012347800000005896"[wbi] - '0' : 0;
            skip(*this, k * 32 + 8);
            // The extra `^ 1` swaps the first two places: the words are stored green, red, blue,
            // green and go to indices 1, 0, 2, 3.
            for (int c = 0; c < 4; ++c)
                cameraMultipliers[c ^ (c >> 1) ^ 1] = static_cast<float>(read_u32());
        }
        if (tag == 0x81 && type == 4) {
            dataOffset = offsetField(read_u32());
            seek(static_cast<std::int64_t>(dataOffset) + 41);
            rawHeight = static_cast<std::uint16_t>(read_u16() * 2);
            rawWidth = static_cast<std::uint16_t>(read_u16());
            cfaPattern = 0x61616161;
        }
        // Here the entry's data is the preview itself, so its offset is the current position and
        // its length the entry's count, not values read from the data.
        if (((tag == 0x81 || tag == 0x100) && type == 7) || (tag == 0x280 && type == 1)) {
            thumbOffset = offsetField(where(*this));
            thumbLength = offsetField(count);
        }
        if (tag == 0x88 && type == 4) {
            const std::uint32_t value = read_u32();
            // A stored 0 stays 0; adding `base` would turn it into an offset that looks real.
            thumbOffset = offsetField(value ? base + value : 0);
        }
        if (tag == 0x89 && type == 4)
            thumbLength = offsetField(read_u32());
        // Records only where the data lies; nothing of it is read here.
        if (tag == 0x8C || tag == 0x96)
            metaOffset = offsetField(where(*this));
        if (tag == 0x97) {
            ver97 = 0;
            // Four digit characters become a number: "0205" gives 205.
            for (int i = 0; i < 4; ++i)
                ver97 = ver97 * 10 + stream->readByte() - '0';
            switch (ver97) {
            case 100:
                skip(*this, 68);
                // The words are stored red, blue, green, green: 0, 1, 2, 3 go to indices 0, 2, 1,
                // 3.
                for (int c = 0; c < 4; ++c)
                    cameraMultipliers[((c & 1) << 1) | (c >> 1)] = static_cast<float>(read_u16());
                break;
            case 102:
                skip(*this, 6);
                readRggbGroup(*this, count);
                break;
            case 103:
                skip(*this, 16);
                for (float& m : cameraMultipliers)
                    m = static_cast<float>(read_u16());
                break;
            default:
                break;
            }
            // From version 200 on the block is scrambled. It is only kept here, because the key
            // arrives with tag 0xA7.
            if (ver97 >= 200) {
                if (ver97 != 205)
                    skip(*this, 280);
                stream->readItems(wbBlock, 1, sizeof wbBlock);
            }
        }
        if (tag == 0xA1 && type == 7) {
            byteOrder = 0x4949;
            skip(*this, 140);
            for (int c = 0; c < 3; ++c)
                cameraMultipliers[c] = static_cast<float>(read_u32());
        }
        if (tag == 0xA4 && type == 3) {
            skip(*this, static_cast<std::int64_t>(wbi) * 48);
            for (int c = 0; c < 3; ++c)
                cameraMultipliers[c] = static_cast<float>(read_u16());
        }
        // The upper limit of 216 matches the 17 characters of the string below; raising it without
        // adding to the string would index past its end.
        if (tag == 0xA7 && ver97 >= 200 && ver97 <= 216) {
            std::uint32_t key = 0;
            for (int i = 0; i < 4; ++i)
                key = key << 8 | static_cast<std::uint32_t>(stream->readByte() & 0xFF);
            unscrambleNikonWhiteBalance(wbBlock, serial, key);
            // Each character gives a number whose even part is the byte offset of the four words
            // and whose lowest bit tells their order. For ';' it is 11: the words start at byte
            // 10, and the set bit makes the order green, red, blue, green. The largest, 'A', gives
            // 17 and reaches byte 23 of the block.
            const int i = "66666>666;6A;:;55"[ver97 - 200] - '0';
            const int at = i & -2;
            for (int c = 0; c < 4; ++c) {
                const unsigned char* word = wbBlock + at + 2 * c;
                const unsigned value = byteOrder == 0x4949 ? (word[0] | word[1] << 8) : (word[0] << 8 | word[1]);
                cameraMultipliers[c ^ (c >> 1) ^ (i & 1)] = static_cast<float>(value);
            }
        }
        // The item count tells apart two uses of tag 0x200: three items hold a shot number, four
        // hold black levels stored red, green, green, blue.
        if (tag == 0x200 && count == 3) {
            skip(*this, 4);
            shotOrder = static_cast<int>(read_u32());
        }
        if (tag == 0x200 && count == 4) {
            for (int c = 0; c < 4; ++c)
                channelBlack[c ^ (c >> 1)] = read_u16();
        }
        if (tag == 0x201 && count == 4)
            readRggbGroup(*this, count);
        if (tag == 0x220 && type == 7)
            metaOffset = offsetField(where(*this));
        if (tag == 0x401 && type == 4 && count == 4) {
            for (int c = 0; c < 4; ++c)
                channelBlack[c ^ (c >> 1)] = read_u32();
        }
        if (tag == 0xE01) {
            // Records of a 22-byte head and a body of s - 4 bytes; one whose
            // size does not move the walk forward ends it.
            byteOrder = 0x4949;
            skip(*this, 22);
            if (count >= 45) {
                std::int64_t o = 22;
                do {
                    const std::uint32_t t = read_u32();
                    skip(*this, 14);
                    const std::uint32_t s = read_u32();
                    if (s < 4 || atEnd(*this))
                        break;
                    if (t == 0x76A43207)
                        flip = static_cast<int>(read_u16());
                    else
                        skip(*this, static_cast<std::int64_t>(s) - 4);
                    o += 22 + static_cast<std::int64_t>(s) - 4;
                } while (o + 22 < count);
            }
        }
        if (tag == 0xE80 && count == 256 && type == 7) {
            skip(*this, 48);
            cameraMultipliers[0] = static_cast<float>(read_u16() * 508 * 1.078 / 65536);
            cameraMultipliers[2] = static_cast<float>(read_u16() * 382 * 1.173 / 65536);
        }
        if (tag == 0xF00 && type == 7) {
            if (count == 614) {
                skip(*this, 176);
                readPairOver256(*this);
            } else if (count == 734 || count == 1502) {
                skip(*this, 148);
                readPairOver256(*this);
            }
        }
        if ((tag == 0x1011 && count == 9) || tag == 0x20400200) {
            // The words are signed, in units of 1/256: 0xFF00 gives -1.0.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    embeddedColorMatrix[i][j] = static_cast<std::int16_t>(read_u16()) / 256.0f;
        }
        if ((tag == 0x1012 || tag == 0x20400600) && count == 4) {
            for (int c = 0; c < 4; ++c)
                channelBlack[c ^ (c >> 1)] = read_u16();
        }
        // Tag 0x20400100 matches this test and the next, so its first word becomes red and its
        // second blue. Tags 0x1017 and 0x1018 carry one colour each.
        if (tag == 0x1017 || tag == 0x20400100)
            cameraMultipliers[0] = read_u16() / 256.0f;
        if (tag == 0x1018 || tag == 0x20400100)
            cameraMultipliers[2] = read_u16() / 256.0f;
        if (tag == 0x2011 && count == 2)
            readPairOver256(*this);
        // Clearing bits 4 to 6 lets 0x2000, 0x2010 and so on up to 0x2070 match. With type 4 the
        // value is an offset, which has to be followed before the branches for 0x2020 and 0x2040
        // below read from the position.
        if ((tag & ~0x70u) == 0x2000 && type == 4)
            seek(base + read_u32());
        if (tag == 0x2010 && type != 7)
            loadRaw = &RawDecoder::olympus_orf_load_raw;
        if (tag == 0x2020)
            read_thumb_note(base, 257, 258);
        // Reads the nested directory by the same code. Its own tags carry 0x2040 in the upper
        // half, so a 0x2040 inside it becomes 0x20402040 and does not recurse further. The inner
        // call has its own `wbi`, `serial` and block, and restores the byte order when it returns.
        if (tag == 0x2040)
            read_maker_note(base, 0x2040);
        if (tag == 0xB028) {
            seek(base + read_u32());
            read_thumb_note(base, 136, 137);
        }
        if (tag == 0x4001 && count > 500) {
            // The record's size decides where the multipliers start, and readRggbGroup() uses the
            // same count to choose the gap before the small-raw words.
            skip(*this, count == 582 ? 50 : count == 653 ? 68 : count == 5120 ? 142 : 126);
            readRggbGroup(*this, count);
        }
        if (tag == 0xA021) {
            for (int c = 0; c < 4; ++c)
                cameraMultipliers[c ^ (c >> 1)] = static_cast<float>(read_u32());
        }
        // Subtracts from the multipliers that tag 0xA021 stored, so it has to come after that
        // entry; in the opposite order the assignment there would discard the subtraction.
        if (tag == 0xA028) {
            for (int c = 0; c < 4; ++c)
                cameraMultipliers[c ^ (c >> 1)] -= static_cast<float>(read_u32());
        }
        // The branches may leave the stream anywhere, even inside another directory, so the walk
        // depends on this jump to reach the following entry.
        seek(next);
    }
}

} // namespace Vesk
